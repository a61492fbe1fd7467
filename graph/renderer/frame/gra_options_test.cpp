/*
 * Drives the settings through the exported calls and checks the records that come back. To test
 * reading, the fixture writes CHARTEX.INI into a scratch folder, begins a session, copies options,
 * defaults and font slots into its own members and ends the session, so the expectations run on
 * copies. To test writing, raw record bytes go to the set calls, and the file text and a later
 * session show the outcome. Defaults and fonts are process-wide, so they must be put back to their
 * built-in state before a session begins, or one case would leak into the next.
 */
#include "graph/renderer/frame/gra_options.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "graph/renderer/frame/gra_test_util.h"
#include "graph/renderer/frame/plotcore.h"

namespace quorin::graph {
namespace {

using OptionsBytes = std::array<std::uint8_t, GraOptions::kSize>;
using DefaultsBytes = std::array<std::uint8_t, GraDefaults::kSize>;

class ChartexTest : public RendererTest {
  protected:
    // Begins a session over the file text, reads the records back and ends it.
    void Begin(const std::string& text) {
        // The text must be in place before graBegin, which is where the file is read.
        WriteChartex(text);
        GraHandle session = 0;
        // ASSERT macros return from the enclosing function, so this helper has to stay void.
        ASSERT_EQ(graBegin(&session), 0);
        OptionsBytes o{};
        DefaultsBytes d{};
        ASSERT_EQ(graGetOptions(session, o.data()), 0);
        ASSERT_EQ(graGetDefaults(session, d.data()), 0);
        options = GraOptions::Read(o);
        defaults = GraDefaults::Read(d);
        // The flag starts at -1, which is neither of its two values, so a call that left it alone
        // would show. The buffer is the 64 bytes that graGetFontMapping may fill.
        for (short slot = 0; slot < 7; ++slot) {
            char name[64] = {};
            short is_default = -1;
            ASSERT_EQ(graGetFontMapping(session, slot, name, &is_default), 0);
            fonts[slot] = name;
            font_is_default[slot] = is_default;
        }
        // When no other session is open this also shuts the kit down, so the next Begin starts it
        // afresh.
        graEnd(session);
    }
    // The base class goes first because it points XDG_CONFIG_HOME at the scratch folder.
    void SetUp() override {
        RendererTest::SetUp();
        // The process-wide values start from their built-in state in every test.
        TheDrawingState() = GraDrawingState{};
    }
    // Results of the latest Begin; they stay readable after its session has ended.
    GraOptions options;
    GraDefaults defaults;
    std::array<std::string, 7> fonts;
    std::array<short, 7> font_is_default{};
};

// The options expected here are not the record's own initial values: a fresh GraOptions has Gray 0
// and LineWeight 0, so 1 and 5 must come from reading the settings.
TEST_F(ChartexTest, MissingFileGivesTheDefaults) {
    Begin("");
    EXPECT_EQ(options.FullSize, 0);
    EXPECT_EQ(options.RetainAspect, 1);
    EXPECT_EQ(options.Gray, 1);
    EXPECT_EQ(options.LineWeight, 5.0f);
    EXPECT_EQ(options.LineEnd, 0);
    EXPECT_EQ(options.Path, ".");
    EXPECT_EQ(defaults.Width, 6.0f);
    EXPECT_EQ(defaults.Height, 4.0f);
    EXPECT_EQ(defaults.DefaultFont, 2);
    EXPECT_EQ(defaults.FilledBoxBlackEdge, 1);
    EXPECT_EQ(defaults.MajorTickSize, 2.0f);
    EXPECT_EQ(defaults.MinorTickSize, 1.0f);
    EXPECT_EQ(defaults.LegendIconSize, 8.0f);
    EXPECT_EQ(fonts[0], "Courier New");
    EXPECT_EQ(fonts[6], "Albertus Extra Bold");
    EXPECT_EQ(font_is_default[3], 1);
    EXPECT_FALSE(TheDrawingState().MappingChanged);
}

TEST_F(ChartexTest, RawValuesReadAsTheirKeysAllow) {
    struct Case {
        const char* section;
        const char* key;
        const char* raw;
        double expected;  // read back through the record
    };
    const Case cases[] = {
        {"Graph", "Width", "12.3456789", 12.345678},  // cut to nine characters
        {"Graph", "Width", "  2.5in", 2.5},           // stops at the first other character
        {"Graph", "Width", "1e1", 10},
        {"Graph", "Width", "wide", 6},      // no number: the default
        {"Graph", "Width", "", 6},          // blank: the default
        {"Graph", "Width", "-3", 6},        // no picture has that side
        {"Graph", "Width", "9999", 6},      // too large for a picture
        {"Graph", "Height", "1.5e", 1.5},   // an exponent without digits is not read
        {"Axis", "MajorTickSize", "0", 0},  // no ticks is a size
        {"Axis", "MinorTickSize", "nan", 1},
        {"Legend", "IconSize", "inf", 8},
        {"Printer", "LineWeight", "0.25", 0.25},
        {"Printer", "LineWeight", "0", 5},
        {"Printer", "Gray", "0", 0},
        {"Printer", "Gray", "7", 1},          // kept as 0 or 1
        {"Printer", "Gray", "yes", 1},        // not a number: the default
        {"Printer", "FullSize", "99999", 0},  // outside 16 bits: the default
        {"Clipboard", "Format", "-32768", -32768},
        {"Clipboard", "Format", "40000", 0},
        {"Drawing", "LineEnd", "2", 2},
        {"Drawing", "LineEnd", "3", 0},  // no such cap
        {"Drawing", "LineJoin", " 1 ", 1},
        {"Legend", "Justify", "5", 0},
        {"Fonts", "Default", "1", 0},
        {"Fonts", "Default", "8", 2},  // slot unchanged
        {"Fonts", "Default", "0", 2},
        {"Frills", "FilledBoxBlackEdge", "0", 0},
    };
    for (const Case& c : cases) {
        // Puts the row, such as Graph/Width=wide, into the message of a failing expectation.
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.raw);
        // Rows must not see each other's values. Fonts/Default=1 leaves font 0, and without this
        // reset the next row, whose 8 is refused, would find 0 where it expects 2.
        TheDrawingState() = GraDrawingState{};
        Begin(std::string("[") + c.section + "]\n" + c.key + "=" + c.raw + "\n");
        // The key alone picks the field, as no key in the table occurs under two sections. A new
        // key needs a branch below, otherwise the value compared stays 0.
        const std::string key = c.key;
        double got = 0;
        if (key == "Width")
            got = defaults.Width;
        else if (key == "Height")
            got = defaults.Height;
        else if (key == "MajorTickSize")
            got = defaults.MajorTickSize;
        else if (key == "MinorTickSize")
            got = defaults.MinorTickSize;
        else if (key == "IconSize")
            got = defaults.LegendIconSize;
        else if (key == "LineWeight")
            got = options.LineWeight;
        else if (key == "Gray")
            got = options.Gray;
        else if (key == "FullSize")
            got = options.FullSize;
        else if (key == "Format")
            got = options.Format;
        else if (key == "LineEnd")
            got = options.LineEnd;
        else if (key == "LineJoin")
            got = options.LineJoin;
        else if (key == "Justify")
            got = defaults.LegendJustify;
        else if (key == "Default")
            got = defaults.DefaultFont;
        else if (key == "FilledBoxBlackEdge")
            got = defaults.FilledBoxBlackEdge;
        // The records hold singles, so both sides are narrowed first; 12.345678 as a double would
        // not equal the float read back.
        EXPECT_FLOAT_EQ(static_cast<float>(got), static_cast<float>(c.expected));
    }
}

TEST_F(ChartexTest, FontSlotsAndTheBatchPath) {
    // Slots count from 1 in the file and from 0 in the calls, so key 7 lands in fonts[6]. The 64
    // letters for key 4 would need 65 bytes with their terminator, one more than a font name has.
    Begin("[Fonts]\n1=Liberation Mono\n3=\n4=" + std::string(64, 'w') +
          "\n7=DejaVu Sans\n[Batch]\nPath=/graphs;/more\n");
    EXPECT_EQ(fonts[0], "Liberation Mono");
    EXPECT_EQ(font_is_default[0], 0);
    EXPECT_EQ(fonts[2], "Times New Roman");  // blank: unchanged
    EXPECT_EQ(fonts[3], "Wingdings");        // longer than a font name: unchanged
    EXPECT_EQ(font_is_default[3], 1);
    EXPECT_EQ(fonts[6], "DejaVu Sans");
    // Two accepted slots are enough to raise the flag, although keys 3 and 4 were refused.
    EXPECT_TRUE(TheDrawingState().MappingChanged);
    EXPECT_EQ(options.Path, "/graphs;/more");
    Begin("[Batch]\nPath=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(options.Path, ".");
}

TEST_F(ChartexTest, SetOptionsAndDefaultsWriteTheCallersValues) {
    GraHandle session = 0;
    ASSERT_EQ(graBegin(&session), 0);
    GraOptions o;
    // Gray 5 and PrinterMetafile 3 are neither 0 nor 1, so the value kept in the session and the
    // one written to the file can be told apart.
    o.Gray = 5;
    o.LineWeight = 0.3937f;
    o.FullSize = 1;
    o.RetainAspect = 0;
    o.Format = 2;
    o.PrinterMetafile = 3;
    o.LineEnd = 2;
    o.LineJoin = 1;
    o.Path = "/a b";
    OptionsBytes bytes{};
    o.Write(bytes);
    EXPECT_EQ(graSetOptions(session, bytes.data()), 0);
    GraDefaults d;
    // Font 0 must appear in the file as Default=1, counted from 1 like the slots.
    d.DefaultFont = 0;
    d.Width = 2.5f;
    d.Height = 4;
    d.MajorTickSize = 0.1f;
    DefaultsBytes dbytes{};
    d.Write(dbytes);
    EXPECT_EQ(graSetDefaults(session, dbytes.data()), 0);
    OptionsBytes back{};
    ASSERT_EQ(graGetOptions(session, back.data()), 0);
    EXPECT_EQ(GraOptions::Read(back).Gray, 1);  // stored as 0 or 1, written as given
    EXPECT_EQ(GraOptions::Read(back).PrinterMetafile, 1);
    EXPECT_EQ(GraOptions::Read(back).Format, 2);
    const std::string text = ReadChartex();
    // Keys whose fields the test left at their initial values, such as IconSize=8, have to be in
    // the file as well.
    for (const char* line : {"Gray=5", "LineWeight=0.3937", "FullSize=1", "RetainAspect=0",
                             "Format=2", "PrinterMetafile=3", "LineEnd=2", "LineJoin=1",
                             "Path=/a b", "Default=1", "Width=2.5", "Height=4", "MajorTickSize=0.1",
                             "MinorTickSize=1", "IconSize=8", "Justify=0", "FilledBoxBlackEdge=1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("Courier"), std::string::npos);  // font names are never written
    graEnd(session);
    // Read back by the next session.
    TheDrawingState() = GraDrawingState{};
    // The state was just reset to a width of 6, so 2.5 can only come from the file.
    Begin(ReadChartex());
    EXPECT_EQ(defaults.Width, 2.5f);
    EXPECT_EQ(defaults.DefaultFont, 0);
    // Compared exactly: the written text 0.3937 must read back as the very same single.
    EXPECT_EQ(options.LineWeight, 0.3937f);
    EXPECT_EQ(options.Path, "/a b");
}

TEST_F(ChartexTest, AnUnwritableFileGivesThreeWithTheRecordApplied) {
    std::filesystem::create_directories(Chartex());  // a folder where the file should be
    GraHandle session = 0;
    ASSERT_EQ(graBegin(&session), 0);
    GraDefaults d;
    d.Width = 3;
    DefaultsBytes bytes{};
    d.Write(bytes);
    // The call reports 3, yet the new width is already in force, as the read below shows.
    EXPECT_EQ(graSetDefaults(session, bytes.data()), 3);
    DefaultsBytes back{};
    graGetDefaults(session, back.data());
    EXPECT_EQ(GraDefaults::Read(back).Width, 3.0f);
    OptionsBytes o{};
    EXPECT_EQ(graSetOptions(session, o.data()), 3);
    graEnd(session);
}

}  // namespace
}  // namespace quorin::graph
