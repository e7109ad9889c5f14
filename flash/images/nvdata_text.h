// The NVDATA text: a version line, then sections of field name / value pairs that fill the page
// buffers the NVDATA image is built from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flash/images/nvdata_catalogue.h"
#include "flash/images/text_tokenizer.h"

inline constexpr uint16_t kNvdataMajorVersion = 0x2D00;
inline constexpr size_t kNvdataTokenSize = 96;  // at most 95 characters

// What the text wrote; all zero before parsing.
struct NvdataPages {
    uint8_t header[kNvdataHeaderSize];
    uint8_t identity[kNvdataIdentitySize];
    uint8_t page[kNvdataSectionCount][kNvdataMaxPageLength];  // by section index
    bool forceUpdate[kNvdataSectionCount];
    uint16_t majorVersion;  // from the version line
};

// DEVICE_ID of SECTION_IOC_MFG_PAGE_2: which chip the text is for.
uint16_t NvdataDeviceId(const NvdataPages& pages);

using NvdataToken = TextToken;

// White space and ";" comments separate tokens; a token ends at white space, "=" (consumed with
// it), ";" or the end; a "=" where a token should start ends the text; a token that starts with a
// double quote runs at least to the next double quote and keeps its quotes.
inline constexpr TextTokenRules kNvdataTokenRules = {
    .tokenSize = kNvdataTokenSize,
    .separators = " \t\r\n",
    .enders = " \t\r\n=;",
    .equalsEndsText = true,
    .keepQuotes = true,
};
static_assert(kNvdataTokenSize <= kLongestTextToken);

class NvdataTokenizer : public TextTokenizer {
  public:
    NvdataTokenizer(const char* text, size_t length)
        : TextTokenizer(kNvdataTokenRules, text, length) {}
};

// Parses the whole text into pages (which the caller zeroed), printing the parser's lines. True
// only when the version line was right and at least one section was parsed.
bool ParseNvdataText(const char* text, size_t length, NvdataPages* pages);
