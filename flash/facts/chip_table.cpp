#include "flash/facts/chip_table.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

constexpr ChipStepping kT410Steppings[] = {{1, 0xA2}, {2, 0xA3}, {3, 0xA4}};
constexpr ChipStepping kT420Steppings[] = {{0, 0xA0}, {1, 0xB0}, {2, 0xB1}};
constexpr ChipStepping kT4x0ESteppings[] = {{0, 0xA0}, {1, 0xB0}, {2, 0xB1},
                                            {4, 0xB2}, {8, 0xB3}, {0x10, 0xC0}};
constexpr ChipStepping kT470Steppings[] = {{1, 0xB0}, {2, 0xC0}, {3, 0xC1}, {4, 0xC2}};

constexpr ChipFamilyRow kChipFamilies[] = {
    {kChipFamilyT410, "T410", kChipCodeT410, kT410Steppings},
    {kChipFamilyT420, "T420", kChipCodeT420, kT420Steppings},
    {kChipFamilyT4x0E, "T4x0E", kChipCodeT4x0E, kT4x0ESteppings},
    {kChipFamilyT470, "T470", kChipCodeT470, kT470Steppings},
};

constexpr ChipModel kChipModels[] = {
    {"T410", 0x0050, 0x0051, kChipFamilyT410},   {"T420", 0x0054, 0x0055, kChipFamilyT420},
    {"T410E", 0x0056, 0x0057, kChipFamilyT4x0E}, {"T420E", 0x0058, 0x0059, kChipFamilyT4x0E},
    {"T470", 0x0062, 0x0060, kChipFamilyT470},
};

// SAS controllers without a model row whose BIOS images tessel still flashes.
constexpr uint16_t kBiosOnlyDeviceIds[] = {0x005C};

// "T420E(B1)": the model's name and the stepping code in hex, built once for every row.
constexpr size_t kMaxSteppings = 6;
struct StepName {
    char text[12];
};
using ModelStepNames = std::array<StepName, kMaxSteppings>;

constexpr ModelStepNames StepNamesOf(const ChipModel& model) {
    ModelStepNames names{};
    const ChipFamilyRow* family = nullptr;
    for (const ChipFamilyRow& row : kChipFamilies) {
        if (row.family == model.family) family = &row;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t s = 0; s < family->steppings.size(); ++s) {
        char* out = names[s].text;
        size_t at = 0;
        for (const char* c = model.name; *c; ++c) out[at++] = *c;
        out[at++] = '(';
        out[at++] = kHex[family->steppings[s].code >> 4];
        out[at++] = kHex[family->steppings[s].code & 0xF];
        out[at++] = ')';
    }
    return names;
}

constexpr auto kStepNames = [] {
    std::array<ModelStepNames, std::size(kChipModels)> names{};
    for (size_t m = 0; m < std::size(kChipModels); ++m) names[m] = StepNamesOf(kChipModels[m]);
    return names;
}();

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::span<const ChipModel> ChipModels() {
    return kChipModels;
}

const ChipModel* FindChipModel(std::string_view name) {
    for (const ChipModel& model : kChipModels) {
        if (SameName(model.name, name)) return &model;
    }
    return nullptr;
}

const ChipModel* FindChipModelByDevice(uint16_t deviceId) {
    for (const ChipModel& model : kChipModels) {
        if (model.deviceId == deviceId || model.secondDeviceId == deviceId) return &model;
    }
    return nullptr;
}

const ChipFamilyRow* FindChipFamily(uint8_t family) {
    for (const ChipFamilyRow& row : kChipFamilies) {
        if (row.family == family) return &row;
    }
    return nullptr;
}

const ChipStepping* FindStepping(const ChipFamilyRow& family, uint8_t pciRevision) {
    for (const ChipStepping& stepping : family.steppings) {
        if (stepping.pciRevision == pciRevision) return &stepping;
    }
    return nullptr;
}

bool SeqCodeVersionFor(uint16_t deviceId, uint8_t pciRevision, uint32_t* seqCode) {
    const ChipModel* model = FindChipModelByDevice(deviceId);
    const ChipFamilyRow* family = model ? FindChipFamily(model->family) : nullptr;
    const ChipStepping* stepping = family ? FindStepping(*family, pciRevision) : nullptr;
    if (!stepping) return false;
    *seqCode = uint32_t{family->chipCode} << 8 | stepping->code;
    return true;
}

const char* ChipStepName(uint16_t deviceId, uint8_t pciRevision) {
    const ChipModel* model = FindChipModelByDevice(deviceId);
    const ChipFamilyRow* family = model ? FindChipFamily(model->family) : nullptr;
    const ChipStepping* stepping = family ? FindStepping(*family, pciRevision) : nullptr;
    if (!stepping) return nullptr;
    const auto m = static_cast<size_t>(model - kChipModels);
    const auto s = static_cast<size_t>(stepping - family->steppings.data());
    return kStepNames[m][s].text;
}

bool IsRaidOnChip(uint16_t deviceId) {
    const ChipModel* model = FindChipModelByDevice(deviceId);
    return model && model->family == kChipFamilyT470;
}

bool IsBiosImageDevice(uint16_t deviceId) {
    for (uint16_t id : kBiosOnlyDeviceIds) {
        if (id == deviceId) return true;
    }
    return FindChipModelByDevice(deviceId) != nullptr;
}
