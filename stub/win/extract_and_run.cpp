#include "stub/win/extract_and_run.h"

#include <memory>

#include "stub/win/engine_run.h"
#include "stub/win/extraction.h"
#include "stub/win/installed_shortcuts.h"
#include "stub/win/message_box.h"
#include "stub/win/pump.h"
#include "stub/win/stub_process.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/trace.h"
#include "stub/win/window_controls.h"

namespace {

// The window shown for the extraction has a second to appear before it starts, and the bars a
// second to show its end before the engine takes over.
constexpr DWORD kWindowSettleMs = 1000;

constexpr char kBadCrcText[] =
    "Bad CRC!<P>This indicates that your setup file might be corrupted...";

// One extraction and engine run; `opened`, when given, is the package's first disk.
bool Run(std::string directory, const std::string& archive, FileReader* opened,
         const std::string& agentName, const std::string& parameters, bool foreground) {
    StubProcess& stub = Stub();
    bool succeeded = false;
    const std::unique_ptr<TGFileInfo> info =
        opened ? std::make_unique<TGFileInfo>(opened) : LoadPackageInfo(archive);
    const BoxWords words(*info);
    if (info->ShowActivityBar()) ShowActivityBar();
    SetStatusText(info->LangString("s1", "Extracting Files..."), info->LangFontName(),
                  info->LangCharset(), info->LangFontSize());
    if (!CheckSpace(directory, *info) && FindAltTempDrive()) directory = AltTempDir();
    TraceLine(std::string("========= ForegroundOp=") + TrueFalse(foreground) + " ==========");

    const auto confirm = [&](const std::string& text) {
        return ConfirmBox(BoxOwner(0), text, info->LangString("Confirm", "Confirm"), words.charset,
                          words.buttons);
    };
    if (!foreground || SpaceNotice(directory, *info, confirm)) {
        if (foreground && stub.mainWindow) ShowWindow(stub.mainWindow, SW_SHOW);
        PumpWait(kWindowSettleMs);
        const ExtractResult result = ExtractInWindow(*info, archive, opened, directory, agentName);
        PumpWait(kWindowSettleMs);

        const bool corrupt =
            result.status == ExtractStatus::kCorrupt || result.status == ExtractStatus::kReadFailed;
        if (!result.runName.empty() && result.checksumPassed &&
            result.status == ExtractStatus::kDone) {
            std::vector<Shortcut> shortcuts = ReadShortcuts();
            succeeded = RunEngine(directory, result.runName, parameters, foreground);
            RemoveShortcuts(std::move(shortcuts), succeeded);
        }
        if (!result.checksumPassed || corrupt)
            PackageErrorBox(words, info->LangString("s7", kBadCrcText));
    }
    RemoveAltTempDir();
    return succeeded;
}

}  // namespace

bool ExtractAndRun(std::string directory, const std::string& archive, const std::string& agentName,
                   const std::string& parameters, bool foreground) {
    return Run(std::move(directory), archive, nullptr, agentName, parameters, foreground);
}

bool ExtractAndRun(std::string directory, FileReader& package, const std::string& archive,
                   const std::string& agentName, const std::string& parameters, bool foreground) {
    return Run(std::move(directory), archive, &package, agentName, parameters, foreground);
}
