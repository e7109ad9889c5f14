#include "flash/images/listings.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "flash/adapters/adapter_list.h"
#include "flash/adapters/chip_name.h"
#include "flash/base/memory.h"
#include "flash/base/messages.h"
#include "flash/base/run_report.h"
#include "flash/images/bios_rom_chain.h"
#include "flash/images/common_boot_block.h"
#include "flash/images/firmware_image.h"
#include "flash/images/image_transfer.h"
#include "flash/images/listing_facts.h"
#include "flash/images/listing_json.h"
#include "flash/pal/mpi.h"

namespace {

constexpr size_t kDetectBytesPerAdapter = 37;

constexpr char kListAllRule[] =
    "-----------------------------------------------------------------------";
static_assert(sizeof kListAllRule == 72);

// Text built piece by piece into a caller's buffer.
class TextBuilder {
  public:
    TextBuilder(char* buffer, size_t size) : buffer_(buffer), size_(size) {
        if (size_) buffer_[0] = '\0';
    }
    template <typename... Args>
    void Add(const char* format, Args... args) {
        if (used_ + 1 >= size_) return;
        MessageFormat(buffer_ + used_, size_ - used_, format, args...);
        used_ += std::strlen(buffer_ + used_);
    }
    void Add(const char* text) { Add("%s", text); }
    void AddVersion(const char* format, const FlashVersion& version) {
        char text[64];
        FormatFlashVersion(version, format, text, sizeof text);
        Add(text);
    }
    const char* text() const { return buffer_; }
    bool empty() const { return used_ == 0; }

  private:
    char* buffer_;
    size_t size_;
    size_t used_ = 0;
};

FlashVersion FirmwareVersionOf(const Upload& firmware) {
    FlashVersion version;
    version.state = VersionState::kPresent;
    version.value = ImageFwVersion(firmware.image());
    return version;
}

// ---- -listall ----

void ReadListAllRow(ListAllRow* row, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    const AdapterRecord& a = *row->adapter;
    {
        Upload firmware;
        if (UploadForListing(a.handle, MPI_FW_UPLOAD_ITYPE_FW_FLASH, &firmware, iocStatus, iocLogInfo)) {
            row->firmware = FirmwareVersionOf(firmware);
            row->nvdataVersion = ReadNvdataIdentity(firmware.image(), nullptr, nullptr);
        }
    }
    // Each BIOS column reads the region afresh, as the listing always has.
    {
        Upload bios;
        if (UploadForListing(a.handle, MPI_FW_UPLOAD_ITYPE_BIOS_FLASH, &bios, iocStatus, iocLogInfo))
            row->x86 = BiosVersionOf(bios, kCodeTypeX86, a.pciDeviceId);
    }
    {
        Upload bios;
        if (UploadForListing(a.handle, MPI_FW_UPLOAD_ITYPE_BIOS_FLASH, &bios, iocStatus, iocLogInfo))
            row->efi = BiosVersionOf(bios, kCodeTypeEfi, a.pciDeviceId);
    }
}

// The two BIOS columns: a version, the region without such an image, or the region unread.
void AddBiosColumn(TextBuilder* row, const FlashVersion& version, const char* noImage) {
    if (version.state == VersionState::kNoImage) {
        row->Add(noImage);
    } else if (version.present()) {
        row->AddVersion(" %02d.%02d.%02d.%02d ", version);
    } else {
        row->Add("-----------");
    }
}

// One row, printed whole after its uploads so that an upload's error line never splits it.
void PrintListAllRow(const ListAllRow& r) {
    const AdapterRecord& a = *r.adapter;
    char text[kMessageBufferSize];
    TextBuilder row(text, sizeof text);
    row.Add("%u  ", r.number);
    row.Add(" %s ", ChipName(&a));
    if (r.firmware.present()) {
        row.AddVersion(" %02d.%02d.%02d.%02d ", r.firmware);
        row.Add(" %02x.%02x ", r.nvdataVersion >> 8, r.nvdataVersion & 0xFF);
    } else {
        row.Add("-----------  ----------");
    }
    AddBiosColumn(&row, r.x86, "  No Image  ");
    AddBiosColumn(&row, r.efi, "   No Image  ");
    row.Add(" %02x:%02x:%02x:%02x\n", a.segment, a.bus, a.device, a.function);
    MessageAt(kLevelReport, "%s", row.text());
}

// ---- -list ----

void PrintIdentityLine(const char* label, const uint8_t* characters, size_t count) {
    char text[kMessageBufferSize];
    TextBuilder line(text, sizeof text);
    line.Add(label);
    // Printed character by character; a zero byte shows nothing.
    for (size_t i = 0; i < count; ++i) {
        if (characters[i] != 0) line.Add("%c", characters[i]);
    }
    line.Add("\n");
    MessageAt(kLevelReport, "%s", line.text());
}

void ReadCommonBootBlock(uint32_t handle, ControllerPage* page, uint16_t* iocStatus,
                         uint32_t* iocLogInfo) {
    page->cbb = CbbState::kUnreadable;
    Upload cbb;
    if (!UploadImage(handle, MPI_FW_UPLOAD_ITYPE_COMMON_BOOT_BLOCK, &cbb.data, &cbb.length,
                     iocStatus, iocLogInfo))
        return;
    if (*iocStatus != 0) {
        MessageAt(kLevelDebug, "ERROR: CBB Upload Failed!\n");
        return;
    }
    page->cbb = CommonBootBlockVersion(cbb.bytes(), page->cbbVersion, sizeof page->cbbVersion)
                    ? CbbState::kPresent
                    : CbbState::kInvalid;
    if (page->cbb == CbbState::kPresent) {
        MessageAt(kLevelReport, "Common Boot Block Version:    \t%s\n", page->cbbVersion);
    } else {
        MessageAt(kLevelReport, "Common Boot Block Version:    \tInvalid CBB Image\n");
    }
}

// Firmware lines of -list; false when the image could not be read. The common boot block is read
// between the version and the NVDATA identity, where its line goes.
bool ListFirmware(ControllerPage* page, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    const AdapterRecord& adapter = *page->adapter;
    Upload firmware;
    if (!UploadForListing(adapter.handle, MPI_FW_UPLOAD_ITYPE_FW_FLASH, &firmware, iocStatus,
                          iocLogInfo)) {
        MessageAt(kLevelReport, "Firmware information could not be retrieved\n");
        return false;
    }
    page->firmware = FirmwareVersionOf(firmware);
    page->productId = ImageProductId(firmware.image());
    MessageAt(kLevelReport, "Product ID:            \t\t0x%04x\n", page->productId);
    char version[64];
    FormatFlashVersion(page->firmware, "%02d.%02d.%02d.%02d", version, sizeof version);
    MessageAt(kLevelReport, "Firmware Version:      \t\t%s\n", version);
    if (IsRaidOnChip(adapter.pciDeviceId))
        ReadCommonBootBlock(adapter.handle, page, iocStatus, iocLogInfo);

    page->haveNvdataIdentity =
        ReadNvdataIdentity(firmware.image(), page->nvdataVendor, page->nvdataProduct) != 0;
    if (page->haveNvdataIdentity) {
        PrintIdentityLine("NVDATA Vendor:         \t\t", page->nvdataVendor,
                          sizeof page->nvdataVendor);
        PrintIdentityLine("NVDATA Product ID:     \t\t", page->nvdataProduct,
                          sizeof page->nvdataProduct);
    } else {
        MessageAt(kLevelReport, "NVDATA Vendor:         \t\tUndetermined\n");
        MessageAt(kLevelReport, "NVDATA Product ID:     \t\tUndetermined\n");
    }
    return true;
}

void PrintBiosLine(const char* label, const char* missing, const FlashVersion& version) {
    if (!version.present()) {
        MessageAt(kLevelReport, "%s", missing);
        return;
    }
    char text[64];
    FormatFlashVersion(version, "%02d.%02d.%02d.%02d", text, sizeof text);
    MessageAt(kLevelReport, "%s%s\n", label, text);
}

// BIOS lines of -list; false when the region could not be read.
bool ListBios(ControllerPage* page, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    const AdapterRecord& adapter = *page->adapter;
    Upload bios;
    if (!UploadForListing(adapter.handle, MPI_FW_UPLOAD_ITYPE_BIOS_FLASH, &bios, iocStatus, iocLogInfo)) {
        MessageAt(kLevelReport, "BIOS information could not be retrieved\n");
        return false;
    }
    const uint16_t device = adapter.pciDeviceId;
    page->x86 = BiosVersionOf(bios, kCodeTypeX86, device);
    page->alternate = BiosVersionOf(bios, kRomAlternateX86, device);
    page->efi = BiosVersionOf(bios, kCodeTypeEfi, device);
    page->fcode = BiosVersionOf(bios, kCodeTypeFcode, device);
    PrintBiosLine("BIOS Version:          \t\t", "BIOS Version:          \t\tN/A\n", page->x86);
    PrintBiosLine("BIOS Alternate Version:         ", "BIOS Alternate Version:         N/A\n",
                  page->alternate);
    PrintBiosLine("EFI BSD Version:       \t\t", "EFI BSD Version:       \t\tN/A\n", page->efi);
    PrintBiosLine("FCODE Version:          \t\t", "FCODE Version:         \t\tN/A\n", page->fcode);
    return true;
}

int ReportPage(const ControllerPage& page, int result) {
    if (JsonWriter* facts = ReportFacts()) {
        facts->Key("controller");
        WriteControllerPage(facts, page);
    }
    return result;
}

// ---- -detectfw, -detectbsd ----

// The version of one adapter for -detectfw or -detectbsd; not present when it has none.
FlashVersion DetectVersion(const AdapterRecord& a, bool bios, uint16_t* iocStatus,
                           uint32_t* iocLogInfo) {
    Upload upload;
    if (!UploadForListing(a.handle, bios ? MPI_FW_UPLOAD_ITYPE_BIOS_FLASH : MPI_FW_UPLOAD_ITYPE_FW_FLASH, &upload,
                          iocStatus, iocLogInfo))
        return {};
    return bios ? BiosVersionOf(upload, kCodeTypeEfi, a.pciDeviceId) : FirmwareVersionOf(upload);
}

int Detect(bool bios, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    size_t adapters = 0;
    for (const AdapterRecord* a = FirstAdapter(); a; a = a->next) ++adapters;
    const size_t size = kDetectBytesPerAdapter * adapters + 1;
    auto* buffer = static_cast<char*>(AllocZeroed(size));
    FILE* console = ConsoleStream();
    if (!buffer) {
        std::fputs("Not enough memory available.", console);
        std::fflush(console);
        return 0;
    }
    JsonWriter* facts = ReportFacts();
    if (facts) {
        facts->Key("versions");
        facts->BeginArray();
    }
    TextBuilder text(buffer, size);
    AdapterRecord* previous = CurrentAdapter();
    uint32_t number = 1;
    for (AdapterRecord* a = FirstAdapter(); a; a = a->next, ++number) {
        SelectAdapter(a);
        const FlashVersion version = DetectVersion(*a, bios, iocStatus, iocLogInfo);
        if (!version.present()) continue;
        if (!text.empty()) text.Add("\n");
        text.AddVersion("%d.%d.%d.%d", version);
        if (facts) {
            facts->BeginObject();
            facts->Key("number");
            facts->Number(number);
            WriteFlashVersion(facts, bios ? "efi" : "firmware", version, "%d.%d.%d.%d");
            facts->EndObject();
        }
    }
    if (facts) facts->EndArray();
    SelectAdapter(previous);
    // Scripts read this, so it bypasses the message path: never logged, never silenced.
    std::fputs(text.text(), console);
    std::fflush(console);
    FreeCounted(buffer);
    return 1;
}

}  // namespace

void FormatSasAddress(uint32_t high, uint32_t low, char* text, size_t size) {
    std::snprintf(text, size, "%07x-%01x-%04x-%04x", high >> 4, high & 0xFu, low >> 16,
                  low & 0xFFFFu);
}

void FormatVersionBytes(uint32_t version, const char* format, char* text, size_t size) {
    FormatFlashVersion({VersionState::kPresent, version, false}, format, text, size);
}

void FormatEfiVersion(uint32_t version, const char* format, char* text, size_t size) {
    FormatFlashVersion({VersionState::kPresent, version, true}, format, text, size);
}

bool CommonBootBlockVersion(std::span<const uint8_t> block, char* text, size_t size) {
    ByteReader r(block.data(), block.size());
    if (size == 0 || !r.Has(0, kCbbHeaderSize) || r.U32(kCbbMagicOffset) != kCbbMagic) return false;
    const size_t start = r.U32(kCbbVersionOffsetOffset);
    if (start >= block.size()) return false;
    size_t n = 0;
    while (n + 1 < size && start + n < block.size() && block[start + n] != 0) {
        text[n] = static_cast<char>(block[start + n]);
        ++n;
    }
    text[n] = '\0';
    return true;
}

int ListAllCommand(uint32_t, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    MessageAt(kLevelReport,
              " Num   Ctlr      FW Ver     NVDATA   x86-BIOS     EFI-BSD    PCI Addr\n");
    MessageAt(kLevelReport, "%s\n\n", kListAllRule);
    JsonWriter* facts = ReportFacts();
    if (facts) {
        facts->Key("controllers");
        facts->BeginArray();
    }
    AdapterRecord* previous = CurrentAdapter();
    uint32_t number = 1;
    for (AdapterRecord* a = FirstAdapter(); a; a = a->next, ++number) {
        SelectAdapter(a);
        ListAllRow row;
        row.number = number;
        row.adapter = a;
        ReadListAllRow(&row, iocStatus, iocLogInfo);
        PrintListAllRow(row);
        if (facts) WriteListAllRow(facts, row);
    }
    if (facts) facts->EndArray();
    MessageAt(kLevelReport, "\n");
    SelectAdapter(previous);
    *iocStatus = 0;
    *iocLogInfo = 0;
    return 1;
}

int ListCommand(uint32_t, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    const AdapterRecord* adapter = CurrentAdapter();
    if (!adapter) return 0;
    ControllerPage page;
    page.number = adapter->selectionNumber;
    page.adapter = adapter;
    MessageAt(kLevelReport, "Controller Number:     \t\t%u\n", page.number);
    MessageAt(kLevelReport, "Controller:            \t\t%s\n", ChipName(adapter));
    MessageAt(kLevelReport, "PCI Address:           \t\t%02x:%02x:%02x:%02x\n", adapter->segment,
              adapter->bus, adapter->device, adapter->function);

    bool result = true;
    page.haveSasAddress = ReadSasAddress(adapter->handle, &page.sasAddress, iocStatus, iocLogInfo);
    if (page.haveSasAddress) {
        char address[32];
        FormatSasAddress(page.sasAddress.high, page.sasAddress.low, address, sizeof address);
        MessageAt(kLevelReport, "SAS Address:           \t\t%s\n", address);
    } else {
        MessageAt(kLevelReport, "SAS Address:               \t\tUndetermined\n");
        result = false;
    }

    page.haveNvdataVersions = ReadNvdataVersions(adapter->handle, &page.nvdataDefault,
                                                 &page.nvdataPersistent, iocStatus, iocLogInfo);
    if (page.haveNvdataVersions) {
        MessageAt(kLevelReport, "NVDATA Version (Default):   \t0x%04x\n", page.nvdataDefault);
        MessageAt(kLevelReport, "NVDATA Version (Persistent):\t0x%04x\n", page.nvdataPersistent);
    } else {
        MessageAt(kLevelReport, "NVDATA Version (Default):  \tUndetermined\n");
        MessageAt(kLevelReport, "NVDATA Version (Persistant):  \tUndetermined\n");
    }

    if (!ListFirmware(&page, iocStatus, iocLogInfo)) result = false;
    if (!ListBios(&page, iocStatus, iocLogInfo)) return ReportPage(page, 0);
    return ReportPage(page, result ? 1 : 0);
}

int ListSasAddressCommand(uint32_t handle, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    SasAddress address{};
    const bool read = ReadSasAddress(handle, &address, iocStatus, iocLogInfo);
    if (JsonWriter* facts = ReportFacts())
        WriteSasAddress(facts, "sas_address", read ? &address : nullptr);
    if (!read) {
        MessageAt(kLevelReport,
                  "\tERROR: The SAS Address for the controller could not be determined.\n\n");
        return 0;
    }
    char text[32];
    FormatSasAddress(address.high, address.low, text, sizeof text);
    MessageAt(kLevelReport, "\tThe SAS Address for the controller is: %s\n\n", text);
    return 1;
}

int DetectFirmwareCommand(uint32_t, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    return Detect(false, iocStatus, iocLogInfo);
}

int DetectBiosCommand(uint32_t, uint16_t* iocStatus, uint32_t* iocLogInfo) {
    return Detect(true, iocStatus, iocLogInfo);
}
