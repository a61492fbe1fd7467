// The data of a page of graphs: one GraData per graph of the page, in the page's order, filled
// and fetched as one graph's data is.
#pragma once

#include <memory>
#include <vector>

#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/spec/gra_page_spec.h"

namespace quorin::graph {

struct GraPageData {
    std::vector<std::unique_ptr<GraData>> Graphs;
};

// Appends one GraData per graph of the page, each holding what its graph needs; what the page
// data held before stays.
void NeedPage(const GraPageSpec& page, GraPageData& data);

// Fetches each graph's data in order over `source`, stopping after the first graph whose data
// is not all there; true when every graph's data is.
bool SatisfyPage(GraPageData& data, GraDataSource& source);

}  // namespace quorin::graph
