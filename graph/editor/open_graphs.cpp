/*
 * Keeps the open graphs and their windows in two tables linked by index, and carries each graph
 * from file to picture. newOpenGraph adds a linked pair, the specification is filled in, and
 * showOpenGraph builds the form. handOffGraph then passes the specification to the renderer
 * through a temporary file, and paintPicture fetches the data and draws. An edit clears
 * IsHandedOff and a repaint clears IsDrawn, so only the stages that are out of date run again. The
 * current indexes in the shared state choose the graph that most commands work on, and closing
 * moves the last pair into the gap.
 */
#include "graph/editor/open_graphs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graph/editor/main_window.h"
#include "graph/editor/picture_output.h"
#include "graph/editor/quorin_connection.h"
#include "graph/editor/selection.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/srv_stub.h"
#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/gfx/kit_device.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

// Each graph window's picture box is a drawing target under an id of its own.
constexpr std::uint32_t GraphTargetBase = 0x47570000;
// There are 1440 twips to an inch, so with 15 twips to a pixel this gives 96.
constexpr int PixelsPerInch = 1440 / ui::TwipsPerPixel;

// Whether the data holds at least one series that came from the engine.
bool AnySeriesArrived(GraHandle data) {
    // A handle the renderer does not know counts as no data, and so does an empty list of
    // requirements.
    const graph::GraData* fetched = graph::TheHandles().Data.Find(data);
    if (fetched == nullptr) return false;
    return std::any_of(fetched->Requirements.begin(), fetched->Requirements.end(),
                       [](const auto& r) { return r->Satisfied(); });
}

void Say(const std::string& text, std::uint32_t style = platform::BoxOk) {
    platform::ShowMessageBox(text, ProgramTitle, style);
}

// Strips blanks and tabs from both ends. Text made of nothing else gives an empty string, which
// has to be settled before the substring is taken because no first character exists.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Takes the result of getenv as it is: null, empty, missing and not a folder all give false.
bool IsFolder(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Shows the busy pointer for the length of a block and puts back the one it found, so nested uses
// unwind properly. Callers close the block before they show a message, or the box would appear
// under an hourglass.
class Hourglass {
  public:
    Hourglass() : old_(ui::App().mouse_pointer()) {
        ui::App().SetMousePointer(ui::PointerHourglass);
    }
    ~Hourglass() { ui::App().SetMousePointer(old_); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

  private:
    int old_;
};

// A file made private to the user (mode 0600) that is removed when this goes, whatever
// happened in between.
class HandOffFile {
  public:
    HandOffFile() {
        // mkstemp replaces the last six X's in place, so it needs a writable string and the first
        // X stays part of the name. The path is kept only on success, which lets an empty path
        // stand for a file that could not be made.
        std::string name = handOffFolder() + "/CHXXXXXXX";
        fd_ = ::mkstemp(name.data());
        if (fd_ >= 0) path_ = name;
    }
    ~HandOffFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    HandOffFile(const HandOffFile&) = delete;
    HandOffFile& operator=(const HandOffFile&) = delete;

    const std::string& path() const { return path_; }
    // The whole of `bytes` written and flushed.
    bool Write(const std::vector<std::uint8_t>& bytes) {
        if (fd_ < 0) return false;
        // Emptying the file and going back to its start makes a second Write replace the first
        // instead of following it.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take only part of the bytes, so the loop goes on from where the last one
            // stopped.
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return ::fsync(fd_) == 0;
    }

  private:
    int fd_ = -1;
    std::string path_;
};

// The record written to the hand-off file; the message of a failure.
GraphFileResult WriteHandOff(HandOffFile& file, const GraphSpecType& spec) {
    std::vector<std::uint8_t> bytes;
    GraphFileResult result = encodeGraphFile(spec, bytes);
    if (!result.ok()) return result;
    if (file.path().empty() || !file.Write(bytes)) {
        result.error = gfeAccess;
        result.graphFileMessage = graphFileErrorText(gfeAccess);
    }
    return result;
}

// The renderer's message buffers have a fixed size and may be full to the last byte, so the search
// for the end stops at `size`.
std::string CutAtNul(const char* text, std::size_t size) {
    return std::string(text, ::strnlen(text, size));
}

}  // namespace

// Takes the first of the two variables that names an existing folder, the user's runtime folder
// before the general one for temporary files, and falls back to /tmp. A variable that is set but
// names no folder is passed over.
std::string handOffFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(name);
        if (IsFolder(folder)) return folder;
    }
    return "/tmp";
}

OpenGraphs::OpenGraphs(ChartexState& state) : state_(state) {}

// Empties both tables from the back. Pairs are added together and moved together, so the last
// window shows the last graph. Data and view are released first, because dropLastOpenGraph frees
// neither of them and the view must be detached while its page still exists.
OpenGraphs::~OpenGraphs() {
    while (!graphs.empty()) {
        GraphWindowType& entry = windows.back();
        OpenGraphType& graph = graphs.back();
        if (graph.DataHandle != 0) graDeleteData(state_.sessionHandle, graph.DataHandle);
        graph.DataHandle = 0;
        dropView(entry, graph);
        dropLastOpenGraph();
    }
}

// Gathered afresh for each call, so a graph opened after a change of settings gets the new
// defaults.
GraphDefaultsSource OpenGraphs::defaultsSource() const {
    GraphDefaultsSource source;
    source.render = graph::GraDefaults::Read(
        std::span<const std::uint8_t, DefaultsRecordSize>(state_.renderDefaults));
    source.fontTableNames = state_.fontTableNames;
    source.allowBlackBackground = state_.settings.AllowBlackBackground;
    return source;
}

// Null when the index is outside the table, as it is at -1 with no graph open, so callers test the
// pointer and not the index.
OpenGraphType* OpenGraphs::currentGraph() {
    const int g = state_.currentGraph;
    return g >= 0 && g < static_cast<int>(graphs.size()) ? &graphs[g] : nullptr;
}

GraphWindowType* OpenGraphs::currentWindow() {
    const int w = state_.currentWindow;
    return w >= 0 && w < static_cast<int>(windows.size()) ? &windows[w] : nullptr;
}

// Creates the three renderer handles and a linked pair of entries at the end of the tables. The
// limits are tested before anything is created, and each failure deletes what was made before it,
// so on false the tables and both arguments are unchanged. After true the caller must either show
// the pair or take it away again with dropLastOpenGraph.
bool OpenGraphs::newOpenGraph(int& graph, int& window) {
    if (graphs.size() >= MaxOpenGraphs) {
        Say("Too many open graphs");
        return false;
    }
    if (windows.size() >= MaxGraphWindows) {
        Say("Too many graph windows");
        return false;
    }
    const GraHandle session = state_.sessionHandle;
    GraHandle spec = 0, page = 0, locator = 0;
    if (graCreateSpec(session, &spec) != 0) {
        Say("Error in creating new graph specification.");
        return false;
    }
    if (graCreatePage(session, 1, &page) != 0) {
        Say("Error in creating new page.");
        graDeleteSpec(session, spec);
        return false;
    }
    if (graCreateLocator(session, &locator) != 0) {
        Say("Error in creating new data locator.");
        graDeletePage(session, page);
        graDeleteSpec(session, spec);
        return false;
    }
    graph = static_cast<int>(graphs.size());
    window = static_cast<int>(windows.size());
    OpenGraphType& entry = graphs.emplace_back();
    GraphWindowType& view = windows.emplace_back();
    entry.WindowIndex = static_cast<std::int16_t>(window);
    view.GraphIndex = static_cast<std::int16_t>(graph);
    entry.SpecHandle = spec;
    entry.PageHandle = page;
    entry.LocatorHandle = locator;
    state_.openGraphCount = static_cast<int>(graphs.size());
    return true;
}

// Frees the handles, drawing target and form of the last pair. Data and view are the caller's to
// release first. Afterwards the new last pair is current, whichever was current before, or -1 when
// the tables are empty.
void OpenGraphs::dropLastOpenGraph() {
    if (graphs.empty()) return;
    const GraHandle session = state_.sessionHandle;
    OpenGraphType& last = graphs.back();
    graDeleteSpec(session, last.SpecHandle);
    graDeletePage(session, last.PageHandle);
    graDeleteLocator(session, last.LocatorHandle);
    GraphWindowType& window = windows.back();
    if (window.TargetId != 0) gfx::kit::TheDevices().Unregister(window.TargetId);
    if (window.Window != nullptr) {
        ui::Form* form = window.Window;
        // Cleared before the unload so that nothing reached from it still finds the form through
        // the table.
        window.Window = nullptr;
        // Its unload handler finds no entry any more and lets it go.
        form->tag = "-1";
        ui::App().Unload(*form);
    }
    graphs.pop_back();
    windows.pop_back();
    state_.openGraphCount = static_cast<int>(graphs.size());
    state_.currentWindow = static_cast<int>(windows.size()) - 1;
    state_.currentGraph = static_cast<int>(graphs.size()) - 1;
}

// Builds the form for a table entry and connects its events. The handlers read the index from the
// form's tag at each event instead of keeping the number, because closeGraph may move the entry
// and then only rewrites the tag. A tag of -1 marks a form that no longer has an entry.
ui::Form& OpenGraphs::makeWindowForm(int window) {
    // The counter only goes up, so a name is not used twice even after windows have closed.
    // showOpenGraph takes the same number for the drawing target and therefore has to call this
    // first.
    ui::Form& form = ui::App().NewForm(GraphWindowFormName + std::to_string(++next_form_));
    form.mdi_child = ui::App().mdi_parent() != nullptr;
    form.help_context_id = 72;
    form.tag = std::to_string(window);
    form.Resize(5160, 4920);
    auto place = [](ui::Control& c, int left, int top, int width, int height) {
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = height;
    };
    // The picture scrolls inside an area that ends where the scroll bars begin, so that the
    // bars never stand over it.
    auto& area = form.Add<ui::PictureBox>(ui::ControlKind::PictureBox, GraphAreaName);
    place(area, 0, 0, 4920, 4680);
    auto& picture = form.Add<ui::PictureBox>(ui::ControlKind::PictureBox, "picGraph");
    picture.SetContainer(&area);
    place(picture, 0, 0, 4000, 4000);
    auto& horizontal = form.Add<ui::ScrollBar>(ui::ControlKind::HScrollBar, "hscHoriz");
    place(horizontal, -10, 4680, 4945, 255);
    auto& vertical = form.Add<ui::ScrollBar>(ui::ControlKind::VScrollBar, "vscVert");
    place(vertical, 4920, -10, 255, 4705);
    // The range is the same whatever the size of the graph. Ten small steps of 3277 cross it, and
    // one large step does so at once.
    for (ui::ScrollBar* bar : {&horizontal, &vertical}) {
        bar->min = 0;
        bar->max = 32767;
        bar->small_change = 3277;
        bar->large_change = 32767;
    }
    place(form.Add(ui::ControlKind::PictureBox, "picCorner"), 4930, 4690, 245, 245);
    auto index = [&form] { return std::atoi(form.tag.c_str()); };
    auto valid = [this](int w) { return w >= 0 && w < static_cast<int>(windows.size()); };
    form.events.Activate = [this, index, valid] {
        if (valid(index())) activateWindow(index());
    };
    form.events.Resize = [this, index, valid, &form] {
        if (!valid(index())) return;
        const int w = index();
        // While showOpenGraph applies the stored state, the resize it causes must not be saved
        // back as the user's choice, nor start a draw before the form is ready.
        if (!loading_window_) state_.settings.GraphWindowState = form.window_state();
        layOutWindow(w);
        // A minimised window gives up its view; restored, it draws again from its data.
        GraphWindowType& entry = windows[w];
        if (form.window_state() == ui::WindowMinimized) {
            if (entry.ViewHandle != 0) {
                dropView(entry, graphs[entry.GraphIndex]);
                entry.IsDrawn = 0;
            }
        } else if (entry.ViewHandle == 0 && !entry.IsDrawn && !loading_window_) {
            // The view alone was given up, so this draws from the data already held. A drawing
            // that failed also has no view but still counts as drawn, so resizing does not repeat
            // its message.
            paintPicture(w);
        }
    };
    horizontal.events.Change = [this, index, valid] {
        if (valid(index())) scrollWindow(index());
    };
    // Both bars share one handler, which passes on only the window and not which bar moved.
    vertical.events.Change = horizontal.events.Change;
    picture.events.MouseDown = [this, index](int button, int shift, int x, int y) {
        mouseDown(index(), button, shift, static_cast<float>(x), static_cast<float>(y));
    };
    picture.events.MouseMove = [this, index](int button, int shift, int x, int y) {
        mouseMove(index(), button, shift, static_cast<float>(x), static_cast<float>(y));
    };
    picture.events.MouseUp = [this, index](int button, int shift, int x, int y) {
        mouseUp(index(), button, shift, static_cast<float>(x), static_cast<float>(y));
    };
    picture.events.DblClick = [this, index] { doubleClick(index()); };
    form.events.Unload = [this, index](bool& cancel) {
        const int w = index();
        if (w < 0 || w >= static_cast<int>(windows.size())) return;
        // closeGraph returns false when the user cancels or the save fails, and that keeps the
        // form open. A form without an entry has returned above and is let go.
        cancel = !closeGraph(w);
    };
    form.events.Paint = [this, index] {
        const int w = index();
        if (w >= 0 && w < static_cast<int>(windows.size())) paintPicture(w);
    };
    return form;
}

// Expects a fresh pair from newOpenGraph with its specification already filled in. The data and
// view handles are set to 0 without being deleted, so calling this on a graph that is already
// drawn would lose them.
void OpenGraphs::showOpenGraph(const std::string& name, int graph, int window) {
    OpenGraphType& entry = graphs[graph];
    GraphWindowType& view = windows[window];
    entry.FileName = name;
    entry.IsUntitled = entry.IsDirty = entry.IsHandedOff = 0;
    entry.DataHandle = 0;
    view.ViewHandle = 0;
    view.IsDrawn = 0;
    view.zoomFactor = static_cast<float>(state_.settings.Zoom);
    // Made current before the form exists, because the events that come with showing it and the
    // retrieval at the end work on the current pair.
    state_.currentWindow = window;
    state_.currentGraph = view.GraphIndex;
    view.selPart = 0;
    view.selGroup = view.selSeries = view.selFrill = -1;
    view.isDragging = view.isInMouseDown = false;
    view.pendingMouseUp = {};
    ui::Form& form = makeWindowForm(window);
    view.Window = &form;
    view.TargetId = GraphTargetBase + next_form_;
    // The place of the picture before any scrolling, read while the new form still has it at its
    // starting point.
    view.originLeft = form.Get("picGraph").left;
    view.originTop = form.Get("picGraph").top;
    form.caption = name;
    loading_window_ = true;
    try {
        form.SetWindowState(state_.settings.GraphWindowState);
    } catch (const ui::UiError&) {
        // A stored state that is no window state leaves the window as it is.
    }
    loading_window_ = false;
    if (state_.mainWindow != nullptr) view.treeIndex = state_.mainWindow->createPartsTree(graph);
    refreshFileMenus(state_);
    form.Show();
    activateWindow(window);
    ui::App().DoEvents();
    // The first undo state is taken from the loaded, unchanged graph after waiting events have
    // run, and before the retrieval.
    initUndo(entry.Undo, UndoGraph{entry.Spec, entry.Selection, entry.IsDirty});
    autoRetrieve();
}

// Blanks at the ends and upper or lower case make no difference, so " A.gra" finds "a.GRA". Gives
// -1 when no open graph has the name.
int OpenGraphs::findOpenGraph(const std::string& path) const {
    const std::string wanted = Upper(Trimmed(path));
    for (std::size_t g = 0; g < graphs.size(); ++g)
        if (Upper(Trimmed(graphs[g].FileName)) == wanted) return static_cast<int>(g);
    return -1;
}

void OpenGraphs::activateGraphWindow(int graph) {
    if (graph < 0 || graph >= static_cast<int>(graphs.size())) return;
    const int w = graphs[graph].WindowIndex;
    if (ui::Form* form = windows[w].Window) form->Show();
    activateWindow(w);
}

// The entry comes first because the file is read straight into its specification; if the reading
// fails the entry is dropped again. The path joins the recent files only once the graph is open.
void OpenGraphs::openGraphFile(const std::string& path) {
    int g = -1, w = -1;
    if (!newOpenGraph(g, w)) return;
    GraphFileResult read;
    {
        Hourglass busy;
        read = readGraphFile(path, graphs[g].Spec, false, defaultsSource());
    }
    if (!read.ok()) {
        Say(read.graphFileMessage);
        dropLastOpenGraph();
        return;
    }
    showOpenGraph(path, g, w);
    addRecentFile(state_, path);
}

void OpenGraphs::openGraphCommand() {
    ui::CommonDialog dialog;
    dialog.default_ext = "gra";
    dialog.filter = GraphFileFilter;
    dialog.file_name.clear();
    dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
    // Leaving the dialog may show up as an error or as the cancelled flag, so both are handled,
    // and neither gives a message.
    try {
        dialog.ShowOpen();
    } catch (const ui::UiError&) {
        return;
    }
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    // A file that is already open is brought to the front and not read a second time, which would
    // give two graphs saving to one file.
    const int open = findOpenGraph(dialog.file_name);
    if (open >= 0) {
        activateGraphWindow(open);
        addRecentFile(state_, dialog.file_name);
        return;
    }
    openGraphFile(dialog.file_name);
}

void OpenGraphs::openRecentFile(int menuIndex) {
    if (menuIndex < 0 || menuIndex >= static_cast<int>(state_.recentFiles.size())) return;
    // A copy, since addRecentFile is given the state that holds this list and may change the entry
    // while its path is still in use.
    const std::string path = state_.recentFiles[menuIndex];
    if (path.empty()) return;
    const int open = findOpenGraph(path);
    if (open >= 0) {
        activateGraphWindow(open);
        addRecentFile(state_, path);
        return;
    }
    openGraphFile(path);
}

void OpenGraphs::createGraphFromTemplate() {
    int g = -1, w = -1;
    if (!newOpenGraph(g, w)) return;
    const GraphDefaultsSource source = defaultsSource();
    // The defaults go in first and the template is read over them. A template that cannot be read
    // only brings a warning, and the new graph opens all the same.
    setGraphSpecDefaults(graphs[g].Spec, source);
    if (!state_.settings.Template.empty()) {
        GraphFileResult read;
        {
            Hourglass busy;
            read = readGraphFile(state_.settings.Template, graphs[g].Spec, false, source);
        }
        if (!read.ok())
            Say("Error reading template:\r" + read.graphFileMessage, platform::BoxIconWarning);
    }
    ++state_.untitledCount;
    showOpenGraph("graph" + std::to_string(state_.untitledCount), g, w);
    // Set after showOpenGraph, which clears the flag. Without it, saving would write to a file
    // called "graph1" without asking for a name.
    graphs[g].IsUntitled = 1;
    refreshRecentFileMenu(state_);
}

// True only when the graph has been written. closeGraph depends on this: false, also from a
// cancelled dialog for an untitled graph, keeps the window open.
bool OpenGraphs::saveGraph(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return false;
    OpenGraphType& graph = graphs[windows[window].GraphIndex];
    if (graph.IsUntitled) return saveGraphAs(window);
    GraphFileResult written;
    {
        Hourglass busy;
        written = writeGraphFile(graph.FileName, graph.Spec);
    }
    if (!written.ok()) {
        Say(written.graphFileMessage);
        return false;
    }
    graph.IsDirty = 0;
    // Tells the undo list which state is the one on disk, in step with the flag cleared above.
    markUndoSaved(graph.Undo);
    return true;
}

bool OpenGraphs::saveGraphAs(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return false;
    OpenGraphType& graph = graphs[windows[window].GraphIndex];
    ui::CommonDialog dialog;
    dialog.default_ext = "gra";
    dialog.filter = GraphFileFilter;
    dialog.file_name = graph.FileName;
    dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist |
                   ui::FileNoReadOnlyReturn;
    try {
        dialog.ShowSave();
    } catch (const ui::UiError&) {
        return false;
    }
    if (dialog.cancelled() || dialog.file_name.empty()) return false;
    GraphFileResult written;
    {
        Hourglass busy;
        written = writeGraphFile(dialog.file_name, graph.Spec);
    }
    if (!written.ok()) {
        Say(written.graphFileMessage);
        return false;
    }
    // The graph takes its new name only after the file has been written, so a failed save leaves
    // it with the old name and still marked as changed.
    graph.FileName = dialog.file_name;
    graph.IsUntitled = 0;
    graph.IsDirty = 0;
    markUndoSaved(graph.Undo);
    if (ui::Form* form = windows[window].Window) form->caption = dialog.file_name;
    refreshFileMenus(state_);
    addRecentFile(state_, dialog.file_name);
    return true;
}

// Runs from the form's unload handler, and false stops the unloading. An index outside the table
// gives true, as there is nothing to save. The closed pair is swapped to the end of both tables,
// where dropLastOpenGraph can remove it without shifting the other entries.
bool OpenGraphs::closeGraph(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return true;
    const int g = windows[window].GraphIndex;
    {
        OpenGraphType& graph = graphs[g];
        if (graph.IsDirty) {
            const int answer = platform::ShowMessageBox(
                "Do you want to save changes to " + graph.FileName + "?", ProgramTitle,
                platform::BoxYesNoCancel | platform::BoxIconQuestion);
            if (answer == platform::AnswerCancel) return false;
            if (answer == platform::AnswerYes && !saveGraph(window)) return false;
        }
        if (graph.DataHandle != 0) graDeleteData(state_.sessionHandle, graph.DataHandle);
        graph.DataHandle = 0;
        // Must come before the page is deleted in dropLastOpenGraph, since detaching the view
        // needs the page handle.
        dropView(windows[window], graph);
        if (state_.mainWindow != nullptr && windows[window].treeIndex != 0)
            state_.mainWindow->destroyPartsTree(windows[window].treeIndex);
        windows[window].treeIndex = 0;
    }
    // The closing window's form goes with the table entry it leaves behind, not the moved one.
    ui::Form* closing = windows[window].Window;
    const std::uint32_t closingTarget = windows[window].TargetId;
    const int lastGraph = static_cast<int>(graphs.size()) - 1;
    const int lastWindow = static_cast<int>(windows.size()) - 1;
    bool moved = false;
    if (g != lastGraph) {
        std::swap(graphs[g], graphs[lastGraph]);
        if (state_.currentGraph == lastGraph) state_.currentGraph = g;
        moved = true;
    }
    if (window != lastWindow) {
        std::swap(windows[window], windows[lastWindow]);
        // The moved window's handlers find their entry through this tag; left at the old number,
        // they would point past the end of the table.
        if (windows[window].Window != nullptr) windows[window].Window->tag = std::to_string(window);
        if (state_.currentWindow == lastWindow) state_.currentWindow = window;
        moved = true;
    }
    if (moved) {
        // Relink every pair: the moved graph and the moved window may belong to each other or
        // to entries that stayed.
        for (std::size_t w = 0; w + 1 < windows.size(); ++w) {
            const int graph = windows[w].GraphIndex == lastGraph ? g : windows[w].GraphIndex;
            windows[w].GraphIndex = static_cast<std::int16_t>(graph);
            graphs[graph].WindowIndex = static_cast<std::int16_t>(w);
        }
    }
    // The form itself is being unloaded by its caller: the drop leaves it alone.
    if (closing != nullptr) closing->tag = "-1";
    // With the form and the target id cleared, dropLastOpenGraph neither unloads the form a second
    // time nor unregisters the target again.
    windows.back().Window = nullptr;
    if (closingTarget != 0) gfx::kit::TheDevices().Unregister(closingTarget);
    windows.back().TargetId = 0;
    dropLastOpenGraph();
    refreshFileMenus(state_);
    // The window that becomes current brings its own selection; none left empties the bar.
    if (state_.currentWindow >= 0) {
        activateWindow(state_.currentWindow);
    } else {
        state_.selectedPart = state_.selectedGroup = state_.selectedSeries = state_.selectedFrill =
            -1;
        refreshSelection(*this, refMessageBar);
    }
    return true;
}

// Goes through the form's unloading, so the question about unsaved changes is asked as if the user
// had closed the window. False when there is no form or the closing was refused.
bool OpenGraphs::closeWindow(int window) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return false;
    ui::Form* form = windows[window].Window;
    return form != nullptr && ui::App().Unload(*form);
}

// Writes the current specification to a private file and has the renderer read it into the graph's
// handle. The file exists only until this returns, so the renderer cannot go back to it later.
bool OpenGraphs::runningHandOff(OpenGraphType& graph) {
    HandOffFile file;
    GraphFileResult written = WriteHandOff(file, graph.Spec);
    if (!written.ok()) {
        Say(written.graphFileMessage);
        return false;
    }
    const short read = graRead(state_.sessionHandle, graph.SpecHandle, file.path().c_str());
    if (read != 0) {
        Say("Error reading graph.");
        return false;
    }
    return true;
}

void OpenGraphs::handOffGraph() {
    OpenGraphType* graph = currentGraph();
    GraphWindowType* window = currentWindow();
    if (graph == nullptr || window == nullptr) return;
    // A specification that has already been passed on is not sent again, and then the data held is
    // used for the new picture. A new one may need other series, so the old data is deleted and
    // paintPicture fetches again.
    if (!graph->IsHandedOff) {
        if (!runningHandOff(*graph)) return;
        graph->IsHandedOff = 1;
        if (graph->DataHandle != 0) {
            if (graDeleteData(state_.sessionHandle, graph->DataHandle) != 0)
                Say("Error deleting old data.");
            graph->DataHandle = 0;
        }
    }
    PaintGraph(state_.currentWindow);
    autoSavePicture(*this);
}

// Does nothing unless the setting is on and the engine is connected; otherwise the graph waits
// until handOffGraph is asked for directly.
void OpenGraphs::autoRetrieve() {
    if (state_.connection != nullptr && state_.connection->IsConnected() &&
        state_.settings.AutoRetrieve)
        handOffGraph();
}

void OpenGraphs::retrieveAllGraphs() {
    if (!state_.settings.AutoRetrieve) return;
    const int oldGraph = state_.currentGraph, oldWindow = state_.currentWindow;
    for (std::size_t g = 0; g < graphs.size(); ++g) {
        // handOffGraph works on the current pair, so each graph is made current in turn and the
        // user's own pair is put back after the loop.
        state_.currentGraph = static_cast<int>(g);
        state_.currentWindow = graphs[g].WindowIndex;
        // Deleting the data is what forces a new fetch. The handed-off flag stays, so a
        // specification that has not changed is not written out again.
        if (graphs[g].DataHandle != 0) {
            if (graDeleteData(state_.sessionHandle, graphs[g].DataHandle) != 0)
                Say("Error deleting old data.");
            graphs[g].DataHandle = 0;
        }
        handOffGraph();
    }
    state_.currentGraph = oldGraph;
    state_.currentWindow = oldWindow;
}

// Fetches the current graph's data again on request, whether or not automatic retrieval is on.
void OpenGraphs::retrieveData() {
    OpenGraphType* graph = currentGraph();
    if (graph == nullptr) return;
    if (graph->DataHandle != 0) {
        if (graDeleteData(state_.sessionHandle, graph->DataHandle) != 0)
            Say("Error deleting old data.");
        graph->DataHandle = 0;
    }
    handOffGraph();
}

// With keepUndo the specification is passed on again, but no undo state is added and the dirty
// flag is left alone. Otherwise the flag is set before the state is stored, so that the stored
// state carries it as well.
void OpenGraphs::markGraphChanged(bool keepUndo) {
    OpenGraphType* graph = currentGraph();
    if (graph == nullptr) return;
    if (!keepUndo) {
        graph->IsDirty = 1;
        pushUndo(graph->Undo, UndoGraph{graph->Spec, graph->Selection, graph->IsDirty});
    }
    graph->IsHandedOff = 0;
    autoRetrieve();
}

// Detaches the view from its page before deleting it. A handle of 0 means there is none, so
// calling this twice does no harm. The data is kept, and a later view is drawn from it without
// asking the engine.
void OpenGraphs::dropView(GraphWindowType& entry, const OpenGraphType& graph) {
    if (entry.ViewHandle == 0) return;
    graDetachView(state_.sessionHandle, graph.PageHandle, entry.ViewHandle, 1);
    graDeleteView(state_.sessionHandle, entry.ViewHandle);
    entry.ViewHandle = 0;
}

void OpenGraphs::setZoom(int window, float factor) {
    if (window < 0 || window >= static_cast<int>(windows.size())) return;
    if (windows[window].zoomFactor == factor) return;
    windows[window].zoomFactor = factor;
    PaintGraph(window);
}

// Fits the picture box to the graph and draws it anew. At 96 pixels to an inch, a width of 5 and a
// zoom of 0.5 give 240 pixels. The size is rounded to whole pixels before it is turned into twips,
// so an unchanged graph compares equal and keeps its view.
void OpenGraphs::PaintGraph(int window) {
    GraphWindowType& entry = windows[window];
    OpenGraphType& graph = graphs[entry.GraphIndex];
    if (entry.Window == nullptr) return;
    auto& picture = entry.Window->Get<ui::PictureBox>("picGraph");
    const int width =
        static_cast<int>(std::lround(graph.Spec.width * entry.zoomFactor * PixelsPerInch));
    const int height =
        static_cast<int>(std::lround(graph.Spec.height * entry.zoomFactor * PixelsPerInch));
    if (picture.width != width * ui::TwipsPerPixel ||
        picture.height != height * ui::TwipsPerPixel) {
        // The drawing target is registered with a fixed size, so a new size needs a new view;
        // paintPicture makes it once the handle is 0.
        dropView(entry, graph);
        picture.width = width * ui::TwipsPerPixel;
        picture.height = height * ui::TwipsPerPixel;
    }
    entry.IsDrawn = 0;
    paintPicture(window);
}

// Ends a drawing that failed: shows the message, then deletes the data, if there is any, and the
// view. IsDrawn stays set, so later paint events neither try again nor repeat the message until
// PaintGraph asks for a new drawing.
void OpenGraphs::failDrawing(GraphWindowType& entry, OpenGraphType& graph,
                             const std::string& message, GraHandle data) {
    Say(message, platform::BoxIconWarning);
    if (data != 0) {
        graDeleteData(state_.sessionHandle, data);
        graph.DataHandle = 0;
    }
    dropView(entry, graph);
}

// Draws when IsDrawn is clear and otherwise only refreshes the window from its view. Drawing runs
// in stages, each needing the one before: a view on the page, the data, then the picture. View and
// data are made only when missing, so a change of zoom does not fetch again and new data does not
// need a new view.
void OpenGraphs::paintPicture(int window) {
    GraphWindowType& entry = windows[window];
    OpenGraphType& graph = graphs[entry.GraphIndex];
    if (entry.Window == nullptr) return;
    const GraHandle session = state_.sessionHandle;
    auto& picture = entry.Window->Get<ui::PictureBox>("picGraph");
    if (!entry.IsDrawn) {
        if (!graph.IsHandedOff) return;
        // Set before the work starts, so a paint event that arrives during it, for instance while
        // a message box is up, does not begin a second drawing.
        entry.IsDrawn = 1;
        if (entry.ViewHandle == 0) {
            // A target left from an earlier view of this window would still have the old size
            // under the same id.
            gfx::kit::TheDevices().Unregister(entry.TargetId);
            // The size is at least one pixel each way, even for a graph so small that it rounds to
            // nothing. The callback holds a reference to the picture box, so the target has to be
            // unregistered when the form goes, as closeGraph and dropLastOpenGraph do.
            gfx::kit::TheDevices().RegisterWindow(
                entry.TargetId, std::max(1, picture.width / ui::TwipsPerPixel),
                std::max(1, picture.height / ui::TwipsPerPixel),
                [&picture](const std::vector<std::uint8_t>& rgb, int w, int h) {
                    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
                    // Packs three bytes into one number with red highest: 255, 128, 0 becomes
                    // 0xFF8000.
                    for (std::size_t i = 0; i < pixels.size(); ++i)
                        pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                                    static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 |
                                    rgb[3 * i + 2];
                    picture.SetPixels(w, h, pixels);
                });
            GraHandle view = 0;
            if (graCreateView(session, graph.PageHandle, entry.TargetId, 1, &view) != 0) {
                Say("Error creating view.", platform::BoxIconWarning);
                return;
            }
            if (graAttachView(session, graph.PageHandle, view, 1) != 0) {
                Say("Error attaching view to page.", platform::BoxIconWarning);
                graDeleteView(session, view);
                entry.ViewHandle = 0;
                return;
            }
            // Stored only once the view is attached, so a handle other than 0 means a view that
            // can be drawn on.
            entry.ViewHandle = view;
        }
        if (graph.DataHandle == 0) {
            GraHandle data = 0;
            if (graCreateData(session, &data) != 0) {
                failDrawing(entry, graph, "Error allocating data storage for graph.", 0);
                return;
            }
            if (graNeed(session, graph.SpecHandle, data) != 0) {
                failDrawing(entry, graph, "Error requesting data for graph.", data);
                return;
            }
            SrvHandle* engine = nullptr;
            // Without a connection the engine pointer stays null, and the request is still made
            // with it.
            if (state_.connection != nullptr) state_.connection->GetHSRV(engine);
            if (graSatisfy(session, data, &engine) != 0) {
                std::string message = "Error occurred while retrieving data:";
                char text[80];
                // The messages are numbered from 0, and the first number that has none ends the
                // loop.
                for (short i = 0; graGetSatisfyMessage(session, data, i, text) == 0; ++i)
                    message += "\n" + CutAtNul(text, sizeof text);
                // A series the engine refused or lacks is left out and named; the rest of the
                // graph is drawn. Only a fetch that brought nothing draws nothing.
                if (!AnySeriesArrived(data)) {
                    failDrawing(entry, graph, message, data);
                    return;
                }
                Say(message, platform::BoxIconWarning);
            }
            // Kept even when some series are missing, so the next repaint does not ask the engine
            // for them again. retrieveData is the way to retry.
            graph.DataHandle = data;
        }
        graUnhit(session, graph.PageHandle, entry.ViewHandle);
        const short drawn = graDraw(session, graph.PageHandle, graph.SpecHandle, graph.DataHandle,
                                    graph.LocatorHandle);
        if (drawn != 0) {
            // Starts out as zeros, so the text is empty and not garbage if no message is written
            // for this code.
            char text[80] = {};
            graGetErrorMessage(drawn, text);
            failDrawing(entry, graph, CutAtNul(text, sizeof text), graph.DataHandle);
            return;
        }
    }
    // Reached after a drawing and on every plain repaint. The handle is tested because a window
    // whose drawing failed earlier has no view to refresh.
    if (entry.ViewHandle != 0 && graRefresh(session, entry.ViewHandle, 1) != 0)
        failDrawing(entry, graph, "Error refreshing window.", graph.DataHandle);
}

}  // namespace quorin::chart
