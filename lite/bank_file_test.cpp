// The reader against banks written by an independent writer (test/write_banks.py): every
// kind of object, the lookup rules, and damaged banks that must give the failure values.
#include "lite/bank_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lite {
namespace {

// The macro must expand to a string naming the fixture folder without a trailing slash, because
// Fixture adds the slash and the Locate test expects the found path to be this text plus
// "/good.bnk".
const std::string kFixtures = QUORIN_LITE_FIXTURES;

std::string Fixture(const std::string& name) {
    return kFixtures + "/" + name;
}

// GoogleTest builds a fresh fixture object for each test, so closing the bank or clearing its
// searched flag in one test does not reach the next. Within one test, entry_ is reused from lookup
// to lookup.
class WrittenBank : public ::testing::Test {
  protected:
    WrittenBank() : bank_(Fixture("good.bnk"), "MAIN", true) {}
    // The bank is opened here and not in the constructor because a fatal assertion needs a
    // function returning void; when it fails in SetUp, the test body is skipped.
    void SetUp() override { ASSERT_TRUE(bank_.Open()); }
    BankFile bank_;
    ObjectEntry entry_;
};

TEST_F(WrittenBank, ReadsTheHeaderAndItsLabel) {
    EXPECT_EQ(bank_.Name(), "MAIN");
    EXPECT_EQ(bank_.Header().created, (DateTime{2001, 2, 3, 8, 0, 0}));
    EXPECT_EQ(bank_.Header().updated, (DateTime{2004, 4, 9, 8, 0, 0}));
    // The label passes through ConvertLineBreaks, so a backslash stored in the file shows up here
    // as a carriage return and line feed.
    EXPECT_EQ(bank_.Header().label, "Test bank\r\nsecond line");
    EXPECT_GE(bank_.Header().index_root, 1);
    // An empty bank name falls back to the base name of the path, in its own case, and is known
    // without opening the file.
    EXPECT_EQ(BankFile(Fixture("good.bnk"), "", false).Name(), "good");
}

TEST_F(WrittenBank, ReadsASeriesWithItsHeaderAndMissingValue) {
    ASSERT_TRUE(bank_.ReadSeriesHeader("GDP.Q", entry_));
    EXPECT_EQ(entry_.bank, "MAIN");
    EXPECT_EQ(entry_.version, "Q");
    EXPECT_EQ(entry_.name, "GDP");
    EXPECT_EQ(entry_.type, TypeSeries);
    EXPECT_EQ(entry_.format_version, 3);
    EXPECT_EQ(entry_.caption, "Gross domestic product\r\nat market prices");
    EXPECT_EQ(entry_.updated, (DateTime{2004, 4, 9, 8, 0, 0}));
    EXPECT_EQ(entry_.source, "SERIES GDP");
    EXPECT_EQ(entry_.frequency, 200);
    EXPECT_EQ(entry_.first, 404);
    EXPECT_EQ(entry_.last, 443);
    EXPECT_EQ(entry_.value_width, 8);
    EXPECT_EQ(bank_.ReadSeriesFrequency("main:gdp.q"), 200);

    ObjectEntry data;
    ASSERT_TRUE(bank_.ReadSeriesData("GDP.Q", 200, 402, 406, data));
    // Stored periods run from 404 to 443. Asking for 402 to 406 gives two missing values for 402
    // and 403, then the first three stored observations.
    const std::vector<double> want{MissingValue, MissingValue, 0.5, 1.5, 2.5};
    EXPECT_EQ(data.observations, want);
    ASSERT_TRUE(bank_.ReadSeriesData("GDP.Q", 200, 406, 408, data));
    // Period 407 holds a stored missing value inside the series, which comes back as the same
    // MissingValue that fills periods outside the range.
    EXPECT_EQ(data.observations, (std::vector<double>{2.5, MissingValue, 4.5}));
    // Entirely after the stored range: a success with every value missing.
    ASSERT_TRUE(bank_.ReadSeriesData("GDP.Q", 200, 500, 501, data));
    EXPECT_EQ(data.observations, (std::vector<double>{MissingValue, MissingValue}));
    // A frequency other than the stored 200 is refused, and so is a range whose end lies before
    // its start.
    EXPECT_FALSE(bank_.ReadSeriesData("GDP.Q", 300, 404, 405, data));
    EXPECT_FALSE(bank_.ReadSeriesData("GDP.Q", 200, 405, 404, data));
}

TEST_F(WrittenBank, SkipsObservationsAcrossBlocksIntoACallersArray) {
    std::vector<double> row(5, 0.0);
    // The observation at offset n is 100 + n, so offset 280 must give 380. Even at one byte each,
    // 280 values exceed the 248 data bytes of a block, so the skip has to follow the record's
    // chain.
    ASSERT_TRUE(bank_.ReadSeriesData("CPI.A", 300, 1200 + 280, 1200 + 284, entry_, row));
    EXPECT_EQ(row, (std::vector<double>{380, 381, 382, 383, 384}));
    // The request covers four periods while the array holds five, so a caller's array may be
    // longer than needed. Offset 299 is the last one stored, and offset 300 reads as missing.
    ASSERT_TRUE(bank_.ReadSeriesData("CPI.A", 300, 1200 + 298, 1200 + 301, entry_, row));
    EXPECT_EQ(row[0], 398);
    EXPECT_EQ(row[1], 399);
    EXPECT_EQ(row[2], MissingValue);
}

TEST_F(WrittenBank, VersionsAreLookedUpAsNamed) {
    ObjectEntry other;
    // This lookup comes first so that version V2 is the one remembered when Q is asked for below;
    // a stale root would return the wrong GDP.
    ASSERT_TRUE(bank_.ReadSeriesData("GDP.V2", 200, 404, 405, other));
    EXPECT_EQ(other.observations, (std::vector<double>{7.0, 8.0}));
    EXPECT_EQ(other.caption, "Second version");
    EXPECT_FALSE(bank_.ReadSeriesHeader("GDP", entry_));  // no version: nothing
    EXPECT_FALSE(bank_.ReadSeriesHeader("GDP.NOPE", entry_));
    ASSERT_TRUE(bank_.ReadSeriesHeader("GDP.Q", entry_));  // the cache follows the version asked
    EXPECT_EQ(entry_.first, 404);
    EXPECT_EQ(entry_.last, 443);
}

TEST_F(WrittenBank, ReadsRecordsWithoutFormatMarkAndUnreadableDates) {
    // A fixed clock makes the answer for an unreadable stored date predictable: BADDATE.Q must
    // report this moment as its update date.
    SetClock([] { return DateTime{2020, 6, 1, 12, 0, 0}; });
    ASSERT_TRUE(bank_.FindObjectHeader("OLD.Q", TypeSeries, entry_));
    // A record without the format mark reports the same format version 3 as GDP.Q does.
    EXPECT_EQ(entry_.format_version, 3);
    EXPECT_EQ(entry_.name, "OLD");
    EXPECT_EQ(entry_.updated, (DateTime{2004, 4, 9, 8, 0, 0}));  // stored 12425
    ASSERT_TRUE(bank_.ReadSeriesData("OLD.Q", 200, 400, 401, entry_));
    EXPECT_EQ(entry_.observations, (std::vector<double>{1.0, 2.0}));
    ASSERT_TRUE(bank_.FindObjectHeader("BADDATE.Q", TypeSeries, entry_));
    EXPECT_EQ(entry_.updated, (DateTime{2020, 6, 1, 12, 0, 0}));
    // Removes the fixed clock so that it does not carry over into tests run later in the same
    // process.
    SetClock(nullptr);
}

TEST_F(WrittenBank, ReadsMatrixListStructureAndDocumentation) {
    // The name has no version, yet the matrix is found, while a series asked for without a version
    // is not.
    ASSERT_TRUE(bank_.ReadMatrix("M", entry_));
    EXPECT_EQ(entry_.rows, 2);
    EXPECT_EQ(entry_.columns, 3);
    EXPECT_EQ(entry_.values, (std::vector<double>{1.5, 2.0, MissingValue, -4.25, 0.25, 6.0}));
    EXPECT_FALSE(bank_.ReadMatrix("EMPTYM", entry_));

    ASSERT_TRUE(bank_.ReadList("COLOURS", entry_));
    EXPECT_EQ(entry_.text, "RED,WHITE,\"Sky blue\"");
    // An empty list is a success with an empty text, so callers must use the return value to tell
    // it from a list that was not found.
    ASSERT_TRUE(bank_.ReadList("NOTHING.NULL", entry_));
    EXPECT_EQ(entry_.text, "");

    ASSERT_TRUE(bank_.ReadStructure("SERIES", entry_));
    // Items count from 0, so with 8 items index 7 is the last and index 8 must give an empty text
    // instead of reading past the end.
    ASSERT_EQ(entry_.ItemCount(), 8);
    EXPECT_EQ(entry_.Item(1), "Unit of measure");
    EXPECT_EQ(entry_.Item(7), "R");
    EXPECT_EQ(entry_.Item(8), "");
    EXPECT_FALSE(bank_.ReadStructure("ODD", entry_));  // 6 items: not whole fields

    ASSERT_TRUE(bank_.ReadDocument("GDP.Q", 3, entry_));
    // Documentation lines keep their backslashes, unlike labels and captions, where a backslash
    // becomes a line break.
    EXPECT_EQ(entry_.items, (std::vector<std::string>{"First line\\kept", "Second line"}));
}

TEST_F(WrittenBank, TheBankPartOfANameChoosesTheBank) {
    EXPECT_TRUE(bank_.FindObjectHeader("MAIN:GDP.Q", TypeSeries, entry_));
    EXPECT_TRUE(bank_.FindObjectHeader("main:GDP.Q", TypeSeries, entry_));
    EXPECT_FALSE(bank_.FindObjectHeader("OTHER:GDP.Q", TypeSeries, entry_));
    // The type is part of what a lookup matches: GDP.Q exists as a series but not as a matrix.
    EXPECT_FALSE(bank_.FindObjectHeader("GDP.Q", TypeMatrix, entry_));
    // Once the bank is not searched, a name without a bank part finds nothing, while one that
    // names the bank still works.
    bank_.SetSearched(false);
    EXPECT_FALSE(bank_.FindObjectHeader("GDP.Q", TypeSeries, entry_));
    EXPECT_TRUE(bank_.FindObjectHeader("MAIN:GDP.Q", TypeSeries, entry_));
    EXPECT_TRUE(bank_.Close());
    // Closing a bank that is already closed returns false, and a lookup afterwards fails even with
    // the bank named.
    EXPECT_FALSE(bank_.Close());
    EXPECT_FALSE(bank_.FindObjectHeader("MAIN:GDP.Q", TypeSeries, entry_));
}

TEST(BankFileText, LineBreaksFollowTheDoubleByteRuleOfTheLocale) {
    // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
    const std::string text = "a\x95\\b\\c";
    // Under 1041 the first backslash belongs to the character begun by 0x95 and stays; only the
    // one after "b" becomes a line break. Under 1033 both are converted.
    EXPECT_EQ(BankFile::ConvertLineBreaks(text, 1041), "a\x95\\b\r\nc");
    EXPECT_EQ(BankFile::ConvertLineBreaks(text, 1033), "a\x95\r\nb\r\nc");
    EXPECT_EQ(BankFile::ConvertLineBreaks(text, 2052), "a\x95\\b\r\nc");
}

TEST(BankFileOpen, RefusesMissingAndForeignFilesAndCutsLongLabels) {
    EXPECT_FALSE(BankFile(Fixture("absent.bnk"), "", true).Open());
    EXPECT_FALSE(BankFile(Fixture("write_banks.py"), "", true).Open());
    BankFile long_label(Fixture("long_label.bnk"), "", true);
    ASSERT_TRUE(long_label.Open());
    EXPECT_EQ(long_label.Header().label, std::string(244, 'L'));
    // 100 bytes are less than one 256-byte block, so there is no whole block to read a header
    // from.
    const std::vector<std::uint8_t> tiny(100, 0);
    EXPECT_FALSE(BankFile(MemoryBlocks(tiny), "X", true).Open());
}

// Each damaged bank answers the failure values, never hangs, crashes or allocates much.
TEST(DamagedBank, GivesTheFailureValues) {
    // The type picks the read to try: a matrix read for TypeMatrix, series reads for the rest.
    const struct {
        const char* file;
        const char* name;
        std::uint8_t type;
    } cases[] = {
        {"damaged_cycle.bnk", "NOSUCH.ZZ", TypeSeries},    // the version index loops
        {"damaged_chain_cycle.bnk", "GDP.Q", TypeSeries},  // the GDP record's chain loops
        {"damaged_huge_matrix.bnk", "M", TypeMatrix},
        {"damaged_huge_text.bnk", "CPI.A", TypeSeries},
        {"damaged_huge_range.bnk", "CPI.A", TypeSeries},
        {"damaged_beyond.bnk", "CPI.A", TypeSeries},
        {"damaged_stamped.bnk", "GDP.Q", TypeSeries},
        {"damaged_eleven.bnk", "GDP.Q", TypeSeries},
        {"damaged_cut.bnk", "CPI.A", TypeSeries},
    };
    for (const auto& c : cases) {
        BankFile bank(Fixture(c.file), "MAIN", true);
        if (!bank.Open()) continue;  // a header that cannot be read is a failure too
        ObjectEntry entry;
        if (c.type == TypeMatrix) {
            EXPECT_FALSE(bank.ReadMatrix(c.name, entry)) << c.file;
            // A failed read must also leave the values empty, which shows that the damaged
            // dimensions did not lead to an allocation.
            EXPECT_TRUE(entry.values.empty()) << c.file;
        } else {
            // In the good bank CPI.A has frequency 300 and GDP.Q 200, so for either name one of
            // these two calls fails on frequency alone and the other is the one that meets the
            // damage.
            EXPECT_FALSE(bank.ReadSeriesData(c.name, 300, 1200, 1600, entry)) << c.file;
            EXPECT_FALSE(bank.ReadSeriesData(c.name, 200, 404, 443, entry)) << c.file;
        }
    }
    // A damaged spot spoils only what passes through it.
    BankFile bank(Fixture("damaged_huge_range.bnk"), "MAIN", true);
    // Only CPI.A has the damaged range in this bank, so GDP.Q and M must still read normally.
    ASSERT_TRUE(bank.Open());
    ObjectEntry entry;
    EXPECT_TRUE(bank.ReadSeriesData("GDP.Q", 200, 404, 405, entry));
    EXPECT_TRUE(bank.ReadMatrix("M", entry));
}

TEST(DamagedBank, TheCycleOfTheIndexStopsTheSearch) {
    BankFile bank(Fixture("damaged_cycle.bnk"), "MAIN", true);
    ASSERT_TRUE(bank.Open());
    // The empty key sorts before every other key and "ZZZZ" after ordinary names, so the two
    // searches go down opposite sides of the looping index.
    EXPECT_EQ(bank.SearchIndex(bank.Header().index_root, "ZZZZ", 0), 0);
    EXPECT_EQ(bank.SearchIndex(bank.Header().index_root, "", 0), 0);
}

TEST(DamagedBank, EveryCutOfAGoodBankAnswers) {
    std::ifstream in(Fixture("good.bnk"), std::ios::binary);
    const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), {});
    // Steps of 128 bytes are half a block, so every second size ends in a partial block.
    for (std::size_t size = 0; size <= good.size(); size += 128) {
        BankFile bank(MemoryBlocks(std::span(good.data(), size)), "MAIN", true);
        if (!bank.Open()) continue;
        ObjectEntry entry;
        const bool whole = size == good.size();
        // Each shorter cut must lose something this read needs, so a change to the fixture writer
        // has to keep CPI.A dependent on the end of the file.
        EXPECT_EQ(bank.ReadSeriesData("CPI.A", 300, 1200, 1499, entry), whole) << size;
        // These results are not checked, since a cut bank may still hold both objects whole; the
        // calls only have to return.
        bank.ReadStructure("SERIES", entry);
        bank.ReadDocument("GDP.Q", 3, entry);
    }
}

TEST(BankPathLocate, SplitsThePathAndSearchesTheFolderList) {
    const BankPath path("/a/b/GDP.BNK");
    EXPECT_EQ(path.Folder(), "/a/b/");
    EXPECT_EQ(path.BaseName(), "GDP");
    EXPECT_EQ(path.Extension(), "BNK");
    // A colon ends the folder part just as a slash does, and stays in it.
    EXPECT_EQ(BankPath("US:GDP").Folder(), "US:");
    EXPECT_EQ(BankPath("name.").Extension(), "");

    BankPath good("GOOD");
    // The list holds a folder without the file, an empty piece and a folder with blanks around it;
    // the search must pass over the first two and trim the third.
    ASSERT_TRUE(good.Locate("BNK", "/nowhere;; " + kFixtures + " "));
    EXPECT_EQ(good.Path(), kFixtures + "/good.bnk");  // found without regard to case
    BankPath absent("ABSENT");
    EXPECT_FALSE(absent.Locate("BNK", "/nowhere:" + kFixtures));
    EXPECT_EQ(absent.Folder(), "");
}

TEST(QualifiedNames, SplitIntoBankNameAndVersion) {
    const QualifiedName q = QualifiedName::Split(" us : gdp . q ");
    EXPECT_EQ(q.bank, "US");
    EXPECT_EQ(q.name, "GDP");
    EXPECT_EQ(q.version, "Q");
    const QualifiedName plain = QualifiedName::Split("GDP");
    EXPECT_EQ(plain.bank, "");
    EXPECT_EQ(plain.version, "");
    // The bank ends at the last colon and the version starts at the last dot, so the earlier ones
    // stay in the parts.
    const QualifiedName two = QualifiedName::Split("A:B:C.D.E");
    EXPECT_EQ(two.bank, "A:B");
    EXPECT_EQ(two.name, "C.D");
    EXPECT_EQ(two.version, "E");
}

}  // namespace
}  // namespace lite
