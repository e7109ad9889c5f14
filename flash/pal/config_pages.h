// The configuration request under PalConfigRead and PalConfigWrite.
#pragma once

#include <cstdint>
#include <optional>

#include "flash/pal/mpi_messages.h"

// One configuration request with the page header and extended page length given. On IOCStatus 0
// the reply's header and ExtPageLength are copied back; the configuration IOCStatus values become
// their PAL statuses and any other non-zero IOCStatus PAL_ERR_FAILED.
uint32_t PalConfigRequest(uint32_t adapterHandle, uint8_t action, MpiConfigPageHeader* header,
                          uint32_t pageAddress, uint8_t extPageType, uint16_t* extPageLength,
                          void* buffer, uint32_t bufferLength);

// The controller's IOCStatus behind a configuration PAL status: 0x0020 to 0x0022 for
// PAL_ERR_CONFIG_INVALID_ACTION to _PAGE, 0 for PAL_OK, none for every other status.
std::optional<uint16_t> PalConfigIocStatus(uint32_t palStatus);
