// The sliding-spans diagnostic: the series adjusted again on two to four overlapping spans,
// each a year after the one before and the last ending at the last observation, and the
// estimates of the spans compared observation by observation, with the reports S 0 to S 7.
// The span runs work on copies of the run's state taken before the printed run, so the
// printed run reads and prints exactly what it would without the analysis.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// Where the spans lie. Years have four digits; the span index counts periods from period 1
// of SpanFirstYear (index 1).
struct SpanPlan {
    int periods = 12;
    int SpanCount = 0;
    int SpanLength = 0;
    int SpanUnionLength = 0;
    int SpanFirstYear = 0;
    int SpanFirstPeriod = 1;
    int SpanLastYear = 0;
    int SpanLastPeriod = 1;
    int ComparisonStartIndex = 1;
    int ComparisonStartYear = 0;
    int ComparisonStartPeriod = 1;
    int TradingDayAnalyzed = 0;  // 1 analysed, 0 not, -1 turned off by the additive mode
    int LastObs = 0;             // of the series: the last span ends there
    // The first observation of span 1 in the work arrays.
    int FirstSpanStart() const { return LastObs - SpanUnionLength + 1; }
    // The span index of a work-array position.
    int IndexOf(int position) const { return position - FirstSpanStart() + SpanFirstPeriod; }
    // Cells each span column needs: every index a span or its changes can reach.
    int ColumnCells() const { return SpanCount * SpanLength + periods; }
};

// What the plan is made from.
struct SpanPlanInput {
    int periods = 12;
    int FirstObs = 1;
    int LastObs = 0;
    int BeginYear = 1900;    // four digits
    int FilterClass = 3;     // the longest seasonal filter: 1 3-term .. 4 3x9, 5 stable
    int ComparisonYear = 0;  // four digits; 0 when not given
    int TradingDayMode = 0;
};

// The plan of a series, or nothing when it is too short for two spans.
std::optional<SpanPlan> PlanSpans(const SpanPlanInput& in);
// The plan of the run's series and options.
std::optional<SpanPlan> PlanSpans(const X11Run& run);
// The four-digit year that a two-digit SSYEAR means: the year of the series' window
// first..last with those last two digits, or the nearest such year outside it. 0 stays 0.
int ComparisonYearOf(int ssyear, int firstYear, int lastYear);

// The results the span runs leave, one column a span, each 1-based by span index. Cells
// without a value hold the program's blank marker.
struct SpanTables {
    SpanTables(const SpanPlan& plan, float blank);
    float blank;
    int cells;  // the last index a column holds
    using Columns = std::array<std::vector<float>, 4>;
    Columns SeasonalFactors;
    Columns TradingDayFactors;
    Columns AdjustedSeries;
    Columns PeriodChanges;
    Columns YearChanges;
    std::array<double, 4> StableF{};
    std::array<double, 4> MovingF{};
    std::array<int, 4> Identifiable{};
    std::array<bool, 4> TestsRan{};
};

float SpanBlankMarker(bool monthly);

// Kinds of StoreSpanResults.
enum class SpanResultKind { TradingDayFactors, SeasonalFactors, AdjustedSeries };

// Keeps values(first..last) of the span that starts at `first` in its column. The adjusted
// series of an additive run also gives the implied adjustment factors original / value x 100.
void StoreSpanResults(SpanTables& tables, const SpanPlan& plan, bool additive,
                      const std::vector<double>& values, int first, int last, SpanResultKind kind,
                      const std::vector<double>& original);

// Percent changes of the adjusted series over one period and one year, each span over the
// calendar years it touches.
void SpanChanges(SpanTables& tables, const SpanPlan& plan);

// One compared quantity.
struct SpanQuantity {
    int q = 1;                // its number: table S (q + 1), S 7 letter q
    int changeKind = 0;       // 0 levels, 1 period-to-period, 2 year-to-year changes
    std::string label;        // 24 characters
    std::string changeLabel;  // 14 (monthly) or 18 (quarterly) characters
    char symbol = '%';
    std::array<double, 4> thresholds{};
    bool seasonalFactors = false;
    bool tradingDayFactors = false;
    bool adjustedSeries = false;
    const SpanTables::Columns* table = nullptr;
};

// The quantities an analysis compares, in their order.
std::vector<SpanQuantity> ComparedQuantities(const SpanTables& tables, const SpanPlan& plan,
                                             bool monthly, bool additive);

// The comparison of one quantity over the span indexes 1..SpanUnionLength.
struct SpanComparison {
    std::vector<float> MaxPercentDifference;  // the blank marker where not compared
    std::vector<std::string> DifferenceFlag;
    std::vector<char> SignMark;
    std::vector<char> TurningMark;
    int flagged = 0;
    std::array<int, 4> bins{};  // flagged with exactly 1..4 symbols
    int signChanges = 0;
    int flaggedSignChanges = 0;
    int turningPoints = 0;
    int flaggedTurningPoints = 0;
    int tested = 0;
    // By calendar period (1..P) and by year offset from SpanFirstYear; an average is
    // nothing where no observation of the period or year was compared.
    std::vector<int> flaggedByPeriod;
    std::vector<int> flaggedByYear;
    std::vector<std::optional<double>> periodAverage;
    std::vector<std::optional<double>> yearAverage;
};

// The lowest index never compared at the start, for levels and the two kinds of change.
int ComparisonLowerBound(const SpanPlan& plan, int changeKind);

SpanComparison ComputeMaximumDifferences(const SpanPlan& plan, const SpanQuantity& quantity,
                                         float blank);

// Minimum, 25th percentile, median, 65th, 75th, 85th percentile and maximum of the
// compared differences from the comparison start; nothing when there are none.
std::optional<std::array<double, 7>> DifferenceStatistics(const SpanPlan& plan,
                                                          const SpanQuantity& quantity,
                                                          const SpanComparison& c, float blank);

// The range measures of the seasonal (or implied adjustment) factors.
struct RangeColumn {
    std::array<std::optional<double>, 12> means{};
    std::array<std::string, 12> marks{};
    double min = 100;
    double max = 100;
    double range = 0;
    double ratio = 0;  // the blank marker when min is 0
    double rangeOfMeans = 0;
    double ratioOfMeans = 0;
};
struct RangeMeasures {
    std::array<RangeColumn, 4> spans;
    RangeColumn all;
    std::array<std::optional<double>, 12> periodMpd{};
    bool RangeTooLow = false;
};
RangeMeasures ComputeRangeMeasures(const SpanTables& tables, const SpanPlan& plan, bool monthly);

// The analysis and its reports on the run's printout.
void SlidingSpansAnalysis(X11Run& run, const SpanPlan& plan, const SpanTables& tables);

// Runs the printed adjustment through `printedRun`, then adjusts each span silently and
// analyses them. Returns what the printed run returned; the spans run only after success.
bool RunSpanAdjustments(X11Run& run, const std::function<bool()>& printedRun);

}  // namespace quorin::seasonal
