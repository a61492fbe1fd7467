// What the table dialogs share: placing controls, the fixed dialog with OK and Cancel, the
// information box, the grid's selection and typed numbers.
#pragma once

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/spread.h"

namespace quorin::tables::dialog_parts {

inline constexpr int ButtonWidth = 1095;
inline constexpr int ButtonHeight = 375;

template <typename T>
T& Put(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top, int width,
       int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

ui::Label& Caption(ui::Form& form, const std::string& name, const std::string& text, int left,
                   int top, int width, ui::Control* container = nullptr);
void InfoBox(const std::string& text);
// A fixed dialog of that size with OK (default) and Cancel (cancel) at (left, top) and below;
// Cancel tags the dialog "CANCEL" and hides it.
void FixedDialog(ui::Form& form, const std::string& caption, int helpContext, int width, int height,
                 int buttonsLeft, int buttonsTop);
// The dialog's OK: tagged "OK" and hidden for its caller.
void Close(ui::Form& form);
// The standard conversion of a single-precision number to text: no trailing zeros.
std::string SingleText(double value);
// The numeric value at the start of a typed text, 0 when there is none.
double TypedNumber(const std::string& text);

struct Block {
    int Col1, Row1, Col2, Row2;
};
// The grid's selection: its first and last row and column (whole rows or columns count as
// every one), else the active cell.
Block SelectionBlock(const ui::Spread& sheet);

}  // namespace quorin::tables::dialog_parts
