// The expression evaluator: binding of series operands to pool records, the stack machine
// and its fault exit, and the whole-series evaluations. The period loop allocates nothing;
// faults and messages leave it through out-of-line helpers.
#include "kernel/evaluator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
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

model_values_type ModelValues;

namespace {

bool Ok() {
    return CommandStatus != 0;
}

bool UnderTableCommand() {
    return CommandLoop.current_code == CmdEXPTABLE || CommandLoop.current_code == CmdTABLE;
}

constexpr std::array<const char*, 8> FaultKeys = {"BADEXP", "BADLOG",  "BADPOWER", "BADSQRT",
                                                  "STACK",  "MISSING", "RANGE",    "ZERODIV"};

void WritePeriod(std::int32_t period) {
    OutputPeriod(period, true);
}

// Points a bound series node at its record for the current period's reads.
void AimSeriesNode(expr_series_node& node, series_type* record) {
    node.record = record;
    const std::int32_t held = record->last_held - record->first_held + 1;
    node.held = std::clamp<std::int32_t>(held, 0, record->value_count);
    node.index_base = record->offset - 1 - node.lag;
}

[[gnu::noinline]] double OutsideHeld(const expr_series_node& node) {
    if (CommandLoop.current_code == CmdSOLVE && node.target != nullptr) {
        const target_node& target = *node.target;
        Name16 name = BlankName16;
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
    c.missing_nesting = 0;
    EvaluationFault(FaultSTACK, c.period, c);
    c.missing_nesting = nesting;
    return nullptr;
}

// A missing or faulty value on the top: true when evaluation goes on (inside MISSING).
[[gnu::noinline]] bool TopFault(std::uint8_t code, evaluation_context_type& c) {
    if (!EvaluationFault(code, c.period, c)) return false;
    c.stack[static_cast<std::size_t>(c.top)] = 0.0;
    return true;
}

// A fault code of a safe operation on the top value.
[[gnu::noinline]] bool ArithmeticFault(std::uint8_t code, evaluation_context_type& c) {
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

// Pushes the values of a fixed period or range.
expr_node_type* PushFixed(expr_series_node& node, evaluation_context_type& c) {
    const series_type* record = node.record;
    if (record == nullptr) {
        EvaluationFault(FaultMissing, c.period, c);
        return nullptr;
    }
    const std::int64_t n = static_cast<std::int64_t>(node.last) - node.first + 1;
    if (n < 1) return &node.head;
    if (c.top + n > ValueStackSize) return StackFault(c);
    std::int32_t missing = 0;
    const std::int32_t held =
        std::min<std::int32_t>(record->last_held - record->first_held + 1, record->value_count);
    for (std::int32_t p = node.first; p <= node.last; ++p) {
        const std::int64_t i = static_cast<std::int64_t>(p) + record->offset - 1;
        const double v = i >= 0 && i < held ? record->values()[i] : NA;
        c.stack[static_cast<std::size_t>(++c.top)] = v;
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
    std::int32_t depth = 0;
    for (; node != nullptr; node = NextExprNode(node)) {
        switch (node->kind) {
            case ExprLoop:
                ++depth;
                break;
            case ExprRange:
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
        c.result = c.top >= 1 ? c.stack[1] : NA;
    } else if (!c.fault) {
        c.result = NA;
        if (c.missing_count != nullptr) ++*c.missing_count;
    }
    // Also catches a NaN that came in with the data.
    if (!(std::abs(c.result) <= NA)) [[unlikely]]
        EvaluationFault(FaultRANGE, period, c);
    value = c.result;
    CommandStatus = 1;
}

void BindSeriesList(expr_node_type* code);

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
                if ((s.first < record->first_held || s.first > record->last_held) &&
                    !UnderTableCommand())
                    ReportCommandError("BADPREF");
                return;
            }
            expr_node_type* next = NextExprNode(node);
            const bool statistic = next != nullptr && next->kind == ExprFunction &&
                                   IsStatisticFunction(next->function) && next->count >= 1;
            const std::int32_t first = std::max(s.first, record->first_held);
            const std::int32_t last = std::min(s.last, record->last_held);
            if (!statistic || first > last) {
                if (!UnderTableCommand()) {
                    ReportCommandError("BADIREF");
                    return;
                }
                if (!statistic) return;
            }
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
                if (f.carried != 0) return;
                series_type* record =
                    f.series.target != nullptr ? SeriesRecord(f.series.target->pool_slot) : nullptr;
                if (record == nullptr) {
                    ReportCommandError("NODATA");
                    return;
                }
                AimSeriesNode(f.series, record);
                if (f.series.head.flag == 0 && record->last_held >= Settings.session.last_period)
                    ReportCommandError("BADPREF");
                return;
            }
            BindFunctionNode(NodeAs<expr_function_node>(node));
            return;
        case ExprCall: {
            auto& call = NodeAs<expr_call_node>(node);
            if (call.function != nullptr) BindSeriesList(call.function->code);
            return;
        }
        default:
            return;
    }
}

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
    const std::int32_t first = old->first_held;
    const std::int32_t end =
        std::max(f.end != 0 ? f.end : Settings.session.last_period, old->last_held);
    const std::int32_t start = f.series.head.flag != 0 ? f.start : old->last_held + 1;
    series_type* extended = NewSeriesFor(first, end);
    if (!Ok() || extended == nullptr) return;
    extended->frequency = old->frequency;
    extended->offset = 1 - first;
    extended->first_held = first;
    extended->last_held = end;
    extended->first_data = old->first_data;
    extended->last_data = end;
    const std::int32_t copy_last = std::min(old->last_held, end);
    for (std::int32_t p = first; p <= copy_last; ++p)
        extended->values()[p - first] = old->values()[p + old->offset - 1];

    expr_node_type* expression = NextExprNode(&f.series.head);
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
        double value = NA;
        EvaluateAtPeriod(expression, value, t, missing);
        extended->values()[t - first] = value;
    }
    AimSeriesNode(f.series, extended);
    f.carried = 1;
}

}  // namespace

// ---- Power and faults -------------------------------------------------------------------

std::uint8_t EvaluatePower(double& result, double base, double exponent) {
    if (exponent == 0.0) {
        result = 1.0;
        return MathOk;
    }
    if (base == 0.0) {
        result = 0.0;
        return MathOk;
    }
    std::int32_t n = 0;
    std::uint8_t code = SafeTrunc(n, exponent);
    if (code != MathOk) {
        result = MathSubstitute;
        return code;
    }
    if (static_cast<double>(n) == exponent) {
        // n multiplications (or divisions), done by squaring.
        double factor = base;
        if (n < 0) {
            code = SafeDivide(factor, 1.0, base);
            if (code != MathOk) {
                result = factor;
                return code;
            }
        }
        std::uint64_t k = n < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(n))
                                : static_cast<std::uint64_t>(n);
        double value = 1.0;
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
        if (code == MathUnderflow) code = MathOk;
        if (code != MathOk) result = MathSubstitute;
        return code;
    }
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

bool EvaluationFault(std::uint8_t code, std::int32_t period, evaluation_context_type& c) {
    if (c.missing_nesting > 0) {
        c.missing_flag = true;
        return true;
    }
    if (Output.settings.MESSAGE && code != FaultMissing && code < FaultKeys.size()) {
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
    double* const stack = c.stack.data();
    for (;;) {
        switch (node->kind) {
            case ExprSeries:
            case ExprLagged: {
                const auto& s = NodeAs<expr_series_node>(node);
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
                stack[++c.top] = c.passed;
                if (c.passed >= NA) {
                    if (!TopFault(FaultMissing, c)) return nullptr;
                }
                break;
            case ExprFunction:
                if (node->function == FnFORECAST) {
                    auto& f = NodeAs<expr_forecast_node>(node);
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
                if (!RunSeriesFunction(node, c) || !Ok()) return nullptr;
                break;
            case ExprRange: {
                auto& range = NodeAs<expr_range_node>(node);
                if (!RunFinancialRange(range, c) || !Ok()) return nullptr;
                node = range.function;
                continue;
            }
            case ExprLoop: {
                // Nested loops can run long within one period: a break ends them.
                if (BreakFlag.load(std::memory_order_relaxed) != 0) [[unlikely]]
                    return nullptr;
                const auto& loop = NodeAs<expr_loop_node>(node);
                const std::int32_t saved = c.period;
                expr_node_type* body = NextExprNode(node);
                expr_node_type* end = nullptr;
                c.period -= loop.start;
                if (loop.count == 0) {
                    end = RunExpression(body, c);
                    if (end != nullptr) --c.top;
                } else {
                    for (std::int32_t k = 0; k < loop.count; ++k) {
                        end = RunExpression(body, c);
                        if (end == nullptr) break;
                        c.period -= loop.step;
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
                const int first = c.top - function->values + 1;
                if (first < 1) return nullptr;
                const int saved = c.call_top;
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
                const int i = c.call_top - argument.distance;
                if (c.top >= ValueStackSize) return StackFault(c);
                stack[++c.top] = i >= 1 && i <= c.call_top ? stack[i] : NA;
                break;
            }
            case ExprThen: {
                const auto& jump = NodeAs<expr_jump_node>(node);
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
                return nullptr;
        }
        node = NextExprNode(node);
    }
}

// ---- Binding and whole evaluations ------------------------------------------------------

void BindExpressionSeries(expr_node_type* code) {
    if (!Ok() || code == nullptr) return;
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
    evaluation_context_type c;
    c.missing_count = &missing;
    EvaluateWith(c, code, value, period);
}

void EvaluateIntoSeries(expr_node_type* code, series_type* record, std::int32_t first,
                        std::int32_t& missing, std::int32_t last) {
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
    const std::int64_t before = index_of(first - 1);
    double previous = before >= 0 && before < held ? values[before] : NA;
    for (std::int32_t t = first; t <= last; ++t) {
        if (BreakFlag.load(std::memory_order_relaxed) != 0) [[unlikely]] {
            ReportCommandError("ABORTED");
            break;
        }
        double value = previous;
        EvaluateWith(c, code, value, t);
        const std::int64_t i = index_of(t);
        if (i >= 0 && i < held) values[i] = value;
        previous = value;
    }
    ReleaseExpressionTemporaries(code);
}

void ExpressionRange(expr_node_type* code, std::int32_t& frequency, std::int32_t& last,
                     std::int32_t& first, int written_slot) {
    frequency = 0;
    if (!Ok() || code == nullptr) return;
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
                    const std::int32_t span =
                        (std::max<std::int32_t>(loop.count, 1) - 1) * loop.step;
                    frames.push_back({top.low + loop.start + std::min(0, span),
                                      top.high + loop.start + std::max(0, span), top.ignore});
                    break;
                }
                case ExprRange:
                    for (int i = 0; i < node->count; ++i)
                        frames.push_back({top.low, top.high, true});
                    break;
                case ExprLoopEnd:
                case ExprForecastEnd:
                    if (frames.size() > 1) frames.pop_back();
                    break;
                case ExprFunction:
                    if (node->function == FnFORECAST) {
                        visit(node, top);
                        frames.push_back({top.low, top.high, true});
                    }
                    break;
                case ExprSeries:
                case ExprLagged:
                    if (!top.ignore) visit(node, top);
                    break;
                case ExprCall: {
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
    frequency = found != 0 ? found : SeriesPool.CommandFrequency;
    if (frequency == 0) frequency = Settings.session.frequency_code;
    if (frequency != Settings.session.frequency_code) {
        // The caller's range, at the session frequency, is taken to the series'.
        frequency_state_type saved;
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
            first = std::max<std::int32_t>(first, record->first_held + lag + f.high);
            if (node->kind == ExprFunction) {
                forecasts.push_back(&NodeAs<expr_forecast_node>(node));
                return;
            }
            // A recursive definition: the series being written, read at earlier periods only.
            if (written_slot != 0 && s.target->pool_slot == written_slot && lag + f.low > 0) return;
            last = std::min<std::int32_t>(last, record->last_held + lag + f.low);
        },
        walk, frame{0, 0, false});
    for (expr_forecast_node* f : forecasts)
        f->end = last;
}

void EvaluateToPool(expr_node_type* code, int& slot, std::int32_t first, std::int32_t& frequency,
                    std::int32_t last) {
    slot = 0;
    if (!Ok() || code == nullptr) return;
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
    record->offset = 1 - first;
    record->first_held = first;
    record->last_held = std::max(first, last);
    record->first_data = first;
    record->last_data = last;
    frequency = result_frequency;
    std::int32_t missing = 0;
    EvaluateIntoSeries(code, record, first, missing, last);
}

void ReleaseExprSeries(const expr_node_type* code, int slot) {
    if (code == nullptr || slot == 0) return;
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
        for (std::int16_t& slot : range.slots) {
            if (slot != 0) FreeSeriesSlot(slot);
            slot = 0;
        }
        range.computed = 0;
    }
}

expr_node_type* SubListEndOf(expr_node_type* node) {
    return SubListEnd(node);
}

}  // namespace quorin
