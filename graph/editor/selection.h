// The selected part of the current graph and what follows a change of it: the format bars'
// capabilities, the message bar's text and the parts tree's node; which parts the mouse may
// move, and what a finished drag stores in the graph's record. The renderer's hit codes are
// turned into graph parts here too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_spec.h"
#include "graph/renderer/frame/plotcore.h"

namespace quorin::chart {

class OpenGraphs;
struct OpenGraphType;

// Refresh flags of refreshSelection.
enum RefreshFlag : int {
    refEnableBars = 1,
    refShowStyle = 2,
    refMessageBar = 4,
    refTreeNode = 8,
    refAll = 15,
};

// The part a renderer hit code names; -1 for none (57 and any unknown code). Code 50, a plot,
// gives 43: the window picks the plot part by its group's kind.
int hitPartOf(int hitCode);
// The plot part of a series in a group of `kind`: 43 lines, 44 stacked lines, 45 stacked with
// shaded areas, 46 bars, 42 the X-axis group.
int plotPartOfKind(int kind);
bool isPartMovable(const EditorSettings& settings, int part);

// What the message bar says about `graph` and the module's selection; `graph` null: nothing.
std::string selectionText(const OpenGraphType* graph, const ChartexState& state);
// The format bars' capabilities for the module's selection.
std::int32_t selectionMask(const ChartexState& state);

void showSelectionText(OpenGraphs& graphs);
void refreshSelection(OpenGraphs& graphs, int flags);
// After the selected part's style was edited; always ends in markGraphChanged.
void refreshAfterEdit(OpenGraphs& graphs, int flags = refMessageBar | refTreeNode);

// The window point at a reference point (0 top left ... 8 centre) of `rect`.
struct PlacementSource {
    GraHandle session = 0;
    GraHandle locator = 0;
    bool seriesXAxis = false;
};
// Sets the block's set flag and its position to the rectangle's reference point: window
// fractions for placement 1, the data under the point for placement 0.
void placeAtReferencePoint(const PlacementSource& source, const float* rect,
                           std::int16_t& refPointSet, std::int16_t refPoint, std::int16_t placement,
                           AnchorPointType& position);
// A line's or box's two points from the rectangle's corners; `leaveYEmpty`: a data Y that
// was absent stays absent.
void placeCorners(const PlacementSource& source, const float* rect, std::int16_t placement,
                  bool leaveYEmpty, AnchorPointType& first, AnchorPointType& second);
// Stores the rectangle (left, top, right, bottom in fractions of the window) as the new place
// of the current graph's selected part, then marks the graph changed.
void storeDraggedPlacement(OpenGraphs& graphs, const float* rect);

// Opens the property dialog of the current graph's selected part in its variant, then applies
// what the dialog reports; a part without a dialog, or whose dialog is not available, opens
// nothing.
void showPartDialog(OpenGraphs& graphs);
// What an Apply of the open property dialog changed, taken at once on the dialog's selection.
void applyDialogChangesNow(OpenGraphs& graphs, std::int16_t flags);

}  // namespace quorin::chart
