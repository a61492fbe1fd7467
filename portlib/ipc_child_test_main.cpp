// Test-only program: the child side of the pipe, process and break tests. It reports what
// it saw into a file named by the test, one write a line, and "done" last.
//
//   ipc_child args FILE WORD...   writes each word as [WORD], then waits a second
//   ipc_child raw FILE            writes the bytes of standard input in hex, until its end
//   ipc_child inherit FILE        takes back the parent's input (IpcPipInherit, no pipe),
//                                 then writes the rest of the pipe and a line of the input
//   ipc_child endow FILE          as inherit, then takes a second pipe from the first and
//                                 writes "through the second pipe" into it
//   ipc_child break FILE          waits up to 30 s for a break and writes "break"
//   ipc_child exec-break FILE     runs "sleep 60" through SysExec and writes its status
//   ipc_child exit CODE           ends through SysExit
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "portlib/breaks.h"
#include "portlib/pipes.h"
#include "portlib/process.h"

namespace {

std::string OutFile;
std::atomic<int> Breaks{0};

void Say(const std::string& line) {
    const int fd = ::open(OutFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) std::_Exit(9);
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(9);
    ::close(fd);
}

std::string ReadToEnd(int fd) {
    std::string all;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

void OnBreak() {
    ++Breaks;
}

int TakeParentInput(IpcPipe& hand) {
    std::uint8_t status = 9;
    IpcPipe* out = nullptr;
    IpcPipInherit(nullptr, &hand, 1, &out, &status);
    Say("inherit " + std::to_string(status) + (out == &hand ? " same" : " other"));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "exit") SysExit(std::atoi(argv[2]));
    OutFile = argv[2];

    if (mode == "args") {
        for (int i = 3; i < argc; ++i)
            Say(std::string("[") + argv[i] + "]");
        Say("done");
        std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (mode == "raw") {
        const std::string all = ReadToEnd(STDIN_FILENO);
        std::string hex;
        char two[3];
        for (unsigned char c : all) {
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        Say(hex);
        Say("done");
    } else if (mode == "inherit") {
        IpcPipe hand;
        if (TakeParentInput(hand) != 0) return 3;
        Say("pipe " + ReadToEnd(hand.read_handle));
        Say("input " + ReadLine(STDIN_FILENO));
        std::uint8_t status = 9;
        IpcPipClose(&hand, &status);
        Say("close " + std::to_string(status));
        Say("done");
    } else if (mode == "endow") {
        IpcPipe hand;
        if (TakeParentInput(hand) != 0) return 3;
        IpcPipe second;
        std::uint8_t status = 9;
        IpcPipInherit(&hand, &second, 0, nullptr, &status);
        Say("second " + std::to_string(status) + " own " + std::to_string(second.own_end));
        const std::string text = "through the second pipe";
        IpcPipWrite(&second, text.data(), static_cast<std::uint32_t>(text.size()), &status);
        Say("write " + std::to_string(status));
        IpcPipClose(&second, &status);
        Say("done");
    } else if (mode == "break") {
        SysSetBreak(OnBreak);
        Say("ready");
        for (int i = 0; i < 3000 && Breaks.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Breaks.load() != 0) Say("break");
        Say("done");
    } else if (mode == "exec-break") {
        SysSetBreak(OnBreak);
        std::int16_t status = 0;
        const std::string started = OutFile + ".started";
        SysExec(("echo > '" + started + "'; sleep 60").c_str(), &status);
        Say("status " + std::to_string(status));
        Say("done");
    } else {
        return 2;
    }
    return 0;
}
