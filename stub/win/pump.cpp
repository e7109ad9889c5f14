#include "stub/win/pump.h"

#include <algorithm>

namespace {

LONGLONG Counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void DispatchPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

void PumpMessages(DWORD sleepMilliseconds) {
    DispatchPending();
    Sleep(sleepMilliseconds);
}

void PumpWait(DWORD milliseconds) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const LONGLONG start = Counter();
    const DWORD slice = std::min<DWORD>(25, std::max<DWORD>(1, milliseconds / 10));
    for (;;) {
        const LONGLONG elapsed = (Counter() - start) * 1000 / frequency.QuadPart;
        if (elapsed >= milliseconds) return;
        PumpMessages(slice);
    }
}

PumpPacer::PumpPacer() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerInterval_ = frequency.QuadPart * kIntervalMs / 1000;
}

void PumpPacer::Pump() {
    if (pumped_ && Counter() - last_ < ticksPerInterval_) return;
    PumpNow();
}

void PumpPacer::PumpNow() {
    DispatchPending();
    last_ = Counter();
    pumped_ = true;
}
