// Residuals of equations with autoregressive errors: see arma_residuals.h.
#include "estim/arma_residuals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "estim/fit_options.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/keywords.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

void RegressionResiduals(equation_work_record& r, std::int32_t from, std::int32_t to) {
    const std::int32_t linear = r.n1 + r.n2;
    for (std::int32_t t = from; t <= to; ++t) {
        double e = Dependent(r, t);
        bool present = !IsMissing(e);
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
    for (std::int32_t i = 0; i < r.p && i < static_cast<std::int32_t>(r.ar_lags.size()); ++i) {
        lags.push_back(r.ar_lags[static_cast<std::size_t>(i)]);
        phi.push_back(r.coefficients.v[static_cast<std::size_t>(r.ar_start - 1 + i)]);
    }
    for (const grid_item_type& item : r.grid_items)
        if (item.kind == 1 && r.g > 0) {
            lags.push_back(GridLag(r, item));
            phi.push_back(item.value);
        }
}

std::int32_t Start(const equation_work_record& r) {
    return r.presample < r.first_period ? r.first_period - r.presample : 1;
}

}  // namespace

std::int32_t GridLag(const equation_work_record& record, const grid_item_type& item) {
    if (record.full_ar_lags && item.index >= 1 && item.index <= LagListLength)
        return (*record.full_ar_lags)[static_cast<std::size_t>(item.index - 1)];
    return 0;
}

void SetCoefficientLayout(equation_work_record& r) {
    r.constant_start = r.n1 + 1;
    r.ar_start = r.constant_start + r.n2;
    r.ma_start = r.ar_start + r.p;
    r.expression_start = r.ma_start + r.q;
    r.grid_start = r.expression_start + r.m;
    r.k = r.n1 + r.n2 + r.p + r.q + r.m;
}

void ComputeResiduals(equation_work_record& r) {
    const std::int32_t b = Start(r);
    const std::int32_t last = r.last_period;
    RegressionResiduals(r, b, last);
    std::vector<std::int32_t> lags;
    std::vector<double> phi;
    ArFilter(r, lags, phi);
    if (!lags.empty()) {
        // U keeps the regression residuals; R becomes the innovations.
        for (std::int32_t t = b; t <= last; ++t)
            SetRecordValue(r.regression_residuals, t, Residual(r, t));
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
                const double lagged = u(t - lags[i]);
                if (IsMissing(lagged) || IsMissing(phi[i])) present = false;
                e -= phi[i] * lagged;
            }
            SetRecordValue(r.residuals, t, present ? e : NA);
        }
    }
    double sum = 0.0;
    std::int32_t missing = 0;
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

void StructuralResiduals(equation_work_record& r) {
    RegressionResiduals(r, Start(r), r.last_period);
}

bool StationarityCheck(const equation_work_record& r, bool include_lists, double margin) {
    auto passes = [&](std::vector<std::int32_t> lags, std::vector<double> values) {
        const double bound = 1.0 - margin;
        if (values.size() == 1) return std::fabs(values[0]) < bound;
        if (values.size() == 2) {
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
    for (const grid_item_type& item : r.grid_items) {
        if (r.g == 0) break;
        if (item.kind == 1) {
            ar_lags.push_back(GridLag(r, item));
            ar.push_back(item.value);
        } else if (item.kind == 3) {
            ma_lags.push_back(item.index);
            ma.push_back(item.value);
        }
    }
    return passes(ar_lags, ar) && passes(ma_lags, ma);
}

std::int32_t ToleratedMissing() {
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
            return FitUnit.fit.TOLERATE;
        default:
            return Settings.TOLERATE;
    }
}

}  // namespace quorin
