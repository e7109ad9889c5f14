#include "flash/facts/checksums.h"

uint32_t WordSum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4 && i + b < length; ++b) word |= uint32_t{data[i + b]} << (8 * b);
        sum += word;
    }
    return sum;
}

uint8_t ByteSum(const uint8_t* data, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}
