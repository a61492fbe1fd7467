// Test-only: builds enhanced metafiles record by record, for the records the fixture writer
// cannot make (clipping, bitmaps) and for damaged copies.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace quorin::gfx::testing {

class EmfBuilder {
  public:
    // Frame in 0.01 mm; the reference device has 96 pixels an inch, so with the default
    // mapping a logical unit is a pixel of a 96-dpi picture; 16 object handles.
    EmfBuilder(std::int32_t frame_right = 2540, std::int32_t frame_bottom = 1270);
    // A record of `type` whose body (after the type and size words) is `words`.
    EmfBuilder& Add(std::uint32_t type, std::initializer_list<std::uint32_t> words);
    EmfBuilder& Add(std::uint32_t type, const std::vector<std::uint32_t>& words);
    // An ExtTextOutW record of `text` (ASCII) at (x, y).
    EmfBuilder& TextW(std::int32_t x, std::int32_t y, const std::string& text);
    // The whole file, with the end-of-file record and the header's totals.
    std::vector<std::uint8_t> Bytes() const;

  private:
    std::vector<std::vector<std::uint32_t>> records_;
    std::int32_t frame_right_, frame_bottom_;
};

// The offsets of the records of a sound file, in order.
std::vector<std::size_t> RecordOffsets(const std::vector<std::uint8_t>& bytes);

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace quorin::gfx::testing
