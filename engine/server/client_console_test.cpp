// The console's command lines read from standard input: each line without its end, a NUL
// shown as a blank, a carriage return before the end dropped, a last line without an end
// kept, and the end of the input reported once and for good.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/command_state.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin {
namespace {

struct read_result {
    std::vector<std::string> lines;
    int failures_after = 0;  // reads that failed after the last line
};

// Reads every line of the input, then tries twice more.
read_result ReadAll(const std::string& input) {
    std::string copy = input;
    std::FILE* in = fmemopen(copy.data(), copy.size(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    const client_console_type saved = ClientConsole;
    ClientConsole.mode = ServerConsole;
    ClientConsole.input_closed = false;
    ClientConsole.input = in;
    ClientConsole.output = out;
    CommandLoop.reading_command_word = 0;
    read_result result;
    for (int guard = 0; guard < 100; ++guard) {
        std::string line = "left over";
        int failure = 0;
        ReadClientLine(line, failure);
        if (failure != 0) {
            EXPECT_EQ(line, "");
            ++result.failures_after;
            if (result.failures_after == 2) break;
            continue;
        }
        EXPECT_EQ(result.failures_after, 0) << "a line after the end of the input";
        result.lines.push_back(line);
    }
    EXPECT_TRUE(ClientConsole.input_closed);
    std::fclose(in);
    std::fclose(out);
    ClientConsole = saved;
    return result;
}

TEST(ConsoleLines, EachLineComesWithoutItsEnd) {
    struct line_case {
        std::string input;
        std::vector<std::string> lines;
    };
    const std::string long_line(70000, 'x');
    const line_case cases[] = {
        {"", {}},
        {"A;\n", {"A;"}},
        {"A;\nB;\n", {"A;", "B;"}},
        {"A;\nB;", {"A;", "B;"}},  // the last line needs no end
        {"\n\n", {"", ""}},
        {"A;\r\nB;\r\n", {"A;", "B;"}},
        {"A\r;\r\r\n", {"A\r;\r"}},  // only the one before the end goes
        {std::string("A\0B;\n\0\n", 7), {"A B;", " "}},
        // NULs at either end, in runs, before a CR LF and on a last line with no end.
        {std::string("\0\0A\0\r\nB\0\0\0", 10), {"  A ", "B   "}},
        {long_line + "\nC;\n", {long_line, "C;"}},
    };
    for (const line_case& c : cases) {
        const read_result r = ReadAll(c.input);
        EXPECT_EQ(r.lines, c.lines) << c.input.substr(0, 20);
        EXPECT_EQ(r.failures_after, 2);
    }
}

TEST(ConsoleLines, TheEndOfTheInputWhileReadingACommandStopsTheSession) {
    std::string input = "A;\n";
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    const client_console_type saved = ClientConsole;
    ClientConsole.mode = ServerConsole;
    ClientConsole.input_closed = false;
    ClientConsole.input = in;
    const std::uint8_t stop = CommandLoop.stop;
    CommandLoop.stop = 0;
    CommandLoop.reading_command_word = 1;
    std::string line;
    int failure = 0;
    ReadClientLine(line, failure);
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(CommandLoop.stop, 0);
    ReadClientLine(line, failure);
    EXPECT_EQ(failure, 1);
    EXPECT_EQ(CommandLoop.stop, 1);
    CommandLoop.reading_command_word = 0;
    CommandLoop.stop = stop;
    std::fclose(in);
    ClientConsole = saved;
}

}  // namespace
}  // namespace quorin
