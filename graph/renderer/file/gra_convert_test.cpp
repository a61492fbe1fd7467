/*
 * Pins the code tables down with rows of literal values: a row holds a stored code, the fields
 * expected from it and, where the table reports errors, the error code. The conversions are plain
 * calls with no shared state, so the tests can run in any order. Rows just outside a table matter
 * as much as the good ones, because they fix both the error and the fallback value that a caller
 * still receives. Loops mostly stream the row's code into the failure message, since the line
 * number alone would not tell which row broke.
 */
#include "graph/renderer/file/gra_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graph/renderer/file/gra_file_reader.h"

namespace quorin::graph {
namespace {

// The tables report the reader's own code for a bad value, so table and reader failures share one
// numbering.
constexpr int kBad = kGraFileBadValue;

// The first sixteen indices have their own colours. From 16 to 99 the result is black without an
// error, and the same black comes with an error at 100 and at -1, so only Code separates the two
// cases.
TEST(GraConvert, OldColoursByIndex) {
    const struct {
        std::int32_t Index, Colour;
        int Code;
    } rows[] = {{0, 0xFFFFFF, 0},  {1, 0x7F0000, 0},  {2, 0x007F00, 0},  {3, 0x7F7F00, 0},
                {4, 0x00007F, 0},  {5, 0x7F007F, 0},  {6, 0x007F7F, 0},  {7, 0x7F7F7F, 0},
                {8, 0xCFCFCF, 0},  {9, 0xFF0000, 0},  {10, 0x00FF00, 0}, {11, 0xFFFF00, 0},
                {12, 0x0000FF, 0}, {13, 0xFF00FF, 0}, {14, 0x00FFFF, 0}, {15, 0x000000, 0},
                {16, 0, 0},        {99, 0, 0},        {100, 0, kBad},    {-1, 0, kBad}};
    for (const auto& r : rows) {
        const auto c = OldColour(r.Index);
        EXPECT_EQ(c.Value, r.Colour) << r.Index;
        EXPECT_EQ(c.Code, r.Code) << r.Index;
    }
}

// Case matters: in the letter pairs c, s, d and t the capital gives the symbol one above the small
// letter. An unknown character such as '?' gets the symbol of '+', and there is no error code to
// show it.
TEST(GraConvert, MarkersAndSizes) {
    const std::pair<char, int> rows[] = {{'*', 0},  {'x', 1},  {'+', 2},  {'?', 2},  {'.', 3},
                                         {'c', 4},  {'C', 5},  {'s', 10}, {'S', 11}, {'d', 14},
                                         {'D', 15}, {'t', 18}, {'T', 19}};
    for (const auto& [c, symbol] : rows)
        EXPECT_EQ(MarkerSymbol(static_cast<std::uint8_t>(c)), symbol) << c;
    // n fifteenths give n x 0.075.
    EXPECT_FLOAT_EQ(MarkerSize(20 * 0.06666667f), 1.5f);
    // This is the reader's default size: 2.6666667 x 15 is 40, and 40 x 0.075 is 3.0. The product
    // is truncated, so a default rounded slightly below 40 fifteenths would drop to 39 and give
    // 2.925.
    EXPECT_FLOAT_EQ(MarkerSize(2.6666667f), 3.0f);
}

TEST(GraConvert, LineEdgeAndFillCodes) {
    // Code, value, error. The value is not simply the code: code 2 gives weight 3.
    const int weights[][3] = {{0, 0, 0}, {1, 1, 0}, {2, 3, 0}, {3, 0, kBad}};
    for (const auto& r : weights) {
        EXPECT_EQ(LineWeight(static_cast<std::uint8_t>(r[0])).Value, r[1]);
        EXPECT_EQ(LineWeight(static_cast<std::uint8_t>(r[0])).Code, r[2]);
    }
    // Codes 4 and 5 jump to patterns 7 and 8, so the code can't be passed through as the pattern.
    const int patterns[][3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0},   {3, 3, 0},
                               {4, 7, 0}, {5, 8, 0}, {6, 0, kBad}};
    for (const auto& r : patterns) {
        EXPECT_EQ(LinePattern(static_cast<std::uint8_t>(r[0])).Value, r[1]);
        EXPECT_EQ(LinePattern(static_cast<std::uint8_t>(r[0])).Code, r[2]);
    }
    // Code 0 hides the edge. For a visible edge the pattern is one below the code, checked at both
    // ends: 1 gives 0 and 9 gives 8.
    EXPECT_FALSE(EdgeCode(0).Value.Visible);
    EXPECT_TRUE(EdgeCode(1).Value.Visible);
    EXPECT_EQ(EdgeCode(1).Value.Pattern, 0);
    EXPECT_EQ(EdgeCode(9).Value.Pattern, 8);
    EXPECT_EQ(EdgeCode(10).Code, kBad);
    // code -> visible, pattern; never an error.
    const int fills[][3] = {{0, 0, 0},  {1, 1, 0},  {2, 1, 6},  {3, 1, 1},  {7, 1, 1},
                            {4, 1, 5},  {8, 1, 5},  {5, 1, 4},  {9, 1, 4},  {6, 1, 7},
                            {10, 1, 7}, {11, 1, 3}, {12, 1, 2}, {13, 1, 0}, {255, 1, 0}};
    // Several codes share a pattern, such as 3 and 7 or 4 and 8, so a fill can't be turned back
    // into its old code. From 13 on the rows expect a visible fill with pattern 0.
    for (const auto& r : fills) {
        const VisiblePattern f = FillCode(static_cast<std::uint8_t>(r[0]));
        EXPECT_EQ(f.Visible ? 1 : 0, r[1]) << r[0];
        EXPECT_EQ(f.Pattern, r[2]) << r[0];
    }
    // Codes 1 to 9 are a grid of three patterns by three weights: the pattern is (code - 1) % 3,
    // and (code - 1) / 3 picks weight 0, 1 or 3. Code 8 gives 7 % 3 = 1 and 7 / 3 = 2, so pattern
    // 1 with weight 3. Codes 10 to 12 add patterns at weight 0, and 13 equals code 1.
    const int styles[][3] = {{1, 0, 0},  {2, 1, 0},  {3, 2, 0}, {4, 0, 1}, {5, 1, 1},
                             {6, 2, 1},  {7, 0, 3},  {8, 1, 3}, {9, 2, 3}, {10, 3, 0},
                             {11, 7, 0}, {12, 8, 0}, {13, 0, 0}};
    for (const auto& r : styles) {
        const auto s = OldLineStyle(r[0]);
        EXPECT_EQ(s.Value.Pattern, r[1]) << r[0];
        EXPECT_EQ(s.Value.Weight, r[2]) << r[0];
        EXPECT_EQ(s.Code, 0);
    }
    // Unlike most tables here this one starts at 1, so 0 is an error, as is the first code after
    // 13.
    EXPECT_EQ(OldLineStyle(0).Code, kBad);
    EXPECT_EQ(OldLineStyle(14).Code, kBad);
}

TEST(GraConvert, ShadowsFramesAndAnchors) {
    // The angle drops by 90 degrees a code, from 315 at code 1 to 45 at code 4. Code 0 is off but
    // still carries 315.
    const int shadows[][3] = {{0, 0, 315}, {1, 1, 315}, {2, 1, 225}, {3, 1, 135}, {4, 1, 45}};
    for (const auto& r : shadows) {
        EXPECT_EQ(ShadowCode(r[0]).Value.On ? 1 : 0, r[1]);
        EXPECT_EQ(ShadowCode(r[0]).Value.Degrees, r[2]);
    }
    EXPECT_EQ(ShadowCode(5).Code, kBad);
    // face, edge, third, degrees
    const int frames[][5] = {{1, 1, 0, 0, -1},  {2, 1, 1, 0, -1},  {3, 1, 0, 1, -1},
                             {4, 1, 1, 0, 315}, {5, 1, 1, 0, 225}, {6, 1, 1, 0, 135},
                             {7, 1, 1, 0, 45},  {8, 0, 0, 0, -1},  {9, 0, 1, 0, -1},
                             {10, 0, 0, 1, -1}, {0, 1, 0, 0, -1}};
    // Frames 4 to 7 have face and edge together with the angles of shadow codes 1 to 4. Code 0
    // looks like code 1 but carries the error.
    for (const auto& r : frames) {
        const auto f = OldFrameStyle(static_cast<std::uint8_t>(r[0]));
        EXPECT_EQ(f.Value.Face ? 1 : 0, r[1]) << r[0];
        EXPECT_EQ(f.Value.Edge ? 1 : 0, r[2]) << r[0];
        EXPECT_EQ(f.Value.Third ? 1 : 0, r[3]) << r[0];
        EXPECT_EQ(f.Value.Degrees, r[4]) << r[0];
        EXPECT_EQ(f.Code, r[0] == 0 ? kBad : 0) << r[0];
    }
    // Code 1 means no anchor; above it the value is two below the code, so 5 gives 3.
    EXPECT_FALSE(OptionalAnchor(1).On);
    EXPECT_TRUE(OptionalAnchor(2).On);
    EXPECT_EQ(OptionalAnchor(5).Value, 3);
    // Codes 0, 1 and 2 all land on anchor 0, and 10 gives 8. The code past the end keeps 8 rather
    // than falling back to 0.
    const int anchors[][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 8, 0}, {11, 8, kBad}};
    for (const auto& r : anchors) {
        EXPECT_EQ(AnchorCode(static_cast<std::uint8_t>(r[0])).Value, r[1]);
        EXPECT_EQ(AnchorCode(static_cast<std::uint8_t>(r[0])).Code, r[2]);
    }
    // Sides 2 and 3 are crossed: code 2 gives 2 and code 3 gives 1. Other codes give 3, with no
    // error reported.
    const int sides[][2] = {{1, 0}, {2, 2}, {3, 1}, {0, 3}, {9, 3}};
    for (const auto& r : sides)
        EXPECT_EQ(AxisSide(static_cast<std::uint8_t>(r[0])), r[1]);
    // Code 3 falls back to 1, not to the nearest value 2.
    const int three[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}};
    for (const auto& r : three)
        EXPECT_EQ(ThreeWay(static_cast<std::uint8_t>(r[0])), r[1]);
}

TEST(GraConvert, PairsAndTriples) {
    // Code 2 sets the first flag alone, and a bad code clears both, just as code 0 does.
    const int a[][4] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 1, 0, 0}, {3, 0, 0, kBad}};
    for (const auto& r : a) {
        const auto p = PairA(static_cast<std::uint8_t>(r[0]));
        EXPECT_EQ(p.Value[0] ? 1 : 0, r[1]);
        EXPECT_EQ(p.Value[1] ? 1 : 0, r[2]);
        EXPECT_EQ(p.Code, r[3]);
    }
    // Code 3 is a valid box with neither face nor edge. Code 0 gives the same flags, so a caller
    // must look at Code to tell them apart.
    const int b[][4] = {{1, 1, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 0}, {4, 0, 1, 0}, {0, 0, 0, kBad}};
    for (const auto& r : b) {
        const auto p = PairB(static_cast<std::uint8_t>(r[0]));
        EXPECT_EQ(p.Value[0] ? 1 : 0, r[1]);
        EXPECT_EQ(p.Value[1] ? 1 : 0, r[2]);
        EXPECT_EQ(p.Code, r[3]);
    }
    // Codes 3 and 4 repeat 0 and 1 with the third field off. The fallback for 5 matches code 2 and
    // the defaults of the struct.
    const int t[][5] = {{0, 1, 2, 1, 0}, {1, 1, 0, 1, 0}, {2, 0, 2, 1, 0},
                        {3, 1, 2, 0, 0}, {4, 1, 0, 0, 0}, {5, 0, 2, 1, kBad}};
    for (const auto& r : t) {
        const auto x = TripleCode(static_cast<std::uint8_t>(r[0]));
        EXPECT_EQ(x.Value.First ? 1 : 0, r[1]);
        EXPECT_EQ(x.Value.Second, r[2]);
        EXPECT_EQ(x.Value.Third ? 1 : 0, r[3]);
        EXPECT_EQ(x.Code, r[4]);
    }
    EXPECT_EQ(SmallEnumeration(6).Value, 6);
    EXPECT_EQ(SmallEnumeration(7).Code, kBad);
}

TEST(GraConvert, OldFonts) {
    // entry, bold, italic, own
    const int rows[][5] = {{0, 1, 0, 0, 0},  {1, 0, 0, 0, 1},  {2, 0, 1, 0, 1},  {3, 0, 0, 1, 1},
                           {4, 0, 1, 1, 1},  {5, 1, 0, 0, 1},  {7, 1, 0, 1, 1},  {8, 1, 1, 1, 1},
                           {9, 2, 0, 0, 1},  {12, 2, 1, 1, 1}, {13, 3, 0, 0, 1}, {14, 4, 0, 0, 1},
                           {15, 5, 0, 0, 1}, {16, 6, 0, 0, 1}};
    // Codes 1 to 12 hold three entries in four styles: entry (code - 1) / 4, then plain, bold,
    // italic or both by (code - 1) % 4. Code 7 gives entry 1 in italic. Codes 13 to 16 are entries
    // 3 to 6, plain only.
    for (const auto& r : rows) {
        // The default entry passed in is 1, so codes 0 and 5 give the same font and differ in Own
        // alone.
        const auto f = OldFontCode(r[0], 1);
        EXPECT_EQ(f.Value.Entry, r[1]) << r[0];
        EXPECT_EQ(f.Value.Bold ? 1 : 0, r[2]) << r[0];
        EXPECT_EQ(f.Value.Italic ? 1 : 0, r[3]) << r[0];
        EXPECT_EQ(f.Value.Own ? 1 : 0, r[4]) << r[0];
        EXPECT_EQ(f.Code, 0);
    }
    EXPECT_EQ(OldFontCode(17, 1).Code, kBad);
    EXPECT_EQ(OldFontCode(-1, 1).Code, kBad);
}

TEST(GraConvert, Frequencies) {
    // code, data area (weekdays off, on), tick (off, on), data-area error, tick error
    const int rows[][7] = {{0, 100, 100, 100, 100, kBad, 0},  {1, 100, 100, 600, 600, 0, 0},
                           {2, 200, 200, 200, 200, 0, 0},     {3, 300, 300, 700, 700, 0, 0},
                           {4, 402, 402, 300, 300, 0, 0},     {5, 527, 462, 800, 800, 0, 0},
                           {6, 100, 100, 900, 900, 0, 0},     {7, 800, 800, 401, 464, 0, 0},
                           {8, 900, 900, 527, 462, 0, 0},     {9, 600, 600, 100, 100, 0, 0},
                           {10, 700, 700, 100, 100, 0, kBad}, {11, 100, 100, 100, 100, kBad, kBad}};
    // The two tables must not be swapped: code 1 is 100 for the data area but 600 for ticks. The
    // weekdays setting changes only code 5 in the first, and codes 7 and 8 in the second. Code 0
    // is an error just for the data area, code 10 just for ticks; failures give 100.
    for (const auto& r : rows) {
        EXPECT_EQ(DataAreaFrequency(r[0], false).Value, r[1]) << r[0];
        EXPECT_EQ(DataAreaFrequency(r[0], true).Value, r[2]) << r[0];
        EXPECT_EQ(TickFrequency(r[0], false).Value, r[3]) << r[0];
        EXPECT_EQ(TickFrequency(r[0], true).Value, r[4]) << r[0];
        EXPECT_EQ(DataAreaFrequency(r[0], false).Code, r[5]) << r[0];
        EXPECT_EQ(TickFrequency(r[0], false).Code, r[6]) << r[0];
    }
}

TEST(GraConvert, DateLabelCodes) {
    const std::pair<int, const char*> rows[] = {{0, ""},
                                                {1, "y:4"},
                                                {2, "y:2"},
                                                {3, "q:4\n[y:4]"},
                                                {4, "n:3\n[y:4]"},
                                                {5, "[n:3]\n[y:4]"},
                                                {6, "n:1\n[y:4]"},
                                                {7, "[n:1]\n[y:4]"},
                                                {8, "d:2\n[n:3]\n[y:4]"},
                                                {9, "n:3,d:2\n[y:4]"},
                                                {10, "d:2,n:3\n[y:4]"},
                                                {13, "q:4\n[y:2]"},
                                                {14, "n:1\n[y:2]"},
                                                {15, "i:2\n[y:2]"},
                                                {16, "n:3"},
                                                {17, "d:2\nn:3,[y:2]"},
                                                {18, "y:2"},
                                                {40, "y:2"}};
    // Codes 11 and 12 are left out because they set no picture. Codes past the known ones, such as
    // 40, give the picture of code 2 and report nothing.
    for (const auto& [code, picture] : rows) {
        const DateLabel d = DateLabelCode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(d.Shown);
        EXPECT_TRUE(d.SetsPicture);
        EXPECT_EQ(d.Picture, picture) << code;
    }
    // Code 11 keeps the labels and leaves their picture alone; code 12 hides them, also without
    // touching the picture.
    EXPECT_TRUE(DateLabelCode(11).Shown);
    EXPECT_FALSE(DateLabelCode(11).SetsPicture);
    EXPECT_FALSE(DateLabelCode(12).Shown);
    EXPECT_FALSE(DateLabelCode(12).SetsPicture);
}

TEST(GraConvert, CustomLabelTexts) {
    // Outside quotes the picture is lower-cased, loses its blanks and turns a backslash into a new
    // line. Quoted text keeps its capital and its blank.
    const CustomLabels picture = CustomLabelText("$Mon 'Q x' YY\\D  ");
    EXPECT_TRUE(picture.IsPicture);
    EXPECT_EQ(picture.Picture, "mon'Q x'yy\nd");
    const CustomLabels list = CustomLabelText("Low & high\\a~b\\(^30)big");
    EXPECT_FALSE(list.IsPicture);
    // Stops the test here on a wrong count, since the next checks index the list.
    ASSERT_EQ(list.Labels.size(), 3u);
    EXPECT_EQ(list.Labels[0], "Low &amp; high");
    EXPECT_EQ(list.Labels[1], "a<br>b");
    EXPECT_EQ(list.Labels[2], "<font size=2>big</font>");
    // An empty text gives no labels at all, not one empty label.
    EXPECT_TRUE(CustomLabelText("").Labels.empty());
}

TEST(GraConvert, Affixes) {
    const struct {
        const char* Text;
        const char* Prefix;
        const char* Suffix;
        bool First;
    } rows[] = {{"$^", "$", "", true}, {"a.% ", "a", "%", false}, {".%", "", "%", false},
                {"  ", "", "", false}, {"DM", "DM", "", false},   {"$.%^", "$", "%", true}};
    // The caret comes off before the split, so the last row has the suffix "%" and not "%^".
    // Without a point the whole text is the prefix.
    for (const auto& r : rows) {
        const NoteAffixes a = SplitAffixes(r.Text);
        EXPECT_EQ(a.Prefix, r.Prefix) << r.Text;
        EXPECT_EQ(a.Suffix, r.Suffix) << r.Text;
        EXPECT_EQ(a.First, r.First) << r.Text;
    }
}

}  // namespace
}  // namespace quorin::graph
