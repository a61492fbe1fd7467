// The keyword table and its loading through a language object, the command table with
// command-word lookup, and the cache of option slots filled from SYNTAX objects. Reading
// the stored objects belongs to the bank unit, reached through the SYNTAX reader seam.
#include "kernel/keywords.h"
#include "kernel/option_lookups.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <climits>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/messages.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/session.h"
#include "kernel/word_tables.h"

namespace quorin {

keyword_unit_type Keywords;

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, KeywordCount> KeywordWords = {
    // Object types, 0..14: entry i names object type 2i.
    "VERSION"sv, "SERIES"sv, "MATRIX"sv, "MODEL"sv, "EQUATION"sv, "METRIC"sv, "LIST"sv,
    "PROCEDURE"sv, "FUNCTION"sv, "TEMPLATE"sv, "SYNTAX"sv, "ERROR"sv, "HELP"sv, "MSG"sv,
    "STRUCTURE"sv,
    // Functions, 15..62.
    "LOG"sv, "EXP"sv, "DIFF"sv, "DOT"sv, "ZCAR"sv, "ZSAR"sv, "MOVAVG"sv, "DLOG"sv, "ADIFF"sv,
    "ADOT"sv, "ADLOG"sv, "ABS"sv, "RND"sv, "SQRT"sv, "SPIKE"sv, "STEP"sv, "SWITCH"sv, "DATEWDAY"sv,
    "DATEYEAR"sv, "DATEMONTH"sv, "DATEDAY"sv, "IRR"sv, "CIRR"sv, "NPV"sv, "PAYBACK"sv, "BENCOST"sv,
    "FUTURE"sv, "MAX"sv, "MEAN"sv, "MIN"sv, "SUM"sv, "SUM2"sv, "VARIANCE"sv, "FORECAST"sv,
    "MISSING"sv, "YTDMEAN"sv, "YTDSUM"sv, "RANDU"sv, "PERIOD"sv, "AFTER"sv, "BEFORE"sv,
    "CALENDAR"sv, "TIMEPOINT"sv, "CARN"sv, "SARN"sv, "MEDIAN"sv, "STD"sv, "MOD"sv,
    // Commands, 63..166, in alphabetical order.
    "ABORT"sv, "ACCEPT"sv, "ADD"sv, "ADORN"sv, "ANALYSE"sv, "ASSIGN"sv, "AUTOBJ"sv, "BACKUP"sv,
    "CALL"sv, "CHANGE"sv, "CHECK"sv, "CLEAR"sv, "CLOSE"sv, "COLLAPSE"sv, "COMMUNICATE"sv,
    "COMPARE"sv, "COMPILE"sv, "COMPRESS"sv, "CONNECT"sv, "COPY"sv, "COUNT"sv, "DATAFILE"sv,
    "DBREAD"sv, "DBWRITE"sv, "DELETE"sv, "DISCONN"sv, "DISPLAY"sv, "DOCUMENT"sv, "DROP"sv, "DUMP"sv,
    "EDIT"sv, "ELSE"sv, "END"sv, "ESTIMATE"sv, "EXCLUDE"sv, "EXEC"sv, "EXPORT"sv, "EXPTABLE"sv,
    "EXTRACT"sv, "FIT"sv, "FOR"sv, "FS"sv, "FSINDEX"sv, "GENERATE"sv, "GOTO"sv, "GRAPH"sv,
    "GPRINT"sv, "IF"sv, "IMPORT"sv, "IMPOSE"sv, "INCLUDE"sv, "INDEX"sv, "INSERT"sv, "INTERFACE"sv,
    "INTERPOLATE"sv, "LINK"sv, "LOAD"sv, "NORMALIZE"sv, "OBEY"sv, "OPEN"sv, "PAUSE"sv, "PIECHART"sv,
    "PLOT"sv, "POOL"sv, "PREDICT"sv, "PRINT"sv, "QUERY"sv, "RANK"sv, "RECEIVE"sv, "REMOTE"sv,
    "RENAME"sv, "REPEAT"sv, "RESTORE"sv, "RESUME"sv, "RETURN"sv, "SCATTER"sv, "SEARCH"sv, "SEND"sv,
    "SET"sv, "SHOW"sv, "SMOOTH"sv, "SOLVE"sv, "SPECIFY"sv, "SPLICE"sv, "STOP"sv, "STORE"sv,
    "SUSPEND"sv, "SYSTEM"sv, "TABLE"sv, "TABULATE"sv, "TARGET"sv, "TELL"sv, "TEST"sv, "TRACE"sv,
    "UNASSIGN"sv, "UNLINK"sv, "UNLOAD"sv, "UNTIL"sv, "UPDATE"sv, "VAR"sv, "VIEW"sv, "WHILE"sv,
    "WORKSHEET"sv, "WRITE"sv,
    // Option classes, 167..177.
    "GLOBAL"sv, "FORMAT"sv, "GOAL"sv, "NONLINEAR"sv, "DATABANK"sv, "CALCULATE"sv, "CHART"sv,
    "FILE"sv, "REPORT"sv, "SAVEFILE"sv, "SCREEN"sv,
    // Frequencies, 178..187.
    "ANNUAL"sv, "SEMIANNUAL"sv, "QUARTERLY"sv, "BIMONTHLY"sv, "MONTHLY"sv, "TENDAY"sv, "LUNAR"sv,
    "WEEKLY"sv, "DAILY"sv, "PERIODIC"sv,
    // Months, 188..199.
    "JAN"sv, "FEB"sv, "MAR"sv, "APR"sv, "MAY"sv, "JUN"sv, "JUL"sv, "AUG"sv, "SEP"sv, "OCT"sv,
    "NOV"sv, "DEC"sv,
    // Weekdays, 200..206.
    "SUNDAY"sv, "MONDAY"sv, "TUESDAY"sv, "WEDNESDAY"sv, "THURSDAY"sv, "FRIDAY"sv, "SATURDAY"sv,
    // Collapse methods, 207..215.
    "EMPTY"sv, "TOTAL"sv, "AVERAGE"sv, "MINIMUM"sv, "MAXIMUM"sv, "FIRST"sv, "LAST"sv, "RANGE"sv,
    "SPREAD"sv,
    // Interpolation methods of their own, 216..221.
    "SPLINE"sv, "LINEAR"sv, "GEOMETRIC"sv, "PRORATE"sv, "LAGRANGE"sv, "PATTERN"sv,
    // Colours, 222..229.
    "BLACK"sv, "BLUE"sv, "GREEN"sv, "CYAN"sv, "RED"sv, "MAGENTA"sv, "BROWN"sv, "WHITE"sv,
    // Answer and logic words, 230..240.
    "YES"sv, "NO"sv, "ON"sv, "OFF"sv, "AND"sv, "OR"sv, "NOT"sv, "THEN"sv, "TODAY"sv, "QUIT"sv,
    "RESIDUAL"sv,
    // Model words of their own, 241..253.
    "ENDOGENOUS"sv, "EXOGENOUS"sv, "STOCHASTIC"sv, "IDENTITY"sv, "STRONG"sv, "ACTIVE"sv,
    "INACTIVE"sv, "NONE"sv, "RELATIVE"sv, "ABSOLUTE"sv, "WEAKRELATIVE"sv, "WEAKABSOLUTE"sv,
    "LISTFILE"sv,
    // $-variables, 254..270.
    "$NULL"sv, "$BANK"sv, "$CAPTION"sv, "$CLEAR"sv, "$DATA"sv, "$DATE1"sv, "$DATE2"sv, "$DATES"sv,
    "$FREQUENCY"sv, "$HEADER"sv, "$NAME"sv, "$PAGE"sv, "$PER1"sv, "$PER2"sv, "$SOURCE"sv,
    "$TODAY"sv, "$VERSION"sv};

// The words of the command codes, used only to place each loaded word in its slot.
constexpr std::array<std::string_view, CommandSlots> CommandWordsByCode = {
    "ABORT"sv,     "AUTOBJ"sv,    "ACCEPT"sv,      "ADD"sv,       "ADORN"sv,       "ANALYSE"sv,
    "ASSIGN"sv,    "BACKUP"sv,    "CALL"sv,        "CHANGE"sv,    "CHECK"sv,       "CLEAR"sv,
    "CLOSE"sv,     "COLLAPSE"sv,  "COMMUNICATE"sv, "COMPARE"sv,   "COMPILE"sv,     "COMPRESS"sv,
    "CONNECT"sv,   "COPY"sv,      "COUNT"sv,       "DATAFILE"sv,  "DBREAD"sv,      "DBWRITE"sv,
    "DELETE"sv,    "DISCONN"sv,   "DISPLAY"sv,     "DOCUMENT"sv,  "DROP"sv,        "DUMP"sv,
    "EDIT"sv,      "ELSE"sv,      "END"sv,         "EQUATION"sv,  "ERROR"sv,       "ESTIMATE"sv,
    "EXCLUDE"sv,   "EXEC"sv,      "EXPORT"sv,      "EXPTABLE"sv,  "EXTRACT"sv,     "FIT"sv,
    "FOR"sv,       "FS"sv,        "FSINDEX"sv,     "FUNCTION"sv,  "GENERATE"sv,    "GOTO"sv,
    "GPRINT"sv,    "GRAPH"sv,     "HELP"sv,        "IF"sv,        "IMPORT"sv,      "IMPOSE"sv,
    "INCLUDE"sv,   "INDEX"sv,     "INSERT"sv,      "INTERFACE"sv, "INTERPOLATE"sv, "LINK"sv,
    "LIST"sv,      "LOAD"sv,      "MATRIX"sv,      "METRIC"sv,    "MODEL"sv,       "NORMALIZE"sv,
    "OBEY"sv,      "OPEN"sv,      "PAUSE"sv,       "PIECHART"sv,  "PLOT"sv,        "POOL"sv,
    "PREDICT"sv,   "PRINT"sv,     "PROCEDURE"sv,   "QUERY"sv,     "RANK"sv,        "RECEIVE"sv,
    "REMOTE"sv,    "RENAME"sv,    "REPEAT"sv,      "RESTORE"sv,   "RESUME"sv,      "RETURN"sv,
    "SCATTER"sv,   "SEARCH"sv,    "SEND"sv,        "SERIES"sv,    "SET"sv,         "SHOW"sv,
    "SMOOTH"sv,    "SOLVE"sv,     "SPECIFY"sv,     "SPLICE"sv,    "STORE"sv,       "STOP"sv,
    "STRUCTURE"sv, "SUSPEND"sv,   "SYSTEM"sv,      "TABLE"sv,     "TABULATE"sv,    "TARGET"sv,
    "TELL"sv,      "TEST"sv,      "TRACE"sv,       "UNASSIGN"sv,  "UNLINK"sv,      "UNLOAD"sv,
    "UNTIL"sv,     "UPDATE"sv,    "VAR"sv,         "VIEW"sv,      "WHILE"sv,       "WORKSHEET"sv,
    "WRITE"sv,     "GLOBAL"sv,    "FORMAT"sv,      "CALENDAR"sv,  "GOAL"sv,        "NONLINEAR"sv,
    "DATABANK"sv,  "CALCULATE"sv, "CHART"sv,       "FILE"sv,      "REPORT"sv,      "SAVEFILE"sv,
    "SCREEN"sv,    "SYNTAX"sv};

constexpr int FindEntry(std::string_view word, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (KeywordWords[i] == word) return i;
    }
    return -1;
}

constexpr int FindCommandCode(std::string_view word) {
    for (int c = 0; c < CommandSlots; ++c) {
        if (CommandWordsByCode[c] == word) return c;
    }
    return -1;
}

constexpr std::array<std::int16_t, FunctionCount> BuildFunctionEntries() {
    std::array<std::int16_t, FunctionCount> entries{};
    for (int code = 0; code < FunctionCount; ++code) {
        entries[code] = static_cast<std::int16_t>(
            FindEntry(BuiltinFunctions[code].word, KwFunctions, KwCommands - 1));
    }
    return entries;
}
constexpr auto FunctionEntries = BuildFunctionEntries();

// Where a loaded word goes besides its own keyword entry.
enum class LoadTarget : std::uint8_t { Keywords, Commands, Interpolation, Model };

struct load_segment {
    int first;
    int last;
    LoadTarget target;
    bool translated = true;  // passed through the language object
};

// The order of the words, which is also the order of the records of a language object.
// A segment whose entries belong to an earlier section reuses those words for its own.
constexpr load_segment LoadSegments[] = {
    {0, 62, LoadTarget::Keywords},         {63, 80, LoadTarget::Commands},
    {81, 81, LoadTarget::Commands, false},                                         // CONNECT
    {82, 87, LoadTarget::Commands},        {88, 88, LoadTarget::Commands, false},  // DISCONN
    {89, 95, LoadTarget::Commands},        {4, 4, LoadTarget::Commands},
    {11, 11, LoadTarget::Commands},        {96, 105, LoadTarget::Commands},
    {8, 8, LoadTarget::Commands},          {106, 109, LoadTarget::Commands},
    {12, 12, LoadTarget::Commands},        {110, 118, LoadTarget::Commands},
    {6, 6, LoadTarget::Commands},          {119, 119, LoadTarget::Commands},
    {2, 2, LoadTarget::Commands},          {5, 5, LoadTarget::Commands},
    {3, 3, LoadTarget::Commands},          {120, 128, LoadTarget::Commands},
    {7, 7, LoadTarget::Commands},          {129, 140, LoadTarget::Commands},
    {1, 1, LoadTarget::Commands},          {141, 148, LoadTarget::Commands},
    {14, 14, LoadTarget::Commands},        {149, 168, LoadTarget::Commands},
    {56, 56, LoadTarget::Commands},        {169, 177, LoadTarget::Commands},
    {10, 10, LoadTarget::Commands},        {178, 215, LoadTarget::Keywords},
    {207, 207, LoadTarget::Interpolation}, {216, 216, LoadTarget::Interpolation},
    {134, 134, LoadTarget::Interpolation}, {217, 221, LoadTarget::Interpolation},
    {222, 240, LoadTarget::Keywords},      {127, 127, LoadTarget::Model},
    {120, 120, LoadTarget::Model},         {241, 253, LoadTarget::Model},
    {254, 270, LoadTarget::Keywords},
};

struct load_step {
    std::int16_t entry = 0;
    LoadTarget target = LoadTarget::Keywords;
    std::int16_t index = 0;  // command code, interpolation method or model word
    bool translated = true;
};

inline constexpr int LoadStepCount = KeywordCount + 17;

constexpr std::array<load_step, LoadStepCount> BuildLoadPlan() {
    std::array<load_step, LoadStepCount> plan{};
    int n = 0;
    int interpolation = 0;
    int model = 0;
    for (const load_segment& segment : LoadSegments) {
        for (int entry = segment.first; entry <= segment.last; ++entry) {
            load_step step;
            step.entry = static_cast<std::int16_t>(entry);
            step.target = segment.target;
            step.translated = segment.translated;
            switch (segment.target) {
                case LoadTarget::Commands:
                    step.index = static_cast<std::int16_t>(FindCommandCode(KeywordWords[entry]));
                    break;
                case LoadTarget::Interpolation:
                    step.index = static_cast<std::int16_t>(interpolation++);
                    break;
                case LoadTarget::Model:
                    step.index = static_cast<std::int16_t>(model++);
                    break;
                case LoadTarget::Keywords:
                    break;
            }
            if (n < LoadStepCount) plan[n] = step;
            ++n;
        }
    }
    return plan;
}
constexpr auto LoadPlan = BuildLoadPlan();

constexpr bool LoadPlanIsComplete() {
    int steps = 0;
    for (const load_segment& segment : LoadSegments)
        steps += segment.last - segment.first + 1;
    if (steps != LoadStepCount) return false;
    int translated = 0;
    int codes[CommandSlots] = {};
    int entries[KeywordCount] = {};
    int interpolation = 0;
    int model = 0;
    for (const load_step& step : LoadPlan) {
        if (step.translated) ++translated;
        ++entries[step.entry];
        if (step.target == LoadTarget::Commands) {
            if (step.index < 0 || step.index >= CommandSlots) return false;
            ++codes[step.index];
        }
        if (step.target == LoadTarget::Interpolation) ++interpolation;
        if (step.target == LoadTarget::Model) ++model;
    }
    for (int c : codes) {
        if (c != 1) return false;
    }
    for (int e : entries) {
        if (e < 1) return false;
    }
    return translated == LanguageRecordCount && interpolation == InterpolationCount &&
           model == ModelWordCount;
}
static_assert(LoadPlanIsComplete());

constexpr bool FunctionEntriesAreComplete() {
    for (std::int16_t e : FunctionEntries) {
        if (e < 0) return false;
    }
    return true;
}
static_assert(FunctionEntriesAreComplete());

constexpr std::array<Name16, KeywordCount> BuildDefaultKeywords() {
    std::array<Name16, KeywordCount> words{};
    for (int i = 0; i < KeywordCount; ++i)
        words[i] = MakeName16(KeywordWords[i]);
    return words;
}

constexpr std::int32_t NotLoadedStamp = INT32_MAX;

// The SYNTAX reader installed by the bank unit; empty until then.
syntax_reader_type& SyntaxReader() {
    static syntax_reader_type reader;
    return reader;
}

Key8 KeyOfWord(const Name16& word) {
    Key8 key;
    std::copy_n(word.begin(), key.size(), key.begin());
    return key;
}

Name16 WordOfKey(const Key8& key) {
    Name16 word = BlankName16;
    std::copy(key.begin(), key.end(), word.begin());
    return word;
}

// Gives the slot a new permanent help text; its old one is written over when the new fits.
void SetHelpText(option_slot_type& slot, std::string_view text) {
    SetPermanentText(slot.help, text);
}

std::string UnknownKeyHelp(const Key8& key) {
    std::string help(TrimName(key));
    help += '?';
    return help;
}

// A slot from the free list, evicting the least recently used class when it is empty;
// 0 when nothing can be freed.
// One remembered answer of FindOptionSlot: the slot of a key in the chain that starts at
// first, good while generation is the current one. Every command reads the same options the
// same way; the answers are kept until a chain is loaded or freed or a slot's key changes.
// A chain is only ever made through TakeFreeSlot, so tables started afresh (current_first 0
// until then) cannot meet an answer of the old ones.
struct option_lookup_type {
    Key8 key{};
    std::uint32_t generation = 0;
    std::uint8_t first = 0;
    std::uint8_t slot = 0;
};
constexpr int OptionLookupCount = 64;  // a power of two
struct option_lookup_table {
    std::array<option_lookup_type, OptionLookupCount> kept{};
    std::uint32_t generation = 1;
};
option_lookup_table OptionLookups;

std::uint8_t TakeFreeSlot() {
    NoteOptionSlotsChanged();
    if (Keywords.free_head == 0) FreeLeastUsedClass(0);
    std::uint8_t slot = Keywords.free_head;
    if (slot != 0) Keywords.free_head = Keywords.option_slots[slot].next;
    return slot;
}

// Renumbers the stamps of the loaded classes 1..n in their order of use, so that the
// activation counter never overflows.
void RebaseActivationStamps() {
    std::array<std::uint8_t, CommandSlots> loaded{};
    int n = 0;
    for (int code = 0; code < CommandSlots; ++code) {
        if (Keywords.command_table[code].first_option != 0)
            loaded[n++] = static_cast<std::uint8_t>(code);
    }
    std::stable_sort(loaded.begin(), loaded.begin() + n, [](std::uint8_t a, std::uint8_t b) {
        return Keywords.command_table[a].activation_stamp <
               Keywords.command_table[b].activation_stamp;
    });
    for (int code = 0; code < CommandSlots; ++code) {
        if (Keywords.command_table[code].first_option == 0)
            Keywords.command_table[code].activation_stamp = NotLoadedStamp;
    }
    for (int i = 0; i < n; ++i)
        Keywords.command_table[loaded[i]].activation_stamp = i + 1;
    Keywords.activation_counter = n;
}

// Loads the options of a class from its SYNTAX records; the first slot, 0 when none fitted.
std::uint8_t LoadSyntaxOptions(const std::vector<syntax_option_record>& records) {
    std::uint8_t first = 0;
    std::uint8_t previous = 0;
    for (const syntax_option_record& record : records) {
        std::uint8_t s = TakeFreeSlot();
        if (s == 0) break;  // the cache holds no more options
        if (previous == 0) {
            first = s;
        } else {
            Keywords.option_slots[previous].next = s;
        }
        option_slot_type& slot = Keywords.option_slots[s];
        slot.key = record.key;
        slot.word = record.word;
        slot.minimum_length = record.minimum_length;
        SetHelpText(slot, record.help);
        slot.prompt_level = record.prompt_level;
        slot.next = 0;
        previous = s;
    }
    return first;
}

// A class without SYNTAX object: one positional option named by the command word.
std::uint8_t LoadCommandWordOption(std::uint8_t code) {
    std::uint8_t s = TakeFreeSlot();
    if (s == 0) return 0;
    option_slot_type& slot = Keywords.option_slots[s];
    const Name16& word = Keywords.command_table[code].word;
    slot.key = KeyOfWord(word);
    slot.word = word;
    slot.minimum_length = 0;
    slot.prompt_level = 0;
    slot.next = 0;
    SetHelpText(slot, UnknownKeyHelp(slot.key));
    return s;
}

}  // namespace

const std::array<Name16, KeywordCount> DefaultKeywords = BuildDefaultKeywords();

void SetSyntaxReader(syntax_reader_type reader) {
    SyntaxReader() = std::move(reader);
}

bool ReadSyntaxRecords(std::int32_t block, std::uint8_t bank,
                       std::vector<syntax_option_record>& records) {
    records.clear();
    if (!SyntaxReader()) return false;
    return SyntaxReader()(block, bank, records);
}

void LanguageDefaults() {
    Keywords.LANGUAGE = DefaultLanguage;
    Keywords.PROMPT = DefaultPrompt;
}

void InstallWordTables() {
    const std::span<const Name16> words(Keywords.keyword_table);
    WordTables.months = words.subspan(KwMonths, 12);
    WordTables.weekdays = words.subspan(KwWeekdays, 7);
    WordTables.frequency_words = words.subspan(KwFrequencies, FrequencyCount);
    WordTables.frequency_names = Keywords.frequency_names;
    WordTables.object_type_names = Keywords.object_type_names;
    SetOptionPromptSource([] { return CurrentOptionSlot().help; });
}

void InitOptionState() {
    InstallWordTables();
    LanguageDefaults();
    // String memory has just been started afresh: the old texts are gone with it.
    for (option_slot_type& slot : Keywords.option_slots)
        slot.help = nullptr;
    Keywords.current_class = ClassGLOBAL;
}

void ReadLanguageWord(language_pass_type& pass, const Name16& default_word, Name16& destination) {
    const Key8 key = KeyOfWord(default_word);
    if (!pass.found || pass.read >= pass.records.size()) {
        destination = default_word;
        return;
    }
    if (!pass.pending) {
        const syntax_option_record& record = pass.records[pass.read];
        ++pass.read;
        if (record.key == key) {
            destination = record.word;
            return;
        }
        // Records are never skipped backwards: this one waits for a later word with its key.
        pass.pending = true;
        pass.pending_key = record.key;
        pass.pending_word = record.word;
        pass.mismatch = true;
        pass.wrong_key = record.key;
        destination = default_word;
        return;
    }
    if (key == pass.pending_key) {
        destination = pass.pending_word;
        pass.pending = false;
    } else {
        destination = default_word;
    }
}

namespace {

// The command codes grouped by the first byte of their words, each group in table order, so
// that a lookup compares only the words that can match: the group of byte b is
// codes[start[b]] up to, not with, codes[start[b + 1]]. Made again whenever the words are loaded,
// the one place that writes them; a table emptied since (all words blank) matches nothing either
// way.
struct command_letter_index {
    std::array<std::uint8_t, CommandSlots> codes{};
    std::array<std::uint8_t, 257> start{};
};
static_assert(CommandSlots <= 255, "a group's bounds fit a byte");
command_letter_index CommandsByLetter;

void IndexCommandWords() {
    command_letter_index& index = CommandsByLetter;
    const auto letter_of = [](int code) {
        return static_cast<std::uint8_t>(Keywords.command_table[code].word[0]);
    };
    std::array<std::uint8_t, 257> next{};
    for (int code = 0; code < CommandSlots; ++code)
        ++next[letter_of(code) + 1u];
    for (std::size_t b = 1; b < next.size(); ++b)
        next[b] = static_cast<std::uint8_t>(next[b] + next[b - 1]);
    index.start = next;
    for (int code = 0; code < CommandSlots; ++code)
        index.codes[next[letter_of(code)]++] = static_cast<std::uint8_t>(code);
}

std::span<const std::uint8_t> CommandsOfLetter(char letter) {
    const auto b = static_cast<std::uint8_t>(letter);
    const command_letter_index& index = CommandsByLetter;
    return std::span<const std::uint8_t>(index.codes)
        .subspan(index.start[b], static_cast<std::size_t>(index.start[b + 1u] - index.start[b]));
}

}  // namespace

void LoadKeywordTable(language_pass_type& pass) {
    InstallWordTables();
    Keywords.object_type_names.fill(BlankName16);
    std::bitset<KeywordCount> loaded;
    for (const load_step& step : LoadPlan) {
        const Name16& default_word = DefaultKeywords[step.entry];
        Name16 word = default_word;
        if (step.translated) ReadLanguageWord(pass, default_word, word);
        if (!loaded.test(step.entry)) {
            Keywords.keyword_table[step.entry] = word;
            loaded.set(step.entry);
        }
        switch (step.target) {
            case LoadTarget::Commands:
                Keywords.command_table[step.index].word = word;
                break;
            case LoadTarget::Interpolation:
                Keywords.interpolation_names[step.index] = word;
                break;
            case LoadTarget::Model:
                Keywords.model_words[step.index] = word;
                break;
            case LoadTarget::Keywords:
                break;
        }
    }
    IndexCommandWords();
    for (int i = 0; i < KwFunctions; ++i)
        Keywords.object_type_names[2 * i] = Keywords.keyword_table[i];
    for (int code = 0; code < FunctionCount; ++code)
        Keywords.function_names[code] = Keywords.keyword_table[FunctionEntries[code]];
    for (int kind = 0; kind < FrequencyCount; ++kind)
        Keywords.frequency_names[kind] = Keywords.keyword_table[KwFrequencies + kind];
}

void ResetCommandSlots(const std::array<syntax_place_type, CommandSlots>& places) {
    NoteOptionSlotsChanged();
    for (int code = 0; code < CommandSlots; ++code) {
        command_slot_type& slot = Keywords.command_table[code];
        slot.syntax_block = places[code].block;
        slot.syntax_bank = places[code].bank;
        slot.first_option = 0;
        slot.activation_stamp = NotLoadedStamp;
    }

    Keywords.activation_counter = 0;
    Keywords.free_head = 1;
    Keywords.current_first = 0;
    Keywords.last_found = 0;
    Keywords.option_slots[0].next = 0;
    for (int s = 1; s < OptionSlots; ++s) {
        option_slot_type& slot = Keywords.option_slots[s];
        slot.next = s + 1 < OptionSlots ? static_cast<std::uint8_t>(s + 1) : 0;
        ReleaseText(slot.help);
    }
}

namespace {

// What the index by first letter must hold: the codes whose words start so, in table order.
[[maybe_unused]] std::vector<std::uint8_t> CommandsStartingWith(char letter) {
    std::vector<std::uint8_t> codes;
    for (int c = 0; c < CommandSlots; ++c)
        if (Keywords.command_table[c].word[0] == letter)
            codes.push_back(static_cast<std::uint8_t>(c));
    return codes;
}

}  // namespace

namespace {

// The bytes of a name as two words, for comparisons of its first n bytes at once: the mask of
// n keeps bytes 0..n-1 of a name read as its two words, whatever the machine's byte order.
struct name_words {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

name_words WordsOf(const Name16& name) {
    name_words words;
    std::memcpy(&words.low, name.data(), sizeof words.low);
    std::memcpy(&words.high, name.data() + sizeof words.low, sizeof words.high);
    return words;
}

constexpr std::array<std::array<unsigned char, 16>, 17> PrefixMaskBytes = [] {
    std::array<std::array<unsigned char, 16>, 17> masks{};
    for (std::size_t n = 0; n < masks.size(); ++n)
        for (std::size_t i = 0; i < n; ++i)
            masks[n][i] = 0xFF;
    return masks;
}();

name_words PrefixMask(std::size_t n) {
    name_words mask;
    std::memcpy(&mask.low, PrefixMaskBytes[n].data(), sizeof mask.low);
    std::memcpy(&mask.high, PrefixMaskBytes[n].data() + sizeof mask.low, sizeof mask.high);
    return mask;
}

}  // namespace

void LookupCommandWord(const Name16& word, int length, std::uint8_t& code, bool& found) {
    code = CmdEXEC;
    found = false;
    if (length < 1) return;
    const std::size_t n = static_cast<std::size_t>(std::min<int>(length, word.size()));
    const std::span<const std::uint8_t> codes = CommandsOfLetter(word[0]);
    assert(std::ranges::includes(codes, CommandsStartingWith(word[0])));
    // The typed bytes are compared with each candidate's as two masked words.
    const name_words mask = PrefixMask(n);
    const name_words typed = WordsOf(word);
    for (const std::uint8_t c : codes) {
        const Name16& candidate = Keywords.command_table[c].word;
        const name_words words = WordsOf(candidate);
        if ((((words.low ^ typed.low) & mask.low) | ((words.high ^ typed.high) & mask.high)) != 0)
            continue;
        bool exact = n == candidate.size() || candidate[n] == ' ';
        if (exact) {
            found = true;
            code = static_cast<std::uint8_t>(c);
            return;
        }
        if (found) {
            found = false;  // ambiguous: the code keeps the first prefix
            return;
        }
        found = true;
        code = static_cast<std::uint8_t>(c);
    }
    // The tables program sends its commands as TABLES.
    static constexpr std::string_view TablesWord = "TABLES";
    if (!found && n == TablesWord.size() &&
        std::equal(TablesWord.begin(), TablesWord.end(), word.begin())) {
        found = true;
        code = CmdTABLE;
    }
}

void FindCommandCode(std::uint8_t& code, bool& found) {
    LookupCommandWord(tokenBuffer.word, Scanner.word_length, code, found);
    if (!found && code != CmdEXEC) {
        ReportCommandError("CONFUSE");
        code = CmdEXEC;
    }
}

void ReadCommandWord(const Key8& key, std::uint8_t& code) {
    code = CmdEXEC;
    bool found = false;
    SeekOption(key, KindSet({TokWord, TokQualified, TokReadFailed, TokMacroText}), found);
    if (!found) {
        if (CommandStatus == 1) {
            // An empty line stops the command without a text.
            ReportCommandError(tokenBuffer.kind == TokEndLine ? BlankKey8 : MakeKey8("MISSCMND"));
        }
        return;
    }
    if (tokenBuffer.kind != TokWord) return;
    bool is_command = false;
    FindCommandCode(code, is_command);
    if (code == CmdEXEC) {
        tokenBuffer.bank = BlankName16;
        tokenBuffer.version = BlankName16;
    } else if (code >= ClassGLOBAL) {
        ReportCommandError("MISSCMND");
    }
}

void ActivateCommandClass(std::uint8_t code) {
    if (code >= CommandSlots) return;
    if (Keywords.activation_counter >= NotLoadedStamp - 1) RebaseActivationStamps();
    ++Keywords.activation_counter;
    command_slot_type& command = Keywords.command_table[code];
    command.activation_stamp = Keywords.activation_counter;
    if (command.first_option == 0) {
        std::uint8_t first = 0;
        std::vector<syntax_option_record> records;
        if (command.syntax_block != 0 &&
            ReadSyntaxRecords(command.syntax_block, command.syntax_bank, records)) {
            first = LoadSyntaxOptions(records);
        }
        // An object without options is treated as none, so every loaded class owns a slot.
        if (first == 0) first = LoadCommandWordOption(code);
        command.first_option = first;
    }
    Keywords.current_first = command.first_option;
    Keywords.last_found = command.first_option;
    Keywords.current_class = code;
}

void FreeLeastUsedClass(std::uint8_t keep) {
    int chosen = -1;
    for (int code = 0; code < CommandSlots; ++code) {
        const command_slot_type& slot = Keywords.command_table[code];
        if (slot.first_option == 0 || slot.activation_stamp >= Keywords.activation_counter)
            continue;
        if (chosen < 0 || slot.activation_stamp < Keywords.command_table[chosen].activation_stamp) {
            chosen = code;
        }
    }
    if (chosen < 0) chosen = keep;
    if (chosen >= CommandSlots) return;
    command_slot_type& command = Keywords.command_table[chosen];
    std::uint8_t first = command.first_option;
    if (first != 0) {
        // The chain joins the front of the free list.
        std::uint8_t last = first;
        for (int guard = 0; Keywords.option_slots[last].next != 0 && guard < OptionSlots; ++guard)
            last = Keywords.option_slots[last].next;
        Keywords.option_slots[last].next = Keywords.free_head;
        Keywords.free_head = first;
        if (Keywords.current_first == first) {
            Keywords.current_first = 0;
            Keywords.last_found = 0;
        }
    }
    command.first_option = 0;
    command.activation_stamp = NotLoadedStamp;
    NoteOptionSlotsChanged();
}

void NoteOptionSlotsChanged() {
    // Past the last generation every kept answer is dropped for good instead.
    if (++OptionLookups.generation == 0) {
        OptionLookups.kept.fill(option_lookup_type{});
        OptionLookups.generation = 1;
    }
}

namespace {

// The slot of the key in the chain that starts at first, walked and then kept for the next
// lookup; TemporaryOptionSlot when the chain has none. Out of line, with the temporary slot's
// filling below: most lookups find the next slot or a kept answer, and keep a small frame.
[[gnu::noinline]] std::uint8_t WalkOptionChain(const Key8& key, option_lookup_type& kept) {
    std::uint8_t slot = TemporaryOptionSlot;
    std::uint8_t s = Keywords.current_first;
    for (int guard = 0; s != 0 && guard < OptionSlots; ++guard) {
        if (Keywords.option_slots[s].key == key) {
            slot = s;
            break;
        }
        s = Keywords.option_slots[s].next;
    }
    kept = option_lookup_type{key, OptionLookups.generation, Keywords.current_first, slot};
    return slot;
}

[[gnu::noinline]] void FillTemporarySlot(const Key8& key) {
    option_slot_type& temporary = Keywords.option_slots[TemporaryOptionSlot];
    if (temporary.key != key || temporary.help == nullptr)
        SetHelpText(temporary, UnknownKeyHelp(key));
    temporary.key = key;
    temporary.word = WordOfKey(key);
    temporary.minimum_length = 0;
    temporary.prompt_level = 0;
    temporary.next = 0;
}

}  // namespace

void FindOptionSlot(const Key8& key, std::uint8_t& slot) {
    slot = TemporaryOptionSlot;
    if (Keywords.current_first != 0) {
        // Options are usually read in the order they are declared.
        std::uint8_t next = Keywords.option_slots[Keywords.last_found].next;
        if (next != 0 && Keywords.option_slots[next].key == key) {
            slot = next;
        } else {
            std::uint64_t bits = 0;
            std::memcpy(&bits, key.data(), sizeof bits);
            bits ^= bits >> 29;
            bits = (bits * 0x9E3779B97F4A7C15ULL) ^ Keywords.current_first;
            option_lookup_type& kept = OptionLookups.kept[(bits >> 40) & (OptionLookupCount - 1)];
            if (kept.generation == OptionLookups.generation &&
                kept.first == Keywords.current_first && kept.key == key) {
                slot = kept.slot;
            } else {
                slot = WalkOptionChain(key, kept);
            }
        }
    }
    if (slot == TemporaryOptionSlot) FillTemporarySlot(key);
    Keywords.last_found = slot;
}

void SwitchCommandClass(std::uint8_t code, std::uint8_t& previous) {
    previous = CommandLoop.current_code;
    CommandLoop.current_code = code;
    ActivateCommandClass(code);
}

}  // namespace quorin
