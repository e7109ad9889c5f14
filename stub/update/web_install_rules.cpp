#include "stub/update/web_install_rules.h"

#include <cstdlib>

#include "stub/package/space_estimate.h"
#include "stub/update/error_page.h"

std::string PackageBase(std::string_view packageUrl, std::string_view stubDirectory,
                        bool alwaysDownload, bool fileBesideStub) {
    return std::string(!alwaysDownload && fileBesideStub ? stubDirectory : packageUrl);
}

std::string PackageUrl(std::string_view base, std::string_view fileName) {
    const bool slashed = !base.empty() && base.back() == '/';
    return std::string(base) + (slashed ? "" : "/") + std::string(fileName);
}

std::string LocalPackagePath(std::string_view base, std::string_view fileName) {
    std::string path(base);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + std::string(fileName);
}

std::string DownloadConfirmText(std::string text, std::string_view packageSize) {
    constexpr std::string_view kSize = "<SIZE>";
    const size_t at = text.find(kSize);
    if (at == std::string::npos) return text;
    const std::string bytes(packageSize);
    char* end = nullptr;
    const double value = std::strtod(bytes.c_str(), &end);
    const bool number = !bytes.empty() && end && *end == '\0';
    return text.replace(at, kSize.size(), MegabyteText(number ? value : 0));
}

std::string NoConnectionText(std::string text, std::string_view systemReason) {
    if (!systemReason.empty()) text += "<P><P>" + std::string(systemReason);
    return text;
}

bool ShowsWebError(std::string_view error) {
    return !error.empty() && error != kDeclinedDownload;
}

bool FetchedSignatureCounts(std::string_view error, std::string_view bytes, std::string_view url) {
    return error.empty() && !bytes.empty() && ErrorPageMessage(bytes, url, false, "").empty();
}
