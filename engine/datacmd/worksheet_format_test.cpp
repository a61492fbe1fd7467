/*
 * Checks the number encodings against fixed values and the record reader and writer against each
 * other. The round trip writes a small worksheet into memory in each format, reads it back field
 * by field and then returns to a noted record. The remaining tests feed cut or inconsistent bytes
 * to the reader, and failing transfers to both classes, to see that the first error is kept. Reads
 * must follow the order and widths of the writes, so a change to a record's layout has to be made
 * in the round trip too.
 */
#include "datacmd/worksheet_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

// One row of the conversion table. The double is held as bits so that the sign of a zero and the
// payload of a NaN can be compared as well.
struct extended_case {
    const char* name;
    std::array<std::uint8_t, 10> bytes;
    std::uint64_t double_bits;
    // Set where the double must also convert back to exactly these ten bytes; a row whose value
    // gets rounded can't do that.
    bool both_ways;
};

const extended_case ExtendedCases[] = {
#include "datacmd/worksheet_extended_test_table.inc"
};

TEST(WorksheetNumbers, ExtendedRealsMatchTheIndependentTable) {
    for (const auto& c : ExtendedCases) {
        SCOPED_TRACE(c.name);
        const double value = ExtendedToDouble(c.bytes);
        // Comparing doubles directly would fail for a NaN and would let -0.0 pass for 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), c.double_bits);
        if (c.both_ways) {
            EXPECT_EQ(DoubleToExtended(std::bit_cast<double>(c.double_bits)), c.bytes);
        }
    }
}

TEST(WorksheetNumbers, SmallNumbersOfBothKinds) {
    // The odd words cover all eight factors, and 0x8001 has the lowest multiplier, -2048. 0x002D,
    // for instance, has multiplier 2 and index 6: 2 * 0.0625 = 0.125.
    const struct {
        std::uint16_t word;
        double value;
    } cases[] = {
        {0x0FF2, 2041.0}, {0x0011, 5000.0}, {0xFFF1, -5000.0},  {0x0025, 0.1},
        {0xFFFE, -1.0},   {0x0013, 500.0},  {0x0017, 0.005},    {0x0019, 0.0005},
        {0x002B, 0.0001}, {0x002D, 0.125},  {0x001F, 0.015625}, {0x8001, -2048 * 5000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Allows a few units in the last place, because factors such as 0.05 have no exact binary
        // form.
        EXPECT_DOUBLE_EQ(SmallNumberValue(c.word), c.value);
    }
}

TEST(WorksheetNumbers, StoredNumbersNeverCarryNanOrInfinity) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(StoredNumberValue(-inf), NA);
    EXPECT_EQ(StoredNumberValue(inf), NA);
    // The sign alone separates this NaN from the next one, which becomes 0.
    EXPECT_EQ(StoredNumberValue(-nan), NA);
    EXPECT_EQ(StoredNumberValue(nan), 0.0);
    EXPECT_EQ(StoredNumberValue(1.0E+40), 1.0E+38);
    EXPECT_EQ(StoredNumberValue(-1.0E+300), -1.0E+38);
    EXPECT_EQ(StoredNumberValue(12.5), 12.5);
}

// Writes records with the writer and reads them back with the reader, across block edges.
TEST(WorksheetRecords, WrittenRecordsReadBackInBothFormats) {
    for (WorksheetFormat format : {WorksheetFormat::WKS, WorksheetFormat::WK3}) {
        memory_block_sink sink;
        worksheet_writer writer(sink, format);
        writer.WriteBof({0, 0, 0}, {3, 4, 2});
        if (format == WorksheetFormat::WK3) writer.WriteSheetSettings();
        writer.WriteNamedRange("NAMES", {0, 1, 0}, {0, 200, 0});
        // Longer than MaxLabelBytes, so WriteLabel has to cut it and return true.
        const std::string long_text(300, 'x');
        EXPECT_TRUE(writer.WriteLabel(255, {7, 1, 2}, long_text));
        // A number record takes 17 bytes in WKS and 18 in WK3, head included, so a hundred of them
        // span several 512-byte blocks and some records straddle an edge.
        for (int i = 0; i < 100; ++i)
            writer.WriteNumber(255, {i, 3, 1}, i / 7.0);
        writer.WriteNumber(255, {101, 3, 1}, NA);
        writer.WriteInteger(4, {102, 3, 1}, -12);
        writer.WriteEof();
        ASSERT_TRUE(writer.Flush());

        memory_block_source source(sink.bytes);
        worksheet_reader reader(source, static_cast<std::int64_t>(sink.bytes.size()));
        ASSERT_TRUE(reader.ReadRecordHead());
        EXPECT_EQ(reader.kind(), WorksheetRecordKind::Bof);
        // The reader starts out as WKS. The format has to be set before the next head, as the
        // other types are classified by it.
        reader.SetFormat(format);
        const bool wk3 = format == WorksheetFormat::WK3;
        EXPECT_EQ(reader.ReadWord(), wk3 ? 0x1000 : 0x0404);
        if (wk3) {
            ASSERT_TRUE(reader.ReadRecordHead());
            EXPECT_EQ(reader.type(), 4);
            EXPECT_EQ(reader.length(), 28);
        }
        // In WK3 this also skips the 28 unread bytes of the settings record.
        ASSERT_TRUE(reader.ReadRecordHead());
        EXPECT_EQ(reader.kind(),
                  wk3 ? WorksheetRecordKind::SheetNamedRange : WorksheetRecordKind::NamedRange);
        if (wk3) {
            EXPECT_EQ(reader.ReadWord(), 0);
        }
        // Passes over the name field, 15 characters and its 0 byte.
        reader.Skip(16);
        EXPECT_EQ(reader.ReadAddress(), (cell_address_type{0, 1, 0}));
        EXPECT_EQ(reader.ReadAddress(), (cell_address_type{0, 200, 0}));
        ASSERT_TRUE(reader.ReadRecordHead());
        EXPECT_EQ(reader.kind(), WorksheetRecordKind::Label);
        // WKS cells begin with a format byte that WK3 cells lack; the same step recurs for the
        // cells below.
        if (!wk3) reader.ReadByte();
        EXPECT_EQ(reader.ReadAddress(), (cell_address_type{7, 1, wk3 ? 2 : 0}));
        EXPECT_EQ(reader.ReadText(), std::string(MaxLabelBytes - 1, 'x'));
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(reader.ReadRecordHead());
            ASSERT_EQ(reader.kind(), WorksheetRecordKind::Number);
            if (!wk3) reader.ReadByte();
            EXPECT_EQ(reader.ReadAddress().row, i);
            const double value =
                wk3 ? ExtendedToDouble(reader.ReadExtended()) : reader.ReadDouble();
            // Exact equality is right here: both encodings hold every bit of a double.
            EXPECT_EQ(value, i / 7.0);
        }
        ASSERT_TRUE(reader.ReadRecordHead());
        if (wk3) {
            EXPECT_EQ(reader.kind(), WorksheetRecordKind::NaCell);
        } else {
            reader.ReadByte();
            reader.ReadAddress();
            // The raw bits are checked, since turning them into NA is left to StoredNumberValue.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(reader.ReadDouble()), 0xFFF0000000000000ULL);
        }
        ASSERT_TRUE(reader.ReadRecordHead());
        EXPECT_EQ(reader.kind(), wk3 ? WorksheetRecordKind::Number : WorksheetRecordKind::Integer);
        ASSERT_TRUE(reader.ReadRecordHead());
        EXPECT_EQ(reader.kind(), WorksheetRecordKind::Eof);
        EXPECT_TRUE(reader.at_end());
        EXPECT_TRUE(reader.good());

        // The first number record is noted; going back to it reads it again.
        const record_mark_type mark = reader.mark(MarkOtherCells);
        ASSERT_TRUE(mark.noted);
        // The reader has already reached the end, so this also shows that at_end() doesn't prevent
        // going back.
        ASSERT_TRUE(reader.ReturnToMark(mark));
        if (!wk3) reader.ReadByte();
        EXPECT_EQ(reader.ReadAddress().row, 0);
        // Reading on through the later rows shows that the block count and the bytes left were
        // restored too, not just the first record.
        for (int i = 1; i < 100; ++i) {
            ASSERT_TRUE(reader.ReadRecordHead());
            if (!wk3) reader.ReadByte();
            ASSERT_EQ(reader.ReadAddress().row, i);
        }
    }
}

TEST(WorksheetRecords, DamageGivesItsKeyAndStopsReading) {
    // The strings carry explicit lengths because they contain 0 bytes. In the last case the
    // record's length is 1, so the first ReadWord gets its low byte and fails on the high one
    // although the file has more.
    const struct {
        const char* name;
        std::string bytes;
        int fields;  // words read after the head
        const char* key;
    } cases[] = {
        {"head cut by the end of the file", std::string("\x00\x00\x02", 3), 0, "LOTUSEPA"},
        {"body cut by the end of the file", std::string("\x0B\x00\x18\x00NAMES", 9), 0, "LOTUSEPA"},
        {"field read past the record's length", std::string("\x0E\x00\x01\x00\x02\x01\x00", 7), 2,
         "LOTUSEPI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory_block_source source(c.bytes);
        worksheet_reader reader(source, static_cast<std::int64_t>(c.bytes.size()));
        if (reader.ReadRecordHead()) {
            for (int i = 0; i < c.fields; ++i)
                reader.ReadWord();
            // For the body that is cut short, the failure comes only here, when the 24 bytes
            // promised by the head are skipped and just 5 exist.
            reader.ReadRecordHead();
        }
        EXPECT_EQ(reader.error(), c.key);
        // Once failed, the reader gives 0 without touching the source.
        EXPECT_EQ(reader.ReadByte(), 0);
    }
}

class failing_source final : public worksheet_block_source {
  public:
    std::int32_t Read(std::uint8_t*, std::int32_t) override { return -5; }
    bool Seek(std::int64_t) override { return false; }
};

class failing_sink final : public worksheet_block_sink {
  public:
    bool Write(const std::uint8_t*, std::int32_t) override { return false; }
};

TEST(WorksheetRecords, FailedTransfersAreKept) {
    failing_source source;
    // The size must be above 0, or FillBuffer would report LOTUSEPA before trying to read.
    worksheet_reader reader(source, 100);
    EXPECT_FALSE(reader.ReadRecordHead());
    EXPECT_EQ(reader.error(), "LOTUSEFB");

    failing_sink sink;
    worksheet_writer writer(sink, WorksheetFormat::WKS);
    // 200 records of 17 bytes overflow the 512-byte buffer, so the sink is called, and fails,
    // before Flush.
    for (int i = 0; i < 200; ++i)
        writer.WriteNumber(255, {i, 0, 0}, 1.0);
    EXPECT_FALSE(writer.good());
    EXPECT_FALSE(writer.Flush());
}

}  // namespace
}  // namespace quorin
