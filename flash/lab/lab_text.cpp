#include "flash/lab/lab_text.h"

#include <algorithm>
#include <cstdio>

namespace emu {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kQuote = '"';
constexpr char kEscape = '\\';

size_t FindComment(std::string_view line, size_t from, size_t end) {
    for (size_t i = from; i < std::min(end, line.size()); ++i) {
        if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return i;
    }
    return std::string_view::npos;
}

// The closing quote of the quoted text that opens at `open`, or npos.
size_t ClosingQuote(std::string_view text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == kEscape) {
            ++i;
        } else if (text[i] == kQuote) {
            return i;
        }
    }
    return std::string_view::npos;
}

// A '#' inside a quoted value is text.
std::string_view WithoutComment(std::string_view line) {
    const size_t equals = line.find('=');
    size_t comment = FindComment(line, 0, equals);
    if (comment == std::string_view::npos && equals != std::string_view::npos) {
        size_t from = equals + 1;
        while (from < line.size() && IsBlank(line[from])) ++from;
        if (from < line.size() && line[from] == kQuote) from = ClosingQuote(line, from);
        if (from != std::string_view::npos) comment = FindComment(line, from, line.size());
    }
    return line.substr(0, comment);
}

// Calls `visit(lineNumber, line)` for every line; stops early when it returns false.
template <typename Visit>
bool ForEachLine(std::string_view text, Visit visit) {
    unsigned number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!visit(++number, line)) return false;
    }
    return true;
}

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string HexText(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

bool ParseQuotedText(std::string_view value, std::string* text, std::string* why) {
    if (value.empty() || value.front() != kQuote) {
        *why = "expected a text in double quotes";
        return false;
    }
    const size_t close = ClosingQuote(value, 0);
    if (close == std::string_view::npos) {
        *why = "the quoted text has no closing quote";
        return false;
    }
    if (close + 1 != value.size()) {
        *why = "nothing but a comment may follow the closing quote";
        return false;
    }
    text->clear();
    for (size_t i = 1; i < close; ++i) {
        const char c = value[i];
        if (c != kEscape) {
            text->push_back(c);
        } else if (value[i + 1] == kQuote || value[i + 1] == kEscape) {
            text->push_back(value[++i]);
        } else if (value[i + 1] == 'x' && i + 3 < close && HexDigit(value[i + 2]) >= 0 &&
                   HexDigit(value[i + 3]) >= 0) {
            text->push_back(
                static_cast<char>(HexDigit(value[i + 2]) << 4 | HexDigit(value[i + 3])));
            i += 3;
        } else {
            text->push_back(c);  // a backslash before anything else is itself
        }
    }
    return true;
}

std::string FormatQuotedText(std::string_view text) {
    std::string out(1, kQuote);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == kQuote || c == kEscape) {
            out += kEscape;
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += kQuote;
    return out;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseKeyValueText(std::string_view text, std::vector<KeyValueLine>* lines,
                       TextProblem* problem) {
    lines->clear();
    return ForEachLine(text, [&](unsigned number, std::string_view line) {
        line = TrimBlanks(WithoutComment(line));
        if (line.empty()) return true;
        size_t equals = line.find('=');
        std::string_view key = TrimBlanks(line.substr(0, equals));
        if (equals == std::string_view::npos || key.empty()) {
            *problem = {number, "expected \"key = value\", found \"" + std::string(line) + "\""};
            return false;
        }
        for (char c : key) {
            if (!IsKeyChar(c)) {
                *problem = {number, "\"" + std::string(key) + "\" is not a key name"};
                return false;
            }
        }
        lines->push_back(
            {number, std::string(key), std::string(TrimBlanks(line.substr(equals + 1)))});
        return true;
    });
}

bool ParseNumber(std::string_view text, uint64_t maxValue, uint64_t* value) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        uint64_t d = static_cast<unsigned>(digit);
        if (d > maxValue || result > (maxValue - d) / base) return false;
        result = result * base + d;
    }
    *value = result;
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* bytes, TextProblem* problem) {
    bytes->clear();
    bytes->reserve(text.size() / 3);  // "xx " per byte at most
    return ForEachLine(text, [&](unsigned number, std::string_view line) {
        line = WithoutComment(line);
        size_t i = 0;
        while (i < line.size()) {
            if (IsBlank(line[i])) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < line.size() && !IsBlank(line[end])) ++end;
            std::string_view token = line.substr(i, end - i);
            if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0) {
                *problem = {number,
                            "\"" + std::string(token) + "\" is not a byte of two hex digits"};
                return false;
            }
            bytes->push_back(static_cast<uint8_t>(HexDigit(token[0]) << 4 | HexDigit(token[1])));
            i = end;
        }
        return true;
    });
}

std::string FormatHexBytes(const std::vector<uint8_t>& bytes, std::string_view comment) {
    std::string out = "# ";
    out += comment;
    out += '\n';
    for (size_t i = 0; i < bytes.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
        bool lineEnd = i % 16 == 15 || i + 1 == bytes.size();
        out += lineEnd ? "\n" : (i % 4 == 3 ? "  " : " ");
    }
    return out;
}

std::string ReplaceKeyValue(std::string_view text, std::string_view key, std::string_view value) {
    std::string out;
    bool replaced = false;
    ForEachLine(text, [&](unsigned, std::string_view line) {
        std::string_view content = TrimBlanks(WithoutComment(line));
        size_t equals = content.find('=');
        if (!replaced && equals != std::string_view::npos &&
            TrimBlanks(content.substr(0, equals)) == key) {
            out.append(key).append(" = ").append(value);
            replaced = true;
        } else {
            out.append(line);
        }
        out += '\n';
        return true;
    });
    if (!replaced) out.append(key).append(" = ").append(value).append("\n");
    return out;
}

}  // namespace emu
