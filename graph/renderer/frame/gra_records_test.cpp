/*
 * Pins the byte layout of the boundary records by writing them into plain arrays and checking
 * single bytes at literal offsets. The literals matter: a field moved in both Read and Write would
 * still survive a round trip, but not these checks. Arrays filled with a marker byte show which
 * bytes a write must leave alone.
 */
#include "graph/renderer/frame/gra_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace quorin::graph {
namespace {

TEST(GraRecords, OptionsSitAtTheirOffsetsLittleEndian) {
    std::array<std::uint8_t, GraOptions::kSize> bytes;
    bytes.fill(0xEE);
    GraOptions o;
    o.Gray = 1;
    o.LineWeight = 2.5f;  // 0x40200000
    o.FullSize = -2;
    // Two different bytes, so a swapped order would show: they are stored as 02 01.
    o.RetainAspect = 0x0102;
    o.Format = 3;
    o.PrinterMetafile = 4;
    o.LineEnd = 5;
    o.LineJoin = 6;
    o.Path = "C:/x";
    o.Write(bytes);
    const std::uint8_t expected[] = {1, 0, 0xEE, 0xEE, 0, 0, 0x20, 0x40, 0xFE, 0xFF, 2,   1, 3,
                                     0, 4, 0,    5,    0, 6, 0,    'C',  ':',  '/',  'x', 0};
    for (std::size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(bytes[25], 0xEE);   // the rest of the path field is the caller's
    EXPECT_EQ(bytes[275], 0xEE);  // filler
    const GraOptions back = GraOptions::Read(bytes);
    EXPECT_EQ(back.Path, "C:/x");
    EXPECT_EQ(back.RetainAspect, 0x0102);
    EXPECT_EQ(back.LineWeight, 2.5f);
    // A path of 254 characters fills the field with its terminator; a longer one is cut.
    o.Path = std::string(300, 'p');
    o.Write(bytes);
    EXPECT_EQ(bytes[20 + 254], 0);
    EXPECT_EQ(GraOptions::Read(bytes).Path, std::string(254, 'p'));
}

TEST(GraRecords, DefaultsBatchOutputAndDataLocation) {
    std::array<std::uint8_t, GraDefaults::kSize> d{};
    GraDefaults defaults;
    defaults.LegendIconSize = 1.0f;  // 0x3F800000 at 24
    defaults.LegendJustify = 2;
    defaults.DefaultFont = 6;
    defaults.Write(d);
    EXPECT_EQ(d[8], 6);
    EXPECT_EQ(d[20], 2);
    // 1.0f is 0x3F800000, so its highest byte sits last, at 24 + 3.
    EXPECT_EQ(d[27], 0x3F);
    EXPECT_EQ(d[26], 0x80);
    EXPECT_EQ(GraDefaults::Read(d).Width, 6.0f);

    std::array<std::uint8_t, GraBatchOutput::kSize> b{};
    GraBatchOutput batch;
    batch.OutputFile = "out.jpg";
    batch.HoldSeconds = -1;
    batch.Orientation = 2;
    batch.Width = 0.5f;
    batch.Write(b);
    EXPECT_EQ(b[6], 'o');
    EXPECT_EQ(b[262], 0xFF);
    EXPECT_EQ(b[263], 0xFF);
    // 0.5f is 0x3F000000, whose top byte lands at 264 + 3.
    EXPECT_EQ(b[267], 0x3F);
    EXPECT_EQ(b[272], 2);
    const GraBatchOutput back = GraBatchOutput::Read(b);
    EXPECT_EQ(back.OutputFile, "out.jpg");
    EXPECT_EQ(back.Display, 1);

    std::array<std::uint8_t, GraDataLocation::kSize> l;
    l.fill(0xAB);
    GraDataLocation value;
    value.Kind = 1;
    value.Value = 2.0f;
    value.VerticalValue = -1.0f;
    value.Write(l);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[2], 0xAB);  // periods of a value location are left as they were
    // 2.0f is 0x40000000 at 8 to 11, and -1.0f is 0xBF800000 at 12 to 15; only the top bytes are
    // checked.
    EXPECT_EQ(l[11], 0x40);
    EXPECT_EQ(l[15], 0xBF);
    // Kind stays 0, and the record goes over the same bytes, so the 2.0 written before must still
    // be there afterwards.
    GraDataLocation period;
    period.Period1 = 2024;
    period.Write(l);
    EXPECT_EQ(GraDataLocation::Read(l).Period1, 2024);
    EXPECT_EQ(GraDataLocation::Read(l).Value, 2.0f);  // the value stays
}

}  // namespace
}  // namespace quorin::graph
