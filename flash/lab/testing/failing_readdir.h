// A directory listing that fails part way, as a disk error would: the test program's readdir
// answers EIO once a given number of calls have gone through.
#pragma once

// After `calls` more readdir calls of this process, every further one fails; -1 never.
void FailReaddirAfter(int calls);

class ScopedReaddirFailure {
  public:
    explicit ScopedReaddirFailure(int calls) { FailReaddirAfter(calls); }
    ~ScopedReaddirFailure() { FailReaddirAfter(-1); }
    ScopedReaddirFailure(const ScopedReaddirFailure&) = delete;
    ScopedReaddirFailure& operator=(const ScopedReaddirFailure&) = delete;
};
