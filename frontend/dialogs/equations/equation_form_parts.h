// The parts the equation dialogs' windows share: labelled boxes, check boxes and buttons laid
// out in twips, the boxes they show, the term rows of a retrieved equation, and the runner of
// the environment called with one command.
#pragma once

#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"

namespace quorin::frontend::dialogs {

ui::TextBox& EqBox(ui::Form& form, const std::string& name, const std::string& caption, int left,
                   int top, int width, ui::Control* container = nullptr, int label_width = 1500);
ui::CheckBox& EqCheck(ui::Form& form, const std::string& name, const std::string& caption, int left,
                      int top, int width = 3600, ui::Control* container = nullptr);
ui::CommandButton& EqButton(ui::Form& form, const std::string& name, const std::string& caption,
                            int left, int top, ui::Control* container = nullptr, int width = 1215);
ui::Frame& EqFrame(ui::Form& form, const std::string& name, const std::string& caption, int left,
                   int top, int width, int height, ui::Control* container = nullptr,
                   int tab_page = -1);

std::string Text(const ui::Form& form, const std::string& box, int index = -1);
void SetText(ui::Form& form, const std::string& box, const std::string& text, int index = -1);
bool IsChecked(const ui::Form& form, const std::string& box);
void Focus(ui::Form& form, const std::string& control, int index = -1);

// A box with the icon and title; its answer.
int Box(const std::string& text, const std::string& title, std::uint32_t icon);

// One command through the environment's runner; true when it succeeded. The output comes
// back in `output` when asked.
bool Run(DialogEnvironment& env, const std::string& command, int flags,
         std::string* output = nullptr);

// An engine value asked in the dialogs' words ("current equation name"), trimmed; `status`
// non-zero when the engine could not answer.
std::string AskEngine(DialogEnvironment& env, const std::string& text, std::int16_t& status);

// The term rows of a retrieved equation with their coefficient texts: one row a lag of a lag
// term, then CONSTANT, SEASONAL 2 ..., AR 1 ..., MA 1 ...; `restrictable` the rows before the
// AR and MA rows.
struct TermRow {
    std::string term;
    std::string coefficient;
};
std::vector<TermRow> DefinitionRows(const EquationDefinition& def, int& restrictable);

// The state caption of an equation's frame: "Is Not Fit", "Is An Identity", "Is Stochastic",
// "Is Imposed".
std::string MethodState(int method);

}  // namespace quorin::frontend::dialogs
