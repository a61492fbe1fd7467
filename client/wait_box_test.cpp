// The wait hook's blocking period and poll, with a fake dialog and a fake clock: socket
// events, time limits, Cancel, one-pass polls and when the dialog shows.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "client/srvlink.h"
#include "client/wait_box.h"
#include "portlib/named_pipes.h"

namespace quorin::client {
namespace {

// A dialog that records what it is asked, moves the fake clock on at every pump and presses
// Cancel at a chosen pump.
class FakeWaitView : public WaitView {
  public:
    explicit FakeWaitView(std::int64_t& clock) : clock_(clock) {}
    bool Open(SrvWindow owner) override {
        ++opened;
        owner_seen = owner;
        return open_works;
    }
    void Show() override {
        ++shown;
        shown_at = clock_;
    }
    void Hide() override { ++hidden; }
    void Reset() {
        open_works = true;
        cancel_at_pump = 0;
        step = 100;
        opened = shown = hidden = pumps = 0;
        shown_at = -1;
        owner_seen = nullptr;
    }
    bool Pump() override {
        ++pumps;
        clock_ += step;
        return cancel_at_pump != 0 && pumps == cancel_at_pump;
    }

    bool open_works = true;
    int cancel_at_pump = 0;  // 0: never
    std::int64_t step = 100;
    int opened = 0, shown = 0, hidden = 0, pumps = 0;
    std::int64_t shown_at = -1;
    SrvWindow owner_seen = nullptr;

  private:
    std::int64_t& clock_;
};

struct poll_answer_type {
    std::uint16_t index = 0xEEEE;
    std::uint8_t direction = 0xEE;
    std::uint8_t code = 0xEE;
};

poll_answer_type Poll(const NmpSocket* sockets, std::uint8_t direction, std::int32_t limit) {
    poll_answer_type answer;
    SrvBlockingDialogPoll(sockets, direction, static_cast<std::uint32_t>(limit), &answer.index,
                          &answer.direction, &answer.code);
    return answer;
}

constexpr std::int32_t NoLimit = -1;

class WaitBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetBlockingState();
        SetWaitClock([this] { return now; }, 1);
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        list[0] = static_cast<NmpSocket>(ends[0]);
        list[1] = static_cast<NmpSocket>(ends[1]);
        list[2] = NMP_NO_SOCKET;
    }
    void TearDown() override {
        ResetBlockingState();
        SetWaitClock({}, 0);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void Begin() {
        SetWaitView(&view);
        ASSERT_EQ(SrvBeginBlocking(&owner), 0);
    }
    // A new start for the next case of a table.
    void Fresh() {
        TearDown();
        SetUp();
        view.Reset();
    }
    // Makes ends[1] readable.
    void SendByte() { ASSERT_EQ(::write(ends[0], "x", 1), 1); }

    std::int64_t now = 1000;
    FakeWaitView view{now};
    int owner = 0;
    int ends[2] = {-1, -1};
    NmpSocket list[3] = {};
};

TEST_F(WaitBoxTest, OutsideABlockingPeriodThePollReturnsAtOnce) {
    SetWaitView(&view);
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.direction, 0);
    EXPECT_EQ(view.opened, 0);
    EXPECT_EQ(view.pumps, 0);

    Begin();
    SrvEndBlocking();
    answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(view.opened, 0);
}

TEST_F(WaitBoxTest, AReadySocketEndsTheWaitWithItsIndexAndDirection) {
    struct Case {
        const char* what;
        std::uint8_t asked;
        bool send_first;
        std::int32_t limit;
        std::uint16_t index;
        std::uint8_t direction;
    };
    // ends[1] is at index 1 and readable once a byte is sent; both ends are always writable.
    const Case cases[] = {
        {"readable, no limit", NMP_POLL_RECEIVE, true, NoLimit, 1, NMP_POLL_RECEIVE},
        {"readable before the limit", NMP_POLL_RECEIVE, true, 5000, 1, NMP_POLL_RECEIVE},
        {"writable", NMP_POLL_SEND, false, NoLimit, 0, NMP_POLL_SEND},
    };
    for (const Case& c : cases) {
        Fresh();
        Begin();
        if (c.send_first) SendByte();
        poll_answer_type answer = Poll(list, c.asked, c.limit);
        EXPECT_EQ(answer.code, 0) << c.what;
        EXPECT_EQ(answer.index, c.index) << c.what;
        EXPECT_EQ(answer.direction, c.direction) << c.what;
        EXPECT_EQ(view.opened, 1) << c.what;
        EXPECT_EQ(view.owner_seen, &owner) << c.what;
        EXPECT_EQ(SrvIsBlockingCancelled(), 0) << c.what;
        SrvEndBlocking();
    }
}

TEST_F(WaitBoxTest, TheTimeLimitEndsAQuietWaitWithCode15) {
    Begin();
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, 300);
    EXPECT_EQ(answer.code, NMP_POLL_TIMEOUT);
    EXPECT_EQ(view.pumps, 3);  // 100 ms of the fake clock a pump
    EXPECT_EQ(SrvIsBlockingCancelled(), 0);
    SrvEndBlocking();
}

TEST_F(WaitBoxTest, CancelEndsTheWaitAndStaysSetUntilTheNextPeriod) {
    Begin();
    view.cancel_at_pump = 4;
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, NMP_POLL_CANCEL);
    EXPECT_EQ(view.pumps, 4);
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);

    // A later wait of the same period that ends on its socket keeps the period cancelled.
    SendByte();
    answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);
    SrvEndBlocking();
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);  // until the next begin

    ASSERT_EQ(SrvBeginBlocking(&owner), 0);
    EXPECT_EQ(SrvIsBlockingCancelled(), 0);
    SrvEndBlocking();
}

TEST_F(WaitBoxTest, ASocketEventWinsOverACancelInTheSamePass) {
    Begin();
    view.cancel_at_pump = 1;
    SendByte();
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.index, 1);
    SrvEndBlocking();
}

TEST_F(WaitBoxTest, LimitZeroMakesOnePassAndIgnoresReadySockets) {
    struct Case {
        const char* what;
        int cancel_at_pump;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"no cancel", 0, 0},
        {"cancel in the pass", 1, NMP_POLL_CANCEL},
    };
    for (const Case& c : cases) {
        Fresh();
        Begin();
        view.cancel_at_pump = c.cancel_at_pump;
        SendByte();
        poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, 0);
        EXPECT_EQ(answer.code, c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(answer.direction, 0) << c.what;
        }
        EXPECT_EQ(view.pumps, 1) << c.what;
        EXPECT_EQ(SrvIsBlockingCancelled(), c.code == NMP_POLL_CANCEL ? 1 : 0) << c.what;
        SrvEndBlocking();
    }
}

TEST_F(WaitBoxTest, IsCancelledSeesACancelJustPressed) {
    Begin();
    view.cancel_at_pump = 1;
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);
    EXPECT_EQ(view.pumps, 1);
    EXPECT_EQ(SrvIsBlockingCancelled(), 1);
    EXPECT_EQ(view.pumps, 1);  // a known cancel needs no further pass
    SrvEndBlocking();
}

TEST_F(WaitBoxTest, TheDialogShowsOnlyFiveSecondsIntoThePeriod) {
    view.step = 1000;
    Begin();
    // Opened at 1000: pumps bring the clock to 2000, 3000, 4000 and the limit ends the wait.
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, 3000);
    EXPECT_EQ(answer.code, NMP_POLL_TIMEOUT);
    EXPECT_EQ(view.shown, 0);
    // The next wait goes on to 5000, 6000: shown at the first pump at or past five seconds.
    answer = Poll(list, NMP_POLL_RECEIVE, 2000);
    EXPECT_EQ(answer.code, NMP_POLL_TIMEOUT);
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.shown_at, 6000);
    answer = Poll(list, NMP_POLL_RECEIVE, 2000);
    EXPECT_EQ(view.shown, 1);  // once
    EXPECT_EQ(view.opened, 1);
    SrvEndBlocking();
    EXPECT_EQ(view.hidden, 1);
}

TEST_F(WaitBoxTest, AShortCallNeverShowsTheDialogButStillEndsIt) {
    Begin();
    SendByte();
    EXPECT_EQ(Poll(list, NMP_POLL_RECEIVE, NoLimit).code, 0);
    EXPECT_EQ(view.shown, 0);
    SrvEndBlocking();
    EXPECT_EQ(view.hidden, 1);
    SrvEndBlocking();
    EXPECT_EQ(view.hidden, 1);  // ending twice hides once
}

TEST_F(WaitBoxTest, APeriodWithoutAPollMakesNoDialog) {
    Begin();
    SrvEndBlocking();
    EXPECT_EQ(view.opened, 0);
    EXPECT_EQ(view.hidden, 0);
}

TEST_F(WaitBoxTest, ADialogThatCannotBeMadeLeavesThePeriodIdle) {
    view.open_works = false;
    Begin();
    view.cancel_at_pump = 1;
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.direction, 0);
    EXPECT_EQ(view.pumps, 0);
    Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(view.opened, 1);  // not tried again in the same period
    SrvEndBlocking();
    EXPECT_EQ(view.hidden, 0);
}

TEST_F(WaitBoxTest, BeginningAgainEndsTheOpenDialogFirst) {
    Begin();
    EXPECT_EQ(Poll(list, NMP_POLL_RECEIVE, 0).code, 0);
    ASSERT_EQ(SrvBeginBlocking(&owner), 0);
    EXPECT_EQ(view.hidden, 1);
    EXPECT_EQ(Poll(list, NMP_POLL_RECEIVE, 0).code, 0);
    EXPECT_EQ(view.opened, 2);
    SrvEndBlocking();
    EXPECT_EQ(view.hidden, 2);
}

TEST_F(WaitBoxTest, WithoutAViewTheWaitStillEndsOnItsSocketOrLimitButNeverCancels) {
    SetWaitView(nullptr);
    ASSERT_EQ(SrvBeginBlocking(&owner), 0);
    SendByte();
    poll_answer_type answer = Poll(list, NMP_POLL_RECEIVE, NoLimit);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.index, 1);
    // Nothing pumps the fake clock here: the steady clock runs the limit.
    SetWaitClock({}, 0);
    const NmpSocket quiet[] = {list[0], NMP_NO_SOCKET};
    EXPECT_EQ(Poll(quiet, NMP_POLL_RECEIVE, 50).code, NMP_POLL_TIMEOUT);
    EXPECT_EQ(Poll(quiet, NMP_POLL_RECEIVE, 0).code, 0);
    EXPECT_EQ(SrvIsBlockingCancelled(), 0);
    SrvEndBlocking();
}

TEST_F(WaitBoxTest, ANullOrEmptySocketListWaitsOnlyForTheLimitOrCancel) {
    Begin();
    EXPECT_EQ(Poll(nullptr, NMP_POLL_RECEIVE, 200).code, NMP_POLL_TIMEOUT);
    const NmpSocket empty[] = {NMP_NO_SOCKET};
    view.cancel_at_pump = view.pumps + 2;
    EXPECT_EQ(Poll(empty, NMP_POLL_RECEIVE, NoLimit).code, NMP_POLL_CANCEL);
    SrvEndBlocking();
}

// The transport waits through the installed poll: its cancel and its readiness reach the
// transport's own select.
TEST_F(WaitBoxTest, TheTransportWaitsThroughThePoll) {
    std::uint8_t status = 0xEE;
    NmpStartup(&status);
    ASSERT_EQ(status, 0);
    Begin();
    const NmpSocket watched[] = {list[1], NMP_NO_SOCKET};
    std::uint16_t index = 0xEEEE;

    view.cancel_at_pump = 3;
    NmpSelect(watched, -1, &index, &status);
    EXPECT_EQ(status, NMP_INTERRUPTED);
    EXPECT_EQ(view.pumps, 3);

    SendByte();
    NmpSelect(watched, -1, &index, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 0);
    SrvEndBlocking();
    NmpCleanup(&status);
}

// A session start starts the link layer afresh, which takes the poll out of the transport;
// the next period must put it back, or its wait would never show the dialog nor cancel.
TEST_F(WaitBoxTest, APeriodAfterASessionStartWaitsThroughThePollAgain) {
    ASSERT_EQ(SrvStartup(), 0);
    const NmpSocket watched[] = {list[1], NMP_NO_SOCKET};
    std::uint16_t index = 0xEEEE;
    std::uint8_t status = 0xEE;
    for (int period = 1; period <= 2; ++period) {
        SCOPED_TRACE(period);
        view.Reset();
        Begin();
        view.cancel_at_pump = 2;
        NmpSelect(watched, -1, &index, &status);
        EXPECT_EQ(status, NMP_INTERRUPTED);
        EXPECT_EQ(view.opened, 1);
        EXPECT_EQ(view.pumps, 2);
        SrvEndBlocking();
        EXPECT_EQ(view.hidden, 1);
        if (period == 1) {
            ASSERT_EQ(SrvStartup(), 0);
        }
    }
    SrvCleanup();
    SrvCleanup();
}

// A view that goes (as dialog 101 does at exit, before its run time) is not reached for again,
// neither by the period under way nor by the next ones.
TEST_F(WaitBoxTest, AViewThatGoesIsNotUsedAgain) {
    {
        FakeWaitView gone{now};
        SetWaitView(&gone);
        ASSERT_EQ(SrvBeginBlocking(&owner), 0);
        EXPECT_EQ(Poll(list, NMP_POLL_RECEIVE, 0).code, 0);
        EXPECT_EQ(gone.opened, 1);
    }
    // Past the show delay: a view still held would be shown and pumped here.
    now += 10000;
    EXPECT_EQ(Poll(list, NMP_POLL_RECEIVE, 0).code, 0);
    EXPECT_EQ(SrvIsBlockingCancelled(), 0);
    SrvEndBlocking();
    ASSERT_EQ(SrvBeginBlocking(&owner), 0);
    SendByte();
    EXPECT_EQ(Poll(list, NMP_POLL_RECEIVE, NoLimit).code, 0);
    SrvEndBlocking();
}

TEST_F(WaitBoxTest, ResetRemovesThePollFromTheTransport) {
    std::uint8_t status = 0xEE;
    NmpStartup(&status);
    ASSERT_EQ(status, 0);
    Begin();
    view.cancel_at_pump = 1;
    ResetBlockingState();
    SendByte();
    const NmpSocket watched[] = {list[1], NMP_NO_SOCKET};
    std::uint16_t index = 0xEEEE;
    NmpSelect(watched, -1, &index, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(view.pumps, 0);
    NmpCleanup(&status);
}

}  // namespace
}  // namespace quorin::client
