/*
 * Turns a graph record into plain text with one "path = value" line per stored value, so that two
 * records can be compared line by line. dumpGraphSpec walks the record in a fixed order and hands
 * each member to a Dump object, whose helpers for fonts, dates, titles and axes extend the path
 * and end in a few basic writers. Everything is appended to one stream, so the order of calls is
 * the order of lines. Lists write their count first and then only the entries within both the
 * count and the array limit; entries beyond the count leave no trace.
 */
#include "graph/editor/spec/graph_dump.h"

#include <cstdio>
#include <sstream>

namespace quorin::chart {
namespace {

// Collects the lines of one dump. Each writer takes the full path of its value, and the composite
// ones add a suffix such as ".font" and pass it on, so no current path has to be kept between
// calls. Nothing is ever removed from the stream, so a fresh object is needed for each record.
class Dump {
  public:
    std::string text() const { return out_.str(); }

    // Flags, codes, counts and sizes all come through here and are widened to long, so a flag
    // shows as its stored number rather than as a word.
    void i(const std::string& path, long v) { out_ << path << " = " << v << '\n'; }
    void c(const std::string& path, std::int32_t v) {
        char buf[16];
        // Pads to at least six digits, so 255 gives 0x0000FF. The cast lets a negative value print
        // as its full bit pattern: -1 gives 0xFFFFFFFF, which still fits the buffer.
        std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(v));
        out_ << path << " = " << buf << '\n';
    }
    void f(const std::string& path, float v) {
        char buf[32];
        // Nine significant digits are enough to tell any two different floats apart, so unequal
        // values never dump alike. The price is that 0.2f shows as 0.200000003, while 8.5 stays
        // 8.5.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
        out_ << path << " = " << buf << '\n';
    }
    void s(const std::string& path, const std::string& v) {
        out_ << path << " = \"";
        for (const char ch : v) {
            // Where char is signed, bytes from 0x80 up are negative and would pass the test for
            // control characters below. As unsigned values they are written unchanged.
            const auto u = static_cast<unsigned char>(ch);
            // Escaping the quote and the backslash keeps the closing quote unmistakable and keeps
            // a real backslash distinct from the start of an escape.
            if (ch == '"' || ch == '\\') {
                out_ << '\\' << ch;
            } else if (u < 0x20 || u == 0x7F) {
                char buf[8];
                // Control characters become visible codes, so a message holding CR LF shows
                // \x0D\x0A and still takes a single line. Four characters and the terminator fit
                // the buffer.
                std::snprintf(buf, sizeof buf, "\\x%02X", u);
                out_ << buf;
            } else {
                out_ << ch;
            }
        }
        out_ << "\"\n";
    }
    // An absent date still shows its stored parts, in parentheses, so a leftover value under a
    // cleared flag is visible when dumps are compared: "2001/3/1" when set, "absent (2001/3/1)"
    // when not.
    void date(const std::string& p, const DateSpec& d) {
        out_ << p << " = ";
        if (isSet(d.present))
            out_ << d.year << '/' << d.period << '/' << d.day << '\n';
        else
            out_ << "absent (" << d.year << '/' << d.period << '/' << d.day << ")\n";
    }
    // The overloads share one form: the value is printed either way, with "absent " before it when
    // the flag is off. A default major count of {False, 2} therefore reads "absent 2", which
    // differs from both a set 2 and an absent 0.
    void opt(const std::string& p, const OptionalIntType& o) {
        out_ << p << " = " << (isSet(o.present) ? "" : "absent ") << o.value << '\n';
    }
    // Formats the colour itself instead of calling c, because c writes a complete line and leaves
    // no place for the "absent " mark.
    void opt(const std::string& p, const OptionalColorType& o) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(o.color));
        out_ << p << " = " << (isSet(o.present) ? "" : "absent ") << buf << '\n';
    }
    void opt(const std::string& p, const OptionalSingleType& o) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(o.value));
        out_ << p << " = " << (isSet(o.present) ? "" : "absent ") << buf << '\n';
    }
    // Unlike the other overloads this writes two lines, the flag and the text, so that the text
    // goes through the escaping in s.
    void opt(const std::string& p, const OptionalTextType& o) {
        i(p + ".present", o.present);
        s(p + ".text", o.text);
    }
    // The name and styles are written whatever the flag says. A title font that only inherits the
    // graph's face shows that name next to a cleared present flag.
    void font(const std::string& p, const FontSpecType& f) {
        i(p + ".present", f.present);
        s(p + ".name", f.name);
        i(p + ".bold", f.bold);
        i(p + ".italic", f.italic);
        i(p + ".underline", f.underline);
    }
    // A point can hold a date, axis values and window positions side by side. All are written,
    // with the unset ones marked absent, so the dump also shows which kind of position is in use.
    void point(const std::string& p, const AnchorPointType& a) {
        date(p + ".date", a.date);
        opt(p + ".xValue", a.xValue);
        opt(p + ".yValue", a.yValue);
        opt(p + ".xWindow", a.xWindow);
        opt(p + ".yWindow", a.yWindow);
    }
    void title(const std::string& p, const TitleSpecType& t) {
        s(p + ".text", t.text);
        i(p + ".justify", t.justify);
        c(p + ".color", t.color);
        i(p + ".size", t.size);
        font(p + ".font", t.font);
    }
    // Axis titles need their own routine: their colour and size each have a separate "set" flag,
    // and they have no justification.
    void axisTitle(const std::string& p, const AxisTitleType& t) {
        s(p + ".text", t.text);
        i(p + ".colorSet", t.colorSet);
        c(p + ".color", t.color);
        i(p + ".sizeSet", t.sizeSet);
        i(p + ".size", t.size);
        font(p + ".font", t.font);
    }
    // The path is a stem, not a finished name: ".userTick" yields ".userTickCount" and then
    // ".userTick[0]", ".userTick[1]" and so on.
    void ticks(const std::string& p, int count, const std::array<float, MaxUserTicks>& v) {
        i(p + "Count", count);
        // The count above is printed as stored, even when it is larger than the table, while the
        // loop stops at MaxUserTicks. A zero or negative count writes no entries.
        for (int k = 0; k < count && k < MaxUserTicks; ++k)
            f(p + "[" + std::to_string(k) + "]", v[static_cast<std::size_t>(k)]);
    }
    void grid(const std::string& p, const GridSpecType& g) {
        i(p + ".drawn", g.drawn);
        opt(p + ".pattern", g.pattern);
        opt(p + ".weight", g.weight);
        opt(p + ".color", g.color);
        opt(p + ".overlay", g.overlay);
        opt(p + ".facePattern", g.facePattern);
        opt(p + ".faceColor", g.faceColor);
        opt(p + ".boxes", g.boxes);
    }
    void yAxis(const std::string& p, const GraphYAxis& a);
    void style(const std::string& p, const SeriesStyleType& st);
    void message(const std::string& p, const TextFrillType& m);

  private:
    // Hexadecimal and float values are formatted with snprintf before they get here, so the stream
    // keeps its default settings. A manipulator such as std::hex would stick and change the
    // integers written after it.
    std::ostringstream out_;
};

// Serves both the left and the right axis; only the path passed in tells their lines apart.
void Dump::yAxis(const std::string& p, const GraphYAxis& a) {
    i(p + ".noGroupMode", a.noGroupMode);
    axisTitle(p + ".title", a.title);
    i(p + ".lineDrawn", a.lineDrawn);
    opt(p + ".linePattern", a.linePattern);
    opt(p + ".lineWeight", a.lineWeight);
    opt(p + ".lineColor", a.lineColor);
    opt(p + ".start", a.start);
    opt(p + ".end", a.end);
    i(p + ".axisScaling", a.axisScaling);
    i(p + ".reverse", a.reverse);
    i(p + ".ticksDrawn", a.ticksDrawn);
    opt(p + ".tickWeight", a.tickWeight);
    opt(p + ".tickColor", a.tickColor);
    i(p + ".regularTicks", a.regularTicks);
    // The y axis holds its tick counts as separate flags and numbers, so they take two lines each,
    // whereas the x axis writes the same facts as one optional value. The two axes' dumps
    // therefore don't match line for line here.
    i(p + ".majorCountSet", a.majorCountSet);
    i(p + ".majorCount", a.majorCount);
    opt(p + ".majorSize", a.majorSize);
    i(p + ".minorDrawn", a.minorDrawn);
    i(p + ".minorCount", a.minorCount);
    opt(p + ".minorSize", a.minorSize);
    i(p + ".labelsDrawn", a.labelsDrawn);
    opt(p + ".labelSize", a.labelSize);
    font(p + ".labelFont", a.labelFont);
    opt(p + ".labelColor", a.labelColor);
    opt(p + ".labelWidth", a.labelWidth);
    opt(p + ".labelDecimals", a.labelDecimals);
    opt(p + ".modifier", a.modifier);
    i(p + ".modifierSuffix", a.modifierSuffix);
    i(p + ".modifyFirstOnly", a.modifyFirstOnly);
    ticks(p + ".userTick", a.userTickCount, a.userTicks);
}

// Marker height and note text colour are optional and may read "absent"; the other sizes and
// colours of a style are plain values and always count as given.
void Dump::style(const std::string& p, const SeriesStyleType& st) {
    i(p + ".linePattern", st.linePattern);
    i(p + ".lineWeight", st.lineWeight);
    c(p + ".lineColor", st.lineColor);
    i(p + ".markerSymbol", st.markerSymbol);
    opt(p + ".markerHeight", st.markerHeight);
    i(p + ".edgePattern", st.edgePattern);
    i(p + ".edgeWeight", st.edgeWeight);
    c(p + ".edgeColor", st.edgeColor);
    i(p + ".facePattern", st.facePattern);
    c(p + ".faceColor", st.faceColor);
    i(p + ".noteDrawn", st.noteDrawn);
    i(p + ".notePosition", st.notePosition);
    opt(p + ".noteTextColor", st.noteTextColor);
    i(p + ".noteTextSize", st.noteTextSize);
    font(p + ".noteFont", st.noteFont);
    i(p + ".noteDecimals", st.noteDecimals);
    s(p + ".notePrefix", st.notePrefix);
    s(p + ".noteSuffix", st.noteSuffix);
    i(p + ".noteAffixFirst", st.noteAffixFirst);
    i(p + ".noteEdgePattern", st.noteEdgePattern);
    i(p + ".noteEdgeWeight", st.noteEdgeWeight);
    c(p + ".noteEdgeColor", st.noteEdgeColor);
    i(p + ".noteFacePattern", st.noteFacePattern);
    c(p + ".noteFaceColor", st.noteFaceColor);
}

// The text's own colour, size and font are written by title under ".text", apart from the colours
// of the message's edge and face.
void Dump::message(const std::string& p, const TextFrillType& m) {
    i(p + ".drawn", m.drawn);
    title(p + ".text", m.text);
    i(p + ".refPointSet", m.refPointSet);
    i(p + ".refPoint", m.refPoint);
    i(p + ".placement", m.placement);
    // The anchor places the message and the pointer has a point of its own, so the same five lines
    // appear twice in a message, under ".anchor" and ".pointer".
    point(p + ".anchor", m.anchor);
    i(p + ".edgePattern", m.edgePattern);
    i(p + ".edgeWeight", m.edgeWeight);
    c(p + ".edgeColor", m.edgeColor);
    i(p + ".facePattern", m.facePattern);
    c(p + ".faceColor", m.faceColor);
    i(p + ".shadowPosition", m.shadowPosition);
    i(p + ".shadowDistance", m.shadowDistance);
    i(p + ".pointerDrawn", m.pointerDrawn);
    i(p + ".pointerOrigin", m.pointerOrigin);
    i(p + ".pointerPlacement", m.pointerPlacement);
    point(p + ".pointer", m.pointer);
}

// Builds the path of a list entry, such as "data.series[0]", in the same bracket form that ticks
// uses. The index is the array index, so it starts at 0.
std::string at(const std::string& p, int k) {
    return p + "[" + std::to_string(k) + "]";
}

}  // namespace

// Reads the record without changing it. The members are listed by hand, so a new member of the
// record stays out of the dump until a line is added here. Members that the graph defaults leave
// alone, such as legend.perLine, are written too; two records given the same defaults can still
// differ there if they held different values before.
std::string dumpGraphSpec(const GraphSpecType& spec) {
    Dump d;
    d.s("description", spec.description);
    d.font("font", spec.font);
    d.i("useOwnRange", spec.useOwnRange);
    d.date("fromDate", spec.fromDate);
    d.date("toDate", spec.toDate);
    d.i("frequency", spec.frequency);
    d.opt("pictureFile", spec.pictureFile);
    d.f("sizeMultiplier", spec.sizeMultiplier);

    const LegendType& lg = spec.legend;
    d.i("legend.drawn", lg.drawn);
    d.i("legend.automaticPlacement", lg.automaticPlacement);
    d.i("legend.justify", lg.justify);
    // The reference point is written whether or not its flag is set, as are the other plain values
    // that have a flag beside them.
    d.i("legend.refPointSet", lg.refPointSet);
    d.i("legend.refPoint", lg.refPoint);
    d.i("legend.placement", lg.placement);
    d.point("legend.position", lg.position);
    d.i("legend.reverseOrder", lg.reverseOrder);
    d.i("legend.perLineSet", lg.perLineSet);
    d.i("legend.perLine", lg.perLine);
    d.i("legend.iconSize", lg.iconSize);
    d.i("legend.uniformColor", lg.uniformColor);
    d.c("legend.textColor", lg.textColor);
    d.i("legend.textSize", lg.textSize);
    d.font("legend.font", lg.font);
    d.i("legend.edgePattern", lg.edgePattern);
    d.i("legend.edgeWeight", lg.edgeWeight);
    d.c("legend.edgeColor", lg.edgeColor);
    d.i("legend.facePattern", lg.facePattern);
    d.c("legend.faceColor", lg.faceColor);

    d.f("width", spec.width);
    d.f("height", spec.height);
    d.i("boxEdgePattern", spec.boxEdgePattern);
    d.i("boxEdgeWeight", spec.boxEdgeWeight);
    d.c("boxEdgeColor", spec.boxEdgeColor);
    d.i("boxFacePattern", spec.boxFacePattern);
    d.c("boxFaceColor", spec.boxFaceColor);
    d.title("titles.title", spec.titles.title);
    d.title("titles.subtitle", spec.titles.subtitle);
    d.title("titles.footnote", spec.titles.footnote);

    // Settings common to all axes come first, then the x axis, then the pair of y axes, each with
    // a longer path.
    const AxesType& axes = spec.axes;
    d.i("axes.linePattern", axes.linePattern);
    d.i("axes.lineWeight", axes.lineWeight);
    d.c("axes.lineColor", axes.lineColor);
    d.i("axes.axesFlag", axes.axesFlag);
    d.opt("axes.tickWeight", axes.tickWeight);
    d.opt("axes.tickColor", axes.tickColor);
    d.i("axes.majorTickSize", axes.majorTickSize);
    d.i("axes.minorTickSize", axes.minorTickSize);
    d.opt("axes.labelSize", axes.labelSize);
    d.font("axes.labelFont", axes.labelFont);
    d.opt("axes.labelColor", axes.labelColor);

    const GraphXBAxis& x = axes.xAxis;
    const std::string xp = "axes.xAxis";
    d.axisTitle(xp + ".title", x.title);
    d.i(xp + ".lineDrawn", x.lineDrawn);
    d.opt(xp + ".linePattern", x.linePattern);
    d.opt(xp + ".lineWeight", x.lineWeight);
    d.opt(xp + ".lineColor", x.lineColor);
    d.date(xp + ".fromDate", x.fromDate);
    d.date(xp + ".toDate", x.toDate);
    d.i(xp + ".omitWeekends", x.omitWeekends);
    d.opt(xp + ".start", x.start);
    d.opt(xp + ".end", x.end);
    d.i(xp + ".axisScaling", x.axisScaling);
    d.i(xp + ".ticksDrawn", x.ticksDrawn);
    d.opt(xp + ".tickWeight", x.tickWeight);
    d.opt(xp + ".tickColor", x.tickColor);
    d.i(xp + ".markPlacement", x.markPlacement);
    d.i(xp + ".tickAtOrigin", x.tickAtOrigin);
    d.i(xp + ".placeMajor", x.placeMajor);
    d.opt(xp + ".majorSize", x.majorSize);
    d.i(xp + ".placeMinor", x.placeMinor);
    d.opt(xp + ".minorSize", x.minorSize);
    d.i(xp + ".staggerLabels", x.staggerLabels);
    d.opt(xp + ".labelSize", x.labelSize);
    d.font(xp + ".labelFont", x.labelFont);
    d.opt(xp + ".labelColor", x.labelColor);
    d.i(xp + ".dataPlacement", x.dataPlacement);
    d.i(xp + ".majorFrequency", x.majorFrequency);
    d.i(xp + ".minorFrequency", x.minorFrequency);
    d.i(xp + ".omitUnlabelled", x.omitUnlabelled);
    d.i(xp + ".labelPlacement", x.labelPlacement);
    d.i(xp + ".labelEvery", x.labelEvery);
    d.i(xp + ".labelStart", x.labelStart);
    d.i(xp + ".labelFormat", x.labelFormat);
    d.s(xp + ".dateFormat", x.dateFormat);
    d.s(xp + ".textLabels", x.textLabels);
    d.i(xp + ".regularTicks", x.regularTicks);
    // Counts on this axis are optional values, so one line holds both the flag and the number.
    d.opt(xp + ".majorCount", x.majorCount);
    d.opt(xp + ".minorCount", x.minorCount);
    d.i(xp + ".labelsDrawn", x.labelsDrawn);
    d.opt(xp + ".labelWidth", x.labelWidth);
    d.opt(xp + ".labelDecimals", x.labelDecimals);
    d.ticks(xp + ".userTick", x.userTickCount, x.userTicks);
    d.i(xp + ".topLineDrawn", x.topLineDrawn);
    d.opt(xp + ".topLinePattern", x.topLinePattern);
    d.opt(xp + ".topLineWeight", x.topLineWeight);
    d.opt(xp + ".topLineColor", x.topLineColor);

    const GraphYAxes& ys = axes.yAxes;
    d.i("axes.yAxes.titleLocation", ys.titleLocation);
    d.i("axes.yAxes.ticksDrawn", ys.ticksDrawn);
    d.i("axes.yAxes.markPlacement", ys.markPlacement);
    d.i("axes.yAxes.tickAtOrigin", ys.tickAtOrigin);
    // One routine writes both axes, so in a new graph, where the right axis is a copy of the left,
    // the two blocks differ only in their path.
    d.yAxis("axes.yAxes.left", ys.left);
    d.yAxis("axes.yAxes.right", ys.right);
    d.i("axes.yAxes.rightLabelsRight", ys.rightLabelsRight);

    const DataSpecType& data = spec.data;
    d.i("data.markerHeightDefault", data.markerHeightDefault);
    d.i("data.ignoreMissing", data.ignoreMissing);
    d.f("data.barGap", data.barGap);
    d.f("data.barRoot", data.barRoot);
    d.opt("data.backgroundFacePattern", data.backgroundFacePattern);
    d.opt("data.backgroundFaceColor", data.backgroundFaceColor);
    d.i("data.areaStartY", data.areaStartY);
    d.i("data.areaStartX", data.areaStartX);
    d.i("data.areaEndY", data.areaEndY);
    d.i("data.areaEndX", data.areaEndX);
    d.opt("data.crossLine.leftY", data.crossLine.leftY);
    d.opt("data.crossLine.rightY", data.crossLine.rightY);
    d.i("data.crossLine.drawn", data.crossLine.drawn);
    d.i("data.crossLine.pattern", data.crossLine.pattern);
    d.i("data.crossLine.weight", data.crossLine.weight);
    d.c("data.crossLine.color", data.crossLine.color);
    d.i("data.shadingDrawn", data.shadingDrawn);
    d.i("data.shadingMode", data.shadingMode);
    d.i("data.shadeFromGroup", data.shadeFromGroup);
    d.i("data.shadeFromSeries", data.shadeFromSeries);
    d.i("data.shadeToGroup", data.shadeToGroup);
    d.i("data.shadeToSeries", data.shadeToSeries);
    d.i("data.shadingFacePattern", data.shadingFacePattern);
    // The style shared by all grids has plain members and is written out here, while the three
    // single grids hold optional members and go through grid. An "absent" line there means that
    // grid sets no value of its own.
    const GridStyleType& all = data.allGrids;
    d.i("data.allGrids.drawn", all.drawn);
    d.i("data.allGrids.pattern", all.pattern);
    d.i("data.allGrids.weight", all.weight);
    d.c("data.allGrids.color", all.color);
    d.i("data.allGrids.linesOverData", all.linesOverData);
    d.i("data.allGrids.facePattern", all.facePattern);
    d.c("data.allGrids.faceColor", all.faceColor);
    d.i("data.allGrids.oddBoxes", all.oddBoxes);
    d.grid("data.leftYGrid", data.leftYGrid);
    d.grid("data.rightYGrid", data.rightYGrid);
    d.grid("data.xGrid", data.xGrid);
    d.i("data.xAxisIsSeries", data.xAxisIsSeries);
    d.i("data.seriesGroupCount", data.seriesGroupCount);
    // The loop includes the count itself because group 0, the x axis, is not counted: a count of 1
    // writes groups 0 and 1. The second test keeps a count that is too large from reading past the
    // array.
    for (int k = 0; k <= data.seriesGroupCount && k < MaxSeriesGroups; ++k) {
        const SeriesGroupType& g = data.seriesGroups[static_cast<std::size_t>(k)];
        d.s(at("data.seriesGroups", k) + ".name", g.name);
        d.i(at("data.seriesGroups", k) + ".first", g.first);
        d.i(at("data.seriesGroups", k) + ".count", g.count);
    }
    d.i("data.seriesCount", data.seriesCount);
    // Series lie in one flat list, and the groups above refer to it by first index and count. Here
    // the count is the true number of entries, so the loop stops before it.
    for (int k = 0; k < data.seriesCount && k < MaxSeries; ++k) {
        const SeriesSpecType& s = data.series[static_cast<std::size_t>(k)];
        d.i(at("data.series", k) + ".drawn", s.drawn);
        d.s(at("data.series", k) + ".expression", s.expression);
        d.s(at("data.series", k) + ".caption", s.caption);
    }
    d.i("data.plotGroupCount", data.plotGroupCount);
    // Plot groups start at 0 without a special first entry, so series group 1 above corresponds to
    // plotGroups[0] here.
    for (int k = 0; k < data.plotGroupCount && k < MaxPlotGroups; ++k) {
        const PlotGroupType& g = data.plotGroups[static_cast<std::size_t>(k)];
        const std::string p = at("data.plotGroups", k);
        d.i(p + ".kind", g.kind);
        d.i(p + ".lineKind", g.lineKind);
        d.i(p + ".withMarkers", g.withMarkers);
        d.i(p + ".barKind", g.barKind);
        d.i(p + ".threeD", g.threeD);
        d.i(p + ".rightAxis", g.rightAxis);
        d.i(p + ".firstStyle", g.firstStyle);
        // This is the number of styles belonging to one plot group, starting at its firstStyle;
        // data.styleCount below is the length of the whole style list.
        d.i(p + ".styleCount", g.styleCount);
    }
    d.i("data.styleCount", data.styleCount);
    for (int k = 0; k < data.styleCount && k < MaxStyles; ++k)
        d.style(at("data.styles", k), data.styles[static_cast<std::size_t>(k)]);

    // The four kinds of frills follow one pattern, a count and then the entries. A new graph has
    // no frills and so writes just four count lines.
    const FrillsType& f = spec.frills;
    d.i("frills.messageCount", f.messageCount);
    for (int k = 0; k < f.messageCount && k < MaxMessages; ++k)
        d.message(at("frills.messages", k), f.messages[static_cast<std::size_t>(k)]);
    d.i("frills.lineCount", f.lineCount);
    // Lines, boxes and circles share the limit MaxFrills, while messages have their own,
    // MaxMessages.
    for (int k = 0; k < f.lineCount && k < MaxFrills; ++k) {
        const LineFrillType& l = f.lines[static_cast<std::size_t>(k)];
        const std::string p = at("frills.lines", k);
        d.i(p + ".drawn", l.drawn);
        d.i(p + ".placement", l.placement);
        d.point(p + ".start", l.start);
        d.point(p + ".end", l.end);
        d.c(p + ".color", l.color);
        d.i(p + ".pattern", l.pattern);
        d.i(p + ".weight", l.weight);
        d.i(p + ".order", l.order);
    }
    d.i("frills.boxCount", f.boxCount);
    for (int k = 0; k < f.boxCount && k < MaxFrills; ++k) {
        const BoxFrillType& b = f.boxes[static_cast<std::size_t>(k)];
        const std::string p = at("frills.boxes", k);
        d.i(p + ".drawn", b.drawn);
        d.i(p + ".placement", b.placement);
        // A box is given by two corner points, each with its own date, values and window
        // positions, so the corners can be placed in different ways.
        d.point(p + ".corner1", b.corner1);
        d.point(p + ".corner2", b.corner2);
        d.i(p + ".edgePattern", b.edgePattern);
        d.i(p + ".edgeWeight", b.edgeWeight);
        d.c(p + ".edgeColor", b.edgeColor);
        d.i(p + ".facePattern", b.facePattern);
        d.c(p + ".faceColor", b.faceColor);
        d.i(p + ".shadowPosition", b.shadowPosition);
        d.i(p + ".shadowDistance", b.shadowDistance);
        d.i(p + ".order", b.order);
    }
    d.i("frills.circleCount", f.circleCount);
    // Circles are described by two corners just like boxes, but they have no shadow lines.
    for (int k = 0; k < f.circleCount && k < MaxFrills; ++k) {
        const CircleFrillType& c = f.circles[static_cast<std::size_t>(k)];
        const std::string p = at("frills.circles", k);
        d.i(p + ".drawn", c.drawn);
        d.i(p + ".placement", c.placement);
        d.point(p + ".corner1", c.corner1);
        d.point(p + ".corner2", c.corner2);
        d.i(p + ".edgePattern", c.edgePattern);
        d.i(p + ".edgeWeight", c.edgeWeight);
        d.c(p + ".edgeColor", c.edgeColor);
        d.i(p + ".facePattern", c.facePattern);
        d.c(p + ".faceColor", c.faceColor);
        d.i(p + ".order", c.order);
    }
    // The returned text ends with a line break, since each writer closes its own line.
    return d.text();
}

}  // namespace quorin::chart
