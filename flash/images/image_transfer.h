// Whole images moved between the controller and memory: the upload and download requests of the
// operations that read or write a firmware, BIOS or NVDATA region.
#pragma once

#include <cstdint>

#include "flash/base/memory.h"
#include "flash/facts/image_types.h"
#include "flash/images/firmware_image.h"

// Reads one image type from the controller: a size query, then one upload of exactly that size.
// On success *buffer holds *length bytes from AllocZeroed; the caller releases it with
// FreeCounted.
bool UploadImage(uint32_t handle, uint8_t imageType, uint8_t** buffer, uint32_t* length,
                 uint16_t* iocStatus, uint32_t* iocLogInfo);

// Sends a whole image in one download request (offset 0, last segment).
bool DownloadImage(uint32_t handle, uint8_t imageType, const uint8_t* image, uint32_t length,
                   uint16_t* iocStatus, uint32_t* iocLogInfo);

// One UploadImage result, released when it goes out of scope.
class UploadedImage {
  public:
    UploadedImage() = default;
    ~UploadedImage() { FreeCounted(data_); }
    UploadedImage(const UploadedImage&) = delete;
    UploadedImage& operator=(const UploadedImage&) = delete;

    bool Upload(uint32_t handle, uint8_t imageType, uint16_t* iocStatus, uint32_t* iocLogInfo) {
        FreeCounted(data_);
        return UploadImage(handle, imageType, &data_, &length_, iocStatus, iocLogInfo);
    }
    FirmwareImage image() const { return {data_, length_}; }

  private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
};
