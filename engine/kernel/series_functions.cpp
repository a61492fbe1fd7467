// The built-in series functions: each takes its arguments from the top of the evaluator's
// stack and leaves its result in their place. Calendar positions come from the session
// frequency; the financial functions work on temporary pool series over the PERIOD.
#include "kernel/series_functions.h"

#include <algorithm>
#include <cmath>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/function_table.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"

namespace quorin {

// Evaluates the built-in functions of an expression on the value stack of an
// evaluation_context_type. RunSeriesFunction looks a node's function code up in BuiltinFunctions
// and picks a runner, which reads its arguments at c.top and below and leaves a result there,
// mostly through Put and its fault-aware variants. BindFunctionNode must have set node.real before
// an annualised rate is run. For the financial functions RunFinancialRange fills pool series and
// pushes their slot numbers, which FinancialOf later takes off the stack. RandomState carries the
// random sequence from one call to the next.
random_state_type RandomState;

namespace {

// This is 2^31 - 1, the same modulus NextRandom uses in its integer step; here it scales a value
// between 0 and 1 up to the generator's integer range.
constexpr double RandomModulus = 2147483647.0;

// Keeps a value strictly between 0 and 1. The negated comparison also catches NaN, which would
// fail both ordinary tests and come back unchanged.
double ClampRandom(double value) {
    if (!(value > 0.0)) return 0.00001;
    if (value >= 1.0) return 0.99999;
    return value;
}

std::int32_t SessionCode() {
    return Settings.session.frequency_code;
}

// C++ division truncates towards zero, but periods before year 0 need rounding down. With 4
// periods a year, period -1 gives a / b = 0, corrected to -1, so YearAndPeriodOf places it in year
// -1 as period 4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Results ---------------------------------------------------------------------------------

// The taken arguments give way to the result.
bool Put(evaluation_context_type& c, int taken, double value) {
    // A function without stack arguments needs a new slot, so this is the only path that can
    // overrun the stack. With one or more arguments the result reuses the lowest argument's slot.
    if (taken <= 0) {
        if (c.top >= ValueStackSize) {
            const std::int32_t nesting = c.missing_nesting;
            // The nesting count is cleared while the fault is raised, so that a full stack is not
            // treated as a missing value inside MISSING. It is restored afterwards because the
            // caller's state must not change.
            c.missing_nesting = 0;
            EvaluationFault(FaultSTACK, c.period, c);
            c.missing_nesting = nesting;
            return false;
        }
        ++c.top;
    } else {
        // With three arguments in slots 5, 6 and 7, top goes from 7 to 5 and the result overwrites
        // the first of them. One argument leaves top where it is.
        c.top -= taken - 1;
    }
    c.stack[static_cast<std::size_t>(c.top)] = value;
    return true;
}

// A fault on the result just put: true when evaluation goes on (inside MISSING).
bool Fail(evaluation_context_type& c, std::uint8_t fault) {
    // The result must already have been put, because the 0 below overwrites the slot at c.top.
    // That keeps the stack depth right when evaluation goes on.
    if (!EvaluationFault(fault, c.period, c)) return false;
    c.stack[static_cast<std::size_t>(c.top)] = 0.0;
    return true;
}

// Puts value, or the fault when code says the operation faulted.
bool PutChecked(evaluation_context_type& c, int taken, double value, std::uint8_t fault,
                bool faulted) {
    if (!Put(c, taken, value)) return false;
    return faulted ? Fail(c, fault) : true;
}

// NA works as a threshold here: a value at or above it counts as missing and raises the fault
// after it has been put.
bool PutMissingOr(evaluation_context_type& c, int taken, double value) {
    if (!Put(c, taken, value)) return false;
    return value >= NA ? Fail(c, FaultMissing) : true;
}

// The evaluator's mapping of a division's code.
std::uint8_t DivisionFault(std::uint8_t code) {
    return code == MathDivideByZero ? FaultZERODIV : FaultRANGE;
}

// Functions of two values x1 (at t) and x2 (at t - n) ------------------------------------

bool RateOf(const expr_function_node& node, evaluation_context_type& c) {
    const double x1 = c.stack[static_cast<std::size_t>(c.top - 1)];
    const double x2 = c.stack[static_cast<std::size_t>(c.top)];
    double r = 0.0;
    std::uint8_t fault = 0;
    if (!RateValue(node.head.function, node.real, x1, x2, r, fault))
        return PutChecked(c, 2, r, fault, true);
    return Put(c, 2, r);
}

// Statistics across the arguments --------------------------------------------------------

bool StatisticOf(const expr_node_type& node, evaluation_context_type& c) {
    // c.top is also the number of values held, so the clamp keeps a node's count from reaching
    // below the first stack slot.
    const int n = std::clamp<int>(node.count, 0, c.top);
    // StatisticValue compacts and may sort these stack slots in place. That does no harm because
    // Put then replaces all of them with the one result.
    double* values = c.stack.data() + (c.top - n + 1);
    double r = 0.0;
    if (!StatisticValue(node.function, values, n, r)) return PutMissingOr(c, n, NA);
    return Put(c, n, r);
}

// Financial functions ----------------------------------------------------------------------

struct financial_flows {
    // Borrowed pointers to pool records, by argument position: 0 costs, 1 benefits, 2 the rate (or
    // the starting guess for the internal rate), 3 and 4 the timing offsets of costs and benefits.
    // An entry may be null, which reads as NA.
    const series_type* series[MaxFinancialArguments] = {};
    int count = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t period = 0;
    double periods_per_year = 1.0;

    // Reads an argument at an absolute period number. A missing argument, a null record and a
    // period outside the held values all give NA, so callers need only test for NA.
    double At(int argument, std::int32_t p) const {
        const series_type* s = argument < count ? series[argument] : nullptr;
        if (s == nullptr) return NA;
        // RunFinancialRange sets offset to 1 - first, so for first = 8096 period 8098 gives 8098 -
        // 8095 - 1 = 2, the third value. The sum is made in 64 bits so that extreme periods cannot
        // overflow.
        const std::int64_t i = static_cast<std::int64_t>(p) + s->offset - 1;
        // Both the held range and the number of stored values limit the index, so a record whose
        // range is wider than its storage is not read past its end.
        const std::int64_t held =
            std::min<std::int64_t>(s->last_held - s->first_held + 1, s->value_count);
        return i >= 0 && i < held ? s->values()[i] : NA;
    }
    // The offsets are read once, at the period being evaluated, and not for each period of the
    // flows. The default applies only when the argument was not given; a given but missing one
    // stays NA.
    double Offset(int argument, double absent) const {
        return argument < count ? At(argument, period) : absent;
    }
};

// The result divides the yearly rate in DiscountFactor, so it must not be 0. Five live days give
// 52 * 5 = 260 periods, and the maximum covers a calendar with no live day.
double FinancialPeriodsPerYear() {
    const std::int32_t n = PeriodsPerYearOf(SessionCode());
    if (n > 0) return n;
    // Daily: a year of live days.
    return 52.0 * std::max<int>(1, Dates.live_day_count);
}

// Net present value at the rate over first..upto; NA when any input is missing.
double NetPresentValue(const financial_flows& f, double rate, std::int32_t upto) {
    // By default costs fall at the start of a period and benefits at its end, hence offsets 0 and
    // 1.
    const double offset1 = f.Offset(3, 0.0);
    const double offset2 = f.Offset(4, 1.0);
    if (offset1 >= NA || offset2 >= NA) return NA;
    double total = 0.0;
    for (std::int32_t p = f.first; p <= upto; ++p) {
        const double cost = f.At(0, p);
        const double benefit = f.At(1, p);
        // Discounting counts from the first period of the range. In its third period k is 2, so
        // with the default offsets the cost is discounted over 2 periods and the benefit over 3.
        const double k = p - f.first;
        const double f1 = DiscountFactor(rate, k + offset1, f.periods_per_year);
        const double f2 = DiscountFactor(rate, k + offset2, f.periods_per_year);
        // One missing input makes the whole sum missing; skipping the period would give a
        // plausible but false total.
        if (cost >= NA || benefit >= NA || f1 >= NA || f2 >= NA) return NA;
        total += benefit * f2 - cost * f1;
    }
    return total;
}

// Present values of the costs and the benefits separately.
bool PresentValues(const financial_flows& f, double rate, double& costs, double& benefits) {
    const double offset1 = f.Offset(3, 0.0);
    const double offset2 = f.Offset(4, 1.0);
    if (offset1 >= NA || offset2 >= NA) return false;
    costs = 0.0;
    benefits = 0.0;
    for (std::int32_t p = f.first; p <= f.last; ++p) {
        const double cost = f.At(0, p);
        const double benefit = f.At(1, p);
        const double k = p - f.first;
        const double f1 = DiscountFactor(rate, k + offset1, f.periods_per_year);
        const double f2 = DiscountFactor(rate, k + offset2, f.periods_per_year);
        if (cost >= NA || benefit >= NA || f1 >= NA || f2 >= NA) return false;
        costs += cost * f1;
        benefits += benefit * f2;
    }
    return true;
}

// Carries the flows forward to the last period instead of back to the first. Dividing by a
// discount factor compounds: a cost two periods before the end, at 10 percent a period, is divided
// by 1.1^-2 and so multiplied by 1.21.
double FutureValue(const financial_flows& f, double rate) {
    const double offset1 = f.Offset(3, 0.0);
    const double offset2 = f.Offset(4, 1.0);
    if (offset1 >= NA || offset2 >= NA) return NA;
    double total = 0.0;
    for (std::int32_t p = f.first; p <= f.last; ++p) {
        const double cost = f.At(0, p);
        const double benefit = f.At(1, p);
        const double k = f.last - p;
        const double f1 = DiscountFactor(rate, k - offset1, f.periods_per_year);
        const double f2 = DiscountFactor(rate, k - offset2, f.periods_per_year);
        // A discount factor can underflow to 0 over a long range or at a high rate, and both
        // factors are divisors below.
        if (cost >= NA || benefit >= NA || f1 >= NA || f2 >= NA || f1 == 0.0 || f2 == 0.0)
            return NA;
        total += benefit / f2 - cost / f1;
    }
    return total;
}

// The rate at which the net present value is 0, by the secant method.
double InternalRate(const financial_flows& f) {
    // Rate 0 serves as the first of the two secant points. It also shows early whether any flow is
    // missing, since no rate could then be found.
    const double at_zero = NetPresentValue(f, 0.0, f.last);
    if (at_zero >= NA) return NA;
    // The third argument is only a starting guess here. A missing, zero or negative one gives way
    // to 10 percent; a guess of 0 would coincide with the first point and leave the secant without
    // a slope.
    double guess = f.count >= 3 ? f.At(2, f.period) : NA;
    if (guess >= NA || !(guess > 0.0)) guess = 10.0;
    double previous_rate = 0.0;
    double previous_value = at_zero;
    double trial = guess;
    // The secant method need not converge, so the search stops after 50 steps and reports NA.
    for (int step = 0; step < 50; ++step) {
        const double value = NetPresentValue(f, trial, f.last);
        if (value >= NA || value == previous_value) return trial;
        // The next trial is where the line through the last two points crosses 0. With a cost of
        // 100 and a benefit of 110 in one yearly period, the value is 10 at rate 0 and about 0 at
        // rate 10, so the next trial stays at about 10.
        const double next = trial - value * (trial - previous_rate) / (value - previous_value);
        // The tolerance is absolute, in the units of the flows and not relative to their size. The
        // returned rate already includes the last secant step.
        if (std::abs(value) <= 0.01) return next;
        previous_rate = trial;
        previous_value = value;
        trial = next;
    }
    return NA;
}

// The rate is read at the period being evaluated, so it may differ from one period to the next;
// the internal rate functions ignore it and search for their own.
double RunFinancial(std::uint8_t code, const financial_flows& f) {
    const double rate = f.count >= 3 ? f.At(2, f.period) : NA;
    switch (code) {
        case FnIRR:
            return InternalRate(f);
        case FnCIRR: {
            const double irr = InternalRate(f);
            if (irr >= NA || !(irr > -1.0)) return NA;
            // Turns a rate compounded once a year into the continuously compounded one, both in
            // percent: 10 becomes 100 * ln(1.1), about 9.53.
            return 100.0 * std::log(1.0 + irr / 100.0);
        }
        case FnNPV:
            return NetPresentValue(f, rate, f.last);
        case FnPAYBACK: {
            // Sums only up to the current period, so the result is 1 in the periods by which the
            // discounted benefits have covered the costs, otherwise 0.
            const double value = NetPresentValue(f, rate, std::min(f.period, f.last));
            if (value >= NA) return NA;
            return value >= 0.0 ? 1.0 : 0.0;
        }
        case FnBENCOST: {
            double costs = 0.0;
            double benefits = 0.0;
            if (!PresentValues(f, rate, costs, benefits) || costs == 0.0) return NA;
            return benefits / costs;
        }
        default:  // FUTURE
            return FutureValue(f, rate);
    }
}

// Takes the slot numbers off the stack and computes the result from their series. The partner,
// when it is a range node, gives the period range; without one the session's range applies.
bool FinancialOf(expr_function_node& node, evaluation_context_type& c) {
    auto* head = node.partner != nullptr && node.partner->kind == ExprRange
                     ? &NodeAs<expr_range_node>(node.partner)
                     : nullptr;
    const int n = std::clamp<int>(node.head.count, 0, std::min(c.top, MaxFinancialArguments));
    financial_flows f;
    f.count = n;
    f.first = head != nullptr ? head->first : Settings.session.first_period;
    f.last = head != nullptr ? head->last : Settings.session.last_period;
    f.period = c.period;
    f.periods_per_year = FinancialPeriodsPerYear();
    for (int i = 0; i < n; ++i) {
        // The stack holds pool slot numbers as doubles, pushed in argument order, so the first
        // argument lies deepest.
        const double slot = c.stack[static_cast<std::size_t>(c.top - n + 1 + i)];
        f.series[i] = SeriesRecord(static_cast<int>(slot));
    }
    // This must come before the slots are freed below, because f points into their records.
    const double result = RunFinancial(node.head.function, f);
    // With a nonzero flag the series stay in their slots, and later periods reuse them through
    // head->computed.
    if (head != nullptr && head->folded.head.flag == 0) {
        // The result does not depend on the period: it replaces the head in the code.
        for (std::int16_t& slot : head->slots) {
            if (slot != 0) FreeSeriesSlot(slot);
            slot = 0;
        }
        head->computed = 0;
        head->folded.head.kind = ExprFolded;
        head->folded.value = result;
        // Points at the node after this function, past the argument lists and the function itself,
        // which need not run again once the value is folded.
        head->folded.after = NextExprNode(&node.head);
    }
    return PutMissingOr(c, n, result);
}

// Calendar ---------------------------------------------------------------------------------

bool CalendarOf(const expr_function_node& node, evaluation_context_type& c) {
    return Put(c, 0, CalendarValue(node, c.period));
}

bool DatePartOf(const expr_date_node& node, evaluation_context_type& c) {
    const period_date_type& date = node.date;
    double r = 0.0;
    switch (node.head.function) {
        case FnDATEWDAY: {
            std::int32_t day = 0;
            std::uint8_t weekday = 0;
            DateToDayNumber(date, day, weekday);
            r = weekday;
            break;
        }
        case FnDATEYEAR:
            r = date.year;
            break;
        case FnDATEMONTH:
            r = date.month;
            break;
        default:
            r = date.day;
            break;
    }
    return Put(c, 0, r);
}

}  // namespace

// ---- Values of single functions ----------------------------------------------------------

bool RateValue(std::uint8_t code, double real, double x1, double x2, double& result,
               std::uint8_t& fault) {
    double r = 0.0;
    switch (code) {
        case FnDIFF:
        case FnADIFF: {
            const std::uint8_t f = SafeSubtract(result, x1, x2);
            // The fault code is set even on success; it has a meaning only when the function
            // returns false.
            fault = FaultRANGE;
            return f == MathOk;
        }
        case FnDLOG:
        case FnADLOG: {
            std::uint8_t f = SafeDivide(r, x1, x2);
            if (f != MathOk) {
                result = r;
                fault = DivisionFault(f);
                return false;
            }
            f = SafeLn(result, r);
            fault = FaultBADLOG;
            return f == MathOk;
        }
        default:
            break;
    }
    // The growth rates have no meaning from a zero base. Testing it here fixes the result at 0
    // instead of leaving it to SafeDivide.
    if (x2 == 0.0) {
        result = 0.0;
        fault = FaultZERODIV;
        return false;
    }
    std::uint8_t f = SafeDivide(r, x1, x2);
    if (f != MathOk) {
        result = r;
        fault = DivisionFault(f);
        return false;
    }
    // With a negative base the ratio falls as the value rises. From -100 to -50 it is 0.5, which
    // alone would give -50 percent; the sign turns that into a rise of 50.
    const double sign = x2 < 0.0 ? -1.0 : 1.0;
    switch (code) {
        case FnDOT:
        case FnADOT:
            result = sign * 100.0 * (r - 1.0);
            return true;
        case FnZSAR:
        case FnSARN:
            // The simple annual rate multiplies the change by real, the factor BindFunctionNode
            // stored. Growth from 100 to 102 in one quarter gives 2 * 4 = 8 percent.
            result = sign * 100.0 * (r - 1.0) * real;
            return true;
        default: {  // ZCAR, CARN
            double power = 0.0;
            // The compound rate raises the ratio to that factor: 1.02^4 gives about 8.24 percent.
            // A negative ratio has no real power for a fractional exponent, so the absolute value
            // is raised and the sign put back afterwards.
            f = EvaluatePower(power, std::abs(r), real);
            if (f != MathOk) {
                result = power;
                fault = FaultBADPOWER;
                return false;
            }
            const double signed_power = r < 0.0 ? -power : power;
            result = sign * 100.0 * (signed_power - 1.0);
            return true;
        }
    }
}

// Rounds to a whole number after moving the value 0.0001 away from zero, so that a half stored
// slightly too small still rounds outwards: 2.49995 becomes 2.50005 first. NaN fails the range
// test and is returned as it is.
double RoundedValue(double x) {
    // A value beyond 32 bits cannot be rounded and stays as it is.
    if (std::abs(x) < 2147483647.0) {
        std::int32_t r = 0;
        if (SafeRound(r, x >= 0.0 ? x + 0.0001 : x - 0.0001) == MathOk) return r;
    }
    return x;
}

// Both operands are rounded to integers before the division, so a divisor such as 0.3 becomes 0
// and faults as a zero division. The negated range tests reject NaN too.
bool ModValue(double a, double b, double& result, std::uint8_t& fault) {
    std::int32_t ra = 0;
    std::int32_t rb = 0;
    result = 0.0;
    if (!(std::abs(a) < 2147483647.0) || !(std::abs(b) < 2147483647.0) ||
        SafeRound(ra, a) != MathOk || SafeRound(rb, b) != MathOk) {
        fault = FaultRANGE;
        return false;
    }
    if (rb == 0) {
        fault = FaultZERODIV;
        return false;
    }
    // The remainder takes the sign of the first operand, as in C++: -7 and 3 give -1, not 2.
    result = static_cast<double>(static_cast<std::int64_t>(ra) % static_cast<std::int64_t>(rb));
    return true;
}

double CalendarValue(const expr_function_node& node, std::int32_t t) {
    double r = 0.0;
    switch (node.head.function) {
        case FnSTEP:
            r = t >= node.first ? 1.0 : 0.0;
            break;
        case FnSPIKE: {
            std::int32_t year = 0;
            std::int32_t within = 0;
            YearAndPeriodOf(t, year, within);
            // For this function first is a year and last a period within the year, not a range,
            // and 0 matches anything. First 0 and last 1 thus give 1 in the first period of every
            // year.
            r = (node.first == 0 || node.first == year) && (node.last == 0 || node.last == within)
                    ? 1.0
                    : 0.0;
            break;
        }
        case FnPERIOD:
            r = t >= node.first && t <= node.last ? 1.0 : 0.0;
            break;
        case FnAFTER:
            r = t > node.first ? 1.0 : 0.0;
            break;
        case FnBEFORE:
            r = t < node.first ? 1.0 : 0.0;
            break;
        case FnTIMEPOINT:
            r = t;
            break;
        default: {  // CALENDAR
            const std::uint8_t kind = Settings.session.frequency_kind;
            if (kind == FreqWEEKLY || kind == FreqDAILY) {
                period_date_type date;
                PeriodToDate(t, true, date);
                // Packs the date into one number that sorts by time: 5 March 2024 gives (2024 *
                // 100 + 3) * 100 + 5 = 20240305.
                r = (static_cast<double>(date.year) * 100.0 + date.month) * 100.0 + date.day;
            } else {
                std::int32_t year = 0;
                std::int32_t within = 0;
                YearAndPeriodOf(t, year, within);
                // The other frequencies pack year and period only, so the third quarter of 2024
                // gives 202403.
                r = static_cast<double>(year) * 100.0 + within;
            }
            break;
        }
    }
    return r;
}

// ---- Statistics across values -----------------------------------------------------------

bool StatisticValue(std::uint8_t function, double* values, int n, double& result) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        // Usable values move to the front of the caller's array, overwriting missing ones. The
        // absolute value also drops huge negative numbers, and NaN fails the comparison. With none
        // left the function returns false and result stays untouched.
        if (std::abs(values[i]) < NA) values[m++] = values[i];
    }
    if (m == 0) return false;
    double sum = 0.0;
    for (int i = 0; i < m; ++i)
        sum += values[i];
    const double mean = sum / m;
    // Spread about the mean, never negative through rounding.
    auto squares_about_mean = [&] {
        double s = 0.0;
        for (int i = 0; i < m; ++i)
            s += (values[i] - mean) * (values[i] - mean);
        return s;
    };
    double r = 0.0;
    switch (function) {
        case FnMAX:
            r = *std::max_element(values, values + m);
            break;
        case FnMIN:
            r = *std::min_element(values, values + m);
            break;
        case FnSUM:
            r = sum;
            break;
        case FnMEAN:
            r = mean;
            break;
        case FnSUM2:
            r = 0.0;
            for (int i = 0; i < m; ++i)
                r += values[i] * values[i];
            break;
        case FnVARIANCE:
            r = m == 1 ? 0.0 : squares_about_mean() / m;
            break;
        case FnSTD:
            // One value would divide by 0 here. The divisor differs from VARIANCE: for 1 and 3 the
            // squares sum to 2, so VARIANCE gives 2 / 2 = 1 while this gives the root of 2 / 1,
            // about 1.41.
            r = m == 1 ? 0.0 : std::sqrt(squares_about_mean() / (m - 1));
            break;
        default:  // MEDIAN
            // Sorting is left to this last case because it reorders the caller's values. An even
            // count takes the mean of the middle two: 1, 2, 4, 9 give 3.
            std::sort(values, values + m);
            r = m % 2 == 1 ? values[m / 2] : (values[m / 2 - 1] + values[m / 2]) / 2.0;
            break;
    }
    result = r;
    return true;
}

// ---- Shared calendar and state ----------------------------------------------------------

void InitRandomState() {
    // Puts back the seed and the first-call mark together, so that the same sequence of calls
    // gives the same numbers again.
    RandomState = random_state_type{};
}

// Argument 0 continues the sequence from the stored seed, and any other argument restarts it from
// that value. The first call uses the stored seed whatever the argument is.
double NextRandom(double argument) {
    double value = RandomState.first_call || argument == 0.0 ? RandomState.seed : argument;
    RandomState.first_call = false;
    value = ClampRandom(value);
    // The 1 keeps the multiplier's operand above 0. An argument of 0.5 gives 1073741824, the next
    // step 1073774593, and the result is about 0.500015.
    const std::int64_t a = static_cast<std::int64_t>(std::trunc(value * RandomModulus)) + 1;
    // The product can reach about 1.4 * 10^14, far beyond 32 bits, so it must be formed in 64 bits
    // before the remainder is taken.
    const std::int64_t product = (a * 65539) % 2147483647;
    value = ClampRandom(static_cast<double>(product) / 2147483648.0);
    RandomState.seed = value;
    return value;
}

// Accepts the codes 1 to 99, 100 to 399 and 600 to 899. For these, period numbers follow from
// plain arithmetic on the periods per year; the other codes go through the date functions.
bool IsFixedFrequency(std::int32_t code) {
    if (code >= 1 && code <= 99) return true;
    switch (code / 100) {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
            return true;
        default:
            return false;
    }
}

// The counterpart of YearAndPeriodOf for periods counted from 1 within a year. In the fixed case
// quarter 3 of 2024 is 2024 * 4 + 3 - 1 = 8098.
std::int32_t PeriodOfYear(std::int32_t year, std::int32_t period) {
    const std::int32_t code = SessionCode();
    if (IsFixedFrequency(code)) return year * PeriodsPerYearOf(code) + period - 1;
    const std::uint8_t kind = Settings.session.frequency_kind;
    if (kind == FreqWEEKLY || kind == FreqLUNAR) {
        period_date_type date;
        date.notation_year = static_cast<std::int16_t>(year);
        date.year = static_cast<std::int16_t>(year);
        date.period = static_cast<std::int16_t>(period);
        date.kind = kind;
        return DateToPeriod(date, true);
    }
    return DateToPeriod(MakeDate(static_cast<std::int16_t>(year), 1, 1), true) + period - 1;
}

void YearAndPeriodOf(std::int32_t period, std::int32_t& year, std::int32_t& within) {
    const std::int32_t code = SessionCode();
    if (IsFixedFrequency(code)) {
        const std::int64_t n = std::max<std::int32_t>(1, PeriodsPerYearOf(code));
        // Rounding down keeps the period within the year between 1 and n for negative numbers too.
        // Period 8098 with n = 4 gives year 2024 and 8098 - 8096 + 1 = 3.
        const std::int64_t y = FloorDiv(period, n);
        year = static_cast<std::int32_t>(y);
        within = static_cast<std::int32_t>(period - y * n + 1);
        return;
    }
    period_date_type date;
    PeriodToDate(period, true, date);
    year = date.year;
    const std::uint8_t kind = Settings.session.frequency_kind;
    if (kind == FreqWEEKLY || kind == FreqLUNAR) {
        within = date.period;
        return;
    }
    // Counts in period numbers from the one that holds 1 January, the reverse of the last line of
    // PeriodOfYear.
    within = period - DateToPeriod(MakeDate(date.year, 1, 1), true) + 1;
}

// The rate is a nominal yearly percentage, split evenly over the periods. At 8 percent with 4
// periods the base is 1.02, and k = 2 gives 1.02^-2, about 0.961. A negative k compounds instead
// and gives a factor above 1 for a positive rate.
double DiscountFactor(double rate, double k, double periods_per_year) {
    if (rate >= NA) return NA;
    const double base = 1.0 + rate / (periods_per_year * 100.0);
    // The logarithm and the power need a positive base, which a rate of -400 percent on quarterly
    // data no longer gives.
    if (!(base > 0.0)) return NA;
    // Tests the exponent before raising the power: a factor of e^50 or more counts as missing, so
    // that it cannot swamp the sums.
    if (-k * std::log(base) >= 50.0) return NA;
    double r = 0.0;
    if (EvaluatePower(r, base, -k) != MathOk) return NA;
    return r;
}

// ---- Binding and running ----------------------------------------------------------------

void BindFunctionNode(expr_function_node& node) {
    const std::uint8_t code = node.head.function;
    // Functions without this trait keep node.real as it is; the others need it set here before
    // RateValue reads it.
    if (!HasTrait(code, TraitFrequencyRate)) return;
    std::int32_t frequency = 0;
    // Walks the nodes between the partner and this function, which are the argument's own code, to
    // find the frequency of the series it uses. All of them must agree, since one annual factor
    // serves the whole argument.
    for (expr_node_type* n = node.partner != nullptr ? NextExprNode(node.partner) : nullptr;
         n != nullptr && n != &node.head && n->kind != ExprEnd; n = NextExprNode(n)) {
        if (n->kind != ExprSeries && n->kind != ExprLagged) continue;
        const series_type* record = NodeAs<expr_series_node>(n).record;
        if (record == nullptr) continue;
        if (frequency == 0) {
            frequency = record->frequency;
        } else if (record->frequency != frequency) {
            ReportCommandError("MIXFREQ");
            return;
        }
    }
    // An argument without a bound series, such as a constant, is taken at the session's frequency.
    if (frequency == 0) frequency = SessionCode();
    const std::int32_t per_year = PeriodsPerYearOf(frequency);
    if (per_year == 0) {
        ReportCommandError("PCHYADAY");
        return;
    }
    // Only these two functions compare values node.first periods apart; the others use a factor
    // for one period. Quarterly data with n = 2 gives 4 / 2 = 2, as two such spans fill a year.
    // The minimum of 1 prevents a division by 0.
    const double n = code == FnCARN || code == FnSARN ? std::max<std::int32_t>(1, node.first) : 1;
    node.real = per_year / n;
}

// The runners of FunctionRunner, which RunSeriesFunction picks by the table.
namespace builtin {
namespace {

bool Log(expr_node_type*, evaluation_context_type& c) {
    double r = 0.0;
    const std::uint8_t f = SafeLn(r, c.stack.data()[c.top]);
    return PutChecked(c, 1, r, FaultBADLOG, f != MathOk);
}

bool Exp(expr_node_type*, evaluation_context_type& c) {
    double r = 0.0;
    const std::uint8_t f = SafeExp(r, c.stack.data()[c.top]);
    return PutChecked(c, 1, r, FaultBADEXP, f != MathOk);
}

bool Sqrt(expr_node_type*, evaluation_context_type& c) {
    double r = 0.0;
    const std::uint8_t f = SafeSqrt(r, c.stack.data()[c.top]);
    return PutChecked(c, 1, r, FaultBADSQRT, f != MathOk);
}

// With one argument and no possible fault the stack depth does not change, so the value is
// replaced in place without Put.
bool Abs(expr_node_type*, evaluation_context_type& c) {
    double& x = c.stack.data()[c.top];
    x = std::abs(x);
    return true;
}

bool Round(expr_node_type*, evaluation_context_type& c) {
    double& x = c.stack.data()[c.top];
    x = RoundedValue(x);
    return true;
}

bool Random(expr_node_type*, evaluation_context_type& c) {
    double& x = c.stack.data()[c.top];
    x = NextRandom(x);
    return true;
}

// All three arguments are on the stack already, so both choices have been evaluated before the
// condition picks one.
bool Switch(expr_node_type*, evaluation_context_type& c) {
    const double* const stack = c.stack.data();
    const double condition = stack[c.top - 2];
    const double r = condition >= 0.0 ? stack[c.top] : stack[c.top - 1];
    return Put(c, 3, r);
}

bool Mod(expr_node_type*, evaluation_context_type& c) {
    double r = 0.0;
    std::uint8_t fault = 0;
    if (!ModValue(c.stack.data()[c.top - 1], c.stack.data()[c.top], r, fault))
        return PutChecked(c, 2, r, fault, true);
    return Put(c, 2, r);
}

bool Rate(expr_node_type* node, evaluation_context_type& c) {
    return RateOf(NodeAs<expr_function_node>(node), c);
}

bool YearToDate(expr_node_type* node, evaluation_context_type& c) {
    const int n = std::clamp<int>(node->count, 0, c.top);
    if (n == 0) return PutMissingOr(c, 0, NA);
    std::int32_t year = 0;
    std::int32_t within = 0;
    YearAndPeriodOf(c.period, year, within);
    // Only the first b of the n values count. In the third quarter with n = 4 the sum covers
    // values[0] to values[2]. When fewer values than elapsed periods were passed, all n are used.
    const int b = std::clamp<int>(within, 1, n);
    const double* values = c.stack.data() + (c.top - n + 1);
    double sum = 0.0;
    for (int i = 0; i < b; ++i)
        sum += values[i];
    return Put(c, n, node->function == FnYTDSUM ? sum : sum / b);
}

bool Statistic(expr_node_type* node, evaluation_context_type& c) {
    return StatisticOf(*node, c);
}

bool DatePart(expr_node_type* node, evaluation_context_type& c) {
    return DatePartOf(NodeAs<expr_date_node>(node), c);
}

bool Financial(expr_node_type* node, evaluation_context_type& c) {
    return FinancialOf(NodeAs<expr_function_node>(node), c);
}

bool Calendar(expr_node_type* node, evaluation_context_type& c) {
    return CalendarOf(NodeAs<expr_function_node>(node), c);
}

// Runs twice for one MISSING: a node with flag 0 opens the nesting before the argument, and one
// with a nonzero flag closes it afterwards and turns the argument's value into 1 or 0.
bool Missing(expr_node_type* node, evaluation_context_type& c) {
    if (node->flag == 0) {
        ++c.missing_nesting;
        return true;
    }
    const bool was_missing = c.missing_flag;
    if (c.missing_nesting > 0) --c.missing_nesting;
    // The flag is cleared only when the outermost MISSING closes, so an enclosing one still sees a
    // fault raised inside an inner one.
    if (c.missing_nesting == 0) c.missing_flag = false;
    c.stack.data()[c.top] = was_missing ? 1.0 : 0.0;
    return true;
}

bool NotRun(expr_node_type*, evaluation_context_type&) {
    return false;
}

}  // namespace
}  // namespace builtin

// The code is checked before it indexes the table. False means that evaluation cannot go on, and
// also answers an unknown code or runner.
bool RunSeriesFunction(expr_node_type* node, evaluation_context_type& c) {
    const std::uint8_t code = node->function;
    if (code >= FunctionCount) return false;
    switch (BuiltinFunctions[code].runner) {
        case FunctionRunner::Log:
            return builtin::Log(node, c);
        case FunctionRunner::Exp:
            return builtin::Exp(node, c);
        case FunctionRunner::Sqrt:
            return builtin::Sqrt(node, c);
        case FunctionRunner::Abs:
            return builtin::Abs(node, c);
        case FunctionRunner::Round:
            return builtin::Round(node, c);
        case FunctionRunner::Random:
            return builtin::Random(node, c);
        case FunctionRunner::Switch:
            return builtin::Switch(node, c);
        case FunctionRunner::Mod:
            return builtin::Mod(node, c);
        case FunctionRunner::Rate:
            return builtin::Rate(node, c);
        case FunctionRunner::YearToDate:
            return builtin::YearToDate(node, c);
        case FunctionRunner::Statistic:
            return builtin::Statistic(node, c);
        case FunctionRunner::DatePart:
            return builtin::DatePart(node, c);
        case FunctionRunner::Financial:
            return builtin::Financial(node, c);
        case FunctionRunner::Calendar:
            return builtin::Calendar(node, c);
        case FunctionRunner::Missing:
            return builtin::Missing(node, c);
        case FunctionRunner::NotRun:
            return builtin::NotRun(node, c);
    }
    return false;
}

// Evaluates each argument's code over the whole range into a pool series of its own, once, then
// pushes the slot numbers. Later periods only push again, until FinancialOf folds the result or
// the slots are released.
bool RunFinancialRange(expr_range_node& head, evaluation_context_type& c) {
    const int n = std::clamp<int>(head.folded.head.count, 0, MaxFinancialArguments);
    if (head.computed == 0) {
        expr_node_type* start = NextExprNode(&head.folded.head);
        for (int i = 0; i < n; ++i) {
            // Each argument is a sub-list in the expression code; its end node leads to the start
            // of the next argument.
            expr_node_type* end = start != nullptr ? SubListEndOf(start) : nullptr;
            if (end == nullptr) return false;
            int slot = 0;
            FindSeriesSlotFor(slot, head.first, head.last);
            if (CommandStatus == 0) return false;
            series_type* record = SeriesRecord(slot);
            if (record == nullptr) return false;
            record->use_stamp = SeriesPool.use_stamp;
            record->frequency = SessionCode();
            record->offset = 1 - head.first;
            record->first_held = head.first;
            // A range whose last period lies before its first still holds one value, so the held
            // count stays positive.
            record->last_held = std::max(head.first, head.last);
            record->first_data = head.first;
            record->last_data = head.last;
            head.slots[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(slot);
            std::int32_t missing = 0;
            for (std::int32_t p = head.first; p <= head.last; ++p) {
                // The value starts as NA, so a period for which the evaluation stores nothing is
                // read as missing.
                double value = NA;
                EvaluateAtPeriod(start, value, p, missing);
                record->values()[p - head.first] = value;
            }
            start = NextExprNode(end);
        }
        // Set only after all arguments are filled, so a failure partway does not leave incomplete
        // series marked as ready.
        head.computed = 1;
    }
    for (int i = 0; i < n; ++i) {
        // Each push can overflow the stack, and Put then raises the fault itself. The order
        // matters: FinancialOf expects the first argument deepest.
        if (!Put(c, 0, head.slots[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

}  // namespace quorin
