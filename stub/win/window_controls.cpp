#include "stub/win/window_controls.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs windows.h first
// clang-format on

#include "common/win_handles.h"
#include "stub/win/stub_process.h"
#include "stub/win/system_libraries.h"

namespace {

constexpr DWORD kBarIntervalMs = 15;

bool RightToLeft(int charset) {
    return charset == 177 || charset == 178;
}

int OwnCharset() {
    return Stub().ownInfo ? Stub().ownInfo->LangCharset() : 0;
}

void QueueProgressStep() {
    StubProcess& stub = Stub();
    stub.activityCounter = (stub.activityCounter + 1) % 6;
    if (stub.pendingBarSteps++ == 0 && stub.mainWindow)
        SetTimer(stub.mainWindow, kBarTimer, kBarIntervalMs, nullptr);
    if (GetTickCount() - stub.lastBarFlush >= kBarIntervalMs) FlushBarSteps();
}

}  // namespace

// comctl32 comes from the system directory by name rather than as an import (see
// RestrictLibrarySearch).
void InitProgressBars() {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static HMODULE library = LoadSystemLibrary("comctl32.dll");
    const auto init = library ? reinterpret_cast<InitFn>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "InitCommonControlsEx")))
                              : nullptr;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    if (init) init(&controls);
}

void CreateMainWindowControls(HWND window) {
    StubProcess& stub = Stub();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const bool rtl = RightToLeft(OwnCharset());
    stub.staticText = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, rtl ? 122 : 70, 20,
                                      340, 18, window, nullptr, instance, nullptr);
    static HFONT tahoma =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    SendMessageA(stub.staticText, WM_SETFONT, reinterpret_cast<WPARAM>(tahoma), TRUE);
    stub.fileBar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 70, 38, 392, 13,
                                   window, nullptr, instance, nullptr);
    stub.activityBar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, rtl ? 70 : 416, 20, 46, 13,
                                       window, nullptr, instance, nullptr);
}

void SetStatusText(const std::string& text, const std::string& fontName, int charset,
                   int fontSize) {
    StubProcess& stub = Stub();
    if (!stub.staticText) return;
    const int height = -MulDiv(fontSize, GetDeviceCaps(WindowDc(nullptr).get(), LOGPIXELSY), 72);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, static_cast<DWORD>(charset), 0, 0,
                             0, 0, fontName.c_str());
    const bool rtl = RightToLeft(charset);
    SetWindowLongPtrA(stub.staticText, GWL_EXSTYLE, rtl ? WS_EX_RTLREADING : 0);
    SetWindowLongPtrA(stub.staticText, GWL_STYLE, WS_CHILD | WS_VISIBLE | (rtl ? SS_RIGHT : 0));
    SendMessageA(stub.staticText, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageA(stub.staticText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    stub.statusFont.reset(font);
}

void ShowActivityBar() {
    if (Stub().activityBar) ShowWindow(Stub().activityBar, SW_SHOW);
}

void FlushBarSteps() {
    StubProcess& stub = Stub();
    const unsigned steps = stub.pendingBarSteps;
    if (steps == 0) return;
    stub.pendingBarSteps = 0;
    stub.lastBarFlush = GetTickCount();
    if (stub.mainWindow) KillTimer(stub.mainWindow, kBarTimer);
    if (stub.fileBar) {
        // One move where the steps stay within the range; step by step where one would wrap.
        const LRESULT position = SendMessageA(stub.fileBar, PBM_GETPOS, 0, 0);
        const LRESULT high = SendMessageA(stub.fileBar, PBM_GETRANGE, FALSE, 0);
        if (position + static_cast<LRESULT>(steps) <= high) {
            SendMessageA(stub.fileBar, PBM_SETPOS, static_cast<WPARAM>(position + steps), 0);
        } else {
            for (unsigned i = 0; i < steps; ++i) SendMessageA(stub.fileBar, PBM_STEPIT, 0, 0);
        }
    }
    if (stub.activityBar) SendMessageA(stub.activityBar, PBM_SETPOS, stub.activityCounter, 0);
}

void ProgressReset(uint32_t count) {
    StubProcess& stub = Stub();
    FlushBarSteps();
    if (stub.fileBar) {
        SendMessageA(stub.fileBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(count));
        SendMessageA(stub.fileBar, PBM_SETPOS, 0, 0);
        SendMessageA(stub.fileBar, PBM_SETSTEP, 1, 0);
    }
    if (stub.activityBar) {
        SendMessageA(stub.activityBar, PBM_SETRANGE32, 0, 5);
        SendMessageA(stub.activityBar, PBM_SETPOS, 0, 0);
        SendMessageA(stub.activityBar, PBM_SETSTEP, 1, 0);
    }
}

void ProgressStep() {
    StubProcess& stub = Stub();
    FlushBarSteps();
    if (stub.fileBar) SendMessageA(stub.fileBar, PBM_STEPIT, 0, 0);
    stub.activityCounter = (stub.activityCounter + 1) % 6;
    if (stub.activityBar) SendMessageA(stub.activityBar, PBM_SETPOS, stub.activityCounter, 0);
}

TProgBar::Procedure MainWindowProgress() {
    return [](ProgressNotice notice, uint32_t position, uint32_t maximum, const std::string&) {
        const StubProcess& stub = Stub();
        switch (notice) {
            case ProgressNotice::kStart:
                ProgressReset(maximum);
                if (stub.fileBar) SendMessageA(stub.fileBar, PBM_SETPOS, position, 0);
                break;
            case ProgressNotice::kStep:
                QueueProgressStep();
                break;
            case ProgressNotice::kEnd:
                ProgressReset(0);
                break;
            case ProgressNotice::kCaption:
                break;
        }
    };
}
