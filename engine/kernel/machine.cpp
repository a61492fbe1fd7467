// Machine primitives, the break flag, and the commands that run other programs: SYSTEM
// through the shell.
#include "kernel/machine.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "kernel/client_port.h"
#include "kernel/command_loop.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "portlib/breaks.h"
#include "portlib/process.h"

namespace quorin {

std::atomic<std::uint8_t> BreakFlag{0};
int LeadByteCodePage = 0;

namespace {

std::vector<std::string> ProgramArguments;

// A status other than 0 is worth a line; the command does not fail for it.
void ReportStatus(std::uint16_t status) {
    if (status == 0) return;
    ReportMessage("RETCODE");
    OutputNumber(status);
    EndOutputLine();
}

// What the engine wrote must reach the client before the program's own output.
void BeforeProgram() {
    FlushClient();
}

void SystemCommand() {
    text_type line = nullptr;
    ReadTextOption(MakeKey8("SYSCMND"), line);
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    ReportStatus(RunSystemCommand(TextToString(line)));
}

}  // namespace

void RegisterBreakHandler() {
    ClearBreak();
    SysSetBreak(handlerBreak);
}

void ClearBreak() {
    BreakFlag.store(0);
}

void HaltProgram() {
    std::_Exit(EXIT_FAILURE);
}

now_type GetNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

void SetProgramArguments(int argc, char** argv) {
    ProgramArguments.assign(argv, argv + argc);
}

std::string GetParam(int n) {
    if (n < 0 || static_cast<std::size_t>(n) >= ProgramArguments.size()) return {};
    return ProgramArguments[static_cast<std::size_t>(n)];
}

void FillBytes(void* address, std::uint16_t count, std::uint8_t byte) {
    std::memset(address, byte, count);
}

void MoveBytes(void* destination, const void* source, std::uint16_t count, bool forward) {
    if (forward) {
        std::memmove(destination, source, count);
    } else {
        std::memmove(static_cast<char*>(destination) - count,
                     static_cast<const char*>(source) - count, count);
    }
}

bool IsLeadByte(std::uint8_t byte) {
    switch (LeadByteCodePage) {
        case 932:  // Shift-JIS
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:  // GBK
        case 949:  // Unified Hangul
        case 950:  // Big5
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

bool IsLeadByteBefore(std::uint8_t before, std::uint8_t byte, std::uint8_t character) {
    return byte == character && !IsLeadByte(before);
}

std::uint16_t RunSystemCommand(const std::string& command_line) {
    BeforeProgram();
    std::int16_t status = -1;
    SysExec(command_line.c_str(), &status);
    return static_cast<std::uint16_t>(status);
}

void RunSystemGroup() {
    do {
        switch (CommandLoop.current_code) {
            case CmdSYSTEM:
                SystemCommand();
                break;
            default:
                ReportCommandError("SORRY");
                break;
        }
        EndCommand();
        ReadCommand();
    } while (InCommandSet(SetSystem, CommandLoop.current_code) && CommandLoop.stop == 0);
}

}  // namespace quorin

extern "C" void handlerBreak() {
    quorin::BreakFlag.store(1);
}
