// Anonymous pipes: creation with inheritable ends, reads and writes, closing the end this
// process keeps, and the hand-over of a pipe record to a started program.
#include "portlib/pipes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quorin::portlib {

namespace {

// A null status is allowed; the result is then dropped.
void Report(std::uint8_t* status, bool ok) {
    if (status != nullptr) *status = ok ? 0 : 1;
}

// Shifting puts the low byte first whatever the byte order of the machine: 0x01020304 becomes 4,
// 3, 2, 1. The unsigned copy lets -1 go out as four 0xFF bytes.
void PutInt32(std::uint8_t* at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails for a number that
// is not open.
bool IsOpenDescriptor(std::int32_t fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// The caller's variable becomes -1, so a second call cannot close a number that has since been
// given to another file.
void CloseDescriptor(std::int32_t& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Blocks SIGPIPE for the calling thread while it lives and swallows one raised meanwhile,
// so that a pipe whose reader has gone gives EPIPE instead of ending the process.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Asked before blocking, so that a SIGPIPE already waiting from elsewhere is told apart
        // from one raised by our write and is left pending.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
    }
    ~SigpipeGuard() {
        // The signal must be taken before the old mask returns, or it would be delivered at that
        // moment. The zero timeout keeps this from waiting when nothing is pending; only an
        // interrupted call is repeated.
        if (broke_ && !was_pending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipe_set_, nullptr, &zero) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    void Broke() { broke_ = true; }

  private:
    sigset_t pipe_set_{};
    sigset_t old_mask_{};
    bool was_pending_ = false;
    bool broke_ = false;
};

}  // namespace

void IpcEncodePipe(const IpcPipe& pipe, std::uint8_t (&bytes)[PipeRecordSize]) {
    bytes[0] = pipe.own_end;
    // The padding is cleared so that the receiver gets fixed bytes and not whatever the array
    // held.
    bytes[1] = bytes[2] = bytes[3] = 0;
    PutInt32(bytes + 4, pipe.read_handle);
    PutInt32(bytes + 8, pipe.write_handle);
}

// The padding is ignored and the handles are taken unchecked; IpcPipInherit tests them before use.
IpcPipe IpcDecodePipe(const std::uint8_t (&bytes)[PipeRecordSize]) {
    IpcPipe pipe;
    pipe.own_end = bytes[0];
    pipe.read_handle = GetInt32(bytes + 4);
    pipe.write_handle = GetInt32(bytes + 8);
    return pipe;
}

// A single write may take only part of the data, so the loop goes on from `done`. A length of 0
// succeeds without writing, even with null data. After a failure, part of the data may already be
// in the pipe.
bool WriteAll(int fd, const void* data, std::uint32_t length) {
    if (fd < 0 || (data == nullptr && length > 0)) return false;
    SigpipeGuard guard;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EPIPE is the one error here that comes with a SIGPIPE, so only then does the guard
            // have a signal to swallow.
            if (n < 0 && errno == EPIPE) guard.Broke();
            return false;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

// Blocks until all bytes are there. On false, the bytes read so far are gone from the pipe and lie
// in the buffer.
bool ReadExactly(int fd, void* buffer, std::uint32_t length) {
    if (fd < 0 || (buffer == nullptr && length > 0)) return false;
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the stream; going on would loop forever.
        if (n <= 0) return false;
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

}  // namespace quorin::portlib

using namespace quorin::portlib;

extern "C" {

// `out` receives the record's address even when the call fails. The own-end flag is not set here,
// and on failure the handles keep their old values.
void IpcPipCreate(IpcPipe* pipe, IpcPipe** out, std::uint8_t* status) {
    if (out != nullptr) *out = pipe;
    int fds[2];
    // Both ends stay open across exec: a started program inherits them by number.
    if (pipe == nullptr || ::pipe(fds) != 0) {
        Report(status, false);
        return;
    }
    pipe->read_handle = fds[0];
    pipe->write_handle = fds[1];
    Report(status, true);
}

void IpcPipWrite(IpcPipe* pipe, const void* data, std::uint32_t length, std::uint8_t* status) {
    Report(status, pipe != nullptr && WriteAll(pipe->write_handle, data, length));
}

// Makes one successful read at most, so `count` may be less than `length`; callers needing a fixed
// amount must loop. `count` is 0 on each failure.
void IpcPipRead(IpcPipe* pipe, void* buffer, std::uint32_t length, std::uint32_t* count,
                std::uint8_t* status) {
    if (count != nullptr) *count = 0;
    if (pipe == nullptr || pipe->read_handle < 0 || (buffer == nullptr && length > 0)) {
        Report(status, false);
        return;
    }
    // Answered without a read, whose result of 0 would be taken below for the end of the stream.
    if (length == 0) {
        Report(status, true);
        return;
    }
    ssize_t n;
    do {
        n = ::read(pipe->read_handle, buffer, length);
    } while (n < 0 && errno == EINTR);
    // The end of the stream is a broken pipe: the writer has gone.
    if (n <= 0) {
        Report(status, false);
        return;
    }
    if (count != nullptr) *count = static_cast<std::uint32_t>(n);
    Report(status, true);
}

// Sends the record of `other` through `pipe`, then closes this process's copy of the end the child
// keeps. Only descriptor numbers travel, so the child must already hold both ends of `other` under
// the same numbers.
void IpcPipEndow(IpcPipe* pipe, std::uint8_t child_keeps_read, IpcPipe* other,
                 std::uint8_t* status) {
    if (pipe == nullptr || other == nullptr) {
        Report(status, false);
        return;
    }
    std::uint8_t bytes[PipeRecordSize];
    // Encoded before either end is closed, because closing sets the handle to -1 and the child
    // needs both numbers. If the write fails, `other` is unchanged.
    IpcEncodePipe(*other, bytes);
    if (!WriteAll(pipe->write_handle, bytes, PipeRecordSize)) {
        Report(status, false);
        return;
    }
    // A child that reads leaves this process the write end, hence own_end 0; otherwise it is the
    // reverse.
    if (child_keeps_read != 0) {
        CloseDescriptor(other->read_handle);
        other->own_end = 0;
    } else {
        CloseDescriptor(other->write_handle);
        other->own_end = 1;
    }
    Report(status, true);
}

// With a `pipe`, the record is read from it, as IpcPipEndow sent it. With a null `pipe`, the
// record is built from standard input, which must begin with 4 bytes naming the parent's input
// descriptor.
void IpcPipInherit(IpcPipe* pipe, IpcPipe* record, std::uint8_t keep_read, IpcPipe** out,
                   std::uint8_t* status) {
    if (out != nullptr) *out = record;
    if (record == nullptr) {
        Report(status, false);
        return;
    }
    if (pipe != nullptr) {
        std::uint8_t bytes[PipeRecordSize];
        if (!ReadExactly(pipe->read_handle, bytes, PipeRecordSize)) {
            Report(status, false);
            return;
        }
        // Decoded into a local, so a refused record leaves the caller's one untouched.
        IpcPipe got = IpcDecodePipe(bytes);
        // The handles came from another process: only descriptors open here are taken.
        if (!IsOpenDescriptor(got.read_handle) || !IsOpenDescriptor(got.write_handle) ||
            got.read_handle == got.write_handle) {
            Report(status, false);
            return;
        }
        // The unwanted end must go: a write end left open here would keep the reader from ever
        // seeing the end of the stream.
        if (keep_read != 0) {
            CloseDescriptor(got.write_handle);
        } else {
            CloseDescriptor(got.read_handle);
        }
        got.own_end = keep_read;
        *record = got;
        Report(status, true);
        return;
    }

    // Standard input is the pipe from the parent. It is moved off descriptor 0 so that the
    // parent's own standard input can take that place.
    if (!IsOpenDescriptor(STDIN_FILENO)) {
        Report(status, false);
        return;
    }
    // The copy gets number 3 or above, clear of the standard streams, and is not passed on to
    // programs this one starts.
    const int pipe_end = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (pipe_end < 0) {
        Report(status, false);
        return;
    }
    // Stored before the first read, so the record holds this descriptor even if a later step
    // fails. The write handle is not touched on this path.
    record->read_handle = pipe_end;
    std::uint8_t bytes[4];
    if (!ReadExactly(pipe_end, bytes, 4)) {
        Report(status, false);
        return;
    }
    const std::int32_t parent_input = GetInt32(bytes);
    // 0 means the parent had no input to pass. Numbers below 3 are refused otherwise, since 1 and
    // 2 are this process's own output streams.
    if (parent_input != 0) {
        if (parent_input < 3 || !IsOpenDescriptor(parent_input) ||
            ::dup2(parent_input, STDIN_FILENO) < 0) {
            Report(status, false);
            return;
        }
        ::close(parent_input);
    } else {
        // The parent had no standard input: the terminal, when there is one, stands in.
        const int in = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        if (in >= 0) {
            ::dup2(in, STDIN_FILENO);
            if (in != STDIN_FILENO) ::close(in);
        } else {
            // Descriptor 0 must stay taken, or the next file opened would become the input.
            const int none = ::open("/dev/null", O_RDONLY);
            if (none >= 0 && none != STDIN_FILENO) {
                ::dup2(none, STDIN_FILENO);
                ::close(none);
            }
        }
        // Output and errors move to the terminal too, but only on this path; without a terminal
        // they stay as they were.
        const int console_out = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        if (console_out >= 0) {
            ::dup2(console_out, STDOUT_FILENO);
            ::dup2(console_out, STDERR_FILENO);
            // A descriptor that is itself one of the standard streams must stay open.
            if (console_out > STDERR_FILENO) ::close(console_out);
        }
    }
    record->own_end = keep_read;
    Report(status, true);
}

// Closes only the end that own_end names; the other handle is left to the caller.
void IpcPipClose(IpcPipe* pipe, std::uint8_t* status) {
    if (pipe == nullptr) {
        Report(status, false);
        return;
    }
    // A reference, so that the -1 below lands in the record and a second close reports failure.
    std::int32_t& end = pipe->own_end != 0 ? pipe->read_handle : pipe->write_handle;
    if (end < 0) {
        Report(status, false);
        return;
    }
    const bool ok = ::close(end) == 0;
    // Forgotten even when close fails, since the number may already be free and reused by another
    // file.
    end = -1;
    Report(status, ok);
}

}  // extern "C"
