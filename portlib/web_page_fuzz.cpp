// Parses arbitrary bytes as a reply page: every token must lie inside the page, every list
// must end in an empty node, and the lookups must answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "portlib/web_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WebPage page;
    page.parse(text);
    for (const auto& node : page.nodes()) {
        if (!node.text.empty() && (node.text.data() < text.data() ||
                                   node.text.data() + node.text.size() > text.data() + size))
            std::abort();
        if (node.next < 0 && node.kind != WebTokenKind::None) std::abort();
        // A run of words starts and ends with a word and holds no tag's start or end.
        if (node.kind == WebTokenKind::Words &&
            (node.text.empty() || webBlank(node.text.front()) || webBlank(node.text.back()) ||
             node.text.find_first_of("<>") != std::string_view::npos))
            std::abort();
        if (node.known())
            page.eachPiece(node, [](std::string_view piece) {
                if (piece.empty() || webBlank(piece.front())) std::abort();
                return true;
            });
    }
    (void)page.text("ZOLTFLD_LABEL_ARRAY");
    (void)page.integer("ZLQCOUNT");
    (void)page.date("ZOLTFLD_START_DATE");
    (void)page.replyStatus(nullptr);
    return 0;
}
