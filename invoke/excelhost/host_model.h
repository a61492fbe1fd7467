// The spreadsheet host's state: the application with its open workbooks, each a window (a form
// with a tab strip and one spreadsheet grid a sheet). A sheet's grid holds the text each cell
// shows and its format; the number behind a numeric, date or error cell is kept beside it.
// Files go through sheet_files; the automation objects of host.cpp only call this.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "invoke/excelhost/sheet_files.h"
#include "platform/com/events.h"
#include "platform/ui/form.h"
#include "platform/ui/spread.h"

namespace quorin::excelhost {

// Window states of the application.
inline constexpr int kWindowMaximized = -4137;
inline constexpr int kWindowMinimized = -4140;
inline constexpr int kWindowNormal = -4143;

class HostWorkbook;
class HostApp;
struct CommandControl;

class HostSheet {
  public:
    HostSheet(HostWorkbook& book, ui::Spread& grid, std::string name);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    ui::Spread& grid() const { return grid_; }
    HostWorkbook& book() const { return book_; }

    CellValue Value(int row, int col) const;
    void SetValue(int row, int col, const CellValue& value);
    ui::SpreadStyle Style(int row, int col) const;
    // Merges `style` into every cell of the block.
    void SetStyle(int row1, int col1, int row2, int col2, const ui::SpreadStyle& style);
    double ColumnWidth(int col) const;
    void SetColumnWidth(int col, double width);
    double RowHeight(int row) const;
    void SetRowHeight(int row, double height);

    SheetImage Image() const;
    void Load(const SheetImage& image);

    // Formula texts by (row, column), in the order a search by rows meets them; the value
    // beside a formula is what it gave when last calculated.
    const std::map<std::pair<int, int>, std::string>& formulas() const { return formulas_; }
    std::string Formula(int row, int col) const;
    // An empty text removes the formula and keeps the value.
    void SetFormula(int row, int col, std::string formula);
    bool enable_calculation = true;
    int active_row = 1, active_col = 1;
    // Number formats set by automation, by (row, column); a cell without one is "General".
    std::map<std::pair<int, int>, std::string> number_formats;
    // Lines drawn over the sheet by automation, in the order they were added (points).
    struct Line {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, weight = 0.75;
        int color = 0, dash_style = 1;
    };
    std::vector<std::shared_ptr<Line>> lines;
    // The left or top edge, in points, of a column or row (1-based).
    double ColumnLeft(int col) const;
    double RowTop(int row) const;
    // What the last Find of a range of this sheet looked for, for FindNext.
    std::string last_find;
    int find_row1 = 1, find_col1 = 1, find_row2 = 1, find_col2 = 1;

  private:
    void Reach(int row, int col);
    std::map<std::pair<int, int>, std::string> formulas_;
    HostWorkbook& book_;
    ui::Spread& grid_;
    std::string name_;
    std::unordered_map<std::uint64_t, CellValue> values_;  // cells that are not text
    std::map<int, double> widths_, heights_;
};

class HostWorkbook {
  public:
    // A new workbook of three empty sheets, or the workbook `image` read from `path`.
    HostWorkbook(std::string name, int serial, const WorkbookImage* image = nullptr,
                 const std::string& path = {}, int format = FormatWorkbook);
    ~HostWorkbook();
    HostWorkbook(const HostWorkbook&) = delete;
    HostWorkbook& operator=(const HostWorkbook&) = delete;

    const std::string& name() const { return name_; }
    const std::string& full_name() const { return full_name_; }
    int file_format() const { return file_format_; }
    bool closed() const { return form_ == nullptr; }
    ui::Form& form() const { return *form_; }

    std::size_t sheet_count() const { return sheets_.size(); }
    HostSheet& sheet(std::size_t index) const { return *sheets_[index]; }
    std::size_t active_sheet() const { return active_; }
    // 0-based index of the sheet of that name (any case), or -1.
    int FindSheet(const std::string& name) const;
    void ActivateSheet(std::size_t index);
    // A new sheet before the active one, named SheetN after the highest number in use; active.
    HostSheet& AddSheet();
    // True for a name a sheet may take: 1 to 31 characters, none of []:*?/\, not another
    // sheet's.
    bool IsFreeSheetName(const std::string& name, const HostSheet* self) const;

    // Saves in `format` under `path`; the workbook takes the new name when it succeeds.
    FileOutcome SaveAs(const std::string& path, int format);
    FileOutcome Save();
    void Close();
    void ShowWindow(bool visible, int window_state);
    void RefreshTabs();

    bool is_addin = false;
    bool saved = true;
    HostApp* owner = nullptr;
    // The buttons of the shown command bars across the top of the window; a click runs the
    // button's macro.
    void ShowBarButtons(const std::vector<std::shared_ptr<CommandControl>>& buttons);

  private:
    HostSheet& NewSheet(const std::string& name, std::size_t at);
    WorkbookImage Image() const;

    std::string name_, full_name_;
    int file_format_ = FormatWorkbook;
    ui::Form* form_ = nullptr;
    std::vector<std::unique_ptr<HostSheet>> sheets_;
    std::size_t active_ = 0;
    int grids_made_ = 0;
};

// Calculation modes.
inline constexpr int kCalculationAutomatic = -4105;
inline constexpr int kCalculationManual = -4135;

// A control of a command bar: a button (type 1) or a pop-up (type 10) holding controls.
struct CommandControl {
    int type = 1;
    std::string caption, on_action, tooltip;
    int face_id = 0, style = 0, state = 0;
    bool begin_group = false, visible = true, built_in = false;
    std::vector<std::shared_ptr<CommandControl>> controls;
};

struct CommandBar {
    std::string name;
    bool visible = false, built_in = false;
    int position = 0;
    std::vector<std::shared_ptr<CommandControl>> controls;
    // Back to the built-in controls (a bar of the user's own loses all).
    void Reset();
};

struct AddInEntry {
    std::string title, full_name;
    bool installed = false;
};

// The application: its workbooks in the order they were opened, the active one, its settings.
class HostApp : public std::enable_shared_from_this<HostApp> {
  public:
    HostApp();

    std::vector<std::shared_ptr<HostWorkbook>>& books() { return books_; }
    std::shared_ptr<HostWorkbook> active_book() const;
    void ActivateBook(const std::shared_ptr<HostWorkbook>& book);
    std::shared_ptr<HostWorkbook> AddBook();
    std::shared_ptr<HostWorkbook> OpenBook(const std::string& path, std::string& error);
    void CloseBook(const std::shared_ptr<HostWorkbook>& book);
    void CloseAll();

    bool visible = false;
    bool screen_updating = true;
    bool prompt_for_summary_info = true;
    int window_state = kWindowNormal;
    std::string caption = "Microsoft Excel";
    std::string status_bar;  // empty: the host's own text
    bool display_status_bar = true;
    int calculation = kCalculationAutomatic;
    std::vector<std::pair<std::string, std::string>> keys;  // key text, macro
    std::vector<std::shared_ptr<CommandBar>> command_bars;
    std::vector<std::shared_ptr<AddInEntry>> add_ins;
    // The macros and worksheet functions of the add-in workbooks, members by name.
    com::DispatchPtr code;
    com::EventSource events;
    // The cell whose formula is being calculated.
    std::shared_ptr<HostWorkbook> caller_book;
    HostSheet* caller_sheet = nullptr;
    int caller_row = 0, caller_col = 0;
    std::shared_ptr<CommandBar> FindBar(const std::string& name) const;
    // Shows the visible command bars of the add-ins on every workbook window.
    void ShowCommandBars();
    // Calculates every formula of the open workbooks (of `only` when given) whose function is
    // one of the add-in code's members, with the caller set to its cell.
    void Calculate(HostWorkbook* only = nullptr);
    void CalculateCell(const std::shared_ptr<HostWorkbook>& book, HostSheet& sheet, int row,
                       int col);
    // Shows the active workbook's window as the settings ask, hides the others.
    void ShowWindows();

  private:
    std::vector<std::shared_ptr<HostWorkbook>> books_;
    std::weak_ptr<HostWorkbook> active_;
    int next_book_ = 1;
    int serial_ = 0;
};

}  // namespace quorin::excelhost
