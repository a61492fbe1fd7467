// The series editor's chart panel: the marked series drawn as line, bar, area or symbol chart,
// copied, printed and set up (series_edit.h).
#include <algorithm>
#include <cmath>

#include "frontend/editors/series_edit.h"
#include "frontend/editors/sort_array.h"
#include "frontend/models/graph_tool.h"
#include "frontend/session/text_routines.h"
#include "platform/gfx/print_job.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

// One row per chart type. The entry text becomes a button's tool tip, the picture text serves as
// both the button's control name and its picture, and kind and style go together to
// chart_.SetKind.
struct chart_type_entry {
    const char* entry;
    const char* picture;
    chart::ChartKind kind;
    int style;
};

// The order is a contract: the row number is the index ChartType receives from the list box and
// from the picture buttons, and PrepareChart fills the list with the same four words in the same
// order. Line and Symbol share a kind and differ only in style.
constexpr chart_type_entry ChartTypes[] = {
    {"Line", "gpbSetGraphLine", chart::ChartKind::line, 0},
    {"Bar", "gpbSetGraphBar", chart::ChartKind::bar, 0},
    {"Area", "gpbSetGraphArea", chart::ChartKind::area, 1},
    {"Symbol", "gpbSetGraphSymbol", chart::ChartKind::line, 1},
};

constexpr int GraphWidth = 8100;
constexpr int GraphHeight = 3900;

// Rounds halves to even, as the total of an area key is rounded after each step.
double RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(v);
}

}  // namespace

void SeriesEditor::DesignChartPanel(ui::Form& form, ui::Control& panel) {
    auto& picture = Place<ui::PictureBox>(form, ControlKind::PictureBox, "MyGraph", 60, 60,
                                          GraphWidth, GraphHeight, "", &panel);
    picture.back_color = ui::Rgb(255, 255, 255);
    chart_.Bind(&picture);
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, "lstGraphType", GraphWidth + 180,
                                    60, 1500, 1050, "", &panel);
    // A single click only sets the type; drawing waits for a double click or the Graph button. The
    // index test skips clicks that arrive with no row selected.
    list.events.Click = [this, &list] {
        if (list.list_index() >= 0) ChartType(list.list_index(), false);
    };
    list.events.DblClick = [this] {
        if (ChartReady(false)) DrawSeriesGraph();
    };
    struct button_type {
        const char* name;
        const char* caption;
        std::function<void()> click;
    };
    const button_type buttons[] = {
        {"btnGraph", "G&raph",
         [this] {
             if (ChartReady(false)) DrawSeriesGraph();
         }},
        {"btnGraphCopy", "C&opy", [this] { CopyChart(); }},
        {"btnGraphPrint", "Prin&t", [this] { PrintChart(); }},
        {"btnGraphSetup", " &Setup...",
         [this] {
             if (graph_tool_) graph_tool_->EditGraphSettings(chart_);
             FocusGrid();
         }},
    };
    int top = 1200;
    // The four captioned buttons stack at tops 1200, 1640, 2080 and 2520.
    for (const button_type& b : buttons) {
        auto& button =
            Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, GraphWidth + 180,
                                     top, 1500, 380, b.caption, &panel);
        button.events.Click = b.click;
        top += 440;
    }
    // Picture buttons: a type button sets its type and draws at once; the others act as their
    // captioned twins. Each pops back out before it acts.
    int left = GraphWidth + 180;
    // The type buttons form a two by two block: i % 2 picks the column and i / 2 the row, so i = 3
    // lands at left + 420, top 3420.
    for (int i = 0; i < 4; ++i) {
        auto& button = Place<ui::CommandButton>(form, ControlKind::PictureButton,
                                                ChartTypes[i].picture, left + (i % 2) * 420,
                                                3000 + (i / 2) * 420, 400, 400, "", &panel);
        button.picture = ChartTypes[i].picture;
        button.tool_tip_text = ChartTypes[i].entry;
        button.visible = false;
        // i is captured by value because the handler outlives the loop; button refers to the
        // control itself, not to a loop variable.
        button.events.Click = [this, i, &button] {
            button.SetValue(false);
            ChartType(i, true);
        };
    }
    const std::pair<const char*, const char*> twins[] = {{"gpbGraphCopy", "btnGraphCopy"},
                                                         {"gpbGraphPrint", "btnGraphPrint"},
                                                         {"gpbGraphSetup", "btnGraphSetup"}};
    int i = 0;
    for (const auto& [name, twin] : twins) {
        auto& button = Place<ui::CommandButton>(form, ControlKind::PictureButton, name, left + 840,
                                                3000 + i * 280, 400, 260, "", &panel);
        button.picture = name;
        button.visible = false;
        // The name is copied into the handler, which runs long after this loop has ended.
        const std::string twin_name = twin;
        button.events.Click = [this, twin_name, &button] {
            button.SetValue(false);
            // The twin is looked up at click time, so this button runs whatever handler its twin
            // then has and does nothing if there is none.
            if (ui::Form* f = this->form()) {
                if (auto& handler = f->Get(twin_name).events.Click) handler();
            }
        };
        ++i;
    }
}

// Loads the graph settings and draws a placeholder chart of one zero series. Without a
// graph_profile port graph_tool_ stays empty, and the Setup button then merely returns focus to
// the grid.
void SeriesEditor::PrepareChart() {
    if (ports_.graph_profile) {
        graph_tool_ = std::make_unique<GraphTool>(ports_.graph_profile());
        graph_tool_->Load();
        graph_tool_->ApplyGraphSettings(chart_);
    }
    chart_.Reset();
    chart_.SetSetCount(1);
    // At least two points are supplied even before any period exists: a period_count_ of 0 or 1
    // gives "0\t0\r\n".
    const int points = std::max(2, period_count_);
    std::string data;
    for (int p = 0; p < points; ++p)
        data += p == 0 ? "0" : "\t0";
    chart_.SetData(data + "\r\n");
    chart_.SetTitle(" ");
    chart_.SetKind(chart::ChartKind::bar, 0);
    chart_.Draw();
    if (ui::Form* f = form())
        FillListFromItems(f->Get<ui::ListBox>("lstGraphType"), "Line;Bar;Area;Symbol", 4);
}

// An index outside 0 to 3 is ignored. The type is set before the period check, so it stays chosen
// even when ChartReady refuses the drawing.
void SeriesEditor::ChartType(int index, bool draw) {
    if (index < 0 || index > 3) return;
    chart_.SetKind(ChartTypes[index].kind, ChartTypes[index].style);
    if (draw && ChartReady(true)) DrawSeriesGraph();
}

bool SeriesEditor::ChartReady(bool beep) {
    if (period_count_ > 1) return true;
    if (beep) ui::Beep();
    Box("At least 2 periods are required to graph.", platform::BoxOk | platform::BoxIconWarning);
    return false;
}

// Draws the marked series from the grid's text. Series k sits in grid column k + 1, because column
// 1 holds the row labels; row 1 has the mark, row 2 the name, and period p is in row p + 2.
void SeriesEditor::DrawSeriesGraph() {
    const int n = series_count_;
    chart_.Reset();
    ui::Spread& g = grid();
    std::vector<int> marked;
    for (int k = 1; k <= n; ++k)
        if (g.GetText(k + 1, 1) != "0" && !g.GetText(k + 1, 1).empty()) marked.push_back(k);
    // The count is refreshed even when nothing is marked; the method then returns with the chart
    // reset but not redrawn.
    marked_count_ = static_cast<int>(marked.size());
    if (marked.empty()) return;
    chart_.SetSetCount(marked_count_);
    // The limit applies to the product of series and periods. It is tested inside the loops below,
    // where the first pass shows the message and leaves before any data is set.
    const bool too_many = marked_count_ * period_count_ > MaxGraphValues;
    auto refuse = [this] {
        Box("Too Many Observations", platform::BoxOk | platform::BoxIconError);
    };
    std::vector<int> order = marked;
    // An area chart takes its series in an order based on their totals, while other kinds keep the
    // grid's order.
    if (chart_.Kind() == chart::ChartKind::area) {
        std::vector<std::string> keys;
        for (int k : marked) {
            if (too_many) {
                refuse();
                return;
            }
            // Each value is scaled by 0.01 and the running total rounded at once, so the result
            // depends on the steps: 150 and 150 give 1.5, rounded to 2, then 3.5, rounded to 4,
            // not 3.
            double total = 0;
            for (int p = 1; p <= period_count_; ++p)
                total = RoundHalfEven(total + LeadingNumber(g.GetText(k + 1, p + 2)) * 0.01);
            // The series number rides behind the last dot of the key, so total 4 for series 3
            // gives "4.3".
            keys.push_back(PlainNumber(total) + "." + std::to_string(k));
        }
        SortArray(keys, [] { ui::App().DoEvents(); });
        // The sorted keys are read from the back, and the text after the last dot gives the series
        // number again.
        order.clear();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            order.push_back(std::stoi(it->substr(it->rfind('.') + 1)));
    }
    // The chart data has one line per series, with tabs between periods and "\r\n" at the end of
    // each line.
    std::string data;
    std::vector<std::string> legends;
    for (int k : order) {
        if (too_many) {
            refuse();
            return;
        }
        legends.push_back(g.GetText(k + 1, 2));
        for (int p = 1; p <= period_count_; ++p) {
            if (p > 1) data += '\t';
            data += g.GetText(k + 1, p + 2);
        }
        data += "\r\n";
    }
    // Legends were collected in the same pass as the data lines, so entry i names line i even
    // after an area chart has been reordered.
    for (std::size_t i = 0; i < legends.size(); ++i)
        chart_.SetLegend(static_cast<int>(i), UpperCase(Trim(legends[i])));
    chart_.SetData(data);
    if (marked_count_ == 1 && chart_.Kind() == chart::ChartKind::bar)
        chart_.SetPointColour(0, -1, 9);
    chart_.SetBottomTitle(g.GetText(1, 2) + "  " + g.GetText(1, 3) + " - " +
                          g.GetText(1, period_count_ + 2));
    if (!chart_.Draw())
        Box("Cannot draw the graph.\r\n" + chart_.Error(),
            platform::BoxOk | platform::BoxIconWarning);
}

void SeriesEditor::CopyChart() {
    ui::Form* f = form();
    if (f == nullptr) return;
    const ui::Control& picture = f->Get("MyGraph");
    // The copy's size is the control's size divided by 15, so a picture of 8100 by 3900 is copied
    // as 540 by 260.
    const bool copied = chart_.CopyTo(ui::TheClipboard(), picture.width / 15, picture.height / 15);
    chart_.Draw();
    FocusGrid();
    if (copied) {
        Box("Graph was copied to the Clipboard.", platform::BoxOk | platform::BoxIconInformation);
    } else {
        Box("Cannot copy the graph.\r\n" + chart_.Error(),
            platform::BoxOk | platform::BoxIconWarning);
    }
}

// Asks for a printer, and for a file name as well when printing to file. Cancelling either dialog
// returns focus to the grid without printing.
void SeriesEditor::PrintChart() {
    ui::Form* f = form();
    if (f == nullptr) return;
    ui::CommonDialog dialog;
    dialog.flags = ui::PrintNoPageNums;
    dialog.ShowPrinter();
    if (dialog.cancelled()) {
        FocusGrid();
        return;
    }
    gfx::PrintDestination destination;
    if (dialog.print.to_file) {
        ui::CommonDialog save;
        save.dialog_title = "Print to File";
        save.filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
        save.default_ext = "pdf";
        save.flags = ui::FileOverwritePrompt | ui::FilePathMustExist;
        save.ShowSave();
        // An empty file name counts as a cancel, so a file destination always carries a name.
        if (save.cancelled() || save.file_name.empty()) {
            FocusGrid();
            return;
        }
        destination.file = save.file_name;
    } else {
        destination.queue = dialog.print.destination;
    }
    const bool printed = chart_.Print(destination, SeriesEditCaption);
    FocusGrid();
    if (!printed)
        Box("Cannot print the graph.\r\n" + chart_.Error(),
            platform::BoxOk | platform::BoxIconWarning);
}

}  // namespace quorin::frontend::editors
