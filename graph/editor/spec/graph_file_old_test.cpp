// Older graph file layouts ("1.50", "2.00" minors 0 to 14), made by a test-only encoder that
// follows the reader's rows one by one, and read with the conversions of old layouts.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/spec/spec_test_util.h"

namespace quorin::chart {
namespace {

using testing::crossRead;
using testing::HandOffProjection;
using testing::ProjectionOf;
using testing::ScratchFolder;
using testing::TestSource;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Basic colour indexes as old files hold them: 0 is white, 15 black.
constexpr int OldWhite = 0;
constexpr int OldBlack = 15;

// One old series place. Tests fill it by position, so the order of the fields matters. The type is
// not written with the rest of the record: Encode puts the types in a row of their own after the
// frills. The pattern byte goes out above minor 1 and the line style code up to minor 1, never
// both.
struct OldRecord {
    std::string expression;
    std::string caption;
    std::uint8_t type = 3;
    std::int16_t right = 0;
    char marker = '+';
    int colour = 1;  // basic colour index
    int patternByte = 1;
    int lineStyleCode = 1;  // minors up to 1
};

// The box code reaches the bytes only up to minor 3 and the font code only below minor 10. Later
// layouts get fixed box items and a font name from slotA, so a test that varies one of these must
// pick a minor that still holds it.
struct OldMessage {
    std::string text;
    std::uint8_t code = 2;  // the box code of minors up to 3
    std::int16_t fontCode = 5;
};

// The values a test can vary; Encode fills the other rows with constants. Many fields exist only
// in some layouts, for example legendBox below minor 9 and frillColour up to minor 3, and setting
// them for another minor changes nothing in the bytes.
struct OldContent {
    std::string description = "old graph";
    std::string title = "Title";
    std::int16_t titleFontCode = 6;  // face 1 bold
    std::uint8_t labelCode = 11;
    int legendFace = OldBlack;   // rows 48, 70, 88: black turns white unless allowed
    std::uint8_t legendBox = 2;  // the legend's box flags code below minor 9
    int boxFace = OldBlack;
    int background = OldBlack;
    std::vector<OldMessage> slotA;
    std::vector<OldRecord> records;  // the rest are empty places
    std::uint8_t frillKind = 0;      // one old frill record of this kind when nonzero
    int frillColour = 12;
    std::int16_t frillCode = 3;
    std::int16_t shadeFrom = 0, shadeTo = 0;
    int fontFace = 1;  // minors 5 to 9: a font table index
};

class OldEncoder {
  public:
    // Format 1.50 shares the rows of minor 0, so the row conditions need only m_; v150_ changes
    // just the header.
    OldEncoder(int minor, bool v150) : m_(v150 ? 0 : minor), v150_(v150) {}

    Bytes Encode(const OldContent& c, int records);

  private:
    void byte(int v) { b_.push_back(static_cast<std::uint8_t>(v)); }
    // Low byte first: 300 goes out as 2C 01. int32 and single build on this with the low half
    // first, so 1.0f, whose bits are 3F800000, becomes 00 00 80 3F.
    void int16(int v) {
        byte(v & 0xFF);
        byte((v >> 8) & 0xFF);
    }
    void int32(std::int32_t v) {
        int16(v & 0xFFFF);
        int16((v >> 16) & 0xFFFF);
    }
    void single(float v) { int32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v))); }
    // One length byte and then the characters, with no end mark, so a text must stay within 255
    // characters. An empty text is a single zero byte.
    void str(const std::string& s) {
        byte(static_cast<int>(s.size()));
        b_.insert(b_.end(), s.begin(), s.end());
    }
    void zeros(int n) { b_.insert(b_.end(), static_cast<std::size_t>(n), 0); }
    // Four characters with no length byte, filled up with spaces: an empty text gives four spaces,
    // and "1.50" fits exactly.
    void text4(const std::string& s) {
        for (std::size_t i = 0; i < 4; ++i)
            byte(i < s.size() ? s[i] : ' ');
    }
    // A colour given as a basic index: the index in old layouts, the RGB value from minor 15.
    void colour(int index) {
        // Old indexes have white at 0 and black at 15, while colorOfIndex is asked for them the
        // other way round, so the two ends are swapped and the indexes between pass unchanged.
        if (m_ < 15)
            int16(index);
        else
            int32(colorOfIndex(index == OldWhite ? 15 : index == OldBlack ? 0 : index));
    }
    void optColour(int index) {
        if (m_ < 15) {
            int16(index);
        } else {
            int16(1);
            colour(index);
        }
    }
    // The face changes from an index byte to a name at minor 10. From there the argument is
    // ignored, and font(0) and font(1) write the same bytes.
    void font(int face) {
        byte(1);
        if (m_ >= 10)
            str("Arial");
        else
            byte(face);
        byte(0);
        byte(0);
        byte(0);
    }
    void date() { zeros(6); }
    // frill writes this value where an unused place has no coordinates; a used place has real ones
    // there.
    void optSingle() { single(1.0E+15f); }
    // Rows 8, 18 and 31 share these bytes. The function does not look at the minor itself, so each
    // caller must keep its test for minors above 7.
    void grid() {  // items 17 to 24
        byte(0);
        optColour(OldBlack);
        byte(255);
        byte(255);
        byte(255);
        optColour(OldBlack);
        byte(255);
        byte(255);
    }
    void yStyles(const OldContent& c) {  // items 95 to 109 or their old form
        // Both Y axes use this. The long form is that of row 15 for the X axis with one more byte,
        // the 1 before the second colour, so the two cannot be merged as they stand. Up to minor 4
        // the two fonts shrink to two zero codes.
        if (m_ > 4) {
            optColour(OldBlack);
            byte(255);
            byte(255);
            byte(1);
            optColour(OldBlack);
            zeros(1);
            byte(255);
            int16(0x7FFF);
            int16(0x7FFF);
            font(c.fontFace);
            optColour(OldBlack);
            int16(40);
            font(c.fontFace);
            optColour(OldBlack);
            int16(40);
        } else {
            optColour(OldBlack);
            int16(40);
            int16(0);
            int16(0);
        }
    }
    void boxItems() {
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(1);
        colour(OldWhite);
        byte(0);
        byte(0);
        // The closing byte went away at minor 10. The callers use boxItems only above minor 3, so
        // in practice it is written for minors 4 to 9.
        if (m_ < 10) byte(0);
    }
    void slotA(const OldMessage* msg);
    void slotB();
    void record(const OldRecord& r);
    void emptyRecord(int j);
    void frill(const OldContent& c, bool used);

    int m_;
    bool v150_;
    Bytes b_;
};

// A null message writes an empty place: no text, box code 1 and font code 0. The place still takes
// its full set of items, because the rows after it are found only by reading through the ones
// before.
void OldEncoder::slotA(const OldMessage* msg) {
    if (m_ >= 3) byte(1);
    if (m_ > 3)
        boxItems();
    else
        byte(msg ? msg->code : 1);
    byte(1);  // justify
    date();
    date();
    // Below minor 10 the colour and size stand before the text and a font code follows it; from
    // minor 10 they move behind the text, next to the font. Colour 4 is fixed here, and
    // ColoursFontsAndBackgrounds expects it back as 0x00007F.
    if (m_ < 10) {
        colour(4);
        int16(40);
    }
    int16(1);
    str(msg ? msg->text : "");
    for (int i = 0; i < 4; ++i)
        optSingle();
    if (m_ > 9) {
        font(0);
        optColour(4);
        int16(40);
    } else {
        int16(msg ? msg->fontCode : 0);
    }
    byte(1);
    zeros(1);
}

// These places are always written empty, as no test fills them. They still must change shape with
// the minor, at 3, 4 and 10, or the series records behind them would be read from the wrong byte.
void OldEncoder::slotB() {
    if (m_ >= 3) byte(1);
    date();
    if (m_ < 10) {
        colour(OldBlack);
        int16(40);
    }
    optSingle();
    str("");
    optSingle();
    if (m_ > 9) {
        font(0);
        optColour(OldBlack);
        int16(40);
    } else {
        int16(0);
        zeros(2);
    }
    byte(1);
    // Up to minor 3 there are three zero bytes here in place of the box items.
    if (m_ > 3) {
        boxItems();
    } else {
        zeros(1);
        zeros(2);
    }
}

void OldEncoder::record(const OldRecord& r) {
    // Up to minor 1 a record has one colour and a line style code. Later it has a pattern and a
    // colour for the line and again for what follows, and the same colour is used for both.
    if (m_ > 1) {
        byte(r.patternByte);
        colour(r.colour);
        byte(0);
        byte(1);
        colour(r.colour);
    } else {
        optColour(r.colour);
        int16(r.lineStyleCode);
    }
    str(r.expression);
    str(r.caption);
    byte(r.right ? 1 : 0);
    byte(1);  // note drawn above
    if (m_ > 9) {
        font(0);
        optColour(OldBlack);
        int16(40);
        byte(2);
    } else {
        byte(0);
        byte(2);
        optColour(OldBlack);
        int16(40);
        zeros(6);
    }
    // The marker is stored as its character, not as a number. The tests give '*' to the second
    // record and expect markerSymbol 1, which is also its place in the list of characters in
    // emptyRecord.
    byte(r.marker);
    if (m_ > 1) {
        int16(0x7FFF);
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(1);
        colour(OldWhite);
    } else {
        byte(2);
    }
    // Prefix and suffix share one packed text of four characters. EveryLayoutReadsWhole expects
    // "$" as the note prefix, "%" as the suffix and the affix-first flag set.
    text4("$.%^");
}

// Fills a place no test asked for. With no expression or caption, and type 3 from row 64, it must
// not add a series or a style: the tests expect a count of two for two real records among 12 or 20
// places.
void OldEncoder::emptyRecord(int j) {
    OldRecord r;
    r.colour = j + 1;
    // The list has 12 characters, one for each place of a reduced file; places 12 to 19 of a
    // longer one get a space, which also keeps the index within the list.
    r.marker = j < 12 ? "+*x.TSCDtscd"[j] : ' ';
    r.lineStyleCode = 1;
    record(r);
}

// The used place gets the corner values 0.25, 0.75, 0.5 and 0.5. The rest get the filler of
// optSingle, and the byte count stays the same either way.
void OldEncoder::frill(const OldContent& c, bool used) {
    if (m_ >= 3) byte(1);
    date();
    date();
    if (used) {
        single(0.25f);
        single(0.75f);
    } else {
        optSingle();
        optSingle();
    }
    // Only these layouts tell what the frill is and what colour it has. Above minor 3 the single
    // byte 1 stands here, so a test of frillKind or frillCode has to use minor 3 or lower.
    if (m_ <= 3) {
        colour(used ? c.frillColour : OldBlack);
        int16(used ? c.frillCode : 0);
        byte(used ? c.frillKind : 1);
        zeros(1);
    } else {
        byte(1);
    }
    if (used) {
        single(0.5f);
        single(0.5f);
    } else {
        optSingle();
        optSingle();
    }
    zeros(2);
}

// Writes the rows strictly in file order; the numbers beside them are row numbers. Nothing in the
// bytes marks where a row starts, so one byte too many or too few shifts everything after it. The
// records argument must be the count the reader will assume, because it is not stored: content
// beyond it is dropped and missing places are written empty.
Bytes OldEncoder::Encode(const OldContent& c, int records) {
    const int m = m_;
    b_.clear();
    // Format 1.50 has no minor number, so its header is four bytes against six for 2.00.
    if (v150_) {
        text4("1.50");
    } else {
        text4("2.00");
        int16(m);
    }
    str(c.description);  // 2
    if (m < 13) {        // 3
        single(0.3f);
        single(1.5f);
    }
    // Minor 0 has 16 filler bytes where later minors give the size. The first value of row 5 is
    // the width: the tests expect 5.0 from minor 1 on, and the width of the defaults source for
    // older files.
    if (m < 1) zeros(16);  // 4
    if (m >= 1) {          // 5
        single(5.0f);
        single(3.0f);
    }
    if (m > 7) {  // 6
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(0);
        byte(0);
        byte(0);
        colour(8);
        byte(1);
    }
    // Three titles, of which the first alone has text. Its font code 6 exists only below minor 10,
    // which is why the title is expected bold at minor 9 and not at minor 10, where a plain named
    // font is written.
    for (int t = 0; t < 3; ++t) {  // 7
        const std::string text = t == 0 ? c.title : "";
        if (m > 9) {
            zeros(1);
            byte(1);
            str(text);
            font(0);
            optColour(OldBlack);
            int16(40);
        } else {
            zeros(1);
            byte(1);
            zeros(2);
            colour(OldBlack);
            int16(40);
            str(text);
            int16(t == 0 ? c.titleFontCode : 0);
            zeros(6);
            zeros(4);
        }
    }
    if (m > 7) grid();  // 8
    byte(1);            // 9
    byte(0);
    if (m < 8) byte(1);  // 10: drawn, lines over data
    byte(0);             // 11: tick code
    byte(0);
    byte(1);
    byte(0);
    byte(c.labelCode);
    byte(1);
    byte(0);
    date();
    date();
    if (m < 8) {  // 12
        int16(5);
        byte(2);
        byte(4);
    }
    if (m < 5) {  // 13
        colour(4);
        int16(50);
    }
    int16(1);  // 14
    int16(1);
    str("X title");
    str("");
    byte(0);
    byte(0);
    optSingle();
    optSingle();
    // The same split as in yStyles: two full fonts above minor 4, two zero codes before.
    if (m > 4) {  // 15
        optColour(OldBlack);
        byte(255);
        byte(255);
        optColour(OldBlack);
        zeros(1);
        byte(255);
        int16(0x7FFF);
        int16(0x7FFF);
        font(c.fontFace);
        optColour(OldBlack);
        int16(40);
        font(c.fontFace);
        optColour(OldBlack);
        int16(40);
    } else {
        optColour(OldBlack);
        int16(40);
        int16(0);
        int16(0);
    }
    int16(0x7FFF);  // 16
    int16(0x7FFF);
    int16(100);
    int16(0x7FFF);
    byte(0);
    byte(0);
    zeros(1);
    byte(0);
    zeros(4);
    if (m > 4) {  // 17
        optColour(OldBlack);
        byte(255);
        byte(255);
    }
    if (m > 7) grid();   // 18
    byte(0);             // 19
    if (m < 8) byte(2);  // 20
    byte(0);             // 21
    byte(0);
    byte(1);
    zeros(1);
    if (m > 6) {  // 22
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(0);
    } else {
        int16(4);
    }
    if (m < 8) int16(3);  // 23
    int16(0x7FFF);        // 24
    int16(0x7FFF);
    int16(0x7FFF);
    if (m < 8) {  // 25
        byte(1);
        byte(6);
    }
    if (m < 5) {  // 26
        colour(OldBlack);
        int16(40);
    }
    str("Left");  // 27
    text4("");
    optSingle();
    optSingle();
    optSingle();
    yStyles(c);     // 28
    int16(0x7FFF);  // 29
    zeros(6);
    byte(0);
    byte(0);
    // One byte from minor 11 on, two before: a change of length, not just of value.
    if (m > 10)  // 30
        byte(1);
    else
        zeros(2);
    if (m > 7) grid();  // 31
    zeros(1);           // 32
    byte(0);
    byte(0);
    byte(1);
    if (m < 8) {  // 33
        byte(0);
        byte(0);
    }
    if (m < 5) {  // 34
        int16(40);
        colour(OldBlack);
    }
    int16(0x7FFF);  // 35
    int16(0x7FFF);
    int16(0x7FFF);
    str("Right");
    optSingle();
    optSingle();
    text4("");
    yStyles(c);   // 36
    optSingle();  // 37
    int16(0x7FFF);
    if (m < 8) byte(2);   // 38
    if (m > 10) byte(1);  // 39
    if (m < 7) byte(5);   // 40
    byte(0);              // 41
    byte(0);
    if (m < 8) byte(0);  // 42
    byte(0);             // 43
    byte(1);
    byte(1);
    // From minor 9 the legend has a full set of box items; before that one code holds them, and
    // its face colour comes separately in row 48. Both rows must switch at the same minor.
    if (m > 8) {  // 44
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(0);
        colour(OldWhite);
    } else {
        byte(c.legendBox);
    }
    byte(1);       // 45
    if (m < 10) {  // 46
        optColour(0x7FFF);
        int16(40);
    }
    int16(1);     // 47
    if (m < 9) {  // 48
        colour(c.legendFace);
        zeros(2);
    }
    optSingle();  // 49
    optSingle();
    if (m < 9) zeros(4);  // 50
    if (m > 9) {          // 51
        font(0);
        optColour(OldBlack);
        int16(40);
    } else {
        int16(0);
    }
    date();  // 52
    byte(0);
    if (m > 8) {  // 53
        byte(0);
        int16(80);
    } else {
        zeros(3);
    }
    // The number of message places grows at minor 14, one later than the old series records
    // disappear. Minor 13 therefore has the short lists of 9 and 20 together with the new plot
    // groups. Messages beyond the places are not written.
    const int placesA = m < 14 ? 9 : 20;  // 54
    const int placesB = m < 14 ? 20 : 30;
    for (int i = 0; i < placesA; ++i)
        slotA(i < static_cast<int>(c.slotA.size()) ? &c.slotA[static_cast<std::size_t>(i)]
                                                   : nullptr);
    for (int i = 0; i < placesB; ++i)
        slotB();
    if (m < 13) {  // 55
        for (int j = 0; j < records; ++j) {
            if (j < static_cast<int>(c.records.size()))
                record(c.records[static_cast<std::size_t>(j)]);
            else
                emptyRecord(j);
        }
    }
    if (m < 6) byte(1);   // 56
    byte(1);              // 57
    if (m < 12) byte(0);  // 58
    byte(1);              // 59
    byte(0);
    if (m < 11) {  // 60
        byte(1);
        zeros(1);
        byte(0);
    }
    byte(0);                      // 61
    if (m < 12) byte(0);          // 62
    for (int i = 0; i < 18; ++i)  // 63
        frill(c, i == 0 && c.frillKind != 0);
    // The types of the old records, in the same order and number as row 55. A type is tied to its
    // record by position alone, so both loops must run to the same count.
    if (m < 13) {  // 64
        for (int j = 0; j < records; ++j)
            byte(j < static_cast<int>(c.records.size())
                     ? c.records[static_cast<std::size_t>(j)].type
                     : 3);
    }
    if (m > 4) {  // 65
        colour(OldBlack);
        byte(0);
        byte(0);
        byte(1);
        byte(0);
        byte(1);
        byte(0);
        byte(0);
        int16(20);
        int16(10);
        font(0);
        optColour(OldBlack);
        int16(40);
    } else {  // 66
        colour(OldBlack);
    }
    // From minor 6 the box face and the background sit here. Older layouts write only a black
    // colour at this point and give the two values later, in rows 70 and 88.
    if (m > 5) {  // 67
        byte(0);
        colour(OldBlack);
        byte(0);
        byte(1);
        colour(c.boxFace);
        optColour(c.background);
        byte(255);
    } else {
        colour(OldBlack);
    }
    if (m < 5) int16(45);          // 68
    if (m < 12) int16(0);          // 69
    if (m < 6) colour(c.boxFace);  // 70
    int16(0);                      // 71
    if (m <= 12) {                 // 72
        int16(c.shadeFrom);
        int16(c.shadeTo);
    }
    if (m < 12) {  // 73
        for (int i = 0; i < 4; ++i)
            str("");
        byte(0);
    }
    if (m > 9) {  // 74
        font(0);
        optColour(OldBlack);
        int16(40);
    } else {
        byte(9);  // face 2 plain
    }
    int16(40);  // 75
    date();
    date();
    int16(2);
    if (m < 12) {  // 76
        single(0);
        zeros(2);
    }
    for (int i = 0; i < 4; ++i)  // 77
        int16(0x7FFF);
    if (m < 12) {  // 78
        byte(0);
        byte(1);
    }
    byte(0);                // 79
    if (m < 12) byte(0);    // 80
    str("");                // 81
    if (m < 1) zeros(11);   // 82
    if (m < 12) byte(0);    // 83
    if (m < 8) colour(7);   // 84
    if (m < 12) zeros(90);  // 85
    single(1.0f);           // 86
    if (m <= 12) {          // 87
        single(0);
        single(0);
    }
    // The background is a single byte here, while the box face in row 70 takes two through colour.
    if (m < 6) byte(c.background);  // 88
    if (m < 12) zeros(1);           // 89
    // Minors 13 and 14 have no old records, so content.records is ignored and this fixed group
    // with the series "gdp" is written instead. Tests of converted series must stay at minor 12 or
    // below.
    if (m > 12) {                   // 90: one group of straight lines with one series
        int16(1);
        str("0");
        byte(0);
        byte(1);
        byte(3);
        byte(0);
        byte(0);
        byte(0);
        byte(0);
        byte(0);
        single(0.2f);
        single(0);
        int16(1);
        colour(1);
        byte(0);
        byte(0);
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(1);
        colour(1);
        byte('+');
        int16(0x7FFF);
        font(0);
        optColour(OldBlack);
        int16(40);
        byte(0);
        byte(1);
        byte(1);
        str("");
        str("");
        byte(0);
        byte(1);
        colour(OldBlack);
        byte(0);
        byte(1);
        colour(OldWhite);
        byte(0);
        str("");
        str("");
        int16(1);
        byte(1);
        str("0");
        int16(1);
        byte(1);
        str("gdp");
        str("GDP");
        byte(0);
        byte(0);
        byte(0);
        byte(0);
        byte(0);
        byte(0);
    }
    return b_;
}

// Takes the test defaults and changes only the permission for black backgrounds. With the default
// false, black in certain old rows is expected to come back white.
GraphFileResult ReadOld(const Bytes& bytes, GraphSpecType& spec, bool reduced = false,
                        bool allowBlack = false) {
    GraphDefaultsSource source = TestSource();
    source.allowBlackBackground = allowBlack;
    return decodeGraphFile(bytes, spec, reduced, source);
}

// The usual content: two lines of type 3 and one message. The text holds a single backslash, which
// the reader is expected to turn into a line break, giving "note\r\ntwo".
OldContent TwoLines() {
    OldContent c;
    c.records = {OldRecord{"gdp", "GDP", 3, 0, '+', 1, 1, 1},
                 OldRecord{"cpi", "CPI", 3, 0, '*', 2, 1, 1}};
    c.slotA = {OldMessage{"note\\two", 2, 5}};
    return c;
}

// Every layout, with 12 and 20 old series records, reads whole, its last item last.
TEST(GraphFileOld, EveryLayoutReadsWhole) {
    ScratchFolder dir;
    // Minor -1 stands for format 1.50, so one loop covers it and minors 0 to 14.
    for (int minor = -1; minor <= 14; ++minor) {
        const bool v150 = minor < 0;
        for (const bool reduced : {true, false}) {
            if (v150 && !reduced) continue;
            // Format 1.50 is built with 12 records, and for minors 13 and 14 the number has no
            // effect because the rows are left out. Giving 12 there lets both of their passes go
            // on to the comparison with the renderer.
            const int records = v150 || reduced || minor >= 13 ? 12 : 20;
            const Bytes bytes = OldEncoder(minor, v150).Encode(TwoLines(), records);
            GraphSpecType spec;
            // Format 1.50 is read with reduced false although it holds 12 records, so the reader
            // must take that number from the format and not from the flag.
            const GraphFileResult r = ReadOld(bytes, spec, reduced && !v150);
            const std::string name =
                (v150 ? std::string("1.50") : "minor " + std::to_string(minor)) +
                (reduced ? " reduced" : "");
            ASSERT_TRUE(r.ok()) << name << ": " << r.error << " " << r.graphFileMessage;
            EXPECT_EQ(spec.description, "old graph") << name;
            EXPECT_EQ(spec.titles.title.text, "Title") << name;
            EXPECT_EQ(spec.axes.xAxis.title.text, "X title") << name;
            EXPECT_EQ(spec.axes.yAxes.left.title.text, "Left") << name;
            EXPECT_EQ(spec.axes.yAxes.right.title.text, "Right") << name;
            ASSERT_EQ(spec.frills.messageCount, 1) << name;
            EXPECT_EQ(spec.frills.messages[0].text.text, "note\r\ntwo") << name;
            // The renderer reads files with 12 old series records and makes the same graph.
            if (records == 12) {
                const std::string path = dir.File("old.gra");
                WriteBytes(path, bytes);
                HandOffProjection other;
                ASSERT_EQ(crossRead(path, other), 0) << name;
                EXPECT_EQ(other, ProjectionOf(spec)) << name;
            }
            const DataSpecType& d = spec.data;
            if (minor >= 13) {
                EXPECT_EQ(d.series[0].expression, "gdp") << name;
                continue;
            }
            // Two straight-line records and empty places: one group, two series, two styles.
            EXPECT_EQ(d.plotGroupCount, 1) << name;
            // The count is 1 but the group stands at index 1: series groups are looked up from 1,
            // plot groups, series and styles from 0.
            EXPECT_EQ(d.seriesGroupCount, 1) << name;
            EXPECT_EQ(d.seriesGroups[1].name, "Straight Lines") << name;
            EXPECT_EQ(d.seriesGroups[1].count, 2) << name;
            EXPECT_EQ(d.seriesCount, 2) << name;
            EXPECT_EQ(d.styleCount, 2) << name;
            EXPECT_EQ(d.series[1].expression, "cpi") << name;
            EXPECT_EQ(d.styles[1].markerSymbol, 1) << name;
            // Red is the low byte of a colour, so index 1 is a dark blue, 0x7F0000, just as index
            // 4, dark red, is 0x00007F.
            EXPECT_EQ(d.styles[0].lineColor, 0x7F0000) << name;
            EXPECT_EQ(d.styles[0].notePrefix, "$") << name;
            EXPECT_EQ(d.styles[0].noteSuffix, "%") << name;
            EXPECT_EQ(d.styles[0].noteAffixFirst, True) << name;
            EXPECT_EQ(d.barGap, 0.3f) << name;
            EXPECT_EQ(spec.width, minor >= 1 ? 5.0f : TestSource().render.Width) << name;
        }
    }
}

// A file written with the other number of old series records is misread.
TEST(GraphFileOld, ReducedChoosesTheNumberOfOldSeriesRecords) {
    const Bytes twelve = OldEncoder(12, false).Encode(TwoLines(), 12);
    const Bytes twenty = OldEncoder(12, false).Encode(TwoLines(), 20);
    GraphSpecType fromTwelve, fromTwenty;
    ASSERT_TRUE(ReadOld(twelve, fromTwelve, true).ok());
    ASSERT_TRUE(ReadOld(twenty, fromTwenty, false).ok());
    // The eight further places of the longer file are empty, so they must leave no trace in the
    // record.
    EXPECT_EQ(fromTwelve, fromTwenty);
    // Read with the other count, the file is refused or misread.
    GraphSpecType misread;
    // No count is stored, so the wrong flag shows up only further on. Asked for 20, the reader
    // takes the rows behind the twelfth record as eight more records; asked for 12, it takes the
    // thirteenth record as row 56. Either result is accepted, an error or a different record.
    const GraphFileResult longer = ReadOld(twelve, misread, false);
    EXPECT_TRUE(!longer.ok() || !(misread == fromTwelve));
    const GraphFileResult shorter = ReadOld(twenty, misread, true);
    EXPECT_TRUE(!shorter.ok() || !(misread == fromTwenty));
}

TEST(GraphFileOld, ColoursFontsAndBackgrounds) {
    // Not every column is compared in every case: the legend face counts below minor 9, the box
    // face and background below minor 6. The first two cases differ only in the permission, which
    // decides whether the same black bytes read as white.
    const struct {
        int Minor;
        bool AllowBlack;
        std::int32_t LegendFace, BoxFace, Background;
        const char* TitleFace;
        std::int16_t TitleBold;
    } cases[] = {
        {3, false, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, "Arial", True},
        {3, true, 0x000000, 0x000000, 0x000000, "Arial", True},
        {8, false, 0xFFFFFF, 0x000000, 0x000000, "Arial", True},
        {9, false, 0x000000, 0x000000, 0x000000, "Arial", True},
        {10, false, 0x000000, 0x000000, 0x000000, "Arial", False},
    };
    for (const auto& c : cases) {
        GraphSpecType spec;
        const Bytes bytes = OldEncoder(c.Minor, false).Encode(TwoLines(), 12);
        ASSERT_TRUE(ReadOld(bytes, spec, true, c.AllowBlack).ok()) << c.Minor;
        if (c.Minor < 9) {
            EXPECT_EQ(spec.legend.faceColor, c.LegendFace) << c.Minor;
        }
        if (c.Minor < 6) {
            EXPECT_EQ(spec.boxFaceColor, c.BoxFace) << c.Minor;
            EXPECT_EQ(spec.data.backgroundFaceColor.color, c.Background) << c.Minor;
        }
        EXPECT_EQ(spec.titles.title.font.name, c.TitleFace) << c.Minor;
        EXPECT_EQ(spec.titles.title.font.bold, c.TitleBold) << c.Minor;
        // Colour index 0 is white below minor 15, index 4 dark red.
        EXPECT_EQ(spec.frills.messages[0].text.color, 0x00007F) << c.Minor;
        // The old box code carries no colour of its own, so the edge is expected in the colour of
        // the text, index 4.
        if (c.Minor <= 3) {
            EXPECT_EQ(spec.frills.messages[0].edgeColor, 0x00007F) << c.Minor;
        }
    }
    // Minors 5 to 9 name font faces by the renderer's font table.
    OldContent content = TwoLines();
    // Index 0 makes the two layouts differ: at minor 9 it picks Courier New from the font table,
    // while at minor 10 the encoder writes the name Arial and the index plays no part.
    content.fontFace = 0;
    GraphSpecType spec;
    ASSERT_TRUE(ReadOld(OldEncoder(9, false).Encode(content, 12), spec, true).ok());
    EXPECT_EQ(spec.axes.xAxis.labelFont.name, "Courier New");
    ASSERT_TRUE(ReadOld(OldEncoder(10, false).Encode(content, 12), spec, true).ok());
    EXPECT_EQ(spec.axes.xAxis.labelFont.name, "Arial");
}

// Old series of the types that make line, stacked, shaded and bar groups, read by the editor
// and by the renderer into the same groups and series.
TEST(GraphFileOld, OldSeriesTypesReadAlikeByTheRenderer) {
    // Each row is one file with its record types in order. Types 9 and 10 appear in three orders
    // because the result may depend on which comes first.
    const std::vector<std::vector<std::uint8_t>> rows = {
        {10, 9}, {9, 10}, {10, 9, 10}, {3, 5, 8}, {4, 12, 7}, {13, 14, 15}, {6, 2, 3},
    };
    ScratchFolder dir;
    for (const auto& types : rows) {
        OldContent c = TwoLines();
        c.records.clear();
        for (std::size_t i = 0; i < types.size(); ++i)
            c.records.push_back(OldRecord{"s" + std::to_string(i), "", types[i]});
        GraphSpecType spec;
        std::string name;
        for (const auto t : types)
            name += std::to_string(t) + " ";
        // Minor 12 is the last layout with old series records, and 12 places is the number the
        // renderer reads.
        const Bytes bytes = OldEncoder(12, false).Encode(c, 12);
        ASSERT_TRUE(ReadOld(bytes, spec, true).ok()) << name;
        const std::string path = dir.File("types.gra");
        WriteBytes(path, bytes);
        HandOffProjection other;
        ASSERT_EQ(crossRead(path, other), 0) << name;
        EXPECT_EQ(other, ProjectionOf(spec)) << name;
    }
}

// The legend's box flags code of old layouts: the face and the edge drawn alike by both.
TEST(GraphFileOld, LegendBoxCodesReadAlikeByTheRenderer) {
    ScratchFolder dir;
    // Built at minor 8, the last layout that writes the legend as this one code.
    for (const std::uint8_t code : {1, 2, 3, 4}) {
        OldContent c = TwoLines();
        c.legendBox = code;
        const Bytes bytes = OldEncoder(8, false).Encode(c, 12);
        GraphSpecType spec;
        ASSERT_TRUE(ReadOld(bytes, spec, true).ok()) << int{code};
        const std::string path = dir.File("legend.gra");
        WriteBytes(path, bytes);
        HandOffProjection other;
        ASSERT_EQ(crossRead(path, other), 0) << int{code};
        EXPECT_EQ(other, ProjectionOf(spec)) << int{code};
    }
}

TEST(GraphFileOld, OldSeriesBecomeGroups) {
    // Keeps the other content of TwoLines and swaps only the records, so the groups below come
    // from those alone.
    const auto records = [](std::vector<OldRecord> r) {
        OldContent c = TwoLines();
        c.records = std::move(r);
        return c;
    };
    {
        // Types 3 and 2 make two groups in the order of their first record.
        GraphSpecType spec;
        // Records a and c share type 3 and b has type 2. The series are therefore regrouped to a,
        // c, b, and the second group starts at series 2 and style 2, behind the two of the first.
        const OldContent c =
            records({OldRecord{"a", "", 3}, OldRecord{"b", "", 2}, OldRecord{"c", "", 3}});
        ASSERT_TRUE(ReadOld(OldEncoder(12, false).Encode(c, 12), spec, true).ok());
        const DataSpecType& d = spec.data;
        ASSERT_EQ(d.plotGroupCount, 2);
        EXPECT_EQ(d.seriesGroups[1].name, "Straight Lines");
        EXPECT_EQ(d.seriesGroups[2].name, "Straight Lines with Markers");
        EXPECT_EQ(d.series[0].expression, "a");
        EXPECT_EQ(d.series[1].expression, "c");
        EXPECT_EQ(d.series[2].expression, "b");
        EXPECT_EQ(d.seriesGroups[2].first, 2);
        EXPECT_EQ(d.plotGroups[1].firstStyle, 2);
    }
    {
        // An empty expression of type 5: a bars group with one style and no series; an X
        // series after it goes first.
        GraphSpecType spec;
        // The types come as bars without an expression, then the X series, then 3D bars on the
        // right axis. The X series "t" moves to index 0 and "x" follows at 1, where the second
        // group must start. The first group keeps its style, so there are two series although
        // three records were filled.
        const OldContent c = records(
            {OldRecord{"", "cap", 5}, OldRecord{"t", "", 20}, OldRecord{"x", "", 14, True}});
        ASSERT_TRUE(ReadOld(OldEncoder(12, false).Encode(c, 12), spec, true).ok());
        const DataSpecType& d = spec.data;
        ASSERT_EQ(d.plotGroupCount, 2);
        EXPECT_EQ(d.seriesGroups[1].name, "Clustered Bars");
        EXPECT_EQ(d.seriesGroups[1].count, 0);
        EXPECT_EQ(d.plotGroups[0].styleCount, 1);
        EXPECT_EQ(d.seriesGroups[2].name, "Clustered 3D Bars (Right)");
        EXPECT_EQ(d.xAxisIsSeries, True);
        EXPECT_EQ(d.series[0].expression, "t");
        EXPECT_EQ(d.series[1].expression, "x");
        EXPECT_EQ(d.seriesGroups[2].first, 1);
        EXPECT_EQ(d.seriesCount, 2);
        EXPECT_EQ(d.styles[0].edgePattern, 1);
    }
    // Two X series, bubbles and pies have no counterpart after conversion, so reading must stop
    // with the error number and the exact text, not drop the series.
    const struct {
        std::vector<OldRecord> Records;
        std::int32_t Error;
        const char* Text;
    } failures[] = {
        {{OldRecord{"a", "", 20}, OldRecord{"b", "", 20}},
         32762,
         "File has more than 1 series on the X axis"},
        {{OldRecord{"a", "", 18}}, 32763, "File uses bubble charts; these are not supported"},
        {{OldRecord{"a", "", 17}}, 32764, "File uses pie charts; these are not supported"},
    };
    for (const auto& f : failures) {
        GraphSpecType spec;
        const GraphFileResult r =
            ReadOld(OldEncoder(12, false).Encode(records(f.Records), 12), spec, true);
        EXPECT_EQ(r.error, f.Error);
        EXPECT_EQ(r.graphFileMessage, f.Text);
    }
}

// Shading from a place without a series converts to shading off.
TEST(GraphFileOld, OldShading) {
    // Old shading names record places counted from 1, the new field a series index counted from 0:
    // place 2, "cpi", becomes series 1.
    OldContent c = TwoLines();
    c.shadeFrom = 1;
    c.shadeTo = 2;
    GraphSpecType spec;
    ASSERT_TRUE(ReadOld(OldEncoder(12, false).Encode(c, 12), spec, true).ok());
    EXPECT_EQ(spec.data.shadingDrawn, True);
    EXPECT_EQ(spec.data.shadingMode, 3);
    EXPECT_EQ(spec.data.shadeToSeries, 1);
    // The third place has type 5 but no expression, so it gives a style and no series. Shading to
    // place 3 then has nothing to point at and must be turned off, or the record could not be
    // saved.
    c.records.push_back(OldRecord{"", "", 5});
    c.shadeTo = 3;
    // The record still has shading on from the read before, so this also tests that a successful
    // read replaces old values.
    ASSERT_TRUE(ReadOld(OldEncoder(12, false).Encode(c, 12), spec, true).ok());
    EXPECT_EQ(spec.data.shadingDrawn, False);
    EXPECT_TRUE(writeGraphFile(::testing::TempDir() + "/shading.gra", spec).ok())
        << "the converted graph can be saved";
}

TEST(GraphFileOld, OldMessageCodesFramesAndLabels) {
    // Everything here is read at minor 3, the last layout with message box codes and frill kinds.
    OldContent c = TwoLines();
    c.slotA = {OldMessage{"shadow", 6, 0}, OldMessage{"plain", 8, 0}};
    c.frillKind = 5;
    c.frillCode = 6;
    c.labelCode = 18;
    GraphSpecType spec;
    ASSERT_TRUE(ReadOld(OldEncoder(3, false).Encode(c, 12), spec, true).ok());
    ASSERT_EQ(spec.frills.messageCount, 2);
    const TextFrillType& m = spec.frills.messages[0];
    // Code 6 unpacks into a face, an edge and a shadow at position 3, while code 8 gives the
    // second message no face.
    EXPECT_EQ(m.facePattern, 1);
    EXPECT_EQ(m.edgePattern, 1);
    EXPECT_EQ(m.shadowPosition, 3);
    EXPECT_EQ(spec.frills.messages[1].facePattern, 0);
    ASSERT_EQ(spec.frills.boxCount, 1);
    const BoxFrillType& b = spec.frills.boxes[0];
    // The frill kind 5 makes a box, colour 12 is the full red 0x0000FF, and code 6 sets the
    // shadow. This code is separate from the message code 6 above, and its shadow lands at
    // position 2, not 3.
    EXPECT_EQ(b.edgeColor, 0x0000FF);
    EXPECT_EQ(b.faceColor, 0xFFFFFF);
    EXPECT_EQ(b.shadowPosition, 2);
    EXPECT_EQ(b.shadowDistance, 1);
    EXPECT_EQ(b.order, True);
    EXPECT_EQ(b.placement, 1);
    EXPECT_EQ(spec.axes.xAxis.dateFormat, "y:2");

    // Code 11 has no meaning as a message box, and the whole read is refused instead of falling
    // back to a plain message.
    c.slotA = {OldMessage{"bad", 11, 0}};
    const GraphFileResult r = ReadOld(OldEncoder(3, false).Encode(c, 12), spec, true);
    EXPECT_EQ(r.error, 32508);
    EXPECT_EQ(r.graphFileMessage, "Internal error from graGetOpaqueDrawnShadowUnderline()");
}

// An old graph, saved, is a current graph: read again it is the same record.
TEST(GraphFileOld, SavedInTheCurrentLayout) {
    // The minors lie on different sides of the layout changes; 14 has no old records, so the
    // reduced flag does not matter for it.
    for (const int minor : {0, 4, 9, 12, 14}) {
        GraphSpecType spec;
        ASSERT_TRUE(ReadOld(OldEncoder(minor, false).Encode(TwoLines(), 12), spec, true).ok());
        std::vector<std::uint8_t> bytes;
        const GraphFileResult w = encodeGraphFile(spec, bytes);
        ASSERT_TRUE(w.ok()) << minor << ": " << w.graphFileMessage;
        GraphSpecType back;
        ASSERT_TRUE(decodeGraphFile(bytes, back, false, TestSource()).ok());
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(encodeGraphFile(back, again).ok());
        // The two encodings are compared, not the records: whatever the converted record holds,
        // writing, reading and writing again must give the same bytes.
        EXPECT_EQ(again, bytes) << minor;
    }
}

}  // namespace
}  // namespace quorin::chart
