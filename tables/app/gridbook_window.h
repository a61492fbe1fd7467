// The tables program's windows: the main window MDIMain with its menus, holding one document
// window frmFile a table, each showing its table in the spreadsheet control `Table`. Opening,
// saving and closing go through the document slots; commands that come later are disabled.
#pragma once

#include <map>
#include <string>

#include "tables/core/table_slots.h"

namespace quorin::ui {
class Form;
class Spread;
}  // namespace quorin::ui

namespace quorin::tables {

inline constexpr const char* MainFormName = "MDIMain";
inline constexpr const char* DocumentFormName = "frmFile";

// A bare file name turned into the full path of an existing, non-empty file: the name itself
// (in the current folder when it names none), else in the work folder, the program's folder,
// the settings path of the name and each folder of PATH and APATH. Empty when none.
std::string LookUpFile(const std::string& name, const std::string& programFolder);

class GridBook {
  public:
    // settingsFile: TABLES.INI's name (resolved through the settings path).
    GridBook(std::string settingsFile, std::string programFolder);
    ~GridBook();
    GridBook(const GridBook&) = delete;
    GridBook& operator=(const GridBook&) = delete;

    void RegisterForms();
    // Loads and shows the main window: settings, recent files, menus without a document, then
    // the table the command line names ("sales" looks for SALES.TBL).
    ui::Form& Load(const std::string& commandLine);
    ui::Form* main_form() const { return main_; }

    // Opens a table file into a new document window; false (with a box) when it cannot.
    bool OpenTableFile(const std::string& path);
    void NewTable();
    // Closes the active document window, asking about unsaved changes; false when the user
    // kept it.
    bool CloseActive();
    void Save();
    void SaveAs();

    // The slot of the active document window, 0 without one.
    int ActiveSlot() const;
    TableSlots& Slots() { return slots_; }
    TablesSettings& settings() { return settings_; }
    ui::Form* DocumentWindow(int slot) const;
    ui::Spread& Grid(int slot) const;

    // Window > Cascade (each a step below and right of the one before) and Tile (side by side
    // across the main window).
    void Arrange(bool tile);
    void MenusForDocument();
    void MenusForNoDocument();
    // The File menu as it opens: document commands follow the active document.
    void FileMenuOpened();
    void ShowRecentFiles();

  private:
    void DesignMain(ui::Form& form);
    ui::Form& NewDocumentWindow(int slot);
    SavePort Port();
    void StoreActive();
    void WriteSettingsFile();

    std::string settings_file_;
    std::string program_folder_;
    TableSlots slots_;
    TablesSettings settings_;
    ui::Form* main_ = nullptr;
    std::map<int, ui::Form*> windows_;
    int active_ = 0;
};

}  // namespace quorin::tables
