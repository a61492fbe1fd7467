// The Change Series dialog's logic: which series comes next (one typed series, a comma list or
// "#"-lists worked through one after another, or the same series as its other kind), what kind
// it is, and the engine's preparation of its baseline and solution before the change tool's
// grid is filled.
#pragma once

#include <string>

#include "modeldrv/core/change_tool.h"
#include "modeldrv/core/display_requests.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

// The kinds of the dialog's type box, in its order.
enum class change_kind { stochastic = 0, exogenous = 1, add_factor = 2 };
const char* ChangeKindName(change_kind kind);

// What the program keeps about the series on the grid between uses of the dialog.
struct change_series_form_type {
    std::string series_text;  // the dialog's series box
    change_kind kind = change_kind::stochastic;
    std::string series_list;
    int series_count = 0;
    int series_index = 0;
    std::string current_series;
    bool switch_kind_request = false;
    int switch_kind_state = 0;  // 0 exogenous, 1 stochastic, 2 add factor
    std::string first_grid_cell;
};

// The change settings the driver keeps in its globals.
struct change_settings_type {
    std::string base_bank;
    std::string model_frequency;
    std::string annual;  // #CHANNUAL
    std::string first_display_year, first_display_period;
    std::string first_forecast_year, first_forecast_period;
    std::string last_forecast_year, last_forecast_period;
    bool annual_change = false;
    int decimals = 0;
    std::string display_function;
    std::string default_method;
    int overlap_rows = 0;
};

// Whether the series is a member of the WORK list; false also when the engine refused.
bool IsChangeListMember(DriverEngine& engine, const std::string& list, const std::string& series);

// The dialog's automatic OK when it is shown: true when it goes on without the user (a kind
// switch, which also selects the other kind, or more series in the list).
bool PrepareAutomaticOk(change_series_form_type& form);

// The names the grid's columns are fed from.
struct change_names_type {
    std::string baseline;
    std::string solution;
};
// The option block of the two COLLAPSE commands of an annual change.
std::string AnnualCollapseOptions(const std::string& model_frequency);

// OK: the next series chosen, its kind tested, the engine prepared and the grid filled. True
// (the dialog's "OK") when the change tool holds the new series; else the box shown tells why
// and the tool keeps its previous series.
bool SetUpNextSeries(DriverEngine& engine, DriverPresenter& presenter,
                     change_series_form_type& form, change_tool_state_type& tool,
                     series_view_state_type& view);

// The engine's period set back to the model system's forecast period when the dialog goes.
void RestoreForecastPeriod(DriverEngine& engine, DriverPresenter& presenter,
                           const std::string& change_first, const std::string& change_last);

}  // namespace quorin::modeldrv
