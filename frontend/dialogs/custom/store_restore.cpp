// Store and Restore (store_restore.h).

#include "frontend/dialogs/custom/store_restore.h"

namespace quorin::frontend::dialogs {

// Each "No" follows the word it negates: true, false, true gives "Options Args No Banks".
std::string StoreOptionText(bool options, bool arguments, bool banks) {
    std::string text = options ? "Options" : "Options No";
    text += arguments ? " Args" : " Args No";
    text += banks ? " Banks" : " Banks No";
    return text;
}

// Sends up to two commands: an optional "Set Store", then the "Store" itself. A blank file name
// returns before either is sent.
store_outcome RunStore(const store_choices& choices, const CommandOptionSlots& slots,
                       bool windows_engine, const StoreExecutor& execute) {
    store_outcome out;
    if (Trim(choices.file).empty()) {
        out.error = "Enter File Name to Store Settings In.";
        return out;
    }
    std::string option_text = StoreOptionText(choices.options, choices.arguments, choices.banks);
    if (choices.save_options) {
        bool failed = false;
        execute("Set Store " + option_text + ";", failed);
        if (failed) {
            // Only a warning: option_text stays filled, so the store below carries the choices
            // itself.
            out.warning = "Could not Set Store Options.";
        } else {
            // The engine keeps them as its defaults: the store needs no options of its own.
            option_text.clear();
            out.clear_save_options = true;
        }
    }
    bool failed = false;
    // The command slots still go into the option block when option_text was cleared above. The
    // file name is mapped for the server according to the engine's platform.
    const std::string command = "Store" + BuildOptionBlock(option_text, slots) + " " +
                                MapPathForServer(choices.file, windows_engine) + ";";
    const std::string output = execute(command, failed);
    if (failed) {
        // The engine's own output comes first, so the user sees its reason above the general line.
        out.warning = output + "\r\nStore command failed.";
        return out;
    }
    out.done = true;
    return out;
}

// Like RunStore without options: one command, with the file name mapped the same way.
store_outcome RunRestore(const std::string& file, bool windows_engine,
                         const StoreExecutor& execute) {
    store_outcome out;
    if (Trim(file).empty()) {
        out.error = "Enter File Name.";
        return out;
    }
    bool failed = false;
    const std::string output =
        execute("Restore " + MapPathForServer(file, windows_engine) + ";", failed);
    if (failed) {
        out.warning = output + "\r\nRestore command failed.";
        return out;
    }
    out.done = true;
    return out;
}

}  // namespace quorin::frontend::dialogs
