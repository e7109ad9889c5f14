// What the stub's two modal windows (the message box and the inform dialog) share: their window
// class and their private message loop.
#pragma once

#include <windows.h>

#include <functional>

// Registers a class of the modal windows' kind (redrawn on resize, double clicks, arrow cursor,
// button-face background); true when it is registered, also by an earlier window still open.
bool RegisterModalClass(const char* name, WNDPROC procedure, HINSTANCE instance);

// Runs the thread's messages until `ended` is set (by the window's WM_DESTROY). `filter`, when
// given, sees each message first and keeps it from dispatch by answering true. A quit request
// belongs to the outer loop: the window is closed and the request posted again.
void RunModalLoop(HWND window, const bool& ended,
                  const std::function<bool(const MSG&)>& filter = {});
