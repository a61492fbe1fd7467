// The expression box's lists and lines, the wrapping of chosen lines, and reading a request
// formula's arguments back.
#include "addin/fastfetch/module_utility.h"

#include <gtest/gtest.h>

namespace addin {
namespace {

// Blanks go even inside quotes, blank lines give no item, and a comma before a line end gives no
// empty one: "M1,\r\nM2" reads as "M1,M2". Commas inside parentheses do not part items, and a bare
// "\n" ends a line as well.
TEST(ExpressionList, LinesAndListsConvertBothWays) {
    const struct {
        const char *lines, *list;
    } cases[] = {
        {"GDP\r\nCPI\r\n", "GDP,CPI"},   {"\r\n\r\nGDP, CPI\r\n\r\nM1,\r\nM2", "GDP,CPI,M1,M2"},
        {"\"US GDP\"\r\n", "\"USGDP\""}, {"  \r\n", ""},
        {"A(B, C)\nD", "A(B,C),D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesToList(c.lines), c.list) << c.lines;
    // A group in parentheses stays on one line, and the last line also ends in "\r\n", which a
    // caller that selects the added lines has to leave out.
    EXPECT_EQ(ListToLines("GDP,(CPI,M1)"), "GDP\r\n(CPI,M1)\r\n");
    EXPECT_EQ(ListToLines(""), "");
}

TEST(ExpressionList, ChosenLinesAreWrappedAndUnwrapped) {
    // Offsets count "\r" and "\n" as one character apiece, so in "GDP\r\nCPI" position 6 falls
    // just after the C of CPI.
    const struct {
        const char* text;
        int start, length;
        const char* word;  // "" undoes, "=X" converts with method X
        bool both;
        const char *out, *chosen;
    } cases[] = {
        // The caret in the second line.
        {"GDP\r\nCPI\r\nM1", 6, 0, "PCH", false, "GDP\r\nPCH(CPI)\r\nM1\r\n", "PCH(CPI)"},
        {"GDP\r\nCPI\r\nM1", 6, 0, "PCH", true, "GDP\r\nCPI\r\nPCH(CPI)\r\nM1\r\n",
         "CPI\r\nPCH(CPI)"},
        // A selection over parts of two lines takes every item of both.
        {"A,B\r\nC\r\nD", 2, 4, "LOG", false, "LOG(A)\r\nLOG(B)\r\nLOG(C)\r\nD\r\n",
         "LOG(A)\r\nLOG(B)\r\nLOG(C)"},
        {"GDP", 0, 0, "=Average", false, "ConvertAverage(GDP)\r\n", "ConvertAverage(GDP)"},
        {"DIFF(LOG(GDP))\r\nM1\r\n(A)", 0, 0, "", false, "LOG(GDP)\r\nM1\r\n(A)\r\n", "LOG(GDP)"},
        {"M1\r\n(A)", 5, 0, "", false, "M1\r\n(A)\r\n", "(A)"},
        // A chosen line of empty items is rewritten as nothing, nothing left chosen.
        {"GDP\r\n,,\r\nM1", 6, 0, "PCH", false, "GDP\r\nM1\r\n", ""},
    };
    // The first character of the word picks the operation under test.
    for (const auto& c : cases) {
        EditBox box{c.text, c.start, c.length};
        const std::string word = c.word;
        if (word.empty())
            UndoFunctions(box);
        else if (word.front() == '=')
            ApplyConversion(box, word.substr(1));
        else
            ApplyFunction(box, word, c.both);
        EXPECT_EQ(box.text, c.out) << c.text;
        // The selection is cut out of the rewritten text, so a wrong offset fails here even when
        // the text itself is right. The final line end is not part of it.
        EXPECT_EQ(box.text.substr(static_cast<std::size_t>(box.sel_start),
                                  static_cast<std::size_t>(box.sel_length)),
                  c.chosen)
            << c.text;
    }
    // An empty box changes nothing.
    EditBox empty{"", 0, 0};
    ApplyFunction(empty, "PCH", false);
    EXPECT_EQ(empty.text, "");
}

TEST(ExpressionList, FormulaArgumentsAndChoices) {
    EXPECT_EQ(FormulaArguments("=QuorinData(\"GDP\", \"A\")"), "\"GDP\", \"A\"");
    EXPECT_EQ(FormulaArguments("=QuorinData"), "");
    EXPECT_EQ(FormulaArguments("=QuorinData()"), "");
    // A closing parenthesis ahead of the opening one gives an empty text.
    EXPECT_EQ(FormulaArguments(")x("), "");
    EXPECT_EQ(StripFunction("PCH(GDP)"), "GDP");
    // A group with no name before it is no function call and stays whole.
    EXPECT_EQ(StripFunction("(GDP)"), "(GDP)");
    EXPECT_EQ(StripFunction("GDP"), "GDP");

    // Positions count from 1. An empty quoted item and a position past the end both give the
    // default, and blanks inside the quotes are trimmed.
    const std::string list = "\"GDP\", \"\", A, \" x \"";
    EXPECT_EQ(GetArgumentValue(1, list, "d"), "GDP");
    EXPECT_EQ(GetArgumentValue(2, list, "d"), "d");
    EXPECT_EQ(GetArgumentValue(3, list, "d"), "A");
    EXPECT_EQ(GetArgumentValue(4, list, "d"), "x");
    EXPECT_EQ(GetArgumentValue(9, list, "d"), "d");

    // Case and blanks are ignored, a leading part such as "A" is enough, and a digit is taken as a
    // position from 0.
    const struct {
        const char* value;
        int position;
    } choices[] = {{"across", 0}, {"A", 0}, {"1", 1}, {" do wn", 1}, {"", 7}, {"  ", 7}, {"x", 7}};
    for (const auto& c : choices)
        EXPECT_EQ(FindListChoice("Across,Down", c.value, 7), c.position) << c.value;
}

}  // namespace
}  // namespace addin
