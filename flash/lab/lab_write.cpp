#include "flash/lab/lab_write.h"

#include <filesystem>

#include "flash/lab/lab_description.h"
#include "flash/lab/page_files.h"
#include "flash/lab/region_files.h"

namespace emu {

bool WriteControllerFiles(const LabDirectory& root, const Controller& controller,
                          const RegionContents& regions, std::string_view heading) {
    constexpr auto kSync = LabDirectory::Flush::kFileAndDirectory;
    const std::filesystem::path dir = "ioc" + std::to_string(controller.iocNumber);
    bool written = root.Write(dir / "controller.conf",
                              FormatControllerDescription(controller.description, heading), kSync);
    for (const auto& [key, page] : controller.pages) {
        for (size_t copy = 0; copy < kPageCopies; ++copy) {
            if (!page.copies[copy]) continue;
            const auto which = static_cast<PageCopy>(copy);
            written = written && root.Write(dir / kPagesDirectory / PageFileName(key, which),
                                            PageFileText(key, which, *page.copies[copy]), kSync);
        }
    }
    for (const auto& [imageType, bytes] : regions) {
        const char* name = RegionFileName(imageType);
        written = written && name && root.Write(dir / name, bytes, kSync);
    }
    return written;
}

}  // namespace emu
