// Lab files on the disk: never written through a link, listings that fail reported.
#include "flash/lab/lab_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "flash/lab/lab_directory.h"
#include "flash/lab/page_files.h"
#include "flash/lab/testing/failing_readdir.h"

namespace emu {
namespace {

namespace fs = std::filesystem;

class LabFilesTest : public testing::Test {
  protected:
    LabFilesTest() {
        char pattern[] = "/tmp/lab-files-XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "lab");
        fs::create_directories(root_ / "elsewhere");
        Put(root_ / "elsewhere/victim", "not to be changed");
    }
    ~LabFilesTest() override { fs::remove_all(root_); }

    static void Put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path Lab(const std::string& relative = "") const { return root_ / "lab" / relative; }
    fs::path Victim() const { return root_ / "elsewhere/victim"; }

    fs::path root_;
};

// Whatever holds the temporary's name, "<name>.tmp.<pid>" of this process, is never written
// through: a link planted there, or an earlier process's leftover under the same process id.
TEST_F(LabFilesTest, TheTemporaryIsCreatedAfreshWhateverHoldsItsName) {
    const fs::path target = Lab("controller.conf");
    const fs::path temporary = Lab(TemporaryFileName("controller.conf"));
    const struct {
        const char* name;
        void (*plant)(const fs::path& temporary, const fs::path& victim);
        bool written;
    } cases[] = {
        {"a link to another file",
         [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); }, true},
        {"a link to nowhere",
         [](const fs::path& t, const fs::path& v) { fs::create_symlink(v.string() + ".new", t); },
         true},
        {"a leftover file", [](const fs::path& t, const fs::path&) { Put(t, "half a"); }, true},
        {"a directory", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(target, "old\n");
        c.plant(temporary, Victim());
        EXPECT_EQ(c.written, WriteFileAtomically(target, "new\n"));
        EXPECT_EQ(c.written ? "new\n" : "old\n", Get(target));
        EXPECT_EQ("not to be changed", Get(Victim()));
        EXPECT_FALSE(fs::exists(Victim().string() + ".new"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(!c.written, fs::exists(fs::symlink_status(temporary)));
        fs::remove_all(temporary);
    }
}

// A lab written as root into a directory a user names: a link where the lab or one of its
// directories should be is refused, whatever it points at.
TEST_F(LabFilesTest, NothingBelowARefusedLinkIsWritten) {
    fs::create_directories(Lab("captured/ioc0"));
    fs::create_directory_symlink(root_ / "elsewhere", Lab("captured/ioc0/pages"));
    fs::create_directory_symlink(root_ / "elsewhere", Lab("linked"));
    const struct {
        const char* name;
        fs::path dir;
        LabDirectory::Link link;
        fs::path relative;
        bool written;
    } cases[] = {
        {"a directory below", Lab("captured"), LabDirectory::Link::kRefuse, "ioc0/pages/victim",
         false},
        {"the directory itself", Lab("linked"), LabDirectory::Link::kRefuse, "victim", false},
        {"the directory itself, with a slash", Lab("linked/"), LabDirectory::Link::kRefuse,
         "victim", false},
        {"a lab the user linked", Lab("linked"), LabDirectory::Link::kFollow, "new", true},
        {"a name leaving the directory", Lab("captured"), LabDirectory::Link::kRefuse,
         "../elsewhere/victim", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LabDirectory dir(c.dir, c.link, true);
        EXPECT_EQ(c.written, dir.Write(c.relative, "changed", LabDirectory::Flush::kFile));
        EXPECT_EQ("not to be changed", Get(Victim()));
    }
    EXPECT_EQ("changed", Get(root_ / "elsewhere/new"));
}

// A page directory whose listing breaks off is a problem of the lab, reported with the directory,
// not an exception past the caller.
TEST_F(LabFilesTest, APageDirectoryThatCannotBeListedIsReported) {
    for (const char* name : {"09-0.current.hex", "09-1.current.hex", "09-2.current.hex"}) {
        fs::create_directories(Lab("pages"));
        Put(Lab("pages") / name, "00 01 02 03\n");
    }
    // Five entries with "." and "..": the first call opens the listing, a fourth comes after
    // the first entry and before the last whatever the order.
    for (const int calls : {0, 3}) {
        SCOPED_TRACE(calls);
        std::map<PageKey, Page> pages;
        fs::path file;
        TextProblem problem;
        bool loaded = true;
        {
            const ScopedReaddirFailure failure(calls);
            loaded = LoadPages(Lab("pages"), &pages, &file, &problem);
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(Lab("pages"), file);
        EXPECT_EQ("cannot be listed", problem.message);
    }
    std::map<PageKey, Page> pages;
    fs::path file;
    TextProblem problem;
    EXPECT_TRUE(LoadPages(Lab("pages"), &pages, &file, &problem)) << problem.message;
    EXPECT_EQ(3u, pages.size());
}

}  // namespace
}  // namespace emu
