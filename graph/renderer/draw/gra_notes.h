// Value notes of plots: their number format, their texts with prefix and suffix, and where a
// note's text block stands beside the end of its bar or point.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graph/renderer/scale/gra_scale.h"

namespace quorin::graph {

// Notes are framed text blocks with this margin, this far from the end they show.
inline constexpr double kNoteMargin = 0.01;
inline constexpr double kNoteGap = 0.01;

// The format of a plot's value notes: the decimals-and-width rule over the smallest and largest
// of its values (every value, missing ones included) with the plot's note decimals.
NumberFormat NoteFormatOfPlot(std::span<const double> values, std::int32_t note_decimals);

// The text of the i-th note of a plot; with `affix_first` only the first carries the prefix and
// the suffix.
std::string NoteText(double value, const NumberFormat& format, const std::string& prefix,
                     const std::string& suffix, bool affix_first, bool first);

// The bottom edge of a note of height `text_height` at a bar's or point's end: beyond the end by
// kNoteGap when the note's side matches the bar's direction (`note_above` with a bar growing
// upwards, or neither), else back over the bar by kNoteGap and its height.
double NoteBottom(double end, bool grows_up, bool note_above, double text_height);

}  // namespace quorin::graph
