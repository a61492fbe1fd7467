// PREDICT and CHECK: the values stored equations give over the session period, static (every
// lag reads the data) or dynamic (lagged dependent values read the predictions from the
// first period on), with the forecast of their AR and MA errors, stored as series; CHECK
// compares the static values with the data. The recursion itself is PredictPath, which
// knows nothing of banks or the pool.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct target_node;

struct predict_options_type {
    bool CORRECT = true;
    bool STATIC = false;
    Name16 VERSION = MakeName16("FORECAST");
    std::int32_t BACKCAST = 10;
};
struct check_options_type {
    double MAX = 0.0;
    double MEAN = 0.0;
    bool SAVE = true;
    Name16 VERSION = MakeName16("CHECK");
    bool CORRECT = false;
};
extern predict_options_type PredictOptions;
extern check_options_type CheckOptions;

void DefinePredictOptions(settings_request_type& request);
void DefineCheckOptions(settings_request_type& request);

// One equation's path over periods lo..lo + n - 1 (index 0 is lo). exogenous holds the part
// of the fitted value that does not read the dependent variable (NA when a value is missing),
// dependent the data of the dependent item (NA where there is none). The periods from
// first on are predicted; those from start on are dynamic when dynamic is set. The AR and MA
// lags are those corrected for (none without correction); m is the largest of them.
struct predict_path_input {
    std::vector<double> exogenous;
    std::vector<double> dependent;
    std::vector<std::int32_t> dependent_lags;  // lags 1.. of the lagged dependent variable
    std::vector<double> dependent_coefficients;
    std::vector<std::int32_t> ar_lags;
    std::vector<double> ar_coefficients;
    std::vector<std::int32_t> ma_lags;
    std::vector<double> ma_coefficients;
    std::int32_t first = 0;  // index of the first predicted period
    std::int32_t start = 0;  // index of the first dynamic period
    bool dynamic = false;
    // A dependent expression: the value of the expression becomes the output variable's
    // value through normalize (index, prediction, dynamic period), called in period order
    // from the first predicted period on, NA predictions included; actual then holds the output
    // variable's data, against which the residuals are taken. Without it the output is the
    // prediction itself.
    std::function<double(std::int32_t, double, bool)> normalize;
    std::vector<double> actual;
};
struct predict_path_result {
    std::vector<double> prediction;  // output per index; NA before first and where none
    std::vector<double> residual;    // actual - output in static periods, else NA
    double innovation_squares = 0.0;
    std::int32_t count = 0;  // static periods with a residual
};
predict_path_result PredictPath(const predict_path_input& input);

// CHECK's figures of the residuals present (NA elsewhere): the standard deviation about the
// mean in two passes; positions are indexes into the vector.
struct residual_statistics {
    std::int32_t count = 0;
    double mean = 0.0;
    double deviation = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
    std::int32_t maximum_at = 0;
    std::int32_t minimum_at = 0;
};
residual_statistics DescribeResiduals(const std::vector<double>& residuals);

// One equation: read, loaded, predicted and stored. False when it was skipped (the reason
// reported).
bool PredictEquation(target_node& equation, bool check);
void RunPredictCommand();
void RunCheckCommand();

}  // namespace quorin
