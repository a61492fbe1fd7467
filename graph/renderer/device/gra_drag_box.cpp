// Hit testing and the drag box of an editable page.
#include "graph/renderer/device/gra_drag_box.h"

#include <algorithm>

#include "platform/gfx/kit_device.h"

namespace quorin::graph {

using gfx::kit::TheDevices;
using gfx::kit::TheKit;

namespace {

constexpr std::array<std::string_view, kHandleCount> kHandleNames = {
    "_topleft",     "_topmiddle",  "_topright",     "_middleleft",
    "_middleright", "_bottomleft", "_bottommiddle", "_bottomright"};

constexpr std::uint32_t kOutlineColour = 0xCFCFCF;  // a light grey
constexpr int kOutlineWeight = 4;
constexpr double kHandleSize = 1.5;
constexpr int kHandleSymbol = 11;

// Kit types by how much a hit on them counts: markers (handles) first, then lines.
int Priority(std::string_view type) {
    if (type == "marker") return 3;
    if (type == "line" || type == "polyline") return 2;
    return 1;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

Point3 At(float x, float y) {
    return {x, y, kDragDepth};
}

// The outline of a box: a polygon through its corners, shown while it is a box at all.
class BoxDragBox final : public GraDragBox {
  public:
    BoxDragBox(Key root, const PageElement& element, const Matrix& matrix)
        : GraDragBox(root, element, matrix) {}

  private:
    void DrawOutline() const override {
        if (!Valid()) return;
        const auto [l, t, r, b] = rect_;
        const Point3 corners[] = {At(l, t), At(r, t), At(r, b), At(l, b)};
        DragSegment().InsertPolygon(corners);
    }
    void PlaceHandles() const override {
        const auto [l, t, r, b] = rect_;
        const float mx = (l + r) / 2, my = (t + b) / 2;
        const std::array<Point3, kHandleCount> at = {At(l, t),  At(mx, t), At(r, t),  At(l, my),
                                                     At(r, my), At(l, b),  At(mx, b), At(r, b)};
        for (int i = 0; i < kHandleCount; ++i)
            HandleSegment(i).InsertMarker(at[static_cast<std::size_t>(i)]);
    }
    bool Valid() const override { return rect_[2] > rect_[0] && rect_[1] > rect_[3]; }
};

// A line from (left, top) to (right, bottom) with a handle at each end.
class LineDragBox final : public GraDragBox {
  public:
    LineDragBox(Key root, const PageElement& element, const Matrix& matrix)
        : GraDragBox(root, element, matrix) {}

  private:
    void DrawOutline() const override {
        DragSegment().InsertLine(At(rect_[0], rect_[1]), At(rect_[2], rect_[3]));
    }
    void PlaceHandles() const override {
        HandleSegment(0).InsertMarker(At(rect_[0], rect_[1]));
        HandleSegment(7).InsertMarker(At(rect_[2], rect_[3]));
    }
    bool Valid() const override { return true; }
};

}  // namespace

std::string_view HandleName(int index) {
    if (index < 0 || index >= kHandleCount) return "";
    return kHandleNames[static_cast<std::size_t>(index)];
}

std::string SelectionElementPath(std::string_view path) {
    const auto dollar = path.find('$');
    if (dollar == std::string_view::npos) return "";
    std::size_t start = dollar + 1;
    if (start < path.size() && path[start] == '/') ++start;
    std::size_t end = path.find('<', start);
    if (end == std::string_view::npos || end <= start) end = path.size();
    return Trimmed(path.substr(start, end - start));
}

std::string ViewHit(Key driver, double x, double y) {
    const auto window = TheDevices().Convert(driver, gfx::kit::CoordinateSystem::outer_pixels,
                                             {static_cast<float>(x), static_cast<float>(y), 0},
                                             gfx::kit::CoordinateSystem::outer_window);
    if (!window) return "";
    const auto hits = TheDevices().Select(driver, window->x, window->y);
    std::string path;
    int best = 0;
    for (const auto& hit : hits) {
        if (best >= 3) break;
        const int priority = Priority(hit.type);
        if (priority > best) {
            best = priority;
            path = SelectionElementPath(hit.path);
        }
    }
    return path;
}

HandleHit SplitHandle(std::string path) {
    const auto last = path.rfind('/');
    if (path.empty() || last == std::string::npos) return {std::move(path), kNoHandle};
    const std::string_view tail = std::string_view(path).substr(last + 1);
    for (int i = 0; i < kHandleCount; ++i) {
        if (tail != kHandleNames[static_cast<std::size_t>(i)]) continue;
        const auto first = path.find('/');
        return {first < last ? path.substr(first + 1, last - first - 1) : std::string(), i};
    }
    return {std::move(path), kNoHandle};
}

HandleHit ViewHitWithHandles(Key driver, double x, double y) {
    return SplitHandle(ViewHit(driver, x, y));
}

std::optional<Point3> WindowPointToWorld(Key driver, double x, double y) {
    auto world = TheDevices().Convert(driver, gfx::kit::CoordinateSystem::outer_pixels,
                                      {static_cast<float>(x), static_cast<float>(y), 0},
                                      gfx::kit::CoordinateSystem::world);
    if (world) world->z = 0;
    return world;
}

GraDragBox::GraDragBox(Key root, const PageElement& element, const Matrix& matrix)
    : matrix_(matrix), element_(element), root_key_(root) {
    const GraSegment root_segment(root);
    const GraSegment drag = GraSegment::OpenChild(root_segment, "_drag");
    drag.SetVisibility("faces", false);
    drag.SetEdgeWeight(kOutlineWeight);
    drag.SetColor("edges", kOutlineColour);
    drag.SetLineWeight(kOutlineWeight);
    drag.SetColor("lines", kOutlineColour);
    drag_key_ = drag.key();
    const GraSegment size = GraSegment::OpenChild(root_segment, "_size");
    size.SetColor("markers", 0);
    size.SetMarkerSize(kHandleSize);
    size.SetMarkerSymbol(kHandleSymbol);
    size_key_ = size.key();
    handle_keys_.fill(kNoKey);
}

std::unique_ptr<GraDragBox> GraDragBox::Create(Key root, const std::string& element_path,
                                               const PageElement& element, const Matrix& matrix) {
    std::unique_ptr<GraDragBox> box;
    if (element.Shape == static_cast<std::int32_t>(ElementShape::Box))
        box.reset(new BoxDragBox(root, element, matrix));
    else if (element.Shape == static_cast<std::int32_t>(ElementShape::Line))
        box.reset(new LineDragBox(root, element, matrix));
    else
        return nullptr;
    // The handles lie under the element's own path, so a hit on one names the element too.
    const GraSegment owner = GraSegment::OpenChild(GraSegment(box->size_key_), element_path);
    for (int i = 0; i < kHandleCount; ++i)
        box->handle_keys_[static_cast<std::size_t>(i)] =
            GraSegment::OpenChild(owner, kHandleNames[static_cast<std::size_t>(i)]).key();
    return box;
}

GraDragBox::~GraDragBox() {
    // Everything the box made goes with it: the outline, the handles and their segments.
    const GraSegment root(root_key_);
    if (TheKit().FindSegment(root_key_)) root.Flush();
}

void GraDragBox::FlushGeometry() const {
    if (TheKit().FindSegment(root_key_)) GraSegment(root_key_).FlushGeometry(true);
}

void GraDragBox::Start(int handle, Point3 world) {
    if (element_.MoveOnly == 1 || handle < 0 || handle >= kHandleCount) {
        mode_ = DragMode::Move;
        handle_ = kNoHandle;
    } else {
        mode_ = DragMode::Resize;
        handle_ = handle;
    }
    last_ = world;
    rect_ = {element_.Rect[0], element_.Rect[1], element_.Rect[2], element_.Rect[3]};
    FlushGeometry();
    DrawOutline();
}

void GraDragBox::DragTo(Point3 world) {
    if (mode_ == DragMode::Move)
        Move(world);
    else if (mode_ == DragMode::Resize)
        Resize(world);
}

void GraDragBox::Move(Point3 world) {
    const float dx = world.x - last_.x, dy = world.y - last_.y;
    rect_ = {rect_[0] + dx, rect_[1] + dy, rect_[2] + dx, rect_[3] + dy};
    last_ = world;
    FlushGeometry();
    DrawOutline();
}

void GraDragBox::Resize(Point3 world) {
    const float dx = world.x - last_.x, dy = world.y - last_.y;
    auto& [left, top, right, bottom] = rect_;
    switch (handle_) {
        case 0:
            left += dx, top += dy;
            break;
        case 1:
            top += dy;
            break;
        case 2:
            top += dy, right += dx;
            break;
        case 3:
            left += dx;
            break;
        case 4:
            right += dx;
            break;
        case 5:
            left += dx, bottom += dy;
            break;
        case 6:
            bottom += dy;
            break;
        case 7:
            right += dx, bottom += dy;
            break;
        default:
            break;
    }
    last_ = world;
    FlushGeometry();
    DrawOutline();
}

GraDragBox::Released GraDragBox::Release() {
    Released out;
    const Point3 a = gfx::kit::Apply(matrix_, {rect_[0], rect_[1], 0});
    const Point3 b = gfx::kit::Apply(matrix_, {rect_[2], rect_[3], 0});
    out.Rect = {a.x, a.y, b.x, b.y};
    out.Changed = rect_ != element_.Rect && Valid();
    FlushGeometry();
    if (!out.Changed) PlaceHandles();
    mode_ = DragMode::Idle;
    return out;
}

}  // namespace quorin::graph
