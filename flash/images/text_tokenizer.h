// The one tokenizer of the NVDATA and VPD texts. Both skip blanks and ";" comments (to the end of
// the line), keep a quoted string whole and count lines, and let ";" end the token it touches:
// "0x62;T470" is the number 0x62 and a comment, never a number with the digit value of ";" in it.
// A row of rules says where the two formats differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TextToken : uint8_t {
    kToken,          // token() holds it
    kEnd,            // end of the text or a zero byte (or what the rules make an end)
    kTooLong,        // tokenSize characters or more
    kUnclosedQuote,  // a quoted string that runs to the end of the text
};

struct TextTokenRules {
    size_t tokenSize;             // a token holds at most tokenSize - 1 characters
    std::string_view separators;  // skipped between tokens
    std::string_view enders;      // end an unquoted token
    bool equalsEndsText;          // a "=" where a token should start ends the text
    bool keepQuotes;              // a quoted token keeps its quotes and runs on to an ender
};

inline constexpr size_t kLongestTextToken = 96;

// A "=" right after a token belongs to it and is consumed with it.
class TextTokenizer {
  public:
    TextTokenizer(const TextTokenRules& rules, const char* text, size_t length)
        : rules_(rules), text_(text), length_(text ? length : 0) {}

    TextToken Next();
    const char* token() const { return token_; }
    // The line (from 1) where the last token, or the failed one, started.
    unsigned line() const { return tokenLine_; }

  private:
    bool AtEnd() const { return position_ >= length_ || text_[position_] == '\0'; }
    bool EndsToken(char c) const { return rules_.enders.find(c) != std::string_view::npos; }
    void Skip();

    const TextTokenRules& rules_;
    const char* text_;
    size_t length_;
    size_t position_ = 0;
    unsigned line_ = 1;
    unsigned tokenLine_ = 1;
    char token_[kLongestTextToken] = {};
};
