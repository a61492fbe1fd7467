/*
 * Turns the selected part, group, series and frill held in the shared ChartexState into what the
 * editor shows and permits, and writes a finished drag back into the graph's record.
 * refreshSelection passes a change on by flag bits to the main window, the message bar and the
 * tree. storeDraggedPlacement picks the record by the selected part and hands the rectangle to
 * placeAtReferencePoint or placeCorners, which store window coordinates or ask the renderer which
 * data lies under a point. A group index in the state is one lower than its place in seriesGroups,
 * while a frill index is used as it stands.
 */
#include "graph/editor/selection.h"

#include <span>

#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/main_window.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"

namespace quorin::chart {

namespace {

// The part of each renderer segment name, in the renderer's order of names.
constexpr std::array<std::int8_t, 57> HitParts = {
    0,  2,  1,  22, 23, 24, 25,          // graph, boundingbox, legend, titles
    34, 35, 39, 39, 39, 36, 37, 38,      // background, grids
    32, 3,  3,  4,  7,  10, 11, 14, 19,  // crossing, axis borders
    3,  4,  8,  8,  11, 15, 20,          // ticks
    3,  4,  9,  9,  11, 16, 21,          // labels
    3,  4,  6,  6,  11, 13, 18,          // axis titles
    40, 33, 41, 41, 41, 43, 47,          // data area, shading, groups, plot, annotation
    26, 27, 28, 29, 30,                  // frills
};

// Part 26 stands beside these in HitParts but is left out here, so it carries no frill index and
// is described by its table name alone.
bool IsFrillPart(int part) {
    return part >= 27 && part <= 30;
}
// Part 40 is not included: selectionText borrows its table name when a data part is selected with
// neither a group nor a series.
bool IsDataPart(int part) {
    return part >= 41 && part <= 47;
}

// The selected frill's list text, or empty when the index names none.
std::string FrillText(const FrillsType& frills, int part, int frill) {
    if (frill < 0) return {};
    switch (part) {
        case 27:
            // The count tells how many entries are in use, and the constant still bounds the index
            // should the count be larger. The other cases keep the same two limits.
            return frill < frills.messageCount && frill < MaxMessages
                       ? describeTextFrill(frills.messages[frill])
                       : std::string();
        case 28:
            return frill < frills.lineCount && frill < MaxFrills
                       ? describeLineFrill(frills.lines[frill])
                       : std::string();
        case 29:
            return frill < frills.boxCount && frill < MaxFrills
                       ? describeBoxFrill(frills.boxes[frill])
                       : std::string();
        // Stands for part 30, since selectionText calls this only for parts 27 to 30.
        default:
            return frill < frills.circleCount && frill < MaxFrills
                       ? describeCircleFrill(frills.circles[frill])
                       : std::string();
    }
}

MainWindow* Main(OpenGraphs& graphs) {
    return graphs.state().mainWindow;
}

PlacementSource SourceOf(OpenGraphs& graphs, const OpenGraphType& graph) {
    // Filled by position, so the order must follow the fields of PlacementSource: session,
    // locator, seriesXAxis.
    return {graphs.state().sessionHandle, graph.LocatorHandle, graph.Spec.data.xAxisIsSeries != 0};
}

// The data under a point of the window (position 0 to 8 of `rect`, or its corners with -1).
bool DataAt(const PlacementSource& source, const float* rect, short position,
            graph::GraDataLocation& first, graph::GraDataLocation& second) {
    // The renderer call works on raw records of kSize bytes, so both locations go through byte
    // buffers and are decoded only after it succeeds.
    std::array<std::uint8_t, graph::GraDataLocation::kSize> a{}, b{};
    first.Write(a);
    second.Write(b);
    // A result other than 0 is a failure; first and second then keep what they held, and the
    // callers leave the anchor's coordinates alone.
    if (graGetDataLocation(source.session, rect, source.locator, position, a.data(), b.data()) != 0)
        return false;
    first = graph::GraDataLocation::Read(a);
    second = graph::GraDataLocation::Read(b);
    return true;
}

// A data point into an anchor: the X by the axis's kind, and the Y unless it is to stay absent.
void StoreDataPoint(const PlacementSource& source, const graph::GraDataLocation& at,
                    bool leaveYEmpty, AnchorPointType& point) {
    // One of xValue and date is set and the other marked absent, so an anchor never keeps a stale
    // X of the other kind. The window coordinates are not touched here.
    if (source.seriesXAxis) {
        point.xValue = {True, at.Value};
        point.date.present = False;
    } else {
        point.date = {True, at.Period1, at.Period2, at.Period3};
        point.xValue.present = False;
    }
    // With leaveYEmpty a Y that is already present is still updated; only an absent one is passed
    // over. Without it the Y is written in either case.
    if (!(leaveYEmpty && !point.yValue.present)) point.yValue = {True, at.VerticalValue};
}

}  // namespace

int hitPartOf(int hitCode) {
    // The table has 57 entries, so codes 0 to 56 are valid. Several codes share a part, which
    // means a part cannot be turned back into its code: 9, 10 and 11 all give 39.
    if (hitCode < 0 || hitCode >= static_cast<int>(HitParts.size())) return -1;
    return HitParts[static_cast<std::size_t>(hitCode)];
}

int plotPartOfKind(int kind) {
    switch (kind) {
        case pclLines:
            return 43;
        case pclStackedLines:
            return 44;
        case pclStackedShaded:
            return 45;
        case pclBars:
            return 46;
        case pclXAxis:
            return 42;
        // An unknown kind counts as lines, so the result is a part from 42 to 46 whatever the
        // input.
        default:
            return 43;
    }
}

// Answers for the kind of part alone. Whether the selected frill index names an existing entry is
// checked later, in storeDraggedPlacement.
bool isPartMovable(const EditorSettings& settings, int part) {
    switch (part) {
        case 1:
            return settings.LegendMouseMove;
        case 27:
            return settings.MessageMouseMove;
        case 28:
            return settings.LineMouseMove;
        case 29:
            return settings.BoxMouseMove;
        case 30:
            return true;
        case 34:
            return settings.DataAreaMouseMove;
        default:
            return false;
    }
}

std::string selectionText(const OpenGraphType* graph, const ChartexState& state) {
    if (graph == nullptr) return {};
    std::string text = "Graph: " + graph->FileName;
    const int part = state.selectedPart;
    // Part 0 is the graph itself, so the file name says it all. The range test must come before
    // the table is indexed below.
    if (part < 0 || part >= PartCount || part == 0) return text;
    const auto& table = PartTable();
    const std::string name(table[static_cast<std::size_t>(part)].Name);
    const int frill = state.selectedFrill;
    if (IsFrillPart(part)) {
        // No frill index means the whole kind is selected, so the name is put in the plural; part
        // 29 takes "es" and the others "s".
        if (frill < 0) return text + ", Part: " + name + (part == 29 ? "es" : "s");
        const std::string item = FrillText(graph->Spec.frills, part, frill);
        if (part == 27) return text + ", Part: Message \"" + item + "\"";
        return text + ", Part: " + item;
    }
    if (IsDataPart(part)) {
        const int group = state.selectedGroup, series = state.selectedSeries;
        if (group < 0 && series < 0) return text + ", Part: " + std::string(table[40].Name);
        const DataSpecType& data = graph->Spec.data;
        // The state's group 0 is entry 1 of seriesGroups, so entry 0 is not reached from here. A
        // group of -1 would give 0, which is why known tests group itself and not only g.
        const int g = group + 1;
        const bool known = group >= 0 && g < MaxSeriesGroups;
        text += ", Group: " + (known ? data.seriesGroups[static_cast<std::size_t>(g)].name : "");
        if (part >= 42 && series >= 0 && known) {
            // The series index counts within its group: a group whose first is 4 and a selected
            // series 2 lead to entry 6 of data.series.
            const int s = data.seriesGroups[static_cast<std::size_t>(g)].first + series;
            if (s >= 0 && s < MaxSeries)
                text += ", Series: " + data.series[static_cast<std::size_t>(s)].expression;
        }
        // The detail grows with the part number: 41 stops at the group, 42 can add the series, and
        // 43 and above also name the part.
        if (part >= 43) text += ", Part: " + name;
        return text;
    }
    return text + ", Part: " + name;
}

std::int32_t selectionMask(const ChartexState& state) {
    const int part = state.selectedPart;
    if (part < 0 || part >= PartCount) return 0;
    const PartEntry& entry = PartTable()[static_cast<std::size_t>(part)];
    // A frill part grants no capabilities until one frill is selected, because there is no single
    // item for the format bars to act on.
    if (IsFrillPart(part)) return state.selectedFrill >= 0 ? entry.Masks[0] : 0;
    // For part 42 the capNotUsed bit is granted only when a group is selected; the other bits stay
    // the same.
    if (part == 42) return state.selectedGroup < 0 ? entry.Masks[0] & ~capNotUsed : entry.Masks[0];
    return partMask(part, state.partStates);
}

void showSelectionText(OpenGraphs& graphs) {
    ChartexState& state = graphs.state();
    if (state.main == nullptr) return;
    ui::Control* label = state.main->Find("lblGraphName");
    if (label == nullptr) return;
    const OpenGraphType* graph = graphs.currentGraph();
    if (graph == nullptr) {
        label->visible = false;
        // The caption is emptied as well as hidden, so no text of an earlier graph stays in the
        // label.
        label->caption.clear();
        return;
    }
    label->caption = selectionText(graph, state);
    label->visible = true;
}

// Each bit is tested by itself, so flags combine freely: refMessageBar | refTreeNode is 12 and
// leaves the bars and the style alone. The two callbacks may be unset and are tested before the
// call.
void refreshSelection(OpenGraphs& graphs, int flags) {
    ChartexState& state = graphs.state();
    MainWindow* main = Main(graphs);
    if ((flags & refEnableBars) && main != nullptr && main->enableFormatBars)
        main->enableFormatBars(selectionMask(state));
    if ((flags & refShowStyle) && main != nullptr && main->showPartStyle) main->showPartStyle();
    if (flags & refMessageBar) showSelectionText(graphs);
    if ((flags & refTreeNode) && main != nullptr)
        main->selectTreePart(state.selectedPart, state.selectedGroup, state.selectedSeries,
                             state.selectedFrill);
}

void refreshAfterEdit(OpenGraphs& graphs, int flags) {
    const int part = graphs.state().selectedPart;
    if (IsFrillPart(part) || (part >= 42 && part <= 46)) {
        // The parts tree holds no frill or series items yet, so only the message bar follows.
        if (flags & refMessageBar) showSelectionText(graphs);
    }
    // Only the style bit is passed on, so this call does not redo the format bars, the message bar
    // or the tree.
    if (flags & refShowStyle) refreshSelection(graphs, refShowStyle);
    graphs.markGraphChanged(false);
}

void placeAtReferencePoint(const PlacementSource& source, const float* rect,
                           std::int16_t& refPointSet, std::int16_t refPoint, std::int16_t placement,
                           AnchorPointType& position) {
    // Set before the placement is looked at, so it holds even when the placement is neither 0 nor
    // 1 or the data lookup fails; position then keeps its old values.
    refPointSet = True;
    if (placement == 1) {
        float x = 0, y = 0;
        graGetLocationPoint(source.session, rect, refPoint, &x, &y);
        // The data coordinates are marked absent so that the position is described in window terms
        // alone.
        position.date.present = False;
        position.xValue.present = False;
        position.yValue.present = False;
        position.xWindow = {True, x};
        position.yWindow = {True, y};
        return;
    }
    if (placement != 0) return;
    // The lookup fills two locations, but a single reference point needs just the first.
    graph::GraDataLocation at, unused;
    if (!DataAt(source, rect, refPoint, at, unused)) return;
    StoreDataPoint(source, at, false, position);
}

void placeCorners(const PlacementSource& source, const float* rect, std::int16_t placement,
                  bool leaveYEmpty, AnchorPointType& first, AnchorPointType& second) {
    // Any placement other than 1 is taken as data here, whereas placeAtReferencePoint accepts only
    // 0 for that.
    if (placement == 1) {
        for (AnchorPointType* point : {&first, &second}) {
            point->date.present = False;
            point->xValue.present = False;
            point->yValue.present = False;
        }
        // The rectangle runs left, top, right, bottom: {0.1, 0.2, 0.5, 0.6} puts the first point
        // at 0.1, 0.2 and the second at 0.5, 0.6.
        first.xWindow = {True, rect[0]};
        first.yWindow = {True, rect[1]};
        second.xWindow = {True, rect[2]};
        second.yWindow = {True, rect[3]};
        return;
    }
    graph::GraDataLocation a, b;
    // Position -1 asks for both corners in one call, so a failure leaves both points as they were
    // and never moves just one.
    if (!DataAt(source, rect, -1, a, b)) return;
    StoreDataPoint(source, a, leaveYEmpty, first);
    StoreDataPoint(source, b, leaveYEmpty, second);
}

void storeDraggedPlacement(OpenGraphs& graphs, const float* rect) {
    OpenGraphType* graph = graphs.currentGraph();
    if (graph == nullptr) return;
    const ChartexState& state = graphs.state();
    const PlacementSource source = SourceOf(graphs, *graph);
    GraphSpecType& spec = graph->Spec;
    const int frill = state.selectedFrill;
    switch (state.selectedPart) {
        case 1: {
            LegendType& legend = spec.legend;
            // Switched off because the legend now has a place chosen by hand.
            legend.automaticPlacement = False;
            placeAtReferencePoint(source, rect, legend.refPointSet, legend.refPoint,
                                  legend.placement, legend.position);
            break;
        }
        case 27:
            // The selected index is tested against the frills in use before the array is touched,
            // as in the line and box cases.
            if (frill >= 0 && frill < spec.frills.messageCount && frill < MaxMessages) {
                TextFrillType& message = spec.frills.messages[static_cast<std::size_t>(frill)];
                placeAtReferencePoint(source, rect, message.refPointSet, message.refPoint,
                                      message.placement, message.anchor);
            }
            break;
        case 28:
            if (frill >= 0 && frill < spec.frills.lineCount && frill < MaxFrills) {
                LineFrillType& line = spec.frills.lines[static_cast<std::size_t>(frill)];
                // Lines and boxes each have their own setting for keeping an absent Y absent.
                placeCorners(source, rect, line.placement, state.settings.LeaveLineDataAreaYEmpty,
                             line.start, line.end);
            }
            break;
        case 29:
            if (frill >= 0 && frill < spec.frills.boxCount && frill < MaxFrills) {
                BoxFrillType& box = spec.frills.boxes[static_cast<std::size_t>(frill)];
                placeCorners(source, rect, box.placement, state.settings.LeaveBoxDataAreaYEmpty,
                             box.corner1, box.corner2);
            }
            break;
        case 34:
            // The data area is kept in whole thousandths of the window: a top of 0.125 is stored
            // as 125.
            spec.data.areaStartY = roundToInt16(static_cast<double>(rect[1]) * 1000);
            spec.data.areaStartX = roundToInt16(static_cast<double>(rect[0]) * 1000);
            spec.data.areaEndY = roundToInt16(static_cast<double>(rect[3]) * 1000);
            spec.data.areaEndX = roundToInt16(static_cast<double>(rect[2]) * 1000);
            break;
        default:
            break;
    }
    graphs.markGraphChanged(false);
}

}  // namespace quorin::chart
