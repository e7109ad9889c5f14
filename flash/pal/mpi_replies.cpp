#include "flash/pal/mpi_replies.h"

#include "common/bytes.h"
#include "flash/pal/mpi.h"

IocFactsSummary DecodeIocFactsReply(std::span<const uint8_t> reply) {
    ByteReader r(reply.data(), reply.size());
    return {.msgVersion = r.U16(kIocFactsMsgVersionOffset),
            .iocExceptions = r.U16(kIocFactsIocExceptionsOffset),
            .productId = r.U16(kIocFactsProductIdOffset),
            .fwVersion = r.U32(kIocFactsFwVersionOffset),
            .numberOfPorts = r.U8(kIocFactsNumberOfPortsOffset)};
}

uint32_t DecodeFirmwareUploadActualImageSize(std::span<const uint8_t> reply) {
    return ByteReader(reply.data(), reply.size()).U32(kFirmwareUploadActualImageSizeOffset);
}
