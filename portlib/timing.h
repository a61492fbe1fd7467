// Milliseconds, sleeping, the process-wide time limit of the line protocols, the local date
// and time (the tmg family) and the wait on a list of event handles (evtSelect).
#pragma once

#include <cstdint>

extern "C" {

// The local date and time of tmgNow.
struct TmgDateTime {
    std::uint16_t year;   // four digits
    std::uint16_t month;  // 1 to 12
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
};

// Milliseconds of a monotonic clock since the system started, wrapping at 2^32.
std::uint32_t tmgElapsed();

// Suspends the calling thread for `ms` milliseconds (nothing for 0 or less).
void tmgSleep(std::int32_t ms);

// Sets the time limit: ms > 0 gives a deadline ms from now; 0 means expired and a negative
// value means no limit.
void tmgTimerSet(std::int32_t ms);

// Milliseconds left: 2147483647 without a limit, 0 once expired (the limit then stays
// expired), else the time to the deadline.
std::int32_t tmgTimerRemains();

void tmgNow(TmgDateTime* now);

void tmgEvtHandle(std::int32_t ignored);

// An event handle is a descriptor that polls readable when the event is signalled, plus one,
// so that 0 stays the null handle that ends a list.
using EvtHandle = std::uint32_t;
inline EvtHandle EvtHandleFromDescriptor(int fd) {
    return static_cast<EvtHandle>(fd) + 1;
}
inline int EvtDescriptorFromHandle(EvtHandle handle) {
    return static_cast<int>(handle) - 1;
}

// Statuses of evtSelect.
enum : std::uint8_t { EVT_SIGNALLED = 0, EVT_NONE_SIGNALLED = 2, EVT_WAIT_FAILED = 3 };

// Waits until one handle of the null-ended list is signalled: without limit when `wait` is
// nonzero, not at all when it is 0. Status 0 with the index of the first signalled handle,
// 2 when none is, 3 when the list is empty or a handle is closed or in error.
void evtSelect(const EvtHandle* handles, std::uint8_t wait, std::uint16_t* index,
               std::uint8_t* status);

}  // extern "C"
