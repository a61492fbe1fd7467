// squor32: the engine program. A console session ends with status 2 when a command failed,
// so that a script piped into it can be checked by whatever ran it; 1 stays the status of an
// engine that could not start or had to stop at once.
#include "kernel/command_state.h"
#include "kernel/startup.h"
#include "server/server.h"

namespace {

constexpr int ExitCommandFailed = 2;

}  // namespace

int main(int argc, char** argv) {
    const int status = quorin::EngineMain(argc, argv);
    if (status == 0 && quorin::ClientConsole.mode == quorin::ServerConsole &&
        quorin::CommandLoop.failures != 0)
        return ExitCommandFailed;
    return status;
}
