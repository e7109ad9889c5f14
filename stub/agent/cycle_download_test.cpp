// Downloads of the three cycle files through the scripted host: where each lands, the token check
// and the notices of each failure.
#include "stub/agent/cycle_download.h"

#include <gtest/gtest.h>

#include "stub/agent/cycle_test_support.h"
#include "stub/package/package_token.h"

namespace {

constexpr char kInfoUrl[] = "http://site/up/Product.info";
constexpr char kPackageUrl[] = "http://site/up/Update.exe";
constexpr char kPackagePath[] = "C:\\Agent\\Update.exe";
constexpr char kErrorPage[] = "<html><head><title>404 Not Found</title></head></html>";
constexpr char k404ForPackage[] =
    "<B>404 File Not Found...</B><P><P>URL:  http://site/up/Update.exe.<P><P>Please make sure the "
    "file is available and access is allowed to this file.";

struct Fetch {
    bool success;
    std::string error;
};
Fetch Download(CycleFixture& f, const std::string& base, const std::string& name,
               CycleFileKind kind) {
    Fetch fetch{};
    fetch.success = DownloadCycleFile(f.cycle, base, name, kind, &fetch.error);
    return fetch;
}

std::string InformFileFor(const std::string& token, const std::string& text) {
    return "x|" + EncodeToken(token, 7) + "|y|z|" + text;
}

TEST(CycleDownload, InformationFileFromTheSiteLandsInTheInfoPath) {
    CycleFixture f;
    f.host.remote[kInfoUrl] = "[NewSetup]\r\nVersionNew=121\r\n";
    const Fetch fetch = Download(f, "http://site/up", "Product.info", CycleFileKind::kInfo);
    EXPECT_TRUE(fetch.success);
    EXPECT_EQ("", fetch.error);
    EXPECT_EQ(Lines({"trace 77 DownloadFileAU: http://site/up\\Product.info", "log TestMode=FALSE",
                     "log Download START: http://site/up\\Product.info",
                     "status Downloading INFO File... (Tahoma 8 0)", "wait 500",
                     "download http://site/up/Product.info > memory", "wait 500",
                     "log Download END:   http://site/up/Product.info",
                     "file C:\\Agent\\Product.info (28 bytes)"}),
              f.host.events);
    EXPECT_EQ("[NewSetup]\r\nVersionNew=121\r\n", f.host.files["C:\\Agent\\Product.info"]);
}

TEST(CycleDownload, InformationFileFailures) {
    const struct {
        const char* name;
        const char* content;  // null: the site fails
        const char* siteError;
        bool confirmDownload;
        const char* error;
        const char* notice;  // attention box text, or null
    } cases[] = {
        {"site error", nullptr, "Unable to connect", false, "Unable to connect", nullptr},
        {"site error asks for a notice", nullptr, "Unable to connect", true, "Unable to connect",
         "http://site/up/Product.info<P><P>Unable to Download File!"},
        {"error page", kErrorPage, nullptr, false,
         "<B>404 File Not Found...</B><P><P>URL:  http://site/up/Product.info.<P><P>Please make "
         "sure the file is available and access is allowed to this file.",
         nullptr},
        {"empty file", "", nullptr, true, "", nullptr},
        // An error beginning with "3" is not reported.
        {"error beginning with 3", nullptr, "302 moved", true, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CycleFixture f;
        if (c.content) f.host.remote[kInfoUrl] = c.content;
        if (c.siteError) f.host.downloadErrors[kInfoUrl] = c.siteError;
        if (c.confirmDownload) f.Set(kConfirmDownload, 1);
        const Fetch fetch = Download(f, "http://site/up", "Product.info", CycleFileKind::kInfo);
        EXPECT_FALSE(fetch.success);
        EXPECT_EQ(c.error, fetch.error);
        // The file is replaced even by nothing.
        EXPECT_EQ(1u, f.host.files.count("C:\\Agent\\Product.info"));
        const std::vector<std::string> boxes = f.host.Only("box ");
        if (c.notice) {
            EXPECT_EQ(std::vector<std::string>{std::string("attention 0 ") + c.notice}, boxes);
            EXPECT_EQ(std::string("ATTENTION: ") + c.notice, f.host.Logs().back());
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST(CycleDownload, PackageFromTheSiteCarryingTheOwnToken) {
    CycleFixture f;
    f.Set(kConfirmDownload, 1);
    f.host.remote[kPackageUrl] = TokenPackage("T0KEN");
    const Fetch fetch = Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage);
    EXPECT_TRUE(fetch.success);
    // Shown while it downloads because the user was asked first.
    EXPECT_EQ(Lines({"trace 77 DownloadFileAU: http://site/up\\Update.exe", "log TestMode=FALSE",
                     "log Download START: http://site/up\\Update.exe", "show",
                     "status Downloading UPDATE File... (Tahoma 8 0)", "wait 500",
                     "download http://site/up/Update.exe > C:\\Agent\\Update.exe", "wait 500",
                     "hide", "log Download END:   http://site/up/Update.exe"}),
              f.host.events);
    EXPECT_EQ(TokenPackage("T0KEN"), f.host.files[kPackagePath]);
}

TEST(CycleDownload, PackageWithAnotherTokenIsDeletedAndReported) {
    const struct {
        const char* name;
        std::string content;
        const char* error;
    } cases[] = {
        {"other token", TokenPackage("OTHER"), "Bad Secret Token!"},
        {"error page", kErrorPage, k404ForPackage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CycleFixture f;
        f.host.remote[kPackageUrl] = c.content;
        const Fetch fetch =
            Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage);
        EXPECT_FALSE(fetch.success);
        EXPECT_EQ(c.error, fetch.error);
        EXPECT_EQ(0u, f.host.files.count(kPackagePath));
        EXPECT_EQ(std::string("ERROR: ") + c.error, f.host.Logs().back());
        EXPECT_EQ(std::vector<std::string>{std::string("error 0 ") + c.error}, f.host.Only("box "));
        EXPECT_EQ("Error", f.host.boxes[0].caption);
        EXPECT_EQ("|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|", f.host.boxes[0].buttons);
    }
}

TEST(CycleDownload, PackageFromATestDirectoryIsCopiedWithTokenProgress) {
    CycleFixture f;
    f.vars.testMode = true;
    f.vars.testSource = "E:\\test";
    f.Set(kConfirmDownload, 1);
    f.host.original["AutoUpdate/s32"] = "Fetching";
    f.host.original["MsgBox/FontName"] = "Arial";
    f.host.original["MsgBox/FontSize"] = "10";
    f.host.original["MsgBox/CharSet"] = "177";
    f.host.files["E:\\test\\Update.exe"] = TokenPackage("T0KEN");
    const Fetch fetch = Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage);
    EXPECT_TRUE(fetch.success);
    std::vector<std::string> expected =
        Lines({"trace 77 DownloadFileAU: E:\\test\\Update.exe", "log TestMode=TRUE",
               "log Download START: E:\\test\\Update.exe", "show", "status Fetching (Arial 10 177)",
               "copy E:\\test\\Update.exe > C:\\Agent\\Update.exe", "progress start 0 10"});
    // Ten steps 300 ms apart on the bars, though the file is there at once.
    for (int i = 0; i < 10; ++i) expected.insert(expected.end(), {"wait 300", "progress step"});
    expected.insert(expected.end(),
                    {"progress end", "hide", "log Download END:   E:\\test\\Update.exe"});
    EXPECT_EQ(expected, f.host.events);
}

TEST(CycleDownload, LocalFailuresNameTheLocation) {
    for (const std::string source : {"E:\\test", "\\\\srv\\share"}) {
        SCOPED_TRACE(source);
        CycleFixture f;
        f.vars.testMode = true;
        f.vars.testSource = source;
        f.Set(kConfirmDownload, 1);
        f.host.files[source + "\\Update.exe"] = TokenPackage("OTHER");
        EXPECT_FALSE(
            Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage).success);
        EXPECT_EQ((std::vector<std::string>{
                      "error 0 Bad Secret Token!",
                      "attention 0 " + source + "\\Update.exe<P><P>File not Found!"}),
                  f.host.Only("box "));
    }
}

TEST(CycleDownload, StoppedDownloadSaysAborted) {
    CycleFixture f;
    f.Set(kConfirmDownload, 1);
    f.host.original["AutoUpdate/s3"] = "[s3]";
    f.host.stopDuringDownload = true;
    const Fetch fetch = Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage);
    EXPECT_FALSE(fetch.success);
    EXPECT_EQ(std::vector<std::string>{"attention 0 [s3]"}, f.host.Only("box "));
    EXPECT_EQ("ATTENTION: [s3]", f.host.Logs().back());
}

// A package that cannot be had fails the token check like a foreign one, and with confirmations
// on, the notice names where it was looked for. A package left from an earlier run changes
// nothing.
TEST(CycleDownload, NothingFetchedIsReported) {
    const struct {
        const char* name;
        bool testMode;
        bool earlierPackage;
        bool confirmDownload;
        const char* notice;  // attention box text, or null
    } cases[] = {
        {"missing from the test source", true, false, true,
         "E:\\test\\Update.exe<P><P>File not Found!"},
        {"earlier package in the agent directory", true, true, true,
         "E:\\test\\Update.exe<P><P>File not Found!"},
        {"no confirmations", true, false, false, nullptr},
        {"no connection", false, false, true,
         "http://site/up\\Update.exe<P><P>Unable to Download File!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CycleFixture f;
        f.vars.testMode = c.testMode;
        f.vars.testSource = "E:\\test";
        f.host.connected = false;
        f.host.remote[kPackageUrl] = TokenPackage("T0KEN");
        if (c.earlierPackage) f.host.files[kPackagePath] = TokenPackage("T0KEN");
        if (c.confirmDownload) f.Set(kConfirmDownload, 1);
        const Fetch fetch =
            Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage);
        EXPECT_FALSE(fetch.success);
        EXPECT_EQ("Bad Secret Token!", fetch.error);
        EXPECT_TRUE(f.host.Only("download ").empty());
        std::vector<std::string> boxes{"error 0 Bad Secret Token!"};
        std::vector<std::string> logs{"ERROR: Bad Secret Token!"};
        if (c.notice) {
            boxes.push_back(std::string("attention 0 ") + c.notice);
            logs.push_back(std::string("ATTENTION: ") + c.notice);
        }
        EXPECT_EQ(boxes, f.host.Only("box "));
        const std::vector<std::string> allLogs = f.host.Logs();
        EXPECT_EQ(logs, std::vector<std::string>(allLogs.end() - static_cast<long>(logs.size()),
                                                 allLogs.end()));
        EXPECT_EQ(c.earlierPackage, f.host.files.count(kPackagePath) == 1);
    }
}

TEST(CycleDownload, InteractiveCheckShowsTheTransferInTheMainWindowOnly) {
    CycleFixture f;
    f.vars.cycleMode = CycleMode::kInteractive;
    f.Set(kConfirmDownload, 1);
    f.host.remote[kPackageUrl] = TokenPackage("T0KEN");
    EXPECT_TRUE(Download(f, "http://site/up", "Update.exe", CycleFileKind::kUpdatePackage).success);
    EXPECT_EQ(std::vector<std::string>{"http://site/up/Update.exe > C:\\Agent\\Update.exe shown"},
              f.host.Only("download "));
    EXPECT_TRUE(f.host.Only("show").empty());
}

TEST(CycleDownload, InformFileTokenDecides) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own);
        CycleFixture f;
        f.host.remote["http://site/up/news.txt"] = InformFileFor(own ? "T0KEN" : "OTHER", "News");
        const Fetch fetch = Download(f, "http://site/up", "sub\\news.txt", CycleFileKind::kInform);
        EXPECT_EQ(own, fetch.success);
        EXPECT_EQ(own, f.host.files.count("C:\\Agent\\news.txt") == 1);
        EXPECT_EQ(own ? "" : "Bad Secret Token!", fetch.error);
        EXPECT_EQ("status Downloading INFORM File... (Tahoma 8 0)", f.host.events[3]);
    }
}

TEST(CycleDownload, UnknownKindDoesNothing) {
    CycleFixture f;
    std::string error = "old";
    EXPECT_FALSE(
        DownloadCycleFile(f.cycle, "http://site/up", "x", static_cast<CycleFileKind>(4), &error));
    EXPECT_EQ("", error);
    EXPECT_TRUE(f.host.events.empty());
}

}  // namespace
