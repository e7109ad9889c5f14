#include "stub/win/internet_request.h"

#include <algorithm>
#include <vector>

#include "stub/win/internet_library.h"
#include "stub/win/pump.h"

// What a call shares with the library's thread: its completion, and whatever a pending call
// writes (counts, bytes). A call given up while it waits may still write here, so the state of an
// abandoned request is never freed.
struct InternetRequest::State {
    explicit State(size_t bytes)
        : done(CreateEventA(nullptr, TRUE, FALSE, nullptr)), buffer(std::max<size_t>(bytes, 1)) {}
    HANDLE done;
    HINTERNET handle = nullptr;
    DWORD_PTR result = 0;
    DWORD error = 0;
    DWORD available = 0;
    DWORD read = 0;
    std::vector<char> buffer;
};

namespace {

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
    // Only a call's completion touches the state: other notices may come after it is gone.
    if (status != INTERNET_STATUS_REQUEST_COMPLETE || !context || !info) return;
    auto* state = reinterpret_cast<InternetRequest::State*>(context);
    const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
    state->result = result->dwResult;
    state->error = result->dwError;
    SetEvent(state->done);
}

bool Await(HANDLE done, const KeepWaiting& keepWaiting) {
    PumpPacer pacer;
    for (;;) {
        if (WaitForSingleObject(done, PumpPacer::kIntervalMs) == WAIT_OBJECT_0) return true;
        pacer.Pump();
        if (!keepWaiting()) return false;
    }
}

}  // namespace

bool MakeAsynchronous(HINTERNET session) {
    const InternetLibrary& net = Internet();
    return net.setStatusCallback &&
           net.setStatusCallback(session, OnStatus) != INTERNET_INVALID_STATUS_CALLBACK;
}

std::unique_ptr<InternetRequest> InternetRequest::Open(HINTERNET session, const std::string& url,
                                                       const std::string& headers, DWORD flags,
                                                       size_t bufferBytes,
                                                       const KeepWaiting& keepWaiting,
                                                       Outcome* outcome, DWORD* error) {
    const InternetLibrary& net = Internet();
    *outcome = Outcome::kFailed;
    *error = 0;
    auto* state = new State(bufferBytes);
    std::unique_ptr<InternetRequest> request(new InternetRequest(state));
    if (!session || !net.openUrl || !state->done) return nullptr;
    ResetEvent(state->done);
    state->handle =
        net.openUrl(session, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                    static_cast<DWORD>(headers.size()), flags, reinterpret_cast<DWORD_PTR>(state));
    if (!state->handle) {
        *outcome = request->Complete(FALSE, keepWaiting, error);
        if (*outcome != Outcome::kDone) return nullptr;
        state->handle = reinterpret_cast<HINTERNET>(state->result);
        if (!state->handle) {
            *outcome = Outcome::kFailed;
            return nullptr;
        }
    }
    *outcome = Outcome::kDone;
    return request;
}

InternetRequest::~InternetRequest() {
    const InternetLibrary& net = Internet();
    if (state_->handle && net.closeHandle) net.closeHandle(state_->handle);
    if (abandoned_) return;
    if (state_->done) CloseHandle(state_->done);
    delete state_;
}

HINTERNET InternetRequest::get() const {
    return state_->handle;
}

const char* InternetRequest::data() const {
    return state_->buffer.data();
}

InternetRequest::Outcome InternetRequest::Complete(BOOL started, const KeepWaiting& keepWaiting,
                                                   DWORD* error) {
    if (started) return Outcome::kDone;
    const DWORD code = GetLastError();
    if (code != ERROR_IO_PENDING) {
        *error = code;
        return Outcome::kFailed;
    }
    if (!Await(state_->done, keepWaiting)) {
        abandoned_ = true;
        return Outcome::kAbandoned;
    }
    if (!state_->result) {
        *error = state_->error;
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

InternetRequest::Outcome InternetRequest::Read(DWORD limit, const KeepWaiting& keepWaiting,
                                               DWORD* got, DWORD* error) {
    const InternetLibrary& net = Internet();
    *got = 0;
    *error = 0;
    if (!net.queryDataAvailable || !net.readFile) return Outcome::kFailed;
    // How much has arrived: asked again after a wait, which tells only that something has.
    for (;;) {
        ResetEvent(state_->done);
        state_->available = 0;
        if (net.queryDataAvailable(state_->handle, &state_->available, 0, 0)) break;
        const Outcome outcome = Complete(FALSE, keepWaiting, error);
        if (outcome != Outcome::kDone) return outcome;
    }
    if (state_->available == 0) return Outcome::kDone;
    ResetEvent(state_->done);
    state_->read = 0;
    const DWORD wanted =
        std::min<DWORD>({state_->available, limit, static_cast<DWORD>(state_->buffer.size())});
    const BOOL read = net.readFile(state_->handle, state_->buffer.data(), wanted, &state_->read);
    const Outcome outcome = Complete(read, keepWaiting, error);
    if (outcome == Outcome::kDone) *got = state_->read;
    return outcome;
}
