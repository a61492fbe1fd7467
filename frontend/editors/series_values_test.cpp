// The series editor's texts of values: four-digit period labels, display and edit texts,
// numbers as typed or pasted, and the span an Update writes.
#include "frontend/editors/series_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorin::frontend::editors {
namespace {

TEST(SeriesValuesTest, PeriodLabelsHaveFourDigitYears) {
    struct case_type {
        std::vector<double> calendar;
        const char* frequency;
        bool wide;
        std::vector<std::string> labels;
    };
    const case_type cases[] = {
        {{101, 102}, "ANNUAL", true, {"190101", "190102"}},
        {{501, 502}, "MONTHLY", true, {"190501", "190502"}},
        {{9501, 9512, 10001}, "MONTHLY", true, {"199501", "199512", "200001"}},
        {{10501}, "monthly", true, {"200501"}},
        {{950102, 950109}, "WEEKLY", true, {"19950102", "19950109"}},
        {{1050301}, "DAILY", true, {"20050301"}},
        {{9501, 9502}, "QUARTERLY", false, {"199501", "199502"}},
        {{950102}, "DAILY", false, {"19950102"}},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(PeriodLabels(c.calendar, c.frequency, c.wide), c.labels);
    }
}

TEST(SeriesValuesTest, DisplayAndEditTexts) {
    EXPECT_EQ(DisplayText(1.23456789, 2), "1.23");
    EXPECT_EQ(DisplayText(1.5, 0), "2");
    EXPECT_EQ(DisplayText(-0.001, 2), "0.00");
    EXPECT_EQ(DisplayText(12.0, 8), "12.00000000");
    EXPECT_EQ(FullPrecisionText(1.23456789), "1.23456789");
    // A value that eight decimals would lose is edited in full.
    EXPECT_EQ(std::strtod(FullPrecisionText(1.5E-9).c_str(), nullptr), 1.5E-9);
    EXPECT_EQ(std::strtod(FullPrecisionText(0.1 + 0.2).c_str(), nullptr), 0.1 + 0.2);
}

TEST(SeriesValuesTest, CellNumbersReadTheSameWhateverTheLocale) {
    struct case_type {
        const char* text;
        bool ok;
        double value;
    };
    const case_type cases[] = {
        {"12.5", true, 12.5},  {" 1,234.5 ", true, 1234.5},
        {"1.5E3", true, 1500}, {"1.5e+3", true, 1500},
        {"2E-4", true, 2E-4},  {"-3", true, -3},
        {"+.5", true, 0.5},    {"abc", false, 0},
        {"1.5E", false, 0},    {"12x", false, 0},
        {"", false, 0},        {"1.2.3", false, 0},
        {",5", false, 0},      {"1e999", false, 0},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(ReadCellNumber(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    EXPECT_TRUE(IsMissingText(""));
    EXPECT_TRUE(IsMissingText(" na "));
    EXPECT_TRUE(IsMissingText("M"));
    EXPECT_FALSE(IsMissingText("0"));
}

TEST(SeriesValuesTest, UpdateWritesTheSpanWithContentAndUntouchedValuesExactly) {
    // Empty or NA in the first three rows, values in rows 4 to 10 with M in row 6, empty below.
    std::vector<std::string> shown = {"", "NA", "", "4", "5", "M", "7", "0.00", "9", "10", "", ""};
    std::vector<SeriesCell> cells(shown.size());
    for (std::size_t p = 0; p < shown.size(); ++p)
        cells[p].text = shown[p];
    cells[7].fetched = 1.5E-9;  // shown as 0.00, never touched
    ColumnWrite write;
    int bad = -1;
    ASSERT_EQ(PrepareColumnWrite(shown, cells, MissingWide, write, bad), ColumnWriteResult::ready);
    EXPECT_EQ(write.first, 4);
    EXPECT_EQ(write.last, 10);
    EXPECT_EQ(write.values, (std::vector<double>{4, 5, MissingWide, 7, 1.5E-9, 9, 10}));
    // A text that is no number refuses the column and names its period.
    shown[8] = cells[8].text = "nine";
    EXPECT_EQ(PrepareColumnWrite(shown, cells, MissingWide, write, bad),
              ColumnWriteResult::bad_cell);
    EXPECT_EQ(bad, 9);
    EXPECT_TRUE(write.values.empty());
    // Nothing but empty and NA: nothing to write.
    std::vector<std::string> blank = {"", "NA", ""};
    EXPECT_EQ(PrepareColumnWrite(blank, std::vector<SeriesCell>(3), MissingWide, write, bad),
              ColumnWriteResult::empty);
}

TEST(SeriesValuesTest, FrequencyIndexOfTheWholeName) {
    EXPECT_EQ(FrequencyIndex("annual"), 0);
    EXPECT_EQ(FrequencyIndex("TENDAY"), 6);
    EXPECT_EQ(FrequencyIndex("Daily"), 8);
    EXPECT_EQ(FrequencyIndex("PERIODIC"), 9);
    EXPECT_EQ(FrequencyIndex("MONTHLY 1"), -1);
    EXPECT_EQ(FrequencyIndex(""), -1);
}

}  // namespace
}  // namespace quorin::frontend::editors
