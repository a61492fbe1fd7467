/*
 * Checks the time calls and the event wait against the real clock and real pipes. The limit tests
 * share one process-wide value, so their fixture clears it after each test. The event tests get
 * two fresh pipes each and signal a handle by writing a byte into the pipe behind it. Checks on a
 * running clock use bounds, since time passes between two calls.
 */
#include "portlib/timing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace {

class TimeLimitTest : public ::testing::Test {
  protected:
    // Without this an expired limit would carry over into later tests in the same process.
    void TearDown() override { tmgTimerSet(-1); }
};

TEST_F(TimeLimitTest, SetValuesGiveTheirRemainder) {
    tmgTimerSet(0);
    EXPECT_EQ(tmgTimerRemains(), 0);
    tmgTimerSet(-1);
    EXPECT_EQ(tmgTimerRemains(), INT_MAX);
    tmgTimerSet(-500);
    EXPECT_EQ(tmgTimerRemains(), INT_MAX);
    tmgTimerSet(60000);
    const std::int32_t left = tmgTimerRemains();
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 60000);
}

TEST_F(TimeLimitTest, APassedDeadlineExpiresAndStaysExpired) {
    tmgTimerSet(1);
    tmgSleep(5);
    EXPECT_EQ(tmgTimerRemains(), 0);
    // The second call reads the stored 0 instead of comparing with the clock again.
    EXPECT_EQ(tmgTimerRemains(), 0);
}

TEST(TimingCalls, ElapsedMovesForwardOverASleep) {
    const std::uint32_t before = tmgElapsed();
    tmgSleep(20);
    // The unsigned difference holds across the wrap: from 4294967290 to 14 it is still 20.
    EXPECT_GE(tmgElapsed() - before, 20u);
}

TEST(TimingCalls, NowGivesAPlausibleLocalDate) {
    TmgDateTime now{};
    tmgNow(&now);
    EXPECT_GE(now.year, 2000);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    EXPECT_LE(now.second, 60);
}

class EvtSelectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(first), 0);
        ASSERT_EQ(::pipe(second), 0);
    }
    void TearDown() override {
        for (int fd : {first[0], first[1], second[0], second[1]})
            if (fd >= 0) ::close(fd);
    }
    int first[2] = {-1, -1};
    int second[2] = {-1, -1};
};

TEST_F(EvtSelectTest, AnEmptyListIsAFailedWait) {
    // The null handle comes first, so the valid one behind it is not looked at.
    const EvtHandle list[] = {0, EvtHandleFromDescriptor(first[0])};
    std::uint8_t status = 99;
    std::uint16_t index = 7;
    evtSelect(list, 0, &index, &status);
    EXPECT_EQ(status, EVT_WAIT_FAILED);
}

TEST_F(EvtSelectTest, NoWaitReportsNoneSignalled) {
    const EvtHandle list[] = {EvtHandleFromDescriptor(first[0]), EvtHandleFromDescriptor(second[0]),
                              0};
    std::uint8_t status = 99;
    std::uint16_t index = 7;
    evtSelect(list, 0, &index, &status);
    EXPECT_EQ(status, EVT_NONE_SIGNALLED);
}

TEST_F(EvtSelectTest, TheFirstSignalledHandleIsReported) {
    // The byte is written before the call, so the unlimited wait below returns at once.
    ASSERT_EQ(::write(second[1], "x", 1), 1);
    const EvtHandle list[] = {EvtHandleFromDescriptor(first[0]), EvtHandleFromDescriptor(second[0]),
                              0};
    std::uint8_t status = 99;
    std::uint16_t index = 7;
    evtSelect(list, 1, &index, &status);
    EXPECT_EQ(status, EVT_SIGNALLED);
    EXPECT_EQ(index, 1);
}

// Standard input is descriptor 0 and must not end the list.
TEST_F(EvtSelectTest, DescriptorZeroIsAValidHandle) {
    EXPECT_NE(EvtHandleFromDescriptor(0), 0u);
    EXPECT_EQ(EvtDescriptorFromHandle(EvtHandleFromDescriptor(0)), 0);
}

TEST_F(EvtSelectTest, AClosedDescriptorIsAFailedWait) {
    const int closed = first[0];
    ::close(closed);
    // Keeps TearDown from closing the same descriptor number twice.
    first[0] = -1;
    const EvtHandle list[] = {EvtHandleFromDescriptor(closed), 0};
    std::uint8_t status = 99;
    std::uint16_t index = 7;
    evtSelect(list, 0, &index, &status);
    // poll flags a closed descriptor with POLLNVAL and without POLLIN, which evtSelect turns into
    // a failed wait.
    EXPECT_EQ(status, EVT_WAIT_FAILED);
}

}  // namespace
