#include "flash/images/image_transfer.h"

#include "flash/adapters/ioc_calls.h"
#include "flash/base/memory.h"
#include "flash/base/messages.h"

bool UploadImage(uint32_t handle, uint8_t imageType, uint8_t** buffer, uint32_t* length,
                 uint16_t* iocStatus, uint32_t* iocLogInfo) {
    *buffer = nullptr;
    *length = 0;
    uint32_t size = 0;
    if (!IocFirmwareUpload(handle, nullptr, 0, 0, imageType, &size, iocStatus, iocLogInfo)) {
        MessageAt(kLevelError, "\t\tERROR: Failed to Upload Firmware!\n");
        return false;
    }
    auto* data = static_cast<uint8_t*>(AllocZeroed(size));
    if (!data) return false;
    uint32_t actual = 0;
    if (!IocFirmwareUpload(handle, data, size, 0, imageType, &actual, iocStatus, iocLogInfo)) {
        FreeCounted(data);
        return false;
    }
    *buffer = data;
    *length = size;
    return true;
}

bool DownloadImage(uint32_t handle, uint8_t imageType, const uint8_t* image, uint32_t length,
                   uint16_t* iocStatus, uint32_t* iocLogInfo) {
    return IocFirmwareDownload(handle, image, length, 0, imageType, 1, iocStatus, iocLogInfo) != 0;
}
