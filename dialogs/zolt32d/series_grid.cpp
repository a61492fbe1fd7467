// The series data grid DoSeries / DoEditSeries: series, expressions or one list with chosen
// transformations evaluated by the engine into a grid of dates and values, which is copied,
// printed or saved as text; in edit mode a column goes back to a bank through the save-series
// dialog DoSaveSeries.
#include "dialogs/zolt32d/series_grid.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "client/srv_dialog_words.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/index_dialog.h"
#include "dialogs/zolt32d/output_actions.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "dialogs/zolt32t/text_pages.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Both a marker and a limit: a value this large in either direction shows as NA, and a cell that
// cannot be read turns back into it.
constexpr double MissingValue = 1.0e15;
// The format strings below spell the width out as %15, so a change here needs the same change
// there.
constexpr int CellWidth = 15;
constexpr int SeriesTextSize = 1024;
constexpr std::int16_t ListAreaSize = 32000;
constexpr std::int16_t SeriesTextField = 255;
constexpr int DefaultColumnPixels = 112;
constexpr int DefaultRowPixels = 24;
constexpr int SeriesPage = 0, OptionsPage = 1, DataPage = 2;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Longer text comes back whole, not cut to the 64-character buffer, whose content is used just for
// short text: "Date" becomes 11 blanks and the word, while a 20-character name keeps its length.
std::string RightAligned(const std::string& text) {
    char cell[64];
    std::snprintf(cell, sizeof cell, "%15s", text.c_str());
    return text.size() >= CellWidth ? text : std::string(cell);
}

}  // namespace

// Empty items are kept because Fill counts positions: "A,,B" gives three items and empty text
// gives one. Dropping them would shift the columns in Fill against their names.
std::vector<std::string> SeriesItems(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        items.emplace_back(
            text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

// The functions vary fastest: with positions {0, 2} and F2 as the second function name, "A,B"
// becomes "A,F2(A),B,F2(B)". Position 0, or one beyond the list, leaves the item bare. Without
// positions the text goes through unchanged.
std::string SeriesExpressions(const std::string& series, const std::vector<int>& positions) {
    if (positions.empty()) return series;
    const std::vector<std::string> functions = SeriesItems(SeriesFunctionNames);
    std::string out;
    for (const std::string& item : SeriesItems(series)) {
        for (const int p : positions) {
            if (!out.empty()) out += ",";
            if (p <= 0 || p > static_cast<int>(functions.size())) {
                out += item;
            } else {
                out += functions[static_cast<std::size_t>(p - 1)] + "(" + item + ")";
            }
        }
    }
    return out;
}

// 3.14159 with two decimals becomes 11 blanks and "3.14". Values at or beyond the missing-value
// limit, of either sign, and NaN are sorted out first, which also keeps the conversion to long
// long within range.
std::string GridValueText(double value, int decimals) {
    if (std::fabs(value) >= MissingValue || std::isnan(value)) return RightAligned("NA");
    char cell[400];
    if (decimals < 1) {
        // Rounding goes through an integer, so -0.4 prints as 0 and not as -0. In the default
        // rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        std::snprintf(cell, sizeof cell, "%15lld", static_cast<long long>(std::nearbyint(value)));
    } else {
        std::snprintf(cell, sizeof cell, "%15.*f", decimals, value);
    }
    return cell;
}

std::string GridNameText(const std::string& name) {
    return RightAligned(name);
}

// Reads back what GridValueText wrote or the user typed. The whole text must be a number: "12.50"
// is taken, while "NA", "12abc" and an empty cell become MissingValue.
double GridCellValue(const std::string& text) {
    const std::string t = TrimBlanks(text);
    if (t.empty()) return MissingValue;
    char* end = nullptr;
    // strtod reports an out-of-range number through errno but does not clear it on success, so an
    // old value must not be left standing.
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE) return MissingValue;
    return v;
}

bool IsSeriesExpression(const std::string& text) {
    return text.find_first_of("()+-*/") != std::string::npos;
}

namespace {

// The selection of a grid as bounds; the whole grid when one cell is selected.
struct cell_range {
    int top, bottom, left, right;
};

cell_range CopiedRange(const ui::Grid& grid) {
    cell_range r{grid.sel_start_row(), grid.sel_end_row(), grid.sel_start_col(),
                 grid.sel_end_col()};
    // A single cell is taken as no selection. Names and dates lie in row 0 and column 0 of the
    // grid, so the whole range takes them along.
    if (r.top == r.bottom && r.left == r.right) r = {0, grid.rows() - 1, 0, grid.cols() - 1};
    return r;
}

// Copy and Save share this text: tabs between cells, a line end after each row, and the padding of
// the cells taken off. The tab goes in front of each column except the first, so the separators
// add none at the end of a row.
std::string GridBlockText(const ui::Grid& grid) {
    const cell_range r = CopiedRange(grid);
    std::string out;
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int col = r.left; col <= r.right; ++col) {
            if (col > r.left) out += '\t';
            out += TrimBlanks(grid.TextMatrix(row, col));
        }
        out += "\r\n";
    }
    return out;
}

// The series text box feeds GetData, which turns a list or blank text into series and hands them
// to Fill; Fill evaluates them and writes the grid. Copy, print, save and the save-series dialog
// then work from the cell texts, not from stored numbers. across_last_ remembers the layout of the
// last fill, while names_in_force_ and first_fill_ set the opening fill apart from later ones.
class SeriesDialog {
  public:
    SeriesDialog(ConnectType& session, const std::string& series, const std::string& names,
                 const std::string& caption, bool edit)
        : session_(session),
          style_(session.Style != 0),
          form_(NewDialog(SeriesForm, "Series Data", 10200, 6900, style_)) {
        ui::Form& f = form_;
        f.help_context_id = 1300;
        pages_ = &AddControl<ui::TabStrip>(f, ui::ControlKind::TabStrip, "tabPages",
                                           {120, 120, 8400, 6300});
        pages_->tabs = {"&Series", "&Options", "&Data"};
        DesignSeriesPage(f);
        DesignOptionsPage(f);
        DesignDataPage(f);
        const int x = 8700;
        auto& get = AddButton(f, "btnGetData", "&Get Data", {x, 480, 1300, 375});
        get.SetDefault(true);
        get.tool_tip_text = "Get the series data";
        auto& reset = AddButton(f, "btnReset", "&Reset", {x, 960, 1300, 375});
        auto& help = AddButton(f, "btnHelp", "&Help", {x, 1440, 1300, 375});
        auto& close = AddButton(f, "btnClose", "&Close", {x, 1920, 1300, 375});
        close.SetCancel(true);
        get.events.Click = [this] { GetData(); };
        reset.events.Click = [this] { Reset(); };
        help.events.Click = [] { ui::ShowHelp(1300); };
        close.events.Click = [this] { CloseWith(form_, ""); };

        series_->SetText(series);
        // The caller's column names hold for the first fill. After it the focus handler clears the
        // flag, and later fills name the columns by their own expressions.
        names_in_force_ = !names.empty();
        column_names_ = names;
        if (!caption.empty()) f.caption = caption;
        edit_->SetValue(edit ? 1 : 0);
        SetEditMode();
        // Opening the form sets the focus on the series box, and the focus handler below makes the
        // first fill. The fill thus waits until the form is active instead of running in the
        // constructor.
        f.events.Activate = [this] {
            if (first_fill_ && pages_->tab() == SeriesPage) form_.SetFocus(*series_);
        };
        series_->events.GotFocus = [this] {
            if (!first_fill_) return;
            // first_fill_ is cleared after GetData, not before: GetData reads it to accept blank
            // text on opening and lay out an empty grid. Once it is cleared, coming back to the
            // box starts no further evaluation.
            GetData();
            first_fill_ = false;
            names_in_force_ = false;
            // The first fill runs while the form opens: its window shows the page it turned to.
            ui::DoEvents();
        };
    }

    void Run() {
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        form_.Show(true);
        ui::App().Unload(form_);
    }

  private:
    template <typename T>
    T& OnPage(T& control, int page) {
        control.tab_page = page;
        return control;
    }

    void DesignSeriesPage(ui::Form& f) {
        OnPage(AddLabel(f, "lblSeries", "Series &Names:", {240, 600, 6000, 255}, pages_),
               SeriesPage);
        series_ = &OnPage(AddEdit(f, "txtSeries", SeriesTextSize, {240, 870, 7900, 315}, pages_),
                          SeriesPage);
        auto& index_series = OnPage(
            AddButton(f, "btnIndexSeries", "&Index Series...", {240, 1380, 1800, 375}, pages_),
            SeriesPage);
        auto& index_lists = OnPage(
            AddButton(f, "btnIndexLists", "Index &Lists...", {2160, 1380, 1800, 375}, pages_),
            SeriesPage);
        index_series.events.Click = [this] {
            std::vector<char> names(SeriesTextSize, '\0');
            char type[16] = {};
            std::int16_t count = 0;
            if (DoIndex(&session_, 3, 1, "Series", SeriesTextSize - 1, names.data(), type,
                        &count) != 0)
                return;
            series_->SetText(names.data());
            form_.SetFocus(*series_);
        };
        index_lists.events.Click = [this] {
            char name[128] = {};
            char type[16] = {};
            std::int16_t count = 0;
            if (DoIndex(&session_, 3, 0, "List", 127, name, type, &count) != 0) return;
            // The leading # is what makes GetData look the name up as a list and put its members
            // in its place.
            series_->SetText(std::string("#") + name);
        };
    }

    void DesignOptionsPage(ui::Form& f) {
        OnPage(AddLabel(f, "lblFunctions", "&Functions:", {240, 600, 3600, 255}, pages_),
               OptionsPage);
        functions_ = &OnPage(AddControl<ui::ListBox>(f, ui::ControlKind::ListBox, "lstFunctions",
                                                     {240, 870, 3600, 4200}, "", pages_),
                             OptionsPage);
        functions_->multi_select = ui::SelectSimple;
        // The index in this list is passed to SeriesExpressions as a position, where 0 means the
        // bare series and p the p-th name in SeriesFunctionNames. The two lists must therefore
        // keep the same order.
        for (const char* item : SeriesFunctionItems)
            functions_->AddItem(item);
        across_ = &OnPage(AddControl<ui::CheckBox>(f, ui::ControlKind::CheckBox, "chkAcross",
                                                   {4200, 870, 2400, 315}, "Names &Across", pages_),
                          OptionsPage);
        across_->SetValue(1);
        format_dates_ =
            &OnPage(AddControl<ui::CheckBox>(f, ui::ControlKind::CheckBox, "chkFormatDates",
                                             {4200, 1290, 2400, 315}, "For&mat Dates", pages_),
                    OptionsPage);
        OnPage(AddLabel(f, "lblDecimals", "De&cimals:", {4200, 1800, 1200, 255}, pages_),
               OptionsPage);
        decimals_ = &OnPage(AddControl<ui::ComboBox>(f, ui::ControlKind::ComboBox, "cboDecimals",
                                                     {5400, 1770, 900, 315}, "", pages_),
                            OptionsPage);
        decimals_->style = 2;
        // The entries run from 0 in steps of one so that the list index is itself the number of
        // decimals; Fill uses the index and does not read the text.
        for (int d = 0; d <= 5; ++d)
            decimals_->AddItem(std::to_string(d));
        decimals_->SetListIndex(2);
        auto& period =
            OnPage(AddButton(f, "btnSetPeriod", "Set &Period...", {4200, 2400, 1800, 375}, pages_),
                   OptionsPage);
        auto& banks =
            OnPage(AddButton(f, "btnOpenBanks", "Open &Banks...", {4200, 2880, 1800, 375}, pages_),
                   OptionsPage);
        period.events.Click = [this] { DoSetPeriod(&session_); };
        banks.events.Click = [this] { DoOpenBanks(&session_); };
    }

    void DesignDataPage(ui::Form& f) {
        grid_ = &OnPage(AddControl<ui::Grid>(f, ui::ControlKind::Grid, "grdData",
                                             {240, 1080, 7900, 4500}, "", pages_),
                        DataPage);
        // Names and dates are ordinary cells here, with nothing fixed, so that they can be
        // selected, copied and double-clicked like the values.
        grid_->SetFixedRows(0);
        grid_->SetFixedCols(0);
        edit_ = &OnPage(AddControl<ui::CheckBox>(f, ui::ControlKind::CheckBox, "chkEdit",
                                                 {240, 600, 1800, 315}, "&Edit Series", pages_),
                        DataPage);
        edit_->tool_tip_text = "Edit or select mode";
        edit_->events.Click = [this] { SetEditMode(); };
        // Tool buttons: a short word on the face, the full hint beside the pointer.
        struct tool {
            const char* name;
            const char* face;
            const char* hint;
        };
        const tool tools[] = {{"btnWider", "Wider", "Increase Column Width"},
                              {"btnNarrower", "Narrower", "Decrease Column Width"},
                              {"btnTaller", "Taller", "Increase Row Height"},
                              {"btnShorter", "Shorter", "Decrease Row Height"},
                              {"btnCopy", "Copy", "Copy to Clipboard"},
                              {"btnPrint", "Print", "Print"},
                              {"btnSave", "Save", "Save to File"}};
        int x = 2160;
        for (const tool& t : tools) {
            auto& b = OnPage(AddButton(f, t.name, t.face, {x, 570, 840, 375}, pages_), DataPage);
            b.tool_tip_text = t.hint;
            x += 860;
        }
        status_ = &OnPage(AddLabel(f, "lblStatus", "", {240, 5700, 7900, 255}, pages_), DataPage);
        f.Get("btnWider").events.Click = [this] { Resize(1, 0); };
        f.Get("btnNarrower").events.Click = [this] { Resize(-1, 0); };
        f.Get("btnTaller").events.Click = [this] { Resize(0, 1); };
        f.Get("btnShorter").events.Click = [this] { Resize(0, -1); };
        auto& menu = ui::AddMenu(f, "mnuGrid", "Grid");
        menu.visible = false;
        ui::AddMenu(f, "mnuCopy", "Cop&y", "mnuGrid");
        ui::AddMenu(f, "mnuPrint", "&Print...", "mnuGrid");
        ui::AddMenu(f, "mnuSave", "Save &As...", "mnuGrid");
        f.Get("btnCopy").events.Click = f.Get("mnuCopy").events.Click = [this] { Copy(); };
        f.Get("btnPrint").events.Click = f.Get("mnuPrint").events.Click = [this] { Print(); };
        f.Get("btnSave").events.Click = f.Get("mnuSave").events.Click = [this] { Save(); };
        grid_->events.MouseUp = [this](int button, int, int, int) {
            if (button == ui::RightButton) form_.PopupMenu("mnuGrid");
        };
        grid_->events.DblClick = [this] { DoubleClick(); };
    }

    // The mode governs two things: whether cells accept typing, and what a double click does.
    // DoubleClick reads the same check box, so no separate flag has to be kept in step.
    void SetEditMode() {
        const bool edit = edit_->value() != 0;
        grid_->editable = edit;
        grid_->tool_tip_text = edit ? "Double click name to save series" : "";
        if (edit) grid_->SetRow(grid_->row());
    }

    void Resize(int width, int height) {
        // The sizes are kept in pixels and not below zero, and Fill applies them again, so a width
        // chosen by the user survives new data.
        column_pixels_ = std::max(0, column_pixels_ + width);
        row_pixels_ = std::max(0, row_pixels_ + height);
        ApplySizes();
    }

    void ApplySizes() {
        for (int c = 0; c < grid_->cols(); ++c)
            grid_->SetColWidth(c, column_pixels_ * ui::TwipsPerPixel);
        for (int r = 0; r < grid_->rows(); ++r)
            grid_->SetRowHeight(r, row_pixels_ * ui::TwipsPerPixel);
    }

    // Turns the text box into a comma-separated list for Fill. Text such as "#MYLIST" is replaced
    // by the members of the list, and a comma after # is refused, since one list is taken at a
    // time. Each message is followed by a return before Fill, which leaves the grid as it was.
    void GetData() {
        std::string text = series_->text().substr(0, SeriesTextSize - 2);
        if (!text.empty() && text[0] == '#') {
            if (text.find(',') != std::string::npos) {
                InfoBox(style_, "Specify one list.");
                return;
            }
            const std::string list = TrimBlanks(text.substr(1));
            std::vector<char> area(ListAreaSize + 1, '\0');
            std::int16_t count = 0;
            if (GetList(&session_, list.c_str(), ListAreaSize, area.data(), &count) != 0) {
                InfoBox(style_, "Cannot find list.");
                return;
            }
            if (count == 0) {
                InfoBox(style_, "List is empty.");
                return;
            }
            text = area.data();
        }
        bool placeholder = false;
        if (TrimBlanks(text).empty()) {
            if (!first_fill_) {
                InfoBox(style_, "No series specified.");
                return;
            }
            // Two commas split into three blank items, which with no function selected gives a
            // date column and three empty ones. The placeholder flag keeps Fill from turning to
            // the data page.
            text = ",,";
            placeholder = true;
        }
        Fill(text, placeholder);
    }

    void Fill(const std::string& series, bool placeholder) {
        if (!placeholder) pages_->SetTab(DataPage);
        if (!names_in_force_) form_.caption = "Series Data";
        status_->caption.clear();
        const std::int32_t n = std::max<std::int32_t>(0, GetDimension(&session_));
        ui::Application& app = ui::App();
        const int pointer = app.mouse_pointer();
        // No return may come between here and the restoring call near the end, or the hourglass
        // would stay.
        app.SetMousePointer(ui::PointerHourglass);

        std::vector<int> positions;
        for (int i = 0; i < functions_->list_count(); ++i)
            if (functions_->Selected(i)) positions.push_back(i);
        const std::vector<std::string> items = SeriesItems(SeriesExpressions(series, positions));
        const int m = static_cast<int>(items.size());
        // The grid keeps the layout of this fill even if the box is changed later, so DoubleClick
        // and SaveSeriesAt read across_last_ and not the check box.
        across_last_ = across_->value() != 0;
        // One extra line on each side holds the names and the dates: 12 observations of two series
        // make 13 rows by 3 columns across, or 3 by 13 the other way.
        const int rows = across_last_ ? n + 1 : m + 1;
        const int cols = across_last_ ? m + 1 : n + 1;
        grid_->SetRows(1);
        grid_->SetCols(1);
        grid_->SetTextMatrix(0, 0, "");
        grid_->SetRows(rows);
        grid_->SetCols(cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                grid_->SetTextMatrix(r, c, "");
        ApplySizes();
        auto put = [this](int k, int i, const std::string& text) {
            // k: the expression (0 the dates), i: the observation (0 the names).
            if (across_last_) {
                grid_->SetTextMatrix(i, k, text);
            } else {
                grid_->SetTextMatrix(k, i, text);
            }
        };
        put(0, 0, RightAligned("Date"));

        char frequency[64] = {};
        const char letter =
            GetAssign(&session_, "Current Frequency", sizeof frequency, frequency) == 0
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(frequency[0])))
                : 'A';
        std::vector<double> values(static_cast<std::size_t>(std::max<std::int32_t>(n, 1)));
        std::int32_t got = 0;
        if (n > 0 && GetSeries(&session_, "Calendar(0)", n, values.data(), &got) == 0) {
            // When got is below n, the smaller count bounds the loop and the remaining date cells
            // stay blank. A failed query leaves the dates out altogether while the series are
            // still evaluated.
            for (std::int32_t i = 0; i < std::min(n, got); ++i) {
                const std::string date = format_dates_->value() != 0
                                             ? FormatPeriodDate(letter, values[i])
                                             : FormatPeriodCode(letter, values[i]);
                put(0, i + 1, RightAligned(date));
            }
        }
        const int decimals = std::max(0, decimals_->list_index());
        const std::vector<std::string> names = SeriesItems(column_names_);
        std::string refused;
        for (int k = 1; k <= m; ++k) {
            const std::string& item = items[static_cast<std::size_t>(k - 1)];
            // A blank item keeps its empty column, so the columns after it still line up with
            // column_names_.
            if (TrimBlanks(item).empty()) continue;
            // Filled anew for each series, so that an observation the engine does not write shows
            // NA and not the value of the series before.
            std::fill(values.begin(), values.end(), MissingValue);
            got = 0;
            const std::string sent = client::ApplyDialogWords(item);
            if (n > 0 && GetSeries(&session_, sent.c_str(), n, values.data(), &got) != 0) {
                // A refused expression does not stop the fill: its column gets its name and NA
                // throughout. Anything partly written is wiped, and the status line names just the
                // first refusal.
                std::fill(values.begin(), values.end(), MissingValue);
                if (refused.empty()) refused = item;
            }
            const std::string name = names_in_force_ && k - 1 < static_cast<int>(names.size())
                                         ? names[static_cast<std::size_t>(k - 1)]
                                         : Lower(item);
            put(k, 0, GridNameText(name));
            for (std::int32_t i = 0; i < n; ++i)
                put(k, i + 1, GridValueText(values[static_cast<std::size_t>(i)], decimals));
        }
        if (!refused.empty()) status_->caption = "Cannot evaluate " + refused;
        app.SetMousePointer(pointer);
        grid_->SetRow(0);
        grid_->SetCol(0);
    }

    void Reset() {
        series_->SetText("");
        form_.caption = "Series Data";
        // Raising the flag makes GetData accept the empty box and lay out the placeholder grid
        // instead of showing a message. It is lowered right after, so that the focus handler does
        // not fill again.
        first_fill_ = true;
        GetData();
        first_fill_ = false;
        pages_->SetTab(SeriesPage);
    }

    void DoubleClick() {
        // In select mode the corner cell selects the whole grid, a cell in column 0 its row and a
        // cell in row 0 its column. In edit mode a name cell opens the save dialog, and other
        // cells do nothing here.
        const int row = grid_->row(), col = grid_->col();
        if (edit_->value() == 0) {
            if (row == 0 && col == 0) {
                grid_->SetRowSel(grid_->rows() - 1);
                grid_->SetColSel(grid_->cols() - 1);
            } else if (col == 0) {
                grid_->SetColSel(grid_->cols() - 1);
            } else if (row == 0) {
                grid_->SetRowSel(grid_->rows() - 1);
            }
            return;
        }
        const bool name_cell = across_last_ ? (row == 0 && col > 0) : (col == 0 && row > 0);
        if (name_cell) SaveSeriesAt(across_last_ ? col : row);
    }

    // k counts as in Fill, from 1, along the columns or the rows. A heading that is an expression
    // does not serve as a series name, so it becomes the source and the name is left blank for the
    // user.
    void SaveSeriesAt(int k) {
        const std::string cell =
            TrimBlanks(across_last_ ? grid_->TextMatrix(0, k) : grid_->TextMatrix(k, 0));
        std::string name, label, source;
        if (IsSeriesExpression(cell)) {
            source = cell;
        } else {
            name = cell;
            if (!name.empty()) {
                char text[SeriesTextField] = {};
                if (GetSeriesLabel(&session_, name.c_str(), sizeof text - 1, text) == 0)
                    label = text;
                // The buffer is used twice; emptying it keeps the label from being taken for the
                // source.
                text[0] = '\0';
                if (GetSeriesSource(&session_, name.c_str(), sizeof text - 1, text) == 0)
                    source = text;
            }
        }
        // Read from the cell texts, so the user's edits are included and the numbers have the
        // decimals on display: 3.14159 shown as 3.14 is passed on as 3.14.
        std::vector<double> values;
        const int last = across_last_ ? grid_->rows() : grid_->cols();
        for (int i = 1; i < last; ++i)
            values.push_back(
                GridCellValue(across_last_ ? grid_->TextMatrix(i, k) : grid_->TextMatrix(k, i)));
        DoSaveSeries(&session_, name.c_str(), label.c_str(), source.c_str(),
                     static_cast<std::int16_t>(values.size()), values.data());
    }

    void Copy() {
        ui::TheClipboard().SetText(GridBlockText(*grid_));
        InfoBox(style_, "Copy to Clipboard completed.");
    }

    void Print() {
        ui::CommonDialog dialog;
        dialog.flags = ui::PrintNoPageNums | ui::PrintNoSelection;
        dialog.ShowPrinter();
        if (dialog.cancelled()) return;
        const cell_range r = CopiedRange(*grid_);
        std::vector<std::string> lines;
        for (int row = r.top; row <= r.bottom; ++row) {
            std::string line;
            // No separator is added: Fill pads the cells to 15 characters, and the columns line up
            // through that.
            for (int col = r.left; col <= r.right; ++col)
                line += grid_->TextMatrix(row, col);
            lines.push_back(line);
        }
        bool printed = false;
        // A failure thrown by the printing ends in the same message as one returned, and does not
        // escape through the click handler.
        try {
            printed = PrintTextLines(form_.caption, lines, nullptr);
        } catch (...) {
            printed = false;
        }
        if (printed) {
            InfoBox(style_, "Printing completed.");
        } else {
            ErrorBox(style_, "Cannot print.");
        }
    }

    void Save() {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Save Data";
        dialog.default_ext = "PRN";
        dialog.filter = FileFilterText("PRN File", "PRN");
        dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly;
        dialog.ShowSave();
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        // Binary mode, because GridBlockText already ends its lines with \r\n; text mode on
        // Windows would add a second \r.
        std::ofstream out(dialog.file_name, std::ios::binary | std::ios::trunc);
        if (!out) {
            InfoBox(style_, "Cannot create file.");
            return;
        }
        out << GridBlockText(*grid_);
        // Closing writes out what is still buffered, so a full disk may show up only here; the
        // state is therefore tested after it.
        out.close();
        if (out.fail()) {
            InfoBox(style_, "Cannot create file.");
            return;
        }
        InfoBox(style_, "File saved.");
    }

    ConnectType& session_;
    // Declared before form_, whose initializer passes it to NewDialog; members are initialized in
    // the order of declaration.
    bool style_;
    ui::Form& form_;
    ui::TabStrip* pages_ = nullptr;
    ui::TextBox* series_ = nullptr;
    ui::ListBox* functions_ = nullptr;
    ui::CheckBox* across_ = nullptr;
    ui::CheckBox* format_dates_ = nullptr;
    ui::ComboBox* decimals_ = nullptr;
    ui::Grid* grid_ = nullptr;
    ui::CheckBox* edit_ = nullptr;
    ui::Label* status_ = nullptr;
    bool across_last_ = true;
    bool names_in_force_ = false;
    bool first_fill_ = true;
    std::string column_names_;
    int column_pixels_ = DefaultColumnPixels;
    int row_pixels_ = DefaultRowPixels;
};

// std::string must not be built from a null pointer, so the exported functions pass their text
// arguments through here and treat null as empty.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

}  // namespace quorin::dialogs

using namespace quorin;
using namespace quorin::dialogs;

extern "C" {

// Runs the dialog until the user closes it. The result is 0 in every case, also for a null
// session, so it says nothing about whether a series was saved.
std::int16_t DoEditSeries(ConnectType* session, const char* series, const char* names,
                          const char* caption, std::int16_t edit) {
    if (session == nullptr) return 0;
    SeriesDialog(*session, Text(series), Text(names), Text(caption), edit != 0).Run();
    return 0;
}

std::int16_t DoSeries(ConnectType* session, const char* series) {
    return DoEditSeries(session, series, "", "", 0);
}

// Returns 0 after a save, and 1 when the user cancels or the session is null. The current databank
// setting preselects Replace; another value, or a failed query, preselects Update.
std::int16_t DoSaveSeries(ConnectType* session, const char* name, const char* label,
                          const char* source, std::int16_t count, const double* values) {
    if (session == nullptr) return 1;
    const bool style = session->Style != 0;
    ui::Form& form = NewDialog(SaveSeriesForm, "Save Series", 6000, 3300, style);
    form.help_context_id = 1600;
    AddLabel(form, "lblName", "Series &Name:", {120, 120, 1300, 255});
    auto& name_box = AddEdit(form, "txtName", 254, {1440, 120, 3000, 315});
    AddLabel(form, "lblLabel", "&Label:", {120, 540, 1300, 255});
    auto& label_box = AddEdit(form, "txtLabel", 254, {1440, 540, 3000, 315});
    AddLabel(form, "lblSource", "&Source:", {120, 960, 1300, 255});
    auto& source_box = AddEdit(form, "txtSource", 254, {1440, 960, 3000, 315});
    auto& group = AddControl<ui::Frame>(form, ui::ControlKind::Frame, "fraModify",
                                        {1440, 1440, 3000, 1000}, "Modify");
    auto& update = AddControl<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optUpdate",
                                                {120, 300, 2600, 255}, "&Update", &group);
    auto& replace = AddControl<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optReplace",
                                                 {120, 600, 2600, 255}, "&Replace", &group);
    auto& ok = AddButton(form, "btnOK", "OK", {4620, 120, 1200, 375});
    ok.SetDefault(true);
    auto& cancel = AddButton(form, "btnCancel", "Cancel", {4620, 600, 1200, 375});
    cancel.SetCancel(true);
    auto& help = AddButton(form, "btnHelp", "&Help", {4620, 1080, 1200, 375});
    name_box.SetText(Text(name));
    label_box.SetText(Text(label));
    source_box.SetText(Text(source));
    char modify[64] = {};
    const bool replacing =
        GetAssign(session, "Current Databank Modify", sizeof modify, modify) == 0 &&
        Lower(TrimBlanks(modify)) == "replace";
    if (replacing) {
        replace.SetValue(true);
    } else {
        update.SetValue(true);
    }
    const std::vector<double> given(values != nullptr && count > 0 ? values : nullptr,
                                    values != nullptr && count > 0 ? values + count : nullptr);
    // The references captured here stay valid because the form is shown modally below, within this
    // same call. Both error paths return without closing, so the user can correct the entry and
    // try again.
    ok.events.Click = [&, session, style] {
        const std::string typed = name_box.text();
        if (TrimBlanks(typed).empty()) {
            InfoBox(style, "Enter series name.");
            form.SetFocus(name_box);
            return;
        }
        const std::string modify = client::ApplyDialogWords(
            replace.value() ? "Set DataBank Modify Replace;" : "Set DataBank Modify Update;");
        // Update or replace is an engine setting, not an argument of PutSeries, so it has to be
        // sent first. The function does not set it back afterwards.
        DoMuteCmd(session, modify.c_str());
        const std::string bare_label = StripQuotes(label_box.text());
        if (PutSeries(session, typed.c_str(), bare_label.c_str(), source_box.text().c_str(),
                      static_cast<std::int32_t>(given.size()), given.data()) != 0) {
            ErrorBox(style, "Save Series failed.");
            return;
        }
        InfoBox(style, "Series saved.");
        CloseWith(form, "OK");
    };
    cancel.events.Click = [&form] { CloseWith(form, ""); };
    help.events.Click = [] { ui::ShowHelp(1600); };
    form.Show(true);
    const bool saved = form.tag == "OK";
    ui::App().Unload(form);
    return saved ? 0 : 1;
}

}  // extern "C"
