// The SYSTEM command group: SYSTEM runs a command line through the shell and reports a
// non-zero status; INTERFACE runs a seasonal adjustment program for the system procedures
// MSADJ and QSADJ; CALL is not available.
#include "kernel/system_command.h"

#include "banks/record_io.h"
#include "datacmd/seasonal_words.h"
#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "portlib/process.h"

namespace quorin {

namespace {

// A status other than 0 is worth a line; the command does not fail for it.
void ReportStatus(std::uint16_t status) {
    if (status == 0) return;
    ReportMessage("RETCODE");
    OutputNumber(status);
    EndOutputLine();
}

void SystemCommand() {
    text_type line = nullptr;
    ReadTextOption(MakeKey8("SYSCMND"), line);
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    ReportStatus(RunSystemCommand(TextToString(line)));
}

}  // namespace

std::uint16_t RunSystemCommand(const std::string& command_line) {
    // What the engine wrote must reach the client before the program's own output.
    FlushClient();
    // The program may read or copy a bank this session writes: it finds what was stored.
    CheckpointAllBanks();
    std::int16_t status = -1;
    SysExec(command_line.c_str(), &status);
    return static_cast<std::uint16_t>(status);
}

void RunSystemGroup() {
    switch (CommandLoop.current_code) {
        case CmdSYSTEM:
            RunAfterOptionBlock(SystemCommand);
            break;
        case CmdINTERFACE:
            // The command loop let it through only from a system procedure.
            if (CommandStatus == 1) RunAfterOptionBlock(RunInterfaceCommand);
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}

}  // namespace quorin
