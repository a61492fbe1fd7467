// The background runner without its window: the folder part and the search for a command file,
// the log lines, command-line runs through the real engine, the command texts read and written,
// the scratch command file and the recent-file list.
#include "utils/bquor32/background_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "dialogs/zolt32d/zolt32d_test_util.h"

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;
using dialogs::testing::ReadAll;

// Checks the runner's work without a window against real files, a real log and, in some cases, the
// real engine. The fixture's folder_ and work_ hold the inputs that this helper writes, making the
// parent folders on the way. RunCommandLine is judged by its exit status and by the log lines that
// LogMessages reads back, with the stored AutoStart setting compared where a session matters. The
// closing tests turn to the recent-file list, in memory and through its settings file.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Environment variables belong to the whole process, so the search tests' changes to PATH and
// APATH would reach later tests. SetUp keeps both values and TearDown puts them back.
class BackgroundRunnerTest : public dialogs::testing::DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        for (const char* name : {"PATH", "APATH"}) {
            const char* value = std::getenv(name);
            // getenv gives null for an unset name, and a std::string cannot be built from that, so
            // "" stands in. A variable that was unset therefore comes back set but empty. The
            // value is copied because a later setenv may overwrite what getenv pointed at.
            saved_.emplace_back(name, value != nullptr ? value : "");
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
        DialogsTest::TearDown();
    }
    std::string Log() { return Scratch(BackgroundLogName); }
    // Turns the log into short strings that one comparison can check for text, order and failure
    // mark together: a line ending in " ** Cannot find missing" becomes "!Cannot find missing",
    // while a line with four blanks gives its message alone.
    std::vector<std::string> LogMessages() {
        // Each line: a date and time, " ** " or four blanks, the message.
        static const std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)( \*\* |    )(.*))");
        std::vector<std::string> messages;
        std::istringstream in(Log());
        for (std::string text; std::getline(in, text);) {
            std::smatch match;
            if (!std::regex_match(text, match, line)) {
                // ADD_FAILURE records the bad line without ending the test, so the lines after it
                // are still read.
                ADD_FAILURE() << "log line out of layout: [" << text << "]";
                continue;
            }
            // The match points into text, so the message is copied out before the next getline
            // overwrites it.
            messages.push_back((match[2] == " ** " ? "!" : "") + match[3].str());
        }
        return messages;
    }

    std::vector<std::pair<std::string, std::string>> saved_;
};

// A separator after the folder is dropped unless it is the root itself: "C:\a\job.cmd" gives
// "C:\a", but "C:\job.cmd" keeps "C:\", since "C:" alone means the current folder of that drive.
// In the same way "/job.cmd" gives "/", because an empty result means a bare name.
TEST(CommandDirectoryPart, TakesTheFolderAsAWindowsPathIsRead) {
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"job.cmd", ""},          {"C:job.cmd", "C:"},
        {"C:\\job.cmd", "C:\\"},  {"C:\\a\\job.cmd", "C:\\a"},
        {"\\job.cmd", "\\"},      {"/job.cmd", "/"},
        {"jobs/job.cmd", "jobs"}, {"/srv/jobs/job", "/srv/jobs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandDirectoryPart(c.name), c.folder) << c.name;
}

// PATH is split at ";" here and APATH at ":", and each begins with a folder that does not exist,
// which the search must pass over. The PATH entry stands in quotes that have to be stripped, and
// its folder name contains a blank.
TEST_F(BackgroundRunnerTest, FindsTheFileHereThenInTheProgramFolderThenAlongPathAndApath) {
    const fs::path program = folder_ / "program";
    const fs::path on_path = folder_ / "on path";
    const fs::path on_apath = folder_ / "on_apath";
    WriteFile(work_ / "here.cmd", "");
    WriteFile(program / "prog.cmd", "");
    WriteFile(on_path / "path.cmd", "");
    WriteFile(on_apath / "apath.cmd", "");
    // A second prog.cmd at the end of the search order: the expected result below is the program
    // folder's copy, which proves that the earlier place wins.
    WriteFile(on_apath / "prog.cmd", "");
    ::setenv("PATH", ("/nowhere;\"" + on_path.string() + "\"").c_str(), 1);
    ::setenv("APATH", ("/nowhere:" + on_apath.string()).c_str(), 1);
    const std::string folder = program.string() + "/";

    EXPECT_EQ(FindCommandFile("here.cmd", folder), (work_ / "here.cmd").string());
    EXPECT_EQ(FindCommandFile("prog.cmd", folder), (program / "prog.cmd").string());
    EXPECT_EQ(FindCommandFile("path.cmd", folder), (on_path / "path.cmd").string());
    EXPECT_EQ(FindCommandFile("apath.cmd", folder), (on_apath / "apath.cmd").string());
    EXPECT_EQ(FindCommandFile("none.cmd", folder), "");
    // A name with a folder is looked for there alone.
    EXPECT_EQ(FindCommandFile("sub/apath.cmd", folder), "");
    EXPECT_EQ(FindCommandFile((on_path / "path.cmd").string(), folder),
              (on_path / "path.cmd").string());
}

// Inside the quotes a blank is harmless, but a quote would close the path early. The first refused
// path would give Obey <Echo> "/tmp/a";STOP;".cmd"; and so run STOP as a command of its own.
TEST(ObeyCommandFor, QuotesAPathAndRefusesOneThatWouldEndTheCommand) {
    EXPECT_EQ(ObeyCommandFor("/srv/jobs/daily run.cmd"),
              "Obey <Echo> \"/srv/jobs/daily run.cmd\";");
    for (const char* path : {"/tmp/a\";STOP;\".cmd", "/tmp/a;b.cmd", "/tmp/a\nSTOP.cmd"})
        EXPECT_EQ(ObeyCommandFor(path), "") << path;
}

TEST_F(BackgroundRunnerTest, ClearEmptiesTheLogInAnyCaseAndWritesNothingWithoutALog) {
    // With no log to empty, the run still counts as done but must not create one just to note the
    // clearing.
    EXPECT_EQ(RunCommandLine("clear", ""), 0);
    EXPECT_FALSE(ScratchExists(BackgroundLogName));
    for (const char* word : {"clear", "Clear", "CLEAR"}) {
        LogLine(SetLogPath(), "old line", false);
        EXPECT_EQ(RunCommandLine(word, ""), 0);
        // Exactly one line may remain: the old line is gone, and so is the "Clear" line left by
        // the round before.
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"Clear " + SetLogPath()}) << word;
    }
}

TEST_F(BackgroundRunnerTest, AFileNotFoundIsLoggedAndOpensNoSession) {
    ::setenv("PATH", "", 1);
    // PATH is emptied first so that nothing installed on the machine can answer to the name. The
    // log repeats the argument as it was given, with no extension added.
    EXPECT_EQ(RunCommandLine("missing", ""), 2);
    EXPECT_EQ(RunCommandLine("sub/missing.job", ""), 2);
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{"!Cannot find missing", "!Cannot find sub/missing.job"}));
    // No AutoStart entry has appeared in the settings, which shows that the run ended at the
    // search, before any login.
    EXPECT_EQ(Login(BackgroundAppName, "Login", "AutoStart"), "<none>");
}

// The argument "daily" has no extension, yet daily.cmd is found and logged by its full path. The
// login starts with AutoStart at 0, and the same 0 must be there after the run.
TEST_F(BackgroundRunnerTest, RunsAFileOnTheRealEngineAndPutsAutoStartBack) {
    WriteLogin(BackgroundAppName, 0);
    WriteFile(work_ / "daily.cmd",
              "SET FREQUENCY ANNUAL;\nSET PERIOD 2000 2002;\nSERIES DAILYX = 1, 2, 3;\n");
    EXPECT_EQ(RunCommandLine("daily", ""), 0);
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{"Completed " + (work_ / "daily.cmd").string()});
    EXPECT_EQ(Login(BackgroundAppName, "Login", "AutoStart"), "0");
    // The series went into the engine's WORK bank in its working folder.
    EXPECT_NE(ReadAll(work_ / "WORK.BNK").find("DAILYX"), std::string::npos);
}

// The file exists, so the search succeeds and the refusal comes later, from the ";" in its
// folder's name. That is why the log says that the commands failed and not that the file cannot be
// found.
TEST_F(BackgroundRunnerTest, APathThatWouldAddCommandsIsNeverSent) {
    WriteLogin(BackgroundAppName, 1);
    const fs::path sneaky = work_ / "a;STOP";
    WriteFile(sneaky / "job.cmd", "SERIES SNEAKY = 1;\n");
    EXPECT_EQ(RunCommandLine((sneaky / "job.cmd").string(), ""), 2);
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{"!Commands failed for " + (sneaky / "job.cmd").string()});
    EXPECT_EQ(Login(BackgroundAppName, "Login", "AutoStart"), "1");
}

TEST_F(BackgroundRunnerTest, AnEngineThatCannotStartIsLogged) {
    WriteLogin(BackgroundAppName, 0, 0, (folder_ / "no-such-engine").string());
    WriteFile(work_ / "job.cmd", "SERIES X = 1;\n");
    // The answers are set up before the run because RunCommandLine does not return while a box or
    // the connect form is waiting. Cancel on that form gives up the login.
    driver().AnswerBox(platform::AnswerOk, "Connect failed.");
    driver().OnModal("frmConnect",
                     [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    EXPECT_EQ(RunCommandLine("job.cmd", ""), 2);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"!Cannot start the Quorin Server"});
    EXPECT_EQ(Login(BackgroundAppName, "Login", "AutoStart"), "0");
}

TEST_F(BackgroundRunnerTest, CommandTextsAreReadWithCrLfAndReplacedOnlyWhenWhole) {
    const fs::path file = work_ / "job.cmd";
    // One line ends in CR LF and the other in LF alone. Both must come back with a single CR LF,
    // without a doubled CR on the first.
    WriteFile(file, "SERIES A = 1;\r\nPRINT A;\n");
    std::string text;
    ASSERT_TRUE(ReadCommandText(file.string(), text));
    EXPECT_EQ(text, "SERIES A = 1;\r\nPRINT A;\r\n");
    EXPECT_FALSE(ReadCommandText("", text));
    EXPECT_FALSE(ReadCommandText((work_ / "none.cmd").string(), text));

    ASSERT_TRUE(WriteCommandText(file.string(), "SERIES B = 2;\r\nPRINT B;"));
    // On disk the lines end in LF alone, and the last line gains the end that the text lacked.
    EXPECT_EQ(ReadAll(file), "SERIES B = 2;\nPRINT B;\n");
    EXPECT_FALSE(WriteCommandText(file.string(), ""));
    EXPECT_FALSE(WriteCommandText("", "PRINT B;"));
    EXPECT_FALSE(WriteCommandText((work_ / "no folder" / "x.cmd").string(), "PRINT B;"));
    EXPECT_EQ(ReadAll(file), "SERIES B = 2;\nPRINT B;\n");
    // The new text is first written to a file beside the target. A name containing "job.cmd." with
    // the second dot would be such a file left behind; job.cmd itself does not match.
    for (const auto& entry : fs::directory_iterator(work_))
        EXPECT_EQ(entry.path().filename().string().find("job.cmd."), std::string::npos);
}

TEST_F(BackgroundRunnerTest, TheScratchCommandFileIsMadeAfreshNeverThroughALink) {
    const fs::path victim = work_ / "victim.txt";
    WriteFile(victim, "keep");
    // The first call serves to learn the scratch path. A link to the victim then takes its place,
    // so a second call that simply opened the path would write "PRINT B;" into victim.txt.
    const std::string first = WriteTempCommandFile("PRINT A;");
    ASSERT_FALSE(first.empty());
    fs::remove(first);
    fs::create_symlink(victim, first);
    const std::string path = WriteTempCommandFile("PRINT B;");
    ASSERT_EQ(path, first);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadAll(path), "PRINT B;\n");
    EXPECT_EQ(ReadAll(victim), "keep");
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &info), 0);
    // The mask drops the file-type bits, leaving the permissions: everything for the owner,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A new path pushes the rest down one place, so "e" drops "a" off the end. A known path moves up
// and only the entries before it shift: "c" in e, d, c, b gives c, e, d, b. Case counts, so "C" is
// a new path beside "c" and costs the list its last entry, "d".
TEST(RecentFiles, AddMovesAPathFirstAndKeepsFourWithoutRepeats) {
    RecentFiles recent;
    for (const char* path : {"a", "b", "c", "d", "e"})
        recent.Add(path);
    EXPECT_EQ(recent.entries, (std::array<std::string, 4>{"e", "d", "c", "b"}));
    recent.Add("c");
    EXPECT_EQ(recent.entries, (std::array<std::string, 4>{"c", "e", "d", "b"}));
    recent.Add("c");
    EXPECT_EQ(recent.entries, (std::array<std::string, 4>{"c", "e", "d", "b"}));
    recent.Add("b");
    EXPECT_EQ(recent.entries, (std::array<std::string, 4>{"b", "c", "e", "d"}));
    recent.Add("C");
    EXPECT_EQ(recent.entries, (std::array<std::string, 4>{"C", "b", "c", "e"}));
}

// The digit is the slot's index plus one. An empty slot gives the digit alone, without a trailing
// blank.
TEST(RecentFiles, MenuCaptionsShowTheFileNameAlone) {
    RecentFiles recent;
    recent.entries = {"C:\\jobs\\daily.cmd", "/srv/jobs/weekly.cmd", "here.cmd", ""};
    EXPECT_EQ(recent.MenuCaption(0), "&1 daily.cmd");
    EXPECT_EQ(recent.MenuCaption(1), "&2 weekly.cmd");
    EXPECT_EQ(recent.MenuCaption(2), "&3 here.cmd");
    EXPECT_EQ(recent.MenuCaption(3), "&4");
}

TEST_F(BackgroundRunnerTest, TheRecentListIsKeptInTheSettingsFileAndRepeatsCollapse) {
    const std::string settings = (folder_ / "config" / "Veltran" / "BQUORIN.INI").string();
    fs::create_directories(folder_ / "config" / "Veltran");
    // File3 repeats File1 and is dropped, so File4 moves up to the third slot with the blanks
    // around it trimmed, and the fourth is left empty.
    WriteFile(settings, "[Files]\nFile1=/a.cmd\nFile2=/b.cmd\nFile3=/a.cmd\nFile4=  /c.cmd \n");
    RecentFiles recent;
    recent.Load(BackgroundSettingsFile);
    EXPECT_EQ(recent.entries, (std::array<std::string, 4>{"/a.cmd", "/b.cmd", "/c.cmd", ""}));
    recent.Add("/d.cmd");
    recent.Save(BackgroundSettingsFile);
    // A second object reads the file, so the check covers what Save wrote and not what the first
    // list still holds in memory.
    RecentFiles again;
    again.Load(BackgroundSettingsFile);
    EXPECT_EQ(again.entries, (std::array<std::string, 4>{"/d.cmd", "/a.cmd", "/b.cmd", "/c.cmd"}));
}

}  // namespace
}  // namespace quorin::utils
