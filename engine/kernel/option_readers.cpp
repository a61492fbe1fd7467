// The typed option readers: numbers, names, texts, object names, dates and periods, file
// names, keyword values (methods, weekdays, months), day lists, frequencies and command
// classes. Each builds on SeekOption and consumes only the tokens it used.
#include "kernel/option_readers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/session.h"

namespace quorin {

namespace {

// Place in the keyword table of the one word that ReadDateValue takes for the current date. It is
// compared whole, so no abbreviation of it is accepted.
constexpr int KwToday = KwAnswers + 8;

// Only the kind is cleared: the word, number or date of the token stays in tokenBuffer until the
// next scan. No new token is fetched here, which leaves the caller free to change the scanning
// mode first.
void Consume() {
    tokenBuffer.kind = TokNone;
}

// The token after the one just consumed.
void ReadNext() {
    // An unconsumed token is kept, so calling this twice in a row loses nothing. After an error
    // nothing more is scanned.
    if (tokenBuffer.kind == TokNone && CommandStatus == 1) NextToken();
}

// Length of the word as typed, held to the 16 characters a name has room for, so that it can serve
// as a mask length.
int TypedLength() {
    return std::clamp(Scanner.word_length, 0, 16);
}

template <typename T>
bool InRange(T value, T minimum, T maximum) {
    // Both ends belong to the range.
    return !(value < minimum) && !(maximum < value);
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t Clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// Counts the words of a table that the typed mask matches; index is the first of them.
int CountMatches(const Name16* words, int count, const abbreviation_mask& mask, int& index) {
    int matches = 0;
    // Stays -1 when nothing matches, so callers look at the returned count before they use index.
    index = -1;
    for (int i = 0; i < count; ++i) {
        if (MatchMasked(tokenBuffer.word, words[i], mask)) {
            if (matches == 0) index = i;
            ++matches;
        }
    }
    return matches;
}

// The keyword-value rule: exactly one table word matches (the word is consumed), more than
// one is ABBREV, none leaves the token. found tells whether a word was taken.
void ReadTableWord(const Key8& key, const Name16* words, int count, int& index, bool& found) {
    found = false;
    abbreviation_mask mask{};
    bool typed = false;
    ReadKeywordValue(key, mask, typed);
    // A word of fewer than three characters also ends here. It is not consumed, and index keeps
    // the value the caller gave it.
    if (!typed) return;
    int first = -1;
    int matches = CountMatches(words, count, mask, first);
    if (matches > 1) {
        // The ambiguous word is left unconsumed and found stays false, so callers fall back on
        // their default while CommandStatus carries the error.
        ReportCommandError("ABBREV");
    } else if (matches == 1) {
        index = first;
        found = true;
        Consume();
    }
}

// Validates a date as the first or last day of its period and folds its offset in.
void FinishDate(period_date_type& date, bool first_day) {
    ValidateDate(date, first_day);
    // Without an offset the validated date stands as it is. Otherwise it goes through its period
    // number and back, and the offset is then cleared so that a later conversion cannot count it a
    // second time.
    if (CommandStatus != 1 || date.offset == 0) return;
    const std::int32_t period = DateToPeriod(date, first_day);
    PeriodToDate(period, first_day, date);
    date.offset = 0;
}

// The seven weekday words stand together in the table, so index is the day number, 0 for SUNDAY to
// 6 for SATURDAY. day is left alone when no word was taken.
void ReadWeekdayWord(const Key8& key, std::uint8_t& day, bool& found) {
    int index = 0;
    ReadTableWord(key, &Keywords.keyword_table[KwWeekdays], 7, index, found);
    if (found) day = static_cast<std::uint8_t>(index);
}

// A weekday that a "," has tied to the list: the word after it, whatever option words say.
void ReadListedWeekday(std::uint8_t& day, bool& found) {
    found = false;
    ReadNext();
    // The token is tested directly instead of through SeekOption. The limit of three characters is
    // the same as in ReadKeywordValue, so a day is abbreviated alike in both places.
    if (CommandStatus != 1 || tokenBuffer.kind != TokWord || TypedLength() < 3) return;
    int index = 0;
    const int matches =
        CountMatches(&Keywords.keyword_table[KwWeekdays], 7, TypedWordMask(TypedLength()), index);
    if (matches > 1) {
        ReportCommandError("ABBREV");
    } else if (matches == 1) {
        day = static_cast<std::uint8_t>(index);
        found = true;
        Consume();
    }
}

// Sets first..last, wrapping past SATURDAY to SUNDAY.
void SetDayRange(weekday_mask_type& days, std::uint8_t first, std::uint8_t last) {
    // First 5 and last 1 set days 5, 6, 0 and 1; equal ends set a single day. Days set by earlier
    // ranges stay set, and guard ends the loop after one full week.
    for (int d = first % 7, guard = 0; guard < 7; d = (d + 1) % 7, ++guard) {
        days[d] = 1;
        if (d == last % 7) break;
    }
}

// Fetches the next token if the last one was consumed, and leaves it in place for the next reader.
bool AtLineEnd() {
    ReadNext();
    return tokenBuffer.kind == TokEndLine;
}

// Day 0 goes to bit 6 and day 6 to bit 0. Monday to Friday, days 1 to 5, give 32 + 16 + 8 + 4 + 2
// = 62, and a full week gives 127.
std::int32_t DayBits(const weekday_mask_type& days) {
    std::int32_t bits = 0;
    for (int i = 0; i < 7; ++i) {
        if (days[i] != 0) bits |= 1 << (6 - i);
    }
    return bits;
}

}  // namespace

void ReadIntegerOption(const Key8& key, std::int32_t& variable, std::int32_t default_value,
                       std::int32_t minimum, std::int32_t maximum) {
    // The default is stored first, so each early return below, with or without an error, leaves it
    // in variable.
    variable = default_value;
    bool found = false;
    SeekOption(key, KindSet({TokInteger, TokMinus, TokStar}), found);
    if (!found) return;
    std::int64_t value = default_value;
    switch (tokenBuffer.kind) {
        case TokStar:
            // The star stands for 32767 and is accepted only by options whose maximum is exactly
            // that; elsewhere it is an error.
            if (maximum != 32767) {
                ReportCommandError("SURPRISE");
                return;
            }
            Consume();
            value = 32767;
            break;
        case TokMinus:
            Consume();
            ReadNext();
            if (tokenBuffer.kind == TokInteger) {
                // Widened before the sign is changed, so the negation cannot overflow 32 bits.
                value = -static_cast<std::int64_t>(tokenBuffer.integer);
                Consume();
            } else {
                // A minus with no integer after it negates the default: a default of 5 gives -5.
                // The token after the minus is left for the next reader, and the result must still
                // pass the range check below.
                value = -static_cast<std::int64_t>(default_value);
            }
            break;
        case TokInteger:
            value = tokenBuffer.integer;
            Consume();
            break;
        default:
            return;
    }
    // Scanning the token after a minus can fail, and then variable keeps the default.
    if (CommandStatus != 1) return;
    if (!InRange<std::int64_t>(value, minimum, maximum)) {
        ReportBadValue();
        return;
    }
    variable = static_cast<std::int32_t>(value);
}

void ReadCardinalOption(const Key8& key, std::uint32_t& variable, std::uint32_t default_value,
                        std::uint32_t minimum, std::uint32_t maximum) {
    variable = default_value;
    bool found = false;
    SeekOption(key, KindSet({TokInteger}), found);
    if (!found || tokenBuffer.kind != TokInteger) return;
    // Compared in 64 bits, so a maximum above 2147483647 does not turn negative. A minus is not
    // among the accepted kinds, so no negative number can be written here.
    const std::int64_t value = tokenBuffer.integer;
    Consume();
    if (!InRange<std::int64_t>(value, minimum, maximum)) {
        ReportBadValue();
        return;
    }
    variable = static_cast<std::uint32_t>(value);
}

void ReadRealOption(const Key8& key, double& variable, double default_value, double minimum,
                    double maximum) {
    variable = default_value;
    bool found = false;
    SeekOption(key, KindSet({TokInteger, TokReal, TokMinus}), found);
    if (!found) return;
    bool negative = false;
    if (tokenBuffer.kind == TokMinus) {
        Consume();
        ReadNext();
        negative = true;
    }
    double value = 0.0;
    if (tokenBuffer.kind == TokInteger) {
        value = tokenBuffer.integer;
    } else if (tokenBuffer.kind == TokReal) {
        value = tokenBuffer.real;
    } else {
        // Once the minus is consumed a number has to follow. Unlike ReadIntegerOption, this reader
        // does not take a lone minus for the negated default.
        if (negative) ReportCommandError("SURPRISE");
        return;
    }
    Consume();
    if (negative) value = -value;
    if (!InRange(value, minimum, maximum)) {
        ReportBadValue();
        return;
    }
    variable = value;
}

void ReadRoundedOption(const Key8& key, std::int32_t& variable, std::int32_t default_value,
                       std::int32_t minimum, std::int32_t maximum) {
    // The range is checked before the fraction is cut: with a maximum of 10, 10.5 is refused
    // instead of becoming 10. Cutting goes toward zero, so 2.9 gives 2 and -2.9 gives -2.
    double value = default_value;
    ReadRealOption(key, value, default_value, minimum, maximum);
    // The range check has kept the value within 32 bits.
    variable = static_cast<std::int32_t>(std::trunc(value));
}

void ReadName16Option(const Key8& key, Name16& name, bool required) {
    name = BlankName16;
    bool found = false;
    SeekOption(key, KindSet({TokWord}), found);
    if (found && tokenBuffer.kind == TokWord) {
        name = tokenBuffer.word;
        Consume();
        return;
    }
    // Reported only when nothing else has gone wrong, so that an earlier error is not followed by
    // a second one about the missing name.
    if (required && CommandStatus == 1) ReportCommandError("MISSNAME");
}

void ReadName8Option(const Key8& key, Key8& name, bool required) {
    name = BlankKey8;
    bool found = false;
    SeekOption(key, KindSet({TokWord}), found);
    if (found && tokenBuffer.kind == TokWord) {
        // A name of more than 8 characters is refused instead of being cut, since two long names
        // could otherwise end up as the same key.
        if (Scanner.word_length > 8) {
            ReportCommandError("LONGKEY");
            return;
        }
        std::copy_n(tokenBuffer.word.begin(), name.size(), name.begin());
        Consume();
        return;
    }
    if (required && CommandStatus == 1) ReportCommandError("MISSNAME");
}

void ReadTextOption(const Key8& key, text_type& text) {
    text = nullptr;
    bool found = false;
    SeekOption(key, KindSet({TokQuoted}), found);
    if (!found || tokenBuffer.kind != TokQuoted) return;
    text = tokenBuffer.quoted;
    Consume();
}

void ReadTextOptionByPlace(const Key8& key, text_type& text) {
    ReadTextOption(key, text);
    // When the option was not found, a quoted text standing next in the command is taken without
    // its option word. Any other token is left where it is.
    if (text != nullptr || CommandStatus != 1 || tokenBuffer.kind != TokQuoted) return;
    text = tokenBuffer.quoted;
    Consume();
}

void ReadObjectNameOption(const Key8& key, object_name_type& name, bool required) {
    name = BlankObjectName;
    // Set for a plain word and for a missing name as well; only a qualified reference clears it.
    name.no_bank = 1;
    bool found = false;
    SeekOption(key, KindSet({TokWord, TokQualified}), found);
    if (found && tokenBuffer.kind == TokQualified) {
        name.bank = tokenBuffer.bank;
        name.name = tokenBuffer.word;
        name.version = tokenBuffer.version;
        name.no_bank = 0;
        Consume();
        return;
    }
    if (found && tokenBuffer.kind == TokWord) {
        name.name = tokenBuffer.word;
        // The buffer may still hold the bank and version of an earlier qualified name. They are
        // blanked so that they cannot be read as belonging to this word.
        tokenBuffer.bank = BlankName16;
        tokenBuffer.version = BlankName16;
        Consume();
        return;
    }
    if (required && CommandStatus == 1) ReportCommandError("MISSOBJT");
}

void ReadObjectOption(const Key8& key, std::uint8_t type, bool must_exist, bool read_only,
                      target_node*& target) {
    target = nullptr;
    object_name_type name;
    ReadObjectNameOption(key, name, true);
    if (CommandStatus != 1) return;
    // AddTargetOfCommand works from the reference last read, so the parts of the name are put back
    // into the token buffer before the call.
    tokenBuffer.bank = name.bank;
    tokenBuffer.word = name.name;
    tokenBuffer.version = name.version;
    AddTargetOfCommand(type, must_exist, read_only, target);
    // A series that is read uses at least lag 0. The unset pair 8000 and -8000 becomes 0 and 0,
    // while -4 to -1 becomes -4 to 0; lags noted by earlier requests are widened, never narrowed.
    if (target != nullptr && type == ObjectTypeSeries && read_only) {
        target->lag_high = std::max<std::int16_t>(target->lag_high, 0);
        target->lag_low = std::min<std::int16_t>(target->lag_low, 0);
    }
}

// Reads a year, a full date or the word for the current date, then an optional signed offset. The
// offset is only stored: FinishDate applies it once the caller has chosen the first or last day of
// the period.
void ReadDateValue(const Key8& key, period_date_type& date, bool& found) {
    found = false;
    SeekOption(key, KindSet({TokInteger, TokDate, TokWord}), found);
    if (!found) return;
    switch (tokenBuffer.kind) {
        case TokInteger: {
            const std::int64_t written = tokenBuffer.integer;
            date = period_date_type{};
            // Years are kept counted from 1900, so 1985 and 85 both give 85, and 2005 gives 105.
            // Clamping keeps a very large number from wrapping into a plausible year.
            date.year = Clamp16(written > 1900 ? written - 1900 : written);
            date.kind = CalendarDateKind;
            Consume();
            if (date.year == 0) {
                ReportCommandError("BADDATE");
                found = false;
                return;
            }
            break;
        }
        case TokDate:
            date = tokenBuffer.date;
            Consume();
            break;
        case TokWord:
            // Any other word is no date. It stays unconsumed, because it may be the next option of
            // the command.
            if (tokenBuffer.word != Keywords.keyword_table[KwToday]) {
                found = false;
                return;
            }
            date = Today.date;
            Consume();
            break;
        default:
            found = false;
            return;
    }
    ReadNext();
    if (tokenBuffer.kind != TokPlus && tokenBuffer.kind != TokMinus) return;
    const bool minus = tokenBuffer.kind == TokMinus;
    Consume();
    ReadNext();
    if (tokenBuffer.kind != TokInteger) {
        // The sign has already been used up, so the token after it is marked invalid instead of
        // being left to pass for something of its own. found stays true, as the date itself was
        // read.
        tokenBuffer.kind = TokInvalid;
        return;
    }
    const std::int64_t offset = tokenBuffer.integer;
    date.offset = Clamp16(minus ? -offset : offset);
    Consume();
}

void ReadDateOption(const Key8& key, period_date_type& date, const period_date_type& default_date,
                    bool first_day) {
    bool found = false;
    ReadDateValue(key, date, found);
    if (!found || CommandStatus != 1) {
        date = default_date;
        return;
    }
    FinishDate(date, first_day);
    // Validation can fail after the date was read, so the default is put back here too. The
    // default is handed over as given, without passing through FinishDate.
    if (CommandStatus != 1) date = default_date;
}

void ReadPeriodRangeOption(const Key8& from_key, const Key8& to_key, period_date_type& from,
                           period_date_type& to) {
    from = NullDate;
    to = NullDate;
    bool found = false;
    ReadDateValue(from_key, from, found);
    if (!found || CommandStatus != 1) {
        // With no first date the second is not looked for, and both come back as NullDate.
        from = NullDate;
        return;
    }
    ReadDateValue(to_key, to, found);
    if (CommandStatus != 1) return;
    // Copied before either date is finished, so a single date covers its whole period: a year
    // alone runs from its first day to its last, and an offset moves both ends.
    if (!found) to = from;
    FinishDate(from, true);
    FinishDate(to, false);
}

void ReadCharOption(const Key8& key, char& c, char default_value) {
    c = default_value;
    bool found = false;
    TokenKindSet allowed = KindSet({TokWord, TokPunct});
    // Accepts each symbol kind from TokEquals to TokRBracket, which relies on those kinds being
    // numbered without a gap in the token list.
    for (int k = TokEquals; k <= TokRBracket; ++k)
        allowed |= KindSet({k});
    SeekOption(key, allowed, found);
    if (!found) return;
    if (tokenBuffer.kind == TokWord) {
        // A longer word is not a character value; it is left for the next reader and c keeps the
        // default.
        if (Scanner.word_length != 1) return;
        c = tokenBuffer.word[0];
    } else if (KindIn(allowed, tokenBuffer.kind)) {
        c = tokenBuffer.punctuation;
    } else {
        return;
    }
    Consume();
}

namespace {

// A token that file-name mode would read differently: rescanned from its characters.
bool RescanInFilenameMode(std::uint8_t kind) {
    return kind != TokNone && kind != TokQuoted && kind != TokEndLine && kind != TokEndCommand;
}

}  // namespace

void ReadFilenameOption(const Key8& key, filename& name, const Key8& default_extension,
                        bool required) {
    name = filename{};
    // Set before any return, so the name carries its option key even when no file name is read.
    name.key = key;
    if (CommandStatus != 1) return;
    // The waiting token was scanned by the ordinary rules. It has to be pushed back before the
    // mode changes, so that its characters are read again as part of a file name.
    if (RescanInFilenameMode(tokenBuffer.kind)) PushBackToken();
    SetFilenameMode(true);
    bool found = false;
    SeekOption(key, KindSet({TokWord, TokFilename, TokQuoted}), found);
    if (found && CommandStatus == 1 &&
        KindIn(KindSet({TokWord, TokFilename, TokQuoted}), tokenBuffer.kind)) {
        TokenToFilename(name, default_extension);
    } else {
        found = false;
    }
    SetFilenameMode(false);
    if (found) return;
    // The reverse of the step above: a token not taken was scanned in file-name mode, so it is
    // pushed back after the mode is off and read again by the ordinary rules.
    if (CommandStatus == 1 && RescanInFilenameMode(tokenBuffer.kind)) PushBackToken();
    if (required && CommandStatus == 1) ReportCommandError("MISSFILE");
}

void ReadFilenameOptionEx(const Key8& key, filename& name, std::string_view,
                          const Key8& default_extension, bool required, int, int) {
    ReadFilenameOption(key, name, default_extension, required);
}

void ReadObjectTypeOption(const Key8& key, std::uint8_t& type, std::uint8_t default_type) {
    type = default_type;
    bool found = false;
    SeekOption(key, KindSet({TokWord}), found);
    if (!found || tokenBuffer.kind != TokWord) return;
    // Object types have even codes, hence the step of 2. The word must equal a type name in full;
    // an unknown one is left unconsumed and the default holds.
    for (std::uint8_t code = 0; code <= 30; code += 2) {
        if (tokenBuffer.word == Keywords.object_type_names[code]) {
            type = code;
            Consume();
            return;
        }
    }
}

void ReadKeywordValue(const Key8& key, abbreviation_mask& mask, bool& found) {
    mask = abbreviation_mask{};
    found = false;
    bool seen = false;
    SeekOption(key, KindSet({TokWord}), seen);
    // Three characters are the least that count as a keyword value. The word is not consumed here:
    // the caller does that once the mask has matched a word of its table.
    if (!seen || tokenBuffer.kind != TokWord || TypedLength() < 3) return;
    mask = TypedWordMask(TypedLength());
    found = true;
}

void ReadCollapseOption(const Key8& key, std::uint8_t& method) {
    // PRINT starts from the method set in the calendar, every other command from the empty one.
    method = CommandLoop.current_code == CmdPRINT ? Dates.calendar.COLLAPSE
                                                  : std::uint8_t{CollapseEMPTY};
    int index = method;
    bool found = false;
    ReadTableWord(key, &Keywords.keyword_table[KwCollapse], 9, index, found);
    if (found) method = static_cast<std::uint8_t>(index);
}

void ReadInterpolateOption(const Key8& key, std::uint8_t& method) {
    method = InterpolEMPTY;
    int index = method;
    bool found = false;
    ReadTableWord(key, Keywords.interpolation_names.data(), InterpolationCount, index, found);
    if (found) method = static_cast<std::uint8_t>(index);
}

void ReadWeekdayOption(const Key8& key, std::uint8_t& day, bool required) {
    // The remainder turns a calendar value of 7 into 0, the number of SUNDAY. This default stays
    // in day even when MISSDAY is reported.
    day = static_cast<std::uint8_t>(Dates.calendar.WEEKEND % 7);
    bool found = false;
    ReadWeekdayWord(key, day, found);
    if (!found && required && CommandStatus == 1) ReportCommandError("MISSDAY");
}

void ReadBimonthStartOption(const Key8& key, std::uint8_t& month) {
    month = Dates.calendar.MONTHEND;
    int index = 0;
    bool found = false;
    // Only January and February can end the first period of a year.
    ReadTableWord(key, &Keywords.keyword_table[KwMonths], 2, index, found);
    // Table places start at 0 and months at 1, so the first word gives month 1 and the second
    // month 2.
    if (found) month = static_cast<std::uint8_t>(index + 1);
}

// Collects single days and ranges parted by commas: MON-WED, FRI sets days 1, 2, 3 and 5. Each
// pass reads one range, then notes whether a comma followed and whether the list goes on in the
// same line.
void ReadDaysOption(const Key8& first_key, const Key8& last_key, const Key8& more_key,
                    weekday_mask_type& days, bool required) {
    days = weekday_mask_type{};
    bool any = false;
    bool separated = true;  // a "," came before the next range
    bool listed = false;    // the "," is in the line: the next range follows it
    while (CommandStatus == 1) {
        std::uint8_t first = 0;
        bool found = false;
        if (listed) {
            ReadListedWeekday(first, found);
        } else {
            ReadWeekdayWord(first_key, first, found);
        }
        listed = false;
        if (CommandStatus != 1) break;
        if (!found) {
            // At the end of a line the user is asked whether more days follow, but only after at
            // least one has been read. Any other token simply ends the list and is left alone.
            if (any && tokenBuffer.kind == TokEndLine) {
                bool more = false;
                ReadYesNoOption(more_key, more, false);
                if (more && CommandStatus == 1) {
                    separated = true;  // a new line separates as a "," does
                    continue;
                }
            }
            break;
        }
        // Another day was found although no comma came after the previous range.
        if (!separated) {
            ReportCommandError("NOCOMMA");
            break;
        }
        // Without a "-" the range is a single day.
        std::uint8_t last = first;
        bool range = false;
        AcceptSymbol('-', range);
        if (range) {
            ReadWeekdayWord(last_key, last, found);
            if (!found) {
                if (CommandStatus == 1) ReportCommandError("MISSDAY");
                break;
            }
        }
        SetDayRange(days, first, last);
        any = true;
        AcceptSymbol(',', separated);
        // A comma that ends the line leaves listed false, so the next range is sought through
        // first_key as at the start, not taken from the word right behind the comma.
        listed = separated && CommandStatus == 1 && !AtLineEnd();
    }
    if (CommandStatus != 1) return;
    if (any) {
        // A typed list must hold at least two different days, so MON-MON is refused. Counting
        // works because SetDayRange writes nothing but 1.
        if (std::count(days.begin(), days.end(), std::uint8_t{1}) < 2)
            ReportCommandError("BADLIVE");
        return;
    }
    // Nothing was typed: the live days of the calendar are handed back, even when the option is
    // required and MISSDAY is reported.
    days = Dates.calendar.LIVEDAYS;
    if (required) ReportCommandError("MISSDAY");
}

// Turns a frequency into one number: a plain count of 1 to 99 stands for itself, sets of weekdays
// start at 400, lunar ones at 900, and bimonthly ones are 700 or 701 for the two months that can
// be typed. Words that need more detail read their own options before the code is formed.
void ReadFrequencyWord(std::int32_t& code, std::int32_t default_code, bool allow_integer) {
    code = default_code;
    const Key8 key = MakeKey8("FREQ");
    bool found = false;
    SeekOption(key, allow_integer ? KindSet({TokWord, TokInteger}) : KindSet({TokWord}), found);
    if (!found) return;
    if (tokenBuffer.kind == TokInteger) {
        if (!allow_integer) return;
        const std::int32_t count = tokenBuffer.integer;
        if (count < 1 || count > 99) {
            ReportCommandError("BADFREQ");
            return;
        }
        code = count;
        Consume();
        return;
    }
    if (tokenBuffer.kind != TokWord || TypedLength() < 1) return;
    const abbreviation_mask mask = TypedWordMask(TypedLength());
    int kind = -1;
    // The first name that matches is taken and no ABBREV is raised. A single letter is therefore
    // enough, and the order of frequency_names decides between names that begin alike.
    for (int k = 0; k < FrequencyKinds; ++k) {
        if (MatchMasked(tokenBuffer.word, Keywords.frequency_names[k], mask)) {
            kind = k;
            break;
        }
    }
    // An unknown word is not consumed, and code keeps the default.
    if (kind < 0) return;
    Consume();
    switch (kind) {
        case FreqWEEKLY: {
            std::uint8_t day = 0;
            ReadWeekdayOption(MakeKey8("LASTDAY"), day, false);
            weekday_mask_type days{};
            // Exactly one day is set, the one that ends the week: Friday, day 5, has bit value 2
            // and gives 402, Sunday gives 464.
            days[day % 7] = 1;
            code = 400 + DayBits(days);
            break;
        }
        case FreqDAILY: {
            weekday_mask_type days{};
            ReadDaysOption(MakeKey8("FIRSTDAY"), MakeKey8("LASTDAY"), MakeKey8("DAYS"), days,
                           false);
            // Monday to Friday give 462 and all seven days 527. When no days are typed, those of
            // the calendar are used.
            code = 400 + DayBits(days);
            break;
        }
        case FreqLUNAR: {
            period_date_type anchor;
            ReadDateOption(MakeKey8("ANYDATE"), anchor, Dates.calendar.MOONDATE, true);
            // The day number needs a calendar date, so an anchor of another kind is completed to
            // the first day of its period.
            if (anchor.kind != CalendarDateKind) CompleteDate(anchor, true);
            std::int32_t day_number = 0;
            std::uint8_t weekday = 0;
            DateToDayNumber(anchor, day_number, weekday);
            // The anchor counts only by its place in a 28-day cycle. Adding 28 before the second
            // remainder keeps days before the origin in 0 to 27: day -3 gives 25 and so code 925.
            code = 900 + ((day_number % 28) + 28) % 28;
            break;
        }
        case FreqBIMONTHLY: {
            std::uint8_t month = 0;
            ReadBimonthStartOption(MakeKey8("LASTMON"), month);
            code = 702 - month;
            break;
        }
        case FreqPERIODIC: {
            std::int32_t count = 0;
            // The default of 0 lies outside 1 to 99, so a count still 0 afterwards means that none
            // was typed.
            ReadIntegerOption(key, count, 0, 1, 99);
            if (CommandStatus == 1 && count == 0) ReportCommandError("BADFREQ");
            code = count;
            break;
        }
        default:
            code = FrequencyWordCodes[kind];
            break;
    }
    // An error in one of the nested options must not leave a half-formed code behind.
    if (CommandStatus != 1) code = default_code;
}

void ReadFrequencyOption(std::int32_t& code, std::int32_t default_code) {
    ReadFrequencyWord(code, default_code, true);
}

void ReadCommandClassOption(const Key8& key, std::uint8_t& code, bool required) {
    code = CmdEXEC;
    // A class that may be left out is not asked for on the next line (SET DEFAULTS).
    if (!required) {
        ReadNext();
        if (tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand) return;
    }
    bool is_word = false;
    PeekOptionWord(key, is_word);
    if (CommandStatus != 1) return;
    if (is_word) {
        std::uint8_t found_code = CmdEXEC;
        bool found = false;
        FindCommandCode(found_code, found);
        if (CommandStatus != 1) return;
        if (found) {
            // These two command classes exist as commands but cannot be named here. code is still
            // CmdEXEC when the error is reported.
            if (found_code == CmdQUERY || found_code == CmdSET) {
                ReportCommandError("OPTINVAL");
                return;
            }
            ActivateCommandClass(found_code);
            Consume();
            code = found_code;
            return;
        }
    }
    // Reached when no word was there or it named no command. An optional class then simply stays
    // CmdEXEC and the token is left.
    if (required) ReportCommandError("OPTION");
}

void ReportBadValue() {
    const Key8 key = MakeKey8("BADVALUE");
    ReportCommandError(key);
    // Noted right after the report, before the output calls below. When the message has an
    // insertion, the option word fills it and reporting the same key again carries the message on;
    // otherwise the line is ended here.
    const bool continues = CurrentMessage.key == key && CurrentMessage.insertions >= 1;
    Output.line.error_line = true;
    OutputOptionWord();
    if (continues) {
        ReportCommandError(key);
    } else {
        EndOutputLine();
    }
}

// Returns 0 when another item is to be read and 1 when the list ends, which includes any error.
// count is the number of items read so far.
int MoreItems(const Key8& key, int count, int limit) {
    if (CommandStatus != 1) return 1;
    bool comma = false;
    AcceptSymbol(',', comma);
    if (comma) {
        // With a limit of 3, a comma after the third item is an error, while a line that ends
        // there just closes the list without the question below.
        if (count < limit) return 0;
        ReportCommandError("TOOMANY");
        return 1;
    }
    if (CommandStatus == 1 && tokenBuffer.kind == TokEndLine && count < limit) {
        bool more = false;
        ReadYesNoOption(key, more, false);
        return more && CommandStatus == 1 ? 0 : 1;
    }
    return 1;
}

}  // namespace quorin
