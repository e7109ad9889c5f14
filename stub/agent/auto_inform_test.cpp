// Inform mode through the scripted host: the inform file's token decides, the dialog gets the
// texts and sizes of both files, and a shown text counts as the installed version.
#include "stub/agent/auto_inform.h"

#include <gtest/gtest.h>

#include "stub/agent/cycle_test_support.h"
#include "stub/package/package_token.h"

namespace {

struct InformFixture : CycleFixture {
    explicit InformFixture(const std::string& token) {
        OfferUpdate();
        host.info["General/AutoInform"] = "1";
        host.info["AutoInform/NameOfInformFile"] = "news.txt";
        host.info["AutoInform/DownloadURL_INFORM"] = "http://site/get";
        host.remote["http://site/up/news.txt"] = "a|" + EncodeToken(token, 3) + "|b|c|The news";
    }
};

TEST(AutoInform, ShowsTheTextAndRecordsTheVersion) {
    InformFixture f("T0KEN");
    f.host.info["AutoInform/AutoInformW"] = "500";
    f.host.original["AutoUpdate/s35"] = "Get it";
    f.host.original["MsgBox/FontName"] = "Arial";
    EXPECT_TRUE(PerformAutoInform(f.cycle));
    ASSERT_EQ(1u, f.host.informs.size());
    const InformDialogSettings& shown = f.host.informs[0];
    EXPECT_EQ("New Version", shown.title);
    EXPECT_EQ("Get it", shown.buttonCaption);
    EXPECT_EQ("Arial", shown.fontName);
    EXPECT_EQ(8, shown.fontSize);
    EXPECT_EQ(500, shown.width);
    EXPECT_EQ(360, shown.height);
    EXPECT_FALSE(shown.rightToLeft);
    EXPECT_EQ("http://site/get", shown.link);
    EXPECT_EQ("The news", shown.text);
    EXPECT_EQ("121", f.host.original["OriginalSetup/VersionOriginal"]);
    EXPECT_EQ(Lines({"77 ==== PerformAutoInform-1 ====", "77 ==== PerformAutoInform-2 ====",
                     "77 DownloadFileAU: http://site/up\\news.txt",
                     "77 ==== PerformAutoInform-3 ====", "77 ==== PerformAutoInform-4 ===="}),
              f.host.Traces());
    EXPECT_EQ(Lines({"41 1", "41 2"}), f.host.Only("peer "));
    EXPECT_EQ("PerformAutoInform() - START ", f.host.Logs().front());
    EXPECT_EQ("PerformAutoInform() - END TRUE", f.host.Logs().back());
}

TEST(AutoInform, NothingRecordedUnlessShown) {
    const struct {
        const char* name;
        const char* token;
        bool dialogShows;
        size_t dialogs;
    } cases[] = {
        {"other token", "OTHER", true, 0},
        {"dialog not shown", "T0KEN", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InformFixture f(c.token);
        f.host.informShown = c.dialogShows;
        EXPECT_FALSE(PerformAutoInform(f.cycle));
        EXPECT_EQ(c.dialogs, f.host.informs.size());
        EXPECT_EQ("120", f.host.original["OriginalSetup/VersionOriginal"]);
        EXPECT_EQ("PerformAutoInform() - END FALSE", f.host.Logs().back());
    }
}

TEST(AutoInform, MissingLocationOrNameEndsAtOnce) {
    for (const char* key : {"NewSetup/DownloadURL_UPDATE", "AutoInform/NameOfInformFile"}) {
        SCOPED_TRACE(key);
        InformFixture f("T0KEN");
        f.host.info.erase(key);
        EXPECT_FALSE(PerformAutoInform(f.cycle));
        EXPECT_EQ(
            Lines({"log PerformAutoInform() - START ", "trace 77 ==== PerformAutoInform-1 ====",
                   "log PerformAutoInform() - END FALSE"}),
            f.host.events);
    }
}

}  // namespace
