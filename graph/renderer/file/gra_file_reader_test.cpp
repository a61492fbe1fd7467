#include "graph/renderer/file/gra_file_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::graph {
namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> b;
    for (const int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

std::vector<std::uint8_t> Text(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(GraFileReader, HeadersAndMinorVersions) {
    const struct {
        std::vector<std::uint8_t> File;
        int Code;
        int Minor;
    } cases[] = {
        {Text("1.50"), 0, 0},
        {Text("1.50rest"), 0, 0},
        {Text("2.00\x00\x00"sv), 0, 0},
        {Text("2.00\x0f\x00"sv), 0, 15},
        // A newer file is refused whole.
        {Text("2.00\x10\x00"sv), kGraFileTooNew, 0},
        {Text("2.00\xff\x7f"sv), kGraFileTooNew, 0},
        {Text("2.00\xff\xff"sv), 0, -1},
        {Text("1.5 xx"), kGraFileBadValue, 0},
        {Text("2.0\0xx"sv), kGraFileBadValue, 0},
        {Text("2.01\x00\x00"sv), kGraFileBadValue, 0},
        // Cut short in the header or in the minor version.
        {Text("1.5"), kGraFileShort, 0},
        {{}, kGraFileShort, 0},
        {Text("2.00\x03"sv), kGraFileShort, 0},
    };
    for (const auto& c : cases) {
        GraFileReader r(c.File);
        r.ReadHeader();
        const std::string shown(c.File.begin(), c.File.end());
        EXPECT_EQ(r.Code(), c.Code) << shown;
        if (c.Code == 0) {
            EXPECT_EQ(r.Minor(), c.Minor) << shown;
        }
    }
}

TEST(GraFileReader, ItemKindsLittleEndian) {
    const std::vector<std::uint8_t> file = Bytes({
        0xFE,                           // byte
        0x34, 0x12,                     // int16
        0xFE, 0xFF,                     // int16 -2
        0x00, 0x00, 0x20, 0x40,         // single 2.5
        3,    'a',  'b',  'c',          // counted string
        0,                              // empty counted string: one byte
        'A',  'B',  0,    'Z',          // fixed text ends at its zero byte
        2,                              // Boolean
        30,   0,                        // size: 30 fifteenths
        0xFF, 0x7F,                     // size: the default
        0xFF, 0x7F,                     // optional size: not set
        15,   0,                        // optional size
        1,                              // scale 2.0
        255,  0,    7,                  // optional Booleans: not set, false, true
        0xA9, 0x5F, 0x63, 0x58,         // optional single: 1.0E+15 is not set
        0,    0,    0x80, 0x3F,         // optional single 1.0
        0,    0,    5,    0,    6,  0,  // date: no year, no date
        99,   0,    2,    0,    30, 0,  // 1999-02-30, kept as read and invalid
        100,  0,    12,   0,    31, 0,  // 2000-12-31
        9,    9,                        // skipped
    });
    GraFileReader r(file);
    EXPECT_EQ(r.Byte(), 0xFE);
    EXPECT_EQ(r.Int16(), 0x1234);
    EXPECT_EQ(r.Int16(), -2);
    EXPECT_EQ(r.Single(), 2.5f);
    EXPECT_EQ(r.CountedString(), "abc");
    EXPECT_EQ(r.CountedString(), "");
    EXPECT_EQ(r.FixedText(), "AB");
    EXPECT_TRUE(r.Boolean());
    EXPECT_FLOAT_EQ(r.Size(), 2.0f);
    EXPECT_FLOAT_EQ(r.Size(), 2.6666667f);
    EXPECT_FALSE(r.OptionalSize());
    EXPECT_FLOAT_EQ(r.OptionalSize().value(), 1.0f);
    EXPECT_EQ(r.Scale(), 2.0f);
    EXPECT_FALSE(r.OptionalBoolean());
    EXPECT_EQ(r.OptionalBoolean(), false);
    EXPECT_EQ(r.OptionalBoolean(), true);
    EXPECT_FALSE(r.OptionalSingle());
    EXPECT_EQ(r.OptionalSingle(), 1.0f);
    EXPECT_FALSE(r.Date());
    const std::optional<GraDate> bad = r.Date();
    ASSERT_TRUE(bad);
    EXPECT_EQ(*bad, (GraDate{1999, 2, 30}));
    EXPECT_FALSE(bad->IsValid());
    EXPECT_EQ(r.Date(), (GraDate{2000, 12, 31}));
    r.Skip(2);
    EXPECT_TRUE(r.Good());
    EXPECT_EQ(r.Offset(), file.size());
    // Past the end: the read fails once, with code 7, and items give their neutral values.
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Code(), kGraFileShort);
    EXPECT_EQ(r.FixedText(), "    ");
    EXPECT_EQ(r.CountedString(), "");
    EXPECT_FALSE(r.OptionalSingle());
}

TEST(GraFileReader, OnlyTheFirstCodeIsKeptAndNothingIsReadAfterIt) {
    const std::vector<std::uint8_t> file = Bytes({2, 1, 0x10, 0, 5, 'a', 'b'});
    GraFileReader r(file);
    EXPECT_EQ(r.Scale(), 1.0f);  // 2 is no scale
    EXPECT_EQ(r.Code(), kGraFileBadValue);
    EXPECT_EQ(r.Scale(), 1.0f);  // a good scale byte is not read any more
    EXPECT_EQ(r.Int16(), 0);
    r.Fail(kGraFileTwoXSeries);
    EXPECT_EQ(r.Code(), kGraFileBadValue);
    EXPECT_EQ(r.Offset(), 1u);

    // A counted string cut short: nothing of it, and the end is not passed.
    GraFileReader cut(std::span<const std::uint8_t>(file).subspan(4));
    EXPECT_EQ(cut.CountedString(), "");
    EXPECT_EQ(cut.Code(), kGraFileShort);
    EXPECT_LE(cut.Offset(), 3u);
}

}  // namespace
}  // namespace quorin::graph
