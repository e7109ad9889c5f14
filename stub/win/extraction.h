// One package extracted the stub's way: further disks asked for with the package's own prompt,
// the files written into a directory, the user told through the bars and error boxes, and the
// time it took traced.
#pragma once

#include <string>

#include "stub/package/extract_package.h"
#include "stub/package/tg_file_info.h"

// Extracts the package `info` describes into `directory`, writing an agent copy named `agentName`
// when it is not empty. The first disk is read through `opened` when given (a package checked
// before), else opened from `archive`. The window is pumped meanwhile and once more at the end.
ExtractResult ExtractInWindow(const TGFileInfo& info, const std::string& archive,
                              FileReader* opened, const std::string& directory,
                              const std::string& agentName);

// The texts of one package's error boxes.
struct BoxWords {
    explicit BoxWords(const TGFileInfo& info);
    std::string error;  // the caption
    std::string buttons;
    int charset;
};
// An error box with the package's caption and buttons, owned by the active window.
void PackageErrorBox(const BoxWords& words, const std::string& text);
