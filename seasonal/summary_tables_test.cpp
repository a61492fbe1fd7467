/*
 * Checks the closing tables in two ways: by calling the three small functions of the header
 * directly, and by running the monthly or quarterly program and searching the text it prints. The
 * run helpers turn a function of time into data records and a command file, hand both to
 * RunInFolder and return the status, the errors and the printout. Tests then cut the printout at
 * table titles and column labels and compare counts or numbers. For the classic series, one
 * fixture file supplies the input and another the expected measures, matched by the key "name
 * mode". Because the matching is textual, spacing in titles, labels and rows is part of what is
 * tested.
 */
#include "seasonal/summary_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::command_file;
using testing::count_of;
using testing::monthly_record;

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(SummaryTables, MonthsForCyclicalDominance) {
    struct Case {
        std::array<double, 12> ratios;
        int mcd;
    };
    // In the first row spans 1 and 2 are at least 1 (2.13 and 1.02) and span 3 is not, so the
    // answer is 2 + 1 = 3. Rows with fewer than twelve numbers are filled with zeros, which never
    // qualify.
    const Case cases[] = {
        {{2.13, 1.02, 0.71, 0.5, 0.38, 0.31, 0.29, 0.24, 0.2, 0.18, 0.17, 0.16}, 3},
        {{0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.1, 0.1, 0.1}, 1},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1.0}, 12},  // span 12 at 1: 12, not 13
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1.0, 0.99}, 12},
        {{1.0, 0.5}, 2},
        {{0.5, 0.5, 1.2, 0.3}, 4},  // the longest qualifying span counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthsForCyclicalDominance(c.ratios), c.mcd);
}

TEST(SummaryTables, CyclicalDominanceAverageWindows) {
    // Position 0 is an unused slot, so that x[t] is observation t, counted from 1. Squares rather
    // than a straight line are used because a window shifted by one term would then give a
    // different average at every t.
    std::vector<double> x(21, 0.0);
    for (int t = 1; t <= 20; ++t)
        x[t] = t * t;
    struct Case {
        int mcd, from, to;
        int before, after;  // terms before and after t
    };
    // The last two numbers are mcd / 2 and (mcd - 1) / 2. For mcd 4 they are 2 and 1, so the
    // average runs from 1 + 2 = 3 to 20 - 1 = 19; for mcd 12 they are 6 and 5, which gives 7 to
    // 15.
    const Case cases[] = {{1, 1, 20, 0, 0}, {3, 2, 19, 1, 1}, {4, 3, 19, 2, 1}, {12, 7, 15, 6, 5}};
    for (const Case& c : cases) {
        int from = 0, to = 0;
        const std::vector<double> f = CyclicalDominanceAverage(x, 1, 20, c.mcd, from, to);
        EXPECT_EQ(from, c.from) << c.mcd;
        EXPECT_EQ(to, c.to) << c.mcd;
        for (int t = from; t <= to; ++t) {
            double sum = 0;
            for (int j = t - c.before; j <= t + c.after; ++j)
                sum += x[j];
            // The result is indexed by the same positions as the input, not from the start of the
            // window range. The sums are of whole numbers and therefore exact, which leaves the
            // division as the one rounding step.
            EXPECT_DOUBLE_EQ(f[t], sum / c.mcd) << c.mcd << " " << t;
        }
        // The position just before the range must exist and hold 0. For mcd 1 that is slot 0,
        // since from is 1.
        EXPECT_EQ(f[from - 1 < 0 ? 0 : from - 1], 0) << c.mcd;
    }
}

using Outcome = testing::ProgramRun;

// A monthly run at the full printout of value(t) from `firstMonth` of 1985 to `lastMonth`
// of 1985 + years - 1.
Outcome MonthlyRun(int years, int firstMonth, int lastMonth, double (*value)(int),
                   const Pairs& extra = {}) {
    Pairs options = {{"FMT", "1"},
                     {"SER", "SERIES SUMMARY TEST"},
                     {"BEGYR", "1985"},
                     {"LSTYR", std::to_string(1985 + years - 1)},
                     {"BEGOB", std::to_string(firstMonth)},
                     {"LSTOB", std::to_string(lastMonth)},
                     {"PRTOUT", "F"}};
    // Extra options go behind the defaults, so a key given twice appears twice in the command
    // file. Tests that pass their own PRTOUT rely on the later entry taking effect over the "F"
    // above.
    options.insert(options.end(), extra.begin(), extra.end());
    std::string data;
    // Records cover whole calendar years even when the run starts or ends inside one; BEGOB and
    // LSTOB mark the part to use. Position t is 1 in January 1985 whatever firstMonth is, so a
    // later start does not shift the seasonal pattern.
    for (int y = 0; y < years; ++y) {
        std::vector<long long> values;
        for (int m = 1; m <= 12; ++m)
            values.push_back(std::llround(value(y * 12 + m)));
        data += monthly_record(values, 1985 + y, "SERIES") + "\n";
    }
    return testing::RunInFolder(ProgramTraits::monthly_program(), command_file(options), data);
}

// The factor 0.5235987755982988 is pi / 6, which gives a wave of twelve months. The 2.3 wave does
// not repeat yearly and so acts as the irregular, while keeping the series the same in each run.
double Seasonal(int t) {
    return 1000 + 3 * t + 120 * std::sin(t * 0.5235987755982988) + 25 * std::sin(t * 2.3);
}
// Trend and yearly wave without an irregular term: apart from the rounding to whole numbers,
// nothing is left for the irregular, and the trend dominates from the first span on.
double Smooth(int t) {
    return 100000 + 900 * t + 9000 * std::sin(t * 0.5235987755982988);
}

// The text of a printout from `from` up to (not including) `to`.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from);
    if (a == std::string::npos) return {};
    // The end marker is searched from the start marker on, so an earlier occurrence of it does no
    // harm. When it is missing the rest of the text is returned; when the start is missing the
    // result is empty, and a check for a count of 0 would then pass on nothing.
    const std::size_t b = text.find(to, a);
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(SummaryTables, MonthlyTablesOfAPartialFirstAndLastYear) {
    // Ten years from April 1985 to September 1994: nine months in the first year and nine in the
    // last, so both ends are incomplete.
    const Outcome run = MonthlyRun(10, 4, 9, Seasonal);
    ASSERT_EQ(run.status, kRunCompleted);
    for (const char* title :
         {" E 1.", " E 2.", " E 3.", " E 4.", " E 5.", " E 6.", " F 1.", " F 2.A:", " F 2.B:",
          " F 2.C:", " F 2.D:", " F 2.E:", " F 2.F:", " F 2.G:", " F 2.H:", " F 3."})
        EXPECT_EQ(count_of(run.printout, title), 1) << title;
    // Annual totals only for the complete years 1986 to 1993.
    const std::string e4 = Between(run.printout, " E 4.", " E 5.");
    for (int year = 1985; year <= 1994; ++year)
        EXPECT_EQ(count_of(e4, "\n    " + std::to_string(year) + " "),
                  year >= 1986 && year <= 1993 ? 1 : 0)
            << year;
    // Spans 8 and 10 are left out of F 2.A, F 2.B and F 2.E; F 2.D has all twelve.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"F 2.A:", "F 2.B:"},
                                   {"F 2.B:", "F 2.C:"},
                                   {"F 2.E:", "F 2.F:"}}) {
        const std::string block = Between(run.printout, from, to);
        for (int k = 1; k <= 12; ++k) {
            // The span number is right-aligned to end in column 17 of its row: 15 blanks, then one
            // more blank for a single digit. The leading newline ties the match to the start of a
            // row, so numbers inside the table are not counted.
            const std::string row = std::string("\n") + std::string(15, ' ') + (k < 10 ? " " : "") +
                                    std::to_string(k) + " ";
            EXPECT_EQ(count_of(block, row), k == 8 || k == 10 ? 0 : 1) << from << k;
        }
    }
    // One total of 100.00 for each printed span: twelve spans less 8 and 10.
    EXPECT_EQ(count_of(Between(run.printout, "F 2.B:", "F 2.C:"), "100.00"), 10);
    EXPECT_EQ(count_of(run.printout, "*** AT THE LEVEL"), 1);
    // A ratio with a zero denominator would show up as one of these texts. The search is by
    // substring and case-sensitive, so a new heading with a word such as INFORMATION would fail
    // here too.
    for (const char* bad : {"nan", "inf", "INF"})
        EXPECT_EQ(count_of(run.printout, bad), 0);
}

// The printed numbers of a run, as text, read after a label.
std::vector<std::string> NumbersAfter(const std::string& text, std::size_t at, int count) {
    std::istringstream in(text.substr(at));
    std::vector<std::string> out;
    // The size is tested before the next word is read, and the text may end first. The result can
    // therefore be shorter than count, which is why callers assert its size before indexing.
    for (std::string word; static_cast<int>(out.size()) < count && in >> word;) {
        // A word counts as a number when it has a decimal point and starts with a digit or a minus
        // sign. From "3 2.05 -0.40 D11." the words 2.05 and -0.40 are kept; the whole number 3 and
        // the table name are skipped, so span numbers between values do no harm.
        if (word.find('.') != std::string::npos && word.find_first_of("0123456789") == 0)
            out.push_back(word);
        else if (word.size() > 1 && word[0] == '-' && word.find('.') != std::string::npos)
            out.push_back(word);
    }
    return out;
}

// Formats a reference value with the decimals of the printout, so that both sides are compared as
// text at printed precision. There is no tolerance: 0.125 and 0.126 differ at three decimals, and
// a result of -0.00 does not equal 0.00.
std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The summary measures recomputed in R (tools/fixtures/gen_x11_summary_fixture.R) by case ("name
// mode") and tag.
using Reference = std::map<std::string, std::map<std::string, std::vector<double>>>;
// A "case" line sets the key for the lines after it; any other line is a tag followed by numbers,
// and a tag that occurs again within a case adds to its list. A file that cannot be opened gives
// an empty map, which the callers notice through their counts of cases.
Reference SummaryReference() {
    Reference reference;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/summary.txt");
    std::string key;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "case") {
            std::string name, mode;
            words >> name >> mode;
            key = name + " " + mode;
            continue;
        }
        for (double v; words >> v;)
            reference[key][tag].push_back(v);
    }
    return reference;
}

// The B 1 series of the classic cases of tests/data/x11/decomposition.txt.
struct ClassicCase {
    std::string name, mode;
    // Positions are counted from 1 at the first period of the first year, so first is above 1 when
    // the series starts inside a year.
    int periods = 0, first = 0, last = 0;
    std::vector<double> values;  // from position first
};
std::vector<ClassicCase> ClassicCases(int periods) {
    std::vector<ClassicCase> cases;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/decomposition.txt");
    std::string header;
    for (std::string line; std::getline(in, line);) {
        // The header is remembered until the B 1 line of the same case turns up, so it has to come
        // earlier in the file. The blank after "B 1" in the next test keeps tables such as B 10
        // out.
        if (line.rfind("case ", 0) == 0) header = line;
        if (line.rfind("B 1 ", 0) != 0) continue;
        ClassicCase c;
        std::istringstream h(header.substr(5));
        h >> c.name >> c.periods >> c.first >> c.last >> c.mode;
        if (c.periods != periods) continue;
        std::istringstream values(line.substr(4));
        for (double v; values >> v;)
            c.values.push_back(v);
        cases.push_back(c);
    }
    return cases;
}

TEST(SummaryTables, AgreeWithAnIndependentRecomputationOnClassicMonthlySeries) {
    // Decomposition tables of the classic series and the summary measures recomputed from
    // them (tools/fixtures/gen_x11_summary_fixture.R).
    const Reference reference = SummaryReference();
    // Four monthly and three quarterly cases; the checks on `checked` at the end of the two tests
    // rest on the same split.
    ASSERT_EQ(reference.size(), 7u);
    int checked = 0;
    for (const ClassicCase& c : ClassicCases(12)) {
        const std::string &name = c.name, &mode = c.mode;
        const int first = c.first;
        const std::string id = name + " " + mode;
        // Series without reference values are passed over. The final count of checked cases keeps
        // the test from succeeding when the keys no longer match.
        if (!reference.count(id)) continue;
        SCOPED_TRACE(id);
        static const std::map<std::string, int> firstYears = {
            {"AirPassengers", 1949}, {"UKDriverDeaths", 1969}, {"USAccDeaths", 1973}};
        const int year = firstYears.at(name);
        std::vector<long long> all;
        for (double v : c.values)
            all.push_back(std::llround(v));
        // The records below are cut into blocks of twelve from the first value, and the options
        // give no BEGOB or LSTOB, so the series must consist of whole years starting in January.
        ASSERT_EQ(first, 1);
        ASSERT_EQ(all.size() % 12, 0u);
        std::string data;
        for (std::size_t y = 0; y < all.size() / 12; ++y)
            data += monthly_record(
                        std::vector<long long>(all.begin() + 12 * y, all.begin() + 12 * y + 12),
                        year + static_cast<int>(y), "SERIES") +
                    "\n";
        Pairs options = {{"FMT", "1"},
                         {"SER", "SERIES CLASSIC"},
                         {"BEGYR", std::to_string(year)},
                         {"LSTYR", std::to_string(year + static_cast<int>(all.size() / 12) - 1)},
                         {"PRTOUT", "L"},
                         {"ADDMUL", mode == "additive" ? "A" : "M"}};
        const Outcome run =
            testing::RunInFolder(ProgramTraits::monthly_program(), command_file(options), data);
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        const std::string& out = run.printout;
        const auto& r = reference.at(id);

        // F 2.A: O, CI, I, C and S of each printed span.
        const std::size_t a = out.find(" F 2.A:");
        ASSERT_NE(a, std::string::npos);
        std::istringstream rows(out.substr(out.find("MOD.I", a) + 5));
        for (int k : {1, 2, 3, 4, 5, 6, 7, 9, 11, 12}) {
            int span = 0;
            rows >> span;
            EXPECT_EQ(span, k);
            // A row has eleven numbers after the span. Five are compared, but the others must be
            // read as well, or the next span number would be taken from the middle of this row.
            std::vector<double> row(11);
            for (double& v : row)
                rows >> v;
            // The reference holds column after column with twelve spans each, including 8 and 10,
            // which are not printed. Column 2 at span 3 is therefore element 2 * 12 + 3 - 1 = 26.
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ(Fixed(row[static_cast<std::size_t>(c)], 2),
                          Fixed(r.at("A")[static_cast<std::size_t>(c * 12 + k - 1)], 2))
                    << "F 2.A span " << k << " column " << c;
        }
        auto compare = [&](const std::string& label, const std::vector<double>& want, int decimals,
                           const char* what) {
            // The label is looked up from the start of the printout, so its first occurrence has
            // to be the wanted one; the blanks and the newline in the labels serve that. A failed
            // ASSERT here leaves the lambda, not the test, and the later comparisons still run.
            const std::size_t at = out.find(label);
            ASSERT_NE(at, std::string::npos) << label;
            const std::vector<std::string> got =
                NumbersAfter(out, at + label.size(), static_cast<int>(want.size()));
            ASSERT_EQ(got.size(), want.size()) << what;
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(got[i], Fixed(want[i], decimals)) << what << " " << i;
        };
        compare("      MCD\n", r.at("C"), 2, "F 2.C");
        // Tag D has thirteen numbers: the ratios of spans 1 to 12, then the months for cyclical
        // dominance.
        std::vector<double> ic(r.at("D").begin(), r.at("D").begin() + 12);
        compare("      12\n", ic, 2, "F 2.D");
        EXPECT_NE(out.find("MONTHS FOR CYCLICAL DOMINANCE  " +
                           std::string(r.at("D")[12] < 10 ? " " : "") +
                           std::to_string(static_cast<int>(r.at("D")[12]))),
                  std::string::npos);
        const auto& f = r.at("F");
        const std::size_t shares = out.find("TOTAL\n", out.find(" F 2.F:"));
        // Six numbers follow the heading. The first three and the total at the end have reference
        // values; the fourth and fifth are read to reach the total and are not compared.
        const std::vector<std::string> got = NumbersAfter(out, shares + 6, 6);
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], Fixed(f[0], 2));
        EXPECT_EQ(got[1], Fixed(f[1], 2));
        EXPECT_EQ(got[2], Fixed(f[2], 2));
        EXPECT_EQ(got[5], Fixed(f[3], 2));
        // The blanks before the equals sign keep "M1  = " from matching M10 or M11. The order must
        // be that of tag M in the fixture, which has no M3 or M6.
        const char* measures[] = {"M1  = ", "M2  = ", "M4  = ", "M5  = ", "M7  = ",
                                  "M8  = ", "M9  = ", "M10 = ", "M11 = "};
        for (std::size_t i = 0; i < 9; ++i)
            compare(measures[i], {r.at("M")[i]}, 3, measures[i]);
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

// Quarterly records of the standard layout: four 18-column fields, the year, the identifier.
std::string QuarterlyRecords(const std::vector<long long>& values, int firstYear) {
    std::string text;
    // Whole years are written; up to three values left over at the end would be dropped, so
    // callers fill the last year first.
    for (std::size_t y = 0; y < values.size() / 4; ++y) {
        std::string record;
        for (std::size_t q = 0; q < 4; ++q) {
            const std::string field = std::to_string(values[y * 4 + q]);
            // Right-aligns the value in its 18 columns. A number of more than 18 characters would
            // make the count of blanks wrap around to a huge size.
            record += std::string(18 - field.size(), ' ') + field;
        }
        // Two digits of the year with a leading zero where needed: 1985 gives 85, 2005 gives 05.
        const int year = (firstYear + static_cast<int>(y)) % 100;
        text += record + (year < 10 ? "0" : "") + std::to_string(year) + "SERIES\n";
    }
    return text;
}

TEST(SummaryTables, AgreeWithAnIndependentRecomputationOnClassicQuarterlySeries) {
    const Reference reference = SummaryReference();
    int checked = 0;
    for (const ClassicCase& c : ClassicCases(4)) {
        const std::string &name = c.name, &mode = c.mode;
        const int first = c.first, last = c.last;
        const std::string id = name + " " + mode;
        if (!reference.count(id)) continue;
        SCOPED_TRACE(id);
        const int year = name == "UKgas" ? 1960 : 1971;
        // Tenths as whole numbers, read back with one implied decimal; the quarters before
        // the first and after the last observation hold 1.
        std::vector<long long> all(static_cast<std::size_t>(first - 1), 1);
        for (double v : c.values)
            all.push_back(std::llround(v * 10));
        // Fills the last year for the record layout. With first 2 and last 39 there is one filler
        // in front and one behind, 40 values or ten years, and LSTOB below becomes 39 - 4 * 9 = 3,
        // which excludes the filler again.
        while (all.size() % 4 != 0)
            all.push_back(1);
        const int years = static_cast<int>(all.size() / 4);
        Pairs options = {{"FMT", "1"},
                         {"SER", "SERIES CLASSIC"},
                         {"BEGYR", std::to_string(year)},
                         {"BEGOB", std::to_string(first)},
                         {"LSTYR", std::to_string(year + years - 1)},
                         {"LSTOB", std::to_string(last - 4 * (years - 1))},
                         {"INDEC", "1"},
                         {"PRTOUT", "F"},
                         {"ADDMUL", mode == "additive" ? "A" : "M"}};
        const Outcome run = testing::RunInFolder(
            ProgramTraits::quarterly_program(), command_file(options), QuarterlyRecords(all, year));
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        const std::string& out = run.printout;
        const auto& r = reference.at(id);

        // F 2.A: O, CI, I, C and S; F 2.B: the shares, their total and the ratio.
        auto rows = [&](const std::string& from, const std::string& after, int columns,
                        const std::vector<double>& want, int stride, const char* what) {
            // Looks for the column heading behind the table title, since similar headings occur in
            // several tables. If the title is missing, the inner search yields npos, the outer one
            // then finds nothing, and the assertion reports it.
            const std::size_t at = out.find(after, out.find(from));
            ASSERT_NE(at, std::string::npos) << what;
            std::istringstream text(out.substr(at + after.size()));
            for (int k = 1; k <= 4; ++k) {
                int span = 0;
                text >> span;
                EXPECT_EQ(span, k) << what;
                std::string row;
                // Takes the rest of the row as a unit, so columns beyond those compared cannot
                // disturb the next span. A cell missing from the row leaves v at 0 and is compared
                // as 0.
                std::getline(text, row);
                std::istringstream cells(row);
                for (int c = 0; c < columns; ++c) {
                    double v = 0;
                    cells >> v;
                    // A stride of 4 means column after column, otherwise row after row with five
                    // numbers each. Column 2 at span 3 is element 2 * 4 + 2 = 10 in the first
                    // layout and 2 * 5 + 2 = 12 in the second.
                    const std::size_t i = stride == 4 ? static_cast<std::size_t>(c * 4 + k - 1)
                                                      : static_cast<std::size_t>((k - 1) * 5 + c);
                    EXPECT_EQ(Fixed(v, 2), Fixed(want[i], 2)) << what << " span " << k << " " << c;
                }
            }
        };
        rows(" F 2.A:", "         I\n", 5, r.at("A"), 4, "F 2.A");
        rows(" F 2.B:", "RATIO\n", 5, r.at("B"), 5, "F 2.B");
        auto compare = [&](const std::string& from, const std::string& label,
                           const std::vector<double>& want, int decimals, const char* what) {
            const std::size_t at = out.find(label, out.find(from));
            ASSERT_NE(at, std::string::npos) << what;
            const std::vector<std::string> got =
                NumbersAfter(out, at + label.size(), static_cast<int>(want.size()));
            ASSERT_EQ(got.size(), want.size()) << what;
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(got[i], Fixed(want[i], decimals)) << what << " " << i;
        };
        compare(" F 2.C:", "QCD\n", r.at("C"), 2, "F 2.C");
        // Tag D has the four span ratios first and the quarters for cyclical dominance as its
        // fifth number, which is checked separately below.
        compare(" F 2.D:", "         4\n",
                std::vector<double>(r.at("D").begin(), r.at("D").begin() + 4), 2, "F 2.D");
        EXPECT_NE(out.find("QUARTERS FOR CYCLICAL DOMINANCE           " +
                           std::to_string(static_cast<int>(r.at("D")[4]))),
                  std::string::npos);
        compare(" F 2.F:", "TOTAL\n", r.at("F"), 2, "F 2.F");
        compare(" E 4.", "MODIFIED\n", r.at("E"), 2, "E 4");
        const char* measures[] = {"M1  = ", "M2  = ", "M4  = ", "M5  = ", "M7  = ",
                                  "M8  = ", "M9  = ", "M10 = ", "M11 = "};
        for (std::size_t i = 0; i < 9; ++i)
            compare(" F 3.", measures[i], {r.at("M")[i]}, 3, measures[i]);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(SummaryTables, QuartersForCyclicalDominance) {
    struct Case {
        std::array<double, 12> ratios;
        int qcd;
    };
    // Widening the float to double is exact, so this is the very limit that the function compares
    // with. It lies slightly above the double 0.995, and the two cases near it would fail if the
    // comparison became >= or the limit a double.
    const double single = static_cast<double>(0.995f);
    const Case cases[] = {
        {{1.7, 0.8, 0.7, 0.6}, 2},    {{0.9, 0.8, 0.7, 0.6}, 1}, {{2, 2, 2, 2}, 4},
        {{0.5, 0.5, 0.5, 5}, 1},       // the fourth span is never examined
        {{single, 0.5, 0.5, 0.5}, 1},  // strictly above the single-precision 0.995
        {{0.995, 0.5, 0.5, 0.5}, 1},   // the double 0.995 is below it
        {{0.5, 0.9951, 0.5, 0.5}, 3}, {{0.5, 0.5, 1.0, 0.5}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuartersForCyclicalDominance(c.ratios), c.qcd) << c.ratios[0];
}

// A quarterly run of value(t) from quarter `firstQuarter` of 1985 to `lastQuarter` of
// 1985 + years - 1.
Outcome QuarterlyRun(int years, int firstQuarter, int lastQuarter, double (*value)(int),
                     const Pairs& extra = {}) {
    Pairs options = {{"FMT", "1"},
                     {"SER", "SERIES QUARTERS"},
                     {"BEGYR", "1985"},
                     {"LSTYR", std::to_string(1985 + years - 1)},
                     {"BEGOB", std::to_string(firstQuarter)},
                     {"LSTOB", std::to_string(lastQuarter)},
                     {"PRTOUT", "F"}};
    // As in the monthly helper, extra options follow the defaults, and a repeated key relies on
    // the later entry taking effect.
    options.insert(options.end(), extra.begin(), extra.end());
    std::vector<long long> values;
    for (int t = 1; t <= 4 * years; ++t)
        values.push_back(std::llround(value(t)));
    return testing::RunInFolder(ProgramTraits::quarterly_program(), command_file(options),
                                QuarterlyRecords(values, 1985));
}

// Here the factor is pi / 2, a wave of four quarters with the values 1, 0, -1, 0; the 2.3 wave
// again supplies the irregular.
double SeasonalQuarters(int t) {
    return 1000 + 12 * t + 150 * std::sin(t * 1.5707963267948966) + 40 * std::sin(t * 2.3);
}
double SmoothQuarters(int t) {
    return 100000 + 2700 * t + 9000 * std::sin(t * 1.5707963267948966);
}

TEST(SummaryTables, QuarterlyTablesByPrintoutLevel) {
    const char* const every[] = {
        " E 1.",   " E 2.",         " E 3.",   " E 4.",   " E 5.",   " E 6.",
        " F 1.",   " F 2. SUMMARY", " F 2.A:", " F 2.B:", " F 2.C:", " F 2.D:",
        " F 2.E:", " F 2.F:",       " F 2.G:", " F 2.H:", " F 3."};
    struct Case {
        std::string level;
        Pairs extra;
        std::string absent;  // titles of `every` not printed
    };
    // The absent titles are joined into one string and looked up by substring, so each must be
    // spelled as in `every`, leading blank included. "all" stands for the whole list.
    const std::vector<Case> cases{
        {"F", {}, ""},
        {"L", {}, " E 4. F 1."},
        {"D", {}, " E 1. E 2. E 3. E 4. F 1."},
        {"S", {}, "all"},
        {"F", {{"SEAADJ", "N"}}, " E 2. E 4. E 6. F 2.B:"},
    };
    for (const Case& c : cases) {
        Pairs extra = c.extra;
        extra.emplace_back("PRTOUT", c.level);
        const Outcome run = QuarterlyRun(12, 2, 3, SeasonalQuarters, extra);
        ASSERT_EQ(run.status, kRunCompleted) << c.level;
        for (const char* title : every) {
            const bool absent = c.absent == "all" || c.absent.find(title) != std::string::npos;
            EXPECT_EQ(count_of(run.printout, title), absent ? 0 : 1) << c.level << title;
        }
        for (const char* bad : {"nan", "inf", "INF"})
            EXPECT_EQ(count_of(run.printout, bad), 0) << c.level;
    }
}

TEST(SummaryTables, QuarterlyTablesOfAPartialFirstAndLastYear) {
    // From the second quarter of 1985 to the third of 1996, which leaves both end years one
    // quarter short.
    const Outcome run = QuarterlyRun(12, 2, 3, SeasonalQuarters);
    ASSERT_EQ(run.status, kRunCompleted);
    // Annual totals only for the complete years 1986 to 1995, as plain quotients about 1.
    const std::string e4 = Between(run.printout, " E 4.", " E 5.");
    for (int year = 1985; year <= 1996; ++year)
        EXPECT_EQ(count_of(e4, "\n    " + std::to_string(year) + "                  1.0"),
                  year >= 1986 && year <= 1995 ? 1 : 0)
            << year;
    // Four spans in each of F 2.A, F 2.B and F 2.E; the shares of F 2.B add up to 100.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"F 2.A:", "F 2.B:"},
                                   {"F 2.B:", "F 2.C:"},
                                   {"F 2.E:", "F 2.F:"}}) {
        const std::string block = Between(run.printout, from, to);
        // The fifth pass checks that no row for span 5 is printed.
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(count_of(block, "\n" + std::string(16, ' ') + std::to_string(k) + "   "),
                      k <= 4 ? 1 : 0)
                << from << k;
    }
    EXPECT_EQ(count_of(Between(run.printout, "F 2.B:", "F 2.C:"), "    100.00"), 4);
    // E 5 and E 6 start with the second quarter's change and show each row's sigma.
    const std::string e5 = Between(run.printout, " E 5.", " E 6.");
    // The first row has two starred places: the first quarter lies before the series, and the
    // second has no earlier quarter to change from. The first change is that of the third quarter.
    EXPECT_EQ(count_of(e5, "\n    1985        **********              **********    "), 1);
    EXPECT_EQ(count_of(e5, "  S.D.\n"), 1);
    EXPECT_EQ(count_of(e5, "TABLE TOTAL"), 0);
    // F 2.F has four shares and F 2.H no trading-day line.
    EXPECT_EQ(count_of(run.printout, "       I       C       S    TOTAL\n"), 1);
    EXPECT_EQ(count_of(run.printout, "TRADING DAY"), 0);
    EXPECT_EQ(count_of(run.printout, "QUARTER TO QUARTER CHANGE"), 2);
}

TEST(SummaryTables, DominantQuarterlyTrendGivesQcdOne) {
    const Outcome run = QuarterlyRun(12, 1, 4, SmoothQuarters);
    ASSERT_EQ(run.status, kRunCompleted);
    // With a count of 1 the average would be the series itself, so F 1 prints this reference to
    // D11 in place of a table.
    EXPECT_EQ(count_of(run.printout, "           QCD IS 1\n       SEE TABLE D11.\n"), 1);
    EXPECT_EQ(count_of(run.printout, "QUARTERS FOR CYCLICAL DOMINANCE           1"), 1);
}

TEST(SummaryTables, DominantTrendGivesMcdOne) {
    const Outcome run = MonthlyRun(8, 1, 12, Smooth);
    ASSERT_EQ(run.status, kRunCompleted);
    EXPECT_EQ(count_of(run.printout, "            MCD IS  1\n         SEE TABLE D11\n"), 1);
    EXPECT_EQ(count_of(run.printout, "MONTHS FOR CYCLICAL DOMINANCE   1"), 1);
}

TEST(SummaryTables, WithoutSeasonalAdjustment) {
    // Without seasonal adjustment the tables built on the adjusted series and the variance shares
    // drop out, while the original, the irregular and the quality statistics are still printed.
    const Outcome run = MonthlyRun(8, 1, 12, Seasonal, {{"SEAADJ", "N"}});
    ASSERT_EQ(run.status, kRunCompleted);
    for (const char* absent : {" E 2.", " E 4.", " E 6.", " F 2.B:"})
        EXPECT_EQ(count_of(run.printout, absent), 0) << absent;
    for (const char* present : {" E 1.", " E 3.", " E 5.", " F 2.A:", " F 3."})
        EXPECT_EQ(count_of(run.printout, present), 1) << present;
}

TEST(SummaryTables, ShortPrintoutHasNone) {
    const Outcome run = MonthlyRun(8, 1, 12, Seasonal, {{"PRTOUT", "S"}});
    ASSERT_EQ(run.status, kRunCompleted);
    // This also matches a single letter E between blanks anywhere in the printout, so new heading
    // text in the short printout can break it.
    EXPECT_EQ(count_of(run.printout, " E "), 0);
    EXPECT_EQ(count_of(run.printout, " F 2"), 0);
    EXPECT_EQ(count_of(run.printout, " F 3."), 0);
}

}  // namespace
}  // namespace quorin::seasonal
