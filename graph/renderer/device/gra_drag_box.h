// Hit testing and dragging on an editable page. A view hit finds the element path under a
// window point (a marker before a line before anything else); a drag box draws the outline of
// the element being moved or resized and its handles into the page's overlay, and gives the
// new rectangle back in the graph's fractions through the frame's matrix.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graph/renderer/device/gra_element_table.h"
#include "graph/renderer/device/gra_segment.h"

namespace quorin::graph {

inline constexpr int kHandleCount = 8;
inline constexpr int kNoHandle = 8;
// "_topleft" ... "_bottomright"; index 8 names no handle.
std::string_view HandleName(int index);

// The element path under a window point of the view's driver segment (pixels from the top
// left); empty when nothing is there.
std::string ViewHit(Key driver, double x, double y);

struct HandleHit {
    std::string Path;
    int Handle = kNoHandle;
};
// The view hit, with a handle's own name split off its element's path.
HandleHit ViewHitWithHandles(Key driver, double x, double y);
// The path of a view hit as the selection gave it (after the first "$").
std::string SelectionElementPath(std::string_view selection_path);
// Splits a handle's name off `path`.
HandleHit SplitHandle(std::string path);

// A pixel point of the view in world coordinates, z 0.
std::optional<Point3> WindowPointToWorld(Key driver, double x, double y);

enum class DragMode : std::int32_t { Idle = 0, Move = 1, Resize = 2 };

// left, top, right, bottom, world coordinates.
using DragRect = std::array<float, 4>;

class GraDragBox {
  public:
    // Builds "_drag" and "_size" with the eight handle segments under `root` (an overlay's
    // content) for the element `element` of the frame whose matrix is `matrix`; every shape
    // but a box and a line gives none.
    static std::unique_ptr<GraDragBox> Create(Key root, const std::string& element_path,
                                              const PageElement& element, const Matrix& matrix);
    virtual ~GraDragBox();
    GraDragBox(const GraDragBox&) = delete;
    GraDragBox& operator=(const GraDragBox&) = delete;

    // A move-only element, or no handle, moves; otherwise the handle resizes.
    void Start(int handle, Point3 world);
    void DragTo(Point3 world);
    struct Released {
        std::array<float, 4> Rect{};  // x0, y0, x1, y1 in the graph's fractions
        bool Changed = false;
    };
    Released Release();

    DragMode Mode() const { return mode_; }
    int Handle() const { return handle_; }
    const DragRect& Rect() const { return rect_; }
    const PageElement& Element() const { return element_; }

  protected:
    GraDragBox(Key root, const PageElement& element, const Matrix& matrix);
    virtual void DrawOutline() const = 0;
    virtual void PlaceHandles() const = 0;
    virtual bool Valid() const = 0;
    // The handle's segment: an "_drag" item or a handle inserts here.
    GraSegment DragSegment() const { return GraSegment(drag_key_); }
    GraSegment HandleSegment(int index) const {
        return GraSegment(handle_keys_[static_cast<std::size_t>(index)]);
    }
    void FlushGeometry() const;

    DragRect rect_{};

  private:
    void Move(Point3 world);
    void Resize(Point3 world);

    Matrix matrix_;
    PageElement element_;
    DragMode mode_ = DragMode::Idle;
    int handle_ = kNoHandle;
    Point3 last_{};
    Key root_key_ = kNoKey;
    Key drag_key_ = kNoKey;
    Key size_key_ = kNoKey;
    std::array<Key, kHandleCount> handle_keys_{};
};

// Where everything a drag box draws lies.
inline constexpr float kDragDepth = -0.1f;

}  // namespace quorin::graph
