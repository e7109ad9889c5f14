// The fields tessel reads from the controllers' replies, decoded in one place for the front end's
// requests, the PAL itself and tessel-capture. A reply shorter than a field reads it as 0.
#pragma once

#include <cstdint>
#include <span>

struct IocFactsSummary {
    uint16_t msgVersion;
    uint16_t iocExceptions;
    uint16_t productId;
    uint32_t fwVersion;
    uint8_t numberOfPorts;
};

IocFactsSummary DecodeIocFactsReply(std::span<const uint8_t> reply);
uint32_t DecodeFirmwareUploadActualImageSize(std::span<const uint8_t> reply);
