// The labels of an axis over periods: the label format language (years, days, quarters,
// months, month names, periods of the year, half-years, literals and blanks, with groups
// shown only when their text changes), the default formats chosen by the axis's span, the
// label periods from the first label index by the step, and the label texts, lines joined by
// "<br>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/renderer/calendar/gra_calendar.h"

namespace quorin::graph {

enum class LabelTokenKind : std::int32_t {
    Year = 0,
    Day = 1,
    Quarter = 2,
    Month = 3,
    MonthName = 4,
    PeriodOfYear = 5,
    HalfYear = 6,
    MonthAbbreviation = 7,
    Literal = 8,
    Blank = 9,
    GroupStart = 10,
    GroupEnd = 11,
};

struct LabelToken {
    LabelTokenKind Kind = LabelTokenKind::Literal;
    std::int32_t Width = 0;
    std::int32_t YearOffset = 0;
    std::string Literal;  // the literal's text; a blank token's blanks
};

struct LabelFormat {
    std::vector<std::vector<LabelToken>> Lines;
    std::int32_t Groups = 0;
    bool Valid = true;
};

inline constexpr int kMaxLabelTokens = 10;
inline constexpr std::size_t kMaxLabelLength = 255;

// Lines at newlines; a format that cannot be read, or whose label could be longer than 255
// characters, is one line of the literal "?".
LabelFormat ParseLabelFormat(std::string_view text);

// (Y2 - Y1) x 365 plus the days into the year of a 365-day year.
std::int32_t LabelSpanDays(const GraDate& first, const GraDate& last);

struct DefaultLabels {
    LabelFormat Format;
    GraFrequency Frequency;  // of the label periods
};
// The format and label periods the span of the axis and the data's frequency call for.
DefaultLabels DefaultLabelFormat(const GraDate& first, const GraDate& last,
                                 const GraFrequency& data);

// Formats labels in order: a group's text shows at the first label and then only where it
// differs from what the group showed last.
class PeriodLabelWriter {
  public:
    explicit PeriodLabelWriter(const LabelFormat& format);
    std::string Label(const GraPeriod& period);

  private:
    const LabelFormat& format_;
    std::vector<std::string> shown_;
    bool first_ = true;
};

// The label periods from the one holding `first` to the one holding `last`, starting at the
// `first_index`-th (from 1) and every `step`-th after it (indexes and steps below 1 count
// as 1); at most `limit` of them.
std::vector<GraPeriod> LabelPeriods(const GraFrequency& frequency, const GraDate& first,
                                    const GraDate& last, std::int32_t first_index,
                                    std::int32_t step, std::size_t limit = 100000);

// The texts of the labels; `format_text` empty takes the default format and its periods.
std::vector<std::string> PeriodLabelTexts(std::string_view format_text,
                                          const GraFrequency& label_frequency,
                                          const GraFrequency& data_frequency, const GraDate& first,
                                          const GraDate& last, std::int32_t first_index,
                                          std::int32_t step);

}  // namespace quorin::graph
