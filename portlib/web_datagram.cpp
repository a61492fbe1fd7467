// Base-95 printable fields of the web link's datagrams.
#include "portlib/web_datagram.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t kBase = 95;
constexpr int kDigitZero = 32;     // a digit d is the character d + 32
constexpr int kNegativeMark = 47;  // added to the leading digit of a negative value
constexpr int kNegativeFirst = kDigitZero + kNegativeMark;
constexpr std::int32_t kLongLengthWidth = 3;

// Every pair of base-95 digits, for the five-digit fields that carry the observations.
struct DigitPairs {
    char pair[kBase * kBase][2] = {};
    constexpr DigitPairs() {
        for (std::int64_t i = 0; i < kBase * kBase; ++i) {
            pair[i][0] = static_cast<char>(i / kBase + kDigitZero);
            pair[i][1] = static_cast<char>(i % kBase + kDigitZero);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// Width 1 is the character n + 32; wider integers are base 95, most significant digit
// first, a negative value marked on its leading digit. Digits beyond the width are lost.
inline void format(char* out, std::int32_t value, std::int32_t width) {
    if (width <= 1) {
        // Only the low byte counts; unsigned, a value out of the digit's range cannot overflow.
        out[0] = static_cast<char>(static_cast<std::uint32_t>(value) + kDigitZero);
        return;
    }
    const auto digits = static_cast<std::size_t>(width);
    if (value == std::numeric_limits<std::int32_t>::min()) {
        // Written as a negative zero, which reads back as this value.
        out[0] = static_cast<char>(kNegativeFirst);
        std::memset(out + 1, ' ', digits - 1);
        return;
    }
    const bool negative = value < 0;
    // The magnitude fits 31 bits, and 32-bit division by a constant is cheap.
    auto magnitude = static_cast<std::uint32_t>(negative ? -value : value);
    if (digits == 5) {
        constexpr auto kPair = static_cast<std::uint32_t>(kBase * kBase);
        const std::uint32_t high = magnitude / (kPair * kPair);
        const std::uint32_t rest = magnitude % (kPair * kPair);
        out[0] = static_cast<char>(high + kDigitZero + (negative ? kNegativeMark : 0));
        std::memcpy(out + 1, kDigitPairs.pair[rest / kPair], 2);
        std::memcpy(out + 3, kDigitPairs.pair[rest % kPair], 2);
        return;
    }
    for (std::size_t i = digits; i-- > 0;) {
        out[i] = static_cast<char>(magnitude % kBase + kDigitZero);
        magnitude /= kBase;
    }
    if (negative) out[0] = static_cast<char>(out[0] + kNegativeMark);
}

}  // namespace

void WebDatagram::reset() {
    width_ = 1;
    longLength_ = false;
    explicitLength_ = 0;
}

void WebDatagram::formatDigits(char* out, std::int32_t value, std::int32_t width) {
    format(out, value, width);
}

void WebDatagram::writeDigits(WebByteSink& sink, std::int32_t value, std::int32_t width) {
    constexpr std::int32_t kRoom = 16;
    if (width <= kRoom) {
        char digits[kRoom];
        formatDigits(digits, value, width);
        sink.write(std::string_view(digits, static_cast<std::size_t>(std::max(width, 1))));
        return;
    }
    std::string digits(static_cast<std::size_t>(width), ' ');
    formatDigits(digits.data(), value, width);
    sink.write(digits);
}

std::int32_t WebDatagram::readDigits(WebByteSource& source, std::int32_t width) {
    const auto first = static_cast<int>(static_cast<signed char>(source.get()));
    if (width <= 1) return first - kDigitZero;
    const bool negative = first >= kNegativeFirst;
    std::int64_t magnitude = negative ? first - kNegativeFirst : first - kDigitZero;
    for (std::int32_t i = 1; i < width; ++i) {
        const auto c = static_cast<int>(static_cast<signed char>(source.get()));
        // Kept within 64 bits for any width; the value is taken modulo 2^32 below.
        magnitude = static_cast<std::int64_t>(static_cast<std::uint64_t>(magnitude) * kBase +
                                              static_cast<std::uint64_t>(c - kDigitZero));
    }
    if (negative && magnitude == 0) return std::numeric_limits<std::int32_t>::min();
    const auto bits = static_cast<std::uint32_t>(negative ? -magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
}

void WebDatagram::writeInt(WebByteSink& sink, std::int32_t value) const {
    writeDigits(sink, value, width_);
}

std::int32_t WebDatagram::readInt(WebByteSource& source) const {
    return readDigits(source, width_);
}

std::int32_t WebDatagram::longestText() const {
    // A positive value's leading digit stays below the negative mark.
    return longLength_ ? kNegativeMark * kBase * kBase - 1 : 94;
}

// A text longer than its length field holds is cut to fit, so the reader stays in step.
void WebDatagram::writeText(WebByteSink& sink, std::string_view text) {
    std::int32_t length = explicitLength_ != 0
                              ? explicitLength_
                              : static_cast<std::int32_t>(std::min<std::size_t>(
                                    text.size(), std::numeric_limits<std::int32_t>::max()));
    length = std::clamp(length, 0, longestText());
    writeDigits(sink, length, longLength_ ? kLongLengthWidth : 1);
    longLength_ = false;
    explicitLength_ = 0;
    const auto size = static_cast<std::size_t>(length);
    if (size <= text.size()) {
        sink.write(text.substr(0, size));
        return;
    }
    sink.write(text);
    sink.write(std::string(size - text.size(), ' '));
}

std::int32_t WebDatagram::readLength(WebByteSource& source) {
    const std::int32_t length = readDigits(source, longLength_ ? kLongLengthWidth : 1);
    longLength_ = false;
    return std::max(length, 0);
}

std::string WebDatagram::readText(WebByteSource& source) {
    const std::int32_t length = readLength(source);
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
        text.push_back(source.get());
    return text;
}

void WebDatagram::writeDouble(WebByteSink& sink, double value) const {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
    constexpr std::int32_t kRoom = 16;
    if (width_ > kRoom) {
        writeDigits(sink, low, width_);
        writeDigits(sink, high, width_);
        return;
    }
    // Both halves go out as one run.
    const auto width = static_cast<std::size_t>(std::max(width_, 1));
    char digits[2 * kRoom];
    formatDigits(digits, low, width_);
    formatDigits(digits + width, high, width_);
    sink.write(std::string_view(digits, 2 * width));
}

// A series' observations go out as one run: the halves are formatted straight into it.
void WebDatagram::writeDoubles(WebByteSink& sink, std::span<const double> values) const {
    constexpr std::int32_t kRoom = 16;
    if (width_ > kRoom) {
        for (const double value : values)
            writeDouble(sink, value);
        return;
    }
    const auto width = static_cast<std::size_t>(std::max(width_, 1));
    // Formatted a few hundred at a time into a buffer on the stack.
    constexpr std::size_t kChunk = 256;
    char run[kChunk * 2 * kRoom];
    auto formatAll = [&](std::int32_t digits) {
        for (std::size_t from = 0; from < values.size(); from += kChunk) {
            const std::size_t count = std::min(kChunk, values.size() - from);
            char* out = run;
            for (const double value : values.subspan(from, count)) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                format(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)), digits);
                format(out + width,
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)), digits);
                out += 2 * width;
            }
            sink.write(std::string_view(run, 2 * width * count));
        }
    };
    // The width observations are sent at, spelt out so that its digits are formatted inline.
    if (width_ == 5)
        formatAll(5);
    else
        formatAll(width_);
}

double WebDatagram::readDouble(WebByteSource& source) const {
    const auto low = static_cast<std::uint32_t>(readDigits(source, width_));
    const auto high = static_cast<std::uint32_t>(readDigits(source, width_));
    const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WebDatagram::skip(WebByteSource& source, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        source.get();
}

void WebDatagram::skipText(WebByteSource& source) {
    skip(source, readLength(source));
}
