// STRUCTURE and DOCUMENT run through whole engine sessions; the structures and documents they
// store are read back by the independent fixture reader.
#include "datacmd/structures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacmd/document_test_util.h"

namespace quorin {
namespace {

using Lines = std::vector<std::string>;

// Runs command texts through whole sessions and checks both the printed output and what is left in
// the bank files. Bank files outlive a Run, so later runs in a test build on earlier ones, and the
// table-driven tests delete WORK.BNK before each case. Refused commands are recognised by " ** "
// and a message key, and the stored data is then read to show that it did not change. The
// FieldPrefix test calls the lookup directly and needs no session.
class StructureSession : public fixture::DocumentSessionTest {
  protected:
    // Type 3 is the series type plus one, as RunDocument computes it. For a document that does not
    // exist the result is expected to be empty.
    static Lines Document(const std::string& name, const std::string& file = "WORK.BNK") {
        return Stored(name, 3, "A", file).texts;
    }
};

// The two fields every case starts from: SOURCE (text of 40) and DECIMALS (integer of 5).
const char* const TwoFields =
    "SERIES GDP = 1, 2, 3;\nSERIES GNP = 4, 5, 6;\n"
    "Structure < VERSION=NULL > Series SOURCE 'Data source' 40 A,DECIMALS 'Decimal places' 5 "
    "I;\n";

TEST_F(StructureSession, DialogFormsStoreTheStructureAndOneDocumentPerObject) {
    const std::string out =
        Run(std::string(TwoFields) +
            "Document Series gdp,gnp (SOURCE='National accounts', DECIMALS=1);\n");
    // One list of values serves both objects, and the count is of documents, not of values.
    EXPECT_NE(out.find("PUTDOC: 2"), std::string::npos) << out;
    // A structure is stored under the type word of what it documents, here SERIES, and not under
    // the name of an object.
    const fixture::StoredBody structure = Stored("SERIES", 28, "NULL");
    ASSERT_TRUE(structure.found) << out;
    // Four texts per field: the name padded to 16 characters, the label, the length in three
    // digits and the class letter.
    EXPECT_EQ(structure.texts, (Lines{"SOURCE          ", "Data source", "040", "A",
                                      "DECIMALS        ", "Decimal places", "005", "I"}));
    EXPECT_EQ(Document("GDP"), (Lines{"National accounts", "1"}));
    EXPECT_EQ(Document("GNP"), (Lines{"National accounts", "1"}));
}

TEST_F(StructureSession, FieldDefaultsArePromptFromNameLengthTwentyAndAlpha) {
    // Each field leaves out something else: NOTE gives just a name, SIZE has no prompt, RATIO has
    // no length. INT also shows that a class word may be shortened.
    const std::string out = Run("Structure MATRIX NOTE, SIZE 8 INT, RATIO 'r' R;\n");
    const fixture::StoredBody structure = Stored("MATRIX", 28, "NULL");
    ASSERT_TRUE(structure.found) << out;
    // The name has 16 characters and the label made from it 15, so the two texts differ by one
    // blank.
    EXPECT_EQ(structure.texts,
              (Lines{"NOTE            ", "NOTE           ", "020", "A", "SIZE            ",
                     "SIZE           ", "008", "I", "RATIO           ", "r", "020", "R"}));
}

// Each case documents GDP after the two fields were defined and GDP was documented with
// SOURCE 'old' and DECIMALS 2; the key reported (none: "") and GDP's lines afterwards.
TEST_F(StructureSession, DocumentValuesAreCheckedAgainstTheFields) {
    struct Case {
        std::string command;
        const char* key;
        Lines lines;
    };
    // Accepted commands come first, then one or more for each key. In SOURCE== the second sign is
    // the value that keeps the stored line. The text of 41 characters is one longer than SOURCE
    // allows, and 'a', 1, 2 is one value more than there are fields.
    const Case cases[] = {
        {"Document Series gdp (DECIMALS=3);", "", {"old", "3"}},
        {"Document Series gdp (DEC=4);", "", {"old", "4"}},
        {"Document Series gdp (S='new', D=-7);", "", {"new", "-7"}},
        {"Document Series gdp (SOURCE==, DECIMALS=5);", "", {"old", "5"}},
        {"Document <LIST> Series gdp ('first');", "", {"first", "2"}},
        {"Document <LIST> Series gdp (=, 9);", "", {"old", "9"}},
        {"Document Series gdp (DECIMALS=1.0);", "BADCLASS", {"old", "2"}},
        {"Document Series gdp (SOURCE=1);", "BADCLASS", {"old", "2"}},
        {"Document Series gdp (DECIMALS=123456);", "BADVALUE", {"old", "2"}},
        {"Document Series gdp (SOURCE='" + std::string(41, 'x') + "');", "BADLEN", {"old", "2"}},
        {"Document Series gdp (NOSUCH=1);", "NOMATCH", {"old", "2"}},
        {"Document Series gdp SOURCE='x';", "LPAREN", {"old", "2"}},
        {"Document Series gdp (SOURCE='x';", "RPAREN", {"old", "2"}},
        {"Document Series gdp (SOURCE 'x');", "EQUALS", {"old", "2"}},
        {"Document Series gdp (SOURCE=x);", "NOCLASS", {"old", "2"}},
        {"Document Series gdp (SOURCE=-'x');", "NOCLASS", {"old", "2"}},
        {"Document <LIST> Series gdp ('a', 1, 2);", "MANYITEM", {"old", "2"}},
        {"Document Series gdp (" +
             [] {
                 // Builds 33 items, one above the limit. They all name the same field, since
                 // repeated names are allowed and the number of items is thus the single thing
                 // wrong.
                 std::string items;
                 for (int i = 0; i < 33; ++i)
                     items += (i == 0 ? "" : ",") + std::string("D=1");
                 return items;
             }() +
             ");",
         "MAXFIELD",
         {"old", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case starts without a bank file, so neither structure nor document can come from
        // the case before.
        std::filesystem::remove("WORK.BNK");
        const std::string out =
            Run(std::string(TwoFields) + "Document Series gdp (SOURCE='old', DECIMALS=2);\n" +
                c.command + "\n");
        const std::string key = c.key;
        if (key.empty()) {
            // This covers the whole session, so an error in the commands that set up the case
            // fails here as well.
            EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
            EXPECT_NE(out.find("PUTDOC: 1"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(" ** " + key), std::string::npos) << out;
        }
        // For a refused command this shows that no part of the list was stored, not even the items
        // before the bad one.
        EXPECT_EQ(Document("GDP"), c.lines) << out;
    }
}

TEST_F(StructureSession, StructureCommandLimitsAndClasses) {
    struct Case {
        std::string command;
        const char* key;
    };
    // Fields F0 to F32 make 33, one more than a structure may have.
    std::string many = "Structure Series ";
    for (int i = 0; i < 33; ++i)
        many += (i == 0 ? "F" : ",F") + std::to_string(i);
    // The lengths 250, 251 and 0 test both ends of the range from 1 to 250.
    const Case cases[] = {
        {"Structure Series A 'a' 250 A;", ""},
        {"Structure Series A 'a' 251 A;", "BADVALUE"},
        {"Structure Series A 'a' 0 A;", "BADVALUE"},
        {"Structure Series 'a';", "MISSNAME"},
        {many + ";", "MAXFIELD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Needed for the check that no structure exists: the one stored by the first, accepted
        // case would otherwise still be found.
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(c.command + "\n");
        const std::string key = c.key;
        if (key.empty()) {
            EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
            EXPECT_TRUE(Stored("SERIES", 28, "NULL").found);
        } else {
            EXPECT_NE(out.find(" ** " + key), std::string::npos) << out;
            EXPECT_FALSE(Stored("SERIES", 28, "NULL").found);
        }
    }
}

TEST_F(StructureSession, BankWithoutStructureAndDocumentLongerThanTheStructure) {
    std::string out = Run("SERIES GDP = 1;\nDocument Series gdp (SOURCE='x');\n");
    // The key is followed by the name of the bank that lacks the structure, here the primary bank
    // WORK.
    EXPECT_NE(out.find(" ** NOSTRUCT: WORK"), std::string::npos) << out;
    EXPECT_TRUE(Document("GDP").empty());

    // Two fields now, but the stored document has three lines: nothing written for it.
    out =
        Run("Structure Series A, B, C;\nDocument Series gdp (A='1', B='2', C='3');\n"
            "Structure Series A, B;\nDocument Series gdp (A='new');\n");
    EXPECT_NE(out.find(" ** BADDOC: DOCUMENT   GDP.A"), std::string::npos) << out;
    EXPECT_EQ(Document("GDP"), (Lines{"1", "2", "3"}));

    // A shorter stored document is padded to the fields.
    out = Run("Structure Series A, B, C, D;\nDocument Series gdp (D='4');\n");
    // D is field 4, so the three stored lines first get an empty fourth one, which then takes the
    // new value.
    EXPECT_EQ(Document("GDP"), (Lines{"1", "2", "3", "4"})) << out;
}

TEST_F(StructureSession, DocumentStaysInItsBankAndANewOneGoesToThePrimaryBank) {
    // The first session makes TWO the primary bank, so that series, structure and document all
    // land there.
    Run("OPEN <PRIMARY> TWO;\nSERIES GDP = 1;\n"
        "Structure Series NOTE 'Note' 10 A;\nDocument Series gdp (NOTE='two');\n");
    ASSERT_EQ(Document("GDP", "TWO.BNK"), (Lines{"two"}));
    const std::string out =
        Run("OPEN TWO;\nStructure Series REMARK 'Remark' 10 A, NOTE 'Note' 10 A;\n"
            "Document Series gdp, gnp (NOTE='changed');\n");
    EXPECT_NE(out.find("PUTDOC: 2"), std::string::npos) << out;
    // GDP's document is found in TWO and governed by TWO's structure; GNP's is new and goes
    // to the primary bank WORK, governed by WORK's structure (NOTE is its second field).
    EXPECT_EQ(Document("GDP", "TWO.BNK"), (Lines{"changed"}));
    // REMARK was not given a value, so its line is empty. Had the field number found for TWO been
    // used again, "changed" would stand in the first line.
    EXPECT_EQ(Document("GNP"), (Lines{"", "changed"}));
}

TEST_F(StructureSession, ProtectedBankGetsCannotAndStaysUnchanged) {
    Run("OPEN <PRIMARY> TWO;\nSERIES GDP = 1;\n"
        "Structure Series NOTE 'Note' 10 A;\nDocument Series gdp (NOTE='two');\n");
    // The whole file is kept for comparison, which also reveals a write that leaves the document's
    // text the same.
    const fixture::Bank before = fixture::Bank::Load("TWO.BNK");
    // The new structure goes to the primary bank WORK, so the STRUCTURE command does not touch the
    // protected one.
    const std::string out =
        Run("OPEN <PROTECT> TWO;\nStructure Series NOTE 'Note' 10 A;\n"
            "Document Series TWO:gdp (NOTE='changed');\n");
    // The refusal is a plain message without " ** ": the command runs to its end and reports a
    // count of 0.
    EXPECT_NE(out.find("CANNOT: DOCUMENT   TWO:GDP.A"), std::string::npos) << out;
    EXPECT_NE(out.find("PUTDOC: 0"), std::string::npos) << out;
    EXPECT_EQ(fixture::Bank::Load("TWO.BNK").bytes, before.bytes);
    EXPECT_EQ(Document("GDP", "TWO.BNK"), (Lines{"two"}));
}

TEST_F(StructureSession, DataAndDocumentAreNeverBothOff) {
    // The two SET commands turn the same settings off in opposite order, so both directions of the
    // rule are used.
    const std::string out =
        Run("SET DBREAD DATA NO DOCUMENT NO;\nQUERY DBREAD;\nSET DBWRITE DOCUMENT NO DATA NO;\n"
            "QUERY DBWRITE;\nDBREAD;\nDBWRITE;\n");
    // DBREAD ends with DATA on, DBWRITE (the other order) with DOCUMENT on.
    const auto line_of = [&](std::size_t from, const std::string& word) {
        // A missing word gives an empty text, in which YES or NO is not found; substr with npos as
        // its start would throw.
        const std::size_t at = out.find(word, from);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    // Both listings have lines for DATA and DOCUMENT, so the search for those of DBWRITE starts
    // inside the first "Module name", near the end of the DBREAD listing. RESPECT is a setting of
    // DBWRITE alone and shows that the second listing was printed.
    const std::size_t dbwrite =
        out.find("RESPECT") == std::string::npos ? std::string::npos : out.find("Module name") + 10;
    EXPECT_NE(line_of(0, "DATA ").find("YES"), std::string::npos) << out;
    EXPECT_NE(line_of(0, "DOCUMENT ").find("NO"), std::string::npos) << out;
    ASSERT_NE(dbwrite, std::string::npos) << out;
    EXPECT_NE(line_of(dbwrite, "DATA ").find("NO"), std::string::npos) << out;
    EXPECT_NE(line_of(dbwrite, "DOCUMENT ").find("YES"), std::string::npos) << out;
    // DBREAD and DBWRITE are each expected to print this line, so the second search starts one
    // character after the first hit.
    std::size_t sorry = out.find(" ** SORRY");
    ASSERT_NE(sorry, std::string::npos) << out;
    EXPECT_NE(out.find(" ** SORRY", sorry + 1), std::string::npos) << out;
}

TEST(FieldPrefix, FirstFieldInStructureOrderThatBeginsWithTheName) {
    std::vector<structure_field> fields(3);
    fields[0].name = MakeName16("SOURCE");
    fields[1].name = MakeName16("SCALE");
    fields[2].name = MakeName16("DECIMALS");
    // SOURCE and SCALE both begin with S, and the earlier field wins; one more letter is enough to
    // reach SCALE.
    EXPECT_EQ(FindFieldByPrefix(MakeName16("S"), fields), 1);
    EXPECT_EQ(FindFieldByPrefix(MakeName16("SC"), fields), 2);
    EXPECT_EQ(FindFieldByPrefix(MakeName16("DECIMALS"), fields), 3);
    // A name longer than the field's own is no prefix of it, because the field name continues with
    // blanks.
    EXPECT_EQ(FindFieldByPrefix(MakeName16("DECIMALSX"), fields), 0);
    EXPECT_EQ(FindFieldByPrefix(MakeName16("X"), fields), 0);
}

}  // namespace
}  // namespace quorin
