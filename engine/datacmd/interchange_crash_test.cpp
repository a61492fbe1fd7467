// An EXPORT killed with SIGKILL while it writes: the file it was to replace stays whole. A
// real engine process writes a long XOF file over an old one and is killed at a few points
// of the writing.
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

bool IsHidden(const fs::path& path) {
    return path.filename().string().rfind(".quorin-", 0) == 0;
}

bool HiddenFileLeft() {
    for (const auto& entry : fs::directory_iterator("."))
        if (IsHidden(entry.path())) return true;
    return false;
}

class InterchangeCrash : public fixture::KilledEngineTest {};

TEST_F(InterchangeCrash, KilledExportLeavesTheOldFileWhole) {
    // Sixty daily series of some 8000 values: an XOF file of several megabytes.
    std::string make =
        "SET FREQ DAILY;\nSET PERIOD 1990:1:1 2020:6:30;\nSERIES S1 = 1.5 REPEAT *;\n";
    for (int i = 2; i <= 60; ++i)
        make += "SERIES S" + std::to_string(i) + " = S1 * " + std::to_string(i) + ";\n";
    make += "STOP;\n";
    fixture::RunSession(make);
    const std::string old_text = "SERIES OLD\nPERIOD 1\nSTART 80\nDATA\n 1 ;\n";
    const std::string export_script =
        "SET FREQ DAILY;\nSET PERIOD 1990:1:1 2020:6:30;\nEXPORT <FORMAT=XOF> S* big;\nSTOP;\n";
    // Kill points: as soon as the replacement exists, and after it has grown.
    for (const std::uintmax_t kill_at :
         {std::uintmax_t{1}, std::uintmax_t{200000}, std::uintmax_t{1000000}}) {
        SCOPED_TRACE(kill_at);
        { std::ofstream("big.XOF", std::ios::binary) << old_text; }
        Start(export_script);
        const bool killed =
            KillWhen([&] { return fixture::ReplacementSize(pid_, IsHidden) >= kill_at; });
        ASSERT_TRUE(killed) << "the export ended before the kill point: "
                            << fixture::ReadWholeFile("engine.out");
        EXPECT_EQ(fixture::ReadWholeFile("big.XOF"), old_text);
        // The replacement had no name yet: the killed writer leaves nothing behind.
        EXPECT_FALSE(HiddenFileLeft());
    }
    // Left to run, the same export replaces the file.
    Start(export_script);
    ASSERT_TRUE(Wait(std::chrono::seconds(60)));
    const std::string written = fixture::ReadWholeFile("big.XOF");
    EXPECT_EQ(written.rfind("SERIES S1 ", 0), 0u) << written.substr(0, 100);
}

}  // namespace
}  // namespace quorin
