// What a running download decides: when it stops (past the size its caller allows, or stalled)
// and how a download cut short goes on (resumed with a range request, started again or given up).
// The HTTP layer reports the facts; these rules judge them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A download that brings less than kStallBytes in kStallMs has stalled: a server that sends
// nothing, or trickles, is not waited for.
inline constexpr uint32_t kStallMs = 60000;
inline constexpr uint64_t kStallBytes = 4096;
// A cut download is tried again at most this often, and only while each try brings bytes; it is
// started again from its first byte at most kMaxRestarts times of those.
inline constexpr unsigned kMaxRetries = 32;
inline constexpr unsigned kMaxRestarts = 2;

// What a caller allows one download.
struct DownloadLimits {
    uint64_t maxBytes = 0;  // 0: no cap but the HTTP layer's own
    uint32_t stallMs = kStallMs;
};

// Watches the bytes of one download arrive.
class StallWatch {
  public:
    StallWatch(uint32_t startTick, uint32_t stallMs) : markTick_(startTick), stallMs_(stallMs) {}
    // `received` bytes so far at `tick` (milliseconds; wraps): true once kStallBytes have not
    // arrived within the stall time.
    bool Stalled(uint64_t received, uint32_t tick);

  private:
    uint64_t markBytes_ = 0;
    uint32_t markTick_;
    uint32_t stallMs_;
};

// More bytes than the caller allows, announced or received.
bool PastLimit(uint64_t bytes, const DownloadLimits& limits);

// The error texts of a download stopped by these rules.
std::string PastLimitError(std::string_view fileName, const DownloadLimits& limits);
std::string StalledError(std::string_view fileName, const DownloadLimits& limits);

// What proves that a resumed request reads the same file: a strong entity tag, else the
// Last-Modified text; empty when the server gave neither (a weak tag cannot validate a range).
std::string ResumeValidator(std::string_view etag, std::string_view lastModified);
// The request's extra header lines for the bytes from `offset` on: the range, and an If-Range
// with the validator, so that a file changed on the server comes whole instead of mixed.
std::string ResumeHeaders(uint64_t offset, std::string_view validator);

struct ContentRange {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t total = 0;
};
// "bytes FIRST-LAST/TOTAL", as a 206 answer carries it.
bool ParseContentRange(std::string_view text, ContentRange* range);

// The facts of one cut: what was announced, what the file holds and what the last try brought.
struct CutFacts {
    uint32_t announcedSize = 0xFFFFFFFF;  // of the first answer; all ones when none came
    uint64_t received = 0;                // bytes kept so far
    uint64_t broughtByLastTry = 0;
    bool hasValidator = false;
    unsigned retries = 0;  // tries made after cuts so far
    unsigned restarts = 0;
};
enum class CutStep { kGiveUp, kResume, kRestart };
// After a cut: resume where it stopped (a validator is needed), start again without one, or give
// up (no length to resume towards, no progress, or the tries spent).
CutStep AfterCut(const CutFacts& facts);

// The answer to a request that tried again, judged: append its body where the kept bytes end,
// take it as the whole file from its first byte (the server ignored the range; only while
// restarts are left), or give up (a changed file, a range that does not fit, any other status).
enum class RetryAnswer { kAppend, kFromStart, kGiveUp };
RetryAnswer JudgeRetryAnswer(const CutFacts& facts, uint32_t status, uint32_t contentLength,
                             std::string_view contentRange);
