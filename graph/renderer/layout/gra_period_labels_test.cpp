// Period labels: the texts of a table of axes against the Python transcription of the rules in
// tests/gra_draw/label_check.py (formats of every token, groups, widths, year offsets, default
// formats by span, bad formats as "?"), and the parse of single formats.
#include "graph/renderer/layout/gra_period_labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::graph {
namespace {

// std::getline drops an empty last field, so a trailing separator adds it back: "a|b|" gives three
// parts. An empty text gives no parts, which stands for an axis without labels.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// Reads fixed positions, so the text must be padded as YYYY-MM-DD.
GraDate Date(const std::string& iso) {
    return {std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))};
}

// A case fills one line of the fixture, so a line break in its format is written as a backslash
// and an n.
std::string Unescaped(std::string text) {
    for (std::size_t at; (at = text.find("\\n")) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text;
}

TEST(GraPeriodLabels, MatchPythonTranscription) {
    std::ifstream in(std::string(QUORIN_GRA_DRAW_FIXTURES) + "/label_cases.txt");
    ASSERT_TRUE(in.good());
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = Split(line, '\t');
        // A fatal check, since the fields up to f[8] are indexed below.
        ASSERT_EQ(f.size(), 9u) << line;
        SCOPED_TRACE(f[0]);
        ++cases;
        // "-" stands for the empty format, which takes the default format and its periods.
        const std::string format = f[1] == "-" ? "" : Unescaped(f[1]);
        const auto texts = PeriodLabelTexts(format, GraFrequency::FromCode(std::stoi(f[2])),
                                            GraFrequency::FromCode(std::stoi(f[3])), Date(f[4]),
                                            Date(f[5]), std::stoi(f[6]), std::stoi(f[7]));
        EXPECT_EQ(texts, Split(f[8], '|'));
    }
    // Keeps a fixture that lost its cases from passing unnoticed.
    EXPECT_GT(cases, 30);
}

TEST(GraPeriodLabels, ParsesTokensWidthsAndGroups) {
    // The second line has 7 tokens: start, n and end of the first group, one blank token for the
    // two commas, then three more for [y].
    const LabelFormat f = ParseLabelFormat("y.1900:2'-'q\n[n:3],,[y]");
    ASSERT_TRUE(f.Valid);
    ASSERT_EQ(f.Lines.size(), 2u);
    ASSERT_EQ(f.Lines[0].size(), 3u);
    EXPECT_EQ(f.Lines[0][0].Kind, LabelTokenKind::Year);
    EXPECT_EQ(f.Lines[0][0].YearOffset, 1900);
    EXPECT_EQ(f.Lines[0][0].Width, 2);
    EXPECT_EQ(f.Lines[0][1].Literal, "-");
    ASSERT_EQ(f.Lines[1].size(), 7u);
    EXPECT_EQ(f.Lines[1][3].Kind, LabelTokenKind::Blank);
    EXPECT_EQ(f.Lines[1][3].Literal, "  ");
    EXPECT_EQ(f.Groups, 2);
    // A bad format is the single literal "?".
    const LabelFormat bad = ParseLabelFormat("q:");
    EXPECT_FALSE(bad.Valid);
    ASSERT_EQ(bad.Lines.size(), 1u);
    ASSERT_EQ(bad.Lines[0].size(), 1u);
    EXPECT_EQ(bad.Lines[0][0].Literal, "?");
    // One year of 365 days plus 31 + 28 days before 1 March; 29 February 1996 is not counted.
    EXPECT_EQ(LabelSpanDays({1995, 1, 1}, {1996, 3, 1}), 424);
}

}  // namespace
}  // namespace quorin::graph
