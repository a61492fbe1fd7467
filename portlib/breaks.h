// Break signals: the process's one break handler, reached from the interrupt key (SIGINT)
// and from breaks raised inside the process (the interrupt channel's catcher). A program
// waited for in the foreground gets the break too, as it would at a console.
#pragma once

#include <sys/types.h>

extern "C" {

using SysBreakHandler = void (*)();

// Installs the handler (a later call replaces it). Each break calls it on the runtime's own
// break thread, never inside a signal handler, so it may do more than store a flag. Only the
// interrupt key is a break: hang-up and termination keep their defaults and end the process,
// as a closing console would.
void SysSetBreak(SysBreakHandler handler);
// A break for this process alone: its handler runs as for the interrupt key. Nothing
// happens when no handler is installed.
void SysRaiseBreak();

}  // extern "C"

namespace quorin::portlib {

// While it lives, breaks are passed on to the started program (its own process group when
// it has one): the program a command waits for stops with the command. The program must not
// be reaped before the scope ends, so that its number cannot name another process by then.
class ForegroundProgram {
  public:
    // breaks_before is BreakCount() taken before the program was started: a break that came
    // while it was being started is passed on at once.
    ForegroundProgram(pid_t pid, bool own_group, unsigned long breaks_before);
    ~ForegroundProgram();
    ForegroundProgram(const ForegroundProgram&) = delete;
    ForegroundProgram& operator=(const ForegroundProgram&) = delete;
};

// Breaks delivered so far in this process.
unsigned long BreakCount();

}  // namespace quorin::portlib
