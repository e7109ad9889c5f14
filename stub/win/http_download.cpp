#include "stub/win/http_download.h"

#include <memory>
#include <vector>

#include "stub/command_line/text_search.h"
#include "stub/update/bytes_rate.h"
#include "stub/update/download_plan.h"
#include "stub/update/download_rules.h"
#include "stub/win/internet_library.h"
#include "stub/win/internet_request.h"
#include "stub/win/pump.h"
#include "stub/win/trace.h"
#include "stub/win/win_files.h"

namespace {

constexpr char kSizeAgent[] = "HTTP_Connect_2";
constexpr char kDownloadAgent[] = "HTTP_Connect_3";
constexpr DWORD kTimeoutMs = 180000;

HINTERNET OpenSession(const char* agent, DWORD flags = 0) {
    const InternetLibrary& net = Internet();
    return net.open ? net.open(agent, INTERNET_OPEN_TYPE_PRECONFIG, "", nullptr, flags) : nullptr;
}

HINTERNET OpenUrl(HINTERNET session, const std::string& url, DWORD flags) {
    const InternetLibrary& net = Internet();
    return session && net.openUrl ? net.openUrl(session, url.c_str(), nullptr, 0, flags, 0)
                                  : nullptr;
}

// The content length as a number, or -1 when the server sent none.
int64_t ContentLength(HINTERNET request) {
    const InternetLibrary& net = Internet();
    DWORD length = 0;
    DWORD size = sizeof length;
    if (!net.queryInfo ||
        !net.queryInfo(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                       nullptr))
        return -1;
    return length;
}

// The answer's HTTP status code; 0 when there is none to read.
uint32_t StatusCode(HINTERNET request) {
    const InternetLibrary& net = Internet();
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!net.queryInfo || !net.queryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                         &status, &size, nullptr))
        return 0;
    return status;
}

// A header's text as the server sent it; empty when absent.
std::string HeaderText(HINTERNET request, DWORD header) {
    const InternetLibrary& net = Internet();
    char text[512] = {};
    DWORD size = sizeof text - 1;
    if (!net.queryInfo || !net.queryInfo(request, header, text, &size, nullptr)) return {};
    return std::string(text, std::min<size_t>(size, sizeof text - 1));
}

// The last-modified time as a packed MS-DOS date-time; 0 when absent.
uint32_t LastModifiedDosStamp(HINTERNET request) {
    const InternetLibrary& net = Internet();
    SYSTEMTIME time{};
    DWORD size = sizeof time;
    if (!net.queryInfo ||
        !net.queryInfo(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &time, &size,
                       nullptr))
        return 0;
    FILETIME file;
    WORD date = 0;
    WORD clock = 0;
    if (!SystemTimeToFileTime(&time, &file) || !FileTimeToDosDateTime(&file, &date, &clock))
        return 0;
    return uint32_t{date} << 16 | clock;
}

// Why a read failed: the system's message or else the server's last response text.
std::string ReadFailureReason(DWORD code) {
    std::string reason = code ? LastErrorText(code) : std::string();
    const InternetLibrary& net = Internet();
    if (reason.empty() && net.lastResponseInfo) {
        DWORD serverError = 0;
        char text[1024] = {};
        DWORD length = sizeof text;
        if (net.lastResponseInfo(&serverError, text, &length))
            reason.assign(text, std::min<size_t>(length, sizeof text - 1));
    }
    return std::string(TrimBlanks(reason));
}

// Every file the wildcard target + ".*" finds, directories excepted.
void DeleteEarlierParts(const std::string& target) {
    const size_t slash = target.find_last_of("\\/");
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    WIN32_FIND_DATAA found;
    const FindHandle search(FindFirstFileA((target + ".*").c_str(), &found));
    if (!search) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = directory + found.cFileName;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search.get(), &found));
}

uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

void SetTimeouts(HINTERNET session) {
    const InternetLibrary& net = Internet();
    if (!net.setOption) return;
    // Receive and send twice, as the library's older option names ask for.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT}) {
        DWORD value = kTimeoutMs;
        net.setOption(session, option, &value, sizeof value);
    }
}

// One download across the requests it takes: the bytes kept so far go to the partial file or to
// `content`, the progress and the rate run on, and the rules judge every read and every wait.
struct Transfer {
    HINTERNET session = nullptr;
    std::string address, fileName, validator;
    uint32_t size = 0;
    uint32_t chunk = 1;
    std::string partialName;
    std::unique_ptr<Win32OutputFile> partial;  // null: into `content`
    std::string* content = nullptr;
    TProgBar* progress = nullptr;
    const bool* stop = nullptr;
    DownloadLimits limits;
    uint64_t soFar = 0;
    uint32_t retries = 0;
};

// How the reads of one request ended: at the end of its data (complete or cut short), on a failed
// read (a cut too), halted for good (stop flag, write error), or refused by a rule (past the
// limit, stalled).
enum class TryEnd { kEnded, kReadFailed, kHalted, kRefused };

TryEnd ReadTry(InternetRequest& request, Transfer& t, TBytesRate& rate, StallWatch& stall,
               std::string* error) {
    PumpPacer pacer;
    bool stalled = false;
    const KeepWaiting keepWaiting = [&] {
        stalled = stall.Stalled(t.soFar, GetTickCount());
        return !stalled && !*t.stop;
    };
    for (;;) {
        pacer.Pump();
        DWORD got = 0;
        DWORD code = 0;
        const InternetRequest::Outcome outcome = request.Read(t.chunk, keepWaiting, &got, &code);
        const bool read = outcome == InternetRequest::Outcome::kDone;
        if (read && got > 0) {
            if (PastLimit(t.soFar + got, t.limits)) {
                *error = PastLimitError(t.fileName, t.limits);
                return TryEnd::kRefused;
            }
            if (t.partial && !t.partial->Write(request.data(), got)) {
                *error = t.fileName + " --- Error downloading file (" +
                         LastErrorText(t.partial->error()) + ")";
                return TryEnd::kHalted;
            }
            if (!t.partial && t.content->size() + got > kMaxContentBytes) {
                *error = t.fileName + " --- Error downloading file (more than " +
                         std::to_string(kMaxContentBytes) + " bytes for memory)";
                return TryEnd::kHalted;
            }
            if (!t.partial) t.content->append(request.data(), got);
            t.soFar += got;
        } else if (outcome == InternetRequest::Outcome::kFailed) {
            const std::string reason = ReadFailureReason(code);
            *error = t.fileName + " --- Error downloading file" +
                     (reason.empty() ? std::string() : " (" + reason + ")");
        }
        const std::string text = rate.ProgressText(t.soFar, got, GetTickCount());
        if (read && got > 0 && t.progress) t.progress->Step(text);
        if (*t.stop) return TryEnd::kHalted;
        if (stalled || stall.Stalled(t.soFar, GetTickCount())) {
            *error = StalledError(t.fileName, t.limits);
            return TryEnd::kRefused;
        }
        if (!read) return TryEnd::kReadFailed;
        if (got == 0) return TryEnd::kEnded;
    }
}

// Starts the partial file again from its first byte, or the content.
bool StartAgain(Transfer& t, std::string* error) {
    t.soFar = 0;
    if (!t.partial) {
        t.content->clear();
        return true;
    }
    t.partial.reset();
    t.partial = Win32OutputFile::Open(t.partialName, false);
    if (!t.partial) *error = t.fileName + " --- Error downloading file (" + LastErrorText() + ")";
    return t.partial != nullptr;
}

// Reads the first answer and, after each cut, asks again as the rules say: for the rest of the
// file, or for all of it. True when a rule refused the download.
bool ReadWithRetries(std::unique_ptr<InternetRequest> request, Transfer& t, std::string* error) {
    if (t.progress) {
        const ProgressStart start = DownloadProgressStart(t.soFar, t.chunk, t.size);
        t.progress->Start(start.position, start.maximum);
        t.progress->Caption(t.fileName);
    }
    TBytesRate rate(t.size);
    StallWatch stall(GetTickCount(), t.limits.stallMs);
    CutFacts cut;
    cut.announcedSize = t.size;
    cut.hasValidator = !t.validator.empty();
    for (;;) {
        const uint64_t before = t.soFar;
        const TryEnd end = ReadTry(*request, t, rate, stall, error);
        if (end == TryEnd::kRefused) return true;
        if (end == TryEnd::kHalted) return false;
        cut.received = t.soFar;
        cut.broughtByLastTry = t.soFar - before;
        const CutStep step = AfterCut(cut);
        if (step == CutStep::kGiveUp) return false;
        t.retries = ++cut.retries;
        request.reset();
        InternetRequest::Outcome opened;
        DWORD code = 0;
        request = InternetRequest::Open(
            t.session, t.address,
            step == CutStep::kResume ? ResumeHeaders(t.soFar, t.validator) : "",
            INTERNET_FLAG_RELOAD, t.chunk,
            [&] { return !stall.Stalled(t.soFar, GetTickCount()) && !*t.stop; }, &opened, &code);
        if (!request) return false;
        const RetryAnswer answer = JudgeRetryAnswer(
            cut, StatusCode(request->get()), static_cast<uint32_t>(ContentLength(request->get())),
            HeaderText(request->get(), HTTP_QUERY_CONTENT_RANGE));
        if (answer == RetryAnswer::kGiveUp) return false;
        TraceLine(std::to_string(GetCurrentProcessId()) + " HTTP_DownloadFile_Incremental: " +
                  (answer == RetryAnswer::kAppend ? "resumed at " + std::to_string(t.soFar)
                                                  : std::string("started again")) +
                  "  " + t.address);
        if (answer == RetryAnswer::kFromStart) {
            ++cut.restarts;
            if (!StartAgain(t, error)) return false;
        }
        // The cut's failed read is mended by the answer that goes on.
        error->clear();
    }
}

}  // namespace

void TProgBar::Notify(ProgressNotice notice, uint32_t position, uint32_t maximum,
                      const std::string& text) {
    PumpWait(0);
    if (procedure_) procedure_(notice, position, maximum, text);
    PumpWait(0);
}

void TProgBar::Start(uint32_t position, uint32_t maximum) {
    Notify(ProgressNotice::kStart, position, maximum, {});
}

void TProgBar::Step(const std::string& text) {
    Notify(ProgressNotice::kStep, 0, 0, text);
}

void TProgBar::End() {
    Notify(ProgressNotice::kEnd, 0, 0, {});
}

void TProgBar::Caption(const std::string& text) {
    Notify(ProgressNotice::kCaption, 0, 0, text);
}

bool IsConnected(std::string* error) {
    const InternetLibrary& net = Internet();
    DWORD flags = 0;
    if (net.getConnectedState && net.getConnectedState(&flags, 0)) return true;
    if (error) *error = LastErrorText(GetLastError());
    return false;
}

int64_t HTTP_GetFileSize(const std::string& url) {
    {
        // Opening once wakes a dial-up connection.
        const NetHandle session(OpenSession(kSizeAgent));
        const NetHandle request(OpenUrl(session.get(), url, 0));
    }
    const NetHandle session(OpenSession(kSizeAgent));
    if (!session) return -1;
    const NetHandle request(OpenUrl(session.get(), url, 0));
    if (!request) return -1;
    const int64_t size = ContentLength(request.get());
    TraceLine("HTTP_GetFileSize=" + std::to_string(size) + "  " + url);
    return size;
}

void HTTP_DownloadFile_Incremental(HWND window, const std::string& url, const std::string& target,
                                   std::string* error, TProgBar* progress, std::string* content,
                                   const bool& stop, DownloadFacts* facts,
                                   const DownloadLimits& limits) {
    const std::string fileName = UrlFileName(url);
    error->clear();
    content->clear();
    DownloadFacts known;

    const NetHandle session(OpenSession(kDownloadAgent, INTERNET_FLAG_ASYNC));
    if (!session || !MakeAsynchronous(session.get())) {
        *error = "Unable to initialize \"WinINet.dll\"";
    } else {
        SetTimeouts(session.get());
        const std::string address = WithHttpScheme(url);
        // An https:// site meets the system's certificate check; a certificate it refuses fails
        // the open like any other connection error and is never let through. A server that does
        // not answer within the stall time fails it too.
        StallWatch answer(GetTickCount(), limits.stallMs);
        InternetRequest::Outcome opened;
        DWORD code = 0;
        std::unique_ptr<InternetRequest> request = InternetRequest::Open(
            session.get(), address, "", INTERNET_FLAG_RELOAD, DownloadChunkSize(0xFFFFFFFF),
            [&] { return !answer.Stalled(0, GetTickCount()) && !stop; }, &opened, &code);
        if (!request) {
            *error = stop ? "Download Aborted" : "Unable to open Internet Connection: " + address;
        } else {
            // No length announced: -1, taken as the largest size.
            const uint32_t size = static_cast<uint32_t>(ContentLength(request->get()));
            const uint32_t date = LastModifiedDosStamp(request->get());
            known.status = StatusCode(request->get());
            known.announcedSize = size;
            known.dosDateTime = date;
            // An answer other than a success is never read as the file, whatever its length.
            *error = size == 0 ? address + " --- File Not Found !"
                               : HttpStatusError(known.status, address, fileName);
            if (error->empty() && size != 0xFFFFFFFF && PastLimit(size, limits))
                *error = PastLimitError(fileName, limits);
            if (error->empty()) {
                if (reinterpret_cast<UINT_PTR>(window) > 10) ShowWindow(window, SW_SHOW);
                Transfer t;
                t.session = session.get();
                t.address = address;
                t.fileName = fileName;
                t.validator = ResumeValidator(HeaderText(request->get(), HTTP_QUERY_ETAG),
                                              HeaderText(request->get(), HTTP_QUERY_LAST_MODIFIED));
                t.size = size;
                t.chunk = DownloadChunkSize(size);
                t.content = content;
                t.progress = progress;
                t.stop = &stop;
                t.limits = limits;
                if (!target.empty()) {
                    t.partialName = PartialFileName(target, size, date);
                    DeleteEarlierParts(target);
                    t.partial = Win32OutputFile::Open(t.partialName, false);
                    if (!t.partial)
                        *error = fileName + " --- Error downloading file (" + LastErrorText() + ")";
                }
                bool refused = false;
                if (target.empty() || t.partial) {
                    refused = ReadWithRetries(std::move(request), t, error);
                    known.received = t.soFar;
                    known.retries = t.retries;
                    if (stop) *error = "Download Aborted";
                }
                if (t.partial) {
                    t.partial->Finish(0);
                    t.partial.reset();
                    // Nothing is kept of a download a rule refused.
                    if (refused) {
                        DeleteFileA(t.partialName.c_str());
                    } else if (FileSize(t.partialName) == size) {
                        DeleteFileA(target.c_str());
                        if (!MoveFileA(t.partialName.c_str(), target.c_str()) && error->empty())
                            *error =
                                fileName + " --- Error downloading file (" + LastErrorText() + ")";
                    }
                }
                if (refused) content->clear();
            }
        }
    }
    if (!error->empty())
        TraceLine(std::to_string(GetCurrentProcessId()) +
                  " HTTP_DownloadFile_Incremental: " + *error);
    if (facts) *facts = known;
}
