#include "stub/win/web_install.h"

#include <memory>

#include "stub/channel/package_pins.h"
#include "stub/command_line/command_line.h"
#include "stub/package/agent_copy.h"
#include "stub/signing/signed_files.h"
#include "stub/update/error_page.h"
#include "stub/update/web_install_rules.h"
#include "stub/win/extract_and_run.h"
#include "stub/win/http_download.h"
#include "stub/win/message_box.h"
#include "stub/win/pump.h"
#include "stub/win/stub_process.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/trace.h"
#include "stub/win/win_files.h"
#include "stub/win/window_controls.h"

namespace {

constexpr char kDownloadConfirmText[] =
    "<b>INTERNET DOWNLOAD</b><p><p>Wyvern will download the Setup File from the Internet...<p>"
    "Please make sure your Internet connection is properly set.<p><p>Continue with Setup?<p><P>"
    "Size: <SIZE> MB<P>";
constexpr char kNoConnectionText[] = "No valid Internet Connection.<p>Can not Download File!";
// After a download the bars are reset to ten steps, with the window pumped either side.
constexpr DWORD kBeforeResetMs = 300;
constexpr DWORD kAfterResetMs = 700;
constexpr uint32_t kResetCount = 10;

std::string Pid() {
    return std::to_string(GetCurrentProcessId());
}

bool Pinned(const TGFileInfo& info) {
    return Pins(WebPinsOf(info));
}

bool Hidden() {
    return HiddenRun(Stub().parameters, Stub().ownInfo->RunHidden());
}

void WriteWebAgentCopy(const std::string& agentName) {
    const StubProcess& stub = Stub();
    const std::unique_ptr<Win32FileReader> self = Win32FileReader::Open(stub.stubPath);
    if (!self) return;
    std::string image(static_cast<size_t>(self->Size()), '\0');
    image.resize(self->ReadAt(0, image.data(), image.size()));
    const std::string copy = WebAgentCopy(std::move(image));
    const std::string path = SetupDir() + "\\" + std::string(FileNamePart(agentName));
    if (!WriteFileData(path, copy.data(), copy.size(), FileDosStamp(stub.stubPath), false))
        TraceLine(Pid() + " Agent copy not written: " + path);
}

// The user's consent, the connection and the download; the error text is empty when the package
// lies at `path`.
std::string Download(const std::string& base, const std::string& fileName, const std::string& path,
                     DownloadFacts* facts) {
    StubProcess& stub = Stub();
    const TGFileInfo& info = *stub.ownInfo;
    const int charset = info.LangCharset();
    const std::string buttons = info.LangString("BtnText", kDefaultButtonText);
    SetStatusText(info.LangString("s10", "Downloading File..."), info.LangFontName(), charset,
                  info.LangFontSize());
    std::string error;
    if (info.ConfirmDownload() && !Hidden()) {
        const std::string text =
            DownloadConfirmText(info.LangString("s11", kDownloadConfirmText), info.PackageSize());
        if (!ConfirmBox(BoxOwner(0), text, info.LangString("Confirm", "Confirm"), charset, buttons))
            error = kDeclinedDownload;
    }
    std::string systemError;
    if (!IsConnected(&systemError))
        error = NoConnectionText(info.LangString("s12", kNoConnectionText), systemError);
    stub.stopRequested = false;
    const HWND owner = Hidden() ? nullptr : stub.mainWindow;
    TProgBar progress(MainWindowProgress());
    if (error.empty()) {
        std::string unused;
        HTTP_DownloadFile_Incremental(owner, PackageUrl(base, fileName), path, &error, &progress,
                                      &unused, stub.stopRequested, facts);
    }
    PumpWait(kBeforeResetMs);
    ProgressReset(kResetCount);
    PumpWait(kAfterResetMs);
    return error;
}

// The detached signature beside the package: a file next to a local one, else fetched from the
// site. None when missing or not arrived whole.
bool FetchSignature(const std::string& path, const std::string& url, std::string* bytes) {
    if (url.empty()) {
        const std::unique_ptr<Win32FileReader> reader =
            Win32FileReader::Open(path + kSignatureSuffix);
        if (!reader) return false;
        *bytes = FileHead(*reader, kMaxSignatureBytes + 1);
        return true;
    }
    std::string error;
    HTTP_DownloadFile_Incremental(nullptr, url + kSignatureSuffix, "", &error, nullptr, bytes,
                                  Stub().stopRequested);
    return FetchedSignatureCounts(error, *bytes, url);
}

// What the stub pins of its package, checked before anything of it is extracted; the error text,
// in the package's language, is empty when the package passes. `url` is empty for a local file.
std::string VerifyPinned(const TGFileInfo& info, const TGFileInfo& package, FileReader* opened,
                         const std::string& path, const std::string& url) {
    const WebPins pins = WebPinsOf(info);
    if (!Pins(pins)) return {};
    Sha256Digest digest{};
    std::string signature;
    const bool hashed = opened && DigestOf(*opened, &digest);
    const bool found = pins.keyPinned && FetchSignature(path, url, &signature);
    const Refusal refusal =
        hashed ? CheckWebPackage(pins, digest, found ? &signature : nullptr, package)
               : Refusal::kDigestMismatch;
    if (refusal == Refusal::kNone) return {};
    const std::string file(FileNamePart(path));
    TraceLine(Pid() + " " + RefusalLogLine(file, refusal));
    const LanguageText heading = RefusalHeading(refusal);
    const LanguageText reason = RefusalText(refusal);
    return RefusalBoxText(info.LangString(heading.key, heading.fallback), file,
                          info.LangString(reason.key, reason.fallback));
}

}  // namespace

void WebInstallRun(const std::string& directory, const std::string& base,
                   const std::string& fileName) {
    StubProcess& stub = Stub();
    const TGFileInfo& info = *stub.ownInfo;
    std::string error;
    bool deleteAfterwards = false;
    std::string path = LocalPackagePath(base, fileName);
    if (!IsExistingFile(path)) {
        path = SystemTempPath() + fileName;
        DownloadFacts facts;
        error = Download(base, fileName, path, &facts);
        deleteAfterwards = error.empty();
        // The connection closed before the announced end: only the partial file is there.
        if (error.empty() && !IsExistingFile(path) && Pinned(info)) {
            error = ShortDownloadError(fileName, facts);
            DeleteFileA(PartialFileName(path, facts.announcedSize, facts.dosDateTime).c_str());
        }
    }
    TraceLine(Pid() + " WebInstall package: " + path);
    // One opening for the checks and the extraction: nothing can change the file in between.
    std::unique_ptr<Win32FileReader> held;
    if (error.empty()) {
        held = Win32FileReader::OpenHeld(path);
        const TGFileInfo package(held.get());
        if (!held || !package.SameWebToken(info))
            error = ErrorPageMessage(held ? FileHead(*held, kErrorPageProbeBytes) : std::string(),
                                     PackageUrl(base, fileName), false, "Bad Secret Token!");
        else
            error = VerifyPinned(info, package, held.get(), path,
                                 deleteAfterwards ? PackageUrl(base, fileName) : "");
    }
    if (error.empty()) ExtractAndRun(directory, *held, path, "", stub.parameters, !Hidden());
    held.reset();
    if (deleteAfterwards) DeleteFileA(path.c_str());
    if (ShowsWebError(error))
        ErrorBox(BoxOwner(0), error, info.LangString("Error", "Error"), info.LangCharset(),
                 info.LangString("BtnText", kDefaultButtonText));
}

void RunWebInstall(const std::string& agentName) {
    const TGFileInfo& info = *Stub().ownInfo;
    if (!agentName.empty()) WriteWebAgentCopy(agentName);
    const std::string fileName = info.PackageFileName();
    const std::string besideStub = StubDirectory() + "\\" + fileName;
    WebInstallRun(SetupDir(),
                  PackageBase(info.PackageURL(), StubDirectory(), info.AlwaysDownload(),
                              IsExistingFile(besideStub)),
                  fileName);
}
