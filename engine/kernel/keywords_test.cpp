/*
 * Checks the built-in words, the passing of translated words into the tables, command-word lookup
 * and the loading and eviction of option slots, mostly by calling the engine's functions and then
 * reading the global Keywords object they fill. The fixture starts the kernel, installs a reader
 * that serves SYNTAX objects from a map in memory, and then starts the command tables. A test
 * gives a command its options before it first activates the class, since a loaded class is not
 * read again. The tests of the language object need no fixture: they build a language pass by hand
 * and load the whole keyword table from it. Because Keywords is shared by the tests, the expected
 * slot numbers and stamps hold only after the fixture's fresh start.
 */
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/option_lookups.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"

namespace quorin {
namespace {

using fixture::SyntaxOption;
using fixture::TypeWord;

// The fixed-width name is cut to its text, so that it can be compared with a plain literal and a
// failed check prints a readable word.
std::string Word(const Name16& name) {
    return std::string(TrimRightName(name));
}

std::string KeyText(const Key8& key) {
    return std::string(TrimRightName(key));
}

// Keys hold eight characters, so a longer word is cut before the key is made: COMMUNICATE gives
// COMMUNIC, while LOG stays LOG.
Key8 KeyOf(std::string_view word) {
    return MakeKey8(word.substr(0, std::min<std::size_t>(word.size(), 8)));
}

// The engine's tables started afresh, with SYNTAX objects the test supplies by block.
class CommandTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        // The reader captures the fixture itself, so it must not stay installed longer than the
        // fixture lives; TearDown takes it out again.
        SetSyntaxReader([this](std::int32_t block, std::uint8_t bank,
                               std::vector<syntax_option_record>& records) {
            // Counted before the lookup, so that an attempt on a block without an object counts as
            // a read too.
            ++reads;
            last_bank = bank;
            auto it = objects.find(block);
            if (it == objects.end()) return false;
            // The records are copied, which leaves the object in the map for a later reload after
            // the class has been evicted.
            records = it->second;
            return true;
        });
        fixture::StartCommandTables();
    }
    void TearDown() override {
        // Puts back the reader that finds nothing, since the installed one refers to a fixture
        // about to be destroyed.
        SetSyntaxReader(nullptr);
        // The flag is global and the test of the empty line leaves it at 1; without the reset it
        // would carry over into the next test.
        BreakFlag = 0;
    }

    // The key of the last error reported with a text.
    std::string LastError() const { return messages.LastError(); }

    // Gives a command a SYNTAX object holding these options.
    void GiveSyntax(std::uint8_t code, std::vector<syntax_option_record> options) {
        // Adding 100 gives each command a block of its own and keeps it off 0, which means that a
        // command has no SYNTAX object. ABORT, whose code is 0, gets block 100.
        std::int32_t block = 100 + code;
        objects[block] = std::move(options);
        // The place is written straight into the command slot, so this has to come after the
        // tables are started, which clears the places, and before the class is loaded.
        Keywords.command_table[code].syntax_block = block;
        Keywords.command_table[code].syntax_bank = 1;
    }

    // A SYNTAX object of n options with keys K0, K1, ...
    void GiveManyOptions(std::uint8_t code, int n) {
        std::vector<syntax_option_record> options;
        for (int i = 0; i < n; ++i) {
            // The keys run from K0 to K(n-1) and differ from one another, so finding the last of
            // them shows that the whole object was loaded. Even K199 fits the eight characters of
            // a key.
            std::string key = "K" + std::to_string(i);
            options.push_back(SyntaxOption(key, key, 2));
        }
        GiveSyntax(code, std::move(options));
    }

    // Counts the slots from first up to the link 0 that ends a chain; an unloaded class, whose
    // first slot is 0, gives 0.
    static int ChainLength(std::uint8_t first) {
        int n = 0;
        // The bound ends the walk on a chain that runs in a circle. Such a chain gives 152, more
        // than the 150 slots that can be in use, so the checks on the length fail instead of
        // hanging.
        for (std::uint8_t s = first; s != 0 && n <= OptionSlots; s = Keywords.option_slots[s].next)
            ++n;
        return n;
    }

    // Every slot 1..150 is either on the free list or in exactly one loaded class's chain.
    static void ExpectSlotsAccountedFor() {
        // One counter for each slot. After the walks a slot that was lost stands at 0 and a slot
        // that two chains share stands at 2 or more, so a value other than 1 shows a broken list.
        std::vector<int> seen(OptionSlots, 0);
        auto walk = [&](std::uint8_t first) {
            int guard = 0;
            // A circular chain is left after a bounded number of steps; by then its slots have
            // been counted more than once and the check below reports them.
            for (std::uint8_t s = first; s != 0 && guard <= OptionSlots;
                 s = Keywords.option_slots[s].next, ++guard) {
                ++seen[s];
            }
        };
        // The free list uses the same next links as the chains of the classes, so one walk serves
        // both.
        walk(Keywords.free_head);
        for (const command_slot_type& c : Keywords.command_table)
            walk(c.first_option);
        // Slot 0 is the temporary slot and its number also ends a chain, so it must not be a
        // member of one.
        EXPECT_EQ(seen[0], 0);
        for (int s = 1; s < OptionSlots; ++s)
            EXPECT_EQ(seen[s], 1) << "slot " << s;
    }

    // SYNTAX objects by block number. A block that is not in the map reads as an object that
    // cannot be found.
    std::map<std::int32_t, std::vector<syntax_option_record>> objects;
    fixture::MessageKeys messages;
    // Calls of the reader so far; tests use it to tell a class still held in the cache from one
    // that was loaded again.
    int reads = 0;
    std::uint8_t last_bank = 0;
};

// ---------------------------------------------------------------- the built-in words

TEST(DefaultKeywords, SectionsStartAndEndWithTheirWords) {
    // The pairs take the first and last entries of sections, plus entries the loader picks out one
    // by one: 81 and 88 are not translated, and 120, 127 and 134 serve a second section. The
    // function section runs from 15 to 62, which makes 48 words.
    const std::pair<int, const char*> cases[] = {
        {0, "VERSION"},     {14, "STRUCTURE"},   {15, "LOG"},       {62, "MOD"},
        {63, "ABORT"},      {81, "CONNECT"},     {88, "DISCONN"},   {90, "DOCUMENT"},
        {120, "NORMALIZE"}, {127, "PREDICT"},    {134, "REPEAT"},   {166, "WRITE"},
        {167, "GLOBAL"},    {177, "SCREEN"},     {178, "ANNUAL"},   {187, "PERIODIC"},
        {188, "JAN"},       {199, "DEC"},        {200, "SUNDAY"},   {206, "SATURDAY"},
        {207, "EMPTY"},     {215, "SPREAD"},     {216, "SPLINE"},   {221, "PATTERN"},
        {222, "BLACK"},     {229, "WHITE"},      {230, "YES"},      {239, "QUIT"},
        {240, "RESIDUAL"},  {241, "ENDOGENOUS"}, {253, "LISTFILE"}, {254, "$NULL"},
        {270, "$VERSION"},
    };
    for (const auto& [entry, word] : cases)
        EXPECT_EQ(Word(DefaultKeywords[entry]), word) << "entry " << entry;
}

TEST(DefaultKeywords, EveryWordIsUpperCaseAndAppearsOnce) {
    std::set<std::string> words;
    for (const Name16& w : DefaultKeywords) {
        // Trailing blanks are cut first; otherwise the check of the characters below would fail on
        // the padding.
        std::string s = Word(w);
        EXPECT_FALSE(s.empty());
        for (char c : s)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$') << s;
        // The insertion fails for a repeated word. A word needed by two sections therefore has one
        // entry that both use, as SERIES does at entry 1 for the object type and the command.
        EXPECT_TRUE(words.insert(s).second) << s;
    }
    EXPECT_EQ(words.size(), 271u);
}

// ---------------------------------------------------------------- loading without language

TEST_F(CommandTableTest, CommandSlotsHoldTheirWordsByCode) {
    // Command codes do not simply follow the order of the entries. AUTOBJ has code 1 but stands at
    // entry 69, behind ASSIGN, and EQUATION and SERIES take their words from the object types at
    // entries 4 and 1.
    const std::pair<int, const char*> cases[] = {
        {CmdABORT, "ABORT"},         {CmdAUTOBJ, "AUTOBJ"},       {CmdACCEPT, "ACCEPT"},
        {CmdCONNECT, "CONNECT"},     {CmdDISCONN, "DISCONN"},     {CmdDOCUMENT, "DOCUMENT"},
        {CmdEQUATION, "EQUATION"},   {CmdERROR, "ERROR"},         {CmdEXEC, "EXEC"},
        {CmdFUNCTION, "FUNCTION"},   {CmdGPRINT, "GPRINT"},       {CmdGRAPH, "GRAPH"},
        {CmdHELP, "HELP"},           {CmdLIST, "LIST"},           {CmdMATRIX, "MATRIX"},
        {CmdMETRIC, "METRIC"},       {CmdMODEL, "MODEL"},         {CmdPROCEDURE, "PROCEDURE"},
        {CmdSERIES, "SERIES"},       {CmdSTORE, "STORE"},         {CmdSTOP, "STOP"},
        {CmdSTRUCTURE, "STRUCTURE"}, {CmdWRITE, "WRITE"},         {ClassGLOBAL, "GLOBAL"},
        {ClassFORMAT, "FORMAT"},     {ClassCALENDAR, "CALENDAR"}, {ClassGOAL, "GOAL"},
        {ClassSCREEN, "SCREEN"},     {ClassSYNTAX, "SYNTAX"},
    };
    for (const auto& [code, word] : cases)
        EXPECT_EQ(Word(Keywords.command_table[code].word), word) << "code " << code;
}

TEST_F(CommandTableTest, CommandSlotsStartUnloadedWithoutSyntaxObjects) {
    for (const command_slot_type& c : Keywords.command_table) {
        EXPECT_EQ(c.first_option, 0);
        // The largest stamp marks a class that holds no slots. A search for the smallest stamp
        // thus cannot take an unloaded class for the one used longest ago.
        EXPECT_EQ(c.activation_stamp, INT32_MAX);
        EXPECT_EQ(c.syntax_block, 0);
        EXPECT_EQ(c.syntax_bank, 0);
    }
    EXPECT_EQ(Keywords.activation_counter, 0);
    EXPECT_EQ(Keywords.free_head, 1);
    // Slots 1 to 150 are free at the start; slot 0 is kept out of the list, which is why the
    // length is one less than OptionSlots.
    EXPECT_EQ(ChainLength(Keywords.free_head), 150);
    ExpectSlotsAccountedFor();
}

// The word of entry e stands at type code 2e: SYNTAX, entry 10, has code 20 and STRUCTURE, entry
// 14, has code 28. DOCUMENT at code 3 is the exception, and its word comes from the command
// section.
TEST_F(CommandTableTest, ObjectTypeNamesAreTheEvenCodesAndDocument) {
    const auto& names = Keywords.object_type_names;
    EXPECT_EQ(Word(names[0]), "VERSION");
    EXPECT_EQ(Word(names[2]), "SERIES");
    EXPECT_EQ(Word(names[3]), "DOCUMENT");
    EXPECT_EQ(Word(names[14]), "PROCEDURE");
    EXPECT_EQ(Word(names[20]), "SYNTAX");
    EXPECT_EQ(Word(names[22]), "ERROR");
    EXPECT_EQ(Word(names[26]), "MSG");
    EXPECT_EQ(Word(names[28]), "STRUCTURE");
    for (int code = 1; code < 31; code += 2) {
        if (code != 3) {
            EXPECT_TRUE(IsBlankName(names[code])) << code;
        }
    }
    // Code 30 would belong to entry 15, which is already the function LOG, so the name must stay
    // blank.
    EXPECT_TRUE(IsBlankName(names[30]));
}

// The list is in the order of the function codes, which is not the order of the keyword entries.
// DLOG has code 4, yet its word is entry 22 and not 15 + 4 = 19. A change to either order must
// keep the mapping between them.
TEST_F(CommandTableTest, FunctionNamesFollowFunctionCodes) {
    const char* expected[FunctionCount] = {
        "LOG",      "EXP",      "DIFF",      "DOT",       "DLOG",    "ADIFF",  "ADOT",     "ADLOG",
        "ABS",      "RND",      "SQRT",      "MAX",       "MEAN",    "MIN",    "SUM",      "SUM2",
        "VARIANCE", "DATEWDAY", "DATEYEAR",  "DATEMONTH", "DATEDAY", "IRR",    "CIRR",     "NPV",
        "PAYBACK",  "BENCOST",  "FUTURE",    "STEP",      "SPIKE",   "SWITCH", "FORECAST", "ZCAR",
        "MOVAVG",   "ZSAR",     "MISSING",   "YTDMEAN",   "YTDSUM",  "RANDU",  "PERIOD",   "AFTER",
        "BEFORE",   "CALENDAR", "TIMEPOINT", "CARN",      "SARN",    "MEDIAN", "STD",      "MOD"};
    for (int code = 0; code < FunctionCount; ++code)
        EXPECT_EQ(Word(Keywords.function_names[code]), expected[code]) << code;
}

// Two of the interpolation words come from elsewhere: EMPTY from entry 207 of the collapse words
// and REPEAT from command entry 134. The model words likewise begin with the commands PREDICT and
// NORMALIZE, followed by the 13 entries 241 to 253, which makes 15.
TEST_F(CommandTableTest, SectionTablesReuseWordsOfOtherSections) {
    const char* interpolation[InterpolationCount] = {"EMPTY",     "SPLINE",  "REPEAT",   "LINEAR",
                                                     "GEOMETRIC", "PRORATE", "LAGRANGE", "PATTERN"};
    for (int i = 0; i < InterpolationCount; ++i)
        EXPECT_EQ(Word(Keywords.interpolation_names[i]), interpolation[i]);
    EXPECT_EQ(Word(Keywords.model_words[0]), "PREDICT");
    EXPECT_EQ(Word(Keywords.model_words[1]), "NORMALIZE");
    EXPECT_EQ(Word(Keywords.model_words[2]), "ENDOGENOUS");
    EXPECT_EQ(Word(Keywords.model_words[14]), "LISTFILE");
    EXPECT_EQ(Word(Keywords.frequency_names[0]), "ANNUAL");
    EXPECT_EQ(Word(Keywords.frequency_names[9]), "PERIODIC");
    for (int i = 0; i < KeywordCount; ++i)
        EXPECT_EQ(Keywords.keyword_table[i], DefaultKeywords[i]) << i;
}

// ---------------------------------------------------------------- the language object

// The order of the language records, written out independently of the loader.
std::vector<int> LanguageRecordEntries() {
    // Both ends of a pair are included. The single entries among the commands are words stored in
    // another section, such as 4 for EQUATION. Entries 81 and 88 are left out and 17 entries come
    // twice, so the list has 271 - 2 + 17 = 286 records.
    const std::pair<int, int> ranges[] = {
        {0, 80},    {82, 87},   {89, 95},   {4, 4},     {11, 11},   {96, 105},  {8, 8},
        {106, 109}, {12, 12},   {110, 118}, {6, 6},     {119, 119}, {2, 2},     {5, 5},
        {3, 3},     {120, 128}, {7, 7},     {129, 140}, {1, 1},     {141, 148}, {14, 14},
        {149, 168}, {56, 56},   {169, 177}, {10, 10},   {178, 215}, {207, 207}, {216, 216},
        {134, 134}, {217, 240}, {127, 127}, {120, 120}, {241, 270}};
    std::vector<int> entries;
    for (auto [first, last] : ranges) {
        for (int e = first; e <= last; ++e)
            entries.push_back(e);
    }
    return entries;
}

// The word carries the number of its record, so a table entry that holds T94 shows that record 94
// filled it.
Name16 Translation(std::size_t record) {
    return MakeName16("T" + std::to_string(record));
}

// A language object that was found, holding these records.
language_pass_type FoundObject(std::vector<syntax_option_record> records) {
    language_pass_type pass;
    // Without this flag the loader ignores the records and uses the English words.
    pass.found = true;
    pass.records = std::move(records);
    return pass;
}

// An object with one record for each word, in the order in which the loader asks, must be used up
// without a mismatch or a record left waiting.
TEST(LanguageObject, RecordsInStepTranslateEveryWordOnce) {
    const std::vector<int> entries = LanguageRecordEntries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(LanguageRecordCount));
    language_pass_type pass;
    pass.found = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        syntax_option_record r;
        // The key is taken from the English word and only the word is the translation, so a record
        // is matched by the English text.
        r.key = KeyOf(TrimRightName(DefaultKeywords[entries[i]]));
        r.word = Translation(i);
        pass.records.push_back(r);
    }
    LoadKeywordTable(pass);

    EXPECT_FALSE(pass.mismatch);
    EXPECT_FALSE(pass.pending);
    EXPECT_EQ(pass.read, entries.size());

    // The record index of the first and of the second use of an entry.
    std::map<int, std::vector<std::size_t>> uses;
    // An entry that serves two sections gets two record numbers. EQUATION has record 4 as an
    // object type and record 94 as a command, after the 81 + 6 + 7 records of the ranges before
    // it.
    for (std::size_t i = 0; i < entries.size(); ++i)
        uses[entries[i]].push_back(i);
    for (int e = 0; e < KeywordCount; ++e) {
        // CONNECT and DISCONN have no record, so they keep their English words although an object
        // was found.
        if (e == 81 || e == 88) {
            EXPECT_EQ(Keywords.keyword_table[e], DefaultKeywords[e]);
        } else {
            // The first use of an entry fills the keyword table; the second goes only to the table
            // of the other section and must not overwrite the first.
            EXPECT_EQ(Keywords.keyword_table[e], Translation(uses[e][0])) << e;
        }
    }
    EXPECT_EQ(Keywords.command_table[CmdCONNECT].word, MakeName16("CONNECT"));
    EXPECT_EQ(Keywords.command_table[CmdDISCONN].word, MakeName16("DISCONN"));
    // Words that serve two sections are translated separately for each.
    const std::pair<int, Name16> second_uses[] = {
        {4, Keywords.command_table[CmdEQUATION].word},
        {1, Keywords.command_table[CmdSERIES].word},
        {14, Keywords.command_table[CmdSTRUCTURE].word},
        {56, Keywords.command_table[ClassCALENDAR].word},
        {10, Keywords.command_table[ClassSYNTAX].word},
        {207, Keywords.interpolation_names[0]},
        {134, Keywords.interpolation_names[2]},
        {127, Keywords.model_words[0]},
        {120, Keywords.model_words[1]},
    };
    for (const auto& [entry, word] : second_uses) {
        // This has to stop the test when it fails, because the next line reads the second element.
        ASSERT_EQ(uses[entry].size(), 2u) << entry;
        EXPECT_EQ(word, Translation(uses[entry][1])) << entry;
    }
    // Words with a single record must be the same in the keyword table and in the table of their
    // section. The pairs also trace the mappings: command code 1 to entry 69, function code 4 to
    // entry 22, frequency 7 to entry 178 + 7 = 185.
    EXPECT_EQ(Keywords.command_table[CmdABORT].word, Keywords.keyword_table[63]);
    EXPECT_EQ(Keywords.command_table[CmdAUTOBJ].word, Keywords.keyword_table[69]);
    EXPECT_EQ(Keywords.command_table[ClassGLOBAL].word, Keywords.keyword_table[167]);
    EXPECT_EQ(Keywords.interpolation_names[1], Keywords.keyword_table[216]);
    EXPECT_EQ(Keywords.model_words[2], Keywords.keyword_table[241]);
    EXPECT_EQ(Keywords.object_type_names[20], Keywords.keyword_table[10]);
    EXPECT_EQ(Keywords.function_names[4], Keywords.keyword_table[22]);  // DLOG
    EXPECT_EQ(Keywords.frequency_names[7], Keywords.keyword_table[185]);
}

// VERSION reads the EQUATION record, finds another key and leaves it waiting. SERIES, MATRIX and
// MODEL pass it by with their defaults, EQUATION takes it, and METRIC then reads the second
// record.
TEST(LanguageObject, FirstRecordForTheFifthWordWaitsForIt) {
    language_pass_type pass = FoundObject(
        {SyntaxOption("EQUATION", "GLEICHUNG", 0), SyntaxOption("METRIC", "METRIK", 0)});
    LoadKeywordTable(pass);
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(Keywords.keyword_table[e], DefaultKeywords[e]);
    EXPECT_EQ(Word(Keywords.keyword_table[4]), "GLEICHUNG");
    EXPECT_EQ(Word(Keywords.keyword_table[5]), "METRIK");
    // The command EQUATION has a record of its own, which the object does not hold.
    EXPECT_EQ(Word(Keywords.command_table[CmdEQUATION].word), "EQUATION");
    // A mismatch is noted when a record is read and does not fit the word at hand. It stays set
    // even though both records were used later, so it means out of step and not lost.
    EXPECT_TRUE(pass.mismatch);
    EXPECT_EQ(KeyText(pass.wrong_key), "EQUATION");
}

TEST(LanguageObject, PendingLastRecordIsNeverUsed) {
    language_pass_type pass =
        FoundObject({SyntaxOption("VERSION", "FASSUNG", 0), SyntaxOption("MATRIX", "MATRIZE", 0)});
    LoadKeywordTable(pass);
    EXPECT_EQ(Word(Keywords.keyword_table[0]), "FASSUNG");
    // SERIES read the second record, which waits for MATRIX; but every record has been read,
    // so MATRIX takes its English default.
    EXPECT_EQ(Word(Keywords.keyword_table[1]), "SERIES");
    EXPECT_EQ(Word(Keywords.keyword_table[2]), "MATRIX");
    // The wrong key was noted when SERIES read the MATRIX record; MATRIX itself read nothing more.
    EXPECT_TRUE(pass.mismatch);
    EXPECT_EQ(KeyText(pass.wrong_key), "MATRIX");
}

// The rule about the last record concerns only one that waits. Here MATRIX waits while MODEL is
// still unread, so it is used, and MODEL, although last, matches the word that reads it.
TEST(LanguageObject, PendingRecordIsUsedWhileMoreRecordsRemain) {
    language_pass_type pass =
        FoundObject({SyntaxOption("MATRIX", "MATRIZE", 0), SyntaxOption("MODEL", "MODELL", 0)});
    LoadKeywordTable(pass);
    EXPECT_EQ(Word(Keywords.keyword_table[0]), "VERSION");
    EXPECT_EQ(Word(Keywords.keyword_table[1]), "SERIES");
    EXPECT_EQ(Word(Keywords.keyword_table[2]), "MATRIZE");
    EXPECT_EQ(Word(Keywords.keyword_table[3]), "MODELL");
    EXPECT_FALSE(pass.pending);
    EXPECT_EQ(pass.read, 2u);
}

// The pass moves only forward through both the words and the records, so the records must be in
// the loader's order. VERSION has had its turn before its record is read, and the later word
// $VERSION has a different key.
TEST(LanguageObject, RecordsAreNeverSkippedBackwards) {
    language_pass_type pass =
        FoundObject({SyntaxOption("SERIES", "REIHE", 0), SyntaxOption("VERSION", "FASSUNG", 0),
                     SyntaxOption("MODEL", "MODELL", 0)});
    LoadKeywordTable(pass);
    EXPECT_EQ(Word(Keywords.keyword_table[0]), "VERSION");
    EXPECT_EQ(Word(Keywords.keyword_table[1]), "REIHE");
    // MATRIX reads the VERSION record, which no later word claims: it stays pending and
    // the MODEL record behind it is never reached.
    EXPECT_EQ(Word(Keywords.keyword_table[2]), "MATRIX");
    EXPECT_EQ(Word(Keywords.keyword_table[3]), "MODEL");
    EXPECT_TRUE(pass.pending);
    // One waiting record blocks those behind it: two of the three were read, however many words
    // followed.
    EXPECT_EQ(pass.read, 2u);
    EXPECT_EQ(KeyText(pass.wrong_key), "VERSION");
}

TEST(LanguageObject, NoObjectLeavesTheDefaults) {
    language_pass_type pass;
    pass.records.push_back(SyntaxOption("VERSION", "FASSUNG", 0));  // not found: ignored
    Name16 destination = MakeName16("");
    // The destination is filled with the English word even without an object, so a caller need not
    // set it beforehand.
    ReadLanguageWord(pass, DefaultKeywords[0], destination);
    EXPECT_EQ(destination, DefaultKeywords[0]);
    EXPECT_EQ(pass.read, 0u);
    LoadKeywordTable(pass);
    EXPECT_FALSE(pass.mismatch);
    for (int e = 0; e < KeywordCount; ++e)
        EXPECT_EQ(Keywords.keyword_table[e], DefaultKeywords[e]);
}

// Only the English word is cut for the comparison. The translation is stored as a full name and
// may be longer than eight characters, as the 13 of KOMMUNIZIEREN are.
TEST(LanguageObject, KeyIsTheFirstEightCharactersOfTheWord) {
    language_pass_type pass = FoundObject({SyntaxOption("COMMUNIC", "KOMMUNIZIEREN", 0)});
    Name16 destination = MakeName16("");
    ReadLanguageWord(pass, MakeName16("COMMUNICATE"), destination);
    EXPECT_EQ(Word(destination), "KOMMUNIZIEREN");
    EXPECT_FALSE(pass.mismatch);
}

TEST_F(CommandTableTest, LanguageDefaultsAndOptionState) {
    // The three settings are first moved off their defaults, since otherwise the check would pass
    // even if the call changed nothing.
    Keywords.LANGUAGE = MakeName16("GERMAN");
    Keywords.PROMPT = 2;
    Keywords.current_class = CmdPRINT;
    InitOptionState();
    EXPECT_EQ(Word(Keywords.LANGUAGE), "ENGLISH");
    EXPECT_EQ(Keywords.PROMPT, 5);
    EXPECT_EQ(Keywords.current_class, ClassGLOBAL);
    for (const option_slot_type& s : Keywords.option_slots)
        EXPECT_EQ(s.help, nullptr);
}

// ---------------------------------------------------------------- command words

struct lookup_case {
    const char* typed;
    bool found;
    // EXEC stands both for no match and for an ambiguous word; the caller then treats the word as
    // the name of a procedure, unless the command status says that it failed.
    int code;
    // True for an ambiguous word, which reports CONFUSE and clears the command status. A word that
    // matches nothing is no error here, since it may name a procedure.
    bool confused;
};

// An abbreviation is accepted once only one command begins with it. SE fits SEARCH, SEND, SERIES
// and SET, while SER fits SERIES alone; INTER fits INTERFACE and INTERPOLATE, and the F of INTERF
// decides. A typed word longer than the command, such as PRINTX, does not match it.
TEST_F(CommandTableTest, FindCommandCodeMatchesAbbreviations) {
    const lookup_case cases[] = {
        {"S", false, CmdEXEC, true},
        {"SE", false, CmdEXEC, true},
        {"SER", true, CmdSERIES, false},
        {"SET", true, CmdSET, false},
        {"TAB", false, CmdEXEC, true},
        {"TABLE", true, CmdTABLE, false},
        {"TABU", true, CmdTABULATE, false},
        {"PRINT", true, CmdPRINT, false},
        {"PRINTX", false, CmdEXEC, false},
        {"GLOBAL", true, ClassGLOBAL, false},
        {"SYNTAX", true, ClassSYNTAX, false},
        {"COMM", true, CmdCOMMUNICATE, false},
        {"ABORT", true, CmdABORT, false},
        {"WRITE", true, CmdWRITE, false},
        // Words typed across the eighth byte and beyond it, whole, cut short and too long.
        {"COMPRESS", true, CmdCOMPRESS, false},
        {"COMPRESSX", false, CmdEXEC, false},
        {"INTER", false, CmdEXEC, true},
        {"INTERF", true, CmdINTERFACE, false},
        {"INTERPOLA", true, CmdINTERPOLATE, false},
        {"INTERPOLATE", true, CmdINTERPOLATE, false},
        {"INTERPOLATES", false, CmdEXEC, false},
        {"INTERPOLATEXYZW", false, CmdEXEC, false},
        {"COMMUNICATE", true, CmdCOMMUNICATE, false},
        {"COMMUNICATEE", false, CmdEXEC, false},
    };
    for (const lookup_case& c : cases) {
        // An ambiguous case leaves the status at 0, so it is set again for each word; otherwise
        // one case would decide the result of the next.
        CommandStatus = 1;
        messages.looked_up.clear();
        TypeWord(c.typed);
        std::uint8_t code = 0;
        // Starts as true so that a lookup that fails has to write false itself.
        bool found = true;
        FindCommandCode(code, found);
        EXPECT_EQ(found, c.found) << c.typed;
        EXPECT_EQ(code, c.code) << c.typed;
        EXPECT_EQ(CommandStatus, c.confused ? 0 : 1) << c.typed;
        if (c.confused) {
            EXPECT_EQ(LastError(), "CONFUSE") << c.typed;
        }
    }
}

// At this level an ambiguous word still gives the first command in code order that begins with it:
// SCATTER for S and TABLE for TAB. FindCommandCode replaces that code with EXEC, so only a direct
// caller sees it.
TEST_F(CommandTableTest, AmbiguousLookupKeepsTheFirstPrefix) {
    std::uint8_t code = 0;
    bool found = true;
    LookupCommandWord(MakeName16("S"), 1, code, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(code, CmdSCATTER);
    LookupCommandWord(MakeName16("TAB"), 3, code, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(code, CmdTABLE);
    // The length decides how much of the word counts. With length 0 nothing was typed, so the
    // result is no match and not a prefix of every command.
    LookupCommandWord(MakeName16("ABORT"), 0, code, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(code, CmdEXEC);
    LookupCommandWord(MakeName16("SET"), 40, code, found);  // length beyond the word
    EXPECT_TRUE(found);
    EXPECT_EQ(code, CmdSET);
}

TEST_F(CommandTableTest, ReadCommandWordTakesACommand) {
    ActivateCommandClass(CmdEXEC);
    TypeWord("SER");
    std::uint8_t code = 0;
    ReadCommandWord(MakeKey8("COMMAND"), code);
    EXPECT_EQ(code, CmdSERIES);
    EXPECT_EQ(CommandStatus, 1);
    // The kind is unchanged, which shows that the token was looked at but not taken.
    EXPECT_EQ(tokenBuffer.kind, TokWord);  // the reader of the command consumes it
}

TEST_F(CommandTableTest, ReadCommandWordRejectsAnOptionClass) {
    ActivateCommandClass(CmdEXEC);
    TypeWord("GLOBAL");
    std::uint8_t code = 0;
    ReadCommandWord(MakeKey8("COMMAND"), code);
    // The code of the option class is handed back although the call failed, so a caller must look
    // at the command status before it uses the code.
    EXPECT_EQ(code, ClassGLOBAL);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(LastError(), "MISSCMND");
}

TEST_F(CommandTableTest, ReadCommandWordLeavesAProcedureName) {
    ActivateCommandClass(CmdEXEC);
    TypeWord("PRINTX");
    tokenBuffer.bank = MakeName16("WORK");
    tokenBuffer.version = MakeName16("V1");
    std::uint8_t code = 0;
    ReadCommandWord(MakeKey8("COMMAND"), code);
    EXPECT_EQ(code, CmdEXEC);
    EXPECT_EQ(CommandStatus, 1);
    // A plain word that is no command becomes an unqualified procedure name, so a bank and version
    // left in the token from earlier must be blanked.
    EXPECT_TRUE(IsBlankName(tokenBuffer.bank));
    EXPECT_TRUE(IsBlankName(tokenBuffer.version));

    // A qualified name is not looked up among the commands: PRINT would match, but with a bank in
    // front it names a procedure. In this case the bank has to survive.
    tokenBuffer.kind = TokQualified;
    tokenBuffer.word = MakeName16("PRINT");
    tokenBuffer.bank = MakeName16("WORK");
    ReadCommandWord(MakeKey8("COMMAND"), code);
    EXPECT_EQ(code, CmdEXEC);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(Word(tokenBuffer.bank), "WORK");
}

TEST_F(CommandTableTest, ReadCommandWordWithoutAWord) {
    ActivateCommandClass(CmdEXEC);
    tokenBuffer.kind = TokComma;
    tokenBuffer.punctuation = ',';
    std::uint8_t code = 0;
    ReadCommandWord(MakeKey8("COMMAND"), code);
    EXPECT_EQ(code, CmdEXEC);
    EXPECT_EQ(LastError(), "MISSCMND");

    // An empty line is a silent stop: the blank key sets the break flag and writes nothing.
    CommandStatus = 1;
    ResetMessageRecord();
    messages.looked_up.clear();
    Keywords.PROMPT = -1;
    tokenBuffer.kind = TokEndLine;
    ReadCommandWord(MakeKey8("COMMAND"), code);
    EXPECT_EQ(code, CmdEXEC);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BreakFlag.load(), 1);
    EXPECT_TRUE(messages.looked_up.empty());
}

// ---------------------------------------------------------------- option slots

TEST_F(CommandTableTest, ClassWithoutSyntaxHasOnePositionalOption) {
    ActivateCommandClass(CmdCOMMUNICATE);
    const command_slot_type& c = Keywords.command_table[CmdCOMMUNICATE];
    ASSERT_EQ(c.first_option, 1);
    EXPECT_EQ(c.activation_stamp, 1);
    const option_slot_type& s = Keywords.option_slots[1];
    // The key is cut to eight characters while the word keeps its full length; the help text is
    // built from the key, with a question mark added.
    EXPECT_EQ(KeyText(s.key), "COMMUNIC");
    EXPECT_EQ(Word(s.word), "COMMUNICATE");
    EXPECT_EQ(s.minimum_length, 0);
    EXPECT_EQ(s.prompt_level, 0);
    EXPECT_EQ(s.next, 0);
    EXPECT_EQ(TextToString(s.help), "COMMUNIC?");
    // Slot 1 was taken from the head of the free list, so its successor is now the head.
    EXPECT_EQ(Keywords.free_head, 2);
    EXPECT_EQ(Keywords.current_class, CmdCOMMUNICATE);
    EXPECT_EQ(Keywords.current_first, 1);
    EXPECT_EQ(reads, 0);  // no SYNTAX object to read
    ExpectSlotsAccountedFor();
}

TEST_F(CommandTableTest, ClassLoadsItsSyntaxOptionsInOrder) {
    // The words differ from the keys on purpose, as with HEADING for TITLE: the engine asks for an
    // option by its key, and the word is what the user types.
    GiveSyntax(CmdPRINT, {SyntaxOption("FREQ", "FREQUENCY", 4, "Frequency", 3),
                          SyntaxOption("LIMIT", "LIMIT", 0, "Limit", 1),
                          SyntaxOption("TITLE", "HEADING", 2, "Title", 7)});
    ActivateCommandClass(CmdPRINT);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(last_bank, 1);
    const std::uint8_t first = Keywords.command_table[CmdPRINT].first_option;
    EXPECT_EQ(ChainLength(first), 3);

    const char* keys[] = {"FREQ", "LIMIT", "TITLE"};
    const char* words[] = {"FREQUENCY", "LIMIT", "HEADING"};
    const int minimum[] = {4, 0, 2};
    const int prompt[] = {3, 1, 7};
    const char* help[] = {"Frequency", "Limit", "Title"};
    for (int i = 0; i < 3; ++i) {
        // Starts with a number that the object cannot produce, so a call that leaves it alone is
        // noticed.
        std::uint8_t slot = 99;
        FindOptionSlot(MakeKey8(keys[i]), slot);
        ASSERT_NE(slot, 0) << keys[i];
        const option_slot_type& s = Keywords.option_slots[slot];
        EXPECT_EQ(Word(s.word), words[i]);
        EXPECT_EQ(s.minimum_length, minimum[i]);
        EXPECT_EQ(s.prompt_level, prompt[i]);
        EXPECT_EQ(TextToString(s.help), help[i]);
        // Finding a slot also makes it the current one, which code that reads the option
        // afterwards relies on.
        EXPECT_EQ(&CurrentOptionSlot(), &s);
    }
    ExpectSlotsAccountedFor();
}

// C is the last of the chain, so A and B then lie before the slot found last. A search that only
// went on from there would miss them and give the temporary slot.
TEST_F(CommandTableTest, OptionsAreFoundInAnyOrder) {
    GiveSyntax(CmdPRINT,
               {SyntaxOption("A", "A", 1), SyntaxOption("B", "B", 1), SyntaxOption("C", "C", 1)});
    ActivateCommandClass(CmdPRINT);
    std::uint8_t a = 0, b = 0, c = 0, again = 0;
    FindOptionSlot(MakeKey8("C"), c);
    FindOptionSlot(MakeKey8("A"), a);
    FindOptionSlot(MakeKey8("B"), b);
    FindOptionSlot(MakeKey8("C"), again);
    EXPECT_EQ(Word(Keywords.option_slots[a].word), "A");
    EXPECT_EQ(Word(Keywords.option_slots[b].word), "B");
    EXPECT_EQ(Word(Keywords.option_slots[c].word), "C");
    EXPECT_EQ(again, c);
}

TEST_F(CommandTableTest, SameKeyInAnotherClassIsThatClassesOption) {
    // Both classes use the key FREQ with different words, so the word shows whose slot was found.
    // A search that went on from the last slot without noticing the change of class would give
    // PRINTFREQ.
    GiveSyntax(CmdPRINT, {SyntaxOption("TITLE", "TITLE", 2), SyntaxOption("FREQ", "PRINTFREQ", 2)});
    GiveSyntax(CmdPLOT, {SyntaxOption("FREQ", "PLOTFREQ", 2)});
    ActivateCommandClass(CmdPRINT);
    std::uint8_t slot = 0;
    FindOptionSlot(MakeKey8("TITLE"), slot);  // the next PRINT slot is FREQ
    ActivateCommandClass(CmdPLOT);
    FindOptionSlot(MakeKey8("FREQ"), slot);
    EXPECT_EQ(Word(Keywords.option_slots[slot].word), "PLOTFREQ");
}

TEST_F(CommandTableTest, UnknownKeyGetsTheTemporarySlot) {
    GiveSyntax(CmdPRINT, {SyntaxOption("FREQ", "FREQUENCY", 4)});
    ActivateCommandClass(CmdPRINT);
    std::uint8_t slot = 99;
    FindOptionSlot(MakeKey8("NOSUCH"), slot);
    EXPECT_EQ(slot, TemporaryOptionSlot);
    const option_slot_type& s = Keywords.option_slots[0];
    EXPECT_EQ(KeyText(s.key), "NOSUCH");
    EXPECT_EQ(s.word, MakeName16("NOSUCH"));
    EXPECT_EQ(s.minimum_length, 0);
    EXPECT_EQ(s.prompt_level, 0);
    EXPECT_EQ(s.next, 0);
    EXPECT_EQ(TextToString(s.help), "NOSUCH?");
    EXPECT_EQ(Keywords.last_found, 0);
    // A second unknown key takes over the same slot, so a caller must be done with the first one,
    // or have copied it, before it asks for another.
    FindOptionSlot(MakeKey8("OTHER"), slot);
    EXPECT_EQ(TextToString(Keywords.option_slots[0].help), "OTHER?");
    // Its help is rewritten in place; it outlives the command's temporary texts.
    const text_type help = Keywords.option_slots[0].help;
    FreeAllStrings();
    // Eight characters are the longest key, so with the question mark the text needs nine. The
    // one-letter key after it shows that nothing of the longer text remains.
    FindOptionSlot(MakeKey8("ABCDEFGH"), slot);
    EXPECT_EQ(TextToString(Keywords.option_slots[0].help), "ABCDEFGH?");
    EXPECT_EQ(Keywords.option_slots[0].help, help);
    FindOptionSlot(MakeKey8("Q"), slot);
    EXPECT_EQ(TextToString(Keywords.option_slots[0].help), "Q?");
    // Found again after a miss.
    FindOptionSlot(MakeKey8("FREQ"), slot);
    EXPECT_NE(slot, 0);
}

// Answers are kept from command to command; each must still be the chain's when the chains
// or the keys in them have changed since.
TEST_F(CommandTableTest, KeptAnswersFollowChangedChains) {
    GiveSyntax(CmdPRINT, {SyntaxOption("A", "PRINTA", 1), SyntaxOption("B", "PRINTB", 1),
                          SyntaxOption("C", "PRINTC", 1)});
    GiveSyntax(CmdPLOT, {SyntaxOption("C", "PLOTC", 1), SyntaxOption("D", "PLOTD", 1)});
    auto word_of = [](const char* key) {
        std::uint8_t slot = 99;
        FindOptionSlot(MakeKey8(key), slot);
        return slot == TemporaryOptionSlot ? std::string("?")
                                           : Word(Keywords.option_slots[slot].word);
    };
    struct lookup {
        const char* key;
        const char* word;  // "?": not an option of the class
    };
    auto expect_all = [&](const char* when, std::initializer_list<lookup> lookups) {
        // Twice each, out of order, so that the second answer is a kept one.
        for (int round = 0; round < 2; ++round)
            for (const lookup& l : lookups)
                EXPECT_EQ(word_of(l.key), l.word) << when << " " << l.key;
    };
    ActivateCommandClass(CmdPRINT);
    // Remembered to prove further down that PLOT really begins at the same slot.
    const std::uint8_t print_first = Keywords.command_table[CmdPRINT].first_option;
    expect_all("PRINT", {{"C", "PRINTC"}, {"A", "PRINTA"}, {"D", "?"}, {"B", "PRINTB"}});

    // PRINT's slots go back to the free list and PLOT's chain takes them, from the same first
    // slot: the kept answers of PRINT must not be PLOT's.
    ActivateCommandClass(CmdGRAPH);
    // PRINT has the older stamp, so it is the class to be freed while GRAPH is current. The guard
    // keeps a class that is not freed from causing an endless loop; the assertion after it then
    // fails.
    for (int guard = 0; Keywords.command_table[CmdPRINT].first_option != 0 && guard < CommandSlots;
         ++guard)
        FreeLeastUsedClass(CmdGRAPH);
    ActivateCommandClass(CmdPLOT);
    // If PLOT began at another slot, old answers could not be mixed up with new ones and the
    // checks below would prove nothing.
    ASSERT_EQ(Keywords.command_table[CmdPLOT].first_option, print_first);
    expect_all("PLOT", {{"C", "PLOTC"}, {"A", "?"}, {"D", "PLOTD"}, {"B", "?"}});

    // A slot that stands in for another option in turn, as the arguments of a procedure do.
    std::uint8_t d = 0;
    FindOptionSlot(MakeKey8("D"), d);
    // A copy of the whole slot, including its link, so that putting it back leaves the chain as it
    // was.
    const option_slot_type saved = Keywords.option_slots[d];
    // Changing a key in place leaves the chain's slots the same, so the engine has to be told that
    // kept answers may be wrong. The call may come before or after the change, as long as no
    // lookup happens in between.
    NoteOptionSlotsChanged();
    Keywords.option_slots[d].key = MakeKey8("E");
    Keywords.option_slots[d].word = MakeName16("STANDIN");
    expect_all("stand-in", {{"E", "STANDIN"}, {"D", "?"}, {"C", "PLOTC"}});
    Keywords.option_slots[d] = saved;
    NoteOptionSlotsChanged();
    expect_all("restored", {{"E", "?"}, {"D", "PLOTD"}, {"C", "PLOTC"}});

    // The tables started again.
    fixture::StartCommandTables();
    // The restart forgot where the SYNTAX objects stand, so PRINT has to be given one again. D
    // used to belong to PLOT and C to both classes, which would expose answers kept from before.
    GiveSyntax(CmdPRINT, {SyntaxOption("D", "NEWD", 1)});
    ActivateCommandClass(CmdPRINT);
    expect_all("started again", {{"D", "NEWD"}, {"C", "?"}});
    ExpectSlotsAccountedFor();
}

// Before any class is activated the current chain is empty, and the lookup must still give a
// usable slot.
TEST_F(CommandTableTest, NoCurrentClassGivesTheTemporarySlot) {
    std::uint8_t slot = 99;
    FindOptionSlot(MakeKey8("FREQ"), slot);
    EXPECT_EQ(slot, 0);
}

TEST_F(CommandTableTest, EmptyOrUnreadableSyntaxObjectActsAsNone) {
    // Here the reader succeeds but delivers no records, whereas for PLOT it fails; both must end
    // with the single positional option, so that a class does not stay without slots.
    GiveSyntax(CmdPRINT, {});
    Keywords.command_table[CmdPLOT].syntax_block = 999;  // the reader finds nothing there
    ActivateCommandClass(CmdPRINT);
    ActivateCommandClass(CmdPLOT);
    EXPECT_EQ(ChainLength(Keywords.command_table[CmdPRINT].first_option), 1);
    EXPECT_EQ(Word(Keywords.option_slots[Keywords.command_table[CmdPLOT].first_option].word),
              "PLOT");
    ExpectSlotsAccountedFor();
}

// PLOT has no SYNTAX object and causes no read, so the single read belongs to the first activation
// of PRINT. The stamp of 3 shows that a loaded class is stamped again when it is reused, which
// keeps it from being evicted early.
TEST_F(CommandTableTest, LoadedClassIsNotReadAgain) {
    GiveManyOptions(CmdPRINT, 3);
    ActivateCommandClass(CmdPRINT);
    ActivateCommandClass(CmdPLOT);
    ActivateCommandClass(CmdPRINT);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Keywords.command_table[CmdPRINT].activation_stamp, 3);
    EXPECT_EQ(Keywords.current_class, CmdPRINT);
}

// Three classes of 50 options fill the 150 slots exactly, so the fourth needs one of them to go.
TEST_F(CommandTableTest, LeastRecentlyUsedClassIsEvicted) {
    GiveManyOptions(CmdPRINT, 50);
    GiveManyOptions(CmdPLOT, 50);
    GiveManyOptions(CmdGRAPH, 50);
    GiveManyOptions(CmdTABLE, 50);
    ActivateCommandClass(CmdPRINT);
    ActivateCommandClass(CmdPLOT);
    ActivateCommandClass(CmdGRAPH);
    EXPECT_EQ(Keywords.free_head, 0);
    ActivateCommandClass(CmdTABLE);  // PRINT was used longest ago
    EXPECT_EQ(Keywords.command_table[CmdPRINT].first_option, 0);
    EXPECT_EQ(Keywords.command_table[CmdPRINT].activation_stamp, INT32_MAX);
    EXPECT_EQ(ChainLength(Keywords.command_table[CmdTABLE].first_option), 50);
    ExpectSlotsAccountedFor();

    // PLOT needs no read, but its stamp moves from 2 to 5. That leaves GRAPH with 3 as the oldest,
    // ahead of TABLE with 4, so GRAPH goes next.
    ActivateCommandClass(CmdPLOT);  // still loaded
    EXPECT_EQ(reads, 4);
    ActivateCommandClass(CmdPRINT);  // reloaded, evicting GRAPH
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(Keywords.command_table[CmdGRAPH].first_option, 0);
    EXPECT_NE(Keywords.command_table[CmdPLOT].first_option, 0);
    EXPECT_NE(Keywords.command_table[CmdTABLE].first_option, 0);
    std::uint8_t slot = 0;
    // The last of the 50 keys is found only if the reload brought in the complete object.
    FindOptionSlot(MakeKey8("K49"), slot);
    EXPECT_NE(slot, 0);
    ExpectSlotsAccountedFor();
}

// The 128 classes want 896 slots, but only 21 of them, with 147 slots, fit at a time. In the
// second round a class has long been evicted when its turn comes, so slots are taken and returned
// throughout.
TEST_F(CommandTableTest, ManyClassesInTurnNeverHoldMoreThan150Slots) {
    for (int code = 0; code < CommandSlots; ++code)
        GiveManyOptions(static_cast<std::uint8_t>(code), 7);
    for (int round = 0; round < 2; ++round) {
        for (int code = 0; code < CommandSlots; ++code) {
            ActivateCommandClass(static_cast<std::uint8_t>(code));
            ASSERT_EQ(ChainLength(Keywords.command_table[code].first_option), 7);
            int in_use = 0;
            for (const command_slot_type& c : Keywords.command_table)
                in_use += ChainLength(c.first_option);
            ASSERT_LE(in_use, 150);
        }
    }
    ExpectSlotsAccountedFor();
}

// With 200 options for 150 slots the loader must stop at the end of the cache instead of evicting
// without end. The class takes every slot, so PLOT has to give up its 10.
TEST_F(CommandTableTest, OversizedSyntaxObjectIsCutToTheCache) {
    GiveManyOptions(CmdPLOT, 10);
    GiveManyOptions(CmdPRINT, 200);
    ActivateCommandClass(CmdPLOT);
    ActivateCommandClass(CmdPRINT);
    EXPECT_EQ(ChainLength(Keywords.command_table[CmdPRINT].first_option), 150);
    EXPECT_EQ(Keywords.command_table[CmdPLOT].first_option, 0);
    ExpectSlotsAccountedFor();
    // Classes are evicted whole: to get 10 slots PLOT pushes out PRINT with its 150, and the
    // remaining 140 are free.
    ActivateCommandClass(CmdPLOT);  // takes its slots back from PRINT
    EXPECT_EQ(ChainLength(Keywords.command_table[CmdPLOT].first_option), 10);
    ExpectSlotsAccountedFor();
}

TEST_F(CommandTableTest, FreeLeastUsedClassWithNothingLoadedKeepsTheFreeList) {
    // No class is loaded and the fallback, code 0, has no chain either, so there is nothing to
    // return and the list must stay as it is.
    FreeLeastUsedClass(0);
    EXPECT_EQ(Keywords.free_head, 1);
    EXPECT_EQ(ChainLength(Keywords.free_head), 150);
    ActivateCommandClass(CmdPRINT);
    FreeLeastUsedClass(CmdPRINT);  // the current class itself, named as the fallback
    EXPECT_EQ(Keywords.command_table[CmdPRINT].first_option, 0);
    // When the current class loses its slots its first slot must be cleared as well; otherwise
    // lookups would walk through slots that are now on the free list.
    EXPECT_EQ(Keywords.current_first, 0);
    ExpectSlotsAccountedFor();
}

TEST_F(CommandTableTest, ActivationCounterNeverOverflows) {
    GiveManyOptions(CmdPRINT, 50);
    GiveManyOptions(CmdPLOT, 50);
    GiveManyOptions(CmdGRAPH, 50);
    GiveManyOptions(CmdTABLE, 50);
    // The next stamps would be INT32_MAX - 2, INT32_MAX - 1 and then INT32_MAX, which is the mark
    // of an unloaded class. The counter therefore has to start low again before GRAPH gets that
    // value.
    Keywords.activation_counter = INT32_MAX - 3;
    ActivateCommandClass(CmdPRINT);
    ActivateCommandClass(CmdPLOT);
    ActivateCommandClass(CmdGRAPH);
    EXPECT_LT(Keywords.activation_counter, 10);
    // Starting the counter again must keep the order of the loaded classes. If PRINT and PLOT kept
    // their huge stamps, GRAPH with its small one would look oldest and be evicted.
    ActivateCommandClass(CmdTABLE);  // PRINT is still the least recently used
    EXPECT_EQ(Keywords.command_table[CmdPRINT].first_option, 0);
    EXPECT_NE(Keywords.command_table[CmdPLOT].first_option, 0);
    ExpectSlotsAccountedFor();
}

TEST_F(CommandTableTest, InitCommandTableForgetsLoadedClasses) {
    GiveManyOptions(CmdPRINT, 5);
    ActivateCommandClass(CmdPRINT);
    InitCommandTable();
    ClearTargets();
    EXPECT_EQ(Keywords.command_table[CmdPRINT].first_option, 0);
    EXPECT_EQ(Keywords.current_first, 0);
    EXPECT_EQ(Keywords.free_head, 1);
    // The help texts of the loaded options must not stay attached to slots that are free again.
    for (int s = 1; s < OptionSlots; ++s)
        EXPECT_EQ(Keywords.option_slots[s].help, nullptr);
    ExpectSlotsAccountedFor();
}

TEST_F(CommandTableTest, SwitchCommandClassGivesThePreviousCode) {
    CommandLoop.current_code = CmdPRINT;
    std::uint8_t previous = 0;
    SwitchCommandClass(CmdEXEC, previous);
    EXPECT_EQ(previous, CmdPRINT);
    EXPECT_EQ(CommandLoop.current_code, CmdEXEC);
    EXPECT_EQ(Keywords.current_class, CmdEXEC);
    // The same variable serves as both arguments. The code is passed by value, so it has been
    // copied before previous is overwritten with EXEC; the call swaps back, and a nested command
    // can restore its caller with one variable.
    SwitchCommandClass(previous, previous);
    EXPECT_EQ(previous, CmdEXEC);
    EXPECT_EQ(CommandLoop.current_code, CmdPRINT);
}

}  // namespace
}  // namespace quorin
