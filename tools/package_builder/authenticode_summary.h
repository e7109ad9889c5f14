// What `list` and `verify` say of an Authenticode signature: whether the executable's certificate
// table follows the package's trailer, as a signing tool puts it, or lies anywhere else. Whether
// the signature holds is for signtool or osslsigncode to judge; this only reads the headers.
#pragma once

#include <string>

#include "stub/package/file_reader.h"
#include "stub/package/package_trailer.h"

// The text after "Authenticode=". `place` is the package's trailer as found in `file`.
std::string AuthenticodeSummary(FileReader& file, const TrailerPlace& place);
