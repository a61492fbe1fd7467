// The weighted column sums of FIT's gathered rows.
#include "estim/fit_least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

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
            std::vector<double> roots;
            AddWeightedColumns(m, n, values.data(), weights.data(), roots, sums.data());
            for (int j = 0; j <= m; ++j)
                EXPECT_EQ(sums[static_cast<std::size_t>(j)], expected[static_cast<std::size_t>(j)])
                    << j;
        }
}

}  // namespace
}  // namespace quorin
