// Test-only program: the engine with short time limits for its clients, so that tests of
// hostile clients wait seconds rather than minutes.
#include "kernel/startup.h"
#include "server/server.h"
#include "server/wire_engine_test_util.h"

int main(int argc, char** argv) {
    quorin::ServerLimits.message = quorin::fixture::WireMessageLimit;
    quorin::ServerLimits.signal_connect = quorin::fixture::WireSignalConnectLimit;
    quorin::ServerLimits.login_pause = quorin::fixture::WireLoginPause;
    quorin::ServerLimits.login_pause_cap = quorin::fixture::WireLoginPauseCap;
    return quorin::EngineMain(argc, argv);
}
