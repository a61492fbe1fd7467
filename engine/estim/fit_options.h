// The settings of FIT and of the nonlinear estimators (the FIT and NONLINEAR option classes):
// their values between commands, their defaults and what QUERY, SET and STORE see of them.
// The commands read them here and hand copies down: the fitting code below them takes its
// settings as arguments.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

struct fit_options_type {
    bool OLS = false;
    Name16 ENDO = MakeName16("");
    Name16 WEIGHT = MakeName16("");
    std::int32_t RETAIN = 0;
    std::int32_t LIMIT = 99;
    std::int32_t ACCURACY = 6;
    std::int32_t TOLERATE = 0;
    double DELRHO = 0.005;
    bool AUTOSHOW = false;
    bool TRACE = false;
    std::int32_t BACKTRAK = 10;
    bool LASTFIT = false;
    bool SERIES = true;
    bool STATS = false;
    bool COEFFS = false;
    bool COVAR = false;
    bool VSERIES = false;
    bool VCOEFFS = false;
};

struct nonlinear_options_type {
    bool TRACE = false;
    bool COEFFS = false;
    bool SHOWLAM = false;
    bool SHOWSSQ = false;
    bool SHOWMISS = false;
    bool SHOWJAC = false;
    bool SHOWSOL = false;
    double CONVERGE = 1e-4;
    double JRATIO = 0.01;
    double JMIN = 1e-6;
    double NU = 10.0;
    double MAXLAM = 1e10;
    bool CONSTLAM = false;
    double STARTLAM = 0.0;
    bool TRANSTAT = false;
    bool PW = false;
};

// The values an estimator is handed: a command reads its options into copies of these and
// passes them down.
using fit_settings = fit_options_type;
using nonlinear_settings = nonlinear_options_type;

struct fit_unit_type {
    fit_options_type fit;
    nonlinear_options_type nonlinear;
};
extern fit_unit_type FitUnit;

void DefineFitOptions(settings_request_type& request);
// A QUERY of the class ends with the pointer to FIT's own options.
void DefineNonlinearOptions(settings_request_type& request);
void ResetFitOptions();

}  // namespace quorin
