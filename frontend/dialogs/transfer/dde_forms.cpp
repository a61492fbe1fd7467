// OtherDDE, WordDDE and ExcelDDE: the block the send series data window copied, poked to an
// item of any program that serves conversations (our own programs here), to a bookmark of a
// document of the word processor's service, or to a cell range of a worksheet of the
// spreadsheet's service. One conversation a step, closed at once.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/dialogs/transfer/transfer_texts.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/dde/dde.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"
#include "portlib/process.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Builds three windows that poke the text of SendSelection() to another program and wires their
// controls to free functions. RegisterDdeForms hands the app one design function per window; that
// function places the controls and sets the event handlers, which find controls again by name, so
// a name must be the same in both places. The Word and Excel windows fill their lists on their
// first activation and unload themselves when that fails. OK then checks the input, opens a
// conversation on the chosen topic and pokes the block. Success reports and unloads the window,
// while a failure leaves it open for another try.
constexpr const char* Caption = "Send DDE Data To An Application";

// Serves the OtherDDE window alone; the other two windows pass their own captions to
// ShowMessageBox.
void Box(const std::string& text, std::uint32_t icon) {
    platform::ShowMessageBox(text, Caption, icon);
}

ui::TextBox& Text(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}

// The service of an application path: its last part without folder and extension.
std::string ServiceOf(const std::string& application) {
    // Both separators count, so "/opt/tools/calc.exe" and "C:\TOOLS\CALC.EXE" are cut to
    // "calc.exe" and "CALC.EXE" before BaseObjectName takes the extension off. A name without a
    // folder goes to it whole.
    const std::string name = Trim(application);
    const std::size_t slash = name.find_last_of("\\/");
    return BaseObjectName(slash == std::string::npos ? name : name.substr(slash + 1));
}

// OK of the OtherDDE window. The first failing step decides the outcome: a failed Open skips the
// Poke and its code stays in error, which then selects the message and the box that gets the
// focus.
void SendToApplication(ui::Form& form) {
    struct required {
        const char* box;
        const char* message;
    };
    constexpr required Checks[] = {{"txtApplication", "Enter Name of Application to Send Data to."},
                                   {"txtTopic", "Enter the DDE Topic."},
                                   {"txtItem", "Enter the DDE Item."}};
    // The boxes are checked from top to bottom and the first blank one ends the send, so the user
    // sees one message at a time with the focus already where the text is due. Blanks alone count
    // as empty.
    for (const required& r : Checks) {
        if (!Trim(Text(form, r.box).text()).empty()) continue;
        Box(r.message, platform::BoxIconError);
        form.SetFocus(Text(form, r.box));
        return;
    }
    const std::string service = ServiceOf(Text(form, "txtApplication").text());
    const std::string topic = Trim(Text(form, "txtTopic").text());
    const std::string item = Trim(Text(form, "txtItem").text());
    dde::Conversation conversation;
    int error = conversation.Open(service, topic);
    // The poke needs an open conversation, so it runs only after Open returned 0; otherwise the
    // code from Open is kept for the messages below.
    if (error == 0) error = conversation.Poke(item, SendSelection().text);
    // Copied before Close, so the text is that of the failed step whatever Close does to the
    // conversation's state.
    const std::string why = conversation.error_text();
    conversation.Close();
    if (error == 0) {
        Box(std::string(SendSelection().single_cell ? "Single cell DDE Send to " : "DDE Send to ") +
                service + " completed.",
            platform::BoxIconInformation);
        // The last use of form: after Unload neither it nor its controls may be touched, hence the
        // return right behind it.
        ui::App().Unload(form);
        return;
    }
    // This code comes back both when no such service runs and when the service turns the topic
    // down. The message therefore names both causes, and the focus goes to the topic.
    if (error == dde::ErrorNoAnswer) {
        Box("Application " + service + " is Not running or did not accept Topic " + topic + ".",
            platform::BoxIconWarning);
        form.SetFocus(Text(form, "txtTopic"));
    } else if (error == dde::ErrorRefused) {
        // Here the conversation was opened, so service and topic were right and only the item
        // needs changing.
        Box("Item not accepted by Application " + service + " .", platform::BoxIconWarning);
        form.SetFocus(Text(form, "txtItem"));
    } else {
        // For any other code the conversation's own text is shown, or the bare number when it has
        // none, so the box never lacks a reason.
        Box("Unexpected error Linking/Sending to " + service + " .\r\n" +
                (why.empty() ? "Error " + std::to_string(error) : why),
            platform::BoxIconWarning);
    }
}

void StartApplication(ui::Form& form) {
    const std::string name = Trim(Text(form, "txtApplication").text());
    // Starts at 0 because only a nonzero value after the spawn call is taken as a failed start.
    std::uint8_t status = 0;
    IpcSpawnEx(name.c_str(), "", "", 0, nullptr, &status);
    if (status != 0) {
        Box("Could not start Application " + name + " .", platform::BoxIconWarning);
        form.SetFocus(Text(form, "txtApplication"));
        return;
    }
    // With the program launched, the topic is the next thing to enter. Nothing is sent here; that
    // waits for OK.
    form.SetFocus(Text(form, "txtTopic"));
}

// Places the controls and wires the events of the OtherDDE window. The handlers capture form, env
// and controls by reference, so all of these have to live as long as the handlers can be called.
void DesignOtherDde(ui::Form& form, DialogEnvironment& env) {
    form.caption = Caption;
    form.border_style = 3;
    form.Resize(6600, 3700);
    auto& app = Place<ui::Frame>(form, ControlKind::Frame, "fraApplication", 120, 60, 4900, 1500,
                                 "Application");
    Place<ui::Label>(form, ControlKind::Label, "lblApplication", 150, 330, 800, 255,
                     "&Name:", &app);
    auto& name = Place<ui::TextBox>(form, ControlKind::TextBox, "txtApplication", 1000, 300, 3700,
                                    315, "", &app);
    auto& files = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 1000, 850,
                                           1300, 375, "&Files...", &app);
    auto& start = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnStart", 2450, 850,
                                           1300, 375, "&Start", &app);
    auto& link = Place<ui::Frame>(form, ControlKind::Frame, "fraLink", 120, 1680, 4900, 1500,
                                  "DDE Link Information");
    // The rows in this frame use nearly the same offsets as those in the frame above, since
    // positions count from the parent frame and not from the window.
    Place<ui::Label>(form, ControlKind::Label, "lblTopic", 150, 330, 800, 255, "&Topic:", &link);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtTopic", 1000, 300, 3700, 315, "", &link);
    Place<ui::Label>(form, ControlKind::Label, "lblItem", 150, 830, 800, 255, "&Item:", &link);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtItem", 1000, 800, 3700, 315, "", &link);
    auto& ok = PlaceOkCancel(form, 5200, 150).ok;
    // The button begins disabled because the name box begins empty; the Change handler below keeps
    // the two in step from then on.
    start.SetEnabled(false);
    name.events.Change = [&form, &start] {
        start.SetEnabled(!Text(form, "txtApplication").text().empty());
    };
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Select Application";
        dialog.filter = "Executable Files (*.EXE)|*.exe";
        dialog.flags = ui::FileHideReadOnly;
        dialog.ShowOpen();
        // A cancelled dialog or an empty choice leaves the name already typed as it was.
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        Text(form, "txtApplication").SetText(dialog.file_name);
        form.SetFocus(Text(form, "txtApplication"));
    };
    start.events.Click = [&form] { StartApplication(form); };
    ok.events.Click = [&form] { SendToApplication(form); };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 15600;
    };
}

// ---- WordDDE

constexpr const char* WordCaption = "Send DDE Data To WinWord";
// Used both for the SYSTEM question and for the poke, so the documents listed and the document
// written to belong to the same service.
constexpr const char* WordService = "WINWORD";

// The result steers the loop in ListDocuments: false makes it give up and the window unload, while
// true would make it ask the service again.
bool StartWinWord() {
    // There is no word processor of that name to start here.
    platform::ShowMessageBox("Could not Start WinWord.", WordCaption, platform::BoxIconWarning);
    return false;
}

// The open documents of the word processor, asked on its SYSTEM topic; false after the box that
// unloads the window.
bool ListDocuments(ui::Form& form) {
    // Goes round again only after a successful start of the program; every other way through the
    // body returns.
    for (;;) {
        dde::Conversation system;
        int error = system.Open(WordService, "SYSTEM");
        std::string topics;
        if (error == 0) error = system.Request("TOPICS", topics);
        const std::string why = system.error_text();
        // Closed before any of the boxes below, so no conversation is held open while the user
        // reads and answers.
        system.Close();
        if (error == dde::ErrorNoAnswer) {
            // The start is tried only after a Yes, as && stops at the first false. A No and a
            // failed start both end in return false.
            if (platform::ShowMessageBox(
                    "WinWord is Not currently running.\r\nStart it now?", WordCaption,
                    platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerYes &&
                StartWinWord())
                continue;
            return false;
        }
        if (error != 0) {
            platform::ShowMessageBox("Unexpected error creating Link to WinWord.\r\n" +
                                         (why.empty() ? "Error " + std::to_string(error) : why),
                                     WordCaption, platform::BoxIconWarning);
            return false;
        }
        auto& documents = form.Get<ui::ComboBox>("lstDocument");
        documents.Clear();
        // The service answers with one string of names parted by control characters such as tabs.
        // They become bars so that the field routines, which count from 1, can split it.
        // "SYSTEM\tReport.doc\tNormal.dot\tLetter.DOT\tNotes.doc" gives five fields, of which
        // Report.doc and Notes.doc reach the list.
        const std::string parts = ControlCharsToBars(topics);
        const int count = CountFields(parts, '|');
        for (int k = 1; k <= count; ++k) {
            const std::string part = NthField(k, parts, '|');
            // The upper-case copy serves the comparisons only. The list gets the name as the
            // service spelled it, because SendToWord uses that entry as the topic.
            const std::string upper = UpperCase(part);
            // Skips empty fields, the SYSTEM topic itself and names ending in DOT. The length test
            // has to come before the subtraction, which would wrap round for a name shorter than
            // three characters.
            if (part.empty() || upper == "SYSTEM" ||
                (upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "DOT") == 0))
                continue;
            documents.AddItem(part);
        }
        // Tested after the filter, so a service that answers with nothing but SYSTEM and templates
        // also counts as having no documents.
        if (documents.list_count() == 0) {
            platform::ShowMessageBox("No Word Documents are open to Send Data to.", WordCaption,
                                     platform::BoxIconWarning);
            return false;
        }
        // Selecting the first entry gives SendToWord a topic even when the user never touches the
        // list.
        documents.SetListIndex(0);
        auto& bookmarks = form.Get<ui::ComboBox>("cboBookmark");
        bookmarks.Clear();
        // Two of Word's predefined bookmarks, offered because they need not be defined in the
        // document. The document's own bookmarks are not asked for.
        bookmarks.AddItem("\\StartofDoc");
        bookmarks.AddItem("\\EndofDoc");
        bookmarks.SetListIndex(0);
        return true;
    }
}

// OK of the WordDDE window. A blank bookmark stops it before any conversation; after that the
// document is the topic and the bookmark is the item.
void SendToWord(ui::Form& form) {
    auto& bookmark = form.Get<ui::ComboBox>("cboBookmark");
    const std::string mark = Trim(bookmark.text());
    if (mark.empty()) {
        platform::ShowMessageBox("Please select a Bookmark.", WordCaption, platform::BoxIconError);
        form.SetFocus(bookmark);
        return;
    }
    auto& documents = form.Get<ui::ComboBox>("lstDocument");
    // An index below 0 means no entry is selected, and List must not be called with it.
    const std::string document =
        documents.list_index() >= 0 ? documents.List(documents.list_index()) : "";
    dde::Conversation conversation;
    int error = conversation.Open(WordService, document);
    if (error == 0) error = conversation.Poke(mark, SendSelection().text);
    conversation.Close();
    if (error != 0) {
        // One message covers a refused document and a refused bookmark alike. The window stays, so
        // another bookmark can be chosen and OK pressed again.
        platform::ShowMessageBox("DDE Link to WinWord failed.", WordCaption,
                                 platform::BoxIconWarning);
        return;
    }
    platform::ShowMessageBox(SendSelection().single_cell
                                 ? "Single cell DDE Send to WinWord completed."
                                 : "DDE Send to WinWord completed.",
                             WordCaption, platform::BoxIconInformation);
    ui::App().Unload(form);
}

// Only sets up the window; the document list stays empty until the first activation, when
// ListDocuments can show its boxes over a visible window.
void DesignWordDde(ui::Form& form, DialogEnvironment& env) {
    form.caption = WordCaption;
    form.border_style = 3;
    form.Resize(6000, 2000);
    Place<ui::Label>(form, ControlKind::Label, "lblDocument", 120, 180, 1200, 255, "&Document:");
    auto& documents =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstDocument", 1400, 150, 2900, 315);
    documents.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblBookmark", 120, 660, 1200, 255, "&Bookmark:");
    Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboBookmark", 1400, 630, 2900, 315);
    auto& ok = PlaceOkCancel(form, 4560, 150).ok;
    ok.events.Click = [&form] { SendToWord(form); };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 16100;
        // Clears the mark that Activate tests, so a window loaded anew asks for the documents
        // again.
        form.tag = "";
    };
    form.events.Activate = [&form] {
        // Activation can happen many times in a window's life. Without this test each one would
        // empty the list and lose the user's choice.
        if (form.tag == "listed") return;
        // Marked before ListDocuments runs, so an activation raised while one of its boxes is up
        // returns at once instead of starting a second listing.
        form.tag = "listed";
        if (!ListDocuments(form)) ui::App().Unload(form);
    };
}

// ---- ExcelDDE

constexpr const char* ExcelCaption = "Send DDE Data To Excel";
constexpr const char* ExcelService = "EXCEL";
// The spreadsheet's last column and row: a block must end within them.
constexpr int ExcelColumns = 256;
constexpr int ExcelRows = 16384;

// State of one ExcelDDE window, shared by its handlers. The block's size is 0 by 0 until
// ActivateExcel measures it, and ShowTarget and SendToExcel need it measured.
struct excel_window {
    DialogEnvironment& env;
    int rows = 0;
    int columns = 0;
    // Set at the first activation, so later ones neither measure the block nor refill the
    // worksheet list.
    bool listed = false;
};

// As with StartWinWord, false ends the listing and closes the window; true would let
// ListWorksheets try the service once more.
bool StartExcel() {
    // There is no spreadsheet program of that name to start here.
    platform::ShowMessageBox("Could not start Excel.", ExcelCaption, platform::BoxIconWarning);
    return false;
}

ui::ScrollBar& Bar(ui::Form& form, const char* name) {
    return form.Get<ui::ScrollBar>(name);
}

// The labels and the picture of where the block stands against the sheet's edges.
void ShowTarget(ui::Form& form, const excel_window& w) {
    // Reads the bars afresh at every call, so the labels and the picture cannot differ from the
    // range SendToExcel builds from the same bars.
    const int column = Bar(form, "hsbCol").value();
    const int row = Bar(form, "vsbRow").value();
    // Row 0 asks for the column letters alone: column 2 gives "B" here, and "B5" below when row 5
    // goes with it.
    form.Get("lblColVal").caption = ColumnLetters(column, 0);
    form.Get("lblRowVal").caption = std::to_string(row);
    form.Get("lblFromCell").caption = ColumnLetters(column, row);
    // The starting cell is part of the block, hence the minus 1. Three rows and four columns from
    // B5 end at row 5 + 3 - 1 = 7 and column 2 + 4 - 1 = 5, which is E7.
    form.Get("lblToCell").caption = ColumnLetters(column + w.columns - 1, row + w.rows - 1);
    // Picture rows and columns 1 and 4 stand for the sheet's first and last; 2 and 3 for the
    // cells between.
    auto& grid = form.Get<ui::Grid>("MyGrid");
    grid.SetRow(row == 1 ? 1 : 2);
    grid.SetCol(column == 1 ? 1 : 2);
    grid.SetRowSel(row + w.rows - 1 >= ExcelRows ? 4 : 3);
    grid.SetColSel(column + w.columns - 1 >= ExcelColumns ? 4 : 3);
}

// The open worksheets, asked on the SYSTEM topic; false after the box that unloads the window.
bool ListWorksheets(ui::Form& form) {
    // Remembers that a start was reported as successful. If the service still does not answer
    // after that, the question is not repeated; the code falls through to the unexpected error box
    // and the loop ends.
    bool started = false;
    for (;;) {
        dde::Conversation system;
        int error = system.Open(ExcelService, "SYSTEM");
        std::string topics;
        if (error == 0) error = system.Request("TOPICS", topics);
        const std::string why = system.error_text();
        system.Close();
        if (error == dde::ErrorNoAnswer && !started) {
            if (platform::ShowMessageBox(
                    "Excel is Not currently running.\r\nStart it now?", ExcelCaption,
                    platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerYes &&
                StartExcel()) {
                started = true;
                continue;
            }
            return false;
        }
        if (error != 0) {
            platform::ShowMessageBox("Unexpected error creating Link to Excel.\r\n" +
                                         (why.empty() ? "Error " + std::to_string(error) : why),
                                     ExcelCaption, platform::BoxIconWarning);
            return false;
        }
        auto& sheets = form.Get<ui::ListBox>("lstWorksheet");
        sheets.Clear();
        const std::string parts = ControlCharsToBars(topics);
        const int count = CountFields(parts, '|');
        for (int k = 1; k <= count; ++k) {
            const std::string part = NthField(k, parts, '|');
            // Drops SYSTEM, a lone ":" and names that begin with "[:"; rfind with position 0 looks
            // at the beginning only. From "SYSTEM\t[:Book1]\tSheet1\t:\tSheet2" the list gets
            // Sheet1 and Sheet2.
            if (part.empty() || UpperCase(part) == "SYSTEM" || part.rfind("[:", 0) == 0 ||
                part == ":")
                continue;
            sheets.AddItem(part);
        }
        if (sheets.list_count() == 0) {
            platform::ShowMessageBox("No Excel Worksheets are open to Send Data to.", ExcelCaption,
                                     platform::BoxIconWarning);
            return false;
        }
        // Gives SendToExcel a topic without any action by the user; the empty list was ruled out
        // just above.
        sheets.SetListIndex(0);
        return true;
    }
}

// Activation: the block's size sets the scroll ranges, then the worksheets are listed; false
// when the window is to go.
bool ActivateExcel(ui::Form& form, excel_window& w) {
    // Comes first because the scroll ranges, the labels and the range to poke all derive from
    // these two counts. An empty selection measures as no rows and is refused before any service
    // is asked.
    MeasureTextTable(SendSelection().text, w.rows, w.columns);
    if (w.rows < 1 || w.columns < 1) {
        platform::ShowMessageBox("Selected Data is in invalid format.", ExcelCaption,
                                 platform::BoxIconError);
        return false;
    }
    auto& column = Bar(form, "hsbCol");
    column.min = 1;
    // The highest start that keeps the block on the sheet. Four columns give 256 + 1 - 4 = 253,
    // and a block starting there ends at 253 + 4 - 1 = 256.
    column.max = ExcelColumns + 1 - w.columns;
    auto& row = Bar(form, "vsbRow");
    row.min = 1;
    row.max = ExcelRows + 1 - w.rows;
    // Called directly because the window was designed with "A1" as its last cell, which is wrong
    // for any larger block until the user moves a bar.
    ShowTarget(form, w);
    return ListWorksheets(form);
}

// OK of the ExcelDDE window. The range uses the size measured at activation while the text is read
// from SendSelection() now, so the selection has to stay the same in between.
void SendToExcel(ui::Form& form, const excel_window& w) {
    const std::string row_letter = form.Get<ui::ComboBox>("cboRowLetter").text();
    const std::string column_letter = form.Get<ui::ComboBox>("cboColLetter").text();
    // The letters are part of the item's name, and a list without a selection gives an empty text.
    // Stopping here avoids poking to a range such as "5C2:7C5".
    if (row_letter.empty() || column_letter.empty()) {
        platform::ShowMessageBox("Error in Row/Column Letter value", ExcelCaption,
                                 platform::BoxIconInformation);
        return;
    }
    const int r1 = Bar(form, "vsbRow").value();
    const int c1 = Bar(form, "hsbCol").value();
    // Builds the range in R1C1 notation with the chosen letters. Three rows and four columns at
    // row 5, column 2 give "R5C2:R7C5"; with the French letters the same block is "L5C2:L7C5".
    const std::string range = row_letter + std::to_string(r1) + column_letter + std::to_string(c1) +
                              ":" + row_letter + std::to_string(r1 + w.rows - 1) + column_letter +
                              std::to_string(c1 + w.columns - 1);
    auto& sheets = form.Get<ui::ListBox>("lstWorksheet");
    const std::string sheet = sheets.list_index() >= 0 ? sheets.List(sheets.list_index()) : "";
    dde::Conversation conversation;
    int error = conversation.Open(ExcelService, sheet);
    if (error == 0) error = conversation.Poke(range, SendSelection().text);
    conversation.Close();
    if (error != 0) {
        platform::ShowMessageBox("DDE Link to Excel failed.", ExcelCaption,
                                 platform::BoxIconWarning);
        return;
    }
    platform::ShowMessageBox(SendSelection().single_cell
                                 ? "Single cell DDE Send to Excel completed."
                                 : "DDE Send to Excel completed.",
                             ExcelCaption, platform::BoxIconInformation);
    ui::App().Unload(form);
}

// The letters of the R1C1 notation in the Windows profile's language; English ones, said so,
// when the profile gives none.
void LoadExcel(ui::Form& form, DialogEnvironment& env) {
    env.InitAppearance(form);
    form.help_context_id = 15400;
    auto& grid = form.Get<ui::Grid>("MyGrid");
    // One fixed line and four picture lines each way, the four that ShowTarget selects among.
    grid.SetRows(5);
    grid.SetCols(5);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    for (int r = 0; r < 5; ++r)
        grid.SetRowHeight(r, 75);
    grid.SetColWidth(0, 120);
    for (int c = 1; c < 5; ++c)
        grid.SetColWidth(c, 210);
    auto& rows = form.Get<ui::ComboBox>("cboRowLetter");
    auto& columns = form.Get<ui::ComboBox>("cboColLetter");
    // The letters go in alphabetically, so an entry's index is its distance from 'A'. The
    // selection at the end of this function relies on that.
    for (char c = 'A'; c <= 'Z'; ++c) {
        rows.AddItem(std::string(1, c));
        columns.AddItem(std::string(1, c));
    }
    // getenv returns null when the variable is not set, so an empty string is passed on in its
    // place.
    const char* locale = std::getenv("LANG");
    std::string language;
    // The language of the locale is handed over as the default for a missing entry. An entry that
    // is present but empty still gives an empty language and leads to the box below.
    ProfileReadString("intl", "sLanguage", LanguageOfLocale(locale ? locale : ""), language, 11,
                      WindowsProfileName);
    // Keeps its initial letters, R and C, when no language is known.
    rc_letters letters;
    if (Trim(language).empty())
        platform::ShowMessageBox("English defaults used for RC Format", ExcelCaption,
                                 platform::BoxIconInformation);
    else
        letters = RcLetters(language);
    // Works only for capital letters from A to Z: 'R' - 'A' is 17, the eighteenth entry.
    rows.SetListIndex(letters.row - 'A');
    columns.SetListIndex(letters.column - 'A');
}

void DesignExcelDde(ui::Form& form, DialogEnvironment& env) {
    // Held by shared pointer and copied into the handlers, because they run long after this
    // function has returned; a local variable would be gone by then.
    auto w = std::make_shared<excel_window>(excel_window{env});
    form.caption = ExcelCaption;
    form.border_style = 3;
    form.Resize(7000, 4300);
    Place<ui::Label>(form, ControlKind::Label, "lblWorksheet", 120, 120, 2400, 255,
                     "&Worksheet Name:");
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstWorksheet", 120, 420, 2400, 1400);
    Place<ui::Label>(form, ControlKind::Label, "lblRcFormat", 120, 2000, 1100, 255, "RC Format:");
    auto& row_letter =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboRowLetter", 1250, 1970, 600, 315);
    auto& column_letter =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboColLetter", 1900, 1970, 600, 315);
    row_letter.style = 2;
    column_letter.style = 2;
    // A small picture of a worksheet's corner: the fixed row and column, the bar above.
    Place<ui::PictureBox>(form, ControlKind::PictureBox, "picXLBar", 2760, 120, 1350, 150);
    // These pictures are sized to the grid's fixed cells: 120 wide and 75 high as set in
    // LoadExcel. The row strip therefore starts at 2760 + 120 = 2880, and the column strip at 270
    // + 75 = 345 with a height of 4 * 75 = 300. A change to the grid's sizes has to be made here
    // too.
    Place<ui::PictureBox>(form, ControlKind::PictureBox, "picFixedCorner", 2760, 270, 120, 75);
    Place<ui::PictureBox>(form, ControlKind::PictureBox, "picFixedRow", 2880, 270, 1230, 75);
    Place<ui::PictureBox>(form, ControlKind::PictureBox, "picFixedCol", 2760, 345, 120, 300);
    Place<ui::Grid>(form, ControlKind::Grid, "MyGrid", 2760, 270, 1350, 560);
    Place<ui::Label>(form, ControlKind::Label, "lblCol", 2760, 960, 800, 255, "Column:");
    auto& column =
        Place<ui::ScrollBar>(form, ControlKind::HScrollBar, "hsbCol", 2760, 1240, 1900, 255);
    Place<ui::Label>(form, ControlKind::Label, "lblColVal", 3600, 960, 600, 255, "A");
    Place<ui::Label>(form, ControlKind::Label, "lblRow", 2760, 1610, 800, 255, "Row:");
    auto& row = Place<ui::ScrollBar>(form, ControlKind::VScrollBar, "vsbRow", 4800, 960, 255, 1200);
    Place<ui::Label>(form, ControlKind::Label, "lblRowVal", 3600, 1610, 900, 255, "1");
    auto& range = Place<ui::Frame>(form, ControlKind::Frame, "fraRange", 120, 2500, 4900, 1000,
                                   "Destination Cell Range");
    Place<ui::Label>(form, ControlKind::Label, "lblFrom", 150, 400, 700, 255, "From:", &range);
    Place<ui::Label>(form, ControlKind::Label, "lblFromCell", 900, 400, 1200, 255, "A1", &range);
    Place<ui::Label>(form, ControlKind::Label, "lblTo", 2400, 400, 700, 255, "To:", &range);
    Place<ui::Label>(form, ControlKind::Label, "lblToCell", 3100, 400, 1200, 255, "A1", &range);
    auto& ok = PlaceOkCancel(form, 5500, 150).ok;
    // The lower ends are set before the values, so 1 is already in range. The upper ends wait for
    // ActivateExcel, which knows the block's size.
    column.min = row.min = 1;
    column.SetValue(1);
    row.SetValue(1);
    column.large_change = 10;
    row.large_change = 20;
    // The labels follow the bars while they move; the range and picture when they settle.
    column.events.Scroll = [&form, &column] {
        form.Get("lblColVal").caption = ColumnLetters(column.value(), 0);
    };
    row.events.Scroll = [&form, &row] {
        form.Get("lblRowVal").caption = std::to_string(row.value());
    };
    column.events.Change = [&form, w] { ShowTarget(form, *w); };
    row.events.Change = [&form, w] { ShowTarget(form, *w); };
    ok.events.Click = [&form, w] { SendToExcel(form, *w); };
    // Letters and grid are prepared at load, before the window is shown. What can close the window
    // again is left to Activate.
    form.events.Load = [&form, &env] { LoadExcel(form, env); };
    form.events.Activate = [&form, w] {
        if (w->listed) return;
        // Set before the work, which can put up boxes, so that a nested activation does not
        // measure and list a second time.
        w->listed = true;
        if (!ActivateExcel(form, *w)) ui::App().Unload(form);
    };
}

}  // namespace

void RegisterDdeForms(DialogEnvironment& env);
// Registers the three design functions under their form names; they run when a form is loaded, not
// here. They keep env by reference, so the caller must keep it alive until the last of these forms
// is unloaded.
void RegisterDdeForms(DialogEnvironment& env) {
    ui::App().RegisterForm(OtherDdeFormName, [&env](ui::Form& form) { DesignOtherDde(form, env); });
    ui::App().RegisterForm(WordDdeFormName, [&env](ui::Form& form) { DesignWordDde(form, env); });
    ui::App().RegisterForm(ExcelDdeFormName, [&env](ui::Form& form) { DesignExcelDde(form, env); });
}

}  // namespace quorin::frontend::dialogs
