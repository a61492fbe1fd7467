// The graphs the user has open, each shown in one graph window: the two tables of ten, the
// commands that fill and empty them (new from the template, open, recent, save, save as,
// close with its prompt) and the hand-off through which an edited record reaches the
// renderer: the record is written as a graph file, the renderer reads it into its own
// specification, and the window then fetches the data and draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_spec.h"
#include "graph/editor/spec/graph_undo.h"
#include "graph/renderer/frame/plotcore.h"

namespace quorin::ui {
class Form;
}

namespace quorin::chart {

inline constexpr int MaxOpenGraphs = 10;
inline constexpr int MaxGraphWindows = 10;
inline constexpr const char* GraphWindowFormName = "frmGraphWindow";
// The container the picture scrolls in, beside the scroll bars.
inline constexpr const char* GraphAreaName = "picGraphArea";
inline constexpr const char* GraphFileFilter = "Graphs (*.gra)|*.gra|All Files (*.*)|*.*";

struct OpenGraphType {
    std::string FileName;
    GraphSpecType Spec;
    std::int16_t IsUntitled = 0;
    std::int16_t IsDirty = 0;
    std::int16_t WindowIndex = -1;
    UndoState Undo;
    GraphSelection Selection;
    GraHandle SpecHandle = 0;
    GraHandle PageHandle = 0;
    GraHandle DataHandle = 0;
    GraHandle LocatorHandle = 0;
    std::int16_t IsHandedOff = 0;
};

struct GraphWindowType {
    std::int16_t GraphIndex = -1;
    ui::Form* Window = nullptr;
    GraHandle ViewHandle = 0;
    std::int16_t IsDrawn = 0;
    // The id under which the window's picture box is the view's drawing target.
    std::uint32_t TargetId = 0;
    float zoomFactor = 1.0f;
    // The window's own selection, made the module's when it is activated.
    std::int16_t selPart = 0;
    std::int16_t selGroup = -1;
    std::int16_t selSeries = -1;
    std::int16_t selFrill = -1;
    // Its tree in the main window's parts sidebar (0: none).
    int treeIndex = 0;
    int originLeft = 0, originTop = 0;
    bool isDragging = false;
    bool isInMouseDown = false;
    // A mouse-up that came while the mouse-down was letting window events run.
    struct PendingMouseUp {
        bool set = false;
        int button = 0, shift = 0;
        float x = 0, y = 0;
    } pendingMouseUp;
};

// The renderer's editing routines as a graph window drives them, on the renderer's session;
// a test may put its own in their place.
class GraphEditPort {
  public:
    virtual ~GraphEditPort() = default;
    virtual short hit(GraHandle page, GraHandle view, short x, short y, short& code, short& element,
                      short& subElement, std::int32_t& drag) = 0;
    virtual short drag(GraHandle page, GraHandle view, short x, short y) = 0;
    // rectangle: left, top, right, bottom in fractions of the window.
    virtual short release(GraHandle page, GraHandle view, float* rectangle, short& changed) = 0;
    virtual short refresh(GraHandle view, short redrawAll) = 0;
};

// The private folder where hand-off files are made: XDG_RUNTIME_DIR when it names a folder,
// else TMPDIR, else /tmp.
std::string handOffFolder();

class OpenGraphs {
  public:
    explicit OpenGraphs(ChartexState& state);
    ~OpenGraphs();
    OpenGraphs(const OpenGraphs&) = delete;
    OpenGraphs& operator=(const OpenGraphs&) = delete;

    bool newOpenGraph(int& graph, int& window);
    void dropLastOpenGraph();
    void showOpenGraph(const std::string& name, int graph, int window);
    int findOpenGraph(const std::string& path) const;
    void activateGraphWindow(int graph);
    void openGraphFile(const std::string& path);
    void openGraphCommand();
    void openRecentFile(int menuIndex);
    void createGraphFromTemplate();
    bool saveGraph(int window);
    bool saveGraphAs(int window);
    // The unload of a graph window asks this; false when the user cancels.
    bool closeGraph(int window);
    // File Close: unloads the window, which asks closeGraph.
    bool closeWindow(int window);
    void handOffGraph();
    void autoRetrieve();
    void retrieveAllGraphs();
    void markGraphChanged(bool keepUndo = false);
    // Retrieve Data: the current graph fetches its data again, whatever AutoRetrieve says.
    void retrieveData();

    // The graph window: sizes the picture to the graph and zoom, then draws.
    void PaintGraph(int window);
    // The picture box's paint: fetches the data and draws when the view is not current.
    void paintPicture(int window);
    void setZoom(int window, float factor);

    // The graph window's mouse, in twips of its picture box as the events give them.
    void mouseDown(int window, int button, int shift, float x, float y);
    void mouseMove(int window, int button, int shift, float x, float y);
    void mouseUp(int window, int button, int shift, float x, float y);
    void doubleClick(int window);
    // The window becomes the current one and its selection the module's.
    void activateWindow(int window);
    // Selects a part in the current window; element and sub-element -1 when absent.
    void selectContext(int part, int element = -1, int subElement = -1, int flags = 15);
    // Steps the current graph's undo ring and hands it off again without a new snapshot.
    void undo();
    void redo();
    // The renderer's editing routines the windows use (the renderer's own unless set).
    void setEditPort(GraphEditPort* port);

    std::vector<OpenGraphType> graphs;
    std::vector<GraphWindowType> windows;

    GraphDefaultsSource defaultsSource() const;
    ChartexState& state() { return state_; }
    // The current graph and window (-1 when nothing is open).
    OpenGraphType* currentGraph();
    GraphWindowType* currentWindow();

  private:
    ui::Form& makeWindowForm(int window);
    void dropView(GraphWindowType& entry, const OpenGraphType& graph);
    void failDrawing(GraphWindowType& entry, OpenGraphType& graph, const std::string& message,
                     GraHandle data);
    bool runningHandOff(OpenGraphType& graph);
    void layOutWindow(int window);
    void scrollWindow(int window);
    void afterUndoStep(OpenGraphType& graph);
    GraphEditPort& editPort();

    ChartexState& state_;
    std::uint32_t next_form_ = 0;
    bool loading_window_ = false;
    std::unique_ptr<GraphEditPort> renderer_port_;
    GraphEditPort* edit_port_ = nullptr;
};

}  // namespace quorin::chart
