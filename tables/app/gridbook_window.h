// The tables program's windows: the main window MDIMain with its menus, toolbar and status bar,
// holding one document window frmFile a table, each showing its table in the spreadsheet
// control `Table`. Opening, saving and closing go through the document slots; what the grid's
// events and the Edit and Data commands do to a table is in tables/core; commands that come
// later are shown disabled.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tables/app/excel_transfer.h"
#include "tables/core/engine_exchange.h"
#include "tables/core/save_series.h"
#include "tables/core/table_commands.h"
#include "tables/core/table_editing.h"
#include "tables/core/table_slots.h"

namespace quorin::dde {
class Hub;
}

namespace quorin::frontend {
struct ServerSession;
namespace dialogs {
struct DialogEnvironment;
}
}  // namespace quorin::frontend

namespace quorin::ui {
class Form;
class Spread;
}  // namespace quorin::ui

namespace quorin::tables {

class TablesSession;
class SpreadCells;

inline constexpr const char* MainFormName = "MDIMain";
inline constexpr const char* DocumentFormName = "frmFile";
// Where the front end sends its table requests: "GridBook|System".
inline constexpr const char* TablesService = "GridBook";
inline constexpr const char* SaveListFormName = "frmSaveList";
inline constexpr const char* SaveSeriesFormName = "frmSeries";
inline constexpr const char* ObeyFormName = "frmObey";
inline constexpr const char* TablesTopic = "System";
inline constexpr int SelectorHelpContext = 4100;
// The table dialogs.
inline constexpr const char* GroupsFormName = "frmGroups";
inline constexpr const char* DateFormatFormName = "frmDateFormat";
inline constexpr const char* LabelFormatFormName = "frmLabelFmt";
inline constexpr const char* RowOptionsFormName = "frmROpts";
inline constexpr const char* ColumnOptionsFormName = "frmCOpts";
inline constexpr const char* TableOptionsFormName = "frmOptions";
inline constexpr const char* FontFormName = "frmFont";
inline constexpr const char* ColorsFormName = "frmColors";
inline constexpr const char* BorderFormName = "frmBorder";
inline constexpr const char* EditFormName = "frmEdit";
inline constexpr const char* FindFormName = "frmFind";
inline constexpr const char* ReplaceFormName = "frmReplace";
inline constexpr const char* NotesFormName = "frmNotes";
inline constexpr const char* BrowseFormName = "frmBrowse";
inline constexpr const char* DisplaySetupFormName = "frmDisplaySetup";
// Printing and the text commands.
inline constexpr const char* PrintSetupFormName = "frmPrintSetup";
inline constexpr int PrintSetupHelpContext = 3600;
inline constexpr const char* ExportFormName = "frmExport";
inline constexpr int ExportHelpContext = 1600;
inline constexpr const char* ImportFormName = "frmImport";
inline constexpr int ImportHelpContext = 1700;
inline constexpr const char* AnchorFormName = "frmHtmText";
inline constexpr int AnchorHelpContext = 4000;

// The table's option and format dialogs, after which Retrieve runs under the AutoRetrieve rule.
enum class OptionsDialog { Table, Row, Column, FormatDates, FormatLabels };

// A bare file name turned into the full path of an existing, non-empty file: the name itself
// (in the current folder when it names none), else in the work folder, the program's folder,
// the settings path of the name and each folder of PATH and APATH. Empty when none.
std::string LookUpFile(const std::string& name, const std::string& programFolder);

class GridBook {
  public:
    // settingsFile: TABLES.INI's name (resolved through the settings path). session: the
    // engine session, opened before the main window loads; null runs without one.
    GridBook(std::string settingsFile, std::string programFolder, TablesSession* session = nullptr);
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
    // File Print: the print dialog, then the whole table on the chosen printer.
    void PrintActive();
    // File Print Preview: the pages as they print, with Print.
    void PreviewActive();
    // Edit Copy: the selection (or the active cell) as aligned text and rich text.
    bool CopyActive();
    // Edit Cut: Copy, then the texts of the block cleared (their formats stay).
    bool CutActive();
    // File Print Setup: the print settings, the page count and a print of a page range.
    void ShowPrintSetup();
    // Transfer Export and Import: the table, or the selected block, to and from a text file.
    void ShowExport();
    void ShowImport();
    // Edit Insert HTML Anchor: a link written into the active data cell.
    void ShowAnchor();
    // Save As under a name ending ".PRI" or ".RTF": the whole table's text image.
    bool SaveActiveText(const std::string& path);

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
    void EditMenuOpened();
    void ShowRecentFiles();

    // Edit and Data commands on the active document.
    void Undo();
    void Paste();
    void Select(SelectKind kind);
    void Clear();
    void StepSizes(bool rows, bool increase);
    // 0 left, 1 right, 2 centre: the selected block, or the active cell.
    void AlignSelectedCells(int alignment);
    // Data > Retrieve (F4): the engine computes the active table and its values fill the grid.
    void Retrieve();
    // A DDE execute string of the table requests; false refuses it.
    bool RunTablesDdeCommand(const std::string& request);
    // Serves the table requests as the topic "System" of the service "GridBook", and the main
    // window's title to programs that look for it; false with the reason.
    bool ServeTablesTopic(dde::Hub& hub, std::string& error);
    // The exchange with the session's engine; null without a session. Tests put a scripted
    // engine in the session's place.
    EngineExchange* Exchange();
    // Transfer > Save List: the table's series names stored as a list in the engine.
    void ShowSaveList();
    // Transfer > Save Series: the typed numbers of the chosen series stored in the engine.
    void ShowSaveSeries();
    // File > Obey: runs an engine command file, carrying out its table requests.
    void ShowObey();
    // Transfer > Get Series Names (Ctrl+I): the series chosen in the object selector go into the
    // label column (heading row when transposed) from the active row (column).
    void GetSeriesNames();
    // Transfer > Get Names in List (Ctrl+L): the members of the list chosen in the selector.
    void GetNamesInList();
    // The object selector's set-ups: one list of any open bank, one list of a bank that can be
    // written, or several series. The chosen names joined by ","; empty on Cancel.
    std::string SelectListName();
    std::string SelectListToSave();
    std::string SelectSeriesNames();
    // Data > Options and Data > Format: the dialog opens on the active table, and a change the
    // user confirmed there retrieves the table again while AutoRetrieve is on. The dialogs
    // install themselves here and call NoteOptionsChanged on a confirmed change; without one
    // the command does nothing.
    void InstallOptionsDialog(OptionsDialog which, std::function<void()> show);
    void ShowOptionsDialog(OptionsDialog which);
    void NoteOptionsChanged() { options_changed_ = true; }
    const BatchTransfers& batch() const { return batch_; }
    // Transfer > Excel: the active table, or its selected block, into a workbook.
    void ShowExcel();
    ExcelLink& excel() { return excel_; }
    // A workbook request's table files loaded into a window of their own, written into the
    // workbook's sheet (plain: values only) and closed again; false when any step failed.
    bool TableFilesToExcel(const std::string& dataFile, const std::string& tableFile,
                           const std::string& workbook, const std::string& sheet, int row,
                           int column, bool plain);
    void UseEngineLink(EngineLink& link, const ExchangeSettings& settings);

    void ChooseDateItem(int item);
    void ChooseFunctionItem(int item);
    bool ConfirmYesNo(const std::string& prompt);

    // The grid events of a document window.
    void HandleGridKey(int slot, int& key, int shift);
    void HandleGridRightClick(int slot, int clickType, int col, int row, int x, int y);
    void RecordColumnWidths(int slot, int c1, int c2);
    void RecordRowHeights(int slot, int r1, int r2);

    void ShowTip(const std::string& tip);
    void ShowRowCol(const std::string& text);
    void ArrangeStatusBar();
    void ShowHelpContents();
    void ShowHelpTopic(int topic);
    const std::string& help_file() const { return help_file_; }

    // Data > Groups: the Groups dialog for label groups (rows) or date groups (columns).
    void ShowGroups(bool rows);
    // A click on the corner cell steps the label groups (left half) or the date groups.
    void StepGroupsFromCorner(int slot, bool labelHalf);
    // Edit > Row and Edit > Column: clear, delete or insert rows or columns.
    void EditLines(bool rows);
    // Edit > Find Label Text and Find Next; Replace Label Text and Replace Next.
    void FindLabel(bool next);
    void ReplaceLabel(bool next);
    FindState& find_state() { return find_state_; }
    // Data > Check Table: marks overflowing texts, or removes the marks of the last check.
    void CheckTable();
    void ShowNotes();
    // File > Browse Notes: the chosen table file opens.
    void BrowseNotes();
    void ShowDisplaySetup();
    void ShowFontDialog();
    void ShowColorsDialog();
    void ShowBordersDialog();
    // The table shown again from its document: formats, texts and the layout of its groups.
    void RefreshTable(int slot);

    // The undo record: the grid cell the cursor last entered and the text it held then.
    struct UndoRecord {
        int Row = 0;
        int Col = 0;
        std::string Text;
    };
    const UndoRecord& undo() const { return undo_; }

  private:
    void DesignMain(ui::Form& form);
    void DesignToolbar(ui::Form& form);
    void DesignStatusBar(ui::Form& form);
    void DesignCodeMenus(ui::Form& form);
    void DesignSaveList(ui::Form& form);
    // The Save List dialog's OK: true when the list was stored.
    bool StoreList(ui::Form& form);
    void DesignSaveSeries(ui::Form& form);
    void DesignObey(ui::Form& form);
    void RegisterTableDialogs();
    void WireTableCommands(ui::Form& form);
    void DesignGroups(ui::Form& form);
    void DesignDateFormat(ui::Form& form);
    void DesignLabelFormat(ui::Form& form);
    void DesignLineOptions(ui::Form& form, bool columns);
    void DesignTableOptions(ui::Form& form);
    void DesignFont(ui::Form& form);
    void DesignColors(ui::Form& form);
    void DesignBorder(ui::Form& form);
    void DesignEdit(ui::Form& form);
    void DesignFind(ui::Form& form, bool replace);
    void DesignNotes(ui::Form& form);
    void DesignBrowse(ui::Form& form);
    void DesignDisplaySetup(ui::Form& form);
    void DesignPrintSetup(ui::Form& form);
    void DesignExport(ui::Form& form);
    void DesignImport(ui::Form& form);
    void DesignAnchor(ui::Form& form);
    // Shows a dialog modally and unloads it; its tag tells OK.
    bool RunDialog(const char* name);
    bool groups_for_rows_ = true;
    int corner_x_ = 0;
    bool edit_rows_ = true;
    FindState find_state_;
    std::string browse_result_;
    void RunObey(ui::Form& form);
    BatchTransfers batch_;
    // The Save Series dialog's OK: true when the chosen series were stored.
    bool SaveSelectedSeries(ui::Form& form);
    // The table written to the scratch folder and stored by the engine; false with the reason.
    bool SendSeriesTable(TableDocument& doc, std::string& failure);
    std::vector<SavableSeries> listed_series_;
    ui::Form& NewDocumentWindow(int slot);
    void SetUpGrid(ui::Spread& sheet);
    // Binds the window's slot and returns it; 0 when no document is active.
    int Bind(int slot);
    int BindActive();
    void MarkModified(int slot);
    // The table's heights and widths into the grid.
    void ApplyTableLayout(int slot);
    // The label column and the heading row in their colours; definitions tied to a group that
    // is not shown are grey and locked.
    void ColourDefinitionCells(int slot);
    // The average character width of the table's font, in twips.
    int MeasureChars(int slot) const;
    void ShowDocumentButtons(bool document);
    SavePort Port();
    ExchangePort MakeExchangePort();
    // A table request's table file loaded into a window of its own, its bracketed cells
    // emptied, filled from the data file, printed and closed; false when any step failed.
    bool PrintTableFiles(const std::string& dataFile, const std::string& tableFile);
    // The table files of a request in a window of their own while `use` runs on them.
    bool WithRequestTable(const std::string& dataFile, const std::string& tableFile,
                          const std::function<bool(int slot, SpreadCells& cells)>& use);
    void DesignExcel(ui::Form& form);
    // The Excel dialog's OK: true when the table was written.
    bool SendToExcel(ui::Form& form);
    ExcelLink excel_;
    void StoreActive();
    void WriteSettingsFile();

    std::string settings_file_;
    std::string program_folder_;
    TablesSession* session_ = nullptr;
    std::string help_file_;
    UndoRecord undo_;
    // TABLES.INI is written back only once it has been read.
    bool settings_read_ = false;
    TableSlots slots_;
    TablesSettings settings_;
    ui::Form* main_ = nullptr;
    std::map<int, ui::Form*> windows_;
    std::string PickObjects(int kind, int bankScope, int flags);
    void RegisterObjectSelector();
    std::map<OptionsDialog, std::function<void()>> options_dialogs_;
    bool options_changed_ = false;
    // The object selector asks the engine through a session view on the tables session's link.
    std::unique_ptr<frontend::ServerSession> selector_session_;
    std::unique_ptr<frontend::dialogs::DialogEnvironment> selector_env_;
    std::unique_ptr<EngineLink> own_link_;
    std::unique_ptr<EngineExchange> exchange_;
    int active_ = 0;
    int preview_pages_ = 1;  // pages side by side in the preview, as last chosen
};

}  // namespace quorin::tables
