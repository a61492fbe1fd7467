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

// The runners, one for each group of functions that share a way of taking their arguments;
// series_functions owns them. MOVAVG compiles to MEAN and FORECAST is run by the evaluator
// itself: neither node is run (NotRun).
enum class FunctionRunner : std::uint8_t {
    Log,
    Exp,
    Sqrt,
    Abs,
    Round,
    Random,
    Switch,
    Mod,
    Rate,
    YearToDate,
    Statistic,
    DatePart,
    Financial,
    Calendar,
    Missing,
    NotRun,
};

struct builtin_function_type {
    FunctionCode code;
    std::string_view word;
    FunctionClass kind;
    // Written arguments besides a leading count: exactly this many, or the fewest for the
    // classes that take a list.
    std::uint8_t arity;
    std::uint8_t traits;
    FunctionRunner runner;
};

inline constexpr std::array<builtin_function_type, FunctionCount> BuiltinFunctions = [] {
    using enum FunctionClass;
    constexpr std::uint8_t RateTraits = TraitLooped | TraitLeadingCount;
    constexpr std::uint8_t YearRateTraits = TraitLooped | TraitYearly | TraitYearStep;
    constexpr std::uint8_t GrowthTraits = TraitLooped | TraitYearly | TraitFrequencyRate;
    return std::array<builtin_function_type, FunctionCount>{{
        {FnLOG, "LOG", Plain, 1, 0, FunctionRunner::Log},
        {FnEXP, "EXP", Plain, 1, 0, FunctionRunner::Exp},
        {FnDIFF, "DIFF", Rate, 1, RateTraits, FunctionRunner::Rate},
        {FnDOT, "DOT", Rate, 1, RateTraits, FunctionRunner::Rate},
        {FnDLOG, "DLOG", Rate, 1, RateTraits, FunctionRunner::Rate},
        {FnADIFF, "ADIFF", Rate, 1, YearRateTraits, FunctionRunner::Rate},
        {FnADOT, "ADOT", Rate, 1, YearRateTraits, FunctionRunner::Rate},
        {FnADLOG, "ADLOG", Rate, 1, YearRateTraits, FunctionRunner::Rate},
        {FnABS, "ABS", Plain, 1, 0, FunctionRunner::Abs},
        {FnRND, "RND", Plain, 1, 0, FunctionRunner::Round},
        {FnSQRT, "SQRT", Plain, 1, 0, FunctionRunner::Sqrt},
        {FnMAX, "MAX", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnMEAN, "MEAN", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnMIN, "MIN", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnSUM, "SUM", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnSUM2, "SUM2", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnVARIANCE, "VARIANCE", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnDATEWDAY, "DATEWDAY", DatePart, 1, 0, FunctionRunner::DatePart},
        {FnDATEYEAR, "DATEYEAR", DatePart, 1, 0, FunctionRunner::DatePart},
        {FnDATEMONTH, "DATEMONTH", DatePart, 1, 0, FunctionRunner::DatePart},
        {FnDATEDAY, "DATEDAY", DatePart, 1, 0, FunctionRunner::DatePart},
        {FnIRR, "IRR", Financial, 2, 0, FunctionRunner::Financial},
        {FnCIRR, "CIRR", Financial, 2, 0, FunctionRunner::Financial},
        {FnNPV, "NPV", Financial, 3, 0, FunctionRunner::Financial},
        {FnPAYBACK, "PAYBACK", Financial, 3, 0, FunctionRunner::Financial},
        {FnBENCOST, "BENCOST", Financial, 3, 0, FunctionRunner::Financial},
        {FnFUTURE, "FUTURE", Financial, 3, 0, FunctionRunner::Financial},
        {FnSTEP, "STEP", YearPeriod, 2, TraitPerPeriod, FunctionRunner::Calendar},
        {FnSPIKE, "SPIKE", YearPeriod, 2, TraitPerPeriod, FunctionRunner::Calendar},
        {FnSWITCH, "SWITCH", Plain, 3, 0, FunctionRunner::Switch},
        {FnFORECAST, "FORECAST", Forecast, 2, TraitLooped, FunctionRunner::NotRun},
        {FnZCAR, "ZCAR", Rate, 1, GrowthTraits, FunctionRunner::Rate},
        {FnMOVAVG, "MOVAVG", MovingAverage, 2, TraitLooped, FunctionRunner::NotRun},
        {FnZSAR, "ZSAR", Rate, 1, GrowthTraits, FunctionRunner::Rate},
        {FnMISSING, "MISSING", Missing, 1, 0, FunctionRunner::Missing},
        {FnYTDMEAN, "YTDMEAN", YearToDate, 1, TraitLooped | TraitYearly,
         FunctionRunner::YearToDate},
        {FnYTDSUM, "YTDSUM", YearToDate, 1, TraitLooped | TraitYearly, FunctionRunner::YearToDate},
        {FnRANDU, "RANDU", Plain, 1, TraitPerPeriod, FunctionRunner::Random},
        {FnPERIOD, "PERIOD", DateTest, 2, TraitPerPeriod, FunctionRunner::Calendar},
        {FnAFTER, "AFTER", DateTest, 1, TraitPerPeriod, FunctionRunner::Calendar},
        {FnBEFORE, "BEFORE", DateTest, 1, TraitPerPeriod, FunctionRunner::Calendar},
        {FnCALENDAR, "CALENDAR", Clock, 1, TraitPerPeriod, FunctionRunner::Calendar},
        {FnTIMEPOINT, "TIMEPOINT", Clock, 1, TraitPerPeriod, FunctionRunner::Calendar},
        {FnCARN, "CARN", Rate, 1, GrowthTraits | TraitLeadingCount, FunctionRunner::Rate},
        {FnSARN, "SARN", Rate, 1, GrowthTraits | TraitLeadingCount, FunctionRunner::Rate},
        {FnMEDIAN, "MEDIAN", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnSTD, "STD", Statistic, 1, 0, FunctionRunner::Statistic},
        {FnMOD, "MOD", Plain, 2, 0, FunctionRunner::Mod},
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
