#include "flash/images/chip_revision.h"

#include "flash/base/messages.h"
#include "flash/facts/chip_table.h"

bool MatchChipRevision(FirmwareImage image, uint16_t pciDeviceId, uint8_t pciRevision) {
    const uint32_t imageCode = ImageWord(image, kFwSeqCodeVersionOffset);
    const ChipModel* model = FindChipModelByDevice(pciDeviceId);
    const ChipFamilyRow* family = model ? FindChipFamily(model->family) : nullptr;
    if (!family) {
        MessageAt(kLevelError, "\t\tERROR: Unable to find a supported Kelmar SAS Controller\n");
        return false;
    }
    if (family->family == kChipFamilyT470 && imageCode == kSeqCodeAnyT470Revision) return true;
    const ChipStepping* stepping = FindStepping(*family, pciRevision);
    if (!stepping) {
        MessageAt(kLevelError, "\t\tERROR: The  Revison  %x is not supported for Kelmar%s Chip\n",
                  pciRevision, family->name);
        return false;
    }
    const uint32_t expected = uint32_t{family->chipCode} << 8 | stepping->code;
    if (imageCode != expected) {
        MessageAt(kLevelError,
                  "\t\tERROR: The Firmware Image is for a %x %x Kelmar SAS Controller,\n"
                  "\t\tbut the target adapter is a %x %x Kelmar SAS Controller\n\n",
                  imageCode >> 8, imageCode & 0xFF, expected >> 8, expected & 0xFF);
        return false;
    }
    return true;
}
