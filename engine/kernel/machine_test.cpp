// Machine primitives: byte moves, the lead-byte test and the break flag set through the
// runtime.
#include "kernel/machine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>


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

}  // namespace
}  // namespace quorin
