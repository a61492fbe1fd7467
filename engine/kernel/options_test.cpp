/*
 * Checks option lookup, abbreviation matching, end-of-command handling and the choice and yes/no
 * readers against a small set of PRINT options. The mask tests are pure functions of their
 * arguments, while the fixture tests work through kernel globals such as tokenBuffer,
 * CommandStatus, Keywords and Settings, which SetUp puts into a known state. OptionReaderTest
 * mostly places one token straight into tokenBuffer, so a reader can be observed without any input
 * text. ScannedOptionTest queues console lines instead and lets the real scanner produce the
 * tokens, which is needed wherever a reader moves on to a following token or prompts. In both, the
 * kind left in tokenBuffer matters as much as the result: TokNone means the token was consumed,
 * and any other kind is still pending for the next reader.
 */
#include "kernel/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/input_sources.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

using fixture::Next;
using fixture::ScreenCapture;
using fixture::TypeWord;
using fixture::Word;

// An option whose help is its word with a question mark.
syntax_option_record Option(std::string_view key, std::string_view word, int minimum,
                            int prompt = 0) {
    // The question mark makes the help text differ from the bare option word, so finding "ACTION?"
    // on the screen shows that the prompt was written and not just the word.
    return fixture::SyntaxOption(key, word, minimum, std::string(word) + "?", prompt);
}

// The tables started afresh with the PRINT class current, whose SYNTAX object the test
// supplies; errors are observed through the message keys looked up.
class OptionReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        Settings.options_being_parsed = false;
        // The two numeric arguments are ignored, so the same records come back whichever block is
        // asked for. The lambda reads print_options through this each time it is called.
        SetSyntaxReader(
            [this](std::int32_t, std::uint8_t, std::vector<syntax_option_record>& records) {
                records = print_options;
                return true;
            });
        fixture::StartCommandTables();
        Keywords.command_table[CmdPRINT].syntax_block = 1;
        // Activation comes last because it depends on the reader and the freshly started tables;
        // the option keys used below are looked up in the class made current here.
        ActivateCommandClass(CmdPRINT);
    }
    void TearDown() override {
        // The installed lambda holds a pointer to this fixture object, so it has to be removed
        // before the object is destroyed.
        SetSyntaxReader(nullptr);
        // ExpectEndOfCommand looks at the break flag before anything else, so a flag left at 1
        // would turn the next test's valid command end into ABORTED.
        BreakFlag = 0;
        Settings.options_being_parsed = false;
    }

    // AcceptSymbol requires both a punctuation kind and the matching character, so a test token
    // needs the two set together.
    void Punctuation(std::uint8_t kind, char c) {
        tokenBuffer.kind = kind;
        tokenBuffer.punctuation = c;
    }
    std::string LastError() const { return messages_.LastError(); }

    // The numbers are the minimum typed length and the prompt level, 0 when omitted. LIMIT and
    // ACTION have minimum 0 and so take values by position; the others must be named. FREQ has a
    // key shorter than its word, which separates lookup by key from matching by word, and LEFT and
    // LEVEL share two letters so that their minimum of 3 decides between them.
    std::vector<syntax_option_record> print_options = {
        Option("FREQ", "FREQUENCY", 4, 3), Option("LIMIT", "LIMIT", 0, 9),
        Option("ALIGN", "ALIGN", 2),       Option("LEFT", "LEFT", 3),
        Option("LEVEL", "LEVEL", 3),       Option("ACTION", "ACTION", 0)};
    fixture::MessageKeys messages_;
};

// ---------------------------------------------------------------- abbreviation masks

TEST(AbbreviationMask, TypedPrefixMatchesEveryLongerWord) {
    struct mask_case {
        const char* typed;
        int length;
        const char* word;
        bool match;
    };
    // The length, not the text, sets how many positions compare. TOTALS with length 6 fails
    // because its S meets the padding after TOTAL. Length 40 is clamped to 16, so the final P is
    // still compared with Q and the match fails.
    const mask_case cases[] = {
        {"TOT", 3, "TOTAL", true},
        {"TOTAL", 5, "TOTAL", true},
        {"TOTX", 4, "TOTAL", false},
        {"TOTALS", 6, "TOTAL", false},
        {"MIN", 3, "MINIMUM", true},
        {"MIN", 3, "MAXIMUM", false},
        {"ABCDEFGHIJKLMNOP", 16, "ABCDEFGHIJKLMNOP", true},
        {"ABCDEFGHIJKLMNOP", 40, "ABCDEFGHIJKLMNOQ", false},
        {"X", 0, "TOTAL", true},  // nothing typed compares nothing
    };
    for (const mask_case& c : cases) {
        EXPECT_EQ(MatchMasked(MakeName16(c.typed), MakeName16(c.word), TypedWordMask(c.length)),
                  c.match)
            << c.typed << " " << c.word;
    }
}

TEST(AbbreviationMask, MaskMarksTheTypedPositions) {
    abbreviation_mask m = TypedWordMask(3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i < 3 ? 0xFF : 0x00) << i;
    // Lengths outside 0 to 16 are clamped: -2 gives a mask of zeros and 99 marks all 16 positions,
    // so no length writes past the array.
    EXPECT_EQ(TypedWordMask(-2), abbreviation_mask{});
    abbreviation_mask all;
    all.fill(0xFF);
    EXPECT_EQ(TypedWordMask(99), all);
}

TEST(AbbreviationMask, OnlyFullMaskBytesCompare) {
    abbreviation_mask m{};
    m[1] = 0xFF;
    // A byte other than 0xFF switches its position off entirely; it is not applied bit by bit.
    // Only position 1 compares here, so XBY matches ABC on the B, while XYC fails on Y against B
    // although its C agrees.
    m[2] = 0x0F;
    EXPECT_TRUE(MatchMasked(MakeName16("XBY"), MakeName16("ABC"), m));
    EXPECT_FALSE(MatchMasked(MakeName16("XYC"), MakeName16("ABC"), m));
}

// ---------------------------------------------------------------- SeekOption

TEST_F(OptionReaderTest, PositionalWordIsTheValueAndStaysPending) {
    TypeWord("SALES");
    bool found = false;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    // The key is looked up before the token is examined, so LIMIT is the current slot even though
    // its word was never typed.
    EXPECT_EQ(TrimRightName(CurrentOptionSlot().word), "LIMIT");
}

TEST_F(OptionReaderTest, ValueAbbreviatingAPositionalOptionStaysAValue) {
    // LIM would abbreviate LIMIT, but minimum length 0 rules out naming by abbreviation. Treating
    // it as the name would consume the word and lose the value.
    TypeWord("LIM");
    bool found = false;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(TrimRightName(tokenBuffer.word), "LIM");
    EXPECT_EQ(CommandStatus, 1);
}

// Inside an option block a positional option is named by its whole word only (as in
// <LEVEL=GLOBAL>); an abbreviation of it is still a value.
TEST_F(OptionReaderTest, InsideABlockOnlyTheWholeWordNamesAPositionalOption) {
    // Within a block a minimum-0 option is compared by whole-word equality, so LIM differs from
    // LIMIT and falls through to the positional rule.
    Settings.options_being_parsed = true;
    TypeWord("LIM");
    bool found = false;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(TrimRightName(tokenBuffer.word), "LIM");
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(OptionReaderTest, OptionWordShorterThanItsMinimumIsNotTheOption) {
    TypeWord("FRE");
    // Starting from true shows that SeekOption clears the result itself. Three typed letters are
    // below the minimum of 4, and a nonzero minimum also bars the word from being taken by
    // position.
    bool found = true;
    SeekOption(MakeKey8("FREQ"), KindSet({TokWord, TokInteger}), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(OptionReaderTest, NamedOnlyOptionIgnoresPositionalValues) {
    tokenBuffer.kind = TokInteger;
    tokenBuffer.integer = 12;
    bool found = true;
    // One token serves all three calls because a positional lookup never consumes it. FREQ refuses
    // the integer for its nonzero minimum, LIMIT accepts it, and LIMIT refuses it again once only
    // words are allowed.
    SeekOption(MakeKey8("FREQ"), KindSet({TokInteger}), found);
    EXPECT_FALSE(found);
    SeekOption(MakeKey8("LIMIT"), KindSet({TokInteger}), found);
    EXPECT_TRUE(found);
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(tokenBuffer.kind, TokInteger);
}

TEST_F(OptionReaderTest, UnknownKeyTakesPositionalValues) {
    TypeWord("X");
    bool found = false;
    SeekOption(MakeKey8("NOSUCH"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
    // A key with no option of its own resolves to the temporary slot, which behaves as an unnamed
    // positional option.
    EXPECT_EQ(Keywords.last_found, TemporaryOptionSlot);
}

TEST_F(OptionReaderTest, OptionClassWordIsNoValueWhileOptionsAreParsed) {
    TypeWord("FORMAT");
    bool found = false;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
    // The same word changes meaning with this flag: in a block, FORMAT has to be left for the
    // block to read as the start of another option class.
    Settings.options_being_parsed = true;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_FALSE(found);
    TypeWord("FORM");  // too short to name a class
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
}

TEST_F(OptionReaderTest, EndOfLineBelowThePromptLevelIsNoValue) {
    // The prompt condition is PROMPT >= prompt level, and 2 is below 9, so no further line is
    // read. The end-of-line token then counts as an ordinary token, which is why the second call
    // finds it once that kind is allowed.
    Keywords.PROMPT = 2;  // LIMIT prompts from level 9
    tokenBuffer.kind = TokEndLine;
    bool found = true;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord, TokEndLine}), found);
    EXPECT_TRUE(found);
    // Within an option block nothing prompts.
    Keywords.PROMPT = -1;
    // ACTION has prompt level 0, so only a negative PROMPT keeps it from reading another line.
    SeekOption(MakeKey8("ACTION"), KindSet({TokWord}), found);
    EXPECT_FALSE(found);
}

TEST_F(OptionReaderTest, FailedCommandFindsNothing) {
    CommandStatus = 0;
    TypeWord("SALES");
    bool found = true;
    SeekOption(MakeKey8("LIMIT"), KindSet({TokWord}), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    int choice = 0;
    // The null choice list is never read: the default 2 is stored first, and the failed command
    // makes SeekOption find nothing, which ends the call.
    ReadChoiceOption(MakeKey8("ACTION"), nullptr, 0, 2, choice);
    EXPECT_EQ(choice, 2);
    bool flag = false;
    TypeWord("YES");
    ReadYesNoOption(MakeKey8("LIMIT"), flag, false);
    EXPECT_FALSE(flag);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
}

TEST_F(OptionReaderTest, IsOptionClassWordNeedsFiveLettersOfAClassOtherThanGlobal) {
    // FORM has four letters where five are needed. FORMATX fails because its X meets padding,
    // GLOBAL lies outside the range of classes searched, and PRINT is a command rather than an
    // option class.
    const std::pair<const char*, bool> cases[] = {
        {"FORMA", true},     {"FORMAT", true}, {"FORM", false},   {"CALEN", true},
        {"SYNTAX", true},    {"SCREE", true},  {"GLOBAL", false}, {"FORMATX", false},
        {"NONLINEAR", true}, {"PRINT", false},
    };
    for (const auto& [word, expected] : cases) {
        TypeWord(word);
        EXPECT_EQ(IsOptionClassWord(), expected) << word;
    }
    tokenBuffer.kind = TokQualified;
    // The word alone would qualify, so the refusal comes from the token kind.
    tokenBuffer.word = MakeName16("FORMAT");
    EXPECT_FALSE(IsOptionClassWord());
}

// ---------------------------------------------------------------- small readers

TEST_F(OptionReaderTest, AcceptSymbolConsumesOnlyItsCharacter) {
    Punctuation(TokComma, ',');
    bool found = false;
    AcceptSymbol('(', found);
    EXPECT_FALSE(found);
    EXPECT_EQ(tokenBuffer.kind, TokComma);
    AcceptSymbol(',', found);
    EXPECT_TRUE(found);
    EXPECT_EQ(tokenBuffer.kind, TokNone);

    Punctuation(TokPunct, '>');
    AcceptSymbol('>', found);
    EXPECT_TRUE(found);

    TypeWord("X");  // a word is never a symbol
    // The character is made to match on purpose, which leaves the token kind as the only ground
    // for refusal.
    tokenBuffer.punctuation = 'X';
    AcceptSymbol('X', found);
    EXPECT_FALSE(found);
    EXPECT_EQ(tokenBuffer.kind, TokWord);
}

TEST_F(OptionReaderTest, ExpectSymbolConsumesItsCharacterOrFailsWithTheKeyGiven) {
    Punctuation(TokRParen, ')');
    EXPECT_TRUE(ExpectSymbol(')', MakeKey8("RPAREN")));
    EXPECT_EQ(tokenBuffer.kind, TokNone);
    EXPECT_EQ(CommandStatus, 1);

    Punctuation(TokComma, ',');
    // On a mismatch the command fails with the caller's key and the comma stays pending, because
    // only a matching symbol is consumed.
    EXPECT_FALSE(ExpectSymbol('(', MakeKey8("LPAREN")));
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(LastError(), "LPAREN");
    EXPECT_EQ(tokenBuffer.kind, TokComma);

    // A command that has failed already reports nothing more.
    messages_.looked_up.clear();
    // The right bracket would match, but CommandStatus is still 0 from the failure above, so the
    // token is not examined and no second error is looked up.
    Punctuation(TokRParen, ')');
    EXPECT_FALSE(ExpectSymbol(')', MakeKey8("RPAREN")));
    EXPECT_EQ(LastError(), "");
}

TEST_F(OptionReaderTest, EndOfCommandAtLineEndOrSemicolon) {
    CommandLoop.command_ended = 0;
    tokenBuffer.kind = TokEndLine;
    EXPECT_EQ(&ExpectEndOfCommand(), &tokenBuffer);
    EXPECT_EQ(CommandLoop.command_ended, 1);
    // The two endings differ in what they leave behind: the end-of-line token stays pending, while
    // the semicolon below is consumed so that the scanner can go on to what follows it.
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);

    CommandLoop.command_ended = 0;
    Punctuation(TokEndCommand, ';');
    ExpectEndOfCommand();
    EXPECT_EQ(CommandLoop.command_ended, 1);
    EXPECT_EQ(tokenBuffer.kind, TokNone);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(OptionReaderTest, AnythingElseAtTheEndIsBadInput) {
    ScreenCapture screen;
    // A quoted token is echoed from its own text field, a different path from the one other kinds
    // take through TokenTextAsTyped.
    tokenBuffer.kind = TokQuoted;
    tokenBuffer.quoted = StringToText("left over");
    ExpectEndOfCommand();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(LastError(), "BADINPUT");
    EXPECT_NE(screen.str().find("left over"), std::string::npos) << screen.str();
}

TEST_F(OptionReaderTest, PendingBreakAbortsAtTheEnd) {
    BreakFlag = 1;
    // This token would end the command normally, so the ABORTED result shows that the break is
    // tested before the token.
    tokenBuffer.kind = TokEndLine;
    ExpectEndOfCommand();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(LastError(), "ABORTED");
}

TEST_F(OptionReaderTest, OutputOptionWordWritesTheCurrentWord) {
    ScreenCapture screen;
    std::uint8_t slot = 0;
    // The lookup makes FREQ the current slot, which is what OutputOptionWord prints: the slot's
    // full word and a blank, not the key.
    FindOptionSlot(MakeKey8("FREQ"), slot);
    OutputOptionWord();
    EndOutputLine();
    EXPECT_EQ(screen.str(), "FREQUENCY \n");
}

// ---------------------------------------------------------------- choices and yes/no

TEST_F(OptionReaderTest, ChoiceIsTheFirstMatchingWord) {
    // These keys are not in print_options, so each resolves to the temporary slot when its turn
    // comes. The slot has to carry the key as its word and admit a single letter, as S giving 2
    // shows.
    const Key8 choices[3] = {MakeKey8("ABORT"), MakeKey8("SUSPEND"), MakeKey8("CONTINUE")};
    const std::pair<const char*, int> cases[] = {{"CONT", 3}, {"S", 2}, {"ABORT", 1},
                                                 {"A", 1},    {"X", 1}, {"ABORTX", 1}};
    for (const auto& [typed, expected] : cases) {
        TypeWord(typed);
        int choice = 0;
        ReadChoiceOption(MakeKey8("ACTION"), choices, 3, 1, choice);
        EXPECT_EQ(choice, expected) << typed;
        // ABORT and ABORTX both give 1, the first as a match and the second as the default, so
        // only the consumed or pending token tells them apart.
        bool matched = std::string(typed) != "X" && std::string(typed) != "ABORTX";
        EXPECT_EQ(tokenBuffer.kind, matched ? TokNone : TokWord) << typed;
    }
}

TEST_F(OptionReaderTest, ChoiceHonoursMinimumLengths) {
    const Key8 choices[2] = {MakeKey8("LEFT"), MakeKey8("LEVEL")};
    // LE is too short for either word and keeps the default 0, which is no valid index. LEV
    // reaches the minimum of 3, fails against LEFT on its third letter and matches LEVEL, giving
    // 2.
    const std::pair<const char*, int> cases[] = {{"LE", 0}, {"LEF", 1}, {"LEV", 2}, {"L", 0}};
    for (const auto& [typed, expected] : cases) {
        TypeWord(typed);
        int choice = 0;
        ReadChoiceOption(MakeKey8("ACTION"), choices, 2, 0, choice);
        EXPECT_EQ(choice, expected) << typed;
    }
}

TEST_F(OptionReaderTest, ChoiceCountIsLimited) {
    const Key8 choices[2] = {MakeKey8("LEFT"), MakeKey8("LEVEL")};
    TypeWord("LEV");
    int choice = 0;
    // With a count of 1 only LEFT is tried, so LEV finds nothing and stays pending for the next
    // call, where -4 is clamped to 0 and no choice is tried.
    ReadChoiceOption(MakeKey8("ACTION"), choices, 1, 9, choice);
    EXPECT_EQ(choice, 9);
    ReadChoiceOption(MakeKey8("ACTION"), choices, -4, 9, choice);
    EXPECT_EQ(choice, 9);
}

// An answer word where the option was not named may be a name for a later option.
TEST_F(OptionReaderTest, BareAnswerWordsAreLeftForTheNextOption) {
    const char* words[] = {"NO", "N", "OFF", "OF", "O", "YES", "Y", "ON", "NOW", "SALES"};
    for (const char* typed : words) {
        for (bool default_value : {false, true}) {
            TypeWord(typed);
            // Starting from the opposite value proves that the reader stored the default instead
            // of leaving the flag alone.
            bool flag = !default_value;
            ReadYesNoOption(MakeKey8("ALIGN"), flag, default_value);
            EXPECT_EQ(flag, default_value) << typed;
            EXPECT_EQ(tokenBuffer.kind, TokWord) << typed;
            EXPECT_EQ(TrimRightName(tokenBuffer.word), typed);
        }
    }
}

TEST_F(OptionReaderTest, OtherTokensLeaveTheYesNoDefault) {
    tokenBuffer.kind = TokInteger;
    bool flag = false;
    ReadYesNoOption(MakeKey8("ALIGN"), flag, true);
    EXPECT_TRUE(flag);
    EXPECT_EQ(tokenBuffer.kind, TokInteger);
}

// ---------------------------------------------------------------- with the scanner

// Console lines fed to the real scanner; prompts and output are caught in memory.
class ScannedOptionTest : public OptionReaderTest {
  protected:
    void Feed(const std::string& text) {
        console_.Feed(text);
        InitScanner();               // a fresh console source
        tokenBuffer.kind = TokNone;  // the next request reads the first line
    }
    // Reads up to the end of the current (empty) line, as a command would have.
    void ReachEndOfLine() {
        // The limit of 10 makes a scanner that never reaches the end of a line fail the assertion
        // below instead of looping forever. A failed ASSERT leaves only this helper, not the
        // calling test.
        for (int i = 0; i < 10 && tokenBuffer.kind != TokEndLine; ++i)
            Next();
        ASSERT_EQ(tokenBuffer.kind, TokEndLine);
    }
    std::string Screen() { return screen_.str(); }

    // Both members are constructed before SetUp and destroyed after TearDown, so they are in place
    // while the kernel units start and while the fixture is being reset.
    ScreenCapture screen_;
    fixture::ConsoleInput console_{true};
};

TEST_F(ScannedOptionTest, NamedOptionGivesTheTokenAfterIt) {
    // The spellings cover a full word with an equals sign, an abbreviation of exactly the minimum
    // four letters without one, and lower case without blanks. Each must end with the value 4 as
    // the current token.
    const char* lines[] = {"FREQUENCY = 4\n", "FREQ 4\n", "freq=4\n"};
    for (const char* line : lines) {
        Feed(line);
        bool found = false;
        SeekOption(MakeKey8("FREQ"), KindSet({TokInteger}), found);
        EXPECT_TRUE(found) << line;
        EXPECT_EQ(tokenBuffer.kind, TokInteger) << line;
        EXPECT_EQ(tokenBuffer.integer, 4) << line;
        EXPECT_EQ(CommandStatus, 1) << line;
    }
}

TEST_F(ScannedOptionTest, NamedOptionWithAValueOfAnotherKindIsASurprise) {
    Feed("FREQ SALES\n");
    bool found = true;
    // Once FREQ is recognised its word is already consumed, so a value of the wrong kind cannot be
    // left for another option and fails the command.
    SeekOption(MakeKey8("FREQ"), KindSet({TokInteger}), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(LastError(), "SURPRISE");
}

TEST_F(ScannedOptionTest, NamedYesNoOptionIsTrueUnlessNoFollows) {
    Feed("ALIGN\n");
    bool flag = false;
    ReadYesNoOption(MakeKey8("ALIGN"), flag, false);
    EXPECT_TRUE(flag);
    // ReadYesNo passes an empty kind set, which lets a named option be followed by anything,
    // including the end of the line. That token is no answer, so it is left pending.
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);

    Feed("ALIGN NO\n");
    // The default is true and naming the option also sets true, so false can only come from the NO
    // that follows.
    ReadYesNoOption(MakeKey8("ALIGN"), flag, true);
    EXPECT_FALSE(flag);
    EXPECT_EQ(tokenBuffer.kind, TokNone);
    EXPECT_EQ(CommandStatus, 1);
}

// An option that announces a value (ENDO = term) reads as a yes/no option, except that after
// its "=" the word is the value even when it reads as an answer.
TEST_F(ScannedOptionTest, LeadOptionLeavesTheWordAfterItsEqualsForTheValue) {
    struct lead_case {
        const char* line;
        bool named;
        const char* left;  // the word left for the value; "" none
    };
    // The equals sign decides. ALIGN = NO reports the option as named and leaves NO as the value,
    // whereas ALIGN NO consumes the word as an answer and returns false. SALES alone does not name
    // the option and stays pending.
    const lead_case cases[] = {
        {"ALIGN = Y\n", true, "Y"},       {"ALIGN = N\n", true, "N"},
        {"ALIGN = NO\n", true, "NO"},     {"ALIGN = SALES\n", true, "SALES"},
        {"ALIGN SALES\n", true, "SALES"}, {"ALIGN Y\n", true, ""},
        {"ALIGN NO\n", false, ""},        {"SALES\n", false, "SALES"},
    };
    for (const lead_case& c : cases) {
        Feed(c.line);
        EXPECT_EQ(ReadLeadOption(MakeKey8("ALIGN")), c.named) << c.line;
        EXPECT_EQ(CommandStatus, 1) << c.line;
        if (*c.left != 0) {
            EXPECT_EQ(tokenBuffer.kind, TokWord) << c.line;
            EXPECT_EQ(Word(), c.left) << c.line;
        } else {
            EXPECT_EQ(tokenBuffer.kind, TokNone) << c.line;
        }
    }
}

TEST_F(ScannedOptionTest, YesNoWordsFollowTheLanguage) {
    // Answers are read from the keyword table at each call. NEI differs from NO at its second
    // letter, so a false result can only come from the replaced entry.
    Keywords.keyword_table[KwAnswers + 1] = MakeName16("NEIN");
    Feed("ALIGN NEI\n");
    bool flag = true;
    ReadYesNoOption(MakeKey8("ALIGN"), flag, true);
    EXPECT_FALSE(flag);
    EXPECT_EQ(tokenBuffer.kind, TokNone);
}

TEST_F(ScannedOptionTest, EndOfLinePromptsWithTheHelpText) {
    Feed("\nSALES\n");
    ReachEndOfLine();
    bool found = false;
    // At a prompt the reply is judged by its kind alone; it is not matched against option words,
    // so SALES is taken as the value directly.
    SeekOption(MakeKey8("ACTION"), KindSet({TokWord}), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(Word(), "SALES");
    EXPECT_NE(Screen().find("ACTION?"), std::string::npos) << Screen();
}

TEST_F(ScannedOptionTest, QuitAtThePromptAbandonsTheValue) {
    Feed("\nQUIT\n");
    ReachEndOfLine();
    bool found = true;
    SeekOption(MakeKey8("ACTION"), KindSet({TokWord}), found);
    EXPECT_FALSE(found);
    // The reader turns QUIT into an invalid token, a kind the caller did not allow, so the lookup
    // reports nothing found.
    EXPECT_EQ(tokenBuffer.kind, TokInvalid);
}

TEST_F(ScannedOptionTest, PromptLevelDecidesWhetherTheLineContinues) {
    Keywords.PROMPT = 5;  // LIMIT prompts from level 9 only
    Feed("\nSALES\n");
    ReachEndOfLine();
    EXPECT_EQ(ReadOptionToken(MakeKey8("LIMIT")).kind, TokEndLine);
    bool is_word = false;
    // ReadOptionToken left the end-of-line token pending because 5 is below 9; this call continues
    // from that same token without comparing levels.
    PeekOptionWord(MakeKey8("LIMIT"), is_word);  // reads on whatever the level
    EXPECT_TRUE(is_word);
    EXPECT_EQ(Word(), "SALES");

    Feed("\nPROFITS\n");
    ReachEndOfLine();
    // Equality is enough to prompt, so 9 is the lowest setting at which LIMIT reads another line.
    Keywords.PROMPT = 9;
    EXPECT_EQ(ReadOptionToken(MakeKey8("LIMIT")).kind, TokWord);
    EXPECT_EQ(Word(), "PROFITS");
}

TEST_F(ScannedOptionTest, PushedBackTokenIsScannedAgain) {
    Feed("abc DEF\n");
    NextToken();
    ASSERT_EQ(Word(), "ABC");
    // ReadYesNo detects an answered prompt by a change in this counter, so pushing a token back
    // has to undo its count or the rescan would count it twice.
    const std::uint32_t count = Scanner.token_count;
    PushBackToken();
    EXPECT_EQ(tokenBuffer.kind, TokNone);
    EXPECT_EQ(Scanner.token_count, count - 1);
    NextToken();
    EXPECT_EQ(tokenBuffer.kind, TokWord);
    EXPECT_EQ(Word(), "ABC");
    tokenBuffer.kind = TokNone;
    NextToken();
    EXPECT_EQ(Word(), "DEF");
    tokenBuffer.kind = TokNone;
    NextToken();
    EXPECT_EQ(tokenBuffer.kind, TokEndLine);
    // The pushed-back text was a temporary source on top of the console, so seeing the console
    // here shows it was popped once its single token had been read.
    EXPECT_EQ(InputState.kind, SourceConsole);
}

TEST_F(ScannedOptionTest, LeftOverTokenIsEchoed) {
    Feed("EXTRA\n");
    ExpectEndOfCommand();
    EXPECT_EQ(LastError(), "BADINPUT");
    EXPECT_NE(Screen().find("EXTRA"), std::string::npos) << Screen();
}

TEST_F(ScannedOptionTest, CommandWordsAsTyped) {
    struct command_case {
        const char* line;
        int code;
        const char* error;
    };
    // CmdEXEC is returned both for accepted words such as PRINTX and WORK:PRINT and for refused
    // ones such as TAB and 12, so the code has to be checked together with the error key.
    const command_case cases[] = {
        {"SER X\n", CmdSERIES, ""},    {"set prompt 3\n", CmdSET, ""},
        {"TAB\n", CmdEXEC, "CONFUSE"}, {"S\n", CmdEXEC, "CONFUSE"},
        {"PRINTX\n", CmdEXEC, ""},     {"GLOBAL\n", ClassGLOBAL, "MISSCMND"},
        {"\nTABLE\n", CmdTABLE, ""},   {"WORK:PRINT\n", CmdEXEC, ""},
        {"12\n", CmdEXEC, "MISSCMND"},
    };
    for (const command_case& c : cases) {
        // Refused lines leave the command failed, and a failed command reads no tokens, so the
        // status is restored before each case.
        CommandStatus = 1;
        messages_.looked_up.clear();
        ActivateCommandClass(CmdEXEC);
        Feed(c.line);
        std::uint8_t code = 0;
        ReadCommandWord(MakeKey8("COMMAND"), code);
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_EQ(LastError(), c.error) << c.line;
    }
}

}  // namespace
}  // namespace quorin
