#include "stub/win/internet_library.h"

#include "stub/win/system_libraries.h"

namespace {

// Never destroyed: the library stays loaded until ReleaseInternetLibrary or the process's end.
InternetLibrary& Library() {
    static InternetLibrary& library = *new InternetLibrary;
    return library;
}

}  // namespace

const InternetLibrary& Internet() {
    InternetLibrary& library = Library();
    if (!library.module) {
        library.module.reset(LoadSystemLibrary("WinINet.dll"));
        if (library.module) {
            HMODULE module = library.module.get();
            BindFunction(module, library.getConnectedState, "InternetGetConnectedState");
            BindFunction(module, library.closeHandle, "InternetCloseHandle");
            BindFunction(module, library.open, "InternetOpenA");
            BindFunction(module, library.openUrl, "InternetOpenUrlA");
            BindFunction(module, library.queryInfo, "HttpQueryInfoA");
            BindFunction(module, library.readFile, "InternetReadFile");
            BindFunction(module, library.queryDataAvailable, "InternetQueryDataAvailable");
            BindFunction(module, library.setStatusCallback, "InternetSetStatusCallbackA");
            BindFunction(module, library.setOption, "InternetSetOptionA");
            BindFunction(module, library.lastResponseInfo, "InternetGetLastResponseInfoA");
        }
    }
    return library;
}

void ReleaseInternetLibrary() {
    Library() = InternetLibrary{};
}
