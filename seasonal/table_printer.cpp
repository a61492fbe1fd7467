// Table printing: monthly tables through the catalogue, quarterly tables through their own
// layouts. Every value is printed with its F edit, so a blank cell (1e10) or any value too
// wide for its field shows as asterisks.
#include "seasonal/table_printer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "seasonal/charts.h"
#include "seasonal/table_storage.h"

namespace quorin::seasonal {

namespace {

// The outer layout does not write a table line but the text of another layout, so a run-time
// decimal count can be spliced in. With decimals 1, a piece such as F12.',I1 yields F12.1. Counts
// go through I1, so they must be a single digit, and the layout must fit in one record because
// only the first is returned.
std::string built(std::string_view layout, std::initializer_list<FormatValue> values) {
    return Format::of(layout).write(std::vector<FormatValue>(values)).at(0);
}

// The value that stands for no effect: 0 when components are differences, 100 when they are
// percentages. Squared deviations are taken from this value and not from a computed mean.
double neutral(const X11Run& run) {
    return run.codes.AdditiveFlag ? 0.0 : 100.0;
}

// Sums per period of the year and over the table, gathered while the rows print.
struct BodyStats {
    // Members are initialised in the order they are declared, so count must stay first: sum and
    // squares take their length from it.
    explicit BodyStats(int periods)
        : count(static_cast<std::size_t>(periods)), sum(count.size()), squares(count.size()) {}
    std::vector<int> count;
    std::vector<double> sum;
    std::vector<double> squares;  // of deviations from the neutral value
    double total = 0;
    // Unlike squares, this sums the raw squared values. The table's variance is then found as the
    // mean of the squares less the squared mean.
    double total_squares = 0;
};

// The cells of year row y (counted from BEGYR) over first..last, blank outside; the row's
// values are added to the table's sums.
struct YearRow {
    // Holds one entry for each period of the year, blanks included, so a partial first or last
    // year still fills the fields of the row layout.
    std::vector<FormatValue> cells;
    double sum = 0;
    double squares = 0;  // of deviations from the neutral value
    int n = 0;
};

// Positions count from 1 at the first period of BEGYR and index values directly. In a monthly
// table y = 2 and k = 3 give position 27, the third month of the third year. If first is 4, the
// three cells before it in row 0 come out blank and do not enter the sums.
YearRow gather_row(const X11Run& run, const std::vector<double>& values, int first, int last, int y,
                   BodyStats& stats) {
    const int periods = run.program.periods;
    const double base = neutral(run);
    YearRow row;
    for (int k = 1; k <= periods; ++k) {
        const int p = y * periods + k;
        // The size test lets a caller ask for positions past the end of values, as the year-ahead
        // blocks can. Those cells print as blanks and are not read.
        if (p < first || p > last || static_cast<std::size_t>(p) >= values.size()) {
            row.cells.emplace_back(kBlankCell);
            continue;
        }
        const double v = values[static_cast<std::size_t>(p)];
        // This is already the squared deviation. A ratio of 103 against the neutral 100 adds 9.
        const double deviation = (v - base) * (v - base);
        row.cells.emplace_back(v);
        row.sum += v;
        row.squares += deviation;
        // Counts the cells really present, so the average of a partial year divides by its own
        // number of periods and not by 12 or 4.
        ++row.n;
        const auto column = static_cast<std::size_t>(k - 1);
        ++stats.count[column];
        stats.sum[column] += v;
        stats.squares[column] += deviation;
        stats.total += v;
        stats.total_squares += v * v;
    }
    return row;
}

// Cuts a text into the twenty four-character words that a 20A4 field list takes. Text past 80
// characters is lost.
std::vector<FormatValue> words_of(const std::string& title) {
    std::vector<FormatValue> words;
    const std::string t = fixed_text(title, 80);
    for (std::size_t k = 0; k < 80; k += 4)
        words.emplace_back(t.substr(k, 4));
    return words;
}

// Both texts are 12 characters long, so a title built from them keeps the same length in either
// mode.
std::string component_label(const X11Run& run) {
    return run.codes.AdditiveFlag ? "DIFFERENCES " : "RATIOS      ";
}

// The year rows of a monthly table over first..last with the column header before them and
// a blank line after.
void print_monthly_body(X11Run& run, const std::vector<double>& values, int first, int last,
                        int decimals, int rowSummary, std::span<const double> extra,
                        BodyStats& stats) {
    std::ostream& out = run.printout();
    // The label must follow the same choice as the summary value computed for each row below. Any
    // other row summary code counts as an average in both places.
    const char* label = rowSummary == kRowTotal                                  ? " TOT"
                        : rowSummary == kRowDeviation || rowSummary == kRowExtra ? "S.D."
                                                                                 : "AVGE";
    run.write(out,
              "(A1,3X,'YEAR       JAN      FEB      MAR      APR      ','MAY      JUN      JUL  "
              "    AUG      SEP      OCT      ','NOV      DEC         ',A4)",
              {" ", label});
    // The year field is written as a four-character text, which reads "19" and two digits
    // before 2000 and the whole year after.
    const std::string row_layout =
        built("('(A1,3X,',A8,'2X,12(1X,F8.',I1,'),6X,F8.',I1,')')",
              {"A4,     ", static_cast<long long>(decimals), static_cast<long long>(decimals)});
    // With one decimal the text built is (A1,3X,A4,     2X,12(1X,F8.1),6X,F8.1): carriage control,
    // year, twelve cells and the row summary. It is parsed once here and reused for each year.
    const Format row_format = Format::of(row_layout);
    // Steps on by one for each printed row, so extra must hold one value per year, starting with
    // the first year printed and not with BEGYR.
    std::size_t extra_next = 0;
    // Subtracting 1 before dividing keeps December in its own year: position 24 gives row 1,
    // position 25 gives row 2. A range of 4 to 27 prints rows 0 to 2. Positions must be 1 or more
    // for this to hold.
    for (int y = (first - 1) / 12; y <= (last - 1) / 12; ++y) {
        const YearRow cells = gather_row(run, values, first, last, y, stats);
        std::vector<FormatValue> row{" ", X11Run::century_year(run.options.BEGYR + y)};
        row.insert(row.end(), cells.cells.begin(), cells.cells.end());
        const double sum = cells.sum;
        const double squares = cells.squares;
        const int n = cells.n;
        double summary = 0;
        // The deviation summary is a root mean square around the neutral value. Ratios of 98 and
        // 103 give squares 4 and 9, a mean of 6.5 and a result of about 2.55. A row with no cells
        // gives 0 instead of dividing by zero, and so does a missing extra value.
        if (rowSummary == kRowTotal)
            summary = sum;
        else if (rowSummary == kRowDeviation)
            summary = n ? std::sqrt(squares / n) : 0;
        else if (rowSummary == kRowExtra)
            summary = extra_next < extra.size() ? extra[extra_next++] : 0;
        else
            summary = n ? sum / n : 0;
        row.emplace_back(summary);
        for (const std::string& record : row_format.write(row, ZeroSign::unsigned_zero))
            out << record << '\n';
    }
    run.write(out, "(A1)", {" "});
}

// Prints up to two lines under the body: a row per calendar month, then the table total. The
// monthly row divides by the cells counted in each column, while the mean and deviation of the
// whole table divide by the n passed in, the length of the printed range.
void print_summary_and_totals(X11Run& run, int kind, int decimals, const BodyStats& stats, int n) {
    std::ostream& out = run.printout();
    const auto d = static_cast<long long>(decimals);
    if (kind == kTableAverages || kind == kTableAveragesTotal) {
        std::vector<FormatValue> row{" "};
        for (std::size_t k = 0; k < 12; ++k)
            row.emplace_back(stats.count[k] ? stats.sum[k] / stats.count[k] : 0.0);
        // The eight-character argument puts a 4H literal where the row layout has its A4 year
        // field, so the word AVGE sits under the years and the twelve columns stay aligned.
        run.write(out, built("('(A1,3X,',A8,'2X,12(1X,F8.',I1,')',8X,')')", {"4HAVGE, ", d}), row);
    } else if (kind == kTableDeviations) {
        std::vector<FormatValue> row{" "};
        for (std::size_t k = 0; k < 12; ++k)
            row.emplace_back(stats.count[k] ? std::sqrt(stats.squares[k] / stats.count[k]) : 0.0);
        // The decimals are fixed at 1 here, whatever the table's own setting, whereas the averages
        // row follows the table.
        run.write(out, built("('(A1,3X,',A8,'2X,12(1X,F8.',I1,')',8X,')')", {"4HS.D., ", 1LL}),
                  row);
    }
    // A range test on the numeric values of the kinds, so renumbering the constants changes which
    // tables get the mean and deviation line. The upper bound is inclusive, so the kind that
    // printed a S.D. row above is also tested here.
    if (kind >= kTableNoSummary && kind <= kTableDeviations) {
        const double mean = n ? stats.total / n : 0;
        // For the values 1, 2 and 3 this is 14/3 less 4, about 0.667, and the printed deviation is
        // 0.816. Rounding can leave a tiny negative number when the values are nearly constant, so
        // the result is held at 0 before the square root.
        const double variance = n ? stats.total_squares / n - mean * mean : 0;
        run.write(
            out,
            built("('(A1,12X,14H TABLE TOTAL- ,F12.',I1,',A1,8X,6HMEAN- ,F9.',I1,',8X,16HSTD. "
                  "DEVIATION- ,F9.',I1,')')",
                  {d, d, d}),
            {" ", stats.total, " ", mean, std::sqrt(std::max(variance, 0.0))});
    } else if (kind == kTableTotalOnly || kind == kTableAveragesTotal) {
        run.write(out, built("('(A1,12X,14H TABLE TOTAL- ,F12.',I1,48X,')')", {d}),
                  {" ", stats.total});
    }
}

// The moving average the overall moving seasonality ratio recommends; none when the user
// chose the seasonal moving averages.
const char* recommended_average(const X11Run& run, double msr) {
    // One non-zero filter code in any period is enough to suppress the advice. The caller must
    // test for the null result.
    for (int k = 0; k < run.program.periods; ++k) {
        if (run.codes.SeasonalFilter[static_cast<std::size_t>(k)] != 0) return nullptr;
    }
    // The test is on the position of the last observation, whatever the periods per year: 180
    // positions are 15 years of months or 45 years of quarters.
    const bool short_series = run.arrays.LastObs < 180;
    const float limits[2][4] = {{2.3f, 4.1f, 5.2f, 6.5f}, {2.1f, 3.8f, 5.0f, 6.9f}};
    const float* t = limits[short_series ? 0 : 1];
    // The comparisons are strict, so a ratio equal to a limit moves on to the next average. A
    // ratio of 6.7 gives STABLE for a short series, being past 6.5, but 3 X 9 for a long one,
    // being under 6.9. Each text is six characters wide to fill the A6 field of the
    // recommendation.
    return msr < t[0]   ? "3-TERM"
           : msr < t[1] ? " 3 X 3"
           : msr < t[2] ? " 3 X 5"
           : msr < t[3] ? " 3 X 9"
                        : "STABLE";
}

// The overall moving seasonality ratio under the D 9A rows, kept for the summary, and the
// moving average it recommends.
void print_overall_ratio(X11Run& run, std::string_view recommendation) {
    // Shared by the monthly and quarterly D 9A blocks, which differ in the recommendation layout
    // they pass. The overall figure is the ratio of the two sums, not the mean of the period
    // ratios: irregular 6 and 1 over seasonal 2 and 0.5 give 7 / 2.5 = 2.8, where the mean would
    // be 2.5.
    PrintContext& pc = run.print;
    double irregular = 0;
    double seasonal = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(run.program.periods); ++k) {
        irregular += pc.D9AIrregular[k];
        seasonal += pc.D9ASeasonal[k];
    }
    const auto periods = static_cast<std::size_t>(run.program.periods);
    const auto undefined = pc.D9ARatioUndefined.begin();
    const bool none = std::all_of(undefined, undefined + periods, [](bool u) { return u; });
    // Covers the mixed case, where some periods have a ratio and others do not. The note explains
    // the zeros and the overall ratio is still worked out below.
    if (!none && std::any_of(undefined, undefined + periods, [](bool u) { return u; }))
        run.write(run.printout(),
                  "(/,4X,'MOVING SEASONALITY RATIO NOT COMPUTED WHERE SHOWN AS 0: THE SERIES HAS "
                  "NO IRREGULAR OR SEASONAL VARIATION THERE')");
    if (none) {
        run.write(run.printout(),
                  "(/,4X,'OVERALL MOVING SEASONALITY RATIO NOT COMPUTED: THE SERIES HAS NO ','IRR"
                  "EGULAR OR SEASONAL VARIATION')");
        // Leaving here, or at the zero test below, keeps the stored ratio and its flag as they
        // were, so a reader of the ratio has to look at MovingSeasonalityRatioSet.
        return;
    }
    // Guards the division when the seasonal changes sum to zero although not every period is
    // marked undefined.
    if (seasonal == 0) return;
    const double msr = irregular / seasonal;
    run.write(run.printout(), "(/,4X,'OVERALL MOVING SEASONALITY RATIO : ',12F9.3)", {msr});
    pc.MovingSeasonalityRatio = msr;
    // Set together with the value and before the recommendation, so the ratio is kept even when
    // the user's own filters suppress the advice.
    pc.MovingSeasonalityRatioSet = true;
    if (const char* choice = recommended_average(run, msr))
        run.write(run.printout(), recommendation, {choice});
}

void print_d9a_block(X11Run& run) {
    std::ostream& out = run.printout();
    PrintContext& pc = run.print;
    run.write(out,
              "(A1,'D 9A. YEAR TO YEAR CHANGE IN IRREGULAR AND SEASONAL ','COMPONENTS AND MOVING "
              "SEASONALITY RATIO',/,15X,'JAN      FEB      MAR      APR      MAY      JUN      "
              "','JUL      AUG      SEP      OCT      NOV      DEC')",
              {" "});
    const long long d = run.codes.AdditiveFlag ? 2 : 3;
    // The three lines are written in one call from one flat list, so the order matters: the layout
    // takes twelve irregular values, then twelve seasonal ones, then twelve ratios. A different
    // number of values in one array would shift those after it onto the wrong line.
    std::vector<FormatValue> rows;
    for (double v : pc.D9AIrregular)
        rows.emplace_back(v);
    for (double v : pc.D9ASeasonal)
        rows.emplace_back(v);
    for (double v : pc.D9ARatio)
        rows.emplace_back(v);
    run.write(
        out,
        built("('(6X,4HI   ,12F9.',I1,',/,6X,4HS   ,12F9.',I1,',/,4X,6HRATIO ,12F9.2)')", {d, d}),
        rows);
    print_overall_ratio(run, "(4X,'TRY A ',A6,' MOVING AVERAGE FOR ALL MONTHS')");
}

// adjusted_by returns indexes into this list, so reordering it or inserting an entry changes which
// notes are printed.
const char* const kAdjustedBy[] = {
    "PRIOR MONTHLY ADJUSTMENT FACTORS",
    "PRIOR TRADING DAY ADJUSTMENT FACTORS",
    "TRADING DAY ADJUSTMENT FACTORS DERIVED FROM REGRESSION COEFFICIENTS",
    "TRADING-DAY ADJUSTMENT FACTORS FROM COMBINED DAILY WEIGHTS",
};

// The "*ADJUSTED BY..." texts of an adjustment code, in order.
std::vector<int> adjusted_by(int code) {
    // Codes 4, 7 and 8 combine the prior monthly factors with one kind of trading day factor, and
    // the monthly text comes first. Code 7, for example, gives entries 0 and 2. Codes outside 2 to
    // 8 give an empty list, so no note is printed.
    switch (code) {
        case 2:
            return {1};
        case 3:
            return {0};
        case 4:
            return {0, 1};
        case 5:
            return {2};
        case 6:
            return {3};
        case 7:
            return {0, 2};
        case 8:
            return {0, 3};
        default:
            return {};
    }
}

}  // namespace

// Gives the level attached to a table: -1 for part A and for tables 14 and 15 of parts B and C,
// then 0 to 3 from the list, and 4 for a table the list does not name, such as D 3.
int MinimumPrintLevel(char part, int number) {
    if (part == 'A' || ((part == 'B' || part == 'C') && (number == 14 || number == 15))) return -1;
    struct Level {
        char part;
        std::initializer_list<int> numbers;
        int level;
    };
    // The search stops at the first match, so a table number should stand in one entry per part. A
    // second entry for the same table at a later place would have no effect.
    static const Level levels[] = {
        {'B', {1}, 0},
        {'C', {16, 17, 18}, 0},
        {'D', {8, 9, 10, 11, 20}, 0},
        {'D', {12, 13}, 1},
        {'E', {5, 6}, 1},
        {'F', {2}, 1},
        {'B', {2, 10, 13, 16, 17, 18}, 2},
        {'C', {1, 7, 10, 13}, 2},
        {'D', {1, 7}, 2},
        {'E', {1, 2, 3}, 2},
        {'B', {3, 4, 5, 6, 7, 8, 9, 11, 19}, 3},
        {'C', {2, 4, 5, 6, 9, 11, 19}, 3},
        {'D', {2, 4, 5, 6}, 3},
        {'E', {4}, 3},
        {'F', {1}, 3},
    };
    for (const Level& l : levels) {
        if (l.part != part) continue;
        for (int n : l.numbers) {
            if (n == number) return l.level;
        }
    }
    return 4;
}

// Builds the title from the current part letter, the table number and the word fields of the print
// context. Unknown numbers give an empty title. PrintTable cuts the result to 80 characters, so
// longer texts would lose their end.
std::string MonthlyTableTitle(const X11Run& run, int number) {
    const PrintContext& pc = run.print;
    const char part = pc.PartLetter();
    const std::string prefix = fixed_text(pc.TablePrefix, 8);
    const std::string word = fixed_text(pc.WeightsWord, 8);
    const std::string label = component_label(run);
    if (part == 'A') {
        switch (number) {
            case 1:
                return " ORIGINAL SERIES";
            case 2:
            // Table 6 shares this title with table 2, which matches PrintTable, where A 6 is
            // turned into 2 before the title is requested.
            case 6:
                return "PRIOR MONTHLY ADJUSTMENT FACTORS";
            case 3:
                return "ORIGINAL SERIES ADJUSTED BY PRIOR MONTHLY ADJUSTMENT FACTORS";
            case 4:
                return "PRIOR TRADING DAY ADJUSTMENT FACTORS";
            default:
                return "";
        }
    }
    if (part == 'E') {
        switch (number) {
            case 1:
                return "ORIGINAL SERIES MODIFIED FOR EXTREMES";
            case 2:
                return "MODIFIED SEASONALLY ADJUSTED SERIES";
            case 3:
                return "MODIFIED IRREGULAR SERIES";
            case 4:
                return run.codes.AdditiveFlag
                           ? "DIFFERENCES OF ANNUAL TOTALS, ORIGINAL AND ADJUSTED SERIES"
                           : "     RATIOS OF ANNUAL TOTALS, ORIGINAL AND ADJUSTED SERIES";
            case 5:
                return "MONTH-TO-MONTH CHANGES IN ORIGINAL SERIES";
            case 6:
                return "MONTH-TO-MONTH CHANGES IN FINAL SEASONALLY ADJUSTED SERIES (D11.)";
            default:
                return "";
        }
    }
    if (part == 'F') return number == 1 ? "MCD MOVING AVERAGE" : "SUMMARY MEASURES";
    switch (number) {
        case 1: {
            if (part == 'B')
                return pc.PriorAdjusted ? "PRIOR ADJUSTED ORIGINAL SERIES" : " ORIGINAL SERIES";
            std::string t = part == 'C' ? "   ADJUSTED* ORIGINAL SERIES MODIFIED BY PRELIM WEIGHTS"
                                        : "   ADJUSTED* ORIGINAL SERIES MODIFIED BY FINAL  WEIGHTS";
            // The first 12 characters are three blanks and the word ADJUSTED*, whose star points
            // to the *ADJUSTED BY notes. With code 0 or 1 there are no such notes, so the word is
            // blanked. Overwriting instead of erasing keeps the rest of the title in its column.
            if (pc.AdjustmentCode <= 1) t.replace(0, 12, 12, ' ');
            return t;
        }
        case 2:
            return "TREND CYCLE- CENTERED 12-TERM MOVING AVERAGE";
        case 3:
        case 8:
            return prefix + "  UNMODIFIED SI " + label;
        case 4:
        case 9:
            // Tables B 4, B 9 and D 9 list replacement values, while C 4, C 9 and D 4 list the
            // modified ratios or differences themselves.
            if (part == 'B' || (part == 'D' && number == 9))
                return prefix + " REPLACEMENT VALUES FOR EXTREME  SI " + label;
            return prefix + "    MODIFIED SI " + label;
        case 5:
        case 10:
            return prefix + " SEASONAL FACTORS";
        case 6:
        case 11:
            return prefix + " SEASONALLY ADJUSTED SERIES";
        case 7:
        case 12:
            return prefix + "TREND CYCLE - HENDERSON CURVE";
        case 13:
            return prefix + " IRREGULAR SERIES";
        case 14:
            return "EXTREME IRREGULAR VALUES EXCLUDED FROM TRADING DAY REGRESSION";
        case 15:
            return word + " TRADING DAY REGRESSION";
        case 16:
            return "TRADING DAY ADJUSTMENT FACTORS DERIVED FROM REGRESSION COEFFICIENTS";
        case 17:
            return word + " WEIGHTS FOR IRREGULAR COMPONENT";
        case 18:
            return "    TRADING-DAY ADJUSTMENT FACTORS FROM COMBINED DAILY WEIGHTS";
        case 19:
            return "       ADJUSTED* ORIGINAL SERIES";
        case 20:
            return "       FINAL COMBINED ADJUSTMENT FACTORS";
        default:
            return "";
    }
}

// Runs in fixed steps: page heading, notes that may end the table at its title, the body with its
// totals, a D 9A or year-ahead block, then storage and charting. The number is passed by reference
// and changed for a while, but it is restored before the chart call.
void PrintTable(X11Run& run, int& number, const std::vector<double>& values, int& first, int& last,
                int kind, int rowSummary, std::span<const double> extra) {
    PrintContext& pc = run.print;
    // A silent pass skips more than the printing: the page count, the storage, the charts and the
    // overall ratio computed under D 9A are left out as well.
    if (pc.SilentPass) return;
    std::ostream& out = run.printout();
    const char part = pc.PartLetter();
    const int given = number;
    // A 6 is headed as A 2. The original number stays in given, which the later tests use to tell
    // the two apart.
    if (part == 'A' && number == 6) number = 2;
    const std::string title = MonthlyTableTitle(run, number);

    // Heading: every table but A 5 starts a page.
    if (part == 'A' && number == 5) {
        // A 5 carries its own heading as A2B on the current page, so the page number is neither
        // printed nor advanced.
        run.write(out, "(' A2B. COMBINED PRIOR AND HOLIDAY MONTHLY ADJUSTMENT ','FACTORS')");
    } else {
        run.write(
            out, "(A1,17X,A80,1X,'P.',I2,', SERIES ',A6)",
            {"1", fixed_text(run.state.RunTitle, 80), static_cast<long long>(run.state.PageNumber),
             fixed_text(run.state.SeriesName, 6)});
        // Printed first and advanced afterwards, so between monthly tables the field holds the
        // next page to use. PrintQuarterlyTable advances it before printing, so there it holds the
        // last page used.
        ++run.state.PageNumber;
        std::vector<FormatValue> heading{" ", std::string(1, part), static_cast<long long>(number)};
        for (FormatValue& w : words_of(title))
            heading.push_back(std::move(w));
        run.write(out, "(2A1,I2,'. ',20A4)", heading);
    }

    // Notes, and whether the table ends with its title.
    bool title_only = false;
    // Left empty, it means that no year-ahead block follows the table.
    std::string ahead;  // heading of the year-ahead block
    const bool monthly_part = part == 'B' || part == 'C' || part == 'D';
    // Three characters complete the word WITH in the notes below: blanks leave WITH, and OUT makes
    // WITHOUT LENGTH OF MONTH ADJUSTMENT.
    const std::string lom = run.codes.LengthOfMonth ? "   " : "OUT";
    // For the daily weight lines extra holds seven values in the order Monday to Sunday. Entries
    // that are not supplied print as 0.
    auto weights = [&](std::size_t k) { return k < extra.size() ? extra[k] : 0.0; };
    if (part == 'A' && given == 6) {
        run.write(out, "(9X,'(SAME AS TABLE H.1) ')");
        title_only = true;
    } else if (part == 'A' && number == 4) {
        run.write(out,
                  "(' A4A. PRIOR DAILY WEIGHTS - MON     TUE     WED    THUR     FRI     SAT     "
                  "SUN',/,23X,7F8.3,/,' A4B. PRIOR TRADING DAY ADJUSTMENT FACTORS WITH',A3,' "
                  "LENGTH OF MONTH ADJUSTMENT')",
                  {weights(0), weights(1), weights(2), weights(3), weights(4), weights(5),
                   weights(6), lom});
        ahead = "(' A4C. PRIOR TRADING DAY ADJUSTMENT FACTORS, ONE YEAR AHEAD')";
    }
    if (monthly_part) {
        // Applies to C 1, D 1 and to table 19 of these parts. B 1 is left out because its title
        // already tells whether the series was prior adjusted.
        const bool notes_table = (number == 1 && part != 'B') || number == 19;
        if (notes_table) {
            // With codes 2 and 4 just prior factors apply, so table 19 refers to B 1 and prints no
            // body. Tables C 1 and D 1 list the notes even with these codes.
            if (number == 19 && (pc.AdjustmentCode == 2 || pc.AdjustmentCode == 4)) {
                run.write(out, "(9X,'(SAME AS TABLE B 1.)')");
                title_only = true;
            } else {
                for (int k : adjusted_by(pc.AdjustmentCode)) {
                    std::vector<FormatValue> note;
                    for (FormatValue& w : words_of(kAdjustedBy[k]))
                        note.push_back(std::move(w));
                    run.write(out, "(9X,'*ADJUSTED BY...',20A4)", note);
                }
            }
        }
        if (number == 7 || (number == 12 && part == 'D')) {
            if (pc.ICRatioUndefined)
                run.write(out,
                          "(19X,I2,'-TERM MOVING AVERAGE SELECTED.   I/C RATIO NOT COMPUTED: "
                          "THE SERIES HAS NO IRREGULAR VARIATION')",
                          {static_cast<long long>(pc.HendersonLength)});
            else
                run.write(out, "(19X,I2,'-TERM MOVING AVERAGE SELECTED.   I/C RATIO IS',F6.2)",
                          {static_cast<long long>(pc.HendersonLength), pc.ICRatio});
        }
        if (number == 14)
            run.write(out, "(9X,'(OUTSIDE ',F3.1,'-SIGMA LIMIT)')", {pc.TradingDaySigma});
        if (number == 15) title_only = true;
        if (number == 16) {
            // The coefficients belong to the C pass alone, but the year-ahead heading below is set
            // for any part that prints table 16.
            if (part == 'C') {
                run.write(
                    out,
                    "(' C16A. REGRESSION COEFFICIENTS - MON       TUE       WED      THUR    "
                    "   FRI       SAT       SUN',/,27X,7F10.3,/,' C16B. REGRESSION TRADING DAY "
                    "ADJUSTMENT FACTORS')",
                    {weights(0), weights(1), weights(2), weights(3), weights(4), weights(5),
                     weights(6)});
            }
            ahead = "(' C16C. REGRESSION TRADING DAY ADJUSTMENT FACTORS, ONE YEAR AHEAD')";
        }
        if (number == 17) {
            run.write(out, "(A1,8X,'GRADUATION RANGE FROM ',F3.1,' TO ',F3.1,' SIGMA')",
                      {" ", static_cast<double>(run.options.SIGLIM[0]),
                       static_cast<double>(run.options.SIGLIM[1])});
        }
        if (number == 18) {
            // Here kind serves as a marker that the combined factors equal another table. The
            // table then ends at the reference line and gets no year-ahead block.
            if (kind == kTableSameAs16) {
                run.write(out, "(9X,'(SAME AS TABLE ',A1,'16.)')", {std::string(1, part)});
                title_only = true;
            } else if (kind == kTableSameAsA4) {
                run.write(out, "(9X,'(SAME AS TABLE A 4.)')");
                title_only = true;
            } else {
                if (part == 'C') {
                    run.write(
                        out,
                        "(' C18A. COMBINED DAILY WEIGHTS - MON     TUE     WED    THUR     FRI "
                        "    SAT     SUN',/,27X,7F8.3,/,' C18B. COMBINED TRADING-DAY ADJUSTMENT "
                        "FACTORS WITH',A3,' LENGTH OF MONTH ADJUSTMENT')",
                        {weights(0), weights(1), weights(2), weights(3), weights(4), weights(5),
                         weights(6), lom});
                }
                ahead = "(' C18C. COMBINED TRADING-DAY ADJUSTMENT FACTORS, ONE YEAR AHEAD')";
            }
        }
        if (number == 10 && part == 'D') ahead = "(A1,'D10A. SEASONAL FACTORS, ONE YEAR AHEAD')";
        if (number == 20 && part == 'D') {
            // Trading day factors count as present either through the regression mode or through
            // prior kinds 2 and 4. With the holiday mode this selects the wording; when neither
            // applies, no note is printed.
            const bool trading = run.codes.TradingDayMode > 1 || run.state.PriorKind == 2 ||
                                 run.state.PriorKind == 4;
            if (run.codes.HolidayMode == 2 && trading)
                run.write(out, "(' *SEASONAL, TRADING DAY AND HOLIDAY FACTORS')");
            else if (trading)
                run.write(out, "(' *SEASONAL AND TRADING DAY FACTORS')");
            else if (run.codes.HolidayMode == 2)
                run.write(out, "(' *SEASONAL AND HOLIDAY FACTORS')");
            ahead = "(A1,'D20A. COMBINED FACTORS, ONE YEAR AHEAD')";
        }
    }
    if (part == 'E' && number == 4) {
        // Just the column heading is written here; the generic monthly body does not suit a table
        // with two values per year.
        run.write(out, "(4X,'YEAR',6X,'UNMODIFIED   MODIFIED')");
        title_only = true;
    }
    if (part == 'F') {
        if (number == 1) {
            run.write(out, "(12X,'MCD IS ',I2)", {static_cast<long long>(pc.MCD)});
            // A moving average of one term is the series itself, so the reader is sent to D11 and
            // the body is left out.
            if (pc.MCD == 1) {
                run.write(out, "(9X,'SEE TABLE D11')");
                title_only = true;
            }
        } else {
            title_only = true;
        }
    }

    if (!title_only) {
        int decimals = run.options.OUTDEC;
        // Whole numbers would hide most of the variation in ratios near 100, so two decimals are
        // used when none were requested. Rows summarised by an average keep the 0 decimals, and so
        // does an additive run.
        if (!run.codes.AdditiveFlag && decimals == 0 && rowSummary != kRowAverage) decimals = 2;
        BodyStats stats(12);
        print_monthly_body(run, values, first, last, decimals, rowSummary, extra, stats);
        print_summary_and_totals(run, kind, decimals, stats, last - first + 1);
        // The D 9A block takes the place of a year-ahead block; a table gets at most one of the
        // two.
        if (part == 'D' && number == 9) {
            print_d9a_block(run);
        } else if (!ahead.empty()) {
            // Headings that start with A1 need one value for carriage control and the others need
            // none, so the beginning of the layout text decides what is passed. New headings have
            // to keep to one of these two forms.
            if (ahead.rfind("(A1", 0) == 0)
                run.write(out, ahead, {" "});
            else
                run.write(out, ahead);
            // Separate sums keep the projected year out of the table's totals, and they are never
            // printed. If last is 30, the block covers positions 31 to 42 and prints two partial
            // rows, six months in each.
            BodyStats ahead_stats(12);
            print_monthly_body(run, values, last + 1, last + 12, decimals, rowSummary, extra,
                               ahead_stats);
        }
    }

    // Storage does not depend on title_only, so a table that printed a reference instead of a body
    // is still stored. A 6 is excluded because its number now reads 2 and it would be filed as A
    // 2.
    if (run.options.NUMTBL > 0 && !(part == 'A' && given == 6)) {
        StoreTable(run, values, first, last, pc.CurrentPart, number);
    }
    // Must come before the charts, which receive the caller's number and not the one used for the
    // heading.
    number = given;
    if (run.codes.ChartLevel != 0) {
        if (part == 'A' && number == 1) {
            // Charting A 1 sets the flag, and the next B 1 uses it up: that chart is skipped once
            // and the flag cleared. A B 1 without a charted A 1 before it is charted as usual.
            pc.A1Charted = true;
            ChartAfterTable(run, values, first, last, part, number);
        } else if (part == 'B' && number == 1 && pc.A1Charted) {
            pc.A1Charted = false;
        } else {
            ChartAfterTable(run, values, first, last, part, number);
        }
    }
}

// Ratios in a multiplicative run get two decimals when OUTDEC is 0. A requested 1 stays 1, and
// additive runs keep OUTDEC unchanged.
int QuarterlyDecimals(const X11Run& run, bool ratios) {
    const int d = run.options.OUTDEC;
    return ratios && d == 0 && !run.codes.AdditiveFlag ? 2 : d;
}

// In parts E and F the number selects the heading; in the other parts titleType does. The codes
// for rowSummary are 1 for the average, 2 for the stored yearly sigma, 3 for the root mean square
// deviation, and anything else for the total.
void PrintQuarterlyTable(X11Run& run, const std::vector<double>& values, int& first, int& last,
                         int titleType, int number, int decimals, int rowSummary) {
    PrintContext& pc = run.print;
    if (pc.SilentPass) return;
    std::ostream& out = run.printout();
    const std::string part(1, pc.PartLetter(false));
    // Held as a double because F3.0 prints the decimal point as well, so 11 appears as "11." and
    // the point ends the table identifier.
    const double shown_number = number;
    const std::string ser15 = fixed_text(run.options.SER, 15);
    const std::string pair = run.codes.AdditiveFlag ? "DIFFERENCES " : "RATIOS      ";
    // The 12-character word goes out through two A6 fields, so DIFFERENCES is split into DIFFER
    // and ENCES and joins up again on the line.
    const std::string first_half = pair.substr(0, 6);
    const std::string second_half = pair.substr(6, 6);

    // Type 11 is the year-ahead block D10A. It continues on the page of the table before it, so it
    // neither starts a page nor advances the count.
    if (titleType != 11) {
        ++run.state.PageNumber;
        run.write(out, "(A1,15X,A80,2X,'PAGE',I3,', SERIES ',A15)",
                  {"1", fixed_text(run.state.RunTitle, 80),
                   static_cast<long long>(run.state.PageNumber), ser15});
    }
    bool title_only = false;
    // Yearly sigmas have no meaningful column averages or total, so a table with rowSummary 2 ends
    // after its rows. The cases below can switch the summary off for other tables too.
    bool summary_rows = rowSummary != 2;
    bool full_totals = false;
    const std::string& word = pc.QuarterWord;
    if (part == "E") {
        switch (number) {
            case 1:
                run.write(out, "(1X,A1,F3.0,' ORIGINAL SERIES MODIFIED FOR EXTREMES')",
                          {part, shown_number});
                break;
            case 2:
                run.write(out, "(1X,A1,F3.0,' MODIFIED SEASONALLY ADJUSTED SERIES')",
                          {part, shown_number});
                break;
            case 3:
                run.write(out, "(1X,A1,F3.0,' MODIFIED IRREGULAR SERIES')", {part, shown_number});
                break;
            case 4:
                run.write(out,
                          "(1X,A1,F3.0,2A6,'OF ANNUAL TOTALS, ORIGINAL AND SEASONALLY ADJUSTED "
                          "SERIES',/,23X,'UNMODIFIED',26X,'MODIFIED')",
                          {part, shown_number, first_half, second_half});
                title_only = true;
                break;
            case 5:
                run.write(out, "(1X,A1,F3.0,' QUARTER-TO-QUARTER CHANGES IN ORIGINAL SERIES')",
                          {part, shown_number});
                break;
            default:
                run.write(out,
                          "(1X,A1,F3.0,' QUARTER-TO-QUARTER CHANGES IN FINAL SEASONALLY ADJUSTED "
                          "SERIES (D11.)')",
                          {part, shown_number});
                break;
        }
        full_totals = number <= 3;
    } else if (part == "F") {
        if (number == 2) {
            run.write(out, "(1X,A1,F3.0,' SUMMARY MEASURES')", {part, shown_number});
            title_only = true;
        } else {
            run.write(out, "(1X,A1,F3.0,' QCD MOVING AVERAGE',/,11X,'QCD IS',I2)",
                      {part, shown_number, static_cast<long long>(pc.MCD)});
            // The same MCD field serves months and quarters. A span of 1 leaves the series
            // unsmoothed, hence the reference to D11 in place of a body.
            if (pc.MCD == 1) {
                run.write(out, "(6X,' SEE TABLE D11.')");
                title_only = true;
            }
        }
    } else {
        // Every identifier is followed by a blank, also where the title opens with the
        // PRELIM or FINAL word, which has none of its own ("D11. FINAL ...").
        switch (titleType) {
            case 1:
                run.write(out, "(1X,A1,F3.0,' ORIGINAL SERIES')", {part, shown_number});
                break;
            case 2:
                run.write(out, "(1X,A1,F3.0,' TREND-CYCLE, CENTERED 4-TERM MOVING AVERAGE')",
                          {part, shown_number});
                break;
            case 3:
                run.write(out, "(1X,A1,F3.0,1X,A6,1X,A2,'MODIFIED SI ',2A6)",
                          {part, shown_number, word, number == 3 || number == 8 ? "UN" : "  ",
                           first_half, second_half});
                break;
            case 4:
                run.write(out, "(1X,A1,F3.0,1X,A6,' REPLACEMENT VALUES FOR EXTREME SI ',2A6)",
                          {part, shown_number, word, first_half, second_half});
                break;
            case 5:
                run.write(out, "(1X,A1,F3.0,1X,A6,' SEASONAL FACTORS, ',A6,' MOVING AVERAGE')",
                          {part, shown_number, word, pc.MovingAverageWord});
                summary_rows = false;
                break;
            case 6:
                run.write(out, "(1X,A1,F3.0,1X,A6,' SEASONALLY ADJUSTED SERIES')",
                          {part, shown_number, word});
                break;
            case 7:
                run.write(out, "(1X,A1,F3.0,1X,A6,' TREND-CYCLE, 5-TERM HENDERSON CURVE')",
                          {part, shown_number, word});
                break;
            case 8:
                run.write(out, "(1X,A1,F3.0,1X,A6,' IRREGULAR SERIES')",
                          {part, shown_number, word});
                break;
            case 9:
                run.write(
                    out,
                    "(1X,A1,F3.0,1X,A6,' WEIGHTS FOR IRREGULAR SERIES',/,16X,'GRADUATION RANGE "
                    "FROM ',F4.1,' TO ',F4.1,' SIGMA')",
                    {part, shown_number, word, static_cast<double>(run.options.SIGLIM[0]),
                     static_cast<double>(run.options.SIGLIM[1])});
                break;
            case 10:
                run.write(out, "(1X,A1,F3.0,' ORIGINAL SERIES MODIFIED BY ',A6,' WEIGHTS')",
                          {part, shown_number, word});
                break;
            // Catches type 11 and any type not listed, so an unknown type is printed under the
            // D10A heading.
            default:
                run.write(out, "(' D10A. SEASONAL FACTORS ONE YEAR AHEAD')");
                break;
        }
        const bool d9 = part == "D" && number == 9;
        if (d9 || titleType == 11) summary_rows = false;
        // Selects the long totals line with mean and deviation for B 1, D 11 and tables 12 and 13.
        // It has an effect just where summary_rows is still true.
        full_totals = (part == "B" && number == 1) || (part == "D" && number == 11) ||
                      number == 12 || number == 13;
    }

    if (!title_only) {
        const char* label = rowSummary == 1                      ? "   AVG"
                            : rowSummary == 2 || rowSummary == 3 ? "  S.D."
                                                                 : "TOTAL ";
        run.write(
            out,
            "(A1,3X,'YEAR',10X,'1ST QUAR',16X,'2ND QUAR',16X,'3RD QUAR',16X,'4TH QUAR',16X,A6)",
            {"0", label});
        const auto d = static_cast<long long>(decimals);
        // The year field is a four-character text: "19" and two digits before 2000.
        const std::string row_layout =
            number == 17
                ? built("('(A1,3X,A4,10X,2PF8.',I1,',3(16X,F8.',I1,'),14X',',0PF8.',I1,')')",
                        {d, d, d})
                : built("('(A1,3X,A4, 8X,F10.',I1,',3(14X,F10.',I1,'), 12X',',F10.',I1,')')",
                        {d, d, d});
        // In the table 17 layout the 2P scale multiplies the printed cells by 100, so a weight of
        // 0.85 with one decimal shows as 85.0. The scale stays in force for the fields after it,
        // which is why the row summary needs 0P to print unscaled.
        const Format row_format = Format::of(row_layout);
        BodyStats stats(4);
        // The monthly row arithmetic with four periods: positions 5 to 8 form row 1, and a range
        // that starts or ends inside a year gives blank cells there.
        for (int y = (first - 1) / 4; y <= (last - 1) / 4; ++y) {
            const YearRow cells = gather_row(run, values, first, last, y, stats);
            std::vector<FormatValue> row{" ", X11Run::century_year(run.options.BEGYR + y)};
            row.insert(row.end(), cells.cells.begin(), cells.cells.end());
            const double sum = cells.sum;
            const double squares = cells.squares;
            const int n = cells.n;
            double summary = sum;
            if (rowSummary == 1)
                summary = n ? sum / n : 0;
            else if (rowSummary == 3)
                summary = n ? std::sqrt(squares / n) : 0;
            else if (rowSummary == 2) {
                // The sigma for a year is read at its last quarter, or at the last observation
                // when the year is incomplete. With y = 2 and last = 11 the position is 11 and not
                // 12. Positions beyond the stored sigmas give 0.
                const auto p = static_cast<std::size_t>(std::min(y * 4 + 4, last));
                summary = p < run.arrays.YearSigmas.size() ? run.arrays.YearSigmas[p] : 0;
            }
            row.emplace_back(summary);
            for (const std::string& record : row_format.write(row, ZeroSign::unsigned_zero))
                out << record << '\n';
        }
        run.write(out, "(' ')");
        if (summary_rows) {
            std::vector<FormatValue> row{rowSummary == 3 ? "  S.D." : "   AVG"};
            for (std::size_t k = 0; k < 4; ++k) {
                // Treating a count of 0 as 1 makes a column without cells print 0, since its sum
                // is 0 too.
                const double v = rowSummary == 3
                                     ? std::sqrt(stats.squares[k] / std::max(stats.count[k], 1))
                                     : stats.sum[k] / std::max(stats.count[k], 1);
                row.emplace_back(v);
            }
            run.write(out, built("('(2X,A6,   8X,F10.',I1,',3(14X,F10.',I1,'))')", {d, d}), row);
            const int n = last - first + 1;
            if (full_totals) {
                const double mean = n ? stats.total / n : 0;
                const double variance = n ? stats.total_squares / n - mean * mean : 0;
                run.write(out,
                          "(20X,'TABLE TOTAL ',F12.3,3X,'MEAN ',F12.3,3X,'STD. DEVIATION ',F12.3)",
                          {stats.total, mean, std::sqrt(std::max(variance, 0.0))});
            } else {
                run.write(out, "(20X,'TABLE TOTAL ',F12.3)", {stats.total});
            }
        }
    }

    if (run.options.NUMTBL > 0) {
        const bool forecast = run.options.FORCST == 'Y' || run.options.FORCST == 'y';
        // Depends on the caller printing D10 and then D10A when forecasts are requested. The D10A
        // call files one range from FirstObs, not from its own first position, so the factors and
        // their year ahead stay together under number 0. Without forecasts D10 is stored normally
        // and D10A is not stored.
        if (part == "D" && number == 10 && forecast) {
            // the D10A call stores the factors with their year ahead instead
        } else if (titleType == 11) {
            if (forecast) StoreTable(run, values, run.arrays.FirstObs, last, pc.CurrentPart, 0);
        } else {
            StoreTable(run, values, first, last, pc.CurrentPart, number);
        }
    }
    if (run.codes.ChartLevel != 0) ChartAfterTable(run, values, first, last, part[0], number);
}

void PrintQuarterlyD9A(X11Run& run) {
    PrintContext& pc = run.print;
    if (pc.SilentPass) return;
    std::ostream& out = run.printout();
    run.write(out,
              "(' D 9A. YEAR TO YEAR CHANGE IN IRREGULAR AND SEASONAL',' COMPONENTS AND MOVING "
              "SEASONALITY RATIO',/,23X,'1ST',21X,'2ND',21X,'3RD',21X,'4TH')");
    const auto d = static_cast<long long>(run.codes.AdditiveFlag ? 2 : 3);
    // The layout holds one label and four cells, and it is used once for each of the three lines.
    // In this block the ratio line has the same decimals as the others, while the monthly block
    // fixes its ratios at two.
    const Format row = Format::of(built("('(4X,A6,6X,F10.',I1,',3(14X,F10.',I1,'))')", {d, d}));
    // The pairs hold pointers, so the arrays are not copied, and the three arrays must share one
    // type for the list to compile. Labels are six characters wide to fill A6.
    for (const auto& [label, values] :
         {std::pair{"  I   ", &pc.D9AIrregular}, std::pair{"  S   ", &pc.D9ASeasonal},
          std::pair{"RATIO ", &pc.D9ARatio}}) {
        std::vector<FormatValue> cells{label};
        // Reads just the first four entries, one for each quarter; the monthly block prints the
        // arrays in full.
        for (std::size_t k = 0; k < 4; ++k)
            cells.emplace_back((*values)[k]);
        for (const std::string& record : row.write(cells))
            out << record << '\n';
    }
    // Comes after the three lines because it adds its messages below them, and it also records the
    // overall ratio in the print context.
    print_overall_ratio(run, "(4X,'TRY A ',A6,' MOVING AVERAGE FOR ALL QUARTERS')");
}

}  // namespace quorin::seasonal
