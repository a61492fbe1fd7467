// What the command console and the viewer do with the text of their output box: copy it to
// the clipboard, print it, save it as a listing, and change the box's font and background,
// kept in the caller's profile. Each shows its own message in the session's style.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"

struct ConnectType;

namespace quorin::dialogs {

// The box's lines (CR LF or LF ends a line).
std::vector<std::string> BoxLines(const ui::TextBox& box);

// The selection, or the whole box when nothing is selected, to the clipboard.
void CopyOutput(const ConnectType& session, ui::TextBox& box);
// The printer dialog, then every line as one text document.
void PrintOutput(const ConnectType& session, const ui::TextBox& box);
// The save dialog ("Save Output", a listing), then every line.
void SaveOutput(const ConnectType& session, const ui::TextBox& box);
void ChooseOutputFont(const ConnectType& session, ui::TextBox& box);
void ChooseOutputBackground(const ConnectType& session, ui::TextBox& box);
// Font, text colour and background of the profile.
void ApplyOutputSettings(const ConnectType& session, ui::TextBox& box);

// Writes the lines, each ended by CR LF, to a file made anew; false when it cannot be written.
bool WriteLinesFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace quorin::dialogs
