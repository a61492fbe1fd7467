// Search: the modeless window that searches labels or documentation for keywords, narrows its
// result by searching again within it, shows an object's index entry, and copies or saves the
// names found. Its commands run silently; the engine's result list is read back by name.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

constexpr int SearchHelp = 5400;
// A command run with these flags shows the user nothing by itself, so the callers here turn the
// failed flag into a message box.
constexpr int SearchFlags = ExecuteNoEcho | ExecuteNoHistory | ExecuteNoOutput;
constexpr const char* IndexCaption = "Search Data Bank Labels for Keywords";

// One instance is shared by the window's event handlers. The flags mirror the check boxes, and the
// rows outlive a search because the next search is built from them.
struct search_state {
    // Row r of the grid is rows[r - 1]. The two must change together, since copying, saving and
    // the index box read this vector and not the grid.
    std::vector<SearchRow> rows;
    bool search_data = true;
    bool with_bank = false;
    bool with_version = false;
    bool save_options = false;
    bool comma = true;
    // Name and label last accepted in the save dialog, offered again on the next save and emptied
    // when the window loads.
    std::string list_name;
    std::string list_label;
};

void Inform(const ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconInformation);
}

// Any nonzero value counts as on, which covers the -1 that SetValued writes.
bool Valued(const ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name).value() != 0;
}

// On is written as -1 for this window's own check boxes. The save dialog's boxes use 1 instead, so
// SaveList sets and tests those directly.
void SetValued(ui::Form& form, const char* name, bool on) {
    form.Get<ui::CheckBox>(name).SetValue(on ? -1 : 0);
}

ui::Spread& Grid(ui::Form& form) {
    return form.Get<ui::Spread>("Spread");
}

// Step 4 of a reset: the empty grid of 250 rows and the search state.
void ClearGrid(ui::Form& form, search_state& state) {
    auto& grid = Grid(form);
    // ShowResult shrinks the grid to the rows it found, so the full height has to come back before
    // the block is cleared.
    grid.SetMaxRows(SearchRows);
    // The block starts at row 1, which leaves the column titles in row 0 alone.
    grid.ClearBlock(1, 1, 3, SearchRows, false);
    grid.SetSelection(1, 1, 1, 1);
    // Dropping the rows also ends the narrowing: RunSearch passes them to SearchNamePatterns, and
    // with none left the type, version and bank choices apply afresh.
    state.rows.clear();
    form.Get("pnlStatus").caption = SearchIdleStatus();
    // ShowResult disables these three while a result is on display; they open again together with
    // the emptied rows.
    for (const char* name : {"cmbType", "cmbVersion", "lstBanks"})
        form.Get(name).SetEnabled(true);
    auto& index = form.Get<ui::TextBox>("txtIndex");
    index.SetText("");
    index.visible = false;
}

// Takes a 1-based grid row. With 12 rows found, row 12 reads rows[11], while the title row 0 or an
// empty row 13 returns at once and leaves the box as it was.
void ShowIndexEntry(ui::Form& form, DialogEnvironment& env, const search_state& state, int row) {
    if (row < 1 || row > static_cast<int>(state.rows.size())) return;
    const std::string name = state.rows[static_cast<std::size_t>(row) - 1].FullName();
    std::int16_t status = 0;
    std::string entry = ServerIndex(env.session, name, status);
    // When the server gives no entry, the object's full name takes its place, so the box does not
    // go on showing the entry of the row before.
    if (status != 0) entry = name;
    form.Get<ui::TextBox>("txtIndex").SetText(SearchIndexText(entry));
}

// Runs on load and from the Reset button: settings first, then the inputs, then the grid. The
// comma box and the remembered list name are left as they are.
void Reset(ui::Form& form, DialogEnvironment& env, search_state& state) {
    const SettingsList settings = ReadSettingsList(env.session, "Search");
    // Without saved settings the search covers data and lists neither bank nor version. With them,
    // position 1 counts as on for any nonzero number, while positions 3 and 4 must be exactly 1.
    state.search_data = settings.empty() || settings.Integer(1) != 0;
    state.with_bank = !settings.empty() && settings.Integer(3) == 1;
    state.with_version = !settings.empty() && settings.Integer(4) == 1;
    SetValued(form, "chkData", state.search_data);
    SetValued(form, "chkBank", state.with_bank);
    SetValued(form, "chkVers", state.with_version);
    SetValued(form, "chkSave", false);
    auto& type = form.Get<ui::ComboBox>("cmbType");
    type.SetListIndex(type.FindItem("Series"));
    for (int i = 1; i <= 5; ++i)
        form.Get<ui::TextBox>("txtKey" + std::to_string(i)).SetText("");
    auto& banks = form.Get<ui::ListBox>("lstBanks");
    auto& versions = form.Get<ui::ComboBox>("cmbVersion");
    banks.Clear();
    versions.Clear();
    FillBanksAndVersions(env.session, banks, versions);
    ClearGrid(form, state);
}

// Steps 3 to 6 of a search: the engine's result list into the grid.
void ShowResult(ui::Form& form, DialogEnvironment& env, search_state& state) {
    std::int16_t count = 0, status = 0;
    // The Search command names this same list as its last argument, so the name is the one link
    // between the command and its result.
    const std::string members = ServerEnumList(env.session, SearchResultList, count, status);
    // This exit and the next come before ClearGrid, so a search that fails or finds nothing keeps
    // the previous rows and the user can try other keywords within them.
    if (status != 0) {
        Inform(form, "Could not retrieve Search results.");
        return;
    }
    // An empty list can come back as empty text or as the word NULL in upper or lower case.
    if (members.empty() || UpperCase(members) == "NULL") {
        Inform(form, "No matching objects found by Search.");
        return;
    }
    // Must come before the loop, which takes its grid row numbers from the size of state.rows.
    ClearGrid(form, state);
    auto& grid = Grid(form);
    const int fields = CountFields(members, ',');
    // i walks the members while the size of rows counts those accepted, so a member that cannot be
    // split leaves no gap: if the second of three fails, the third lands in grid row 2. The loop
    // also stops once the grid is full.
    for (int i = 1; i <= fields && static_cast<int>(state.rows.size()) < SearchRows; ++i) {
        SearchRow row;
        if (!SplitSearchMember(NthField(i, members, ','), row)) continue;
        state.rows.push_back(row);
        const int r = static_cast<int>(state.rows.size());
        grid.SetText(1, r, row.bank);
        grid.SetText(2, r, row.name);
        grid.SetText(3, r, row.version);
    }
    const int rows = static_cast<int>(state.rows.size());
    // The rows shown are compared with the server's count. With a count of 300 and room for 250,
    // the message appears and the 250 rows are still listed.
    if (rows != count) Inform(form, "Could not retrieve Search results.");
    if (rows == 0) return;
    form.Get("pnlStatus").caption = SearchResultStatus(rows);
    // The next search works within these rows, so the inputs that chose the original scope stay
    // locked until the grid is cleared.
    for (const char* name : {"cmbType", "cmbVersion", "lstBanks"})
        form.Get(name).SetEnabled(false);
    form.Get("txtIndex").visible = true;
    grid.SetMaxRows(rows);
    ShowIndexEntry(form, env, state, 1);
}

// Saves the options if asked, puts the Search command together from the form, runs it and hands
// over to ShowResult.
void RunSearch(ui::Form& form, DialogEnvironment& env, search_state& state) {
    bool failed = false;
    if (state.save_options) {
        env.ports.run(SearchSetCommand(state.search_data, state.with_bank, state.with_version),
                      SearchFlags, failed);
        // A failure to save the options is reported but does not stop the search below.
        if (failed) {
            Inform(form, "Could not Set Search Options.");
        } else {
            SetValued(form, "chkSave", false);
        }
    }
    std::array<std::string, 5> keywords;
    for (int i = 0; i < 5; ++i)
        keywords[static_cast<std::size_t>(i)] = BoxText(form, "txtKey" + std::to_string(i + 1));
    // ChosenBanks sets this next to the list it returns, and both go on to SearchNamePatterns.
    bool all = false;
    const std::vector<std::string> banks = ChosenBanks(form.Get<ui::ListBox>("lstBanks"), all);
    std::string option_text = SearchOptionText(state.search_data);
    CommandOptionSlots none;
    // The slots hold what was chosen in the general options window. Where the environment supplies
    // none, an empty set is passed so that the block can still be built.
    const std::string block =
        BuildOptionBlock(option_text, env.ports.slots != nullptr ? *env.ports.slots : none);
    // state.rows still holds the previous result here, which is what narrows the search. Clearing
    // the grid before this point would turn a repeated search into a fresh one.
    const std::string command =
        "Search" + block + " " + SearchCriteria(keywords) + " " + SelectedItem(form, "cmbType") +
        " " +
        SearchNamePatterns(state.rows, ChosenVersion(form.Get<ui::ComboBox>("cmbVersion")), all,
                           banks) +
        " " + SearchResultList + ";";
    // The options command may have left this true, so it is reset for the search to be judged on
    // its own outcome.
    failed = false;
    env.ports.run(command, SearchFlags, failed);
    if (failed) {
        Inform(form, "Search command failed.");
        return;
    }
    ShowResult(form, env, state);
}

// The rows Copy List and Save List take: the selected ones, or all when none is selected.
std::vector<std::string> ChosenNames(ui::Form& form, const search_state& state) {
    const auto& grid = Grid(form);
    int first = 1, last = static_cast<int>(state.rows.size());
    // A block can be dragged upwards or reach past the result, so its ends are put in order and
    // clamped. Dragging from row 9 up to row 4 with 6 results gives rows 4 to 6.
    if (grid.HasBlock()) {
        first = std::max(1, std::min(grid.sel_row(), grid.sel_row2()));
        last = std::min(last, std::max(grid.sel_row(), grid.sel_row2()));
    }
    // If the block lies wholly below the last result, first is greater than last and the vector
    // stays empty.
    std::vector<std::string> names;
    for (int r = first; r <= last; ++r)
        names.push_back(SearchListName(state.rows[static_cast<std::size_t>(r) - 1], state.with_bank,
                                       state.with_version));
    return names;
}

void CopyList(ui::Form& form, const search_state& state) {
    if (state.rows.empty()) {
        Inform(form, "There are no objects to copy.");
        return;
    }
    ui::TheClipboard().Clear();
    // The bank and version flags decide how the names are written, and the comma flag is passed on
    // for the way they are joined.
    ui::TheClipboard().SetText(CopyListText(ChosenNames(form, state), state.comma));
    Inform(form, "Copy to Clipboard completed.");
}

// Shows the save dialog modally with the current choices, takes them back if accepted, and then
// runs the List command on the chosen rows.
void SaveList(ui::Form& form, DialogEnvironment& env, search_state& state) {
    if (state.rows.empty()) {
        Inform(form, "There are no objects to save.");
        return;
    }
    ui::Form& save = ui::App().LoadForm(SaveListFormName);
    save.Get<ui::TextBox>("txtList").SetText(state.list_name);
    save.Get<ui::TextBox>("txtLabl").SetText(state.list_label);
    save.Get<ui::CheckBox>("chkBank").SetValue(state.with_bank ? 1 : 0);
    save.Get<ui::CheckBox>("chkVers").SetValue(state.with_version ? 1 : 0);
    // The dialog reports acceptance through its tag, so an "OK" left from an earlier showing must
    // be gone before it is shown.
    save.tag.clear();
    save.Show(true);
    // A dialog that was unloaded while shown counts as cancelled, whatever its tag says.
    const bool accepted = save.loaded() && save.tag == "OK";
    if (accepted) {
        // The boxes have to be read before the dialog is unloaded below.
        state.with_bank = save.Get<ui::CheckBox>("chkBank").value() == 1;
        state.with_version = save.Get<ui::CheckBox>("chkVers").value() == 1;
        state.list_name = Trim(BoxText(save, "txtList"));
        state.list_label = Trim(BoxText(save, "txtLabl"));
    }
    if (save.loaded()) ui::App().Unload(save);
    if (!accepted) return;
    // What was accepted in the dialog also becomes the setting of the search window, so a later
    // Copy List writes names the same way.
    SetValued(form, "chkBank", state.with_bank);
    SetValued(form, "chkVers", state.with_version);
    bool failed = false;
    // ChosenNames runs after the state was updated, so the saved names follow the bank and version
    // choice made in the dialog.
    env.ports.run(SaveListCommand(state.list_name, state.list_label, ChosenNames(form, state)),
                  SearchFlags, failed);
    Inform(form, failed ? "List command failed." : "List " + state.list_name + " saved.");
}

// Creates the controls first and then attaches the handlers that look them up by name. The
// handlers keep references to form and env, so both must outlive them.
void DesignSearch(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Search Labels";
    form.border_style = 3;
    form.Resize(9300, 8140);
    // The handlers hold shared copies of this pointer, which keeps the state alive after this
    // function returns.
    auto state = std::make_shared<search_state>();

    auto& banks_frame =
        Place<ui::Frame>(form, ControlKind::Frame3D, "fraBanks", 120, 60, 3000, 3360, "Banks");
    Place<ui::Label>(form, ControlKind::Label, "lblType", 120, 270, 2700, 270,
                     "&Type:", &banks_frame);
    auto& type = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbType", 120, 540, 2760, 330,
                                     "", &banks_frame);
    type.style = 2;
    FillObjectTypeList(type);
    Place<ui::Label>(form, ControlKind::Label, "lblBanks", 120, 960, 2700, 270,
                     "&Banks:", &banks_frame);
    auto& banks = Place<ui::ListBox>(form, ControlKind::ListBox, "lstBanks", 120, 1230, 2760, 1200,
                                     "", &banks_frame);
    banks.multi_select = ui::SelectSimple;
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", 120, 2520, 2700, 270,
                     "&Version:", &banks_frame);
    auto& versions = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbVersion", 120, 2790, 2760,
                                         330, "", &banks_frame);
    versions.style = 2;
    versions.sorted = true;

    auto& keywords = Place<ui::Frame>(form, ControlKind::Frame3D, "fraKeywords", 3240, 60, 2700,
                                      2100, "&Keywords");
    // RunSearch and Reset build the same names txtKey1 to txtKey5, so a different number of boxes
    // means changing those loops too. The tops run from 270 to 270 + 4 * 360 = 1710.
    for (int i = 1; i <= 5; ++i)
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtKey" + std::to_string(i), 120,
                           270 + (i - 1) * 360, 2460, 330, "", &keywords);
    auto& options =
        Place<ui::Frame>(form, ControlKind::Frame3D, "fraOpts", 3240, 2220, 2700, 1740, "Options");
    struct check_row {
        const char* name;
        const char* caption;
        int left, top;
    };
    for (const check_row& c : {check_row{"chkData", "Search &Data", 120, 240},
                               check_row{"chkBank", "List B&ank Name", 120, 540},
                               check_row{"chkVers", "L&ist Version Name", 120, 840},
                               check_row{"chkComma", "Co&mma Delimit List", 120, 1140},
                               check_row{"chkSave", "Save &Options", 120, 1440}})
        Place<ui::CheckBox>(form, ControlKind::Check3D, c.name, c.left, c.top, 2460, 300, c.caption,
                            &options);

    int top = 120;
    for (const auto& [name, caption] :
         {std::pair{"btnSearch", "&Search"}, std::pair{"btnReset", "&Reset"},
          std::pair{"btnCopyList", "Cop&y List"}, std::pair{"btnSaveList", "Save &List..."},
          std::pair{"btnGeneral", "&General..."}, std::pair{"btnClose", "&Close"}}) {
        Place<ui::CommandButton>(form, ControlKind::CommandButton, name, 6120, top, 1215, 375,
                                 caption);
        top += 480;
    }
    // Enter starts a search and Escape closes the window.
    form.Get<ui::CommandButton>("btnSearch").SetDefault(true);
    form.Get<ui::CommandButton>("btnClose").SetCancel(true);

    auto& results = Place<ui::Frame>(form, ControlKind::Frame3D, "fraResults", 120, 4080, 9000,
                                     3600, "Res&ults");
    auto& grid =
        Place<ui::Spread>(form, ControlKind::Spread, "Spread", 120, 270, 4560, 2880, "", &results);
    grid.SetMaxCols(3);
    grid.SetMaxRows(SearchRows);
    grid.SetText(1, 0, "Bank");
    grid.SetText(2, 0, "Name");
    grid.SetText(3, 0, "Version");
    grid.SetColWidth(1, 1320);
    grid.SetColWidth(2, 1680);
    grid.SetColWidth(3, 1080);
    ui::SpreadStyle locked;
    // The cells are locked because they only display state.rows; text typed over them would not
    // reach the copied or saved names.
    locked.lock = true;
    grid.SetStyle(-1, -1, locked);
    Place<ui::Label>(form, ControlKind::Label, "pnlStatus", 120, 3210, 4560, 300, "", &results);
    auto& index_panel = Place<ui::Frame>(form, ControlKind::Panel3D, "pnlIndex", 4800, 270, 3960,
                                         3240, IndexCaption, &results);
    auto& index = Place<ui::TextBox>(form, ControlKind::TextBox, "txtIndex", 60, 300, 3840, 2880,
                                     "", &index_panel);
    index.multi_line = true;
    index.locked = true;
    TabOrder(form, {"cmbType",     "lstBanks",    "cmbVersion", "txtKey1",   "txtKey2",
                    "txtKey3",     "txtKey4",     "txtKey5",    "chkData",   "chkBank",
                    "chkVers",     "chkComma",    "chkSave",    "btnSearch", "btnReset",
                    "btnCopyList", "btnSaveList", "btnGeneral", "btnClose",  "Spread"});

    form.Get("chkData").events.Click = [&form, state] {
        state->search_data = Valued(form, "chkData");
    };
    form.Get("chkBank").events.Click = [&form, state] {
        state->with_bank = Valued(form, "chkBank");
    };
    form.Get("chkVers").events.Click = [&form, state] {
        state->with_version = Valued(form, "chkVers");
    };
    form.Get("chkComma").events.Click = [&form, state] { state->comma = Valued(form, "chkComma"); };
    form.Get("chkSave").events.Click = [&form, state] {
        state->save_options = Valued(form, "chkSave");
    };
    grid.sheet_events.Click = [&form, &env, state](int, int row) {
        ShowIndexEntry(form, env, *state, row);
    };
    // Covers moves between cells that are not clicks. Staying in the same row is skipped to spare
    // a server call for an entry already shown.
    grid.sheet_events.LeaveCell = [&form, &env, state](int, int row, int, int new_row, bool&) {
        if (new_row != row) ShowIndexEntry(form, env, *state, new_row);
    };
    form.Get("btnSearch").events.Click = [&form, &env, state] { RunSearch(form, env, *state); };
    form.Get("btnReset").events.Click = [&form, &env, state] { Reset(form, env, *state); };
    form.Get("btnCopyList").events.Click = [&form, state] { CopyList(form, *state); };
    form.Get("btnSaveList").events.Click = [&form, &env, state] { SaveList(form, env, *state); };
    form.Get("btnGeneral").events.Click = [&env] {
        if (env.ports.show_general_options && env.ports.slots != nullptr)
            env.ports.show_general_options(*env.ports.slots);
    };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    // The comma option is not part of the saved settings, so it is switched on here, apart from
    // Reset.
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = SearchHelp;
        state->list_name.clear();
        state->list_label.clear();
        form.Get("pnlIndex").caption = IndexCaption;
        Reset(form, env, *state);
        SetValued(form, "chkComma", true);
    };
    // The option slots belong to the environment and not to this form, so they are emptied here to
    // keep their choices from outliving the window.
    form.events.Unload = [&env](bool&) {
        if (env.ports.slots != nullptr) env.ports.slots->Clear();
        if (env.ports.unload_general_options) env.ports.unload_general_options();
    };
}

}  // namespace

// Registers a builder only; the window is designed when the application asks for the form. env is
// captured by reference and has to live as long as the registration.
void RegisterSearchForm(DialogEnvironment& env) {
    ui::App().RegisterForm(SearchFormName, [&env](ui::Form& f) { DesignSearch(f, env); });
}

}  // namespace quorin::frontend::dialogs
