/*
 * Checks how errors and messages chosen by key reach the screen, and when a text already found is
 * shown again without asking its source. The first group of tests gives texts to a table, reports
 * keys and compares the captured screen character by character, so blanks and line ends count.
 * Reporting works through shared globals: the command status, the current message record, the
 * input state and the output switches. Calls therefore build on each other within a test, and the
 * fixtures set these up beforehand and put back what would disturb the next test. The second group
 * installs a counting source and steers the context that decides whether a text may be kept.
 */
#include "kernel/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/console_test_util.h"
#include "kernel/input_sources.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

using fixture::ScreenCapture;

// Gives each test a fresh output, a command ready to run and an empty console input. With no line
// and column 0 there is no error position to show, so a test that does not call Reading sees only
// the message text itself.
class MessageReporting : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartOutputUnits();
        fixture::ReadyForCommand();
        saved_input = InputState;
        InputState.kind = SourceConsole;
        InputState.line = nullptr;
        InputState.column = 0;
    }
    void TearDown() override {
        // InputState may point at the fixture's own line, so the saved state must be back before
        // the fixture is destroyed. The break flag is cleared because a blank error key raises it.
        InputState = saved_input;
        BreakFlag.store(0);
    }

    void AddError(std::string_view key, std::string text) {
        messages.Give(ObjectTypeError, key, std::move(text));
    }
    void AddMessage(std::string_view key, std::string text) {
        messages.Give(ObjectTypeMsg, key, std::move(text));
    }

    // The scanner is reading this console line (with no NUL when it fills the chunk), has
    // reached this column and holds a token of this length.
    void Reading(std::string_view text, int column, int token_length) {
        std::memset(line.text, 0, sizeof line.text);
        // The copy stops at the chunk size. A shorter text is followed by the NULs written just
        // before, while a text that fills the chunk has no terminator, and the code under test
        // must then stop at the chunk's end.
        std::memcpy(line.text, text.data(), std::min(text.size(), sizeof line.text));
        InputState.line = &line;
        InputState.column = column;
        Scanner.token_length = token_length;
    }

    ScreenCapture screen;
    fixture::MessageKeys messages;
    input_state_type saved_input;
    string_chunk_type line;
};

// The first report drops the command status to 0, and with the status at 0 and no text open,
// further reports write nothing, even for the same key again.
TEST_F(MessageReporting, OnlyTheFirstErrorOfACommandWritesText) {
    AddError("FIRST", "The first one");
    AddError("SECOND", "The second one");
    ReportCommandError("FIRST");
    EXPECT_EQ(CommandStatus, 0);
    ReportCommandError("SECOND");
    ReportCommandError("FIRST");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(screen.str(), " ** The first one\n");
}

// The text has no insertion point, so it is finished within the one call, yet the first error key
// stays set until the record is reset.
TEST_F(MessageReporting, TheFirstErrorKeyOutlivesTheEndOfItsText) {
    AddError("FIRST", "The first one");
    ReportCommandError("FIRST");
    EXPECT_EQ(FirstErrorKey, MakeKey8("FIRST"));
    ResetMessageRecord();
    EXPECT_EQ(FirstErrorKey, MakeKey8(""));
}

// An insertion point splits a text over several calls. The first call writes up to the $ and a
// blank, the caller writes the value, and the second call with the same key resumes after the $.
// It may write although the status is already 0, because the record still holds that key. Reaching
// the end of the text clears the record.
TEST_F(MessageReporting, InsertionBetweenTwoCallsMakesOneLine) {
    AddError("BADVALUE", "Option$ has a bad value");
    ReportCommandError("BADVALUE");
    OutputString("WIDTH");
    ReportCommandError("BADVALUE");
    EXPECT_EQ(screen.str(), " ** Option WIDTH has a bad value\n");
    EXPECT_TRUE(IsBlankName(CurrentMessage.key));
    EXPECT_EQ(CurrentMessage.position, 0);
    EXPECT_EQ(CurrentMessage.insertions, 0);
}

TEST_F(MessageReporting, AnotherErrorCannotContinueAnOpenText) {
    AddError("BADVALUE", "Option$ has a bad value");
    AddError("OTHER", "Other");
    ReportCommandError("BADVALUE");
    // The status is 0 and the open text belongs to another key, so this writes nothing and leaves
    // the record alone. The last call can therefore still finish BADVALUE.
    ReportCommandError("OTHER");
    OutputString("X");
    ReportCommandError("BADVALUE");
    EXPECT_EQ(screen.str(), " ** Option X has a bad value\n");
}

TEST_F(MessageReporting, InsertionPointsAndColons) {
    struct Case {
        const char* text;
        const char* shown;  // the text as far as the first stop
    };
    // A $ stops the text and leaves one blank, except at the very start, where the prefix already
    // ends in one. A colon just before a $, a line break or the end of the text is dropped, while
    // one inside the text stays. A backslash starts a new line indented by four blanks. A text
    // that stops at a $ or a final colon leaves the line open for the caller.
    const Case cases[] = {
        {"Plain text", " ** Plain text\n"},
        {"Cannot find:", " ** Cannot find "},
        {"Name:$ is bad", " ** Name "},
        {"$ is bad", " ** "},
        {"Time: 10:30 a::b", " ** Time: 10:30 a::b\n"},
        {"First\\second", " ** First\n    second\n"},
        {"Cut:\\next", " ** Cut\n    next\n"},
        {"Rate: 5%\\per year:: so:", " ** Rate: 5%\n    per year:: so "},
    };
    for (const Case& c : cases) {
        // The order matters: ending the line may itself write to the screen, so the screen is
        // cleared after it. The status goes back to 1 or the report would be ignored as a later
        // error, and the texts are forgotten because every case reuses the same key.
        EndOutputLine();  // a text left open is the caller's to end
        screen.clear();
        InitMessages();
        CommandStatus = 1;
        messages.ForgetTexts();
        AddError("KEY", c.text);
        ReportCommandError("KEY");
        EXPECT_EQ(screen.str(), c.shown) << c.text;
    }
}

TEST_F(MessageReporting, ErrorDuringAnOpenErrorLineShowsItsKey) {
    AddError("FIRST", "First:");
    AddError("INNER", "Inner");
    ReportCommandError("FIRST");
    CommandStatus = 1;  // as during the lookup of a text
    // INNER has a text, but inside an open error line only its key is written, padded to eight
    // characters and followed by a blank. FIRST's line is not ended before it, hence the two
    // blanks in the middle.
    ReportCommandError("INNER");
    EXPECT_EQ(screen.str(), " ** First  ** INNER    \n");
}

TEST_F(MessageReporting, TextEndingInAColonIsReadyForTheName) {
    AddError("CANTFIND", "Cannot find:");
    ReportErrorName(MakeKey8("CANTFIND"), MakeName16("GDP"));
    // The first call left the status at 0, so this one must drop the name as well as the text; a
    // stray CPI would show here.
    ReportErrorName(MakeKey8("CANTFIND"), MakeName16("CPI"));
    EXPECT_EQ(screen.str(), " ** Cannot find GDP \n");
    EXPECT_EQ(CommandStatus, 0);
}

TEST_F(MessageReporting, TwoInsertionPoints) {
    AddError("RANGE", "Value$ not in$ for this option");
    ReportCommandError("RANGE");
    OutputString("12");
    ReportCommandError("RANGE");
    OutputString("1..10");
    ReportCommandError("RANGE");
    EXPECT_EQ(screen.str(), " ** Value 12 not in 1..10 for this option\n");
}

TEST_F(MessageReporting, TheEightiethCharacterEndsTheText) {
    // The text fills the whole buffer and leaves no room for a NUL. The last place counts as the
    // end whatever it holds, so 79 of the 80 characters are shown.
    AddError("LONG", std::string(80, 'x'));
    ReportCommandError("LONG");
    EXPECT_EQ(screen.str(), " ** " + std::string(79, 'x') + "\n");
}

TEST_F(MessageReporting, MissingErrorTextShowsTheKey) {
    // Takes away the test's table, so the lookup goes to the installed source, which has no text
    // for this key.
    SetMessageTextSourceForTest(nullptr);  // the SUPPORT bank itself
    ReportCommandError("NOSUCH");
    EXPECT_EQ(screen.str(), " ** NOSUCH   \n");
    EXPECT_EQ(CommandStatus, 0);
}

TEST_F(MessageReporting, MissingMessageTextShowsTheKey) {
    SetMessageTextSourceForTest(nullptr);
    ReportMessage("NOSUCH");
    EXPECT_EQ(screen.str(), " NOSUCH   \n");
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(MessageReporting, MessagesAreIndentedByFourBlanks) {
    AddMessage("DONE", "Done\\all of it");
    ReportMessage("DONE");
    EXPECT_EQ(screen.str(), "    Done\n    all of it\n");
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(MessageReporting, MessageWithAnInsertion) {
    AddMessage("MISSING", "Missing values:$");
    ReportMessage("MISSING");
    // The negative width justifies to the left: 3 takes three columns as "3" and two blanks, which
    // stay before the line end written by the second call.
    OutputInteger(3, -3);
    ReportMessage("MISSING");
    EXPECT_EQ(screen.str(), "    Missing values 3  \n");
}

TEST_F(MessageReporting, CountMessagesPadTheCountToSevenColumnsAndEndTheLine) {
    // Of the two final colons one is shown and the other marks the stop, giving "Counted: " before
    // the number. Seven columns are a minimum: 0 gets six blanks after it, and a count of nine
    // digits is written whole. Nothing is reset between the cases, so each call has to finish its
    // own text.
    AddMessage("COUNTED", "Counted::");
    struct Case {
        std::int64_t count;
        const char* shown;
    };
    const Case cases[] = {
        {0, "    Counted: 0      \n"},
        {1234567, "    Counted: 1234567\n"},
        {123456789, "    Counted: 123456789\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        screen.clear();
        ReportCountMessage("COUNTED", c.count);
        EXPECT_EQ(screen.str(), c.shown);
    }
}

TEST_F(MessageReporting, MessageAfterAFailureHasOneBlank) {
    AddMessage("NOTE", "Note");
    // With a failed command the indent shrinks from four blanks to one.
    CommandStatus = 0;
    ReportMessage("NOTE");
    EXPECT_EQ(screen.str(), " Note\n");
}

TEST_F(MessageReporting, BlankMessageKeyDoesNothing) {
    ReportMessage(BlankKey8);
    EXPECT_EQ(screen.str(), "");
}

TEST_F(MessageReporting, MuteKeepsMessagesAndErrorsButMessageOffHidesMessages) {
    AddMessage("NOTE", "Note");
    AddError("BAD", "Bad");
    Output.line.screen_mute = true;
    ReportMessage("NOTE");
    OutputLine("ordinary");
    EXPECT_EQ(screen.str(), "    Note\n");
    screen.clear();
    Output.settings.MESSAGE = false;
    ReportMessage("NOTE");
    ReportCommandError("BAD");
    EXPECT_EQ(screen.str(), " ** Bad\n");
}

TEST_F(MessageReporting, ErrorsAndMessagesFollowTheCaptureSwitches) {
    AddMessage("NOTE", "Note");
    AddError("BAD", "Bad");
    Output.capture.open = true;  // no file behind it: only the decision is looked at
    Output.line.capture_message = false;
    Output.line.message_line = true;
    EXPECT_FALSE(CaptureActive());
    Output.line.message_line = false;
    Output.line.error_line = true;
    EXPECT_TRUE(CaptureActive());
    Output.line.capture_error = false;
    EXPECT_FALSE(CaptureActive());
    Output.line.error_line = false;
    // Closed again by hand, since no file stands behind the open flag and later output must not be
    // sent to it.
    Output.capture.open = false;
}

TEST_F(MessageReporting, BlankKeyStopsSilently) {
    ReportCommandError(BlankKey8);
    EXPECT_EQ(BreakFlag.load(), 1);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(screen.str(), "");
}

TEST_F(MessageReporting, ErrorWhileReadingShowsWhereItWasFound) {
    // At the "," after ABC, holding ABC and the current character.
    Reading("PRINT ABC,DEF ", 10, 4);
    CommandLoop.command_ended = 0;
    AddError("BADNAME", "Bad name");
    ReportCommandError("BADNAME");
    EXPECT_EQ(screen.str(),
              "--------------\n"
              "PRINT ABC,DEF \n"
              "------***-----\n"
              " ** Bad name\n");
}

TEST_F(MessageReporting, ErrorPositionPassesMute) {
    Reading("X", 2, 2);
    Output.line.screen_mute = true;
    ShowErrorPosition();
    EXPECT_EQ(screen.str(), "-\nX\n*\n");
}

// Each call breaks one condition in turn: no line, column 0, and a source that is not the console.
// The single check at the end covers all three.
TEST_F(MessageReporting, ErrorPositionNeedsALineAndAColumn) {
    Reading("PRINT X", 3, 2);
    InputState.line = nullptr;
    ShowErrorPosition();
    InputState.line = &line;
    InputState.column = 0;
    ShowErrorPosition();
    InputState.column = 3;
    InputState.kind = SourceProcedure;
    ShowErrorPosition();
    EXPECT_EQ(screen.str(), "");
}

TEST_F(MessageReporting, ErrorPositionWithoutRoomForTheTokenHasNoMarkerLine) {
    // Column 2 less token length 5 is negative, so the marker line is left out. A difference of 0,
    // as in the test of mute above, still gets one.
    Reading("AB", 2, 5);
    ShowErrorPosition();
    EXPECT_EQ(screen.str(), "--\nAB\n");
}

TEST_F(MessageReporting, ErrorPositionReadsOnlyTheFirstChunkOfTheLine) {
    // The column lies beyond the chunk. The rule and the text stop at 80 characters, but the
    // marker line still follows the column: 90 - 3 = 87 dashes, then 3 - 1 = 2 stars and no dashes
    // after them.
    Reading(std::string(TextChunkSize, 'Z'), 90, 3);  // no NUL in the chunk
    ShowErrorPosition();
    EXPECT_EQ(screen.str(), std::string(80, '-') + "\n" + std::string(80, 'Z') + "\n" +
                                std::string(87, '-') + "**" + "\n");
}

TEST_F(MessageReporting, EndedCommandShowsNoPosition) {
    Reading("PRINT X", 7, 2);
    CommandLoop.command_ended = 1;
    ReportCommandError("GONE");
    EXPECT_EQ(screen.str(), " ** GONE     \n");
}

TEST_F(MessageReporting, ResetClearsTheRecord) {
    AddError("BADVALUE", "Option$ bad");
    ReportCommandError("BADVALUE");
    EXPECT_EQ(CurrentMessage.key, MakeKey8("BADVALUE"));
    EXPECT_EQ(CurrentMessage.insertions, 1);
    ResetMessageRecord();
    EXPECT_TRUE(IsBlankName(CurrentMessage.key));
    EXPECT_EQ(CurrentMessage.position, 0);
    EXPECT_EQ(CurrentMessage.insertions, 0);
}

// A text shown again is written from the pieces kept from its first showing: every showing
// reads as the first, for more texts than are kept at once (each shown in turn, so that each
// is given up and read again), with more insertion points than a text keeps, with a line
// break, with held-back colons, and when the text under a key changes between showings.
TEST_F(MessageReporting, ATextShownAgainReadsAsItsFirstShowing) {
    struct Case {
        const char* text;
        const char* shown;  // with <n> written after the n-th piece
    };
    const Case cases[] = {
        {"Sample$over$ periods from$to:", "    Sample <1>over <2> periods from <3>to <4>\n"},
        {"Missing values::", "    Missing values: <1>\n"},
        {"A:B:$c$d$e", "    A:B <1>c <2>d <3>e\n<4>\n"},
        {"$1$2$3$4$5$6$7$8$9$", "    <1>1 <2>2 <3>3 <4>4 <5>5 <6>6 <7>7 <8>8 <9>9 <10>\n"},
        {"Cut:\\next$end", "    Cut\n    next <1>end\n<2>\n"},
        {"Plain", "    Plain\n<1>\n"},
    };
    // The text's pieces, each followed by its number, until the text ends or ten are shown.
    const auto show = [&] {
        screen.clear();
        InitMessages();
        CommandStatus = 1;
        output_run run;
        for (int n = 1; n <= 10; ++n) {
            AppendMessage(run, MakeKey8("SHOWN"));
            run.Append("<" + std::to_string(n) + ">");
            // A blank key means the text has ended. A final colon ends it in the same call with
            // the line still open, so <1> follows "Missing values: " directly; a plain end writes
            // the line end first, which puts the number on the next line.
            if (IsBlankName(CurrentMessage.key)) break;
        }
        // The run holds the gathered pieces, so it is flushed before the line is ended; otherwise
        // the line end would come ahead of them.
        run.Flush();
        EndOutputLine();
        return screen.str();
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << " round " << round);
            messages.ForgetTexts();
            AddMessage("SHOWN", c.text);
            // The first showing has to read the text anew, since the texts were just forgotten;
            // the second can use what was kept, and must look the same.
            EXPECT_EQ(show(), c.shown);
            EXPECT_EQ(show(), c.shown);
        }
    }
}

// Texts shown in turn, a piece or two each: every piece comes from the text loaded last,
// never from the one whose pieces were shown before it.
TEST_F(MessageReporting, PiecesComeFromTheTextLoadedLast) {
    AddMessage("FIRST", "One$two$three");
    AddMessage("SECOND", "Uno$dos$");
    InitMessages();
    CommandStatus = 1;
    output_run run;
    int n = 0;
    // Unlike a second error, a message with another key takes over the record. The third call
    // therefore starts FIRST from its beginning again instead of going on to "two". The seventh
    // call finds nothing after SECOND's last $ and writes just the line end before <7>.
    for (const char* key : {"FIRST", "SECOND", "FIRST", "FIRST", "SECOND", "SECOND", "SECOND",
                            "FIRST", "FIRST", "FIRST"}) {
        AppendMessage(run, MakeKey8(key));
        run.Append("<" + std::to_string(++n) + ">");
    }
    run.Flush();
    EndOutputLine();
    EXPECT_EQ(screen.str(),
              "    One <1>    Uno <2>    One <3>two <4>    Uno <5>dos <6>\n<7>"
              "    One <8>two <9>three\n<10>\n");
}

// An installed source that counts how often it is asked, with a context the test steers.
class KeptMessageTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartOutputUnits();
        fixture::ReadyForCommand();
        SetMessageTextSource(
            [this](const Key8& key, std::uint8_t type, char(&text)[MessageTextSize]) {
                ++asked;
                if (type != ObjectTypeMsg || TrimRightName(key) == "NOTEXT") return false;
                // The text names the language it was read in, so a kept text shown after a change
                // of language would be recognised.
                std::string shown = std::string(TrimRightName(key)) + " in " +
                                    std::string(TrimRightName(context.language));
                std::strncpy(text, shown.c_str(), MessageTextSize);
                return true;
            },
            [this] { return context; });
        context.language = MakeName16("ENGLISH");
        context.holder = 2;
        context.keepable = true;
    }
    void TearDown() override {
        // The installed functions hold a pointer to this fixture, so they must be removed before
        // it goes away. The status is restored for the sake of the case that runs with a failed
        // command.
        SetMessageTextSource(nullptr);
        CommandStatus = 1;
    }

    // The text LoadMessageText gives for a MSG key; "" when it finds none.
    std::string Load(std::string_view key) {
        bool found = false;
        LoadMessageText(MakeKey8(key), ObjectTypeMsg, found);
        if (!found) return "";
        return std::string(CurrentMessage.text, strnlen(CurrentMessage.text, MessageTextSize));
    }

    message_text_context context;
    int asked = 0;
};

TEST_F(KeptMessageTexts, AFoundTextIsReadOnceWhileItsContextStays) {
    EXPECT_EQ(Load("SAMPLE"), "SAMPLE in ENGLISH");
    EXPECT_EQ(Load("SAMPLE"), "SAMPLE in ENGLISH");
    EXPECT_EQ(Load("MISSING"), "MISSING in ENGLISH");
    EXPECT_EQ(Load("SAMPLE"), "SAMPLE in ENGLISH");
    // Four loads ask twice, once for each key. The last one shows that loading MISSING did not
    // push SAMPLE out.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(KeptMessageTextCount(), 2U);
}

TEST_F(KeptMessageTexts, EachChangeOfContextReadsTheTextsAgain) {
    struct change_case {
        const char* what;
        void (*change)(message_text_context&);
        const char* shown;
    };
    // The cases build on each other, as the context carries over. Returning to ENGLISH asks again,
    // so texts of an earlier context are not held in reserve. The last case leaves the context as
    // it is, so only the drop can cause the new reading.
    const change_case cases[] = {
        {"another language", [](message_text_context& c) { c.language = MakeName16("FRANCAIS"); },
         "SAMPLE in FRANCAIS"},
        {"the same language again",
         [](message_text_context& c) { c.language = MakeName16("ENGLISH"); }, "SAMPLE in ENGLISH"},
        {"another holder", [](message_text_context& c) { c.holder = 3; }, "SAMPLE in ENGLISH"},
        {"the texts dropped", [](message_text_context&) { DropMessageTexts(); },
         "SAMPLE in ENGLISH"},
    };
    EXPECT_EQ(Load("SAMPLE"), "SAMPLE in ENGLISH");
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = asked;
        c.change(context);
        EXPECT_EQ(Load("SAMPLE"), c.shown);
        EXPECT_EQ(Load("SAMPLE"), c.shown);
        EXPECT_EQ(asked, before + 1);
        // One text, not two: the change threw the old one away before the new one was kept.
        EXPECT_EQ(KeptMessageTextCount(), 1U);
    }
}

TEST_F(KeptMessageTexts, TheSourceIsAskedEachTimeWhenNothingMayBeKept) {
    struct ask_case {
        const char* what;
        const char* key;
        bool keepable;
        std::uint8_t status;
        const char* shown;
    };
    // A key without a text, a source that cannot vouch for its texts, and a failed command
    // (the source itself decides what it answers then).
    const ask_case cases[] = {
        {"no text", "NOTEXT", true, 1, ""},
        {"not keepable", "SAMPLE", false, 1, "SAMPLE in ENGLISH"},
        {"failed command", "SAMPLE", true, 0, "SAMPLE in ENGLISH"},
    };
    for (const ask_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with nothing kept, so a text from an earlier case cannot answer in
        // place of the source.
        DropMessageTexts();
        context.keepable = c.keepable;
        CommandStatus = c.status;
        const int before = asked;
        EXPECT_EQ(Load(c.key), c.shown);
        EXPECT_EQ(Load(c.key), c.shown);
        // Both loads reach the source. For NOTEXT this means that a failed lookup is not
        // remembered, so a text that turns up later can be found.
        EXPECT_EQ(asked, before + 2);
        EXPECT_EQ(KeptMessageTextCount(), 0U);
    }
}

TEST_F(KeptMessageTexts, InstallingASourceForgetsTheKeptTexts) {
    EXPECT_EQ(Load("SAMPLE"), "SAMPLE in ENGLISH");
    EXPECT_EQ(KeptMessageTextCount(), 1U);
    // The new source reports the very same context as the old one, so the comparison of contexts
    // would not notice the exchange. Installing has to forget the kept texts itself, or the next
    // load would still give the old text.
    SetMessageTextSource(
        [](const Key8&, std::uint8_t, char(&text)[MessageTextSize]) {
            std::strncpy(text, "Another source", MessageTextSize);
            return true;
        },
        [this] { return context; });
    EXPECT_EQ(KeptMessageTextCount(), 0U);
    EXPECT_EQ(Load("SAMPLE"), "Another source");
}

}  // namespace
}  // namespace quorin
