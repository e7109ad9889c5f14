#include "flash/images/listing_json.h"

#include <cstdio>
#include <string>

#include "flash/adapters/adapter_json.h"
#include "flash/images/listings.h"

namespace {

const char* StateName(VersionState state) {
    switch (state) {
        case VersionState::kPresent:
            return "present";
        case VersionState::kNoImage:
            return "no_image";
        case VersionState::kUnreadable:
            break;
    }
    return "unreadable";
}

}  // namespace

void WriteFlashVersion(JsonWriter* out, const char* key, const FlashVersion& version,
                       const char* format) {
    out->Key(key);
    out->BeginObject();
    out->Key("state");
    out->String(StateName(version.state));
    if (version.present()) {
        char text[64];
        FormatFlashVersion(version, format, text, sizeof text);
        out->Key("version");
        out->String(text);
        int parts[4];
        VersionParts(version, parts);
        out->Key("parts");
        out->BeginArray();
        for (int part : parts) out->Number(part);
        out->EndArray();
    }
    out->EndObject();
}

void WriteSasAddress(JsonWriter* out, const char* key, const SasAddress* address) {
    out->Key(key);
    if (!address) {
        out->Null();
        return;
    }
    char text[32];
    FormatSasAddress(address->high, address->low, text, sizeof text);
    out->BeginObject();
    out->Key("text");
    out->String(text);
    out->Key("high");
    out->Number(address->high);
    out->Key("low");
    out->Number(address->low);
    out->EndObject();
}

void WriteIdentityText(JsonWriter* out, const uint8_t* characters, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (characters[i] != 0) text += static_cast<char>(characters[i]);
    }
    out->String(text.data(), text.size());
}

void WriteListAllRow(JsonWriter* out, const ListAllRow& row) {
    out->BeginObject();
    WriteAdapterIdentity(out, row.number, *row.adapter);
    WriteFlashVersion(out, "firmware", row.firmware);
    out->Key("nvdata");
    if (row.firmware.present()) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x.%02x", row.nvdataVersion >> 8,
                      row.nvdataVersion & 0xFF);
        out->BeginObject();
        out->Key("version");
        out->String(text);
        out->Key("major");
        out->Number(row.nvdataVersion >> 8);
        out->Key("minor");
        out->Number(row.nvdataVersion & 0xFF);
        out->EndObject();
    } else {
        out->Null();
    }
    WriteFlashVersion(out, "x86_bios", row.x86);
    WriteFlashVersion(out, "efi", row.efi);
    out->EndObject();
}

void WriteControllerPage(JsonWriter* out, const ControllerPage& page) {
    out->BeginObject();
    WriteAdapterIdentity(out, page.number, *page.adapter);
    WriteSasAddress(out, "sas_address", page.haveSasAddress ? &page.sasAddress : nullptr);
    out->Key("nvdata_default");
    page.haveNvdataVersions ? out->Number(page.nvdataDefault) : out->Null();
    out->Key("nvdata_persistent");
    page.haveNvdataVersions ? out->Number(page.nvdataPersistent) : out->Null();
    WriteFlashVersion(out, "firmware", page.firmware);
    out->Key("product_id");
    page.firmware.present() ? out->Number(page.productId) : out->Null();
    out->Key("cbb");
    if (page.cbb == CbbState::kNone) {
        out->Null();
    } else {
        out->BeginObject();
        out->Key("state");
        out->String(page.cbb == CbbState::kPresent   ? "present"
                    : page.cbb == CbbState::kInvalid ? "invalid"
                                                     : "unreadable");
        if (page.cbb == CbbState::kPresent) {
            out->Key("version");
            out->String(page.cbbVersion);
        }
        out->EndObject();
    }
    out->Key("nvdata_vendor");
    page.haveNvdataIdentity ? WriteIdentityText(out, page.nvdataVendor, sizeof page.nvdataVendor)
                            : out->Null();
    out->Key("nvdata_product");
    page.haveNvdataIdentity ? WriteIdentityText(out, page.nvdataProduct, sizeof page.nvdataProduct)
                            : out->Null();
    WriteFlashVersion(out, "x86_bios", page.x86);
    WriteFlashVersion(out, "bios_alternate", page.alternate);
    WriteFlashVersion(out, "efi", page.efi);
    WriteFlashVersion(out, "fcode", page.fcode);
    out->EndObject();
}
