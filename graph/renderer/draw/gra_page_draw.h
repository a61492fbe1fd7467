// A page of several graphs: the heading's main line and subheader at the top and its footnote
// at the bottom, each of lines ("\") in three columns ("^"), then each graph drawn in a frame
// of its own in the area the headings leave.
#pragma once

#include <cstdint>

#include "graph/renderer/data/gra_page_data.h"
#include "graph/renderer/device/gra_element_table.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/spec/gra_page_spec.h"

namespace quorin::graph {

// 0, or the result of the first graph that could not be drawn (the graphs after it are not
// drawn). Graphs are drawn while both the page's graphs and its data last.
std::int32_t DrawPage(GraPage& page, const GraPageSpec& spec, const GraPageData& data,
                      PageElementTable* elements);

}  // namespace quorin::graph
