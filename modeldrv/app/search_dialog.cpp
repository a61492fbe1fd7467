// The label search dialog of the series boxes (Search): keywords, banks, version and kind in,
// the rows found in a grid with the clicked row's index text beside it; OK hands the chosen
// rows back, Save List stores them as an engine list. The texts and the engine's part are the
// core's (label_search.h); this file keeps the controls and the core's state in step.
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/label_search.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;

// Runs a label search around one shared state, `search_`, which the handlers change and the
// controls display. The form's Load handler fills the state and ShowSearchState shows it; the
// Search button gathers a request from the controls, RunLabelSearch puts the rows into the state,
// and ShowRows displays them. OK turns the chosen rows into `search_result_` before it unloads the
// form, and ShowLabelSearch returns that text once the modal form has closed. Load empties the
// result, so leaving by Cancel returns an empty string.
constexpr const char* IndexCaption = "Search Data Bank Labels for Keywords";

bool Ticked(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name).value() != 0;
}

// On is written as 1, unlike the -1 of the Edit Graph dialog's boxes; Ticked accepts any non-zero
// value.
void Tick(ui::Form& form, const char* name, bool on) {
    form.Get<ui::CheckBox>(name).SetValue(on ? 1 : 0);
}

// The grid, the status panel, the kind and bank controls and the index text as the rows say.
void ShowRows(ui::Form& form, const label_search_state_type& state) {
    auto& grid = form.Get<ui::Spread>("Spread");
    const int rows = static_cast<int>(state.rows.size());
    // The grid is brought back to its full row count before clearing, because an earlier result
    // may have cut it down to its own number of rows.
    grid.SetMaxRows(LabelSearchRows);
    grid.ClearBlock(1, 1, 3, LabelSearchRows, false);
    // Grid rows count from 1, with the headings in row 0, while `state.rows` counts from 0: grid
    // row 1 shows rows[0].
    for (int r = 1; r <= rows; ++r) {
        const search_row_type& row = state.rows[static_cast<std::size_t>(r - 1)];
        grid.SetText(1, r, row.bank);
        grid.SetText(2, r, row.name);
        grid.SetText(3, r, row.version);
    }
    // Puts the selection back on the first cell, so that a block picked in an earlier result does
    // not carry over to the new rows.
    grid.SetSelection(1, 1, 1, 1);
    // Kind, version and banks can be changed only while there are no rows. With a result on show a
    // further search goes out with the same three, and only keywords and options can differ.
    for (const char* name : {"cmbType", "cmbVersion", "lstBanks"})
        form.Get(name).SetEnabled(rows == 0);
    auto& index = form.Get<ui::TextBox>("txtIndex");
    form.Get("pnlStatus").caption =
        rows == 0 ? SearchIdleStatusText() : SearchResultStatusText(rows);
    // Without rows the index text is emptied and hidden, and the early return leaves the grid at
    // its full count of blank rows.
    if (rows == 0) {
        index.SetText("");
        index.visible = false;
        form.Get("pnlIndex").visible = false;
        return;
    }
    // Cuts off the blank rows, so that each row left in the grid has an entry in `state.rows`.
    grid.SetMaxRows(rows);
    index.visible = true;
    form.Get("pnlIndex").visible = true;
}

// The rows OK and Save List take: those selected in the grid, none meaning every row.
std::vector<int> ChosenRows(ui::Form& form, const label_search_state_type& state) {
    const auto& grid = form.Get<ui::Spread>("Spread");
    std::vector<int> chosen;
    if (!grid.HasBlock()) return chosen;
    // The block may have been dragged upwards, so its ends are put in order and kept within the
    // rows: a drag from row 4 up to row 2 gives 2 to 4 and returns 1, 2 and 3. With no rows the
    // loop does not run.
    const int first = std::max(1, std::min(grid.sel_row(), grid.sel_row2()));
    const int last =
        std::min(static_cast<int>(state.rows.size()), std::max(grid.sel_row(), grid.sel_row2()));
    for (int r = first; r <= last; ++r)
        chosen.push_back(r - 1);
    return chosen;
}

}  // namespace

// Takes the row number as the grid counts it and leaves it to SearchRowIndexText to decide whether
// that row has a text; if not, the box keeps what it showed before.
void DriverWindow::ShowSearchIndex(ui::Form& form, int row) {
    std::string text;
    if (!SearchRowIndexText(engine_, search_, row, text)) return;
    form.Get<ui::TextBox>("txtIndex").SetText(text);
}

// Sets every control from `search_`, so it must follow LoadLabelSearch or ResetLabelSearch. The
// keywords are emptied and "chkSave" is unticked whatever the state holds.
void DriverWindow::ShowSearchState(ui::Form& form) {
    Tick(form, "chkData", search_.options.search_data);
    Tick(form, "chkBank", search_.options.list_bank);
    Tick(form, "chkVers", search_.options.list_version);
    Tick(form, "chkSave", false);
    auto& type = form.Get<ui::ComboBox>("cmbType");
    // Falls back to the last entry of a shorter list: five entries give 4, and an empty list gives
    // -1.
    type.SetListIndex(std::min(7, type.list_count() - 1));  // "Series"
    for (int k = 1; k <= 5; ++k)
        form.Get<ui::TextBox>("txtKey" + std::to_string(k)).SetText("");
    // The item for all banks must stay at position 0, because RunSearchClick tests that position
    // for it and reads single banks from 1 on.
    auto& banks = form.Get<ui::ListBox>("lstBanks");
    banks.Clear();
    banks.AddItem(AllBanksItem);
    for (const std::string& bank : search_.banks)
        banks.AddItem(bank);
    // Only a position above 0 counts as the base bank, as 0 is the item for all banks and -1 means
    // none. If it is not found, the list stands at 0 with nothing selected here.
    const int base = search_.base_bank.empty() ? -1 : banks.FindItem(search_.base_bank);
    if (base > 0) banks.SetSelected(base, true);
    banks.SetListIndex(base > 0 ? base : 0);
    auto& versions = form.Get<ui::ComboBox>("cmbVersion");
    versions.Clear();
    for (const std::string& version : search_.versions)
        versions.AddItem(version);
    // Added last, but the list is sorted, so its final position is not known; RunSearchClick
    // therefore recognises it by its text.
    versions.AddItem(AllVersionsItem);
    const int model =
        search_.model_frequency.empty() ? -1 : versions.FindItem(search_.model_frequency);
    versions.SetListIndex(model >= 0 ? model : 0);
    ShowRows(form, search_);
}

// Gathers the request from the controls alone; the options are not read here, as their Click
// handlers have already put them into `search_`.
void DriverWindow::RunSearchClick(ui::Form& form) {
    search_request_type request;
    for (int k = 0; k < 5; ++k)
        request.keywords[static_cast<std::size_t>(k)] =
            form.Get<ui::TextBox>("txtKey" + std::to_string(k + 1)).text();
    auto& type = form.Get<ui::ComboBox>("cmbType");
    // With nothing selected the request keeps its default kind.
    if (type.list_index() >= 0) request.kind = type.List(type.list_index());
    auto& versions = form.Get<ui::ComboBox>("cmbVersion");
    const int version = versions.list_index();
    // The request's version stays at its default for position 0, where ShowSearchState leaves the
    // list when the model's frequency is not found, and for the item for all versions wherever the
    // sorting put it.
    if (version > 0 && versions.List(version) != AllVersionsItem)
        request.version = versions.List(version);
    auto& banks = form.Get<ui::ListBox>("lstBanks");
    // Single banks are gathered even when all banks are selected, so the search receives both and
    // has to weigh them.
    request.all_banks = banks.list_count() > 0 && banks.Selected(0);
    for (int k = 1; k < banks.list_count(); ++k)
        if (banks.Selected(k)) request.banks.push_back(banks.List(k));
    // Stands in when there is no dialog environment or it has no slots. The reference below may
    // bind to it, so it must live until the search has returned.
    frontend::CommandOptionSlots unused;
    const frontend::CommandOptionSlots& slots =
        dialogs != nullptr && dialogs->ports.slots != nullptr ? *dialogs->ports.slots : unused;
    // Counted before the call, since the search changes the rows; the comparison afterwards tells
    // a refused search from one that emptied or altered the list.
    const std::size_t before = search_.rows.size();
    const bool found = RunLabelSearch(engine_, *this, search_, request, slots);
    Tick(form, "chkSave", search_.save_options);
    // A refused search leaves the rows as they were.
    if (!found && search_.rows.size() == before) return;
    ShowRows(form, search_);
    // ShowRows has just selected the first row, so its index text is shown to match.
    if (!search_.rows.empty()) ShowSearchIndex(form, 1);
}

// Takes the save form's answers into `search_` only on acceptance, then saves the rows selected in
// the search form.
void DriverWindow::SaveSearchListClick(ui::Form& form) {
    namespace dialogs_ns = frontend::dialogs;
    // With no rows, or no design for the save form, there is nothing to ask: the save goes ahead
    // with the names already in `search_` and an empty choice.
    if (search_.rows.empty() || !ui::App().HasDesign(dialogs_ns::SaveListFormName)) {
        SaveSearchList(engine_, *this, search_, {});
        return;
    }
    ui::Form& save = ui::App().LoadForm(dialogs_ns::SaveListFormName);
    save.Get<ui::CheckBox>("chkBank").SetValue(search_.options.list_bank ? 1 : 0);
    save.Get<ui::CheckBox>("chkVers").SetValue(search_.options.list_version ? 1 : 0);
    save.Get<ui::TextBox>("txtList").SetText(search_.list_name);
    save.Get<ui::TextBox>("txtLabl").SetText(search_.list_label);
    // Must be empty before the form is shown, because "OK" in it afterwards is taken as
    // acceptance.
    save.tag.clear();
    save.Show(true);
    // Looked up again because the form may have been unloaded while it was shown; that counts as a
    // cancel and nothing is saved.
    ui::Form* shown = ui::App().FindForm(dialogs_ns::SaveListFormName);
    if (shown == nullptr) return;
    const bool accepted = shown->tag == "OK";
    if (accepted) {
        search_.options.list_bank = shown->Get<ui::CheckBox>("chkBank").value() == 1;
        search_.options.list_version = shown->Get<ui::CheckBox>("chkVers").value() == 1;
        search_.list_name = Trim(shown->Get<ui::TextBox>("txtList").text());
        search_.list_label = Trim(shown->Get<ui::TextBox>("txtLabl").text());
    }
    // All answers have been copied out by now, so the form can go whether or not they were
    // accepted.
    ui::App().Unload(*shown);
    if (!accepted) return;
    // The search form's boxes must follow the new options, because its OK handler reads the boxes
    // and not `search_`.
    Tick(form, "chkBank", search_.options.list_bank);
    Tick(form, "chkVers", search_.options.list_version);
    SaveSearchList(engine_, *this, search_, ChosenRows(form, search_));
}

// OK and Cancel unload the form themselves; the lookup catches one that is still loaded when Show
// returns.
std::string DriverWindow::ShowLabelSearch() {
    ui::App().LoadForm(SearchFormName).Show(true);
    if (ui::Form* left = ui::App().FindForm(SearchFormName)) ui::App().Unload(*left);
    return search_result_;
}

void DriverWindow::DesignSearch(ui::Form& form) {
    form.caption = LabelSearchTitle;
    form.border_style = 3;
    form.Resize(9300, 8100);

    auto& banks_frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraBanks", 120, 60, 3000, 3360);
    banks_frame.caption = "Banks";
    Place<ui::Label>(form, ui::ControlKind::Label, "lblType", 120, 270, 2700, 270, &banks_frame)
        .caption = "&Type:";
    auto& type = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbType", 120, 540, 2760,
                                     330, &banks_frame);
    type.style = 2;
    // The kinds are filled in once, at design time; ShowSearchState only selects among them,
    // whereas it refills banks and versions each time.
    frontend::FillObjectTypeList(type);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblBanks", 120, 960, 2700, 270, &banks_frame)
        .caption = "&Banks:";
    auto& banks = Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstBanks", 120, 1230, 2760,
                                     1200, &banks_frame);
    banks.multi_select = ui::SelectSimple;
    Place<ui::Label>(form, ui::ControlKind::Label, "lblVersion", 120, 2520, 2700, 270, &banks_frame)
        .caption = "&Version:";
    auto& versions = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbVersion", 120, 2790,
                                         2760, 330, &banks_frame);
    versions.style = 2;
    versions.sorted = true;

    auto& keywords =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraKeywords", 3240, 60, 2700, 2100);
    keywords.caption = "&Keywords";
    // Five boxes 360 apart: the first is at 270 and the last at 270 + 4 * 360 = 1710, ending at
    // 2040 inside the frame's 2100.
    for (int k = 1; k <= 5; ++k)
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtKey" + std::to_string(k), 120,
                           270 + (k - 1) * 360, 2460, 330, &keywords);
    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 3240, 2220, 2700, 1740);
    options.caption = "Options";
    struct check_type {
        const char* name;
        const char* caption;
    };
    // Four boxes of 270 run from 240 to 1320, exactly where "btnGeneral" is placed by a fixed
    // number; a fifth box would need the button and the frame moved.
    int top = 240;
    for (const check_type& check :
         {check_type{"chkData", "Search &Data"}, check_type{"chkBank", "List B&ank Name"},
          check_type{"chkVers", "L&ist Version Name"}, check_type{"chkSave", "Save &Options"}}) {
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, check.name, 120, top, 2460, 270,
                            &options)
            .caption = check.caption;
        top += 270;
    }
    auto& general = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnGeneral",
                                             120, 1320, 1215, 375, &options);
    general.caption = "&General...";

    auto& search = Button(form, "btnSearch", "&Search", 6120, 120, 1215);
    auto& reset = Button(form, "btnReset", "&Reset", 6120, 600, 1215);
    auto& ok = Button(form, "btnOK", "OK", 6120, 1080, 1215);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6120, 1560, 1215);
    // Search is the default button and not OK, so Enter in a keyword box starts a search instead
    // of closing the dialog.
    form.SetDefaultButton(&search);
    form.SetCancelButton(&cancel);

    auto& results =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraResults", 120, 4080, 9000, 3600);
    results.caption = "Res&ults";
    auto& status = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlStatus", 120, 270, 4560,
                                    300, &results);
    status.caption = "Search Banks";
    auto& grid =
        Place<ui::Spread>(form, ui::ControlKind::Spread, "Spread", 120, 630, 4560, 2400, &results);
    grid.SetMaxCols(3);
    grid.SetMaxRows(LabelSearchRows);
    grid.SetText(1, 0, "Bank");
    grid.SetText(2, 0, "Name");
    grid.SetText(3, 0, "Version");
    // Widths of 7, 12 and 6 characters.
    grid.SetColWidth(1, 7 * 120 + 120);
    grid.SetColWidth(2, 12 * 120 + 120);
    grid.SetColWidth(3, 6 * 120 + 120);
    // Locked cells cannot be typed over, yet rows can still be clicked and selected.
    ui::SpreadStyle locked;
    locked.lock = true;
    grid.SetStyle(-1, -1, locked);
    auto& save_list = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnSaveList",
                                               120, 3120, 1455, 375, &results);
    save_list.caption = "Save &List...";
    auto& index_panel = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlIndex", 4800, 270,
                                         4080, 3240, &results);
    index_panel.caption = IndexCaption;
    auto& index = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtIndex", 60, 300, 3960,
                                     2880, &index_panel);
    index.multi_line = true;
    index.locked = true;

    // The option boxes write to `search_` as they are clicked, so a search or a saved list uses
    // the current choice without reading the boxes.
    form.Get("chkData").events.Click = [this, &form] {
        search_.options.search_data = Ticked(form, "chkData");
    };
    form.Get("chkBank").events.Click = [this, &form] {
        search_.options.list_bank = Ticked(form, "chkBank");
    };
    form.Get("chkVers").events.Click = [this, &form] {
        search_.options.list_version = Ticked(form, "chkVers");
    };
    form.Get("chkSave").events.Click = [this, &form] {
        search_.save_options = Ticked(form, "chkSave");
    };
    grid.sheet_events.Click = [this, &form](int, int row) { ShowSearchIndex(form, row); };
    // Follows moves made without a click, such as with the arrow keys; a move within the same row
    // fetches nothing.
    grid.sheet_events.LeaveCell = [this, &form](int, int row, int, int new_row, bool&) {
        if (new_row != row) ShowSearchIndex(form, new_row);
    };
    search.events.Click = [this, &form] { RunSearchClick(form); };
    reset.events.Click = [this, &form] {
        ResetLabelSearch(engine_, search_);
        ShowSearchState(form);
    };
    save_list.events.Click = [this, &form] { SaveSearchListClick(form); };
    general.events.Click = [] { ui::App().LoadForm(GeneralOptionsFormName).Show(true); };
    // The result is worked out before the unload because it reads the grid's selection and two of
    // the boxes.
    ok.events.Click = [this, &form] {
        search_result_ = ChosenSearchNames(search_.rows, ChosenRows(form, search_),
                                           Ticked(form, "chkBank"), Ticked(form, "chkVers"));
        ui::App().Unload(form);
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    // The old result is cleared first, and the state is loaded before it is shown, since the banks
    // and versions in the lists come from it.
    form.events.Load = [this, &form] {
        CenterForm(form);
        form.tag.clear();
        search_result_.clear();
        form.Get("pnlIndex").caption = IndexCaption;
        LoadLabelSearch(engine_, search_);
        ShowSearchState(form);
    };
    // Runs however the form is closed. It clears the option slots that RunSearchClick passed to
    // the searches, so they do not outlast the dialog; the unload hook is optional and is tested
    // before the call.
    form.events.Unload = [this](bool&) {
        if (dialogs == nullptr) return;
        if (dialogs->ports.slots != nullptr) dialogs->ports.slots->Clear();
        if (dialogs->ports.unload_general_options) dialogs->ports.unload_general_options();
    };
}

}  // namespace quorin::modeldrv
