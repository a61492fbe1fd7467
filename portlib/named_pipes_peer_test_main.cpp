// Test-only program: the started side of the endpoint tests. It takes its channel socket from
// the pipe on its standard input (as a started engine does) and talks over it.
//
//   named_pipes_peer engine   opens an interrupt endpoint, sends its port as a line, catches
//                             signals on it and sends "break" once its break handler ran
//   named_pipes_peer hold     sends "ready PID" and waits to be killed
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "portlib/breaks.h"
#include "portlib/named_pipes.h"
#include "portlib/pipes.h"

namespace {

std::atomic<int> Breaks{0};

void OnBreak() {
    Breaks.fetch_add(1);
}

bool Send(NmpSocket socket, const std::string& text) {
    std::uint8_t status = 99;
    NmpWrite(socket, text.data(), static_cast<std::int32_t>(text.size()), &status);
    return status == NMP_OK;
}

// The channel socket handed over through the standard input pipe, or NMP_NO_SOCKET.
NmpSocket TakeChannel() {
    IpcPipe record;
    IpcPipe* taken = nullptr;
    std::uint8_t status = 99;
    IpcPipInherit(nullptr, &record, 1, &taken, &status);
    if (status != 0) return NMP_NO_SOCKET;
    NmpSocket channel = NMP_NO_SOCKET;
    NmpInherit(&record, &channel, &status);
    if (status != 0) return NMP_NO_SOCKET;
    IpcPipClose(&record, &status);
    return channel;
}

int RunEngine(NmpSocket channel) {
    SysSetBreak(OnBreak);
    NmpName name{};
    name.protocol = 1;
    NmpSocket interrupt = NMP_NO_SOCKET;
    std::uint8_t status = 99;
    NmpOriginate(&name, &interrupt, &status);
    if (status != NMP_OK) return 3;
    if (!Send(channel, std::string(name.port) + "\n")) return 4;
    NmpConnect(&name, &interrupt, &status);
    if (status != NMP_OK) return 5;
    NmpSigCatch(interrupt, &status);
    if (status != NMP_OK) return 6;
    for (int i = 0; i < 2000 && Breaks.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Breaks.load() == 0 || !Send(channel, "break\n")) return 7;
    // Stay until the client has gone, so that it reads the line first.
    char byte = 0;
    std::int32_t count = 0;
    NmpRead(channel, &byte, 1, &count, &status);
    return 0;
}

int RunHold(NmpSocket channel) {
    if (!Send(channel, "ready " + std::to_string(::getpid()) + "\n")) return 3;
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::uint8_t status = 99;
    NmpStartup(&status);
    NmpSocket channel = TakeChannel();
    if (channel == NMP_NO_SOCKET) return 2;
    if (std::strcmp(argv[1], "engine") == 0) return RunEngine(channel);
    if (std::strcmp(argv[1], "hold") == 0) return RunHold(channel);
    return 2;
}
