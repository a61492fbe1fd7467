// Byte-exact reading and writing of the renderer's boundary records.
#include "graph/renderer/frame/gra_records.h"

#include <algorithm>
#include <bit>

namespace quorin::graph {
// The low byte comes first, and the final cast brings back the sign: FE FF gives 0xFFFE, which
// becomes -2. The caller must keep `at` + 1 inside the span, since no index is checked here.
std::int16_t RecordReader::Int16(std::size_t at) const {
    return static_cast<std::int16_t>(bytes_[at] | (bytes_[at + 1] << 8));
}

// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a high byte moved up
// by 24 could run into the sign bit. 00 00 20 40 gives 0x40200000, which is 2.5.
float RecordReader::Single(std::size_t at) const {
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes_[at]) |
                               static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    // Every bit pattern is accepted, NaN and infinity included, so range checks are left to the
    // users of the record.
    return std::bit_cast<float>(bits);
}

std::string RecordReader::Text(std::size_t at, std::size_t size) const {
    std::string text;
    // Written as i + 1 < size so that a size of 0 gives empty text instead of wrapping round. A
    // 255-byte field without a terminator gives 254 characters.
    for (std::size_t i = 0; i + 1 < size && bytes_[at + i] != 0; ++i)
        text.push_back(static_cast<char>(bytes_[at + i]));
    return text;
}

void RecordWriter::PutInt16(std::size_t at, std::int16_t value) {
    // The unsigned copy makes the shift bring in zeros: -2 becomes 0xFFFE and is stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    bytes_[at] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes_[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

void RecordWriter::PutSingle(std::size_t at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void RecordWriter::PutText(std::size_t at, std::size_t size, std::string_view text) {
    // `size` must be at least 1, or size - 1 wraps round. A text of 300 in a field of 255 is cut
    // to 254, and the terminator takes the last byte.
    const std::size_t n = std::min(text.size(), size - 1);
    for (std::size_t i = 0; i < n; ++i)
        bytes_[at + i] = static_cast<std::uint8_t>(text[i]);
    bytes_[at + n] = 0;
}

// Values are taken as they stand, so a Gray of 5 stays 5 here. Bytes 2, 3 and 275 are filler and
// are skipped.
GraOptions GraOptions::Read(std::span<const std::uint8_t, kSize> bytes) {
    const RecordReader r(bytes);
    GraOptions o;
    o.Gray = r.Int16(0);
    o.LineWeight = r.Single(4);
    o.FullSize = r.Int16(8);
    o.RetainAspect = r.Int16(10);
    o.Format = r.Int16(12);
    o.PrinterMetafile = r.Int16(14);
    o.LineEnd = r.Int16(16);
    o.LineJoin = r.Int16(18);
    o.Path = r.Text(20, kPathSize);
    return o;
}

// The offsets must match those in Read, as each function carries its own copy.
void GraOptions::Write(std::span<std::uint8_t, kSize> bytes) const {
    RecordWriter w(bytes);
    w.PutInt16(0, Gray);
    w.PutSingle(4, LineWeight);
    w.PutInt16(8, FullSize);
    w.PutInt16(10, RetainAspect);
    w.PutInt16(12, Format);
    w.PutInt16(14, PrinterMetafile);
    w.PutInt16(16, LineEnd);
    w.PutInt16(18, LineJoin);
    w.PutText(20, kPathSize, Path);
}

GraDefaults GraDefaults::Read(std::span<const std::uint8_t, kSize> bytes) {
    const RecordReader r(bytes);
    GraDefaults d;
    d.Width = r.Single(0);
    d.Height = r.Single(4);
    d.DefaultFont = r.Int16(8);
    d.FilledBoxBlackEdge = r.Int16(10);
    d.MajorTickSize = r.Single(12);
    d.MinorTickSize = r.Single(16);
    d.LegendJustify = r.Int16(20);
    d.LegendIconSize = r.Single(24);
    return d;
}

// Bytes 22 and 23 are filler between the justification and the icon size.
void GraDefaults::Write(std::span<std::uint8_t, kSize> bytes) const {
    RecordWriter w(bytes);
    w.PutSingle(0, Width);
    w.PutSingle(4, Height);
    w.PutInt16(8, DefaultFont);
    w.PutInt16(10, FilledBoxBlackEdge);
    w.PutSingle(12, MajorTickSize);
    w.PutSingle(16, MinorTickSize);
    w.PutInt16(20, LegendJustify);
    w.PutSingle(24, LegendIconSize);
}

GraBatchOutput GraBatchOutput::Read(std::span<const std::uint8_t, kSize> bytes) {
    const RecordReader r(bytes);
    GraBatchOutput b;
    b.Display = r.Int16(0);
    b.Print = r.Int16(2);
    b.ToFile = r.Int16(4);
    // The name fills bytes 6 to 260; byte 261 is filler, so the next field starts at 262.
    b.OutputFile = r.Text(6, kFileSize);
    b.HoldSeconds = r.Int16(262);
    b.Width = r.Single(264);
    b.Height = r.Single(268);
    b.Orientation = r.Int16(272);
    return b;
}

void GraBatchOutput::Write(std::span<std::uint8_t, kSize> bytes) const {
    RecordWriter w(bytes);
    w.PutInt16(0, Display);
    w.PutInt16(2, Print);
    w.PutInt16(4, ToFile);
    w.PutText(6, kFileSize, OutputFile);
    w.PutInt16(262, HoldSeconds);
    w.PutSingle(264, Width);
    w.PutSingle(268, Height);
    w.PutInt16(272, Orientation);
}

// Reads all the fields whatever the kind, so those the kind does not use hold whatever the
// caller's bytes happened to be.
GraDataLocation GraDataLocation::Read(std::span<const std::uint8_t, kSize> bytes) {
    const RecordReader r(bytes);
    GraDataLocation l;
    l.Kind = r.Int16(0);
    l.Period1 = r.Int16(2);
    l.Period2 = r.Int16(4);
    l.Period3 = r.Int16(6);
    l.Value = r.Single(8);
    l.VerticalValue = r.Single(12);
    return l;
}

void GraDataLocation::Write(std::span<std::uint8_t, kSize> bytes) const {
    RecordWriter w(bytes);
    w.PutInt16(0, Kind);
    // Any kind other than 0 takes the value branch. Periods and value have separate bytes, so
    // writing one never disturbs the other.
    if (Kind == 0) {
        w.PutInt16(2, Period1);
        w.PutInt16(4, Period2);
        w.PutInt16(6, Period3);
    } else {
        w.PutSingle(8, Value);
    }
    w.PutSingle(12, VerticalValue);
}

}  // namespace quorin::graph
