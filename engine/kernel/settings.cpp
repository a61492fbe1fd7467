// Session settings: the typed setting handlers and the routing of class codes to their
// settings routines, the GLOBAL and FORMAT classes, the session defaults and the saved copy,
// frequency and period changes, the option block of a command, and SET and QUERY.
#include "kernel/settings.h"

#include <algorithm>
#include <string_view>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

// Offsets from KwAnswers in the keyword table. A setting that is false shows the second of these
// words in QUERY but is stored with the third; see SettingBool.
constexpr int KwYes = KwAnswers + 0;
constexpr int KwNo = KwAnswers + 1;
constexpr int KwOff = KwAnswers + 3;
constexpr int LabelWidth = 46;
// One less than LabelWidth, so at least one blank stands between the label and the option word
// after it.
constexpr int LabelLineLimit = 45;
// Indent 4, label 46 and option word 15 make column 65, where the value of a QUERY line starts.
// SettingDays indents its further lines by this much.
constexpr int ValueColumn = 4 + LabelWidth + 15;

Name16 NullVersion() {
    Name16 v = MakeName16("NULL");
    // The 16th byte is not part of the text: NameFieldText stops at 15 characters, so this version
    // still reads as NULL.
    v[15] = 0;
    return v;
}

std::string YesNoText(bool value) {
    return KeywordText(value ? KwYes : KwNo);
}

// Fixed width, decimals by magnitude, else exponent form, else asterisks.
std::string RealField(std::int32_t width, double value) {
    std::string text;
    bool ok = false;
    FormatRealAuto(width, text, ok, value);
    // An empty text counts as a failure too, and the exponent form is tried next.
    if (ok && !text.empty()) return text;
    FormatRealExponent(width, text, ok, value);
    if (ok) return text;
    // With a width of 9 this gives nine asterisks; a negative width such as the -12 of SettingReal
    // gives a single one.
    return std::string(static_cast<std::size_t>(std::max(width, 1)), '*');
}

std::string ValueRealText(double value) {
    // Values from NA upwards show as one fixed text instead of being formatted.
    return value >= NA ? std::string("1.0E+15") : RealText(value);
}

// The word of an option key in the current class.
Name16 OptionWordOf(const Key8& key) {
    std::uint8_t slot = TemporaryOptionSlot;
    FindOptionSlot(key, slot);
    return Keywords.option_slots[slot].word;
}

std::string MinimalInteger(std::int64_t value) {
    return IntegerToString(value);
}

// The key member is left out: names that differ only in it count as equal, so such a setting is
// still at its default for STORE.
bool SameFilename(const filename& a, const filename& b) {
    return a.drive == b.drive && a.directory == b.directory && a.name == b.name &&
           a.extension == b.extension && a.quoted == b.quoted;
}

bool SameObjectName(const object_name_type& a, const object_name_type& b) {
    return a.bank == b.bank && a.name == b.name && a.version == b.version;
}

// Kind and period are not compared. The same day written in another notation still counts as the
// default.
bool SameDay(const period_date_type& a, const period_date_type& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// What one setting shows for the kinds that do not read: the QUERY value, the text of one
// value, the value of a STORE line and the text for a client.
struct setting_texts {
    std::string query;
    std::string value;
    std::string store;
    std::string client;
};

// Appends to request.text, so the lines of several settings and classes gather in one text of the
// form SET class option value; with a line end after each.
void WriteStoreLine(settings_request_type& request, const Key8& key, std::string_view value) {
    request.text += WriteSettingKey(request, key);
    request.text += value;
    request.text += ";\n";
}

void Present(settings_request_type& request, const Key8& key, bool is_default,
             const setting_texts& texts) {
    switch (request.kind) {
        case RequestQuery:
            // QueryWanted also notes the match in the request, so it is asked once per setting,
            // before anything is printed.
            if (!QueryWanted(request, key)) return;
            ShowSettingLabel(key);
            OutputString(texts.query);
            EndOutputLine();
            break;
        case RequestValue:
            if (request.wanted != key) return;
            request.found = true;
            // Replaces the text instead of adding to it, since one key is wanted; found tells an
            // empty value from a key that no setting answered.
            request.text = texts.value;
            break;
        case RequestStore:
            // Settings at their defaults are left out, so a stored file gives the same state only
            // when it is read over the defaults.
            if (!is_default) WriteStoreLine(request, key, texts.store);
            break;
        case RequestClient:
            // No key goes with the value, and defaults are sent as well: a client can tell the
            // values apart by position alone. Adding, removing or reordering the Setting calls of
            // a class changes this text.
            request.text += texts.client;
            request.text += ';';
            break;
        default:
            break;
    }
}

// The two kinds that take tokens. Each handler deals with RequestDefaults first, so whatever is
// left after this test goes to Present.
bool Reads(const settings_request_type& request) {
    return request.kind == RequestSet || request.kind == RequestOptions;
}

// Whether the tokens moved on since the count was taken: a token was consumed, or a new
// one read.
std::uint32_t PendingTokenCount() {
    // Reads ahead when nothing is pending, so that the count belongs to the token a handler is
    // about to see. After a failed command nothing is read, the kind stays TokNone and
    // ConsumedSince answers true; callers therefore look at CommandStatus as well.
    if (tokenBuffer.kind == TokNone && CommandStatus == 1) NextToken();
    return Scanner.token_count;
}
bool ConsumedSince(std::uint32_t count) {
    return tokenBuffer.kind == TokNone || Scanner.token_count != count;
}

std::string CalendarDateText(period_date_type date) {
    // The date came in by value, so the caller's setting keeps its own kind.
    date.kind = CalendarDateKind;
    return std::string(DateText(date).view());
}

// Dates in STORE lines carry the year as stored (years since 1900).
std::string StoredDateText(const period_date_type& date) {
    // An annual date in 1995 gives 95, a daily one 95:6:30, and the other kinds give year,
    // frequency letter and period, with notation_year in place of year when it is not 0.
    switch (date.kind) {
        case FreqANNUAL:
            return MinimalInteger(date.year);
        case FreqWEEKLY:
        case FreqDAILY:
            return MinimalInteger(date.year) + ":" + MinimalInteger(date.month) + ":" +
                   MinimalInteger(date.day);
        default: {
            const std::int64_t year = date.notation_year != 0 ? date.notation_year : date.year;
            return MinimalInteger(year) + FrequencyLetter(date.kind) + MinimalInteger(date.period);
        }
    }
}

std::string QueryDateText(const period_date_type& date) {
    std::string text = Padded(MinimalInteger(date.day), 2);
    text += ' ';
    // The month indexes the keyword table, so a value outside 1 to 12 must not reach it. The three
    // question marks keep the width of a month's three letters.
    if (date.month >= 1 && date.month <= 12) {
        text += std::string_view(Keywords.keyword_table[KwMonths + date.month - 1].data(), 3);
    } else {
        text += "???";
    }
    text += ' ';
    // The stored year counts from 1900: 95 prints as 1995. The cast comes first so that the sum
    // cannot overflow 32 bits.
    text += Padded(MinimalInteger(static_cast<std::int64_t>(date.year) + 1900), 4);
    return text;
}

}  // namespace

std::string KeywordText(int entry) {
    return std::string(TrimRightName(Keywords.keyword_table[entry]));
}

std::string DayWord(int day) {
    // The remainder of a negative number is negative in C++, so 7 is added before the second
    // remainder: -1 gives 6 and 7 gives 0.
    return KeywordText(KwWeekdays + ((day % 7) + 7) % 7);
}

// The characters of a name field before trailing blanks; the 16th byte never counts.
std::string NameFieldText(const Name16& name) {
    std::string_view v(name.data(), 15);
    // A zero byte ends the name early. Without one, find gives npos and substr keeps the whole
    // field.
    v = v.substr(0, v.find('\0'));
    const auto last = v.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(v.substr(0, last + 1));
}

std::string Padded(std::string text, std::int64_t width) {
    PadText(text, width);
    return text;
}

// ---------------------------------------------------------------- handlers

void SettingBool(settings_request_type& request, const Key8& key, bool& variable,
                 bool default_value) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        // While reading, the variable's own value is handed in and default_value is not used:
        // reading an option does not fall back to the class default.
        ReadYesNoOption(key, variable, variable);
    } else {
        // When stored, true is the option word with nothing after it and false is the word
        // followed by the KwOff keyword.
        Present(request, key, variable == default_value,
                {YesNoText(variable), YesNoText(variable), variable ? "" : KeywordText(KwOff),
                 variable ? "1" : "0"});
    }
}

void SettingInteger(settings_request_type& request, const Key8& key, std::int32_t& variable,
                    std::int32_t default_value, std::int32_t minimum, std::int32_t maximum) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        ReadIntegerOption(key, variable, variable, minimum, maximum);
    } else {
        const std::string text = MinimalInteger(variable);
        Present(request, key, variable == default_value,
                {Padded(text, -4), text, Padded(text, 4), text});
    }
}

// Works like SettingInteger but goes through ReadRoundedOption and shows in a field of 10
// characters instead of 4.
void SettingIntegerReal(settings_request_type& request, const Key8& key, std::int32_t& variable,
                        std::int32_t default_value, std::int32_t minimum, std::int32_t maximum) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        ReadRoundedOption(key, variable, variable, minimum, maximum);
    } else {
        const std::string text = MinimalInteger(variable);
        Present(request, key, variable == default_value,
                {Padded(text, -10), text, Padded(text, 10), text});
    }
}

void SettingReal(settings_request_type& request, const Key8& key, double& variable,
                 double default_value, double minimum, double maximum) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        ReadRealOption(key, variable, variable, minimum, maximum);
    } else {
        std::string store;
        bool ok = false;
        FormatRealExponent(14, store, ok, variable);
        // A value that does not fit 14 characters is stored as the same text that stands for NA
        // elsewhere.
        if (!ok) store = "1.0E+15";
        std::string client;
        if (variable >= NA) {
            client = "1.0E+15";
        } else {
            FormatRealAuto(-12, client, ok, variable);
            // RealField tries the same width again and then, unlike the call above, goes on to the
            // exponent form and the asterisk.
            if (!ok || client.empty()) client = RealField(-12, variable);
        }
        Present(request, key, variable == default_value,
                {RealField(9, variable), ValueRealText(variable), store, client});
    }
}

void SettingName16(settings_request_type& request, const Key8& key, Name16& variable,
                   const Name16& default_value) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        // The name is read into a blank local, and one still blank afterwards means that none was
        // given. The setting then keeps its value, so it cannot be set to blank this way.
        Name16 name = BlankName16;
        ReadName16Option(key, name, false);
        if (!IsBlankName(name)) variable = name;
    } else {
        const std::string text = NameFieldText(variable);
        Present(request, key, NameFieldText(variable) == NameFieldText(default_value),
                {text, text, text, text});
    }
}

void SettingNameOrNull(settings_request_type& request, const Key8& key, Name16& variable,
                       const Name16& default_value) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        Name16 name = BlankName16;
        ReadName16Option(key, name, false);
        // NULL is the typed form of a blank name. The display turns a blank back into NULL, so a
        // stored line reads back as the same value.
        if (name == MakeName16("NULL")) {
            variable = BlankName16;
        } else if (!IsBlankName(name)) {
            variable = name;
        }
    } else {
        std::string text = NameFieldText(variable);
        if (text.empty()) text = "NULL";
        Present(request, key, NameFieldText(variable) == NameFieldText(default_value),
                {text, text, text, text});
    }
}

void SettingVersion(settings_request_type& request, const Key8& key, Name16& variable,
                    const Name16& default_value) {
    if (request.kind == RequestDefaults) {
        // Copies 15 characters and leaves the 16th byte of the variable as it is; ChangeFrequency
        // keeps that byte too when it replaces a version.
        std::copy_n(default_value.begin(), 15, variable.begin());
    } else if (Reads(request)) {
        Name16 name = BlankName16;
        ReadName16Option(key, name, false);
        if (!IsBlankName(name)) std::copy_n(name.begin(), 15, variable.begin());
    } else {
        const std::string text = NameFieldText(variable);
        Present(request, key, text == NameFieldText(default_value), {text, text, text, text});
    }
}

void SettingObjectName(settings_request_type& request, const Key8& key, object_name_type& variable,
                       const object_name_type& default_value, std::uint8_t type) {
    (void)type;
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        object_name_type name;
        ReadObjectNameOption(key, name, false);
        // A failed command or an absent name leaves the setting whole, bank and version included.
        if (CommandStatus != 1 || IsBlankName(name.name)) return;
        if (name.name == MakeName16("NULL")) {
            variable.bank = BlankName16;
            variable.name = BlankName16;
            variable.version = BlankName16;
            return;
        }
        // A version left out comes from the default, not from the current value: naming a new
        // object does not carry over the version of the old one.
        if (IsBlankName(name.version)) name.version = default_value.version;
        variable = name;
    } else {
        const std::string text = ObjectNameToString(variable);
        Present(request, key, SameObjectName(variable, default_value), {text, text, text, text});
    }
}

void SettingFilename(settings_request_type& request, const Key8& key, filename& variable,
                     const filename& default_value) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        Key8 extension = BlankKey8;
        // The reader takes the extension as a Key8, so the default's longer field is cut to that
        // size.
        std::copy_n(default_value.extension.begin(), extension.size(), extension.begin());
        filename name;
        ReadFilenameOption(key, name, extension, false);
        if (CommandStatus == 1 && !name.name.empty()) variable = name;
        // A token the reader only scanned again is read back at once: an option pass that
        // sees no token pending takes it as consumed and would go round for ever.
        if (CommandStatus == 1 && name.name.empty() && tokenBuffer.kind == TokNone) NextToken();
    } else {
        const std::string text = FilenameToString(variable, true);
        std::string store = text;
        // The blank keeps the semicolon of the STORE line apart from an unquoted name; a quoted
        // name ends at its own quote.
        if (!variable.quoted) store += ' ';
        Present(request, key, SameFilename(variable, default_value), {text, text, store, text});
    }
}

void SettingString(settings_request_type& request, const Key8& key, std::string& variable,
                   const std::string& default_value) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        bool found = false;
        SeekOption(key, KindSet({TokQuoted}), found);
        if (found && tokenBuffer.kind == TokQuoted) {
            variable = TextToString(tokenBuffer.quoted);
            // SeekOption leaves the quoted text pending, so it is marked as consumed here.
            // Otherwise the next pass would meet the same token again.
            tokenBuffer.kind = TokNone;
        }
    } else {
        const std::string text = "'" + variable + "'";
        Present(request, key, variable == default_value, {text, text, text, text});
    }
}

void SettingChoice(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                   std::uint8_t default_value, const Key8* choices, int count) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        // The reader works on an int, while the setting is kept in one byte.
        int result = variable;
        ReadChoiceOption(key, choices, count, variable, result);
        variable = static_cast<std::uint8_t>(result);
    } else {
        std::string word;
        // Choices count from 1, so value 1 is choices[0]. A value outside 1 to count, or a missing
        // list, shows as an empty word.
        if (choices != nullptr && variable >= 1 && variable <= count)
            word = NameFieldText(OptionWordOf(choices[variable - 1]));
        // The client's number counts from 0: the first choice, held as 1, is sent as 0.
        Present(request, key, variable == default_value,
                {word, word, word, MinimalInteger(static_cast<int>(variable) - 1)});
    }
}

void SettingDays(settings_request_type& request, const Key8& key, weekday_mask_type& variable,
                 const weekday_mask_type& default_value) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
        return;
    }
    if (Reads(request)) {
        weekday_mask_type days{};
        ReadDaysOption(key, MakeKey8("LASTDAY"), MakeKey8("DAYS"), days, false);
        if (CommandStatus == 1) variable = days;
        return;
    }
    // Two forms of one list: with days 0 and 2 set, listed joins the two words with a comma, while
    // stored also puts a blank after each word.
    std::string listed;
    std::string stored;
    for (int d = 0; d < 7; ++d) {
        if (variable[d] == 0) continue;
        if (!listed.empty()) listed += ',';
        if (!stored.empty()) stored += ',';
        listed += DayWord(d);
        stored += DayWord(d) + ' ';
    }
    // QUERY is handled here because Present prints one line, and the days go one below the other:
    // the first after the label, the others indented to ValueColumn. With no day set, the label
    // stands alone.
    if (request.kind == RequestQuery) {
        if (!QueryWanted(request, key)) return;
        ShowSettingLabel(key);
        bool first = true;
        for (int d = 0; d < 7; ++d) {
            if (variable[d] == 0) continue;
            if (!first) {
                EndOutputLine();
                OutputRepeat(' ', ValueColumn);
            }
            OutputString(DayWord(d));
            first = false;
        }
        EndOutputLine();
        return;
    }
    Present(request, key, variable == default_value, {listed, listed, stored, listed});
}

// A setting that holds the index of a keyword (a weekday, a method): it changes only when a
// word was read for it, and shows as that word.
template <typename Reader, typename WordOf>
void SettingKeywordIndex(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                         std::uint8_t default_value, Reader read, WordOf word_of) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        // The count also makes sure that a token is pending. If the kind is TokNone after the
        // read, the reader took a token, and its result may be stored; a word meant for another
        // option leaves the setting alone.
        const std::uint32_t count = PendingTokenCount();
        std::uint8_t value = variable;
        read(key, value);
        if (CommandStatus == 1 && tokenBuffer.kind == TokNone && ConsumedSince(count))
            variable = value;
    } else {
        const std::string word = word_of(variable);
        Present(request, key, variable == default_value,
                {word, word, word, MinimalInteger(variable)});
    }
}

void SettingWeekday(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                    std::uint8_t default_value) {
    // The lambda supplies the reader's last argument, as SettingKeywordIndex calls its reader with
    // the key and the value only.
    SettingKeywordIndex(
        request, key, variable, default_value,
        [](const Key8& k, std::uint8_t& day) { ReadWeekdayOption(k, day, false); }, DayWord);
}

void SettingDate(settings_request_type& request, const Key8& key, period_date_type& variable,
                 const period_date_type& default_value, bool first_day) {
    if (request.kind == RequestDefaults) {
        variable = default_value;
    } else if (Reads(request)) {
        period_date_type date;
        ReadDateOption(key, date, NullDate, first_day);
        // A year of 0 means that no date was read, and the setting stays as it was.
        if (CommandStatus != 1 || date.year == 0) return;
        // A date without a day is completed before the check, which would refuse day 0. The check
        // then reports BADDATE for a month outside 1 to 12 or a day below 1, and the old date is
        // kept.
        if (date.day == 0) CompleteDate(date, first_day);
        if (date.month < 1 || date.month > 12 || date.day < 1) {
            ReportCommandError("BADDATE");
            return;
        }
        variable = date;
    } else {
        const std::string daily = CalendarDateText(variable);
        Present(request, key, SameDay(variable, default_value),
                {QueryDateText(variable), daily, StoredDateText(variable), daily});
    }
}

void SettingCollapse(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                     std::uint8_t default_value) {
    SettingKeywordIndex(
        request, key, variable, default_value, ReadCollapseOption,
        [](std::uint8_t v) { return KeywordText(KwCollapse + std::min<int>(v, 8)); });
}

void SettingInterpolate(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                        std::uint8_t default_value) {
    SettingKeywordIndex(
        request, key, variable, default_value, ReadInterpolateOption, [](std::uint8_t v) {
            // The index is held to the last name of the table, whatever the byte contains.
            return NameFieldText(
                Keywords.interpolation_names[std::min<int>(v, InterpolationCount - 1)]);
        });
}

// ---------------------------------------------------------------- QUERY and STORE support

void ShowSettingLabel(const Key8& key) {
    // Prints the option's help text, split at backslashes, and then the option word, without
    // ending the line: the caller adds the value and ends it. A help text of two parts gives the
    // first part on a line of its own and the second padded to 46 characters with the word after
    // it.
    std::uint8_t slot = TemporaryOptionSlot;
    FindOptionSlot(key, slot);
    const option_slot_type& option = Keywords.option_slots[slot];
    const std::string help = TextToString(option.help);
    OutputRepeat(' ', 4);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = help.find('\\', start);
        std::string line =
            help.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Longer parts are cut, so the word and the value keep their columns.
        if (line.size() > LabelLineLimit) line.resize(LabelLineLimit);
        if (end == std::string::npos) {
            OutputString(Padded(line, -LabelWidth));
            break;
        }
        OutputString(line);
        EndOutputLine();
        OutputRepeat(' ', 4);
        start = end + 1;
    }
    OutputString(std::string_view(option.word.data(), 15));
}

bool MatchQueryWord(const settings_request_type& request) {
    const option_slot_type& option = CurrentOptionSlot();
    const int typed = std::clamp(request.query_length, 0, 16);
    // An empty word matches nothing, and an abbreviation must reach the option's minimum length:
    // with a minimum of 3, two typed characters fail.
    if (typed < 1 || typed < option.minimum_length) return false;
    // The mask limits the comparison to the characters typed, so an abbreviation matches the start
    // of the word.
    return MatchMasked(request.query_word, option.word, TypedWordMask(typed));
}

// The first match sets one_found and later calls with the same request answer false. An
// abbreviation that fits several options therefore shows the first one asked.
bool QueryOneWanted(settings_request_type& request) {
    if (request.one_found || !MatchQueryWord(request)) return false;
    request.one_found = true;
    return true;
}

bool QueryWanted(settings_request_type& request, const Key8& key) {
    std::uint8_t slot = TemporaryOptionSlot;
    // MatchQueryWord takes no key and compares with CurrentOptionSlot, so the key is looked up
    // before it is called.
    FindOptionSlot(key, slot);
    return request.all || QueryOneWanted(request);
}

std::string WriteNameField(const Name16& name) {
    return NameFieldText(name);
}

std::string WriteOptionWord(const Key8& key) {
    return NameFieldText(OptionWordOf(key));
}

std::string WriteSettingKey(const settings_request_type& request, const Key8& key) {
    std::string text = "SET ";
    // Codes from CommandSlots upwards lie outside the command table; their lines hold the option
    // word alone after SET.
    if (request.class_code < CommandSlots) {
        text += NameFieldText(Keywords.command_table[request.class_code].word);
        text += ' ';
    }
    text += WriteOptionWord(key);
    text += ' ';
    return text;
}

// Writes the line whatever the name is. Unlike Present, it does not leave out defaults; that is up
// to the caller.
void WriteNameLine(settings_request_type& request, const Key8& key, const Name16& name) {
    WriteStoreLine(request, key, WriteNameField(name));
}

// ---------------------------------------------------------------- classes

namespace {

// The link to the class settings routines and the command defaults. Until SetSettingsPort fills
// it, its callers skip a null entry and no class setting is read, shown or reset.
settings_port_type SettingsPort;

}  // namespace

void SetSettingsPort(const settings_port_type& port) {
    SettingsPort = port;
}

void CommandSettings(std::uint8_t code, settings_request_type& request) {
    // Set before the routine runs, because WriteSettingKey takes the class word of a STORE line
    // from it.
    request.class_code = code;
    if (SettingsPort.class_settings != nullptr) SettingsPort.class_settings(code, request);
}

void GlobalSettings(settings_request_type& request) {
    // The position in this list, counted from 1, is the value kept, so the order has to agree with
    // constants such as ModifyOverlay.
    static const Key8 modify_choices[3] = {MakeKey8("OVERLAY"), MakeKey8("EXTEND"),
                                           MakeKey8("REPLACE")};
    cg_output_type& out = Output.settings;
    // The same variable as PAGE_DEP in FormatSettings, so both calls keep the same default and
    // range: 22, from 10 to 120.
    SettingInteger(request, MakeKey8("DEPTH"), out.PAGE_DEP, 22, 10, 120);
    SettingInteger(request, MakeKey8("WIDTH"), out.WIDTH, 10, 5, 35);
    SettingInteger(request, MakeKey8("PLACES"), out.PLACES, 2, 0, 20);
    SettingBool(request, MakeKey8("DOTS"), out.DOTS, false);
    SettingInteger(request, MakeKey8("GAP"), out.GAP, 2, 0, 10);
    SettingBool(request, MakeKey8("GRID"), out.GRID, false);
    // Kept in the calendar, which RestoreSessionSettings puts back even when changed_mask is 0.
    SettingCollapse(request, MakeKey8("CONVERT"), Dates.calendar.COLLAPSE, CollapseEMPTY);
    SettingInteger(request, MakeKey8("TOLERATE"), Settings.TOLERATE, 0, 0, 99);
    SettingInteger(request, MakeKey8("LIMIT"), Settings.LIMIT, 500, 1, 25000);
    SettingBool(request, MakeKey8("ARGFAIL"), Scanner.argfail, true);
    SettingName16(request, MakeKey8("NC"), out.NC, MakeName16("NC"));
    SettingName16(request, MakeKey8("NA"), out.NA, MakeName16("NA"));
    // NY is read and shown but kept nowhere: it always shows its default.
    Name16 ny = MakeName16("NY");
    SettingName16(request, MakeKey8("NY"), ny, MakeName16("NY"));
    SettingBool(request, MakeKey8("MUTE"), out.MUTE, false);
    SettingBool(request, MakeKey8("MESSAGE"), out.MESSAGE, true);
    write_modes_type& modes = Settings.write_modes;
    SettingBool(request, MakeKey8("OVERWRIT"), modes.OVERWRIT, true);
    SettingBool(request, MakeKey8("CREATE"), modes.CREATE, false);
    SettingBool(request, MakeKey8("UPDATE"), modes.UPDATE, false);
    SettingChoice(request, MakeKey8("MODIFY"), modes.MODIFY, ModifyOverlay, modify_choices, 3);
}

void FormatSettings(settings_request_type& request) {
    static const Key8 capture_choices[4] = {MakeKey8("OUTPUT"), MakeKey8("INPUT"), MakeKey8("BOTH"),
                                            MakeKey8("NEITHER")};
    cg_output_type& out = Output.settings;
    SettingInteger(request, MakeKey8("PAGE_WID"), out.PAGE_WID, 79, 72, 200);
    SettingInteger(request, MakeKey8("PAGE_DEP"), out.PAGE_DEP, 22, 10, 120);
    // SCROLL as yes/no: FULL or PARTIAL; NONE, set through SCREEN, shows as no.
    bool full = out.SCROLL == ScrollFull;
    const bool was_full = full;
    SettingBool(request, MakeKey8("SCROLL"), full, false);
    // SCROLL has three states but is read through a yes/no. It is written back only on a change or
    // a reset, so ScrollNone survives a pass that does not touch it, and a no typed while it is
    // NONE also leaves it at NONE.
    if (request.kind == RequestDefaults || full != was_full)
        out.SCROLL = full ? ScrollFull : ScrollPartial;
    SettingInteger(request, MakeKey8("HOLD"), out.HOLD, 5, 0, 60);
    SettingBool(request, MakeKey8("OFFLINE"), out.OFFLINE, false);
    SettingChoice(request, MakeKey8("CAPTURE"), out.CAPTURE, CaptureOutput, capture_choices, 4);
    filename transput;
    transput.name = "OFFLINE";
    transput.extension = MakeName16("LST");
    transput.key = MakeKey8("TRANSPUT");
    SettingFilename(request, MakeKey8("TRANSPUT"), out.TRANSPUT, transput);
    SettingBool(request, MakeKey8("EJECT"), out.EJECT, false);
    // Typed values run from 0 to 10. ParseCommandOptions sets -1, outside that range, while it
    // reads a block.
    SettingInteger(request, MakeKey8("PROMPT"), Keywords.PROMPT, 5, 0, 10);
    SettingBool(request, MakeKey8("MONITOR"), Settings.MONITOR, false);
    graphics_settings_type& graphics = Settings.graphics;
    SettingInteger(request, MakeKey8("SPORT"), graphics.SPORT, 2, 1, 2);
    SettingFilename(request, MakeKey8("FONT"), graphics.FONT,
                    DefaultFileName("SIMPLEX", "FNT", "FONT"));
    SettingBool(request, MakeKey8("CENTIMET"), graphics.CENTIMET, false);
}

void ChartSettings(settings_request_type& request) {
    // The 7 passed below is the length of this list and has to change with it; positions count
    // from 1.
    static const Key8 devices[] = {MakeKey8("EPSON8"), MakeKey8("EPSON24"),  MakeKey8("DESKJET"),
                                   MakeKey8("DJ500C"), MakeKey8("PAINTJET"), MakeKey8("HPLASER"),
                                   MakeKey8("NULL")};
    graphics_settings_type& graphics = Settings.graphics;
    SettingChoice(request, MakeKey8("SDEVICE"), graphics.SDEVICE, ChartDeviceNULL, devices, 7);
    // FONT and CENTIMET, like SPORT, are the same variables that FormatSettings handles, so a
    // default changed here must change there too.
    SettingFilename(request, MakeKey8("FONT"), graphics.FONT,
                    DefaultFileName("SIMPLEX", "FNT", "FONT"));
    SettingInteger(request, MakeKey8("PPORT"), graphics.PPORT, 1, 1, 2);
    // FORMAT holds the same serial port, whose default stays 2.
    SettingInteger(request, MakeKey8("SPORT"), graphics.SPORT, 2, 1, 2);
    SettingBool(request, MakeKey8("BIOS"), graphics.BIOS, false);
    SettingBool(request, MakeKey8("CENTIMET"), graphics.CENTIMET, false);
}

// ---------------------------------------------------------------- the session

void SetAllDefaults() {
    session_type s;
    s.default_versions.fill(NullVersion());
    Settings.session = s;
    // Comes after the new session is assigned, as the assignment would wipe what SetFrequency puts
    // into the session, such as the frequency kind.
    SetFrequency(s.frequency_code);
    settings_request_type request;
    request.kind = RequestDefaults;
    // Takes the class codes from ClassGLOBAL to ClassSYNTAX as one unbroken run; a class numbered
    // outside it would not be reset. CommandSettings sets class_code anew each time, so one
    // request serves them all.
    for (int code = ClassGLOBAL; code <= ClassSYNTAX; ++code)
        CommandSettings(static_cast<std::uint8_t>(code), request);
    // The data commands' unit holds the session's default SERIES version among its options.
    if (SettingsPort.command_defaults != nullptr) SettingsPort.command_defaults();
    Settings.MONITOR = false;
}

// The counterpart of RestoreSessionSettings. A setting that an option block may change for one
// command needs a line in both, or it keeps the block's value afterwards.
void SaveSessionSettings() {
    Settings.saved_session = Settings.session;
    Settings.saved_TOLERATE = Settings.TOLERATE;
    Output.saved = Output.settings;
    saved_settings_type& saved = Settings.saved;
    saved.period_start = Dates.period_start;
    saved.period_end = Dates.period_end;
    saved.calendar = Dates.calendar;
    saved.write_modes = Settings.write_modes;
    saved.graphics = Settings.graphics;
    saved.LIMIT = Settings.LIMIT;
    saved.MONITOR = Settings.MONITOR;
    saved.ARGFAIL = Scanner.argfail;
    saved.LANGUAGE = Keywords.LANGUAGE;
    saved.PROMPT = Keywords.PROMPT;
    saved.G_MAX = Expressions.G_MAX;
}

void RestoreSessionSettings() {
    const saved_settings_type& saved = Settings.saved;
    // Session, period and calendar come back without a look at changed_mask, because
    // ReadPeriodOverride changes frequency and period without marking anything.
    Settings.session = Settings.saved_session;
    Dates.period_start = saved.period_start;
    Dates.period_end = saved.period_end;
    Dates.calendar = saved.calendar;
    if (Settings.changed_mask != 0) {
        Settings.TOLERATE = Settings.saved_TOLERATE;
        Output.settings = Output.saved;
        Settings.write_modes = saved.write_modes;
        Settings.graphics = saved.graphics;
        Settings.LIMIT = saved.LIMIT;
        Settings.MONITOR = saved.MONITOR;
        Scanner.argfail = saved.ARGFAIL;
        Keywords.LANGUAGE = saved.LANGUAGE;
        Keywords.PROMPT = saved.PROMPT;
        Expressions.G_MAX = saved.G_MAX;
        // Runs before the mask is cleared, since it reads the mask to decide which of the restored
        // settings to put into force.
        ApplyChangedSettings();
        Settings.changed_mask = 0;
    }
    // Inside a procedure the values of its call take the place of the saved ones. This has to come
    // last, or the restore above would overwrite them.
    if (CommandStatus == 1 && InputState.kind == SourceProcedure && InputState.top != nullptr &&
        InputState.top->call_scope != nullptr &&
        InputState.top->call_scope->call_defaults != nullptr) {
        ApplyCallDefaults(*InputState.top->call_scope->call_defaults);
    }
}

// Records which groups of settings a block touched. Any bit makes RestoreSessionSettings put back
// the full set; 0x0001 and 0x0080 also make ApplyChangedSettings act. A class that is not listed
// leaves the mask as it was.
void MarkSettingsChanged(std::uint8_t class_code) {
    switch (class_code) {
        case ClassGLOBAL:
            // The sum of 0x0400, 0x0080, 0x0020 and 0x0018: it includes the output bit of FORMAT
            // and the bits of CALCULATE and DATABANK.
            Settings.changed_mask |= 0x04B8;
            break;
        case ClassFORMAT:
        case ClassFILE:
        case ClassREPORT:
        case ClassSAVEFILE:
        case ClassSCREEN:
            Settings.changed_mask |= 0x0080;
            break;
        case ClassCALENDAR:
            Settings.changed_mask |= 0x0001;
            break;
        case ClassNONLINEAR:
            Settings.changed_mask |= 0x0004;
            break;
        case ClassDATABANK:
            Settings.changed_mask |= 0x0018;
            break;
        case ClassCALCULATE:
            Settings.changed_mask |= 0x0020;
            break;
        case ClassCHART:
            Settings.changed_mask |= 0x0040;
            break;
        case ClassSYNTAX:
            Settings.changed_mask |= 0x0C00;
            break;
        default:
            break;
    }
}

// Used in both directions: after a block, to put its settings into force, and after the command,
// to put the restored ones back into force.
void ApplyChangedSettings() {
    if (Settings.changed_mask & 0x0001) ApplyCalendarSettings();
    if (Settings.changed_mask & 0x0080) ApplyOutputSettings();
}

void ChangeFrequency(std::int32_t code) {
    // A periodic date means nothing at another count of periods: it becomes its day.
    auto to_day = [](period_date_type& date, bool start) {
        // Dates of other kinds, and a date not set (year 0), stay as they are.
        if (date.kind != FreqPERIODIC || date.year == 0) return;
        // The date goes to a period number and back to get its calendar day, at the start or the
        // end of the period. This uses the old count of periods, so both dates are converted
        // before SetFrequency.
        const std::int32_t period = DateToPeriod(date, start);
        PeriodToDate(period, start, date);
        date = MakeDate(date.year, date.month, date.day);
    };
    to_day(Dates.period_start, true);
    to_day(Dates.period_end, false);
    const std::uint8_t old_kind = Settings.session.frequency_kind;
    SetFrequency(code);
    const std::uint8_t new_kind = Settings.session.frequency_kind;
    // A series version named by the frequency letter follows the frequency.
    const Name16 old_letter = MakeName16(std::string(1, FrequencyLetter(old_kind)));
    // The test looks at the saved session, while the change goes into the current one. If the
    // saved version is the letter of the old frequency, the current version becomes the letter of
    // the new one; with any other saved name it is left alone.
    if (NameFieldText(Settings.saved_session.default_versions[ObjectTypeSeries]) ==
        NameFieldText(old_letter)) {
        Name16& version = Settings.session.default_versions[ObjectTypeSeries];
        const char keep = version[15];
        version = MakeName16(std::string(1, FrequencyLetter(new_kind)));
        version[15] = keep;
    }
    // Comes last, once the dates and the frequency it has to work with are in place.
    SetSessionPeriod();
}

void ChangePeriod(const period_date_type& from, const period_date_type& to) {
    Dates.period_start = from;
    Dates.period_end = to;
    SetSessionPeriod();
}

void ApplyCallDefaults(const call_defaults_type& defaults) {
    Settings.TOLERATE = defaults.tolerate;
    Dates.calendar = defaults.calendar;
    SetFrequency(defaults.frequency_code);
    // The first and last period are copied from the call after the frequency is set; they are not
    // worked out again from the session's dates.
    Settings.session.first_period = defaults.first_period;
    Settings.session.last_period = defaults.last_period;
}

// ---------------------------------------------------------------- option blocks

bool AtEndOfCommand() {
    // Looks ahead without consuming: the token stays pending for the next reader. A failed read
    // counts as an end, so loops over options stop there.
    if (tokenBuffer.kind == TokNone && CommandStatus == 1) NextToken();
    return tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand ||
           tokenBuffer.kind == TokReadFailed;
}

// Offers the pending token to each option of the class once, in the order of its routine. The
// answer tells whether the tokens moved on, not whether the option was valid.
bool SettingsPass(std::uint8_t code, std::uint8_t kind) {
    const std::uint32_t count = PendingTokenCount();
    settings_request_type request;
    request.kind = kind;
    CommandSettings(code, request);
    return ConsumedSince(count);
}

namespace {

// State of the block being read. ParseCommandOptions resets both flags; BlockEnds sets BlockClosed
// when it takes the ">", and BlockGiven keeps its value until the next command's options are
// parsed.
bool BlockClosed = false;
bool BlockGiven = false;

// True when the block ends here: ">" (consumed), the end of the line or command, or a
// failed command.
bool BlockEnds() {
    // Once the ">" is taken, later calls must answer from the flag: looking again would read the
    // text behind the block as if it were still inside.
    if (CommandStatus != 1 || BlockClosed) return true;
    bool closed = false;
    AcceptSymbol('>', closed);
    if (closed) {
        BlockClosed = true;
        return true;
    }
    // AcceptSymbol may itself fail the command, so the status is checked again before looking
    // ahead.
    return CommandStatus != 1 || AtEndOfCommand();
}

// "<" after the command word opens a block; in a command file it may start the next line.
bool OpenOptionBlock() {
    // A token already read is judged as a token. Otherwise the raw character is examined, so that
    // when no block follows, nothing has been scanned yet and the command's own reader starts at
    // that point.
    if (tokenBuffer.kind != TokNone) {
        if (tokenBuffer.kind == TokPunct && tokenBuffer.punctuation == '<') {
            tokenBuffer.kind = TokNone;
            return true;
        }
        return false;
    }
    while (Scanner.current == ' ')
        NextChar();
    // A current character of 0 is the end of the line. From other sources than an OBEY file the
    // block has to start on the command's own line.
    if (Scanner.current == 0 && InputState.kind == SourceObey) {
        int failure = 0;
        SkipBlanks(failure);
        if (failure != 0) return false;
    }
    if (Scanner.current != '<') return false;
    NextChar();
    return true;
}

bool IsGlobalWord() {
    if (tokenBuffer.kind != TokWord) return false;
    std::uint8_t code = CmdEXEC;
    bool found = false;
    LookupCommandWord(tokenBuffer.word, Scanner.word_length, code, found);
    // Leaves the word pending; ParseCommandOptions consumes it when it wants to skip it.
    return found && code == ClassGLOBAL;
}

}  // namespace

// Repeats passes until the block ends or a pass takes nothing, so options may come in any order.
// Two options typed against the order of the routine need two passes, and a word unknown to the
// class ends the loop and stays pending.
bool ParseClassOptions(std::uint8_t code) {
    bool any = false;
    while (!BlockEnds()) {
        if (!SettingsPass(code, RequestOptions)) break;
        any = true;
    }
    return any;
}

bool ReadPeriodOverride() {
    std::uint8_t previous = CmdEXEC;
    // Frequency words, FOR and TO are read with the words of CmdEXEC active. The previous class is
    // switched back below outside any status check, so a failed command does not leave it changed.
    SwitchCommandClass(CmdEXEC, previous);
    // -1 means that no frequency was given, so 0 can be a real code.
    std::int32_t code = -1;
    ReadFrequencyWord(code, -1, false);
    if (CommandStatus == 1 && code >= 0) ChangeFrequency(code);
    if (CommandStatus == 1) {
        period_date_type from;
        period_date_type to;
        ReadPeriodRangeOption(MakeKey8("FOR"), MakeKey8("TO"), from, to);
        // A start year of 0 means that no range was typed. The range is read after the frequency
        // change, so it is taken under the new frequency.
        if (CommandStatus == 1 && from.year != 0) ChangePeriod(from, to);
    }
    bool closed = false;
    if (CommandStatus == 1) AcceptSymbol('>', closed);
    std::uint8_t ignored = CmdEXEC;
    SwitchCommandClass(previous, ignored);
    const session_type& s = Settings.session;
    if (CommandStatus == 1 &&
        static_cast<std::int64_t>(s.last_period) - s.first_period + 1 >= MaxSessionPeriods) {
        ReportCommandError("BADTPER");
    }
    // True means that the ">" followed at once and the block held no other options.
    return closed;
}

// Reads the block in rounds. Each round offers the pending word to the command's own options, then
// takes it as a class name, then tries GLOBAL, so a word known to both the command and GLOBAL goes
// to the command. Settings changed here last until RestoreSessionSettings.
void ParseCommandOptions() {
    Settings.options_being_parsed = true;
    BlockClosed = false;
    BlockGiven = false;
    if (CommandStatus == 1 && OpenOptionBlock()) {
        BlockGiven = true;
        const std::int32_t prompt = Keywords.PROMPT;
        Keywords.PROMPT = -1;  // nothing in a block prompts
        BlockClosed = ReadPeriodOverride();
        if (!BlockClosed && CommandStatus == 1) {
            const std::uint8_t own = CommandLoop.current_code;
            int idle_passes = 0;
            while (!BlockEnds()) {
                // Stops at the first word the command does not know; that word is still pending
                // for the steps below.
                bool consumed = ParseClassOptions(own);
                if (BlockEnds()) break;
                if (tokenBuffer.kind == TokWord && !IsGlobalWord()) {
                    std::uint8_t code = CmdEXEC;
                    ReadCommandClassOption(MakeKey8("TARGET"), code, false);
                    if (CommandStatus != 1) break;
                    // CmdEXEC is the starting value and means that the word named no class.
                    if (code != CmdEXEC) {
                        consumed = true;
                        if (code >= ClassGLOBAL) {
                            // The options after a class name belong to that class until one does
                            // not fit. The class is marked as changed even if none followed.
                            ParseClassOptions(code);
                            MarkSettingsChanged(code);
                        } else if (code != own) {
                            ReportCommandError("OPTCMND");
                            break;
                        }
                    }
                }
                if (BlockEnds()) break;
                // GLOBAL's words have to be active while its options are matched; the command's
                // own class is put back at the end of the round.
                ActivateCommandClass(ClassGLOBAL);
                // The word GLOBAL itself is optional: it is skipped, and its options are tried
                // either way.
                if (IsGlobalWord()) {
                    tokenBuffer.kind = TokNone;
                    consumed = true;
                }
                // One pass only, so that the command's own options get the first look at the next
                // word.
                if (!BlockEnds() && SettingsPass(ClassGLOBAL, RequestOptions)) {
                    MarkSettingsChanged(ClassGLOBAL);
                    consumed = true;
                }
                ActivateCommandClass(own);
                if (consumed) {
                    idle_passes = 0;
                } else if (++idle_passes == 2) {
                    // Two rounds in a row that take nothing mean that the word belongs to no
                    // option. Any progress sets the count back to 0, so the loop cannot run on
                    // without consuming.
                    ReportCommandError("OPTION");
                    break;
                }
            }
            // A block that ends with another class's options has left that class's words
            // active; the command's own words read what follows the block.
            ActivateCommandClass(own);
        }
        // The breaks out of the loop also lead here, so the prompt level comes back after an error
        // as well.
        Keywords.PROMPT = prompt;
    }
    // After a failure nothing is put into force, but changed_mask keeps its bits, so
    // RestoreSessionSettings still takes the changed values back.
    if (CommandStatus == 1) ApplyChangedSettings();
    Settings.options_being_parsed = false;
}

bool OptionBlockGiven() {
    return BlockGiven;
}

}  // namespace quorin
