/*
 * Supplies the fixed texts and small conversions behind pickers, frill lists and picture file
 * names. Each picker list is built on the first call and then shared by reference, and its order
 * matters because callers work with positions. The pattern names are separate tables, worded
 * differently from the pickers, and the frill descriptions join them with a colour name. Picture
 * names are first split into folder, base and extension, and the check then either judges the
 * extension or adds one.
 */
#include "graph/editor/part_texts.h"

#include <algorithm>
#include <cctype>

#include "graph/editor/dialogs/colour_names.h"
#include "platform/ui/list_controls.h"

namespace quorin::chart {

const std::vector<std::string>& weightEntries() {
    static const std::vector<std::string> entries = {"Thin", "Medium", "Thick"};
    return entries;
}
// Same order as the names in edgePatternName, so position and code agree although some wording
// differs: position 3 is "Dash Dot" here and "Dash Dotted" there.
const std::vector<std::string>& edgePatternEntries() {
    static const std::vector<std::string> entries = {"Solid",    "Dashed",    "Dotted",
                                                     "Dash Dot", "Dash Dash", "Dash Dashes"};
    return entries;
}
// Has no "Transparent", so "Solid" is at 0 here but at 1 in facePatternComboEntries and
// facePatternName. An index from one list must be shifted by one for the other.
const std::vector<std::string>& facePatternEntries() {
    static const std::vector<std::string> entries = {"Solid",         "Dots",         "Checker",
                                                     "Down To Right", "Up From Left", "Crossed"};
    return entries;
}
const std::vector<std::string>& facePatternComboEntries() {
    // The lambda runs once, when the static is initialised. It copies the six shared entries, so a
    // change to facePatternEntries reaches this list too and moves whatever follows them.
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> all = {"Transparent"};
        all.insert(all.end(), facePatternEntries().begin(), facePatternEntries().end());
        all.push_back("Horizontal");
        all.push_back("Vertical");
        return all;
    }();
    return entries;
}
const std::vector<std::string>& shadowDistanceEntries() {
    static const std::vector<std::string> entries = {"Near", "Far"};
    return entries;
}
const std::vector<std::string>& shadowPositionEntries() {
    static const std::vector<std::string> entries = {"None", "Below Right", "Below Left",
                                                     "Above Left", "Above Right"};
    return entries;
}
const std::vector<std::string>& referencePointEntries() {
    static const std::vector<std::string> entries = {"Top Left",      "Top Middle",   "Top Right",
                                                     "Middle Left",   "Middle Right", "Bottom Left",
                                                     "Bottom Middle", "Bottom Right", "Center"};
    return entries;
}
const std::vector<std::string>& markerSymbolEntries() {
    static const std::vector<std::string> entries = {
        "Plus",          "Asterisk",       "X",
        "Dot",           "Solid Triangle", "Solid Square",
        "Solid Circle",  "Solid Diamond",  "Hollow Triangle",
        "Hollow Square", "Hollow Circle",  "Hollow Diamond"};
    return entries;
}
const std::vector<std::string>& frequencyEntries() {
    static const std::vector<std::string> entries = {"Annual",      "Quarterly",  "Monthly",
                                                     "Weekly",      "Daily",      "Ten Day",
                                                     "Lunar Month", "Semiannual", "Bimonthly"};
    return entries;
}

// A non-empty `first` pushes the entries down by one. In a box that was empty, index 0 is then the
// extra entry and index k is entries[k-1], the numbering optionalIndexCode uses. Nothing here
// clears the box.
void fillListWith(ui::ListBox& box, const std::string& first,
                  const std::vector<std::string>& entries) {
    if (!first.empty()) box.AddItem(first);
    for (const std::string& entry : entries)
        box.AddItem(entry);
}

// Adds nothing when n is 0 or negative.
void fillCountCombo(ui::ListBox& box, int n) {
    for (int i = 1; i <= n; ++i)
        box.AddItem(std::to_string(i));
}

// Any non-zero `present` counts as set, and the value of an unset pair is ignored: {0, 5} gives 0,
// {-1, 4} gives 5.
std::int16_t optionalIndexCode(const OptionalIntType& pair) {
    return pair.present ? static_cast<std::int16_t>(pair.value + 1) : 0;
}

// The reverse of optionalIndexCode, with -1 as the "set" mark: 3 becomes {-1, 2}. A value left in
// an unset pair does not survive the round trip, since {0, 5} becomes 0 and then {0, 0}.
OptionalIntType codeToOptionalIndex(std::int16_t code) {
    if (code == 0) return OptionalIntType{0, 0};
    return OptionalIntType{-1, static_cast<std::int16_t>(code - 1)};
}

std::int16_t optionalValueOr(const OptionalIntType& pair, std::int16_t fallback) {
    return pair.present ? pair.value : fallback;
}

std::int32_t optionalValueOr(const OptionalColorType& pair, std::int32_t fallback) {
    return pair.present ? pair.color : fallback;
}

std::string edgePatternName(int code) {
    static const char* const names[] = {"Solid",       "Dashed",      "Dotted",
                                        "Dash Dotted", "Dash Dashed", "Dash Dashes"};
    // The range is tested before the table is read. The 6 has to follow the number of names.
    return code >= 0 && code < 6 ? names[code] : "";
}

std::string facePatternName(int code) {
    static const char* const names[] = {"Transparent",
                                        "Solid",
                                        "Dot Filled",
                                        "Checkered",
                                        "Down To Right Filled",
                                        "Up From Left Filled",
                                        "Crossed",
                                        "Wide Checkered",
                                        "Wide Down To Right Filled",
                                        "Wide Up From Left Filled",
                                        "Wide Crossed",
                                        "Horizontal Filled",
                                        "Vertical Filled"};
    return code >= 0 && code < 13 ? names[code] : "";
}

// Only a carriage return ends the first line, so "First\r\nSecond" becomes "First..." while a lone
// line feed stays in the text.
std::string describeTextFrill(const TextFrillType& frill) {
    const std::string& text = frill.text.text;
    if (text.empty()) return "<empty>";
    const auto cr = text.find('\r');
    return cr == std::string::npos ? text : text.substr(0, cr) + "...";
}

std::string describeLineFrill(const LineFrillType& frill) {
    return nameColor(frill.color) + " " + edgePatternName(frill.pattern) + " Line";
}

namespace {
// Pattern 0 is "Transparent" and shows no face colour, so the colour name is left out. `shape`
// brings its own leading space: pattern 1 with " Box" gives the colour name followed by "Solid
// Box".
std::string Faced(std::int16_t pattern, std::int32_t colour, const char* shape) {
    std::string text;
    if (pattern != 0) text = nameColor(colour) + " ";
    return text + facePatternName(pattern) + shape;
}
}  // namespace

std::string describeBoxFrill(const BoxFrillType& frill) {
    return Faced(frill.facePattern, frill.faceColor, " Box");
}

std::string describeCircleFrill(const CircleFrillType& frill) {
    return Faced(frill.facePattern, frill.faceColor, " Circle");
}

SplitName splitFileName(const std::string& path) {
    SplitName split;
    // Only spaces are trimmed. An empty or blank path returns three empty strings, and past this
    // check the search for the last non-space always finds one.
    const auto first = path.find_first_not_of(' ');
    if (first == std::string::npos) return split;
    std::string rest = path.substr(first, path.find_last_not_of(' ') - first + 1);
    // A "." in a folder name starts no extension.
    const auto dot = rest.rfind('.');
    const auto separator = rest.find_last_of(":\\/");
    // In "/tmp/a.b/chart" the last dot is at 6 and the last separator at 8, so there is no
    // extension.
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
        split.extension = rest.substr(dot + 1);
        // toupper is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast to unsigned char.
        for (char& c : split.extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Takes the dot away too, leaving only folder and base for the next step.
        rest.erase(dot);
    }
    const auto slash = rest.find_last_of(":\\/");
    if (slash != std::string::npos) {
        // The folder keeps its separator, so folder + base joins up again without adding one.
        split.folder = rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
    }
    split.base = rest;
    return split;
}

// An extension in the name overrides the `kind` passed in; only a name without one uses `kind`. A
// name ending in a dot counts as having none, so "chart." with kind 1 becomes "chart.emf".
void checkPictureFileName(std::string& name, int& kind, std::string& message, bool nonWMF) {
    message.clear();
    const SplitName split = splitFileName(name);
    if (!split.extension.empty()) {
        const std::string& e = split.extension;
        // The extension is already in upper case, so "chart.Wmf" matches "WMF".
        kind = e == "WMF"   ? 0
               : e == "EMF" ? 1
               : e == "EPS" ? 2
               : e == "HGL" ? 3
               : e == "JPG" ? 6
                            : -1;
        // With nonWMF false every kind but 0 is refused: "chart.eps" first gets 2, then -1 and the
        // message.
        if (!nonWMF && kind != 0) kind = -1;
        if (kind == -1)
            message = nonWMF ? "Only EMF, WMF, EPS, and HGL formats are supported."
                             : "Only WMF format is supported.";
        return;
    }
    const char* extension = kind == 0   ? "wmf"
                            : kind == 1 ? "emf"
                            : kind == 2 ? "eps"
                            : kind == 3 ? "hgl"
                            : kind == 6 ? "jpg"
                                        : "";
    // Built from the split parts, so spaces around the original name are dropped as well.
    name = split.folder + split.base + "." + extension;
}

}  // namespace quorin::chart
