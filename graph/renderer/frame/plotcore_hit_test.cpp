// Editing on an editable page in a view: the element under a pixel, the drag by the element and
// by a handle, the release in the graph's fractions, and the drag box's handles, resizing and
// validity, with the hit priorities of the selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_drag_box.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/draw/gra_render_area.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_test_util.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_elements.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

using gfx::kit::CoordinateSystem;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

constexpr std::uint32_t kWindow = 4700;
constexpr int kWidth = 600;
constexpr int kHeight = 400;

class GraHitTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(TheDevices().RegisterWindow(kWindow, kWidth, kHeight,
                                                [](const std::vector<std::uint8_t>&, int, int) {}));
        ASSERT_EQ(graCreatePage(session, 1, &page), 0);
        ASSERT_EQ(graCreateView(session, page, kWindow, 1, &view), 0);
        ASSERT_EQ(graAttachView(session, page, view, 1), 0);
        ASSERT_EQ(graCreateSpec(session, &spec), 0);
        ASSERT_EQ(graCreateData(session, &data), 0);
        ASSERT_EQ(graCreateLocator(session, &locator), 0);
        GraSpec& s = *TheHandles().Specs.Find(spec);
        GraData& d = *TheHandles().Data.Find(data);
        s.GroupDefinitions.Lookup("lines").PlotKind = 3;
        s.GroupDefinitions.Lookup("lines").AddPlotStyle();
        GroupSpec& group = s.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        group.InsertNewPlot(0).Expression = "A";
        s.Titles.Main.Text = "Sales of the year";
        // The grid lines and the curve's peak would reach up to just under the title, within
        // reach of a click on the title's lower corners; the clicks here are meant for the title.
        s.Grid.Grid.Shown.First.On = 0;
        s.Axes.YLeft.HighExplicit.Set(1);
        s.Axes.YLeft.High.Set(10);
        const GraFrequency annual = GraFrequency::FromCode(100);
        d.Frequency = annual;
        d.StartPosition = GraPeriod::OfDate(annual, GraDate{2000, 1, 1}, 0);
        d.EndPosition = GraPeriod::OfDate(annual, GraDate{2004, 1, 1}, 0);
        auto r = std::make_unique<GraRequirement>();
        r->Expression = "A";
        const double values[] = {1, 4, 2, 8, 5};
        r->Series.Set(100, static_cast<std::int32_t>(d.StartPosition.Number()), 5, values);
        d.Requirements.push_back(std::move(r));
        ASSERT_EQ(graDraw(session, page, spec, data, locator), 0);
        ASSERT_EQ(graRefresh(session, view, 1), 0);
    }
    void TearDown() override {
        graDetachView(session, page, view, 1);
        graDeleteView(session, view);
        graDeleteLocator(session, locator);
        graDeleteData(session, data);
        graDeleteSpec(session, spec);
        graDeletePage(session, page);
        TheDevices().Unregister(kWindow);
        SessionTest::TearDown();
    }
    GraEditablePage& Page() {
        return *static_cast<GraEditablePage*>(TheHandles().Pages.Find(page));
    }
    Key Driver() { return TheHandles().Outputs.Find(view)->DriverKey; }
    // The pixel of a world point.
    std::pair<short, short> Pixel(float x, float y) {
        const auto p = TheDevices().Convert(Driver(), CoordinateSystem::world, {x, y, 0},
                                            CoordinateSystem::outer_pixels);
        EXPECT_TRUE(p.has_value());
        return {static_cast<short>(p->x + 0.5f), static_cast<short>(p->y + 0.5f)};
    }
    // The main title's registered rectangle, world coordinates.
    std::array<float, 4> TitleRect() {
        const Key key =
            TheKit().Find(TheKit().FullName(Page().ContentKey) + "/graph/title/titlemain");
        const PageElement* e = Page().Elements().FindElement(key);
        EXPECT_NE(e, nullptr);
        return e ? e->Rect : std::array<float, 4>{};
    }
    struct Hit {
        short result, element, first, second;
        std::int32_t hit;
    };
    Hit HitAt(short x, short y) {
        Hit h{};
        h.result = graHit(session, page, view, x, y, &h.element, &h.first, &h.second, &h.hit);
        return h;
    }
    int HandleMarkers() {
        const Key size = TheKit().Find(TheKit().FullName(Page().Overlay()->ContentKey) + "/_size");
        if (size == kNoKey) return 0;
        int count = 0;
        for (int i = 0; i < kHandleCount; ++i) {
            const Key h = TheKit().Find(TheKit().FullName(size) + "/graph/title/titlemain/" +
                                        std::string(HandleName(i)));
            if (h != kNoKey) count += static_cast<int>(TheKit().FindSegment(h)->items.size());
        }
        return count;
    }
    GraHandle page = 0, view = 0, spec = 0, data = 0, locator = 0;
};

TEST_F(GraHitTest, AClickOnTheTitleShowsItsHandlesAndADragMovesIt) {
    const auto r = TitleRect();
    ASSERT_LT(r[0], r[2]);
    ASSERT_GT(r[1], r[3]);
    const auto [cx, cy] = Pixel((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    Hit h = HitAt(cx, cy);
    EXPECT_EQ(h.result, 0);
    EXPECT_EQ(h.element, kElementTitleMain);
    EXPECT_EQ(h.first, -1);
    EXPECT_EQ(h.hit, 1);
    // Released where it was taken: unchanged, its eight handles shown, the rectangle the
    // title's own in fractions of the graph (near the top, across the middle).
    float rect[4] = {};
    short changed = 9;
    ASSERT_EQ(graRelease(session, page, view, rect, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(HandleMarkers(), 8);
    EXPECT_GT(rect[0], 0.1f);
    EXPECT_LT(rect[2], 0.9f);
    EXPECT_NEAR((rect[0] + rect[2]) / 2, 0.5f, 0.02f);
    EXPECT_GT(rect[1], 0.0f);
    EXPECT_LT(rect[3], 0.2f);
    EXPECT_LT(rect[1], rect[3]);
    const float before[4] = {rect[0], rect[1], rect[2], rect[3]};

    // A click on the bottom-right handle of a title that only moves: the drag moves it by the
    // pixels dragged, which the release gives as fractions of the 600 x 400 view.
    const auto [hx, hy] = Pixel(r[2], r[3]);
    h = HitAt(hx, hy);
    EXPECT_EQ(h.element, kElementTitleMain);
    ASSERT_EQ(h.hit, 1);
    EXPECT_EQ(Page().CurrentDrag()->Mode(), DragMode::Move);
    EXPECT_EQ(HandleMarkers(), 0);  // the outline replaces the handles while dragging
    ASSERT_EQ(
        graDrag(session, page, view, static_cast<short>(hx + 30), static_cast<short>(hy + 20)), 0);
    ASSERT_EQ(
        graDrag(session, page, view, static_cast<short>(hx + 60), static_cast<short>(hy + 40)), 0);
    ASSERT_EQ(graRelease(session, page, view, rect, &changed), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(HandleMarkers(), 0);
    for (int i : {0, 2})
        EXPECT_NEAR(rect[i] - before[i], 60.0f / kWidth, 0.004f) << i;
    for (int i : {1, 3})
        EXPECT_NEAR(rect[i] - before[i], 40.0f / kHeight, 0.004f) << i;

    // Unhit takes every outline and handle away.
    EXPECT_EQ(graUnhit(session, page, view), 0);
    EXPECT_EQ(Page().CurrentDrag(), nullptr);
    const Key overlay = Page().Overlay()->ContentKey;
    EXPECT_TRUE(TheKit().FindSegment(overlay)->children.empty());
}

TEST_F(GraHitTest, NothingIsHitOrChangedWithoutAnElement) {
    // Outside the view nothing is hit; the empty corner of the graph is its bounding box,
    // which is named but not dragged.
    const struct {
        int x, y;
        std::int32_t element;
    } points[] = {
        {-40, 10, kElementCount}, {5000, 5000, kElementCount}, {2, 2, kElementBoundingBox}};
    for (const auto& p : points) {
        const Hit h = HitAt(static_cast<short>(p.x), static_cast<short>(p.y));
        EXPECT_EQ(h.result, 0);
        EXPECT_EQ(h.element, p.element) << p.x;
        EXPECT_EQ(h.hit, 0) << p.x;
        EXPECT_EQ(Page().CurrentDrag(), nullptr);
    }
    // Drag and release with no hit in progress change nothing.
    float rect[4] = {7, 7, 7, 7};
    short changed = 9;
    EXPECT_EQ(graDrag(session, page, view, 100, 100), 0);
    EXPECT_EQ(graRelease(session, page, view, rect, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(rect[0], 7);
    // A drag begun, then the page detached: the drag is over.
    const auto r = TitleRect();
    const auto [cx, cy] = Pixel((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    ASSERT_EQ(HitAt(cx, cy).hit, 1);
    ASSERT_EQ(graDetachView(session, page, view, 1), 0);
    EXPECT_EQ(graDrag(session, page, view, 10, 10), 0);
    EXPECT_EQ(graRelease(session, page, view, rect, &changed), 0);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(graAttachView(session, page, view, 1), 0);
    // Drawing without a locator keeps no registrations: the title is seen but not dragged.
    ASSERT_EQ(graDraw(session, page, spec, data, 0), 0);
    ASSERT_EQ(graRefresh(session, view, 1), 0);
    const Hit h = HitAt(cx, cy);
    EXPECT_EQ(h.element, kElementTitleMain);
    EXPECT_EQ(h.hit, 0);
}

TEST_F(GraHitTest, TheDataBackgroundMovesAndSizesTheDataArea) {
    const Key key =
        TheKit().Find(TheKit().FullName(Page().ContentKey) + "/graph/dataarea/background");
    const PageElement* e = Page().Elements().FindElement(key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->MoveOnly, 0);
    EXPECT_EQ(e->Shape, static_cast<std::int32_t>(ElementShape::Box));
    const auto r = e->Rect;
    ASSERT_LT(r[0], r[2]);
    ASSERT_GT(r[1], r[3]);
    // High in the data area's left part, above the curve: the background.
    const auto [cx, cy] = Pixel(r[0] + 0.1f * (r[2] - r[0]), r[3] + 0.9f * (r[1] - r[3]));
    Hit h = HitAt(cx, cy);
    EXPECT_EQ(h.element, kElementBackground);
    ASSERT_EQ(h.hit, 1);
    EXPECT_EQ(Page().CurrentDrag()->Mode(), DragMode::Move);
    float rect[4] = {};
    short changed = 9;
    ASSERT_EQ(graRelease(session, page, view, rect, &changed), 0);
    EXPECT_EQ(changed, 0);
    const float before[4] = {rect[0], rect[1], rect[2], rect[3]};
    EXPECT_LT(rect[0], rect[2]);
    EXPECT_LT(rect[1], rect[3]);

    // Taken by its bottom-right handle it is sized: only that corner moves.
    const auto [hx, hy] = Pixel(r[2], r[3]);
    h = HitAt(hx, hy);
    EXPECT_EQ(h.element, kElementBackground);
    ASSERT_EQ(h.hit, 1);
    EXPECT_EQ(Page().CurrentDrag()->Mode(), DragMode::Resize);
    ASSERT_EQ(
        graDrag(session, page, view, static_cast<short>(hx - 60), static_cast<short>(hy - 40)), 0);
    ASSERT_EQ(graRelease(session, page, view, rect, &changed), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_NEAR(rect[0], before[0], 0.004f);
    EXPECT_NEAR(rect[1], before[1], 0.004f);
    EXPECT_NEAR(before[2] - rect[2], 60.0f / kWidth, 0.004f);
    EXPECT_NEAR(before[3] - rect[3], 40.0f / kHeight, 0.004f);
}

TEST_F(GraHitTest, AMarkerWinsOverALineAndALineOverOtherItems) {
    // Under one point: a polygon, a line and a marker, each in a segment of its own.
    const GraSegment content(Page().ContentKey);
    content.Flush();
    const GraSegment graph = GraSegment::OpenChild(content, "graph");
    const Point3 at{0.2f, 0.2f, 0};
    const auto pixel = TheDevices().Convert(graph.key(), CoordinateSystem::object, at,
                                            CoordinateSystem::outer_pixels);
    ASSERT_TRUE(pixel.has_value());
    const auto px = static_cast<short>(pixel->x + 0.5f), py = static_cast<short>(pixel->y + 0.5f);
    const Point3 square[] = {{0.1f, 0.1f, 0}, {0.3f, 0.1f, 0}, {0.3f, 0.3f, 0}, {0.1f, 0.3f, 0}};
    GraSegment::OpenChild(graph, "frillbox_2").InsertPolygon(square);
    ASSERT_EQ(graRefresh(session, view, 1), 0);
    EXPECT_EQ(HitAt(px, py).element, kElementFrillBox);
    GraSegment::OpenChild(graph, "frill_0").InsertLine({0.1f, 0.2f, 0}, {0.3f, 0.2f, 0});
    ASSERT_EQ(graRefresh(session, view, 1), 0);
    Hit h = HitAt(px, py);
    EXPECT_EQ(h.element, 52);
    EXPECT_EQ(h.first, 0);
    GraSegment::OpenChild(graph, "frill_1").InsertMarker(at);
    ASSERT_EQ(graRefresh(session, view, 1), 0);
    h = HitAt(px, py);
    EXPECT_EQ(h.element, 52);
    EXPECT_EQ(h.first, 1);
    EXPECT_EQ(h.hit, 0);  // nothing of these was registered
}

TEST_F(GraHitTest, WrongHandlesAndAPlainPageAreRefused) {
    GraHandle plain = 0;
    ASSERT_EQ(graCreatePage(session, 0, &plain), 0);
    short element = 0, first = 0, second = 0;
    std::int32_t hit = 0;
    float rect[4];
    short changed = 0;
    EXPECT_EQ(graHit(session, plain, view, 1, 1, &element, &first, &second, &hit), -1);
    EXPECT_EQ(graHit(session, page, spec, 1, 1, &element, &first, &second, &hit), -1);
    EXPECT_EQ(graHit(session, page, view, 1, 1, nullptr, &first, &second, &hit), -1);
    EXPECT_EQ(graDrag(session, plain, view, 1, 1), -1);
    EXPECT_EQ(graRelease(session, page, view, nullptr, &changed), -1);
    EXPECT_EQ(graRelease(0, page, view, rect, &changed), -1);
    EXPECT_EQ(graUnhit(session, page, page), -1);
    graDeletePage(session, plain);
}

TEST_F(GraHitTest, TheFrameMatrixTurnsWorldIntoGraphFractions) {
    // A surface twice as wide as high: world -1..1 across is the graph's 0.25..0.75, and its
    // top and bottom are 0 and 1 (y from the top); the window is -1..1 again afterwards.
    GraHandle plain = 0;
    ASSERT_EQ(graCreatePage(session, 0, &plain), 0);
    GraPage& p = *TheHandles().Pages.Find(plain);
    const auto m = GraphFractionMatrix(p, 2, 1);
    ASSERT_TRUE(m.has_value());
    const Point3 a = gfx::kit::Apply(*m, {-1, 1, 0}), b = gfx::kit::Apply(*m, {1, -1, 0});
    EXPECT_NEAR(a.x, 0.25f, 1e-6f);
    EXPECT_NEAR(a.y, 0.0f, 1e-6f);
    EXPECT_NEAR(b.x, 0.75f, 1e-6f);
    EXPECT_NEAR(b.y, 1.0f, 1e-6f);
    const Point3 c = gfx::kit::Apply(TheKit().NetMatrix(p.ContentKey), {0.5f, -0.25f, 0});
    EXPECT_NEAR(c.x, 0.5f, 1e-6f);
    EXPECT_NEAR(c.y, -0.25f, 1e-6f);
    EXPECT_FALSE(GraphFractionMatrix(p, 0, 1).has_value());
    graDeletePage(session, plain);
}

TEST(GraHitPaths, SelectionPathsAndHandles) {
    const struct {
        const char* selection;
        const char* path;
        int handle;
    } cases[] = {
        {"/driver/msw/window0/1$/graph/title/titlemain", "graph/title/titlemain", kNoHandle},
        {"/include library/page2/$/_size/graph/title/_bottomright</driver/msw/window0",
         "graph/title", 7},
        {"/driver/msw/window0/2$/_size/graph/legend/_topleft", "graph/legend", 0},
        {"/driver/msw/window0/1$/graph/_middleright", "", 4},
        {"/driver/msw/window0/1$/ graph/x </d", "graph/x", kNoHandle},
        {"/driver/msw/window0/1$", "", kNoHandle},
        {"/no/dollar", "", kNoHandle},
        {"/p/$/legend", "legend", kNoHandle},
    };
    for (const auto& c : cases) {
        const HandleHit h = SplitHandle(SelectionElementPath(c.selection));
        EXPECT_EQ(h.Path, c.path) << c.selection;
        EXPECT_EQ(h.Handle, c.handle) << c.selection;
    }
    EXPECT_EQ(ResolveHitPath("graph/title/titlemain").Kind, kElementTitleMain);
}

// The drag box alone, over a frame whose matrix is the identity (fractions = world).
class GraDragBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheKit().Reset();
        root = TheKit().Open("/overlay");
        TheKit().Close();
    }
    void TearDown() override { TheKit().Reset(); }
    std::unique_ptr<GraDragBox> Box(std::int32_t shape, std::int32_t move_only) {
        PageElement e;
        e.Shape = shape;
        e.MoveOnly = move_only;
        e.Rect = {0, 1, 2, 0};  // left 0, top 1, right 2, bottom 0
        return GraDragBox::Create(root, "graph/frill_0", e, gfx::kit::IdentityMatrix());
    }
    Key root = kNoKey;
};

TEST_F(GraDragBoxTest, EachHandleResizesItsSides) {
    // Dragged by (0.5, -0.25) from the handle.
    const struct {
        int handle;
        DragRect rect;
    } cases[] = {
        {0, {0.5f, 0.75f, 2, 0}}, {1, {0, 0.75f, 2, 0}},     {2, {0, 0.75f, 2.5f, 0}},
        {3, {0.5f, 1, 2, 0}},     {4, {0, 1, 2.5f, 0}},      {5, {0.5f, 1, 2, -0.25f}},
        {6, {0, 1, 2, -0.25f}},   {7, {0, 1, 2.5f, -0.25f}}, {8, {0.5f, 0.75f, 2.5f, -0.25f}},
    };
    for (const auto& c : cases) {
        auto box = Box(0, 0);
        box->Start(c.handle, {1, 1, 0});
        EXPECT_EQ(box->Mode(), c.handle == 8 ? DragMode::Move : DragMode::Resize);
        box->DragTo({1.25f, 0.9f, 0});
        box->DragTo({1.5f, 0.75f, 0});
        EXPECT_EQ(box->Rect(), c.rect) << c.handle;
        const auto released = box->Release();
        EXPECT_TRUE(released.Changed) << c.handle;
        // Through the identity: x0, y0, x1, y1 are left, top, right, bottom.
        EXPECT_EQ(released.Rect, c.rect) << c.handle;
        EXPECT_EQ(box->Mode(), DragMode::Idle);
    }
}

TEST_F(GraDragBoxTest, UnchangedInvalidMoveOnlyAndLines) {
    // No movement: unchanged, the eight handles placed.
    auto box = Box(0, 0);
    box->Start(7, {2, 0, 0});
    auto released = box->Release();
    EXPECT_FALSE(released.Changed);
    const Key size = TheKit().Find("/overlay/_size/graph/frill_0");
    ASSERT_NE(size, kNoKey);
    EXPECT_EQ(TheKit().FindSegment(size)->children.size(), 8u);
    // A resize past the left side is no box: unchanged, and no outline is drawn.
    box->Start(4, {2, 0.5f, 0});
    box->DragTo({-1, 0.5f, 0});
    EXPECT_TRUE(TheKit().FindSegment(TheKit().Find("/overlay/_drag"))->items.empty());
    released = box->Release();
    EXPECT_FALSE(released.Changed);
    // A move-only element dragged by a handle moves.
    auto moving = Box(0, 1);
    moving->Start(7, {2, 0, 0});
    EXPECT_EQ(moving->Mode(), DragMode::Move);
    EXPECT_EQ(moving->Handle(), kNoHandle);
    moving->DragTo({3, 1, 0});
    EXPECT_EQ(moving->Rect(), (DragRect{1, 2, 3, 1}));
    moving.reset();
    // A line: its outline is a line, it is valid whatever its ends, two handles.
    auto line = Box(1, 0);
    line->Start(0, {0, 1, 0});
    line->DragTo({3, -2, 0});
    const auto& drag = TheKit().FindSegment(TheKit().Find("/overlay/_drag"))->items;
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(TheKit().FindItem(drag[0])->kind, gfx::kit::ItemKind::line);
    released = line->Release();
    EXPECT_TRUE(released.Changed);
    EXPECT_EQ(released.Rect, (std::array<float, 4>{3, -2, 2, 0}));
    int markers = 0;
    for (const Key child :
         TheKit().FindSegment(TheKit().Find("/overlay/_size/graph/frill_0"))->children)
        markers += static_cast<int>(TheKit().FindSegment(child)->items.size());
    EXPECT_EQ(markers, 0);  // changed: no handles
    line.reset();
    // Destroying the box takes everything it made.
    EXPECT_TRUE(TheKit().FindSegment(root)->children.empty());
    // Other shapes have no drag box.
    EXPECT_EQ(Box(2, 0), nullptr);
}

}  // namespace
}  // namespace quorin::graph
