// The lines of a drawn text block. Marked-up texts understand a line break tag, a font tag with
// a size and the entities for "<", ">" and "&"; every other tag is dropped and anything that is
// no well-formed tag stays as text. Plain texts are cut at a separator character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/renderer/base/gra_string.h"

namespace quorin::graph {

struct GraTextLine {
    GraString text;
    std::int32_t sizeSet = 0;
    float size = 0;  // the written size, when sizeSet is 1
    float width = 0;
    float height = 0;
};

using GraTextLines = std::vector<GraTextLine>;

enum class TagKind : std::int32_t { NotATag = 0, Start = 1, End = 2 };
enum class TagValueKind : std::int32_t { None = 0, NoValue = 1, Number = 2, Word = 3, Quoted = 4 };

struct GraTagToken {
    TagKind kind = TagKind::NotATag;
    std::string name;
    std::string attribute;
    TagValueKind valueKind = TagValueKind::None;
    std::string value;
};

// Appends the lines of a marked-up text; at least one line.
void parseMarkedUpText(std::string_view text, GraTextLines& lines);

// The entity at `position` (an "&"): its character, or a lone "&" when it is none that is known,
// and where reading goes on.
void readEntity(std::string_view text, std::size_t position, std::string& result,
                std::size_t& next);

// The tag at `position` (a "<") and where reading goes on (after the "<" when it is no tag).
void readTag(std::string_view text, std::size_t position, GraTagToken& token, std::size_t& next);

// One line without a size for each piece between separators.
void splitTextLines(std::string_view text, GraTextLines& lines, char separator);

}  // namespace quorin::graph
