// The blocking state, its poll and the blocking period routines of the wait hook.
#include "client/wait_box.h"

#include "client/wait_dialog.h"

#include <poll.h>
#include <sched.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <utility>
#include <vector>

namespace quorin::client {

namespace {

constexpr std::int64_t ShowDelayMilliseconds = 5000;
constexpr int DefaultSliceMilliseconds = 100;
// Sockets of one list that are watched; the transport never passes more than a few.
constexpr std::size_t WatchedSockets = 64;

enum class BlockingState { Idle = 0, Begun = 1, Hidden = 2, Shown = 3 };

struct blocking_state_type {
    BlockingState state = BlockingState::Idle;
    SrvWindow owner = nullptr;
    WaitView* dialog = nullptr;  // the view of the open dialog, if any
    bool dialog_open = false;    // Open succeeded on `dialog`
    std::int64_t opened_at = 0;  // start of the show timer
    bool cancelled = false;      // Cancel pressed in this period
};

blocking_state_type Blocking;
// Dialog 101 until its object goes at exit; after that no period may reach for it.
WaitView* DefaultView = &TheWaitDialog();
WaitView* InstalledView = DefaultView;
WaitClock Clock;
int SliceMilliseconds = DefaultSliceMilliseconds;

std::int64_t Now() {
    if (Clock) return Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Ends a dialog that is open, leaving the state as it is.
void CloseDialog() {
    if (Blocking.dialog_open && Blocking.dialog != nullptr) Blocking.dialog->Hide();
    Blocking.dialog = nullptr;
    Blocking.dialog_open = false;
}

// The flags of one poll.
struct poll_flags_type {
    bool waiting = false;
    bool event = false;
    bool timed_out = false;
    bool cancel = false;
    std::uint16_t index = 0;
    std::uint8_t direction = 0;
};

std::vector<pollfd> WatchList(const NmpSocket* sockets, std::uint8_t direction) {
    std::vector<pollfd> watched;
    if (sockets == nullptr) return watched;
    short events = 0;
    if ((direction & NMP_POLL_RECEIVE) != 0) events |= POLLIN | POLLPRI;
    if ((direction & NMP_POLL_SEND) != 0) events |= POLLOUT;
    for (std::size_t i = 0; i < WatchedSockets && sockets[i] != NMP_NO_SOCKET; ++i) {
        int fd = sockets[i] <= static_cast<NmpSocket>(INT_MAX) ? static_cast<int>(sockets[i]) : -1;
        watched.push_back(pollfd{fd, events, 0});
    }
    return watched;
}

// One slice: waits on the sockets while the poll still waits, then lets the dialog handle its
// messages and runs the timers that are due.
void RunSlice(std::vector<pollfd>& watched, poll_flags_type& flags, bool limited,
              std::int64_t deadline) {
    bool watch = flags.waiting && !watched.empty();
    int ready =
        ::poll(watch ? watched.data() : nullptr, watch ? watched.size() : 0, SliceMilliseconds);
    if (ready > 0 && flags.waiting) {
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            flags.event = true;
            flags.index = static_cast<std::uint16_t>(i);
            flags.direction =
                (watched[i].revents & POLLOUT) != 0 ? NMP_POLL_SEND : NMP_POLL_RECEIVE;
            flags.waiting = false;
            break;
        }
    }
    if (Blocking.dialog_open && Blocking.dialog != nullptr && Blocking.dialog->Pump()) {
        flags.cancel = true;
        flags.waiting = false;
    }
    std::int64_t now = Now();
    if (Blocking.state == BlockingState::Hidden &&
        now - Blocking.opened_at >= ShowDelayMilliseconds) {
        if (Blocking.dialog_open && Blocking.dialog != nullptr) Blocking.dialog->Show();
        Blocking.state = BlockingState::Shown;
    }
    if (limited && flags.waiting && now >= deadline) {
        flags.timed_out = true;
        flags.waiting = false;
    }
}

}  // namespace

WaitView* SetWaitView(WaitView* view) {
    return std::exchange(InstalledView, view);
}

void SetWaitClock(WaitClock clock, int slice_milliseconds) {
    Clock = std::move(clock);
    SliceMilliseconds = Clock ? slice_milliseconds : DefaultSliceMilliseconds;
}

void ResetBlockingState() {
    CloseDialog();
    std::uint8_t status = 0;
    NmpSetBlockingPoll(nullptr, &status);
    Blocking = blocking_state_type{};
    InstalledView = DefaultView;
}

WaitView::~WaitView() {
    if (InstalledView == this) InstalledView = nullptr;
    if (DefaultView == this) DefaultView = nullptr;
    if (Blocking.dialog == this) {
        Blocking.dialog = nullptr;
        Blocking.dialog_open = false;
    }
}

}  // namespace quorin::client

using namespace quorin::client;

extern "C" {

std::uint16_t SrvBeginBlocking(SrvWindow owner) {
    // Installed at every period, not once: starting the link layer afresh (a session start)
    // takes the poll out of the transport, and a poll remembered as installed would leave every
    // later wait without its dialog.
    std::uint8_t status = 0xff;
    NmpSetBlockingPoll(SrvBlockingDialogPoll, &status);
    if (status != NMP_OK) return 0xffff;
    // A period begun again without its end must not leave the owner of the old one disabled.
    CloseDialog();
    Blocking.state = BlockingState::Begun;
    Blocking.owner = owner;
    Blocking.cancelled = false;
    return 0;
}

void SrvBlockingDialogPoll(const NmpSocket* sockets, std::uint8_t direction,
                           std::uint32_t milliseconds, std::uint16_t* index,
                           std::uint8_t* event_direction, std::uint8_t* code) {
    if (Blocking.state == BlockingState::Begun) {
        Blocking.dialog = InstalledView;
        Blocking.dialog_open = false;
        if (Blocking.dialog == nullptr || Blocking.dialog->Open(Blocking.owner)) {
            Blocking.dialog_open = Blocking.dialog != nullptr;
            Blocking.opened_at = Now();
            Blocking.state = BlockingState::Hidden;
        } else {
            Blocking.dialog = nullptr;
            Blocking.state = BlockingState::Idle;
        }
    }
    if (Blocking.state == BlockingState::Idle) {
        sched_yield();
        if (event_direction != nullptr) *event_direction = 0;
        if (code != nullptr) *code = 0;
        return;
    }

    std::vector<pollfd> watched = WatchList(sockets, direction);
    auto limit = static_cast<std::int32_t>(milliseconds);
    poll_flags_type flags;
    flags.waiting = limit != 0;
    bool limited = limit > 0;
    std::int64_t deadline = limited ? Now() + limit : 0;
    do {
        RunSlice(watched, flags, limited, deadline);
    } while (flags.waiting);

    if (flags.event) {
        if (index != nullptr) *index = flags.index;
        if (event_direction != nullptr) *event_direction = flags.direction;
        if (code != nullptr) *code = 0;
    } else if (flags.timed_out) {
        if (code != nullptr) *code = NMP_POLL_TIMEOUT;
    } else if (flags.cancel) {
        Blocking.cancelled = true;
        if (code != nullptr) *code = NMP_POLL_CANCEL;
    } else {
        if (event_direction != nullptr) *event_direction = 0;
        if (code != nullptr) *code = 0;
    }
}

std::int16_t SrvIsBlockingCancelled(void) {
    if (Blocking.cancelled) return 1;
    std::uint16_t index = 0;
    std::uint8_t direction = 0;
    std::uint8_t code = 0;
    SrvBlockingDialogPoll(nullptr, 0, 0, &index, &direction, &code);
    return Blocking.cancelled ? 1 : 0;
}

void SrvEndBlocking(void) {
    CloseDialog();
    Blocking.state = BlockingState::Idle;
    Blocking.owner = nullptr;
}

}  // extern "C"
