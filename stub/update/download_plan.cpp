#include "stub/update/download_plan.h"

#include <algorithm>

#include "stub/command_line/text_search.h"
#include "stub/update/error_page.h"

std::string UrlFileName(std::string_view url) {
    const size_t slash = url.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string WithHttpScheme(std::string_view url) {
    if (FindNoCase(url, "http://") != std::string_view::npos ||
        FindNoCase(url, "https://") != std::string_view::npos)
        return std::string(url);
    return "http://" + std::string(url);
}

std::string PartialFileName(std::string_view target, uint32_t size, uint32_t dosDateTime) {
    return std::string(target) + "." + std::to_string(static_cast<uint32_t>(size + dosDateTime));
}

uint32_t DownloadChunkSize(uint32_t size) {
    return std::clamp<uint32_t>(size / 10, 1, 8192);
}

ProgressStart DownloadProgressStart(uint64_t bytesSoFar, uint32_t chunk, uint32_t size) {
    chunk = std::max<uint32_t>(chunk, 1);
    const uint64_t position = (bytesSoFar + chunk / 2) / chunk + 1;
    const uint64_t maximum = (uint64_t{size} + chunk - 1) / chunk + 1;
    return {static_cast<uint32_t>(position), static_cast<uint32_t>(maximum)};
}

std::string HttpStatusError(uint32_t status, std::string_view address, std::string_view fileName) {
    if (status >= 200 && status <= 299) return {};
    if (status == 404 || status == 410) return NotFoundMessage(address);
    return std::string(fileName) + " --- Error downloading file (" +
           (status ? "HTTP status " + std::to_string(status) : std::string("no HTTP status")) + ")";
}

std::string ShortDownloadError(std::string_view fileName, const DownloadFacts& facts) {
    const std::string received = std::to_string(facts.received);
    return std::string(fileName) + " --- Error downloading file (" +
           (facts.announcedSize == 0xFFFFFFFF
                ? received + " bytes, no length announced"
                : received + " of " + std::to_string(facts.announcedSize) + " bytes") +
           ")";
}
