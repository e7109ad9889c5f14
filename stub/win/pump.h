// Message pumping: the stub has one thread, so every long wait hands pending window messages
// to their windows and keeps the main window and any open box alive.
#pragma once

#include <windows.h>

// Removes and dispatches every pending message of the thread, then sleeps.
void PumpMessages(DWORD sleepMilliseconds = 0);
// Returns after `milliseconds`, pumping meanwhile in short sleeps.
void PumpWait(DWORD milliseconds);

// Pumps inside a busy loop by elapsed time rather than per turn: under Wine each pump is a round
// trip to the server, which would cost more than the work between turns.
class PumpPacer {
  public:
    static constexpr DWORD kIntervalMs = 15;
    PumpPacer();
    // Pumps when the interval has passed since the last pump (the first call always pumps).
    void Pump();
    // Pumps now and starts the interval again.
    void PumpNow();

  private:
    LONGLONG ticksPerInterval_ = 0;
    LONGLONG last_ = 0;
    bool pumped_ = false;
};
