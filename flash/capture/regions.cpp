// The flash regions of a controller: a size query and one whole upload each, and the flash size.

#include <cerrno>
#include <optional>

#include "flash/capture/capture_steps.h"
#include "flash/lab/error_names.h"
#include "flash/lab/lab_text.h"
#include "flash/lab/region_files.h"
#include "flash/pal/mpi.h"
#include "flash/pal/mpi_replies.h"
#include "flash/pal/pal.h"

namespace {

// Larger regions than the emulator holds are not uploaded.
constexpr uint32_t kMaxRegionBytes = 0x4000000;

struct Upload {
    uint32_t status = PAL_OK;
    int driverError = 0;
    uint16_t iocStatus = MPI_IOCSTATUS_SUCCESS;
    uint32_t actualSize = 0;

    bool done() const { return status == PAL_OK && iocStatus == MPI_IOCSTATUS_SUCCESS; }
    std::string Why() const {
        return status == PAL_OK ? "IOCStatus " + emu::HexText(iocStatus, 4)
                                : PalOutcomeText(status, driverError);
    }
};

// Without a buffer, the size query.
Upload UploadRegion(const PalAdapter& adapter, uint8_t imageType, void* buffer, uint32_t size) {
    uint8_t reply[kFirmwareUploadReplyLength] = {};
    uint32_t replySize = sizeof reply;
    PalReplyStatus replyStatus{};
    Upload upload;
    upload.status = PalFirmwareUpload(adapter.handle, buffer, size, 0, imageType, reply, &replySize,
                                      &replyStatus);
    if (upload.status == kPalDriverCallFailed) upload.driverError = PalLastDriverError();
    if (upload.status == PAL_OK) {
        upload.iocStatus = static_cast<uint16_t>(replyStatus.iocStatus);
        upload.actualSize = DecodeFirmwareUploadActualImageSize({reply, replySize});
    }
    return upload;
}

}  // namespace

void CaptureRegions(const PalAdapter& adapter, emu::Controller* controller,
                    emu::RegionContents* regions, CaptureNotes* notes) {
    std::optional<int> failedCall;  // the errno of the first upload the driver failed
    auto note = [&](uint8_t type, const Upload& upload, const char* what) {
        notes->push_back(ControllerNote(
            adapter, "image type " + std::to_string(type) + " " + what + ": " + upload.Why()));
        if (upload.status == kPalDriverCallFailed && !failedCall) failedCall = upload.driverError;
    };
    uint8_t types[std::size(emu::kRegionFiles) + 1];
    size_t count = 0;
    for (const emu::RegionFile& region : emu::kRegionFiles) types[count++] = region.imageType;
    types[count++] = MPI_FW_UPLOAD_ITYPE_COMPLETE;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t type = types[i];
        const Upload query = UploadRegion(adapter, type, nullptr, 0);
        if (!query.done()) {
            note(type, query, "cannot be sized");
            if (type == MPI_FW_UPLOAD_ITYPE_COMPLETE) {
                notes->push_back(ControllerNote(
                    adapter, "flash_size is the lab's default, " +
                                 emu::HexText(controller->description.flashSize, 6)));
            }
            continue;
        }
        if (type == MPI_FW_UPLOAD_ITYPE_COMPLETE) {
            if (query.actualSize) controller->description.flashSize = query.actualSize;
            continue;
        }
        if (query.actualSize == 0) continue;
        if (query.actualSize > kMaxRegionBytes) {
            notes->push_back(ControllerNote(adapter, "image type " + std::to_string(type) + " is " +
                                                         emu::HexText(query.actualSize, 8) +
                                                         " bytes, more than a lab holds"));
            continue;
        }
        std::string bytes(query.actualSize, '\0');
        const Upload whole = UploadRegion(adapter, type, bytes.data(), query.actualSize);
        if (!whole.done()) {
            note(type, whole, "cannot be uploaded");
            continue;
        }
        (*regions)[type] = std::move(bytes);
    }
    if (failedCall) {
        // fail_ioctl takes only the errno names a lab knows.
        const int error = emu::ErrorByName(emu::ErrorName(*failedCall)) ? *failedCall : EIO;
        controller->description.faults.failingIoctls.push_back(
            {emu::IoctlKind::kCommand, error, MPI_FUNCTION_FW_UPLOAD});
        notes->push_back(ControllerNote(adapter, "the lab makes every firmware upload fail with " +
                                                     std::string(emu::ErrorName(error)) +
                                                     " (fail_ioctl)"));
    }
}
