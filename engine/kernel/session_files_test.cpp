/*
 * Checks the nesting of OBEY files, the search for start-up files and the writing of options files
 * against real files on disk. The fixture makes a fresh temporary folder the current one for each
 * test and starts the units anew. A typical test writes a file, builds a filename with Named,
 * opens or writes it through the unit, and then looks at the input depth, the next token, the
 * reported message or the bytes left in the folder. TearDown pops the sources still open before it
 * removes the folder and puts PATH and APATH back.
 */
#include "kernel/session_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/machine.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Each test runs in a folder of its own, with the kernel and scanner units started afresh
// and no PATH or APATH of the machine in the way.
class SessionFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/quorin-obey-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(folder_);
        // Both variables are recorded before the lines below change them.
        SaveVariable("PATH", path_);
        SaveVariable("APATH", apath_);
        ::unsetenv("APATH");
        ::setenv("PATH", "", 1);
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        InitDriveTable();
        InitSessionFiles();
        InitProductIdentity();
    }
    void TearDown() override {
        // Unwinds however many sources a test left open, such as the twenty of the nesting test.
        while (!InputIsConsole() || InputState.top != nullptr)
            PopInputSource();
        // The process moves out of the folder before the folder is removed.
        fs::current_path(previous_);
        fs::remove_all(folder_);
        RestoreVariable("PATH", path_);
        RestoreVariable("APATH", apath_);
    }

    // The flag tells an unset variable from one set to an empty text, so that RestoreVariable can
    // unset it again. The value is copied at once because a later setenv may change what getenv
    // pointed to.
    static void SaveVariable(const char* name, std::pair<bool, std::string>& saved) {
        const char* value = std::getenv(name);
        saved = {value != nullptr, value != nullptr ? value : ""};
    }
    static void RestoreVariable(const char* name, const std::pair<bool, std::string>& saved) {
        if (saved.first) {
            ::setenv(name, saved.second.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    static void WriteFile(const fs::path& path, const std::string& text) {
        // A bare name such as S.OPT has an empty parent path; "." stands in for it.
        fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // A file that cannot be opened reads as an empty text, just like an empty file. The test of
    // several writers relies on this in its first round, where S.OPT does not exist until a writer
    // closes.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Drive and directory stay at their defaults, so a test that wants a certain folder sets the
    // directory itself.
    static filename Named(const std::string& name, const char* extension) {
        filename file;
        file.name = name;
        file.extension = MakeName16(extension);
        return file;
    }

    fs::path folder_;
    fs::path previous_;
    std::pair<bool, std::string> path_;
    std::pair<bool, std::string> apath_;
    fixture::ScreenCapture screen_;
    fixture::MessageKeys messages_;
};

// Whatever bytes a stored text holds, reading it back from a command file gives the same
// bytes: every character the input reader acts on is escaped. A line end cannot stand inside
// a line of a command file; no text read from lines holds one.
TEST_F(SessionFilesTest, StoredTextReadBackFromAnObeyFileIsTheSameBytes) {
    // Bytes 1 to 255 without the line end: 254 characters in one text.
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != '\n') all.push_back(static_cast<char>(b));
    // After the full set, the short cases put single characters and pairs at the start, middle or
    // end of a text, where one escape could run into the next character or the closing quote.
    const std::string cases[] = {all,   "\"",    "~",   "!rest",        "#name",     "a^b",
                                 "a|b", "a||^b", "~\\", "\xFC\xFD\xFE", "plain text"};
    for (const std::string& text : cases) {
        WriteFile("T.CMD", StoredQuotedText(text) + "\n");
        // The token checked in the previous case was not marked as consumed, so the scanner starts
        // anew before the next file is read.
        fixture::StartScannerUnits();
        filename file = Named("T", "CMD");
        ASSERT_TRUE(OpenObeyFile(file));
        token_type& token = fixture::Next();
        EXPECT_EQ(token.kind, TokQuoted);
        EXPECT_EQ(TextToString(tokenBuffer.quoted), text) << StoredQuotedText(text);
        EXPECT_EQ(messages_.LastError(), "");
        while (!InputIsConsole() || InputState.top != nullptr)
            PopInputSource();
    }
}

TEST_F(SessionFilesTest, TwentyObeyFilesNestAndTheTwentyFirstIsRefused) {
    WriteFile("N.CMD", "! nothing\n");
    // The same file is opened every time, which shows that the limit counts open sources and not
    // different files.
    for (int depth = 1; depth <= MaxObeyDepth; ++depth) {
        filename file = Named("N", "CMD");
        ASSERT_TRUE(OpenObeyFile(file)) << depth;
        EXPECT_EQ(ObeyDepth(), depth);
    }
    filename file = Named("N", "CMD");
    EXPECT_FALSE(OpenObeyFile(file));
    EXPECT_EQ(messages_.LastError(), "BADOBEY");
    EXPECT_EQ(ObeyDepth(), MaxObeyDepth) << "the other files stay open";
}

TEST_F(SessionFilesTest, MissingObeyFileLeavesTheInputAsItWasWithoutAMessage) {
    filename file = Named("NONE", "CMD");
    // A missing file and a full stack both give false; the message is what tells them apart,
    // BADOBEY for the full stack and none here.
    EXPECT_FALSE(OpenObeyFile(file));
    EXPECT_TRUE(InputIsConsole());
    EXPECT_EQ(ObeyDepth(), 0);
    EXPECT_EQ(messages_.LastError(), "");
}

// A start-up file runs every command it holds: one lying in a folder of PATH is never run.
TEST_F(SessionFilesTest, StartUpFilesAreLookedForOnlyInTheChosenPlaces) {
    WriteFile("bin/PROFILE.CMD", "! from a program folder\n");
    ::setenv("PATH", (folder_ / "bin").c_str(), 1);
    // This overload returns nothing, so the depth shows whether a file was taken.
    OpenObeyFile("PROFILE", "CMD", MakeKey8("PROFFILE"));
    EXPECT_EQ(ObeyDepth(), 0) << "PATH is not searched";

    ::setenv("APATH", (folder_ / "bin").c_str(), 1);
    OpenObeyFile("PROFILE", "CMD", MakeKey8("PROFFILE"));
    EXPECT_EQ(ObeyDepth(), 1) << "APATH is searched";
    PopInputSource();
    ::unsetenv("APATH");

    // APATH is unset and the earlier source popped, so a depth of 1 can come only from this
    // setting. The folder is relative to the current one.
    Output.settings.PATH = "bin";
    OpenObeyFile("PROFILE", "CMD", MakeKey8("PROFFILE"));
    EXPECT_EQ(ObeyDepth(), 1) << "the FILE PATH setting is searched";
    PopInputSource();
    Output.settings.PATH.clear();

    WriteFile("PROFILE.CMD", "! here\n");
    // Under a umask of 002 the stream would create the file as 0664, and a file its group may
    // write is passed over.
    ASSERT_EQ(::chmod("PROFILE.CMD", 0644), 0) << "whatever the umask, only we may write it";
    OpenObeyFile("PROFILE", "CMD", MakeKey8("PROFFILE"));
    ASSERT_EQ(ObeyDepth(), 1) << "the current folder is searched";
    // An empty directory stands for the current folder; a copy found along a path carries that
    // folder's name.
    EXPECT_EQ(InputState.top->file.directory, "");
}

struct startup_file_case {
    const char* name;
    const char* file;       // PROFILE or QUORIN
    const char* extension;  // CMD or OPT
    // Set with chmod after the file is written, so the umask has no part in it.
    mode_t mode;
    bool other_owner;
    bool taken;
};

class StartupFileOwnership : public SessionFilesTest,
                             public ::testing::WithParamInterface<startup_file_case> {};

// A start-up file in the current folder runs its commands as ours: it is taken only when it
// is ours and no one else may write it. Otherwise it is passed over with a message, and the
// search goes on along APATH.
TEST_P(StartupFileOwnership, DecidesWhetherTheFileInTheCurrentFolderIsTaken) {
    const startup_file_case& c = GetParam();
    const std::string leaf = std::string(c.file) + "." + c.extension;
    WriteFile(leaf, "! here\n");
    // The second copy gives the search somewhere to go on to. The depth is 1 in either outcome,
    // and the directory tells which copy was opened.
    WriteFile("safe/" + leaf, "! along APATH\n");
    ::setenv("APATH", (folder_ / "safe").c_str(), 1);
    ASSERT_EQ(::chmod(leaf.c_str(), c.mode), 0);
    if (c.other_owner) {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
        // The test runs as root here, so an owner other than 0 makes the file another user's.
        ASSERT_EQ(::chown(leaf.c_str(), 65534, 65534), 0);
    }
    screen_.clear();
    OpenObeyFile(c.file, c.extension, MakeKey8("PROFFILE"));
    ASSERT_EQ(ObeyDepth(), 1);
    EXPECT_EQ(InputState.top->file.directory,
              c.taken ? std::string() : (folder_ / "safe").string() + "/");
    const bool told = screen_.str().find(leaf) != std::string::npos;
    EXPECT_EQ(told, !c.taken) << screen_.str();
    EXPECT_EQ(messages_.First(), c.taken ? "" : "NOTOWNED");
}

// The refused modes differ from accepted ones by one write bit: 0664 is 0644 plus 020, 0646 is
// 0644 plus 002, and 0620 is 0600 plus 020. The rows with another owner keep an accepted mode, so
// ownership alone decides them.
INSTANTIATE_TEST_SUITE_P(
    Modes, StartupFileOwnership,
    ::testing::Values(
        startup_file_case{"OursReadWrite", "PROFILE", "CMD", 0644, false, true},
        startup_file_case{"OursReadOnly", "PROFILE", "CMD", 0400, false, true},
        startup_file_case{"GroupWritable", "PROFILE", "CMD", 0664, false, false},
        startup_file_case{"WorldWritable", "PROFILE", "CMD", 0646, false, false},
        startup_file_case{"AnotherUsers", "PROFILE", "CMD", 0644, true, false},
        startup_file_case{"OptionsFileOurs", "QUORIN", "OPT", 0600, false, true},
        startup_file_case{"OptionsFileGroupWritable", "QUORIN", "OPT", 0620, false, false},
        startup_file_case{"OptionsFileAnotherUsers", "QUORIN", "OPT", 0600, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionFilesTest, OptionsFileWithNothingAskedHoldsNoLineAndReplacesTheOldOne) {
    WriteFile("S.OPT", "SET REPORT PLACES 4;\n");
    filename file = Named("S", "OPT");
    ASSERT_TRUE(WriteOptionsFile(file, false, false, false));
    EXPECT_EQ(ReadFile("S.OPT"), "");
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "S.OPT") << "no temporary file is left";
}

TEST_F(SessionFilesTest, OptionsFileIsWrittenSoTheNextStartTakesItWhateverTheUmask) {
    WriteFile("S.OPT", "SET REPORT PLACES 4;\n");
    // The old file is writable by others, so a writer that carried its mode over to the new file
    // would fail the check below.
    fs::permissions(folder_ / "S.OPT", fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::add);
    for (const mode_t mask : {mode_t{002}, mode_t{000}, mode_t{022}}) {
        // The umask belongs to the whole process. It is put back before the ASSERT, which leaves
        // the test at once when it fails.
        const mode_t old = ::umask(mask);
        filename file = Named("S", "OPT");
        const bool written = WriteOptionsFile(file, false, false, false);
        ::umask(old);
        ASSERT_TRUE(written) << "umask " << mask;
        EXPECT_TRUE(OwnedByUserAlone((fs::path(folder_) / "S.OPT").string())) << "umask " << mask;
    }
}

TEST_F(SessionFilesTest, WritersReplacingOneFileAtOnceEachSucceedAndTheLastLeavesItWhole) {
    // Engines that stop together in one folder: each writer opens before any closes.
    for (const bool there_before : {false, true}) {
        if (there_before) WriteFile("S.OPT", "SET REPORT PLACES 4;\n");
        // Held by pointer, so that a growing vector does not move a text_file that is already
        // open.
        std::vector<std::unique_ptr<text_file>> writers;
        for (int i = 0; i < 3; ++i) {
            writers.push_back(std::make_unique<text_file>());
            filename file = Named("S", "OPT");
            ASSERT_EQ(ReplaceTextFile(*writers.back(), file), 0) << i;
            ASSERT_EQ(WriteTextLine(*writers.back(), "writer " + std::to_string(i)), 0);
        }
        EXPECT_EQ(ReadFile("S.OPT"), there_before ? "SET REPORT PLACES 4;\n" : "")
            << "nothing shows before a writer closes";
        // The writers close in the order 0, 1, 2 and each close replaces the file, so the text of
        // writer 2 remains.
        for (auto& writer : writers)
            EXPECT_EQ(CloseTextFile(*writer), 0);
        EXPECT_EQ(ReadFile("S.OPT"), "writer 2\n") << there_before;
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename(), "S.OPT") << "no temporary file is left";
        fs::remove(folder_ / "S.OPT");
    }
}

TEST_F(SessionFilesTest, AnOptionsFileThatMayNotBeWrittenStays) {
    if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind the superuser";
    WriteFile("S.OPT", "SET REPORT PLACES 4;\n");
    // The folder itself stays writable. Renaming a new file over the old one would be allowed by
    // the system, so the refusal has to come from a look at the old file's own mode.
    fs::permissions(folder_ / "S.OPT", fs::perms::owner_read, fs::perm_options::replace);
    filename file = Named("S", "OPT");
    EXPECT_FALSE(WriteOptionsFile(file, false, false, false));
    EXPECT_EQ(ReadFile("S.OPT"), "SET REPORT PLACES 4;\n");
}

TEST_F(SessionFilesTest, OptionsFileInAMissingFolderIsNotWritten) {
    filename file = Named("S", "OPT");
    file.directory = "nowhere/";
    EXPECT_FALSE(WriteOptionsFile(file, false, false, false));
    // The writer must not create the folder it was pointed at.
    EXPECT_FALSE(fs::exists("nowhere"));
}

TEST_F(SessionFilesTest, SessionOptionsFileIsTheProductWordInTheOptionsFolder) {
    // The blanks around the folder are dropped and the missing closing slash is added.
    SessionFiles.stop.OPTDIR = "  /some/folder  ";
    filename file = SessionOptionsFile();
    EXPECT_EQ(file.directory, "/some/folder/");
    EXPECT_EQ(file.name, "QUORIN");
    EXPECT_EQ(TrimName(file.extension), "OPT");
}

}  // namespace
}  // namespace quorin
