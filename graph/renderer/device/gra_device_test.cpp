// The device layer on the graphics kit: session start-up, segments and their attribute
// tables, pages and frames, fonts and text sizes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/device/gra_text.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

// Runs the drawing layer against a kit started anew for a test and checks the outcome mostly as
// the kit's own option text. A test builds a page on the shared session, opens segments under the
// page's content, and calls setters whose effect is read back through Local, a dump or a net
// matrix. Sizes, extents and fonts need a driver, so those tests first make a view on a registered
// window and attach the page to it. The font list and font size rules are plain functions and are
// tested without the fixture.
class DeviceTest : public ::testing::Test {
  protected:
    // The shutdown comes first so that a kit left running earlier in the process cannot lend its
    // segments or options to this test; exact dumps and names such as page0 depend on a fresh
    // start.
    void SetUp() override {
        ShutDownKit();
        StartKit();
    }
    void TearDown() override {
        // The test body has returned by now, so its local pages and views are gone before their
        // windows are unregistered, and the kit is shut down last.
        for (const auto id : windows_)
            TheDevices().Unregister(id);
        ShutDownKit();
    }
    // A view of `page` on a registered window width x height pixels (96 an inch).
    std::unique_ptr<GraView> View(GraPage& page, int width, int height) {
        // Ids follow the number of windows made so far: the first is 7000, which the test of
        // attaching and detaching expects to find in the driver options.
        const std::uint32_t id = 7000 + static_cast<std::uint32_t>(windows_.size());
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
        // The draw callback does nothing, as the tests look at the scene and not at pixels.
        EXPECT_TRUE(TheDevices().RegisterWindow(id, width, height, [](const auto&, int, int) {}));
        windows_.push_back(id);
        return std::make_unique<GraView>(session, page, id, false);
    }
    // Reads the value set on the segment itself; what it takes from above is asked for with
    // NetUserOption instead. The segment opened here is closed again before returning, so a call
    // can stand between other kit calls.
    std::string Local(Key key, Attribute attribute) {
        TheKit().OpenByKey(key);
        std::string text = TheKit().ShowLocal(attribute);
        TheKit().Close();
        return text;
    }
    // A member rather than a local, so that it outlives the pages and views a test makes from it.
    GraSession session;
    std::vector<std::uint32_t> windows_;
};

// Nothing is set here: StartKit in SetUp has done the work. Whole texts are compared, so an option
// added, dropped or moved at start-up shows up as a failure.
TEST_F(DeviceTest, StartUpSetsTheKitWideOptions) {
    EXPECT_EQ(TheKit().ShowSystemOptions(),
              "no info, no warnings, no errors, no message limit, c string length = 128");
    EXPECT_EQ(Local(TheKit().Find("?driver"), Attribute::driver_options),
              "disable input, no update interrupts");
    EXPECT_EQ(Local(TheKit().Find("?driver"), Attribute::window_frame), "off");
    EXPECT_EQ(Local(TheKit().Find("?driver/msw"), Attribute::driver_options),
              "debug = 112, subscreen stretching, no color consolidation, no gamma correction");
    EXPECT_EQ(Local(TheKit().Root(), Attribute::heuristics),
              "clipping, no backplane cull, concave polygons, intersecting polygons, polygon "
              "handedness = right, related selection limit = 3");
    EXPECT_EQ(Local(TheKit().Root(), Attribute::rendering_options),
              "no lighting interpolation, technology = standard, hsr algorithm = z-sort only");
}

TEST_F(DeviceTest, ColoursInColourAndGreyForm) {
    struct Case {
        std::uint32_t value;
        std::array<float, 3> colour;
        float grey;
    };
    // The low byte is red: 0x336699 gives 0x99, 0x66, 0x33 over 255, that is 0.6, 0.4, 0.2. Listed
    // colours have values of their own: 0x7F7F7F gives exactly 0.5 and not 127 / 255, and 0xCFCFCF
    // gives 0.75. Their grey is not brightness either, since 0x7F7F7F becomes 0.875 and the
    // lighter 0xCFCFCF 0.125.
    const Case cases[] = {
        {0x000000, {0, 0, 0}, 0},
        {0x0000FF, {1, 0, 0}, 0.625f},
        {0x7F7F7F, {0.5f, 0.5f, 0.5f}, 0.875f},
        {0xCFCFCF, {0.75f, 0.75f, 0.75f}, 0.125f},
        {0xFFFF00, {0, 1, 1}, 0.5f},
        {0xFFFFFF, {1, 1, 1}, 1},
        {0x336699, {0.6f, 0.4f, 0.2f}, 0},  // any other value: bytes / 255, black in grey
        {0x000001, {1 / 255.0f, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const auto colour = ColorToRgb(c.value, false);
        const auto grey = ColorToRgb(c.value, true);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(colour[i], c.colour[i], 1e-6) << std::hex << c.value;
            // The grey form repeats one number in all three components. The expected greys are
            // exact binary fractions, so they can be compared without a tolerance.
            EXPECT_EQ(grey[i], c.grey) << std::hex << c.value;
        }
    }
}

// The rows all act on one segment, so a later row for the same attribute replaces the earlier
// value and each result has to be read before the next row runs.
TEST_F(DeviceTest, AttributeTablesOnASegment) {
    GraPage page(session);
    const GraSegment content(page.ContentKey);
    const GraSegment s = GraSegment::OpenChild(content, "graph");
    struct Case {
        bool (GraSegment::*set)(int) const;
        int index;
        Attribute attribute;
        const char* text;
    };
    // An index outside a table still succeeds and gives a default: edge pattern 99 is a solid
    // line, face pattern -1 is solid, marker 41 is the star, and line weight 9 is 1. Within range
    // a weight is the index plus one, so 4 gives 5.
    const Case cases[] = {
        {&GraSegment::SetEdgePattern, 3, Attribute::edge_pattern, "-.-."},
        {&GraSegment::SetEdgePattern, 99, Attribute::edge_pattern, "----"},
        {&GraSegment::SetFacePattern, 5, Attribute::face_pattern, "\\"},
        {&GraSegment::SetFacePattern, 8, Attribute::face_pattern, "[][]"},
        {&GraSegment::SetFacePattern, -1, Attribute::face_pattern, "solid"},
        {&GraSegment::SetMarkerSymbol, 41, Attribute::marker_symbol, "*"},
        {&GraSegment::SetMarkerSymbol, 35, Attribute::marker_symbol, "/_^_\\"},
        {&GraSegment::SetMarkerSymbol, 40, Attribute::marker_symbol, "Z"},
        {&GraSegment::SetTextAlignment, 8, Attribute::text_alignment, "**"},
        {&GraSegment::SetTextAlignment, 5, Attribute::text_alignment, "<v"},
        {&GraSegment::SetLineWeight, 4, Attribute::line_weight, "5"},
        {&GraSegment::SetLineWeight, 9, Attribute::line_weight, "1"},
        {&GraSegment::SetEdgeWeight, 1, Attribute::edge_weight, "2"},
        // The content carries the session's styles 0 and 0: flat cap, mitre join.
        {&GraSegment::SetLinePattern, 3, Attribute::line_pattern, "|-.-.>"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE((s.*c.set)(c.index)) << c.text;
        EXPECT_EQ(Local(s.key(), c.attribute), c.text);
    }
    // Styles and weight factor come from above.
    content.SetUserOption("end style", "2");
    // Options on the content reach the segment below only when a setter runs, because the setter
    // writes finished text. That is why the line pattern and the weight are set again after the
    // change.
    content.SetUserOption("join style", "1");
    content.SetUserOption("weight factor", "0.1");
    s.SetLinePattern(3);
    EXPECT_EQ(Local(s.key(), Attribute::line_pattern), "(-.-.]");
    // Index 2 has the factor 3, and 3 times the inherited 0.1 gives 0.3.
    s.SetLineWeight(2);
    EXPECT_EQ(Local(s.key(), Attribute::line_weight), "0.300000012");  // kept as a 32-bit real
    // Styles outside the known range add no end marks, leaving the bare pattern.
    EXPECT_EQ(LinePatternText(0, 5, -1), "----");
    s.SetColor("lines, edges", 0x0000FF);
    EXPECT_EQ(Local(s.key(), Attribute::color), "lines = (1,0,0), edges = (1,0,0)");
    s.SetVisibility("faces", false);
    EXPECT_EQ(Local(s.key(), Attribute::visibility), "faces = off");
    // The last argument also writes a font option, so that the letters turn with the path.
    s.SetTextPath(0, 1, 0, true);
    EXPECT_EQ(Local(s.key(), Attribute::text_path), "(0,1,0)");
    EXPECT_EQ(Local(s.key(), Attribute::text_font), "rotation = follow path");
    s.SetMarkerSize(3);  // no frame: size / 3
    EXPECT_EQ(Local(s.key(), Attribute::marker_size), "1");
}

TEST_F(DeviceTest, EveryTableEntryIsAnOptionTheKitReads) {
    GraPage page(session);
    const GraSegment s = GraSegment::OpenChild(GraSegment(page.ContentKey), "tables");
    std::string markers;
    for (int i = 0; i <= 40; ++i) {
        EXPECT_TRUE(s.SetMarkerSymbol(i)) << i;
        // The names are joined in index order, so one comparison pins both spelling and position.
        // Do not count positions by the spaces: the text has 42 words for 41 entries.
        markers += std::string(MarkerSymbolName(i)) + " ";
    }
    EXPECT_EQ(markers,
              "* X + . O (*) (.) (+) (x) (O) [] [*] [.] [x] <> <*> <.> <+> /\\ /*\\ /.\\ |> |*> "
              "|.> <| <*| <.| \\/ \\*/ \\./ # ++ / \\ /_\\ /__\\ /_^_\\ | / \\ Y Z ");
    for (int i = 0; i <= 8; ++i) {
        EXPECT_TRUE(s.SetFacePattern(i)) << i;
        EXPECT_TRUE(s.SetEdgePattern(i)) << i;
        EXPECT_TRUE(s.SetTextAlignment(i)) << i;
        // Styles run to 3, one past the last that has a mark, so patterns with a missing end mark
        // are tried as well.
        for (int end = 0; end <= 3; ++end)
            for (int join = 0; join <= 3; ++join) {
                // The text is set directly because SetLinePattern would take its styles from the
                // segments above instead of from these loops.
                TheKit().OpenByKey(s.key());
                EXPECT_TRUE(TheKit().Set(Attribute::line_pattern, LinePatternText(i, end, join)))
                    << LinePatternText(i, end, join);
                TheKit().Close();
            }
    }
    // The end style picks the opening mark and the join style the closing one. Ends 0, 1 and 2
    // give |, [ and (, while joins 0, 1 and 2 give >, ] and ).
    EXPECT_EQ(LinePatternText(8, 1, 2), "[phantom)");
    EXPECT_EQ(LinePatternText(0, 3, 3), "----");  // other styles add nothing
    // One step beyond the range on both sides: 0 to 4 give 1 to 5, and both -1 and 5 fall back to
    // 1.
    for (int i = -1; i <= 5; ++i)
        EXPECT_EQ(WeightFactor(i), i >= 0 && i <= 4 ? i + 1 : 1) << i;
}

TEST_F(DeviceTest, GeometryAndElementPaths) {
    GraPage page(session);
    const GraSegment content(page.ContentKey);
    EXPECT_EQ(content.ElementPath(), "");
    const GraSegment title =
        GraSegment::OpenChild(GraSegment::OpenChild(content, "graph"), "title");
    // The path is counted from the page's content, which is itself the empty path, so it does not
    // depend on where the page hangs in the scene.
    EXPECT_EQ(title.ElementPath(), "graph/title");
    // The page is attached to no view yet, so no driver lies above the segment.
    EXPECT_EQ(title.Driver(), kNoKey);
    const Point3 points[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    GeometryKey line = title.InsertPolyline(points);
    EXPECT_EQ(line.CountPoints(), 3);
    const Point3 more[] = {{5, 5, 0}};
    // The new point goes in before the old point 1, so the line becomes (0,0), (5,5), (1,1),
    // (2,0).
    EXPECT_TRUE(line.InsertPoints(1, more));
    EXPECT_EQ(line.ShowPoint(1)->x, 5);
    // EditPoint hands back the point it replaces, here x = 0, and the next line sees the new x =
    // 9.
    EXPECT_EQ(line.EditPoint(0, {9, 9, 0})->x, 0);
    EXPECT_EQ(line.ShowPoint(0)->x, 9);
    EXPECT_NE(title.InsertText({0, 0, 0}, "Title").key(), kNoKey);
    EXPECT_NE(title.InsertMarker({0, 0, 0}).key(), kNoKey);
    EXPECT_NE(title.InsertCircle({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}).key(), kNoKey);
    // Deleting also clears the key held in the object, which is why line is not const.
    EXPECT_TRUE(line.Delete());
    EXPECT_EQ(line.key(), kNoKey);
    const std::string dump = TheKit().Dump(title.key());
    EXPECT_NE(dump.find("text: 0 0 0 \"Title\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("polyline"), std::string::npos);
    // Flushing removes the text, marker and circle but leaves the segment, so the dump shrinks to
    // its heading line.
    EXPECT_TRUE(title.FlushGeometry(false));
    EXPECT_EQ(TheKit().Dump(title.key()), "segment " + title.FullName() + "\n");
}

TEST_F(DeviceTest, PagesAttachAndDetachInTheScene) {
    GraPage page(session);
    // A page that no view shows lives in the include library, with its content in the child named
    // $.
    EXPECT_EQ(TheKit().Dump(page.PageKey),
              "segment /include library/page0\n"
              "segment /include library/page0/$\n"
              "  user options: end style = 0, join style = 0\n");
    auto view = View(page, 192, 96);
    EXPECT_EQ(view->Includes.size(), 1u);
    ASSERT_TRUE(page.Attach(*view));
    // Attaching moves the content under the window's driver. ContentKey stays valid across the
    // move while the full name changes, so code should hold the key and not the name.
    EXPECT_EQ(GraSegment(page.ContentKey).FullName(), "/driver/msw/window0/0$");
    EXPECT_EQ(GraSegment(page.ContentKey).ElementPath(), "");
    EXPECT_EQ(GraSegment(page.ContentKey).Driver(), view->DriverKey);
    const auto size = page.Size();
    ASSERT_TRUE(size);
    // 192 pixels at 96 an inch are 2 inches, or 5.08 cm; the height is half of that.
    EXPECT_NEAR(size->first, 5.08, 1e-9);
    EXPECT_NEAR(size->second, 2.54, 1e-9);
    // Window -1..1 on a device twice as wide as high shows x from -2 to 2.
    const auto extent = page.PageExtent();
    ASSERT_TRUE(extent);
    EXPECT_NEAR((*extent)[0], -2, 1e-5);
    EXPECT_NEAR((*extent)[1], 2, 1e-5);
    EXPECT_NEAR((*extent)[2], -1, 1e-5);
    EXPECT_NEAR((*extent)[3], 1, 1e-5);
    // A window of 0..10 by 0..5 maps onto -1..1.
    ASSERT_TRUE(page.SetWindow(0, 10, 0, 5, 0, 1));
    const auto mapped = page.PageExtent();
    // Five units now make one world unit around the middle x = 5, so world -2 to 2 shows -5 to 15.
    // In y the middle is 2.5 and the top is 2.5 + 2.5 = 5.
    EXPECT_NEAR((*mapped)[0], -5, 1e-4);
    EXPECT_NEAR((*mapped)[1], 15, 1e-4);
    EXPECT_NEAR((*mapped)[3], 5, 1e-4);
    ASSERT_TRUE(page.Detach(*view));
    // Detaching puts the content back where it began, and without a driver the page has no size.
    EXPECT_EQ(GraSegment(page.ContentKey).FullName(), "/include library/page0/$");
    EXPECT_EQ(view->Includes.size(), 1u);
    EXPECT_FALSE(page.Size());
    // The view's options as created.
    EXPECT_EQ(Local(view->DriverKey, Attribute::driver_options),
              "selection proximity = 0.25, use window id = 7000");
    EXPECT_EQ(Local(view->DriverKey, Attribute::camera_projection), "orthographic");
    EXPECT_EQ(Local(view->DriverKey, Attribute::selectability), "everything = off, geometry = on!");
    EXPECT_EQ(Local(view->DriverKey, Attribute::user_options), "weight factor = 1");
    EXPECT_EQ(session.DeviceCounter, 1);
    EXPECT_EQ(session.PageCounter, 1);
}

TEST_F(DeviceTest, FramesKeepTheirAspectInASquare) {
    GraPage page(session);
    auto view = View(page, 400, 200);  // 10.58 x 5.29 cm
    ASSERT_TRUE(page.Attach(*view));
    // Twice as wide as high: -1..1 both ways lands on a centred square as high as it.
    auto frame = GraFrame::Create(page, "graph0", {-1, 0.5, 1, -0.5});
    ASSERT_TRUE(frame);
    EXPECT_EQ(GraSegment(frame->key()).NetUserOption("frame rectangle"), "-1:0.5:1:-0.5");
    const GraSegment inside = GraSegment::OpenChild(GraSegment(frame->key()), "title");
    // The frame is found by looking upwards from a segment inside it; the page's content lies
    // above the frame and finds none.
    const auto of = GraFrame::Of(inside);
    ASSERT_TRUE(of);
    EXPECT_EQ(of->key(), frame->key());
    EXPECT_FALSE(GraFrame::Of(GraSegment(page.ContentKey)));
    // The square's side is the rectangle's height of 1, so the corners -1 and 1 land on -0.5 and
    // 0.5 in both directions.
    const Point3 corner = gfx::kit::Apply(TheKit().NetMatrix(frame->key()), {-1, -1, 0});
    const Point3 other = gfx::kit::Apply(TheKit().NetMatrix(frame->key()), {1, 1, 0});
    EXPECT_NEAR(corner.x, -0.5, 1e-6);
    EXPECT_NEAR(corner.y, -0.5, 1e-6);
    EXPECT_NEAR(other.x, 0.5, 1e-6);
    EXPECT_NEAR(other.y, 0.5, 1e-6);
    const auto extent = frame->FrameExtent();
    ASSERT_TRUE(extent);
    EXPECT_NEAR((*extent)[0], -2, 1e-5);  // the rectangle is twice as wide as the square
    EXPECT_NEAR((*extent)[1], 2, 1e-5);
    EXPECT_NEAR((*extent)[2], -1, 1e-5);
    EXPECT_NEAR((*extent)[3], 1, 1e-5);
    // Size: world width 2 of the device's 4 (aspect 2) and height 1 of 2.
    const auto size = frame->Size();
    ASSERT_TRUE(size);
    const double w = 400 / 96.0 * 2.54, h = 200 / 96.0 * 2.54;
    // The frame takes 2 of the 4 world units across, half of the device's 10.58 cm, and 1 of 2
    // down, half of its 5.29 cm.
    EXPECT_NEAR(size->first, 2.0 / 2 / 2 * w, 1e-4);  // the device size has six digits
    EXPECT_NEAR(size->second, 1.0 / 2 / 1 * h, 1e-4);
    // A window of 0..100 by 0..50: 0 on the square's left, 100 on its right.
    ASSERT_TRUE(frame->SetWindow(0, 100, 0, 50, 0, 1));
    const Point3 left = gfx::kit::Apply(TheKit().NetMatrix(frame->key()), {0, 0, 0});
    const Point3 right = gfx::kit::Apply(TheKit().NetMatrix(frame->key()), {100, 50, 0});
    EXPECT_NEAR(left.x, -0.5, 1e-6);
    EXPECT_NEAR(left.y, -0.5, 1e-6);
    EXPECT_NEAR(right.x, 0.5, 1e-6);
    EXPECT_NEAR(right.y, 0.5, 1e-6);
    // Markers in a frame scale by its height over the window's.
    inside.SetMarkerSize(3);
    // Size 3 gives 1 without a frame; the frame is 1 high in a window 2 high, which halves it to
    // 0.5.
    EXPECT_EQ(Local(inside.key(), Attribute::marker_size), RealText(static_cast<float>(0.5)));
    page.Detach(*view);
}

TEST_F(DeviceTest, PointConversionsAndMarkerExtents) {
    GraPage page(session);
    auto view = View(page, 400, 200);  // world x -2..2 and y -1..1
    ASSERT_TRUE(page.Attach(*view));
    const GraSegment content(page.ContentKey);
    // Hundredths of object units to hundredths of the local window and back.
    const auto window = content.ConvertPoint(0, {50, 50, 0});
    ASSERT_TRUE(window);
    EXPECT_NEAR(window->x, 25, 1e-4);
    EXPECT_NEAR(window->y, 50, 1e-4);
    const auto back = content.ConvertPoint(1, *window);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 50, 1e-4);
    EXPECT_FALSE(content.ConvertPoint(2, {1, 1, 0}));
    // Marker size 1 on a window twice as wide as high: k = 2, c = 0.06 world units; in an
    // object window of 0..10 (five object units a world unit) that is 0.3.
    ASSERT_TRUE(page.SetWindow(0, 10, 0, 10, 0, 1));
    const GraSegment marks = GraSegment::OpenChild(content, "marks");
    // Size 3 is what gives the marker size 1 used in the working above, since no frame lies over
    // this segment.
    marks.SetMarkerSize(3);
    const auto extent = marks.MarkerExtent();
    ASSERT_TRUE(extent);
    EXPECT_NEAR(extent->first, 0.3, 1e-5);
    EXPECT_NEAR(extent->second, 0.3, 1e-5);
    page.Detach(*view);
    EXPECT_FALSE(marks.MarkerExtent());  // under no driver there is no window
}

TEST_F(DeviceTest, DeviceSizesRespectASubscreenWhenAsked) {
    GraPage page(session);
    auto view = View(page, 192, 96);  // 5.08 x 2.54 cm
    const GraSegment driver(view->DriverKey);
    TheKit().OpenByKey(view->DriverKey);
    // The four numbers are left, right, bottom and top on a screen of -1 to 1. This one covers 1
    // of 2 across and 1.5 of 2 up, hence the factors 0.5 and 0.75 below.
    TheKit().Set(Attribute::driver_options, "subscreen = (-1,0,-1,0.5)");
    TheKit().Close();
    auto size = DeviceSize(view->DriverKey);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->first, 5.08, 1e-9);  // the subscreen alone changes nothing
    // The option on the driver segment switches the reduction on; DeviceSize reads it at the time
    // of the call.
    driver.SetUserOption("respect subscreen", "on");
    size = DeviceSize(view->DriverKey);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->first, 5.08 / 2, 1e-9);
    EXPECT_NEAR(size->second, 2.54 * 0.75, 1e-9);
    EXPECT_FALSE(DeviceSize(page.ContentKey));  // no driver segment
}

// Case is ignored, and a name need not match in full: "Ari" finds Arial, and with bold asked for
// it finds Arial-BOLD rather than the longer face with strikeout. When no font begins with the
// wanted letter, the requested name comes back with -GDI-VECTOR added.
TEST(ResolveFont, TablesOfFontLists) {
    struct Case {
        std::vector<std::string> fonts;
        FontRequest request;
        const char* chosen;
    };
    const std::vector<std::string> arial = {"Arial", "Arial-BOLD", "Arial-BOLD-STRIKEOUT"};
    const Case cases[] = {
        {arial, {"Arial", true, false, false}, "Arial"},  // an exact name wins
        {arial, {"arial-bold", false, false, false}, "Arial-BOLD"},
        {arial, {"Ari", true, false, false}, "Arial-BOLD"},
        {arial, {"Ari", false, false, false}, "Arial"},
        {arial, {"Times", false, false, false}, "Times-GDI-VECTOR"},  // no T names
        {{"Courier", "Courier New", "Times"}, {"Courier N", false, false, false}, "Courier New"},
        // Ties: attributes first, then the shorter name.
        {{"Sans Long", "Sans-ITALIC", "Sans"}, {"Sa", false, true, false}, "Sans-ITALIC"},
        {{"Sans Long", "Sans-ITALIC", "Sans"}, {"Sa", false, false, false}, "Sans"},
        // Only the last run of a letter is searched.
        {{"Bold", "Arial", "Bravo"}, {"Bold", false, false, false}, "Bravo"},
        // A name that begins with no letter scans the whole list.
        {{"Arial", "7Seg"}, {"7S", false, false, false}, "7Seg"},
        {{}, {"Arial", false, false, false}, "Arial-GDI-VECTOR"},
        {{"Zapf", "Arial"}, {"Arial", false, false, true}, "Arial"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveFont(DriverFontTable::Build(c.fonts), c.request), c.chosen)
            << c.request.name;
    const auto table = DriverFontTable::Build({"Bold", "Arial", "Bravo", "Cour"});
    // Bold at 0 is passed over because Arial breaks the run of B names, and the later run starts
    // at Bravo. A letter without fonts, such as Z, can point to 4, the length of the list, so the
    // index must be checked before use.
    EXPECT_EQ(table.letter_start[1], 2);  // B: the last run
    EXPECT_EQ(table.letter_start[0], 1);
    EXPECT_EQ(table.letter_start[25], 4);  // Z: past the end
}

TEST(FontSizes, TheThreeScales) {
    EXPECT_EQ(FontScaleName(0), "Page");
    EXPECT_EQ(FontScaleName(2), "Points");
    EXPECT_EQ(FontScaleName(3), "UnknownToNameFunction");
    EXPECT_EQ(FontSizeOption("10", "Points", std::nullopt, 0), "size = 10pt");
    // An empty size and a size of 0 both fall back to 4 points.
    EXPECT_EQ(FontSizeOption("", "", std::nullopt, 0), "size = 4pt");
    EXPECT_EQ(FontSizeOption("0", "Points", std::nullopt, 0), "size = 4pt");
    // A page size is in hundredths: 5 becomes 0.05 of the screen unit.
    EXPECT_EQ(FontSizeOption("5", "Page", std::nullopt, 0), "size = 0.05sru");
    EXPECT_EQ(FontSizeOption("5", "Frame", std::nullopt, 10), "size = 0.05sru");  // no frame
    // A frame size is scaled by the frame's size over the page's: 0.05 * 2.5 / 10 = 0.0125. With
    // no frame, as in the line above, the page rule is used.
    EXPECT_EQ(FontSizeOption("5", "Frame", 2.5, 10), "size = 0.0125sru");
}

TEST_F(DeviceTest, FontsOfASegmentResolveOnItsDriver) {
    GraPage page(session);
    auto view = View(page, 200, 200);
    ASSERT_TRUE(page.Attach(*view));
    const GraSegment text = GraSegment::OpenChild(GraSegment(page.ContentKey), "text");
    // An exact name wins over the attributes; a shorter one takes the face that has them.
    ASSERT_TRUE(SetFont(text, std::string("Liberation Sans"), true, std::nullopt, std::nullopt));
    EXPECT_EQ(text.NetUserOption("font bold"), "on");
    EXPECT_EQ(Local(text.key(), Attribute::text_font), "name = 'Liberation Sans'");
    // An empty optional leaves a stored attribute alone, so the bold set before still holds. The
    // shortened name matches no face exactly, and this time bold decides the choice.
    ASSERT_TRUE(
        SetFont(text, std::string("Liberation Sa"), std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(Local(text.key(), Attribute::text_font), "name = 'Liberation Sans-BOLD'");
    ASSERT_TRUE(SetFontSize(text, std::string("12"), std::string("Points")));
    EXPECT_EQ(Local(text.key(), Attribute::text_font),
              "name = 'Liberation Sans-BOLD', size = 12pt");
    SetFontSizeFactor(GraSegment(page.ContentKey), 0.5);
    // The factor on the content applies to segments below it: 20 * 0.5 is stored as 10.
    ASSERT_TRUE(SetScaledFontSize(text, 20));
    EXPECT_EQ(text.NetUserOption("font size"), "10");
    // Scale 0 is Page. The stored number 10 stays and only its meaning changes, from points to
    // hundredths, giving 0.1sru.
    ASSERT_TRUE(SetFontScale(text, 0));
    EXPECT_EQ(Local(text.key(), Attribute::text_font),
              "name = 'Liberation Sans-BOLD', size = 0.1sru");
    // Extents depend on the font's measurements, so they are compared with one another and not
    // with fixed numbers.
    const auto wide = TextExtent(text, "Wide text", false);
    const auto narrow = TextExtent(text, "W", false);
    ASSERT_TRUE(wide && narrow);
    EXPECT_GT(wide->first, narrow->first);
    EXPECT_GT(wide->second, 0);
    page.Detach(*view);
}

}  // namespace
}  // namespace quorin::graph
