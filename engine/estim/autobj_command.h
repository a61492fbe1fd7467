// AUTOBJ: a univariate ARIMA model for each series of a list. The series is transformed (a
// differencing polynomial, optionally a Box-Cox power or the logarithm), the model given in
// the command or found by the automatic steps is held in an equation work record, and its
// residuals, fitted values, forecasts, confidence bands, correlogram and the model itself as
// an EQUATION are stored. The forecast arithmetic is autobj_forecast.h's, the order search
// autobj_search.h's.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

struct autobj_options_type {
    bool AUTO = true;
    double BCSTEP = 0.1;
    std::int32_t NFORE = 1;
    std::int32_t CONLIM = 95;
    bool TRACE = false;
    bool SERIES = true;
    bool CONF = true;
    Name16 VERSION = MakeName16("");  // blank: the session's default equation version
    bool EQUATION = false;
    Name16 PREFIX = MakeName16("");  // blank: no prefix
    bool CORPLOT = false;
};
extern autobj_options_type AutobjOptions;
// The values the command hands down.
using autobj_settings = autobj_options_type;

void DefineAutobjOptions(settings_request_type& request);

// The command. Errors: CANTFIND, WRONGFRQ, MANYLAGS, ABJMEM, BJMEM and those of the option
// readers and the stores; a series whose model fails is abandoned and the next one taken.
void RunAutobj();

}  // namespace quorin
