/*
 * Checks layout parsing, writing and reading against stored records and hand-worked values. The
 * first test gathers its output in one text and compares it line by line with a fixture, so the
 * order of its writes is part of the test. What it reads is written out again with sixteen digits,
 * which lets the same fixture judge both directions. The later tests stand alone: refused layouts,
 * read statuses, record splitting, the sign of zero, and random layouts that must keep a few
 * general rules.
 */
#include "seasonal/formatted_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::seasonal {
namespace {

using V = std::vector<FormatValue>;

// Binary mode keeps line ends untranslated. A file that cannot be opened gives an empty string,
// which the caller has to check.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Out {
  public:
    void write(std::string_view layout, const V& values = {}) {
        // write returns its vector by value, so the records outlive the temporary Format for the
        // whole loop.
        for (const std::string& record : Format::of(layout).write(values))
            text += record + "\n";
    }
    // A layout written by a layout, as the programs build theirs; the first record.
    std::string build(std::string_view layout, const V& values) {
        // at throws std::out_of_range if the layout gave no record.
        return Format::of(layout).write(values).at(0);
    }
    std::string text;
};

// Also cuts a text longer than n, since resize works both ways.
std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

V read_values(std::string_view layout, std::vector<std::string> records,
              const std::vector<ReadItem>& items) {
    RecordReader reader(std::move(records));
    ReadOutcome outcome = Format::of(layout).read(reader, items);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed read the values may be incomplete.
    EXPECT_EQ(outcome.status, ReadStatus::ok) << layout;
    return outcome.values;
}

std::vector<ReadItem> real_items(int n) {
    return std::vector<ReadItem>(static_cast<std::size_t>(n), ReadItem{ReadItem::Kind::real, 0});
}

// The same writes and reads as tools/fixtures/gen_x11_format_fixture.f90, in the same order.
TEST(FormattedRecords, EqualTheReferenceCompilersRecordsByteForByte) {
    // Records are matched to the fixture by position, so a write added, dropped or moved here
    // shifts every later line unless the fixture changes with it.
    Out out;
    // 250.25, 0.125, 0.375, 2.5 and 3.5 are exact in binary and lie midway between two printable
    // values, so they show the tie rule. 1.005 is stored slightly below its decimal value and is
    // no tie.
    out.write("(F6.1,F6.2,F6.2,F4.0,F4.0,F6.2)", {250.25, 0.125, 0.375, 2.5, 3.5, 1.005});
    // Narrow fields give up the optional leading zero: 0.5 fills F3.2 as ".50". The "-.50" for
    // -0.5 needs four columns, so it fits F4.2 but turns F3.2 into asterisks.
    out.write("(F6.2,F6.2,F4.2,F3.2,F4.2,F3.2,F5.0,F5.0)",
              {-0.001, -0.0, 0.5, 0.5, -0.5, -0.5, 0.4, -0.4});
    out.write("(F8.2,F8.1,F8.2,F8.2,F12.3,F9.3)",
              {1e10, 1410065408.0, 12345.678, 123456.7, -98765.4321, 999.9995});
    out.write("(F8.0,F10.5,F6.3,F3.1,F3.1)", {123456.5, 3.14159265, -1.2345, 2.5, 1.5});
    // 101 in I2 and 1234 in I3 overflow to asterisks, while -12345 fills I6 exactly. I3.2 asks for
    // at least two digits, so 5 becomes " 05".
    out.write("(I2,I2,I6,I1,I3.2,I4,I3,I5)",
              {85LL, 101LL, -12345LL, 0LL, 5LL, -999LL, 1234LL, 0LL});
    out.write("(E12.4,1PE12.4,-1PE12.4,E9.4,E10.3)", {123.456, 123.456, 123.456, 123.456, 0.0});
    // 9.99999 rounded to three digits carries into the exponent and gives 0.100E+02. 1e100 needs a
    // three-digit exponent, with and without the width given by E3.
    out.write("(E11.4,E12.4,E12.4E3,E10.3,E12.5)", {-123.456, 1e100, 1.5e-5, 9.99999, -7.25e-3});
    // A scale factor lasts until the next P, hence the explicit 0P. 2PF8.2 prints 0.7512 as 75.12,
    // and -1PF8.3 prints 1234.5 as 123.450.
    out.write("(2PF8.2,0PF8.2,2PF8.1,-1PF8.3,0PF8.3)", {0.7512, 0.7512, 0.995, 1234.5, 1.5});
    out.write("(A3,A8,A,A1,A4)", {"abcdef", "xy", "whole", "Q", ""});
    // Tabs move back over written text: X lands in column 10, AB in 3 and 4, C in 7, then TL4
    // returns to column 4 and D replaces B, giving "  AD  C  X".
    out.write("(T10,A1,T3,A2,TR2,A1,TL4,A1)", {"X", "AB", "C", "D"});
    out.write("(3(I2,1X))", {1LL, 2LL, 3LL, 4LL, 5LL, 6LL, 7LL});
    // When values remain, the layout starts again at its last group, not at the front: 3.5 and 4.5
    // go to a second record without the I2 field.
    out.write("(1X,I2,2(1X,F5.1),6X)", {1LL, 1.5, 2.5, 3.5, 4.5});
    out.write("(1X,I2,/)", {5LL});
    out.write("(A1,12X,A3,48X)", {" ", "abc"});
    out.write("(2H19,I2,4HAVGE,'it''s',/,/,1X)", {7LL});

    // Padded to the full width because A80 right-aligns a shorter text.
    const std::string title = pad("CONSTRUCTION CONTRACTS", 80);
    out.write("(A1,17X,A80,1X,'P.',I2,', SERIES ',A6)", {"1", title, 3LL, "ABCDEF"});
    out.write("(A1,15X,A80,2X,'PAGE',I3,', SERIES ',A15)", {"1", title, 12LL, "HOUSING STARTS "});
    out.write(
        "(10X,'THE ENTRY FOR ',A6,' IS ',I6,', WHICH IS NOT ','DEFINED',/,10X,'THE ENTRY SHOULD "
        "BE BETWEEN ',I6,' AND ',I6)",
        {"BEGOB ", 13LL, 1LL, 12LL});
    out.write("(10X,'PTDWT(',I1,') = ',F8.4,', NEGATIVE WEIGHTS NOT',' ALLOWED')", {3LL, -0.25});
    out.write("(31X,'SIGMA LIMITS FOR GRADUATING EXTREME VALUES ARE ',F3.1,' AND ',F3.1)",
              {1.5, 2.5});
    out.write(
        "(47X,'THIS SERIES RUN ',22X,/,'SERIES TITLE- ',A80,'  SERIES NO. ',A15,/,45X,'PERIOD "
        "COVERED- ',I2,'/',I2,' TO ',I2,'/',I2,/,/,36X,'TYPE OF RUN - ',3A4,A3,5A4,/,42X,2A4,' "
        "PRINTOUT.',1X,2A4,' CHARTS.')",
        {title, "CONSTRUCTION CO", 1LL, 85LL, 12LL, 94LL, "MULT", "IPLI", "CATI", "VE  ", "SEAS",
         "ONAL", " ADJ", "USTM", "ENT.", "STAN", "DARD", "    ", " NO "});
    out.write("(5X,'ERROR MESSAGES FOR Z-11.2 RUN ',I3,' : ')", {1LL});

    // The texts and digits fill gaps in a quoted layout, giving
    // "(A1,3X,2H19,I2,2X,12(1X,F8.2),6X,F8.2)".
    std::string built =
        out.build("('(A1,3X,',A8,'2X,12(1X,F8.',I1,'),6X,F8.',I1,')')", {"2H19,I2,", 2LL, 2LL});
    // Writing the built layout itself lets a mistake in building show apart from one in applying
    // it.
    out.write("(A)", {built});
    V row{" ", 85LL};
    for (int k = 1; k <= 12; ++k)
        row.emplace_back(k <= 2 ? 1e10 : 100.0 + k * 1.125 - 5.0 * (k % 3));
    row.emplace_back(99.5);
    out.write(built, row);
    built = out.build(
        "('(A1,12X,14H TABLE TOTAL- ,F12.',I1,',A1,8X,6HMEAN- ,F9.',I1,',8X,16HSTD. DEVIATION- "
        ",F9.',I1,')')",
        {1LL, 1LL, 1LL});
    out.write("(A)", {built});
    out.write(built, {" ", 12345.25, " ", 102.875, 3.45});
    // The 8X stands outside the quotes, so it puts eight blanks before the closing bracket of the
    // built layout, which parsing must ignore.
    built = out.build("('(A1,3X,',A8,'2X,12(1X,F8.',I1,')',8X,')')", {"4HS.D., ", 1LL});
    V sd{" "};
    for (int k = 1; k <= 12; ++k)
        sd.emplace_back(0.05 * k);
    out.write(built, sd);
    // I2 turns 9 into " 9", so the built layout holds "A 9" and the blank inside the edit must not
    // end it.
    built = out.build("('(10X,A',I2,',14H SEARCHED FOR ,A6,18H, SERIES NOT ','FOUND)')", {9LL});
    out.write("(A)", {built});
    out.write(built, {"msadj.dat", "ABCDEF"});
    built = out.build(
        "('(10X,A',I2,',14H SEARCHED FOR ,A6,22H, REQUESTED ','DATA TO 19,I2,10H NOT FOUND)')",
        {9LL});
    out.write(built, {"msadj.dat", "ABCDEF", 88LL});
    built = out.build("('(12F6.',I1,',I2,A6)         ') ", {3LL});
    // The bar after the padded text keeps the trailing blanks inside the record.
    out.write("(A,A1)", {pad(built, 30), "|"});
    built = out.build("('(6F12.',I1,',/,6F12.',I1,',I2,A6)')", {1LL, 1LL});
    out.write("(A)", {built});
    out.write("(A1,3X,2H19,I2, 8X,F10.2,3(14X,F10.2), 12X,F10.2)",
              {" ", 85LL, 1.5, 2.25, -3.125, 1e10, 4.0});
    // 2P also governs the three repeated fields, so 0.755 prints as 75.5, until 0P restores 1.25
    // to its own scale.
    out.write("(A1,3X,2H19,I2,10X,2PF8.1,3(16X,F8.1),14X,0PF8.1)",
              {" ", 86LL, 1.0, 0.755, 0.5, 0.0, 1.25});
    built = out.build("('(6X,4HI   ,12F9.',I1,',/,6X,4HS   ,12F9.',I1,',/,4X,6HRATIO ,12F9.2)')",
                      {3LL, 3LL});
    V d9a;
    for (int k = 1; k <= 12; ++k)
        d9a.emplace_back(0.1 * k);
    for (int k = 1; k <= 12; ++k)
        d9a.emplace_back(0.01 * k);
    for (int k = 1; k <= 12; ++k)
        d9a.emplace_back(10.0 / k);
    out.write(built, d9a);

    // Reading the standard data records and a user's format over several records.
    const std::string monthly =
        "  1234 -12.5   100     0123456    .5  1e2   -1-31 2 3    1d0       9999985ABCDEF";
    std::vector<ReadItem> items = real_items(12);
    items.push_back({ReadItem::Kind::integer, 0});
    items.push_back({ReadItem::Kind::text, 6});
    const std::string values_layout = "(12(1X,E24.16),I4,1X,A6)";
    // A field without a point takes its decimals from the edit: "  1234" is 123.4 under F6.1 and
    // 1.234 under F6.3. "  -1-3" carries an exponent without a letter.
    out.write(values_layout, read_values("(12F6.1,I2,A6)", {monthly}, items));
    V three = read_values("(12F6.3,I2,A6)", {monthly}, items);
    // Keeps the reals only; a thirteenth value would start the layout again on another record.
    three.resize(12);
    out.write("(12(1X,E24.16))", three);
    const std::string first =
        "      1234.5          12      -0.001           3                        ";
    const std::string second =
        "           7         8.5           0                    1e-2        1 2 01ABCDEF";
    out.write(values_layout, read_values("(6F12.2,/,6F12.2,I2,A6)", {first, second}, items));
    const std::vector<std::string> column{"  12345.6789", "       12345", "   -0.000001",
                                          "            "};
    // One edit serves four items, so each item takes a new record. "       12345" reads as 123.45,
    // while a written point overrides the implied one.
    out.write("(4(1X,E24.16))", read_values("(F12.2)", column, real_items(4)));
    // On input 2P divides a number without an exponent by 100, so the same 12345 becomes 1.2345.
    out.write("(4(1X,E24.16))", read_values("(1X,2PF11.2)", column, real_items(4)));

    std::vector<ReadItem> quarter = real_items(4);
    quarter.push_back({ReadItem::Kind::integer, 0});
    quarter.push_back({ReadItem::Kind::text, 6});
    const std::string quarter_layout = "(4(1X,E24.16),I4,1X,A6)";
    out.write(
        quarter_layout,
        read_values(
            "(4F18.2,I2,A6)",
            {"            123456              -7.5               1e3                  03HOUSIN"},
            quarter));
    // 24X must pass over the x characters, which no number edit could read.
    out.write(
        quarter_layout,
        read_values(
            "(4F12.3,24X,I2,A6)",
            {"          42       0.125        -1 2           9xxxxxxxxxxxxxxxxxxxxxxxx99HOUSIN"},
            quarter));

    const std::string expected = fixture("formatted_io.txt");
    ASSERT_FALSE(expected.empty());
    std::istringstream want(expected), got(out.text);
    std::string w, g;
    int line = 0;
    while (std::getline(want, w)) {
        ++line;
        // Fatal, since g would otherwise still hold the previous line.
        ASSERT_TRUE(std::getline(got, g)) << "missing line " << line;
        EXPECT_EQ(g, w) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, g)) << "extra line " << g;
}

TEST(FormattedRecords, InvalidLayoutsAreRefused) {
    // Among these, 5H counts past the end of the text, T0 names a column before the first, and a
    // zero repeat count is refused.
    for (const char* text : {"", "F6.2", "(F6.2", "(F6)", "(Q4)", "(12F6.1,I2,A6))", "(0F6.2)",
                             "('open)", "(5H12)", "(T0,A1)", "(I)", "(E9)", "(F6.2) x"}) {
        EXPECT_FALSE(Format::parse(text)) << text;
    }
    // Blanks around and inside edits and lower-case letters are accepted.
    for (const char* text : {"(F10.2)", " ( 12F6.1 , I2 , A6 )  ", "(2PF8.1)", "(/,48X,'X')",
                             "(10X,A 9,14H SEARCHED FOR ,A6)", "(f6.1,i2,a6)", "(3(I2,:,1X))"}) {
        EXPECT_TRUE(Format::parse(text)) << text;
    }
}

TEST(FormattedRecords, ReadFailuresAndTheEndOfTheFileAreTold) {
    struct Case {
        const char* layout;
        std::vector<std::string> records;
        std::vector<ReadItem> items;
        ReadStatus status;
    };
    const ReadItem real{ReadItem::Kind::real, 0};
    const ReadItem integer{ReadItem::Kind::integer, 0};
    const ReadItem text{ReadItem::Kind::text, 3};
    // A layout with no data edit must give an error instead of starting again for ever, and the
    // nested 99999 repeats, about 1e15 columns of skipping, must be refused. Three reals over two
    // records meet the end of the file, while an edit left without an item does no harm.
    const std::vector<Case> cases{
        {"(I2)", {"1A"}, {integer}, ReadStatus::error},
        {"(I2)", {"-"}, {integer}, ReadStatus::error},
        {"(F6.1)", {"  1.2."}, {real}, ReadStatus::error},
        {"(F6.1)", {"  1e  "}, {real}, ReadStatus::error},
        {"(F6.1)", {"abc"}, {real}, ReadStatus::error},
        {"(I3)", {"12"}, {real}, ReadStatus::error},   // an integer edit for a real value
        {"(A3)", {"12"}, {real}, ReadStatus::error},   // a text edit for a real value
        {"(F6.1)", {"1"}, {text}, ReadStatus::error},  // a real edit for a text value
        {"('X',F6.1)", {"1"}, {real}, ReadStatus::error},
        {"(1X)", {"1"}, {real}, ReadStatus::error},  // no edit can take the value
        {"(F6.1)", {}, {real}, ReadStatus::end_of_file},
        {"(F6.1)", {"1", "2"}, {real, real, real}, ReadStatus::end_of_file},
        {"(F6.1,/,F6.1)", {"1"}, {real, real}, ReadStatus::end_of_file},
        {"(99999(99999(99999X)),F6.1)", {"1"}, {real}, ReadStatus::error},
        {"(F6.1)", {"1", "2", "3"}, {real, real, real}, ReadStatus::ok},
        {"(2F6.1)", {"     1     2"}, {real}, ReadStatus::ok},
    };
    for (const Case& c : cases) {
        RecordReader reader(c.records);
        EXPECT_EQ(Format::of(c.layout).read(reader, c.items).status, c.status)
            << c.layout << " " << (c.records.empty() ? "" : c.records[0]);
    }
}

TEST(FormattedRecords, AReadUsesWholeRecordsAndTextsFitTheirItem) {
    // Each read drops the rest of its record: "CDEFG" is lost, and the second read starts at "PS".
    RecordReader reader({"ABCDEFG", "PS", "next"});
    auto outcome =
        Format::of("(A2)").read(reader, std::vector<ReadItem>{{ReadItem::Kind::text, 5}});
    ASSERT_EQ(outcome.status, ReadStatus::ok);
    EXPECT_EQ(std::get<std::string>(outcome.values[0]), "AB   ");
    // A field wider than its item keeps its rightmost characters.
    outcome = Format::of("(A2)").read(reader, std::vector<ReadItem>{{ReadItem::Kind::text, 1}});
    EXPECT_EQ(std::get<std::string>(outcome.values[0]), "S");
    EXPECT_EQ(*reader.take(), "next");
    EXPECT_TRUE(reader.at_end());
}

TEST(FormattedRecords, FileTextSplitsIntoRecords) {
    RecordReader reader = RecordReader::from_text("one\r\ntwo\n\nlast");
    for (const char* want : {"one", "two", "", "last"})
        EXPECT_EQ(*reader.take(), want);
    EXPECT_FALSE(reader.take());
}

TEST(FormattedRecords, NonFiniteValuesPrintAsAsterisks) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(write_lines("(F6.2,E10.3,I4)", {inf, nan, nan}), "********************\n");
}

// A value that rounds to zero keeps its minus sign only where the reference compiler's
// records are wanted; the printouts show it as a plain zero.
TEST(FormattedRecords, ZeroShownWithoutItsSignWhenAsked) {
    struct Case {
        double value;
        int width, decimals;
        const char* kept;
        const char* plain;
    };
    // The sign goes only when every printed digit is zero: -0.006 rounds to -0.01 and keeps it. In
    // width 3 the dropped sign leaves a blank, "-0." against " 0.".
    const Case cases[] = {
        {-0.001, 6, 2, " -0.00", "  0.00"}, {-0.0, 6, 2, " -0.00", "  0.00"},
        {-1e-9, 5, 0, "  -0.", "   0."},    {-0.4, 3, 0, "-0.", " 0."},
        {-0.006, 6, 2, " -0.01", " -0.01"}, {-10.0, 5, 0, " -10.", " -10."},
        {0.001, 6, 2, "  0.00", "  0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_fixed(c.value, c.width, c.decimals), c.kept) << c.value;
        EXPECT_EQ(edit_fixed(c.value, c.width, c.decimals, 0, ZeroSign::unsigned_zero), c.plain)
            << c.value;
    }
    const std::vector<FormatValue> row{-0.0004, 1.5};
    EXPECT_EQ(Format::of("(2F7.3)").write(row, ZeroSign::unsigned_zero).at(0), "  0.000  1.500");
}

// Layout texts and records of any shape are refused or read, never crash the reader: a
// user's own layout and the data file are outside input.
TEST(FormattedRecords, ArbitraryLayoutsAndRecordsAreReadOrRefused) {
    const std::vector<std::string> pieces{"(",  ")", ",", "F",  "E",     "I", "A", "X", "T",
                                          "TL", "P", "/", ":",  "'",     "H", ".", "-", "0",
                                          "1",  "2", "9", "12", "99999", " ", "Q", "\t"};
    const std::string record_chars = " 0123456789.+-eEdD/xA";
    // A fixed seed and plain remainders, rather than library distributions, repeat the same
    // sequence on each run.
    std::mt19937 random(20240);
    int parsed = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string layout = "(";
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k)
            layout += pieces[random() % pieces.size()];
        if (random() % 4 != 0) layout += ")";
        const auto format = Format::parse(layout);
        if (!format) continue;
        ++parsed;
        std::vector<std::string> records(random() % 4);
        for (std::string& r : records) {
            const int width = static_cast<int>(random() % 40);
            for (int k = 0; k < width; ++k)
                r += record_chars[random() % record_chars.size()];
        }
        std::vector<ReadItem> items(random() % 5);
        for (ReadItem& item : items) {
            // The remainder must match the number of Kind enumerators, now three.
            item.kind = static_cast<ReadItem::Kind>(random() % 3);
            item.length = static_cast<int>(random() % 8);
        }
        RecordReader reader(records);
        const ReadOutcome outcome = format->read(reader, items);
        // Error and end of file are acceptable answers here; only a read that reports ok promises
        // one value per item, with reals finite.
        if (outcome.status == ReadStatus::ok) {
            EXPECT_EQ(outcome.values.size(), items.size()) << layout;
            for (const FormatValue& v : outcome.values) {
                if (const double* x = std::get_if<double>(&v)) {
                    EXPECT_TRUE(std::isfinite(*x));
                }
            }
        }
        // Mixed kinds meet whatever edits were drawn, and -1e300 overflows ordinary F widths.
        const V values{1.5, 2LL, std::string("ab"), -1e300};
        for (const std::string& line : format->write(values))
            EXPECT_LT(line.size(), 2000000u);
    }
    // Guards against a run in which nearly all layouts are refused and the loop checks next to
    // nothing.
    EXPECT_GT(parsed, 100);
}

}  // namespace
}  // namespace quorin::seasonal
