// Break signals. SIGINT is turned into a byte on a self-pipe; a thread of our own reads it,
// passes the break on to the program in the foreground, and calls the installed handler.
// Breaks are never sent to other processes of the terminal or the process group.
#include "portlib/breaks.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace quorin::portlib {

namespace {

std::atomic<SysBreakHandler> Handler{nullptr};
int WakeRead = -1;
int WakeWrite = -1;

std::mutex ForegroundLock;
pid_t ForegroundTarget = 0;  // kill() target: -group, pid, or 0 for none
std::atomic<unsigned long> Breaks{0};

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a break waiting: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(WakeWrite, &byte, 1);
    errno = saved;
}

void DeliverBreak() {
    {
        std::lock_guard lock(ForegroundLock);
        Breaks.fetch_add(1);
        if (ForegroundTarget != 0) ::kill(ForegroundTarget, SIGINT);
    }
    if (SysBreakHandler handler = Handler.load()) handler();
}

void BreakThread() {
    for (;;) {
        char bytes[64];
        const ssize_t n = ::read(WakeRead, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            DeliverBreak();
    }
}

// The pipe, the thread and the signal action, once per process.
bool StartBreakService() {
    static const bool started = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        WakeRead = fds[0];
        WakeWrite = fds[1];
        // The thread must not take SIGINT itself: it would wait on its own pipe.
        sigset_t all;
        sigset_t old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        std::thread(BreakThread).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return sigaction(SIGINT, &action, nullptr) == 0;
    }();
    return started;
}

}  // namespace

ForegroundProgram::ForegroundProgram(pid_t pid, bool own_group, unsigned long breaks_before) {
    std::lock_guard lock(ForegroundLock);
    ForegroundTarget = own_group ? -pid : pid;
    if (Breaks.load() != breaks_before) ::kill(ForegroundTarget, SIGINT);
}

ForegroundProgram::~ForegroundProgram() {
    std::lock_guard lock(ForegroundLock);
    ForegroundTarget = 0;
}

unsigned long BreakCount() {
    return Breaks.load();
}

}  // namespace quorin::portlib

extern "C" {

void SysSetBreak(SysBreakHandler handler) {
    quorin::portlib::Handler.store(handler);
    quorin::portlib::StartBreakService();
}

void SysRaiseBreak() {
    using namespace quorin::portlib;
    if (Handler.load() == nullptr || WakeWrite < 0) return;
    OnInterrupt(0);
}

}  // extern "C"
