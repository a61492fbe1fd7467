/*
 * Copies a session's defaults record and font names into a new GraphDefaultsSource, treating a
 * result of 0 from each call as success.
 */
#include "graph/editor/spec/renderer_defaults.h"

#include <array>
#include <cstdint>

namespace quorin::chart {

GraphDefaultsSource graphDefaultsFromRenderer(GraHandle session) {
    GraphDefaultsSource source;
    std::array<std::uint8_t, graph::GraDefaults::kSize> record{};
    if (graGetDefaults(session, record.data()) == 0)
        source.render = graph::GraDefaults::Read(record);
    // Slots are read independently: one that fails keeps its built-in name and the rest are still
    // tried.
    for (std::size_t slot = 0; slot < source.fontTableNames.size(); ++slot) {
        std::array<char, 64> name{};
        short isDefault = 0;
        if (graGetFontMapping(session, static_cast<short>(slot), name.data(), &isDefault) == 0)
            source.fontTableNames[slot] = name.data();
    }
    return source;
}

}  // namespace quorin::chart
