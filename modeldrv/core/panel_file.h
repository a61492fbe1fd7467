// Panels: named snapshots of a dialog's entries in a panel file (*.pnl, a private-profile
// file). Section "Panel" holds "Version" 1 and the names in "Entries", "|"-separated; each
// panel's section holds "Command" (the dialog it was saved from) and one key per control, its
// tab index, with the control's value. The dialogs turn their controls into values and back;
// this unit owns the file and the value texts.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

inline constexpr const char* PanelsCaption = "QUORIN Windows Panels";
inline constexpr const char* GoalPanelId = "Model Driver Set Goal Options";
inline constexpr const char* DisplayPanelId = "Model Driver Display Series";
inline constexpr const char* EditGraphPanelId = "Model Driver Edit Graph";
inline constexpr const char* GraphPanelId = "Model Driver Edit Graph";
// What a key reads as when it is empty or absent.
inline constexpr const char* PanelKeyMissing = "!&%~_#^";

// The file a typed name stands for: in `folder` without a folder part, ".pnl" added without a
// "."; the case stays as typed.
std::string PanelFilePath(const std::string& text, const std::string& folder);
bool ConvertOldBool(const std::string& text);

// ---- values of the kinds of control a panel keeps

struct panel_list_value {
    std::vector<std::string> items;
    std::vector<bool> selected;
};
struct panel_combo_value {
    std::vector<std::string> items;
    int list_index = -1;
    std::string text;  // the typed text when nothing is selected
};
struct panel_grid_value {
    int rows = 0;
    int columns = 0;
    struct cell {
        int row;
        int column;
        std::string text;
    };
    std::vector<cell> cells;  // non-empty cells, columns in the outer order
};
std::string EncodeList(const panel_list_value& value);
std::string EncodeCombo(const panel_combo_value& value);
std::string EncodeGrid(const panel_grid_value& value);
std::string EncodeFlag(bool value);
// False when the value changes nothing (too few fields, no rows or columns).
bool DecodeList(const std::string& text, panel_list_value& value);
bool DecodeCombo(const std::string& text, panel_combo_value& value);
bool DecodeGrid(const std::string& text, panel_grid_value& value);

// One control's saved value: its tab index, its name (for messages), the value text and, for
// a value made of "|"-separated fields, the texts (items, cells) it joins.
struct panel_entry_type {
    int tab_index = 0;
    std::string name;
    std::string value;
    std::vector<std::string> parts;
};

// The panel names of a file's "Entries"; `valid` false when the file is no panel file (the
// warnings have then been shown).
struct panel_listing_type {
    bool exists = false;
    bool valid = false;
    std::vector<std::string> names;
};
panel_listing_type ListPanels(const std::string& file, DriverPresenter& presenter);

// Saves the entries as the panel `name` of the dialog `owner`. A value that would not read back
// as it was written (one holding a line break) is refused with a message naming its control,
// before the file changes. A "|" inside a list item, combo item or grid cell is escaped by the
// value's encoding; values of any length read back whole. True when saved.
bool SavePanel(const std::string& file, const std::string& name, const std::string& owner,
               const std::vector<panel_entry_type>& entries, DriverPresenter& presenter);
// The values of the panel by tab index (a missing key reads PanelKeyMissing); false after a
// warning (no file, a bad version, no such panel, a panel of another dialog).
bool LoadPanel(const std::string& file, const std::string& name, const std::string& owner,
               const std::vector<int>& tab_indexes, std::map<int, std::string>& values,
               DriverPresenter& presenter);
// Removes the panel after asking; true when removed.
bool DeletePanel(const std::string& file, const std::string& name, DriverPresenter& presenter);

}  // namespace quorin::modeldrv
