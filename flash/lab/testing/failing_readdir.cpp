// Takes the place of the C library's readdir for the test program that links it (the standard
// library's directory iterators call it). <dirent.h> is left out on purpose: with 64-bit file
// offsets its declaration would rename readdir to readdir64, and both names are needed here.
#include "flash/lab/testing/failing_readdir.h"

#include <dlfcn.h>

#include <cerrno>

namespace {

using Readdir = void* (*)(void*);

int gCallsBeforeFailure = -1;

// The C library's own function, unless this call is to fail.
Readdir Next(const char* name) {
    if (gCallsBeforeFailure == 0) return nullptr;
    if (gCallsBeforeFailure > 0) --gCallsBeforeFailure;
    return reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, name));
}

void* Failed() {
    errno = EIO;
    return nullptr;
}

}  // namespace

void FailReaddirAfter(int calls) {
    gCallsBeforeFailure = calls;
}

extern "C" void* readdir(void* dir) {
    const Readdir next = Next("readdir");
    return next ? next(dir) : Failed();
}

extern "C" void* readdir64(void* dir) {
    const Readdir next = Next("readdir64");
    return next ? next(dir) : Failed();
}
