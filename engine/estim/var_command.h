// VAR: a vector autoregression, one equation per endogenous variable, each fitted by
// (optionally weighted) least squares on the common lags of every endogenous variable and
// the exogenous items, optionally mixed with a Minnesota-type prior entered as dummy rows
// (var_prior.h). Each equation is stored as an EQUATION with its result series and, when
// asked, its matrices, through estimation_results.h.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

inline constexpr int VarEquationLimit = 15;

inline constexpr std::uint8_t DecayHarmonic = 1;
inline constexpr std::uint8_t DecayGeometric = 2;

struct var_options_type {
    bool BAYESIAN = false;
    double TIGHTNESS = 0.2;
    double MEAN = 1.0;
    Name16 MVECTOR = MakeName16("");
    std::uint8_t DECAY = DecayHarmonic;
    double HDECAY = 0.0;
    double GDECAY = 1.0;
    double RHSWEIGHT = 1.0;
    Name16 WEIGHT = MakeName16("");
    std::int32_t RETAIN = 0;
    bool SERIES = true;
    bool STATS = false;
    bool COEFFS = false;
};
extern var_options_type VarOptions;

void DefineVarOptions(settings_request_type& request);
void ResetVarOptions();

// The VAR command. Errors: DUPENDOS, DUPEQNAM (two equations of one name), EXOGENDO,
// MIXFREQ, NODATA, BADMREF (MVECTOR holds fewer elements than there are equations) and those
// of the term and option readers and the bank routines. Equations stored before an error
// remain.
void RunVarCommand();

}  // namespace quorin
