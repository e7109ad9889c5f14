// Version words and product ids; the chip rows themselves are the shared chip table.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/image_builder/image_builder.h"

namespace imgb {

bool ParseVersionWord(std::string_view text, uint32_t* version) {
    uint32_t word = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        if (pos == start || value > 255) return false;
        word = (word << 8) | value;
    }
    if (pos != text.size()) return false;
    *version = word;
    return true;
}

std::string FormatVersionWord(uint32_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%02u.%02u", (version >> 24) & 0xFF,
                  (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
    return text;
}

uint16_t MakeProductId(uint8_t protocol, uint8_t kind, uint8_t family) {
    return static_cast<uint16_t>((protocol & 0xF) << 12 | (kind & 0xF) << 8 | family);
}

}  // namespace imgb
