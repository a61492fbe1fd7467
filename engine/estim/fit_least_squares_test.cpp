// The gathering of FIT's rows four at a time and the weighted column sums of the rows.
#include "estim/fit_least_squares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "estim/vectors.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

// The sums grouped eight, four and up to three columns at a time give the bits of the plain
// row-by-row sum for every count of columns, with unit and other weights and a running sum
// to add to; the columns past the last are never written.
TEST(WeightedColumnSums, EveryGroupingGivesTheRowByRowBits) {
    std::mt19937_64 random(17);
    std::normal_distribution<double> normal;
    for (int m = 1; m <= 21; ++m)
        for (const bool unit : {true, false}) {
            SCOPED_TRACE(testing::Message() << "m " << m << " unit " << unit);
            const int n = 37;
            std::vector<double> values, weights;
            for (int k = 0; k < n; ++k) {
                for (int j = 0; j < m; ++j)
                    values.push_back(normal(random) * std::pow(10.0, j % 7));
                weights.push_back(unit ? 1.0 : 0.1 + std::fabs(normal(random)));
            }
            std::vector<double> expected(static_cast<std::size_t>(m) + 1, 0.0);
            for (int j = 0; j < m; ++j)
                expected[static_cast<std::size_t>(j)] = normal(random);
            expected[static_cast<std::size_t>(m)] = 123.0;  // a guard past the last column
            std::vector<double> sums = expected;
            for (int k = 0; k < n; ++k) {
                const double root = std::sqrt(weights[static_cast<std::size_t>(k)]);
                for (int j = 0; j < m; ++j)
                    expected[static_cast<std::size_t>(j)] +=
                        root * values[static_cast<std::size_t>(k * m + j)];
            }
            const std::vector<double> start = sums;
            std::vector<double> roots;
            AddWeightedColumns(m, n, values.data(), weights.data(), roots, sums.data());
            for (int j = 0; j <= m; ++j)
                EXPECT_EQ(sums[static_cast<std::size_t>(j)], expected[static_cast<std::size_t>(j)])
                    << j;
            // The rows given by columns, a stride past the rows whose spare places are NaN.
            const std::size_t stride = static_cast<std::size_t>(n) + 3;
            std::vector<double> columns(stride * static_cast<std::size_t>(m),
                                        std::numeric_limits<double>::quiet_NaN());
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < m; ++j)
                    columns[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k)] =
                        values[static_cast<std::size_t>(k * m + j)];
            std::vector<double> by_columns = start;
            AddWeightedColumnsByColumns(m, n, columns.data(), stride, weights.data(), roots,
                                        by_columns.data());
            for (int j = 0; j <= m; ++j)
                EXPECT_EQ(by_columns[static_cast<std::size_t>(j)],
                          expected[static_cast<std::size_t>(j)])
                    << "by columns " << j;
        }
}

// Four rows gathered at once are the rows gathered one at a time: tiny values taken as 0 in
// any column, the last partial group of columns written without touching the next row; and
// a block holding a missing value in any column, a missing or negative weight, is refused.
TEST(GatherColumns, ColumnsHoldTheRowsGatheredOneAtATime) {
    struct gather_case {
        int m;
        int n;
        bool weighted;
        std::vector<int> bad_rows;
        int bad_column;  // the column of the missing values; -1: the weight
        double bad;      // the missing value or weight
    };
    const std::vector<gather_case> cases = {
        {1, 1, false, {}, 0, 0.0},        {3, 9, true, {}, 0, 0.0},
        {11, 400, false, {}, 0, 0.0},     {11, 401, true, {}, 0, 0.0},
        {4, 12, false, {0}, 3, NA},       {5, 12, true, {11}, 0, -NA},
        {6, 13, true, {2, 3, 7}, -1, NA}, {6, 13, true, {5}, -1, -0.5},
        {2, 8, false, {1, 6}, 1, 2 * NA}, {7, 5, true, {0, 1, 2, 3, 4}, -1, NA},
    };
    std::mt19937_64 random(43);
    std::normal_distribution<double> normal;
    for (const gather_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " n " << c.n);
        std::vector<std::vector<double>> sources_data(static_cast<std::size_t>(c.m));
        for (int j = 0; j < c.m; ++j)
            for (int t = 0; t < c.n; ++t) {
                double x = normal(random) * 100.0;
                if ((t + j) % 5 == 0) x = 1e-16 * (j % 2 == 0 ? 1.0 : -1.0);  // below 1/NA
                sources_data[static_cast<std::size_t>(j)].push_back(x);
            }
        std::vector<double> weight_column;
        for (int t = 0; t < c.n; ++t)
            weight_column.push_back(0.5 + std::fabs(normal(random)));
        for (const int t : c.bad_rows) {
            if (c.bad_column < 0)
                weight_column[static_cast<std::size_t>(t)] = c.bad;
            else
                sources_data[static_cast<std::size_t>(c.bad_column)][static_cast<std::size_t>(t)] =
                    c.bad;
        }
        std::vector<const double*> sources;
        for (const std::vector<double>& column : sources_data)
            sources.push_back(column.data());
        const double* w = c.weighted || c.bad_column < 0 ? weight_column.data() : nullptr;
        const std::size_t stride = static_cast<std::size_t>(c.n) + 2;
        std::vector<double> columns(stride * static_cast<std::size_t>(c.m), -7.0);
        std::vector<double> weights(stride, -7.0);
        std::vector<unsigned char> passed;
        const int kept = GatherColumns(c.m, c.n, sources.data(), w, stride, columns.data(),
                                       weights.data(), passed);
        EXPECT_EQ(kept, c.n - static_cast<int>(c.bad_rows.size()));
        int k = 0;
        for (int t = 0; t < c.n; ++t) {
            if (std::find(c.bad_rows.begin(), c.bad_rows.end(), t) != c.bad_rows.end()) continue;
            EXPECT_EQ(weights[static_cast<std::size_t>(k)], w != nullptr ? w[t] : 1.0) << t;
            for (int j = 0; j < c.m; ++j) {
                const double x =
                    sources_data[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)];
                const double expected = std::fabs(x) < 1.0 / NA ? 0.0 : x;
                const double got =
                    columns[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k)];
                EXPECT_EQ(got, expected) << t << " " << j;
                EXPECT_FALSE(std::signbit(got) && expected == 0.0) << t << " " << j;
            }
            ++k;
        }
        for (std::size_t i = static_cast<std::size_t>(kept); i < stride; ++i)
            EXPECT_EQ(weights[i], -7.0) << i;
        for (std::size_t i = static_cast<std::size_t>(c.n); i < stride; ++i) {
            for (int j = 0; j < c.m; ++j)
                EXPECT_EQ(columns[static_cast<std::size_t>(j) * stride + i], -7.0) << i;
        }
    }
}

}  // namespace
}  // namespace quorin
