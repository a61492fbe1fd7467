// The pickers' entries, optional values, pattern names, frill list texts and picture names.
#include "graph/editor/part_texts.h"

#include <gtest/gtest.h>

#include "graph/editor/dialogs/colour_names.h"

namespace quorin::chart {
namespace {

// Pins list positions, not just contents. The combo's 9 entries are "Transparent", the six shared
// patterns and the two added at the end.
TEST(PartTexts, PickerEntries) {
    EXPECT_EQ(facePatternComboEntries().size(), 9u);
    EXPECT_EQ(facePatternComboEntries()[7], "Horizontal");
    EXPECT_EQ(facePatternComboEntries()[8], "Vertical");
    EXPECT_EQ(edgePatternEntries().back(), "Dash Dashes");
    EXPECT_EQ(markerSymbolEntries().size(), 12u);
    EXPECT_EQ(referencePointEntries().back(), "Center");
    EXPECT_EQ(frequencyEntries()[5], "Ten Day");
}

// Sets `present` to -1 for a set value and 0 for an unset one. The unset pairs carry 5 and 7 to
// show that a leftover value is ignored.
TEST(PartTexts, OptionalValuesAndListIndexes) {
    EXPECT_EQ(optionalIndexCode({0, 5}), 0);
    EXPECT_EQ(optionalIndexCode({-1, 0}), 1);
    EXPECT_EQ(optionalIndexCode({-1, 4}), 5);
    EXPECT_EQ(codeToOptionalIndex(0), (OptionalIntType{0, 0}));
    EXPECT_EQ(codeToOptionalIndex(3), (OptionalIntType{-1, 2}));
    // The type is written out because optionalValueOr has overloads for integers and colours.
    EXPECT_EQ(optionalValueOr(OptionalIntType{0, 7}, std::int16_t{2}), 2);
    EXPECT_EQ(optionalValueOr(OptionalIntType{-1, 7}, std::int16_t{2}), 7);
    EXPECT_EQ(optionalValueOr(OptionalColorType{-1, 255}, 0), 255);
}

// Tries the last valid code and the one just past it, 12 and 13 for faces, where the empty string
// must come back.
TEST(PartTexts, PatternNames) {
    EXPECT_EQ(edgePatternName(3), "Dash Dotted");
    EXPECT_EQ(edgePatternName(6), "");
    EXPECT_EQ(edgePatternName(-1), "");
    EXPECT_EQ(facePatternName(0), "Transparent");
    EXPECT_EQ(facePatternName(12), "Vertical Filled");
    EXPECT_EQ(facePatternName(13), "");
}

TEST(PartTexts, FrillListTexts) {
    TextFrillType message;
    EXPECT_EQ(describeTextFrill(message), "<empty>");
    message.text.text = "One line";
    EXPECT_EQ(describeTextFrill(message), "One line");
    message.text.text = "First\r\nSecond";
    EXPECT_EQ(describeTextFrill(message), "First...");
    LineFrillType line;
    line.color = 0x0000FF;  // red in the low byte
    line.pattern = 1;
    EXPECT_EQ(describeLineFrill(line), nameColor(0x0000FF) + " Dashed Line");
    BoxFrillType box;
    // A new box has pattern 0, so the text holds no colour name.
    EXPECT_EQ(describeBoxFrill(box), "Transparent Box");
    box.facePattern = 1;
    box.faceColor = 0;
    EXPECT_EQ(describeBoxFrill(box), nameColor(0) + " Solid Box");
    // The face colour is left at its default, which must be named like colour 0.
    CircleFrillType circle;
    circle.facePattern = 6;
    EXPECT_EQ(describeCircleFrill(circle), nameColor(0) + " Crossed Circle");
}

TEST(PartTexts, PictureFileNames) {
    struct Case {
        std::string name;
        int kind;
        bool nonWMF;
        std::string name_after;
        int kind_after;
        std::string message;
    };
    // "chart.Wmf" comes in with kind 3 and leaves with 0, showing that the extension wins whatever
    // its case. "/tmp/a.b/chart" has its only dot in a folder name, so it still gets ".eps".
    const Case cases[] = {
        {"C:\\PICS\\chart", 1, true, "C:\\PICS\\chart.emf", 1, ""},
        {"/home/me/pics/chart", 6, true, "/home/me/pics/chart.jpg", 6, ""},
        {"chart.gif", 0, true, "chart.gif", -1,
         "Only EMF, WMF, EPS, and HGL formats are supported."},
        {"chart.eps", 0, false, "chart.eps", -1, "Only WMF format is supported."},
        {"chart.Wmf", 3, false, "chart.Wmf", 0, ""},
        {"/tmp/a.b/chart", 2, true, "/tmp/a.b/chart.eps", 2, ""},
    };
    for (const Case& c : cases) {
        // `message` starts as "old", so the cases that expect an empty one prove that it is
        // cleared. Name and kind are copied because the call changes both.
        std::string name = c.name, message = "old";
        int kind = c.kind;
        checkPictureFileName(name, kind, message, c.nonWMF);
        EXPECT_EQ(name, c.name_after) << c.name;
        EXPECT_EQ(kind, c.kind_after) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // Spaces on both sides go, the folder keeps its last backslash, and the extension comes back
    // in upper case without its dot.
    const SplitName split = splitFileName("  C:\\PICS\\chart.emf ");
    EXPECT_EQ(split.folder, "C:\\PICS\\");
    EXPECT_EQ(split.base, "chart");
    EXPECT_EQ(split.extension, "EMF");
    const SplitName none = splitFileName("   ");
    EXPECT_TRUE(none.folder.empty() && none.base.empty() && none.extension.empty());
}

}  // namespace
}  // namespace quorin::chart
