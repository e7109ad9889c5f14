// The system's internet library, loaded by name from the system directory on first use, with its
// functions looked up one by one, and the owner of its handles.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "common/win_handles.h"

struct InternetLibrary {
    LibraryHandle module;
    decltype(&InternetGetConnectedState) getConnectedState = nullptr;
    decltype(&InternetCloseHandle) closeHandle = nullptr;
    decltype(&InternetOpenA) open = nullptr;
    decltype(&InternetOpenUrlA) openUrl = nullptr;
    decltype(&HttpQueryInfoA) queryInfo = nullptr;
    decltype(&InternetReadFile) readFile = nullptr;
    decltype(&InternetQueryDataAvailable) queryDataAvailable = nullptr;
    decltype(&InternetSetStatusCallbackA) setStatusCallback = nullptr;
    decltype(&InternetSetOptionA) setOption = nullptr;
    decltype(&InternetGetLastResponseInfoA) lastResponseInfo = nullptr;
};

// Loaded on the first call; a function that is missing stays null.
const InternetLibrary& Internet();
// Frees the library; the next call loads it again.
void ReleaseInternetLibrary();

// An internet handle closed on every path.
struct NetHandleTraits {
    using Type = HINTERNET;
    static Type Invalid() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static bool Close(Type h) { return Internet().closeHandle && Internet().closeHandle(h); }
};
using NetHandle = Owned<NetHandleTraits>;
