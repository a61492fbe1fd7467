// The typed option readers: each finds the option of a key through SeekOption, converts its
// value and consumes the tokens it used. An absent value leaves the default; a wrong one
// reports its key and, for a range error, restores the default. Nothing happens once the
// command has failed. Finding the option itself belongs to the scanner interface (options.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/dates.h"
#include "kernel/engine_types.h"
#include "kernel/options.h"
#include "kernel/texts.h"

namespace quorin {

struct target_node;

// An integer, "-" followed by an integer, or "*" (32767 when that is the maximum, otherwise
// SURPRISE). Out of range: BADVALUE naming the option, and the default.
void ReadIntegerOption(const Key8& key, std::int32_t& variable, std::int32_t default_value,
                       std::int32_t minimum, std::int32_t maximum);
void ReadCardinalOption(const Key8& key, std::uint32_t& variable, std::uint32_t default_value,
                        std::uint32_t minimum, std::uint32_t maximum);
// An integer or real, optionally after "-" (SURPRISE when no number follows it).
void ReadRealOption(const Key8& key, double& variable, double default_value, double minimum,
                    double maximum);
// As ReadRealOption, the value truncated toward zero.
void ReadRoundedOption(const Key8& key, std::int32_t& variable, std::int32_t default_value,
                       std::int32_t minimum, std::int32_t maximum);
// A word; blank when absent (MISSNAME when required).
void ReadName16Option(const Key8& key, Name16& name, bool required);
// The first 8 characters of a word; LONGKEY for a longer word.
void ReadName8Option(const Key8& key, Key8& name, bool required);
// A quoted text; none when absent.
void ReadTextOption(const Key8& key, text_type& text);
// The same, and a quoted text standing in the option's place fills it without its word (the
// label and source text of SERIES, the caption of FUNCTION, as DUMP writes them).
void ReadTextOptionByPlace(const Key8& key, text_type& text);
// A word or bank:name; absent: a blank name with the no-bank flag (MISSOBJT when required).
void ReadObjectNameOption(const Key8& key, object_name_type& name, bool required);
// An object name added as a target of the command; MISSOBJT when absent.
void ReadObjectOption(const Key8& key, std::uint8_t type, bool must_exist, bool read_only,
                      target_node*& target);
// A year, a date or TODAY, with an optional "+" or "-" period offset; not validated.
void ReadDateValue(const Key8& key, period_date_type& date, bool& found);
// A date validated as the first or last day of its period, its offset applied.
void ReadDateOption(const Key8& key, period_date_type& date, const period_date_type& default_date,
                    bool first_day);
// A from date (first day) and a to date (last day; the from date when absent); both the
// null date when there is no from date.
void ReadPeriodRangeOption(const Key8& from_key, const Key8& to_key, period_date_type& from,
                           period_date_type& to);
// A one-character word or a punctuation character.
void ReadCharOption(const Key8& key, char& c, char default_value);
// A word, file name or quoted text in file-name mode; absent: an empty name in the current
// folder (MISSFILE when required), and the token is scanned again normally.
void ReadFilenameOption(const Key8& key, filename& name, const Key8& default_extension,
                        bool required);
// The same; the folder and the last two arguments are not used.
void ReadFilenameOptionEx(const Key8& key, filename& name, std::string_view directory,
                          const Key8& default_extension, bool required, int unused1, int unused2);
// An object type word (whole) as its even type code 0..30.
void ReadObjectTypeOption(const Key8& key, std::uint8_t& type, std::uint8_t default_type);
// The mask of a word typed with at least 3 characters.
void ReadKeywordValue(const Key8& key, abbreviation_mask& mask, bool& found);
// Collapse method 0..8; absent: the GLOBAL CONVERT setting for PRINT, else EMPTY. ABBREV.
void ReadCollapseOption(const Key8& key, std::uint8_t& method);
// Interpolation method 0..7; absent: EMPTY. ABBREV.
void ReadInterpolateOption(const Key8& key, std::uint8_t& method);
// Weekday 0 (SUNDAY)..6; absent: the CALENDAR WEEKEND (MISSDAY when required). ABBREV.
void ReadWeekdayOption(const Key8& key, std::uint8_t& day, bool required);
// 1 (JAN) or 2 (FEB); absent: the CALENDAR MONTHEND. ABBREV.
void ReadBimonthStartOption(const Key8& key, std::uint8_t& month);
// A list of weekdays and ranges (MONDAY - FRIDAY, SATURDAY) separated by ","; the first day
// is found through first_key, a day after "," is taken as it stands. At the end of a line
// the yes/no option of more_key decides whether the list goes on. None given: the LIVEDAYS
// setting (MISSDAY when required); fewer than two days is BADLIVE; NOCOMMA.
void ReadDaysOption(const Key8& first_key, const Key8& last_key, const Key8& more_key,
                    weekday_mask_type& days, bool required);
// A frequency word (with its weekday, day list, anchor date or start month) or a periodic
// count 1..99, as its numeric code; option key "FREQ". BADFREQ.
void ReadFrequencyOption(std::int32_t& code, std::int32_t default_code);
// As ReadFrequencyOption; with integers refused, a number is left for the caller.
void ReadFrequencyWord(std::int32_t& code, std::int32_t default_code, bool allow_integer);
// A command or class word: its code, its class activated; 37 when absent (OPTION when
// required, and then the next line is read at the end of a line). QUERY and SET are
// OPTINVAL.
void ReadCommandClassOption(const Key8& key, std::uint8_t& code, bool required);
// BADVALUE with the word of the current option slot as its insertion, for a caller that
// checks a value's range itself. Without a message text the key stands on its own line,
// so the word gets a line of its own too.
void ReportBadValue();
// 0 to read another list item, 1 at the end of the list (TOOMANY past the limit).
int MoreItems(const Key8& key, int count, int limit);

}  // namespace quorin
