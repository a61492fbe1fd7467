// The expression evaluator: binds a compiled expression to the records of the series pool,
// then runs it period by period on a small stack machine. Missing operands give a missing
// result without a message; numeric faults give a missing result and, with the SCREEN
// option MESSAGE, a message with the period. Evaluation never fails a command by itself.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/expressions.h"

namespace quorin {

struct series_type;

inline constexpr int ValueStackSize = 500;

// Fault codes of the evaluation.
enum EvaluationFaultCode : std::uint8_t {
    FaultBADEXP = 0,
    FaultBADLOG = 1,
    FaultBADPOWER = 2,
    FaultBADSQRT = 3,
    FaultSTACK = 4,
    FaultMissing = 5,
    FaultRANGE = 6,
    FaultZERODIV = 7,
};

struct evaluation_context_type {
    // Values 1..top; index 0 is never used, and the slot above the top keeps the right
    // operand of the comparison just made.
    std::array<double, ValueStackSize + 2> stack;  // not cleared: only pushed values are read
    int top = 0;
    std::int32_t period = 0;
    double result = 0.0;
    bool fault = false;
    std::int32_t missing_nesting = 0;  // arguments of MISSING being run
    bool missing_flag = false;
    std::int32_t* missing_count = nullptr;
    double passed = 0.0;  // the result value passed in (kind 46)
    int call_top = 0;     // last argument value of the FUNCTION call being run
};

// The model solver's values for model symbols: current values by symbol and past values by
// symbol and distance in periods (1 = the period before the solution period).
struct model_values_type {
    const double* current = nullptr;
    std::int32_t current_count = 0;
    const double* past = nullptr;
    std::int32_t past_count = 0;
    std::int32_t solution_period = 0;
};
extern model_values_type ModelValues;

// Binds every series operand to its pool record and checks fixed periods and matrix
// indices (BADIREF, BADPREF, BADMREF), then carries out the FORECASTs.
void BindExpressionSeries(expr_node_type* code);
// The value of the code at one period; value comes in as the default (kind 46) and goes
// out as the result. The command status is good afterwards whatever happened.
void EvaluateAtPeriod(expr_node_type* code, double& value, std::int32_t period,
                      std::int32_t& missing);
// Runs from node to the end of its list (52), of a sub-list (44) or of a FORECAST
// expression (45); gives that end node, or nullptr when a fault or a failed command stopped it.
expr_node_type* RunExpression(expr_node_type* node, evaluation_context_type& context);
// Binds the code (when first <= last) and stores its value at every period first..last
// into the record.
void EvaluateIntoSeries(expr_node_type* code, series_type* record, std::int32_t first,
                        std::int32_t& missing, std::int32_t last);
// Whether EvaluateIntoSeries runs the bound code a block of periods at a time when it writes
// into written: only code of series, constants, operators and pure functions whose value at a
// period depends on nothing else computed, and that does not read written.
bool RunsInBlocks(expr_node_type* code, const series_type* written);
// Narrows first..last (in: the caller's range) to the periods where every series operand
// has data, and gives their common frequency (MIXFREQ when they differ). written_slot is the
// pool slot of the series the caller fills period by period from this code (0: none): an
// operand that reads it only at earlier periods does not bound the last period, since those
// values are written before they are read.
void ExpressionRange(expr_node_type* code, std::int32_t& frequency, std::int32_t& last,
                     std::int32_t& first, int written_slot = 0);
// A pool series holding the code's values over its range: a plain series reference's own
// slot, otherwise a new series. frequency comes back as the result's.
void EvaluateToPool(expr_node_type* code, int& slot, std::int32_t first, std::int32_t& frequency,
                    std::int32_t last);
// The value the series of EvaluateToPool would hold at its first period, found without
// making that series, when the code is one fixed period of a series with a value there: the
// same value stands at every period and none can fault. True when done, or when the command
// failed as EvaluateToPool would have failed it; false when EvaluateToPool must be run (value
// untouched; nothing done that it would not do again the same way).
bool FixedValueAtFirst(expr_node_type* code, std::int32_t first, std::int32_t last, double& value);
// True when every series the code reads was found and stands in the pool.
bool SeriesOperandsFound(expr_node_type* code);
// Frees the slot EvaluateToPool made, unless it was a plain reference's own.
void ReleaseExprSeries(const expr_node_type* code, int slot);
// The common fault exit. True when the evaluation goes on (inside MISSING, with 0 on the top).
bool EvaluationFault(std::uint8_t code, std::int32_t period, evaluation_context_type& context);

// Power of the evaluator: 0 or a fault code of the safe operations. An integer exponent is
// done by repeated squaring.
std::uint8_t EvaluatePower(double& result, double base, double exponent);

// Frees the temporary series of financial functions left in the code.
void ReleaseExpressionTemporaries(expr_node_type* code);
// The end node (44) of the sub-list that starts at node, past nested sub-lists; nullptr when
// the list ends first.
expr_node_type* SubListEndOf(expr_node_type* node);
// Marks the loops whose values feed a year-to-date function, as the compiler does, in code
// read back from a stored image (which keeps no such mark).
void MarkYearToDateLoops(expr_node_type* code);

}  // namespace quorin
