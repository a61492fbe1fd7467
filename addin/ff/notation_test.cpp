// The marker notation without a host: series list items, convert wrappers, date formats, name
// and text styles, the engine name rule and the export text.
#include "addin/ff/notation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace addin {
namespace {

TEST(SeriesItems, KindsOfItems) {
    struct Case {
        const char* item;
        bool plain, convert, statistic;
    };
    // Rows with three false values are items left to be treated as expressions, or ones a small
    // detail disqualifies: a numeric tail, a missing bracket, a second argument or an unlisted
    // function.
    const Case cases[] = {
        {"GDP", true, false, false},
        {"BANK:GDP", true, false, false},
        {"GDP.V2", true, false, false},
        {"X.5", false, false, false},
        {"GDP+CPI", false, false, false},
        {"CONVERT(GDP)", false, true, false},
        {" convertlast( gdp ) ", false, true, false},
        {"CONVERT(GDP", false, false, false},
        {"MEAN(GDP)", false, false, true},
        {"sum2(cpi)", false, false, true},
        {"MAX(GDP,CPI)", false, false, false},
        {"LOG(GDP)", false, false, false},
    };
    // Each row goes through all three predicates, so it also shows that an item of one kind is not
    // taken for another.
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainName(c.item), c.plain) << c.item;
        EXPECT_EQ(IsConvertItem(c.item), c.convert) << c.item;
        EXPECT_EQ(IsStatisticItem(c.item), c.statistic) << c.item;
    }
}

// Covers the four cases of the splitter: a plain name with a bank, a label, an expression without
// a label, and a label with a bank prefix.
TEST(SeriesItems, SplitGivesDisplayNamesAndExpressions) {
    const SeriesItems items = SplitSeriesList("BANK:GDP, Real = GDP/CPI, GDP*2, B:Lab = CPI");
    // Asserted rather than expected, since the lines below index into the vectors.
    ASSERT_EQ(items.expressions.size(), 4u);
    EXPECT_EQ(items.display_names[0], "GDP");
    EXPECT_EQ(items.expressions[0], "BANK:GDP");
    EXPECT_EQ(items.display_names[1], "Real");
    EXPECT_EQ(items.expressions[1], "GDP/CPI");
    EXPECT_EQ(items.display_names[2], "");
    EXPECT_EQ(items.display_names[3], "Lab");
    EXPECT_EQ(items.expressions[3], "CPI");
}

TEST(ConvertItems, ParseStripAndList) {
    std::string series, method;
    ASSERT_TRUE(ParseConvert("CONVERT(GDP)", series, method));
    EXPECT_EQ(series, "GDP");
    // The default keeps its mixed case, while a method read from the item comes back in upper
    // case, as "LAST" below shows.
    EXPECT_EQ(method, "Average");
    ASSERT_TRUE(ParseConvert("convertlast( gdp )", series, method));
    EXPECT_EQ(series, "GDP");
    EXPECT_EQ(method, "LAST");
    EXPECT_FALSE(ParseConvert("CONVERT(GDP", series, method));
    EXPECT_FALSE(ParseConvert("GDP", series, method));

    // The blank before the bracket goes along with the wrapper, and an item without a wrapper
    // passes unchanged.
    EXPECT_EQ(StripConvert("ConvertLast (GDP),Convert(CPI),X"), "(GDP),(CPI),X");
    EXPECT_EQ(ConvertList("GDP,CPI", "Last"), "ConvertLast(GDP),ConvertLast(CPI)");
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += (i ? "," : "") + std::string("LONGSERIESNAME") + std::to_string(i);
    // Each piece with a one-digit number is 31 characters long. Seven of them with six commas make
    // 223; an eighth would make 255 and is left out.
    const std::string list = ConvertList(many, "Average");
    EXPECT_LE(list.size(), kConvertListLimit);
    // Stops at the last piece that keeps within the limit: one more would pass it.
    const std::string piece = ",ConvertAverage(LONGSERIESNAME" +
                              std::to_string(std::count(list.begin(), list.end(), ',') + 1) + ")";
    // Items count from 0, so the number of commas plus one is the number of the first item left
    // out: six commas, item 7.
    EXPECT_GT(list.size() + piece.size(), kConvertListLimit);
    EXPECT_EQ(list.back(), ')');
}

TEST(DateStyles, FormatsAndFormattedDates) {
    EXPECT_EQ(DateStyleFormat(14), "yyyy-mm-dd");
    EXPECT_EQ(DateStyleFormat(-1), "d mmm yyyy");
    EXPECT_EQ(DateStyleFormat(15), "yyyy");
    EXPECT_EQ(DateStyleFormat(20), "mm-yy");
    EXPECT_EQ(DateStyleFormat(-14), "yyyy-dd-mm");
    // 0 lies between the two tables, and 21 and -15 are the first numbers past their ends.
    for (int none : {0, 21, 22, -15, 99})
        EXPECT_EQ(DateStyleFormat(none), "") << none;
    // January and July take different paths through the weekday formula, since January is counted
    // as month 13 of the year before.
    EXPECT_EQ(FormatDateText(2000, 1, 3, "dddd mmmm d yyyy"), "Monday January 3 2000");
    EXPECT_EQ(FormatDateText(1999, 7, 1, "ddd d/m/yy"), "Thu 1/7/99");
    EXPECT_EQ(FormatDateText(2005, 10, 9, "yyyy-mm-dd"), "2005-10-09");
    EXPECT_TRUE(IsWeeklyOrDaily(527));
    EXPECT_TRUE(IsWeeklyOrDaily(403));
    EXPECT_FALSE(IsWeeklyOrDaily(kAnnual));
}

// One name runs through all four styles, so each expected value shows exactly which parts that
// style removes.
TEST(Styles, NamesAndTexts) {
    EXPECT_EQ(ApplyNameStyle("BANK:GDP.V2", 1), "BANK:GDP.V2");
    EXPECT_EQ(ApplyNameStyle("BANK:GDP.V2", 2), "GDP.V2");
    EXPECT_EQ(ApplyNameStyle("BANK:GDP.V2", 3), "BANK:GDP");
    EXPECT_EQ(ApplyNameStyle("BANK:GDP.V2", 4), "GDP");
    EXPECT_EQ(ApplyTextStyle("gross domestic", 2), "GROSS DOMESTIC");
    EXPECT_EQ(ApplyTextStyle("GROSS Domestic", 3), "gross domestic");
    EXPECT_EQ(ApplyTextStyle("gross DOMESTIC", 4), "Gross Domestic");
}

// A display name is written into engine command text: only the engine's names may pass.
TEST(ExportText, OnlyEngineNamesAndTheLaidOutLines) {
    // The last good name is exactly 16 characters long; its 17-character neighbour stands among
    // the bad ones.
    for (const char* good : {"GDP", "GDP.V2", "_X1", "$RATE", "A234567890123456"})
        EXPECT_TRUE(IsEngineName(good)) << good;
    for (const char* bad :
         {"", "1GDP", "GDP;DELETE X", "G\"D", "GDP X", "A2345678901234567", "GDP.", "A:B", "GDP=1"})
        EXPECT_FALSE(IsEngineName(bad)) << bad;
    EXPECT_EQ(ExportNumber(1.5, 2), "1.50");
    // The sign stays because the rounded value is not zero; compare -0.001 below, which loses it.
    EXPECT_EQ(ExportNumber(-2.345, 0), "-2");
    // The limit itself already counts as missing.
    EXPECT_EQ(ExportNumber(1.0E+15, 2), "M");
    EXPECT_EQ(ExportNumber(-0.001, 2), "0.00");
    EXPECT_EQ(ExportSeriesText("<Annual 1981 1985>", "GDP", {1.5, 2.5, 3.5, 4.5, 5.5}, 2),
              "Series <Annual 1981 1985> GDP =\r\n 1.50 2.50 3.50 4.50 5.50\r\n;\r\n\r\n");
    // The sixth value starts a second line, and a missing value takes its place there as "M".
    EXPECT_EQ(ExportSeriesText("<Annual 1981 1986>", "X", {1, 2, 3, 4, 5, 1.0E+15}, 0),
              "Series <Annual 1981 1986> X =\r\n 1 2 3 4 5\r\n M\r\n;\r\n\r\n");
}

}  // namespace
}  // namespace addin
