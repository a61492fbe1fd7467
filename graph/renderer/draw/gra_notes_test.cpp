// Value notes: the format over a plot's values, prefixes and suffixes on every note or the
// first only, and the note's place beside the end of its bar.
#include "graph/renderer/draw/gra_notes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::graph {
namespace {

TEST(GraNotes, FormatAndTexts) {
    const std::vector<double> values{3.25, kMissingValue, -1.5};
    const NumberFormat format = NoteFormatOfPlot(values, 1);
    EXPECT_EQ(format.Decimals, 1);
    EXPECT_EQ(NoteText(3.25, format, "$", "m", false, false), "$3.2m");
    EXPECT_EQ(NoteText(3.25, format, "$", "m", true, true), "$3.2m");
    EXPECT_EQ(NoteText(-1.5, format, "$", "m", true, false), "-1.5");
}

TEST(GraNotes, PlaceBesideTheEnd) {
    struct Case {
        bool grows_up, note_above;
        double bottom;
    };
    // End 0.5, text 0.04 high.
    const Case cases[] = {
        {true, true, 0.51},
        {true, false, 0.45},
        {false, false, 0.45},
        {false, true, 0.51},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NoteBottom(0.5, c.grows_up, c.note_above, 0.04), c.bottom, 1e-12)
            << c.grows_up << c.note_above;
}

}  // namespace
}  // namespace quorin::graph
