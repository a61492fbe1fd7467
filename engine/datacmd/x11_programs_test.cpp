#include "datacmd/x11_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorin {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for each test, holding stand-in programs and the scratch parent.
class X11ProgramsTest : public ::testing::Test {
  protected:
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
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }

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
    const Case cases[] = {
        {"done", "cat msadj.opt > msadj.tbl; echo printed > msadj.out; echo said",
         x11_run_end::x11_done, 0},
        {"rejected", "echo bad > msadj.out; exit 1", x11_run_end::x11_rejected, 1},
        {"singular", "exit 10", x11_run_end::x11_singular, 10},
        {"other status", "exit 3", x11_run_end::x11_failed, 3},
        {"no table file", "echo printed > msadj.out; exit 0", x11_run_end::x11_no_table_file, 0},
        {"killed", "kill -9 $$", x11_run_end::x11_failed, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProgram("msadj", c.body);
        const x11_program_outcome outcome = RunX11Program(Request("msadj"));
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.exit_status, c.status);
        EXPECT_FALSE(fs::exists(outcome.scratch_folder));
        EXPECT_TRUE(ScratchIsEmpty());
        if (c.end == x11_run_end::x11_done) {
            EXPECT_EQ(outcome.table_text, "FMT\n1\n");
            EXPECT_EQ(outcome.printout, "printed\n");
            EXPECT_EQ(outcome.console, "said\n");
        } else {
            EXPECT_EQ(outcome.table_text, "");
        }
    }
}

TEST_F(X11ProgramsTest, ScratchFolderIsPrivateAndHoldsOnlyTheRunsFiles) {
    WriteProgram("qsadj", "stat -c %a . > qsadj.tbl; ls >> qsadj.tbl; cat qsadj.dat >> qsadj.tbl");
    const x11_program_outcome outcome = RunX11Program(Request("qsadj"));
    ASSERT_EQ(outcome.end, x11_run_end::x11_done);
    EXPECT_EQ(outcome.table_text, "700\nconsole.txt\nqsadj.dat\nqsadj.opt\nqsadj.tbl\ndata\n");
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(X11ProgramsTest, TimeLimitStopsTheProgramAndRemovesTheFolder) {
    WriteProgram("msadj", "echo started > msadj.out; exec sleep 30");
    x11_program_request request = Request("msadj");
    request.time_limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    const x11_program_outcome outcome = RunX11Program(request);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(outcome.end, x11_run_end::x11_timed_out);
    EXPECT_EQ(outcome.printout, "started\n");
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(X11ProgramsTest, MissingProgramIsNotRunFromTheCurrentFolderOrByPath) {
    x11_program_request request = Request("msadj");
    EXPECT_EQ(RunX11Program(request).end, x11_run_end::x11_no_program);
    // A name with a folder in it is never taken as a path.
    request.program = "../bin/msadj";
    WriteProgram("msadj", "exit 0");
    EXPECT_EQ(RunX11Program(request).end, x11_run_end::x11_no_program);
    EXPECT_TRUE(ScratchIsEmpty());
    // A file without execute permission is no program.
    fs::permissions(root_ / "bin" / "msadj", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(FindX11Program("msadj", {root_ / "bin"}), root_ / "bin" / "msadj");
}

#if defined(QUORIN_X11_PROGRAM_DIR) && defined(QUORIN_X11_CASES_DIR)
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
    EXPECT_NE(table.find("VERSION D11"), std::string::npos) << table;
    EXPECT_EQ(outcome.table_text, table);
    EXPECT_EQ(outcome.printout, ReadText(by_hand / "qsadj.out"));
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(X11ProgramsTest, RealProgramRejectsAndLeavesNoTable) {
    x11_program_request request;
    request.program = "qsadj";
    request.option_text = "FMT\n1\nBEGYR\n2001\nLSTYR\n2001\n";
    request.data_text = "";
    request.program_folders = {QUORIN_X11_PROGRAM_DIR};
    request.scratch_parent = root_ / "scratch";
    const x11_program_outcome outcome = RunX11Program(request);
    EXPECT_NE(outcome.end, x11_run_end::x11_done);
    EXPECT_EQ(outcome.table_text, "");
    EXPECT_TRUE(ScratchIsEmpty());
}
#endif

}  // namespace
}  // namespace quorin
