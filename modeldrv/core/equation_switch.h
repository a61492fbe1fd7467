// The Include and Exclude dialogs' logic and the Select Equations pick list: the models the
// dialogs offer, the candidates they pick from, and OK's "Set Model" and "Include" or
// "Exclude" with the messages that keep a dialog open. The forms only hold the boxes.
#pragma once

#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

// The words of one of the twin dialogs.
struct equation_switch_words_type {
    const char* caption;        // "Include" or "Exclude"
    const char* command;        // the command word sent
    const char* empty_message;  // OK with an empty text
    const char* failed_message;
    int selection_code;  // which equations the pick list offers: 2 excluded, 1 in force
};
const equation_switch_words_type& EquationSwitchWords(bool include);

// The models #MODEL1 .. #MODEL<count>; one whose name cannot be read is left out.
std::vector<std::string> SwitchModelNames(DriverEngine& engine, int model_count);

// The model bank opened for the dialog as it loads: "Open <Auto> #MODBANK ;"; a failure is
// told and the dialog opens all the same.
void OpenModelBankForSwitch(DriverEngine& engine, DriverPresenter& presenter);

// OK: "Set Model" for the chosen model, then "Include <text>;" or "Exclude <text>;". True when
// the dialog is done; false when a message keeps it open ("Set Model" stays in force).
bool RunEquationSwitch(DriverEngine& engine, DriverPresenter& presenter, bool include,
                       const std::string& model, const std::string& text);
// The "Set Model" text as sent: the engine takes the model name after its MODNAME word.
std::string SetModelCommand(const std::string& model);

// The Select Equations list: the lists saved in DPLISTS, each with "#" before its name, then
// the equations of the model the selection code picks.
std::vector<std::string> SelectEquationCandidates(DriverEngine& engine, const std::string& model,
                                                  int selection_code);

// What the chosen entries put in the text box.
std::string JoinedSelection(const std::vector<std::string>& chosen);

}  // namespace quorin::modeldrv
