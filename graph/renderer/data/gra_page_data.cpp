/*
 * Gives each graph of a page its own GraData, then fetches them one after another over a shared
 * source; page data with no graphs counts as satisfied.
 */
#include "graph/renderer/data/gra_page_data.h"

namespace quorin::graph {

void NeedPage(const GraPageSpec& page, GraPageData& data) {
    for (const auto& graph : page.Graphs) {
        auto made = std::make_unique<GraData>();
        made->Need(graph->Spec);
        data.Graphs.push_back(std::move(made));
    }
}

bool SatisfyPage(GraPageData& data, GraDataSource& source) {
    for (const auto& graph : data.Graphs)
        if (!graph->Satisfy(source)) return false;
    return true;
}

}  // namespace quorin::graph
