// The transfer windows of the main program: SendData with its mail method chooser frmMSMail,
// and the web link file editor Makelink. They reach the engine through the dialog
// environment's session and runner; what they borrow from the main window comes as ports.
#pragma once

#include <functional>
#include <string>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::dialogs {

inline constexpr const char* SendDataFormName = "SendData";
inline constexpr const char* MailMethodFormName = "frmMSMail";
inline constexpr const char* MakeLinkFormName = "Makelink";
// The Windows profile whose [Mail] MAPI and [intl] sLanguage the dialogs read; a bare name
// lives in the user's Veltran folder.
inline constexpr const char* WindowsProfileName = "WIN.INI";

struct TransferPorts {
    // The panel dialog for a dialog and its command title (modal).
    std::function<void(ui::Form& caller, const std::string& title)> show_panels;
    // The main window's status panels of frequency and period.
    std::function<void()> show_current_frequency;
    std::function<void()> show_current_period;
};

// The block of cells the send series data dialog last sent: cells separated by TAB, every row
// ended by CR LF; the DDE senders read it.
struct send_selection {
    std::string text;
    bool single_cell = false;
};
send_selection& SendSelection();

// Registers SendData, frmMSMail and Makelink; `env` must outlive the windows.
void RegisterTransferDialogs(DialogEnvironment& env, TransferPorts ports);

// Whether "MS-Mail" is offered: [Mail] MAPI of the Windows profile is not 0; without the key,
// when the desktop's mail program is installed.
bool MailOffered();

}  // namespace quorin::frontend::dialogs
