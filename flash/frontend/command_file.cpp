#include "flash/frontend/command_file.h"

#include <cstring>

#include "flash/base/file_table.h"
#include "flash/base/memory.h"
#include "flash/base/messages.h"

namespace {

bool SkippedBeforeToken(char c) {
    return c == '#' || c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

bool EndsToken(char c) {
    return c == '\n' || c == '\r' || c == ' ';
}

}  // namespace

TokenizeResult TokenizeCommandFile(std::string_view text, CommandFileTokens* tokens) {
    if (size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    tokens->count = 0;
    size_t i = 0;
    while (true) {
        while (i < text.size() && SkippedBeforeToken(text[i])) ++i;
        if (i >= text.size()) return TokenizeResult::kOk;
        const size_t start = i;
        while (i < text.size() && !EndsToken(text[i])) ++i;
        const size_t length = i - start;
        if (i < text.size()) ++i;  // the separator is consumed
        if (tokens->count == kMaxCommandFileTokens) return TokenizeResult::kTooManyTokens;
        if (length >= kCommandFileTokenSize) return TokenizeResult::kTokenTooLong;
        char* token = tokens->tokens[tokens->count++];
        std::memcpy(token, text.data() + start, length);
        token[length] = '\0';
    }
}

CommandFileLoad LoadCommandFile(const char* name, CommandFileTokens* tokens) {
    if (std::strlen(name) > kCommandFileNameMax) return CommandFileLoad::kNameTooLong;
    uint32_t size = 0;
    const int slot = FileSlotOpen(name, "r", &size);
    if (slot < 0) return CommandFileLoad::kCannotOpen;
    auto* text = static_cast<char*>(AllocZeroed(size_t{size} + 1));
    const bool read = text && FileSlotRead(slot, size, text);
    FileSlotClose(slot);
    if (!read) {
        FreeCounted(text);
        return CommandFileLoad::kCannotRead;
    }
    const TokenizeResult result = TokenizeCommandFile(std::string_view(text, size), tokens);
    FreeCounted(text);
    switch (result) {
        case TokenizeResult::kOk:
            return CommandFileLoad::kOk;
        case TokenizeResult::kTooManyTokens:
            return CommandFileLoad::kTooManyTokens;
        case TokenizeResult::kTokenTooLong:
            break;
    }
    return CommandFileLoad::kTokenTooLong;
}

bool ReadCommandFile(const char* name, CommandFileTokens* tokens) {
    switch (LoadCommandFile(name, tokens)) {
        case CommandFileLoad::kOk:
            return true;
        case CommandFileLoad::kNameTooLong:
            MessageShow("ERROR: Command file name longer than %zu characters\n",
                        kCommandFileNameMax);
            break;
        case CommandFileLoad::kCannotOpen:
            MessageShow("ERROR: Could not open file %s\n", name);
            break;
        case CommandFileLoad::kCannotRead:
            MessageShow("ERROR: Could not read file %s\n", name);
            break;
        case CommandFileLoad::kTooManyTokens:
            MessageShow("ERROR: Command file %s holds more than %d tokens\n", name,
                        kMaxCommandFileTokens);
            break;
        case CommandFileLoad::kTokenTooLong:
            MessageShow("ERROR: Command file %s holds a token longer than %zu characters\n", name,
                        kCommandFileTokenSize - 1);
            break;
    }
    return false;
}
