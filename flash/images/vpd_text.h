// The VPD text: statements that spell out, byte by byte, the VPD that -vpd programs. The text
// gives every length itself; the parser appends what each statement says, in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flash/images/text_tokenizer.h"
#include "flash/images/vpd_layout.h"

inline constexpr size_t kVpdTokenSize = 64;  // at most 63 characters

using VpdToken = TextToken;

// Space, tab, carriage return, line feed and "=" separate tokens; ";" starts a comment up to the
// end of the line. A token ends at a space, carriage return, line feed, "=" or ";" (a tab inside
// it belongs to it); a token that starts with a double quote runs to the closing quote and is
// taken without the quotes.
inline constexpr TextTokenRules kVpdTokenRules = {
    .tokenSize = kVpdTokenSize,
    .separators = " \t\r\n=",
    .enders = " \r\n=;",
    .equalsEndsText = false,
    .keepQuotes = false,
};
static_assert(kVpdTokenSize <= kLongestTextToken);

class VpdTokenizer : public TextTokenizer {
  public:
    VpdTokenizer(const char* text, size_t length) : TextTokenizer(kVpdTokenRules, text, length) {}
};

// Parses the whole text into vpd (kVpdLength bytes), printing the parser's lines. On success
// *length is the number of bytes built and "File Successfully Parsed" has been printed; on failure
// nothing is meant to be written.
bool ParseVpdText(const char* text, size_t textLength, uint8_t* vpd, size_t* length);
