/*
 * Drives the output writer from the outside and compares, byte for byte, what reaches the screen,
 * the capture file, a pseudo-terminal or a pipe. A test sets fields of the shared Output, calls
 * ApplyOutputSettings where a setting has to take effect through it, writes, then reads the screen
 * text or closes the capture file and reads it from disk. The line flags can be set directly,
 * without applying. Settings, keyword tables, frequency, message source and console are
 * process-wide, so what a test changes there must be set up anew or put back before the next one.
 */
#include "kernel/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/word_tables.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// A text as a chain of chunks owned by the test.
class TestText {
  public:
    // The loop condition is i <= size, not i < size: a text of exactly TextChunkSize characters
    // gets a second chunk into which nothing is copied, and an empty text still gets one chunk.
    explicit TestText(std::string_view s) {
        // Always room for the closing 0 byte.
        for (std::size_t i = 0; i <= s.size(); i += TextChunkSize) {
            string_chunk_type& chunk = chunks_.emplace_back();
            // The element at size - 2 is the chunk added before this one. Its next is set only now
            // because the address did not exist earlier; the first chunk has no predecessor to
            // link.
            if (chunks_.size() > 1) chunks_[chunks_.size() - 2].next = &chunk;
            std::size_t n = std::min<std::size_t>(s.size() - i, TextChunkSize);
            std::copy_n(s.data() + i, n, chunk.text);
        }
    }
    // Valid only while this TestText lives. front() exists even for an empty text, since the
    // constructor's loop runs at least once.
    text_type get() { return &chunks_.front(); }

  private:
    // A deque, because adding at its end leaves the earlier elements where they are. A vector
    // would move them on growth and the next pointers would dangle.
    std::deque<string_chunk_type> chunks_;
};

// Binary mode keeps line ends and form feeds as written. A file that cannot be opened reads as an
// empty string, so comparing with "" would not tell a missing file from an empty one.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using fixture::ScreenCapture;

// Sets up the writer with a private temporary directory for the capture file. The tests compare
// the whole screen text, so nothing in SetUp may print.
class OutputWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartOutputUnits();
        fixture::ReadyForCommand();
        // ObjectNamesDropTheDefaultVersion depends on this: a version is left out of a name when
        // it equals the default of its type.
        Settings.session.default_versions.fill(MakeName16("NULL"));
        static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        // The date and period tests expect month words such as DEC, which the writer takes from
        // this table.
        for (int m = 0; m < 12; ++m)
            Keywords.keyword_table[KwMonths + m] = MakeName16(months[m]);
        Keywords.object_type_names.fill(BlankName16);
        Keywords.object_type_names[2] = MakeName16("SERIES");
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quorin-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        home = fs::current_path();
        // The directory is joined to the file name as it stands, so it carries its own closing
        // slash.
        Output.settings.TRANSPUT.directory = dir.string() + "/";
    }
    // The order matters: applying OFFLINE = false closes the capture file before its directory
    // goes, and the working directory returns home before remove_all, because a DIR test may have
    // left the process inside the tree.
    void TearDown() override {
        Output.settings.OFFLINE = false;
        ApplyOutputSettings();
        fs::current_path(home);
        fs::remove_all(dir);
    }

    // Opens the capture file as OFFLINE does.
    void GoOffline() {
        Output.settings.OFFLINE = true;
        ApplyOutputSettings();
        // A failed ASSERT leaves only this helper; the calling test runs on with the capture
        // closed.
        ASSERT_TRUE(Output.capture.open);
    }
    // What the capture file holds so far (the file is closed first).
    std::string Captured() {
        // Closing pushes any buffered text to disk before it is read. Capture stays off
        // afterwards, so a test that wants more must call GoOffline again. Only the default name
        // is read here; tests that rename TRANSPUT read their files themselves.
        Output.settings.OFFLINE = false;
        ApplyOutputSettings();
        return ReadFile(dir / "OFFLINE.LST");
    }

    ScreenCapture screen;
    fs::path dir;
    fs::path home;
};

TEST_F(OutputWriter, DefaultsAfterStart) {
    const cg_output_type& s = Output.settings;
    EXPECT_EQ(s.PAGE_WID, 79);
    EXPECT_EQ(s.PAGE_DEP, 22);
    EXPECT_EQ(s.CAPTURE, CaptureOutput);
    EXPECT_TRUE(s.MESSAGE);
    EXPECT_FALSE(s.OFFLINE);
    EXPECT_EQ(s.DIR, home.string());
    // SetUp pointed TRANSPUT at the temporary directory, so the defaults are asked for again
    // before TRANSPUT is checked; its directory must come back empty.
    OutputDefaults();
    EXPECT_EQ(Output.settings.TRANSPUT.name, "OFFLINE");
    EXPECT_EQ(Output.settings.TRANSPUT.extension, MakeName16("LST"));
    EXPECT_EQ(Output.settings.TRANSPUT.key, MakeKey8("TRANSPUT"));
    EXPECT_TRUE(Output.settings.TRANSPUT.directory.empty());
    EXPECT_TRUE(Output.line.capture_error);
    EXPECT_TRUE(Output.line.capture_message);
    EXPECT_FALSE(Output.line.capture_mute);
}

TEST_F(OutputWriter, MuteHidesOrdinaryOutputButNotMessagesOrErrors) {
    Output.settings.MUTE = true;
    ApplyOutputSettings();
    OutputLine("ordinary");
    // The flag holds for one line only, as the line end clears it, so each line sets its own.
    Output.line.message_line = true;
    OutputLine("message");
    Output.line.error_line = true;
    OutputLine("error");
    EXPECT_EQ(screen.str(), "message\nerror\n");
}

TEST_F(OutputWriter, MessageSettingHidesMessagesOnly) {
    // No ApplyOutputSettings follows: the writer must heed MESSAGE at the moment a line is
    // written, whereas the MUTE test applies its setting first.
    Output.settings.MESSAGE = false;
    Output.line.message_line = true;
    OutputLine("message");
    Output.line.error_line = true;
    OutputLine("error");
    OutputLine("ordinary");
    EXPECT_EQ(screen.str(), "error\nordinary\n");
}

TEST_F(OutputWriter, LineEndClearsTheErrorAndMessageFlags) {
    Output.line.error_line = true;
    Output.line.message_line = true;
    EndOutputLine();
    EXPECT_FALSE(Output.line.error_line);
    EXPECT_FALSE(Output.line.message_line);
}

// Checks the ranking of the switches: quiet_screen beats error_line, and forced_screen beats both
// quiet_screen and screen_mute. OutputString ends no line, so the flags set for the first piece
// still stand for the second.
TEST_F(OutputWriter, QuietAndForcedScreen) {
    Output.line.quiet_screen = true;
    Output.line.error_line = true;
    OutputString("hidden");
    Output.line.forced_screen = true;
    Output.line.screen_mute = true;
    OutputString("shown");
    EXPECT_EQ(screen.str(), "shown");
}

TEST_F(OutputWriter, ResetOutputModeRestoresTheScreenMute) {
    // Set on the line state alone while settings.MUTE stays false, so the reset has to bring back
    // false.
    Output.line.screen_mute = true;
    ResetOutputMode();
    EXPECT_FALSE(Output.line.screen_mute);
    OutputString("x");
    EXPECT_EQ(screen.str(), "x");
}

TEST_F(OutputWriter, OutputLineAlwaysIgnoresEverySwitch) {
    Output.line.screen_mute = true;
    Output.line.quiet_screen = true;
    OutputLineAlways("always");
    EXPECT_EQ(screen.str(), "always\n");
}

// The mute is passed over, not lifted: screen_mute is still true afterwards and the next line
// stays hidden.
TEST_F(OutputWriter, ExternalLinePassesTheScreenMuteForThatLineOnly) {
    Output.line.screen_mute = true;
    OutputExternalLine("from the link");
    OutputLine("after");
    EXPECT_EQ(screen.str(), "from the link\n");
    EXPECT_TRUE(Output.line.screen_mute);
}

TEST_F(OutputWriter, CaptureOutputTakesOrdinaryOutput) {
    GoOffline();
    OutputLine("first");
    // Applied while the file is open: the same file goes on and keeps "first", and only the
    // capture loses the second line, not the screen.
    Output.settings.capture_MUTE = true;
    ApplyOutputSettings();
    OutputLine("kept out");
    EXPECT_EQ(Captured(), "first\n");
    EXPECT_EQ(screen.str(), "first\nkept out\n");
}

TEST_F(OutputWriter, CaptureInputTakesOnlyEchoedLinesErrorsAndMessages) {
    Output.settings.CAPTURE = CaptureInput;
    // This is why the message line at the end is missing from the expected capture, while the
    // error line, whose switch keeps its default of true, is there.
    Output.settings.capture_MESSAGE = false;
    GoOffline();
    OutputLine("ordinary");
    Output.line.input_echo_line = true;
    OutputLine("| PRINT X");
    // Cleared by hand so that the error line below is judged by its own flag and not taken as an
    // echo.
    Output.line.input_echo_line = false;
    Output.line.error_line = true;
    OutputLine(" ** error");
    Output.line.message_line = true;
    OutputLine(" message");
    EXPECT_EQ(Captured(), "| PRINT X\n ** error\n");
}

TEST_F(OutputWriter, CaptureNeitherStillTakesEchoedLines) {
    Output.settings.CAPTURE = CaptureNeither;
    GoOffline();
    OutputLine("ordinary");
    Output.line.input_echo_line = true;
    OutputLine("| echo");
    Output.line.input_echo_line = false;
    EXPECT_EQ(Captured(), "| echo\n");
}

TEST_F(OutputWriter, OfflineToAMissingDirectoryGivesBadDump) {
    Output.settings.TRANSPUT.directory = (dir / "missing").string() + "/";
    Output.settings.OFFLINE = true;
    ApplyOutputSettings();
    EXPECT_FALSE(Output.capture.open);
    EXPECT_EQ(CommandStatus, 0);
    // With no message text the key itself is shown, padded to eight characters and followed by a
    // blank: BADDUMP has seven letters, hence two blanks before the line end.
    EXPECT_EQ(screen.str(), " ** BADDUMP  \n");
}

TEST_F(OutputWriter, OfflineWithADriveLetterGivesBadDump) {
    // With neither directory nor drive the file could be opened in the working directory, so the
    // drive letter is the only thing left that can make this fail.
    Output.settings.TRANSPUT.directory.clear();
    Output.settings.TRANSPUT.drive = 'C';
    Output.settings.OFFLINE = true;
    ApplyOutputSettings();
    EXPECT_FALSE(Output.capture.open);
    EXPECT_EQ(CommandStatus, 0);
}

// The stream that writes "old" lives in a block of its own, so it is closed and its text is on
// disk before the capture opens the same file. Captured closes the capture in between, so the
// second GoOffline opens it afresh, and without APPEND the old content is dropped.
TEST_F(OutputWriter, AppendKeepsWhatTheFileHeld) {
    { std::ofstream(dir / "OFFLINE.LST") << "old\n"; }
    Output.settings.APPEND = true;
    GoOffline();
    OutputLine("new");
    EXPECT_EQ(Captured(), "old\nnew\n");

    Output.settings.APPEND = false;
    GoOffline();
    OutputLine("fresh");
    EXPECT_EQ(Captured(), "fresh\n");
}

// Changing the name while capturing must close the first file and open the second in one
// ApplyOutputSettings call, each keeping only the lines written while it was open.
TEST_F(OutputWriter, RenamingTransputMovesTheCapture) {
    GoOffline();
    OutputLine("one");
    Output.settings.TRANSPUT.name = "OTHER";
    ApplyOutputSettings();
    ASSERT_TRUE(Output.capture.open);
    EXPECT_EQ(Output.capture.name.name, "OTHER");
    OutputLine("two");
    Output.settings.OFFLINE = false;
    ApplyOutputSettings();
    EXPECT_EQ(ReadFile(dir / "OFFLINE.LST"), "one\n");
    EXPECT_EQ(ReadFile(dir / "OTHER.LST"), "two\n");
}

// On Linux /dev/full can be opened, but each write to it fails for lack of space. The file must be
// found closed right after one OutputLine, so the failure has to surface while the line is written
// and not wait in a buffer until the close.
TEST_F(OutputWriter, FailedCaptureWriteClosesTheFileAndSaysSo) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Output.settings.TRANSPUT.directory = "/dev/";
    Output.settings.TRANSPUT.name = "full";
    // A blank extension leaves out the dot as well, which makes the path exactly /dev/full.
    Output.settings.TRANSPUT.extension = BlankName16;
    Output.saved = Output.settings;
    // The saved settings must lose OFFLINE too; otherwise putting them back would turn the failed
    // capture on again.
    Output.saved.OFFLINE = true;
    GoOffline();
    OutputLine("lost");
    EXPECT_FALSE(Output.capture.open);
    EXPECT_FALSE(Output.settings.OFFLINE);
    EXPECT_FALSE(Output.saved.OFFLINE);
    // Without the message's text the key ends its line and the name follows.
    EXPECT_EQ(screen.str(), "lost\n CANTWRIT \n/dev/full\n");
    // The screen goes on.
    OutputLine("more");
    EXPECT_EQ(screen.str(), "lost\n CANTWRIT \n/dev/full\nmore\n");
}

// Trace of the capture: EjectPage finds "partial" unfinished and ends that line, EndOutputLine
// adds the second line end, and the queued form feed goes out only in front of "next". An empty
// line does not release it. The screen gets nothing from the eject, hence its single line end
// after "partial".
TEST_F(OutputWriter, PageEjectQueuesAFormFeedForTheNextText) {
    Output.settings.EJECT = true;
    GoOffline();
    OutputString("partial");
    EjectPage();
    EndOutputLine();
    OutputLine("next");
    EXPECT_EQ(Captured(), "partial\n\n\fnext\n");
    EXPECT_EQ(screen.str(), "partial\nnext\n");
}

TEST_F(OutputWriter, PageEjectWithoutEjectSettingDoesNothing) {
    GoOffline();
    OutputLine("a");
    EjectPage();
    OutputLine("b");
    EXPECT_EQ(Captured(), "a\nb\n");
}

TEST_F(OutputWriter, DirChangesTheWorkingDirectory) {
    fs::create_directory(dir / "sub");
    Output.settings.DIR = (dir / "sub").string();
    ApplyOutputSettings();
    EXPECT_EQ(CommandStatus, 1);
    // canonical resolves symbolic links, as the working directory reported by the system does;
    // where /tmp is a link the plain path would differ.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "sub"));
    EXPECT_EQ(Output.applied_dir, Output.settings.DIR);
}

TEST_F(OutputWriter, DirToAMissingDirectoryGivesBadDir) {
    Output.settings.DIR = (dir / "missing").string();
    ApplyOutputSettings();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(fs::current_path(), home);
    EXPECT_EQ(screen.str(), " ** BADDIR   \n");
}

TEST_F(OutputWriter, DirNamingAFileGivesBadDir) {
    // The unnamed stream is destroyed at the end of the statement, so the file exists before DIR
    // names it.
    std::ofstream(dir / "plain") << "x";
    Output.settings.DIR = (dir / "plain").string();
    ApplyOutputSettings();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(fs::current_path(), home);
}

// The sign of the width picks the side and its size is a minimum: 123456 in 4 is written whole, in
// 8 it gets two blanks on the left, in -8 two on the right. The smallest 64-bit value is among the
// cases because its negation does not fit the type; its 20 characters in -22 leave two blanks.
TEST_F(OutputWriter, IntegersInTheirFields) {
    struct Case {
        std::int64_t value;
        std::int32_t width;
        std::string text;
    };
    const Case cases[] = {
        {123456, 4, "123456"},
        {123456, -4, "123456"},
        {123456, 8, "  123456"},
        {123456, -8, "123456  "},
        {-5, 3, " -5"},
        {0, 0, "0"},
        {7, 1, "7"},
        {std::numeric_limits<std::int64_t>::min(), -22, "-9223372036854775808  "},
        {std::numeric_limits<std::int64_t>::max(), 21, "  9223372036854775807"},
        // The widest usual field, its digits at either end.
        {5, 64, std::string(63, ' ') + "5"},
        {-5, -64, "-5" + std::string(62, ' ')},
        // Fields wider than the usual ones are padded all the same.
        {42, 70, std::string(68, ' ') + "42"},
        {-42, -300, "-42" + std::string(297, ' ')},
        // Counts and years in fields of a few columns, at the edges of the short ones.
        {999999999, 16, "       999999999"},
        {999999999, -16, "999999999       "},
        {999999999, 9, "999999999"},
        {1000000000, 16, "      1000000000"},
        {1000000000, -11, "1000000000 "},
        {1980, -5, "1980 "},
        {10, 17, std::string(15, ' ') + "10"},
        {10, -17, "10" + std::string(15, ' ')},
    };
    for (const Case& c : cases) {
        screen.clear();
        OutputInteger(c.value, c.width);
        EXPECT_EQ(screen.str(), c.text) << c.value << " in " << c.width;
    }
    // Every width near the usual ones for values of every length: the digits padded with
    // blanks on the left for a positive width and on the right for a negative one.
    for (const std::int64_t value :
         {std::int64_t{0}, std::int64_t{9}, std::int64_t{10}, std::int64_t{99}, std::int64_t{1000},
          std::int64_t{123456789}, std::int64_t{999999999}, std::int64_t{1000000000},
          std::int64_t{-1}, std::int64_t{-1000}}) {
        const std::string digits = std::to_string(value);
        for (std::int32_t width = -20; width <= 20; ++width) {
            const std::size_t columns = static_cast<std::size_t>(width < 0 ? -width : width);
            // The comparison comes first because the sizes are unsigned: -1000 has five
            // characters, and 3 - 5 would wrap to a huge count instead of giving no padding.
            const std::string pad(columns > digits.size() ? columns - digits.size() : 0, ' ');
            screen.clear();
            OutputInteger(value, width);
            // For width 0 the padding is empty, so it does not matter which side the expression
            // takes.
            ASSERT_EQ(screen.str(), width > 0 ? pad + digits : digits + pad)
                << value << " in " << width;
        }
    }
    screen.clear();
    OutputNumber(-42);
    EXPECT_EQ(screen.str(), "-42");
}

// A short field is copied into the run at a fixed size: wherever the run stands, near its
// end and past it, only the field's own bytes go out, in their place.
TEST_F(OutputWriter, IntegersGatheredIntoARunAtEveryFill) {
    struct Case {
        std::int64_t value;
        std::int32_t width;
        std::string text;
    };
    const Case fields[] = {
        {1980, -5, "1980 "},
        {7, 16, std::string(15, ' ') + "7"},
        {999999999, -16, "999999999       "},
        {0, 0, "0"},
        {12, 4, "  12"},
    };
    // The fields and their bars add up to 47 bytes and a run holds 256. A lead of 180 therefore
    // leaves room for everything, 209 fills the run exactly, from 210 on some piece meets the end,
    // and from 257 on the lead alone is too long for the run.
    for (std::size_t before = 180; before <= 300; ++before) {
        const std::string lead(before, 'x');
        std::string expected = lead;
        screen.clear();
        {
            // The inner block ends the run's life, and its destructor flushes the rest before the
            // screen is read.
            output_run run;
            run.Append(lead);
            for (const Case& c : fields) {
                AppendInteger(run, c.value, c.width);
                // The bar lands directly after the counted length, where a fixed-size copy may
                // have left surplus bytes; a wrong length would show up here.
                run.Append('|');
                expected += c.text + "|";
            }
        }
        ASSERT_EQ(screen.str(), expected) << "after " << before << " bytes";
    }
}

TEST_F(OutputWriter, RepeatWritesNothingForCountsBelowOne) {
    OutputRepeat('-', 0);
    OutputRepeat('-', -3);
    OutputRepeat('=', 3);
    EXPECT_EQ(screen.str(), "===");
    screen.clear();
    // More than the 256 bytes an output_run holds.
    OutputRepeat('.', 1000);
    EXPECT_EQ(screen.str(), std::string(1000, '.'));
}

// Years of the 1900s show two digits and later ones four, so the date grows from ten characters to
// twelve at 2000. The day is padded to two columns.
TEST_F(OutputWriter, PackedDatesAroundTheCentury) {
    OutputPackedDate(PackFileDate(1999, 12, 31));
    EXPECT_EQ(screen.str(), "31 DEC 99 ");
    screen.clear();
    OutputPackedDate(PackFileDate(2000, 1, 1));
    EXPECT_EQ(screen.str(), " 1 JAN 2000 ");
    screen.clear();
    OutputPackedDate(PackFileDate(1980, 1, 1));
    EXPECT_EQ(screen.str(), " 1 JAN 80 ");
}

TEST_F(OutputWriter, PackedDateWithAnImpossibleMonthKeepsItsWidth) {
    // The low five bits are the day, the next four the month and the rest the years since 1980: 15
    // * 32 + 3 is day 3 of month 15 in 1980. The month has no word, and three question marks keep
    // the columns in line.
    OutputPackedDate(static_cast<std::uint16_t>(15 * 32 + 3));
    EXPECT_EQ(screen.str(), " 3 ??? 80 ");
}

TEST_F(OutputWriter, Names) {
    OutputName16(MakeName16("GDP REAL"));
    OutputString("|");
    OutputName(MakeName16("ABCDEFGHIJKLMNOP"));
    OutputString("|");
    OutputName8(MakeKey8("KEY"));
    OutputString("|");
    // OutputName16 stops at the first blank and adds nothing, so "GDP REAL" gives GDP. The sixteen
    // letters come out as fifteen and a blank. OutputName8 fills eight columns and adds one blank,
    // so KEY is followed by six.
    EXPECT_EQ(screen.str(), "GDP|ABCDEFGHIJKLMNO |KEY      |");
}

// A version equal to the type's default disappears together with its dot, and so does a blank one;
// V2 stays. The bank is written only once no_bank is 0.
TEST_F(OutputWriter, ObjectNamesDropTheDefaultVersion) {
    object_name_type n;
    n.name = MakeName16("GDP");
    n.version = MakeName16("NULL");
    OutputObjectName(n, 2);
    n.no_bank = 0;
    n.bank = MakeName16("WORK");
    n.version = MakeName16("V2");
    OutputObjectName(n, 2);
    n.version = BlankName16;
    OutputObjectName(n, 2);
    EXPECT_EQ(screen.str(), "GDP WORK:GDP.V2 WORK:GDP ");
}

TEST_F(OutputWriter, ObjectEntriesShowTheBankUnlessItIsTheFirst) {
    OutputObjectEntry(2, MakeName16("WORK"), 1, MakeName16("GDP"), MakeName16("NULL"));
    OutputString("|");
    OutputObjectEntry(2, MakeName16("DATA"), 3, MakeName16("GDP"), MakeName16("V1"));
    OutputString("|");
    // Type code 40 has no word here, so only the three separating blanks appear, and slot 0 leaves
    // the bank out just as slot 1 does.
    OutputObjectEntry(40, MakeName16("DATA"), 0, MakeName16("X"), BlankName16);
    EXPECT_EQ(screen.str(), "SERIES   GDP |SERIES   DATA:GDP.V1 |   X ");
}

TEST_F(OutputWriter, FileNames) {
    filename f;
    f.directory = "data/";
    f.name = "gdp";
    f.extension = MakeName16("CSV");
    OutputFilename(f);
    OutputString("|");
    f.quoted = true;
    // A blank extension takes its dot with it; the quotes enclose directory and name together.
    f.extension = BlankName16;
    OutputFilename(f);
    EXPECT_EQ(screen.str(), "data/gdp.CSV|\"data/gdp\"");
}

TEST_F(OutputWriter, TextsBreakAtThePageWidthAndIndentTheRest) {
    std::string text(100, 'a');
    TestText t(text);
    OutputText(5, t.get());
    // The first line takes the full 79 characters without indent and the remaining 21 follow after
    // five blanks.
    EXPECT_EQ(screen.str(), std::string(79, 'a') + "\n     " + std::string(21, 'a') + "\n");
}

TEST_F(OutputWriter, TextsBreakAtFortyWhenThePageIsNarrower) {
    Output.settings.PAGE_WID = 20;
    std::string text(90, 'b');
    TestText t(text);
    OutputText(10, t.get());
    // A page width of 20 counts as 40. The indent uses up part of that: the first line holds 40
    // characters, the next ones 10 blanks and up to 30, so 90 splits into 40, 30 and 20.
    EXPECT_EQ(screen.str(), std::string(40, 'b') + "\n" + std::string(10, ' ') +
                                std::string(30, 'b') + "\n" + std::string(10, ' ') +
                                std::string(20, 'b') + "\n");
}

TEST_F(OutputWriter, TextEscapesAndLineBreaks) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // A backslash breaks the line, and "~" makes the next character literal. In "~~~\x" the first
    // pair gives a tilde and the second a backslash. A lone "~" at the end shows nothing, and a
    // break at the very end does not add an empty line.
    const Case cases[] = {
        {"one\\two", "one\n  two\n"}, {"a~\\b", "a\\b\n"},     {"tilde ~~ kept", "tilde ~ kept\n"},
        {"~~~\\x", "~\\x\n"},         {"hidden~", "hidden\n"}, {"end\\", "end\n"},
    };
    for (const Case& c : cases) {
        screen.clear();
        TestText t(c.text);
        OutputText(2, t.get());
        EXPECT_EQ(screen.str(), c.shown) << c.text;
    }
}

// Neither an empty chunk nor a null text may write even a line end, unlike OutputBuffer, which
// ends a line for length 0.
TEST_F(OutputWriter, EmptyTextWritesNothing) {
    TestText t("");
    OutputText(3, t.get());
    OutputText(3, nullptr);
    EXPECT_EQ(screen.str(), "");
}

TEST_F(OutputWriter, TextRunsAcrossChunks) {
    std::string text = std::string(80, 'x') + "yz";
    TestText t(text);
    // Wide enough that the 82 characters need no page break, so a line end in the middle could
    // come only from the step between chunks.
    Output.settings.PAGE_WID = 200;
    OutputText(0, t.get());
    EXPECT_EQ(screen.str(), text + "\n");
}

TEST_F(OutputWriter, DoubleByteCharactersAreNotSplitOrEscaped) {
    int saved = LeadByteCodePage;
    // Code page 932 is Shift-JIS, where 0x81 opens a two-byte character whose second byte may be
    // 0x5C, the backslash. Read singly, that byte would break the line.
    LeadByteCodePage = 932;
    // A second byte that looks like a backslash stays part of its character.
    std::string pair = "\x81\\";
    TestText t1("a" + pair + "b");
    OutputText(0, t1.get());
    EXPECT_EQ(screen.str(), "a" + pair + "b\n");

    // A pair that would straddle the limit stays whole on the first line.
    screen.clear();
    Output.settings.PAGE_WID = 40;
    TestText t2(std::string(39, 'c') + pair + "d");
    OutputText(0, t2.get());
    // The pair starts in column 40 and ends in column 41: the line runs one past the limit rather
    // than splitting it, and the break comes before "d".
    EXPECT_EQ(screen.str(), std::string(39, 'c') + pair + "\nd\n");
    // TearDown does not put this global back. The checks above are EXPECT, not ASSERT, so this
    // line is reached even when one fails.
    LeadByteCodePage = saved;
}

TEST_F(OutputWriter, BufferLinesEndOnce) {
    const char buffer[] = "value~\\ here";
    // Twelve is the text without its closing 0 byte. The escape works as in OutputText, and zero
    // or negative lengths give just a line end.
    OutputBuffer(buffer, 12);
    OutputBuffer(buffer, 0);
    OutputBuffer(buffer, -4);
    EXPECT_EQ(screen.str(), "value\\ here\n\n\n");
}

// The sample line reaches the screen as one piece: it must read exactly as the capture file,
// which takes each piece as it comes, reads it; a muted message line shows nothing.
TEST_F(OutputWriter, TheSampleLineReadsOnTheScreenAsItsPiecesDo) {
    // Each "$" is a point where the caller's next value goes in. An unknown key returns false,
    // which stands for having no text.
    SetMessageTextSourceForTest([](const Key8& key, std::uint8_t, char(&text)[MessageTextSize]) {
        const std::string_view found = key == MakeKey8("SAMPLE") ? "Sample$over$ periods from$to:"
                                       : key == MakeKey8("MISSING") ? "Missing values::"
                                                                    : "";
        std::copy(found.begin(), found.end(), text);
        return !found.empty();
    });
    InstallWordTables();
    Keywords.frequency_names[FreqMONTHLY] = MakeName16("MONTHLY");
    Keywords.frequency_names[FreqANNUAL] = MakeName16("ANNUAL");
    frequency_state_type saved;
    SaveFrequency(saved);
    GoOffline();
    SetFrequency(300);  // monthly
    // Months count from January 1900: 900 is 75 * 12, JAN 1975, and 1019 is 84 * 12 + 11, DEC
    // 1984. Both ends count, so the sample has 1019 - 900 + 1 = 120 periods.
    ReportSample(900, 1019, 3, true);
    SetFrequency(100);  // annual
    // Annual periods count from 1900 as well, so 81 is 1981. With no missing values the second
    // line is left out.
    ReportSample(81, 81, 0, true);
    const std::string shown = screen.str();
    EXPECT_EQ(Captured(), shown);
    EXPECT_EQ(shown,
              "    Sample MONTHLY over  120 periods from JAN 1975 to DEC 1984 \n"
              "    Missing values: 3  \n"
              "    Sample ANNUAL over    1 periods from 1981 to 1981 \n");

    screen.clear();
    // The values between the message pieces and the line end must vanish too; a leftover line end
    // would show as an empty line before "after".
    Output.settings.MESSAGE = false;
    ReportSample(81, 81, 0, true);
    OutputLine("after");
    EXPECT_EQ(screen.str(), "after\n");
    RestoreFrequency(saved);
    SetMessageTextSourceForTest(nullptr);
}

// The sample line gathered into one run writes what its pieces write one by one, whatever
// its text: a line break inside, held-back colons, fewer insertion points than values (the
// text is read again), or no text at all (the key alone ends the line, and the values after
// it go out as ordinary text).
TEST_F(OutputWriter, TheSampleLineGatheredWritesWhatItsPiecesWrite) {
    const std::string_view texts[] = {
        "Sample$over$ periods from$to:",
        "Sample\\of$over$ periods$from$to",
        "Sample::$over$from$to$",
        "Sample$over",
        "A:B:$c$d$e",
        "",
        // Pieces around the size copied at once, and one piece as long as a text can be.
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa$bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb$x$",
        "ccccccccccccccccccccccccccccccccc$bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb$:$",
        "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
    };
    std::string_view text;
    // The source holds text by reference, so assigning to it in the loop below changes what later
    // lookups find without installing the source again.
    SetMessageTextSourceForTest([&](const Key8& key, std::uint8_t, char(&found)[MessageTextSize]) {
        const std::string_view given =
            key == MakeKey8("SAMPLE") || key == MakeKey8("MISSING") ? text : std::string_view();
        std::copy(given.begin(), given.end(), found);
        return !given.empty();
    });
    InstallWordTables();
    Keywords.frequency_names[FreqMONTHLY] = MakeName16("MONTHLY");
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(300);  // monthly
    // The reference result: repeated ReportMessage calls with one key carry on through its text
    // from one insertion point to the next, with the values written in between. ReportSample must
    // match this exactly.
    const auto by_pieces = [] {
        ReportMessage("SAMPLE");
        OutputName(TableWord(WordTables.frequency_names, Settings.session.frequency_kind));
        ReportMessage("SAMPLE");
        OutputInteger(120, 4);
        ReportMessage("SAMPLE");
        OutputPeriod(900, true);
        ReportMessage("SAMPLE");
        OutputPeriod(1019, false);
        EndOutputLine();
        ReportMessage("MISSING");
        OutputInteger(3, -3);
        EndOutputLine();
    };
    for (const std::string_view each : texts) {
        SCOPED_TRACE(std::string(each));
        text = each;
        for (const bool messages : {true, false}) {
            Output.settings.MESSAGE = messages;
            screen.clear();
            // Both ways must start from the same message state, so the record is reset before
            // each; otherwise the second could carry on where the first stopped.
            ResetMessageRecord();
            by_pieces();
            const std::string expected = screen.str();
            screen.clear();
            ResetMessageRecord();
            ReportSample(900, 1019, 3, true);
            EXPECT_EQ(screen.str(), expected);
        }
    }
    Output.settings.MESSAGE = true;
    RestoreFrequency(saved);
    // The installed source refers to a local variable of this test, so it must be removed before
    // the test returns.
    SetMessageTextSourceForTest(nullptr);
}

// ---- control bytes on a terminal ------------------------------------------------------------

struct control_byte_case {
    char byte;
    // Equal to byte when the terminal gets the byte unchanged; the IsTerminalControl check relies
    // on that.
    char on_terminal;
};

// Each byte a bank text may hold and what a terminal is shown of it.
const control_byte_case ControlBytes[] =
    {
        {'\x1B', '?'},  // ESC: starts a sequence that sets the title or moves the cursor
        {'\x07', '?'},  // BEL
        {'\x7F', '?'},  // DEL
        {'\x9B', '?'},  // the 8-bit CSI
        {'\x80', '?'}, {'\x9F', '?'},    {'\x00', '?'},    {'\x1F', '?'},
        {'\x0C', '?'}, {'\t', '\t'},     {'\r', '\r'},     {'A', 'A'},
        {'~', '~'},    {'\xA0', '\xA0'}, {'\xE9', '\xE9'},  // a letter of the 8-bit code page
};

TEST(TerminalText, ControlBytesButTabAndLineEndsBecomeTheStandIn) {
    std::string text;
    std::string shown;
    for (const control_byte_case& c : ControlBytes) {
        // Appended one at a time because the table holds a 0 byte, which would end a C string
        // early.
        text += c.byte;
        shown += c.on_terminal;
    }
    text += '\n';
    shown += '\n';
    EXPECT_EQ(TerminalSafeText(text), shown);
    for (const control_byte_case& c : ControlBytes)
        EXPECT_EQ(IsTerminalControl(c.byte), c.on_terminal != c.byte) << int(c.byte);
}

// Console output into a pseudo-terminal or into a pipe, read back from the other end.
class ConsoleDestination : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartOutputUnits();
        fixture::ReadyForCommand();
        saved_output_ = ClientConsole.output;
        saved_active_ = ClientConsole.active;
        saved_mode_ = ClientConsole.mode;
        // The tests need the writer to send its characters to ClientConsole.output, so the console
        // is made active in this mode; both are put back in TearDown.
        ClientConsole.mode = ServerConsole;
        ClientConsole.active = true;
    }
    void TearDown() override {
        // The console gets its old stream back before out_ is closed, so it is not left pointing
        // at a closed file. fclose also closes the descriptor that Use took over.
        ClientConsole.output = saved_output_;
        ClientConsole.active = saved_active_;
        ClientConsole.mode = saved_mode_;
        if (out_ != nullptr) std::fclose(out_);
        if (reader_ >= 0) close(reader_);
    }

    // Output goes to the terminal side of a new pseudo-terminal in raw mode, so that line
    // ends pass as they are.
    bool ToTerminal() {
        // This is the controlling end, from which the test reads. O_NOCTTY keeps the
        // pseudo-terminal from becoming the test process's own, and grantpt and unlockpt must
        // succeed before the other end can be opened.
        reader_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (reader_ < 0 || grantpt(reader_) != 0 || unlockpt(reader_) != 0) return false;
        const int terminal = open(ptsname(reader_), O_RDWR | O_NOCTTY);
        if (terminal < 0) return false;
        termios mode{};
        tcgetattr(terminal, &mode);
        // Without raw mode the terminal would usually turn each line feed into carriage return and
        // line feed, and both the text and the byte count in Write would be off.
        cfmakeraw(&mode);
        tcsetattr(terminal, TCSANOW, &mode);
        return Use(terminal);
    }
    bool ToPipe() {
        int ends[2];
        if (pipe(ends) != 0) return false;
        reader_ = ends[0];
        return Use(ends[1]);
    }

    // Writes the bytes through the output writer as a string and one by one, ends the line
    // and gives back what reached the other end.
    std::string Write(const std::string& bytes) {
        OutputString(bytes);
        for (char c : bytes)
            OutputChar(c);
        EndOutputLine();
        // The stream may still hold the bytes in its buffer; unflushed, they would not reach the
        // reading end and the loop below would wait in vain.
        std::fflush(out_);
        std::string got;
        const std::size_t want = 2 * bytes.size() + 1;
        while (got.size() < want) {
            pollfd p{reader_, POLLIN, 0};
            // Gives up after two seconds without data, so missing output fails the comparison
            // instead of hanging the test. A read may return only a part, hence the loop.
            if (poll(&p, 1, 2000) != 1) break;
            char buffer[256];
            const ssize_t n = read(reader_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    // From here on out_ owns the descriptor, and TearDown closes both together.
    bool Use(int fd) {
        out_ = fdopen(fd, "w");
        if (out_ == nullptr) return false;
        ClientConsole.output = out_;
        return true;
    }

    std::FILE* out_ = nullptr;
    // -1 means not opened, since 0 is a valid descriptor.
    int reader_ = -1;
    std::FILE* saved_output_ = nullptr;
    bool saved_active_ = false;
    ServerMode saved_mode_ = ServerConsole;
};

TEST_F(ConsoleDestination, ATerminalIsShownTheStandInForControlBytes) {
    ASSERT_TRUE(ToTerminal());
    std::string bytes;
    std::string shown;
    for (const control_byte_case& c : ControlBytes) {
        bytes += c.byte;
        shown += c.on_terminal;
    }
    // The title sequence of a hostile text, as a DISPLAY of it would write it.
    bytes += "a\x1B]0;T\x07";
    // Only ESC and BEL are replaced. The printable rest of the sequence stays, and without its ESC
    // a terminal shows it as plain text.
    shown += "a?]0;T?";
    EXPECT_EQ(Write(bytes), shown + shown + "\n");
}

TEST_F(ConsoleDestination, AFileOrPipeTakesEveryByteAsItIs) {
    ASSERT_TRUE(ToPipe());
    std::string bytes;
    for (const control_byte_case& c : ControlBytes)
        bytes += c.byte;
    bytes += "a\x1B]0;T\x07";
    EXPECT_EQ(Write(bytes), bytes + bytes + "\n");
}

}  // namespace
}  // namespace quorin
