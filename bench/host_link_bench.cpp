// Messages to and from the remote host through the datagram layer and its TCP transport, to
// a minimal host double on loopback: 80 and 1,750 characters, checked and unchecked, both
// ways. Beside each, a bare socket client moves the same bytes in the same round trips to
// the same host double, in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "host_double.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

std::string Payload(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 23);
    return text;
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

void DatagramLayer(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool checked = state.range(1) != 0;
    const bool sending = state.range(2) != 0;
    const std::string body = Payload(size);
    Loopback link;
    std::thread host(HostDouble, link.host, sending, checked, HostDatagram(body, checked) + "\n");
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
    StopEngineSide();  // closes the client socket, which ends the host double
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
    const std::string datagram = HostDatagram(body, checked) + "\n";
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
