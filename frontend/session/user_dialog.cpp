// User dialogs. The sheet file is read whole and checked before any cell is set, so a file cut
// short or naming a cell type the grid does not know changes nothing and shows its reason.
#include "frontend/session/user_dialog.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "frontend/session/client_requests.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// The first line of a sheet is this text, a TAB and the version. ParseSheet compares it exactly
// and SaveDialogSheet writes it, so a change here makes existing sheet files unreadable.
constexpr std::string_view SheetMagic = "QUORIN DIALOG SHEET";
// ParseSheet passes this as both the lowest and the highest value allowed, so no other version is
// accepted.
constexpr int SheetVersion = 1;
// Larger sheets than any dialog needs are refused rather than allocated.
constexpr int LargestSheet = 500;
// The upper limit for one column width or row height; 0 is allowed as well.
constexpr int LargestTwips = 1000000;
// CopyDialogCode cuts longer code texts to this length.
constexpr int CodeCellLength = 255;

// What one run of a dialog remembers: quiet while cells are filled, and the code cell of the
// control that closes it.
struct dialog_state {
    // While this is set, ButtonClicked does nothing, so filling a check box is not taken for a
    // click by the user.
    bool loading = false;
    bool failed = false;
    // Close writes this position and CollectDialogResult reads it. It counts from 1 in the code
    // sheet; at 0 no control has closed the dialog yet, and Cell returns an empty text for it.
    int code_col = 0;
    int code_row = 0;
};

// The key is the form's address, so an entry must go when its form is unloaded. Otherwise a later
// form at the same address would start with the old state.
std::map<const ui::Form*, dialog_state>& States() {
    static std::map<const ui::Form*, dialog_state> states;
    return states;
}

// The first call for a form creates its entry with the defaults. A reference stays good while
// entries for other forms come and go, but not after this form's Unload handler has run.
dialog_state& StateOf(const ui::Form& form) {
    return States()[&form];
}

// ---- the sheet file

struct sheet_cell {
    int col = 0;
    int row = 0;
    // 0 means that the file gives no type, and LoadDialogSheet then leaves the cell type unset.
    int type = 0;
    std::string type_text;
    std::string text;
};

// Everything read from the file waits here until the whole text has been accepted; only then does
// LoadDialogSheet touch the grid.
struct sheet_file {
    int cols = 0;
    int rows = 0;
    // Each pair is a column or row number and its size in twips, in file order, so a later record
    // for the same column or row wins.
    std::vector<std::pair<int, int>> widths, heights;
    std::vector<sheet_cell> cells;
};

// 0 belongs to the known types because SaveDialogSheet writes it for a cell that has a text but no
// type.
bool KnownCellType(int type) {
    switch (type) {
        case 0:
        case ui::CellEdit:
        case ui::CellFloat:
        case ui::CellInteger:
        case ui::CellStaticText:
        case ui::CellButton:
        case ui::CellCombo:
        case ui::CellPicture:
        case ui::CellCheckBox:
            return true;
        default:
            return false;
    }
}

// The fields are views into the line, so the text behind it must outlive them. Empty fields are
// kept, and an empty line gives one empty field, so the result has at least one entry.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// The whole text must be the number: "12x" stops at the x and is refused, as are an empty text and
// a leading blank. A number outside the range has already been stored in value when false comes
// back, so callers must not use it then.
bool Number(std::string_view text, int lo, int hi, int& value) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end && value >= lo && value <= hi;
}

// Undoes Escape. On failure, out holds the part read so far.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is an error.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 't':
                out += '\t';
                break;
            case 'n':
                // A line break in a cell is a CR LF pair in memory, whatever line ends the sheet
                // file itself uses.
                out += "\r\n";
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return false;
        }
    }
    return true;
}

// TABs and line breaks would otherwise split a record, since they separate the fields and lines of
// the file. A lone LF is written like a CR LF pair and so comes back as a pair; a lone CR is
// copied as it is.
std::string Escape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\n";
            // Skips the LF of the pair, which would otherwise be written as a second line break.
            ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Goes through the lines once and stops at the first error. SIZE must come before WIDTH, HEIGHT
// and CELL, because their positions are checked against it. When false comes back, sheet may be
// partly filled and must be dropped.
bool ParseSheet(std::string_view text, sheet_file& sheet, std::string& error) {
    int line_number = 0;
    bool have_size = false;
    bool ended = false;
    // Returns false, so an error can be set and handed back in one statement. The line number
    // counts blank and comment lines too, and so matches what an editor shows.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line_number) + ": " + why;
        return false;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        // Lines may end with LF or CR LF; without this, the last field of each line would keep the
        // CR.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // After END only empty lines are accepted; even a comment there is an error.
        if (ended) {
            if (!line.empty()) return fail("text after END");
            continue;
        }
        // The heading must be on the very first line, so no comment or empty line can come before
        // it.
        if (line_number == 1) {
            const auto fields = SplitTabs(line);
            int version = 0;
            if (fields.size() != 2 || fields[0] != SheetMagic ||
                !Number(fields[1], SheetVersion, SheetVersion, version))
                return fail("not a dialog sheet of version 1");
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        const auto fields = SplitTabs(line);
        const std::string_view word = fields[0];
        // END with further fields does not match here and ends up as an unknown record.
        if (word == "END" && fields.size() == 1) {
            ended = true;
        } else if (word == "SIZE") {
            // A second SIZE is refused, since records already accepted were checked against the
            // first.
            if (have_size || fields.size() != 3 ||
                !Number(fields[1], 1, LargestSheet, sheet.cols) ||
                !Number(fields[2], 1, LargestSheet, sheet.rows))
                return fail("SIZE needs one pair of columns and rows from 1 to 500");
            have_size = true;
        } else if (word == "WIDTH" || word == "HEIGHT") {
            int at = 0, twips = 0;
            // The column or row number must lie from 1 to this limit, while the size may be 0.
            const int most = word == "WIDTH" ? sheet.cols : sheet.rows;
            if (!have_size || fields.size() != 3 || !Number(fields[1], 1, most, at) ||
                !Number(fields[2], 0, LargestTwips, twips))
                return fail(std::string(word) + " outside the sheet");
            (word == "WIDTH" ? sheet.widths : sheet.heights).emplace_back(at, twips);
        } else if (word == "CELL") {
            // The six fields are the word, column, row, type, type text and text. Empty texts
            // still need their TABs: CELL, 2, 3, 0, an empty field and "Name" puts "Name" in
            // column 2 of row 3 without a type.
            sheet_cell cell;
            if (!have_size || fields.size() != 6 || !Number(fields[1], 1, sheet.cols, cell.col) ||
                !Number(fields[2], 1, sheet.rows, cell.row))
                return fail("CELL outside the sheet or without its six fields");
            if (!Number(fields[3], 0, 99, cell.type) || !KnownCellType(cell.type))
                return fail("unknown cell type " + std::string(fields[3]));
            if (!Unescape(fields[4], cell.type_text) || !Unescape(fields[5], cell.text))
                return fail("a backslash stands before no known character");
            sheet.cells.push_back(std::move(cell));
        } else {
            return fail("unknown record " + std::string(word));
        }
    }
    if (line_number == 0) return fail("empty file");
    if (!have_size) return fail("no SIZE");
    // END is what tells a complete file from one cut off between two records.
    if (!ended) return fail("the file ends before END");
    return true;
}

// ---- the dialog's cells

std::string Cell(const ui::Spread& sheet, int col, int row) {
    // Positions often come from the sheet's own contents, so one outside the grid reads as empty
    // instead of reaching GetText.
    if (col < 1 || row < 1 || col > sheet.max_cols() || row > sheet.max_rows()) return "";
    return sheet.GetText(col, row);
}

// Reads the number at the start of the trimmed text, so "12 x" gives 12. An empty cell, other text
// or a number too large for an int gives 0, because from_chars then leaves the value alone.
int CellNumber(const ui::Spread& sheet, int col, int row) {
    const std::string text = Trim(Cell(sheet, col, row));
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Column and row count from 1 within the dialog grid as TrimDialogGrid leaves it, and the same
// pair finds the control's cell in the code sheet.
struct control_entry {
    std::string name;
    int col = 0;
    int row = 0;
};

// Reads the list again on each call and leaves out rows without a name, such as the single blank
// row kept for a dialog without controls.
std::vector<control_entry> Controls(const ui::Form& form) {
    const auto& list = form.Get<ui::Spread>("sprdControls");
    std::vector<control_entry> controls;
    for (int row = 1; row <= list.max_rows(); ++row) {
        control_entry c{Trim(list.GetText(1, row)), CellNumber(list, 2, row),
                        CellNumber(list, 3, row)};
        if (c.name.empty()) continue;
        controls.push_back(std::move(c));
    }
    return controls;
}

// A code cell holds fields split by "|": 1 is the dialog's answer, 2 the variables for the initial
// value, 3 the word that makes the control close the dialog, 4 the variable for the result and 5
// the settings made by a click.
std::string CodeField(const ui::Form& form, int col, int row, int field) {
    return NthField(field, Cell(form.Get<ui::Spread>("sprdCode"), col, row), '|');
}

// For variable X and value 5 the engine is sent "#X=5".
void Assign(ServerSession& session, const std::string& variable, const std::string& value) {
    std::int16_t status = 0;
    ServerAssign(session, "#" + variable + "=" + value, status);
}

// A variable's value, without its outer quotes; false when it cannot be read.
bool ReadVariable(ServerSession& session, const std::string& variable, std::string& value) {
    std::int16_t status = 0;
    const std::string text = ServerAssign(session, "#" + variable, status);
    // The caller's value is left as it was, and the cell then keeps the text from the sheet.
    if (status != 0) return false;
    value = StripQuotes(text);
    return true;
}

// The position is stored first because CollectDialogResult looks up the closing control there. The
// form is hidden last, so its tag is already set when RunUserDialog goes on after Show.
void Close(ServerSession& session, ui::Form& form, int col, int row) {
    dialog_state& state = StateOf(form);
    state.code_col = col;
    state.code_row = row;
    CollectDialogResult(session, form, true);
    form.Hide();
}

// A click on a button or check box that does not close the dialog sets other controls.
void ApplyClickSettings(ui::Form& form, int col, int row) {
    auto& design = form.Get<ui::Spread>("sprdDesign");
    // For example, "A=1~B=-" sets A to 1 and switches B over.
    const std::string settings = CodeField(form, col, row, 5);
    if (settings.empty()) return;
    const std::vector<control_entry> controls = Controls(form);
    for (int i = 1, n = CountFields(settings, '~'); i <= n; ++i) {
        const std::string item = NthField(i, settings, '~');
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = UpperCase(Trim(item.substr(0, equals)));
        const std::string value = Trim(item.substr(equals + 1));
        if (name.empty()) continue;
        // The search does not stop at a match, since one name can stand for a whole group of
        // controls.
        for (const control_entry& c : controls) {
            // The clicked control keeps its own state, so "G=0" in the code of G.1 clears the
            // other members of G only.
            if (c.col == col && c.row == row) continue;
            const std::string upper = UpperCase(c.name);
            // A member has the group's name followed at once by its first dot: G matches "G.1" but
            // neither "GX" nor "GX.1".
            const bool member = upper.size() > name.size() &&
                                upper.compare(0, name.size(), name) == 0 &&
                                upper.find('.') == name.size();
            if (upper != name && !member) continue;
            std::string wanted = value;
            // "-" switches a control over: a number other than 0 becomes 0, while 0 or an empty
            // cell becomes 1.
            if (value == "-") wanted = CellNumber(design, c.col, c.row) != 0 ? "0" : "1";
            if (design.GetText(c.col, c.row) != wanted) design.SetText(c.col, c.row, wanted);
        }
    }
}

// Any word in field 3 closes the dialog, though CollectDialogResult stores the values only for
// "OK". A control without such a word applies its click settings instead.
void ButtonClicked(ServerSession& session, ui::Form& form, int col, int row, int down) {
    if (StateOf(form).loading || down == 0) return;
    if (!CodeField(form, col, row, 3).empty()) {
        Close(session, form, col, row);
        return;
    }
    ApplyClickSettings(form, col, row);
}

// Enter and Esc close through the first control that closes with "OK" or "CANCEL".
void KeyDown(ServerSession& session, ui::Form& form, int& key) {
    if (key != ui::KeyReturn && key != ui::KeyEscape) return;
    const std::string wanted = key == ui::KeyReturn ? "OK" : "CANCEL";
    // The first match in list order wins. Without a match the key is left unchanged and the dialog
    // stays open.
    for (const control_entry& c : Controls(form)) {
        if (UpperCase(Trim(CodeField(form, c.col, c.row, 3))) != wanted) continue;
        // Cleared before closing, so the key counts as used and is not handled a second time.
        key = 0;
        Close(session, form, c.col, c.row);
        return;
    }
}

// The handlers keep references to the session, the form and the design grid, so the session must
// outlive the form.
void DesignUserDialog(ServerSession& session, ui::Form& form) {
    form.caption = "Dialogs";
    form.key_preview = true;
    auto& design = form.Add<ui::Spread>(ui::ControlKind::Spread, "sprdDesign");
    auto& code = form.Add<ui::Spread>(ui::ControlKind::Spread, "sprdCode");
    auto& list = form.Add<ui::Spread>(ui::ControlKind::Spread, "sprdControls");
    // These two sheets are only storage: the code texts and the list of controls, both found again
    // by name.
    code.visible = false;
    list.visible = false;
    // The columns are name, column and row, as Controls reads them.
    list.SetMaxCols(3);
    // The last two numbers are the cell being entered. Labels and pictures refuse it, so the
    // active cell stays on controls the user can work with; a target below 1 is no cell and is let
    // through.
    design.sheet_events.LeaveCell = [&design](int, int, int col, int row, bool& cancel) {
        if (col < 1 || row < 1) return;
        const int type = design.CellType(col, row);
        if (type == ui::CellStaticText || type == ui::CellPicture) cancel = true;
    };
    design.sheet_events.ButtonClicked = [&session, &form](int col, int row, int down) {
        ButtonClicked(session, form, col, row, down);
    };
    form.events.KeyDown = [&session, &form](int& key, int) { KeyDown(session, form, key); };
    form.events.Resize = [&design] {
        design.grid_show_horiz = !design.grid_show_horiz;
        design.grid_show_horiz = !design.grid_show_horiz;
    };
    // Closing from the window's menu is turned into hiding, because RunUserDialog still has to
    // read the tag and unloads the form itself. That unload comes with another mode and passes.
    form.events.QueryUnload = [&session, &form](bool& cancel, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        CollectDialogResult(session, form, false);
        cancel = true;
        form.Hide();
    };
    form.events.Unload = [&form](bool&) { States().erase(&form); };
}

// Columns N+4 onwards of rows 1 to M hold the code block.
void CopyDialogCode(ui::Form& form, int n, int m) {
    // Must run before TrimDialogGrid, which cuts these columns off. With n = 5 the dialog takes
    // columns 4 to 8 and the code starts at column 9, which is n + 3 + 1.
    const auto& design = form.Get<ui::Spread>("sprdDesign");
    auto& code = form.Get<ui::Spread>("sprdCode");
    code.SetMaxCols(n);
    code.SetMaxRows(m);
    ui::SpreadStyle length;
    length.max_length = CodeCellLength;
    code.SetStyle(-1, -1, length);
    // The sheet may end before the block does; the code cells beyond it are not filled, and those
    // controls simply have no code.
    for (int col = 1; col <= n && n + 3 + col <= design.max_cols(); ++col)
        for (int row = 1; row <= m; ++row)
            code.SetText(col, row, design.GetText(n + 3 + col, row).substr(0, CodeCellLength));
}

// From row 4 on, columns 1 to 3 hold a control's name, column and row; the rows above hold the
// dialog's own settings. A first pass counts the names to size the list, and the second copies
// them without gaps.
void CollectDialogControls(ui::Form& form) {
    const auto& design = form.Get<ui::Spread>("sprdDesign");
    auto& list = form.Get<ui::Spread>("sprdControls");
    int next = 0;
    for (int row = 4; row <= design.max_rows(); ++row)
        if (!design.GetText(1, row).empty()) ++next;
    list.SetMaxRows(std::max(next, 1));
    next = 0;
    for (int row = 4; row <= design.max_rows(); ++row) {
        if (design.GetText(1, row).empty()) continue;
        ++next;
        for (int col = 1; col <= 3; ++col)
            list.SetText(col, next, design.GetText(col, row));
    }
}

// The dialog grid moves from columns 4 to N+3 to columns 1 to N, and the sheet is cut there.
void TrimDialogGrid(ui::Spread& design, int n, int m) {
    // Going from left to right is what makes the move work in place: each column is read from
    // three further right, which has not been overwritten yet. Columns 1 to 3 are lost, so the
    // settings and the list of controls must have been read before.
    for (int col = 1; col <= n; ++col) {
        const int from = col + 3;
        design.SetColWidth(col, design.ColWidth(from));
        for (int row = 1; row <= m; ++row) {
            const std::string text = design.GetText(from, row);
            const ui::SpreadStyle style = design.CellStyle(from, row);
            // Cleared first, since a style may leave parts unset and the old cell's values would
            // then show through.
            design.ClearBlock(col, row, col, row, true);
            design.SetStyle(col, row, style);
            design.SetText(col, row, text);
        }
    }
    // The cut comes last, because the final source column is n + 3.
    design.SetMaxCols(n);
    design.SetMaxRows(m);
}

}  // namespace

// When false comes back, the sheet is unchanged and error gives the reason with its line number.
bool LoadDialogSheet(std::string_view text, ui::Spread& sheet, std::string& error) {
    sheet_file file;
    if (!ParseSheet(text, file, error)) return false;
    sheet.ClearBlock(-1, -1, -1, -1, true);
    // The size comes before the widths, heights and cells, which were checked against it and need
    // their columns and rows to exist.
    sheet.SetMaxCols(file.cols);
    sheet.SetMaxRows(file.rows);
    for (const auto& [col, twips] : file.widths)
        sheet.SetColWidth(col, twips);
    for (const auto& [row, twips] : file.heights)
        sheet.SetRowHeight(row, twips);
    for (const sheet_cell& cell : file.cells) {
        // A cell with neither a type nor a type text gets no style of its own, only its text.
        if (cell.type != 0 || !cell.type_text.empty()) {
            ui::SpreadStyle style;
            if (cell.type != 0) style.cell_type = cell.type;
            if (!cell.type_text.empty()) style.type_text = cell.type_text;
            sheet.SetStyle(cell.col, cell.row, style);
        }
        sheet.SetText(cell.col, cell.row, cell.text);
    }
    return true;
}

// Writes the form that ParseSheet reads, column by column. Cells without text, type and type text
// are left out, and texts pass through Escape so that each record stays on one line.
std::string SaveDialogSheet(const ui::Spread& sheet) {
    std::ostringstream out;
    out << SheetMagic << '\t' << SheetVersion << "\r\nSIZE\t" << sheet.max_cols() << '\t'
        << sheet.max_rows() << "\r\n";
    for (int col = 1; col <= sheet.max_cols(); ++col)
        for (int row = 1; row <= sheet.max_rows(); ++row) {
            const ui::SpreadStyle style = sheet.CellStyle(col, row);
            const std::string text = sheet.GetText(col, row);
            if (text.empty() && !style.cell_type && !style.type_text) continue;
            out << "CELL\t" << col << '\t' << row << '\t' << style.cell_type.value_or(0) << '\t'
                << Escape(style.type_text.value_or("")) << '\t' << Escape(text) << "\r\n";
        }
    out << "END\r\n";
    return out.str();
}

// The session is captured by reference, so it must live as long as forms can still be loaded under
// this name.
void RegisterUserDialogForm(ServerSession& session) {
    ui::App().RegisterForm(UserDialogFormName,
                           [&session](ui::Form& form) { DesignUserDialog(session, form); });
}

// Loads the sheet, takes the settings, controls and code out of it, and then cuts it down to the
// dialog grid. On failure a message has been shown, the grid stays hidden and the form is still
// loaded for the caller to unload.
bool BuildUserDialog(ServerSession& session, const std::string& file, ui::Form& form) {
    (void)session;
    auto& design = form.Get<ui::Spread>("sprdDesign");
    design.visible = false;
    std::string error;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the failure state of this text stream, not of the file stream, so it goes
    // on to ParseSheet and is reported there as empty.
    text << in.rdbuf();
    if (!in || in.bad()) error = "The file cannot be read.";
    int n = 0, m = 0;
    if (error.empty() && LoadDialogSheet(text.str(), design, error)) {
        // Row 1 holds the grid's columns in cell 2 and its rows in cell 3. An unreadable number
        // becomes 0 and is refused below.
        n = CellNumber(design, 2, 1);
        m = CellNumber(design, 3, 1);
        // The dialog grid starts at column 4, so n columns reach up to column n + 3.
        if (n < 1 || m < 1 || n + 3 > design.max_cols() || m > design.max_rows())
            error = "The dialog grid of " + std::to_string(n) + " by " + std::to_string(m) +
                    " cells does not fit the sheet.";
    } else if (error.empty()) {
        error = "The file cannot be read.";
    }
    if (!error.empty()) {
        platform::ShowMessageBox("Error During Load:\r\n" + FileNamePart(file) + ": " + error,
                                 UserDialogTitle, platform::BoxOk | platform::BoxIconError);
        StateOf(form).failed = true;
        return false;
    }
    // The settings in columns 1 to 3 must be read now, since TrimDialogGrid writes over them.
    // RunUserDialog later checks the code sheet's tag for "TOOLBAR".
    design.tag = Trim(Cell(design, 1, 1));
    form.Get<ui::Spread>("sprdCode").tag = Trim(Cell(design, 1, 2));
    form.left = CellNumber(design, 2, 2);
    form.top = CellNumber(design, 3, 2);
    const int width = CellNumber(design, 2, 3);
    const int height = CellNumber(design, 3, 3);
    // An empty or unreadable width or height is 0, and the form then keeps its size.
    if (width > 0 && height > 0) form.Resize(width, height);
    // Both copies take their data from the full sheet, so they must come before the trim.
    CollectDialogControls(form);
    CopyDialogCode(form, n, m);
    TrimDialogGrid(design, n, m);

    design.display_col_headers = false;
    design.display_row_headers = false;
    design.grid_show_horiz = false;
    design.grid_show_vert = false;
    design.edit_enter_action = 7;
    design.edit_mode_permanent = true;
    // Cells are locked by default; the user works in every input cell.
    design.protect = false;
    if (!design.tag.empty()) form.caption = design.tag;
    design.left = 0;
    design.top = 0;
    // Taken after the resize, so the grid fills the form at its final size.
    design.width = form.width();
    design.height = form.height();
    design.visible = true;
    // RunUserDialog still has loading set here, so clicks reported while these events are handled
    // have no effect.
    ui::App().DoEvents();
    ui::App().DoEvents();
    return true;
}

// Runs after BuildUserDialog, on the trimmed grid. It makes the first usable control active and
// replaces the sheet's texts with values from the engine.
void FillDialogFromEngine(ServerSession& session, ui::Form& form) {
    auto& design = form.Get<ui::Spread>("sprdDesign");
    bool active = false;
    for (const control_entry& c : Controls(form)) {
        // The list comes from the file and may name a cell outside the grid; such a control is
        // passed over.
        if (c.col < 1 || c.row < 1 || c.col > design.max_cols() || c.row > design.max_rows())
            continue;
        const int type = design.CellType(c.col, c.row);
        if (!active &&
            (type == ui::CellEdit || type == ui::CellFloat || type == ui::CellInteger ||
             type == ui::CellButton || type == ui::CellCombo || type == ui::CellCheckBox)) {
            // When the grid refuses the cell, the next control that takes input is tried.
            active = design.SetActiveCell(c.col, c.row);
        }
        const std::string initial = CodeField(form, c.col, c.row, 2);
        if (initial.empty()) continue;
        // Field 2 is "value~index"; the second part matters only for a combo box.
        const std::string value_variable = Trim(NthField(1, initial, '~'));
        const std::string index_variable = Trim(NthField(2, initial, '~'));
        std::string value;
        if (type == ui::CellCombo) {
            if (!value_variable.empty() && ReadVariable(session, value_variable, value)) {
                ui::SpreadStyle items;
                // The engine's list is split by commas, while a combo cell keeps its items split
                // by TABs.
                items.type_text = ReplaceAll(value, ",", "\t");
                design.SetStyle(c.col, c.row, items);
            }
            std::string index;
            if (!index_variable.empty() && ReadVariable(session, index_variable, index)) {
                // Read back from the cell, so the index also works on a list that came from the
                // sheet file.
                const std::string list = design.CellStyle(c.col, c.row).type_text.value_or("");
                // The index counts from 0 and fields from 1: with the items Q, M, A, index 1 picks
                // field 2, "M". Text that is no number counts as 0, and an index outside the list
                // leaves the cell's text alone.
                const int at = std::atoi(Trim(index).c_str());
                const std::string item = NthField(at + 1, list, '\t');
                if (at >= 0 && at < CountFields(list, '\t')) design.SetText(c.col, c.row, item);
            }
        } else if (type == ui::CellEdit || type == ui::CellFloat || type == ui::CellInteger ||
                   type == ui::CellStaticText || type == ui::CellButton ||
                   type == ui::CellCheckBox) {
            if (!value_variable.empty() && ReadVariable(session, value_variable, value))
                design.SetText(c.col, c.row, value);
        }
    }
}

// The tag set here is the answer that RunUserDialog returns. Without acceptance it is "CLOSE" and
// no variable is assigned.
void CollectDialogResult(ServerSession& session, ui::Form& form, bool accepted) {
    if (!accepted) {
        form.tag = "CLOSE";
        return;
    }
    const dialog_state& state = StateOf(form);
    const auto& design = form.Get<ui::Spread>("sprdDesign");
    form.tag = CodeField(form, state.code_col, state.code_row, 1);
    // A control that closes with another word, such as "CANCEL", still gives its answer but stores
    // nothing.
    if (UpperCase(Trim(CodeField(form, state.code_col, state.code_row, 3))) != "OK") return;
    for (const control_entry& c : Controls(form)) {
        if (c.col < 1 || c.row < 1 || c.col > design.max_cols() || c.row > design.max_rows())
            continue;
        const std::string result = Trim(CodeField(form, c.col, c.row, 4));
        if (result.empty()) continue;
        const int type = design.CellType(c.col, c.row);
        const std::string text = design.GetText(c.col, c.row);
        if (type == ui::CellEdit || type == ui::CellFloat || type == ui::CellInteger ||
            type == ui::CellCombo) {
            Assign(session, result, text);
        } else if (type == ui::CellButton || type == ui::CellCheckBox) {
            // "X~5" assigns 5 to X, and "X" alone assigns the cell's own text. With "=X~5" the
            // assignment is made only when the control is not at 0, so several option controls can
            // share X and the one that is on decides its value.
            std::string variable = Trim(NthField(1, result, '~'));
            std::string value = NthField(2, result, '~');
            if (value.empty()) value = text;
            if (!variable.empty() && variable.front() == '=') {
                variable.erase(0, 1);
                if (Trim(text) == "0") continue;
            }
            if (!variable.empty()) Assign(session, variable, value);
        }
    }
}

// The answer is empty when no file is found, "CLOSE" when the dialog cannot be built or is a
// toolbar, and otherwise the tag left by the way the user closed it.
std::string RunUserDialog(ServerSession& session, const std::string& prompt) {
    ShowDefaultCursor();
    // A leading "$" marks a request to the client, not a file name; the rest of the text is passed
    // on.
    if (!prompt.empty() && prompt.front() == '$')
        return AnswerClientRequest(session, prompt.substr(1));
    const std::string file = LocateFile(prompt, session.message_title);
    if (file.empty()) return "";
    // The form must be registered before LoadForm asks for it by name.
    RegisterUserDialogForm(session);
    ui::Form& form = ui::App().LoadForm(UserDialogFormName);
    dialog_state& state = StateOf(form);
    // Set before the sheet is loaded and cleared only after the engine's values are in, so no
    // handler acts on cells while they are filled.
    state.loading = true;
    state.failed = false;
    std::string answer = "CLOSE";
    if (BuildUserDialog(session, file, form)) {
        // Can be checked only after the build, because the tag comes from the sheet.
        if (UpperCase(form.Get<ui::Spread>("sprdCode").tag) == "TOOLBAR") {
            platform::ShowMessageBox("Can't use a Toolbar/Option Dialog in a Procedure",
                                     UserDialogTitle, platform::BoxOk | platform::BoxIconError);
        } else {
            FillDialogFromEngine(session, form);
            StateOf(form).loading = false;
            form.Show(true);
            // Read before the form is unloaded; Close or the QueryUnload handler has set it by
            // now.
            answer = form.tag;
        }
    }
    // Reached after a failed build as well, so the form goes and its Unload handler removes the
    // state entry.
    ui::App().Unload(form);
    return answer;
}

}  // namespace quorin::frontend
