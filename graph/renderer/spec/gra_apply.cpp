/*
 * Turns style records into calls on a segment, one attribute at a time. Each attribute passes the
 * Own test first, and one that is inherited causes no call, so the segment keeps what its nesting
 * gives it. Line, edge, face and marker styles go straight to the segment's setters, while text
 * styles go through the helpers of gra_text.h. Nothing is remembered between calls.
 */
#include "graph/renderer/spec/gra_apply.h"

#include <optional>
#include <string>

#include "graph/renderer/device/gra_text.h"

namespace quorin::graph {

namespace {

template <typename T>
bool Own(const Inheritable<T>& a) {
    return a.Inherit == 0;
}

}  // namespace

void ApplyLineStyle(const GraSegment& s, const LineStyle& style) {
    if (Own(style.Colour)) s.SetColor("lines", static_cast<std::uint32_t>(style.Colour.Value));
    if (Own(style.Pattern)) s.SetLinePattern(style.Pattern.Value);
    if (Own(style.Weight)) s.SetLineWeight(style.Weight.Value);
    if (Own(style.Visible)) s.SetVisibility("lines", style.Visible.Value != 0);
}

void ApplyEdgeStyle(const GraSegment& s, const EdgeStyle& style) {
    if (Own(style.Colour)) s.SetColor("edges", static_cast<std::uint32_t>(style.Colour.Value));
    if (Own(style.Pattern)) s.SetEdgePattern(style.Pattern.Value);
    if (Own(style.Weight)) s.SetEdgeWeight(style.Weight.Value);
    if (Own(style.Visible)) s.SetVisibility("edges", style.Visible.Value != 0);
}

void ApplyFaceStyle(const GraSegment& s, const FaceStyle& style) {
    if (Own(style.Colour)) s.SetColor("faces", static_cast<std::uint32_t>(style.Colour.Value));
    if (Own(style.ContrastColour))
        s.SetColor("face contrast", static_cast<std::uint32_t>(style.ContrastColour.Value));
    if (Own(style.Pattern)) s.SetFacePattern(style.Pattern.Value);
    if (Own(style.Visible)) s.SetVisibility("faces", style.Visible.Value != 0);
}

void ApplyTextStyle(const GraSegment& s, const TextStyle& style) {
    if (Own(style.Colour)) SetTextColor(s, static_cast<std::uint32_t>(style.Colour.Value));
    if (Own(style.Size)) SetScaledFontSize(s, style.Size.Value);
    if (Own(style.SizeUnits)) SetFontScale(s, style.SizeUnits.Value);
    // An empty result means inherited, which SetFont must be able to tell from an own value of 0,
    // that is, switched off.
    auto flag = [](const InheritInt& a) -> std::optional<bool> {
        if (!Own(a)) return std::nullopt;
        return a.Value != 0;
    };
    std::optional<std::string> name;
    if (Own(style.FontName)) name = std::string(style.FontName.Value.View());
    // The optionals are tested for presence, not for their value: an own Bold of 0 still leads to
    // the call and passes false.
    if (name || flag(style.Bold) || flag(style.Italic) || flag(style.Underline))
        SetFont(s, name, flag(style.Bold), flag(style.Italic), flag(style.Underline));
}

void ApplyMarkerStyle(const GraSegment& s, const MarkerStyle& marker, const LineStyle& line,
                      bool use_line_colour) {
    // The source is chosen before the ownership test, so with the switch on and an inherited line
    // colour no colour is set, even if the marker has its own.
    const InheritInt& colour = use_line_colour ? line.Colour : marker.Colour;
    if (Own(colour)) s.SetColor("markers", static_cast<std::uint32_t>(colour.Value));
    if (Own(marker.Size)) s.SetMarkerSize(marker.Size.Value);
    if (Own(marker.Symbol)) s.SetMarkerSymbol(marker.Symbol.Value);
}

}  // namespace quorin::graph
