// Starting programs and the process services: argument vectors without a shell, the quick
// end that counts as a failed start, shell command lines and their exit codes, joined
// arguments, environment lookup and exit codes.
#include "portlib/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "portlib/ipc_test_util.h"

namespace quorin::portlib {
namespace {

using testing::ChildProgram;
using testing::TempFolder;
using testing::WaitForLine;

TEST(SpawnArguments, ProgramAndTheWordsOfTheArgumentText) {
    struct Case {
        const char* arguments;
        std::vector<std::string> expected;
    };
    // A quote only toggles splitting and never ends a word, so a"b c"d joins into "ab cd". It also
    // marks a word as begun, which is why a bare pair of quotes gives an empty argument while
    // empty text gives none. Shell characters are ordinary here: the last text is cut at its two
    // blanks and nowhere else.
    const Case cases[] = {
        {nullptr, {"prog"}},
        {"", {"prog"}},
        {"5021", {"prog", "5021"}},
        {"  -d   name\t5021 ", {"prog", "-d", "name", "5021"}},
        {"\"two words\" x", {"prog", "two words", "x"}},
        {"a\"b c\"d", {"prog", "ab cd"}},
        {"\"\"", {"prog", ""}},
        {"$(rm -rf x);|&", {"prog", "$(rm", "-rf", "x);|&"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpawnArguments("prog", c.arguments), c.expected)
            << (c.arguments ? c.arguments : "(null)");
    }
}

TEST(Spawn, StartsTheProgramWithItsArgumentsAndNoShell) {
    TempFolder folder;
    const std::string out = folder.File("args.txt");
    // Mode 0 starts the program in a session of its own; 2 and 3 take the same path without that
    // flag.
    for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{3}}) {
        // Otherwise the file from the previous mode could satisfy the wait below before the new
        // program has written anything.
        std::remove(out.c_str());
        // 9 is a value the call never stores, so a status left untouched cannot pass for a result.
        std::uint8_t status = 9;
        const std::string arguments = "args " + out + " 5021 \"a;b $(echo no)\" *";
        IpcSpawnEx(ChildProgram, arguments.c_str(), "title", mode, nullptr, &status);
        ASSERT_EQ(status, 0) << "mode " << int(mode);
        EXPECT_EQ(WaitForLine(out), "[5021]\n[a;b $(echo no)]\n[*]\ndone\n") << int(mode);
    }
}

TEST(Spawn, ProgramThatEndsAtOnceOrCannotStartIsAFailure) {
    std::uint8_t status = 9;
    // Its exit code of 0 does not help: the poll after the start finds the program already ended
    // and reports 1, whatever the code was.
    IpcSpawn("/bin/true", nullptr, nullptr, &status);
    EXPECT_EQ(status, 1) << "ended within the first quarter second";
    status = 9;
    IpcSpawn("/nonexistent/quorin-program", nullptr, nullptr, &status);
    EXPECT_EQ(status, 1);
    status = 9;
    // A null program is refused before any start is attempted.
    IpcSpawn(nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, 1);
}

TEST(RunProgram, ArgumentsReachTheProgramUnchanged) {
    TempFolder folder;
    const std::string out = folder.File("call.txt");
    const std::vector<std::string> words = {"a;b", "two words", "$(touch pwned)", "'q'", ""};
    std::vector<std::string> arguments = {"args", out};
    arguments.insert(arguments.end(), words.begin(), words.end());
    EXPECT_EQ(RunProgram(ChildProgram, arguments), 0);
    // The file can be read without waiting, since RunProgram returns only after the program has
    // ended. The final [] shows that an empty argument is passed on rather than dropped.
    EXPECT_EQ(testing::FileText(out), "[a;b]\n[two words]\n[$(touch pwned)]\n['q']\n[]\ndone\n");
}

TEST(RunProgram, GivesTheExitCodeOrMinusOne) {
    EXPECT_EQ(RunProgram(ChildProgram, {"exit", "7"}), 7);
    EXPECT_EQ(RunProgram("/nonexistent/quorin-program", {}), -1);
    // An empty name returns -1 before anything is spawned.
    EXPECT_EQ(RunProgram("", {}), -1);
}

TEST(SysExec, GivesTheCommandsExitStatus) {
    struct Case {
        const char* command;
        std::int16_t status;
    };
    // An ended shell gives its own exit code. The kill line makes the shell end itself by signal
    // 15, reported as 128 + 15 = 143. For an unknown command the shell did start, so the result is
    // its 127 and not the -1 of a failed start.
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"true; exit 255", 255},
        {"", 0},
        {"kill -TERM $$", 128 + 15},
        {"quorin-no-such-command-here 2>/dev/null", 127},
    };
    for (const Case& c : cases) {
        std::int16_t status = -99;
        SysExec(c.command, &status);
        EXPECT_EQ(status, c.status) << c.command;
    }
}

TEST(SysExec, RunsTheLineThroughTheShell) {
    TempFolder folder;
    const std::string out = folder.File("shell.txt");
    std::int16_t status = -99;
    // Redirection and arithmetic are done by the shell alone, so a 5 in the file proves that one
    // ran. The single quotes keep the path as one word.
    SysExec(("echo one > '" + out + "'; echo $((2 + 3)) >> '" + out + "'").c_str(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::FileText(out), "one\n5\n");
}

TEST(SysExit, EndsWithTheLowSixteenBitsOfTheCode) {
    struct Case {
        const char* code;
        std::int16_t status;
    };
    // A code past 8 bits cannot reach a parent here; it must not read as success.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"65537", 1}, {"65536", 0}, {"256", 255}};
    // The code is first cut to 16 bits, then anything above 255 becomes 255: 65537 gives 1, 65536
    // gives 0, and 256 stays 256 and so ends as 255.
    for (const Case& c : cases)
        EXPECT_EQ(RunProgram(ChildProgram, {"exit", c.code}), c.status) << c.code;
}

TEST(SysAsmParms, JoinsWhatFitsAndAlwaysTerminates) {
    char arg0[] = "prog";
    char a[] = "a";
    char bb[] = "bb";
    char* vector[] = {arg0, a, bb, nullptr};
    struct Case {
        int size;
        const char* expected;
    };
    // An argument is copied whole or not at all, and the terminator then takes the last byte if
    // the text filled the buffer. Size 4: "a bb" fills all four bytes and the final b is
    // overwritten. Size 3: "bb" does not fit in the one byte left, so the blank already written
    // remains. Size 2: that blank itself gives way to the terminator.
    const Case cases[] = {
        {5, "a bb"}, {4, "a b"}, {3, "a "}, {2, "a"}, {1, ""}, {10, "a bb"},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        SysAsmParms(3, vector, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
        // The largest size is 10 and the buffer holds 16, so this index stays inside it.
        EXPECT_EQ(buffer[c.size], 'X') << "nothing written past the buffer";
    }
    char buffer[4] = "XY";
    // Joining starts at index 1, past the program name, so a count of 1 leaves only the
    // terminator, written over the old "XY".
    SysAsmParms(1, vector, buffer, 4);
    EXPECT_STREQ(buffer, "") << "no arguments";
}

TEST(SysEnv, CopiesAtMostSizeCharacters) {
    ::setenv("QUORIN_SYSENV_TEST", "value", 1);
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The value is shorter than the size, so the rest of the buffer is filled with zeros.
    SysEnv("QUORIN_SYSENV_TEST", buffer, 8);
    EXPECT_STREQ(buffer, "value");
    std::memset(buffer, 'X', sizeof buffer);
    SysEnv("QUORIN_SYSENV_TEST", buffer, 5);
    // Built with an explicit length because the five copied characters have no terminator after
    // them; the sixth byte is still the X set before.
    EXPECT_EQ(std::string(buffer, 6), "valueX") << "no terminator when the value fills size";
    ::unsetenv("QUORIN_SYSENV_TEST");
    SysEnv("QUORIN_SYSENV_TEST", buffer, 8);
    EXPECT_STREQ(buffer, "") << "a variable that is not set reads as empty";
}

}  // namespace
}  // namespace quorin::portlib
