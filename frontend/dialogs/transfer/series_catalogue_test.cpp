/*
 * Checks the series catalogue at three levels: the statement and status text built for a query,
 * real queries and opens against small database files, and the text helpers for labels, row views
 * and returned names. The fixture gives a test its own temporary folder and writes a
 * SeriesComponents table there in a 5-field or 7-field layout. The tests then open that file
 * through SeriesCatalogue::Open and compare rows, failure numbers and box texts exactly. The plain
 * tests need no file, since they call free functions only.
 */
#include "frontend/dialogs/transfer/series_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// One row to insert. The type is stored only in the 7-field layout; in the 5-field one it is
// dropped, so a query there cannot filter on it.
struct Entry {
    std::string name, frequency, label, type;
};

// Writes a catalogue of the 7-field layout (or only its first 5 fields).
class CatalogueFixture : public ::testing::Test {
  protected:
    // The folder name joins the run's random seed and the test name, so tests do not share files.
    // A folder left by an aborted run is removed first; otherwise old tables could meet the CREATE
    // TABLE in Write.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("catalogue_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates the table through the schema given to db::Open, inserts the rows in the order given
    // and returns the file's path. The connection is local and ends with the call, so the
    // catalogue opened next does not compete with it. Insertion order matters, because the tests
    // expect rows back in table order.
    std::string Write(const std::string& file, const std::vector<Entry>& entries,
                      bool seven = true) {
        const std::string path = (dir_ / file).string();
        std::string schema =
            "CREATE TABLE SeriesComponents (Name TEXT, SourceBank TEXT, Frequency TEXT, "
            "Label TEXT, Source TEXT";
        // These two columns bring the count from 5 to 7, which takes field_count above 5 and
        // switches on the SERIES filter. The key is name plus type, for example "US:GDP.Q.SERIES",
        // so two entries with the same name and type would fail to insert.
        if (seven) schema += ", ObjectType TEXT, UniqueIdentifier TEXT PRIMARY KEY";
        schema += "); CREATE INDEX Label_Index ON SeriesComponents(Label);";
        db::Login login;
        login.database = path;
        auto c = db::Open(login, {}, schema);
        EXPECT_TRUE(c);
        db::Result begun;
        // The inserts form one transaction, so the rows become visible together at COMMIT; begun
        // is reused there as the result of the second statement.
        EXPECT_TRUE(c->ExecuteText("BEGIN", begun));
        for (const Entry& e : entries) {
            // The bank is the part before the colon: "US:GDP.Q" gives "US". Without a colon, find
            // returns npos and the whole name is taken.
            const std::string bank = e.name.substr(0, e.name.find(':'));
            db::Result r;
            if (seven)
                EXPECT_TRUE(c->Execute(
                    "INSERT INTO SeriesComponents VALUES (?,?,?,?,' ',?,?)",
                    {e.name, bank, e.frequency, e.label, e.type, e.name + "." + e.type}, r));
            else
                EXPECT_TRUE(c->Execute("INSERT INTO SeriesComponents VALUES (?,?,?,?,' ')",
                                       {e.name, bank, e.frequency, e.label}, r));
        }
        EXPECT_TRUE(c->ExecuteText("COMMIT", begun));
        return path;
    }

    fs::path dir_;
};

// Rows picked so that each filter has something to reject. "gdp" alone matches four labels; the
// type drops the equation, the term "real" drops the nominal series, and the frequency letter Q
// drops the annual one. The first label holds a CR LF for the cleaning test, and "<EMPTY>" is
// literal text that the row view treats specially. Adding a row with GDP in its label or a monthly
// frequency changes the expected lists below.
const std::vector<Entry> kEntries = {
    {"US:GDP.Q", "Q", "REAL GDP\r\nCHAINED DOLLARS", "SERIES"},
    {"US:GDPN.Q", "Q", "NOMINAL GDP", "SERIES"},
    {"US:GDP.A", "A", "REAL GDP, ANNUAL", "SERIES"},
    {"US:CPI.M", "M", "CONSUMER PRICES", "SERIES"},
    {"US:GDPEQ.EQUATION", "EQUATION", "REAL GDP EQUATION", "EQUATION"},
    {"US:O'HARE.M", "M", "PASSENGERS AT O'HARE", "SERIES"},
    {"US:NOTE.M", "M", "<EMPTY>", "SERIES"},
};

// Compares both strings to the last blank. "gdp, real" gives the separate terms GDP and REAL in
// the statement, while the status line keeps two blanks before REAL. The 5-field case without
// words or frequency has no WHERE at all; with 7 fields the type condition remains even when
// nothing is typed.
TEST(CatalogueQueryText, StatementAndStatusAsShown) {
    struct Case {
        std::string description, frequency;
        int fields;
        std::string sql, status;
    } cases[] = {
        {"gdp, real", "Quarterly", 7,
         "Select Label, Name FROM SeriesComponents WHERE (Label LIKE '*GDP*') AND (Label LIKE "
         "'*REAL*') AND (Frequency LIKE 'Q*') AND (ObjectType= 'SERIES');",
         "Searching on series containing GDP &&  REAL with QUARTERLY frequency."},
        {"", "Monthly", 7,
         "Select Label, Name FROM SeriesComponents WHERE (Frequency LIKE 'M*') AND (ObjectType= "
         "'SERIES');",
         "Searching on series with MONTHLY frequency."},
        {"", "All Frequencies", 5, "Select Label, Name FROM SeriesComponents;",
         "Searching on series of any frequency."},
        {"gdp", "All Frequencies", 7,
         "Select Label, Name FROM SeriesComponents WHERE (Label LIKE '*GDP*') AND (ObjectType= "
         "'SERIES');",
         "Searching on series containing GDP of any frequency."},
        {"", "All Frequencies", 7,
         "Select Label, Name FROM SeriesComponents WHERE (ObjectType= 'SERIES');",
         "Searching on series of any frequency."},
    };
    for (const Case& c : cases) {
        const CatalogueQueryText q = BuildCatalogueQuery(c.description, c.frequency, c.fields);
        EXPECT_EQ(q.sql, c.sql) << c.description << "/" << c.frequency;
        EXPECT_EQ(q.status, c.status) << c.description << "/" << c.frequency;
    }
}

TEST_F(CatalogueFixture, QueriesMatchTermsFrequencyAndType) {
    struct Case {
        std::string description, frequency;
        bool seven;
        std::vector<std::string> names;
    } cases[] = {
        {"gdp, real", "Quarterly", true, {"US:GDP.Q"}},
        {"gdp", "All Frequencies", true, {"US:GDP.Q", "US:GDPN.Q", "US:GDP.A"}},
        // Without the object type column the equation is listed too.
        {"gdp",
         "All Frequencies",
         false,
         {"US:GDP.Q", "US:GDPN.Q", "US:GDP.A", "US:GDPEQ.EQUATION"}},
        {"", "Monthly", true, {"US:CPI.M", "US:O'HARE.M", "US:NOTE.M"}},
        // An apostrophe is a character of the label, not the end of a literal.
        {"o'hare", "All Frequencies", true, {"US:O'HARE.M"}},
        {"chained", "All Frequencies", true, {"US:GDP.Q"}},
        {"  consumer ,  prices ", "Monthly", true, {"US:CPI.M"}},
    };
    for (const Case& c : cases) {
        // Each case writes its file anew, and cases of the same layout share a file name, which is
        // why the loop ends by deleting it.
        const std::string path = Write(c.seven ? "seven.db" : "five.db", kEntries, c.seven);
        CatalogueFailure failure;
        auto catalogue = SeriesCatalogue::Open(path, failure);
        ASSERT_TRUE(catalogue) << failure.text;
        EXPECT_EQ(catalogue->field_count(), c.seven ? 7 : 5);
        CatalogueRows rows;
        ASSERT_TRUE(catalogue->Query(c.description, c.frequency, rows, failure))
            << c.description << ": " << failure.text;
        EXPECT_EQ(rows.names, c.names) << c.description;
        EXPECT_FALSE(rows.more);
        // The catalogue is closed before its file is removed: some platforms refuse to delete an
        // open file, and the next Write needs the name free for its CREATE TABLE.
        catalogue.reset();
        fs::remove(path);
    }
}

TEST_F(CatalogueFixture, LabelsAreCleanedAndNoMatchIsTold) {
    CatalogueFailure failure;
    auto catalogue = SeriesCatalogue::Open(Write("c.db", kEntries), failure);
    ASSERT_TRUE(catalogue);
    CatalogueRows rows;
    ASSERT_TRUE(catalogue->Query("chained", "Quarterly", rows, failure));
    // Stored as "REAL GDP", CR, LF, "CHAINED DOLLARS": the CR turns into "-" and the LF goes. The
    // view on the next line turns that "-" back into a line break.
    EXPECT_EQ(rows.labels, std::vector<std::string>{"REAL GDP-CHAINED DOLLARS"});
    EXPECT_EQ(FormatCatalogueView(rows.labels[0]), "REAL GDP\r\nCHAINED DOLLARS");

    // rows still holds the match from the query above, so the check for empty names also proves
    // that a query without a match clears its output.
    EXPECT_FALSE(catalogue->Query("nothing like it", "All Frequencies", rows, failure));
    EXPECT_EQ(failure.number, kCatalogueNoCurrentRecord);
    EXPECT_TRUE(rows.names.empty());
}

TEST_F(CatalogueFixture, KeepsAtMostTheLimit) {
    std::vector<Entry> many;
    // One row more than kCatalogueRowLimit, the smallest table for which more must be set.
    for (int i = 0; i < 251; ++i)
        many.push_back(
            {"B:S" + std::to_string(i) + ".A", "A", "LABEL " + std::to_string(i), "SERIES"});
    CatalogueFailure failure;
    auto catalogue = SeriesCatalogue::Open(Write("many.db", many), failure);
    ASSERT_TRUE(catalogue);
    CatalogueRows rows;
    ASSERT_TRUE(catalogue->Query("label", "Annual", rows, failure));
    EXPECT_EQ(rows.names.size(), 250u);
    EXPECT_EQ(rows.labels.size(), 250u);
    EXPECT_EQ(rows.names.front(), "B:S0.A");
    // S249 comes last only in insertion order; sorted as text, "B:S99.A" would end the list.
    EXPECT_EQ(rows.names.back(), "B:S249.A");
    EXPECT_TRUE(rows.more);
    // Exactly at the limit nothing remains.
    many.pop_back();
    // A second file name is needed because Write and Open run before the assignment releases the
    // old catalogue, which still has many.db open. Reusing rows also shows that a query replaces
    // earlier rows and resets more: the size is 250, not 500.
    catalogue = SeriesCatalogue::Open(Write("exact.db", many), failure);
    ASSERT_TRUE(catalogue);
    ASSERT_TRUE(catalogue->Query("", "All Frequencies", rows, failure));
    EXPECT_EQ(rows.names.size(), 250u);
    EXPECT_FALSE(rows.more);
}

TEST_F(CatalogueFixture, OpenFailuresAndTheirBoxes) {
    const std::string text_file = (dir_ / "notes.mdb").string();
    std::ofstream(text_file) << "this is not a database file at all, just words and more words\n"
                                "padding padding padding padding padding padding padding\n";
    const std::string no_table = (dir_ / "other.db").string();
    {
        db::Login login;
        login.database = no_table;
        // The returned connection is a temporary that ends with this statement, so the file is
        // closed before Open tries it.
        ASSERT_TRUE(db::Open(login, {}, "CREATE TABLE Other (x TEXT);"));
    }
    const std::string missing = (dir_ / "gone.mdb").string();
    // Here the folder itself is absent, while for the path above only the file is. The two get
    // different numbers but the same wording in the box.
    const std::string bad_folder = (dir_ / "no_such_folder" / "cat.mdb").string();
    struct Case {
        std::string path;
        int number;
        std::string message;
    } cases[] = {
        {missing, kCatalogueFileNotFound, "Could not find file " + missing + "."},
        {bad_folder, kCatalogueInvalidPath, "Could not find file " + bad_folder + "."},
        {text_file, kCatalogueNotFormat, text_file + " is not a valid MS Access format."},
        {no_table, kCatalogueTableMissing,
         "'SeriesComponents' table was not found in " + no_table + "."},
    };
    for (const Case& c : cases) {
        // A fresh failure for each case, so a number left by the previous one cannot satisfy the
        // check.
        CatalogueFailure failure;
        EXPECT_FALSE(SeriesCatalogue::Open(c.path, failure)) << c.path;
        EXPECT_EQ(failure.number, c.number) << c.path << ": " << failure.text;
        EXPECT_EQ(CatalogueOpenMessage(failure, c.path), c.message);
    }
    // Opening never makes a file.
    EXPECT_FALSE(fs::exists(missing));
    // Built by hand rather than raised by Open, since only the wording is under test here.
    CatalogueFailure disk{kCatalogueDiskError, "Disk error."};
    EXPECT_EQ(CatalogueOpenMessage(disk, "/x.mdb"),
              "Disk error.\r\nCheck drive/network/CD-ROM specification.\r\nCould not access "
              "/x.mdb .");
    // A number without a wording of its own falls back to the failure's text with the number on
    // the next line.
    EXPECT_EQ(CatalogueOpenMessage({77, "Odd."}, "/x.mdb"), "Odd.\r\n77");
}

TEST(CatalogueTexts, CleaningViewsAndNames) {
    struct Clean {
        std::string in, out;
    } cleans[] = {
        {"  A\r\nB  ", "A-B"},     {"SAY \"HI\" IT'S", "SAY HI ITS"}, {"A   B", "A B"},
        {"R&&D &&& X", "R&D & X"}, {"ONE\\TWO", "ONE\r\nTWO"},
    };
    for (const Clean& c : cleans)
        EXPECT_EQ(CleanCatalogueLabel(c.in), c.out) << c.in;

    // "<EMPTY>" is replaced by a sentence only when the row was clicked in the names list; from
    // the labels list it stays as stored.
    EXPECT_EQ(CatalogueRowView(" us:note.m ", "<EMPTY>", true),
              "US:NOTE.M\r\n\r\nNo descriptive text for series.");
    EXPECT_EQ(CatalogueRowView("US:NOTE.M", "<EMPTY>", false), "US:NOTE.M\r\n\r\n<EMPTY>");

    // One name with bank, version and stray blank, one without a bank and one without a version,
    // so that stripping a part that is absent is covered too.
    const std::vector<std::string> names = {"mybank:gdp.q ", "CPI.M", "B:X"};
    EXPECT_EQ(JoinCatalogueNames(names, false, false, false), "GDP,CPI,X");
    EXPECT_EQ(JoinCatalogueNames(names, true, false, false), "MYBANK:GDP,CPI,B:X");
    EXPECT_EQ(JoinCatalogueNames(names, false, true, false), "GDP.Q,CPI.M,X");
    EXPECT_EQ(JoinCatalogueNames(names, true, true, true), "MYBANK:GDP.Q\r\nCPI.M\r\nB:X");
    EXPECT_EQ(JoinCatalogueNames({}, true, true, false), "");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
