/*
 * Describes the parts of a graph: the dialogs that edit each one and masks of the attributes it
 * offers. A part is known by its position in the table and can have up to four variants, each with
 * its own dialog and mask. computePartStates picks the variant that fits the graph and the given
 * group, and partMask then looks up the mask, so the states must be computed first.
 * applyDialogChanges turns a dialog's flags and selection into an ordered series of update steps.
 */
#include "graph/editor/part_table.h"

namespace quorin::chart {

namespace {

// Shared by several rows: a bit added here also reaches AxisTitle, Title and the rows for Axes,
// Message and Annotation.
constexpr std::int32_t TextStyle = capFont | capTextSize | capTextColor | capBold | capItalic;
constexpr std::int32_t AxisTitle = TextStyle | capUnderline | capTextString;
constexpr std::int32_t AxisLine =
    capEdgeStyleDefault | capEdgeWeightDefault | capEdgeColorDefault | capNotUsed;
constexpr std::int32_t TickMarks = capEdgeWeightDefault | capEdgeColorDefault | capNotUsed;
constexpr std::int32_t TickLabels = capFont | capTextSize | capTextColorDefault | capBold |
                                    capItalic | capUnderline | capTextString | capNotUsed;
constexpr std::int32_t Title = TextStyle | capAlignLeft | capAlignCenter | capTextString;
constexpr std::int32_t Edged = capEdgeStyleNone | capEdgeWeight | capEdgeColor;
constexpr std::int32_t Faced = capFacePatternTransparent | capFaceColor;
constexpr std::int32_t Shadow = capShadowStyle | capShadowDistance;
constexpr std::int32_t GridXY = capEdgeStyleDefault | capEdgeWeightDefault | capEdgeColorDefault |
                                capFacePatternDefault | capFaceColorDefault | capNotUsed;
constexpr std::int32_t LinePlot =
    capTextString | capEdgeStyle | capEdgeWeight | capEdgeColor | capNotUsed;
constexpr std::int32_t AreaPlot = capTextString | Edged | Faced | capNotUsed;

// The single variant is number 0. The three spare slots stay empty, and partMask does not reach
// them because it compares the variant with DialogCount.
PartEntry One(std::string_view name, std::string_view dialog, std::int32_t mask) {
    return PartEntry{name, 1, {mask, 0, 0, 0}, {dialog, {}, {}, {}}};
}
PartEntry None(std::string_view name) {
    return PartEntry{name, 0, {}, {}};
}

// The order is binding, as the functions below address rows by number: 5, 8 and 9 follow the X
// axis, 27 to 30 are the frills, 41 to 47 the data parts, and 43 is the Plot row with four
// variants. A row inserted higher up shifts them. Too few rows still compile and leave empty
// entries at the end.
std::array<PartEntry, PartCount> BuildPartTable() {
    return {
        One("Graph", "frmGraph", capFont | capBold | capItalic),
        One("Legend", "frmLegend",
            capFont | capTextSize | capTextColorDefault | capBold | capItalic | Edged | Faced |
                capNotUsed | capLocked),
        One("Graph Bounding Box", "frmGraph", Edged | Faced),
        One("Axes", "frmAxes",
            TextStyle | capUnderline | capEdgeStyle | capEdgeWeight | capEdgeColor),
        None("X Axes"),
        PartEntry{"Bottom X Axis", 2, {0, 0, 0, 0}, {"frmXBAxisTime", "frmXBAxisSeries", {}, {}}},
        One("Bottom X Title", "frmAxisTitle", AxisTitle),
        One("Bottom X Line", "frmAxisLine", AxisLine),
        PartEntry{"Bottom X Tick Marks",
                  2,
                  {TickMarks, TickMarks, 0, 0},
                  {"frmXBTickTime", "frmXBTickSeries", {}, {}}},
        PartEntry{"Bottom X Tick Labels",
                  2,
                  {TickLabels, TickLabels & ~capTextString, 0, 0},
                  {"frmXBLabelTime", "frmXBLabelSeries", {}, {}}},
        One("Top X Line", "frmAxisLine", AxisLine),
        One("Y Axes", "frmYAxes", 0),
        One("Left Y Axis", "frmYAxis", 0),
        One("Left Y Title", "frmAxisTitle", AxisTitle),
        One("Left Y Line", "frmAxisLine", AxisLine),
        One("Left Y Tick Marks", "frmYTick", TickMarks),
        One("Left Y Tick Labels", "frmYLabel", TickLabels),
        One("Right Y Axis", "frmYAxis", 0),
        One("Right Y Title", "frmAxisTitle", AxisTitle),
        One("Right Y Line", "frmAxisLine", AxisLine),
        One("Right Y Tick Marks", "frmYTick", TickMarks),
        One("Right Y Tick Labels", "frmYLabel", TickLabels | capAlignLeft | capAlignRight),
        None("Titles"),
        One("Main Title", "frmTitle", Title),
        One("Subtitle", "frmTitle", Title),
        One("Footnote", "frmTitle", Title),
        None("Frills"),
        One("Message", "frmTextFrill",
            TextStyle | capUnderline | capAlignLeft | capAlignCenter | capAlignRight |
                capTextString | Edged | Faced | Shadow | capNotUsed | capLocked),
        One("Line", "frmLineFrill",
            capEdgeStyle | capEdgeWeight | capEdgeColor | capNotUsed | capLocked),
        One("Box", "frmBoxFrill", Edged | Faced | Shadow | capNotUsed | capLocked),
        One("Circle", "frmCircleFrill", Edged | Faced),
        None("Data Area"),
        One("Cross Line", "frmCrossLineProperties",
            capEdgeStyle | capEdgeWeight | capEdgeColor | capNotUsed),
        One("Data Shading", "frmDataShadingProperties", capFacePattern | capNotUsed),
        One("Data Background", "frmBackground",
            capFacePatternDefault | capFaceColorDefault | capLocked),
        One("Grids", "frmGridProperties",
            capEdgeStyle | capEdgeWeight | capEdgeColor | Faced | capNotUsed),
        None("Y Grid"),
        One("Left Y Grid", "frmGridXYProperties", GridXY),
        One("Right Y Grid", "frmGridXYProperties", GridXY),
        One("X Grid", "frmGridXYProperties", GridXY),
        One("Data", "frmData", capMarkerSize),
        One("Group", "frmData", 0),
        One("Series", "frmData", capTextString | capNotUsed),
        // A series of a lines group: line, markers, line with markers, ticks.
        PartEntry{
            "Plot",
            4,
            {LinePlot, capTextString | capEdgeColor | capMarkerSymbol | capMarkerSize | capNotUsed,
             LinePlot | capMarkerSymbol | capMarkerSize, capTextString | capEdgeColor | capNotUsed},
            {"frmData", "frmData", "frmData", "frmData"}},
        One("Plot", "frmData", LinePlot),
        One("Plot", "frmData", AreaPlot),
        One("Plot", "frmData", AreaPlot),
        One("Annotation", "frmData", TextStyle | Edged | Faced | capNotUsed),
    };
}

}  // namespace

const std::array<PartEntry, PartCount>& PartTable() {
    // Built on the first call and kept for the rest of the run, so references into it stay valid.
    static const std::array<PartEntry, PartCount> table = BuildPartTable();
    return table;
}

// Updates states in place. Parts with one dialog or none are set outright, but a part with several
// keeps its earlier variant unless a rule below decides, so the array must come in initialised.
void computePartStates(const GraphSpecType& spec, int group, std::array<int, PartCount>& states) {
    const auto& table = PartTable();
    for (int part = 0; part < PartCount; ++part) {
        if (table[part].DialogCount == 0)
            states[part] = -1;
        else if (table[part].DialogCount == 1)
            states[part] = 0;
    }
    const int axis = spec.data.xAxisIsSeries ? 1 : 0;
    for (int part : {5, 8, 9})
        states[part] = axis;
    // A group out of range leaves row 43 with its earlier variant, as does a group that is not of
    // lines.
    if (group < 0 || group >= spec.data.plotGroupCount || group >= MaxPlotGroups) return;
    const PlotGroupType& plot = spec.data.plotGroups[group];
    if (plot.kind != pclLines) return;
    // The variants of row 43 are numbered differently from lineKind: kind 0 gives 1, markers only;
    // kind 1 gives 3, ticks; and kind 3 gives 2 or 0 depending on withMarkers.
    switch (plot.lineKind) {
        case 0:
            states[43] = 1;
            break;
        case 1:
            states[43] = 3;
            break;
        case 3:
            states[43] = plot.withMarkers ? 2 : 0;
            break;
        case 2:
        case 4:
            states[43] = 0;
            break;
        default:
            // Clustered ticks: nothing decides, the variant stays.
            break;
    }
}

// Returns 0, no attributes, for a part number out of range and for a variant the row does not
// have, including the -1 of parts without a dialog.
std::int32_t partMask(int part, const std::array<int, PartCount>& states) {
    if (part < 0 || part >= PartCount) return 0;
    const int variant = states[part];
    const PartEntry& entry = PartTable()[part];
    if (variant < 0 || variant >= entry.DialogCount) return 0;
    return entry.Masks[variant];
}

void applyDialogChanges(std::int16_t flags, const DialogSelection& selection,
                        DialogChangeSteps& steps) {
    if (flags == 0) return;
    // An exact comparison, not a bit test: a change of the spec alone needs just the refresh. With
    // dlgDataStored set as well, the longer path runs and ends in markGraphChanged.
    if (flags == dlgSpecChanged) {
        steps.refreshAfterEdit();
        return;
    }
    // The selection is restored before the lists are rebuilt and the context selected after, so
    // that it is chosen on the finished lists.
    steps.restoreSelection(selection);
    if (flags & (dlgDataStored | dlgDataListStored)) steps.rebuildDataList();
    if (flags & dlgFrillListsChanged) steps.rebuildFrillLists();
    // -1 stands for no element. Frill parts pass their frill, data parts their group and series;
    // part 28 with frill 2 leads to selectContext(28, 2, -1).
    int element = -1, subElement = -1;
    if (selection.part >= 27 && selection.part <= 30) {
        element = selection.frill;
    } else if (selection.part >= 41 && selection.part <= 47) {
        element = selection.group;
        subElement = selection.series;
    }
    steps.selectContext(selection.part, element, subElement);
    if (flags & dlgSpecChanged) steps.markGraphChanged();
}

}  // namespace quorin::chart
