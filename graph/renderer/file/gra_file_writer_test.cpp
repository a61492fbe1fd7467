/*
 * Checks the writer against a hand-written byte list, then reads the same bytes back through
 * GraFileReader, so the two must agree on item sizes, byte order and sequence. A second test
 * covers the cut of long counted strings.
 */
#include "graph/renderer/file/gra_file_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/renderer/file/gra_file_reader.h"

namespace quorin::graph {
namespace {

TEST(GraFileWriter, ItemKindsLittleEndianAndReadBack) {
    GraFileWriter w;
    w.Byte(0xFE);
    w.Int16(0x1234);
    w.Int16(-2);
    w.Int32(0x00563412);
    w.Single(2.5f);
    // The reader's OptionalSingle gives no value for this number, as the check further down shows.
    w.Single(1.0E+15f);
    w.CountedString("abc");
    w.CountedString("");
    w.FixedText("2.00");
    w.FixedText("ab");
    w.FixedText("abcdef");
    w.Zeros(2);
    const std::vector<std::uint8_t> expected = {
        0xFE, 0x34, 0x12, 0xFE, 0xFF, 0x12, 0x34, 0x56, 0x00, 0x00, 0x00, 0x20,
        0x40, 0xA9, 0x5F, 0x63, 0x58, 3,    'a',  'b',  'c',  0,    '2',  '.',
        '0',  '0',  'a',  'b',  ' ',  ' ',  'a',  'b',  'c',  'd',  0,    0};
    EXPECT_EQ(w.Bytes(), expected);

    GraFileReader r(w.Bytes());
    EXPECT_EQ(r.Byte(), 0xFE);
    EXPECT_EQ(r.Int16(), 0x1234);
    EXPECT_EQ(r.Int16(), -2);
    // Passes over the four bytes of the Int32 so that the next read starts at 2.5.
    r.Skip(4);
    EXPECT_EQ(r.Single(), 2.5f);
    EXPECT_FALSE(r.OptionalSingle());
    EXPECT_EQ(r.CountedString(), "abc");
    EXPECT_EQ(r.CountedString(), "");
    EXPECT_EQ(r.FixedText(), "2.00");
    EXPECT_TRUE(r.Good());
}

TEST(GraFileWriter, ACountedStringHoldsAtMost255Characters) {
    GraFileWriter w;
    w.CountedString(std::string(255, 'x'));
    // One length byte and 255 characters.
    EXPECT_EQ(w.Bytes().size(), 256u);
    EXPECT_EQ(w.Bytes()[0], 255);
    GraFileWriter cut;
    cut.CountedString(std::string(300, 'y'));
    EXPECT_EQ(cut.Bytes().size(), 256u);
    EXPECT_EQ(cut.Take().size(), 256u);
}

}  // namespace
}  // namespace quorin::graph
