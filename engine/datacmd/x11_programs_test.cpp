/*
 * Checks the runs and the file texts at three levels. Shell scripts written into a temporary
 * folder play the program, so each end of a run can be produced at will. The choice, series and
 * file builder tests work on text in memory and start nothing. When both directory macros are
 * defined, the real programs run too, and their results are compared with stored files or with a
 * run started by hand through the shell. Tests that run a program share a fixture whose scratch
 * parent must be empty again afterwards.
 */
#include "datacmd/x11_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorin {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so comparing two missing files would pass;
// the tests below look for known text in the table as well.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for each test, holding stand-in programs and the scratch parent.
class X11ProgramsTest : public ::testing::Test {
  protected:
    // Programs and scratch folders are kept apart, so that an empty scratch parent proves the run
    // removed its own folder.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "x11-programs-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directory(root_ / "bin");
        fs::create_directory(root_ / "scratch");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A stand-in program: a shell script run as the program itself.
    void WriteProgram(const std::string& name, const std::string& body) {
        const fs::path file = root_ / "bin" / name;
        // The unnamed stream closes at the end of the statement, so the script is complete before
        // it is made executable and started. An earlier script of the same name is replaced.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    // The texts are short markers that the scripts copy into their table file, which shows that
    // the files reached the program. The limit of 20 seconds keeps a hanging script from blocking
    // the tests.
    x11_program_request Request(const std::string& program) {
        x11_program_request request;
        request.program = program;
        request.option_text = "FMT\n1\n";
        request.data_text = "data\n";
        request.program_folders = {root_ / "bin"};
        request.scratch_parent = root_ / "scratch";
        request.time_limit = std::chrono::seconds(20);
        return request;
    }

    bool ScratchIsEmpty() const { return fs::is_empty(root_ / "scratch"); }

    fs::path root_;
};

TEST_F(X11ProgramsTest, EndsOfARunByExitStatusAndFiles) {
    struct Case {
        const char* what;
        const char* body;
        x11_run_end end;
        int status;
    };
    // The first script copies its option file to the table file, so the table text must equal the
    // option text of Request. The last one kills its own shell through $$, so the run ends by a
    // signal and the status stays at -1.
    const Case cases[] = {
        {"done", "cat msadj.opt > msadj.tbl; echo printed > msadj.out; echo said",
         x11_run_end::x11_done, 0},
        {"rejected", "echo bad > msadj.out; echo why > msadj.err; exit 1",
         x11_run_end::x11_rejected, 1},
        {"singular", "exit 10", x11_run_end::x11_singular, 10},
        {"other status", "exit 3", x11_run_end::x11_failed, 3},
        {"no table file", "echo printed > msadj.out; exit 0", x11_run_end::x11_no_table_file, 0},
        {"killed", "kill -9 $$", x11_run_end::x11_failed, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the same program file, so the cases differ in nothing but the
        // script body.
        WriteProgram("msadj", c.body);
        const x11_program_outcome outcome = RunX11Program(Request("msadj"));
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.exit_status, c.status);
        // The outcome still names the folder, which allows a check that this very path is gone,
        // besides the check on its parent.
        EXPECT_FALSE(fs::exists(outcome.scratch_folder));
        EXPECT_TRUE(ScratchIsEmpty());
        if (c.end == x11_run_end::x11_done) {
            EXPECT_EQ(outcome.table_text, "FMT\n1\n");
            EXPECT_EQ(outcome.printout, "printed\n");
            EXPECT_EQ(outcome.console, "said\n");
        } else {
            EXPECT_EQ(outcome.table_text, "");
        }
        // The error file says why a series was rejected.
        EXPECT_EQ(outcome.errors, c.end == x11_run_end::x11_rejected ? "why\n" : "");
    }
}

TEST_F(X11ProgramsTest, ScratchFolderIsPrivateAndHoldsOnlyTheRunsFiles) {
    // The script reports on its own working folder: first the mode, then the file names, then the
    // data file. The shell creates qsadj.tbl before stat runs, so ls lists it too.
    WriteProgram("qsadj", "stat -c %a . > qsadj.tbl; ls >> qsadj.tbl; cat qsadj.dat >> qsadj.tbl");
    const x11_program_outcome outcome = RunX11Program(Request("qsadj"));
    ASSERT_EQ(outcome.end, x11_run_end::x11_done);
    // 700 means access for the owner alone. console.txt is there because the standard output is
    // opened before the program starts.
    EXPECT_EQ(outcome.table_text, "700\nconsole.txt\nqsadj.dat\nqsadj.opt\nqsadj.tbl\ndata\n");
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(X11ProgramsTest, TimeLimitStopsTheProgramAndRemovesTheFolder) {
    // exec puts sleep in place of the shell under the same process id, so the kill reaches the
    // sleeper itself and not just a shell waiting for it.
    WriteProgram("msadj", "echo started > msadj.out; exec sleep 30");
    x11_program_request request = Request("msadj");
    request.time_limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    const x11_program_outcome outcome = RunX11Program(request);
    // Ten seconds is far above the 300 ms limit, to allow for a busy machine, yet well below the
    // 30 seconds of the sleep, so passing means the program was stopped.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(outcome.end, x11_run_end::x11_timed_out);
    // Text written before the stop still comes back, since the files are read before the folder is
    // removed.
    EXPECT_EQ(outcome.printout, "started\n");
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(X11ProgramsTest, MissingProgramIsNotRunFromTheCurrentFolderOrByPath) {
    x11_program_request request = Request("msadj");
    // The bin folder holds no script yet, so the search goes on along PATH; the check relies on
    // there being no msadj there.
    EXPECT_EQ(RunX11Program(request).end, x11_run_end::x11_no_program);
    // A name with a folder in it is never taken as a path.
    request.program = "../bin/msadj";
    // Now the file that the name points to from the bin folder exists, so the refusal must come
    // from the slash and not from a missing file.
    WriteProgram("msadj", "exit 0");
    EXPECT_EQ(RunX11Program(request).end, x11_run_end::x11_no_program);
    EXPECT_TRUE(ScratchIsEmpty());
    // A file without execute permission is no program.
    fs::permissions(root_ / "bin" / "msadj", fs::perms::owner_read | fs::perms::owner_write);
    // Compares with the bin path instead of expecting an empty result, because the search may
    // still go on to PATH.
    EXPECT_NE(FindX11Program("msadj", {root_ / "bin"}), root_ / "bin" / "msadj");
}

TEST(X11Choices, ProblemsNameTheItem) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*change)(x11_word_choices&);
        const char* item;
    };
    // Each case breaks one rule, and the expected item is either the offending word itself or the
    // name of the setting; an empty item means the choices are accepted. The list with an 8 has
    // seven entries, so it passes the count and fails on the range. E is a valid holiday letter
    // but not a trading-day letter.
    const Case cases[] = {
        {"defaults", [](x11_word_choices&) {}, ""},
        {"unknown table",
         [](x11_word_choices& c) {
             c.tables = {"D11", "D14"};
         },
         "D14"},
        {"no table", [](x11_word_choices& c) { c.tables.clear(); }, "tables"},
        {"print level", [](x11_word_choices& c) { c.print_level = "Huge"; }, "Huge"},
        {"standard level", [](x11_word_choices& c) { c.print_level = "standard"; }, ""},
        {"decimals", [](x11_word_choices& c) { c.decimals = 4; }, "decimals"},
        {"sigma out of order",
         [](x11_word_choices& c) {
             c.sigma_lower = 2.5;
             c.sigma_upper = 1.5;
         },
         "sigma limits"},
        {"sigma zero", [](x11_word_choices& c) { c.sigma_lower = 0; }, "sigma limits"},
        {"weight above 7", [](x11_word_choices& c) { c.weights = {1, 1, 1, 1, 1, 8, 0}; },
         "weights"},
        {"six weights", [](x11_word_choices& c) { c.weights = {1, 1, 1, 1, 1, 1}; }, "weights"},
        {"holiday letter", [](x11_word_choices& c) { c.holidays = 'X'; }, "X"},
        {"trading letter", [](x11_word_choices& c) { c.trading = 'E'; }, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x11_word_choices choices;
        // The default choices have no tables, which is a problem in itself, so every case starts
        // from a valid pair.
        choices.tables = {"D10", "D11"};
        c.change(choices);
        EXPECT_EQ(X11ChoiceProblem(choices), c.item);
    }
}

TEST(X11Choices, SeriesProblems) {
    x11_series_data series{"GDP", 2001, 1, {1, 2, 3}};
    EXPECT_EQ(X11SeriesProblem(series), "");
    // The NaN sits between good values, so the check has to look past the first one.
    series.values[1] = std::nan("");
    EXPECT_EQ(X11SeriesProblem(series), "missing value");
    series.values.clear();
    EXPECT_EQ(X11SeriesProblem(series), "no values");
    // 1900 is the last year below the accepted range, which starts at 1901.
    series = {"GDP", 1900, 1, {1}};
    EXPECT_EQ(X11SeriesProblem(series), "year");
}

TEST(X11Files, OptionAndDataFilesOfAQuarterlySeries) {
    x11_word_choices choices;
    choices.monthly = false;
    choices.tables = {"D11"};
    choices.summary_only = true;
    choices.print_level = "Long";
    choices.decimals = 2;
    // Starts and ends inside a year: five quarters from period 3 of 2001 run to period 3 of 2002,
    // so the data file needs zeros at both ends.
    const x11_series_data series{"ukgas", 2001, 3, {10.5, 11, 12, 13, 14.25}};
    // The largest value, 14.25, leaves room for more than five decimals, so INDEC is the upper
    // limit of 5. The monthly records from LOM to TD are absent, and SEAADJ is N because only the
    // summary was asked for.
    EXPECT_EQ(X11OptionFile(choices, series),
              "FMT\n2\nSER\nukgas\nINDEC\n5\nBEGOB\n3\nBEGYR\n2001\nLSTOB\n3\nLSTYR\n2002\n"
              "ADDMUL\nM\nSEAADJ\nN\nOUTDEC\n2\nPRTOUT\nL\nSIGLIM(1)\n1.50000\n"
              "SIGLIM(2)\n2.50000\nNUMTBL\n1\nTBL(1)\nD11\nTBLFMT\n(4F12.4)\n");
    const std::string pad(24, ' ');
    // Two zero fields stand before the first observation and one after the last. The name is
    // padded to six characters, hence the blank after ukgas.
    EXPECT_EQ(X11DataFile(series, false),
              "     0.00000     0.00000    10.50000    11.00000" + pad + "01ukgas \n" +
                  "    12.00000    13.00000    14.25000     0.00000" + pad + "02ukgas \n");
}

#if defined(QUORIN_X11_PROGRAM_DIR) && defined(QUORIN_X11_CASES_DIR)
// The values of a stored case's data file in the programs' first layout.
x11_series_data ReadCaseSeries(const fs::path& file, bool monthly, const std::string& name) {
    x11_series_data series;
    series.name = name;
    std::ifstream in(file);
    std::string line;
    const int per_year = monthly ? 12 : 4;
    const std::size_t width = monthly ? 6 : 18;
    while (std::getline(in, line)) {
        // Only the first line sets the year; the later lines are taken to follow on without gaps.
        // first_period keeps its default of 1.
        if (series.first_year == 0) {
            const int year = std::stoi(line.substr(width * per_year, 2));
            // Two digits below 50 are read as 20xx and the others as 19xx: 49 gives 2049 and 50
            // gives 1950.
            series.first_year = year < 50 ? 2000 + year : 1900 + year;
        }
        for (int n = 0; n < per_year; ++n)
            series.values.push_back(std::stod(line.substr(width * n, width)));
    }
    return series;
}

// The word's files run through RunX11Program and by hand in a folder of the test's own give
// the same table file, holding every table asked for.
TEST_F(X11ProgramsTest, WordFilesGiveTheProgramsOwnTables) {
    struct Case {
        const char* program;
        const char* folder;
        const char* name;
        bool monthly;
        bool additive;
    };
    const Case cases[] = {
        {"msadj", "msadj_table_obey_2001.x11", "AIRPAS", true, false},
        {"qsadj", "qsadj_ukgas.x11", "UKGAS", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(QUORIN_X11_CASES_DIR) / c.folder;
        const x11_series_data series =
            ReadCaseSeries(folder / (std::string(c.program) + ".dat"), c.monthly, c.name);
        x11_word_choices choices;
        choices.monthly = c.monthly;
        choices.additive = c.additive;
        choices.tables = {"D10", "D11", "D12"};
        choices.print_level = "Standard";  // D12 is printed, so stored, from this level on
        // The option file may be built only from choices and a series without problems, so a
        // failure here ends the test before the builders run.
        ASSERT_EQ(X11ChoiceProblem(choices), "");
        ASSERT_EQ(X11SeriesProblem(series), "");
        x11_program_request request;
        request.program = c.program;
        request.option_text = X11OptionFile(choices, series);
        request.data_text = X11DataFile(series, c.monthly);
        request.program_folders = {QUORIN_X11_PROGRAM_DIR};
        request.scratch_parent = root_ / "scratch";
        const x11_program_outcome outcome = RunX11Program(request);
        ASSERT_EQ(outcome.end, x11_run_end::x11_done) << outcome.console << outcome.printout;

        // Lies beside the scratch parent, not in it, so the final check for an empty scratch
        // folder still holds. The program name keeps the two cases apart.
        const fs::path by_hand = root_ / c.program;
        fs::create_directory(by_hand);
        std::ofstream(by_hand / (std::string(c.program) + ".opt")) << request.option_text;
        std::ofstream(by_hand / (std::string(c.program) + ".dat")) << request.data_text;
        // The quotes keep paths with blanks whole, and && stops the program from running in the
        // wrong folder if cd fails. Both output streams go to one file, as in RunX11Program.
        const std::string line = "cd '" + by_hand.string() + "' && '" +
                                 (fs::path(QUORIN_X11_PROGRAM_DIR) / c.program).string() +
                                 "' > console.txt 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0);
        const std::string table = ReadText(by_hand / (std::string(c.program) + ".tbl"));
        // Without this, two empty tables would count as equal in the comparison below.
        for (const char* version : {"VERSION D10", "VERSION D11", "VERSION D12"})
            EXPECT_NE(table.find(version), std::string::npos) << version << "\n" << table;
        EXPECT_EQ(outcome.table_text, table);
        EXPECT_TRUE(ScratchIsEmpty());
    }
}

// The real programs: the table file brought back equals the one the program writes when it
// runs by hand on the same option and data files (the stored case of the end-to-end test).
TEST_F(X11ProgramsTest, RealProgramsGiveTheirOwnTableFile) {
    struct Case {
        const char* program;
        const char* folder;
    };
    const Case cases[] = {{"msadj", "msadj_table_obey_2001.x11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(QUORIN_X11_CASES_DIR) / c.folder;
        x11_program_request request;
        request.program = c.program;
        request.option_text = ReadText(folder / (std::string(c.program) + ".opt"));
        request.data_text = ReadText(folder / (std::string(c.program) + ".dat"));
        request.program_folders = {QUORIN_X11_PROGRAM_DIR};
        request.scratch_parent = root_ / "scratch";
        const x11_program_outcome outcome = RunX11Program(request);
        ASSERT_EQ(outcome.end, x11_run_end::x11_done) << outcome.console;
        EXPECT_EQ(outcome.table_text, ReadText(folder / "expected.tbl"));
        EXPECT_EQ(outcome.printout, ReadText(folder / "expected.out"));
        EXPECT_EQ(outcome.console, ReadText(folder / "expected.console"));
        EXPECT_TRUE(ScratchIsEmpty());
    }
}

// The quarterly program with tables asked for: the same files run by hand in a folder of
// the test's own give the same table file.
TEST_F(X11ProgramsTest, RealQuarterlyProgramMatchesARunByHand) {
    const fs::path folder = fs::path(QUORIN_X11_CASES_DIR) / "qsadj_ukgas.x11";
    x11_program_request request;
    request.program = "qsadj";
    // Adds a request for two tables to the stored options, with D11 before D10. The stored text
    // has to end with a newline, or NUMTBL would join its last line.
    request.option_text =
        ReadText(folder / "qsadj.opt") + "NUMTBL\n2\nTBL(1)\nD11\nTBL(2)\nD10\nTBLFMT\n(4F12.3)\n";
    request.data_text = ReadText(folder / "qsadj.dat");
    request.program_folders = {QUORIN_X11_PROGRAM_DIR};
    request.scratch_parent = root_ / "scratch";
    const x11_program_outcome outcome = RunX11Program(request);
    ASSERT_EQ(outcome.end, x11_run_end::x11_done) << outcome.console;

    const fs::path by_hand = root_ / "by_hand";
    fs::create_directory(by_hand);
    std::ofstream(by_hand / "qsadj.opt") << request.option_text;
    std::ofstream(by_hand / "qsadj.dat") << request.data_text;
    const std::string line = "cd '" + by_hand.string() + "' && '" +
                             (fs::path(QUORIN_X11_PROGRAM_DIR) / "qsadj").string() +
                             "' > console.txt 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0);
    const std::string table = ReadText(by_hand / "qsadj.tbl");
    // Shows that the added table records took effect before the two runs are compared.
    EXPECT_NE(table.find("VERSION D11"), std::string::npos) << table;
    EXPECT_EQ(outcome.table_text, table);
    EXPECT_EQ(outcome.printout, ReadText(by_hand / "qsadj.out"));
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(X11ProgramsTest, RealProgramRejectsAndLeavesNoTable) {
    x11_program_request request;
    request.program = "qsadj";
    // Options for a single year together with an empty data file give the program nothing to read.
    request.option_text = "FMT\n1\nBEGYR\n2001\nLSTYR\n2001\n";
    request.data_text = "";
    request.program_folders = {QUORIN_X11_PROGRAM_DIR};
    request.scratch_parent = root_ / "scratch";
    const x11_program_outcome outcome = RunX11Program(request);
    // Accepts any end but x11_done, so the test does not depend on which exit status the program
    // picks.
    EXPECT_NE(outcome.end, x11_run_end::x11_done);
    EXPECT_EQ(outcome.table_text, "");
    EXPECT_TRUE(ScratchIsEmpty());
}
#endif

}  // namespace
}  // namespace quorin
