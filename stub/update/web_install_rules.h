// A web stub's rules: where its package is looked for and fetched from, what it asks before a
// download, what a failure says, and which signature fetched from the site counts.
#pragma once

#include <string>
#include <string_view>

// The error text of a download the user declined: nothing is shown for it.
inline constexpr char kDeclinedDownload[] = "!";

// The stub's directory when a file of the package's name lies there and the package does not
// ask to be downloaded always; else the package's URL.
std::string PackageBase(std::string_view packageUrl, std::string_view stubDirectory,
                        bool alwaysDownload, bool fileBesideStub);
// base + "/" + name, without doubling a slash the base already ends with.
std::string PackageUrl(std::string_view base, std::string_view fileName);
// Where a package in a directory is looked for: base with a trailing backslash, then the name.
std::string LocalPackagePath(std::string_view base, std::string_view fileName);

// The download question with its first "<SIZE>" replaced by the package's size in megabytes
// (the size a decimal text, 0 when it is not a number).
std::string DownloadConfirmText(std::string text, std::string_view packageSize);
// The no-connection text, followed by the system's reason after two line breaks when there is
// one.
std::string NoConnectionText(std::string text, std::string_view systemReason);
// The error text the user is shown at the end: anything but none and the declined marker.
bool ShowsWebError(std::string_view error);

// A signature fetched from the site counts when the fetch succeeded with bytes that are no web
// server's error page.
bool FetchedSignatureCounts(std::string_view error, std::string_view bytes, std::string_view url);
