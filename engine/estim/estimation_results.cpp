// Estimation results on the bank: see estimation_results.h.
#include "estim/estimation_results.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

Name16 StageVersionName(const Name16& word, std::int32_t stage) {
    Name16 version = word;
    // A stage outside 1 to 3 gets no digit, so COEFF with X in its 16th place and stage 0 comes
    // back as COEFF with that place blank.
    if (stage < 1 || stage > 3) {
        version[15] = ' ';
        return version;
    }
    const char digit = static_cast<char>('0' + stage);
    // Takes the first blank, even one inside the word, and leaves the 16th character alone when it
    // finds one. RESIDUAL with stage 1 has its first blank at index 8 and becomes RESIDUAL1.
    for (std::size_t i = 0; i < 15; ++i) {
        if (version[i] == ' ') {
            version[i] = digit;
            return version;
        }
    }
    // Reached only when the first 15 characters are all filled; whatever stood in the 16th is
    // overwritten, so ABCDEFGHIJKLMNO plus X with stage 2 ends in 2.
    version[15] = digit;
    return version;
}

void ReportStored(const target_node& entry, bool trace) {
    if (!trace || CommandStatus != 1) return;
    ReportMessage("STORED");
    OutputTargetEntry(entry);
    EndOutputLine();
}

void AddMatrixTarget(const Name16& name, const Name16& version, bool trace, target_node*& target) {
    // Cleared before the first return, so a caller that finds null knows there is nothing to write
    // to.
    target = nullptr;
    if (CommandStatus != 1) return;
    AddTarget(BlankName16, name, version, target, false, false, ObjectTypeMatrix);
    if (target == nullptr || CommandStatus != 1) return;
    // No lookup is made for the name; found is set by hand. The trace line follows at once, so it
    // appears before the caller writes the values.
    target->found = 0;
    ReportStored(*target, trace);
}

// The position in this list is the row in the stored matrix, so reordering it changes what readers
// of the matrix get. Row 11 comes from the settings and row 13 from the lag order; the rest come
// from the fit statistics. Counts are turned into doubles because the column holds one type. A
// dropped entry would still compile and leave a zero in the last row.
std::array<double, StatisticsRows> StatisticsColumn(std::int32_t lag_order,
                                                    const equation_settings_block& settings,
                                                    const fit_statistics_type& s) {
    return {s.ssr,
            s.std_error,
            s.residual_mean,
            s.percent_rmse,
            s.r2,
            s.adjusted_r2,
            s.f,
            s.lhs_mean,
            s.dw1,
            s.dws,
            settings.durbin_h,
            s.chi,
            static_cast<double>(lag_order),
            static_cast<double>(s.f_numerator_df),
            static_cast<double>(s.f_denominator_df),
            static_cast<double>(s.chi_df),
            static_cast<double>(s.missing),
            s.reserved_real2,
            s.reserved_real3,
            static_cast<double>(s.reserved_count1),
            static_cast<double>(s.reserved_count2)};
}

void StoreStatsMatrix(const Name16& name, const Name16& version, bool trace, std::int32_t lag_order,
                      const equation_settings_block& settings,
                      const fit_statistics_type& statistics) {
    target_node* target = nullptr;
    AddMatrixTarget(name, version, trace, target);
    // Both tests are needed, since the command can fail after a target has been handed back.
    if (target == nullptr || CommandStatus != 1) return;
    const std::array<double, StatisticsRows> column =
        StatisticsColumn(lag_order, settings, statistics);
    WriteMatrixValues(*target, "", StatisticsRows, true, column, 1);
}

namespace {

// Writes a column whose length is set by k, not by the number of values. With k 3 and two values
// the rows are the two values and NA; with k 1 only the first value is kept. A negative k counts
// as 0 and gives an empty matrix.
void StoreVector(const Name16& name, const Name16& version, bool trace,
                 std::span<const double> values, std::int32_t k) {
    target_node* target = nullptr;
    AddMatrixTarget(name, version, trace, target);
    if (target == nullptr || CommandStatus != 1) return;
    std::vector<double> column(static_cast<std::size_t>(std::max(k, 0)), NA);
    // The shorter length bounds the copy, so it neither reads past the values nor writes past the
    // column.
    std::copy_n(values.begin(), std::min(values.size(), column.size()), column.begin());
    WriteMatrixValues(*target, "", std::max(k, 0), true, column, 1);
}

}  // namespace

// The matrices share one name and differ by version word. One flag governs coefficients and
// t-values together. If storing one of them fails the command, the later calls do nothing, because
// AddMatrixTarget returns at once.
void StoreFitMatrices(const fit_matrices_type& m) {
    if (m.statistics_wanted)
        StoreStatsMatrix(m.name, m.stats_version, m.trace, m.lag_order, m.settings, m.statistics);
    if (!m.coefficients_wanted) return;
    StoreVector(m.name, m.coefficient_version, m.trace, m.coefficients, m.k);
    StoreVector(m.name, m.t_value_version, m.trace, m.t_values, m.k);
}

// The range is passed with last before first: a call for 81 to 84 gives 84, 81. The series is not
// copied to a new slot; the record in the given slot itself takes the new name and range.
void StoreSeriesAs(const Name16& name, const Name16& version, int slot, bool trace,
                   std::int32_t last, std::int32_t first, std::optional<std::string_view> label) {
    if (CommandStatus != 1) return;
    target_save saved;
    // The target added below is only for this store. The command's own targets are put aside here
    // and put back at the end, whether or not the store succeeds.
    SaveTargets(saved);
    // Comes before the slot's record takes this same name and version, so that it is not aimed at
    // the series about to be stored.
    ForgetPoolSeries(name, version, 0);
    target_node* target = nullptr;
    AddTarget(BlankName16, name, version, target, false, false, ObjectTypeSeries);
    if (target != nullptr && CommandStatus == 1) {
        target->pool_slot = static_cast<std::int16_t>(slot);
        // The record must carry the target's key and range before the store call that follows.
        if (series_type* record = SeriesRecord(slot)) {
            record->key = target->key;
            record->first_data = first;
            record->last_data = last;
        }
        ReportStored(*target, trace);
        StorePoolSeries(*target, first, last, std::nullopt, label, Settings.write_modes, false);
    }
    RestoreTargets(saved);
}

// Fills head and body completely before the object is opened for writing, so a refused target
// leaves nothing begun. The caller adds and locates the target beforehand.
void WriteEquationRecord(target_node& target, const estimated_equation_type& e, bool trace) {
    if (CommandStatus != 1) return;
    if (RefuseIfExternal(target, MakeKey8("EXTWTEQ"))) return;
    ReportStored(target, trace);
    // Kept from one record to the next: the equations of a system are stored without
    // allocating.
    static equation_record_room room;
    equation_head_type& head = room.head;
    equation_body_type& body = room.body;
    // The room still holds the previous equation. Without this, fields not set below, such as the
    // fit range when there are no statistics, would carry over into this record.
    ClearEquationKeepingRoom(head, body);
    head.frequency = Settings.session.frequency_code;
    head.fit_status = static_cast<std::int16_t>(FitCode(e.fit_code));
    // Without statistics the record still gets a statistics block, filled from a default one, so
    // its layout stays the same.
    if (e.statistics != nullptr) {
        head.fit_first = e.statistics->first_period;
        head.fit_last = e.statistics->last_period;
        body.statistics = StoreFitStatistics(*e.statistics);
    } else {
        body.statistics = StoreFitStatistics(fit_statistics_type{});
    }
    // A negative index becomes 0. An index at or past the end becomes the number of terms, which
    // matches no term and so leaves the order unchanged.
    const std::size_t first = static_cast<std::size_t>(
        std::clamp<std::int32_t>(e.first_term, 0, static_cast<std::int32_t>(e.terms.size())));
    // The terms kept from the last record are filled again, each keeping its room.
    head.terms.resize(e.terms.size());
    std::size_t stored = 0;
    // The chosen term goes first and the others keep their order: X, Y, Z with first_term 1 is
    // stored as Y, X, Z. The loop skips the chosen one, so each term is stored once.
    if (first < e.terms.size()) StoreTermInto(e.terms[first], head.terms[stored++]);
    for (std::size_t i = 0; i < e.terms.size(); ++i)
        if (i != first) StoreTermInto(e.terms[i], head.terms[stored++]);
    head.term_count = static_cast<std::uint8_t>(head.terms.size());
    head.constant = e.constant;
    head.seasonal = e.seasonal;
    body.lhs_name = e.dependent;
    body.normalized = e.normalized;
    body.normalization.assign(e.normalization);
    body.ar_lags.assign(e.ar_lags.begin(), e.ar_lags.end());
    body.ma_lags.assign(e.ma_lags.begin(), e.ma_lags.end());
    body.matrix_parameters = static_cast<std::uint8_t>(e.matrix_parameters);
    body.coefficients.assign(e.coefficients.begin(), e.coefficients.end());
    body.t_values.assign(e.t_values.begin(), e.t_values.end());
    // Wanting settings is not enough; the pointer must be there too. Otherwise neither settings
    // nor texts are filled in.
    body.settings_stored = e.settings_wanted && e.settings != nullptr;
    if (body.settings_stored) {
        body.settings = EncodeEquationSettings(*e.settings);
        body.texts.assign(e.texts.begin(), e.texts.end());
        // Pads with empty texts up to eight, so three given texts are written as eight. More than
        // eight would be kept.
        body.texts.resize(std::max<std::size_t>(body.texts.size(), 8));
    }
    // The order is fixed: the object is opened with its label, the body is written into it, and
    // the last block is flushed.
    BeginObjectWrite(target, e.label);
    WriteEquationBody(head, body);
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
}

}  // namespace quorin
