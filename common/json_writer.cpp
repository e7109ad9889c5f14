#include "common/json_writer.h"

#include <cstdio>
#include <cstring>

void JsonWriter::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (filled_[depth_]) text_ += ',';
    filled_[depth_] = true;
}

void JsonWriter::Open(char bracket) {
    Separate();
    text_ += bracket;
    // Deeper than any document of this program goes: the nesting is still closed correctly,
    // only the comma bookkeeping of the deepest level is shared.
    if (depth_ < kMaxDepth) ++depth_;
    filled_[depth_] = false;
}

void JsonWriter::Close(char bracket) {
    text_ += bracket;
    if (depth_ > 0) --depth_;
}

void JsonWriter::Key(const char* key) {
    String(key);
    text_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(const char* text) {
    String(text, text ? std::strlen(text) : 0);
}

void JsonWriter::String(const char* text, size_t length) {
    Separate();
    text_ += '"';
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                text_ += "\\\"";
                break;
            case '\\':
                text_ += "\\\\";
                break;
            case '\n':
                text_ += "\\n";
                break;
            case '\t':
                text_ += "\\t";
                break;
            case '\r':
                text_ += "\\r";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    text_ += static_cast<char>(c);
                } else {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    text_ += escaped;
                }
        }
    }
    text_ += '"';
}

void JsonWriter::Number(int64_t value) {
    Separate();
    text_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    Separate();
    text_ += "null";
}

void JsonWriter::Members(const JsonWriter& object) {
    const std::string& inner = object.text();
    // "{}" or "{...}": only what lies between the braces.
    if (inner.size() <= 2) return;
    if (filled_[depth_]) text_ += ',';
    filled_[depth_] = true;
    text_.append(inner, 1, inner.size() - 2);
}

void JsonWriter::Value(const JsonWriter& value) {
    Separate();
    text_ += value.text();
}
