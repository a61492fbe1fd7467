// One invoke round trip beside one plain command on a real engine over the inherited pipe:
// a procedure suspends with INVOKE, the dispatcher creates the named object, the object
// answers and the procedure resumes; beside it a TELL sent through SrvExecute. Aim: the
// invoke round trip within 3 times the plain one.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "client/srvlink.h"
#include "invoke/invoke_dispatcher.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin;

// The object the procedure names: it answers at once.
class Quick : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            "QuorinBench.Quick",
            {{1, "DoObject", com::Method, {{com::VarType::Str}}, [](com::Dispatch&, com::Args) {
                  return com::CallResult::Value(com::Variant::Str("Resume Silent;"));
              }}});
        return table;
    }
};

class InvokeSession {
  public:
    InvokeSession() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        com::RegisterLocalClass("QuorinBench.Quick", [] {
            return com::CallResult::Value(com::Variant::Object(std::make_shared<Quick>()));
        });
        if (SrvStartup() != 0) return;
        if (SrvConnect("dos", "", "", "", nullptr, nullptr, nullptr, QUORIN_SQUOR32, &handle_) != 0)
            return;
        token_ = com::HandleOf<SrvHandle*>(&handle_);
        dispatcher_ = invoke::MakeInvokeDispatcher();
        std::int16_t mode = 0;
        ok_ = Send("PROCEDURE ASKQUICK; SUSPEND INVOKE 'QuorinBench.Quick go'; END;", mode) &&
              mode == 0;
    }
    ~InvokeSession() {
        std::int16_t mode = 0;
        if (handle_ != nullptr) {
            Send("STOP;", mode);
            SrvDisconn(&handle_);
        }
        SrvCleanup();
    }
    InvokeSession(const InvokeSession&) = delete;
    InvokeSession& operator=(const InvokeSession&) = delete;

    bool ok() const { return ok_; }

    bool Send(const std::string& command, std::int16_t& mode) {
        return SrvExecute(&handle_, command.c_str(), output_.size(), output_.data(),
                          request_.size(), request_.data(), &mode) == 0;
    }
    // The procedure, its request answered through the dispatcher as a client answers it.
    bool RoundTrip() {
        std::int16_t mode = 0;
        if (!Send("ASKQUICK;", mode) || mode != 255) return false;
        const com::CallResult answer = dispatcher_->Call(
            "SuspendInvoke", {com::Variant::Str(request_.data()), com::Variant::I4(token_)});
        return answer.ok() && Send(answer.value.text(), mode) && mode == 0;
    }

  private:
    bench::RunFolder folder_;
    SrvHandle* handle_ = nullptr;
    std::int32_t token_ = 0;
    com::DispatchPtr dispatcher_;
    std::vector<char> output_ = std::vector<char>(8192);
    std::vector<char> request_ = std::vector<char>(16384);
    bool ok_ = false;
};

InvokeSession& Session() {
    static InvokeSession session;
    return session;
}

void BM_PlainCommand(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    std::int16_t mode = 0;
    for (auto _ : state)
        if (!Session().Send("TELL 'x';", mode) || mode != 0) state.SkipWithError("TELL failed");
}
BENCHMARK(BM_PlainCommand)->Unit(benchmark::kMicrosecond);

void BM_InvokeRoundTrip(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    for (auto _ : state)
        if (!Session().RoundTrip()) state.SkipWithError("the invoke round trip failed");
    state.SetLabel("aim: within 3x BM_PlainCommand");
}
BENCHMARK(BM_InvokeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
