// Downloads through the system's internet library under Wine, from a small server of the test's
// own on the loopback address.
#include "stub/win/http_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "stub/testing/http_server.h"
#include "stub/update/error_page.h"
#include "stub/win/files_test_support.h"

namespace {

constexpr char kModified[] = "Fri, 11 Dec 2026 10:00:00 GMT";
// The same moment as a packed MS-DOS date-time.
constexpr uint32_t kModifiedDos = uint32_t{(46 << 9) | (12 << 5) | 11} << 16 | (10 << 11);

struct Seen {
    uint32_t startPosition = 0;
    uint32_t startMaximum = 0;
    std::string caption;
    std::vector<std::string> steps;
};

TProgBar Recorder(Seen* seen, std::function<void()> onStep = {}) {
    return TProgBar([seen, onStep](ProgressNotice notice, uint32_t position, uint32_t maximum,
                                   const std::string& text) {
        if (notice == ProgressNotice::kStart) {
            seen->startPosition = position;
            seen->startMaximum = maximum;
        }
        if (notice == ProgressNotice::kCaption) seen->caption = text;
        if (notice == ProgressNotice::kStep) {
            seen->steps.push_back(text);
            if (onStep) onStep();
        }
    });
}

struct Download {
    std::string error;
    std::string content;
};

Download Fetch(const std::string& url, const std::string& target, TProgBar* progress = nullptr,
               const bool& stop = false, DownloadFacts* facts = nullptr) {
    Download result;
    HTTP_DownloadFile_Incremental(nullptr, url, target, &result.error, progress, &result.content,
                                  stop, facts);
    return result;
}

}  // namespace

TEST(HttpDownload, FileArrivesThroughAPartialFileThatTakesItsName) {
    const std::string body = filestest::Noise(20000, 7);
    TestHttpServer server({HttpRoute("/app/data.bin", body).Modified(kModified)});
    ASSERT_TRUE(server.listening());
    Sandbox box;
    box.Write("data.bin.123", "left from an earlier try");
    Seen seen;
    TProgBar progress = Recorder(&seen);

    const Download got = Fetch(server.Url("/app/data.bin"), box.Path("data.bin"), &progress);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(box.Read("data.bin"), body);
    EXPECT_EQ(box.Files(""), std::vector<std::string>{"data.bin"});
    // Chunks of a tenth: the bar from 1 to 11, a step for each read that brought bytes.
    EXPECT_EQ(seen.startPosition, 1u);
    EXPECT_EQ(seen.startMaximum, 11u);
    EXPECT_EQ(seen.caption, "data.bin");
    ASSERT_GE(seen.steps.size(), 10u);
    EXPECT_EQ(seen.steps.back().rfind("20000/20000 Bytes", 0), 0u) << seen.steps.back();
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET /app/data.bin HTTP/1.1"});
}

TEST(HttpDownload, FifteenBytesComeOneByteAChunk) {
    // The rate needs time between the reads, and the system's tick count moves in steps of about
    // 16 ms: bytes read from a buffer all at once would share one tick, and no rate would come.
    // The bytes arrive one by one, 40 ms apart, as from a slow line.
    TestHttpServer server({HttpRoute("/f.txt", "fifteen bytes..").Pausing(40, 1)});
    Sandbox box;
    Seen seen;
    TProgBar progress = Recorder(&seen);
    const Download got = Fetch(server.Url("/f.txt"), box.Path("f.txt"), &progress);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(box.Read("f.txt"), "fifteen bytes..");
    EXPECT_EQ(seen.steps.size(), 15u);
    EXPECT_EQ(seen.startMaximum, 16u);
    // The rate has joined the amount since the fifth chunk.
    const std::string& last = seen.steps.back();
    EXPECT_EQ(last.rfind("15/15 Bytes   -   ", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.size() - 7), " KB/Sec") << last;
    EXPECT_EQ(seen.steps[3].find("KB/Sec"), std::string::npos) << seen.steps[3];
}

TEST(HttpDownload, IncompleteAnswersLeaveTheirPartialFile) {
    const std::string body = filestest::Noise(3000, 9);
    TestHttpServer server({
        HttpRoute("/nolength.ini", body).WithoutLength(),
        HttpRoute("/short.bin", body.substr(0, 2000)).Announcing(5000).Modified(kModified),
    });
    Sandbox box;
    // No length: into memory it is all there; as a file it never gets the target's name.
    Download got = Fetch(server.Url("/nolength.ini"), "");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.content, body);
    got = Fetch(server.Url("/nolength.ini"), box.Path("nolength.ini"));
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(box.Files(""), std::vector<std::string>{"nolength.ini.4294967295"});
    EXPECT_EQ(box.Read("nolength.ini.4294967295"), body);

    // Fewer bytes than announced: the partial file is named by size and date and stays; the
    // facts name it for a caller that judges the download failed.
    DownloadFacts facts;
    got = Fetch(server.Url("/short.bin"), box.Path("short.bin"), nullptr, false, &facts);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(facts.status, 200u);
    EXPECT_EQ(facts.announcedSize, 5000u);
    EXPECT_EQ(facts.dosDateTime, kModifiedDos);
    EXPECT_EQ(facts.received, 2000u);
    const std::string partial = "short.bin." + std::to_string(5000u + kModifiedDos);
    EXPECT_EQ(box.Path(partial),
              PartialFileName(box.Path("short.bin"), facts.announcedSize, facts.dosDateTime));
    EXPECT_EQ(box.Read(partial), body.substr(0, 2000));
    EXPECT_FALSE(box.Exists("short.bin"));
}

TEST(HttpDownload, StopFlagEndsTheLoopAfterTheCurrentChunk) {
    const std::string body = filestest::Noise(200000, 3);
    TestHttpServer server({HttpRoute("/big.bin", body).Pausing(5)});
    Sandbox box;
    bool stop = false;
    Seen seen;
    TProgBar progress = Recorder(&seen, [&] { stop = seen.steps.size() == 3; });
    const Download got = Fetch(server.Url("/big.bin"), box.Path("big.bin"), &progress, stop);
    EXPECT_EQ(got.error, "Download Aborted");
    EXPECT_EQ(seen.steps.size(), 3u);
    EXPECT_FALSE(box.Exists("big.bin"));
    const std::vector<std::string> files = box.Files("");
    ASSERT_EQ(files.size(), 1u);
    const std::string partial = box.Read(files[0]);
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), body.size());
    EXPECT_EQ(partial, body.substr(0, partial.size()));
}

TEST(HttpDownload, FailuresAndTheSchemeInFront) {
    TestHttpServer server({HttpRoute("/empty.ini", "", 404), HttpRoute("/x.ini", "[Update]\r\n")});
    uint16_t closedPort = 0;
    {
        TestHttpServer gone({});
        closedPort = gone.port();
    }
    Sandbox box;
    EXPECT_EQ(Fetch(server.Url("/empty.ini"), box.Path("empty.ini")).error,
              server.Url("/empty.ini") + " --- File Not Found !");
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/x.ini";
    EXPECT_EQ(Fetch(closed, "").error, "Unable to open Internet Connection: " + closed);

    const std::string bare = "127.0.0.1:" + std::to_string(server.port()) + "/x.ini";
    const Download got = Fetch(bare, "");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.content, "[Update]\r\n");
    EXPECT_TRUE(box.Files("").empty());
}

TEST(HttpDownload, SizeQueryAndConnection) {
    TestHttpServer server({HttpRoute("/a.bin", std::string(12345, 'a')),
                           HttpRoute("/b.bin", "no length").WithoutLength()});
    EXPECT_EQ(HTTP_GetFileSize(server.Url("/a.bin")), 12345);
    EXPECT_EQ(HTTP_GetFileSize(server.Url("/b.bin")), -1);
    // One request to wake the line, one to ask.
    EXPECT_EQ(server.Requests().size(), 4u);
    std::string error;
    EXPECT_TRUE(IsConnected(&error)) << error;
    ReleaseInternetLibrary();
    EXPECT_EQ(HTTP_GetFileSize(server.Url("/a.bin")), 12345);
}

// Only a successful answer is the file: the body of any other is never taken for it, whether it
// looks like an error page or not, and the answer is reported as it came.
TEST(HttpDownload, AnswersOtherThanSuccessAreFailedDownloads) {
    TestHttpServer server({HttpRoute("/d/Tool.info.sig", "Not found", 404),
                           HttpRoute("/d/update.exe", "Service unavailable, try later", 503),
                           HttpRoute("/d/gone.exe", std::string(5000, 'g'), 410),
                           HttpRoute("/d/good.sig", "0E\x02!signature")});
    ASSERT_TRUE(server.listening());
    const struct {
        const char* path;
        uint32_t status;
        std::string error;
    } cases[] = {
        {"/d/Tool.info.sig", 404, NotFoundMessage(server.Url("/d/Tool.info.sig"))},
        {"/d/update.exe", 503, "update.exe --- Error downloading file (HTTP status 503)"},
        {"/d/gone.exe", 410, NotFoundMessage(server.Url("/d/gone.exe"))},
        {"/d/good.sig", 200, ""},
    };
    for (const auto& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (toFile ? " to a file" : " into memory"));
            Sandbox box;
            DownloadFacts facts;
            const Download got =
                Fetch(server.Url(c.path), toFile ? box.Path("file") : "", nullptr, false, &facts);
            EXPECT_EQ(got.error, c.error);
            EXPECT_EQ(facts.status, c.status);
            const bool success = c.status == 200;
            EXPECT_EQ(got.content, success && !toFile ? "0E\x02!signature" : "");
            EXPECT_EQ(box.Files(""), success && toFile ? std::vector<std::string>{"file"}
                                                       : std::vector<std::string>{});
        }
    }
}

// A download cut at twenty places arrives whole: each try asks for the rest with the validator
// of the first answer, and the server sends little more than the file.
TEST(HttpDownload, ACutDownloadResumesWhereItStopped) {
    const std::string body = filestest::Noise(1 << 20, 21);
    std::mt19937 engine(2021);
    std::vector<uint64_t> cuts(20);
    for (uint64_t& cut : cuts) cut = 1 + engine() % (body.size() - 1);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    ASSERT_EQ(cuts.size(), 20u);
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "validated by its entity tag" : "validated by its date");
        HttpRoute route = HttpRoute("/r/data.bin", body).CuttingAt(cuts).Modified(kModified);
        if (tagged) route.Tagged("\"v21\"");
        TestHttpServer server({route});
        ASSERT_TRUE(server.listening());
        Sandbox box;
        DownloadFacts facts;
        const Download got =
            Fetch(server.Url("/r/data.bin"), box.Path("data.bin"), nullptr, false, &facts);
        EXPECT_EQ(got.error, "");
        EXPECT_TRUE(box.Read("data.bin") == body);
        EXPECT_EQ(box.Files(""), std::vector<std::string>{"data.bin"});
        EXPECT_EQ(facts.retries, 20u);
        EXPECT_EQ(facts.received, body.size());
        EXPECT_LE(server.BytesServed(), body.size() + body.size() / 10);
        // Each try after a cut asks for the bytes from where the last one ended.
        const std::vector<std::string> ranges = server.Ranges();
        ASSERT_EQ(ranges.size(), 21u);
        EXPECT_EQ(ranges[0], "");
        for (size_t i = 0; i < cuts.size(); ++i)
            EXPECT_EQ(ranges[i + 1], "bytes=" + std::to_string(cuts[i]) + "-");
    }
}

// A server that cannot resume is asked for the whole file again, twice at most; into memory the
// same as into a file. Without a validator nothing is resumed, since the rest might belong to
// another version of the file.
TEST(HttpDownload, AServerThatCannotResumeSendsTheFileAgainTwiceAtMost) {
    const std::string body = filestest::Noise(300000, 5);
    const struct {
        const char* what;
        HttpRoute route;
        bool whole;
        size_t requests;
        bool ranged;  // the tries after cuts ask for a range
    } cases[] = {
        {"no ranges, two cuts",
         HttpRoute("/a.bin", body).WithoutRanges().Modified(kModified).CuttingAt({1000, 200000}),
         true, 3, true},
        {"no ranges, three cuts",
         HttpRoute("/a.bin", body)
             .WithoutRanges()
             .Modified(kModified)
             .CuttingAt({1000, 2000, 3000}),
         false, 4, true},
        {"no validator, one cut", HttpRoute("/a.bin", body).CuttingAt({150000}), true, 2, false},
    };
    for (const auto& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (toFile ? " into a file" : " into memory"));
            TestHttpServer server({c.route});
            Sandbox box;
            DownloadFacts facts;
            const Download got = Fetch(server.Url("/a.bin"), toFile ? box.Path("a.bin") : "",
                                       nullptr, false, &facts);
            EXPECT_EQ(got.error, "");
            const std::vector<std::string> ranges = server.Ranges();
            ASSERT_EQ(ranges.size(), c.requests);
            for (size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(!ranges[i].empty(), c.ranged) << i;
            if (c.whole) {
                EXPECT_TRUE((toFile ? box.Read("a.bin") : got.content) == body);
                EXPECT_EQ(facts.received, body.size());
            } else {
                // Given up as the cut it was: the short partial file stays for the caller.
                EXPECT_LT(facts.received, body.size());
                EXPECT_FALSE(box.Exists("a.bin"));
            }
        }
    }
}

// Past the bytes a caller allows, or stalled: a failed download with its reason, and nothing of
// it kept, whether the server announced the size or not. A server per try: one that went silent
// keeps its connection.
TEST(HttpDownload, DownloadsPastTheLimitOrStalledAreStoppedAndLeaveNothing) {
    const std::string body = filestest::Noise(100000, 11);
    DownloadLimits capped;
    capped.maxBytes = 50000;
    DownloadLimits impatient;
    impatient.stallMs = 2000;
    const struct {
        HttpRoute route;
        DownloadLimits limits;
        std::string error;
    } cases[] = {
        {HttpRoute("/announced.bin", body), capped,
         "announced.bin --- Error downloading file (more than 50000 bytes)"},
        {HttpRoute("/endless.bin", body).WithoutLength().SendingPast(uint64_t{1} << 30), capped,
         "endless.bin --- Error downloading file (more than 50000 bytes)"},
        {HttpRoute("/trickle.bin", body).Pausing(100, 1), impatient,
         "trickle.bin --- Error downloading file (less than 4096 bytes in 2 s)"},
        {HttpRoute("/silent.bin", body).Pausing(600000, 1), impatient,
         "silent.bin --- Error downloading file (less than 4096 bytes in 2 s)"},
    };
    for (const auto& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(c.route.path + (toFile ? " into a file" : " into memory"));
            TestHttpServer server({c.route});
            ASSERT_TRUE(server.listening());
            Sandbox box;
            const ULONGLONG started = GetTickCount64();
            Download got;
            HTTP_DownloadFile_Incremental(nullptr, server.Url(c.route.path),
                                          toFile ? box.Path("f") : "", &got.error, nullptr,
                                          &got.content, false, nullptr, c.limits);
            const ULONGLONG took = GetTickCount64() - started;
            EXPECT_EQ(got.error, c.error);
            EXPECT_EQ(got.content, "");
            EXPECT_TRUE(box.Files("").empty());
            // Stopped by the rule, not by the system's three-minute time-out.
            EXPECT_LT(took, 30000u);
            if (c.limits.stallMs == 2000) {
                EXPECT_GE(took, 1900u);
            }
        }
    }
}
