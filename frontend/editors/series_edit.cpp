// The series editor SeriesEdit: its form, loading, editing and Update (series_edit.h).
#include "frontend/editors/series_edit.h"

#include <algorithm>
#include <cmath>

#include "client/srvlink.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/models/graph_tool.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/dde/form_links.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

constexpr int ColumnWidth = 1500;
constexpr int MarkRowHeight = 220;
constexpr ui::Color HeaderBack = ui::Rgb(192, 192, 192);
constexpr ui::Color Red = ui::Rgb(255, 0, 0);
constexpr ui::Color Blue = ui::Rgb(0, 0, 255);
// ToggleGridSize switches pnlGridTool between this height and the next one. The graph panel is
// placed directly below the smaller height, so the enlarged grid covers its space and the graph
// panel must be hidden then.
constexpr int GridPanelHeight = 3400;
constexpr int EnlargedGridPanelHeight = 6210;
constexpr int FormWidth = 9960;

// The first word of a text.
std::string FirstWord(const std::string& text) {
    // Without a space, find returns npos and substr keeps the whole trimmed text, so " Monthly "
    // gives "Monthly" and an empty text stays empty.
    const std::string t = Trim(text);
    return t.substr(0, t.find(' '));
}

// Reads the leading number of a text and rounds it: "2.6" gives 3 and "12 x" gives 12. Text that
// does not begin with a number, or is out of range for a double, makes stod throw and yields 0, so
// a caller cannot tell a failure from a real zero.
int ToInt(const std::string& text) {
    try {
        return static_cast<int>(std::lround(std::stod(Trim(text))));
    } catch (const std::exception&) {
        return 0;
    }
}

// Column 1 holds the period labels, row 1 the mark check boxes and row 2 the series names. Data
// therefore starts at column 2, row 3, which is period 1 of series 1.
bool IsDataCell(int col, int row) {
    return col >= 2 && row >= 3;
}

}  // namespace

// A search inside the name, without regard to case, so "(UnNamed)" counts as well as the constant,
// and so does any longer name that contains the word.
bool SeriesColumnInfo::IsPlaceholder() const {
    return UpperCase(name).find("UNNAMED") != std::string::npos;
}

// The column list starts with one placeholder record because UpdateChangedSeries reads columns_[0]
// without a test. ResetSeriesGrid and UnloadEditor put the same single record back. The cells stay
// empty until ResetSeriesGrid sizes them.
SeriesEditor::SeriesEditor(dialogs::DialogEnvironment& env, SeriesEditorPorts ports)
    : env_(env), ports_(std::move(ports)) {
    columns_.resize(1);
    columns_[0].name = UnnamedSeries;
}

SeriesEditor::~SeriesEditor() = default;

// The form is looked up by name at each call instead of being held as a pointer. The result can be
// null once the form is gone, so code reached from link or button events tests it first.
ui::Form* SeriesEditor::form() const {
    return ui::App().FindForm(SeriesEditFormName);
}

// Dereferences form() without a test, so this may be called only while the editor form exists.
ui::Spread& SeriesEditor::grid() const {
    return form()->Get<ui::Spread>("MyGrid");
}

// Does nothing when the form is missing or hidden, or when the grid cannot take the focus, so the
// loading code may call it at any stage.
void SeriesEditor::FocusGrid() {
    ui::Form* f = form();
    if (f == nullptr || !f->visible()) return;
    ui::Spread& g = grid();
    if (g.CanTakeFocus()) f->SetFocus(g);
}

int SeriesEditor::Box(const std::string& text, std::uint32_t style) const {
    return platform::ShowMessageBox(text, SeriesEditCaption, style);
}

// Period and series count from 1 here while the vectors count from 0. A value outside the loaded
// range, including 0, makes at() throw instead of reading another cell.
const SeriesCell& SeriesEditor::Cell(int period, int series) const {
    return cells_.at(static_cast<std::size_t>(series - 1)).at(static_cast<std::size_t>(period - 1));
}

// ---- design

void SeriesEditor::DesignEditor(ui::Form& ed) {
    ed.caption = SeriesEditCaption;
    ed.Resize(FormWidth, 7500);
    ed.help_context_id = 21900;
    ed.key_preview = true;
    ed.link_topic = SeriesTopic;

    auto& tool =
        Place<ui::Frame>(ed, ControlKind::Panel3D, "pnlGridTool", 0, 0, FormWidth, GridPanelHeight);
    auto& period =
        Place<ui::Frame>(ed, ControlKind::Panel3D, "pnlFreqPer", 60, 60, 5400, 330, "", &tool);
    period.alignment = 0;
    // Clicking the frequency and period caption opens the same names dialog that appears when the
    // form is first shown.
    period.events.Click = [this] { EditSeriesNames(); };
    Place<ui::Label>(ed, ControlKind::Label, "Label1", 6900, 105, 900, 255, "Dec&imals:", &tool);
    auto& decimals = Place<ui::ComboBox>(ed, ControlKind::ComboBox, "cmbDecimals", 7800, 60, 700,
                                         330, "", &tool);
    decimals.style = 2;
    // Code that sets the list index itself raises filling_decimals_ first, so that the setting is
    // not taken for a user's choice and does not fetch all series again.
    decimals.events.Click = [this] {
        if (!filling_decimals_) ChangeDecimals();
    };
    auto& max_min = Place<ui::CommandButton>(ed, ControlKind::PictureButton, "btn3dMaxMin", 9300,
                                             60, 420, 330, "", &tool);
    max_min.picture = "picTblMax";
    max_min.SetEnabled(false);
    max_min.events.Click = [this] { ToggleGridSize(); };
    max_min.events.GotFocus = [this, &max_min] {
        max_min.picture = grid_enlarged_ ? "picTblMinGotFocus" : "picTblMaxGotFocus";
    };
    max_min.events.LostFocus = [this, &max_min] {
        max_min.picture = grid_enlarged_ ? "picTblMin" : "picTblMax";
    };
    for (const char* name : {"picTblMax", "picTblMin", "picTblMaxGotFocus", "picTblMinGotFocus"}) {
        auto& picture = Place<ui::PictureBox>(ed, ControlKind::PictureBox, name, 0, 0, 420, 330);
        picture.visible = false;
    }

    auto& blank = Place<ui::Frame>(ed, ControlKind::Panel3D, "pnlBlankGrid", 60, 450,
                                   FormWidth - 120, 2400, "", &tool);
    auto& sheet = Place<ui::Spread>(ed, ControlKind::Spread, "MyGrid", 0, 0, FormWidth - 120, 2400,
                                    "", &blank);
    // The smallest sheet that has one data cell. ResetSeriesGrid gives it its real row count when
    // the form loads.
    sheet.SetMaxCols(2);
    sheet.SetMaxRows(3);
    sheet.edit_enter_action = 2;
    sheet.display_col_headers = false;
    sheet.display_row_headers = false;

    auto& bar = Place<ui::Frame>(ed, ControlKind::Panel3D, "pnlButtonBar", 60, 2880,
                                 FormWidth - 120, 460, "", &tool);
    struct button_type {
        const char* name;
        const char* caption;
        int width;
        std::function<void()> click;
    };
    const button_type buttons[] = {
        {"btnSeries", "&Series...", 1000, [this] { ChooseSeries(false); }},
        {"btnNew", "&New...", 850, [this] { NewSeries(); }},
        {"btnDetail", "&Detail...", 900, [this] { ShowDetail(); }},
        {"btnUpdate", "&Update", 850,
         [this] {
             // Mode 1 limits the update to the marked columns and reports the outcome.
             // ConfirmSeriesUpdate uses mode 0, which takes every changed column.
             ui::App().SetMousePointer(ui::PointerHourglass);
             UpdateChangedSeries(1);
             ui::App().SetMousePointer(ui::PointerDefault);
         }},
        {"btnSwitchAll", "Mark &All", 1000,
         [this] {
             ui::Spread& g = grid();
             // The caption doubles as the button's state. This literal must stay equal to the one
             // RefreshMarkButtons writes, otherwise the button could only clear marks.
             const bool mark = form()->Get("btnSwitchAll").caption == "Mark &All";
             for (int k = 1; k <= series_count_; ++k)
                 g.SetText(k + 1, 1, mark ? "1" : "0");
             marked_count_ = mark ? series_count_ : 0;
             RefreshMarkButtons();
         }},
        {"btnGridCopy", "&Copy", 800, [this] { CopyCells(); }},
        {"btnGridPaste", "&Paste", 800, [this] { PasteCells(); }},
        {"btnGridLink", "&Link", 800, [this] { LinkCells(); }},
        {"btnClose", "Close", 850, [this] { ui::App().Unload(*this->form()); }},
    };
    int left = 60;
    // The buttons are laid out from left to right with gaps of 60: the first stands at 60 with
    // width 1000, so the second starts at 1120 and, being 850 wide, puts the third at 2030.
    // Changing a width moves all the buttons after it.
    for (const button_type& b : buttons) {
        auto& button = Place<ui::CommandButton>(ed, ControlKind::CommandButton, b.name, left, 45,
                                                b.width, 360, b.caption, &bar);
        button.events.Click = b.click;
        left += b.width + 60;
    }
    ed.Get<ui::CommandButton>("btnClose").SetCancel(true);
    // Stays off until the LeaveCell handler sees the cursor in a series column.
    ed.Get("btnDetail").SetEnabled(false);
    // The picture buttons of the grid actions, over the captioned ones while the toolbar shows.
    const std::pair<const char*, const char*> grid_pictures[] = {{"gpbGridCopy", "btnGridCopy"},
                                                                 {"gpbGridPaste", "btnGridPaste"},
                                                                 {"gpbGridLink", "btnGridLink"}};
    for (const auto& [name, twin] : grid_pictures) {
        ui::Control& captioned = ed.Get(twin);
        auto& picture = Place<ui::CommandButton>(ed, ControlKind::PictureButton, name,
                                                 captioned.left, 45, 420, 360, "", &bar);
        picture.picture = name;
        picture.tool_tip_text = captioned.caption;
        picture.visible = false;
        // The handler holds its own copy of the name and finds the captioned button at each click.
        // Both buttons thus run one handler, and replacing the captioned button's handler changes
        // both.
        const std::string twin_name = twin;
        picture.events.Click = [this, twin_name] {
            if (ui::Form* f = this->form()) {
                if (auto& handler = f->Get(twin_name).events.Click) handler();
            }
        };
    }

    // A hidden box that holds the copied block as text. CopyCells hands it to the copy helper, and
    // CommitSeriesEdit has it refreshed while a link client is connected.
    auto& data = Place<ui::TextBox>(ed, ControlKind::TextBox, "GridData", 0, 0, 100, 100);
    data.visible = false;
    data.multi_line = true;
    data.tag = GridDataItem;
    // The receiving end of a link: LinkCells ties this hidden box to the link source, and each
    // change of its text runs LinkedDataArrived.
    auto& client = Place<ui::TextBox>(ed, ControlKind::TextBox, "txtGridClient", 0, 0, 100, 100);
    client.visible = false;
    client.multi_line = true;
    client.events.Change = [this] { LinkedDataArrived(); };
    client.events.LinkClose = [this] { client_link_ = false; };

    auto& graph = Place<ui::Frame>(ed, ControlKind::Panel3D, "pnlGraphTool", 0, GridPanelHeight,
                                   FormWidth, 4100);
    DesignChartPanel(ed, graph);

    // ---- the grid's events
    sheet.sheet_events.EditMode = [this](int col, int row, int mode, bool change_made) {
        ui::Spread& g = grid();
        if (!IsDataCell(col, row)) return;
        const std::size_t k = static_cast<std::size_t>(col - 2);
        const std::size_t p = static_cast<std::size_t>(row - 3);
        // The sheet can have cells that the vectors do not cover, for instance right after the
        // design, when cells_ is still empty.
        if (k >= cells_.size() || p >= cells_[k].size()) return;
        SeriesCell& cell = cells_[k][p];
        // Mode 1 is the start of an edit and anything else its end. The shown text is remembered
        // at the start, because the cell is then filled with all digits: with two decimals,
        // 1.23456 shows as 1.23, opens as 1.23456, and goes back to 1.23 if nothing is typed.
        if (mode == 1) {
            before_edit_ = g.GetText(col, row);
            // The user edits the value at full precision.
            const std::string full = cell.fetched ? FullPrecisionText(*cell.fetched) : cell.text;
            // Missing text is left as it stands. A cell that shows NA outside the series' span
            // keeps "M" in its record, so putting in the kept text would change what the user
            // sees.
            if (!IsMissingText(before_edit_)) g.SetText(col, row, full);
            return;
        }
        if (!change_made) {
            g.SetText(col, row, before_edit_);
            return;
        }
        const std::string text = g.GetText(col, row);
        // Blank, M and NA all stand for no value. The kept text becomes empty while the grid shows
        // the trimmed capital form, so " m " turns into "M".
        const std::string upper = UpperCase(Trim(text));
        if (upper.empty() || upper == "M" || upper == "NA") {
            cell.text.clear();
            g.SetText(col, row, upper);
        } else {
            cell.text = text;
        }
        // A fetched value takes precedence over the kept text when an edit starts. If it stayed,
        // the next edit of this cell would bring back the bank's number in place of the typed one.
        cell.fetched.reset();
        ColourBlock(col, row, col, row, true);
        CommitSeriesEdit();
    };
    sheet.sheet_events.LeaveCell = [this](int col, int, int new_col, int, bool&) {
        // When no new column is given, the column being left decides instead. Detail needs a
        // series, so it is off in the label column.
        const int c = new_col > 0 ? new_col : col;
        if (ui::Form* f = this->form()) f->Get("btnDetail").SetEnabled(c >= 2);
    };
    sheet.sheet_events.DblClick = [this](int, int row) {
        if (row == 2) ShowDetail();
    };
    sheet.sheet_events.ButtonClicked = [this](int, int row, int) {
        if (row != 1) return;
        ui::Spread& g = grid();
        // Counts again from the check boxes instead of adding or subtracting one, so the count
        // agrees with the grid whatever happened before.
        marked_count_ = 0;
        for (int k = 1; k <= series_count_; ++k)
            if (g.GetText(k + 1, 1) != "0" && !g.GetText(k + 1, 1).empty()) ++marked_count_;
        RefreshMarkButtons();
    };

    // ---- the form's events
    ed.events.KeyPress = [](int& ascii) {
        if (ascii < 32 || ascii > 126) return;
        const char ch = static_cast<char>(ascii);
        if (std::isdigit(static_cast<unsigned char>(ch))) return;
        if (std::string("+,-.EeMm").find(ch) != std::string::npos) return;
        ascii = 0;
    };
    // Handles Ctrl+V and Shift+Insert only while the grid is the active control, so text boxes
    // keep their own paste. The key is zeroed first so that it is not handled a second time.
    ed.events.KeyDown = [this, &ed](int& key, int shift) {
        if (ed.active_control() == nullptr || ed.active_control()->name() != "MyGrid") return;
        if ((key == 'V' && (shift & ui::CtrlKey) != 0) ||
            (key == ui::KeyInsert && (shift & ui::ShiftKey) != 0)) {
            key = 0;
            PasteCells();
        }
    };
    ed.events.Load = [this, &ed] { LoadEditor(ed); };
    ed.events.Resize = [this, &ed] {
        if (ports_.toolbar_visible && !ports_.toolbar_visible()) ShowTextButtons();
        // Resize and Activate share first_show_, so whichever arrives first with the form visible
        // opens the names dialog. The flag is cleared before the call, because showing a dialog
        // can raise these events again.
        if (first_show_ && ed.visible()) {
            first_show_ = false;
            EditSeriesNames();
        }
    };
    ed.events.Activate = [this, &ed] {
        if (first_show_ && ed.visible()) {
            first_show_ = false;
            EditSeriesNames();
        }
    };
    // The question comes first, because a refusal must leave the editor whole. UnloadEditor
    // discards the columns and their changed flags, so nothing could be updated after it.
    ed.events.Unload = [this, &ed](bool& cancel) {
        if (!ConfirmSeriesUpdate()) {
            cancel = true;
            FocusGrid();
            return;
        }
        DeleteComputeScratch();
        UnloadEditor();
    };
}

// ---- opening and closing

void SeriesEditor::LoadEditor(ui::Form& form) {
    env_.InitAppearance(form);
    form.help_context_id = 21900;
    std::int16_t status = 0;
    frequency_text_ = ServerAssign(session(), "current frequency", status);
    // The session's frequency and period are saved before the editor changes them. UnloadEditor
    // hands them back, so they must not be overwritten while the form is open.
    restore_frequency_ = frequency_text_;
    restore_first_ = FourDigitYear(ServerAssign(session(), "current period start", status));
    restore_last_ = FourDigitYear(ServerAssign(session(), "current period end", status));
    form.Get("pnlFreqPer").caption =
        FirstWord(frequency_text_) + " " + restore_first_ + " to " + restore_last_;
    ui::Spread& g = grid();
    normal_colour_ = g.CellStyle(2, 3).fore_color.value_or(ui::SystemWindowText);
    // Edited cells show in red, or in blue if the normal text is itself red, so the two states can
    // be told apart under either setting.
    changed_colour_ = normal_colour_ == Red ? Blue : Red;
    BuildPeriodColumn();
    const std::string report = GetOptionSetting(session(), "Report");
    // The number of decimals is the fourth field of the Report option: "a;b;c;3" gives 3. Without
    // the option it is 2. An unreadable field becomes 0, and the clamp keeps the value a valid
    // index into the list filled below.
    decimals_ = report.empty() ? 2 : std::clamp(ToInt(NthField(4, report, ';')), 0, MaxDecimals);
    auto& list = form.Get<ui::ComboBox>("cmbDecimals");
    filling_decimals_ = true;
    list.Clear();
    for (int d = 0; d <= MaxDecimals; ++d)
        list.AddItem(std::to_string(d));
    list.SetListIndex(decimals_);
    filling_decimals_ = false;
    PrepareChart();
    // The detail form is loaded here without being shown, so that its bank list is ready when a
    // series needs a name. It stays loaded until UnloadEditor.
    ui::Form& detail = ui::App().LoadForm(SeriesDetailFormName);
    auto& banks = detail.Get<ui::ComboBox>("cboBankName");
    banks.Clear();
    std::int16_t count = 0, first_is_user = 0;
    const std::string names = ServerEnumItem(session(), 1, count, first_is_user, status);
    if (status != 0) {
        Box("Cannot retrieve unprotected bank names.", platform::BoxOk | platform::BoxIconError);
    } else {
        for (int i = 1; i <= count; ++i)
            banks.AddItem(NthField(i, names, ','));
    }
    source_link_ = false;
    client_link_ = false;
    pending_names.clear();
    marked_count_ = 1;
    first_show_ = true;
    grid().edit_enter_action = 2;
    // The editor's copied block is offered to link clients under the topic "Series".
    if (dde::Dde().serving()) {
        source_ = std::make_unique<dde::FormSource>(form);
        source_->LinkOpen = [this](bool&) { source_link_ = true; };
        source_->LinkClose = [this] {
            source_link_ = false;
            if (ui::Form* f = this->form()) f->Get("btn3dMaxMin").SetEnabled(true);
        };
        // The link is opened to clients last, when both handlers are in place, so that
        // source_link_ follows the first connection too.
        source_->SetMode(1);
    }
}

void SeriesEditor::UnloadEditor() {
    if (ui::Form* f = form()) {
        auto& client = f->Get<ui::TextBox>("txtGridClient");
        // Breaking the link may throw a UiError. It is swallowed because the steps below, above
        // all giving the session its frequency and period back, must still run.
        try {
            client.SetLinkMode(0);
        } catch (const ui::UiError&) {
        }
    }
    if (source_) {
        // The source stops serving before it is destroyed.
        source_->SetMode(0);
        source_.reset();
    }
    client_link_ = false;
    columns_.assign(1, SeriesColumnInfo{});
    columns_[0].name = UnnamedSeries;
    cells_.clear();
    if (env_.ports.unload_general_options) env_.ports.unload_general_options();
    if (env_.ports.slots != nullptr) *env_.ports.slots = CommandOptionSlots{};
    // Only forms that exist and are loaded are unloaded, since the user may never have opened the
    // names dialog.
    for (const char* name : {SeriesDetailFormName, SeriesNamesFormName})
        if (ui::Form* f = ui::App().FindForm(name); f != nullptr && f->loaded())
            ui::App().Unload(*f);
    // The frequency goes back before the period, because the saved start and end were read under
    // that frequency.
    RestoreSessionFrequency(restore_frequency_);
    RestoreSessionPeriod(restore_first_, restore_last_);
    if (ports_.show_current_period) ports_.show_current_period();
    pending_names.clear();
    loaded_names_.clear();
}

// ---- the grid

void SeriesEditor::BuildPeriodColumn() {
    ui::App().SetMousePointer(ui::PointerHourglass);
    BeginBlockingWait();
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
    // This computation is made for what it reports besides values: the session's frequency code
    // and its first and last period numbers. The later export, compute and put calls use them.
    ServerCompute(session(), "", "M", 2, 0, 0, 0, frequency, first, last, first_index, last_index,
                  count, status);
    frequency_code_ = frequency;
    first_period_ = first;
    last_period_ = last;
    frequency_text_ = ServerAssign(session(), "current frequency", status);
    // At least one row is made, even if the server reports an empty range.
    ResetSeriesGrid(std::max(1, last - first + 1));
    // ResetSeriesGrid has already cut the row count, and the last period must follow it so that
    // later calls ask for no more periods than the buffers hold. With a limit of 8000, a range
    // from 101 to 9100 ends at 8100.
    if (last - first + 1 > MaxSeriesPeriods) last_period_ = first_period_ + MaxSeriesPeriods - 1;
    std::vector<double> calendar(MaxSeriesPeriods, 0.0);
    std::int32_t out_frequency = 0, session_first = 0, session_last = 0;
    std::int16_t compute_status = 0;
    const SrvResultCode result =
        SrvCompute(&session().handle, "Calendar(0)", MaxSeriesPeriods, calendar.data(),
                   frequency_code_, first_period_, last_period_, &out_frequency, &session_first,
                   &session_last, &first_index, &last_index, &count, &compute_status);
    EndBlockingWait();
    ui::App().SetMousePointer(ui::PointerDefault);
    // On failure the grid stays as ResetSeriesGrid left it, with its rows but without period
    // labels. The wait state and the pointer have already been put back by then.
    if (result != 0 || compute_status != 0) {
        Box("Error Getting Date Values from Server", platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    DeleteComputeScratch();
    ui::App().SetMousePointer(ui::PointerHourglass);
    ui::Spread& g = grid();
    g.SetText(1, 2, frequency_text_);
    // The buffer had room for the largest range. It is cut to the rows in use so that labels are
    // made for those alone, and period p then lands in row p + 2.
    calendar.resize(static_cast<std::size_t>(period_count_));
    const std::vector<std::string> labels =
        PeriodLabels(calendar, frequency_text_, session().wide_real);
    for (int p = 1; p <= period_count_; ++p)
        g.SetText(1, p + 2, labels[static_cast<std::size_t>(p - 1)]);
    g.SetColWidth(1, ColumnWidth);
    g.SetColWidth(2, ColumnWidth);
    // The style locks the label column, and protect puts locks into force. The data cells were
    // opened by ResetSeriesGrid and still take typing.
    ui::SpreadStyle locked;
    locked.lock = true;
    g.SetStyle(1, -1, locked);
    g.cols_frozen = 1;
    g.protect = true;
    ui::App().SetMousePointer(ui::PointerDefault);
}

// Discards all loaded series and starts again with one unnamed column of blank cells. The sheet,
// columns_, cells_, series_count_ and period_count_ change together here, since other methods
// index one by the size of another. Callers must settle unsaved changes beforehand.
void SeriesEditor::ResetSeriesGrid(int count) {
    period_count_ = count;
    if (count > MaxSeriesPeriods) {
        period_count_ = MaxSeriesPeriods;
        Box("Cannot create tables larger than 8000 rows. Truncating.",
            platform::BoxOk | platform::BoxIconError);
    }
    ui::Form& f = *form();
    // The small grid has little room, so the size button becomes available once there are more
    // than 8 periods.
    if (period_count_ > 8 && !grid_enlarged_) {
        auto& button = f.Get<ui::CommandButton>("btn3dMaxMin");
        button.picture = "picTblMax";
        button.SetEnabled(true);
    }
    ui::Spread& g = grid();
    g.visible = false;
    series_count_ = 1;
    // Freezing is lifted while the sheet is cleared and resized, and is set again at the end when
    // the mark and name rows and the label column exist.
    g.cols_frozen = 0;
    g.rows_frozen = 0;
    g.ClearBlock(-1, -1, -1, -1, true);
    // Two rows are added for the marks and the names, so 12 periods make 14 rows.
    g.SetMaxRows(period_count_ + 2);
    g.SetMaxCols(2);
    // Cells take typing; the period column and the names row are locked as they are filled.
    ui::SpreadStyle open;
    open.lock = false;
    g.SetStyle(-1, -1, open);
    g.visible = true;
    columns_.assign(1, SeriesColumnInfo{});
    columns_[0].name = UnnamedSeries;
    cells_.assign(1, std::vector<SeriesCell>(static_cast<std::size_t>(period_count_)));
    ui::SpreadStyle check;
    check.cell_type = ui::CellCheckBox;
    check.type_text = "(NOBANK):";
    g.SetStyle(2, 1, check);
    g.SetText(2, 1, "0");
    g.SetRowHeight(1, MarkRowHeight);
    g.SetText(2, 2, UnnamedSeries);
    g.rows_frozen = 2;
    g.cols_frozen = 1;
    ui::SpreadStyle header;
    header.back_color = HeaderBack;
    g.SetStyle(-1, 1, header);
    g.SetStyle(-1, 2, header);
    g.SetStyle(1, -1, header);
}

// Sets series_count_, which may come out lower than the count asked for. LoadSeriesIntoGrid
// therefore reads series_count_ back, and names past the limit are not loaded. The sheet has one
// column more than there are series, for the labels.
void SeriesEditor::SizeSeriesColumns(int count) {
    series_count_ = count;
    if (count >= 400) {
        series_count_ = MaxSeriesColumns;
        Box("Cannot create tables larger than 400 columns. Truncating.",
            platform::BoxOk | platform::BoxIconError);
    }
    ui::Spread& g = grid();
    g.visible = false;
    g.cols_frozen = 0;
    g.rows_frozen = 0;
    g.SetMaxRows(period_count_ + 2);
    g.SetMaxCols(series_count_ + 1);
    // Every column's width while the grid is hidden, so that its view takes them with the size.
    for (int c = 1; c <= series_count_ + 1; ++c)
        g.SetColWidth(c, ColumnWidth);
    g.visible = true;
}

// Fetches the series named in pending_names, which the caller must set first. The period column
// must already be built, because the frequency code, period numbers and row count come from it.
// The names are kept in loaded_names_ so that ChangeDecimals can show them again without the
// selector.
void SeriesEditor::LoadSeriesIntoGrid() {
    loaded_names_ = pending_names;
    ui::Spread& g = grid();
    if (Trim(loaded_names_).empty()) {
        FocusGrid();
        return;
    }
    // A redisplay is not asked about here, because ChooseSeries has already put the question.
    if (!redisplay_ && !ConfirmSeriesUpdate()) {
        FocusGrid();
        return;
    }
    ui::App().SetMousePointer(ui::PointerHourglass);
    BeginBlockingWait();
    SizeSeriesColumns(CountFields(loaded_names_, ','));
    // When there are more values than MaxGraphValues, the grid is enlarged, which hides the graph
    // panel. The test on grid_enlarged_ keeps the toggle from shrinking it again.
    if (series_count_ * period_count_ > MaxGraphValues && !grid_enlarged_) ToggleGridSize();
    const int n = series_count_, periods = period_count_;
    columns_.assign(static_cast<std::size_t>(n), SeriesColumnInfo{});
    cells_.assign(static_cast<std::size_t>(n),
                  std::vector<SeriesCell>(static_cast<std::size_t>(periods)));
    const bool wide = session().wide_real;
    std::vector<double> values(static_cast<std::size_t>(periods));
    bool partly_failed = false;
    g.ClearBlock(2, 3, n + 1, periods + 2, false);
    for (int k = 1; k <= n; ++k) {
        const std::string s = Trim(NthField(k, loaded_names_, ','));
        // The buffer is refilled with the missing marker for each series. Periods the server does
        // not write then read as missing instead of carrying over the previous series' numbers.
        std::fill(values.begin(), values.end(), wide ? MissingWide : MissingNarrow);
        std::int32_t out_frequency = 0, out_first = 0, out_last = 0;
        std::int16_t series_count = 0, period_count = 0, status = 0;
        const SrvResultCode result =
            SrvExport(&session().handle, s.c_str(), 1, 0, 0, 1, periods, values.data(),
                      frequency_code_, first_period_, last_period_, &out_frequency, &out_first,
                      &out_last, &series_count, &period_count, &status);
        if (result != 0 || status != 0) partly_failed = true;
        int leading = 0, trailing = 0;
        // Whether the series exists decides how a missing value looks: "M" in an existing series,
        // blank in one that is not in the bank yet.
        const bool exists = QuerySeriesSpan(s, leading, trailing);
        auto& column = cells_[static_cast<std::size_t>(k - 1)];
        for (int p = 1; p <= periods; ++p) {
            double v = values[static_cast<std::size_t>(p - 1)];
            SeriesCell& cell = column[static_cast<std::size_t>(p - 1)];
            std::string shown;
            // With 4-byte reals the value is narrowed to float before the comparison and before it
            // is kept, so digits beyond that precision reach neither the test nor the display.
            const bool missing = wide ? v == MissingWide
                                      : static_cast<double>(static_cast<float>(v)) == MissingNarrow;
            if (!missing) {
                if (!wide) v = static_cast<double>(static_cast<float>(v));
                shown = DisplayText(v, decimals_);
                cell.fetched = v;
                // The full-precision text of a fetched value is made from it when the cell is
                // edited; with 4-byte reals the cell keeps the text it shows.
                if (!wide) cell.text = shown;
            } else {
                shown = exists ? "M" : "";
                cell.text = shown;
            }
            g.SetText(k + 1, p + 2, shown);
        }
        // Periods outside the series' own span read NA instead of M. With 12 periods, a lead of 2
        // and a trail of 3, these are periods 1, 2, 10, 11 and 12. The min calls hold the loops
        // inside the grid when the series lies wholly outside the range.
        if (exists) {
            for (int p = 1; p <= std::min(leading, periods); ++p)
                g.SetText(k + 1, p + 2, "NA");
            for (int p = periods - std::min(trailing, periods) + 1; p <= periods; ++p)
                g.SetText(k + 1, p + 2, "NA");
        }
        g.SetColWidth(k + 1, ColumnWidth);
        const std::string bank = BankPart(s);
        ui::SpreadStyle check;
        check.cell_type = ui::CellCheckBox;
        check.type_text = bank.empty() ? "" : bank + ":";
        g.SetStyle(k + 1, 1, check);
        // A single series is marked at once, while several start unmarked. A redisplay leaves row
        // 1 alone, so the user's marks survive a change of decimals.
        if (!redisplay_) g.SetText(k + 1, 1, n == 1 ? "1" : "0");
        SeriesColumnInfo& record = columns_[static_cast<std::size_t>(k - 1)];
        std::int16_t label_status = 0;
        record.label = ServerLabel(session(), 2, s, 4000, label_status);
        record.bank = bank;
        std::int16_t bank_status = 0;
        record.bank_state = ServerBank(session(), bank, bank_status);
        record.name = UpperCase(BaseObjectName(s));
        record.version = UpperCase(VersionPart(s));
        std::int16_t source_status = 0;
        record.source = ServerAssign(session(), "From " + s + " Source", source_status);
        // An answer that begins with NULL means there is no source. It is emptied so that the word
        // is not written to the bank as the series' source on Update.
        if (UpperCase(record.source).rfind("NULL", 0) == 0) record.source.clear();
        record.changed = false;
        g.SetText(k + 1, 2, record.DisplayName());
    }
    EndBlockingWait();
    ui::App().SetMousePointer(ui::PointerDefault);
    if (partly_failed)
        Box("Could not retrieve/create one or more series.",
            platform::BoxOk | platform::BoxIconWarning);
    ColourBlock(2, 2, n + 1, periods + 2, false);
    g.rows_frozen = 2;
    g.cols_frozen = 1;
    ui::SpreadStyle locked;
    locked.lock = true;
    g.SetStyle(-1, 2, locked);
    // The marks are counted from the grid because after a redisplay they are the user's earlier
    // ones.
    marked_count_ = 0;
    for (int k = 1; k <= n; ++k)
        if (g.GetText(k + 1, 1) == "1") ++marked_count_;
    RefreshMarkButtons();
    FocusGrid();
}

// Returns whether the series exists and sets how many periods of the session's range lie before
// its start and after its end. For annual data with a range of 1990 to 2000 and a series of 1992
// to 1999, the lead is 2 and the trail 1. A series that reaches past the range gives a negative
// distance, which becomes 0.
bool SeriesEditor::QuerySeriesSpan(const std::string& name, int& leading, int& trailing) {
    leading = trailing = 0;
    std::int16_t status = 0;
    const std::string exists = ServerAssign(session(), "EXIST SERIES " + name + ";", status);
    if (status != 0 || ToInt(exists) <= 0) return false;
    // The periods as the engine writes them, then their distances.
    std::string answers[4];
    const std::string queries[4] = {"FROM SERIES " + name + " PER1",
                                    "FROM SERIES " + name + " PER2", "CURRENT PERIOD START",
                                    "CURRENT PERIOD END"};
    for (int i = 0; i < 4; ++i) {
        answers[i] = Trim(ServerAssign(session(), queries[i], status));
        // The series exists even if its dates cannot be read. Lead and trail are still 0 here, so
        // no cell is shown as NA.
        if (status != 0 || answers[i].empty()) return true;
    }
    const std::string lead =
        ServerAssign(session(), "INTEGER (" + answers[0] + " - " + answers[2] + ")", status);
    if (status == 0) leading = std::max(0, ToInt(lead));
    const std::string trail =
        ServerAssign(session(), "INTEGER (" + answers[3] + " - " + answers[1] + ")", status);
    if (status == 0) trailing = std::max(0, ToInt(trail));
    return true;
}

void SeriesEditor::ColourBlock(int c1, int r1, int c2, int r2, bool changed) {
    ui::Spread& g = grid();
    // A block may reach past the sheet, as when LinkCells sizes it by the clipboard's table. It is
    // cut at the right and bottom edges, and nothing is coloured if it starts beyond them.
    c2 = std::min(c2, g.max_cols());
    r2 = std::min(r2, g.max_rows());
    if (c1 > c2 || r1 > r2) return;
    ui::SpreadStyle style;
    style.fore_color = changed ? changed_colour_ : normal_colour_;
    // The normal colour over whole columns is a setting of each column, which also clears what
    // its cells said; a style a cell would cost a map entry for each of millions of cells.
    if (!changed && r1 <= 3 && r2 >= g.max_rows()) {
        for (int c = c1; c <= c2; ++c)
            g.SetStyle(c, -1, style);
        return;
    }
    g.SetBlockStyle(c1, r1, c2, r2, style);
}

// Gives the column as displayed, with period p at index p - 1. UpdateChangedSeries passes it to
// PrepareColumnWrite together with the kept cells, so the two must line up period by period.
std::vector<std::string> SeriesEditor::ColumnTexts(int column) const {
    std::vector<std::string> texts(static_cast<std::size_t>(period_count_));
    ui::Spread& g = grid();
    for (int p = 1; p <= period_count_; ++p)
        texts[static_cast<std::size_t>(p - 1)] = g.GetText(column, p + 2);
    return texts;
}

// ---- editing

void SeriesEditor::CommitSeriesEdit() {
    ui::Spread& g = grid();
    // The column is taken from the active cell, and sheet column 2 is series 1. The range test
    // passes over the label column and columns without a record.
    const int k = g.active_col() - 1;
    if (k >= 1 && k <= static_cast<int>(columns_.size()))
        columns_[static_cast<std::size_t>(k - 1)].changed = true;
    // A connected client is given the copied block again after each edit, so that it sees the new
    // value.
    if (source_link_) RefreshSheetLinkData(g, form()->Get<ui::TextBox>("GridData"), copied_range_);
}

// Tests that a paste or link would start in a data cell, and shows the warning itself, so callers
// simply return on false.
bool SeriesEditor::DataTarget() const {
    ui::Spread& g = grid();
    // A selection can be dragged in any direction, so its top left corner is the smaller of each
    // pair of coordinates.
    const int c1 = std::min(g.sel_col(), g.sel_col2()), r1 = std::min(g.sel_row(), g.sel_row2());
    if (IsDataCell(g.active_col(), g.active_row()) && IsDataCell(c1, r1)) return true;
    Box("Invalid Paste Target", platform::BoxOk | platform::BoxIconWarning);
    return false;
}

void SeriesEditor::MarkColumnsChanged(int first_col, int last_col) {
    // Sheet column c belongs to record c - 2. The label column is passed over, and so are columns
    // beyond the loaded series.
    for (int c = std::max(2, first_col); c <= last_col; ++c)
        if (c - 2 < static_cast<int>(columns_.size()))
            columns_[static_cast<std::size_t>(c - 2)].changed = true;
}

// Every cell of the block gives its text to the kept text; fetched values are forgotten.
void SeriesEditor::TakeCellTexts(int c1, int r1, int c2, int r2) {
    ui::Spread& g = grid();
    // The block is limited to the loaded series and periods, since cells_ has no entry for the
    // label column, the two top rows or anything past the edge.
    for (int c = std::max(2, c1); c <= std::min(c2, series_count_ + 1); ++c)
        for (int r = std::max(3, r1); r <= std::min(r2, period_count_ + 2); ++r) {
            SeriesCell& cell =
                cells_[static_cast<std::size_t>(c - 2)][static_cast<std::size_t>(r - 3)];
            cell.text = g.GetText(c, r);
            cell.fetched.reset();
        }
}

void SeriesEditor::CopyCells() {
    // The copied range is remembered in copied_range_ because CommitSeriesEdit needs it to refresh
    // the link data later.
    CopySheetToClipboard(SeriesTopic, grid(), form()->Get<ui::TextBox>("GridData"), copied_range_,
                         session().message_title);
}

void SeriesEditor::PasteCells() {
    if (!DataTarget()) return;
    ui::Spread& g = grid();
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    GetSheetSelection(g, c1, r1, c2, r2);
    ColourBlock(c1, r1, c2, r2, true);
    g.SetBlockText(c1, r1, c2, r2, ui::TheClipboard().GetText(ui::ClipText));
    // This has to follow SetBlockText, because it reads the pasted texts back from the grid. Taken
    // earlier, the records would keep the old texts.
    TakeCellTexts(c1, r1, c2, r2);
    // A selection of several columns marks all of them. With a single column, the marking runs
    // from it to the active column.
    MarkColumnsChanged(c1, c2 > c1 ? c2 : g.active_col());
}

void SeriesEditor::LinkCells() {
    if (!DataTarget()) return;
    ui::Spread& g = grid();
    int lines = 0, columns = 0;
    // The clipboard's table is measured before linking, because its size decides which cells are
    // coloured below.
    MeasureTextTable(ui::TheClipboard().GetText(ui::ClipText), lines, columns);
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    GetSheetSelection(g, c1, r1, c2, r2);
    bool linked = false;
    LinkSheetToClipboard(g, form()->Get<ui::TextBox>("txtGridClient"), linked_range_, linked,
                         session().message_title);
    // If the helper made no link, neither the changed flags nor the colours are touched.
    if (!linked) return;
    MarkColumnsChanged(c1, c2 > c1 ? c2 : g.active_col());
    // The block starts at the active cell and takes the table's size: 12 lines of 3 columns from
    // column 2, row 3 reach column 4, row 14.
    if (columns > 0 && lines > 0)
        ColourBlock(g.active_col(), g.active_row(), g.active_col() + columns - 1,
                    g.active_row() + lines - 1, true);
    client_link_ = true;
}

void SeriesEditor::LinkedDataArrived() {
    ui::Form* f = form();
    // The text box can report a change while the form is going away.
    if (f == nullptr) return;
    ui::Spread& g = grid();
    // An edit in progress wins over the linked data: its cell keeps what the user is typing,
    // and its column is marked changed so that the edit is not lost unnoticed.
    const bool editing = g.edit_mode();
    const int ec = g.active_col(), er = g.active_row();
    const std::string kept = editing ? g.GetText(ec, er) : "";
    PasteLinkedSheetData(g, f->Get<ui::TextBox>("txtGridClient"), linked_range_, client_link_);
    // The linked block may cover the cell being edited, so the user's text is put back right after
    // the paste.
    if (editing) g.SetText(ec, er, kept);
    TakeCellTexts(linked_range_.start_col, linked_range_.start_row, linked_range_.end_col,
                  linked_range_.end_row);
    if (editing && IsDataCell(ec, er)) {
        MarkColumnsChanged(ec, ec);
        // The cell keeps what it showed; what was kept for it stays as it was.
    }
}

// ---- marks

void SeriesEditor::RefreshMarkButtons() {
    ui::Form* f = form();
    if (f == nullptr) return;
    // The caption and the enabled controls follow marked_count_, so callers must bring the count
    // up to date before calling.
    f->Get("btnSwitchAll").caption = marked_count_ != 0 ? "Clear &All" : "Mark &All";
    EnableGraphControls(marked_count_ != 0);
}

// Update is switched together with the graph controls, because both work on marked series and have
// nothing to do without one.
void SeriesEditor::EnableGraphControls(bool on) {
    ui::Form* f = form();
    if (f == nullptr) return;
    for (const char* name : {"btnUpdate", "lstGraphType", "btnGraph", "gpbSetGraphLine",
                             "gpbSetGraphBar", "gpbSetGraphArea", "gpbSetGraphSymbol"})
        f->Get(name).SetEnabled(on);
}

// Exchanges the picture buttons for the captioned controls. The form's Resize handler calls this
// when the toolbar is reported hidden. All names listed here must have been placed on the form by
// the design methods.
void SeriesEditor::ShowTextButtons() {
    ui::Form* f = form();
    if (f == nullptr) return;
    for (const char* name :
         {"gpbGridCopy", "gpbGridPaste", "gpbGridLink", "gpbSetGraphLine", "gpbSetGraphBar",
          "gpbSetGraphArea", "gpbSetGraphSymbol", "gpbGraphCopy", "gpbGraphPrint", "gpbGraphSetup"})
        f->Get(name).visible = false;
    for (const char* name : {"btnGridCopy", "btnGridPaste", "btnGridLink", "lstGraphType",
                             "btnGraph", "btnGraphCopy", "btnGraphPrint", "btnGraphSetup"})
        f->Get(name).visible = true;
}

void SeriesEditor::ToggleGridSize() {
    ui::Form& f = *form();
    auto& button = f.Get<ui::CommandButton>("btn3dMaxMin");
    ui::Control& tool = f.Get("pnlGridTool");
    if (grid_enlarged_) {
        button.picture = "picTblMax";
        tool.height = GridPanelHeight;
        f.Get("pnlGraphTool").visible = true;
        grid_enlarged_ = false;
    } else {
        button.picture = "picTblMin";
        f.Get("pnlGraphTool").visible = false;
        tool.height = EnlargedGridPanelHeight;
        grid_enlarged_ = true;
    }
    ui::Control& bar = f.Get("pnlButtonBar");
    ui::Control& area = f.Get("pnlBlankGrid");
    // The layout is worked out from the panel's lower edge: the button bar sits 60 above it, and
    // the grid fills the space above the bar. With the heights set in the design, the small panel
    // puts the bar at 2880 and makes the grid 2410 high; the large one gives 5690 and 5220.
    bar.top = tool.height - bar.height - 60;
    area.height = tool.height - bar.height - area.top - 80;
    ui::Spread& g = grid();
    g.height = area.height;
    FocusGrid();
}

// ---- choosing series

void SeriesEditor::ChooseSeries(bool redisplay) {
    ui::App().SetMousePointer(ui::PointerHourglass);
    // The method returns from several places. The guard's destructor clears redisplay_ and
    // restores the pointer on each of them, so a cancelled redisplay cannot make the next load
    // skip its question.
    struct pointer_guard {
        SeriesEditor* editor;
        ~pointer_guard() {
            editor->redisplay_ = false;
            ui::App().SetMousePointer(ui::PointerDefault);
        }
    } guard{this};
    redisplay_ = redisplay;
    std::string names;
    if (redisplay_) {
        names = loaded_names_;
    } else {
        dialogs::SelectorRequest request;
        request.kind = 2;
        request.bank_scope = 0;
        request.flags = 6;
        // Without a selector port the names stay empty, and the method ends below as if nothing
        // had been chosen.
        names = env_.pick ? env_.pick(request) : "";
    }
    if (Trim(names).empty()) return;
    pending_names = names;
    std::int16_t status = 0;
    const std::string first_name = Trim(NthField(1, names, ','));
    // The first series alone decides the frequency for the whole grid. If it has none to report,
    // the current frequency stays.
    std::string f = ServerAssign(session(), FrequencyQuery(first_name), status);
    if (Trim(f).empty()) f = frequency_text_;
    // A redisplay has to ask here, since LoadSeriesIntoGrid leaves the question out while
    // redisplay_ is set. A refusal leaves the edited cells as they are.
    if (redisplay_ && !ConfirmSeriesUpdate()) return;
    if (UpperCase(Trim(f)) != UpperCase(Trim(frequency_text_))) {
        frequency_text_ = f;
        bool failed = false;
        // The session is switched first and the period ends are read afterwards, so that the
        // caption and the rebuilt rows belong to the new frequency. A failure is reported, but the
        // method goes on with what the session answers.
        env_.ports.run("Set Frequency " + f + ";", 3, failed);
        if (failed) Box("Could not set Frequency.", platform::BoxOk | platform::BoxIconWarning);
        std::string first = ServerAssign(session(), "Current Period Start", status);
        if (status != 0) {
            Box("Could not retrieve Period Start.", platform::BoxOk | platform::BoxIconWarning);
            first = "??";
        }
        std::string last = ServerAssign(session(), "Current Period End", status);
        if (status != 0) {
            Box("Could not retrieve Period End.", platform::BoxOk | platform::BoxIconWarning);
            last = "??";
        }
        const std::string word = UpperCase(FirstWord(f));
        if (ports_.show_period) ports_.show_period(first, last);
        if (ports_.show_frequency) ports_.show_frequency(word);
        form()->Get("pnlFreqPer").caption = word + " " + first + " to " + last;
        BuildPeriodColumn();
    }
    LoadSeriesIntoGrid();
    pending_names.clear();
}

void SeriesEditor::ChangeDecimals() {
    ui::Form& f = *form();
    auto& list = f.Get<ui::ComboBox>("cmbDecimals");
    // Without data, the list is put back to 2 and the user is told why. Nothing is said if it
    // already stands at 2, since there is then nothing to undo.
    if (UpperCase(grid().GetText(2, 2)) == UnnamedSeries) {
        if (ToInt(list.text()) != 2 || list.list_index() != 2) {
            filling_decimals_ = true;
            list.SetListIndex(2);
            filling_decimals_ = false;
            platform::ShowMessageBox("Decimals cannot be set if there is no data in grid",
                                     session().message_title, platform::BoxOk);
        }
        return;
    }
    DeleteComputeScratch();
    decimals_ = std::clamp(list.list_index(), 0, MaxDecimals);
    // The shown texts are made when the series are loaded, so a new number of decimals takes
    // effect by fetching the same names again.
    ChooseSeries(true);
}

void SeriesEditor::EditSeriesNames() {
    std::string names;
    // Builds the list the dialog starts with, such as "BANK:GDP,CPI" when only the first series
    // has a bank. Unnamed columns are left out because they cannot be fetched.
    for (const SeriesColumnInfo& r : columns_) {
        if (r.IsPlaceholder()) continue;
        std::string entry = r.bank.empty() ? "" : r.bank + ":";
        entry += r.DisplayName();
        names += (names.empty() ? "" : ",") + entry;
    }
    ui::Form& dialog = ui::App().LoadForm(SeriesNamesFormName);
    dialog.Get<ui::TextBox>("txtNames").SetText(names);
    dialog.Show(true);
    // The dialog may have been unloaded instead of answered, so this is tested before its tag and
    // text boxes are read.
    if (dialog.loaded() && dialog.tag == "OK") {
        pending_names = dialog.Get<ui::TextBox>("txtNames").text();
        if (!Trim(pending_names).empty()) {
            // The question must come before BuildPeriodColumn, which resets the columns and with
            // them the changed flags it looks at.
            if (ConfirmSeriesUpdate()) {
                const std::string first = Trim(dialog.Get<ui::TextBox>("txtFirstPer").text());
                const std::string last = Trim(dialog.Get<ui::TextBox>("txtLastPer").text());
                // Sets the session to the dialog's frequency and keeps the name the session
                // answers with, which may differ from the text asked for.
                frequency_text_ =
                    FirstWord(RestoreSessionFrequency(dialog.Get("lblFrequency").caption));
                form()->Get("pnlFreqPer").caption = frequency_text_ + " " + first + " to " + last;
                BuildPeriodColumn();
                LoadSeriesIntoGrid();
            }
            pending_names.clear();
        }
    }
    if (dialog.loaded()) ui::App().Unload(dialog);
    if (ui::Form* f = form()) {
        f->Get("btnDetail").SetEnabled(false);
        // The cursor goes to the first period label, which is no series column, so it agrees with
        // Detail being switched off.
        grid().SetActiveCell(1, 3);
    }
}

// ---- Update

bool SeriesEditor::ConfirmSeriesUpdate() {
    // True means the caller may go on and replace or discard the columns. That is so when nothing
    // has changed, when the user answers No, or when the update wrote at least one series. Cancel
    // gives false, and so does an update that wrote nothing.
    const bool any = std::any_of(columns_.begin(), columns_.end(),
                                 [](const SeriesColumnInfo& r) { return r.changed; });
    if (!any) return true;
    const int answer =
        Box("Series changes made without updating Bank.\r\nDo you want to Update "
            "changed Series?",
            platform::BoxYesNoCancel | platform::BoxIconQuestion);
    if (answer == platform::AnswerCancel) return false;
    if (answer == platform::AnswerNo) return true;
    return UpdateChangedSeries(0);
}

// Writes changed series to their banks: all of them in mode 0, only the marked ones in mode 1. A
// series that fails or is skipped keeps its changed flag, so a later Update tries it again. The
// result is true if at least one series was written.
bool SeriesEditor::UpdateChangedSeries(int mode) {
    ui::Spread& g = grid();
    auto marked = [&g](int k) { return g.GetText(k + 1, 1) == "1"; };
    SeriesColumnInfo& first = columns_[0];
    // An unnamed column can be written only after it gets a name, so the detail form is shown
    // first. Giving no name ends the whole update with nothing written.
    if (first.IsPlaceholder() && first.changed && (mode == 0 || marked(1))) {
        ui::Beep();
        Box("A Name is required to Update Series (UnNamed).",
            platform::BoxOk | platform::BoxIconError);
        ui::Form& detail = ui::App().LoadForm(SeriesDetailFormName);
        PrepareDetailForNew(detail, "Series Detail");
        detail.Get<ui::TextBox>("txtName").SetText("(UnNamed)");
        detail.Show(true);
        const bool named = detail.tag == "OK";
        if (named) {
            first.label = detail.Get<ui::TextBox>("txtLabel").text();
            first.bank = detail.Get<ui::ComboBox>("cboBankName").text();
            first.name = UpperCase(Trim(detail.Get<ui::TextBox>("txtName").text()));
            first.version = UpperCase(Trim(detail.Get<ui::TextBox>("txtVersion").text()));
            first.source = detail.Get<ui::TextBox>("txtSource").text();
            std::int16_t status = 0;
            // The state is looked up for the bank just chosen, because the loop below decides by
            // it where the series may go.
            first.bank_state = ServerBank(session(), first.bank, status);
            first.changed = true;
            g.SetText(2, 2, first.DisplayName());
            ui::SpreadStyle check;
            check.type_text = first.bank.empty() ? "" : first.bank + ":";
            g.SetStyle(2, 1, check);
        }
        DetailLayout(detail);
        if (!named) {
            FocusGrid();
            return false;
        }
    }
    const double missing = session().wide_real ? MissingWide : MissingNarrow;
    bool written = false;
    std::string cancelled;
    std::vector<std::string> refused;
    for (int k = 1; k <= static_cast<int>(columns_.size()); ++k) {
        SeriesColumnInfo& r = columns_[static_cast<std::size_t>(k - 1)];
        if (!r.changed || !(mode == 0 || marked(k))) continue;
        std::string full = r.DisplayName();
        if (!r.bank.empty()) {
            // Only state 1 lets the series go to its own bank. Otherwise Yes leaves the bank off
            // the name, which puts the series in the primary bank, No skips this series, and
            // Cancel ends the loop while keeping what was already written.
            if (r.bank_state == 1) {
                full = r.bank + ":" + full;
            } else {
                const std::string state = r.bank_state == -1 ? " is Not Open." : " is Protected.";
                const int answer = Box(
                    "Bank " + r.bank + state + "\r\nCreate Series " + full + " In Primary Bank?",
                    platform::BoxYesNoCancel | platform::BoxIconQuestion);
                if (answer == platform::AnswerCancel) {
                    cancelled = r.DisplayName();
                    break;
                }
                if (answer == platform::AnswerNo) continue;
            }
        }
        // Cuts trailing blanks. For an empty or all blank text the search gives npos, and adding 1
        // makes that 0, so the result is empty.
        const std::string label = r.label.substr(0, r.label.find_last_not_of(' ') + 1);
        const std::string source = r.source.substr(0, r.source.find_last_not_of(' ') + 1);
        // The column's values; a cell that is no number keeps the whole series from the bank.
        ColumnWrite write;
        int bad_period = 0;
        const ColumnWriteResult prepared =
            PrepareColumnWrite(ColumnTexts(k + 1), cells_[static_cast<std::size_t>(k - 1)], missing,
                               write, bad_period);
        // A column with nothing to write is passed over without a message and stays marked as
        // changed.
        if (prepared == ColumnWriteResult::empty) continue;
        if (prepared == ColumnWriteResult::bad_cell) {
            Box("Series " + full + ", period " + g.GetText(1, bad_period + 2) +
                    ": the cell is not a number.\r\nThe series was not updated.",
                platform::BoxOk | platform::BoxIconWarning);
            continue;
        }
        std::vector<double> probe(static_cast<std::size_t>(period_count_));
        std::int32_t out_frequency = 0, out_first = 0, out_last = 0;
        std::int16_t series_count = 0, periods = 0, export_status = 0;
        const SrvResultCode exported =
            SrvExport(&session().handle, full.c_str(), 1, 0, 0, 1, period_count_, probe.data(),
                      frequency_code_, first_period_, last_period_, &out_frequency, &out_first,
                      &out_last, &series_count, &periods, &export_status);
        std::int16_t put_status = 0;
        // Positions in the column count from 1, so they are shifted by one onto the period
        // numbers. With first_period_ 100, a write from position 3 to 10 covers periods 102 to 109
        // and sends 8 values.
        const SrvResultCode put = SrvPutSeries(
            &session().handle, full.c_str(), label.c_str(), source.c_str(), frequency_code_,
            first_period_ + write.first - 1, first_period_ + write.last - 1,
            write.last - write.first + 1, write.values.data(), 0, &put_status);
        if (exported != 0 || put != 0 || put_status != 0) {
            Box("\r\nCould not create Series " + full + " .",
                platform::BoxOk | platform::BoxIconWarning);
            continue;
        }
        r.changed = false;
        written = true;
        // What the bank now holds is what the cells hold: an Update after further edits writes
        // the other cells back unchanged.
        auto& column = cells_[static_cast<std::size_t>(k - 1)];
        for (int p = write.first; p <= write.last; ++p) {
            const double v = write.values[static_cast<std::size_t>(p - write.first)];
            SeriesCell& cell = column[static_cast<std::size_t>(p - 1)];
            // Missing values are not stored as fetched, because the marker would then appear as a
            // number when the cell is edited.
            if (v != missing) cell.fetched = v;
        }
    }
    // Only an update of marked series reports its outcome and takes the changed colour away. A
    // cancel before anything was written stays silent, since the user has just made that choice.
    if (mode == 1) {
        if (written) {
            Box(cancelled.empty()
                    ? std::string("Marked Series were Updated.")
                    : "Marked Series were Updated before Cancel of Series " + cancelled + ".",
                platform::BoxOk | platform::BoxIconInformation);
            for (int k = 1; k <= series_count_; ++k)
                if (marked(k)) ColourBlock(k + 1, 2, k + 1, period_count_ + 2, false);
        } else if (cancelled.empty()) {
            Box("No Marked Series have been changed.",
                platform::BoxOk | platform::BoxIconInformation);
        }
    }
    return written;
}

// ---- the session's frequency and period

std::string SeriesEditor::RestoreSessionFrequency(const std::string& text) {
    // The session is changed only if the first word is a known frequency name. With any other
    // text, the method just reads the current frequency and leaves the display alone.
    const bool named = FrequencyIndex(FirstWord(text)) >= 0;
    if (named) {
        bool failed = false;
        env_.ports.run("Set Frequency " + text + ";", 3, failed);
        if (failed)
            Box("Could not set/restore frequency.", platform::BoxOk | platform::BoxIconWarning);
    }
    std::int16_t status = 0;
    const std::string answer = ServerAssign(session(), "Current Frequency", status);
    if (status != 0)
        Box("Could not retrieve current frequency.", platform::BoxOk | platform::BoxIconWarning);
    if (named && ports_.show_frequency) ports_.show_frequency(UpperCase(FirstWord(answer)));
    return answer;
}

std::string SeriesEditor::RestoreSessionPeriod(const std::string& first, const std::string& last) {
    if (!first.empty() && !last.empty()) {
        bool failed = false;
        env_.ports.run("Set Period " + first + " " + last + ";", 3, failed);
        if (failed)
            Box("Could not set/restore period.", platform::BoxOk | platform::BoxIconWarning);
    }
    std::int16_t status = 0;
    std::string a = ServerAssign(session(), "Current Period Start", status);
    a = status != 0 ? "??" : FourDigitYear(a);
    std::string b = ServerAssign(session(), "Current Period End", status);
    if (status != 0) {
        b = "??";
        Box("Could not retrieve current period.\rPeriod too big for current frequency.",
            platform::BoxOk | platform::BoxIconWarning);
    } else {
        b = FourDigitYear(b);
    }
    if (ports_.show_period) ports_.show_period(a, b);
    return a + " to " + b;
}

// Deletes the scratch object named in the command. Neither the mode nor the result is looked at,
// so a deletion that does not succeed goes unreported and does not stop the caller.
void SeriesEditor::DeleteComputeScratch() {
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    ExecuteLoop(session(), "Delete WQCOMPUTE.NULL;", mode, result);
}

// ---- registration

std::shared_ptr<SeriesEditor> RegisterSeriesEditor(dialogs::DialogEnvironment& env,
                                                   SeriesEditorPorts ports) {
    auto editor = std::make_shared<SeriesEditor>(env, std::move(ports));
    ui::Application& app = ui::App();
    // Each design callback holds a shared pointer to the editor, so the editor lives as long as
    // the registrations do, even if the caller drops the returned pointer. All three forms work on
    // the same editor state.
    app.RegisterForm(SeriesEditFormName, [editor](ui::Form& f) { editor->DesignEditor(f); });
    app.RegisterForm(SeriesDetailFormName, [editor](ui::Form& f) { editor->DesignDetail(f); });
    app.RegisterForm(SeriesNamesFormName, [editor](ui::Form& f) { editor->DesignNames(f); });
    return editor;
}

}  // namespace quorin::frontend::editors
