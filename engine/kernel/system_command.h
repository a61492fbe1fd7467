// The SYSTEM command group: CALL, INTERFACE and SYSTEM, the commands that run other
// programs. The machine primitives they stand on stay in kernel/machine.
#pragma once

#include <cstdint>
#include <string>

namespace quorin {

// Runs the command line through the shell and waits: its exit status, 65535 when the
// shell cannot be started. Breaks meanwhile stop the command too.
std::uint16_t RunSystemCommand(const std::string& command_line);
// Group handler of CALL, INTERFACE and SYSTEM: runs the current command.
void RunSystemGroup();

}  // namespace quorin
