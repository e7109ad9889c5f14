// Arbitrary text as a publisher's information file, edited: what was set is what the agents read.
#include <cstdint>
#include <string>

#include "stub/channel/profile_text.h"
#include "tools/package_builder/info_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string set = SetProfileValue(text, "Channel", "Serial", "7");
    if (ProfileValue(set, "Channel", "Serial") != "7") __builtin_trap();
    if (ProfileValue(RemoveProfileValue(set, "Channel", "Serial"), "Channel", "Serial"))
        __builtin_trap();
    return 0;
}
