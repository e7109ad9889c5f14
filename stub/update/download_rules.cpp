#include "stub/update/download_rules.h"

#include "common/whole_number.h"

namespace {

constexpr uint32_t kNoLength = 0xFFFFFFFF;

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool StallWatch::Stalled(uint64_t received, uint32_t tick) {
    if (received >= markBytes_ + kStallBytes) {
        markBytes_ = received;
        markTick_ = tick;
        return false;
    }
    return static_cast<uint32_t>(tick - markTick_) >= stallMs_;
}

bool PastLimit(uint64_t bytes, const DownloadLimits& limits) {
    return limits.maxBytes != 0 && bytes > limits.maxBytes;
}

std::string PastLimitError(std::string_view fileName, const DownloadLimits& limits) {
    return std::string(fileName) + " --- Error downloading file (more than " +
           std::to_string(limits.maxBytes) + " bytes)";
}

std::string StalledError(std::string_view fileName, const DownloadLimits& limits) {
    return std::string(fileName) + " --- Error downloading file (less than " +
           std::to_string(kStallBytes) + " bytes in " + std::to_string(limits.stallMs / 1000) +
           " s)";
}

std::string ResumeValidator(std::string_view etag, std::string_view lastModified) {
    etag = Trimmed(etag);
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') return std::string(etag);
    return std::string(Trimmed(lastModified));
}

std::string ResumeHeaders(uint64_t offset, std::string_view validator) {
    return "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + std::string(validator) +
           "\r\n";
}

bool ParseContentRange(std::string_view text, ContentRange* range) {
    text = Trimmed(text);
    constexpr std::string_view kUnit = "bytes ";
    if (text.substr(0, kUnit.size()) != kUnit) return false;
    text.remove_prefix(kUnit.size());
    const size_t dash = text.find('-');
    const size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    ContentRange parsed;
    if (!ParseWholeNumber(text.substr(0, dash), &parsed.first) ||
        !ParseWholeNumber(text.substr(dash + 1, slash - dash - 1), &parsed.last) ||
        !ParseWholeNumber(text.substr(slash + 1), &parsed.total) || parsed.last < parsed.first ||
        parsed.last >= parsed.total)
        return false;
    *range = parsed;
    return true;
}

CutStep AfterCut(const CutFacts& facts) {
    if (facts.announcedSize == kNoLength || facts.received >= facts.announcedSize ||
        facts.broughtByLastTry == 0 || facts.retries >= kMaxRetries)
        return CutStep::kGiveUp;
    if (facts.hasValidator) return CutStep::kResume;
    return facts.restarts < kMaxRestarts ? CutStep::kRestart : CutStep::kGiveUp;
}

RetryAnswer JudgeRetryAnswer(const CutFacts& facts, uint32_t status, uint32_t contentLength,
                             std::string_view contentRange) {
    if (status == 206) {
        ContentRange range;
        const bool fits = ParseContentRange(contentRange, &range) &&
                          range.first == facts.received && range.total == facts.announcedSize &&
                          range.last + 1 == range.total;
        return fits ? RetryAnswer::kAppend : RetryAnswer::kGiveUp;
    }
    // The whole file again: only the same length is the same file.
    if (status == 200 && contentLength == facts.announcedSize && facts.restarts < kMaxRestarts)
        return RetryAnswer::kFromStart;
    return RetryAnswer::kGiveUp;
}
