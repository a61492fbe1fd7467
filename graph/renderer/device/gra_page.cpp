// Pages, their attachment to outputs, and frames.
#include "graph/renderer/device/gra_page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graph/renderer/device/gra_output.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

namespace {

// The segment is looked up first, so a key whose segment has gone gives an empty result and no
// matrix is applied. The net matrix takes in the matrices of the segments above as well as its
// own.
std::optional<Point3> ObjectToWorld(Key segment, Point3 p) {
    if (!TheKit().FindSegment(segment)) return std::nullopt;
    return gfx::kit::Apply(TheKit().NetMatrix(segment), p);
}

std::optional<Point3> WorldToObject(Key segment, Point3 p) {
    const auto m = TheDevices().WorldToObject(segment);
    if (!m) return std::nullopt;
    return gfx::kit::Apply(*m, p);
}

// Page geometry is flat here: z is 0, and the doubles narrow to the kit's floats.
Point3 P(double x, double y) {
    return {static_cast<float>(x), static_cast<float>(y), 0};
}

// Moves `segment` to `new_name` under `parent`.
bool MoveUnder(Key segment, Key parent, const std::string& new_name) {
    // The old name is taken as a full path before `parent` is opened, because the rename runs with
    // `parent` open and `new_name` is relative to it. The segment keeps its key through the move,
    // which is why callers go on using ContentKey.
    const std::string old_name = TheKit().FullName(segment);
    if (old_name.empty() || TheKit().OpenByKey(parent) == kNoKey) return false;
    const bool moved = TheKit().Rename(old_name, new_name);
    TheKit().Close();
    return moved;
}

}  // namespace

// The shorter side counts as 1: 20 by 10 gives (2, 1), 10 by 20 gives (1, 2), a square (1, 1).
// Callers in this file refuse sizes of zero or less beforehand, since a side is divided by.
std::pair<double, double> AspectFactors(double width, double height) {
    if (width > height) return {width / height, 1};
    return {1, height / width};
}

GraPage::GraPage(GraSession& session) {
    gfx::kit::Kit& kit = TheKit();
    // Another session's counter may have given a number already: its page keeps it.
    std::string name;
    do {
        name = "?Include Library/page" + std::to_string(session.PageCounter++);
    } while (kit.Find(name) != kNoKey);
    // If the page does not open, both keys stay kNoKey. The content is opened while the page is
    // open, so its short name "$" lands below the page.
    PageKey = kit.Open(name);
    if (PageKey == kNoKey) return;
    ContentKey = kit.Open("$");
    if (ContentKey != kNoKey) {
        kit.Set(Attribute::user_options, "end style = " + std::to_string(session.LineEnd) +
                                             ", join style = " + std::to_string(session.LineJoin));
        kit.Close();
    }
    kit.Close();
}

GraPage::~GraPage() {
    // An attached content lies under its output: it goes with the page all the same.
    if (Attached) TheKit().Delete(ContentKey);
    // An unattached content still lies below the page and goes with this delete.
    TheKit().Delete(PageKey);
}

std::optional<std::pair<double, double>> GraPage::Size() const {
    if (OutputKey == kNoKey) return std::nullopt;
    return DeviceSize(OutputKey);
}

// In world coordinates the shorter side of the device spans -1..1 and the longer one reaches
// further: a 20 by 10 cm device shows (-2, 1) to (2, -1). These two corners are taken back through
// the content's matrix. With a window of 0..10 both ways and no other matrix above, the result is
// -5, 15, 0, 10.
std::optional<Extent> GraPage::PageExtent() const {
    const auto size = Size();
    if (!size || size->first <= 0 || size->second <= 0) return std::nullopt;
    const auto [ax, ay] = AspectFactors(size->first, size->second);
    const auto a = WorldToObject(ContentKey, P(-ax, ay));
    const auto b = WorldToObject(ContentKey, P(ax, -ay));
    if (!a || !b) return std::nullopt;
    return Extent{a->x, b->x, b->y, a->y};
}

// An empty range would divide by zero and is refused; a reversed one is accepted and mirrors the
// axis. The matrix is reset first so that windows replace each other instead of adding up. For
// 0..10 the centre 5 moves to 0 and the scale is 0.2, so 0 lands on -1 and 10 on 1.
bool GraPage::SetWindow(double x0, double x1, double y0, double y1, double z0, double z1) {
    if (x1 == x0 || y1 == y0 || z1 == z0) return false;
    gfx::kit::Kit& kit = TheKit();
    if (kit.OpenByKey(ContentKey) == kNoKey) return false;
    const bool done = kit.ResetMatrix() &&
                      kit.Translate(-(x0 + x1) / 2, -(y0 + y1) / 2, -(z0 + z1) / 2) &&
                      kit.Scale(2 / (x1 - x0), 2 / (y1 - y0), 2 / (z1 - z0));
    kit.Close();
    return done;
}

bool GraPage::SetFontSizeFactor(double factor) {
    return GraSegment(ContentKey).SetUserOption("font size factor", RealText(factor));
}

bool GraPage::Attach(GraOutput& output) {
    if (Attached) return false;
    // The output gives the index before the move because the content's new name is made from it:
    // index 3 becomes "3$".
    const int index = output.AttachPage(*this);
    if (!MoveUnder(ContentKey, output.DriverKey, std::to_string(index) + "$")) return false;
    Attached = 1;
    OutputKey = output.DriverKey;
    return true;
}

bool GraPage::Detach(GraOutput& output) {
    if (!IsAttachedTo(output)) return false;
    // The content returns to its first name "$" below the page before the output lets the page go.
    const bool moved = MoveUnder(ContentKey, PageKey, "$");
    output.DetachPage(*this);
    Attached = 0;
    OutputKey = kNoKey;
    return moved;
}

bool GraPage::IsAttachedTo(const GraOutput& output) const {
    return Attached != 0 && OutputKey == output.DriverKey;
}

// The overlay is a page in its own right, with its own library segment. The drag draws in the
// overlay's content, and drag_ is declared after overlay_, so a drag left over is destroyed before
// the overlay.
GraEditablePage::GraEditablePage(GraSession& session) : GraPage(session), overlay_(session) {
    if (TheKit().OpenByKey(overlay_.ContentKey) != kNoKey) {
        TheKit().Set(Attribute::heuristics, "quick moves");
        TheKit().Close();
    }
}

bool GraEditablePage::HitElement(const std::string& path) {
    drag_.reset();
    if (path.empty()) return false;
    const std::string content = TheKit().FullName(ContentKey);
    if (content.empty()) return false;
    // A hit lands on the segment of a text line or a part; the element is the nearest
    // registered segment on its path.
    std::string element_path = path;
    const PageElement* element = nullptr;
    // The path is shortened from its end: "a/b/c" is tried, then "a/b", then "a", and an empty
    // path ends the loop. On a find, `element_path` is the element's own path, which the drag box
    // is made with.
    while (!element_path.empty()) {
        const Key key = TheKit().Find(content + "/" + element_path);
        if (key != kNoKey && (element = elements_.FindElement(key))) break;
        const auto slash = element_path.rfind('/');
        element_path.resize(slash == std::string::npos ? 0 : slash);
    }
    if (!element) return false;
    // Without its frame's matrix a release could not say where the element went.
    const Matrix* matrix = elements_.FindFrame(element->Name);
    if (!matrix) return false;
    drag_ = GraDragBox::Create(overlay_.ContentKey, element_path, *element, *matrix);
    return drag_ != nullptr;
}

void GraEditablePage::StartDrag(int handle, Point3 world) {
    if (drag_) drag_->Start(handle, world);
}

void GraEditablePage::DragTo(Point3 world) {
    if (drag_) drag_->DragTo(world);
}

// A box that was hit but not started is idle and releases nothing. The box itself stays until
// Unhit or the next HitElement.
std::optional<GraDragBox::Released> GraEditablePage::Release() {
    if (!drag_ || drag_->Mode() == DragMode::Idle) return std::nullopt;
    return drag_->Release();
}

std::optional<GraFrame> GraFrame::Create(const GraPage& page, std::string_view name,
                                         std::array<double, 4> rectangle) {
    gfx::kit::Kit& kit = TheKit();
    if (kit.OpenByKey(page.ContentKey) == kNoKey) return std::nullopt;
    const Key key = kit.Open(name);
    if (key != kNoKey) {
        // The frame writes its rectangle and its own key into its options. Segments below it
        // inherit them, which is how Of gets from a segment to its frame. They must be set before
        // SetWindow, which reads the rectangle back.
        kit.Set(Attribute::user_options,
                "frame rectangle = " + RealText(rectangle[0]) + ":" + RealText(rectangle[1]) + ":" +
                    RealText(rectangle[2]) + ":" + RealText(rectangle[3]) +
                    ", frame key = " + std::to_string(static_cast<std::uint32_t>(key)));
        kit.Close();
    }
    kit.Close();
    if (key == kNoKey) return std::nullopt;
    GraFrame frame(key);
    frame.SetWindow(-1, 1, -1, 1, -1, 1);
    return frame;
}

std::optional<GraFrame> GraFrame::Of(const GraSegment& segment) {
    const std::string text = segment.NetUserOption("frame key");
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // Text after the number, or a value above 32 bits, is refused. Create wrote the key as an
    // unsigned number, so the casts below restore the same key; one whose segment has since been
    // deleted is refused too.
    if (*end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
    const auto key = static_cast<Key>(static_cast<std::uint32_t>(value));
    if (!TheKit().FindSegment(key)) return std::nullopt;
    return GraFrame(key);
}

std::optional<std::array<double, 4>> GraFrame::Rectangle() const {
    const std::string text = GraSegment(key_).NetUserOption("frame rectangle");
    std::array<double, 4> r{};
    const char* at = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        r[i] = std::strtod(at, &end);
        // `end == at` means no number was read, as with a missing option. strtod also accepts
        // "inf" and "nan", hence the finite test.
        if (end == at || !std::isfinite(r[i])) return std::nullopt;
        if (i < 3 && *end != ':') return std::nullopt;
        at = end + 1;
    }
    return r;
}

namespace {

// The frame rectangle's corners (left, top) and (right, bottom) in world coordinates.
std::optional<std::pair<Point3, Point3>> WorldCorners(Key frame, const std::array<double, 4>& r) {
    // The rectangle is in the coordinates of the content that owns the frame, so the frame's own
    // window does not move these corners.
    const Key content = TheKit().Owner(frame);
    const auto a = ObjectToWorld(content, P(r[0], r[1]));
    const auto b = ObjectToWorld(content, P(r[2], r[3]));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

}  // namespace

// The z range is ignored. The square is placed in world coordinates, then expressed as a matrix
// relative to what lies above the frame.
bool GraFrame::SetWindow(double x0, double x1, double y0, double y1, double, double) {
    if (x1 == x0 || y1 == y0) return false;
    const auto r = Rectangle();
    if (!r) return false;
    gfx::kit::Kit& kit = TheKit();
    if (kit.OpenByKey(key_) == kNoKey) return false;
    // With the frame's own matrix reset, the net matrix read below is that of its parents alone.
    kit.ResetMatrix();
    kit.Close();
    const auto corners = WorldCorners(key_, *r);
    if (!corners) return false;
    const auto [tl, br] = *corners;
    double left = tl.x, right = br.x, bottom = br.y, top = tl.y;
    const double width = right - left, height = top - bottom;
    // Just left and bottom are adjusted, as `side` gives the rest. World corners (-1, 1) and (1,
    // 0) are 2 wide and 1 high, so left becomes -0.5, bottom stays 0 and the side is 1.
    if (height > width) {
        const double middle = (top + bottom) / 2;
        bottom = middle - width / 2;
    } else if (width > height) {
        const double middle = (left + right) / 2;
        left = middle - height / 2;
    }
    const double side = std::min(width, height);
    gfx::kit::Matrix m = kit.NetMatrix(key_);
    const double sx = m[0][0], sy = m[1][1], tx = m[0][3], ty = m[1][3];
    if (sx == 0 || sy == 0) return false;
    // The parents' scale and shift are divided out, so x0 lands on `left` and x1 on `left + side`.
    // With left -0.5, side 1, window 0..10 and plain parents, the scale is 0.1 and the shift -0.5:
    // 0 goes to -0.5 and 10 to 0.5.
    m[0][0] = side / (x1 - x0) / sx;
    m[1][1] = side / (y1 - y0) / sy;
    m[0][3] = (left - side * x0 / (x1 - x0) - tx) / sx;
    m[1][3] = (bottom - side * y0 / (y1 - y0) - ty) / sy;
    if (kit.OpenByKey(key_) == kNoKey) return false;
    const bool done = kit.SetMatrix(m);
    kit.Close();
    return done;
}

// This covers the whole rectangle, beyond the window on its longer side. A rectangle 2 wide and 1
// high with a window of 0..10 both ways gives x from -5 to 15 and y from 0 to 10.
std::optional<Extent> GraFrame::FrameExtent() const {
    const auto r = Rectangle();
    if (!r) return std::nullopt;
    const auto corners = WorldCorners(key_, *r);
    if (!corners) return std::nullopt;
    const auto a = WorldToObject(key_, corners->first);
    const auto b = WorldToObject(key_, corners->second);
    if (!a || !b) return std::nullopt;
    return Extent{a->x, b->x, b->y, a->y};
}

std::optional<std::pair<double, double>> GraFrame::Size() const {
    const auto window = GraSegment(key_).WindowSize();
    const auto r = Rectangle();
    if (!window || !r || window->first <= 0 || window->second <= 0) return std::nullopt;
    const auto [w, h] = *window;
    const auto [ax, ay] = AspectFactors(w, h);
    const auto corners = WorldCorners(key_, *r);
    if (!corners) return std::nullopt;
    const auto [tl, br] = *corners;
    // The window's width spans 2 * ax world units. In a 20 by 10 cm window ax is 2, so a frame
    // from -1 to 1 is 2 / 2 / 2 * 20 = 10 cm wide.
    return std::pair{(br.x - tl.x) / 2 / ax * w, (tl.y - br.y) / 2 / ay * h};
}

}  // namespace quorin::graph
