// What the listings find on a controller, read once and then shown as text or written into the
// report: versions of the images in flash, the SAS address, the NVDATA versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "flash/images/firmware_image.h"

struct AdapterRecord;

// A version read from an image in flash: there, missing from a region that was read, or the
// region could not be read at all.
enum class VersionState : uint8_t { kPresent, kNoImage, kUnreadable };

struct FlashVersion {
    VersionState state = VersionState::kUnreadable;
    // The four bytes as stored (firmware, x86 BIOS, FCODE), or an EFI driver's packed parts.
    uint32_t value = 0;
    bool efi = false;
    bool present() const { return state == VersionState::kPresent; }
};

// The four parts a version prints as: its bytes, or an EFI version's bits 13-15, 8-12, 4-7, 0-3.
void VersionParts(const FlashVersion& version, int parts[4]);
// The version in a format of four %d conversions.
void FormatFlashVersion(const FlashVersion& version, const char* format, char* text, size_t size);

struct SasAddress {
    uint32_t high;
    uint32_t low;
};

// One region read from the controller, released when it goes out of scope.
struct Upload {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    Upload() = default;
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;
    ~Upload();
    std::span<const uint8_t> bytes() const { return {data, length}; }
    FirmwareImage image() const { return {data, length}; }
};

// A reply with an IOCStatus carries no region. The status stays in the outputs, so the dispatcher
// can still report it when the listing succeeds.
bool UploadForListing(uint32_t handle, uint8_t imageType, Upload* upload, uint16_t* iocStatus,
                      uint32_t* iocLogInfo);

// Manufacturing page 5 from NVRAM.
bool ReadSasAddress(uint32_t handle, SasAddress* address, uint16_t* iocStatus,
                    uint32_t* iocLogInfo);
// The default and persistent NVDATA versions of SAS IO unit page 0 (current).
bool ReadNvdataVersions(uint32_t handle, uint16_t* defaults, uint16_t* persistent,
                        uint16_t* iocStatus, uint32_t* iocLogInfo);

// One image kind of an uploaded boot services region (kCodeTypeX86, kRomAlternateX86,
// kCodeTypeEfi, kCodeTypeFcode).
FlashVersion BiosVersionOf(const Upload& region, uint8_t kind, uint16_t pciDeviceId);
