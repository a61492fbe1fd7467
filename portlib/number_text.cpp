// Number to text of the runtime. Reals are written digit by digit in extended precision so
// that the rounding of the last decimal follows the value the caller passed.

#include "portlib/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Copies `text` padded to `width` (front when `right`) into the buffer, or "*" in all
// size - 1 places when it does not fit.
void Place(const std::string& text, std::int32_t width, bool right, char* buffer,
           std::int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    const auto room = static_cast<std::size_t>(size - 1);
    if (text.size() > room) {
        std::memset(buffer, '*', room);
        buffer[room] = '\0';
        return;
    }
    const std::size_t padded =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(width, 0)), text.size(), room);
    const std::size_t blanks = padded - text.size();
    std::string out = right ? std::string(blanks, ' ') + text : text + std::string(blanks, ' ');
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
}

void Stars(char* buffer, std::int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    std::memset(buffer, '*', static_cast<std::size_t>(size - 1));
    buffer[size - 1] = '\0';
}

}  // namespace

extern "C" {

void EncInt(std::int32_t value, std::int32_t width, char* buffer, std::int32_t size) {
    Place(std::to_string(value), width, true, buffer, size);
}

void EncReal(double value, std::int32_t width, std::int32_t decimals, char* buffer,
             std::int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    decimals = std::max(decimals, 0);
    // Such values never fit, and scaling them down by tens would not end.
    if (!std::isfinite(value) || decimals >= size) return Stars(buffer, size);
    std::string text;
    long double v = value;
    if (!(v >= 0)) {
        text += '-';
        v = -v;
    }
    long double half = 0.5L;
    for (std::int32_t i = 0; i < decimals; ++i)
        half *= 0.1L;
    v += half;
    std::int32_t integerDigits = 1;
    while (v >= 10) {
        v *= 0.1L;
        ++integerDigits;
    }
    const std::int64_t needed =
        static_cast<std::int64_t>(text.size()) + integerDigits + (decimals > 0 ? 1 : 0) + decimals;
    if (needed > size - 1) return Stars(buffer, size);
    auto nextDigit = [&v]() {
        const int digit = std::min(static_cast<int>(v), 9);
        v = (v - digit) * 10;
        return static_cast<char>('0' + digit);
    };
    for (std::int32_t i = 0; i < integerDigits; ++i)
        text += nextDigit();
    if (decimals > 0) text += '.';
    for (std::int32_t i = 0; i < decimals; ++i)
        text += nextDigit();
    const std::int32_t absWidth = width == INT32_MIN ? INT32_MAX : std::abs(width);
    Place(text, absWidth, width >= 0, buffer, size);
}

}  // extern "C"
