// Request and reply messages over the RPC stream on a local socket pair: round trips per
// second and bytes per second for several message sizes, beside a bare socket ping-pong that
// moves the same bytes with plain sends and receives, in the same run. Messages of text, and
// messages of long reals sent and read one item at a time.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "portlib/named_pipes.h"
#include "portlib/rpc_stream.h"

namespace {

// Text without runs, so that the stream carries every byte as the socket does.
std::string Payload(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 23);
    return text;
}

struct SocketPair {
    SocketPair() { ok = ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0; }
    int ends[2] = {-1, -1};
    bool ok = false;
};

// The engine's side: each request is a long integer (the size, 0 to stop) and a string; the
// reply is the same string.
void ServeRpc(NmpSocket socket) {
    RpcHandle server[2];
    std::uint8_t status = 0;
    RpcOpen(socket, 0, 0, 0, 0, server, &status);
    std::string text;
    for (;;) {
        std::int32_t size = 0;
        RpcRLInt(server, &size);
        if (size <= 0) break;
        text.resize(static_cast<std::size_t>(size));
        RpcRStr(server, text.data(), static_cast<std::uint32_t>(size));
        RpcRFlush(server, &status);
        if (status != 0) break;
        RpcSStr(server, text.data(), static_cast<std::uint32_t>(size));
        RpcSFlush(server, &status);
    }
    RpcClose(server, &status);
}

void BM_RpcRoundTrip(benchmark::State& state) {
    std::uint8_t status = 0;
    NmpStartup(&status);
    SocketPair pair;
    if (!pair.ok) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread server(ServeRpc, static_cast<NmpSocket>(pair.ends[1]));
    RpcHandle client[2];
    RpcOpen(static_cast<NmpSocket>(pair.ends[0]), 1, 0, 0, 0, client, &status);
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string request = Payload(size);
    std::string reply(size, '\0');
    for (auto _ : state) {
        RpcSLInt(client, static_cast<std::int32_t>(size));
        RpcSStr(client, request.data(), static_cast<std::uint32_t>(size));
        RpcSFlush(client, &status);
        RpcRStr(client, reply.data(), static_cast<std::uint32_t>(size));
        RpcRFlush(client, &status);
        if (status != 0) {
            state.SkipWithError("stream failed");
            break;
        }
    }
    RpcSLInt(client, 0);
    RpcSFlush(client, &status);
    server.join();
    RpcClose(client, &status);
    NmpCleanup(&status);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * size));
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same exchange with numbers: a request of long reals, each its own item, and the same
// reals back. Values without runs, so that every real is eight bytes on the wire as on the bare
// socket with the same byte count.
void ServeReals(NmpSocket socket) {
    RpcHandle server[2];
    std::uint8_t status = 0;
    RpcOpen(socket, 0, 0, 0, 0, server, &status);
    std::vector<double> values;
    for (;;) {
        std::int32_t count = 0;
        RpcRLInt(server, &count);
        if (count <= 0) break;
        values.resize(static_cast<std::size_t>(count));
        for (double& v : values)
            RpcRLReal(server, &v);
        RpcRFlush(server, &status);
        if (status != 0) break;
        for (double v : values)
            RpcSLReal(server, v);
        RpcSFlush(server, &status);
    }
    RpcClose(server, &status);
}

void BM_RpcRealsRoundTrip(benchmark::State& state) {
    std::uint8_t status = 0;
    NmpStartup(&status);
    SocketPair pair;
    if (!pair.ok) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread server(ServeReals, static_cast<NmpSocket>(pair.ends[1]));
    RpcHandle client[2];
    RpcOpen(static_cast<NmpSocket>(pair.ends[0]), 1, 0, 0, 0, client, &status);
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::size_t count = bytes / sizeof(double);
    std::vector<double> request(count), reply(count);
    for (std::size_t i = 0; i < count; ++i)
        request[i] = 1.0 + static_cast<double>(i) / 7.0;
    for (auto _ : state) {
        RpcSLInt(client, static_cast<std::int32_t>(count));
        for (double v : request)
            RpcSLReal(client, v);
        RpcSFlush(client, &status);
        for (double& v : reply)
            RpcRLReal(client, &v);
        RpcRFlush(client, &status);
        if (status != 0 || reply.back() != request.back()) {
            state.SkipWithError("stream failed");
            break;
        }
    }
    RpcSLInt(client, 0);
    RpcSFlush(client, &status);
    server.join();
    RpcClose(client, &status);
    NmpCleanup(&status);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * bytes));
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void BM_BareSocketRoundTrip(benchmark::State& state) {
    SocketPair pair;
    if (!pair.ok) {
        state.SkipWithError("no socket pair");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    std::thread server([&] {
        std::string text(size, '\0');
        while (ReceiveAll(pair.ends[1], text.data(), size) &&
               SendAll(pair.ends[1], text.data(), size)) {
        }
    });
    const std::string request = Payload(size);
    std::string reply(size, '\0');
    for (auto _ : state) {
        if (!SendAll(pair.ends[0], request.data(), size) ||
            !ReceiveAll(pair.ends[0], reply.data(), size)) {
            state.SkipWithError("socket failed");
            break;
        }
    }
    ::shutdown(pair.ends[0], SHUT_WR);
    server.join();
    ::close(pair.ends[0]);
    ::close(pair.ends[1]);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * size));
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RpcRoundTrip)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_RpcRealsRoundTrip)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_BareSocketRoundTrip)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
