// What every invoke object shares, part one: parameters of the form key=value read out of a
// request text, comma lists, the file search of every command that takes an existing file,
// path pieces, number, name and date conversions, and the placement of forms. Plain functions
// of text and numbers: none keeps state, none fails to its caller (each gives its failure
// value instead).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::ui {
class Form;
}

namespace quorin::invoke {

// The value written for a missing observation; any value of this magnitude or more is missing.
inline constexpr double kMissingValue = 1.0e15;

// ---- parameters

// The value of `key` in `text`: the key is found at the start of the text or after a blank,
// followed (blanks allowed) by "="; the value is a double-quoted or single-quoted text, or a
// run of characters up to the next blank. Keys are compared without regard to case; only the
// text before its first NUL is read; the first occurrence wins. Empty when absent.
std::string FindParameterValue(std::string_view key, std::string_view text);
// The value, or `default_value` when it is empty.
std::string GetParameter(std::string_view key, std::string_view text,
                         const std::string& default_value);
// The value as a 16-bit integer (a fraction rounded half to even); the default when the value
// is empty, not a number or out of range.
std::int16_t GetIntegerParameter(std::string_view key, std::string_view text,
                                 std::int16_t default_value);
// 0 F FALSE N NO OFF are false, 1 T TRUE Y YES ON true, another number is true unless it is 0;
// the default for an empty value or any other text.
bool GetBooleanParameter(std::string_view key, std::string_view text, bool default_value);

// ---- texts and lists

std::string TextBeforeNul(std::string_view text);
// TextBeforeNul, then every backslash a line break (CR LF).
std::string ExpandLineBreaks(std::string_view text);
// Items are separated by commas outside parentheses; blank text has none.
int ListItemCount(std::string_view list);
// Item n (from 1), trimmed; empty beyond the last.
std::string ListItemAt(int n, std::string_view list);
// True when the engine's answer starts with NULL (any case, before a NUL).
bool IsNullReply(std::string_view answer);
std::string ApostrophesToBlanks(std::string text);

// ---- files and paths ('/' and '\' are both separators)

// True when the file exists and is not empty.
bool FileHasData(const std::string& path);
// True when the name holds ':', '\' or '/'.
bool HasFolderPart(std::string_view name);
// Trimmed, one pair of matching outer quotes removed, a separator appended when missing;
// empty for blank text or empty quotes.
std::string FolderWithSlash(std::string_view folder);
// The full name of an existing, non-empty file: the name itself (in the current folder when it
// has no folder part), else in the profile's work folder, this library's folder, the profile
// path of the name, and the folders of PATH and APATH in order. Empty when none.
std::string SearchFile(const std::string& name);
// The text up to and including the later of the first ':' and the last separator, and after it.
std::string PathFolder(std::string_view path);
std::string PathFileName(std::string_view path);
// The upper-case text after the last '.'; empty without one or when it ends the path.
std::string PathExtension(std::string_view path);
bool DeleteFileQuietly(const std::string& path);

// ---- numbers, names and dates

// A 16-bit integer (a fraction rounded half to even); 0 when not a number or out of range.
std::int16_t TextToInteger(std::string_view text);
// Digits give their number; A..Z 1..26; two letters 26 x first + second (AA 27, ZZ 702); else 0.
int ColumnNumber(std::string_view column);
// 1..26 give A..Z; above 26 the decimal digits.
std::string ColumnLetter(int column);
// Not empty, not a number, and only letters, digits and @ $ % & _ : .
bool IsValidName(std::string_view text);
// Only digits, E, '.', '+', '-' and blanks, with a digit, a '.' and an E, the last '.' before
// the last E.
bool IsScientificText(std::string_view text);
// A cell value as a number, read with '.' as the decimal point whatever the locale, or else
// with the locale's decimal sign; the missing value for an empty text or one that is not a
// number.
double TextToValue(std::string_view text);
// "NA" for a missing value; else fixed with `decimals` places (none for 0 or less).
std::string FormatValue(double value, int decimals);
bool IsMissingValue(double value);
// A: the year; else year, letter and subperiod (1990Q1, 1990M12). A year below 1900 counts
// from 1900. Empty on failure.
std::string PeriodText(char letter, std::int32_t period);
// The first day of the period as m/d/yyyy (D and W from year x 10000 + month x 100 + day, T
// by ten-day part); PeriodText for another letter; empty on failure.
std::string PeriodDate(char letter, std::int32_t period);
std::string DailyDate(std::int32_t period);
std::string TenDayDate(std::int32_t period);
// PeriodText, or PeriodDate when `calendar` is set or the letter is D or W.
std::string PeriodToText(char letter, std::int32_t period, bool calendar);

// ---- forms and messages

// Left at half and top at a quarter of the free screen width and height.
void PlaceForm(ui::Form& form);
// An information box titled "QUORIN Windows".
void ShowInfo(const std::string& text);

}  // namespace quorin::invoke
