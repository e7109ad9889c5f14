// The controller's flash, one region per image type, each a binary file under regions/. A
// firmware download (type 1) is written to the backup region and runs after the next hard reset;
// the whole flash (type 10) is the regions one after another, erased bytes up to the flash size.
#pragma once

#include <string>

#include "common/bytes.h"
#include "flash/emulator/mpi_exchange.h"
#include "flash/lab/lab.h"
#include "flash/lab/region_files.h"

namespace emu {

std::string DescribeFirmwareRequest(ByteReader request);
int HandleFirmwareDownload(Controller& controller, MpiExchange& exchange);
int HandleFirmwareUpload(Controller& controller, MpiExchange& exchange);

// At a hard reset: a downloaded firmware becomes the running one.
bool PromotePendingFirmware(Controller& controller);

// What IOC facts and MPTIOCINFO report: the ProductId and FWVersion of the image in the firmware
// region when it carries the firmware signatures, else those of controller.conf.
RunningFirmwareIdentity RunningFirmware(Controller& controller);

}  // namespace emu
