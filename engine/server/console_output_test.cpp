// When a console engine hands its output over: a script fed at once through a pipe writes the
// same bytes as the same lines typed one at a time, each command's output shows before the
// engine waits for the next line, and a pause or a TELL shows what came before it while the
// rest of the script is still waiting to be read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/console_process_test_util.h"

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;

class ConsoleOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = fixture::FindSharedEngine(program_, support_);
        if (!missing.empty()) GTEST_SKIP() << missing;
    }

    // A fresh folder for one session, holding the SUPPORT bank.
    std::string NewFolder(const std::string& name) {
        const std::string dir = folder_.Path() + "/" + name;
        fixture::PlaceSupportBank(support_, dir);
        return dir;
    }

    fixture::TempFolder folder_;
    std::string program_;
    std::string support_;
};

// Every line writes something, so that a reply shows when the line is done; failed commands
// show their marked line and message.
const std::vector<std::vector<std::string>> Scripts = {
    {"SET DATE 2020:6:1; SERIES A = 1, 2, 3;", "SERIES B = A * 2;", "DISPLAY B;",
     "SERIES C = NOSUCH;", "SERIES D = 1.5, -2.25E+1, .5;", "DISPLAY D;", "COUNT;"},
    {"SET DATE 2020:6:1; SERIES A = 1, 2; SERIES B = 3, 4;", "DISPLAY A; DISPLAY B;",
     "SERIES X = A +;", "TELL 'told'; SERIES Y = A - B;", "DISPLAY Y;"},
};

TEST_F(ConsoleOutput, APipedScriptWritesWhatTheSameLinesTypedOneAtATimeWrite) {
    for (std::size_t n = 0; n < Scripts.size(); ++n) {
        SCOPED_TRACE("script " + std::to_string(n));
        const std::vector<std::string>& lines = Scripts[n];

        fixture::ConsoleProcess typed(program_, NewFolder("typed" + std::to_string(n)), "");
        ASSERT_TRUE(typed.Started());
        for (const std::string& line : lines) {
            const std::size_t before = typed.Output().size();
            typed.Send(line + "\n");
            // The engine waits for the next line now: what this one wrote has been handed
            // over, in one piece.
            ASSERT_TRUE(typed.ReadSome(Clock::now() + std::chrono::seconds(30)))
                << "no output for " << line << " before the engine waited\n"
                << typed.Output();
            EXPECT_GT(typed.Output().size(), before) << line;
            EXPECT_EQ(typed.Output().back(), '\n') << line;
        }
        typed.Finish();

        std::string script;
        for (const std::string& line : lines)
            script += line + "\n";
        fixture::ConsoleProcess piped(program_, NewFolder("piped" + std::to_string(n)), "");
        ASSERT_TRUE(piped.Started());
        piped.Send(script);
        piped.Finish();

        EXPECT_EQ(piped.Output(), typed.Output());
    }
}

TEST_F(ConsoleOutput, WhatComesBeforeAPauseOrATellShowsWhileTheRestOfTheScriptWaits) {
    struct pause_case {
        std::string script;
        std::string shown;   // seen while the engine is held
        std::string unseen;  // not written yet
    };
    const pause_case cases[] = {
        {"SERIES A = 1, 2, 3;\nPAUSE 60;\nTELL 'after';\n", "over    3 periods", "after"},
        // A loop without end holds the engine without a read or a flush of its own.
        {"TELL 'told';\nWHILE 1 > 0;\nEND;\nTELL 'after';\n", "told\n", "after"},
    };
    int n = 0;
    for (const pause_case& c : cases) {
        SCOPED_TRACE(c.script);
        fixture::ConsoleProcess engine(program_, NewFolder("held" + std::to_string(n++)), "");
        ASSERT_TRUE(engine.Started());
        engine.Send(c.script);
        EXPECT_TRUE(engine.WaitFor(c.shown, 0, std::chrono::seconds(30))) << engine.Output();
        EXPECT_EQ(engine.Output().find(c.unseen), std::string::npos) << engine.Output();
        engine.Kill();
    }
}

}  // namespace
}  // namespace quorin
