// The 48 built-in series functions as the evaluator runs them on its value stack at the
// current period (the runners of kernel/function_table.h), the calendar arithmetic they share,
// the random-number generator's state and the financial functions over the PERIOD. Compiling
// the calls is the compiler's.
#pragma once

#include <cstdint>

#include "kernel/evaluator.h"
#include "kernel/expressions.h"

namespace quorin {

struct random_state_type {
    double seed = 0.3142857142857143;
    bool first_call = true;
};
extern random_state_type RandomState;

void InitRandomState();
// The next value of RANDU for its argument.
double NextRandom(double argument);

// A frequency whose period k of year y is the period number y * n + k - 1.
bool IsFixedFrequency(std::int32_t frequency_code);
// The period number of a period within a year (years since 1900) at the session frequency.
std::int32_t PeriodOfYear(std::int32_t year, std::int32_t period);
// The year (since 1900) of a period of the session frequency and its place in that year.
void YearAndPeriodOf(std::int32_t period, std::int32_t& year, std::int32_t& within);

// Completes a function node at binding: the exponent of the growth rates from the frequency
// of the series in their argument (MIXFREQ, PCHYADAY).
void BindFunctionNode(expr_function_node& node);
// Runs a function node through its runner in BuiltinFunctions: takes its arguments from the
// stack and pushes its result. False when a fault (or a failed command) stops the evaluation,
// and for a code that no built-in function has.
bool RunSeriesFunction(expr_node_type* node, evaluation_context_type& context);
// The range head of a financial function: the first time, every argument is evaluated over
// the PERIOD into temporary pool series; their slots are pushed for the function node.
bool RunFinancialRange(expr_range_node& head, evaluation_context_type& context);

// The value of a statistic function (MAX .. STD, MEDIAN) over values[0 .. n-1], which it may
// reorder; values at or beyond NA either way are left out. False when none is left.
bool StatisticValue(std::uint8_t function, double* values, int n, double& result);

// The values of single functions, as their runners compute them. RateValue (DIFF .. SARN, with
// the bound exponent real) and ModValue are false on a fault, whose code comes back in fault
// (and what the runner puts before reporting it in result).
bool RateValue(std::uint8_t code, double real, double x1, double x2, double& result,
               std::uint8_t& fault);
double RoundedValue(double x);
bool ModValue(double a, double b, double& result, std::uint8_t& fault);
// STEP, SPIKE, PERIOD, AFTER, BEFORE, TIMEPOINT and CALENDAR at period t.
double CalendarValue(const expr_function_node& node, std::int32_t t);

// Discount factor for k periods at the annual rate (percent): NA when the rate is missing,
// the base is not positive or the discount reaches e**50.
double DiscountFactor(double rate, double k, double periods_per_year);

}  // namespace quorin
