// The estimators for autoregressive errors and grids: see fit_estimator.h.
#include "estim/fit_estimator.h"

#include "kernel/command_state.h"
#include "kernel/messages.h"

namespace quorin {

void EstimateFitCoefficients(fit_data_type& data, equation_work_record& record,
                             const fit_estimate_request& request, std::int32_t& status,
                             std::int32_t& df, bool& covariance_placed) {
    (void)data;
    (void)record;
    (void)request;
    status = 0;
    df = 0;
    covariance_placed = false;
    ReportCommandError("SORRY");
}

}  // namespace quorin
