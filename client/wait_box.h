// The wait hook (libwaitbox.so): a client wraps each blocking call to the engine in a blocking
// period; while the transport waits on a socket it calls the hook's poll, which waits for the
// socket in short slices and keeps the wait dialog alive; after five seconds the dialog shows,
// and its Cancel ends the wait with the transport's cancel code. Owns the blocking state; the
// dialog itself is a view: dialog 101 (client/wait_dialog.h) unless the program installs
// another (none: nothing shows, nothing cancels).
#pragma once

#include <cstdint>
#include <functional>

#include "portlib/named_pipes.h"

extern "C" {

// The window a blocking period belongs to, as the front end names its windows.
typedef void* SrvWindow;

// Starts a blocking period for the owner window and installs the poll into the transport
// (again: a start of the link layer takes it out). 0, or 0xffff when it could not be installed.
std::uint16_t SrvBeginBlocking(SrvWindow owner);
// The transport's poll (an NmpPollProc): waits until a socket of the list (ended by
// NMP_NO_SOCKET, or null) is ready in the direction (1 read, 2 write), the time limit passes
// (0: one pass, negative as 32 bits: none) or Cancel is pressed. Code 0 with the index and
// direction of the ready socket (direction 0 when none), 15 on the time limit, 2 on Cancel.
// Outside a blocking period it returns at once with code 0.
void SrvBlockingDialogPoll(const NmpSocket* sockets, std::uint8_t direction,
                           std::uint32_t milliseconds, std::uint16_t* index,
                           std::uint8_t* event_direction, std::uint8_t* code);
// 1 when Cancel was pressed in the current blocking period (a press just made counts), else 0.
std::int16_t SrvIsBlockingCancelled(void);
// Ends the blocking period: the dialog goes and the owner takes input again.
void SrvEndBlocking(void);

}  // extern "C"

namespace quorin::client {

// The wait dialog as the front end draws it. Every call comes on the thread of the blocking
// period.
class WaitView {
  public:
    // A view that goes is no longer used: a period under way and the later ones go on
    // without it, so nothing reaches for a dialog (or its run time) torn down at exit.
    virtual ~WaitView();
    // Makes the dialog, hidden, over the owner: the owner is disabled, the wait cursor shown
    // and the active window remembered. False when the dialog cannot be made.
    virtual bool Open(SrvWindow owner) = 0;
    // Five seconds into the period: the cursor is restored and the dialog shown.
    virtual void Show() = 0;
    // The period ends: the cursor is restored if the dialog never showed, the dialog is
    // destroyed, the owner enabled and the remembered window activated again.
    virtual void Hide() = 0;
    // Handles the dialog's pending messages; true when Cancel was pressed since the last pump.
    virtual bool Pump() = 0;
};

// Installs the view the next blocking periods use (null: none); returns the previous one.
// A fresh process uses dialog 101.
// The view is borrowed and must outlive its use.
WaitView* SetWaitView(WaitView* view);

// Test seams. The clock gives milliseconds; the slice is how long one pass waits on the
// sockets. An empty clock restores the steady clock and 100 ms slices.
using WaitClock = std::function<std::int64_t()>;
void SetWaitClock(WaitClock clock, int slice_milliseconds);
// Back to a fresh process: idle, no poll installed in the transport, dialog 101 as the view.
void ResetBlockingState();

}  // namespace quorin::client
