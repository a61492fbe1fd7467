/*
 * Keeps the undo history of an open graph as a ring of whole snapshots, with positions marking the
 * current, oldest, newest and saved ones. pushUndo writes just after the current position and
 * makes that the newest; undoGraph and redoGraph move the current position between oldest and
 * newest through restoreUndo, then derive the dirty flag from the saved position. The ring must be
 * filled by initUndo before a step can index it.
 */
#include "graph/editor/spec/graph_undo.h"

namespace quorin::chart {
namespace {

std::int16_t next(std::int16_t p) {
    return static_cast<std::int16_t>((p + 1) % UndoPositions);
}
std::int16_t previous(std::int16_t p) {
    // Adding UndoPositions first keeps the remainder from going negative: from 0 it gives (0 + 5 -
    // 1) % 5 = 4.
    return static_cast<std::int16_t>((p + UndoPositions - 1) % UndoPositions);
}

void takeSnapshot(UndoState& undo, std::int16_t position, const UndoGraph& graph) {
    UndoSnapshotType& s = undo.UndoRing[static_cast<std::size_t>(position)];
    s.spec = graph.Spec;
    s.selection = graph.Selection;
}

}  // namespace

UndoList undoListOfPart(std::int16_t part) {
    switch (part) {
        case 27:
            return UndoList::Messages;
        case 28:
            return UndoList::Lines;
        case 29:
            return UndoList::Boxes;
        case 30:
            return UndoList::Circles;
        default:
            return part >= 40 && part <= 47 ? UndoList::Data : UndoList::None;
    }
}

void initUndo(UndoState& undo, const UndoGraph& graph) {
    undo.UndoRing.assign(UndoPositions, UndoSnapshotType{});
    takeSnapshot(undo, 0, graph);
    undo.UndoCurrent = undo.UndoOldest = undo.UndoNewest = 0;
    undo.UndoOldestDirty = graph.IsDirty;
    undo.UndoSaved = isSet(graph.IsDirty) ? -1 : 0;
}

void pushUndo(UndoState& undo, const UndoGraph& graph) {
    // Without an earlier snapshot the graph as it stands becomes the first one, so there is
    // nothing to undo yet.
    if (undo.UndoRing.empty()) {
        initUndo(undo, graph);
        return;
    }
    const std::int16_t n = next(undo.UndoCurrent);
    // The snapshots after the current one are dropped from redo; a saved one among them (or
    // the one overwritten) can no longer be shown.
    for (std::int16_t p = undo.UndoCurrent; p != undo.UndoNewest;) {
        p = next(p);
        if (p == undo.UndoSaved) undo.UndoSaved = -1;
    }
    // Needed when nothing could be redone, since the loop then does not run: with current and
    // newest at 4, position 0 is about to be overwritten.
    if (n == undo.UndoSaved) undo.UndoSaved = -1;
    takeSnapshot(undo, n, graph);
    // The ring is full, so the oldest snapshot was just replaced and the next one takes its place.
    // Five snapshots allow four undo steps.
    if (n == undo.UndoOldest) {
        undo.UndoOldest = next(undo.UndoOldest);
        undo.UndoOldestDirty = True;
    }
    undo.UndoCurrent = n;
    undo.UndoNewest = n;
}

void markUndoSaved(UndoState& undo) {
    undo.UndoSaved = undo.UndoCurrent;
}

bool canUndo(const UndoState& undo) {
    return undo.UndoCurrent != undo.UndoOldest;
}

bool canRedo(const UndoState& undo) {
    return undo.UndoCurrent != undo.UndoNewest;
}

UndoList undoGraph(UndoState& undo, const UndoGraph& graph) {
    if (!canUndo(undo)) return UndoList::None;
    const std::int16_t c = undo.UndoCurrent;
    const std::int16_t p = previous(c);
    const UndoList list = restoreUndo(undo, graph, c, p);
    // restoreUndo has already moved UndoCurrent, so this tests the snapshot now shown. A saved
    // position of -1 matches none and leaves the graph dirty.
    graph.IsDirty = undo.UndoCurrent == undo.UndoSaved ? False : True;
    return list;
}

UndoList redoGraph(UndoState& undo, const UndoGraph& graph) {
    if (!canRedo(undo)) return UndoList::None;
    const std::int16_t n = next(undo.UndoCurrent);
    const UndoList list = restoreUndo(undo, graph, n, n);
    graph.IsDirty = undo.UndoCurrent == undo.UndoSaved ? False : True;
    return list;
}

UndoList restoreUndo(UndoState& undo, const UndoGraph& graph, std::int16_t selectionPosition,
                     std::int16_t specPosition) {
    // Writes through the references in `graph`, so the caller's own record changes although the
    // view is const.
    graph.Spec = undo.UndoRing[static_cast<std::size_t>(specPosition)].spec;
    graph.Selection = undo.UndoRing[static_cast<std::size_t>(selectionPosition)].selection;
    undo.UndoCurrent = specPosition;
    return undoListOfPart(graph.Selection.part);
}

}  // namespace quorin::chart
