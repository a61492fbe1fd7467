// Edit Graph: the lists, reading a chart into the dialog and applying the dialog to it.
#include "modeldrv/core/graph_editor.h"

#include <array>
#include <charconv>

#include "frontend/session/text_routines.h"
#include "modeldrv/core/tool_routines.h"

namespace quorin::modeldrv {

using frontend::NthField;
using frontend::Trim;

namespace {

// The type list in order with the GraphType of each entry.
constexpr std::array<int, 5> TypeOfEntry{GraphTypeLine, GraphTypeBar2D, GraphTypeBar3D,
                                         GraphTypeArea, GraphTypeHighLowClose};

// PrintStyle from 0 to 3 is treated as two independent bits: 2 for the border and 1 for color, so
// 3 is both and 0 neither.
constexpr int PrintBorderBit = 2;
constexpr int PrintColorBit = 1;

// A number typed in a box, in the user's locale; false when the text is none.
bool ReadBound(const std::string& text, double& value) {
    // from_chars knows only the dot as decimal sign and ignores the locale, so the typed text is
    // converted first.
    const std::string dot = LocalNumberToDotText(text);
    if (dot.empty()) return false;
    const auto [end, ec] = std::from_chars(dot.data(), dot.data() + dot.size(), value);
    // The whole text must be used up: from_chars alone would take "5x" as 5 and stop at the x.
    return ec == std::errc() && end == dot.data() + dot.size();
}

// Shown in a box: the shortest text that reads back as the same number.
std::string BoundText(double value) {
    std::array<char, 32> text{};
    // to_chars writes no terminating null, so the string is built up to the returned end. The
    // shortest form of a double fits well within 32 characters.
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? std::string(text.data(), end) : std::string();
}

}  // namespace

// The order must match TypeOfEntry, which turns a position in this list into a GraphType. High,
// Low, Close has to stay last, because LoadGraphEditor hides it by cutting off the tail.
const std::vector<std::string>& GraphTypeEntries() {
    static const std::vector<std::string> entries{"Line", "2D Bar", "3D Bar", "Area",
                                                  "High, Low, Close"};
    return entries;
}

const std::vector<std::string>& GridStyleEntries() {
    static const std::vector<std::string> entries{"None", "Horizontal", "Vertical", "Both"};
    return entries;
}

const std::vector<std::string>& PaletteEntries() {
    static const std::vector<std::string> entries{"Solid", "Pastel", "Grayscale"};
    return entries;
}

// The position is the chart's Background number, copied unchanged both ways, so a new chart's 15
// selects White. Reordering the entries would change the color a chart gets.
const std::vector<std::string>& BackColorEntries() {
    static const std::vector<std::string> entries{
        "Black",     "Blue",          "Green",     "Cyan",       "Red",         "Magneta",
        "Brown",     "Light Gray",    "Dark Gray", "Light Blue", "Light Green", "Light Cyan",
        "Light Red", "Light Magneta", "Yellow",    "White"};
    return entries;
}

// Entry k reads k + 1, the same shift that loading and applying use for YAxisTicks.
const std::vector<std::string>& YTickEntries() {
    static const std::vector<std::string> entries{"1", "2", "3", "4", "5",
                                                  "6", "7", "8", "9", "10"};
    return entries;
}

// The position in the returned list is stored unchanged as GraphStyle, so the order within each
// type matters.
std::vector<std::string> GraphStyleEntries(int type_index) {
    switch (type_index) {
        case 1:
            return {"Vertical",           "Horizontal", "Stacked",
                    "Horizontal Stacked", "Stacked %",  "Horizontal Stacked %"};
        case 2:
            return {"Vertical", "Horizontal"};
        case 3:
            return {"Stacked", "Absolute", "Percentage"};
        case 4:
            return {"All Bars", "No Close Bar", "No High-Low Bars", "No Bars"};
        default:
            return {"Line (Default)",
                    "Symbols",
                    "Sticks",
                    "Sticks and Symbols",
                    "Lines",
                    "Lines and Symbols",
                    "Lines and Sticks",
                    "Lines, Sticks, and Symbols"};
    }
}

int GraphTypeIndex(int graph_type) {
    for (std::size_t k = 0; k < TypeOfEntry.size(); ++k)
        if (TypeOfEntry[k] == graph_type) return static_cast<int>(k);
    return 0;
}

// The range check keeps an index such as -1 from reaching the array; it yields Line instead.
int GraphTypeOfIndex(int type_index) {
    if (type_index < 0 || type_index >= static_cast<int>(TypeOfEntry.size())) return GraphTypeLine;
    return TypeOfEntry[static_cast<std::size_t>(type_index)];
}

graph_editor_type LoadGraphEditor(const graph_properties_type& chart,
                                  const series_view_state_type& view) {
    graph_editor_type editor;
    const auto& types = GraphTypeEntries();
    editor.types.assign(types.begin(), types.begin() + (chart.NumSets == 3 ? 5 : 4));
    editor.type_index = GraphTypeIndex(chart.GraphType);
    // High-low-close is offered only for three sets; a chart of it with others shows Line.
    if (editor.type_index >= static_cast<int>(editor.types.size())) editor.type_index = 0;
    editor.styles = GraphStyleEntries(editor.type_index);
    editor.style_index = 0;

    editor.graph_title = chart.GraphTitle;
    editor.bottom_title = chart.BottomTitle;
    editor.left_title = chart.LeftTitle;
    editor.grid_style = chart.GridStyle;
    editor.palette = chart.Palette;
    editor.background = chart.Background;
    // Bounds are shown for style 2 alone. Otherwise both boxes stay empty, which ApplyGraphEditor
    // reads back as an automatic axis.
    if (chart.YAxisStyle == 2) {
        editor.y_min = BoundText(chart.YAxisMin);
        editor.y_max = BoundText(chart.YAxisMax);
    }
    // The list counts from 0 and the ticks from 1: 5 ticks select index 4, the entry "5".
    editor.y_ticks_index = chart.YAxisTicks - 1;

    editor.legend = view.LegendTexts;
    // One non-empty legend among the chart's sets is enough to check the box. The size test allows
    // LegendText to hold fewer texts than NumSets.
    for (int set = 0; set < chart.NumSets; ++set)
        if (set < static_cast<int>(chart.LegendText.size()) &&
            !chart.LegendText[static_cast<std::size_t>(set)].empty())
            editor.show_legend = true;
    editor.x_axis = view.XAxisLabels;
    // Labels is a code and not a set of bits: 1 is both axes, 2 is x alone, 3 is y alone, and
    // other values show neither.
    editor.show_x_labels = chart.Labels == 1 || chart.Labels == 2;
    editor.show_y_labels = chart.Labels == 1 || chart.Labels == 3;
    // Positions 0 and 1 both show as left. Applying writes 1 for left, so a chart that had 0 comes
    // back with 1.
    editor.y_axis_left = chart.YAxisPos == 0 || chart.YAxisPos == 1;
    editor.italic = chart.FontStyle == 1 || chart.FontStyle == 3;
    editor.bold = chart.FontStyle == 2 || chart.FontStyle == 3;
    editor.thick_lines = chart.ThickLines != 0;
    editor.black_and_white = chart.DrawStyle == 0;
    editor.print_border = chart.PrintStyle >= 2;
    editor.print_color = chart.PrintStyle == 1 || chart.PrintStyle == 3;
    return editor;
}

bool ApplyGraphEditor(const graph_editor_type& editor, graph_properties_type& chart,
                      series_view_state_type& view) {
    chart.GraphType = GraphTypeOfIndex(editor.type_index);
    view.GraphType = chart.GraphType;
    chart.GraphStyle = editor.style_index;
    view.GraphStyle = chart.GraphStyle;
    chart.GraphTitle = editor.graph_title;
    chart.BottomTitle = editor.bottom_title;
    chart.LeftTitle = editor.left_title;
    chart.GridStyle = editor.grid_style;
    chart.Palette = editor.palette;
    chart.Background = editor.background;

    const std::string y_min = Trim(editor.y_min);
    const std::string y_max = Trim(editor.y_max);
    // One empty bound makes the axis automatic, and the other is then not even parsed. The chart's
    // old minimum, maximum and tick count stay as they were.
    if (y_min.empty() || y_max.empty()) {
        chart.YAxisStyle = 1;
    } else {
        double low = 0, high = 0;
        // Both bounds are parsed into locals before the axis is touched, so a bad maximum does not
        // leave a new minimum behind. The type, style, titles and colors set above remain applied.
        if (!ReadBound(y_min, low) || !ReadBound(y_max, high)) return false;
        chart.YAxisStyle = 2;
        chart.YAxisMin = low;
        chart.YAxisMax = high;
        chart.YAxisTicks = editor.y_ticks_index + 1;
    }

    // The view keeps the typed legends even when the box is unchecked, so the next load can show
    // them again.
    view.LegendTexts = Trim(editor.legend);
    if (editor.show_legend) {
        chart.LegendsReset = false;
        // A negative NumSets would turn into a huge size in the cast, hence the floor of 0.
        chart.LegendText.assign(static_cast<std::size_t>(std::max(chart.NumSets, 0)), "");
        // NthField counts from 1 and the vector from 0. With "ONE,TWO" and three sets the texts
        // become "ONE", "TWO" and an empty one.
        for (int set = 1; set <= chart.NumSets; ++set)
            chart.LegendText[static_cast<std::size_t>(set - 1)] =
                Trim(NthField(set, view.LegendTexts, ','));
    } else {
        chart.LegendsReset = true;
        chart.LegendText.assign(static_cast<std::size_t>(std::max(chart.NumSets, 0)), "");
    }
    view.XAxisLabels = Trim(editor.x_axis);
    chart.LabelText.assign(static_cast<std::size_t>(std::max(chart.NumPoints, 0)), "");
    // The point labels are filled whether or not the x labels are shown; Labels below decides that
    // separately.
    for (int point = 1; point <= chart.NumPoints; ++point)
        chart.LabelText[static_cast<std::size_t>(point - 1)] =
            Trim(NthField(point, view.XAxisLabels, ','));

    if (editor.show_x_labels && editor.show_y_labels)
        chart.Labels = 1;
    else if (editor.show_x_labels)
        chart.Labels = 2;
    else if (editor.show_y_labels)
        chart.Labels = 3;
    else
        chart.Labels = 0;
    chart.YAxisPos = editor.y_axis_left ? 1 : 2;
    chart.FontUse = 4;
    // Italic adds 1 and bold adds 2, so both give the 3 that loading recognizes for either box.
    chart.FontStyle = (editor.italic ? 1 : 0) + (editor.bold ? 2 : 0);
    chart.ThickLines = editor.thick_lines ? 1 : 0;
    chart.DrawStyle = editor.black_and_white ? 0 : 1;
    // A style outside 0 to 3 is kept as it is. Within the range each box sets or clears its own
    // bit: 3 with border but no color becomes 3 & ~1 = 2.
    if (chart.PrintStyle >= 0 && chart.PrintStyle <= 3) {
        int style = chart.PrintStyle;
        style = editor.print_border ? (style | PrintBorderBit) : (style & ~PrintBorderBit);
        style = editor.print_color ? (style | PrintColorBit) : (style & ~PrintColorBit);
        chart.PrintStyle = style;
    }
    return true;
}

}  // namespace quorin::modeldrv
