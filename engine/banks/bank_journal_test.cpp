// The redo journal on its own: entries committed and replayed in order, a replay that stops at
// the first entry that is not whole (torn, changed, or with records not whole on the bank), a
// journal of another file, checkpoints, and a replay that can be run twice. The bank is a file
// of numbered blocks, each filled with one byte value.
#include "banks/bank_journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies.h"
#include "banks/object_bodies_test_util.h"
#include "banks/open_banks.h"
#include "banks/rebuild_test_util.h"
#include "banks/record_io.h"
#include "banks/series_store.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

constexpr std::int32_t BankBlocks = 16;

BlockBytes Filled(std::uint8_t value) {
    BlockBytes bytes;
    bytes.fill(value);
    return bytes;
}

std::int64_t OffsetOf(std::int32_t block) {
    return static_cast<std::int64_t>(block - 1) * BankBlockSize;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// One command: a record block written in place, images of changed blocks held, blocks freed.
struct command_case {
    std::int32_t record = 0;
    std::uint8_t record_fill = 0;
    std::vector<std::pair<std::int32_t, std::uint8_t>> images;
    std::vector<std::int32_t> frees;
};

class BankJournal : public ::testing::Test {
  public:
    // The bank in a folder of parent, or of the system's folder for temporary files.
    explicit BankJournal(const std::string& parent = "") : folder_(parent) {}

    void SetUp() override {
        BankFileStatus status = BankFileStatus::Failed;
        bank_ = BankFile::OpenSideFile(BankPath(), status);
        ASSERT_TRUE(bank_.IsOpen());
        for (std::int32_t block = 1; block <= BankBlocks; ++block)
            ASSERT_TRUE(bank_.WriteAt(OffsetOf(block), Filled(static_cast<std::uint8_t>(block))));
        ASSERT_TRUE(StartJournal(journal_, bank_, BankPath()));
    }

    std::string BankPath() const { return folder_.File("T.BNK"); }
    std::string JournalPath() const { return BankPath() + "-journal"; }

    std::uint8_t FillOf(std::int32_t block) const {
        BlockBytes bytes{};
        EXPECT_TRUE(bank_.ReadAt(OffsetOf(block), bytes));
        return bytes[0];
    }

    // Runs the command and commits it; the journal's size after it.
    std::int64_t Run(const command_case& command) {
        if (command.record > 0) {
            const BlockBytes record = Filled(command.record_fill);
            EXPECT_TRUE(bank_.WriteAt(OffsetOf(command.record), record));
            NoteJournalRecords(journal_, command.record, record);
        }
        for (const auto& [block, fill] : command.images)
            HoldJournalBlock(journal_, block, Filled(fill));
        for (std::int32_t block : command.frees)
            NoteJournalFree(journal_, block);
        EXPECT_TRUE(CommitJournalEntry(journal_));
        return journal_.size;
    }

    // What the next session finds after this one was killed: the journal as it is.
    JournalReplay Reopen(std::vector<std::int32_t>& frees) {
        journal_.file.Close();
        return OpenJournal(journal_, bank_, BankPath(), frees);
    }

    fixture::TempFolder folder_;
    BankFile bank_;
    bank_journal journal_;
};

TEST_F(BankJournal, AKilledSessionsEntriesAreAppliedInOrderAndCanBeAppliedTwice) {
    Run({10, 0xA1, {{2, 0x21}, {3, 0x31}}, {}});
    Run({11, 0xA2, {{2, 0x22}}, {12, 13}});
    // Held until a checkpoint: the bank still has its old blocks.
    EXPECT_EQ(FillOf(2), 2);
    EXPECT_EQ(FillOf(3), 3);
    const std::vector<std::uint8_t> journal = FileBytes(JournalPath());

    std::vector<std::int32_t> frees;
    EXPECT_EQ(Reopen(frees), JournalReplay::Applied);
    EXPECT_EQ(FillOf(2), 0x22);
    EXPECT_EQ(FillOf(3), 0x31);
    EXPECT_EQ(frees, (std::vector<std::int32_t>{12, 13}));
    EXPECT_EQ(std::filesystem::file_size(JournalPath()), JournalHeaderSize);
    const std::vector<std::uint8_t> applied = FileBytes(BankPath());

    // Cut off again before the journal was emptied: the same entries give the same bank.
    PutFileBytes(JournalPath(), journal);
    frees.clear();
    EXPECT_EQ(Reopen(frees), JournalReplay::Applied);
    EXPECT_EQ(FileBytes(BankPath()), applied);
}

TEST_F(BankJournal, AReplayStopsAtTheFirstEntryThatIsNotWholeAndKeepsTheOnesBefore) {
    struct damage_case {
        const char* name;
        int entry;  // the first entry left out (1-based); 4: none
        // Damages the journal file or the bank, given where each entry ends.
        void (*damage)(BankJournal& test, const std::vector<std::int64_t>& ends);
    };
    const damage_case cases[] = {
        {"torn last entry", 3,
         [](BankJournal& t, const std::vector<std::int64_t>& ends) {
             std::filesystem::resize_file(t.JournalPath(),
                                          static_cast<std::uintmax_t>(ends[2] - 9));
         }},
        {"second entry's record not on the bank", 2,
         [](BankJournal& t, const std::vector<std::int64_t>&) {
             ASSERT_TRUE(t.bank_.WriteAt(OffsetOf(11), Filled(0)));
         }},
        {"a byte of the second entry changed", 2,
         [](BankJournal& t, const std::vector<std::int64_t>& ends) {
             std::vector<std::uint8_t> bytes = FileBytes(t.JournalPath());
             bytes[static_cast<std::size_t>(ends[0] + 40)] ^= 0x10;
             PutFileBytes(t.JournalPath(), bytes);
         }},
        {"first entry cut short", 1,
         [](BankJournal& t, const std::vector<std::int64_t>& ends) {
             std::filesystem::resize_file(t.JournalPath(),
                                          static_cast<std::uintmax_t>(ends[0] - 1));
         }},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<std::int64_t> ends;
        ends.push_back(Run({10, 0xA1, {{2, 0x21}}, {14}}));
        ends.push_back(Run({11, 0xA2, {{2, 0x22}, {3, 0x32}}, {15}}));
        ends.push_back(Run({12, 0xA3, {{2, 0x23}}, {}}));
        c.damage(*this, ends);
        std::vector<std::int32_t> frees;
        EXPECT_EQ(Reopen(frees), JournalReplay::Stopped);
        const std::uint8_t images[] = {2, 0x21, 0x22, 0x23};
        EXPECT_EQ(FillOf(2), images[c.entry - 1]);
        EXPECT_EQ(FillOf(3), c.entry > 2 ? 0x32 : 3);
        EXPECT_EQ(frees.size(), static_cast<std::size_t>(c.entry - 1));
        EXPECT_EQ(std::filesystem::file_size(JournalPath()), JournalHeaderSize);
    }
}

TEST_F(BankJournal, AJournalOfAnotherFileOfThatNameIsNotApplied) {
    Run({10, 0xA1, {{2, 0x21}}, {}});
    journal_.file.Close();
    // The bank replaced by another file (a copy put back), its journal left beside it.
    const std::vector<std::uint8_t> bank = FileBytes(BankPath());
    bank_.Close();
    PutFileBytes(folder_.File("COPY"), bank);
    std::filesystem::rename(folder_.File("COPY"), BankPath());
    BankFileStatus status = BankFileStatus::Failed;
    bank_ = BankFile::OpenSideFile(BankPath(), status);
    ASSERT_TRUE(bank_.IsOpen());

    std::vector<std::int32_t> frees;
    EXPECT_EQ(OpenJournal(journal_, bank_, BankPath(), frees), JournalReplay::Foreign);
    EXPECT_EQ(FileBytes(BankPath()), bank);
    EXPECT_EQ(std::filesystem::file_size(JournalPath()), JournalHeaderSize);
}

TEST_F(BankJournal, ACheckpointWritesTheHeldBlocksInPlaceAndLeavesNothingToReplay) {
    Run({10, 0xA1, {{2, 0x21}, {3, 0x31}}, {12}});
    HoldJournalBlock(journal_, 4, Filled(0x41));  // a command not yet ended
    std::vector<std::int32_t> released;
    ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
    EXPECT_EQ(FillOf(2), 0x21);
    EXPECT_EQ(FillOf(3), 0x31);
    EXPECT_EQ(FillOf(4), 0x41);
    EXPECT_EQ(released, std::vector<std::int32_t>{12});
    EXPECT_TRUE(journal_.held.empty());
    EXPECT_EQ(journal_.size, JournalHeaderSize);

    // The bank changes after the checkpoint; nothing from before it can come back, although
    // the file keeps its entries behind the new header.
    ASSERT_TRUE(bank_.WriteAt(OffsetOf(2), Filled(0x77)));
    std::vector<std::int32_t> frees;
    EXPECT_EQ(Reopen(frees), JournalReplay::Empty);
    EXPECT_EQ(FillOf(2), 0x77);
    EXPECT_TRUE(frees.empty());
}

TEST_F(BankJournal, EntriesWrittenOverTheOnesACheckpointLeftAreReplayedAloneAndWhole) {
    struct after_case {
        const char* name;
        int entries;    // written after the checkpoint
        bool cut_last;  // the last of them damaged, as a torn write leaves it
        JournalReplay replay;
    };
    const after_case cases[] = {
        {"one short entry, killed after it", 1, false, JournalReplay::Applied},
        {"two short entries, the second torn", 2, true, JournalReplay::Stopped},
        {"nothing written since", 0, false, JournalReplay::Empty},
    };
    for (const after_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Two long entries, then a checkpoint; the next entries write over them in place.
        Run({10, 0xA1, {{2, 0x21}, {3, 0x31}, {4, 0x41}}, {12}});
        Run({11, 0xA2, {{5, 0x51}, {6, 0x61}, {7, 0x71}}, {13}});
        std::vector<std::int32_t> released;
        ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
        const auto left = static_cast<std::int64_t>(std::filesystem::file_size(JournalPath()));
        ASSERT_TRUE(bank_.WriteAt(OffsetOf(4), Filled(0x44)));
        ASSERT_TRUE(bank_.WriteAt(OffsetOf(6), Filled(0x66)));

        std::vector<std::int64_t> ends;
        if (c.entries >= 1) ends.push_back(Run({0, 0, {{2, 0x22}}, {}}));
        if (c.entries >= 2) ends.push_back(Run({0, 0, {{3, 0x32}}, {}}));
        ASSERT_TRUE(ends.empty() || ends.back() < left) << "written over the old entries";
        if (c.cut_last) {
            std::vector<std::uint8_t> bytes = FileBytes(JournalPath());
            bytes[static_cast<std::size_t>(ends.back() - 5)] ^= 0x10;
            PutFileBytes(JournalPath(), bytes);
        }
        std::vector<std::int32_t> frees;
        EXPECT_EQ(Reopen(frees), c.replay);
        EXPECT_EQ(FillOf(2), c.entries >= 1 ? 0x22 : 0x21);
        EXPECT_EQ(FillOf(3), 0x31);
        EXPECT_EQ(FillOf(4), 0x44) << "an entry from before the checkpoint was replayed";
        EXPECT_EQ(FillOf(6), 0x66);
        EXPECT_TRUE(frees.empty());
    }
}

TEST_F(BankJournal, ANewBlockIsWrittenInPlaceOnceAndHeldAfterwards) {
    NoteJournalFresh(journal_, 20);
    EXPECT_TRUE(JournalWritesInPlace(journal_, 20));
    EXPECT_FALSE(JournalWritesInPlace(journal_, 2));
    ASSERT_TRUE(bank_.WriteAt(OffsetOf(20), Filled(0x51)));
    NoteJournalRecords(journal_, 20, Filled(0x51));
    // Written over in place, even by the command that wrote it, it would fail the CRC that
    // command's entry gives it.
    EXPECT_FALSE(JournalWritesInPlace(journal_, 20));
    HoldJournalBlock(journal_, 20, Filled(0x52));
    ASSERT_TRUE(CommitJournalEntry(journal_));
    EXPECT_FALSE(JournalWritesInPlace(journal_, 20));
    EXPECT_EQ(FillOf(20), 0x51) << "the later bytes wait for the checkpoint";
    ASSERT_NE(HeldJournalBlock(journal_, 20), nullptr);
    EXPECT_EQ((*HeldJournalBlock(journal_, 20))[0], 0x52);

    // Killed here: the entry holds the block's first bytes whole and its last as an image.
    std::vector<std::int32_t> frees;
    EXPECT_EQ(Reopen(frees), JournalReplay::Applied);
    EXPECT_EQ(FillOf(20), 0x52);

    // Or not killed: the checkpoint writes the last bytes.
    TearDown();
    SetUp();
    NoteJournalFresh(journal_, 20);
    ASSERT_TRUE(bank_.WriteAt(OffsetOf(20), Filled(0x51)));
    NoteJournalRecords(journal_, 20, Filled(0x51));
    HoldJournalBlock(journal_, 20, Filled(0x52));
    ASSERT_TRUE(CommitJournalEntry(journal_));
    std::vector<std::int32_t> released;
    ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
    EXPECT_EQ(FillOf(20), 0x52);
    EXPECT_FALSE(JournalWritesInPlace(journal_, 20)) << "reachable from the checkpoint";
}

// Counts the writes that reach the bank file and the blocks each covers.
class write_counter : public bank_file_watch {
  public:
    void BeforeWrite(const BankFile& /*file*/, std::int64_t offset, std::size_t size) override {
        writes.emplace_back(static_cast<std::int32_t>(offset / BankBlockSize) + 1,
                            static_cast<std::int32_t>(size / BankBlockSize));
    }
    void AfterSync(const BankFile& /*file*/) override {}
    std::vector<std::pair<std::int32_t, std::int32_t>> writes;  // first block, blocks
};

// Stages the blocks, each filled with its number plus 0x40.
void StageBlocks(BankFile& bank, const std::vector<std::int32_t>& blocks) {
    for (std::int32_t block : blocks)
        ASSERT_TRUE(bank.StageAt(OffsetOf(block), Filled(static_cast<std::uint8_t>(block + 0x40))));
}

TEST_F(BankJournal, StagedBlocksGoOutInOneWritePerRunOfAdjacentBlocks) {
    write_counter counter;
    SetBankFileWatch(&counter);
    // Out of order, past the end and inside the file, with gaps.
    StageBlocks(bank_, {18, 17, 5, 19, 21, 6});
    EXPECT_TRUE(counter.writes.empty()) << "nothing written before the flush";
    EXPECT_EQ(bank_.Size(), OffsetOf(22)) << "the staged end counts";
    ASSERT_TRUE(bank_.Flush());
    SetBankFileWatch(nullptr);
    const std::vector<std::pair<std::int32_t, std::int32_t>> runs = {{5, 2}, {17, 3}, {21, 1}};
    EXPECT_EQ(counter.writes, runs);
    for (std::int32_t block : {5, 6, 17, 18, 19, 21})
        EXPECT_EQ(FillOf(block), block + 0x40) << block;
    EXPECT_EQ(FillOf(4), 4);
    EXPECT_EQ(FillOf(20), 0) << "a gap past the old end reads as zeros";
    EXPECT_EQ(std::filesystem::file_size(BankPath()), static_cast<std::uintmax_t>(OffsetOf(22)));
}

TEST_F(BankJournal, StagedBlocksAreReadAsWrittenAndAWriteAfterThemStaysTheLast) {
    StageBlocks(bank_, {17, 3});
    // Read before any flush, as the command that staged them reads them.
    EXPECT_EQ(FillOf(17), 17 + 0x40);
    EXPECT_EQ(FillOf(3), 3 + 0x40);
    StageBlocks(bank_, {9});
    ASSERT_TRUE(bank_.WriteAt(OffsetOf(9), Filled(0x99)));
    EXPECT_EQ(FillOf(9), 0x99);
    // The same block staged twice keeps its last bytes.
    StageBlocks(bank_, {10});
    ASSERT_TRUE(bank_.StageAt(OffsetOf(10), Filled(0xAA)));
    ASSERT_TRUE(bank_.Flush());
    EXPECT_EQ(FillOf(10), 0xAA);
    EXPECT_EQ(FillOf(9), 0x99);
}

TEST_F(BankJournal, ASyncOrACheckpointWritesTheStagedRecordsBeforeTheEntry) {
    NoteJournalFresh(journal_, 17);
    StageBlocks(bank_, {17});
    NoteJournalRecords(journal_, 17, Filled(17 + 0x40));
    HoldJournalBlock(journal_, 2, Filled(0x22));
    std::vector<std::int32_t> released;
    ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
    bank_.Close();
    const std::vector<std::uint8_t> bytes = FileBytes(BankPath());
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(OffsetOf(18)));
    EXPECT_EQ(bytes[static_cast<std::size_t>(OffsetOf(17))], 17 + 0x40);
    EXPECT_EQ(bytes[static_cast<std::size_t>(OffsetOf(2))], 0x22);
}

TEST_F(BankJournal, TheRoomSetAsideForStagedBlocksLeavesTheFileItsSize) {
    StageBlocks(bank_, {17});
    ASSERT_TRUE(bank_.Flush());
    EXPECT_EQ(bank_.Size(), OffsetOf(18));
    ASSERT_TRUE(bank_.Close());
    EXPECT_EQ(std::filesystem::file_size(BankPath()), static_cast<std::uintmax_t>(OffsetOf(18)));
}

TEST_F(BankJournal, AJournalOfAnotherVersionIsNotApplied) {
    struct header_case {
        const char* name;
        std::uint32_t version;
        bool reseal;  // the header's CRC made again to fit the change
    };
    const header_case cases[] = {
        {"version 1, header whole", 1, true},
        {"a later version, header whole", 3, true},
        {"version 1, header CRC of the old form left", 1, false},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Run({10, 0xA1, {{2, 0x21}}, {12}});
        journal_.file.Close();
        std::vector<std::uint8_t> bytes = FileBytes(JournalPath());
        ASSERT_GT(bytes.size(), static_cast<std::size_t>(JournalHeaderSize));
        const std::span<std::uint8_t> header(bytes.data(), JournalHeaderSize);
        StoreWord32(header, 32, c.version);
        if (c.reseal) StoreWord32(header, 36, JournalCrc(std::span(bytes).first(36)));
        PutFileBytes(JournalPath(), bytes);
        const std::vector<std::uint8_t> bank = FileBytes(BankPath());

        std::vector<std::int32_t> frees;
        EXPECT_EQ(OpenJournal(journal_, bank_, BankPath(), frees), JournalReplay::Foreign);
        EXPECT_EQ(FileBytes(BankPath()), bank);
        EXPECT_TRUE(frees.empty());
        EXPECT_EQ(std::filesystem::file_size(JournalPath()), JournalHeaderSize);
    }
}

// Bytes that differ from one another at every offset: 0, 1, ... and then on.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525 + 1013904223;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Each block's latest entry survives, wherever its runs of duplicates stand.
TEST(JournalBlockLists, KeepTheLastEntryOfEachBlock) {
    using List = std::vector<std::pair<std::int32_t, int>>;
    struct Case {
        const char* what;
        List sorted;
        List kept;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"no duplicates", {{2, 1}, {5, 2}, {9, 3}}, {{2, 1}, {5, 2}, {9, 3}}},
        {"all one block", {{4, 1}, {4, 2}, {4, 3}}, {{4, 3}}},
        {"runs first, middle and last",
         {{1, 1}, {1, 2}, {3, 3}, {6, 4}, {6, 5}, {6, 6}, {7, 7}, {8, 8}, {8, 9}},
         {{1, 2}, {3, 3}, {6, 6}, {7, 7}, {8, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List list = c.sorted;
        KeepLastOfEachBlock(list);
        EXPECT_EQ(list, c.kept);
    }
}

TEST(JournalCrc, GivesTheKnownCastagnoliValues) {
    std::vector<std::uint8_t> ascending(32);
    for (std::size_t i = 0; i < ascending.size(); ++i)
        ascending[i] = static_cast<std::uint8_t>(i);
    const std::string digits = "123456789";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t crc;
    } cases[] = {
        {"nothing", {}, 0},
        {"the nine digits", {digits.begin(), digits.end()}, 0xE3069283},
        {"32 zeros", std::vector<std::uint8_t>(32, 0), 0x8A9136AA},
        {"32 bytes of ones", std::vector<std::uint8_t>(32, 0xFF), 0x62A8AB43},
        {"0 to 31", ascending, 0x46DD794E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JournalCrc(c.bytes), c.crc);
        EXPECT_EQ(JournalCrcByTable(c.bytes), c.crc);
    }
}

TEST(JournalCrc, TheInstructionAndTheTablesAgreeAtEveryLengthAndAlignment) {
    if (!JournalCrcByInstruction()) GTEST_SKIP() << "this processor has no CRC instruction";
    const std::vector<std::uint8_t> bytes = Pattern(3 * BankBlockSize + 16, 7);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t size = 0; size + offset <= bytes.size(); ++size) {
            const std::span<const std::uint8_t> part(bytes.data() + offset, size);
            ASSERT_EQ(JournalCrc(part), JournalCrcByTable(part)) << offset << " " << size;
            ASSERT_EQ(JournalCrc(part, 0x12345678), JournalCrcByTable(part, 0x12345678))
                << offset << " " << size;
        }
    }
}

TEST(JournalCrc, ARunsCrcFollowsFromItsPartsAndItsBlocks) {
    const std::vector<std::uint8_t> bytes = Pattern(6 * BankBlockSize, 11);
    const std::span<const std::uint8_t> all(bytes);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                            std::size_t{BankBlockSize}, bytes.size() - 3, bytes.size()}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(JournalCrc(all.subspan(cut), JournalCrc(all.first(cut))), JournalCrc(all));
        EXPECT_EQ(JournalCrcByTable(all.subspan(cut), JournalCrcByTable(all.first(cut))),
                  JournalCrc(all));
    }
    for (std::size_t blocks = 1; blocks <= 6; ++blocks) {
        SCOPED_TRACE(blocks);
        std::uint32_t run = JournalCrc(all.first(BankBlockSize));
        for (std::size_t k = 1; k < blocks; ++k)
            run = JournalCrcAppendBlock(run,
                                        JournalCrc(all.subspan(k * BankBlockSize, BankBlockSize)));
        EXPECT_EQ(run, JournalCrc(all.first(blocks * BankBlockSize)));
    }
}

TEST_F(BankJournal, ABlockWrittenAgainInOneCommandIsReplayedWithItsLastBytes) {
    struct write {
        std::int32_t first;
        std::int32_t count;
        std::uint8_t fill;
    };
    const struct {
        const char* name;
        std::vector<write> writes;
    } cases[] = {
        {"one block twice", {{10, 1, 0xA1}, {10, 1, 0xA2}}},
        {"a block in the middle of a run", {{10, 3, 0xB1}, {11, 1, 0xB2}}},
        {"a run over the end of another", {{9, 2, 0xC1}, {10, 3, 0xC2}, {8, 1, 0xC3}}},
        {"blocks falling, each written three times",
         [] {
             std::vector<write> writes;
             for (std::uint8_t round = 1; round <= 3; ++round)
                 for (std::int32_t block = 15; block >= 4; --block)
                     writes.push_back({block, 1, static_cast<std::uint8_t>(0xD0 + round)});
             return writes;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const write& w : c.writes) {
            std::vector<std::uint8_t> run(static_cast<std::size_t>(w.count) * BankBlockSize,
                                          w.fill);
            ASSERT_TRUE(bank_.WriteAt(OffsetOf(w.first), run));
            NoteJournalRecords(journal_, w.first, run);
        }
        HoldJournalBlock(journal_, 2, Filled(0x21));
        ASSERT_TRUE(CommitJournalEntry(journal_));
        std::vector<std::int32_t> frees;
        EXPECT_EQ(Reopen(frees), JournalReplay::Applied);
        EXPECT_EQ(FillOf(2), 0x21);
        EXPECT_EQ(FillOf(c.writes.back().first), c.writes.back().fill);
    }
}

TEST_F(BankJournal, ACheckpointForgetsWhatItsBlocksWere) {
    NoteJournalFresh(journal_, 20);
    NoteJournalRecords(journal_, 20, Filled(0x51));
    HoldJournalBlock(journal_, 3, Filled(0x31));
    ASSERT_TRUE(CommitJournalEntry(journal_));
    ASSERT_NE(HeldJournalBlock(journal_, 3), nullptr);
    EXPECT_EQ((*HeldJournalBlock(journal_, 3))[0], 0x31);
    EXPECT_EQ(HeldJournalBlock(journal_, 4), nullptr);
    EXPECT_EQ(HeldJournalBlock(journal_, 1 << 20), nullptr) << "beyond every block marked";
    std::vector<std::int32_t> released;
    ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
    EXPECT_EQ(HeldJournalBlock(journal_, 3), nullptr) << "the bank has it now";
    // Freed and handed out again after the checkpoint: written in place once more.
    NoteJournalFresh(journal_, 20);
    EXPECT_TRUE(JournalWritesInPlace(journal_, 20));
    EXPECT_FALSE(JournalWritesInPlace(journal_, 3));
}

// A replay gives back the blocks its entries leave free: a block freed by one entry and
// written by a later one (handed out again since) is live; within one entry the writes come
// before the frees.
TEST_F(BankJournal, AReplayGivesBackOnlyTheBlocksItsLastEntriesLeaveFree) {
    NoteJournalFresh(journal_, 5);
    Run({5, 0x51, {{2, 0x21}}, {}});
    Run({0, 0, {}, {5, 14}});
    Run({0, 0, {{5, 0x53}}, {}});  // 5 handed out again: its image is held
    Run({6, 0x61, {}, {6}});       // written and freed by one command
    Run({0, 0, {{7, 0x71}}, {}});
    Run({0, 0, {}, {7}});
    Run({0, 0, {{7, 0x72}}, {7}});  // handed out again and freed in its turn
    std::vector<std::int32_t> frees;
    EXPECT_EQ(Reopen(frees), JournalReplay::Applied);
    EXPECT_EQ(frees, (std::vector<std::int32_t>{6, 7, 14}));
    EXPECT_EQ(FillOf(5), 0x53);
    EXPECT_EQ(FillOf(7), 0x72);
}

// A block handed out since the last checkpoint and freed is usable again once the entry that
// frees it is written; one live at the checkpoint waits for the next.
TEST_F(BankJournal, AFreedNewBlockIsUsableAgainOnceItsEntryIsWritten) {
    NoteJournalFresh(journal_, 17);
    NoteJournalRecords(journal_, 17, Filled(0x11));
    ASSERT_TRUE(CommitJournalEntry(journal_));
    NoteJournalFree(journal_, 17);
    NoteJournalFree(journal_, 9);
    EXPECT_TRUE(journal_.reusable.empty()) << "not within the command that frees it";
    ASSERT_TRUE(CommitJournalEntry(journal_));
    EXPECT_EQ(journal_.reusable, std::vector<std::int32_t>{17});
    EXPECT_EQ(journal_.pending_frees, std::vector<std::int32_t>{9});
    // Handed out again: written in place no more until the checkpoint.
    journal_.reusable.clear();
    NoteJournalFresh(journal_, 17);
    EXPECT_FALSE(JournalWritesInPlace(journal_, 17));
    // A journal that cannot be written keeps the next one freed until the checkpoint.
    NoteJournalFree(journal_, 17);
    journal_.file.Close();
    EXPECT_FALSE(CommitJournalEntry(journal_));
    EXPECT_TRUE(journal_.reusable.empty());
    EXPECT_EQ(journal_.pending_frees, (std::vector<std::int32_t>{9, 17}));
}

// Takes copies of the bank and its journal as they stand just before the bank's n-th write
// from now on: the state a kill at that moment leaves.
class write_cut : public bank_file_watch {
  public:
    write_cut(const BankFile& bank, std::string bank_path, std::string journal_path, int n)
        : bank_(bank),
          bank_path_(std::move(bank_path)),
          journal_path_(std::move(journal_path)),
          left_(n) {}
    void BeforeWrite(const BankFile& file, std::int64_t /*offset*/, std::size_t /*size*/) override {
        if (&file != &bank_ || left_ <= 0 || --left_ > 0) return;
        bank = FileBytes(bank_path_);
        journal = FileBytes(journal_path_);
    }
    void AfterSync(const BankFile& /*file*/) override {}
    bool Cut() const { return left_ == 0; }
    std::vector<std::uint8_t> bank;
    std::vector<std::uint8_t> journal;

  private:
    const BankFile& bank_;
    std::string bank_path_;
    std::string journal_path_;
    int left_;
};

// A block handed out since the last checkpoint is written in place once, with a CRC in its
// entry, and held afterwards. A checkpoint or a replay that has written its later image in
// place and is then killed must leave a journal whose replay keeps every entry: the entries
// before the checkpoint's mark are not checked against the bank, and a replay marks the
// entries it keeps before it writes any image.
TEST_F(BankJournal, AKillWhileImagesGoInPlaceLeavesEveryEntryToReplay) {
    // Block 4 handed out again, placed by the first command and held by the second; blocks 9
    // and 12 are index nodes of the checkpointed bank. Images go out in block order, one write
    // each, the new block's first.
    const auto commit_both = [&] {
        NoteJournalFresh(journal_, 4);
        Run({4, 0x41, {{9, 0x91}}, {}});
        Run({0, 0, {{4, 0x42}, {9, 0x92}, {12, 0xC2}}, {14}});
    };
    const auto expect_last_bytes = [&] {
        EXPECT_EQ(FillOf(4), 0x42);
        EXPECT_EQ(FillOf(9), 0x92);
        EXPECT_EQ(FillOf(12), 0xC2);
    };
    struct cut_case {
        const char* name;
        bool in_replay;   // else in the checkpoint
        bool compacting;  // the closing checkpoint, putting a fresh journal in the old one's place
        int writes;       // the bank's writes done before the kill
        std::uint8_t new_block;  // what block 4 then holds
    };
    const cut_case cases[] = {
        {"checkpoint, after the new block's image", false, false, 1, 0x42},
        {"checkpoint, after two images", false, false, 2, 0x42},
        {"compacting close, before any image", false, true, 0, 0x41},
        {"compacting close, after the new block's image", false, true, 1, 0x42},
        {"compacting close, after two images", false, true, 2, 0x42},
        {"replay, after the first entry's image", true, false, 1, 0x41},
        {"replay, after the new block's image", true, false, 2, 0x42},
        {"replay, after three images", true, false, 3, 0x42},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        commit_both();
        const std::uint64_t sequence = journal_.sequence;
        write_cut cut(bank_, BankPath(), JournalPath(), c.writes + 1);
        SetBankFileWatch(&cut);
        SetJournalCompaction({c.compacting ? 0 : JournalCompactionGain, c.compacting});
        std::vector<std::int32_t> frees;
        if (c.in_replay) {
            EXPECT_EQ(Reopen(frees), JournalReplay::Applied);
        } else {
            std::vector<std::int32_t> released;
            EXPECT_TRUE(c.compacting ? CloseJournal(journal_, bank_, false, released)
                                     : CheckpointJournal(journal_, bank_, released));
        }
        SetJournalCompaction({});
        SetBankFileWatch(nullptr);
        ASSERT_TRUE(cut.Cut());
        ASSERT_EQ(cut.bank[static_cast<std::size_t>(OffsetOf(4))], c.new_block);
        if (c.compacting) {
            // One entry of the three blocks' last images and the block freed, and a mark.
            ASSERT_EQ(cut.journal.size(), 40u + 28 + 3 * (4 + BankBlockSize) + 4 + 4 + 32);
            ASSERT_EQ(cut.journal[40 + 8], static_cast<std::uint8_t>(sequence));
        }
        // Killed there: the next opening replays what the files hold, and once more if it
        // too is killed part-way.
        for (int opening = 0; opening < 2; ++opening) {
            journal_.file.Close();
            PutFileBytes(BankPath(), cut.bank);
            PutFileBytes(JournalPath(), cut.journal);
            frees.clear();
            if (opening == 1) {
                write_cut again(bank_, BankPath(), JournalPath(), 2);
                SetBankFileWatch(&again);
                OpenJournal(journal_, bank_, BankPath(), frees);
                SetBankFileWatch(nullptr);
                ASSERT_TRUE(again.Cut());
                journal_.file.Close();
                PutFileBytes(BankPath(), again.bank);
                PutFileBytes(JournalPath(), again.journal);
                frees.clear();
            }
            EXPECT_EQ(OpenJournal(journal_, bank_, BankPath(), frees), JournalReplay::Applied);
            expect_last_bytes();
            EXPECT_EQ(frees, std::vector<std::int32_t>{14});
        }
    }
}

// Refuses to let any file of this process grow past a size, as a full disk refuses room: the
// calls that would grow one fail (the signal they raise is ignored meanwhile).
class file_size_limit {
  public:
    explicit file_size_limit(std::int64_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
    bool Set() const { return set_; }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
    bool set_ = false;
};

// A bank and its journal in a file system in memory, where entries go through a mapping.
class MappedJournal : public BankJournal {
  public:
    MappedJournal() : BankJournal(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "") {}
    void SetUp() override {
        BankJournal::SetUp();
        if (!journal_.file.InMemory()) GTEST_SKIP() << "no file system in memory";
    }
};

TEST_F(MappedJournal, EntriesGoThroughTheMappingAndReplayFromAFileLongerThanThem) {
    ASSERT_TRUE(journal_.file.Mapped());
    Run({10, 0xA1, {{2, 0x21}, {3, 0x31}}, {}});
    Run({11, 0xA2, {{2, 0x22}}, {12}});
    // Room is taken ahead of the entries, which a plain write would not do.
    const auto length = static_cast<std::int64_t>(std::filesystem::file_size(JournalPath()));
    EXPECT_GE(length, journal_.size + MappedRoomStep / 2);
    EXPECT_EQ(FileBytes(JournalPath())[static_cast<std::size_t>(journal_.size)], 0);

    std::vector<std::int32_t> frees;
    EXPECT_EQ(Reopen(frees), JournalReplay::Applied) << "the zeros past the entries are no entry";
    EXPECT_EQ(FillOf(2), 0x22);
    EXPECT_EQ(FillOf(3), 0x31);
    EXPECT_EQ(frees, std::vector<std::int32_t>{12});
    EXPECT_TRUE(journal_.file.Mapped()) << "the reopened journal maps its file again";
}

TEST_F(BankJournal, AJournalOnADiskWritesItsEntriesPlainly) {
    if (journal_.file.InMemory()) GTEST_SKIP() << "the folder for temporary files is in memory";
    EXPECT_FALSE(journal_.file.Mapped());
    Run({10, 0xA1, {{2, 0x21}}, {}});
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(JournalPath())), journal_.size);
}

// A kill while an entry is copied into the mapping leaves part of it over what the file held
// there: the zeros of room taken ahead, or an entry that a checkpoint left behind. Whichever
// part was copied, the entry is not applied, and those before it are.
TEST_F(MappedJournal, AnEntryTornWhileCopiedIsNotApplied) {
    struct torn_case {
        const char* name;
        bool after_checkpoint;  // else over the room's zeros, after one whole entry
        bool head_copied;       // else the rest copied, the head not yet
        JournalReplay replay;
    };
    const torn_case cases[] = {
        {"head copied over zeros", false, true, JournalReplay::Stopped},
        {"the rest copied, the head still zeros", false, false, JournalReplay::Applied},
        {"head copied over a checkpoint's entry", true, true, JournalReplay::Stopped},
        {"the rest copied under that entry's head", true, false, JournalReplay::Empty},
    };
    for (const torn_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.after_checkpoint) {
            Run({10, 0xA1, {{2, 0x21}, {3, 0x31}, {4, 0x41}}, {12}});
            Run({11, 0xA2, {{5, 0x51}, {6, 0x61}}, {13}});
            std::vector<std::int32_t> released;
            ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
        } else {
            Run({10, 0xA1, {{2, 0x21}}, {}});
        }
        const std::vector<std::uint8_t> before = FileBytes(JournalPath());
        const auto start = static_cast<std::size_t>(journal_.size);
        const auto end = static_cast<std::size_t>(Run({0, 0, {{3, 0x33}}, {}}));
        std::vector<std::uint8_t> torn = FileBytes(JournalPath());
        ASSERT_EQ(torn.size(), before.size()) << "copied into room taken before";
        const std::size_t half = start + (end - start) / 2;
        if (c.head_copied) {
            std::copy(before.begin() + static_cast<std::ptrdiff_t>(half),
                      before.begin() + static_cast<std::ptrdiff_t>(end),
                      torn.begin() + static_cast<std::ptrdiff_t>(half));
        } else {
            std::copy(before.begin() + static_cast<std::ptrdiff_t>(start),
                      before.begin() + static_cast<std::ptrdiff_t>(half),
                      torn.begin() + static_cast<std::ptrdiff_t>(start));
        }
        journal_.file.Close();
        PutFileBytes(JournalPath(), torn);
        std::vector<std::int32_t> frees;
        EXPECT_EQ(Reopen(frees), c.replay);
        EXPECT_EQ(FillOf(2), 0x21);
        EXPECT_EQ(FillOf(3), c.after_checkpoint ? 0x31 : 3) << "the torn entry was applied";
        EXPECT_EQ(FillOf(4), c.after_checkpoint ? 0x41 : 4);
    }
}

// Bytes that go past the mapping, or for which the file cannot be given room, are written as
// a plain write; a write that fails so is reported as failed.
TEST_F(BankJournal, AWritePastTheMappingOrRefusedRoomGoesAsAPlainWrite) {
    struct write_case {
        const char* name;
        std::int64_t span;   // mapped
        std::int64_t limit;  // the size files may reach; 0 for none
        std::int64_t at;     // where the bytes go
        bool written;
        std::int64_t length;  // of the file after it
    };
    const std::int64_t step = MappedRoomStep;
    const write_case cases[] = {
        {"inside the mapping: room taken ahead", 4 * step, 0, 100, true, step},
        {"inside the mapping, room up to its end only", step / 2, 0, 100, true, step / 2},
        {"across the mapping's end", 4096, 0, 4000, true, 4200},
        {"room refused, the plain write fits", 4 * step, 8192, 100, true, 300},
        {"room refused, the plain write too", 4 * step, 8192, 8100, false, 8192},
    };
    const std::vector<std::uint8_t> bytes(200, 0x5A);
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File("MAPPED");
        std::filesystem::remove(path);
        BankFileStatus status = BankFileStatus::Failed;
        BankFile file = BankFile::OpenSideFile(path, status);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.MapForWrites(c.span));
        bool written = false;
        {
            std::optional<file_size_limit> limit;
            if (c.limit > 0) {
                limit.emplace(c.limit);
                ASSERT_TRUE(limit->Set());
            }
            written = file.WriteMapped(c.at, bytes);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(file.Size(), c.length);
        if (!c.written) continue;
        std::vector<std::uint8_t> back(bytes.size());
        ASSERT_TRUE(file.ReadAt(c.at, back));
        EXPECT_EQ(back, bytes);
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(FileBytes(path)[static_cast<std::size_t>(c.at + 199)], 0x5A);
    }
}

// A journal that cannot grow (a full disk) writes its entry as a plain write where that still
// fits, and otherwise fails the commit as a failed write does: what the write left is not
// applied, and the changes stay held for the checkpoint.
TEST_F(MappedJournal, AnEntryWithoutRoomForTheMappingIsWrittenPlainlyOrReportedFailed) {
    {
        file_size_limit limit(JournalHeaderSize + 4096);
        ASSERT_TRUE(limit.Set());
        Run({0, 0, {{2, 0x21}}, {}});
    }
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(JournalPath())), journal_.size)
        << "written plainly, no room ahead";
    HoldJournalBlock(journal_, 3, Filled(0x31));
    HoldJournalBlock(journal_, 4, Filled(0x41));
    {
        file_size_limit limit(journal_.size + 100);
        ASSERT_TRUE(limit.Set());
        EXPECT_FALSE(CommitJournalEntry(journal_));
    }
    std::vector<std::int32_t> frees;
    EXPECT_EQ(Reopen(frees), JournalReplay::Stopped) << "the failed write left part of its entry";
    EXPECT_EQ(FillOf(2), 0x21);
    EXPECT_EQ(FillOf(3), 3);

    // Not killed: the checkpoint writes what the failed entry held.
    TearDown();
    SetUp();
    HoldJournalBlock(journal_, 3, Filled(0x31));
    {
        file_size_limit limit(JournalHeaderSize + 100);
        ASSERT_TRUE(limit.Set());
        EXPECT_FALSE(CommitJournalEntry(journal_));
    }
    std::vector<std::int32_t> released;
    ASSERT_TRUE(CheckpointJournal(journal_, bank_, released));
    EXPECT_EQ(FillOf(3), 0x31);
}

// The journal as the engine keeps it for a bank it writes: commands' changes held and
// committed, records and new blocks on the file, the old blocks of rewrites waiting.
class JournaledBank : public BodiesTest {
  protected:
    void SetUp() override {
        BodiesTest::SetUp();
        BankTable.journals = true;
        NewBanks({"WORK"});
        BeginCommandBlocks();
        old_x_ = Store("X", {1, 2, 3});
        EndCommand();
    }

    std::int32_t Store(const std::string& name, const std::vector<double>& values) {
        target_node* node = PoolSeries("", name, 10, values);
        if (node == nullptr) return 0;
        StorePoolSeries(*node, 10, 12, std::nullopt, std::nullopt, Settings.write_modes, false);
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
        return node->record;
    }

    void EndCommand() {
        EndCommandBlocks();
        NextCommand();
    }

    // A series of LongValues values from period 10, several blocks long; its first block.
    std::int32_t StoreLong(const std::string& name, double value) {
        std::vector<double> values(LongValues);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = value + static_cast<double>(i);
        target_node* node = PoolSeries("", name, 10, values);
        if (node == nullptr) return 0;
        StorePoolSeries(*node, 10, 10 + LongValues - 1, std::nullopt, std::nullopt,
                        Settings.write_modes, false);
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
        return node->record;
    }
    static constexpr int LongValues = 200;

    // The free blocks the bank holds, in the order AllocateBlock hands them out.
    static std::vector<std::int32_t> FreeBlocksInTakingOrder(const bank_type& bank) {
        std::vector<std::int32_t> blocks(bank.free_stack.rend() - bank.free_top,
                                         bank.free_stack.rend());
        blocks.insert(blocks.end(), bank.spare_blocks.rbegin(), bank.spare_blocks.rend());
        return blocks;
    }

    static bool OnFreeStack(const bank_type& bank, std::int32_t block) {
        const auto end = bank.free_stack.begin() + bank.free_top;
        return std::find(bank.free_stack.begin(), end, block) != end;
    }

    std::int32_t old_x_ = 0;
};

TEST_F(JournaledBank, ARewritesOldBlocksAreTakenAgainOnlyAfterTheCheckpoint) {
    bank_type& bank = *BankAt(1);
    ASSERT_TRUE(bank.journal.file.IsOpen());
    // What the first command stored reaches the file at a checkpoint.
    ASSERT_TRUE(CheckpointBank(1));
    BeginCommandBlocks();
    const std::int32_t new_x = Store("X", {10, 20, 30});
    EndCommand();
    ASSERT_NE(new_x, old_x_);
    // The index on the file still leads to the old record, which no write may take.
    EXPECT_EQ(fixture::FindObject(OnDisk("WORK"), "X", TypeSeries), old_x_);
    EXPECT_EQ(fixture::ReadSeriesAt(OnDisk("WORK"), old_x_).values, (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(OnFreeStack(bank, old_x_));
    BeginCommandBlocks();
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(Store("N" + std::to_string(i), {1, 2, 3}), old_x_);
    BankIo.write_slot = 1;
    EXPECT_NE(AllocateBlock(), old_x_);
    EndCommand();

    ASSERT_TRUE(CheckpointBank(1));
    EXPECT_EQ(fixture::FindObject(OnDisk("WORK"), "X", TypeSeries), new_x);
    EXPECT_EQ(fixture::ReadSeriesAt(OnDisk("WORK"), new_x).values,
              (std::vector<double>{10, 20, 30}));
    EXPECT_TRUE(OnFreeStack(bank, old_x_));
    EXPECT_EQ(bank.journal.size, JournalHeaderSize);
}

// Until a checkpoint each rewrite takes a new block; commands quicker than the checkpoint's
// interval must still get the old blocks back, or the file grows by a block a rewrite.
TEST_F(JournaledBank, QuickRewritesOfOneSeriesTakeTheirBlocksAgain) {
    ASSERT_TRUE(CheckpointBank(1));
    constexpr int Rewrites = 3000;
    for (int i = 0; i < Rewrites; ++i) {
        BeginCommandBlocks();
        Store("X", {double(i), 2, 3});
        EndCommand();
    }
    const bank_type& bank = *BankAt(1);
    // Two rounds of the freed blocks' bound at the most, far from one block a rewrite.
    EXPECT_LT(bank.block_count, static_cast<std::int32_t>(2 * JournalFreedBound + 10));
    ASSERT_TRUE(CheckpointBank(1));
    EXPECT_EQ(
        fixture::ReadSeriesAt(OnDisk("WORK"), fixture::FindObject(OnDisk("WORK"), "X", TypeSeries))
            .values,
        (std::vector<double>{Rewrites - 1, 2, 3}));
}

TEST_F(JournaledBank, ABlockWrittenOverIsReadAsWrittenBeforeAndAfterTheCheckpoint) {
    ASSERT_TRUE(CheckpointBank(1));
    ASSERT_GT(old_x_, 2);
    bool error = false;
    data_block before;
    ReadDataBlock(1, old_x_, before, true, error);
    ASSERT_FALSE(error);
    data_block changed = before;
    changed.data[0] ^= 0x5A;
    BeginCommandBlocks();
    WriteDataBlock(1, old_x_, changed, true, error);
    ASSERT_FALSE(error);
    // Blocks around it read from the file keep the old copy out of sight.
    data_block read;
    for (std::int32_t block = old_x_ - 2; block <= old_x_; ++block)
        ReadDataBlock(1, block, read, true, error);
    EXPECT_EQ(read.data, changed.data);
    EndCommand();
    ASSERT_TRUE(CheckpointBank(1));
    for (std::int32_t block = old_x_ - 2; block <= old_x_; ++block)
        ReadDataBlock(1, block, read, true, error);
    EXPECT_EQ(read.data, changed.data);
    EXPECT_EQ(fixture::Bank::Load(PathOf("WORK"))
                  .bytes[static_cast<std::size_t>(old_x_ - 1) * BankBlockSize + 8],
              changed.data[0]);
}

// The blocks of a record stored since the last checkpoint and written over are handed out again
// from the next command on, before any checkpoint, lowest first; never by the command that
// freed them. A session killed then loses no command: its journal replays to every object as
// last stored, in a bank that reads whole.
TEST_F(JournaledBank, BlocksStoredSinceTheCheckpointAndFreedAreTakenAgainByTheNextCommand) {
    ASSERT_TRUE(CheckpointBank(1));
    bank_type& bank = *BankAt(1);
    BeginCommandBlocks();
    const std::int32_t first = StoreLong("L", 1);
    EndCommand();
    const std::vector<std::int32_t> before = FreeBlocksInTakingOrder(bank);
    BeginCommandBlocks();
    const std::int32_t second = StoreLong("L", 2);
    // Not by the command that frees them.
    BankIo.write_slot = 1;
    bool error = false;
    const std::int32_t taken = AllocateBlock();
    WriteDataBlock(1, taken, data_block{}, true, error);
    FreeBlock(taken);
    const std::int32_t next = AllocateBlock();
    EXPECT_NE(next, taken);
    WriteDataBlock(1, next, data_block{}, true, error);
    FreeBlock(next);
    EndCommand();
    const std::vector<std::int32_t> after = FreeBlocksInTakingOrder(bank);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
    EXPECT_GT(after.size(), before.size());
    for (std::int32_t block : {first, taken, next})
        EXPECT_TRUE(std::binary_search(after.begin(), after.end(), block)) << block;
    EXPECT_GT(bank.journal.size, JournalHeaderSize) << "no checkpoint came between";

    BeginCommandBlocks();
    const std::int32_t third = StoreLong("L", 3);
    EndCommand();
    EXPECT_LT(third, second) << "the first record's blocks, lowest first";
    BeginCommandBlocks();
    for (int i = 0; i < 20; ++i)
        Store("N" + std::to_string(i), {double(i), 2, 3});
    StoreLong("L", 4);
    EndCommand();
    BeginCommandBlocks();
    Store("N0", {100, 2, 3});
    EndCommand();
    EXPECT_GT(bank.journal.size, JournalHeaderSize) << "no checkpoint came between";

    // Killed here: the next opening replays the journal.
    bank.journal.file.Close();
    ReopenBankJournal(1);
    // The header of a killed session may give another size than the file's, which only tells
    // the next opening to check the bank: the check is made with the file's size.
    fixture::Bank disk = OnDisk("WORK");
    fixture::Header header = fixture::ReadHeader(disk);
    EXPECT_EQ(header.open_mark, BankOpenMark);
    header.block_count = disk.Blocks();
    fixture::WriteHeader(disk, header);
    EXPECT_EQ(fixture::ReadWholeBank(disk).problem, "");
    const std::vector<double> values =
        fixture::ReadSeriesAt(disk, fixture::FindObject(disk, "L", TypeSeries)).values;
    ASSERT_EQ(values.size(), static_cast<std::size_t>(LongValues));
    EXPECT_EQ(values.front(), 4);
    EXPECT_EQ(fixture::ReadSeriesAt(disk, fixture::FindObject(disk, "N0", TypeSeries)).values,
              (std::vector<double>{100, 2, 3}));
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(fixture::ReadSeriesAt(
                      disk, fixture::FindObject(disk, "N" + std::to_string(i), TypeSeries))
                      .values,
                  (std::vector<double>{double(i), 2, 3}));
}

// A small command's new blocks travel in its entry: it makes one write, and the bank file takes
// them only at the checkpoint; a large record's blocks still go in place, written once. A kill
// after each loses neither.
TEST_F(JournaledBank, ASmallCommandMakesOneWriteAndALargeOneWritesItsRecordInPlace) {
    ASSERT_TRUE(CheckpointBank(1));
    bank_type& bank = *BankAt(1);
    const std::int64_t size = bank.handle.Size();
    write_counter counter;
    SetBankFileWatch(&counter);
    BeginCommandBlocks();
    const std::int32_t small = Store("SMALL", {1, 2, 3});
    EndCommand();
    SetBankFileWatch(nullptr);
    EXPECT_EQ(counter.writes.size(), 1u) << "the entry alone";
    EXPECT_EQ(bank.handle.Size(), size) << "the new blocks wait for the checkpoint";
    data_block read;
    bool error = false;
    ReadDataBlock(1, small, read, true, error);
    EXPECT_FALSE(error);

    // Longer than the entry carries: its record goes to the bank file in place.
    std::vector<double> many(static_cast<std::size_t>(JournalCarriedBound) * BankBlockSize / 8);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>(i);
    counter.writes.clear();
    SetBankFileWatch(&counter);
    BeginCommandBlocks();
    target_node* node = PoolSeries("", "LARGE", 10, many);
    ASSERT_NE(node, nullptr);
    StorePoolSeries(*node, 10, 10 + static_cast<int>(many.size()) - 1, std::nullopt, std::nullopt,
                    Settings.write_modes, false);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_GT(node->record, small);
    EndCommand();
    SetBankFileWatch(nullptr);
    ASSERT_GE(counter.writes.size(), 2u);
    EXPECT_TRUE(std::any_of(counter.writes.begin(), counter.writes.end(), [](const auto& write) {
        return write.second > static_cast<std::int32_t>(JournalCarriedBound);
    })) << "the record's blocks in place, in one write";
    EXPECT_GT(bank.journal.size, JournalHeaderSize) << "no checkpoint came between";

    // Killed here: the next opening replays the journal.
    bank.journal.file.Close();
    ReopenBankJournal(1);
    fixture::Bank disk = OnDisk("WORK");
    fixture::Header header = fixture::ReadHeader(disk);
    header.block_count = disk.Blocks();
    fixture::WriteHeader(disk, header);
    EXPECT_EQ(fixture::ReadWholeBank(disk).problem, "");
    EXPECT_EQ(fixture::ReadSeriesAt(disk, fixture::FindObject(disk, "SMALL", TypeSeries)).values,
              (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(fixture::ReadSeriesAt(disk, fixture::FindObject(disk, "LARGE", TypeSeries)).values,
              many);
}

// Free blocks are handed out lowest first, those beyond the free-block stack too, so that
// live records gather at the start of the file and its end can be cut off when it closes.
TEST_F(JournaledBank, FreeBlocksAreHandedOutLowestFirst) {
    constexpr int Count = FreeStackSize + 100;
    std::vector<std::int32_t> old;
    BeginCommandBlocks();
    for (int i = 0; i < Count; ++i)
        old.push_back(Store("S" + std::to_string(i), {1, 2, 3}));
    EndCommand();
    ASSERT_TRUE(CheckpointBank(1));
    BeginCommandBlocks();
    for (int i = 0; i < Count; ++i)
        Store("S" + std::to_string(i), {4, 5, 6});
    EndCommand();
    ASSERT_TRUE(CheckpointBank(1));
    const bank_type& bank = *BankAt(1);
    const std::vector<std::int32_t> free = FreeBlocksInTakingOrder(bank);
    ASSERT_GT(free.size(), static_cast<std::size_t>(FreeStackSize));
    EXPECT_TRUE(std::is_sorted(free.begin(), free.end()));
    for (std::int32_t block : old)
        EXPECT_TRUE(std::binary_search(free.begin(), free.end(), block)) << block;
    BeginCommandBlocks();
    BankIo.write_slot = 1;
    for (std::int32_t expected : free)
        ASSERT_EQ(AllocateBlock(), expected);
    const std::int32_t at_end = AllocateBlock();
    EXPECT_EQ(at_end, bank.block_count);
    EndCommand();
}

// Closing cuts off the file the free blocks at its end, once the journal is checkpointed and
// gone. A kill before the cut, or between the cut and the header, leaves a bank that reads
// whole with every series as last stored; it is found not closed only then.
TEST_F(JournaledBank, ClosingCutsOffTheFreeBlocksAtTheEndAndAKillAtEachStepLeavesTheBankWhole) {
    constexpr int Series = 12;
    constexpr int Rounds = 41;
    for (int round = 0; round < Rounds; ++round) {
        // Each round after a checkpoint, as in a session of slow commands: the blocks a round
        // frees were live at the checkpoint, so they come back only at the next, and the
        // rounds take two sets of blocks in turn. The last round's records take the lower set; the
        // blocks of the round before, at the end of the file, are freed by the closing checkpoint.
        ASSERT_TRUE(CheckpointBank(1));
        BeginCommandBlocks();
        for (int i = 0; i < Series; ++i)
            StoreLong("L" + std::to_string(i), 1000.0 * round + i);
        EndCommand();
    }
    // A killed session's header may give another size than the file's, which only tells the
    // next opening to check the bank: the check is made with the file's size.
    const auto sound_with_last_values = [&](const std::string& path, bool killed) {
        fixture::Bank disk = fixture::Bank::Load(path);
        if (killed) {
            fixture::Header header = fixture::ReadHeader(disk);
            header.block_count = disk.Blocks();
            fixture::WriteHeader(disk, header);
        }
        EXPECT_EQ(fixture::ReadWholeBank(disk).problem, "");
        for (int i = 0; i < Series; ++i) {
            const std::vector<double> values =
                fixture::ReadSeriesAt(
                    disk, fixture::FindObject(disk, "L" + std::to_string(i), TypeSeries))
                    .values;
            ASSERT_EQ(values.size(), static_cast<std::size_t>(LongValues));
            EXPECT_EQ(values.front(), 1000.0 * (Rounds - 1) + i);
            EXPECT_EQ(values.back(), 1000.0 * (Rounds - 1) + i + LongValues - 1);
        }
    };
    bank_type& bank = *BankAt(1);
    // Killed after the last checkpoint: the file as the session grew it.
    ASSERT_TRUE(EndBankJournal(1));
    const auto grown = std::filesystem::file_size(PathOf("WORK"));
    sound_with_last_values(PathOf("WORK"), true);
    EXPECT_EQ(fixture::ReadHeader(OnDisk("WORK")).open_mark, BankOpenMark);

    // Killed after the cut: shorter, the header not yet written.
    ASSERT_TRUE(CutFreeTail(bank));
    const auto cut = std::filesystem::file_size(PathOf("WORK"));
    EXPECT_LT(cut, grown);
    EXPECT_EQ(cut, static_cast<std::uintmax_t>(bank.block_count) * BankBlockSize);
    for (std::int32_t block : FreeBlocksInTakingOrder(bank))
        EXPECT_LE(block, bank.block_count);
    sound_with_last_values(PathOf("WORK"), true);
    std::filesystem::copy_file(PathOf("WORK"), PathOf("KILLED"));
    ASSERT_TRUE(OpenBank(FileAt("KILLED"), 2, false, true, false, false, true));
    EXPECT_TRUE(BankAt(2)->found_unclosed);
    CloseBankSlot(2);

    // Closed in order: the header gives the size the file has.
    CloseBankSlot(1);
    EXPECT_EQ(std::filesystem::file_size(PathOf("WORK")), cut);
    const fixture::Header header = fixture::ReadHeader(OnDisk("WORK"));
    EXPECT_EQ(header.open_mark, BankClosedMark);
    EXPECT_EQ(static_cast<std::uintmax_t>(header.block_count) * BankBlockSize, cut);
    sound_with_last_values(PathOf("WORK"), false);
    ASSERT_TRUE(OpenBank(FileAt("WORK"), 1, false, true, false, false, true));
    EXPECT_FALSE(BankAt(1)->found_unclosed);
}

// A session of many rewrites leaves the bank, once closed, no larger than a session of a few
// does: the blocks its checkpoints give back are taken again lowest first, and closing cuts
// off the free blocks at the end of the file. Rewrites of a series of one block and of one of
// several blocks, each session on a new bank. A checkpoint also comes once a second, so where
// the last copy of the record lands depends on when they fell: past the highest block in use
// by up to two copies of it. Growing with the count of rewrites is the fault.
TEST_F(JournaledBank, ASessionOfManyRewritesLeavesTheBankNoLargerThanOneOfAFew) {
    struct growth_case {
        const char* what;
        bool long_series;
        int many;           // rewrites that free some 10,000 blocks
        int record_blocks;  // a copy of the record
    };
    const growth_case cases[] = {{"one block", false, 10000, 1}, {"several blocks", true, 1500, 7}};
    for (const growth_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto closed_size_after = [&](int rewrites) -> std::uintmax_t {
            CloseBankSlot(1);
            std::filesystem::remove(PathOf("WORK"));
            NewBanks({"WORK"});
            for (int i = 0; i < rewrites && !HasFailure(); ++i) {
                BeginCommandBlocks();
                if (c.long_series) {
                    StoreLong("L", i);
                } else {
                    Store("X", {double(i), 2, 3});
                }
                EndCommand();
            }
            CloseBankSlot(1);
            const auto size = std::filesystem::file_size(PathOf("WORK"));
            EXPECT_TRUE(OpenBank(FileAt("WORK"), 1, false, true, false, false, true));
            JoinSearchOrder(1);
            return size;
        };
        const std::uintmax_t few = closed_size_after(100);
        const std::uintmax_t many = closed_size_after(c.many);
        const std::uintmax_t copies = 2 * static_cast<std::uintmax_t>(c.record_blocks);
        EXPECT_LE(many, few + (copies + 4) * BankBlockSize)
            << few / BankBlockSize << " blocks after 100, " << many / BankBlockSize << " after "
            << c.many;
    }
}

}  // namespace
}  // namespace quorin
