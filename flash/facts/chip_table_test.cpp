#include "flash/facts/chip_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The names are built from the table at compile time; every family's first and last stepping
// and both device ids of a model must come out right.
TEST(ChipTable, StepNamesJoinModelAndSteppingCode) {
    const struct {
        uint16_t device;
        uint8_t revision;
        const char* name;
    } cases[] = {
        {0x0050, 1, "T410(A2)"},  {0x0051, 3, "T410(A4)"},  {0x0054, 0, "T420(A0)"},
        {0x0055, 2, "T420(B1)"},  {0x0056, 0, "T410E(A0)"}, {0x0057, 16, "T410E(C0)"},
        {0x0058, 2, "T420E(B1)"}, {0x0059, 8, "T420E(B3)"}, {0x0060, 1, "T470(B0)"},
        {0x0062, 4, "T470(C2)"},
    };
    for (const auto& c : cases) {
        const char* name = ChipStepName(c.device, c.revision);
        ASSERT_NE(name, nullptr) << std::hex << c.device << " " << int{c.revision};
        EXPECT_STREQ(name, c.name);
    }
}

TEST(ChipTable, UnknownDevicesAndUnlistedRevisionsHaveNoName) {
    EXPECT_EQ(ChipStepName(0x0070, 1), nullptr);
    EXPECT_EQ(ChipStepName(0x0050, 0), nullptr);  // T410 starts at revision 1
    EXPECT_EQ(ChipStepName(0x0058, 3), nullptr);  // T4x0E revisions are bits
    EXPECT_EQ(ChipStepName(0x0062, 5), nullptr);
    uint32_t seqCode = 0;
    EXPECT_FALSE(SeqCodeVersionFor(0x0058, 3, &seqCode));
    EXPECT_FALSE(SeqCodeVersionFor(0x0070, 1, &seqCode));
}

TEST(ChipTable, OnlyTheT470IsRaidOnChip) {
    for (const ChipModel& model : ChipModels()) {
        const bool t470 = model.family == kChipFamilyT470;
        EXPECT_EQ(IsRaidOnChip(model.deviceId), t470) << model.name;
        EXPECT_EQ(IsRaidOnChip(model.secondDeviceId), t470) << model.name;
    }
    EXPECT_FALSE(IsRaidOnChip(0x0070));
}

// Every model's ids and 0x005C, which has no model row; nothing else, 0x005A and 0x005E (SAS
// controllers the driver serves) included.
TEST(ChipTable, BiosImagesNameTheModelsAndOneUnnamedController) {
    const std::set<uint16_t> accepted = {0x0050, 0x0051, 0x0054, 0x0055, 0x0056, 0x0057,
                                         0x0058, 0x0059, 0x005C, 0x0060, 0x0062};
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        EXPECT_EQ(IsBiosImageDevice(static_cast<uint16_t>(id)), accepted.contains(id))
            << std::hex << id;
    }
    EXPECT_EQ(FindChipModelByDevice(0x005C), nullptr) << "it stays without a name";
}
