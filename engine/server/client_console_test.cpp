// The console's command lines read from standard input: each line without its end, a NUL
// shown as a blank, a carriage return before the end dropped, a last line without an end
// kept, and the end of the input reported once and for good. A password typed at the
// console's terminal is not shown, and the terminal is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/command_state.h"
#include "kernel/output.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin {
namespace {

struct read_result {
    std::vector<std::string> lines;
    int failures_after = 0;  // reads that failed after the last line
};

// Reads every line of the input, then tries twice more; with a read buffer of this size when
// one is given.
read_result ReadAll(const std::string& input, std::size_t buffer_size = 0) {
    std::string copy = input;
    std::FILE* in = fmemopen(copy.data(), copy.size(), "r");
    std::vector<char> buffer(buffer_size);
    if (buffer_size > 0) std::setvbuf(in, buffer.data(), _IOFBF, buffer_size);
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

// Lines the read buffer holds whole and lines that run past its end, one after the other,
// come alike.
TEST(ConsoleLines, LinesAcrossTheReadBufferComeWhole) {
    std::string input;
    std::vector<std::string> lines;
    for (int n = 0; n < 40; ++n) {
        lines.push_back(
            std::string(static_cast<std::size_t>(n % 11), static_cast<char>('a' + n % 26)) + ";");
        input += lines.back() + (n % 3 == 0 ? "\r\n" : "\n");
    }
    for (const std::size_t size :
         {std::size_t{2}, std::size_t{5}, std::size_t{8}, std::size_t{13}, std::size_t{BUFSIZ}}) {
        const read_result r = ReadAll(input, size);
        EXPECT_EQ(r.lines, lines) << "buffer " << size;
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

// The terminal side of a new pseudo-terminal, as the console's input, in the modes it has
// when a person types at it.
class ConsoleTerminal {
  public:
    ConsoleTerminal() {
        controller_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) return;
        const int terminal = open(ptsname(controller_), O_RDWR | O_NOCTTY);
        if (terminal >= 0) input_ = fdopen(terminal, "r");
    }
    ~ConsoleTerminal() {
        if (input_ != nullptr) std::fclose(input_);
        if (controller_ >= 0) close(controller_);
    }
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    std::FILE* input() const { return input_; }
    termios Modes() const {
        termios modes{};
        tcgetattr(fileno(input_), &modes);
        return modes;
    }
    void SetModes(const termios& modes) const { tcsetattr(fileno(input_), TCSANOW, &modes); }

  private:
    int controller_ = -1;
    std::FILE* input_ = nullptr;
};

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

TEST(HiddenInput, AConsoleTerminalShowsNothingTypedButTheLineEndThenIsPutBack) {
    ConsoleTerminal terminal;
    ASSERT_NE(terminal.input(), nullptr);
    const client_console_type saved = ClientConsole;
    ClientConsole.mode = ServerConsole;
    ClientConsole.input = terminal.input();
    const termios before = terminal.Modes();
    ASSERT_NE(before.c_lflag & ECHO, 0U);
    {
        HiddenClientInput hidden;
        const termios during = terminal.Modes();
        EXPECT_EQ(during.c_lflag & ECHO, 0U);
        EXPECT_NE(during.c_lflag & ECHONL, 0U);
        // Still a line at a time, and a break key still breaks.
        EXPECT_NE(during.c_lflag & ICANON, 0U);
        EXPECT_NE(during.c_lflag & ISIG, 0U);
    }
    EXPECT_TRUE(SameModes(terminal.Modes(), before));
    ClientConsole = saved;
}

TEST(HiddenInput, LeavesAloneWhatIsNoTerminalOrNotItsOwn) {
    struct hidden_case {
        const char* what;
        ServerMode mode;
        bool shows_typing;  // the terminal's modes before
    };
    const hidden_case cases[] = {
        {"a console whose terminal shows nothing typed already", ServerConsole, false},
        {"a client over the link", ServerInherit, true},
    };
    for (const hidden_case& c : cases) {
        ConsoleTerminal terminal;
        ASSERT_NE(terminal.input(), nullptr);
        termios modes = terminal.Modes();
        if (!c.shows_typing) modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        terminal.SetModes(modes);
        const termios before = terminal.Modes();
        const client_console_type saved = ClientConsole;
        ClientConsole.mode = c.mode;
        ClientConsole.input = terminal.input();
        {
            HiddenClientInput hidden;
            EXPECT_TRUE(SameModes(terminal.Modes(), before)) << c.what;
        }
        EXPECT_TRUE(SameModes(terminal.Modes(), before)) << c.what;
        ClientConsole = saved;
    }
    // Input from a file, or none at all: nothing to hide, nothing breaks.
    std::string text = "x\n";
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    const client_console_type saved = ClientConsole;
    ClientConsole.mode = ServerConsole;
    for (std::FILE* input : {file, static_cast<std::FILE*>(nullptr)}) {
        ClientConsole.input = input;
        HiddenClientInput hidden;
    }
    ClientConsole = saved;
    std::fclose(file);
}

// Output is sifted sixteen or eight characters at a time: each byte value, at each place of a
// text that ends inside a block or on its edge, is found exactly when it is a control character.
TEST(TerminalControl, EveryControlCharacterIsFoundWhereverItLies) {
    for (std::size_t length : {1U, 7U, 8U, 9U, 15U, 16U, 17U, 21U, 32U, 33U, 55U}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(length, 'x');
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(HoldsTerminalControl(text), IsTerminalControl(text[at]))
                    << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_FALSE(HoldsTerminalControl(""));
    EXPECT_FALSE(HoldsTerminalControl("Sample\tANNUAL over 1 periods\n"));
    EXPECT_FALSE(HoldsTerminalControl("\x7E\xA0\xFF\x20\x60\x40 plain text"));
}

}  // namespace
}  // namespace quorin
