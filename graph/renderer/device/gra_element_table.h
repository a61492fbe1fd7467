// The element table of an editable page: the elements a drawing registered as movable or
// resizable (by the key of their segment, with their rectangle in world coordinates) and, for
// each frame or page a graph was drawn on, the matrix from world coordinates to that graph's
// fractions (x from the left, y from the top), which turns a dragged rectangle back into the
// graph's own terms.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "graph/renderer/device/gra_segment.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {

using gfx::kit::Matrix;

// Shape of a registered element: a box with eight handles, or a line with one at each end.
enum class ElementShape : std::int32_t { Box = 0, Line = 1 };

struct PageElement {
    Key ElementKey = kNoKey;
    std::int32_t Shape = 0;
    std::int32_t MoveOnly = 0;    // 1: the element can only be moved
    std::array<float, 4> Rect{};  // x0, y0, x1, y1 in world coordinates, y0 the top
    std::string Name;             // the frame's element path at registration
};

class PageElementTable {
  public:
    // Makes `frame` (a page's content or a frame of it) the one elements are registered for.
    void SetCurrentFrame(Key frame);
    Key CurrentFrame() const { return current_frame_; }
    const std::string& CurrentName() const { return current_name_; }
    // Drops every element registered for the current frame, and its frame record.
    void ForgetCurrentFrame();

    // `rect` x0, y0, x1, y1; with `convert` given in the current frame's object coordinates.
    // A key already present keeps its first record.
    void RegisterElement(Key key, std::int32_t shape, std::int32_t move_only,
                         std::array<float, 4> rect, bool convert);
    // The current frame's world-to-graph matrix, unless one is registered under its name.
    void RegisterFrame(const Matrix& world_to_graph);

    const PageElement* FindElement(Key key) const;
    const Matrix* FindFrame(const std::string& name) const;
    std::size_t ElementCount() const { return elements_.size(); }

  private:
    Key current_frame_ = kNoKey;
    std::string current_name_;
    std::map<Key, PageElement> elements_;
    std::map<std::string, Matrix> frames_;
};

}  // namespace quorin::graph
