// The bank commands OPEN, CLOSE, CLEAR, COPY, DELETE and RENAME: their settings and the
// routines behind them. The group handler is in group_handlers.h; the open-bank table they
// change is open_banks.h's, the objects they collect name_patterns.h's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

// The OPEN settings; those given on an OPEN command last for that command only.
struct cc_open_type {
    bool AUTO = true;
    bool PRIMARY = false;
    bool PROTECT = false;
    bool MULTIPLE = false;
    std::string PATH;  // folders searched first; empty: the current folder
    bool EXTERNAL = false;
    std::string LOGIN;
    filename DRIVER;
};

// DATA and DOCUMENT of COPY, DELETE and RENAME; RESPECT of COPY.
struct object_command_options {
    bool DATA = true;
    bool DOCUMENT = true;
    bool RESPECT = false;
};

struct bank_commands_type {
    cc_open_type open;
    object_command_options copy;
    object_command_options remove;  // DELETE
    object_command_options rename;
};
extern bank_commands_type BankCommands;

// The handler the command table names for the bank commands.
void RunBankCommand();

void InitBankCommands();
void OpenSettings(settings_request_type& request);
void CopySettings(settings_request_type& request);
void DeleteSettings(settings_request_type& request);
void RenameSettings(settings_request_type& request);

// One file item of OPEN.
struct open_item {
    filename file;
    std::string label;
    bool has_label = false;
    Name16 bank_name = MakeName16("");
    bool found = false;
    bool writable = false;
    bool already_open = false;
};

void OpenCommand();
void CloseCommand();
void ClearCommand();

}  // namespace quorin
