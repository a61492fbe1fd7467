// Macro references and list sources: reads what follows a "#" in a command line (a variable,
// a LIST object, a list file, a quoted text or a list source in parentheses), builds the text
// it stands for and pushes that text as the next input source. The list sources also give
// ASSIGN its value. Texts are built as strings here and become texts of chunks only when they
// are handed over; the variables, LIST objects and files they read belong to other units.
#include "kernel/macros.h"

#include "banks/name_patterns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/distribution_tails.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Items of a list are handled up to this many characters.
constexpr std::size_t ItemSize = 80;
// Expansions read from one input line before the line is taken to expand itself for ever
// (a variable whose value names the variable again).
constexpr std::uint32_t MaxExpansionsPerLine = 100000;

// The values from SourceDIRECT to SourcePVALUE follow the order of the words table in
// ReadListSourceString, which takes a source as table position plus 1 (the first word gives 1,
// SourceDIRECT). A new source has to be added at the same place in both. SourceLISTFILE stands
// after them because it has no entry in that table: it takes the place of DIRECT inside "#( )".
enum ListSource : int {
    SourceNone = 0,
    SourceDIRECT,
    SourceSTRING,
    SourceLITERAL,
    SourceCURRENT,
    SourceEXIST,
    SourceFROM,
    SourceVALUE,
    SourceINTEGER,
    SourceDATE,
    SourceTIME,
    SourcePERIOD,
    SourceFOR,
    SourceINDEX,
    SourceBANK,
    SourcePVALUE,
    SourceLISTFILE,
};

// Counts expansions for the guard in ExpandMacro. The count belongs to the line held beside it and
// starts again at 0 when the input line counter shows another number, so a long procedure does not
// use up the limit.
struct macro_state_type {
    std::int32_t line = -1;  // input line the expansions below were counted on
    std::uint32_t expansions = 0;
};
macro_state_type MacroState;

// The readers here report an error and then return normally, so code that calls one tests this
// before it uses what was read or goes on to the next step. A result obtained while this is false
// has no meaning.
bool Ok() {
    return CommandStatus == 1;
}

// Marks the current token as used by changing its kind; the next EnsureToken then reads a new one.
// The word, integer or quoted text should be copied or used first, since the next read replaces
// them.
void Consume() {
    tokenBuffer.kind = TokNone;
}

std::string UpperString(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = UpperCase(c);
    return out;
}

// Changes the letters A to Z alone; other bytes, accented letters among them, stay as they are.
// UpperString instead leaves the decision for each character to UpperCase.
std::string LowerString(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Trimmed(std::string_view s) {
    return TrimmedCopy(s);
}

std::string NameString(const Name16& name) {
    return std::string(TrimRightName(name));
}

// Entry is an index into the keyword table, which callers form as the start of a group plus an
// offset: KwWeekdays + 2 is the third weekday word, KwAnswers + 1 the second answer.
std::string KeywordText(int entry) {
    return std::string(TrimRightName(Keywords.keyword_table[static_cast<std::size_t>(entry)]));
}

// Whether the current word abbreviates the word of an option key of the active class.
bool WordNamesOption(const Key8& key) {
    // Compares just the letters typed, through a mask of that length, and wants at least the
    // option's minimum length: with a minimum of 3, two letters do not match even when they begin
    // the word. The token is not consumed, so callers can try one key after another on the same
    // word.
    if (tokenBuffer.kind != TokWord) return false;
    const int typed = std::clamp(Scanner.word_length, 0, 16);
    if (typed < 1) return false;
    std::uint8_t slot = TemporaryOptionSlot;
    FindOptionSlot(key, slot);
    const option_slot_type& option = Keywords.option_slots[slot];
    return option.minimum_length <= typed &&
           MatchMasked(tokenBuffer.word, option.word, TypedWordMask(typed));
}

// The text of a text, at most its first MaxTextLength characters.
text_type MakeText(std::string_view s) {
    // A longer text is cut without an error. Everything that leaves this unit as a text of chunks
    // passes through here, except a variable's own text, which ExpandMacro pushes as it stands.
    if (s.size() > static_cast<std::size_t>(MaxTextLength)) s = s.substr(0, MaxTextLength);
    return StringToText(s);
}

// Items of a list: separated by commas outside quotes, each cut to ItemSize characters.
std::vector<std::string> SplitItems(std::string_view list) {
    // Quote marks stay in the item, and inside quotes the other kind of quote is an ordinary
    // character: A,'B,C',D gives the three items A, 'B,C' and D. An empty list gives one empty
    // item, not none, and a comma at the end adds an empty item. A quote left open takes the rest
    // of the list into its item.
    std::vector<std::string> items;
    std::string item;
    char quote = 0;
    for (char c : list) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            items.push_back(item.substr(0, ItemSize));
            item.clear();
            continue;
        }
        item.push_back(c);
    }
    items.push_back(item.substr(0, ItemSize));
    return items;
}

// Puts back the commas that SplitItems took out and adds no quotes, so an item holding a comma
// must carry its own. No items and one empty item both give an empty string.
std::string JoinItems(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += items[i];
    }
    return out;
}

// Wildcard match of a name: "?" any one character, "*" any run of characters.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // Compares from left to right and remembers just the last "*" met. When a later character
    // fails, the match goes back to that star and lets it take one character more. With BANANA and
    // *NA, the star first takes BA and the first NA fits, but the name goes on; the star then
    // grows until it holds BANA and the final NA ends both.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for an empty run: the pattern moves on and the name stays,
            // with resume marking where the run would have to grow.
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and tries the rest of the pattern again
            // from there. As resume grows by one each time, the loop ends.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern fits only when it is stars, which may
    // stand for nothing: AB matches AB* but not AB?.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool HasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// ---- Dates and frequencies ----------------------------------------------------------------

// A packed bank or object date as y:m:d.
std::string PackedDateText(std::int32_t packed) {
    // The low 5 bits hold the day, the next 4 the month and the next 7 the years since 1980, so
    // the years run from 1980 to 2107. For 7793: 7793 & 31 is 17, (7793 >> 5) & 15 is 3 and 7793
    // >> 9 is 15, which gives 17 March 1995.
    const int day = packed & 31;
    const int month = (packed >> 5) & 15;
    const int year = 1980 + ((packed >> 9) & 0x7F);
    period_date_type date =
        MakeDate(static_cast<std::int16_t>(year), static_cast<std::int16_t>(month),
                 static_cast<std::int16_t>(day));
    return std::string(DateText(date).view());
}

// The frequency word of the session frequency state, with its month or live weekdays.
std::string FrequencyText() {
    // Describes the session as it is at the moment of the call. To get the word for a series or an
    // equation, the attribute readers therefore set the session to that object's frequency before
    // they call this.
    frequency_state_type state;
    SaveFrequency(state);
    // A kind beyond the table takes the last name instead of reading past the end.
    const std::size_t kind = std::min<std::size_t>(state.kind, FrequencyKinds - 1);
    std::string text = NameString(Keywords.frequency_names[kind]);
    switch (state.kind) {
        case FreqBIMONTHLY:
            text += ' ' + KeywordText(KwMonths + (state.frequency_code == 701 ? 0 : 1));
            break;
        case FreqWEEKLY:
        case FreqDAILY: {
            // Days whose mask entry is 0 are left out and the others are joined by commas in table
            // order: with entries 0, 2 and 4 set, the first, third and fifth weekday words follow
            // the frequency word.
            std::string days;
            for (int d = 0; d < 7; ++d) {
                if (state.weekday_mask[static_cast<std::size_t>(d)] == 0) continue;
                if (!days.empty()) days.push_back(',');
                days += KeywordText(KwWeekdays + d);
            }
            text += ' ' + days;
            break;
        }
        default:
            break;
    }
    return text;
}

std::string PeriodDateText(std::int32_t period, bool start) {
    return std::string(PeriodText(period, start).view());
}

// ---- Reading pieces of a list source ------------------------------------------------------

// A list of object names (OBJECT, then more after commas or OBJECTS at a line end).
std::vector<object_name_type> ReadObjectNames(bool wildcards) {
    // A failure ends the loop and gives back the names read so far, so the caller has to test Ok()
    // before using them. The scanner modes are put back on that path too, because the loop is left
    // by break and not by return.
    std::vector<object_name_type> names;
    scanner_modes_type modes;
    SaveScannerModes(modes);
    if (wildcards) SetWildcardMode(true);
    constexpr int Limit = 1000;
    for (;;) {
        object_name_type name;
        ReadObjectNameOption(MakeKey8("OBJECT"), name, true);
        if (!Ok()) break;
        names.push_back(name);
        // The number of names read goes in with the limit of 1000, so that MoreItems can judge
        // whether another one may follow.
        if (MoreItems(MakeKey8("OBJECTS"), static_cast<int>(names.size()), Limit) != 0) break;
    }
    RestoreScannerModes(modes);
    return names;
}

// ---- The list sources ---------------------------------------------------------------------

void ReadCurrentSource(std::string& out) {
    // The choice number is the position in the functions table counted from 1, and the cases below
    // rely on it: 1 is FREQUENC, 6 is LANGUAGE. A new function goes at the end of the table unless
    // the cases are renumbered, and the count of 6 in the call changes with it.
    static const Key8 functions[] = {MakeKey8("FREQUENC"), MakeKey8("PERIOD"),
                                     MakeKey8("CMND"),     MakeKey8("QUORIN"),
                                     MakeKey8("BANKS"),    MakeKey8("LANGUAGE")};
    int function = 0;
    ReadChoiceOption(MakeKey8("FUNCTION"), functions, 6, 0, function);
    if (!Ok()) return;
    // A class word may follow CURRENT directly ("CURRENT SERIES VERSION"): it asks for a
    // setting of that class, as after CMND.
    if (function == 0 && tokenBuffer.kind == TokWord) function = 3;
    switch (function) {
        case 1:
            out = FrequencyText();
            break;
        case 2: {
            static const Key8 ends[] = {MakeKey8("START"), MakeKey8("END")};
            int end = 0;
            ReadChoiceOption(MakeKey8("ENDPOINT"), ends, 2, 0, end);
            if (!Ok()) return;
            // START or END has to be written; there is no default endpoint, so leaving it out is
            // an error and not the first period.
            if (end == 0) {
                ReportCommandError("NULL");
                return;
            }
            // An optional shift in periods from the endpoint. The sign comes as a token of its own
            // and is applied by hand: with a first period of 40, START - 2 gives the text of
            // period 38.
            std::int32_t shift = 0;
            EnsureToken();
            if (tokenBuffer.kind == TokPlus || tokenBuffer.kind == TokMinus) {
                const bool minus = tokenBuffer.kind == TokMinus;
                Consume();
                EnsureToken();
                if (tokenBuffer.kind != TokInteger) {
                    ReportBadArgument();
                    return;
                }
                shift = minus ? -tokenBuffer.integer : tokenBuffer.integer;
                Consume();
            }
            const session_type& s = Settings.session;
            // At the weekly frequency the start of the range is asked for in the same form as its
            // end, with start false. ReadPeriodSource and the PER1 attribute make the same
            // exception, so the three agree on how a weekly start is written.
            const bool weekly = s.frequency_kind == FreqWEEKLY;
            if (end == 1) {
                out = PeriodDateText(s.first_period + shift, !weekly);
            } else {
                out = PeriodDateText(s.last_period + shift, false);
            }
            break;
        }
        case 3: {
            // Starts from the EXEC class, which is used when no class word is given. The word that
            // follows must still be the current token when the options are searched below, so it
            // is consumed only after the setting has been found.
            std::uint8_t code = CmdEXEC;
            ReadCommandClassOption(MakeKey8("TARGET"), code, true);
            if (!Ok()) return;
            EnsureToken();
            if (tokenBuffer.kind != TokWord) {
                ReportBadArgument();
                return;
            }
            // The setting is asked for by the key of the option the word names.
            const int typed = std::clamp(Scanner.word_length, 1, 16);
            const abbreviation_mask mask = TypedWordMask(typed);
            Key8 wanted = MakeKey8("");
            // The options form a chain through next, where slot 0 marks the end. The first option
            // that the typed letters fit wins, so the order of the chain decides between two that
            // share a beginning. Slots with a minimum length of 0 cannot be picked by typing.
            for (std::uint8_t i = Keywords.current_first; i != 0;
                 i = Keywords.option_slots[i].next) {
                const option_slot_type& slot = Keywords.option_slots[i];
                if (slot.minimum_length > 0 && slot.minimum_length <= typed &&
                    MatchMasked(tokenBuffer.word, slot.word, mask)) {
                    wanted = slot.key;
                    break;
                }
            }
            settings_request_type request;
            request.kind = RequestValue;
            request.wanted = wanted;
            // A word that fits no option leaves wanted blank. Nothing is asked then, and the test
            // of found below reports the word as a bad argument.
            if (!IsBlankName(wanted)) CommandSettings(code, request);
            if (!Ok()) return;
            if (!request.found) {
                ReportBadArgument();
                return;
            }
            Consume();
            out = request.text;
            break;
        }
        case 4:
            out = Trimmed(
                std::string_view(ProductIdentity.version.data(), ProductIdentity.version.size()));
            break;
        case 5: {
            // The order table is used from position 1, so the loop runs up to count inclusive; the
            // clamp keeps a count outside the table from reading beyond it.
            const int count = std::clamp(BankTable.count, 0, MaxOpenBanks);
            std::vector<std::string> names;
            for (int position = 1; position <= count; ++position) {
                const bank_type* bank = BankAt(BankTable.order[static_cast<std::size_t>(position)]);
                if (bank != nullptr) names.push_back(NameString(bank->bank_name));
            }
            out = JoinItems(names);
            break;
        }
        case 6:
            out = NameString(Keywords.LANGUAGE);
            break;
        default:
            ReportBadArgument();
            break;
    }
}

// Answers "1" when every named object is found and "0" otherwise. A missing object is an answer
// here and not an error, so a procedure can test for it; a failure of another kind leaves the
// result empty.
void ReadExistSource(std::string& out) {
    bool document = false;
    ReadYesNoOption(MakeKey8("DOCUMENT"), document, false);
    std::uint8_t type = TypeSeries;
    ReadObjectTypeOption(MakeKey8("TYPE"), type, TypeSeries);
    const std::vector<object_name_type> names = ReadObjectNames(false);
    if (!Ok()) return;
    // The documentation of an object is stored under the type number after the object's own, which
    // ReadDocumentationField relies on as well.
    if (document && type < TypeAny) ++type;
    bool all = true;
    for (const object_name_type& name : names) {
        target_node* node = nullptr;
        // A miss does not end the loop. The remaining names are looked up too, so an error in one
        // of them is still reported.
        if (!LookupObject(name.bank, name.name, name.version, node, type)) all = false;
        if (!Ok()) return;
    }
    out = all ? "1" : "0";
}

// The value of an expression at the first period of its range (missing: NA).
double FirstValueOf(bool& done) {
    // Done tells the caller whether a value was obtained at all, since NA by itself can also be
    // the proper value of a missing observation. It stays false on each error path.
    done = false;
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    node_list_state saved;
    // The nodes of the expression are collected between these two calls. EndNodeList comes before
    // the test of Ok() so that the saved list returns after a failed read as well.
    BeginNodeList(saved);
    ReadExpressionOption(MakeKey8("EXPRESS"), code, quoted, 0, 0);
    EndNodeList(saved);
    if (!Ok() || code == nullptr) return NA;
    std::int32_t first = 0;
    std::int32_t last = 0;
    LoadCommandSeries(first, last, IntersectionRange);
    if (!Ok()) return NA;
    // A single value has no one meaning across series of different frequencies, so mixed ones are
    // refused before the range is converted or evaluated.
    if (SeriesPool.MixedFrequency != 0) {
        ReportCommandError("MIXFREQ");
        return NA;
    }
    const std::int32_t frequency = SeriesPool.CommandFrequency;
    // The loaded range is converted to the frequency of the series when it differs from the
    // session's. A command frequency of 0 leaves the range as it is.
    if (frequency != 0 && frequency != Settings.session.frequency_code)
        ConvertPeriodRange(frequency, first, last);
    if (!Ok()) return NA;
    double value = NA;
    // An expression whose value can be had at the first period directly skips the evaluation into
    // a pool series, and so has no slot to release.
    if (FixedValueAtFirst(code, first, last, value)) {
        done = Ok();
        return done ? value : NA;
    }
    int slot = 0;
    std::int32_t result_frequency = frequency;
    EvaluateToPool(code, slot, first, result_frequency, last);
    if (!Ok()) return NA;
    if (const series_type* record = SeriesRecord(slot)) {
        // The result may start later than the range asked for; its first held period is then used.
        // With first 10 and first_held 12, period 12 is read.
        const std::int32_t at = std::max(first, record->first_held);
        // Period plus offset minus 1 is the index into the values: with an offset of -39, period
        // 40 is index 0. The sum is made in 64 bits so that it cannot overflow before it is tested
        // below.
        const std::int64_t index = static_cast<std::int64_t>(at) + record->offset - 1;
        if (at <= record->last_held && index >= 0 && index < record->value_count)
            value = record->values()[index];
    }
    // The value has been copied out by now. The slot goes back whether or not a value was found in
    // it.
    ReleaseExprSeries(code, slot);
    done = Ok();
    return value;
}

// The two number sources differ in how they write the value: VALUE gives a real text, INTEGER cuts
// the fraction off towards zero, so 2.9 gives 2 and -2.9 gives -2.
void ReadValueSource(std::string& out, bool integer) {
    bool done = false;
    const double value = FirstValueOf(done);
    if (!done) return;
    if (!integer) {
        // A missing value, one at NA or above, is written as this fixed text and not as the M that
        // the VALUES attribute uses.
        out = value >= NA ? std::string(" 1.0E+15") : RealText(value);
        return;
    }
    const double truncated = std::trunc(value);
    // The finite test catches NaN and infinity, for which the conversion to an integer is
    // undefined. The limit keeps the result within 32 bits; 2147483647 itself is refused as well.
    if (!std::isfinite(truncated) || std::fabs(truncated) >= 2147483647.0) {
        ReportCommandError("BIGINT");
        return;
    }
    out = IntegerToString(static_cast<std::int64_t>(truncated));
}

void ReadDateSource(std::string& out) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Pads to at least two characters, so 7 becomes 07. The month gets 1 added below because
    // tm_mon counts from 0.
    auto two = [](int v) {
        std::string s = std::to_string(v);
        return s.size() < 2 ? "0" + s : s;
    };
    out = two(local.tm_year) + ":" + two(local.tm_mon + 1) + ":" + two(local.tm_mday);
}

void ReadTimeSource(std::string& out) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                  local.tm_sec);
    out = buffer;
}

// The expressions are read for the series they name and are not evaluated. LoadCommandSeries then
// finds the range these series have in common, and its two ends are the result, separated by a
// blank.
void ReadPeriodSource(std::string& out) {
    constexpr int Limit = 1000;
    int count = 0;
    node_list_state saved;
    BeginNodeList(saved);
    for (;;) {
        expr_node_type* code = nullptr;
        text_type quoted = nullptr;
        ReadExpressionOption(MakeKey8("OBJECT"), code, quoted, 0, 0);
        if (!Ok() || code == nullptr) break;
        ++count;
        if (MoreItems(MakeKey8("OBJECTS"), count, Limit) != 0) break;
    }
    // Called before the status is tested, so that the saved node list returns even when an
    // expression could not be read.
    EndNodeList(saved);
    if (!Ok()) return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    LoadCommandSeries(first, last, IntersectionRange);
    if (!Ok()) return;
    const bool weekly = Settings.session.frequency_kind == FreqWEEKLY;
    out = PeriodDateText(first, !weekly) + " " + PeriodDateText(last, false);
}

// Writes out the numbers of a counted loop, separated by commas. FIRST 1 TO 7 BY 3 gives 1,4,7;
// when the step misses TO, the list ends with the last number before it. The limits of 32767 on
// the options keep v plus or minus step far from overflow.
void ReadForSource(std::string& out) {
    std::int32_t first = 1;
    std::int32_t to = 1;
    std::int32_t by = 1;
    ReadIntegerOption(MakeKey8("FIRST"), first, 1, -32767, 32767);
    ReadIntegerOption(MakeKey8("TO"), to, 1, -32767, 32767);
    ReadIntegerOption(MakeKey8("BY"), by, 1, -32767, 32767);
    if (!Ok()) return;
    // The bounds decide the direction and not the sign of BY: FIRST 5 TO 1 with BY 2 or BY -2
    // gives 5,3,1. Counting up needs a positive BY, even when FIRST equals TO. A step of 0 is
    // refused either way, as the loops below would not end with it.
    const bool down = to < first;
    const std::int32_t step = down ? std::abs(by) : by;
    if (step <= 0) {
        ReportCommandError("BADFORBY");
        return;
    }
    std::vector<std::string> values;
    if (down) {
        for (std::int32_t v = first; v >= to; v -= step)
            values.push_back(IntegerToString(v));
    } else {
        for (std::int32_t v = first; v <= to; v += step)
            values.push_back(IntegerToString(v));
    }
    out = JoinItems(values);
}

// An index key is the name in upper case followed by the type in the last byte, so objects of one
// name but different types have different keys. Names must be put in upper case here, because the
// stored key is compared and not what the user typed.
BankKey NameKey(const Name16& name, std::uint8_t type) {
    BankKey key{};
    for (int i = 0; i < BankKeySize - 1; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(UpperCase(name[i]));
    key[BankKeySize - 1] = type;
    return key;
}

void ReadIndexSource(std::string& out) {
    scanner_modes_type modes;
    SaveScannerModes(modes);
    // Set before TYPE is read and not just inside ReadObjectNames: to see whether a type is given,
    // the reader has to look at the next token, and that may already be the first pattern with its
    // "*" or "?".
    SetWildcardMode(true);
    std::uint8_t type = TypeSeries;
    ReadObjectTypeOption(MakeKey8("TYPE"), type, TypeSeries);
    const std::vector<object_name_type> patterns = ReadObjectNames(true);
    RestoreScannerModes(modes);
    if (!Ok()) return;
    std::vector<std::string> found;
    for (const object_name_type& pattern : patterns) {
        // A pattern may name its bank. One that names a bank that is not open ends the whole
        // source with an error, and what earlier patterns found is dropped.
        const int named = FindBankSlot(pattern.bank);
        if (!IsBlankName(pattern.bank) && named == 0) {
            ReportErrorName(MakeKey8("NOTOPEN"), pattern.bank);
            return;
        }
        const Name16 version =
            IsBlankName(pattern.version) ? DefaultVersion(type) : pattern.version;
        // Entries are written as BANK:NAME, and as BANK:NAME.VERSION when the version differs from
        // the default for the type, so that an entry typed back finds the same object.
        const bool default_version = version == DefaultVersion(type);
        // The same pattern rules as every command that names objects with wildcards.
        const name_pattern wanted = MakeNamePattern(NameKey(pattern.name, type));
        const walk_type_filter filter{type, true, false};
        // The banks are walked in their open order for each pattern in turn, which also sets the
        // order of the list. An object that fits two patterns is listed twice, since found is not
        // searched before an entry is added.
        for (int position = 1; position <= BankTable.count && Ok(); ++position) {
            const int slot = BankTable.order[static_cast<std::size_t>(position)];
            const bank_type* bank = BankAt(slot);
            if (bank == nullptr || bank->external) continue;
            // With a bank named, the others are skipped; otherwise the banks of the search list
            // take part.
            if (named != 0 ? slot != named : !InSearchList(slot)) continue;
            index_node node;
            index_path path;
            // The index has two levels. The version is looked up first, and what it gives is the
            // root of the tree that holds the objects of that version. A bank without the version
            // gives no root and is passed over without an error.
            const std::int32_t root =
                SearchIndexTree(slot, NameKey(version, TypeVersion), bank->index_root, node, path);
            if (root <= 0 || !Ok()) continue;
            WalkSelectedObjects(slot, wanted, filter, root, [&](const BankKey& key, std::int32_t) {
                std::string name(key.begin(), key.begin() + (BankKeySize - 1));
                std::string entry = NameString(bank->bank_name) + ":" + Trimmed(name);
                if (!default_version) entry += "." + NameString(version);
                found.push_back(std::move(entry));
                return true;
            });
        }
    }
    if (!Ok()) return;
    out = JoinItems(found);
    if (found.empty()) out.clear();
}

// Database banks do not exist in this build: what only they answer is refused.
void RefuseDatabaseRequest() {
    ReportCommandError("NODBLINK");
}

// SQLEXEC, SQLMSG, ANYROWS, NEXTROW and STATIC of a database bank.
void ReadDatabaseFact(int slot, int fact, std::string& out) {
    // The fact numbers are the positions in the facts table of ReadBankSource: 4 SQLEXEC, 5
    // SQLMSG, 6 ANYROWS, 7 NEXTROW and 8 STATIC. The caller has made sure that the bank in slot is
    // external.
    auto read_text = [](std::string& text) {
        text_type value = nullptr;
        ReadTextOption(MakeKey8("SQLTEXT"), value);
        if (!Ok()) return false;
        // A text left out is an error for the statement, the code and the data type. The date of
        // STATIC is read without this helper because it may be missing.
        if (value == nullptr) {
            ReportBadArgument();
            return false;
        }
        text = TextToString(value);
        return true;
    };
    switch (fact) {
        case 4: {
            std::string statement;
            if (read_text(statement)) out = DatabaseSqlExec(slot, statement);
            break;
        }
        case 5:
            out = DatabaseLink.sql_messages;
            break;
        case 6:
            out = DatabaseSqlGetRow(slot);
            break;
        // Hands over the row that DatabaseLink already holds and asks the database for nothing;
        // the call that gets a row is made by ANYROWS.
        case 7:
            out = DatabaseLink.sql_row;
            break;
        default: {
            // The three texts of STATIC share one option key and are told apart by their order
            // alone: code, data type, date.
            std::string code;
            std::string data_type;
            if (!read_text(code) || !read_text(data_type)) break;
            text_type date = nullptr;
            ReadTextOption(MakeKey8("SQLTEXT"), date);
            if (!Ok()) break;
            // Kept in a variable of its own because the call below takes a view of it, which must
            // not outlive the string.
            const std::string date_text = date != nullptr ? TextToString(date) : std::string();
            out = DatabaseStaticData(
                slot, code, data_type,
                date != nullptr ? std::optional<std::string_view>(date_text) : std::nullopt);
            break;
        }
    }
}

void ReadBankSource(std::string& out) {
    Name16 name = BlankName16;
    ReadName16Option(MakeKey8("BANKNAME"), name, true);
    if (!Ok()) return;
    const int slot = FindBankSlot(name);
    const bank_type* bank = BankAt(slot);
    if (slot == 0 || bank == nullptr) {
        ReportErrorName(MakeKey8("NOTOPEN"), name);
        return;
    }
    static const Key8 facts[] = {MakeKey8("LABEL"),   MakeKey8("UPDATED"), MakeKey8("CREATED"),
                                 MakeKey8("SQLEXEC"), MakeKey8("SQLMSG"),  MakeKey8("ANYROWS"),
                                 MakeKey8("NEXTROW"), MakeKey8("STATIC")};
    int fact = 0;
    ReadChoiceOption(MakeKey8("BANKMENU"), facts, 8, 0, fact);
    if (!Ok()) return;
    switch (fact) {
        case 1:
            // An external bank and a bank without a label both give an empty text and no error.
            // StartReadChain places the reader at the label's block, so it has to come before the
            // read.
            if (!bank->external && bank->label_block > 0) {
                StartReadChain(bank->label_block, slot);
                out = ReadRecordString();
            }
            break;
        case 2:
            out = PackedDateText(bank->updated);
            break;
        case 3:
            out = PackedDateText(bank->created);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            // These five facts are answered by external banks alone; for an ordinary bank they end
            // in the NODBLINK error.
            if (!bank->external) {
                RefuseDatabaseRequest();
                break;
            }
            ReadDatabaseFact(slot, fact, out);
            break;
        default:
            ReportBadArgument();
            break;
    }
}

void ReadPvalueSource(std::string& out) {
    static const Key8 dists[] = {MakeKey8("NORMAL"), MakeKey8("TDIST"), MakeKey8("FDIST"),
                                 MakeKey8("CHISQ")};
    int dist = 0;
    ReadChoiceOption(MakeKey8("DIST"), dists, 4, 0, dist);
    if (!Ok()) return;
    if (dist == 0) {
        ReportBadArgument();
        return;
    }
    // The F and chi-square statistics cannot be negative, so their lower limit is 0; the normal
    // and t statistics may have either sign.
    const double low = dist == 3 || dist == 4 ? 0.0 : -1.0E+15;
    double z = 0.0;
    ReadRealOption(MakeKey8("ZVALUE"), z, 0.0, low, 1.0E+15);
    std::int32_t df1 = 0;
    std::int32_t df2 = 0;
    // Degrees of freedom are read just for the distributions that have them: one for t and
    // chi-square, two for F, none for the normal.
    if (dist != 1) ReadIntegerOption(MakeKey8("DF1"), df1, 0, -32767, 8000);
    if (dist == 3) ReadIntegerOption(MakeKey8("DF2"), df2, 0, -32767, 8000);
    if (!Ok()) return;
    // The options accept 0 and less, and a value left out is 0, so this test catches both a
    // missing and an impossible number before a tail is computed.
    if ((dist != 1 && df1 < 1) || (dist == 3 && df2 < 1)) {
        ReportCommandError("BADARG");
        return;
    }
    bool defined = false;
    double p = NA;
    switch (dist) {
        case 1:
            p = NormalTail(z, defined);
            break;
        case 2:
            p = TDistTail(df1, z, defined);
            break;
        case 3:
            p = FDistTail(df1, df2, z, defined);
            break;
        default:
            p = ChiSquareTail(df1, z, defined);
            break;
    }
    // A tail that is not defined is written as M, the mark the VALUES attribute uses for a missing
    // value, and is not an error.
    out = !defined || p == NA ? std::string("M") : RealText(p);
}

// ---- FROM --------------------------------------------------------------------------------

enum Attribute : int {
    // The order carries meaning in three places: each value is the position of its word in
    // AttributeKeys, AttributeOfType sorts attributes by ranges of these values, and
    // ReadEquationAttribute takes those from AttrNEEDNORM on, with three exceptions, from the body
    // of the record. An attribute added in the wrong range is offered for the wrong type or looked
    // for in the wrong part.
    AttrNone = 0,
    AttrBANK,
    AttrNAME,
    AttrVERSION,
    AttrDATE,
    AttrLABEL,
    AttrFREQ,
    AttrPER1,
    AttrPER2,
    AttrSOURCE,
    AttrVALUES,
    AttrCONSTANT,
    AttrSEASONAL,
    AttrNEEDNORM,
    AttrNORMVAR,
    AttrNRHS,
    AttrRHS,
    AttrARS,
    AttrMAS,
    AttrNORM,
    AttrNARS,
    AttrNMAS,
    AttrNCOEFF,
    AttrNNONLIN,
    AttrMETHOD,
    AttrDEPVAR,
};

// The words by attribute number. The empty first entry stands for AttrNone, so that the numbers
// serve as indexes without a shift.
constexpr const char* AttributeKeys[] = {
    "",       "BANK",   "NAME",     "VERSION",  "DATE",     "LABEL",   "FREQ",   "PER1",   "PER2",
    "SOURCE", "VALUES", "CONSTANT", "SEASONAL", "NEEDNORM", "NORMVAR", "NRHS",   "RHS",    "ARS",
    "MAS",    "NORM",   "NARS",     "NMAS",     "NCOEFF",   "NNONLIN", "METHOD", "DEPVAR",
};
// The entry for AttrNone is not counted: 26 entries give 25 attributes, numbered 1 to 25.
constexpr int AttributeCount = static_cast<int>(std::size(AttributeKeys)) - 1;

// Each test settles the range that ends at its attribute: up to LABEL for objects of every type,
// then up to PER2 for series and equations, then up to VALUES for series, and the rest for
// equations.
bool AttributeOfType(int attribute, std::uint8_t type) {
    if (attribute <= AttrLABEL) return true;
    if (attribute <= AttrPER2) return type == TypeSeries || type == TypeEquation;
    if (attribute <= AttrVALUES) return type == TypeSeries;
    return type == TypeEquation;
}

// The attribute the current word names among those of the type; 0 when none.
int ReadAttributeWord(std::uint8_t type) {
    // The word is consumed only when it names an attribute. Otherwise it stays current, and
    // ReadFromSource takes it as the name of a documentation field. For a series, a word that fits
    // just an equation attribute such as NRHS goes that way too.
    ReadOptionToken(MakeKey8("ATTR"));
    if (!Ok() || tokenBuffer.kind != TokWord) return AttrNone;
    for (int a = 1; a <= AttributeCount; ++a) {
        if (AttributeOfType(a, type) && WordNamesOption(MakeKey8(AttributeKeys[a]))) {
            Consume();
            return a;
        }
    }
    return AttrNone;
}

// The two answer words lie side by side in the keyword table, yes before no.
std::string YesNo(bool yes) {
    return KeywordText(KwAnswers + (yes ? 0 : 1));
}

// Tries the fixed format of the current output settings first and falls back to RealText when the
// number does not fit it. The leading blanks that fill the field are dropped, since the number
// becomes part of a line of command text.
std::string WeightText(double value) {
    std::string text;
    bool ok = false;
    FormatRealFixed(Output.settings.WIDTH, Output.settings.PLACES, text, ok, value);
    if (!ok) text = RealText(value);
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// A term as it would be typed: its name or expression, with poly the settings of its
// distributed lag, with lags its other lags as a range. The dependent variable's lag 0 is
// the left-hand side, so its range starts at its first lag; any other term that is used at
// lag 0 beside other lags starts its range at 0, since "FROM 1" typed back would drop the
// current period.
std::string TermText(const equation_term& term, bool poly, bool lags, bool dependent) {
    std::string text = term.plain ? NameString(term.name) : term.expression;
    const bool distributed = poly && term.polynomial;
    if (distributed) {
        // Gives, for example, X FROM 0 TO 8 DEGREE 2 NEAR. The order matters to a reader of the
        // text: a WEIGHT before SUM belongs to the end restrictions, one after SUM to the sum.
        text += " FROM " + IntegerToString(term.from) + " TO " + IntegerToString(term.to) +
                " DEGREE " + IntegerToString(term.degree);
        if (term.near_end) text += " NEAR";
        if (term.far_end) text += " FAR";
        if (term.end_weight != 0.0) text += " WEIGHT " + WeightText(term.end_weight);
        // A sum at NA or above means that no sum was imposed, so nothing is written for it. A sum
        // of 0 is a real restriction and is written.
        if (term.sum < NA) {
            text += " SUM " + WeightText(term.sum);
            if (term.sum_weight != 0.0) text += " WEIGHT " + WeightText(term.sum_weight);
        }
    }
    if (lags) {
        // The value -1 means that no lag has been seen yet, which works because lag 0 is held in
        // current and does not reach low or high.
        std::int32_t low = -1, high = -1;
        bool current = false;
        for (std::int16_t lag : term.lags) {
            // These lags are covered by the range of the distributed lag written above and would
            // otherwise appear twice.
            if (distributed && lag >= term.from && lag <= term.to) continue;
            if (lag == 0) {
                current = !dependent;
                continue;
            }
            if (low < 0 || lag < low) low = lag;
            high = std::max<std::int32_t>(high, lag);
        }
        // Lags 0, 1 and 2 give low 1 and high 2, and current then lowers the start: FROM 0 TO 2.
        // The same lags on the dependent variable give FROM 1 TO 2. A distributed lag from 1 to 4
        // with lag 0 beside it leaves low and high at -1, and the lines below turn that into FROM
        // 0 TO 0. A plain term used at lag 0 alone gets no range.
        if (low > 0 || (current && distributed)) {
            if (current) low = 0;
            if (high < 0) high = 0;
            text += " FROM " + IntegerToString(low) + " TO " + IntegerToString(high);
        }
    }
    return text;
}

// Lags outside 1 to 99 are left out of the list. NARS and NMAS count the stored lags without this
// limit.
std::string LagItems(const std::vector<std::int16_t>& lags) {
    std::vector<std::string> items;
    for (std::int16_t lag : lags)
        if (lag >= 1 && lag <= 99) items.push_back(IntegerToString(lag));
    return JoinItems(items);
}

// The attributes that the body of the record holds, read after its head.
void ReadEquationBodyAttribute(int attribute, const equation_head_type& head, std::string& out) {
    equation_body_type body;
    // The body lies after the head in the same record and is read from where the head ended, so
    // the head must have been read just before, with no other record opened between.
    ReadEquationBody(false, head, body);
    if (!Ok()) return;
    switch (attribute) {
        case AttrNEEDNORM:
            out = YesNo(body.normalized);
            return;
        case AttrNORMVAR:
            out = NameString(body.lhs_name);
            return;
        case AttrNORM:
            // An equation that was not normalized gives an empty value here and no error.
            out = body.normalized ? body.normalization : std::string();
            return;
        case AttrARS:
            out = LagItems(body.ar_lags);
            return;
        case AttrMAS:
            out = LagItems(body.ma_lags);
            return;
        case AttrNARS:
            out = IntegerToString(static_cast<std::int64_t>(body.ar_lags.size()));
            return;
        case AttrNMAS:
            out = IntegerToString(static_cast<std::int64_t>(body.ma_lags.size()));
            return;
        case AttrNNONLIN:
            out = IntegerToString(body.matrix_parameters);
            return;
        case AttrDEPVAR:
            // The first term is the dependent variable. It may be a plain name or an expression,
            // and an equation without terms leaves the result empty.
            if (!head.terms.empty())
                out = head.terms.front().plain ? NameString(head.terms.front().name)
                                               : head.terms.front().expression;
            return;
        case AttrMETHOD: {
            // What the fit gave is known only once the equation has been estimated.
            if (body.fit_status == 0) {
                ReportCommandError("NEEDRFIT");
                return;
            }
            // The wording comes from the message file under a key made from the status: status 3
            // looks for FM3. When there is no such message, the key itself is the result, so the
            // attribute still tells the methods apart.
            const Key8 key = MakeKey8("FM" + std::to_string(body.fit_status));
            bool found = false;
            LoadMessageText(key, ObjectTypeMsg, found);
            if (found) {
                // At most 80 characters are taken, and strnlen keeps the read within them when no
                // zero byte comes earlier.
                out = std::string(CurrentMessage.text, strnlen(CurrentMessage.text, 80));
                while (!out.empty() && out.back() == ' ')
                    out.pop_back();
            } else {
                out = "FM" + std::to_string(body.fit_status);
            }
            return;
        }
        default:
            ReportCommandError("NEEDRFIT");
            return;
    }
}

void ReadEquationAttribute(int attribute, const target_node& node, std::string& out) {
    std::string label;
    std::int32_t date = 0;
    // Opening the record places the reader at its contents, after which the head and then the body
    // follow in that order. The label and date it gives are not used here.
    OpenObjectRecord(node, label, date);
    equation_head_type head;
    ReadEquationHead(true, head);
    if (!Ok()) return;
    // The head holds the number of terms, the terms and the number of coefficients, so these three
    // are answered without reading the body although their numbers lie among the body's
    // attributes.
    if (attribute >= AttrNEEDNORM && attribute != AttrNRHS && attribute != AttrRHS &&
        attribute != AttrNCOEFF) {
        ReadEquationBodyAttribute(attribute, head, out);
        return;
    }
    switch (attribute) {
        case AttrFREQ:
            // FrequencyText describes the session, so the session takes the equation's frequency
            // first. Inside "#( )" ReadMacroFunction puts the old one back.
            SetFrequency(head.frequency);
            out = FrequencyText();
            return;
        case AttrCONSTANT:
            out = YesNo(head.constant);
            return;
        case AttrSEASONAL:
            out = YesNo(head.seasonal);
            return;
        case AttrNRHS:
            out = IntegerToString(head.term_count);
            return;
        case AttrNCOEFF:
            out = IntegerToString(head.coefficient_count);
            return;
        case AttrRHS: {
            // Unless LIST is set, one term is given, the one numbered VNO. Terms count from 1 and
            // the first is the left-hand side, so VNO 1, the default, gives the dependent
            // variable. A number beyond the last term gives an empty value.
            bool list = false;
            bool poly = true;
            bool lags = true;
            std::int32_t number = 1;
            ReadYesNoOption(MakeKey8("LIST"), list, false);
            ReadIntegerOption(MakeKey8("VNO"), number, 1, 1, 15);
            ReadYesNoOption(MakeKey8("POLY"), poly, true);
            ReadYesNoOption(MakeKey8("LAGS"), lags, true);
            if (!Ok()) return;
            std::vector<std::string> terms;
            for (std::size_t i = 0; i < head.terms.size(); ++i) {
                if (!list && static_cast<std::int32_t>(i + 1) != number) continue;
                // Only the first term is passed as the dependent one, which decides whether its
                // range of lags may start at 0.
                terms.push_back(TermText(head.terms[i], poly, lags, i == 0));
            }
            out = JoinItems(terms);
            if (terms.empty()) out.clear();
            return;
        }
        default:
            // What the fit gave is known only to an equation estimated in this session.
            ReportCommandError("NEEDRFIT");
            return;
    }
}

void ReadSeriesAttribute(int attribute, const target_node& node, std::string& out) {
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    ReadObjectHeader(node, label, source, true, true, true, frequency, first, last);
    // The header gives the frequency and both ends of the series, so the attributes up to SOURCE
    // are answered below without reading a value.
    if (!Ok()) return;
    // Attributes are read at the series' own frequency; the caller puts the session back.
    SetFrequency(frequency);
    switch (attribute) {
        case AttrFREQ:
            out = FrequencyText();
            return;
        case AttrPER1:
            out = PeriodDateText(first, Settings.session.frequency_kind != FreqWEEKLY);
            return;
        case AttrPER2:
            out = PeriodDateText(last, false);
            return;
        case AttrSOURCE:
            out = source;
            return;
        default:
            break;
    }
    // VALUES: the session period at the series' frequency.
    SetSessionPeriod();
    if (!Ok()) return;
    const std::int32_t from = Settings.session.first_period;
    const std::int32_t to = Settings.session.last_period;
    int slot = 0;
    // The values are read into a slot of the series pool made for this range; it is given back
    // below once they have been turned into text.
    FindSeriesSlotFor(slot, from, to);
    series_type* record = SeriesRecord(slot);
    if (record == nullptr || !Ok()) return;
    // The slot number is set in a copy, so that the node found by the lookup, which other code may
    // use, does not point to a slot that is soon freed.
    target_node copy = node;
    copy.pool_slot = static_cast<std::int16_t>(slot);
    // ReadSeriesValues receives just the node and the periods, so the record has to describe the
    // slot before the call. An offset of 1 - from puts period from at index 0: with from 40 the
    // offset is -39, and 40 - 39 - 1 is 0.
    record->use_stamp = SeriesPool.use_stamp;
    record->frequency = frequency;
    record->offset = 1 - from;
    record->first_held = from;
    record->last_held = std::max(from, to);
    ReadSeriesValues(copy, from, to);
    std::vector<std::string> values;
    for (std::int32_t t = from; t <= to && Ok(); ++t) {
        const std::int64_t index = static_cast<std::int64_t>(t) + record->offset - 1;
        // A period outside the stored values counts as missing and is written as M, so the list
        // has one item for each period of the session range, and positions in it can be matched to
        // periods.
        const double v = index >= 0 && index < record->value_count ? record->values()[index] : NA;
        values.push_back(v >= NA ? std::string("M") : RealText(v));
    }
    // The values are strings by now. The loop above ends on an error without returning, so the
    // slot is freed on that path too.
    if (slot != 0) FreeSeriesSlot(slot);
    out = JoinItems(values);
}

// A field of the object's documentation, laid out by the STRUCTURE object named after the
// object type: the n-th field is the n-th line of the documentation.
void ReadDocumentationField(const object_name_type& name, std::uint8_t type,
                            const Name16& field_word, std::string& out) {
    // The layout is an object of type STRUCTURE whose name is the word for the object's type, with
    // no bank or version given, so one layout serves the objects of a type. The documentation
    // itself is looked up later, under the bank, name and version of the object.
    target_node* structure = nullptr;
    const Name16 type_word = Keywords.object_type_names[type % 31];
    if (!LookupObject(BlankName16, type_word, BlankName16, structure, TypeStructure)) {
        // The lookup may have reported an error of its own; the test keeps that one from being
        // replaced by a plain "not found".
        if (Ok()) ReportErrorName(MakeKey8("NOSTR"), type_word);
        return;
    }
    std::vector<structure_field> fields;
    ReadStructure(*structure, fields);
    if (!Ok()) return;
    // The size stands for "not found", since no field has that index.
    std::size_t index = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == field_word) {
            index = i;
            break;
        }
    }
    if (index == fields.size()) {
        ReportErrorName(MakeKey8("CANTFIND"), field_word);
        return;
    }
    target_node* document = nullptr;
    if (!LookupObject(name.bank, name.name, name.version, document,
                      static_cast<std::uint8_t>(type + 1))) {
        if (Ok()) ReportErrorName(MakeKey8("CANTFIND"), name.name);
        return;
    }
    std::vector<std::string> lines;
    ReadDocument(*document, lines);
    if (!Ok()) return;
    // The position of the field is the position of the line: with fields UNITS and ORIGIN, ORIGIN
    // reads the second line. Documentation with fewer lines than the layout has fields gives an
    // empty value.
    out = index < lines.size() ? Trimmed(lines[index]) : std::string();
}

void ReadFromSource(std::string& out) {
    std::uint8_t type = TypeSeries;
    ReadObjectTypeOption(MakeKey8("TYPE"), type, TypeSeries);
    object_name_type name;
    ReadObjectNameOption(MakeKey8("OBJECT"), name, true);
    if (!Ok()) return;
    // The type must be known before this call, as it decides which words count as attributes.
    const int attribute = ReadAttributeWord(type);
    if (!Ok()) return;
    if (attribute == AttrNone) {
        if (tokenBuffer.kind != TokWord) {
            ReportBadArgument();
            return;
        }
        // Copied because the token is consumed before the field is looked up.
        const Name16 field = tokenBuffer.word;
        Consume();
        ReadDocumentationField(name, type, field, out);
        return;
    }
    target_node* node = nullptr;
    if (!LookupObject(name.bank, name.name, name.version, node, type)) {
        if (Ok()) ReportErrorName(MakeKey8("CANTFIND"), name.name);
        return;
    }
    switch (attribute) {
        case AttrBANK: {
            const bank_type* bank = BankAt(node->bank_slot);
            if (bank != nullptr) out = NameString(bank->bank_name);
            return;
        }
        case AttrNAME:
            // Gives the name as it was asked for; the record does not have to be opened for it,
            // nor for the bank and the version.
            out = NameString(name.name);
            return;
        case AttrVERSION: {
            // The key of the version node holds the name in its leading bytes and a type in the
            // last, so one byte less than the key is taken. A node without a version belongs to
            // the default one.
            const Name16 version =
                node->version != nullptr
                    ? MakeName16(
                          std::string_view(reinterpret_cast<const char*>(node->version->key.data()),
                                           BankKeySize - 1))
                    : DefaultVersion(type);
            out = Trimmed(std::string_view(version.data(), version.size()));
            return;
        }
        case AttrDATE:
        case AttrLABEL: {
            std::string label;
            std::int32_t date = 0;
            OpenObjectRecord(*node, label, date);
            if (!Ok()) return;
            out = attribute == AttrDATE ? PackedDateText(date) : label;
            return;
        }
        default:
            break;
    }
    // The attributes after LABEL are offered for series and equations alone, so a type that is not
    // an equation is a series here.
    if (type == TypeEquation) {
        ReadEquationAttribute(attribute, *node, out);
    } else {
        ReadSeriesAttribute(attribute, *node, out);
    }
}

// ---- String expressions ------------------------------------------------------------------

void StringFault() {
    // Keeps the first error: when a reader has reported one, the failure it causes further on in
    // the expression adds nothing.
    if (Ok()) ReportCommandError("BADSTREX");
}

// Expects the punctuation kind at the current token and consumes it.
bool Expect(std::uint8_t kind) {
    EnsureToken();
    if (!Ok()) return false;
    if (tokenBuffer.kind != kind) {
        StringFault();
        return false;
    }
    Consume();
    return true;
}

// Declared ahead because the two evaluators call each other: PIECE needs integers for its position
// and length, and an integer may be the LENGTH or SEARCH of a string.
std::string EvaluateString(bool upper, bool lower);

// An integer expression of PIECE: integers, LENGTH(...) and SEARCH(...) joined by + and -.
std::int64_t EvaluateInteger(bool upper, bool lower) {
    // Adds the terms from left to right, with minus holding the sign of the next one:
    // LENGTH('ABCD') - 1 gives 4, then 3. The first token that is not a sign ends the sum and
    // stays current, so that the caller can check for its comma or parenthesis.
    std::int64_t total = 0;
    bool minus = false;
    EnsureToken();
    if (tokenBuffer.kind == TokPlus || tokenBuffer.kind == TokMinus) {
        minus = tokenBuffer.kind == TokMinus;
        Consume();
    }
    for (;;) {
        EnsureToken();
        if (!Ok()) return 0;
        std::int64_t term = 0;
        if (tokenBuffer.kind == TokInteger) {
            term = tokenBuffer.integer;
            Consume();
        } else if (WordNamesOption(MakeKey8("LENGTH")) || WordNamesOption(MakeKey8("SEARCH"))) {
            // The string functions that give integers.
            const std::string digits = EvaluateString(upper, lower);
            term = std::strtoll(digits.c_str(), nullptr, 10);
        } else {
            StringFault();
            return 0;
        }
        if (!Ok()) return 0;
        total += minus ? -term : term;
        EnsureToken();
        if (tokenBuffer.kind != TokPlus && tokenBuffer.kind != TokMinus) return total;
        minus = tokenBuffer.kind == TokMinus;
        Consume();
    }
}

// Positions count from 1, and a negative i counts from the end. A positive n takes characters from
// i onwards, a negative one takes those that end at i. For ABCDEF: i 2 and n 3 give BCD, i -2 and
// n 2 give EF, and i 4 and n -3 give BCD. A position outside the text, or a 0 for either number,
// gives an empty string.
std::string Piece(const std::string& s, std::int64_t i, std::int64_t n) {
    const auto a = static_cast<std::int64_t>(s.size());
    if (n == 0 || i == 0 || i > a) return {};
    if (i < 0) {
        i = a + 1 + i;
        if (i < 1) return {};
    }
    std::int64_t start = i;
    std::int64_t end = i;
    if (n > 0) {
        // The end is held to the length of the text, so asking for more than is left gives what
        // there is; the start below is held to 1 in the same way.
        end = std::min(a, i + n - 1);
    } else {
        start = std::max<std::int64_t>(1, i + n + 1);
    }
    return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start + 1));
}

std::string Strip(std::string s, const std::string& pattern) {
    // An empty pattern would never stop being found.
    if (pattern.empty()) return s;
    // A removal can bring the parts of a new occurrence together, so passes are repeated until one
    // finds nothing. Taking ab out of aabb leaves ab after the first pass and nothing after the
    // second. Each removal shortens the text, so the loop ends.
    for (;;) {
        std::size_t at = s.find(pattern);
        if (at == std::string::npos) return s;
        while (at != std::string::npos) {
            s.erase(at, pattern.size());
            at = s.find(pattern, at);
        }
    }
}

std::string EvaluateString(bool upper, bool lower) {
    EnsureToken();
    if (!Ok()) return {};
    if (tokenBuffer.kind == TokQuoted) {
        std::string text = TextToString(tokenBuffer.quoted);
        Consume();
        // The case is applied to the quoted texts as they are read and not to the finished result,
        // so SEARCH and STRIP compare texts that have already been changed.
        if (upper) return UpperString(text);
        if (lower) return LowerString(text);
        return text;
    }
    enum { None, Concat, Piece_, Length, Search, Upper, Lower, Strip_ } function = None;
    if (WordNamesOption(MakeKey8("CONCAT")))
        function = Concat;
    else if (WordNamesOption(MakeKey8("PIECE")))
        function = Piece_;
    else if (WordNamesOption(MakeKey8("LENGTH")))
        function = Length;
    else if (WordNamesOption(MakeKey8("SEARCH")))
        function = Search;
    else if (WordNamesOption(MakeKey8("UPPER")))
        function = Upper;
    else if (WordNamesOption(MakeKey8("LOWER")))
        function = Lower;
    else if (WordNamesOption(MakeKey8("STRIP")))
        function = Strip_;
    if (function == None) {
        StringFault();
        return {};
    }
    // The function word is consumed here and its parentheses are checked once for all functions,
    // before and after the switch. The cases therefore leave the closing parenthesis as the
    // current token.
    Consume();
    if (!Expect(TokLParen)) return {};
    std::string result;
    switch (function) {
        case Concat:
            // The case settings are handed on to each argument. A token other than a comma ends
            // the list, and whether it is the closing parenthesis is checked after the switch.
            for (;;) {
                result += EvaluateString(upper, lower);
                if (!Ok()) return {};
                EnsureToken();
                if (tokenBuffer.kind != TokComma) break;
                Consume();
            }
            break;
        case Piece_: {
            const std::string s = EvaluateString(upper, lower);
            if (!Expect(TokComma)) return {};
            const std::int64_t i = EvaluateInteger(upper, lower);
            if (!Expect(TokComma)) return {};
            const std::int64_t n = EvaluateInteger(upper, lower);
            if (!Ok()) return {};
            result = Piece(s, i, n);
            break;
        }
        case Length:
            result =
                IntegerToString(static_cast<std::int64_t>(EvaluateString(upper, lower).size()));
            break;
        case Search: {
            const std::string text = EvaluateString(upper, lower);
            if (!Expect(TokComma)) return {};
            const std::string pattern = EvaluateString(upper, lower);
            result = IntegerToString(FindInText(text, pattern));
            break;
        }
        case Upper:
            // Replaces the setting that came from outside, so the innermost case function decides:
            // UPPER(CONCAT('a', LOWER('B'))) gives Ab.
            result = EvaluateString(true, false);
            break;
        case Lower:
            result = EvaluateString(false, true);
            break;
        case Strip_: {
            const std::string text = EvaluateString(upper, lower);
            if (!Expect(TokComma)) return {};
            result = Strip(text, EvaluateString(upper, lower));
            break;
        }
        default:
            break;
    }
    // Expect tests the status before the token, so a failure inside the last argument also ends
    // here with an empty string.
    if (!Expect(TokRParen)) return {};
    return result;
}

// A text written between apostrophes so that scanning it again gives exactly one quoted
// text: the quote itself and the characters the input reader acts on are made literal.
std::string QuotedForRescan(std::string_view value) {
    // A "~" goes before each of these characters, so it's #1 becomes 'it~'s ~#1'. Without it, a
    // value holding "#" would be expanded when the pushed text is read, and an apostrophe would
    // end the quoted text early.
    std::string out = "'";
    for (char c : value) {
        switch (c) {
            case '\'':
            case '~':
            case '#':
            case '!':
            case '^':
            case '|':
                out.push_back('~');
                break;
            default:
                break;
        }
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

// ---- List files --------------------------------------------------------------------------

// The items of the list file named by text: lines trimmed, joined by commas (PRN files keep
// their line breaks).
void ReadListFileNamed(std::string_view text, std::string& out, filename& file, bool& found) {
    found = false;
    ParseFilename(text, MakeKey8("LST"), file);
    text_file stream;
    OpenTextRead(stream, file);
    // A file that cannot be opened is reported through found alone, without an error. The two
    // callers treat it differently: LISTFILE fails, while a plain reference first looks at the
    // argfail setting.
    if (FileSearch.FileResult != 0 || !stream.stream) return;
    found = true;
    const bool prn = TrimRightName(file.extension) == "PRN";
    std::string line;
    bool first = true;
    while (ReadTextLine(stream, line)) {
        // The separator depends on first and not on whether out is empty, so a blank first line
        // still counts as an item: a blank line and then A give ",A".
        if (!first) out += prn ? "\r\n" : ",";
        first = false;
        out += Trimmed(line);
        // MakeText would cut the text at this length anyway, so the rest of a long file is not
        // read.
        if (out.size() > static_cast<std::size_t>(MaxTextLength)) break;
    }
    CloseTextFile(stream);
}

void ReadListFileArgument(std::string& out) {
    scanner_modes_type modes;
    SaveScannerModes(modes);
    SetFilenameMode(true);
    // The parentheses stay punctuation: ")" closes the reference.
    scanner_modes_type file_modes;
    // A second copy of the modes, taken after filename mode was set, so that it holds that mode
    // with the two parentheses changed. Restoring this copy is what puts the change into effect;
    // the first copy brings back the modes from before.
    SaveScannerModes(file_modes);
    file_modes.classes[static_cast<unsigned char>('(')] = ClassPunct;
    file_modes.classes[static_cast<unsigned char>(')')] = ClassPunct;
    RestoreScannerModes(file_modes);
    EnsureToken();
    // The special modes serve for one token. They are put back before the status is tested, so a
    // failed read does not leave the scanner in filename mode.
    RestoreScannerModes(modes);
    if (!Ok()) return;
    std::string name;
    switch (tokenBuffer.kind) {
        case TokFilename:
        case TokQuoted:
            name = TextToString(tokenBuffer.quoted);
            break;
        case TokWord:
        case TokQualified:
            // A name that was scanned as a word is taken as it was typed, because the token's own
            // fields hold it split into the parts of an object name.
            name = std::string(TokenTextAsTyped());
            break;
        default:
            ReportBadArgument();
            return;
    }
    Consume();
    filename file;
    bool found = false;
    ReadListFileNamed(name, out, file, found);
    if (!found) {
        ReportCommandError("CANTFIND");
        OutputString("LISTFILE ");
        OutputString(FilenameToString(file, false));
        EndOutputLine();
        return;
    }
    EnsureToken();
    if (tokenBuffer.kind != TokRParen) {
        if (Ok()) ReportCommandError("RPAREN");
        return;
    }
    Consume();
}

// ---- Selections and prefixes -------------------------------------------------------------

bool IsNameItem(std::string_view item) {
    // The first character must be a letter and the rest letters, digits, ":" or ".", with letters
    // and digits as the scanner defines them. Quoted texts and numbers fail, which keeps them out
    // of a selection by name.
    if (item.empty()) return false;
    const char c = item.front();
    if (!(Scanner.letters.test(static_cast<unsigned char>(c)))) return false;
    return std::all_of(item.begin(), item.end(), [](char x) {
        return Scanner.letters.test(static_cast<unsigned char>(x)) ||
               Scanner.digits.test(static_cast<unsigned char>(x)) || x == ':' || x == '.';
    });
}

// The selected items, a quoted item between double quotes.
std::string WriteSelected(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const std::string& item : items) {
        const std::string t = Trimmed(item);
        // Both ends must be the same quote, and the length test keeps a lone quote mark from being
        // taken as a pair. The inside is copied unchanged, so 'A B' becomes "A B".
        if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
            out.push_back('"' + t.substr(1, t.size() - 2) + '"');
        } else {
            out.push_back(t);
        }
    }
    return JoinItems(out);
}

void ReadGroupRange(std::string& text) {
    scanner_modes_type modes;
    SaveScannerModes(modes);
    Consume();
    NextToken();  // the "["
    // Wildcards are allowed only once the "[" has been read, so that they affect the tokens inside
    // the brackets.
    SetWildcardMode(true);
    Consume();
    NextToken();
    const std::vector<std::string> items = SplitItems(text);
    std::vector<std::string> selected;
    bool count_only = false;
    bool bad = false;
    // By number the forms are [3] for one item, [2-4] for a run and [0] for the count of items; by
    // name they are [B], [B*] and [B-D].
    if (tokenBuffer.kind == TokInteger) {
        const std::int32_t n = tokenBuffer.integer;
        std::int32_t m = n;
        Consume();
        NextToken();
        if (tokenBuffer.kind == TokMinus) {
            Consume();
            NextToken();
            if (tokenBuffer.kind != TokInteger) {
                bad = true;
            } else {
                m = tokenBuffer.integer;
                Consume();
                NextToken();
            }
        } else if (n == 0) {
            // Only a 0 by itself asks for the count. In 0-3 the first branch is taken, and the
            // test below then refuses it.
            count_only = true;
        }
        if (!count_only && (n < 1 || m < n)) bad = true;
        if (!bad && !count_only) {
            // A run that goes past the end is cut there: [2-9] of A,B,C gives B and C. When the
            // first number is already past the end nothing is selected, which is reported as EMPTY
            // below.
            for (std::int32_t i = n; i <= m && i <= static_cast<std::int32_t>(items.size()); ++i)
                selected.push_back(items[static_cast<std::size_t>(i - 1)]);
        }
    } else if (tokenBuffer.kind == TokWord) {
        const std::string a = UpperString(NameString(tokenBuffer.word));
        std::string b;
        Consume();
        NextToken();
        if (tokenBuffer.kind == TokMinus) {
            Consume();
            NextToken();
            if (tokenBuffer.kind != TokWord) {
                bad = true;
            } else {
                b = UpperString(NameString(tokenBuffer.word));
                Consume();
                NextToken();
            }
        }
        for (const std::string& item : items) {
            // Both sides are compared in upper case, but the item itself is selected as it was
            // written.
            const std::string word = UpperString(Trimmed(item));
            if (!IsNameItem(word)) continue;
            // A range of names is compared character by character: [B-D] takes B, CX and D, but
            // not DX, which sorts after D. Wildcards count just in the form with a single name; in
            // a range they are compared as plain characters.
            const bool take = !b.empty() ? (word >= a && word <= b)
                                         : (HasWildcards(a) ? MatchesPattern(word, a) : word == a);
            if (take) selected.push_back(item);
        }
    } else {
        bad = true;
    }
    // Done before the status is tested, so that wildcard mode ends on a failure as well. The
    // closing bracket has been read by now.
    RestoreScannerModes(modes);
    if (!Ok()) return;
    if (bad || tokenBuffer.kind != TokRBracket) {
        ReportCommandError("BADGROUP");
        return;
    }
    Consume();
    if (count_only) {
        // A list without items holds the word null, which is no item to count.
        const bool none = text.empty() || (items.size() == 1 && Trimmed(items[0]) == "null");
        text = IntegerToString(static_cast<std::int64_t>(none ? 0 : items.size()));
        return;
    }
    if (selected.empty()) {
        ReportCommandError("EMPTY");
        return;
    }
    text = WriteSelected(selected);
}

// With prefix X and suffix _1, A,B becomes XA_1,XB_1. An empty text has one empty item and so
// gives prefix and suffix joined. The additions go around the whole item, outside its quotes if it
// has them.
void ApplyPrefixSuffix(std::string& text, const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> items = SplitItems(text);
    for (std::string& item : items)
        item = prefix + item + suffix;
    text = JoinItems(items);
}

// ---- #( ... ) ----------------------------------------------------------------------------

void ReadMacroFunction(std::string& out, bool& list_file);

// A value written after ASSIGN's name with no source word, as stored procedures write
// settings: one number (a "-" before it included), one word or one quoted text, kept as
// DIRECT keeps it; nothing at all before the command's end is an empty value (a setting
// left empty, as an unused utility bank). False, with nothing read, for any other token;
// what follows the value is left to the command's end check, so two values are refused as
// before.
bool ReadBareValue(std::string& out) {
    const std::uint8_t kind = tokenBuffer.kind;
    if (kind == TokEndCommand) {
        // Reached when ASSIGN ends after the name. The end token is left in place for the
        // command's own check.
        out.clear();
        return true;
    }
    if (kind != TokWord && kind != TokInteger && kind != TokReal && kind != TokQuoted &&
        kind != TokMinus)
        return false;
    text_cursor cursor;
    NextStringChunk(cursor);
    // The first chunk is kept because the cursor moves on as characters are added, and the text is
    // later read from its start.
    text_type text = cursor.chunk;
    AppendTokenText(cursor, TokNone);
    Consume();
    if (kind == TokMinus) {
        EnsureToken();
        if (tokenBuffer.kind != TokInteger && tokenBuffer.kind != TokReal) {
            ReportBadArgument();
            // True in spite of the error: it means that the token was taken and reported, so the
            // caller does not report a second time. The status tells that the value is not to be
            // used.
            return true;
        }
        AppendTokenText(cursor, TokMinus);
        Consume();
    }
    // The closing zero marks the end of the text, which TextToString needs to find it.
    PutTextChar(cursor, 0);
    out = TextToString(text);
    return true;
}

// The value of a list source as a string.
void ReadListSourceString(std::string& out, std::uint8_t context, bool& list_file) {
    list_file = false;
    out.clear();
    if (!Ok()) return;
    static const Key8 words[] = {
        MakeKey8("DIRECT"), MakeKey8("STRING"), MakeKey8("LITERAL"), MakeKey8("CURRENT"),
        MakeKey8("EXIST"),  MakeKey8("FROM"),   MakeKey8("VALUE"),   MakeKey8("INTEGER"),
        MakeKey8("DATE"),   MakeKey8("TIME"),   MakeKey8("PERIOD"),  MakeKey8("FOR"),
        MakeKey8("INDEX"),  MakeKey8("BANK"),   MakeKey8("PVALUE"),
    };
    // Two tables side by side: the words offered in this context and the source each stands for.
    // Inside "#( )" there are 14, since PVALUE is left out and LISTFILE takes the place of DIRECT;
    // elsewhere there are 15. The choice is a position in offered and must be turned into a source
    // through sources.
    Key8 offered[15];
    int sources[15];
    int count = 0;
    for (int i = 0; i < 15; ++i) {
        int source = i + 1;
        Key8 word = words[i];
        if (context == ListContextMacro && source == SourcePVALUE) continue;
        if (context == ListContextMacro && source == SourceDIRECT) {
            source = SourceLISTFILE;
            word = MakeKey8("LISTFILE");
        }
        offered[count] = word;
        sources[count] = source;
        ++count;
    }
    int choice = 0;
    ReadChoiceOption(MakeKey8("ACTION"), offered, count, 0, choice);
    if (!Ok()) return;
    if (choice == 0) {
        EnsureToken();
        // A value without a source word is accepted for ASSIGN alone. Elsewhere, and for a token
        // that cannot be such a value, the missing word is an error.
        if (context == ListContextAssign && ReadBareValue(out)) return;
        ReportBadArgument();
        return;
    }
    const int source = sources[choice - 1];
    switch (source) {
        case SourceDIRECT: {
            // DIRECT takes the rest of the command as it stands, which is refused in the server
            // context.
            if (context == ListContextServer) {
                ReportCommandError("BADARG");
                return;
            }
            text_cursor cursor;
            NextStringChunk(cursor);
            // Kept for the same reason as in ReadBareValue: the cursor leaves the first chunk as
            // the rest of the command is copied.
            text_type text = cursor.chunk;
            CopyRestOfCommand(cursor);
            PutTextChar(cursor, 0);
            out = TextToString(text);
            break;
        }
        case SourceSTRING:
        case SourceLITERAL: {
            ReadOptionToken(MakeKey8("STRINGEX"));
            const std::string value = EvaluateString(false, false);
            if (!Ok()) return;
            // The two sources differ just here. For the value A#B, LITERAL gives A#B, which is
            // expanded when it is read again, while STRING gives 'A~#B', which is read as one
            // quoted text.
            out = source == SourceSTRING ? QuotedForRescan(value) : value;
            break;
        }
        case SourceCURRENT:
            ReadCurrentSource(out);
            break;
        case SourceEXIST:
            ReadExistSource(out);
            break;
        case SourceFROM:
            ReadFromSource(out);
            break;
        case SourceVALUE:
            ReadValueSource(out, false);
            break;
        case SourceINTEGER:
            ReadValueSource(out, true);
            break;
        case SourceDATE:
            ReadDateSource(out);
            break;
        case SourceTIME:
            ReadTimeSource(out);
            break;
        case SourcePERIOD:
            ReadPeriodSource(out);
            break;
        case SourceFOR:
            ReadForSource(out);
            break;
        case SourceINDEX:
            ReadIndexSource(out);
            break;
        case SourceBANK:
            ReadBankSource(out);
            break;
        case SourcePVALUE:
            ReadPvalueSource(out);
            break;
        case SourceLISTFILE:
            // Leaves before the check for ")" below, because the file name still stands between.
            // ExpandMacro calls ReadListFileArgument for both, after the command class and the
            // targets have been put back.
            list_file = true;
            return;  // the file argument and ")" are read by the caller
        default:
            break;
    }
    if (!Ok()) return;
    if (context == ListContextMacro) {
        EnsureToken();
        // The parenthesis is part of the reference and has to be consumed here; left over, it
        // would be read as part of the command that holds the reference.
        if (tokenBuffer.kind != TokRParen) {
            ReportCommandError("RPAREN");
            return;
        }
        Consume();
    }
}

void ReadMacroFunction(std::string& out, bool& list_file) {
    // A reference can stand in the middle of another command, and reading it uses the same
    // targets, command class, frequency and period. They are saved here and put back without
    // regard to the status, so that the outer command finds them as they were even when the
    // reference failed.
    target_save targets;
    SaveTargets(targets);
    const std::uint8_t previous = Keywords.current_class;
    // The words of the sources and their options are options of ASSIGN, so its class must be
    // active while they are read, whatever command holds the reference.
    ActivateCommandClass(CmdASSIGN);
    frequency_state_type frequency;
    SaveFrequency(frequency);
    const std::int32_t first_period = Settings.session.first_period;
    const std::int32_t last_period = Settings.session.last_period;

    ReadListSourceString(out, ListContextMacro, list_file);

    RestoreTargets(targets);
    ActivateCommandClass(previous);
    RestoreFrequency(frequency);
    SetFrequency(Settings.session.frequency_code);
    // The periods go back last, after both frequency calls, so that nothing those calls do to the
    // session's range remains.
    Settings.session.first_period = first_period;
    Settings.session.last_period = last_period;
}

// ---- The reference itself ----------------------------------------------------------------

// The name the token names, as a LIST object or list file; ARGFAIL decides what nothing is.
void ResolveListName(std::string& out, bool& found) {
    // Looks for a LIST object first and then for a list file of the same name. An object that
    // holds an empty text does not count as found, so the file is tried after it as well.
    found = false;
    out.clear();
    const Name16 bank = tokenBuffer.kind == TokQualified ? tokenBuffer.bank : BlankName16;
    const Name16 name = tokenBuffer.word;
    const Name16 version = tokenBuffer.kind == TokQualified ? tokenBuffer.version : BlankName16;
    // The name parts and the text as typed are copied before the token is consumed: the object
    // lookup uses the parts, the file lookup the typed text.
    const std::string typed(TokenTextAsTyped());
    Consume();
    {
        target_save targets;
        // The lookup adds to the targets of the command being read; putting them back keeps the
        // list from becoming one of its objects.
        SaveTargets(targets);
        target_node* node = nullptr;
        if (LookupObject(bank, name, version, node, TypeList) && node != nullptr) {
            text_type text = nullptr;
            ReadList(*node, text, false);
            if (Ok() && text != nullptr && TextLength(text) > 0) {
                out = TextToString(text);
                found = true;
            }
        }
        RestoreTargets(targets);
    }
    if (!Ok() || found) return;
    filename file;
    ReadListFileNamed(typed, out, file, found);
    if (found || !Ok()) return;
    // With argfail off, a name that stands for nothing gives an empty text and no error, and the
    // reference then adds nothing to the line.
    if (Scanner.argfail) {
        ReportCommandError("CANTFIND");
        OutputString(typed);
        EndOutputLine();
    }
}

// Gives the text already scanned before "^#", without trailing blanks, in upper case and at most
// as long as a list item. ExpandMacro puts it in front of each item.
std::string TokenTextBefore() {
    std::string text(Scanner.token_text,
                     static_cast<std::size_t>(std::clamp(Scanner.token_length, 0, TokenTextSize)));
    const std::size_t end = text.find_last_not_of(' ');
    text = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    return UpperString(text.substr(0, ItemSize));
}

}  // namespace

// Hands ExpandMacro to the scanner, which reaches it through this registration. No reference is
// expanded before this has run.
void InitMacros() {
    MacroState = macro_state_type{};
    SetMacroExpander(ExpandMacro);
}

// Runs in the middle of reading a token: it sets the scanner's state aside, reads the reference
// with the same scanner, builds its text, pushes that as the next input source and puts the state
// back. The interrupted token then continues with the first character pushed. On an error nothing
// is pushed, but the state is put back all the same.
void ExpandMacro() {
    if (!Ok()) return;
    // A new input line starts the count again. A variable A whose text is #A stays on one line, so
    // its expansions add up until the limit ends them with an error instead of looping.
    if (InputState.line_counter != MacroState.line) {
        MacroState.line = InputState.line_counter;
        MacroState.expansions = 0;
    }
    if (++MacroState.expansions > MaxExpansionsPerLine) {
        ReportCommandError("STATEMEM");
        return;
    }

    const bool saved_in_macro = InputState.in_macro;
    InputState.in_macro = true;
    // Has to be noted before the scanner moves on, as previous changes with the next character.
    const bool wants_prefix = Scanner.previous == '^';
    // The reference is read through the scanner, but its own tokens are no part of the
    // command: a caller copying the command's text (an expression kept as typed) must see
    // only the tokens the expansion gives, so the tap is held off until the reference is read.
    // Whether the token being read had a blank before it is its own, not the reference's.
    std::function<void()> saved_tap = std::move(Scanner.token_tap);
    Scanner.token_tap = nullptr;
    const bool saved_blank_before = Scanner.blank_before;
    // The token being built, its text and both lengths are copied, since each token of the
    // reference overwrites them. Leaving one out would damage a token such as AB^#L, of which AB
    // has been read already.
    const token_type saved_token = tokenBuffer;
    char saved_text[TokenTextSize];
    std::copy(std::begin(Scanner.token_text), std::end(Scanner.token_text), saved_text);
    const int saved_length = Scanner.token_length;
    const int saved_word_length = Scanner.word_length;
    scanner_modes_type modes;
    SaveScannerModes(modes);
    // The reference is read in the plain modes, whatever the outer command had set, so that a name
    // in it is scanned in the same way everywhere.
    SetWildcardMode(false);
    SetFilenameMode(false);
    // Must be taken before the next token is read, as it comes from the token text that this read
    // replaces.
    const std::string prefix = wants_prefix ? TokenTextBefore() : std::string();

    NextChar();  // past the "#"
    tokenBuffer.kind = TokNone;
    NextToken();
    std::string text;
    text_type variable_text = nullptr;
    bool is_variable = false;
    switch (tokenBuffer.kind) {
        case TokLParen: {
            Consume();
            bool list_file = false;
            ReadMacroFunction(text, list_file);
            if (list_file && Ok()) ReadListFileArgument(text);
            break;
        }
        case TokQuoted:
            text = TextToString(tokenBuffer.quoted);
            Consume();
            break;
        case TokWord:
        case TokQualified: {
            // A plain word is tried as a variable first, so a variable hides a LIST object or list
            // file of the same name. A name with a bank or version cannot be a variable and goes
            // straight to the lists.
            if (tokenBuffer.kind == TokWord) {
                scope_type* scope = nullptr;
                variable_type* variable = nullptr;
                FindVariable(tokenBuffer.word, true, scope, variable);
                if (variable != nullptr) {
                    variable_text = variable->value;
                    is_variable = true;
                    Consume();
                    break;
                }
            }
            bool found = false;
            ResolveListName(text, found);
            break;
        }
        default:
            if (tokenBuffer.kind == TokEndCommand && InputState.kind == SourceProcedure)
                Scanner.current = ';';
            ReportBadArgument();
            break;
    }

    std::string suffix;
    // A "^" right after the reference joins the token that follows it to the end of each item:
    // #L^_1 adds _1.
    if (Ok() && Scanner.current == '^') {
        NextChar();
        tokenBuffer.kind = TokNone;
        NextToken();
        suffix = std::string(TokenTextAsTyped());
        Consume();
    }
    const bool rebuilt = !prefix.empty() || !suffix.empty();
    if (Ok() && rebuilt) {
        // The variable's text was held by pointer until here. It is copied into a string before
        // items are changed, so that the variable keeps its value.
        if (is_variable) text = TextToString(variable_text);
        ApplyPrefixSuffix(text, prefix, suffix);
    }
    bool selected = false;
    // A bracket after a variable is not a selection: it stays in the input and is read after the
    // variable's text.
    if (Ok() && Scanner.current == '[' && !is_variable) {
        ReadGroupRange(text);
        selected = true;
    }
    RestoreScannerModes(modes);

    if (Ok()) {
        const bool keep_variable = is_variable && !rebuilt && !selected;
        if (keep_variable) {
            // The variable's own text is pushed without a copy, under a source kind other than the
            // one below that frees its text while it is read; with that kind the variable would
            // lose its value.
            if (PushInputSource(SourceMacro)) {
                InputState.top->text = variable_text;
                InputState.cursor = text_cursor{variable_text, 0};
            }
        } else {
            text_type pushed = MakeText(text);
            if (PushInputSource(SourceFreedAsRead)) {
                // With AB^#L and a list of 1,2 the text is AB1,AB2. AB is already in the
                // interrupted token, so two characters are skipped and the input goes on with
                // 1,AB2.
                InputState.cursor = text_cursor{pushed, 0};
                // The token being read holds the prefix already: the first item continues it.
                const std::size_t skip = std::min(prefix.size(), text.size());
                for (std::size_t i = 0; i < skip; ++i)
                    TakeTextChar(InputState.cursor);
            }
        }
    }
    // Put back after the push, and on failure too, so that the scanner goes on with the
    // interrupted token as if the reference had not been there.
    tokenBuffer = saved_token;
    std::copy(std::begin(saved_text), std::end(saved_text), Scanner.token_text);
    Scanner.token_length = saved_length;
    Scanner.word_length = saved_word_length;
    Scanner.blank_before = saved_blank_before;
    Scanner.token_tap = std::move(saved_tap);
    InputState.in_macro = saved_in_macro;
}

// Text is null when reading failed, and an empty value gives a text without characters. When
// list_file comes back true, the text is empty and the file argument and ")" have yet to be read.
void ReadListSource(text_type& text, std::uint8_t context, bool& list_file) {
    text = nullptr;
    std::string out;
    ReadListSourceString(out, context, list_file);
    if (Ok()) text = MakeText(out);
}

// Serves callers that have the name as a token without a "#". With argfail off, a name that is not
// found leaves text null without an error, so the status alone does not tell that there is a text.
void ResolveListReference(text_type& text) {
    text = nullptr;
    if (!Ok()) return;
    EnsureToken();
    if (tokenBuffer.kind != TokWord && tokenBuffer.kind != TokQualified) {
        ReportBadArgument();
        return;
    }
    std::string out;
    bool found = false;
    ResolveListName(out, found);
    if (found && Ok()) text = MakeText(out);
}

// Evaluates from the current token on and leaves the first token after the expression for the
// caller. With upper or lower set, the quoted texts are changed as if the whole stood inside UPPER
// or LOWER.
void StringExpression(text_type& text, bool upper, bool lower) {
    text = nullptr;
    if (!Ok()) return;
    const std::string value = EvaluateString(upper, lower);
    if (Ok()) text = MakeText(value);
}

// Positions count from 1, as in PIECE, so the result of SEARCH can be used there directly: B in
// ABCB gives 2. The value 0 means not found, and an empty pattern gives it too, although find
// would report a match at the start.
std::int32_t FindInText(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return 0;
    std::size_t at = text.find(pattern);
    return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

}  // namespace quorin
