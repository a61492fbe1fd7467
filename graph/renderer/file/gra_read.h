// The graph file reader: a ".gra" file of any layout ("1.50", and "2.00" with minor versions 0
// to 15) read item by item into a GraSpec, old codes, old series lists and marked-up texts
// converted on the way. It owns the item order and where each item lands; the byte reader
// below it owns the item kinds, the tables in gra_convert.h the old codes. A failed read
// leaves the reset defaults and every step read whole before the failure; nothing is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "graph/renderer/frame/gra_records.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

// What the reader takes from the renderer's settings: the drawing defaults and the names of
// the font mapping, with the index of the default font (0 to 6).
struct GraReadSettings {
    GraDefaults Defaults;
    std::array<std::string, 7> FontNames = {"Courier New",        "Arial",  "Times New Roman",
                                            "Wingdings",          "Symbol", "Clarendon Condensed",
                                            "Albertus Extra Bold"};
    std::int32_t DefaultFont = 1;
};

// A graph file larger than this is not read: no layout comes near it.
inline constexpr std::size_t kGraphFileLimit = 16u << 20;

// Reads a whole file's bytes into `spec`: 0, or the reader's error code (2 to 8).
int ReadGraphBytes(GraSpec& spec, std::span<const std::uint8_t> bytes,
                   const GraReadSettings& settings);

// What graRead does: 4 when the path is not a regular file that can be opened (the GraSpec is
// untouched), else the file is read, its path stored as the GraSpec's FilePath whether or not the
// read succeeded, and the result is 0 or 5 plus the error code.
int ReadGraphFile(GraSpec& spec, const std::string& path, const GraReadSettings& settings);

// The lists of a specification as text, beyond DumpSpec: every group definition's settings
// and plot styles, the plots' captions and the frills.
std::string DumpSpecLists(const GraSpec& spec);

}  // namespace quorin::graph
