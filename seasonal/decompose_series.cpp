/*
 * Runs the decomposition of the prior adjusted series, prints its tables and leaves the results in
 * the run's work arrays. DecomposeSeries resets the print context, builds the settings and passes
 * DecomposeSeriesValues a sink, which is the monthly or the quarterly printer. For each table it
 * is given, the printer first updates the words and ratios in run.print, then prints if the print
 * level allows, and after certain tables runs tests and charts. When the decomposition returns,
 * its tables are copied to the arrays, and only then do the combined factors and the summary
 * tables follow. All steps share the one X11Run, so their order matters.
 */
#include "seasonal/decompose_series.h"

#include "seasonal/seasonality_tests.h"
#include "seasonal/summary_tables.h"

#include <algorithm>
#include <span>

#include "seasonal/charts.h"
#include "seasonal/table_printer.h"
#include "seasonal/trading_day_step.h"

namespace quorin::seasonal {

namespace {

int part_number(char part) {
    return part == 'B' ? 1 : part == 'C' ? 2 : 3;
}

// Copies just the length both vectors have. The target is never resized, and elements beyond the
// source keep their old values.
void copy_into(std::vector<double>& to, const std::vector<double>& from) {
    std::copy_n(from.begin(), std::min(to.size(), from.size()), to.begin());
}

// Table kind and row summary of a monthly table.
std::pair<int, int> monthly_layout(char part, int number) {
    // The table number decides most layouts and the part only the exceptions. B 4, for example, is
    // body only with an extra column, while C 4 gets averages and a total.
    switch (number) {
        case 1:
            return {part == 'B' ? kTableAverages : kTableAveragesTotal, kRowAverage};
        case 4:
        case 9:
            // kRowExtra belongs with the yearly sigmas that MonthlyPrinter passes for these same
            // two tables; change both together.
            if (part == 'B') return {kTableBodyOnly, kRowExtra};
            if (part == 'D' && number == 9) return {kTableBodyOnly, 4};
            return {kTableAveragesTotal, 4};
        case 3:
        case 8:
            return {kTableAveragesTotal, 4};
        case 5:
            return {kTableTotalOnly, 4};
        case 10:
            return {part == 'D' ? kTableNoSummary : kTableTotalOnly, 4};
        case 11:
        case 12:
            return {part == 'D' ? kTableAverages : kTableAveragesTotal, kRowAverage};
        case 13:
            return {kTableDeviations, kRowDeviation};
        case 17:
            return {kTableBodyOnly, kRowTotal};
        default:  // 2, 6, 7
            return {kTableAveragesTotal, kRowAverage};
    }
}

// The tests of the final SI values after D 8, their results kept for the summary tables.
void KeepSeasonalityTests(X11Run& run, const std::vector<double>& d8, int first, int last) {
    // In this mode the test results in run.print stay as they were. DecomposeSeries then also
    // returns before the summary tables.
    if (run.codes.HolidayMode == 1) return;
    const SeasonalityResults r = PrintSeasonalityTests(run, d8, first, last);
    PrintContext& pc = run.print;
    pc.StableF = r.stable.f;
    pc.StableFProbability = r.stable.probability;
    pc.MovingF = r.moving.f;
    pc.MovingFProbability = r.moving.probability;
    pc.StableFUndefined = r.stable.undefined;
    pc.MovingFUndefined = r.moving.undefined;
    pc.T1 = r.combined.t1;
    pc.T2 = r.combined.t2;
    pc.CombinedVerdict = r.combined.verdict;
}

// Holds a reference to the run and no data of its own, so the copy stored in the sink works on the
// same run, which must outlive it.
class MonthlyPrinter {
  public:
    explicit MonthlyPrinter(X11Run& run) : run_(run) {}

    void operator()(const DecompositionTable& table) {
        PrintContext& pc = run_.print;
        pc.CurrentPart = part_number(table.part);
        if (table.number == 19) {
            // The series adjusted for trading days, when factors of any kind adjust it.
            if (pc.AdjustmentCode != 1 && pc.AdjustmentCode != 3)
                print(19, table.values, table.first, table.last, kTableAverages, kRowAverage);
            return;
        }
        // The trend figures are refreshed at table 7 of each part and at D 12, before the print
        // call, and keep their values in between.
        if (table.number == 7 || (table.part == 'D' && table.number == 12)) {
            pc.HendersonLength = table.state.trend.trendTerm;
            pc.ICRatio = table.state.trend.finalICRatio;
            pc.ICRatioUndefined = table.state.trend.icRatioUndefined;
        }
        // Replaces the eight blanks set by DecomposeSeries. Nothing in this printer sets it back,
        // so the tables after D 8 carry it too.
        if (table.part == 'D' && table.number == 8) pc.TablePrefix = " FINAL  ";
        if (table.part == 'D' && table.number == 9) {
            pc.D9AIrregular = table.state.ratios.irregularChange;
            pc.D9ASeasonal = table.state.ratios.seasonalChange;
            pc.D9ARatio = table.state.ratios.msr;
            pc.D9ARatioUndefined = table.state.ratios.undefined;
        }
        std::span<const double> extra;
        // Element 0 is left out, so the first value passed is element 1. With one element or none,
        // extra stays empty.
        if (table.part == 'B' && (table.number == 4 || table.number == 9) &&
            table.state.yearSigmas.size() > 1)
            extra = std::span<const double>(table.state.yearSigmas).subspan(1);
        const auto [kind, summary] = monthly_layout(table.part, table.number);
        print(table.number, table.values, table.first, table.last, kind, summary, extra);
        if (table.part == 'D' && table.number == 8) {
            KeepSeasonalityTests(run_, table.values, table.first, table.last);
            if (run_.codes.HolidayMode != 1)
                ChartFinalSIRatios(run_, table.values, table.first, table.last);
        }
        // With charts the table printer runs this test before the chart of D11.
        if (table.part == 'D' && table.number == 11 && run_.codes.HolidayMode != 1 &&
            run_.codes.ChartLevel == 0)
            PrintResidualSeasonalityTest(run_, table.values, table.first, table.last);
        // Set after the print call on purpose: C 1 is still printed while the word is "PRELIM  ",
        // and what follows it finds " FINAL  ".
        if (table.number == 1 && table.part != 'B') pc.WeightsWord = " FINAL  ";
        if (table.number == 17) Table18(table);
    }

  private:
    void print(int number, const std::vector<double>& values, int first, int last, int kind,
               int summary, std::span<const double> extra = {}) {
        // The level is checked here and not at the top of operator(), so a table that is not
        // printed still updates the context and still has its tests run.
        if (run_.codes.PrintLevel < MinimumPrintLevel(run_.print.PartLetter(), number)) return;
        PrintTable(run_, number, values, first, last, kind, summary, extra);
    }

    // Table 18 of parts B and C: a pointer to the table that holds its values, or the
    // factors of the combined daily weights.
    void Table18(const DecompositionTable& table) {
        const int kind = Table18Kind(run_, table.part);
        // Kind 0 means there is no table 18 for this part.
        if (kind == 0) return;
        int first = table.first;
        int last = table.last;
        if (run_.codes.PrintLevel < MinimumPrintLevel(table.part, 18)) return;
        int number = 18;
        // The values come from the run and not from the table received. CombinedFactors starts as
        // a copy of the prior trading-day factors and is overwritten with D 9 only after the
        // decomposition, when this table is done.
        PrintTable(run_, number, run_.arrays.CombinedFactors, first, last, kind, 4,
                   std::span<const double>(run_.arrays.CombinedDailyWeights));
    }

    X11Run& run_;
};

// Title type, row summary and whether the table holds ratios, of a quarterly table.
struct QuarterlyLayout {
    int titleType;
    int rowSummary;
    bool ratios;
};

// The ratios flag only selects the number of decimals, through Decimals. Title type 11 is not
// given here: the printer uses it for the factors of the year ahead.
QuarterlyLayout quarterly_layout(char part, int number) {
    switch (number) {
        case 1:
            return {part == 'B' ? 1 : 10, 1, false};
        case 2:
            return {2, 1, false};
        case 3:
        case 8:
            return {3, 1, true};
        case 4:
        case 9:
            if (part == 'B' || (part == 'D' && number == 9)) return {4, 2, true};
            return {3, 1, true};
        case 5:
        case 10:
            return {5, 1, true};
        case 6:
        case 11:
            return {6, 1, false};
        case 13:
            return {8, 3, true};
        case 17:
            return {9, 2, true};
        default:  // 7, 12
            return {7, 1, false};
    }
}

class QuarterlyPrinter {
  public:
    explicit QuarterlyPrinter(X11Run& run) : run_(run) {}

    void operator()(const DecompositionTable& table) {
        PrintContext& pc = run_.print;
        pc.CurrentPart = part_number(table.part);
        // The quarterly print call takes no span of sigmas as the monthly one does, so they are
        // put into the run before each table.
        copy_into(run_.arrays.YearSigmas, table.state.yearSigmas);
        // The word goes through a cycle: blank from table 2, "PRELIM" from B 17, "FINAL " from C
        // 17, blank again at the next table 2, and "FINAL " from D 8. Each value is six characters
        // wide.
        if (table.number == 2) pc.QuarterWord = std::string(6, ' ');
        if (table.number == 17) pc.QuarterWord = table.part == 'B' ? "PRELIM" : "FINAL ";
        if (table.number == 5 || table.number == 10) pc.MovingAverageWord = AverageWord(table);
        if (table.number == 7 || (table.part == 'D' && table.number == 12))
            pc.ICRatio = table.state.trend.finalICRatio;
        pc.ICRatioUndefined = table.state.trend.icRatioUndefined;
        // The D 9A figures are taken and printed at D 8, ahead of that table; the monthly printer
        // takes them at D 9.
        if (table.part == 'D' && table.number == 8) {
            pc.QuarterWord = "FINAL ";
            pc.D9AIrregular = table.state.ratios.irregularChange;
            pc.D9ASeasonal = table.state.ratios.seasonalChange;
            pc.D9ARatio = table.state.ratios.msr;
            pc.D9ARatioUndefined = table.state.ratios.undefined;
            PrintQuarterlyD9A(run_);
        }
        // Placed after the context updates so that later titles are right even when this table is
        // not printed.
        if (!QuarterlyTablePrinted(table.part, table.number, run_.codes.PrintLevel)) {
            if (table.part == 'D' && table.number == 8) {
                KeepSeasonalityTests(run_, table.values, table.first, table.last);
                ChartFinalSIRatios(run_, table.values, table.first, table.last);
            }
            return;
        }
        const QuarterlyLayout layout = quarterly_layout(table.part, table.number);
        int first = table.first;
        int last = table.last;
        PrintQuarterlyTable(run_, table.values, first, last, layout.titleType, table.number,
                            Decimals(layout.ratios), layout.rowSummary);
        if (table.part == 'D' && table.number == 8) {
            KeepSeasonalityTests(run_, table.values, table.first, table.last);
            ChartFinalSIRatios(run_, table.values, table.first, table.last);
        }
        // Reached only for printed tables, so D 11 is tested at every print level but B 11 and C
        // 11 only from level 3 on.
        if (table.number == 11)
            PrintResidualSeasonalityTest(run_, table.values, table.first, table.last);
        if (table.part == 'D' && table.number == 10) {
            // Prints the four quarters after the span as a table of their own: with last at 40
            // these are 41 to 44. The values must therefore reach four places past the span.
            first = table.last + 1;
            last = table.last + 4;
            PrintQuarterlyTable(run_, table.values, first, last, 11, 0, Decimals(true), 1);
            if (run_.codes.ChartLevel == 2 && !run_.print.SilentPass)
                ChartSeasonalFactors(run_, table.values, table.first, table.last + 4);
        }
    }

  private:
    int Decimals(bool ratios) const { return QuarterlyDecimals(run_, ratios); }

    // The seasonal moving average named in the title of the seasonal factors.
    std::string AverageWord(const DecompositionTable& table) const {
        static const char* const names[] = {"", "3-TERM", " 3 X 3", " 3 X 5", " 3 X 9", "STABLE"};
        // Compares the four filter codes. {2, 2, 2, 2} gives " 3 X 3" and {2, 2, 3, 2} gives "
        // DIFF.". A common code is used as an index into names, so it must lie between 0 and 5; 0
        // selects the default, which depends on whether this is table 5 or table 10.
        const auto& filters = run_.codes.SeasonalFilter;
        const int common = filters[0];
        for (int k = 1; k < 4; ++k) {
            if (filters[static_cast<std::size_t>(k)] != common) return " DIFF.";
        }
        if (common != 0) return names[common];
        return table.number == 5 ? " 3 X 3" : " 3 X 5";
    }

    X11Run& run_;
};

// D20: the seasonal factors combined with the trading-day and holiday factors in force,
// over the span and the year ahead. Not computed when no such factors exist.
void CombinedAdjustmentFactors(X11Run& run) {
    const DerivedCodes& c = run.codes;
    const int priorKind = run.state.PriorKind;
    const bool trading = c.TradingDayMode >= 2;
    const bool holidays = c.HolidayMode == 2;
    // Prior factors count only when no trading-day factors are in force, so a month is never
    // adjusted by both.
    const bool priorTrading = !trading && (priorKind == 2 || priorKind == 4);
    if (!trading && !holidays && !priorTrading) return;
    WorkArrays& a = run.arrays;
    const bool additive = c.AdditiveFlag != 0;
    // Multiplicative factors are percentages around 100, hence the division: 110 and 95 combine to
    // 104.5. Additive ones are summed, so 10 and -5 give 5.
    const auto combine = [additive](double s, double f) { return additive ? s + f : s * f / 100; };
    int first = a.FirstObs;
    int last = a.LastObs;
    // Limits the year ahead to the end of the array. With last at 190 and 200 elements the loop
    // stops at 199, not 202. The factor arrays are read at the same indices and must reach as far.
    const int ahead = std::min(last + 12, static_cast<int>(a.CombinedAdjustmentFactors.size()) - 1);
    for (int t = first; t <= ahead; ++t) {
        const auto i = static_cast<std::size_t>(t);
        double f = a.SeasonalFactors[i];
        if (trading) f = combine(f, a.TradingDayFactors[i]);
        if (holidays) f = combine(f, a.HolidayFactors[i]);
        if (priorTrading) f = combine(f, a.PriorTradingDayFactors[i]);
        a.CombinedAdjustmentFactors[i] = f;
    }
    run.print.CurrentPart = 3;
    int number = 20;
    // Called directly, without the MinimumPrintLevel check of MonthlyPrinter. The span is passed
    // as the range, although the array is filled for the year ahead as well.
    PrintTable(run, number, a.CombinedAdjustmentFactors, first, last, kTableNoSummary, 4);
}

}  // namespace

// Covers what both programs share. The trading-day step and the adjustment base are left unset
// here, and DecomposeSeries adds them for the monthly program.
DecompositionSettings SettingsOf(const X11Run& run) {
    DecompositionSettings settings;
    settings.periods = run.program.periods;
    settings.additive = run.codes.AdditiveFlag != 0;
    settings.seasonalFilter = run.codes.SeasonalFilter;
    settings.trendFilter = run.codes.TrendFilter;
    settings.limits = SigmaLimits{run.options.SIGLIM[0], run.options.SIGLIM[1]};
    // The code that means no seasonal adjustment differs by program: 1 in the monthly one, 2 in
    // the quarterly one.
    settings.noSeasonalAdjustment =
        run.codes.NoSeasonalAdjustment == (run.program.monthly() ? 1 : 2);
    return settings;
}

// Some tables are printed whatever the level and others from a threshold on. At level 0 these are
// B 1, C 17 and D 8 to D 11; level 1 adds table 12 of each part and D 13; level 3 prints
// everything.
bool QuarterlyTablePrinted(char part, int number, int printLevel) {
    const bool b = part == 'B';
    const bool d = part == 'D';
    const int full = 3;
    // The trailing underscore is needed because long is a C++ keyword.
    const int long_ = 2;
    auto at_least = [&](int level) { return printLevel >= level; };
    switch (number) {
        case 1:
            return b || at_least(long_);
        case 2:
            return at_least(b ? long_ : full);
        case 7:
            return at_least(b ? full : long_);
        case 8:
        case 9:
            return d || at_least(full);
        case 10:
            return d || at_least(long_);
        case 11:
            return d || at_least(full);
        case 12:
            return at_least(1);
        case 13:
            return at_least(d ? 1 : long_);
        case 17:
            return part == 'C' || at_least(full);
        default:  // 3, 4, 5, 6
            return at_least(full);
    }
}

// Needs the prior adjusted series, the span limits and the derived codes in place. The early exits
// return true, so a false result can only come from PrintSummaryTables.
bool DecomposeSeries(X11Run& run) {
    PrintContext& pc = run.print;
    pc.CurrentPart = 1;
    // The printers change these words as they go, so they are set back here; otherwise a second
    // pass over the same run would begin with the final wording.
    pc.TablePrefix = std::string(8, ' ');
    pc.WeightsWord = "PRELIM  ";
    pc.QuarterWord = std::string(6, ' ');
    // Trading-day factors are not derived yet: only the prior adjustments count.
    pc.AdjustmentCode = run.program.monthly() ? run.state.PriorKind : 1;
    WorkArrays& a = run.arrays;
    // Must precede the decomposition, because table 18 is printed from CombinedFactors while it
    // runs.
    copy_into(a.CombinedFactors, a.PriorTradingDayFactors);

    DecompositionSettings settings = SettingsOf(run);
    // One object serves every call of the step during this run. The lambda below captures it by
    // reference, so it has to live until DecomposeSeriesValues returns.
    TradingDayStep tradingDay(run);
    if (run.program.monthly()) {
        settings.tradingDay = [&tradingDay](char part, std::vector<double>& irregular) {
            return tradingDay(part, irregular);
        };
        settings.adjustmentBase = &a.PriorAdjustedOriginal;
    }
    DecompositionSink sink;
    if (run.program.monthly())
        sink = MonthlyPrinter(run);
    else
        sink = QuarterlyPrinter(run);
    const Decomposition d =
        DecomposeSeriesValues(a.PriorAdjustedSeries, a.FirstObs, a.LastObs, settings, sink);

    const auto& t = d.tables;
    // Keys are the part letter and the number padded to two places, as in "D 1" and "D10". at()
    // throws if a table is missing, so the decomposition has to deliver each one named here; C19
    // alone is optional and is looked up with find.
    copy_into(a.ModifiedSeries, t.at("D 1"));
    copy_into(a.FinalUnmodifiedSI, t.at("D 8"));
    copy_into(a.CombinedFactors, t.at("D 9"));
    copy_into(a.SeasonalFactors, t.at("D10"));
    copy_into(a.SeasonallyAdjustedSeries, t.at("D11"));
    copy_into(a.TrendCycle, t.at("D12"));
    copy_into(a.IrregularSeries, t.at("D13"));
    copy_into(a.IrregularWeights, t.at("C17"));
    copy_into(a.YearSigmas, d.yearSigmas);
    if (const auto adjusted = t.find("C19"); adjusted != t.end())
        copy_into(a.AdjustedSeries, adjusted->second);
    else
        copy_into(a.AdjustedSeries, a.PriorAdjustedSeries);
    // The monthly trading-day step leaves the final factors itself; the quarterly program
    // has none.
    if (!run.program.monthly()) copy_into(a.TradingDayFactors, a.PriorTradingDayFactors);
    // The arrays are already filled at this point, so a pass in this mode delivers its results
    // without combined factors or summary.
    if (run.codes.HolidayMode == 1) return true;
    // A sliding span keeps its factors and adjusted series; its summary would overwrite the
    // trading-day factors with F 1.
    const int insideSpan = run.program.monthly() ? 1 : 2;
    // Both conditions are needed: a silent pass outside the sliding spans still goes on to the
    // summary.
    if (pc.SilentPass && run.codes.SlidingSpansMode == insideSpan) return true;
    // Has to run before the summary tables, which overwrite the trading-day factors that D 20 is
    // built from.
    if (run.program.monthly()) CombinedAdjustmentFactors(run);
    return PrintSummaryTables(run);
}

}  // namespace quorin::seasonal
