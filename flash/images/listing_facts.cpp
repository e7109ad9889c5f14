#include "flash/images/listing_facts.h"

#include "common/bytes.h"
#include "flash/adapters/ioc_calls.h"
#include "flash/base/memory.h"
#include "flash/base/messages.h"
#include "flash/images/bios_rom_chain.h"
#include "flash/images/image_transfer.h"
#include "flash/pal/mpi.h"

namespace {

constexpr ConfigPageId kManufacturingPage5 = {MPI_CONFIG_PAGETYPE_MANUFACTURING, 5, 0, 0};
constexpr uint32_t kManufacturingPage5Length = 32;
constexpr size_t kSasAddressLowOffset = 4;
constexpr size_t kSasAddressHighOffset = 8;

constexpr ConfigPageId kSasIoUnitPage0 = {MPI_CONFIG_PAGETYPE_EXTENDED, 0,
                                          MPI_CONFIG_EXTPAGETYPE_SAS_IO_UNIT, 0};
constexpr size_t kNvdataDefaultVersionOffset = 8;
constexpr size_t kNvdataPersistentVersionOffset = 10;

}  // namespace

void VersionParts(const FlashVersion& version, int parts[4]) {
    const uint32_t v = version.value;
    if (version.efi) {
        parts[0] = static_cast<int>((v >> 13) & 0x7);
        parts[1] = static_cast<int>((v >> 8) & 0x1F);
        parts[2] = static_cast<int>((v >> 4) & 0xF);
        parts[3] = static_cast<int>(v & 0xF);
        return;
    }
    parts[0] = static_cast<int>(v >> 24);
    parts[1] = static_cast<int>((v >> 16) & 0xFF);
    parts[2] = static_cast<int>((v >> 8) & 0xFF);
    parts[3] = static_cast<int>(v & 0xFF);
}

void FormatFlashVersion(const FlashVersion& version, const char* format, char* text, size_t size) {
    int parts[4];
    VersionParts(version, parts);
    MessageFormat(text, size, format, parts[0], parts[1], parts[2], parts[3]);
}

Upload::~Upload() {
    FreeCounted(data);
}

bool UploadForListing(uint32_t handle, uint8_t imageType, Upload* upload, uint16_t* iocStatus,
                      uint32_t* iocLogInfo) {
    if (!UploadImage(handle, imageType, &upload->data, &upload->length, iocStatus, iocLogInfo))
        return false;
    return *iocStatus == 0;
}

bool ReadSasAddress(uint32_t handle, SasAddress* address, uint16_t* iocStatus,
                    uint32_t* iocLogInfo) {
    uint8_t page[kManufacturingPage5Length] = {};
    if (!IocConfigRead(handle, MPI_CONFIG_ACTION_PAGE_READ_NVRAM, kManufacturingPage5, page,
                       sizeof page, iocStatus, iocLogInfo) ||
        *iocStatus != 0)
        return false;
    ByteReader r(page, sizeof page);
    address->high = r.U32(kSasAddressHighOffset);
    address->low = r.U32(kSasAddressLowOffset);
    return true;
}

bool ReadNvdataVersions(uint32_t handle, uint16_t* defaults, uint16_t* persistent,
                        uint16_t* iocStatus, uint32_t* iocLogInfo) {
    uint16_t length = 0;
    if (!IocConfigPageLength(handle, kSasIoUnitPage0, &length, iocStatus, iocLogInfo) ||
        *iocStatus != 0 || length < kNvdataPersistentVersionOffset + 2)
        return false;
    auto* page = static_cast<uint8_t*>(AllocZeroed(length));
    if (!page) return false;
    const bool read = IocConfigRead(handle, MPI_CONFIG_ACTION_PAGE_READ_CURRENT, kSasIoUnitPage0,
                                    page, length, iocStatus, iocLogInfo) &&
                      *iocStatus == 0;
    if (read) {
        ByteReader r(page, length);
        *defaults = r.U16(kNvdataDefaultVersionOffset);
        *persistent = r.U16(kNvdataPersistentVersionOffset);
    }
    FreeCounted(page);
    return read;
}

FlashVersion BiosVersionOf(const Upload& region, uint8_t kind, uint16_t pciDeviceId) {
    FlashVersion version;
    version.efi = kind == kCodeTypeEfi;
    version.value = BiosImageVersion(region.bytes(), kind, pciDeviceId);
    version.state =
        version.value == kNoBiosVersion ? VersionState::kNoImage : VersionState::kPresent;
    return version;
}
