// What the front end answers when a running command asks its client for something: the "$$"
// client requests (boxes, file dialogs, file copies between the two machines, the clipboard, a
// program started, a choice from a list, the program's own hook) and frmListSelect, the list
// they choose from. The answer goes back to the engine as the next command text.
#pragma once

#include <string>

#include "frontend/session/server_session.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend {

inline constexpr const char* ListSelectFormName = "frmListSelect";

// The request after its "$$": key and up to four arguments separated by "$".
std::string AnswerClientRequest(ServerSession& session, const std::string& request);

// Starts the program an EXECUTE line names, with the line's words as its arguments (blanks
// separate words, double quotes group them; no shell reads the line): "OK", "ERROR", or
// "NO_COMMAND" for an empty line.
std::string StartCommandLineProgram(const std::string& line);

// frmListSelect on the session: registers its design once.
void RegisterListSelectForm(ServerSession& session);
void DesignListSelectForm(ServerSession& session, ui::Form& form);
// Loads the form with the whole request as its Tag, shows it modally and unloads it: the
// selection ("" after Cancel or a close).
std::string ShowListSelect(ServerSession& session, const std::string& request);

}  // namespace quorin::frontend
