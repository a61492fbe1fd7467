/*
 * Pins the texts of the stamp, date heading and label codes against fixed expectations. The stamp
 * tests pass a fixed StampTime, so no result depends on the machine's clock. The heading tests run
 * both ways: presets chosen in a DateFormatChoice become a code, and the code is parsed again or
 * reopened in a second DateFormatChoice. The rest covers splitting at separators, typing into the
 * format box and looking up label codes. The tests share nothing but the constant stamp table.
 */
#include "tables/core/table_codes.h"

#include <gtest/gtest.h>

namespace quorin::tables {
namespace {

// Expected texts were produced by Python's datetime.strftime with the same patterns ("%m/%d/%y",
// "%b %d %Y", "%I:%M%p" with a lower-case suffix, and so on).
struct StampCase {
    StampTime When;
    // Slots 0 to 4 are the US forms and 5 to 9 the European ones in the same variant order, so a
    // variant's European text sits five further on.
    std::array<const char*, 10> Dates;  // " ", "1" .. "4" US, then European
    std::array<const char*, 4> Times;   // " ", "1", "2", "3"
};

// The rows cover the edges of the 12-hour clock: hour 0 shows as 12 with "am", hour 12 stays 12
// with "pm", and hour 9 keeps its leading zero. The blank variant ends in a blank that variant "1"
// lacks.
const StampCase StampCases[] = {
    {{2024, 3, 5, 14, 5},
     {"03/05/24 ", "03/05/24", "03-05-24", "Mar 05, 2024", "March 05, 2024", "05/03/24 ",
      "05/03/24", "05-03-24", "05 Mar, 2024", "05 March, 2024"},
     {"14:05 ", "14:05", "02:05pm", "02:05"}},
    {{1980, 12, 31, 0, 7},
     {"12/31/80 ", "12/31/80", "12-31-80", "Dec 31, 1980", "December 31, 1980", "31/12/80 ",
      "31/12/80", "31-12-80", "31 Dec, 1980", "31 December, 1980"},
     {"00:07 ", "00:07", "12:07am", "12:07"}},
    {{2001, 7, 9, 12, 30},
     {"07/09/01 ", "07/09/01", "07-09-01", "Jul 09, 2001", "July 09, 2001", "09/07/01 ", "09/07/01",
      "09-07-01", "09 Jul, 2001", "09 July, 2001"},
     {"12:30 ", "12:30", "12:30pm", "12:30"}},
    {{1999, 1, 1, 9, 59},
     {"01/01/99 ", "01/01/99", "01-01-99", "Jan 01, 1999", "January 01, 1999", "01/01/99 ",
      "01/01/99", "01-01-99", "01 Jan, 1999", "01 January, 1999"},
     {"09:59 ", "09:59", "09:59am", "09:59"}},
};

TEST(DateStamps, VariantsInUsAndEuropeanFormMatchTheDatePatterns) {
    // The order must follow the columns of StampCase, because v indexes both the code and its
    // expected text.
    const char* dateCodes[] = {"$D ", "$D1", "$D2", "$D3", "$D4"};
    const char* timeCodes[] = {"$T ", "$T1", "$T2", "$T3"};
    for (const StampCase& c : StampCases) {
        for (int v = 0; v < 5; ++v) {
            EXPECT_EQ(FormatDateStamp(dateCodes[v], false, c.When),
                      c.Dates[static_cast<size_t>(v)]);
            EXPECT_EQ(FormatDateStamp(dateCodes[v], true, c.When),
                      c.Dates[static_cast<size_t>(v + 5)]);
        }
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(FormatTimeStamp(timeCodes[v], c.When), c.Times[static_cast<size_t>(v)]);
    }
}

// "$D" is too short to have a third character and comes back as it is, like the unknown variant
// "$D9". Month 13 and hour 24 lie just past their ranges and give no text at all.
TEST(DateStamps, OtherVariantsComeBackUnchangedAndBadClocksFail) {
    const StampTime t{2024, 3, 5, 14, 5};
    EXPECT_EQ(FormatDateStamp("$D9", false, t), "$D9");
    EXPECT_EQ(FormatDateStamp("$D", false, t), "$D");
    EXPECT_EQ(FormatTimeStamp("$T4", t), "$T4");
    EXPECT_EQ(FormatDateStamp("$D1", false, StampTime{2024, 13, 5, 0, 0}), std::nullopt);
    EXPECT_EQ(FormatTimeStamp("$T1", StampTime{2024, 1, 5, 24, 0}), std::nullopt);
}

// Every preset's format gives its code and is found again when the dialog opens on it.
TEST(DateHeadingCodes, EveryPresetRoundTripsThroughItsCode) {
    for (int f = 0; f < FrequencyCount; ++f) {
        const std::vector<DatePreset> presets = PresetsFor(f);
        ASSERT_STREQ(presets.front().Entry, "<none>");
        ASSERT_STREQ(presets.back().Entry, "<custom>");
        for (std::size_t k = 1; k + 1 < presets.size(); ++k) {
            DateFormatChoice choice("");
            choice.SelectFrequency(f);
            choice.ChoosePreset(static_cast<int>(k));
            const std::string code = choice.Code();
            EXPECT_EQ(code, "$" + std::string(presets[k].Format));
            // Written alone the format loses its frequency; with a second piece it keeps it.
            DateFormats two;
            two[static_cast<std::size_t>(f)] = presets[k].Format;
            // The second piece needs a slot other than f: frequency 0 gets it in slot 1, the
            // others in slot 0. With two formats set, each piece carries its frequency letter.
            two[f == 0 ? 1 : 0] = "Y:4'S'S:2";
            const std::string joined = BuildDateHeadingCode(two);
            DateFormatChoice reopened(joined);
            reopened.SelectFrequency(f);
            EXPECT_EQ(reopened.format_text(), presets[k].Format) << joined;
            // Formats are compared, not indexes: when two presets share a format the last one is
            // found, which need not be k.
            EXPECT_EQ(presets[static_cast<std::size_t>(reopened.preset())].Format,
                      std::string(presets[k].Format));
        }
    }
    EXPECT_EQ(PresetsFor(0).size(), 4U);
    EXPECT_EQ(PresetsFor(4).size(), 15U);
    EXPECT_EQ(PresetsFor(7).size(), 26U);
    EXPECT_STREQ(PresetsFor(8)[13].Entry, "DEC 31");
}

TEST(DateHeadingCodes, CodesAreBuiltAndReadBack) {
    DateFormatChoice choice("");
    // Each choice stays in its own frequency's slot when another frequency is selected, so the
    // code holds both, in index order 2 then 4.
    choice.SelectFrequency(2);
    choice.ChoosePreset(4);  // 1980Q4
    choice.SelectFrequency(4);
    choice.ChoosePreset(9);  // DEC 80
    EXPECT_EQ(choice.Code(), "$@QY:4'Q'I/@MN:3,Y:2");

    struct Case {
        const char* Text;
        int Frequency;
        const char* Format;
    };
    // Frequency -1 equals no index, so all ten formats must then be empty. In "$@ZY:4/@AY:2" the
    // unknown letter Z loses only its own piece; the A piece still fills slot 0.
    const Case cases[] = {
        {"$@mn:3,y:2", 4, "N:3,Y:2"},
        {"$Y:2'P'P:2", 0, "Y:2'P'P:2"},  // a single Periodic format lands under Annual
        {"$@PY:2'P'P:2", 9, "Y:2'P'P:2"},
        {"$M:2'/'D:2", 8, "M:2'/'D:2"},  // the quoted "/" separates nothing
        {"$Y:4'S'S:2", 1, "Y:4'S'S:2"},
        {"$N:3", 4, "N:3"},
        {"$Y:2'Q'I", 2, "Y:2'Q'I"},
        {"$@XY:4", -1, ""},
        {"$@ZY:4/@AY:2", 0, "Y:2"},
        {"$'-'", -1, ""},
        {"$", -1, ""},
        {"Y:4", -1, ""},
    };
    for (const Case& c : cases) {
        const DateFormats f = ParseDateHeadingCode(c.Text);
        for (int i = 0; i < FrequencyCount; ++i)
            EXPECT_EQ(f[static_cast<std::size_t>(i)], i == c.Frequency ? c.Format : "")
                << c.Text << " frequency " << i;
    }
    // Lower case is accepted everywhere, and quoted text is raised too: 'q' is read as 'Q'.
    const DateFormats both = ParseDateHeadingCode("$@qy:4'q'i/@mn:3,y:2");
    EXPECT_EQ(both[2], "Y:4'Q'I");
    EXPECT_EQ(both[4], "N:3,Y:2");
    EXPECT_EQ(both[0], "");
    // The only slash stands inside quotes, so the count stays at 1. The next text has two slashes
    // outside quotes and one inside, which makes 3 pieces.
    EXPECT_EQ(CountFormatPieces("M:2'/'D:2", '/'), 1);
    EXPECT_EQ(CountFormatPieces("@AY:2/@QI/@MM:2'/'Y:2", '/'), 3);
    EXPECT_EQ(FormatPiece(3, "@AY:2/@QI/@MM:2'/'Y:2", '/'), "@MM:2'/'Y:2");
    EXPECT_EQ(FormatPiece(4, "@AY:2/@QI", '/'), "");
}

TEST(DateHeadingCodes, TypingAndClearing) {
    DateFormatChoice choice("$Y:4");
    EXPECT_EQ(choice.format_text(), "Y:4");
    choice.TypeFormat("y:2");
    EXPECT_EQ(choice.format_text(), "Y:2");
    EXPECT_STREQ(choice.presets()[static_cast<std::size_t>(choice.preset())].Entry, "80");
    // No preset has this format, so the match falls to "<custom>".
    choice.TypeFormat("y:2'x'");
    EXPECT_STREQ(choice.presets()[static_cast<std::size_t>(choice.preset())].Entry, "<custom>");
    // Choosing the last entry, "<custom>", must leave the typed text alone, while entry 0 below
    // clears both the box and the code.
    choice.ChoosePreset(static_cast<int>(choice.presets().size()) - 1);
    EXPECT_EQ(choice.format_text(), "Y:2'X'");
    choice.ChoosePreset(0);
    EXPECT_EQ(choice.format_text(), "");
    EXPECT_EQ(choice.Code(), "");
}

TEST(LabelCodes, EntriesAndCodes) {
    const char* codes[] = {"", "$LABEL", "$SOURCE", "$NAME", "$TODAY", "$PER2", "$LATEST", "$DATE"};
    for (int i = 0; i < LabelCodeCount; ++i) {
        EXPECT_STREQ(LabelCodes[static_cast<std::size_t>(i)].Code, codes[i]);
        // Index 0 is also the answer for unknown text, so finding it would prove nothing about the
        // lookup.
        if (i > 0) {
            EXPECT_EQ(LabelCodeIndex(codes[i]), i);
        }
    }
    EXPECT_EQ(LabelCodeIndex("  $today "), 4);
    // The whole text must match; a longer text that merely begins with a code is no code.
    EXPECT_EQ(LabelCodeIndex("$TODAYS"), 0);
    EXPECT_EQ(LabelCodeIndex("GDP"), 0);
}

}  // namespace
}  // namespace quorin::tables
