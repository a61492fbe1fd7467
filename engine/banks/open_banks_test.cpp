/*
 * Runs the open-bank table against bank files on disk. Typically a test builds a file with the
 * fixture writers or CreateBank, makes the calls, then compares the descriptor, the captured
 * screen text, CommandStatus, FirstErrorKey and the bytes of the file. BankTable, BankIo and the
 * message state are global, so a test that goes on after a failure or loops over cases resets what
 * the next check depends on. Tests that call OpenBank or CreateBank directly and then write also
 * set the slot count themselves. The start-up tests instead go through OpenStartupBanks, with the
 * test folder as the current one.
 */
#include "banks/open_banks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/record_io.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

// Gives each test message texts from a map instead of a SUPPORT bank, and an environment without
// APATH, so that neither the machine's settings nor its banks change a result.
class OpenBanks : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        InitDates();
        // The month words come with the keyword table, which the test fills itself.
        const char* months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                "MAY",       "JUNE",     "JULY",     "AUGUST",
                                "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
        // Entry KwMonths + m holds month m + 1: m = 11 stores DECEMBER, which the listing test
        // sees shortened in "31 DEC 99".
        for (int m = 0; m < 12; ++m)
            Keywords.keyword_table[KwMonths + m] = MakeName16(months[m]);
        fixture::StartBankUnits();
        // 1 lets commands go on; a failing call leaves 0. Tests set it back to 1 before the next
        // call so that one failure does not colour the following check.
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
        // The object type is ignored, so an ERROR and a MSG of the same key would share one text.
        // A key missing from the map gives false; tests of such keys check FirstErrorKey rather
        // than the screen.
        SetMessageTextSourceForTest(
            [this](const Key8& key, std::uint8_t, char(&text)[MessageTextSize]) {
                // The key comes padded to its fixed length; it is trimmed because the keys of the
                // map are not padded.
                auto it = texts_.find(std::string(TrimName(key)));
                if (it == texts_.end()) return false;
                // Clearing first leaves zeros behind the copied words. The whole string is copied,
                // so an entry of texts_ has to be shorter than MessageTextSize.
                std::memset(text, 0, MessageTextSize);
                std::memcpy(text, it->second.data(), it->second.size());
                return true;
            });
        const char* apath = std::getenv("APATH");
        // Remembers whether APATH was set at all, since unset and empty are restored differently.
        // The value is copied at once: the pointer from getenv need not survive the unsetenv that
        // follows.
        had_apath_ = apath != nullptr;
        if (had_apath_) old_apath_ = apath;
        ::unsetenv("APATH");
    }
    void TearDown() override {
        // Comes before the text source is removed, so that a message raised while closing still
        // finds its words.
        CloseAllBanks();
        // The source captured this, so it has to go before the fixture object does.
        SetMessageTextSourceForTest(nullptr);
        BreakFlag.store(0);
        if (had_apath_) {
            ::setenv("APATH", old_apath_.c_str(), 1);
        } else {
            ::unsetenv("APATH");
        }
    }

    // A fixture bank with one record (blocks 2 and 3) and a header that agrees with the file.
    static fixture::Bank FixtureBank(fixture::Header header = {}) {
        fixture::Bank bank;
        // Replaces whatever count the caller passed: the header block and two record blocks make
        // 3. Any other count would make a writable open report the bank as not closed.
        header.block_count = 3;
        fixture::WriteHeader(bank, header);
        fixture::RecordWriter w(bank, {2, 3}, header.stamp);
        // 300 bytes are more than one 256-byte block holds, so the record runs on from block 2
        // into block 3.
        w.Text(std::string(300, 'r'));
        return bank;
    }

    // Opens quietly, without listing and not MULTIPLE; the file is writable exactly when protect
    // is false. Being quiet, a failure leaves no error key, so tests that check FirstErrorKey for
    // a key call OpenBank themselves.
    bool Open(const std::string& name, int slot, bool protect = false) {
        return OpenBank(FileAt(name), slot, protect, true, false, false, !protect);
    }

    // Writes a one-block record into the bank of the slot.
    static void WriteSmallRecord(int slot) {
        // Has to be set before AllocateBlock, which takes the block from the bank of the write
        // slot. In a fixture bank of 3 blocks the new record becomes block 4.
        BankIo.write_slot = static_cast<std::uint8_t>(slot);
        StartWriteChain(AllocateBlock());
        WriteRecordInt32(7);
        FlushRecordBlock(false);
    }

    // A $ marks where a value is put in: "Created$, updated$" comes out as "Created 31 DEC 99 ,
    // updated 29 FEB 2024 ".
    std::map<std::string, std::string> texts_ = {
        {"CREATING", "Creating bank$"},     {"WORK", "Work bank opened"},
        {"LINKFAIL", "Cannot open bank$"},  {"NOCREATE", "Bank exists already$"},
        {"NOCLOSE", "Bank was not closed"}, {"FILEIS", "Bank label$"},
        {"FILEDATE", "Created$, updated$"},
    };
    bool had_apath_ = false;
    std::string old_apath_;
};

// ---- Creating ----------------------------------------------------------------------------

TEST_F(OpenBanks, ANewBankIsOneBlockHoldingItsHeader) {
    // Slots 1 and 2 are empty here: creating asks only that its own slot be free.
    ASSERT_TRUE(CreateBank(FileAt("NEW"), 3, false, true));
    fixture::Bank bank = OnDisk("NEW");
    ASSERT_EQ(bank.bytes.size(), 256u);
    // The header is itself a record: it takes stamp 1, the first of the bank, and a link of 0 ends
    // its chain in block 1.
    EXPECT_EQ(bank.Stamp(1), 1);
    EXPECT_EQ(bank.Link(1), 0);
    fixture::Header h = fixture::ReadHeader(bank);
    EXPECT_EQ(h.created, Today.packed);
    EXPECT_EQ(h.creator, std::string(ProductIdentity.version.data(), 16));
    EXPECT_EQ(h.label_block, 0);
    EXPECT_EQ(h.updated, Today.packed);
    EXPECT_EQ(h.stamp, 1);
    EXPECT_EQ(h.block_count, 1);
    EXPECT_EQ(h.reserved, 0);
    EXPECT_EQ(h.root, 0);
    EXPECT_EQ(h.format, 3);
    EXPECT_TRUE(h.mark);
    // Items 10 and 11 and every unused byte are zero.
    const int header_bytes = 4 + 16 + 6 * 4 + 4 + 2 + 2;
    // header_bytes is 4 + 16 + 24 + 4 + 2 + 2 = 52, so the check starts at data byte 50 and covers
    // the last two counted bytes together with the unused rest of the block.
    for (int i = header_bytes - 2; i < fixture::kData; ++i)
        ASSERT_EQ(bank.Data(1)[i], 0) << "data byte " << i;

    const bank_type& d = *BankAt(3);
    EXPECT_TRUE(d.created_here);
    // The header is already on disk, so nothing is left to write at closing; created_here is what
    // lets the bank be erased if it stays empty.
    EXPECT_FALSE(d.changed);
    EXPECT_EQ(d.block_count, 1);
    EXPECT_EQ(d.format_version, 3);
    EXPECT_TRUE(d.file_writable);
}

// Whatever file holds the name, a bank or a file too short for one (another session may be
// making it), the new bank never takes it over; the file stays as it was.
TEST_F(OpenBanks, CreatingOverAnExistingFileIsRefusedAndLeavesItWhole) {
    const std::vector<std::uint8_t> bank = FixtureBank().bytes;
    // The lengths are 768 bytes (three blocks), 0, and 100, which is less than one block; the
    // trace shows which one failed.
    const std::vector<std::vector<std::uint8_t>> contents = {
        bank, {}, std::vector<std::uint8_t>(bank.begin(), bank.begin() + 100)};
    for (const std::vector<std::uint8_t>& content : contents) {
        SCOPED_TRACE(content.size());
        fixture::Bank{content}.Save(PathOf("OLD"));
        screen_.clear();
        CommandStatus = 1;
        // Clears FirstErrorKey, so that the key checked below comes from this round and not from
        // the one before.
        ResetMessageRecord();
        EXPECT_FALSE(CreateBank(FileAt("OLD"), 3, false, false));
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(screen_.str(), " ** Bank exists already " + PathOf("OLD") + "\n");
        EXPECT_EQ(FirstErrorKey, MakeKey8("NOCREATE"));
        EXPECT_EQ(BankAt(3), nullptr);
        EXPECT_EQ(OnDisk("OLD").bytes, content);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            files.push_back(entry.path().filename().string());
        // The new bank is made whole before it takes its name, so a refused creation could leave
        // its unfinished file behind; listing the folder shows that it does not.
        EXPECT_EQ(files, std::vector<std::string>{"OLD.BNK"}) << "nothing of the new bank stays";
    }
}

TEST_F(OpenBanks, ANewFileTakesTheNameAsTypedWithAnUpperCaseExtension) {
    filename file = FileAt("MyBank");
    ASSERT_TRUE(CreateBank(file, 3, false, true));
    EXPECT_TRUE(fixture::Exists(folder_.File("MyBank.BNK")));
}

// ---- Opening -----------------------------------------------------------------------------

TEST_F(OpenBanks, OpeningReadsTheHeaderTheFixtureWrote) {
    // The values differ from one another, so a field read from the wrong place in the header shows
    // up.
    fixture::Header h;
    h.created = 5000;
    h.creator = "OTHER WRITER 1.0";
    h.updated = 6000;
    h.stamp = 321;
    h.reserved = 1234;
    FixtureBank(h).Save(PathOf("FIX"));
    ASSERT_TRUE(Open("FIX", 3));
    const bank_type& d = *BankAt(3);
    EXPECT_EQ(d.created, 5000);
    EXPECT_EQ(d.creator_version, MakeName16("OTHER WRITER 1.0"));
    EXPECT_EQ(d.updated, 6000);
    EXPECT_EQ(d.write_stamp, 321);
    EXPECT_EQ(d.reserved, 1234);
    EXPECT_EQ(d.block_count, 3);
    EXPECT_EQ(d.format_version, 3);
    EXPECT_FALSE(d.needs_check);
    EXPECT_FALSE(d.changed);
    EXPECT_FALSE(d.created_here);
    EXPECT_TRUE(d.AUTO);
    EXPECT_EQ(d.free_top, 0);
}

TEST_F(OpenBanks, BankFormatsZeroToThreeOpenAndLaterOnesAreRefused) {
    struct Case {
        int format;
        bool mark;
        bool opens;
        int read_as;
    };
    // Format 0 has no format mark, hence mark is false there. The read_as of the refused format 4
    // is not looked at.
    const Case cases[] = {
        {3, true, true, 3}, {2, true, true, 2}, {0, false, true, 0}, {4, true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CommandStatus = 1;
        ResetMessageRecord();
        fixture::Header h;
        h.format = c.format;
        h.mark = c.mark;
        FixtureBank(h).Save(PathOf("VER"));
        EXPECT_EQ(OpenBank(FileAt("VER"), 3, false, false, false, false, true), c.opens);
        if (c.opens) {
            EXPECT_EQ(BankAt(3)->format_version, c.read_as);
            // Empties slot 3 for the next round; a refused open has already left it empty.
            CloseAllBanks();
        } else {
            EXPECT_EQ(FirstErrorKey, MakeKey8("LINKOLDF"));
            EXPECT_EQ(BankAt(3), nullptr);
        }
    }
}

TEST_F(OpenBanks, AnUnclosedBankIsMarkedForRebuildingUnlessProtected) {
    fixture::Bank bank = FixtureBank();
    fixture::Header h = fixture::ReadHeader(bank);
    // The header now claims 7 blocks while the file has 3. That difference alone marks the bank
    // for checking, with no open mark set.
    h.block_count = 7;
    fixture::WriteHeader(bank, h);
    bank.Save(PathOf("UNCLOSED"));
    ASSERT_TRUE(Open("UNCLOSED", 3));
    // Shown although Open asks for quiet: quiet holds back failures, and this open succeeds.
    EXPECT_EQ(screen_.str(), "    Bank was not closed\n");
    EXPECT_TRUE(BankAt(3)->needs_check);
    CloseAllBanks();
    screen_.clear();
    // A protected open cannot rebuild anything, so the same file gives neither the message nor the
    // mark.
    ASSERT_TRUE(Open("UNCLOSED", 3, true));
    EXPECT_EQ(screen_.str(), "");
    EXPECT_FALSE(BankAt(3)->needs_check);
}

// A writer's session that ends without closing the bank is found at the next open by the
// mark its first write set, even when it wrote only over blocks that were there: the file
// then has the length its header gives.
TEST_F(OpenBanks, AWriterThatNeverClosedIsFoundByItsOpenMarkWhateverItWrote) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture and get the slot as an
        // argument.
        void (*write)(int slot);
    };
    const Case cases[] = {
        {"a record rewritten in place",
         [](int slot) {
             BankIo.write_slot = static_cast<std::uint8_t>(slot);
             // Starts the chain on block 2, which exists already. Nothing is allocated and the
             // file keeps its 3 blocks, so the block count cannot give the lost session away.
             StartWriteChain(2);
             WriteRecordInt32(8);
             FlushRecordBlock(false);
         }},
        {"an index node written over",
         [](int slot) {
             // Block 3 is replaced in place by an empty node: again the length stays the same and
             // only the open mark tells.
             index_node node = EmptyIndexNode();
             bool error = false;
             WriteIndexBlock(slot, 3, node, true, error);
         }},
        {"a record added", [](int slot) { WriteSmallRecord(slot); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandStatus = 1;
        FixtureBank().Save(PathOf("FIX"));
        ASSERT_TRUE(Open("FIX", 3));
        // Slots 1 to count are the ones in use, so the count has to reach 3 for slot 3 to be among
        // them, even though slots 1 and 2 are empty.
        SetOpenBankCount(3);
        c.write(3);
        ASSERT_EQ(CommandStatus, 1);
        // What a kill at this moment leaves behind.
        std::filesystem::copy_file(PathOf("FIX"), PathOf("KILLED"),
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_NE(fixture::ReadHeader(OnDisk("KILLED")).open_mark, 0);
        CloseAllBanks();
        EXPECT_EQ(fixture::ReadHeader(OnDisk("FIX")).open_mark, 0);

        // Both files hold the same written block; FIX was closed in order afterwards and KILLED
        // was not, so any difference at the next open comes from the closing.
        for (const char* name : {"FIX", "KILLED"}) {
            const bool killed = std::string(name) == "KILLED";
            SCOPED_TRACE(name);
            CommandStatus = 1;
            screen_.clear();
            ASSERT_TRUE(Open(name, 3));
            EXPECT_EQ(screen_.str(), killed ? "    Bank was not closed\n" : "");
            EXPECT_EQ(BankAt(3)->needs_check, killed);
            CloseAllBanks();
            // A reader neither reports nor marks it.
            CommandStatus = 1;
            screen_.clear();
            ASSERT_TRUE(Open(name, 3, true));
            EXPECT_EQ(screen_.str(), "");
            EXPECT_FALSE(BankAt(3)->needs_check);
            CloseAllBanks();
        }
    }
}

TEST_F(OpenBanks, OnlyACurrentHeaderIsReadForItsOpenMark) {
    struct Case {
        const char* what;
        int format;
        bool mark;
        std::uint8_t open_mark;
        bool unclosed;
    };
    // Any value but 0 counts as left open, the unknown 9 included. In a format 0 header that byte
    // has no such meaning, so a 1 there is ignored.
    const Case cases[] = {
        {"closed", 3, true, 0, false},
        {"left open", 3, true, 1, true},
        {"left open by a shared session", 3, true, 2, true},
        {"any other mark", 3, true, 9, true},
        {"format 0: the byte is no mark", 0, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandStatus = 1;
        screen_.clear();
        fixture::Header h;
        h.format = c.format;
        h.mark = c.mark;
        h.open_mark = c.open_mark;
        // The fixture keeps the block count in step with the file, so only the open mark can cause
        // the message.
        FixtureBank(h).Save(PathOf("FIX"));
        ASSERT_TRUE(Open("FIX", 3));
        EXPECT_EQ(BankAt(3)->needs_check, c.unclosed);
        EXPECT_EQ(screen_.str(), c.unclosed ? "    Bank was not closed\n" : "");
        CloseAllBanks();
    }
}

TEST_F(OpenBanks, ProtectTogetherWithMultipleIsRefused) {
    FixtureBank().Save(PathOf("FIX"));
    // Not quiet, because a quiet refusal would leave no MULPROTE key to check.
    EXPECT_FALSE(OpenBank(FileAt("FIX"), 3, true, false, false, true, false));
    EXPECT_EQ(FirstErrorKey, MakeKey8("MULPROTE"));
    EXPECT_EQ(BankAt(3), nullptr);
}

TEST_F(OpenBanks, AFileShorterThanABlockIsNoBankAndIsKept) {
    {
        // The inner block closes the stream, so the bytes are in the file before the open reads
        // its size.
        std::ofstream out(PathOf("SHORT"), std::ios::binary);
        out << "not a bank";
    }
    EXPECT_FALSE(OpenBank(FileAt("SHORT"), 3, false, false, false, false, true));
    EXPECT_EQ(FirstErrorKey, MakeKey8("LINKFAIL"));
    EXPECT_TRUE(fixture::Exists(PathOf("SHORT")));
    // An empty file in the WORK slot is a leftover of a creation and goes.
    { std::ofstream out(PathOf("EMPTY"), std::ios::binary); }
    CommandStatus = 1;
    // The open fails even though the leftover is removed: no new bank is made in its place here.
    // Start-up then goes on to the next WORK name.
    EXPECT_FALSE(Open("EMPTY", 1));
    EXPECT_FALSE(fixture::Exists(PathOf("EMPTY")));
}

TEST_F(OpenBanks, ADamagedHeaderFailsTheOpenAndLeavesTheFileAlone) {
    fixture::Bank bank = FixtureBank();
    // Clears the whole header block, its stamp and link included, so it no longer reads as a
    // record.
    std::memset(bank.At(1), 0, 256);
    bank.Save(PathOf("BROKEN"));
    EXPECT_FALSE(Open("BROKEN", 3));
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    EXPECT_EQ(BankAt(3), nullptr);
    // Closing must not write a header back for a bank whose open failed; the bytes compared next
    // would show it.
    CloseAllBanks();
    EXPECT_EQ(OnDisk("BROKEN").bytes, bank.bytes);
}

TEST_F(OpenBanks, ListingShowsTheLabelAndTheDates) {
    fixture::Header h;
    // A packed date is (year - 1980) * 512 + month * 32 + day: 19 * 512 + 12 * 32 + 31 = 10143 is
    // 31 December 1999. The two dates also cover both ways of showing a year, 99 and 2024.
    h.created = (1999 - 1980) * 512 + 12 * 32 + 31;
    h.updated = (2024 - 1980) * 512 + 2 * 32 + 29;
    h.label_block = 4;
    fixture::Bank bank = FixtureBank(h);
    {
        fixture::RecordWriter w(bank, {4}, 77);
        w.Text("National accounts");
    }
    // FixtureBank set the count to 3, but the label added block 4. The header is read back and
    // corrected, so that it agrees with the file again.
    fixture::Header fixed = fixture::ReadHeader(bank);
    fixed.block_count = 4;
    fixture::WriteHeader(bank, fixed);
    bank.Save(PathOf("LISTED"));
    ASSERT_TRUE(OpenBank(FileAt("LISTED"), 3, true, false, true, false, false));
    EXPECT_EQ(screen_.str(),
              "    Bank label National accounts\n"
              "    Created 31 DEC 99 , updated 29 FEB 2024 \n");
    CloseAllBanks();

    // A label that cannot be read fails the open.
    fixture::Put32(bank.At(4) + 8, 5000);
    bank.Save(PathOf("LISTED"));
    CommandStatus = 1;
    EXPECT_FALSE(OpenBank(FileAt("LISTED"), 3, true, false, true, false, false));
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    EXPECT_EQ(BankAt(3), nullptr);
}

TEST_F(OpenBanks, AMissingFileIsNoBank) {
    EXPECT_FALSE(Open("ABSENT", 3));
    EXPECT_EQ(CommandStatus, 0);
    // A quiet failure leaves neither text nor key; CommandStatus is its only trace besides the
    // result.
    EXPECT_EQ(screen_.str(), "");  // quiet
    EXPECT_TRUE(IsBlankName(FirstErrorKey));
    EXPECT_FALSE(fixture::Exists(PathOf("ABSENT")));
    CommandStatus = 1;
    EXPECT_FALSE(OpenBank(FileAt("ABSENT"), 3, false, false, false, false, true));
    EXPECT_EQ(FirstErrorKey, MakeKey8("LINKFAIL"));
    EXPECT_EQ(screen_.str(), " ** Cannot open bank " + PathOf("ABSENT") + "\n");
}

TEST_F(OpenBanks, ABankOpenForWritingIsHeldAgainstEveryOtherOpen) {
    FixtureBank().Save(PathOf("HELD"));
    ASSERT_TRUE(Open("HELD", 3));
    // The file is held even against the same process: with slot 3 writing, slot 4 gets it neither
    // for writing nor, below, for reading.
    EXPECT_FALSE(Open("HELD", 4));
    CommandStatus = 1;
    EXPECT_FALSE(Open("HELD", 4, true));
    CloseAllBanks();
    CommandStatus = 1;
    // Readers share the file with each other.
    ASSERT_TRUE(Open("HELD", 3, true));
    EXPECT_TRUE(Open("HELD", 4, true));
}

// ---- Headers and closing -----------------------------------------------------------------

TEST_F(OpenBanks, ChangedHeadersAreWrittenBackWhenTheBanksClose) {
    fixture::Header h;
    h.reserved = 1234;
    h.creator = "OTHER WRITER 1.0";
    h.created = 5000;
    FixtureBank(h).Save(PathOf("FIX"));
    ASSERT_TRUE(Open("FIX", 3));
    SetOpenBankCount(3);
    // Adds block 4, so the stored count has to go from 3 to 4 at closing, while reserved, created
    // and creator must come back as they were found.
    WriteSmallRecord(3);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_TRUE(BankAt(3)->changed);
    const std::int32_t stamp = BankAt(3)->write_stamp;
    CloseAllBanks();

    fixture::Bank bank = OnDisk("FIX");
    fixture::Header back = fixture::ReadHeader(bank);
    EXPECT_EQ(back.block_count, 4);
    EXPECT_EQ(bank.Blocks(), 4);
    EXPECT_EQ(back.stamp, stamp + 1);  // the header record took the next stamp
    EXPECT_EQ(bank.Stamp(1), stamp + 1);
    EXPECT_EQ(back.reserved, 1234);
    EXPECT_EQ(back.created, 5000);
    EXPECT_EQ(back.creator, "OTHER WRITER 1.0");
    EXPECT_EQ(back.updated, Today.packed);
    EXPECT_EQ(back.format, 3);

    CommandStatus = 1;
    ASSERT_TRUE(Open("FIX", 3));
    EXPECT_FALSE(BankAt(3)->needs_check);
}

// The last header write of a session can fail (a full disk, a file gone read-only): it is
// reported with the bank's name, and the shut-down says so, for the engine to end with a
// failure status.
TEST_F(OpenBanks, AHeaderThatCannotBeWrittenAtShutDownIsReportedAndFailsIt) {
    FixtureBank().Save(PathOf("FIX"));
    ASSERT_TRUE(Open("FIX", 3));
    SetOpenBankCount(3);
    // The failure report names the bank, so the descriptor needs a name: it is the second line
    // expected on the screen.
    BankAt(3)->bank_name = MakeName16("FIX");
    WriteSmallRecord(3);
    ASSERT_EQ(CommandStatus, 1);
    bank_type* bank = BankAt(3);
    // The first handle has to be closed before the file can be opened again. The read-only handle
    // then takes its place while the descriptor still counts the bank as writable and changed, so
    // the header write at closing is tried and fails.
    bank->handle.Close();
    BankFileStatus status = BankFileStatus::Failed;
    bank->handle = BankFile::OpenExisting(PathOf("FIX"), false, status);
    ASSERT_EQ(status, BankFileStatus::Ok);
    screen_.clear();
    EXPECT_FALSE(CloseAllBanks());
    EXPECT_TRUE(BankTable.close_failed);
    EXPECT_EQ(screen_.str(), " ** Write error - Check data bank\n ** FIX\n");
    // The bank still says it was not closed.
    EXPECT_NE(fixture::ReadHeader(OnDisk("FIX")).open_mark, 0);

    // Reset by hand, so that the flag checked at the end speaks for the second shut-down alone.
    BankTable.close_failed = false;
    CommandStatus = 1;
    ASSERT_TRUE(Open("FIX", 3));
    EXPECT_TRUE(BankAt(3)->needs_check);
    EXPECT_TRUE(CloseAllBanks());
    EXPECT_FALSE(BankTable.close_failed);
}

TEST_F(OpenBanks, FlushingHeadersWritesOnlyChangedWritableBanks) {
    FixtureBank().Save(PathOf("A"));
    FixtureBank().Save(PathOf("B"));
    ASSERT_TRUE(Open("A", 1));
    ASSERT_TRUE(Open("B", 2, true));
    SetOpenBankCount(2);
    WriteSmallRecord(1);
    BankAt(2)->changed = true;  // protected: never written
    FlushBankHeaders();
    EXPECT_EQ(CommandStatus, 1);
    // The new count is on disk while the bank is still open.
    EXPECT_EQ(fixture::ReadHeader(OnDisk("A")).block_count, 4);
    // Flushing does not clear changed, so the closing still has a header to write.
    EXPECT_TRUE(BankAt(1)->changed);
    EXPECT_EQ(OnDisk("B").bytes, FixtureBank().bytes);
}

// One way a header-only bank comes into the table and what closing does to its file; protect is
// looked at only for a bank that was found, not created.
struct EraseCase {
    const char* name;
    bool created;
    bool protect;
    bool write_record;
    bool erased;
};

TEST_F(OpenBanks, OnlyAnEmptyBankThisSessionCreatedIsErasedOnClose) {
    const EraseCase cases[] = {
        {"created and empty", true, false, false, true},
        {"created and written", true, false, true, false},
        {"found empty, writable", false, false, false, false},
        {"found empty, protected", false, true, false, false},
    };
    // CloseAllBanks and CloseBankSlot are separate ways to close and have to follow the same rule
    // on erasing.
    for (bool close_all : {true, false}) {
        for (const EraseCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (close_all ? ", all closed" : ", slot closed"));
            CommandStatus = 1;
            if (c.created) {
                ASSERT_TRUE(CreateBank(FileAt("E"), 1, false, true));
            } else {
                fixture::Bank bank;
                fixture::WriteHeader(bank, fixture::Header{});
                bank.Save(PathOf("E"));
                ASSERT_TRUE(Open("E", 1, c.protect));
            }
            SetOpenBankCount(1);
            // Closing a slot also mends the search order, so the bank is given its position first.
            BankTable.order[1] = 1;
            if (c.write_record) WriteSmallRecord(1);
            if (close_all) {
                CloseAllBanks();
            } else {
                CloseBankSlot(1);
            }
            EXPECT_EQ(fixture::Exists(PathOf("E")), !c.erased);
            EXPECT_EQ(BankAt(1), nullptr);
            // Clears away the file of the cases that keep it, or the next CreateBank would find
            // the name taken. Removing a file that is already gone is no error.
            std::filesystem::remove(PathOf("E"));
        }
    }
}

TEST_F(OpenBanks, ClosingASlotClosesTheGapAndWorkBecomesPrimaryAgain) {
    for (int slot = 1; slot <= 4; ++slot) {
        ASSERT_TRUE(CreateBank(FileAt("B" + std::to_string(slot)), slot, false, true));
        BankTable.order[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(slot);
    }
    SetOpenBankCount(4);
    RecomputeSearchRanks();
    // Moves slot 4 to the front and the others back by one: the order 1, 2, 3, 4 becomes 4, 1, 2,
    // 3.
    SetSearchPosition(4, 1);
    EXPECT_EQ(BankTable.order[1], 4);
    EXPECT_EQ(BankTable.order[2], 1);
    EXPECT_EQ(BankTable.rank[4], 1);

    // Taking slot 4 out of 4, 1, 2, 3 leaves 1, 2, 3. No slot above it has to move.
    CloseBankSlot(4);
    EXPECT_EQ(BankTable.count, 3);
    EXPECT_EQ(OpenBankCount, 3);
    EXPECT_EQ(BankTable.order[1], 1);  // WORK is primary again

    // Bank B3 moves from slot 3 down to slot 2, and the order 1, 3 left after the removal is
    // renumbered to 1, 2. A slot number above the closed one, kept from before, no longer names
    // the same bank.
    CloseBankSlot(2);
    EXPECT_EQ(BankTable.count, 2);
    ASSERT_NE(BankAt(2), nullptr);
    EXPECT_EQ(BankAt(2)->file.name, "B3");
    EXPECT_EQ(BankAt(3), nullptr);
    EXPECT_EQ(BankTable.order[1], 1);
    EXPECT_EQ(BankTable.order[2], 2);
    EXPECT_EQ(BankTable.order[3], 0);
    EXPECT_EQ(BankTable.rank[2], 2);
}

TEST_F(OpenBanks, ABankIsNeverMovedBackInTheSearchOrder) {
    // No bank is opened: the order and ranks are plain tables and can be tested without
    // descriptors.
    for (int slot = 1; slot <= 3; ++slot)
        BankTable.order[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(slot);
    SetOpenBankCount(3);
    RecomputeSearchRanks();
    // Slot 1 is at position 1, so asking for position 3 would move it back; the call changes
    // nothing.
    SetSearchPosition(1, 3);
    EXPECT_EQ(BankTable.order[1], 1);
    // Moves slot 3 forward from position 3 to 2, which turns 1, 2, 3 into 1, 3, 2 and gives slot 2
    // the rank 3.
    SetSearchPosition(3, 2);
    EXPECT_EQ(BankTable.order[1], 1);
    EXPECT_EQ(BankTable.order[2], 3);
    EXPECT_EQ(BankTable.order[3], 2);
    EXPECT_EQ(BankTable.rank[2], 3);
    // The count claimed three banks that have no descriptor; it goes back to 0 before TearDown
    // closes the table.
    SetOpenBankCount(0);
}

TEST_F(OpenBanks, BankNamesComeFromTheFileName) {
    struct Case {
        const char* file;
        const char* name;
    };
    // The name is the first run of letters and digits in upper case: leading signs are skipped and
    // the next sign ends it, so my-bank gives MY. At most 15 characters are kept, although a
    // Name16 has 16 places.
    const Case cases[] = {
        {"mybank", "MYBANK"},
        {"my-bank", "MY"},
        {"--x9", "X9"},
        {"123abc", "123ABC"},
        {"averyveryverylongname", "AVERYVERYVERYLO"},
    };
    for (const Case& c : cases) {
        filename file;
        file.name = c.file;
        Name16 name;
        EXPECT_TRUE(MakeBankName(file, name)) << c.file;
        EXPECT_EQ(name, MakeName16(c.name)) << c.file;
    }
    filename file;
    file.name = "...";
    // Filled beforehand, so that the check below shows that a failure blanks the name instead of
    // leaving it alone.
    Name16 name = MakeName16("X");
    EXPECT_FALSE(MakeBankName(file, name));
    EXPECT_EQ(name, MakeName16(""));
    EXPECT_EQ(CommandStatus, 0);
}

TEST_F(OpenBanks, AnOpenBankIsFoundByAnySpellingOfItsPath) {
    ASSERT_TRUE(CreateBank(FileAt("FINDME"), 5, false, true));
    EXPECT_EQ(FindOpenBankByPath(PathOf("FINDME")), 5);
    // The path is compared after it is resolved, and without regard to case, as the next check
    // shows.
    EXPECT_EQ(FindOpenBankByPath(folder_.Path() + "/./FINDME.BNK"), 5);
    EXPECT_EQ(FindOpenBankByPath(folder_.File("findme.bnk")), 5);
    EXPECT_EQ(FindOpenBankByPath(PathOf("OTHER")), 0);

    FixtureBank().Save(PathOf("READONLY"));
    ASSERT_TRUE(Open("READONLY", 6, true));
    bool not_writable = false;
    bool open = false;
    FindOpenBankFile(FileAt("readonly"), not_writable, open);
    EXPECT_TRUE(open);
    EXPECT_TRUE(not_writable);
    FindOpenBankFile(FileAt("FINDME"), not_writable, open);
    EXPECT_TRUE(open);
    EXPECT_FALSE(not_writable);
    // Only open is checked: not_writable tells something just when the file belongs to an open
    // bank.
    FindOpenBankFile(FileAt("NOBANK"), not_writable, open);
    EXPECT_FALSE(open);
}

TEST_F(OpenBanks, AlmostFullBanksStopCommandsThatAskForIt) {
    ASSERT_TRUE(CreateBank(FileAt("BIG"), 3, false, true));
    // Dividing first keeps the product within range. 89 and 91 percent lie on either side of the
    // limit, and the count is only set in the descriptor, with no such file on disk.
    BankAt(3)->block_count = MaxBlockNumber / 100 * 89;
    WarnBankSize(3, true);
    EXPECT_EQ(CommandStatus, 1);
    BankAt(3)->block_count = MaxBlockNumber / 100 * 91;
    // Without stop, a bank beyond the limit leaves CommandStatus at 1; the same size with stop
    // clears it.
    WarnBankSize(3, false);
    EXPECT_EQ(CommandStatus, 1);
    WarnBankSize(3, true);
    EXPECT_EQ(CommandStatus, 0);
    // Puts the true count back, so that closing does not work from an invented size.
    BankAt(3)->block_count = 1;
}

// ---- Start-up and shut-down --------------------------------------------------------------

TEST_F(OpenBanks, StartUpCreatesWorkAndRunsWithoutSupport) {
    // WORK is opened by its bare name, so the current folder decides where it lies.
    fixture::InFolder here(folder_.Path());
    ASSERT_TRUE(OpenStartupBanks());
    EXPECT_EQ(BankTable.count, 1);
    EXPECT_EQ(OpenBankCount, 1);
    ASSERT_NE(BankAt(1), nullptr);
    EXPECT_EQ(BankAt(1)->bank_name, MakeName16("WORK"));
    EXPECT_EQ(BankIo.write_slot, 1);
    EXPECT_EQ(BankTable.order[1], 1);
    EXPECT_EQ(BankTable.cache_excluded, 0);
    // SUPPORT is tried before WORK. Its absence is reported as an error, yet start-up goes on and
    // ends with CommandStatus at 1.
    EXPECT_EQ(screen_.str(), " ** Cannot find/open the support bank\n    Creating bank WORK.BNK\n");
    EXPECT_TRUE(fixture::Exists(folder_.File("WORK.BNK")));
    EXPECT_EQ(CommandStatus, 1);
    CloseAllBanks();
    EXPECT_FALSE(fixture::Exists(folder_.File("WORK.BNK")));  // it was never used
}

TEST_F(OpenBanks, StartUpOpensSupportAlongApath) {
    std::filesystem::create_directory(folder_.File("lib"));
    fixture::Bank support = FixtureBank();
    support.Save(folder_.File("lib/SUPPORT.BNK"));
    ::setenv("APATH", (folder_.Path() + "/none;" + folder_.Path() + "/lib").c_str(), 1);
    fixture::InFolder here(folder_.Path());
    // APATH is a list divided by semicolons. Its first folder, none, does not exist, so the search
    // has to go on to lib.
    ASSERT_TRUE(OpenStartupBanks());
    EXPECT_EQ(BankTable.count, 2);
    ASSERT_NE(BankAt(2), nullptr);
    EXPECT_EQ(BankAt(2)->bank_name, MakeName16("SUPPORT"));
    EXPECT_TRUE(BankAt(2)->is_protected);
    EXPECT_FALSE(BankAt(2)->file_writable);
    EXPECT_EQ(BankTable.cache_excluded, 2);
    EXPECT_EQ(BankTable.order[2], 2);
    EXPECT_EQ(BankTable.rank[2], 2);
    EXPECT_EQ(BankAt(1)->bank_name, MakeName16("WORK"));
    CloseAllBanks();
    EXPECT_EQ(fixture::Bank::Load(folder_.File("lib/SUPPORT.BNK")).bytes, support.bytes);
}

TEST_F(OpenBanks, StartUpOpensAnExistingWorkBankWhateverTheCaseOfItsName) {
    fixture::Bank work = FixtureBank();
    work.Save(folder_.File("work.bnk"));
    fixture::InFolder here(folder_.Path());
    ASSERT_TRUE(OpenStartupBanks());
    EXPECT_EQ(screen_.str(), " ** Cannot find/open the support bank\n    Work bank opened\n");
    EXPECT_FALSE(BankAt(1)->created_here);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        files.push_back(entry.path().filename().string());
    // A second file WORK.BNK here would mean that the lower-case name had been missed.
    EXPECT_EQ(files, std::vector<std::string>{"work.bnk"});
    EXPECT_EQ(FindOpenBankByPath(folder_.File("work.bnk")), 1);
    CloseAllBanks();
    // Opening alone writes nothing, not even the open mark: a bank without changes comes back byte
    // for byte.
    EXPECT_EQ(fixture::Bank::Load(folder_.File("work.bnk")).bytes, work.bytes);
}

TEST_F(OpenBanks, StartUpNeverTakesAWorkBankFromApath) {
    std::filesystem::create_directory(folder_.File("other"));
    fixture::Bank theirs = FixtureBank();
    theirs.Save(folder_.File("other/WORK.BNK"));
    ::setenv("APATH", (folder_.Path() + "/other").c_str(), 1);
    fixture::InFolder here(folder_.Path());
    ASSERT_TRUE(OpenStartupBanks());
    ASSERT_NE(BankAt(1), nullptr);
    // An empty directory shows that the bare name was used and no folder of APATH was put before
    // it.
    EXPECT_TRUE(BankAt(1)->file.directory.empty());
    EXPECT_TRUE(BankAt(1)->created_here);
    EXPECT_EQ(FindOpenBankByPath(folder_.File("WORK.BNK")), 1);
    EXPECT_EQ(FindOpenBankByPath(folder_.File("other/WORK.BNK")), 0);
    CloseAllBanks();
    EXPECT_EQ(fixture::Bank::Load(folder_.File("other/WORK.BNK")).bytes, theirs.bytes);
}

TEST_F(OpenBanks, StartUpMovesOnToWork1WhenWorkIsHeldByAnotherSession) {
    FixtureBank().Save(folder_.File("WORK.BNK"));
    BankFileStatus status = BankFileStatus::Failed;
    // A second writable handle holds the file just as another session would, and keeps it until
    // the test ends.
    BankFile other = BankFile::OpenExisting(folder_.File("WORK.BNK"), true, status);
    ASSERT_EQ(status, BankFileStatus::Ok);
    fixture::InFolder here(folder_.Path());
    ASSERT_TRUE(OpenStartupBanks());
    // The file moves on to WORK1, but the bank is still called WORK, so commands find it under its
    // usual name.
    EXPECT_EQ(BankAt(1)->file.name, "WORK1");
    EXPECT_EQ(BankAt(1)->bank_name, MakeName16("WORK"));
    EXPECT_TRUE(fixture::Exists(folder_.File("WORK1.BNK")));
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(OpenBanks, StartUpReplacesAnEmptyWorkFile) {
    { std::ofstream out(folder_.File("WORK.BNK"), std::ios::binary); }
    fixture::InFolder here(folder_.Path());
    ASSERT_TRUE(OpenStartupBanks());
    // The empty leftover is removed, but its name is not used again in this start-up: the bank is
    // made as WORK1.
    EXPECT_FALSE(fixture::Exists(folder_.File("WORK.BNK")));
    EXPECT_EQ(BankAt(1)->file.name, "WORK1");
}

TEST_F(OpenBanks, StartUpFailsWhenTheWorkBankCannotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind the superuser";
    FixtureBank().Save(folder_.File("WORK.BNK"));
    ::chmod(folder_.File("WORK.BNK").c_str(), 0444);
    fixture::InFolder here(folder_.Path());
    // Unlike a bank held by another session, one without write permission ends the search: WORK1
    // is not tried, although it could be created.
    EXPECT_FALSE(OpenStartupBanks());
}

TEST_F(OpenBanks, StartUpFailsWhenNoWorkBankCanBeHad) {
    // Keeps the handles alive, and with them the hold on the files, until start-up has tried its
    // names.
    std::vector<BankFile> held;
    // These are the names start-up tries in turn; with all of them held it gives up and leaves
    // slot 1 empty.
    for (const char* name : {"WORK", "WORK1", "WORK2", "WORK3", "WORK4"}) {
        std::string path = folder_.File(std::string(name) + ".BNK");
        FixtureBank().Save(path);
        BankFileStatus status = BankFileStatus::Failed;
        held.push_back(BankFile::OpenExisting(path, true, status));
    }
    fixture::InFolder here(folder_.Path());
    EXPECT_FALSE(OpenStartupBanks());
    EXPECT_EQ(BankAt(1), nullptr);
}

}  // namespace
}  // namespace quorin
