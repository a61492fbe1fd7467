// The driver's side of the DRIVER bank contract.
#include "modeldrv/core/driver_contract.h"

namespace quorin::modeldrv {

// Builds the commands whose text varies and holds the table of what is sent to the engine and read
// from it. The table's SETUP rows call SetupCommand itself, so they follow any change to it, while
// the LOTUS_RC row repeats the beginning of SimBankAnswerCommand by hand and must be changed with
// it. InDriverBankContract then checks a text or global against the table.
std::string SetupCommand(bool windows_engine, bool resume) {
    return std::string("SETUP ") + (windows_engine ? "DOS" : "UNIX") + (resume ? " YES;" : " NO;");
}

// Both statements travel in one text, with the answer assigned before RESUME lets the waiting
// initialisation go on and look at it. "NEW" gives ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL
// 'NEW';RESUME;
std::string SimBankAnswerCommand(const std::string& answer) {
    return "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL '" + answer + "';RESUME;";
}

const std::vector<contract_row_type>& DriverBankContract() {
    using K = contract_row_type::Kind;
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const std::vector<contract_row_type> rows = {
        {K::Sent, OpenDriverCommand, false, "opens DRIVER read-only"},
        {K::Sent, SetupCommand(true, true), false, "prepares a session of this kind, resuming"},
        {K::Sent, SetupCommand(true, false), false, "prepares a session of this kind"},
        {K::Sent, SetupCommand(false, true), false, "prepares a session elsewhere, resuming"},
        {K::Sent, SetupCommand(false, false), false, "prepares a session elsewhere"},
        {K::Read, "#32BIT", false, "not empty when DRIVER fits this driver"},
        {K::Sent, "OBEY ", true, "the system's Obey: compiles its models"},
        {K::Sent, "OWNMOD ", true, "the system's Init: loads the system"},
        {K::Read, "#LOTUS_RC", false, "SUSPEND while the initialisation waits for an answer"},
        {K::Sent, "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL '", true,
         "NEW, EXISTING or CLOSE, then RESUME"},
        {K::Read, "#GO2MMEN", false, "NO when the initialisation was cancelled"},
        {K::Read, "#SIZE", false, "the open system's size"},
        {K::Read, "#MODELS", false, "the number of its models"},
        {K::Read, "#MODFREQ", false, "its frequency letter"},
        {K::Read, "#CHFFY", false, "first year of change"},
        {K::Read, "#CHFFP", false, "first period of change"},
        {K::Read, "#CHLFY", false, "last year of change"},
        {K::Read, "#CHLFP", false, "last period of change"},
        {K::Read, "#MODBANK", false, "its model bank"},
        {K::Read, "#UTBANK", false, "its utility bank"},
        {K::Sent, OriginalCommand, false, "ends the system's use of the session"},
        {K::Sent, DefaultsCommand, false, "default options"},
        {K::Sent, ChangeSetupCommand, false, "prepares a change session"},
        {K::Sent, ChangeResetCommand, false, "resets the changes"},
        {K::Sent, DifferenceCommand, false, "writes the difference file"},
        {K::Read, "#CHANGE_CANCEL", false, "0 when the difference file was cancelled"},
        {K::Sent, DifferenceShutdownCommand, false, "closes the change banks"},
    };
    return rows;
}

bool InDriverBankContract(contract_row_type::Kind kind, const std::string& text) {
    for (const contract_row_type& row : DriverBankContract()) {
        if (row.kind != kind) continue;
        // A prefix row accepts whatever follows its beginning, so "OBEY X" matches "OBEY ". Other
        // rows need the whole text, closing semicolon included: "ORIGINAL" alone is not found. The
        // kind must match too, so a global's name is not accepted as a sent command.
        if (row.prefix ? text.rfind(row.text, 0) == 0 : text == row.text) return true;
    }
    return false;
}

}  // namespace quorin::modeldrv
