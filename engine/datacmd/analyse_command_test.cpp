// ANALYSE's statistics and correlations against values computed elsewhere: NIST's NumAcc
// data and the digits of pi with exact references (tools/fixtures/gen_analyse_fixtures.py), and a
// correlation matrix of series near 1e7 by R (tools/fixtures/gen_correlation_fixture.R).
#include "datacmd/analyse_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

// The numbers of a data set are kept as one text separated by white space, which Parse turns into
// doubles when a test needs them.
struct reference_set {
    const char* name;
    const char* values;
    double mean;
    double deviation;
    double lag1;
};

constexpr reference_set References[] = {
#include "datacmd/analyse_command_test_table.inc"
};

#include "datacmd/analyse_correlation_test_table.inc"

// An empty text gives an empty vector. A word that does not begin as a number makes std::stod
// throw, so a damaged table fails the test instead of shortening the series.
std::vector<double> Parse(const char* text) {
    std::vector<double> values;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        values.push_back(std::stod(word));
    return values;
}

// Digits in agreement: -log10 of the relative error, 15 for an exact match.
double LogRelativeError(double value, double reference) {
    // Equality is answered first because a zero error has no finite logarithm, and zero against a
    // zero reference would divide 0 by 0.
    if (value == reference) return 15.0;
    // A value of 1.001 against 1 has a relative error of 0.001 and scores about 3.
    return -std::log10(std::fabs(value - reference) / std::fabs(reference));
}

TEST(AnalyseStatistics, MeansAndDeviationsKeepTheirDigitsFarFromZero) {
    // The least score accepted for each set: 9 allows a relative error of at most 1e-9.
    struct limit {
        const char* name;
        double mean;
        double deviation;
    };
    // The decimal data rounded to doubles limit the deviation of NumAcc3 and NumAcc4.
    const limit limits[] = {{"NumAcc1", 13, 13},
                            {"NumAcc2", 13, 13},
                            {"NumAcc3", 13, 9},
                            {"NumAcc4", 13, 8},
                            {"PiDigits", 13, 13}};
    for (const limit& l : limits) {
        const reference_set* set = nullptr;
        for (const reference_set& r : References)
            if (std::string(r.name) == l.name) set = &r;
        // A name absent from the table leaves set null, and the assertion ends the test before it
        // is dereferenced.
        ASSERT_NE(set, nullptr) << l.name;
        const std::vector<double> values = Parse(set->values);
        const series_statistics s = DescribeValues(values);
        EXPECT_EQ(s.present, static_cast<std::int32_t>(values.size())) << l.name;
        EXPECT_GE(LogRelativeError(s.mean, set->mean), l.mean) << l.name << " " << s.mean;
        EXPECT_GE(LogRelativeError(s.deviation, set->deviation), l.deviation)
            << l.name << " " << s.deviation;
    }
}

TEST(AnalyseStatistics, MissingValuesAreLeftOutAndTheLatestExtremeIsKept) {
    const std::vector<double> values = {4, NA, 1, 4, 2, 1, NA};
    const series_statistics s = DescribeValues(values);
    EXPECT_EQ(s.present, 5);
    EXPECT_DOUBLE_EQ(s.mean, 12.0 / 5);
    // The squares are those of 1.6, 1.4, 1.6, 0.4 and 1.4 about the mean 2.4, divided by one less
    // than the five values present.
    EXPECT_DOUBLE_EQ(s.deviation, std::sqrt((2.56 + 1.96 + 2.56 + 0.16 + 1.96) / 4));
    EXPECT_EQ(s.maximum, 4);
    // Positions count the missing values too: the second 4 stands at 3 and the second 1 at 5.
    EXPECT_EQ(s.maximum_at, 3);
    EXPECT_EQ(s.minimum, 1);
    EXPECT_EQ(s.minimum_at, 5);
    const std::vector<double> constant = {7, 7, 7};
    EXPECT_EQ(DescribeValues(constant).deviation, 0.0);
}

TEST(AnalyseCorrelations, SeriesNearTenMillionMatchAnIndependentReference) {
    std::vector<std::vector<double>> series;
    for (const char* text : CorrelationSeries)
        series.push_back(Parse(text));
    // The spans only view the vectors in series, so series must be filled before this and stay
    // unchanged until the call is done.
    std::vector<std::span<const double>> columns(series.begin(), series.end());
    std::vector<double> packed;
    std::int32_t used = 0;
    std::vector<bool> constant;
    CorrelateColumns(columns, packed, used, constant);
    EXPECT_EQ(used, 40);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= r; ++c)
            EXPECT_NEAR(packed[static_cast<std::size_t>(c + r * (r - 1) / 2 - 1)],
                        CorrelationReference[r - 1][c - 1], 1e-9)
                << r << "," << c;
}

TEST(AnalyseCorrelations, OnlyCompletePeriodsCountAndConstantSeriesGiveZeros) {
    const std::vector<double> a = {1, 2, NA, 4, 5};
    const std::vector<double> b = {2, 4, 6, 8, 11};
    const std::vector<double> k = {3, 3, 3, 3, 3};
    std::vector<std::span<const double>> columns = {a, b, k};
    std::vector<double> packed;
    std::int32_t used = 0;
    std::vector<bool> constant;
    CorrelateColumns(columns, packed, used, constant);
    // The third row is dropped for all columns because a is missing there, so the 6 in b does not
    // count either.
    EXPECT_EQ(used, 4);
    EXPECT_EQ(constant, (std::vector<bool>{false, false, true}));
    EXPECT_DOUBLE_EQ(packed[0], 1.0);
    // The rows left are (1,2), (2,4), (4,8) and (5,11), which correlate at about 0.996.
    EXPECT_GT(packed[1], 0.99);
    // These slots are the third row of the triangle: k with a, k with b, and k with itself, so
    // even the diagonal of a constant column is 0.
    for (std::size_t i : {3u, 4u, 5u})
        EXPECT_EQ(packed[i], 0.0);
}

}  // namespace
}  // namespace quorin
