#include "flash/frontend/option_table.h"

#include <cstring>

namespace {

// Row order matters: the first row with a matching name wins, and the last row is the terminator
// whose identifier cmd::kInvalid makes an argument spelled "INVALID" an invalid command.
constexpr CommandTableEntry kCommandTable[] = {
    {cmd::kAdvancedMode, 0x0000, "-o"},
    {cmd::kConcat, 0xD993, "-concat"},
    {cmd::kLog, 0x0021, "-l"},
    {cmd::kFlashFirmware, 0x0091, "-f"},
    {cmd::kFlashDownlevel, 0x0091, "-fwdown"},
    {cmd::kFlashBios, 0x0091, "-b"},
    {cmd::kChooseAdapter, 0x0001, "-c"},
    {cmd::kChooseByPci, 0x0021, "-cpci"},
    {cmd::kTestSsid, 0x0021, "-testssid"},
    {cmd::kSilent, 0x0000, "-s"},
    {cmd::kDebug, 0x0000, "-debug"},
    {cmd::kFirmwareAll, 0x0091, "-fwall"},
    {cmd::kBiosAll, 0x0091, "-biosall"},
    {cmd::kVpd, 0x0011, "-vpd"},
    {cmd::kShowVpd, 0x0000, "-showvpd"},
    {cmd::kSasAddress, 0x0021, "-sasadd"},
    {cmd::kScanChar, 0x0021, "-scanchar"},
    {cmd::kSasAddressHigh, 0x0021, "-sasaddhi"},
    {cmd::kAssembly, 0x0021, "-assem"},
    {cmd::kTracer, 0x0021, "-tracer"},
    {cmd::kErase, 0x0081, "-e"},
    {cmd::kHelp, 0x0000, "-?"},
    {cmd::kHelp, 0x0000, "-h"},
    {cmd::kList, 0x0000, "-list"},
    {cmd::kListAll, 0x0000, "-listall"},
    {cmd::kListSasAddress, 0x0000, "-listsasadd"},
    {cmd::kVersion, 0x0000, "-ver"},
    {cmd::kUploadFirmware, 0x00D1, "-ufirmware"},
    {cmd::kUploadBios, 0x00D1, "-ubios"},
    {cmd::kUploadNvdata, 0x00D1, "-unvdata"},
    {cmd::kUploadBackup, 0x00D1, "-ufwbackup"},
    {cmd::kUploadFlash, 0x00D1, "-uflash"},
    {cmd::kReset, 0x0000, "-reset"},
    {cmd::kResetAll, 0x0000, "-resetall"},
    {cmd::kFlashBiosAlt, 0x0091, "-biosalt"},
    {cmd::kTestFirmware, 0x0021, "-testfw"},
    {cmd::kTestBios, 0x0021, "-testbios"},
    {cmd::kTestLinkStatus, 0x0002, "-testls"},
    {cmd::kTestLinkAll, 0x0000, "-testlsall"},
    {cmd::kTestProductId, 0x0001, "-testprodid"},
    {cmd::kFlashOmbra, 0x0091, "-fwombra"},
    {cmd::kUploadOmbra, 0x00D1, "-ufwombra"},
    {cmd::kDetectFirmware, 0x0000, "-detectfw"},
    {cmd::kDetectBios, 0x0000, "-detectbsd"},
    {cmd::kOmbraMode, 0x0000, "-ombramode"},
    {cmd::kClearPersistent, 0x0001, "-clear"},
    {cmd::kJson, 0x0000, "-json"},
    {cmd::kMetrics, 0x0021, "-metrics"},
    {cmd::kInvalid, 0x0000, "INVALID"},
};

// Line counts are the pager's, not counted from the texts.
constexpr HelpEntry kHelpTable[] = {
    {cmd::kChooseAdapter,
     "-c x:\t\tChoose adapter by index.\n\t\tx = index of the adapter to choose.\n\n", 3, 0},
    {cmd::kChooseByPci,
     "-cpci x:\tChoose adapter by PCI Address.\n\t\tx = string indicating PCI Address.\n\t\tMust "
     "be in format bus:dev:func:segment (segment optional).\n\n",
     4, 0},
    {cmd::kTestSsid,
     "-testssid x:\tVerify adapter by SSVID and SSDID.\n\t\tx = string indicating SSVID and "
     "SSDID.\n\t\tMust be in format SSVID:SSDID.\n\n",
     4, 0},
    {cmd::kVerbose, "-verbose:\tSet output to verbose mode\n\n", 2, 0},
    {cmd::kSilent, "-s:\t\tSet output to silent mode.\n\n", 2, 0},
    {cmd::kLog, "-l x:\t\tLog all output to file.\n\t\tx = the name of the log file.\n\n", 3, 0},
    {cmd::kFlashFirmware, "-f x:\t\tFlash firmware image.\n\t\tx = the firmware file to flash.\n\n",
     3, 0},
    {cmd::kFirmwareAll,
     "-fwall x:\tFlash firmware image to all adapters.\n\t\tx = the firmware file to flash.\n\n", 3,
     0},
    {cmd::kFlashDownlevel,
     "-fwdown x:\tFlash down-level firmware image.\n\t\tx = the firmware file to flash.\n\n", 3, 0},
    {cmd::kFlashBios, "-b x:\t\tFlash BIOS image.\n\t\tx = the BIOS image to flash.\n\n", 3, 0},
    {cmd::kBiosAll,
     "-biosall x:\tFlash BIOS image to all adapters.\n\t\tx = the bios image to flash.\n\n", 3, 0},
    {cmd::kListAll, "-listall:\tList information on all Kelmar SAS Controllers found.\n\n", 2, 0},
    {cmd::kList,
     "-list:\t\tList detailed information about the selected Kelmar SAS controller.\n\n", 2, 0},
    {cmd::kListSasAddress,
     "-listsasadd:\tList the SAS address for the selected SAS controller.\n\n", 2, 0},
    {cmd::kUploadFirmware, "-ufirmware x:\t Upload the current firmware to file x.\n\n", 2, 0},
    {cmd::kUploadBios, "-ubios x:\t Upload the bios area to file x.\n\n", 2, 0},
    {cmd::kVersion, "-ver: \tDisplay the version information for Tessel.\n\n", 2, 0},
    {cmd::kOmbraMode, "-ombramode:\t\tEnables Ombra Mode to flash MPT FW using Host Boot\n\n", 2,
     1},
    {cmd::kCommandFileHelp,
     "@x:\tEnables the Execution of commands from a file.\n\tx=file contains commands to be "
     "executed.\n\n",
     2, 0},
    {cmd::kConcat,
     "-concat x y z:\tConcatenate NVDATA to a firmware image.\n\t\tx = firmware image to "
     "concatenate NVDATA to.\n\t\ty = NVDATA file to parse for concatenation.\n\t\tz = output file "
     "for the concatenated image.\n\n",
     5, 1},
    {cmd::kErase,
     "-e x:\t\tErase selected controller's flash.\n\t\tx = Segment(s) of flash to erase.\n\t\t 1 . "
     ". . Erase NVSRAM.\n\t\t 2 . . . Erase Backup Firmware.\n\t\t 3 . . . Erase Persistent "
     "Page.\n\t\t 4 . . . Manufacturing Pages.\n\t\t 5 . . . Boot Services.\n\t\t 6 . . . Clean "
     "Flash (erase all except manufacturing area).\n\t\t 7 . . . Erase Complete Flash.\n\n",
     10, 1},
    {cmd::kVpd,
     "-vpd x:\t\tProgram the selected controller with VPD.\n\t\tx = VPD file to parse.\n\n", 3, 1},
    {cmd::kShowVpd,
     "-showvpd:\tDisplays contents of the Vital Product Data for the\n\t\tselected SAS "
     "controller.\n\n",
     3, 1},
    {cmd::kSasAddress,
     "-sasadd x:\tProgram the selected controller with a SAS Address.\n\t\tx = SAS Address to "
     "program.\n\n",
     3, 1},
    {cmd::kScanChar,
     "-scanchar x:\tDefine the character that denotes the start of a valid sas address.\n\t\tx = "
     "the final character preceeding the sas address.\n",
     3, 1},
    {cmd::kSasAddressHigh,
     "-sasaddhi x:\tProgram the selected controller with a partial SAS Address.\n\t\tx = First 7 "
     "bytes of the SAS Address to program.\n\tUser will be prompted for remaining bytes of the SAS "
     "address\n\n",
     4, 1},
    {cmd::kAssembly,
     "-assem x:\tProgram the selected controller with an assembly value.\n\t\tx = Assembly "
     "value.\n\n",
     3, 1},
    {cmd::kTracer,
     "-tracer x:\tProgram the selected controller with a board tracer.\n\t\tx = Tracer value.\n\n",
     5, 1},
    {cmd::kUploadNvdata, "-unvdata x:\t Upload the current nvdata to file x.\n\n", 2, 1},
    {cmd::kUploadBackup, "-ufwbackup x:\t Upload the backup fw area to file x.\n\n", 2, 1},
    {cmd::kUploadFlash, "-uflash x:\t Upload the entire flash contents to file x.\n\n", 2, 1},
    {cmd::kReset, "-reset \t\t Reset selected adapter.\n\n", 2, 1},
    {cmd::kResetAll, "-resetall \t Reset all adapters.\n\n", 2, 1},
    {cmd::kFlashBiosAlt,
     "-biosalt x:\tFlash BIOS Alternate image.\n\t\tx = the BIOS image to flash.\n\n", 3, 1},
    {cmd::kTestFirmware,
     "-testfw x:\tTest firmware version.\n\t\tx = Firmware version to test in xx.xx.xx.xx "
     "format.\n\n",
     3, 1},
    {cmd::kTestBios,
     "-testbios x:\tTest bios version.\n\t\tx = BIOS version to test in xx.xx.xx.xx format.\n\n", 3,
     1},
    {cmd::kTestLinkStatus,
     "-testls x y:\tTest link status of a specific PHY.\n\t\tx = PHY number to test.\n\t\ty = Link "
     "status value. Valid values are:\n\t\t\t 0  -  Link Down\n\t\t\t 1  -  1.5 Gbps\n\t\t\t 2  -  "
     "3.0 Gbps\n\n",
     36, 1},
    {cmd::kTestLinkAll, "-testlsall \t\tList link state on all PHY's on selected controller.\n\n",
     2, 1},
    {cmd::kTestProductId,
     "-testprodid x:\t\tTest selected controller's product id against input.\n\t\tx = Product Id "
     "to test in 0x0000 format.\n\n",
     3, 1},
    {cmd::kFlashOmbra,
     "-fwombra x:\t\tFlash Ombra firmware image.\n\t\tx = the firmware file to flash.\n\n", 3, 1},
    {cmd::kUploadOmbra, "-ufwombra x:\t Upload the Ombra firmware to file x.\n\n", 2, 1},
    {cmd::kDetectFirmware,
     "-detectfw:\t Display Firmware Version of All the cards present in the system.\n\n", 2, 1},
    {cmd::kDetectBios,
     "-detectbsd:\t Display Bios Version of All the cards present in the system.\n\n", 2, 1},
    {cmd::kClearPersistent,
     "-clear x:\t Clear persistent table\n\t\t x = clear options.\n\t\t 1 . . . to clear all "
     "persistent device id.\n\t\t 2 . . . to clear device not present.\n\n",
     5, 1},
};

}  // namespace

std::span<const HelpEntry> HelpTable() {
    return kHelpTable;
}

uint32_t LookupOption(const char* name) {
    for (const CommandTableEntry& entry : kCommandTable) {
        if (std::strcmp(entry.name, name) == 0) return entry.identifier;
    }
    return 0;
}

const CommandTableEntry* FindCommandEntry(uint32_t identifier) {
    for (const CommandTableEntry& entry : kCommandTable) {
        if (entry.identifier == identifier) return &entry;
    }
    return nullptr;
}

const char* HelpText(uint32_t identifier) {
    for (const HelpEntry& entry : kHelpTable) {
        if (entry.identifier == identifier) return entry.text;
    }
    return "";
}
