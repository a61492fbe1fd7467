// The series editor SeriesEdit: series side by side over the session's frequency and period in a
// spreadsheet grid (a frozen column of period labels, a row of marks and a row of names), typed,
// pasted and linked values, Update writing the changed series back through the client link,
// the chart panel drawing the marked series, and its two dialogs SeriesNames (which series, at
// which frequency and period) and SeriesDetail (name, version, bank, label and source of a
// column, or a new series). Closing sets the session's frequency and period back.
//
// The editor owns its state (SeriesEditor) for as long as its form designs are registered; the
// forms belong to the forms run time, the session to the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/editors/grid_exchange.h"
#include "frontend/editors/series_values.h"
#include "platform/chart/chart.h"

namespace quorin::frontend {
class GraphTool;
}
namespace quorin::dde {
class FormSource;
}

namespace quorin::frontend::editors {

inline constexpr const char* SeriesEditFormName = "SeriesEdit";
inline constexpr const char* SeriesDetailFormName = "SeriesDetail";
inline constexpr const char* SeriesNamesFormName = "SeriesNames";
inline constexpr const char* SeriesEditCaption = "Series Edit And Display";
inline constexpr const char* SeriesTopic = "Series";
inline constexpr const char* UnnamedSeries = "(UNNAMED)";

// One series column (grid column k + 1 holds record k, from 1).
struct SeriesColumnInfo {
    bool changed = false;
    // As ServerBank reports it: 1 open and writable, -1 not open, another value protected.
    std::int16_t bank_state = 0;
    std::string name;
    std::string bank;
    std::string version;
    std::string label;
    std::string source;
    // The name, then "." and the version when there is one.
    std::string DisplayName() const { return version.empty() ? name : name + "." + version; }
    bool IsPlaceholder() const;
};

// What the editor borrows from the main window.
struct SeriesEditorPorts {
    // The status bar's labels: the frequency word, and the first and last period.
    std::function<void(const std::string& word)> show_frequency;
    std::function<void(const std::string& first, const std::string& last)> show_period;
    std::function<std::string()> frequency_label;
    // ShowCurrentPeriod of the main window.
    std::function<void()> show_current_period;
    std::function<bool()> toolbar_visible;
    // The profile that holds the chart settings (ApplyGraphSettings, EditGraphSettings); none
    // leaves the chart as it is.
    std::function<std::string()> graph_profile;
};

class SeriesEditor {
  public:
    SeriesEditor(dialogs::DialogEnvironment& env, SeriesEditorPorts ports);
    ~SeriesEditor();
    SeriesEditor(const SeriesEditor&) = delete;
    SeriesEditor& operator=(const SeriesEditor&) = delete;

    // ---- what tests and the detail dialog read
    const std::vector<SeriesColumnInfo>& columns() const { return columns_; }
    std::vector<SeriesColumnInfo>& columns() { return columns_; }
    int series_count() const { return series_count_; }
    int period_count() const { return period_count_; }
    int marked_count() const { return marked_count_; }
    int decimals() const { return decimals_; }
    bool grid_enlarged() const { return grid_enlarged_; }
    std::int32_t frequency_code() const { return frequency_code_; }
    std::int32_t first_period() const { return first_period_; }
    std::int32_t last_period() const { return last_period_; }
    const std::string& frequency_text() const { return frequency_text_; }
    const std::string& loaded_names() const { return loaded_names_; }
    chart::Chart& chart() { return chart_; }
    const SeriesCell& Cell(int period, int series) const;

    // ---- the procedures
    void BuildPeriodColumn();
    void ResetSeriesGrid(int count);
    void SizeSeriesColumns(int count);
    void LoadSeriesIntoGrid();
    // exists, with the periods the series starts after and ends before the current period.
    bool QuerySeriesSpan(const std::string& name, int& leading, int& trailing);
    void CommitSeriesEdit();
    // True: go on.
    bool ConfirmSeriesUpdate();
    // Mode 1 writes the changed, marked series; mode 0 every changed series. True when any
    // series was written.
    bool UpdateChangedSeries(int mode);
    void EditSeriesNames();
    std::string RestoreSessionFrequency(const std::string& text);
    std::string RestoreSessionPeriod(const std::string& first, const std::string& last);
    void DeleteComputeScratch();
    void RefreshMarkButtons();
    void EnableGraphControls(bool on);
    void ShowTextButtons();
    void ToggleGridSize();
    void DrawSeriesGraph();

    // The pending names list that Series... and the names dialog hand to the loader.
    std::string pending_names;

  private:
    friend std::shared_ptr<SeriesEditor> RegisterSeriesEditor(dialogs::DialogEnvironment& env,
                                                              SeriesEditorPorts ports);
    ServerSession& session() const { return env_.session; }
    ui::Form* form() const;
    ui::Spread& grid() const;
    int Box(const std::string& text, std::uint32_t style) const;
    // The grid gets the focus when it can (the form shown, the grid visible and enabled).
    void FocusGrid();
    void DesignEditor(ui::Form& form);
    void DesignDetail(ui::Form& form);
    void DesignNames(ui::Form& form);
    void DesignChartPanel(ui::Form& form, ui::Control& panel);
    void LoadEditor(ui::Form& form);
    void UnloadEditor();
    void ChooseSeries(bool redisplay);
    void ChangeDecimals();
    void NewSeries();
    void ShowDetail();
    void CopyCells();
    void PasteCells();
    void LinkCells();
    void LinkedDataArrived();
    bool DataTarget() const;
    void MarkColumnsChanged(int first_col, int last_col);
    void ColourBlock(int c1, int r1, int c2, int r2, bool changed);
    void TakeCellTexts(int c1, int r1, int c2, int r2);
    void PrepareChart();
    void ChartType(int index, bool draw);
    bool ChartReady(bool beep);
    void CopyChart();
    void PrintChart();
    void PrepareDetailForNew(ui::Form& detail, const std::string& caption);
    void DetailLayout(ui::Form& detail);
    std::vector<std::string> ColumnTexts(int column) const;
    // SeriesDetail
    void LoadDetailRecord();
    void DetectDetailChanges();
    void UpdateAddChangesButton();
    bool ConfirmDetailChanges();
    void ApplyDetailChanges();
    bool ValidDetailName(ui::Form& detail);
    void StepDetail(int step);
    // SeriesNames
    void LoadNames(ui::Form& names);
    void ReadSessionPeriod(ui::Form& names);
    void ReadSessionFrequency(ui::Form& names);
    int ApplyFrequencyAndPeriod(ui::Form& names);
    bool NormalizeNameList(ui::Form& names, std::string& list);
    int CheckNamesFrequency(const std::string& names, const std::string& frequency,
                            std::string& other, int& count);
    void AcceptNames(ui::Form& names);
    void CancelNames(ui::Form& names);

    dialogs::DialogEnvironment& env_;
    SeriesEditorPorts ports_;
    std::vector<SeriesColumnInfo> columns_;
    // By series (0-based), then by period (0-based).
    std::vector<std::vector<SeriesCell>> cells_;
    int series_count_ = 1;
    int period_count_ = 1;
    int marked_count_ = 0;
    bool grid_enlarged_ = false;
    bool source_link_ = false;
    bool client_link_ = false;
    std::int32_t frequency_code_ = 0;
    std::int32_t first_period_ = 0;
    std::int32_t last_period_ = 0;
    std::string frequency_text_;
    std::string restore_frequency_, restore_first_, restore_last_;
    int decimals_ = 2;
    GridRange linked_range_, copied_range_;
    std::string before_edit_;
    ui::Color normal_colour_ = 0, changed_colour_ = 0xFF;
    std::string loaded_names_;
    bool redisplay_ = false;
    bool first_show_ = false;
    bool filling_decimals_ = false;
    chart::Chart chart_;
    std::unique_ptr<GraphTool> graph_tool_;
    // SeriesDetail: the record shown (from 1), its changed and loading flags.
    int detail_k_ = 1;
    bool detail_changed_ = false;
    bool detail_loading_ = false;
    // SeriesNames: the loading flag, the frequency last applied, and what it showed at loading.
    bool names_loading_ = false;
    int names_frequency_ = -1;
    std::string kept_names_, kept_first_, kept_last_;
    int kept_frequency_ = -1;
    std::unique_ptr<dde::FormSource> source_;
};

// Registers SeriesEdit, SeriesDetail and SeriesNames; the editor lives as long as any holder of
// the pointer (the registered designs hold it).
std::shared_ptr<SeriesEditor> RegisterSeriesEditor(dialogs::DialogEnvironment& env,
                                                   SeriesEditorPorts ports);

}  // namespace quorin::frontend::editors
