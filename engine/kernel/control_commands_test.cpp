// Control commands over whole console sessions: blocks typed at the console, loops, TELL's
// layout, variables and their levels, and the keys of misplaced commands.
#include "kernel/control_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/console_test_util.h"

namespace quorin {
namespace {

// Sessions need the option words of the SUPPORT bank, which the build writes beside the
// engine's programs: it is copied into the session's folder and found along APATH.
class ControlSession : public fixture::SupportSessionTest {
  protected:
};

// One console session as a table row: `input` holds all its commands, and `output` must match the
// rest of the session's text exactly, including blanks and the closing newline.
struct session_case {
    std::string name;
    std::string input;
    std::string output;  // what follows the line that creates the WORK bank
};

// Cuts at the first newline. A session that prints nothing more, or has no newline at all, gives
// an empty string, so an expected output of "" means no text after the start line.
std::string AfterStartLine(const std::string& output) {
    const std::size_t end = output.find('\n');
    return end == std::string::npos ? std::string() : output.substr(end + 1);
}

// Calls `run` once for each of the first `count` rows, so a caller can hold back the rows at the
// end of its table. The trace puts the row's name into a failure message, and EXPECT_EQ lets the
// remaining rows run after a mismatch.
void RunCases(const session_case* cases, std::size_t count, std::string (*run)(std::string)) {
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(AfterStartLine(run(cases[i].input)), cases[i].output);
    }
}

// The blanks before a single centred character. The centred results in these tests fit a line of
// 79 columns with halves rounded down: (79 - 1) / 2 = 39.
const std::string Blanks39(39, ' ');

// A console fed from memory has no one to answer what to do after a failure: ABORT applies.
const std::string NoOneAsked = "    The input is not a terminal, so no one is asked: ABORT\n";

// In these C++ strings `\\` is one backslash at the console, where TELL takes it as a line break
// unless a tilde stands before it. NOCR leaves only the last line open: `a\b` followed by `c`
// gives "a" and then "bc".
TEST_F(ControlSession, TellLaysOutItsLines) {
    const std::string a_centred = Blanks39 + "A\n";
    const std::string b_centred = Blanks39 + "B\n";
    // The kept backslash counts in the width: three characters leave (79 - 3) / 2 = 38 blanks.
    const std::string centre_ab = std::string(38, ' ') + "A\\B\n";
    // Centring uses the columns left after the indent: 10 + (79 - 10 - 2) / 2 = 43, with 67 / 2
    // rounded down to 33.
    const std::string indent_centre = std::string(43, ' ') + "AB\n";
    // A text wider than the line is expected whole, from the first column, neither cut nor folded.
    const std::string wide = std::string(100, 'X');
    const std::string wide_command = "TELL CENTER YES \"" + wide + "\";\n";
    const std::string wide_output = wide + "\n";
    const session_case cases[] = {
        {"plain", "TELL \"Hello\";\n", "Hello\n"},
        {"indent", "TELL INDENT 3 \"Hi\";\n", "   Hi\n"},
        {"plain lines keep the indent", "TELL INDENT 2 \"A\\B\";\n", "  A\n  B\n"},
        {"centred lines", "TELL CENTER YES \"A\\B\";\n", a_centred + b_centred},
        {"tilde keeps a backslash", "TELL CENTER YES \"A~\\B\";\n", centre_ab},
        {"tilde keeps a tilde", "TELL CENTER YES \"~~~~\";\n", Blanks39 + "~\n"},
        {"centred after the indent", "TELL CENTER YES INDENT 10 \"AB\";\n", indent_centre},
        {"too long to centre", wide_command, wide_output},
        {"open last line", "TELL NOCR YES \"a\";\nTELL \"b\";\n", "ab\n"},
        {"open last line after a backslash", "TELL NOCR YES \"a\\b\";\nTELL \"c\";\n", "a\nbc\n"},
    };
    RunCases(cases, std::size(cases), Run);
}

// The stray END or ELSE after some blocks must fail, which shows that the block took its own END
// and left nothing open. WHILE tests before the body, so N = 4 ends it after 1, 2, 3. UNTIL tests
// after it: the first pass leaves N at 2 and repeats, the second leaves 3 and stops.
TEST_F(ControlSession, BlocksTypedAtTheConsoleRunFromTheirCopy) {
    const session_case cases[] = {
        {"true IF", "IF 1 > 0;\nTELL \"yes\";\nEND;\n", "yes\n"},
        {"false IF runs nothing and leaves no block", "IF 1 < 0;\nTELL \"no\";\nEND;\nEND;\n",
         "-----\nEND; \n***--\n ** END without a block to end\n"},
        {"false IF with ELSE", "IF 1 < 0;\nTELL \"no\";\nELSE;\nTELL \"else\";\nEND;\n", "else\n"},
        {"true IF skips ELSE", "IF 1 > 0;\nTELL \"then\";\nELSE;\nTELL \"no\";\nEND;\nELSE;\n",
         "then\n------\nELSE; \n****--\n ** ELSE without IF\n"},
        {"nested IF",
         "IF 1 > 0;\nIF 1 < 0;\nTELL \"no\";\nELSE;\nTELL \"inner\";\nEND;\n"
         "TELL \"outer\";\nEND;\n",
         "inner\nouter\n"},
        {"WHILE",
         "ASSIGN N INTEGER 1;\nWHILE #N < 4;\nTELL \"#N\";\n"
         "ASSIGN N INTEGER #N + 1;\nEND;\nTELL \"after\";\n",
         "1\n2\n3\nafter\n"},
        {"false WHILE", "WHILE 1 < 0;\nTELL \"no\";\nEND;\nTELL \"after\";\n", "after\n"},
        {"REPEAT",
         "ASSIGN N INTEGER 1;\nREPEAT;\nTELL \"#N\";\n"
         "ASSIGN N INTEGER #N + 1;\nUNTIL #N > 2;\nTELL \"after\";\n",
         "1\n2\nafter\n"},
    };
    RunCases(cases, std::size(cases), Run);
}

// Without BY the bounds give the direction, so 3 TO 1 counts down. The end value is included when
// a step lands on it, as 2.00 does, but never passed: from -2 by 2 the loop stops after 2 because
// 4 exceeds 3. The first value prints as typed (1990Q4), while the computed ones print in the
// engine's own form (91Q1).
TEST_F(ControlSession, ForRunsItsBodyWithEachValue) {
    const session_case cases[] = {
        {"counting up", "FOR I = 1 TO 3;\nTELL \"#I\";\nEND;\n", "1\n2\n3\n"},
        {"counting down", "FOR I = 3 TO 1;\nTELL \"#I\";\nEND;\n", "3\n2\n1\n"},
        {"once", "FOR I = 5 TO 5;\nTELL \"#I\";\nEND;\n", "5\n"},
        {"step", "FOR I = -2 TO 3 BY 2;\nTELL \"#I\";\nEND;\n", "-2\n0\n2\n"},
        {"reals", "FOR X = 1.5 TO 2 BY 0.25;\nTELL \"#X\";\nEND;\n", "1.5\n1.75\n2.00\n"},
        {"list", "FOR X = A, B, C;\nTELL \"#X\";\nEND;\n", "A\nB\nC\n"},
        {"list of one", "FOR X = A;\nTELL \"#X\";\nEND;\n", "A\n"},
        {"two variables end with the shorter", "FOR I = 1 TO 10 J = A, B;\nTELL \"#I #J\";\nEND;\n",
         "1 A\n2 B\n"},
        {"dates", "SET FREQUENCY QUARTERLY;\nFOR D = 1990Q4 TO 1991Q1;\nTELL \"#D\";\nEND;\n",
         "1990Q4\n91Q1\n"},
    };
    RunCases(cases, std::size(cases), Run);
}

// Some failures echo the command first, with asterisks under the command word and dashes under the
// rest; others give the message alone. A FOR that fails at its start must still take its body and
// END, so neither the TELL nor a stray END adds output to those rows.
TEST_F(ControlSession, MisplacedCommandsReportTheirKeys) {
    const session_case cases[] = {
        {"END at the console", "END;\n", "-----\nEND; \n***--\n ** END without a block to end\n"},
        {"UNTIL at the console", "UNTIL 1;\n",
         "---------\nUNTIL 1; \n*****----\n ** UNTIL without REPEAT\n"},
        {"GOTO at the console", "GOTO L;\n",
         "--------\nGOTO L; \n****----\n ** GOTO works only in a procedure or an OBEY file\n"},
        {"RETURN at the console", "RETURN;\n",
         " ** Nothing to return from here: not in a procedure or OBEY file\n"},
        {"ERROR at the console", "ERROR;\n",
         "-------\nERROR; \n*****--\n ** Nothing to return from here: not in a procedure or "
         "OBEY file\n"},
        {"RESUME with nothing suspended", "RESUME;\n",
         " ** Nothing is suspended; RESUME has nothing to resume\n"},
        {"eleven loop variables",
         "FOR V1=1 V2=1 V3=1 V4=1 V5=1 V6=1 V7=1 V8=1 V9=1 V10=1 V11=1;\nTELL \"#V1\";\nEND;\n",
         " ** At most 10 loop variables in one FOR\n"},
        {"a real beyond the bounds", "FOR X = 20000000.0 TO 1;\nTELL \"#X\";\nEND;\n",
         " ** A FOR value must lie between -10000000 and 10000000\n"},
        {"a minus without a number", "FOR X = - Y;\nTELL \"#X\";\nEND;\n",
         " ** Input not understood at this point\n"},
        {"a loop variable cannot be unassigned", "FOR I = 1;\nUNASSIGN I;\nEND;\n",
         " ** A FOR loop variable cannot be unassigned\n"},
    };
    RunCases(cases, std::size(cases), Run);
}

// A failing condition of UNTIL would fail the same way on every pass: the loop ends.
TEST_F(ControlSession, UntilWhoseConditionFailsEndsTheLoop) {
    // NOSUCH has no value, so the condition fails after the first pass. The checks look for
    // fragments because the wording of that failure is not what matters here: the body must not
    // run twice in a row, and the command after the loop must still run.
    const std::string out = Run("REPEAT;\nTELL \"body\";\nUNTIL NOSUCH > 1;\nTELL \"after\";\n");
    EXPECT_EQ(out.find("body\nbody"), std::string::npos) << out;
    EXPECT_NE(out.find("after\n"), std::string::npos) << out;
}

// Replaces a command file of that name in the current directory; OBEY then names it without the
// .CMD. ASSERT_NE returns from this helper only, so after a failed open the calling test still
// goes on.
void WriteFile(const char* name, const char* text) {
    std::FILE* f = std::fopen(name, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

TEST_F(ControlSession, GotoInAnObeyFileSearchesTheFile) {
    // The path is: "one", forward to L2, back to the first L1, on to END, then out of the open IF
    // to OUT. Because a search starts at the top of the file, "second L1" is never told.
    WriteFile("G.CMD",
              "TELL \"one\";\nGOTO L2;\nTARGET L1;\nTELL \"first L1\";\nGOTO END;\n"
              "TARGET L1;\nTELL \"second L1\";\nTARGET L2;\nGOTO L1;\nTARGET END;\n"
              "IF 1 > 0;\nGOTO OUT;\nEND;\nTELL \"not here\";\nTARGET OUT;\nTELL \"out\";\n");
    WriteFile("N.CMD", "TELL \"n\";\nGOTO NOWHERE;\n");
    WriteFile("B.CMD", "GOTO X;\nTARGET;\n");
    const session_case cases[] = {
        {"forward, backward, to the first of two, out of a block", "OBEY G;\n",
         "one\nfirst L1\nout\n"},
        {"a label that is not there", "OBEY N;\n",
         "n\n ** The label is not in the OBEY file\n ** N.CMD    2\n" + NoOneAsked},
        {"a TARGET without its label", "OBEY B;\n",
         " ** A TARGET in the file has no label\n ** B.CMD    2\n" + NoOneAsked},
        {"OBEY from a label", "OBEY G FROM L1;\n", "first L1\nout\n"},
    };
    RunCases(cases, std::size(cases), Run);
}

TEST_F(ControlSession, VariablesKeepToTheirLevel) {
    // UNASSIGN * works at the default local level, so G can still be told after it. K is assigned
    // last and is expected first in the QUERY ARGS list.
    WriteFile("V.CMD",
              "ASSIGN L LITERAL \"local\";\nASSIGN GLOBAL G LITERAL \"global\";\n"
              "ASSIGN GLOBAL K LITERAL \"kept\";\nTELL \"#L #G\";\nUNASSIGN *;\n"
              "TELL \"#G\";\n");
    // In the second row UNASSIGN GLOBAL reaches a variable assigned at the console without a
    // level, and passes over the unknown NOSUCH without a message.
    const session_case cases[] = {
        {"the file's variables go with the file, global ones stay", "OBEY V;\nQUERY ARGS;\n",
         "local global\nglobal\n    K              ASSIGN         kept\n"
         "    G              ASSIGN         global\n"},
        {"UNASSIGN at the global level",
         "ASSIGN A INTEGER 1;\nASSIGN B INTEGER 2;\nUNASSIGN GLOBAL A, NOSUCH;\nQUERY ARGS;\n",
         "    B              ASSIGN         2\n"},
        {"the LEVEL setting", "SET ASSIGN LEVEL GLOBAL;\nQUERY ASSIGN;\n", ""},
    };
    // Only the first two rows are compared exactly; the LEVEL row is run separately below and
    // searched for one word. A row added before it must move both this count and the index 2.
    RunCases(cases, 2, Run);
    const std::string out = AfterStartLine(Run(cases[2].input));
    EXPECT_NE(out.find("GLOBAL"), std::string::npos) << out;
}

TEST_F(ControlSession, ReturnEndsOnlyTheInnermostProcedureOrFile) {
    // The first RETURN leaves ZPROC and goes on in the file after the call; the second leaves the
    // file and goes on at the console. Neither "no" may appear.
    WriteFile("R.CMD",
              "PROCEDURE ZPROC;\nTELL \"in ZPROC\";\nRETURN;\nTELL \"no\";\nEND;\nZPROC;\n"
              "TELL \"file goes on\";\nRETURN;\nTELL \"no\";\n");
    EXPECT_EQ(AfterStartLine(Run("OBEY R;\nTELL \"console\";\n")),
              "in ZPROC\nfile goes on\nconsole\n");
}

TEST_F(ControlSession, ErrorHandlersRunInsteadOfTheQuestion) {
    // The handler's own SET fails as well, which is the case of a failure inside a running
    // handler.
    WriteFile("E.CMD",
              "ERROR;\nTELL \"handled\";\nSET FREQUENCY BAD;\nEND;\n"
              "SET FREQUENCY NONSENSE;\nTELL \"goes on\";\n");
    WriteFile("P.CMD",
              "PROCEDURE PE;\nERROR;\nTELL \"procedure handler\";\nEND;\n"
              "SET FREQUENCY NONSENSE;\nTELL \"in PE\";\nEND;\nPE;\nTELL \"file\";\n");
    // A handler that fails itself is left with ABORT; it does not run again. After a
    // handler, the procedure goes on with the command after the one that failed.
    const std::string failing = AfterStartLine(Run("OBEY E;\nTELL \"console\";\n"));
    // Equal first and last positions mean the text does not occur a second time. The console's
    // next command must run even though the file was aborted.
    EXPECT_EQ(failing.find("handled"), failing.rfind("handled")) << failing;
    EXPECT_NE(failing.find("console\n"), std::string::npos) << failing;
    const std::string procedure = AfterStartLine(Run("OBEY P;\n"));
    // The three lines must follow each other directly, so no question or ABORT notice can come
    // between the handler and the rest of the procedure. The message before them is left open.
    EXPECT_NE(procedure.find("procedure handler\nin PE\nfile\n"), std::string::npos) << procedure;
}

// Each SUSPEND gives control back to the console, and RESUME continues PS after it. RESUME ERROR
// makes the waiting SUSPEND fail with the given text instead, so the handler tells "failed" before
// PS goes on. The 7 in the expected output is that SUSPEND's line, counted from the line after
// PROCEDURE.
TEST_F(ControlSession, ResumeGoesOnWithTheSuspendedProcedure) {
    const std::string out = AfterStartLine(
        Run("PROCEDURE PS;\nERROR;\nTELL \"failed\";\nEND;\nTELL \"before\";\n"
            "SUSPEND \"waiting\";\nTELL \"after\";\nSUSPEND;\nTELL \"goes on\";\nEND;\n"
            "PS;\nTELL \"typed\";\nRESUME \"on\";\nRESUME ERROR \"stop\";\n"));
    EXPECT_EQ(out,
              "before\n    waiting\ntyped\n    on\nafter\n    Suspended; type RESUME to go on\n"
              " ** stop\n ** PS    7\nfailed\ngoes on\n");
}

// INVOKE hands the text to the client as its pending request, to be answered by RESUME.
TEST_F(ControlSession, SuspendInvokeLeavesTheClientARequest) {
    // Cleared first, so that a value left by an earlier session cannot satisfy the check at the
    // end.
    ClientConsole.reply_mode = 0;
    const std::string out = AfterStartLine(Run("SUSPEND INVOKE \"Sheet.Open\";\n"));
    // Unlike a plain SUSPEND, INVOKE prints neither its text nor the "Suspended" notice.
    EXPECT_EQ(out, "");
    // The text itself went with the session's memory when the session stopped.
    EXPECT_EQ(ClientConsole.reply_mode, 255);
}

}  // namespace
}  // namespace quorin
