// SEND and RECEIVE of 1,000 quarterly series of 400 observations each, in whole sessions
// run in this process, against the simulated host on loopback. A relay between the engine and
// the host counts the characters on the wire both ways. A session that only makes the series
// (and one that only connects) is measured beside them, so that the transfer's own share
// is the difference.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int Objects = 1000;
constexpr int Observations = 400;
constexpr int NamesPerCommand = 20;

std::string SeriesName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%04d", i);
    return name;
}

// The simulated host as a child process, on a port it chooses and writes to a file.
class SimulatedHost {
  public:
    explicit SimulatedHost(const std::string& folder) {
        const std::string address = folder + "/.address";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execlp("python3", "python3", QUORIN_SIMHOST, "tcp", address.c_str(), "/dev/null",
                     "--capability", "S=8", "--max-seconds", "3600", "--time-limit", "120",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int tries = 0; pid_ > 0 && tries < 500 && port_ == 0; ++tries) {
            std::ifstream in(address);
            int port = 0;
            if (in >> port)
                port_ = port;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~SimulatedHost() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Passes each connection on to the host and counts what goes through, both ways.
class CountingRelay {
  public:
    explicit CountingRelay(int host_port) : host_port_(host_port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CountingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;
    int port() const { return port_; }
    std::uint64_t characters() const { return characters_; }

  private:
    void Serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int engine = ::accept(listener_, nullptr, nullptr);
            const int host = ConnectTo(host_port_);
            if (engine >= 0 && host >= 0) {
                // As the engine and the host do: no small write waits for an earlier one.
                const int on = 1;
                ::setsockopt(engine, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                ::setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                Pass(engine, host);
            }
            if (engine >= 0) ::close(engine);
            if (host >= 0) ::close(host);
        }
    }
    void Pass(int engine, int host) {
        char buffer[65536];
        pollfd ends[2] = {{engine, POLLIN, 0}, {host, POLLIN, 0}};
        while (!stop_) {
            if (::poll(ends, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (ends[i].revents == 0) continue;
                const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
                if (n <= 0) return;
                characters_ += static_cast<std::uint64_t>(n);
                if (::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
                    return;
            }
        }
    }

    int host_port_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> characters_{0};
};

std::string Connect(bool connected) {
    if (!connected) return "";
    return "SET COMMUNICATE DRIVER=TCPIP PROFILE=HOST ERRCHECK=ON;\nCONNECT;\ns3cret\n";
}

// The series: the first one by its values, each further one from the one before it.
std::string MakeSeries() {
    std::vector<double> values(Observations);
    for (int t = 0; t < Observations; ++t)
        values[t] = 1000.0 + t * 1.25 + (t % 7) * 0.3;
    std::string text = "SET FREQ QUARTERLY; SET PERIOD 1901Q1 2000Q4;\nSERIES " + SeriesName(0) +
                       " =" + bench::SeriesValuesText(values) + ";\n";
    for (int i = 1; i < Objects; ++i)
        text += "SERIES " + SeriesName(i) + " = " + SeriesName(i - 1) + " * 1.001;\n";
    return text;
}

std::string Transfer(const char* verb) {
    std::string text;
    for (int i = 0; i < Objects; i += NamesPerCommand) {
        text += verb;
        for (int j = i; j < i + NamesPerCommand && j < Objects; ++j)
            text += (j == i ? " " : ", ") + SeriesName(j);
        text += ";\n";
    }
    return text;
}

std::string Disconnect(bool connected) {
    return connected ? "DISCONN;\nSTOP;\n" : "STOP;\n";
}

enum class Session { MakeOnly, MakeAndSend, ConnectOnly, Receive };

void BM_HostTransfer(benchmark::State& state) {
    const auto kind = static_cast<Session>(state.range(0));
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("cannot make the session folder");
        return;
    }
    char where[4096] = {};
    if (getcwd(where, sizeof where) == nullptr) return;
    SimulatedHost host(where);
    if (host.port() == 0) {
        state.SkipWithError("the simulated host did not start");
        return;
    }
    CountingRelay relay(host.port());
    {
        std::ofstream profile("HOST.TCP");
        profile << "[Connect]\nHost=127.0.0.1\nService=" << relay.port()
                << "\nUser=analyst\n[Prompt]\nPassword=Password for the host:\n";
    }
    ::setenv("XDG_CONFIG_HOME", (std::string(where) + "/.config").c_str(), 1);
    std::string input;
    switch (kind) {
        case Session::MakeOnly:
            state.SetLabel("make 1000 series, no link");
            input = MakeSeries() + Disconnect(false);
            break;
        case Session::MakeAndSend:
            state.SetLabel("make and SEND 1000 x 400");
            input = Connect(true) + MakeSeries() + Transfer("SEND") + Disconnect(true);
            break;
        case Session::ConnectOnly:
            state.SetLabel("connect and disconnect");
            input = Connect(true) + Disconnect(true);
            break;
        case Session::Receive: {
            state.SetLabel("RECEIVE 1000 x 400");
            std::string fill = Connect(true) + MakeSeries() + Transfer("SEND") + Disconnect(true);
            bench::RunQuietSession(fill);
            input = Connect(true) + "SET FREQ QUARTERLY; SET PERIOD 1901Q1 2000Q4;\n" +
                    Transfer("RECEIVE") + Disconnect(true);
            break;
        }
    }
    const std::uint64_t before = relay.characters();
    for (auto _ : state) {
        std::remove("WORK.BNK");
        std::string session = input;
        bench::RunQuietSession(session);
    }
    const auto sessions = static_cast<double>(state.iterations());
    if (kind == Session::MakeAndSend || kind == Session::Receive)
        state.counters["objects"] =
            benchmark::Counter(Objects * sessions, benchmark::Counter::kIsRate);
    state.counters["characters"] = benchmark::Counter(
        static_cast<double>(relay.characters() - before), benchmark::Counter::kIsRate);
    state.counters["chars_per_session"] =
        static_cast<double>(relay.characters() - before) / sessions;
}
BENCHMARK(BM_HostTransfer)
    ->Arg(static_cast<int>(Session::MakeOnly))
    ->Arg(static_cast<int>(Session::ConnectOnly))
    ->Arg(static_cast<int>(Session::MakeAndSend))
    ->Arg(static_cast<int>(Session::Receive))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
