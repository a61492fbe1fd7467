/*
 * Drives the reader through the scanner: sources are pushed, tokens or characters are read, and
 * the words, screen text, messages and source stack that result are compared. The tests share the
 * global InputState, Scanner, tokenBuffer, Output and Settings, so the fixture starts the units
 * before a test and empties the source stack after it. Console text is fed in beforehand, OBEY
 * text comes from temporary files, and the other kinds get their text and cursor right after the
 * push. The later tests cover the scope stack, on its own and as popping a source unwinds it.
 */
#include "kernel/input_sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

using fixture::Next;
using fixture::Word;

// The capture members are built before SetUp runs and destroyed after TearDown, so they cover the
// start of the units and the final popping too.
class InputSourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
    }
    void TearDown() override {
        // A test may end with sources still pushed. The loop ends at the bottom console, which has
        // no record, so top is nullptr there.
        while (InputState.top != nullptr)
            PopInputSource();
        for (const std::string& path : files_)
            unlink(path.c_str());
    }

    void Feed(const std::string& text) { console_.Feed(text); }

    std::string WriteFile(const std::string& content) {
        // mkstemp overwrites the X characters in place, so this must be a writable array;
        // afterwards it holds the real name.
        char path[] = "/tmp/quorin_obey_XXXXXX";
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        // Written by size rather than as a C string, so zero bytes in the content would reach the
        // file as well.
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        files_.push_back(path);
        return path;
    }

    void PushObey(const std::string& content) {
        // The push comes first because OpenObeyText attaches the file to the source just pushed. A
        // failed ASSERT leaves this helper, not the calling test.
        ASSERT_TRUE(PushInputSource(SourceObey));
        ASSERT_TRUE(OpenObeyText(WriteFile(content)));
    }

    // A permanent text holding the bytes (which carry their own terminators).
    static text_type PermanentText(const std::string& bytes) {
        text_cursor cursor;
        NextStringChunk(cursor);
        // Keep the first chunk now: PutTextChar advances the cursor, which may end in a later
        // chunk, while the text is known by its first one.
        text_type first = cursor.chunk;
        for (char c : bytes)
            PutTextChar(cursor, c);
        DetachText(first);
        return first;
    }

    void PushText(std::uint8_t kind, text_type text) {
        ASSERT_TRUE(PushInputSource(kind));
        // Text and cursor are set after the push, which has by then saved the cursor of the source
        // below. The text field decides what a pop releases; the cursor decides what is read.
        InputState.top->text = text;
        InputState.cursor = text_cursor{text, 0};
    }

    // Reads the next console line as the scanner would, without scanning a token.
    static void ReadConsoleLine() {
        int failure = 0;
        bool more = false;
        // Passing true asks for a new line rather than a continuation. Failure and more are
        // ignored, so a test must have fed a line first.
        NextInputLine(true, failure, more);
    }
    // The characters the scanner is given from here to the end of the line.
    static std::string CharactersToLineEnd() {
        std::string read;
        // A zero character marks the line end. The limit of 20 stops a reader that never delivers
        // it, so lines read this way must be shorter.
        for (int i = 0; i < 20 && Scanner.current != 0; ++i) {
            read.push_back(Scanner.current);
            NextChar();
        }
        return read;
    }

    // Words up to the first token that is no word.
    std::vector<std::string> Words() {
        std::vector<std::string> words;
        // Next runs before the size check, so the token that ends the loop stays in tokenBuffer,
        // where callers examine it. The limit of 100 guards against endless input.
        while (Next().kind == TokWord && words.size() < 100)
            words.push_back(Word());
        return words;
    }

    // The text accumulates over the whole test, so a second check has to expect the earlier output
    // as well.
    std::string Screen() { return screen_.str(); }
    std::string FirstError() const { return messages_.First(); }

    fixture::ScreenCapture screen_;
    fixture::ConsoleInput console_;
    fixture::MessageKeys messages_;
    std::vector<std::string> files_;
};

TEST_F(InputSourcesTest, ObeyCommandsRunOnAcrossLinesUntilTheSemicolon) {
    PushObey("PRINT X   \n\n   Y;\nZ");
    EXPECT_EQ(Words(), (std::vector<std::string>{"PRINT", "X", "Y"}));
    EXPECT_EQ(tokenBuffer.kind, TokEndCommand);
    EXPECT_EQ(InputState.top->line_number, 3);
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "Z");
    EXPECT_EQ(std::string(InputState.line->text), "Z") << "a last line without line end";
}

TEST_F(InputSourcesTest, ObeyLineDropsTrailingBlanks) {
    // The carriage return goes together with the blanks before it.
    PushObey("ABC   \r\n");
    Next();
    EXPECT_EQ(std::string(InputState.line->text), "ABC");
}

TEST_F(InputSourcesTest, ObeyEndPopsBackToTheConsole) {
    Feed("FROMCONSOLE\n");
    PushObey("A\n");
    EXPECT_EQ(Next().kind, TokWord);
    // This one request meets the end of the file, pops the OBEY source and goes on to the console
    // line.
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "FROMCONSOLE");
    EXPECT_TRUE(InputIsConsole());
    EXPECT_EQ(InputState.top, nullptr);
    EXPECT_EQ(InputState.obey_index, 0);
}

TEST_F(InputSourcesTest, EchoFollowsTheFlagAndTheTwoCharacterMarks) {
    InputState.echo = false;
    PushObey("++SHOWN\n--HIDDEN\nQUIET;\n");
    // Set again after the push, so the result does not depend on what pushing does to the flag.
    InputState.echo = false;
    EXPECT_EQ(Words(), (std::vector<std::string>{"SHOWN", "HIDDEN", "QUIET"}));
    // The two marks are shown as two blanks after the "| " prefix, so ++SHOWN appears as "|
    // SHOWN" although echo is off.
    EXPECT_EQ(Screen(), "|   SHOWN\n");

    PushObey("--HIDDEN\nLOUD;\n");
    InputState.echo = true;
    Words();
    EXPECT_EQ(Screen(), "|   SHOWN\n| LOUD;\n");
}

TEST_F(InputSourcesTest, ObeyEndInsideACaptureIsMacNoEnd) {
    PushObey("A");
    SetInputCapture(true);
    Next();
    // The first request takes A; this one reaches the end of the file with the capture still on.
    Next();
    EXPECT_EQ(FirstError(), "MACNOEND");
    EXPECT_EQ(InputState.kind, SourceConsole) << "the file is popped all the same";
    SetInputCapture(false);
}

TEST_F(InputSourcesTest, ObeyEndWithMacroExpansionOffIsTheEndOfLine) {
    PushObey("A");
    InputState.macro_off = true;
    Next();
    // With expansion off, the end of the file is handed to the scanner as a line end and the
    // source stays on the stack, unlike the ordinary end, which pops it.
    EXPECT_EQ(Next().kind, TokEndLine);
    EXPECT_EQ(InputState.kind, SourceObey);
}

TEST_F(InputSourcesTest, TildeAtTheEndOfAnObeyLineIsNoLitera) {
    // The tilde is the last character of its line, so no character is left for it to apply to. A
    // quoted token is still delivered along with the message.
    PushObey("'ab~\n");
    EXPECT_EQ(Next().kind, TokQuoted);
    EXPECT_EQ(FirstError(), "NOLITERA");
}

TEST_F(InputSourcesTest, QuoteContinuesOnTheNextObeyLineWithoutDashRules) {
    InputState.echo = true;
    PushObey("'ab!\n--cd';\n");
    InputState.echo = true;
    EXPECT_EQ(Next().kind, TokQuoted);
    // The exclamation mark continues the quote, and the dashes opening the next line are text
    // there, not an echo mark.
    EXPECT_EQ(TextToString(tokenBuffer.quoted), "ab--cd");
}

TEST_F(InputSourcesTest, GlueCharactersAreRemovedAsRead) {
    Feed("A||B^C|^D\n");
    ReadConsoleLine();
    // A doubled bar gives one bar, a lone caret vanishes, and a bar before a caret keeps the
    // caret. The reader supplies the blank before the line end.
    EXPECT_EQ(CharactersToLineEnd(), "A|BC^D ");
}

TEST_F(InputSourcesTest, GlueCharactersStayWhileCapturing) {
    Feed("A|^B\n");
    SetInputCapture(true);
    ReadConsoleLine();
    EXPECT_EQ(CharactersToLineEnd(), "A|^B ");
    SetInputCapture(false);
}

TEST_F(InputSourcesTest, ExpandedTextEndingInsideATokenContinuesItFromBelow) {
    Feed("CD E\n");
    ReadConsoleLine();
    ASSERT_EQ(Scanner.current, 'C');
    // C has already been read when AB is pushed. It must come back after B with no break between,
    // giving ABCD as one word.
    PushText(SourceMacro, StringToText("AB"));
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "ABCD");
    EXPECT_EQ(InputState.top, nullptr);
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "E");
}

TEST_F(InputSourcesTest, PushedBackTextIsReadAgainAndReleased) {
    Feed("REST\n");
    // The length 6 leaves out the literal's own terminator, and the added zero byte ends the text.
    PushText(SourcePushedBack, PermanentText(std::string("GDP 12", 6) + '\0'));
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "GDP");
    EXPECT_EQ(Next().kind, TokInteger);
    // Reading 12 already runs past the end of the text, so the source is popped before the next
    // token is asked for.
    EXPECT_EQ(InputState.kind, SourceConsole);
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "REST");
}

TEST_F(InputSourcesTest, ContinuationMarkInAnExpandedTextDropsOnlyItsRest) {
    Feed("X Y\n");
    ReadConsoleLine();
    PushText(SourceFreedAsRead, StringToText("A !B C "));
    // The mark discards B and C from the pushed text, while X and Y on the console line below
    // survive.
    EXPECT_EQ(Words(), (std::vector<std::string>{"A", "X", "Y"}));
    EXPECT_TRUE(messages_.looked_up.empty()) << FirstError();
}

TEST_F(InputSourcesTest, CapturedLinesReplayAsAProcedureWithMarks) {
    Feed("A !note\nB\n");
    SetInputCapture(true);
    EXPECT_EQ(Words(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);
    SetInputCapture(false);
    EXPECT_EQ(InputState.capture_lines, 2);
    text_type captured = InputState.capture_text;

    InputState.echo = true;
    PushText(SourceProcedure, captured);
    // The cursor already points into the capture, so clearing this field does not affect reading;
    // it only keeps the pop from releasing the text.
    InputState.top->text = nullptr;  // the capture is not the source's to release
    EXPECT_EQ(Words(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(tokenBuffer.kind, TokEndLine) << "the end of the text";
    // The line number and the echoed lines are recovered from the captured text itself, including
    // the note after the continuation mark.
    EXPECT_EQ(InputState.top->line_number, 2);
    EXPECT_EQ(Screen(), "| A !note \n| B \n");
}

TEST_F(InputSourcesTest, CapturedQuoteKeepsMarkBytesLiteral) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one. The byte, 253, is the one that starts a jump mark in a procedure text, so inside a
    // quote it must survive replay as data.
    Feed(std::string("'a\xFD") + "b'\n");
    SetInputCapture(true);
    EXPECT_EQ(Next().kind, TokQuoted);
    Next();
    SetInputCapture(false);
    PushText(SourceProcedure, InputState.capture_text);
    InputState.top->text = nullptr;
    EXPECT_EQ(Next().kind, TokQuoted);
    EXPECT_EQ(TextToString(tokenBuffer.quoted),
              "a\xFD"
              "b");
}

TEST_F(InputSourcesTest, JumpMarkPointingBackDoesNotLoop) {
    std::string bytes = "A ";
    bytes += static_cast<char>(253);
    // Three position bytes follow the mark. Zeros point back before it, and obeying them would
    // read A again without end; the jump is passed over and reading continues at B.
    bytes += std::string(3, '\0');
    bytes += " B";
    bytes += '\0';
    PushText(SourceProcedure, PermanentText(bytes));
    EXPECT_EQ(Words(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(InputSourcesTest, JumpMarkPastTheTextEndsIt) {
    std::string bytes = "A ";
    bytes += static_cast<char>(253);
    // This position lies beyond the text, so the reader ends the text there and B is never
    // reached.
    bytes += "\x7F\x7F\x01 B";
    bytes += '\0';
    PushText(SourceProcedure, PermanentText(bytes));
    EXPECT_EQ(Words(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);
}

TEST_F(InputSourcesTest, ProcedureTextWithoutEndGivesEndOfLine) {
    // The explicit length keeps the inner zero byte, which ends the line holding A, and leaves B
    // with no terminator of its own.
    PushText(SourceProcedure, PermanentText(std::string("A\0B", 3)));
    EXPECT_EQ(Words(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);
    // Asking again gives the same answer, so a caller reading past the end does not run into stray
    // memory or loop.
    EXPECT_EQ(Next().kind, TokEndLine);
}

TEST_F(InputSourcesTest, ConsolePushedForAQuestionGivesTheSourceBelowBack) {
    Feed("ANSWER\n");
    PushObey("ONE TWO;\n");
    Next();
    // Copied before the question, since the pushed console source uses the same InputState.cursor
    // and Scanner.current for its own line.
    text_cursor cursor = InputState.cursor;
    char current = Scanner.current;
    ASSERT_TRUE(PushInputSource(SourceConsole));
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "ANSWER");
    PopInputSource();
    EXPECT_EQ(InputState.kind, SourceObey);
    EXPECT_EQ(InputState.cursor.chunk, cursor.chunk);
    EXPECT_EQ(InputState.cursor.index, cursor.index);
    EXPECT_EQ(Scanner.current, current);
    EXPECT_EQ(Next().kind, TokWord);
    EXPECT_EQ(Word(), "TWO");
}

TEST_F(InputSourcesTest, ConsoleLineIsCopiedToTheCaptureFileWhenAsked) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Output owns the file from here on, and the reset at the end closes it.
    Output.capture.file.reset(file);
    Output.capture.open = true;
    Output.settings.CAPTURE = CaptureInput;
    Feed("TYPED LINE\n");
    Next();
    // The same stream is now read after being written, which C allows only after a flush or a
    // reposition.
    std::fflush(file);
    std::rewind(file);
    char buffer[64] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, file), nullptr);
    EXPECT_EQ(std::string(buffer), "TYPED LINE\n");
    // The flag goes off before the file is closed, so no later output is sent to a closed file.
    Output.capture.open = false;
    Output.capture.file.reset();
}

// In shown, each character of the hidden value becomes one star, so sa/secret gives nine and the
// columns after it keep their places.
struct login_line_case {
    const char* name;
    const char* line;
    const char* shown;
};

class LoginLines : public InputSourcesTest,
                   public ::testing::WithParamInterface<login_line_case> {};

// The capture file and the error position both show the typed line: neither may show the
// password, however the LOGIN value was written.
TEST_P(LoginLines, AreMaskedInTheCaptureFileAndTheErrorPosition) {
    const login_line_case& c = GetParam();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Output.capture.file.reset(file);
    Output.capture.open = true;
    Output.settings.CAPTURE = CaptureInput;
    fixture::ScreenCapture screen;
    Feed(std::string(c.line) + "\n");
    Next();
    Next();
    ShowErrorPosition();
    std::fflush(file);
    std::rewind(file);
    std::string captured;
    char buffer[256];
    // The first line is compared exactly, but the whole file is read because the password must not
    // appear in any later line either.
    while (std::fgets(buffer, sizeof buffer, file) != nullptr)
        captured += buffer;
    Output.capture.open = false;
    Output.capture.file.reset();

    EXPECT_EQ(captured.substr(0, captured.find('\n')), c.shown);
    EXPECT_EQ(captured.find("secret"), std::string::npos) << captured;
    // The error position shows the line buffer, with its blank before the line end; the leading
    // newline requires the masked line to start a line on the screen.
    EXPECT_NE(screen.str().find(std::string("\n") + c.shown + " \n"), std::string::npos)
        << screen.str();
    EXPECT_EQ(screen.str().find("secret"), std::string::npos) << screen.str();
}

// The cases vary what introduces the value (blank, equals sign, quote, shortened word) and what
// ends it (blank, bracket, semicolon). The names become test name suffixes, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Written, LoginLines,
    ::testing::Values(login_line_case{"Quoted", "OPEN <EXTERNAL LOGIN 'sa/secret' DRIVER X> DB;",
                                      "OPEN <EXTERNAL LOGIN '*********' DRIVER X> DB;"},
                      login_line_case{"UnquotedBeforeABlank",
                                      "OPEN <EXTERNAL LOGIN=sa/secret DRIVER X> DB;",
                                      "OPEN <EXTERNAL LOGIN=********* DRIVER X> DB;"},
                      login_line_case{"UnquotedBeforeTheBracket", "OPEN <E LOGIN = sa/secret> DB;",
                                      "OPEN <E LOGIN = *********> DB;"},
                      login_line_case{"UnquotedBeforeTheSemicolon", "SET OPEN LOGIN sa/secret;",
                                      "SET OPEN LOGIN *********;"},
                      login_line_case{"AbbreviatedWord", "OPEN <E L sa/secret D X> DB;",
                                      "OPEN <E L ********* D X> DB;"},
                      login_line_case{"HostBankPassword", "LINK PRICES AS PR PASSWORD secret;",
                                      "LINK PRICES AS PR PASSWORD ******;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputSourcesTest, ReadFailureIsHandedBackAsTokenKind54) {
    Feed("\n");
    EXPECT_EQ(Next().kind, TokEndLine);
    // The one fed line is used up, so this request finds no input; the failure number travels in
    // the token's integer.
    EXPECT_EQ(Next().kind, TokReadFailed);
    EXPECT_EQ(tokenBuffer.integer, 1);
}

TEST_F(InputSourcesTest, SourcesBeyondTheDepthLimitAreStateMem) {
    int pushed = 0;
    // The 20000 bound ends the loop even if no limit stops the pushes. The 10001st push must fail
    // with a message and leave the 10000 earlier sources poppable.
    while (PushInputSource(SourceMacro) && pushed < 20000)
        ++pushed;
    EXPECT_EQ(pushed, 10000);
    EXPECT_EQ(FirstError(), "STATEMEM");
    EXPECT_EQ(CommandStatus, 0);
    while (InputState.top != nullptr)
        PopInputSource();
    EXPECT_EQ(InputState.kind, SourceConsole);
}

class ScopesTest : public InputSourcesTest {
  protected:
    // Puts the variable at the head of the innermost scope's list. Its value must be a permanent
    // text, because popping the scope releases it.
    variable_type* Define(const char* name) {
        variable_type* v = nullptr;
        EXPECT_TRUE(NewVariable(v));
        v->name = MakeName16(name);
        v->value = PermanentText(std::string("value") + '\0');
        v->next = InputState.scope_top->variables;
        InputState.scope_top->variables = v;
        return v;
    }
};

TEST_F(ScopesTest, VariableOfACallerIsFoundOnlyThroughOuterScopes) {
    variable_type* outer = Define("X");
    ASSERT_TRUE(PushScope(ScopeCall, 0));
    ASSERT_TRUE(PushScope(ScopeFor, 2));
    scope_type* scope = nullptr;
    variable_type* found = nullptr;
    // The search passes the FOR and call scopes to reach the global one. Without the outer flag it
    // still passes the FOR scope, since a loop sees its procedure's variables, but goes no further
    // than the call.
    FindVariable(MakeName16("X"), true, scope, found);
    EXPECT_EQ(found, outer);
    EXPECT_EQ(scope->kind, ScopeGlobal);
    FindVariable(MakeName16("X"), false, scope, found);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(scope->kind, ScopeCall) << "the search stops at the procedure's own scope";
    variable_type* loop = Define("I");
    FindVariable(MakeName16("I"), false, scope, found);
    EXPECT_EQ(found, loop);
    EXPECT_EQ(scope->kind, ScopeFor);
}

TEST_F(ScopesTest, PoppingAProcedureSourcePopsTheScopesOpenedInsideIt) {
    scope_type* global = InputState.scope_top;
    // The source is pushed before its scopes, so popping it has to unwind both of them, along with
    // the slot text and the variable they hold.
    ASSERT_TRUE(PushInputSource(SourceProcedure));
    ASSERT_TRUE(PushScope(ScopeCall, 0));
    ASSERT_TRUE(PushScope(ScopeFor, 1));
    InputState.scope_top->slots[0].text = PermanentText(std::string("1,2") + '\0');
    Define("I");
    PopInputSource();
    EXPECT_EQ(InputState.scope_top, global);
}

TEST_F(ScopesTest, FreedVariableRecordsAreUsedAgain) {
    ASSERT_TRUE(PushScope(ScopeObey, 0));
    variable_type* first = Define("A");
    PopScope();
    variable_type* again = nullptr;
    ASSERT_TRUE(NewVariable(again));
    // The same address shows that the record was recycled, and the null value that nothing of A's
    // released text is left in it.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->value, nullptr);
    // The record was never linked into a scope, so no pop would give it back.
    DisposeVariable(again);
}

TEST_F(ScopesTest, CallDefaultsAreSavedOnlyWhenTheSessionChanged) {
    // With the session equal to its saved copy there is nothing to restore later, so the call
    // scope carries no defaults block.
    Settings.saved_session = Settings.session;
    ASSERT_TRUE(PushScope(ScopeCall, 0));
    EXPECT_EQ(InputState.scope_top->call_defaults, nullptr);
    PopScope();

    Settings.session.frequency_code = 200;
    Settings.TOLERATE = 3;
    ASSERT_TRUE(PushScope(ScopeCall, 0));
    call_defaults_type* saved = InputState.scope_top->call_defaults;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->frequency_code, 200);
    EXPECT_EQ(saved->tolerate, 3);
    PopScope();
    EXPECT_EQ(Settings.TOLERATE, Settings.saved_TOLERATE);
}

TEST_F(ScopesTest, ScopesBeyondTheDepthLimitAreStateMem) {
    int pushed = 0;
    while (PushScope(ScopeFor, 0) && pushed < 20000)
        ++pushed;
    EXPECT_EQ(FirstError(), "STATEMEM");
    // Tells a refused push from a loop that merely ran into its own bound; the exact limit is left
    // open here.
    EXPECT_LT(pushed, 20000);
    // The global scope is the bottom of the stack and must stay, so popping stops on its kind
    // rather than on a null pointer.
    while (InputState.scope_top->kind != ScopeGlobal)
        PopScope();
}

}  // namespace
}  // namespace quorin
