// The steps of a capture, one controller at a time. Each reads through the PAL what a lab holds of
// the controller, and adds to `notes` what could not be read and what the lab does in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flash/lab/lab.h"
#include "flash/lab/lab_write.h"
#include "flash/pal/pal_context.h"

using CaptureNotes = std::vector<std::string>;

// MPTIOCINFO and IOC facts: the description's identity.
void CaptureIdentity(const PalAdapter& adapter, emu::ControllerDescription* description,
                     CaptureNotes* notes);
void CaptureFacts(const PalAdapter& adapter, emu::ControllerDescription* description,
                  CaptureNotes* notes);

// Every page copy that reads back, and the link rates SAS IO unit page 0 holds.
void CapturePages(const PalAdapter& adapter, emu::Controller* controller, CaptureNotes* notes);

// Every region that uploads, and the flash size; an upload the driver fails becomes the lab's
// fault, so that the replica fails it too.
void CaptureRegions(const PalAdapter& adapter, emu::Controller* controller,
                    emu::RegionContents* regions, CaptureNotes* notes);

// "ioc<N>: <text>".
std::string ControllerNote(const PalAdapter& adapter, std::string_view text);

// Why a PAL operation failed, in a note's words: the driver call's errno, the controller's
// IOCStatus of a configuration request, or the PAL status.
std::string PalOutcomeText(uint32_t palStatus, int driverError);
