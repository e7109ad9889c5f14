#include "flash/pal/linux/sys_calls.h"

#include "flash/pal/pal.h"

namespace {
const SysCalls* gOverride = nullptr;
}

const SysCalls& ActiveSysCalls() {
    return gOverride ? *gOverride : PlatformSysCalls();
}

void OverrideSysCalls(const SysCalls* calls) {
    gOverride = calls;
}

void PalClearScreen() {
    ActiveSysCalls().system("clear");
}
