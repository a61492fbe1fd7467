/*
 * Checks the grid functions on small literal tables, comparing whole output strings so that
 * separators and line ends count too. Most tests loop over a table of cases and print the input or
 * the flags on a mismatch. Expected dates come from ShortDate rather than from literals, which
 * lets the tests pass under any locale.
 */
#include "frontend/dialogs/transfer/send_grid.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace quorin::frontend::dialogs {
namespace {

// Formats with the same "%x" as the code under test, so both sides change together with the
// locale. Takes a full year and a month from 1, and shifts both to what tm expects.
std::string ShortDate(int year, int month, int day) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%x", &when));
}

// Names are in lower case and values carry seven decimals, so a correct grid shows both the
// upper-casing and the number formatting.
constexpr const char* Rows = "gdp.q\t1.5000000\tNA\r\ncpi\t2.0000000\t3.2500000\r\n";
constexpr const char* Names = "gdp.q, cpi";
constexpr const char* DateLine = "NAME\t200001\t200101\r\n";

TEST(SendGridTest, LayoutOfEveryCombination) {
    struct layout_case {
        bool names, dates, quotes, names_across;
        int decimals;
        const char* grid;
    };
    // The cases with fewer decimals pin the rounding of halves: 3.25 at one decimal must give 3.3,
    // and 1.5 at none must give 2. The date labels stay unquoted in the case that has both dates
    // and quotes.
    const layout_case cases[] = {
        {true, true, false, true, 2,
         "DATE\tGDP.Q\tCPI\r\n200001\t1.50\t2.00\r\n200101\tNA\t3.25\r\n"},
        {true, true, false, false, 2,
         "NAME\t200001\t200101\r\nGDP.Q\t1.50\tNA\r\nCPI\t2.00\t3.25\r\n"},
        {false, true, false, false, 2, "200001\t200101\r\n1.50\tNA\r\n2.00\t3.25\r\n"},
        {false, true, false, true, 2, "200001\t1.50\t2.00\r\n200101\tNA\t3.25\r\n"},
        {true, false, false, true, 2, "GDP.Q\tCPI\r\n1.50\t2.00\r\nNA\t3.25\r\n"},
        {true, false, true, true, 2,
         "\"GDP.Q\"\t\"CPI\"\r\n\"1.50\"\t\"2.00\"\r\n\"NA\"\t\"3.25\"\r\n"},
        {true, true, true, false, 1,
         "NAME\t200001\t200101\r\n\"GDP.Q\"\t\"1.5\"\t\"NA\"\r\n\"CPI\"\t\"2.0\"\t\"3.3\"\r\n"},
        {false, false, false, false, 0, "2\tNA\r\n2\t3\r\n"},
        {false, false, true, true, 3, "\"1.500\"\t\"2.000\"\r\n\"NA\"\t\"3.250\"\r\n"},
    };
    for (const layout_case& c : cases) {
        // A fresh layout for each case keeps format_dates off, so the labels must come through as
        // given.
        send_layout layout;
        layout.names = c.names;
        layout.dates = c.dates;
        layout.quotes = c.quotes;
        layout.names_across = c.names_across;
        layout.decimals = c.decimals;
        EXPECT_EQ(LayoutSendGrid(Rows, Names, DateLine, layout), c.grid)
            << c.names << c.dates << c.quotes << c.names_across << c.decimals;
    }
}

TEST(SendGridTest, FormattedDatesAreNeitherNumbersNorQuoted) {
    send_layout layout;
    layout.format_dates = true;
    layout.quotes = true;
    // With the annual code, 200001 and 200101 stand for 1 January of their years.
    layout.frequency = 100;
    const std::string a = ShortDate(2000, 1, 1), b = ShortDate(2001, 1, 1);
    EXPECT_EQ(LayoutSendGrid(Rows, Names, DateLine, layout), "DATE\t\"GDP.Q\"\t\"CPI\"\r\n" + a +
                                                                 "\t\"1.50\"\t\"2.00\"\r\n" + b +
                                                                 "\t\"NA\"\t\"3.25\"\r\n");
    layout.names_across = false;
    // The length is the five characters of "NAME" and TAB, the date, and one more TAB, so only the
    // start of the heading line is compared.
    EXPECT_EQ(LayoutSendGrid(Rows, Names, DateLine, layout).substr(0, 6 + a.size()),
              "NAME\t" + a + "\t");
}

TEST(SendGridTest, PeriodLabelsBecomeDates) {
    struct date_case {
        const char* labels;
        int frequency;
        std::string dates;
    };
    // Besides one label per kind of period, the cases cover years counted from 1900 (5001 gives
    // 1950), text that already holds dates, and labels that must come back untouched: "Q2" is no
    // number and 200013 would be month 13. The ten-day labels are out of order on purpose, as each
    // is converted by itself.
    const date_case cases[] = {
        {"200001\t200101", 100, ShortDate(2000, 1, 1) + "\t" + ShortDate(2001, 1, 1)},
        {"200003", 200, ShortDate(2000, 7, 1)},
        {"199912", 300, ShortDate(1999, 12, 1)},
        {"200002", 600, ShortDate(2000, 7, 1)},
        {"200005\t200006\t200004", 800,
         ShortDate(2000, 2, 11) + "\t" + ShortDate(2000, 2, 21) + "\t" + ShortDate(2000, 2, 1)},
        {"200001", 52, ShortDate(2000, 1, 1)},
        {"1000115", 0, ShortDate(2000, 1, 15)},
        {"990301", 0, ShortDate(1999, 3, 1)},
        {"5001", 100, ShortDate(1950, 1, 1)},
        {"01/02/2000\r\nrest", 100, "01/02/2000"},
        {"200001\tQ2", 200, "200001\tQ2"},
        {"200013", 300, "200013"},
    };
    for (const date_case& c : cases)
        EXPECT_EQ(PeriodLabelsToDates(c.labels, c.frequency), c.dates) << c.labels;
}

TEST(SendGridTest, AnnualLabelsShortenedForFiles) {
    struct shorten_case {
        const char* text;
        const char* shortened;
    };
    // The last three texts must come back unchanged: a heading without labels, a table without a
    // heading, and an empty text.
    const shorten_case cases[] = {
        {"NAME\t200001\t200101\r\nGDP\t1\t2\r\n", "NAME\t2000\t2001\r\nGDP\t1\t2\r\n"},
        {"DATE\tGDP\r\n200001\t1.00\r\n200101\tNA\r\n", "DATE\tGDP\r\n2000\t1.00\r\n2001\tNA\r\n"},
        {"NAME\r\nGDP\r\n", "NAME\r\nGDP\r\n"},
        {"1.00\t2.00\r\n", "1.00\t2.00\r\n"},
        {"", ""},
    };
    for (const shorten_case& c : cases)
        EXPECT_EQ(ShortenAnnualLabels(c.text), c.shortened) << c.text;
}

TEST(SendGridTest, VersionSuffixesStripped) {
    struct strip_case {
        const char* text;
        bool names_across, quotes;
        const char* stripped;
    };
    // Dots in values must survive in both directions. In the last case the second line has no
    // value cell, so even GDP.Q in the first line keeps its suffix.
    const strip_case cases[] = {
        {"DATE\tGDP.Q\tCPI\r\n1.5\t2.5\t3.5\r\n", true, false,
         "DATE\tGDP\tCPI\r\n1.5\t2.5\t3.5\r\n"},
        {"\"GDP.Q\"\t\"CPI\"\r\n\"1.5\"\t\"2.5\"\r\n", true, true,
         "\"GDP\"\t\"CPI\"\r\n\"1.5\"\t\"2.5\"\r\n"},
        {"NAME\t200001\r\nGDP.Q\t1.5\r\nCPI.M\tNA\r\n", false, false,
         "NAME\t200001\r\nGDP\t1.5\r\nCPI\tNA\r\n"},
        {"GDP.Q\t1.5\r\nCPI.M\r\n", false, false, "GDP.Q\t1.5\r\nCPI.M\r\n"},
    };
    for (const strip_case& c : cases)
        EXPECT_EQ(StripVersionSuffixes(c.text, c.names_across, c.quotes), c.stripped) << c.text;
}

}  // namespace
}  // namespace quorin::frontend::dialogs
