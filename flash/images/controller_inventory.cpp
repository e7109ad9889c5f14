#include "flash/images/controller_inventory.h"

#include "flash/adapters/adapter_json.h"
#include "flash/adapters/adapter_list.h"
#include "flash/adapters/ioc_calls.h"
#include "flash/adapters/ioc_state.h"
#include "flash/images/bios_rom_chain.h"
#include "flash/images/listing_json.h"
#include "flash/images/self_tests.h"
#include "flash/pal/mpi.h"

namespace {

bool RunsFirmware(uint32_t handle) {
    if ((IocState(handle) & MPI_IOC_STATE_MASK) == MPI_IOC_STATE_RESET) return false;
    IocFactsSummary facts{};
    uint16_t iocStatus = 0;
    uint32_t iocLogInfo = 0;
    return IocFacts(handle, &facts, &iocStatus, &iocLogInfo) && iocStatus == 0;
}

}  // namespace

void ReadControllerInventory(ControllerInventory* inventory, uint16_t* iocStatus,
                             uint32_t* iocLogInfo) {
    const AdapterRecord& a = *inventory->adapter;
    inventory->operational = RunsFirmware(a.handle);
    if (!inventory->operational) return;
    {
        Upload firmware;
        if (UploadForListing(a.handle, MPI_FW_UPLOAD_ITYPE_FW_FLASH, &firmware, iocStatus, iocLogInfo)) {
            inventory->firmware = {VersionState::kPresent, ImageFwVersion(firmware.image()), false};
            inventory->productId = ImageProductId(firmware.image());
            inventory->nvdataVersion = ReadNvdataIdentity(firmware.image(), nullptr, nullptr);
        }
    }
    {
        Upload bios;
        if (UploadForListing(a.handle, MPI_FW_UPLOAD_ITYPE_BIOS_FLASH, &bios, iocStatus, iocLogInfo)) {
            inventory->x86 = BiosVersionOf(bios, kCodeTypeX86, a.pciDeviceId);
            inventory->efi = BiosVersionOf(bios, kCodeTypeEfi, a.pciDeviceId);
        }
    }
    inventory->haveSasAddress =
        ReadSasAddress(a.handle, &inventory->sasAddress, iocStatus, iocLogInfo);
    SasIoUnitPage0 page;
    inventory->havePhys = ReadSasIoUnitPage0(a.handle, &page, iocStatus, iocLogInfo);
    if (inventory->havePhys) {
        inventory->phyCount = page.PhyCount();
        if (inventory->phyCount > kMaxInventoryPhys) inventory->phyCount = kMaxInventoryPhys;
        for (unsigned phy = 0; phy < inventory->phyCount; ++phy)
            inventory->linkRates[phy] = page.NegotiatedLinkRate(phy);
    }
}

void WriteControllerInventory(JsonWriter* out, const ControllerInventory& c) {
    out->BeginObject();
    WriteAdapterIdentity(out, c.number, *c.adapter);
    out->Key("operational");
    out->Bool(c.operational);
    WriteFlashVersion(out, "firmware", c.firmware);
    out->Key("product_id");
    c.firmware.present() ? out->Number(c.productId) : out->Null();
    out->Key("nvdata_version");
    c.firmware.present() ? out->Number(c.nvdataVersion) : out->Null();
    WriteFlashVersion(out, "x86_bios", c.x86);
    WriteFlashVersion(out, "efi", c.efi);
    WriteSasAddress(out, "sas_address", c.haveSasAddress ? &c.sasAddress : nullptr);
    out->Key("phys");
    if (c.havePhys) {
        out->BeginArray();
        for (unsigned phy = 0; phy < c.phyCount; ++phy) WritePhyLink(out, phy, c.linkRates[phy]);
        out->EndArray();
    } else {
        out->Null();
    }
    out->EndObject();
}
