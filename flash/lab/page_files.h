// Configuration pages on disk: one hex file per page copy under the controller's pages/
// directory, named "<type>-<number>.<copy>.hex" or, for extended pages,
// "0f-<ext type>-<number>.<copy>.hex" (type and ext type in two hex digits, number in decimal).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "flash/lab/lab.h"
#include "flash/lab/lab_text.h"

namespace emu {

inline constexpr const char* kPagesDirectory = "pages";

std::string PageFileName(PageKey key, PageCopy copy);
// The file's contents: a comment naming the page and copy, then the bytes in hex.
std::string PageFileText(PageKey key, PageCopy copy, const std::vector<uint8_t>& bytes);

// Reads every page file of pages/; the first problem names its file.
bool LoadPages(const std::filesystem::path& pagesDir, std::map<PageKey, Page>* pages,
               std::filesystem::path* problemFile, TextProblem* problem);

bool SavePageCopy(const Controller& controller, PageKey key, PageCopy copy,
                  const std::vector<uint8_t>& bytes);

std::string_view PageCopyText(PageCopy copy);

}  // namespace emu
