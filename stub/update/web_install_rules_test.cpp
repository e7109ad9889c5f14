#include "stub/update/web_install_rules.h"

#include <gtest/gtest.h>

TEST(WebInstallRules, PackageIsTakenFromBesideTheStubUnlessAlwaysDownloaded) {
    EXPECT_EQ("C:\\Setup", PackageBase("http://site/pkgs", "C:\\Setup", false, true));
    EXPECT_EQ("http://site/pkgs", PackageBase("http://site/pkgs", "C:\\Setup", true, true));
    EXPECT_EQ("http://site/pkgs", PackageBase("http://site/pkgs", "C:\\Setup", false, false));
}

TEST(WebInstallRules, PathsAndUrlsJoinWithOneSeparator) {
    EXPECT_EQ("http://site/pkgs/p.exe", PackageUrl("http://site/pkgs", "p.exe"));
    EXPECT_EQ("http://site/pkgs/p.exe", PackageUrl("http://site/pkgs/", "p.exe"));
    EXPECT_EQ("/p.exe", PackageUrl("", "p.exe"));
    EXPECT_EQ("C:\\Setup\\p.exe", LocalPackagePath("C:\\Setup", "p.exe"));
    EXPECT_EQ("C:\\Setup\\p.exe", LocalPackagePath("C:\\Setup\\", "p.exe"));
    EXPECT_EQ("p.exe", LocalPackagePath("", "p.exe"));
}

TEST(WebInstallRules, DownloadQuestionShowsTheSizeInMegabytes) {
    const struct {
        const char* size;
        const char* text;
    } cases[] = {
        {"20971520", "Size: 20.0 MB <SIZE>"},
        {"1048576", "Size: 1.00 MB <SIZE>"},
        {"", "Size: 0.000 MB <SIZE>"},
        {"12 MB", "Size: 0.000 MB <SIZE>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.text, DownloadConfirmText("Size: <SIZE> MB <SIZE>", c.size));
    }
    EXPECT_EQ("Size: <size>", DownloadConfirmText("Size: <size>", "1"));
}

TEST(WebInstallRules, FailureTexts) {
    EXPECT_EQ("No connection<P><P>The network is down.",
              NoConnectionText("No connection", "The network is down."));
    EXPECT_EQ("No connection", NoConnectionText("No connection", ""));
    EXPECT_TRUE(ShowsWebError("Bad Secret Token!"));
    EXPECT_FALSE(ShowsWebError(""));
    EXPECT_FALSE(ShowsWebError(kDeclinedDownload));
}

TEST(WebInstallRules, OnlyASignatureThatArrivedWholeCounts) {
    const std::string url = "http://site/p.exe.sig";
    EXPECT_TRUE(FetchedSignatureCounts("", "\x30\x44", url));
    EXPECT_FALSE(FetchedSignatureCounts("p.exe.sig --- Error downloading file", "\x30", url));
    EXPECT_FALSE(FetchedSignatureCounts("", "", url));
    EXPECT_FALSE(
        FetchedSignatureCounts("", "<html><head><title>404 Not Found</title></head></html>", url));
}
