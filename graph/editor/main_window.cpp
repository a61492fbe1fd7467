// Main laid out in twips: menus from one table, the two format bars, the parts sidebar and
// the message bar; the About box.
#include "graph/editor/main_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/session/text_routines.h"
#include "graph/editor/axis_dialogs.h"
#include "graph/editor/circle_dialog.h"
#include "graph/editor/data_dialogs.h"
#include "graph/editor/execute_spooler.h"
#include "graph/editor/format_bar_window.h"
#include "graph/editor/frill_dialogs.h"
#include "graph/editor/grid_dialogs.h"
#include "graph/editor/multi_graph.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/options_dialog.h"
#include "graph/editor/picture_output.h"
#include "graph/editor/property_dialogs.h"
#include "graph/editor/selection.h"
#include "graph/editor/session_dialogs.h"
#include "graph/editor/srv_stub.h"
#include "graph/editor/template_dialog.h"
#include "graph/editor/tick_label_dialogs.h"
#include "graph/editor/tick_mark_dialogs.h"
#include "graph/editor/zoom_move_dialogs.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

// One row of the menu table. An empty parent puts the item on the menu bar, a caption of "-" makes
// a separator, and an index of -1 means that the name stands for a single item. The four
// mnuRecentFile rows share one name and are told apart by index 0 to 3.
struct menu_item {
    const char* name;
    const char* caption;
    const char* parent;
    const char* shortcut;
    int index;
};

// The menu tree in order; items of the editor's later parts stand here disabled.
const menu_item MenuTree[] = {
    {"mnuFile", "&File", "", "", -1},
    {"mnuFileTemplate", "&Template...", "mnuFile", "", -1},
    {"mnuFileNew", "&New", "mnuFile", "^N", -1},
    {"mnuFileOpen", "&Open...", "mnuFile", "^O", -1},
    {"mnuFileClose", "&Close", "mnuFile", "", -1},
    {"mnuFileSave", "&Save", "mnuFile", "^S", -1},
    {"mnuFileSaveAs", "Save &As...", "mnuFile", "", -1},
    {"mnuFileIOIntro", "-", "mnuFile", "", -1},
    {"mnuFileRetrieveData", "&Retrieve Data", "mnuFile", "", -1},
    {"mnuFileSavePicture", "Save P&icture", "mnuFile", "", -1},
    {"mnuFileSavePictureAs", "Save Pict&ure As...", "mnuFile", "", -1},
    {"mnuFilePrintIntro", "-", "mnuFile", "", -1},
    {"mnuFilePrint", "&Print...", "mnuFile", "^P", -1},
    {"mnuFileExitIntro", "-", "mnuFile", "", -1},
    {"mnuFileExit", "E&xit", "mnuFile", "", -1},
    {"mnuFileRecentFilesIntro", "-", "mnuFile", "", -1},
    {"mnuRecentFile", "&1", "mnuFile", "", 0},
    {"mnuRecentFile", "&2", "mnuFile", "", 1},
    {"mnuRecentFile", "&3", "mnuFile", "", 2},
    {"mnuRecentFile", "&4", "mnuFile", "", 3},
    {"mnuSession", "&Session", "", "", -1},
    {"mnuSessionProperties", "Co&nnection...", "mnuSession", "", -1},
    {"mnuSessionConnect", "&Connect", "mnuSession", "", -1},
    {"mnuSessionDisconnect", "&Disconnect", "mnuSession", "", -1},
    {"mnuSessionSettingsIntro", "-", "mnuSession", "", -1},
    {"mnuSessionOptions", "Graph &Options...", "mnuSession", "", -1},
    {"mnuSessionSettings", "Quorin &Settings...", "mnuSession", "", -1},
    {"mnuSessionCommand", "&Quorin Command...", "mnuSession", "", -1},
    {"mnuSessionMultiGraphIntro", "-", "mnuSession", "", -1},
    {"mnuSessionMultiGraph", "&Multi-Graph...", "mnuSession", "", -1},
    {"mnuEdit", "&Edit", "", "", -1},
    {"mnuEditUndo", "&Undo", "mnuEdit", "^Z", -1},
    {"mnuEditRedo", "&Redo", "mnuEdit", "^Y", -1},
    {"mnuEditCutPasteIntro", "-", "mnuEdit", "", -1},
    {"mnuEditCut", "Cu&t", "mnuEdit", "^X", -1},
    {"mnuEditCopy", "&Copy", "mnuEdit", "^C", -1},
    {"mnuEditPaste", "&Paste", "mnuEdit", "^V", -1},
    {"mnuEditDelete", "&Delete", "mnuEdit", "", -1},
    {"mnuEditCopyPictureIntro", "-", "mnuEdit", "", -1},
    {"mnuEditCopyPicture", "Copy P&icture", "mnuEdit", "", -1},
    {"mnuFormat", "Forma&t", "", "", -1},
    {"mnuFormatGraph", "&Graph...", "mnuFormat", "", -1},
    {"mnuFormatGraphIntro", "-", "mnuFormat", "", -1},
    {"mnuFormatDataAreaData", "&Data...", "mnuFormat", "", -1},
    {"mnuFormatTitle", "&Titles", "mnuFormat", "", -1},
    {"mnuFormatTitleTitle", "&Main Title...", "mnuFormatTitle", "", -1},
    {"mnuFormatTitleSubtitle", "&Subtitle...", "mnuFormatTitle", "", -1},
    {"mnuFormatTitleFootnote", "&Footnote...", "mnuFormatTitle", "", -1},
    {"mnuFormatLegend", "&Legend...", "mnuFormat", "", -1},
    {"mnuFormatAxes", "&Axes", "mnuFormat", "", -1},
    {"mnuFormatAxesAll", "&All...", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesIntro", "-", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesXBottom", "&Bottom X Axis", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesXBottomAll", "&Axis...", "mnuFormatAxesXBottom", "", -1},
    {"mnuFormatXBAxesIntro", "-", "mnuFormatAxesXBottom", "", -1},
    {"mnuFormatAxesXBottomTile", "&Title...", "mnuFormatAxesXBottom", "", -1},
    {"mnuFormatAxesXBottomLine", "&Line...", "mnuFormatAxesXBottom", "", -1},
    {"mnuFormatAxesXBottomTick", "Ti&cks...", "mnuFormatAxesXBottom", "", -1},
    {"mnuFormatAxesXBottomLabel", "La&bels...", "mnuFormatAxesXBottom", "", -1},
    {"mnuFormatAxesXTopAxisLine", "&Top X Axis Line...", "mnuFormatAxes", "", -1},
    {"mnuFormatYAxesIntro", "-", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesYAll", "&Y Axes...", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesYLeft", "&Left Y Axis", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesYLeftAll", "&Axis...", "mnuFormatAxesYLeft", "", -1},
    {"mnuFormatYLAxisIntro", "-", "mnuFormatAxesYLeft", "", -1},
    {"mnuFormatAxesYLeftTitle", "&Title...", "mnuFormatAxesYLeft", "", -1},
    {"mnuFormatAxesYLeftLine", "&Line...", "mnuFormatAxesYLeft", "", -1},
    {"mnuFormatAxesYLeftTick", "Ti&cks...", "mnuFormatAxesYLeft", "", -1},
    {"mnuFormatAxesYLeftLabel", "La&bels...", "mnuFormatAxesYLeft", "", -1},
    {"mnuFormatAxesYRight", "&Right Y Axis", "mnuFormatAxes", "", -1},
    {"mnuFormatAxesYRightAll", "&Axis...", "mnuFormatAxesYRight", "", -1},
    {"mnuFormatYRAxisIntro", "-", "mnuFormatAxesYRight", "", -1},
    {"mnuFormatAxesYRightTitle", "&Title...", "mnuFormatAxesYRight", "", -1},
    {"mnuFormatAxesYRightLine", "&Line...", "mnuFormatAxesYRight", "", -1},
    {"mnuFormatAxesYRightTick", "Ti&cks...", "mnuFormatAxesYRight", "", -1},
    {"mnuFormatAxesYRightLabel", "La&bels...", "mnuFormatAxesYRight", "", -1},
    {"mnuFormatFrillMessage", "&Messages...", "mnuFormat", "", -1},
    {"mnuFormatFrillLine", "L&ines...", "mnuFormat", "", -1},
    {"mnuFormatFrillBox", "B&oxes...", "mnuFormat", "", -1},
    {"mnuFormatFrillOval", "Circl&es...", "mnuFormat", "", -1},
    {"mnuFormatDataAreaGrid", "G&rids", "mnuFormat", "", -1},
    {"mnuFormatDataAreaGridAll", "&All...", "mnuFormatDataAreaGrid", "", -1},
    {"mnuFormatGridIntro", "-", "mnuFormatDataAreaGrid", "", -1},
    {"mnuFormatDataAreaGridX", "&X Grid...", "mnuFormatDataAreaGrid", "", -1},
    {"mnuFormatDataAreaGridYLeft", "&Left Y Grid...", "mnuFormatDataAreaGrid", "", -1},
    {"mnuFormatDataAreaGridYRight", "&Right Y Grid...", "mnuFormatDataAreaGrid", "", -1},
    {"mnuFormatDataAreaCrossLine", "&Cross Line...", "mnuFormat", "", -1},
    {"mnuFormatDataAreaShading", "Data &Shading...", "mnuFormat", "", -1},
    {"mnuFormatDataAreaBackground", "Data Bac&kground...", "mnuFormat", "", -1},
    {"mnuView", "&View", "", "", -1},
    {"mnuViewTextToolbar", "&Text Toolbar", "mnuView", "", -1},
    {"mnuViewGeometryToolbar", "&Geometry Toolbar", "mnuView", "", -1},
    {"mnuViewPartsSidebar", "&Parts Sidebar", "mnuView", "", -1},
    {"mnuViewMessageBar", "&Message Bar", "mnuView", "", -1},
    {"mnuViewZoomIntro", "-", "mnuView", "", -1},
    {"mnuViewZoom", "&Zoom...", "mnuView", "", -1},
    {"mnuWindow", "&Window", "", "", -1},
    {"mnuWindowCascade", "&Cascade", "mnuWindow", "", -1},
    {"mnuWindowTile", "&Tile", "mnuWindow", "", -1},
    {"mnuWindowArrangeIcon", "&Arrange Icons", "mnuWindow", "", -1},
    {"mnuHelp", "&Help", "", "", -1},
    {"mnuHelpSearch", "&Search For Help On...", "mnuHelp", "", -1},
    {"mnuHelpHowToUse", "&How To Use Help", "mnuHelp", "", -1},
    {"mnuHelpAboutIntro", "-", "mnuHelp", "", -1},
    {"mnuHelpAbout", "&About...", "mnuHelp", "", -1},
};

// Items whose dialogs and documents come with the editor's later parts.
const char* const LaterItems[] = {"mnuHelpSearch", "mnuHelpHowToUse"};

// The fixed nodes of a parts tree: part code, text, parent part code (-1: the root), expanded.
struct fixed_node {
    // The code is also the first number of the node's key, so it must be unique in the table. The
    // texts are not: "Title" stands under 5, 12 and 17.
    int part;
    const char* text;
    int parent;
    bool expanded;
};
// Each parent stands before its children, and buildPartsTree adds the rows in this order, naming
// the parent by its key. A new row must go below its parent's.
const fixed_node FixedNodes[] = {
    {0, "Graph", -1, true},
    {40, "Data", 0, false},
    {22, "Titles", 0, true},
    {23, "Main Title", 22, false},
    {24, "Subtitle", 22, false},
    {25, "Footnote", 22, false},
    {1, "Legend", 0, false},
    {3, "Axes", 0, true},
    {5, "Bottom X Axis", 3, true},
    {6, "Title", 5, false},
    {7, "Line", 5, false},
    {8, "Ticks", 5, false},
    {9, "Labels", 5, false},
    {10, "Top X Axis Line", 3, false},
    {11, "Y Axes", 3, true},
    {12, "Left Y Axis", 11, true},
    {13, "Title", 12, false},
    {14, "Line", 12, false},
    {15, "Ticks", 12, false},
    {16, "Labels", 12, false},
    {17, "Right Y Axis", 11, true},
    {18, "Title", 17, false},
    {19, "Line", 17, false},
    {20, "Ticks", 17, false},
    {21, "Labels", 17, false},
    {27, "Messages", 0, false},
    {28, "Lines", 0, false},
    {29, "Boxes", 0, false},
    {30, "Circles", 0, false},
    {35, "Grids", 0, true},
    {39, "X Grid", 35, false},
    {36, "Y Grids", 35, true},
    {37, "Left Y Grid", 36, false},
    {38, "Right Y Grid", 36, false},
    {32, "Cross Line", 0, false},
    {33, "Data Shading", 0, false},
    {34, "Data Background", 0, false},
};

// Adds a control and sets its rectangle in one step. T must be a class that fits the kind, as the
// two are given separately. A null container puts the control on the form itself, and index -1
// makes it a single control instead of an element of an array.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// The two bars are stacked, so the sidebar is first placed at 795 + 840 = 1635.
constexpr int TextBarHeight = 795;
constexpr int GeometryBarHeight = 840;
constexpr int SidebarWidth = 2415;
constexpr int MessageBarHeight = 315;
constexpr int KeyEnter = 13;
constexpr int KeyEscape = 27;

// A text field that names the edit-then-commit flag it keeps.
int EditedIndex(const std::string& name) {
    // Returns the field's slot in edited_. A name not listed here falls into slot 2, which belongs
    // to txtMarkerSize, so a further field needs a slot of its own.
    if (name == "cboTextFont") return 0;
    if (name == "txtTextSize") return 1;
    return 2;
}

}  // namespace

// Builds the key of a tree node. Group and series are moved up by one so that "none" becomes 0:
// part 27 with group 2 and no series gives "_27_3_0_". Any negative number counts as none.
// parsePartKey undoes this, so the two must change together.
std::string partKey(int part, int group, int series) {
    return "_" + std::to_string(part) + "_" + std::to_string(group < 0 ? 0 : group + 1) + "_" +
           std::to_string(series < 0 ? 0 : series + 1) + "_";
}

// Reads the three numbers between the underscores and moves group and series back down by one:
// "_27_3_0_" gives 27, 2 and -1. Numbers that are missing stay 0, so an empty key gives part 0
// with no group and no series.
void parsePartKey(const std::string& key, int& part, int& group, int& series) {
    int numbers[3] = {0, 0, 0};
    std::size_t at = key.find('_');
    for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        const std::size_t next = key.find('_', at + 1);
        // If no closing underscore follows, the count passed here runs past the end of the key and
        // substr takes what is left; the loop then stops. Text that is not a number reads as 0.
        numbers[i] = std::atoi(key.substr(at + 1, next - at - 1).c_str());
        at = next;
    }
    part = numbers[0];
    group = numbers[1] - 1;
    series = numbers[2] - 1;
}

// Finds the running program through its link in /proc and gives its name in capitals, ".EXE" and
// the day the file was last modified. Each step that fails gives an empty string, which leaves a
// blank line in the About panel.
std::string exeDateLine() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    struct stat st {};
    if (::stat(self.c_str(), &st) != 0) return "";
    std::tm local{};
    if (localtime_r(&st.st_mtime, &local) == nullptr) return "";
    // The format gives eight characters and the closing null, so 16 is enough.
    char date[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    return frontend::UpperCase(self.filename().string()) + ".EXE - " + date;
}

// Builds the About panel's four lines: version, program file, total memory and memory load. The
// load is the share that is not available, rounded: 8000000 KB in total with 6000000 available
// gives 25%.
std::string versionPanelText(const std::string& version) {
    const std::string first = "Version " + version;
    std::ifstream meminfo("/proc/meminfo");
    long total = -1, available = -1;
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream words(line);
        std::string key;
        long value = 0;
        // A line whose second word is not a number is skipped, so it cannot overwrite a figure
        // already found.
        if (!(words >> key >> value)) continue;
        if (key == "MemTotal:") total = value;
        if (key == "MemAvailable:") available = value;
    }
    // Both figures start at -1, so a missing file or a missing line ends here too. The test also
    // keeps the division below away from zero and the load between 0 and 100. The message then
    // replaces the whole panel, the version included.
    if (total <= 0 || available < 0 || available > total) return "No memory information";
    const long load =
        std::lround(100.0 * static_cast<double>(total - available) / static_cast<double>(total));
    // The space in front of a number that is not negative is what separates it from its label, as
    // "Total memory" and "Memory load" end without one.
    auto signed_text = [](long n) { return (n >= 0 ? " " : "") + std::to_string(n); };
    return first + "\n" + exeDateLine() + "\nTotal memory" + signed_text(total) +
           " KB\nMemory load" + signed_text(load) + "%";
}

// Needs the About form's design to be registered, which the MainWindow constructor does. The owner
// may be null; the box then keeps its own icon.
void showAbout(const std::string& name, const std::string& version, ui::Form* owner) {
    ui::Form& about = ui::App().LoadForm(AboutFormName);
    about.caption = "About " + name;
    about.Get("lblProgram").caption = name;
    if (owner != nullptr) about.icon = owner->icon;
    about.Get("pnlMemory").caption = versionPanelText(version);
    // The box is modal, so the unload below runs only after the OK button has hidden it.
    about.Show(true);
    ui::App().Unload(about);
}

namespace {

void DesignAbout(ui::Form& form) {
    form.caption = "About";
    form.border_style = 3;
    form.Resize(5400, 3000);
    // Centred across, its top at a quarter of the height the screen leaves over.
    form.left = (ui::App().screen_width() - form.width()) / 2;
    // On a screen 12000 high, for example, the form of 3000 leaves 9000 and its top is set to
    // 2250.
    form.top = (ui::App().screen_height() - form.height()) / 4;
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "imgAbout", 240, 240, 720, 720);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblProgram", 1200, 240, 3960, 375);
    auto& memory =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlMemory", 1200, 720, 3960, 1320);
    memory.alignment = 0;
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 2100, 2280,
                                        1215, 375);
    ok.caption = "OK";
    // As both the default and the cancel button, OK answers Enter as well as Escape.
    ok.SetDefault(true);
    ok.SetCancel(true);
    // Only hides the form: showAbout still holds a reference to it and does the unloading.
    ok.events.Click = [&form] { form.Hide(); };
}

}  // namespace

// Makes the window known to the shared state and registers the designs of the forms it can open.
// The main form itself is not created until Load, and its design calls back into this object, so
// the object must still exist when the form is loaded.
MainWindow::MainWindow(ChartexState& state) : state_(state) {
    state_.mainNotifyee = this;
    state_.mainWindow = this;
    ui::App().RegisterForm(MainFormName, [this](ui::Form& form) { Design(form); });
    // The About design uses nothing of this object, so one registration serves every main window
    // and a second is skipped.
    if (!ui::App().HasDesign(AboutFormName)) ui::App().RegisterForm(AboutFormName, DesignAbout);
    RegisterSpoolerForms();
    registerPropertyDialogs(state_);
    registerDataDialogs(state_);
    registerFrillDialogs(state_);
    registerCircleDialog(state_);
    registerTickLabelDialogs(state_);
    registerTickMarkDialogs(state_);
    registerGridDialogs(state_);
    registerAxisDialogs(state_);
}

MainWindow::~MainWindow() {
    // Each pointer is cleared only while it still names this window, so a window that has taken
    // its place stays known.
    if (state_.mainNotifyee == this) state_.mainNotifyee = nullptr;
    if (state_.mainWindow == this) state_.mainWindow = nullptr;
    // The session outlives the window; it must not tell a window that is gone.
    if (state_.connection != nullptr && state_.connection->Notifyee() == this)
        state_.connection->SetNotifyee(nullptr);
}

// Loading the form runs Design and then OnLoad, which sets ended_ when the start fails. False
// tells the caller that there is no usable window.
bool MainWindow::Load() {
    form_ = &ui::App().LoadForm(MainFormName);
    return !ended_;
}

// The value passed is not used; the menus are refreshed from the shared state.
void MainWindow::SetIsConnected(bool) {
    refreshSessionMenus(state_);
}

// Gives null before the form is loaded and for an index that has no tree, so callers test the
// result. Index 0 is the hidden element made with the form, not a graph's tree.
ui::TreeView* MainWindow::Tree(int index) const {
    if (form_ == nullptr) return nullptr;
    return static_cast<ui::TreeView*>(form_->Find("treeParts", index));
}

// Creates all the menu items first and then attaches their commands, since each handler is
// attached by looking its item up by name. Commands that need a session or the open graphs test
// for them when clicked, as either can be null.
void MainWindow::DesignMenus(ui::Form& form) {
    for (const menu_item& m : MenuTree) {
        auto& menu = form.Add<ui::Menu>(ui::ControlKind::Menu, m.name, m.index);
        menu.caption = m.caption;
        menu.parent = m.parent;
        menu.shortcut = m.shortcut;
    }
    for (const char* name : LaterItems)
        form.Get(name).SetEnabled(false);
    WireGraphCommands(form);
    // Exit goes through the ordinary unload, so the QueryUnload handler can still keep the window
    // open.
    form.Get("mnuFileExit").events.Click = [&form] { ui::App().Unload(form); };
    form.Get("mnuSessionProperties").events.Click = [this] {
        if (state_.connection != nullptr) state_.connection->ShowProperties();
    };
    form.Get("mnuSessionConnect").events.Click = [this] {
        if (state_.connection != nullptr) state_.connection->Connect(true);
    };
    form.Get("mnuSessionDisconnect").events.Click = [this] {
        if (state_.connection != nullptr) state_.connection->Disconnect(false);
    };
    form.Get("mnuSessionOptions").events.Click = [this] { showOptionsDialog(state_); };
    form.Get("mnuSessionSettings").events.Click = [this] {
        // The settings dialog takes the connection by reference, so without one there is nothing
        // to show.
        if (state_.connection == nullptr) return;
        // A new range or other banks change what the open graphs show.
        if (showSettingsDialog(*state_.connection) && state_.graphs != nullptr)
            state_.graphs->retrieveAllGraphs();
    };
    form.Get("mnuSessionMultiGraph").events.Click = [this] {
        if (state_.connection != nullptr) showMultiGraphDialog(*state_.connection);
    };
    form.Get("mnuSessionCommand").events.Click = [this] {
        if (state_.connection != nullptr && state_.spooler)
            state_.spooler->Execute(*state_.connection);
        // Retrieving the open graphs again comes with the graph windows.
    };
    // Before the Edit menu drops down: the text commands follow the part's text field, undo
    // and redo the current graph's undo ring.
    form.Get("mnuEdit").events.Click = [this] {
        const bool field = form_->Get("txtTextString").EffectivelyEnabled();
        const OpenGraphType* graph =
            state_.graphs != nullptr ? state_.graphs->currentGraph() : nullptr;
        form_->Get("mnuEditUndo").SetEnabled(graph != nullptr && canUndo(graph->Undo));
        form_->Get("mnuEditRedo").SetEnabled(graph != nullptr && canRedo(graph->Undo));
        for (const char* name : {"mnuEditCut", "mnuEditCopy", "mnuEditDelete"})
            form_->Get(name).SetEnabled(field);
        // Paste needs text on the clipboard in addition to an enabled field. It is tested each
        // time the menu opens, because the clipboard can change at any moment.
        form_->Get("mnuEditPaste").SetEnabled(field && ui::TheClipboard().HasFormat(ui::ClipText));
    };
    // Looks the field up at each click. The handlers below take a copy of this small function,
    // because the local one ends with this method.
    auto text_field = [this]() -> ui::TextBox& { return form_->Get<ui::TextBox>("txtTextString"); };
    form.Get("mnuEditUndo").events.Click = [this] {
        if (state_.graphs != nullptr) state_.graphs->undo();
    };
    form.Get("mnuEditRedo").events.Click = [this] {
        if (state_.graphs != nullptr) state_.graphs->redo();
    };
    form.Get("mnuEditCopyPicture").events.Click = [this] {
        if (state_.graphs != nullptr) editCopyPicture(*state_.graphs);
    };
    form.Get("mnuFileSavePicture").events.Click = [this] {
        if (state_.graphs != nullptr) fileSavePicture(*state_.graphs);
    };
    form.Get("mnuFileSavePictureAs").events.Click = [this] {
        if (state_.graphs != nullptr) fileSavePictureAs(*state_.graphs);
    };
    form.Get("mnuFilePrint").events.Click = [this] {
        if (state_.graphs != nullptr) printGraphs(*state_.graphs);
    };
    form.Get("mnuEditCut").events.Click = [text_field] { text_field().Cut(); };
    form.Get("mnuEditCopy").events.Click = [text_field] { text_field().Copy(); };
    form.Get("mnuEditPaste").events.Click = [text_field] { text_field().Paste(); };
    // Replaces the selection with nothing, which unlike Cut leaves the clipboard alone.
    form.Get("mnuEditDelete").events.Click = [text_field] { text_field().SetSelText(""); };
    form.Get("mnuViewTextToolbar").events.Click = [this] { toggleTextBar(state_); };
    // Every engine call makes and unloads a wait dialog, and the session's dialogs unload when
    // they close: once a session command is over, nothing of them is running, so they are freed
    // here rather than piling up for the program's whole life.
    for (const char* name :
         {"mnuSessionProperties", "mnuSessionConnect", "mnuSessionDisconnect", "mnuSessionCommand",
          "mnuSessionOptions", "mnuSessionSettings", "mnuSessionMultiGraph"}) {
        // Wraps handlers that are already attached, so this loop must come after the assignments
        // of all seven commands. A name without a handler would leave an empty function to be
        // called.
        auto& handler = form.Get(name).events.Click;
        handler = [run = std::move(handler)] {
            run();
            // Runs after the command has returned, when its own dialogs are no longer in use.
            ui::App().CollectUnloaded();
        };
    }
    form.Get("mnuViewGeometryToolbar").events.Click = [this] { toggleGeometryBar(state_); };
    form.Get("mnuViewPartsSidebar").events.Click = [this] { togglePartsBar(state_); };
    form.Get("mnuViewMessageBar").events.Click = [this] { toggleMessageBar(state_); };
    // The help index and the help on help both open the program's help.
    form.Get("mnuHelpSearch").events.Click = [] { ui::ShowHelp(0); };
    form.Get("mnuHelpHowToUse").events.Click = [] { ui::ShowHelp(0); };
    form.Get("mnuHelpAbout").events.Click = [this] {
        showAbout("Quorin Graph", ProgramVersion, form_);
    };
}

// Builds the bars, the sidebar and the message bar, then wires the fields that commit their edits.
// The wiring finds its controls through form_, so form_ must be set and the controls must exist
// before it starts.
void MainWindow::DesignBars(ui::Form& form) {
    auto& text = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlText", 0, 0, form.width(),
                                  TextBarHeight);
    // Places a control on the given bar and returns it as a plain control. Callers that need a
    // text box or combo box cast the result, so the kind they pass has to match the cast.
    auto add = [&](ui::ControlKind kind, const std::string& name, int left, int top, int width,
                   int height, ui::Control& bar, const char* caption = "") -> ui::Control& {
        auto& c = Place<ui::Control>(form, kind, name, left, top, width, height, &bar);
        c.caption = caption;
        // Each control on the two format bars starts disabled; FormatBars is asked for their state
        // once the window has loaded.
        c.SetEnabled(false);
        return c;
    };
    add(ui::ControlKind::Label, "lblText", 60, 90, 480, 255, text, "Text:");
    auto& font = static_cast<ui::ComboBox&>(
        add(ui::ControlKind::ComboBox, "cboTextFont", 600, 60, 2200, 315, text));
    font.sorted = true;
    static_cast<ui::TextBox&>(
        add(ui::ControlKind::TextBox, "txtTextSize", 2860, 60, 600, 315, text))
        .SetText("40");
    add(ui::ControlKind::ComboBox, "cboTextColor", 3520, 60, 1300, 315, text);
    add(ui::ControlKind::PictureBox, "picTextColor", 4860, 60, 315, 315, text);
    // A running position for the row of buttons. Three steps of 345 lead from 5240 to 6275, the
    // gap of 120 to 6395 and three more steps to 7430, from which the separator and the last two
    // buttons are measured.
    int left = 5240;
    for (const auto& [name, caption] :
         {std::pair{"chkTextBold", "B"}, {"chkTextItalic", "I"}, {"chkTextUnderline", "U"}}) {
        add(ui::ControlKind::PictureButton, name, left, 60, 330, 330, text, caption);
        left += 345;
    }
    left += 120;
    for (const auto& [name, caption] :
         {std::pair{"optTextLeft", "L"}, {"optTextCenter", "C"}, {"optTextRight", "R"}}) {
        add(ui::ControlKind::PictureButton, name, left, 60, 330, 330, text, caption);
        left += 345;
    }
    add(ui::ControlKind::Frame, "fraVertical", left + 60, 30, 30, 375, text);
    add(ui::ControlKind::PictureButton, "chkNotUsed", left + 180, 60, 330, 330, text, "N");
    add(ui::ControlKind::PictureButton, "chkLocked", left + 525, 60, 330, 330, text, "K");
    auto& ok =
        add(ui::ControlKind::CommandButton, "btnTextStringOK", 60, 420, 330, 315, text, "OK");
    // The OK and X buttons stay hidden until the text is edited. WireTextString uses their
    // visibility as the sign that an edit is pending.
    ok.visible = false;
    auto& cancel =
        add(ui::ControlKind::CommandButton, "btnTextStringCancel", 400, 420, 330, 315, text, "X");
    cancel.visible = false;
    add(ui::ControlKind::TextBox, "txtTextString", 760, 420, 8000, 315, text);

    auto& geometry = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlGeometry", 0,
                                      TextBarHeight, form.width(), GeometryBarHeight);
    add(ui::ControlKind::Label, "lblGeoEdge", 60, 90, 600, 255, geometry, "Edge:");
    add(ui::ControlKind::ComboBox, "cboEdgeStyle", 680, 60, 1100, 315, geometry);
    add(ui::ControlKind::ComboBox, "cboEdgeWeight", 1800, 60, 800, 315, geometry);
    add(ui::ControlKind::PictureBox, "picEdgeColor", 2620, 60, 315, 315, geometry);
    add(ui::ControlKind::ComboBox, "cboEdgeColor", 2960, 60, 1300, 315, geometry);
    add(ui::ControlKind::Label, "lblGeoMarker", 4400, 90, 700, 255, geometry, "Marker:");
    add(ui::ControlKind::ComboBox, "cboMarkerSymbol", 5120, 60, 1100, 315, geometry);
    static_cast<ui::TextBox&>(
        add(ui::ControlKind::TextBox, "txtMarkerSize", 6240, 60, 600, 315, geometry))
        .SetText("40");
    add(ui::ControlKind::Label, "lblGeoFace", 60, 480, 600, 255, geometry, "Face:");
    add(ui::ControlKind::ComboBox, "cboFacePattern", 680, 450, 1100, 315, geometry);
    add(ui::ControlKind::PictureBox, "picFaceForeground", 1800, 450, 315, 315, geometry);
    add(ui::ControlKind::ComboBox, "cboFaceForeground", 2140, 450, 1300, 315, geometry);
    add(ui::ControlKind::Label, "lblGeoShadow", 4400, 480, 700, 255, geometry, "Shadow:");
    add(ui::ControlKind::ComboBox, "cboShadowStyle", 5120, 450, 1100, 315, geometry);
    add(ui::ControlKind::ComboBox, "cboShadowDistance", 6240, 450, 800, 315, geometry);

    auto& parts = Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picParts", 0,
                                        TextBarHeight + GeometryBarHeight, SidebarWidth, 3000);
    // Element 0 of the treeParts array. It stays hidden, and each graph's tree is loaded as a
    // further element of the same array. Its width is 2415 - 165 = 2250.
    auto& tree = Place<ui::TreeView>(form, ui::ControlKind::TreeView, "treeParts", 60, 60,
                                     SidebarWidth - 165, 2800, &parts, 0);
    tree.visible = false;

    auto& message =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlMessage", 0,
                         form.height() - MessageBarHeight, form.width(), MessageBarHeight);
    // The bars stand around the graph windows' area, not over it.
    text.align = 1;
    geometry.align = 1;
    parts.align = 3;
    message.align = 2;
    auto& name = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlGraphName", 30, 30,
                                  form.width() - 60, MessageBarHeight - 60, &message);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblGraphName", 60, 15, form.width() - 180, 225,
                     &name)
        .visible = false;

    for (const char* field : {"cboTextFont", "txtTextSize", "txtMarkerSize"})
        WireEditThenCommit(field);
    WireTextString();
}

// Gives a field an edit that takes effect only when it is finished. Typing sets the field's flag,
// Enter or leaving the field applies the value, and Escape shows the part's stored style again.
// applyBarField and showPartStyle may be unset, so both are tested before they are called.
void MainWindow::WireEditThenCommit(const std::string& name) {
    ui::Control& field = form_->Get(name);
    const int flag = EditedIndex(name);
    field.events.GotFocus = [this, flag] { edited_[flag] = false; };
    field.events.Change = [this, flag] {
        // Values the program itself puts in the field while suppress is set must not count as
        // edits, or merely showing a part's style would apply it again.
        if (!state_.suppress) edited_[flag] = true;
    };
    auto commit = [this, flag, name] {
        // Enter clears the flag after applying, so leaving the field afterwards does not apply the
        // same value a second time.
        if (edited_[flag] && applyBarField) applyBarField(name);
        edited_[flag] = false;
    };
    field.events.LostFocus = [this, flag, name] {
        if (edited_[flag] && applyBarField) applyBarField(name);
    };
    field.events.KeyDown = [this, flag, commit, &field](int& key, int) {
        if (key == KeyEnter) {
            commit();
        } else if (key == KeyEscape) {
            // The flag is cleared only after the old style has been shown, so a change event
            // raised by showing it leaves no edit behind.
            if (edited_[flag] && showPartStyle) showPartStyle();
            edited_[flag] = false;
        } else {
            return;
        }
        // Selects the whole text, so that the next typing replaces it. The cast is valid only for
        // a text box, and the font field is a combo box.
        if (field.kind() == ui::ControlKind::TextBox) {
            auto& box = static_cast<ui::TextBox&>(field);
            box.SetSelStart(0);
            box.SetSelLength(static_cast<int>(box.text().size()));
        }
        // Setting the key to 0 marks it as handled. Other keys have returned above and pass
        // through unchanged.
        key = 0;
    };
    if (name == "cboTextFont") {
        // A font chosen from the list is a change followed by Enter.
        field.events.Click = [this, flag, commit] {
            if (state_.suppress) return;
            // The commit does nothing while the flag is clear, and a click in the list need not
            // have set it.
            edited_[flag] = true;
            commit();
        };
    }
}

// Treats the text field as one edit that stays open until it is accepted or dropped. The first
// change shows the two buttons; Enter, OK or moving the focus elsewhere accepts, while Escape or X
// drops the edit.
void MainWindow::WireTextString() {
    auto& field = form_->Get<ui::TextBox>("txtTextString");
    auto& ok = form_->Get("btnTextStringOK");
    auto& cancel = form_->Get("btnTextStringCancel");
    auto finish = [this](bool accepted) {
        // The buttons are hidden before finishTextString is called. Hidden means that no edit is
        // pending, so a focus event raised during that call cannot finish the edit twice.
        form_->Get("btnTextStringOK").visible = false;
        form_->Get("btnTextStringCancel").visible = false;
        if (finishTextString) finishTextString(accepted);
    };
    field.events.Change = [this, &ok, &cancel] {
        // Only the first change of an edit gets past this line, and text set by the program does
        // not start one.
        if (state_.suppress || ok.visible) return;
        ok.visible = true;
        cancel.visible = true;
        // DesignBars created the buttons disabled, so making them visible would not be enough to
        // let them be clicked.
        ok.SetEnabled(true);
        cancel.SetEnabled(true);
    };
    field.events.KeyDown = [&ok, finish](int& key, int) {
        // With no edit pending, Enter and Escape are left to their usual handling.
        if (!ok.visible || (key != KeyEnter && key != KeyEscape)) return;
        finish(key == KeyEnter);
        key = 0;
    };
    field.events.LostFocus = [this, &ok, &cancel, finish] {
        ui::Control* to = form_->active_control();
        // A click on either button first takes the focus from the field. Without this exception,
        // clicking X would accept the text before its own handler could drop it.
        if (ok.visible && to != &ok && to != &cancel) finish(true);
    };
    ok.events.Click = [finish] { finish(true); };
    cancel.events.Click = [finish] { finish(false); };
}

void MainWindow::Design(ui::Form& form) {
    // Must come first, since the wiring done by DesignMenus and DesignBars looks controls up
    // through form_.
    form_ = &form;
    form.caption = "Quorin Graph";
    form.is_mdi_parent = true;
    form.left = state_.settings.Left;
    form.top = state_.settings.Top;
    form.Resize(state_.settings.Width, state_.settings.Height);
    DesignMenus(form);
    DesignBars(form);
    form.events.Load = [this] { OnLoad(); };
    // Attached only after the menus and bars exist, because OnResize fetches them by name.
    form.events.Resize = [this] { OnResize(); };
    // Closing the window ends a live session first. If the session is still connected after the
    // attempt, the unload is cancelled and the window stays open.
    form.events.QueryUnload = [this](bool& cancel, int) {
        QuorinConnection* c = state_.connection;
        if (c == nullptr || !c->IsConnected()) return;
        c->Disconnect(false);
        cancel = c->IsConnected();
    };
    form.events.Unload = [this](bool&) {
        // When the start failed, ended_ is set and there is no started program to shut down.
        if (!ended_) shutDown(state_);
        state_.main = nullptr;
    };
}

// Connects the File commands that act on the open graphs, together with the template and zoom
// dialogs. It runs inside DesignMenus, after the items have been added.
void MainWindow::WireGraphCommands(ui::Form& form) {
    for (const char* name : {"mnuFileNew", "mnuFileOpen"})
        form.Get(name).SetEnabled(state_.graphs != nullptr);
    // The handler looks for the graphs at each click and does nothing if there are none, so the
    // commands passed in can rely on a valid reference.
    auto on = [this, &form](const char* name, std::function<void(OpenGraphs&)> act,
                            int index = -1) {
        form.Get(name, index).events.Click = [this, act = std::move(act)] {
            if (state_.graphs != nullptr) act(*state_.graphs);
        };
    };
    form.Get("mnuFileTemplate").events.Click = [this] { showTemplateDialog(state_); };
    form.Get("mnuViewZoom").events.Click = [this] { showZoomDialog(state_); };
    on("mnuFileNew", [](OpenGraphs& g) { g.createGraphFromTemplate(); });
    on("mnuFileOpen", [](OpenGraphs& g) { g.openGraphCommand(); });
    // The current window is read at the moment of the click, not when the menu is built, so the
    // command acts on the graph that is then in front.
    on("mnuFileClose", [this](OpenGraphs& g) { g.closeWindow(state_.currentWindow); });
    on("mnuFileSave", [this](OpenGraphs& g) { g.saveGraph(state_.currentWindow); });
    on("mnuFileSaveAs", [this](OpenGraphs& g) { g.saveGraphAs(state_.currentWindow); });
    on("mnuFileRetrieveData", [](OpenGraphs& g) { g.retrieveData(); });
    // Each of the four items keeps its own copy of n, which is both its index in the menu array
    // and the number of the recent file it opens.
    for (int n = 0; n < 4; ++n)
        on(
            "mnuRecentFile", [n](OpenGraphs& g) { g.openRecentFile(n); }, n);
}

// Starts the program behind the form that Design has built, then brings up the bars, the first
// graph and the saved window position, in that order.
void MainWindow::OnLoad() {
    state_.main = form_;
    form_->help_context_id = 72;
    // Any result other than 0 ends the start here. Load then reports false, and the unload handler
    // skips shutDown.
    if (startUp(state_) != 0) {
        ended_ = true;
        return;
    }
    refreshMenusAndBars(state_);
    refreshRecentFileMenu(state_);
    // FormatBars works on this window's controls, so it is created only now that they exist. Its
    // lists are filled before the bars are enabled.
    bars_ = std::make_unique<FormatBars>(*this, state_);
    bars_->fillToolbarLists();
    bars_->enableFormatBars(0);
    // The program starts with a new graph; a command typed in the command window may change
    // what every graph shows.
    if (state_.graphs != nullptr) {
        // Set before the first graph is made. The handler tests the graphs again, because they may
        // be gone when a later command finishes.
        state_.spooler->afterCommand = [this] {
            if (state_.graphs != nullptr) state_.graphs->retrieveAllGraphs();
        };
        state_.graphs->createGraphFromTemplate();
    }
    // The calls below can each raise a resize event, and OnResize would then write a half-restored
    // rectangle over the settings still being read. The flag holds that back.
    loading_ = true;
    // The size is restored while the window is normal and the saved state is applied last, so
    // leaving a maximized state returns to the saved rectangle.
    form_->SetWindowState(ui::WindowNormal);
    form_->left = state_.settings.Left;
    form_->top = state_.settings.Top;
    form_->Resize(state_.settings.Width, state_.settings.Height);
    form_->SetWindowState(state_.settings.WindowState);
    loading_ = false;
    form_->Get("mnuFormatFrillOval").visible = state_.settings.Circles;
    // The first graph made from the template comes with the graph windows.
}

// Fits the bars and sidebar to the form's new size and then records the position. The sidebar's
// height depends on the message bar's top, so the message bar is placed first.
void MainWindow::OnResize() {
    if (form_ == nullptr) return;
    // The bars follow the window's width; the message bar its bottom.
    const int width = form_->width();
    form_->Get("pnlText").width = width;
    form_->Get("pnlGeometry").width = width;
    auto& message = form_->Get("pnlMessage");
    message.width = width;
    // A form lower than the bar would give a negative top: a height of 200 less 315 is -115, which
    // becomes 0.
    message.top = std::max(0, form_->height() - MessageBarHeight);
    auto& parts = form_->Get("picParts");
    // The sidebar fills the space down to the message bar: with a message top of 8685 and its own
    // top at 1635, its height is 7050.
    parts.height = std::max(0, message.top - parts.top);
    LayOutSidebar();
    // Only the normal rectangle is remembered. The size of a minimized or maximized window would
    // otherwise be restored as its normal one.
    if (form_->window_state() == ui::WindowNormal && !loading_) {
        state_.settings.Left = form_->left;
        state_.settings.Top = form_->top;
        state_.settings.Width = form_->width();
        state_.settings.Height = form_->height();
    }
}

// Sizes the active tree alone. Nothing is done for a minimized window or while active_tree_ is 0,
// which means that no tree is shown.
void MainWindow::LayOutSidebar() {
    if (form_->window_state() == ui::WindowMinimized || active_tree_ == 0) return;
    ui::TreeView* tree = Tree(active_tree_);
    if (tree == nullptr) return;
    const auto& parts = form_->Get("picParts");
    // Leaves the tree's own offset free on both sides and 45 more: 2415 - 2 * 60 - 45 = 2250, the
    // width the first tree was designed with.
    tree->width = std::max(0, parts.width - 2 * tree->left - 45);
    tree->height = std::max(0, parts.height - 2 * tree->top - 45);
}

// Loads a new element of the tree array, fills it with the fixed nodes and returns its index. That
// index is the handle the other tree methods take. The tree stays hidden until activatePartsTree
// is called with it.
int MainWindow::buildPartsTree() {
    ++tree_count_;
    auto& tree = static_cast<ui::TreeView&>(form_->LoadElement("treeParts", tree_count_));
    tree.visible = true;
    tree.ClearNodes();
    for (const fixed_node& n : FixedNodes) {
        // Part 30 is left out when circles are switched off. It has no children in the table, so
        // no later row looks for it as a parent.
        if (n.part == 30 && !state_.settings.Circles) continue;
        auto& node = tree.AddNode(n.parent < 0 ? "" : partKey(n.parent), partKey(n.part), n.text);
        node.expanded = n.expanded;
    }
    // The data and frill lists are filled from the graph's specification by its window.
    const int index = tree_count_;
    // The handler keeps its own copy of the index, as tree_count_ moves on when further trees are
    // built.
    tree.events.NodeClick = [this, index](const std::string& key) {
        int part = 0, group = 0, series = 0;
        parsePartKey(key, part, group, series);
        // Circles may have been switched off since this tree was built, and its node would still
        // be there to click.
        if (part == 30 && !state_.settings.Circles) return;
        // The tree shown is the current window's: the node's part, with its frill (kept as the
        // node's group) or its group and series, becomes the window's selection.
        if (state_.graphs == nullptr || index != active_tree_) return;
        state_.graphs->selectContext(part, group, series,
                                     refEnableBars | refShowStyle | refMessageBar);
    };
    tree.events.MouseDown = [this](int button, int, int, int) {
        if (button == 1) last_expansion_ = 0;
    };
    tree.visible = false;
    return index;
}

// The argument is not used; the index returned is what ties the new tree to its caller.
int MainWindow::createPartsTree(int) {
    return buildPartsTree();
}

// Hides the tree shown so far and makes the given one active.
void MainWindow::activatePartsTree(int tree) {
    if (active_tree_ != 0) {
        if (ui::TreeView* old = Tree(active_tree_)) old->visible = false;
    }
    active_tree_ = tree;
    // A tree that was hidden during a resize still has its old size, because only the active one
    // is laid out. It is therefore fitted before it becomes visible.
    LayOutSidebar();
    if (ui::TreeView* now = Tree(tree)) now->visible = true;
}

void MainWindow::destroyPartsTree(int tree) {
    // Cleared before the element is unloaded, so that later layout and selection calls do not look
    // for a tree that is gone.
    if (tree == active_tree_) active_tree_ = 0;
    form_->UnloadElement("treeParts", tree);
    // The count falls only when the last tree goes. With trees 1 to 3, removing 3 frees that index
    // for the next tree, while removing 2 leaves a gap. The count is thus never below an index in
    // use, and a new tree cannot take one.
    if (tree == tree_count_) --tree_count_;
}

// Marks the node that matches the graph's selection, the opposite direction to the NodeClick
// handler.
void MainWindow::selectTreePart(int part, int group, int series, int frill) {
    // Part 2 has no node of its own, so the graph's root node stands for it.
    if (part == 2) part = 0;
    // For parts 27 to 30 the frill number takes the group's place in the key, as it does when a
    // node is clicked: part 28 with frill 2 looks for "_28_3_0_".
    if (part >= 27 && part <= 30) {
        group = frill;
        series = -1;
    }
    ui::TreeView* tree = Tree(active_tree_);
    const std::string key = partKey(part, group, series);
    // If the tree has no node with this key, the old selection stays.
    if (tree != nullptr && tree->HasNode(key)) tree->SetSelected(key);
}

}  // namespace quorin::chart
