// The configuration pages of a controller: every copy of every page that reads back.

#include "flash/capture/capture_steps.h"
#include "flash/lab/lab_text.h"
#include "flash/lab/link_rates.h"
#include "flash/lab/page_files.h"
#include "flash/pal/mpi.h"
#include "flash/pal/pal.h"

namespace {

using emu::PageCopy;
using emu::PageKey;

// The page types probed, each with the page numbers tried at page address 0.
constexpr uint8_t kLastStandardPageType = 0x0E;
constexpr uint8_t kStandardPageNumbers = 16;
constexpr uint8_t kFirstExtPageType = 0x10;
constexpr uint8_t kLastExtPageType = 0x1F;
constexpr uint8_t kExtPageNumbers = 8;

struct CopyMode {
    PageCopy copy;
    uint32_t mode;
};
constexpr CopyMode kCopyModes[] = {{PageCopy::kCurrent, kPalConfigCurrent},
                                   {PageCopy::kNvram, kPalConfigNvram},
                                   {PageCopy::kDefault, kPalConfigDefault}};

std::string PageName(PageKey key) {
    std::string name = "page " + emu::HexText(key.type, 2) + "/";
    if (key.type == MPI_CONFIG_PAGETYPE_EXTENDED) name += emu::HexText(key.extType, 2) + "/";
    return name + std::to_string(key.number);
}

// The page is left out when its header cannot be read.
void CapturePage(const PalAdapter& adapter, PageKey key, emu::Controller* controller,
                 CaptureNotes* notes) {
    uint32_t length = 0;
    if (PalConfigRead(adapter.handle, 0, key.type, key.number, key.extType, kPalConfigLengthOnly,
                      nullptr, &length) != PAL_OK ||
        length == 0) {
        return;
    }
    emu::Page page;
    std::string unread;
    for (const CopyMode& copy : kCopyModes) {
        std::vector<uint8_t> bytes(length);
        uint32_t size = length;
        const uint32_t status = PalConfigRead(adapter.handle, 0, key.type, key.number, key.extType,
                                              copy.mode, bytes.data(), &size);
        if (status == PAL_OK) {
            page[copy.copy] = std::move(bytes);
        } else {
            unread += " " + std::string(emu::PageCopyText(copy.copy)) + " (" +
                      PalOutcomeText(status, PalLastDriverError()) + ")";
        }
    }
    const bool any = page[PageCopy::kCurrent] || page[PageCopy::kNvram] || page[PageCopy::kDefault];
    if (!unread.empty()) {
        notes->push_back(ControllerNote(
            adapter, PageName(key) + (any ? ", copies not read:" : ", nothing read:") + unread));
    }
    if (any) controller->pages.emplace(key, std::move(page));
}

void CaptureLinkRates(emu::Controller* controller) {
    auto page = controller->pages.find(emu::kSasIoUnitPage0);
    if (page == controller->pages.end() || !page->second[PageCopy::kCurrent]) return;
    controller->description.phyLinkRates = emu::LinkRatesOfPage(*page->second[PageCopy::kCurrent]);
}

}  // namespace

void CapturePages(const PalAdapter& adapter, emu::Controller* controller, CaptureNotes* notes) {
    for (uint8_t type = 0; type <= kLastStandardPageType; ++type) {
        for (uint8_t number = 0; number < kStandardPageNumbers; ++number)
            CapturePage(adapter, {type, 0, number}, controller, notes);
    }
    for (uint8_t ext = kFirstExtPageType; ext <= kLastExtPageType; ++ext) {
        for (uint8_t number = 0; number < kExtPageNumbers; ++number)
            CapturePage(adapter, {MPI_CONFIG_PAGETYPE_EXTENDED, ext, number}, controller, notes);
    }
    CaptureLinkRates(controller);
}
