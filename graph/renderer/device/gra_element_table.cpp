// The element table of an editable page.
#include "graph/renderer/device/gra_element_table.h"

#include <algorithm>
#include <iterator>

namespace quorin::graph {

using gfx::kit::TheKit;

void PageElementTable::SetCurrentFrame(Key frame) {
    current_frame_ = frame;
    current_name_ = GraSegment(frame).ElementPath();
}

void PageElementTable::ForgetCurrentFrame() {
    std::erase_if(elements_, [&](const auto& entry) { return entry.second.Name == current_name_; });
    frames_.erase(current_name_);
}

void PageElementTable::RegisterElement(Key key, std::int32_t shape, std::int32_t move_only,
                                       std::array<float, 4> rect, bool convert) {
    if (elements_.contains(key)) return;
    if (convert) {
        if (!TheKit().FindSegment(current_frame_)) return;
        const Matrix m = TheKit().NetMatrix(current_frame_);
        const Point3 a = gfx::kit::Apply(m, {rect[0], rect[1], 0});
        const Point3 b = gfx::kit::Apply(m, {rect[2], rect[3], 0});
        rect = {a.x, a.y, b.x, b.y};
    }
    elements_.emplace(key, PageElement{key, shape, move_only, rect, current_name_});
}

void PageElementTable::RegisterFrame(const Matrix& world_to_graph) {
    frames_.try_emplace(current_name_, world_to_graph);
}

const PageElement* PageElementTable::FindElement(Key key) const {
    const auto it = elements_.find(key);
    return it == elements_.end() ? nullptr : &it->second;
}

const Matrix* PageElementTable::FindFrame(const std::string& name) const {
    const auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : &it->second;
}

}  // namespace quorin::graph
