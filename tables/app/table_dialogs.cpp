// The table dialogs of the tables program that set how a table reads and looks: groups, date
// and label formats, row, column and table options, font, cell colours and borders. What they
// change in a table is worked out in tables/core; here the forms take the user's choices and
// show the result.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/fonts.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/dialog_parts.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_codes.h"
#include "tables/core/table_file.h"
#include "tables/core/table_groups.h"
#include "tables/core/table_options.h"

namespace quorin::tables {
namespace {

using ui::ControlKind;
using namespace dialog_parts;

// Builds the table dialogs and carries their choices into the open tables. RegisterTableDialogs
// ties each form name to a function that creates its controls and handlers, and RunDialog shows a
// form and unloads it afterwards. Load reads the active slot, and OK writes either to the sheet
// directly or to the document followed by RefreshTable. RefreshTable overwrites the sheet's look
// and definitions, so the second way needs StoreFromSpread first, or edits held only by the sheet
// are lost. Guard flags keep handlers quiet while code fills the controls.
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
        // Without the outline bit each cell gets the same sides, so 15 frames every cell of the
        // block and draws its inner lines too.
        sheet.SetBlockStyle(b.Col1, b.Row1, b.Col2, b.Row2, BorderStyle(sides, style));
        return;
    }
    for (int r = b.Row1; r <= b.Row2; ++r)
        for (int c = b.Col1; c <= b.Col2; ++c) {
            // The bits are 1 left, 2 right, 4 top and 8 bottom. In a block of two by two the first
            // cell gets 1 | 4 = 5 and the last 2 | 8 = 10; a single cell gets all four, 15. Inner
            // cells get 0 and are skipped.
            const int edge = (c == b.Col1 ? 1 : 0) | (c == b.Col2 ? 2 : 0) | (r == b.Row1 ? 4 : 0) |
                             (r == b.Row2 ? 8 : 0);
            if (edge != 0) sheet.SetStyle(c, r, BorderStyle(edge, style));
        }
}

// The palette of the Cell Colors dialog: foreground colours in the first column, background
// colours in the others.
constexpr std::array<ui::Color, 8> ForePalette = {0x000000, 0xFFFFFF, 0x0000FF, 0x008000,
                                                  0xFF0000, 0x800080, 0x008080, 0x808080};
// Read down the columns, eight colours to each, so the 40 entries fill five columns. The total has
// to stay a multiple of PaletteRows, as DesignColors works the number of columns out by division.
constexpr std::array<ui::Color, 40> BackPalette = {
    0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0xE0E0FF, 0x8080FF, 0x0000FF, 0x000080,
    0xE0FFFF, 0x80FFFF, 0x00FFFF, 0x008080, 0xE0FFE0, 0x80FF80, 0x00FF00, 0x008000,
    0xFFFFE0, 0xFFFF80, 0xFFFF00, 0x808000, 0xFFE0E0, 0xFF8080, 0xFF0000, 0x800000,
    0xFFE0FF, 0xFF80FF, 0xFF00FF, 0x800080, 0xE0F0FF, 0x80C0FF, 0x0080FF, 0x004080,
    0xF0FFE0, 0xC0FF80, 0x80FF00, 0x408000, 0xF0E0FF, 0xC080FF, 0x8000FF, 0x400080};
constexpr int PaletteRows = 8;

// The sizes a font really takes between 2 and 40 points: whole pixels at 96 an inch.
std::vector<double> FontSizes() {
    // Each quarter point is rounded to whole pixels and back to points, and kept only when it
    // exceeds the last one kept. Size 2.0 is 2.67 pixels, rounds to 3 and is listed as 2.25; 2.25
    // and 2.5 give 3 pixels again and add nothing; 2.75 gives 4 pixels, listed as 3.0. The list
    // therefore rises in steps of 0.75 and ends at 39.75.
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

// Looks among the installed font families and asks no printer. The name has to match exactly,
// including upper and lower case.
bool IsPrinterFont(const std::string& name) {
    for (const std::string& family : gfx::InstalledFamilies())
        if (family == name) return true;
    return false;
}

}  // namespace

// The closures hold this GridBook, so it has to outlive the registrations. Two designers serve two
// names each: DesignLineOptions for rows and columns, DesignFind for find and replace, told apart
// by the flag.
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
    // These let an options dialog be opened by its kind; they run the same registered forms.
    InstallOptionsDialog(OptionsDialog::Table, [this] { RunDialog(TableOptionsFormName); });
    InstallOptionsDialog(OptionsDialog::Row, [this] { RunDialog(RowOptionsFormName); });
    InstallOptionsDialog(OptionsDialog::Column, [this] { RunDialog(ColumnOptionsFormName); });
    InstallOptionsDialog(OptionsDialog::FormatDates, [this] { RunDialog(DateFormatFormName); });
    InstallOptionsDialog(OptionsDialog::FormatLabels, [this] { RunDialog(LabelFormatFormName); });
}

// The flag tells rows from columns for the group and edit commands, and the first search from the
// next one for find and replace.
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
    // Clears a tag left from an earlier run, which would otherwise count as an OK for this one.
    form.tag.clear();
    form.Show(true);
    // Looked up again by name, because a handler may have unloaded the form while it was shown and
    // the first reference would then be dangling. A form that its OK handler only hid is still
    // there, so its tag can be read before it is unloaded here.
    ui::Form* after = ui::App().FindForm(name);
    const bool ok = after != nullptr && after->tag == "OK";
    if (after != nullptr && after->loaded()) ui::App().Unload(*after);
    return ok;
}

// Goes one way, from the document to the sheet. A caller that changes the document calls
// StoreFromSpread before its change and this after it. The colouring of the definition cells comes
// last, on top of the rewritten texts and styles.
void GridBook::RefreshTable(int slot) {
    ShowLayoutInSpread(*slots_.Slot(slot).Table, Grid(slot));
    ApplyTableLayout(slot);
    ColourDefinitionCells(slot);
}

// ---- Groups

void GridBook::ShowGroups(bool rows) {
    const int slot = BindActive();
    if (slot == 0) return;
    // Set before the form runs, since its Load and OK handlers read it to choose between row and
    // column groups.
    groups_for_rows_ = rows;
    RunDialog(GroupsFormName);
}

void GridBook::StepGroupsFromCorner(int slot, bool labelHalf) {
    if (Bind(slot) == 0) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    const GroupKind kind = labelHalf ? GroupKind::Label : GroupKind::Date;
    // With one group there is nothing to step to, so the sheet is left untouched.
    if (GroupCount(doc, kind) < 2) return;
    // The sheet still shows the current group's definitions. Stored after the step, they would go
    // to the group stepped to.
    StoreFromSpread(doc, Grid(slot));
    // One of the two steps is 1 and the other 0, so a click on one half of the corner leaves the
    // other kind of group where it is.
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
    // The number of groups the table really has. The list may show one more, the provisional entry
    // of Insert, and the handlers compare the two to tell whether it is there.
    auto groups = std::make_shared<int>(0);
    // Select, Clear and Delete work on existing groups, so the provisional entry is taken out and
    // the last real group selected. Without such an entry the selection stays as it is.
    const auto removeProvisional = [&list, groups] {
        if (list.list_count() > *groups) {
            list.RemoveItem(list.list_count() - 1);
            list.SetListIndex(list.list_count() - 1);
        }
    };
    for (int i = 0; i < 3; ++i)
        form.Get(names[i]).events.Click = removeProvisional;
    form.Get("optInsert").events.Click = [&list, groups] {
        // Adds at most one entry: with 3 groups the first click adds "Group 4", and a second finds
        // 4 entries against 3 groups and does nothing.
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
        // With several groups the dialog starts on Select at the current group, and Insert is
        // disabled once MaxGroups is reached. With a single group it starts on Insert, and Delete
        // is disabled so that the last group cannot be removed.
        if (*groups > 1) {
            form.Get<ui::OptionButton>("optSelect").SetValue(true);
            form.Get("optInsert").SetEnabled(*groups < MaxGroups);
            // Groups count from 1, list entries from 0.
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
        // Has to come before the action: clearing, deleting or switching groups changes what the
        // sheet's definitions belong to.
        StoreFromSpread(doc, Grid(slot));
        // Select stands unless one of the other three buttons is set.
        GroupAction action = GroupAction::Select;
        if (form.Get<ui::OptionButton>("optClear").value()) action = GroupAction::Clear;
        if (form.Get<ui::OptionButton>("optDelete").value()) action = GroupAction::Delete;
        if (form.Get<ui::OptionButton>("optInsert").value()) action = GroupAction::Insert;
        const std::string message =
            ApplyGroupAction(doc, groups_for_rows_ ? GroupKind::Label : GroupKind::Date, action,
                             list.list_index() + 1);
        // A message does not stop the handler; the table is still refreshed and the dialog closes.
        if (!message.empty()) InfoBox(message);
        // Choosing another group to look at is not counted as a change to the table.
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
    // The pair is column first, then row, as the control's GetText and SetText take it. With the
    // active cell in column 4, row 6, dates give (1, 6) and labels (4, 1); transposing swaps the
    // two results.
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
        // Empty until Load finds an active table, so every handler tests it first.
        std::unique_ptr<DateFormatChoice> choice;
        std::pair<int, int> target{1, 1};
        // Set while show fills the controls, whose events would otherwise be taken for choices by
        // the user.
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
        // The box is written only when its text differs, so typing does not make show replace the
        // text being typed.
        if (text.text() != c.format_text()) text.SetText(c.format_text());
        presets.SetListIndex(c.preset());
        state->filling = false;
    };
    frequencies.events.Click = [state, &frequencies, show] {
        // Needs no test of filling, because show never touches the frequency list.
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
        // Typing and choosing a preset both go through the choice object and then show, so the
        // selected preset follows the typed format.
        state->choice->TypeFormat(text.text());
        show();
    };
    form.events.Load = [this, &form, state, &frequencies] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        // The target is fixed on loading, and OK writes to that same cell.
        state->target = FormatTarget(sheet, true, slots_.Slot(slot).Table->Options.Transpose != 0);
        // Created before the frequency list gets its selection, because the Click that follows
        // needs it to fill the presets and the format box.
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
        // The code goes into the sheet's definition cell only; the document takes it with the next
        // StoreFromSpread.
        Grid(slot).SetText(state->target.first, state->target.second, state->choice->Code());
        MarkModified(slot);
        // Hidden and not closed, so the form and its tag are still there when RunDialog looks;
        // DoEvents lets the screen catch up before the options are noted.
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
        // With nothing selected the index is -1, which would reach outside the table of codes, so
        // the first code is taken.
        const int chosen = std::max(list.list_index(), 0);
        Grid(slot).SetText(target->first, target->second,
                           LabelCodes[static_cast<std::size_t>(chosen)].Code);
        MarkModified(slot);
        form.Hide();
        ui::DoEvents();
        NoteOptionsChanged();
        form.tag = "OK";
    };
    // Runs the same handler as OK, so a double click stores the code and ends the dialog in the
    // same way.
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
        // Set while the value list is refilled, so selecting the current value is not passed on as
        // a new choice.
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
        // Shows the value that the chosen line holds for this option, so it has to be asked again
        // whenever either of the two changes.
        values.SetListIndex(state->lines->ValueIndex(option));
        state->guard = false;
    };
    options.events.Click = showValues;
    items.events.Click = [state, &items, &options, showValues] {
        if (!state->lines || items.list_index() < 0) return;
        state->lines->SelectItem(items.list_index());
        // The first time no option is selected, and selecting one brings the values through its
        // Click. After that the option stays where it is, so the values are refreshed directly.
        if (options.list_index() < 0)
            options.SetListIndex(0);
        else
            showValues();
    };
    values.events.Click = [state, &options, &values] {
        if (!state->lines || state->guard || values.list_index() < 0) return;
        // The choice is only collected in LineOptions; the document changes when OK calls Apply.
        state->lines->ChooseValue(options.list_index(), values.list_index());
    };
    form.events.Load = [this, &form, state, &items, &options, columns] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        TableDocument& doc = *slots_.Slot(slot).Table;
        const ui::Spread& sheet = Grid(slot);
        // LineOptions reads the document, so the sheet's latest contents are stored first. OK
        // relies on this too, as it refreshes without storing again.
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
        // Selected last, because its Click selects the first option, and the option list has to be
        // filled by then.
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
        // Collects the list values as they are chosen; the six check boxes are read only by OK.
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
        // Created from the table's present options before the first entry is selected, so
        // showValues can find the value of that entry.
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
        // Always starts unticked, so changing all open tables has to be asked for each time.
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
        // The slots are gathered first, so the loop below does not walk windows_ while tables are
        // being marked and refreshed. Closed slots are left out.
        std::vector<int> targets;
        if (ticked("chkUpdateAll")) {
            for (const auto& [slot, window] : windows_)
                if (!slots_.Slot(slot).Closed) targets.push_back(slot);
        } else {
            targets.push_back(current);
        }
        for (int slot : targets) {
            TableDocument& doc = *slots_.Slot(slot).Table;
            // Each table is stored from its own sheet before its options change, since
            // RefreshTable then writes that sheet anew.
            StoreFromSpread(doc, Grid(slot));
            // The same choice is applied to every target, so with Update All the other tables also
            // take the options that were not touched in the dialog but were read from the current
            // table.
            c.ApplyTo(doc.Options);
            MarkModified(slot);
            RefreshTable(slot);
        }
        // Binds the table the dialog was opened on again after the loop has gone through the
        // others.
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

    // Reads the boxes and not the lists, so a name or size that was typed counts even when no list
    // entry matches it.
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
        // An empty or unfinished size leaves the last good sample in place.
        if (f.size <= 1.0) return;
        sample.font = f;
        // RTF stores font sizes in half points, so twice the size has to be whole: 10.5 gives 21
        // and passes, 8.25 gives 16.5 and does not.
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
            // The sizes rise, so the last match is the largest one not above the current size: 10
            // selects 9.75, as the next entry is 10.5. A size below the whole list selects the
            // first entry.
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
        // Writing the box raises its Change, which redraws the sample.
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
        // The active cell's own font wins; the table's name and size are used when the cell
        // carries none.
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
        // The first family is selected when the cell's font is not installed.
        int chosen = 0;
        for (const std::string& family : gfx::InstalledFamilies()) {
            if (family == f.name) chosen = fonts.list_count();
            fonts.AddItem(family);
        }
        if (fonts.list_count() > 0) {
            fonts.SetListIndex(chosen);
            name.SetText(f.name);  // the list keeps the cell's own name in the box
        }
        // Selecting the family also filled the size list, and its selection can put the nearest
        // listed size in the box. Without this line a cell of size 10 would show 9.75.
        size.SetText(SingleText(f.size));
        updateSample();
    };
    form.Get("btnOK").events.Click = [this, &form, chosenFont] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Font f = chosenFont();
        ui::App().SetMousePointer(ui::PointerHourglass);
        // Sets the font of one whole table, in its default and in every data cell. The sheet is
        // stored first, so the colours and alignments set there survive the refresh.
        const auto toTable = [this, &f](int target) {
            TableDocument& doc = *slots_.Slot(target).Table;
            StoreFromSpread(doc, Grid(target));
            TableFont& t = doc.Font;
            // An empty name, or a size of 2 or less, keeps what the table has. The cells copy from
            // t and not from f, so they get the kept values as well.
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
                // All Tables also makes the font the default in the settings, besides changing the
                // tables that are open.
                TableFont& d = settings_.DefaultFont;
                d.Name = f.name;
                d.Size = static_cast<float>(f.size);
                d.Bold = f.bold;
                d.Italic = f.italic;
                d.Underline = f.underline;
                d.Strikethru = f.strikethrough;
                // Collected before any table is changed, for the same reason as in the table
                // options.
                std::vector<int> open;
                for (const auto& [target, window] : windows_)
                    if (!slots_.Slot(target).Closed) open.push_back(target);
                for (int target : open)
                    toTable(target);
            } else {
                // A selection is changed in the sheet alone, so no refresh follows; the document
                // receives the fonts with the next StoreFromSpread.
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
            // The normal pointer is put back and the dialog stays open, so the user can choose
            // another font. Tables changed before the error keep their new font.
            ui::App().SetMousePointer(ui::PointerDefault);
            platform::ShowMessageBox(std::string("Could not set font.\r\n") + error.what(),
                                     TablesTitle, platform::BoxIconError);
            return;
        }
        // All Tables may have gone through other slots, so the dialog's own table is bound again.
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
    // One foreground column and 40 / 8 = 5 background columns make 6.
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
            // Column 3, row 2 gives (3 - 2) * 8 + 2 - 1 = 9, the second colour of the second group
            // of eight.
            back.back_color = BackPalette[static_cast<std::size_t>((c - 2) * PaletteRows + r - 1)];
            palette.SetStyle(c, r, back);
        }
    }
    for (int c = 1; c <= palette.max_cols(); ++c)
        palette.SetColWidth(c, 540);
    for (int r = 1; r <= PaletteRows; ++r)
        palette.SetRowHeight(r, 255);
    auto range = std::make_shared<Block>(Block{2, 2, 2, 2});
    // Every palette cell shows its colour as a back colour, the foreground column included, so
    // that is what is read; the column decides which colour of the sample it sets.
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
        // A block is cut back to start at row 2 and column 2, so one drawn over the headings still
        // colours its data part. A lone active cell is kept as it is, and OK turns it down if it
        // is a heading. A block wholly inside the heading row ends up with Row1 2 and Row2 1,
        // which OK also turns down.
        if (sheet.HasBlock()) {
            const Block b = SelectionBlock(sheet);
            *range = {std::max(b.Col1, 2), std::max(b.Row1, 2), b.Col2, b.Row2};
        } else {
            *range = {sheet.active_col(), sheet.active_row(), sheet.active_col(),
                      sheet.active_row()};
        }
        // The sample starts with the colours of the first cell of the range, and with the table's
        // own where that cell has none.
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
        // The colours are written to the document and the sheet is redrawn from it, so formats set
        // only in the sheet have to be taken over first.
        StoreFromSpread(doc, Grid(slot));
        const auto fore = static_cast<std::int32_t>(sample.fore_color);
        const auto back = static_cast<std::int32_t>(sample.back_color);
        // Colouring every data cell also changes the table's own colours; a smaller block leaves
        // those alone.
        if (b.Row1 == 2 && b.Col1 == 2 && b.Row2 == GridRows && b.Col2 == GridColumns) {
            doc.Font.ForeColor = fore;
            doc.Font.BackColor = KeptBackColor(back);
        }
        for (int r = std::max(b.Row1, 2); r <= b.Row2; ++r)
            for (int c = std::max(b.Col1, 2); c <= b.Col2; ++c) {
                // The range is in sheet coordinates, one higher than the table's: sheet cell (2,
                // 2) is table cell (1, 1).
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
    // A small sheet drawn by the same ApplyBorder that OK uses, so the preview and the result
    // follow the same rules.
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
    // In the order of boxNames, with the bits that ApplyBorder and the control's border_sides use.
    // The outline, 16, has no box.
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
        // Set while code changes the buttons and boxes, so their handlers do not take it for a
        // click and recompute sides.
        bool quiet = false;
    };
    auto state = std::make_shared<State>();
    const auto drawPreview = [state, &preview] {
        // Two by two cells are enough to tell an outline from sides drawn on every cell; for a
        // single cell the two look alike.
        const Block b = state->block ? Block{2, 2, 3, 3} : Block{2, 2, 2, 2};
        ApplyBorder(preview, b, state->sides, state->style);
    };
    // The arrays are copied into the closure, because the local ones are gone when a handler runs.
    const auto fromBoxes = [&form, boxNames, boxBits] {
        int sides = 0;
        for (int i = 0; i < 4; ++i)
            if (form.Get<ui::CheckBox>(boxNames[i]).value() == 1) sides |= boxBits[i];
        return sides;
    };
    for (int i = 0; i < 4; ++i) {
        form.Get(boxNames[i]).events.Click = [&form, state, drawPreview, fromBoxes, i, boxNames] {
            if (state->quiet) return;
            // Built anew from the boxes, which drops the outline bit: ticking Top after Outline
            // turns 16 into 4.
            state->sides = fromBoxes();
            if (form.Get<ui::CheckBox>(boxNames[i]).value() == 1 &&
                !form.Get<ui::OptionButton>("optSides", 1).value()) {
                state->quiet = true;
                // Moves the choice to Select without running that button's handler, so the preview
                // is drawn once, below.
                form.Get<ui::OptionButton>("optSides", 1).SetValue(true);
                state->quiet = false;
            }
            drawPreview();
        };
    }
    const auto clearBoxes = [&form, state, boxNames] {
        // Each cleared box would otherwise set sides from the boxes that remain and redraw the
        // preview, four times over.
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
        // Keeps the single sides and drops only the outline. Coming from Outline this leaves 0, so
        // nothing is drawn until a box is ticked.
        state->sides &= ~16;
        drawPreview();
    };
    form.Get("optSides", 2).events.Click = [state, clearBoxes, drawPreview] {
        if (state->quiet) return;
        // The boxes are emptied because an outline is not combined with single sides.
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
        // The cells of a block may differ, so a block starts from no border, while a single cell
        // starts from its own.
        if (!state->block) {
            const ui::SpreadStyle s = sheet.CellStyle(sheet.active_col(), sheet.active_row());
            state->sides = s.border_sides.value_or(0);
            // Held to 0 to 6, since the value also picks one of the seven style buttons below.
            state->style = std::clamp(s.border_style.value_or(0), 0, 6);
        }
        state->quiet = true;
        // The controls are all set quietly, and the preview is drawn once after they agree with
        // the state.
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
        // Old borders of the selection are removed even when None is chosen. The change is made in
        // the sheet itself, so it needs no refresh and reaches the document with the next
        // StoreFromSpread.
        ApplyBorder(sheet, SelectionBlock(sheet), state->sides, state->style);
        MarkModified(slot);
        Close(form);
    };
}

}  // namespace quorin::tables
