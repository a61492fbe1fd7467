// The undo ring of one open graph: five snapshots of its record with the selection of the
// moment, stepped back by Undo and forward by Redo. The ring also remembers which snapshot
// was last saved, so the graph is clean exactly while that snapshot is the one shown.
// Redrawing, the window's lists and the hand-off after a step are the caller's: each step
// says which list the selected part needs rebuilt.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

inline constexpr int UndoPositions = 5;

struct GraphSelection {
    std::int16_t group = -1;
    std::int16_t series = -1;
    std::int16_t frill = -1;
    std::int16_t part = -1;
    bool operator==(const GraphSelection&) const = default;
};

struct UndoSnapshotType {
    GraphSpecType spec;
    GraphSelection selection;
};

// What a graph keeps for undo, beside its record, selection and dirty flag.
struct UndoState {
    std::vector<UndoSnapshotType> UndoRing;
    std::int16_t UndoCurrent = 0;
    std::int16_t UndoOldest = 0;
    std::int16_t UndoNewest = 0;
    std::int16_t UndoOldestDirty = 0;
    // Position of the snapshot equal to the file on disk; -1 when none is.
    std::int16_t UndoSaved = -1;
};

// The graph as the ring sees it.
struct UndoGraph {
    GraphSpecType& Spec;
    GraphSelection& Selection;
    std::int16_t& IsDirty;
};

// The list of the graph window a restored part needs rebuilt.
enum class UndoList { None, Messages, Lines, Boxes, Circles, Data };
UndoList undoListOfPart(std::int16_t part);

// When the graph is first shown.
void initUndo(UndoState& undo, const UndoGraph& graph);
// After every edit that is not itself an undo step.
void pushUndo(UndoState& undo, const UndoGraph& graph);
// After the graph was written to its file.
void markUndoSaved(UndoState& undo);
bool canUndo(const UndoState& undo);
bool canRedo(const UndoState& undo);
// Each returns the list to rebuild; the caller then refreshes the selection and hands the
// graph off again without a new snapshot.
UndoList undoGraph(UndoState& undo, const UndoGraph& graph);
UndoList redoGraph(UndoState& undo, const UndoGraph& graph);
// The record from snapshot `specPosition`, the selection from snapshot `selectionPosition`.
UndoList restoreUndo(UndoState& undo, const UndoGraph& graph, std::int16_t selectionPosition,
                     std::int16_t specPosition);

}  // namespace quorin::chart
