// The byte writer beside the graph file reader: every item kind of a graph file appended to a
// growing buffer, little-endian, with no alignment. A value that its item cannot hold (a text
// of more than 255 characters) is refused by the writer's caller before it gets here; the
// writer keeps the lowest byte of what it is given.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorin::graph {

class GraFileWriter {
  public:
    void Byte(std::uint8_t value) { bytes_.push_back(value); }
    void Int16(std::int16_t value);
    void Int32(std::int32_t value);
    void Single(float value);
    // A length byte and the characters; at most 255 are written.
    void CountedString(std::string_view text);
    // Four characters, cut or padded with blanks.
    void FixedText(std::string_view text);
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace quorin::graph
