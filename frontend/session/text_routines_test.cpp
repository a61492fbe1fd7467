// The text, path and object-name routines as tables of cases.
#include "frontend/session/text_routines.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorin::frontend {
namespace {

// The call is kept as a function, so the routine runs only when Check compares it, and a failure
// there is reported under the case's name.
struct text_case {
    std::string name;
    std::function<std::string()> call;
    std::string expected;
};

// EXPECT_EQ records a failure and goes on, so one wrong case does not hide the ones after it.
void Check(const std::vector<text_case>& cases) {
    for (const text_case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
}

// Positions count from 1, and a position outside the text gives an empty result. The case "  a b
// ,c" shows that the blanks at the ends of the whole text go, while the blank before the comma
// stays in the field. In "$$KEY$one$two" the two leading separators make two empty pieces, so
// "KEY" is piece 3 and "one" is piece 4. A range to remove that runs past the end gives an empty
// text, not the rest of it.
TEST(TextRoutines, FieldsAndPieces) {
    Check({
        {"second of a,,b", [] { return NthField(2, "a,,b", ','); }, ""},
        {"third of a,,b", [] { return NthField(3, "a,,b", ','); }, "b"},
        {"field trimmed text", [] { return NthField(1, "  a b ,c", ','); }, "a b "},
        {"field 0", [] { return NthField(0, "a,b", ','); }, ""},
        {"field past end", [] { return NthField(4, "a,b", ','); }, ""},
        {"list item in parens", [] { return NthListItem(1, "f(a,b),c", ','); }, "f(a,b)"},
        {"second list item", [] { return NthListItem(2, "f(a,b), c ", ','); }, "c"},
        {"piece 2", [] { return NthPiece("$$KEY$one$two", 4, "$"); }, "one"},
        {"piece past end", [] { return NthPiece("a$b", 3, "$"); }, ""},
        {"piece of long separator", [] { return NthPiece("a::b::c", 3, "::"); }, "c"},
        {"char at", [] { return CharAt("abc", 2); }, "b"},
        {"char outside", [] { return CharAt("abc", 4); }, ""},
        {"substring", [] { return Substring("abcdef", 2, 4); }, "bcd"},
        {"substring reversed", [] { return Substring("abcdef", 4, 2); }, ""},
        {"remove range", [] { return RemoveRange("abcdef", 2, 4); }, "aef"},
        {"remove outside", [] { return RemoveRange("abc", 2, 9); }, ""},
        {"cut at nul", [] { return CutAtNul(std::string("ab\0cd", 5)); }, "ab"},
        {"strip double quotes", [] { return StripQuotes(" \"x y\" "); }, "x y"},
        {"strip mixed quotes", [] { return StripQuotes("'x\""); }, "'x\""},
        {"strip one quote", [] { return StripQuotes("'"); }, "'"},
    });
    // Numbers need no deferred call here; the results are computed while the table is built.
    struct count_case {
        std::string name;
        int got;
        int expected;
    };
    // A closing separator opens one more empty field, so "a,b," has 3. Blank text has no fields,
    // yet an empty text is still one piece. "aa" is found in "aAaa" at positions 1, 2 and 3, since
    // matches may overlap.
    const count_case counts[] = {
        {"fields a,b,", CountFields("a,b,", ','), 3},
        {"fields empty", CountFields("   ", ','), 0},
        {"list items", CountListItems("f(a,b),c", ','), 2},
        {"pieces empty", CountPieces("", "$"), 1},
        {"pieces", CountPieces("a$b$c", "$"), 3},
        {"occurrences char", CountOccurrences("a", "AbA"), 2},
        {"occurrences overlapping", CountOccurrences("aa", "aAaa"), 3},
        {"occurrences empty", CountOccurrences("", "abc"), 0},
    };
    for (const count_case& c : counts)
        EXPECT_EQ(c.got, c.expected) << c.name;
    // Starting at -1 shows whether the routine really writes both outputs.
    int lines = -1;
    int columns = -1;
    // The outer blanks go first, leaving a, TAB, b, CR, LF, c, CR, LF, d: 9 characters. The text
    // spans three lines but holds two CR LF pairs, and it is the pairs that are counted.
    EXPECT_EQ(MeasureTextTable(" a\tb\r\nc\r\nd ", lines, columns), 9);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(columns, 2);
    // Both outputs still hold 2 from the call before, so blank text must set them back to 0.
    EXPECT_EQ(MeasureTextTable("  ", lines, columns), 0);
    EXPECT_EQ(lines + columns, 0);
    EXPECT_EQ(StringToBytes("Ab"), (std::vector<std::uint8_t>{65, 98, 0}));
}

// Normalizing turns runs of blanks and tabs into one blank, keeps line breaks inside the command
// and drops those at its end. CleanErrorText, in contrast, keeps the closing blank and CR LF.
// SplitStatements returns the parts that a semicolon ends, so the "c" after the last one is not in
// the result. Replacing "a" by "aa" in "aaa" ends with six letters because inserted text is not
// searched again.
TEST(TextRoutines, CleaningTexts) {
    Check({
        {"normalize keeps inner breaks",
         [] { return NormalizeCommand("  TELL\r\n  'x';\t\tEND;\r\n\r\n"); }, "TELL\r\n 'x'; END;"},
        {"normalize blanks", [] { return NormalizeCommand(" \r\n \t \r\n"); }, ""},
        {"clean error", [] { return CleanErrorText(" ** Cannot  find:\tX \r\n"); },
         "Cannot find: X \r\n"},
        {"compact", [] { return CompactText(" a;;b\r\nc "); }, "a b c"},
        {"bars", [] { return ControlCharsToBars(" a\tb\r\n"); }, "a|b||"},
        {"semicolons", [] { return ReplaceUnquotedSemicolons("a;'b;c';d\"e;'f\";", "|"); },
         "a|'b;c'|d\"e;'f\";"},
        {"statements", [] { return SplitStatements("a;\r\nb;c"); }, "a;\r\nb;\r\n"},
        {"replace all", [] { return ReplaceAll("aaa", "a", "aa"); }, "aaaaaa"},
        {"replace empty", [] { return ReplaceAll("abc", "", "x"); }, "abc"},
        {"drop newline",
         [] {
             // The routine changes its argument, so it needs a named text; only one of the two CR
             // LF pairs may go.
             std::string t = "x\r\n\r\n";
             DropTrailingNewline(t);
             return t;
         },
         "x\r\n"},
    });
}

TEST(TextRoutines, CommandClauses) {
    // The two Take calls work on the same text in turn, each removing what it returns, so the
    // expected remainders depend on this order.
    std::string text = "SERIES 'the label'\nX <FREQ=Q> Y";
    EXPECT_EQ(TakeQuotedPart(text), "the label");
    // The line break after the closing quote goes along with the quoted part, leaving one blank
    // before X.
    EXPECT_EQ(text, "SERIES X <FREQ=Q> Y");
    EXPECT_EQ(TakeOptionBlock(text), "FREQ=Q");
    // Only the block and its angle brackets are removed; the blanks on either side of it both
    // stay.
    EXPECT_EQ(text, "SERIES X  Y");
    std::string none = "no marks";
    EXPECT_EQ(TakeQuotedPart(none), "");
    EXPECT_EQ(none, "no marks");

    std::string value, block, quoted;
    // The keyword matches in any case, and the value ends before the semicolon, without " more".
    // The block and the quoted part are cut out of it, but the blanks around them remain.
    EXPECT_TRUE(ParseKeywordClause("print", "PRINT <NA=x> a 'cap' b; more", value, block, quoted));
    EXPECT_EQ(block, "NA=x");
    EXPECT_EQ(quoted, "cap");
    EXPECT_EQ(value, "  a  b");
    EXPECT_FALSE(ParseKeywordClause("print", "PRINT a", value, block, quoted));

    CommandOptionSlots slots;
    std::string empty;
    // With nothing to show, the result is empty and not a pair of empty brackets.
    EXPECT_EQ(BuildOptionBlock(empty, slots), "");
    slots.slot[0] = "M";
    std::string x = " X ";
    EXPECT_EQ(BuildOptionBlock(x, slots), " <M X>");
    slots.slot[10] = "SCREEN";
    slots.slot[1] = "P";
    // The parts follow slot order, not the order in which they were set: slot 10 was filled before
    // slot 1 but comes last, after the text.
    EXPECT_EQ(BuildOptionBlock(x, slots), " <M P X SCREEN>");
    slots.Clear();
    EXPECT_EQ(BuildOptionBlock(x, slots), " <X>");

    // A year of two digits gets 19 in front, one of a single digit gets 190, and one of four
    // digits is kept.
    Check({
        {"95Q1", [] { return FourDigitYear("95Q1"); }, "1995Q1"},
        {"5Q1", [] { return FourDigitYear("5Q1"); }, "1905Q1"},
        {"2001Q1", [] { return FourDigitYear("2001Q1"); }, "2001Q1"},
    });
}

// Both separators count, and the last of either kind ends the folder part. A drive is a single
// letter before the colon, so "abc:x" has none. Quotes are added for a blank, a second dot or a
// name part that is too long, but not around a text that is already quoted.
TEST(TextRoutines, Paths) {
    Check({
        {"name part", [] { return FileNamePart("x:dir\\sub/name.txt"); }, "name.txt"},
        {"unix name part", [] { return UnixFileNamePart("a\\b/c"); }, "c"},
        {"directory part", [] { return DirectoryPart("/data/bank.bnk", false); }, "/data/"},
        {"directory none", [] { return DirectoryPart("bank.bnk", false); }, ""},
        {"drive letter", [] { return DriveLetter("c:\\x"); }, "c"},
        {"no drive", [] { return DriveLetter("abc:x"); }, ""},
        {"short path name", [] { return ShortPathName("  /a b/c  "); }, "/a b/c"},
        {"unquote", [] { return UnquotePath(" 'a b' "); }, "a b"},
        {"quote", [] { return QuotePath(" \"a b\" "); }, "\"a b\""},
        {"quote if needed: short", [] { return QuotePathIfNeeded("DATA\\BANK.BNK"); },
         "DATA\\BANK.BNK"},
        {"quote if needed: blank", [] { return QuotePathIfNeeded("my data/bank.bnk"); },
         "\"my data/bank.bnk\""},
        {"quote if needed: two dots", [] { return QuotePathIfNeeded("a.b\\c.d"); }, "\"a.b\\c.d\""},
        {"quote if needed: apostrophes", [] { return QuotePathIfNeeded("'x y'"); }, "'x y'"},
        {"quote if needed: long", [] { return QuotePathIfNeeded("longername.txt"); },
         "\"longername.txt\""},
        {"map for our engine", [] { return MapPathForServer(" my file ", true); }, "\"my file\""},
        {"map for a host engine", [] { return MapPathForServer(" d:\\x ", false); }, "d:\\x"},
    });
    EXPECT_TRUE(IsShortPath("NOSUCH.TXT"));
    EXPECT_FALSE(IsShortPath("DIR.X\\FILE.TXT"));
    EXPECT_TRUE(IsDosNameChar('$'));
    EXPECT_FALSE(IsDosNameChar('-'));
    // Two marks enclose an empty text; a single mark cannot be both the opening and the closing
    // one.
    EXPECT_TRUE(IsQuoted("''"));
    EXPECT_FALSE(IsQuoted("'"));
    EXPECT_FALSE(FileExists("c:\\etc\\passwd")) << "a drive letter names nothing here";
    EXPECT_FALSE(FileExists("/nonexistent/file"));
    // With reporting off, a miss comes back as an empty text only, so the test raises no message
    // box.
    EXPECT_EQ(FindFileOnPath("d:\\nowhere\\no_such_program_here", false), "");
}

TEST(TextRoutines, ObjectNames) {
    Check({
        {"bank", [] { return BankPart("WORK:GDP.2"); }, "WORK"},
        {"no bank", [] { return BankPart("GDP"); }, ""},
        {"version", [] { return VersionPart("WORK:GDP.2"); }, "2"},
        {"base", [] { return BaseObjectName("WORK:GDP.2"); }, "GDP"},
        {"change extension", [] { return ChangeExtension("a.txt", "csv"); }, "a.csv"},
        {"change without dot", [] { return ChangeExtension("a", "csv"); }, "a"},
        {"default extension", [] { return DefaultExtension("a", "CMD"); }, "a.CMD"},
        {"default kept", [] { return DefaultExtension("a.x", "CMD"); }, "a.x"},
    });
    // The version starts with a marker, to show that a name without one leaves it alone.
    std::string base, version = "old";
    // The result is the position just after the base name, 3 + 1 = 4, whether or not a dot stands
    // there.
    EXPECT_EQ(SplitNameVersion("GDP", base, version), 4);
    EXPECT_EQ(base, "GDP");
    EXPECT_EQ(version, "old") << "set only when there is one";
    EXPECT_EQ(SplitNameVersion("GDP.3", base, version), 4);
    EXPECT_EQ(version, "3");
    EXPECT_EQ(SplitNameVersion("", base, version), 0);
    // Words are matched in any case, and a word without a code of its own gives 0, the same result
    // as "version".
    const std::pair<const char*, int> kinds[] = {
        {"All", 30},   {"(all types)", 30}, {"version", 0}, {"Equation", 8}, {"function", 16},
        {"LIST", 12},  {"matrix", 4},       {"metric", 10}, {"model", 6},    {"procedure", 14},
        {"Series", 2}, {"structure", 28},   {"other", 0},
    };
    for (const auto& [word, code] : kinds)
        EXPECT_EQ(ObjectKindCode(word), code) << word;
}

}  // namespace
}  // namespace quorin::frontend
