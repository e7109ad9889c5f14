// The fixed trailer that closes every disk file of a package, and how a reader finds it: from the
// last four bytes, or through the offset an executable keeps in its DOS stub area when data
// (a signature) follows the package.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "stub/package/file_reader.h"

constexpr uint32_t kPackageMagic = 0x4A3B2C1D;
constexpr uint32_t kTrailerSize = 74;
constexpr uint32_t kChecksumPassAll = 1234;
constexpr size_t kSpaceNeededCount = 9;
// Executable test and the 64-bit trailer end kept in the DOS stub area (high half first).
constexpr uint64_t kExecutableHeaderSize = 258;
constexpr uint64_t kTrailerEndHighOffset = 248;
constexpr uint64_t kTrailerEndLowOffset = 252;

// Bits of PackageTrailer::flags.
enum TrailerFlag : uint8_t {
    kShowSpaceNotice = 1 << 0,
    kMoreDisks = 1 << 1,
    kRelaunchFromCopy = 1 << 2,
    kShowActivityBar = 1 << 3,
    kAgentLog = 1 << 4,
};

struct PackageTrailer {
    uint8_t formatTag = 0;
    uint8_t headerBlockCount = 0;
    uint32_t packageStart = 0;
    uint32_t filesCount = 0;
    uint32_t magic = 0;
    uint32_t checksum = 0;
    uint64_t buildStamp = 0;
    std::array<uint32_t, kSpaceNeededCount> spaceNeeded{};
    uint8_t reserved64 = 0;
    uint8_t flags = 0;
    uint8_t webInstall = 0;
    uint8_t confirmDownload = 0;
    uint8_t makeAgentCopy = 0;
    uint8_t isAgent = 0;
    uint32_t trailerLength = 0;

    bool HasMagic() const { return magic == kPackageMagic; }
    bool Flag(TrailerFlag flag) const { return (flags & flag) != 0; }
};

// Where each field lies in the 74 bytes, little-endian: the one table that the builder writes
// and the stub reads.
struct TrailerField {
    constexpr TrailerField(uint32_t at, uint8_t PackageTrailer::*field)
        : offset(at), width(1), u8(field) {}
    constexpr TrailerField(uint32_t at, uint32_t PackageTrailer::*field)
        : offset(at), width(4), u32(field) {}
    constexpr TrailerField(uint32_t at, uint64_t PackageTrailer::*field)
        : offset(at), width(8), u64(field) {}
    uint32_t offset;
    uint32_t width;
    uint8_t PackageTrailer::*u8 = nullptr;
    uint32_t PackageTrailer::*u32 = nullptr;
    uint64_t PackageTrailer::*u64 = nullptr;
};
inline constexpr TrailerField kTrailerFields[] = {
    {0, &PackageTrailer::formatTag},        {1, &PackageTrailer::headerBlockCount},
    {4, &PackageTrailer::packageStart},     {8, &PackageTrailer::filesCount},
    {12, &PackageTrailer::magic},           {16, &PackageTrailer::checksum},
    {20, &PackageTrailer::buildStamp},      {64, &PackageTrailer::reserved64},
    {65, &PackageTrailer::flags},           {66, &PackageTrailer::webInstall},
    {67, &PackageTrailer::confirmDownload}, {68, &PackageTrailer::makeAgentCopy},
    {69, &PackageTrailer::isAgent},         {70, &PackageTrailer::trailerLength},
};
// SpaceNeeded: kSpaceNeededCount u32 elements from here.
inline constexpr uint32_t kSpaceNeededOffset = 28;

// The offset of a field, for writers that patch one in place.
constexpr uint32_t TrailerOffsetOf(uint8_t PackageTrailer::*field) {
    for (const TrailerField& f : kTrailerFields)
        if (f.u8 == field) return f.offset;
    return kTrailerSize;
}
constexpr uint32_t TrailerOffsetOf(uint32_t PackageTrailer::*field) {
    for (const TrailerField& f : kTrailerFields)
        if (f.u32 == field) return f.offset;
    return kTrailerSize;
}

// The 74 bytes of a trailer; a shorter (older) trailer is the prefix of these.
std::array<uint8_t, kTrailerSize> SerializeTrailer(const PackageTrailer& trailer);
// Decodes `size` bytes (at most 74); fields beyond them stay zero.
PackageTrailer ParseTrailer(const uint8_t* bytes, size_t size);
// The eight bytes an executable keeps at kTrailerEndHighOffset: the high half, then the low.
std::array<uint8_t, 8> TrailerEndBytes(uint64_t trailerEnd);

// True for an 'MZ' file whose own header starts with 'PE' at offset 256.
bool IsExecutable(FileReader& file);
// The offset just past the trailer as an executable records it; 0 when absent or not an executable.
uint64_t TrailerEndOffset(FileReader& file);

enum class TrailerError {
    kNone,
    kFileTooShort,      // fewer than four bytes to hold a trailer length
    kEndBeyondFile,     // the recorded trailer end lies past the physical end
    kLengthTooSmall,    // stored length below 4
    kLengthBeyondFile,  // stored length reaches before the start of the file
    kUnreadable,        // a read came back short
};

struct TrailerPlace {
    PackageTrailer trailer;     // zero-filled unless error is kNone
    uint64_t trailerStart = 0;  // where the trailer record begins: blocks end here
    uint64_t trailerEnd = 0;    // the file length a reader works with
    TrailerError error = TrailerError::kNone;
    bool ok() const { return error == TrailerError::kNone; }
};

// Finds and reads the trailer. A trailer longer than 74 bytes is read as 74; a header-block count
// of 0 (old trailers) reads as 2.
TrailerPlace ReadTrailer(FileReader& file);

// Human-readable reason for a refused disk file.
std::string DescribeTrailerError(TrailerError error);
