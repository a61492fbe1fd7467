// The expression evaluator: binding of series operands to pool records, the stack machine
// and its fault exit, and the whole-series evaluations. The period loop allocates nothing;
// faults and messages leave it through out-of-line helpers.
#include "kernel/evaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/function_table.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/series_functions.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"

namespace quorin {

// Turns a linked list of expression nodes into one number per period. BindExpressionSeries has to
// come first, because both ways of evaluating read the record, held and index_base fields it
// stores in the nodes. EvaluateIntoSeries then flattens the code into a block_program working on
// whole columns, or calls EvaluateWith per period, which starts the recursive RunExpression. An
// evaluation_context_type carries the value stack, the period and the fault state between
// RunExpression and its helpers. Binding errors fail the command, while a fault at one period ends
// as NA and a count. EvaluateToPool wraps the chain: it narrows the range with ExpressionRange,
// gets a pool slot and fills it.
model_values_type ModelValues;

namespace {

bool Ok() {
    return CommandStatus != 0;
}

// Under these two commands BindNode lets fixed references outside the held periods pass without an
// error; PushFixed then supplies NA for those periods.
bool UnderTableCommand() {
    return CommandLoop.current_code == CmdEXPTABLE || CommandLoop.current_code == CmdTABLE;
}

// EvaluationFault uses the fault code as the index here, so the order of the keys and the values
// of the fault constants have to change together. The missing-value key keeps a place in the order
// although that fault is filtered out before the lookup.
constexpr std::array<const char*, 8> FaultKeys = {"BADEXP", "BADLOG",  "BADPOWER", "BADSQRT",
                                                  "STACK",  "MISSING", "RANGE",    "ZERODIV"};

void WritePeriod(std::int32_t period) {
    OutputPeriod(period, true);
}

// Points a bound series node at its record for the current period's reads.
void AimSeriesNode(expr_series_node& node, series_type* record) {
    // Period p of a record lies at index p + offset - 1, and a node with a lag reads p = t - lag,
    // which gives index_base. With first_held 10, offset -9 and lag 2 the base is -12, so period
    // 12 reads index 0, the value of period 10. The clamp makes held 0 for a record whose
    // last_held lies before first_held, so no index passes the reader's test.
    node.record = record;
    const std::int32_t held = record->last_held - record->first_held + 1;
    node.held = std::clamp<std::int32_t>(held, 0, record->value_count);
    node.index_base = record->offset - 1 - node.lag;
}

// Kept out of line so that the series read in RunExpression stays short. The NA returned is not a
// fault by itself: the caller pushes it and its test against NA raises the fault. During SOLVE the
// operand is also named on the output.
[[gnu::noinline]] double OutsideHeld(const expr_series_node& node) {
    if (CommandLoop.current_code == CmdSOLVE && node.target != nullptr) {
        const target_node& target = *node.target;
        Name16 name = BlankName16;
        // Fifteen characters are copied, so the sixteenth keeps the blank it got from BlankName16.
        for (int i = 0; i < 15; ++i)
            name[i] = static_cast<char>(target.key[i]);
        Name16 version = BlankName16;
        if (target.version != nullptr) {
            for (int i = 0; i < 15; ++i)
                version[i] = static_cast<char>(target.version->key[i]);
        }
        OutputString(" ** Insufficient data for ");
        OutputObjectEntry(ObjectTypeSeries, BlankName16, target.bank_slot, name, version);
        EndOutputLine();
    }
    return NA;
}

[[gnu::noinline]] expr_node_type* StackFault(evaluation_context_type& c) {
    // A full stack cannot take the value that MISSING would put in its place: stop.
    const std::int32_t nesting = c.missing_nesting;
    // With the nesting at 0 EvaluationFault takes its full path, setting the NA result, the count
    // and the fault flag, where it would otherwise just set missing_flag and let evaluation go on.
    // The old nesting is put back once that is done.
    c.missing_nesting = 0;
    EvaluationFault(FaultSTACK, c.period, c);
    c.missing_nesting = nesting;
    return nullptr;
}

// A missing or faulty value on the top: true when evaluation goes on (inside MISSING).
[[gnu::noinline]] bool TopFault(std::uint8_t code, evaluation_context_type& c) {
    // The value must already be on the stack before this is called, because inside MISSING its
    // place is overwritten with 0. The operators that follow then work on an ordinary number, and
    // missing_flag remembers that something was missing.
    if (!EvaluationFault(code, c.period, c)) return false;
    c.stack[static_cast<std::size_t>(c.top)] = 0.0;
    return true;
}

// A fault code of a safe operation on the top value.
[[gnu::noinline]] bool ArithmeticFault(std::uint8_t code, evaluation_context_type& c) {
    // An underflow is not treated as a fault: it is announced if messages are on, the value
    // becomes 0, and evaluation goes on without touching the missing count. Division by zero keeps
    // its own message, and the remaining codes are reported as RANGE.
    switch (code) {
        case MathDivideByZero:
            return TopFault(FaultZERODIV, c);
        case MathUnderflow:
            if (Output.settings.MESSAGE) {
                ReportMessage("UNDERFLO");
                WritePeriod(c.period);
                EndOutputLine();
            }
            c.stack[static_cast<std::size_t>(c.top)] = 0.0;
            return true;
        default:
            return TopFault(FaultRANGE, c);
    }
}

// Places a model symbol relative to the period being solved. With solution_period 100, period 100
// and lag 2 the distance is 2, which reads past[past_index + 1]; lag 1 reads past[past_index].
// Older values therefore follow newer ones in past. Distance 0 reads the current solution, and a
// period after the solution period gives NA.
double ModelValue(const expr_symbol_node& node, std::int32_t period) {
    const model_values_type& m = ModelValues;
    const model_symbol_type* symbol = node.symbol;
    if (symbol == nullptr) return NA;
    const std::int32_t distance = m.solution_period - (period - node.lag);
    if (distance == 0) {
        const std::int32_t i = symbol->current_index;
        return m.current != nullptr && i >= 0 && i < m.current_count ? m.current[i] : NA;
    }
    if (distance > 0) {
        const std::int64_t i = static_cast<std::int64_t>(symbol->past_index) + distance - 1;
        return m.past != nullptr && i >= 0 && i < m.past_count ? m.past[i] : NA;
    }
    return NA;
}

// The value a fixed-period reference pushes: NA outside the periods its record holds.
double FixedPeriodValue(const expr_series_node& node) {
    const series_type* record = node.record;
    // A record that holds nothing makes this 0 or negative, and then no index that is at least 0
    // can pass the test below.
    const std::int32_t held =
        std::min<std::int32_t>(record->last_held - record->first_held + 1, record->value_count);
    const std::int64_t i = static_cast<std::int64_t>(node.first) + record->offset - 1;
    return i >= 0 && i < held ? record->values()[i] : NA;
}

// Pushes the values of a fixed period or range.
expr_node_type* PushFixed(expr_series_node& node, evaluation_context_type& c) {
    const series_type* record = node.record;
    if (record == nullptr) {
        EvaluationFault(FaultMissing, c.period, c);
        return nullptr;
    }
    // The count is formed in 64 bits so that far-apart ends cannot overflow. An empty range pushes
    // nothing yet succeeds, and the returned node just means success to the caller.
    const std::int64_t n = static_cast<std::int64_t>(node.last) - node.first + 1;
    if (n < 1) return &node.head;
    // Room for the whole range is tested once, before the first push, so the loop below needs no
    // test of its own.
    if (c.top + n > ValueStackSize) return StackFault(c);
    std::int32_t missing = 0;
    const std::int32_t held =
        std::min<std::int32_t>(record->last_held - record->first_held + 1, record->value_count);
    for (std::int32_t p = node.first; p <= node.last; ++p) {
        const std::int64_t i = static_cast<std::int64_t>(p) + record->offset - 1;
        const double v = i >= 0 && i < held ? record->values()[i] : NA;
        c.stack[static_cast<std::size_t>(++c.top)] = v;
        // A fixed period faults at its first missing value. A range tolerates as many as G_MAX and
        // leaves them on the stack as NA for the function that follows: with G_MAX at 2, two
        // missing values stay and the third calls TopFault.
        if (std::abs(v) >= NA) {
            ++missing;
            if (node.head.kind == ExprFixedPeriod || missing > Expressions.G_MAX) {
                if (!TopFault(FaultMissing, c)) return nullptr;
            }
        }
    }
    return &node.head;
}

// The end of the sub-list that starts at node: its 44 node, skipping nested loops and the
// argument lists of financial functions.
expr_node_type* SubListEnd(expr_node_type* node) {
    // Counts the lists still open inside the one being searched. An end node met at depth 0
    // belongs to the searched list; reaching the end of the whole expression first gives nullptr.
    std::int32_t depth = 0;
    for (; node != nullptr; node = NextExprNode(node)) {
        switch (node->kind) {
            case ExprLoop:
                ++depth;
                break;
            case ExprRange:
                // A financial function opens one argument list per count, each closed by its own
                // end node. With a count of 3 the next three ends bring the depth back down, and a
                // fourth is the one looked for.
                depth += node->count;
                break;
            case ExprLoopEnd:
                if (depth == 0) return node;
                --depth;
                break;
            case ExprEnd:
                return nullptr;
            default:
                break;
        }
    }
    return nullptr;
}

// Evaluates bound code at one period. The value parameter works both ways: what comes in is what a
// result node will push, and what goes out is the result or NA. The context is reset here, so one
// context can serve a whole run of periods.
void EvaluateWith(evaluation_context_type& c, expr_node_type* code, double& value,
                  std::int32_t period) {
    c.top = 0;
    c.period = period;
    c.fault = false;
    c.missing_nesting = 0;
    c.missing_flag = false;
    c.passed = value;
    c.result = value;
    c.call_top = 0;
    expr_node_type* end = RunExpression(code, c);
    if (end != nullptr && Ok()) {
        // The stack counts from 1, so the finished value is at place 1, and code that left nothing
        // on the stack gives NA.
        c.result = c.top >= 1 ? c.stack[1] : NA;
    } else if (!c.fault) {
        // Evaluation stopped without going through EvaluationFault, for instance at an unknown
        // node or after an error inside a function. The period is counted as missing here; a
        // recorded fault has been counted already and must not be counted twice.
        c.result = NA;
        if (c.missing_count != nullptr) ++*c.missing_count;
    }
    // Also catches a NaN that came in with the data.
    if (!(std::abs(c.result) <= NA)) [[unlikely]]
        EvaluationFault(FaultRANGE, period, c);
    value = c.result;
    // A failure inside one period costs that period its value and does not end the command. Since
    // this also wipes out an earlier failure, callers have to test the status before they come
    // here.
    CommandStatus = 1;
}

// Declared ahead because BindNode comes back to it for the code of a called function, so the two
// call each other.
void BindSeriesList(expr_node_type* code);

// Resolves the operand of one node from its pool slot to a record pointer, or reports a command
// error. The evaluators follow these pointers without looking at the slots again, so code has to
// be bound again if its series are replaced in the pool.
void BindNode(expr_node_type* node) {
    switch (node->kind) {
        case ExprSeries:
        case ExprLagged: {
            auto& s = NodeAs<expr_series_node>(node);
            series_type* record = s.target != nullptr ? SeriesRecord(s.target->pool_slot) : nullptr;
            if (record == nullptr) {
                ReportCommandError("NODATA");
                return;
            }
            AimSeriesNode(s, record);
            return;
        }
        case ExprFixedPeriod:
        case ExprFixedRange: {
            auto& s = NodeAs<expr_series_node>(node);
            series_type* record = s.target != nullptr ? SeriesRecord(s.target->pool_slot) : nullptr;
            if (record == nullptr) {
                ReportCommandError("NODATA");
                return;
            }
            s.record = record;
            if (node->kind == ExprFixedPeriod) {
                // A single fixed period must lie within the held periods, except under the table
                // commands.
                if ((s.first < record->first_held || s.first > record->last_held) &&
                    !UnderTableCommand())
                    ReportCommandError("BADPREF");
                return;
            }
            // A fixed range makes sense just ahead of a statistic function, which takes the pushed
            // values as its operands. The function's count is therefore rewritten here to match
            // the number of periods that PushFixed will push.
            expr_node_type* next = NextExprNode(node);
            const bool statistic = next != nullptr && next->kind == ExprFunction &&
                                   IsStatisticFunction(next->function) && next->count >= 1;
            const std::int32_t first = std::max(s.first, record->first_held);
            const std::int32_t last = std::min(s.last, record->last_held);
            // Two cases end in BADIREF: no statistic follows, or the range and the held periods do
            // not meet. The table commands pass both. Without a statistic the node keeps its
            // periods; with one the count is still set below, so a range 1..4 against a record
            // holding 8..15 pushes four NA values.
            if (!statistic || first > last) {
                if (!UnderTableCommand()) {
                    ReportCommandError("BADIREF");
                    return;
                }
                if (!statistic) return;
            }
            // The range is cut to the held periods in the node itself: 5..20 against a record
            // holding 8..15 becomes 8..15, and the count below becomes 8. A later binding starts
            // from the cut range.
            if (first <= last) {
                s.first = first;
                s.last = last;
            }
            next->count = static_cast<std::int16_t>(std::clamp<std::int64_t>(
                static_cast<std::int64_t>(s.last) - s.first + 1, 0, MaxSeriesValues));
            return;
        }
        case ExprMatrix: {
            auto& s = NodeAs<expr_series_node>(node);
            series_type* record = s.target != nullptr ? SeriesRecord(s.target->pool_slot) : nullptr;
            // Just the upper bounds of row and column are tested here; RunExpression tests the
            // computed index against 0 and the value count when it reads.
            if (record == nullptr || s.row > record->rows || s.column > record->columns) {
                ReportCommandError("BADMREF");
                return;
            }
            s.record = record;
            return;
        }
        case ExprFunction:
            if (node->function == FnFORECAST) {
                auto& f = NodeAs<expr_forecast_node>(node);
                // A forecast that has been carried out already reads its extended series. Binding
                // it again would point it back at the shorter record in the pool.
                if (f.carried != 0) return;
                series_type* record =
                    f.series.target != nullptr ? SeriesRecord(f.series.target->pool_slot) : nullptr;
                if (record == nullptr) {
                    ReportCommandError("NODATA");
                    return;
                }
                // With the flag at 0 the forecast starts after the last held period, so a record
                // that reaches the session's last period leaves nothing to forecast and is
                // refused. With the flag set the start comes from the node.
                AimSeriesNode(f.series, record);
                if (f.series.head.flag == 0 && record->last_held >= Settings.session.last_period)
                    ReportCommandError("BADPREF");
                return;
            }
            BindFunctionNode(NodeAs<expr_function_node>(node));
            return;
        case ExprCall: {
            auto& call = NodeAs<expr_call_node>(node);
            // The body of a called function has series nodes of its own, and they need records
            // just as the caller's do.
            if (call.function != nullptr) BindSeriesList(call.function->code);
            return;
        }
        default:
            return;
    }
}

// Nested loops, argument lists and FORECAST expressions lie in the same linked list, so one walk
// reaches their operands too. It stops at the first error, since BindNode reports through the
// command status.
void BindSeriesList(expr_node_type* code) {
    for (expr_node_type* node = code; node != nullptr && Ok(); node = NextExprNode(node)) {
        if (node->kind == ExprEnd) return;
        BindNode(node);
    }
}

// Takes the forecast series over to a new pool series that reaches the end period, fills
// it period by period from the FORECAST expression, and makes the node read it.
void CarryOutForecast(expr_forecast_node& f) {
    series_type* old = f.series.record;
    if (old == nullptr || f.carried != 0) return;
    // For a record holding 10..40 with end 48 and the flag at 0, the start is 41 and the new
    // series covers 10..48. The end is not allowed to fall before the last held period, so no
    // known value is cut off.
    const std::int32_t first = old->first_held;
    const std::int32_t end =
        std::max(f.end != 0 ? f.end : Settings.session.last_period, old->last_held);
    const std::int32_t start = f.series.head.flag != 0 ? f.start : old->last_held + 1;
    series_type* extended = NewSeriesFor(first, end);
    if (!Ok() || extended == nullptr) return;
    extended->frequency = old->frequency;
    // Puts the first period at index 0. The held range is set to the full length before the values
    // exist, because AimSeriesNode takes its bounds from it.
    extended->offset = 1 - first;
    extended->first_held = first;
    extended->last_held = end;
    extended->first_data = old->first_data;
    extended->last_data = end;
    // The known values are copied first and the forecast is written over them from its start. With
    // a given start of 38 and data to 40, periods 38 to 40 end up holding forecast values.
    const std::int32_t copy_last = std::min(old->last_held, end);
    for (std::int32_t p = first; p <= copy_last; ++p)
        extended->values()[p - first] = old->values()[p + old->offset - 1];

    expr_node_type* expression = NextExprNode(&f.series.head);
    // Operands of the forecast expression that read the old record are pointed at the new one, so
    // that a lagged read at period t finds the value computed for t - 1. This has to be done
    // before the filling loop below; with the old record the lag would run out just after its last
    // held period.
    for (expr_node_type* node = expression; node != nullptr && node != f.finish;
         node = NextExprNode(node)) {
        const std::uint8_t kind = node->kind;
        if (kind == ExprSeries || kind == ExprLagged || kind == ExprFixedPeriod ||
            kind == ExprFixedRange) {
            auto& s = NodeAs<expr_series_node>(node);
            if (s.record == old) {
                if (kind == ExprSeries || kind == ExprLagged)
                    AimSeriesNode(s, extended);
                else
                    s.record = extended;
            }
        }
    }
    std::int32_t missing = 0;
    for (std::int32_t t = std::max(start, first); t <= end; ++t) {
        if (BreakFlag.load(std::memory_order_relaxed) != 0) break;
        // The value handed in is NA at each period, so a result node in the expression does not
        // see the previous forecast, unlike in EvaluateIntoSeries.
        double value = NA;
        EvaluateAtPeriod(expression, value, t, missing);
        // Stored at once, since the next period may read it through a lag.
        extended->values()[t - first] = value;
    }
    // The node now reads the extended series, and the mark keeps BindNode and this function from
    // starting again from the old one.
    AimSeriesNode(f.series, extended);
    f.carried = 1;
}

// ---- Column-at-a-time evaluation --------------------------------------------------------
//
// Most expressions read series at fixed lags and combine them with arithmetic and pure
// functions, so their value at one period depends on nothing computed at another. Such code
// is flattened once into steps over columns of BlockPeriods values; each block locates its
// series slices once and runs every step over the whole column. A block is kept only when
// nothing in it would have taken a side road of the stack machine (an operand that is
// missing or not held, a fault of any operation, a result beyond NA). Any other block is run
// again period by period, so every message, missing value and count is the stack machine's.

constexpr std::int32_t BlockPeriods = 256;
// The shorter runs a block that cannot be kept is tried again in.
constexpr std::int32_t RetryPeriods = 32;
// Fewer periods than this are not worth flattening the code for.
constexpr std::int32_t MinBlockEvaluation = 8;
// Loops are unrolled: code that grows beyond this is left to the stack machine.
constexpr std::size_t MaxBlockSteps = 2048;

// Switch and Select both pick one of two columns, but Switch goes by the sign of its first operand
// and Select by whether it is zero.
enum class BlockOp : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Negate,
    And,
    Or,
    Not,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    NotEqual,
    Equal,
    Log,
    Exp,
    Sqrt,
    Abs,
    Switch,
    Statistic,
    Round,
    Mod,
    Rate,
    Calendar,
    Select,
};

// Operands and result are column numbers, not pointers: the buffer for the columns is laid out
// after flattening, and series columns move to another slice with each block.
struct block_step {
    BlockOp op = BlockOp::Add;
    std::uint8_t function = 0;  // Statistic: the function code
    int result = 0;             // the column written
    int first = 0;              // operand columns
    int second = 0;
    int third = 0;
    std::size_t arguments = 0;  // Statistic: where its operand columns start in arguments_
    int count = 0;              // Statistic: how many
    const expr_function_node* node = nullptr;  // Rate, Calendar: the function node
    std::int64_t shift = 0;                    // Calendar: added to the period by the loops
};

// A series operand: the node read, at the period shifted by the loops around it.
struct block_series {
    const expr_series_node* node = nullptr;
    std::int64_t base = 0;  // index of period t: t + base
    int column = 0;
};

// The checks below work on the bit patterns of the values, whose integer operations
// vectorize where floating-point comparisons with their fault semantics do not. Bit 63 of
// the accumulated word says whether any value failed.
constexpr std::uint64_t SignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t ExponentBits = 0x7FF0000000000000;
// The lowest exponent bit. Added to an all-ones exponent it turns 0x7FF into 0x800, whose top bit
// is the place of the sign.
constexpr std::uint64_t ExponentOne = 0x0010000000000000;

// Bit 63 set when the value is an infinity or a NaN: an all-ones exponent carries into it.
inline std::uint64_t NotFinite(double v) {
    // The mask removes the sign and the fraction first, so a negative number does not trip the
    // test. For 1.0 the exponent 0x3FF becomes 0x400 and bit 63 stays clear; for an infinity it
    // becomes set.
    return (std::bit_cast<std::uint64_t>(v) & ExponentBits) + ExponentOne;
}

// r = f(a, b) over the column; false when a value is not finite (the safe operations' fault
// test). One pass, with no branch in the loop.
template <class F>
bool FiniteMap(double* r, const double* a, const double* b, std::int32_t n, F f) {
    // Failures are gathered into one word and tested after the loop, so the whole column is
    // written even when the answer is false. The caller then throws the block away.
    std::uint64_t bad = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double v = f(a[i], b[i]);
        r[i] = v;
        bad |= NotFinite(v);
    }
    return (bad & SignBit) == 0;
}

// Whether a value is at or above limit (> 0), or a NaN without its sign bit: a non-negative
// value's bits order as the value does, and such a NaN's lie above every number's.
bool AnyAtOrAbove(const double* values, std::int32_t n, double limit) {
    const std::uint64_t bound = std::bit_cast<std::uint64_t>(limit);
    std::uint64_t any = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
        // With limit 8.0 the bound is 0x402 followed by zeros. The bits of 16.0 leave a difference
        // with bit 63 clear, so the inverted word has it set; the bits of 4.0 wrap below zero and
        // set it, so the value passes. Negative values pass through their own sign bit, just as
        // the stack machine's test v >= NA lets them pass.
        any |= ~(bits | (bits - bound));
    }
    return (any & SignBit) != 0;
}

// Whether a value is one the statistic functions leave out: a magnitude at or above NA, or a
// NaN.
bool AnyNotPresent(const double* values, std::int32_t n) {
    // One less than the bits of NA, so that the subtraction below wraps and sets bit 63 for NA
    // itself as well as for anything larger. The sign is masked off because the magnitude is what
    // counts.
    const std::uint64_t below = std::bit_cast<std::uint64_t>(NA) - 1;
    std::uint64_t any = 0;
    for (std::int32_t i = 0; i < n; ++i)
        any |= below - (std::bit_cast<std::uint64_t>(values[i]) & ~SignBit);
    return (any & SignBit) != 0;
}

// Whether a magnitude is above limit (> 0), or a value is a NaN.
bool AnyBeyond(const double* values, std::int32_t n, double limit) {
    // Here the limit itself passes, since bound minus bound is 0. EvaluateWith accepts a result of
    // exactly NA in the same way.
    const std::uint64_t bound = std::bit_cast<std::uint64_t>(limit);
    std::uint64_t any = 0;
    for (std::int32_t i = 0; i < n; ++i)
        any |= bound - (std::bit_cast<std::uint64_t>(values[i]) & ~SignBit);
    return (any & SignBit) != 0;
}

// Compile plays the code through with column numbers where the stack machine has values. An
// operation becomes a step that writes a column of its own, so no step destroys an operand that a
// later one needs. Run can then be called for one block after another, moving just the series
// slices. Steps and series entries keep pointers to the nodes, so the code must stay bound and
// unchanged from Compile to the last Run.
class block_program {
  public:
    // Flattens the code; false when it holds anything the blocks do not run, or reads the
    // series being written (its values then depend on the order of the periods).
    bool Compile(expr_node_type* code, const series_type* written) {
        Clear();
        written_ = written;
        // Places count from 1 as on the stack machine, and -1 marks a place that holds no column
        // yet.
        stack_.assign(ValueStackSize + 2, -1);
        expr_node_type* end = CompileList(code, 0, nullptr);
        // The list must end at the end of the expression with a value on the stack; stopping at a
        // stray ELSE or loop end is refused. The result is taken from place 1, as EvaluateWith
        // does.
        if (end == nullptr || end->kind != ExprEnd || top_ < 1) return false;
        result_ = stack_[1];
        // Constant and temporary columns live in one buffer, filled once for the constants.
        std::size_t owned = 0;
        for (const column_kind kind : kinds_)
            owned += kind != column_kind::Series ? 1 : 0;
        // Its earlier values need no clearing: a temporary column is written by its step
        // before any later step reads it.
        if (storage_.size() < owned * BlockPeriods) storage_.resize(owned * BlockPeriods);
        // Pointers into the buffer are taken after it has been sized, because a resize can move
        // it. With kinds series, constant, temporary the buffer has two columns: the constant at
        // 0..255 and the temporary at 256..511. The series column stays null until Run points it
        // into a record.
        columns_.assign(kinds_.size(), nullptr);
        std::size_t next = 0;
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            if (kinds_[i] == column_kind::Series) continue;
            double* column = storage_.data() + next * BlockPeriods;
            ++next;
            columns_[i] = column;
            if (kinds_[i] == column_kind::Constant)
                std::fill(column, column + BlockPeriods, constants_[i]);
        }
        // Scratch of a statistic's operands for one period, filled before each use.
        if (gather_.empty()) gather_.resize(static_cast<std::size_t>(ValueStackSize) + 1);
        return true;
    }

    // Values of periods first .. first + n - 1 (n at most BlockPeriods); nullptr when the
    // block must be run period by period.
    const double* Run(std::int32_t first, std::int32_t n) {
        for (const block_series& s : series_) {
            // The whole slice must be held: with base -12, a block of 256 from period 12 starts at
            // index 0 and needs 256 held values, while one from period 11 starts at -1 and is
            // refused. One value at or above NA refuses the block as well, since the stack machine
            // would raise a fault there.
            const std::int64_t low = first + s.base;
            if (low < 0 || low + n > s.node->held) return nullptr;
            double* values = s.node->record->values() + low;
            if (AnyAtOrAbove(values, n, NA)) return nullptr;
            columns_[static_cast<std::size_t>(s.column)] = values;
        }
        for (const block_step& step : steps_)
            if (!RunStep(step, first, n)) return nullptr;
        // When the code is a lone series the returned pointer leads straight into the record's
        // values; otherwise it leads into the column buffer, which the next Run overwrites. The
        // caller has to copy the block before going on.
        const double* result = columns_[static_cast<std::size_t>(result_)];
        return AnyBeyond(result, n, NA) ? nullptr : result;
    }

    // Forgets the last compilation, keeping the buffers' room for the next (and the column
    // storage and gather scratch as they are: each value there is written before it is read).
    void Clear() {
        written_ = nullptr;
        top_ = 0;
        valid_ = 0;
        result_ = 0;
        stack_.clear();
        kinds_.clear();
        constants_.clear();
        series_.clear();
        steps_.clear();
        arguments_.clear();
        columns_.clear();
    }
    // Room kept between evaluations at most, in doubles of the column buffer.
    bool Oversized() const { return storage_.capacity() > 64 * BlockPeriods; }

  private:
    // Series columns point into a record, constant columns are filled once by Compile, and
    // temporary columns are rewritten by their step in each block.
    enum class column_kind : std::uint8_t { Series, Constant, Temporary };

    // Both vectors grow together, so one column number indexes kinds_, constants_ and later
    // columns_.
    int NewColumn(column_kind kind, double constant = 0.0) {
        kinds_.push_back(kind);
        constants_.push_back(constant);
        return static_cast<int>(kinds_.size()) - 1;
    }

    int SeriesColumn(const expr_series_node& node, std::int64_t shift) {
        // Reads of the same record at the same offset share a column, so an operand that appears
        // twice is checked once per block. Reads at different lags, or in different passes of a
        // loop, have different bases and get columns of their own.
        const std::int64_t base = node.index_base + shift;
        for (const block_series& s : series_)
            if (s.node->record == node.record && s.base == base && s.node->held == node.held)
                return s.column;
        const int column = NewColumn(column_kind::Series);
        series_.push_back({&node, base, column});
        return column;
    }

    bool Push(int column) {
        // The same limit as on the stack machine: code that would overflow there is refused here,
        // and the fault is left to the machine to report.
        if (top_ >= ValueStackSize) return false;
        stack_[static_cast<std::size_t>(++top_)] = column;
        valid_ = std::max(valid_, top_);
        return true;
    }

    // An operation that replaces the top `taken` values by its result, as the stack machine
    // does: what lies above the new top stays there.
    bool Step(BlockOp op, int taken, std::uint8_t function = 0) {
        if (top_ < std::max(taken, 1)) return false;
        block_step step;
        step.op = op;
        step.function = function;
        // With top 5 and two operands taken the base is 4: the operands are at places 4 and 5, the
        // result goes to place 4, and the top becomes 4. Place 5 keeps its column, which a repush
        // after a comparison relies on.
        const int base = top_ - taken + 1;
        if (op == BlockOp::Statistic) {
            step.arguments = arguments_.size();
            step.count = taken;
            for (int i = base; i <= top_; ++i)
                arguments_.push_back(stack_[static_cast<std::size_t>(i)]);
        } else {
            const int at = taken == 0 ? top_ : base;
            step.first = stack_[static_cast<std::size_t>(at)];
            // When fewer than three operands are taken the last one is repeated, so RunStep finds
            // a valid column number in each operand field.
            step.second = stack_[static_cast<std::size_t>(std::min(at + 1, top_))];
            step.third = stack_[static_cast<std::size_t>(std::min(at + 2, top_))];
        }
        step.result = NewColumn(column_kind::Temporary);
        steps_.push_back(step);
        top_ = std::max(base, 1);
        stack_[static_cast<std::size_t>(top_)] = step.result;
        return true;
    }

    // Accepts functions whose value follows from their operands or from the period alone. Refusing
    // one function refuses the whole expression, which then runs on the stack machine.
    bool Function(const expr_node_type* node, std::int64_t shift) {
        switch (node->function) {
            case FnLOG:
                return Step(BlockOp::Log, 1);
            case FnEXP:
                return Step(BlockOp::Exp, 1);
            case FnSQRT:
                return Step(BlockOp::Sqrt, 1);
            case FnABS:
                return Step(BlockOp::Abs, 1);
            case FnSWITCH:
                return top_ >= 3 && Step(BlockOp::Switch, 3);
            case FnRND:
                return Step(BlockOp::Round, 1);
            case FnMOD:
                return top_ >= 2 && Step(BlockOp::Mod, 2);
            case FnDIFF:
            case FnDOT:
            case FnDLOG:
            case FnADIFF:
            case FnADOT:
            case FnADLOG:
            case FnZCAR:
            case FnZSAR:
            case FnCARN:
            case FnSARN:
                if (top_ < 2 || !Step(BlockOp::Rate, 2)) return false;
                // The function code and its constant stay in the node, and RunStep reads them from
                // there for each block.
                steps_.back().node = &NodeAs<expr_function_node>(node);
                return true;
            case FnSPIKE:
            case FnCALENDAR: {
                // Only where the year and the period within it are plain arithmetic: the
                // calendar conversions of other frequencies may report.
                const std::uint8_t kind = Settings.session.frequency_kind;
                if (!IsFixedFrequency(Settings.session.frequency_code) || kind == FreqWEEKLY ||
                    kind == FreqDAILY)
                    return false;
                [[fallthrough]];
            }
            case FnSTEP:
            case FnPERIOD:
            case FnAFTER:
            case FnBEFORE:
            case FnTIMEPOINT: {
                // A value of the period alone, pushed like an operand.
                block_step step;
                step.op = BlockOp::Calendar;
                step.node = &NodeAs<expr_function_node>(node);
                step.shift = shift;
                step.result = NewColumn(column_kind::Temporary);
                steps_.push_back(step);
                return Push(step.result);
            }
            case FnMAX:
            case FnMEAN:
            case FnMIN:
            case FnSUM:
            case FnSUM2:
            case FnVARIANCE:
            case FnMEDIAN:
            case FnSTD: {
                // The operand count is cut to what is on the stack, and a statistic without
                // operands is left to the stack machine.
                const int n = std::clamp<int>(node->count, 0, top_);
                if (n == 0 || !Step(BlockOp::Statistic, n, node->function)) return false;
                // The values above the result were reordered in place by the function.
                valid_ = top_;
                return true;
            }
            case FnMISSING:
                // In a clean block nothing is missing: the closing node gives 0.
                if (node->flag == 0) return true;
                if (top_ < 1) return false;
                // The column of the tested expression leaves the stack, but its steps and series
                // are still run with the block. A missing value there makes Run give the block up,
                // and the stack machine then works out the proper answer, so the constant 0 holds
                // for the blocks that are kept.
                stack_[static_cast<std::size_t>(top_)] = NewColumn(column_kind::Constant, 0.0);
                return true;
            default:
                return false;
        }
    }

    // Both branches of an IF are run over the block and the condition picks a value per
    // period; a fault in the branch not taken only costs the block its speed.
    // Gives the node after the ELSE branch, nullptr when either branch cannot be run so.
    expr_node_type* Choice(const expr_jump_node& then, std::int64_t shift) {
        if (top_ < 1) return nullptr;
        const int condition = stack_[static_cast<std::size_t>(top_)];
        // The condition is popped, and this height is where both branches start. Each has to leave
        // exactly one value above it; otherwise the stack after the IF would depend on the branch
        // taken, which columns cannot express.
        const int base = --top_;
        expr_node_type* end = CompileList(NextExprNode(&then.head), shift, nullptr);
        if (end == nullptr || end->kind != ExprElse || top_ != base + 1) return nullptr;
        const int taken = stack_[static_cast<std::size_t>(top_)];
        top_ = base;
        // The ELSE node reached at the end of the first branch points behind the second one. That
        // node is the stop for compiling the second branch, which has no end node of its own.
        expr_node_type* after = NodeAs<expr_jump_node>(end).target;
        if (after == nullptr || CompileList(then.target, shift, after) != after || top_ != base + 1)
            return nullptr;
        block_step step;
        step.op = BlockOp::Select;
        step.first = condition;
        step.second = taken;
        step.third = stack_[static_cast<std::size_t>(top_)];
        step.result = NewColumn(column_kind::Temporary);
        steps_.push_back(step);
        stack_[static_cast<std::size_t>(top_)] = step.result;
        // What lies above the top now comes from one of the two branches, so a repush after the IF
        // must not pick it up.
        valid_ = top_;
        return after;
    }

    // Runs the list from node to its end node (44 or 52), to an ELSE node or to stop, the
    // period shifted by shift.
    expr_node_type* CompileList(expr_node_type* node, std::int64_t shift, expr_node_type* stop) {
        // The node where the walk stopped is handed back without being run, and the caller checks
        // that it is the kind it needs. Loops and branches call this again for their inner lists.
        while (node != nullptr) {
            if (node == stop) return node;
            // Tested at each node so that unrolling stops early: two nested loops of 100 passes
            // with one operation inside are given up at 2049 steps instead of growing to 10000.
            if (steps_.size() > MaxBlockSteps || series_.size() > MaxBlockSteps) return nullptr;
            switch (node->kind) {
                case ExprSeries:
                case ExprLagged: {
                    const auto& s = NodeAs<expr_series_node>(node);
                    // An operand without a record has not been bound. Reading the series being
                    // written is refused because the columns would take values from before the
                    // run: X = X(-1) + 1 needs the value just computed for the previous period.
                    if (s.record == nullptr || s.record == written_) return nullptr;
                    if (!Push(SeriesColumn(s, shift))) return nullptr;
                    break;
                }
                case ExprInteger:
                case ExprReal:
                    if (!Push(NewColumn(column_kind::Constant,
                                        NodeAs<expr_constant_node>(node).value)))
                        return nullptr;
                    break;
                case ExprFixedPeriod: {
                    // The same value at every period: a constant column. A missing value is
                    // left to the stack machine, which reports it; a fixed period of the
                    // series being written may change while the periods run.
                    const auto& s = NodeAs<expr_series_node>(node);
                    if (s.record == nullptr || s.record == written_ || s.first != s.last)
                        return nullptr;
                    const double value = FixedPeriodValue(s);
                    if (!(std::abs(value) < NA) || !Push(NewColumn(column_kind::Constant, value)))
                        return nullptr;
                    break;
                }
                case ExprFolded: {
                    const auto& f = NodeAs<expr_folded_node>(node);
                    // A missing constant would fault at each period, so it is left to the stack
                    // machine. Otherwise the walk goes on at the after node, passing over what
                    // lies between.
                    if (f.value >= NA || !Push(NewColumn(column_kind::Constant, f.value)))
                        return nullptr;
                    node = f.after;
                    continue;
                }
                case ExprAdd:
                    if (!Step(BlockOp::Add, 2)) return nullptr;
                    break;
                case ExprSubtract:
                    if (!Step(BlockOp::Subtract, 2)) return nullptr;
                    break;
                case ExprMultiply:
                    if (!Step(BlockOp::Multiply, 2)) return nullptr;
                    break;
                case ExprDivide:
                    if (!Step(BlockOp::Divide, 2)) return nullptr;
                    break;
                case ExprPower:
                    if (!Step(BlockOp::Power, 2)) return nullptr;
                    break;
                case ExprAnd:
                    if (!Step(BlockOp::And, 2)) return nullptr;
                    break;
                case ExprOr:
                    if (!Step(BlockOp::Or, 2)) return nullptr;
                    break;
                case ExprLess:
                    if (!Step(BlockOp::Less, 2)) return nullptr;
                    break;
                case ExprGreater:
                    if (!Step(BlockOp::Greater, 2)) return nullptr;
                    break;
                case ExprLessEqual:
                    if (!Step(BlockOp::LessEqual, 2)) return nullptr;
                    break;
                case ExprGreaterEqual:
                    if (!Step(BlockOp::GreaterEqual, 2)) return nullptr;
                    break;
                case ExprNotEqual:
                    if (!Step(BlockOp::NotEqual, 2)) return nullptr;
                    break;
                case ExprEqual:
                    if (!Step(BlockOp::Equal, 2)) return nullptr;
                    break;
                case ExprNegate:
                    if (!Step(BlockOp::Negate, 1)) return nullptr;
                    break;
                case ExprNot:
                    if (!Step(BlockOp::Not, 1)) return nullptr;
                    break;
                case ExprRepush:
                    // The right operand of the comparison just made, still above the top.
                    if (top_ + 1 > valid_) return nullptr;
                    // The place above the top still names the comparison's right operand, so
                    // raising the top is enough; no new column is needed. The test against valid_
                    // refuses a place whose value is stale or comes from an IF branch or a
                    // statistic.
                    ++top_;
                    break;
                case ExprFunction:
                    if (!Function(node, shift)) return nullptr;
                    break;
                case ExprLoop: {
                    const auto& loop = NodeAs<expr_loop_node>(node);
                    // A loop without passes is left to the stack machine. The year_to_date mark
                    // needs no test here, because MarkYearToDateLoops sets it ahead of FnYTDSUM
                    // and FnYTDMEAN, and Function refuses both.
                    if (loop.count <= 0) return nullptr;
                    expr_node_type* body = NextExprNode(node);
                    expr_node_type* end = nullptr;
                    // The body is compiled once per pass, with the lag of the pass added to the
                    // shift. With start 1, step 1 and count 3 the shifts are -1, -2 and -3, so the
                    // passes read t - 1, t - 2 and t - 3, in the order in which RunExpression
                    // lowers the period.
                    for (std::int32_t k = 0; k < loop.count; ++k) {
                        end = CompileList(
                            body, shift - loop.start - static_cast<std::int64_t>(k) * loop.step,
                            nullptr);
                        if (end == nullptr || end->kind != ExprLoopEnd) return nullptr;
                    }
                    node = NextExprNode(end);
                    continue;
                }
                case ExprThen: {
                    node = Choice(NodeAs<expr_jump_node>(node), shift);
                    if (node == nullptr) return nullptr;
                    continue;
                }
                case ExprLoopEnd:
                case ExprEnd:
                case ExprElse:
                    return node;
                default:
                    return nullptr;
            }
            node = NextExprNode(node);
        }
        return nullptr;
    }

    bool RunStep(const block_step& step, std::int32_t first, std::int32_t n) {
        // The result is a temporary column of this step alone, so it does not overlap the
        // operands. For Calendar and Statistic steps the three operand numbers are just the
        // default 0, and those steps do not read them.
        double* const r = columns_[static_cast<std::size_t>(step.result)];
        const double* const a = columns_[static_cast<std::size_t>(step.first)];
        const double* const b = columns_[static_cast<std::size_t>(step.second)];
        const double* const c = columns_[static_cast<std::size_t>(step.third)];
        switch (step.op) {
            case BlockOp::Add:
                return FiniteMap(r, a, b, n, [](double x, double y) { return x + y; });
            case BlockOp::Subtract:
                return FiniteMap(r, a, b, n, [](double x, double y) { return x - y; });
            case BlockOp::Multiply:
                return FiniteMap(r, a, b, n, [](double x, double y) { return x * y; });
            case BlockOp::Divide:
                // Division by zero yields an infinity or a NaN, which the finite test catches, so
                // the divisor needs no test.
                return FiniteMap(r, a, b, n, [](double x, double y) { return x / y; });
            case BlockOp::Power:
                for (std::int32_t i = 0; i < n; ++i)
                    if (EvaluatePower(r[i], a[i], b[i]) != MathOk) return false;
                return true;
            case BlockOp::Negate:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = -a[i];
                return true;
            case BlockOp::And:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] != 0.0 && b[i] != 0.0 ? 1.0 : 0.0;
                return true;
            case BlockOp::Or:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] != 0.0 || b[i] != 0.0 ? 1.0 : 0.0;
                return true;
            case BlockOp::Not:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] == 0.0 ? 1.0 : 0.0;
                return true;
            case BlockOp::Less:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] < b[i] ? 1.0 : 0.0;
                return true;
            case BlockOp::Greater:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] > b[i] ? 1.0 : 0.0;
                return true;
            case BlockOp::LessEqual:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] <= b[i] ? 1.0 : 0.0;
                return true;
            case BlockOp::GreaterEqual:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] >= b[i] ? 1.0 : 0.0;
                return true;
            case BlockOp::NotEqual:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] != b[i] ? 1.0 : 0.0;
                return true;
            case BlockOp::Equal:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] == b[i] ? 1.0 : 0.0;
                return true;
            case BlockOp::Log:
                // A zero or negative argument gives minus infinity or a NaN, so the finite test
                // drops the block and the stack machine reports the fault for its period.
                return FiniteMap(r, a, a, n, [](double x, double) { return std::log(x); });
            case BlockOp::Exp:
                return FiniteMap(r, a, a, n, [](double x, double) { return std::exp(x); });
            case BlockOp::Sqrt: {
                // Written as a negated comparison so that a NaN counts as a failure too. The flag
                // is gathered without a branch, and the roots are taken after the whole column has
                // passed.
                bool negative = false;
                for (std::int32_t i = 0; i < n; ++i)
                    negative |= !(a[i] >= 0.0);
                if (negative) return false;
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = std::sqrt(a[i]);
                return true;
            }
            case BlockOp::Abs:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = std::abs(a[i]);
                return true;
            case BlockOp::Switch:
                // The operands are in the order they were pushed: a first value of -1 gives the
                // second operand, while 0 or more gives the third.
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] >= 0.0 ? c[i] : b[i];
                return true;
            case BlockOp::Statistic:
                return RunStatistic(step, r, n);
            case BlockOp::Select:
                // A zero condition takes the third column, the ELSE branch; any other value takes
                // the second. This matches the jump at ExprThen in RunExpression.
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = a[i] == 0.0 ? c[i] : b[i];
                return true;
            case BlockOp::Round:
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = RoundedValue(a[i]);
                return true;
            case BlockOp::Mod: {
                // The fault code is dropped: a failed block is run again period by period, and the
                // stack machine raises the fault with its period.
                std::uint8_t fault = 0;
                for (std::int32_t i = 0; i < n; ++i)
                    if (!ModValue(a[i], b[i], r[i], fault)) return false;
                return true;
            }
            case BlockOp::Rate: {
                const std::uint8_t code = step.node->head.function;
                const double real = step.node->real;
                std::uint8_t fault = 0;
                for (std::int32_t i = 0; i < n; ++i)
                    if (!RateValue(code, real, a[i], b[i], r[i], fault)) return false;
                return true;
            }
            case BlockOp::Calendar: {
                // The shifts of nested loops can move the period far away, so the block's ends are
                // tested in 64 bits before the periods are narrowed to the 32 bits that
                // CalendarValue takes.
                const std::int64_t t = first + step.shift;
                if (t < std::numeric_limits<std::int32_t>::min() ||
                    t + n > std::numeric_limits<std::int32_t>::max())
                    return false;
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] = CalendarValue(*step.node, static_cast<std::int32_t>(t + i));
                return true;
            }
        }
        return false;
    }

    bool RunStatistic(const block_step& step, double* r, std::int32_t n) {
        const int* const operands = arguments_.data() + step.arguments;
        // Sum and mean are done a whole column at a time. For a mean of three operands r runs from
        // 0 through the three columns and is then divided by 3, which is right just because the
        // test below has ruled out left-out values.
        if (step.function == FnSUM || step.function == FnMEAN) {
            // With every value present the function adds them all in order, column by column.
            for (int k = 0; k < step.count; ++k)
                if (AnyNotPresent(columns_[static_cast<std::size_t>(operands[k])], n)) return false;
            std::fill(r, r + n, 0.0);
            for (int k = 0; k < step.count; ++k) {
                const double* const v = columns_[static_cast<std::size_t>(operands[k])];
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] += v[i];
            }
            if (step.function == FnMEAN) {
                const double count = step.count;
                for (std::int32_t i = 0; i < n; ++i)
                    r[i] /= count;
            }
            return true;
        }
        double* const values = gather_.data();
        for (std::int32_t i = 0; i < n; ++i) {
            // The operands of one period are copied together because the statistic may reorder its
            // input; working on the columns themselves would spoil them for later steps.
            for (int k = 0; k < step.count; ++k)
                values[k] = columns_[static_cast<std::size_t>(operands[k])][i];
            if (!StatisticValue(step.function, values, step.count, r[i])) return false;
        }
        return true;
    }

    const series_type* written_ = nullptr;
    std::vector<int> stack_;  // columns on the stack machine's stack, 1 .. top_
    int top_ = 0;
    int valid_ = 0;  // the highest place that holds a column of this evaluation
    int result_ = 0;
    // This vector, constants_ and columns_ are indexed by column number.
    std::vector<column_kind> kinds_;
    std::vector<double> constants_;
    std::vector<block_series> series_;
    // In the order they were compiled, which is also the order to run them in: a step's operands
    // come from series, constants or earlier steps.
    std::vector<block_step> steps_;
    std::vector<int> arguments_;
    std::vector<double> storage_;
    std::vector<double*> columns_;
    std::vector<double> gather_;
};

// A block program for one evaluation. Compiling into fresh vectors cost a dozen allocations
// an expression, a large part of a short command; the programs are kept for the next
// evaluation instead. A nested evaluation takes a program of its own.
class block_program_lease {
  public:
    // Takes a kept program if there is one. It leaves the list while in use, so an evaluation
    // started inside another cannot get the same one.
    block_program_lease() {
        if (Spare().empty()) {
            program_ = std::make_unique<block_program>();
        } else {
            program_ = std::move(Spare().back());
            Spare().pop_back();
        }
    }
    ~block_program_lease() {
        // A program whose column buffer has grown beyond 64 columns of 256 doubles, which is 128
        // KiB, is freed instead of kept, so one large expression does not hold its memory for the
        // rest of the run.
        if (program_->Oversized()) return;
        // Drops the pointers to nodes and records, which may be gone by the next evaluation, and
        // keeps the room of the buffers.
        program_->Clear();
        Spare().push_back(std::move(program_));
    }
    block_program_lease(const block_program_lease&) = delete;
    block_program_lease& operator=(const block_program_lease&) = delete;

    block_program& operator*() { return *program_; }
    block_program* operator->() { return program_.get(); }

  private:
    // The list has no lock, so leases may be taken by a single thread only.
    static std::vector<std::unique_ptr<block_program>>& Spare() {
        static std::vector<std::unique_ptr<block_program>> spare;
        return spare;
    }
    std::unique_ptr<block_program> program_;
};

}  // namespace

// ---- Power and faults -------------------------------------------------------------------

std::uint8_t EvaluatePower(double& result, double base, double exponent) {
    // The order of these two tests decides 0 to the power 0, which gives 1. A zero base with
    // another exponent gives 0, negative exponents included, so the reciprocal below is not taken
    // of 0.
    if (exponent == 0.0) {
        result = 1.0;
        return MathOk;
    }
    if (base == 0.0) {
        result = 0.0;
        return MathOk;
    }
    std::int32_t n = 0;
    // An exponent that cannot be truncated to 32 bits ends here with the substitute value and the
    // code of the truncation.
    std::uint8_t code = SafeTrunc(n, exponent);
    if (code != MathOk) {
        result = MathSubstitute;
        return code;
    }
    if (static_cast<double>(n) == exponent) {
        // n multiplications (or divisions), done by squaring.
        double factor = base;
        // A negative whole exponent works on the reciprocal of the base, so the loop below just
        // multiplies.
        if (n < 0) {
            code = SafeDivide(factor, 1.0, base);
            if (code != MathOk) {
                result = factor;
                return code;
            }
        }
        // The sign is changed in 64 bits, because the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        std::uint64_t k = n < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(n))
                                : static_cast<std::uint64_t>(n);
        double value = 1.0;
        // For exponent 5, binary 101, value takes the factor b, the factor is squared to b^2 and
        // again to b^4, and value becomes b^5. The squaring is skipped once no bits are left, so
        // an unneeded square cannot overflow and fail a power that is itself in range.
        while (k != 0) {
            if ((k & 1) != 0) {
                code = SafeMultiply(value, value, factor);
                if (code != MathOk && code != MathUnderflow) break;
            }
            k >>= 1;
            if (k != 0) {
                code = SafeMultiply(factor, factor, factor);
                if (code != MathOk && code != MathUnderflow) break;
            }
        }
        result = value;
        // An underflow on the way is accepted as a result near zero, so the power succeeds with
        // the value SafeMultiply left.
        if (code == MathUnderflow) code = MathOk;
        if (code != MathOk) result = MathSubstitute;
        return code;
    }
    // For a fractional exponent the power is exp(exponent * ln base), so 2 to the power 0.5 is
    // exp(0.5 * ln 2). A base that SafeLn refuses ends here with its code.
    double log_base = 0.0;
    code = SafeLn(log_base, base);
    if (code != MathOk) {
        result = log_base;
        return code;
    }
    double product = 0.0;
    code = SafeMultiply(product, exponent, log_base);
    if (code != MathOk) {
        result = product;
        return code;
    }
    return SafeExp(result, product);
}

// Returns true when evaluation may go on, which is the case inside MISSING, where the fault is
// just noted in the flag. Otherwise the period is given up: the result becomes NA, the period is
// counted, and the fault flag tells EvaluateWith not to count it again.
bool EvaluationFault(std::uint8_t code, std::int32_t period, evaluation_context_type& c) {
    if (c.missing_nesting > 0) {
        c.missing_flag = true;
        return true;
    }
    // Missing values are counted without a message of their own; the other faults are reported
    // with their period while messages are on.
    if (Output.settings.MESSAGE && code != FaultMissing && code < FaultKeys.size()) {
        // Code that overflows the stack tends to do so at each period, so its message stops once
        // the caller's counter stands at 10. EvaluateIntoSeries keeps one counter for the whole
        // range, which is what makes this limit work.
        const bool quiet =
            code == FaultSTACK && c.missing_count != nullptr && *c.missing_count >= 10;
        if (!quiet) {
            ReportMessage(FaultKeys[code]);
            WritePeriod(period);
            EndOutputLine();
        }
    }
    c.result = NA;
    if (c.missing_count != nullptr) ++*c.missing_count;
    c.fault = true;
    return false;
}

// ---- The stack machine ------------------------------------------------------------------

expr_node_type* RunExpression(expr_node_type* node, evaluation_context_type& c) {
    // Runs nodes until an end node and returns it, so that a loop or a call knows where its list
    // closed; nullptr means evaluation stopped. The operators take their operands without testing
    // the height of the stack, so they rely on well-formed code. The limit is tested where values
    // are pushed.
    double* const stack = c.stack.data();
    for (;;) {
        switch (node->kind) {
            case ExprSeries:
            case ExprLagged: {
                const auto& s = NodeAs<expr_series_node>(node);
                // Compared as unsigned, a negative index turns into a very large one, so a single
                // comparison covers both ends of the held range.
                const std::int32_t i = c.period + s.index_base;
                const double v = static_cast<std::uint32_t>(i) < static_cast<std::uint32_t>(s.held)
                                     ? s.record->values()[i]
                                     : OutsideHeld(s);
                if (c.top >= ValueStackSize) [[unlikely]]
                    return StackFault(c);
                stack[++c.top] = v;
                if (v >= NA) [[unlikely]] {
                    if (!TopFault(FaultMissing, c)) return nullptr;
                }
                break;
            }
            case ExprInteger:
            case ExprReal:
                if (c.top >= ValueStackSize) [[unlikely]]
                    return StackFault(c);
                stack[++c.top] = NodeAs<expr_constant_node>(node).value;
                break;
            case ExprFolded: {
                if (c.top >= ValueStackSize) [[unlikely]]
                    return StackFault(c);
                const auto& f = NodeAs<expr_folded_node>(node);
                // The value goes on the stack before it is tested, because TopFault replaces the
                // top. The nodes up to after are passed over.
                stack[++c.top] = f.value;
                if (f.value >= NA) [[unlikely]] {
                    if (!TopFault(FaultMissing, c)) return nullptr;
                }
                node = f.after;
                continue;
            }
            case ExprAdd:
            case ExprSubtract:
            case ExprMultiply:
            case ExprDivide: {
                double r = 0.0;
                const double left = stack[c.top - 1];
                const double right = stack[c.top];
                std::uint8_t code = MathOk;
                switch (node->kind) {
                    case ExprAdd:
                        code = SafeAdd(r, left, right);
                        break;
                    case ExprSubtract:
                        code = SafeSubtract(r, left, right);
                        break;
                    case ExprMultiply:
                        code = SafeMultiply(r, left, right);
                        break;
                    default:
                        code = SafeDivide(r, left, right);
                        break;
                }
                // The result takes the left operand's place before the code is looked at, since
                // ArithmeticFault overwrites whatever is on the top.
                stack[--c.top] = r;
                if (code != MathOk) [[unlikely]] {
                    if (!ArithmeticFault(code, c)) return nullptr;
                }
                break;
            }
            case ExprPower: {
                double r = 0.0;
                const std::uint8_t code = EvaluatePower(r, stack[c.top - 1], stack[c.top]);
                stack[--c.top] = r;
                if (code != MathOk) [[unlikely]] {
                    if (!TopFault(FaultBADPOWER, c)) return nullptr;
                }
                break;
            }
            case ExprNegate:
                stack[c.top] = -stack[c.top];
                break;
            case ExprAnd:
                // After the top is lowered the right operand is still readable one place above it.
                --c.top;
                stack[c.top] = stack[c.top] != 0.0 && stack[c.top + 1] != 0.0 ? 1.0 : 0.0;
                break;
            case ExprOr:
                --c.top;
                stack[c.top] = stack[c.top] != 0.0 || stack[c.top + 1] != 0.0 ? 1.0 : 0.0;
                break;
            case ExprNot:
                stack[c.top] = stack[c.top] == 0.0 ? 1.0 : 0.0;
                break;
            case ExprLess:
            case ExprGreater:
            case ExprLessEqual:
            case ExprGreaterEqual:
            case ExprNotEqual:
            case ExprEqual: {
                const double left = stack[c.top - 1];
                const double right = stack[c.top];
                bool r = false;
                switch (node->kind) {
                    case ExprLess:
                        r = left < right;
                        break;
                    case ExprGreater:
                        r = left > right;
                        break;
                    case ExprLessEqual:
                        r = left <= right;
                        break;
                    case ExprGreaterEqual:
                        r = left >= right;
                        break;
                    case ExprNotEqual:
                        r = left != right;
                        break;
                    default:
                        r = left == right;
                        break;
                }
                // The right operand stays above the top for a chained comparison.
                stack[--c.top] = r ? 1.0 : 0.0;
                break;
            }
            case ExprRepush:
                // Brings back the right operand that the comparison left above the top. For A < B
                // < C the first comparison leaves its result at place 1 and B at place 2; the
                // repush raises the top to 2, C goes to place 3, the second comparison leaves its
                // result at place 2, and an AND joins both at place 1.
                ++c.top;
                break;
            case ExprFixedPeriod:
            case ExprFixedRange:
                if (PushFixed(NodeAs<expr_series_node>(node), c) == nullptr) return nullptr;
                break;
            case ExprMatrix: {
                const auto& s = NodeAs<expr_series_node>(node);
                double v = NA;
                if (s.record != nullptr) {
                    // Matrices are stored row by row, with rows and columns counted from 1: row 2,
                    // column 3 of a matrix with 4 columns is index 6.
                    const std::int64_t i =
                        static_cast<std::int64_t>(s.row - 1) * s.record->columns + s.column - 1;
                    if (i >= 0 && i < s.record->value_count) v = s.record->values()[i];
                }
                if (c.top >= ValueStackSize) return StackFault(c);
                stack[++c.top] = v;
                if (std::abs(v) >= NA) {
                    if (!TopFault(FaultMissing, c)) return nullptr;
                }
                break;
            }
            case ExprSymbol:
            case ExprSymbolLag: {
                const double v = ModelValue(NodeAs<expr_symbol_node>(node), c.period);
                if (c.top >= ValueStackSize) return StackFault(c);
                stack[++c.top] = v;
                if (v >= NA) {
                    if (!TopFault(FaultMissing, c)) return nullptr;
                }
                break;
            }
            case ExprResult:
                if (c.top >= ValueStackSize) return StackFault(c);
                // Pushes the value handed in to EvaluateWith, which in EvaluateIntoSeries is the
                // result of the period before.
                stack[++c.top] = c.passed;
                if (c.passed >= NA) {
                    if (!TopFault(FaultMissing, c)) return nullptr;
                }
                break;
            case ExprFunction:
                if (node->function == FnFORECAST) {
                    auto& f = NodeAs<expr_forecast_node>(node);
                    // The forecast has been computed during binding, so this is an ordinary read
                    // of the extended series. The expression behind the node is then skipped by
                    // going on after its finish node.
                    const std::int32_t i = c.period + f.series.index_base;
                    const double v =
                        f.series.record != nullptr && static_cast<std::uint32_t>(i) <
                                                          static_cast<std::uint32_t>(f.series.held)
                            ? f.series.record->values()[i]
                            : NA;
                    if (c.top >= ValueStackSize) return StackFault(c);
                    stack[++c.top] = v;
                    if (v >= NA) {
                        if (!TopFault(FaultMissing, c)) return nullptr;
                    }
                    node = f.finish != nullptr ? NextExprNode(f.finish) : nullptr;
                    if (node == nullptr) return nullptr;
                    continue;
                }
                // A function can fail by its return value or by reporting a command error, and
                // either one stops the evaluation. EvaluateWith turns both into NA for this
                // period.
                if (!RunSeriesFunction(node, c) || !Ok()) return nullptr;
                break;
            case ExprRange: {
                auto& range = NodeAs<expr_range_node>(node);
                if (!RunFinancialRange(range, c) || !Ok()) return nullptr;
                // The argument lists that follow the node are not walked here; evaluation goes on
                // at the function node the range points to.
                node = range.function;
                continue;
            }
            case ExprLoop: {
                // Nested loops can run long within one period: a break ends them.
                if (BreakFlag.load(std::memory_order_relaxed) != 0) [[unlikely]]
                    return nullptr;
                const auto& loop = NodeAs<expr_loop_node>(node);
                // The passes of the loop move c.period, and the code after the loop needs the
                // original one, so it is put back below.
                const std::int32_t saved = c.period;
                expr_node_type* body = NextExprNode(node);
                expr_node_type* end = nullptr;
                c.period -= loop.start;
                // A loop without passes still runs its body once, to find the end node, and then
                // drops the value.
                if (loop.count == 0) {
                    end = RunExpression(body, c);
                    if (end != nullptr) --c.top;
                } else {
                    std::int32_t runs = loop.count;
                    if (loop.year_to_date != 0) {
                        std::int32_t year = 0;
                        std::int32_t within = 0;
                        YearAndPeriodOf(c.period, year, within);
                        // A year-to-date loop stops at the first period of the year: with count 12
                        // in the fifth period of a year it runs 5 times. The lower bound keeps at
                        // least one pass, which is also what finds the end node.
                        runs = std::clamp<std::int32_t>(within, 1, loop.count);
                    }
                    for (std::int32_t k = 0; k < runs; ++k) {
                        end = RunExpression(body, c);
                        if (end == nullptr) break;
                        c.period -= loop.step;
                    }
                    // The passes left out are filled with NA, so that the function after the loop
                    // finds loop.count values whatever the period is. In the example of the fifth
                    // period these are 7 values.
                    for (std::int32_t k = runs; k < loop.count && end != nullptr; ++k) {
                        if (c.top >= ValueStackSize) return StackFault(c);
                        stack[++c.top] = NA;
                    }
                }
                c.period = saved;
                if (end == nullptr) return nullptr;
                node = NextExprNode(end);
                continue;
            }
            case ExprCall: {
                const auto& call = NodeAs<expr_call_node>(node);
                const loaded_function_type* function = call.function;
                if (function == nullptr) return nullptr;
                // The arguments are the top values of the stack. With top 5 and two values the
                // first is at place 4; after the call the result moves to place 4 and the top
                // becomes 4, so a call leaves one value in place of its arguments.
                const int first = c.top - function->values + 1;
                if (first < 1) return nullptr;
                const int saved = c.call_top;
                // Argument nodes count back from this mark, not from the moving top. The caller's
                // mark is put back after the call, so calls can be nested.
                c.call_top = c.top;
                expr_node_type* end = RunExpression(NextExprNode(function->code), c);
                c.call_top = saved;
                if (end == nullptr || !Ok()) return nullptr;
                stack[first] = stack[c.top];
                c.top = first;
                break;
            }
            case ExprArgument: {
                const auto& argument = NodeAs<expr_argument_node>(node);
                // Distance 0 is the last argument: with the mark at 5, distance 1 reads place 4. A
                // place outside 1 to the mark gives NA.
                const int i = c.call_top - argument.distance;
                if (c.top >= ValueStackSize) return StackFault(c);
                stack[++c.top] = i >= 1 && i <= c.call_top ? stack[i] : NA;
                break;
            }
            case ExprThen: {
                const auto& jump = NodeAs<expr_jump_node>(node);
                // The condition is taken off the stack, so both branches start at the same height.
                const double condition = stack[c.top--];
                node = condition == 0.0 ? jump.target : NextExprNode(node);
                continue;
            }
            case ExprElse:
                node = NodeAs<expr_jump_node>(node).target;
                continue;
            case ExprLoopEnd:
            case ExprForecastEnd:
            case ExprEnd:
                return node;
            default:
                // An unknown node stops evaluation without a message; EvaluateWith then counts the
                // period as missing.
                return nullptr;
        }
        node = NextExprNode(node);
    }
}

// ---- Binding and whole evaluations ------------------------------------------------------

void BindExpressionSeries(expr_node_type* code) {
    if (!Ok() || code == nullptr) return;
    // The whole list is bound before any forecast is carried out, because a forecast evaluates the
    // nodes that follow it and they need their records by then.
    BindSeriesList(code);
    if (!Ok()) return;
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd && Ok();
         node = NextExprNode(node)) {
        if (node->kind == ExprFunction && node->function == FnFORECAST)
            CarryOutForecast(NodeAs<expr_forecast_node>(node));
    }
}

void EvaluateAtPeriod(expr_node_type* code, double& value, std::int32_t period,
                      std::int32_t& missing) {
    // A command that has already failed is not made good again here.
    if (!Ok() || code == nullptr) return;
    // Expects bound code. A fresh context makes this usable from within another evaluation, as
    // CarryOutForecast does, and the caller's count is raised, not reset.
    evaluation_context_type c;
    c.missing_count = &missing;
    EvaluateWith(c, code, value, period);
}

void EvaluateIntoSeries(expr_node_type* code, series_type* record, std::int32_t first,
                        std::int32_t& missing, std::int32_t last) {
    // Cleared before the tests below, so the caller gets a count of 0 when nothing is evaluated.
    missing = 0;
    if (first > last || record == nullptr || code == nullptr) return;
    BindExpressionSeries(code);
    if (!Ok()) return;
    evaluation_context_type c;
    c.missing_count = &missing;
    const std::int32_t held =
        std::min<std::int32_t>(record->last_held - record->first_held + 1, record->value_count);
    double* const values = record->values();
    auto index_of = [&](std::int32_t t) {
        return static_cast<std::int64_t>(t) + record->offset - 1;
    };
    // Code with a result node continues from the value just before the range. When the record does
    // not hold that period, it starts from NA.
    const std::int64_t before = index_of(first - 1);
    double previous = before >= 0 && before < held ? values[before] : NA;
    // False when a break stopped the command.
    auto by_period = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t t = from; t <= to; ++t) {
            if (BreakFlag.load(std::memory_order_relaxed) != 0) [[unlikely]] {
                ReportCommandError("ABORTED");
                return false;
            }
            // Goes in as the previous period's result and comes back as this one's.
            double value = previous;
            EvaluateWith(c, code, value, t);
            const std::int64_t i = index_of(t);
            // Periods the record has no room for are still evaluated, because the next one may
            // build on their result, but they are not stored.
            if (i >= 0 && i < held) values[i] = value;
            previous = value;
        }
        return true;
    };
    block_program_lease program;
    // Compiling comes after binding, since it reads the records and offsets in the nodes. The
    // first operand of the test avoids that work for short ranges.
    if (static_cast<std::int64_t>(last) - first + 1 < MinBlockEvaluation ||
        !program->Compile(code, record)) {
        by_period(first, last);
    } else {
        // A block that cannot be kept is tried again in shorter runs, so that one missing
        // value (the first periods of a lag, say) sends only its own run period by period.
        auto in_blocks = [&](std::int32_t from, std::int32_t n) {
            // A break is just declined here; the caller then falls back to by_period, which
            // reports ABORTED and ends the loops.
            if (BreakFlag.load(std::memory_order_relaxed) != 0) return false;
            const double* block = program->Run(from, n);
            if (block == nullptr) return false;
            for (std::int32_t k = 0; k < n; ++k) {
                const std::int64_t i = index_of(from + k);
                if (i >= 0 && i < held) values[i] = block[k];
            }
            // Keeps the handed-on value what it would be after running these periods one by one.
            previous = block[n - 1];
            return true;
        };
        bool going = true;
        for (std::int32_t from = first; going && from <= last;) {
            // Periods 1 to 300 make blocks of 256 and 44. If a missing lag spoils the first, it is
            // tried again as eight runs of 32, and just the run holding the gap goes period by
            // period.
            const std::int32_t n =
                static_cast<std::int32_t>(std::min<std::int64_t>(BlockPeriods, last - from + 1));
            if (!in_blocks(from, n)) {
                for (std::int32_t run = from; going && run < from + n; run += RetryPeriods) {
                    const std::int32_t m = std::min(RetryPeriods, from + n - run);
                    if (BreakFlag.load(std::memory_order_relaxed) != 0 || !in_blocks(run, m))
                        going = by_period(run, run + m - 1);
                }
            }
            // The last block ends here, before from is raised, so from cannot run past the largest
            // period number when last lies close to it.
            if (last - from < BlockPeriods) break;
            from += n;
        }
    }
    // Gives back the pool slots that financial ranges took during the run. A break ends the loops
    // above without leaving the function, so it comes through here as well.
    ReleaseExpressionTemporaries(code);
}

bool RunsInBlocks(expr_node_type* code, const series_type* written) {
    // Compiles and throws the result away, without evaluating anything. The code has to be bound,
    // since an operand without a record makes Compile refuse.
    block_program_lease program;
    return code != nullptr && program->Compile(code, written);
}

void ExpressionRange(expr_node_type* code, std::int32_t& frequency, std::int32_t& last,
                     std::int32_t& first, int written_slot) {
    // Narrows the caller's first and last to the periods for which the operands hold values, and
    // finds their common frequency. The parameters name last before first, which is easy to swap
    // at a call.
    frequency = 0;
    if (!Ok() || code == nullptr) return;
    // The smallest and largest lag that the loops around an operand add to its own; ignore marks
    // lists whose operands do not bound the range.
    struct frame {
        std::int32_t low, high;
        bool ignore;
    };
    // Each pass walks the code with the lag shifts of the loops around every operand; the
    // arguments of financial functions and FORECAST expressions do not narrow the range.
    auto walk = [](expr_node_type* list, auto&& visit, auto&& self, frame base) -> void {
        std::vector<frame> frames{base};
        for (expr_node_type* node = list; node != nullptr && node->kind != ExprEnd;
             node = NextExprNode(node)) {
            const frame top = frames.back();
            switch (node->kind) {
                case ExprLoop: {
                    const auto& loop = NodeAs<expr_loop_node>(node);
                    // With start 1, step 1 and count 4 the span is 3, so the loop adds lags from 1
                    // to 4. A negative step makes the span negative, and min and max then put it
                    // on the low side. Nested loops add up because the frame starts from the outer
                    // one.
                    const std::int32_t span =
                        (std::max<std::int32_t>(loop.count, 1) - 1) * loop.step;
                    frames.push_back({top.low + loop.start + std::min(0, span),
                                      top.high + loop.start + std::max(0, span), top.ignore});
                    break;
                }
                case ExprRange:
                    // One frame per argument list, as each list has an end node that takes one off
                    // again.
                    for (int i = 0; i < node->count; ++i)
                        frames.push_back({top.low, top.high, true});
                    break;
                case ExprLoopEnd:
                case ExprForecastEnd:
                    if (frames.size() > 1) frames.pop_back();
                    break;
                case ExprFunction:
                    if (node->function == FnFORECAST) {
                        // The forecast node itself is visited, while the operands of its
                        // expression go under an ignoring frame until the forecast's end node.
                        visit(node, top);
                        frames.push_back({top.low, top.high, true});
                    }
                    break;
                case ExprSeries:
                case ExprLagged:
                    if (!top.ignore) visit(node, top);
                    break;
                case ExprCall: {
                    // The function's code is walked within the caller's frame, so its operands
                    // carry the lags of the loops around the call. The lambda is handed to itself
                    // as self because it has no name of its own inside its body.
                    const auto& call = NodeAs<expr_call_node>(node);
                    if (call.function != nullptr)
                        self(NextExprNode(call.function->code), visit, self, top);
                    break;
                }
                default:
                    break;
            }
        }
    };
    // Looks the record up by its pool slot, because the range is worked out before the nodes are
    // bound. A FORECAST node is read through the series part it begins with.
    auto record_of = [](expr_node_type* node) -> series_type* {
        const auto& s = NodeAs<expr_series_node>(node);
        return s.target != nullptr ? SeriesRecord(s.target->pool_slot) : nullptr;
    };

    std::int32_t found = 0;
    bool mixed = false;
    walk(
        code,
        [&](expr_node_type* node, const frame&) {
            const series_type* record = record_of(node);
            if (record == nullptr) return;
            if (found == 0)
                found = record->frequency;
            else if (record->frequency != found)
                mixed = true;
        },
        walk, frame{0, 0, false});
    if (mixed) {
        ReportCommandError("MIXFREQ");
        return;
    }
    // Without a series in the code the frequency of the command applies, and failing that the
    // session's.
    frequency = found != 0 ? found : SeriesPool.CommandFrequency;
    if (frequency == 0) frequency = Settings.session.frequency_code;
    if (frequency != Settings.session.frequency_code) {
        // The caller's range, at the session frequency, is taken to the series'.
        frequency_state_type saved;
        // The conversion works with the frequency state, so the session's is saved and put back
        // around it. It has to come before the second walk, which compares first and last with
        // periods of the series.
        SaveFrequency(saved);
        ConvertPeriodRange(frequency, first, last);
        RestoreFrequency(saved);
    }
    std::vector<expr_forecast_node*> forecasts;
    walk(
        code,
        [&](expr_node_type* node, const frame& f) {
            const series_type* record = record_of(node);
            if (record == nullptr) return;
            const auto& s = NodeAs<expr_series_node>(node);
            const std::int32_t lag = s.lag;
            // An operand held for 10..40 with lag 2 can be read from period 12 to 42. Inside a
            // loop that adds lags from 1 to 4 the largest lag bounds the start, at 16, and the
            // smallest bounds the end, at 43.
            first = std::max<std::int32_t>(first, record->first_held + lag + f.high);
            // A forecast can reach past its data, so it bounds the start of the range but not the
            // end.
            if (node->kind == ExprFunction) {
                forecasts.push_back(&NodeAs<expr_forecast_node>(node));
                return;
            }
            // A recursive definition: the series being written, read at earlier periods only.
            if (written_slot != 0 && s.target->pool_slot == written_slot && lag + f.low > 0) return;
            last = std::min<std::int32_t>(last, record->last_held + lag + f.low);
        },
        walk, frame{0, 0, false});
    // The forecasts get their end after the walk, because last can still shrink until the final
    // operand has been seen. CarryOutForecast reads it later.
    for (expr_forecast_node* f : forecasts)
        f->end = last;
}

void EvaluateToPool(expr_node_type* code, int& slot, std::int32_t first, std::int32_t& frequency,
                    std::int32_t last) {
    // Slot 0 tells the caller that no series was produced.
    slot = 0;
    if (!Ok() || code == nullptr) return;
    // A lone series needs no evaluation: its own pool slot is handed out, with no copy. The caller
    // must treat it as the operand's series, not as a temporary, which is why ReleaseExprSeries
    // looks at the code before freeing a slot.
    if (code->kind == ExprSeries) {
        expr_node_type* next = NextExprNode(code);
        if (next != nullptr && next->kind == ExprEnd) {
            const auto& s = NodeAs<expr_series_node>(code);
            if (s.target != nullptr) {
                slot = s.target->pool_slot;
                if (const series_type* record = SeriesRecord(slot)) frequency = record->frequency;
                return;
            }
        }
    }
    std::int32_t result_frequency = 0;
    ExpressionRange(code, result_frequency, last, first);
    if (!Ok()) return;
    // GRAPH cannot work with an empty range and stops. Other commands go on with an empty series,
    // for which EvaluateIntoSeries does nothing.
    if (first > last && CommandLoop.current_code == CmdGRAPH) {
        ReportCommandError("NODATA");
        return;
    }
    FindSeriesSlotFor(slot, first, last);
    if (!Ok()) return;
    series_type* record = SeriesRecord(slot);
    if (record == nullptr) return;
    record->use_stamp = SeriesPool.use_stamp;
    record->frequency = result_frequency;
    record->bank_slot = 0;
    // Puts period first at index 0. For an empty range last_held is kept from falling before
    // first_held, while last_data shows that there is no data.
    record->offset = 1 - first;
    record->first_held = first;
    record->last_held = std::max(first, last);
    record->first_data = first;
    record->last_data = last;
    frequency = result_frequency;
    std::int32_t missing = 0;
    EvaluateIntoSeries(code, record, first, missing, last);
}

bool FixedValueAtFirst(expr_node_type* code, std::int32_t first, std::int32_t last, double& value) {
    // True means the question is settled, either with value set or with the command failed, so the
    // caller has to test the command status before using value. False means nothing was decided
    // and EvaluateToPool should do the work.
    if (!Ok() || code == nullptr || code->kind != ExprFixedPeriod) return false;
    const expr_node_type* end = NextExprNode(code);
    if (end == nullptr || end->kind != ExprEnd) return false;
    auto& s = NodeAs<expr_series_node>(code);
    if (s.first != s.last) return false;
    // The steps of EvaluateToPool up to its first computed period, in its order, so that the
    // same range, size and binding failures come out; whatever it would do differently at
    // other periods (a break, a missing or faulty value) is left to it.
    std::int32_t frequency = 0;
    // Narrows the local copies of first and last; the caller's range is not touched.
    ExpressionRange(code, frequency, last, first);
    if (!Ok()) return true;
    // An empty or oversized range is passed on, so that EvaluateToPool deals with it in its own
    // way.
    if (first > last || std::int64_t{last} - first + 1 > MaxSeriesValues) return false;
    BindExpressionSeries(code);
    if (!Ok()) return true;
    if (s.record == nullptr || BreakFlag.load(std::memory_order_relaxed) != 0) return false;
    const double fixed = FixedPeriodValue(s);
    // Written as a negated comparison so that a NaN is passed on to the full evaluation too.
    if (!(std::abs(fixed) < NA)) return false;
    value = fixed;
    return true;
}

bool SeriesOperandsFound(expr_node_type* code) {
    // Tests without reporting, so a caller can ask before binding would raise NODATA. Code without
    // series operands, or no code at all, counts as found.
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (node->kind != ExprSeries && node->kind != ExprLagged && node->kind != ExprFixedPeriod &&
            node->kind != ExprFixedRange)
            continue;
        const target_node* target = NodeAs<expr_series_node>(node).target;
        if (target == nullptr || target->found == 0 || SeriesRecord(target->pool_slot) == nullptr)
            return false;
    }
    return true;
}

void ReleaseExprSeries(const expr_node_type* code, int slot) {
    if (code == nullptr || slot == 0) return;
    // For a lone plain series EvaluateToPool handed out the operand's own slot, and freeing that
    // would take the series away from the pool.
    if (code->kind == ExprSeries || code->kind == ExprLagged) {
        const expr_node_type* next = NextExprNode(code);
        if (next != nullptr && next->kind == ExprEnd) return;
    }
    FreeSeriesSlot(slot);
}

void ReleaseExpressionTemporaries(expr_node_type* code) {
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (node->kind != ExprRange) continue;
        auto& range = NodeAs<expr_range_node>(node);
        // The slots are set to 0 as they are freed, so a second release does nothing, and clearing
        // computed makes the next evaluation work the range out again instead of reading freed
        // slots.
        for (std::int16_t& slot : range.slots) {
            if (slot != 0) FreeSeriesSlot(slot);
            slot = 0;
        }
        range.computed = 0;
    }
}

expr_node_type* SubListEndOf(expr_node_type* node) {
    // Makes the search available to other units, since SubListEnd itself is local to this one.
    return SubListEnd(node);
}

void MarkYearToDateLoops(expr_node_type* code) {
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (node->kind != ExprLoop) continue;
        // The function that takes a loop's values stands right after the loop's own end node, so
        // the search starts inside the body and skips nested loops.
        expr_node_type* end = SubListEnd(NextExprNode(node));
        expr_node_type* after = end != nullptr ? NextExprNode(end) : nullptr;
        const bool yearly = after != nullptr && after->kind == ExprFunction &&
                            (after->function == FnYTDSUM || after->function == FnYTDMEAN);
        // Written for both outcomes, so marking the same code again is harmless. RunExpression
        // reads the mark to shorten the loop, so this has to be done before evaluation.
        NodeAs<expr_loop_node>(node).year_to_date = yearly ? 1 : 0;
    }
}

}  // namespace quorin
