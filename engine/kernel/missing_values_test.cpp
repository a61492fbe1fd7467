/*
 * Checks arithmetic on doubles under two separate conventions. In the first, a missing number is
 * the reserved finite value NA, and the Na functions return NA for a missing operand, a zero
 * divisor or a negative square root. In the second, the Safe functions return a status code and
 * write their answer through a reference, putting a fixed substitute there on a fault. Most tests
 * walk a table of cases, start the output from a value that no row expects, and compare code and
 * result. The tests share no mutable state, so their order does not matter.
 */
#include "kernel/missing_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace quorin {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(MissingValues, NaHasItsReservedBitPattern) {
    // The pattern is that of 1.0E+15, an ordinary finite double. Unlike a NaN it equals itself,
    // which is why the tests below can compare results with NA through EXPECT_EQ.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(NA), 0x430C6BF526340000u);
}

TEST(MissingValues, PresenceCountsEverythingAtOrAboveNaAsMissing) {
    // 1.5E+15 is not NA itself but lies above it, so a count of 3 finds a missing value while a
    // count of 2 stops before it.
    const double values[] = {1.0, 2.0, 1.5E+15};
    EXPECT_FALSE(AllPresent(values, 3));
    EXPECT_TRUE(AllPresent(values, 2));
    EXPECT_TRUE(AllPresent(values, 0));
    // The comparison is signed: large negative numbers, even NA's own negation, count as present.
    const double negative[] = {-1.0E+300, -NA};
    EXPECT_TRUE(AllPresent(negative, 2));
    const double at_na[] = {NA};
    EXPECT_FALSE(AllPresent(at_na, 1));
}

TEST(MissingValues, PresenceStopsAtTheCount) {
    const double values[] = {1.0, NA};
    EXPECT_TRUE(AllPresent(values, 1));
}

TEST(MissingValues, AllPresentWithTestsTheExtraValueFirst) {
    // With a count of 0 the array may be null, and the extra value alone decides the answer.
    EXPECT_TRUE(AllPresentWith(nullptr, 0, 3.0));
    EXPECT_FALSE(AllPresentWith(nullptr, 0, NA));
    EXPECT_FALSE(AllPresentWith(nullptr, 0, 2.0E+15));
    const double values[] = {1.0, NA};
    EXPECT_FALSE(AllPresentWith(values, 2, 3.0));
    EXPECT_TRUE(AllPresentWith(values, 1, 3.0));
}

TEST(MissingValues, NaArithmeticPropagatesOnlyTheExactNa) {
    // The arithmetic is narrower than the presence test: 1.5E+15 counts as missing for AllPresent,
    // yet here it is added like any other number.
    EXPECT_EQ(NaAdd(1.5E+15, 1.0), 1.5E+15 + 1.0);
    EXPECT_EQ(NaAdd(NA, 1.0), NA);
    EXPECT_EQ(NaAdd(1.0, NA), NA);
    EXPECT_EQ(NaAdd(1.0, 2.0), 3.0);
    EXPECT_EQ(NaSubtract(1.0, 3.0), -2.0);
    EXPECT_EQ(NaSubtract(NA, 3.0), NA);
    EXPECT_EQ(NaSubtract(3.0, NA), NA);
    EXPECT_EQ(NaMultiply(2.0, 3.0), 6.0);
    // A missing factor wins even over zero, so the product is NA and not 0.
    EXPECT_EQ(NaMultiply(0.0, NA), NA);
    EXPECT_EQ(NaNegate(NA), NA);
    EXPECT_EQ(NaNegate(2.0), -2.0);
    // Negating -1.0E+15 lands exactly on NA, so a present value turns into a missing one.
    EXPECT_EQ(NaNegate(-NA), NA);
}

TEST(MissingValues, NaNegateOfZeroIsPositiveZero) {
    // The sign bit is tested because -0.0 == 0.0 holds, so EXPECT_EQ could not tell the two zeros
    // apart. A plain unary minus would give -0.0.
    EXPECT_FALSE(std::signbit(NaNegate(0.0)));
}

TEST(MissingValues, NaDivideGivesNaForAZeroDivisor) {
    EXPECT_EQ(NaDivide(5.0, 0.0), NA);
    EXPECT_EQ(NaDivide(5.0, -0.0), NA);
    EXPECT_EQ(NaDivide(NA, 2.0), NA);
    EXPECT_EQ(NaDivide(2.0, NA), NA);
    EXPECT_EQ(NaDivide(0.0, 5.0), 0.0);
    EXPECT_EQ(NaDivide(6.0, 3.0), 2.0);
}

TEST(MissingValues, NaSqrtGivesNaForANegativeValue) {
    EXPECT_EQ(NaSqrt(-1.0), NA);
    EXPECT_EQ(NaSqrt(0.0), 0.0);
    EXPECT_EQ(NaSqrt(NA), NA);
    EXPECT_EQ(NaSqrt(9.0), 3.0);
}

// The first row gives 1 + 2 * 3 = 7 and 1 - 2 * 3 = -5. The others place NA in each of the three
// inputs in turn, including the accumulator, so a total that has become missing stays missing.
TEST(MissingValues, AccumulatingProductsBecomeNaOnAnyMissingTerm) {
    struct Case {
        double accumulator, first, second, sum, difference;
    };
    const Case cases[] = {
        {1.0, 2.0, 3.0, 7.0, -5.0},
        {1.0, 2.0, NA, NA, NA},
        {1.0, NA, 2.0, NA, NA},
        {NA, 2.0, 3.0, NA, NA},
    };
    for (const Case& c : cases) {
        // Both functions update their first argument in place, so each starts from its own copy of
        // the accumulator.
        double a = c.accumulator;
        NaAddProduct(a, c.first, c.second);
        EXPECT_EQ(a, c.sum) << c.accumulator << ' ' << c.first << ' ' << c.second;
        double s = c.accumulator;
        NaSubtractProduct(s, c.first, c.second);
        EXPECT_EQ(s, c.difference) << c.accumulator << ' ' << c.first << ' ' << c.second;
    }
}

TEST(MissingValues, MatrixIndexIsColumnMajor) {
    // Indices are 1-based, with the row count first: row 2, column 3 of a 3-row matrix is (3 - 1)
    // * 3 + 2 = 8. Row-major order would give 6 for a 3 by 3 matrix.
    EXPECT_EQ(MatrixIndex(3, 2, 3), 8);
    EXPECT_EQ(MatrixIndex(3, 1, 1), 1);
    // The result, 16129, is far beyond a signed byte although each argument fits in one.
    EXPECT_EQ(MatrixIndex(127, 127, 127), 127 * 127);
}

enum Op { Add, Subtract, Multiply, Divide };

struct BinaryCase {
    Op op;
    double first, second;
    std::uint8_t code;
    double result;  // NaN: a NaN is expected
};

// Lets one table drive the four operations. The result goes through the reference and the fault
// code is returned; 255 is reached only for an op outside the enumeration and differs from the
// fault codes 1 to 4.
std::uint8_t Apply(Op op, double& result, double first, double second) {
    switch (op) {
        case Add:
            return SafeAdd(result, first, second);
        case Subtract:
            return SafeSubtract(result, first, second);
        case Multiply:
            return SafeMultiply(result, first, second);
        case Divide:
            return SafeDivide(result, first, second);
    }
    return 255;
}

// The substitute is +1.0E+38 whatever sign the true result would have, as -1.0 / 0.0 shows. 0.0 /
// 0.0 is invalid rather than a division by zero, while an infinity or a NaN divided by zero is no
// fault at all.
TEST(SafeArithmetic, FaultsBecomeCodesAndSubstitutes) {
    const BinaryCase cases[] = {
        {Add, 1.0, 2.0, MathOk, 3.0},
        {Subtract, 1.0, 2.0, MathOk, -1.0},
        {Multiply, 3.0, 2.0, MathOk, 6.0},
        {Divide, 1.0, 4.0, MathOk, 0.25},
        {Divide, 1.0, 0.0, MathDivideByZero, 1.0E+38},
        {Divide, -1.0, 0.0, MathDivideByZero, 1.0E+38},
        {Divide, 0.0, 0.0, MathInvalid, 1.0E+38},
        {Divide, 1.0E+300, 1.0E-300, MathOverflow, 1.0E+38},
        {Multiply, 1.0E+300, 1.0E+300, MathOverflow, 1.0E+38},
        {Multiply, -1.0E+300, 1.0E+300, MathOverflow, 1.0E+38},
        {Add, 1.7E+308, 1.7E+308, MathOverflow, 1.0E+38},
        {Subtract, -1.7E+308, 1.7E+308, MathOverflow, 1.0E+38},
        // Underflow is not a fault: the rounded value is delivered.
        {Multiply, 1.0E-300, 1.0E-300, MathOk, 0.0},
        {Divide, 1.0E-300, 1.0E+300, MathOk, 0.0},
        // Arithmetic on infinities is exact unless it has no value.
        {Add, Inf, 1.0, MathOk, Inf},
        {Subtract, Inf, Inf, MathInvalid, 1.0E+38},
        {Multiply, Inf, 0.0, MathInvalid, 1.0E+38},
        {Divide, Inf, Inf, MathInvalid, 1.0E+38},
        {Divide, Inf, 0.0, MathOk, Inf},
        {Divide, Inf, 2.0, MathOk, Inf},
        // A quiet NaN passes through.
        {Add, NaN, 1.0, MathOk, NaN},
        {Divide, NaN, 0.0, MathOk, NaN},
        {Divide, 1.0, NaN, MathOk, NaN},
    };
    for (const BinaryCase& c : cases) {
        // No row expects 12345.0, so an operation that leaves the result unwritten fails the
        // comparison.
        double result = 12345.0;
        std::uint8_t code = Apply(c.op, result, c.first, c.second);
        EXPECT_EQ(code, c.code) << c.op << ' ' << c.first << ' ' << c.second;
        // A NaN is unequal even to itself, so such rows need isnan in place of EXPECT_EQ.
        if (std::isnan(c.result))
            EXPECT_TRUE(std::isnan(result)) << c.op << ' ' << c.first << ' ' << c.second;
        else
            EXPECT_EQ(result, c.result) << c.op << ' ' << c.first << ' ' << c.second;
    }
}

// The product, about 1.0E-320, is below the smallest normal double but still representable as a
// denormal. The test fails if denormals are flushed to zero.
TEST(SafeArithmetic, UnderflowDeliversTheDenormal) {
    double result = 1.0;
    EXPECT_EQ(SafeMultiply(result, 1.0E-160, 1.0E-160), MathOk);
    EXPECT_GT(result, 0.0);
    EXPECT_LT(result, std::numeric_limits<double>::min());
}

TEST(SafeArithmetic, FunctionsFaultOutsideTheirDomain) {
    struct Case {
        std::uint8_t (*fn)(double&, double);
        // Identifies the function in failure messages, where its pointer would say little.
        const char* name;
        double x;
        std::uint8_t code;
        double result;
    };
    // Both zeros are a pole for ln, while anything below them is invalid. An infinite argument to
    // exp gives an exact infinity without a fault, whereas 1000.0 is finite and overflows.
    const Case cases[] = {
        {SafeLn, "ln", 1.0, MathOk, 0.0},
        {SafeLn, "ln", 0.0, MathDivideByZero, 1.0E+38},
        {SafeLn, "ln", -0.0, MathDivideByZero, 1.0E+38},
        {SafeLn, "ln", -1.0, MathInvalid, 1.0E+38},
        {SafeLn, "ln", -Inf, MathInvalid, 1.0E+38},
        {SafeLn, "ln", Inf, MathOk, Inf},
        {SafeExp, "exp", 0.0, MathOk, 1.0},
        {SafeExp, "exp", 1000.0, MathOverflow, 1.0E+38},
        {SafeExp, "exp", -1000.0, MathOk, 0.0},
        {SafeExp, "exp", -Inf, MathOk, 0.0},
        {SafeExp, "exp", Inf, MathOk, Inf},
        {SafeSqrt, "sqrt", 4.0, MathOk, 2.0},
        {SafeSqrt, "sqrt", 0.0, MathOk, 0.0},
        {SafeSqrt, "sqrt", -1.0, MathInvalid, 1.0E+38},
        {SafeSqrt, "sqrt", -Inf, MathInvalid, 1.0E+38},
    };
    for (const Case& c : cases) {
        double result = 12345.0;
        EXPECT_EQ(c.fn(result, c.x), c.code) << c.name << ' ' << c.x;
        EXPECT_EQ(result, c.result) << c.name << ' ' << c.x;
    }
    // NaN inputs stay out of the table because its EXPECT_EQ on the result could not match a NaN.
    double result = 0.0;
    EXPECT_EQ(SafeLn(result, NaN), MathOk);
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(SafeSqrt(result, NaN), MathOk);
    EXPECT_TRUE(std::isnan(result));
}

TEST(SafeArithmetic, RoundingToIntegers) {
    struct Case {
        bool round;
        double x;
        std::uint8_t code;
        std::int32_t result;
    };
    // Ties round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Overflow is judged against 64
    // bits, so 2^63 faults but -2^63 does not, and its low 32 bits are 0. The overflow substitute
    // is 2147483647 even for negative input and NaN.
    const Case cases[] = {
        {true, 2.5, MathOk, 2},
        {true, 3.5, MathOk, 4},
        {true, -2.5, MathOk, -2},
        {true, 2.4, MathOk, 2},
        {true, -2.6, MathOk, -3},
        {false, -2.7, MathOk, -2},
        {false, 2.7, MathOk, 2},
        {false, 1.0E+30, MathOverflow, 2147483647},
        {true, -1.0E+30, MathOverflow, 2147483647},
        {false, 0x1p63, MathOverflow, 2147483647},
        {false, Inf, MathOverflow, 2147483647},
        {true, NaN, MathOverflow, 2147483647},
        // Fits 64 bits but not 32: the low 32 bits.
        {false, 4294967296.0 + 5.0, MathOk, 5},
        {false, 2147483648.0, MathOk, -2147483647 - 1},
        {true, -0x1p63, MathOk, 0},
    };
    for (const Case& c : cases) {
        std::int32_t result = 99;
        std::uint8_t code = c.round ? SafeRound(result, c.x) : SafeTrunc(result, c.x);
        EXPECT_EQ(code, c.code) << (c.round ? "round " : "trunc ") << c.x;
        EXPECT_EQ(result, c.result) << (c.round ? "round " : "trunc ") << c.x;
    }
}

TEST(SafeArithmetic, MathErrorCodeStoresTheSubstitute) {
    struct Case {
        MathCode fault;
        std::uint8_t code;
        double result;
    };
    // Pins the numeric value of each fault code. Underflow maps to code 3 and 0.0 here, although
    // SafeMultiply and SafeDivide report MathOk when a result underflows.
    const Case cases[] = {
        {MathDivideByZero, 1, 1.0E+38},
        {MathOverflow, 2, 1.0E+38},
        {MathUnderflow, 3, 0.0},
        {MathInvalid, 4, 1.0E+38},
    };
    for (const Case& c : cases) {
        double result = 7.0;
        EXPECT_EQ(MathErrorCode(c.fault, result), c.code);
        EXPECT_EQ(result, c.result);
    }
}

}  // namespace
}  // namespace quorin
