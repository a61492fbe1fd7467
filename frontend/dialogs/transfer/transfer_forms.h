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
inline constexpr const char* RemoteFormName = "Remote";
inline constexpr const char* OtherDdeFormName = "OtherDDE";
inline constexpr const char* WordDdeFormName = "WordDDE";
inline constexpr const char* ExcelDdeFormName = "ExcelDDE";
inline constexpr const char* SendFormName = "Send";
inline constexpr const char* ReceiveFormName = "Receive";
inline constexpr const char* SendFileFormName = "SendFile";
inline constexpr const char* ReceiveFileFormName = "ReceiveFile";
// The Windows profile whose [Mail] MAPI and [intl] sLanguage the dialogs read; a bare name
// lives in the user's Veltran folder.
inline constexpr const char* WindowsProfileName = "WIN.INI";

struct TransferPorts {
    // The panel dialog for a dialog and its command title (modal).
    std::function<void(ui::Form& caller, const std::string& title)> show_panels;
    // The main window's status panels of frequency and period.
    std::function<void()> show_current_frequency;
    std::function<void()> show_current_period;
    // The engine's last output as the transfer dialogs show it (ReadLastOutput); none uses the
    // command's own output.
    std::function<void(std::string& text)> read_last_output;
    // The custom error box with a caption, the output and a status line; none shows a plain box.
    std::function<void(const std::string& caption, std::string& output, const std::string& status)>
        show_custom_error;
};

// The block of cells the send series data dialog last sent: cells separated by TAB, every row
// ended by CR LF; the DDE senders read it.
struct send_selection {
    std::string text;
    bool single_cell = false;
};
send_selection& SendSelection();

// ---- the remote host link (the engine's LINK, UNLINK and REMOTE commands do the work)

// "Set Link Filename" / "Set Unlink Filename" of the file as the engine names it; false, after
// a box, when the engine refused.
bool SetLinkFile(DialogEnvironment& env, const std::string& file);
bool SetUnlinkFile(DialogEnvironment& env, const std::string& file);
// Links the session to the host, then to the banks there; true when linked. A failed link
// drops the communications port ("COMM DROP;") and says so in the custom error box.
bool LinkRemoteHost(DialogEnvironment& env, const TransferPorts& ports, const std::string& banks,
                    const std::string& link_file);
bool UnlinkRemoteHost(DialogEnvironment& env, const TransferPorts& ports, const std::string& banks,
                      const std::string& unlink_file);
// The banks of the host joined by ","; empty with `failed` set when the session is not linked.
std::string QueryRemoteBanks(DialogEnvironment& env, bool& failed);
// Before a disconnect: the link windows closed, then "Unlink;".
void CloseCommLinks(DialogEnvironment& env);

// Registers SendData, frmMSMail, Makelink, Remote, SendFile and ReceiveFile; `env` must
// outlive the windows.
void RegisterTransferDialogs(DialogEnvironment& env, TransferPorts ports);

// Whether "MS-Mail" is offered: [Mail] MAPI of the Windows profile is not 0; without the key,
// when the desktop's mail program is installed.
bool MailOffered();

}  // namespace quorin::frontend::dialogs
