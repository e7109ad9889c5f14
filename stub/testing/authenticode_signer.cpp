#include "stub/testing/authenticode_signer.h"

#include <atomic>
#include <stdexcept>

#include "common/win_handles.h"

namespace {

// Single quotes for the shell; a quote inside becomes '\''.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
    using Converter = char*(CDECL*)(const WCHAR*);
    const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    std::wstring wide(windowsPath.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(),
                                      static_cast<int>(wide.size()));
    if (n <= 0) return {};
    char* path = convert(wide.c_str());
    if (!path) return {};
    std::string result(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

HostRun RunHostScript(const std::string& script, DWORD timeoutMs) {
    static std::atomic<int> counter{0};
    HostRun run;
    char spool[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("KIT_HOST_SPOOL", spool, sizeof spool)) {
        run.output = "KIT_HOST_SPOOL is not set: run the test through stub/testing/host_tools.sh";
        return run;
    }
    // The spool as Wine's drive Z: shows the machine's root.
    std::string directory = std::string("Z:") + spool;
    for (char& c : directory)
        if (c == '/') c = '\\';
    const std::string name = directory + "\\script-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    {
        const UniqueHandle file(CreateFileA((name + ".part").c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), script.data(), static_cast<DWORD>(script.size()),
                                &written, nullptr))
            return run;
    }
    // Renamed whole, so the helper never reads half a script.
    if (!MoveFileA((name + ".part").c_str(), (name + ".sh").c_str())) return run;
    const std::string status = name + ".status";
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetFileAttributesA(status.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount64() < deadline)
        Sleep(50);
    const std::string code = ReadFileBytes(status);
    if (code.empty()) return run;
    run.status = std::stoi(code);
    run.output = ReadFileBytes(name + ".out");
    return run;
}

CodeSigner::CodeSigner(const Sandbox& box, const std::string& name, int intermediates) {
    box.MakeDirectory(name);
    directory_ = UnixPath(box.Path(name));
    const std::string n = std::to_string(intermediates);
    const HostRun made = RunHostScript("set -e\ncd " + Quoted(directory_) + R"(
cat >ext.cnf <<'END'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
END
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca0.key -out ca0.pem -days 2 \
    -subj "/CN=Kit Test Code Signing Root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
i=0
while [ $i -le )" + n + R"( ]; do
    next=$((i + 1)) kind=ca subject="/CN=Kit Test Intermediate $next"
    [ $i -eq )" + n + R"( ] && next=leaf kind=leaf subject="/CN=Kit Test Publisher"
    openssl req -newkey rsa:2048 -nodes -keyout $next.key -out $next.csr -subj "$subject"
    openssl x509 -req -in $next.csr -CA ca$i.pem -CAkey ca$i.key -CAcreateserial -days 2 \
        -extfile ext.cnf -extensions $kind -out $next.pem
    [ $kind = ca ] && mv $next.pem ca$next.pem && mv $next.key ca$next.key
    i=$((i + 1))
done
cp leaf.pem chain.pem
i=)" + n + R"(
while [ $i -ge 1 ]; do cat ca$i.pem >>chain.pem; i=$((i - 1)); done
)");
    if (made.status != 0) throw std::runtime_error("no code-signing chain made:\n" + made.output);
}

void CodeSigner::Sign(const std::string& path) const {
    const std::string file = UnixPath(path);
    const HostRun signed_ =
        RunHostScript("set -e\ncd " + Quoted(directory_) +
                      "\nosslsigncode sign -certs chain.pem -key leaf.key -h sha256 -n 'Kit Test' "
                      "-in " +
                      Quoted(file) + " -out " + Quoted(file + ".signed") + "\nmv " +
                      Quoted(file + ".signed") + " " + Quoted(file));
    if (signed_.status != 0)
        throw std::runtime_error("osslsigncode did not sign " + path + ":\n" + signed_.output);
}

HostRun CodeSigner::Verify(const std::string& path) const {
    return RunHostScript("osslsigncode verify -CAfile " + Quoted(directory_ + "/ca0.pem") +
                         " -in " + Quoted(UnixPath(path)));
}
