// The correlogram against R's acf, pacf and Box.test (Ljung) on a fixture series, whole and
// with missing values; the edges of the lag count, a constant series, the vector of results
// and the lines of the table and statistics.
#include "estim/correlogram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// acf[0] and pacf[0] belong to lag 1, unlike r and p, whose place k is lag k; q holds the
// statistic at one year of lags, then at two.
struct reference_case {
    std::string name;
    std::int32_t lags = 0;
    std::int32_t per_year = 0;
    std::vector<double> values;
    std::vector<double> acf;
    std::vector<double> pacf;
    std::vector<double> q;
};

// Takes the words left on the line after its tag. The text NA becomes the missing value; any other
// word must start with a number, as std::stod throws otherwise.
std::vector<double> Numbers(std::istringstream& line) {
    std::vector<double> out;
    std::string word;
    while (line >> word)
        out.push_back(word == "NA" ? NA : std::stod(word));
    return out;
}

// Reads one tagged line at a time: a case line opens a record and the lines below it fill the
// latest one, so case must come first. A file that cannot be opened gives no cases, which the
// tests catch by asserting on the list.
std::vector<reference_case> ReadReference() {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) +
                     "/../../tools/peers/correlogram_reference.txt");
    std::vector<reference_case> cases;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string tag;
        line >> tag;
        if (tag == "case") {
            reference_case c;
            int n = 0;
            line >> c.name >> n >> c.lags >> c.per_year;
            cases.push_back(c);
        } else if (tag == "values") {
            cases.back().values = Numbers(line);
        } else if (tag == "acf") {
            cases.back().acf = Numbers(line);
        } else if (tag == "pacf") {
            cases.back().pacf = Numbers(line);
        } else if (tag == "q") {
            cases.back().q = Numbers(line);
        }
    }
    return cases;
}

TEST(Correlogram, AgreesWithRWholeAndWithMissingValues) {
    const std::vector<reference_case> cases = ReadReference();
    ASSERT_EQ(cases.size(), 2u);
    for (const reference_case& c : cases) {
        SCOPED_TRACE(c.name);
        const correlogram_values v = CorrelogramOf(c.values, c.lags, c.per_year);
        ASSERT_EQ(v.lags, c.lags);
        ASSERT_EQ(c.acf.size(), static_cast<std::size_t>(c.lags));
        for (std::int32_t k = 1; k <= c.lags; ++k) {
            EXPECT_NEAR(v.r[static_cast<std::size_t>(k)], c.acf[static_cast<std::size_t>(k - 1)],
                        1e-10)
                << k;
            EXPECT_NEAR(v.p[static_cast<std::size_t>(k)], c.pacf[static_cast<std::size_t>(k - 1)],
                        1e-10)
                << k;
        }
        // The tolerance is relative here, as Q is not bounded by 1 the way r is. Both figures
        // exist only if two years of lags are fewer than c.lags.
        EXPECT_NEAR(v.q_year, c.q[0], 1e-10 * c.q[0]);
        EXPECT_NEAR(v.q_two_years, c.q[1], 1e-10 * c.q[1]);
    }
}

// The sums about the mean keep their digits at a level far above the spread; sum(x^2) -
// N m^2 would lose them all.
TEST(Correlogram, ALevelFarAboveTheSpreadChangesNothing) {
    const std::vector<reference_case> cases = ReadReference();
    ASSERT_FALSE(cases.empty());
    std::vector<double> shifted = cases[0].values;
    // A shift and a scale leave correlations as they are: 100 becomes 1e7 and 101 becomes
    // 10000000.01. A square near 1e14 is stored in steps of about 0.016, far coarser than that
    // squared deviation of 0.0001.
    for (double& x : shifted)
        x = 1e7 + (x - 100.0) * 0.01;
    const correlogram_values a = CorrelogramOf(cases[0].values, 12, 4);
    const correlogram_values b = CorrelogramOf(shifted, 12, 4);
    // Looser than the 1e-10 against R, since the shifted values are themselves rounded to steps of
    // about 2e-9.
    for (std::size_t k = 1; k <= 12; ++k)
        EXPECT_NEAR(a.r[k], b.r[k], 1e-6) << k;
}

TEST(Correlogram, LagCountAndBoxPierceFollowTheRange) {
    struct Case {
        const char* what;
        std::int32_t periods;
        std::int32_t asked;
        std::int32_t per_year;
        std::int32_t lags;
        bool box_pierce;
    };
    // Lags are min(asked, periods / 2), at most 36: 200 periods with 68 asked give min(68, 100) =
    // 68, cut to 36. The statistics need 2 * per_year < lags, so 24 < 24 fails and 24 < 25 holds.
    const Case cases[] = {
        {"ten periods, twenty lags asked", 10, 20, 1, 5, true},
        {"never more than 36 lags", 200, 68, 1, 36, true},
        {"monthly, 24 lags: no statistics", 100, 24, 12, 24, false},
        {"monthly, 25 lags", 100, 25, 12, 25, true},
    };
    for (const Case& c : cases) {
        std::vector<double> x(static_cast<std::size_t>(c.periods));
        // Scattered but repeatable values from 0 to 100, beginning 0, 41, 82, 22, so the sum of
        // squares is not 0.
        for (std::size_t t = 0; t < x.size(); ++t)
            x[t] = static_cast<double>((t * 7919) % 101);
        const correlogram_values v = CorrelogramOf(x, c.asked, c.per_year);
        EXPECT_EQ(v.lags, c.lags) << c.what;
        EXPECT_EQ(v.q_year != NA, c.box_pierce) << c.what;
    }
}

TEST(Correlogram, AConstantSeriesHasNoCorrelation) {
    // The mean is 70 / 20 = 3.5 exactly, so the squares sum to exactly 0, r is left at 0 and the
    // recursion gives 0 / 1; hence the exact comparisons.
    const correlogram_values v = CorrelogramOf(std::vector<double>(20, 3.5), 6, 1);
    for (std::size_t k = 1; k <= 6; ++k) {
        EXPECT_EQ(v.r[k], 0.0);
        EXPECT_EQ(v.p[k], 0.0);
    }
}

// A series record outside the pool: periods first .. first + n - 1.
class TestSeries {
  public:
    // One block of doubles has room for the record and the values together.
    TestSeries(std::int32_t first, const std::vector<double>& values)
        : storage_(sizeof(series_type) / sizeof(double) + values.size()) {
        record_ = new (storage_.data()) series_type{};
        // Makes t + offset - 1 zero at the first period: first = 11 gives offset -10, and 11 - 10
        // - 1 = 0.
        record_->offset = 1 - first;
        record_->first_held = first;
        record_->last_held = first + static_cast<std::int32_t>(values.size()) - 1;
        record_->value_count = static_cast<std::uint16_t>(values.size());
        std::copy(values.begin(), values.end(), record_->values());
    }
    const series_type& get() const { return *record_; }

  private:
    // Owns the memory record_ points into, so a reference from get() lasts only as long as this
    // object.
    std::vector<double> storage_;
    series_type* record_ = nullptr;
};

class CorrelogramOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        // Cleared last, so whatever the start-up writes is not in the text a test reads.
        screen_.clear();
    }
    fixture::ScreenCapture screen_;
};

TEST_F(CorrelogramOutput, TheTableAndTheStatisticsAreWrittenInTheirColumns) {
    std::vector<double> x(30);
    for (std::size_t t = 0; t < x.size(); ++t)
        x[t] = (t % 3 == 0 ? 2.0 : -1.0) + 0.1 * static_cast<double>(t);
    const TestSeries series(1, x);
    // The -9 shows which places the call leaves alone: 0 and 37 must keep it, while the lags
    // beyond 7 must be overwritten with 0.
    std::vector<double> result(CorrelogramResultSize, -9.0);
    correlogram_values v;
    ComputeCorrelogram(series.get(), 7, result.data(), false, true, false, 30, 1, &v);
    const std::string shown = screen_.str();
    std::istringstream lines(shown);
    std::vector<std::string> rows;
    for (std::string row; std::getline(lines, row);)
        rows.push_back(row);
    // A blank, the heading, two blanks, the table heading and three lines of lags; the page eject
    // adds no line to the capture.
    ASSERT_EQ(rows.size(), 8u) << shown;
    EXPECT_EQ(rows[1], " Correlogram( X ) and Partial correlogram( * )");
    EXPECT_EQ(rows[4], " Lag     X        *     Lag     X        *     Lag     X        *    ");
    EXPECT_EQ(rows[5].size(), 3u * 23u);
    EXPECT_EQ(rows[6].size(), 3u * 23u);
    EXPECT_EQ(rows[7].size(), 23u);  // seven lags: 3, 3 and 1 a line
    EXPECT_EQ(rows[5].substr(0, 3), "  1");
    EXPECT_EQ(rows[7].substr(0, 3), "  7");
    for (std::size_t k = 1; k <= 36; ++k) {
        EXPECT_EQ(result[k], k <= 7 ? v.r[k] : 0.0) << k;
        EXPECT_EQ(result[37 + k], k <= 7 ? v.p[k] : 0.0) << k;
    }
    EXPECT_EQ(result[0], -9.0);
    EXPECT_EQ(result[37], -9.0);
}

TEST_F(CorrelogramOutput, TheBoxPierceLineNamesBothLagCounts) {
    const std::vector<reference_case> cases = ReadReference();
    ASSERT_FALSE(cases.empty());
    // Four periods a year make 2s = 8, under the 12 lags asked; otherwise the statistics line
    // would not be written.
    SetFrequency(200);  // quarterly
    const TestSeries series(1, cases[0].values);
    ComputeCorrelogram(series.get(), 12, nullptr, false, false, true, 64, 1);
    const std::string shown = screen_.str();
    EXPECT_NE(shown.find(" Correlogram( X ) and Partial correlogram( * ) for residuals"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(" Modified Box-Pierce statistics  Q(  4 ) =  29.76  Q(  8 ) =  34.40"),
              std::string::npos)
        << shown;
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// Blank lines are kept, as the chart test addresses rows by number.
std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A constant series puts every partial autocorrelation on the zero line and no X at all:
// the gap between lags is 73 / L - 1 fill characters, and the zero line runs on to 77
// characters.
TEST_F(CorrelogramOutput, TheChartSpacesItsLagsByTheirCount) {
    struct Case {
        std::int32_t lags;
        int gap;
    };
    // 73 / 36 = 2, 73 / 20 = 3 and 73 / 5 = 14, less 1 for the mark. The 80 periods below allow up
    // to 40 lags, so none of these counts is cut.
    for (const Case c : {Case{36, 1}, Case{20, 2}, Case{5, 13}}) {
        SCOPED_TRACE(c.lags);
        screen_.clear();
        const TestSeries series(1, std::vector<double>(80, 2.5));
        DrawCorrelogram(series.get(), c.lags, 1, nullptr, true, false, false, 80);
        const std::vector<std::string> rows = Lines(screen_.str());
        ASSERT_EQ(rows.size(), 3u + 15u) << screen_.str();
        std::string zero = "    |*";
        for (std::int32_t k = 2; k <= c.lags; ++k)
            zero += std::string(static_cast<std::size_t>(c.gap), '-') + "*";
        // For 5 lags the marks end at 5 + 5 + 4 * 13 = 62 characters, and 15 dashes follow.
        zero += std::string(77 - zero.size(), '-');
        for (int row = 1; row <= 15; ++row)
            EXPECT_EQ(rows[static_cast<std::size_t>(2 + row)], row == 8 ? zero : "    |") << row;
    }
}

// The chart, the statistics and the table of the fixture series, quarterly with 12 lags,
// and of a series that alternates about its mean (autocorrelations near +1 and -1 at the
// top and the bottom rows).
TEST_F(CorrelogramOutput, ChartAndTableGolden) {
    std::ostringstream all;
    const std::vector<reference_case> cases = ReadReference();
    ASSERT_FALSE(cases.empty());
    SetFrequency(200);
    {
        screen_.clear();
        const TestSeries series(1, cases[0].values);
        DrawCorrelogram(series.get(), 12, 1, nullptr, true, true, true, 64);
        all << "== fixture series, quarterly, 12 lags\n" << screen_.str();
    }
    {
        SetFrequency(100);
        screen_.clear();
        // Lag 1 comes to about -39 / 40 = -0.975, row 15 from 8.5 + 6.8 = 15.3, and lag 2 to about
        // 38 / 40 = 0.95, row 1 from 8.5 - 6.65 = 1.85.
        std::vector<double> x(40);
        for (std::size_t t = 0; t < x.size(); ++t)
            x[t] = (t % 2 == 0 ? 1.0 : -1.0) + 0.001 * static_cast<double>(t % 5);
        const TestSeries series(1, x);
        DrawCorrelogram(series.get(), 7, 1, nullptr, true, true, false, 40);
        all << "== alternating series, annual, 7 lags\n" << screen_.str();
    }
    const std::string golden =
        std::string(QUORIN_TEST_DATA_DIR) + "/../../engine/estim/testdata/correlogram_chart.txt";
    // With QUORIN_BLESS set, even to nothing, the expected file is rewritten first, and the
    // temporary stream closes it before it is read back. The test then compares the output with
    // itself, so the changed file has to be read by eye.
    if (std::getenv("QUORIN_BLESS") != nullptr) std::ofstream(golden) << all.str();
    // A file that cannot be opened leaves expected empty, and the comparison fails.
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(all.str(), expected.str());
}

}  // namespace
}  // namespace quorin
