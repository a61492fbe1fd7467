// Named-pipe endpoints over TCP sockets: the Nmp family. Owns the socket layer's started state,
// the process-wide poll and the routines that wait, send and receive through it. The pipe
// records of the hand-over belong to the pipe family.
#include "portlib/named_pipes.h"

#include "portlib/breaks.h"
#include "portlib/pipes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quorin::portlib {
namespace {

// Start-ups not yet matched by a clean-up; calls need at least one.
std::atomic<int> StartCount{0};
// Set at start-up and client initialisation; atomic so a late change is never a data race.
std::atomic<NmpPollProc> Poll{nullptr};

constexpr std::size_t MaxWatchedSockets = 64;
constexpr int NoTimeLimit = -1;
constexpr std::uint8_t SignalByte = 2;

bool LayerStarted() {
    return StartCount.load() > 0;
}

// Socket errors as NmpStatus codes; anything without its own code is 19.
std::uint8_t MapSocketError(int error) {
    switch (error) {
        case 0:
            return NMP_OK;
        case EINTR:
            return NMP_INTERRUPTED;
        case ENETDOWN:
            return NMP_NET_DOWN;
        case ENETUNREACH:
            return NMP_NET_UNREACHABLE;
        case EPROTONOSUPPORT:
        case EAFNOSUPPORT:
            return NMP_PROTOCOL_UNSUPPORTED;
        case EDESTADDRREQ:
        case EADDRNOTAVAIL:
            return NMP_INVALID_NAME;
        case EADDRINUSE:
            return NMP_NAME_IN_USE;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return NMP_TOO_MANY;
        case ECONNREFUSED:
            return NMP_REJECTED;
        case ETIMEDOUT:
            return NMP_TIMED_OUT;
        default:
            return NMP_OTHER_ERROR;
    }
}

// A socket value that is no descriptor becomes -1, which every system call refuses (EBADF).
int ToDescriptor(NmpSocket socket) {
    return socket <= static_cast<NmpSocket>(INT32_MAX) ? static_cast<int>(socket) : -1;
}

// A descriptor at or above the list terminator could not be told from "no socket".
bool AdoptDescriptor(int fd, std::uint8_t* status) {
    if (fd < static_cast<int>(NMP_NO_SOCKET)) return true;
    ::close(fd);
    *status = NMP_TOO_MANY;
    return false;
}

// Text of a fixed-width field that its writer may have left unterminated.
std::string FieldText(const char* field, std::size_t width) {
    return std::string(field, ::strnlen(field, width));
}

void SetPollMode(int fd) {
    if (Poll.load() == nullptr) return;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void SetKeepAlive(int fd) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

// A request and its answer are small writes that wait for each other: with the send
// coalescing of TCP on, each waits for the peer's delayed acknowledgement (some 40 ms).
void SetNoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Asks the installed poll what to do; gives its code.
std::uint8_t AskPoll(NmpPollProc poll, const NmpSocket* sockets, std::uint8_t direction,
                     std::uint32_t milliseconds) {
    std::uint16_t index = 0;
    std::uint8_t byte = 0;
    std::uint8_t code = 0;
    poll(sockets, direction, milliseconds, &index, &byte, &code);
    return code;
}

using Clock = std::chrono::steady_clock;

int RemainingMilliseconds(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Waits until a watched socket is readable or has an exception. Gives the ready count, 0 on a
// time-out, -1 with errno on failure. Interruptions by signals are not failures: the wait goes
// on for the rest of its time.
int WaitPlain(std::vector<pollfd>& watched, int milliseconds) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    int timeout = milliseconds;
    for (;;) {
        int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready >= 0 || errno != EINTR) return ready;
        if (milliseconds != NoTimeLimit) timeout = RemainingMilliseconds(deadline);
    }
}

// The same wait while a poll is installed: the sockets are looked at without waiting and the
// poll is called in between, until something is ready, the time is up or the poll cancels.
int WaitPolling(NmpPollProc poll, std::vector<pollfd>& watched, const NmpSocket* sockets,
                int milliseconds) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int ready = ::poll(watched.data(), watched.size(), 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 0) return ready;
        std::uint32_t remaining = NMP_POLL_NO_LIMIT;
        if (milliseconds != NoTimeLimit) {
            if (deadline <= Clock::now()) return 0;
            remaining = static_cast<std::uint32_t>(RemainingMilliseconds(deadline));
        }
        std::uint8_t code = AskPoll(poll, sockets, NMP_POLL_RECEIVE, remaining);
        if (code == NMP_POLL_CANCEL) {
            errno = EINTR;
            return -1;
        }
        if (code == NMP_POLL_TIMEOUT) return 0;
    }
}

int WaitReadable(std::vector<pollfd>& watched, const NmpSocket* sockets, int milliseconds) {
    NmpPollProc poll = Poll.load();
    return poll == nullptr ? WaitPlain(watched, milliseconds)
                           : WaitPolling(poll, watched, sockets, milliseconds);
}

// One send or receive: plain, or with the poll called while the socket would block. A
// cancelling poll gives -1 with EINTR; its time-out code does not end the call.
template <typename Transfer>
ssize_t TransferWithPoll(NmpSocket socket, std::uint8_t direction, Transfer transfer) {
    for (;;) {
        ssize_t done = transfer();
        if (done >= 0) return done;
        if (errno == EINTR) continue;
        NmpPollProc poll = Poll.load();
        if (poll == nullptr || (errno != EAGAIN && errno != EWOULDBLOCK)) return -1;
        const NmpSocket sockets[2] = {socket, NMP_NO_SOCKET};
        if (AskPoll(poll, sockets, direction, NMP_POLL_NO_LIMIT) == NMP_POLL_CANCEL) {
            errno = EINTR;
            return -1;
        }
    }
}

ssize_t SendSome(NmpSocket socket, const char* data, std::size_t length) {
    int fd = ToDescriptor(socket);
    return TransferWithPoll(socket, NMP_POLL_SEND,
                            [&] { return ::send(fd, data, length, MSG_NOSIGNAL); });
}

ssize_t ReceiveSome(NmpSocket socket, char* buffer, std::size_t length) {
    int fd = ToDescriptor(socket);
    return TransferWithPoll(socket, NMP_POLL_RECEIVE,
                            [&] { return ::recv(fd, buffer, length, 0); });
}

// A blocking connect that a signal does not break off: the connection goes on in the
// background and its outcome is fetched when the socket becomes writable.
int ConnectBlocking(int fd, const sockaddr_in& address) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINTR) return -1;
    pollfd writable{fd, POLLOUT, 0};
    while (::poll(&writable, 1, -1) < 0) {
        if (errno != EINTR) return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -1;
    errno = error;
    return error == 0 ? 0 : -1;
}

// Makes a listening stream socket on 127.0.0.1 and the port. Gives the descriptor or -1.
int Listen(std::uint16_t port, int backlog, std::uint8_t* status) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *status = MapSocketError(errno);
        return -1;
    }
    if (!AdoptDescriptor(fd, status)) return -1;
    // A port whose last connections are still closing can be listened on again at once.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = LoopbackAddress(port);
    // A listen that fails (another endpoint got the port between bind and listen) must not
    // pass for a listening endpoint.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        *status = MapSocketError(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The catcher: every byte that arrives becomes a break; the thread ends with the connection.
// It reads its own copy of the descriptor, which it closes at its end: the owner may close
// the socket at any time, and the number may then be reused for another file.
void CatchSignals(int fd) {
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    ::setpriority(PRIO_PROCESS, 0, 19);  // the calling thread only, on Linux
    for (;;) {
        char byte = 0;
        ssize_t got = ::recv(fd, &byte, 1, 0);
        if (got > 0) {
            // This process alone: the handler it installed sets its own break flag.
            SysRaiseBreak();
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A socket made while a poll was installed is non-blocking; wait here instead.
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return;
    }
}

}  // namespace

std::uint8_t ResolveNmpHost(const char* host, std::uint32_t* address) {
    std::string text = host == nullptr || *host == '\0' ? "127.0.0.1" : host;
    in_addr parsed{};
    if (::inet_aton(text.c_str(), &parsed) != 0) {
        *address = ntohl(parsed.s_addr);
        return NMP_OK;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return NMP_UNKNOWN_HOST;
    }
    *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return NMP_OK;
}

std::uint8_t ResolveNmpPort(const char* port, std::uint16_t* number) {
    std::string text = port == nullptr ? "" : port;
    bool digits =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        std::uint32_t value = 0;  // accumulated in 32 bits: a longer number wraps
        for (char c : text)
            value = value * 10u + static_cast<std::uint32_t>(c - '0');
        *number = static_cast<std::uint16_t>(value & 0xffffu);
        if (*number != 0) return NMP_OK;
    }
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    if (::getservbyname_r(text.c_str(), "tcp", &entry, scratch, sizeof scratch, &found) != 0 ||
        found == nullptr) {
        return NMP_UNKNOWN_SERVICE;
    }
    *number = ntohs(static_cast<std::uint16_t>(found->s_port));
    return NMP_OK;
}

}  // namespace quorin::portlib

using namespace quorin::portlib;

extern "C" {

void NmpStartup(std::uint8_t* status) {
    StartCount.fetch_add(1);
    Poll.store(nullptr);
    *status = NMP_OK;
}

void NmpCleanup(std::uint8_t* status) {
    int count = StartCount.load();
    while (count > 0 && !StartCount.compare_exchange_weak(count, count - 1)) {
    }
    *status = count > 0 ? NMP_OK : NMP_OTHER_ERROR;
}

void NmpCreate(const NmpName* name, std::uint32_t, NmpSocket* socket, std::uint8_t* status) {
    *status = NMP_OK;
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    std::uint16_t port = 0;
    *status = ResolveNmpPort(FieldText(name->port, sizeof name->port).c_str(), &port);
    if (*status != NMP_OK) return;
    int fd = Listen(port, 5, status);
    if (fd >= 0) *socket = static_cast<NmpSocket>(fd);
}

void NmpOriginate(NmpName* name, NmpSocket* socket, std::uint8_t* status) {
    *status = NMP_OK;
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    int fd = Listen(0, 0, status);
    if (fd < 0) return;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        *status = MapSocketError(errno);
        ::close(fd);
        return;
    }
    std::snprintf(name->port, sizeof name->port, "%d", static_cast<int>(ntohs(bound.sin_port)));
    *socket = static_cast<NmpSocket>(fd);
}

void NmpConnect(const NmpName*, NmpSocket* socket, std::uint8_t* status) {
    *status = NMP_OK;
    int listening = ToDescriptor(*socket);
    *socket = NMP_INVALID_SOCKET;
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    int fd = -1;
    do {
        fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *status = MapSocketError(errno);
        return;
    }
    if (!AdoptDescriptor(fd, status)) return;
    SetPollMode(fd);
    SetKeepAlive(fd);
    SetNoDelay(fd);
    *socket = static_cast<NmpSocket>(fd);
}

void NmpOpen(const NmpName* name, NmpSocket* socket, std::uint8_t* status) {
    *status = NMP_OK;
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    std::uint32_t host = 0;
    *status = ResolveNmpHost(FieldText(name->host, sizeof name->host).c_str(), &host);
    if (*status != NMP_OK) return;
    std::uint16_t port = 0;
    *status = ResolveNmpPort(FieldText(name->port, sizeof name->port).c_str(), &port);
    if (*status != NMP_OK) return;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *status = MapSocketError(errno);
        return;
    }
    if (!AdoptDescriptor(fd, status)) return;
    sockaddr_in address = LoopbackAddress(port);
    address.sin_addr.s_addr = htonl(host);
    if (ConnectBlocking(fd, address) != 0) {
        *status = MapSocketError(errno);
        ::close(fd);
        return;
    }
    SetPollMode(fd);
    SetKeepAlive(fd);
    SetNoDelay(fd);
    *socket = static_cast<NmpSocket>(fd);
}

void NmpDisconnect(NmpSocket socket, std::uint8_t* status) {
    NmpClose(socket, status);
}

void NmpClose(NmpSocket socket, std::uint8_t* status) {
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    *status = ::close(ToDescriptor(socket)) == 0 ? NMP_OK : MapSocketError(errno);
}

void NmpSelect(const NmpSocket* sockets, std::int32_t milliseconds, std::uint16_t* index,
               std::uint8_t* status) {
    *status = NMP_OK;
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    std::vector<pollfd> watched;
    for (std::size_t i = 0;
         sockets != nullptr && sockets[i] != NMP_NO_SOCKET && watched.size() < MaxWatchedSockets;
         ++i) {
        watched.push_back(pollfd{ToDescriptor(sockets[i]), POLLIN | POLLPRI, 0});
    }
    if (watched.empty()) {
        // Nothing to wait for: an error, never an endless wait.
        *status = NMP_OTHER_ERROR;
        return;
    }
    int ready = WaitReadable(watched, sockets, milliseconds < 0 ? NoTimeLimit : milliseconds);
    if (ready < 0) {
        *status = MapSocketError(errno);
        return;
    }
    if (ready == 0) {
        *status = NMP_TIMED_OUT;
        return;
    }
    std::vector<int> readable;
    std::vector<int> exceptional;
    for (const pollfd& entry : watched) {
        if (entry.revents & POLLNVAL) {
            *status = MapSocketError(EBADF);
            return;
        }
        if (entry.revents & POLLPRI) exceptional.push_back(entry.fd);
        if (entry.revents & (POLLIN | POLLHUP | POLLERR)) readable.push_back(entry.fd);
    }
    auto holds = [](const std::vector<int>& set, int fd) {
        return std::find(set.begin(), set.end(), fd) != set.end();
    };
    std::uint16_t at = 0;
    for (; sockets[at] != NMP_NO_SOCKET && at < NMP_NO_SOCKET - 1; ++at) {
        int fd = ToDescriptor(sockets[at]);
        if (holds(exceptional, fd)) {
            *status = NMP_BROKEN;
            break;
        }
        if (holds(readable, fd)) break;
    }
    *index = at;
}

void NmpRead(NmpSocket socket, void* buffer, std::int32_t length, std::int32_t* count,
             std::uint8_t* status) {
    *count = -1;
    if (!LayerStarted() || length < 0 || (buffer == nullptr && length > 0)) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    ssize_t got = ReceiveSome(socket, static_cast<char*>(buffer), static_cast<std::size_t>(length));
    if (got < 0) {
        *status = MapSocketError(errno);
        return;
    }
    *count = static_cast<std::int32_t>(got);
    *status = got == 0 ? NMP_END_OF_DATA : NMP_OK;
}

void NmpWrite(NmpSocket socket, const void* data, std::int32_t length, std::uint8_t* status) {
    *status = NMP_OK;
    if (!LayerStarted() || length < 0 || (data == nullptr && length > 0)) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    const char* rest = static_cast<const char*>(data);
    std::size_t left = static_cast<std::size_t>(length);
    while (left > 0) {
        ssize_t sent = SendSome(socket, rest, left);
        if (sent < 0) {
            *status = MapSocketError(errno);
            return;
        }
        rest += sent;
        left -= static_cast<std::size_t>(sent);
    }
}

void NmpSignal(NmpSocket socket, std::uint8_t* status) {
    if (!LayerStarted()) {
        *status = NMP_OTHER_ERROR;
        return;
    }
    const char byte = static_cast<char>(SignalByte);
    ssize_t sent = SendSome(socket, &byte, 1);
    if (sent == 1) {
        *status = NMP_OK;
    } else {
        *status = sent < 0 ? MapSocketError(errno) : NMP_OTHER_ERROR;
    }
}

void NmpSigCatch(NmpSocket socket, std::uint8_t* status) {
    *status = NMP_OK;
    const int own = ::fcntl(ToDescriptor(socket), F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        *status = 1;
        return;
    }
    try {
        std::thread(CatchSignals, own).detach();
    } catch (const std::system_error&) {
        ::close(own);
        *status = 1;
    }
}

void NmpSigClear(NmpSocket, std::uint32_t, std::uint8_t* status) {
    *status = NMP_NO_SIGNAL;
}

void NmpSigThrow(NmpSocket, std::uint8_t* status) {
    *status = NMP_OK;
}

void NmpSetBlockingPoll(NmpPollProc poll, std::uint8_t* status) {
    Poll.store(poll);
    *status = NMP_OK;
}

void NmpPair(NmpSocket* socket_a, NmpSocket* socket_b, std::uint8_t* status) {
    // A socket pair is connected from birth: no listening port that another local program
    // could reach first.
    *status = 1;
    if (!LayerStarted()) return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    // A is the end a started program takes over, so it alone stays open across exec.
    ::fcntl(ends[0], F_SETFD, 0);
    if (ends[0] >= static_cast<int>(NMP_NO_SOCKET) || ends[1] >= static_cast<int>(NMP_NO_SOCKET)) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    for (int fd : ends) {
        SetPollMode(fd);
        SetKeepAlive(fd);
    }
    *socket_a = static_cast<NmpSocket>(ends[0]);
    *socket_b = static_cast<NmpSocket>(ends[1]);
    *status = NMP_OK;
}

void NmpEndow(IpcPipe* pipe, NmpSocket socket, std::uint8_t* status) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(socket), static_cast<std::uint8_t>(socket >> 8),
        static_cast<std::uint8_t>(socket >> 16), static_cast<std::uint8_t>(socket >> 24)};
    IpcPipWrite(pipe, bytes, sizeof bytes, status);
}

void NmpInherit(IpcPipe* pipe, NmpSocket* socket, std::uint8_t* status) {
    std::uint8_t bytes[4] = {};
    std::uint32_t got = 0;
    // A value split over two reads is put together rather than taken for a short one.
    while (got < sizeof bytes) {
        std::uint32_t count = 0;
        IpcPipRead(pipe, bytes + got, sizeof bytes - got, &count, status);
        if (*status != 0) return;
        if (count == 0) break;
        got += count;
    }
    NmpSocket value = static_cast<NmpSocket>(bytes[0]) | static_cast<NmpSocket>(bytes[1]) << 8 |
                      static_cast<NmpSocket>(bytes[2]) << 16 |
                      static_cast<NmpSocket>(bytes[3]) << 24;
    // The value came from another process: it must name a socket this process holds.
    struct stat held {};
    if (got != sizeof bytes || value >= NMP_NO_SOCKET || ::fstat(ToDescriptor(value), &held) != 0 ||
        !S_ISSOCK(held.st_mode)) {
        *status = 1;
        return;
    }
    // Now this process's own: programs it starts later do not get it.
    ::fcntl(ToDescriptor(value), F_SETFD, FD_CLOEXEC);
    SetPollMode(ToDescriptor(value));
    *socket = value;
}

void NmpPrivate(std::uint32_t, std::uint32_t, std::uint8_t* status) {
    *status = NMP_OK;
}

}  // extern "C"
