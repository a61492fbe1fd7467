// The format bars' view of a graph part and their edits, over the graph record alone: the
// window code (format_bar_window.cpp) moves these values in and out of the controls.
#include "graph/editor/format_bars.h"

#include <cstddef>
#include <type_traits>

#include "graph/editor/part_table.h"
#include "graph/editor/spec/graph_defaults.h"

namespace quorin::chart {

namespace {

// Which axis a part of an axis stands on, and what of it.
enum class AxisRole { None, Title, Line, Ticks, Labels, TopLine };

// The three axes number their parts in the same order, title, line, ticks, labels, starting at 6
// for the X axis, 13 for the left Y axis and 18 for the right one, so part 15 is the left axis's
// ticks. Part 10, the top line, has no counterpart on the Y axes. The numbers must agree with the
// ranges in WithAxis: a part given a role here but left out there would have its edits silently
// dropped.
AxisRole AxisRoleOf(int part) {
    switch (part) {
        case 6:
        case 13:
        case 18:
            return AxisRole::Title;
        case 7:
        case 14:
        case 19:
            return AxisRole::Line;
        case 8:
        case 15:
        case 20:
            return AxisRole::Ticks;
        case 9:
        case 16:
        case 21:
            return AxisRole::Labels;
        case 10:
            return AxisRole::TopLine;
        default:
            return AxisRole::None;
    }
}

// Calls f with the bottom X axis or the left or right Y axis of `part`; false for other parts.
template <class Spec, class F>
bool WithAxis(Spec& spec, int part, F&& f) {
    // Part 10 lies in the X range because the top line's fields are members of the X axis record.
    // The callback is compiled for both the X and the Y axis types, so it may name only members
    // the two share; fields of one axis alone are reached directly.
    if (part >= 6 && part <= 10) {
        f(spec.axes.xAxis);
        return true;
    }
    if (part >= 13 && part <= 16) {
        f(spec.axes.yAxes.left);
        return true;
    }
    if (part >= 18 && part <= 21) {
        f(spec.axes.yAxes.right);
        return true;
    }
    return false;
}

// Resolves the title parts 23, 24 and 25, and returns null for others, so an edit can use the
// result as its test for "is this a title". The pointer is const when the spec is const, which
// lets the read-only view and the edits share one lookup.
template <class Spec>
auto* TitleOf(Spec& spec, int part) {
    using Title = std::conditional_t<std::is_const_v<Spec>, const TitleSpecType, TitleSpecType>;
    Title* title = nullptr;
    if (part == 23) title = &spec.titles.title;
    if (part == 24) title = &spec.titles.subtitle;
    if (part == 25) title = &spec.titles.footnote;
    return title;
}

// Same pattern as TitleOf, for the grids: 37 is the left Y grid, 38 the right Y grid and 39 the X
// grid. Part 35, the settings common to the grids, is not among them and yields null, so callers
// handle it separately.
template <class Spec>
auto* GridOf(Spec& spec, int part) {
    using Grid = std::conditional_t<std::is_const_v<Spec>, const GridSpecType, GridSpecType>;
    Grid* grid = nullptr;
    if (part == 37) grid = &spec.data.leftYGrid;
    if (part == 38) grid = &spec.data.rightYGrid;
    if (part == 39) grid = &spec.data.xGrid;
    return grid;
}

// Bounds-checked access that gives null instead of reading outside the array. The index must be
// below both the stored count and the array's real size, so a count larger than the array cannot
// lead past its end. With a count of 2, indexes 0 and 1 give an element, while -1 and 2 give null.
template <class Array>
auto* Element(Array& items, int index, int count) {
    return index >= 0 && index < count && static_cast<std::size_t>(index) < items.size()
               ? &items[static_cast<std::size_t>(index)]
               : nullptr;
}

// Calls f with the selected frill of parts 27 to 30 (message, line, box, circle).
template <class Spec, class F>
bool WithFrill(Spec& spec, const BarTarget& t, F&& f) {
    auto& frills = spec.frills;
    // Turns a null element into false, so the caller can tell an edit made from a selection that
    // points at no frill. f runs at most once, and only on an existing element.
    auto call = [&](auto* frill) {
        if (frill == nullptr) return false;
        f(*frill);
        return true;
    };
    // f is compiled for each of the four frill types although one of them runs. Callbacks that
    // touch fields of particular types therefore have to guard them with if constexpr.
    switch (t.part) {
        case 27:
            return call(Element(frills.messages, t.frill, frills.messageCount));
        case 28:
            return call(Element(frills.lines, t.frill, frills.lineCount));
        case 29:
            return call(Element(frills.boxes, t.frill, frills.boxCount));
        case 30:
            return call(Element(frills.circles, t.frill, frills.circleCount));
        default:
            return false;
    }
}

// Finds the series record behind the selected group and series, or null when either is negative or
// out of range. The target's group counts from 0 while its series group sits one slot higher,
// hence the + 1. With group 0, series 2 and seriesGroups[1].first equal to 5, the result is
// data.series[7].
template <class Spec>
auto* SeriesOf(Spec& spec, const BarTarget& t) {
    auto& data = spec.data;
    const int g = t.group + 1;
    // The decltype only names the pointer type, const or not to match the spec; no element is
    // read. The null value is what the early return below hands back.
    decltype(&data.series[0]) series = nullptr;
    if (t.group < 0 || t.series < 0 || g >= MaxSeriesGroups) return series;
    // Must stay after the range test, since g is used as an unchecked index here. The sum itself
    // is checked by Element against MaxSeries.
    const int s = data.seriesGroups[static_cast<std::size_t>(g)].first + t.series;
    return Element(data.series, s, MaxSeries);
}

// Finds the style record of the selected series. Unlike SeriesOf, it indexes plotGroups with the
// group as it stands, with no shift, and counts from that group's firstStyle. With group 1, series
// 2 and plotGroups[1].firstStyle equal to 4, the result is data.styles[6]. Callers must expect
// null when no series is selected.
template <class Spec>
auto* StyleOf(Spec& spec, const BarTarget& t) {
    auto& data = spec.data;
    decltype(&data.styles[0]) style = nullptr;
    if (t.group < 0 || t.series < 0 || t.group >= MaxPlotGroups) return style;
    const int s = data.plotGroups[static_cast<std::size_t>(t.group)].firstStyle + t.series;
    return Element(data.styles, s, MaxStyles);
}

// The choice is all or nothing: an own font supplies name, bold, italic and underline together,
// and nothing is mixed in from the fallback. The fallback's own present flag is not looked at, so
// a caller with more than two levels picks the nearest one first.
ShownFont FontOr(const FontSpecType& own, const FontSpecType& fallback) {
    const FontSpecType& font = own.present ? own : fallback;
    return {font.name, font.bold != 0, font.italic != 0, font.underline != 0};
}

// The inheritance rule for optional values: the own value if it is present, otherwise the wider
// setting. An own value of 0 counts as set and hides the fallback, because the flag decides and
// not the number.
int OwnOr(const OptionalIntType& own, int fallback) {
    return own.present ? own.value : fallback;
}
std::int32_t OwnOr(const OptionalColorType& own, std::int32_t fallback) {
    return own.present ? own.color : fallback;
}

// Drawn flags are tested only against zero. The edits below store either 1 or True in them, and
// both read as drawn.
bool NotDrawn(std::int16_t drawn) {
    return drawn == 0;
}

// An optional text colour: a set colour is shown unless negative; an unset one shows the
// default colour, or the "Default" entry when the default is negative.
void ShowOptionalTextColor(PartStyleView& v, const OptionalColorType& pair, std::int32_t fallback) {
    if (pair.present) {
        if (pair.color >= 0) v.textColor = pair.color;
    } else if (fallback >= 0) {
        v.textColor = fallback;
    } else {
        v.textColorDefault = true;
    }
}

// Works for any record that names its fields edgePattern, edgeWeight and edgeColor, such as the
// legend, the faced frills and the series styles. Records that use other field names, like the
// notes and the lines, are copied by hand.
template <class Edged>
void ShowEdge(PartStyleView& v, const Edged& e) {
    v.edgeStyle = e.edgePattern;
    v.edgeWeight = e.edgeWeight;
    v.edgeColor = e.edgeColor;
}
template <class Faced>
void ShowFace(PartStyleView& v, const Faced& f) {
    v.facePattern = f.facePattern;
    v.faceColor = f.faceColor;
}

// The second and third steps of the tick fallback: the weight set for ticks on all axes, then the
// weight of the axis lines. An axis whose own tick weight is unset, with no common tick weight and
// a line weight of 3, shows 3. The tick colour follows the same path.
int AxesTickWeight(const AxesType& axes) {
    return OwnOr(axes.tickWeight, axes.lineWeight);
}
std::int32_t AxesTickColor(const AxesType& axes) {
    return OwnOr(axes.tickColor, axes.lineColor);
}

// Fills the view for one axis part. Each value is the one in effect, the axis's own if set and the
// common axes value if not, so the bar can show an inherited value that the axis does not store
// itself.
void ShowAxisPart(PartStyleView& v, const GraphSpecType& spec, const BarTarget& t) {
    const AxesType& axes = spec.axes;
    const AxisRole role = AxisRoleOf(t.part);
    // The top line is taken out first because its fields exist on the X axis only and could not be
    // named in the callback, which is compiled for the Y axes too.
    if (role == AxisRole::TopLine) {
        const GraphXBAxis& x = axes.xAxis;
        v.edgeStyle = OwnOr(x.topLinePattern, axes.linePattern);
        v.edgeWeight = OwnOr(x.topLineWeight, axes.lineWeight);
        v.edgeColor = OwnOr(x.topLineColor, axes.lineColor);
        v.notUsed = NotDrawn(x.topLineDrawn);
        return;
    }
    WithAxis(spec, t.part, [&](const auto& axis) {
        switch (role) {
            case AxisRole::Title:
                v.font = FontOr(axis.title.font, spec.font);
                v.textSize = axis.title.size;
                v.textColor = axis.title.color;
                v.text = axis.title.text;
                break;
            case AxisRole::Line:
                v.edgeStyle = OwnOr(axis.linePattern, axes.linePattern);
                v.edgeWeight = OwnOr(axis.lineWeight, axes.lineWeight);
                v.edgeColor = OwnOr(axis.lineColor, axes.lineColor);
                v.notUsed = NotDrawn(axis.lineDrawn);
                break;
            case AxisRole::Ticks:
                // Ticks have no pattern, so edgeStyle is left unset here. ApplyEdge matches this
                // by ignoring a pattern change for ticks.
                v.edgeWeight = OwnOr(axis.tickWeight, AxesTickWeight(axes));
                v.edgeColor = OwnOr(axis.tickColor, AxesTickColor(axes));
                v.notUsed = NotDrawn(axis.ticksDrawn);
                break;
            case AxisRole::Labels:
                // Three levels: the axis's label font, then the font common to all axis labels,
                // then the graph's font. The middle level is chosen before the call because FontOr
                // looks at one present flag only.
                v.font =
                    FontOr(axis.labelFont, axes.labelFont.present ? axes.labelFont : spec.font);
                v.textSize = OwnOr(axis.labelSize, axes.labelSize.value);
                ShowOptionalTextColor(v, axis.labelColor, axes.labelColor.color);
                v.notUsed = NotDrawn(axis.labelsDrawn);
                break;
            default:
                break;
        }
    });
    // What follows fills the text box for labels, whose source differs by axis and so cannot go in
    // the shared callback.
    if (role != AxisRole::Labels) return;
    if (t.part == 9) {
        // Only variant 0 of the X labels has an editable text. applyTextString makes the same
        // test, so what is shown and what is written stay in step.
        if (t.variant != 0) return;
        const GraphXBAxis& x = axes.xAxis;
        // The label format decides which string the text box stands for: 0 shows the date format,
        // 1 the text labels. For other formats there is no string to edit, so the box is disabled;
        // applyTextString uses the same two cases.
        if (x.labelFormat == 0)
            v.text = x.dateFormat;
        else if (x.labelFormat == 1)
            v.text = x.textLabels;
        else
            v.textDisabled = true;
        return;
    }
    const GraphYAxis& y = t.part == 16 ? axes.yAxes.left : axes.yAxes.right;
    // A modifier that is turned off shows as an empty box even if its text is still stored.
    // storedBarText reads that text without the flag.
    v.text = y.modifier.present ? y.modifier.text : std::string();
    // Only the right axis has a label side to choose. The two buttons mirror one flag, so exactly
    // one of them is down.
    if (t.part == 21) {
        v.alignLeft = axes.yAxes.rightLabelsRight == 0;
        v.alignRight = axes.yAxes.rightLabelsRight != 0;
    }
}

// Fills the view for a message, line, box or circle. One callback serves the four record types,
// and the type tests pick the fields each one has. If the selected index names no frill, WithFrill
// does not call it and the view stays empty.
void ShowFrill(PartStyleView& v, const GraphSpecType& spec, const BarTarget& t,
               const EditorSettings& settings) {
    WithFrill(spec, t, [&](const auto& frill) {
        using Frill = std::decay_t<decltype(frill)>;
        v.notUsed = NotDrawn(frill.drawn);
        if constexpr (std::is_same_v<Frill, LineFrillType>) {
            v.edgeStyle = frill.pattern;
            v.edgeWeight = frill.weight;
            v.edgeColor = frill.color;
            // Locked is the opposite of the "mouse may move it" setting. It belongs to the editor
            // and not to the graph, so it is the same for every line frill; applyLocked writes the
            // setting back.
            v.locked = !settings.LineMouseMove;
        } else {
            ShowEdge(v, frill);
            ShowFace(v, frill);
        }
        if constexpr (std::is_same_v<Frill, TextFrillType> || std::is_same_v<Frill, BoxFrillType>) {
            v.shadowStyle = frill.shadowPosition;
            v.shadowDistance = frill.shadowDistance;
        }
        if constexpr (std::is_same_v<Frill, TextFrillType>) {
            // The message's font is shown as stored, with no default.
            const FontSpecType& font = frill.text.font;
            v.font = ShownFont{font.name, font.bold != 0, font.italic != 0, font.underline != 0};
            v.textSize = frill.text.size;
            v.textColor = frill.text.color;
            // The text box shows line breaks as backslashes, and applyTextString turns them back
            // before storing. The two conversions have to be changed together.
            v.text = newlineToBackslash(frill.text.text);
            // Justify is read as 0 left, 1 centre, 2 right. applyAlign stores the numeric value of
            // the BarAlign button in this field, so that enumeration must keep the same numbers.
            v.alignLeft = frill.text.justify == 0;
            v.alignCenter = frill.text.justify == 1;
            v.alignRight = frill.text.justify == 2;
            v.locked = !settings.MessageMouseMove;
        }
        if constexpr (std::is_same_v<Frill, BoxFrillType>) v.locked = !settings.BoxMouseMove;
        // Circles offer no "not used" state, so the value set at the top of the callback is taken
        // away again. applyNotUsed likewise stops at part 29.
        if constexpr (std::is_same_v<Frill, CircleFrillType>) v.notUsed.reset();
    });
}

// Fills the view for the data parts 40 to 47. The series record gives the expression and the drawn
// flag, the style record gives the looks, and the two are looked up separately, so one can be
// missing while the other is shown.
void ShowDataPart(PartStyleView& v, const GraphSpecType& spec, const BarTarget& t) {
    const DataSpecType& data = spec.data;
    // Part 40 is the marker size used where a series has no height of its own. It needs no series
    // selected and so returns before any lookup.
    if (t.part == 40) {
        v.markerSize = data.markerHeightDefault;
        return;
    }
    if (t.part >= 42 && t.part <= 46) {
        if (const SeriesSpecType* series = SeriesOf(spec, t)) {
            v.text = series->expression;
            v.notUsed = NotDrawn(series->drawn);
        }
    }
    const SeriesStyleType* style = StyleOf(spec, t);
    if (style == nullptr) return;
    switch (t.part) {
        case 43:
            v.edgeColor = style->lineColor;
            // The variant says what the series is drawn with: 0 is line only, 1 markers only, 2
            // both. Variant 1 therefore leaves the line style and weight unset, and variant 0
            // leaves the marker fields unset; the colour is common to all of them.
            if (t.variant == 0 || t.variant == 2) {
                v.edgeStyle = style->linePattern;
                v.edgeWeight = style->lineWeight;
            }
            if (t.variant == 1 || t.variant == 2) {
                v.markerSymbol = style->markerSymbol;
                // A series without its own marker height shows the default of part 40. Changing
                // that default thus changes what this box shows for such series.
                v.markerSize = OwnOr(style->markerHeight, data.markerHeightDefault);
            }
            break;
        case 44:
            v.edgeStyle = style->linePattern;
            v.edgeWeight = style->lineWeight;
            v.edgeColor = style->lineColor;
            break;
        case 45:
        case 46:
            ShowEdge(v, *style);
            ShowFace(v, *style);
            break;
        case 47:
            v.font = FontOr(style->noteFont, spec.font);
            v.textSize = style->noteTextSize;
            v.textColor = style->noteTextColor.color;
            v.edgeStyle = style->noteEdgePattern;
            v.edgeWeight = style->noteEdgeWeight;
            v.edgeColor = style->noteEdgeColor;
            v.facePattern = style->noteFacePattern;
            v.faceColor = style->noteFaceColor;
            v.notUsed = NotDrawn(style->noteDrawn);
            break;
        default:
            break;
    }
}

}  // namespace

// Collects what the bars should show for the selected part. The view starts out blank and each
// branch sets only the fields the part has, so a field left unset means the part does not offer
// it. The graph is not changed. Parts with fixed fields are handled here; the rest go to a helper
// by number, for example 20 to ShowAxisPart and 29 to ShowFrill.
PartStyleView partStyleView(const GraphSpecType& spec, const BarTarget& t,
                            const EditorSettings& settings) {
    PartStyleView v;
    const DataSpecType& data = spec.data;
    switch (t.part) {
        case 0:
            v.font = FontOr(spec.font, spec.font);
            break;
        case 1: {
            const LegendType& legend = spec.legend;
            v.font = FontOr(legend.font, spec.font);
            v.textSize = legend.textSize;
            // Without a uniform colour the colour list shows its "Default" entry, even though
            // textColor may still hold an earlier choice. applyTextColor switches the flag off
            // without clearing that colour.
            if (legend.uniformColor)
                v.textColor = legend.textColor;
            else
                v.textColorDefault = true;
            ShowEdge(v, legend);
            ShowFace(v, legend);
            v.notUsed = NotDrawn(legend.drawn);
            v.locked = !settings.LegendMouseMove;
            break;
        }
        case 2:
            v.edgeStyle = spec.boxEdgePattern;
            v.edgeWeight = spec.boxEdgeWeight;
            v.edgeColor = spec.boxEdgeColor;
            v.facePattern = spec.boxFacePattern;
            v.faceColor = spec.boxFaceColor;
            break;
        case 3:
            v.font = FontOr(spec.axes.labelFont, spec.font);
            // Part 3 is the level the single axes fall back to. Its label size and colour are read
            // without their present flags, and applyTextSize and applyTextColor write just the
            // value in the same way.
            v.textSize = spec.axes.labelSize.value;
            v.textColor = spec.axes.labelColor.color;
            v.edgeStyle = spec.axes.linePattern;
            v.edgeWeight = spec.axes.lineWeight;
            v.edgeColor = spec.axes.lineColor;
            break;
        case 23:
        case 24:
        case 25: {
            // The dereference relies on these case numbers being the ones TitleOf knows. Adding a
            // case here without extending TitleOf would dereference null.
            const TitleSpecType& title = *TitleOf(spec, t.part);
            v.font = FontOr(title.font, spec.font);
            v.textSize = title.size;
            v.textColor = title.color;
            v.text = title.text;
            v.alignLeft = title.justify == 0;
            // Any nonzero justify counts as centred, since titles have two positions. That is why
            // applyAlign can store True here.
            v.alignCenter = title.justify != 0;
            break;
        }
        case 32:
            v.edgeStyle = data.crossLine.pattern;
            v.edgeWeight = data.crossLine.weight;
            v.edgeColor = data.crossLine.color;
            v.notUsed = NotDrawn(data.crossLine.drawn);
            break;
        case 33:
            v.facePattern = data.shadingFacePattern;
            v.notUsed = NotDrawn(data.shadingDrawn);
            break;
        case 34:
            // The data area inherits its face from the graph's box until it gets its own. Pattern
            // and colour are resolved independently, so one can be its own while the other is
            // inherited.
            v.facePattern = OwnOr(data.backgroundFacePattern, spec.boxFacePattern);
            v.faceColor = OwnOr(data.backgroundFaceColor, spec.boxFaceColor);
            v.locked = !settings.DataAreaMouseMove;
            break;
        case 35: {
            const GridStyleType& all = data.allGrids;
            v.edgeStyle = all.pattern;
            v.edgeWeight = all.weight;
            v.edgeColor = all.color;
            v.facePattern = all.facePattern;
            v.faceColor = all.faceColor;
            v.notUsed = NotDrawn(all.drawn);
            break;
        }
        case 37:
        case 38:
        case 39: {
            // The case numbers have to match those in GridOf, which returns null for others. Unset
            // fields of a single grid come from allGrids, but the drawn flag does not: each grid
            // has its own.
            const GridSpecType& grid = *GridOf(spec, t.part);
            const GridStyleType& all = data.allGrids;
            v.edgeStyle = OwnOr(grid.pattern, all.pattern);
            v.edgeWeight = OwnOr(grid.weight, all.weight);
            v.edgeColor = OwnOr(grid.color, all.color);
            v.facePattern = OwnOr(grid.facePattern, all.facePattern);
            v.faceColor = OwnOr(grid.faceColor, all.faceColor);
            v.notUsed = NotDrawn(grid.drawn);
            break;
        }
        default:
            if (AxisRoleOf(t.part) != AxisRole::None)
                ShowAxisPart(v, spec, t);
            else if (t.part >= 27 && t.part <= 30)
                ShowFrill(v, spec, t, settings);
            else if (t.part >= 40 && t.part <= 47)
                ShowDataPart(v, spec, t);
            break;
    }
    // The series' not-used button speaks only with a group selected.
    if (t.part == 42 && t.group < 0) v.notUsed.reset();
    return v;
}

// Turns a stored code into a position in a list whose entries depend on the part's capabilities. A
// leading "Default" entry pushes codes up by one, so code 2 is at index 3. A face list without the
// transparent entry starts at code 1, so code 1 is at index 0 and code 0 gives -1. barListCode is
// the inverse and must change with it.
int barListIndex(BarList list, std::int32_t mask, int code) {
    int index = code;
    switch (list) {
        case BarList::EdgeStyle:
            if (mask & capEdgeStyleDefault) index = code + 1;
            break;
        case BarList::EdgeWeight:
            if (mask & capEdgeWeightDefault) index = code + 1;
            break;
        case BarList::FacePattern:
            if (mask & capFacePatternDefault)
                index = code + 1;
            else if (!(mask & capFacePatternTransparent) && (mask & capFacePattern))
                index = code - 1;
            break;
    }
    return index;
}

// The reverse of barListIndex. In a list with "Default", index 0 or a missing selection gives an
// empty result, which the edits take as "use the inherited value", and index 3 gives code 2. In a
// face list without the transparent entry, index 0 gives code 1. Otherwise the index is returned
// as it is, including a negative one.
std::optional<int> barListCode(BarList list, std::int32_t mask, int index) {
    const bool withDefault = (list == BarList::EdgeStyle && (mask & capEdgeStyleDefault)) ||
                             (list == BarList::EdgeWeight && (mask & capEdgeWeightDefault)) ||
                             (list == BarList::FacePattern && (mask & capFacePatternDefault));
    if (withDefault) {
        if (index <= 0) return std::nullopt;
        return index - 1;
    }
    if (list == BarList::FacePattern && !(mask & capFacePatternTransparent) &&
        (mask & capFacePattern))
        return index + 1;
    return index;
}

namespace {

// Most edits also make the part visible, so that the change can be seen. The revealed flag is set
// even if the part was already drawn; it tells the caller the part is now drawn, not that its
// state changed.
void Reveal(std::int16_t& drawn, std::int16_t value, BarEdit& edit) {
    drawn = value;
    edit.revealed = true;
}

// "Default" stores not set and keeps the old value for the day the part gets its own again.
void OptionalWrite(OptionalIntType& field, std::optional<int> code) {
    if (!code) {
        field.present = False;
        return;
    }
    field = {True, static_cast<std::int16_t>(*code)};
}
void OptionalWrite(OptionalColorType& field, std::optional<std::int32_t> colour) {
    if (!colour) {
        field.present = False;
        return;
    }
    field = {True, *colour};
}

// For fields that have no unset state. An empty value, the "Default" choice, leaves the field as
// it was. Use OptionalWrite where the part can inherit instead.
template <class Field, class Value>
void Write(Field& field, std::optional<Value> value) {
    if (value) field = static_cast<Field>(*value);
}

// A colour or weight given to an edge or face that is not drawn makes it solid.
void PatternFix(std::int16_t& pattern) {
    if (pattern == 0) pattern = 1;
}

// The frills with an edge and a face: message, box and circle.
template <class F>
bool WithFacedFrill(GraphSpecType& spec, const BarTarget& t, F&& f) {
    // Lines are turned away before the lookup, so a true result means f has run on a message, box
    // or circle. ApplyEdge relies on this to use the call as a condition.
    if (t.part != 27 && t.part != 29 && t.part != 30) return false;
    return WithFrill(spec, t, [&](auto& frill) {
        using Frill = std::decay_t<decltype(frill)>;
        // The type test is still needed after the part check, since the callback is compiled for
        // line frills too and f names fields a line frill is not used with.
        if constexpr (!std::is_same_v<Frill, LineFrillType>) f(frill);
    });
}

TextFrillType* MessageOf(GraphSpecType& spec, const BarTarget& t) {
    if (t.part != 27) return nullptr;
    return Element(spec.frills.messages, t.frill, spec.frills.messageCount);
}

// Gives the whole Y axis record, for fields such as the modifier that the shared callback of
// WithAxis cannot name. Callers that dereference the result without a test do so only for parts 16
// and 21.
GraphYAxis* YAxisOf(GraphSpecType& spec, int part) {
    if (part >= 13 && part <= 16) return &spec.axes.yAxes.left;
    if (part >= 18 && part <= 21) return &spec.axes.yAxes.right;
    return nullptr;
}

// Returns null unless the part is an axis title, so applying an edit to any other part simply
// skips it. The pointer refers into the spec and stays valid after the callback ends.
AxisTitleType* AxisTitleOf(GraphSpecType& spec, int part) {
    AxisTitleType* title = nullptr;
    if (AxisRoleOf(part) == AxisRole::Title)
        WithAxis(spec, part, [&](auto& axis) { title = &axis.title; });
    return title;
}

}  // namespace

// Stores the chosen font as the part's own. At most one of the tests below matches a given part,
// and a part without a font leaves the record unchanged.
BarEdit applyFont(GraphSpecType& spec, const BarTarget& t, const ShownFont& chosen,
                  bool underlineEnabled) {
    BarEdit edit;
    auto write = [&](FontSpecType& font) {
        // With the underline button disabled, its state says nothing about the user's wish, so the
        // stored underline is kept. The font is replaced as a whole below, which is why the old
        // value is fetched first.
        const std::int16_t underline =
            underlineEnabled ? (chosen.underline ? True : False) : font.underline;
        font = {True, chosen.name, chosen.bold ? True : False, chosen.italic ? True : False,
                underline};
    };
    if (t.part == 0) write(spec.font);
    if (t.part == 1) {
        write(spec.legend.font);
        Reveal(spec.legend.drawn, 1, edit);
    }
    if (t.part == 3) write(spec.axes.labelFont);
    if (AxisTitleType* title = AxisTitleOf(spec, t.part)) write(title->font);
    if (t.part == 9) write(spec.axes.xAxis.labelFont);
    if (t.part == 16 || t.part == 21) {
        GraphYAxis& y = *YAxisOf(spec, t.part);
        write(y.labelFont);
        Reveal(y.labelsDrawn, True, edit);
    }
    if (TitleSpecType* title = TitleOf(spec, t.part)) write(title->font);
    if (TextFrillType* message = MessageOf(spec, t)) {
        write(message->text.font);
        Reveal(message->drawn, 1, edit);
    }
    if (t.part == 47) {
        if (SeriesStyleType* style = StyleOf(spec, t)) {
            write(style->noteFont);
            Reveal(style->noteDrawn, True, edit);
        }
    }
    return edit;
}

BarEdit applyTextSize(GraphSpecType& spec, const BarTarget& t, std::int16_t n) {
    BarEdit edit;
    // Zero or a negative number stands for "no size given" and becomes 40 for parts that must have
    // one. A size of 12 is stored as 12.
    const std::int16_t value = n > 0 ? n : 40;
    if (t.part == 1) {
        spec.legend.textSize = value;
        Reveal(spec.legend.drawn, 1, edit);
    }
    if (t.part == 3) spec.axes.labelSize.value = value;
    if (AxisTitleType* title = AxisTitleOf(spec, t.part)) title->size = value;
    // Axis labels can inherit, so a size of zero or less is stored as not set and ShowAxisPart
    // then shows the common label size. These labels use n itself and not the replacement value of
    // 40.
    if (AxisRoleOf(t.part) == AxisRole::Labels)
        WithAxis(spec, t.part, [&](auto& axis) { axis.labelSize = {n > 0 ? True : False, n}; });
    if (TitleSpecType* title = TitleOf(spec, t.part)) title->size = value;
    if (TextFrillType* message = MessageOf(spec, t)) {
        message->text.size = value;
        Reveal(message->drawn, 1, edit);
    }
    if (t.part == 47) {
        if (SeriesStyleType* style = StyleOf(spec, t)) {
            style->noteTextSize = value;
            Reveal(style->noteDrawn, True, edit);
        }
    }
    return edit;
}

BarEdit applyTextColor(GraphSpecType& spec, const BarTarget& t,
                       std::optional<std::int32_t> colour) {
    BarEdit edit;
    if (t.part == 1) {
        if (colour) {
            spec.legend.uniformColor = True;
            spec.legend.textColor = *colour;
        } else {
            // Only the flag is cleared; the last uniform colour stays in textColor.
            spec.legend.uniformColor = False;
        }
        Reveal(spec.legend.drawn, 1, edit);
    }
    // The axes-wide colour is the end of the fallback chain and has nothing to inherit, so an
    // empty choice leaves it alone. The labels of a single axis, parts 9, 16 and 21, become unset
    // instead.
    if (t.part == 3) Write(spec.axes.labelColor.color, colour);
    if (AxisTitleType* title = AxisTitleOf(spec, t.part)) Write(title->color, colour);
    if (t.part == 9) {
        OptionalWrite(spec.axes.xAxis.labelColor, colour);
        Reveal(spec.axes.xAxis.labelsDrawn, 1, edit);
    }
    if (t.part == 16 || t.part == 21) {
        GraphYAxis& y = *YAxisOf(spec, t.part);
        OptionalWrite(y.labelColor, colour);
        Reveal(y.labelsDrawn, True, edit);
    }
    if (TitleSpecType* title = TitleOf(spec, t.part)) Write(title->color, colour);
    if (TextFrillType* message = MessageOf(spec, t)) {
        Write(message->text.color, colour);
        Reveal(message->drawn, 1, edit);
    }
    // Without a colour the note is left entirely alone: it is neither recoloured nor revealed.
    if (t.part == 47 && colour) {
        if (SeriesStyleType* style = StyleOf(spec, t)) {
            style->noteTextColor = {True, *colour};
            Reveal(style->noteDrawn, True, edit);
        }
    }
    return edit;
}

BarEdit applyAlign(GraphSpecType& spec, const BarTarget& t, BarAlign button, bool pressed) {
    BarEdit edit;
    const std::int16_t on = pressed ? True : False;
    // Releasing one of two opposite buttons selects the other side. On part 21, releasing Left
    // stores True, the same as pressing Right.
    const std::int16_t off = pressed ? False : True;
    if (t.part == 21) {
        if (button == BarAlign::Left) spec.axes.yAxes.rightLabelsRight = off;
        if (button == BarAlign::Right) spec.axes.yAxes.rightLabelsRight = on;
    }
    // Titles react to Left and Center only. Pressing Center or releasing Left both store True,
    // which the view reads as centred.
    if (TitleSpecType* title = TitleOf(spec, t.part)) {
        if (button == BarAlign::Left) title->justify = off;
        if (button == BarAlign::Center) title->justify = on;
    }
    if (TextFrillType* message = MessageOf(spec, t)) {
        // A message takes the button itself as its alignment and ignores whether it was pressed or
        // released, so releasing the active button keeps that alignment.
        message->text.justify = static_cast<std::int16_t>(button);
        Reveal(message->drawn, 1, edit);
    }
    return edit;
}

// Stores the typed text in whichever string the part shows. It must pick the same field as
// partStyleView for the same part, variant and label format, or the text would come back different
// on the next refresh.
BarEdit applyTextString(GraphSpecType& spec, const BarTarget& t, const std::string& text) {
    BarEdit edit;
    if (AxisTitleType* title = AxisTitleOf(spec, t.part)) title->text = text;
    if (t.part == 9 && t.variant == 0) {
        GraphXBAxis& x = spec.axes.xAxis;
        if (x.labelFormat == 0) x.dateFormat = text;
        if (x.labelFormat == 1) x.textLabels = text;
    }
    if (t.part == 16 || t.part == 21) {
        // A typed modifier is meant to be drawn: a non-empty text turns the modifier on.
        OptionalTextType& modifier = YAxisOf(spec, t.part)->modifier;
        modifier.text = text;
        // Clearing the text does not turn the modifier off; the present flag is left as it was.
        if (!text.empty()) modifier.present = True;
    }
    if (TitleSpecType* title = TitleOf(spec, t.part)) title->text = text;
    if (TextFrillType* message = MessageOf(spec, t)) {
        message->text.text = backslashToNewline(text);
        Reveal(message->drawn, 1, edit);
    }
    if (t.part >= 42 && t.part <= 46) {
        if (SeriesSpecType* series = SeriesOf(spec, t)) series->expression = text;
    }
    return edit;
}

// Returns the text held in the record, or an empty string for parts without one. For Y axis labels
// it differs from the view: a modifier that is turned off still returns its stored text. A default
// EditorSettings is enough here because the settings affect only the locked state.
std::string storedBarText(const GraphSpecType& spec, const BarTarget& t) {
    if (t.part == 16 || t.part == 21) {
        const GraphYAxes& y = spec.axes.yAxes;
        return (t.part == 16 ? y.left : y.right).modifier.text;
    }
    EditorSettings settings;
    return partStyleView(spec, t, settings).text.value_or(std::string());
}

// Writes the drawn flag as the opposite of the button. The axis parts are dealt with in the switch
// and return at once; the others fall through to the tests by number. The edit is returned without
// the revealed mark, even when releasing the button makes the part visible.
BarEdit applyNotUsed(GraphSpecType& spec, const BarTarget& t, bool pressed) {
    BarEdit edit;
    const std::int16_t drawn = pressed ? False : True;
    DataSpecType& data = spec.data;
    switch (AxisRoleOf(t.part)) {
        case AxisRole::Line:
            WithAxis(spec, t.part, [&](auto& axis) { axis.lineDrawn = drawn; });
            return edit;
        case AxisRole::Ticks:
            WithAxis(spec, t.part, [&](auto& axis) { axis.ticksDrawn = drawn; });
            return edit;
        case AxisRole::Labels:
            WithAxis(spec, t.part, [&](auto& axis) { axis.labelsDrawn = drawn; });
            if (t.part == 9) {
                GraphXBAxis& x = spec.axes.xAxis;
                // The X labels also keep their state in the label format. Pressing stores 2, which
                // disables the text box. Releasing has no record of the former format, so it is
                // derived: 1 if text labels are stored, 0 for the date format if they are empty.
                x.labelFormat = pressed ? 2 : (x.textLabels.empty() ? 0 : 1);
            }
            return edit;
        case AxisRole::TopLine:
            spec.axes.xAxis.topLineDrawn = drawn;
            return edit;
        default:
            break;
    }
    if (t.part == 1) spec.legend.drawn = drawn;
    if (t.part >= 27 && t.part <= 29) WithFrill(spec, t, [&](auto& frill) { frill.drawn = drawn; });
    if (t.part == 32) data.crossLine.drawn = drawn;
    if (t.part == 33) data.shadingDrawn = drawn;
    if (t.part == 35) data.allGrids.drawn = drawn;
    if (GridSpecType* grid = GridOf(spec, t.part)) grid->drawn = drawn;
    if (t.part >= 42 && t.part <= 46) {
        if (SeriesSpecType* series = SeriesOf(spec, t)) series->drawn = drawn;
    }
    if (t.part == 47) {
        if (SeriesStyleType* style = StyleOf(spec, t)) style->noteDrawn = drawn;
    }
    return edit;
}

// The counterpart of the locked field in partStyleView. The setting covers a whole kind of part,
// so locking one message locks all messages. Parts not listed, circles among them, have no such
// setting and are ignored.
void applyLocked(EditorSettings& settings, int part, bool pressed) {
    const bool movable = !pressed;
    if (part == 1) settings.LegendMouseMove = movable;
    if (part == 27) settings.MessageMouseMove = movable;
    if (part == 28) settings.LineMouseMove = movable;
    if (part == 29) settings.BoxMouseMove = movable;
    if (part == 34) settings.DataAreaMouseMove = movable;
}

namespace {

// What the edge style, weight and colour write for the axis lines and ticks, the grids and the
// plain parts; `which` picks one of the three.
enum class EdgeField { Pattern, Weight, Color };

// Shared by the style, weight and colour edits, so that the choice of fields for each part is
// written once. The switch takes the parts with fixed fields and returns; axes, single grids,
// faced frills and series follow by lookup. A part that matches nothing leaves both the graph and
// the edit unchanged.
template <class Value>
void ApplyEdge(GraphSpecType& spec, const BarTarget& t, EdgeField which, std::optional<Value> v,
               BarEdit& edit) {
    // For parts with plain fields: an empty value writes nothing. pickOptional below is for parts
    // that can inherit, where an empty value marks the field as not set.
    auto pick = [&](auto& pattern, auto& weight, auto& colour) {
        if (which == EdgeField::Pattern) Write(pattern, v);
        if (which == EdgeField::Weight) Write(weight, v);
        if (which == EdgeField::Color) Write(colour, v);
    };
    auto pickOptional = [&](OptionalIntType& pattern, OptionalIntType& weight,
                            OptionalColorType& colour) {
        if (which == EdgeField::Pattern) OptionalWrite(pattern, v);
        if (which == EdgeField::Weight) OptionalWrite(weight, v);
        if (which == EdgeField::Color) OptionalWrite(colour, v);
    };
    // Choosing a pattern must be able to store 0, not drawn, so the pattern is made solid only
    // when a weight or colour was given.
    const bool fixes = which != EdgeField::Pattern;
    DataSpecType& data = spec.data;
    switch (t.part) {
        case 1:
            pick(spec.legend.edgePattern, spec.legend.edgeWeight, spec.legend.edgeColor);
            Reveal(spec.legend.drawn, 1, edit);
            return;
        case 2:
            pick(spec.boxEdgePattern, spec.boxEdgeWeight, spec.boxEdgeColor);
            if (fixes) PatternFix(spec.boxEdgePattern);
            return;
        case 3:
            pick(spec.axes.linePattern, spec.axes.lineWeight, spec.axes.lineColor);
            return;
        case 10: {
            GraphXBAxis& x = spec.axes.xAxis;
            pickOptional(x.topLinePattern, x.topLineWeight, x.topLineColor);
            Reveal(x.topLineDrawn, 1, edit);
            return;
        }
        case 28:
            WithFrill(spec, t, [&](auto& frill) {
                using Frill = std::decay_t<decltype(frill)>;
                // Keeps the line fields out of the versions of this callback compiled for the
                // other frill types. Part 28 selects a line frill, so this branch is the one that
                // runs.
                if constexpr (std::is_same_v<Frill, LineFrillType>) {
                    pick(frill.pattern, frill.weight, frill.color);
                    Reveal(frill.drawn, 1, edit);
                }
            });
            return;
        case 32:
            pick(data.crossLine.pattern, data.crossLine.weight, data.crossLine.color);
            Reveal(data.crossLine.drawn, 1, edit);
            return;
        case 35:
            pick(data.allGrids.pattern, data.allGrids.weight, data.allGrids.color);
            Reveal(data.allGrids.drawn, 1, edit);
            return;
        default:
            break;
    }
    if (AxisRoleOf(t.part) == AxisRole::Line) {
        WithAxis(spec, t.part, [&](auto& axis) {
            pickOptional(axis.linePattern, axis.lineWeight, axis.lineColor);
            Reveal(axis.lineDrawn, 1, edit);
        });
    } else if (AxisRoleOf(t.part) == AxisRole::Ticks && fixes) {
        WithAxis(spec, t.part, [&](auto& axis) {
            // A placeholder to satisfy the three arguments of pickOptional. The condition above
            // excludes the pattern, so it is never written, and a pattern change for ticks neither
            // stores nor reveals anything.
            OptionalIntType unusedPattern;
            pickOptional(unusedPattern, axis.tickWeight, axis.tickColor);
            Reveal(axis.ticksDrawn, 1, edit);
        });
    } else if (GridSpecType* grid = GridOf(spec, t.part)) {
        pickOptional(grid->pattern, grid->weight, grid->color);
        Reveal(grid->drawn, 1, edit);
    } else if (WithFacedFrill(spec, t, [&](auto& frill) {
                   pick(frill.edgePattern, frill.edgeWeight, frill.edgeColor);
                   if (fixes) PatternFix(frill.edgePattern);
                   Reveal(frill.drawn, 1, edit);
               })) {
    } else if (t.part >= 43 && t.part <= 47) {
        SeriesStyleType* style = StyleOf(spec, t);
        if (style == nullptr) return;
        // Parts 43 and 44 are drawn with a line, 45 and 46 have an edge around a face, and 47 is
        // the note, which has its own set of fields in the same style record. Only the note has a
        // drawn flag here to reveal.
        if (t.part <= 44) {
            pick(style->linePattern, style->lineWeight, style->lineColor);
        } else if (t.part <= 46) {
            pick(style->edgePattern, style->edgeWeight, style->edgeColor);
            if (fixes) PatternFix(style->edgePattern);
        } else {
            pick(style->noteEdgePattern, style->noteEdgeWeight, style->noteEdgeColor);
            if (fixes) PatternFix(style->noteEdgePattern);
            Reveal(style->noteDrawn, True, edit);
        }
    }
}

}  // namespace

BarEdit applyEdgeStyle(GraphSpecType& spec, const BarTarget& t, std::optional<int> code) {
    BarEdit edit;
    ApplyEdge(spec, t, EdgeField::Pattern, code, edit);
    return edit;
}

BarEdit applyEdgeWeight(GraphSpecType& spec, const BarTarget& t, std::optional<int> code) {
    BarEdit edit;
    ApplyEdge(spec, t, EdgeField::Weight, code, edit);
    return edit;
}

BarEdit applyEdgeColor(GraphSpecType& spec, const BarTarget& t,
                       std::optional<std::int32_t> colour) {
    BarEdit edit;
    ApplyEdge(spec, t, EdgeField::Color, colour, edit);
    return edit;
}

BarEdit applyMarkerSymbol(GraphSpecType& spec, const BarTarget& t, int code) {
    if (t.part == 43) {
        if (SeriesStyleType* style = StyleOf(spec, t))
            style->markerSymbol = static_cast<std::int16_t>(code);
    }
    return {};
}

BarEdit applyMarkerSize(GraphSpecType& spec, const BarTarget& t, std::int16_t n) {
    BarEdit edit;
    if (t.part == 40) {
        // The default is the last level for marker sizes, so zero or less cannot mean "inherit".
        // The value is refused, the record stays as it was, and refresh is switched off for the
        // caller.
        if (n <= 0) {
            edit.refresh = false;
            return edit;
        }
        spec.data.markerHeightDefault = n;
    }
    if (t.part == 43) {
        if (SeriesStyleType* style = StyleOf(spec, t)) {
            if (n <= 0)
                style->markerHeight.present = False;
            else
                style->markerHeight = {True, n};
        }
    }
    return edit;
}

// An empty code leaves plain fields unchanged, while the data area (34) and the single grids (37
// to 39) go back to the inherited pattern. Code 0 is stored as it is; unlike a colour change, a
// pattern choice is never turned into solid.
BarEdit applyFacePattern(GraphSpecType& spec, const BarTarget& t, std::optional<int> code) {
    BarEdit edit;
    DataSpecType& data = spec.data;
    if (t.part == 1) {
        Write(spec.legend.facePattern, code);
        Reveal(spec.legend.drawn, 1, edit);
    }
    if (t.part == 2) Write(spec.boxFacePattern, code);
    WithFacedFrill(spec, t, [&](auto& frill) {
        Write(frill.facePattern, code);
        Reveal(frill.drawn, 1, edit);
    });
    if (t.part == 33) {
        Write(data.shadingFacePattern, code);
        Reveal(data.shadingDrawn, 1, edit);
    }
    if (t.part == 34) OptionalWrite(data.backgroundFacePattern, code);
    if (t.part == 35) {
        Write(data.allGrids.facePattern, code);
        Reveal(data.allGrids.drawn, 1, edit);
    }
    if (GridSpecType* grid = GridOf(spec, t.part)) {
        OptionalWrite(grid->facePattern, code);
        Reveal(grid->drawn, 1, edit);
    }
    if (t.part >= 45 && t.part <= 47) {
        if (SeriesStyleType* style = StyleOf(spec, t)) {
            // The note keeps its face in separate fields of the same style record, so the part
            // number has to pick the target. Parts 45 and 46 have no drawn flag in this record and
            // are not revealed.
            Write(t.part == 47 ? style->noteFacePattern : style->facePattern, code);
            if (t.part == 47) Reveal(style->noteDrawn, True, edit);
        }
    }
    return edit;
}

// Stores the face colour and makes sure it can be seen, by giving a face with pattern 0 the
// pattern 1. Parts with plain fields use PatternFix; the data area and the single grids can
// inherit their pattern and need the longer test below.
BarEdit applyFaceColor(GraphSpecType& spec, const BarTarget& t,
                       std::optional<std::int32_t> colour) {
    BarEdit edit;
    DataSpecType& data = spec.data;
    if (t.part == 1) {
        Write(spec.legend.faceColor, colour);
        PatternFix(spec.legend.facePattern);
        Reveal(spec.legend.drawn, 1, edit);
    }
    if (t.part == 2) {
        Write(spec.boxFaceColor, colour);
        PatternFix(spec.boxFacePattern);
    }
    WithFacedFrill(spec, t, [&](auto& frill) {
        Write(frill.faceColor, colour);
        PatternFix(frill.facePattern);
        Reveal(frill.drawn, 1, edit);
    });
    if (t.part == 34) {
        OptionalWrite(data.backgroundFaceColor, colour);
        // The test uses the pattern in effect, because a zero may come from the graph's box. With
        // no own pattern and a box pattern of 0, a new colour gives the data area its own pattern
        // 1 and leaves the box as it was. Returning to "Default" changes no pattern.
        if (colour && OwnOr(data.backgroundFacePattern, spec.boxFacePattern) == 0)
            data.backgroundFacePattern = {True, 1};
    }
    if (t.part == 35) {
        Write(data.allGrids.faceColor, colour);
        PatternFix(data.allGrids.facePattern);
        Reveal(data.allGrids.drawn, 1, edit);
    }
    if (GridSpecType* grid = GridOf(spec, t.part)) {
        OptionalWrite(grid->faceColor, colour);
        // The same rule with allGrids as the source: only this grid gets pattern 1, so the other
        // grids keep the common pattern.
        if (colour && OwnOr(grid->facePattern, data.allGrids.facePattern) == 0)
            grid->facePattern = {True, 1};
        Reveal(grid->drawn, 1, edit);
    }
    if (t.part >= 45 && t.part <= 47) {
        if (SeriesStyleType* style = StyleOf(spec, t)) {
            if (t.part == 47) {
                Write(style->noteFaceColor, colour);
                PatternFix(style->noteFacePattern);
                Reveal(style->noteDrawn, True, edit);
            } else {
                Write(style->faceColor, colour);
                PatternFix(style->facePattern);
            }
        }
    }
    return edit;
}

BarEdit applyShadowStyle(GraphSpecType& spec, const BarTarget& t, int code) {
    BarEdit edit;
    // Only messages and boxes have a shadow, so other parts return before the lookup. The type
    // test inside is for the compiler, as the callback is also built for lines and circles.
    if (t.part != 27 && t.part != 29) return edit;
    WithFrill(spec, t, [&](auto& frill) {
        using Frill = std::decay_t<decltype(frill)>;
        if constexpr (std::is_same_v<Frill, TextFrillType> || std::is_same_v<Frill, BoxFrillType>) {
            frill.shadowPosition = static_cast<std::int16_t>(code);
            Reveal(frill.drawn, 1, edit);
        }
    });
    return edit;
}

BarEdit applyShadowDistance(GraphSpecType& spec, const BarTarget& t, int code) {
    BarEdit edit;
    if (t.part != 27 && t.part != 29) return edit;
    WithFrill(spec, t, [&](auto& frill) {
        using Frill = std::decay_t<decltype(frill)>;
        if constexpr (std::is_same_v<Frill, TextFrillType> || std::is_same_v<Frill, BoxFrillType>) {
            frill.shadowDistance = static_cast<std::int16_t>(code);
            // A distance means nothing without a shadow, so position 0, no shadow, becomes 1 when
            // a distance is given. A position already chosen is kept: position 3 stays 3.
            if (frill.shadowPosition == 0) frill.shadowPosition = 1;
            Reveal(frill.drawn, 1, edit);
        }
    });
    return edit;
}

}  // namespace quorin::chart
