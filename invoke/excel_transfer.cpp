// MExcel and the export and import runs; the automation members of both objects.
#include "invoke/excel_transfer.h"

#include <cmath>
#include <cstdlib>
#include <exception>

#include "frontend/session/text_routines.h"
#include "invoke/engine_queries.h"
#include "invoke/shared_routines.h"
#include "platform/com/registry.h"

namespace quorin::invoke {

namespace {

using com::CallResult;
using com::Variant;
using com::VarType;

// Moves QUORIN series between the engine and an Excel sheet by driving Excel through late-bound
// automation calls. A caller sets properties on an export or import object and calls DoObject,
// which merges the request text into the request record, may show a dialog, and hands the record
// to a new MExcel for the run. MExcel attaches to Excel, makes the wanted workbook and sheet
// active, keeps that sheet in sheet_, and then reads or writes cell by cell. The order matters,
// because later steps work on whatever workbook and sheet are active. Fatal problems go to
// ExcelErr and stop the run, while a problem with a single series goes to ExcelMsg and the run
// continues; both end up in the Resume text returned to the caller.
constexpr int kWorkbookFormat = -4143;
// Same number as kWorkbookFormat, but used as a window state and not as a file format, so the two
// constants must stay separate.
constexpr int kWindowNormal = -4143;
constexpr int kWindowMinimized = -4140;
// The most characters a name part keeps in the engine.
constexpr std::size_t kMaxNamePart = 15;

std::string Upper(const std::string& text) {
    return frontend::UpperCase(text);
}

// Strips blanks only; tabs and line breaks stay. Text made up of blanks gives an empty string,
// which callers use as their test for "nothing given".
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The object a call gives, or null.
com::DispatchPtr ObjectOf(const CallResult& r) {
    // A successful call can still return something other than an object, so the type is tested
    // before the value is read as one. Callers then need a single null check for both cases.
    if (!r.ok() || r.value.type() != VarType::Object) return nullptr;
    return r.value.object();
}

// Leaves out untouched when the call failed or the value does not convert, so a caller must test
// the result before using the number.
bool IntOf(const CallResult& r, int& out) {
    if (!r.ok()) return false;
    Variant v;
    if (com::ChangeType(r.value, VarType::I4, v) != com::hr::Ok) return false;
    out = v.int_value();
    return true;
}

// A failed call and a value that does not convert both give an empty string. The name searches
// below rely on that: they look for a non-empty name, so an unreadable one cannot match.
std::string TextOf(const CallResult& r) {
    if (!r.ok()) return "";
    Variant v;
    if (com::ChangeType(r.value, VarType::Str, v) != com::hr::Ok) return "";
    return v.text();
}

// m/d/yyyy (the date texts of PeriodToText) as a date serial.
bool DateOfText(const std::string& text, double& serial) {
    // The part array fills in text order: month, day, year. For "3/31/2024" it ends as 3, 31, 2024
    // with n at 2. Text with another character, such as a colon, is refused, and the caller then
    // writes it as plain text.
    int part[3] = {0, 0, 0}, n = 0, digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Four digits per part at most, which also keeps the running number far from overflow.
            if (++digits > 4) return false;
            part[n] = part[n] * 10 + (c - '0');
        } else if (c == '/' && n < 2 && digits > 0) {
            ++n, digits = 0;
        } else {
            return false;
        }
    }
    // n must be 2, so exactly two slashes were seen, and digits must not be 0, so "3/31/" with no
    // year is refused.
    if (n != 2 || digits == 0 || part[0] < 1 || part[0] > 12 || part[1] < 1 || part[1] > 31)
        return false;
    serial = com::SerialOfDate(part[2], part[0], part[1]);
    return true;
}

// True for a name the engine keeps as it is: valid, and no part longer than it keeps.
bool IsStorableName(const std::string& name) {
    if (!IsValidName(name)) return false;
    // Counts the characters since the last ':' or '.', so the limit applies to each part and not
    // to the whole name. A part of 15 characters passes and one of 16 fails, while two parts of 15
    // joined by a dot pass this test.
    std::size_t run = 0;
    for (char c : name) {
        run = c == ':' || c == '.' ? 0 : run + 1;
        if (run > kMaxNamePart) return false;
    }
    return true;
}

}  // namespace

// The comparisons expect an upper-case extension without its dot. An extension not listed here, or
// none, falls through to the workbook format, which SaveWorkbook treats as a save without a format
// argument.
int ExcelFileFormat(const std::string& file) {
    const std::string ext = PathExtension(file);
    if (ext == "CSV") return 6;
    if (ext == "DIF") return 9;
    if (ext == "SLK") return 2;
    if (ext == "TXT") return 20;
    if (ext == "WK1") return 5;
    if (ext == "WK3") return 32;
    if (ext == "WK4") return 38;
    if (ext == "WKS") return 4;
    if (ext == "WQ1") return 34;
    return kWorkbookFormat;
}

// WriteSeriesDates asks this before it writes date cells; for these three extensions it writes the
// date as text instead.
bool KeepsDateCells(const std::string& file) {
    const std::string ext = PathExtension(file);
    return ext != "CSV" && ext != "DIF" && ext != "TXT";
}

// Builds the reply to the caller: true with no text gives "Resume;", and false with the text No
// Excel file specified gives "Resume Error 'No Excel file specified';". Apostrophes inside the
// text are replaced first, because the text itself is set between apostrophes.
std::string ResumeAnswer(bool flag, const std::string& text) {
    std::string answer = flag ? "Resume" : "Resume Error";
    if (!text.empty()) answer += " '" + ApostrophesToBlanks(text) + "'";
    return answer + ";";
}

// ---- MExcel: the session steps

bool MExcel::StartExcel(bool display) {
    // Tries a running Excel first, so workbooks the user already has open can be found. Only error
    // number 429 leads to starting a new instance; another failure leaves ExcelApp null and ends
    // the run.
    CallResult got = com::GetObject(kExcelProgId);
    if (!got.ok() && got.number() == 429) got = com::CreateObject(kExcelProgId);
    ExcelApp = ObjectOf(got);
    if (!ExcelApp) {
        ExcelErr = "Cannot start Microsoft Excel";
        return false;
    }
    ExcelApp->Put("WindowState", Variant::I4(display ? kWindowNormal : kWindowMinimized));
    ExcelApp->Put("Visible", Variant::Bool(true));
    ExcelApp->Put("ScreenUpdating", Variant::Bool(true));
    // Bringing the window to the front is the host's own business when it shows.
    ExcelApp->Get("Caption");
    return true;
}

// Returns the 1-based position of the open workbook, or 0. On a match it also activates the
// workbook, and the callers depend on this: SaveWorkbook and CloseWorkbook go on to use
// ActiveWorkbook rather than the position.
int MExcel::FindOpenWorkbook(const std::string& file) {
    if (file.empty() || !ExcelApp) return 0;
    // A name with no dot is compared as an .xls file, so "sales" matches an open "SALES.XLS". Both
    // sides are put in upper case to ignore letter case.
    const std::string wanted = Upper(file.find('.') == std::string::npos ? file + ".xls" : file);
    com::DispatchPtr books = ObjectOf(ExcelApp->Get("Workbooks"));
    int count = 0;
    if (!books || !IntOf(books->Get("Count"), count)) return 0;
    for (int i = 1; i <= count; ++i) {
        com::DispatchPtr book = ObjectOf(books->Call("Item", {Variant::I4(i)}));
        if (!book) return 0;
        // The full path and the bare name are both compared, since the request may hold either
        // form.
        if (Upper(TextOf(book->Get("FullName"))) == wanted ||
            Upper(TextOf(book->Get("Name"))) == wanted) {
            // A workbook that is found but cannot be activated counts as not found, because later
            // steps would otherwise work on a different active workbook.
            if (!book->Call("Activate").ok()) return 0;
            return i;
        }
    }
    return 0;
}

// Needs a successful StartExcel, since ExcelApp is used without a null check. Opening a workbook
// that is already open is avoided by looking for it first, which also makes it active.
bool MExcel::OpenWorkbook(const std::string& file) {
    if (FindOpenWorkbook(file) > 0) return true;
    com::DispatchPtr books = ObjectOf(ExcelApp->Get("Workbooks"));
    if (!books) return false;
    // When the search finds nothing, the name goes to Excel as given and Excel decides whether it
    // can open it.
    const std::string found = SearchFile(file);
    return books->Call("Open", {Variant::Str(found.empty() ? file : found)}).ok();
}

bool MExcel::AddWorkbook() {
    com::DispatchPtr books = ObjectOf(ExcelApp->Get("Workbooks"));
    return books && books->Call("Add").ok();
}

// Judges the active workbook by the format it was loaded in. Besides the normal workbook format,
// 32 and 38 count, which are the numbers ExcelFileFormat gives for WK3 and WK4. An unreadable
// format counts as single-sheet.
bool MExcel::IsMultiSheetFormat() {
    com::DispatchPtr book = ObjectOf(ExcelApp->Get("ActiveWorkbook"));
    int format = 0;
    if (!book || !IntOf(book->Get("FileFormat"), format)) return false;
    return format == 32 || format == 38 || format == kWorkbookFormat;
}

// Like FindOpenWorkbook, it returns a 1-based position or 0 and activates the sheet it finds. A
// later ActiveSheet call depends on that.
int MExcel::FindSheet(const std::string& sheet) {
    if (sheet.empty()) return 0;
    com::DispatchPtr sheets = ObjectOf(ExcelApp->Get("Sheets"));
    int count = 0;
    if (!sheets || !IntOf(sheets->Get("Count"), count)) return 0;
    for (int i = 1; i <= count; ++i) {
        com::DispatchPtr one = ObjectOf(sheets->Call("Item", {Variant::I4(i)}));
        if (!one) return 0;
        if (Upper(TextOf(one->Get("Name"))) == Upper(sheet))
            return one->Call("Activate").ok() ? i : 0;
    }
    return 0;
}

bool MExcel::SelectSheet(const std::string& sheet) {
    // In a single-sheet format the requested name is not looked up; the sheet that is already
    // active is used, and the export does not try to add one.
    if (!IsMultiSheetFormat()) return true;
    return FindSheet(sheet) > 0;
}

bool MExcel::AddSheet(const std::string& sheet) {
    com::DispatchPtr sheets = ObjectOf(ExcelApp->Get("Sheets"));
    if (!sheets || !sheets->Call("Add").ok()) return false;
    // Excel makes a newly added sheet the active one, so it can be named through ActiveSheet. If
    // the naming fails, the added sheet stays in the workbook and the caller gets false.
    com::DispatchPtr active = ObjectOf(ExcelApp->Get("ActiveSheet"));
    return active && active->Put("Name", Variant::Str(sheet)).ok();
}

// Returns the number of periods in the current range, with 0 as the failure result and the reason
// in ExcelErr. Periods run along columns when across is true and along rows otherwise, so the
// limit that applies depends on the layout.
int MExcel::ExcelPeriodCount(std::int32_t hsrv, bool across) {
    const int n = QueryPeriodCount(hsrv);
    if (n == 0) {
        ExcelErr = "Cannot determine the current period";
        return 0;
    }
    if (across && n > kExcelMaxColumns) {
        ExcelErr = "The current period is larger than the maximum number of Excel columns (256)";
        return 0;
    }
    if (!across && n > kExcelMaxRows) {
        ExcelErr = "The current period is larger than the maximum number of Excel rows (16384)";
        return 0;
    }
    return n;
}

bool MExcel::SaveWorkbook(const std::string& file) {
    CallResult saved;
    // The search both tells whether the workbook is already open under this name and makes it
    // active. If so, a plain Save keeps its own format; if not, as with a workbook just made by
    // AddWorkbook, it needs SaveAs with the name and a format picked from the extension.
    if (FindOpenWorkbook(file) > 0) {
        com::DispatchPtr book = ObjectOf(ExcelApp->Get("ActiveWorkbook"));
        saved = book ? book->Call("Save") : CallResult::Fail(com::hr::Fail, "No active workbook");
    } else {
        const int format = ExcelFileFormat(file);
        // Turns off Excel's prompt for summary information, which would otherwise hold up the
        // SaveAs below until the user answers it.
        ExcelApp->Put("PromptForSummaryInfo", Variant::Bool(false));
        com::DispatchPtr sheet = ObjectOf(ExcelApp->Get("ActiveSheet"));
        if (!sheet)
            saved = CallResult::Fail(com::hr::Fail, "No active sheet");
        else if (format == kWorkbookFormat)
            saved = sheet->Call("SaveAs", {Variant::Str(file)});
        else
            saved = sheet->Call("SaveAs", {Variant::Str(file), Variant::I4(format)});
    }
    if (saved.ok()) return true;
    // Excel's own description goes on a second line, so the caller sees the cause as well as the
    // file name.
    ExcelErr = "Cannot save the Excel file " + PathFileName(file) + "\r\n" + saved.description;
    return false;
}

bool MExcel::CloseWorkbook(const std::string& file) {
    if (FindOpenWorkbook(file) > 0) {
        com::DispatchPtr book = ObjectOf(ExcelApp->Get("ActiveWorkbook"));
        // The false argument tells Excel to close without saving changes, so an export must have
        // called SaveWorkbook before this.
        if (book && book->Call("Close", {Variant::Bool(false)}).ok()) return true;
    }
    ExcelErr = "Cannot close the Excel file " + PathFileName(file);
    return false;
}

// Joins the notes with a backslash, for example "Cannot find GDP\Cannot find CPI". The run
// functions use the same separator between the completion text and these notes.
void MExcel::AppendExcelMessage(const std::string& text) {
    ExcelMsg = ExcelMsg.empty() ? text : ExcelMsg + "\\" + text;
}

void MExcel::CloseExcel() {
    if (!ExcelApp) return;
    ExcelApp->Get("Caption");
    ExcelApp->Call("Quit");
}

CallResult MExcel::ActiveSheet() {
    return ExcelApp->Get("ActiveSheet");
}

// Row and column are 1-based positions on the sheet. It gives false when sheet_ is null, so an
// active sheet that could not be fetched shows up as a write error at the first cell.
bool MExcel::SetCell(int row, int col, Variant value) {
    if (!sheet_) return false;
    com::DispatchPtr cell = ObjectOf(sheet_->Get("Cells", {Variant::I4(row), Variant::I4(col)}));
    return cell && cell->Put("Value", std::move(value)).ok();
}

// A missing sheet, a missing cell and a failed read all give an empty Variant, so a reader cannot
// tell them from a cell with nothing in it. The import turns such a cell into a missing value.
Variant MExcel::GetCell(int row, int col) {
    if (!sheet_) return Variant();
    com::DispatchPtr cell = ObjectOf(sheet_->Get("Cells", {Variant::I4(row), Variant::I4(col)}));
    if (!cell) return Variant();
    CallResult value = cell->Get("Value");
    return value.ok() ? value.value : Variant();
}

// ---- export

bool MExcel::WriteSeriesData(Export& e, int T, int N, int d, int n) {
    const int R = e.ExcelRow, C = e.ExcelCol;
    std::vector<double> values;
    for (int k = 1; k <= N; ++k) {
        const std::string item = Upper(ListItemAt(k, e.QuorinSeries));
        values.clear();
        // An unknown series is noted and skipped, but its row or column stays reserved because
        // positions come from k. The series after it therefore still line up with their names and
        // labels.
        if (!QueryComputeValues(e.Hsrv, item, T, values)) {
            AppendExcelMessage("Cannot find " + item);
            continue;
        }
        for (int t = 1; t <= static_cast<int>(values.size()) && t <= T; ++t) {
            // The value goes through its formatted text and back to a number, so the cell holds
            // what the decimals setting shows rather than the full stored value. The text "NA"
            // becomes Excel's not-available value.
            const std::string text =
                FormatValue(values[static_cast<std::size_t>(t - 1)], e.QuorinDecimals);
            Variant cell =
                text == "NA" ? not_available_ : Variant::R8(std::strtod(text.c_str(), nullptr));
            // With R = 5, C = 2 and both dates and names on, period 3 of series 2 lands in row 8,
            // column 4 when series run down. Across, it lands in row 7, column 5.
            const int row = e.ExcelAcross ? R + d + k - 1 : R + n + t - 1;
            const int col = e.ExcelAcross ? C + n + t - 1 : C + d + k - 1;
            if (!SetCell(row, col, std::move(cell))) {
                ExcelErr = "Export data error: cannot write a cell";
                return false;
            }
        }
    }
    return true;
}

// Writes the dates in the first column, or in the first row when across, starting after the name
// line if there is one.
bool MExcel::WriteSeriesDates(Export& e, int T, int n) {
    const std::string letter = CurrentFrequencyLetter(e.Hsrv);
    if (letter.empty()) {
        ExcelErr = "Cannot determine the current frequency";
        return false;
    }
    std::vector<double> codes;
    // The engine evaluates "Calendar(0)" like a series, giving one period code for each period as
    // a double; the codes are rounded to whole numbers before they are turned into text.
    if (!QueryComputeValues(e.Hsrv, "Calendar(0)", T, codes)) {
        ExcelErr = "Cannot calculate dates";
        return false;
    }
    // Real date cells need both the format option and a file type that keeps them. Even then, a
    // period whose text is not of the form m/d/yyyy is written as text.
    const bool as_date = e.ExcelFormat && KeepsDateCells(e.ExcelFile);
    const int R = e.ExcelRow, C = e.ExcelCol;
    for (int t = 1; t <= static_cast<int>(codes.size()) && t <= T; ++t) {
        const auto code =
            static_cast<std::int32_t>(std::lround(codes[static_cast<std::size_t>(t - 1)]));
        const std::string text = PeriodToText(letter[0], code, e.ExcelFormat);
        double serial = 0;
        Variant cell =
            as_date && DateOfText(text, serial) ? Variant::Date(serial) : Variant::Str(text);
        const int row = e.ExcelAcross ? R : R + n + t - 1;
        const int col = e.ExcelAcross ? C + n + t - 1 : C;
        if (!SetCell(row, col, std::move(cell))) {
            ExcelErr = "Export dates error: cannot write a cell";
            return false;
        }
    }
    return true;
}

// Puts the labels on the line after the last period. With R = 5, names on and T = 12, series
// running down have names in row 5, data in rows 6 to 17 and labels in row 18. With T = 0 the
// labels follow the names directly.
bool MExcel::WriteSeriesLabels(Export& e, int T, int N, int d, int n) {
    const int R = e.ExcelRow, C = e.ExcelCol;
    for (int k = 1; k <= N; ++k) {
        const std::string label =
            Trim(TextBeforeNul(SeriesLabel(e.Hsrv, ListItemAt(k, e.QuorinSeries))));
        const int row = e.ExcelAcross ? R + d + k - 1 : R + n + T;
        const int col = e.ExcelAcross ? C + n + T : C + d + k - 1;
        if (!SetCell(row, col, Variant::Str(label))) {
            ExcelErr = "Export labels error: cannot write a cell";
            return false;
        }
    }
    return true;
}

// Names take the first row, or the first column when across. The shift by d leaves the corner cell
// free for a title when dates are written.
bool MExcel::WriteSeriesNames(Export& e, int N, int d) {
    const int R = e.ExcelRow, C = e.ExcelCol;
    for (int k = 1; k <= N; ++k) {
        const int row = e.ExcelAcross ? R + d + k - 1 : R;
        const int col = e.ExcelAcross ? C : C + d + k - 1;
        if (!SetCell(row, col, Variant::Str(Upper(ListItemAt(k, e.QuorinSeries))))) {
            ExcelErr = "Export names error: cannot write a cell";
            return false;
        }
    }
    return true;
}

// Must run only when dates are written. Without them d is 0 and the first series starts in the
// corner line, so the titles would overwrite its name or label.
bool MExcel::WriteCornerTitles(Export& e, int T, int n) {
    const int R = e.ExcelRow, C = e.ExcelCol;
    bool ok = true;
    // The corner title describes the column below it: that column holds the series names when
    // across and the dates otherwise.
    if (e.ExcelNames) ok = SetCell(R, C, Variant::Str(e.ExcelAcross ? "NAME" : "DATE"));
    if (ok && e.ExcelLabels)
        ok = e.ExcelAcross ? SetCell(R, C + n + T, Variant::Str("LABEL"))
                           : SetCell(R + n + T, C, Variant::Str("LABEL"));
    if (!ok) ExcelErr = "Export titles error: cannot write a cell";
    return ok;
}

bool MExcel::ExcelExport(Export& e) {
    ExcelErr.clear();
    ExcelMsg.clear();
    try {
        // The comma operator stores the message in ExcelErr and then returns false; the same form
        // is used for the other early exits. These checks come before StartExcel, so an incomplete
        // request does not start Excel.
        if (e.ExcelFile.empty()) return ExcelErr = "No Excel file specified", false;
        if (e.ExcelSheet.empty()) return ExcelErr = "No Excel sheet specified", false;
        if (e.ExcelRow <= 0) return ExcelErr = "Invalid Excel row", false;
        if (e.ExcelCol <= 0) return ExcelErr = "Invalid Excel column", false;
        if (!e.ExcelData && !e.ExcelDates && !e.ExcelLabels && !e.ExcelNames)
            return ExcelErr = "There is nothing to do", false;
        if (!StartExcel(e.ExcelDisplay)) return false;
        if (!OpenWorkbook(e.ExcelFile)) {
            // A file that is there but does not open is the user's: a new workbook saved under
            // its name would replace it.
            if (!SearchFile(e.ExcelFile).empty() || !AddWorkbook())
                return ExcelErr =
                           "Cannot open or create the Excel file " + PathFileName(e.ExcelFile),
                       false;
        }
        // Selecting comes first so that an existing sheet is reused. Either way the wanted sheet
        // is active afterwards, which is what the next step takes as sheet_.
        if (!SelectSheet(e.ExcelSheet) && !AddSheet(e.ExcelSheet))
            return ExcelErr = "Cannot open or create the Excel sheet " + e.ExcelSheet, false;
        sheet_ = ObjectOf(ActiveSheet());
        const int d = e.ExcelDates ? 1 : 0;
        const int n = e.ExcelNames ? 1 : 0;
        // T stays 0 when neither data nor dates are wanted, and N stays 0 when dates alone are
        // wanted. The period range is then not queried, or no series list is required.
        int T = 0, N = 0;
        if (e.ExcelData || e.ExcelLabels || e.ExcelNames) {
            N = ListItemCount(e.QuorinSeries);
            if (N == 0) return ExcelErr = "No QUORIN series specified", false;
        }
        if (e.ExcelData || e.ExcelDates) {
            T = ExcelPeriodCount(e.Hsrv, e.ExcelAcross);
            if (T == 0) return false;
        }
        if (e.ExcelData) {
            // Asks Excel itself for its #N/A value and falls back to error 2042 if that fails.
            // This has to come before WriteSeriesData, which copies the value into the cells.
            const CallResult na = ExcelApp->Call("Evaluate", {Variant::Str("#N/A")});
            not_available_ = na.ok() ? na.value : Variant::Error(2042);
            if (!WriteSeriesData(e, T, N, d, n)) return false;
        }
        if (e.ExcelDates && !WriteSeriesDates(e, T, n)) return false;
        if (e.ExcelLabels && !WriteSeriesLabels(e, T, N, d, n)) return false;
        if (e.ExcelNames && !WriteSeriesNames(e, N, d)) return false;
        if (e.ExcelDates && (e.ExcelNames || e.ExcelLabels) && !WriteCornerTitles(e, T, n))
            return false;
        if (!SaveWorkbook(e.ExcelFile)) return false;
        // A run by command closes the workbook after saving, and its result then depends on the
        // close as well. A run through the dialog leaves the workbook open for the user.
        if (e.QuorinCommand) return CloseWorkbook(e.ExcelFile);
        return true;
    } catch (const std::exception& error) {
        ExcelErr = std::string("Export error: ") + error.what();
        return false;
    }
}

// ---- import

bool MExcel::ReadNamesFromSheet(Import& i) {
    const std::string count_text = Trim(i.QuorinSeries);
    char* end = nullptr;
    const long count = std::strtol(count_text.c_str(), &end, 10);
    if (count_text.empty() || *end != '\0') return true;
    // Refuses zero, negative and too large counts. A number too big for long also fails here,
    // since strtol then returns the largest long.
    if (count <= 0 || count > kExcelMaxRows) return false;
    i.sheet_names.clear();
    std::string joined;
    for (int k = 0; k < count; ++k) {
        const int row = i.ExcelAcross ? i.ExcelRow + k : i.ExcelRow;
        const int col = i.ExcelAcross ? i.ExcelCol : i.ExcelCol + k;
        Variant value = GetCell(row, col);
        Variant text;
        std::string name;
        if (com::ChangeType(value, VarType::Str, text) == com::hr::Ok) name = text.text();
        // A name is stored even when it is empty, so name k still belongs to row or column k of
        // the data.
        i.sheet_names.push_back(name);
        joined += (k == 0 ? "" : ",") + name;
    }
    i.QuorinSeries = joined;
    // Moves the origin past the names just read, so that ImportSeriesData finds the first value at
    // ExcelRow and ExcelCol. This is why the names must be read before the data.
    if (i.ExcelAcross)
        ++i.ExcelCol;
    else
        ++i.ExcelRow;
    return true;
}

bool MExcel::ImportSeriesData(Import& i) {
    const int T = ExcelPeriodCount(i.Hsrv, i.ExcelAcross);
    if (T == 0) return false;
    // Names read from the sheet come first, because they keep their positions; otherwise the list
    // in QuorinSeries is split into names.
    std::vector<std::string> names = i.sheet_names;
    if (names.empty())
        for (int k = 1; k <= ListItemCount(i.QuorinSeries); ++k)
            names.push_back(ListItemAt(k, i.QuorinSeries));
    const int N = static_cast<int>(names.size());
    if (N == 0) return ExcelErr = "There is nothing to import", false;
    const std::int16_t mode = CurrentDatabankModify(i.Hsrv);
    // The modify mode is a setting of the engine session, so it is changed only when the request
    // differs from it, and the former mode is put back after the series are stored.
    if (mode != i.QuorinModify) SetDatabankModify(i.Hsrv, i.QuorinModify);
    const int R = i.ExcelRow, C = i.ExcelCol;
    std::vector<double> values(static_cast<std::size_t>(T));
    for (int k = 1; k <= N; ++k) {
        const std::string& name = names[static_cast<std::size_t>(k - 1)];
        for (int t = 1; t <= T; ++t) {
            const int row = i.ExcelAcross ? R + k - 1 : R + t - 1;
            const int col = i.ExcelAcross ? C + t - 1 : C + k - 1;
            const Variant cell = GetCell(row, col);
            // Starts as missing, so a cell that is neither a number nor text, such as an empty one
            // or an Excel error value, is stored as a missing value.
            double value = kMissingValue;
            if (cell.type() == VarType::R8 || cell.type() == VarType::I4 ||
                cell.type() == VarType::I2)
                value = cell.type() == VarType::R8 ? cell.real_value() : cell.int_value();
            else if (cell.type() == VarType::Str)
                value = TextToValue(cell.text());
            values[static_cast<std::size_t>(t - 1)] = value;
        }
        std::string label;
        if (i.ExcelLabels) {
            // The label is expected right after the last period, where the export puts it: with R
            // = 2 and T = 12, series running down have values in rows 2 to 13 and the label in row
            // 14.
            const int row = i.ExcelAcross ? R + k - 1 : R + T;
            const int col = i.ExcelAcross ? C + T : C + k - 1;
            Variant text;
            if (com::ChangeType(GetCell(row, col), VarType::Str, text) == com::hr::Ok)
                label = text.text();
        }
        // A name the engine would not keep as it is gets a note and is not stored. Neither this
        // nor a failed store stops the loop, so the method can return true with some series left
        // out; the notes reach the caller through ExcelMsg.
        if (!IsStorableName(name))
            AppendExcelMessage("Invalid series name " + name);
        else if (!StoreSeriesValues(i.Hsrv, name, label, "", values))
            AppendExcelMessage("Cannot save " + name);
    }
    if (mode != i.QuorinModify) SetDatabankModify(i.Hsrv, mode);
    return true;
}

bool MExcel::ExcelImport(Import& i) {
    ExcelErr.clear();
    ExcelMsg.clear();
    try {
        if (Trim(i.QuorinSeries).empty()) return ExcelErr = "No QUORIN series specified", false;
        if (i.ExcelFile.empty()) return ExcelErr = "No Excel file specified", false;
        if (i.ExcelSheet.empty()) return ExcelErr = "No Excel sheet specified", false;
        if (i.ExcelRow <= 0) return ExcelErr = "Invalid Excel row", false;
        if (i.ExcelCol <= 0) return ExcelErr = "Invalid Excel column", false;
        if (!StartExcel(i.ExcelDisplay)) return false;
        // Unlike the export, the import creates neither a workbook nor a sheet: with nothing to
        // read, it stops.
        if (!OpenWorkbook(i.ExcelFile))
            return ExcelErr = "Cannot find the Excel file " + PathFileName(i.ExcelFile), false;
        if (!SelectSheet(i.ExcelSheet))
            return ExcelErr = "Cannot find the Excel sheet " + i.ExcelSheet, false;
        sheet_ = ObjectOf(ActiveSheet());
        if (!ReadNamesFromSheet(i)) return ExcelErr = "Cannot import Excel names", false;
        if (!ImportSeriesData(i)) return false;
        if (i.QuorinCommand) return CloseWorkbook(i.ExcelFile);
        return true;
    } catch (const std::exception& error) {
        ExcelErr = std::string("Import error: ") + error.what();
        return false;
    }
}

// ---- the runs

std::string ExportDoObject(Export& e, const std::string& request) {
    try {
        // Hsrv has to be set as a property before DoObject is called; the request text is not
        // searched for it.
        if (e.Hsrv == 0) {
            e.ResumeText = "Cannot access the QUORIN Server";
            e.ResumeFlag = false;
            return ResumeAnswer(e.ResumeFlag, e.ResumeText);
        }
        // Each parameter call is also given the field's present value, so properties set earlier
        // take part in the run. The results are written back to the record, where a later DoObject
        // on the same object starts from them.
        e.QuorinSeries = GetParameter("QuorinSeries", request, e.QuorinSeries);
        e.QuorinCommand = GetBooleanParameter("QuorinCommand", request, e.QuorinCommand);
        // Taken from the engine's current report setting at each run, which replaces a value set
        // through the property.
        e.QuorinDecimals = CurrentReportDecimals(e.Hsrv);
        e.ExcelFile = GetParameter("ExcelFile", request, e.ExcelFile);
        e.ExcelSheet = GetParameter("ExcelSheet", request, e.ExcelSheet);
        e.ExcelRow = GetIntegerParameter("ExcelRow", request, e.ExcelRow);
        e.ExcelCol = GetIntegerParameter("ExcelCol", request, e.ExcelCol);
        e.ExcelData = GetBooleanParameter("ExcelData", request, e.ExcelData);
        e.ExcelNames = GetBooleanParameter("ExcelNames", request, e.ExcelNames);
        e.ExcelDates = GetBooleanParameter("ExcelDates", request, e.ExcelDates);
        e.ExcelLabels = GetBooleanParameter("ExcelLabels", request, e.ExcelLabels);
        e.ExcelFormat = GetBooleanParameter("ExcelFormat", request, e.ExcelFormat);
        e.ExcelAcross = GetBooleanParameter("ExcelAcross", request, e.ExcelAcross);
        e.ExcelDisplay = GetBooleanParameter("ExcelDisplay", request, e.ExcelDisplay);
        // A command run skips the dialog. Canceling the dialog counts as a normal end, with
        // "Resume" and not "Resume Error", and Excel has not been touched by then.
        if (!e.QuorinCommand && !ShowExportDialog(e)) {
            e.ResumeText = "Export dialog canceled";
            e.ResumeFlag = true;
            return ResumeAnswer(e.ResumeFlag, e.ResumeText);
        }
        // Filled in after the dialog, so the dialog is still shown the empty sheet name.
        if (e.ExcelSheet.empty()) e.ExcelSheet = "Sheet1";
        MExcel excel;
        if (excel.ExcelExport(e)) {
            e.ResumeText = "Excel export completed to " + PathFileName(e.ExcelFile);
            if (!excel.ExcelMsg.empty()) e.ResumeText += "\\" + excel.ExcelMsg;
            e.ResumeFlag = true;
        } else {
            e.ResumeText = excel.ExcelErr;
            e.ResumeFlag = false;
        }
    } catch (const std::exception& error) {
        e.ResumeText = std::string("Export error: ") + error.what();
        e.ResumeFlag = false;
    }
    return ResumeAnswer(e.ResumeFlag, e.ResumeText);
}

// Follows the same course as ExportDoObject, but reads the modify mode in place of the decimals.
// It answers "Resume" even if some series were not stored; their notes then follow the completion
// text.
std::string ImportDoObject(Import& i, const std::string& request) {
    try {
        if (i.Hsrv == 0) {
            i.ResumeText = "Cannot access the QUORIN Server";
            i.ResumeFlag = false;
            return ResumeAnswer(i.ResumeFlag, i.ResumeText);
        }
        i.QuorinSeries = GetParameter("QuorinSeries", request, i.QuorinSeries);
        i.QuorinCommand = GetBooleanParameter("QuorinCommand", request, i.QuorinCommand);
        // Taken from the engine at each run. When it is left unchanged, ImportSeriesData has no
        // mode to switch and none to put back.
        i.QuorinModify = CurrentDatabankModify(i.Hsrv);
        i.ExcelFile = GetParameter("ExcelFile", request, i.ExcelFile);
        i.ExcelSheet = GetParameter("ExcelSheet", request, i.ExcelSheet);
        i.ExcelRow = GetIntegerParameter("ExcelRow", request, i.ExcelRow);
        i.ExcelCol = GetIntegerParameter("ExcelCol", request, i.ExcelCol);
        i.ExcelLabels = GetBooleanParameter("ExcelLabels", request, i.ExcelLabels);
        i.ExcelAcross = GetBooleanParameter("ExcelAcross", request, i.ExcelAcross);
        i.ExcelDisplay = GetBooleanParameter("ExcelDisplay", request, i.ExcelDisplay);
        if (!i.QuorinCommand && !ShowImportDialog(i)) {
            i.ResumeText = "Import dialog canceled";
            i.ResumeFlag = true;
            return ResumeAnswer(i.ResumeFlag, i.ResumeText);
        }
        if (i.ExcelSheet.empty()) i.ExcelSheet = "Sheet1";
        MExcel excel;
        if (excel.ExcelImport(i)) {
            i.ResumeText = "Excel import completed from " + PathFileName(i.ExcelFile);
            if (!excel.ExcelMsg.empty()) i.ResumeText += "\\" + excel.ExcelMsg;
            i.ResumeFlag = true;
        } else {
            i.ResumeText = excel.ExcelErr;
            i.ResumeFlag = false;
        }
    } catch (const std::exception& error) {
        i.ResumeText = std::string("Import error: ") + error.what();
        i.ResumeFlag = false;
    }
    return ResumeAnswer(i.ResumeFlag, i.ResumeText);
}

// ---- the automation objects: Hsrv, DoObject, Reset and every property

namespace {

// One automation object holding one request record. The record lives as long as the object, so
// properties set in one call are there for the next.
template <typename Request>
class TransferObject : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override;
    Request request;
};

// The cast is unchecked: self must really be a TransferObject of this Request. That holds as long
// as a member table lists only members made for its own record type.
template <typename Request>
Request& RequestOf(com::Dispatch& self) {
    return static_cast<TransferObject<Request>&>(self).request;
}

// Builds a read property from a pointer to a field, choosing the Variant type at compile time.
// Types other than string, bool and 16-bit integer go out as a 32-bit integer, so a field of a new
// type needs its own branch here and in PutMember.
template <typename Request, auto Field>
com::Member GetMember(com::DispId id, const char* name) {
    return {id, name, com::PropertyGet, {}, [](com::Dispatch& self, com::Args) {
                const auto& value = RequestOf<Request>(self).*Field;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>)
                    return CallResult::Value(Variant::Str(value));
                else if constexpr (std::is_same_v<T, bool>)
                    return CallResult::Value(Variant::Bool(value));
                else if constexpr (std::is_same_v<T, std::int16_t>)
                    return CallResult::Value(Variant::I2(value));
                else
                    return CallResult::Value(Variant::I4(value));
            }};
}

template <typename Request, auto Field>
com::Member PutMember(com::DispId id, const char* name) {
    using T = std::decay_t<decltype(std::declval<Request&>().*Field)>;
    // The declared argument type must match the accessor used in the body below: text for strings,
    // bool for flags and an integer for the two integer widths.
    const VarType type = std::is_same_v<T, std::string>    ? VarType::Str
                         : std::is_same_v<T, bool>         ? VarType::Bool
                         : std::is_same_v<T, std::int16_t> ? VarType::I2
                                                           : VarType::I4;
    return {id, name, com::PropertyPut, {{type}}, [](com::Dispatch& self, com::Args a) {
                auto& field = RequestOf<Request>(self).*Field;
                // Target() is applied before the value is read, as in DoObject, so both kinds of
                // member take their argument in the same way.
                const Variant& v = a[0].Target();
                if constexpr (std::is_same_v<T, std::string>)
                    field = v.text();
                else if constexpr (std::is_same_v<T, bool>)
                    field = v.bool_value();
                else
                    field = static_cast<T>(v.int_value());
                return CallResult::Value(Variant());
            }};
}

// Makes the read and write members under one id, as automation expects for a property. The field's
// own name becomes the public name, so renaming a field in the record also renames the property
// that callers use.
#define QUORIN_PROPERTY(R, id, field) \
    GetMember<R, &R::field>(id, #field), PutMember<R, &R::field>(id, #field)

// This specialization has to stand before MakeExportObject, whose use of the class would otherwise
// instantiate the member first.
template <>
const com::MemberTable& TransferObject<Export>::Members() const {
    // Built on the first call and shared by all export objects; this works because the members
    // receive their object as self and hold no state. Ids and names are what outside callers bind
    // to, so existing entries should keep theirs and new ones take unused ids.
    static const com::MemberTable table(
        kExportProgId, {
                           QUORIN_PROPERTY(Export, 1, Hsrv),
                           {2,
                            "DoObject",
                            com::Method,
                            {{VarType::Str}},
                            [](com::Dispatch& self, com::Args a) {
                                Export& e = RequestOf<Export>(self);
                                return CallResult::Value(Variant::Str(
                                    ExportDoObject(e, TextBeforeNul(a[0].Target().text()))));
                            }},
                           {3,
                            "Reset",
                            com::Method,
                            {},
                            [](com::Dispatch& self, com::Args) {
                                RequestOf<Export>(self).Reset();
                                return CallResult::Value(Variant());
                            }},
                           QUORIN_PROPERTY(Export, 4, QuorinSeries),
                           QUORIN_PROPERTY(Export, 5, QuorinCommand),
                           QUORIN_PROPERTY(Export, 6, QuorinDecimals),
                           QUORIN_PROPERTY(Export, 7, ExcelFile),
                           QUORIN_PROPERTY(Export, 8, ExcelSheet),
                           QUORIN_PROPERTY(Export, 9, ExcelRow),
                           QUORIN_PROPERTY(Export, 10, ExcelCol),
                           QUORIN_PROPERTY(Export, 11, ExcelData),
                           QUORIN_PROPERTY(Export, 12, ExcelNames),
                           QUORIN_PROPERTY(Export, 13, ExcelDates),
                           QUORIN_PROPERTY(Export, 14, ExcelLabels),
                           QUORIN_PROPERTY(Export, 15, ExcelFormat),
                           QUORIN_PROPERTY(Export, 16, ExcelAcross),
                           QUORIN_PROPERTY(Export, 17, ExcelDisplay),
                           QUORIN_PROPERTY(Export, 18, ResumeFlag),
                           QUORIN_PROPERTY(Export, 19, ResumeText),
                       });
    return table;
}

template <>
const com::MemberTable& TransferObject<Import>::Members() const {
    // Shared by all import objects in the same way. From id 6 on, the numbers mean other fields
    // than in the export table, so an id from one object cannot be used on the other.
    static const com::MemberTable table(
        kImportProgId, {
                           QUORIN_PROPERTY(Import, 1, Hsrv),
                           {2,
                            "DoObject",
                            com::Method,
                            {{VarType::Str}},
                            [](com::Dispatch& self, com::Args a) {
                                Import& i = RequestOf<Import>(self);
                                return CallResult::Value(Variant::Str(
                                    ImportDoObject(i, TextBeforeNul(a[0].Target().text()))));
                            }},
                           {3,
                            "Reset",
                            com::Method,
                            {},
                            [](com::Dispatch& self, com::Args) {
                                RequestOf<Import>(self).Reset();
                                return CallResult::Value(Variant());
                            }},
                           QUORIN_PROPERTY(Import, 4, QuorinSeries),
                           QUORIN_PROPERTY(Import, 5, QuorinCommand),
                           QUORIN_PROPERTY(Import, 6, QuorinModify),
                           QUORIN_PROPERTY(Import, 7, ExcelFile),
                           QUORIN_PROPERTY(Import, 8, ExcelSheet),
                           QUORIN_PROPERTY(Import, 9, ExcelRow),
                           QUORIN_PROPERTY(Import, 10, ExcelCol),
                           QUORIN_PROPERTY(Import, 11, ExcelLabels),
                           QUORIN_PROPERTY(Import, 12, ExcelAcross),
                           QUORIN_PROPERTY(Import, 13, ExcelDisplay),
                           QUORIN_PROPERTY(Import, 14, ResumeFlag),
                           QUORIN_PROPERTY(Import, 15, ResumeText),
                       });
    return table;
}

#undef QUORIN_PROPERTY

}  // namespace

// Gives a new object with its own request record; two callers share settings only if they share
// the pointer.
com::DispatchPtr MakeExportObject() {
    return std::make_shared<TransferObject<Export>>();
}

com::DispatchPtr MakeImportObject() {
    return std::make_shared<TransferObject<Import>>();
}

}  // namespace quorin::invoke
