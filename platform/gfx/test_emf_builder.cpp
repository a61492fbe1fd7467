// Test-only metafile builder (see the header).
#include "platform/gfx/test_emf_builder.h"

namespace quorin::gfx::testing {

EmfBuilder::EmfBuilder(std::int32_t frame_right, std::int32_t frame_bottom)
    : frame_right_(frame_right), frame_bottom_(frame_bottom) {}

EmfBuilder& EmfBuilder::Add(std::uint32_t type, std::initializer_list<std::uint32_t> words) {
    // The explicit vector selects the other overload; passing the list on as it is would call this
    // one again.
    return Add(type, std::vector<std::uint32_t>(words));
}

EmfBuilder& EmfBuilder::Add(std::uint32_t type, const std::vector<std::uint32_t>& words) {
    // The size counts the type and size words too: three body words give 8 + 4 * 3 = 20 bytes.
    // Bodies consist of whole words, so records stay aligned to four bytes.
    std::vector<std::uint32_t> record{type, static_cast<std::uint32_t>(8 + 4 * words.size())};
    record.insert(record.end(), words.begin(), words.end());
    records_.push_back(std::move(record));
    return *this;
}

EmfBuilder& EmfBuilder::TextW(std::int32_t x, std::int32_t y, const std::string& text) {
    // bounds, graphics mode, scales, then the text block: reference, count, string offset,
    // options, box, spacing offset; the string follows at 76, the spacing after it.
    const std::uint32_t n = static_cast<std::uint32_t>(text.size());
    // Two bytes a character, rounded up to whole words: 3 characters take 6 bytes and so 2 words.
    const std::uint32_t string_words = (n * 2 + 3) / 4;
    // These 17 words and the 8 bytes before them make 76, where the string begins. Offsets count
    // from the start of the record; with 3 characters the spacing starts at 76 + 8 = 84. Adding a
    // word here would shift both.
    std::vector<std::uint32_t> w{
        0, 0,  0, 0, 1, 0, 0, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
        n, 76, 0, 0, 0, 0, 0, 76 + string_words * 4};
    std::vector<std::uint16_t> units(text.begin(), text.end());
    // Fills an odd character count up with a zero unit, so the loop below can take units in pairs.
    // The first of each pair goes into the low half, as the file is little-endian.
    units.resize(string_words * 2, 0);
    for (std::size_t i = 0; i < units.size(); i += 2)
        w.push_back(units[i] | static_cast<std::uint32_t>(units[i + 1]) << 16);
    // One advance width a character, 10 logical units each whatever the font.
    for (std::uint32_t i = 0; i < n; ++i)
        w.push_back(10);
    return Add(84, w);
}

// Works on copies, so it can be called again after more records were added. The byte, record and
// handle totals are zero in this header at first and filled in once the record list is complete.
std::vector<std::uint8_t> EmfBuilder::Bytes() const {
    // type, size, bounds, frame, signature, version, bytes, records, handles, description
    // (count, offset), palette entries, device pixels and millimetres, pixel format, micrometres
    const std::vector<std::uint32_t> words{1,
                                           108,
                                           0,
                                           0,
                                           99,
                                           49,
                                           0,
                                           0,
                                           static_cast<std::uint32_t>(frame_right_),
                                           static_cast<std::uint32_t>(frame_bottom_),
                                           0x464D4520,
                                           0x10000,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           1024,
                                           768,
                                           320,
                                           240,
                                           0,
                                           0,
                                           0,
                                           320000,
                                           240000};
    std::vector<std::vector<std::uint32_t>> all{words};
    all.insert(all.end(), records_.begin(), records_.end());
    // The closing record holds no palette entries, and its last word repeats its own size of 20
    // bytes.
    all.push_back({14, 20, 0, 16, 20});
    std::uint32_t total = 0;
    for (const auto& r : all)
        total += static_cast<std::uint32_t>(r.size() * 4);
    // Set after the closing record is added, because the totals include it and the header: a
    // builder without records gives 108 + 20 = 128 bytes in 2 records.
    all[0][12] = total;
    all[0][13] = static_cast<std::uint32_t>(all.size());
    all[0][14] = 16;
    std::vector<std::uint8_t> bytes;
    // Shifting puts the low byte first on every host, whatever its own byte order.
    for (const auto& r : all)
        for (const std::uint32_t v : r)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return bytes;
}

// Overwrites four bytes in place and never grows the buffer, so offset + 3 must lie inside it.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would run into the sign bit.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Steps from record to record by the size word and stops after listing the closing record, type
// 14. For a builder without records the result is 0 and 108. The sizes are taken as they are, so
// offsets must be collected before a copy is damaged.
std::vector<std::size_t> RecordOffsets(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        offsets.push_back(at);
        if (GetU32(bytes, at) == 14) break;
        at += GetU32(bytes, at + 4);
    }
    return offsets;
}

}  // namespace quorin::gfx::testing
