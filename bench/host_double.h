// What the host benchmarks share: a connected pair of loopback sockets, a buffered line
// reader, the host's end of the datagram exchange (prompt, datagram, acknowledgement) and
// the engine's datagram layer started on a socket of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "portlib/tcp_host.h"
#include "server/client_console.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/server.h"

namespace quorin::bench {

inline void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

inline bool WriteAll(int fd, std::string_view bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// Reads whole lines (or single characters) from a socket through a buffer, counting them.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool Line(std::string& line) {
        line.clear();
        char c = 0;
        while (Byte(c)) {
            if (c == '\n') return true;
            line.push_back(c);
        }
        return false;
    }
    bool Byte(char& c) {
        if (at_ == fill_) {
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n <= 0) return false;
            fill_ = static_cast<std::size_t>(n);
            at_ = 0;
            count_ += fill_;
        }
        c = buffer_[at_++];
        return true;
    }
    std::uint64_t count() const { return count_; }

  private:
    int fd_;
    char buffer_[65536];
    std::size_t fill_ = 0;
    std::size_t at_ = 0;
    std::uint64_t count_ = 0;
};

// A datagram as the host writes it, without its line end.
inline std::string HostDatagram(std::string_view body, bool checked) {
    if (!checked) return "^" + std::string(body);
    return "~" + EncodeBase95(static_cast<std::int32_t>(body.size()), 2) + std::string(body) +
           EncodeBase95(DatagramChecksum(body), 3);
}

// The host's end of the message exchange: it prompts for each message of the engine and
// acknowledges a checked one; it writes its own messages in the kind the engine last used
// and waits for the acknowledgement of a checked one. Every character is counted.
class HostEnd {
  public:
    explicit HostEnd(int fd) : fd_(fd), in_(fd) {}

    // One message of the engine; false when the link went away or the datagram was bad.
    bool Receive(std::string& body) {
        std::string line;
        for (;;) {
            if (!Write(".") || !in_.Line(line)) return false;
            if (line.empty()) continue;
            if (line[0] == '^') {
                checked_ = false;
                body.assign(line, 1);
                return true;
            }
            if ((line[0] != '~' && line[0] != '`') || line.size() < 6) return false;
            checked_ = true;
            body.assign(line, 3, line.size() - 6);
            std::int32_t length = 0;
            std::int32_t sum = 0;
            const bool good = DecodeBase95(std::string_view(line).substr(1, 2), length) &&
                              length == static_cast<std::int32_t>(body.size()) &&
                              DecodeBase95(std::string_view(line).substr(line.size() - 3), sum) &&
                              sum == DatagramChecksum(body);
            if (!Write(good ? "}\n" : "]\n")) return false;
            if (good) return true;
        }
    }

    bool Send(std::string_view body) {
        if (!Write(HostDatagram(body, checked_) + (checked_ ? "\n." : "\n"))) return false;
        if (!checked_) return true;
        std::string line;
        while (in_.Line(line))
            if (!line.empty()) return line[0] == '}';
        return false;
    }

    bool Write(std::string_view bytes) {
        written_ += bytes.size();
        return WriteAll(fd_, bytes);
    }
    LineReader& input() { return in_; }
    std::uint64_t characters() const { return written_ + in_.count(); }

  private:
    int fd_;
    LineReader in_;
    bool checked_ = false;
    std::uint64_t written_ = 0;
};

struct Loopback {
    Loopback() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        host = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        NoDelay(client);
        NoDelay(host);
    }
    int client = -1;
    int host = -1;
};

// The engine's datagram layer on the client socket, with or without checking; tcpDvcStop
// closes the socket again.
inline void StartEngineSide(int client, bool checked) {
    static const bool started = [] {
        InstallClientPort();
        InitOutput();
        InitMessages();
        ClientConsole.active = false;
        return true;
    }();
    (void)started;
    CommandStatus = 1;
    portlib::TcpHostAdoptSocket(static_cast<NmpSocket>(client));
    CommSettings = cc_comm_type{};
    CommSettings.driver = DriverTcpip;
    CommSettings.errcheck = checked ? ErrcheckOn : ErrcheckOff;
    HostCodec = host_codec_type{};
    SetUpDatagramLink();
    bool ok = false;
    StartDatagramLink(ok);
    ResetHostCodec();
}

inline void StopEngineSide() {
    EndDatagramLink();
    CleanUpDatagramLink();
    tcpDvcStop();
}

}  // namespace quorin::bench
