// Macro references and list sources: what a line containing "#" scans as, read token by
// token from the console of an engine started in a fresh folder with the SUPPORT bank, so
// that the list-source words are those users type.
#include "kernel/macros.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/console_test_util.h"
#include "kernel/expression_text.h"
#include "kernel/input_sources.h"
#include "kernel/messages.h"
#include "kernel/scanner.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/settings.h"
#include "kernel/startup.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

// Resolves the running program through /proc/self/exe (Linux), so the folder is found beside the
// test binary whatever the working directory is.
std::string SupportFolder() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "support").string();
}

// One token as a test names it: words upper case, quoted texts between apostrophes.
std::string TokenName() {
    // Names are stored blank-padded, so each part is trimmed before it is compared. A qualified
    // name comes out as one string: bank WORK and word Y give "WORK:Y", word Q with version Q
    // gives "Q.Q", and a blank bank or version drops its ":" or "." too.
    switch (tokenBuffer.kind) {
        case TokWord:
            return std::string(TrimRightName(tokenBuffer.word));
        case TokQualified: {
            std::string s(TrimRightName(tokenBuffer.bank));
            if (!s.empty()) s += ':';
            s += TrimRightName(tokenBuffer.word);
            if (!IsBlankName(tokenBuffer.version)) {
                s += '.';
                s += TrimRightName(tokenBuffer.version);
            }
            return s;
        }
        case TokInteger:
            return std::to_string(tokenBuffer.integer);
        case TokReal: {
            char buffer[32];
            // "%g" drops trailing zeros and keeps six significant digits, so a real 1.5 is named
            // "1.5" and not "1.500000".
            std::snprintf(buffer, sizeof buffer, "%g", tokenBuffer.real);
            return buffer;
        }
        case TokQuoted:
            // The apostrophes are added here and the text is not escaped again: a quoted token
            // holding a'b is named 'a'b'.
            return "'" + TextToString(tokenBuffer.quoted) + "'";
        default:
            return std::string(TokenTextAsTyped());
    }
}

// Base of the engine tests below. A test calls Start once, then reads lines with Scan or drives
// the scanner state itself. APATH belongs to the whole process, so it is pointed at the support
// folder for one test and put back afterwards; otherwise later tests in the same binary would
// inherit it.
class MacroExpansion : public fixture::SessionFolderTest {
  protected:
    void SetUp() override {
        SessionFolderTest::SetUp();
        const char* apath = std::getenv("APATH");
        // Copied before setenv runs, because the pointer from getenv may not survive a change of
        // the environment. had_apath_ keeps "was unset" apart from "was set to an empty text",
        // which saved_apath_ alone could not tell.
        if (apath != nullptr) saved_apath_ = apath;
        had_apath_ = apath != nullptr;
        ::setenv("APATH", SupportFolder().c_str(), 1);
    }
    void TearDown() override {
        // Units are stopped first, while APATH and the session folder are still as the engine knew
        // them; the base class tears its part down last. A test that never called Start has no
        // units to stop.
        if (started_) StopAllUnits();
        if (had_apath_) {
            ::setenv("APATH", saved_apath_.c_str(), 1);
        } else {
            ::unsetenv("APATH");
        }
        SessionFolderTest::TearDown();
    }

    // Runs a whole session first (to leave objects in WORK.BNK), then starts the engine's
    // units afresh for the lines to be read.
    void Start(const std::string& session = "") {
        // STOP is appended here, so the session text must consist of complete commands, as in
        // "SERIES Y = 1;\n".
        if (!session.empty()) {
            fixture::RunSession(session + "STOP;\n");
            // The options file STOP leaves would be obeyed at the next start.
            std::filesystem::remove("QUORIN.OPT");
        }
        // argv takes char*, not const char*, hence the writable arrays. The count passed is 2: the
        // closing nullptr is not an argument.
        char arg0[] = "squor32";
        char arg1[] = "-c";
        char* argv[] = {arg0, arg1, nullptr};
        SetProgramArguments(2, argv);
        StartAllUnits();
        started_ = true;
        // Drops what start-up wrote, so the capture begins with the output of the test's own
        // lines.
        screen_.clear();
    }

    // The tokens the line scans as, up to its end; the first error key in error.
    std::vector<std::string> Scan(const std::string& line) {
        // The line is queued first, then the state is set by hand to "previous line finished":
        // current at 0, an end-of-line token and line_ended true. The message record is reset so
        // that error tells about this line and not an earlier one. The target list is cleared as
        // well, so target nodes a test obtained before a Scan must be requested again.
        console_.Feed(line + "\n");
        fixture::ReadyForCommand();
        ResetMessageRecord();
        ClearTargets();
        Scanner.current = 0;
        tokenBuffer.kind = TokEndLine;
        InputState.line_ended = true;
        std::vector<std::string> tokens;
        // The bound makes a scan that never reaches the end of the line fail its comparison
        // instead of hanging the test run. It counts calls of NextToken, so a line giving 1000
        // tokens or more would be cut short.
        for (int guard = 0; guard < 1000; ++guard) {
            tokenBuffer.kind = TokNone;
            NextToken();
            if (tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokReadFailed) break;
            // A failed expansion leaves CommandStatus 0, so tokens read in that state are skipped.
            // Reading still goes on to the end of the line, which keeps the rest of it out of the
            // next Scan.
            if (CommandStatus == 1) tokens.push_back(TokenName());
        }
        // Trimmed because keys are blank-padded; a line without errors gives an empty string.
        error = std::string(TrimRightName(FirstErrorKey));
        // Whatever an expansion left unread goes with the line.
        while (InputState.kind == SourceFreedAsRead || InputState.kind == SourceMacro)
            PopInputSource();
        return tokens;
    }

    // A global variable holding the text.
    void GlobalVariable(const std::string& name, const std::string& value) {
        // NewVariable hands back the node through v. A failing ASSERT_TRUE leaves only this
        // helper, not the calling test, so the test would go on without the variable.
        variable_type* v = nullptr;
        ASSERT_TRUE(NewVariable(v));
        v->name = MakeName16(name);
        v->value = StringToText(value);
        DetachText(v->value);
        // Scopes are chained from the innermost outwards through link; the one whose link is null
        // is the global scope. The variable goes in at the head of that scope's list.
        scope_type* global = InputState.scope_top;
        while (global->link != nullptr)
            global = global->link;
        v->next = global->variables;
        global->variables = v;
    }

    void WriteFile(const std::string& name, const std::string& text) {
        // Binary mode writes "\n" and "\r\n" exactly as given, which the line-ending tests depend
        // on. The temporary stream closes at the end of the statement, so the file is complete
        // before a line refers to it.
        std::ofstream(name, std::ios::binary) << text;
    }

    // Overwritten by each Scan, so compare it before the next one.
    std::string error;
    fixture::ConsoleInput console_;
    fixture::ScreenCapture screen_;

  private:
    bool started_ = false;
    bool had_apath_ = false;
    std::string saved_apath_;
};

using Tokens = std::vector<std::string>;

// A line and the names of the tokens it must scan as, in the form TokenName gives. An empty token
// list means the reference expands to nothing; the loops over these cases also require that no
// error was reported.
struct expansion_case {
    const char* line;
    Tokens tokens;
};

// FOR takes BY as a step size and its direction from FIRST and TO: 5 to 1 by 2 gives 5,3,1. A
// negative number scans as two tokens, "-" and "2". In a selection, [2-9] on three items is cut to
// items 2 and 3, [0] gives the number of items (3), and bounds may be item texts, as in [B-C].
// Prefix and suffix are joined to each selected item, so P^#'X,Y,Z'[2-3] gives PY,PZ.
TEST_F(MacroExpansion, ReferencesScanAsTheTextTheyStandFor) {
    Start();
    const expansion_case cases[] = {
        {"#'A,B'", {"A", ",", "B"}},
        {"X #'A' Y", {"X", "A", "Y"}},
        // The end of an expansion is no delimiter: the token goes on in the line.
        {"X#'AB'Y", {"XABY"}},
        {"#(FOR FIRST=5 TO=1 BY=2)", {"5", ",", "3", ",", "1"}},
        {"#(FOR TO=3)", {"1", ",", "2", ",", "3"}},
        {"#(FOR FIRST=-2 TO=2 BY=2)", {"-", "2", ",", "0", ",", "2"}},
        {"#(CURRENT BANKS)", {"WORK", ",", "SUPPORT"}},
        {"#(CURRENT LANGUAGE)", {"ENGLISH"}},
        {"#(CURRENT FREQUENC)", {"ANNUAL"}},
        {"#(CURRENT PERIOD START)", {"80A1"}},
        {"#(CURRENT PERIOD END + 2)", {"87A1"}},
        {"#(CURRENT CMND GLOBAL WIDTH)", {"10"}},
        {"#(EXIST NOSUCH)", {"0"}},
        // Selections.
        {"#'A,B,C'[2]", {"B"}},
        {"#'A,B,C'[2-3]", {"B", ",", "C"}},
        {"#'A,B,C'[2-9]", {"B", ",", "C"}},
        {"#'A,B,C'[0]", {"3"}},
        {"#'A,B,C'[B-C]", {"B", ",", "C"}},
        {"#'AB,AC,B'[A*]", {"AB", ",", "AC"}},
        {"#'AB,AC,B'[A?]", {"AB", ",", "AC"}},
        {"#'A,\"Q\",C'[1-2]", {"A", ",", "'Q'"}},
        // Prefix and suffix.
        {"P^#'X,Y'", {"PX", ",", "PY"}},
        {"#'X,Y'^S", {"XS", ",", "YS"}},
        {"P^#'X,Y'^S", {"PXS", ",", "PYS"}},
        {"P^#'X,Y,Z'[2-3]", {"PY", ",", "PZ"}},
    };
    for (const expansion_case& c : cases) {
        EXPECT_EQ(Scan(c.line), c.tokens) << c.line;
        EXPECT_EQ(error, "") << c.line;
    }
}

// PIECE takes text, start and length. A negative start counts from the end: -2 in ABCDE is D, so
// length 2 gives DE. A negative length runs leftwards and includes the start: 4,-2 gives CD. A
// length that is too long is cut at the end of the text, but a start of 0, 6 or -6 lies outside it
// and gives nothing, so X and Y join to XY. With nested case functions the inner one decides for
// its own argument: 'ab' becomes AB while LOWER('CD') stays cd. STRIP leaves nothing of AABB,
// where removing AB once would leave AB.
TEST_F(MacroExpansion, StringFunctions) {
    Start();
    const expansion_case cases[] = {
        {"#(STRING CONCAT('AB','CD'))", {"'ABCD'"}},
        {"#(LITERAL CONCAT('AB','CD'))", {"ABCD"}},
        {"#(LITERAL PIECE('ABCDE', -2, 2))", {"DE"}},
        {"#(LITERAL PIECE('ABCDE', 4, -2))", {"CD"}},
        {"#(LITERAL PIECE('ABCDE', 2, 99))", {"BCDE"}},
        {"#(LITERAL PIECE('ABCDE', 2, -9))", {"AB"}},
        {"X#(LITERAL PIECE('ABCDE', 6, 1))Y", {"XY"}},
        {"X#(LITERAL PIECE('ABCDE', -6, 1))Y", {"XY"}},
        {"X#(LITERAL PIECE('ABCDE', 0, 1))Y", {"XY"}},
        {"#(LITERAL PIECE('ABCDE', LENGTH('ABCDE') - 1, 1))", {"D"}},
        {"#(LITERAL PIECE('ABCDE', SEARCH('ABCDE', 'C') + 1, 5))", {"DE"}},
        {"#(STRING UPPER(CONCAT('ab', LOWER('CD'))))", {"'ABcd'"}},
        {"#(STRING LOWER('AbC'))", {"'abc'"}},
        {"#(LITERAL SEARCH('ABCABC', 'CA'))", {"3"}},
        {"#(LITERAL SEARCH('ABC', 'X'))", {"0"}},
        {"#(LITERAL SEARCH('ABC', ''))", {"0"}},
        {"#(STRING STRIP('AABB', 'AB'))", {"''"}},
        {"#(STRING STRIP('ABC', ''))", {"'ABC'"}},
        {"#(LITERAL LENGTH('ABCDE'))", {"5"}},
        // STRING gives one quoted text, whatever it holds.
        {"#(STRING CONCAT('a~'b', '~#~!~|~^'))", {"'a'b#!|^'"}},
    };
    for (const expansion_case& c : cases) {
        EXPECT_EQ(Scan(c.line), c.tokens) << c.line;
        EXPECT_EQ(error, "") << c.line;
    }
}

TEST_F(MacroExpansion, VariablesExpandAsTheyStand) {
    Start();
    GlobalVariable("X", "A,B,C");
    GlobalVariable("EMPTYV", "");
    EXPECT_EQ(Scan("#X"), (Tokens{"A", ",", "B", ",", "C"}));
    // A selection applies to lists, never to a variable's value.
    EXPECT_EQ(Scan("#X[2]"), (Tokens{"A", ",", "B", ",", "C", "[", "2", "]"}));
    // Unlike a selection, a prefix does reach into a variable's value and is joined to each of its
    // items.
    EXPECT_EQ(Scan("P^#X"), (Tokens{"PA", ",", "PB", ",", "PC"}));
    // An empty value contributes no token. The blank after the reference still separates Q from R.
    EXPECT_EQ(Scan("Q#EMPTYV R"), (Tokens{"Q", "R"}));
    // The variable keeps its text for the next reference.
    EXPECT_EQ(Scan("#X"), (Tokens{"A", ",", "B", ",", "C"}));
    EXPECT_EQ(error, "");
}

// A command that keeps an expression as typed copies the tokens it reads; a reference read
// while a token is still being scanned (a "=" looking past blanks for "==", a "*" for "**")
// must give that copy the tokens of its expansion only, never the words of its own call.
TEST_F(MacroExpansion, CopiedTextHoldsTheExpansionNotTheReference) {
    Start();
    // relational chooses the scanner mode for the line and text is the exact copy expected, blanks
    // included.
    struct copy_case {
        const char* line;
        bool relational;
        const char* text;
    };
    const copy_case cases[] = {
        {"Y = #(FOR TO=2)", true, "Y= 1,2"},
        {"Y =#(FOR TO=2)", true, "Y=1,2"},
        {"Y = Z, #(FOR TO=2)", true, "Y= Z,1,2"},
        {"X*#'A+B'", false, "X*A+B"},
        // The "-" keeps its own blank: the one written after the "]" is not written twice.
        {"X[1] -#'B'", false, "X[1] -B"},
    };
    for (const copy_case& c : cases) {
        SetRelationalMode(c.relational);
        std::string text;
        {
            // The recorder lives for one line, and its text must be taken before the block closes
            // and destroys it. The tokens Scan returns are not needed here.
            ExpressionTextRecorder recorder;
            Scan(c.line);
            text = recorder.Text();
        }
        // The mode outlasts a Scan, so it is switched back after each case.
        SetRelationalMode(false);
        EXPECT_EQ(text, c.text) << c.line;
        EXPECT_EQ(error, "") << c.line;
    }
}

TEST_F(MacroExpansion, SelfReferenceStopsInsteadOfExpandingForEver) {
    Start();
    // The value is a reference to itself, so each expansion brings in the next one and no token
    // need ever come out. The bound in Scan counts tokens and could not end this; the engine
    // itself has to stop and report STATEMEM.
    GlobalVariable("LOOP", "#LOOP");
    Scan("#LOOP");
    EXPECT_EQ(error, "STATEMEM");
}

// A line and the key of the first error it must report; later errors on the same line do not
// count.
struct failure_case {
    const char* line;
    const char* key;
};

// A position past the end selects nothing and is EMPTY, while a range that starts at 0 or runs
// backwards is BADGROUP: 0 is accepted alone, as the item count, but not as a bound. BY must not
// be 0 or negative, even where the sign would only point away from TO. PVALUE is refused in a "#"
// reference although ASSIGN accepts it, because the valid words depend on the context. An unknown
// bank is NOTOPEN; an unknown object in an open bank is CANTFIND.
TEST_F(MacroExpansion, MalformedReferencesReportTheirKeys) {
    Start();
    const failure_case cases[] = {
        {"#NOSUCH", "CANTFIND"},
        {"#WORK:NOSUCH", "CANTFIND"},
        {"#;", "BADARG"},
        {"#12", "BADARG"},
        {"#(NOSUCH)", "BADARG"},
        {"#(PVALUE NORMAL ZVALUE=1)", "BADARG"},
        {"#(FOR TO=3", "RPAREN"},
        {"#(FOR TO=3 X)", "RPAREN"},
        {"#(FOR BY=0)", "BADFORBY"},
        {"#(FOR FIRST=1 TO=5 BY=-1)", "BADFORBY"},
        {"#'A,B'[3]", "EMPTY"},
        {"#'A,B'[C]", "EMPTY"},
        {"#'A,B'[0-1]", "BADGROUP"},
        {"#'A,B'[2-1]", "BADGROUP"},
        {"#'A,B'[1", "BADGROUP"},
        {"#'A,B'[,]", "BADGROUP"},
        {"#(LITERAL CONCAT('A' 'B'))", "BADSTREX"},
        {"#(LITERAL 12)", "BADSTREX"},
        {"#(LITERAL PIECE('A', X, 1))", "BADSTREX"},
        {"#(CURRENT PERIOD)", "NULL"},
        {"#(BANK NOSUCH LABEL)", "NOTOPEN"},
        {"#(BANK WORK SQLEXEC 'SELECT 1')", "NODBLINK"},
        {"#(BANK WORK STATIC 'A' 'B')", "NODBLINK"},
        {"#(LISTFILE NOFILE)", "CANTFIND"},
        {"#(INTEGER 1.0E+10)", "BIGINT"},
        {"#(FROM NOSUCH LABEL)", "CANTFIND"},
        {"#(INDEX NOSUCH:X*)", "NOTOPEN"},
    };
    for (const failure_case& c : cases) {
        Scan(c.line);
        EXPECT_EQ(error, c.key) << c.line;
    }
}

TEST_F(MacroExpansion, UnresolvedNameIsNothingWithoutArgfail) {
    Start();
    // With the flag off, a name that cannot be resolved expands to nothing and reports no error.
    // With the flag as Start leaves it, the same #NOSUCH reports CANTFIND, as the cases above
    // show.
    Scanner.argfail = false;
    EXPECT_EQ(Scan("X #NOSUCH Y"), (Tokens{"X", "Y"}));
    EXPECT_EQ(error, "");
}

TEST_F(MacroExpansion, ListFilesGiveTheirLinesAsItems) {
    Start();
    // Mixes blanks around an item with both line endings: the expected A,B shows that blanks and
    // the "\r" are stripped and that the last line end adds no empty item.
    WriteFile("ITEMS.LST", "  A  \nB\r\n");
    WriteFile("ROWS.PRN", "A\nB\n");
    // The reference works without the extension: ITEMS finds ITEMS.LST, both directly and through
    // LISTFILE.
    EXPECT_EQ(Scan("#ITEMS"), (Tokens{"A", ",", "B"}));
    EXPECT_EQ(Scan("#(LISTFILE ITEMS.LST)"), (Tokens{"A", ",", "B"}));
    EXPECT_EQ(Scan("#(LISTFILE ITEMS)[2]"), (Tokens{"B"}));
    EXPECT_EQ(error, "");

    // A PRN file keeps its line breaks.
    console_.Feed("ROWS.PRN\n");
    Scan("");
    console_.Feed("ROWS.PRN\n");
    // ResolveListReference works on the current token, so the scanner is prepared by hand and one
    // token is read instead of scanning a whole line.
    Scanner.current = 0;
    tokenBuffer.kind = TokEndLine;
    InputState.line_ended = true;
    tokenBuffer.kind = TokNone;
    NextToken();
    text_type text = nullptr;
    ResolveListReference(text);
    // The file holds bare "\n" line ends, yet the lines come back joined by "\r\n", with nothing
    // after the last one.
    EXPECT_EQ(TextToString(text), "A\r\nB");
}

TEST_F(MacroExpansion, ObjectsAndValuesOfTheBanks) {
    // Y gets values for the first three periods of the session (80 to 82) and Z for all six (80 to
    // 85); the PERIOD and VALUES cases below rest on that difference.
    Start("SERIES Y = 1.5, 2, 3;\nSERIES Z = 4, 5, 6, 7, 8, 9;\n");
    {
        // The list is written directly through the target calls: add the target, locate it, then
        // write.
        target_node* list = nullptr;
        AddTarget(MakeName16("WORK"), MakeName16("L"), BlankName16, list, false, false, TypeList);
        ASSERT_NE(list, nullptr);
        LocateAllTargets();
        WriteList(*list, "three", "P,Q,R");
        ASSERT_EQ(CommandStatus, 1);
    }
    // VALUE takes the first period: 1.5*2 + 4 is 7. INTEGER cuts towards zero: 1.5*2.6 = 3.9 gives
    // 3 and -1.5 gives -1, not -2. PERIOD gives the span the series share, 80A1 to 82A1, although
    // Z runs on. VALUES covers the whole session range, so Y ends in three M for the periods
    // without a value. EXIST needs each name to exist. INDEX without a type word lists series, so
    // L is absent from INDEX *.
    const expansion_case cases[] = {
        {"#L", {"P", ",", "Q", ",", "R"}},
        {"#WORK:L[2]", {"Q"}},
        {"#(VALUE Y)", {"1.5"}},
        {"#(VALUE Y*2 + Z)", {"7"}},
        {"#(INTEGER Y*2.6)", {"3"}},
        {"#(INTEGER -Y)", {"-", "1"}},
        {"#(PERIOD Y, Z)", {"80A1", "82A1"}},
        {"#(EXIST Y)", {"1"}},
        {"#(EXIST Y, Z)", {"1"}},
        {"#(EXIST Y, NOSUCH)", {"0"}},
        {"#(EXIST LIST L)", {"1"}},
        {"#(EXIST LIST Y)", {"0"}},
        {"#(FROM Y FREQ)", {"ANNUAL"}},
        {"#(FROM Y PER1)", {"80A1"}},
        {"#(FROM Y PER2)", {"82A1"}},
        {"#(FROM Y NAME)", {"Y"}},
        {"#(FROM Y BANK)", {"WORK"}},
        {"#(FROM Y VERSION)", {"A"}},
        {"#(FROM Y SOURCE)", {}},
        {"#(FROM Y VALUES)", {"1.5", ",", "2", ",", "3", ",", "M", ",", "M", ",", "M"}},
        {"#(FROM LIST L LABEL)", {"THREE"}},
        {"#(INDEX *)", {"WORK:Y", ",", "WORK:Z"}},
        {"#(INDEX LIST *)", {"WORK:L"}},
        // "?" stands for one position of the blank-padded name, as in every object pattern.
        {"#(INDEX Z?)", {"WORK:Z"}},
        {"#(INDEX ?)", {"WORK:Y", ",", "WORK:Z"}},
        {"#(INDEX X*)", {}},
    };
    for (const expansion_case& c : cases) {
        EXPECT_EQ(Scan(c.line), c.tokens) << c.line;
        EXPECT_EQ(error, "") << c.line;
    }
    // The session frequency and period are the same after FROM read at another frequency.
    EXPECT_EQ(Settings.session.frequency_code, 100);
    EXPECT_EQ(Settings.session.first_period, 80);
    EXPECT_EQ(Settings.session.last_period, 85);
}

TEST_F(MacroExpansion, SeriesReadAtTheirOwnFrequencyLeaveTheSessionAlone) {
    // Series written at QUARTERLY take the version Q.
    Start("SET FREQ QUARTERLY;\nSERIES Q = 1, 2, 3, 4;\nSET FREQ ANNUAL;\nSERIES A = 7;\n");
    EXPECT_EQ(Scan("#(FROM Q.Q FREQ)"), (Tokens{"QUARTERLY"}));
    EXPECT_EQ(Scan("#(FROM Q.Q PER2)"), (Tokens{"80Q4"}));
    // The selection keeps the expected list short: four stored quarters, then M for the first
    // quarter without a value.
    EXPECT_EQ(Scan("#(FROM Q.Q VALUES)[1-5]"),
              (Tokens{"1", ",", "2", ",", "3", ",", "4", ",", "M"}));
    // A value is taken at the expression's own frequency.
    EXPECT_EQ(Scan("#(VALUE Q.Q)"), (Tokens{"1"}));
    EXPECT_EQ(error, "");
    // A is annual and Q.Q quarterly, so one expression cannot hold both. The session checks that
    // follow come after this failure on purpose: a reference that fails must leave frequency and
    // periods as they were, too.
    Scan("#(VALUE A + Q.Q)");
    EXPECT_EQ(error, "MIXFREQ");
    EXPECT_EQ(Settings.session.frequency_code, 100);
    EXPECT_EQ(Settings.session.first_period, 80);
    EXPECT_EQ(Settings.session.last_period, 85);
}

TEST_F(MacroExpansion, DailyFrequencyNamesItsLiveDays) {
    Start();
    // Goes through the table from frequency word to frequency code. The expansion then names the
    // frequency and the days; no comma stands between DAILY and the first day, only between the
    // days.
    ChangeFrequency(FrequencyWordCodes[FreqDAILY]);
    EXPECT_EQ(Scan("#(CURRENT FREQUENC)"), (Tokens{"DAILY", "MONDAY", ",", "TUESDAY", ",",
                                                   "WEDNESDAY", ",", "THURSDAY", ",", "FRIDAY"}));
    EXPECT_EQ(error, "");
}

TEST_F(MacroExpansion, DocumentationFieldsFollowTheStructureOfTheirType) {
    Start("SERIES Y = 1;\n");
    target_node* doc = nullptr;
    target_node* structure = nullptr;
    fixture::ReadyForCommand();
    // The document is addressed by the name of its series, with the type number one above
    // TypeSeries.
    AddTarget(MakeName16("WORK"), MakeName16("Y"), BlankName16, doc, false, false, TypeSeries + 1);
    ASSERT_NE(doc, nullptr) << std::string(TrimRightName(FirstErrorKey));
    LocateAllTargets();
    EXPECT_EQ(Scan("#(EXIST DOCUMENT YES Y)"), Tokens{"0"});
    WriteDocument(*doc, std::vector<std::string>{"  years  ", "GDP office"});
    EXPECT_EQ(Scan("#(EXIST DOCUMENT YES Y)"), Tokens{"1"});
    // The document exists by now but no structure does, so a field name cannot be matched to a
    // line: NOSTR. Once a structure exists, an unknown field such as COLOUR is CANTFIND instead.
    EXPECT_EQ(Scan("#(FROM Y UNIT)"), Tokens{});
    EXPECT_EQ(error, "NOSTR");

    ClearTargets();
    fixture::ReadyForCommand();
    // The structure carries the name of the type it describes, SERIES, not the name of a single
    // series.
    AddTarget(MakeName16("WORK"), MakeName16("SERIES"), BlankName16, structure, false, false,
              TypeStructure);
    ASSERT_NE(structure, nullptr);
    LocateAllTargets();
    // Fields and document lines are matched by position: UNIT is the first line, "  years  ", and
    // ORIGIN the second, "GDP office". Both scan in upper case because the expansion is unquoted.
    const std::vector<structure_field> fields{{MakeName16("UNIT"), "Unit", 12, 'A'},
                                              {MakeName16("ORIGIN"), "Where from", 20, 'A'}};
    WriteStructure(*structure, fields);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(Scan("#(FROM Y UNIT)"), (Tokens{"YEARS"}));
    EXPECT_EQ(Scan("#(FROM Y ORIGIN)"), (Tokens{"GDP", "OFFICE"}));
    EXPECT_EQ(error, "");
    Scan("#(FROM Y COLOUR)");
    EXPECT_EQ(error, "CANTFIND");
}

TEST_F(MacroExpansion, EquationAttributesComeFromItsStoredSpecification) {
    Start();
    target_node* eq = nullptr;
    fixture::ReadyForCommand();
    AddTarget(MakeName16("WORK"), MakeName16("EQ"), BlankName16, eq, false, false, TypeEquation);
    ASSERT_NE(eq, nullptr);
    LocateAllTargets();
    // Annual, one plain term GDP with a constant and no seasonal dummies, AR lags 1 and 4,
    // normalized; fitted with the method status gives.
    auto write = [&](std::int16_t status) {
        // The records carry no names, so their order and widths are the format: a record added,
        // dropped or written with another width shifts the ones after it.
        BeginObjectWrite(*eq, "an equation");
        WriteRecordInt32(100);
        WriteRecordShort(status);
        WriteRecordInt32(0);
        WriteRecordInt32(0);
        WriteRecordByte(1);
        WriteRecordByte(1);
        WriteRecordName(MakeName16("GDP"));
        WriteRecordByte(99);
        WriteRecordByte(0);
        WriteRecordByte(1);
        WriteRecordShort(1);
        WriteRecordByte(0);
        WriteRecordByte(1);
        WriteRecordByte(0);
        WriteRecordName(MakeName16("LEVEL"));
        WriteRecordByte(1);
        WriteRecordString("EXP(EQ)");
        // The number of AR lags comes first, then each lag as a short; NARS and ARS below read
        // back 2 and 1,4.
        WriteRecordByte(2);
        WriteRecordShort(1);
        WriteRecordShort(4);
        WriteRecordByte(0);
        WriteRecordByte(0);
        for (int i = 0; i < 4; ++i)
            WriteRecordReal(0.5);
        FlushRecordBlock(false);
    };
    write(4);
    ASSERT_EQ(CommandStatus, 1);
    // NCOEFF is 2 for the GDP term and the constant; the two AR lags are not counted in it. RHS
    // adds the lag range unless LAGS NO is given, and VNO=2 asks for a term past the only one,
    // which gives nothing rather than an error.
    const expansion_case cases[] = {
        {"#(FROM EQUATION EQ FREQ)", {"ANNUAL"}},
        {"#(FROM EQUATION EQ CONSTANT)", {"YES"}},
        {"#(FROM EQUATION EQ SEASONAL)", {"NO"}},
        {"#(FROM EQUATION EQ NRHS)", {"1"}},
        {"#(FROM EQUATION EQ NCOEFF)", {"2"}},
        {"#(FROM EQUATION EQ RHS)", {"GDP", "FROM", "1", "TO", "1"}},
        {"#(FROM EQUATION EQ RHS LAGS NO)", {"GDP"}},
        {"#(FROM EQUATION EQ RHS VNO=2)", {}},
        {"#(FROM EQUATION EQ LABEL)", {"AN", "EQUATION"}},
    };
    for (const expansion_case& c : cases) {
        EXPECT_EQ(Scan(c.line), c.tokens) << c.line;
        EXPECT_EQ(error, "") << c.line;
    }
    // What the body holds.
    const expansion_case body_cases[] = {
        {"#(FROM EQUATION EQ NEEDNORM)", {"YES"}},
        {"#(FROM EQUATION EQ NORMVAR)", {"LEVEL"}},
        {"#(FROM EQUATION EQ ARS)", {"1", ",", "4"}},
        {"#(FROM EQUATION EQ NARS)", {"2"}},
        {"#(FROM EQUATION EQ MAS)", {}},
        {"#(FROM EQUATION EQ NMAS)", {"0"}},
        {"#(FROM EQUATION EQ NNONLIN)", {"0"}},
        {"#(FROM EQUATION EQ DEPVAR)", {"GDP"}},
        {"#(FROM EQUATION EQ METHOD)", {"LEAST", "SQUARES"}},
    };
    for (const expansion_case& c : body_cases) {
        EXPECT_EQ(Scan(c.line), c.tokens) << c.line;
        EXPECT_EQ(error, "") << c.line;
    }
    // An equation never fitted has no method.
    ClearTargets();
    fixture::ReadyForCommand();
    // The scans above cleared the target list, so the equation is added and located again before
    // it is rewritten with status 0.
    AddTarget(MakeName16("WORK"), MakeName16("EQ"), BlankName16, eq, false, false, TypeEquation);
    LocateAllTargets();
    write(0);
    ASSERT_EQ(CommandStatus, 1);
    Scan("#(FROM EQUATION EQ METHOD)");
    EXPECT_EQ(error, "NEEDRFIT");
}

TEST_F(MacroExpansion, ListSourceGivesItsTextToAssign) {
    Start();
    console_.Feed("FOR TO=2\n");
    Scanner.current = 0;
    tokenBuffer.kind = TokEndLine;
    InputState.line_ended = true;
    fixture::ReadyForCommand();
    ActivateCommandClass(CmdASSIGN);
    text_type text = nullptr;
    // Starts as true so that the check below proves the call sets it to false for a word other
    // than LISTFILE.
    bool list_file = true;
    tokenBuffer.kind = TokNone;
    ReadListSource(text, ListContextAssign, list_file);
    EXPECT_EQ(TextToString(text), "1,2");
    EXPECT_FALSE(list_file);

    console_.Feed("PVALUE NORMAL ZVALUE=0\n");
    Scanner.current = 0;
    tokenBuffer.kind = TokEndLine;
    tokenBuffer.kind = TokNone;
    InputState.line_ended = true;
    ReadListSource(text, ListContextAssign, list_file);
    // Half of the normal distribution lies beyond 0, hence 0.50. The text is trimmed because the
    // number may come padded with blanks.
    EXPECT_EQ(TrimmedCopy(TextToString(text)), "0.50");

    console_.Feed("DIRECT A B\n");
    Scanner.current = 0;
    tokenBuffer.kind = TokNone;
    InputState.line_ended = true;
    // The same reader with the server context, where this line must be refused with BADARG.
    ReadListSource(text, ListContextServer, list_file);
    EXPECT_EQ(std::string(TrimRightName(FirstErrorKey)), "BADARG");
}

TEST_F(MacroExpansion, DatesOfTodayAndOfTheBank) {
    Start();
    // Calls ReadListSource directly, so the test sees the text as built and not the tokens that
    // dates and times with ":" would be split into.
    auto source = [this](const std::string& line) {
        console_.Feed(line + "\n");
        fixture::ReadyForCommand();
        Scanner.current = 0;
        tokenBuffer.kind = TokNone;
        InputState.line_ended = true;
        ActivateCommandClass(CmdASSIGN);
        text_type text = nullptr;
        bool list_file = false;
        ReadListSource(text, ListContextAssign, list_file);
        return TextToString(text);
    };
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    char date[32];
    // tm_year counts from 1900 and is printed as it is, so DATE shows three digits from the year
    // 2000 on: 9 May 2024 is "124:05:09". The bank dates below use the full year and no leading
    // zeros: "2024:5:9".
    std::snprintf(date, sizeof date, "%02d:%02d:%02d", today.tm_year, today.tm_mon + 1,
                  today.tm_mday);
    EXPECT_EQ(source("DATE"), date);
    const std::string time = source("TIME");
    // The time moves on between calls, so only its shape is checked. The size must be asserted
    // first, because the next lines index into the string.
    ASSERT_EQ(time.size(), 8u) << time;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    // WORK was created by this start.
    const std::string created = std::to_string(1900 + today.tm_year) + ":" +
                                std::to_string(today.tm_mon + 1) + ":" +
                                std::to_string(today.tm_mday);
    EXPECT_EQ(source("BANK WORK CREATED"), created);
    EXPECT_EQ(source("BANK WORK UPDATED"), created);
    EXPECT_EQ(source("BANK WORK LABEL"), "");
    // The label read just before is empty; this shows that an empty label is a valid result and
    // reports no error.
    EXPECT_EQ(std::string(TrimRightName(FirstErrorKey)), "");
}

// CA begins at the third character of ABCABC, hence 3. The empty pattern needs its own rule:
// std::string::find would match it at offset 0, which would become position 1 instead of 0.
TEST(MacroText, FindInTextIsOneBasedAndZeroWhenAbsent) {
    EXPECT_EQ(FindInText("ABCABC", "CA"), 3);
    EXPECT_EQ(FindInText("ABC", "A"), 1);
    EXPECT_EQ(FindInText("ABC", "D"), 0);
    EXPECT_EQ(FindInText("ABC", ""), 0);
    EXPECT_EQ(FindInText("", "A"), 0);
}

}  // namespace
}  // namespace quorin
