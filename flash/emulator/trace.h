// The call trace: with TESSEL_EMU_TRACE naming a file, one line per system call is appended to
// it, so that program tests can check the sequence of calls. Line formats are in LAB.md.
#pragma once

#include <string>
#include <string_view>

namespace emu {

// Whether TESSEL_EMU_TRACE names a file. The setting is read once, at the first call of a run;
// callers build no trace text while it is off.
bool Tracing();
// Forgets the setting, so that the next call reads TESSEL_EMU_TRACE again.
void ForgetTraceSetting();

void TraceLine(std::string_view line);
// "0", a descriptor, or "-1 <ERRNO NAME>" for a negated errno.
std::string TraceResult(int result);

}  // namespace emu
