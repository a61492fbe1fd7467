/*
 * Checks the engine's record, block and index node routines against a fixture that reads and
 * writes the same file layout on its own. A test lets one side write a bank file and the other
 * read it, or spoils single bytes and expects a report. The calls share the state in BankIo: the
 * write slot, the chain being read, the blocks held back for writing, the kept copies and the node
 * cache. A failure sets CommandStatus to 0, which turns later calls into no-ops, so tests with
 * several cases set it back to 1 between them.
 */
#include "banks/record_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_pool.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

using fixture::RecordReader;
using fixture::RecordWriter;

constexpr int kSlot = 3;
// Owner stamp of the records the fixture writes. A second bank uses 550, and the header made by
// FixtureOfBlocks counts 600, so fixture records stay below the header's stamp.
constexpr std::int32_t kStamp = 500;

class RecordIo : public fixture::BankFolderTest {
  protected:
    // The status has to be 1 before a test starts, because record calls made while it is 0 return
    // without doing their work.
    void SetUp() override {
        fixture::StartBaseUnits();
        fixture::StartBankUnits();
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
    }
    void TearDown() override {
        CloseAllBanks();
        FreeAllStrings();
        BreakFlag.store(0);
    }

    // A new bank of this engine in kSlot, which becomes the write slot.
    void CreateTestBank(const std::string& name = "NEW") {
        // A failed ASSERT leaves this helper but not the test that called it, so the test body
        // still runs on after a bank that could not be created.
        ASSERT_TRUE(CreateBank(FileAt(name), kSlot, false, true));
        // Report lines end with the bank's name, so it is set here to a value that the expected
        // screen texts can rely on.
        BankAt(kSlot)->bank_name = MakeName16(name);
        BankIo.write_slot = kSlot;
        // What creating the bank printed is dropped, so that a test compares just the lines its
        // own calls make.
        screen_.clear();
    }

    // Saves a fixture bank and opens it in slot.
    bool OpenFixture(const fixture::Bank& bank, const std::string& name = "FIX",
                     bool protect = false, int slot = kSlot) {
        // The bank goes through a real file: the engine sees nothing of the fixture object, and
        // changes a test makes to that object after this point need a new save.
        bank.Save(PathOf(name));
        bool opened = OpenBank(FileAt(name), slot, protect, true, false, false, !protect);
        // Slot settings are made for an opened bank alone; callers wrap the call in ASSERT_TRUE,
        // so a refused bank ends the test there.
        if (opened) {
            BankIo.write_slot = static_cast<std::uint8_t>(slot);
            BankAt(slot)->bank_name = MakeName16(name);
        }
        screen_.clear();
        return opened;
    }

    // A fixture bank of the given size with a header that agrees with it.
    static fixture::Bank FixtureOfBlocks(int blocks) {
        fixture::Bank bank;
        fixture::Header header;
        // The header's count has to match the blocks in the file; a file holding fewer blocks than
        // its header counts is marked as needing a check, as the test with a truncated file shows.
        header.block_count = blocks;
        header.stamp = kStamp + 100;
        fixture::WriteHeader(bank, header);
        bank.Grow(blocks);
        return bank;
    }

    // Loads the file afresh through the fixture, so it shows what has reached the file and not
    // blocks the engine still holds back in memory.
    fixture::Bank OnDisk(const std::string& name) const {
        return fixture::Bank::Load(PathOf(name));
    }

    // Looks at the state left by the last failure. In a loop the status must be set back to 1
    // before each case, or the failure of the case before would satisfy this check.
    void ExpectDamaged() {
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    }
};

// ---- Writing, checked by the fixture -----------------------------------------------------

TEST_F(RecordIo, ItemsOfEveryKindAreStoredAsTheFixtureExpects) {
    CreateTestBank();
    // A new bank holds just its header, block 1, so the first block handed out is 2.
    std::int32_t first = AllocateBlock();
    ASSERT_EQ(first, 2);
    StartWriteChain(first);
    // The version takes two bytes, the number and then 255, which is how a reader tells a record
    // with a format mark from one that starts directly with its key.
    WriteRecordVersion(3);
    WriteRecordByte(0xE9);
    WriteRecordFlag(true);
    WriteRecordShort(-2);
    WriteRecordInt32(123456789);
    // Stored as the same four bytes a signed -2 would have, which is how the fixture reads it back
    // below.
    WriteRecordWord32(0xFFFFFFFEu);
    WriteRecordReal(NA);
    WriteRecordKey(MakeKey8("KEY8"));
    WriteRecordName(MakeName16("NAME16"));
    WriteRecordString("label text");
    const char counted[] = "abcdef";
    // Four characters are asked for from a span of six: the file gets the count 4 and "abcd", and
    // the last two characters are left out.
    WriteRecordCountedText(4, std::span(counted, 6));
    WriteRecordInt(7, 1);
    WriteRecordInt(-7, 2);
    WriteRecordInt(-70000, 4);
    // The last block is still being filled in memory until this call puts it on the file, so
    // reading the file before it would miss the end of the record.
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);

    fixture::Bank bank = OnDisk("NEW");
    ASSERT_EQ(bank.Blocks(), 2);
    RecordReader r(bank, 2);
    EXPECT_EQ(r.Byte(), 3);
    EXPECT_EQ(r.Byte(), 255);
    EXPECT_EQ(r.Byte(), 0xE9);
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Int16(), -2);
    EXPECT_EQ(r.Int32(), 123456789);
    EXPECT_EQ(r.Int32(), -2);
    // The comparison can hold only because the missing value is an ordinary number that equals
    // itself; a NaN would fail here.
    EXPECT_EQ(r.Real(), NA);
    EXPECT_EQ(r.Bytes(8), "KEY8    ");
    EXPECT_EQ(r.Bytes(16), "NAME16          ");
    EXPECT_EQ(r.Text(), "label text");
    EXPECT_EQ(r.Int16(), 4);
    EXPECT_EQ(r.Bytes(4), "abcd");
    EXPECT_EQ(r.Byte(), 7);
    EXPECT_EQ(r.Int16(), -7);
    EXPECT_EQ(r.Int32(), -70000);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(bank.Link(2), 0);
    // A record's stamp is above 0, which sets its blocks apart from a block of zeros.
    EXPECT_GT(bank.Stamp(2), 0);
    // Everything after the last item is zero.
    int used = r.Position();
    // The items take 73 bytes: 2 for the version, 4 for byte, flag and short, 8 for the two 32-bit
    // values, 8 for the real, 24 for key and name, 14 for the text, 6 for the counted text and 7
    // for the sized integers. The other 175 data bytes must be zero.
    for (int i = used; i < fixture::kData; ++i)
        ASSERT_EQ(bank.Data(2)[i], 0) << "data byte " << i;
}

TEST_F(RecordIo, AnInt32ThatWouldStartAtByte246StartsTheNextBlock) {
    CreateTestBank();
    StartWriteChain(AllocateBlock());
    // A block holds 248 data bytes, so 246 bytes of filler leave two. A four-byte item is not
    // split over two blocks: 246 + 4 is 250, so the writer leaves the two bytes at zero and opens
    // block 3.
    std::vector<std::uint8_t> filler(246, 0x11);
    WriteRecordBytes(filler);
    WriteRecordInt32(0x01020304);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);

    fixture::Bank bank = OnDisk("NEW");
    ASSERT_EQ(bank.Blocks(), 3);
    EXPECT_EQ(bank.Link(2), 3);
    // Blocks of one record share one owner stamp; a reader compares them to notice a chain that
    // has run into another record.
    EXPECT_EQ(bank.Stamp(2), bank.Stamp(3));
    EXPECT_EQ(bank.Data(2)[246], 0);
    EXPECT_EQ(bank.Data(2)[247], 0);
    EXPECT_EQ(fixture::Get32(bank.Data(3)), 0x01020304);

    // And the reader skips the two bytes the same way.
    StartReadChain(2, kSlot);
    std::vector<std::uint8_t> back(246);
    ReadRecordBytes(back);
    EXPECT_EQ(ReadRecordInt32(), 0x01020304);
    EXPECT_EQ(BankIo.current_block, 3);
    EXPECT_EQ(BankIo.position, 4);
}

TEST_F(RecordIo, ATextOf300CharactersTakes244InTheFirstBlockAnd56InTheNext) {
    CreateTestBank();
    // The text is preceded by a four-byte length, which leaves 248 - 4 = 244 bytes in the first
    // block and 300 - 244 = 56 for the next. Unlike a number, a text may be split at any
    // character. The repeating alphabet would show a character lost or doubled at the seam.
    std::string text(300, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    StartWriteChain(AllocateBlock());
    WriteRecordString(text);
    FlushRecordBlock(false);

    fixture::Bank bank = OnDisk("NEW");
    EXPECT_EQ(fixture::Get32(bank.Data(2)), 300);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.Data(2)) + 4, 244),
              text.substr(0, 244));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank.Data(3)), 56), text.substr(244));
    EXPECT_EQ(bank.Data(3)[56], 0);

    StartReadChain(2, kSlot);
    EXPECT_EQ(ReadRecordString(), text);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(RecordIo, ObjectRecordHeadIsMarkKeyLabelAndDate) {
    CreateTestBank();
    target_node target;
    target.key = MakeBankKey("GDP", TypeSeries);
    object_header header;
    // Writes the head of the record and leaves the chain open, so that the caller adds the body
    // behind it and ends the record with the flush.
    BeginObjectRecord(header, target, AllocateBlock(), "Gross product", kSlot);
    WriteRecordInt32(42);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(header.first_block, 2);
    EXPECT_EQ(header.format_version, 3);
    EXPECT_FALSE(header.error);

    fixture::Bank bank = OnDisk("NEW");
    RecordReader r(bank, 2);
    EXPECT_EQ(r.Byte(), 3);
    EXPECT_EQ(r.Byte(), 255);
    EXPECT_EQ(r.Key(), fixture::Key("GDP", 2));
    EXPECT_EQ(r.Text(), "Gross product");
    EXPECT_EQ(r.Int32(), Today.packed);
    EXPECT_EQ(r.Int32(), 42);

    // The writing call was given its block and slot as arguments; the reading call takes both from
    // the target, so they have to be filled in first.
    target.record = 2;
    target.bank_slot = kSlot;
    std::string label;
    std::int32_t date = 0;
    OpenObjectWithLabel(target, label, date);
    EXPECT_EQ(label, "Gross product");
    EXPECT_EQ(date, Today.packed);
    EXPECT_EQ(ReadRecordInt32(), 42);
    EXPECT_EQ(BankIo.read_header.format_version, 3);
    EXPECT_FALSE(BankIo.read_header.error);
}

TEST_F(RecordIo, EachRecordGetsTheNextOwnerStamp) {
    CreateTestBank();
    // Starting a chain moves the bank's stamp on by one, and the record takes the new value: two
    // records give before + 1 and before + 2, and the bank keeps the last one used.
    std::int32_t before = BankAt(kSlot)->write_stamp;
    StartWriteChain(AllocateBlock());
    WriteRecordByte(1);
    FlushRecordBlock(false);
    StartWriteChain(AllocateBlock());
    WriteRecordByte(2);
    FlushRecordBlock(false);
    fixture::Bank bank = OnDisk("NEW");
    EXPECT_EQ(bank.Stamp(2), before + 1);
    EXPECT_EQ(bank.Stamp(3), before + 2);
    EXPECT_EQ(BankAt(kSlot)->write_stamp, before + 2);

    // After the largest stamp the count starts again at 1 and not at 0, which is the stamp of a
    // zeroed block. The record is started in block 2, which already exists, so nothing is
    // allocated.
    BankAt(kSlot)->write_stamp = MaxOwnerStamp;
    StartWriteChain(2);
    FlushRecordBlock(false);
    EXPECT_EQ(OnDisk("NEW").Stamp(2), 1);
}

// ---- Reading what the fixture wrote ------------------------------------------------------

TEST_F(RecordIo, ARecordTheFixtureWroteReadsBackAcrossScatteredBlocks) {
    fixture::Bank bank = FixtureOfBlocks(8);
    {
        // The mark, key, label, date and two shorts take 2 + 16 + 12 + 4 + 4 = 38 bytes. That
        // leaves room for 26 reals in block 5 (38 + 208 = 246); the other 14 and the last byte go
        // to block 3, so block 7 is not needed.
        RecordWriter w(bank, {5, 3, 7}, kStamp);
        w.Mark(3);
        w.Key(fixture::Key("M1", 4));
        w.Text("a matrix");
        w.Int32(33);
        w.Int16(10);
        w.Int16(4);
        for (int i = 0; i < 40; ++i)
            w.Real(i + 0.5);
        w.Byte(9);
    }
    ASSERT_TRUE(OpenFixture(bank));
    std::string label;
    OpenObjectAtWithLabel(MakeBankKey("M1", TypeMatrix), 5, kSlot, label);
    EXPECT_EQ(label, "a matrix");
    EXPECT_EQ(BankIo.read_header.date, 33);
    EXPECT_EQ(ReadRecordShort(), 10);
    EXPECT_EQ(ReadRecordShort(), 4);
    // The first reals fill block 5; skipping 35 crosses into block 3.
    SkipRecordItems(8, 35);
    // Of the 35 reals skipped, 26 lie in block 5 and 9 in block 3, so the next one read is number
    // 35, with the value 35.5.
    EXPECT_EQ(BankIo.current_block, 3);
    EXPECT_EQ(ReadRecordReal(), 35.5);
    SkipRecordItems(8, 3);
    EXPECT_EQ(ReadRecordReal(), 39.5);
    EXPECT_EQ(ReadRecordByte(), 9);
    EXPECT_EQ(CommandStatus, 1);
    // The chain lists the blocks read so far in the order of their links, not in the order of
    // their numbers; block 7 was not reached and is missing from it.
    EXPECT_EQ(BankIo.chain, (std::vector<std::int32_t>{5, 3}));
}

TEST_F(RecordIo, ARecordWithoutFormatMarkIsVersionZeroFromItsFirstByte) {
    fixture::Bank bank = FixtureOfBlocks(3);
    {
        RecordWriter w(bank, {2}, kStamp);
        // The key starts at the first byte, where other records have their version and the 255.
        // The reader has to take these two bytes back as the start of the key, or the key would
        // not match the one asked for.
        w.Key(fixture::Key("OLDLIST", 12));
        w.Text("label");
        w.Int32(0);
        w.Text("A,B,C");
    }
    ASSERT_TRUE(OpenFixture(bank));
    OpenObjectAt(MakeBankKey("OLDLIST", TypeList), 2, kSlot);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(BankIo.read_header.format_version, 0);
    EXPECT_EQ(BankIo.current_format_version, 0);
    EXPECT_EQ(ReadRecordString(), "A,B,C");
}

// One object type with a record version, and whether the engine opens it. The highest version
// taken depends on the type: 4 is too new for a series, while an equation may have 5.
struct VersionCase {
    std::uint8_t type;
    int version;
    bool accepted;
};

TEST_F(RecordIo, RecordFormatsNewerThanTheTypesCurrentOneAreRefused) {
    const VersionCase cases[] = {
        {TypeSeries, 3, true},    {TypeSeries, 4, false},    {TypeEquation, 5, true},
        {TypeEquation, 6, false}, {TypeSeries + 1, 3, true}, {TypeFunction, 7, true},
    };
    // Each case gets its own one-block record: case i lies in block i + 2, so the six cases fill
    // blocks 2 to 7 of a bank of 8.
    fixture::Bank bank = FixtureOfBlocks(2 + static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RecordWriter w(bank, {static_cast<int>(i) + 2}, kStamp + static_cast<int>(i));
        w.Mark(cases[i].version);
        w.Key(fixture::Key("OBJ", cases[i].type));
        w.Text("");
        w.Int32(0);
    }
    ASSERT_TRUE(OpenFixture(bank));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Both are set back because a refused case leaves the status at 0, and the record of the
        // next case would then not be opened at all.
        CommandStatus = 1;
        BankIo.last_report = BankReport::None;
        OpenObjectAt(MakeBankKey("OBJ", cases[i].type), static_cast<int>(i) + 2, kSlot);
        SCOPED_TRACE(i);
        EXPECT_EQ(CommandStatus, cases[i].accepted ? 1 : 0);
        EXPECT_EQ(BankIo.read_header.error, !cases[i].accepted);
        if (!cases[i].accepted) {
            EXPECT_EQ(BankIo.last_report, BankReport::Incompatible);
        }
    }
}

TEST_F(RecordIo, AStoredKeyThatDiffersFromTheIndexKeyIsDamage) {
    fixture::Bank bank = FixtureOfBlocks(3);
    {
        RecordWriter w(bank, {2}, kStamp);
        w.Mark(3);
        // The record is sound in itself and fails only because its key is not the one the index
        // entry led to. That is reported as damage, not as an incompatible record.
        w.Key(fixture::Key("OTHER", 2));
        w.Text("");
        w.Int32(0);
    }
    ASSERT_TRUE(OpenFixture(bank));
    OpenObjectAt(MakeBankKey("GDP", TypeSeries), 2, kSlot);
    ExpectDamaged();
    EXPECT_TRUE(BankIo.read_header.error);
}

TEST_F(RecordIo, ShortTextKeepsEightyCharactersAndSkipsTheRest) {
    fixture::Bank bank = FixtureOfBlocks(4);
    {
        RecordWriter w(bank, {2, 3}, kStamp);
        w.Text(std::string(300, 'q'));
        w.Text("");
        w.Int32(77);
    }
    ASSERT_TRUE(OpenFixture(bank));
    StartReadChain(2, kSlot);
    std::array<char, 80> text{};
    // The buffer takes 80 of the 300 characters. The other 220 are still passed over, across the
    // edge of block 2, so that the next read starts at the next item.
    EXPECT_EQ(ReadRecordShortText(text), 80);
    EXPECT_EQ(std::string(text.data(), 80), std::string(80, 'q'));
    EXPECT_EQ(ReadRecordShortText(text), 1);  // an empty text counts as one blank
    EXPECT_EQ(text[0], ' ');
    // The number comes out right only if both texts were passed over to their very end.
    EXPECT_EQ(ReadRecordInt32(), 77);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(RecordIo, CountedTextKeepsAtMostTheAskedCount) {
    fixture::Bank bank = FixtureOfBlocks(3);
    {
        RecordWriter w(bank, {2}, kStamp);
        w.Int16(10);
        w.Bytes("0123456789");
        w.Int32(5);
    }
    ASSERT_TRUE(OpenFixture(bank));
    StartReadChain(2, kSlot);
    // The stored count, 10, decides how far the reader moves on, and the count asked for, 4, how
    // much it returns; the six characters between are skipped.
    EXPECT_EQ(ReadRecordCountedText(4), "0123");
    EXPECT_EQ(ReadRecordInt32(), 5);
}

TEST_F(RecordIo, SeriesRangeAndIntegersOfEachWidth) {
    fixture::Bank bank = FixtureOfBlocks(3);
    {
        RecordWriter w(bank, {2}, kStamp);
        w.Int32(12);
        w.Int32(1990);
        w.Int32(2000);
        w.Byte(8);
        w.Byte(200);
        w.Int16(-3);
        w.Int32(-4);
    }
    ASSERT_TRUE(OpenFixture(bank));
    StartReadChain(2, kSlot);
    series_range range = ReadSeriesRange();
    EXPECT_EQ(range.frequency, 12);
    EXPECT_EQ(range.first, 1990);
    EXPECT_EQ(range.last, 2000);
    EXPECT_EQ(range.width, 8);
    // One-byte integers are read without a sign, so 200 stays 200 and does not become -56; those
    // of two and four bytes keep theirs.
    EXPECT_EQ(ReadRecordInt(1), 200);
    EXPECT_EQ(ReadRecordInt(2), -3);
    EXPECT_EQ(ReadRecordInt(4), -4);
    EXPECT_EQ(CommandStatus, 1);
    // Integers are stored in 1, 2 or 4 bytes. A width of 3, which could come from a spoilt range,
    // is reported as damage.
    ReadRecordInt(3);
    ExpectDamaged();
}

// ---- Texts of text memory ----------------------------------------------------------------

TEST_F(RecordIo, TextsOfTextMemoryAreStoredAndReadBack) {
    CreateTestBank();
    std::string long_text(300, ' ');
    for (std::size_t i = 0; i < long_text.size(); ++i)
        long_text[i] = static_cast<char>('A' + i % 26);
    text_type text = StringToText(long_text);
    ASSERT_NE(text, nullptr);
    // Text memory keeps a long text as a list of chunks of 80 characters, so 300 characters take
    // four. The test needs at least two to write a text that ends inside its second chunk.
    ASSERT_NE(text->next, nullptr);
    StartWriteChain(AllocateBlock());
    WriteRecordText(text);
    WriteRecordText(nullptr);
    WriteRecordTextUpTo(text, text->next, 10);  // one whole chunk and ten characters
    WriteRecordString("tail");
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);

    fixture::Bank bank = OnDisk("NEW");
    RecordReader r(bank, 2);
    EXPECT_EQ(r.Text(), long_text);
    // A null text is stored as the length 0 with no characters, and is read back as a text without
    // characters.
    EXPECT_EQ(r.Int32(), 0);
    EXPECT_EQ(r.Text(), long_text.substr(0, 90));

    StartReadChain(2, kSlot);
    EXPECT_EQ(TextToString(ReadRecordText()), long_text);
    EXPECT_EQ(TextToString(ReadRecordText()), "");
    text_type into = StringToText("ab");
    // The cursor stands behind "ab", so the stored text is added after it. The result has 2 + 90 =
    // 92 characters, more than one chunk holds, so reading has to add a chunk on the way.
    text_cursor cursor{into, 2};
    ReadRecordTextInto(cursor);
    EXPECT_EQ(TextToString(into), "ab" + long_text.substr(0, 90));
    EXPECT_EQ(ReadRecordString(), "tail");
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(RecordIo, AChunkThatIsNotPartOfTheTextIsNotWritten) {
    CreateTestBank();
    text_type text = StringToText("short");
    text_type other = StringToText("other");
    StartWriteChain(AllocateBlock());
    // The end is given as a chunk and a position in it. The writer has to find that chunk in the
    // list of the text itself; one from another text is refused as a write error.
    WriteRecordTextUpTo(text, other, 3);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
}

// ---- Report lines ------------------------------------------------------------------------

TEST_F(RecordIo, ReportLinesNameTheFaultAndTheBank) {
    // The name holds a blank on purpose: the expected lines below show it only up to that blank,
    // as MAIN.
    CreateTestBank("MAIN BANK");
    // The reports are plain function pointers, so that calls with different arguments fit in one
    // table. The last entry ignores the slot it is given and reports slot 9, which has no bank.
    struct Case {
        void (*report)(int slot);
        const char* lines;
    };
    const Case cases[] = {
        {[](int slot) { ReportDamagedBank(slot); },
         " -- GetError df=3\n ** BACKUP damaged data bank\n ** MAIN\n"},
        {[](int slot) { ReportWriteError(slot); }, " ** Write error - Check data bank\n ** MAIN\n"},
        {[](int slot) { ReportBankError(slot, "Open failed"); }, " ** Open failed\n ** MAIN\n"},
        {[](int slot) { ReportExternalBank(slot); },
         " ** External Bank DB Error df=3\n ** Attempt to perform Quorin Native Bank I/O \n"
         " ** MAIN\n"},
        {[](int) { ReportDamagedBank(9); },
         " -- GetError df=9\n ** BACKUP damaged data bank\n"},  // no bank there: no name
    };
    for (const Case& c : cases) {
        // Each report is expected to set the status to 0 by itself, which shows only if it was 1
        // before.
        CommandStatus = 1;
        screen_.clear();
        c.report(kSlot);
        EXPECT_EQ(screen_.str(), c.lines);
        EXPECT_EQ(CommandStatus, 0);
    }
}

TEST_F(RecordIo, ANewerRecordIsReportedWithItsNameAndTheBank) {
    fixture::Bank bank = FixtureOfBlocks(3);
    {
        RecordWriter w(bank, {2}, kStamp);
        w.Mark(4);
        w.Key(fixture::Key("GDP", 2));
        w.Text("");
        w.Int32(0);
    }
    ASSERT_TRUE(OpenFixture(bank));
    OpenObjectAt(MakeBankKey("GDP", TypeSeries), 2, kSlot);
    // The object's name comes first, then the reason, then the bank. Version 4 is one above the
    // highest a series may have.
    EXPECT_EQ(screen_.str(), " ** GDP\n ** Incompatible with this Quorin\n ** FIX\n");
}

TEST_F(RecordIo, ABankThatCannotGrowSaysSo) {
    CreateTestBank();
    // The count is raised by hand so that the limit is met without a file of that size.
    BankAt(kSlot)->block_count = MaxBlockNumber;
    AllocateBlock();
    EXPECT_EQ(screen_.str(), " ** Bank is too big\n ** Write error - Check data bank\n ** NEW\n");
    // The file still holds its single block, so the count is put back before the bank is closed.
    BankAt(kSlot)->block_count = 1;
}

// ---- Damaged chains ----------------------------------------------------------------------

struct DamageCase {
    // One way to spoil the record below: the name shown when the case fails, and a function that
    // changes bytes of the bank before it is saved.
    const char* name;
    void (*damage)(fixture::Bank& bank);
};

// The record under test: a 300-character text over blocks 2 and 3, then an int32.
void WriteTwoBlockRecord(fixture::Bank& bank) {
    // The length and 244 characters fill block 2. The last 56 characters stand at the start of
    // block 3, followed by the number at byte 56.
    RecordWriter w(bank, {2, 3}, kStamp);
    w.Text(std::string(300, 'd'));
    w.Int32(99);
}

TEST_F(RecordIo, DamagedChainsAreReportedAndNeverOverrun) {
    // In a block the stamp lies at byte 0, the link at byte 4 and the data from byte 8, so At(2) +
    // 8 is the length of the text. A zeroed first block would pass for an empty text followed by 0
    // if its stamp were not looked at.
    const DamageCase cases[] = {
        {"stamp changes in the second block", [](fixture::Bank& b) { fixture::Put32(b.At(3), 1); }},
        {"link beyond the block count", [](fixture::Bank& b) { fixture::Put32(b.At(2) + 4, 9); }},
        {"negative link", [](fixture::Bank& b) { fixture::Put32(b.At(2) + 4, -1); }},
        {"link back to the first block",
         [](fixture::Bank& b) {
             // The loop closes behind block 3. Both stamps are changed alike so that they still
             // agree, and the length of 100000 makes the reader want more than the two blocks
             // hold, which takes it to the link back.
             fixture::Put32(b.At(3) + 4, 2);
             fixture::Put32(b.At(2), 0x5A5A);  // so the text runs on past block 3
             fixture::Put32(b.At(3), 0x5A5A);
             fixture::Put32(b.At(2) + 8, 100000);
         }},
        {"link to itself", [](fixture::Bank& b) { fixture::Put32(b.At(2) + 4, 2); }},
        {"zeroed first block", [](fixture::Bank& b) { std::memset(b.At(2), 0, 256); }},
        {"zeroed second block", [](fixture::Bank& b) { std::memset(b.At(3), 0, 256); }},
        {"text length beyond the chain",
         [](fixture::Bank& b) { fixture::Put32(b.At(2) + 8, 1000); }},
        {"text length far beyond any chain",
         [](fixture::Bank& b) { fixture::Put32(b.At(2) + 8, 2147483647); }},
        {"negative text length", [](fixture::Bank& b) { fixture::Put32(b.At(2) + 8, -5); }},
        {"chain ends early", [](fixture::Bank& b) { fixture::Put32(b.At(2) + 4, 0); }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Bank bank = FixtureOfBlocks(4);
        WriteTwoBlockRecord(bank);
        c.damage(bank);
        ASSERT_TRUE(OpenFixture(bank));
        StartReadChain(2, kSlot);
        // The text must come back without characters even when its first 244 were read well, and
        // the number after it must be 0: a caller gets no half of a damaged record.
        std::string text = ReadRecordString();
        std::int32_t after = ReadRecordInt32();
        ExpectDamaged();
        // One report is expected although two reads failed, because the second found the status at
        // 0 and did nothing.
        EXPECT_EQ(screen_.str(), " -- GetError df=3\n ** BACKUP damaged data bank\n ** FIX\n");
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(after, 0);
        // The bank is closed so that the next case, saved under the same name, is read from its
        // own file and not from what was kept of this one.
        CloseAllBanks();
        CommandStatus = 1;
        BankIo.last_report = BankReport::None;
    }
}

TEST_F(RecordIo, ATruncatedFileIsDamageWhereTheChainLeavesIt) {
    fixture::Bank bank = FixtureOfBlocks(4);
    WriteTwoBlockRecord(bank);
    bank.bytes.resize(2 * 256 + 100);  // block 3 cut short
    ASSERT_TRUE(OpenFixture(bank));
    // The file has 2 * 256 + 100 = 612 bytes. The engine counts whole blocks, so the last 100
    // bytes do not make a third one.
    EXPECT_EQ(BankAt(kSlot)->block_count, 2);
    EXPECT_TRUE(BankAt(kSlot)->needs_check);  // the header counted 4 blocks
    StartReadChain(2, kSlot);
    ExpectDamaged();  // its link (3) lies beyond the file
}

TEST_F(RecordIo, DamagedTextsGiveNoTextObject) {
    fixture::Bank bank = FixtureOfBlocks(4);
    WriteTwoBlockRecord(bank);
    // A chain may hold up to 4000 * 248 = 992000 bytes, so this length passes that limit and has
    // to be stopped by the one for texts in memory.
    fixture::Put32(bank.At(2) + 8, 200000);  // longer than any text, within the chain limit
    ASSERT_TRUE(OpenFixture(bank));
    StartReadChain(2, kSlot);
    EXPECT_EQ(ReadRecordText(), nullptr);
    ExpectDamaged();
}

TEST_F(RecordIo, SkippingWithAWidthOutsideABlockIsDamageNotALoop) {
    fixture::Bank bank = FixtureOfBlocks(4);
    WriteTwoBlockRecord(bank);
    ASSERT_TRUE(OpenFixture(bank));
    // A width of 0 or less would not move the reader forward, and an item of 249 bytes fits in no
    // block of 248, so looking for one with enough room would not end.
    for (int width : {0, -8, 249}) {
        CommandStatus = 1;
        StartReadChain(2, kSlot);
        SkipRecordItems(width, 3);
        ExpectDamaged();
    }
    CommandStatus = 1;
    StartReadChain(2, kSlot);
    // A negative count is damage too: counts are often read from the record itself, and the reader
    // cannot go backwards.
    SkipRecordItems(8, -1);
    ExpectDamaged();
    CommandStatus = 1;
    StartReadChain(2, kSlot);
    // At 31 reals to a block, 1000 of them would need 33 blocks; this chain has two.
    SkipRecordItems(8, 1000);  // more than the chain holds
    ExpectDamaged();
}

TEST_F(RecordIo, AChainOf4000BlocksReadsAndOneThatLinksFurtherIsDamage) {
    const int blocks = MaxChainBlocks;
    fixture::Bank bank = FixtureOfBlocks(blocks + 2);
    std::vector<int> chain;
    for (int b = 2; b < blocks + 2; ++b)
        chain.push_back(b);
    // The longest chain a reader takes carries 4000 * 248 = 992000 bytes; it lies in blocks 2 to
    // 4001 of a bank of 4002.
    const int payload = blocks * fixture::kData;
    {
        // The values repeat after 251 bytes and a block holds 248, so neighbouring blocks start
        // with different values and a block read twice or left out would change the bytes.
        RecordWriter w(bank, chain, kStamp);
        for (int i = 0; i < payload; ++i)
            w.Byte(static_cast<std::uint8_t>(i % 251));
        EXPECT_EQ(w.UsedBlocks(), blocks);
    }
    ASSERT_TRUE(OpenFixture(bank));
    StartReadChain(2, kSlot);
    std::vector<std::uint8_t> back(payload);
    ReadRecordBytes(back);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(back[payload - 1], static_cast<std::uint8_t>((payload - 1) % 251));
    EXPECT_EQ(BankIo.chain.size(), static_cast<std::size_t>(blocks));
    CloseAllBanks();

    // The 4000th block links on to one more block of the same record.
    CommandStatus = 1;
    // Block 4001 is the last of the chain. It gets a link to block 4002, which is given the same
    // stamp, so the length of the chain is the only thing wrong with it.
    fixture::Put32(bank.At(blocks + 1) + 4, blocks + 2);
    fixture::Put32(bank.At(blocks + 2), kStamp);
    ASSERT_TRUE(OpenFixture(bank, "LONGER"));
    StartReadChain(2, kSlot);
    // The same number of bytes is asked for as before, and the 4000 blocks do hold them. The read
    // still fails, because the link of a block is judged when the block is read and not when it is
    // followed.
    ReadRecordBytes(back);
    ExpectDamaged();
}

TEST_F(RecordIo, TheWriterNeverMakesAChainLongerThanAReaderTakes) {
    CreateTestBank();
    StartWriteChain(AllocateBlock());
    // These bytes fill 4000 blocks to the last one, which is still allowed; the status is checked
    // before one byte more is written.
    std::vector<std::uint8_t> bytes(MaxChainBlocks * BlockDataSize, 0x42);
    WriteRecordBytes(bytes);
    EXPECT_EQ(CommandStatus, 1);
    WriteRecordByte(1);  // would need block 4001
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
}

// ---- Block allocation and reuse ----------------------------------------------------------

TEST_F(RecordIo, RewritingAThreeBlockRecordWithOneBlockReusesTheFirstAndFreesTwo) {
    CreateTestBank();
    StartWriteChain(AllocateBlock());
    // With its length the text takes 604 bytes. Two blocks hold 496, so a third is needed and the
    // bank grows to 4 blocks.
    WriteRecordString(std::string(600, 'o'));
    FlushRecordBlock(false);
    ASSERT_EQ(BankAt(kSlot)->block_count, 4);

    StartReadChain(2, kSlot);
    // Skipping the text takes the reader through the whole chain. This matters because the writer
    // learns from the chain read which blocks the old record owns.
    SkipRecordText();
    ASSERT_EQ(BankIo.chain, (std::vector<std::int32_t>{2, 3, 4}));
    // Block 0 means: write over the record just read. The writer starts in its first block, so the
    // record keeps its place, and the flush gives back the blocks that were not needed.
    StartWriteChain(0);
    WriteRecordString("short");
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);

    const bank_type& bank = *BankAt(kSlot);
    EXPECT_EQ(bank.free_top, 2);
    // Blocks 3 and 4 are put on the stack in this order and come off the other way round, so 4 is
    // handed out before 3. With the stack empty, the bank grows by block 5.
    EXPECT_EQ(bank.free_stack[0], 3);
    EXPECT_EQ(bank.free_stack[1], 4);
    EXPECT_TRUE(BankIo.chain.empty());
    fixture::Bank disk = OnDisk("NEW");
    RecordReader r(disk, 2);
    EXPECT_EQ(r.Text(), "short");
    EXPECT_EQ(disk.Link(2), 0);
    // The next record takes a freed block before the file grows.
    EXPECT_EQ(AllocateBlock(), 4);
    EXPECT_EQ(AllocateBlock(), 3);
    EXPECT_EQ(AllocateBlock(), 5);
}

TEST_F(RecordIo, ReuseNeedsAChainJustReadFromTheSameBank) {
    CreateTestBank();
    // Without a chain to take over there is no first block to write to, so this is refused and
    // does not start a new record.
    StartWriteChain(0);  // nothing read
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);

    CommandStatus = 1;
    ASSERT_TRUE(CreateBank(FileAt("OTHER"), kSlot + 1, false, true));
    BankIo.write_slot = kSlot + 1;
    StartWriteChain(AllocateBlock());
    WriteRecordByte(1);
    FlushRecordBlock(false);
    StartReadChain(2, kSlot + 1);
    ReadRecordByte();
    // The chain was read from the other slot. Its block numbers mean nothing in this bank, and
    // writing to block 2 here would hit whatever lies there.
    BankIo.write_slot = kSlot;
    StartWriteChain(0);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);

    // Nor can a chain of the header be taken over by a record.
    CommandStatus = 1;
    // Block 1 is the bank's header, so rewriting this chain would destroy the header.
    StartReadChain(1, kSlot);
    StartWriteChain(0);
    EXPECT_EQ(CommandStatus, 0);
}

TEST_F(RecordIo, TheFreeStackKeepsAtMost500DistinctBlocksThenAllocationAppends) {
    CreateTestBank();
    bank_type& bank = *BankAt(kSlot);
    // Raised by hand so that the blocks freed below count as part of the bank; the file itself is
    // not made longer.
    bank.block_count = 600;
    // Blocks 2 to 501 are exactly 500, which fills the stack.
    for (std::int32_t b = 2; b <= 501; ++b)
        FreeBlock(b);
    EXPECT_EQ(bank.free_top, 500);
    // With no room left the block is forgotten: it is not used again, but no entry is overwritten
    // either.
    FreeBlock(502);
    EXPECT_EQ(bank.free_top, 500);
    EXPECT_EQ(bank.free_stack[499], 501);

    // Cutting the stack leaves blocks 2 and 3 on it. The three calls that follow, a block already
    // there, the header and one past the end, must add nothing.
    bank.free_top = 2;
    FreeBlock(2);  // already on the stack
    FreeBlock(1);  // the header is never free
    FreeBlock(601);
    EXPECT_EQ(bank.free_top, 2);

    // The last block stacked comes off first, so 3 and then 2. After that the bank grows from 600
    // blocks to 601.
    EXPECT_EQ(AllocateBlock(), 3);
    EXPECT_EQ(AllocateBlock(), 2);
    EXPECT_EQ(AllocateBlock(), 601);
    EXPECT_TRUE(bank.changed);
}

TEST_F(RecordIo, ABankAtTheLargestBlockCountCannotGrow) {
    CreateTestBank();
    BankAt(kSlot)->block_count = MaxBlockNumber;
    // A failed allocation returns 0. Passed on to the writer, 0 would ask for the chain read last,
    // but the status is 0 by then, so the writer does nothing.
    EXPECT_EQ(AllocateBlock(), 0);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
    BankAt(kSlot)->block_count = 1;
}

TEST_F(RecordIo, AProtectedBankRefusesEveryWrite) {
    fixture::Bank bank = FixtureOfBlocks(3);
    WriteTwoBlockRecord(bank);
    ASSERT_TRUE(OpenFixture(bank, "FIX", true));
    // The bytes are kept to show at the end that none of the refused writes changed the file.
    const std::vector<std::uint8_t> before = OnDisk("FIX").bytes;

    data_block block;
    block.stamp = 1;
    bool error = false;
    WriteDataBlock(kSlot, 2, block, true, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);

    // Set back before each attempt, so that each is refused because the bank is protected and not
    // because the one before it failed.
    CommandStatus = 1;
    index_node node = EmptyIndexNode();
    WriteIndexBlock(kSlot, 2, node, true, error);
    EXPECT_TRUE(error);

    CommandStatus = 1;
    StartWriteChain(2);
    EXPECT_EQ(CommandStatus, 0);
    CommandStatus = 1;
    EXPECT_EQ(AllocateBlock(), 0);
    EXPECT_EQ(OnDisk("FIX").bytes, before);
}

// Other sessions read the blocks up to the lock limit of a MULTIPLE bank while this one
// writes: no write, allocation or free may touch them, and each refusal says why.
TEST_F(RecordIo, AMultipleBankNeverWritesOrReusesBlocksUpToItsLockLimit) {
    ASSERT_TRUE(OpenFixture(FixtureOfBlocks(40)));
    bank_type& bank = *BankAt(kSlot);
    // Sharing begins with 40 blocks, so the lock limit becomes 40: blocks 1 to 40 belong to the
    // readers from here on.
    BeginSharedUse(bank);
    ASSERT_EQ(bank.lock_limit, 40);
    // One block above the limit is added by hand, so that there is a place where writing is
    // allowed.
    bank.block_count = 41;
    const fixture::Bank before = OnDisk("FIX");

    data_block block;
    block.stamp = 1;
    index_node node = EmptyIndexNode();
    node.count = 1;
    struct Case {
        const char* what;
        std::int32_t block;
        bool index;
        bool refused;
    };
    const Case cases[] = {
        {"data block at the limit", 40, false, true}, {"data block below it", 2, false, true},
        {"index node at the limit", 40, true, true},  {"data block above it", 41, false, false},
        {"index node above it", 41, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandStatus = 1;
        screen_.clear();
        bool error = false;
        if (c.index) {
            WriteIndexBlock(kSlot, c.block, node, true, error);
        } else {
            WriteDataBlock(kSlot, c.block, block, true, error);
        }
        EXPECT_EQ(error, c.refused);
        EXPECT_EQ(CommandStatus, c.refused ? 0 : 1);
        if (c.refused) {
            // Finding the text with a search that starts and ends at position 0 tests that the
            // output begins with it; the lines after it are left open.
            EXPECT_EQ(screen_.str().rfind(" ** MULTIPLE record locked\n", 0), 0u) << screen_.str();
            EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
        } else {
            EXPECT_EQ(screen_.str(), "");
        }
    }
    // Compares the first 40 blocks before and after. The two allowed writes went to block 41 and
    // do not count.
    EXPECT_EQ(fixture::SharedAreaChange(before, OnDisk("FIX"), 40), "");

    // A locked block is never stacked, and one that got onto the stack is not handed out.
    CommandStatus = 1;
    // Blocks 40 and 3 lie within the limit and are not stacked, which is why the stack is still
    // empty below; block 41 may be reused and goes on it.
    FreeBlock(40);
    FreeBlock(3);
    EXPECT_EQ(bank.free_top, 0);
    FreeBlock(41);
    EXPECT_EQ(bank.free_top, 1);
    // Block 12 is pushed past the check in FreeBlock, to see that AllocateBlock checks on its own.
    // The refused block is gone from the stack afterwards, since the next call returns 41 and the
    // one after it grows the bank to 42.
    bank.free_stack[bank.free_top++] = 12;
    screen_.clear();
    EXPECT_EQ(AllocateBlock(), 0);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(screen_.str().rfind(" ** MULTIPLE record locked\n", 0), 0u) << screen_.str();
    CommandStatus = 1;
    EXPECT_EQ(AllocateBlock(), 41);
    EXPECT_EQ(AllocateBlock(), 42);
    // Sharing is ended by hand so that the bank is closed as an ordinary one.
    bank.multiple = false;
    bank.lock_limit = 0;
}

// A block that starts no run is read with the blocks after it; each of them reads back as
// the file holds it, a block written since as written, and a run that would pass the last
// block stops there.
TEST_F(RecordIo, BlocksReadAheadReadAsTheFileHoldsThemAndGiveWayToAWrite) {
    fixture::Bank bank = FixtureOfBlocks(12);
    {
        RecordWriter w(bank, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, kStamp);
        for (int i = 0; i < 300; ++i)
            w.Real(i);
    }
    ASSERT_TRUE(OpenFixture(bank));
    const fixture::Bank disk = OnDisk("FIX");
    const auto stamp_and_link = [&](std::int32_t block) {
        // Starts as true, so the check after the read shows that a good read sets it to false.
        bool error = true;
        data_block read;
        ReadDataBlock(kSlot, block, read, true, error);
        EXPECT_FALSE(error) << block;
        return std::pair{read.stamp, read.link};
    };
    // The order mixes neighbours (2, 3), jumps forward (5, 9), the last block of the bank and
    // steps back (11, 4), so blocks are asked for both from a run read ahead and from outside one.
    for (std::int32_t block : {2, 3, 5, 9, 10, 12, 11, 4})
        EXPECT_EQ(stamp_and_link(block), (std::pair{disk.Stamp(block), disk.Link(block)})) << block;

    // Ending the command first and then reading block 2 starts a fresh read that may bring in
    // block 4 as well. The write to block 4 must then win over such a copy, while its neighbour 5
    // still reads as on the file.
    EndCommandBlocks();
    EXPECT_EQ(stamp_and_link(2).second, 3);
    data_block written;
    written.stamp = kStamp + 7;
    written.link = 0;
    bool error = true;
    WriteDataBlock(kSlot, 4, written, true, error);
    ASSERT_FALSE(error);
    EXPECT_EQ(stamp_and_link(4), (std::pair{kStamp + 7, 0}));
    EXPECT_EQ(stamp_and_link(5).second, 6);
    EXPECT_EQ(CommandStatus, 1);
}

// A block written drops its kept copy and keeps the new one in the place the old one left:
// however often the blocks are written, the store holds no more than the bank's blocks.
TEST_F(RecordIo, BlocksWrittenAgainTakeBackTheirPlacesInTheStore) {
    ASSERT_TRUE(OpenFixture(FixtureOfBlocks(6)));
    data_block written;
    written.link = 0;
    bool error = true;
    // Fifty rounds over blocks 2 to 6 make 250 writes, yet the store may hold at most one place
    // for each of the five blocks.
    for (std::int32_t round = 0; round < 50; ++round)
        for (std::int32_t block = 2; block <= 6; ++block) {
            written.stamp = kStamp + round * 10 + block;
            WriteDataBlock(kSlot, block, written, true, error);
            ASSERT_FALSE(error) << round << " " << block;
        }
    EXPECT_LE(BankIo.cached_store.size(), 5u);
    for (std::int32_t block = 2; block <= 6; ++block) {
        data_block read;
        ReadDataBlock(kSlot, block, read, true, error);
        EXPECT_FALSE(error) << block;
        // The last round is number 49, which adds 490 to the stamp, so block 4 ends with 500 + 490
        // + 4.
        EXPECT_EQ(read.stamp, kStamp + 490 + block) << block;
    }
    EXPECT_EQ(OnDisk("FIX").Stamp(4), kStamp + 494);
    EXPECT_EQ(CommandStatus, 1);
}

// The copies kept of two banks share one store; forgetting one bank's copies starts the store
// again only once the other's are forgotten too, so neither bank ever reads the other's block.
TEST_F(RecordIo, KeptBlocksOfOneBankOutliveTheOtherBanksBeingForgotten) {
    // Makes two banks alike in all but their stamps, so a block taken from the wrong bank is known
    // by its stamp.
    const auto make = [](std::int32_t stamp) {
        fixture::Bank bank = FixtureOfBlocks(8);
        RecordWriter w(bank, {2, 3, 4, 5, 6, 7, 8}, stamp);
        for (int i = 0; i < 150; ++i)
            w.Real(i);
        return bank;
    };
    ASSERT_TRUE(OpenFixture(make(kStamp), "FIRST", false, kSlot));
    ASSERT_TRUE(OpenFixture(make(kStamp + 50), "SECOND", false, kSlot + 1));
    const auto stamp_and_link = [&](int slot, std::int32_t block) {
        bool error = true;
        data_block read;
        ReadDataBlock(slot, block, read, true, error);
        EXPECT_FALSE(error) << slot << " " << block;
        return std::pair{read.stamp, read.link};
    };
    const fixture::Bank first = OnDisk("FIRST");
    const fixture::Bank second = OnDisk("SECOND");
    // Were the stamps equal, a mix-up of the banks would go unnoticed and the checks below would
    // prove nothing.
    ASSERT_NE(first.Stamp(2), second.Stamp(2));
    const auto expect_bank = [&](int slot, const fixture::Bank& disk) {
        for (std::int32_t block = 2; block <= 8; ++block)
            EXPECT_EQ(stamp_and_link(slot, block), (std::pair{disk.Stamp(block), disk.Link(block)}))
                << slot << " " << block;
    };
    // The second bank's copies come first in the store, where the first bank's copies read
    // again would go were the store started again too soon.
    expect_bank(kSlot + 1, second);
    expect_bank(kSlot, first);
    // The first bank's copies are forgotten, but the store must stay, because places in it still
    // belong to the second bank.
    ForgetBlocksKeptOf(kSlot);
    EXPECT_FALSE(BankIo.cached_store.empty());
    expect_bank(kSlot, first);
    expect_bank(kSlot + 1, second);
    ForgetBlocksKeptOf(kSlot + 1);
    // Both banks had copies again after the last reads. Once the second of them is forgotten no
    // place is in use, and the store can start from nothing.
    ForgetBlocksKeptOf(kSlot);
    EXPECT_TRUE(BankIo.cached_store.empty());
    expect_bank(kSlot + 1, second);
    expect_bank(kSlot, first);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(RecordIo, BlockWritesRefuseBlocksAndLinksOutsideTheBank) {
    CreateTestBank();
    data_block block;
    block.stamp = 1;
    bool error = false;
    // The bank has one block, so 0 and -1 lie before it and 2 lies behind its end. Writing a block
    // does not make the bank longer; that takes AllocateBlock.
    for (std::int32_t bad_block : {0, 2, -1}) {
        CommandStatus = 1;
        WriteDataBlock(kSlot, bad_block, block, true, error);
        EXPECT_TRUE(error) << bad_block;
    }
    CommandStatus = 1;
    // Block 1 may be written, but a link to block 2 would lead out of the bank, so the write is
    // refused for what the block contains.
    block.link = 2;
    WriteDataBlock(kSlot, 1, block, true, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(OnDisk("NEW").Blocks(), 1);
}

TEST_F(RecordIo, NothingHappensOnceTheCommandHasFailed) {
    CreateTestBank();
    StartWriteChain(AllocateBlock());
    WriteRecordInt32(5);
    FlushRecordBlock(false);
    const std::vector<std::uint8_t> before = OnDisk("NEW").bytes;
    CommandStatus = 0;
    // Cleared to show that the calls below do not report anything of their own: the failure that
    // set the status to 0 is taken as already reported.
    BankIo.last_report = BankReport::None;
    StartWriteChain(2);
    WriteRecordInt32(6);
    FlushRecordBlock(false);
    EXPECT_EQ(AllocateBlock(), 0);
    StartReadChain(2, kSlot);
    EXPECT_EQ(ReadRecordInt32(), 0);
    EXPECT_EQ(OnDisk("NEW").bytes, before);
    EXPECT_EQ(BankIo.last_report, BankReport::None);
}

TEST_F(RecordIo, NativeBlockIoOnADatabaseBankIsRefused) {
    CreateTestBank();
    // Marks the bank as kept in an outside database. Block 1 does exist in the file, so the
    // refusal comes from this mark alone; it is taken off again before the bank is closed.
    BankAt(kSlot)->external = true;
    data_block block;
    bool error = false;
    ReadDataBlock(kSlot, 1, block, true, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(BankIo.last_report, BankReport::ExternalBank);
    BankAt(kSlot)->external = false;
}

// ---- Index nodes -------------------------------------------------------------------------

fixture::Node ThreeKeyNode() {
    fixture::Node n;
    // A good node to start from: the keys rise, the data links lead to block 3, and there is one
    // child more than keys, with 0 for no child. A bank that holds it needs at least 3 blocks.
    n.count = 3;
    n.keys = {fixture::Key("A", 2), fixture::Key("B", 2), fixture::Key("C", 2)};
    n.data = {3, 3, 3};
    n.child = {0, 0, 0, 0};
    return n;
}

TEST_F(RecordIo, AnIndexNodeTheFixtureWroteIsReadAndCached) {
    fixture::Bank bank = FixtureOfBlocks(3);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    ReadIndexNode(2, kSlot, node);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(node.count, 3);
    EXPECT_EQ(node.keys[1], MakeBankKey("B", TypeSeries));
    EXPECT_EQ(node.data[2], 3);
    EXPECT_EQ(BankIo.cache_used, 1);
    // Taking a node in counts as its first hit, and each later read adds one. The second read
    // leaves one entry in use, which shows it was served from there.
    EXPECT_EQ(BankIo.cache_hits[0], 1);
    ReadIndexNode(2, kSlot, node);
    EXPECT_EQ(BankIo.cache_hits[0], 2);
    EXPECT_EQ(BankIo.cache_used, 1);
}

struct NodeCase {
    const char* name;
    void (*spoil)(fixture::Node& node);
};

TEST_F(RecordIo, BadIndexNodesAreResetAndReportedAndEmptyTheCache) {
    // Each entry breaks one rule in an otherwise good node. The bank has 4 blocks, so a link to 50
    // lies outside it, and equal keys are as wrong as falling ones because live keys must strictly
    // rise.
    const NodeCase cases[] = {
        {"key count 0", [](fixture::Node& n) { n.count = 0; }},
        {"key count 11", [](fixture::Node& n) { n.count = 11; }},
        {"first word not 0", [](fixture::Node& n) { n.lead0 = 7; }},
        {"child link beyond the bank", [](fixture::Node& n) { n.child[3] = 50; }},
        {"negative data link", [](fixture::Node& n) { n.data[0] = -3; }},
        {"unknown type byte", [](fixture::Node& n) { n.keys[1][15] = 31; }},
        {"live keys out of order", [](fixture::Node& n) { std::swap(n.keys[0], n.keys[2]); }},
        {"equal live keys", [](fixture::Node& n) { n.keys[1] = n.keys[0]; }},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Bank bank = FixtureOfBlocks(4);
        fixture::WriteNode(bank, 2, ThreeKeyNode());
        fixture::Node bad = ThreeKeyNode();
        c.spoil(bad);
        fixture::WriteNode(bank, 3, bad);
        ASSERT_TRUE(OpenFixture(bank));
        index_node node;
        // A good node is cached first, so that the bad one has something to empty: after damage
        // none of the copies is relied on.
        ReadIndexNode(2, kSlot, node);
        ASSERT_EQ(BankIo.cache_used, 1);
        ReadIndexNode(3, kSlot, node);
        ExpectDamaged();
        EXPECT_EQ(BankIo.cache_used, 0);
        // The caller gets a harmless node in place of the bad one, with one blank key and no
        // links, so code that goes on with it does not follow a wrong link.
        EXPECT_EQ(node.count, 1);
        EXPECT_EQ(node.keys[0], BankKey{});
        EXPECT_EQ(node.data[0], 0);
        EXPECT_EQ(node.child[0], 0);
        EXPECT_EQ(node.child[1], 0);
        CloseAllBanks();
        CommandStatus = 1;
        BankIo.last_report = BankReport::None;
    }
}

// A bank found not closed may hold the key of a store cut short, linked to blocks never
// written: only that entry goes; its neighbours read at once. A closed bank holding such a
// link is damaged, and so is any other bad link of an unclosed one.
TEST_F(RecordIo, AnUnclosedBankDropsOnlyTheEntryLinkedPastItsEnd) {
    struct Case {
        const char* name;
        bool unclosed;
        void (*spoil)(fixture::Node& node);
        bool damaged;
    };
    // The bank has 3 blocks, so link 9 lies past its end. Only a data link of that kind in an
    // unclosed bank is forgiven; a negative link or a child past the end is damage there as well.
    const Case cases[] = {
        {"record past the end, unclosed", true, [](fixture::Node& n) { n.data[1] = 9; }, false},
        {"record past the end, closed", false, [](fixture::Node& n) { n.data[1] = 9; }, true},
        {"negative record link, unclosed", true, [](fixture::Node& n) { n.data[1] = -2; }, true},
        {"child past the end, unclosed", true, [](fixture::Node& n) { n.child[1] = 9; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Bank bank = FixtureOfBlocks(3);
        fixture::Node spoilt = ThreeKeyNode();
        c.spoil(spoilt);
        fixture::WriteNode(bank, 2, spoilt);
        ASSERT_TRUE(OpenFixture(bank));
        // Set by hand in place of opening a bank that really was left open.
        BankAt(kSlot)->found_unclosed = c.unclosed;
        index_node node;
        ReadIndexNode(2, kSlot, node);
        if (c.damaged) {
            ExpectDamaged();
        } else {
            ASSERT_EQ(CommandStatus, 1);
            // The key itself stays and the count is still 3. Dropping the entry means setting its
            // data link to 0, which makes the key a dead one.
            EXPECT_EQ(node.count, 3);
            EXPECT_EQ(node.data[0], 3);
            EXPECT_EQ(node.data[1], 0);
            EXPECT_EQ(node.data[2], 3);
            EXPECT_EQ(BankIo.cache_used, 1);
        }
        CloseAllBanks();
        CommandStatus = 1;
        BankIo.last_report = BankReport::None;
    }
}

TEST_F(RecordIo, IndexNodesLieAboveTheHeaderAndInsideTheBank) {
    fixture::Bank bank = FixtureOfBlocks(3);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    // Block 1 is the header, 4 is one past the end of a bank of 3, and 0 is no block at all.
    for (std::int32_t block : {1, 4, 0}) {
        CommandStatus = 1;
        index_node node;
        ReadIndexNode(block, kSlot, node);
        ExpectDamaged();
    }
}

TEST_F(RecordIo, DeadKeysReadAsTheyAreAndADeadVersionKeyAsTypeAny) {
    fixture::Bank bank = FixtureOfBlocks(3);
    fixture::Node n = ThreeKeyNode();
    n.keys[0][15] = 255;  // dead version key, out of order but not live
    n.keys[0][0] = 'Z';
    // A data link of 0 is what makes the key dead. Without it, the key starting with Z before B
    // would be damage, as live keys must rise.
    n.data[0] = 0;
    fixture::WriteNode(bank, 2, n);
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    ReadIndexNode(2, kSlot, node);
    EXPECT_EQ(CommandStatus, 1);
    // The type byte 255 on the file is changed to TypeAny while the node is read, so callers do
    // not meet the raw value.
    EXPECT_EQ(KeyTypeByte(node.keys[0]), TypeAny);
}

bool SameNode(const index_node& a, const index_node& b) {
    return a.lead[0] == b.lead[0] && a.lead[1] == b.lead[1] && a.count == b.count &&
           a.keys == b.keys && a.data == b.data && a.child == b.child;
}

// A node served from the cache is not checked again: it reads exactly as it did from the
// file, whatever the check changed in it then, and a bank grown since changes nothing.
TEST_F(RecordIo, ANodeFromTheCacheReadsAsItDidFromTheFile) {
    struct Case {
        const char* what;
        void (*shape)(fixture::Node& n);
    };
    const Case cases[] = {
        {"as written", [](fixture::Node&) {}},
        {"a dead version key",
         [](fixture::Node& n) {
             n.keys[0][15] = 255;
             n.keys[0][0] = 'Z';
             n.data[0] = 0;
         }},
        {"keys without records",
         [](fixture::Node& n) {
             n.data = {0, 3, 0};
         }},
        {"children to the last block",
         [](fixture::Node& n) {
             n.child = {3, 3, 3, 3};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing the bank empties the cache, so the node of each case lands in entry 0, where the
        // hits are counted below.
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(3);
        fixture::Node n = ThreeKeyNode();
        c.shape(n);
        fixture::WriteNode(bank, 2, n);
        ASSERT_TRUE(OpenFixture(bank));
        index_node from_file;
        ReadIndexNode(2, kSlot, from_file);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        // With the bank grown, checking the node a second time would use another block count. The
        // two hits counted below show that the second read came from the cache.
        AllocateBlock();  // the bank grows
        index_node from_cache;
        ReadIndexNode(2, kSlot, from_cache);
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_EQ(BankIo.cache_hits[0], 2);
        EXPECT_TRUE(SameNode(from_file, from_cache));
    }
}

TEST_F(RecordIo, WrittenIndexNodesMatchTheLayoutAndDropTheirCacheEntry) {
    fixture::Bank bank = FixtureOfBlocks(4);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    ReadIndexNode(2, kSlot, node);
    ASSERT_EQ(BankIo.cache[0].block, 2);

    std::vector<BankKey> keys = {MakeBankKey("\xC4VAL", TypeSeries), MakeBankKey("GDP", 3),
                                 MakeBankKey("GDP", TypeSeries), MakeBankKey("AB", TypeList)};
    // Sorted by the engine's own comparison: the name decides first, then the type byte, so GDP of
    // type 2 comes before GDP of type 3. The name that starts with the byte C4 hex comes last, as
    // its bytes compare as unsigned.
    std::sort(keys.begin(), keys.end());
    node = index_node{};
    node.lead[0] = 99;  // always written as 0
    node.count = static_cast<std::int32_t>(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        node.keys[i] = keys[i];
        node.data[i] = 3;
    }
    // The last of the five children that go with four keys, at the highest block of the bank.
    node.child[4] = 4;
    WriteIndexNode(2, node);
    ASSERT_EQ(CommandStatus, 1);
    // The old copy is gone: the entry holds the node as written, nothing else was taken.
    EXPECT_EQ(BankIo.cache[0].block, 2);
    // The one hit comes from the read before the write. Writing a node neither adds a hit nor
    // clears the count.
    EXPECT_EQ(BankIo.cache_hits[0], 1);
    EXPECT_EQ(BankIo.cache[0].node.count, 4);
    EXPECT_EQ(BankIo.cache[0].node.keys[0], keys[0]);
    EXPECT_EQ(BankIo.cache_used, 1);

    fixture::Node back = fixture::ReadNode(OnDisk("FIX"), 2);
    EXPECT_EQ(back.lead0, 0);
    EXPECT_EQ(back.count, 4);
    EXPECT_EQ(back.keys[0], fixture::Key("AB", 12));
    EXPECT_EQ(back.keys[1], fixture::Key("GDP", 2));
    EXPECT_EQ(back.keys[2], fixture::Key("GDP", 3));
    EXPECT_EQ(back.keys[3], fixture::Key("\xC4VAL", 2));
    EXPECT_EQ(back.child[4], 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.data[static_cast<std::size_t>(i)], 3);

    index_node reread;
    ReadIndexNode(2, kSlot, reread);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(reread.keys, node.keys);
}

// What a node written over block 2 is, and whether the cache keeps it. A node the engine
// built is trusted to keep its keys in order; the file's copy is checked when read from it.
struct WrittenNodeCase {
    // Names the case when it fails.
    const char* what;
    void (*spoil)(index_node& node);  // nullptr: a good node
    bool excluded;                    // the bank is the one kept out of the cache
    bool kept;
    bool bad_on_file = false;  // read from the file once the cache is emptied, it is damage
};

TEST_F(RecordIo, AWrittenIndexNodeIsKeptAsTheFileGivesItBackWithTheHitsItHad) {
    const WrittenNodeCase cases[] = {
        {"a good node", nullptr, false, true},
        {"keys out of order, kept as written and bad when read from the file",
         +[](index_node& n) { std::swap(n.keys[0], n.keys[2]); }, false, true, true},
        {"an unknown type byte, read back as bad",
         +[](index_node& n) { n.keys[1][BankKeySize - 1] = 250; }, false, false},
        {"a good node of the bank kept out of the cache", nullptr, true, false},
    };
    for (const WrittenNodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(4);
        fixture::WriteNode(bank, 2, ThreeKeyNode());
        ASSERT_TRUE(OpenFixture(bank));
        // Nodes of this bank go past the cache, for reads and writes alike, so nothing of it may
        // be found there later.
        if (c.excluded) BankTable.cache_excluded = kSlot;
        index_node node;
        ReadIndexNode(2, kSlot, node);
        ReadIndexNode(2, kSlot, node);
        ASSERT_EQ(CommandStatus, 1);

        // BB lies between A and C, so the node stays in order unless the case spoils it.
        node.keys[1] = MakeBankKey("BB", TypeSeries);
        node.data[1] = 4;
        node.child[3] = 4;
        if (c.spoil != nullptr) c.spoil(node);
        WriteIndexNode(2, node);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        // The cache is searched by one 64-bit number with the slot in the upper half and the block
        // in the lower, here slot 3 and block 2.
        const std::int32_t* at = BankIo.cache_where.find((std::uint64_t{kSlot} << 32) | 2u);
        ASSERT_EQ(at != nullptr, c.kept);

        // Read again, the node is what the file holds, or the damage the file shows.
        const fixture::Node disk = fixture::ReadNode(OnDisk("FIX"), 2);
        index_node back;
        ReadIndexNode(2, kSlot, back);
        // The write itself succeeded; the unknown type byte is found when the node is read again,
        // and for that reason no copy was kept.
        if (!c.kept && c.spoil != nullptr) {
            ExpectDamaged();
            continue;
        }
        ASSERT_EQ(CommandStatus, 1);
        EXPECT_EQ(back.count, disk.count);
        EXPECT_EQ(back.keys[1], MakeBankKey("BB", TypeSeries));
        EXPECT_EQ(disk.keys[1], fixture::Key("BB", 2));
        EXPECT_EQ(back.data[1], disk.data[1]);
        EXPECT_EQ(back.child[3], disk.child[3]);
        if (c.kept) {
            // Two reads before the write and one after.
            EXPECT_EQ(BankIo.cache_hits[static_cast<std::size_t>(*at)], 3);
            EXPECT_EQ(BankIo.cache[static_cast<std::size_t>(*at)].block, 2);
        }
        // Keys out of order go unnoticed while the cached copy is served. Emptying the cache
        // forces a read from the file, where the order is checked.
        if (c.bad_on_file) {
            ClearIndexCache();
            ReadIndexNode(2, kSlot, back);
            ExpectDamaged();
        }
    }
    // This setting belongs to the whole bank table, so it is put back for what runs later.
    BankTable.cache_excluded = 0;
}

TEST_F(RecordIo, ARefusedIndexWriteLeavesTheCachedNodeAsTheFileHoldsIt) {
    fixture::Bank bank = FixtureOfBlocks(4);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    ReadIndexNode(2, kSlot, node);
    ASSERT_EQ(BankIo.cache_where.size(), 1u);
    index_node changed = node;
    changed.keys[1] = MakeBankKey("BB", TypeSeries);
    // The bank has 4 blocks. The changed key BB goes with the refused node, so if the cache had
    // taken the node in before the check, BB would be read back below.
    changed.child[0] = 9;  // outside the bank: refused
    WriteIndexNode(2, changed);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
    CommandStatus = 1;
    index_node back;
    ReadIndexNode(2, kSlot, back);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(back.keys, node.keys);
    EXPECT_EQ(fixture::ReadNode(OnDisk("FIX"), 2).keys[1], fixture::Key("B", 2));
}

struct NodeBatchCase {
    // Names the case when it fails.
    const char* what;
    std::vector<int> blocks;  // in the order given; a block given twice keeps its later node
    bool refused;             // one node links outside the bank: nothing is written
};

TEST_F(RecordIo, IndexNodesWrittenTogetherReadBackAsWrittenOneByOne) {
    const NodeBatchCase cases[] = {
        {"rising", {2, 3, 4, 5, 6}, false},
        {"rising, one block twice in a row", {2, 3, 3, 4}, false},
        {"falling, in two runs", {9, 8, 7, 4, 3}, false},
        {"scattered, one block twice", {5, 2, 9, 3, 5, 8}, false},
        {"one node that links outside the bank", {2, 3, 4}, true},
    };
    for (const NodeBatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(10);
        fixture::WriteNode(bank, 3, ThreeKeyNode());
        ASSERT_TRUE(OpenFixture(bank));
        index_node before;
        ReadIndexNode(3, kSlot, before);
        ASSERT_EQ(CommandStatus, 1);
        // The node given i-th has the key Ki and the data link i + 1 (at most 10).
        const auto node_of = [](std::size_t i) {
            index_node node;
            node.count = 1;
            node.keys[0] = MakeBankKey("K" + std::to_string(i), TypeSeries);
            node.data[0] = static_cast<std::int32_t>(std::min<std::size_t>(i + 1, 10));
            return node;
        };
        std::vector<std::pair<std::int32_t, index_node>> nodes;
        for (std::size_t i = 0; i < c.blocks.size(); ++i)
            nodes.emplace_back(c.blocks[i], node_of(i));
        // The node spoilt is the one for block 3; the bank ends at block 10. The node for block 2
        // before it is good, and must not be written either.
        if (c.refused) nodes[1].second.child[0] = 11;
        WriteIndexNodes(nodes);
        // The list is used up by the call whether the write succeeds or is refused.
        EXPECT_TRUE(nodes.empty());
        if (c.refused) {
            EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
            CommandStatus = 1;
            const fixture::Bank disk = OnDisk("FIX");
            EXPECT_EQ(fixture::ReadNode(disk, 2).count, 0);
            EXPECT_EQ(fixture::ReadNode(disk, 3).keys[0], fixture::Key("A", 2));
            index_node back;
            ReadIndexNode(3, kSlot, back);
            EXPECT_EQ(back.keys, before.keys);
            continue;
        }
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        const fixture::Bank disk = OnDisk("FIX");
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const int b = c.blocks[i];
            // Finds the last place at which the block was given. In 5, 2, 9, 3, 5, 8 the search
            // from the end meets block 5 at the second step, which gives 5 - 1 = 4, so the node
            // with the key K4 must have won over K0.
            const std::size_t last = static_cast<std::size_t>(
                c.blocks.rend() - std::find(c.blocks.rbegin(), c.blocks.rend(), b) - 1);
            const index_node expected = node_of(last);
            EXPECT_EQ(fixture::ReadNode(disk, b).keys[0],
                      fixture::Key("K" + std::to_string(last), 2))
                << b;
            index_node back;
            ReadIndexNode(b, kSlot, back);
            ASSERT_EQ(CommandStatus, 1);
            EXPECT_EQ(back.keys, expected.keys) << b;
            EXPECT_EQ(back.data, expected.data) << b;
        }
    }
}

TEST_F(RecordIo, IndexWritesRefuseNodesThatWouldReadBackAsBad) {
    CreateTestBank();
    BankIo.write_slot = kSlot;
    // Makes block 2 part of the bank, so that the bad nodes are refused for what they contain and
    // not for where they go.
    StartWriteChain(AllocateBlock());
    FlushRecordBlock(false);
    index_node node = EmptyIndexNode();
    // The plus sign turns each lambda into a plain function pointer. Lambdas have types of their
    // own, and the list needs one common type.
    for (auto spoil :
         {+[](index_node& n) { n.count = 0; }, +[](index_node& n) { n.count = 11; },
          +[](index_node& n) { n.child[0] = 9; }, +[](index_node& n) { n.data[0] = -1; }}) {
        CommandStatus = 1;
        index_node bad = EmptyIndexNode();
        spoil(bad);
        WriteIndexNode(2, bad);
        EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
    }
    CommandStatus = 1;
    // The node is good here; the block is what is refused, since writing it would destroy the
    // header.
    WriteIndexNode(1, node);  // the header block
    EXPECT_EQ(CommandStatus, 0);
}

TEST_F(RecordIo, TheCacheReplacesTheFirstLeastUsedEntry) {
    const int nodes = IndexCacheSize + 1;
    fixture::Bank bank = FixtureOfBlocks(nodes + 3);
    for (int b = 2; b < nodes + 2; ++b)
        fixture::WriteNode(bank, b, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    // Fills the cache exactly: block b lands in entry b - 2 with one hit.
    for (int b = 2; b < IndexCacheSize + 2; ++b)
        ReadIndexNode(b, kSlot, node);
    ASSERT_EQ(BankIo.cache_used, IndexCacheSize);
    ReadIndexNode(2, kSlot, node);  // entry 0 now has 2 hits
    ReadIndexNode(nodes + 1, kSlot, node);
    EXPECT_EQ(BankIo.cache[0].block, 2);
    // Entry 0 has two hits and is passed over; entry 1 is the first with the lowest count, so it
    // gives way to the new node.
    EXPECT_EQ(BankIo.cache[1].block, nodes + 1);
    EXPECT_EQ(BankIo.cache_hits[1], 1);
}

// The search for an entry to give up goes on where the last one ended: a node just taken in
// is not the next to go, and a node hit often outlasts rounds of misses that pass it.
TEST_F(RecordIo, TheCacheGivesUpEntriesInTurnAndKeepsANodeHitOften) {
    const int nodes = IndexCacheSize + 3;
    fixture::Bank bank = FixtureOfBlocks(nodes + 3);
    for (int b = 2; b < nodes + 2; ++b)
        fixture::WriteNode(bank, b, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    for (int b = 2; b < IndexCacheSize + 2; ++b)
        ReadIndexNode(b, kSlot, node);
    ASSERT_EQ(BankIo.cache_used, IndexCacheSize);
    // One hit from filling the cache and seven here make eight for block 3, against one for the
    // other entries.
    for (int hit = 0; hit < 7; ++hit)
        ReadIndexNode(3, kSlot, node);  // entry 1: 8 hits
    // Three misses, one after another: each takes the next entry the hand finds.
    for (int b = IndexCacheSize + 2; b < nodes + 2; ++b) {
        ReadIndexNode(b, kSlot, node);
        ASSERT_EQ(CommandStatus, 1);
    }
    // The first miss takes entry 0. The second finds entry 1 with 8 hits, halves them to 4 and
    // takes entry 2, and the third goes on from there to entry 3. Had the search started at entry
    // 0 again, the node just read would have been lost.
    EXPECT_EQ(BankIo.cache[0].block, IndexCacheSize + 2);
    EXPECT_EQ(BankIo.cache[1].block, 3);
    EXPECT_EQ(BankIo.cache_hits[1], 4);  // halved once, as the hand passed it
    EXPECT_EQ(BankIo.cache[2].block, IndexCacheSize + 3);
    EXPECT_EQ(BankIo.cache[3].block, IndexCacheSize + 4);
    for (int b = IndexCacheSize + 2; b < nodes + 2; ++b)
        EXPECT_NE(BankIo.cache_where.find((std::uint64_t{kSlot} << 32) | std::uint32_t(b)), nullptr)
            << "block " << b;
}

// A cached node written again and again, as a leaf is by one insert after another, stays in
// its own entry: the cache neither grows nor keeps dropped entries for it, whatever its room.
TEST_F(RecordIo, ANodeWrittenAgainKeepsItsEntryAndTheCacheDoesNotGrow) {
    fixture::Bank bank = FixtureOfBlocks(4);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    fixture::WriteNode(bank, 3, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    ReadIndexNode(2, kSlot, node);
    ReadIndexNode(3, kSlot, node);
    // The second read of block 3 gives it two hits; the fifty writes below must leave that number
    // alone.
    ReadIndexNode(3, kSlot, node);
    ASSERT_EQ(BankIo.cache_used, 2);
    for (int round = 1; round <= 50; ++round) {
        node.data[0] = 1 + round % 3;
        WriteIndexNode(3, node);
        ASSERT_EQ(CommandStatus, 1);
    }
    EXPECT_EQ(BankIo.cache_used, 2);
    EXPECT_TRUE(BankIo.cache_dropped.empty());
    EXPECT_EQ(BankIo.cache[1].block, 3);
    EXPECT_EQ(BankIo.cache_hits[1], 2);
    // In round 50 the data link is 1 + 50 % 3 = 3, so both the cache and the later read must show
    // 3.
    EXPECT_EQ(BankIo.cache[1].node.data[0], 1 + 50 % 3);
    EXPECT_EQ(BankIo.cache[0].block, 2);
    index_node again;
    ReadIndexNode(3, kSlot, again);
    EXPECT_EQ(again.data[0], 1 + 50 % 3);
    EXPECT_EQ(BankIo.cache_used, 2);
}

// A node written that had no entry takes one in a full cache as a read would (the next
// insert reads the node just hung under a full one); a node that had an entry takes its own
// back.
TEST_F(RecordIo, AFullCacheTakesInAWrittenNodeAndKeepsACachedOneInItsEntry) {
    const int nodes = IndexCacheSize + 1;
    fixture::Bank bank = FixtureOfBlocks(nodes + 3);
    for (int b = 2; b < nodes + 2; ++b)
        fixture::WriteNode(bank, b, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    for (int b = 2; b < IndexCacheSize + 2; ++b)
        ReadIndexNode(b, kSlot, node);
    ASSERT_EQ(BankIo.cache_used, IndexCacheSize);
    ASSERT_TRUE(BankIo.cache_dropped.empty());

    // Not cached: written, and taken in for the first entry the clock hand gives up.
    WriteIndexNode(nodes + 1, node);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(BankIo.cache_where.size(), static_cast<std::size_t>(IndexCacheSize));
    EXPECT_EQ(BankIo.cache_where.count((std::uint64_t{kSlot} << 32) | std::uint32_t(nodes + 1)),
              1u);
    EXPECT_EQ(BankIo.cache[0].block, nodes + 1);
    EXPECT_EQ(BankIo.cache_hits[0], 1);
    index_node back;
    // This counter rises when a node is read from the file, so the same value after the read shows
    // that the cache served it.
    const std::uint64_t reads = BankIo.index_node_reads;
    ReadIndexNode(nodes + 1, kSlot, back);
    EXPECT_EQ(BankIo.index_node_reads, reads);  // from the cache
    EXPECT_EQ(back.count, node.count);

    // Cached: the written node takes its own entry back.
    node.data[0] = 4;
    // Block 5 was read fourth while the cache was filled, so it lies in entry 3 and must be found
    // there again.
    WriteIndexNode(5, node);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_TRUE(BankIo.cache_dropped.empty());
    EXPECT_EQ(BankIo.cache[3].block, 5);
    EXPECT_EQ(BankIo.cache[3].node.data[0], 4);
    EXPECT_EQ(BankIo.cache[0].block, nodes + 1);
}

// A cached node whose write fails leaves no copy behind: the next read goes to the file.
TEST_F(RecordIo, ACachedNodeWhoseWriteFailsIsNoLongerCached) {
    fixture::Bank bank = FixtureOfBlocks(4);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    fixture::WriteNode(bank, 3, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    index_node node;
    ReadIndexNode(3, kSlot, node);
    node.data[0] = 2;
    WriteIndexNode(3, node);  // marks the bank open, so the next write goes to the file
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_NE(BankIo.cache_where.find((std::uint64_t{kSlot} << 32) | 3U), nullptr);
    // The file is closed behind the engine's back, while the bank still counts as open, so that
    // the next write fails.
    BankAt(kSlot)->handle.Close();
    node.data[0] = 3;
    WriteIndexNode(3, node);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.cache_where.find((std::uint64_t{kSlot} << 32) | 3U), nullptr);
    // The node was the only one read, so it had entry 0. The entry is marked as dropped, which
    // makes it free for another node.
    EXPECT_EQ(BankIo.cache_dropped.count(0), 1u);
}

TEST_F(RecordIo, TheExcludedBankIsNeverCached) {
    fixture::Bank bank = FixtureOfBlocks(3);
    fixture::WriteNode(bank, 2, ThreeKeyNode());
    ASSERT_TRUE(OpenFixture(bank));
    BankTable.cache_excluded = kSlot;
    index_node node;
    ReadIndexNode(2, kSlot, node);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(BankIo.cache_used, 0);
}

// ---- Runs of blocks and the blocks kept for one command ----------------------------------

namespace runs {

// A block's 248 data bytes hold 31 reals with nothing left over, so a record of reals alone fills
// its blocks to the edge.
constexpr int kRealsPerBlock = fixture::kData / 8;

// Both ends are included and the direction follows from them: 2 to 5 gives 2, 3, 4, 5, and 5 to 2
// gives 5, 4, 3, 2.
std::vector<int> Blocks(int from, int to) {
    std::vector<int> blocks;
    for (int b = from; from <= to ? b <= to : b >= to; b += from <= to ? 1 : -1)
        blocks.push_back(b);
    return blocks;
}

double ValueAt(int i) {
    // Steps of a quarter are exact in binary, so the tests can compare without a tolerance. Only
    // number 12 is 0, so a zeroed block further on differs at its first real.
    return i * 0.25 - 3.0;
}

// A record of reals that fills exactly the given blocks.
void WriteReals(fixture::Bank& bank, const std::vector<int>& blocks) {
    RecordWriter w(bank, blocks, kStamp);
    for (int i = 0; i < static_cast<int>(blocks.size()) * kRealsPerBlock; ++i)
        w.Real(ValueAt(i));
}

// Reads the record of WriteReals back; the first real that differs, or -1.
int FirstWrongReal(int first, int count) {
    StartReadChain(first, kSlot);
    // The status is checked beside the value: a failed read returns 0, which for number 12 would
    // pass as the right value.
    for (int i = 0; i < count; ++i)
        if (ReadRecordReal() != ValueAt(i) || CommandStatus == 0) return i;
    return -1;
}

}  // namespace runs

// One order of blocks for a record, and the size of the bank it lies in.
struct ChainOrderCase {
    const char* what;
    std::vector<int> blocks;
    int bank_blocks;
};

TEST_F(RecordIo, ChainsInEveryBlockOrderReadBackWholeAndAgainFromWhatIsKept) {
    const ChainOrderCase cases[] = {
        {"rising over several runs", runs::Blocks(2, 151), 160},
        {"falling down to the block after the header", runs::Blocks(151, 2), 160},
        {"rising to the last block of the file", runs::Blocks(90, 159), 159},
        {"falling from the last block of the file", runs::Blocks(159, 90), 159},
        {"scattered", {9, 4, 12, 5, 6, 7, 3, 2, 11}, 12},
        {"rising, then falling over the blocks before", {20, 21, 22, 23, 19, 18, 17, 30}, 30},
        {"back and forth near one another", {30, 26, 33, 27, 22, 31, 24, 39, 2, 35}, 40},
    };
    for (const ChainOrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(c.bank_blocks);
        runs::WriteReals(bank, c.blocks);
        ASSERT_TRUE(OpenFixture(bank));
        const int count = static_cast<int>(c.blocks.size()) * runs::kRealsPerBlock;
        const std::vector<std::int32_t> chain(c.blocks.begin(), c.blocks.end());
        // Read from the file, then within the same command from the blocks kept, then in
        // the next command from the file again.
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            // Moving the stamp on begins the next command, so what was kept for the command before
            // may not be taken for granted.
            if (pass == 2) AdvanceSeriesStamp();
            EXPECT_EQ(runs::FirstWrongReal(c.blocks.front(), count), -1);
            EXPECT_EQ(CommandStatus, 1) << screen_.str();
            EXPECT_EQ(BankIo.chain, chain);
            std::vector<std::int32_t> taken;
            // The list of blocks can be taken because the record was read to its end within this
            // command; it must give the order of the links, whatever way the blocks were read from
            // the file.
            EXPECT_TRUE(TakeReadChain(kSlot, c.blocks.front(), taken));
            EXPECT_EQ(taken, chain);
        }
    }
}

struct ChainLoopCase {
    const char* what;
    int length;  // blocks of the chain, from block 2 on
    int back;    // the last block links back to the block at this place (0: none)
};

// A loop is caught wherever it closes, in chains of a few blocks and in long ones alike, and
// however many blocks were read before it.
TEST_F(RecordIo, AChainThatLinksBackIsDamageWhateverItsLength) {
    const ChainLoopCase cases[] = {
        {"two blocks, sound", 2, 0},
        {"two blocks, back to the first", 2, 1},
        {"two blocks, back to itself", 2, 2},
        {"31 blocks, back to the middle", 31, 16},
        {"32 blocks, sound", 32, 0},
        {"32 blocks, back to the one before", 32, 31},
        {"33 blocks, back to the first", 33, 1},
        {"33 blocks, back to itself", 33, 33},
        {"34 blocks, sound", 34, 0},
        {"34 blocks, back to the 33rd", 34, 33},
        {"80 blocks, sound", 80, 0},
        {"80 blocks, back to the 2nd", 80, 2},
        {"80 blocks, back to the 40th", 80, 40},
        {"80 blocks, back to the 79th", 80, 79},
    };
    for (const ChainLoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        BankIo.last_report = BankReport::None;
        fixture::Bank bank = FixtureOfBlocks(c.length + 2);
        runs::WriteReals(bank, runs::Blocks(2, c.length + 1));
        // The chain starts at block 2, so the block at place p is p + 1. For 31 blocks linked back
        // to place 16, block 32 gets a link to block 17.
        if (c.back > 0) fixture::Put32(bank.At(c.length + 1) + 4, c.back + 1);
        ASSERT_TRUE(OpenFixture(bank));
        // Just as many reals are asked for as the chain holds, so a loop has to be noticed from
        // the last block's link and not from reading on past it.
        const int count = c.length * runs::kRealsPerBlock;
        const int wrong = runs::FirstWrongReal(2, count);
        if (c.back == 0) {
            EXPECT_EQ(wrong, -1);
            EXPECT_EQ(CommandStatus, 1) << screen_.str();
            EXPECT_EQ(BankIo.chain.size(), static_cast<std::size_t>(c.length));
            continue;
        }
        ExpectDamaged();
        EXPECT_EQ(screen_.str(), " -- GetError df=3\n ** BACKUP damaged data bank\n ** FIX\n");
        EXPECT_LE(BankIo.chain.size(), static_cast<std::size_t>(c.length));
    }
}

TEST_F(RecordIo, ABlockWrittenAfterItWasReadReadsBackAsWritten) {
    fixture::Bank bank = FixtureOfBlocks(12);
    runs::WriteReals(bank, runs::Blocks(2, 10));
    ASSERT_TRUE(OpenFixture(bank));
    const int count = 9 * runs::kRealsPerBlock;
    ASSERT_EQ(runs::FirstWrongReal(2, count), -1);

    // Block 5 changes within the same command: the copy kept of it must not be read.
    data_block changed;
    bool error = false;
    ReadDataBlock(kSlot, 5, changed, true, error);
    ASSERT_FALSE(error);
    // The stamp and link stay as they were, so the chain is still whole and only the values
    // change.
    changed.data.fill(0);
    WriteDataBlock(kSlot, 5, changed, true, error);
    ASSERT_FALSE(error);
    // Block 5 is the fourth of the chain. The three before it hold 3 * 31 = 93 good reals, so
    // number 93 is the first to differ.
    EXPECT_EQ(runs::FirstWrongReal(2, count), 3 * runs::kRealsPerBlock);
    data_block read;
    ReadDataBlock(kSlot, 5, read, true, error);
    EXPECT_EQ(read.data, changed.data);

    // The same for a block written over as an index node.
    index_node node = EmptyIndexNode();
    WriteIndexBlock(kSlot, 8, node, true, error);
    ASSERT_FALSE(error);
    ReadDataBlock(kSlot, 8, read, true, error);
    // An index node begins with a word of 0, which stands where a data block has its stamp. A
    // stamp of 500 here would mean the old copy was read.
    EXPECT_EQ(read.stamp, 0);
}

// A block is read straight into the caller's buffer: a read that fails must still leave it
// cleared, not holding the block it held before nor part of the one asked for.
TEST_F(RecordIo, AFailedBlockReadLeavesTheBufferClearedWhateverItHeld) {
    fixture::Bank bank = FixtureOfBlocks(8);
    runs::WriteReals(bank, runs::Blocks(2, 6));
    fixture::Put32(bank.At(6) + 4, 1000);  // a link past the end of the file
    ASSERT_TRUE(OpenFixture(bank));
    // Block 0 and block 1000 lie outside the bank. Block 6 does exist and is read from the file,
    // and fails only because of its link, so the buffer had already been filled when the error was
    // found.
    for (const std::int32_t block : {0, 6, 1000}) {
        data_block read;
        bool error = false;
        // Fills the buffer with a good block first, so that anything left of it after the failed
        // read would show.
        ReadDataBlock(kSlot, 3, read, false, error);
        ASSERT_FALSE(error);
        ASSERT_EQ(read.stamp, kStamp);
        ReadDataBlock(kSlot, block, read, false, error);
        EXPECT_TRUE(error) << block;
        EXPECT_EQ(CommandStatus, 0) << block;
        EXPECT_EQ(read.stamp, 0) << block;
        EXPECT_EQ(read.link, 0) << block;
        EXPECT_EQ(read.data, data_block{}.data) << block;
        CommandStatus = 1;
    }
}

// What makes the blocks held back of a record being written go to the file.
struct HeldBlocksCase {
    // Names the case when it fails.
    const char* what;
    void (*trigger)();
};

TEST_F(RecordIo, HeldBackBlocksReachTheFileBeforeAnyBlockIsReadOrTheCommandEnds) {
    const HeldBlocksCase cases[] = {
        {"a block read",
         [] {
             data_block header;
             bool error = false;
             ReadDataBlock(kSlot, 1, header, true, error);
         }},
        {"an index node read",
         [] {
             index_node node;
             bool error = false;
             ReadIndexBlock(kSlot, 2, node, false, error);
             // Block 2 holds record data and is no valid node, so this read fails by design. The
             // status is set back because only the writing of the held blocks counts here.
             CommandStatus = 1;
         }},
        {"a bank opened or closed", [] { ClearIndexCache(); }},
        {"the end of the command", [] { EndCommandBlocks(); }},
        {"a new record", [] { StartWriteChain(AllocateBlock()); }},
    };
    for (const HeldBlocksCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        // Each case gets a file of its own; the place of the case in the table is the number in
        // the name.
        const std::string name = "HELD" + std::to_string(&c - cases);
        CreateTestBank(name);
        StartWriteChain(AllocateBlock());
        // Makes 4 * 31 + 1 = 125 reals: four full blocks, and one real more that opens block 6 and
        // so completes the link in block 5.
        for (int i = 0; i < 4 * runs::kRealsPerBlock + 1; ++i)
            WriteRecordReal(runs::ValueAt(i));
        ASSERT_EQ(CommandStatus, 1);
        // Blocks 2..5 are full; the first is on the file, the three after it wait.
        EXPECT_EQ(OnDisk(name).Blocks(), 2);
        c.trigger();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        fixture::Bank disk = OnDisk(name);
        ASSERT_GE(disk.Blocks(), 5);
        for (int b = 2; b <= 5; ++b) {
            EXPECT_EQ(disk.Stamp(b), disk.Stamp(2));
            EXPECT_EQ(disk.Link(b), b + 1);
        }
        RecordReader r(disk, 2);
        for (int i = 0; i < 4 * runs::kRealsPerBlock; ++i)
            ASSERT_EQ(r.Real(), runs::ValueAt(i)) << i;
        // The record is left unfinished on purpose. What remains of it is thrown away, so that it
        // is not written into the bank of the next case.
        BankIo.pending_blocks.clear();
        AbandonObjectWrite();
    }
}

// A held block keeps the copy read or written before until it goes to the file: when that
// write fails, no copy is kept of what the file now holds there.
TEST_F(RecordIo, HeldBlocksWhoseWriteFailsKeepNoCopy) {
    CreateTestBank();
    StartWriteChain(AllocateBlock());
    for (int i = 0; i < 2 * runs::kRealsPerBlock + 1; ++i)
        WriteRecordReal(runs::ValueAt(i));
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);
    // Asks whether a copy of a block is kept for the slot. The size is checked first because the
    // list of slots may be shorter than the slot's number.
    const auto kept = [](std::int32_t block) {
        return BankIo.cached_blocks.size() > static_cast<std::size_t>(kSlot) &&
               BankIo.cached_blocks[kSlot].find(block) != nullptr;
    };
    for (std::int32_t block = 2; block <= 4; ++block)
        ASSERT_TRUE(kept(block)) << block;
    {
        // While this object lives the blocks of the record are held back, so the file can be
        // closed before the first of them is written. The braces end its life before the checks.
        const WholeRecordWrite whole;
        StartWriteChain(2);
        for (int i = 0; i < 2 * runs::kRealsPerBlock + 1; ++i)
            WriteRecordReal(-runs::ValueAt(i));
        // The status is still 1 although two blocks are full, and the write fails only at the
        // flush, after the file was closed.
        ASSERT_EQ(CommandStatus, 1);
        BankAt(kSlot)->handle.Close();
        FlushRecordBlock(false);
    }
    EXPECT_EQ(CommandStatus, 0);
    // The file may now hold the old block, the new one or a part of it, so a kept copy could
    // disagree with it.
    EXPECT_FALSE(kept(2));
    EXPECT_TRUE(BankIo.pending_blocks.empty());
}

TEST_F(RecordIo, RealsMovedABlockAtATimeMatchRealsMovedOneByOne) {
    CreateTestBank();
    std::vector<double> values(100);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = runs::ValueAt(static_cast<int>(i));
    values[7] = NA;
    StartWriteChain(AllocateBlock());
    // After this byte 30 reals fit in the first block (1 + 240 = 241, with 7 bytes left over) and
    // 31 in each full block after it, so the edges fall after 30 and 61 reals.
    WriteRecordByte(9);  // the reals do not start on a block's edge
    WriteRecordReals(values);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);
    fixture::Bank disk = OnDisk("NEW");
    RecordReader r(disk, 2);
    EXPECT_EQ(r.Byte(), 9);
    for (double value : values)
        EXPECT_EQ(r.Real(), value);

    // Up to the stored count and past the end of the chain, where the read fails.
    for (const std::size_t asked : {0u, 1u, 30u, 31u, 100u, 150u}) {
        SCOPED_TRACE(asked);
        CommandStatus = 1;
        StartReadChain(2, kSlot);
        ReadRecordByte();
        std::vector<double> one_by_one;
        // The value is added before the status is looked at, so the real at which the read failed
        // is counted too. The count returned by ReadRecordReals has to include it in the same way.
        while (one_by_one.size() < asked && CommandStatus != 0)
            one_by_one.push_back(ReadRecordReal());
        const bool failed = CommandStatus == 0;

        CommandStatus = 1;
        StartReadChain(2, kSlot);
        ReadRecordByte();
        // Filled with -1 so that places the call did not write to can be told from zeros it read.
        std::vector<double> together(asked, -1.0);
        const std::size_t made = ReadRecordReals(together);
        EXPECT_EQ(CommandStatus == 0, failed);
        ASSERT_EQ(made, one_by_one.size());
        together.resize(made);
        EXPECT_EQ(together, one_by_one);
    }
}

struct HeldOrderCase {
    // Names the case when it fails.
    const char* what;
    std::vector<int> blocks;  // in the order held; a block held twice keeps its later content
};

TEST_F(RecordIo, HeldBlocksInAnyOrderGoToTheFileWithTheirLastContent) {
    const HeldOrderCase cases[] = {
        {"rising", {2, 3, 4, 5, 6}},
        {"falling", {9, 8, 7, 3, 2}},
        {"scattered, one block twice", {5, 2, 9, 3, 5, 8}},
    };
    for (const HeldOrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(10);
        ASSERT_TRUE(OpenFixture(bank));
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            data_block block;
            block.stamp = kStamp;
            // The fill is the place in the list plus one, so it tells which of two contents for
            // the same block reached the file.
            block.data.fill(static_cast<std::uint8_t>(i + 1));
            BankIo.pending_blocks.emplace_back(c.blocks[i], block);
        }
        // The held blocks do not name their bank, so the slot has to be set beside them before
        // they are written.
        BankIo.pending_slot = kSlot;
        WritePendingBlocks();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_TRUE(BankIo.pending_blocks.empty());
        fixture::Bank disk = OnDisk("FIX");
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const int b = c.blocks[i];
            const auto last = std::find(c.blocks.rbegin(), c.blocks.rend(), b);
            // The distance from the last match to the front is its place plus one, the same number
            // the block was filled with: for block 5 in 5, 2, 9, 3, 5, 8 it is 5.
            const auto fill = static_cast<std::uint8_t>(c.blocks.rend() - last);
            EXPECT_EQ(disk.Stamp(b), kStamp) << b;
            EXPECT_EQ(disk.Data(b)[0], fill) << b;
            EXPECT_EQ(disk.Data(b)[fixture::kData - 1], fill) << b;
        }
    }
}

TEST_F(RecordIo, ARecordEndsWithAllItsBlocksOnTheFileInRuns) {
    CreateTestBank();
    StartWriteChain(AllocateBlock());
    const int count = 300 * runs::kRealsPerBlock;
    for (int i = 0; i < count; ++i)
        WriteRecordReal(runs::ValueAt(i));
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_TRUE(BankIo.pending_blocks.empty());
    fixture::Bank disk = OnDisk("NEW");
    // The 9300 reals fill 300 blocks to the edge, and with the header that makes 301. A record
    // that ends at a block's edge takes no empty block after it.
    EXPECT_EQ(disk.Blocks(), 301);
    RecordReader r(disk, 2);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(r.Real(), runs::ValueAt(i)) << i;
    EXPECT_TRUE(r.ok);
}

TEST_F(RecordIo, ARunPastTheEndOfAShortenedFileFallsBackToOneBlockThenDamage) {
    fixture::Bank bank = FixtureOfBlocks(40);
    runs::WriteReals(bank, runs::Blocks(2, 30));
    ASSERT_TRUE(OpenFixture(bank));
    ASSERT_EQ(BankAt(kSlot)->block_count, 40);
    // Cut by someone else after the bank was opened: the runs asked for no longer fit.
    std::filesystem::resize_file(PathOf("FIX"), 20 * 256);
    // Blocks 2 to 20 are still there, 19 of them, so 19 * 31 = 589 reals read well. The link from
    // 20 to 21 passes the check, as the bank still counts 40 blocks, and the failure comes when
    // block 21 is read.
    EXPECT_EQ(runs::FirstWrongReal(2, 29 * runs::kRealsPerBlock), 19 * runs::kRealsPerBlock);
    ExpectDamaged();
}

// The ways a command ends: the command loop's end of a command, and a command that the
// command reader runs itself (ASSIGN), which only moves the series pool's stamp on.
struct CommandEndCase {
    // Names the way when a case fails.
    const char* what;
    void (*end)();
};

const CommandEndCase kCommandEnds[] = {
    {"the end of a command",
     [] {
         EndCommandBlocks();
         AdvanceSeriesStamp();
     }},
    {"a command run by the reader", [] { AdvanceSeriesStamp(); }},
};

// How a block came to be read in the command before it changed on the file.
struct FirstReadCase {
    // Names the way when a case fails.
    const char* what;
    void (*read)();
};

// A bank held read only may be written by another session between two commands: whatever
// way its block was read before, the next command reads what the file holds.
TEST_F(RecordIo, ABankHeldReadOnlyIsReadAfreshInTheNextCommand) {
    const FirstReadCase reads[] = {
        {"as part of a record", [] { runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock); }},
        {"on its own",
         [] {
             data_block block;
             bool error = false;
             ReadDataBlock(kSlot, 6, block, true, error);
         }},
        {"ahead of an earlier block",
         [] {
             data_block block;
             bool error = false;
             ReadDataBlock(kSlot, 4, block, true, error);
         }},
    };
    for (const CommandEndCase& end : kCommandEnds) {
        for (const FirstReadCase& read : reads) {
            SCOPED_TRACE(std::string(end.what) + ", " + read.what);
            CloseAllBanks();
            CommandStatus = 1;
            fixture::Bank bank = FixtureOfBlocks(12);
            runs::WriteReals(bank, runs::Blocks(2, 10));
            // Opened as protected, which is what makes it a bank that others may change between
            // commands.
            ASSERT_TRUE(OpenFixture(bank, "FIX", true));
            read.read();
            ASSERT_EQ(CommandStatus, 1) << screen_.str();
            end.end();

            // Another writer puts new values in block 6, in place.
            fixture::Bank changed = OnDisk("FIX");
            // Starts 8 bytes into the block, so the stamp and the link survive and the chain can
            // still be followed.
            std::fill(changed.At(6) + 8, changed.At(6) + 8 + fixture::kData, 0);
            changed.Save(PathOf("FIX"));
            data_block block;
            bool error = true;
            ReadDataBlock(kSlot, 6, block, true, error);
            ASSERT_FALSE(error);
            EXPECT_EQ(block.data, data_block{}.data);
            // Block 6 is the fifth of the chain, so the first changed value is number 4 * 31 =
            // 124. Any other result means that old copies were read, or that good blocks were
            // lost.
            EXPECT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), 4 * runs::kRealsPerBlock);
        }
    }
}

// A bank held writable keeps its blocks from one command to the next; what this session
// writes in one command, on blocks read before, reads back as written in the next.
TEST_F(RecordIo, BlocksWrittenInOneCommandReadBackAsWrittenInTheNext) {
    for (const CommandEndCase& end : kCommandEnds) {
        SCOPED_TRACE(end.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(12);
        runs::WriteReals(bank, runs::Blocks(2, 10));
        ASSERT_TRUE(OpenFixture(bank));
        ASSERT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), -1);
        end.end();

        // A block on its own, and an index node over a data block.
        data_block zeros;
        zeros.stamp = kStamp;
        // Keeps block 5 linked to block 6 as before, so the record can be read on and differs only
        // in its values.
        zeros.link = 6;
        bool error = true;
        WriteDataBlock(kSlot, 5, zeros, true, error);
        ASSERT_FALSE(error);
        index_node node = EmptyIndexNode();
        WriteIndexBlock(kSlot, 9, node, true, error);
        ASSERT_FALSE(error);
        end.end();

        // The three blocks before block 5 still hold their 93 values, so number 93 is the first to
        // differ. The read stops there and does not reach block 9, which is no longer part of a
        // sound chain.
        EXPECT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), 3 * runs::kRealsPerBlock);
        data_block read;
        ReadDataBlock(kSlot, 5, read, true, error);
        EXPECT_EQ(read.data, zeros.data);
        ReadDataBlock(kSlot, 9, read, true, error);
        EXPECT_EQ(read.stamp, 0);
        EXPECT_EQ(read.link, 0);
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
    }
}

// The record of 9 blocks is rewritten as one block, which gives 8 back; the next record
// takes them. Read in the next command, both records are what was written.
TEST_F(RecordIo, BlocksGivenBackAndTakenAgainReadAsTheirNewRecordInTheNextCommand) {
    for (const CommandEndCase& end : kCommandEnds) {
        SCOPED_TRACE(end.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(10);
        runs::WriteReals(bank, runs::Blocks(2, 10));
        ASSERT_TRUE(OpenFixture(bank));
        ASSERT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), -1);
        end.end();

        // Read again in this command, because taking over a chain needs one that was just read.
        ASSERT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), -1);
        StartWriteChain(0);
        WriteRecordString("short");
        FlushRecordBlock(false);
        // The short text needs block 2 alone; blocks 3 to 10 go to the stack.
        ASSERT_EQ(BankAt(kSlot)->free_top, 8);
        const std::int32_t first = AllocateBlock();
        StartWriteChain(first);
        for (int i = 0; i < 5 * runs::kRealsPerBlock; ++i)
            WriteRecordReal(-runs::ValueAt(i));
        FlushRecordBlock(false);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        ASSERT_EQ(BankAt(kSlot)->block_count, 10);  // nothing appended
        end.end();

        StartReadChain(2, kSlot);
        EXPECT_EQ(ReadRecordString(), "short");
        StartReadChain(first, kSlot);
        for (int i = 0; i < 5 * runs::kRealsPerBlock; ++i)
            ASSERT_EQ(ReadRecordReal(), -runs::ValueAt(i)) << i;
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
    }
}

// A node with a single key of type 2. The link has to be a block of the bank; the callers pass the
// node's own block number.
fixture::Node OneKeyNode(const std::string& name, std::int32_t link) {
    fixture::Node n;
    n.count = 1;
    n.keys = {fixture::Key(name, 2)};
    n.data = {link};
    return n;
}

// What becomes of a node of a run read ahead before it is asked for.
struct NodeAheadCase {
    // Names the case when it fails.
    const char* what;
    bool protect;
    void (*change)(const std::string& path);  // after the first nodes were read
    std::string key12;                        // the key node 12 is then read with
};

// Index nodes missed one after another are read a run at a time; a node of the run reads as
// the file holds it when it is asked for: as this session wrote it, and in a later command
// as another session wrote a bank held read only.
TEST_F(RecordIo, IndexNodesReadAheadReadAsTheFileHoldsThem) {
    const NodeAheadCase cases[] = {
        {"untouched", false, [](const std::string&) {}, "N12"},
        {"written by this session", false,
         [](const std::string&) {
             index_node node = EmptyIndexNode();
             node.count = 1;
             node.keys[0] = MakeBankKey("W12", TypeSeries);
             node.data[0] = 12;
             bool error = false;
             WriteIndexBlock(kSlot, 12, node, true, error);
         },
         "W12"},
        {"written by another session in place, held read only", true,
         [](const std::string& path) {
             // The command is ended before the file changes: within one command the copies read
             // may still be used, and only the next one must look at the file again.
             EndCommandBlocks();
             AdvanceSeriesStamp();
             fixture::Bank disk = fixture::Bank::Load(path);
             fixture::WriteNode(disk, 12, OneKeyNode("X12", 12));
             disk.Save(path);
         },
         "X12"},
    };
    for (const NodeAheadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllBanks();
        CommandStatus = 1;
        fixture::Bank bank = FixtureOfBlocks(40);
        for (int b = 2; b <= 40; ++b)
            fixture::WriteNode(bank, b, OneKeyNode("N" + std::to_string(b), b));
        ASSERT_TRUE(OpenFixture(bank, "FIX", c.protect));
        index_node node;
        // Ten misses in rising order make the engine read ahead. The two checks below make sure
        // that node 12 really was read ahead before it is changed, as otherwise the test would
        // show nothing.
        for (int b = 2; b <= 11; ++b) {
            ReadIndexNode(b, kSlot, node);
            ASSERT_EQ(node.keys[0], MakeBankKey("N" + std::to_string(b), TypeSeries));
        }
        // The run read last holds node 12.
        ASSERT_LE(BankIo.index_ahead_first, 12);
        ASSERT_GE(BankIo.index_ahead_last, 12);
        c.change(PathOf("FIX"));
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        // Goes through the rest of the bank, so the neighbours of the changed node must still be
        // read as they were.
        for (int b = 12; b <= 40; ++b) {
            ReadIndexNode(b, kSlot, node);
            EXPECT_EQ(node.keys[0],
                      MakeBankKey(b == 12 ? c.key12 : "N" + std::to_string(b), TypeSeries))
                << b;
        }
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
    }
}

// A slot whose bank was closed and another file opened in it reads the new file.
TEST_F(RecordIo, AnotherFileOpenedInTheSameSlotIsReadFromItsFile) {
    fixture::Bank first = FixtureOfBlocks(12);
    runs::WriteReals(first, runs::Blocks(2, 10));
    ASSERT_TRUE(OpenFixture(first, "FIRST"));
    ASSERT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), -1);
    EndCommandBlocks();
    AdvanceSeriesStamp();
    bool error = false;
    CloseBankFile(kSlot, error, true);
    ASSERT_FALSE(error);

    fixture::Bank second = FixtureOfBlocks(12);
    // The same values run through the same blocks in the opposite direction, so nearly each block
    // differs from the one with its number in the first file, and a kept copy would give a wrong
    // value.
    runs::WriteReals(second, runs::Blocks(10, 2));
    second.Save(PathOf("SECOND"));
    OpenBankFile(kSlot, FileAt("SECOND"), true, true, error, false);
    ASSERT_FALSE(error);
    EXPECT_EQ(runs::FirstWrongReal(10, 9 * runs::kRealsPerBlock), -1);
    EXPECT_EQ(CommandStatus, 1) << screen_.str();
}

TEST_F(RecordIo, TheChainListIsTakenOnlyWhenTheWholeRecordWasReadInThisCommand) {
    fixture::Bank bank = FixtureOfBlocks(12);
    runs::WriteReals(bank, runs::Blocks(2, 10));
    ASSERT_TRUE(OpenFixture(bank));
    std::vector<std::int32_t> taken;

    StartReadChain(2, kSlot);
    // Stops exactly at the edge between block 6 and block 7, so four blocks of the record are not
    // yet read and the list would be too short.
    SkipRecordItems(8, 5 * runs::kRealsPerBlock);
    EXPECT_FALSE(TakeReadChain(kSlot, 2, taken));  // stopped at the end of block 6

    ASSERT_EQ(runs::FirstWrongReal(2, 9 * runs::kRealsPerBlock), -1);
    // Asked for with another first block, and then with another slot, the list is refused; neither
    // attempt uses it up, since the right one after them succeeds.
    EXPECT_FALSE(TakeReadChain(kSlot, 3, taken));
    EXPECT_FALSE(TakeReadChain(kSlot + 1, 2, taken));
    ASSERT_TRUE(TakeReadChain(kSlot, 2, taken));
    EXPECT_EQ(taken, std::vector<std::int32_t>({2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // The same record in the next command: its blocks may have changed, so the list from before is
    // no longer given out.
    AdvanceSeriesStamp();
    EXPECT_FALSE(TakeReadChain(kSlot, 2, taken));
}

// Dropped cache entries come back lowest first, whichever word of the set holds them, and
// each counts once.
TEST(DroppedEntries, GiveBackTheLowestAndCountEachOnce) {
    dropped_entries dropped;
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(dropped.count(5), 0u);
    EXPECT_EQ(dropped.count(-1), 0u);
    // The numbers 63 and 64 lie on either side of the edge of a 64-bit word, 0 is the smallest,
    // and 64 is inserted twice to see that it comes back once.
    for (const int at : {700, 63, 64, 16383, 0, 64})
        dropped.insert(at);
    std::vector<int> order;
    while (!dropped.empty()) {
        order.push_back(dropped.lowest());
        dropped.erase(order.back());
        dropped.erase(order.back());  // a second erase changes nothing
    }
    EXPECT_EQ(order, (std::vector<int>{0, 63, 64, 700, 16383}));
    dropped.insert(9);
    dropped.clear();
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(dropped.count(9), 0u);
}

}  // namespace
}  // namespace quorin
