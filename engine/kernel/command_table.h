// The command table: one row for every command code and option class, giving its group,
// whether its arguments are read with wildcards, the routine that runs one such command and
// the settings routine of its class. The command sets, the dispatch and the class routing
// are all built from it; the routines themselves stay with the units that own them.
#pragma once

#include <cstdint>

#include "kernel/command_state.h"
#include "kernel/settings.h"

namespace quorin {

using command_handler_type = void (*)();
using settings_routine_type = void (*)(settings_request_type&);

// The group of SET, QUERY and STOP, which belong to no command set.
inline constexpr int NoCommandSet = -1;

struct command_row_type {
    std::uint8_t code;
    int set;  // a CommandSetIndex, or NoCommandSet
    bool wildcard;
    command_handler_type handler;    // runs the current command; null: answered SORRY
    settings_routine_type settings;  // null: the code has no settings of its own
};

inline constexpr int CommandCodeCount = 128;

// What a command group does around one run of its commands: start before the first command,
// end after the last (when the command that follows the run has been read already). Either
// may be null.
struct command_group_type {
    int set;
    command_handler_type start;
    command_handler_type end;
};

// The hooks of a command set; both null for a group without any.
command_group_type CommandGroupHooks(int set);

// The row of a code (0..127).
const command_row_type& CommandRow(std::uint8_t code);

// Builds the command sets from the table and connects the class routing.
void InitCommandSets();
// Fills the settings port of kernel/settings with the table's class routing; whatever
// sets session defaults or reads option blocks needs it first.
void ConnectClassSettings();

// The settings routine of a code's row, if it has one.
void RunClassSettings(std::uint8_t code, settings_request_type& request);

}  // namespace quorin
