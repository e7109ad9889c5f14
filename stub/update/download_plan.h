// The arithmetic and names of one download: what the file is called, where the partial bytes go,
// how big the reads are and where the progress bar starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The part of the URL after its last '/' (or '\').
std::string UrlFileName(std::string_view url);
// The URL with "http://" in front, unless it already names "http://" or "https://".
std::string WithHttpScheme(std::string_view url);
// target + "." + the decimal unsigned 32-bit sum of size and date: a partial file belongs to one
// version of the remote file.
std::string PartialFileName(std::string_view target, uint32_t size, uint32_t dosDateTime);
// A tenth of the size, at least 1 and at most 8192 bytes.
uint32_t DownloadChunkSize(uint32_t size);

struct ProgressStart {
    uint32_t position;
    uint32_t maximum;
};
// Position: chunks so far, rounded, plus 1; maximum: chunks of the file, rounded up, plus 1.
ProgressStart DownloadProgressStart(uint64_t bytesSoFar, uint32_t chunk, uint32_t size);

// What the HTTP layer knows of one download when it is over: facts, judged by the rules below and
// by the callers.
struct DownloadFacts {
    uint32_t status = 0;                  // the answer's HTTP status; 0 when none was read
    uint32_t announcedSize = 0xFFFFFFFF;  // its content length; all ones when none came
    uint32_t dosDateTime = 0;             // its Last-Modified as an MS-DOS date-time, or 0
    uint64_t received = 0;                // bytes kept
    uint32_t retries = 0;                 // requests made again after cuts
};

// Only a success (2xx) carries the file: any other answer is a failed download whose body is never
// taken for it. The error text for `status`, empty for a success: for 404 and 410 the message an
// error page in place of the file gets, so a missing file reads as it always did.
std::string HttpStatusError(uint32_t status, std::string_view address, std::string_view fileName);
// The error text of a download into a file that ended before the announced length, leaving only
// its partial file (PartialFileName of the facts' size and date).
std::string ShortDownloadError(std::string_view fileName, const DownloadFacts& facts);
