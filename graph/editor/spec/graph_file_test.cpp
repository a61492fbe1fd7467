/*
 * Checks how graph records are encoded, decoded, saved and loaded. A typical test changes a few
 * fields of the default graph, encodes it, looks at sizes or bytes, decodes it again and hands the
 * same bytes to a second reader, whose projection must match that of the original record.
 * RandomGraph feeds the same path with whole records drawn from a seed, kept to values that
 * survive the trip. The failure tests patch encoded bytes at offsets worked out from the default
 * graph, so a change to the layout or to those defaults moves the offsets too.
 */
#include "graph/editor/spec/graph_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/spec_test_util.h"

namespace quorin::chart {
namespace {

using testing::crossRead;
using testing::DefaultSpec;
using testing::Encode;
using testing::FileBytes;
using testing::HandOffProjection;
using testing::ProjectionOf;
using testing::ScratchFolder;
using testing::TestSource;
using testing::WriteBytes;

using Bytes = std::vector<std::uint8_t>;

// Goes straight to the decoder with the shared test source, so tests about bytes need no file on
// disk; those about opening and replacing files call readGraphFile and writeGraphFile instead.
GraphFileResult Decode(const Bytes& bytes, GraphSpecType& spec, bool reduced = false) {
    return decodeGraphFile(bytes, spec, reduced, TestSource());
}

// Lays out the bits of a single low byte first, as the file does. For 6.0 the bits are 0x40C00000,
// giving 00 00 C0 40; each cast keeps just the low eight bits of its shifted value.
Bytes SingleBytes(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// Steps on by one byte after a match and not by the needle's length, so overlapping matches count
// too: 00 00 is found twice in 00 00 00. Callers compare such counts between two encodings or look
// for a pattern that occurs once.
std::size_t CountOf(const Bytes& haystack, const Bytes& needle) {
    std::size_t n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++it)
        ++n;
    return n;
}

// Bytes of one title of the default graph: zeros(1), flag, empty text, font, colour, size.
std::size_t DefaultTitleBytes() {
    // The bracket is the font: a flag, a length byte, the 15 characters of the name and three more
    // bytes, 20 in all. With the other parts a title takes 3 + 20 + 6 + 2 = 31 bytes.
    return 1 + 1 + 1 + (1 + 1 + std::string("Times New Roman").size() + 3) + 6 + 2;
}
// Item 27, the X axis tick code, in a graph with an empty description.
std::size_t XTickCodeOffset() {
    // Header, minor version, description length and width take 4 + 2 + 1 + 4 bytes; with the next
    // 4 + 14 that is 29. Three titles of 31 add 93 and the last 18 + 2 lead to offset 142. Text
    // put into the description or the titles would move the tick code, so tests that use this
    // offset leave those at their defaults.
    return 4 + 2 + 1 + 4 + 4 + 14 + 3 * DefaultTitleBytes() + 18 + 2;
}

// The writer's file of `spec`, read by the renderer with 0 and projected alike.
void ExpectRendererReadsAlike(const GraphSpecType& spec, const std::string& label) {
    ScratchFolder dir;
    const std::string path = dir.File("fixture.gra");
    WriteBytes(path, Encode(spec));
    HandOffProjection other;
    // A fatal assertion in a helper ends the helper and not the test that called it, so the caller
    // carries on. It keeps the projection from being compared when the other reader did not return
    // 0.
    ASSERT_EQ(crossRead(path, other), 0) << label;
    EXPECT_EQ(other, ProjectionOf(spec)) << label;
}

TEST(GraphFileBytes, HeaderMinorVersionAndWidth) {
    const Bytes bytes = Encode(DefaultSpec());
    // Numbers are stored low byte first: 15 is 0F 00 and 6.0 is 00 00 C0 40. The lone zero between
    // them is the length byte of the empty description.
    const Bytes start = {0x32, 0x2E, 0x30, 0x30, 0x0F, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x40};
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 11), start);  // "2.00", 15, "", 6.0
}

TEST(GraphFileBytes, DescriptionLengths) {
    // 0 and 255 are the ends of what one length byte can hold. That byte sits at offset 6, after
    // four header bytes and two of minor version, and the text begins at offset 7.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{255}}) {
        GraphSpecType spec = DefaultSpec();
        spec.description.assign(n, 'd');
        const Bytes bytes = Encode(spec);
        EXPECT_EQ(bytes[6], n);
        EXPECT_EQ(Bytes(bytes.begin() + 7, bytes.begin() + 7 + static_cast<long>(n)),
                  Bytes(n, 'd'));
        GraphSpecType back;
        ASSERT_TRUE(Decode(bytes, back).ok());
        EXPECT_EQ(back.description.size(), n);
        ExpectRendererReadsAlike(spec, "description of " + std::to_string(n));
    }
    GraphSpecType spec = DefaultSpec();
    // One character more no longer fits a length byte, where 256 would wrap to 0. The writer must
    // refuse and name the text and its length, not shorten it.
    spec.description.assign(256, 'd');
    Bytes bytes;
    const GraphFileResult r = encodeGraphFile(spec, bytes);
    EXPECT_EQ(r.error, gfeOverflow);
    EXPECT_NE(r.graphFileMessage.find("The description has 256 characters"), std::string::npos)
        << r.graphFileMessage;
}

TEST(GraphFileBytes, TickCodes) {
    // One stored byte combines three fields. With ticks drawn it is the placement, 0 or 1, plus 3
    // when there is no tick at the origin: placement 1 without one gives 4. Ticks not drawn give 2
    // whatever the other two fields hold, as the rows with placement 0 and 1 show.
    const struct {
        std::int16_t Drawn, Placement, First;
        std::uint8_t Code;
    } cases[] = {
        {True, 0, True, 0},  {True, 1, True, 1},  {False, 0, True, 2},
        {True, 0, False, 3}, {True, 1, False, 4}, {False, 1, False, 2},
    };
    for (const auto& c : cases) {
        GraphSpecType spec = DefaultSpec();
        GraphXBAxis& x = spec.axes.xAxis;
        x.ticksDrawn = c.Drawn;
        x.markPlacement = c.Placement;
        x.tickAtOrigin = c.First;
        const Bytes bytes = Encode(spec);
        EXPECT_EQ(bytes[XTickCodeOffset()], c.Code);
        ExpectRendererReadsAlike(spec, "tick code " + std::to_string(c.Code));
        GraphSpecType back;
        ASSERT_TRUE(Decode(bytes, back).ok());
        // Code 2 carries neither the placement nor the origin flag, so for undrawn ticks there is
        // nothing to compare but the drawn flag itself.
        if (c.Drawn) {
            EXPECT_EQ(back.axes.xAxis.markPlacement, c.Placement);
            EXPECT_EQ(back.axes.xAxis.tickAtOrigin, c.First);
        } else {
            EXPECT_EQ(back.axes.xAxis.ticksDrawn, False);
        }
    }
    Bytes bytes = Encode(DefaultSpec());
    // The codes run from 0 to 4, so 5 is the first value the reader has to reject.
    bytes[XTickCodeOffset()] = 5;
    GraphSpecType back;
    const GraphFileResult r = Decode(bytes, back);
    EXPECT_EQ(r.error, gfeBadTickCode);
    EXPECT_EQ(r.graphFileMessage, "Internal error from graGetDrawnPlacementFirst()");
}

TEST(GraphFileBytes, OptionalSinglesAndOldDates) {
    GraphSpecType spec = DefaultSpec();
    // The file marks an absent single by the value 1.0E+15 and has no separate flag for it. A
    // present start with exactly that value is therefore indistinguishable from an absent one,
    // while -1.0E+15 is an ordinary value.
    spec.axes.xAxis.start = OptionalSingleType{True, 1.0E+15f};
    spec.axes.xAxis.end = OptionalSingleType{True, -1.0E+15f};
    spec.fromDate = DateSpec{True, 1900, 3, 0};
    spec.toDate = DateSpec{True, 1901, 2, 5};
    const Bytes bytes = Encode(spec);
    const Bytes base = Encode(DefaultSpec());
    // 1.0E+15 is the absent single itself; -1.0E+15 takes the place of one.
    EXPECT_EQ(CountOf(bytes, {0xA9, 0x5F, 0x63, 0x58}),
              CountOf(base, {0xA9, 0x5F, 0x63, 0x58}) - 1);
    EXPECT_EQ(CountOf(bytes, SingleBytes(-1.0E+15f)), 1u);
    EXPECT_EQ(CountOf(bytes, {0x00, 0x00, 0x03, 0x00, 0x00, 0x00}), 1u);  // 1900: year 0
    GraphSpecType back;
    ASSERT_TRUE(Decode(bytes, back).ok());
    // The two values that collide with a marker for absence, a start of 1.0E+15 and a date in 1900
    // stored as year 0, come back absent. Their neighbours, -1.0E+15 and 1901, come back whole.
    EXPECT_EQ(back.axes.xAxis.start.present, False);
    EXPECT_EQ(back.axes.xAxis.end, (OptionalSingleType{True, -1.0E+15f}));
    EXPECT_EQ(back.fromDate.present, False);
    EXPECT_EQ(back.toDate, (DateSpec{True, 1901, 2, 5}));
    ExpectRendererReadsAlike(spec, "optional singles");
}

// Builds a message placed by window coordinates. Justification and pointer are parameters because
// they decide which kind of place in the file a message needs.
TextFrillType Message(const std::string& text, std::int16_t justify, std::int16_t pointer) {
    TextFrillType m;
    initTextFrill(m);
    m.text.text = text;
    m.text.justify = justify;
    m.pointerDrawn = pointer;
    m.anchor.xWindow = OptionalSingleType{True, 0.25f};
    m.anchor.yWindow = OptionalSingleType{True, 0.75f};
    return m;
}

TEST(GraphFileBytes, TwentyOneMessagesOneOfThemInSlotB) {
    GraphSpecType spec = DefaultSpec();
    spec.frills.messageCount = 21;
    // Message 7 is the one without a justification, and none has a pointer. The other twenty need
    // slot A and fill it, which leaves slot B for number 7.
    for (int i = 0; i < 21; ++i)
        spec.frills.messages[static_cast<std::size_t>(i)] =
            Message("m" + std::to_string(i), i == 7 ? 0 : 1, False);
    const Bytes bytes = Encode(spec);
    GraphSpecType back;
    ASSERT_TRUE(Decode(bytes, back).ok());
    ASSERT_EQ(back.frills.messageCount, 21);
    // Slot B is read after the twenty A places, so message 7 moves to the end and those behind it
    // close up: index 6 still holds "m6", index 7 holds "m8" and index 20 holds "m7".
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(back.frills.messages[static_cast<std::size_t>(i)].text.text,
                  "m" + std::to_string(i < 7 ? i : i + 1));
    EXPECT_EQ(back.frills.messages[20], spec.frills.messages[7]);
    ExpectRendererReadsAlike(spec, "21 messages");

    // Slot A place size: flag, seven box items, justify, two dates, pointer code, text,
    // four singles, font, colour, size, position, zeros(1); slot B: the same less justify,
    // the pointer's date, code and singles, and the zeros.
    const auto slotA = [](std::size_t text) {
        // The fixed parts add up to 61 bytes, to which the text adds its own length.
        return 1 + 13 + 1 + 12 + 2 + 1 + text + 16 + 5 + 6 + 2 + 1 + 1;
    };
    const auto slotB = [](std::size_t text) {
        // Here the fixed parts add up to 43 bytes.
        return 1 + 6 + 4 + 1 + text + 4 + 5 + 6 + 2 + 1 + 13;
    };
    const Bytes none = Encode(DefaultSpec());
    std::size_t expected = none.size();
    for (int i = 0; i < 21; ++i) {
        const std::size_t t = ("m" + std::to_string(i)).size();
        // An unused place is already in the default file with an empty text, so its fixed part
        // cancels and the text length is what remains. "m0" to "m9" add 2 bytes each and "m10" to
        // "m20" add 3, so the file grows by 20 + 33 = 53.
        expected += i == 7 ? slotB(t) - slotB(0) : slotA(t) - slotA(0);
    }
    EXPECT_EQ(bytes.size(), expected);

    // 21 that all need slot A do not fit.
    spec.frills.messages[7].text.justify = 2;
    // With a justification of its own, message 7 can no longer use slot B, and slot A has no
    // twenty-first place.
    Bytes refused;
    const GraphFileResult r = encodeGraphFile(spec, refused);
    EXPECT_EQ(r.error, gfeOverflow);
    EXPECT_NE(r.graphFileMessage.find("21 messages with a pointer or a justification"),
              std::string::npos);
}

TEST(GraphFileBytes, OneLineBoxAndCircleThenEmptyPlaces) {
    GraphSpecType spec = DefaultSpec();
    FrillsType& f = spec.frills;
    f.lineCount = f.boxCount = f.circleCount = 1;
    // Both corners are placed by a date and a Y value. The X value stays absent, since the date
    // takes its part.
    const AnchorPointType a{DateSpec{True, 1990, 1, 0}, {}, {True, 5.0f}, {}, {}};
    const AnchorPointType b{DateSpec{True, 1995, 4, 0}, {}, {True, 9.0f}, {}, {}};
    f.lines[0] = LineFrillType{True, 0, a, b, 0x123456, 2, 1, True};
    f.boxes[0] = BoxFrillType{True, 0, a, b, 1, 0, 0x010203, 3, 0x0A0B0C, 1, 1, False};
    f.circles[0] = CircleFrillType{True, 0, b, a, 2, 2, 0x111111, 0, 0x222222, True};
    const Bytes bytes = Encode(spec);
    // Records of 39, 46 and 44 bytes take the place of three empty ones of 32.
    EXPECT_EQ(bytes.size(), Encode(DefaultSpec()).size() + 7 + 14 + 12);
    GraphSpecType back;
    ASSERT_TRUE(Decode(bytes, back).ok());
    EXPECT_EQ(back.frills.lineCount, 1);
    EXPECT_EQ(back.frills.lines[0], f.lines[0]);
    EXPECT_EQ(back.frills.boxes[0], f.boxes[0]);
    EXPECT_EQ(back.frills.circles[0], f.circles[0]);
    ExpectRendererReadsAlike(spec, "a line, a box and a circle");

    // With the tick values of the three axes, 19 records do not fit.
    spec.axes.xAxis.userTickCount = 10;
    spec.axes.yAxes.left.userTickCount = 5;
    spec.axes.yAxes.right.userTickCount = 1;
    Bytes refused;
    EXPECT_EQ(encodeGraphFile(spec, refused).error, gfeOverflow);
    // Taking the right axis's tick away leaves 3 + 10 + 5 = 18, which fits. The value set next is
    // the last of the left axis's five, so a reader that stops early would miss it.
    spec.axes.yAxes.right.userTickCount = 0;
    spec.axes.yAxes.left.userTicks[4] = -2.5f;
    ASSERT_TRUE(Decode(Encode(spec), back).ok());
    EXPECT_EQ(back.axes.xAxis.userTickCount, 10);
    EXPECT_EQ(back.axes.yAxes.left.userTicks[4], -2.5f);
    ExpectRendererReadsAlike(spec, "18 frill records");
}

// A line with one end inside the data area and one outside keeps both ends as data values.
TEST(GraphFileBytes, FramePointsKeepTheirPlacement) {
    GraphSpecType spec = DefaultSpec();
    FrillsType& f = spec.frills;
    f.lineCount = 2;
    // The X value 4.0 of the end lies outside 0 to 1, which is enough for the whole line to be
    // read as data, including the start at 0.5, 0.5 that could pass for a window position.
    f.lines[0] = LineFrillType{True,
                               0,
                               {{}, {True, 0.5f}, {True, 0.5f}, {}, {}},
                               {{}, {True, 4.0f}, {True, 0.5f}, {}, {}},
                               0,
                               0,
                               0,
                               0};
    // Both ends within 0 to 1 and no dates: read back relative to the window.
    f.lines[1] = LineFrillType{True,
                               0,
                               {{}, {True, 0.5f}, {True, 0.5f}, {}, {}},
                               {{}, {True, 0.25f}, {True, 1.0f}, {}, {}},
                               0,
                               0,
                               0,
                               0};
    GraphSpecType back;
    ASSERT_TRUE(Decode(Encode(spec), back).ok());
    EXPECT_EQ(back.frills.lines[0], f.lines[0]);
    const LineFrillType& w = back.frills.lines[1];
    // The line was written with placement 0 and comes back with 1, its numbers moved from the
    // value fields to the window fields. The end at exactly 1.0 shows that the border still counts
    // as inside.
    EXPECT_EQ(w.placement, 1);
    EXPECT_EQ(w.start.xWindow, (OptionalSingleType{True, 0.5f}));
    EXPECT_EQ(w.end.yWindow, (OptionalSingleType{True, 1.0f}));
    EXPECT_EQ(w.end.xValue.present, False);
    ExpectRendererReadsAlike(spec, "frame points");
}

TEST(GraphFileBytes, ValuesTheFileCannotHoldAreRefused) {
    // A row changes one field of a default graph past its limit. Named is a piece of the message
    // that tells the user which field is at fault, so a bare overflow error does not satisfy the
    // test.
    const struct {
        const char* Name;
        void (*Change)(GraphSpecType&);
        const char* Named;
    } cases[] = {
        {"byte", [](GraphSpecType& s) { s.legend.edgePattern = 256; }, "legend's edge pattern"},
        {"negative", [](GraphSpecType& s) { s.data.shadeFromSeries = -1; }, "first series"},
        {"title", [](GraphSpecType& s) { s.titles.subtitle.text.assign(300, 't'); }, "subtitle"},
        {"message text",
         [](GraphSpecType& s) {
             s.frills.messageCount = 1;
             // The CR LF pair counts as one character, so the length reported is 200 + 1 + 55 =
             // 256 although the string holds 257.
             s.frills.messages[0] =
                 Message(std::string(200, 'a') + "\r\n" + std::string(55, 'b'), 0, 0);
         },
         "message text has 256"},
        {"messages", [](GraphSpecType& s) { s.frills.messageCount = 30; }, "30 messages"},
    };
    for (const auto& c : cases) {
        GraphSpecType spec = DefaultSpec();
        c.Change(spec);
        // Kept to show that a refused encoding leaves the caller's record as it was.
        const GraphSpecType before = spec;
        Bytes bytes;
        const GraphFileResult r = encodeGraphFile(spec, bytes);
        EXPECT_EQ(r.error, gfeOverflow) << c.Name;
        EXPECT_NE(r.graphFileMessage.find(c.Named), std::string::npos)
            << c.Name << ": " << r.graphFileMessage;
        EXPECT_EQ(spec, before) << c.Name;
    }
}

// The writer never changes the record: a modifier switched off keeps its text in the record
// and is stored empty.
TEST(GraphFileBytes, ModifierCodes) {
    // The modifier is stored in four places padded with blanks: a leading dot for a suffix, then
    // the text, then ^ when it applies to the first label only. With both marks two places are
    // left for text, so "abcd" becomes ".ab^". The present flag has to be True itself: a flag of 1
    // is stored blank, just like False.
    const struct {
        std::int16_t Present;
        const char* Text;
        std::int16_t Suffix, FirstOnly;
        const char* Stored;
    } cases[] = {
        {True, "%", False, False, "%   "},  {True, "bn", True, False, ".bn "},
        {True, "abcd", True, True, ".ab^"}, {True, "", False, True, "^   "},
        {1, "kg", False, False, "    "},    {False, "kg", False, False, "    "},
    };
    for (const auto& c : cases) {
        GraphSpecType spec = DefaultSpec();
        GraphYAxis& left = spec.axes.yAxes.left;
        left.modifier = OptionalTextType{c.Present, c.Text};
        left.modifierSuffix = c.Suffix;
        left.modifyFirstOnly = c.FirstOnly;
        const GraphSpecType before = spec;
        const Bytes bytes = Encode(spec);
        EXPECT_EQ(spec, before);
        // Built with an explicit size because the encoded bytes contain zeros, at which a plain C
        // string would end.
        const std::string base(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        EXPECT_NE(base.find(std::string(c.Stored, 4)), std::string::npos) << c.Text;
    }
    // The way back: the dot is taken off the text and turned into the suffix flag again, and the
    // missing ^ gives False.
    GraphSpecType spec = DefaultSpec();
    spec.axes.yAxes.right.modifier = OptionalTextType{True, "$"};
    spec.axes.yAxes.right.modifierSuffix = True;
    GraphSpecType back;
    ASSERT_TRUE(Decode(Encode(spec), back).ok());
    EXPECT_EQ(back.axes.yAxes.right.modifier, (OptionalTextType{True, "$"}));
    EXPECT_EQ(back.axes.yAxes.right.modifierSuffix, True);
    EXPECT_EQ(back.axes.yAxes.right.modifyFirstOnly, False);
}

// Part of the file that only the record's own normalisation changes: flags held as 1, an
// X major count of 100, a legend count of 0, a picture file without text, labels that look
// like a date format, 3D bars.
TEST(GraphFileBytes, WhatComesBackNormalised) {
    GraphSpecType spec = DefaultSpec();
    // A flag held as 1 is not equal to True. The reader gives True, so the record read back
    // differs from the one written although both mean the same; the major count flag and the grid
    // overlay below behave alike.
    spec.legend.reverseOrder = 1;
    spec.axes.yAxes.left.majorCountSet = 1;
    spec.axes.yAxes.left.majorCount = 7;
    // 100 is one past the 99 that is kept, and the whole option comes back absent rather than cut
    // to the limit.
    spec.axes.xAxis.majorCount = OptionalIntType{True, 100};
    spec.legend.perLineSet = True;
    spec.legend.perLine = 0;
    spec.pictureFile = OptionalTextType{True, ""};
    spec.axes.xAxis.labelFormat = 1;
    // The leading $ makes the text read as a date format: it comes back without the $ in
    // dateFormat and the label format turns from 1 to 0. The labels come back drawn despite the
    // False set next, as the drawn flag follows from the label format.
    spec.axes.xAxis.textLabels = "$q:4";
    spec.axes.xAxis.labelsDrawn = False;
    spec.data.plotGroups[0].threeD = True;
    spec.data.plotGroups[0].kind = pclBars;
    spec.data.xGrid.overlay = OptionalIntType{True, 1};
    GraphSpecType back;
    ASSERT_TRUE(Decode(Encode(spec), back).ok());
    EXPECT_EQ(back.legend.reverseOrder, True);
    EXPECT_EQ(back.axes.yAxes.left.majorCountSet, True);
    EXPECT_EQ(back.axes.yAxes.left.majorCount, 7);
    EXPECT_EQ(back.axes.xAxis.majorCount.present, False);
    EXPECT_EQ(back.legend.perLineSet, False);
    EXPECT_EQ(back.pictureFile.present, False);
    EXPECT_EQ(back.axes.xAxis.labelFormat, 0);
    EXPECT_EQ(back.axes.xAxis.dateFormat, "q:4");
    EXPECT_EQ(back.axes.xAxis.labelsDrawn, True);
    EXPECT_EQ(back.data.plotGroups[0].threeD, False);
    EXPECT_EQ(back.data.xGrid.overlay, (OptionalIntType{True, True}));

    // Without plot groups the bar gap and root are not stored.
    spec = DefaultSpec();
    spec.data.plotGroupCount = 0;
    spec.data.seriesGroupCount = 0;
    spec.data.seriesCount = 0;
    spec.data.styleCount = 0;
    spec.data.barGap = 0.5f;
    spec.data.barRoot = 3;
    ASSERT_TRUE(Decode(Encode(spec), back).ok());
    // The gap of 0.5 and root of 3 are lost with the groups. RandomGraph::Data therefore draws
    // these two fields only when it has made at least one group.
    EXPECT_EQ(back.data.barGap, 0.2f);
    EXPECT_EQ(back.data.barRoot, 0.0f);
}

// A new graph written and read back is the new graph.
TEST(GraphFileRoundTrip, DefaultsComeBackWhole) {
    ScratchFolder dir;
    const GraphSpecType spec = DefaultSpec();
    ASSERT_TRUE(writeGraphFile(dir.File("new.gra"), spec).ok());
    GraphSpecType back;
    const GraphFileResult r = readGraphFile(dir.File("new.gra"), back, false, TestSource());
    ASSERT_TRUE(r.ok()) << r.graphFileMessage;
    // A notice reports something odd in a file that was still read. Defaults written by this
    // program must not cause one.
    EXPECT_TRUE(r.notices.empty());
    EXPECT_EQ(back, spec);
    HandOffProjection other;
    ASSERT_EQ(crossRead(dir.File("new.gra"), other), 0);
    EXPECT_EQ(other, ProjectionOf(spec));
}

// Random graphs that keep the record's invariants and the file's limits, built from the
// defaults so that what the file does not carry is what the reader starts from.
class RandomGraph {
  public:
    // One seed gives one graph within a given standard library. The engine's sequence is fixed by
    // the C++ standard but that of the distributions is not, so the graph for a seed may differ on
    // another library.
    explicit RandomGraph(unsigned seed) : rng_(seed) {}

    GraphSpecType Make();

  private:
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::int16_t I16(int lo, int hi) { return static_cast<std::int16_t>(Int(lo, hi)); }
    // Draws the record's own True and not 1, because a flag held as 1 comes back changed and would
    // spoil the comparison.
    std::int16_t Flag() { return Int(0, 1) ? True : False; }
    float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    std::int32_t Colour() { return Int(0, 0xFFFFFF); }
    // The length runs from 0 to maxLength inclusive, so empty texts occur. The alphabet must not
    // be empty, or the range for the index would end at -1.
    std::string Text(int maxLength, const char* alphabet = "abcXYZ 019.,\\") {
        std::string s;
        const int n = Int(0, maxLength);
        const std::size_t k = std::strlen(alphabet);
        for (int i = 0; i < n; ++i)
            s.push_back(alphabet[static_cast<std::size_t>(Int(0, static_cast<int>(k) - 1))]);
        return s;
    }
    // An absent option keeps the value it had in the default graph, which is what the reader
    // starts from; a random value left behind an absent flag would not come back.
    void Opt(OptionalIntType& o, int lo, int hi) {
        o.present = Flag();
        if (o.present) o.value = I16(lo, hi);
    }
    void OptFlag(OptionalIntType& o) {
        o.present = Flag();
        if (o.present) o.value = Flag();
    }
    // Unlike the integer options, a colour is drawn even when its flag is off, so the trip also
    // checks that the file carries both parts.
    void Opt(OptionalColorType& o) { o = OptionalColorType{Flag(), Colour()}; }
    // The value of an absent single is set to 0, since its place in the file is taken by the
    // marker. The range of a million either way stays far from the marker's 1.0E+15.
    void Opt(OptionalSingleType& o) {
        o.present = Flag();
        o.value = o.present ? Real(-1e6f, 1e6f) : 0;
    }
    // Years start at 1901 because 1900 is stored as year 0 and reads back as no date. Day 0 is
    // allowed, and days are not matched to the length of the month.
    void Date(DateSpec& d) {
        d = Int(0, 1) ? DateSpec{True, I16(1901, 2100), I16(1, 12), I16(0, 31)} : DateSpec{};
    }
    void Font(FontSpecType& f) {
        f = FontSpecType{Flag(), Text(20, "ABCdef "), Flag(), Flag(), Flag()};
    }
    // Only the coordinates the placement uses; a data point is a date or lies outside 0 to 1.
    void Point(AnchorPointType& p, std::int16_t placement) {
        // The reader tells window from data points by their numbers, so the ranges are kept apart:
        // window coordinates from 0 to 1, data X from 2 to 500 and data Y from -500 to -2. Date
        // may itself leave the date absent, and the X value then steps in, so a data point never
        // lacks a horizontal position.
        p = AnchorPointType{};
        if (placement) {
            p.xWindow = OptionalSingleType{True, Real(0, 1)};
            p.yWindow = OptionalSingleType{True, Real(0, 1)};
        } else {
            if (Int(0, 1)) Date(p.date);
            if (!isSet(p.date.present)) p.xValue = OptionalSingleType{True, Real(2, 500)};
            p.yValue = OptionalSingleType{True, Real(-500, -2)};
        }
    }
    void AxisTitle(AxisTitleType& t) {
        // The size stays 40 when it is not set. The draws sit inside braces, where C++ evaluates
        // them from left to right; as arguments in parentheses their order could vary between
        // compilers.
        t = AxisTitleType{Text(40), Flag(), Colour(), Flag(), 40, {}};
        if (t.sizeSet) t.size = I16(1, 500);
        Font(t.font);
    }
    void YAxis(GraphYAxis& a);
    void Data(GraphSpecType& s);
    void Frills(GraphSpecType& s);

    std::mt19937 rng_;
};

void RandomGraph::YAxis(GraphYAxis& a) {
    a.noGroupMode = I16(0, 3);
    AxisTitle(a.title);
    a.lineDrawn = Flag();
    Opt(a.linePattern, 0, 5);
    Opt(a.lineWeight, 0, 2);
    Opt(a.lineColor);
    Opt(a.start);
    Opt(a.end);
    a.axisScaling = I16(0, 2);
    a.reverse = Flag();
    a.ticksDrawn = Flag();
    Opt(a.tickWeight, 0, 2);
    Opt(a.tickColor);
    a.regularTicks = Flag();
    a.majorCountSet = Flag();
    // A count without its flag keeps the default, as with the options. 99 is the highest count
    // that survives reading.
    a.majorCount = a.majorCountSet ? I16(0, 99) : a.majorCount;
    Opt(a.majorSize, 0, 300);
    a.minorDrawn = Flag();
    a.minorCount = a.minorDrawn ? I16(0, 9) : a.minorCount;
    Opt(a.minorSize, 0, 300);
    a.labelsDrawn = Flag();
    Opt(a.labelSize, 1, 500);
    Font(a.labelFont);
    Opt(a.labelColor);
    Opt(a.labelWidth, 0, 30);
    Opt(a.labelDecimals, 0, 9);
    // Two characters are the most that fit beside both the suffix dot and the ^ mark. The text
    // counts as present exactly when it is not empty.
    const std::string text = Text(2, "abc%$");
    a.modifier = OptionalTextType{text.empty() ? False : True, text};
    a.modifierSuffix = Flag();
    a.modifyFirstOnly = Flag();
}

void RandomGraph::Data(GraphSpecType& s) {
    DataSpecType& d = s.data;
    d.markerHeightDefault = I16(1, 500);
    d.ignoreMissing = Flag();
    Opt(d.backgroundFacePattern, 0, 12);
    Opt(d.backgroundFaceColor);
    if (Int(0, 1)) {
        // Start and end ranges meet at 100, so the area's end never lies before its start.
        d.areaStartY = I16(0, 100);
        d.areaStartX = I16(0, 100);
        d.areaEndY = I16(100, 1000);
        d.areaEndX = I16(100, 1000);
    }
    Opt(d.crossLine.leftY);
    Opt(d.crossLine.rightY);
    d.crossLine.drawn = Flag();
    d.crossLine.pattern = I16(0, 5);
    d.crossLine.weight = I16(0, 2);
    d.crossLine.color = Colour();
    d.shadingDrawn = Flag();
    d.shadingMode = I16(0, 5);
    d.shadeFromGroup = I16(0, 5);
    d.shadeFromSeries = I16(0, 5);
    d.shadeToGroup = I16(0, 5);
    d.shadeToSeries = I16(0, 5);
    d.shadingFacePattern = I16(0, 6);
    d.allGrids =
        GridStyleType{Flag(), I16(0, 5), I16(0, 2), Colour(), Flag(), I16(0, 12), Colour(), Flag()};
    for (GridSpecType* g : {&d.leftYGrid, &d.rightYGrid, &d.xGrid}) {
        g->drawn = Flag();
        Opt(g->pattern, 0, 5);
        Opt(g->weight, 0, 2);
        Opt(g->color);
        OptFlag(g->overlay);
        Opt(g->facePattern, 0, 12);
        Opt(g->faceColor);
        OptFlag(g->boxes);
    }

    d.xAxisIsSeries = Flag();
    const int groups = Int(0, 5);
    // The X axis, when it is a series, takes index 0 and the plot groups' series follow it. series
    // and styles are running totals: a group records the current total as its start and then moves
    // it on. With an X series, two groups of 3 and 1 styles holding 2 and 1 series start at styles
    // 0 and 3 and at series 1 and 3, and both totals end at 4.
    int series = isSet(d.xAxisIsSeries) ? 1 : 0;
    int styles = 0;
    if (isSet(d.xAxisIsSeries)) d.series[0] = SeriesSpecType{True, Text(30), Text(30)};
    d.seriesGroups[0] = SeriesGroupType{"X Axis", 0, static_cast<std::int16_t>(series)};
    for (int g = 0; g < groups; ++g) {
        PlotGroupType& p = d.plotGroups[static_cast<std::size_t>(g)];
        p = PlotGroupType{I16(0, 3),
                          I16(0, 5),
                          Flag(),
                          I16(0, 3),
                          False,
                          Flag(),
                          static_cast<std::int16_t>(styles),
                          I16(1, 3)};
        // Series group 0 belongs to the X axis, so plot group g has series group g + 1. A group
        // may hold fewer series than styles, even none, but not more.
        SeriesGroupType& sg = d.seriesGroups[static_cast<std::size_t>(g + 1)];
        sg = SeriesGroupType{describePlotGroup(p), static_cast<std::int16_t>(series),
                             I16(0, p.styleCount)};
        for (int k = 0; k < p.styleCount; ++k) {
            SeriesStyleType& st = d.styles[static_cast<std::size_t>(styles++)];
            st = DefaultSpec().data.styles[0];
            st.linePattern = I16(0, 5);
            st.lineWeight = I16(0, 2);
            st.lineColor = Colour();
            st.markerSymbol = I16(0, 11);
            Opt(st.markerHeight, 1, 500);
            st.edgePattern = I16(0, 6);
            st.edgeWeight = I16(0, 2);
            st.edgeColor = Colour();
            st.facePattern = I16(0, 12);
            st.faceColor = Colour();
            st.noteDrawn = Flag();
            st.notePosition = Flag();
            Opt(st.noteTextColor);
            st.noteTextSize = I16(1, 500);
            Font(st.noteFont);
            st.noteDecimals = I16(0, 9);
            st.notePrefix = Text(5);
            st.noteSuffix = Text(5);
            st.noteAffixFirst = Flag();
            st.noteEdgePattern = I16(0, 6);
            st.noteEdgeWeight = I16(0, 2);
            st.noteEdgeColor = Colour();
            st.noteFacePattern = I16(0, 12);
            st.noteFaceColor = Colour();
        }
        for (int k = 0; k < sg.count; ++k)
            d.series[static_cast<std::size_t>(series++)] =
                SeriesSpecType{Flag(), Text(60), Text(60)};
    }
    // The count leaves out the X axis entry at index 0. At most 5 groups of 3 styles give 15
    // styles and 16 series, below the 21 that the reader refuses.
    d.plotGroupCount = d.seriesGroupCount = static_cast<std::int16_t>(groups);
    d.seriesCount = static_cast<std::int16_t>(series);
    d.styleCount = static_cast<std::int16_t>(styles);
    if (groups > 0) {
        d.barGap = Real(0, 1);
        d.barRoot = Real(-10, 10);
    }
}

void RandomGraph::Frills(GraphSpecType& s) {
    FrillsType& f = s.frills;
    // Up to 20 messages find a place in slot A whatever pointer and justification they draw, and
    // so keep their order. With 21, one would have to go to slot B and would come back last.
    f.messageCount = I16(0, 20);
    for (int i = 0; i < f.messageCount; ++i) {
        TextFrillType& m = f.messages[static_cast<std::size_t>(i)];
        initTextFrill(m);
        m.drawn = Flag();
        m.text = TitleSpecType{"t" + Text(30, "ab \r\n"), I16(0, 2), Colour(), I16(1, 500), {}};
        // Line breaks only as CR LF pairs.
        std::string t;
        // Drops the single CR and LF characters that the alphabet may have put in and then adds at
        // most one proper pair. The leading "t" survives this, so a message is never empty.
        for (const char c : m.text.text)
            if (c != '\r' && c != '\n') t.push_back(c);
        if (Int(0, 1)) t += "\r\nend";
        m.text.text = t;
        Font(m.text.font);
        m.refPointSet = Flag();
        // The reference point is drawn only together with its flag; otherwise it keeps what
        // initTextFrill gave it. The pointer's origin below follows the same rule.
        if (m.refPointSet) m.refPoint = I16(0, 8);
        m.placement = I16(0, 1);
        Point(m.anchor, m.placement);
        m.edgePattern = I16(0, 6);
        m.edgeWeight = I16(0, 2);
        m.edgeColor = Colour();
        m.facePattern = I16(0, 12);
        m.faceColor = Colour();
        m.shadowPosition = I16(0, 4);
        m.shadowDistance = I16(0, 1);
        m.pointerDrawn = Flag();
        if (m.pointerDrawn) m.pointerOrigin = I16(0, 8);
        m.pointerPlacement = I16(0, 1);
        Point(m.pointer, m.pointerPlacement);
    }
    // Up to 4 + 4 + 4 frills and 3 + 3 + 3 ticks would make 21, more than the 18 records shown to
    // fit in the line, box and circle test. Each draw is therefore capped by what earlier ones
    // left, and a count of 0 is a normal result.
    int room = MaxFrills;
    const auto take = [&](int most) {
        const int n = Int(0, std::min(most, room));
        room -= n;
        return static_cast<std::int16_t>(n);
    };
    f.lineCount = take(4);
    for (int i = 0; i < f.lineCount; ++i) {
        LineFrillType& l = f.lines[static_cast<std::size_t>(i)];
        l.drawn = Flag();
        l.placement = I16(0, 1);
        Point(l.start, l.placement);
        Point(l.end, l.placement);
        l.color = Colour();
        l.pattern = I16(0, 5);
        l.weight = I16(0, 2);
        l.order = Flag();
    }
    f.boxCount = take(4);
    for (int i = 0; i < f.boxCount; ++i) {
        BoxFrillType& b = f.boxes[static_cast<std::size_t>(i)];
        b.drawn = Flag();
        b.placement = I16(0, 1);
        Point(b.corner1, b.placement);
        Point(b.corner2, b.placement);
        // The temporary is complete before it is assigned, so the box can pass its own flag,
        // placement and corners back in. The corners have to be drawn first, as they depend on the
        // placement.
        b = BoxFrillType{b.drawn,  b.placement, b.corner1, b.corner2, I16(0, 6), I16(0, 2),
                         Colour(), I16(0, 12),  Colour(),  I16(0, 4), I16(0, 1), Flag()};
    }
    f.circleCount = take(4);
    for (int i = 0; i < f.circleCount; ++i) {
        CircleFrillType& c = f.circles[static_cast<std::size_t>(i)];
        c.drawn = Flag();
        c.placement = I16(0, 1);
        Point(c.corner1, c.placement);
        Point(c.corner2, c.placement);
        c = CircleFrillType{c.drawn,   c.placement, c.corner1,  c.corner2, I16(0, 6),
                            I16(0, 2), Colour(),    I16(0, 12), Colour(),  Flag()};
    }
    // The tick counts are set here and not with the axes because they come out of the same room as
    // the frills, after those have taken their share.
    for (std::int16_t* count : {&s.axes.xAxis.userTickCount, &s.axes.yAxes.left.userTickCount,
                                &s.axes.yAxes.right.userTickCount}) {
        *count = take(3);
    }
    for (int i = 0; i < s.axes.xAxis.userTickCount; ++i)
        s.axes.xAxis.userTicks[static_cast<std::size_t>(i)] = Real(-1e5f, 1e5f);
    for (int i = 0; i < s.axes.yAxes.left.userTickCount; ++i)
        s.axes.yAxes.left.userTicks[static_cast<std::size_t>(i)] = Real(-1e5f, 1e5f);
    for (int i = 0; i < s.axes.yAxes.right.userTickCount; ++i)
        s.axes.yAxes.right.userTicks[static_cast<std::size_t>(i)] = Real(-1e5f, 1e5f);
}

GraphSpecType RandomGraph::Make() {
    GraphSpecType s = DefaultSpec();
    // Uses the full range the length byte allows, from an empty description to 255 characters.
    s.description = Text(255);
    Font(s.font);
    s.useOwnRange = Flag();
    Date(s.fromDate);
    Date(s.toDate);
    s.frequency = I16(0, 8);
    s.pictureFile.text = Text(80, "abc/");
    // A picture file marked as present without text reads back as absent, so the flag is drawn
    // only when there is a name.
    s.pictureFile.present = s.pictureFile.text.empty() ? False : Flag();
    s.sizeMultiplier = Real(0.1f, 4);
    LegendType& lg = s.legend;
    lg.drawn = Flag();
    lg.automaticPlacement = Flag();
    lg.justify = I16(0, 2);
    lg.refPointSet = Flag();
    if (lg.refPointSet) lg.refPoint = I16(0, 8);
    lg.placement = I16(0, 1);
    Point(lg.position, lg.placement);
    lg.reverseOrder = Flag();
    lg.perLineSet = Flag();
    // Starts at 1, because a count of 0 comes back with the flag cleared.
    if (lg.perLineSet) lg.perLine = I16(1, 20);
    lg.iconSize = I16(0, 200);
    lg.uniformColor = Flag();
    lg.textColor = Colour();
    lg.textSize = I16(1, 500);
    Font(lg.font);
    lg.edgePattern = I16(0, 6);
    lg.edgeWeight = I16(0, 2);
    lg.edgeColor = Colour();
    lg.facePattern = I16(0, 12);
    lg.faceColor = Colour();
    s.width = Real(1, 20);
    s.height = Real(1, 20);
    s.boxEdgePattern = I16(0, 6);
    s.boxEdgeWeight = I16(0, 2);
    s.boxEdgeColor = Colour();
    s.boxFacePattern = I16(0, 12);
    s.boxFaceColor = Colour();
    for (TitleSpecType* t : {&s.titles.title, &s.titles.subtitle, &s.titles.footnote}) {
        *t = TitleSpecType{Text(80), Flag(), Colour(), I16(1, 500), {}};
        Font(t->font);
    }
    AxesType& axes = s.axes;
    axes.linePattern = I16(0, 5);
    axes.lineWeight = I16(0, 2);
    axes.lineColor = Colour();
    axes.axesFlag = Flag();
    // Weight and colour are filled in by hand so that both keep their defaults when absent; Opt
    // for colours would replace the colour even then.
    axes.tickWeight.present = Flag();
    if (axes.tickWeight.present) axes.tickWeight.value = I16(0, 2);
    axes.tickColor.present = Flag();
    if (axes.tickColor.present) axes.tickColor.color = Colour();
    axes.majorTickSize = I16(0, 100);
    axes.minorTickSize = I16(0, 100);
    Opt(axes.labelSize, 1, 500);
    Font(axes.labelFont);
    Opt(axes.labelColor);
    GraphXBAxis& x = axes.xAxis;
    AxisTitle(x.title);
    x.lineDrawn = Flag();
    Opt(x.linePattern, 0, 5);
    Opt(x.lineWeight, 0, 2);
    Opt(x.lineColor);
    Date(x.fromDate);
    Date(x.toDate);
    x.omitWeekends = Flag();
    Opt(x.start);
    Opt(x.end);
    x.axisScaling = I16(0, 2);
    // Ticks stay on, since the code for undrawn ticks drops placement and origin flag and the two
    // fields drawn next could not come back. The Y axes below are treated the same way.
    x.ticksDrawn = True;
    x.markPlacement = I16(0, 1);
    x.tickAtOrigin = Flag();
    x.placeMajor = Flag();
    Opt(x.majorSize, 0, 300);
    x.placeMinor = Flag();
    Opt(x.minorSize, 0, 300);
    x.staggerLabels = Flag();
    Opt(x.labelSize, 1, 500);
    Font(x.labelFont);
    Opt(x.labelColor);
    x.dataPlacement = I16(0, 2);
    x.majorFrequency = I16(0, 8);
    x.minorFrequency = I16(0, 8);
    x.omitUnlabelled = Flag();
    x.labelPlacement = I16(0, 2);
    x.labelEvery = I16(1, 10);
    x.labelStart = I16(1, 10);
    x.labelFormat = I16(0, 2);
    // The "L" keeps the labels from being empty and from starting with the $ that marks a date
    // format.
    const std::string labels = "L" + Text(30);
    x.dateFormat.clear();
    x.textLabels.clear();
    // Format 0 takes a date format and 1 takes text labels; 2 may take either. The field not used
    // is left empty, as just one of them is expected back.
    if (x.labelFormat == 0 || (x.labelFormat == 2 && Flag()))
        x.dateFormat = Text(20, "yqn:2\\[]");
    else
        x.textLabels = labels;
    // Labels are off for format 2 and on otherwise. A flag that disagreed with the format would be
    // changed by reading.
    x.labelsDrawn = x.labelFormat != 2 ? True : False;
    x.regularTicks = Flag();
    x.majorCount.present = Flag();
    if (x.majorCount.present) x.majorCount.value = I16(0, 99);
    Opt(x.minorCount, 0, 9);
    Opt(x.labelWidth, 0, 30);
    Opt(x.labelDecimals, 0, 9);
    x.topLineDrawn = Flag();
    Opt(x.topLinePattern, 0, 5);
    Opt(x.topLineWeight, 0, 2);
    Opt(x.topLineColor);
    GraphYAxes& ys = axes.yAxes;
    ys.titleLocation = I16(0, 2);
    ys.ticksDrawn = True;
    ys.markPlacement = I16(0, 1);
    ys.tickAtOrigin = Flag();
    ys.rightLabelsRight = Flag();
    YAxis(ys.left);
    YAxis(ys.right);
    Data(s);
    Frills(s);
    return s;
}

// For one seed three things must agree: the other reader's projection, the record read back and
// the bytes of a second encoding. The last catches differences that comparing records might hide.
TEST(GraphFileRoundTrip, RandomGraphsComeBackAndRewriteToTheSameBytes) {
    ScratchFolder dir;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        const GraphSpecType spec = RandomGraph(seed).Make();
        const std::string path = dir.File("random.gra");
        const GraphFileResult w = writeGraphFile(path, spec);
        ASSERT_TRUE(w.ok()) << seed << ": " << w.graphFileMessage;
        GraphSpecType back;
        const GraphFileResult r = readGraphFile(path, back, false, TestSource());
        ASSERT_TRUE(r.ok()) << seed << ": " << r.graphFileMessage;
        HandOffProjection other;
        ASSERT_EQ(crossRead(path, other), 0) << seed;
        EXPECT_EQ(other, ProjectionOf(spec)) << "seed " << seed;
        EXPECT_EQ(back, spec) << "seed " << seed;
        const Bytes first = FileBytes(path);
        EXPECT_EQ(Encode(back), first) << "seed " << seed;
        // Stops at the first failing seed, whose number is in the message, instead of repeating
        // one cause up to 150 times.
        if (HasFailure()) break;
    }
}

// Every error of the reader with its number and text.
TEST(GraphFileFailures, ErrorNumbersAndTexts) {
    ScratchFolder dir;
    const Bytes good = Encode(DefaultSpec());
    // Overwrites bytes in place and keeps the length, so that the error comes from the changed
    // value and not from a shifted or shortened file.
    const auto with = [&](std::size_t at, Bytes replace) {
        Bytes b = good;
        std::copy(replace.begin(), replace.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // Minor version 15 is current, so 16 is a newer file and gives 32766, while FF FF is -1 and
    // counts as a foreign format. Five bytes end halfway through the minor version. The oversized
    // file is all zeros, yet it must give 7 and not the header error, so its size has to be judged
    // before its content.
    const struct {
        const char* Name;
        Bytes File;
        std::int32_t Error;
        const char* Text;
    } cases[] = {
        {"other header", with(0, {'2', '.', '0', '1'}), 32767, "Unsupported file format"},
        {"minor 16", with(4, {16, 0}), 32766, "File specifies an unsupported feature"},
        {"negative minor", with(4, {0xFF, 0xFF}), 32767, "Unsupported file format"},
        {"tick code", with(XTickCodeOffset(), {9}), 32510,
         "Internal error from graGetDrawnPlacementFirst()"},
        {"empty", {}, 62, "Input past end of file"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 5), 62, "Input past end of file"},
        {"cut before the last item", Bytes(good.begin(), good.end() - 1), 62,
         "Input past end of file"},
        {"too large", Bytes(GraphFileMaxBytes + 1, 0), 7, "Out of memory"},
    };
    for (const auto& c : cases) {
        GraphSpecType spec = DefaultSpec();
        // A description that differs from the default makes a record that was reset by the failed
        // read show up in the comparison.
        spec.description = "kept";
        const GraphSpecType before = spec;
        const std::string path = dir.File("case.gra");
        WriteBytes(path, c.File);
        const GraphFileResult r = readGraphFile(path, spec, false, TestSource());
        EXPECT_EQ(r.error, c.Error) << c.Name;
        EXPECT_EQ(r.graphFileMessage, c.Text) << c.Name;
        EXPECT_EQ(spec, before) << c.Name << ": a failed read leaves the record";
        EXPECT_EQ(FileBytes(path), c.File) << c.Name << ": a read never touches the file";
    }
    GraphSpecType spec;
    const GraphFileResult missing = readGraphFile(dir.File("none.gra"), spec, false, TestSource());
    EXPECT_EQ(missing.error, 53);
    EXPECT_EQ(missing.graphFileMessage, "File not found");
    const GraphFileResult folder = readGraphFile(dir.Path().string(), spec, false, TestSource());
    EXPECT_EQ(folder.error, 75);
    // A plain open for reading waits until someone opens the pipe for writing, and nobody does
    // here. If the reader opened it that way, the test would hang rather than fail.
    ASSERT_EQ(::mkfifo(dir.File("pipe.gra").c_str(), 0600), 0);
    EXPECT_EQ(readGraphFile(dir.File("pipe.gra"), spec, false, TestSource()).error, 75)
        << "a pipe is refused without waiting for a writer";
}

// A file cut at any place fails with 62 and nothing else.
TEST(GraphFileFailures, EveryCutIsPastTheEnd) {
    GraphSpecType rich = RandomGraph(7).Make();
    const Bytes good = Encode(rich);
    // The step grows with the position: up to 16 it is one byte, then 18, 20 and so on. The header
    // is tested at each length while later cuts are spread more thinly, which keeps the number of
    // decodes small.
    for (std::size_t n = 0; n < good.size(); n += 1 + n / 16) {
        GraphSpecType spec;
        const GraphFileResult r =
            Decode(Bytes(good.begin(), good.begin() + static_cast<long>(n)), spec);
        EXPECT_EQ(r.error, gfePastEnd) << n;
    }
}

// Counts in the file beyond the record's arrays are refused before anything is stored.
TEST(GraphFileFailures, CountsBeyondTheRecordAreRefused) {
    GraphSpecType spec = DefaultSpec();
    spec.data.plotGroupCount = 1;
    const Bytes good = Encode(spec);
    // Item 217 follows the size multiplier: find the group count 1 and the group's "0".
    const Bytes mark = {0x01, 0x00, 0x01, '0'};
    const auto at = std::search(good.begin(), good.end(), mark.begin(), mark.end());
    ASSERT_NE(at, good.end());
    const std::size_t groupCount = static_cast<std::size_t>(at - good.begin());
    const struct {
        const char* Name;
        std::size_t At;
        Bytes Value;
    } cases[] = {
        {"21 plot groups", groupCount, {21, 0}},
        {"negative plot groups", groupCount, {0xFF, 0xFF}},
        // The group's style count follows its number, flags, kinds and two singles.
        {"21 styles", groupCount + 2 + 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 8, {21, 0}},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        std::copy(c.Value.begin(), c.Value.end(), bad.begin() + static_cast<long>(c.At));
        GraphSpecType back;
        EXPECT_EQ(Decode(bad, back).error, gfeSubscript) << c.Name;
    }
    // The series groups: 21 of them, then one with 21 series. The default graph ends with the
    // count, one group of 15 bytes (flag, "0", n, and the series "trend.q") and six bytes.
    Bytes bad = good;
    // Found from the end because nothing of varying length follows the last group: 6 + 15 + 2
    // bytes back is the low byte of the count. The assertion below guards this sum against a
    // changed default graph.
    const std::size_t seriesGroups = good.size() - 6 - 15 - 2;
    ASSERT_EQ(good[seriesGroups], 1);
    bad[seriesGroups] = 21;
    GraphSpecType back;
    EXPECT_EQ(Decode(bad, back).error, gfeSubscript) << "21 series groups";
    bad = good;
    // Skips the two bytes of the count, the group's flag and its number "0" to reach the low byte
    // of n. The high byte stays 0, so the value becomes 21.
    bad[seriesGroups + 2 + 1 + 2] = 21;
    EXPECT_EQ(Decode(bad, back).error, gfeSubscript) << "21 series";
}

TEST(GraphFileFailures, UnknownLabelFormatCodeIsShownAndReadingGoesOn) {
    Bytes bytes = Encode(DefaultSpec());
    // The label format code lies four bytes after the tick code, at offset 142 + 4 = 146.
    const std::size_t code = XTickCodeOffset() + 4;
    ASSERT_EQ(bytes[code], 11);
    bytes[code] = 40;
    GraphSpecType spec;
    const GraphFileResult r = Decode(bytes, spec);
    // An unknown code is no error: the result is ok, the trouble is told as a notice and the date
    // format is "y:2". Code 13 afterwards shows that a known code gives a format of its own.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.notices, std::vector<std::string>{"Internal error from readGraph"});
    EXPECT_EQ(spec.axes.xAxis.dateFormat, "y:2");
    bytes[code] = 13;
    ASSERT_TRUE(Decode(bytes, spec).ok());
    EXPECT_EQ(spec.axes.xAxis.dateFormat, "q:4\\[y:2]");
}

TEST(GraphFileSave, ARefusedOrFailedSaveLeavesTheOldFileWhole) {
    ScratchFolder dir;
    const std::string path = dir.File("kept.gra");
    GraphSpecType spec = DefaultSpec();
    spec.description = "the old graph";
    ASSERT_TRUE(writeGraphFile(path, spec).ok());
    const Bytes old = FileBytes(path);

    spec.description.assign(300, 'x');
    // The text is too long to encode, so the save has to fail before it touches the file that is
    // already there.
    const GraphFileResult refused = writeGraphFile(path, spec);
    EXPECT_EQ(refused.error, gfeOverflow);
    EXPECT_EQ(FileBytes(path), old);

    // A folder that cannot take the new file: the old one stays, no stray file is left.
    spec.description = "new";
    // Without write permission on the folder no entry can be made in it, though the old file
    // itself could still be written. The expected refusal thus shows that a save creates a new
    // file and does not write into the old one.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    const GraphFileResult denied = writeGraphFile(path, spec);
    ::chmod(dir.Path().c_str(), 0700);
    // The superuser is not bound by these permission bits, so for that user the save may succeed
    // and the checks are skipped. The folder's rights are restored beforehand, since the later
    // save needs them.
    if (::geteuid() != 0) {
        EXPECT_EQ(denied.error, gfePermission);
        EXPECT_EQ(denied.graphFileMessage, "Permission denied");
        EXPECT_EQ(FileBytes(path), old);
    }
    // One entry must remain either way: the old file after a refusal or the new one after a
    // successful save, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(writeGraphFile(dir.File("no/such/folder.gra"), spec).error, gfePathNotFound);

    // A save replaces the file whole: a shorter graph leaves nothing of the longer one.
    ASSERT_TRUE(writeGraphFile(path, spec).ok());
    EXPECT_EQ(FileBytes(path), Encode(spec));
}

}  // namespace
}  // namespace quorin::chart
