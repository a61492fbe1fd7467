// Residuals of equations with autoregressive errors: see arma_residuals.h.
#include "estim/arma_residuals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/keywords.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Computes the residuals of an equation and leaves them in its work record. ComputeResiduals
// drives the work: it writes y - Xb into the residual series, gathers lags and coefficients with
// ArmaLists, then turns the series into innovations, through MovingAverageInnovations when there
// are MA lags or a plain AR filter when there are only AR lags. Coefficients are read through the
// block starts set by SetCoefficientLayout, so these must match the counts beforehand. Missing
// values travel as NA and end up in a count. StationarityCheck reads the same coefficients and
// grid items but writes nothing.
void RegressionResiduals(equation_work_record& r, std::int32_t from, std::int32_t to) {
    const std::int32_t linear = r.n1 + r.n2;
    for (std::int32_t t = from; t <= to; ++t) {
        double e = Dependent(r, t);
        bool present = !IsMissing(e);
        // One missing regressor or coefficient ends the loop; the partial sum in e is then
        // discarded and NA is stored for the period.
        for (std::int32_t j = 0; j < linear && present; ++j) {
            const double x = Regressor(r, j, t);
            const double b = r.coefficients.v[static_cast<std::size_t>(j)];
            if (IsMissing(x) || IsMissing(b)) present = false;
            e -= b * x;
        }
        SetRecordValue(r.residuals, t, present ? e : NA);
    }
}

// The AR lags and coefficients that filter the residuals: the active ones and those on the
// grid.
void ArFilter(const equation_work_record& r, std::vector<std::int32_t>& lags,
              std::vector<double>& phi) {
    // ar_start counts from 1 and the vector from 0, hence the - 1: with n1 = 2, n2 = 1 the block
    // starts at 4 and the first AR value is v[3].
    for (std::int32_t i = 0; i < r.p && i < static_cast<std::int32_t>(r.ar_lags.size()); ++i) {
        lags.push_back(r.ar_lags[static_cast<std::size_t>(i)]);
        phi.push_back(r.coefficients.v[static_cast<std::size_t>(r.ar_start - 1 + i)]);
    }
    // A grid term takes its coefficient from the item itself, not from the coefficient vector, and
    // counts only while r.g is positive.
    for (const grid_item_type& item : r.grid_items)
        if (item.kind == 1 && r.g > 0) {
            lags.push_back(GridLag(r, item));
            phi.push_back(item.value);
        }
}

// The first period with regression residuals, never before period 1: first 5 with presample 2
// gives 3, first 3 with presample 3 gives 1.
std::int32_t Start(const equation_work_record& r) {
    return r.presample < r.first_period ? r.first_period - r.presample : 1;
}

}  // namespace

// Looks in the full list first, where a 0 entry counts as empty, then in the active list, and last
// takes the index itself as the lag. With a full list starting 2, 3, index 2 gives lag 3; with no
// full list and active lags {4}, index 1 gives 4 and index 3 gives 3.
std::int32_t GridMaLag(const equation_work_record& record, const grid_item_type& item) {
    if (record.full_ma_lags && item.index >= 1 && item.index <= LagListLength &&
        (*record.full_ma_lags)[static_cast<std::size_t>(item.index - 1)] != 0)
        return (*record.full_ma_lags)[static_cast<std::size_t>(item.index - 1)];
    if (item.index >= 1 && item.index <= static_cast<std::int32_t>(record.ma_lags.size()))
        return record.ma_lags[static_cast<std::size_t>(item.index - 1)];
    return item.index;
}

std::int32_t GridLag(const equation_work_record& record, const grid_item_type& item) {
    if (record.full_ar_lags && item.index >= 1 && item.index <= LagListLength)
        return (*record.full_ar_lags)[static_cast<std::size_t>(item.index - 1)];
    return 0;
}

// Each start builds on the one before, so the order of the assignments matters. With n1 = 2, n2 =
// 1, p = 2, q = 1, m = 0 the starts are 3, 4, 6, 7 and 7, and k is 6: an empty block shares its
// start with the next one, and the grid block lies beyond k.
void SetCoefficientLayout(equation_work_record& r) {
    r.constant_start = r.n1 + 1;
    r.ar_start = r.constant_start + r.n2;
    r.ma_start = r.ar_start + r.p;
    r.expression_start = r.ma_start + r.q;
    r.grid_start = r.expression_start + r.m;
    r.k = r.n1 + r.n2 + r.p + r.q + r.m;
}

namespace {

// The innovations with MA terms: the regression residuals (already in R over b..T) copied
// into U, the backcast of U's presample when asked for, then e(t) = u(t) - sum phi u(t - l)
// - sum theta e(t - l) ascending from the first innovation, the innovations before it 0.
void MovingAverageInnovations(equation_work_record& r, const backcast_layout& at,
                              const std::vector<std::int32_t>& ar_lags,
                              const std::vector<double>& phi,
                              const std::vector<std::int32_t>& ma_lags,
                              const std::vector<double>& theta) {
    const std::int32_t last = r.last_period;
    const std::int32_t lo = at.backcast_start;
    // An empty range leaves the series as they are; it must be caught before the length is
    // converted to an unsigned size.
    if (last < at.start) return;
    const std::size_t size = static_cast<std::size_t>(last - lo + 1);
    // Local copies indexed from the backcast start: the series need not reach before the
    // sample, and the periods before the first innovation read as 0.
    std::vector<double> u(size, NA), w(size, 0.0), e(size, 0.0);
    auto at_u = [&](std::int32_t t) -> double& { return u[static_cast<std::size_t>(t - lo)]; };
    for (std::int32_t t = at.start; t <= last; ++t)
        at_u(t) = Residual(r, t);
    if (at.count > 0) {
        double sum = 0.0;
        std::int32_t present = 0;
        for (std::int32_t t = at.start; t <= last; ++t)
            if (!IsMissing(at_u(t))) {
                sum += at_u(t);
                ++present;
            }
        // The mean only fills the presample provisionally, so that the backward pass can run down
        // to lo; the forecast further down replaces it. With no residual present it is NA.
        const double mean = present > 0 ? sum / present : NA;
        for (std::int32_t t = lo; t < at.start; ++t)
            at_u(t) = mean;
        // Backward innovations from the end, the last h periods taken as 0.
        auto ahead = [&](const std::vector<double>& v, std::int32_t t) {
            // Periods after the last one read as 0, which stands for the unknown future in both
            // backward loops.
            return t <= last ? v[static_cast<std::size_t>(t - lo)] : 0.0;
        };
        // reach is at least as large as every lag, so no lead from here goes past the last period.
        // With last = 8 and reach = 1 the pass starts at 7 and reads w(8) = 0.
        for (std::int32_t t = last - at.reach; t >= lo; --t) {
            double x = at_u(t);
            for (std::size_t i = 0; i < ar_lags.size() && !IsMissing(x); ++i) {
                const double v = ahead(u, t + ar_lags[i]);
                x = IsMissing(v) || IsMissing(phi[i]) ? NA : x - phi[i] * v;
            }
            for (std::size_t i = 0; i < ma_lags.size() && !IsMissing(x); ++i) {
                const double v = ahead(w, t + ma_lags[i]);
                x = IsMissing(v) || IsMissing(theta[i]) ? NA : x - theta[i] * v;
            }
            w[static_cast<std::size_t>(t - lo)] = x;
        }
        // The presample of U as the backward forecast, the backward innovations there 0;
        // the first period of the sample is never overwritten.
        for (std::int32_t t = at.start - 1; t >= lo; --t) {
            // Zeroed before the earlier periods read it. For one MA term at lag 1 and a sample
            // from period 3, u(2) = theta * w(3), and then u(1) = theta * w(2) = 0. Going
            // downwards also lets the AR terms read presample values already forecast.
            w[static_cast<std::size_t>(t - lo)] = 0.0;
            double x = 0.0;
            for (std::size_t i = 0; i < ar_lags.size() && !IsMissing(x); ++i) {
                const double v = ahead(u, t + ar_lags[i]);
                x = IsMissing(v) || IsMissing(phi[i]) ? NA : x + phi[i] * v;
            }
            for (std::size_t i = 0; i < ma_lags.size() && !IsMissing(x); ++i) {
                const double v = ahead(w, t + ma_lags[i]);
                x = IsMissing(v) || IsMissing(theta[i]) ? NA : x + theta[i] * v;
            }
            at_u(t) = x;
        }
    }
    for (std::int32_t t = at.first_innovation; t <= last; ++t) {
        double x = at_u(t);
        for (std::size_t i = 0; i < ar_lags.size() && !IsMissing(x); ++i) {
            const std::int32_t s = t - ar_lags[i];
            // A residual before the backcast start is unknown and makes the innovation NA, whereas
            // an innovation before the first one is taken as 0 below.
            const double v = s >= lo ? at_u(s) : NA;
            x = IsMissing(v) || IsMissing(phi[i]) ? NA : x - phi[i] * v;
        }
        for (std::size_t i = 0; i < ma_lags.size() && !IsMissing(x); ++i) {
            const std::int32_t s = t - ma_lags[i];
            const double v = s >= at.first_innovation ? e[static_cast<std::size_t>(s - lo)] : 0.0;
            // An innovation that is NA also makes NA of the later ones that reach back to it
            // through an MA lag.
            x = IsMissing(v) || IsMissing(theta[i]) ? NA : x - theta[i] * v;
        }
        e[static_cast<std::size_t>(t - lo)] = x;
    }
    // The record gets its three series only now, after the local copies are finished. The
    // regression residuals include the backcast presample, and periods a series does not hold are
    // skipped by SetRecordValue.
    for (std::int32_t t = lo; t <= last; ++t) {
        SetRecordValue(r.regression_residuals, t, at_u(t));
        SetRecordValue(r.backward, t, w[static_cast<std::size_t>(t - lo)]);
        SetRecordValue(r.residuals, t,
                       t >= at.first_innovation ? e[static_cast<std::size_t>(t - lo)] : 0.0);
    }
}

}  // namespace

// Appends to the vectors without clearing them, so callers pass empty ones. Entry i of a lag list
// belongs to entry i of its coefficient list.
void ArmaLists(const equation_work_record& r, std::vector<std::int32_t>& ar_lags,
               std::vector<double>& phi, std::vector<std::int32_t>& ma_lags,
               std::vector<double>& theta) {
    ArFilter(r, ar_lags, phi);
    for (std::int32_t i = 0; i < r.q && i < static_cast<std::int32_t>(r.ma_lags.size()); ++i) {
        ma_lags.push_back(r.ma_lags[static_cast<std::size_t>(i)]);
        theta.push_back(r.coefficients.v[static_cast<std::size_t>(r.ma_start - 1 + i)]);
    }
    for (const grid_item_type& item : r.grid_items)
        if (item.kind == 3 && r.g > 0) {
            ma_lags.push_back(GridMaLag(r, item));
            theta.push_back(item.value);
        }
}

backcast_layout BackcastLayout(const equation_work_record& r) {
    backcast_layout at;
    at.start = Start(r);
    std::vector<std::int32_t> ar_lags, ma_lags;
    std::vector<double> phi, theta;
    ArmaLists(r, ar_lags, phi, ma_lags, theta);
    std::int32_t h = std::max(r.presample, r.ma_presample);
    for (std::int32_t lag : ar_lags)
        h = std::max(h, lag);
    for (std::int32_t lag : ma_lags)
        h = std::max(h, lag);
    at.reach = h;
    at.moving_average = !ma_lags.empty();
    // An equation without an MA presample gets no backcast, whatever its backtrak says.
    std::int32_t b = r.ma_presample > 0 ? r.backtrak : 0;
    // Largest lag 95 with backtrak 10 would span 105 periods, so the count drops to 99 - 95 = 4.
    if (b + h > 99) {
        b = std::max(99 - h, 0);
        at.lowered = true;
    }
    // Keeps the backcast start at period 1 or later: start 5 with backtrak 10 gives count 4 and
    // backcast start 1.
    if (b >= at.start) {
        b = at.start - 1;
        at.lowered = true;
    }
    at.count = b;
    at.backcast_start = at.start - b;
    // Measured from the first period, not from start, which leaves the AR presample free for
    // lagged residuals. With first 30, presample 2 and count 10, innovations begin at 20 and the
    // backcast at 18, so lag 2 can still be read.
    at.first_innovation = r.first_period - b;
    return at;
}

void ReportBackcastCount(const equation_work_record& r, notice_sink& sink) {
    // Recomputed from the record, so the count reported is the one ComputeResiduals uses for the
    // same record.
    const backcast_layout at = BackcastLayout(r);
    if (!at.lowered) return;
    sink.Message("LOWBACK");
    sink.Integer(at.count, 0);
    sink.EndLine();
}

void ComputeResiduals(equation_work_record& r) {
    const std::int32_t b = Start(r);
    const std::int32_t last = r.last_period;
    RegressionResiduals(r, b, last);
    std::vector<std::int32_t> lags, ma_lags;
    std::vector<double> phi, theta;
    ArmaLists(r, lags, phi, ma_lags, theta);
    if (!ma_lags.empty()) {
        // The regression residuals must already be in the residual series, since this call reads
        // them there before overwriting them.
        MovingAverageInnovations(r, BackcastLayout(r), lags, phi, ma_lags, theta);
    } else if (!lags.empty()) {
        // U keeps the regression residuals; R becomes the innovations.
        for (std::int32_t t = b; t <= last; ++t)
            SetRecordValue(r.regression_residuals, t, Residual(r, t));
        // Reads the saved copy, because the loop below overwrites the residual series while later
        // periods still need the unfiltered values. Periods before b are NA even if the series
        // holds something there.
        auto u = [&](std::int32_t t) {
            return t < b
                       ? NA
                       : RecordValue(
                             r.regression_residuals,
                             r.regression_residuals != nullptr ? r.regression_residuals->offset : 0,
                             t);
        };
        for (std::int32_t t = b; t <= last; ++t) {
            double e = u(t);
            bool present = !IsMissing(e);
            for (std::size_t i = 0; i < lags.size() && present; ++i) {
                // The first periods have no full set of lags: with b = 1 and lags 1 and 2, periods
                // 1 and 2 become NA and period 3 is the first innovation.
                const double lagged = u(t - lags[i]);
                if (IsMissing(lagged) || IsMissing(phi[i])) present = false;
                e -= phi[i] * lagged;
            }
            SetRecordValue(r.residuals, t, present ? e : NA);
        }
    }
    double sum = 0.0;
    std::int32_t missing = 0;
    // The presample and the last RETAIN periods have residuals too but stay out of both the sum
    // and the missing count.
    for (std::int32_t t = r.first_period; t <= last - r.retain; ++t) {
        const double e = Residual(r, t);
        if (IsMissing(e)) {
            ++missing;
        } else {
            sum += e * e;
        }
    }
    r.rss = sum;
    r.missing = missing;
}

// Overwrites the residual series and leaves rss and missing untouched.
void StructuralResiduals(equation_work_record& r) {
    RegressionResiduals(r, Start(r), r.last_period);
}

bool StationarityCheck(const equation_work_record& r, bool include_lists, double margin) {
    // The lists come in by value because the swap below reorders them. An empty list, or one of
    // three or more values, passes untested.
    auto passes = [&](std::vector<std::int32_t> lags, std::vector<double> values) {
        const double bound = 1.0 - margin;
        if (values.size() == 1) return std::fabs(values[0]) < bound;
        if (values.size() == 2) {
            // Grid items may arrive in either order, and the inequalities need the lag 1 value in
            // a. For AR values 0.5 and 0.3 the sum 0.8 is below 1 and passes; 0.5 and 0.6 give 1.1
            // and fail.
            if (lags[0] > lags[1]) {
                std::swap(lags[0], lags[1]);
                std::swap(values[0], values[1]);
            }
            if (lags[0] != 1 || lags[1] != 2) return true;
            const double a = values[0], b = values[1];
            return a + b < bound && b - a < bound && b < bound && b > -bound;
        }
        return true;
    };
    std::vector<std::int32_t> ar_lags, ma_lags;
    std::vector<double> ar, ma;
    if (include_lists) {
        for (std::int32_t i = 0; i < r.p && i < static_cast<std::int32_t>(r.ar_lags.size()); ++i) {
            ar_lags.push_back(r.ar_lags[static_cast<std::size_t>(i)]);
            ar.push_back(r.coefficients.v[static_cast<std::size_t>(r.ar_start - 1 + i)]);
        }
        for (std::int32_t i = 0; i < r.q && i < static_cast<std::int32_t>(r.ma_lags.size()); ++i) {
            ma_lags.push_back(r.ma_lags[static_cast<std::size_t>(i)]);
            ma.push_back(r.coefficients.v[static_cast<std::size_t>(r.ma_start - 1 + i)]);
        }
    }
    // Grid items join the active terms in the same lists, so one active AR term and one on the
    // grid are tested together as a pair.
    for (const grid_item_type& item : r.grid_items) {
        if (r.g == 0) break;
        if (item.kind == 1) {
            ar_lags.push_back(GridLag(r, item));
            ar.push_back(item.value);
        } else if (item.kind == 3) {
            ma_lags.push_back(GridMaLag(r, item));
            ma.push_back(item.value);
        }
    }
    return passes(ar_lags, ar) && passes(ma_lags, ma);
}

// The parameter settings and the global Settings differ only in the case of one letter; the listed
// commands read the parameter, the others the global.
std::int32_t ToleratedMissing(const fit_settings& settings) {
    switch (CommandLoop.current_code) {
        case CmdADD:
        case CmdDROP:
        case CmdEQUATION:
        case CmdFIT:
        case CmdIMPOSE:
        case CmdMETRIC:
        case CmdNORMALIZE:
        case CmdSHOW:
        case CmdTEST:
            return settings.TOLERATE;
        default:
            return Settings.TOLERATE;
    }
}

}  // namespace quorin
