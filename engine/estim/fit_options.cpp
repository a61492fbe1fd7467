// The FIT and NONLINEAR settings: see fit_options.h.
#include "estim/fit_options.h"

#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {

// Each settings class has one table of calls that ties a keyword to a field of the shared FitUnit,
// with its default and, for numbers, its bounds. The same table serves whatever kind of request
// comes in, so a new option needs its field and one line here. ResetFitOptions runs both tables
// with a defaults request.
fit_unit_type FitUnit;

void DefineFitOptions(settings_request_type& request) {
    fit_options_type& o = FitUnit.fit;
    SettingBool(request, MakeKey8("OLS"), o.OLS, false);
    // NULL names no list and no weight, so a list or weight once set can be dropped again.
    SettingNameOrNull(request, MakeKey8("ENDO"), o.ENDO, MakeName16(""));
    SettingNameOrNull(request, MakeKey8("WEIGHT"), o.WEIGHT, MakeName16(""));
    // After the field come the default, the lowest and the highest value: RETAIN starts at 0 and
    // runs from 0 to 99. The defaults repeat the initializers in fit_options.h; change both
    // together, or a reset would differ from a fresh start.
    SettingInteger(request, MakeKey8("RETAIN"), o.RETAIN, 0, 0, 99);
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, 99, 0, 32767);
    SettingInteger(request, MakeKey8("ACCURACY"), o.ACCURACY, 6, 0, 8);
    SettingInteger(request, MakeKey8("TOLERATE"), o.TOLERATE, 0, 0, 32767);
    SettingReal(request, MakeKey8("DELRHO"), o.DELRHO, 0.005, 0.0, 1.0);
    SettingBool(request, MakeKey8("AUTOSHOW"), o.AUTOSHOW, false);
    SettingBool(request, MakeKey8("TRACE"), o.TRACE, false);
    SettingInteger(request, MakeKey8("BACKTRAK"), o.BACKTRAK, 10, 0, 99);
    SettingBool(request, MakeKey8("LASTFIT"), o.LASTFIT, false);
    // The one switch of this class that is on by default.
    SettingBool(request, MakeKey8("SERIES"), o.SERIES, true);
    SettingBool(request, MakeKey8("STATS"), o.STATS, false);
    SettingBool(request, MakeKey8("COEFFS"), o.COEFFS, false);
    SettingBool(request, MakeKey8("COVAR"), o.COVAR, false);
    SettingBool(request, MakeKey8("VSERIES"), o.VSERIES, false);
    SettingBool(request, MakeKey8("VCOEFFS"), o.VCOEFFS, false);
}

void DefineNonlinearOptions(settings_request_type& request) {
    nonlinear_options_type& o = FitUnit.nonlinear;
    // TRACE and COEFFS are also FIT keywords, but these are separate fields, so the two classes
    // keep independent values.
    SettingBool(request, MakeKey8("TRACE"), o.TRACE, false);
    SettingBool(request, MakeKey8("COEFFS"), o.COEFFS, false);
    SettingBool(request, MakeKey8("SHOWLAM"), o.SHOWLAM, false);
    SettingBool(request, MakeKey8("SHOWSSQ"), o.SHOWSSQ, false);
    SettingBool(request, MakeKey8("SHOWMISS"), o.SHOWMISS, false);
    SettingBool(request, MakeKey8("SHOWJAC"), o.SHOWJAC, false);
    SettingBool(request, MakeKey8("SHOWSOL"), o.SHOWSOL, false);
    // The lower bound of 1e-38 shuts out zero and negative values; a tight 1e-12 still fits.
    SettingReal(request, MakeKey8("CONVERGE"), o.CONVERGE, 1e-4, 1e-38, 1e38);
    SettingReal(request, MakeKey8("JRATIO"), o.JRATIO, 0.01, 1e-38, 1e38);
    SettingReal(request, MakeKey8("JMIN"), o.JMIN, 1e-6, 1e-38, 1e38);
    SettingReal(request, MakeKey8("NU"), o.NU, 10.0, 2.0, 10000.0);
    SettingReal(request, MakeKey8("MAXLAM"), o.MAXLAM, 1e10, 1e-38, 1e38);
    SettingBool(request, MakeKey8("CONSTLAM"), o.CONSTLAM, false);
    // Zero is the default here, so the lower bound is 0, not 1e-38 as for MAXLAM.
    SettingReal(request, MakeKey8("STARTLAM"), o.STARTLAM, 0.0, 0.0, 1e38);
    SettingBool(request, MakeKey8("TRANSTAT"), o.TRANSTAT, false);
    SettingBool(request, MakeKey8("PW"), o.PW, false);
    // The iteration limit, the tolerance and the missing count live with FIT.
    if (request.kind == RequestQuery && request.all) {
        // Comes after the settings, and only when the whole class is queried, not a single option.
        ReportMessage("SEEQFIT");
    }
}

void ResetFitOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineFitOptions(request);
    DefineNonlinearOptions(request);
}

}  // namespace quorin
