#include "kernel/command_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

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

TEST_F(EngineSession, EveryCommandEndsWithEndCommand) {
    // Two at start-up, one after each of the four commands.
    Run("PRINT;\nPRINT;\nSERIES;\nPRINT;\nSTOP;\n");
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

}  // namespace
}  // namespace quorin
