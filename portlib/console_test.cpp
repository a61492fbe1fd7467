/*
 * Checks console output and line reading by swapping the process's standard streams for files in a
 * temporary folder. The write test compares everything the calls put out as one string. The read
 * test feeds each input to repeated ConReadLine calls, so it also shows where one call leaves the
 * input for the next.
 */
#include "portlib/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portlib/runtime_test_util.h"

namespace {

using quorin::test::StdinFrom;
using quorin::test::StdoutCapture;
using quorin::test::TempFolder;

TEST(ConsoleCalls, WritesGoToStandardOutput) {
    TempFolder folder;
    StdoutCapture out(folder);
    ConOpen();
    ConWrite("a");
    ConWritLine("b");
    ConLine();
    ConPage();
    ConWritChar('c');
    ConPrompt("? ");
    EXPECT_EQ(out.Text(), "ab\n\n\fc? ");
}

// Each case: the input, the buffer size, and per call the count and the stored bytes
// ("|" where no terminator was written).
TEST(ConsoleCalls, ReadLineStoresOneLinePerCall) {
    struct Read {
        std::int32_t count;
        std::string stored;
    };
    struct Case {
        const char* input;
        std::int32_t size;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {"AB\nC\n", 10, {{2, "AB"}, {1, "C"}, {-1, ""}}},
        {"AB\r\nC", 10, {{2, "AB"}, {1, "C"}, {-1, ""}}},
        {"\n\nX\n", 10, {{0, ""}, {0, ""}, {1, "X"}}},
        {"ABCDEFG\nH\n", 4, {{4, "ABCD|"}, {1, "H"}}},
        {"ABCD\nH\n", 4, {{4, "ABCD|"}, {1, "H"}}},
        {"", 4, {{-1, ""}}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        StdinFrom in(folder, c.input);
        for (const Read& r : c.reads) {
            // One byte more than the size passed on, all "|", so that a missing terminator shows
            // up as a "|" right after the stored text.
            std::string buffer(static_cast<std::size_t>(c.size) + 1, '|');
            EXPECT_EQ(ConReadLine(buffer.data(), c.size), r.count);
            // The length 1 is needed: a plain "\0" would make an empty string and the search would
            // miss terminators.
            const std::size_t end = buffer.find_first_of(std::string("\0", 1) + "|");
            std::string stored = buffer.substr(0, end);
            if (end != std::string::npos && buffer[end] == '|') stored += '|';
            EXPECT_EQ(stored, r.stored);
        }
    }
}

}  // namespace
