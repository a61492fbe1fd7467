/*
 * Turns numeric plot-group and colour codes into display text and colour values, and supplies the
 * construction and copying of the dialog's classes. Two naming routines serve two encodings:
 * describePlotGroup reads the stored record with kind, lineKind and barKind, while GroupInfo::Name
 * reads the dialog's GroupType, LineType and BarType. Both start from an empty name, pick a base
 * text and then append the axis suffix, so a new kind of group needs an entry in both. Nothing
 * here keeps state between calls.
 */
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

std::int32_t colorOfIndex(std::int32_t index) {
    static constexpr std::int32_t basic[16] = {
        0x000000, 0x7F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F, 0x007F7F, 0x7F7F7F,
        0xCFCFCF, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    // Index 1 gives 0x7F0000 and 16 comes back as 16; colour values 0 to 15 are therefore read as
    // indexes, so 5 gives 0x7F007F.
    if (index >= 0 && index < 16) return basic[index];
    return index;
}

std::string describePlotGroup(const PlotGroupType& group) {
    std::string name;
    switch (group.kind) {
        case pclLines:
            switch (group.lineKind) {
                case 0:
                    name = "Markers";
                    break;
                case 1:
                    name = "Ticks";
                    break;
                case 2:
                    name = "Stepped Lines";
                    break;
                case 3:
                    name =
                        isSet(group.withMarkers) ? "Straight Lines with Markers" : "Straight Lines";
                    break;
                case 4:
                    name = "Smoothed Lines";
                    break;
                case 5:
                    name = "Clustered Ticks";
                    break;
                default:
                    break;
            }
            break;
        case pclStackedLines:
            name = "Stacked Lines";
            break;
        case pclStackedShaded:
            name = "Stacked Lines with Shaded Areas";
            break;
        case pclBars: {
            static const char* const bars[] = {"Clustered", "Overlaid", "Stacked", "Overclipped"};
            // The name is built in order: barKind 2 with threeD set gives "Stacked", then "Stacked
            // 3D", then "Stacked 3D Bars".
            if (group.barKind >= 0 && group.barKind < 4) name = bars[group.barKind];
            if (isSet(group.threeD)) name += " 3D";
            name += " Bars";
            break;
        }
        case pclXAxis:
            name = "X Axis";
            break;
        default:
            break;
    }
    if (isSet(group.rightAxis)) name += " (Right)";
    return name;
}

StyleInfo::StyleInfo() : FaceColor(colorOfIndex(1)), NoteFaceColor(colorOfIndex(15)) {}

void StyleInfo::Copy(const StyleInfo& other) {
    // The assignment below overwrites the private flag too, so it is saved first and put back
    // afterwards.
    const std::int16_t keep = noteTextColorPresent_;
    *this = other;
    noteTextColorPresent_ = keep;
}

void SeriesInfo::Copy(const SeriesInfo& other) {
    *this = other;
}

void GroupInfo::Copy(const GroupInfo& other) {
    *this = other;
}

std::string GroupInfo::Name() const {
    // An X-axis group ignores its type fields and gets no axis suffix.
    if (XAxis) return "X Axis";
    std::string name;
    switch (GroupType) {
        case 0: {
            // The order follows LineType, which differs from lineKind: 3 is smoothed here but
            // straight there.
            static const char* const lines[] = {
                "Straight Lines", "Straight Lines with Markers",
                "Stepped Lines",  "Smoothed Lines",
                "Stacked Lines",  "Stacked Lines with Shaded Areas"};
            if (LineType >= 0 && LineType < 6) name = lines[LineType];
            break;
        }
        case 1:
            name = "Markers";
            break;
        case 2:
            name = "Ticks";
            break;
        case 3: {
            static const char* const bars[] = {"Clustered Bars", "Overlaid Bars", "Stacked Bars",
                                               "Overclipped Bars"};
            if (BarType >= 0 && BarType < 4) name = bars[BarType];
            break;
        }
        case 4:
            name = "Clustered Ticks";
            break;
        default:
            break;
    }
    if (YAxis == 1) name += " on Right";
    return name;
}

}  // namespace quorin::chart
