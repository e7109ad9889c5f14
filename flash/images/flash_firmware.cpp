/*
 * Flashes a firmware file from a command onto one adapter, or onto every adapter through
 * FirmwareAllLoop. FlashFirmwareFile copies the file into an ImageBuffer and picks the path. Files
 * of the T470 family go to the raid-on-chip flasher. All-adapters mode, or an advanced table that
 * is not current, takes the standard flow; otherwise the advanced flow runs. Both flows validate
 * with their own variant, then share DownloadVerifyReset: boot the bootloader if the chip is in
 * reset, or else check migration. It then downloads the image, compares the read-back, hard-resets
 * the adapter and records the new firmware version in VPD.
 */
#include "flash/images/flash_firmware.h"

#include <cstring>

#include "flash/adapters/all_adapters.h"
#include "flash/adapters/ioc_calls.h"
#include "flash/adapters/ioc_state.h"
#include "flash/adapters/platform_hooks.h"
#include "flash/base/command_list.h"
#include "flash/base/messages.h"
#include "flash/images/firmware_validation.h"
#include "flash/images/flash_migration.h"
#include "flash/images/image_buffer.h"
#include "flash/images/image_transfer.h"
#include "flash/images/raid_on_chip_flash.h"
#include "flash/images/vpd_version.h"

namespace {

// Picks the validation variant and a few message differences in the shared download path.
enum class Flavor { kStandard, kAdvanced };

// A chip in RESET runs no firmware; the bootloader of the file has to be booted first.
bool DownloadBootInReset(Flavor flavor, FirmwareImage file, uint32_t handle, uint16_t* iocStatus,
                         uint32_t* iocLogInfo) {
    MessageAt(kLevelReport, "\t\tChip is in reset state FWDLB Required.\n");
    // The flash size is checked before anything is booted, so an unsuitable chip fails without a
    // download.
    if (!CheckFlashSizeInReset(file, handle, iocStatus, iocLogInfo)) {
        MessageAt(kLevelError, "\t\tFirmware Download: FAILED!\n\n");
        return false;
    }
    // An offset of zero means the file holds no bootloader; only the standard flavour prints an
    // error.
    const size_t bootloader = FindBootloaderImage(file);
    if (!bootloader) {
        if (flavor == Flavor::kStandard) MessageAt(kLevelError, "\t\t Cannot FWDLB.\n");
        return false;
    }
    const FirmwareImage boot = ExtendedImageAt(file, bootloader);
    uint16_t status = 0;
    // Only the bootloader part of the file is sent. Its status goes to a local, so the caller's
    // iocStatus is not updated by this call.
    if (!IocFirmwareDownloadBoot(handle, boot.data, uint32_t(boot.length), &status)) {
        MessageAt(kLevelError,
                  "\t\tERROR: Firmware Download Boot Failed!\n\t\tFirmware Download: FAILED!\n\n");
        return false;
    }
    return true;
}

// Everything after validation; the two flavours differ only in one line and the FWDLB error.
bool DownloadVerifyReset(Flavor flavor, uint32_t handle, const uint8_t* image, uint32_t length,
                         uint16_t* iocStatus, uint32_t* iocLogInfo) {
    const FirmwareImage file{image, length};
    // Read once. It decides both whether to boot or check migration, and whether verification runs
    // after the download.
    const bool inReset = (IocState(handle) & MPI_IOC_STATE_MASK) == MPI_IOC_STATE_RESET;
    MigrationResult migration = kMigrationNone;
    if (inReset) {
        if (!DownloadBootInReset(flavor, file, handle, iocStatus, iocLogInfo)) return false;
    } else {
        migration = CheckMigration(file, handle, iocStatus, iocLogInfo);
        // A refusal stops before anything is written; kMigrationNeeded instead skips the read-back
        // comparison later.
        if (migration == kMigrationRefused) return false;
    }

    MessageAt(kLevelReport, flavor == Flavor::kStandard ? "\t\tBeginning Firmware Download\n"
                                                        : "\t\tBeginning Firmware Download\n\n");
    if (!DownloadImage(handle, MPI_FW_UPLOAD_ITYPE_FW_FLASH, image, length, iocStatus,
                       iocLogInfo)) {
        MessageAt(kLevelError, "\t\tFirmware Download: FAILED!\n\n");
        return false;
    }
    MessageAt(kLevelReport, "\t\tFirmware Download: SUCCESSFUL!\n\n");

    bool result = true;
    // In the reset path no comparison runs and result stays true, so success rests on the download
    // alone.
    if (!inReset) {
        MessageAt(kLevelReport, "\t\tVerifying the image flashed correctly. . . \n\n");
        // After a migration the backup region has the other layout and cannot be compared.
        result = migration == kMigrationNeeded ||
                 VerifyFlashedImage(image, length, handle, iocStatus, iocLogInfo);
        MessageAt(result ? kLevelReport : kLevelError,
                  result ? "\t\tFirmware Flash: SUCCESSFUL!\n\n"
                         : "\t\tERROR: Downloaded image corrupt.\nFirmware Flash: FAILED!\n\n");
    }

    // Even a failed verification resets, so the controller starts whatever it now holds.
    MessageAt(kLevelReport, "\t\tResetting Adapter:\n");
    // A failed reset leaves result unchanged; the VPD version is written only after a successful
    // reset, using the file's version.
    if (IocHardReset(handle)) {
        MessageAt(kLevelReport, "\t\tAdapter Successfully reset.\n\n");
        UpdateVpdVersion(handle, kVpdVersionFirmware, ImageFwVersion(file));
    }
    return result;
}

// Fresh zeroed status for each adapter, so one adapter's status never carries into the next.
int FlashFirmwareForAdapter(uint32_t handle, const CommandRecord& command) {
    uint16_t iocStatus = 0;
    uint32_t iocLogInfo = 0;
    return FlashFirmwareFile(handle, command, &iocStatus, &iocLogInfo);
}

}  // namespace

int FlashFirmwareCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    return FlashFirmwareFile(handle, *CurrentCommand(), iocStatus, iocLogInfo);
}

int FlashFirmwareFile(uint32_t handle, const CommandRecord& command, uint16_t* iocStatus,
                      uint32_t* iocLogInfo) {
    MessageAt(kLevelReport, "\tExecuting Operation: Flash Firmware Image\n\n");
    // Only the first file entry is used; missing or empty content returns 0 with no error message.
    const FilePosition& file = command.file[0];
    if (!file.content || file.size == 0) return 0;
    MessageAt(kLevelDebug, "Firmware File Size: %08X\n", file.size);
    ImageBuffer image;
    if (!image.Allocate(file.size)) {
        MessageAt(kLevelError, "\t\tERROR: Unable to read from file.\n");
        return 0;
    }
    // Every flash path works on this copy, not on the command's file content.
    std::memcpy(image.data(), file.content, file.size);

    bool result;
    // The product id read from the file picks the path before any validation runs.
    if (ChipFamily(ImageProductId(image.image())) == kChipFamilyT470) {
        result =
            FlashRaidOnChipFirmware(handle, image.data(), image.length(), iocStatus, iocLogInfo);
    } else if (AllAdaptersMode() || !AdvancedTableCurrent()) {
        result = FlashFirmware(handle, image.data(), image.length(), iocStatus, iocLogInfo);
    } else {
        result = FlashFirmwareAdvanced(handle, image.data(), image.length(), iocStatus, iocLogInfo);
    }
    // Converted to 1 on success and 0 on failure.
    return result ? 1 : 0;
}

// The status arguments are ignored, since each adapter gets its own.
int FirmwareAllCommand(uint32_t, uint16_t*, uint32_t*) {
    return FirmwareAllLoop(FlashFirmwareForAdapter);
}

bool FlashFirmware(uint32_t handle, const uint8_t* image, uint32_t length, uint16_t* iocStatus,
                   uint32_t* iocLogInfo) {
    MessageAt(kLevelDebug, "DEBUG: Entering Flash Firmware\n");
    MessageAt(kLevelDebug, "PCI Handle: %08X\n", handle);
    // A failed validation returns before anything is written to the adapter.
    if (!ValidateFirmwareImage(image, length, handle, iocStatus, iocLogInfo)) return false;
    return DownloadVerifyReset(Flavor::kStandard, handle, image, length, iocStatus, iocLogInfo);
}

bool FlashFirmwareAdvanced(uint32_t handle, const uint8_t* image, uint32_t length,
                           uint16_t* iocStatus, uint32_t* iocLogInfo) {
    MessageAt(kLevelDebug, "DEBUG: Entering Adv Flash Firmware\n");
    MessageAt(kLevelDebug, "Pci Handle: %08X\n", handle);
    if (!ValidateFirmwareImageAdvanced(image, length, handle, iocStatus, iocLogInfo)) return false;
    return DownloadVerifyReset(Flavor::kAdvanced, handle, image, length, iocStatus, iocLogInfo);
}

bool VerifyFlashedImage(const uint8_t* image, uint32_t length, uint32_t handle, uint16_t* iocStatus,
                        uint32_t* iocLogInfo) {
    UploadedImage backup;
    if (!backup.Upload(handle, MPI_FW_UPLOAD_ITYPE_FW_BACKUP, iocStatus, iocLogInfo)) {
        MessageAt(kLevelError, "\tERROR: Image Upload Failed.\n");
        return false;
    }
    // A read-back shorter than the file cannot hold it.
    const FirmwareImage flashed = backup.image();
    // Only the first length bytes are compared, so a 4096-byte read-back of a 4000-byte file
    // ignores its last 96 bytes.
    return flashed.length >= length && std::memcmp(flashed.data, image, length) == 0;
}
