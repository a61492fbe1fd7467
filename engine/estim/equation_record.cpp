// Allocation of the equation work record: see equation_record.h.
#include "estim/equation_record.h"

namespace quorin {

// Creates and releases the work record with its four arrays. The arrays start zeroed, their
// pointers null; with record_alone they stay unallocated, so code reading them must know which
// form it was given.
std::unique_ptr<equation_work_record> NewEquationRecord(bool record_alone) {
    auto record = std::make_unique<equation_work_record>();
    if (!record_alone) {
        record->full_ar_lags = std::make_unique<std::array<std::uint8_t, LagListLength>>();
        record->full_ma_lags = std::make_unique<std::array<std::uint8_t, LagListLength>>();
        record->full_coefficients =
            std::make_unique<std::array<series_type*, ExpressionCoefficientLimit>>();
        record->derivatives = std::make_unique<std::array<double, DerivativeBufferLength>>();
    }
    return record;
}

// A null record is accepted, and the caller's pointer is null afterwards. Resetting the record
// destroys any arrays it still holds.
void FreeEquationRecord(bool record_alone, std::unique_ptr<equation_work_record>& record) {
    if (record == nullptr) return;
    if (!record_alone) {
        record->full_ar_lags.reset();
        record->full_ma_lags.reset();
        record->full_coefficients.reset();
        record->derivatives.reset();
    }
    record.reset();
}

}  // namespace quorin
