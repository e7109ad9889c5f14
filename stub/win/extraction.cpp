#include "stub/win/extraction.h"

#include <windows.h>

#include <memory>

#include "stub/win/disk_source.h"
#include "stub/win/message_box.h"
#include "stub/win/pump.h"
#include "stub/win/stub_process.h"
#include "stub/win/trace.h"
#include "stub/win/win_files.h"
#include "stub/win/window_controls.h"

namespace {

// An extraction ends with a short pause, so the window shows its last step before what follows.
constexpr DWORD kEndPauseMs = 500;

std::string Pid() {
    return std::to_string(GetCurrentProcessId());
}

// The stub's side of an extraction: bars, pumping, trace and the error boxes, each kind once.
class StubObserver : public ExtractObserver {
  public:
    StubObserver(const Win32ExtractTarget& target, const std::string& archive,
                 const BoxWords& words)
        : target_(target), archive_(archive), words_(words) {}

    void ProgressReset(uint32_t count) override { ::ProgressReset(count); }
    void ProgressStep() override { ::ProgressStep(); }
    void Pump() override { pacer_.Pump(); }
    void EntryPump() override { pacer_.PumpNow(); }
    void Log(std::string_view line) override { TraceLine(line); }

    void DirectoryFailed() override { PackageErrorBox(words_, target_.DirectoryFailedText()); }
    void WriteFailed(const std::string& name, uint64_t dataSize) override {
        PackageErrorBox(words_, target_.WriteFailedText(name, dataSize));
    }
    void NameRefused(const std::string& name) override {
        PackageErrorBox(words_, name + "<P><P>Unable to save Extracted File!<P><P>" +
                                    "The name leads outside the extraction directory.");
    }
    void DiskCorrupt(const std::string& path, const std::string& reason) override {
        TraceLine(Pid() + " Corrupt disk file " + path + ": " + reason);
    }
    void InflateFailed(const std::string& name, const std::string& message) override {
        // A stream can break before it names its file; the package is named then.
        PackageErrorBox(words_,
                        (name.empty() ? archive_ : target_.PathOf(name)) + "<P><P>" + message);
    }

  private:
    const Win32ExtractTarget& target_;
    const std::string& archive_;
    const BoxWords& words_;
    PumpPacer pacer_;
};

}  // namespace

BoxWords::BoxWords(const TGFileInfo& info)
    : error(info.LangString("Error", "Error")),
      buttons(info.LangString("BtnText", kDefaultButtonText)),
      charset(info.LangCharset()) {}

void PackageErrorBox(const BoxWords& words, const std::string& text) {
    ErrorBox(BoxOwner(0), text, words.error, words.charset, words.buttons);
}

ExtractResult ExtractInWindow(const TGFileInfo& info, const std::string& archive,
                              FileReader* opened, const std::string& directory,
                              const std::string& agentName) {
    const BoxWords words(info);
    const std::string prompt =
        info.LangString("s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue");
    const std::string caption = info.LangString("Attention", "Attention");
    const DWORD start = GetTickCount();
    Win32DiskSource disks(
        prompt,
        [&](const std::string& text) {
            return OkCancelBox(BoxOwner(0), text, caption, words.charset, words.buttons);
        },
        ReadForcePrompt());
    Win32ExtractTarget target(directory);
    StubObserver observer(target, archive, words);
    const ExtractRequest request{archive, agentName, FileDosStamp(archive)};
    std::unique_ptr<OpenedFirstDisk> held;
    if (opened) held = std::make_unique<OpenedFirstDisk>(*opened, disks);
    DiskSource& source = held ? static_cast<DiskSource&>(*held) : disks;
    const ExtractResult result = ExtractPackage(request, source, target, observer, Stub().counters);
    TraceLine("UnCompressTime: " + std::to_string(GetTickCount() - start) + " MS");
    TraceLine();
    PumpWait(kEndPauseMs);
    return result;
}
