// The model driver's windows on platform/ui: the main window ModelDriver (toolbar with the
// command input box, output box, status bar, menus, user menu) and its dialogs (frmOpenModel,
// ChMysim, frmObey, UserMenuDesign, Sorry). The window is the core's presenter; every engine
// command goes through the engine port it is given.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modeldrv/app/excel_output.h"
#include "modeldrv/core/change_series.h"
#include "modeldrv/core/change_tool.h"
#include "modeldrv/core/display_requests.h"
#include "modeldrv/core/driver_ports.h"
#include "modeldrv/core/driver_startup.h"
#include "modeldrv/core/graph_editor.h"
#include "modeldrv/core/label_search.h"
#include "modeldrv/core/large_output.h"
#include "modeldrv/core/main_window_text.h"
#include "modeldrv/core/model_register.h"
#include "modeldrv/core/model_session.h"
#include "modeldrv/core/pick_lists.h"
#include "modeldrv/core/session_options.h"
#include "modeldrv/core/solve_commands.h"
#include "modeldrv/core/user_menu.h"
#include "platform/chart/chart.h"

namespace quorin::ui {
class Control;
class Form;
class Spread;
}  // namespace quorin::ui
namespace quorin::frontend::dialogs {
struct DialogEnvironment;
}

namespace quorin::modeldrv {

inline constexpr const char* MainFormName = "ModelDriver";
inline constexpr const char* OpenModelFormName = "frmOpenModel";
inline constexpr const char* SimBankFormName = "ChMysim";
inline constexpr const char* ObeyFormName = "frmObey";
inline constexpr const char* UserMenuDesignFormName = "UserMenuDesign";
inline constexpr const char* SorryFormName = "Sorry";
inline constexpr const char* SolveFormName = "frmSolve";
inline constexpr const char* SaveForecastFormName = "SaveFcst";
inline constexpr const char* HistResdFormName = "HistResd";
inline constexpr const char* SolveOptionsFormName = "frmSolveOptions";
inline constexpr const char* GoalFormName = "frmGoal";
inline constexpr const char* IncludeFormName = "frmInclude";
inline constexpr const char* ModelInfoFormName = "frmModel";
inline constexpr const char* OptionsFormName = "frmOptions";
inline constexpr const char* ExcludeFormName = "frmExclude";
inline constexpr const char* SelectEquationsFormName = "frmSelectEquations";
inline constexpr const char* SelectSingleFormName = "frmSelectSingle";
inline constexpr const char* PanelsFormName = "frmPanels";
inline constexpr const char* DisplayToolFormName = "DisplayTool";
inline constexpr const char* DisplaySeriesFormName = "frmDisplaySeries";
inline constexpr const char* EditGraphFormName = "EditGraph";
inline constexpr const char* CompareSeriesFormName = "frmCompareSeries";
inline constexpr const char* LargeViewFormName = "frmLargeView";
inline constexpr const char* GeneralOptionsFormName = "SetGenOptions";
inline constexpr const char* ChangeToolFormName = "ChangeTool";
inline constexpr const char* ChangeSeriesFormName = "frmChangeSeries";
inline constexpr const char* SelectChangeFormName = "frmSelectChange";
inline constexpr const char* IndexFormName = "frmIndex";
inline constexpr const char* SelectSeriesFormName = "frmSelectSeries";
inline constexpr const char* SearchFormName = "Search";
inline constexpr const char* EditorProgram = "wqedit";

// A chart's properties as the graph editor reads them, and set back: false when the chart
// refuses one (what came before it stays set).
graph_properties_type ReadGraphProperties(const chart::Chart& chart);
bool WriteGraphProperties(chart::Chart& chart, const graph_properties_type& properties);

// A grid's block, corners included.
struct grid_block_type {
    int col1 = 0;
    int row1 = 0;
    int col2 = 0;
    int row2 = 0;
};

class DriverWindow : public DriverPresenter {
  public:
    DriverWindow(DriverEngine& engine, std::string settings_file);
    ~DriverWindow() override;
    DriverWindow(const DriverWindow&) = delete;
    DriverWindow& operator=(const DriverWindow&) = delete;

    // Registers every form's design with the forms run time.
    void RegisterForms();
    // Loads the main window and runs the start-up steps after the session is up: the
    // register, the view flags, the user menu, the output font, the client location. The
    // command line is opened when the window is first activated.
    ui::Form& Load(const std::string& command_line, const std::string& program_folder);
    ui::Form* main_form() const;

    ModelSession& model_session() { return session_; }
    ModelRegister& model_register() { return register_; }
    driver_options_type& options() { return options_; }
    CommandHistory& history() { return history_; }
    bool auto_start = false;
    std::string start_folder;
    // Set while the open dialog picks a system for editing; the pick lands in edit_model_id.
    bool for_editing = false;
    std::string edit_model_id;
    // The front end's shared dialogs (the object selector, Save List), lent by the program;
    // without them the buttons that open them are disabled.
    frontend::dialogs::DialogEnvironment* dialogs = nullptr;
    // Runs when the main window unloads (options saved, session closed).
    std::function<void()> on_exit;

    // ---- what the session's hooks reach
    void WriteOutput(const std::string& text);
    void ShowLargeOutputLabel(bool show);
    std::string HandleHook(const std::string& request);

    // ---- the main window's routines
    void WriteCommandOutput(const std::string& command, const std::string& output);
    void ShowTip(const std::string& text);
    void ArrangeMainWindow();
    void ApplyAdvancedView();
    void ApplyOutputFont();
    void LoadUserMenu();
    void RunUserMenuItem(int k);
    void RunTypedCommand();
    void RestoreStartFolder() const;
    // The settings file of the open system, else the driver's.
    std::string UserMenuSettingsFile() const;

    // ---- the tools' shared routines
    // Asks for a list name and label in Save List and stores the names as an engine list.
    void SaveNameList(const std::string& names);
    // The single-series pick list for a model list: the chosen series, "" when cancelled.
    std::string PickSingleSeries(const std::string& list_name);
    // The grid's selected block, the whole grid when none is selected.
    static grid_block_type SelectedBlock(ui::Spread& grid);
    // The save dialog for a file of the extension; "" when cancelled.
    std::string AskSaveFileName(const std::string& title, const std::string& extension);
    // Writes the grid's selected block as a table file the user names.
    void SaveTableFile(ui::Spread& grid);
    // Writes the chart as a placeable WMF the user names.
    void SaveGraphFile(chart::Chart& chart);
    // Prints the grid after the print dialog: the selection, the pages chosen or every cell,
    // under the open system's label.
    void PrintTable(ui::Spread& grid);
    // The Edit Graph dialog over the chart, modally; OK applies it and redraws the chart.
    void EditGraph(chart::Chart& chart);
    // The display tool: the Display Series request and the display window, modally.
    void ShowDisplayTool();
    void ShowCompareTool();
    // The change tool: "CHSETUP;", then the tool and its series dialog, modally.
    void ShowChangeTool();
    change_tool_state_type& change_state() { return change_; }
    chart::Chart& change_chart() { return change_chart_; }
    // The large output viewer over the last logged output, modally.
    void ShowLargeView();
    // The label search dialog, modally: the names its OK handed back, "" after Cancel.
    std::string ShowLabelSearch();
    const label_search_state_type& search_state() const { return search_; }
    // The Excel dialog over the grid, modally: its cells into a worksheet.
    void ShowExcelDialog(ui::Spread& grid);
    ExcelOutput& excel_output() { return excel_; }
    // Mails the grid's selected block (the whole grid when none); 0 when sent.
    int MailGridSelection(ui::Spread& grid);
    bool mail_available = false;
    series_view_state_type& view_state() { return view_; }
    chart::Chart& display_chart() { return display_chart_; }
    // The panel dialog for an owner dialog and its identifier, modally.
    void ShowPanels(ui::Form& owner, const std::string& id);

    // ---- DriverPresenter
    void ShowInfo(const std::string& text, const std::string& title) override;
    void ShowWarning(const std::string& text, const std::string& title) override;
    void ShowError(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& prompt, const std::string& title) override;
    void ShowStatus(const std::string& text) override;
    void SetOutputText(const std::string& text) override;
    std::string AskSimulationBank() override;
    void RefreshModelMenus(bool open) override;
    int ChooseModelSystem() override;
    void SetBusyCursor(bool busy) override;
    void Beep() override;

  private:
    void DesignMainForm(ui::Form& form);
    void DesignOpenModel(ui::Form& form);
    void DesignSimBank(ui::Form& form);
    void DesignObey(ui::Form& form);
    void DesignUserMenuDesign(ui::Form& form);
    void DesignSorry(ui::Form& form);
    void DesignSolve(ui::Form& form);
    void DesignSaveForecast(ui::Form& form);
    void DesignHistResd(ui::Form& form);
    void DesignSolveOptions(ui::Form& form);
    void DesignGoal(ui::Form& form);
    void DesignModelInfo(ui::Form& form);
    void DesignOptions(ui::Form& form);
    void DesignEquationSwitch(ui::Form& form, bool include);
    void DesignSelectEquations(ui::Form& form);
    void DesignSelectSingle(ui::Form& form);
    void DesignPanels(ui::Form& form);
    void DesignDisplaySeries(ui::Form& form);
    void DesignDisplayTool(ui::Form& form);
    void DesignCompareSeries(ui::Form& form);
    void DesignEditGraph(ui::Form& form);
    void DesignLargeView(ui::Form& form);
    void DesignGeneralOptions(ui::Form& form);
    void DesignChangeTool(ui::Form& form);
    void DesignChangeSeries(ui::Form& form);
    void DesignSelectChange(ui::Form& form);
    void DesignIndex(ui::Form& form);
    void DesignSelectSeries(ui::Form& form);
    void DesignSearch(ui::Form& form);
    // The search dialog's controls from the search state, its index text of a row, and its
    // Search and Save List buttons.
    void ShowSearchState(ui::Form& form);
    void ShowSearchIndex(ui::Form& form, int row);
    void RunSearchClick(ui::Form& form);
    void SaveSearchListClick(ui::Form& form);
    void DesignExcel(ui::Form& form);
    ExcelOutput excel_;
    ui::Spread* excel_grid_ = nullptr;
    // The display candidates' pick list; the chosen items replace the request's series box.
    void PickDisplaySeries(ui::Form& request);
    // A pick list of series: multi-select or single, its items from `load` when it loads.
    void DesignPickList(ui::Form& form, bool multiple, std::function<pick_list_type()> load);
    void ShowChangeGrid(ui::Form& tool);
    void TakeChangeEntries(ui::Form& tool);
    void DrawChangeGraph();
    // The question before Next and Close while Update is enabled; false for Cancel.
    bool AskToUpdate(ui::Form& tool, ui::Control& update);
    // The engine prepared by `setup`, then the display window over the request dialog.
    void RunDisplayTool(const std::string& setup, const char* request);
    void FillDisplayTable(ui::Form& tool, const display_table_type& table, bool format_dates);
    void FillDisplayChart(const display_table_type& table, const std::string& title,
                          bool format_dates, int sets);
    void ApplyGraphType();
    tool_flags_type DisplayTools() const;
    void WireMenus(ui::Form& form);

    void FileMenuOpened();
    void EditMenuOpened();
    void ViewMenuOpened();
    void HelpMenuOpened();
    void StartEditor();
    void ShowObeyDialog();
    void ShowUserMenuDesign();
    void ShowSolveDialog();
    void ShowSaveForecastDialog();
    void ShowSolveOptionsDialog();
    void ShowGoalDialog();
    void ShowModelInfoDialog();
    void ShowSessionOptionsDialog();
    void ShowEquationSwitchDialog(bool include);
    void SolveLoaded(ui::Form& form);
    void SolveChosen(ui::Form& form);
    // The historical-residuals question of a waiting solve, asked in HistResd.
    residual_choice_type AskHistoricalResiduals();
    void ToggleView(bool& flag, const char* item);
    void ChooseColor();
    void ChooseFont();
    void ShowHelpFile(const std::string& name, int context);
    void SetDefaults();
    void DifferenceFile();
    void ResetChanges();
    bool Failed(const std::string& command);

    void OpenModelLoaded(ui::Form& form);
    void OpenModelChosen(ui::Form& form);
    void OpenModelDelete(ui::Form& form);

    DriverEngine& engine_;
    std::string settings_file_;
    ModelRegister register_;
    ModelSession session_;
    driver_options_type options_;
    CommandHistory history_;
    output_box_type output_;
    UserMenuDesign design_;
    std::string command_line_;
    bool start_pending_ = false;
    int chosen_index_ = -1;
    int user_items_ = 0;
    // What the Solve dialog read at load: the range put back after the solve.
    solve_load_type solve_load_;
    // The Solve Options dialog: set while it loads (the model click waits), and the names of
    // every model's monitor list read at load.
    bool solve_options_loading_ = false;
    std::vector<std::string> monitored_;
    // The Goal Search dialog's range and models read at load, and its engine flow for one
    // showing (the display banks are closed once).
    solve_load_type goal_load_;
    std::unique_ptr<GoalSearchFlow> goal_flow_;
    // What the Include or Exclude dialog hands the Select Equations list.
    std::string select_model_;
    // The options dialog's mode while it shows, and the bank and folder it last set.
    options_mode options_mode_ = options_mode::session;
    std::string options_bank_;
    std::string options_folder_;
    int select_code_ = 0;
    // The list the single-series pick list offers, and what it read at load.
    std::string pick_list_name_;
    pick_list_type pick_list_;
    // The dialog the panel dialog serves, its identifier, and the folder of bare file names.
    ui::Form* panel_owner_ = nullptr;
    std::string panel_id_;
    std::string panel_folder_;
    // The display tool: the view the tools share, the window's chart, whether the window's
    // first request was cancelled, whether the tool runs, the functions in the order picked.
    series_view_state_type view_;
    chart::Chart display_chart_;
    bool display_cancelled_ = false;
    bool display_tool_active_ = false;
    std::vector<int> picked_functions_;
    // Set while the Edit Graph dialog loads: a type chosen then keeps the styles listed.
    bool edit_graph_loading_ = false;
    // The request dialog of the display window, and where a compare stands in its list.
    std::string display_request_ = DisplaySeriesFormName;
    compare_state_type compare_state_;
    // The change tool: its state and chart, its series dialog's, and the window's flags.
    change_tool_state_type change_;
    change_series_form_type change_form_;
    chart::Chart change_chart_;
    bool change_tool_active_ = false;
    bool change_close_on_focus_ = false;
    bool change_initialised_ = false;
    bool change_filling_combos_ = false;
    // The large output viewer's line window and page height in lines.
    std::unique_ptr<output_line_window> large_view_;
    int large_view_page_ = 1;
    // The label search dialog's state and the names its OK handed back.
    label_search_state_type search_;
    std::string search_result_;
};

}  // namespace quorin::modeldrv
