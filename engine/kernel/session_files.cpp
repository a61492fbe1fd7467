// OBEY files, options files and STOP. Only STOP is built so far: it ends the session.
#include "kernel/session_files.h"

#include "kernel/command_loop.h"
#include "kernel/group_handlers.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/options.h"
#include "kernel/startup.h"

namespace quorin {

void OpenObeyFile(std::string_view name, std::string_view extension, const Key8& key) {
    (void)name;
    (void)extension;
    (void)key;
}

void RunSessionFileCommand() {
    if (CommandLoop.current_code != CmdSTOP) {
        ReportCommandError("SORRY");
        return;
    }
    ExpectEndOfCommand();
    if (CommandStatus == 1) CommandLoop.stop = 1;
}

}  // namespace quorin
