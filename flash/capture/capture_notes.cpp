// The words of CAPTURE-NOTES.txt that every step shares.

#include "flash/capture/capture_steps.h"
#include "flash/lab/error_names.h"
#include "flash/lab/lab_text.h"
#include "flash/pal/config_pages.h"
#include "flash/pal/pal.h"

std::string ControllerNote(const PalAdapter& adapter, std::string_view text) {
    return "ioc" + std::to_string(adapter.iocNumber) + ": " + std::string(text);
}

std::string PalOutcomeText(uint32_t palStatus, int driverError) {
    if (palStatus == kPalDriverCallFailed) {
        return "the driver call failed with " + std::string(emu::ErrorName(driverError));
    }
    if (const auto iocStatus = PalConfigIocStatus(palStatus); iocStatus && palStatus != PAL_OK) {
        return "IOCStatus " + emu::HexText(*iocStatus, 4);
    }
    return "PAL status " + emu::HexText(palStatus, 2);
}
