// An INSERT killed with SIGKILL while it writes a worksheet back: the worksheet stays as it
// was, since the update is written to a temporary file beside it and renamed over it only
// once whole. A real engine process is killed at a few points of the writing.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "datacmd/killed_engine_test_util.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool IsTemporary(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.rfind(".big.WKS.", 0) == 0 || name.rfind(".quorin-", 0) == 0;
}

class WorksheetCrash : public fixture::KilledEngineTest {};

TEST_F(WorksheetCrash, KilledInsertLeavesTheWorksheetWhole) {
    // 250 daily series (a WKS file holds 256 columns) over some 700 working days: an update
    // of several megabytes.
    const std::string period = "SET FREQ DAILY;\nSET PERIOD 1990:1:1 1992:9:30;\n";
    std::string make = period + "SERIES S1 = 1.5 REPEAT *;\n";
    std::string names = "S1";
    for (int i = 2; i <= 250; ++i) {
        make += "SERIES S" + std::to_string(i) + " = S1 * " + std::to_string(i) + ";\n";
        names += ", S" + std::to_string(i);
    }
    make += "WORKSHEET big = " + names + ";\nSTOP;\n";
    fixture::RunSession(make);
    const std::string old_sheet = fixture::ReadWholeFile("big.WKS");
    ASSERT_GT(old_sheet.size(), 1000u) << fixture::ReadWholeFile("engine.out");
    const std::string insert = period + "INSERT ALL INTO big;\nSTOP;\n";
    for (const std::uintmax_t kill_at :
         {std::uintmax_t{1}, std::uintmax_t{300000}, std::uintmax_t{1500000}}) {
        SCOPED_TRACE(kill_at);
        Start(insert);
        const bool killed =
            KillWhen([&] { return fixture::ReplacementSize(pid_, IsTemporary) >= kill_at; });
        ASSERT_TRUE(killed) << "the insert ended before the kill point: "
                            << fixture::ReadWholeFile("engine.out");
        EXPECT_EQ(fixture::ReadWholeFile("big.WKS"), old_sheet);
        // The update had no name yet: the killed writer leaves nothing behind.
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_FALSE(IsTemporary(entry.path())) << entry.path();
    }
    // Left to run, the same insert replaces the worksheet.
    Start(insert);
    ASSERT_TRUE(Wait(std::chrono::seconds(60)));
    const std::string written = fixture::ReadWholeFile("big.WKS");
    EXPECT_GT(written.size(), old_sheet.size() + 1000000) << fixture::ReadWholeFile("engine.out");
    EXPECT_EQ(written.substr(0, old_sheet.size() - 4), old_sheet.substr(0, old_sheet.size() - 4));
}

}  // namespace
}  // namespace quorin
