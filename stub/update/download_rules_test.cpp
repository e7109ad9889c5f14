#include "stub/update/download_rules.h"

#include <gtest/gtest.h>

#include <functional>

TEST(DownloadRules, AStallIsTooFewBytesInTheStallTime) {
    // Ticks in milliseconds, bytes so far; the stall time is 60 s.
    StallWatch steady(1000, kStallMs);
    EXPECT_FALSE(steady.Stalled(0, 1000));
    EXPECT_FALSE(steady.Stalled(4096, 50000));
    // 60 s after the last 4 KiB, however many single bytes came since.
    EXPECT_FALSE(steady.Stalled(8000, 109999));
    EXPECT_TRUE(steady.Stalled(8000, 110000));

    // A trickle of a byte a second never makes 4 KiB: stopped after the stall time.
    StallWatch trickle(0, kStallMs);
    bool stalled = false;
    uint32_t second = 0;
    for (; second <= 120 && !stalled; ++second) stalled = trickle.Stalled(second, second * 1000);
    EXPECT_TRUE(stalled);
    EXPECT_EQ(second - 1, 60u);

    // The tick counter wraps after 49 days; the difference still counts.
    StallWatch wrapping(0xFFFFF000u, 10000);
    EXPECT_FALSE(wrapping.Stalled(0, 0x00001000u));
    EXPECT_TRUE(wrapping.Stalled(0, 0x00002000u + 10000));
}

TEST(DownloadRules, LimitsAndTheirTexts) {
    DownloadLimits limits;
    EXPECT_FALSE(PastLimit(UINT64_MAX, limits));
    limits.maxBytes = 1000;
    EXPECT_FALSE(PastLimit(1000, limits));
    EXPECT_TRUE(PastLimit(1001, limits));
    EXPECT_EQ(PastLimitError("Update.exe", limits),
              "Update.exe --- Error downloading file (more than 1000 bytes)");
    EXPECT_EQ(StalledError("Update.exe", limits),
              "Update.exe --- Error downloading file (less than 4096 bytes in 60 s)");
}

TEST(DownloadRules, AResumeAsksForTheRestOfTheSameFile) {
    EXPECT_EQ(ResumeValidator("\"5f-a1\"", "Fri, 11 Dec 2026 10:00:00 GMT"), "\"5f-a1\"");
    // A weak tag cannot validate a range; the date can.
    EXPECT_EQ(ResumeValidator("W/\"5f-a1\"", " Fri, 11 Dec 2026 10:00:00 GMT "),
              "Fri, 11 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(ResumeValidator("", ""), "");
    EXPECT_EQ(ResumeHeaders(4096, "\"v1\""), "Range: bytes=4096-\r\nIf-Range: \"v1\"\r\n");

    const struct {
        const char* text;
        bool ok;
        ContentRange range;
    } cases[] = {
        {"bytes 100-999/1000", true, {100, 999, 1000}},
        {" bytes 0-0/1", true, {0, 0, 1}},
        {"bytes 100-999/*", false, {}},
        {"bytes */1000", false, {}},
        {"bytes 500-100/1000", false, {}},
        {"bytes 100-1000/1000", false, {}},
        {"items 100-999/1000", false, {}},
        {"bytes 1x0-999/1000", false, {}},
    };
    for (const auto& c : cases) {
        ContentRange range;
        EXPECT_EQ(ParseContentRange(c.text, &range), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(range.first, c.range.first) << c.text;
            EXPECT_EQ(range.last, c.range.last) << c.text;
            EXPECT_EQ(range.total, c.range.total) << c.text;
        }
    }
}

TEST(DownloadRules, ACutDownloadResumesRestartsOrGivesUp) {
    CutFacts cut;
    cut.announcedSize = 1000;
    cut.received = 400;
    cut.broughtByLastTry = 400;
    cut.hasValidator = true;
    const struct {
        const char* what;
        std::function<void(CutFacts&)> change;
        CutStep step;
    } cases[] = {
        {"a validator: resumed", [](CutFacts&) {}, CutStep::kResume},
        {"no validator: from the start", [](CutFacts& f) { f.hasValidator = false; },
         CutStep::kRestart},
        {"no validator, restarts spent",
         [](CutFacts& f) {
             f.hasValidator = false;
             f.restarts = kMaxRestarts;
         },
         CutStep::kGiveUp},
        {"no length announced", [](CutFacts& f) { f.announcedSize = 0xFFFFFFFF; },
         CutStep::kGiveUp},
        {"the last try brought nothing", [](CutFacts& f) { f.broughtByLastTry = 0; },
         CutStep::kGiveUp},
        {"tries spent", [](CutFacts& f) { f.retries = kMaxRetries; }, CutStep::kGiveUp},
        {"one try left", [](CutFacts& f) { f.retries = kMaxRetries - 1; }, CutStep::kResume},
        {"nothing missing", [](CutFacts& f) { f.received = 1000; }, CutStep::kGiveUp},
    };
    for (const auto& c : cases) {
        CutFacts facts = cut;
        c.change(facts);
        EXPECT_EQ(AfterCut(facts), c.step) << c.what;
    }

    const struct {
        const char* what;
        uint32_t status, length;
        const char* range;
        unsigned restarts;
        RetryAnswer answer;
    } answers[] = {
        {"the rest", 206, 600, "bytes 400-999/1000", 0, RetryAnswer::kAppend},
        {"a range that starts elsewhere", 206, 700, "bytes 300-999/1000", 0, RetryAnswer::kGiveUp},
        {"a range of another file", 206, 600, "bytes 400-1199/1200", 0, RetryAnswer::kGiveUp},
        {"a range short of the end", 206, 100, "bytes 400-499/1000", 0, RetryAnswer::kGiveUp},
        {"no range", 206, 600, "", 0, RetryAnswer::kGiveUp},
        {"the whole file again", 200, 1000, "", 0, RetryAnswer::kFromStart},
        {"the whole file, restarts spent", 200, 1000, "", kMaxRestarts, RetryAnswer::kGiveUp},
        {"a changed file", 200, 1200, "", 0, RetryAnswer::kGiveUp},
        {"not satisfiable", 416, 0, "bytes */1000", 0, RetryAnswer::kGiveUp},
        {"an error", 503, 20, "", 0, RetryAnswer::kGiveUp},
    };
    for (const auto& a : answers) {
        CutFacts facts = cut;
        facts.restarts = a.restarts;
        EXPECT_EQ(JudgeRetryAnswer(facts, a.status, a.length, a.range), a.answer) << a.what;
    }
}
