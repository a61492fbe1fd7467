// The code tables of old graph files: colours, markers, fonts, line, edge and fill codes,
// frames, anchors, frequencies, label pictures and custom label texts. Each table gives its
// value and an error code (0, or the reader's code for a value outside the table); the value
// for "any other" is always usable, so a failed read still lands something sound.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::graph {

template <typename T>
struct Coded {
    T Value{};
    int Code = 0;
};

inline constexpr int kOldSeriesCount = 12;
inline constexpr std::string_view kOldDefaultMarkers = "+*x.TSCDtscd";

Coded<std::int32_t> OldColour(std::int32_t index);
std::int32_t MarkerSymbol(std::uint8_t character);
// The symbol size of a stored marker size: trunc(v x 15) x 0.075.
float MarkerSize(float size);

Coded<std::int32_t> LineWeight(std::uint8_t code);
Coded<std::int32_t> LinePattern(std::uint8_t code);

struct VisiblePattern {
    bool Visible = false;
    std::int32_t Pattern = 0;
};
Coded<VisiblePattern> EdgeCode(std::uint8_t code);
// Never fails: an unknown fill is visible with pattern 0.
VisiblePattern FillCode(std::uint8_t code);

struct PatternWeight {
    std::int32_t Pattern = 0;
    std::int32_t Weight = 0;
};
Coded<PatternWeight> OldLineStyle(std::int32_t code);

struct Shadow {
    bool On = false;
    std::int32_t Degrees = 315;
};
Coded<Shadow> ShadowCode(std::int32_t code);

// The frame of a text message of the oldest files; Degrees -1 for no shadow.
struct OldFrame {
    bool Face = true;
    bool Edge = false;
    bool Third = false;
    std::int32_t Degrees = -1;
};
Coded<OldFrame> OldFrameStyle(std::uint8_t code);

struct Switched {
    bool On = false;
    std::int32_t Value = 0;
};
Switched OptionalAnchor(std::int32_t code);
std::int32_t AxisSide(std::uint8_t code);
std::int32_t ThreeWay(std::uint8_t code);

using FlagPair = std::array<bool, 2>;
Coded<FlagPair> PairA(std::uint8_t code);
// Box flags of an old legend or value note: (face shown, edge shown).
Coded<FlagPair> PairB(std::uint8_t code);

struct Triple {
    bool First = false;
    std::int32_t Second = 2;
    bool Third = true;
};
Coded<Triple> TripleCode(std::uint8_t code);
Coded<std::int32_t> AnchorCode(std::uint8_t code);
Coded<std::int32_t> SmallEnumeration(std::uint8_t code);

// A font of the old codes: the font mapping entry, bold and italic; Own is false for code 0,
// which names the default font and gives the record no font of its own.
struct OldFont {
    std::int32_t Entry = 0;
    bool Bold = false;
    bool Italic = false;
    bool Own = true;
};
Coded<OldFont> OldFontCode(std::int32_t code, std::int32_t default_entry);

// Old frequency codes as frequency codes; `weekdays` is the X axis's Weekdays setting.
Coded<std::int32_t> DataAreaFrequency(std::int32_t code, bool weekdays);
Coded<std::int32_t> TickFrequency(std::int32_t code, bool weekdays);

// What an old date label code does to the X axis labels.
struct DateLabel {
    bool Shown = true;
    bool SetsPicture = true;  // the custom list off, the picture on and set
    std::string Picture;
};
DateLabel DateLabelCode(std::uint8_t code);

// A custom label text: a "$" picture or a "\" separated list of labels.
struct CustomLabels {
    bool IsPicture = false;
    std::string Picture;
    std::vector<std::string> Labels;
};
CustomLabels CustomLabelText(std::string_view text);

// Note affixes of four characters: trailing blanks removed, a final "^" sets the flag, the
// rest split at the first "." into prefix and suffix.
struct NoteAffixes {
    std::string Prefix;
    std::string Suffix;
    bool First = false;
};
NoteAffixes SplitAffixes(std::string_view text);

}  // namespace quorin::graph
