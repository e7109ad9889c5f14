#include "stub/package/agent_copy.h"

#include <algorithm>
#include <vector>

#include "stub/package/certificate_table.h"
#include "stub/package/extract_package.h"

namespace {

struct Field {
    uint64_t offset;
    uint64_t size;
};

// The bytes of the source that the copy holds as zeros: the low half of TrailerEndOffset, so the
// copy's trailer is found at its end, and, when the copy leaves out a certificate table that the
// source's headers name, the security entry and PE checksum a signing tool wrote: the copy is then
// an unsigned executable instead of one whose signature points past its end.
std::vector<Field> ClearedFields(FileReader& source, uint64_t copyLength, bool trailerEnd) {
    std::vector<Field> fields;
    if (trailerEnd) fields.push_back({kTrailerEndLowOffset, 4});
    const CertificateTable table = ReadCertificateTable(source);
    if (table.named() && table.offset >= copyLength) {
        fields.push_back({table.entryOffset, 8});
        fields.push_back({table.checksumOffset, 4});
    }
    return fields;
}

void Clear(const std::vector<Field>& fields, uint64_t offset, uint8_t* bytes, size_t size) {
    for (const Field& f : fields)
        for (uint64_t at = f.offset; at < f.offset + f.size; ++at)
            if (at >= offset && at < offset + size) bytes[at - offset] = 0;
}

}  // namespace

bool WriteAgentCopy(FileReader& firstDisk, const PackageTrailer& trailer, uint64_t firstEntryOffset,
                    OutputFile& out, ExtractObserver& observer) {
    const std::vector<Field> cleared = ClearedFields(firstDisk, firstEntryOffset, true);
    std::vector<uint8_t> slice(kExtractSlice);
    for (uint64_t offset = 0; offset < firstEntryOffset;) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(slice.size(), firstEntryOffset - offset));
        if (!firstDisk.ReadExact(offset, slice.data(), n)) return false;
        Clear(cleared, offset, slice.data(), n);
        if (!out.Write(slice.data(), n)) return false;
        offset += n;
        observer.Pump();
    }
    PackageTrailer agent = trailer;
    agent.isAgent = 1;
    agent.trailerLength = kTrailerSize;
    const auto bytes = SerializeTrailer(agent);
    return out.Write(bytes.data(), bytes.size());
}

std::string WebAgentCopy(std::string image) {
    MemoryFileReader reader(image);
    const TrailerPlace place = ReadTrailer(reader);
    if (place.ok() && place.trailerEnd < image.size()) {
        image.resize(place.trailerEnd);
        Clear(ClearedFields(reader, image.size(), false), 0,
              reinterpret_cast<uint8_t*>(image.data()), image.size());
    }
    // The copy ends with its trailer, whose IsAgent byte lies this far from the end.
    constexpr size_t kIsAgentFromEnd = kTrailerSize - TrailerOffsetOf(&PackageTrailer::isAgent);
    if (image.size() > kIsAgentFromEnd) image[image.size() - kIsAgentFromEnd] = 1;
    return image;
}
