// Messages to and from the remote host through the datagram layer and its TCP transport, to
// a minimal host double on loopback: 80 and 1,750 characters, checked and unchecked, both
// ways. Beside each, a bare socket client moves the same bytes in the same round trips to
// the same host double, in the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "portlib/tcp_host.h"
#include "server/client_console.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/server.h"

namespace {

using namespace quorin;

std::string Payload(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 23);
    return text;
}

// Reads whole lines from a socket through a buffer.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool Line(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == fill_) {
                const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
                if (n <= 0) return false;
                fill_ = static_cast<std::size_t>(n);
                at_ = 0;
            }
            const char c = buffer_[at_++];
            if (c == '\n') return true;
            line.push_back(c);
        }
    }
    bool Byte(char& c) {
        if (at_ == fill_) {
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n <= 0) return false;
            fill_ = static_cast<std::size_t>(n);
            at_ = 0;
        }
        c = buffer_[at_++];
        return true;
    }

  private:
    int fd_;
    char buffer_[4096];
    std::size_t fill_ = 0;
    std::size_t at_ = 0;
};

bool WriteAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string Datagram(const std::string& body, bool checked) {
    if (!checked) return "^" + body + "\n";
    return "~" + EncodeBase95(static_cast<std::int32_t>(body.size()), 2) + body +
           EncodeBase95(DatagramChecksum(body), 3) + "\n";
}

// The host: takes (engine sends) or gives (engine receives) one message a round until the
// client goes away.
void HostDouble(int fd, bool sending, bool checked, std::string datagram) {
    LineReader in(fd);
    std::string line;
    for (;;) {
        if (sending) {
            if (!WriteAll(fd, ".") || !in.Line(line)) return;
            if (checked && !WriteAll(fd, "}\n")) return;
        } else {
            if (!WriteAll(fd, checked ? datagram + "." : datagram)) return;
            if (checked && !in.Line(line)) return;
        }
    }
}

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
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    int client = -1;
    int host = -1;
};

void StartEngineSide(int client, bool checked) {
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

void DatagramLayer(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool checked = state.range(1) != 0;
    const bool sending = state.range(2) != 0;
    const std::string body = Payload(size);
    Loopback link;
    std::thread host(HostDouble, link.host, sending, checked, Datagram(body, checked));
    StartEngineSide(link.client, checked);
    std::string received;
    for (auto _ : state) {
        bool ok = false;
        if (sending) {
            SendHostMessage(body, ok);
        } else {
            ReceiveHostMessage(received, ok);
        }
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    EndDatagramLink();
    CleanUpDatagramLink();
    tcpDvcStop();  // closes the client socket, which ends the host double
    host.join();
    ::close(link.host);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The same bytes and round trips with plain reads and writes.
void BareSocket(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool checked = state.range(1) != 0;
    const bool sending = state.range(2) != 0;
    const std::string body = Payload(size);
    const std::string datagram = Datagram(body, checked);
    Loopback link;
    std::thread host(HostDouble, link.host, sending, checked, datagram);
    LineReader in(link.client);
    std::string line;
    char c = 0;
    for (auto _ : state) {
        bool ok = true;
        if (sending) {
            ok = in.Byte(c) && WriteAll(link.client, datagram);
            if (ok && checked) ok = in.Line(line);
        } else {
            ok = in.Line(line);
            if (ok && checked) ok = in.Byte(c) && WriteAll(link.client, "}\n");
        }
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(line);
    }
    ::close(link.client);  // unread data resets the link, which ends the host double
    host.join();
    ::close(link.host);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"chars", "checked", "send"});
    for (int size : {80, 1750})
        for (int checked : {0, 1})
            for (int send : {1, 0})
                b->Args({size, checked, send});
}

BENCHMARK(DatagramLayer)->Apply(Cases);
BENCHMARK(BareSocket)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
