// Late-bound automation calls by name and by identifier beside the direct C++ call of the same
// member (by identifier should stay within 20 times the direct call), and execute round trips
// of a conversation between two processes (at least 5,000 a second).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/dde/dde.h"

namespace {

using namespace quorin;
using namespace quorin::com;

// One member reached two ways: directly through Add, or through the member table that Dispatch
// gets from Members.
class Adder : public Dispatch {
  public:
    const MemberTable& Members() const override;
    // Without noinline the compiler could merge the addition into the caller's loop, and the
    // direct figure would no longer measure a call.
    __attribute__((noinline)) std::int32_t Add(std::int32_t a, std::int32_t b) {
        total_ += a + b;
        return total_;
    }

  private:
    std::int32_t total_ = 0;
};

const MemberTable& Adder::Members() const {
    // Built on the first call and shared by all Adder objects, so later calls only return the
    // reference.
    static const MemberTable table(
        "Quorin.BenchAdder",
        {{1, "Add", Method, {{VarType::I4}, {VarType::I4}}, [](Dispatch& self, Args a) {
              // The cast is unchecked; it holds because only Adder hands out this table. Reading
              // a[0] and a[1] relies on the two I4 parameters declared above.
              return CallResult::Value(
                  Variant::I4(static_cast<Adder&>(self).Add(a[0].int_value(), a[1].int_value())));
          }}});
    return table;
}

void DirectCall(benchmark::State& state) {
    Adder adder;
    std::int32_t x = 1;
    for (auto _ : state) {
        // Makes the compiler treat x as changed, so the argument cannot be folded into a constant.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(adder.Add(x, 2));
    }
}
BENCHMARK(DirectCall);

void LateBoundByIdentifier(benchmark::State& state) {
    auto adder = std::make_shared<Adder>();
    // Built once outside the loop, so the passes time Invoke alone; identifier 1 is Add's entry in
    // the table.
    Variant args[2] = {Variant::I4(1), Variant::I4(2)};
    for (auto _ : state) {
        CallResult r = adder->Invoke(1, Method, args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(LateBoundByIdentifier);

void LateBoundByName(benchmark::State& state) {
    auto adder = std::make_shared<Adder>();
    for (auto _ : state) {
        // Unlike the call by identifier, this builds its arguments in every pass, and passes text
        // where the table declares I4.
        CallResult r = adder->Call("add", {Variant::I4(1), Variant::Str("2")});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(LateBoundByName);

// A server process answering every execute, in a private runtime folder.
void DdeExecuteRoundTrip(benchmark::State& state) {
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // folder's path.
    char pattern[] = "/tmp/dde_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Set before fork so that server and client inherit the same folder.
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    int ready[2];
    if (pipe(ready) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        dde::Hub& hub = dde::Dde();
        std::string error;
        if (!hub.StartServer("BenchServer", error)) _exit(1);
        dde::TopicHandlers h;
        h.execute = [](const std::string& text) { return !text.empty(); };
        hub.SetTopic("System", h);
        // Sent only after the server has started and its topic is set, so the parent does not open
        // a conversation too early.
        if (write(ready[1], "r", 1) != 1) _exit(1);
        for (;;)
            hub.Pump(1000);
    }
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) {
        state.SkipWithError("the server did not start");
        return;
    }
    {
        // The inner scope destroys the conversation while the server is still running.
        dde::Conversation c;
        if (c.Open("benchserver", "system") != 0) {
            state.SkipWithError("no conversation");
        } else {
            for (auto _ : state)
                if (c.Execute("PRINT X;") != 0) state.SkipWithError("execute failed");
            state.SetItemsProcessed(state.iterations());
        }
    }
    // The child's loop has no exit of its own. Waiting for it ensures it is gone before its folder
    // is removed.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(pattern);
}
// Much of a round trip is spent waiting on the other process, which this process's CPU time would
// miss.
BENCHMARK(DdeExecuteRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
