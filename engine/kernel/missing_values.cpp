// Fault paths of the safe operations. The engine never enables floating-point traps: a
// fault is recognised from the operands and the non-finite result, which is what the
// hardware would have raised (an infinite or NaN operand propagates without a fault).
#include "kernel/missing_values.h"

namespace quorin {

std::uint8_t MathErrorCode(MathCode fault, double& result) {
    switch (fault) {
        case MathOk:
            return MathOk;
        case MathUnderflow:
            result = 0.0;
            return MathUnderflow;
        case MathDivideByZero:
        case MathOverflow:
            result = MathSubstitute;
            return fault;
        case MathInvalid:
            break;
    }
    result = MathSubstitute;
    return MathInvalid;
}

namespace detail {

std::uint8_t ArithmeticFault(double& result, double first, double second) {
    if (std::isnan(first) || std::isnan(second)) return MathOk;
    // A NaN made from numbers is invalid (inf - inf, 0 * inf); an infinite result overflowed
    // only when both operands were finite.
    if (std::isnan(result)) return MathErrorCode(MathInvalid, result);
    if (std::isinf(first) || std::isinf(second)) return MathOk;
    return MathErrorCode(MathOverflow, result);
}

std::uint8_t DivisionFault(double& result, double first, double second) {
    if (second == 0.0 && std::isfinite(first))
        return MathErrorCode(first == 0.0 ? MathInvalid : MathDivideByZero, result);
    if (std::isnan(first) || std::isnan(second)) return MathOk;
    // inf/inf is invalid; inf/finite is exact.
    if (std::isinf(first)) {
        if (std::isinf(second)) return MathErrorCode(MathInvalid, result);
        return MathOk;
    }
    return MathErrorCode(MathOverflow, result);
}

std::uint8_t ExponentFault(double& result, double x) {
    if (!std::isfinite(x)) return MathOk;
    return MathErrorCode(MathOverflow, result);
}

std::uint8_t LogarithmFault(double& result, double x) {
    if (x == 0.0) return MathErrorCode(MathDivideByZero, result);
    if (x < 0.0) return MathErrorCode(MathInvalid, result);
    return MathOk;  // NaN or +inf
}

std::uint8_t SquareRootFault(double& result, double x) {
    if (x < 0.0) return MathErrorCode(MathInvalid, result);
    result = x;  // NaN
    return MathOk;
}

}  // namespace detail
}  // namespace quorin
