// IMPORT and EXPORT run through whole engine sessions: series written by SERIES are exported,
// deleted and imported again, and the bank is read by the independent fixture reader.
#include "datacmd/interchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// Binary mode keeps carriage returns and line feeds as they lie in the file, so an exact
// comparison sees them. A file that cannot be opened gives an empty string, not an error, so a
// comparison with expected text fails in that case.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. The stream is a temporary that is closed at the end of the statement,
// so the text is on disk before the next session opens it. Binary mode and a std::string let lone
// carriage returns and bytes 0 through unchanged.
void WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sessions in a fresh folder with the SUPPORT bank the build wrote, found along APATH.
class InterchangeSession : public fixture::SupportSessionTest {
  protected:
    // Reads the bank from disk after a session has ended, so a test checks what was really stored.
    // The version must be the letter the series was stored under: a quarterly GDP is found as "Q"
    // and not under the default "A".
    static fixture::ReadSeries Stored(const std::string& name, const std::string& version = "A") {
        fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
        const std::int32_t block = fixture::FindObject(bank, name, 2, version);
        // A block of zero or less means the object was not found. The caller then gets an empty
        // result, so tests assert ok or compare values before they trust the other fields.
        if (block <= 0) return fixture::ReadSeries{};
        return fixture::ReadSeriesAt(bank, block);
    }
};

// NA is an ordinary large number and not a NaN, so everything from it upwards counts as missing.
// For the same reason vectors that hold NA can be compared with == elsewhere in these tests.
bool IsNa(double v) {
    return v >= NA;
}

// The value of a stored series at a period, NA outside its range.
double At(const fixture::ReadSeries& s, std::int32_t period) {
    // Both ends of the range are inclusive. Answering NA outside it lets callers walk over periods
    // that one of two series lacks without indexing past its values.
    if (period < s.first || period > s.last) return NA;
    // The values start at the first period: with first 80, period 82 is element 2.
    return s.values[static_cast<std::size_t>(period - s.first)];
}

// How the range of a series comes back from a format.
enum class RangeBack {
    Exact,        // the stored range
    KnownValues,  // narrowed to the first and last known value
    Covering,     // at least the stored range, NA beyond it
};

// One row of the round trip tables. The two tolerances are added together, so a format with fixed
// decimals sets mainly the absolute one and a format with significant digits only the relative
// one.
struct round_trip_case {
    const char* title;
    const char* calendar;  // SET commands giving the frequency and period
    const char* export_options;
    const char* import_options;
    RangeBack range;
    double relative;  // tolerance relative to the value
    double absolute;  // tolerance of the decimals written
};

// Series are written under the session's default version, which follows the frequency's
// letter, and every format gives them back under it.
std::string VersionOf(const std::string& calendar) {
    // The word is looked for together with "FREQ ", so "FREQ BIMONTHLY" does not match MONTHLY and
    // gives B whatever the order of the list.
    for (const char* word : {"BIMONTHLY", "QUARTERLY", "MONTHLY", "DAILY", "WEEKLY", "LUNAR"})
        if (calendar.find(std::string("FREQ ") + word) != std::string::npos)
            return std::string(1, word[0]);
    // A calendar that names none of these words is taken as annual.
    return "A";
}

// Series with missing values inside and at both ends, negative and tiny values and a name of
// 15 characters; the periods they take depend on the session period.
constexpr const char* SeriesScript =
    "SERIES ABCDEFGHIJKLMNO = 1.25, MISSING, -3.5, 0.000123, 98765.4321, -0.00042, 7;\n"
    "SERIES EDGES = MISSING, 2, -4.125, MISSING, 8.5, MISSING;\n"
    "SERIES SHORT = 11, 12.75;\n";
// Must list the same names as SeriesScript and as the EXPORT and DELETE commands below; the
// expected counts of 3 depend on it too.
const std::vector<std::string> SeriesNames = {"ABCDEFGHIJKLMNO", "EDGES", "SHORT"};

// One round trip: the series are made, exported, deleted and imported back in a second
// session, and every period of the original range must come back.
void CheckRoundTrip(const round_trip_case& c) {
    // Names the case in each failure message, since one test body runs many of them.
    SCOPED_TRACE(c.title);
    const std::string version = VersionOf(c.calendar);
    // The calendar has to come before the series, because SERIES places its values from the start
    // of the session period.
    std::string script = std::string(c.calendar) + SeriesScript;
    // The file name has no extension. The second session gives the same bare name, so the test
    // also covers that IMPORT finds the file EXPORT made from it.
    script += std::string("EXPORT <") + c.export_options + "> ABCDEFGHIJKLMNO, EDGES, SHORT out;\n";
    script += "STOP;\n";
    const std::string out = fixture::RunSession(script);
    std::map<std::string, fixture::ReadSeries> before;
    {
        // The bank is read before the second session changes it, and the series are copied into
        // the map. The inner scope drops this bank, so the later load of the same file cannot be
        // confused with it.
        fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
        for (const std::string& name : SeriesNames) {
            before[name] = fixture::ReadSeriesAt(bank, fixture::FindObject(bank, name, 2, version));
            // ASSERT leaves this helper only. The loop of the calling test goes on with its next
            // case after a failure here.
            ASSERT_TRUE(before[name].ok) << name << "\n" << out;
        }
    }
    ASSERT_NE(out.find("Exported: 3"), std::string::npos) << out;
    // A new session needs the calendar again. DELETE comes before IMPORT because an import is
    // merged with a stored series of the same frequency: values left in the bank could otherwise
    // pass for imported ones.
    const std::string back = fixture::RunSession(std::string(c.calendar) +
                                                 "DELETE ABCDEFGHIJKLMNO, EDGES, SHORT;\nIMPORT <" +
                                                 c.import_options + "> out;\nSTOP;\n");
    ASSERT_NE(back.find("Imported: 3"), std::string::npos) << back;
    // Messages of the engine carry " ** " in front, the mark the bad file test searches for as
    // well, so its absence means the import raised none.
    EXPECT_EQ(back.find(" ** "), std::string::npos) << back;
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    for (const std::string& name : SeriesNames) {
        SCOPED_TRACE(name);
        const fixture::ReadSeries& was = before[name];
        const fixture::ReadSeries now =
            fixture::ReadSeriesAt(bank, fixture::FindObject(bank, name, 2, version));
        ASSERT_TRUE(now.ok);
        EXPECT_EQ(now.frequency, was.frequency);
        // Start values that lie outside the range on the opposite sides, so the first known value
        // sets both. If EDGES is held from quarter 320, its known values at 321, 322 and 324 give
        // 321 and 324. A series without known values would leave the pair inverted, so each test
        // series needs at least one.
        std::int32_t known_first = was.last + 1;
        std::int32_t known_last = was.first - 1;
        for (std::int32_t p = was.first; p <= was.last; ++p) {
            // Missing values inside the series do not end the known range; only those before the
            // first and after the last known value fall outside it.
            if (IsNa(At(was, p))) continue;
            known_first = std::min(known_first, p);
            known_last = std::max(known_last, p);
        }
        switch (c.range) {
            // The formats checked this way state the range of each series, so missing values at
            // the ends must survive as periods of their own.
            case RangeBack::Exact:
                EXPECT_EQ(now.first, was.first);
                EXPECT_EQ(now.last, was.last);
                break;
            // The PRN cases come back without the missing values at either end. For EDGES one
            // period goes at each end, while the gap before 8.5 stays.
            case RangeBack::KnownValues:
                EXPECT_EQ(now.first, known_first);
                EXPECT_EQ(now.last, known_last);
                break;
            // Here a series may come back over more periods than it had. The loop below then
            // requires every added period to be missing.
            case RangeBack::Covering:
                EXPECT_LE(now.first, was.first);
                EXPECT_GE(now.last, was.last);
                break;
        }
        // The walk covers both ranges together. A period lost on import reads as NA and fails
        // against a known value, and an extra period must itself be NA, so the looser range checks
        // above cannot hide a lost or invented value.
        for (std::int32_t p = std::min(was.first, now.first); p <= std::max(was.last, now.last);
             ++p) {
            const double expected = At(was, p);
            const double got = At(now, p);
            if (IsNa(expected)) {
                EXPECT_TRUE(IsNa(got)) << "period " << p << ": " << got;
            } else {
                // With an absolute tolerance of 5e-7 a value may be off by half a unit of the
                // sixth decimal. With a relative tolerance of 6e-7 alone, 98765.4321 may be off by
                // about 0.059 but 0.000123 by less than 1e-10.
                EXPECT_NEAR(got, expected, c.absolute + c.relative * std::fabs(expected))
                    << "period " << p;
            }
        }
    }
}

// Texts of the keys a bad file may give, as the SUPPORT bank shows them.
const std::map<std::string, std::string> KeyText = {
    {"BADFORMT", "The file is not laid out as this format requires"},
    {"BADDATA", "A name or value in the data file is longer than it may be"},
    {"BADPER", "The periods of the file and the import period do not meet"},
    {"BADMAX", "A table may hold at most 200 series"},
    {"LINELMT", "A line of the file is longer than 1000 characters"},
    {"NOIMPORT", "The file to import cannot be found"},
    {"IMPORT", "The file does not follow the DIF layout at line"},
    {"BADFREQ", "This is not a frequency"},
    {"WEEKLY1", "A weekly period ends on one day only"},
    {"BADREAL", "A value in the data file is not a number"},
    {"BADXOF", "The exchange file is not in the expected layout"},
    {"XOFFREQ", "This frequency cannot be written in the exchange format"},
    {"MIXFREQ", "The series have different frequencies"},
    {"FLIP1", "At most 200 series can be exported in one table"},
    {"NOEXPORT", "No series was written to the file"},
    {"BADDUMP", "The output file cannot be opened for writing"},
    {"IMPNAME", "A series name in the file is blank or holds a byte 0, at line"},
};

// Every line ends in carriage return and line feed, the last one too. The padding test compares an
// exported file with this text byte for byte, so the line ends matter there.
std::string Dif(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A DIF header of the counts, then the lines of its cells.
std::vector<std::string> DifHead(int vectors, int tuples) {
    return {"TABLE",
            "0,1",
            "\"\"",
            "VECTORS",
            "0," + std::to_string(vectors),
            "\"\"",
            "TUPLES",
            "0," + std::to_string(tuples),
            "\"\"",
            "DATA",
            "0,0",
            "\"\""};
}

// Builds one block of two header lines padded to 80 columns and then the data. The name is GDP in
// each block, so two blocks in one file differ by their frequency and version.
std::string TsdBlock(const std::string& line2_tail, const std::string& data) {
    std::string line1 = "GDP";
    line1.resize(80, ' ');
    // Forty blanks put the tail at column 41, where the range and frequency letter start. The tail
    // may be at most 40 characters long, as the resize below would cut the rest.
    std::string line2(40, ' ');
    line2 += line2_tail;
    line2.resize(80, ' ');
    return line1 + "\n" + line2 + "\n" + data + "\n";
}

// The text is a std::string because some cases contain a byte 0, which would end a plain C string.
struct bad_file_case {
    const char* title;
    const char* options;
    std::string text;
    const char* key;
    // Zero skips the check of the line number. The IMPNAME cases for PRN and XOF set it as well.
    int line;  // DIF: the line the error names
};

// Each case is one file with one fault, run in its own session. It must give the message of its
// key and import nothing.
TEST_F(InterchangeSession, EveryBadFileGivesItsKey) {
    // S0 to S200 are 201 series, one more than a table may hold. The data line is complete, so the
    // count is the only reason left to refuse the file.
    std::string many_names = "\"DATE\"";
    for (int i = 0; i < 201; ++i)
        many_names += " S" + std::to_string(i);
    many_names += "\n1980";
    for (int i = 0; i < 201; ++i)
        many_names += " 1";
    // The 202 vectors are the date column and 201 series. The file stops after the names although
    // two tuples are announced, so BADMAX must be reported before the missing tuple is.
    std::vector<std::string> wide_dif = DifHead(202, 2);
    wide_dif.insert(wide_dif.end(), {"-1,0", "BOT", "1,0", "\"DATE\""});
    for (int i = 0; i < 201; ++i)
        wide_dif.insert(wide_dif.end(), {"1,0", "\"S" + std::to_string(i) + "\""});
    std::vector<std::string> big_number = DifHead(1, 2);
    big_number.insert(big_number.end(), {"-1,0", "BOT", "1,0", "\"GDP\"", "-1,0", "BOT", "0,1.5E36",
                                         "V", "-1,0", "EOD"});
    std::vector<std::string> broken_dates = DifHead(2, 4);
    broken_dates.insert(
        broken_dates.end(),
        {"-1,0", "BOT", "1,0",    "\"DATE\"", "1,0", "\"GDP\"", "-1,0", "BOT", "0,1980",
         "V",    "0,1", "V",      "-1,0",     "BOT", "0,1981",  "V",    "0,2", "V",
         "-1,0", "BOT", "0,1983", "V",        "0,3", "V",       "-1,0", "EOD"});
    // The layout is sound and only the period is wrong: these sessions start with the annual
    // period 1980 to 1985, which 1950 does not meet. The answer must therefore be BADPER and not a
    // layout error.
    std::vector<std::string> old_dates = DifHead(2, 2);
    old_dates.insert(old_dates.end(), {"-1,0", "BOT", "1,0", "\"DATE\"", "1,0", "\"GDP\"", "-1,0",
                                       "BOT", "0,1950", "V", "0,1", "V", "-1,0", "EOD"});
    // Cases whose text holds a byte 0 pass the length as well, 25 and 39 bytes, since the
    // constructor would otherwise stop at that byte. Whoever edits those texts has to count the
    // length again.
    const bad_file_case cases[] = {
        {"PRN empty", "PRN", "", "BADFORMT", 0},
        {"PRN number first", "PRN", "1980 1 2\n", "BADFORMT", 0},
        {"PRN token of 16", "PRN", "GDP 1 12345678901234567\n", "BADDATA", 0},
        {"PRN heading alone", "PRN", "\"DATE\"\n1980 1\n", "BADFORMT", 0},
        {"PRN dates out of order", "PRN", "\"NAME\" 1981 1980\n\"GDP\" 1 2\n", "BADFORMT", 0},
        {"PRN heading without series", "PRN", "\"NAME\" 1980 1981\n", "BADFORMT", 0},
        {"PRN line too short", "PRN", "\"NAME\" 1980 1981\n\"GDP\" 1\n", "BADFORMT", 0},
        {"PRN value no number", "PRN", "\"NAME\" 1980 1981\n\"GDP\" 1 X2\n", "BADFORMT", 0},
        {"PRN name no text", "PRN", "\"DATE\" GDP 12\n1980 1 2\n", "BADFORMT", 0},
        {"PRN periods elsewhere", "PRN", "\"NAME\" 1950 1951\n\"GDP\" 1 2\n", "BADPER", 0},
        {"PRN bad date", "PRN", "\"NAME\" 1980 19X1\n\"GDP\" 1 2\n", "BADFORMT", 0},
        {"PRN date far outside the calendar", "PRN", "\"NAME\" 1980 9999\n\"GDP\" 1 2\n",
         "BADFORMT", 0},
        {"PRN 201 columns", "PRN", many_names, "BADMAX", 0},
        {"DIF not a table", "DIF", Dif({"TABLES", "0,1", "\"\""}), "IMPORT", 1},
        {"DIF exponent above 35", "DIF", Dif(big_number), "IMPORT", 19},
        {"DIF dates not consecutive", "DIF", Dif(broken_dates), "IMPORT", 33},
        {"DIF huge counts", "DIF", Dif(DifHead(1, 999999999)), "IMPORT", 8},
        {"DIF periods elsewhere", "DIF", Dif(old_dates), "BADPER", 0},
        {"DIF 201 columns", "DIF NODATE", Dif(wide_dif), "BADMAX", 0},
        {"TSD non-digit", "TSD", TsdBlock("00X0198000001981000A 0", " 1.0"), "BADFORMT", 0},
        {"TSD unknown letter", "TSD", TsdBlock("000019800000198100001981X 0", " 1.0"), "BADFREQ",
         0},
        {"TSD periodic", "TSD", TsdBlock("000019800000198100001981? 0", " 1.0"), "BADFREQ", 0},
        {"TSD two weekdays", "TSD", TsdBlock("00001980010419800111W 0         0110000", " 1.0"),
         "WEEKLY1", 0},
        {"TSD lunar phase out of range", "TSD",
         TsdBlock("0000198001001980020L 0              99", " 1.0"), "BADFORMT", 0},
        {"TSD periods elsewhere", "TSD", TsdBlock("00001950010019510100A 0", " 1.0 2.0"), "BADPER",
         0},
        {"TSD NA value", "TSD", TsdBlock("00001980010019810100A 0", "             NA"), "BADREAL",
         0},
        {"TSD long line", "TSD",
         TsdBlock("00001980010019800100A 0", " 1.0" + std::string(1000, ' ') + "x"), "LINELMT", 0},
        {"XOF no PERIOD", "XOF", "SERIES GDP\nSTART 80\nDATA\n1 ;\n", "BADXOF", 0},
        {"XOF unknown PERIOD", "XOF", "SERIES GDP\nPERIOD 3\nSTART 80\nDATA\n1 ;\n", "BADXOF", 0},
        {"XOF bad START", "XOF", "SERIES GDP\nPERIOD 1\nSTART 8O\nDATA\n1 ;\n", "BADXOF", 0},
        {"XOF START far outside", "XOF", "SERIES GDP\nPERIOD 4\nSTART 99999999 1\nDATA\n1 ;\n",
         "BADXOF", 0},
        {"XOF end inside DATA", "XOF", "SERIES GDP\nPERIOD 1\nSTART 80\nDATA\n1 2\n", "BADXOF", 0},
        {"XOF end inside COMMENT", "XOF", "SERIES GDP\nPERIOD 1\nSTART 80\nCOMMENT\ntext\n",
         "BADXOF", 0},
        {"XOF bad value", "XOF", "SERIES GDP\nPERIOD 1\nSTART 80\nDATA\n1 x2 ;\n", "BADXOF", 0},
        {"XOF long word", "XOF", "SERIES GDP\nPERIOD 1\nSTART 80\nDATA\n12345678901234567890 ;\n",
         "BADDATA", 0},
        {"XOF long name", "XOF", "SERIES ABCDEFGHIJKLMNOP\nPERIOD 1\nSTART 80\nDATA\n1 ;\n",
         "BADDATA", 0},
        // A blank name would meet the next blank one; a byte 0 would cut the name.
        {"PRN blank name in rows", "PRN", "\"NAME\" 1980 1981\n\"GDP\" 1 2\n\"  \" 3 4\n",
         "IMPNAME", 3},
        {"PRN byte 0 in a heading", "PRN", std::string("\"DATE\" X \"GD\0P\"\n1980 1 2\n", 25),
         "IMPNAME", 1},
        {"XOF byte 0 in a name", "XOF",
         std::string("SERIES GD\0P\nPERIOD 1\nSTART 80\nDATA\n1 ;\n", 39), "IMPNAME", 1},
    };
    for (const bad_file_case& c : cases) {
        SCOPED_TRACE(c.title);
        // The same file is overwritten for each case, which is why the format is named in the
        // options and does not depend on the file's extension.
        WriteWhole("bad.dat", c.text);
        const std::string out = Run(std::string("IMPORT <") + c.options + "> bad.dat;\nSTOP;\n");
        const std::string text = KeyText.at(c.key);
        const std::size_t at = out.find(" ** " + text);
        // The position is used for the substr below, so the test must stop here when the message
        // is absent.
        ASSERT_NE(at, std::string::npos) << out;
        if (c.line > 0) {
            // Skips the four characters of " ** " and the message itself. The line number follows,
            // and atoi passes over blanks and stops at the first character after the digits.
            const std::string tail = out.substr(at + 4 + text.size());
            EXPECT_EQ(std::atoi(tail.c_str()), c.line) << out;
        }
        // A refused file must not report a count either, not even for series that stood before the
        // fault.
        EXPECT_EQ(out.find("Imported"), std::string::npos) << out;
    }
    // A file that does not exist has a message of its own. The table cannot cover it, because each
    // of its cases writes the file first.
    const std::string missing = Run("IMPORT nothing.prn;\nSTOP;\n");
    EXPECT_NE(missing.find(KeyText.at("NOIMPORT")), std::string::npos) << missing;
}

// Runs each layout with the options that its import needs. A table written with NODATE carries no
// periods, so NODATE is repeated on the import, which then takes them from the session.
TEST_F(InterchangeSession, EveryFormatAndLayoutGivesTheSeriesBack) {
    // Each calendar must have room for the seven values of the longest series. This one holds 12
    // quarters.
    constexpr const char* quarterly = "SET FREQ QUARTERLY;\nSET PERIOD 1980Q1 1982Q4;\n";
    // Twelve months that cross a year end, so the step from month 12 to month 1 is covered.
    constexpr const char* monthly = "SET FREQ MONTHLY;\nSET PERIOD 1999M11 2000M10;\n";
    // Four weeks of Monday to Friday, 20 business days, across the end of 2004. The weekends in
    // between must not appear as periods.
    constexpr const char* business = "SET FREQ DAILY;\nSET PERIOD 2004:12:27 2005:1:21;\n";
    // Tables written with PLACES=6 get 5e-7 absolute, half a unit of the last decimal, and 1e-12
    // relative for the floating point itself. TSD, XOF and XNC get a relative tolerance alone. A
    // file written as XNC is read with the XOF option.
    const round_trip_case cases[] = {
        {"PRN columns", quarterly, "WIDTH=20 PLACES=6", "", RangeBack::KnownValues, 1e-12, 5e-7},
        {"PRN rows", monthly, "ROWS WIDTH=20 PLACES=6", "", RangeBack::KnownValues, 1e-12, 5e-7},
        {"PRN rows without dates", quarterly, "FORMAT=PRN ROWS NODATE WIDTH=20 PLACES=6",
         "PRN NODATE", RangeBack::KnownValues, 1e-12, 5e-7},
        {"PRN columns of business days", business, "WIDTH=20 PLACES=6", "", RangeBack::KnownValues,
         1e-12, 5e-7},
        // A series in rows is one line: 160 quarters and 2,000 months run far past 1,000
        // characters.
        {"PRN rows of 40 quarters", "SET FREQ QUARTERLY;\nSET PERIOD 1980Q1 1989Q4;\n",
         "ROWS WIDTH=20 PLACES=6", "", RangeBack::KnownValues, 1e-12, 5e-7},
        {"PRN rows of 160 quarters", "SET FREQ QUARTERLY;\nSET PERIOD 1980Q1 2019Q4;\n",
         "ROWS WIDTH=20 PLACES=6", "", RangeBack::KnownValues, 1e-12, 5e-7},
        {"PRN rows of 2000 months", "SET FREQ MONTHLY;\nSET PERIOD 1901M1 2067M8;\n",
         "ROWS WIDTH=20 PLACES=6", "", RangeBack::KnownValues, 1e-12, 5e-7},
        {"DIF series in rows", quarterly, "FORMAT=DIF PLACES=6", "DIF", RangeBack::Covering, 1e-12,
         5e-7},
        {"DIF series in columns", monthly, "FORMAT=DIF ROWS PLACES=6", "DIF", RangeBack::Covering,
         1e-12, 5e-7},
        {"DIF columns without dates", quarterly, "FORMAT=DIF ROWS NODATE PLACES=6", "DIF NODATE",
         RangeBack::Covering, 1e-12, 5e-7},
        {"TSD", quarterly, "FORMAT=TSD", "TSD", RangeBack::Exact, 6e-7, 0},
        {"XOF", monthly, "FORMAT=XOF", "XOF", RangeBack::Exact, 5e-7, 0},
        {"XNC", business, "FORMAT=XNC", "XOF", RangeBack::Exact, 5e-7, 0},
    };
    for (const round_trip_case& c : cases) {
        CheckRoundTrip(c);
        // The imported series are still in the bank after a case. Several cases share a frequency
        // and so a version letter, and their SERIES commands would meet the old series if the bank
        // stayed.
        std::filesystem::remove("WORK.BNK");
    }
}

// These frequencies need more than a letter in the file, such as the weekday a week ends on or the
// phase of a lunar period. The stored frequency is compared, so losing that detail fails the case.
TEST_F(InterchangeSession, OwnFrequencyFormatsCarryEveryFrequencyTheyCan) {
    const round_trip_case cases[] = {
        {"TSD bimonthly", "SET FREQ BIMONTHLY JAN;\nSET PERIOD 1990:1:1 1991:6:30;\n", "FORMAT=TSD",
         "TSD", RangeBack::Exact, 6e-7, 0},
        {"TSD lunar", "SET FREQ LUNAR 1990:1:1;\nSET PERIOD 1990:1:1 1990:9:30;\n", "FORMAT=TSD",
         "TSD", RangeBack::Exact, 6e-7, 0},
        {"TSD weekly", "SET FREQ WEEKLY FRIDAY;\nSET PERIOD 1990:1:1 1990:3:1;\n", "FORMAT=TSD",
         "TSD", RangeBack::Exact, 6e-7, 0},
        {"TSD business days", "SET FREQ DAILY;\nSET PERIOD 1990:1:1 1990:1:19;\n", "FORMAT=TSD",
         "TSD", RangeBack::Exact, 6e-7, 0},
        // 1982 has 53 Fridays: the first week is week 53 of 1982.
        {"XOF weekly from week 53", "SET FREQ WEEKLY FRIDAY;\nSET PERIOD 1982:12:27 1983:3:1;\n",
         "FORMAT=XOF", "XOF", RangeBack::Exact, 5e-7, 0},
    };
    for (const round_trip_case& c : cases) {
        // The version letter comes from the frequency word: BIM, lunar, weekly and daily series
        // are looked up under B, L, W and D, also when a start date or weekday follows the word.
        CheckRoundTrip(c);
        std::filesystem::remove("WORK.BNK");
    }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// An EXPORT that ends without a series written, or with an error, never touches the file it
// was to replace; a new file is only left by a command that succeeded.
TEST_F(InterchangeSession, FailedExportLeavesTheOldFileWhole) {
    // A sound table that no command of this session would write, so any change of the files shows.
    const std::string old_text = "\"DATE\" \"OLD\"\n1980 1\n";
    // One old file for each extension that EXPORT adds to the bare name "keep", so each failing
    // command below has a file it could damage.
    WriteWhole("keep.PRN", old_text);
    WriteWhole("keep.XOF", old_text);
    WriteWhole("keep.DIF", old_text);
    // BIM is bimonthly and the session is annual again when the exports run, so the series is
    // named with its version as BIM.B. In the two exports with GDP first, the failure comes when
    // one series has already been handled, so output begun by then must not reach the old file.
    const std::string out =
        Run("SERIES GDP = 1, 2, 3;\n"
            "SET FREQ BIMONTHLY JAN;\nSET PERIOD 1981:1:1 1981:12:31;\nSERIES BIM = 1, 2;\n"
            "SET FREQ ANNUAL;\nSET PERIOD 1980 1985;\n"
            "EXPORT GPD keep;\n"                      // a typo: nothing selected
            "EXPORT <FORMAT=DIF> GPD keep;\n"         // NOEXPORT
            "EXPORT GDP nowhere/keep;\n"              // BADDUMP
            "EXPORT <FORMAT=XOF> GDP, BIM.B keep;\n"  // fails on its second series
            "EXPORT <FORMAT=DIF> GDP, BIM.B keep;\n"  // BADFREQ on the second series
            "EXPORT <FORMAT=XOF> BIM.B fresh;\n"      // fails on a new file
            "STOP;\n");
    // The four messages show that the commands failed for the intended reasons. Unchanged files
    // alone would also result if the commands had not run.
    EXPECT_NE(out.find(KeyText.at("NOEXPORT")), std::string::npos) << out;
    EXPECT_NE(out.find(KeyText.at("BADDUMP")), std::string::npos) << out;
    EXPECT_NE(out.find(KeyText.at("XOFFREQ")), std::string::npos) << out;
    EXPECT_NE(out.find(KeyText.at("BADFREQ")), std::string::npos) << out;
    EXPECT_EQ(ReadWhole("keep.PRN"), old_text);
    EXPECT_EQ(ReadWhole("keep.XOF"), old_text);
    EXPECT_EQ(ReadWhole("keep.DIF"), old_text);
    // The whole folder is listed, so a temporary file left behind, or a file for "fresh", fails
    // the test as well.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "QUORIN.OPT")
            files.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified. After the sort upper case stands before
    // lower case, which puts WORK.BNK first.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"WORK.BNK", "keep.DIF", "keep.PRN", "keep.XOF",
                                               "support"}));

    // A sound EXPORT replaces it.
    Run("EXPORT GDP keep;\nSTOP;\n");
    // The export covers the whole session period, so the three years without a value are written
    // as "NA". Each value takes 10 columns after a separating blank.
    EXPECT_EQ(ReadWhole("keep.PRN"),
              "\"DATE\" \"GDP\"\n1980       1.00\n1981       2.00\n1982       3.00\n"
              "1983       \"NA\"\n1984       \"NA\"\n1985       \"NA\"\n");
}

// A present value that does not fit WIDTH is written in exponent form and read back; NA is
// for missing values only.
TEST_F(InterchangeSession, ValueTooWideForItsFieldIsKept) {
    // With two decimals the first value needs 15 characters and the last 11, both over the WIDTH
    // of 8. -0.5 fits and stays in plain form, so the choice is made for each value and not for
    // the column.
    Run("SERIES BIG = 123456789012.5, -0.5, MISSING, 98765432.25;\n"
        "EXPORT <WIDTH=8 PLACES=2> BIG wide;\nSTOP;\n");
    EXPECT_EQ(ReadWhole("wide.PRN"),
              "\"DATE\" \"BIG\"\n1980 1.2345679E+11\n1981    -0.50\n1982     \"NA\"\n"
              "1983 9.8765432E+07\n1984     \"NA\"\n1985     \"NA\"\n");
    // The series is deleted first, so the values compared below can only come from the file.
    Run("DELETE BIG;\nIMPORT wide;\nSTOP;\n");
    const fixture::ReadSeries big = Stored("BIG");
    ASSERT_TRUE(big.ok);
    // Annual periods count from 1900, so 80 is 1980.
    EXPECT_EQ(big.first, 80);
    // The values are those of the shortened text, 1.2345679E+11 and not 123456789012.5. The gap in
    // 1982 stays as NA, while the missing years 1984 and 1985 at the end are cut off.
    EXPECT_EQ(big.values, (std::vector<double>{1.2345679e11, -0.5, NA, 9.8765432e7}));
}

// The commands of the dialogs, read with their option words and orders.
TEST_F(InterchangeSession, DialogCommandsRunAsTheyAreWritten) {
    // Option words and series names come in mixed or lower case, and "Nodate No" and "Noname No"
    // switch an option off by an explicit word. Without the No the dates or names would be left
    // out.
    const std::string out =
        Run("SERIES GDP = 1, 2, 3;\nSERIES CPI = 4, 5, 6;\n"
            "Export <Format=PRN Rows Nodate No Noname No> gdp,cpi out.prn;\n"
            "DELETE GDP, CPI;\n"
            "Import <PRN Nodate No> out.prn;\nSTOP;\n");
    // The name was given with its extension and is used as written, in lower case. The years in
    // the heading show that "Nodate No" kept the dates.
    EXPECT_EQ(ReadWhole("out.prn"),
              "\"NAME\" 1980 1981 1982 1983 1984 1985\n"
              "\"GDP\"                  1.00       2.00       3.00       \"NA\"       \"NA\"       "
              "\"NA\"\n"
              "\"CPI\"                  4.00       5.00       6.00       \"NA\"       \"NA\"       "
              "\"NA\"\n");
    EXPECT_NE(out.find("Imported: 2"), std::string::npos) << out;
    // The three "NA" years written at the end of the row do not come back, so the series has three
    // values.
    EXPECT_EQ(Stored("CPI").values, (std::vector<double>{4, 5, 6}));
}

// Options written on a command hold for it alone; the session frequency and period that an
// EXPORT or IMPORT switches to are the old ones again for the next command.
TEST_F(InterchangeSession, OptionsAndFrequencyHoldForOneCommand) {
    // The value 2 for 1981 is the probe: it would become NA if MISSING=2 of the XOF import before
    // it were still in force.
    WriteWhole("a.prn", "\"NAME\" 1980 1981\n\"P\" 1 2\n");
    // Two frequencies in one file, neither of them the annual one of the session. IMPORT must
    // switch for each series and switch back at the end.
    WriteWhole("b.xof",
               "SERIES QX\nPERIOD 4\nSTART 80 3\nDATA\n 1 2 3 ;\n\n"
               "SERIES W\nPERIOD -1\nSTART 80 2\nDATA\n 5 ;\n");
    // AFTER1 and AFTER2 are made directly after the commands that switch frequency, so their
    // frequency and first period show what the session was left with.
    const std::string out =
        Run("SERIES A = 1, 2;\n"
            "SET FREQ QUARTERLY;\nSET PERIOD 1980Q1 1981Q4;\nSERIES Q = 1, 2, 3;\n"
            "SET FREQ ANNUAL;\nSET PERIOD 1980 1985;\n"
            "EXPORT <FORMAT=TSD> A, Q.Q t;\nSERIES AFTER1 = 1;\n"
            "IMPORT <XOF MISSING=2> b.xof;\nSERIES AFTER2 = 1;\n"
            "IMPORT a.prn;\nSTOP;\n");
    EXPECT_NE(out.find("Exported: 2"), std::string::npos) << out;
    for (const char* name : {"AFTER1", "AFTER2"}) {
        const fixture::ReadSeries after = Stored(name);
        ASSERT_TRUE(after.ok) << name;
        // Frequency 100 and period 80 are annual and 1980. If the quarterly or weekly calendar had
        // stayed in force, the series would also not be found under version A.
        EXPECT_EQ(after.frequency, 100);
        EXPECT_EQ(after.first, 80);
    }
    // The TSD file holds each series at its own frequency.
    const std::string tsd = ReadWhole("t.TSD");
    // The text holds the first period, the last period and the frequency letter. Each period is a
    // year, a two-digit number within the year and two more digits: Q with three values from
    // 1980Q1 ends at 19800300.
    EXPECT_NE(tsd.find("1980010019810100A"), std::string::npos) << tsd;
    EXPECT_NE(tsd.find("1980010019800300Q"), std::string::npos) << tsd;
    // MISSING=2 held for the XOF import only; the PRN import kept its 2.
    const fixture::ReadSeries q = Stored("QX", "Q");
    EXPECT_EQ(q.frequency, 200);
    // Quarters count from 0 within the year, so START 80 3 is 80 * 4 + 2 = 322.
    EXPECT_EQ(q.first, 80 * 4 + 2);
    // The middle value equals the MISSING value of the command and is stored as NA, inside the
    // range.
    EXPECT_EQ(q.values, (std::vector<double>{1, NA, 3}));
    EXPECT_EQ(Stored("W", "W").frequency, 432);
    // The a.prn import ran last and without MISSING, so its 2 must be an ordinary value.
    EXPECT_EQ(Stored("P").values, (std::vector<double>{1, 2}));
}

TEST_F(InterchangeSession, MissingRuleAndNameCheck) {
    // 99.0009 is there to show that the MISSING comparison is not strict equality, while 98 must
    // stay a value. The name G-P tests the name check, which warns but stores the series.
    WriteWhole("m.prn",
               "\"NAME\" 1980 1981 1982 1983\n\"POS\" 99 99.0009 98 NA\n\"G-P\" 1 2 3 4\n");
    // The same with a negative code, so a comparison that works for positive numbers only would
    // fail here.
    WriteWhole("n.prn", "\"NAME\" 1980 1981 1982\n\"NEG\" -99 -99.0009 -98\n");
    const std::string out = Run("IMPORT <MISSING=99> m.prn;\nIMPORT <MISSING=-99> n.prn;\nSTOP;\n");
    EXPECT_NE(out.find("stored anyway: G-P"), std::string::npos) << out;
    // The two values matched by MISSING stay as NA periods at the start, but the text NA at the
    // end is cut off, so four columns give three values.
    EXPECT_EQ(Stored("POS").values, (std::vector<double>{NA, NA, 98}));
    EXPECT_EQ(Stored("NEG").values, (std::vector<double>{NA, NA, -98}));
    EXPECT_EQ(Stored("G-P").values, (std::vector<double>{1, 2, 3, 4}));
}

// A series without values in the range is not written: the table of series in rows is
// completed by a tuple of empty strings.
// Lines that end in a carriage return alone are lines: every series of the file comes in.
TEST_F(InterchangeSession, CarriageReturnsAloneEndLines) {
    // Each case must give the same two series, so the expected values are not part of the table.
    struct cr_case {
        const char* title;
        const char* options;
        std::string text;
    };
    // The second text has no line end after its last line, so a final line that simply stops at
    // the end of the file must count too.
    const cr_case cases[] = {
        {"PRN rows", "PRN", "\"NAME\" 1980 1981\r\"GDP\" 1 2\r\"CPI\" 3 4\r"},
        {"PRN columns", "PRN", "\"DATE\" GDP CPI\r1980 1 3\r1981 2 4"},
        {"XOF", "XOF",
         "SERIES GDP\rPERIOD 1\rSTART 80\rDATA\r1 2 ;\rSERIES CPI\rPERIOD 1\rSTART 80\r"
         "DATA\r3 4 ;\r"},
    };
    for (const cr_case& c : cases) {
        SCOPED_TRACE(c.title);
        // GDP and CPI of the previous case would satisfy the checks below if the bank were kept.
        std::filesystem::remove("WORK.BNK");
        WriteWhole("cr.dat", c.text);
        const std::string out = Run(std::string("IMPORT <") + c.options + "> cr.dat;\nSTOP;\n");
        // The blank after the 2 keeps a count such as 20 from matching.
        EXPECT_NE(out.find("Imported: 2 "), std::string::npos) << out;
        EXPECT_EQ(Stored("GDP").values, (std::vector<double>{1, 2}));
        EXPECT_EQ(Stored("CPI").values, (std::vector<double>{3, 4}));
    }
}

TEST_F(InterchangeSession, DifTableIsPaddedForASeriesWithoutData) {
    // B has its only value in 1990, outside the period 1980 to 1981 that is in force at the
    // EXPORT. A and C stand around it, so a series after the skipped one must still be written.
    const std::string out =
        Run("SERIES A = 1, 2;\nSET PERIOD 1990 1990;\nSERIES B = 5;\nSET PERIOD 1980 1981;\n"
            "SERIES C = 3, 4;\nEXPORT <FORMAT=DIF> A, B, C pad;\nSTOP;\n");
    EXPECT_NE(out.find("Exported: 2"), std::string::npos) << out;
    const std::string dif = ReadWhole("pad.DIF");
    // The header counts what was asked for: a date tuple and three series make 4 tuples of 3
    // cells. B is left out, so after C a tuple of three empty strings makes up the announced
    // number.
    const std::string expected =
        Dif({"TABLE",  "0,1",  "\"\"",   "VECTORS", "0,3",  "\"\"", "TUPLES", "0,4",
             "\"\"",   "DATA", "0,0",    "\"\"",    "-1,0", "BOT",  "1,0",    "\"DATE\"",
             "0,1980", "V",    "0,1981", "V",       "-1,0", "BOT",  "1,0",    "\"A\"",
             "0,1.00", "V",    "0,2.00", "V",       "-1,0", "BOT",  "1,0",    "\"C\"",
             "0,3.00", "V",    "0,4.00", "V",       "-1,0", "BOT",  "1,0",    "\"\"",
             "1,0",    "\"\"", "1,0",    "\"\"",    "-1,0", "EOD"});
    EXPECT_EQ(dif, expected);
}

TEST_F(InterchangeSession, XofReadsItsAlternativeForms) {
    // D1 and D2 state the same thing in two ways: PERIOD BUSDAY against -15, START 800115 against
    // 80 1 15, and values that begin on the DATA line or below it. The GROUP section is passed
    // over up to its semicolon.
    WriteWhole("x.xof",
               "GROUP ALL\nof no use;\n"
               "SERIES \"d1\"\nPERIOD BUSDAY\nSTART 800115\nDATA 1 2\n3 ;\n\n"
               "SERIES D2\nPERIOD -15\nSTART 80 1 15\nCOMMENT\nfirst line\nsecond;\nDATA\n"
               " 1.000000E+0015 NA 4 ;\n"
               "SERIES OLD\nPERIOD 1\nSTART 50\nDATA\n1 2 ;\n");
    const std::string out = Run("IMPORT <XOF> x.xof;\nSTOP;\n");
    // OLD starts in 1950 and does not meet the session period. That is a notice about one series,
    // and the other two are still imported.
    EXPECT_NE(out.find("No data in the period: OLD.A"), std::string::npos) << out;
    EXPECT_NE(out.find("Imported: 2"), std::string::npos) << out;
    const fixture::ReadSeries d1 = Stored("D1", "D");
    const fixture::ReadSeries d2 = Stored("D2", "D");
    ASSERT_TRUE(d1.ok);
    ASSERT_TRUE(d2.ok);
    // Both ways of writing the period lead to frequency 462, stored under version D. The session
    // itself stays annual.
    EXPECT_EQ(d1.frequency, 462);
    // Equal first periods show that the two notations of 15 January 1980 are read as the same day.
    EXPECT_EQ(d1.first, d2.first);
    EXPECT_EQ(d1.values, (std::vector<double>{1, 2, 3}));
    // The exchange format's 1.000000E+0015 and the word NA both come in as missing, and unlike the
    // ends of a PRN table they are kept at the start of the series.
    EXPECT_EQ(d2.values, (std::vector<double>{NA, NA, 4}));
    // The lines of a COMMENT are joined into one label with a single backslash between them, and
    // the semicolon that ends it is not part of the text.
    EXPECT_EQ(d2.label, "first line\\second");
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// names and values run in parallel: values[s] belongs to names[s], with one number for each year
// from the first. The loop below indexes both with the same s.
struct nist_set {
    const char* title;
    const char* prn;
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
};

const nist_set NistSets[] = {
#include "datacmd/interchange_nist_test_table.inc"
};

// Every value of the reference sets comes back as the double nearest to its text, bit for
// bit as an independent reader of decimal text gives it.
TEST_F(InterchangeSession, ReferenceDataIsReadBitForBit) {
    for (const nist_set& set : NistSets) {
        SCOPED_TRACE(set.title);
        WriteWhole("set.prn", set.prn);
        // 1901 to 2099 is the whole range of years that dates may have, so the longest set is not
        // cut. The file is set.prn and the command leaves the extension out.
        const std::string out = Run("SET PERIOD 1901 2099;\nIMPORT set;\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        for (std::size_t s = 0; s < set.names.size(); ++s) {
            const fixture::ReadSeries stored = Stored(set.names[s]);
            ASSERT_TRUE(stored.ok) << set.names[s];
            // Period 1 is 1901, so the data must start at the first year of the calendar.
            EXPECT_EQ(stored.first, 1);
            // Stops before the loop below would read past the shorter of the two vectors.
            ASSERT_EQ(stored.values.size(), set.values[s].size()) << set.names[s];
            // The bytes are compared because == would take 0 and -0 as equal and a tolerance would
            // hide a last bit that was rounded the wrong way.
            for (std::size_t i = 0; i < stored.values.size(); ++i)
                EXPECT_EQ(std::memcmp(&stored.values[i], &set.values[s][i], sizeof(double)), 0)
                    << set.names[s] << " " << i << ": " << stored.values[i] << " "
                    << set.values[s][i];
        }
        // The next set may use the same series names, and an import into a bank that holds them
        // would be merged with the old values.
        std::filesystem::remove("WORK.BNK");
    }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The dialogs read the settings of IMPORT and EXPORT by position.
TEST(InterchangeOptions, SettingsListsComeInTheDialogsOrder) {
    // No session runs here, so the test has to start the kernel itself before the settings can be
    // defined.
    fixture::StartKernelUnits();
    settings_request_type request;
    // The define functions do different work by the kind of the request. This kind puts the
    // defaults in place, from which the lines below change some fields.
    request.kind = RequestDefaults;
    DefineImportOptions(request);
    DefineExportOptions(request);
    // The changed fields get values that differ from their neighbours, so a setting that moved to
    // another position shows up.
    Interchange.export_options.FORMAT = FormatXNC;
    Interchange.export_options.NONAME = true;
    Interchange.export_options.MISSING = -9;
    Interchange.import_options.NODATE = true;
    // Fields by position; a choice is written as the kernel writes every choice.
    auto fields = [](void (*define)(settings_request_type&)) {
        // A request of the client kind makes the define function write its settings into text,
        // separated by semicolons.
        settings_request_type client;
        client.kind = RequestClient;
        define(client);
        std::vector<std::string> out;
        std::stringstream text(client.text);
        // getline gives no extra field for a semicolon at the very end, so the counts below hold
        // with or without one.
        for (std::string field; std::getline(text, field, ';');)
            out.push_back(field);
        return out;
    };
    const std::vector<std::string> import_fields = fields(DefineImportOptions);
    // The count is asserted before the fields are indexed. It also catches a setting that was
    // added without a change to the dialogs.
    ASSERT_EQ(import_fields.size(), 3u);
    EXPECT_EQ(import_fields[0], "1");  // PRN
    EXPECT_EQ(import_fields[1], "1");  // NODATE
    // MISSING was not changed, so this is its default in the form in which the kernel writes real
    // numbers.
    EXPECT_EQ(import_fields[2], "1.0E+15");
    const std::vector<std::string> export_fields = fields(DefineExportOptions);
    ASSERT_EQ(export_fields.size(), 6u);
    EXPECT_EQ(export_fields[0], "4");  // XNC
    EXPECT_EQ(export_fields[1], "0");
    EXPECT_EQ(export_fields[2], "0");
    EXPECT_EQ(export_fields[3], "1");  // NONAME
    // Only the number is looked for, as the notation around it is not the point of this check.
    EXPECT_NE(export_fields[4].find("-9"), std::string::npos);
    EXPECT_EQ(export_fields[5], "0");
    // Interchange is global state shared with other tests in the process. The reset puts the
    // defaults back, and the two checks after it confirm this on fields that were changed above.
    ResetInterchangeOptions();
    EXPECT_EQ(Interchange.export_options.FORMAT, FormatPRN);
    EXPECT_FALSE(Interchange.export_options.NONAME);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

class InterchangeText : public ::testing::Test {
  protected:
    // These tests call the parsing functions directly, without a session that would have set up
    // the kernel and the calendar.
    void SetUp() override {
        fixture::StartKernelUnits();
        InitDates();
    }
};

TEST_F(InterchangeText, NumbersAreTheNearestDoubleOfTheirText) {
    struct real_case {
        const char* text;
        bool na_allowed;
        bool ok;
        double value;
    };
    // The accepted forms are narrower than those of strtod, which also takes hexadecimal numbers
    // and inf. A number too small for a double becomes 0, but one too large is refused. NA is a
    // value only where the caller allows it.
    const real_case cases[] = {
        {"1.5", false, true, 1.5},
        {"  -2  ", false, true, -2},
        {"+.5", false, true, 0.5},
        {"5.", false, true, 5},
        {"1e3", false, true, 1000},
        {"1.25E-2", false, true, 0.0125},
        {"0.1", false, true, 0.1},
        {"9007199254740993", false, true, 9007199254740992.0},  // ties to even
        {"1e-400", false, true, 0},
        {"NA", true, true, NA},
        {"\"NA\"", true, true, NA},
        {"NA", false, false, 0},
        {"", false, false, 0},
        {"-", false, false, 0},
        {".", false, false, 0},
        {"1e", false, false, 0},
        {"e5", false, false, 0},
        {"1.2.3", false, false, 0},
        {"1 2", false, false, 0},
        {"0x10", false, false, 0},
        {"1e400", false, false, 0},
        {"inf", false, false, 0},
    };
    for (const real_case& c : cases) {
        // No case expects -7, so a call that reports success without setting the value fails.
        double value = -7;
        EXPECT_EQ(ParseImportReal(c.text, value, c.na_allowed), c.ok) << c.text;
        // A refused text makes no promise about the value, so it is not looked at.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(InterchangeText, DatesAreReadByTheSessionFrequency) {
    struct date_case {
        std::int32_t frequency;
        const char* text;
        std::int32_t period;  // 0: not a date; -1: the period of the calendar day below
        period_date_type day;
    };
    const period_date_type jan15 = MakeDate(1980, 1, 15);
    // Years run from 1901 to 2099, in two or four digits. The two digits after the year count
    // periods of the frequency: 198003 is quarter 3 or 80 * 4 + 2 = 322, and 199912 is month 12 or
    // 99 * 12 + 11 = 1199. A day after the quarter is accepted up to its limit and does not change
    // the period.
    const date_case cases[] = {
        {100, "1980", 80, {}},
        {100, "80", 80, {}},
        {100, "198001", 80, {}},
        {100, "198002", 0, {}},
        {100, "1900", 0, {}},
        {100, "2100", 0, {}},
        {100, "19X0", 0, {}},
        {100, "198", 0, {}},
        {200, "198003", 80 * 4 + 2, {}},
        {200, "8003", 80 * 4 + 2, {}},
        {200, "19800315", 80 * 4 + 2, {}},
        {200, "19800332", 0, {}},
        {200, "198005", 0, {}},
        {200, "198000", 0, {}},
        {300, "199912", 99 * 12 + 11, {}},
        {462, "19800115", -1, jan15},
        {462, "800115", -1, jan15},
        {462, "19800230", 0, {}},
        {462, "19801301", 0, {}},
        {402, "19800115", -1, jan15},
        {402, "198001", 0, {}},
    };
    for (const date_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " " + c.text);
        // The status is global, so it is set again to give each case the same start, whatever the
        // case before it left.
        CommandStatus = 1;
        SetFrequency(c.frequency);
        std::int32_t period = 0;
        const bool ok = ParseImportDate(c.text, period);
        // Period 0 marks a refused text in the table, so this one check covers both outcomes.
        EXPECT_EQ(ok, c.period != 0);
        if (c.period > 0) {
            EXPECT_EQ(period, c.period);
        }
        if (c.period < 0) {
            // The number of a daily or weekly period is taken from the calendar functions, as it
            // cannot be read off the date as easily as a year or quarter.
            EXPECT_EQ(period, DateToPeriod(c.day, true));
        }
    }
    // Export dates: the first day of the period, the last for weekly data.
    SetFrequency(200);
    EXPECT_EQ(WriteExportDate(80 * 4 + 2), "198003");
    SetFrequency(100);
    EXPECT_EQ(WriteExportDate(80), "1980");
    SetFrequency(402);
    // 15 January 1980 is a Tuesday, and the week of frequency 402 ends on the Friday after it, the
    // 18th.
    EXPECT_EQ(WriteExportDate(DateToPeriod(jan15, true)), "19800118");  // a Friday
    SetFrequency(462);
    EXPECT_EQ(WriteExportDate(DateToPeriod(jan15, true)), "19800115");
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// Each TSD block carries its own frequency and is cut to the import range at it.
TEST_F(InterchangeSession, TsdBlocksKeepTheirFrequencyAndMeetTheImportRange) {
    // Eight values in fields of 15 characters. Five of them fill 75 columns, so five blanks bring
    // the first line to 80 before the break, and the other three stand on the second.
    std::string values;
    for (int i = 1; i <= 8; ++i) {
        char field[16];
        std::snprintf(field, sizeof field, "%15.6E", static_cast<double>(i));
        values += field;
        if (i == 5) values += "     \n";
    }
    // The two fields take exactly these 30 characters. snprintf also writes a terminating 0, which
    // is why it is given size() + 1: that byte falls on the string's own terminator.
    std::string annual(15 * 2, ' ');
    std::snprintf(annual.data(), annual.size() + 1, "%15.6E%15.6E", 10.0, 20.0);
    // Both blocks are named GDP. The first covers 1980Q1 to 1981Q4 and the second 1980 to 1981, so
    // they can be told apart by their version letter alone.
    WriteWhole("two.tsd", TsdBlock("00001980010019810400Q  0", values) +
                              TsdBlock("00001980010019810100A  0", annual));
    const std::string out =
        Run("SET FREQ QUARTERLY;\nSET PERIOD 1980Q3 1990Q4;\nIMPORT <TSD> two.tsd;\n"
            "SERIES AFTER = 1;\nSTOP;\n");
    EXPECT_NE(out.find("Imported: 2"), std::string::npos) << out;
    const fixture::ReadSeries quarterly = Stored("GDP", "Q");
    EXPECT_EQ(quarterly.frequency, 200);
    // The import period starts in 1980Q3, or 322, so the first two of the eight quarters are
    // dropped and the values begin with 3.
    EXPECT_EQ(quarterly.first, 80 * 4 + 2);
    EXPECT_EQ(quarterly.values, (std::vector<double>{3, 4, 5, 6, 7, 8}));
    // The session's version letter follows the block's frequency.
    const fixture::ReadSeries annual_series = Stored("GDP", "A");
    EXPECT_EQ(annual_series.frequency, 100);
    // At annual frequency the range that starts in 1980Q3 still includes 1980, so both years are
    // kept.
    EXPECT_EQ(annual_series.values, (std::vector<double>{10, 20}));
    // The annual block was read last. The session must nevertheless be quarterly and start in
    // 1980Q3 again for the next command.
    const fixture::ReadSeries after = Stored("AFTER", "Q");
    EXPECT_EQ(after.frequency, 200);
    EXPECT_EQ(after.first, 80 * 4 + 2);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// What an imported series leaves in the bank when the bank or the pool already holds it: a
// stored series of the same frequency is merged under the DATABANK MODIFY option (the imported
// periods over the stored ones), one of another frequency is replaced, and missing values at
// the ends of the imported range are stored as such. A copy of the series that an earlier
// command left in the pool neither widens what is written nor outlives the import.
struct import_store_case {
    // earlier and before differ in what they leave behind: what earlier stores is in the bank
    // only, while a series touched in before may also have a copy in the pool when the import
    // runs.
    const char* title;
    const char* earlier;  // a session before the importing one
    const char* before;   // commands of the importing session before the IMPORT
    const char* import;   // the IMPORT command, reading x.prn or x.xof
    std::int32_t frequency;
    std::int32_t first;
    std::vector<double> values;
    // The expected label comes from the COMMENT of an exchange file and is empty for the other
    // files.
    const char* label;
    const char* source;
};

TEST_F(InterchangeSession, ImportedSeriesMeetsTheStoredOne) {
    // 1976..1989, missing in 1981.
    const char* const stored =
        "SET PERIOD 1976 1989;\nSERIES X = 101, 102, 103, 104, 105, MISSING, 107, 108, 109, "
        "110, 111, 112, 113, 114;\n";
    // X is stored over 1976 to 1989 and the period is then narrowed to the three years of the
    // files, so a merge has periods to keep on both sides of the import.
    const std::string wider = std::string(stored) + "SET PERIOD 1980 1982;\n";
    // PRINT reads X over its whole range before the period is narrowed again, so the pool holds a
    // copy wider than the import.
    const std::string read_whole =
        wider + "SET PERIOD 1976 1989;\nPRINT X;\nSET PERIOD 1980 1982;\n";
    // 1980 to 1982 are elements 4 to 6. There 105, the missing value and 107 give way to 1.5, 2.5
    // and 3.5, and the other eleven values stay.
    const std::vector<double> overlaid = {101, 102, 103, 104, 1.5, 2.5, 3.5,
                                          108, 109, 110, 111, 112, 113, 114};
    // Under EXTEND only the gap in 1981 is filled, with 2.5, while 105 and 107 stay. The table
    // keeps pointers into wider and read_whole, so those strings must live as long as it does.
    const import_store_case cases[] = {
        {"a new series takes the imported range",
         "",
         "SET PERIOD 1980 1982;\n",
         "IMPORT x.prn;\n",
         100,
         80,
         {1.5, 2.5, 3.5},
         "",
         ""},
        {"a stored series keeps its periods outside the import", wider.c_str(), "",
         "IMPORT x.prn;\n", 100, 76, overlaid, "", ""},
        {"a pool copy of the stored series changes nothing", "", wider.c_str(), "IMPORT x.prn;\n",
         100, 76, overlaid, "", ""},
        {"a pool copy read over the whole range changes nothing", "", read_whole.c_str(),
         "IMPORT x.prn;\n", 100, 76, overlaid, "", ""},
        {"REPLACE stores the imported range alone",
         wider.c_str(),
         "SET DATABANK MODIFY REPLACE;\n",
         "IMPORT x.prn;\n",
         100,
         80,
         {1.5, 2.5, 3.5},
         "",
         ""},
        {"EXTEND keeps every stored value",
         wider.c_str(),
         "SET DATABANK MODIFY EXTEND;\n",
         "IMPORT x.prn;\n",
         100,
         76,
         {101, 102, 103, 104, 105, 2.5, 107, 108, 109, 110, 111, 112, 113, 114},
         "",
         ""},
        {"a stored series of another frequency is replaced",
         "SET FREQ QUARTERLY;\nSET PERIOD 1976Q1 1976Q4;\nSERIES X.A = 7, 8, 9, 10;\n",
         "SET PERIOD 1980 1982;\n",
         "IMPORT x.prn;\n",
         100,
         80,
         {1.5, 2.5, 3.5},
         "",
         ""},
        {"the import reaches past the stored series on both sides",
         "SET PERIOD 1981 1981;\nSERIES X = 7;\n",
         "SET PERIOD 1980 1982;\n",
         "IMPORT x.prn;\n",
         100,
         80,
         {1.5, 2.5, 3.5},
         "",
         ""},
        {"missing values at the ends of a new series",
         "",
         "SET PERIOD 1980 1982;\n",
         "IMPORT <MISSING=99> m.prn;\n",
         100,
         80,
         {NA, 2.5, NA},
         "",
         ""},
        {"missing values at the ends over a stored series",
         wider.c_str(),
         "",
         "IMPORT <MISSING=99> m.prn;\n",
         100,
         76,
         {101, 102, 103, 104, NA, 2.5, NA, 108, 109, 110, 111, 112, 113, 114},
         "",
         ""},
        {"missing values at the ends under EXTEND",
         wider.c_str(),
         "SET DATABANK MODIFY EXTEND;\n",
         "IMPORT <XOF> x.xof;\n",
         100,
         76,
         {101, 102, 103, 104, 105, 2.5, 107, 108, 109, 110, 111, 112, 113, 114},
         "",
         ""},
        {"a labelled exchange file over a stored series",
         wider.c_str(),
         "",
         "IMPORT <XOF> l.xof;\n",
         100,
         76,
         {101, 102, 103, 104, NA, 2.5, NA, 108, 109, 110, 111, 112, 113, 114},
         "GNP",
         ""},
    };
    for (const import_store_case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case sets up its own stored series, or none, and must not meet the one from the
        // case before.
        std::filesystem::remove("WORK.BNK");
        // The files hold the same three years with 2.5 in the middle. They differ in how the ends
        // are given: as values, as 99 to be taken as missing, as NA, and as NA with a label.
        WriteWhole("x.prn", "\"NAME\" 1980 1981 1982\n\"X\" 1.5 2.5 3.5\n");
        WriteWhole("m.prn", "\"NAME\" 1980 1981 1982\n\"X\" 99 2.5 99\n");
        WriteWhole("x.xof", "SERIES X\nPERIOD 1\nSTART 80\nDATA\n NA 2.5 NA ;\n");
        WriteWhole("l.xof", "SERIES X\nPERIOD 1\nSTART 80\nCOMMENT\nGNP;\nDATA\n NA 2.5 NA ;\n");
        // The earlier commands run in a session of their own that ends before the import, so
        // nothing of its pool is left. An empty text means the import meets no series stored
        // beforehand.
        if (*c.earlier != '\0') Run(std::string("SET FREQ ANNUAL;\n") + c.earlier + "STOP;\n");
        // The series is read again in the importing session once it is stored.
        const std::string out = Run(std::string("SET FREQ ANNUAL;\n") + c.before + c.import +
                                    "SET PERIOD 1976 1989;\nSET DATABANK MODIFY OVERLAY;\n"
                                    "SERIES Y = X;\nSTOP;\n");
        EXPECT_NE(out.find("Imported: 1 "), std::string::npos) << out;
        EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadSeries x = Stored("X");
        ASSERT_TRUE(x.ok) << out;
        EXPECT_EQ(x.frequency, c.frequency);
        EXPECT_EQ(x.first, c.first);
        // Exact comparison works here, as the file values are short decimals that read to the same
        // double as the literals, and NA is equal to itself.
        EXPECT_EQ(x.values, c.values);
        EXPECT_EQ(x.label, c.label);
        EXPECT_EQ(x.source, c.source);
        // What the next command reads is what was stored, not a copy from before the import.
        const fixture::ReadSeries y = Stored("Y");
        // Y was made from X after the import, in the same session, with the period widened to 1976
        // to 1989 and the modify option set back to OVERLAY. An empty Y would let the comparison
        // below pass without checking anything.
        ASSERT_TRUE(y.ok && !y.values.empty()) << out;
        std::vector<double> read_again;
        // The values of X are taken over the range of Y, with NA where X has no period, so the two
        // need not have the same range to be compared.
        for (std::int32_t p = y.first; p <= y.last; ++p)
            read_again.push_back(At(x, p));
        EXPECT_EQ(y.values, read_again);
    }
}

}  // namespace
}  // namespace quorin
