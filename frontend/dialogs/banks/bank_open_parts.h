// What the two open-banks windows (BankOpn1 and OpenBnks) share: the list of open banks with
// their states, the OPEN options and their check box rules, opening a bank file, closing banks
// or a list of banks, list mode, and the buttons every one of them wires alike. Each window
// lays out its own controls under the same names.
#pragma once

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::dialogs {

// The heights and captions that differ between the two windows.
struct OpenWindowStyle {
    int height;
    int list_height;
    const char* list_on;
    const char* list_off;
    // OpenBnks writes " External=No" after the file-bank options.
    bool external_tab;
};

// lstBanks and preBanks from the engine's bank listing ("(None)", disabled, when it fails).
void RefreshOpenBankList(ui::Form& form, DialogEnvironment& env);
// The window's load: the OPEN settings list into the options, the next exchange without the
// blocking wait, the bank list.
void LoadOpenSettings(ui::Form& form, DialogEnvironment& env);
// Opens the bank file of txtBank with the options; the window stays for the next bank.
void OpenBankFile(ui::Form& form, DialogEnvironment& env, const OpenWindowStyle& style);
// The check box rules, the list double-click, Files..., Close, Cancel, General..., List and its
// Index button, and the unload that keeps the general options when General... is hidden.
void WireOpenWindow(ui::Form& form, DialogEnvironment& env, const OpenWindowStyle& style);

}  // namespace quorin::frontend::dialogs
