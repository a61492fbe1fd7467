// What the driver sends to the DRIVER bank's procedures and which engine globals it reads, as
// one table: the flows use these texts, and the tests replay the flows and find every text
// sent and every global read in it.
#pragma once

#include <string>
#include <vector>

namespace quorin::modeldrv {

inline constexpr const char* OpenDriverCommand = "Open <PROTECT=YES> DRIVER;";
inline constexpr const char* OriginalCommand = "ORIGINAL;";
inline constexpr const char* DefaultsCommand = "DEFAULTS;";
inline constexpr const char* ChangeSetupCommand = "CHSETUP;";
inline constexpr const char* ChangeResetCommand = "CHRESET;";
inline constexpr const char* DifferenceCommand = "CHCMDDF;";
inline constexpr const char* DifferenceShutdownCommand =
    "CLOSE #LISTBANK,#MODBANK,#BASEBANK; UNASSIGN #LISTBANK;";

// "SETUP DOS YES;" and its three siblings.
std::string SetupCommand(bool windows_engine, bool resume);
// The answer to the simulation-bank question and the resume of the waiting initialisation.
std::string SimBankAnswerCommand(const std::string& answer);

struct contract_row_type {
    enum Kind { Sent, Read } kind;
    // The text, or for a family of texts its fixed beginning (`prefix` set).
    std::string text;
    bool prefix = false;
    // What the driver relies on.
    std::string meaning;
};
const std::vector<contract_row_type>& DriverBankContract();
// True when the table holds the text (sent) or the global (read).
bool InDriverBankContract(contract_row_type::Kind kind, const std::string& text);

}  // namespace quorin::modeldrv
