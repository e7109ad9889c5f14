#include "flash/lab/lab_description.h"

#include <set>

#include "flash/lab/error_names.h"

namespace emu {
namespace {

struct NamedValue {
    std::string_view name;
    uint8_t value;
};

constexpr NamedValue kIocStates[] = {
    {"operational", static_cast<uint8_t>(IocState::kOperational)},
    {"ready", static_cast<uint8_t>(IocState::kReady)},
    {"fault", static_cast<uint8_t>(IocState::kFault)},
    {"reset", static_cast<uint8_t>(IocState::kReset)},
};

constexpr NamedValue kDriverModules[] = {
    {"none", static_cast<uint8_t>(DriverModule::kNone)},
    {"mptctl_sas", static_cast<uint8_t>(DriverModule::kMptctlSas)},
    {"mptctl", static_cast<uint8_t>(DriverModule::kMptctl)},
};

constexpr NamedValue kIoctlKinds[] = {
    {"iocinfo", static_cast<uint8_t>(IoctlKind::kIocInfo)},
    {"command", static_cast<uint8_t>(IoctlKind::kCommand)},
    {"hardreset", static_cast<uint8_t>(IoctlKind::kHardReset)},
};

template <size_t N>
bool LookUp(const NamedValue (&table)[N], std::string_view name, uint8_t* value, std::string* why) {
    std::string choices;
    for (const NamedValue& row : table) {
        if (row.name == name) {
            *value = row.value;
            return true;
        }
        choices += choices.empty() ? "" : ", ";
        choices += row.name;
    }
    *why = "expected one of " + choices;
    return false;
}

template <size_t N>
std::string_view NameOf(const NamedValue (&table)[N], uint8_t value) {
    for (const NamedValue& row : table) {
        if (row.value == value) return row.name;
    }
    return "?";
}

std::string_view IocStateText(IocState state) {
    return NameOf(kIocStates, static_cast<uint8_t>(state));
}

std::string_view DriverModuleText(DriverModule driver) {
    return NameOf(kDriverModules, static_cast<uint8_t>(driver));
}

std::string_view YesNo(bool value) {
    return value ? "yes" : "no";
}

// One key of a description file: how its value is read, and the values a description writes for
// it, one line each (none leaves the key out, so that it reads back as its default). A state key
// is rewritten in place when the emulator changes it.
template <typename Description>
struct KeyRule {
    std::string_view key;
    bool (*set)(std::string_view value, Description* description, std::string* why);
    void (*format)(const Description& description, std::vector<std::string>* values);
    bool repeatable = false;
    bool state = false;
};

template <typename Description>
constexpr KeyRule<Description> StateKey(KeyRule<Description> rule) {
    rule.state = true;
    return rule;
}

constexpr int kDecimal = 0;

template <typename Description, uint32_t Description::*Member, uint64_t Max>
bool SetNumber(std::string_view value, Description* description, std::string* why) {
    uint64_t number = 0;
    if (!ParseNumber(value, Max, &number)) {
        *why = "expected a number up to " + std::to_string(Max);
        return false;
    }
    description->*Member = static_cast<uint32_t>(number);
    return true;
}

template <typename Description, uint32_t Description::*Member, int HexDigits>
void FormatNumber(const Description& description, std::vector<std::string>* values) {
    const uint32_t number = description.*Member;
    values->push_back(HexDigits == kDecimal ? std::to_string(number) : HexText(number, HexDigits));
}

// A number key written in hex with at least HexDigits digits, or in decimal.
template <typename Description, uint32_t Description::*Member, uint64_t Max, int HexDigits>
constexpr KeyRule<Description> NumberKey(std::string_view key) {
    return {key, SetNumber<Description, Member, Max>, FormatNumber<Description, Member, HexDigits>};
}

bool ParseYesNo(std::string_view value, bool* flag, std::string* why) {
    if (value == "yes" || value == "no") {
        *flag = value == "yes";
        return true;
    }
    *why = "expected yes or no";
    return false;
}

template <typename Description, bool Description::*Member>
bool SetFlag(std::string_view value, Description* description, std::string* why) {
    return ParseYesNo(value, &(description->*Member), why);
}

template <typename Description, bool Description::*Member>
void FormatFlag(const Description& description, std::vector<std::string>* values) {
    values->emplace_back(YesNo(description.*Member));
}

template <typename Description, bool Description::*Member>
constexpr KeyRule<Description> FlagKey(std::string_view key) {
    return {key, SetFlag<Description, Member>, FormatFlag<Description, Member>};
}

template <bool Faults::*Member>
bool SetFaultFlag(std::string_view value, ControllerDescription* description, std::string* why) {
    return ParseYesNo(value, &(description->faults.*Member), why);
}

// A fault that is off is left out.
template <bool Faults::*Member>
void FormatFaultFlag(const ControllerDescription& description, std::vector<std::string>* values) {
    if (description.faults.*Member) values->emplace_back(YesNo(true));
}

template <bool Faults::*Member>
constexpr KeyRule<ControllerDescription> FaultFlagKey(std::string_view key) {
    return {key, SetFaultFlag<Member>, FormatFaultFlag<Member>};
}

std::vector<std::string_view> SplitBlanks(std::string_view text) {
    std::vector<std::string_view> words;
    while (!(text = TrimBlanks(text)).empty()) {
        size_t end = text.find_first_of(" \t");
        words.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    }
    return words;
}

bool SetIocState(std::string_view value, ControllerDescription* description, std::string* why) {
    uint8_t state = 0;
    if (!LookUp(kIocStates, value, &state, why)) return false;
    description->iocState = static_cast<IocState>(state);
    return true;
}

void FormatIocState(const ControllerDescription& description, std::vector<std::string>* values) {
    values->emplace_back(IocStateText(description.iocState));
}

// Bare, or quoted with escapes (LAB.md): only the quoted form can hold every text.
bool SetDriverVersion(std::string_view value, ControllerDescription* description,
                      std::string* why) {
    std::string text(value);
    if (value.starts_with('"') && !ParseQuotedText(value, &text, why)) return false;
    // The driver's text field holds 32 bytes including the terminating zero.
    if (text.size() > 31) {
        *why = "the driver version text has at most 31 characters";
        return false;
    }
    description->driverVersion = std::move(text);
    return true;
}

void FormatDriverVersion(const ControllerDescription& description,
                         std::vector<std::string>* values) {
    values->push_back(FormatQuotedText(description.driverVersion));
}

bool SetPhyLinkRates(std::string_view value, ControllerDescription* description, std::string* why) {
    description->phyLinkRates.clear();
    for (std::string_view word : SplitBlanks(value)) {
        uint64_t rate = 0;
        if (!ParseNumber(word, 0xFF, &rate)) {
            *why = "\"" + std::string(word) + "\" is not a link rate (0 to 255)";
            return false;
        }
        description->phyLinkRates.push_back(static_cast<uint8_t>(rate));
    }
    return true;
}

void FormatPhyLinkRates(const ControllerDescription& description,
                        std::vector<std::string>* values) {
    if (description.phyLinkRates.empty()) return;
    std::string rates;
    for (uint8_t rate : description.phyLinkRates)
        rates += (rates.empty() ? "" : " ") + std::to_string(rate);
    values->push_back(rates);
}

constexpr std::string_view kFunctionField = "function=";

// fail_ioctl = <iocinfo|command|hardreset> [errno name, EIO when absent] [function=<n>, command
// only]
bool AddFailingIoctl(std::string_view value, ControllerDescription* description, std::string* why) {
    std::vector<std::string_view> words = SplitBlanks(value);
    IoctlFailure failure{IoctlKind::kCommand, EIO, std::nullopt};
    if (words.size() > 1 && words.back().starts_with(kFunctionField)) {
        uint64_t function = 0;
        if (!ParseNumber(words.back().substr(kFunctionField.size()), 0xFF, &function)) {
            *why = "\"" + std::string(words.back()) + "\" is not function=<number up to 255>";
            return false;
        }
        failure.function = static_cast<uint8_t>(function);
        words.pop_back();
    }
    uint8_t kind = 0;
    if (words.empty() || words.size() > 2 || !LookUp(kIoctlKinds, words[0], &kind, why)) {
        if (why->empty()) *why = "expected an ioctl kind, an optional errno name and function";
        return false;
    }
    failure.kind = static_cast<IoctlKind>(kind);
    if (failure.function && failure.kind != IoctlKind::kCommand) {
        *why = "function= goes with command only";
        return false;
    }
    if (words.size() == 2 && (failure.error = ErrorByName(words[1])) == 0) {
        *why = "\"" + std::string(words[1]) + "\" is not an errno name the lab knows";
        return false;
    }
    description->faults.failingIoctls.push_back(failure);
    return true;
}

void FormatFailingIoctls(const ControllerDescription& description,
                         std::vector<std::string>* values) {
    for (const IoctlFailure& failure : description.faults.failingIoctls) {
        std::string value = std::string(NameOf(kIoctlKinds, static_cast<uint8_t>(failure.kind))) +
                            " " + std::string(ErrorName(failure.error));
        if (failure.function)
            value += " " + std::string(kFunctionField) + HexText(*failure.function, 2);
        values->push_back(value);
    }
}

// reply_status = function=<n> status=<n> [loginfo=<n>] [page_type=<n>] [page_number=<n>]
//                [ext_page_type=<n>] [action=<n>]
bool AddReplyStatus(std::string_view value, ControllerDescription* description, std::string* why) {
    ReplyStatusFault fault;
    bool haveFunction = false;
    bool haveStatus = false;
    std::set<std::string_view> seen;
    for (std::string_view word : SplitBlanks(value)) {
        size_t equals = word.find('=');
        std::string_view name = word.substr(0, equals);
        std::string_view number = equals == std::string_view::npos ? "" : word.substr(equals + 1);
        uint64_t n = 0;
        uint64_t max = name == "loginfo" ? 0xFFFFFFFF : name == "status" ? 0xFFFF : 0xFF;
        if (!seen.insert(name).second || !ParseNumber(number, max, &n)) {
            *why = "\"" + std::string(word) + "\" is not a name=number pair of this fault";
            return false;
        }
        if (name == "function") {
            fault.function = static_cast<uint8_t>(n);
            haveFunction = true;
        } else if (name == "status") {
            fault.iocStatus = static_cast<uint16_t>(n);
            haveStatus = true;
        } else if (name == "loginfo") {
            fault.iocLogInfo = static_cast<uint32_t>(n);
        } else if (name == "page_type") {
            fault.pageType = static_cast<uint8_t>(n);
        } else if (name == "page_number") {
            fault.pageNumber = static_cast<uint8_t>(n);
        } else if (name == "ext_page_type") {
            fault.extPageType = static_cast<uint8_t>(n);
        } else if (name == "action") {
            fault.action = static_cast<uint8_t>(n);
        } else {
            *why = "\"" + std::string(name) + "\" is not a field of reply_status";
            return false;
        }
    }
    if (!haveFunction || !haveStatus) {
        *why = "reply_status needs function= and status=";
        return false;
    }
    // Only configuration requests name a page.
    if ((fault.pageType || fault.pageNumber || fault.extPageType) && fault.function != 0x04) {
        *why = "page_type, page_number and ext_page_type go with function=0x04 only";
        return false;
    }
    if (fault.action && fault.function != 0x04) {
        *why = "action goes with function=0x04 only";
        return false;
    }
    description->faults.replyStatuses.push_back(fault);
    return true;
}

void FormatReplyStatuses(const ControllerDescription& description,
                         std::vector<std::string>* values) {
    for (const ReplyStatusFault& fault : description.faults.replyStatuses) {
        std::string text =
            "function=" + HexText(fault.function, 2) + " status=" + HexText(fault.iocStatus, 4);
        if (fault.iocLogInfo) text += " loginfo=" + HexText(fault.iocLogInfo, 8);
        if (fault.pageType) text += " page_type=" + HexText(*fault.pageType, 2);
        if (fault.pageNumber) text += " page_number=" + std::to_string(*fault.pageNumber);
        if (fault.extPageType) text += " ext_page_type=" + HexText(*fault.extPageType, 2);
        if (fault.action) text += " action=" + std::to_string(*fault.action);
        values->push_back(text);
    }
}

// firmware_fault = <FWVersion> fault | <FWVersion> link_lost [phy=<n>]
bool AddFirmwareFault(std::string_view value, ControllerDescription* description,
                      std::string* why) {
    std::vector<std::string_view> words = SplitBlanks(value);
    FirmwareFault fault;
    uint64_t number = 0;
    if (words.size() < 2 || !ParseNumber(words[0], 0xFFFFFFFF, &number)) {
        *why = "expected a FWVersion, then fault or link_lost";
        return false;
    }
    fault.fwVersion = static_cast<uint32_t>(number);
    constexpr std::string_view kPhyField = "phy=";
    if (words[1] == "fault" && words.size() == 2) {
        fault.effect = FirmwareFaultEffect::kFault;
    } else if (words[1] == "link_lost" && words.size() <= 3) {
        fault.effect = FirmwareFaultEffect::kLinkLost;
        if (words.size() == 3) {
            if (!words[2].starts_with(kPhyField) ||
                !ParseNumber(words[2].substr(kPhyField.size()), 0xFF, &number)) {
                *why = "\"" + std::string(words[2]) + "\" is not phy=<number up to 255>";
                return false;
            }
            fault.phy = static_cast<uint8_t>(number);
        }
    } else {
        *why = "expected fault, or link_lost with an optional phy=<n>";
        return false;
    }
    description->faults.firmwareFaults.push_back(fault);
    return true;
}

void FormatFirmwareFaults(const ControllerDescription& description,
                          std::vector<std::string>* values) {
    for (const FirmwareFault& fault : description.faults.firmwareFaults) {
        std::string value = HexText(fault.fwVersion, 8);
        if (fault.effect == FirmwareFaultEffect::kFault) {
            value += " fault";
        } else {
            value += " link_lost";
            if (fault.phy) value += " phy=" + std::to_string(*fault.phy);
        }
        values->push_back(value);
    }
}

using C = ControllerDescription;

// In the order of LAB.md, which is also the order a description is written in.
constexpr KeyRule<C> kControllerKeys[] = {
    NumberKey<C, &C::pciDeviceId, 0xFFFF, 4>("pci_device_id"),
    NumberKey<C, &C::pciRevision, 0xFF, 2>("pci_revision"),
    NumberKey<C, &C::subsystemVendorId, 0xFFFF, 4>("subsystem_vendor_id"),
    NumberKey<C, &C::subsystemDeviceId, 0xFFFF, 4>("subsystem_device_id"),
    NumberKey<C, &C::pciBus, 0xFFFFFF, 2>("pci_bus"),
    NumberKey<C, &C::pciDevice, 0x1F, kDecimal>("pci_device"),
    NumberKey<C, &C::pciFunction, 0x7, kDecimal>("pci_function"),
    NumberKey<C, &C::adapterType, 0xFFFFFFFF, 8>("adapter_type"),
    NumberKey<C, &C::port, 0xFFFFFFFF, kDecimal>("port"),
    NumberKey<C, &C::numDevices, 0xFFFFFFFF, kDecimal>("num_devices"),
    NumberKey<C, &C::hostId, 0xFF, kDecimal>("host_id"),
    NumberKey<C, &C::biosVersion, 0xFFFFFFFF, 8>("bios_version"),
    NumberKey<C, &C::busChangeEvent, 0xFF, kDecimal>("bus_change_event"),
    NumberKey<C, &C::adapterWord, 0xFFFFFFFF, 8>("adapter_word"),
    {"driver_version", SetDriverVersion, FormatDriverVersion},
    NumberKey<C, &C::msgVersion, 0xFFFF, 4>("msg_version"),
    NumberKey<C, &C::productId, 0xFFFF, 4>("product_id"),
    NumberKey<C, &C::fwVersion, 0xFFFFFFFF, 8>("fw_version"),
    NumberKey<C, &C::numberOfPorts, 0xFF, kDecimal>("number_of_ports"),
    NumberKey<C, &C::iocExceptions, 0xFFFF, 4>("ioc_exceptions"),
    // Regions are held in memory while a request works on them; 64 MiB keeps that sane.
    NumberKey<C, &C::flashSize, 0x4000000, 6>("flash_size"),
    {"phy_link_rates", SetPhyLinkRates, FormatPhyLinkRates},
    StateKey<C>({"ioc_state", SetIocState, FormatIocState}),
    StateKey(FlagKey<C, &C::pendingFirmware>("pending_firmware")),
    {"fail_ioctl", AddFailingIoctl, FormatFailingIoctls, true},
    {"reply_status", AddReplyStatus, FormatReplyStatuses, true},
    FaultFlagKey<&Faults::downloadWritesNothing>("download_writes_nothing"),
    FaultFlagKey<&Faults::uploadCorrupt>("upload_corrupt"),
    FaultFlagKey<&Faults::failReset>("fail_reset"),
    {"firmware_fault", AddFirmwareFault, FormatFirmwareFaults, true},
};

bool SetDriverModule(std::string_view value, Machine* machine, std::string* why) {
    uint8_t driver = 0;
    if (!LookUp(kDriverModules, value, &driver, why)) return false;
    machine->driver = static_cast<DriverModule>(driver);
    return true;
}

void FormatDriverModule(const Machine& machine, std::vector<std::string>* values) {
    values->emplace_back(DriverModuleText(machine.driver));
}

constexpr KeyRule<Machine> kMachineKeys[] = {
    {"driver", SetDriverModule, FormatDriverModule},
    StateKey(FlagKey<Machine, &Machine::driverLoaded>("driver_loaded")),
    FlagKey<Machine, &Machine::driverNode>("driver_node"),
    StateKey(FlagKey<Machine, &Machine::mptctlNodeMade>("mptctl_node_made")),
    FlagKey<Machine, &Machine::failModuleLoad>("fail_module_load"),
};

template <typename Description, size_t N>
bool ApplyKeys(const KeyRule<Description> (&rules)[N], std::string_view text,
               Description* description, TextProblem* problem) {
    std::vector<KeyValueLine> lines;
    if (!ParseKeyValueText(text, &lines, problem)) return false;
    std::set<std::string> seen;
    for (const KeyValueLine& line : lines) {
        const KeyRule<Description>* rule = nullptr;
        for (const KeyRule<Description>& candidate : rules) {
            if (candidate.key == line.key) rule = &candidate;
        }
        if (!rule) {
            *problem = {line.line, "unknown key \"" + line.key + "\""};
            return false;
        }
        if (!rule->repeatable && !seen.insert(line.key).second) {
            *problem = {line.line, "\"" + line.key + "\" is given twice"};
            return false;
        }
        std::string why;
        if (!rule->set(line.value, description, &why)) {
            *problem = {line.line, line.key + " = " + line.value + ": " + why};
            return false;
        }
    }
    return true;
}

template <typename Description, size_t N>
std::string FormatKeys(const KeyRule<Description> (&rules)[N], const Description& description,
                       std::string_view heading) {
    std::string text;
    text.append("# ").append(heading).append("\n");
    std::vector<std::string> values;
    for (const KeyRule<Description>& rule : rules) {
        values.clear();
        rule.format(description, &values);
        for (const std::string& value : values) {
            text.append(rule.key).append(" = ").append(value).append("\n");
        }
    }
    return text;
}

template <typename Description, size_t N>
KeyValues StateValues(const KeyRule<Description> (&rules)[N], const Description& description) {
    KeyValues state;
    std::vector<std::string> values;
    for (const KeyRule<Description>& rule : rules) {
        if (!rule.state) continue;
        values.clear();
        rule.format(description, &values);
        for (std::string& value : values) state.emplace_back(rule.key, std::move(value));
    }
    return state;
}

}  // namespace

bool ParseMachineDescription(std::string_view text, Machine* machine, TextProblem* problem) {
    *machine = Machine{};
    return ApplyKeys(kMachineKeys, text, machine, problem);
}

bool ParseControllerDescription(std::string_view text, ControllerDescription* description,
                                TextProblem* problem) {
    *description = ControllerDescription{};
    return ApplyKeys(kControllerKeys, text, description, problem);
}

std::string FormatMachineDescription(const Machine& machine) {
    return FormatKeys(kMachineKeys, machine, "The machine of this lab (LAB.md, \"machine.conf\").");
}

std::string FormatControllerDescription(const ControllerDescription& description,
                                        std::string_view heading) {
    return FormatKeys(kControllerKeys, description, heading);
}

KeyValues MachineStateValues(const Machine& machine) {
    return StateValues(kMachineKeys, machine);
}

KeyValues ControllerStateValues(const ControllerDescription& description) {
    return StateValues(kControllerKeys, description);
}

}  // namespace emu
