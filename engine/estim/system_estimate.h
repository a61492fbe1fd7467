// ESTIMATE: a system of stored equations fitted together by ordinary, two-stage or
// three-stage least squares or by seemingly unrelated regressions, with its option class.
// It reads the equations and their data, runs the stages in order and stores each stage's
// equations, series and matrices through estimation_results.h; the algebra of the stages
// is system_stages.h's.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

inline constexpr int SystemEquationLimit = 50;
inline constexpr int SystemInstrumentLimit = 125;
inline constexpr int SystemCoefficientLimit = 125;

// METHOD: the last stage run; SURE runs the third stage as seemingly unrelated regressions.
inline constexpr std::uint8_t EstimateOLS = 1;
inline constexpr std::uint8_t EstimateTWO = 2;
inline constexpr std::uint8_t EstimateTHREE = 3;
inline constexpr std::uint8_t EstimateSURE = 4;

struct estimate_options_type {
    std::uint8_t METHOD = EstimateTHREE;
    Name16 EQVER1 = MakeName16("OLS");
    Name16 EQVER2 = MakeName16("TWO");
    Name16 EQVER3 = MakeName16("THREE");
    bool SERIES1 = false, SERIES2 = false, SERIES3 = true;
    bool STATS1 = false, STATS2 = false, STATS3 = false;
    bool COEFF1 = false, COEFF2 = false, COEFF3 = false;
    std::int32_t RETAIN = 0;
    std::int32_t LIMIT = 0;
    std::int32_t ACCURACY = 6;
    std::int32_t TOLERATE = 0;
    bool TRACE = false;
};
extern estimate_options_type EstimateOptions;
// The values the command hands its stages.
using estimate_settings = estimate_options_type;

void DefineEstimateOptions(settings_request_type& request);
void ResetEstimationOptions();

// The ESTIMATE command. Errors: BADEFREQ, MANYEQNS, ZEROEQNS, NOSTOCH, MANYEXOG, NOEXOG,
// MANYCOEF, MIXFREQ, NODATA, MISSEDEX, BADEXINV, MISSCOV, BADCOVAR, MISSED3G, S3BAD, FAULTY
// (after ERRCOUNT, when problems of single equations were listed), EXTWTEQ.
void RunEstimateCommand();

}  // namespace quorin
