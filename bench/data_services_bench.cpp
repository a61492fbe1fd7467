// Data requests served in-process over a connected channel pair, as the request loop hands
// them over: a series list of 20 series over 400 quarters with its date row (request 5), a
// batch of 20 expressions over the same series (request 32) and one expression value
// (request 8), reported as requests per second.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kernel/startup.h"
#include "portlib/named_pipes.h"
#include "portlib/rpc_stream.h"
#include "server/data_services.h"
#include "server/server.h"
#include "server/services.h"

namespace {

using namespace quorin;

constexpr int SeriesCount = 20;
constexpr std::int32_t Quarterly = 200;
constexpr std::int32_t FirstQuarter = 360;  // 1990Q1
constexpr std::int32_t Periods = 400;

void SendText(RpcHandle* channel, const std::string& text) {
    RpcSWord(channel, static_cast<std::uint16_t>(text.size()));
    if (!text.empty()) RpcSStr(channel, text.data(), static_cast<std::uint32_t>(text.size()));
}

std::uint16_t Word(RpcHandle* channel) {
    std::uint16_t v = 0;
    RpcRWord(channel, &v);
    return v;
}
std::int32_t Long(RpcHandle* channel) {
    std::int32_t v = 0;
    RpcRLInt(channel, &v);
    return v;
}
void Reals(RpcHandle* channel, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        double v = 0;
        RpcRLReal(channel, &v);
    }
}
void Text(RpcHandle* channel) {
    const std::uint16_t n = Word(channel);
    std::string text(n, '\0');
    if (n > 0) RpcRStr(channel, text.data(), n);
}

// The replies, read item by item as a client does; the values are dropped.
void ReadStatusReply(RpcHandle* c) {
    Word(c);
}
void ReadPeriodCodes(RpcHandle* c) {
    Long(c);
    Long(c);
}
void ReadExportReply(RpcHandle* c) {
    Long(c);
    Long(c);
    Long(c);
    const std::uint16_t series = Word(c);
    const std::uint16_t periods = Word(c);
    Reals(c, std::int64_t{series + 1} * periods);
    Word(c);
}
void ReadComputeReply(RpcHandle* c) {
    Long(c);
    Long(c);
    Long(c);
    Word(c);
    Word(c);
    Reals(c, Word(c));
    Word(c);
}
void ReadBatchReply(RpcHandle* c) {
    if (Word(c) == 0) {
        for (;;) {
            const auto status = static_cast<std::int16_t>(Word(c));
            if (status < 0) break;
            Word(c);
            const std::uint16_t kind = Word(c);
            Text(c);
            if (status != 0) break;
            if (kind == 2 && Word(c) == 0) {
                Long(c);
                Long(c);
                Long(c);
                Reals(c, Long(c));
            }
        }
    }
    Word(c);
}

// "S" and the number, built step by step (the optimiser warns about the one-line form).
std::string SeriesName(int s) {
    std::string name("S");
    name.append(std::to_string(s));
    return name;
}

// An engine of this process with its units started in a folder of its own, and the two ends
// of a channel: the client sends a request, the engine end serves it, the client reads.
class InProcessEngine {
  public:
    InProcessEngine() {
        if (folder_.path().empty() || ::getcwd(previous_, sizeof previous_) == nullptr ||
            ::chdir(folder_.path().c_str()) != 0)
            return;
        char arg0[] = "squor32";
        char arg1[] = "-c";
        char* argv[] = {arg0, arg1, nullptr};
        SetProgramArguments(2, argv);
        null_ = std::fopen("/dev/null", "w");
        ClientConsole.output = null_;
        StartAllUnits();
        std::uint8_t status = 0xEE;
        NmpStartup(&status);
        NmpSocket engine = NMP_NO_SOCKET;
        NmpSocket client = NMP_NO_SOCKET;
        NmpPair(&engine, &client, &status);
        if (status != 0) return;
        // Client and engine take turns in one thread: a whole reply must fit in the socket.
        const int room = 1 << 20;
        for (NmpSocket s : {engine, client})
            ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        RpcOpen(engine, 0, 0, 0, 0, engine_, &status);
        if (status != RpcOk) return;
        RpcOpen(client, 1, 0, 0, 0, client_, &status);
        ready_ = status == RpcOk;
    }
    ~InProcessEngine() {
        std::uint8_t status = 0;
        if (client_[1] != nullptr) RpcClose(client_, &status);
        if (engine_[1] != nullptr) RpcClose(engine_, &status);
        StopAllUnits();
        ClientConsole.output = stdout;
        if (null_ != nullptr) std::fclose(null_);
        if (previous_[0] != '\0' && ::chdir(previous_) != 0) std::perror("chdir");
    }
    InProcessEngine(const InProcessEngine&) = delete;
    InProcessEngine& operator=(const InProcessEngine&) = delete;

    bool ready() const { return ready_; }
    RpcHandle* client() { return client_; }

    // Flushes the request written on the client end, serves it and reads the reply.
    bool Exchange(void (*read_reply)(RpcHandle*)) {
        std::uint8_t status = 0xEE;
        RpcSFlush(client_, &status);
        if (status != RpcOk) return false;
        std::uint8_t code = 0;
        RpcRByte(engine_, &code);
        if (!RunDataService(code, engine_)) return false;
        read_reply(client_);
        RpcRFlush(client_, &status);
        return status == RpcOk;
    }

    // Stores the series S1 .. S20 over the benchmark's quarters and sets the session to them.
    bool StoreSeries() {
        for (int s = 1; s <= SeriesCount; ++s) {
            RpcSByte(client_, 19);
            SendText(client_, SeriesName(s));
            SendText(client_, "");
            SendText(client_, "");
            RpcSLInt(client_, Quarterly);
            RpcSLInt(client_, FirstQuarter);
            RpcSLInt(client_, FirstQuarter + Periods - 1);
            RpcSLInt(client_, Periods);
            for (int t = 0; t < Periods; ++t)
                RpcSLReal(client_, s * 1000.0 + t);
            RpcSWord(client_, 0);
            if (!Exchange(ReadStatusReply)) return false;
        }
        // The session at the series' frequency and quarters, as a graph client would set it.
        RpcSByte(client_, 34);
        RpcSWord(client_, 3);
        RpcSLInt(client_, Quarterly);
        for (std::uint16_t w : {2, 1990, 0, 2, 2089, 3})
            RpcSWord(client_, w);
        return Exchange(ReadPeriodCodes);
    }

  private:
    bench::RunFolder folder_;
    char previous_[4096] = {};
    std::FILE* null_ = nullptr;
    RpcHandle engine_[2] = {nullptr, nullptr};
    RpcHandle client_[2] = {nullptr, nullptr};
    bool ready_ = false;
};

std::string SeriesList() {
    std::string list;
    for (int s = 1; s <= SeriesCount; ++s) {
        if (s > 1) list.push_back(',');
        list.append(SeriesName(s));
    }
    return list;
}

void BM_ExportSeriesList(benchmark::State& state) {
    InProcessEngine engine;
    if (!engine.ready() || !engine.StoreSeries()) {
        state.SkipWithError("no engine");
        return;
    }
    const std::string list = SeriesList();
    for (auto _ : state) {
        RpcHandle* c = engine.client();
        RpcSByte(c, 5);
        SendText(c, list);
        RpcSBoolean(c, 0);
        RpcSBoolean(c, 1);
        RpcSBoolean(c, 1);
        RpcSBoolean(c, 0);
        RpcSLInt(c, 100000);
        RpcSLInt(c, Quarterly);
        RpcSLInt(c, FirstQuarter);
        RpcSLInt(c, FirstQuarter + Periods - 1);
        if (!engine.Exchange(ReadExportReply)) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExportSeriesList)->Unit(benchmark::kMicrosecond);

void BM_Batch(benchmark::State& state) {
    InProcessEngine engine;
    if (!engine.ready() || !engine.StoreSeries()) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        RpcHandle* c = engine.client();
        RpcSByte(c, 32);
        for (int s = 1; s <= SeriesCount; ++s) {
            const std::string name = SeriesName(s);
            std::string expression = name;
            expression.append("*2+S1");
            RpcSByte(c, 1);
            RpcSWord(c, static_cast<std::uint16_t>(s));
            SendText(c, name);
            SendText(c, expression);
            SendText(c, "");
        }
        RpcSByte(c, 4);
        RpcSWord(c, 100);
        RpcSLInt(c, 10000);
        RpcSWord(c, 0);
        if (!engine.Exchange(ReadBatchReply)) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Batch)->Unit(benchmark::kMicrosecond);

void BM_ComputeExpression(benchmark::State& state) {
    InProcessEngine engine;
    if (!engine.ready() || !engine.StoreSeries()) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        RpcHandle* c = engine.client();
        RpcSByte(c, 8);
        SendText(c, "S1+S2*0.5");
        RpcSLInt(c, 10000);
        RpcSLInt(c, Quarterly);
        RpcSLInt(c, FirstQuarter);
        RpcSLInt(c, FirstQuarter + Periods - 1);
        if (!engine.Exchange(ReadComputeReply)) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeExpression)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
