/*
 * Works out the number format, the text and the position of value notes in three functions that
 * share no state. One format is made from all of a plot's values and then passed to NoteText for
 * each note.
 */
#include "graph/renderer/draw/gra_notes.h"

#include <algorithm>
#include <cmath>

namespace quorin::graph {

NumberFormat NoteFormatOfPlot(std::span<const double> values, std::int32_t note_decimals) {
    // With no values, or only NaN, this reversed pair goes to ChooseNumberFormat unchanged.
    double min = kMissingValue, max = -kMissingValue;
    for (double v : values) {
        if (std::isnan(v)) continue;
        min = std::min(min, v);
        max = std::max(max, v);
    }
    return ChooseNumberFormat(min, max, note_decimals, -1);
}

std::string NoteText(double value, const NumberFormat& format, const std::string& prefix,
                     const std::string& suffix, bool affix_first, bool first) {
    if (affix_first && !first) return FormatValue(value, format);
    return FormatValue(value, format, prefix, suffix);
}

double NoteBottom(double end, bool grows_up, bool note_above, double text_height) {
    // An upward bar ending at 0.5 with a note 0.03 high puts its bottom at 0.51 above the end, or
    // at 0.46 below it.
    if (note_above == grows_up) return grows_up ? end + kNoteGap : end - kNoteGap - text_height;
    return grows_up ? end - kNoteGap - text_height : end + kNoteGap;
}

}  // namespace quorin::graph
