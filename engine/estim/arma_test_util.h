// Test-only: equations with ARMA errors on series records outside the pool, for the tests
// of the residuals, the rows of derivatives and the start values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "estim/arma_residuals.h"
#include "estim/equation_record.h"
#include "kernel/series_pool.h"

namespace quorin::fixture {

// A series record outside the pool: periods first .. first + n - 1.
class OwnedSeries {
  public:
    OwnedSeries(std::int32_t first, const std::vector<double>& values)
        : storage_(sizeof(series_type) / sizeof(double) + values.size() + 1) {
        record_ = new (storage_.data()) series_type{};
        record_->offset = 1 - first;
        record_->first_held = first;
        record_->last_held = first + static_cast<std::int32_t>(values.size()) - 1;
        record_->value_count = static_cast<std::uint16_t>(values.size());
        std::copy(values.begin(), values.end(), record_->values());
    }
    series_type* get() { return record_; }

  private:
    std::vector<double> storage_;
    series_type* record_ = nullptr;
};

// y = constant (when asked) with AR and MA terms, y held from period 1; the fit range starts
// after the AR presample unless first is given.
class ArmaRecord {
  public:
    ArmaRecord(const std::vector<double>& y, std::vector<std::uint8_t> ar,
               std::vector<std::uint8_t> ma, bool constant = true, std::int32_t first = 0) {
        const std::vector<double> empty(y.size(), NA);
        y_ = std::make_unique<OwnedSeries>(1, y);
        one_ = std::make_unique<OwnedSeries>(1, std::vector<double>(y.size(), 1.0));
        e_ = std::make_unique<OwnedSeries>(1, empty);
        u_ = std::make_unique<OwnedSeries>(1, empty);
        w_ = std::make_unique<OwnedSeries>(1, empty);
        r.dependent = y_->get();
        r.dependent_offset = y_->get()->offset;
        if (constant) {
            r.regressors = {one_->get()};
            r.regressor_offsets = {one_->get()->offset};
        }
        r.residuals = e_->get();
        r.regression_residuals = u_->get();
        r.backward = w_->get();
        r.n1 = 0;
        r.n2 = constant ? 1 : 0;
        r.ar_lags = std::move(ar);
        r.ma_lags = std::move(ma);
        r.p = static_cast<std::int32_t>(r.ar_lags.size());
        r.q = static_cast<std::int32_t>(r.ma_lags.size());
        r.presample = 0;
        for (std::uint8_t lag : r.ar_lags)
            r.presample = std::max<std::int32_t>(r.presample, lag);
        for (std::uint8_t lag : r.ma_lags)
            r.ma_presample = std::max<std::int32_t>(r.ma_presample, lag);
        r.first_period = first > 0 ? first : 1 + r.presample;
        r.last_period = static_cast<std::int32_t>(y.size());
        SetCoefficientLayout(r);
    }
    double& At(std::int32_t place) { return r.coefficients.v[static_cast<std::size_t>(place - 1)]; }

    equation_work_record r;

  private:
    std::unique_ptr<OwnedSeries> y_, one_, e_, u_, w_;
};

}  // namespace quorin::fixture
