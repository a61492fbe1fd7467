// The tools' shared windows: the single-series pick list of the goal search and the list
// saving through the front end's Save List dialog.
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/general_options.h"
#include "modeldrv/core/large_output.h"
#include "modeldrv/core/panel_file.h"
#include "modeldrv/core/tool_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

// Designs several modal windows and runs most of them: the series pick list, the Save List prompt,
// the panel file dialog, the paged view of the last output and the general options; it also hands
// a grid block to the mail program. The Design methods place controls and attach handlers, while
// the data is read in the Load event. The pick list and the Save List dialog report back through
// the form's tag, which the caller reads after the modal Show and before it unloads the form. The
// panel dialog works on its owner's controls through panel_owner_, which ShowPanels sets before
// the dialog and clears after it.
extern char** environ;

namespace quorin::modeldrv {

using frontend::Trim;

// ---- frmSelectSingle

void DriverWindow::DesignSelectSingle(ui::Form& form) {
    // The name is read through this when the loader runs, not when the form is designed, so each
    // load lists what PickSingleSeries has just asked for.
    DesignPickList(form, false,
                   [this] { return LoadSinglePickList(engine_, pick_list_name_, false); });
}

// Builds a pick list around a loader. The loader fills pick_list_ on Load; the outcome is left in
// the form's tag, "OK" after the button or a double-click and empty after Cancel or the close box.
// The handlers hide the form instead of unloading it, so that the caller can still read the chosen
// rows.
void DriverWindow::DesignPickList(ui::Form& form, bool multiple,
                                  std::function<pick_list_type()> load) {
    form.caption = "Select Series ";
    form.border_style = 3;
    form.Resize(4680, 4560);
    auto& list =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstSeries", 120, 120, 3135, 2550);
    if (multiple) list.multi_select = ui::SelectExtended;
    auto& index =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtIndex", 120, 2790, 3135, 1155);
    index.multi_line = true;
    index.locked = true;
    auto& ok = Button(form, "btnOK", "OK", 3420, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 3420, 660);
    form.SetCancelButton(&cancel);
    // Shows the index text of the current row. With no current row, or when PickItemIndexText
    // returns false, the box keeps what it had.
    const auto show_index = [this, &form] {
        const auto& series = form.Get<ui::ListBox>("lstSeries");
        if (series.list_index() < 0) return;
        std::string text;
        if (PickItemIndexText(engine_, pick_list_, series.List(series.list_index()), text))
            form.Get<ui::TextBox>("txtIndex").SetText(text);
    };
    // load, show_index and multiple are copied into the handler because they end with this method,
    // long before the event runs.
    form.events.Load = [this, &form, show_index, load, multiple] {
        CenterForm(form);
        // Cleared at each load, so that an "OK" found later can only come from this showing.
        form.tag.clear();
        pick_list_ = load();
        form.caption = pick_list_.caption;
        auto& series = form.Get<ui::ListBox>("lstSeries");
        series.Clear();
        for (const std::string& item : pick_list_.items)
            series.AddItem(item);
        // A message ends the set-up before a row is made current. Without one the list is taken to
        // hold at least one item, since row 0 is used at once.
        if (!pick_list_.message.empty()) {
            ShowInfo(pick_list_.message, ProgramTitle);
            return;
        }
        series.SetListIndex(0);
        // The current row and the selected rows are set separately; a multiple list needs both for
        // its first row to count as picked.
        if (multiple) series.SetSelected(0, true);
        // Called directly, so that the index box is filled whether or not setting the row raises a
        // Click.
        show_index();
    };
    list.events.Click = show_index;
    list.events.DblClick = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    // The close box is turned into a Cancel: the unload is stopped and the form merely hidden. Any
    // other kind of unload returns at the first test and goes ahead, which lets PickSingleSeries
    // remove the form.
    form.events.QueryUnload = [&form](bool& stop, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        form.tag.clear();
        form.Hide();
    };
    ok.events.Click = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Hide();
    };
}

// Shows the pick list and returns the chosen item, or an empty string after a Cancel or when no
// row is current. The text is copied before the form is unloaded, and the unload makes the next
// call load the list afresh.
std::string DriverWindow::PickSingleSeries(const std::string& list_name) {
    // Must be set before LoadForm, as the form's loader reads it.
    pick_list_name_ = list_name;
    ui::App().LoadForm(SelectSingleFormName).Show(true);
    std::string chosen;
    // Looked up again instead of keeping the reference from before the modal Show, as the form may
    // have been unloaded meanwhile.
    if (ui::Form* shown = ui::App().FindForm(SelectSingleFormName)) {
        const auto& series = shown->Get<ui::ListBox>("lstSeries");
        if (shown->tag == "OK" && series.list_index() >= 0)
            chosen = series.List(series.list_index());
        ui::App().Unload(*shown);
    }
    return chosen;
}

// ---- Save List

void DriverWindow::SaveNameList(const std::string& names) {
    namespace dialogs = frontend::dialogs;
    // The dialog belongs to the front end; when its design is not registered the call ends without
    // a message.
    if (!ui::App().HasDesign(dialogs::SaveListFormName)) return;
    ui::Form& dialog = ui::App().LoadForm(dialogs::SaveListFormName);
    // Both boxes start off, so the two flags passed on below reflect what was ticked in this
    // showing.
    dialog.Get<ui::CheckBox>("chkBank").SetValue(0);
    dialog.Get<ui::CheckBox>("chkVers").SetValue(0);
    dialog.Show(true);
    ui::Form* shown = ui::App().FindForm(dialogs::SaveListFormName);
    if (shown == nullptr) return;
    if (shown->tag != "OK") {
        ui::App().Unload(*shown);
        return;
    }
    // The fields are copied out before the unload, after which the controls can no longer be read.
    // The save itself runs with the dialog already gone.
    save_list_form_type form;
    form.list = shown->Get<ui::TextBox>("txtList").text();
    form.label = shown->Get<ui::TextBox>("txtLabl").text();
    form.with_bank = shown->Get<ui::CheckBox>("chkBank").value() == 1;
    form.with_version = shown->Get<ui::CheckBox>("chkVers").value() == 1;
    ui::App().Unload(*shown);
    RunSaveNameList(engine_, *this, form, names, tool_flags_type{});
}

// ---- frmPanels

namespace {

// PanelEntryOf and ApplyPanelValue cast both kinds to ui::CheckBox, so a kind added here must be
// backed by that class.
bool IsCheck(ui::ControlKind kind) {
    return kind == ui::ControlKind::CheckBox || kind == ui::ControlKind::Check3D;
}
// Same rule as IsCheck, with ui::OptionButton as the class behind both kinds.
bool IsOption(ui::ControlKind kind) {
    return kind == ui::ControlKind::OptionButton || kind == ui::ControlKind::Option3D;
}

// The owner's controls a panel keeps, in collection order, with their tab places.
std::vector<ui::Control*> PanelControls(ui::Form& owner) {
    std::vector<ui::Control*> kept;
    for (ui::Control* control : owner.Controls()) {
        const ui::ControlKind kind = control->kind();
        // The tab index is the key under which a value is stored and found again, so a control
        // without one cannot be kept. Changing an owner's tab order therefore changes which
        // control a stored value goes to.
        if (control->tab_index() < 0) continue;
        // Only controls that hold a user's input or choice pass; buttons, labels and frames have
        // nothing to restore.
        if (kind == ui::ControlKind::TextBox || kind == ui::ControlKind::ListBox ||
            kind == ui::ControlKind::ComboBox || IsCheck(kind) || IsOption(kind))
            kept.push_back(control);
    }
    return kept;
}

// Turns one control into the entry SavePanel stores. Lists and combos are encoded with their items
// as well as the choice, so ApplyPanelValue can rebuild them without the data they were first
// filled from. The final else relies on PanelControls, which lets no kind through beyond those
// tested there.
panel_entry_type PanelEntryOf(ui::Control& control) {
    panel_entry_type entry;
    entry.tab_index = control.tab_index();
    entry.name = control.name();
    const ui::ControlKind kind = control.kind();
    if (kind == ui::ControlKind::TextBox) {
        entry.value = static_cast<ui::TextBox&>(control).text();
    } else if (kind == ui::ControlKind::ListBox) {
        const auto& list = static_cast<ui::ListBox&>(control);
        panel_list_value value;
        // items and selected grow in step and keep the same length. Three items with the second
        // one chosen give {false, true, false}, and ApplyPanelValue then selects row 1.
        for (int k = 0; k < list.list_count(); ++k) {
            value.items.push_back(list.List(k));
            value.selected.push_back(list.Selected(k));
        }
        entry.value = EncodeList(value);
        entry.parts = value.items;
    } else if (kind == ui::ControlKind::ComboBox) {
        const auto& combo = static_cast<ui::ComboBox&>(control);
        panel_combo_value value;
        for (int k = 0; k < combo.list_count(); ++k)
            value.items.push_back(combo.List(k));
        // Index and text are both kept: loading uses the index when it fits the rebuilt list and
        // falls back on the text otherwise.
        value.list_index = combo.list_index();
        value.text = combo.text();
        entry.value = EncodeCombo(value);
        entry.parts = value.items;
        // The text goes in as the last part, so a combo with three items has four parts.
        entry.parts.push_back(value.text);
    } else if (IsCheck(kind)) {
        entry.value = std::to_string(static_cast<ui::CheckBox&>(control).value());
    } else {
        entry.value = EncodeFlag(static_cast<ui::OptionButton&>(control).value());
    }
    return entry;
}

// The reverse of PanelEntryOf. A missing key empties a text box and switches a check box or option
// off, but leaves a list or combo as it is; text that cannot be decoded also leaves those two
// untouched, because the test comes before the Clear.
void ApplyPanelValue(ui::Control& control, const std::string& text) {
    const bool missing = text == PanelKeyMissing;
    const ui::ControlKind kind = control.kind();
    if (kind == ui::ControlKind::TextBox) {
        static_cast<ui::TextBox&>(control).SetText(missing ? "" : text);
    } else if (kind == ui::ControlKind::ListBox) {
        panel_list_value value;
        if (missing || !DecodeList(text, value)) return;
        auto& list = static_cast<ui::ListBox&>(control);
        list.Clear();
        for (const std::string& item : value.items)
            list.AddItem(item);
        // Runs after the items are added, since a row must exist to be selected. The last selected
        // row ends up as the current one: with rows 1 and 3 selected, the list index becomes 3.
        for (std::size_t k = 0; k < value.items.size(); ++k) {
            if (!value.selected[k]) continue;
            list.SetSelected(static_cast<int>(k), true);
            list.SetListIndex(static_cast<int>(k));
        }
    } else if (kind == ui::ControlKind::ComboBox) {
        panel_combo_value value;
        if (missing || !DecodeCombo(text, value)) return;
        auto& combo = static_cast<ui::ComboBox&>(control);
        combo.Clear();
        for (const std::string& item : value.items)
            combo.AddItem(item);
        // The stored index is checked against the rebuilt list. If it does not fit, the combo is
        // left without a current item and the stored text is put back, except for style 2, which
        // gets no text.
        if (value.list_index >= 0 && value.list_index < combo.list_count()) {
            combo.SetListIndex(value.list_index);
        } else {
            combo.SetListIndex(-1);
            if (combo.style != 2) combo.SetText(value.text);
        }
    } else if (IsCheck(kind)) {
        // atoi gives 0 for text that does not start with a number, so such a value leaves the box
        // unticked.
        static_cast<ui::CheckBox&>(control).SetValue(missing ? 0 : std::atoi(text.c_str()));
    } else if (IsOption(kind)) {
        static_cast<ui::OptionButton&>(control).SetValue(!missing && ConvertOldBool(text));
    }
}

}  // namespace

// Lays out the dialog and links it through a few small lambdas: file_path resolves the typed name,
// list_panels reads that file into the combo, and update_buttons follows both boxes. The handlers
// hold copies of these lambdas, because the locals end with this method while the events come
// later.
void DriverWindow::DesignPanels(ui::Form& form) {
    form.caption = PanelsCaption;
    form.border_style = 3;
    form.help_context_id = 2100;
    form.Resize(6120, 4200);
    auto& file_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblFile", 120, 180, 1095, 255);
    file_label.caption = "&Panel File:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPanelFile", 1260, 120, 3255, 315);
    auto& files = Button(form, "btnFiles", "&Files...", 4680, 90);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblMsg", 120, 570, 5700, 255);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraPanels", 120, 900, 5775, 2595);
    frame.caption = "P&anels in File";
    auto& panels = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbPanels", 120, 300, 4215,
                                       2175, &frame);
    panels.style = 1;
    auto& save = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnSave", 4500,
                                          300, 1095, 375, &frame);
    save.caption = "&Save";
    auto& load = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnLoad", 4500,
                                          780, 1095, 375, &frame);
    load.caption = "&Load";
    auto& remove = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnDelete", 4500,
                                            1260, 1095, 375, &frame);
    remove.caption = "&Delete";
    // These three need a file name and a panel name, so they stay off until update_buttons finds
    // both.
    for (ui::CommandButton* button : {&save, &load, &remove})
        button->SetEnabled(false);
    form.SetDefaultButton(&load);
    auto& close = Button(form, "btnClose", "Close", 4800, 3660);
    form.SetCancelButton(&close);

    // Worked out anew at each use, so a typed name is resolved against the folder that is current
    // then; the Files button may have changed it.
    const auto file_path = [this, &form] {
        return PanelFilePath(form.Get<ui::TextBox>("txtPanelFile").text(), panel_folder_);
    };
    // A name of blanks counts as none, because both texts are trimmed before the test.
    const auto update_buttons = [&form] {
        const bool on = !Trim(form.Get<ui::TextBox>("txtPanelFile").text()).empty() &&
                        !Trim(form.Get<ui::ComboBox>("cmbPanels").text()).empty();
        for (const char* name : {"btnSave", "btnLoad", "btnDelete"})
            form.Get(name).SetEnabled(on);
    };
    // Clears the combo and its text first, so that no panel of an earlier file stays on offer if
    // the new one is absent or invalid. The buttons are updated last, once the combo has its final
    // text.
    const auto list_panels = [this, &form, file_path, update_buttons] {
        auto& list = form.Get<ui::ComboBox>("cmbPanels");
        list.Clear();
        list.SetText("");
        auto& message = form.Get<ui::Label>("lblMsg");
        const panel_listing_type listing = ListPanels(file_path(), *this);
        if (!listing.exists) {
            message.caption = "";
        } else if (!listing.valid) {
            message.caption = "File is corrupt or not a panel file";
        } else {
            for (const std::string& name : listing.names)
                list.AddItem(name);
            // A valid file without panels still counts as opened; no item is chosen then, and the
            // buttons stay off until a name is typed.
            if (list.list_count() > 0) list.SetListIndex(0);
            message.caption = "Panel file opened.";
        }
        update_buttons();
    };
    // Reads the file once its name is complete. A name with no file behind it is accepted as a new
    // panel file, and the items of the former file are dropped.
    const auto file_entered = [&form, file_path, list_panels, update_buttons] {
        if (Trim(form.Get<ui::TextBox>("txtPanelFile").text()).empty()) return;
        if (std::filesystem::exists(file_path())) {
            list_panels();
        } else {
            form.Get<ui::Label>("lblMsg").caption = "New Panel File";
            form.Get<ui::ComboBox>("cmbPanels").Clear();
        }
        update_buttons();
    };
    // Relative names start from the process's current folder at each load. With the error code
    // passed in, a failure gives an empty path instead of an exception.
    form.events.Load = [this, &form] {
        CenterForm(form);
        std::error_code ignored;
        panel_folder_ = std::filesystem::current_path(ignored).string();
    };
    auto& file_box = form.Get<ui::TextBox>("txtPanelFile");
    // Typing only updates the buttons; the file is not read until Enter is pressed or the box
    // loses the focus.
    file_box.events.Change = update_buttons;
    // While the file box has the focus, Enter opens the file rather than loading a panel.
    file_box.events.GotFocus = [&form] { form.SetDefaultButton(nullptr); };
    // Gives Enter back to the Load button, which GotFocus had taken away, and treats leaving the
    // box as entering the file name.
    file_box.events.LostFocus = [&form, &load, file_entered] {
        form.SetDefaultButton(&load);
        file_entered();
    };
    // 13 is the carriage return. Setting the code to 0 drops the key once it has been used here.
    file_box.events.KeyPress = [file_entered](int& ascii) {
        if (ascii != 13) return;
        file_entered();
        ascii = 0;
    };
    panels.events.Click = update_buttons;
    panels.events.Change = update_buttons;
    files.events.Click = [this, &form, list_panels] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Open Panel File";
        dialog.filter = "Panel Files (*.pnl) |*.pnl|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.init_dir = panel_folder_;
        // An exception from the dialog is treated like a cancel, as are the cancelled flag and a
        // blank name below: file, folder and list stay as they were.
        try {
            dialog.ShowOpen();
        } catch (const std::exception&) {
            return;
        }
        const std::string chosen = Trim(dialog.file_name);
        if (dialog.cancelled() || chosen.empty()) return;
        // The box is set before list_panels runs, because file_path takes the name from it. The
        // chosen file's folder becomes the base for later names and for the next Files dialog.
        form.Get<ui::TextBox>("txtPanelFile").SetText(chosen);
        panel_folder_ = std::filesystem::path(chosen).parent_path().string();
        list_panels();
    };
    // Collects the owner's controls as they stand now and stores them under the typed name. The
    // list is read again whether or not the save succeeded, after which the file's first panel is
    // current, not necessarily the one just saved.
    save.events.Click = [this, &form, file_path, list_panels] {
        if (panel_owner_ == nullptr) return;
        const std::string name = Trim(form.Get<ui::ComboBox>("cmbPanels").text());
        std::vector<panel_entry_type> entries;
        for (ui::Control* control : PanelControls(*panel_owner_))
            entries.push_back(PanelEntryOf(*control));
        if (SavePanel(file_path(), name, panel_id_, entries, *this))
            ShowInfo("Panel is saved as\r" + name + " in " +
                         form.Get<ui::TextBox>("txtPanelFile").text(),
                     PanelsCaption);
        list_panels();
    };
    // places lists the tab indexes wanted and LoadPanel fills values under the same numbers. When
    // it returns false, the owner is left unchanged and this dialog stays open.
    const auto load_panel = [this, &form, file_path] {
        if (panel_owner_ == nullptr) return;
        const std::string name = Trim(form.Get<ui::ComboBox>("cmbPanels").text());
        const std::vector<ui::Control*> controls = PanelControls(*panel_owner_);
        std::vector<int> places;
        for (ui::Control* control : controls)
            places.push_back(control->tab_index());
        std::map<int, std::string> values;
        if (!LoadPanel(file_path(), name, panel_id_, places, values, *this)) return;
        // operator[] gives an empty text for a place that LoadPanel did not fill.
        for (ui::Control* control : controls)
            ApplyPanelValue(*control, values[control->tab_index()]);
        // A successful load closes the dialog, which is why ShowPanels looks the form up again
        // before unloading it.
        form.Unload();
    };
    load.events.Click = load_panel;
    panels.events.DblClick = load_panel;
    remove.events.Click = [this, &form, file_path, list_panels] {
        DeletePanel(file_path(), Trim(form.Get<ui::ComboBox>("cmbPanels").text()), *this);
        list_panels();
    };
    close.events.Click = [&form] { form.Unload(); };
}

// Runs the panel dialog for one owner form. Its address is held only for the modal run, during
// which the owner must stay alive; the null afterwards makes the save and load handlers return at
// once.
void DriverWindow::ShowPanels(ui::Form& owner, const std::string& id) {
    panel_owner_ = &owner;
    panel_id_ = id;
    ui::App().LoadForm(PanelsFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(PanelsFormName)) ui::App().Unload(*form);
    panel_owner_ = nullptr;
}

// ---- frmLargeView

void DriverWindow::DesignLargeView(ui::Form& form) {
    // Pages through the file of the last output. The scroll bar runs from 1 to the maximum for the
    // page height, and large_view_ turns its value into the text of one page, so the box never
    // holds more than that page.
    form.caption = "Large Output";
    form.border_style = 1;
    form.Resize(9600, 6600);
    ui::AddMenu(form, "mnuFile", "&File");
    auto& save_as = ui::AddMenu(form, "mnuSaveAs", "&Save As...", "mnuFile");
    save_as.shortcut = "^S";
    auto& close = ui::AddMenu(form, "mnuClose", "&Close", "mnuFile");
    auto& view = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtView", 0, 0, 9300, 6270);
    view.multi_line = true;
    view.back_color = ui::Rgb(255, 255, 255);
    view.fore_color = ui::Rgb(0, 0, 0);
    view.font.name = "Terminal";
    view.font.size = 9;
    auto& bar =
        Place<ui::ScrollBar>(form, ui::ControlKind::VScrollBar, "vsbView", 9300, 0, 255, 6270);
    bar.large_change = 22;
    // The view cannot be edited: every key is dropped.
    view.events.KeyDown = [](int& key, int) { key = 0; };
    view.events.KeyPress = [](int& ascii) { ascii = 0; };
    view.events.KeyUp = [](int& key, int) { key = 0; };
    // Does nothing while large_view_ is unset, since a scroll event can come before Load has made
    // it or after Unload has dropped it. A failed read also hides the main window's Output label.
    const auto show_page = [this, &form] {
        if (!large_view_) return;
        std::string text;
        const int value = form.Get<ui::ScrollBar>("vsbView").value();
        if (!large_view_->Scroll(value, large_view_page_, text)) {
            ShowError("File Error", ProgramTitle);
            ShowLargeOutputLabel(false);
            return;
        }
        form.Get<ui::TextBox>("txtView").SetText(text);
    };
    form.events.Load = [this, &form, &bar, &view, show_page] {
        CenterForm(form);
        std::string path;
        int lines = 0;
        engine_.LastOutput(path, lines);
        large_view_ = std::make_unique<output_line_window>(path, lines);
        // As many whole lines as the box holds in its face, inside its margins.
        large_view_page_ =
            std::max(1, (view.height - 120) / std::max(1, ui::TextHeight(view.font)));
        if (!large_view_->Load(1)) {
            ShowError("File Error", ProgramTitle);
            ShowLargeOutputLabel(false);
        }
        // The page height has to be known first, as the end of the bar depends on it. show_page is
        // called directly, so the first page does not rely on SetValue raising a Change.
        bar.min = 1;
        bar.max = large_view_->ScrollMaximum(large_view_page_);
        bar.SetValue(1);
        show_page();
    };
    form.events.Unload = [this](bool&) { large_view_.reset(); };
    // Both events are needed: Scroll comes while the thumb is dragged, Change when the value has
    // settled.
    bar.events.Change = show_page;
    bar.events.Scroll = show_page;
    save_as.events.Click = [this] {
        if (!large_view_) return;
        ui::CommonDialog dialog;
        // Makes a cancel arrive as an exception, which the catch below turns into a quiet return.
        dialog.cancel_error = true;
        dialog.default_ext = "TXT";
        dialog.file_name = "*.TXT";
        dialog.filter = "Text Files|*.txt|All Files|*.*";
        dialog.flags = 2050;
        try {
            dialog.ShowSave();
        } catch (const std::exception&) {
            return;
        }
        const std::string target = Trim(dialog.file_name);
        if (target.empty()) return;
        std::string path;
        int lines = 0;
        engine_.LastOutput(path, lines);
        // The view lets go of the file for the copy and takes it up again afterwards, also when
        // the copy failed. The error is held in the code until then, so that the view is usable
        // again before the message shows.
        large_view_->Close();
        std::error_code error;
        std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing,
                                   error);
        large_view_->Reopen();
        if (error) ShowError("File Save Error", ProgramTitle);
    };
    close.events.Click = [&form] { form.Unload(); };
}

// Shows the view modally. The Close command unloads the form itself, so it is unloaded here only
// if it is still found.
void DriverWindow::ShowLargeView() {
    ui::App().LoadForm(LargeViewFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(LargeViewFormName)) ui::App().Unload(*form);
}

// ---- mail

int DriverWindow::MailGridSelection(ui::Spread& grid) {
    // Sends the selected block as the note, waits for the mail program to end and returns its
    // result; 2 also stands for a program that could not be started or waited for.
    const grid_block_type block = SelectedBlock(grid);
    const std::string note = grid.GetBlockText(block.col1, block.row1, block.col2, block.row2);
    std::vector<std::string> arguments = MailArguments(note);
    // The pointers lead into the strings of arguments, so that vector must stay unchanged until
    // the program has started. The closing null ends the argument list.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The program is searched for on the PATH. A failure comes back as the return value, not
    // through errno.
    if (::posix_spawnp(&child, MailProgram, nullptr, nullptr, argv.data(), environ) != 0) {
        ShowError("Could not Mail data.", ProgramTitle);
        return 2;
    }
    int status = 0;
    // A signal can interrupt the wait; EINTR therefore means waiting again, while any other error
    // gives up.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ShowError("Could not Mail data.", ProgramTitle);
            return 2;
        }
    }
    // A program that ended without a normal exit, for example by a signal, is treated as if it had
    // returned 1.
    const int result = MailResultOf(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    // Results 0, 1 and 3 go back to the caller without a message; the others are explained here
    // first.
    if (result != 0 && result != 1 && result != 3)
        ShowInfo("Error sending the mail.\r\n" + MapiErrorText(result), ProgramTitle);
    return result;
}

// ---- SetGenOptions

void DriverWindow::DesignGeneralOptions(ui::Form& form) {
    // The fields are filled from LoadGeneralOptions at each load and handed to RunGeneralOptionsOk
    // on OK. Cancel just hides the form, so what was typed is not passed on.
    form.caption = "General Options";
    form.border_style = 3;
    form.Resize(5520, 2160);
    auto& frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraFrequency", 120, 120, 3975, 1455);
    frame.caption = "&Frequency and Period";
    auto& frequency = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbFrequency", 120, 300,
                                          2415, 315, &frame);
    frequency.style = 2;
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPeriod1", 120, 720, 1455, 315, &frame);
    auto& to = Place<ui::Label>(form, ui::ControlKind::Label, "lblTo", 1680, 780, 375, 255, &frame);
    to.caption = "To";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPeriod2", 2160, 720, 1455, 315, &frame);
    auto& save = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkSave", 120, 1110, 2415,
                                     300, &frame);
    save.caption = "&Save Options";
    auto& ok = Button(form, "btnOK", "OK", 4260, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4260, 660);
    form.SetCancelButton(&cancel);
    auto& open = Button(form, "btnOpen", "&Open...", 4260, 1140);
    form.events.Load = [this, &form, &frequency] {
        CenterForm(form);
        const general_options_load_type load = LoadGeneralOptions(engine_);
        frequency.Clear();
        for (const frequency_entry_type& entry : GeneralFrequencies)
            frequency.AddItem(entry.caption);
        // The number counts in the order of GeneralFrequencies, so the combo must keep the items
        // in exactly that order.
        frequency.SetListIndex(load.frequency_item);
        form.Get<ui::TextBox>("txtPeriod1").SetText(load.first);
        form.Get<ui::TextBox>("txtPeriod2").SetText(load.last);
    };
    ok.events.Click = [this, &form, &frequency] {
        // RunGeneralOptionsOk needs a set of slots to work on. Without the front end's dialogs or
        // their slots, the local set takes their place and is dropped when the handler ends.
        frontend::CommandOptionSlots unused;
        frontend::CommandOptionSlots& slots =
            dialogs != nullptr && dialogs->ports.slots != nullptr ? *dialogs->ports.slots : unused;
        RunGeneralOptionsOk(engine_, *this, frequency.text(),
                            form.Get<ui::TextBox>("txtPeriod1").text(),
                            form.Get<ui::TextBox>("txtPeriod2").text(),
                            form.Get<ui::CheckBox>("chkSave").value() == 1, slots);
        form.Hide();
    };
    cancel.events.Click = [&form] { form.Hide(); };
    // The front end's bank-open dialog, without its own way back here.
    open.SetEnabled(ui::App().HasDesign("BankOpn1"));
    open.events.Click = [] {
        ui::Form& banks = ui::App().LoadForm("BankOpn1");
        banks.Get("btnGenOptions").visible = false;
        banks.Show(true);
        if (ui::Form* shown = ui::App().FindForm("BankOpn1")) ui::App().Unload(*shown);
    };
}

}  // namespace quorin::modeldrv
