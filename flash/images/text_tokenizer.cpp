#include "flash/images/text_tokenizer.h"

#include <cstring>

void TextTokenizer::Skip() {
    while (!AtEnd()) {
        const char c = text_[position_];
        if (c == ';') {
            while (!AtEnd() && text_[position_] != '\n') ++position_;
        } else if (rules_.separators.find(c) != std::string_view::npos) {
            if (c == '\n') ++line_;
            ++position_;
        } else {
            return;
        }
    }
}

TextToken TextTokenizer::Next() {
    token_[0] = '\0';
    Skip();
    tokenLine_ = line_;
    if (rules_.equalsEndsText && !AtEnd() && text_[position_] == '=') position_ = length_;
    if (AtEnd()) return TextToken::kEnd;

    size_t start = position_;
    size_t count = 0;
    if (text_[position_] == '"') {
        ++position_;
        while (!AtEnd() && text_[position_] != '"') {
            if (text_[position_] == '\n') ++line_;
            ++position_;
        }
        if (AtEnd()) return TextToken::kUnclosedQuote;
        ++position_;  // the closing quote
        if (rules_.keepQuotes) {
            while (!AtEnd() && !EndsToken(text_[position_])) ++position_;
            count = position_ - start;
        } else {
            ++start;
            count = position_ - 1 - start;
        }
    } else {
        while (!AtEnd() && !EndsToken(text_[position_])) ++position_;
        count = position_ - start;
    }
    if (!AtEnd() && text_[position_] == '=') ++position_;
    if (count >= rules_.tokenSize) return TextToken::kTooLong;
    std::memcpy(token_, text_ + start, count);
    token_[count] = '\0';
    return TextToken::kToken;
}
