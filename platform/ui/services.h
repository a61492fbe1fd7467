// Small services of the run time: the beep, the help service that a program installs, text
// extents in a font, and the event pump.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quorin::ui {

void Beep();
// Handles pending window events and runs the timers that are due.
void DoEvents();

// Shows help: the file and the context id (0: the contents). Installed by the program; without
// one, help does nothing and ShowHelp answers false.
using HelpService = std::function<void(const std::string& file, int context)>;
HelpService SetHelpService(HelpService service);
void SetHelpFile(const std::string& file);
const std::string& HelpFile();
bool ShowHelp(int context);

// Extent of a line of text in twips, by the backend's metrics.
int TextWidth(const Font& font, std::string_view text);
int TextHeight(const Font& font);

}  // namespace quorin::ui
