// mdlChartex: the graph editor's application-wide state. Owns the settings kept in CHARTEX.INI
// (read once at start-up, written once at shut-down), the renderer session and its records,
// the font lists, the recent-file list and the visibility of the main window's four bars.
// Forms read and write it directly; the main window's menus and bars follow it through the
// refresh routines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/frame/plotcore.h"

namespace quorin::ui {
class Form;
}

namespace quorin::chart {

class QuorinConnection;
class ExecuteSpooler;
class ConnectionNotifyee;
class OpenGraphs;
class MainWindow;

inline constexpr const char* SettingsFile = "CHARTEX.INI";
inline constexpr std::size_t OptionsRecordSize = 276;
inline constexpr std::size_t DefaultsRecordSize = 28;
inline constexpr int PartCount = 48;

// One field per key of CHARTEX.INI that the editor owns, named as the key.
struct EditorSettings {
    bool GeometryBar = true;
    bool TextBar = true;
    bool PartsBar = true;
    bool MessageBar = true;
    int WindowState = 0;
    int Left = 1095, Top = 1785, Width = 10740, Height = 6060;
    int GraphWindowState = 2;
    double Zoom = 1.0;
    bool AutoRetrieve = true;
    bool AutoPicture = false;
    bool AllowBlackBackground = false;
    bool DataAreaMouseMove = false;
    bool BoxMouseMove = true;
    bool LeaveBoxDataAreaYEmpty = true;
    bool LineMouseMove = true;
    bool LeaveLineDataAreaYEmpty = true;
    bool MessageMouseMove = true;
    bool LegendMouseMove = false;
    std::string Template;
    bool Circles = false;
    bool FontModifiers = true;
    bool NonWMF = true;
    int Quality = 80;
};

struct ChartexState {
    ChartexState();
    ~ChartexState();
    ChartexState(const ChartexState&) = delete;
    ChartexState& operator=(const ChartexState&) = delete;

    GraHandle sessionHandle = 0;
    EditorSettings settings;
    std::array<unsigned char, OptionsRecordSize> renderOptions{};
    std::array<unsigned char, DefaultsRecordSize> renderDefaults{};
    std::vector<std::string> screenFonts;
    std::array<std::string, 7> fontTableNames;
    // Index 0 is entry 1, the most recent; empty marks a free entry.
    std::array<std::string, 4> recentFiles;
    std::int16_t untitledCount = 0;
    int openGraphCount = 0;
    int currentWindow = -1, currentGraph = -1, selectedGroup = -1, selectedSeries = -1,
        selectedFrill = -1, selectedPart = -1;
    std::array<int, PartCount> partStates{};
    // Set while code sets a control, so that its change event does nothing.
    bool suppress = false;
    std::string helpFile;

    // The engine session (made before the main window loads) and the command window, which
    // start-up loads and shut-down unloads.
    QuorinConnection* connection = nullptr;
    std::unique_ptr<ExecuteSpooler> spooler;
    ui::Form* main = nullptr;
    ConnectionNotifyee* mainNotifyee = nullptr;
    MainWindow* mainWindow = nullptr;
    // The open graphs and their windows; the File commands on graphs need them.
    OpenGraphs* graphs = nullptr;

    // The property dialogs by form name: each shows its dialog modally on the dialog
    // selection and reports what it changed. A part whose form is not here opens nothing.
    std::map<std::string, std::function<std::int16_t(ChartexState&)>> partDialogs;
    // The selection a property dialog was opened on and what the dialog changed.
    int dialogPart = -1, dialogGraph = -1, dialogGroup = -1, dialogSeries = -1, dialogFrill = -1;
    std::array<int, PartCount> dialogPartStates{};
    std::int16_t dialogFlags = 0;
};

// The value of a key of CHARTEX.INI, or the default when absent or empty; cut to 254.
std::string readSettingText(const std::string& section, const std::string& key,
                            const std::string& default_value);
// True when the text holds ":" or "\".
bool hasFolderPart(const std::string& text);

// The main window's current place and size serve as the geometry defaults.
void readSettings(ChartexState& state);
void writeSettings(ChartexState& state);
void loadFontLists(ChartexState& state);
void addRecentFile(ChartexState& state, const std::string& path);
void refreshRecentFileMenu(ChartexState& state);

// 0 ready, 1 no engine link can be made, 2 the renderer session failed to start.
std::int16_t startUp(ChartexState& state);
void shutDown(ChartexState& state);

void refreshSessionMenus(ChartexState& state);
void refreshFileMenus(ChartexState& state);
void refreshMenusAndBars(ChartexState& state);
void showGeometryBar(ChartexState& state);
void showTextBar(ChartexState& state);
void showMessageBar(ChartexState& state);
void showPartsBar(ChartexState& state);
void toggleGeometryBar(ChartexState& state);
void toggleTextBar(ChartexState& state);
void toggleMessageBar(ChartexState& state);
void togglePartsBar(ChartexState& state);

}  // namespace quorin::chart
