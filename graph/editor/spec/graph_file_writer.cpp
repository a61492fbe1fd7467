// writeGraphFile: the record as items 1 to 229 of format "2.00", minor version 15. What the
// format cannot hold (a text over 255 characters, a byte item outside 0 to 255, more than 20
// messages that need slot A, more than 18 frill records) refuses the whole write with a text
// that names it, so that the file stays as it was. The comments of Encode number the items
// in file order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "graph/editor/spec/graph_file.h"
#include "graph/renderer/file/gra_file_writer.h"
#include "platform/profile/file_replace.h"

namespace quorin::chart {
namespace {

constexpr float NotSetSingle = 1.0E+15f;
constexpr std::int16_t NotSet16 = 0x7FFF;
constexpr int SlotAPlaces = 20;
constexpr int SlotBPlaces = 30;

struct StoredPoint {
    DateSpec date;
    OptionalSingleType y;
    OptionalSingleType x;
};

// Only the coordinates the owner's placement uses are stored.
StoredPoint storedPoint(const AnchorPointType& p, std::int16_t placement) {
    StoredPoint s;
    if (placement != 0) {
        s.y = p.yWindow;
        s.x = p.xWindow;
    } else {
        s.date = p.date;
        s.y = p.yValue;
        if (!isSet(p.date.present)) s.x = p.xValue;
    }
    return s;
}

char markerChar(std::int16_t symbol) {
    static constexpr std::string_view chars = "+*x.TSCDtscd";
    if (symbol >= 0 && symbol < static_cast<int>(chars.size()))
        return chars[static_cast<std::size_t>(symbol)];
    return ' ';
}

std::uint8_t frequencyCode(std::int16_t index) {
    static constexpr std::uint8_t codes[] = {0, 2, 4, 7, 8, 5, 6, 1, 3};
    return index >= 0 && index < 9 ? codes[index] : 0;
}

std::int16_t graphFrequencyCode(std::int16_t index) {
    if (index >= 0 && index <= 4) return static_cast<std::int16_t>(index + 1);
    if (index >= 5 && index <= 8) return static_cast<std::int16_t>(index + 2);
    return 1;
}

std::uint8_t shadingCode(std::int16_t mode) {
    static constexpr std::uint8_t codes[] = {5, 2, 0, 4, 3, 1};
    return mode >= 0 && mode < 6 ? codes[mode] : 0;
}

bool needsSlotA(const TextFrillType& m) {
    return m.text.justify != 0 || isSet(m.pointerDrawn);
}

class Encoder {
  public:
    explicit Encoder(const GraphSpecType& spec) : spec_(spec) {}

    void Encode();
    const std::string& refused() const { return refused_; }
    std::vector<std::uint8_t> take() { return w_.Take(); }

  private:
    void refuse(const std::string& what) {
        if (refused_.empty()) refused_ = what;
    }
    void byte(int value, const char* what) {
        if (value < 0 || value > 255)
            refuse(std::string(what) + " is " + std::to_string(value) +
                   "; a graph file holds 0 to 255 there");
        w_.Byte(static_cast<std::uint8_t>(value));
    }
    void flag(std::int16_t value) { w_.Byte(value ? 1 : 0); }
    void int16(std::int16_t value) { w_.Int16(value); }
    void colour(std::int32_t value) { w_.Int32(value); }
    void single(float value) { w_.Single(value); }
    void string(const std::string& text, const char* what) {
        if (text.size() > 255)
            refuse(std::string(what) + " has " + std::to_string(text.size()) +
                   " characters; a graph file holds at most 255");
        w_.CountedString(text);
    }
    void zeros(std::size_t n) { w_.Zeros(n); }
    void optByte(const OptionalIntType& o, const char* what) {
        if (isSet(o.present))
            byte(o.value, what);
        else
            w_.Byte(255);
    }
    void optInt16(const OptionalIntType& o) { int16(isSet(o.present) ? o.value : NotSet16); }
    void optInt16(std::int16_t present, std::int16_t value) {
        int16(isSet(present) ? value : NotSet16);
    }
    void optFlag(const OptionalIntType& o) { w_.Byte(isSet(o.present) ? (o.value ? 1 : 0) : 255); }
    void optColour(std::int16_t present, std::int32_t value) {
        int16(isSet(present) ? 1 : 0);
        colour(value);
    }
    void optColour(const OptionalColorType& o) { optColour(o.present, o.color); }
    void optSingle(const OptionalSingleType& o) {
        single(isSet(o.present) ? o.value : NotSetSingle);
    }
    void date(const DateSpec& d) {
        if (isSet(d.present)) {
            int16(static_cast<std::int16_t>(d.year - 1900));
            int16(d.period);
            int16(d.day);
        } else {
            zeros(6);
        }
    }
    void font(const FontSpecType& f, const char* what) {
        flag(f.present);
        string(f.name, what);
        flag(f.bold);
        flag(f.italic);
        flag(f.underline);
    }
    void referenceCode(std::int16_t set, std::int16_t index, const char* what) {
        byte(isSet(set) ? index + 2 : 1, what);
    }
    void referenceCode16(std::int16_t set, std::int16_t index) {
        int16(isSet(set) ? static_cast<std::int16_t>(index + 2) : 1);
    }
    void tickCode(std::int16_t drawn, std::int16_t placement, std::int16_t first) {
        if (!isSet(drawn))
            w_.Byte(2);
        else if (placement == 0)
            w_.Byte(isSet(first) ? 0 : 3);
        else
            w_.Byte(isSet(first) ? 1 : 4);
    }
    // The record keeps a modifier the user typed even while it is switched off; the file
    // gets the empty text for it.
    void modifierCode(const GraphYAxis& axis) {
        std::string s = axis.modifier.present == True ? axis.modifier.text : std::string();
        if (isSet(axis.modifierSuffix)) s = "." + s;
        if (isSet(axis.modifyFirstOnly)) s = s.substr(0, 3) + "^";
        w_.FixedText(s);
    }
    void title(const TitleSpecType& t, const char* what) {
        zeros(1);
        flag(t.justify);
        string(t.text, what);
        font(t.font, what);
        optColour(True, t.color);
        int16(t.size);
    }
    void grid(const GridSpecType& g) {
        flag(g.drawn);
        optColour(g.color);
        optByte(g.pattern, "A grid's line pattern");
        optByte(g.weight, "A grid's line weight");
        optFlag(g.overlay);
        optColour(g.faceColor);
        optByte(g.facePattern, "A grid's face pattern");
        optFlag(g.boxes);
    }
    void axisStyles(const OptionalColorType& lineColor, const OptionalIntType& linePattern,
                    const OptionalIntType& lineWeight);
    void yAxisLabels(const GraphYAxis& a);
    void messageSlotA(const TextFrillType& m);
    void messageSlotB(const TextFrillType& m);
    void messages();
    void frillRecord(int kind, std::int16_t drawn, const StoredPoint& p1, const StoredPoint& p2);
    void frills();
    void plotGroups();
    void seriesGroups();

    const GraphSpecType& spec_;
    graph::GraFileWriter w_;
    std::string refused_;
};

void Encoder::yAxisLabels(const GraphYAxis& a) {
    optColour(a.lineColor);
    optByte(a.linePattern, "A Y axis line pattern");
    optByte(a.lineWeight, "A Y axis line weight");
    flag(a.ticksDrawn);
    optColour(a.tickColor);
    zeros(1);
    optByte(a.tickWeight, "A Y axis tick weight");
    optInt16(a.majorSize);
    optInt16(a.minorSize);
    font(a.labelFont, "A Y axis label font");
    optColour(a.labelColor);
    optInt16(a.labelSize);
    font(a.title.font, "A Y axis title font");
    optColour(a.title.colorSet, a.title.color);
    optInt16(a.title.sizeSet, a.title.size);
}

void Encoder::messageSlotA(const TextFrillType& m) {
    const StoredPoint anchor = storedPoint(m.anchor, m.placement);
    const StoredPoint pointer = storedPoint(m.pointer, m.pointerPlacement);
    flag(m.drawn);
    byte(m.edgePattern, "A message's edge pattern");
    colour(m.edgeColor);
    byte(m.edgeWeight, "A message's edge weight");
    byte(m.facePattern, "A message's face pattern");
    colour(m.faceColor);
    byte(m.shadowPosition, "A message's shadow position");
    byte(m.shadowDistance, "A message's shadow distance");
    byte(m.text.justify, "A message's justification");
    date(anchor.date);
    date(pointer.date);
    referenceCode16(m.pointerDrawn, m.pointerOrigin);
    string(newlineToBackslash(m.text.text), "A message text");
    optSingle(anchor.y);
    optSingle(pointer.y);
    optSingle(anchor.x);
    optSingle(pointer.x);
    font(m.text.font, "A message font");
    optColour(True, m.text.color);
    int16(m.text.size);
    referenceCode(m.refPointSet, m.refPoint, "A message's reference point");
    zeros(1);
}

void Encoder::messageSlotB(const TextFrillType& m) {
    const StoredPoint anchor = storedPoint(m.anchor, m.placement);
    flag(m.drawn);
    date(anchor.date);
    optSingle(anchor.y);
    string(newlineToBackslash(m.text.text), "A message text");
    optSingle(anchor.x);
    font(m.text.font, "A message font");
    optColour(True, m.text.color);
    int16(m.text.size);
    referenceCode(m.refPointSet, m.refPoint, "A message's reference point");
    byte(m.edgePattern, "A message's edge pattern");
    colour(m.edgeColor);
    byte(m.edgeWeight, "A message's edge weight");
    byte(m.facePattern, "A message's face pattern");
    colour(m.faceColor);
    byte(m.shadowPosition, "A message's shadow position");
    byte(m.shadowDistance, "A message's shadow distance");
}

void Encoder::messages() {
    const FrillsType& f = spec_.frills;
    const int n = f.messageCount;
    if (n < 0 || n > MaxMessages) {
        refuse("The graph has " + std::to_string(n) + " messages; it holds at most " +
               std::to_string(MaxMessages));
        return;
    }
    int slotA = 0;
    for (int i = 0; i < n; ++i)
        if (needsSlotA(f.messages[static_cast<std::size_t>(i)])) ++slotA;
    if (slotA > SlotAPlaces) {
        refuse("The graph has " + std::to_string(slotA) +
               " messages with a pointer or a justification; a graph file holds at most " +
               std::to_string(SlotAPlaces));
    }
    TextFrillType empty;
    initTextFrill(empty);
    const int setAside = n > SlotAPlaces ? n - SlotAPlaces : 0;
    std::vector<int> toB;
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const TextFrillType& m = f.messages[static_cast<std::size_t>(i)];
        if (static_cast<int>(toB.size()) < setAside && !needsSlotA(m)) {
            toB.push_back(i);
        } else if (written < SlotAPlaces) {
            messageSlotA(m);
            ++written;
        }
    }
    for (; written < SlotAPlaces; ++written)
        messageSlotA(empty);
    for (const int i : toB)
        messageSlotB(f.messages[static_cast<std::size_t>(i)]);
    for (int i = static_cast<int>(toB.size()); i < SlotBPlaces; ++i)
        messageSlotB(empty);
}

void Encoder::frillRecord(int kind, std::int16_t drawn, const StoredPoint& p1,
                          const StoredPoint& p2) {
    flag(drawn);
    date(p1.date);
    date(p2.date);
    optSingle(p1.y);
    optSingle(p2.y);
    w_.Byte(static_cast<std::uint8_t>(kind));
}

void Encoder::frills() {
    const FrillsType& f = spec_.frills;
    const GraphXBAxis& x = spec_.axes.xAxis;
    const GraphYAxis& left = spec_.axes.yAxes.left;
    const GraphYAxis& right = spec_.axes.yAxes.right;
    const int counts[] = {f.lineCount,        f.boxCount,          f.circleCount,
                          left.userTickCount, right.userTickCount, x.userTickCount};
    int total = 0;
    for (const int c : counts) {
        if (c < 0 || c > MaxFrills) {
            refuse("A frill or tick value count is " + std::to_string(c) +
                   "; a graph holds 0 to 18");
            return;
        }
        total += c;
    }
    if (total > MaxFrills) {
        refuse("The graph has " + std::to_string(total) +
               " lines, boxes, circles and tick values together; a graph file holds at most 18");
        return;
    }
    const auto tail = [&](const StoredPoint& p1, const StoredPoint& p2) {
        optSingle(p1.x);
        optSingle(p2.x);
        zeros(2);
    };
    for (int i = 0; i < f.lineCount; ++i) {
        const LineFrillType& l = f.lines[static_cast<std::size_t>(i)];
        const StoredPoint a = storedPoint(l.start, l.placement);
        const StoredPoint b = storedPoint(l.end, l.placement);
        frillRecord(17, l.drawn, a, b);
        byte(l.pattern + 1, "A line's pattern");
        colour(l.color);
        byte(l.weight, "A line's weight");
        flag(l.order);
        tail(a, b);
    }
    for (int i = 0; i < f.boxCount; ++i) {
        const BoxFrillType& x1 = f.boxes[static_cast<std::size_t>(i)];
        const StoredPoint a = storedPoint(x1.corner1, x1.placement);
        const StoredPoint b = storedPoint(x1.corner2, x1.placement);
        frillRecord(18, x1.drawn, a, b);
        byte(x1.edgePattern, "A box's edge pattern");
        colour(x1.edgeColor);
        byte(x1.edgeWeight, "A box's edge weight");
        byte(x1.facePattern, "A box's face pattern");
        colour(x1.faceColor);
        byte(x1.shadowPosition, "A box's shadow position");
        byte(x1.shadowDistance, "A box's shadow distance");
        flag(x1.order);
        tail(a, b);
    }
    for (int i = 0; i < f.circleCount; ++i) {
        const CircleFrillType& c = f.circles[static_cast<std::size_t>(i)];
        const StoredPoint a = storedPoint(c.corner1, c.placement);
        const StoredPoint b = storedPoint(c.corner2, c.placement);
        frillRecord(19, c.drawn, a, b);
        byte(c.edgePattern, "A circle's edge pattern");
        colour(c.edgeColor);
        byte(c.edgeWeight, "A circle's edge weight");
        byte(c.facePattern, "A circle's face pattern");
        colour(c.faceColor);
        flag(c.order);
        tail(a, b);
    }
    const auto ticks = [&](int kind, int count, const std::array<float, MaxUserTicks>& values) {
        for (int i = 0; i < count; ++i) {
            StoredPoint p;
            p.y = OptionalSingleType{True, values[static_cast<std::size_t>(i)]};
            frillRecord(kind, True, p, StoredPoint{});
            tail(p, StoredPoint{});
        }
    };
    ticks(13, left.userTickCount, left.userTicks);
    ticks(14, right.userTickCount, right.userTicks);
    ticks(15, x.userTickCount, x.userTicks);
    for (int i = total; i < MaxFrills; ++i) {
        frillRecord(1, True, StoredPoint{}, StoredPoint{});
        tail(StoredPoint{}, StoredPoint{});
    }
}

void Encoder::plotGroups() {
    const DataSpecType& d = spec_.data;
    if (d.plotGroupCount < 0 || d.plotGroupCount > MaxPlotGroups || d.styleCount < 0 ||
        d.styleCount > MaxStyles) {
        refuse("The graph has " + std::to_string(d.plotGroupCount) + " plot groups and " +
               std::to_string(d.styleCount) + " styles; it holds at most 20 of each");
        return;
    }
    int16(d.plotGroupCount);
    for (int i = 0; i < d.plotGroupCount; ++i) {
        const PlotGroupType& g = d.plotGroups[static_cast<std::size_t>(i)];
        if (g.firstStyle < 0 || g.styleCount < 0 || g.firstStyle + g.styleCount > MaxStyles) {
            refuse("Plot group " + std::to_string(i + 1) + " names styles beyond the 20 held");
            return;
        }
        string(std::to_string(i), "A plot group number");
        flag(g.rightAxis);
        flag(g.kind == pclLines || g.kind == pclStackedLines || g.kind == pclStackedShaded);
        byte(g.lineKind, "A plot group's line kind");
        flag(g.withMarkers);
        flag(False);
        flag(g.kind == pclStackedLines || g.kind == pclStackedShaded);
        flag(g.kind == pclStackedShaded);
        byte(g.barKind, "A plot group's bar kind");
        single(d.barGap);
        single(d.barRoot);
        int16(g.styleCount);
        for (int k = 0; k < g.styleCount; ++k) {
            const SeriesStyleType& s = d.styles[static_cast<std::size_t>(g.firstStyle + k)];
            colour(s.lineColor);
            byte(s.linePattern, "A series line pattern");
            byte(s.lineWeight, "A series line weight");
            byte(s.edgePattern, "A series edge pattern");
            colour(s.edgeColor);
            byte(s.edgeWeight, "A series edge weight");
            byte(s.facePattern, "A series face pattern");
            colour(s.faceColor);
            w_.Byte(static_cast<std::uint8_t>(markerChar(s.markerSymbol)));
            optInt16(s.markerHeight);
            font(s.noteFont, "A value annotation font");
            optColour(s.noteTextColor);
            int16(s.noteTextSize);
            flag(s.noteDrawn);
            flag(s.notePosition);
            byte(s.noteDecimals, "A value annotation's decimals");
            string(s.notePrefix, "A value annotation prefix");
            string(s.noteSuffix, "A value annotation suffix");
            flag(s.noteAffixFirst);
            byte(s.noteEdgePattern, "A value annotation's edge pattern");
            colour(s.noteEdgeColor);
            byte(s.noteEdgeWeight, "A value annotation's edge weight");
            byte(s.noteFacePattern, "A value annotation's face pattern");
            colour(s.noteFaceColor);
        }
    }
}

void Encoder::seriesGroups() {
    const DataSpecType& d = spec_.data;
    if (d.seriesGroupCount < 0 || d.seriesGroupCount > MaxPlotGroups) {
        refuse("The graph has " + std::to_string(d.seriesGroupCount) +
               " series groups; it holds at most 20");
        return;
    }
    int16(d.seriesGroupCount);
    for (int k = 0; k < d.seriesGroupCount; ++k) {
        const SeriesGroupType& g = d.seriesGroups[static_cast<std::size_t>(k + 1)];
        if (g.first < 0 || g.count < 0 || g.first + g.count > MaxSeries) {
            refuse("Series group " + std::to_string(k + 1) + " names series beyond the 20 held");
            return;
        }
        flag(True);
        string(std::to_string(k), "A series group number");
        int16(g.count);
        for (int i = 0; i < g.count; ++i) {
            const SeriesSpecType& s = d.series[static_cast<std::size_t>(g.first + i)];
            flag(s.drawn);
            string(s.expression, "A series expression");
            string(s.caption, "A series caption");
        }
    }
}

void Encoder::Encode() {
    const GraphSpecType& s = spec_;
    const AxesType& axes = s.axes;
    const GraphXBAxis& x = axes.xAxis;
    const GraphYAxes& ys = axes.yAxes;
    const GraphYAxis& left = ys.left;
    const GraphYAxis& right = ys.right;
    const DataSpecType& d = s.data;
    const GridStyleType& all = d.allGrids;

    w_.FixedText("2.00");                                     // 1
    int16(GraphFileMinor);                                    // 2
    string(s.description, "The description");                 // 3
    single(s.width);                                          // 4
    single(s.height);                                         // 5
    flag(all.drawn);                                          // 6
    colour(all.color);                                        // 7
    byte(all.pattern, "The grid line pattern");               // 8
    byte(all.weight, "The grid line weight");                 // 9
    flag(all.linesOverData);                                  // 10
    byte(all.facePattern, "The grid face pattern");           // 11
    colour(all.faceColor);                                    // 12
    flag(all.oddBoxes);                                       // 13
    title(s.titles.title, "The main title");                  // 14
    title(s.titles.subtitle, "The subtitle");                 // 15
    title(s.titles.footnote, "The footnote");                 // 16
    grid(d.xGrid);                                            // 17-24
    flag(x.placeMajor);                                       // 25
    flag(x.placeMinor);                                       // 26
    tickCode(x.ticksDrawn, x.markPlacement, x.tickAtOrigin);  // 27
    flag(x.staggerLabels);                                    // 28
    flag(x.lineDrawn);                                        // 29
    flag(x.omitUnlabelled);                                   // 30
    w_.Byte(x.labelFormat == 2 ? 12 : 11);                    // 31
    byte(x.labelPlacement + 1, "The X label placement");      // 32
    flag(!isSet(x.regularTicks));                             // 33
    date(x.fromDate);                                         // 34
    date(x.toDate);                                           // 35
    int16(x.labelEvery);                                      // 36
    int16(x.labelStart);                                      // 37
    string(x.title.text, "The X axis title");                 // 38
    std::string labels;                                       // 39
    if (x.labelFormat == 0 || (x.labelFormat == 2 && !x.dateFormat.empty()))
        labels = "$" + x.dateFormat;
    else
        labels = x.textLabels;
    string(labels, "The X axis labels");
    w_.Byte(frequencyCode(x.majorFrequency));                       // 40
    w_.Byte(frequencyCode(x.minorFrequency));                       // 41
    optSingle(x.start);                                             // 42
    optSingle(x.end);                                               // 43
    optColour(x.lineColor);                                         // 44
    optByte(x.linePattern, "The X axis line pattern");              // 45
    optByte(x.lineWeight, "The X axis line weight");                // 46
    optColour(x.tickColor);                                         // 47
    zeros(1);                                                       // 48
    optByte(x.tickWeight, "The X axis tick weight");                // 49
    optInt16(x.majorSize);                                          // 50
    optInt16(x.minorSize);                                          // 51
    font(x.labelFont, "The X axis label font");                     // 52
    optColour(x.labelColor);                                        // 53
    optInt16(x.labelSize);                                          // 54
    font(x.title.font, "The X axis title font");                    // 55
    optColour(x.title.colorSet, x.title.color);                     // 56
    optInt16(x.title.sizeSet, x.title.size);                        // 57
    optInt16(x.labelWidth);                                         // 58
    optInt16(x.labelDecimals);                                      // 59
    int16(isSet(x.majorCount.present) ? x.majorCount.value : 100);  // 60
    optInt16(x.minorCount);                                         // 61
    flag(x.omitWeekends);                                           // 62
    flag(d.ignoreMissing);                                          // 63
    zeros(1);                                                       // 64
    byte(x.axisScaling, "The X axis scaling");                      // 65
    zeros(4);                                                       // 66
    optColour(x.topLineColor);                                      // 67
    optByte(x.topLinePattern, "The top line pattern");              // 68
    optByte(x.topLineWeight, "The top line weight");                // 69
    grid(d.leftYGrid);                                              // 70-77
    byte(left.axisScaling, "The left Y axis scaling");              // 78
    flag(!isSet(left.labelsDrawn));                                 // 79
    tickCode(ys.ticksDrawn, ys.markPlacement, ys.tickAtOrigin);     // 80
    flag(left.lineDrawn);                                           // 81
    zeros(1);                                                       // 82
    flag(d.crossLine.drawn);                                        // 83
    colour(d.crossLine.color);                                      // 84
    byte(d.crossLine.pattern, "The cross line pattern");            // 85
    byte(d.crossLine.weight, "The cross line weight");              // 86
    optInt16(left.majorCountSet, left.majorCount);                  // 87
    optInt16(left.labelWidth);                                      // 88
    optInt16(left.labelDecimals);                                   // 89
    string(left.title.text, "The left Y axis title");               // 90
    modifierCode(left);                                             // 91
    optSingle(d.crossLine.leftY);                                   // 92
    optSingle(left.start);                                          // 93
    optSingle(left.end);                                            // 94
    yAxisLabels(left);                                              // 95-109
    optInt16(left.minorDrawn, left.minorCount);                     // 110
    zeros(6);                                                       // 111
    flag(left.reverse);                                             // 112
    flag(!isSet(left.regularTicks));                                // 113
    byte(left.noGroupMode, "The left Y axis mode");                 // 114
    grid(d.rightYGrid);                                             // 115-122
    zeros(1);                                                       // 123
    flag(!isSet(right.labelsDrawn));                                // 124
    byte(right.axisScaling, "The right Y axis scaling");            // 125
    flag(right.lineDrawn);                                          // 126
    optInt16(right.majorCountSet, right.majorCount);                // 127
    optInt16(right.labelWidth);                                     // 128
    optInt16(right.labelDecimals);                                  // 129
    string(right.title.text, "The right Y axis title");             // 130
    optSingle(right.start);                                         // 131
    optSingle(right.end);                                           // 132
    modifierCode(right);                                            // 133
    yAxisLabels(right);                                             // 134-148
    optSingle(d.crossLine.rightY);                                  // 149
    optInt16(right.minorDrawn, right.minorCount);                   // 150
    byte(right.noGroupMode, "The right Y axis mode");               // 151
    flag(right.reverse);                                            // 152
    flag(ys.rightLabelsRight);                                      // 153
    flag(!isSet(right.regularTicks));                               // 154

    const LegendType& lg = s.legend;
    const StoredPoint position = storedPoint(lg.position, lg.placement);
    flag(lg.drawn);                                                                      // 155
    flag(lg.automaticPlacement);                                                         // 156
    byte(lg.edgePattern, "The legend's edge pattern");                                   // 157
    colour(lg.edgeColor);                                                                // 158
    byte(lg.edgeWeight, "The legend's edge weight");                                     // 159
    byte(lg.facePattern, "The legend's face pattern");                                   // 160
    colour(lg.faceColor);                                                                // 161
    referenceCode(lg.refPointSet, lg.refPoint, "The legend's reference point");          // 162
    int16(isSet(lg.perLineSet) ? static_cast<std::int16_t>(lg.perLine + 1) : 1);         // 163
    optSingle(position.y);                                                               // 164
    optSingle(position.x);                                                               // 165
    font(lg.font, "The legend font");                                                    // 166
    optColour(lg.uniformColor, lg.textColor);                                            // 167
    int16(lg.textSize);                                                                  // 168
    date(position.date);                                                                 // 169
    flag(lg.reverseOrder);                                                               // 170
    byte(lg.justify, "The legend's justification");                                      // 171
    int16(lg.iconSize);                                                                  // 172
    messages();                                                                          // 173, 174
    w_.Byte(isSet(s.pictureFile.present) ? 3 : 1);                                       // 175
    byte(x.dataPlacement + 1, "The X data placement");                                   // 176
    flag(x.topLineDrawn);                                                                // 177
    byte(ys.titleLocation, "The Y title location");                                      // 178
    frills();                                                                            // 179
    colour(axes.lineColor);                                                              // 180
    byte(axes.linePattern, "The axis line pattern");                                     // 181
    byte(axes.lineWeight, "The axis line weight");                                       // 182
    flag(axes.axesFlag);                                                                 // 183
    flag(axes.tickColor.present);                                                        // 184
    if (isSet(axes.tickColor.present)) colour(axes.tickColor.color);                     // 185
    w_.Byte(1);                                                                          // 186
    w_.Byte(0);                                                                          // 187
    flag(axes.tickWeight.present);                                                       // 188
    if (isSet(axes.tickWeight.present)) byte(axes.tickWeight.value, "The tick weight");  // 189
    int16(axes.majorTickSize);                                                           // 190
    int16(axes.minorTickSize);                                                           // 191
    font(axes.labelFont, "The tick label font");                                         // 192
    optColour(axes.labelColor);                                                          // 193
    optInt16(axes.labelSize);                                                            // 194
    byte(s.boxEdgePattern, "The bounding box's edge pattern");                           // 195
    colour(s.boxEdgeColor);                                                              // 196
    byte(s.boxEdgeWeight, "The bounding box's edge weight");                             // 197
    byte(s.boxFacePattern, "The bounding box's face pattern");                           // 198
    colour(s.boxFaceColor);                                                              // 199
    optColour(d.backgroundFaceColor);                                                    // 200
    optByte(d.backgroundFacePattern, "The data background pattern");                     // 201
    int16(d.shadingFacePattern);                                                         // 202
    font(s.font, "The graph font");                                                      // 203
    optColour(True, 0);                                                                  // 204
    int16(40);                                                                           // 205
    int16(d.markerHeightDefault);                                                        // 206
    date(s.fromDate);                                                                    // 207
    date(s.toDate);                                                                      // 208
    int16(graphFrequencyCode(s.frequency));                                              // 209
    int16(d.areaStartY);                                                                 // 210
    int16(d.areaStartX);                                                                 // 211
    int16(d.areaEndY);                                                                   // 212
    int16(d.areaEndX);                                                                   // 213
    flag(s.useOwnRange);                                                                 // 214
    string(s.pictureFile.text, "The picture file path");                                 // 215
    single(s.sizeMultiplier);                                                            // 216
    plotGroups();                                                                        // 217, 218
    flag(d.xAxisIsSeries);                                                               // 219
    string(d.series[0].expression, "The X axis series expression");                      // 220
    string(d.series[0].caption, "The X axis series caption");                            // 221
    seriesGroups();                                                                      // 222, 223
    flag(d.shadingDrawn);                                                                // 224
    byte(d.shadeFromGroup, "The shading's first group");                                 // 225
    byte(d.shadeFromSeries, "The shading's first series");                               // 226
    w_.Byte(shadingCode(d.shadingMode));                                                 // 227
    byte(d.shadeToGroup, "The shading's last group");                                    // 228
    byte(d.shadeToSeries, "The shading's last series");                                  // 229
}

// The system's number and text for a failed file operation.
GraphFileResult fileError(int err, bool reading) {
    GraphFileResult r;
    switch (err) {
        case ENOENT:
            r.error = reading ? gfeFileNotFound : gfePathNotFound;
            break;
        case ENOTDIR:
            r.error = gfePathNotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            r.error = gfePermission;
            break;
        case ENOSPC:
        case EDQUOT:
            r.error = gfeDiskFull;
            break;
        default:
            r.error = gfeAccess;
            break;
    }
    r.graphFileMessage = graphFileErrorText(r.error);
    return r;
}

}  // namespace

GraphFileResult encodeGraphFile(const GraphSpecType& spec, std::vector<std::uint8_t>& bytes) {
    Encoder e(spec);
    e.Encode();
    GraphFileResult r;
    if (!e.refused().empty()) {
        r.error = gfeOverflow;
        r.graphFileMessage = "The graph cannot be written: " + e.refused() + ".";
        return r;
    }
    bytes = e.take();
    return r;
}

GraphFileResult writeGraphFile(const std::string& path, const GraphSpecType& spec) {
    std::vector<std::uint8_t> bytes;
    GraphFileResult r = encodeGraphFile(spec, bytes);
    if (!r.ok()) return r;

    // A save that fails half way must leave the old graph whole.
    const int err = quorin::platform::ReplaceFileWholeError(path, bytes);
    if (err != 0) return fileError(err, false);
    return r;
}

GraphFileResult readGraphFile(const std::string& path, GraphSpecType& spec, bool reduced,
                              const GraphDefaultsSource& source) {
    // Non-blocking, so that a pipe or a device given as a graph file cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fileError(errno, true);
    struct stat st {};
    GraphFileResult failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        failed.error = gfeAccess;
        failed.graphFileMessage = graphFileErrorText(gfeAccess);
        return failed;
    }
    if (static_cast<std::size_t>(st.st_size) > GraphFileMaxBytes) {
        ::close(fd);
        failed.error = gfeOutOfMemory;
        failed.graphFileMessage = graphFileErrorText(gfeOutOfMemory);
        return failed;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fileError(err, true);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return decodeGraphFile(bytes, spec, reduced, source);
}

std::string graphFileErrorText(std::int32_t error) {
    switch (error) {
        case gfeNone:
            return {};
        case gfeOverflow:
            return "Overflow";
        case gfeOutOfMemory:
            return "Out of memory";
        case gfeSubscript:
            return "Subscript out of range";
        case gfeFileNotFound:
            return "File not found";
        case gfeDiskFull:
            return "Disk full";
        case gfePastEnd:
            return "Input past end of file";
        case gfePermission:
            return "Permission denied";
        case gfeAccess:
            return "Path/File access error";
        case gfePathNotFound:
            return "Path not found";
        case gfeBadMessageCode:
            return "Internal error from graGetOpaqueDrawnShadowUnderline()";
        case gfeBadTickCode:
            return "Internal error from graGetDrawnPlacementFirst()";
        case gfeTwoXSeries:
            return "File has more than 1 series on the X axis";
        case gfeBubbleCharts:
            return "File uses bubble charts; these are not supported";
        case gfePieCharts:
            return "File uses pie charts; these are not supported";
        case gfeUnsupportedFeature:
            return "File specifies an unsupported feature";
        case gfeUnsupportedFormat:
            return "Unsupported file format";
        default:
            return "Error " + std::to_string(error);
    }
}

}  // namespace quorin::chart
