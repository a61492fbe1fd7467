// The short codes that stand in a table's definition cells: the date and time stamps ("$D3",
// "$T2") that become today's date or the time when a table is printed, the date heading codes
// the engine fills with the dates of the columns, and the label codes it fills with facts about
// each row's series. This program only writes and reads these texts; the engine expands the
// heading and label codes when it fills a table.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::tables {

inline constexpr const char* DateStampError = "Error in $DATE";
inline constexpr const char* TimeStampError = "Error in $TIME";

// A moment as the stamps show it; the program's clock gives the local time, tests a fixed one.
struct StampTime {
    int Year = 1980;
    int Month = 1;  // 1..12
    int Day = 1;
    int Hour = 0;  // 0..23
    int Minute = 0;
};
StampTime LocalStampTime();

// The date of a stamp code: only its third character counts (blank, "1" .. "4"); any other
// variant gives the code back unchanged. Month names are English whatever the locale. Empty
// when the date cannot be shown (the caller reports DateStampError).
std::optional<std::string> FormatDateStamp(std::string_view code, bool european,
                                           const StampTime& now);
// The time of a stamp code: blank and "1" 24-hour, "2" 12-hour with "am"/"pm", "3" 12-hour
// without it; any other variant gives the code back unchanged.
std::optional<std::string> FormatTimeStamp(std::string_view code, const StampTime& now);

// The ten frequencies a date heading code may give a format of its own.
inline constexpr int FrequencyCount = 10;
struct Frequency {
    const char* Entry;
    char Letter;
};
extern const std::array<Frequency, FrequencyCount> Frequencies;

// An entry of the Format Dates preset list and the format it stands for. Every list begins with
// "<none>" (empty format) and ends with "<custom>" (no format of its own).
struct DatePreset {
    const char* Entry;
    const char* Format;
};
inline constexpr const char* NonePreset = "<none>";
inline constexpr const char* CustomPreset = "<custom>";
std::vector<DatePreset> PresetsFor(int frequency);
// The preset whose format is format (the last such one), else the index of "<custom>".
int MatchingPreset(int frequency, std::string_view format);

// 1 plus the number of separators outside single quotes.
int CountFormatPieces(std::string_view text, char separator);
// Piece i (1-based) between separators outside quotes; empty beyond the end.
std::string FormatPiece(int piece, std::string_view text, char separator);

// One format per frequency, by frequency index.
using DateFormats = std::array<std::string, FrequencyCount>;
// The formats a definition text holds ("$Y:4", "$@QY:4'Q'I/@MN:3,Y:2"); all empty when it is no
// date heading code.
DateFormats ParseDateHeadingCode(std::string_view text);
// The definition text of the formats: empty without any, "$" + the format for one, and the
// pieces "@" + letter + format joined by "/" after "$" for several.
std::string BuildDateHeadingCode(const DateFormats& formats);

// The Format Dates dialog's working state: the formats being edited, the frequency shown, the
// text of the format box and the preset chosen for it.
class DateFormatChoice {
  public:
    explicit DateFormatChoice(std::string_view cellText);
    // Shows a frequency: its presets, its format in the box and the preset that matches it.
    void SelectFrequency(int frequency);
    // A preset other than "<custom>" puts its format into the box.
    void ChoosePreset(int preset);
    // The box was changed: the text, upper-cased, becomes the frequency's format.
    void TypeFormat(std::string_view text);
    int frequency() const { return frequency_; }
    const std::vector<DatePreset>& presets() const { return presets_; }
    int preset() const { return preset_; }
    const std::string& format_text() const { return text_; }
    const DateFormats& formats() const { return formats_; }
    std::string Code() const { return BuildDateHeadingCode(formats_); }

  private:
    DateFormats formats_;
    int frequency_ = 0;
    std::vector<DatePreset> presets_;
    int preset_ = 0;
    std::string text_;
};

// The Format Labels entries and their codes; entry 0 "<none>" has the empty code.
struct LabelCode {
    const char* Entry;
    const char* Code;
};
inline constexpr int LabelCodeCount = 8;
extern const std::array<LabelCode, LabelCodeCount> LabelCodes;
// The entry whose code is the cell's trimmed, upper-cased text; 0 for any other text.
int LabelCodeIndex(std::string_view cellText);

}  // namespace quorin::tables
