// The handles callers hold: 32-bit values naming an object in one table per kind, never 0.
// The kind sits in the top byte, so a handle of another kind, or of an object already deleted,
// names nothing here and is refused instead of being followed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/data/gra_page_data.h"
#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_page_spec.h"
#include "graph/renderer/layout/gra_locator.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

enum class HandleKind : std::uint32_t {
    session = 1,
    page = 2,
    output = 3,
    spec = 4,
    data = 5,
    page_spec = 6,
    page_data = 7,
    locator = 8,
};

template <typename T>
class HandleTable {
  public:
    explicit HandleTable(HandleKind kind) : kind_(static_cast<std::uint32_t>(kind)) {}

    // The object's handle; 0 (the object dropped) when the kind's numbers are used up.
    GraHandle Add(std::unique_ptr<T> object) {
        if (next_ > kMaxIndex) return 0;
        const GraHandle handle = kind_ << 24 | next_++;
        objects_.emplace(handle, std::move(object));
        return handle;
    }
    T* Find(GraHandle handle) const {
        const auto found = objects_.find(handle);
        return found == objects_.end() ? nullptr : found->second.get();
    }
    // Takes the object out of the table; null when the handle names none.
    std::unique_ptr<T> Remove(GraHandle handle) {
        const auto found = objects_.find(handle);
        if (found == objects_.end()) return nullptr;
        std::unique_ptr<T> object = std::move(found->second);
        objects_.erase(found);
        return object;
    }
    std::size_t Count() const { return objects_.size(); }
    template <typename Visit>
    void ForEach(Visit visit) {
        for (auto& entry : objects_)
            visit(*entry.second);
    }
    void Clear() { objects_.clear(); }

  private:
    // Numbers are never given twice, so a stale handle never names a newer object.
    static constexpr std::uint32_t kMaxIndex = 0x00FFFFFF;
    std::uint32_t kind_;
    std::uint32_t next_ = 1;
    std::map<GraHandle, std::unique_ptr<T>> objects_;
};

struct GraHandles {
    HandleTable<GraSession> Sessions{HandleKind::session};
    HandleTable<GraPage> Pages{HandleKind::page};
    HandleTable<GraOutput> Outputs{HandleKind::output};
    HandleTable<GraSpec> Specs{HandleKind::spec};
    HandleTable<GraData> Data{HandleKind::data};
    HandleTable<GraPageSpec> PageSpecs{HandleKind::page_spec};
    HandleTable<GraPageData> PageData{HandleKind::page_data};
    HandleTable<GraLocator> Locators{HandleKind::locator};
};
GraHandles& TheHandles();

}  // namespace quorin::graph
