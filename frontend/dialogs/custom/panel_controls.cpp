// Panel values of a dialog's controls (panel_controls.h).

#include "frontend/dialogs/custom/panel_controls.h"

#include <cstdlib>
#include <vector>

#include "frontend/session/panel_values.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"

namespace quorin::frontend::dialogs {

namespace {

using ui::ControlKind;

// Accepts a whole trimmed string that strtod can read as a number within the 32-bit int range, and
// leaves value untouched on failure. A fraction is cut toward zero, so "2.7" gives 2, while "12a"
// fails because parsing stops at the "a".
bool ReadInt(const std::string& text, int& value) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(trimmed.c_str(), &end);
    if (end == nullptr || *end != '\0' || number < -2147483648.0 || number > 2147483647.0)
        return false;
    value = static_cast<int>(number);
    return true;
}

// Writes the row count, the column count, then a row, column, text triple for each cell that has
// text. A grid of 3 rows and 2 columns with only "x" at row 2, column 1 gives the fields 3, 2, 2,
// 1, x. ApplyGrid reads the same order, so the two must change together.
std::string EncodeGrid(const ui::Spread& grid) {
    std::vector<std::string> fields = {std::to_string(grid.max_rows()),
                                       std::to_string(grid.max_cols())};
    for (int col = 1; col <= grid.max_cols(); ++col) {
        for (int row = 1; row <= grid.max_rows(); ++row) {
            std::string text = grid.GetText(col, row);
            // Empty cells are left out, which is why ApplyGrid clears the grid before it fills in
            // the stored cells.
            if (text.empty()) continue;
            fields.push_back(std::to_string(row));
            fields.push_back(std::to_string(col));
            fields.push_back(std::move(text));
        }
    }
    return JoinPanelFields(fields);
}

// Returns false only for a number that can't be read or a cell outside the stored size. A value
// with fewer than two fields, or with a size that isn't positive, counts as success and leaves the
// grid as it was.
bool ApplyGrid(ui::Spread& grid, const std::string& value) {
    const std::vector<std::string> fields = SplitPanelFields(value);
    int rows = 0;
    int cols = 0;
    if (fields.size() < 2) return true;
    if (!ReadInt(fields[0], rows) || !ReadInt(fields[1], cols)) return false;
    if (rows <= 0 || cols <= 0) return true;
    // The clear comes before the resize, so it covers the old extent of the grid.
    grid.ClearBlock(1, 1, grid.max_cols(), grid.max_rows(), false);
    grid.SetMaxRows(rows);
    grid.SetMaxCols(cols);
    // Each step takes one triple; the bound k + 2 keeps an incomplete triple at the end from being
    // read.
    for (std::size_t k = 2; k + 2 < fields.size(); k += 3) {
        int row = 0;
        int col = 0;
        if (!ReadInt(fields[k], row) || !ReadInt(fields[k + 1], col)) return false;
        // Cells are checked against the stored size, not the old one. A false return here leaves
        // the grid already cleared and resized, with the earlier cells filled in.
        if (row < 1 || row > rows || col < 1 || col > cols) return false;
        grid.SetText(col, row, fields[k + 2]);
    }
    return true;
}

}  // namespace

// Builds the file path for a typed panel name. The folder is put in front only when the text has
// no colon, backslash or slash: " Main " with folder "Panels" gives "Panels/main.pnl".
std::string PanelPath(const std::string& text, const std::string& folder) {
    std::string path = Trim(text);
    if (path.find_first_of(":\\/") == std::string::npos) {
        std::string base = folder;
        if (!base.empty() && base.back() != '/') base += '/';
        path = base + path;
    }
    // Only the file's own name is put in lower case and given its extension: folders keep
    // their case, which names another folder on this file system.
    const std::size_t name_at = path.find_last_of('/') + 1;
    if (path.find('.', name_at) == std::string::npos) path += ".pnl";
    for (std::size_t i = name_at; i < path.size(); ++i)
        if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
    return path;
}

// The kinds listed here are the ones that EncodePanelControl and ApplyPanelControl handle, so a
// new kind has to be added to all three switches.
bool PanelKeepsControl(const ui::Control& control) {
    switch (control.kind()) {
        case ControlKind::TextBox:
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
        case ControlKind::CheckBox:
        case ControlKind::Check3D:
        case ControlKind::OptionButton:
        case ControlKind::Option3D:
        case ControlKind::Spread:
            return true;
        default:
            return false;
    }
}

std::string EncodePanelControl(const ui::Control& control) {
    switch (control.kind()) {
        case ControlKind::TextBox:
            return static_cast<const ui::TextBox&>(control).text();
        case ControlKind::ListBox: {
            const auto& list = static_cast<const ui::ListBox&>(control);
            if (list.list_count() == 0) return "";
            std::vector<std::string> fields;
            // All the item texts come first, then one flag per item in the same order: items A and
            // B with B selected give A, B, 0, 1. ApplyPanelControl finds the flags by halving the
            // field count.
            for (int k = 0; k < list.list_count(); ++k)
                fields.push_back(list.List(k));
            for (int k = 0; k < list.list_count(); ++k)
                fields.push_back(list.Selected(k) ? "1" : "0");
            return JoinPanelFields(fields);
        }
        case ControlKind::ComboBox: {
            const auto& combo = static_cast<const ui::ComboBox&>(control);
            if (combo.list_count() == 0) return "";
            std::vector<std::string> fields;
            for (int k = 0; k < combo.list_count(); ++k)
                fields.push_back(combo.List(k));
            // The last field is the selected index, or "%%" and the text when no item is selected.
            // Items A and B give A, B, 1 with B selected, and A, B, %%C with C typed in.
            fields.push_back(combo.list_index() >= 0 ? std::to_string(combo.list_index())
                                                     : "%%" + combo.text());
            return JoinPanelFields(fields);
        }
        case ControlKind::CheckBox:
            return std::to_string(static_cast<const ui::CheckBox&>(control).value());
        case ControlKind::Check3D:
            return static_cast<const ui::CheckBox&>(control).value() != 0 ? "-1" : "0";
        case ControlKind::OptionButton:
        case ControlKind::Option3D:
            return static_cast<const ui::OptionButton&>(control).value() ? "-1" : "0";
        case ControlKind::Spread:
            return EncodeGrid(static_cast<const ui::Spread&>(control));
        default:
            return "";
    }
}

// An absent value empties a text box or grid and switches off check boxes and options, but leaves
// list and combo boxes alone. False means that a stored value could not be used.
bool ApplyPanelControl(ui::Control& control, const std::string& value) {
    const bool absent = value == PanelAbsent;
    int number = 0;
    switch (control.kind()) {
        case ControlKind::TextBox:
            static_cast<ui::TextBox&>(control).SetText(absent ? "" : value);
            return true;
        case ControlKind::ListBox: {
            if (absent) return true;
            const std::vector<std::string> fields = SplitPanelFields(value);
            if (fields.size() < 2) return true;
            auto& list = static_cast<ui::ListBox&>(control);
            const std::size_t half = fields.size() / 2;
            list.Clear();
            for (std::size_t k = 0; k < half; ++k)
                list.AddItem(fields[k]);
            for (std::size_t k = 0; k < half; ++k) {
                // A flag that can't be read counts as not selected and doesn't fail the whole
                // list.
                if (!ReadInt(fields[half + k], number) || number == 0) continue;
                list.SetSelected(static_cast<int>(k), true);
                // With several selected items, the last one is the last to be made the list index.
                list.SetListIndex(static_cast<int>(k));
            }
            return true;
        }
        case ControlKind::ComboBox: {
            if (absent) return true;
            const std::vector<std::string> fields = SplitPanelFields(value);
            if (fields.size() < 2) return true;
            auto& combo = static_cast<ui::ComboBox&>(control);
            combo.Clear();
            for (std::size_t k = 0; k + 1 < fields.size(); ++k)
                combo.AddItem(fields[k]);
            const std::string& last = fields.back();
            if (last.rfind("%%", 0) == 0) {
                combo.SetListIndex(-1);
                combo.SetText(last.substr(2));
                return true;
            }
            // The items are added before this test, so list_count() is the new count. An index out
            // of range returns false with the new items already in place.
            if (!ReadInt(last, number) || number < -1 || number >= combo.list_count()) return false;
            combo.SetListIndex(number);
            return true;
        }
        case ControlKind::CheckBox:
            if (absent)
                number = 0;
            else if (!ReadInt(value, number) || number < 0 || number > 2)
                return false;
            static_cast<ui::CheckBox&>(control).SetValue(number);
            return true;
        case ControlKind::Check3D:
        case ControlKind::OptionButton:
        case ControlKind::Option3D: {
            if (!absent && !ReadInt(value, number)) return false;
            // Any whole number other than zero means on, so 1 and -1 are read alike.
            const bool on = !absent && number != 0;
            if (control.kind() == ControlKind::Check3D)
                static_cast<ui::CheckBox&>(control).SetValue(on ? -1 : 0);
            else
                static_cast<ui::OptionButton&>(control).SetValue(on);
            return true;
        }
        case ControlKind::Spread: {
            auto& grid = static_cast<ui::Spread&>(control);
            if (absent) {
                grid.ClearBlock(1, 1, grid.max_cols(), grid.max_rows(), false);
                return true;
            }
            return ApplyGrid(grid, value);
        }
        default:
            return true;
    }
}

// Both tests look only at the start of the value and are case-sensitive: "Empty" with "5" gives
// true, while two values that both start with "Empty" give false.
bool IsOldReceiveLayout(const std::string& value28, const std::string& value30) {
    return value28.rfind("Empty", 0) == 0 && value30.rfind("Empty", 0) != 0;
}

}  // namespace quorin::frontend::dialogs
