// The command line of msadj and qsadj: the usage text and the arguments they refuse.
#include "seasonal/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "seasonal/run_driver.h"
#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::RunFolder;

struct command_line {
    int status = -1;
    std::string out;
    std::string err;
};

command_line Call(const ProgramTraits& program, const std::vector<const char*>& arguments,
                  const RunFolder& folder) {
    std::ostringstream out, err;
    command_line result;
    result.status = RunSeasonalCommandLine(program, arguments, folder.path(), out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Asked for help, each program says how to call it, names its own files, keywords and data
// layouts, runs nothing and ends with status 0.
TEST(SeasonalUsage, HelpShowsTheFilesKeywordsAndLayoutsOfEachProgram) {
    struct help_case {
        const ProgramTraits* program;
        const char* argument;
        std::vector<std::string> shown;
    };
    const help_case cases[] = {
        {&ProgramTraits::monthly_program(),
         "--help",
         {"Usage: msadj [--help]", "msadj.opt", "msadj.dat", "msadj.out", "msadj.err", "msadj.tbl",
          "FMT", "SER", "BEGYR", "LSTYR", "NUMTBL", "TBL(1)", "HOLDAY", "PTDWT(1)", "TD ",
          "12 values of 6 columns", "(12F9.3)"}},
        {&ProgramTraits::quarterly_program(),
         "-h",
         {"Usage: qsadj [--help]", "qsadj.opt", "qsadj.dat", "qsadj.out", "qsadj.err", "qsadj.tbl",
          "FMT", "SER", "BEGYR", "TREND", "4 values of 18 columns", "(4F9.3)"}},
    };
    for (const help_case& c : cases) {
        RunFolder folder;
        const command_line result = Call(*c.program, {c.argument}, folder);
        EXPECT_EQ(result.status, kRunCompleted);
        EXPECT_EQ(result.err, "");
        for (const std::string& text : c.shown)
            EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
        EXPECT_FALSE(folder.exists(std::string(c.program->error_file)));
    }
}

// A word the program does not know is refused before anything is read or written.
TEST(SeasonalUsage, AnUnknownArgumentIsRefused) {
    RunFolder folder;
    const command_line result = Call(ProgramTraits::monthly_program(), {"msadj.opt"}, folder);
    EXPECT_EQ(result.status, kRunRejected);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "msadj: unknown argument msadj.opt; msadj --help shows how to call it\n");
}

}  // namespace
}  // namespace quorin::seasonal
