// The editor's settings, recent files, font lists, start-up and shut-down, and the rules that
// enable its menus and show its bars.
#include "graph/editor/chartex_state.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "graph/editor/execute_spooler.h"
#include "graph/editor/picture_output.h"
#include "graph/editor/quorin_connection.h"
#include "graph/editor/srv_stub.h"
#include "platform/gfx/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

// The longest text a setting yields; readers add one for the terminator.
constexpr int LongestSettingText = 254;

// An integer key: a value that is not a whole number (a damaged line) takes the default.
int ReadIntSetting(const char* section, const char* key, int default_value) {
    // Read as text with an empty default, so a missing key and an empty value both end in
    // default_value.
    const std::string text = frontend::Trim(readSettingText(section, key, ""));
    if (text.empty()) return default_value;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The number must use up the whole text: "12x" stops at the x and gives the default. The range
    // is symmetric, so -2147483648 is refused as well.
    if (end == text.c_str() || *end != '\0' || value < -2147483647L || value > 2147483647L)
        return default_value;
    return static_cast<int>(value);
}

// Flags are stored as -1 for on and 0 for off, but another non-zero number also reads as on.
bool ReadFlagSetting(const char* section, const char* key, bool default_value) {
    return ReadIntSetting(section, key, default_value ? -1 : 0) != 0;
}

void WriteSetting(const char* section, const std::string& key, const std::string& value) {
    frontend::ProfileWriteString(section, key, value, SettingsFile);
}

void WriteFlagSetting(const char* section, const char* key, bool on) {
    WriteSetting(section, key, on ? "-1" : "0");
}

void WriteIntSetting(const char* section, const char* key, int value) {
    WriteSetting(section, key, std::to_string(value));
}

// Gives null when there is no main form or it lacks the control, so the helpers below quietly do
// nothing in that case. The index picks one item among controls sharing a name, as the recent file
// entries do.
ui::Control* MainControl(ChartexState& state, const std::string& name, int index = -1) {
    return state.main != nullptr ? state.main->Find(name, index) : nullptr;
}

void SetEnabled(ChartexState& state, const char* name, bool on) {
    if (ui::Control* c = MainControl(state, name)) c->SetEnabled(on);
}

void SetVisible(ChartexState& state, const char* name, bool on) {
    // Sets only the flag. The screen follows when FormChanged is called for the form, as ShowBar
    // does.
    if (ui::Control* c = MainControl(state, name)) c->visible = on;
}

void ShowBar(ChartexState& state, const char* bar, const char* menu, bool on) {
    SetVisible(state, bar, on);
    // The cast is unchecked, so the name passed as menu must belong to a ui::Menu.
    if (ui::Control* c = MainControl(state, menu)) static_cast<ui::Menu*>(c)->checked = on;
    if (state.main != nullptr) state.main->app().backend().FormChanged(*state.main);
}

// The form in which paths are compared; it is not what gets stored.
std::string Upper(const std::string& text) {
    return frontend::UpperCase(frontend::Trim(text));
}

}  // namespace

ChartexState::ChartexState() = default;
// Defined here because destroying the owned ExecuteSpooler needs its full type, which this file
// includes.
ChartexState::~ChartexState() = default;

std::string readSettingText(const std::string& section, const std::string& key,
                            const std::string& default_value) {
    std::string value;
    frontend::ProfileReadString(section, key, "", value, LongestSettingText + 1, SettingsFile);
    // A key stored with an empty value is treated like a missing one and gives the default.
    return value.empty() ? default_value : value;
}

bool hasFolderPart(const std::string& text) {
    // A colon or a backslash is enough: "C:gdp" and "a\gdp" count, a bare "gdp" does not.
    return text.find_first_of(":\\") != std::string::npos;
}

void readSettings(ChartexState& state) {
    EditorSettings& s = state.settings;
    for (int i = 0; i < 4; ++i)
        state.recentFiles[i] = readSettingText("Recent Files", std::to_string(i + 1), "");
    s.GeometryBar = ReadFlagSetting("DeskTop", "GeometryBar", true);
    s.TextBar = ReadFlagSetting("DeskTop", "TextBar", true);
    s.PartsBar = ReadFlagSetting("DeskTop", "PartsBar", true);
    s.MessageBar = ReadFlagSetting("DeskTop", "MessageBar", true);
    s.WindowState = ReadIntSetting("DeskTop", "WindowState", 0);
    // The form's present bounds become the defaults, so a first run without stored values keeps
    // the size the form was loaded with.
    if (state.main != nullptr) {
        s.Left = state.main->left;
        s.Top = state.main->top;
        s.Width = state.main->width();
        s.Height = state.main->height();
    }
    s.Left = ReadIntSetting("DeskTop", "Left", s.Left);
    s.Top = ReadIntSetting("DeskTop", "Top", s.Top);
    s.Width = ReadIntSetting("DeskTop", "Width", s.Width);
    s.Height = ReadIntSetting("DeskTop", "Height", s.Height);
    s.GraphWindowState = ReadIntSetting("DeskTop", "GraphWindowState", 2);
    // Stored as a whole percentage and used as a factor: 150 becomes 1.5.
    s.Zoom = ReadIntSetting("DeskTop", "Zoom", 100) / 100.0;
    s.AutoRetrieve = ReadFlagSetting("Options", "AutoRetrieve", true);
    s.AutoPicture = ReadFlagSetting("Options", "AutoPicture", false);
    s.AllowBlackBackground = ReadFlagSetting("Options", "AllowBlackBackground", false);
    s.DataAreaMouseMove = ReadFlagSetting("Options", "DataAreaMouseMove", false);
    s.BoxMouseMove = ReadFlagSetting("Options", "BoxMouseMove", true);
    s.LeaveBoxDataAreaYEmpty = ReadFlagSetting("Options", "LeaveBoxDataAreaYEmpty", true);
    s.LineMouseMove = ReadFlagSetting("Options", "LineMouseMove", true);
    s.LeaveLineDataAreaYEmpty = ReadFlagSetting("Options", "LeaveLineDataAreaYEmpty", true);
    s.MessageMouseMove = ReadFlagSetting("Options", "MessageMouseMove", true);
    s.LegendMouseMove = ReadFlagSetting("Options", "LegendMouseMove", false);
    // The drawing options come from the session and not from the settings file, so startUp has to
    // set the handle before it calls this.
    if (state.sessionHandle != 0)
        (void)graGetOptions(state.sessionHandle, state.renderOptions.data());
    s.Template = readSettingText("Options", "Template", "");
    // The Compatibility values are only read; writeSettings leaves them in the file as they are.
    s.Circles = ReadFlagSetting("Compatibility", "Circles", false);
    s.FontModifiers = ReadFlagSetting("Compatibility", "FontModifiers", true);
    s.NonWMF = ReadFlagSetting("Compatibility", "NonWMF", true);
    s.Quality = ReadIntSetting("JPEG", "Quality", 80);
}

void writeSettings(ChartexState& state) {
    EditorSettings& s = state.settings;
    // Stops at the first empty entry, since addRecentFile fills the list from the front.
    for (int i = 0; i < 4 && !state.recentFiles[i].empty(); ++i)
        WriteSetting("Recent Files", std::to_string(i + 1), state.recentFiles[i]);
    WriteFlagSetting("DeskTop", "GeometryBar", s.GeometryBar);
    WriteFlagSetting("DeskTop", "TextBar", s.TextBar);
    WriteFlagSetting("DeskTop", "PartsBar", s.PartsBar);
    WriteFlagSetting("DeskTop", "MessageBar", s.MessageBar);
    if (state.main != nullptr) {
        // Bounds are taken only from a window in its normal state. A maximized one keeps the
        // earlier values, so it has a sensible size to return to, while its state is stored in
        // either case.
        if (state.main->window_state() == ui::WindowNormal) {
            s.Left = state.main->left;
            s.Top = state.main->top;
            s.Width = state.main->width();
            s.Height = state.main->height();
        }
        s.WindowState = state.main->window_state();
    }
    WriteIntSetting("DeskTop", "WindowState", s.WindowState);
    WriteIntSetting("DeskTop", "Left", s.Left);
    WriteIntSetting("DeskTop", "Top", s.Top);
    WriteIntSetting("DeskTop", "Width", s.Width);
    WriteIntSetting("DeskTop", "Height", s.Height);
    WriteIntSetting("DeskTop", "GraphWindowState", s.GraphWindowState);
    // Rounded and not cut off, because a factor such as 1.15 times 100 comes out slightly below
    // 115 and would otherwise be stored as 114.
    WriteIntSetting("DeskTop", "Zoom", static_cast<int>(std::lround(s.Zoom * 100)));
    WriteFlagSetting("Options", "AutoRetrieve", s.AutoRetrieve);
    WriteFlagSetting("Options", "AutoPicture", s.AutoPicture);
    WriteFlagSetting("Options", "AllowBlackBackground", s.AllowBlackBackground);
    WriteFlagSetting("Options", "DataAreaMouseMove", s.DataAreaMouseMove);
    WriteFlagSetting("Options", "BoxMouseMove", s.BoxMouseMove);
    WriteFlagSetting("Options", "LeaveBoxDataAreaYEmpty", s.LeaveBoxDataAreaYEmpty);
    WriteFlagSetting("Options", "LineMouseMove", s.LineMouseMove);
    WriteFlagSetting("Options", "LeaveLineDataAreaYEmpty", s.LeaveLineDataAreaYEmpty);
    WriteFlagSetting("Options", "MessageMouseMove", s.MessageMouseMove);
    WriteFlagSetting("Options", "LegendMouseMove", s.LegendMouseMove);
    WriteSetting("Options", "Template", s.Template);
    WriteIntSetting("JPEG", "Quality", s.Quality);
}

void loadFontLists(ChartexState& state) {
    state.screenFonts = gfx::InstalledFamilies();
    for (short i = 0; i < 7; ++i) {
        // Zeroed for each entry, so without a session the seven names become empty. The last byte
        // is set to zero again after the call, so the text ends inside the buffer.
        char name[64] = {};
        short is_default = 0;
        if (state.sessionHandle != 0)
            (void)graGetFontMapping(state.sessionHandle, i, name, &is_default);
        name[sizeof name - 1] = '\0';
        state.fontTableNames[i] = name;
    }
}

void addRecentFile(ChartexState& state, const std::string& path) {
    // Case and surrounding blanks are ignored in the comparison, but the path is stored as given.
    const std::string wanted = Upper(path);
    int found = 3;  // none matches: the oldest entry goes
    for (int n = 0; n < 4; ++n) {
        if (Upper(state.recentFiles[n]) == wanted) {
            found = n;
            break;
        }
    }
    // Moves the entries before the found one down by one and overwrites it. With A, B, C, D,
    // opening C gives C, A, B, D, and opening a new E gives E, A, B, C.
    for (int n = found; n > 0; --n)
        state.recentFiles[n] = state.recentFiles[n - 1];
    state.recentFiles[0] = path;
    refreshRecentFileMenu(state);
}

void refreshRecentFileMenu(ChartexState& state) {
    for (int n = 0; n < 4; ++n) {
        ui::Control* item = MainControl(state, "mnuRecentFile", n);
        if (item == nullptr) continue;
        // The ampersand makes the digit the item's access key, so the first entry reads "&1 " and
        // then the path.
        item->caption = "&" + std::to_string(n + 1) + " " + state.recentFiles[n];
        item->visible = !state.recentFiles[n].empty();
    }
    // The separator above the list shows with it.
    SetVisible(state, "mnuFileRecentFilesIntro", !state.recentFiles[0].empty());
}

// Returns 0 when the editor is ready, 1 when there is no usable connection and 2 when the drawing
// session cannot be started. The order matters, because later steps ask the session for their
// values.
std::int16_t startUp(ChartexState& state) {
    state.helpFile = ProgramFolder() + "/Chartex.Hlp";
    ui::SetHelpFile(state.helpFile);
    // Checked before anything is created, so this return leaves nothing to undo.
    if (state.connection == nullptr || !state.connection->IsConnectable()) return 1;
    state.spooler = std::make_unique<ExecuteSpooler>();
    // The connection gets a bare pointer while the state keeps ownership, so shutDown must detach
    // the spooler before freeing it.
    state.connection->SetSpooler(state.spooler.get());
    state.connection->SetNotifyee(state.mainNotifyee);
    GraHandle session = 0;
    if (graBegin(&session) != 0 || session == 0) {
        platform::ShowMessageBox("Error in starting graph drawing session.", ProgramTitle,
                                 platform::BoxOk);
        // With a zero handle shutDown passes over graEnd but still detaches the spooler and the
        // notifyee.
        state.sessionHandle = 0;
        shutDown(state);
        return 2;
    }
    // Stored before readSettings and loadFontLists, which query the session only when the handle
    // is not zero.
    state.sessionHandle = session;
    state.connection->SetGraphSession(static_cast<std::int32_t>(session));
    state.openGraphCount = 0;
    state.currentWindow = state.currentGraph = -1;
    // -1 stands for nothing selected, because 0 is a valid index.
    state.selectedGroup = state.selectedSeries = state.selectedFrill = state.selectedPart = -1;
    state.partStates.fill(0);
    state.untitledCount = 0;
    readSettings(state);
    (void)graGetDefaults(state.sessionHandle, state.renderDefaults.data());
    loadFontLists(state);
    // Comes last, when the spooler, the notifyee and the session are in place. The result is 0
    // whether or not a connection comes about.
    state.connection->Connect(false);
    return 0;
}

// Takes things down from the users to what they use: the connection and the picture saver let go
// of the session before it ends, and the connection lets go of the spooler before it is freed.
void shutDown(ChartexState& state) {
    writeSettings(state);
    if (state.connection != nullptr) state.connection->SetGraphSession(0);
    // The picture saver's page goes before the session that holds it.
    if (theMetafileSaver().Session() != 0) theMetafileSaver().SetSession(0);
    if (state.sessionHandle != 0) {
        if (graEnd(state.sessionHandle) != 0)
            platform::ShowMessageBox("Error in ending graph drawing session.", ProgramTitle,
                                     platform::BoxOk);
        // Cleared even when graEnd reported an error, so a second call does not end the same
        // session twice.
        state.sessionHandle = 0;
    }
    if (state.connection != nullptr) {
        state.connection->SetNotifyee(nullptr);
        state.connection->SetSpooler(nullptr);
    }
    state.spooler.reset();
}

void refreshSessionMenus(ChartexState& state) {
    const bool connected = state.connection != nullptr && state.connection->IsConnected();
    SetEnabled(state, "mnuSessionConnect", !connected);
    SetEnabled(state, "mnuSessionDisconnect", connected);
    SetEnabled(state, "mnuSessionCommand", connected);
    SetEnabled(state, "mnuSessionSettings", connected);
    SetEnabled(state, "mnuSessionMultiGraph", connected);
    // Needs both a connection and an open graph. refreshFileMenus applies the same rule, so the
    // item is right whichever of the two runs after a change.
    SetEnabled(state, "mnuFileRetrieveData", connected && state.openGraphCount > 0);
    if (state.main != nullptr) state.main->app().backend().FormChanged(*state.main);
}

void refreshFileMenus(ChartexState& state) {
    const bool open = state.openGraphCount > 0;
    for (const char* name : {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFileSavePicture",
                             "mnuFileSavePictureAs", "mnuFilePrint", "mnuViewZoom"})
        SetEnabled(state, name, open);
    // These menus disappear altogether without an open graph, while the items above are only
    // greyed.
    for (const char* name : {"mnuEdit", "mnuFormat", "mnuWindow"})
        SetVisible(state, name, open);
    const bool connected = state.connection != nullptr && state.connection->IsConnected();
    SetEnabled(state, "mnuFileRetrieveData", open && connected);
}

void refreshMenusAndBars(ChartexState& state) {
    refreshSessionMenus(state);
    refreshFileMenus(state);
    // The bars come after the menus because each show call also reports the form as changed, which
    // refreshFileMenus does not do itself.
    showGeometryBar(state);
    showTextBar(state);
    showMessageBar(state);
    showPartsBar(state);
}

void showGeometryBar(ChartexState& state) {
    ShowBar(state, "pnlGeometry", "mnuViewGeometryToolbar", state.settings.GeometryBar);
}
void showTextBar(ChartexState& state) {
    ShowBar(state, "pnlText", "mnuViewTextToolbar", state.settings.TextBar);
}
void showMessageBar(ChartexState& state) {
    ShowBar(state, "pnlMessage", "mnuViewMessageBar", state.settings.MessageBar);
}
void showPartsBar(ChartexState& state) {
    ShowBar(state, "picParts", "mnuViewPartsSidebar", state.settings.PartsBar);
}
void toggleGeometryBar(ChartexState& state) {
    // The setting is flipped and the bar then drawn from it, so the menu's check mark, the bar and
    // what writeSettings stores agree. The other toggles work the same way.
    state.settings.GeometryBar = !state.settings.GeometryBar;
    showGeometryBar(state);
}
void toggleTextBar(ChartexState& state) {
    state.settings.TextBar = !state.settings.TextBar;
    showTextBar(state);
}
void toggleMessageBar(ChartexState& state) {
    state.settings.MessageBar = !state.settings.MessageBar;
    showMessageBar(state);
}
void togglePartsBar(ChartexState& state) {
    state.settings.PartsBar = !state.settings.PartsBar;
    showPartsBar(state);
}

}  // namespace quorin::chart
