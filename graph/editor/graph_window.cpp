// The graph window's own behaviour: its selection and activation, the mouse over its picture
// (hits into parts, drags of the movable ones, the double click that opens a part's dialog),
// its scroll bars, and the undo steps that restore a graph with its selection.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graph/editor/main_window.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/selection.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_types.h"

namespace quorin::chart {

namespace {

// Turns mouse events over a graph's picture into a selection, a drag in the renderer and, on
// release, a stored placement. mouseDown asks the edit port what was hit and may set isDragging;
// mouseMove and mouseUp act on a drag while that flag is set. The selection is held in the shared
// ChartexState, in the window's entry and in the graph, and selectContext writes the three
// together so that activateWindow and the undo steps can bring it back. showPartDialog copies the
// selection into the dialog fields, runs the dialog registered for the part and hands its flags to
// applyDialogChanges. Positions arrive in twips and reach the renderer in pixels.
constexpr int LeftButton = 1;

// The renderer's own editing routines on the editor's renderer session.
class RendererEditPort : public GraphEditPort {
  public:
    explicit RendererEditPort(const GraHandle& session) : session_(session) {}
    short hit(GraHandle page, GraHandle view, short x, short y, short& code, short& element,
              short& subElement, std::int32_t& drag) override {
        return graHit(session_, page, view, x, y, &code, &element, &subElement, &drag);
    }
    short drag(GraHandle page, GraHandle view, short x, short y) override {
        return graDrag(session_, page, view, x, y);
    }
    short release(GraHandle page, GraHandle view, float* rectangle, short& changed) override {
        return graRelease(session_, page, view, rectangle, &changed);
    }
    short refresh(GraHandle view, short redrawAll) override {
        return graRefresh(session_, view, redrawAll);
    }

  private:
    // A reference, not a copy: a session handle stored in the state after this port was made is
    // still the one used. The state must outlive the port.
    const GraHandle& session_;
};

// Rounds to the nearest pixel, so 100 * TwipsPerPixel gives 100. A point left of or above the
// picture stays negative. The result has to fit a short, the renderer's coordinate type.
short Pixel(float twips) {
    return static_cast<short>(std::lround(twips / static_cast<float>(ui::TwipsPerPixel)));
}

// What applyDialogChanges does, on the open graphs.
class WindowChangeSteps : public DialogChangeSteps {
  public:
    explicit WindowChangeSteps(OpenGraphs& graphs) : graphs_(graphs) {}
    void refreshAfterEdit() override {
        // The chart:: prefix is needed: without it the name would find this member function, which
        // takes no arguments.
        chart::refreshAfterEdit(graphs_, refShowStyle | refMessageBar | refTreeNode);
    }
    void restoreSelection(const DialogSelection& selection) override {
        ChartexState& state = graphs_.state();
        state.selectedPart = selection.part;
        // Set before currentGraph() is asked, so that the answer is the graph the dialog was
        // opened on. If there is none, currentWindow stays as it was.
        state.currentGraph = selection.graph;
        if (const OpenGraphType* graph = graphs_.currentGraph())
            state.currentWindow = graph->WindowIndex;
        state.selectedGroup = selection.group;
        state.selectedSeries = selection.series;
        state.selectedFrill = selection.frill;
        state.partStates = selection.partStates;
    }
    // The parts tree lists neither series nor frills yet: nothing to rebuild.
    void rebuildDataList() override {}
    void rebuildFrillLists() override {}
    void selectContext(int part, int element, int subElement) override {
        graphs_.selectContext(part, element, subElement, refAll);
    }
    void markGraphChanged() override { graphs_.markGraphChanged(false); }

  private:
    OpenGraphs& graphs_;
};

}  // namespace

// A port given to setEditPort takes precedence. Otherwise the renderer's port is made on first use
// and kept for later calls.
GraphEditPort& OpenGraphs::editPort() {
    if (edit_port_ != nullptr) return *edit_port_;
    if (!renderer_port_) renderer_port_ = std::make_unique<RendererEditPort>(state_.sessionHandle);
    return *renderer_port_;
}

// The port is not owned: the caller keeps it alive until it sets another one. Null goes back to
// the renderer's own port.
void OpenGraphs::setEditPort(GraphEditPort* port) {
    edit_port_ = port;
}

void OpenGraphs::activateWindow(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return;
    GraphWindowType& entry = windows[window];
    state_.currentWindow = window;
    state_.currentGraph = entry.GraphIndex;
    state_.selectedGroup = entry.selGroup;
    state_.selectedSeries = entry.selSeries;
    state_.selectedFrill = entry.selFrill;
    state_.selectedPart = entry.selPart;
    // Comes after the selection is loaded, because the part states depend on the selected group.
    computePartStates(graphs[entry.GraphIndex].Spec, state_.selectedGroup, state_.partStates);
    // A treeIndex of 0 means that the window has no parts tree to bring forward.
    if (state_.mainWindow != nullptr && entry.treeIndex != 0)
        state_.mainWindow->activatePartsTree(entry.treeIndex);
    refreshSelection(*this, refEnableBars | refShowStyle | refMessageBar);
}

// Sorts the two indexes by part. Part 42 with element 0 and subElement 1 selects group 0 and
// series 1; part 27 with element 0 selects frill 0 and no group. Indexes that do not apply become
// -1, so nothing is left over from the previous selection.
void OpenGraphs::selectContext(int part, int element, int subElement, int flags) {
    GraphWindowType* window = currentWindow();
    OpenGraphType* graph = currentGraph();
    if (window == nullptr || graph == nullptr) return;
    // A series index has no meaning without its group.
    if (element < 0) subElement = -1;
    const auto narrow = [](int v) { return static_cast<std::int16_t>(v); };
    state_.selectedPart = part;
    state_.selectedGroup = part >= 41 && part <= 47 ? element : -1;
    state_.selectedSeries = part >= 42 && part <= 47 ? subElement : -1;
    state_.selectedFrill = part >= 27 && part <= 30 ? element : -1;
    window->selPart = narrow(part);
    window->selGroup = narrow(state_.selectedGroup);
    window->selSeries = narrow(state_.selectedSeries);
    window->selFrill = narrow(state_.selectedFrill);
    // Undo steps carry this copy along with the specification, which is how undo brings the
    // selection back too.
    graph->Selection =
        GraphSelection{window->selGroup, window->selSeries, window->selFrill, window->selPart};
    refreshSelection(*this, flags);
}

void OpenGraphs::mouseDown(int window, int button, int, float x, float y) {
    if (button != LeftButton || window < 0 || window >= static_cast<int>(windows.size())) return;
    if (state_.currentWindow != window) activateWindow(window);
    GraphWindowType& entry = windows[window];
    if (entry.ViewHandle == 0) return;
    // From here until the flag is cleared, mouseUp parks a release in pendingMouseUp. Handled at
    // once, it would find isDragging still false and be dropped, and the drag set up below would
    // have no end.
    entry.isInMouseDown = true;
    entry.pendingMouseUp = {};
    ui::App().DoEvents();
    // The window may have been closed while its events ran.
    if (window >= static_cast<int>(windows.size()) || &windows[window] != &entry) return;
    // Read after DoEvents, since the events may have redrawn the graph.
    const GraHandle page = graphs[entry.GraphIndex].PageHandle;
    short code = 0, element = -1, subElement = -1;
    std::int32_t drag = 0;
    // The view is tested again because the events may have taken it away, as minimising the window
    // does.
    if (entry.ViewHandle != 0 && editPort().hit(page, entry.ViewHandle, Pixel(x), Pixel(y), code,
                                                element, subElement, drag) == 0) {
        int part = hitPartOf(code);
        // The renderer has already begun a drag by itself. For a part that may not move it is
        // released at once and the result thrown away; the part is still selected below.
        if (drag != 0 && !isPartMovable(state_.settings, part)) {
            float unused[4] = {};
            short changed = 0;
            editPort().release(page, entry.ViewHandle, unused, changed);
            drag = 0;
        }
        editPort().refresh(entry.ViewHandle, 0);
        entry.isDragging = drag != 0;
        const GraphSpecType& spec = graphs[entry.GraphIndex].Spec;
        if (part == 30 && !state_.settings.Circles) part = -1;
        // The renderer has one code for plots of any kind, so the kind of the hit group decides
        // the part: kind 1 gives 44, kind 4 gives 42. An element outside the groups keeps 43.
        if (part == 43)
            part =
                element >= 0 && element < MaxPlotGroups
                    ? plotPartOfKind(spec.data.plotGroups[static_cast<std::size_t>(element)].kind)
                    : 43;
        if (part != -1) {
            selectContext(part, element, subElement, refAll);
            if (state_.main != nullptr) {
                ui::Control* field = state_.main->Find("txtTextString");
                if (field != nullptr && field->EffectivelyEnabled()) {
                    try {
                        state_.main->SetFocus(*field);
                    } catch (const ui::UiError&) {
                        // A field that cannot take the focus now keeps the selection as made.
                    }
                }
            }
        }
    }
    // Cleared before the replay, or mouseUp would park the same release again.
    entry.isInMouseDown = false;
    if (entry.pendingMouseUp.set) {
        const auto up = entry.pendingMouseUp;
        entry.pendingMouseUp = {};
        mouseUp(window, up.button, up.shift, up.x, up.y);
    }
}

void OpenGraphs::mouseMove(int window, int, int, float x, float y) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return;
    GraphWindowType& entry = windows[window];
    if (!entry.isDragging || entry.ViewHandle == 0) return;
    editPort().drag(graphs[entry.GraphIndex].PageHandle, entry.ViewHandle, Pixel(x), Pixel(y));
    editPort().refresh(entry.ViewHandle, 0);
}

void OpenGraphs::mouseUp(int window, int button, int shift, float x, float y) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return;
    GraphWindowType& entry = windows[window];
    if (entry.isInMouseDown) {
        entry.pendingMouseUp = {true, button, shift, x, y};
        return;
    }
    if (button != LeftButton || !entry.isDragging) return;
    // Moves the part to the point of release even if no move event came for it. This has to
    // precede the clearing of isDragging, without which mouseMove returns at once.
    mouseMove(window, button, shift, x, y);
    entry.isDragging = false;
    if (entry.ViewHandle == 0) return;
    float rect[4] = {};
    short changed = 0;
    // Called even if the result is dropped later, because it also ends the drag in the renderer. A
    // failed release counts as no change.
    if (editPort().release(graphs[entry.GraphIndex].PageHandle, entry.ViewHandle, rect, changed) !=
        0)
        changed = 0;
    editPort().refresh(entry.ViewHandle, 0);
    // A drag let go outside the picture puts the part nowhere the user could see.
    if (entry.Window != nullptr) {
        // The picture's size and the mouse position are both in twips, so no conversion is needed
        // here.
        const auto& picture = entry.Window->Get<ui::PictureBox>("picGraph");
        if (x < 0 || y < 0 || x >= static_cast<float>(picture.width) ||
            y >= static_cast<float>(picture.height))
            changed = 0;
    }
    if (changed != 0) storeDraggedPlacement(*this, rect);
}

// The press that begins a double click has already selected the part, so the dialog is opened for
// the current selection.
void OpenGraphs::doubleClick(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return;
    if (state_.currentWindow != window) activateWindow(window);
    showPartDialog(*this);
}

void OpenGraphs::layOutWindow(int window) {
    GraphWindowType& entry = windows[window];
    ui::Form* form = entry.Window;
    if (form == nullptr) return;
    if (!form->loaded()) return;
    auto& vertical = form->Get("vscVert");
    auto& horizontal = form->Get("hscHoriz");
    auto& corner = form->Get("picCorner");
    auto& area = form->Get(GraphAreaName);
    const bool minimised =
        form->window_state() == ui::WindowMinimized ||
        (state_.main != nullptr && state_.main->window_state() == ui::WindowMinimized);
    // The bars keep their design distances from the right and bottom edges.
    const int width = form->width(), height = form->height();
    // The differences are distances from the right and bottom edges: 5160 - 4920 = 240, so a width
    // of 9000 puts the vertical bar at 8760. A window no larger than these margins shows no bars.
    const bool fits = width > 5160 - 4920 && height > 4920 - 4680;
    for (ui::Control* bar : {&vertical, &horizontal, &corner})
        bar->visible = !minimised && fits;
    // With the bars hidden the area takes the whole window; it is cut back below once they are
    // known to show.
    area.width = std::max(0, width);
    area.height = std::max(0, height);
    if (minimised || !fits) return;
    // The picture's area ends where the bars begin.
    area.width = width - (5160 - 4920);
    area.height = height - (4920 - 4680);
    vertical.left = width - (5160 - 4920);
    vertical.height = height - (4920 - 4705);
    horizontal.top = height - (4920 - 4680);
    horizontal.width = width - (5160 - 4945);
    corner.left = width - (5160 - 4930);
    corner.top = height - (4920 - 4690);
}

void OpenGraphs::scrollWindow(int window) {
    GraphWindowType& entry = windows[window];
    ui::Form* form = entry.Window;
    if (form == nullptr) return;
    auto& picture = form->Get<ui::PictureBox>("picGraph");
    const auto& horizontal = form->Get<ui::ScrollBar>("hscHoriz");
    const auto& vertical = form->Get<ui::ScrollBar>("vscVert");
    // The part of the picture's size that matches the bar's position: 16384 on a bar with a
    // maximum of 32767 gives about half. A maximum of 0 gives no shift and avoids a division by
    // zero.
    const auto share = [](const ui::ScrollBar& bar, int size) {
        return bar.max > 0 ? static_cast<int>(
                                 std::lround(static_cast<double>(bar.value()) / bar.max * size))
                           : 0;
    };
    // Measured from the stored origin, not from the present position, so repeated calls do not add
    // up.
    picture.left = entry.originLeft - share(horizontal, picture.width);
    picture.top = entry.originTop - share(vertical, picture.height);
}

void OpenGraphs::afterUndoStep(OpenGraphType& graph) {
    const GraphSelection& s = graph.Selection;
    const int part = s.part;
    // The reverse of the sorting in selectContext. The numbers are copied out first, since
    // selectContext overwrites the Selection that `s` refers to.
    int element = -1, subElement = -1;
    if (part >= 27 && part <= 30) {
        element = s.frill;
    } else if (part >= 41 && part <= 47) {
        element = s.group;
        subElement = s.series;
    }
    if (part >= 0) {
        selectContext(part, element, subElement, refAll);
    } else {
        refreshSelection(*this, refAll);
    }
    // Also done when the step leads back to what was opened, because the file may meanwhile hold a
    // later state.
    markGraphChanged(true);
}

void OpenGraphs::undo() {
    OpenGraphType* graph = currentGraph();
    if (graph == nullptr || !canUndo(graph->Undo)) return;
    // Specification, selection and changed mark go in together, so that a redo can return to this
    // state.
    undoGraph(graph->Undo, UndoGraph{graph->Spec, graph->Selection, graph->IsDirty});
    afterUndoStep(*graph);
}

void OpenGraphs::redo() {
    OpenGraphType* graph = currentGraph();
    if (graph == nullptr || !canRedo(graph->Undo)) return;
    redoGraph(graph->Undo, UndoGraph{graph->Spec, graph->Selection, graph->IsDirty});
    afterUndoStep(*graph);
}

void showPartDialog(OpenGraphs& graphs) {
    ChartexState& state = graphs.state();
    // The selection is copied so that the result is applied to the part the dialog was opened for,
    // even if the live selection changes meanwhile.
    state.dialogPart = state.selectedPart;
    state.dialogGraph = state.currentGraph;
    state.dialogGroup = state.selectedGroup;
    state.dialogSeries = state.selectedSeries;
    state.dialogFrill = state.selectedFrill;
    state.dialogPartStates = state.partStates;
    state.dialogFlags = 0;
    const int part = state.dialogPart;
    if (part < 0 || part >= PartCount) return;
    // The part's state picks one of its dialogs: the bottom X tick labels open the time dialog on
    // a time axis. A part without a dialog for its state, or with none registered, is left without
    // a message.
    const int variant = state.dialogPartStates[static_cast<std::size_t>(part)];
    const PartEntry& entry = PartTable()[static_cast<std::size_t>(part)];
    if (variant < 0 || variant >= entry.DialogCount) return;
    const auto dialog = state.partDialogs.find(std::string(entry.Dialogs[variant]));
    if (dialog == state.partDialogs.end() || !dialog->second) return;
    // The dialog may change the table of dialogs it was found in.
    const auto open = dialog->second;
    state.dialogFlags = open(state);
    DialogSelection selection;
    // Read from the dialog fields after the dialog has returned, so a change it made to them
    // counts.
    selection.part = state.dialogPart;
    selection.graph = state.dialogGraph;
    selection.group = state.dialogGroup;
    selection.series = state.dialogSeries;
    selection.frill = state.dialogFrill;
    selection.partStates = state.dialogPartStates;
    WindowChangeSteps steps(graphs);
    applyDialogChanges(state.dialogFlags, selection, steps);
}

// Applies flags with the dialog fields as they now stand and opens nothing, so showPartDialog must
// have filled those fields before.
void applyDialogChangesNow(OpenGraphs& graphs, std::int16_t flags) {
    const ChartexState& state = graphs.state();
    DialogSelection selection;
    selection.part = state.dialogPart;
    selection.graph = state.dialogGraph;
    selection.group = state.dialogGroup;
    selection.series = state.dialogSeries;
    selection.frill = state.dialogFrill;
    selection.partStates = state.dialogPartStates;
    WindowChangeSteps steps(graphs);
    applyDialogChanges(flags, selection, steps);
}

}  // namespace quorin::chart
