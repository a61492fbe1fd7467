// SQLSelect laid out in twips: three pages cascaded like index cards, the front one whole and
// the two behind it showing their caption strips; a click on a strip brings its page forward.
#include "frontend/dialogs/transfer/series_selector.h"

#include <memory>
#include <utility>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/transfer/series_catalogue.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

constexpr const char* Caption = "Zolt Series Selector";
constexpr const char* Ready = "Ready...";
// The button names the list a click would bring up, so this caption means that the labels are on
// view now. LabelsOnView relies on that.
constexpr const char* ShowNames = "&Show Names";
constexpr const char* ShowLabels = "&Show Labels";
constexpr const char* SpecifyDatabase = "Specify a database.";
// A query uses only the first letter of the item, so the letters must stay distinct. "All
// Frequencies" shares its A with "Annual" and is told apart by its whole text; it must stay first,
// as index 0 is the default and the fallback in RunQuery.
constexpr const char* Frequencies[] = {"All Frequencies", "Annual", "Semiannual", "Quarterly",
                                       "Bimonthly",       "Lunar",  "Monthly",    "Tenday",
                                       "Weekly",          "Daily",  "Periodic"};

// The values index Pages, and Arrange does arithmetic on them, so they must stay 0, 1, 2 in the
// order of that table.
enum class Page { open, query, results };

// The controls of one page. The content frame sits on the form, not inside the panel, so moving
// the panel does not move or hide it; Arrange switches its visibility separately.
struct page_design {
    const char* panel;
    const char* label;
    const char* caption;
    const char* content;
    int help;
};
constexpr page_design Pages[] = {
    {"pnlSQLPath", "lblSQLPath", "Open Data Dictionary", "fraOpen", 1510},
    {"pnlQuery", "lblQuery", "Query Data Dictionary", "fraQuery", 1520},
    {"pnlOutput", "lblOutput", "Query Results", "fraOutput", 1530},
};
// Front page at (450, 1620); the two behind it, in the order the form stacks them.
constexpr int FrontLeft = 450, FrontTop = 1620, PageWidth = 6900, PageHeight = 4200;

// Shared by the handlers of the form and kept alive by the registration, so it outlasts a single
// showing. An empty path means no database has been chosen; OpenCatalogue clears it again when an
// open fails.
struct selector_state {
    std::function<void(ui::Form&)> init_appearance;
    std::unique_ptr<SeriesCatalogue> catalogue;
    std::string path;
};

ui::TextBox& Text(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}
ui::ListBox& List(ui::Form& form, const char* name) {
    return form.Get<ui::ListBox>(name);
}
ui::CheckBox& Check(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name);
}

// An empty text puts the line back to "Ready...", which is how callers clear an earlier message.
void Status(ui::Form& form, const std::string& text) {
    form.Get("pnlStatus").caption = text.empty() ? Ready : text;
}

void Info(const std::string& text) {
    platform::ShowMessageBox(text, "Information", platform::BoxOk | platform::BoxIconInformation);
}
void Error(const std::string& text) {
    platform::ShowMessageBox(text, "Error", platform::BoxOk | platform::BoxIconError);
}

// Which list is up is not stored anywhere else: the caption of btnShow is the state. Code that
// swaps the lists must set that caption along with the visibility.
bool LabelsOnView(ui::Form& form) {
    return form.Get("btnShow").caption == ShowNames;
}

// Sets only the visibility of the two lists. ShowResultsPage sets the button's caption to match
// before it brings the page forward.
void FollowReturnDescriptions(ui::Form& form) {
    const bool labels = Check(form, "chkReturnDescriptions").value() != 0;
    form.Get("lstSeriesNames").visible = !labels;
    form.Get("lstSeriesLabels").visible = labels;
}

// Places all three panels for the given front page, shows only that page's content, and sets OK
// and the help number to suit. The caller checks first whether the page may be shown.
void Arrange(ui::Form& form, Page front) {
    // Behind the front page: the next page at (270, 1080), the other at (90, 585).
    const int f = static_cast<int>(front);
    // The three indexes add up to 3, so the back page is what remains. With query in front f is 1,
    // middle 2 and back 0; with results in front f is 2, middle 1 and back 0.
    const int middle = front == Page::open ? 1 : front == Page::query ? 2 : 1;
    const int back = 3 - f - middle;
    // A panel behind is only as high as the gap to the one before it: 1080 - 585 = 495 for the
    // back and 1620 - 1080 = 540 for the middle, which leaves just the caption strips.
    struct place {
        int page, left, top, height;
    } places[] = {{back, 90, 585, 1080 - 585},
                  {middle, 270, 1080, FrontTop - 1080},
                  {f, FrontLeft, FrontTop, PageHeight}};
    for (const place& p : places) {
        ui::Control& panel = form.Get(Pages[p.page].panel);
        panel.left = p.left;
        panel.top = p.top;
        panel.width = PageWidth;
        panel.height = p.height;
        form.Get(Pages[p.page].content).visible = p.page == f;
    }
    form.Get("btnOK").SetEnabled(front == Page::results);
    form.help_context_id = Pages[f].help;
    // The results page has two help topics: 1530 from the table for the labels and 1540 for the
    // names. This reads the button's caption, so the caption must be right before Arrange is
    // called.
    if (front == Page::results && !LabelsOnView(form)) form.help_context_id = 1540;
}

// Both lists are emptied together because row i of one belongs to row i of the other.
void ClearResults(ui::Form& form) {
    List(form, "lstSeriesLabels").Clear();
    List(form, "lstSeriesNames").Clear();
    Text(form, "txtSeriesLabels").SetText("");
}

// Shows the name and label of a row in the view box and marks the same row in the list not
// clicked. That mark is only added; ToggleShown later copies the full selection, so the hidden
// list need not be exact until then.
void ShowRow(ui::Form& form, int row, bool from_names) {
    auto& labels = List(form, "lstSeriesLabels");
    auto& names = List(form, "lstSeriesNames");
    // Turns away a click that leaves no current row. Counting one list is enough, since RunQuery
    // fills both with the same number of rows.
    if (row < 0 || row >= names.list_count()) return;
    ui::ListBox& other = from_names ? labels : names;
    other.SetSelected(row, true);
    const std::string view = CatalogueRowView(names.List(row), labels.List(row), from_names);
    // The formatting covers the whole view, so a "-" in the name becomes a line break just like
    // one in the label.
    Text(form, "txtSeriesLabels").SetText(FormatCatalogueView(view));
}

void ShowQueryPage(ui::Form& form, selector_state& state) {
    if (state.path.empty()) {
        Info(SpecifyDatabase);
        return;
    }
    Arrange(form, Page::query);
}

// Brings the results forward with the list chosen by the check box and its first row selected.
// Without rows it tells the user and leaves the current page in front.
void ShowResultsPage(ui::Form& form) {
    auto& labels = List(form, "lstSeriesLabels");
    if (labels.list_count() == 0) {
        Info("No query results to display.");
        return;
    }
    const bool descriptions = Check(form, "chkReturnDescriptions").value() != 0;
    // Set before Arrange, which reads this caption to choose the help number.
    form.Get("btnShow").caption = descriptions ? ShowNames : ShowLabels;
    FollowReturnDescriptions(form);
    Arrange(form, Page::results);
    ui::ListBox& shown = descriptions ? labels : List(form, "lstSeriesNames");
    shown.SetListIndex(0);
    shown.SetSelected(0, true);
    // Fills the view box for the first row directly, without counting on the selection above to
    // raise a click.
    ShowRow(form, 0, !descriptions);
}

// Ends the connection but leaves path as it is; a caller that gives up the database must clear
// path itself.
void CloseCatalogue(selector_state& state) {
    state.catalogue.reset();
}

// Open: the catalogue of the path box.
void OpenCatalogue(ui::Form& form, selector_state& state) {
    auto& box = Text(form, "txtSQLDatabase");
    std::string path = Trim(box.text());
    if (path.empty()) {
        Status(form, "");
        Info(SpecifyDatabase);
        if (box.CanTakeFocus()) form.SetFocus(box);
        return;
    }
    // Looks for a dot after the last separator only, so a dotted folder does not count as an
    // extension. In "C:\my.data\cat" the last separator is at 10 and the search starts at 11,
    // finds nothing, and ".MDB" is added. Without a separator the search starts at 0.
    if (path.find('.', path.find_last_of("/\\") == std::string::npos
                           ? 0
                           : path.find_last_of("/\\") + 1) == std::string::npos) {
        path += ".MDB";
        box.SetText(path);
    }
    state.path = path;
    // The old catalogue is closed before the new one is opened, so reopening the same file does
    // not meet its own earlier connection. It also means that a failed open leaves no database in
    // use.
    CloseCatalogue(state);
    CatalogueFailure failure;
    state.catalogue = SeriesCatalogue::Open(path, failure);
    if (!state.catalogue) {
        Status(form, "");
        Error(CatalogueOpenMessage(failure, path));
        // The saved path is forgotten only when the file, its folder or the table is not there.
        // After other failures, such as a disk error, it is kept and tried again the next time the
        // form loads.
        if (failure.number == kCatalogueTableMissing || failure.number == kCatalogueFileNotFound ||
            failure.number == kCatalogueInvalidPath)
            SaveCatalogueSetting("");
        // An empty path makes ShowQueryPage refuse, so the query page cannot come forward without
        // a catalogue.
        state.path.clear();
        box.SetText("");
        Arrange(form, Page::open);
        return;
    }
    FollowReturnDescriptions(form);
    // Saved only once the open has succeeded; LoadSelector reads it back and opens the same file.
    SaveCatalogueSetting(path);
    Status(form, path + " database opened.  Ready...");
    Arrange(form, Page::query);
}

// Runs the query on the typed words and the chosen frequency, fills both lists and goes to the
// results page. If no catalogue is open it only asks for one.
void RunQuery(ui::Form& form, selector_state& state) {
    if (!state.catalogue) {
        Info(SpecifyDatabase);
        return;
    }
    ui::App().SetMousePointer(ui::PointerHourglass);
    const std::string description = Text(form, "txtDescription").text();
    auto& frequency = form.Get<ui::ComboBox>("cmbFrequency");
    // With nothing selected the index is negative, and the query then runs for "All Frequencies".
    const std::string word =
        frequency.list_index() >= 0 ? frequency.List(frequency.list_index()) : Frequencies[0];
    // Only the status line is taken from this text. The query below gets the description and
    // frequency as they are and binds them itself.
    const CatalogueQueryText text =
        BuildCatalogueQuery(description, word, state.catalogue->field_count());
    Status(form, text.status);
    CatalogueRows rows;
    CatalogueFailure failure;
    const bool found = state.catalogue->Query(description, word, rows, failure);
    // Restored before the outcome is looked at, so the hourglass does not stay up behind a message
    // box.
    ui::App().SetMousePointer(ui::PointerDefault);
    if (!found) {
        // No match empties the lists, as the earlier rows no longer answer the question asked. Any
        // other failure leaves them in place and shows its number and text.
        if (failure.number == kCatalogueNoCurrentRecord) {
            Status(form, "");
            Info("No series match criteria specifications.");
            ClearResults(form);
        } else {
            Error(std::to_string(failure.number) + "\r\n" + failure.text);
        }
        return;
    }
    ClearResults(form);
    // The same index goes into both lists. Later code finds the name of a selected label by its
    // row, so neither list may be sorted or filtered on its own.
    for (std::size_t i = 0; i < rows.names.size(); ++i) {
        List(form, "lstSeriesLabels").AddItem(rows.labels[i]);
        List(form, "lstSeriesNames").AddItem(rows.names[i]);
    }
    FollowReturnDescriptions(form);
    // The box interrupts before the count is shown. The count below is of the rows kept, so it
    // reads 250 even when more matched.
    if (rows.more) {
        Status(form, "");
        Info("Maximum number of records reached:   " + std::to_string(kCatalogueRowLimit));
    }
    Status(form, std::to_string(rows.names.size()) + " objects found.");
    ShowResultsPage(form);
}

// Swaps the two lists while keeping the selection. Every row is copied, unselected ones too, so
// old marks in the hidden list are overwritten.
void ToggleShown(ui::Form& form) {
    auto& labels = List(form, "lstSeriesLabels");
    auto& names = List(form, "lstSeriesNames");
    const bool to_labels = !LabelsOnView(form);
    ui::ListBox& from = to_labels ? names : labels;
    ui::ListBox& to = to_labels ? labels : names;
    for (int i = 0; i < from.list_count(); ++i)
        to.SetSelected(i, from.Selected(i));
    from.visible = false;
    to.visible = true;
    form.Get("btnShow").caption = to_labels ? ShowNames : ShowLabels;
    form.help_context_id = to_labels ? 1530 : 1540;
}

// Closes the dialog with success if at least one row of the visible list is selected; otherwise it
// stays open with a message. The form is hidden, not unloaded, because SelectCatalogueSeries still
// has to read the lists and check boxes.
void Accept(ui::Form& form) {
    ui::ListBox& shown =
        LabelsOnView(form) ? List(form, "lstSeriesLabels") : List(form, "lstSeriesNames");
    for (int i = 0; i < shown.list_count(); ++i)
        if (shown.Selected(i)) {
            form.tag = "OK";
            form.Hide();
            return;
        }
    Status(form, "");
    Info("No series were selected.");
}

// Sets the starting values and tries the saved database straight away. A successful open leads to
// the query page; with no saved path or a failed open, the open page is in front.
void LoadSelector(ui::Form& form, selector_state& state) {
    for (const char* name :
         {"chkReturnDescriptions", "chkIncludeBankName", "chkIncludeVersionQualifier"})
        Check(form, name).SetValue(1);
    auto& frequency = form.Get<ui::ComboBox>("cmbFrequency");
    for (const char* word : Frequencies)
        frequency.AddItem(word);
    frequency.SetListIndex(0);
    CloseCatalogue(state);
    state.path = ReadCatalogueSetting();
    // Runs after the boxes and the frequency list are filled, but before the saved database is
    // opened and the pages are arranged.
    if (state.init_appearance) state.init_appearance(form);
    Status(form, "");
    if (!state.path.empty()) {
        Text(form, "txtSQLDatabase").SetText(state.path);
        OpenCatalogue(form, state);
    } else {
        Arrange(form, Page::open);
    }
    form.tag = "";
}

// Builds the controls and connects the handlers. These hold the form by reference, as they belong
// to its own controls, and the state by shared pointer, so it lives as long as any of them.
void DesignSelector(ui::Form& form, const std::shared_ptr<selector_state>& state) {
    using ui::ControlKind;
    form.caption = Caption;
    form.border_style = 3;
    form.Resize(7900, 7000);

    for (const page_design& p : Pages) {
        // Position and height are only provisional here; Arrange sets them when a page is brought
        // forward.
        auto& panel = Place<ui::Frame>(form, ControlKind::Panel3D, p.panel, 0, 0, PageWidth, 500);
        auto& label = Place<ui::Label>(form, ControlKind::Label, p.label, 120, 90, 3600, 300,
                                       p.caption, &panel);
        (void)label;
    }
    // The inside of the front panel: 450 + 150 = 600 across, 1620 + 480 = 2100 down and 6900 - 300
    // = 6600 wide. The tallest content frame, 3500, ends 3980 below the panel's top and fits its
    // 4200.
    const int x = FrontLeft + 150, y = FrontTop + 480, w = PageWidth - 300;
    // Open page.
    auto& open = Place<ui::Frame>(form, ControlKind::Frame, "fraOpen", x, y, w, 1500,
                                  "&Data Dictionary (.mdb)");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtSQLDatabase", 150, 360, w - 300, 330, "",
                       &open);
    auto& files = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 150, 900,
                                           1200, 400, "&Files...", &open);
    auto& open_button = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOpen", 1500,
                                                 900, 1200, 400, "&Open", &open);
    // Query page.
    auto& query = Place<ui::Frame>(form, ControlKind::Frame, "fraQuery", x, y, w, 3400, "");
    Place<ui::Label>(form, ControlKind::Label, "lblFrequency", 150, 300, 1300, 300,
                     "Fr&equency:", &query);
    auto& frequency = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbFrequency", 1500, 270,
                                          2400, 330, "", &query);
    frequency.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblDescription", 150, 780, w - 300, 300,
                     "Having Descri&ption (separate by commas)...", &query);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtDescription", 150, 1110, w - 300, 330, "",
                       &query);
    auto& options = Place<ui::Frame>(form, ControlKind::Frame, "fraOptions", 150, 1620, 3600, 700,
                                     "Options", &query);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkReturnDescriptions", 150, 300, 3300, 330,
                        "Re&turn Series Descriptions", &options);
    auto& reset = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnReset", 150, 2600,
                                           1200, 400, "&Reset", &query);
    auto& run = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnQuery", 1500, 2600,
                                         1200, 400, "&Query", &query);
    // Results page.
    auto& output = Place<ui::Frame>(form, ControlKind::Frame, "fraOutput", x, y, w, 3500, "");
    auto& labels = Place<ui::ListBox>(form, ControlKind::ListBox, "lstSeriesLabels", 150, 150, 3300,
                                      2700, "", &output);
    // Same place and size as the labels list, so showing one and hiding the other looks like a
    // single list changing its content.
    auto& names = Place<ui::ListBox>(form, ControlKind::ListBox, "lstSeriesNames", 150, 150, 3300,
                                     2700, "", &output);
    labels.multi_select = ui::SelectExtended;
    names.multi_select = ui::SelectExtended;
    auto& view = Place<ui::TextBox>(form, ControlKind::TextBox, "txtSeriesLabels", 3600, 150,
                                    w - 3750, 2200, "", &output);
    view.multi_line = true;
    view.locked = true;
    // Setting the character to 0 drops the keystroke, so the view box shows text but takes none.
    view.events.KeyPress = [](int& ascii) { ascii = 0; };
    auto& show = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnShow", 3600, 2450,
                                          1600, 400, ShowNames, &output);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkIncludeBankName", 150, 2950, 2400, 330,
                        "&Include Bank Name", &output);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkIncludeVersionQualifier", 2700, 2950, 2400,
                        330, "Include Freq&uency", &output);

    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 4900, 150, 1200,
                                        400, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 6300,
                                            150, 1200, 400, "Cancel");
    cancel.SetCancel(true);
    Place<ui::Label>(form, ControlKind::Label, "pnlStatus", 90, 6150, 7500, 330, Ready);

    // Only puts the chosen path into the box; the database is opened by btnOpen. Cancelling leaves
    // the box unchanged.
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "MS Access Databases";
        dialog.default_ext = "mdb";
        dialog.filter = "MS Access (.mdb)|*.mdb|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileMustExist | ui::FilePathMustExist | ui::FileHideReadOnly;
        dialog.ShowOpen();
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        Text(form, "txtSQLDatabase").SetText(Trim(CompactText(dialog.file_name)));
    };
    open_button.events.Click = [&form, state] { OpenCatalogue(form, *state); };
    // Clears the question and its results but keeps the database open and the check boxes as they
    // are.
    reset.events.Click = [&form] {
        form.Get<ui::ComboBox>("cmbFrequency").SetListIndex(0);
        Text(form, "txtDescription").SetText("");
        ClearResults(form);
        Status(form, "");
    };
    run.events.Click = [&form, state] { RunQuery(form, *state); };
    labels.events.Click = [&form, &labels] { ShowRow(form, labels.list_index(), false); };
    names.events.Click = [&form, &names] { ShowRow(form, names.list_index(), true); };
    show.events.Click = [&form] { ToggleShown(form); };
    ok.events.Click = [&form] { Accept(form); };
    // Hides the form without the "OK" tag, which SelectCatalogueSeries takes as nothing chosen.
    cancel.events.Click = [&form] { form.Hide(); };

    // The open page may come forward at any time; the other two go through functions that first
    // check for a path or for rows.
    auto bring = [&form, state](Page page) {
        if (page == Page::open) Arrange(form, Page::open);
        if (page == Page::query) ShowQueryPage(form, *state);
        if (page == Page::results) ShowResultsPage(form);
    };
    for (int i = 0; i < 3; ++i) {
        const Page page = static_cast<Page>(i);
        // The label covers part of the caption strip and takes the clicks there, so both it and
        // the panel need the handler.
        form.Get(Pages[i].panel).events.Click = [bring, page] { bring(page); };
        form.Get(Pages[i].label).events.Click = [bring, page] { bring(page); };
    }
    form.events.Load = [&form, state] { LoadSelector(form, *state); };
    // Clears the tag as the form comes up, so an "OK" from an earlier showing is not taken for a
    // new one.
    form.events.Activate = [&form] {
        FollowReturnDescriptions(form);
        form.tag = "";
    };
    // The state outlives the form through the registration, so without this the database would
    // stay open after the dialog is gone.
    form.events.Unload = [state](bool&) { CloseCatalogue(*state); };
    run.SetDefault(true);
}

}  // namespace

// Returns an empty string when nothing is saved, which LoadSelector reads as no database to open.
std::string ReadCatalogueSetting() {
    std::string value;
    ProfileReadString("DataBase", "File", "", value, 500, CatalogueProfileFile);
    return Trim(CompactText(value));
}

// An empty path clears the setting; OpenCatalogue uses that to forget a database that is not
// there.
void SaveCatalogueSetting(const std::string& path) {
    ProfileWriteString("DataBase", "File", Trim(path), CatalogueProfileFile);
}

// Must run before SelectCatalogueSeries loads the form by name. The state is made once here and
// shared by every form built from this registration.
void RegisterSeriesSelector(std::function<void(ui::Form&)> init_appearance) {
    auto state = std::make_shared<selector_state>();
    state->init_appearance = std::move(init_appearance);
    ui::App().RegisterForm(SeriesSelectorFormName,
                           [state](ui::Form& form) { DesignSelector(form, state); });
}

// Shows the selector and returns the chosen names as one string. With show_flag 0 nothing is shown
// and the result is empty; -1 returns the choice; any other value shows the form but discards what
// was chosen.
std::string SelectCatalogueSeries(int show_flag, int line_breaks) {
    ui::Form* form = nullptr;
    if (show_flag != 0) {
        form = &ui::App().LoadForm(SeriesSelectorFormName);
        form->tag = "";
        form->Show(true);
        // Looked up again because the form may have been unloaded while it was up, which would
        // leave the old pointer dangling.
        form = ui::App().FindForm(SeriesSelectorFormName);
    }
    std::string result;
    if (show_flag == -1 && form && form->loaded() && form->tag == "OK") {
        // Picks the list whose selection counts. The names themselves come from the names list by
        // row, so a choice made among labels still returns stored names.
        const bool from_labels =
            Check(*form, "chkReturnDescriptions").value() != 0 && LabelsOnView(*form);
        auto& shown = from_labels ? List(*form, "lstSeriesLabels") : List(*form, "lstSeriesNames");
        auto& names = List(*form, "lstSeriesNames");
        std::vector<std::string> chosen;
        for (int i = 0; i < shown.list_count(); ++i)
            if (shown.Selected(i)) chosen.push_back(names.List(i));
        result = JoinCatalogueNames(chosen, Check(*form, "chkIncludeBankName").value() != 0,
                                    Check(*form, "chkIncludeVersionQualifier").value() != 0,
                                    line_breaks > 0);
    }
    // Only after the lists have been read, as unloading ends the form and closes the catalogue.
    if (show_flag != 0 && form && form->loaded()) ui::App().Unload(*form);
    return result;
}

}  // namespace quorin::frontend::dialogs
