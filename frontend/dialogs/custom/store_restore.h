// Store and Restore of the engine's option settings: the commands the two dialogs' OK sends and
// what their failures say. The option file's format is the engine's own.
#pragma once

#include <functional>
#include <string>

#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {

// Runs a command as the dialogs send it; the engine's output, `failed` on an error.
using StoreExecutor = std::function<std::string(const std::string& command, bool& failed)>;

struct store_choices {
    std::string file;           // as the user typed it
    bool options = true;        // "Store Option Settings"
    bool arguments = false;     // "Store Temp. Variables"
    bool banks = false;         // "Store Open Banks"
    bool save_options = false;  // "Save Command Options": the choices become the defaults
};

// The end of an OK: `done` unloads the dialog; otherwise `error` (an error box with the focus on
// the file name) or `warning` says why it stays. `warning` may also be set when done (a failed
// "Set Store", after which the store still ran).
struct store_outcome {
    bool done = false;
    bool clear_save_options = false;
    std::string error;
    std::string warning;
};

// "Options" | "Options No", " Args" | " Args No", " Banks" | " Banks No".
std::string StoreOptionText(bool options, bool arguments, bool banks);
store_outcome RunStore(const store_choices& choices, const CommandOptionSlots& slots,
                       bool windows_engine, const StoreExecutor& execute);
store_outcome RunRestore(const std::string& file, bool windows_engine,
                         const StoreExecutor& execute);

}  // namespace quorin::frontend::dialogs
