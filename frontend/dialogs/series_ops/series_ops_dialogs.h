// The series operation dialogs of the Data menu: the recalculation of transformation series
// (frmUpdate, SeriesGenerate), new series from expressions and their reworkings
// (SeriesTransform, Moving, ExpSmooth, Smooth, Extrapolate, Rebase, Truncate), the conversions
// between frequencies (SeriesCollapse, SeriesInterpolate), splicing, ranking and analysis
// (SeriesSplice, Rank, Analyze) and matrices (Matrix). Each follows the command dialog pattern;
// this header registers their designs under the names the main window's menus show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/series_ops/series_jobs.h"

namespace quorin::frontend::dialogs {

inline constexpr const char* UpdateFormName = "frmUpdate";
inline constexpr const char* TransformFormName = "SeriesTransform";
inline constexpr const char* MovingFormName = "Moving";
inline constexpr const char* ExpSmoothFormName = "ExpSmooth";
inline constexpr const char* SmoothFormName = "Smooth";
inline constexpr const char* ExtrapolateFormName = "Extrapolate";
inline constexpr const char* RebaseFormName = "Rebase";
inline constexpr const char* TruncateFormName = "Truncate";
inline constexpr const char* GenerateFormName = "SeriesGenerate";
inline constexpr const char* CollapseFormName = "SeriesCollapse";
inline constexpr const char* InterpolateFormName = "SeriesInterpolate";
inline constexpr const char* SpliceFormName = "SeriesSplice";
inline constexpr const char* RankFormName = "Rank";
inline constexpr const char* AnalyzeFormName = "Analyze";
inline constexpr const char* MatrixFormName = "Matrix";
inline constexpr const char* V11FormName = "frmV11";
inline constexpr const char* X12AFormName = "frmX12A";

// The versions of a bank that hold series, in the bank's order: the bank's versions, then one
// series listing per version. `empty_bank` when the bank has no versions at all; `on_failure`
// runs for each version whose listing failed, which counts as holding none.
std::vector<std::string> VersionsHoldingSeries(ServerSession& session, const std::string& bank,
                                               bool& empty_bank,
                                               const std::function<void()>& on_failure);

// Registers every dialog of this family; they borrow the environment for the run. The jobs
// that the client carries out itself go through the returned runner, which keeps the texts
// the dialogs composed for them.
std::shared_ptr<SeriesJobs> RegisterSeriesOpDialogs(DialogEnvironment& env);
void RegisterUpdateForm(DialogEnvironment& env);
void RegisterTransformForms(DialogEnvironment& env, const std::shared_ptr<SeriesJobs>& jobs);
void RegisterConversionForms(DialogEnvironment& env);
void RegisterSeasonalForms(DialogEnvironment& env);
// The monthly X-11 window made over into its quarterly form before it shows: the monthly frame
// hidden, the buttons moved left, the window narrower and moved right.
void SetUpQuarterlyV11(ui::Form& form);

}  // namespace quorin::frontend::dialogs
