#include "flash/lab/lab_write.h"

#include <system_error>

#include "flash/lab/lab_description.h"
#include "flash/lab/lab_files.h"
#include "flash/lab/page_files.h"
#include "flash/lab/region_files.h"

namespace emu {
bool WriteLabFile(const std::filesystem::path& path, std::string_view contents) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return !error && WriteFileAtomically(path, contents);
}

bool WriteControllerFiles(const std::filesystem::path& root, const Controller& controller,
                          const RegionContents& regions, std::string_view heading) {
    Controller placed = controller;
    placed.dir = root / ("ioc" + std::to_string(controller.iocNumber));
    bool written = WriteLabFile(placed.dir / "controller.conf",
                                FormatControllerDescription(controller.description, heading));
    for (const auto& [key, page] : controller.pages) {
        for (size_t copy = 0; copy < kPageCopies; ++copy) {
            if (page.copies[copy]) {
                written = written && SavePageCopy(placed, key, static_cast<PageCopy>(copy),
                                                  *page.copies[copy]);
            }
        }
    }
    for (const auto& [imageType, bytes] : regions) {
        const char* name = RegionFileName(imageType);
        written = written && name && WriteLabFile(placed.dir / name, bytes);
    }
    return written;
}

}  // namespace emu
