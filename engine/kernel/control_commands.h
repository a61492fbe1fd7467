// Control commands of the macro language: the commands the command reader runs itself to
// steer the flow of commands, keep variables, hand control to the client and write text.
// The block compiler and procedure calls they run on live in procedures.h.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

struct settings_request_type;

// Scope kinds of the loops and of IF (the others are in input_sources.h).
inline constexpr std::uint8_t ScopeRepeat = 4;
inline constexpr std::uint8_t ScopeWhile = 5;
inline constexpr std::uint8_t ScopeIf = 6;

// The LEVEL setting of ASSIGN and UNASSIGN: how far out a variable is looked for.
enum VariableLevel : std::uint8_t { LevelLocal = 1, LevelGlobal = 2 };

struct control_settings_type {
    std::uint8_t assign_level = LevelLocal;
    std::uint8_t unassign_level = LevelLocal;
};
extern control_settings_type ControlSettings;

// Runs the current control command (the command reader runs these itself).
void RunControlCommand();

void InitControlCommands();  // the settings at their defaults

void ReturnCommand(bool fail);  // RETURN, and ABORT with fail set
void AssignCommand();
void ElseCommand();
void EndBlockCommand();
void ErrorCommand();
void ForCommand();
void GotoCommand();
void IfCommand();
void RepeatCommand();
void ResumeCommand();
void SuspendCommand();
// Hands `text` to the client as the pending reply of `mode` and suspends what runs, as
// SUSPEND INVOKE does: the client's answer comes back as the next console command, and its
// RESUME goes on with the procedure or command file that asked.
void SuspendForClient(std::int32_t mode, text_type text);
void TargetCommand();
void TellCommand();
void UnassignCommand();
void UntilCommand();
void WhileCommand();

// Reads the current OBEY file again from its start, without running anything, up to the
// command after "TARGET label;". OBEINVLA for a TARGET without a label, OBENOTAR when the
// label is not there (the file is then left at its end).
void SearchObeyLabel(const Name16& label);

// The LEVEL settings of the ASSIGN and UNASSIGN classes.
void AssignSettings(settings_request_type& request);
void UnassignSettings(settings_request_type& request);

}  // namespace quorin
