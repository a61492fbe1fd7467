// readGraphFile: one sequence of rows for every layout, each row read when the minor version
// has it, into a copy of the defaults; the copy becomes the caller's record only when the
// whole file has been read. Every count read from the file is checked against the record's
// arrays before anything is stored by it. The comments of Read number the rows of the one
// sequence; a row holds the same items in every layout that has it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "graph/editor/spec/graph_file.h"
#include "graph/renderer/file/gra_file_reader.h"

namespace quorin::chart {
namespace {

// Singles at or above this limit mean "no value" in the file; optSingle tests with <, so a NaN
// also reads as absent.
constexpr float NotSetSingle = 1.0E+15f;
// Marks an absent 16-bit item. The same number stands for an absent colour index in minors below
// 15, which is why mapColorIndex has to cope with it.
constexpr std::int16_t NotSet16 = 0x7FFF;
constexpr std::int32_t White = 0xFFFFFF;

// A failure that ends the read with its error number.
struct ReadFailure {
    // Copied by decodeGraphFile into GraphFileResult, which also gets the matching text.
    std::int32_t error;
};

// Removes blanks at both ends and nothing else: tabs and zero bytes stay, and so do blanks inside
// the text. A string of blanks alone gives an empty string.
std::string trimBlanks(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The position of the character in the list is the symbol number, and case matters: 'T' gives 4,
// 't' gives 8. The loop stops at 12 so that the terminating zero of the array is not taken for a
// symbol; an unknown byte gives 0, the same as '+'.
std::int16_t fromMarkerChar(std::uint8_t c) {
    static constexpr char chars[] = "+*x.TSCDtscd";
    for (std::int16_t i = 0; i < 12; ++i)
        if (static_cast<std::uint8_t>(chars[i]) == c) return i;
    return 0;
}

std::int16_t fromFrequencyCode(std::uint8_t code) {
    // Codes 0..8 back to list indexes: the inverse of 0,2,4,7,8,5,6,1,3.
    static constexpr std::int16_t index[] = {0, 7, 1, 8, 2, 5, 6, 3, 4};
    // Code 2 gives index 1 and code 7 gives index 3. A code above 8 lies outside the table and
    // reads as index 0.
    return code <= 8 ? index[code] : 0;
}

// Codes 1..5 become 0..4 and codes 7..10 become 5..8, so the gap at 6 is closed: 5 gives 4 and 7
// gives 5. Code 6 and everything out of range read as 0.
std::int16_t fromGraphFrequencyCode(std::int16_t code) {
    if (code >= 1 && code <= 5) return static_cast<std::int16_t>(code - 1);
    if (code >= 7 && code <= 10) return static_cast<std::int16_t>(code - 2);
    return 0;
}

std::pair<std::int16_t, std::int16_t> lineStyleCode(int code) {
    switch (code) {
        case 2:
            return {1, 0};
        case 3:
            return {2, 0};
        case 4:
            return {0, 1};
        case 5:
            return {1, 1};
        case 6:
            return {2, 1};
        case 7:
            return {0, 2};
        case 8:
            return {1, 2};
        case 9:
            return {2, 2};
        case 10:
            return {3, 0};
        case 11:
            return {4, 0};
        case 12:
            return {5, 0};
        default:
            return {0, 0};
    }
}

// Old layouts keep colours as basic colour indexes with black and white swapped.
std::int32_t mapColorIndex(int index) {
    if (index == 0) return colorOfIndex(15);
    if (index == 15) return colorOfIndex(0);
    // Indexes past the sixteen basic colours, the absent mark among them, get the same colour as
    // index 15, so optColour can map a value without first asking whether it is present.
    if (index == NotSet16 || index > 15) return colorOfIndex(0);
    return colorOfIndex(index);
}

// A point as the file holds it, before it is known whether x and y are window fractions or data
// values. The messages and frills store date, y and x apart from each other, so the parts are
// gathered here and handed to placeOnePoint or placeTwoPoints when all have been read.
struct StoredPoint {
    DateSpec date;
    OptionalSingleType y;
    OptionalSingleType x;
};

// The file has no item for the placement, so it is inferred from the values: no date, and both x
// and y present within 0..1, limits included. (0.25, 0.5) is a window point; (3, 0.5) is a data
// point.
bool windowPoint(const StoredPoint& p) {
    const auto unit = [](const OptionalSingleType& v) {
        return isSet(v.present) && v.value >= 0 && v.value <= 1;
    };
    return !isSet(p.date.present) && unit(p.y) && unit(p.x);
}

// Fills a point from what the file stored, by the placement chosen for its owner.
void placePoint(AnchorPointType& p, const StoredPoint& s, std::int16_t placement) {
    p.date = s.date;
    // One pair of coordinates is filled and the other marked absent, so a point cannot carry
    // window and data positions at the same time.
    if (placement != 0) {
        p.xWindow = s.x;
        p.yWindow = s.y;
        p.xValue.present = False;
        p.yValue.present = False;
    } else {
        // A date already fixes the horizontal position, so an x value stored beside it is dropped.
        if (isSet(s.date.present))
            p.xValue.present = False;
        else
            p.xValue = s.x;
        p.yValue = s.y;
        p.xWindow.present = False;
        p.yWindow.present = False;
    }
}

// Empty means neither date nor x nor y. Such a point has no say in the placement of its owner.
bool emptyPoint(const StoredPoint& p) {
    return !isSet(p.date.present) && !isSet(p.x.present) && !isSet(p.y.present);
}

// The owner is relative to the window when its points are: a line with one end inside the
// data area keeps both ends as data values. A point that holds nothing (a legend placed by
// the renderer, a message without pointer) leaves its owner's placement as it was.
std::int16_t placeTwoPoints(std::int16_t placement, AnchorPointType& a, const StoredPoint& sa,
                            AnchorPointType& b, const StoredPoint& sb) {
    // With ends (0.2, 0.3) and (0.5, 7) the second is no window point, so the result is 0 and both
    // ends become data values. When one end is empty the other decides alone; when both are empty
    // the placement passed in is kept.
    if (!emptyPoint(sa) || !emptyPoint(sb))
        placement =
            (emptyPoint(sa) || windowPoint(sa)) && (emptyPoint(sb) || windowPoint(sb)) ? 1 : 0;
    // Both ends get the one placement found above, since the owner has a single placement field
    // for the two.
    placePoint(a, sa, placement);
    placePoint(b, sb, placement);
    return placement;
}

// The single-point form of the rule above. The caller has to store the returned placement, because
// the point's own fields are filled to match it. An empty point is still passed to placePoint,
// which marks its fields absent.
std::int16_t placeOnePoint(std::int16_t placement, AnchorPointType& p, const StoredPoint& s) {
    if (!emptyPoint(s)) placement = windowPoint(s) ? 1 : 0;
    placePoint(p, s, placement);
    return placement;
}

// One series of the layouts below minor 13, held until the whole file has been read. The drawing
// fields stay outside style because their meaning depends on the type: patternByte is a line
// pattern for lines and an edge pattern for areas and bars, and the type comes much later in the
// file than the rest.
struct OldSeries {
    std::int16_t patternByte = 0;  // line pattern + 1, or the edge pattern of areas and bars
    std::int32_t colour = 0;
    std::int16_t weight = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColour = 0;
    std::int16_t lineStyleCode = 0;  // minors up to 1
    std::string expression;
    std::string caption;
    std::int16_t right = 0;
    // Starts as the default style; oldSeriesRecord puts the marker and note fields on top, and
    // convertOldSeries adds line, edge and face.
    SeriesStyleType style;
    // Filled in row 64, after the frills, not by oldSeriesRecord.
    std::uint8_t type = 0;
};

// Decodes one file from front to back. The reader r_ is the only position in the file, so the
// order of the calls is the file layout: an item read too early, twice or not at all shifts
// everything behind it. The object keeps references to the defaults source and the result, which
// must outlive it.
class Decoder {
  public:
    Decoder(std::span<const std::uint8_t> bytes, bool reduced, const GraphDefaultsSource& source,
            GraphFileResult& result)
        : r_(bytes), reduced_(reduced), source_(source), result_(result) {}

    // Throws ReadFailure.
    void Read(GraphSpecType& spec);

  private:
    // Item kinds. A short file ends the read at the item that does not fit.
    void check() {
        // Tested after each item, so a value taken from beyond the end is not handed on. The
        // exception leaves Read from any depth, and the item methods need no error results.
        if (!r_.Good()) throw ReadFailure{gfePastEnd};
    }
    std::uint8_t byte() {
        const std::uint8_t v = r_.Byte();
        check();
        return v;
    }
    std::int16_t int16() {
        const std::int16_t v = r_.Int16();
        check();
        return v;
    }
    std::int32_t int32() {
        // The low half comes first. The two reads are separate statements because the operands of
        // | have no fixed order of evaluation. Going through uint16_t keeps a negative low half
        // from filling the upper bits: low 0xFFFF and high 1 give 0x0001FFFF, which is 131071.
        const auto lo = static_cast<std::uint16_t>(int16());
        const auto hi = static_cast<std::uint16_t>(int16());
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) |
                                         static_cast<std::uint32_t>(hi) << 16);
    }
    float single() {
        const float v = r_.Single();
        check();
        return v;
    }
    std::string string() {
        std::string s = r_.CountedString();
        check();
        return s;
    }
    // A field of four bytes without a length. All four are consumed even when the text is shorter
    // and padded with blanks.
    std::string text4() {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>(byte()));
        return trimBlanks(s);
    }
    // Passes over n bytes without looking at them; despite the name, values other than zero raise
    // no error.
    void zeros(std::size_t n) {
        r_.Skip(n);
        check();
    }
    // Any byte other than zero counts as True, so the result is one of the two constants whatever
    // the file holds.
    std::int16_t flag() { return byte() != 0 ? True : False; }
    // Widens without sign: 255 stays 255 and does not become -1.
    std::int16_t byteValue() { return byte(); }
    // An absent optional keeps the value it had (the defaults'), which a dialog shows when
    // the user turns it on.
    void optByte(OptionalIntType& o) {
        // 255 is the absent mark, which leaves 0..254 for real values.
        const std::uint8_t b = byte();
        if (b == 255)
            o.present = False;
        else
            o = OptionalIntType{True, b};
    }
    void optInt16(OptionalIntType& o) {
        const std::int16_t v = int16();
        if (v == NotSet16)
            o.present = False;
        else
            o = OptionalIntType{True, v};
    }
    // For records that keep the mark and the value in two plain fields. It goes through the
    // optional so that an absent item leaves the old value alone here too.
    void optInt16(std::int16_t& present, std::int16_t& value) {
        OptionalIntType o{present, value};
        optInt16(o);
        present = o.present;
        value = o.value;
    }
    // A size the writer always marks present: absent reads as 40.
    std::int16_t size() {
        const std::int16_t v = int16();
        return v == NotSet16 ? 40 : v;
    }
    void optFlag(OptionalIntType& o) {
        // Three states in one byte: 255 absent, 0 present and False, anything else present and
        // True.
        const std::uint8_t b = byte();
        if (b == 255)
            o.present = False;
        else
            o = OptionalIntType{True, b ? True : False};
    }
    // Four bytes from minor 15 on, two bytes holding an index before that. Code that replaces this
    // call by a fixed-size read would lose its place in one of the layouts.
    std::int32_t colour() { return m_ >= 15 ? int32() : mapColorIndex(int16()); }
    void optColour(std::int16_t& present, std::int32_t& value) {
        // The newer form is a mark and a colour, six bytes that are read even when the colour is
        // absent; the mark must be exactly 1 to count. The older form is one index of two bytes.
        // Unlike optByte, both forms overwrite the value of an absent colour.
        if (m_ >= 15) {
            present = int16() == 1 ? True : False;
            value = int32();
        } else {
            const std::int16_t index = int16();
            present = index == NotSet16 ? False : True;
            value = mapColorIndex(index);
        }
    }
    void optColour(OptionalColorType& o) { optColour(o.present, o.color); }
    // For fields without a mark of their own in the record: the mark is read, to stay in step with
    // the file, and dropped.
    std::int32_t anyColour() {
        OptionalColorType o;
        optColour(o);
        return o.color;
    }
    OptionalSingleType optSingle() {
        const float v = single();
        // An absent single gives a fresh 0 and not the value held before, because the caller
        // assigns the whole optional.
        if (v < NotSetSingle) return OptionalSingleType{True, v};
        return OptionalSingleType{False, 0};
    }
    DateSpec date() {
        DateSpec d;
        // The year is stored as an offset from 1900, so 95 becomes 1995, and 0 means no date.
        // Period and day follow in either case and have to be read.
        const std::int16_t y = int16();
        d.period = int16();
        d.day = int16();
        d.present = y != 0 ? True : False;
        d.year = y != 0 ? static_cast<std::int16_t>(y + 1900) : 0;
        return d;
    }
    void font(FontSpecType& f) {
        f.present = flag();
        // From minor 10 the name itself is stored; before that, one byte indexes the source's font
        // table, and an index past its end gives an empty name.
        if (m_ >= 10) {
            f.name = string();
        } else {
            const std::uint8_t face = byte();
            f.name = face < source_.fontTableNames.size() ? source_.fontTableNames[face] : "";
        }
        f.bold = flag();
        f.italic = flag();
        f.underline = flag();
    }
    // Old fonts are one number for face and style. Codes 1..12 are three faces with four styles
    // each: code 7 gives face 6 / 4 = 1 and style 6 % 4 = 2, which is italic without bold. Codes
    // 13..16 are faces 3..6 in plain style. Any other code means no font of its own, with the
    // default face as its name. Underline is cleared here, so an underline from another item must
    // be applied after this call.
    void fontCode(FontSpecType& f, int code) {
        f.underline = False;
        f.bold = False;
        f.italic = False;
        int face = -1;
        if (code >= 1 && code <= 12) {
            face = (code - 1) / 4;
            const int style = (code - 1) % 4;
            f.bold = style == 1 || style == 3 ? True : False;
            f.italic = style >= 2 ? True : False;
        } else if (code >= 13 && code <= 16) {
            face = code - 10;
        }
        if (face < 0) {
            f.present = False;
            f.name = source_.defaultFace();
        } else {
            f.present = True;
            f.name = source_.fontTableNames[static_cast<std::size_t>(face)];
        }
    }
    void fontCode16(FontSpecType& f) { fontCode(f, int16()); }
    void fontCode8(FontSpecType& f) { fontCode(f, byte()); }
    // 0 and 1 both mean "not set"; from 2 on the index is code - 2, so code 5 gives index 3.
    void referenceCode(std::int16_t& set, std::int16_t& index, int code) {
        set = code >= 2 ? True : False;
        index = code >= 2 ? static_cast<std::int16_t>(code - 2) : 0;
    }
    // Codes 3 and 4 repeat 0 and 1 with first set to False; code 2 switches the ticks off. A code
    // above 4 ends the read.
    void tickCode(std::int16_t& drawn, std::int16_t& placement, std::int16_t& first) {
        const std::uint8_t c = byte();
        switch (c) {
            case 0:
                drawn = True, placement = 0, first = True;
                break;
            case 1:
                drawn = True, placement = 1, first = True;
                break;
            case 2:
                drawn = False, placement = 0, first = True;
                break;
            case 3:
                drawn = True, placement = 0, first = False;
                break;
            case 4:
                drawn = True, placement = 1, first = False;
                break;
            default:
                throw ReadFailure{gfeBadTickCode};
        }
    }
    void modifierCode(GraphYAxis& a) {
        // text4 has already trimmed the blanks, so a '.' or '^' beside the padding is found at the
        // very front or back. ".k^" gives the text "k" as a suffix on the first label only.
        std::string s = text4();
        a.modifierSuffix = False;
        a.modifyFirstOnly = False;
        if (!s.empty() && s.front() == '.') {
            a.modifierSuffix = True;
            s.erase(0, 1);
        }
        if (!s.empty() && s.back() == '^') {
            a.modifyFirstOnly = True;
            s.pop_back();
        }
        // The trimmed copy serves to test for emptiness; the text itself is kept as it is, so ".
        // k" keeps the blank before the k. Text that is blank once the signs are gone counts as
        // absent.
        a.modifier.text = trimBlanks(s).empty() ? std::string() : s;
        a.modifier.present = trimBlanks(s).empty() ? False : True;
    }
    // Old grid code: drawn and lines-over-data.
    void gridCode(GridSpecType& g) {
        const std::uint8_t c = byte();
        // Code 1 is drawn over the data, code 2 is drawn without that, and any other code is not
        // drawn. The overlay choice is marked present either way, so these layouts do not fall
        // back to the common grid setting for it.
        g.drawn = c == 1 || c == 2 ? True : False;
        g.overlay = OptionalIntType{True, c == 1 ? True : False};
    }
    // Old layouts have no absent state for grid lines, so pattern and weight are both marked
    // present.
    void lineCode(OptionalIntType& pattern, OptionalIntType& weight, int code) {
        const auto [p, w] = lineStyleCode(code);
        pattern = OptionalIntType{True, p};
        weight = OptionalIntType{True, w};
    }
    void boxCodeAndPattern(GridSpecType& g) {
        // Both bytes are read before either is used, since the pattern is in the file even when
        // code 0 makes it count as 0. Code 1 alone turns the boxes on; other codes above 0 keep
        // the pattern without boxes.
        const std::uint8_t code = byte();
        const std::uint8_t pattern = byte();
        g.boxes = OptionalIntType{True, code == 1 ? True : False};
        g.facePattern = OptionalIntType{True, static_cast<std::int16_t>(code == 0 ? 0 : pattern)};
    }
    // Face and edge from one code: 1 is face only, 2 both, 3 neither, and everything else edge
    // only.
    static void boxFlags(int code, std::int16_t& face, std::int16_t& edge) {
        switch (code) {
            case 1:
                face = 1, edge = 0;
                break;
            case 2:
                face = 1, edge = 1;
                break;
            case 3:
                face = 0, edge = 0;
                break;
            default:
                face = 0, edge = 1;
                break;
        }
    }
    // Black is turned into white unless the source allows black backgrounds. It is applied to the
    // whole-background colours of old layouts, where black and white were swapped by index.
    std::int32_t background(std::int32_t colour) const {
        return colour == 0 && !source_.allowBlackBackground ? White : colour;
    }

    void title(TitleSpecType& t);
    void grid(GridSpecType& g);
    void axisTitleOld(AxisTitleType& t, bool sizeFirst);
    void yAxisStyles(GraphYAxis& a);
    void yAxisStylesOld(GraphYAxis& a);
    void messageCode(TextFrillType& m, int code);
    bool messageSlotA(TextFrillType& m);
    bool messageSlotB(TextFrillType& m);
    void keepMessage(GraphSpecType& spec, const TextFrillType& m, bool has);
    void frillRecord(GraphSpecType& spec);
    void oldFrill(GraphSpecType& spec, int kind, std::int16_t drawn, const StoredPoint& a,
                  const StoredPoint& b, std::int32_t colour, int c);
    void oldSeriesRecord(OldSeries& o);
    void convertOldSeries(GraphSpecType& spec, const std::vector<OldSeries>& old, int s, int e);
    void plotGroups(GraphSpecType& spec);
    void seriesGroups(GraphSpecType& spec);
    void labelFormat(GraphXBAxis& x, std::uint8_t code, const std::string& labels);

    graph::GraFileReader r_;
    // Changes one thing: the number of series records in row 55, 12 instead of 20.
    bool reduced_;
    const GraphDefaultsSource& source_;
    // Receives the notices during the read. The error number is set by decodeGraphFile from the
    // exception.
    GraphFileResult& result_;
    // The minor version, set by Read from the header before any other row. Several item methods
    // choose their size by it, so it must not change during the read.
    int m_ = 0;
    // The first default style, copied before any style is read. Each style read starts from it, so
    // fields a layout does not store have their defaults.
    SeriesStyleType baseStyle_;
};

// The same content in two orders: from minor 10 text, font, colour and size; before that colour,
// size, text and a font code with ten filler bytes behind it. The newer branch turns an absent
// size into 40, the older one takes the number as it is.
void Decoder::title(TitleSpecType& t) {
    if (m_ > 9) {
        zeros(1);
        t.justify = flag();
        t.text = string();
        font(t.font);
        t.color = anyColour();
        t.size = size();
    } else {
        zeros(1);
        t.justify = flag();
        zeros(2);
        t.color = colour();
        t.size = int16();
        t.text = string();
        fontCode16(t.font);
        zeros(6);
        zeros(4);
    }
}

// One grid in the layouts from minor 8. Everything but drawn is optional. Older layouts spread the
// same fields over gridCode, lineCode and boxCodeAndPattern in separate rows.
void Decoder::grid(GridSpecType& g) {
    g.drawn = flag();
    optColour(g.color);
    optByte(g.pattern);
    optByte(g.weight);
    optFlag(g.overlay);
    optColour(g.faceColor);
    optByte(g.facePattern);
    optFlag(g.boxes);
}

// Layouts below minor 5. The x and left axes store the colour first and the right axis the size
// first, hence the switch. Both are marked set, because these layouts have no absent state for
// them.
void Decoder::axisTitleOld(AxisTitleType& t, bool sizeFirst) {
    if (sizeFirst) {
        t.size = int16();
        t.color = colour();
    } else {
        t.color = colour();
        t.size = int16();
    }
    t.colorSet = True;
    t.sizeSet = True;
}

// Shared by both y axes. The x axis has nearly the same items in row 15 but no ticksDrawn among
// them, so the two sequences cannot be merged as they stand.
void Decoder::yAxisStyles(GraphYAxis& a) {
    optColour(a.lineColor);
    optByte(a.linePattern);
    optByte(a.lineWeight);
    a.ticksDrawn = flag();
    optColour(a.tickColor);
    zeros(1);
    optByte(a.tickWeight);
    optInt16(a.majorSize);
    optInt16(a.minorSize);
    font(a.labelFont);
    optColour(a.labelColor);
    optInt16(a.labelSize);
    font(a.title.font);
    optColour(a.title.colorSet, a.title.color);
    optInt16(a.title.sizeSet, a.title.size);
}

void Decoder::yAxisStylesOld(GraphYAxis& a) {
    optColour(a.lineColor);
    optInt16(a.labelSize);
    // The title font comes before the label font here, the reverse of yAxisStyles.
    fontCode16(a.title.font);
    fontCode16(a.labelFont);
}

// Old messages have one code for frame, fill, shadow and underline. Call this after colour and
// font have been read: it copies the text colour to the edge and sets the underline, which the
// font code would clear again. Codes 4..7 are a framed box with shadow position code - 3, so 6
// gives 3. A code outside 1..10 ends the read.
void Decoder::messageCode(TextFrillType& m, int code) {
    bool opaque = false, edge = false, underline = false;
    int shadow = 0;
    switch (code) {
        case 1:
            opaque = true;
            break;
        case 2:
            opaque = edge = true;
            break;
        case 3:
            opaque = underline = true;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            opaque = edge = true;
            shadow = code - 3;
            break;
        case 8:
            break;
        case 9:
            edge = true;
            break;
        case 10:
            underline = true;
            break;
        default:
            throw ReadFailure{gfeBadMessageCode};
    }
    m.facePattern = opaque ? 1 : 0;
    m.edgePattern = edge ? 1 : 0;
    m.edgeWeight = 0;
    m.faceColor = White;
    m.shadowPosition = static_cast<std::int16_t>(shadow);
    m.shadowDistance = 0;
    m.text.font.underline = underline ? True : False;
    m.edgeColor = m.text.color;
}

// Returns whether the place holds a message (its text is not empty).
bool Decoder::messageSlotA(TextFrillType& m) {
    // Fields that the layout in hand does not store keep what this sets.
    initTextFrill(m);
    m.drawn = m_ >= 3 ? flag() : True;
    // The code and the underline flag come before the font in the file but must be applied after
    // it, so they wait in these two optionals. At most one of the two is filled: the code up to
    // minor 3, the flag in minors 4..9.
    std::optional<int> code;
    std::optional<std::int16_t> underline;
    if (m_ > 3) {
        m.edgePattern = byteValue();
        m.edgeColor = colour();
        m.edgeWeight = byteValue();
        m.facePattern = byteValue();
        m.faceColor = colour();
        m.shadowPosition = byteValue();
        m.shadowDistance = byteValue();
        if (m_ < 10) underline = flag();
    } else {
        code = byte();
    }
    m.text.justify = byteValue();
    StoredPoint anchor, pointer;
    anchor.date = date();
    pointer.date = date();
    if (m_ < 10) {
        m.text.color = colour();
        m.text.size = int16();
    }
    const std::int16_t pointerCode = int16();
    // One number holds both whether the pointer is drawn and where it starts: 0 or 1 means no
    // pointer.
    referenceCode(m.pointerDrawn, m.pointerOrigin, pointerCode);
    m.text.text = backslashToNewline(string());
    anchor.y = optSingle();
    pointer.y = optSingle();
    anchor.x = optSingle();
    pointer.x = optSingle();
    if (m_ > 9) {
        font(m.text.font);
        m.text.color = anyColour();
        m.text.size = size();
    } else {
        fontCode16(m.text.font);
    }
    const std::uint8_t position = byte();
    referenceCode(m.refPointSet, m.refPoint, position);
    zeros(1);
    // Reading the font has just overwritten the underline, so the value kept from above goes in
    // now.
    if (underline) m.text.font.underline = *underline;
    if (code) messageCode(m, *code);
    // The points are complete only here, since the dates, the y values and the x values are
    // separate items in the file.
    m.placement = placeOnePoint(m.placement, m.anchor, anchor);
    m.pointerPlacement = placeOnePoint(m.pointerPlacement, m.pointer, pointer);
    // An empty place has still been read in full, which leaves the reader at the start of the next
    // place.
    return !m.text.text.empty();
}

// The second kind of place: no pointer and no justification, y before the text and x after it, and
// the frame at the end. The result has the same meaning as for messageSlotA.
bool Decoder::messageSlotB(TextFrillType& m) {
    initTextFrill(m);
    m.drawn = m_ >= 3 ? flag() : True;
    StoredPoint anchor;
    anchor.date = date();
    if (m_ < 10) {
        m.text.color = colour();
        m.text.size = int16();
    }
    anchor.y = optSingle();
    m.text.text = backslashToNewline(string());
    anchor.x = optSingle();
    if (m_ > 9) {
        font(m.text.font);
        m.text.color = anyColour();
        m.text.size = size();
    } else {
        fontCode16(m.text.font);
        zeros(2);
    }
    const std::uint8_t position = byte();
    referenceCode(m.refPointSet, m.refPoint, position);
    if (m_ > 3) {
        m.edgePattern = byteValue();
        m.edgeColor = colour();
        m.edgeWeight = byteValue();
        m.facePattern = byteValue();
        m.faceColor = colour();
        m.shadowPosition = byteValue();
        m.shadowDistance = byteValue();
        // The font has been read by now, so the underline can be stored at once, without the
        // detour of messageSlotA.
        if (m_ < 10) m.text.font.underline = flag();
    } else {
        // Both branches take one byte. In an empty place the code is not looked at, so a value
        // outside 1..10 there does not end the read.
        if (m.text.text.empty())
            zeros(1);
        else
            messageCode(m, byte());
        zeros(2);
    }
    m.placement = placeOnePoint(m.placement, m.anchor, anchor);
    return !m.text.text.empty();
}

// Empty places are dropped and the rest closed up, so the position of a message in the record is
// not its place in the file. The limit is tested only for messages that hold text.
void Decoder::keepMessage(GraphSpecType& spec, const TextFrillType& m, bool has) {
    if (!has) return;
    FrillsType& f = spec.frills;
    if (f.messageCount >= MaxMessages) throw ReadFailure{gfeSubscript};
    f.messages[static_cast<std::size_t>(f.messageCount++)] = m;
}

// Turns a frill kind from 2 to 12 into one of the three current records: 2 is a line, 3..8 are
// boxes, 9..12 circles. What c means depends on the kind: a line style for lines and outlines, a
// face pattern for filled shapes, a shadow code for kinds 5 and 8.
void Decoder::oldFrill(GraphSpecType& spec, int kind, std::int16_t drawn, const StoredPoint& a,
                       const StoredPoint& b, std::int32_t colour, int c) {
    FrillsType& f = spec.frills;
    const auto [pattern, weight] = lineStyleCode(c);
    if (kind == 2) {
        if (f.lineCount >= MaxFrills) throw ReadFailure{gfeSubscript};
        LineFrillType& l = f.lines[static_cast<std::size_t>(f.lineCount++)];
        // Cleared first so that placeTwoPoints starts from the placement of a fresh record when
        // both points are empty.
        l = LineFrillType{};
        l.drawn = drawn;
        l.placement = placeTwoPoints(l.placement, l.start, a, l.end, b);
        l.color = colour;
        l.pattern = pattern;
        l.weight = weight;
        l.order = True;
    } else if (kind >= 3 && kind <= 8) {
        if (f.boxCount >= MaxFrills) throw ReadFailure{gfeSubscript};
        BoxFrillType& x = f.boxes[static_cast<std::size_t>(f.boxCount++)];
        x = BoxFrillType{};
        x.drawn = drawn;
        x.placement = placeTwoPoints(x.placement, x.corner1, a, x.corner2, b);
        // Kinds 6..8 repeat the forms of 3..5, outline, filled and with shadow, with order False.
        x.order = kind <= 5 ? True : False;
        if (kind == 3 || kind == 6) {
            // Edge patterns count one higher than line patterns because 0 means no edge: a line of
            // pattern 0 becomes edge pattern 1.
            x.edgePattern = static_cast<std::int16_t>(pattern + 1);
            x.edgeWeight = weight;
            x.edgeColor = colour;
            x.facePattern = 0;
            x.faceColor = colour;
        } else if (kind == 4 || kind == 7) {
            x.edgePattern = 1;
            x.edgeWeight = 0;
            x.edgeColor = 0;
            x.facePattern = static_cast<std::int16_t>(c);
            x.faceColor = colour;
        } else {
            x.edgePattern = 1;
            x.edgeWeight = 0;
            x.edgeColor = colour;
            x.facePattern = 1;
            x.faceColor = White;
            // Position and distance for codes 2..8. Code 5 gives {1, 1} and code 8 gives {4, 1};
            // code 1, like any code outside the table, gives position 1 at distance 0.
            static constexpr std::int16_t shadow[][2] = {{2, 0}, {3, 0}, {4, 0}, {1, 1},
                                                         {2, 1}, {3, 1}, {4, 1}};
            if (c >= 2 && c <= 8) {
                x.shadowPosition = shadow[c - 2][0];
                x.shadowDistance = shadow[c - 2][1];
            } else {
                x.shadowPosition = 1;
                x.shadowDistance = 0;
            }
        }
    } else {
        if (f.circleCount >= MaxFrills) throw ReadFailure{gfeSubscript};
        CircleFrillType& x = f.circles[static_cast<std::size_t>(f.circleCount++)];
        x = CircleFrillType{};
        x.drawn = drawn;
        x.placement = placeTwoPoints(x.placement, x.corner1, a, x.corner2, b);
        // Kinds 9 and 10 have order True, 11 and 12 False; the odd ones are outlines and the even
        // ones are filled.
        x.order = kind == 9 || kind == 10 ? True : False;
        if (kind == 9 || kind == 11) {
            x.edgePattern = static_cast<std::int16_t>(pattern + 1);
            x.edgeWeight = weight;
            x.edgeColor = colour;
            x.facePattern = 0;
            x.faceColor = colour;
        } else {
            // A filled circle has no edge, unlike the filled box above, which gets edge pattern 1.
            x.edgePattern = 0;
            x.edgeWeight = 0;
            x.edgeColor = colour;
            x.facePattern = static_cast<std::int16_t>(c);
            x.faceColor = colour;
        }
    }
}

// Reads the whole record into locals and then sorts it by kind. The two steps are apart because x
// comes after the items that depend on the kind, and because a record that gets dropped must be
// consumed to its end like any other.
void Decoder::frillRecord(GraphSpecType& spec) {
    StoredPoint a, b;
    const std::int16_t drawn = m_ >= 3 ? flag() : True;
    a.date = date();
    b.date = date();
    a.y = optSingle();
    b.y = optSingle();
    int kind = 0;
    std::int32_t oldColour = 0;
    int oldCode = 0;
    std::uint8_t A = 0, C = 0, D = 0, F = 0, G = 0;
    std::int32_t B = 0, E = 0;
    std::int16_t H = 0;
    // Up to minor 3 the colour and code stand before the kind and are there for all kinds. Later
    // layouts put the kind first, and it decides which items follow.
    if (m_ <= 3) {
        oldColour = colour();
        oldCode = int16();
        kind = byte();
        zeros(1);
    } else {
        kind = byte();
        // Kind 17 carries the line part, 19 adds a face and 18 adds a face and a shadow; H closes
        // all three. A change to one of these conditions must match the file, or x is read from
        // the wrong bytes.
        if (kind >= 17 && kind <= 19) {
            A = byte();
            B = colour();
            C = byte();
        }
        if (kind == 18 || kind == 19) {
            D = byte();
            E = colour();
        }
        if (kind == 18) {
            F = byte();
            G = byte();
        }
        if (kind >= 17 && kind <= 19) H = flag();
    }
    a.x = optSingle();
    b.x = optSingle();
    zeros(2);

    FrillsType& f = spec.frills;
    GraphYAxes& ys = spec.axes.yAxes;
    // A user tick is a frill that uses nothing but its first y value, for the x axis as well. The
    // count is tested before the value is stored.
    const auto tick = [&](std::int16_t& count, std::array<float, MaxUserTicks>& values) {
        if (count >= MaxUserTicks) throw ReadFailure{gfeSubscript};
        values[static_cast<std::size_t>(count++)] = a.y.value;
    };
    switch (kind) {
        case 17: {
            if (f.lineCount >= MaxFrills) throw ReadFailure{gfeSubscript};
            LineFrillType& l = f.lines[static_cast<std::size_t>(f.lineCount++)];
            l = LineFrillType{};
            l.drawn = drawn;
            l.placement = placeTwoPoints(l.placement, l.start, a, l.end, b);
            // The line pattern is stored one higher, so A = 1 means pattern 0. Boxes and circles
            // take A unchanged, as their edge patterns count that way in the record too.
            l.pattern = static_cast<std::int16_t>(A - 1);
            l.color = B;
            l.weight = C;
            l.order = H;
            break;
        }
        case 18: {
            if (f.boxCount >= MaxFrills) throw ReadFailure{gfeSubscript};
            BoxFrillType& x = f.boxes[static_cast<std::size_t>(f.boxCount++)];
            x = BoxFrillType{};
            x.drawn = drawn;
            x.placement = placeTwoPoints(x.placement, x.corner1, a, x.corner2, b);
            x.edgePattern = A;
            x.edgeColor = B;
            x.edgeWeight = C;
            x.facePattern = D;
            x.faceColor = E;
            x.shadowPosition = F;
            x.shadowDistance = G;
            x.order = H;
            break;
        }
        case 19: {
            if (f.circleCount >= MaxFrills) throw ReadFailure{gfeSubscript};
            CircleFrillType& x = f.circles[static_cast<std::size_t>(f.circleCount++)];
            x = CircleFrillType{};
            x.drawn = drawn;
            x.placement = placeTwoPoints(x.placement, x.corner1, a, x.corner2, b);
            x.edgePattern = A;
            x.edgeColor = B;
            x.edgeWeight = C;
            x.facePattern = D;
            x.faceColor = E;
            x.order = H;
            break;
        }
        case 13:
            tick(ys.left.userTickCount, ys.left.userTicks);
            break;
        case 14:
            tick(ys.right.userTickCount, ys.right.userTicks);
            break;
        case 15:
            tick(spec.axes.xAxis.userTickCount, spec.axes.xAxis.userTicks);
            break;
        default:
            // Kinds outside 2..19, and 16, add nothing: an unused record passes through here
            // without leaving a trace.
            if (kind >= 2 && kind <= 12) oldFrill(spec, kind, drawn, a, b, oldColour, oldCode);
            break;
    }
}

void Decoder::oldSeriesRecord(OldSeries& o) {
    SeriesStyleType& s = o.style;
    // Clears what an earlier use left and gives the fields the layout lacks their defaults.
    s = baseStyle_;
    if (m_ > 1) {
        o.patternByte = byteValue();
        o.colour = colour();
        o.weight = byteValue();
        o.facePattern = byteValue();
        o.faceColour = colour();
    } else {
        // Minors 0 and 1 store a single colour and one code. Whether the code is a line style or a
        // face pattern is settled in convertOldSeries, when the type is known.
        o.colour = anyColour();
        o.lineStyleCode = int16();
    }
    o.expression = string();
    o.caption = string();
    o.right = flag();
    const std::uint8_t note = byte();
    // 1 and 2 both draw the note and differ in its position. Any other value hides it and leaves
    // the default position.
    s.noteDrawn = note == 1 || note == 2 ? True : False;
    if (note == 1 || note == 2) s.notePosition = note == 1 ? True : False;
    // The same four items in a different order: before minor 10 the decimals follow a font code of
    // one byte, and six filler bytes close the group.
    if (m_ > 9) {
        font(s.noteFont);
        optColour(s.noteTextColor);
        s.noteTextSize = size();
        s.noteDecimals = byteValue();
    } else {
        fontCode8(s.noteFont);
        s.noteDecimals = byteValue();
        optColour(s.noteTextColor);
        s.noteTextSize = size();
        zeros(6);
    }
    s.markerSymbol = fromMarkerChar(byte());
    if (m_ > 1) {
        optInt16(s.markerHeight);
        // The height kept for an absent marker is 40 here and not the default style's value.
        if (!isSet(s.markerHeight.present)) s.markerHeight.value = 40;
        s.noteEdgePattern = byteValue();
        s.noteEdgeColor = colour();
        s.noteEdgeWeight = byteValue();
        s.noteFacePattern = byteValue();
        s.noteFaceColor = colour();
    } else {
        s.markerHeight = OptionalIntType{False, 40};
        boxFlags(byte(), s.noteFacePattern, s.noteEdgePattern);
        s.noteEdgeWeight = 0;
        s.noteEdgeColor = 0;
        s.noteFaceColor = White;
    }
    // Affix code: prefix "." suffix, "^" ends the text and marks the first point only.
    std::string affix;
    // Not read by text4: prefix and suffix are trimmed one by one below, after the signs have
    // split them.
    for (int i = 0; i < 4; ++i)
        affix.push_back(static_cast<char>(byte()));
    std::string prefix, suffix;
    bool inSuffix = false;
    s.noteAffixFirst = False;
    // "$.%^" gives prefix "$", suffix "%" and the first-point mark. A zero byte ends the text. A
    // second '.' ends it too, and a '^' behind it is not seen.
    for (const char c : affix) {
        if (c == '\0') break;
        if (c == '^') {
            s.noteAffixFirst = True;
            break;
        }
        if (c == '.') {
            if (inSuffix) break;
            inSuffix = true;
            continue;
        }
        (inSuffix ? suffix : prefix).push_back(c);
    }
    s.notePrefix = trimBlanks(prefix);
    s.noteSuffix = trimBlanks(suffix);
}

// What an old type number stands for: a plot group or, with xAxis set, the series of x values. In
// the second case group has no meaning and is not used.
struct OldType {
    PlotGroupType group;
    bool xAxis = false;
};

// Types 3 and 11 give the same group; convertOldSeries tells them apart by making the series of
// type 11 not drawn. Types 16..19 are charts this record cannot hold and end the read. Numbers
// without a case become lines of kind 0 with markers.
OldType oldType(std::uint8_t type) {
    OldType t;
    PlotGroupType& g = t.group;
    const auto lines = [&](std::int16_t lineKind, std::int16_t markers) {
        g.kind = pclLines;
        g.lineKind = lineKind;
        g.withMarkers = markers;
    };
    const auto bars = [&](std::int16_t barKind, std::int16_t threeD) {
        g.kind = pclBars;
        g.barKind = barKind;
        g.threeD = threeD;
    };
    switch (type) {
        case 2:
            lines(3, True);
            break;
        case 3:
            lines(3, False);
            break;
        case 4:
            lines(2, False);
            break;
        case 5:
            bars(0, False);
            break;
        case 6:
            bars(1, False);
            break;
        case 7:
            lines(1, False);
            break;
        case 8:
            bars(2, False);
            break;
        case 9:
            g.kind = pclStackedShaded;
            break;
        case 10:
            g.kind = pclStackedLines;
            break;
        case 11:
            lines(3, False);
            break;
        case 12:
            lines(4, False);
            break;
        case 13:
            bars(1, True);
            break;
        case 14:
            bars(0, True);
            break;
        case 15:
            bars(2, True);
            break;
        case 16:
        case 17:
            throw ReadFailure{gfePieCharts};
        case 18:
        case 19:
            throw ReadFailure{gfeBubbleCharts};
        case 20:
            t.xAxis = true;
            break;
        case 21:
            bars(3, False);
            break;
        case 22:
            lines(5, False);
            break;
        default:
            lines(0, True);
            break;
    }
    return t;
}

// Compares the fields that matter for the kind: lineKind and markers for lines, barKind and threeD
// for bars. The stacked kinds need just the same axis. Style ranges are left out, since they
// differ between groups that are otherwise alike.
bool sameGroup(const PlotGroupType& a, const PlotGroupType& b) {
    if (a.kind != b.kind || isSet(a.rightAxis) != isSet(b.rightAxis)) return false;
    if (a.kind == pclLines)
        return a.lineKind == b.lineKind && isSet(a.withMarkers) == isSet(b.withMarkers);
    if (a.kind == pclBars) return a.barKind == b.barKind && isSet(a.threeD) == isSet(b.threeD);
    return true;
}

// Sorts the flat list of old series into groups of equal kind and axis, keeping the series of a
// group together. For a line, a bar and another line, the second line is inserted at position 1,
// and the bar and the first index of its group move from 1 to 2. s and e are the shading places
// from row 72, counted from 1.
void Decoder::convertOldSeries(GraphSpecType& spec, const std::vector<OldSeries>& old, int s,
                               int e) {
    DataSpecType& d = spec.data;
    d.plotGroupCount = 0;
    d.seriesGroupCount = 0;
    d.seriesCount = 0;
    d.styleCount = 0;
    d.xAxisIsSeries = False;
    // Entry 0 belongs to the X axis, so plot group g has its series in seriesGroups[g + 1]. That
    // offset runs through the rest of the method.
    d.seriesGroups[0] = SeriesGroupType{"X Axis", 0, 0};
    bool shadeFromBlank = false, shadeToBlank = false;
    for (std::size_t j = 0; j < old.size(); ++j) {
        const OldSeries& o = old[j];
        // An untouched place j has colour index j + 1, so the first place has index 1. Minors
        // above 1 compare line and face colour; older ones have one colour and must also have line
        // style code 1.
        const std::int32_t placeColour = mapColorIndex(static_cast<int>(j) + 1);
        const bool defaultColours = m_ > 1 ? o.colour == placeColour && o.faceColour == placeColour
                                           : o.lineStyleCode == 1 && o.colour == placeColour;
        // Places from 12 on cannot store their own symbol and read back symbol 0.
        const std::int16_t placeSymbol = j < 12 ? static_cast<std::int16_t>(j) : 0;
        // A place with no text and all its default settings was never used and leaves neither
        // style nor series. If one setting differs, the place goes on and keeps its style, even
        // without an expression.
        if (o.expression.empty() && o.caption.empty() && o.type == 3 &&
            o.style.markerSymbol == placeSymbol && o.right != True && defaultColours)
            continue;
        const OldType t = oldType(o.type);
        SeriesSpecType series{o.type == 11 ? False : True, o.expression, o.caption};
        if (t.xAxis) {
            // There is one X position to fill, so a second series of type 20 ends the read.
            if (isSet(d.xAxisIsSeries)) throw ReadFailure{gfeTwoXSeries};
            d.xAxisIsSeries = True;
            // The X series goes first; every group's series move one place on.
            if (d.seriesCount >= MaxSeries) throw ReadFailure{gfeSubscript};
            // The ranges overlap and move upwards, so the copy has to run from the back; from the
            // front it would overwrite series not yet moved. The test above leaves room for the
            // extra one.
            std::move_backward(d.series.begin(), d.series.begin() + d.seriesCount,
                               d.series.begin() + d.seriesCount + 1);
            d.series[0] = series;
            ++d.seriesCount;
            d.seriesGroups[0].count = 1;
            // Starts at 1: entry 0 now holds the X series itself and stays at position 0.
            for (int k = 1; k <= d.seriesGroupCount; ++k)
                ++d.seriesGroups[static_cast<std::size_t>(k)].first;
            continue;
        }
        PlotGroupType group = t.group;
        // Set before the search, so that series of one type on the left and right axes end up in
        // separate groups.
        group.rightAxis = o.right;
        SeriesStyleType style = o.style;
        // The type now decides what the shared fields mean. For lines patternByte is one above the
        // line pattern, so 1 becomes 0; for shaded areas and bars it is the edge pattern as
        // stored.
        if (group.kind == pclLines || group.kind == pclStackedLines) {
            if (m_ > 1) {
                style.linePattern = static_cast<std::int16_t>(o.patternByte - 1);
                style.lineWeight = o.weight;
                style.lineColor = o.colour;
                style.facePattern = o.facePattern;
                style.faceColor = o.faceColour;
            } else {
                const auto [p, w] = lineStyleCode(o.lineStyleCode);
                style.linePattern = p;
                style.lineWeight = w;
                style.lineColor = o.colour;
                style.faceColor = o.colour;
            }
        } else if (m_ > 1) {
            style.edgePattern = o.patternByte;
            style.edgeWeight = o.weight;
            style.edgeColor = o.colour;
            style.facePattern = o.facePattern;
            style.faceColor = o.faceColour;
        } else {
            style.edgePattern = 1;
            style.edgeWeight = 0;
            style.edgeColor = 0;
            // In minors 0 and 1 the one code of a bar or area is its face pattern, while for a
            // line the same field goes through lineStyleCode.
            style.facePattern = o.lineStyleCode;
            style.faceColor = o.colour;
        }

        int g = 0;
        // Groups stay in the order of first appearance. If no group matches, g ends at
        // plotGroupCount, the position of the new one.
        while (g < d.plotGroupCount && !sameGroup(d.plotGroups[static_cast<std::size_t>(g)], group))
            ++g;
        if (g == d.plotGroupCount) {
            if (g >= MaxPlotGroups) throw ReadFailure{gfeSubscript};
            SeriesGroupType& sg = d.seriesGroups[static_cast<std::size_t>(g + 1)];
            sg.name = describePlotGroup(group);
            sg.count = 0;
            // The first group starts after the X series if there is one by now; if it comes later,
            // the loop above moves the group up. Further groups start where the previous one ends,
            // which keeps both arrays without gaps.
            if (g == 0) {
                sg.first = isSet(d.xAxisIsSeries) ? 1 : 0;
                group.firstStyle = 0;
            } else {
                const SeriesGroupType& before = d.seriesGroups[static_cast<std::size_t>(g)];
                const PlotGroupType& prev = d.plotGroups[static_cast<std::size_t>(g - 1)];
                sg.first = static_cast<std::int16_t>(before.first + before.count);
                group.firstStyle = static_cast<std::int16_t>(prev.firstStyle + prev.styleCount);
            }
            group.styleCount = 0;
            d.plotGroups[static_cast<std::size_t>(g)] = group;
            d.plotGroupCount = static_cast<std::int16_t>(g + 1);
            d.seriesGroupCount = static_cast<std::int16_t>(g + 1);
        }
        PlotGroupType& pg = d.plotGroups[static_cast<std::size_t>(g)];
        SeriesGroupType& sg = d.seriesGroups[static_cast<std::size_t>(g + 1)];
        const bool hasSeries = !o.expression.empty();
        const int p = hasSeries ? sg.count : -1;
        // Within a group, the styles that have a series come first, in series order, and the
        // styles of blank places follow. With firstStyle 2, one series and one blank, a new series
        // puts its style at 3 and moves the blank to 4, while a new blank goes to 4.
        const int stylePosition = pg.firstStyle + (hasSeries ? p : pg.styleCount);
        // Both limits are tested before anything moves. A blank place needs room for a style only.
        if (d.styleCount >= MaxStyles || (hasSeries && d.seriesCount >= MaxSeries))
            throw ReadFailure{gfeSubscript};
        const int jj = static_cast<int>(j) + 1;
        if (s == jj) {
            // Group and position within the group are noted here and stay right: new groups go to
            // the end of the list and new series to the end of their group.
            d.shadeFromGroup = static_cast<std::int16_t>(g);
            d.shadeFromSeries = static_cast<std::int16_t>(hasSeries ? p : 0);
            shadeFromBlank = !hasSeries;
        }
        if (e == jj) {
            d.shadeToGroup = static_cast<std::int16_t>(g);
            d.shadeToSeries = static_cast<std::int16_t>(hasSeries ? p : 0);
            shadeToBlank = !hasSeries;
        }
        std::move_backward(d.styles.begin() + stylePosition, d.styles.begin() + d.styleCount,
                           d.styles.begin() + d.styleCount + 1);
        d.styles[static_cast<std::size_t>(stylePosition)] = style;
        ++d.styleCount;
        ++pg.styleCount;
        // The inserted style pushes the ranges of all later groups up by one.
        for (int k = g + 1; k < d.plotGroupCount; ++k)
            ++d.plotGroups[static_cast<std::size_t>(k)].firstStyle;
        if (hasSeries) {
            const int at = sg.first + p;
            std::move_backward(d.series.begin() + at, d.series.begin() + d.seriesCount,
                               d.series.begin() + d.seriesCount + 1);
            d.series[static_cast<std::size_t>(at)] = series;
            ++d.seriesCount;
            ++sg.count;
            // Starts at g + 2 because this group's own entry is g + 1, and its first index does
            // not change.
            for (int k = g + 2; k <= d.seriesGroupCount; ++k)
                ++d.seriesGroups[static_cast<std::size_t>(k)].first;
        }
    }
    // Shading from or to a place without a series has nothing to shade and no position the
    // file could hold: the graph converts to shading off.
    if (shadeFromBlank || shadeToBlank) d.shadingDrawn = False;
}

void Decoder::plotGroups(GraphSpecType& spec) {
    DataSpecType& d = spec.data;
    const std::int16_t count = int16();
    // Tested before the loop, since count indexes plotGroups here and comes from the file.
    // Negative counts are refused as well.
    if (count < 0 || count > MaxPlotGroups) throw ReadFailure{gfeSubscript};
    int styles = 0;
    for (int i = 0; i < count; ++i) {
        PlotGroupType& g = d.plotGroups[static_cast<std::size_t>(i)];
        g = PlotGroupType{};
        // The stored name is read and dropped; seriesGroups makes the name afresh from the group's
        // settings.
        string();
        g.rightAxis = flag();
        const bool a = isSet(flag());
        g.lineKind = byteValue();
        g.withMarkers = flag();
        flag();
        const bool b = isSet(flag());
        const bool c = isSet(flag());
        g.barKind = byteValue();
        // Stored with each group but held once in the record, so the last group's values remain.
        // With no groups the defaults stay.
        d.barGap = single();
        d.barRoot = single();
        const std::int16_t n = int16();
        // Written as the room that is left, so the test covers the styles of all groups together
        // and not just this one.
        if (n < 0 || n > MaxStyles - styles) throw ReadFailure{gfeSubscript};
        // Three flags give the kind. Without a it is bars whatever the others say; a alone is
        // lines, a with b stacked lines, and a with b and c stacked shaded.
        g.kind = a ? (b ? (c ? pclStackedShaded : pclStackedLines) : pclLines) : pclBars;
        g.firstStyle = static_cast<std::int16_t>(styles);
        g.styleCount = n;
        for (int k = 0; k < n; ++k) {
            // Styles of all groups run on in one array; a group finds its own by firstStyle and
            // styleCount.
            SeriesStyleType& s = d.styles[static_cast<std::size_t>(styles++)];
            s = baseStyle_;
            s.lineColor = colour();
            s.linePattern = byteValue();
            s.lineWeight = byteValue();
            s.edgePattern = byteValue();
            s.edgeColor = colour();
            s.edgeWeight = byteValue();
            s.facePattern = byteValue();
            s.faceColor = colour();
            s.markerSymbol = fromMarkerChar(byte());
            optInt16(s.markerHeight);
            if (!isSet(s.markerHeight.present)) s.markerHeight.value = 40;
            font(s.noteFont);
            optColour(s.noteTextColor);
            s.noteTextSize = size();
            s.noteDrawn = flag();
            s.notePosition = flag();
            s.noteDecimals = byteValue();
            s.notePrefix = string();
            s.noteSuffix = string();
            s.noteAffixFirst = flag();
            s.noteEdgePattern = byteValue();
            s.noteEdgeColor = colour();
            s.noteEdgeWeight = byteValue();
            s.noteFacePattern = byteValue();
            s.noteFaceColor = colour();
        }
    }
    d.plotGroupCount = count;
    d.styleCount = static_cast<std::int16_t>(styles);
}

// Must run after plotGroups, whose groups give the names, and after xAxisIsSeries has been read,
// which decides where the first group begins.
void Decoder::seriesGroups(GraphSpecType& spec) {
    DataSpecType& d = spec.data;
    const std::int16_t count = int16();
    if (count < 0 || count > MaxPlotGroups) throw ReadFailure{gfeSubscript};
    // With an X series, position 0 is taken and the groups start at 1. Without one they start at
    // 0, and the first series read replaces what row 90 put there.
    int at = isSet(d.xAxisIsSeries) ? 1 : 0;
    d.seriesGroups[0].first = 0;
    d.seriesGroups[0].count = static_cast<std::int16_t>(at);
    for (int k = 0; k < count; ++k) {
        flag();
        string();
        const std::int16_t n = int16();
        // Compared with the room left behind the series already placed, the X series included.
        if (n < 0 || n > MaxSeries - at) throw ReadFailure{gfeSubscript};
        SeriesGroupType& g = d.seriesGroups[static_cast<std::size_t>(k + 1)];
        g.first = static_cast<std::int16_t>(at);
        g.count = n;
        g.name = describePlotGroup(d.plotGroups[static_cast<std::size_t>(k)]);
        for (int i = 0; i < n; ++i) {
            SeriesSpecType& s = d.series[static_cast<std::size_t>(at++)];
            s.drawn = flag();
            s.expression = string();
            s.caption = string();
        }
    }
    d.seriesGroupCount = count;
    d.seriesCount = static_cast<std::int16_t>(at);
}

// The label text makes a first choice and the code may overrule it. A leading '$' means a date
// format, other text means literal labels, and empty text means no labels. Call this after the
// major frequency has been read, because code 18 changes it.
void Decoder::labelFormat(GraphXBAxis& x, std::uint8_t code, const std::string& labels) {
    x.dateFormat.clear();
    x.textLabels.clear();
    x.labelFormat = 2;
    if (!labels.empty() && labels.front() == '$') {
        x.labelFormat = 0;
        x.dateFormat = labels.substr(1);
    } else if (!labels.empty()) {
        x.labelFormat = 1;
        x.textLabels = labels;
    }
    // Indexed by the code. The entries without a format are 0, 11 and 12, which the conditions
    // below keep away from the table.
    static const char* const fixed[19] = {nullptr,
                                          "y:4",
                                          "y:2",
                                          "q:4\\[y:4]",
                                          "n:3\\[y:4]",
                                          "[n:3]\\[y:4]",
                                          "n:1\\[y:4]",
                                          "[n:1]\\[y:4]",
                                          "d:2\\[n:3]\\[y:4]",
                                          "n:3,d:2\\[y:4]",
                                          "d:2,n:3\\[y:4]",
                                          nullptr,
                                          nullptr,
                                          "q:4\\[y:2]",
                                          "n:1\\[y:2]",
                                          "i:2\\[y:2]",
                                          "n:3",
                                          "d:2\\n:3,[y:2]",
                                          "y:2"};
    // Code 11 stands by what the label text chose, so there is nothing to do.
    if (code == 11) {
    } else if (code == 12) {
        x.labelFormat = 2;
    } else if (code >= 1 && code <= 18) {
        x.labelFormat = 0;
        x.dateFormat = fixed[code];
        // Formats 2 and 18 are the same text; the frequency is what sets them apart.
        if (code == 18) x.majorFrequency = 0;
    } else {
        // An unknown code is reported but does not end the read, and the choice made from the
        // label text stays.
        result_.notices.push_back("Internal error from readGraph");
    }
    x.labelsDrawn = x.labelFormat != 2 ? True : False;
}

// Reads the rows in file order into spec, which has the defaults by then. Rows with an m test
// exist only in those minors, and often two rows with opposite tests supply the same fields from
// different places. The old series and the shading places are carried along and converted at the
// very end. If it throws, spec is left half filled.
void Decoder::Read(GraphSpecType& spec) {
    // Row 1: the header.
    const std::string header = [&] {
        std::string h;
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<char>(byte()));
        return h;
    }();
    if (header == "1.50") {
        // This header has no minor number after it, so the next item is already the description.
        m_ = 0;
    } else if (header == "2.00") {
        m_ = int16();
        // A minor newer than the known ones gets a different error from a negative one, which is
        // no valid layout at all.
        if (m_ > GraphFileMinor) throw ReadFailure{gfeUnsupportedFeature};
        if (m_ < 0) throw ReadFailure{gfeUnsupportedFormat};
    } else {
        throw ReadFailure{gfeUnsupportedFormat};
    }
    // Kept apart from m, because a "2.00" file of minor 0 has the same m and differs in the number
    // of series records.
    const bool v150 = header == "1.50";
    setGraphSpecDefaults(spec, source_);
    // Has to follow the defaults and precede the rows.
    baseStyle_ = spec.data.styles[0];

    AxesType& axes = spec.axes;
    GraphXBAxis& x = axes.xAxis;
    GraphYAxes& ys = axes.yAxes;
    GraphYAxis& left = ys.left;
    GraphYAxis& right = ys.right;
    DataSpecType& d = spec.data;
    LegendType& lg = spec.legend;
    const int m = m_;

    spec.description = string();  // 2
    if (m < 13) {                 // 3
        d.barGap = single();
        d.barRoot = single();
    }
    if (m < 1) zeros(16);  // 4
    if (m >= 1) {          // 5
        spec.width = single();
        spec.height = single();
    }
    if (m > 7) {  // 6
        GridStyleType& all = d.allGrids;
        all.drawn = flag();
        all.color = colour();
        all.pattern = byteValue();
        all.weight = byteValue();
        all.linesOverData = flag();
        all.facePattern = byteValue();
        all.faceColor = colour();
        all.oddBoxes = flag();
    }
    title(spec.titles.title);  // 7
    title(spec.titles.subtitle);
    title(spec.titles.footnote);
    if (m > 7) grid(d.xGrid);  // 8
    x.placeMajor = flag();     // 9
    x.placeMinor = flag();
    if (m < 8) gridCode(d.xGrid);                             // 10
    tickCode(x.ticksDrawn, x.markPlacement, x.tickAtOrigin);  // 11
    x.staggerLabels = flag();
    x.lineDrawn = flag();
    x.omitUnlabelled = flag();
    // Held back until row 16 has been read: labelFormat also needs the label text of row 14 and
    // changes the major frequency read there.
    const std::uint8_t labelCode = byte();
    // Stored one higher than the record's value, so 1 in the file gives 0.
    x.labelPlacement = static_cast<std::int16_t>(byte() - 1);
    // The file holds the opposite of the field, so a zero byte means regular ticks.
    x.regularTicks = flag() ? False : True;
    x.fromDate = date();
    x.toDate = date();
    if (m < 8) {  // 12
        lineCode(d.xGrid.pattern, d.xGrid.weight, int16());
        boxCodeAndPattern(d.xGrid);
    }
    if (m < 5) axisTitleOld(x.title, false);  // 13
    x.labelEvery = int16();                   // 14
    x.labelStart = int16();
    x.title.text = string();
    const std::string labels = string();
    x.majorFrequency = fromFrequencyCode(byte());
    x.minorFrequency = fromFrequencyCode(byte());
    x.start = optSingle();
    x.end = optSingle();
    if (m > 4) {  // 15
        optColour(x.lineColor);
        optByte(x.linePattern);
        optByte(x.lineWeight);
        optColour(x.tickColor);
        zeros(1);
        optByte(x.tickWeight);
        optInt16(x.majorSize);
        optInt16(x.minorSize);
        font(x.labelFont);
        optColour(x.labelColor);
        optInt16(x.labelSize);
        font(x.title.font);
        optColour(x.title.colorSet, x.title.color);
        optInt16(x.title.sizeSet, x.title.size);
    } else {
        optColour(x.lineColor);
        optInt16(x.labelSize);
        fontCode16(x.title.font);
        fontCode16(x.labelFont);
    }
    optInt16(x.labelWidth);  // 16
    optInt16(x.labelDecimals);
    const std::int16_t majorCount = int16();
    // This count alone uses 100 as its absent mark; the minor count below uses the usual one. The
    // old value is kept for the dialog.
    if (majorCount == 100)
        x.majorCount.present = False;
    else
        x.majorCount = OptionalIntType{True, majorCount};
    optInt16(x.minorCount);
    x.omitWeekends = flag();
    d.ignoreMissing = flag();
    zeros(1);
    x.axisScaling = byteValue();
    zeros(4);
    labelFormat(x, labelCode, labels);
    if (m > 4) {  // 17
        optColour(x.topLineColor);
        optByte(x.topLinePattern);
        optByte(x.topLineWeight);
    }
    if (m > 7) grid(d.leftYGrid);              // 18
    left.axisScaling = byteValue();            // 19
    if (m < 8) gridCode(d.leftYGrid);          // 20
    left.labelsDrawn = flag() ? False : True;  // 21
    tickCode(ys.ticksDrawn, ys.markPlacement, ys.tickAtOrigin);
    left.lineDrawn = flag();
    zeros(1);
    CrossLineType& cross = d.crossLine;
    if (m > 6) {  // 22
        cross.drawn = flag();
        cross.color = colour();
        cross.pattern = byteValue();
        cross.weight = byteValue();
    } else {
        // Before minor 7 the line has a style code and nothing else, so it counts as drawn with
        // colour 0. Row 40 may still replace pattern and weight.
        const auto [p, w] = lineStyleCode(int16());
        cross.pattern = p;
        cross.weight = w;
        cross.drawn = True;
        cross.color = 0;
    }
    if (m < 8) lineCode(d.leftYGrid.pattern, d.leftYGrid.weight, int16());  // 23
    optInt16(left.majorCountSet, left.majorCount);                          // 24
    optInt16(left.labelWidth);
    optInt16(left.labelDecimals);
    if (m < 8) boxCodeAndPattern(d.leftYGrid);   // 25
    if (m < 5) axisTitleOld(left.title, false);  // 26
    left.title.text = string();                  // 27
    modifierCode(left);
    cross.leftY = optSingle();
    left.start = optSingle();
    left.end = optSingle();
    if (m > 4)  // 28
        yAxisStyles(left);
    else
        yAxisStylesOld(left);
    optInt16(left.minorDrawn, left.minorCount);  // 29
    zeros(6);
    left.reverse = flag();
    left.regularTicks = flag() ? False : True;
    if (m > 10)  // 30
        left.noGroupMode = byteValue();
    else
        zeros(2);
    if (m > 7) grid(d.rightYGrid);  // 31
    zeros(1);                       // 32
    right.labelsDrawn = flag() ? False : True;
    right.axisScaling = byteValue();
    right.lineDrawn = flag();
    if (m < 8) boxCodeAndPattern(d.rightYGrid);       // 33
    if (m < 5) axisTitleOld(right.title, true);       // 34
    optInt16(right.majorCountSet, right.majorCount);  // 35
    optInt16(right.labelWidth);
    optInt16(right.labelDecimals);
    right.title.text = string();
    right.start = optSingle();
    right.end = optSingle();
    modifierCode(right);
    if (m > 4)  // 36
        yAxisStyles(right);
    else
        yAxisStylesOld(right);
    cross.rightY = optSingle();  // 37
    optInt16(right.minorDrawn, right.minorCount);
    // One byte here, while the left grid's code in row 23 takes two.
    if (m < 8) lineCode(d.rightYGrid.pattern, d.rightYGrid.weight, byte());  // 38
    if (m > 10) right.noGroupMode = byteValue();                             // 39
    if (m < 7) {                                                             // 40
        const std::uint8_t code = byte();
        // The record has one cross line style for both axes. The right axis' code is used only
        // when the right value stands alone; otherwise the style of row 22 stays. The byte is read
        // either way.
        if (isSet(cross.rightY.present) && !isSet(cross.leftY.present)) {
            const auto [p, w] = lineStyleCode(code);
            cross.pattern = p;
            cross.weight = w;
        }
    }
    right.reverse = flag();  // 41
    ys.rightLabelsRight = flag();
    if (m < 8) gridCode(d.rightYGrid);           // 42
    right.regularTicks = flag() ? False : True;  // 43
    lg.drawn = flag();
    lg.automaticPlacement = flag();
    if (m > 8) {  // 44
        lg.edgePattern = byteValue();
        lg.edgeColor = colour();
        lg.edgeWeight = byteValue();
        lg.facePattern = byteValue();
        lg.faceColor = colour();
    } else {
        boxFlags(byte(), lg.facePattern, lg.edgePattern);
    }
    referenceCode(lg.refPointSet, lg.refPoint, byte());  // 45
    if (m < 10) {                                        // 46
        optColour(lg.uniformColor, lg.textColor);
        lg.textSize = int16();
    }
    const std::int16_t perLine = int16();  // 47
    // 1 means not set and leaves the default number; other values are one too high, so 4 gives 3
    // per line.
    lg.perLineSet = perLine != 1 ? True : False;
    lg.perLine = perLine != 1 ? static_cast<std::int16_t>(perLine - 1) : lg.perLine;
    if (m < 9) {  // 48
        lg.faceColor = background(colour());
        zeros(2);
    }
    // Its y and x come in row 49 and its date in row 52, so the legend is placed after both.
    StoredPoint position;
    position.y = optSingle();  // 49
    position.x = optSingle();
    if (m < 9) zeros(4);  // 50
    if (m > 9) {          // 51
        font(lg.font);
        optColour(lg.uniformColor, lg.textColor);
        lg.textSize = size();
    } else {
        fontCode16(lg.font);
    }
    position.date = date();  // 52
    lg.reverseOrder = flag();
    if (m > 8) {  // 53
        lg.justify = byteValue();
        lg.iconSize = int16();
    } else {
        zeros(3);
    }
    lg.placement = placeOnePoint(lg.placement, lg.position, position);

    // Two runs of places with different layouts, 29 in all before minor 14 and 50 from then on.
    const int placesA = m < 14 ? 9 : 20;  // 54
    const int placesB = m < 14 ? 20 : 30;
    for (int i = 0; i < placesA; ++i) {
        TextFrillType msg;
        const bool has = messageSlotA(msg);
        keepMessage(spec, msg, has);
    }
    for (int i = 0; i < placesB; ++i) {
        TextFrillType msg;
        const bool has = messageSlotB(msg);
        keepMessage(spec, msg, has);
    }
    std::vector<OldSeries> old;
    if (m < 13) {  // 55
        // Nothing in the file tells the number of records, so a wrong choice here would shift all
        // rows that follow.
        const int n = v150 || reduced_ ? 12 : 20;
        old.resize(static_cast<std::size_t>(n));
        for (OldSeries& o : old)
            oldSeriesRecord(o);
    }
    if (m < 6) spec.boxEdgePattern = flag() ? 1 : 0;          // 56
    // Provisional: the name comes in row 81, and without a name the picture is taken as absent
    // after all.
    spec.pictureFile.present = byte() == 3 ? True : False;    // 57
    if (m < 12) flag();                                       // 58
    x.dataPlacement = static_cast<std::int16_t>(byte() - 1);  // 59
    x.topLineDrawn = flag();
    if (m < 11) {  // 60
        const bool a = isSet(flag());
        zeros(1);
        const bool b = isSet(flag());
        // Two flags become one mode shared by both y axes, and the second flag wins when both are
        // set.
        const std::int16_t mode = b ? 2 : (a ? 1 : 0);
        left.noGroupMode = mode;
        right.noGroupMode = mode;
    }
    ys.titleLocation = byteValue();      // 61
    if (m < 12) flag();                  // 62
    // MaxFrills is the number of records in the file as well as the size of the arrays, so
    // changing the constant changes the layout that is read.
    for (int i = 0; i < MaxFrills; ++i)  // 63
        frillRecord(spec);
    if (m < 13)  // 64
        for (OldSeries& o : old)
            o.type = byte();
    if (m > 4) {  // 65
        axes.lineColor = colour();
        axes.linePattern = byteValue();
        axes.lineWeight = byteValue();
        axes.axesFlag = flag();
        axes.tickColor.present = flag();
        // Here the value is in the file only when its mark is set, unlike optColour, which reads a
        // value either way. The mark and byte between this and the tick weight follow the same
        // rule and are dropped.
        if (isSet(axes.tickColor.present)) axes.tickColor.color = colour();
        if (isSet(flag())) byte();
        axes.tickWeight.present = flag();
        if (isSet(axes.tickWeight.present)) axes.tickWeight.value = byteValue();
        axes.majorTickSize = int16();
        axes.minorTickSize = int16();
        font(axes.labelFont);
        optColour(axes.labelColor);
        optInt16(axes.labelSize);
    } else {  // 66
        axes.lineColor = colour();
        // Old layouts have one colour for the axes, so the labels take it too. Row 89 also uses it
        // for the legend's edge.
        axes.labelColor.color = axes.lineColor;
    }
    if (m > 5) {  // 67
        spec.boxEdgePattern = byteValue();
        spec.boxEdgeColor = colour();
        spec.boxEdgeWeight = byteValue();
        spec.boxFacePattern = byteValue();
        spec.boxFaceColor = colour();
        optColour(d.backgroundFaceColor);
        optByte(d.backgroundFacePattern);
    } else {
        spec.boxEdgeColor = colour();
    }
    if (m < 5) axes.labelSize.value = int16();            // 68
    if (m < 12) int16();                                  // 69
    if (m < 6) spec.boxFaceColor = background(colour());  // 70
    d.shadingFacePattern = int16();                       // 71
    int oldShadeFrom = 0, oldShadeTo = 0;
    if (m <= 12) {  // 72
        // Kept until the series are converted, since these are places in the old list and have no
        // group yet.
        oldShadeFrom = int16();
        oldShadeTo = int16();
        d.shadingDrawn = oldShadeFrom > 0 ? True : False;
        // Five values stand for special targets, for example 0 for mode 2 and -1 for mode 1; other
        // numbers are taken as the place of a series, mode 3.
        switch (oldShadeTo) {
            case 0:
                d.shadingMode = 2;
                break;
            case 13:
                d.shadingMode = 5;
                break;
            case 14:
                d.shadingMode = 4;
                break;
            case -2:
                d.shadingMode = 0;
                break;
            case -1:
                d.shadingMode = 1;
                break;
            default:
                d.shadingMode = 3;
                break;
        }
    }
    if (m < 12) {  // 73
        for (int i = 0; i < 4; ++i)
            string();
        byte();
    }
    if (m > 9) {  // 74
        font(spec.font);
        // Colour and size of the general font are read to keep step and then dropped.
        anyColour();
        int16();
    } else {
        fontCode8(spec.font);
    }
    d.markerHeightDefault = int16();  // 75
    spec.fromDate = date();
    spec.toDate = date();
    spec.frequency = fromGraphFrequencyCode(int16());
    if (m < 12) {  // 76
        single();
        zeros(2);
    }
    d.areaStartY = int16();  // 77
    d.areaStartX = int16();
    d.areaEndY = int16();
    d.areaEndX = int16();
    if (m < 12) {  // 78
        flag();
        // Replaces the mark that reading the font in row 74 set, so it must stay behind that row.
        spec.font.present = flag();
    }
    spec.useOwnRange = flag();         // 79
    if (m < 12) flag();                // 80
    spec.pictureFile.text = string();  // 81
    if (spec.pictureFile.text.empty()) spec.pictureFile.present = False;
    if (m < 1) zeros(11);  // 82
    if (m < 12) flag();    // 83
    if (m < 8) {           // 84
        d.allGrids.color = colour();
        // Before minor 8 the common grid has one colour for lines and boxes; its other fields keep
        // the defaults.
        d.allGrids.faceColor = d.allGrids.color;
    }
    if (m < 12) zeros(9 + 9 + 1 + 3 + 68);  // 85
    spec.sizeMultiplier = single();         // 86
    if (m <= 12) {                          // 87
        single();
        single();
    }
    if (m < 6) {  // 88: one byte colour index
        // A single byte, so colour(), which takes two here, cannot be used.
        d.backgroundFaceColor = OptionalColorType{True, background(mapColorIndex(byte()))};
    }
    if (m < 12) zeros(1);  // 89
    // Done this late because the axis colour is read in row 66, well after the legend's own rows.
    if (m < 9) lg.edgeColor = axes.lineColor;
    if (m > 12) {  // 90
        // The order of these steps is that of the file, and seriesGroups depends on the two reads
        // before it: the plot groups for its names and the flag for its first position.
        plotGroups(spec);
        d.xAxisIsSeries = flag();
        d.series[0].expression = string();
        d.series[0].caption = string();
        seriesGroups(spec);
        d.shadingDrawn = flag();
        d.shadeFromGroup = byteValue();
        d.shadeFromSeries = byteValue();
        // These codes are numbered differently from both the record's modes and the codes of row
        // 72. An unknown code leaves the default mode.
        switch (byte()) {
            case 0:
                d.shadingMode = 2;
                break;
            case 1:
                d.shadingMode = 5;
                break;
            case 2:
                d.shadingMode = 1;
                break;
            case 3:
                d.shadingMode = 4;
                break;
            case 4:
                d.shadingMode = 3;
                break;
            case 5:
                d.shadingMode = 0;
                break;
            default:
                break;
        }
        d.shadeToGroup = byteValue();
        d.shadeToSeries = byteValue();
    } else {
        // Runs last, when the types of row 64 and the shading places of row 72 are both known. It
        // may switch off the shading that row 72 turned on.
        convertOldSeries(spec, old, oldShadeFrom, oldShadeTo);
    }
}

}  // namespace

GraphFileResult decodeGraphFile(std::span<const std::uint8_t> bytes, GraphSpecType& spec,
                                bool reduced, const GraphDefaultsSource& source) {
    GraphFileResult result;
    // Refused by size before a single byte is decoded; spec is not touched.
    if (bytes.size() > GraphFileMaxBytes) {
        result.error = gfeOutOfMemory;
        result.graphFileMessage = graphFileErrorText(result.error);
        return result;
    }
    // Read into a copy: a file that fails half way leaves the caller's graph as it was.
    auto read = std::make_unique<GraphSpecType>(spec);
    // The decoder writes its notices straight into result, so those added before a failure are
    // returned along with the error.
    Decoder decoder(bytes, reduced, source, result);
    try {
        decoder.Read(*read);
    } catch (const ReadFailure& failure) {
        result.error = failure.error;
        result.graphFileMessage = graphFileErrorText(failure.error);
        return result;
    }
    // Reached only when Read has come to its end, so the caller sees either the old graph or a
    // complete new one.
    spec = std::move(*read);
    return result;
}

}  // namespace quorin::chart
