// The renderer's settings in CHARTEX.INI: a session's output options, the process-wide
// drawing defaults and the font mapping that turns a graph's font numbers into font names.
// Values in the file are outside input: one that does not read as its key's kind, is longer
// than its field or lies outside its range gives the key's default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/frame/gra_records.h"

namespace quorin::graph {

inline constexpr int kFontSlots = 7;
inline constexpr std::size_t kFontNameSize = 64;

struct FontMapping {
    std::array<std::string, kFontSlots> Name = {
        "Courier New",        "Arial",  "Times New Roman",
        "Wingdings",          "Symbol", "Clarendon Condensed",
        "Albertus Extra Bold"};
    std::array<std::int32_t, kFontSlots> IsDefault = {1, 1, 1, 1, 1, 1, 1};
};

// Shared by every session of the process.
struct GraDrawingState {
    GraDefaults Defaults;
    FontMapping Fonts;
    // Raised when the file set a font slot; the graph file reader rebuilds its names then.
    bool MappingChanged = false;
};
GraDrawingState& TheDrawingState();

// The full path of CHARTEX.INI in the user's settings folder.
std::string ChartexPath();

// Reads a real as at most its first nine characters: leading blanks, sign, digits, point,
// exponent, stopping at the first other character. Empty when the text holds no number.
std::optional<double> ReadLeadingReal(std::string_view text);

// What graBegin reads: the session's options, then the fonts and drawing defaults.
void ReadSettings(GraSession& session, GraDrawingState& state);
// The session's options with the batch folder list read from the file.
GraOptions GetOptions(const GraSession& session);
// Applies the record, then writes its nine keys as given; false when a write failed.
bool SetOptions(GraSession& session, const GraOptions& options);
bool SetDefaults(GraDrawingState& state, const GraDefaults& defaults);
// Applies a record as graSetDefaults does, without writing.
void ApplyDefaults(GraDrawingState& state, const GraDefaults& defaults);
void ApplyOptions(GraSession& session, const GraOptions& options);

}  // namespace quorin::graph
