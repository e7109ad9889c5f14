#include "stub/win/main_window.h"

#include <windows.h>

#include "common/win_handles.h"
#include "stub/agent/agent_start.h"
#include "stub/agent/control_messages.h"
#include "stub/agent/cycle_tick.h"
#include "stub/win/disk_source.h"
#include "stub/win/http_download.h"
#include "stub/win/message_box.h"
#include "stub/win/run_step.h"
#include "stub/win/stub_process.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/trace.h"
#include "stub/win/window_controls.h"
#include "stub/win/windows_agent.h"

namespace {

constexpr UINT_PTR kRunTimer = 1;
constexpr DWORD kRunTimerMs = 1000;
constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

HICON MainIcon() {
    static HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MainIcon");
    return icon;
}

void Paint(HWND window) {
    const WindowDc dc(window);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc.get(), &client, GetSysColorBrush(COLOR_BTNFACE));
    if (HICON icon = MainIcon()) DrawIcon(dc.get(), 18, 20, icon);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    StubProcess& stub = Stub();
    const AgentContext* agent = RunningAgent();
    switch (message) {
        case WM_CREATE:
            stub.mainWindow = window;
            CreateMainWindowControls(window);
            SetTimer(window, kRunTimer, kRunTimerMs, nullptr);
            if (agent) AgentWindowCreated(*agent, reinterpret_cast<WindowId>(window));
            break;
        case WM_PAINT:
            Paint(window);
            break;
        case WM_TIMER:
            if (wParam == kBarTimer)
                FlushBarSteps();
            else if (agent)
                CycleTick(*agent);
            else
                RunStep();
            break;
        case WM_CLOSE:
            if (!CloseMainWindow()) return 0;
            break;
        case WM_DESTROY:
            TraceLine("- wm_Destroy -");
            DestroyMainWindow();
            break;
        case WM_QUIT:
            TraceLine("- wm_Quit -");
            DestroyMainWindow();
            break;
        case kWmShutDown:
        case kWmLocalMsg:
            if (agent) AgentControlMessage(*agent, message, wParam, lParam);
            break;
        case kWmAgentMsg:
            return agent
                       ? static_cast<LRESULT>(AgentControlMessage(*agent, message, wParam, lParam))
                       : 0;
        default:
            if (message != 0 && message == QueryCancelAutoPlayMessage()) return 1;
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The window's teardown goes to the debug channel and, in an agent, to its log.
void WindowLine(const std::string& line) {
    TraceLine(line);
    AgentLog(line);
}

}  // namespace

namespace wyvern {

void WinMain() {
    StubProcess& stub = Stub();
    if (const AgentContext* agent = RunningAgent()) TakeStartDelay(*agent);
    InitProgressBars();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = MainIcon();
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = stub.windowClassName.c_str();
    RegisterClassA(&wc);

    RECT work{0, 0, 800, 600};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int left = work.left + (work.right - work.left - static_cast<int>(kMainWindowWidth)) / 2;
    const int top = work.top + (work.bottom - work.top - static_cast<int>(kMainWindowHeight)) / 2;
    std::unique_ptr<TGFileInfo> info = LoadPackageInfo(stub.stubPath);
    const std::string title = info->LangString("s0", "Wyvern Installation Suite");
    MessageBoxSettings& box = BoxSettings();
    box.fontName = info->LangFontName();
    box.fontSize = info->LangFontSize();
    box.charset = info->LangCharset();

    HWND window =
        CreateWindowExA(0, stub.windowClassName.c_str(), title.c_str(), kMainWindowStyle, left, top,
                        kMainWindowWidth, kMainWindowHeight, nullptr, nullptr, instance, nullptr);
    if (window) {
        ShowWindow(window, SW_HIDE);
        MSG msg;
        while (!stub.loopFinished && GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (stub.mainWindow) KillTimer(stub.mainWindow, kRunTimer);
    stub.stopRequested = true;
    ReleaseInternetLibrary();
    if (const AgentContext* agent = RunningAgent()) AgentLoopEnded(*agent);
}

}  // namespace wyvern

void DestroyMainWindow() {
    StubProcess& stub = Stub();
    WindowLine(".. DestroyMainWindow() - Start");
    stub.stopRequested = true;
    RemoveTree(SetupDir(), true);
    PostQuitMessage(0);
    stub.loopFinished = true;
    WindowLine(".. DestroyMainWindow() - End");
}

bool CloseMainWindow() {
    StubProcess& stub = Stub();
    WindowLine(".. CloseMainWindow() - Start");
    const bool proceed = stub.stopRequested;
    stub.stopRequested = true;
    WindowLine(".. CloseMainWindow() - End");
    return proceed;
}
