#include "flash/images/metrics_text.h"

#include <cstdio>

#include "flash/adapters/adapter_list.h"
#include "flash/adapters/chip_name.h"
#include "flash/images/listings.h"

namespace {

struct Family {
    const char* name;
    const char* help;
};

constexpr Family kControllers = {"tessel_controllers", "SAS controllers tessel found."};
constexpr Family kInfo = {"tessel_controller_info",
                          "A SAS controller: its chip and its PCI and SAS addresses."};
constexpr Family kOperational = {"tessel_controller_operational",
                                 "Whether the controller runs its firmware (1) or not (0)."};
constexpr Family kFirmware = {
    "tessel_controller_firmware_info",
    "The firmware in the controller's flash: version, NVDATA version and product id."};
constexpr Family kBios = {"tessel_controller_bios_info",
                          "The x86 BIOS and EFI driver versions in the controller's flash."};
constexpr Family kLinkRate = {
    "tessel_controller_phy_link_rate",
    "Negotiated link rate code of a PHY: 8 is 1.5 Gbps, 9 is 3.0 Gbps, below 8 no link."};
constexpr Family kLinkUp = {"tessel_controller_phy_link_up", "Whether a PHY has a link (1)."};

// Label values escape backslash, double quote and line feed.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' || *p == '"') {
            out += '\\';
            out += *p;
        } else if (*p == '\n') {
            out += "\\n";
        } else {
            out += *p;
        }
    }
    return out;
}

class Metrics {
  public:
    void Begin(const Family& family) {
        text_ += "# HELP ";
        text_ += family.name;
        text_ += ' ';
        text_ += family.help;
        text_ += "\n# TYPE ";
        text_ += family.name;
        text_ += " gauge\n";
        family_ = &family;
    }
    // labels: name=value pairs, already escaped.
    void Sample(const std::string& labels, long value) {
        text_ += family_->name;
        if (!labels.empty()) text_ += "{" + labels + "}";
        text_ += ' ' + std::to_string(value) + '\n';
    }
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
    const Family* family_ = nullptr;
};

std::string Label(const char* name, const char* value) {
    return std::string(name) + "=\"" + Escaped(value) + "\"";
}

// Every sample of a controller names it by number and PCI address.
std::string ControllerLabels(const ControllerInventory& c) {
    char number[16];
    char pci[32];
    const AdapterRecord& a = *c.adapter;
    std::snprintf(number, sizeof number, "%u", c.number);
    std::snprintf(pci, sizeof pci, "%02x:%02x:%02x:%02x", a.segment, a.bus, a.device, a.function);
    return Label("controller", number) + "," + Label("pci_address", pci);
}

std::string VersionText(const FlashVersion& version) {
    if (version.state == VersionState::kNoImage) return "none";
    char text[32];
    FormatFlashVersion(version, "%02d.%02d.%02d.%02d", text, sizeof text);
    return text;
}

}  // namespace

std::string FormatControllerMetrics(std::span<const ControllerInventory> controllers) {
    Metrics m;
    m.Begin(kControllers);
    m.Sample("", static_cast<long>(controllers.size()));
    if (controllers.empty()) return m.Take();

    m.Begin(kInfo);
    for (const ControllerInventory& c : controllers) {
        char sas[32] = "unknown";
        if (c.haveSasAddress)
            FormatSasAddress(c.sasAddress.high, c.sasAddress.low, sas, sizeof sas);
        m.Sample(ControllerLabels(c) + "," + Label("chip", ChipName(c.adapter)) + "," +
                     Label("sas_address", sas),
                 1);
    }
    m.Begin(kOperational);
    for (const ControllerInventory& c : controllers) m.Sample(ControllerLabels(c), c.operational);
    m.Begin(kFirmware);
    for (const ControllerInventory& c : controllers) {
        if (!c.firmware.present()) continue;
        char nvdata[16];
        char product[16];
        std::snprintf(nvdata, sizeof nvdata, "%02x.%02x", c.nvdataVersion >> 8,
                      c.nvdataVersion & 0xFF);
        std::snprintf(product, sizeof product, "0x%04x", c.productId);
        m.Sample(ControllerLabels(c) + "," + Label("version", VersionText(c.firmware).c_str()) +
                     "," + Label("nvdata", nvdata) + "," + Label("product_id", product),
                 1);
    }
    m.Begin(kBios);
    for (const ControllerInventory& c : controllers) {
        // Both come from one read of the boot services region.
        if (c.x86.state == VersionState::kUnreadable) continue;
        m.Sample(ControllerLabels(c) + "," + Label("x86", VersionText(c.x86).c_str()) + "," +
                     Label("efi", VersionText(c.efi).c_str()),
                 1);
    }
    m.Begin(kLinkRate);
    for (const ControllerInventory& c : controllers) {
        for (unsigned phy = 0; phy < c.phyCount; ++phy)
            m.Sample(ControllerLabels(c) + "," + Label("phy", std::to_string(phy).c_str()),
                     c.linkRates[phy]);
    }
    m.Begin(kLinkUp);
    for (const ControllerInventory& c : controllers) {
        for (unsigned phy = 0; phy < c.phyCount; ++phy)
            m.Sample(ControllerLabels(c) + "," + Label("phy", std::to_string(phy).c_str()),
                     c.linkRates[phy] >= 8);
    }
    return m.Take();
}
