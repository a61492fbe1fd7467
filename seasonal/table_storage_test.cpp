// Table storage: the requests and their refusals, both layouts byte for byte, the year
// ahead, the report lines, a stored data-file layout read back as input, and a table file
// replaced only by a complete one.
#include "seasonal/table_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::command_file;
using testing::count_of;
using testing::RunFolder;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// What one run left behind, held as text so that it outlives the folder it ran in.
struct Stored {
    int status = -1;
    std::string console, errors, table, printout;
    bool tableExists = false;
};

// Whether a temporary file of the table file's is left in the folder.
bool TemporaryLeft(const RunFolder& folder, const std::string& table) {
    // The dot after the name keeps the table file itself from matching: "msadj.tbl." begins a
    // temporary name but not "msadj.tbl".
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with(table + ".")) return true;
    return false;
}

Stored RunStoring(const ProgramTraits& program, const Pairs& options, const std::string& data,
                  const std::string& existingTable = "") {
    RunFolder folder;
    const std::string name = program.monthly() ? "msadj" : "qsadj";
    folder.write(name + ".opt", command_file(options));
    folder.write(name + ".dat", data);
    // An empty existingTable means that no table file is there before the run.
    if (!existingTable.empty()) folder.write(name + ".tbl", existingTable);
    Stored s;
    s.status = folder.run(program, s.console);
    s.errors = folder.read(name + ".err");
    s.printout = folder.read(name + ".out");
    // Kept apart from the text, so that a missing table file can be told from an empty one.
    s.tableExists = folder.exists(name + ".tbl");
    s.table = folder.read(name + ".tbl");
    // Checked here, so that each test that goes through this helper also proves that no temporary
    // file stays behind.
    EXPECT_FALSE(TemporaryLeft(folder, name + ".tbl"));
    return s;
}

// A monthly series from March 1995 to December 1998: 1000 + 10 x year index + month.
Pairs Monthly(Pairs more) {
    // BEGOB 3 puts the first observation at position 3, so January and February 1995 are the gap
    // that the layouts must fill with zeros or leave out.
    Pairs p = {{"FMT", "1"},      {"SER", "SERIES"}, {"BEGOB", "3"},
               {"BEGYR", "1995"}, {"LSTYR", "1998"}, {"PRTOUT", "S"}};
    // The extra options go after the common ones, so a key given again, such as SER, stands later
    // in the option file.
    p.insert(p.end(), more.begin(), more.end());
    return p;
}
const std::string kMonthlyData = testing::monthly_series("SERIES", 1995, 1998);

TEST(TableStorage, TheEngineTextHeaderIsExact) {
    // The series text fills 15 columns and a blank precedes the equals sign: SALES takes 5, which
    // leaves 10 + 1 = 11 blanks.
    EXPECT_EQ(EngineTextHeader(true, 1987, 1, 1998, 12, "D10", "SALES"),
              "SERIES < M 1987M1 1998M12 NUMBER VERSION D10 > SALES" + std::string(11, ' ') + "=");
    // The title is cut after 15 characters, at "A LONGER SERIES", and two-digit periods are
    // written in full.
    EXPECT_EQ(EngineTextHeader(true, 1990, 9, 1999, 10, "B 1", "A LONGER SERIES TITLE"),
              "SERIES < M 1990M9 1999M10 NUMBER VERSION B 1 > A LONGER SERIES =");
    EXPECT_EQ(EngineTextHeader(false, 2001, 3, 2012, 4, "D11", "GAS"),
              "SERIES < Q 2001Q3 2012Q4 NUMBER VERSION D11 > GAS" + std::string(13, ' ') + "=");
}

// B 1 of the series is the series itself, so each layout's bytes are known.
TEST(TableStorage, EachLayoutWritesItsRecords) {
    // The first record of the TBLFMT 1 case: six columns and one decimal to a value, with zeros
    // for the two months before the first observation.
    std::string year95 = "   0.0   0.0";
    for (int m = 3; m <= 12; ++m)
        year95 += std::to_string(1000 + m) + ".0";
    struct Case {
        const char* name;
        Pairs options;
        // Compared as a prefix of the table file; the rest is covered by the record count.
        std::string firstRecords;
        // Lines in the whole file. Four years give 4 records with TBLFMT 1 and 8 with TBLFMT 2,
        // which takes two a year. Under (6F8.1) the 46 observations fill 8 rows, and the header
        // and the closing ";" make 10.
        int records;
    };
    const Case cases[] = {
        {"TBLFMT 1", {{"TBLFMT", "1"}, {"TBLDEC", "1"}}, year95 + "95SERIES\n", 4},
        {"TBLFMT 2",
         {{"TBLFMT", "2"}},
         "          0.          0.       1003.       1004.       1005.       1006.\n"
         "       1007.       1008.       1009.       1010.       1011.       1012.95SERIES\n",
         8},
        {"blank with FMT 1",
         {},
         "    0.    0. 1003. 1004. 1005. 1006. 1007. 1008. 1009. 1010. 1011. 1012.95SERIES\n",
         4},
        {"own format",
         {{"TBLFMT", "(6F8.1)"}},
         "SERIES < M 1995M3 1998M12 NUMBER VERSION B 1 > SERIES          =\n"
         "  1003.0  1004.0  1005.0  1006.0  1007.0  1008.0\n",
         10},
        // the engine reads the name alone
        {"own format, a series title after the name",
         {{"SER", "SERIES OF SALES"}, {"TBLFMT", "(6F8.1)"}},
         "SERIES < M 1995M3 1998M12 NUMBER VERSION B 1 > SERIES          =\n",
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs options = c.options;
        // B 1 is requested in each case, so the layout options alone make the difference.
        options.insert(options.end(), {{"NUMTBL", "1"}, {"TBL(1)", "B 1"}});
        const Stored s =
            RunStoring(ProgramTraits::monthly_program(), Monthly(options), kMonthlyData);
        ASSERT_EQ(s.status, kRunCompleted) << s.errors;
        EXPECT_EQ(s.table.substr(0, c.firstRecords.size()), c.firstRecords) << s.table;
        EXPECT_EQ(count_of(s.table, "\n"), c.records) << s.table;
        // The report line gives the identifier as entered and the file name without a folder.
        EXPECT_EQ(count_of(s.console, "     TABLE B 1 WAS STORED IN FILE msadj.tbl\n"), 1);
    }
}

TEST(TableStorage, TheYearAheadAndTheOrderOfStoring) {
    // The same requests run with and without the year ahead. D11 is asked for twice, to show how
    // equal requests are reported, and d10 in lower case, to show that the letter's case does not
    // matter for finding the table.
    for (const char* forecast : {"Y", "N"}) {
        SCOPED_TRACE(forecast);
        // D11 is named first but D10 is printed, and stored, first.
        const Stored s = RunStoring(ProgramTraits::monthly_program(),
                                    Monthly({{"NUMTBL", "3"},
                                             {"TBL(1)", "D11"},
                                             {"TBL(2)", "d10"},
                                             {"TBL(3)", "D11"},
                                             {"FORCST", forecast},
                                             {"TBLFMT", "(12F8.2)"}}),
                                    kMonthlyData, "A TABLE FILE OF AN EARLIER EXECUTION\n");
        ASSERT_EQ(s.status, kRunCompleted) << s.errors;
        const bool ahead = forecast[0] == 'Y';
        // The header repeats the identifier as typed, hence the small d. The year ahead moves the
        // last year to 1999 and leaves the last month at 12.
        const std::string d10 = std::string("SERIES < M 1995M3 ") + (ahead ? "1999" : "1998") +
                                "M12 NUMBER VERSION d10 > SERIES          =\n";
        // Position 0 shows two things: D10 was stored before D11, and nothing of the earlier file
        // stands in front of it.
        EXPECT_EQ(s.table.find(d10), 0u) << s.table;
        EXPECT_NE(s.table.find("SERIES < M 1995M3 1998M12 NUMBER VERSION D11 >"),
                  std::string::npos);
        // Appending refers to tables of one run; what an earlier run left is replaced.
        EXPECT_EQ(s.table.find("EARLIER"), std::string::npos);
        // 46 values (58 with the year ahead) in rows of 12, then ";".
        const std::size_t semicolon = s.table.find("\n;\n");
        // The text before the semicolon lacks the newline of its last row, so the header and n
        // rows show n newlines: 4 rows for 46 values, 5 for 58.
        EXPECT_EQ(count_of(s.table.substr(0, semicolon), "\n"), ahead ? 5 : 4);
        EXPECT_EQ(count_of(s.console, "     TABLE d10 WAS STORED IN FILE msadj.tbl\n"), 1);
        // Both D11 entries match the one table offered. The last of them takes the appended mark
        // and the first keeps the stored one, so there is one line of each sort.
        EXPECT_EQ(count_of(s.console, "     TABLE D11 WAS APPENDED TO FILE msadj.tbl\n"), 1);
        EXPECT_EQ(count_of(s.console, "     TABLE D11 WAS STORED IN FILE msadj.tbl\n"), 1);
    }
}

TEST(TableStorage, BadRequestsSwitchStorageOffButTheSeriesIsAdjusted) {
    struct Case {
        // A reference, since the traits come from the program functions and are not copied.
        const ProgramTraits& program;
        Pairs options;
        std::vector<std::string> messages;
    };
    const ProgramTraits& m = ProgramTraits::monthly_program();
    const ProgramTraits& q = ProgramTraits::quarterly_program();
    const Case cases[] = {
        {m,
         {{"NUMTBL", "7"},
          {"TBL(1)", "G 1"},
          {"TBL(2)", "I 5"},
          {"TBL(3)", "3 1"},
          {"TBL(4)", "D21"},
          {"TBL(5)", "B14"},
          {"TBL(6)", "D1X"},
          {"TBL(7)", "D10"}},
         {"TABLE G 1 DOES NOT EXIST", "TABLE I 5 DOES NOT EXIST", "TABLE 3 1 DOES NOT EXIST",
          "TABLE D21 DOES NOT EXIST", "TABLE B14 NOT AVAILABLE FOR PRINTING",
          "TABLE D1X DOES NOT EXIST", "ERROR(S) FOUND IN NLTBL NAMELIST ENTRIES"}},
        {m,
         {{"NUMTBL", "2"}, {"TBL(1)", "D10"}, {"TBLDEC", "7"}, {"FORCST", "X"}},
         {"THE ENTRY FOR TBLDEC IS      7, WHICH IS NOT DEFINED",
          "THE ENTRY FOR FORCST IS NOT DEFINED",
          "TABLE NUMBER NOT ENTERED.  CHECK TBL, NUMTBL VARIABLES IN NLTBL NAMELIST."}},
        {q,
         {{"NUMTBL", "5"},
          {"TBL(1)", "G 1"},
          {"TBL(2)", "D14"},
          {"TBL(3)", "E 4"},
          {"TBL(4)", "E 1"},
          {"TBL(5)", "F 1"}},
         {"TABLE G 1 DOES NOT EXIST", "TABLE D14 DOES NOT EXIST",
          "TABLE E 4 NOT AVAILABLE FOR PRINTING", "ERROR(S) FOUND IN NLTBLQ NAMELIST ENTRIES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.front());
        Pairs options;
        std::string data;
        if (c.program.monthly()) {
            options = Monthly(c.options);
            data = kMonthlyData;
        } else {
            options = {{"FMT", "1"},
                       {"SER", "QSERIES"},
                       {"BEGYR", "1990"},
                       {"LSTOB", "4"},
                       {"LSTYR", "1999"}};
            options.insert(options.end(), c.options.begin(), c.options.end());
            // Quarterly records in the layout of FMT 1: four values of 18 columns, the two-digit
            // year and a name of six characters, 80 columns in all. The first value is 500 + 30 +
            // 0 = 530.
            for (int y = 1990; y <= 1999; ++y) {
                std::ostringstream record;
                for (int k = 1; k <= 4; ++k) {
                    const std::string v = std::to_string(500 + 30 * k + 7 * (y - 1990));
                    record << std::string(18 - v.size(), ' ') << v;
                }
                data += record.str() + std::to_string(y % 100) + "QSERIE\n";
            }
        }
        const Stored s = RunStoring(c.program, options, data);
        EXPECT_EQ(s.status, kRunCompleted) << s.errors;
        // Refusals of single options go to the error file and the closing notice to the console,
        // so both texts are searched together. A count of 1 also catches a message written twice.
        for (const std::string& message : c.messages)
            EXPECT_EQ(count_of(s.errors + s.console, message), 1) << message << "\n" << s.errors;
        EXPECT_EQ(count_of(s.console, "  NO TABLES WILL BE STORED.  Z-11.2 RUN CONTINUES\n"), 1);
        // No file is opened before the first table is stored, so switching storage off leaves none
        // behind.
        EXPECT_FALSE(s.tableExists);
        // The adjustment itself went on: D11 is still printed.
        EXPECT_NE(s.printout.find("D11"), std::string::npos);
    }
}

TEST(TableStorage, AStoredDataFileIsReadBackAsInput) {
    // Twelve years across 2000: the year field holds two digits with a leading zero.
    const std::string data = testing::monthly_series("SERIES", 1995, 2006);
    // FMT and TBLFMT are both 1, so the table comes out in the layout that the second run reads.
    const Pairs options = {{"FMT", "1"},      {"SER", "SERIES"}, {"BEGYR", "1995"},
                           {"LSTYR", "2006"}, {"PRTOUT", "S"},   {"NUMTBL", "1"},
                           {"TBL(1)", "D11"}, {"TBLFMT", "1"},   {"TBLDEC", "1"}};
    const Stored first = RunStoring(ProgramTraits::monthly_program(), options, data);
    ASSERT_EQ(first.status, kRunCompleted) << first.errors;
    // The year 2001 must appear as 01: a plain 1 or a blank in the first column would not match.
    EXPECT_EQ(count_of(first.table, "01SERIES\n"), 1);
    EXPECT_EQ(count_of(first.table, "\n"), 12);
    // Read back with one decimal: the second run's B 1 is the first run's D11.
    Pairs again = options;
    // The stored values carry one decimal from TBLDEC, so the second run must read them with INDEC
    // 1.
    again.emplace_back("INDEC", "1");
    again.emplace_back("OUTDEC", "1");
    const Stored second = RunStoring(ProgramTraits::monthly_program(), again, first.table);
    ASSERT_EQ(second.status, kRunCompleted) << second.errors;
    // Reading the stored table must add no message that the first run did not have.
    EXPECT_EQ(second.errors, first.errors);
    const auto d11 = testing::PrintedCells(first.printout, "D11", 12, 1995);
    const auto b1 = testing::PrintedCells(second.printout, "B 1", 12, 1995);
    // Twelve years of twelve months; without this check an empty result would let the loop below
    // pass.
    ASSERT_EQ(b1.size(), 144u);
    // Just the second run sets OUTDEC, so the two printouts are compared within about half a unit
    // instead of as text.
    for (const auto& [t, cell] : b1)
        EXPECT_NEAR(std::stod(cell), std::stod(d11.at(t)), 0.51) << t;
}

TEST(TableStorage, AnExistingTableFileIsReplacedOnlyByACompleteOne) {
    for (bool completed : {true, false}) {
        RunFolder folder;
        folder.write("msadj.tbl", "KEPT\n");
        std::ostringstream console;
        // The run is put together by hand and SetUpTableStorage is not called, so the options and
        // storage fields that StoreTable reads are set here.
        X11Run run(ProgramTraits::monthly_program(), folder.path(), console);
        run.options.NUMTBL = 1;
        run.options.TBL[0] = "B 1";
        run.options.BEGYR = 1995;
        run.options.LSTOB = 12;
        run.options.SER = fixed_text("S", 80);
        run.state.SeriesName = "S     ";
        // 101 is B 1: rank 1 times 100 plus number 1, matching the StoreTable call below.
        run.storage.requests = {101};
        run.storage.format = "(12F6.0)";
        run.storage.engineText = true;
        run.storage.fileName = "msadj.tbl";
        // A link planted where a temporary file might be looked for is never written through.
        folder.write("elsewhere", "UNTOUCHED\n");
        std::filesystem::create_symlink(folder.path() / "elsewhere",
                                        folder.path() / "msadj.tbl.part");
        // 36 months at positions 1 to 36, and element 0, which is unused.
        std::vector<double> values(37, 5.0);
        StoreTable(run, values, 1, 36, 1, 1);
        EXPECT_EQ(folder.read("msadj.tbl"), "KEPT\n") << "written beside it while the run goes on";
        FinishTableStorage(run, completed);
        // The planted link must go before the next check, because its name begins with
        // "msadj.tbl." and would count as a temporary file.
        std::filesystem::remove(folder.path() / "msadj.tbl.part");
        EXPECT_FALSE(TemporaryLeft(folder, "msadj.tbl"));
        // Seven characters tell the outcomes apart: a committed table starts with its engine
        // header, while the old file is just five characters long and comes back whole.
        EXPECT_EQ(folder.read("msadj.tbl").substr(0, 7), completed ? "SERIES " : "KEPT\n");
        // Proves that the link's target was not written to in either outcome.
        EXPECT_EQ(folder.read("elsewhere"), "UNTOUCHED\n");
    }
}

// The quarterly D10 with FORCST Y is stored from the D10A call (code 300) with the four
// quarters ahead; with N, as printed.
TEST(TableStorage, TheQuarterlySeasonalFactorsCarryTheirYearAhead) {
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/../../e2e/qsadj_ukgas.x11/qsadj.dat");
    std::stringstream data;
    data << in.rdbuf();
    for (const char* forecast : {"Y", "N"}) {
        SCOPED_TRACE(forecast);
        const bool ahead = forecast[0] == 'Y';
        const Stored s = RunStoring(ProgramTraits::quarterly_program(),
                                    {{"FMT", "1"},
                                     {"SER", "UKGAS"},
                                     {"BEGYR", "1960"},
                                     {"LSTOB", "4"},
                                     {"LSTYR", "1986"},
                                     {"INDEC", "1"},
                                     {"NUMTBL", "1"},
                                     {"TBL(1)", "D10"},
                                     {"FORCST", forecast},
                                     {"TBLFMT", "(4F10.3)"}},
                                    data.str());
        ASSERT_EQ(s.status, kRunCompleted) << s.errors;
        // The data end in 1986, so the last year in the header tells whether the year ahead was
        // included.
        const std::string header = std::string("SERIES < Q 1960Q1 ") + (ahead ? "1987" : "1986") +
                                   "Q4 NUMBER VERSION D10 > UKGAS           =\n";
        EXPECT_EQ(s.table.substr(0, header.size()), header);
        // A header, a record a year and ";".
        EXPECT_EQ(count_of(s.table, "\n"), (ahead ? 28 : 27) + 2);
        // The last record lies between the newline before it and the one that precedes the
        // semicolon.
        const std::size_t end = s.table.rfind("\n;\n");
        ASSERT_NE(end, std::string::npos);
        const std::string lastRecord = s.table.substr(s.table.rfind('\n', end - 1) + 1,
                                                      end - s.table.rfind('\n', end - 1) - 1);
        // The year ahead as D10A prints it.
        const std::size_t d10a = s.printout.find("D10A. SEASONAL FACTORS ONE YEAR AHEAD");
        ASSERT_NE(d10a, std::string::npos);
        // The search starts at the D10A heading, so that a row for 1987 in an earlier table cannot
        // be taken instead.
        const std::size_t row = s.printout.find("    1987 ", d10a);
        ASSERT_NE(row, std::string::npos);
        // The first word of the printed row is the year, so quarter q, counted from 0, is word q +
        // 1.
        const std::vector<std::string> printed =
            testing::Words(s.printout.substr(row, s.printout.find('\n', row) - row));
        const std::vector<std::string> stored = testing::Words(lastRecord);
        ASSERT_EQ(stored.size(), 4u) << lastRecord;
        // With Y the last stored record is 1987 and must agree with D10A. With N it is 1986 and
        // must differ in each quarter, which shows that the comparison can tell the two years
        // apart.
        for (std::size_t q = 0; q < 4; ++q) {
            if (ahead)
                EXPECT_TRUE(testing::Agrees(printed.at(q + 1), std::stod(stored[q])))
                    << printed[q + 1] << " " << stored[q];
            else
                EXPECT_FALSE(testing::Agrees(printed.at(q + 1), std::stod(stored[q])))
                    << printed[q + 1] << " " << stored[q];
        }
        EXPECT_EQ(count_of(s.console, "     TABLE D10 WAS STORED IN FILE qsadj.tbl\n"), 1);
    }
}

TEST(TableStorage, AQuarterlyDriveFolderMustExist) {
    RunFolder folder;
    std::string data;
    // Ten years of quarterly records, four values of 18 columns followed by the year and the name.
    for (int y = 1990; y <= 1999; ++y) {
        std::ostringstream record;
        for (int k = 1; k <= 4; ++k) {
            const std::string v = std::to_string(500 + 30 * k + 7 * (y - 1990));
            record << std::string(18 - v.size(), ' ') << v;
        }
        data += record.str() + std::to_string(y % 100) + "QSERIE\n";
    }
    // Both names end in a slash, because DRIVE is joined to the file name as it stands.
    for (const char* drive : {"sub/", "missing/"}) {
        SCOPED_TRACE(drive);
        // Creates just the first of the two folders; on the second pass it is already there, which
        // is no error.
        std::filesystem::create_directories(folder.path() / "sub");
        folder.write("qsadj.opt", command_file({{"FMT", "1"},
                                                {"SER", "QSERIES"},
                                                {"BEGYR", "1990"},
                                                {"LSTOB", "4"},
                                                {"LSTYR", "1999"},
                                                {"NUMTBL", "1"},
                                                {"TBL(1)", "D11"},
                                                {"DRIVE", drive},
                                                {"TBLFMT", "(4F10.2)"}}));
        folder.write("qsadj.dat", data);
        std::string console;
        // A missing folder costs the tables and not the run: both passes complete.
        EXPECT_EQ(folder.run(ProgramTraits::quarterly_program(), console), kRunCompleted);
        const bool exists = std::string(drive) == "sub/";
        EXPECT_EQ(folder.exists(std::string(drive) + "qsadj.tbl"), exists);
        // The console names the file with its folder, as DRIVE gave it.
        EXPECT_EQ(count_of(console, "WAS STORED IN FILE " + std::string(drive) + "qsadj.tbl"),
                  exists ? 1 : 0);
        // The refusal names the file it could not place, and it must be absent when the folder
        // exists.
        EXPECT_EQ(count_of(folder.read("qsadj.err"), "missing/qsadj.tbl"), exists ? 0 : 1);
        // The series is still adjusted and printed in both passes.
        EXPECT_NE(folder.read("qsadj.out").find("D11"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorin::seasonal
