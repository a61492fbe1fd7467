// The canvas's checks and state on a recorder that keeps every call: what reaches a backend,
// what is refused, how texts are placed, and that a refused call never blanks a frame.
#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/surface.h"

namespace quorin::gfx {
namespace {

// Runs a Canvas against two kinds of target and checks what comes out. The fixture tests draw into
// an in-memory recorder and compare the paths, texts and state it was handed; the later tests open
// real frames and read single pixels back. A canvas keeps its pen, brush, clips and transform from
// call to call, so the loops clear the recorder between cases and then check that state as well as
// output. Expected positions use a y axis that points down and angles that turn counter-clockwise.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Point kFinite[] = {{0, 0}, {10, 10}, {20, 0}};
// Only the x of the middle point is bad, so a check that looked at the first point or at y alone
// would let this through.
constexpr Point kWithNaN[] = {{0, 0}, {kNaN, 10}};

// Keeps every call it gets, as a metafile recorder would, with nothing of Cairo.
class Recorder final : public DrawingBackend {
  public:
    // One entry serves all three kinds of call. The fields a kind has no use for hold fillers, so
    // a text or image entry reports a stroke paint that means nothing.
    struct Call {
        std::string kind;
        Path path;
        PathPaint paint = PathPaint::stroke;
        TextRun text;
        DrawState state;
    };
    bool BeginPage(const PageSize&) override { return true; }
    bool EndPage() override { return true; }
    bool Finish() override { return true; }
    bool DrawPath(const Path& path, PathPaint paint, const DrawState& state) override {
        // Path and state are copied into the entry, so later changes to the canvas cannot alter
        // what a test compares.
        calls.push_back({"path", path, paint, {}, state});
        // The recorder accepts everything, so a false that a test sees comes from the canvas's own
        // checks.
        return true;
    }
    bool DrawText(const TextRun& run, const DrawState& state) override {
        calls.push_back({"text", {}, PathPaint::stroke, run, state});
        return true;
    }
    bool DrawImage(const Image& image, const Rect&, const DrawState& state) override {
        // The pixel size goes into the kind, as in "image 2x2", which lets a test identify the
        // image without another field.
        calls.push_back(
            {"image " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()),
             {},
             PathPaint::stroke,
             {},
             state});
        return true;
    }
    std::string Error() const override { return {}; }

    std::vector<Call> calls;
};

class CanvasTest : public ::testing::Test {
  protected:
    // Declared before the canvas because members are built in this order and destroyed in reverse:
    // the canvas is given the recorder in its initialiser.
    Recorder recorder_;
    Canvas canvas_{recorder_, 96};
};

TEST_F(CanvasTest, RefusesValuesCairoWouldChokeOnAndKeepsDrawingAfterwards) {
    Path infinite_path;
    infinite_path.MoveTo({0, 0});
    // Start and end are finite and one inner control point is not, so looking at the end points
    // alone is not enough to refuse this path.
    infinite_path.CurveTo({1, 1}, {2, kInf}, {3, 3});
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the points and the path
        // built in the test are handed in as arguments.
        bool (*call)(Canvas&, std::span<const Point>, const Path&);
    };
    const Case cases[] = {
        {"line to a NaN",
         [](Canvas& c, auto, auto&) {
             return c.Line({0, 0}, {kNaN, 1});
         }},
        {"polyline with a NaN", [](Canvas& c, auto, auto&) { return c.Polyline(kWithNaN); }},
        {"polyline count beyond the points",
         [](Canvas& c, std::span<const Point> p, auto&) { return c.Polyline(p, p.size() + 1); }},
        {"polygon count beyond the points",
         [](Canvas& c, std::span<const Point> p, auto&) { return c.Polygon(p, 4); }},
        {"rectangle of infinite width",
         [](Canvas& c, auto, auto&) {
             return c.Rectangle({0, 0, kInf, 5});
         }},
        {"ellipse at NaN",
         [](Canvas& c, auto, auto&) {
             return c.Ellipse({kNaN, 0, 5, 5});
         }},
        {"arc with a NaN angle",
         [](Canvas& c, auto, auto&) {
             return c.Arc({0, 0, 5, 5}, kNaN, 90);
         }},
        {"pie with an infinite sweep",
         [](Canvas& c, auto, auto&) {
             return c.Pie({0, 0, 5, 5}, 0, kInf);
         }},
        {"path with an infinite control point",
         [](Canvas& c, auto, const Path& p) { return c.DrawPath(p, PathPaint::fill); }},
        {"text at NaN",
         [](Canvas& c, auto, auto&) {
             return c.Text({kNaN, 0}, "x");
         }},
        {"text not UTF-8",
         [](Canvas& c, auto, auto&) {
             // In UTF-8 the byte 0xE9 opens a three-byte sequence, and here the text ends right
             // after it.
             return c.Text({0, 0}, "caf\xe9");
         }},
        {"text with a NUL",
         [](Canvas& c, auto, auto&) {
             // The length is given because a bare literal would end at the NUL and arrive as the
             // valid text "a".
             return c.Text({0, 0}, std::string_view("a\0b", 3));
         }},
        {"transform with NaN",
         [](Canvas& c, auto, auto&) {
             return c.SetTransform({kNaN, 0, 0, 1, 0, 0});
         }},
        {"transform squashing flat",
         [](Canvas& c, auto, auto&) {
             // All values are finite, but the determinant is 1*4 - 2*2 = 0: the plane collapses
             // onto a line and the transform has no inverse.
             return c.SetTransform({1, 2, 2, 4, 0, 0});
         }},
        {"scaling by zero",
         [](Canvas& c, auto, auto&) { return c.ApplyTransform(Transform::Scaling(0, 1)); }},
        {"clip to an infinite rectangle",
         [](Canvas& c, auto, auto&) {
             return c.ClipToRect({0, 0, kInf, 1});
         }},
        {"pen of NaN width",
         [](Canvas& c, auto, auto&) {
             Pen p;
             // The rest of the pen keeps its defaults, so the width alone must cause the refusal.
             p.width = kNaN;
             return c.SetPen(p);
         }},
        {"pen of negative width",
         [](Canvas& c, auto, auto&) {
             Pen p;
             p.width = -1;
             return c.SetPen(p);
         }},
        {"dash of infinite length",
         [](Canvas& c, auto, auto&) {
             Pen p;
             // The first length is valid, so the whole list has to be checked.
             p.dashes = {2, kInf};
             return c.SetPen(p);
         }},
        {"dashes of no length",
         [](Canvas& c, auto, auto&) {
             Pen p;
             // Zero lengths are finite and not negative, yet a pattern whose lengths add up to 0
             // never advances along the line.
             p.dashes = {0, 0};
             return c.SetPen(p);
         }},
        {"hatch spacing zero",
         [](Canvas& c, auto, auto&) {
             Brush b;
             b.hatch_spacing = 0;
             return c.SetBrush(b);
         }},
        {"font size NaN",
         [](Canvas& c, auto, auto&) {
             TextStyle s;
             s.size_points = kNaN;
             return c.SetTextStyle(s);
         }},
        {"font size zero",
         [](Canvas& c, auto, auto&) {
             TextStyle s;
             s.size_points = 0;
             return c.SetTextStyle(s);
         }},
        {"text angle infinite",
         [](Canvas& c, auto, auto&) {
             TextStyle s;
             s.angle_degrees = kInf;
             return c.SetTextStyle(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good polyline of the previous case is still recorded, so without this the emptiness
        // check below would fail.
        recorder_.calls.clear();
        EXPECT_FALSE(c.call(canvas_, std::span<const Point>(kFinite), infinite_path));
        EXPECT_FALSE(canvas_.Error().empty());
        // The refusal has to come before the backend is called, not as a failure reported by it.
        EXPECT_TRUE(recorder_.calls.empty());
        // The state is untouched and the next call draws.
        EXPECT_EQ(canvas_.State().transform, Transform{});
        EXPECT_EQ(canvas_.State().pen.width, 1);
        // The same canvas goes on through all cases, so a refusal that left it in a failed state
        // shows here at once.
        EXPECT_TRUE(canvas_.Polyline(kFinite));
        // Stops the test on a wrong count, because the next line indexes the first entry.
        ASSERT_EQ(recorder_.calls.size(), 1u);
        // Three points give a move and two lines; a polyline is not closed.
        EXPECT_EQ(recorder_.calls[0].path.Elements().size(), 3u);
    }
}

TEST_F(CanvasTest, PassesEachCallWithItsShapeAndState) {
    Pen pen;
    // The values differ from a default pen (width 1, no dashes, flat cap), so a backend handed
    // default state would be noticed.
    pen.width = 3;
    pen.dashes = {4, 2};
    pen.cap = LineCap::round;
    ASSERT_TRUE(canvas_.SetPen(pen));
    // The translation must travel in the state and not be worked into the points: the curve checks
    // below expect coordinates without the shift of 5 and 6.
    ASSERT_TRUE(canvas_.ApplyTransform(Transform::Translation(5, 6)));
    const Point points[] = {{0, 0}, {1, 1}, {2, 0}, {9, 9}};
    ASSERT_TRUE(canvas_.Polygon(points, 3));
    ASSERT_TRUE(canvas_.Rectangle({1, 2, 3, 4}));
    ASSERT_TRUE(canvas_.Ellipse({0, 0, 10, 20}));
    ASSERT_TRUE(canvas_.Arc({0, 0, 10, 10}, 0, 90));
    ASSERT_EQ(recorder_.calls.size(), 4u);
    // A polygon of three of the four points given, closed.
    EXPECT_EQ(recorder_.calls[0].path.Elements().size(), 4u);
    EXPECT_EQ(recorder_.calls[0].path.Elements().back().verb, PathVerb::close);
    EXPECT_EQ(recorder_.calls[0].paint, PathPaint::fill_and_stroke);
    // An arc is open, so it is stroked and the brush stays out of it.
    EXPECT_EQ(recorder_.calls[3].paint, PathPaint::stroke);
    for (const auto& call : recorder_.calls) {
        EXPECT_EQ(call.state.pen.dashes, pen.dashes);
        EXPECT_EQ(call.state.pen.cap, LineCap::round);
        EXPECT_EQ(call.state.transform, Transform::Translation(5, 6));
    }
    // An ellipse is four quarter curves through its extreme points.
    const auto& ellipse = recorder_.calls[2].path.Elements();
    // A move, four curves and a close make six elements.
    ASSERT_EQ(ellipse.size(), 6u);
    EXPECT_EQ(ellipse[1].verb, PathVerb::curve_to);
    // points[2] is where a curve ends. The box 0, 0, 10, 20 has its centre at (5, 10), so the
    // first quarter ends at the top (5, 0) and the second at the left (0, 10).
    EXPECT_NEAR(ellipse[1].points[2].x, 5, 1e-9);
    EXPECT_NEAR(ellipse[1].points[2].y, 0, 1e-9);  // counter-clockwise: up first
    EXPECT_NEAR(ellipse[2].points[2].x, 0, 1e-9);
    EXPECT_NEAR(ellipse[2].points[2].y, 10, 1e-9);
    // A quarter arc ends at the top of its ellipse.
    const auto& arc = recorder_.calls[3].path.Elements();
    // A move and one curve: a quarter turn needs a single curve and the arc is not closed.
    ASSERT_EQ(arc.size(), 2u);
    EXPECT_NEAR(arc[1].points[2].x, 5, 1e-9);
    EXPECT_NEAR(arc[1].points[2].y, 0, 1e-9);
}

TEST_F(CanvasTest, SaveAndRestoreBringBackPenTransformAndClip) {
    canvas_.Save();
    Pen thick;
    thick.width = 9;
    canvas_.SetPen(thick);
    // Set before the clip on purpose, so that the clip has to remember the scaling it was given
    // under.
    canvas_.ApplyTransform(Transform::Scaling(2, 2));
    canvas_.ClipToRect({0, 0, 5, 5});
    EXPECT_EQ(canvas_.State().clips.size(), 1u);
    EXPECT_EQ(canvas_.State().clips[0].transform, Transform::Scaling(2, 2));
    EXPECT_TRUE(canvas_.Restore());
    EXPECT_EQ(canvas_.State().pen.width, 1);
    EXPECT_EQ(canvas_.State().transform, Transform{});
    EXPECT_TRUE(canvas_.State().clips.empty());
    // The one saved state is already used up, so a second restore must report failure.
    EXPECT_FALSE(canvas_.Restore());
}

TEST_F(CanvasTest, TextOriginFollowsTheAnchorAndTurnsWithTheText) {
    TextStyle style;
    style.size_points = 12;
    ASSERT_TRUE(canvas_.SetTextStyle(style));
    // Measured once at angle 0; the expected origins of all cases below are built from these
    // numbers.
    const TextExtents e = canvas_.MeasureText("Anchor");
    // With a width near zero the expected offsets would vanish and the anchor cases would prove
    // little.
    ASSERT_GT(e.width, 10);
    EXPECT_NEAR(e.height, e.ascent + e.descent, 1e-9);
    struct Case {
        TextAnchor anchor;
        double angle;
        // The origin is the given point less the turned offset of the anchor within the box. For
        // top_right at 90 degrees the offset (width, 0) turns to (0, -width), so the origin lies
        // at (0, +width).
        Point expected_origin;  // relative to the point given
    };
    const Case cases[] = {
        {TextAnchor::top_left, 0, {0, 0}},
        {TextAnchor::top_right, 0, {-e.width, 0}},
        {TextAnchor::center, 0, {-e.width / 2, -e.height / 2}},
        {TextAnchor::bottom_center, 0, {-e.width / 2, -e.height}},
        {TextAnchor::middle_left, 0, {0, -e.height / 2}},
        // Turned a quarter counter-clockwise the text runs upward: its right end lies above.
        {TextAnchor::top_right, 90, {0, e.width}},
        {TextAnchor::bottom_left, 90, {-e.height, 0}},
        {TextAnchor::bottom_right, 180, {e.width, e.height}},
    };
    for (const Case& c : cases) {
        // Shows the anchor as its number in the enum, counted from top_left as 0.
        SCOPED_TRACE(static_cast<int>(c.anchor));
        style.anchor = c.anchor;
        style.angle_degrees = c.angle;
        canvas_.SetTextStyle(style);
        recorder_.calls.clear();
        ASSERT_TRUE(canvas_.Text({100, 50}, "Anchor"));
        ASSERT_EQ(recorder_.calls.size(), 1u);
        EXPECT_NEAR(recorder_.calls[0].text.origin.x, 100 + c.expected_origin.x, 1e-6);
        EXPECT_NEAR(recorder_.calls[0].text.origin.y, 50 + c.expected_origin.y, 1e-6);
        EXPECT_EQ(recorder_.calls[0].text.utf8, "Anchor");
        // The extents describe the text before turning, so the width stays the same at each angle.
        EXPECT_NEAR(recorder_.calls[0].text.extents.width, e.width, 1e-9);
    }
}

TEST_F(CanvasTest, AnImageOwnsItsPixelsAfterItsCallerFreesThem) {
    // Held by pointer so that the test can free the 2 * 2 * 3 = 12 bytes while the image lives on.
    auto pixels = std::make_unique<std::vector<std::uint8_t>>(2 * 2 * 3, 0x7f);
    auto image = Image::FromRgb(*pixels, 2, 2);
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(Image::FromRgb(*pixels, 2, 3).has_value());  // fewer bytes than the size needs
    EXPECT_FALSE(Image::FromRgb(*pixels, 0, 2).has_value());
    pixels.reset();
    // The copy must outlive both the caller's buffer and the image it was copied from.
    const Image copy = *image;
    image.reset();
    ASSERT_TRUE(canvas_.DrawImage(copy, {0, 0, 10, 10}));
    EXPECT_EQ(recorder_.calls.at(0).kind, "image 2x2");
    // Index 11 is the last of the 12 bytes, so the whole buffer has to be there.
    EXPECT_EQ(copy.Rgb()[11], 0x7f);
    EXPECT_TRUE(canvas_.DrawImage(copy, {0, 0, 0, 10}));  // empty target: nothing to draw
    EXPECT_EQ(recorder_.calls.size(), 1u);
}

TEST(FrameSizeTest, RefusesSizesThatAreNotPositiveOrTooLarge) {
    struct Case {
        // 64 bits wide so that the table can hold 2^32, a value that would become 0 in 32 bits and
        // whose square overflows 64 bits too.
        std::int64_t width, height;
        bool allowed;
    };
    // The byte limit is 256 MiB, or 268435456 bytes, at three bytes a pixel: 9000 x 9000 needs
    // 243000000 and fits, 10000 x 10000 needs 300000000 and does not. 32768 x 1 needs under 100
    // KB, so it is the length of the side that refuses it.
    const Case cases[] = {
        {1, 1, true},
        {1600, 1200, true},
        {9000, 9000, true},  // 243 MB
        {0, 10, false},
        {10, -1, false},
        {32768, 1, false},
        {10000, 10000, false},                                  // 300 MB
        {std::int64_t{1} << 32, std::int64_t{1} << 32, false},  // wraps in 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // CheckFrameSize answers with an error text, and an empty one means the size is allowed.
        EXPECT_EQ(CheckFrameSize(c.width, c.height).empty(), c.allowed);
    }
    std::string error;
    EXPECT_EQ(OpenFrame(10000, 10000, error), nullptr);
    EXPECT_NE(error.find("256 MiB"), std::string::npos);
    EXPECT_EQ(OpenFrame(0, 5, error), nullptr);
    EXPECT_NE(OpenFrame(1, 1, error), nullptr);
}

// On a real frame: a refused call leaves the picture drawable, where Cairo alone would have
// dropped every later call.
TEST(CanvasOnFrameTest, DrawingAfterARefusedCallStillShows) {
    std::string error;
    auto frame = OpenFrame(20, 10, error);
    ASSERT_NE(frame, nullptr) << error;
    Canvas& canvas = frame->GetCanvas();
    EXPECT_FALSE(canvas.Line({0, 0}, {kNaN, kInf}));
    EXPECT_FALSE(canvas.SetTransform({0, 0, 0, 0, 0, 0}));
    Brush red;
    red.color = {255, 0, 0};
    Pen none;
    // Without this the default black pen would outline the square and colour the pixel tested at
    // its corner.
    none.visible = false;
    canvas.SetBrush(red);
    canvas.SetPen(none);
    ASSERT_TRUE(canvas.Rectangle({0, 0, 5, 5})) << canvas.Error();
    const auto rgb = frame->RgbFrame();
    // Three bytes a pixel with no padding at the row ends: 600 bytes for 20 x 10.
    ASSERT_EQ(rgb.size(), 20u * 10 * 3);
    // Top-left pixel red, packed rows top-down: the pixel at (19, 9) is the page's white.
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    // Row 9, column 19 is the last pixel and starts at byte 597.
    EXPECT_EQ(rgb[(9 * 20 + 19) * 3], 255);
    EXPECT_EQ(rgb[(9 * 20 + 19) * 3 + 1], 255);
    // Row 6 (below the square) is white at x 0.
    EXPECT_EQ(rgb[(6 * 20) * 3 + 1], 255);
}

// Strokes the rasteriser would take millions of shapes for: dashes finer than the picture can
// show over a long path, and a round pen far wider than the picture under a stretching
// transform. They draw as plain strokes; an ordinary dashed line keeps its dashes.
TEST(CanvasOnFrameTest, StrokesTooFineOrTooWideToShowDrawPlain) {
    struct Case {
        const char* what;
        int width, height;
        Transform transform;
        Pen pen;
        // The flat lines run at y 0.5, so a pen of width 1 covers the pixel row from 0 to 1
        // exactly and a drawn pixel comes out fully black.
        std::vector<Point> points;
        // Probes on the row of pixels the line covers: 0 is the pen's black, 255 the page.
        std::vector<std::pair<int, int>> probes;
    };
    Pen dense;
    dense.dashes = {0.06, 0.06};
    Pen far_out;
    far_out.dashes = {0.2, 0.2};
    Pen ordinary;
    // On from 0 to 4, off from 4 to 8 and so on: the probes at 1 and 9 fall on dashes, those at 5
    // and 13 in gaps.
    ordinary.dashes = {4, 4};
    Pen wide;
    wide.width = 1.46e9;
    wide.cap = LineCap::round;
    wide.join = LineJoin::round;
    const Case cases[] = {
        // 170000 dashes, each 0.06 of a pixel.
        {"dashes too dense",
         20000,
         1,
         {},
         dense,
         {{0, 0.5}, {20000, 0.5}},
         {{0, 0}, {7, 0}, {10000, 0}, {19999, 0}}},
        // Few dashes inside, twenty million outside.
        {"dashes mostly outside",
         64,
         1,
         {},
         far_out,
         {{-4e6, 0.5}, {4e6, 0.5}},
         {{0, 0}, {31, 0}, {63, 0}}},
        {"ordinary dashes",
         64,
         1,
         {},
         ordinary,
         {{0, 0.5}, {64, 0.5}},
         {{1, 0}, {5, 255}, {9, 0}, {13, 255}}},
        // Hundreds of millions of pixels wide, covering the whole picture.
        {"round pen wider than the picture",
         64,
         48,
         Transform::Scaling(45785.9, 0.83),
         wide,
         {{20, 120}, {120, 120}, {70, 200}, {20, 120}},
         {{0, 0}, {63, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto frame = OpenFrame(c.width, c.height, error);
        ASSERT_NE(frame, nullptr) << error;
        Canvas& canvas = frame->GetCanvas();
        ASSERT_TRUE(canvas.SetTransform(c.transform));
        ASSERT_TRUE(canvas.SetPen(c.pen));
        ASSERT_TRUE(canvas.Polyline(c.points)) << canvas.Error();
        const auto rgb = frame->RgbFrame();
        // The probes lie on row 0, so x * 3 is the byte offset, and one channel is enough for a
        // grey picture.
        for (const auto& [x, grey] : c.probes)
            EXPECT_NEAR(rgb[static_cast<std::size_t>(x) * 3], grey, 8) << "x " << x;
    }
}

}  // namespace
}  // namespace quorin::gfx
