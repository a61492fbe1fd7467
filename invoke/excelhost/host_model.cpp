// The host's workbooks and sheets on forms and spreadsheet grids.
#include "invoke/excelhost/host_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "invoke/excelhost/host_commands.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::excelhost {

namespace {

// A new grid starts at 100 rows by 26 columns, and HostSheet::Reach enlarges it when a cell beyond
// that is written.
constexpr int kFirstRows = 100, kFirstCols = 26;
// Twips a character of column width takes on the screen.
constexpr double kTwipsPerCharacter = 114;

// Puts the column in the upper 32 bits and the row in the lower 32, so row 3, column 2 gives
// 0x0000000200000003. The inner casts stop the sign of a negative row from spreading into the
// column half. HostSheet::Image takes keys apart again, so both must change together.
std::uint64_t Key(int row, int col) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) |
           static_cast<std::uint32_t>(row);
}

std::string Upper(std::string text) {
    // std::toupper is undefined for negative arguments other than EOF, hence the cast to unsigned
    // char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string FileNameOf(const std::string& path) {
    // Accepts both separators, so it works on a name before or after SystemPath has changed it.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kind a save by name alone takes (the Save As button of the window).
int FormatOfExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    // The dot is sought in the file name alone, so "/a.b/data" has no extension and becomes a
    // workbook. The last dot counts: "x.old.csv" is CSV.
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : Upper(name.substr(dot + 1));
    if (ext == "CSV") return FormatCsv;
    if (ext == "TXT") return FormatText;
    if (ext == "DIF") return FormatDif;
    if (ext == "SLK") return FormatSylk;
    return FormatWorkbook;
}

// HostWorkbook::NewSheet gives this font to each grid, and HostSheet::Image leaves it out of the
// cell formats because it is the default.
const ui::Font kSheetFont{"Arial", 10};

// A file name as the system takes it: '\' is a separator like '/'; a drive letter names no
// folder here. False for one that cannot be a file of this system.
bool SystemPath(std::string& path) {
    // The text is changed in place even when the result is false, which is why callers work on a
    // copy and name the original in their error messages. "dir\a.xls" becomes "dir/a.xls" and
    // passes; "C:\a.xls" fails.
    std::replace(path.begin(), path.end(), '\\', '/');
    return !path.empty() && !(path.size() >= 2 &&
                              std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
}

// Right for numbers and dates, centred for error values, none for texts.
std::optional<int> AutomaticAlignment(const CellValue& value) {
    // SetValue applies this alignment and Image removes it again, so both must keep using the same
    // rule.
    if (value.kind == CellValue::Kind::Number || value.kind == CellValue::Kind::Date) return 1;
    if (value.kind == CellValue::Kind::Error) return 2;
    return std::nullopt;
}

}  // namespace

// ---- sheets

HostSheet::HostSheet(HostWorkbook& book, ui::Spread& grid, std::string name)
    : book_(book), grid_(grid), name_(std::move(name)) {
    // The grid belongs to the workbook's form, and the sheet holds just a reference to it; the
    // sheet must be gone before the form is unloaded.
    grid_.SetMaxRows(kFirstRows);
    grid_.SetMaxCols(kFirstCols);
}

// Grows to at least double the present size, so filling a sheet downwards does not resize for
// every row. From 100 rows, row 101 gives 200 and row 500 gives 500; the sheet limits cap both
// directions.
void HostSheet::Reach(int row, int col) {
    if (row > grid_.max_rows())
        grid_.SetMaxRows(std::min(std::max(row, grid_.max_rows() * 2), kMaxSheetRows));
    if (col > grid_.max_cols())
        grid_.SetMaxCols(std::min(std::max(col, grid_.max_cols() * 2), kMaxSheetCols));
}

CellValue HostSheet::Value(int row, int col) const {
    // The stored value goes first because the grid has just the shown text, from which the number,
    // date or error code cannot be recovered.
    if (const auto found = values_.find(Key(row, col)); found != values_.end())
        return found->second;
    // Reading does not enlarge the grid; a cell outside it is empty.
    if (row > grid_.max_rows() || col > grid_.max_cols()) return {};
    // Grid calls take the column first, while this class takes the row first.
    std::string text = grid_.GetText(col, row);
    if (text.empty()) return {};
    return CellValue::Text(std::move(text));
}

std::string HostSheet::Formula(int row, int col) const {
    const auto found = formulas_.find({row, col});
    return found == formulas_.end() ? std::string() : found->second;
}

// Stores the text without calculating it. SetValue in turn leaves formulas alone, which lets
// CalculateCell write a result without losing the formula.
void HostSheet::SetFormula(int row, int col, std::string formula) {
    if (formula.empty())
        formulas_.erase({row, col});
    else
        formulas_[{row, col}] = std::move(formula);
}

void HostSheet::SetValue(int row, int col, const CellValue& value) {
    // The grid must contain the cell before its text is set.
    Reach(row, col);
    grid_.SetText(col, row, ShownText(value));
    // Text lives in the grid alone. Without the erase, Value would go on returning an earlier
    // number in place of the new text.
    if (value.kind == CellValue::Kind::Text || value.kind == CellValue::Kind::Empty)
        values_.erase(Key(row, col));
    else
        values_[Key(row, col)] = value;
    // Numbers stand at the right of their cells unless a format says otherwise.
    if (const std::optional<int> align = AutomaticAlignment(value);
        align && !grid_.CellStyle(col, row).h_align) {
        // Reached just when the cell has no alignment yet, so one given by SetStyle or by a loaded
        // file wins.
        ui::SpreadStyle style;
        style.h_align = align;
        grid_.SetStyle(col, row, style);
    }
}

ui::SpreadStyle HostSheet::Style(int row, int col) const {
    if (row > grid_.max_rows() || col > grid_.max_cols()) return {};
    return grid_.CellStyle(col, row);
}

void HostSheet::SetStyle(int row1, int col1, int row2, int col2, const ui::SpreadStyle& style) {
    // Reaching the lower right corner covers the whole block, provided that row2 and col2 are its
    // larger ends.
    Reach(row2, col2);
    grid_.SetBlockStyle(col1, row1, col2, row2, style);
}

double HostSheet::ColumnLeft(int col) const {
    // A column of width w characters spans w * 5.25 + 3.75 points, as at the standard font.
    double left = 0;
    // Adds up the columns before this one, so column 1 starts at 0. With a first column 10
    // characters wide, column 2 starts at 10 * 5.25 + 3.75 = 56.25 points.
    for (int c = 1; c < col; ++c)
        left += ColumnWidth(c) * 5.25 + 3.75;
    return left;
}

double HostSheet::RowTop(int row) const {
    double top = 0;
    // Heights are already in points and need no conversion: with two rows of 15 above it, row 3
    // starts at 30.
    for (int r = 1; r < row; ++r)
        top += RowHeight(r);
    return top;
}

double HostSheet::ColumnWidth(int col) const {
    const auto found = widths_.find(col);
    return found == widths_.end() ? kStandardColumnWidth : found->second;
}

void HostSheet::SetColumnWidth(int col, double width) {
    Reach(1, col);
    // The exact width is kept here because the grid gets whole twips: a width of 8.5 becomes 969.
    // Reading it back from the grid would lose fractions.
    widths_[col] = width;
    grid_.SetColWidth(col, static_cast<int>(std::lround(width * kTwipsPerCharacter)));
}

double HostSheet::RowHeight(int row) const {
    const auto found = heights_.find(row);
    return found == heights_.end() ? kStandardRowHeight : found->second;
}

void HostSheet::SetRowHeight(int row, double height) {
    Reach(row, 1);
    heights_[row] = height;
    // A point is 20 twips, so a height of 12.75 becomes 255.
    grid_.SetRowHeight(row, static_cast<int>(std::lround(height * 20)));
}

// Builds the image in three passes over the same cell map: shown texts with their formats, then
// the typed values, then the formulas. The order matters, since the second pass replaces the texts
// the first one stored for numbers, dates and errors.
SheetImage HostSheet::Image() const {
    SheetImage image;
    image.name = name_;
    image.col_widths = widths_;
    image.row_heights = heights_;
    grid_.ForEachText([&](int col, int row, const std::string& text) {
        // Sheet cells count from 1, so anything the grid reports at row or column 0 is not part of
        // the sheet.
        if (col < 1 || row < 1) return;
        SheetCell& cell = image.cells[{row, col}];
        cell.value = CellValue::Text(text);
        cell.style = grid_.CellStyle(col, row);
        // Cell type and lock are not carried into the image; Load does not look at them either
        // when it decides whether a cell has a format.
        cell.style.cell_type.reset();
        cell.style.lock.reset();
        if (cell.style.font == kSheetFont) cell.style.font.reset();
    });
    for (const auto& [key, value] : values_) {
        // Undoes Key: the upper half is the column, and the cast to 32 bits leaves the row.
        const int col = static_cast<int>(key >> 32);
        const int row = static_cast<int>(static_cast<std::uint32_t>(key));
        SheetCell& cell = image.cells[{row, col}];
        cell.value = value;
        // The alignment the grid gives numbers and error values by itself is not a format.
        if (cell.style.h_align == AutomaticAlignment(value)) cell.style.h_align.reset();
    }
    // A formula whose cell has neither text nor value still gets an entry, as indexing the map
    // creates it.
    for (const auto& [at, formula] : formulas_)
        image.cells[at].formula = formula;
    return image;
}

void HostSheet::Load(const SheetImage& image) {
    for (const auto& [col, width] : image.col_widths)
        SetColumnWidth(col, width);
    for (const auto& [row, height] : image.row_heights)
        SetRowHeight(row, height);
    // The format goes in before the value: SetValue adds an automatic alignment where it finds
    // none, and must see the one from the file first.
    for (const auto& [at, cell] : image.cells) {
        Reach(at.first, at.second);
        ui::SpreadStyle style = cell.style;
        if (style.font || style.fore_color || style.back_color || style.h_align ||
            style.border_sides)
            grid_.SetStyle(at.second, at.first, style);
        SetValue(at.first, at.second, cell.value);
        if (!cell.formula.empty()) SetFormula(at.first, at.second, cell.formula);
    }
}

// ---- workbooks

HostWorkbook::HostWorkbook(std::string name, int serial, const WorkbookImage* image,
                           const std::string& path, int format)
    : name_(std::move(name)) {
    // Being static, this can be used in the click handler without a capture.
    static const std::string caption_of_errors = "Microsoft Excel";
    full_name_ = name_;
    ui::Application& app = ui::App();
    // The serial number keeps form names apart even for workbooks with the same file name.
    form_ = &app.NewForm("frmWorkbook" + std::to_string(serial));
    form_->caption = name_;
    form_->Resize(9600, 6600);
    auto& tabs = form_->Add<ui::TabStrip>(ui::ControlKind::TabStrip, "tabSheets");
    tabs.left = 60, tabs.top = 5700, tabs.width = 7800, tabs.height = 360;
    auto& save = form_->Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdSaveAs");
    save.caption = "Save &As...";
    save.left = 7980, save.top = 5700, save.width = 1440, save.height = 360;
    // The handler holds a bare pointer to this workbook. That relies on the class being neither
    // copied nor moved, and on Close unloading the form that carries the button.
    save.events.Click = [this] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Save As";
        dialog.filter =
            "Excel Workbook (*.xls;*.xlsx)|*.xls;*.xlsx|CSV (*.csv)|*.csv|Text (*.txt)|*.txt|"
            "DIF (*.dif)|*.dif|SYLK (*.slk)|*.slk|All Files (*.*)|*.*";
        dialog.default_ext = "xls";
        dialog.file_name = full_name_;
        dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist;
        dialog.ShowSave();
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        // The format follows the extension of the chosen name, not the filter selected in the
        // dialog. SaveAs changes the workbook's name only on success, so after an error the old
        // one stands.
        const FileOutcome saved = SaveAs(dialog.file_name, FormatOfExtension(dialog.file_name));
        if (!saved.ok()) platform::ShowMessageBox(saved.error, caption_of_errors, 0x30);
    };
    tabs.events.Click = [this, &tabs] {
        if (tabs.tab() >= 0 && static_cast<std::size_t>(tabs.tab()) < sheets_.size())
            ActivateSheet(static_cast<std::size_t>(tabs.tab()));
    };
    if (image) {
        // Inserting at the current count appends, which keeps the sheets in the order of the
        // image.
        for (const SheetImage& sheet : image->sheets)
            NewSheet(sheet.name, sheets_.size()).Load(sheet);
        // The name passed to the constructor is replaced by the one from the path.
        full_name_ = path;
        name_ = FileNameOf(path);
        file_format_ = format;
    } else {
        for (int i = 1; i <= 3; ++i)
            NewSheet("Sheet" + std::to_string(i), sheets_.size());
    }
    // Hides every grid but the first. With an image that has no sheets this does nothing.
    ActivateSheet(0);
}

// After an explicit Close this second call returns at once, because form_ is already null.
HostWorkbook::~HostWorkbook() {
    Close();
}

// Creates the grid on the form and the sheet over it, at position `at`, which must lie between 0
// and the sheet count. The control index comes from a running counter rather than the position, so
// inserting in the middle cannot collide with an existing grid.
HostSheet& HostWorkbook::NewSheet(const std::string& name, std::size_t at) {
    auto& grid = form_->Add<ui::Spread>(ui::ControlKind::Spread, "grdSheet", grids_made_++);
    grid.left = 60, grid.top = 60, grid.width = 9360, grid.height = 5580;
    grid.font = kSheetFont;
    auto sheet = std::make_unique<HostSheet>(*this, grid, name);
    // Taken before the pointer is moved into the vector; the sheet itself stays where it is on the
    // heap, so the reference remains valid.
    HostSheet& made = *sheet;
    sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(at), std::move(sheet));
    RefreshTabs();
    return made;
}

int HostWorkbook::FindSheet(const std::string& name) const {
    const std::string wanted = Upper(name);
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (Upper(sheets_[i]->name()) == wanted) return static_cast<int>(i);
    return -1;
}

void HostWorkbook::ActivateSheet(std::size_t index) {
    if (index >= sheets_.size()) return;
    active_ = index;
    // The grids overlap on the form, so exactly one may be visible.
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        sheets_[i]->grid().visible = i == index;
    RefreshTabs();
}

void HostWorkbook::RefreshTabs() {
    // A closed workbook has no tab strip left to update.
    if (!form_) return;
    auto& tabs = form_->Get<ui::TabStrip>("tabSheets");
    tabs.tabs.clear();
    for (const auto& s : sheets_)
        tabs.tabs.push_back(s->name());
    // Setting the tab only on a difference ends the round trip from a tab click: the handler calls
    // ActivateSheet, which comes back here with the tab already equal to active_.
    if (!sheets_.empty() && tabs.tab() != static_cast<int>(active_))
        tabs.SetTab(static_cast<int>(active_));
    form_->caption = name_;
}

HostSheet& HostWorkbook::AddSheet() {
    int highest = 0;
    for (const auto& s : sheets_) {
        const std::string upper = Upper(s->name());
        // Counts names of "Sheet" plus one to five characters, in any case. "SHEET12" gives 12,
        // while "Sheet" and "Sheet1a" are passed over. The length limit also keeps std::stoi
        // within range.
        if (upper.rfind("SHEET", 0) != 0 || upper.size() == 5 || upper.size() > 10) continue;
        if (upper.find_first_not_of("0123456789", 5) != std::string::npos) continue;
        highest = std::max(highest, std::stoi(upper.substr(5)));
    }
    // The new sheet takes the active sheet's position and pushes that one to the right.
    const std::size_t at = active_;
    HostSheet& made = NewSheet("Sheet" + std::to_string(highest + 1), at);
    ActivateSheet(at);
    return made;
}

bool HostWorkbook::IsFreeSheetName(const std::string& name, const HostSheet* self) const {
    if (name.empty() || name.size() > 31 || name.find_first_of("[]:*?/\\") != std::string::npos)
        return false;
    const int found = FindSheet(name);
    // A match with `self` is allowed, so a sheet can keep its name or change just its case.
    return found < 0 || sheets_[static_cast<std::size_t>(found)].get() == self;
}

WorkbookImage HostWorkbook::Image() const {
    WorkbookImage image;
    for (const auto& s : sheets_)
        image.sheets.push_back(s->Image());
    return image;
}

FileOutcome HostWorkbook::SaveAs(const std::string& name, int format) {
    if (closed()) return FileOutcome{"The workbook is closed"};
    std::string path = name;
    if (!SystemPath(path)) return FileOutcome{"Cannot access the file " + name};
    // Written before any field changes, so a failure leaves the workbook with its old name, path
    // and format.
    FileOutcome saved = WriteWorkbookFile(Image(), active_, path, format);
    if (!saved.ok()) return saved;
    full_name_ = path;
    name_ = FileNameOf(path);
    file_format_ = format;
    RefreshTabs();
    return saved;
}

// Goes through the checks of SaveAs again. A workbook never saved has its plain name, such as
// "Book1", as full name and is written under that relative path.
FileOutcome HostWorkbook::Save() {
    return SaveAs(full_name_, file_format_);
}

void HostWorkbook::Close() {
    if (!form_) return;
    // The sheets go first because they refer to grids owned by the form. form_ is cleared before
    // Unload, so calls arriving during the unload find the workbook closed.
    sheets_.clear();
    ui::Form* form = form_;
    form_ = nullptr;
    ui::App().Unload(*form);
}

void HostWorkbook::ShowWindow(bool visible, int window_state) {
    if (!form_) return;
    if (!visible) {
        if (form_->visible()) form_->Hide();
        return;
    }
    // The state is set before the form is shown, so it does not appear first in another size. Any
    // value other than minimized or maximized counts as normal.
    form_->SetWindowState(window_state == kWindowMinimized   ? ui::WindowMinimized
                          : window_state == kWindowMaximized ? ui::WindowMaximized
                                                             : ui::WindowNormal);
    if (!form_->visible()) form_->Show(false);
}

// ---- the application

HostApp::HostApp() {
    auto cell = std::make_shared<CommandBar>();
    cell->name = "Cell";
    cell->built_in = true;
    // built_in must be set before this call, or Reset would leave the bar empty.
    cell->Reset();
    command_bars.push_back(cell);
}

std::shared_ptr<HostWorkbook> HostApp::active_book() const {
    // The weak pointer does not keep a workbook alive. When it has expired or its workbook is
    // closed, the most recently opened one stands in; with no workbooks the result is null.
    std::shared_ptr<HostWorkbook> book = active_.lock();
    if (book && !book->closed()) return book;
    return books_.empty() ? nullptr : books_.back();
}

void HostApp::ActivateBook(const std::shared_ptr<HostWorkbook>& book) {
    active_ = book;
    ShowWindows();
}

std::shared_ptr<HostWorkbook> HostApp::AddBook() {
    // Two counters run here: next_book_ numbers new workbooks alone, so opening files leaves no
    // gap in "Book1", "Book2", while serial_ also counts opened files and keeps form names unique.
    auto book = std::make_shared<HostWorkbook>("Book" + std::to_string(next_book_++), ++serial_);
    // The owner must be set before ActivateBook, which builds the bar buttons; their click
    // handlers copy this pointer and do nothing when it is null.
    book->owner = this;
    // Listed before it is activated, because ShowWindows reaches only workbooks in books_.
    books_.push_back(book);
    ActivateBook(book);
    return book;
}

// Returns null and fills `error` on failure; on success `error` is left as it was. Nothing is
// added to the list until the file has been read.
std::shared_ptr<HostWorkbook> HostApp::OpenBook(const std::string& name, std::string& error) {
    std::string path = name;
    if (!SystemPath(path)) {
        error = "Cannot find the file " + name;
        return nullptr;
    }
    WorkbookImage image;
    int format = FormatWorkbook;
    const FileOutcome read = ReadWorkbookFile(path, image, format);
    if (!read.ok()) {
        error = read.error;
        return nullptr;
    }
    auto book = std::make_shared<HostWorkbook>("Book", ++serial_, &image, path, format);
    book->owner = this;
    // A workbook saved as an add-in opens as one.
    const std::string ext = Upper(path.substr(path.find_last_of('.') + 1));
    // Without a dot the search above yields the whole path as extension, so a file called just
    // "xla" would pass for an add-in if the dot were not checked here.
    book->is_addin = path.find('.') != std::string::npos && (ext == "XLA" || ext == "XLAM");
    books_.push_back(book);
    ActivateBook(book);
    return book;
}

void HostApp::CloseBook(const std::shared_ptr<HostWorkbook>& book) {
    // Closed before it leaves the list; the last line then brings up the window of whichever
    // workbook is active now.
    book->Close();
    std::erase(books_, book);
    ShowWindows();
}

void HostApp::CloseAll() {
    for (const auto& book : books_)
        book->Close();
    books_.clear();
}

void HostWorkbook::ShowBarButtons(const std::vector<std::shared_ptr<CommandControl>>& buttons) {
    if (!form_) return;
    constexpr int kBarTop = 60, kBarHeight = 360, kGridTop = 60, kGridBottom = 5640;
    int left = 60;
    // Buttons are hidden, not removed, when there are fewer than before. Going from four to two,
    // the loop still runs four times: it reuses the first two and hides the rest.
    const std::size_t elements = std::max(buttons.size(), form_->Array("cmdBar").size());
    for (std::size_t i = 0; i < elements; ++i) {
        const int index = static_cast<int>(i);
        ui::Control* button = form_->Find("cmdBar", index);
        if (button == nullptr)
            button = &form_->Add(ui::ControlKind::CommandButton, "cmdBar", index);
        if (i >= buttons.size()) {
            button->visible = false;
            continue;
        }
        // A weak pointer, so a window does not keep a deleted control alive; a click on its button
        // then does nothing. The macro name is read at the click, so a later change of on_action
        // takes effect without rebuilding the button.
        const std::weak_ptr<CommandControl> control = buttons[i];
        button->caption = buttons[i]->caption;
        button->tool_tip_text = buttons[i]->tooltip;
        button->left = left;
        button->top = kBarTop;
        button->height = kBarHeight;
        // The button fits its caption plus 360 twips, but is at least 900 wide: a text of 400
        // gives 900, one of 1000 gives 1360.
        button->width =
            std::max(900, ui::App().backend().TextWidth(button->font, button->caption) + 360);
        button->visible = true;
        left += button->width + 30;
        HostApp* app = owner;
        button->events.Click = [app, control] {
            const auto c = control.lock();
            if (app != nullptr && c) RunMacro(*app, c->on_action);
        };
    }
    // The grids make room for the bar: with buttons they start at 60 + 360 + 60 = 480 and are 5160
    // high, without them they start at 60 and are 5580 high, as NewSheet places them.
    const int top = buttons.empty() ? kGridTop : kBarTop + kBarHeight + 60;
    for (const auto& sheet : sheets_) {
        sheet->grid().top = top;
        sheet->grid().height = kGridBottom - top;
    }
    if (form_->visible()) ui::App().backend().FormChanged(*form_);
}

void HostApp::ShowCommandBars() {
    std::vector<std::shared_ptr<CommandControl>> buttons;
    // Makes one flat list in bar order. Built-in bars are skipped, and so are pop-ups together
    // with the controls inside them.
    for (const auto& bar : command_bars)
        if (!bar->built_in && bar->visible)
            for (const auto& control : bar->controls)
                if (control->visible && control->type == 1) buttons.push_back(control);
    for (const auto& book : books_)
        book->ShowBarButtons(buttons);
}

void HostApp::ShowWindows() {
    // The bars are laid out first, so a window is shown with its buttons and grid already in
    // place.
    ShowCommandBars();
    const std::shared_ptr<HostWorkbook> active = active_book();
    for (const auto& book : books_)
        book->ShowWindow(visible && book == active, window_state);
}

// ---- command bars and calculation

void CommandBar::Reset() {
    // The entries are made anew each time, so changes made to a built-in control are lost.
    controls.clear();
    if (!built_in) return;
    // The built-in cell menu's own entries.
    for (const char* caption : {"Cu&t", "&Copy", "&Paste", "&Insert...", "&Delete...",
                                "Clear Co&ntents", "&Format Cells..."}) {
        auto control = std::make_shared<CommandControl>();
        control->caption = caption;
        control->built_in = true;
        controls.push_back(control);
    }
}

std::shared_ptr<CommandBar> HostApp::FindBar(const std::string& name) const {
    // Case is ignored; with several bars of one name the first is returned.
    for (const auto& bar : command_bars)
        if (Upper(bar->name) == Upper(name)) return bar;
    return nullptr;
}

namespace {

// The function a formula calls first: "=Name(" gives Name; "" for any other formula.
std::string FunctionOfFormula(const std::string& formula) {
    // "=Total(A1)" gives "Total". "=1+F(2)" gives "" because of the '+' before the bracket, and
    // "=(1)" gives "" because nothing stands before it.
    if (formula.size() < 2 || formula[0] != '=') return "";
    const std::size_t open = formula.find('(');
    if (open == std::string::npos) return "";
    std::string name = formula.substr(1, open - 1);
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return "";
    return name;
}

}  // namespace

void HostApp::CalculateCell(const std::shared_ptr<HostWorkbook>& book, HostSheet& sheet, int row,
                            int col) {
    const std::string function = FunctionOfFormula(sheet.Formula(row, col));
    com::DispId id = 0;
    // Formulas the add-in code does not know, and all formulas when no code is set, keep the value
    // they already show.
    if (function.empty() || !code || !code->IdOfName(function, id)) return;
    // Set before the call, so the function can ask which cell it is calculated for. The formula's
    // arguments are not passed on.
    caller_book = book;
    caller_sheet = &sheet;
    caller_row = row;
    caller_col = col;
    const com::CallResult result = code->Call(function);
    caller_book.reset();
    caller_sheet = nullptr;
    // Stays in place when the call fails or returns a type not listed below.
    CellValue value = CellValue::Error(2015);  // #VALUE!
    if (result.ok()) {
        const com::Variant& v = result.value.Target();
        switch (v.type()) {
            case com::VarType::Empty:
                // An empty text rather than nothing changed: SetValue then drops the number left
                // by an earlier calculation.
                value = CellValue::Text("");
                break;
            case com::VarType::I2:
            case com::VarType::I4:
            case com::VarType::Bool:
                value = CellValue::Number(v.int_value());
                break;
            case com::VarType::R8:
                value = CellValue::Number(v.real_value());
                break;
            case com::VarType::Date:
                value = CellValue::Date(v.real_value());
                break;
            case com::VarType::Error:
                value = CellValue::Error(v.int_value());
                break;
            case com::VarType::Str:
                value = CellValue::Text(v.text());
                break;
            default:
                break;
        }
    }
    sheet.SetValue(row, col, value);
}

void HostApp::Calculate(HostWorkbook* only) {
    // Works on a copy of the list, since a called function may open or close workbooks; the copy
    // also keeps each one alive until the loop is done. Those closed meanwhile are skipped.
    for (const auto& book : std::vector<std::shared_ptr<HostWorkbook>>(books_)) {
        if (book->closed() || (only != nullptr && book.get() != only)) continue;
        for (std::size_t i = 0; i < book->sheet_count(); ++i) {
            HostSheet& sheet = book->sheet(i);
            if (!sheet.enable_calculation) continue;
            // The cells are copied first because a function may change the formulas being walked.
            // One removed meanwhile reads as empty in CalculateCell and is skipped.
            std::vector<std::pair<int, int>> cells;
            for (const auto& [cell, formula] : sheet.formulas())
                cells.push_back(cell);
            // Runs once through the cells by row, then column, so (1, 5) comes before (2, 1),
            // whichever cell depends on the other.
            for (const auto& [row, col] : cells)
                CalculateCell(book, sheet, row, col);
        }
    }
}

}  // namespace quorin::excelhost
