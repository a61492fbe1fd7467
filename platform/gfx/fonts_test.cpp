// Fonts under the tests' pinned fontconfig file: the family list, substitution of faces
// that are not installed, and text extents against the fonts' own advance widths (read
// with fontTools into testdata/advance_widths.txt) and against the PDF a text is drawn in.
#include "platform/gfx/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/gfx/test_tools.h"

namespace quorin::gfx {
namespace {

// Takes its argument by value, so the family names being compared stay unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(FontListTest, ListsTheInstalledFamiliesOnceSortedWithoutRegardToCase) {
    const std::vector<std::string> families = InstalledFamilies();
    // Tied to the fonts the pinned configuration offers: adding or removing one there means
    // changing this list. A name that is a prefix of another sorts first, as "DejaVu Sans" does
    // before "DejaVu Sans Mono".
    const std::vector<std::string> expected = {"DejaVu Sans",     "DejaVu Sans Mono",
                                               "DejaVu Serif",    "Liberation Mono",
                                               "Liberation Sans", "Liberation Serif"};
    EXPECT_EQ(families, expected);
    EXPECT_TRUE(std::is_sorted(
        families.begin(), families.end(),
        [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }));
}

TEST(FontListTest, FacesNotInstalledAreSubstituted) {
    // The lower-case "arial" shows that the lookup ignores case, and the last two pairs that an
    // installed face comes back as itself.
    const std::pair<const char*, const char*> cases[] = {
        {"Arial", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Liberation Serif", "Liberation Serif"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
    };
    for (const auto& [face, family] : cases)
        EXPECT_EQ(SubstitutedFamily(face), family) << face;
    // A face nobody knows still gets a font to draw with.
    EXPECT_FALSE(SubstitutedFamily("No Such Face 123").empty());
}

// One line of the advance widths file. Advance, ascender and descender are in font units, to be
// divided by units_per_em; the descender is a positive distance below the baseline, since it is
// compared with TextExtents::descent directly.
struct AdvanceCase {
    TextStyle style;
    std::string text;
    double advance_units = 0;
    double units_per_em = 0;
    double ascender = 0;
    double descender = 0;
};

// Each line holds face|bold|italic|text|advance|em|ascender|descender. A file that cannot be
// opened gives an empty list, while a missing or malformed number makes std::stod throw.
std::vector<AdvanceCase> AdvanceCases() {
    std::ifstream in(testing::TestDataPath("advance_widths.txt"));
    std::vector<AdvanceCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string face, bold, italic, text, advance, em, ascender, descender;
        std::getline(fields, face, '|');
        std::getline(fields, bold, '|');
        std::getline(fields, italic, '|');
        std::getline(fields, text, '|');
        std::getline(fields, advance, '|');
        std::getline(fields, em, '|');
        std::getline(fields, ascender, '|');
        std::getline(fields, descender, '|');
        AdvanceCase c;
        c.style.face = face;
        c.style.bold = bold == "1";
        c.style.italic = italic == "1";
        // The size is not in the file; every case is measured at 12 points.
        c.style.size_points = 12;
        c.text = text;
        c.advance_units = std::stod(advance);
        c.units_per_em = std::stod(em);
        c.ascender = std::stod(ascender);
        c.descender = std::stod(descender);
        cases.push_back(c);
    }
    return cases;
}

TEST(TextExtentTest, WidthsAreTheFontsAdvanceWidthsAtEveryResolution) {
    const auto cases = AdvanceCases();
    // Without this check a missing data file would leave the loop empty and the test would pass
    // having measured nothing.
    ASSERT_EQ(cases.size(), 4u);
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.style.face + " " + c.text);
        for (double dpi : {72.0, 96.0, 300.0}) {
            const TextExtents e = MeasureText(c.style, c.text, dpi);
            // The em in pixels: 12 points make 12 at 72 dpi, 16 at 96 and 50 at 300. An advance of
            // 1024 units in a 2048-unit em is then 8 pixels wide at 96 dpi.
            const double em = c.style.size_points * dpi / 72.0;
            const double expected = c.advance_units / c.units_per_em * em;
            // The tolerance grows with the width, 0.2 percent of it, while ascent and descent
            // below may be off by a hundredth of an em, 0.16 pixels at 96 dpi.
            EXPECT_NEAR(e.width, expected, expected * 0.002);
            EXPECT_NEAR(e.ascent, c.ascender / c.units_per_em * em, 0.01 * em);
            EXPECT_NEAR(e.descent, c.descender / c.units_per_em * em, 0.01 * em);
            EXPECT_NEAR(e.height, e.ascent + e.descent, 1e-9);
        }
    }
    // Underline and strikeout are layout attributes that draw lines but must not alter the
    // advances.
    TextStyle underlined;
    underlined.underline = true;
    underlined.strikeout = true;
    EXPECT_NEAR(MeasureText(underlined, "Quorin", 96).width,
                MeasureText(TextStyle{}, "Quorin", 96).width, 1e-9);
}

// pdftotext tells where each word of a PDF lies, in points: the span of a text drawn at 96
// pixels an inch matches what the canvas measured for it.
TEST(TextExtentTest, FrameAndPdfAgreeOnWhereATextEnds) {
    const std::string path = testing::OutputPath("extents.pdf");
    std::string error;
    auto pdf = OpenFile(FileFormat::pdf, path, {15, 5}, error);
    ASSERT_NE(pdf, nullptr) << error;
    auto frame = OpenFrame(500, 200, error);
    ASSERT_NE(frame, nullptr) << error;
    std::vector<double> measured;
    const auto cases = AdvanceCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Both surfaces get the same style, position and text, so a difference in the measured
        // widths can come only from the surface.
        for (Surface* surface :
             {static_cast<Surface*>(pdf.get()), static_cast<Surface*>(frame.get())}) {
            ASSERT_TRUE(surface->GetCanvas().SetTextStyle(cases[i].style));
            // Baselines or tops 40 units apart, at 20, 60, 100 and 140, keep the four texts on
            // separate lines within the frame's height of 200.
            ASSERT_TRUE(surface->GetCanvas().Text({20, 20 + 40.0 * i}, cases[i].text));
        }
        const double on_pdf = pdf->GetCanvas().MeasureText(cases[i].text).width;
        EXPECT_NEAR(frame->GetCanvas().MeasureText(cases[i].text).width, on_pdf, 1e-9);
        measured.push_back(on_pdf);
    }
    // The PDF must be finished before pdftotext opens it from disk.
    ASSERT_TRUE(pdf->Finish()) << pdf->Error();
    frame->WritePng(testing::OutputPath("extents.png"));
    const std::string boxes = testing::RunTool({"pdftotext", "-bbox", path, "-"}).output;
    // Captures only the left and right edges of each word; the vertical ones are matched and
    // dropped.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)")re");
    std::vector<std::pair<double, double>> words;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
         it != std::sregex_iterator(); ++it)
        words.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    // Lines of two, two, three and two words.
    ASSERT_EQ(words.size(), 9u) << boxes;
    // Index of the last word on each line, from the counts 2, 2, 3 and 2; the lines therefore
    // start at words 0, 2, 4 and 7. Changing the texts in the data file means changing this table
    // and the total above.
    const std::size_t last_word[] = {1, 3, 6, 8};
    std::size_t first = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        // pdftotext reports points, so 15 points become 20 pixels, the x the text was drawn at.
        // The multiplication comes first and in double, so 96 / 72 is never an integer division.
        const double start_px = words[first].first * 96 / 72;
        const double end_px = words[last_word[i]].second * 96 / 72;
        EXPECT_NEAR(start_px, 20, 0.5);
        // Compares the span from the first word's left edge to the last word's right edge with the
        // measured width, allowing one percent.
        EXPECT_NEAR(end_px - start_px, measured[i], measured[i] * 0.01);
        first = last_word[i] + 1;
    }
}

}  // namespace
}  // namespace quorin::gfx
