// SendData and frmMSMail: series or expressions fetched over the session's current period, laid
// out as a grid of text cells, and a selected block sent to the clipboard, a PRN file, a
// program of ours by DDE or a mail. The layout is send_grid's; this unit owns the windows, the
// retrieval and the delivery.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/dialogs/transfer/send_grid.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/dialogs/transfer/transfer_texts.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/send_data.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;
namespace fs = std::filesystem;

// Serves as the form's caption, the title of the boxes shown through Box and the title handed to
// the panels window.
constexpr const char* Caption = "Send Series Data";
constexpr int HelpContext = 15700;
// Compared with last - first, so a difference of exactly 1460 still passes and 1461 is refused.
constexpr int MaxPeriods = 1460;
constexpr const char* NoData = "(no data)";
// These strings are both what the list shows and what SendSelectionOut compares against, so a
// renamed entry must be renamed there or in DdeForms too. The first one is the choice preselected
// at load.
constexpr const char* Destinations[] = {"Clipboard", "File", "Excel", "WinWord", "Other DDE"};
// Kept apart from the fixed destinations because it joins the list only when MailOffered says so.
constexpr const char* MailDestination = "MS-Mail";
// The DDE sender windows by destination; a destination whose window is not there is refused.
constexpr std::pair<const char*, const char*> DdeForms[] = {
    {"Excel", "ExcelDDE"}, {"WinWord", "WordDDE"}, {"Other DDE", "OtherDDE"}};

// The state of one SendData window, created at design time and shared by its event handlers. It
// holds the environment by reference, so the environment must outlive the window, while the ports
// are its own copy.
struct send_state {
    send_state(DialogEnvironment& e, TransferPorts p) : env(e), ports(std::move(p)) {}
    DialogEnvironment& env;
    TransferPorts ports;
    // What the engine had when the window loaded; UnloadSendData goes back to these values.
    std::string initial_frequency, initial_first, initial_last;
    // What this window last asked the engine for. They start equal to the initial values, so a
    // window that changed nothing sends nothing when it unloads.
    std::string applied_frequency, applied_first, applied_last;
    int decimals = 2;
    // One line per retrieved item, as name, tab, values and CR LF. Empty means there is nothing to
    // lay out, and Relayout relies on that.
    std::string rows;
    // The heading line that goes with rows: the first date line an item yielded, or a bare NAME
    // line when none did.
    std::string date_line;
    int frequency = 0;
    // True while the code itself writes the names box, so that the Change handler does not take it
    // for typing.
    bool suppress = false;
};

int Box(const std::string& text, std::uint32_t style) {
    return platform::ShowMessageBox(text, Caption, style);
}

ui::TextBox& Names(ui::Form& form) {
    return form.Get<ui::TextBox>("txtNames");
}
ui::Grid& Grid(ui::Form& form) {
    return form.Get<ui::Grid>("grdData");
}
ui::ListBox& DestinationList(ui::Form& form) {
    return form.Get<ui::ListBox>("lstDestination");
}
bool Checked(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name).value() != 0;
}

// Writes the names without waking the Retrieve button: the Change handler looks at suppress before
// it enables anything. Use this rather than SetText when the names come from code.
void SetNames(ui::Form& form, send_state& state, const std::string& text) {
    state.suppress = true;
    Names(form).SetText(text);
    state.suppress = false;
}

// Switches the grid, its labels, the destination list and Send as one group, so the "(no data)"
// placeholder cannot be sent as if it were data.
void EnableSending(ui::Form& form, bool on) {
    for (const char* name : {"grdData", "lblData", "lblDestination", "lstDestination", "btnSend"})
        form.Get(name).SetEnabled(on);
}

// Leaves a single placeholder cell. The fixed rows and columns go to zero first, so no fixed count
// is left over a grid of one row and one column. It does not touch state.rows; callers clear that
// themselves.
void ClearGrid(ui::Form& form) {
    ui::Grid& grid = Grid(form);
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    grid.SetRows(1);
    grid.SetCols(1);
    grid.SetRowHeight(0, 220);
    grid.SetColWidth(0, 1690);
    grid.SetTextMatrix(0, 0, NoData);
    EnableSending(form, false);
}

// Changes only A to Z; other bytes, such as those of accented letters, pass through whatever the
// locale.
std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// When there is no space, find gives npos and substr then returns the whole trimmed text.
std::string FirstWord(const std::string& text) {
    const std::string trimmed = Trim(text);
    return trimmed.substr(0, trimmed.find(' '));
}

// Reads the check boxes and the orientation at the moment of the call, so the grid and the file or
// mail text follow the controls as they stand then. Formatted dates count only while dates are
// included.
send_layout Layout(ui::Form& form, const send_state& state) {
    send_layout layout;
    layout.names = Checked(form, "chkNames");
    layout.dates = Checked(form, "chkDates");
    layout.format_dates = layout.dates && Checked(form, "chkFmtDates");
    layout.quotes = Checked(form, "chkQuotes");
    layout.names_across = form.Get<ui::OptionButton>("optNamesAcross").value();
    layout.decimals = state.decimals;
    layout.frequency = state.frequency;
    return layout;
}

// Splits at CR LF and then at tabs: "a\tb\r\nc\r\n" gives the rows {a, b} and {c}. A closing line
// break adds no empty row, and an empty line in the middle becomes a row with one empty cell, so a
// row always has a front cell.
std::vector<std::vector<std::string>> TableCells(const std::string& text) {
    std::vector<std::vector<std::string>> table;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> cells;
        const std::string line = text.substr(start, end - start);
        std::size_t from = 0;
        while (true) {
            const std::size_t tab = line.find('\t', from);
            // With no further tab the count is npos, which takes the rest of the line as the last
            // cell.
            cells.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        table.push_back(std::move(cells));
        // Skips the two characters of the line break. After a last line without one, this lands
        // past the end and stops the loop.
        start = end + 2;
    }
    return table;
}

// Builds the grid from the rows already held, without asking the engine again. That is why a
// change of orientation, quotes or dates can call it directly. The names go in as typed in the
// box, the decimals and frequency through the layout.
void FillGrid(ui::Form& form, const send_state& state) {
    const send_layout layout = Layout(form, state);
    const std::string text =
        LayoutSendGrid(state.rows, Names(form).text(), state.date_line, layout);
    const auto table = TableCells(text);
    if (table.empty()) {
        ClearGrid(form);
        return;
    }
    ui::Grid& grid = Grid(form);
    const int rows = static_cast<int>(table.size());
    // The first line sets the number of columns. Shorter lines are filled up with empty cells and
    // longer ones are cut.
    const int cols = static_cast<int>(table.front().size());
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    grid.SetRows(rows);
    grid.SetCols(cols);
    for (int r = 0; r < rows; ++r) {
        grid.SetRowHeight(r, 220);
        for (int c = 0; c < cols; ++c)
            grid.SetTextMatrix(r, c, c < static_cast<int>(table[r].size()) ? table[r][c] : "");
    }
    for (int c = 0; c < cols; ++c) {
        grid.SetColAlignment(c, 2);
        // With 2 decimals a column is 2 * 100 + 800 = 1000 wide, the base width that the name
        // columns below may override.
        grid.SetColWidth(c, state.decimals * 100 + 800);
    }
    // Names run down the first column here, so that column alone is fitted to the longest one:
    // LOG(GDP) has 8 characters and gives 8 * 100 + 300 = 1100.
    if (layout.names && !layout.names_across) {
        std::size_t longest = 0;
        for (const auto& line : table)
            longest = std::max(longest, line.front().size());
        grid.SetColAlignment(0, 0);
        grid.SetColWidth(0, static_cast<int>(longest) * 100 + 300);
    } else if (layout.names) {
        // Names are headings here, and a column is widened only where its heading needs more than
        // the base width. At 2 decimals GDP wants 600 and stays at 1000, while LOG(GDP) gets 1100.
        for (int c = 0; c < cols; ++c) {
            const int wanted = static_cast<int>(table[0][c].size()) * 100 + 300;
            if (grid.ColWidth(c) < wanted) grid.SetColWidth(c, wanted);
        }
    }
    // With names across, the dates stand in column 0 and are aligned like the names in the other
    // orientation.
    if (layout.names_across && layout.dates) grid.SetColAlignment(0, 0);
    grid.SetRow(0);
    grid.SetCol(0);
    EnableSending(form, true);
}

// The item as the grid names it: without its bank ("log(bk:gdp)" gives "log(gdp)").
std::string DisplayName(const std::string& item) {
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) return item;
    const std::size_t paren = item.find('(');
    // The text before the colon is kept only up to an opening parenthesis that precedes it, so a
    // plain "bk:gdp" has no front part and gives "gdp".
    std::string front =
        paren != std::string::npos && paren < colon ? item.substr(0, paren + 1) : "";
    return front + item.substr(colon + 1);
}

// Works in two passes. The first replaces each #list by its members and writes the result back to
// the names box; the second computes the items one by one and gathers their lines in state.rows.
// The old rows are dropped at the start, so a failed retrieval never leaves them to be laid out
// again.
void RetrieveSeriesData(ui::Form& form, send_state& state) {
    ServerSession& session = state.env.session;
    state.rows.clear();
    state.date_line.clear();
    const std::string typed = Names(form).text();
    std::string joined;
    const int count = CountListItems(typed, ',');
    for (int k = 1; k <= count; ++k) {
        std::string item = Trim(NthListItem(k, typed, ','));
        // A leading # asks for the members of a list: "gdp, #ml" with ML holding CPI and GDP
        // becomes "gdp,cpi,gdp", duplicates kept. A list that cannot be read stays as typed and
        // goes on to the second pass like any other item.
        if (!item.empty() && item.front() == '#') {
            std::int16_t members = 0, status = 0;
            const std::string list = Trim(ServerEnumList(session, item.substr(1), members, status));
            if (status == 0 && !list.empty()) item = LowerCase(list);
        }
        if (!joined.empty()) joined += ',';
        joined += item;
    }
    SetNames(form, state, joined);

    std::string failed;
    bool have_frequency = false;
    std::int32_t first_frequency = 0;
    // Counted again because an expanded list can have added items.
    const int items = CountListItems(joined, ',');
    for (int k = 1; k <= items; ++k) {
        const std::string item = Trim(NthListItem(k, joined, ','));
        std::int32_t frequency = 0, first = 0, last = 0;
        std::int16_t first_index = 0, last_index = 0, values = 0, status = 0;
        const std::string line = ServerCompute(session, item, "NA", 7, 0, 0, 0, frequency, first,
                                               last, first_index, last_index, values, status);
        // A negative status ends the whole retrieval and empties the grid. A positive one, further
        // down, only puts the item among the failed names.
        if (status < 0) {
            Box("Error retrieving data.\rThe engine answered " + std::to_string(status) + ".",
                platform::BoxIconWarning);
            state.rows.clear();
            state.date_line.clear();
            ClearGrid(form);
            return;
        }
        // The grid is left showing what it had before, but rows is empty, so a later click on a
        // layout option does not redraw it.
        if (status == 0 && last - first > MaxPeriods) {
            Box("Period too long.", platform::BoxIconError);
            state.rows.clear();
            state.date_line.clear();
            return;
        }
        // Failed names are gathered and reported in one box after the loop, so one bad name does
        // not hold back the others.
        if (status != 0 || Trim(line).empty()) {
            if (!failed.empty()) failed += ',';
            failed += item;
            continue;
        }
        // The first item that succeeds sets the frequency the others must share, since they all
        // stand under one date line.
        if (!have_frequency) {
            have_frequency = true;
            first_frequency = frequency;
        } else if (frequency != first_frequency) {
            Box("Mixed frequency data retrieval not implemented.", platform::BoxIconWarning);
            state.rows.clear();
            state.date_line.clear();
            // Leaves the loop instead of returning, so the failed names met so far are still
            // reported and the empty rows lead to ClearGrid.
            break;
        }
        std::string values_line = line;
        // A line from the engine may lack its break; without one the next item's name would run on
        // in the same row.
        if (values_line.size() < 2 || values_line.compare(values_line.size() - 2, 2, "\r\n") != 0)
            values_line += "\r\n";
        state.rows += DisplayName(item) + "\t" + values_line;
        // One date line serves all items, so it is asked for until an item yields one and not
        // again after that.
        if (state.date_line.empty()) {
            // The dates come as the "senddata" service fetches them; an expression the engine
            // does not export leaves them to the next item.
            bool dates_failed = false;
            SessionSendDataSource source(session);
            state.date_line = source.DatesLine(item, "NA", frequency, dates_failed);
        }
        state.frequency = frequency;
    }
    // Keeps a heading line above the values when no item gave dates.
    if (!state.rows.empty() && state.date_line.empty()) state.date_line = "NAME\r\n";
    if (!failed.empty()) Box("Retrieve failed for Series " + failed, platform::BoxIconWarning);
    if (state.rows.empty())
        ClearGrid(form);
    else
        FillGrid(form, state);
}

// Turns the button off after the attempt, whatever came of it. It comes back when the user edits
// the names to something not empty. GeneralOptions calls RetrieveSeriesData directly and so leaves
// the button as it is.
void Retrieve(ui::Form& form, send_state& state) {
    RetrieveSeriesData(form, state);
    form.Get("btnRetrieve").SetEnabled(false);
}

// ---- sending

std::string SelectedBlock(ui::Grid& grid) {
    // Both ends of the selection count, and the last row gets a line break too: a single cell
    // holding 1.50 gives "1.50\r\n".
    std::string block;
    for (int r = grid.sel_start_row(); r <= grid.sel_end_row(); ++r) {
        for (int c = grid.sel_start_col(); c <= grid.sel_end_col(); ++c) {
            if (c > grid.sel_start_col()) block += '\t';
            block += grid.TextMatrix(r, c);
        }
        block += "\r\n";
    }
    return block;
}

// Writes the whole text or nothing: a failed write leaves no partial file behind.
bool WriteWhole(const std::string& path, const std::string& text) {
    return platform::ReplaceFileWhole(path, text);
}

// Takes the text by value because the file version differs from the one sent elsewhere: labels and
// names are shortened here, while the clipboard gets the block as selected. A cancelled dialog
// ends it without a message.
void SendToFile(ui::Form& form, const send_state& state, std::string text, bool single) {
    ui::CommonDialog dialog;
    dialog.dialog_title = "Save File As";
    dialog.filter = "PRN files (*.PRN)|*.PRN|All Files (*.*)|*.*";
    dialog.filter_index = 1;
    dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist;
    dialog.ShowSave();
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    const send_layout layout = Layout(form, state);
    // At frequency 100 a label such as 200101 is written as 2001, unless the user asked for
    // formatted dates.
    if (state.frequency == 100 && !layout.format_dates) text = ShortenAnnualLabels(text);
    // Names lose their version in the file, so GDP.A is written as GDP. The orientation tells
    // where the names stand, and the quotes flag how they are wrapped.
    if (layout.names) text = StripVersionSuffixes(text, layout.names_across, layout.quotes);
    // The block already ends with a line break, so the added one closes the file with an empty
    // line.
    if (!WriteWhole(dialog.file_name, text + "\r\n")) {
        Box("Could not write the file " + dialog.file_name + " .", platform::BoxIconWarning);
        return;
    }
    Box(std::string(single ? "Single cell output to File " : "Selected data output to File ") +
            dialog.file_name + " .",
        platform::BoxIconInformation);
}

// Shows the chooser modally and reads the choice from its tag, 1 to 4, or 0 for none. The
// chooser's buttons hide it rather than unload it, because the tag must still be there afterwards;
// this function then unloads it.
int ChooseMailMethod() {
    ui::Form& chooser = ui::App().LoadForm(MailMethodFormName);
    chooser.Show(true);
    int method = 0;
    // Looked up again by name, since the form may have been unloaded while it was shown and the
    // earlier reference would then be stale.
    if (ui::Form* still = ui::App().FindForm(MailMethodFormName); still && still->loaded()) {
        method = std::atoi(still->tag.c_str());
        ui::App().Unload(*still);
    }
    return method;
}

// The dump commands of the names for methods 3 and 4; false when the user gave up.
bool BuildDumpText(ui::Form& form, send_state& state, bool blank_controls, std::string& text) {
    // The names come from the box and not from the grid selection, so the whole objects are dumped
    // whatever cells are marked.
    const std::string names = Names(form).text();
    const int count = CountListItems(names, ',');
    for (int k = 1; k <= count; ++k) {
        std::string item = NthListItem(k, names, ',');
        // The explicit length of 5 puts the NUL character in the set; without it the string would
        // end before the NUL and leave such bytes on the name.
        const std::size_t a = item.find_first_not_of(std::string(" \t\r\n\0", 5));
        const std::size_t b = item.find_last_not_of(std::string(" \t\r\n\0", 5));
        item = a == std::string::npos ? "" : item.substr(a, b - a + 1);
        // A parenthesis or an arithmetic sign marks an expression. Answering Yes does not skip it:
        // the dump is still tried, and a failure brings the next box.
        if (item.find_first_of("()+-*/") != std::string::npos &&
            Box("Cannot dump-send expressions : " + UpperCase(item) + "\rContinue?",
                platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerNo)
            return false;
        std::int16_t status = 0;
        std::string dump = DumpObjectText(state.env.session, 2, item, status);
        if (status != 0 || dump.empty()) {
            const std::string message = "Error retrieving object : " + UpperCase(item) +
                                        "\rNote : Can not dump more than 500 observations.\r";
            // With a single name there is nothing to go on with, so the error is stated without a
            // question.
            if (count == 1) {
                Box(message, platform::BoxIconWarning);
                return false;
            }
            if (Box(message + "              Continue?",
                    platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerNo)
                return false;
            continue;
        }
        // Line breaks inside the dump become spaces too, as CR and LF are below 20. The cast keeps
        // bytes above 127 from counting as negative and being blanked. The breaks between dumps
        // are added afterwards and survive.
        if (blank_controls)
            for (char& c : dump)
                if (static_cast<unsigned char>(c) < 20 || c == '!') c = ' ';
        text += dump + "\r\n\r\n";
    }
    return true;
}

// Methods 1 and 2 send the selected grid block, 3 and 4 the dumps of the names; the even ones go
// as an attachment. Any other number, such as the 0 of a closed chooser, sends nothing. For 1 and
// 2 the selection must already be stored in SendSelection.
void MailSeriesData(ui::Form& form, send_state& state, int method) {
    if (method < 1 || method > 4) return;
    std::string text;
    if (method <= 2) {
        text = SendSelection().text;
        const send_layout layout = Layout(form, state);
        if (layout.names) text = StripVersionSuffixes(text, layout.names_across, layout.quotes);
    } else if (!BuildDumpText(form, state, method == 3, text)) {
        return;
    }
    // The dump methods come here empty when each dump failed and the user chose to go on.
    if (text.empty() && Box("Nothing to send.\r    Continue?",
                            platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerNo)
        return;
    const bool attach = method == 2 || method == 4;
    // The current directory stands in when there is no temporary one.
    const std::string scratch = TempDirectory();
    const int result = SendSeriesMail(text, attach, scratch.empty() ? "." : scratch);
    if (!MailResultAccepted(result)) Box(kMailError, platform::BoxIconWarning);
}

// Takes the selected block and hands it to the destination chosen in the list. Send and a double
// click on a destination both come here.
void SendSelectionOut(ui::Form& form, send_state& state) {
    ui::ListBox& list = DestinationList(form);
    const std::string destination = list.list_index() >= 0 ? list.List(list.list_index()) : "";
    ui::Grid& grid = Grid(form);
    const std::string text = SelectedBlock(grid);
    // Decides the wording of the messages and is stored with the selection; the text itself is
    // built the same way for one cell or many.
    const bool single =
        grid.sel_start_row() == grid.sel_end_row() && grid.sel_start_col() == grid.sel_end_col();
    // Mail is let through with a blank selection because its dump methods work from the names and
    // not from the grid.
    if (Trim(text).empty() && destination != MailDestination) {
        Box("No Series data is selected.", platform::BoxIconError);
        form.SetFocus(Names(form));
        return;
    }
    // Stored before the destinations are told apart, since MailSeriesData takes its text from here
    // and not as an argument.
    SendSelection().text = text;
    SendSelection().single_cell = single;
    if (destination == "Clipboard") {
        ui::TheClipboard().Clear();
        ui::TheClipboard().SetText(text);
        Box(single ? "Single cell output to Clipboard." : "Selected data output to Clipboard.",
            platform::BoxIconInformation);
    } else if (destination == "File") {
        SendToFile(form, state, text, single);
    } else if (destination == MailDestination) {
        MailSeriesData(form, state, ChooseMailMethod());
    } else {
        for (const auto& [name, window] : DdeForms) {
            if (destination != name) continue;
            // Asked before loading, so a missing sender window ends in a message rather than an
            // attempt to load it.
            if (!ui::App().HasDesign(window)) {
                Box("DDE Link to " + destination + " failed.", platform::BoxIconWarning);
                return;
            }
            ui::App().LoadForm(window).Show(true);
            // The window may have unloaded itself while it was shown, so it is looked up again and
            // unloaded only if it is still there.
            if (ui::Form* still = ui::App().FindForm(window); still && still->loaded())
                ui::App().Unload(*still);
        }
    }
}

// ---- frequency and period

bool RunQuiet(send_state& state, const std::string& command) {
    bool failed = false;
    // With no run port nothing is sent and the call counts as a success.
    if (state.env.ports.run) state.env.ports.run(command, 3, failed);
    return !failed;
}

// An empty frequency is ignored, so a value that could not be read is never sent. The display is
// refreshed after a failure as well, and only when the caller asks for it.
void SetFreq(send_state& state, const std::string& frequency, bool display) {
    if (frequency.empty()) return;
    if (!RunQuiet(state, "Set Frequency " + frequency + ";"))
        platform::ShowMessageBox("Could not set/restore frequency.", "", platform::BoxIconWarning);
    if (display && state.ports.show_current_frequency) state.ports.show_current_frequency();
}

// Needs both ends: with either one empty the engine's period is left alone.
void SetPer(send_state& state, const std::string& first, const std::string& last, bool display) {
    if (first.empty() || last.empty()) return;
    if (!RunQuiet(state, "Set Period " + first + " " + last + ";"))
        platform::ShowMessageBox("Could not set/restore period.", "", platform::BoxIconWarning);
    if (display && state.ports.show_current_period) state.ports.show_current_period();
}

// The general options window, then what it asked for: with "&Current Command" its frequency and
// period become the engine's (restored when this window unloads), and its decimals this one's.
void GeneralOptions(ui::Form& form, send_state& state) {
    if (state.env.ports.show_general_options && state.env.ports.slots)
        state.env.ports.show_general_options(*state.env.ports.slots);
    ui::Form* general = ui::App().FindForm("SetGenOptions");
    // The window stays loaded after it closes, and its tag tells whether it was accepted.
    // Otherwise nothing here changes.
    if (general == nullptr || !general->loaded() || general->tag != "OK") return;
    auto* current = dynamic_cast<ui::OptionButton*>(general->Find("optTarget", 0));
    if (current != nullptr && current->value()) {
        auto& list = general->Get<ui::ListBox>("lstFrequency");
        const std::string frequency =
            UpperCase(Trim(list.list_index() >= 0 ? list.List(list.list_index()) : ""));
        const std::string first = UpperCase(Trim(general->Get<ui::TextBox>("txtFirstPer").text()));
        const std::string last = UpperCase(Trim(general->Get<ui::TextBox>("txtLastPer").text()));
        // Only what differs from the last request is sent, the frequency before the period. If the
        // frequency stays ANNUAL and the period becomes 2002 to 2003, a single Set Period command
        // goes out.
        if (frequency != state.applied_frequency) SetFreq(state, frequency, false);
        if (first != state.applied_first || last != state.applied_last)
            SetPer(state, first, last, false);
        state.applied_frequency = frequency;
        state.applied_first = first;
        state.applied_last = last;
    }
    // Read before the options window is unloaded below, as general must not be used after that.
    state.decimals = std::atoi(general->Get<ui::TextBox>("txtDecimals").text().c_str());
    if (state.env.ports.unload_general_options) state.env.ports.unload_general_options();
    // The values are fetched anew, because the period may have changed and not just the number of
    // decimals.
    RetrieveSeriesData(form, state);
}

// Runs when the form loads: it notes the engine's frequency and period for the later restore,
// reads the decimals, and fills the destination list. It ends with an empty grid and with Retrieve
// off until names are typed.
void LoadSendData(ui::Form& form, send_state& state) {
    state.env.InitAppearance(form);
    ServerSession& session = state.env.session;
    std::int16_t status = 0;
    // Only the first word of the answer is kept, as this value goes back into a Set Frequency
    // command.
    state.initial_frequency = FirstWord(ServerAssign(session, "current frequency", status));
    state.initial_first = Trim(ServerAssign(session, "current period start", status));
    state.initial_last = Trim(ServerAssign(session, "current period end", status));
    state.applied_frequency = state.initial_frequency;
    state.applied_first = state.initial_first;
    state.applied_last = state.initial_last;
    form.help_context_id = HelpContext;
    const std::string settings = GetOptionSetting(session, "Report");
    state.decimals = 2;
    // The decimals are the fourth field of the setting, divided by semicolons. The default of 2
    // holds only when the whole setting is empty; a field that is no number gives 0.
    if (!settings.empty()) state.decimals = std::atoi(NthListItem(4, settings, ';').c_str());
    ui::ListBox& list = DestinationList(form);
    list.Clear();
    for (const char* d : Destinations)
        list.AddItem(d);
    if (MailOffered()) list.AddItem(MailDestination);
    list.SetListIndex(0);
    ClearGrid(form);
    form.Get("btnRetrieve").SetEnabled(false);
}

// Puts back the frequency and the period where GeneralOptions changed them, and here the displays
// of the current values are refreshed too.
void UnloadSendData(send_state& state) {
    state.rows.clear();
    if (state.applied_frequency != state.initial_frequency)
        SetFreq(state, state.initial_frequency, true);
    if (state.applied_first != state.initial_first || state.applied_last != state.initial_last)
        SetPer(state, state.initial_first, state.initial_last, true);
    state.env.session.Host().ClearCommandOptions();
}

// Without rows the placeholder stays, so the layout options can be clicked before a retrieval.
void Relayout(ui::Form& form, send_state& state) {
    if (!state.rows.empty()) FillGrid(form, state);
}

void DesignSendData(ui::Form& form, const std::shared_ptr<send_state>& state) {
    form.caption = Caption;
    form.border_style = 3;
    form.Resize(9000, 6600);
    Place<ui::Label>(form, ControlKind::Label, "lblNames", 120, 150, 1200, 255, "&Name(s):");
    auto& names = Place<ui::TextBox>(form, ControlKind::TextBox, "txtNames", 1320, 120, 4800, 315);
    auto& retrieve = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnRetrieve", 6300,
                                              90, 1200, 375, " &Retrieve");
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndex", 7620, 90,
                                           1200, 375, " &Index...");
    Place<ui::Label>(form, ControlKind::Label, "lblData", 120, 600, 3000, 255,
                     "&Select Range To Send:");
    auto& grid = Place<ui::Grid>(form, ControlKind::Grid, "grdData", 120, 870, 6000, 3600);
    (void)grid;
    Place<ui::Label>(form, ControlKind::Label, "lblDestination", 6300, 600, 2400, 255, "Send &To:");
    auto& destination =
        Place<ui::ListBox>(form, ControlKind::ListBox, "lstDestination", 6300, 870, 2520, 1600);
    auto& send = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnSend", 6300, 2600,
                                          1200, 375, "Send");
    auto& close = Place<ui::CommandButton>(form, ControlKind::CommandButton, "butClose", 7620, 2600,
                                           1200, 375, "Close");
    auto& panel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnPanel", 6300, 3100,
                                           1200, 375, "&Panel...");
    auto& general = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGenOptions",
                                             7620, 3100, 1200, 375, " &General...");
    auto& chk_names = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkNames", 120, 4650, 2000,
                                          300, "Include Na&mes");
    auto& chk_dates = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkDates", 120, 5000, 2000,
                                          300, "In&clude Dates");
    auto& chk_format = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkFmtDates", 2300, 5000,
                                           2000, 300, "&Format Dates");
    auto& chk_quotes = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkQuotes", 2300, 4650,
                                           2000, 300, "Include &Quotes");
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraOrientation", 4500, 4560, 2400,
                                   1000, "Data Orientation");
    auto& across = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optNamesAcross", 150,
                                           280, 2000, 300, "N&ames Across", &frame);
    auto& down = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optDatesAcross", 150,
                                         600, 2000, 300, "&Dates Across", &frame);
    // The starting values are set before the handlers are attached below, so they cause no layout
    // while the form is being built.
    chk_names.SetValue(1);
    chk_dates.SetValue(1);
    across.SetValue(true);
    send.SetDefault(true);

    // Each handler that needs the state keeps its own shared pointer, so the state lives as long
    // as the handlers do.
    const std::shared_ptr<send_state> s = state;
    names.events.Change = [&form, s] {
        if (!s->suppress) form.Get("btnRetrieve").SetEnabled(!Names(form).text().empty());
    };
    // While the names box has the focus, Send gives up being the default button, so Enter reaches
    // the KeyPress handler and retrieves instead of sending.
    names.events.GotFocus = [&send] { send.SetDefault(false); };
    names.events.LostFocus = [&send] { send.SetDefault(true); };
    names.events.KeyPress = [&form, s](int& ascii) {
        if (ascii != 13) return;
        // Enter is used up here, so the box does not act on it as well.
        ascii = 0;
        Retrieve(form, *s);
    };
    retrieve.events.Click = [&form, s] { Retrieve(form, *s); };
    index.events.Click = [&form, s] {
        if (!s->env.pick) return;
        // The request belongs to the environment and not to this window, so its fields are set
        // anew before each pick.
        SelectorRequest& request = s->env.selector;
        request.kind = 2;
        request.bank_scope = 0;
        request.flags = 6;
        const std::string picked = s->env.pick(request);
        if (picked.empty()) return;
        // The picked names replace what was typed and are retrieved at once.
        SetNames(form, *s, LowerCase(picked));
        Retrieve(form, *s);
    };
    panel.events.Click = [&form, s] {
        if (!s->ports.show_panels) return;
        const std::string before = Names(form).text();
        s->ports.show_panels(form, Caption);
        // The panels window is given this form and can change its names. Values fetched for the
        // old names are then dropped rather than shown under the new ones.
        if (Names(form).text() != before) {
            s->rows.clear();
            ClearGrid(form);
        }
    };
    general.events.Click = [&form, s] { GeneralOptions(form, *s); };
    send.events.Click = [&form, s] { SendSelectionOut(form, *s); };
    destination.events.DblClick = [&form, s] { SendSelectionOut(form, *s); };
    close.events.Click = [&form] { ui::App().Unload(form); };
    for (ui::Control* c :
         {static_cast<ui::Control*>(&chk_names), static_cast<ui::Control*>(&chk_quotes),
          static_cast<ui::Control*>(&chk_format), static_cast<ui::Control*>(&across),
          static_cast<ui::Control*>(&down)})
        c->events.Click = [&form, s] { Relayout(form, *s); };
    chk_dates.events.Click = [&form, s, &chk_dates, &chk_format] {
        const bool on = chk_dates.value() != 0;
        chk_format.SetEnabled(on);
        // Unticked as well as disabled, so the option does not come back ticked when dates are
        // included again.
        if (!on) chk_format.SetValue(0);
        Relayout(form, *s);
    };
    chk_format.SetEnabled(true);
    form.events.Load = [&form, s] { LoadSendData(form, *s); };
    form.events.Unload = [s](bool&) { UnloadSendData(*s); };
}

void DesignMailMethod(ui::Form& form) {
    form.caption = "MS-Mail";
    form.border_style = 3;
    form.Resize(6400, 3000);
    // The tag is the method number that ChooseMailMethod returns and MailSeriesData acts on.
    struct method_design {
        const char* name;
        const char* caption;
        const char* tag;
    };
    constexpr method_design Methods[] = {{"optGrid", "&Grid in Mail (PRN)", "1"},
                                         {"optGridFile", "G&rid in Mail File (PRN)", "2"},
                                         {"optDump", "&Dump in Mail (CMD)", "3"},
                                         {"optDumpFile", "D&ump in Mail File (CMD)", "4"}};
    int top = 150;
    for (const method_design& m : Methods) {
        auto& option = Place<ui::OptionButton>(form, ControlKind::OptionButton, m.name, 240, top,
                                               3000, 300, m.caption);
        // The handler gets a copy of its own, since m refers to a local array that is gone when
        // the click comes.
        const std::string tag = m.tag;
        option.events.Click = [&form, tag] { form.tag = tag; };
        top += 380;
    }
    Place<ui::Label>(form, ControlKind::Label, "lblNote", 240, 1800, 5900, 500,
                     "Note : There is a 1000 observations limit when using Dump methods.");
    auto& send = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnSend", 4800, 150,
                                          1200, 375, "Send");
    auto& close = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnClose", 4800, 630,
                                           1200, 375, "Close");
    send.SetDefault(true);
    close.SetCancel(true);
    // Hidden and not unloaded, so the caller can still read the tag.
    send.events.Click = [&form] { form.Hide(); };
    close.events.Click = [&form] {
        // Undoes an option already clicked, so Close sends nothing.
        form.tag = "0";
        form.Hide();
    };
    // Send without a chosen option therefore also gives 0.
    form.events.Load = [&form] { form.tag = "0"; };
}

}  // namespace

// One record for the whole program, created at the first call; a new send overwrites the last one.
send_selection& SendSelection() {
    static send_selection shared;
    return shared;
}

// The profile decides, and the search of PATH for an executable xdg-email only supplies the
// default when the profile has no entry. A profile value of 0 therefore hides mail even where the
// program is installed.
bool MailOffered() {
    bool installed = false;
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        std::size_t start = 0;
        while (start <= dirs.size() && !installed) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            // Empty entries in PATH are passed over and not read as the current directory.
            if (!dir.empty() && ::access((dir + "/xdg-email").c_str(), X_OK) == 0) installed = true;
            start = end + 1;
        }
    }
    return ProfileReadInt("Mail", "MAPI", installed ? 1 : 0, WindowsProfileName) != 0;
}

void RegisterSendDataForms(DialogEnvironment& env, const TransferPorts& ports);
void RegisterSendDataForms(DialogEnvironment& env, const TransferPorts& ports) {
    // The ports are copied into the registration but env is held by reference, so it must live as
    // long as the form can be opened. Each time the form is designed it gets a fresh state.
    ui::App().RegisterForm(SendDataFormName, [&env, ports](ui::Form& form) {
        DesignSendData(form, std::make_shared<send_state>(env, ports));
    });
    ui::App().RegisterForm(MailMethodFormName, [](ui::Form& form) { DesignMailMethod(form); });
}

}  // namespace quorin::frontend::dialogs
