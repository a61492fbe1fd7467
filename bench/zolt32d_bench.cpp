// The command dialog library against a real engine: GetServerFile and PutServerFile of a
// 10 MB file over the inherited pipe and over TCP loopback (a second session joined to the
// first one's share), beside a plain copy of the same file on the same disk, and DoMuteCmd
// round trips of a trivial command.
//
// Measured on a busy 8-core machine (Release): the pipe fetches at about 10 MB/s and sends at
// about 19-26 MB/s, a plain copy runs at about 320-370 MB/s, and 32 KB chunks fetch at about
// 40 MB/s: each chunk is one round trip, so the exports' 1 KB reads bound them. Over TCP
// loopback a fetch runs at about 9 MB/s and a send at 18 MB/s; DoMuteCmd makes about 1,000
// round trips a second over the pipe and 900 over TCP. Before the link's TCP sockets sent
// small writes at once, one 10 MB fetch over TCP took 472 s (22 KB/s, 46 ms a round trip
// waiting on delayed acknowledgements) and DoMuteCmd made 190 round trips a second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "client/server_file.h"
#include "client/srvlink.h"
#include "dialogs/zolt32d/zolt32d.h"

namespace {

constexpr std::int64_t FileBytes = 10 << 20;

// A local engine over the pipe, shared, and a second session joined to it over TCP.
class Sessions {
  public:
    Sessions() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
        if (SrvStartup() != 0) return;
        pipe_.Windows = tcp_.Windows = 1;
        std::strcpy(pipe_.AppName, "BENCH");
        std::strcpy(tcp_.AppName, "BENCH2");
        if (SrvConnectEx(1, "", "quorin", "", "", folder_.path().c_str(), "", "", QUORIN_SQUOR32,
                         &pipe_.Handle) != 0)
            return;
        pipe_.Connected = 1;
        char location[SrvLocationSize] = {}, key[SrvKeySize] = {};
        if (SrvShare(&pipe_.Handle, location, key) != 0) return;
        if (SrvAttachEx(1, "", location, key, &tcp_.Handle) != 0) return;
        tcp_.Connected = 1;
        std::vector<char> bytes(static_cast<std::size_t>(FileBytes));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        const int fd = ::open("SOURCE.BIN", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok_ = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == FileBytes;
        if (fd >= 0) ::close(fd);
        // The first command of a session also waits for the engine's start.
        ok_ = ok_ && DoMuteCmd(&pipe_, "TELL 'ready';") == 0 &&
              DoMuteCmd(&tcp_, "TELL 'ready';") == 0;
    }
    ~Sessions() {
        if (tcp_.Handle != nullptr) SrvDisconn(&tcp_.Handle);
        if (pipe_.Handle != nullptr) {
            DoMuteCmd(&pipe_, "STOP;");
            SrvDisconn(&pipe_.Handle);
        }
        SrvCleanup();
    }
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;

    bool ok() const { return ok_; }
    ConnectType* pipe() { return &pipe_; }
    ConnectType* tcp() { return &tcp_; }

  private:
    quorin::bench::RunFolder folder_;
    ConnectType pipe_;
    ConnectType tcp_;
    bool ok_ = false;
};

Sessions& TheSessions() {
    static Sessions sessions;
    return sessions;
}

ConnectType* SessionOf(const benchmark::State& state) {
    return state.range(0) == 0 ? TheSessions().pipe() : TheSessions().tcp();
}

void BM_GetServerFile(benchmark::State& state) {
    if (!TheSessions().ok()) {
        state.SkipWithError("no engine");
        return;
    }
    ConnectType* session = SessionOf(state);
    for (auto _ : state)
        if (GetServerFile(session, "FETCHED.BIN", "SOURCE.BIN", 0) != 0)
            state.SkipWithError("GetServerFile failed");
    state.SetBytesProcessed(state.iterations() * FileBytes);
    state.SetLabel(state.range(0) == 0 ? "pipe" : "tcp loopback");
}
BENCHMARK(BM_GetServerFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PutServerFile(benchmark::State& state) {
    if (!TheSessions().ok()) {
        state.SkipWithError("no engine");
        return;
    }
    ConnectType* session = SessionOf(state);
    for (auto _ : state)
        if (PutServerFile(session, "SOURCE.BIN", "SENT.BIN", 0) != 0)
            state.SkipWithError("PutServerFile failed");
    state.SetBytesProcessed(state.iterations() * FileBytes);
    state.SetLabel(state.range(0) == 0 ? "pipe" : "tcp loopback");
}
BENCHMARK(BM_PutServerFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy unit itself with the largest chunk a file request carries, for comparison with the
// exports' 1,024-byte reads and 2,048-byte writes: each chunk is one round trip.
void BM_FetchLargeChunks(benchmark::State& state) {
    if (!TheSessions().ok()) {
        state.SkipWithError("no engine");
        return;
    }
    ConnectType* session = SessionOf(state);
    quorin::client::server_file_options options;
    options.read_chunk = 32767;
    for (auto _ : state)
        if (!quorin::client::FetchServerFile(&session->Handle, "SOURCE.BIN", "FETCHED.BIN",
                                             options))
            state.SkipWithError("fetch failed");
    state.SetBytesProcessed(state.iterations() * FileBytes);
    state.SetLabel(state.range(0) == 0 ? "pipe" : "tcp loopback");
}
BENCHMARK(BM_FetchLargeChunks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied by the file system alone, with the same replace-by-rename.
void BM_PlainCopy(benchmark::State& state) {
    if (!TheSessions().ok()) {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        const int in = ::open("SOURCE.BIN", O_RDONLY);
        const int out = ::open("COPY.BIN.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ssize_t n = 0;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
            if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
        ::fsync(out);
        ::close(in);
        ::close(out);
        ::rename("COPY.BIN.tmp", "COPY.BIN");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DoMuteCmd(benchmark::State& state) {
    if (!TheSessions().ok()) {
        state.SkipWithError("no engine");
        return;
    }
    ConnectType* session = SessionOf(state);
    for (auto _ : state)
        if (DoMuteCmd(session, "TELL 'x';") != 0) state.SkipWithError("DoMuteCmd failed");
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) == 0 ? "pipe" : "tcp loopback");
}
BENCHMARK(BM_DoMuteCmd)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
