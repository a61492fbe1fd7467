// The containers and kernels: packed places, the missing-value rules of each kernel, the
// direction of the term filters, and the refusal lines of the allocators.
#include "estim/vectors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "estim/equation_record.h"
#include "kernel/console_test_util.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

// Column j follows the j(j-1)/2 entries of the columns before it: (1, 3) is at 1 + 3 = 4 and (51,
// 51) at 51 + 1275 = 1326.
TEST(Vectors, PackedIndexWalksTheUpperTriangleByColumns) {
    struct packed_case {
        int i, j, place;
    };
    for (const packed_case& c : std::vector<packed_case>{
             {1, 1, 1}, {1, 2, 2}, {2, 2, 3}, {1, 3, 4}, {3, 3, 6}, {51, 51, 1326}})
        EXPECT_EQ(PackedIndex(c.i, c.j), c.place) << c.i << "," << c.j;
    // A triangle of 50 coefficients has order 51, so its size equals the place of the last element
    // above.
    EXPECT_EQ(TriangleSize(50), 1326);
}

// The bound itself, 1e15, counts as missing in either sign.
TEST(Vectors, MissingIsAtOrBeyondNaInMagnitude) {
    EXPECT_TRUE(IsMissing(1.0E+15));
    EXPECT_TRUE(IsMissing(-1.0E+15));
    EXPECT_TRUE(IsMissing(3.0E+20));
    EXPECT_FALSE(IsMissing(9.99E+14));
    EXPECT_FALSE(IsMissing(-9.99E+14));
}

TEST(Vectors, KernelsCarryTheMissingValue) {
    std::vector<double> y{1, 2, NA};
    const std::vector<double> x{1, NA, 1};
    AddScaledValues(3, y.data(), x.data(), 2.0);
    // The first value is 1 + 2 * 1 = 3; the second is spoiled by its source, the third by its own
    // target.
    EXPECT_EQ(y, (std::vector<double>{3, NA, NA}));
    // A missing multiplier spoils the whole target, present source or not.
    std::vector<double> z{1, 2, 3};
    AddScaledValues(3, z.data(), std::vector<double>{0, 0, 0}.data(), NA);
    EXPECT_EQ(z, (std::vector<double>{NA, NA, NA}));

    double mean = 0;
    MeanOfPresent(3, std::vector<double>{1, NA, 3}.data(), mean);
    // (1 + 3) / 2: the gap is left out of the divisor as well as the sum.
    EXPECT_EQ(mean, 2.0);
    MeanOfPresent(2, std::vector<double>{NA, NA}.data(), mean);
    EXPECT_EQ(mean, NA);
    // With a count of 0 the loop does not run, so the null pointer is not read.
    MeanOfPresent(0, nullptr, mean);
    EXPECT_EQ(mean, NA);

    // The starting values of -1 would show if the kernel failed to set its outputs.
    double sum = -1;
    std::int32_t missing = -1;
    DotPresent(3, std::vector<double>{1, NA, 3}.data(), std::vector<double>{2, 5, NA}.data(),
               missing, sum);
    // Just the first pair, 1 * 2, is whole; the other two each have a gap on a different side.
    EXPECT_EQ(sum, 2.0);
    EXPECT_EQ(missing, 2);
    SumSquaresPresent(4, std::vector<double>{1, -1.0E+15, 2, 9.99E+14}.data(), sum, missing);
    // 9.99E+14 is still present, so its square is added although that square lies far beyond NA.
    EXPECT_EQ(sum, 5.0 + 9.99E+14 * 9.99E+14);
    EXPECT_EQ(missing, 1);
}

// Pairs i, i+4, i+8 ... go to partial sum i % 4 and the pairs past the last group of four to
// the first; the sums join as (0 + 1) + (2 + 3). Whichever instructions the processor runs,
// the bits are those of that order, with missing values (NA, beyond it, NaN) anywhere.
TEST(Vectors, DotPresentGivesTheBitsOfItsFourPartialSums) {
    // The fixed seed repeats the same numbers on each run.
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal;
    const double gaps[] = {NA, -NA, 2.0 * NA, std::numeric_limits<double>::quiet_NaN()};
    // Lengths 0 to 23 cover zero to five whole groups of four, with tails of none to three pairs.
    // For each length, gap = -1 is the case without a missing value.
    for (int n = 0; n <= 23; ++n)
        for (int gap = -1; gap < n; ++gap) {
            std::vector<double> x, y;
            for (int i = 0; i < n; ++i) {
                // Powers from 1e-4 to 1e4 spread the sizes of the products, so that a different
                // order of addition is likely to show in the last bits.
                x.push_back(normal(random) * std::pow(10.0, i % 9 - 4));
                y.push_back(normal(random));
            }
            // Even places put the gap in x and odd ones in y, so NA and 2 NA are tried in x, and
            // -NA and NaN in y.
            if (gap >= 0) (gap % 2 == 0 ? x : y)[static_cast<std::size_t>(gap)] = gaps[gap % 4];
            double partial[4] = {0.0, 0.0, 0.0, 0.0};
            std::int32_t absent = 0;
            for (int i = 0; i < n; ++i) {
                const double a = x[static_cast<std::size_t>(i)], b = y[static_cast<std::size_t>(i)];
                // NaN is not at or beyond NA: its product is summed, as the plain loop does.
                const bool gone = std::fabs(a) >= NA || std::fabs(b) >= NA;
                absent += gone ? 1 : 0;
                // n / 4 * 4 is the first place of the tail: for n = 11 it is 8, so pairs 8, 9 and
                // 10 go to the first sum.
                partial[i < n / 4 * 4 ? i % 4 : 0] += gone ? 0.0 : a * b;
            }
            const double expected = (partial[0] + partial[1]) + (partial[2] + partial[3]);
            double sum = -1;
            std::int32_t missing = -1;
            DotPresent(n, x.data(), y.data(), missing, sum);
            SCOPED_TRACE(testing::Message() << "n " << n << " gap " << gap);
            EXPECT_EQ(missing, absent);
            // NaN has many bit patterns, so here it is enough that the result is a NaN.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(sum));
            } else {
                // Compared as integers, which allows no tolerance and also tells +0 from -0.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(sum),
                          std::bit_cast<std::uint64_t>(expected));
            }
        }
}

TEST(Vectors, IndexOfLargestTakesTheFirstOfEqualMagnitudes) {
    EXPECT_EQ(IndexOfLargest(3, std::vector<double>{-3, 3, 1}.data()), 1);
    // Zeros still give place 1; the answer 0 is kept for an empty vector.
    EXPECT_EQ(IndexOfLargest(2, std::vector<double>{0, 0}.data()), 1);
    EXPECT_EQ(IndexOfLargest(3, std::vector<double>{1, -4, 2}.data()), 2);
    EXPECT_EQ(IndexOfLargest(0, nullptr), 0);
}

TEST(Vectors, ForwardFilterIsRecursiveAndBackwardIsFinite) {
    // x[t] -= 0.5 x[t-1] from the second value on, the column being x itself shifted.
    const double b[] = {0.5};
    std::vector<double> forward{1, 1, 1};
    // The column starts one value before the target, so columns[0][t] is the predecessor of the
    // value being changed.
    const double* lagged_forward[] = {forward.data()};
    SubtractTermsForward(2, 1, forward.data() + 1, b, lagged_forward);
    // 1 - 0.5 * 1 = 0.5, and then 1 - 0.5 * 0.5 = 0.75, which uses the value just changed.
    EXPECT_EQ(forward, (std::vector<double>{1, 0.5, 0.75}));

    std::vector<double> backward{1, 1, 1};
    const double* lagged_backward[] = {backward.data()};
    SubtractTermsBackward(2, 1, backward.data() + 1, b, lagged_backward);
    // The last value goes first and reads the middle one while it is still 1, so both come to 0.5.
    EXPECT_EQ(backward, (std::vector<double>{1, 0.5, 0.5}));
}

TEST(Vectors, TermFiltersLeaveMissingTargetsAndSpoilOnMissingTerms) {
    std::vector<double> x{5, NA, 5, 5};
    const std::vector<double> c1{1, 1, NA, 1};
    const std::vector<double> c2{1, 1, 1, 1};
    const double* columns[] = {c1.data(), c2.data()};
    const double b[] = {1, 2};
    SubtractTermsForward(4, 2, x.data(), b, columns);
    // 5 - 1 * 1 - 2 * 1 = 2 at the ends; the second target was missing already and the third is
    // spoiled by the gap in c1.
    EXPECT_EQ(x, (std::vector<double>{2, NA, NA, 2}));
    // One missing coefficient spoils every target, though the other coefficient and both columns
    // are present at these places.
    const double missing_b[] = {NA, 2};
    std::vector<double> y{5, 5};
    SubtractTermsBackward(2, 2, y.data(), missing_b, columns);
    EXPECT_EQ(y, (std::vector<double>{NA, NA}));
    // No work at all for a count of zero or below.
    std::vector<double> untouched{7};
    SubtractTermsForward(0, 2, untouched.data(), b, columns);
    FillValues(-1, untouched.data(), 0);
    EXPECT_EQ(untouched[0], 7);
}

TEST(Vectors, SwapsAndCopies) {
    std::vector<double> a{1, 2, 3}, b{4, 5, 6};
    SwapValues(3, a.data(), b.data());
    EXPECT_EQ(a, (std::vector<double>{4, 5, 6}));
    CopyValues(2, b.data(), a.data());
    // Two of the three values are copied, so the 3 that the swap left in last place stays.
    EXPECT_EQ(b, (std::vector<double>{4, 5, 3}));
    SwapPackedEntries(b.data(), 1, 3);
    EXPECT_EQ(b, (std::vector<double>{3, 5, 4}));
}

class VectorAllocation : public ::testing::Test {
  protected:
    // The allocators write to the screen and draw on the engine heap, so the output and kernel
    // units are started before each test.
    void SetUp() override {
        fixture::StartOutputUnits();
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
    std::string ScreenText() { return screen.str(); }
    fixture::ScreenCapture screen;
};

TEST_F(VectorAllocation, OversizedOrdersAreRefusedWithALineButNeverShortchanged) {
    // Set before the refusals, so that the check further down shows they leave the status alone.
    CommandStatus = 1;
    auto matrix = new_pcolmat(52);
    auto vector = new_pvector(60);
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(matrix->a.size(), 51u * 51u);
    EXPECT_EQ(vector->v.size(), 51u);
    EXPECT_EQ(ScreenText(),
              " ** ** ERROR: new_pcolmat with order=52 (max=51)\n"
              " ** ** ERROR: new_pvector with length=60 (max=51)\n");
    EXPECT_EQ(CommandStatus, 1);
    auto fine = new_pcolmat(51);
    // Searches for order=51 and not for 51 alone, because the earlier refusal lines contain
    // max=51.
    EXPECT_EQ(ScreenText().find("order=51"), std::string::npos);
    FreeColumnMatrix(matrix);
    FreeParameterVector(vector);
    EXPECT_EQ(matrix, nullptr);
}

TEST_F(VectorAllocation, HeapBlocksAndTheWorkRecordAreReleasedByTheirOwners) {
    // The inner scope ends the life of the triangle, so the comparison after it shows that the
    // destructor gave its space back.
    const std::uint32_t before = HeapFreeSpace();
    {
        real_block triangle = NewRegressionTriangle(10);
        ASSERT_TRUE(triangle);
        // 11 * 12 / 2 = 66 for ten coefficients.
        EXPECT_EQ(triangle.size(), 66);
        integer_block pivots = AllocIntegers(125);
        EXPECT_EQ(pivots.size(), 125);
        EXPECT_FALSE(AllocReals(0));
        // Freed ahead of its owner's end: reset leaves a null pointer, so the destructor does not
        // free the block a second time.
        FreeIntegers(pivots);
        EXPECT_FALSE(pivots);
    }
    EXPECT_EQ(HeapFreeSpace(), before);

    auto whole = NewEquationRecord(false);
    EXPECT_NE(whole->full_ar_lags, nullptr);
    EXPECT_NE(whole->derivatives, nullptr);
    // The flag decides which parts the record gets: with true, the two fields checked here stay
    // null. Each record is freed below with the flag it was made with.
    auto alone = NewEquationRecord(true);
    EXPECT_EQ(alone->full_ma_lags, nullptr);
    EXPECT_EQ(alone->full_coefficients, nullptr);
    FreeEquationRecord(false, whole);
    FreeEquationRecord(true, alone);
    EXPECT_EQ(whole, nullptr);
    EXPECT_EQ(alone, nullptr);
}

}  // namespace
}  // namespace quorin
