#include "stub/win/modal_window.h"

bool RegisterModalClass(const char* name, WNDPROC procedure, HINSTANCE instance) {
    WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    cls.lpfnWndProc = procedure;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = name;
    return RegisterClassExA(&cls) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void RunModalLoop(HWND window, const bool& ended, const std::function<bool(const MSG&)>& filter) {
    MSG msg;
    while (!ended) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            if (IsWindow(window)) SendMessageA(window, WM_CLOSE, 0, 0);
            return;
        }
        if (got == -1) return;
        if (filter && filter(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
