/*
 * Decodes graph file items from a byte span, with every read going through one bounds check that
 * also advances the position. The first failure closes that gate, so later reads get no bytes and
 * return their neutral values. Callers can therefore read a run of items and check the state once
 * afterwards.
 */
#include "graph/renderer/file/gra_file_reader.h"

#include <bit>
#include <cstring>

namespace quorin::graph {
namespace {

constexpr std::int16_t kNotSet16 = 0x7FFF;
constexpr float kFifteenth = 0.06666667f;
constexpr float kNotSetSingle = 1.0E+15f;

}  // namespace

// Keeps the position within the span, so the subtraction can't wrap; adding n to the position
// instead could overflow. A short item moves the position to the end, and none of its bytes are
// handed out.
const std::uint8_t* GraFileReader::Take(std::size_t n) {
    if (!Good()) return nullptr;
    if (n > bytes_.size() - at_) {
        at_ = bytes_.size();
        Fail(kGraFileShort);
        return nullptr;
    }
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
}

void GraFileReader::Fail(int code) {
    if (code_ == kGraFileGood) code_ = code;
}

void GraFileReader::ReadHeader() {
    const std::string header = FixedText();
    if (!Good()) return;
    if (header == "1.50") {
        minor_ = 0;
    } else if (header == "2.00") {
        const std::int16_t minor = Int16();
        // A failed read also gives 0, which would otherwise pass for a real minor version.
        if (!Good()) return;
        // A newer file is refused whole rather than read in part.
        if (minor > kGraNewestMinor) {
            Fail(kGraFileTooNew);
            return;
        }
        minor_ = minor;
    } else {
        Fail(kGraFileBadValue);
    }
}

std::uint8_t GraFileReader::Byte() {
    const std::uint8_t* p = Take(1);
    return p ? *p : 0;
}

std::int16_t GraFileReader::Int16() {
    const std::uint8_t* p = Take(2);
    if (!p) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

std::int32_t GraFileReader::Int32() {
    const std::uint8_t* p = Take(4);
    if (!p) return 0;
    // Each byte is widened before its shift, since a high byte shifted by 24 as a signed int could
    // reach the sign bit.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

float GraFileReader::Single() {
    const std::uint8_t* p = Take(4);
    if (!p) return 0;
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return std::bit_cast<float>(bits);
}

std::string GraFileReader::CountedString() {
    // If the length can't be read it is 0, and the closed gate then still gives an empty string.
    const std::uint8_t n = Byte();
    const std::uint8_t* p = Take(n);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string GraFileReader::FixedText() {
    const std::uint8_t* p = Take(4);
    if (!p) return "    ";
    const std::size_t n = ::strnlen(reinterpret_cast<const char*>(p), 4);
    return std::string(reinterpret_cast<const char*>(p), n);
}

bool GraFileReader::Boolean() {
    return Byte() != 0;
}

float GraFileReader::Size() {
    const std::int16_t n = Int16();
    // A failed read gives size 0 here, not the default. A stored 30 gives 2.0.
    if (n == kNotSet16) return 2.6666667f;
    return static_cast<float>(n) * kFifteenth;
}

std::optional<float> GraFileReader::OptionalSize() {
    const std::int16_t n = Int16();
    // The state check keeps the 0 of a failed read from passing as a stored size of 0.
    if (!Good() || n == kNotSet16) return std::nullopt;
    return static_cast<float>(n) * kFifteenth;
}

float GraFileReader::Scale() {
    const std::uint8_t b = Byte();
    if (b > 1) Fail(kGraFileBadValue);
    return b == 1 ? 2.0f : 1.0f;
}

std::optional<bool> GraFileReader::OptionalBoolean() {
    const std::uint8_t b = Byte();
    if (!Good() || b == 255) return std::nullopt;
    return b != 0;
}

std::optional<float> GraFileReader::OptionalSingle() {
    const float v = Single();
    if (!Good() || v == kNotSetSingle) return std::nullopt;
    return v;
}

std::optional<GraDate> GraFileReader::Date() {
    const std::int16_t year = Int16();
    const std::int16_t month = Int16();
    const std::int16_t day = Int16();
    // Tested after all three fields are read, so a missing date still takes its six bytes and the
    // next item stays aligned.
    if (!Good() || year == 0) return std::nullopt;
    return GraDate{year + 1900, month, day};
}

void GraFileReader::Skip(std::size_t n) {
    Take(n);
}

}  // namespace quorin::graph
