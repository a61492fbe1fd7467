// SeriesDetail and SeriesNames, the series editor's two dialogs, and the editor's New... and
// Detail... that show the detail dialog (series_edit.h).
#include <algorithm>

#include "frontend/editors/series_edit.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

// ReadSessionFrequency uses the result of FrequencyIndex directly as a row of this list, so the
// order here must agree with that function. LoadNames passes the count of nine separately; change
// both together.
constexpr const char* FrequencyItems =
    "Annual;SemiAnnual;Quarterly;BiMonthly;Monthly;Lunar;TenDay;Weekly;Daily";
// The longest name or version that can be typed; the KeyPress handler in DesignDetail enforces it.
constexpr int NameLimit = 15;

// Cuts the trimmed text at its first space, so "Annual December" gives "Annual". Without a space
// find returns npos and the whole text comes back.
std::string FirstWord(const std::string& text) {
    const std::string t = Trim(text);
    return t.substr(0, t.find(' '));
}

// Looks the dialog up on each call instead of keeping a pointer, so callers test for null in case
// it is not loaded.
ui::Form* Detail() {
    return ui::App().FindForm(SeriesDetailFormName);
}

std::string& BoxText(ui::Form& form, const char* name, std::string& out) {
    out = form.Get<ui::TextBox>(name).text();
    return out;
}

}  // namespace

// ---- SeriesDetail

void SeriesEditor::DesignDetail(ui::Form& form) {
    form.caption = "Series Detail";
    form.Resize(6200, 4700);
    form.help_context_id = 21900;
    // One row per labelled entry field. The bank row is picked out by name below and becomes a
    // combo box; multi gives the long texts several lines and a wider box.
    struct field_type {
        const char* label_name;
        const char* label;
        const char* name;
        int top, height;
        bool multi;
    };
    const field_type fields[] = {
        {"lblBank", "&Bank:", "cboBankName", 120, 330, false},
        {"lblName", "&Name:", "txtName", 540, 330, false},
        {"lblVersion", "&Version:", "txtVersion", 960, 330, false},
        {"lblLabel", "&Label:", "txtLabel", 1380, 900, true},
        {"lblSource", "&Source:", "txtSource", 2400, 900, true},
    };
    for (const field_type& f : fields) {
        Place<ui::Label>(form, ControlKind::Label, f.label_name, 120, f.top + 45, 1000, 255,
                         f.label);
        if (std::string(f.name) == "cboBankName") {
            auto& banks = Place<ui::ComboBox>(form, ControlKind::ComboBox, f.name, 1200, f.top,
                                              2600, f.height);
            // Both events are needed: a bank may be typed or picked from the list, and either can
            // make the record differ.
            banks.events.Change = [this] { UpdateAddChangesButton(); };
            banks.events.Click = [this] { UpdateAddChangesButton(); };
            continue;
        }
        auto& box =
            Place<ui::TextBox>(form, ControlKind::TextBox, f.name, 1200, f.top, 3000, f.height);
        box.multi_line = f.multi;
        if (f.multi) box.width = 4800;
        box.events.Change = [this] { UpdateAddChangesButton(); };
    }
    auto& name = form.Get<ui::TextBox>("txtName");
    auto& version = form.Get<ui::TextBox>("txtVersion");
    // Name and version share one key filter. The lambda copies the pointer, so it stays bound to
    // its own box after the loop.
    for (ui::TextBox* box : {&name, &version}) {
        box->events.KeyPress = [box](int& ascii) {
            // The placeholder is emptied at the first key, so the typed letter replaces it instead
            // of being added to it. This comes before the length test, which then sees an empty
            // box.
            if (box->name() == "txtName" && UpperCase(box->text()) == "(UNNAMED)") box->SetText("");
            // Setting ascii to 0 swallows the key. Spaces are refused in both boxes.
            if (ascii == ' ') {
                ui::Beep();
                ascii = 0;
                return;
            }
            // Backspace and other control keys pass even when the box is full. So does typing over
            // a selection, since that replaces text; with 15 characters and nothing selected, the
            // next one is refused.
            if (ascii != ui::KeyBack && ascii >= 32 &&
                static_cast<int>(box->text().size()) >= NameLimit && box->sel_length() == 0) {
                ui::Beep();
                ascii = 0;
            }
        };
    }
    // A version typed as part of the name is moved to the version box when focus leaves, replacing
    // what was there. An empty name is left alone.
    name.events.LostFocus = [&name, &version] {
        std::string base, after;
        SplitNameVersion(name.text(), base, after);
        if (!name.text().empty()) name.SetText(base);
        if (!after.empty()) version.SetText(after);
        const std::string v = version.text();
        // Whatever follows the first dot is dropped from the version, so "2.1" becomes "2". The
        // version box applies the same cut when it loses focus itself.
        if (v.find('.') != std::string::npos) version.SetText(Trim(v.substr(0, v.find('.'))));
    };
    version.events.LostFocus = [&version] {
        const std::string v = version.text();
        if (v.find('.') != std::string::npos) version.SetText(Trim(v.substr(0, v.find('.'))));
    };
    auto& new_freq = Place<ui::Label>(form, ControlKind::Label, "lblNewFreq", 4300, 585, 1400, 255,
                                      "New &Frequency:");
    new_freq.visible = false;
    auto& freq =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstFrequency", 4300, 960, 1500, 330);
    freq.style = 2;
    freq.visible = false;
    auto& bank_list =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstBank", 4300, 120, 1500, 330);
    bank_list.style = 2;
    bank_list.visible = false;
    bank_list.events.Click = [this] { UpdateAddChangesButton(); };

    struct button_type {
        const char* name;
        const char* caption;
        int left;
        std::function<void()> click;
    };
    // Next shares its place with OK, and Close with Cancel. DetailLayout and PrepareDetailForNew
    // show one set and hide the other, so the pairs must never be visible together.
    const button_type buttons[] = {
        {"btnAddChanges", " &Add Changes", 120,
         [this] {
             if (ui::Form* d = Detail(); d != nullptr && ValidDetailName(*d)) ApplyDetailChanges();
         }},
        {"btnPrevious", " << &Previous", 1620, [this] { StepDetail(-1); }},
        {"btnNext", " Ne&xt >>", 3120, [this] { StepDetail(1); }},
        {"btnClose", " Close", 4620,
         [this] {
             ui::Form* d = Detail();
             // Closing waits for the answer about pending changes; a refusal leaves the dialog
             // open.
             if (d == nullptr || !ConfirmDetailChanges()) return;
             d->SetFocus(d->Get("txtName"));
             d->Hide();
         }},
        {"btnOK", "OK", 3120,
         [] {
             ui::Form* d = Detail();
             if (d == nullptr) return;
             const std::string n = Trim(d->Get<ui::TextBox>("txtName").text());
             // Any name containing UNNAMED is refused here, in whatever case and with or without
             // the brackets.
             if (!n.empty() && UpperCase(n).find("UNNAMED") == std::string::npos) {
                 // The tag is the dialog's result. It has to be set before hiding, as NewSeries
                 // reads it once Show returns.
                 d->tag = "OK";
                 d->Hide();
                 return;
             }
             platform::ShowMessageBox("A Series Name is required.", d->caption,
                                      platform::BoxOk | platform::BoxIconError);
             d->SetFocus(d->Get("txtName"));
         }},
        {"btnCancel", "Cancel", 4620,
         [] {
             if (ui::Form* d = Detail()) {
                 d->tag = "Cancel";
                 d->Hide();
             }
         }},
    };
    for (const button_type& b : buttons) {
        auto& button = Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, b.left,
                                                3600, 1380, 400, b.caption);
        button.events.Click = b.click;
    }
    DetailLayout(form);
    form.events.Load = [this, &form] {
        env_.InitAppearance(form);
        form.help_context_id = 21900;
        // Change events raised while the form is being set up must not count as edits; Activate
        // drops the flag again.
        detail_loading_ = true;
    };
    form.events.Resize = [this] {
        detail_changed_ = false;
        detail_loading_ = true;
    };
    form.events.Activate = [this, &form] {
        // For a new series the emptied boxes must stay as they are; otherwise the active column's
        // record would be loaded over them.
        if (form.tag != "New") LoadDetailRecord();
        detail_loading_ = false;
    };
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        // Closing from the window's menu hides the dialog; the editor unloads it.
        if (mode == ui::UnloadFromControlMenu) {
            cancel = true;
            form.Hide();
        }
    };
}

// Sets the dialog up for editing existing series. NewSeries calls it afterwards to undo
// PrepareDetailForNew, since both modes share the same loaded form.
void SeriesEditor::DetailLayout(ui::Form& detail) {
    detail.caption = "Series Detail";
    for (const char* name : {"btnAddChanges", "btnPrevious", "btnNext", "btnClose"})
        detail.Get(name).visible = true;
    for (const char* name : {"btnOK", "btnCancel", "lblNewFreq", "lstFrequency"})
        detail.Get(name).visible = false;
    detail.Get<ui::CommandButton>("btnClose").SetCancel(true);
}

// Sets the dialog up for entering a new series: OK and Cancel replace the stepping buttons and the
// fields are emptied. detail_loading_ is held meanwhile, so that clearing the boxes does not start
// a comparison with the current record.
void SeriesEditor::PrepareDetailForNew(ui::Form& detail, const std::string& caption) {
    detail_loading_ = true;
    detail.caption = caption;
    for (const char* name : {"btnAddChanges", "btnPrevious", "btnNext", "btnClose"})
        detail.Get(name).visible = false;
    detail.Get("btnOK").visible = true;
    detail.Get("btnCancel").visible = true;
    detail.Get<ui::CommandButton>("btnCancel").SetCancel(true);
    for (const char* name : {"txtName", "txtVersion", "txtLabel", "txtSource"})
        detail.Get<ui::TextBox>(name).SetText("");
    auto& banks = detail.Get<ui::ComboBox>("cboBankName");
    // The first bank is preselected if there is one; otherwise the box is blanked so that no
    // earlier bank is left showing.
    if (banks.list_count() > 0) {
        banks.SetListIndex(0);
    } else {
        banks.SetText("");
    }
    // Must be set before the form is shown, because Activate reads it. It also stays in place if
    // the window is closed from its menu, and NewSeries then adds nothing.
    detail.tag = "New";
    detail_loading_ = false;
}

// Fills the dialog from the record of the grid's active column. The loading flag covers the whole
// copy, since each SetText could otherwise be taken for an edit.
void SeriesEditor::LoadDetailRecord() {
    ui::Form* d = Detail();
    if (d == nullptr || form() == nullptr) return;
    detail_loading_ = true;
    // Grid column 2 is series 1, stored at index 0 of columns_. Column 1 is clamped to series 1
    // too. columns_ must not be empty, or the upper bound of the clamp would fall below the lower
    // one.
    detail_k_ = std::clamp(grid().active_col() - 1, 1, static_cast<int>(columns_.size()));
    const SeriesColumnInfo& r = columns_[static_cast<std::size_t>(detail_k_ - 1)];
    d->Get<ui::TextBox>("txtName").SetText(r.name);
    d->Get<ui::TextBox>("txtVersion").SetText(r.version);
    d->Get<ui::ComboBox>("cboBankName").SetText(r.bank);
    d->Get<ui::TextBox>("txtLabel").SetText(r.label);
    d->Get<ui::TextBox>("txtSource").SetText(r.source);
    d->Get("btnAddChanges").SetEnabled(false);
    detail_changed_ = false;
    detail_loading_ = false;
}

// Compares the boxes with the stored record and sets detail_changed_ afresh. Name and version
// ignore case and outer spaces, so "gdp " equals "GDP"; label, source and bank must match exactly,
// so a change of case there counts as an edit.
void SeriesEditor::DetectDetailChanges() {
    ui::Form* d = Detail();
    if (d == nullptr || columns_.empty()) return;
    // detail_k_ is clamped again, so a number left from a longer list of columns still picks an
    // existing record.
    const SeriesColumnInfo& r = columns_[static_cast<std::size_t>(
        std::clamp(detail_k_, 1, static_cast<int>(columns_.size())) - 1)];
    std::string name, version, label, source;
    BoxText(*d, "txtName", name);
    BoxText(*d, "txtVersion", version);
    BoxText(*d, "txtLabel", label);
    BoxText(*d, "txtSource", source);
    const std::string bank = d->Get<ui::ComboBox>("cboBankName").text();
    detail_changed_ = UpperCase(Trim(name)) != UpperCase(Trim(r.name)) ||
                      UpperCase(Trim(version)) != UpperCase(Trim(r.version)) || label != r.label ||
                      source != r.source || bank != r.bank;
}

// Runs on each edit and only ever enables the button. Loading or applying a record disables it
// again; typing the old value back does not. In the new-series layout the button is hidden and
// stays untouched.
void SeriesEditor::UpdateAddChangesButton() {
    ui::Form* d = Detail();
    if (d == nullptr || detail_loading_) return;
    DetectDetailChanges();
    ui::Control& add = d->Get("btnAddChanges");
    if (d->visible() && add.visible && detail_changed_) add.SetEnabled(true);
}

// Refuses an empty name or the placeholder, then selects the whole text so that the next key
// replaces it.
bool SeriesEditor::ValidDetailName(ui::Form& detail) {
    auto& name = detail.Get<ui::TextBox>("txtName");
    const std::string n = Trim(name.text());
    if (!n.empty() && UpperCase(n) != "(UNNAMED)") return true;
    ui::Beep();
    platform::ShowMessageBox("A Series Name is required.", detail.caption,
                             platform::BoxOk | platform::BoxIconError);
    name.SetSelStart(0);
    name.SetSelLength(static_cast<int>(name.text().size()));
    detail.SetFocus(name);
    return false;
}

// Writes the boxes into the record of the active column and refreshes that column's heading. The
// target is taken from the grid, not from the earlier detail_k_, so the active cell must not move
// between editing and this call.
void SeriesEditor::ApplyDetailChanges() {
    ui::Form* d = Detail();
    if (d == nullptr) return;
    detail_k_ = std::clamp(grid().active_col() - 1, 1, static_cast<int>(columns_.size()));
    SeriesColumnInfo& r = columns_[static_cast<std::size_t>(detail_k_ - 1)];
    // Marks the record as edited. NewSeries also tests this flag, so a placeholder column that has
    // been edited is not reused for a new series.
    r.changed = true;
    r.name = UpperCase(Trim(d->Get<ui::TextBox>("txtName").text()));
    r.version = UpperCase(Trim(d->Get<ui::TextBox>("txtVersion").text()));
    r.bank = d->Get<ui::ComboBox>("cboBankName").text();
    std::int16_t status = 0;
    // The bank may just have changed, so its state is asked from the server again.
    r.bank_state = ServerBank(session(), r.bank, status);
    r.label = d->Get<ui::TextBox>("txtLabel").text();
    r.source = d->Get<ui::TextBox>("txtSource").text();
    d->Get("btnAddChanges").SetEnabled(false);
    detail_changed_ = false;
    ui::Spread& g = grid();
    ui::SpreadStyle check;
    // The bank is shown as the text of the mark cell: "USA" appears as "USA:", while an empty bank
    // shows nothing, not a lone colon.
    check.type_text = r.bank.empty() ? "" : r.bank + ":";
    g.SetStyle(detail_k_ + 1, 1, check);
    g.SetText(detail_k_ + 1, 2, r.DisplayName());
}

// Returns true when the caller may leave the record. Yes applies the changes, but an invalid name
// still returns false; No discards them; any other answer keeps the dialog where it is.
bool SeriesEditor::ConfirmDetailChanges() {
    ui::Form* d = Detail();
    if (d == nullptr) return true;
    DetectDetailChanges();
    if (!detail_changed_) return true;
    ui::Beep();
    const int answer = platform::ShowMessageBox(
        "Add Changes for Series " + d->Get<ui::TextBox>("txtName").text() + " ?", d->caption,
        platform::BoxYesNoCancel | platform::BoxIconQuestion);
    if (answer == platform::AnswerYes) {
        if (!ValidDetailName(*d)) return false;
        ApplyDetailChanges();
        return true;
    }
    if (answer == platform::AnswerNo) {
        // Only the flag is cleared. The boxes keep the rejected text until the next
        // LoadDetailRecord overwrites it.
        detail_changed_ = false;
        return true;
    }
    return false;
}

// Moves the dialog one series left or right. Confirmation has to come first, because
// ApplyDetailChanges writes to the active column; after the move it would overwrite the neighbour.
void SeriesEditor::StepDetail(int step) {
    ui::Form* d = Detail();
    if (d == nullptr) return;
    if (ConfirmDetailChanges()) {
        ui::Spread& g = grid();
        // Series occupy columns 2 to series_count_ + 1, so with three series a step right from
        // column 4 stays at 4. The row is kept at 3 or below, among the values.
        const int col = std::clamp(g.active_col() + step, 2, series_count_ + 1);
        g.SetActiveCell(col, std::max(g.active_row(), 3));
        // Reads the active column, so it has to follow SetActiveCell; it also sets the detail_k_
        // used next.
        LoadDetailRecord();
        const int k = detail_k_;
        d->Get("btnPrevious").SetEnabled(k > 1);
        d->Get("btnNext").SetEnabled(k < series_count_);
        if (k == 1) {
            auto& name = d->Get<ui::TextBox>("txtName");
            if (UpperCase(name.text()) == "(UNNAMED)") {
                name.SetSelStart(0);
                name.SetSelLength(static_cast<int>(name.text().size()));
            }
        }
    }
    // Focus goes back to the name whether or not the step was taken.
    d->SetFocus(d->Get("txtName"));
}

// Opens the detail dialog for the active column. Column 1 holds no series, so nothing happens
// there.
void SeriesEditor::ShowDetail() {
    ui::Spread& g = grid();
    if (g.active_col() <= 1) return;
    ui::Form& d = ui::App().LoadForm(SeriesDetailFormName);
    DetailLayout(d);
    // A tag of "New" left from an earlier use would stop Activate from loading the record.
    d.tag.clear();
    const int k = std::clamp(g.active_col() - 1, 1, series_count_);
    detail_k_ = k;
    d.Get("btnNext").SetEnabled(k != series_count_);
    d.Get("btnPrevious").SetEnabled(k != 1);
    LoadDetailRecord();
    if (k == 1) {
        auto& name = d.Get<ui::TextBox>("txtName");
        if (UpperCase(name.text()) == "(UNNAMED)") {
            name.SetSelStart(0);
            name.SetSelLength(static_cast<int>(name.text().size()));
        }
    }
    d.Get("btnAddChanges").SetEnabled(false);
    d.Show(true);
}

// Shows the dialog for a new series and, on OK, stores the answer in a column, either the
// untouched placeholder or one added at the end. On cancel the columns stay as they were, and only
// the dialog layout, buttons and focus are refreshed.
void SeriesEditor::NewSeries() {
    ui::Form& d = ui::App().LoadForm(SeriesDetailFormName);
    PrepareDetailForNew(d, "New Series");
    d.Show(true);
    ui::Spread& g = grid();
    std::string shown;
    // The tag is read only while the form is still loaded, as it may have been unloaded while
    // shown.
    if (d.loaded() && d.tag == "OK") {
        int k = 1;
        // An editor that still has its unedited placeholder reuses column 1. In any other case a
        // column is appended and k moves to it.
        if (!(columns_[0].IsPlaceholder() && !columns_[0].changed)) {
            if (series_count_ >= MaxSeriesColumns) {
                Box("Cannot create tables larger than 400 columns. Truncating.",
                    platform::BoxOk | platform::BoxIconError);
                DetailLayout(d);
                return;
            }
            // The count, columns_ and cells_ grow together, so that series k is at index k - 1 in
            // both. The grid gets one column more than there are series, for the row labels.
            ++series_count_;
            columns_.emplace_back();
            cells_.emplace_back(static_cast<std::size_t>(period_count_));
            g.SetMaxCols(series_count_ + 1);
            g.SetColWidth(series_count_ + 1, 1500);
            if (period_count_ > 8 && !grid_enlarged_) form()->Get("btn3dMaxMin").SetEnabled(true);
            // On going from one series to two, the first series is unmarked and the graph controls
            // are switched off, so marking starts from zero.
            if (series_count_ == 2) {
                form()->Get("btnSwitchAll").SetEnabled(true);
                g.SetText(2, 1, "0");
                marked_count_ = 0;
                EnableGraphControls(false);
            }
            k = series_count_;
        }
        SeriesColumnInfo& r = columns_[static_cast<std::size_t>(k - 1)];
        r.label = d.Get<ui::TextBox>("txtLabel").text();
        r.source = d.Get<ui::TextBox>("txtSource").text();
        r.bank = UpperCase(d.Get<ui::ComboBox>("cboBankName").text());
        r.name = UpperCase(Trim(d.Get<ui::TextBox>("txtName").text()));
        r.version = UpperCase(Trim(d.Get<ui::TextBox>("txtVersion").text()));
        std::int16_t status = 0;
        r.bank_state = ServerBank(session(), r.bank, status);
        r.changed = true;
        ui::SpreadStyle check;
        check.cell_type = ui::CellCheckBox;
        check.type_text = r.bank.empty() ? "" : r.bank + ":";
        g.SetStyle(k + 1, 1, check);
        // A fresh column starts unmarked, while a reused placeholder keeps the mark it already
        // has.
        if (g.GetText(k + 1, 1).empty()) g.SetText(k + 1, 1, "0");
        g.SetText(k + 1, 2, r.DisplayName());
        shown = r.DisplayName();
    }
    // Brings back the editing layout, unless the dialog was unloaded in the meantime.
    if (d.loaded()) DetailLayout(d);
    // An empty text means nothing was added. Trailing commas are removed first, so "A,B," and C
    // become "A,B,C" without an empty entry.
    if (!shown.empty()) {
        while (!loaded_names_.empty() && loaded_names_.back() == ',')
            loaded_names_.pop_back();
        loaded_names_ += (loaded_names_.empty() ? "" : ",") + shown;
    }
    RefreshMarkButtons();
    FocusGrid();
}

// ---- SeriesNames

void SeriesEditor::DesignNames(ui::Form& form) {
    form.caption = "Series Edit and Display";
    form.Resize(6000, 3900);
    form.help_context_id = 17000;
    Place<ui::Label>(form, ControlKind::Label, "lblNames", 120, 120, 3000, 255,
                     "Enter Series &Names:");
    auto& names = Place<ui::TextBox>(form, ControlKind::TextBox, "txtNames", 120, 400, 4300, 900);
    names.multi_line = true;
    names.events.GotFocus = [&names] { SelectAllText(names); };
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndex", 4560, 400,
                                           1260, 400, "&Index...");
    // Takes the names picked from the index and applies the frequency of the first one. Without a
    // pick function the answer is empty and counts as a cancel.
    index.events.Click = [this, &form] {
        dialogs::SelectorRequest request;
        request.kind = 2;
        request.bank_scope = 0;
        request.flags = 6;
        const std::string answer = env_.pick ? env_.pick(request) : "";
        if (Trim(answer).empty() || answer == "Cancel") return;
        form.Get<ui::TextBox>("txtNames").SetText(answer);
        const std::string first = Trim(NthField(1, answer, ','));
        std::int16_t status = 0;
        const std::string f = ServerAssign(session(), FrequencyQuery(first), status);
        // If the query fails, the hidden label keeps its earlier frequency, and that is what gets
        // applied below.
        if (status != 0) {
            platform::ShowMessageBox("Could not retrieve frequency of " + first, form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
        } else {
            form.Get("lblFrequency").caption = f;
        }
        ApplyFrequencyAndPeriod(form);
    };
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraFrequency", 120, 1440, 2600, 900,
                                   "&Frequency");
    auto& list = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstFrequency", 120, 360, 2300,
                                     330, "", &frame);
    list.style = 2;
    list.events.Click = [this, &form, &list] {
        // Selections made by the code also end up here, so names_loading_ keeps them from sending
        // commands. Picking the frequency already in force is ignored too.
        if (names_loading_) return;
        if (list.list_index() != names_frequency_ && list.list_index() >= 0) {
            form.Get("lblFrequency").caption = list.List(list.list_index());
            ApplyFrequencyAndPeriod(form);
        }
    };
    // This hidden label is working storage: it holds the frequency text sent to the server, which
    // may say more than the bare word in the list.
    auto& hidden =
        Place<ui::Label>(form, ControlKind::Label, "lblFrequency", 120, 2400, 1500, 255, "freq");
    hidden.visible = false;
    auto& period =
        Place<ui::Frame>(form, ControlKind::Frame, "fraPeriod", 2880, 1440, 3000, 1200, "Period");
    Place<ui::Label>(form, ControlKind::Label, "lblFirstPer", 120, 345, 800, 255,
                     "&Start :", &period);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtFirstPer", 960, 300, 1800, 330, "", &period);
    Place<ui::Label>(form, ControlKind::Label, "lblLastPer", 120, 765, 800, 255,
                     "&End  :", &period);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLastPer", 960, 720, 1800, 330, "", &period);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 2880, 2880, 1260,
                                        400, "OK");
    ok.SetDefault(true);
    ok.events.Click = [this, &form] { AcceptNames(form); };
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 4320,
                                            2880, 1260, 400, "Cancel");
    cancel.SetCancel(true);
    cancel.events.Click = [this, &form] { CancelNames(form); };
    form.events.Load = [this, &form] { LoadNames(form); };
    form.events.QueryUnload = [this, &form](bool& cancel, int mode) {
        if (mode == ui::UnloadFromControlMenu) {
            // Closing from the window's menu becomes a cancel: the form stays loaded and the
            // earlier settings are put back.
            cancel = true;
            CancelNames(form);
        }
    };
}

// Fills the dialog from the session and then records the starting values. AcceptNames compares
// with these to spot an unchanged dialog, and CancelNames restores them, so they are taken after
// both reads.
void SeriesEditor::LoadNames(ui::Form& names) {
    env_.InitAppearance(names);
    names_loading_ = true;
    names.help_context_id = 17000;
    auto& list = names.Get<ui::ComboBox>("lstFrequency");
    // The list has to be filled before ReadSessionFrequency, which selects a row only if its index
    // is below the list count.
    FillListFromItems(list, FrequencyItems, 9);
    ReadSessionPeriod(names);
    ReadSessionFrequency(names);
    names.Get<ui::TextBox>("txtNames").SetText("");
    names.tag.clear();
    kept_names_ = "";
    kept_first_ = names.Get<ui::TextBox>("txtFirstPer").text();
    kept_last_ = names.Get<ui::TextBox>("txtLastPer").text();
    kept_frequency_ = names_frequency_;
    names_loading_ = false;
}

void SeriesEditor::ReadSessionPeriod(ui::Form& names) {
    std::int16_t s1 = 0, s2 = 0;
    const std::string first = ServerAssign(session(), "Current Period Start", s1);
    const std::string last = ServerAssign(session(), "Current Period End", s2);
    auto& a = names.Get<ui::TextBox>("txtFirstPer");
    auto& b = names.Get<ui::TextBox>("txtLastPer");
    if (s1 != 0 || s2 != 0) {
        platform::ShowMessageBox("Could not retrieve current period.", names.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        a.SetText("??");
        b.SetText("??");
        return;
    }
    a.SetText(FourDigitYear(first));
    b.SetText(FourDigitYear(last));
}

// Puts the session's frequency into the hidden label, names_frequency_ and the list. If the server
// fails, the label comes from the frequency_label port, or is empty without one.
void SeriesEditor::ReadSessionFrequency(ui::Form& names) {
    std::int16_t status = 0;
    const std::string f = ServerAssign(session(), "Current Frequency", status);
    ui::Control& label = names.Get("lblFrequency");
    if (status != 0) {
        platform::ShowMessageBox("Could not retrieve current frequency.\r" + f, names.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        label.caption = ports_.frequency_label ? ports_.frequency_label() : "";
    } else {
        label.caption = f;
    }
    names_frequency_ = FrequencyIndex(FirstWord(label.caption));
    // The flag is saved and restored, not just cleared, because LoadNames calls this with it
    // already set and needs it to stay set afterwards.
    const bool loading = names_loading_;
    names_loading_ = true;
    auto& list = names.Get<ui::ComboBox>("lstFrequency");
    // An unknown frequency, with a negative index, leaves the list selection as it was.
    if (names_frequency_ >= 0 && names_frequency_ < list.list_count())
        list.SetListIndex(names_frequency_);
    names_loading_ = loading;
}

// Sends the dialog's period and frequency to the session and reads back what was accepted. Returns
// 0 on success and 1 after a reported failure. While the dialog is loading it just reads the
// session and sends nothing.
int SeriesEditor::ApplyFrequencyAndPeriod(ui::Form& names) {
    if (names_loading_) {
        ReadSessionPeriod(names);
        ReadSessionFrequency(names);
        return 0;
    }
    auto& list = names.Get<ui::ComboBox>("lstFrequency");
    // Puts the list back to the last frequency in force, with the flag set so that the selection
    // does not come back here through Click.
    auto restore_list = [&] {
        names_loading_ = true;
        if (names_frequency_ >= 0) list.SetListIndex(names_frequency_);
        names_loading_ = false;
    };
    const std::string first = Trim(names.Get<ui::TextBox>("txtFirstPer").text());
    const std::string last = Trim(names.Get<ui::TextBox>("txtLastPer").text());
    auto& box = names.Get<ui::TextBox>("txtNames");
    std::string list_text = box.text();
    // A blank list is skipped without complaint, since the frequency can be changed before any
    // names are typed. An invalid list is reported, but the frequency and period are still
    // applied.
    if (!Trim(list_text).empty() && NormalizeNameList(names, list_text)) {
        box.SetText(list_text);
        std::int16_t status = 0;
        const std::string f =
            ServerAssign(session(), FrequencyQuery(Trim(NthField(1, list_text, ','))), status);
        // The first series' own frequency text replaces the label only if its first word is the
        // selected list row; a series of another frequency must not override the user's choice.
        if (FrequencyIndex(FirstWord(f)) == list.list_index())
            names.Get("lblFrequency").caption = f;
    }
    bool failed = false;
    // The period is sent before the frequency and again after it, from the same two texts taken at
    // the start.
    env_.ports.run("Set Period " + first + " " + last + ";", 3, failed);
    std::string output =
        env_.ports.run("Set Frequency " + names.Get("lblFrequency").caption + ";", 3, failed);
    if (failed) {
        platform::ShowMessageBox("Could not set frequency.\r" + output, names.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        restore_list();
        return 1;
    }
    if (ports_.show_frequency)
        ports_.show_frequency(UpperCase(FirstWord(names.Get("lblFrequency").caption)));
    output = env_.ports.run("Set Period " + first + " " + last + ";", 3, failed);
    if (failed) {
        platform::ShowMessageBox("Could not set period.\r" + output, names.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        restore_list();
        return 1;
    }
    // The boxes are refilled from the session, so the user and the show_period port see the period
    // in the server's form.
    ReadSessionPeriod(names);
    if (ports_.show_period)
        ports_.show_period(names.Get<ui::TextBox>("txtFirstPer").text(),
                           names.Get<ui::TextBox>("txtLastPer").text());
    ReadSessionFrequency(names);
    if (ports_.show_frequency && list.list_index() >= 0)
        ports_.show_frequency(list.List(list.list_index()));
    // From here on this row is the one restore_list returns to.
    names_frequency_ = list.list_index();
    return 0;
}

// Trims each entry and expands those starting with '#' into the names the server lists for them.
// The caller's text is replaced only on success, so "a, b" becomes "a,b", while "a,,b" is refused
// and left unchanged.
bool SeriesEditor::NormalizeNameList(ui::Form& names, std::string& list) {
    std::string joined;
    const int n = CountFields(list, ',');
    bool empty_entry = false;
    for (int i = 1; i <= n; ++i) {
        std::string entry = Trim(NthField(i, list, ','));
        if (!entry.empty() && entry[0] == '#') {
            const std::string rest = Trim(entry.substr(1));
            // A lone '#' is not expanded; it stays in the text and fails the character check
            // below. An expansion that comes back empty is caught as an empty entry.
            if (!rest.empty()) {
                std::int16_t count = 0, status = 0;
                entry = UpperCase(ServerEnumList(session(), rest, count, status));
            }
        }
        if (entry.empty()) empty_entry = true;
        joined += (i > 1 ? "," : "") + entry;
    }
    auto invalid = [&names] {
        platform::ShowMessageBox("Invalid series name.", names.caption,
                                 platform::BoxOk | platform::BoxIconError);
        return false;
    };
    for (char ch : joined) {
        // isalnum is undefined for negative values, which a plain char can have for non-ASCII
        // letters, hence the cast.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '\r' || ch == ' ' || std::isalnum(c) ||
            std::string("$%&,.:@_").find(ch) != std::string::npos)
            continue;
        return invalid();
    }
    if (Trim(joined).empty() || empty_entry) return invalid();
    list = joined;
    return true;
}

// Lists the series whose frequency differs from the wanted one. Returns the number of entries, or
// 0 if one is empty. With "A,B" wanted as QUARTERLY and B stored as ANNUAL, it returns 2, count is
// 1 and other is "B\tANNUAL".
int SeriesEditor::CheckNamesFrequency(const std::string& names, const std::string& frequency,
                                      std::string& other, int& count) {
    other.clear();
    count = 0;
    const int n = CountFields(names, ',');
    const std::string wanted = UpperCase(Trim(frequency));
    for (int i = 1; i <= n; ++i) {
        const std::string entry = UpperCase(Trim(NthField(i, names, ',')));
        if (entry.empty()) return 0;
        std::int16_t status = 0;
        const std::string f =
            UpperCase(Trim(ServerAssign(session(), FrequencyQuery(entry), status)));
        // A series whose frequency can't be obtained is no conflict; it still counts in the
        // returned number.
        if (status != 0) continue;
        if (f != wanted) {
            other += (other.empty() ? "" : ",") + entry + "\t" + f;
            ++count;
        }
    }
    return n;
}

// Handles OK in stages: tidy the names, apply frequency and period, then look for conflicting
// series. A failure at any stage leaves the dialog open for correction.
void SeriesEditor::AcceptNames(ui::Form& names) {
    auto& box = names.Get<ui::TextBox>("txtNames");
    std::string list = box.text();
    if (!NormalizeNameList(names, list)) return;
    box.SetText(list);
    if (ApplyFrequencyAndPeriod(names) != 0) return;
    const std::string first = UpperCase(Trim(names.Get<ui::TextBox>("txtFirstPer").text()));
    const std::string last = UpperCase(Trim(names.Get<ui::TextBox>("txtLastPer").text()));
    const int index = names.Get<ui::ComboBox>("lstFrequency").list_index();
    // If names, period and frequency all equal the kept values, the dialog closes with an empty
    // tag, not "OK".
    if (UpperCase(Trim(box.text())) == UpperCase(Trim(kept_names_)) &&
        first == UpperCase(Trim(kept_first_)) && last == UpperCase(Trim(kept_last_)) &&
        index == kept_frequency_) {
        names.tag.clear();
        names.Hide();
        return;
    }
    // Set in advance; both refusals below clear it again, so "OK" remains only when the dialog is
    // hidden.
    names.tag = "OK";
    std::string other;
    int count = 0;
    const std::string frequency = names.Get("lblFrequency").caption;
    if (CheckNamesFrequency(box.text(), frequency, other, count) == 0) {
        names.tag.clear();
        platform::ShowMessageBox("Enter series names or select Cancel.", names.caption,
                                 platform::BoxOk | platform::BoxIconInformation);
        return;
    }
    if (count > 0) {
        std::string text = count == 1 ? "Series already exists in different frequency."
                                      : "Series already exist in different frequencies.";
        text += "\rCurrent Freq. : " + frequency;
        // Fields are counted from 1. Commas separate the series, and a tab separates each name
        // from its frequency.
        for (int i = 1; i <= count; ++i) {
            const std::string pair = NthField(i, other, ',');
            text += "\r" + NthField(1, pair, '\t') + "   : " + NthField(2, pair, '\t');
        }
        platform::ShowMessageBox(text, names.caption, platform::BoxOk | platform::BoxIconWarning);
        names.tag.clear();
        return;
    }
    names.Hide();
}

// Restores the starting values and hides the dialog. The period boxes come first, because
// ApplyFrequencyAndPeriod takes the period to send from them.
void SeriesEditor::CancelNames(ui::Form& names) {
    names.Get<ui::TextBox>("txtFirstPer").SetText(kept_first_);
    names.Get<ui::TextBox>("txtLastPer").SetText(kept_last_);
    auto& list = names.Get<ui::ComboBox>("lstFrequency");
    // Both are compared: the list may show another row, or another frequency may already have been
    // applied from this dialog.
    if (list.list_index() != kept_frequency_ || names_frequency_ != kept_frequency_) {
        names_loading_ = true;
        if (kept_frequency_ >= 0) list.SetListIndex(kept_frequency_);
        if (kept_frequency_ >= 0) names.Get("lblFrequency").caption = list.List(kept_frequency_);
        // The flag must be down again before the call below, which would otherwise only read the
        // session and not send the old frequency.
        names_loading_ = false;
        // The names are emptied before applying, so that the first name's frequency can't replace
        // the restored one and no message about invalid names appears.
        names.Get<ui::TextBox>("txtNames").SetText("");
        ApplyFrequencyAndPeriod(names);
    }
    names.Get<ui::TextBox>("txtNames").SetText("");
    names.tag.clear();
    names.Hide();
}

}  // namespace quorin::frontend::editors
