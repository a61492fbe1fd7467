#include "kernel/command_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/series_pool.h"
#include "server/server.h"

namespace quorin {
namespace {

// Runs a whole engine session in console mode on the given input, in a fresh folder, and
// gives back what it wrote to the client.
class EngineSession : public fixture::SessionFolderTest {
  protected:
    static std::string Run(std::string input) { return fixture::RunSession(std::move(input)); }
};

TEST_F(EngineSession, GroupHandlerRunsConsecutiveCommandsOfItsGroupInOneCall) {
    // PRINT PRINT | SERIES | PRINT | STOP: three handler returns and the STOP pass.
    Run("PRINT;\nPRINT;\nSERIES;\nPRINT;\nSTOP;\n");
    EXPECT_EQ(CommandLoop.handler_returns, 4u);
}

TEST_F(EngineSession, TableCommandsShareOneGroupCallEvenAfterAFailedOne) {
    // EXPTABLE TABLE TABLES | SERIES | EXPTABLE | STOP; the missing files fail each command
    // alone.
    const std::string out = Run("EXPTABLE a;\nTABLE b;\nTABLES c;\nSERIES;\nEXPTABLE d;\nSTOP;\n");
    EXPECT_EQ(CommandLoop.handler_returns, 4u);
    for (const char* name : {"a.TBL", "b.TAB", "c.TAB", "d.TBL"})
        EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
}

TEST_F(EngineSession, EveryCommandEndsWithEndCommand) {
    // Two at start-up, one after each of the four commands.
    Run("PRINT;\nPRINT;\nSERIES;\nPRINT;\nSTOP;\n");
    EXPECT_EQ(SeriesPool.use_stamp, 1u + 2u + 4u);
}

TEST_F(EngineSession, EveryCommandTheReaderRunsAdvancesThePoolStamp) {
    // Two at start-up, one after each TELL and ASSIGN, one after the SERIES.
    Run("TELL 'a';\nSERIES A = 1;\nASSIGN X VALUE A;\nTELL 'b';\nSTOP;\n");
    EXPECT_EQ(SeriesPool.use_stamp, 1u + 2u + 4u);
}

TEST_F(EngineSession, EndOfInputEndsTheSessionLikeStop) {
    Run("PRINT;\n");
    EXPECT_EQ(CommandLoop.stop, 1);
    Run("");
    EXPECT_EQ(CommandLoop.stop, 1);
}

TEST_F(EngineSession, StopEndsTheSessionBeforeLaterLines) {
    std::string out = Run("STOP;\nPRINT;\n");
    EXPECT_EQ(out.find("SORRY"), std::string::npos) << out;
}

struct unavailable_case {
    const char* line;
    const char* key;
};

class CommandWordAnswers : public EngineSession,
                           public ::testing::WithParamInterface<unavailable_case> {};

TEST_P(CommandWordAnswers, ReportsTheKey) {
    std::string out = Run(std::string(GetParam().line) + "\nSTOP;\n");
    EXPECT_NE(out.find(std::string(" ** ") + GetParam().key), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandWordAnswers,
    ::testing::Values(unavailable_case{"S;", "CONFUSE"}, unavailable_case{"SE;", "CONFUSE"},
                      unavailable_case{"TAB;", "CONFUSE"}, unavailable_case{"GLOBAL;", "MISSCMND"},
                      unavailable_case{"GPRINT;", "SORRY"}, unavailable_case{"CALL;", "SORRY"},
                      unavailable_case{"SER;", "MISSOBJT"}));

TEST_F(EngineSession, AnAbortedCommandTakesItsPushedBackTokenAlong) {
    // The file-name reader gives the token it cannot use back to the input; the command
    // fails there, and the next command must still be read from the console.
    const std::string out = Run("OBEY <ECHO> CONNECT;\nTELL 'next';\nSTOP;\n");
    EXPECT_NE(out.find("next"), std::string::npos) << out;
    EXPECT_EQ(out.find("no line can be read"), std::string::npos) << out;
}

TEST_F(EngineSession, OnlyTheFirstErrorOfACommandWritesText) {
    std::string out = Run("S;\nSTOP;\n");
    std::size_t first = out.find(" ** ", out.find("S; "));
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find(" ** ", first + 1), std::string::npos) << out;
}

TEST_F(EngineSession, UnknownWordIsLookedUpAsAProcedure) {
    std::string out = Run("BOGUSCMD;\nSTOP;\n");
    EXPECT_NE(out.find("CANTFIND"), std::string::npos) << out;
    EXPECT_NE(out.find("BOGUSCMD"), std::string::npos) << out;
}

// The failures a session counts are the ones its exit status reports: every failed command
// but the empty console line and those an error handler took care of.
struct failure_count_case {
    const char* name;
    const char* input;
    std::uint32_t failures;
};

class FailureCount : public EngineSession,
                     public ::testing::WithParamInterface<failure_count_case> {};

TEST_P(FailureCount, CountsTheFailuresNoHandlerTookCareOf) {
    const std::string out = Run(GetParam().input);
    EXPECT_EQ(CommandLoop.failures, GetParam().failures) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, FailureCount,
    ::testing::Values(
        failure_count_case{"NoFailure", "TELL 'fine';\nSTOP;\n", 0},
        failure_count_case{"EmptyLinesAreNoFailures", "\n\nTELL 'fine';\n\nSTOP;\n", 0},
        failure_count_case{"FailuresAtTheConsole", "SET FREQUENCY NONSENSE;\nBOGUSCMD;\nSTOP;\n",
                           2},
        failure_count_case{"FailureInAProcedure",
                           "PROCEDURE PBAD;\nSET FREQUENCY NONSENSE;\nEND;\nPBAD;\nSTOP;\n", 1},
        failure_count_case{"FailureTakenByAHandler",
                           "PROCEDURE PBAD;\nERROR;\nTELL 'handled';\nEND;\n"
                           "SET FREQUENCY NONSENSE;\nEND;\nPBAD;\nSTOP;\n",
                           0}),
    [](const ::testing::TestParamInfo<failure_count_case>& info) { return info.param.name; });

TEST_F(EngineSession, AFailureInAPipedScriptTakesNoLineAsItsAnswer) {
    // No one can answer at a console fed from memory: the default applies, said in one line,
    // and the lines after the call are commands.
    const std::string out =
        Run("PROCEDURE BAD;\nTELL 'in bad';\nSET FREQUENCY NONSENSE;\nTELL 'not reached';\nEND;\n"
            "BAD;\nTELL 'after bad';\nSTOP;\n");
    EXPECT_NE(out.find("NOACTION"), std::string::npos) << out;
    EXPECT_NE(out.find("after bad"), std::string::npos) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
    EXPECT_EQ(CommandLoop.failures, 1u);
}

// A console whose lines are given one at a time, the way a terminal gives them; a break
// comes while one chosen line is awaited, as when the interrupt key is pressed then.
class BreakingConsole {
  public:
    BreakingConsole(std::vector<std::string> lines, std::size_t break_at)
        : lines_(std::move(lines)), break_at_(break_at) {
        cookie_io_functions_t io{};
        io.read = &BreakingConsole::Read;
        file_ = fopencookie(this, "r", io);
    }
    ~BreakingConsole() {
        if (file_ != nullptr) std::fclose(file_);
    }
    BreakingConsole(const BreakingConsole&) = delete;
    BreakingConsole& operator=(const BreakingConsole&) = delete;

    std::FILE* file() const { return file_; }
    // Whether the engine was reading a command word when the break came.
    bool at_prompt = false;

  private:
    static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
        auto& self = *static_cast<BreakingConsole*>(cookie);
        if (self.next_ >= self.lines_.size()) return 0;
        if (self.next_ == self.break_at_) {
            self.at_prompt = CommandLoop.reading_command_word != 0;
            BreakFlag.store(1);
        }
        const std::string line = self.lines_[self.next_++] + "\n";
        const std::size_t n = std::min(size, line.size());
        std::memcpy(buffer, line.data(), n);
        return static_cast<ssize_t>(n);
    }

    std::vector<std::string> lines_;
    std::size_t break_at_;
    std::size_t next_ = 0;
    std::FILE* file_ = nullptr;
};

std::string RunOnBreakingConsole(BreakingConsole& console) {
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    ClientConsole.input = console.file();
    ClientConsole.output = out;
    StartAllUnits();
    RunCommandLoop();
    StopAllUnits();
    std::fclose(out);
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

TEST_F(EngineSession, ABreakWhileTheCommandLineIsAwaitedIsDropped) {
    BreakingConsole console({"TELL 'first';", "TELL 'next';", "STOP;"}, 1);
    const std::string out = RunOnBreakingConsole(console);
    EXPECT_TRUE(console.at_prompt);
    EXPECT_NE(out.find("next"), std::string::npos) << out;
    EXPECT_EQ(out.find("ABORTED"), std::string::npos) << out;
    EXPECT_EQ(out.find("BREAKIN"), std::string::npos) << out;
    EXPECT_EQ(CommandLoop.failures, 0u);
}

TEST_F(EngineSession, ABreakWhileACommandWaitsForItsValueStopsIt) {
    // TELL at the end of its line asks for its text on the next one: the command runs.
    BreakingConsole console({"TELL", "'prompted';", "TELL 'after';", "STOP;"}, 1);
    const std::string out = RunOnBreakingConsole(console);
    EXPECT_FALSE(console.at_prompt);
    EXPECT_NE(out.find("ABORTED"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nprompted\n"), std::string::npos) << out;
    EXPECT_NE(out.find("after"), std::string::npos) << out;
    EXPECT_EQ(CommandLoop.failures, 1u);
}

}  // namespace
}  // namespace quorin
