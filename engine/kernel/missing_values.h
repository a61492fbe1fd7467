// Missing values and safe arithmetic: the presence tests, the arithmetic that carries a
// missing operand through to a missing result, and the safe operations that turn a
// floating-point fault into a code and a substitute value. Owns no state; NA itself is the
// start-up constant of kernel/startup.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/engine_base.h"

namespace quorin {

// Fault codes of the safe operations.
enum MathCode : std::uint8_t {
    MathOk = 0,
    MathDivideByZero = 1,
    MathOverflow = 2,  // also range errors and integer overflow
    MathUnderflow = 3,
    MathInvalid = 4,  // any other floating-point fault: ln(-1), sqrt(-1), 0/0, inf-inf
};

// What a faulting result is replaced by (underflow gives 0.0).
inline constexpr double MathSubstitute = 1.0E+38;
// What SafeRound and SafeTrunc give for a value no 64-bit integer can hold.
inline constexpr std::int32_t IntegerSubstitute = 2147483647;

// Presence: a value is missing when it is at or above NA. The first count values are
// scanned up to the first missing one; count 0 (or less) is all present.
inline bool AllPresent(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (values[i] >= NA) return false;
    return true;
}
inline bool AllPresentWith(const double* values, int count, double x) {
    return x < NA && AllPresent(values, count);
}

// NA arithmetic: only an operand exactly equal to NA is missing here, so a value above NA
// takes part in the arithmetic. None of these reports anything.
inline double NaNegate(double x) {
    return x == NA ? NA : 0.0 - x;
}
inline double NaAdd(double first, double second) {
    return first == NA || second == NA ? NA : first + second;
}
inline double NaSubtract(double first, double second) {
    return first == NA || second == NA ? NA : first - second;
}
inline double NaMultiply(double first, double second) {
    return first == NA || second == NA ? NA : first * second;
}
inline double NaDivide(double first, double second) {
    return first == NA || second == NA || second == 0.0 ? NA : first / second;
}
inline double NaSqrt(double x) {
    return x == NA || x < 0.0 ? NA : std::sqrt(x);
}
inline void NaAddProduct(double& accumulator, double first, double second) {
    accumulator =
        accumulator == NA || first == NA || second == NA ? NA : accumulator + first * second;
}
inline void NaSubtractProduct(double& accumulator, double first, double second) {
    accumulator =
        accumulator == NA || first == NA || second == NA ? NA : accumulator - first * second;
}

// 1-based place of element (row, column) of a column-major square array with n rows.
inline constexpr int MatrixIndex(int n, int row, int column) {
    return n * (column - 1) + row;
}

// Stores the substitute value of a fault into result and gives its code.
std::uint8_t MathErrorCode(MathCode fault, double& result);

// Slow paths of the safe operations, reached only with a non-finite result: they decide
// whether the operation itself faulted (a NaN or infinite operand passes through quietly,
// as it would with the hardware's own fault detection) and store the substitute.
namespace detail {
std::uint8_t ArithmeticFault(double& result, double first, double second);
std::uint8_t DivisionFault(double& result, double first, double second);
std::uint8_t ExponentFault(double& result, double x);
std::uint8_t LogarithmFault(double& result, double x);
std::uint8_t SquareRootFault(double& result, double x);

// Keeps the low 32 bits of a whole number that fits 64 bits.
inline std::uint8_t StoreWhole(std::int32_t& result, double whole) {
    if (whole >= -0x1p63 && whole < 0x1p63) [[likely]] {
        result = static_cast<std::int32_t>(static_cast<std::int64_t>(whole));
        return MathOk;
    }
    result = IntegerSubstitute;
    return MathOverflow;
}
}  // namespace detail

// The safe operations. Each stores a result in every case: the operation's value, or on a
// fault the substitute, and gives the fault code. Underflow is not a fault: the rounded
// (zero or denormal) value is delivered with code 0.
inline std::uint8_t SafeAdd(double& result, double first, double second) {
    result = first + second;
    if (std::isfinite(result)) [[likely]]
        return MathOk;
    return detail::ArithmeticFault(result, first, second);
}
inline std::uint8_t SafeSubtract(double& result, double first, double second) {
    result = first - second;
    if (std::isfinite(result)) [[likely]]
        return MathOk;
    return detail::ArithmeticFault(result, first, second);
}
inline std::uint8_t SafeMultiply(double& result, double first, double second) {
    result = first * second;
    if (std::isfinite(result)) [[likely]]
        return MathOk;
    return detail::ArithmeticFault(result, first, second);
}
inline std::uint8_t SafeDivide(double& result, double first, double second) {
    result = first / second;
    if (std::isfinite(result)) [[likely]]
        return MathOk;
    return detail::DivisionFault(result, first, second);
}
inline std::uint8_t SafeLn(double& result, double x) {
    result = std::log(x);
    if (std::isfinite(result)) [[likely]]
        return MathOk;
    return detail::LogarithmFault(result, x);
}
inline std::uint8_t SafeExp(double& result, double x) {
    result = std::exp(x);
    if (std::isfinite(result)) [[likely]]
        return MathOk;
    return detail::ExponentFault(result, x);
}
inline std::uint8_t SafeSqrt(double& result, double x) {
    if (x >= 0.0) [[likely]] {
        result = std::sqrt(x);
        return MathOk;
    }
    return detail::SquareRootFault(result, x);
}

// Nearest integer, halves to the even neighbour; and the integer part towards zero. A value
// that fits 64 bits but not 32 keeps the low 32 bits; one that does not fit 64 bits (or a
// NaN) gives 2147483647 and code 2.
inline std::uint8_t SafeRound(std::int32_t& result, double x) {
    return detail::StoreWhole(result, std::nearbyint(x));
}
inline std::uint8_t SafeTrunc(std::int32_t& result, double x) {
    return detail::StoreWhole(result, std::trunc(x));
}

}  // namespace quorin
