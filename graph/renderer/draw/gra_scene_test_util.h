// Test-only: what a drawn scene holds, read from the graphics kit's dump of a segment.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {

// The items of one kind ("polygon", "text", ...) in a segment and below it, in scene order,
// each as its numbers; a text item gives its quoted text in `texts`. No segment, no items.
inline std::vector<std::vector<double>> SceneItems(Key segment, const std::string& kind,
                                                   std::vector<std::string>* texts = nullptr) {
    std::vector<std::vector<double>> out;
    if (segment == kNoKey) return out;
    std::istringstream in(gfx::kit::TheKit().Dump(segment));
    std::string line;
    const std::string head = "  " + kind + ": ";
    while (std::getline(in, line)) {
        if (line.rfind(head, 0) != 0) continue;
        std::string rest = line.substr(head.size());
        const auto quote = rest.find('"');
        if (quote != std::string::npos) {
            if (texts) texts->push_back(rest.substr(quote + 1, rest.rfind('"') - quote - 1));
            rest = rest.substr(0, quote);
        }
        std::istringstream numbers(rest);
        std::vector<double> v;
        for (double d; numbers >> d;)
            v.push_back(d);
        out.push_back(v);
    }
    return out;
}

}  // namespace quorin::graph
