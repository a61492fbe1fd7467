// The table of the 48 built-in functions: for each function code its word, the class that
// tells the expression compiler how a call is written, its arity, its traits and the routine
// that runs its node on the evaluator's stack. The compiler and the evaluator both read this
// one table; the runners themselves are kernel/series_functions.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorin {

struct expr_node_type;
struct evaluation_context_type;

// Built-in function codes: the index of the function in BuiltinFunctions, and of its word in
// Keywords.function_names. Stored FUNCTION objects hold these codes, so they never change.
enum FunctionCode : std::uint8_t {
    FnLOG = 0,
    FnEXP,
    FnDIFF,
    FnDOT,
    FnDLOG,
    FnADIFF,
    FnADOT,
    FnADLOG,
    FnABS,
    FnRND,
    FnSQRT,
    FnMAX,
    FnMEAN,
    FnMIN,
    FnSUM,
    FnSUM2,
    FnVARIANCE,
    FnDATEWDAY,
    FnDATEYEAR,
    FnDATEMONTH,
    FnDATEDAY,
    FnIRR,
    FnCIRR,
    FnNPV,
    FnPAYBACK,
    FnBENCOST,
    FnFUTURE,
    FnSTEP,
    FnSPIKE,
    FnSWITCH,
    FnFORECAST,
    FnZCAR,
    FnMOVAVG,
    FnZSAR,
    FnMISSING,
    FnYTDMEAN,
    FnYTDSUM,
    FnRANDU,
    FnPERIOD,
    FnAFTER,
    FnBEFORE,
    FnCALENDAR,
    FnTIMEPOINT,
    FnCARN,
    FnSARN,
    FnMEDIAN,
    FnSTD,
    FnMOD,
};
inline constexpr int FunctionCount = 48;

// How a call is written, and so which reader of the compiler takes it.
enum class FunctionClass : std::uint8_t {
    Plain,          // arity expressions, each a value on the stack
    Rate,           // [n,] x: x now and n periods before, through a loop head
    YearToDate,     // x over the periods of the year so far
    MovingAverage,  // n, x: compiled as MEAN over a loop head of n periods
    Statistic,      // a list of at least arity expressions
    DatePart,       // one date, known when compiled
    Financial,      // a list of at least arity expressions, each over the PERIOD
    YearPeriod,     // year, period as integers
    DateTest,       // one date (PERIOD: two)
    Clock,          // the argument 0
    Missing,        // one expression whose faults are caught
    Forecast,       // series, expression [, date]
    Unknown,        // no built-in function has the code
};

// Traits of a function, besides its class.
enum FunctionTrait : std::uint8_t {
    TraitLooped = 1,          // its argument is read at several periods: not in a FUNCTION body
    TraitYearly = 2,          // needs periods within a year: refused at daily frequency
    TraitLeadingCount = 4,    // an optional count of periods before the argument
    TraitYearStep = 8,        // steps back a year of the session frequency
    TraitFrequencyRate = 16,  // scaled to a year by the frequency of its series when bound
    TraitPerPeriod = 32,      // its value may change from period to period without a series
};

// Runs a function node: takes its arguments from the stack and pushes its result. False when a
// fault (or a failed command) stops the evaluation.
using FunctionRunner = bool (*)(expr_node_type* node, evaluation_context_type& context);

struct builtin_function_type {
    FunctionCode code;
    std::string_view word;
    FunctionClass kind;
    // Written arguments besides a leading count: exactly this many, or the fewest for the
    // classes that take a list.
    std::uint8_t arity;
    std::uint8_t traits;
    FunctionRunner run;
};

// The runners, one for each group of functions that share a way of taking their arguments.
namespace builtin {
bool Log(expr_node_type* node, evaluation_context_type& c);
bool Exp(expr_node_type* node, evaluation_context_type& c);
bool Sqrt(expr_node_type* node, evaluation_context_type& c);
bool Abs(expr_node_type* node, evaluation_context_type& c);
bool Round(expr_node_type* node, evaluation_context_type& c);
bool Random(expr_node_type* node, evaluation_context_type& c);
bool Switch(expr_node_type* node, evaluation_context_type& c);
bool Mod(expr_node_type* node, evaluation_context_type& c);
bool Rate(expr_node_type* node, evaluation_context_type& c);
bool YearToDate(expr_node_type* node, evaluation_context_type& c);
bool Statistic(expr_node_type* node, evaluation_context_type& c);
bool DatePart(expr_node_type* node, evaluation_context_type& c);
bool Financial(expr_node_type* node, evaluation_context_type& c);
bool Calendar(expr_node_type* node, evaluation_context_type& c);
bool Missing(expr_node_type* node, evaluation_context_type& c);
// MOVAVG compiles to MEAN and FORECAST is run by the evaluator itself: neither node comes here.
bool NotRun(expr_node_type* node, evaluation_context_type& c);
}  // namespace builtin

inline constexpr std::array<builtin_function_type, FunctionCount> BuiltinFunctions = [] {
    using enum FunctionClass;
    constexpr std::uint8_t RateTraits = TraitLooped | TraitLeadingCount;
    constexpr std::uint8_t YearRateTraits = TraitLooped | TraitYearly | TraitYearStep;
    constexpr std::uint8_t GrowthTraits = TraitLooped | TraitYearly | TraitFrequencyRate;
    return std::array<builtin_function_type, FunctionCount>{{
        {FnLOG, "LOG", Plain, 1, 0, builtin::Log},
        {FnEXP, "EXP", Plain, 1, 0, builtin::Exp},
        {FnDIFF, "DIFF", Rate, 1, RateTraits, builtin::Rate},
        {FnDOT, "DOT", Rate, 1, RateTraits, builtin::Rate},
        {FnDLOG, "DLOG", Rate, 1, RateTraits, builtin::Rate},
        {FnADIFF, "ADIFF", Rate, 1, YearRateTraits, builtin::Rate},
        {FnADOT, "ADOT", Rate, 1, YearRateTraits, builtin::Rate},
        {FnADLOG, "ADLOG", Rate, 1, YearRateTraits, builtin::Rate},
        {FnABS, "ABS", Plain, 1, 0, builtin::Abs},
        {FnRND, "RND", Plain, 1, 0, builtin::Round},
        {FnSQRT, "SQRT", Plain, 1, 0, builtin::Sqrt},
        {FnMAX, "MAX", Statistic, 1, 0, builtin::Statistic},
        {FnMEAN, "MEAN", Statistic, 1, 0, builtin::Statistic},
        {FnMIN, "MIN", Statistic, 1, 0, builtin::Statistic},
        {FnSUM, "SUM", Statistic, 1, 0, builtin::Statistic},
        {FnSUM2, "SUM2", Statistic, 1, 0, builtin::Statistic},
        {FnVARIANCE, "VARIANCE", Statistic, 1, 0, builtin::Statistic},
        {FnDATEWDAY, "DATEWDAY", DatePart, 1, 0, builtin::DatePart},
        {FnDATEYEAR, "DATEYEAR", DatePart, 1, 0, builtin::DatePart},
        {FnDATEMONTH, "DATEMONTH", DatePart, 1, 0, builtin::DatePart},
        {FnDATEDAY, "DATEDAY", DatePart, 1, 0, builtin::DatePart},
        {FnIRR, "IRR", Financial, 2, 0, builtin::Financial},
        {FnCIRR, "CIRR", Financial, 2, 0, builtin::Financial},
        {FnNPV, "NPV", Financial, 3, 0, builtin::Financial},
        {FnPAYBACK, "PAYBACK", Financial, 3, 0, builtin::Financial},
        {FnBENCOST, "BENCOST", Financial, 3, 0, builtin::Financial},
        {FnFUTURE, "FUTURE", Financial, 3, 0, builtin::Financial},
        {FnSTEP, "STEP", YearPeriod, 2, TraitPerPeriod, builtin::Calendar},
        {FnSPIKE, "SPIKE", YearPeriod, 2, TraitPerPeriod, builtin::Calendar},
        {FnSWITCH, "SWITCH", Plain, 3, 0, builtin::Switch},
        {FnFORECAST, "FORECAST", Forecast, 2, TraitLooped, builtin::NotRun},
        {FnZCAR, "ZCAR", Rate, 1, GrowthTraits, builtin::Rate},
        {FnMOVAVG, "MOVAVG", MovingAverage, 2, TraitLooped, builtin::NotRun},
        {FnZSAR, "ZSAR", Rate, 1, GrowthTraits, builtin::Rate},
        {FnMISSING, "MISSING", Missing, 1, 0, builtin::Missing},
        {FnYTDMEAN, "YTDMEAN", YearToDate, 1, TraitLooped | TraitYearly, builtin::YearToDate},
        {FnYTDSUM, "YTDSUM", YearToDate, 1, TraitLooped | TraitYearly, builtin::YearToDate},
        {FnRANDU, "RANDU", Plain, 1, TraitPerPeriod, builtin::Random},
        {FnPERIOD, "PERIOD", DateTest, 2, TraitPerPeriod, builtin::Calendar},
        {FnAFTER, "AFTER", DateTest, 1, TraitPerPeriod, builtin::Calendar},
        {FnBEFORE, "BEFORE", DateTest, 1, TraitPerPeriod, builtin::Calendar},
        {FnCALENDAR, "CALENDAR", Clock, 1, TraitPerPeriod, builtin::Calendar},
        {FnTIMEPOINT, "TIMEPOINT", Clock, 1, TraitPerPeriod, builtin::Calendar},
        {FnCARN, "CARN", Rate, 1, GrowthTraits | TraitLeadingCount, builtin::Rate},
        {FnSARN, "SARN", Rate, 1, GrowthTraits | TraitLeadingCount, builtin::Rate},
        {FnMEDIAN, "MEDIAN", Statistic, 1, 0, builtin::Statistic},
        {FnSTD, "STD", Statistic, 1, 0, builtin::Statistic},
        {FnMOD, "MOD", Plain, 2, 0, builtin::Mod},
    }};
}();

constexpr bool CodesInPlace() {
    for (int i = 0; i < FunctionCount; ++i) {
        if (BuiltinFunctions[static_cast<std::size_t>(i)].code != i) return false;
    }
    return true;
}
static_assert(CodesInPlace(), "a built-in function's entry sits at its code");

inline constexpr FunctionClass ClassOf(std::uint8_t code) {
    return code < FunctionCount ? BuiltinFunctions[code].kind : FunctionClass::Unknown;
}
inline constexpr bool HasTrait(std::uint8_t code, std::uint8_t trait) {
    return code < FunctionCount && (BuiltinFunctions[code].traits & trait) != 0;
}

// The functions that take any number of arguments (at most MaxFunctionTerms).
inline constexpr bool IsStatisticFunction(std::uint8_t code) {
    return ClassOf(code) == FunctionClass::Statistic;
}
inline constexpr bool IsFinancialFunction(std::uint8_t code) {
    return ClassOf(code) == FunctionClass::Financial;
}
inline constexpr int MaxFunctionTerms = 500;

}  // namespace quorin
