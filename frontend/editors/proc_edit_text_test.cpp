// What the procedure editor computes from texts alone: the target bank written into a
// procedure's header, the place of a line, whether a retrieved text runs to its own END, and
// the go-to dialog's check of its criteria.
#include <gtest/gtest.h>

#include <string>

#include "frontend/editors/go_to.h"
#include "frontend/editors/proc_edit.h"

namespace quorin::frontend::editors {
namespace {

TEST(SetProcedureBank, WritesTheTargetBankIntoTheHeader) {
    struct header_case {
        const char* text;
        const char* bank;
        const char* result;
        const char* name;
    };
    const header_case cases[] = {
        {"PROCEDURE <ECHO=NO> MYPROC;\r\nTELL 'x';\r\nEND;", "USER",
         "PROCEDURE <ECHO=NO> USER:MYPROC;\r\nTELL 'x';\r\nEND;", "USER:MYPROC"},
        // The primary bank: the header stays, and the name box shows the name.
        {"PROCEDURE MYPROC;\r\nEND;", "", "PROCEDURE MYPROC;\r\nEND;", "MYPROC"},
        // A bank prefix goes for the primary bank and is replaced for another.
        {"PROCEDURE OLD:MYPROC;\nEND;", "", "PROCEDURE MYPROC;\nEND;", "MYPROC"},
        {"PROCEDURE OLD:MYPROC 'cap';\nEND;", "USER", "PROCEDURE USER:MYPROC 'cap';\nEND;",
         "USER:MYPROC"},
        // Nothing after the name: left as it is, whatever the bank.
        {"PROCEDURE MYPROC", "USER", "PROCEDURE MYPROC", ""},
        {"PROCEDURE", "USER", "PROCEDURE", ""},
        // Blanks, tabs and option blocks before the name; option blocks are no words.
        {"PROCEDURE\t<A=1> <B=2>  P2;", "USER", "PROCEDURE\t<A=1> <B=2>  USER:P2;", "USER:P2"},
        {"PROCEDURE<ECHO=NO>P3;", "USER", "PROCEDURE<ECHO=NO>USER:P3;", "USER:P3"},
        // A '<' with no '>' joins the prefix.
        {"PROCEDURE < P4;", "USER", "PROCEDURE < USER:P4;", "USER:P4"},
        // A quote ends the name.
        {"PROCEDURE P5'label';", "USER", "PROCEDURE USER:P5'label';", "USER:P5"},
    };
    for (const header_case& c : cases) {
        const procedure_header header = SetProcedureBank(c.text, c.bank);
        EXPECT_EQ(header.text, c.result) << c.text;
        EXPECT_EQ(header.name, c.name) << c.text;
    }
}

TEST(LinePosition, IsThePlaceOfTheLineFeedThatEndsTheLine) {
    const std::string text = "a\nbb\nccc\nd";
    EXPECT_EQ(LinePosition(text, 0), 0u);
    EXPECT_EQ(LinePosition(text, 1), 1u);
    EXPECT_EQ(LinePosition(text, 2), 4u);
    EXPECT_EQ(LinePosition(text, 3), 8u);
    EXPECT_EQ(LinePosition(text, 4), 0u);
    EXPECT_EQ(LinePosition("", 1), 0u);
}

TEST(ProcedureTextIsWhole, OnlyATextClosedByItsOwnEnd) {
    struct whole_case {
        const char* text;
        bool whole;
    };
    const whole_case cases[] = {
        {"PROCEDURE P;\r\nTELL 'x';\r\nEND;", true},
        {"PROCEDURE P;\nIF X > 0;\n TELL 'a';\nEND;\nTELL 'b';\nEND;", true},
        {"PROCEDURE P;\nREPEAT;\nTELL 'a';\nUNTIL X;\nFOR I = 1 TO 2; TELL 'c'; END;\nEND;", true},
        // Cut at the END of a block: the procedure's own END is missing.
        {"PROCEDURE P;\nIF X > 0;\n TELL 'a';\nEND;", false},
        {"PROCEDURE P;\nTELL 'a';", false},
        // A quoted ';' or END is no command.
        {"PROCEDURE P;\nTELL 'END; IF';\nEND;", true},
        {"PROCEDURE <ECHO=NO> P;\nWHILE X; ERROR; TELL 'e'; END; END;\nEND;", true},
        {"TELL 'x';", false},
        {"", false},
    };
    for (const whole_case& c : cases)
        EXPECT_EQ(ProcedureTextIsWhole(c.text), c.whole) << c.text;
}

TEST(GoToCriteria, LineNumbersOfOneOrMoreAndAnyText) {
    struct criteria_case {
        const char* criteria;
        bool line_number;
        const char* refusal;
        bool overflow;
    };
    const criteria_case cases[] = {
        {"", true, "Enter a Line Number.", false},
        {"   ", true, "Enter a Line Number.", false},
        {"", false, "Enter Search Text.", false},
        {"0", true, "Invalid Line Number.", false},
        {"-3", true, "Invalid Line Number.", false},
        {"abc", true, "Invalid Line Number.", false},
        {"12", true, "", false},
        {" 12 ", true, "", false},
        {"32767", true, "", false},
        {"40000", true, "Overflow", true},
        {"12", false, "", false},
        {"find me", false, "", false},
    };
    for (const criteria_case& c : cases) {
        bool overflow = false;
        EXPECT_EQ(CheckGoToCriteria(c.criteria, c.line_number, overflow), c.refusal) << c.criteria;
        EXPECT_EQ(overflow, c.overflow) << c.criteria;
    }
}

}  // namespace
}  // namespace quorin::frontend::editors
