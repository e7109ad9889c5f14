// The trace as a debug viewer sees it: the real viewer program runs beside the test, and every
// piece it receives is compared byte for byte.
#include "stub/win/trace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "common/win_process.h"
#include "testing/win/program_test_support.h"

namespace {

struct Piece {
    unsigned channel = 0;
    std::string text;
};

// The debug viewer program, running until Close().
class Viewer {
  public:
    explicit Viewer(const Sandbox& box) : output_(box.Path("trace.bin")) {
        static std::atomic<int> counter{0};
        const std::string eventName = "wyvern-viewer-ready-" +
                                      std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(counter++);
        const UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
        ProcessStart start;
        start.commandLine = "\"" + BinProgram("wyvern_debug_viewer.exe") + "\" \"" + output_ +
                            "\" 120000 " + eventName;
        if (ready) {
            StartedProcess started = StartProcess(start);
            if (!started) ADD_FAILURE() << StartFailedText(started.error);
            process_ = std::move(started.process);
        }
        if (process_) {
            HANDLE waits[] = {ready.get(), process_.get()};
            started_ = WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
        }
    }
    ~Viewer() { Close(); }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    bool started() const { return started_; }

    // Ends the viewer; its exit code tells whether it ended by WM_CLOSE (0).
    DWORD Close() {
        if (!process_) return 1;
        if (HWND window = FindWindowA(kTraceViewerClass, nullptr))
            PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 9);
        DWORD code = 1;
        GetExitCodeProcess(process_.get(), &code);
        process_.reset();
        closeCode_ = code;
        return code;
    }
    DWORD closeCode() const { return closeCode_; }

    // The pieces received, split by the viewer's piece index.
    std::vector<Piece> Pieces() const {
        const std::string bytes = ReadFileBytes(output_);
        std::istringstream index(ReadFileBytes(output_ + ".pieces"));
        std::vector<Piece> pieces;
        size_t at = 0;
        Piece piece;
        size_t length = 0;
        while (index >> piece.channel >> length) {
            piece.text = bytes.substr(at, length);
            at += length;
            pieces.push_back(piece);
        }
        EXPECT_EQ(at, bytes.size()) << "index and output disagree";
        return pieces;
    }

  private:
    std::string output_;
    UniqueHandle process_;
    bool started_ = false;
    DWORD closeCode_ = 1;
};

std::vector<size_t> Sizes(const std::vector<Piece>& pieces) {
    std::vector<size_t> sizes;
    for (const Piece& piece : pieces) sizes.push_back(piece.text.size());
    return sizes;
}

// Printable text with no repeats within a piece, so a lost or doubled piece shows.
std::string Line(size_t length) {
    std::string line;
    for (size_t i = 0; i < length; ++i) line += static_cast<char>('!' + i % 90);
    return line;
}

bool LogFileExists() {
    return GetFileAttributesA(kTraceLogFile) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST(Trace, LinesReachTheViewerInPiecesOfAtMost128Characters) {
    // The device flushes when its buffer is full and at the end of each call, so the CR LF of a
    // line may be split.
    const struct {
        size_t length;
        std::vector<size_t> pieces;
    } cases[] = {
        {5, {7}},
        {127, {128, 1}},
        {128, {128, 2}},
        {300, {128, 128, 46}},
    };
    Sandbox box;
    Viewer viewer(box);
    ASSERT_TRUE(viewer.started());
    for (const auto& c : cases) TraceLine(Line(c.length));
    ASSERT_EQ(viewer.Close(), 0u);

    const std::vector<Piece> pieces = viewer.Pieces();
    size_t next = 0;
    for (const auto& c : cases) {
        ASSERT_LE(next + c.pieces.size(), pieces.size()) << "line of " << c.length;
        const std::vector<Piece> line(pieces.begin() + next,
                                      pieces.begin() + next + c.pieces.size());
        next += c.pieces.size();
        EXPECT_EQ(Sizes(line), c.pieces) << "line of " << c.length;
        std::string joined;
        for (const Piece& piece : line) {
            EXPECT_EQ(piece.channel, kTraceChannel);
            joined += piece.text;
        }
        EXPECT_EQ(joined, Line(c.length) + "\r\n");
    }
    EXPECT_EQ(next, pieces.size());
}

TEST(Trace, EachWriteEndsWithItsOwnPiece) {
    Sandbox box;
    Viewer viewer(box);
    ASSERT_TRUE(viewer.started());
    TraceWrite("4711");
    TraceWrite(" ==== STUB START ====> ");
    TraceLine("Setup.exe /X<");
    TraceLine();
    ASSERT_EQ(viewer.Close(), 0u);

    std::vector<std::string> texts;
    for (const Piece& piece : viewer.Pieces()) texts.push_back(piece.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"4711", " ==== STUB START ====> ",
                                               "Setup.exe /X<\r\n", "\r\n"}));
}

TEST(Trace, WithoutAViewerNothingIsKeptOrWritten) {
    ASSERT_EQ(FindWindowA(kTraceViewerClass, nullptr), nullptr);
    ASSERT_FALSE(LogFileExists());
    TraceLine("before the viewer");
    TraceWrite(Line(300));
    EXPECT_FALSE(LogFileExists());

    // Nothing was held back for a viewer that comes later.
    Sandbox box;
    Viewer viewer(box);
    ASSERT_TRUE(viewer.started());
    TraceLine("after");
    ASSERT_EQ(viewer.Close(), 0u);
    const std::vector<Piece> pieces = viewer.Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].text, "after\r\n");
    EXPECT_FALSE(LogFileExists());
}
