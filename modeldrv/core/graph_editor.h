// Editing a chart: what the Edit Graph dialog shows, read from the chart's properties, and the
// properties set back from the dialog. The chart is reached through a record of its properties
// by their names, so that the same routines serve every chart of the program; the dialog only
// shows the record of its boxes.
#pragma once

#include <string>
#include <vector>

#include "modeldrv/core/display_requests.h"

namespace quorin::modeldrv {

// The chart's properties the editor reads and sets, by the chart control's names.
struct graph_properties_type {
    int GraphType = GraphTypeLine;
    int GraphStyle = 0;
    std::string GraphTitle;
    std::string BottomTitle;
    std::string LeftTitle;
    int GridStyle = 0;
    int Palette = 0;
    int Background = 15;
    int YAxisStyle = 0;
    double YAxisMin = 0;
    double YAxisMax = 0;
    int YAxisTicks = 5;
    int NumSets = 0;
    int NumPoints = 0;
    std::vector<std::string> LegendText;  // a text a set, NumSets of them
    bool LegendsReset = false;            // DataReset 5: the legends cleared
    std::vector<std::string> LabelText;   // a text a point, NumPoints of them
    int Labels = 1;
    int YAxisPos = 0;
    int FontUse = 0;
    int FontStyle = 0;
    int ThickLines = 1;
    int DrawStyle = 1;
    int PrintStyle = 3;
};

// The boxes of the Edit Graph dialog.
struct graph_editor_type {
    std::vector<std::string> types;  // the type list: four entries, five with three sets
    int type_index = 0;
    std::vector<std::string> styles;  // the styles of the selected type
    int style_index = 0;
    std::string graph_title;
    std::string bottom_title;
    std::string left_title;
    int grid_style = 0;
    int palette = 0;
    int background = 0;
    std::string y_min;
    std::string y_max;
    int y_ticks_index = 0;
    std::string legend;
    std::string x_axis;
    bool italic = false;
    bool bold = false;
    bool thick_lines = false;
    bool black_and_white = false;
    bool print_border = false;
    bool print_color = false;
    bool show_legend = false;
    bool show_x_labels = false;
    bool show_y_labels = false;
    bool y_axis_left = false;
};

// The fixed lists of the dialog.
const std::vector<std::string>& GraphTypeEntries();
const std::vector<std::string>& GridStyleEntries();
const std::vector<std::string>& PaletteEntries();
const std::vector<std::string>& BackColorEntries();
const std::vector<std::string>& YTickEntries();
// The styles of the type list's entry; an index other than 1 to 4 counts as Line.
std::vector<std::string> GraphStyleEntries(int type_index);
// The type list's entry of a GraphType (0, Line, for a type not listed), and the reverse.
int GraphTypeIndex(int graph_type);
int GraphTypeOfIndex(int type_index);

// The dialog filled from the chart and the view's legend and x-axis texts.
graph_editor_type LoadGraphEditor(const graph_properties_type& chart,
                                  const series_view_state_type& view);

// Sets the chart's properties (and the view's type, style, legend and x-axis texts) from the
// dialog, in order. False when a Y-axis bound is no number: what came before it is applied,
// nothing after it.
bool ApplyGraphEditor(const graph_editor_type& editor, graph_properties_type& chart,
                      series_view_state_type& view);

}  // namespace quorin::modeldrv
