// A request of an asynchronous internet session. The library completes its calls on a thread of
// its own; the stub's thread waits for them in short slices, pumping its messages, and gives up a
// wait when its caller says so (the stop flag, the stall rule), which a blocking call could not:
// the system's receive time-outs do not end every read that waits for a silent server.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <functional>
#include <memory>
#include <string>

// Asked between the slices of a wait: false ends it.
using KeepWaiting = std::function<bool()>;

// Made before anything is opened on the session: its calls report to the requests.
bool MakeAsynchronous(HINTERNET session);

class InternetRequest {
  public:
    enum class Outcome { kDone, kFailed, kAbandoned };

    // Opens `url` on an asynchronous session with `headers` (may be empty); null when it failed
    // (`outcome` kFailed, `error` the system's code) or the wait was given up (kAbandoned).
    static std::unique_ptr<InternetRequest> Open(HINTERNET session, const std::string& url,
                                                 const std::string& headers, DWORD flags,
                                                 size_t bufferBytes, const KeepWaiting& keepWaiting,
                                                 Outcome* outcome, DWORD* error);
    ~InternetRequest();
    InternetRequest(const InternetRequest&) = delete;
    InternetRequest& operator=(const InternetRequest&) = delete;

    HINTERNET get() const;
    // Reads what has arrived, at most `limit` bytes (and the buffer's size), into data(); `got` 0
    // at the end of the data.
    Outcome Read(DWORD limit, const KeepWaiting& keepWaiting, DWORD* got, DWORD* error);
    const char* data() const;

    // Shared with the library's thread; opaque to everyone else.
    struct State;

  private:
    explicit InternetRequest(State* state) : state_(state) {}
    Outcome Complete(BOOL started, const KeepWaiting& keepWaiting, DWORD* error);
    State* state_;
    bool abandoned_ = false;
};
