// The bank dialogs of the Data menu: opening and closing banks (BankOpn1, and OpenBnks with
// its database banks and their stored logins, Login; BankClose), clearing
// and backing up a bank (BankClear, Backup), and copying, renaming, deleting, counting,
// displaying and dumping objects (Copy, Rename, ObjectDelete, ObjectCount, Display, Dump).
// Each follows the command dialog pattern; this header registers their designs.
#pragma once

#include <string>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::dialogs {

inline constexpr const char* BankOpenFormName = "BankOpn1";
inline constexpr const char* OpenBanksFormName = "OpenBnks";
inline constexpr const char* LoginFormName = "Login";
inline constexpr const char* BankCloseFormName = "BankClose";
inline constexpr const char* BankClearFormName = "BankClear";
inline constexpr const char* BackupFormName = "Backup";
inline constexpr const char* CopyFormName = "Copy";
inline constexpr const char* RenameFormName = "Rename";
inline constexpr const char* DeleteFormName = "ObjectDelete";
inline constexpr const char* CountFormName = "ObjectCount";
inline constexpr const char* DisplayFormName = "Display";
inline constexpr const char* DumpFormName = "Dump";

// Registers every bank dialog's design; they borrow the environment for the run.
void RegisterBankDialogs(DialogEnvironment& env);
void RegisterObjectForms(DialogEnvironment& env);
void RegisterBankForms(DialogEnvironment& env);
void RegisterBankOpenForm(DialogEnvironment& env);
void RegisterOpenBanksForm(DialogEnvironment& env);
void RegisterLoginForm(DialogEnvironment& env);

// BankClose and BankClear: loaded, shown modally only when their bank list holds an entry,
// else unloaded at once. True when the window was shown.
bool ShowWhenBanksListed(const std::string& form_name);

}  // namespace quorin::frontend::dialogs
