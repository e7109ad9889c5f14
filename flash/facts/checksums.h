// The two checksums of the images tessel reads: a file or extended image is whole when its sum is
// zero.
#pragma once

#include <cstddef>
#include <cstdint>

// The 32-bit little-endian word sum of (length + 3) / 4 words; bytes past the end count as zero.
uint32_t WordSum(const uint8_t* data, size_t length);
// The 8-bit sum of every byte.
uint8_t ByteSum(const uint8_t* data, size_t length);
