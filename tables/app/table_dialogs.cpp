// The table dialogs of the tables program: groups, date and label formats, row, column and
// table options, font, cell colours and borders, the row and column editor, find and replace,
// the table check, notes, the notes browser and the display setup. What they change in a table
// is worked out in tables/core; here the forms take the user's choices and show the result.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gfx/fonts.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_codes.h"
#include "tables/core/table_file.h"
#include "tables/core/table_groups.h"
#include "tables/core/table_options.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;
using ui::ControlKind;

constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 375;

template <typename T>
T& Put(ui::Form& form, ControlKind kind, const std::string& name, int left, int top, int width,
       int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

ui::Label& Caption(ui::Form& form, const std::string& name, const std::string& text, int left,
                   int top, int width, ui::Control* container = nullptr) {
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

struct Block {
    int Col1, Row1, Col2, Row2;
};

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

// The last grid row and column that hold any text.
std::pair<int, int> LastDataCell(const ui::Spread& sheet) {
    int row = 1;
    int col = 1;
    sheet.ForEachText([&](int c, int r, const std::string& text) {
        if (text.empty()) return;
        row = std::max(row, r);
        col = std::max(col, c);
    });
    return {row, col};
}

// Every grid text, for moving them as the grid moves its rows and columns.
using GridTexts = std::vector<std::vector<std::string>>;

GridTexts ReadTexts(const ui::Spread& sheet) {
    GridTexts texts(GridRows + 1, std::vector<std::string>(GridColumns + 1));
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c)
            texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = sheet.GetText(c, r);
    return texts;
}

void WriteTexts(const GridTexts& texts, ui::Spread& sheet) {
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) {
            const std::string& text =
                texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            if (sheet.GetText(c, r) != text) sheet.SetText(c, r, text);
        }
}

// The grid's own insert, delete and clear of a table row (column): its texts move with it.
void MoveTexts(GridTexts& texts, bool rows, EditAction action, int first, int count) {
    const int lines = rows ? MaxTableRows : MaxTableColumns;
    count = std::min(count, lines + 1 - first);
    auto at = [&texts, rows](int line, int other) -> std::string& {
        return rows ? texts[static_cast<std::size_t>(line + 1)][static_cast<std::size_t>(other)]
                    : texts[static_cast<std::size_t>(other)][static_cast<std::size_t>(line + 1)];
    };
    const int others = rows ? GridColumns : GridRows;
    for (int n = 0; n < count; ++n) {
        if (action == EditAction::Clear) {
            for (int o = 1; o <= others; ++o)
                at(first + n, o).clear();
        } else if (action == EditAction::Delete) {
            for (int line = first; line < lines; ++line)
                for (int o = 1; o <= others; ++o)
                    at(line, o) = at(line + 1, o);
            for (int o = 1; o <= others; ++o)
                at(lines, o).clear();
        } else {
            for (int line = lines; line > first; --line)
                for (int o = 1; o <= others; ++o)
                    at(line, o) = at(line - 1, o);
            for (int o = 1; o <= others; ++o)
                at(first, o).clear();
        }
    }
}

ui::SpreadStyle BorderStyle(int sides, int style) {
    ui::SpreadStyle s;
    s.border_sides = sides;
    s.border_style = style;
    s.border_color = 0;
    return s;
}

// Removes the old borders of the block, then draws the chosen sides in black; the outline (16)
// draws the block's outer edges only.
void ApplyBorder(ui::Spread& sheet, const Block& b, int sides, int style) {
    sheet.SetBlockStyle(b.Col1, b.Row1, b.Col2, b.Row2, BorderStyle(0, 0));
    if (sides == 0) return;
    if ((sides & 16) == 0) {
        sheet.SetBlockStyle(b.Col1, b.Row1, b.Col2, b.Row2, BorderStyle(sides, style));
        return;
    }
    for (int r = b.Row1; r <= b.Row2; ++r)
        for (int c = b.Col1; c <= b.Col2; ++c) {
            const int edge = (c == b.Col1 ? 1 : 0) | (c == b.Col2 ? 2 : 0) | (r == b.Row1 ? 4 : 0) |
                             (r == b.Row2 ? 8 : 0);
            if (edge != 0) sheet.SetStyle(c, r, BorderStyle(edge, style));
        }
}

// The palette of the Cell Colors dialog: foreground colours in the first column, background
// colours in the others.
constexpr std::array<ui::Color, 8> ForePalette = {0x000000, 0xFFFFFF, 0x0000FF, 0x008000,
                                                  0xFF0000, 0x800080, 0x008080, 0x808080};
constexpr std::array<ui::Color, 40> BackPalette = {
    0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0xE0E0FF, 0x8080FF, 0x0000FF, 0x000080,
    0xE0FFFF, 0x80FFFF, 0x00FFFF, 0x008080, 0xE0FFE0, 0x80FF80, 0x00FF00, 0x008000,
    0xFFFFE0, 0xFFFF80, 0xFFFF00, 0x808000, 0xFFE0E0, 0xFF8080, 0xFF0000, 0x800000,
    0xFFE0FF, 0xFF80FF, 0xFF00FF, 0x800080, 0xE0F0FF, 0x80C0FF, 0x0080FF, 0x004080,
    0xF0FFE0, 0xC0FF80, 0x80FF00, 0x408000, 0xF0E0FF, 0xC080FF, 0x8000FF, 0x400080};
constexpr int PaletteRows = 8;

// The sizes a font really takes between 2 and 40 points: whole pixels at 96 an inch.
std::vector<double> FontSizes() {
    std::vector<double> sizes;
    double last = 1.0;
    for (double s = 2.0; s < 40.0; s += 0.25) {
        const double taken = std::round(s * 96.0 / 72.0) * 72.0 / 96.0;
        if (taken > last) {
            sizes.push_back(taken);
            last = taken;
        }
    }
    return sizes;
}

bool IsPrinterFont(const std::string& name) {
    for (const std::string& family : gfx::InstalledFamilies())
        if (family == name) return true;
    return false;
}

}  // namespace

void GridBook::RegisterTableDialogs() {
    ui::App().RegisterForm(GroupsFormName, [this](ui::Form& form) { DesignGroups(form); });
    ui::App().RegisterForm(DateFormatFormName, [this](ui::Form& form) { DesignDateFormat(form); });
    ui::App().RegisterForm(LabelFormatFormName,
                           [this](ui::Form& form) { DesignLabelFormat(form); });
    ui::App().RegisterForm(RowOptionsFormName,
                           [this](ui::Form& form) { DesignLineOptions(form, false); });
    ui::App().RegisterForm(ColumnOptionsFormName,
                           [this](ui::Form& form) { DesignLineOptions(form, true); });
    ui::App().RegisterForm(TableOptionsFormName,
                           [this](ui::Form& form) { DesignTableOptions(form); });
    ui::App().RegisterForm(FontFormName, [this](ui::Form& form) { DesignFont(form); });
    ui::App().RegisterForm(ColorsFormName, [this](ui::Form& form) { DesignColors(form); });
    ui::App().RegisterForm(BorderFormName, [this](ui::Form& form) { DesignBorder(form); });
    ui::App().RegisterForm(EditFormName, [this](ui::Form& form) { DesignEdit(form); });
    ui::App().RegisterForm(FindFormName, [this](ui::Form& form) { DesignFind(form, false); });
    ui::App().RegisterForm(ReplaceFormName, [this](ui::Form& form) { DesignFind(form, true); });
    ui::App().RegisterForm(NotesFormName, [this](ui::Form& form) { DesignNotes(form); });
    ui::App().RegisterForm(BrowseFormName, [this](ui::Form& form) { DesignBrowse(form); });
    ui::App().RegisterForm(DisplaySetupFormName,
                           [this](ui::Form& form) { DesignDisplaySetup(form); });
    InstallOptionsDialog(OptionsDialog::Table, [this] { RunDialog(TableOptionsFormName); });
    InstallOptionsDialog(OptionsDialog::Row, [this] { RunDialog(RowOptionsFormName); });
    InstallOptionsDialog(OptionsDialog::Column, [this] { RunDialog(ColumnOptionsFormName); });
    InstallOptionsDialog(OptionsDialog::FormatDates, [this] { RunDialog(DateFormatFormName); });
    InstallOptionsDialog(OptionsDialog::FormatLabels, [this] { RunDialog(LabelFormatFormName); });
}

void GridBook::WireTableCommands(ui::Form& form) {
    form.Get("cmdGroupRow").events.Click = [this] { ShowGroups(true); };
    form.Get("cmdGroupColumn").events.Click = [this] { ShowGroups(false); };
    form.Get("cmdEditRow").events.Click = [this] { EditLines(true); };
    form.Get("cmdEditColumn").events.Click = [this] { EditLines(false); };
    form.Get("cmdFind").events.Click = [this] { FindLabel(false); };
    form.Get("cmdFindNext").events.Click = [this] { FindLabel(true); };
    form.Get("cmdReplace").events.Click = [this] { ReplaceLabel(false); };
    form.Get("cmdReplaceNext").events.Click = [this] { ReplaceLabel(true); };
    form.Get("cmdCheckTable").events.Click = [this] { CheckTable(); };
    form.Get("cmdNotes").events.Click = [this] { ShowNotes(); };
    form.Get("cmdBrowse").events.Click = [this] { BrowseNotes(); };
    form.Get("cmdDisplaySetup").events.Click = [this] { ShowDisplaySetup(); };
    form.Get("cmdFont").events.Click = [this] { ShowFontDialog(); };
    form.Get("cmdColors").events.Click = [this] { ShowColorsDialog(); };
    form.Get("cmdBorders").events.Click = [this] { ShowBordersDialog(); };
    ResetFindState(find_state_);
}

bool GridBook::RunDialog(const char* name) {
    ui::Form& form = ui::App().LoadForm(name);
    form.tag.clear();
    form.Show(true);
    ui::Form* after = ui::App().FindForm(name);
    const bool ok = after != nullptr && after->tag == "OK";
    if (after != nullptr && after->loaded()) ui::App().Unload(*after);
    return ok;
}

void GridBook::RefreshTable(int slot) {
    ShowLayoutInSpread(*slots_.Slot(slot).Table, Grid(slot));
    ApplyTableLayout(slot);
    ColourDefinitionCells(slot);
}

// ---- Groups

void GridBook::ShowGroups(bool rows) {
    const int slot = BindActive();
    if (slot == 0) return;
    groups_for_rows_ = rows;
    RunDialog(GroupsFormName);
}

void GridBook::StepGroupsFromCorner(int slot, bool labelHalf) {
    if (Bind(slot) == 0) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    const GroupKind kind = labelHalf ? GroupKind::Label : GroupKind::Date;
    if (GroupCount(doc, kind) < 2) return;
    StoreFromSpread(doc, Grid(slot));
    StepGroups(doc, labelHalf ? 1 : 0, labelHalf ? 0 : 1);
    RefreshTable(slot);
}

void GridBook::DesignGroups(ui::Form& form) {
    FixedDialog(form, "Row Groups", 1800, 4200, 3000, 2880, 180);
    auto& list = Put<ui::ListBox>(form, ControlKind::ListBox, "lstGroups", 120, 180, 1215, 2175);
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraAction", 1455, 120, 1305, 1695);
    const char* names[] = {"optSelect", "optClear", "optDelete", "optInsert"};
    const char* captions[] = {"&Select", "&Clear", "&Delete", "&Insert"};
    for (int i = 0; i < 4; ++i)
        Put<ui::OptionButton>(form, ControlKind::OptionButton, names[i], 120, 240 + i * 360, 1095,
                              255, &frame)
            .caption = captions[i];
    auto groups = std::make_shared<int>(0);
    const auto removeProvisional = [&list, groups] {
        if (list.list_count() > *groups) {
            list.RemoveItem(list.list_count() - 1);
            list.SetListIndex(list.list_count() - 1);
        }
    };
    for (int i = 0; i < 3; ++i)
        form.Get(names[i]).events.Click = removeProvisional;
    form.Get("optInsert").events.Click = [&list, groups] {
        if (list.list_count() == *groups) {
            list.AddItem("Group " + std::to_string(*groups + 1));
            list.SetListIndex(list.list_count() - 1);
        }
    };
    form.events.Load = [this, &form, &list, groups] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const TableDocument& doc = *slots_.Slot(slot).Table;
        const GroupKind kind = groups_for_rows_ ? GroupKind::Label : GroupKind::Date;
        form.caption = groups_for_rows_ ? "Row Groups" : "Column Groups";
        form.help_context_id = groups_for_rows_ ? 1800 : 1900;
        *groups = GroupCount(doc, kind);
        list.Clear();
        for (int g = 1; g <= *groups; ++g)
            list.AddItem("Group " + std::to_string(g));
        if (*groups > 1) {
            form.Get<ui::OptionButton>("optSelect").SetValue(true);
            form.Get("optInsert").SetEnabled(*groups < MaxGroups);
            list.SetListIndex(CurrentGroup(doc, kind) - 1);
        } else {
            form.Get<ui::OptionButton>("optInsert").SetValue(true);
            form.Get("optDelete").SetEnabled(false);
            list.SetListIndex(list.list_count() - 1);
        }
    };
    form.Get("btnOK").events.Click = [this, &form, &list] {
        const int slot = ActiveSlot();
        if (slot == 0 || list.list_index() < 0) return;
        TableDocument& doc = *slots_.Slot(slot).Table;
        StoreFromSpread(doc, Grid(slot));
        GroupAction action = GroupAction::Select;
        if (form.Get<ui::OptionButton>("optClear").value()) action = GroupAction::Clear;
        if (form.Get<ui::OptionButton>("optDelete").value()) action = GroupAction::Delete;
        if (form.Get<ui::OptionButton>("optInsert").value()) action = GroupAction::Insert;
        const std::string message =
            ApplyGroupAction(doc, groups_for_rows_ ? GroupKind::Label : GroupKind::Date, action,
                             list.list_index() + 1);
        if (!message.empty()) InfoBox(message);
        if (action != GroupAction::Select) MarkModified(slot);
        RefreshTable(slot);
        Close(form);
    };
}

// ---- Format Dates and Format Labels

namespace {

// The definition cell the format dialogs write: the active row's label cell for dates, the
// active column's heading cell for labels; the other way round when the table is transposed.
std::pair<int, int> FormatTarget(const ui::Spread& sheet, bool dates, bool transposed) {
    if (dates != transposed) return {1, sheet.active_row()};
    return {sheet.active_col(), 1};
}

}  // namespace

void GridBook::DesignDateFormat(ui::Form& form) {
    FixedDialog(form, "Format Dates", 3300, 5520, 3960, 4200, 360);
    Caption(form, "lblFrequency", "&Frequency:", 120, 120, 1815);
    auto& frequencies =
        Put<ui::ListBox>(form, ControlKind::ListBox, "lstFrequency", 120, 360, 1815, 2400);
    Caption(form, "lblFormat", "Forma&t:", 2055, 120, 1935);
    auto& presets =
        Put<ui::ListBox>(form, ControlKind::ListBox, "lstFormat", 2055, 360, 1935, 2400);
    auto& strings = Put<ui::ListBox>(form, ControlKind::ListBox, "lstStrings", 0, 0, 100, 100);
    strings.visible = false;
    auto& presetFormats =
        Put<ui::ListBox>(form, ControlKind::ListBox, "lstFormatString", 0, 0, 100, 100);
    presetFormats.visible = false;
    Caption(form, "lblFormatString", "Format &String:", 120, 2880, 3870);
    auto& text =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtFormatString", 120, 3120, 3870, 330);
    struct State {
        std::unique_ptr<DateFormatChoice> choice;
        std::pair<int, int> target{1, 1};
        bool filling = false;
    };
    auto state = std::make_shared<State>();
    // The lists and the box follow the working formats.
    const auto show = [state, &presets, &presetFormats, &strings, &text] {
        const DateFormatChoice& c = *state->choice;
        state->filling = true;
        presets.Clear();
        presetFormats.Clear();
        for (const DatePreset& p : c.presets()) {
            presets.AddItem(p.Entry);
            presetFormats.AddItem(p.Format);
        }
        strings.Clear();
        for (const std::string& f : c.formats())
            strings.AddItem(f);
        if (text.text() != c.format_text()) text.SetText(c.format_text());
        presets.SetListIndex(c.preset());
        state->filling = false;
    };
    frequencies.events.Click = [state, &frequencies, show] {
        if (!state->choice || frequencies.list_index() < 0) return;
        state->choice->SelectFrequency(frequencies.list_index());
        show();
    };
    presets.events.Click = [state, &presets, show] {
        if (!state->choice || state->filling || presets.list_index() < 0) return;
        state->choice->ChoosePreset(presets.list_index());
        show();
    };
    text.events.Change = [state, &text, show] {
        if (!state->choice || state->filling) return;
        state->choice->TypeFormat(text.text());
        show();
    };
    form.events.Load = [this, &form, state, &frequencies] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        state->target = FormatTarget(sheet, true, slots_.Slot(slot).Table->Options.Transpose != 0);
        state->choice = std::make_unique<DateFormatChoice>(
            sheet.GetText(state->target.first, state->target.second));
        frequencies.Clear();
        for (const Frequency& f : Frequencies)
            frequencies.AddItem(f.Entry);
        frequencies.SetListIndex(0);
    };
    form.Get("btnOK").events.Click = [this, &form, state] {
        const int slot = ActiveSlot();
        if (slot == 0 || !state->choice) return;
        Grid(slot).SetText(state->target.first, state->target.second, state->choice->Code());
        MarkModified(slot);
        form.Hide();
        ui::DoEvents();
        NoteOptionsChanged();
        form.tag = "OK";
    };
}

void GridBook::DesignLabelFormat(ui::Form& form) {
    FixedDialog(form, "Format Labels", 3400, 4560, 2640, 3240, 360);
    Caption(form, "lblMnemonics", "&Format Code:", 120, 120, 2895);
    auto& list = Put<ui::ListBox>(form, ControlKind::ListBox, "lstMnemonics", 120, 360, 2895, 1950);
    auto target = std::make_shared<std::pair<int, int>>(1, 1);
    form.events.Load = [this, &form, &list, target] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        *target = FormatTarget(sheet, false, slots_.Slot(slot).Table->Options.Transpose != 0);
        list.Clear();
        for (const LabelCode& code : LabelCodes)
            list.AddItem(code.Entry);
        list.SetListIndex(LabelCodeIndex(sheet.GetText(target->first, target->second)));
    };
    form.Get("btnOK").events.Click = [this, &form, &list, target] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const int chosen = std::max(list.list_index(), 0);
        Grid(slot).SetText(target->first, target->second,
                           LabelCodes[static_cast<std::size_t>(chosen)].Code);
        MarkModified(slot);
        form.Hide();
        ui::DoEvents();
        NoteOptionsChanged();
        form.tag = "OK";
    };
    list.events.DblClick = [&form] { form.Get("btnOK").events.Click(); };
}

// ---- Row, column and table options

void GridBook::DesignLineOptions(ui::Form& form, bool columns) {
    FixedDialog(form, columns ? "Column Options" : "Row Options", columns ? 2200 : 2100, 5160, 3480,
                3840, 120);
    auto& items = Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbItem", 120, 120, 3555, 315);
    items.style = 2;
    auto& options = Put<ui::ListBox>(form, ControlKind::ListBox, "lstOption", 120, 600, 1935, 2280);
    auto& values =
        Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbSelect", 2175, 600, 1500, 315);
    values.style = 2;
    struct State {
        std::unique_ptr<LineOptions> lines;
        bool guard = false;
    };
    auto state = std::make_shared<State>();
    const auto showValues = [state, &options, &values] {
        if (!state->lines || options.list_index() < 0) return;
        const int option = options.list_index();
        state->guard = true;
        values.Clear();
        for (const std::string& v :
             state->lines->entries()[static_cast<std::size_t>(option)].Values)
            values.AddItem(v);
        values.SetListIndex(state->lines->ValueIndex(option));
        state->guard = false;
    };
    options.events.Click = showValues;
    items.events.Click = [state, &items, &options, showValues] {
        if (!state->lines || items.list_index() < 0) return;
        state->lines->SelectItem(items.list_index());
        if (options.list_index() < 0)
            options.SetListIndex(0);
        else
            showValues();
    };
    values.events.Click = [state, &options, &values] {
        if (!state->lines || state->guard || values.list_index() < 0) return;
        state->lines->ChooseValue(options.list_index(), values.list_index());
    };
    form.events.Load = [this, &form, state, &items, &options, columns] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        TableDocument& doc = *slots_.Slot(slot).Table;
        const ui::Spread& sheet = Grid(slot);
        StoreFromSpread(doc, sheet);
        const Block b = SelectionBlock(sheet);
        const LineRange range =
            columns ? SelectedLines(b.Col1, b.Col2, false) : SelectedLines(b.Row1, b.Row2, true);
        state->lines = std::make_unique<LineOptions>(doc, range, columns);
        items.Clear();
        for (const std::string& item : state->lines->items())
            items.AddItem(item);
        options.Clear();
        for (const OptionEntry& e : state->lines->entries())
            options.AddItem(e.Entry);
        items.SetListIndex(0);
    };
    form.Get("btnOK").events.Click = [this, &form, state] {
        const int slot = ActiveSlot();
        if (slot == 0 || !state->lines) return;
        state->lines->Apply(*slots_.Slot(slot).Table);
        RefreshTable(slot);
        MarkModified(slot);
        NoteOptionsChanged();
        Close(form);
    };
}

void GridBook::DesignTableOptions(ui::Form& form) {
    FixedDialog(form, "Table Options", 2000, 6360, 3600, 5040, 120);
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraOptions", 120, 60, 2535, 2295);
    frame.caption = "Options";
    const char* names[] = {"chkEuropean",        "chkMissingUndefined", "chkRowFormulas",
                           "chkSuppressMissing", "chkTranspose",        "chkUpdateAll"};
    const char* captions[] = {"&European Format", "&Missing is Undefined",
                              "&Row Formulas",    "&Suppress Missing",
                              "&Transpose",       "&Update All Tables"};
    for (int i = 0; i < 6; ++i)
        Put<ui::CheckBox>(form, ControlKind::CheckBox, names[i], 120, 300 + i * 330, 2295, 255,
                          &frame)
            .caption = captions[i];
    auto& options =
        Put<ui::ListBox>(form, ControlKind::ListBox, "lstOption", 2775, 120, 1935, 2235);
    auto& values =
        Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbSelect", 2775, 2520, 1935, 315);
    values.style = 2;
    struct State {
        std::unique_ptr<TableOptionsChoice> choice;
        bool guard = false;
    };
    auto state = std::make_shared<State>();
    const auto showValues = [state, &options, &values] {
        if (!state->choice || options.list_index() < 0) return;
        state->guard = true;
        values.Clear();
        for (const std::string& v :
             TableOptionEntries()[static_cast<std::size_t>(options.list_index())].Values)
            values.AddItem(v);
        values.SetListIndex(state->choice->ValueIndex(options.list_index()));
        state->guard = false;
    };
    options.events.Click = showValues;
    form.Get("chkTranspose").events.Click = showValues;
    values.events.Click = [state, &options, &values] {
        if (!state->choice || state->guard || values.list_index() < 0) return;
        state->choice->ChooseValue(options.list_index(), values.list_index());
    };
    form.events.Load = [this, &form, state, &options] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const TableOptions& o = slots_.Slot(slot).Table->Options;
        state->choice = std::make_unique<TableOptionsChoice>(o);
        options.Clear();
        for (const OptionEntry& e : TableOptionEntries())
            options.AddItem(e.Entry);
        options.SetListIndex(0);
        const auto tick = [&form](const char* name, bool on) {
            form.Get<ui::CheckBox>(name).SetValue(on ? 1 : 0);
        };
        tick("chkEuropean", o.EuropeanFormat != 0);
        tick("chkMissingUndefined", o.MissingIsUndefined != 0);
        tick("chkRowFormulas", o.RowFormulas != 0);
        tick("chkSuppressMissing", o.SuppressMissing != 0);
        tick("chkTranspose", o.Transpose != 0);
        tick("chkUpdateAll", false);
    };
    form.Get("btnOK").events.Click = [this, &form, state] {
        const int current = ActiveSlot();
        if (current == 0 || !state->choice) return;
        form.Hide();
        TableOptionsChoice& c = *state->choice;
        const auto ticked = [&form](const char* name) {
            return form.Get<ui::CheckBox>(name).value() == 1;
        };
        c.EuropeanFormat = ticked("chkEuropean");
        c.MissingIsUndefined = ticked("chkMissingUndefined");
        c.RowFormulas = ticked("chkRowFormulas");
        c.SuppressMissing = ticked("chkSuppressMissing");
        c.Transpose = ticked("chkTranspose");
        std::vector<int> targets;
        if (ticked("chkUpdateAll")) {
            for (const auto& [slot, window] : windows_)
                if (!slots_.Slot(slot).Closed) targets.push_back(slot);
        } else {
            targets.push_back(current);
        }
        for (int slot : targets) {
            TableDocument& doc = *slots_.Slot(slot).Table;
            StoreFromSpread(doc, Grid(slot));
            c.ApplyTo(doc.Options);
            MarkModified(slot);
            RefreshTable(slot);
        }
        Bind(current);
        NoteOptionsChanged();
        form.tag = "OK";
    };
}

// ---- Font, colours and borders

void GridBook::ShowFontDialog() {
    if (BindActive() != 0) RunDialog(FontFormName);
}

void GridBook::ShowColorsDialog() {
    if (BindActive() != 0) RunDialog(ColorsFormName);
}

void GridBook::ShowBordersDialog() {
    if (BindActive() != 0) RunDialog(BorderFormName);
}

void GridBook::DesignFont(ui::Form& form) {
    FixedDialog(form, "Font", 2500, 6840, 4680, 5520, 120);
    Caption(form, "lblFont", "&Font :", 120, 120, 2400);
    auto& name = Put<ui::TextBox>(form, ControlKind::TextBox, "txtFont", 120, 360, 2400, 315);
    auto& fonts = Put<ui::ListBox>(form, ControlKind::ListBox, "lstFont", 120, 690, 2400, 1830);
    Caption(form, "lblSize", "&Size :", 2640, 120, 900);
    auto& size = Put<ui::TextBox>(form, ControlKind::TextBox, "txtSize", 2640, 360, 900, 315);
    auto& sizes = Put<ui::ListBox>(form, ControlKind::ListBox, "lstSize", 2640, 690, 900, 1830);
    auto& styles = Put<ui::Frame>(form, ControlKind::Frame, "fraStyle", 3720, 60, 1575, 1455);
    styles.caption = "Style";
    const char* styleNames[] = {"chkBold", "chkItalic", "chkUnderline", "chkStrike"};
    const char* styleCaptions[] = {"&Bold", "&Italic", "&Underline", "S&trikethru"};
    for (int i = 0; i < 4; ++i)
        Put<ui::CheckBox>(form, ControlKind::CheckBox, styleNames[i], 120, 270 + i * 270, 1335, 255,
                          &styles)
            .caption = styleCaptions[i];
    auto& apply = Put<ui::Frame>(form, ControlKind::Frame, "fraApply", 3720, 1560, 1575, 1095);
    apply.caption = "Apply To";
    const char* applyNames[] = {"optSelection", "optCurrent", "optAll"};
    const char* applyCaptions[] = {"S&election", "&Current Table", "&All Tables"};
    for (int i = 0; i < 3; ++i)
        Put<ui::OptionButton>(form, ControlKind::OptionButton, applyNames[i], 120, 270 + i * 270,
                              1395, 255, &apply)
            .caption = applyCaptions[i];
    auto& sampleFrame =
        Put<ui::Frame>(form, ControlKind::Frame, "fraSample", 120, 2640, 5175, 1095);
    sampleFrame.caption = "Sample";
    auto& sample =
        Put<ui::Label>(form, ControlKind::Label, "lblSample", 120, 270, 4935, 735, &sampleFrame);
    sample.caption = "AaBbYyZz";
    sample.alignment = 2;
    auto& status = Caption(form, "lblStatus", "Ready", 120, 3840, 6480);
    auto& measure = Caption(form, "lblMeasure", "", 0, 0, 100);
    measure.visible = false;

    const auto chosenFont = [&form, &name, &size] {
        ui::Font f;
        f.name = Trimmed(name.text());
        f.size = TypedNumber(size.text());
        f.bold = form.Get<ui::CheckBox>("chkBold").value() == 1;
        f.italic = form.Get<ui::CheckBox>("chkItalic").value() == 1;
        f.underline = form.Get<ui::CheckBox>("chkUnderline").value() == 1;
        f.strikethrough = form.Get<ui::CheckBox>("chkStrike").value() == 1;
        return f;
    };
    const auto updateSample = [&sample, &status, chosenFont] {
        const ui::Font f = chosenFont();
        if (f.size <= 1.0) return;
        sample.font = f;
        const bool rtf = std::floor(f.size * 2.0) == f.size * 2.0;
        status.caption =
            std::string(IsPrinterFont(f.name) ? "Printer Font - Yes" : "Printer Font - No") +
            "         " + (rtf ? "RTF Size - Yes" : "RTF Size - No");
    };
    const auto fillSizes = [&sizes, &size] {
        sizes.Clear();
        const double current = TypedNumber(size.text());
        int remembered = 0;
        const std::vector<double> all = FontSizes();
        for (std::size_t i = 0; i < all.size(); ++i) {
            sizes.AddItem(SingleText(all[i]));
            if (all[i] <= current) remembered = static_cast<int>(i);
        }
        sizes.SetListIndex(remembered);
    };
    fonts.events.Click = [&fonts, &name, fillSizes, updateSample] {
        if (fonts.list_index() < 0) return;
        name.SetText(fonts.List(fonts.list_index()));
        fillSizes();
        updateSample();
    };
    sizes.events.Click = [&sizes, &size] {
        if (sizes.list_index() >= 0) size.SetText(sizes.List(sizes.list_index()));
    };
    size.events.Change = updateSample;
    for (const char* box : styleNames)
        form.Get(box).events.Click = updateSample;
    form.events.Load = [this, &form, &name, &size, &fonts, &measure, updateSample] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        const TableFont& table = slots_.Slot(slot).Table->Font;
        ui::Font f;
        f.name = table.Name;
        f.size = table.Size;
        if (const ui::SpreadStyle s = sheet.CellStyle(sheet.active_col(), sheet.active_row());
            s.font)
            f = *s.font;
        measure.font = f;
        name.SetText(f.name);
        size.SetText(SingleText(f.size));
        form.Get<ui::CheckBox>("chkBold").SetValue(f.bold ? 1 : 0);
        form.Get<ui::CheckBox>("chkItalic").SetValue(f.italic ? 1 : 0);
        form.Get<ui::CheckBox>("chkUnderline").SetValue(f.underline ? 1 : 0);
        form.Get<ui::CheckBox>("chkStrike").SetValue(f.strikethrough ? 1 : 0);
        form.Get<ui::OptionButton>("optSelection").SetValue(true);
        fonts.Clear();
        int chosen = 0;
        for (const std::string& family : gfx::InstalledFamilies()) {
            if (family == f.name) chosen = fonts.list_count();
            fonts.AddItem(family);
        }
        if (fonts.list_count() > 0) {
            fonts.SetListIndex(chosen);
            name.SetText(f.name);  // the list keeps the cell's own name in the box
        }
        size.SetText(SingleText(f.size));
        updateSample();
    };
    form.Get("btnOK").events.Click = [this, &form, chosenFont] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Font f = chosenFont();
        ui::App().SetMousePointer(ui::PointerHourglass);
        const auto toTable = [this, &f](int target) {
            TableDocument& doc = *slots_.Slot(target).Table;
            StoreFromSpread(doc, Grid(target));
            TableFont& t = doc.Font;
            if (!f.name.empty()) t.Name = f.name;
            if (f.size > 2.0) t.Size = static_cast<float>(f.size);
            t.Bold = f.bold;
            t.Italic = f.italic;
            t.Underline = f.underline;
            t.Strikethru = f.strikethrough;
            for (int r = 1; r <= MaxTableRows; ++r)
                for (int c = 1; c <= MaxTableColumns; ++c) {
                    TableFont& cell = doc.Cell(r, c).Format;
                    cell.Name = t.Name;
                    cell.Size = t.Size;
                    cell.Bold = t.Bold;
                    cell.Italic = t.Italic;
                    cell.Underline = t.Underline;
                    cell.Strikethru = t.Strikethru;
                }
            MarkModified(target);
            RefreshTable(target);
        };
        try {
            if (form.Get<ui::OptionButton>("optCurrent").value()) {
                toTable(slot);
            } else if (form.Get<ui::OptionButton>("optAll").value()) {
                TableFont& d = settings_.DefaultFont;
                d.Name = f.name;
                d.Size = static_cast<float>(f.size);
                d.Bold = f.bold;
                d.Italic = f.italic;
                d.Underline = f.underline;
                d.Strikethru = f.strikethrough;
                std::vector<int> open;
                for (const auto& [target, window] : windows_)
                    if (!slots_.Slot(target).Closed) open.push_back(target);
                for (int target : open)
                    toTable(target);
            } else {
                ui::Spread& sheet = Grid(slot);
                const Block b = SelectionBlock(sheet);
                ui::SpreadStyle style;
                style.font = f;
                sheet.SetBlockStyle(b.Col1, b.Row1, b.Col2, b.Row2, style);
                // Rows that became too low for the font grow; none shrinks.
                const int need = ui::TextHeight(f) + 30;
                for (int r = b.Row1; r <= b.Row2; ++r)
                    if (sheet.RowHeight(r) < need) sheet.SetRowHeight(r, need);
                MarkModified(slot);
            }
        } catch (const std::exception& error) {
            ui::App().SetMousePointer(ui::PointerDefault);
            platform::ShowMessageBox(std::string("Could not set font.\r\n") + error.what(),
                                     TablesTitle, platform::BoxIconError);
            return;
        }
        Bind(slot);
        ui::App().SetMousePointer(ui::PointerDefault);
        Close(form);
    };
}

void GridBook::DesignColors(ui::Form& form) {
    FixedDialog(form, "Cell Colors", 2400, 5280, 3600, 3960, 120);
    auto& sample = Put<ui::Label>(form, ControlKind::Label, "lblSample", 120, 120, 3615, 495);
    sample.caption = "Sample";
    sample.alignment = 2;
    Caption(form, "lblFore", "Foreground", 120, 720, 1095);
    Caption(form, "lblBack", "Background", 1215, 720, 2000);
    auto& palette = Put<ui::Spread>(form, ControlKind::Spread, "sprdColors", 120, 960, 3615, 2400);
    palette.SetMaxCols(1 + static_cast<int>(BackPalette.size()) / PaletteRows);
    palette.SetMaxRows(PaletteRows);
    palette.display_col_headers = false;
    palette.display_row_headers = false;
    for (int r = 1; r <= PaletteRows; ++r) {
        ui::SpreadStyle fore;
        fore.back_color = ForePalette[static_cast<std::size_t>(r - 1)];
        palette.SetStyle(1, r, fore);
        for (int c = 2; c <= palette.max_cols(); ++c) {
            ui::SpreadStyle back;
            back.back_color = BackPalette[static_cast<std::size_t>((c - 2) * PaletteRows + r - 1)];
            palette.SetStyle(c, r, back);
        }
    }
    for (int c = 1; c <= palette.max_cols(); ++c)
        palette.SetColWidth(c, 540);
    for (int r = 1; r <= PaletteRows; ++r)
        palette.SetRowHeight(r, 255);
    auto range = std::make_shared<Block>(Block{2, 2, 2, 2});
    palette.sheet_events.Click = [&palette, &sample](int col, int row) {
        const ui::SpreadStyle s = palette.CellStyle(col, row);
        if (!s.back_color) return;
        if (col == 1)
            sample.fore_color = *s.back_color;
        else
            sample.back_color = *s.back_color;
    };
    form.events.Load = [this, &form, &sample, range] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        if (sheet.HasBlock()) {
            const Block b = SelectionBlock(sheet);
            *range = {std::max(b.Col1, 2), std::max(b.Row1, 2), b.Col2, b.Row2};
        } else {
            *range = {sheet.active_col(), sheet.active_row(), sheet.active_col(),
                      sheet.active_row()};
        }
        const ui::SpreadStyle s = sheet.CellStyle(range->Col1, range->Row1);
        const TableFont& t = slots_.Slot(slot).Table->Font;
        sample.fore_color = s.fore_color.value_or(static_cast<ui::Color>(t.ForeColor));
        sample.back_color = s.back_color.value_or(static_cast<ui::Color>(t.BackColor));
    };
    form.Get("btnOK").events.Click = [this, &form, &sample, range] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const Block b = *range;
        if (b.Row2 < 2 || b.Col2 < 2 || b.Row2 < b.Row1 || b.Col2 < b.Col1) {
            InfoBox("Color applies to data cells only");
            Close(form);
            return;
        }
        TableDocument& doc = *slots_.Slot(slot).Table;
        StoreFromSpread(doc, Grid(slot));
        const auto fore = static_cast<std::int32_t>(sample.fore_color);
        const auto back = static_cast<std::int32_t>(sample.back_color);
        if (b.Row1 == 2 && b.Col1 == 2 && b.Row2 == GridRows && b.Col2 == GridColumns) {
            doc.Font.ForeColor = fore;
            doc.Font.BackColor = KeptBackColor(back);
        }
        for (int r = std::max(b.Row1, 2); r <= b.Row2; ++r)
            for (int c = std::max(b.Col1, 2); c <= b.Col2; ++c) {
                doc.Cell(r - 1, c - 1).Format.ForeColor = fore;
                doc.SetCellBackColor(r - 1, c - 1, back);
            }
        RefreshTable(slot);
        Grid(slot).SetActiveCell(b.Col1, b.Row1);
        MarkModified(slot);
        Close(form);
    };
}

void GridBook::DesignBorder(ui::Form& form) {
    FixedDialog(form, "Borders", 2900, 5760, 3240, 4440, 120);
    Caption(form, "lblTemplate", "Template:", 120, 120, 1800);
    auto& preview = Put<ui::Spread>(form, ControlKind::Spread, "Template", 120, 360, 1935, 1095);
    preview.SetMaxCols(4);
    preview.SetMaxRows(4);
    preview.display_col_headers = false;
    preview.display_row_headers = false;
    for (int c = 1; c <= 4; ++c)
        preview.SetColWidth(c, 420);
    for (int r = 1; r <= 4; ++r)
        preview.SetRowHeight(r, 240);
    auto& sidesFrame = Put<ui::Frame>(form, ControlKind::Frame, "fraSides", 120, 1560, 2055, 1335);
    sidesFrame.caption = "Sides";
    const char* sideCaptions[] = {"&None", "Select", "&Outline"};
    for (int i = 0; i < 3; ++i)
        Put<ui::OptionButton>(form, ControlKind::OptionButton, "optSides", 120, 240 + i * 255, 1000,
                              255, &sidesFrame, i)
            .caption = sideCaptions[i];
    const char* boxNames[] = {"chkTop", "chkBottom", "chkLeft", "chkRight"};
    const char* boxCaptions[] = {"&Top", "&Bottom", "&Left", "&Right"};
    const int boxBits[] = {4, 8, 1, 2};
    for (int i = 0; i < 4; ++i)
        Put<ui::CheckBox>(form, ControlKind::CheckBox, boxNames[i], 1020, 240 + i * 255, 975, 255,
                          &sidesFrame)
            .caption = boxCaptions[i];
    auto& styleFrame = Put<ui::Frame>(form, ControlKind::Frame, "fraStyle", 2295, 60, 2000, 2295);
    styleFrame.caption = "Style";
    const char* styleCaptions[] = {"Table &Grid", "Sol&id",        "&Dashed",    "Dott&ed",
                                   "D&ash-Dot",   "Da&sh-Dot-Dot", "None/Blan&k"};
    for (int i = 0; i < 7; ++i)
        Put<ui::OptionButton>(form, ControlKind::OptionButton, "optStyle", 120, 240 + i * 285, 1800,
                              255, &styleFrame, i)
            .caption = styleCaptions[i];
    struct State {
        int sides = 0;
        int style = 0;
        bool block = false;
        bool quiet = false;
    };
    auto state = std::make_shared<State>();
    const auto drawPreview = [state, &preview] {
        const Block b = state->block ? Block{2, 2, 3, 3} : Block{2, 2, 2, 2};
        ApplyBorder(preview, b, state->sides, state->style);
    };
    const auto fromBoxes = [&form, boxNames, boxBits] {
        int sides = 0;
        for (int i = 0; i < 4; ++i)
            if (form.Get<ui::CheckBox>(boxNames[i]).value() == 1) sides |= boxBits[i];
        return sides;
    };
    for (int i = 0; i < 4; ++i) {
        form.Get(boxNames[i]).events.Click = [&form, state, drawPreview, fromBoxes, i, boxNames] {
            if (state->quiet) return;
            state->sides = fromBoxes();
            if (form.Get<ui::CheckBox>(boxNames[i]).value() == 1 &&
                !form.Get<ui::OptionButton>("optSides", 1).value()) {
                state->quiet = true;
                form.Get<ui::OptionButton>("optSides", 1).SetValue(true);
                state->quiet = false;
            }
            drawPreview();
        };
    }
    const auto clearBoxes = [&form, state, boxNames] {
        state->quiet = true;
        for (const char* box : boxNames)
            form.Get<ui::CheckBox>(box).SetValue(0);
        state->quiet = false;
    };
    form.Get("optSides", 0).events.Click = [state, clearBoxes, drawPreview] {
        if (state->quiet) return;
        state->sides = 0;
        clearBoxes();
        drawPreview();
    };
    form.Get("optSides", 1).events.Click = [state, drawPreview] {
        if (state->quiet) return;
        state->sides &= ~16;
        drawPreview();
    };
    form.Get("optSides", 2).events.Click = [state, clearBoxes, drawPreview] {
        if (state->quiet) return;
        clearBoxes();
        state->sides = 16;
        drawPreview();
    };
    for (int i = 0; i < 7; ++i)
        form.Get("optStyle", i).events.Click = [state, drawPreview, i] {
            if (state->quiet) return;
            state->style = i;
            drawPreview();
        };
    form.events.Load = [this, &form, state, drawPreview, boxNames, boxBits] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        state->block = sheet.HasBlock();
        state->sides = 0;
        state->style = 0;
        if (!state->block) {
            const ui::SpreadStyle s = sheet.CellStyle(sheet.active_col(), sheet.active_row());
            state->sides = s.border_sides.value_or(0);
            state->style = std::clamp(s.border_style.value_or(0), 0, 6);
        }
        state->quiet = true;
        form.Get<ui::OptionButton>("optSides", state->sides != 0 ? 1 : 0).SetValue(true);
        for (int i = 0; i < 4; ++i)
            form.Get<ui::CheckBox>(boxNames[i]).SetValue((state->sides & boxBits[i]) != 0 ? 1 : 0);
        form.Get<ui::OptionButton>("optStyle", state->style).SetValue(true);
        state->quiet = false;
        drawPreview();
    };
    form.Get("btnOK").events.Click = [this, &form, state] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        ui::Spread& sheet = Grid(slot);
        ApplyBorder(sheet, SelectionBlock(sheet), state->sides, state->style);
        MarkModified(slot);
        Close(form);
    };
}

// ---- Row and column editor, find and replace, the table check

void GridBook::DesignEdit(ui::Form& form) {
    FixedDialog(form, "Edit Row", 1200, 5400, 2760, 4080, 240);
    auto& edit = Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbEdit", 120, 240, 3795, 315);
    edit.style = 2;
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraAction", 120, 660, 1935, 1335);
    const char* names[] = {"optClear", "optDelete", "optInsert"};
    const char* captions[] = {"&Clear", "&Delete", "&Insert Before"};
    for (int i = 0; i < 3; ++i)
        Put<ui::OptionButton>(form, ControlKind::OptionButton, names[i], 120, 240 + i * 330, 1695,
                              255, &frame)
            .caption = captions[i];
    form.Get<ui::OptionButton>("optClear").SetValue(true);
    Caption(form, "lblCount", "&Number of Rows:", 2175, 720, 1740);
    auto& count = Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbCount", 2175, 990, 1095, 315);
    count.style = 2;
    form.Get("btnOK").events.Click = [&form] { Close(form); };
    // Closing the window acts as Cancel and keeps the form loaded for its caller.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        if (mode != 0) return;
        cancel = true;
        form.tag = "CANCEL";
        form.Hide();
    };
    form.events.Load = [&form] { StyleDialog(form); };
}

void GridBook::EditLines(bool rows) {
    const int slot = BindActive();
    if (slot == 0) return;
    ui::Spread& sheet = Grid(slot);
    if ((rows ? sheet.active_row() : sheet.active_col()) < 2) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    StoreFromSpread(doc, sheet);
    edit_rows_ = rows;
    ui::Form& form = ui::App().LoadForm(EditFormName);
    form.caption = rows ? "Edit Row" : "Edit Column";
    form.help_context_id = rows ? 1200 : 1300;
    form.Get<ui::Label>("lblCount").caption = rows ? "&Number of Rows:" : "&Number of Columns:";
    const int lines = rows ? MaxTableRows : MaxTableColumns;
    int first = rows ? sheet.active_row() : sheet.active_col();
    int count = 1;
    if (sheet.HasBlock()) {
        const int a = rows ? sheet.sel_row() : sheet.sel_col();
        const int z = rows ? sheet.sel_row2() : sheet.sel_col2();
        if (a == -1 || z == -1) {
            first = 2;
            count = lines;
        } else {
            first = std::max(a, 2);
            count = std::max(z, 2) - first + 1;
        }
    }
    first = std::max(first, 2);
    auto& edit = form.Get<ui::ComboBox>("cmbEdit");
    auto& counts = form.Get<ui::ComboBox>("cmbCount");
    edit.Clear();
    counts.Clear();
    for (int n = 1; n <= lines; ++n) {
        edit.AddItem(EditItemText(doc, rows, n));
        counts.AddItem(std::to_string(n));
    }
    edit.SetListIndex(first - 2);
    counts.SetListIndex(std::clamp(count, 1, lines) - 1);
    form.tag.clear();
    form.Show(true);
    ui::Form* after = ui::App().FindForm(EditFormName);
    if (after == nullptr || after->tag != "OK") {
        if (after != nullptr && after->loaded()) ui::App().Unload(*after);
        return;
    }
    EditAction action = EditAction::Clear;
    if (after->Get<ui::OptionButton>("optDelete").value()) action = EditAction::Delete;
    if (after->Get<ui::OptionButton>("optInsert").value()) action = EditAction::InsertBefore;
    const int at = edit.list_index() + 1;
    const int howMany = counts.list_index() + 1;
    ui::App().Unload(*after);
    if (at < 1 || howMany < 1) return;
    GridTexts texts = ReadTexts(sheet);
    const EditOutcome outcome =
        rows ? EditRows(doc, action, at, howMany) : EditColumns(doc, action, at, howMany);
    MoveTexts(texts, rows, action, at, howMany);
    WriteTexts(texts, sheet);
    MarkModified(slot);
    RefreshTable(slot);
    if (!outcome.KeptReferences.empty())
        InfoBox(KeptReferencesMessage(rows, outcome.KeptReferences));
}

void GridBook::DesignFind(ui::Form& form, bool replace) {
    FixedDialog(form, replace ? "Replace Label Text" : "Find Label Text", replace ? 3900 : 3800,
                5160, replace ? 3480 : 2040, 3840, 180);
    auto& findFrame = Put<ui::Frame>(form, ControlKind::Frame, "fraFind", 120, 60, 3555, 1335);
    findFrame.caption = "&Find";
    auto& text =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtFind", 120, 300, 3315, 315, &findFrame);
    Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkMatchCase", 120, 720, 1600, 255, &findFrame)
        .caption = "&Match Case";
    Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkBackward", 1560, 720, 1875, 255, &findFrame)
        .caption = "&Search Backward";
    if (replace) {
        auto& withFrame =
            Put<ui::Frame>(form, ControlKind::Frame, "fraReplace", 120, 1500, 3555, 1335);
        withFrame.caption = "&Replace";
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtReplace", 120, 300, 3315, 315, &withFrame);
        Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkReplaceAll", 120, 720, 1600, 255,
                          &withFrame)
            .caption = "Replace &All";
        Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkConfirm", 1800, 720, 1635, 255,
                          &withFrame)
            .caption = "&Confirm";
    }
    text.events.GotFocus = [&text] {
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    };
    form.events.Load = [this, &form, &text, replace] {
        StyleDialog(form);
        FindState& s = find_state_;
        const auto tick = [&form](const char* box, bool on) {
            form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
        };
        if (replace) {
            s.ReplaceConfirmed = false;
            text.SetText(s.ReplaceFind);
            form.Get<ui::TextBox>("txtReplace").SetText(s.ReplaceWith);
            tick("chkMatchCase", s.ReplaceMatchCase);
            tick("chkBackward", s.ReplaceBackward);
            tick("chkReplaceAll", s.ReplaceAll);
            tick("chkConfirm", s.Confirm);
        } else {
            s.FindConfirmed = false;
            text.SetText(s.FindText);
            tick("chkMatchCase", s.FindMatchCase);
            tick("chkBackward", s.FindBackward);
        }
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    };
    form.Get("btnOK").events.Click = [this, &form, &text, replace] {
        if (text.text().empty()) {
            InfoBox(EnterFindText);
            form.SetFocus(text);
            return;
        }
        const auto ticked = [&form](const char* box) {
            return form.Get<ui::CheckBox>(box).value() == 1;
        };
        if (replace)
            ConfirmReplace(find_state_, text.text(), form.Get<ui::TextBox>("txtReplace").text(),
                           ticked("chkMatchCase"), ticked("chkBackward"), ticked("chkReplaceAll"),
                           ticked("chkConfirm"));
        else
            ConfirmFind(find_state_, text.text(), ticked("chkMatchCase"), ticked("chkBackward"));
        Close(form);
    };
}

void GridBook::FindLabel(bool next) {
    const int slot = BindActive();
    if (slot == 0) return;
    if (!next) {
        RunDialog(FindFormName);
        if (!find_state_.FindConfirmed) return;
    }
    if (find_state_.FindText.empty()) return;
    ui::Spread& sheet = Grid(slot);
    TableDocument& doc = *slots_.Slot(slot).Table;
    StoreFromSpread(doc, sheet);
    const auto [lastRow, lastCol] = LastDataCell(sheet);
    const SearchPlace place{sheet.active_row(), sheet.active_col(), lastRow, lastCol};
    if (const auto found = FindLabelText(doc, find_state_, place, next ? 1 : 0))
        sheet.SetActiveCell(found->second, found->first);
    else
        InfoBox("Cannot find " + find_state_.FindText);
}

void GridBook::ReplaceLabel(bool next) {
    const int slot = BindActive();
    if (slot == 0) return;
    if (!next) {
        RunDialog(ReplaceFormName);
        if (!find_state_.ReplaceConfirmed) return;
    }
    if (find_state_.ReplaceFind.empty()) return;
    ui::Spread& sheet = Grid(slot);
    TableDocument& doc = *slots_.Slot(slot).Table;
    StoreFromSpread(doc, sheet);
    const auto [lastRow, lastCol] = LastDataCell(sheet);
    const SearchPlace place{sheet.active_row(), sheet.active_col(), lastRow, lastCol};
    ReplacePort port;
    port.MakeActive = [&sheet](int row, int col) { sheet.SetActiveCell(col, row); };
    port.Confirm = [] {
        const int answer = platform::ShowMessageBox(
            ReplaceLabelPrompt, TablesTitle, platform::BoxYesNoCancel | platform::BoxIconQuestion);
        if (answer == platform::AnswerYes) return ReplaceAnswer::Yes;
        if (answer == platform::AnswerNo) return ReplaceAnswer::No;
        return ReplaceAnswer::Cancel;
    };
    port.Info = [](const std::string& text) { InfoBox(text); };
    if (ReplaceLabelText(doc, find_state_, place, next ? 1 : 0, port)) MarkModified(slot);
    const int row = sheet.active_row();
    const int col = sheet.active_col();
    RefreshTable(slot);
    sheet.SetActiveCell(col, row);
}

void GridBook::CheckTable() {
    const int slot = BindActive();
    if (slot == 0) return;
    DocumentSlot& document = slots_.Slot(slot);
    TableDocument& doc = *document.Table;
    ui::Spread& sheet = Grid(slot);
    StoreFromSpread(doc, sheet);
    const bool removing = document.CheckTable;
    if (removing) {
        RemoveOverflowMarks(doc);
        document.CheckTable = false;
    } else {
        document.CheckTable = MarkOverflow(doc);
    }
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c < MaxTableColumns; ++c)
            if (const TableCell& cell = doc.Cell(r, c);
                cell.TextEntered && sheet.GetText(c + 1, r + 1) != cell.Text)
                sheet.SetText(c + 1, r + 1, cell.Text);
    RefreshTable(slot);
    if (!removing && !document.CheckTable) InfoBox(NoErrorsDetected);
}

// ---- Notes, the notes browser and the display setup

void GridBook::ShowNotes() {
    if (BindActive() != 0) RunDialog(NotesFormName);
}

void GridBook::DesignNotes(ui::Form& form) {
    FixedDialog(form, "Notes", 2300, 6480, 3240, 5160, 120);
    auto& text = Put<ui::TextBox>(form, ControlKind::TextBox, "txtNotes", 120, 120, 4920, 2535);
    text.multi_line = true;
    text.events.GotFocus = [&text] {
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    };
    form.events.Load = [this, &form, &text] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot != 0) text.SetText(slots_.Slot(slot).Table->Header.Notes);
    };
    form.Get("btnOK").events.Click = [this, &form, &text] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        slots_.Slot(slot).Table->Header.Notes = text.text();
        MarkModified(slot);
        Close(form);
    };
}

void GridBook::BrowseNotes() {
    browse_result_.clear();
    RunDialog(BrowseFormName);
    if (!browse_result_.empty()) OpenTableFile(browse_result_);
}

void GridBook::DesignBrowse(ui::Form& form) {
    form.caption = "Browse Notes";
    form.border_style = 3;
    form.help_context_id = 3700;
    form.Resize(6240, 4680);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraFiles", 120, 60, 4575, 2895);
    Caption(form, "lblPath", "&Directory:", 120, 240, 1200, &frame);
    auto& path =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtPath", 120, 480, 3015, 315, &frame);
    auto& load = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnLoad", 3255, 450,
                                        ButtonWidth, ButtonHeight, &frame);
    load.caption = "&Load";
    form.SetDefaultButton(&load);
    Caption(form, "lblTables", "&Tables:", 120, 900, 1200, &frame);
    auto& files =
        Put<ui::ListBox>(form, ControlKind::ListBox, "lstFiles", 120, 1140, 4335, 1620, &frame);
    auto& open = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnOpen", 4920, 180,
                                        ButtonWidth, ButtonHeight);
    open.caption = "Open";
    auto& cancel = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 4920, 660,
                                          ButtonWidth, ButtonHeight);
    cancel.caption = "Cancel";
    form.SetCancelButton(&cancel);
    auto& notes = Put<ui::Label>(form, ControlKind::Label, "lblNotes", 120, 3060, 5895, 1095);
    notes.alignment = 2;
    notes.fore_color = 0xFF0000;
    auto loaded = std::make_shared<std::string>();
    const auto withSlash = [](std::string folder) {
        folder = Trimmed(folder);
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        return folder;
    };
    load.events.Click = [&path, &files, &open, &notes, loaded] {
        const std::string folder = Trimmed(path.text());
        std::error_code error;
        if (folder.empty() || !fs::is_directory(folder, error)) {
            notes.caption = "Invalid path";
            return;
        }
        *loaded = folder;
        files.Clear();
        for (const std::string& name : ui::FilesMatching(folder, "*.TAB;*.TBL"))
            files.AddItem(name);
        open.SetEnabled(files.list_count() > 0);
        notes.caption.clear();
    };
    files.events.Click = [&path, &files, &notes, withSlash] {
        if (files.list_index() < 0) return;
        notes.caption = ReadTableNotes(withSlash(path.text()) + files.List(files.list_index()));
    };
    open.events.Click = [this, &form, &files, loaded, withSlash] {
        if (files.list_index() < 0) return;
        browse_result_ = withSlash(*loaded) + files.List(files.list_index());
        Close(form);
    };
    files.events.DblClick = [&open] { open.events.Click(); };
    cancel.events.Click = [this, &form] {
        browse_result_.clear();
        form.tag = "CANCEL";
        form.Hide();
    };
    form.events.Load = [this, &form, &path, &load] {
        StyleDialog(form);
        browse_result_.clear();
        std::error_code error;
        path.SetText(fs::current_path(error).string());
        path.SetSelStart(0);
        path.SetSelLength(static_cast<int>(path.text().size()));
        load.events.Click();
    };
}

void GridBook::ShowDisplaySetup() {
    if (BindActive() != 0) RunDialog(DisplaySetupFormName);
}

void GridBook::DesignDisplaySetup(ui::Form& form) {
    FixedDialog(form, "Display Setup", 3500, 4680, 2280, 3360, 120);
    auto& frozen = Put<ui::Frame>(form, ControlKind::Frame, "fraFrozen", 120, 60, 1455, 1455);
    frozen.caption = "Frozen";
    Caption(form, "lblCols", "&Cols:", 120, 330, 600, &frozen);
    auto& cols =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtCols", 720, 300, 615, 315, &frozen);
    Caption(form, "lblRows", "&Rows:", 120, 810, 600, &frozen);
    auto& rows =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtRows", 720, 780, 615, 315, &frozen);
    auto& display = Put<ui::Frame>(form, ControlKind::Frame, "fraDisplay", 1695, 60, 1575, 1455);
    display.caption = "Display";
    auto& lines = Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkGridLines", 120, 330, 1335,
                                    255, &display);
    lines.caption = "&Grid Lines";
    auto& solid = Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkSolidGrid", 120, 810, 1335,
                                    255, &display);
    solid.caption = "&Solid Grid";
    lines.events.Click = [&lines, &solid] { solid.SetEnabled(lines.value() == 1); };
    form.events.Load = [this, &form, &cols, &rows, &lines, &solid] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        // The label column and the heading row are always frozen; the boxes count the rest.
        cols.SetText(std::to_string(std::max(sheet.cols_frozen - 1, 0)));
        rows.SetText(std::to_string(std::max(sheet.rows_frozen - 1, 0)));
        lines.SetValue(sheet.grid_show_vert ? 1 : 0);
        solid.SetValue(slots_.Slot(slot).Table->Grid.SolidGridLines ? 1 : 0);
        solid.SetEnabled(lines.value() == 1);
    };
    form.Get("btnOK").events.Click = [this, &form, &cols, &rows, &lines, &solid] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const long frozenCols = std::lround(TypedNumber(cols.text()) + 1);
        if (frozenCols < 1 || frozenCols > GridColumns) {
            InfoBox("Frozen Columns Out of Range");
            return;
        }
        const long frozenRows = std::lround(TypedNumber(rows.text()) + 1);
        if (frozenRows < 1 || frozenRows > GridRows) {
            InfoBox("Frozen Rows Out of Range");
            return;
        }
        ui::Spread& sheet = Grid(slot);
        sheet.cols_frozen = static_cast<int>(frozenCols);
        sheet.rows_frozen = static_cast<int>(frozenRows);
        sheet.grid_show_horiz = sheet.grid_show_vert = lines.value() == 1;
        slots_.Slot(slot).Table->Grid.SolidGridLines = solid.value() == 1;
        MarkModified(slot);
        Close(form);
    };
}

}  // namespace quorin::tables
