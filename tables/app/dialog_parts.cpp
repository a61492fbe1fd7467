// What the table dialogs share.
#include "tables/app/dialog_parts.h"

#include <cstdio>
#include <exception>

#include "platform/ui/message_box.h"
#include "tables/core/table_document.h"
#include "tables/core/table_slots.h"

namespace quorin::tables::dialog_parts {

using ui::ControlKind;

ui::Label& Caption(ui::Form& form, const std::string& name, const std::string& text, int left,
                   int top, int width, ui::Control* container) {
    auto& label = Put<ui::Label>(form, ControlKind::Label, name, left, top, width, 255, container);
    label.caption = text;
    return label;
}

void InfoBox(const std::string& text) {
    platform::ShowMessageBox(text, TablesTitle, platform::BoxIconInformation);
}

// A fixed dialog of that size with OK (default) and Cancel (cancel) at (left, top) and below;
// Cancel leaves the tag empty and hides the dialog.
void FixedDialog(ui::Form& form, const std::string& caption, int helpContext, int width, int height,
                 int buttonsLeft, int buttonsTop) {
    form.caption = caption;
    form.border_style = 3;
    form.help_context_id = helpContext;
    form.Resize(width, height);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    auto& ok = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", buttonsLeft,
                                      buttonsTop, ButtonWidth, ButtonHeight);
    ok.caption = "OK";
    form.SetDefaultButton(&ok);
    auto& cancel = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel",
                                          buttonsLeft, buttonsTop + 480, ButtonWidth, ButtonHeight);
    cancel.caption = "Cancel";
    form.SetCancelButton(&cancel);
    cancel.events.Click = [&form] {
        form.tag = "CANCEL";
        form.Hide();
    };
}

void Close(ui::Form& form) {
    form.tag = "OK";
    form.Hide();
}

// The standard conversion of a single-precision number to text: no trailing zeros.
std::string SingleText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

// The numeric value at the start of a typed text, 0 when there is none.
double TypedNumber(const std::string& text) {
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// The grid's selection: its first and last row and column (whole rows or columns count as
// every one), else the active cell.
Block SelectionBlock(const ui::Spread& sheet) {
    if (!sheet.HasBlock())
        return {sheet.active_col(), sheet.active_row(), sheet.active_col(), sheet.active_row()};
    Block b{sheet.sel_col(), sheet.sel_row(), sheet.sel_col2(), sheet.sel_row2()};
    if (b.Row1 == -1 || b.Row2 == -1) {
        b.Row1 = 1;
        b.Row2 = GridRows;
    }
    if (b.Col1 == -1 || b.Col2 == -1) {
        b.Col1 = 1;
        b.Col2 = GridColumns;
    }
    return b;
}

}  // namespace quorin::tables::dialog_parts
