// What the property dialogs share beyond their layout: the suppress test of their handlers,
// the font list, colour buttons and colour combos, the OK/Cancel/Apply/Help column, the
// anchor-point boxes, and showing one dialog modally on its host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::ui {
class ComboBox;
class Control;
class Form;
class TextBox;
}  // namespace quorin::ui

namespace quorin::chart {

// True while code sets a control, so handlers return at once.
bool Quiet();
void FillFonts(ui::ComboBox& box, const ChartexState& state);
// A colour button reads the colour's name after four blanks; its swatch shows the colour.
void ShowColour(ui::Control& button, ui::Control& swatch, std::int32_t colour);
void OkCancelApplyHelp(ui::Form& form, int left, int top);
// A stored index shown in a list: a value the list has no entry for (a damaged graph file)
// shows no entry rather than failing.
void showListIndex(ui::ComboBox& box, int index);

// A colour combo: one entry "Select..." (always set) or a "not set" entry and "Select...".
void fillColorCombo(ui::ComboBox& box, const std::string& first);
// Selects the entry for `pair`, remembers its colour and paints the swatch.
void showColorChoice(const OptionalColorType& pair, ui::ComboBox& box, std::int32_t& remembered,
                     ui::Control& swatch);
OptionalColorType readColorChoice(const ui::ComboBox& box, std::int32_t colour);
// The window background the swatch of a "not set" colour shows.
inline constexpr std::int32_t WindowBackground = 0xFFFFFF;

// The four boxes of an anchor point: window X and Y, data-area X (a date, or a number when
// the graph's X axis is a series) and Y value. Empty boxes are coordinates not present.
void showAnchorPoint(const AnchorPointType& point, ui::TextBox& xWindow, ui::TextBox& yWindow,
                     ui::TextBox& xData, ui::TextBox& yData, bool seriesXAxis);
void readAnchorPoint(AnchorPointType& point, ui::TextBox& xWindow, ui::TextBox& yWindow,
                     ui::TextBox& xData, ui::TextBox& yData, bool seriesXAxis);

// Registers the form's design and its handler object, shows it modally, unloads it and answers
// the handler's flags (0 when it never loaded). `Dialog` has `Wire(shared_ptr)` and `flags`.
template <typename Dialog>
std::int16_t showPropertyDialog(const char* name, std::function<void(ui::Form&)> design,
                                std::function<std::shared_ptr<Dialog>(ui::Form&)> make);

}  // namespace quorin::chart

#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

template <typename Dialog>
std::int16_t showPropertyDialog(const char* name, std::function<void(ui::Form&)> design,
                                std::function<std::shared_ptr<Dialog>(ui::Form&)> make) {
    auto dialog = std::make_shared<std::shared_ptr<Dialog>>();
    ui::App().RegisterForm(name, [design, make, dialog](ui::Form& form) {
        design(form);
        *dialog = make(form);
        (*dialog)->Wire(*dialog);
    });
    ui::Form& form = ui::App().LoadForm(name);
    form.Show(true);
    if (form.loaded()) ui::App().Unload(form);
    return *dialog ? (*dialog)->flags : std::int16_t{0};
}

}  // namespace quorin::chart
