// Time, the process-wide time limit and the wait on event handles. The limit is kept as a
// 64-bit deadline of the monotonic clock so that it never wraps with the 32-bit tick count.

#include "portlib/timing.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Negative: no limit; 0: expired; else the deadline in monotonic milliseconds.
std::int64_t timeLimit = -1;

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

extern "C" {

std::uint32_t tmgElapsed() {
    return static_cast<std::uint32_t>(NowMs());
}

void tmgSleep(std::int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void tmgTimerSet(std::int32_t ms) {
    // A deadline is at least 1 so that it never reads as "expired" or "no limit".
    timeLimit = ms > 0 ? std::max<std::int64_t>(NowMs() + ms, 1) : ms;
}

std::int32_t tmgTimerRemains() {
    if (timeLimit < 0) return INT_MAX;
    if (timeLimit == 0) return 0;
    const std::int64_t left = timeLimit - NowMs();
    if (left <= 0) {
        timeLimit = 0;
        return 0;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(left, INT_MAX - 1));
}

void tmgNow(TmgDateTime* now) {
    if (now == nullptr) return;
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    now->year = static_cast<std::uint16_t>(local.tm_year + 1900);
    now->month = static_cast<std::uint16_t>(local.tm_mon + 1);
    now->day = static_cast<std::uint16_t>(local.tm_mday);
    now->hour = static_cast<std::uint16_t>(local.tm_hour);
    now->minute = static_cast<std::uint16_t>(local.tm_min);
    now->second = static_cast<std::uint16_t>(local.tm_sec);
}

void tmgEvtHandle(std::int32_t) {}

void evtSelect(const EvtHandle* handles, std::uint8_t wait, std::uint16_t* index,
               std::uint8_t* status) {
    std::uint8_t ignored = 0;
    if (status == nullptr) status = &ignored;
    std::vector<pollfd> fds;
    for (std::size_t i = 0; handles != nullptr && handles[i] != 0 && i < UINT16_MAX; ++i)
        fds.push_back({EvtDescriptorFromHandle(handles[i]), POLLIN, 0});
    if (fds.empty()) {
        *status = EVT_WAIT_FAILED;
        return;
    }
    int ready;
    do {
        ready = ::poll(fds.data(), fds.size(), wait != 0 ? -1 : 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        *status = EVT_WAIT_FAILED;
        return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short events = fds[i].revents;
        if (events == 0) continue;
        if (index != nullptr) *index = static_cast<std::uint16_t>(i);
        // A handle in error or closed is the abandoned case; readable data, even with a hang-up
        // behind it, is a signal.
        *status = (events & POLLIN) != 0 ? EVT_SIGNALLED : EVT_WAIT_FAILED;
        return;
    }
    *status = EVT_NONE_SIGNALLED;
}

}  // extern "C"
