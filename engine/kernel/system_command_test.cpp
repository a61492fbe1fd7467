// The commands that run other programs: the status of a shell command, and SYSTEM over
// whole sessions.
#include "kernel/system_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/console_test_util.h"

namespace quorin {
namespace {

// The status travels through the engine's 16-bit status and comes back as an unsigned number, so
// an exit code of 3 must read as exactly 3.
TEST(RunSystemCommand, GivesTheStatusAsAnUnsignedNumber) {
    EXPECT_EQ(RunSystemCommand("exit 0"), 0);
    EXPECT_EQ(RunSystemCommand("exit 3"), 3);
}

class SystemCommands : public fixture::SessionFolderTest {
  protected:
    static std::string Run(std::string input) { return fixture::RunSession(std::move(input)); }
    // A file that was never written reads as an empty string, so a command that did not run shows
    // up as a mismatch in the caller's comparison.
    static std::string FileText(const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The statuses shown after RETCODE, in order.
    static std::vector<long> Statuses(const std::string& out) {
        std::vector<long> found;
        // Each search resumes one character past the last hit, and the number is read from seven
        // characters on, the length of the word RETCODE.
        for (std::size_t at = out.find("RETCODE"); at != std::string::npos;
             at = out.find("RETCODE", at + 1)) {
            std::istringstream rest(out.substr(at + 7));
            long status = -1;
            rest >> status;
            found.push_back(status);
        }
        return found;
    }
};

TEST_F(SystemCommands, SystemShowsANonZeroStatusAndDoesNotFail) {
    const std::string out = Run("SYSTEM 'exit 3';\nSYSTEM 'exit 0';\nSTOP;\n");
    // Two commands ran but one number is expected, because ReportStatus returns early for 0.
    EXPECT_EQ(Statuses(out), std::vector<long>{3}) << "status 0 writes nothing\n" << out;
    EXPECT_EQ(out.find("SYSTEM 'exit"), std::string::npos) << "no command failed\n" << out;
}

TEST_F(SystemCommands, SystemRunsTheLineThroughTheShell) {
    Run("SYSTEM 'echo one > out.txt; echo $((6 * 7)) >> out.txt';\nSTOP;\n");
    EXPECT_EQ(FileText("out.txt"), "one\n42\n");
}

// Each bad command is followed by a good one that appends a line, so a file holding exactly one
// "after" proves that the session went on.
TEST_F(SystemCommands, ErrorsInTheGroupAndTheCommandAfterThem) {
    struct Case {
        const char* first;
        const char* key;
    };
    const Case cases[] = {
        {"CALL;", "SORRY"},
        {"SYSTEM 'true' EXTRA;", "BADINPUT"},
    };
    for (const Case& c : cases) {
        const std::string out =
            Run(std::string(c.first) + "\nSYSTEM 'echo after >> out.txt';\nSTOP;\n");
        EXPECT_NE(out.find(std::string(" ** ") + c.key), std::string::npos) << out;
        EXPECT_EQ(FileText("out.txt"), "after\n") << c.first;
        // The next case appends to the same name, so the file must be gone before it starts.
        std::remove("out.txt");
    }
}

}  // namespace
}  // namespace quorin
