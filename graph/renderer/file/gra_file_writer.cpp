/*
 * Turns numbers and texts into bytes at the end of one buffer. Numbers are taken apart with
 * shifts, low byte first, so the result is the same on a machine of either byte order.
 */
#include "graph/renderer/file/gra_file_writer.h"

#include <algorithm>
#include <bit>

namespace quorin::graph {

void GraFileWriter::Int16(std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void GraFileWriter::Int32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // 0x00563412 is stored as 12 34 56 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

void GraFileWriter::Single(float value) {
    Int32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

void GraFileWriter::CountedString(std::string_view text) {
    // A text of 300 characters becomes the length byte 255 and its first 255 characters.
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    bytes_.push_back(static_cast<std::uint8_t>(n));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

void GraFileWriter::FixedText(std::string_view text) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes_.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

}  // namespace quorin::graph
