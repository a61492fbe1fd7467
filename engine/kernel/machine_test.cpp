// Machine primitives and the commands that run other programs: byte moves, the lead-byte
// test, the break flag set through the runtime, and SYSTEM over whole sessions.
#include "kernel/machine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/console_test_util.h"

namespace quorin {
namespace {

TEST(MoveBytes, ForwardAndBackwardCopies) {
    struct Case {
        int destination;
        int source;
        std::uint16_t count;
        bool forward;
        const char* expected;
    };
    const Case cases[] = {
        {0, 4, 4, true, "4567456789"},    // forward, apart
        {2, 0, 6, true, "0101234589"},    // forward, overlapping upward
        {0, 2, 6, true, "2345676789"},    // forward, overlapping downward
        {10, 8, 4, false, "0123454567"},  // the 4 bytes before source to the 4 before destination
        {5, 5, 0, false, "0123456789"},
    };
    for (const Case& c : cases) {
        char bytes[11] = "0123456789";
        MoveBytes(bytes + c.destination, bytes + c.source, c.count, c.forward);
        EXPECT_STREQ(bytes, c.expected) << c.destination << " " << c.source;
    }
}

TEST(LeadBytes, OnlyTheChosenCodePageHasLeadBytes) {
    const int saved = LeadByteCodePage;
    LeadByteCodePage = 0;
    for (int b = 0; b < 256; ++b)
        EXPECT_FALSE(IsLeadByte(static_cast<std::uint8_t>(b))) << b;
    LeadByteCodePage = 932;
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_FALSE(IsLeadByte(0xA0));
    EXPECT_TRUE(IsLeadByte(0xE0));
    EXPECT_FALSE(IsLeadByte('~'));
    EXPECT_FALSE(IsLeadByteBefore(0x81, '~', '~')) << "the second half of a pair";
    EXPECT_TRUE(IsLeadByteBefore('a', '~', '~'));
    LeadByteCodePage = saved;
}

TEST(BreakFlag, InterruptSignalSetsTheFlagThroughTheRuntime) {
    BreakFlag.store(1);
    RegisterBreakHandler();
    EXPECT_EQ(BreakFlag.load(), 0) << "registering clears the flag";
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BreakFlag.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(BreakFlag.load(), 1);
    ClearBreak();
    EXPECT_EQ(BreakFlag.load(), 0);
}

TEST(RunSystemCommand, GivesTheStatusAsAnUnsignedNumber) {
    EXPECT_EQ(RunSystemCommand("exit 0"), 0);
    EXPECT_EQ(RunSystemCommand("exit 3"), 3);
}

class SystemCommands : public fixture::SessionFolderTest {
  protected:
    static std::string Run(std::string input) { return fixture::RunSession(std::move(input)); }
    static std::string FileText(const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The statuses shown after RETCODE, in order.
    static std::vector<long> Statuses(const std::string& out) {
        std::vector<long> found;
        for (std::size_t at = out.find("RETCODE"); at != std::string::npos;
             at = out.find("RETCODE", at + 1)) {
            std::istringstream rest(out.substr(at + 7));
            long status = -1;
            rest >> status;
            found.push_back(status);
        }
        return found;
    }
};

TEST_F(SystemCommands, SystemShowsANonZeroStatusAndDoesNotFail) {
    const std::string out = Run("SYSTEM 'exit 3';\nSYSTEM 'exit 0';\nSTOP;\n");
    EXPECT_EQ(Statuses(out), std::vector<long>{3}) << "status 0 writes nothing\n" << out;
    EXPECT_EQ(out.find("SYSTEM 'exit"), std::string::npos) << "no command failed\n" << out;
}

TEST_F(SystemCommands, SystemRunsTheLineThroughTheShell) {
    Run("SYSTEM 'echo one > out.txt; echo $((6 * 7)) >> out.txt';\nSTOP;\n");
    EXPECT_EQ(FileText("out.txt"), "one\n42\n");
}

TEST_F(SystemCommands, ErrorsInTheGroupAndTheCommandAfterThem) {
    struct Case {
        const char* first;
        const char* key;
    };
    const Case cases[] = {
        {"CALL;", "SORRY"},
        {"SYSTEM 'true' EXTRA;", "BADINPUT"},
    };
    for (const Case& c : cases) {
        const std::string out =
            Run(std::string(c.first) + "\nSYSTEM 'echo after >> out.txt';\nSTOP;\n");
        EXPECT_NE(out.find(std::string(" ** ") + c.key), std::string::npos) << out;
        EXPECT_EQ(FileText("out.txt"), "after\n") << c.first;
        std::remove("out.txt");
    }
}

}  // namespace
}  // namespace quorin
