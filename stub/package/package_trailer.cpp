#include "stub/package/package_trailer.h"

#include <algorithm>

#include "common/bytes.h"

std::array<uint8_t, kTrailerSize> SerializeTrailer(const PackageTrailer& t) {
    std::array<uint8_t, kTrailerSize> bytes{};
    ByteWriter w(bytes.data(), bytes.size());
    for (const TrailerField& f : kTrailerFields) {
        if (f.u8) w.U8(f.offset, t.*f.u8);
        if (f.u32) w.U32(f.offset, t.*f.u32);
        if (f.u64) w.U64(f.offset, t.*f.u64);
    }
    for (size_t i = 0; i < kSpaceNeededCount; ++i)
        w.U32(kSpaceNeededOffset + 4 * i, t.spaceNeeded[i]);
    return bytes;
}

PackageTrailer ParseTrailer(const uint8_t* bytes, size_t size) {
    std::array<uint8_t, kTrailerSize> full{};
    std::copy_n(bytes, std::min<size_t>(size, kTrailerSize), full.begin());
    ByteReader r(full.data(), full.size());
    PackageTrailer t;
    for (const TrailerField& f : kTrailerFields) {
        if (f.u8) t.*f.u8 = r.U8(f.offset);
        if (f.u32) t.*f.u32 = r.U32(f.offset);
        if (f.u64) t.*f.u64 = r.U64(f.offset);
    }
    for (size_t i = 0; i < kSpaceNeededCount; ++i)
        t.spaceNeeded[i] = r.U32(kSpaceNeededOffset + 4 * i);
    return t;
}

std::array<uint8_t, 8> TrailerEndBytes(uint64_t trailerEnd) {
    std::array<uint8_t, 8> bytes{};
    ByteWriter w(bytes.data(), bytes.size());
    w.U32(0, static_cast<uint32_t>(trailerEnd >> 32));
    w.U32(4, static_cast<uint32_t>(trailerEnd));
    return bytes;
}

bool IsExecutable(FileReader& file) {
    uint8_t head[kExecutableHeaderSize];
    if (!file.ReadExact(0, head, sizeof head)) return false;
    return head[0] == 'M' && head[1] == 'Z' && head[256] == 'P' && head[257] == 'E';
}

uint64_t TrailerEndOffset(FileReader& file) {
    if (!IsExecutable(file)) return 0;
    uint8_t field[8];
    if (!file.ReadExact(kTrailerEndHighOffset, field, sizeof field)) return 0;
    ByteReader r(field, sizeof field);
    return uint64_t{r.U32(0)} << 32 | r.U32(4);
}

TrailerPlace ReadTrailer(FileReader& file) {
    TrailerPlace place;
    const uint64_t size = file.Size();
    uint64_t end = size;
    if (const uint64_t recorded = TrailerEndOffset(file); recorded > 0) {
        if (recorded > size) {
            place.error = TrailerError::kEndBeyondFile;
            return place;
        }
        end = recorded;
    }
    uint8_t lengthBytes[4];
    if (end < 4) {
        place.error = TrailerError::kFileTooShort;
        return place;
    }
    if (!file.ReadExact(end - 4, lengthBytes, 4)) {
        place.error = TrailerError::kUnreadable;
        return place;
    }
    const uint32_t length = ByteReader(lengthBytes, 4).U32(0);
    if (length < 4) {
        place.error = TrailerError::kLengthTooSmall;
        return place;
    }
    if (length > end) {
        place.error = TrailerError::kLengthBeyondFile;
        return place;
    }
    const uint64_t start = end - length;
    const uint32_t used = std::min(length, kTrailerSize);
    std::array<uint8_t, kTrailerSize> bytes{};
    if (!file.ReadExact(start, bytes.data(), used - 4)) {
        place.error = TrailerError::kUnreadable;
        return place;
    }
    place.trailer = ParseTrailer(bytes.data(), used - 4);
    place.trailer.trailerLength = used;
    if (place.trailer.headerBlockCount == 0) place.trailer.headerBlockCount = 2;
    place.trailerStart = start;
    place.trailerEnd = end;
    return place;
}

std::string DescribeTrailerError(TrailerError error) {
    switch (error) {
        case TrailerError::kNone:
            return "no error";
        case TrailerError::kFileTooShort:
            return "file too short for a trailer";
        case TrailerError::kEndBeyondFile:
            return "recorded trailer end lies past the end of the file";
        case TrailerError::kLengthTooSmall:
            return "trailer length below 4";
        case TrailerError::kLengthBeyondFile:
            return "trailer length beyond the file";
        case TrailerError::kUnreadable:
            return "trailer unreadable";
    }
    return "unknown";
}
