#include "flash/adapters/adapter_json.h"

#include <cstdio>

#include "flash/adapters/adapter_list.h"
#include "flash/adapters/chip_name.h"

void WritePciAddress(JsonWriter* out, const AdapterRecord& a) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", a.segment, a.bus, a.device, a.function);
    out->Key("pci_address");
    out->BeginObject();
    out->Key("text");
    out->String(text);
    out->Key("segment");
    out->Number(a.segment);
    out->Key("bus");
    out->Number(a.bus);
    out->Key("device");
    out->Number(a.device);
    out->Key("function");
    out->Number(a.function);
    out->EndObject();
}

void WriteAdapterIdentity(JsonWriter* out, uint32_t number, const AdapterRecord& adapter) {
    out->Key("number");
    out->Number(number);
    out->Key("chip");
    out->String(ChipName(&adapter));
    WritePciAddress(out, adapter);
}
