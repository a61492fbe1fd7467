/*
 * Reads an old graph file into a GraSpec and can list the spec's groups, plots and frills as text.
 * ReadGraphFile loads the bytes and ReadGraphBytes runs a SpecReader over them, whose Read calls
 * the section methods in stream order. The stream has no field names, so the order of the reads
 * and the minor version alone decide what a byte means. Errors collect in the GraFileReader, and
 * the guarded stores do nothing once it has failed. Up to minor 12 the series are kept aside and
 * turned into groups and plots at the end; from 13 on the groups are read as they are.
 */
#include "graph/renderer/file/gra_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "graph/renderer/file/gra_convert.h"
#include "graph/renderer/file/gra_file_reader.h"
#include "graph/renderer/file/gra_markup.h"

namespace quorin::graph {
namespace {

// An int16 item with this value was not given. Compare and OptionalColour turn it into an empty
// optional, ColourOf turns it into colour 0, and the background edges are left as they are.
constexpr std::int16_t kNotGiven = 0x7FFF;
// Indexes into FramePoint::Flags, where 1 says that the date, the x or the y was given.
constexpr int kPointDate = 0;
constexpr int kPointX = 1;
constexpr int kPointY = 2;
// The old file stores no kind with a point. Placement and Rectangle choose one of these two from
// the values themselves.
constexpr std::int32_t kRelativeToGraph = 0;
constexpr std::int32_t kDataAreaCoordinates = 2;

// An old point: two optional singles and an optional date.
struct OldPoint {
    std::optional<float> X, Y;
    std::optional<GraDate> Date;
};

// Both ends count as inside, and a missing value counts as outside. A caller that accepts a
// missing coordinate has to test for it first, as Placement does.
bool InUnit(const std::optional<float>& v) {
    return v && *v >= 0.0f && *v <= 1.0f;
}

// Copies the given parts and turns their flags on. A missing part keeps whatever value and flag a
// new FramePoint starts with.
FramePoint DataPoint(const OldPoint& p) {
    FramePoint out;
    if (p.Date) out.Date = *p.Date, out.Flags[kPointDate] = 1;
    if (p.X) out.X = *p.X, out.Flags[kPointX] = 1;
    if (p.Y) out.Y = *p.Y, out.Flags[kPointY] = 1;
    return out;
}

PlacementRecord Placement(const OldPoint& p) {
    PlacementRecord out;
    // A point without a date is relative to the graph when at least one coordinate is given and
    // the given ones lie in 0 to 1. X 0.5 without a Y is relative; X 0.5 with Y 3 is in data-area
    // coordinates, and so is a point with nothing given.
    const bool relative = !p.Date && (p.X || p.Y) && (!p.X || InUnit(p.X)) && (!p.Y || InUnit(p.Y));
    out.Kind = relative ? kRelativeToGraph : kDataAreaCoordinates;
    out.Point = DataPoint(p);
    // DataPoint can only turn the date flag on. Here it is also turned off for a point without a
    // date, whatever the record started with.
    out.Point.Flags[kPointDate] = p.Date ? 1 : 0;
    return out;
}

RectangleRecord Rectangle(const OldPoint& a, const OldPoint& b) {
    RectangleRecord out;
    // Stricter than Placement: all four coordinates must be present and in 0 to 1. The kind holds
    // for both corners, so corners (0.1, 0.1) and (0.9, 1.2) are both taken in data-area
    // coordinates.
    const bool relative =
        !a.Date && !b.Date && InUnit(a.X) && InUnit(a.Y) && InUnit(b.X) && InUnit(b.Y);
    out.Kind = relative ? kRelativeToGraph : kDataAreaCoordinates;
    out.Corner1 = DataPoint(a);
    out.Corner2 = DataPoint(b);
    return out;
}

// Marks the attribute as inherited and also resets its value, so code that looks at Value directly
// doesn't find a leftover.
template <typename T>
void Unset(Inheritable<T>& a) {
    a.Inherit = 1;
    a.Value = T{};
}

// One old series entry as read, kept for the conversion to groups and plots.
struct OldSeries {
    GraString Expression, Caption;
    bool Right = false;
    // Not part of the entry in the stream. Read fills it from a block of kind bytes that comes
    // after the frills, which is one reason why the conversion has to wait.
    std::int32_t Kind = 0;
    std::uint8_t Marker = 0;
    // What the default test compares: the edge and fill colours (minor above 1), or the
    // optional colour and the int16 after it (minor 0 and 1).
    std::int32_t EdgeColour = 0, FillColour = 0;
    // Filled only for minor 0 and 1. When it is empty the entry can't pass the default test in
    // ConvertSeries.
    std::optional<std::int32_t> OldColour;
    std::int16_t OldValue = 0;
    // Made by Series before the group is known; ConvertSeries copies its values into the plot
    // style of the group that the entry ends up in.
    std::unique_ptr<PlotStyle> Style;
};

// One pass over one stream. A section must consume exactly the items its version has, even those
// whose value is dropped, because one byte too many or too few shifts the meaning of everything
// after it. The reader, the spec and the settings are held by reference and must outlive the
// object.
class SpecReader {
  public:
    SpecReader(GraFileReader& in, GraSpec& spec, const GraReadSettings& settings)
        : in_(in), s_(spec), settings_(settings) {}

    // Runs the whole pass and can't be split or reordered: later steps use what earlier ones
    // stored, such as the weekdays flag, the axis border colour and the grid patterns.
    void Read();

  private:
    bool Good() const { return in_.Good(); }
    // The value lands only while the stream is good, so a failed read leaves the defaults.
    template <typename T, typename V>
    void Put(Inheritable<T>& a, V v) {
        if (Good()) a.Set(static_cast<T>(v));
    }
    // The same guard as Put, for members that are plain values and have no inherit flag.
    template <typename T, typename V>
    void PutPlain(T& to, V v) {
        if (Good()) to = static_cast<T>(v);
    }
    template <typename T>
    void UnsetIfGood(Inheritable<T>& a) {
        if (Good()) Unset(a);
    }
    // Unwraps the result of a code table and reports its code to the reader when it isn't 0. The
    // value comes back in either case, so callers store it through Put, which checks the stream
    // again.
    template <typename T>
    T Record(Coded<T> c) {
        if (c.Code != 0) in_.Fail(c.Code);
        return c.Value;
    }

    // ---- items
    std::int32_t Colour();
    // A colour item as stored, and what it lands as.
    std::int32_t RawColour() { return v_ >= 15 ? in_.Int32() : in_.Int16(); }
    std::int32_t ColourOf(std::int32_t raw);
    std::optional<std::int32_t> OptionalColour();
    std::optional<std::uint8_t> OptionalByte();
    std::optional<std::int16_t> Compare();
    GraString Text() { return GraString(in_.CountedString()); }
    void Skip(std::size_t n) { in_.Skip(n); }

    void PutOptional(InheritInt& a, const std::optional<std::int32_t>& v);
    void PutOptional(InheritFloat& a, const std::optional<float>& v);
    template <typename Line>
    void LineGroup(Line& line);
    // The edge and fill groups give back the colour they read.
    std::int32_t EdgeGroup(EdgeStyle& edge);
    template <typename Face>
    std::int32_t FillGroup(Face& face);
    // A line block turns its line's Visible on, unless it is an axis border whose switch was
    // read before it.
    void LineBlock(LineStyle& line, bool keep_visible = false);
    void FillBlock(FaceStyle& face);
    // A font record into `text`; a root style keeps its values where the record sets none.
    void FontRecord(TextStyle& text, bool root = false);
    // An old font code with the colour and size that came before it.
    void OldFontInto(TextStyle& text, std::int32_t code, const std::optional<std::int32_t>& colour,
                     const std::optional<float>& size, bool root = false);
    // Names come from the settings and not from the file; only files before minor 10 need this.
    std::string FontName(std::int32_t entry) const;
    void GridBlock(GridNode& node);
    void OldGridFace(GridNode& node);
    void OldLineInto(LineStyle& line, std::int16_t code);
    GraString Converted(const GraString& text) { return GraString(ConvertMarkup(text.View())); }

    // ---- sections
    void Titles();
    void Title(TitleSpec& title);
    void XAxis();
    void YAxis();
    void YSide(AxisLevel& axis);
    void YStyles(AxisLevel& axis);
    void Legend();
    void BoxedMessage();
    void PlacedMessage();
    // Reads one of the fixed frill slots. The kind arrives after the dates and y values, and the x
    // values after the style, so a line and a shape are both prepared and the kind decides at the
    // end which of them, if either, joins the spec.
    void Frill();
    // Reads one old entry into series_ and changes nothing in the spec; ConvertSeries does that
    // once the kinds and the shading are known.
    void Series(int i);
    void Groups();
    void PlotStyleRecord(PlotStyle& style);
    void ConvertSeries();
    void GridColours(std::int32_t colour);

    GraFileReader& in_;
    GraSpec& s_;
    const GraReadSettings& settings_;
    // The minor version of the file. Read sets it from the header before any section runs, and the
    // sections choose their items by it.
    int v_ = 0;

    // Kept between steps.
    float bar_gap_ = 0, bar_origin_ = 0, group_value1_ = 0, group_value2_ = 0;
    float marker_size_ = 0;
    std::array<OldSeries, kOldSeriesCount> series_;
    // Entry numbers counted from 0. -1 means that no entry was named, and -2 that ConvertSeries
    // has found the plot of the named entry. A value of 0 or more is an entry still waiting for
    // its plot.
    int shaded_entry_ = -1, second_entry_ = -1;
    std::uint8_t date_label_ = 0;
    GraString custom_labels_;
    // Whether the crossing line may be shown. YAxis decides at its end, when it knows if a
    // crossing value was given at all.
    bool crossing_shown_ = false;
};

// ---- items

std::int32_t SpecReader::ColourOf(std::int32_t raw) {
    if (v_ >= 15) return raw;
    // A plain colour has no way to say that it is missing, so the mark becomes colour 0.
    // OptionalColour keeps the difference.
    if (raw == kNotGiven) return 0;
    return Record(OldColour(raw));
}

std::int32_t SpecReader::Colour() {
    const std::int32_t raw = RawColour();
    // A raw value from a failed read is not looked up in the old colour table, where it could be
    // reported as a bad colour.
    return Good() ? ColourOf(raw) : 0;
}

std::optional<std::int32_t> SpecReader::OptionalColour() {
    if (v_ >= 15) {
        // From minor 15 the flag and the colour take six bytes whether or not the flag is on, so
        // both are read before the flag is tested.
        const std::int16_t flag = in_.Int16();
        const std::int32_t colour = in_.Int32();
        if (!Good() || flag == 0) return std::nullopt;
        return colour;
    }
    const std::int16_t index = in_.Int16();
    if (!Good() || index == kNotGiven) return std::nullopt;
    return Record(OldColour(index));
}

std::optional<std::uint8_t> SpecReader::OptionalByte() {
    const std::uint8_t b = in_.Byte();
    // 255 is the byte that means not given, so an optional byte can hold 0 to 254.
    if (!Good() || b == 255) return std::nullopt;
    return b;
}

std::optional<std::int16_t> SpecReader::Compare() {
    const std::int16_t n = in_.Int16();
    if (!Good() || n == kNotGiven) return std::nullopt;
    return n;
}

void SpecReader::PutOptional(InheritInt& a, const std::optional<std::int32_t>& v) {
    if (!Good()) return;
    // A missing value is a statement of its own: the attribute goes back to inheriting, even if
    // something was set before.
    if (v)
        a.Set(*v);
    else
        Unset(a);
}

void SpecReader::PutOptional(InheritFloat& a, const std::optional<float>& v) {
    if (!Good()) return;
    if (v)
        a.Set(*v);
    else
        Unset(a);
}

// The stream order is colour, pattern, weight. EdgeGroup has its code first and the colour between
// the code and the weight, so the two can't share their reads.
template <typename Line>
void SpecReader::LineGroup(Line& line) {
    const std::int32_t colour = Colour();
    const std::int32_t pattern = Record(LinePattern(in_.Byte()));
    const std::int32_t weight = Record(LineWeight(in_.Byte()));
    Put(line.Colour, colour);
    Put(line.Pattern, pattern);
    Put(line.Weight, weight);
}

std::int32_t SpecReader::EdgeGroup(EdgeStyle& edge) {
    // One byte carries both the visibility and the pattern of the edge.
    const VisiblePattern vp = Record(EdgeCode(in_.Byte()));
    Put(edge.Visible, vp.Visible ? 1 : 0);
    Put(edge.Pattern, vp.Pattern);
    const std::int32_t colour = Colour();
    Put(edge.Colour, colour);
    const std::int32_t weight = Record(LineWeight(in_.Byte()));
    Put(edge.Weight, weight);
    return colour;
}

template <typename Face>
std::int32_t SpecReader::FillGroup(Face& face) {
    // Unlike the edge code, a fill code has no error result, so no fill byte makes the file bad.
    const VisiblePattern vp = FillCode(in_.Byte());
    const std::int32_t colour = Colour();
    Put(face.Visible, vp.Visible ? 1 : 0);
    Put(face.Pattern, vp.Pattern);
    // The stream has one colour for the fill. With a pattern it is the contrast colour, and with
    // pattern 0 it is the main colour; the other of the two is not touched here.
    Put(vp.Pattern != 0 ? face.ContrastColour : face.Colour, colour);
    return colour;
}

void SpecReader::LineBlock(LineStyle& line, bool keep_visible) {
    const auto colour = OptionalColour();
    const auto pattern = OptionalByte();
    const auto weight = OptionalByte();
    PutOptional(line.Colour, colour);
    if (pattern)
        Put(line.Pattern, Record(LinePattern(*pattern)));
    else
        UnsetIfGood(line.Pattern);
    if (weight)
        Put(line.Weight, Record(LineWeight(*weight)));
    else
        UnsetIfGood(line.Weight);
    if (!keep_visible) Put(line.Visible, 1);
}

void SpecReader::FillBlock(FaceStyle& face) {
    const auto colour = OptionalColour();
    const auto fill = OptionalByte();
    if (!Good()) return;
    // Without a fill code there is no pattern to choose by, so the colour goes to the main colour
    // while visibility and pattern are inherited. The contrast colour stays as it was.
    if (!fill) {
        Unset(face.Visible);
        Unset(face.Pattern);
        PutOptional(face.Colour, colour);
        return;
    }
    const VisiblePattern vp = FillCode(*fill);
    Put(face.Visible, vp.Visible ? 1 : 0);
    Put(face.Pattern, vp.Pattern);
    PutOptional(vp.Pattern != 0 ? face.ContrastColour : face.Colour, colour);
}

std::string SpecReader::FontName(std::int32_t entry) const {
    // An entry outside 0 to 6 is moved to the nearer end, so 9 gives the name at 6. FontNames
    // needs at least seven entries.
    return settings_.FontNames[static_cast<std::size_t>(std::clamp(entry, 0, 6))];
}

void SpecReader::FontRecord(TextStyle& text, bool root) {
    // Says whether the record sets a font of its own. The other items are in the stream either way
    // and are read before the flag is acted on.
    const bool own = in_.Boolean();
    std::string name;
    // From minor 10 the font is stored by name, before that as a one-byte number for FontName.
    if (v_ >= 10)
        name = in_.CountedString();
    else
        name = FontName(Record(SmallEnumeration(in_.Byte())));
    const bool bold = in_.Boolean();
    const bool italic = in_.Boolean();
    const bool underline = in_.Boolean();
    const auto colour = OptionalColour();
    const auto size = in_.OptionalSize();
    // Nothing has been stored up to this point, so a record that breaks off leaves the style as it
    // was.
    if (!Good()) return;
    if (!own) {
        if (root) return;
        EachAttribute(text, [](const char*, auto& a) { Unset(a); });
        return;
    }
    Put(text.FontName, GraString(name));
    Put(text.Bold, bold ? 1 : 0);
    Put(text.Italic, italic ? 1 : 0);
    Put(text.Underline, underline ? 1 : 0);
    if (colour || !root) PutOptional(text.Colour, colour);
    if (size || !root) PutOptional(text.Size, size);
}

void SpecReader::OldFontInto(TextStyle& text, std::int32_t code,
                             const std::optional<std::int32_t>& colour,
                             const std::optional<float>& size, bool root) {
    // The Set calls below don't check the stream one by one as Put does, so a failed stream has to
    // stop here.
    if (!Good()) return;
    const std::int32_t default_entry = std::clamp(settings_.DefaultFont, 0, 6);
    const OldFont font = Record(OldFontCode(code, default_entry));
    if (!font.Own) {
        if (root) return;
        EachAttribute(text, [](const char*, auto& a) { Unset(a); });
        return;
    }
    text.FontName.Set(GraString(FontName(font.Entry)));
    text.Bold.Set(font.Bold ? 1 : 0);
    text.Italic.Set(font.Italic ? 1 : 0);
    // There is no underline to take from the old font, so it is turned off outright and not
    // inherited.
    text.Underline.Set(0);
    if (colour || !root) PutOptional(text.Colour, colour);
    if (size || !root) PutOptional(text.Size, size);
}

void SpecReader::GridBlock(GridNode& node) {
    const bool shown = in_.Boolean();
    PutPlain(node.Shown.First.On, shown ? 1 : 0);
    LineBlock(node.Line);
    // An optional flag has three states: on, off and not given. The third one hands the attribute
    // back to its parent.
    const auto first = in_.OptionalBoolean();
    if (first)
        Put(node.Layer, *first ? 1 : 0);
    else
        UnsetIfGood(node.Layer);
    FillBlock(node.Face);
    const auto second = in_.OptionalBoolean();
    if (second)
        Put(node.BandPhase, *second ? 1 : 0);
    else
        UnsetIfGood(node.BandPhase);
}

void SpecReader::OldGridFace(GridNode& node) {
    const std::uint8_t face = in_.Byte();
    // 1 and 2 both show the face and differ in the band phase, and 0 hides it. Another value
    // changes nothing and is not an error.
    if (face == 1) {
        Put(node.Face.Visible, 1);
        Put(node.BandPhase, 1);
    } else if (face == 2) {
        Put(node.Face.Visible, 1);
        Put(node.BandPhase, 0);
    } else if (face == 0) {
        Put(node.Face.Visible, 0);
    }
}

void SpecReader::OldLineInto(LineStyle& line, std::int16_t code) {
    // Keeps the code of a failed read out of the table, where it could be reported as a bad line
    // style.
    if (!Good()) return;
    const PatternWeight pw = Record(OldLineStyle(code));
    Put(line.Pattern, pw.Pattern);
    Put(line.Weight, pw.Weight);
}

// ---- the top level

void SpecReader::Read() {
    in_.ReadHeader();
    if (!Good()) return;
    v_ = in_.Minor();
    {
        // The spec is put back to its defaults only after the header was accepted, so a file that
        // fails there doesn't cost the caller the old contents. From here on the sections can rely
        // on defaults and need not clear what the file leaves out.
        const GraSpec fresh;
        s_.CopyFrom(fresh);
    }

    // 1 to 5: name, old bar values, size, grid.
    PutPlain(s_.FilePath, Text());
    if (v_ < 13) {
        // Files before minor 13 have one gap and one origin for the whole graph. They are kept
        // until ConvertSeries gives them to the groups it makes; later files store both with the
        // group definition.
        const float gap = in_.Single();
        const float origin = in_.Single();
        PutPlain(bar_gap_, gap);
        PutPlain(bar_origin_, origin);
    }
    if (v_ < 1) {
        // Minor 0 has no usable size here, so the bytes are passed over and the size comes from
        // the settings.
        Skip(16);
        PutPlain(s_.BoundingBox.Width, settings_.Defaults.Width);
        PutPlain(s_.BoundingBox.Height, settings_.Defaults.Height);
    } else {
        const float width = in_.Single();
        const float height = in_.Single();
        PutPlain(s_.BoundingBox.Width, width);
        PutPlain(s_.BoundingBox.Height, height);
    }
    if (v_ >= 8) {
        // The general grid, apart from the nodes of the single axes. Older files have no such
        // record and get its colours from GridColours further down.
        GridNode& grid = s_.Grid.Grid;
        const bool shown = in_.Boolean();
        PutPlain(grid.Shown.First.On, shown ? 1 : 0);
        LineGroup(grid.Line);
        const bool first = in_.Boolean();
        Put(grid.Layer, first ? 1 : 0);
        FillGroup(grid.Face);
        const bool second = in_.Boolean();
        Put(grid.BandPhase, second ? 1 : 0);
    }
    if (!Good()) return;

    // 6 to 11: titles, axes, legend, messages.
    Titles();
    if (!Good()) return;
    XAxis();
    if (!Good()) return;
    YAxis();
    if (!Good()) return;
    Legend();
    if (!Good()) return;
    // The number of slots is fixed by the version and not stored. Unused slots are in the stream
    // as well, with an empty text, and must be read like the others; BoxedMessage then drops them.
    for (int i = 0, n = v_ >= 14 ? 20 : 9; i < n && Good(); ++i)
        BoxedMessage();
    for (int i = 0, n = v_ >= 14 ? 30 : 20; i < n && Good(); ++i)
        PlacedMessage();
    if (!Good()) return;

    // 12: the old series entries.
    if (v_ < 13)
        for (int i = 0; i < kOldSeriesCount && Good(); ++i)
            Series(i);
    if (!Good()) return;

    // 13 to 20.
    if (v_ < 6) {
        const bool edge = in_.Boolean();
        Put(s_.BoundingBox.Edge.Visible, edge ? 1 : 0);
    }
    const std::uint8_t format = in_.Byte();
    PutPlain(s_.SaveToFile, format == 3 ? 1 : 0);
    if (v_ < 12) Skip(1);
    const std::uint8_t side = in_.Byte();
    Put(s_.Axes.Axis.DepthChoice, AxisSide(side));
    const bool top_line = in_.Boolean();
    Put(s_.Axes.XTop.Mode, top_line ? 1 : 0);
    if (v_ < 11) {
        const bool right_on = in_.Boolean();
        Skip(1);
        const bool right_both = in_.Boolean();
        // The second flag wins over the first: both axes flagged gives 2, the first alone 1,
        // neither 0. From minor 11 YAxis reads the mode as a byte instead.
        Put(s_.Axes.YRight.Mode, right_both ? 2 : right_on ? 1 : 0);
    }
    const std::uint8_t direction = in_.Byte();
    // Stored 1 stays 1, stored 2 becomes 0 and anything else becomes 2. The file has one
    // direction, which serves both y titles.
    const std::int32_t dir = direction == 1 ? 1 : direction == 2 ? 0 : 2;
    Put(s_.Axes.YLeft.Title.Direction, dir);
    Put(s_.Axes.YRight.Title.Direction, dir);
    if (v_ < 12) Skip(1);
    if (!Good()) return;

    // 21 and 22: frills, old series kinds.
    for (int i = 0; i < 18 && Good(); ++i)
        Frill();
    if (!Good()) return;
    if (v_ < 13) {
        // The kinds come as a block of their own, long after the entries. They are collected first
        // and handed to the entries only when the block was read to its end.
        std::array<std::uint8_t, kOldSeriesCount> kinds{};
        for (auto& k : kinds)
            k = in_.Byte();
        if (Good())
            for (int i = 0; i < kOldSeriesCount; ++i)
                series_[static_cast<std::size_t>(i)].Kind = kinds[static_cast<std::size_t>(i)];
    }
    if (!Good()) return;

    // 23 to 29: generic axis, bounding box, graph and data-area fills.
    AxisLevel& axis = s_.Axes.Axis;
    if (v_ >= 5) {
        LineGroup(axis.Border.Line);
        const bool tick_shown = in_.Boolean();
        PutPlain(axis.Tick.Shown.First.On, tick_shown ? 1 : 0);
        // Each of the tick colour, pattern and weight follows its flag only when the flag
        // is on.
        if (in_.Boolean()) {
            const std::int32_t colour = Colour();
            Put(axis.Tick.Line.Colour, colour);
        }
        if (in_.Boolean()) {
            const std::uint8_t pattern = in_.Byte();
            Put(axis.Tick.Line.Pattern, Record(LinePattern(pattern)));
        }
        if (in_.Boolean()) {
            const std::uint8_t weight = in_.Byte();
            Put(axis.Tick.Line.Weight, Record(LineWeight(weight)));
        }
        const float major = in_.Size();
        const float minor = in_.Size();
        Put(axis.Tick.MajorLength, major);
        Put(axis.Tick.MinorLength, minor);
        FontRecord(axis.Label.Text);
    } else {
        // Before minor 5 one colour serves the axis border and the labels, and the tick lengths
        // are not in the file but in the settings.
        const std::int32_t colour = Colour();
        Put(axis.Border.Line.Colour, colour);
        Put(axis.Label.Text.Colour, colour);
        Put(axis.Tick.MajorLength, settings_.Defaults.MajorTickSize);
        Put(axis.Tick.MinorLength, settings_.Defaults.MinorTickSize);
    }
    // Before minor 9 the legend has no edge colour of its own and takes that of the axis border.
    // This can't be done in Legend, which runs before the border colour is read.
    if (v_ < 9) Put(s_.Legend.Edge.Colour, axis.Border.Line.Colour.Effective());
    if (v_ >= 6) {
        EdgeGroup(s_.BoundingBox.Edge);
        FillGroup(s_.Graph.Face);
        FillBlock(s_.DataArea.Face);
        // The file has one fill record for the data area and the background, so the background
        // gets the same values.
        if (Good()) TakeStyleValues(s_.Background.Face, s_.DataArea.Face);
    } else {
        const std::int32_t colour = Colour();
        Put(s_.BoundingBox.Edge.Colour, colour);
    }
    if (v_ >= 8 && Good()) {
        // The grid nodes were read with the axes, before the background was known. FillBlock put
        // the colour of a patterned face into its contrast colour, so its main colour is still
        // open and becomes the background colour. Faces with pattern 0 are passed over, since
        // their colour went to the main colour.
        const std::int32_t background = s_.Background.Face.Colour.Effective();
        for (GridNode* node : {&s_.Grid.XBottom, &s_.Grid.YLeft, &s_.Grid.YRight}) {
            if (node->Face.Pattern.Effective() == 0) continue;
            node->Face.Colour.Set(background);
            // A contrast colour that the node doesn't set comes from the general grid's main
            // colour, but only while that grid is plain. With a pattern, FillGroup has put the
            // general grid's colour into its contrast colour instead.
            if (node->Face.ContrastColour.Inherit != 0 &&
                s_.Grid.Grid.Face.Pattern.Effective() == 0)
                node->Face.ContrastColour.TakeValue(s_.Grid.Grid.Face.Colour);
        }
    }
    if (v_ < 5) {
        // From minor 5 the label size is part of the font record read above; older files have it
        // here on its own.
        const float size = in_.Size();
        Put(axis.Label.Text.Size, size);
    }
    if (v_ < 12) Skip(2);
    if (v_ < 6) {
        const std::int32_t colour = Colour();
        Put(s_.BoundingBox.Face.Colour, colour);
        Put(s_.BoundingBox.Face.Visible, 1);
    }
    if (!Good()) return;

    // 30 to 34: shading, graph font, marker size.
    const std::int16_t shading = in_.Int16();
    // Only 0 to 255 fits a fill code. Anything else gives pattern 0, where a bare cast would turn
    // 300 into code 44.
    PutPlain(s_.DataArea.ShadingPattern, shading >= 0 && shading <= 255
                                             ? FillCode(static_cast<std::uint8_t>(shading)).Pattern
                                             : 0);
    if (v_ < 13) {
        // The shaded series is counted from 1 in the file, so 3 becomes entry 2. A number past the
        // last entry turns the shading on but names no entry, and ConvertSeries then turns it off
        // again.
        const std::int16_t shaded = in_.Int16();
        const std::int16_t mode = in_.Int16();
        if (Good()) {
            s_.DataArea.Shading = shaded > 0 ? 1 : 0;
            if (shaded > 0 && shaded <= kOldSeriesCount) shaded_entry_ = shaded - 1;
            // The mode item does two jobs. 1 to 12 name a second series, so 7 gives mode 4 with
            // entry 6, while 0, 13, -1, 14 and -2 give the modes 0, 1, 2, 3 and 5. Any other
            // number is a bad value.
            if (mode >= 1 && mode <= 12) {
                s_.DataArea.ShadingMode = 4;
                second_entry_ = mode - 1;
            } else if (mode == 0) {
                s_.DataArea.ShadingMode = 0;
            } else if (mode == 13) {
                s_.DataArea.ShadingMode = 1;
            } else if (mode == -1) {
                s_.DataArea.ShadingMode = 2;
            } else if (mode == 14) {
                s_.DataArea.ShadingMode = 3;
            } else {
                s_.DataArea.ShadingMode = 5;
                if (mode != -2) in_.Fail(kGraFileBadValue);
            }
        }
    }
    if (v_ < 12) {
        // These texts are not used, but their length varies, so they have to be read as strings
        // and can't be passed over with a fixed Skip.
        for (int i = 0; i < 4; ++i)
            in_.CountedString();
        Skip(1);
    }
    if (v_ >= 10) {
        // The graph's text is the root style: what the record leaves out keeps the default of the
        // spec and is not marked as inherited.
        FontRecord(s_.Graph.Text, true);
    } else {
        const std::uint8_t code = in_.Byte();
        OldFontInto(s_.Graph.Text, code, std::nullopt, std::nullopt, true);
    }
    const float marker = in_.Size();
    // Kept for ConvertSeries, which gives it to the default marker of the groups it makes. Later
    // files carry the item too, so it is read for them as well.
    PutPlain(marker_size_, MarkerSize(marker));
    if (!Good()) return;

    // 35 to 47c.
    const auto first = in_.Date();
    const auto last = in_.Date();
    if (Good()) {
        // A missing end of the range becomes the widest one: 1 January 1901 for the start and 31
        // December 2079 for the end.
        s_.DataArea.Start =
            first ? GraDateOrPeriod::FromDate(*first) : GraDateOrPeriod::FromYmd(1901, 1, 1);
        s_.DataArea.End =
            last ? GraDateOrPeriod::FromDate(*last) : GraDateOrPeriod::FromYmd(2079, 12, 31);
    }
    const std::int16_t frequency = in_.Int16();
    // The meaning of the frequency code depends on the weekdays flag that XAxis has stored, so
    // this can't move in front of the axes.
    if (Good())
        s_.DataArea.Frequency = GraFrequency::FromCode(
            Record(DataAreaFrequency(frequency, s_.Axes.XBottom.Time.Weekdays.Effective() != 0)));
    if (v_ < 12) Skip(6);
    // The four edges come in the order top, left, bottom, right, in thousandths: 250 becomes 0.25.
    // An edge that is not given keeps its Explicit flag and value as they are.
    for (ExplicitPlace* place :
         {&s_.Background.Top, &s_.Background.Left, &s_.Background.Bottom, &s_.Background.Right}) {
        const std::int16_t n = in_.Int16();
        if (!Good() || n == kNotGiven) continue;
        place->Explicit = 1;
        place->Value = static_cast<float>(n) * 0.001f;
    }
    if (v_ < 12) Skip(2);
    const bool own_period = in_.Boolean();
    PutPlain(s_.DataArea.OwnPeriod, own_period ? 1 : 0);
    if (v_ < 12) Skip(1);
    PutPlain(s_.SaveFileName, Text());
    if (v_ < 1) Skip(11);
    if (v_ < 12) Skip(1);
    if (v_ < 8) {
        const std::int32_t colour = Colour();
        // Needs the patterns of the three axis grids, which the axis sections have read by now.
        if (Good()) GridColours(colour);
    }
    if (v_ < 12) Skip(90);
    const float factor = in_.Single();
    // The stored factor lands one and a half times as large, so 1 becomes 1.5.
    PutPlain(s_.FontSizeFactor, factor * 1.5f);
    if (v_ < 13) {
        const float a = in_.Single();
        const float b = in_.Single();
        PutPlain(group_value1_, a);
        PutPlain(group_value2_, b);
    }
    if (v_ < 6) {
        // Before minor 6 a single byte gives the colour of the graph and of its background. It
        // indexes the old colours directly, without going through Colour, which reads two bytes in
        // these files.
        const std::uint8_t index = in_.Byte();
        const std::int32_t colour = Record(OldColour(index));
        Put(s_.Graph.Face.Colour, colour);
        Put(s_.Background.Face.Colour, colour);
        Put(s_.Background.Face.Visible, 1);
    }
    if (v_ < 12) Skip(1);
    if (!Good()) return;

    // 48: groups and plots, or the old series converted.
    if (v_ >= 13)
        Groups();
    else
        ConvertSeries();
}

// Spreads the one grid colour of files before minor 8. The general grid takes it for its lines and
// as its contrast colour, and an axis grid with pattern 0 takes it as its main colour; patterned
// axis grids are left alone.
void SpecReader::GridColours(std::int32_t colour) {
    s_.Grid.Grid.Face.ContrastColour.Set(colour);
    s_.Grid.Grid.Line.Colour.Set(colour);
    for (GridNode* node : {&s_.Grid.XBottom, &s_.Grid.YLeft, &s_.Grid.YRight})
        if (node->Face.Pattern.Effective() == 0) node->Face.Colour.Set(colour);
}

// ---- titles

void SpecReader::Titles() {
    for (TitleSpec* t : {&s_.Titles.Main, &s_.Titles.Subtitle, &s_.Titles.Footnote}) {
        Title(*t);
        if (!Good()) return;
    }
}

void SpecReader::Title(TitleSpec& title) {
    Skip(1);
    // 1 counts as the default justification: it is written as the value but stays marked as
    // inherited, while the other results are set outright.
    const std::int32_t align = ThreeWay(in_.Byte());
    if (Good()) {
        title.Justification.Value = align;
        title.Justification.Inherit = align == 1 ? 1 : 0;
    }
    GraString text;
    if (v_ >= 10) {
        text = Text();
        FontRecord(title.Font);
    } else {
        Skip(2);
        // In the old layout the colour and size come before the text and the font code after it.
        // They are held here until OldFontInto can apply all three together.
        const auto colour = OptionalColour();
        const auto size = in_.OptionalSize();
        text = Text();
        const std::int16_t font = in_.Int16();
        Skip(6);
        Skip(4);
        OldFontInto(title.Font, font, colour, size);
    }
    if (!Good()) return;
    title.Text = Converted(text);
    // The converted text decides, not the stored one, so a title that names an empty message file
    // stays hidden.
    title.Shown.First.On = title.Text.Length() > 0 ? 1 : 0;
}

// ---- axes

void SpecReader::XAxis() {
    AxisLevel& x = s_.Axes.XBottom;
    AxisTickPart& tick = x.Tick;
    AxisLabelPart& label = x.Label;
    GridNode& grid = s_.Grid.XBottom;
    // From minor 8 the grid is one block at the head of the axis. In older files its parts are
    // spread over the section: the switches follow the tick flags, and the line and face come
    // after the dates.
    if (v_ >= 8) GridBlock(grid);
    const bool major = in_.Boolean();
    const bool minor = in_.Boolean();
    Put(tick.Major, major ? 1 : 0);
    Put(tick.Minor, minor ? 1 : 0);
    if (v_ < 8) {
        const FlagPair pair = Record(PairA(in_.Byte()));
        PutPlain(grid.Shown.First.On, pair[0] ? 1 : 0);
        Put(grid.Layer, pair[1] ? 1 : 0);
    }
    {
        const std::uint8_t code = in_.Byte();
        if (Good()) {
            const Coded<Triple> t = TripleCode(code);
            tick.Shown.First.On = t.Value.First ? 1 : 0;
            // Hidden ticks override the major and minor flags stored above, so this has to come
            // after them.
            if (!t.Value.First) tick.Major.Set(0), tick.Minor.Set(0);
            tick.LowEnd.Set(t.Value.Third ? 1 : 0);
            tick.Placement.Set(t.Value.Second);
            // A first value only. The date label code at the end of the method decides once more
            // whether the labels are shown.
            label.Shown.First.On = t.Value.First ? 1 : 0;
            // The code is reported after the values were set, so the table's values land even when
            // it then marks the file as bad.
            Record(t);
        }
    }
    const bool overlap = in_.Boolean();
    Put(label.Overlap, overlap ? 0 : 2);
    const bool border = in_.Boolean();
    Put(x.Border.Line.Visible, border ? 1 : 0);
    const bool setting3 = in_.Boolean();
    Put(tick.Setting3, setting3 ? 0 : 1);
    const std::uint8_t date_label = in_.Byte();
    // Held back until the custom labels have been handled, because the code may have to replace
    // them.
    PutPlain(date_label_, date_label);
    const std::uint8_t placement = in_.Byte();
    Put(x.Time.Placement, AxisSide(placement));
    const bool second_switch = in_.Boolean();
    Put(tick.OwnValues, second_switch ? 1 : 0);
    const auto first = in_.Date();
    const auto last = in_.Date();
    if (Good()) {
        // A missing date turns the explicit switch off and leaves the date itself alone.
        x.Time.FirstExplicit.Set(first ? 1 : 0);
        if (first) x.Time.FirstDate.Set(*first);
        x.Time.LastExplicit.Set(last ? 1 : 0);
        if (last) x.Time.LastDate.Set(*last);
    }
    if (v_ < 8) {
        OldLineInto(grid.Line, in_.Int16());
        OldGridFace(grid);
        // Only the pattern is taken from this code. Whether the face is visible was settled by the
        // byte that OldGridFace has just read.
        const VisiblePattern fill = FillCode(in_.Byte());
        Put(grid.Face.Pattern, fill.Pattern);
    }
    if (v_ < 5) {
        const std::int32_t colour = Colour();
        const float size = in_.Size();
        Put(x.Title.Text.Colour, colour);
        Put(x.Title.Text.Size, size);
    }
    const std::int16_t step = in_.Int16();
    const std::int16_t first_label = in_.Int16();
    // 0 and negative numbers mean that nothing was chosen, so the default step stays. The first
    // label below follows the same rule.
    if (step > 0) Put(label.Step, step);
    if (first_label > 0) Put(label.FirstLabel, first_label);
    const GraString title = Text();
    if (Good()) {
        x.Title.Title.Set(Converted(title));
        x.Title.Shown.First.On = x.Title.Title.Value.Length() > 0 ? 1 : 0;
    }
    PutPlain(custom_labels_, Text());
    // The two tick frequencies can't be converted yet, as TickFrequency needs the weekdays flag,
    // which comes much later in the stream.
    const std::uint8_t major_code = in_.Byte();
    const std::uint8_t minor_code = in_.Byte();
    const auto low = in_.OptionalSingle();
    const auto high = in_.OptionalSingle();
    if (low) Put(x.LowExplicit, 1), Put(x.Low, *low);
    if (high) Put(x.HighExplicit, 1), Put(x.High, *high);
    if (v_ >= 5) {
        LineBlock(x.Border.Line, true);
        LineBlock(tick.Line);
        const auto major_length = in_.OptionalSize();
        const auto minor_length = in_.OptionalSize();
        PutOptional(tick.MajorLength, major_length);
        PutOptional(tick.MinorLength, minor_length);
        FontRecord(label.Text);
        FontRecord(x.Title.Text);
    } else {
        // One optional colour serves the border, the tick lines and the labels. If it is missing,
        // all three go back to inheriting.
        const auto colour = OptionalColour();
        const auto size = in_.OptionalSize();
        const std::int16_t title_font = in_.Int16();
        const std::int16_t label_font = in_.Int16();
        PutOptional(x.Border.Line.Colour, colour);
        PutOptional(tick.Line.Colour, colour);
        // The title's colour and size were stored further up. They are passed in again because
        // OldFontInto would take empty ones as not given and mark both attributes as inherited.
        OldFontInto(
            x.Title.Text, title_font,
            x.Title.Text.Colour.Inherit == 0 ? std::optional(x.Title.Text.Colour.Value)
                                             : std::nullopt,
            x.Title.Text.Size.Inherit == 0 ? std::optional(x.Title.Text.Size.Value) : std::nullopt);
        OldFontInto(label.Text, label_font, colour, size);
    }
    const auto width = Compare();
    const auto decimals = Compare();
    const auto count = Compare();
    const auto setting6 = Compare();
    if (width) Put(label.WidthGiven, 1), Put(label.Width, *width);
    if (decimals) Put(label.DecimalsGiven, 1), Put(label.Decimals, *decimals);
    // A count of 100 is treated like a missing one and leaves the tick count open.
    if (count && *count != 100) Put(tick.FixedCountSwitch, 1), Put(tick.FixedTickCount, *count);
    if (setting6) Put(tick.Setting6, 1), Put(tick.MinorCount, *setting6);
    const bool weekdays = in_.Boolean();
    Put(x.Time.Weekdays, weekdays ? 1 : 0);
    if (Good()) {
        tick.MajorFrequency = GraFrequency::FromCode(Record(TickFrequency(major_code, weekdays)));
        tick.MinorFrequency = GraFrequency::FromCode(Record(TickFrequency(minor_code, weekdays)));
    }
    const bool join = in_.Boolean();
    Put(x.Time.Join, join ? 1 : 0);
    const bool reverse = in_.Boolean();
    Put(x.Reverse, reverse ? 1 : 0);
    const std::uint8_t scale = in_.Byte();
    Put(x.Scale, scale);
    Skip(4);
    if (v_ >= 5) LineBlock(s_.Axes.XTop.Border.Line);
    if (!Good()) return;

    // The labels: the custom text first, then the old date label code.
    if (custom_labels_.Length() > 0) {
        // The custom text is either one picture for the dates or a list of labels. Setting one
        // unsets the other, so the two never compete.
        const CustomLabels custom = CustomLabelText(custom_labels_.View());
        if (custom.IsPicture) {
            label.DatePicture.Set(GraString(custom.Picture));
            Unset(label.CustomLabels);
        } else {
            // Labels are joined with a line feed between them and none at the end, so three labels
            // hold two line feeds.
            std::string list;
            for (std::size_t i = 0; i < custom.Labels.size(); ++i)
                list += (i ? "\n" : "") + custom.Labels[i];
            label.CustomLabels.Set(GraString(list));
            Unset(label.DatePicture);
        }
    }
    // Comes after the custom text on purpose: the code has the last word on whether labels are
    // shown, and when it brings a picture, that picture replaces the custom labels set just
    // before.
    const DateLabel date = DateLabelCode(date_label_);
    label.Shown.First.On = date.Shown ? 1 : 0;
    if (date.SetsPicture) {
        Unset(label.CustomLabels);
        label.DatePicture.Set(GraString(date.Picture));
    }
    s_.Grid.XTop.Shown.First.On = 0;
}

// The style items that both y axes have in the same order. YAxis must have stored a title colour
// and size from before minor 5 already, because the old branch reads them back from the title.
void SpecReader::YStyles(AxisLevel& y) {
    if (v_ >= 5) {
        LineBlock(y.Border.Line, true);
        const bool tick_shown = in_.Boolean();
        PutPlain(y.Tick.Shown.First.On, tick_shown ? 1 : 0);
        LineBlock(y.Tick.Line);
        const auto major = in_.OptionalSize();
        const auto minor = in_.OptionalSize();
        PutOptional(y.Tick.MajorLength, major);
        PutOptional(y.Tick.MinorLength, minor);
        FontRecord(y.Label.Text);
        FontRecord(y.Title.Text);
    } else {
        const auto colour = OptionalColour();
        const auto size = in_.OptionalSize();
        const std::int16_t title_font = in_.Int16();
        const std::int16_t label_font = in_.Int16();
        PutOptional(y.Border.Line.Colour, colour);
        PutOptional(y.Tick.Line.Colour, colour);
        // The optionals are copies of the title's colour and size, made before the call.
        // OldFontInto changes this same style, so it must not be given references into it.
        const TextStyle& t = y.Title.Text;
        OldFontInto(y.Title.Text, title_font,
                    t.Colour.Inherit == 0 ? std::optional(t.Colour.Value) : std::nullopt,
                    t.Size.Inherit == 0 ? std::optional(t.Size.Value) : std::nullopt);
        OldFontInto(y.Label.Text, label_font, colour, size);
    }
}

// The lambdas hold what both axes share, and the calls spell out the stream order, which differs
// between the sides. The left axis has title, affixes, crossing value, limits and styles; the
// right one has title, limits, affixes, styles and then its crossing value. A loop over the two
// axes would misread one of them.
void SpecReader::YAxis() {
    AxisLevel& left = s_.Axes.YLeft;
    AxisLevel& right = s_.Axes.YRight;
    GridNode& lgrid = s_.Grid.YLeft;
    GridNode& rgrid = s_.Grid.YRight;

    // The y axes have no separate major and minor flags, so the first part of the triple sets
    // both. Only the left axis has this item.
    auto triple = [&](AxisLevel& y) {
        const std::uint8_t code = in_.Byte();
        if (!Good()) return;
        const Coded<Triple> t = TripleCode(code);
        y.Tick.Shown.First.On = t.Value.First ? 1 : 0;
        y.Tick.Major.Set(t.Value.First ? 1 : 0);
        y.Tick.Minor.Set(t.Value.First ? 1 : 0);
        y.Tick.LowEnd.Set(t.Value.Third ? 1 : 0);
        y.Tick.Placement.Set(t.Value.Second);
        Record(t);
    };
    auto three_compares = [&](AxisLevel& y) {
        const auto count = Compare();
        const auto width = Compare();
        const auto decimals = Compare();
        if (count) Put(y.Tick.FixedCountSwitch, 1), Put(y.Tick.FixedTickCount, *count);
        if (width) Put(y.Label.WidthGiven, 1), Put(y.Label.Width, *width);
        if (decimals) Put(y.Label.DecimalsGiven, 1), Put(y.Label.Decimals, *decimals);
    };
    auto title = [&](AxisLevel& y) {
        const GraString text = Text();
        if (!Good()) return;
        y.Title.Title.Set(Converted(text));
        y.Title.Shown.First.On = y.Title.Title.Value.Length() > 0 ? 1 : 0;
    };
    auto affixes = [&](AxisLevel& y) {
        const std::string text = in_.FixedText();
        if (!Good()) return;
        const NoteAffixes a = SplitAffixes(text);
        // The four-character text is divided into a prefix and a suffix. An empty part is not set,
        // so it doesn't replace the default with an empty text.
        if (!a.Prefix.empty()) y.Label.Prefix.Set(GraString(a.Prefix));
        if (!a.Suffix.empty()) y.Label.Suffix.Set(GraString(a.Suffix));
        y.Label.Setting10.Set(a.First ? 1 : 0);
    };
    auto low_high = [&](AxisLevel& y) {
        const auto low = in_.OptionalSingle();
        const auto high = in_.OptionalSingle();
        if (low) Put(y.LowExplicit, 1), Put(y.Low, *low);
        if (high) Put(y.HighExplicit, 1), Put(y.High, *high);
    };
    // Decides on its own whether there are minor ticks: a given count turns them on, a missing one
    // off. On the left axis this replaces what triple has set, so it must come later.
    auto setting6 = [&](AxisLevel& y) {
        const auto n = Compare();
        if (!Good()) return;
        if (n) y.Tick.Setting6.Set(1), y.Tick.MinorCount.Set(*n);
        y.Tick.Minor.Set(n ? 1 : 0);
    };
    auto pair_a = [&](GridNode& grid) {
        const FlagPair pair = Record(PairA(in_.Byte()));
        PutPlain(grid.Shown.First.On, pair[0] ? 1 : 0);
        Put(grid.Layer, pair[1] ? 1 : 0);
    };
    auto grid_face = [&](GridNode& grid) {
        OldGridFace(grid);
        const VisiblePattern fill = FillCode(in_.Byte());
        Put(grid.Face.Pattern, fill.Pattern);
    };

    // The left axis.
    if (v_ >= 8) GridBlock(lgrid);
    const std::uint8_t scale = in_.Byte();
    Put(left.Scale, scale);
    if (v_ < 8) pair_a(lgrid);
    const bool label_hidden = in_.Boolean();
    // The stored flag says hidden, the opposite of the switch in the spec; the right axis does the
    // same.
    PutPlain(left.Label.Shown.First.On, label_hidden ? 0 : 1);
    triple(left);
    const bool border = in_.Boolean();
    Put(left.Border.Line.Visible, border ? 1 : 0);
    Skip(1);
    if (v_ >= 7) {
        const bool crossing = in_.Boolean();
        PutPlain(crossing_shown_, crossing);
        LineGroup(s_.Crossing.Line);
    } else {
        OldLineInto(s_.Crossing.Line, in_.Int16());
        // Files before minor 7 have no switch for the crossing line, so it counts as on. It is
        // still shown only if one of the two crossing values is given.
        PutPlain(crossing_shown_, true);
    }
    if (v_ < 8) OldLineInto(lgrid.Line, in_.Int16());
    three_compares(left);
    if (v_ < 8) grid_face(lgrid);
    if (v_ < 5) {
        const std::int32_t colour = Colour();
        const float size = in_.Size();
        Put(left.Title.Text.Colour, colour);
        Put(left.Title.Text.Size, size);
    }
    title(left);
    affixes(left);
    const auto left_value = in_.OptionalSingle();
    // A missing crossing value is stored as 0, which looks like a real 0. The optional is
    // therefore kept to the end of the method, where the mode is worked out.
    PutPlain(s_.Crossing.LeftValue, left_value ? static_cast<double>(*left_value) : 0.0);
    low_high(left);
    YStyles(left);
    setting6(left);
    Skip(6);
    const bool reverse = in_.Boolean();
    Put(left.Reverse, reverse ? 1 : 0);
    const bool second_switch = in_.Boolean();
    Put(left.Tick.OwnValues, second_switch ? 1 : 0);
    if (v_ >= 11) {
        const std::uint8_t mode = in_.Byte();
        Put(left.Mode, mode);
    } else {
        Skip(2);
    }
    if (!Good()) return;

    // The right axis.
    if (v_ >= 8) GridBlock(rgrid);
    Skip(1);
    const bool right_label_hidden = in_.Boolean();
    PutPlain(right.Label.Shown.First.On, right_label_hidden ? 0 : 1);
    const std::uint8_t right_scale = in_.Byte();
    Put(right.Scale, right_scale);
    const bool right_border = in_.Boolean();
    Put(right.Border.Line.Visible, right_border ? 1 : 0);
    if (v_ < 8) grid_face(rgrid);
    if (v_ < 5) {
        // On this side the size comes before the colour; the left axis has them the other way
        // round.
        const float size = in_.Size();
        const std::int32_t colour = Colour();
        Put(right.Title.Text.Size, size);
        Put(right.Title.Text.Colour, colour);
    }
    three_compares(right);
    title(right);
    low_high(right);
    affixes(right);
    YStyles(right);
    const auto right_value = in_.OptionalSingle();
    PutPlain(s_.Crossing.RightValue, right_value ? static_cast<double>(*right_value) : 0.0);
    setting6(right);
    if (v_ < 8) {
        // The same code table as on the left axis, but stored in one byte where the left axis has
        // two, so OldLineInto with an Int16 read won't do here.
        const PatternWeight pw = Record(OldLineStyle(in_.Byte()));
        Put(rgrid.Line.Pattern, pw.Pattern);
        Put(rgrid.Line.Weight, pw.Weight);
    }
    if (v_ >= 11) {
        const std::uint8_t mode = in_.Byte();
        Put(right.Mode, mode);
    }
    if (Good()) {
        // Without a crossing value on either side there is no crossing line, whatever the switch
        // said. With both values the mode is 2, with the right one alone 1 and with the left one
        // alone 0.
        if (left_value || right_value) {
            s_.Crossing.Shown.First.On = crossing_shown_ ? 1 : 0;
            s_.Crossing.CrossingMode = left_value && right_value ? 2 : right_value ? 1 : 0;
        } else {
            s_.Crossing.Shown.First.On = 0;
        }
    }
    if (v_ < 7) {
        // The byte is in the stream in any case. It replaces the line style read with the left
        // axis only when the right axis has a crossing value, which is what mode 1 or 2 says.
        const std::uint8_t code = in_.Byte();
        if (Good() && s_.Crossing.CrossingMode != 0 && (left_value || right_value))
            OldLineInto(s_.Crossing.Line, code);
    }
    const bool right_reverse = in_.Boolean();
    Put(right.Reverse, right_reverse ? 1 : 0);
    in_.Boolean();
    if (v_ < 8) pair_a(rgrid);
    const bool right_second = in_.Boolean();
    Put(right.Tick.OwnValues, right_second ? 1 : 0);
}

// ---- legend and messages

void SpecReader::Legend() {
    LegendSpec& l = s_.Legend;
    const bool shown = in_.Boolean();
    PutPlain(l.Shown.First.On, shown ? 1 : 0);
    const bool no_place = in_.Boolean();
    // The stored flag is on when the legend has no place of its own, so it lands reversed.
    Put(l.OwnPlacement, no_place ? 0 : 1);
    if (v_ >= 9) {
        EdgeGroup(l.Edge);
        FillGroup(l.Face);
    } else {
        // Box flags: the face first, then the edge (1 is a face without an edge).
        const FlagPair pair = Record(PairB(in_.Byte()));
        Put(l.Face.Visible, pair[0] ? 1 : 0);
        Put(l.Edge.Visible, pair[1] ? 1 : 0);
    }
    // Kept in a local until the placement exists. Placement returns a new record, which would wipe
    // out an anchor stored earlier.
    const std::int32_t anchor = Record(AnchorCode(in_.Byte()));
    std::optional<std::int32_t> colour;
    float size = 0;
    if (v_ < 10) {
        // The colour and size are stored at once and also kept for OldFontInto below, which would
        // otherwise mark them as inherited.
        colour = OptionalColour();
        size = in_.Size();
        if (colour) Put(l.Text.Colour, *colour);
        Put(l.OwnTextColour, colour ? 1 : 0);
        Put(l.Text.Size, size);
    }
    const std::int16_t columns = in_.Int16();
    // The file stores one more than the number of columns: 3 gives two columns. 0 and 1 leave the
    // defaults.
    if (columns > 1) Put(l.Columns, 1), Put(l.ColumnCount, columns - 1);
    if (v_ < 9) {
        const std::int32_t face = Colour();
        // The single colour goes into both attributes, so it is there whether the face has a
        // pattern or not.
        Put(l.Face.Colour, face);
        Put(l.Face.ContrastColour, face);
        Skip(2);
    }
    OldPoint at;
    // Y comes before X in the stream.
    at.Y = in_.OptionalSingle();
    at.X = in_.OptionalSingle();
    if (v_ < 9) Skip(4);
    if (v_ >= 10) {
        FontRecord(l.Text);
    } else {
        const std::int16_t font = in_.Int16();
        OldFontInto(l.Text, font, colour, size);
    }
    at.Date = in_.Date();
    if (Good()) {
        l.Placement = Placement(at);
        l.Placement.Point.Value1 = anchor;
    }
    const bool reverse = in_.Boolean();
    Put(l.Reverse, reverse ? 1 : 0);
    if (v_ >= 9) {
        const std::int32_t justify = ThreeWay(in_.Byte());
        const float icon = in_.Size();
        Put(l.Justification, justify);
        Put(l.IconSize, icon);
    } else {
        Skip(3);
        Put(l.Justification, settings_.Defaults.LegendJustify);
        Put(l.IconSize, settings_.Defaults.LegendIconSize);
    }
}

void SpecReader::BoxedMessage() {
    // The message is built apart from the spec and appended as the last step, so an unused or
    // broken slot leaves no trace in the list.
    FrillMessage m(s_.Frills);
    bool shown = true;
    if (v_ >= 3) shown = in_.Boolean();
    if (v_ >= 4) {
        EdgeGroup(m.Edge);
        FillGroup(m.Face);
        const Shadow shadow = Record(ShadowCode(in_.Byte()));
        const float scale = in_.Scale();
        m.Shadow = shadow.On ? 1 : 0;
        m.ShadowAngle = static_cast<float>(shadow.Degrees);
        m.ShadowDistance = scale;
        if (v_ < 10) in_.Boolean();
    } else {
        const OldFrame frame = Record(OldFrameStyle(in_.Byte()));
        m.Face.Visible.Set(frame.Face ? 1 : 0);
        m.Edge.Visible.Set(frame.Edge ? 1 : 0);
        // A negative angle from the frame table means no shadow. The angle is then stored as 0 so
        // that no negative value gets into the spec.
        m.Shadow = frame.Degrees >= 0 ? 1 : 0;
        m.ShadowAngle = static_cast<float>(std::max(frame.Degrees, 0));
        m.ShadowDistance = 1.0f;
    }
    m.Justification = ThreeWay(in_.Byte());
    OldPoint position, target;
    // The items of the two points alternate: both dates here, then both y values and both x values
    // after the text. They can't be read point by point.
    position.Date = in_.Date();
    target.Date = in_.Date();
    std::optional<std::int32_t> colour;
    std::optional<float> size;
    if (v_ < 10) {
        colour = Colour();
        size = in_.Size();
    }
    const Switched arrow = OptionalAnchor(in_.Int16());
    const GraString text = Text();
    position.Y = in_.OptionalSingle();
    target.Y = in_.OptionalSingle();
    position.X = in_.OptionalSingle();
    target.X = in_.OptionalSingle();
    if (v_ >= 10)
        FontRecord(m.Text);
    else
        OldFontInto(m.Text, in_.Int16(), colour, size);
    const std::uint8_t anchor = in_.Byte();
    Skip(1);
    // An empty text marks an unused slot. The test stands here, after the last item, because the
    // next slot begins right behind it.
    if (!Good() || text.Length() == 0) return;
    m.Content = Converted(text);
    m.Shown.First.On = shown ? 1 : 0;
    m.Position = Placement(position);
    m.ArrowTarget = Placement(target);
    m.Arrow = arrow.On ? 1 : 0;
    m.ArrowAlignment = arrow.Value;
    // An anchor that is off doesn't drop the message; it only turns off the second of its two show
    // switches.
    const Switched place = OptionalAnchor(anchor);
    m.Alignment = place.Value;
    if (!place.On) m.Shown.Second.On = 0;
    s_.Frills.Messages.Append(m);
}

void SpecReader::PlacedMessage() {
    FrillMessage m(s_.Frills);
    bool shown = true;
    if (v_ >= 3) shown = in_.Boolean();
    OldPoint position;
    position.Date = in_.Date();
    std::optional<std::int32_t> colour;
    std::optional<float> size;
    if (v_ < 10) {
        colour = Colour();
        size = in_.Size();
    }
    // In this kind of message the text stands between the y and the x value.
    position.Y = in_.OptionalSingle();
    const GraString text = Text();
    position.X = in_.OptionalSingle();
    if (v_ >= 10) {
        FontRecord(m.Text);
    } else {
        OldFontInto(m.Text, in_.Int16(), colour, size);
        in_.Int16();
    }
    const Switched anchor = OptionalAnchor(in_.Byte());
    if (v_ >= 4) {
        EdgeGroup(m.Edge);
        FillGroup(m.Face);
        const Shadow shadow = Record(ShadowCode(in_.Byte()));
        const float scale = in_.Scale();
        m.Shadow = shadow.On ? 1 : 0;
        m.ShadowAngle = static_cast<float>(shadow.Degrees);
        m.ShadowDistance = scale;
        if (v_ < 10) in_.Boolean();
    } else {
        const std::uint8_t code = in_.Byte();
        // The frame code of an unused slot isn't looked up, so an odd value there doesn't make the
        // file bad. BoxedMessage looks up its code in any case.
        if (Good() && text.Length() > 0) {
            const OldFrame frame = Record(OldFrameStyle(code));
            m.Face.Visible.Set(frame.Face ? 1 : 0);
            m.Edge.Visible.Set(frame.Edge ? 1 : 0);
            m.Shadow = frame.Degrees >= 0 ? 1 : 0;
            m.ShadowAngle = static_cast<float>(std::max(frame.Degrees, 0));
            m.ShadowDistance = 1.0f;
        }
        Skip(2);
    }
    if (!Good() || text.Length() == 0) return;
    m.Content = Converted(text);
    m.Shown.First.On = shown ? 1 : 0;
    m.Position = Placement(position);
    m.Alignment = anchor.Value;
    s_.Frills.Messages.Append(m);
}

// ---- frills

void SpecReader::Frill() {
    bool shown = true;
    if (v_ >= 3) shown = in_.Boolean();
    OldPoint a, b;
    a.Date = in_.Date();
    b.Date = in_.Date();
    a.Y = in_.OptionalSingle();
    b.Y = in_.OptionalSingle();
    FrillLine line(s_.Frills);
    FrillShape shape(s_.Frills);
    std::int32_t layer = 0;
    std::uint8_t kind = 0;
    if (v_ >= 4) {
        kind = in_.Byte();
        // From minor 4 only the kinds 17 (line), 18 (box) and 19 (oval) have style items in the
        // stream. The tests below repeat this range because each kind reads a different part of
        // them: an edge for all three, a fill for 18 and 19, a shadow for 18 alone.
        if (kind >= 17 && kind <= 19) {
            EdgeGroup(shape.Edge);
            // A line is stored with an edge record too. The values are copied for all three kinds,
            // but only kind 17 uses the line.
            line.Line.Visible.TakeValue(shape.Edge.Visible);
            line.Line.Colour.TakeValue(shape.Edge.Colour);
            line.Line.Pattern.TakeValue(shape.Edge.Pattern);
            line.Line.Weight.TakeValue(shape.Edge.Weight);
        }
        if (kind == 18 || kind == 19) FillGroup(shape.Face);
        if (kind == 18) {
            const Shadow shadow = Record(ShadowCode(in_.Byte()));
            const float scale = in_.Scale();
            shape.Shadow = shadow.On ? 1 : 0;
            shape.ShadowAngle = static_cast<float>(shadow.Degrees);
            shape.ShadowDistance = scale;
        }
        if (kind >= 17 && kind <= 19) layer = in_.Boolean() ? 1 : 0;
    } else {
        const std::int32_t colour = Colour();
        const std::int16_t style = in_.Int16();
        kind = in_.Byte();
        Skip(1);
        if (Good()) {
            // Old files have no layer flag; the kind implies it. Boxes 3 to 5 and ovals 9 and 10
            // are on layer 1, boxes 6 to 8 and ovals 11 and 12 on layer 0.
            layer = (kind >= 3 && kind <= 5) || kind == 9 || kind == 10 ? 1 : 0;
            if (kind == 2) {
                OldLineInto(line.Line, style);
                line.Line.Colour.Set(colour);
                line.Line.Visible.Set(1);
            } else if ((kind >= 3 && kind <= 12)) {
                shape.Edge.Visible.Set(1);
                shape.Edge.Colour.Set(colour);
                // These are the filled boxes and the filled ovals, one of each per layer.
                const bool filled = kind == 4 || kind == 7 || kind == 10 || kind == 12;
                shape.Face.Visible.Set(filled ? 1 : 0);
                shape.Face.Pattern.Set(0);
                if (filled) {
                    shape.Face.Colour.Set(colour);
                    // The setting can give filled boxes an edge of colour 0 in place of the fill
                    // colour. Filled ovals keep the fill colour as their edge.
                    if (kind == 4 || kind == 7)
                        shape.Edge.Colour.Set(settings_.Defaults.FilledBoxBlackEdge ? 0 : colour);
                }
                // The style number means different things by kind: a line style for the plain
                // boxes 3 and 6, a shadow for the boxes 5 and 8.
                if (kind == 3 || kind == 6) {
                    const PatternWeight pw = Record(OldLineStyle(style));
                    shape.Edge.Pattern.Set(pw.Pattern);
                    shape.Edge.Weight.Set(pw.Weight);
                }
                if (kind == 5 || kind == 8) {
                    // Codes 1 to 4 at scale 1, 5 to 8 the same directions at scale 2.
                    const int code = style > 4 ? style - 4 : style;
                    // Style 6 gives shadow code 2 at distance 2, style 2 the same code at distance
                    // 1.
                    const Shadow shadow = Record(ShadowCode(code));
                    shape.Shadow = shadow.On ? 1 : 0;
                    shape.ShadowAngle = static_cast<float>(shadow.Degrees);
                    shape.ShadowDistance = style > 4 ? 2.0f : 1.0f;
                }
            }
        }
    }
    a.X = in_.OptionalSingle();
    b.X = in_.OptionalSingle();
    Skip(2);
    if (!Good()) return;
    const RectangleRecord rectangle = Rectangle(a, b);
    switch (kind) {
        // An empty slot. Its items have been read like those of any other, and nothing is added.
        case 1:
            break;
        case 13:
        case 14:
        case 15: {
            AxisLevel& level = kind == 13   ? s_.Axes.YLeft
                               : kind == 14 ? s_.Axes.YRight
                                            : s_.Axes.XBottom;
            // The kinds 13 to 15 are not drawn at all: they add a tick value to an axis. The value
            // stands in the y of the first point, for the x axis too, and a slot without it adds
            // nothing.
            if (a.Y) level.Tick.OwnTickValues.push_back(*a.Y);
            break;
        }
        case 2:
        case 17:
            line.Shown.First.On = shown ? 1 : 0;
            line.Ends = rectangle;
            line.Layer = layer;
            s_.Frills.Lines.Append(line);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 18:
            shape.Shown.First.On = shown ? 1 : 0;
            shape.Rectangle = rectangle;
            shape.Layer = layer;
            s_.Frills.Boxes.Append(shape);
            break;
        case 9:
        case 10:
        case 11:
        case 12:
        case 19:
            shape.Shown.First.On = shown ? 1 : 0;
            shape.Rectangle = rectangle;
            shape.Layer = layer;
            s_.Frills.Ovals.Append(shape);
            break;
        default:
            // Reached by 0, 16 and numbers above 19, and by 17 to 19 only if they lose their cases
            // above. One such slot makes the whole file bad.
            in_.Fail(kGraFileBadValue);
    }
}

// ---- old series

void SpecReader::Series(int i) {
    OldSeries& e = series_[static_cast<std::size_t>(i)];
    // The style stands on its own for now, since the group and plot it belongs to depend on a kind
    // that has not been read yet.
    e.Style = std::make_unique<PlotStyle>();
    PlotStyle& st = *e.Style;
    st.Line = LooseStyle<LineStyle>();
    st.Edge = LooseStyle<EdgeStyle>();
    st.Face = LooseStyle<FaceStyle>();
    st.Marker = LooseStyle<MarkerStyle>();
    st.NoteEdge = LooseStyle<EdgeStyle>();
    st.NoteFace = LooseStyle<FaceStyle>();
    st.NoteText = LooseStyle<TextStyle>();
    if (v_ > 1) {
        e.EdgeColour = EdgeGroup(st.Edge);
        e.FillColour = FillGroup(st.Face);
        // The entry has no line record. The line takes over the colour of the edge; its pattern
        // and weight are not set from it.
        st.Line.Colour.Set(st.Edge.Colour.Value);
    } else {
        e.OldColour = OptionalColour();
        e.OldValue = in_.Int16();
        // One colour serves line, edge and face. If it is missing, none of them is set.
        if (e.OldColour) {
            st.Line.Colour.Set(*e.OldColour);
            st.Edge.Colour.Set(*e.OldColour);
            st.Face.Colour.Set(*e.OldColour);
        }
        const Coded<PatternWeight> pw = OldLineStyle(e.OldValue);
        // The code is tested here without Record, so an unknown style doesn't make the file bad;
        // the line just stays without a pattern and weight of its own.
        if (pw.Code == 0)
            st.Line.Pattern.Set(pw.Value.Pattern), st.Line.Weight.Set(pw.Value.Weight);
    }
    e.Expression = Text();
    e.Caption = Text();
    e.Right = in_.Boolean();
    const FlagPair note = Record(PairA(in_.Byte()));
    st.NoteDrawn.Set(note[0] ? 1 : 0);
    st.NoteAbove.Set(note[1] ? 1 : 0);
    if (v_ >= 10) {
        FontRecord(st.NoteText);
        st.NoteDecimals.Set(in_.Byte());
    } else {
        const std::uint8_t font = in_.Byte();
        const std::uint8_t decimals = in_.Byte();
        const auto colour = OptionalColour();
        const auto size = in_.OptionalSize();
        Skip(6);
        OldFontInto(st.NoteText, font, colour, size);
        st.NoteDecimals.Set(decimals);
    }
    e.Marker = in_.Byte();
    st.Marker.Symbol.Set(MarkerSymbol(e.Marker));
    if (v_ > 1) {
        const auto size = in_.OptionalSize();
        if (size) st.Marker.Size.Set(MarkerSize(*size));
        EdgeGroup(st.NoteEdge);
        FillGroup(st.NoteFace);
    } else {
        const FlagPair frame = Record(PairB(in_.Byte()));
        st.NoteFace.Visible.Set(frame[0] ? 1 : 0);
        st.NoteEdge.Visible.Set(frame[1] ? 1 : 0);
    }
    const NoteAffixes affixes = SplitAffixes(in_.FixedText());
    st.NotePrefix.Set(GraString(affixes.Prefix));
    st.NoteSuffix.Set(GraString(affixes.Suffix));
    st.NoteAffixFirst.Set(affixes.First ? 1 : 0);
}

// Goes through the old entries in order. An untouched entry is skipped, an x series goes to the
// data area, and the others are sorted into groups by kind and side. Entries whose definitions
// have the same name share a group and become its plots in entry order. Shading that names an
// entry is translated on the way, since only here the group and plot numbers arise.
void SpecReader::ConvertSeries() {
    DataAreaSpec& d = s_.DataArea;
    bool have_x = false;
    for (int i = 0; i < kOldSeriesCount && Good(); ++i) {
        OldSeries& e = series_[static_cast<std::size_t>(i)];
        const std::int32_t colour = OldColour(i + 1).Value;
        // An entry counts as untouched when it has kind 3, the left axis, its own default marker
        // and the old colour with its number: entry 0 has colour 1. It is skipped only if its
        // expression and caption are empty as well.
        const bool defaults = e.Kind == 3 && !e.Right &&
                              e.Marker == kOldDefaultMarkers[static_cast<std::size_t>(i)] &&
                              (v_ > 1 ? e.EdgeColour == colour && e.FillColour == colour
                                      : e.OldColour && *e.OldColour == colour && e.OldValue == 1);
        if (e.Expression.Length() == 0 && e.Caption.Length() == 0 && defaults) continue;
        // Kind 20 is the x series of an XY graph and makes no plot. Its caption holds the second x
        // expression, and a second entry of this kind is an error.
        if (e.Kind == 20) {
            if (have_x) {
                in_.Fail(kGraFileTwoXSeries);
                return;
            }
            have_x = true;
            d.XY = 1;
            d.XSeries = e.Expression;
            d.XSecond = e.Caption;
            continue;
        }
        if (e.Kind >= 16 && e.Kind <= 19) {
            in_.Fail(kGraFileTooNew);
            return;
        }
        struct Kind {
            bool Lines;
            std::int32_t PlotKind, BarKind;
            bool Marked, Stacked, Shaded, ThreeD;
        };
        // PlotKind: 0 Point, 1 Tick, 2 Stepped, 3 Connected, 4 Smoothed; BarKind: 0
        // Clustered, 1 Overlaid, 2 Stacked.
        static constexpr std::array<Kind, 16> kKinds = {{
            {true, 3, 0, false, false, false, false},  // 0: not a kind
            {true, 0, 0, true, false, false, false},
            {true, 3, 0, true, false, false, false},
            {true, 3, 0, false, false, false, false},
            {true, 2, 0, false, false, false, false},
            {false, 3, 0, false, false, false, false},
            {false, 3, 1, false, false, false, false},
            {true, 1, 0, false, false, false, false},
            {false, 3, 2, false, false, false, false},
            {true, 3, 0, false, true, true, false},
            {true, 3, 0, false, true, false, false},
            {true, 3, 0, false, true, false, false},
            {true, 4, 0, false, false, false, false},
            {false, 3, 1, false, false, false, true},
            {false, 3, 0, false, false, false, true},
            {false, 3, 2, false, false, false, true},
        }};
        // The kind comes straight from a byte of the file and the table has 16 rows, so the check
        // must stand before the lookup. Row 0 is never used; it lets the kind serve as the index
        // without a shift.
        if (e.Kind < 1 || e.Kind > 15) {
            in_.Fail(kGraFileBadValue);
            return;
        }
        const Kind& k = kKinds[static_cast<std::size_t>(e.Kind)];
        // The fields are filled in before the name is asked for, because the name has to tell the
        // kinds of group apart. If the name turns out to be taken, this object is dropped unused.
        auto made = std::make_unique<GroupDefinition>();
        made->Right = e.Right ? 1 : 0;
        made->Lines = k.Lines ? 1 : 0;
        made->PlotKind = k.PlotKind;
        made->BarKind = k.BarKind;
        made->Marked = k.Marked ? 1 : 0;
        made->StackedLines = k.Stacked ? 1 : 0;
        made->ShadedAreas = k.Shaded ? 1 : 0;
        made->ThreeD = k.ThreeD ? 1 : 0;
        // A stacked group with shaded areas has the display name of a plain stacked group;
        // named apart, neither takes the other's shading nor its series.
        const std::string name =
            made->DisplayName() +
            (made->StackedLines != 0 && made->ShadedAreas != 0 ? "ShadedAreas" : "");
        GroupSpec* group = nullptr;
        int group_index = -1;
        // The first entry with this name creates the definition and its group, and takes along the
        // bar and marker values of the whole graph. Later entries find both and only add plots.
        if (s_.GroupDefinitions.Find(name) == nullptr) {
            made->BarGap = bar_gap_;
            made->BarOrigin = bar_origin_;
            made->Reserved1 = group_value2_;
            made->Reserved2 = group_value1_;
            made->DefaultPlotStyle.Marker.Size.Set(marker_size_);
            // The definition belongs to the spec from here on and made is empty; the code below
            // gets it back by name.
            s_.GroupDefinitions.Insert(name, std::move(made));
            group_index = static_cast<int>(d.Groups.size());
            group = &d.InsertNewGroup(group_index);
            group->Definition = GraString(name);
            group->LeftY = e.Right ? 0 : 1;
        } else {
            for (std::size_t g = 0; g < d.Groups.size(); ++g)
                if (d.Groups[g]->Definition.View() == name) {
                    group = d.Groups[g].get();
                    group_index = static_cast<int>(g);
                    break;
                }
            if (group == nullptr) continue;
        }
        // An entry with a caption or changed settings but no expression has created its group by
        // now and adds no plot to it.
        if (e.Expression.Length() == 0) continue;
        // The number of the new plot, and also the number of its style in the definition.
        const int at = static_cast<int>(group->Plots.size());
        PlotSpec& plot = group->InsertNewPlot(at);
        plot.Expression = e.Expression;
        plot.Caption = e.Caption;
        // Kind 11 has the same table row as kind 10. The difference is made here: its plot is kept
        // but hidden.
        plot.Shown.First.On = e.Kind == 11 ? 0 : 1;
        GroupDefinition& definition = s_.GroupDefinitions.Lookup(name);
        // Styles are found by plot number, so the list must reach that far. With one style present
        // and plot number 2, two are added.
        while (static_cast<int>(definition.PlotStyles.size()) <= at)
            definition.AddPlotStyle();
        PlotStyle& style = *definition.PlotStyles[static_cast<std::size_t>(at)];
        const PlotStyle& from = *e.Style;
        TakeStyleValues(style.Line, from.Line);
        TakeStyleValues(style.Edge, from.Edge);
        TakeStyleValues(style.Face, from.Face);
        TakeStyleValues(style.Marker, from.Marker);
        TakeStyleValues(style.NoteEdge, from.NoteEdge);
        TakeStyleValues(style.NoteFace, from.NoteFace);
        TakeStyleValues(style.NoteText, from.NoteText);
        for (auto [to, f] : {std::pair{&style.NoteDrawn, &from.NoteDrawn},
                             {&style.NoteAbove, &from.NoteAbove},
                             {&style.NoteDecimals, &from.NoteDecimals},
                             {&style.NoteAffixFirst, &from.NoteAffixFirst}})
            to->TakeValue(*f);
        style.NotePrefix.TakeValue(from.NotePrefix);
        style.NoteSuffix.TakeValue(from.NoteSuffix);
        // The entry number becomes a group and a plot number. The -2 can't match a later i and
        // tells the check after the loop that the shading has a real plot behind it.
        if (i == shaded_entry_) {
            d.ShadingGroup = group_index;
            d.ShadingPlot = at;
            shaded_entry_ = -2;
        }
        if (i == second_entry_) {
            d.SecondGroup = group_index;
            d.SecondPlot = at;
            second_entry_ = -2;
        }
    }
    // A shading end that names an entry without a plot would shade whatever plot 0 of group
    // 0 is; the shading is dropped instead.
    if (Good() && d.Shading != 0 && (shaded_entry_ != -2 || second_entry_ >= 0)) d.Shading = 0;
}

// ---- groups and plots

void SpecReader::PlotStyleRecord(PlotStyle& st) {
    LineGroup(st.Line);
    EdgeGroup(st.Edge);
    FillGroup(st.Face);
    const std::uint8_t marker = in_.Byte();
    Put(st.Marker.Symbol, MarkerSymbol(marker));
    const auto size = in_.OptionalSize();
    if (size)
        Put(st.Marker.Size, MarkerSize(*size));
    else
        UnsetIfGood(st.Marker.Size);
    FontRecord(st.NoteText);
    const bool drawn = in_.Boolean();
    const bool above = in_.Boolean();
    const std::uint8_t decimals = in_.Byte();
    Put(st.NoteDrawn, drawn ? 1 : 0);
    Put(st.NoteAbove, above ? 1 : 0);
    Put(st.NoteDecimals, decimals);
    // Prefix and suffix are texts of their own here, not the single four-character text that
    // SplitAffixes has to divide in old entries.
    const GraString prefix = Text();
    const GraString suffix = Text();
    Put(st.NotePrefix, prefix);
    Put(st.NoteSuffix, suffix);
    const bool first = in_.Boolean();
    Put(st.NoteAffixFirst, first ? 1 : 0);
    EdgeGroup(st.NoteEdge);
    FillGroup(st.NoteFace);
}

// Reads the definitions first, then the x series, the groups with their plots and the shading.
// Groups name their definition, so the definitions must be in the spec before them.
void SpecReader::Groups() {
    DataAreaSpec& d = s_.DataArea;
    const std::int16_t definitions = in_.Int16();
    // The count comes from the file. A negative one gives no round at all, and a count larger than
    // the data ends with the first read that fails.
    for (int i = 0; i < definitions && Good(); ++i) {
        const std::string name = in_.CountedString();
        const bool right = in_.Boolean();
        const bool lines = in_.Boolean();
        const std::uint8_t plot_kind = in_.Byte();
        const bool marked = in_.Boolean();
        const bool own_colour = in_.Boolean();
        const bool stacked = in_.Boolean();
        const bool shaded = in_.Boolean();
        const std::uint8_t bar_kind = in_.Byte();
        const float gap = in_.Single();
        const float origin = in_.Single();
        const std::int16_t styles = in_.Int16();
        if (!Good()) return;
        GroupDefinition& def = s_.GroupDefinitions.Lookup(name);
        def.Right = right ? 1 : 0;
        def.Lines = lines ? 1 : 0;
        def.PlotKind = plot_kind;
        def.Marked = marked ? 1 : 0;
        def.MarkerOwnColour = own_colour ? 1 : 0;
        def.StackedLines = stacked ? 1 : 0;
        def.ShadedAreas = shaded ? 1 : 0;
        def.BarKind = bar_kind;
        def.BarGap = gap;
        def.BarOrigin = origin;
        // Styles are found by their position, so the list starts empty. If two records have the
        // same name, the later one replaces the styles and doesn't add to them.
        def.PlotStyles.clear();
        for (int j = 0; j < styles && Good(); ++j)
            PlotStyleRecord(def.AddPlotStyle());
    }
    const bool xy = in_.Boolean();
    const GraString x = Text();
    const GraString x2 = Text();
    PutPlain(d.XY, xy ? 1 : 0);
    PutPlain(d.XSeries, x);
    PutPlain(d.XSecond, x2);
    const std::int16_t groups = in_.Int16();
    for (int g = 0; g < groups && Good(); ++g) {
        const bool shown = in_.Boolean();
        const std::string name = in_.CountedString();
        const std::int16_t plots = in_.Int16();
        if (!Good()) return;
        // Appended in file order, because the shading bytes at the end refer to groups and plots
        // by number.
        GroupSpec& group = d.InsertNewGroup(static_cast<int>(d.Groups.size()));
        group.Shown.First.On = shown ? 1 : 0;
        group.Definition = GraString(name);
        const GroupDefinition* def = s_.GroupDefinitions.Find(name);
        // The side is not stored with the group but follows from its definition. A group whose
        // definition is not known goes to the left axis.
        group.LeftY = def != nullptr && def->Right != 0 ? 0 : 1;
        for (int p = 0; p < plots && Good(); ++p) {
            const bool plot_shown = in_.Boolean();
            const GraString expression = Text();
            const GraString caption = Text();
            // Tested before the plot is made, so a plot whose texts broke off is not added.
            if (!Good()) return;
            PlotSpec& plot = group.InsertNewPlot(static_cast<int>(group.Plots.size()));
            plot.Shown.First.On = plot_shown ? 1 : 0;
            plot.Expression = expression;
            plot.Caption = caption;
        }
    }
    const bool shading = in_.Boolean();
    // In order: group and plot of the shading, its mode, and the group and plot of the second end.
    // All five are read before the first is stored.
    std::array<std::uint8_t, 5> b{};
    for (auto& x5 : b)
        x5 = in_.Byte();
    if (!Good()) return;
    d.Shading = shading ? 1 : 0;
    d.ShadingGroup = b[0];
    d.ShadingPlot = b[1];
    // Taken over as stored. The mapping of mode numbers in Read is for files before minor 13 only.
    d.ShadingMode = b[2];
    d.SecondGroup = b[3];
    d.SecondPlot = b[4];
}

// ---- the listing

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Builds one line from the name and the attributes as name=value pairs. An inherited attribute is
// shown as "-", so it can be told from one that is set to 0 or to an empty text.
template <typename Style>
std::string StyleText(const char* name, const Style& style) {
    std::string out = name;
    // The cast is there because the visitor is given a style it could change; the function passed
    // in only reads.
    EachAttribute(const_cast<Style&>(style), [&](const char* attr, auto& a) {
        out += " ";
        out += attr;
        out += "=";
        if (a.Inherit != 0) {
            out += "-";
            return;
        }
        using T = std::remove_cvref_t<decltype(a.Value)>;
        if constexpr (std::is_same_v<T, GraString>) {
            out += Quoted(a.Value.View());
        } else if constexpr (std::is_integral_v<T>) {
            out += std::to_string(a.Value);
        } else {
            // Six significant digits, so 4/3 is listed as 1.33333 and a whole number has no
            // decimal point.
            char text[32];
            std::snprintf(text, sizeof text, "%g", static_cast<double>(a.Value));
            out += text;
        }
    });
    return out;
}

// A "!" marks a part that was not given: x 0.5 is a given value, x !0.5 only what the record
// happens to hold. The value is printed in both cases.
std::string PointText(const FramePoint& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%04d-%02d-%02d x %s%g y %s%g",
                  p.Flags[kPointDate] ? "" : "!", p.Date.Year, p.Date.Month, p.Date.Day,
                  p.Flags[kPointX] ? "" : "!", static_cast<double>(p.X),
                  p.Flags[kPointY] ? "" : "!", static_cast<double>(p.Y));
    return text;
}

}  // namespace

// Fills the spec in place and returns the reader's code. After a failure past the header the spec
// holds defaults plus whatever was read before the error, so the caller has to look at the code
// first.
int ReadGraphBytes(GraSpec& spec, std::span<const std::uint8_t> bytes,
                   const GraReadSettings& settings) {
    GraFileReader in(bytes);
    SpecReader(in, spec, settings).Read();
    return in.Code();
}

// Returns 0 for a good file and 4 when it can't be opened, is not a regular file, is over the
// limit or fails while being read. An error in the contents is returned as 5 plus the reader's
// code, so code 2 becomes 7.
int ReadGraphFile(GraSpec& spec, const std::string& path, const GraReadSettings& settings) {
    // Opened without blocking and checked on the open descriptor: a folder, a device or a FIFO
    // is not a graph file and must not hold the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 4;
    std::vector<std::uint8_t> bytes;
    struct stat about {};
    bool ok = ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) &&
              static_cast<unsigned long long>(about.st_size) <= kGraphFileLimit;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(about.st_size));
        std::size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0) break;
            have += static_cast<std::size_t>(got);
        }
        // A file that got shorter after its size was taken ends the loop early. The buffer is cut
        // to what arrived, so the reader doesn't take the zeros at its end for data.
        bytes.resize(have);
    }
    ::close(fd);
    if (!ok) return 4;
    const int code = ReadGraphBytes(spec, bytes, settings);
    // Replaces the name stored inside the file with the path it was opened by. This happens for
    // contents that failed as well.
    spec.FilePath = GraString(path);
    return code == kGraFileGood ? 0 : 5 + code;
}

// Lists the definitions with their plot styles, then plots, messages, boxes, ovals and lines, in
// the order the spec holds them. It changes nothing, and the numbers printed are the positions
// that the shading fields refer to.
std::string DumpSpecLists(const GraSpec& spec) {
    std::string out;
    for (const auto& [name, d] : spec.GroupDefinitions.Entries()) {
        char head[256];
        std::snprintf(head, sizeof head,
                      "Definition %s Right %d Lines %d PlotKind %d Marked %d MarkerOwnColour %d "
                      "StackedLines %d ShadedAreas %d BarKind %d ThreeD %d BarGap %g BarOrigin %g "
                      "Values %g %g\n",
                      Quoted(name).c_str(), d->Right, d->Lines, d->PlotKind, d->Marked,
                      d->MarkerOwnColour, d->StackedLines, d->ShadedAreas, d->BarKind, d->ThreeD,
                      d->BarGap, d->BarOrigin, d->Reserved1, d->Reserved2);
        out += head;
        out += "  " + StyleText("Default.Marker", d->DefaultPlotStyle.Marker) + "\n";
        for (std::size_t i = 0; i < d->PlotStyles.size(); ++i) {
            const PlotStyle& st = *d->PlotStyles[i];
            const std::string at = "  Style " + std::to_string(i) + " ";
            out += at + StyleText("Line", st.Line) + "\n";
            out += at + StyleText("Edge", st.Edge) + "\n";
            out += at + StyleText("Face", st.Face) + "\n";
            out += at + StyleText("Marker", st.Marker) + "\n";
            out += at + StyleText("NoteText", st.NoteText) + "\n";
            out += at + StyleText("NoteEdge", st.NoteEdge) + "\n";
            out += at + StyleText("NoteFace", st.NoteFace) + "\n";
            out += at + "Note drawn " + std::to_string(st.NoteDrawn.Value) + " above " +
                   std::to_string(st.NoteAbove.Value) + " decimals " +
                   std::to_string(st.NoteDecimals.Value) + " prefix " +
                   Quoted(st.NotePrefix.Value.View()) + " suffix " +
                   Quoted(st.NoteSuffix.Value.View()) + " first " +
                   std::to_string(st.NoteAffixFirst.Value) + "\n";
        }
    }
    for (std::size_t g = 0; g < spec.DataArea.Groups.size(); ++g) {
        const GroupSpec& group = *spec.DataArea.Groups[g];
        for (const auto& plot : group.Plots)
            out += "Plot " + std::to_string(g) + " " + std::to_string(plot->Index) + " " +
                   Quoted(plot->Expression.View()) + " caption " + Quoted(plot->Caption.View()) +
                   "\n";
    }
    const FrillsBlock& f = spec.Frills;
    for (int i = 0; i < f.Messages.Count(); ++i) {
        const FrillMessage& m = f.Messages.At(i);
        out += "Message " + std::to_string(i) + " " + Quoted(m.Content.View()) + " shown " +
               std::to_string(m.Shown.First.On) + " " + std::to_string(m.Shown.Second.On) + " at " +
               std::to_string(m.Position.Kind) + " " + PointText(m.Position.Point) + " align " +
               std::to_string(m.Alignment) + " justify " + std::to_string(m.Justification) +
               " arrow " + std::to_string(m.Arrow) + " " + std::to_string(m.ArrowAlignment) +
               " to " + std::to_string(m.ArrowTarget.Kind) + " " + PointText(m.ArrowTarget.Point) +
               " shadow " + std::to_string(m.Shadow) + " " +
               std::to_string(static_cast<int>(m.ShadowAngle)) + "\n";
        out += "  " + StyleText("Edge", m.Edge) + "\n  " + StyleText("Face", m.Face) + "\n  " +
               StyleText("Text", m.Text) + "\n";
    }
    // Boxes and ovals are the same type in two lists, so one loop prints both and the name tells
    // them apart.
    const std::pair<const char*, const FrillList<FrillShape>*> shapes[] = {{"Box", &f.Boxes},
                                                                           {"Oval", &f.Ovals}};
    for (const auto& [kind, list] : shapes)
        for (int i = 0; i < list->Count(); ++i) {
            const FrillShape& s = list->At(i);
            out += std::string(kind) + " " + std::to_string(i) + " shown " +
                   std::to_string(s.Shown.First.On) + " rect " + std::to_string(s.Rectangle.Kind) +
                   " " + PointText(s.Rectangle.Corner1) + " / " + PointText(s.Rectangle.Corner2) +
                   " layer " + std::to_string(s.Layer) + " shadow " + std::to_string(s.Shadow) +
                   " " + std::to_string(static_cast<int>(s.ShadowAngle)) + "\n";
            out += "  " + StyleText("Edge", s.Edge) + "\n  " + StyleText("Face", s.Face) + "\n";
        }
    for (int i = 0; i < f.Lines.Count(); ++i) {
        const FrillLine& l = f.Lines.At(i);
        out += "Line " + std::to_string(i) + " shown " + std::to_string(l.Shown.First.On) +
               " ends " + std::to_string(l.Ends.Kind) + " " + PointText(l.Ends.Corner1) + " / " +
               PointText(l.Ends.Corner2) + " layer " + std::to_string(l.Layer) + "\n";
        out += "  " + StyleText("Line", l.Line) + "\n";
    }
    return out;
}

}  // namespace quorin::graph
