/*
 * Feeds small data files built in memory through the option set-up and ReadSeries, then compares
 * the error file's text, the stored values and the run's flags with what is expected. A fixture
 * prepares a monthly run for one set of options, and helpers build the option pairs and the
 * twelve-value records. The cases cover the search by name and year, users' own layouts, the
 * switch to additive adjustment and years on both sides of 2000. A fixture is good for one read,
 * because reading closes the error file.
 */
#include "seasonal/series_input.h"

#include <gtest/gtest.h>

#include "seasonal/command_file.h"
#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::command_file;
using testing::count_of;
using testing::monthly_record;
using testing::monthly_series;
using testing::RunFolder;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A monthly run whose options are read and checked, ready for its series.
class SeriesInput {
  public:
    // The order matters: defaults are set first, the command file then overrides them, and
    // CheckOptions judges the result. PriorKind is put above 0 beforehand, so the final
    // expectation shows that the check did not reject the options.
    explicit SeriesInput(const Pairs& pairs)
        : run(ProgramTraits::monthly_program(), folder.path(), console) {
        run.error_file.open(folder.path() / "msadj.err");
        SetStartUpOptions(run.options);
        ResetOptions(run.options, run.program);
        RecordReader records = RecordReader::from_text(command_file(pairs));
        ReadCommandFile(run, records);
        run.state.PriorKind = 4;
        CheckOptions(run);
        EXPECT_GT(run.state.PriorKind, 0);
    }
    // Reads the series from the data text; the error file's text afterwards.
    std::string read(const std::string& data) {
        RecordReader records = RecordReader::from_text(data);
        EXPECT_TRUE(ReadSeries(run, records));
        // Closing flushes the stream, so the text read back from disk is complete.
        run.error_file.close();
        return folder.read("msadj.err");
    }
    double at(int position) const {
        return run.arrays.OriginalSeries[static_cast<std::size_t>(position)];
    }

    // Members are built in the order of declaration. The run takes the folder's path and the
    // console in its constructor, so both must stand before it.
    RunFolder folder;
    std::ostringstream console;
    X11Run run;
};

// FMT has to stay the first pair: tests with a user's own layout replace pairs[0].
Pairs abcdef(int begob, const std::string& begyr, int lstob, const std::string& lstyr) {
    return {{"FMT", "1"},     {"SER", "ABCDEF SERIES"},
            {"INDEC", "1"},   {"BEGOB", std::to_string(begob)},
            {"BEGYR", begyr}, {"LSTOB", std::to_string(lstob)},
            {"LSTYR", lstyr}};
}

// The value of month m is base + m, so a stored number tells which record and month it came from.
std::string year_record(const std::string& ident, int year, long long base) {
    std::vector<long long> values;
    for (int m = 1; m <= 12; ++m)
        values.push_back(base + m);
    return monthly_record(values, year, ident) + "\n";
}

// Foreign records stand before and between the wanted ones. April 1985 is 1200 + 4, read as 120.4;
// September 1988 is 1260 + 9 at position 3 * 12 + 9 = 45, read as 126.9.
TEST(SeriesInput, TheSearchSkipsOtherSeriesAndReadsImpliedDecimals) {
    SeriesInput input(abcdef(4, "85", 9, "88"));
    std::string data = year_record("OTHER1", 85, 5000);
    for (int y = 85; y <= 88; ++y) {
        data += year_record("ABCDEF", y, 1200 + 20 * (y - 85));
        data += year_record("OTHER2", y, 7000);
    }
    EXPECT_EQ(input.read(data), "");
    EXPECT_EQ(input.run.arrays.FirstObs, 4);
    EXPECT_EQ(input.run.arrays.LastObs, 45);
    EXPECT_DOUBLE_EQ(input.at(4), 120.4);   // 1204 with one implied decimal
    EXPECT_DOUBLE_EQ(input.at(45), 126.9);  // September 1988
    EXPECT_EQ(input.run.codes.AdditiveFlag, 0);
}

// The record read last decides the message. In the second case 1986 is missing just as in the
// first, but a foreign record ends the file, so the series itself is reported as not found.
TEST(SeriesInput, EachSearchStateEndsWithItsMessage) {
    struct Case {
        std::string name;
        std::string data;
        std::string message;
    };
    const std::string header = "     ERROR MESSAGES FOR Z-11.2 RUN   1 : \n      REJECT ABCDEF\n";
    const std::vector<Case> cases{
        {"a year missing",
         year_record("ABCDEF", 85, 1000) + year_record("ABCDEF", 87, 1000) +
             year_record("ABCDEF", 88, 1000),
         "          msadj.dat SEARCHED FOR ABCDEF, DATA FOR 1986 NOT FOUND\n"},
        {"another series stands last",
         year_record("ABCDEF", 85, 1000) + year_record("ABCDEF", 87, 1000) +
             year_record("OTHER1", 86, 1000),
         "          msadj.dat SEARCHED FOR ABCDEF, SERIES NOT FOUND\n"},
        {"only other series", year_record("OTHER1", 85, 1000) + year_record("OTHER2", 86, 1000),
         "          msadj.dat SEARCHED FOR ABCDEF, SERIES NOT FOUND\n"},
        {"the file ends early",
         year_record("ABCDEF", 85, 1000) + year_record("ABCDEF", 86, 1000) +
             year_record("ABCDEF", 87, 1000),
         "          msadj.dat SEARCHED FOR ABCDEF, REQUESTED DATA TO 1988 NOT FOUND\n"},
        {"a letter in a value field", "  12x4" + year_record("ABCDEF", 85, 1000).substr(6),
         "          ERROR WHILE READING msadj.dat" + std::string(71, ' ') + "\n"},
    };
    for (const Case& c : cases) {
        // A new run for each case, since a rejected one is left with PriorKind 0 and a closed
        // error file.
        SeriesInput input(abcdef(1, "85", 12, "88"));
        EXPECT_EQ(input.read(c.data), header + c.message) << c.name;
        EXPECT_EQ(input.run.state.PriorKind, 0) << c.name;
    }
}

// March 1985 to February 1988 is 10 + 12 + 12 + 2 = 36 observations at positions 3 to 38. Six
// blanks and four digits fill the ten columns, and F10.2 reads 1035 as 10.35.
TEST(SeriesInput, AUsersFormatReadsOneValueARecordFromTheFirstObservation) {
    Pairs pairs = abcdef(3, "85", 2, "88");
    pairs[0].second = "(F10.2)";
    SeriesInput input(pairs);
    std::string data;
    for (int k = 0; k < 36; ++k)
        data += std::string(6, ' ') + std::to_string(1000 + k) + "\n";
    EXPECT_EQ(input.read(data), "");
    EXPECT_DOUBLE_EQ(input.at(3), 10.00);
    EXPECT_DOUBLE_EQ(input.at(38), 10.35);
}

// The two records fall short of the 48 values wanted, which gives the end-of-file message for the
// one usable layout. The others fail as read errors: an unclosed bracket, no brackets, and an
// integer field for real values.
TEST(SeriesInput, AUsersFormatThatRunsOutOrIsNoFormatRejectsTheSeries) {
    struct Case {
        std::string format;
        std::string message;
    };
    const std::string name = "msadj.dat" + std::string(71, ' ');
    for (const Case& c : std::vector<Case>{
             {"(F10.2)", "          END OF FILE ENCOUNTERED WHILE READING " + name + "\n"},
             {"(F10.2", "          ERROR WHILE READING " + name + "\n"},
             {"F10.2", "          ERROR WHILE READING " + name + "\n"},
             {"(I5)", "          ERROR WHILE READING " + name + "\n"}}) {
        Pairs pairs = abcdef(1, "85", 12, "88");
        pairs[0].second = c.format;
        SeriesInput input(pairs);
        const std::string errors = input.read("   1\n   2\n");
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.format << "\n" << errors;
        EXPECT_EQ(input.run.state.PriorKind, 0);
    }
}

// Indexes 2 and 10 are March and November. The whole error text is compared, so the test also
// fixes the order of the lines and shows that no REJECT heading appears, as the run goes on.
TEST(SeriesInput, AZeroValueSwitchesAMultiplicativeRunToAdditive) {
    SeriesInput input(abcdef(1, "85", 12, "88"));
    std::string data = year_record("ABCDEF", 85, 1000) + year_record("ABCDEF", 86, 1000);
    std::vector<long long> values(12, 1000);
    values[2] = 0;
    values[10] = -5;
    data += monthly_record(values, 87, "ABCDEF") + "\n" + year_record("ABCDEF", 88, 1000);
    EXPECT_EQ(input.read(data),
              "          THE  DATA  FOR  3/87 IS ZERO OR NEGATIVE\n"
              "          THE  DATA  FOR 11/87 IS ZERO OR NEGATIVE\n"
              "          SWITCHED TO ADDITIVE ADJUSTMENT DUE TO NEGATIVE DATA VALUES\n");
    EXPECT_EQ(input.run.codes.AdditiveFlag, 1);
    EXPECT_TRUE(input.run.state.ErrorsFound);
    EXPECT_GT(input.run.state.PriorKind, 0);
}

// The values run from -999 to -988, so a single check of a multiplicative run would have written
// lines here.
TEST(SeriesInput, AnAdditiveRunKeepsNegativeValuesSilently) {
    Pairs pairs = abcdef(1, "85", 12, "88");
    pairs.emplace_back("ADDMUL", "A");
    SeriesInput input(pairs);
    std::string data;
    for (int y = 85; y <= 88; ++y)
        data += year_record("ABCDEF", y, -1000);
    EXPECT_EQ(input.read(data), "");
    EXPECT_FALSE(input.run.state.ErrorsFound);
}

// Years from 2000 on: the file's two-column year matches within the series' window, and
// the messages write the year whole or with its leading zero.
TEST(SeriesInput, SeriesAcrossTheCenturyAreFoundAndTold) {
    {
        // Position 144 is December 2006, the twelfth month of the twelfth year: 1600 + 12 with one
        // decimal is 161.2.
        SeriesInput input(abcdef(1, "1995", 12, "2006"));
        std::string data;
        for (int y = 1995; y <= 2006; ++y)
            data += year_record("ABCDEF", y, 100 * (y - 1990));
        EXPECT_EQ(input.read(data), "");
        EXPECT_DOUBLE_EQ(input.at(144), (100 * 16 + 12) / 10.0);
    }
    {
        // The search waits at 2003 while the records for 2004 to 2006 pass by as other years.
        SeriesInput input(abcdef(1, "1995", 12, "2006"));
        std::string data;
        for (int y = 1995; y <= 2006; ++y) {
            if (y != 2003) data += year_record("ABCDEF", y, 100);
        }
        EXPECT_NE(input.read(data).find(
                      "          msadj.dat SEARCHED FOR ABCDEF, DATA FOR 2003 NOT FOUND\n"),
                  std::string::npos);
    }
    {
        // The last record matched, so the state is found and the message names 2002, the next year
        // due.
        SeriesInput input(abcdef(1, "1995", 12, "2006"));
        std::string data;
        for (int y = 1995; y <= 2001; ++y)
            data += year_record("ABCDEF", y, 100);
        EXPECT_NE(input.read(data).find(", REQUESTED DATA TO 2002 NOT FOUND\n"), std::string::npos);
    }
    {
        SeriesInput input(abcdef(1, "1995", 12, "2006"));
        std::string data;
        for (int y = 1995; y <= 2006; ++y) {
            std::vector<long long> values(12, 1000);
            if (y == 2003) values[4] = 0;
            data += monthly_record(values, y, "ABCDEF") + "\n";
        }
        EXPECT_NE(input.read(data).find("          THE  DATA  FOR  5/03 IS ZERO OR NEGATIVE\n"),
                  std::string::npos);
    }
}

// The monthly layout for FMT 1 keeps the blanks written behind its bracket, while a user's own
// text loses its trailing blanks.
TEST(SeriesInput, ReadFormatsAreBuiltFromFmtAndIndec) {
    RunOptions o;
    o.INDEC = 2;
    o.FMT = "1";
    EXPECT_EQ(BuildReadFormat(o, ProgramTraits::monthly_program()), "(12F6.2,I2,A6)         ");
    EXPECT_EQ(BuildReadFormat(o, ProgramTraits::quarterly_program()), "(4F18.2,I2,A6)");
    o.FMT = "2";
    EXPECT_EQ(BuildReadFormat(o, ProgramTraits::monthly_program()), "(6F12.2,/,6F12.2,I2,A6)");
    EXPECT_EQ(BuildReadFormat(o, ProgramTraits::quarterly_program()), "(4F12.2,24X,I2,A6)");
    o.FMT = "(F10.2)   ";
    EXPECT_EQ(BuildReadFormat(o, ProgramTraits::monthly_program()), "(F10.2)");
    o.FMT = "   ";
    EXPECT_EQ(BuildReadFormat(o, ProgramTraits::monthly_program()), "");
}

}  // namespace
}  // namespace quorin::seasonal
