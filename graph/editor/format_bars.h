// What the text bar and the geometry bar show for the selected part of a graph, and what each
// of their controls writes into the graph's record. The values here are stored codes, not list
// positions: the bars' lists differ by the part's capabilities (a leading "Default" entry, a
// six-entry face list), and barListIndex / barListCode turn one into the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

// The selected part and the element it stands on: the series group and series position for
// parts 42 to 47, the frill for parts 27 to 30; `variant` is the part's dialog variant.
struct BarTarget {
    int part = -1;
    int variant = 0;
    int group = -1;
    int series = -1;
    int frill = -1;
};

struct ShownFont {
    std::string name;
    bool bold = false, italic = false, underline = false;
    bool operator==(const ShownFont&) const = default;
};

// What the bars show; an empty member leaves its control cleared.
struct PartStyleView {
    std::optional<ShownFont> font;
    std::optional<int> textSize;
    std::optional<std::int32_t> textColor;
    bool textColorDefault = false;  // the "Default" entry of the text colour list is selected
    std::optional<bool> alignLeft, alignCenter, alignRight;
    std::optional<std::string> text;
    bool textDisabled = false;  // the part allows a text but has none in this state
    std::optional<int> edgeStyle, edgeWeight;
    std::optional<std::int32_t> edgeColor;
    std::optional<int> markerSymbol, markerSize;
    std::optional<int> facePattern;
    std::optional<std::int32_t> faceColor;
    std::optional<int> shadowStyle, shadowDistance;
    std::optional<bool> notUsed, locked;
};

PartStyleView partStyleView(const GraphSpecType& spec, const BarTarget& target,
                            const EditorSettings& settings);

// Which list a combo holds for a capability mask.
enum class BarList { EdgeStyle, EdgeWeight, FacePattern };
// The list position of a stored code (a "Default" list shifts by one, the six-entry face list
// starts at "Solid" = 1); -1 when the list cannot show it.
int barListIndex(BarList list, std::int32_t mask, int code);
// The stored code of a list position; empty for the "Default" entry.
std::optional<int> barListCode(BarList list, std::int32_t mask, int index);

// What an edit did beyond its field.
struct BarEdit {
    bool refresh = true;    // false: nothing changed, the graph is not marked changed
    bool revealed = false;  // a hidden part was shown again: the not-used button is released
};

BarEdit applyFont(GraphSpecType& spec, const BarTarget& target, const ShownFont& font,
                  bool underlineEnabled);
// `n` the typed number rounded to int16; 0 or less stores 40.
BarEdit applyTextSize(GraphSpecType& spec, const BarTarget& target, std::int16_t n);
// `colour` empty: the "Default" entry.
BarEdit applyTextColor(GraphSpecType& spec, const BarTarget& target,
                       std::optional<std::int32_t> colour);
enum class BarAlign { Left, Center, Right };
BarEdit applyAlign(GraphSpecType& spec, const BarTarget& target, BarAlign button, bool pressed);
BarEdit applyTextString(GraphSpecType& spec, const BarTarget& target, const std::string& text);
// The text the field shows again after Cancel.
std::string storedBarText(const GraphSpecType& spec, const BarTarget& target);
BarEdit applyNotUsed(GraphSpecType& spec, const BarTarget& target, bool pressed);
// Changes the part's mouse setting only; the graph is not changed.
void applyLocked(EditorSettings& settings, int part, bool pressed);
// `code` empty: the "Default" entry.
BarEdit applyEdgeStyle(GraphSpecType& spec, const BarTarget& target, std::optional<int> code);
BarEdit applyEdgeWeight(GraphSpecType& spec, const BarTarget& target, std::optional<int> code);
BarEdit applyEdgeColor(GraphSpecType& spec, const BarTarget& target,
                       std::optional<std::int32_t> colour);
BarEdit applyMarkerSymbol(GraphSpecType& spec, const BarTarget& target, int code);
BarEdit applyMarkerSize(GraphSpecType& spec, const BarTarget& target, std::int16_t n);
BarEdit applyFacePattern(GraphSpecType& spec, const BarTarget& target, std::optional<int> code);
BarEdit applyFaceColor(GraphSpecType& spec, const BarTarget& target,
                       std::optional<std::int32_t> colour);
BarEdit applyShadowStyle(GraphSpecType& spec, const BarTarget& target, int code);
BarEdit applyShadowDistance(GraphSpecType& spec, const BarTarget& target, int code);

}  // namespace quorin::chart
