// Update sites on HTTPS: the stub fetches through the system's certificate check, and a site
// whose certificate the system does not accept fails like any other download. The sites are
// OpenSSL's test servers on loopback (tls_site.sh); this test trusts their root in the
// throwaway prefix's machine root store, as an administrator would.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <wincrypt.h>  // needs windows.h first
// clang-format on

#include "stub/package/package_trailer.h"
#include "stub/testing/stub_test_support.h"

namespace {

constexpr DWORD kRunTimeout = 90000;
constexpr char kToken[] = "tls-token";

std::string Variable(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

// A host path as the prefix sees it.
std::string DosPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// Puts `body` on every test site under `name` ("dir\\file"), as a whole HTTP answer.
void Publish(const std::string& name, const std::string& body) {
    const std::string site = DosPath(Variable("KIT_TLS_SITE"));
    for (size_t slash = name.find('\\'); slash != std::string::npos;
         slash = name.find('\\', slash + 1))
        CreateDirectoryA((site + "\\" + name.substr(0, slash)).c_str(), nullptr);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\nContent-Type: application/octet-stream"
                               "\r\n\r\n" +
                               body;
    const std::string path = site + "\\" + name;
    const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file.get(), answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr));
}

// The test root joins the machine's trusted roots.
void TrustTestRoot() {
    const std::string root = ReadFileBytes(DosPath(Variable("KIT_TLS_ROOT")));
    ASSERT_FALSE(root.empty());
    const HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    ASSERT_NE(store, nullptr) << CallFailedText("CertOpenStore");
    EXPECT_TRUE(CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(root.data()),
        static_cast<DWORD>(root.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        << CallFailedText("CertAddEncodedCertificateToStore");
    CertCloseStore(store, 0);
}

Environment EngineEnvironment(const Sandbox& box) {
    Environment environment = StubEnvironment(box);
    environment.push_back({"WYVERN_ENGINE_EXIT", "7"});
    environment.push_back({"WYVERN_ENGINE_ATOM", "delete"});
    environment.push_back({"WYVERN_ENGINE_COPY_TO", box.Path("copied")});
    return environment;
}

// A package with one data file, built in box\built; answers its bytes.
std::string BuildPackage(const Sandbox& box, const std::string& updateToken) {
    Manifest manifest = EngineManifest();
    manifest.hasWeb = true;
    manifest.webToken = kToken;
    manifest.updateToken = updateToken;
    AddDataEntry(manifest, box, "notes.txt", "fetched over TLS\r\n");
    if (!box.Exists("built")) box.MakeDirectory("built");
    BuildStubPackage(manifest, box.Path("built\\package.exe"));
    return box.Read("built\\package.exe");
}

}  // namespace

// The web stub fetches and runs its package from a site the machine trusts; the same site before
// its root is trusted, a site of a root nobody trusts and a certificate of another host are
// refused at the connection, with the message of a failed download and nothing started.
TEST(StubHttpsTest, WebInstallRunsOnlyFromACertifiedSite) {
    Sandbox box;
    Publish("pkgs\\package.exe", BuildPackage(box, ""));
    const struct {
        const char* name;
        const char* site;
        bool trustRoot;  // before this case
        bool runs;
    } cases[] = {
        {"root not yet trusted", "KIT_TLS_TRUSTED", false, false},
        {"untrusted root", "KIT_TLS_UNTRUSTED", true, false},
        {"another host's certificate", "KIT_TLS_WRONG_NAME", false, false},
        {"trusted root", "KIT_TLS_TRUSTED", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.trustRoot) TrustTestRoot();
        const std::string base = Variable(c.site);
        ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << c.site;
        Manifest manifest = EngineManifest();
        manifest.entries.clear();
        manifest.webInstall = 1;
        manifest.hasWeb = true;
        manifest.packageUrl = base + "/pkgs";
        manifest.packageFile = "package.exe";
        manifest.webToken = kToken;
        manifest.alwaysDownload = true;
        if (!box.Exists("web")) box.MakeDirectory("web");
        BuildStubPackage(manifest, box.Path("web\\setup.exe"));

        StubProcessRun stub(box.Path("web\\setup.exe"), "", EngineEnvironment(box));
        if (!c.runs) {
            const BoxRecord refusal = AnswerBox(stub.pid(), "enter", "");
            ASSERT_NE(refusal.window, nullptr);
            EXPECT_NE(refusal.text.find("Unable to open Internet Connection: " + base +
                                        "/pkgs/package.exe"),
                      std::string::npos)
                << refusal.text;
        }
        DWORD code = 0;
        ASSERT_TRUE(stub.Wait(kRunTimeout, code));
        EXPECT_EQ(code, c.runs ? 7u : 0u);
        EXPECT_EQ(box.Exists("copied\\notes.txt"), c.runs);
        EXPECT_EQ(box.Exists("record.txt"), c.runs);
        const std::string temp = StubTemp(box).substr(box.root().size() + 1);
        EXPECT_TRUE(box.Files(temp).empty());
    }
}

// An agent whose update site is on HTTPS: the information file, the size query and the package
// all go through the certificate check, and the update installs.
TEST(StubHttpsTest, AgentUpdatesFromACertifiedSite) {
    TrustTestRoot();
    Sandbox box;
    const std::string site = Variable("KIT_TLS_TRUSTED");
    const std::string package = BuildPackage(box, "tls-update-token");
    Publish("upd\\update.exe", package);
    Publish("upd\\Tool.info", "[NewSetup]\r\nDownloadURL_UPDATE=" + site +
                                  "/upd\r\nNameOfUpdateFile=update.exe\r\nSizeOfUpdateFile=" +
                                  std::to_string(package.size()) +
                                  "\r\nVersionNew=121\r\nStamp=7\r\nBackgroundUpdate=1\r\n");

    box.MakeDirectory("agent");
    Manifest manifest = EngineManifest();
    manifest.entries.clear();
    manifest.isAgent = 1;
    manifest.agentExe = "TlsAgent.exe";
    manifest.infoFile = "Tool.info";
    manifest.updateUrl = site + "/upd";
    manifest.updateToken = "tls-update-token";
    manifest.flags |= kAgentLog;
    const std::string agent = box.Path("agent\\TlsAgent.exe");
    BuildStubPackage(manifest, agent);
    box.Write("agent\\Tool.original",
              "[OriginalSetup]\r\nVersionOriginal=120\r\nProbeSecondsInterval=0\r\n");

    StubProcessRun plain(agent, "", EngineEnvironment(box));
    DWORD code = 1;
    ASSERT_TRUE(plain.Wait(kRunTimeout, code));
    EXPECT_TRUE(WaitForPath(box.Path("copied\\notes.txt"), true, 60000));
    std::string log;
    for (int i = 0; i < 300; ++i, Sleep(100)) {
        log = box.Exists("agent\\X_TlsAgent.log") ? box.Read("agent\\X_TlsAgent.log") : "";
        if (log.find("Result=") != std::string::npos) break;
    }
    EXPECT_NE(log.find("GetOkToPerformAU = 6 - OK"), std::string::npos) << log;
    EXPECT_NE(log.find("PerformAutoUpdate() - END    Result=TRUE"), std::string::npos) << log;
    EXPECT_NE(log.find("Download START: " + site + "/upd\\update.exe"), std::string::npos) << log;
}
