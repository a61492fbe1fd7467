// The two name tables and the rules of segment names.
#include "graph/renderer/spec/gra_elements.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace quorin::graph {

namespace {

// The position in the list is the kind number, so the order must follow the element kinds. A list
// that is too short still compiles and leaves empty names at its end. Names must stay free of
// underscores, because ParseElementName cuts the kind at the first one.
constexpr std::array<std::string_view, kElementCount> kElementNames = {"graph",
                                                                       "boundingbox",
                                                                       "legend",
                                                                       "title",
                                                                       "titlemain",
                                                                       "titlesubtitle",
                                                                       "titlefootnote",
                                                                       "background",
                                                                       "grid",
                                                                       "gridx",
                                                                       "gridxbottom",
                                                                       "gridxtop",
                                                                       "gridy",
                                                                       "gridyleft",
                                                                       "gridyright",
                                                                       "crossing",
                                                                       "axis",
                                                                       "axisborder",
                                                                       "axisxborder",
                                                                       "axisxbottomborder",
                                                                       "axisxtopborder",
                                                                       "axisyborder",
                                                                       "axisyleftborder",
                                                                       "axisyrightborder",
                                                                       "axistick",
                                                                       "axisxtick",
                                                                       "axisxbottomtick",
                                                                       "axisxtoptick",
                                                                       "axisytick",
                                                                       "axisylefttick",
                                                                       "axisyrighttick",
                                                                       "axislabel",
                                                                       "axisxlabel",
                                                                       "axisxbottomlabel",
                                                                       "axisxtoplabel",
                                                                       "axisylabel",
                                                                       "axisyleftlabel",
                                                                       "axisyrightlabel",
                                                                       "axistitle",
                                                                       "axisxtitle",
                                                                       "axisxbottomtitle",
                                                                       "axisxtoptitle",
                                                                       "axisytitle",
                                                                       "axisylefttitle",
                                                                       "axisyrighttitle",
                                                                       "dataarea",
                                                                       "shading",
                                                                       "group",
                                                                       "groupplot",
                                                                       "groupannotation",
                                                                       "plot",
                                                                       "annotation",
                                                                       "frill",
                                                                       "frillmessage",
                                                                       "frillline",
                                                                       "frillbox",
                                                                       "frilloval"};

// Page elements are numbered separately from 0, and ParseElementName does not search this table.
constexpr std::array<std::string_view, kPageElementCount> kPageNames = {
    "page", "pagehead", "pageheadmain", "pageheadsubheader", "pageheadfootnote", "pagegraph"};

// The leading decimal digits of a part; -1 when the part is empty.
int LeadingNumber(std::string_view part) {
    // Only an empty part gives -1; a part that starts with something other than a digit gives 0,
    // and "12ab" gives 12.
    if (part.empty()) return -1;
    int n = 0;
    for (char c : part) {
        if (c < '0' || c > '9') break;
        // Digits are dropped once n has nine of them, which keeps it at 999999999 or below and so
        // within a 32-bit int: "1234567890" gives 123456789.
        if (n < 100000000) n = n * 10 + (c - '0');
    }
    return n;
}

// EnumName picks the row by the number of the GraEnum and the text by the enum value, so both
// orders are fixed: the fourth row, for example, follows ScaleKind from 0 to 2. A new enum needs
// its row at the matching position. The tables are built on the first call and live until the
// program ends, so references to them stay valid.
const std::vector<std::vector<std::string_view>>& EnumTables() {
    static const std::vector<std::vector<std::string_view>> tables = {
        {"Point", "Tick", "Stepped", "Connected", "Smoothed", "ClusteredTick"},
        {"Clustered", "Overlaid", "Stacked", "Overclipped"},
        {"DownToXBottom", "DownToCrossing", "UpToXTop", "UpToCrossing", "ToPlot", "ToCrossing"},
        {"Linear", "LogExponential", "LogArithmetic"},
        {"Inside", "Centered", "Outside"},
        {"Stagger", "Remove", "Off"},
        {"StartOnTick", "CenterOnTick", "CenterBetweenTicks"},
        {"Horizontal", "Vertical", "UprightVertical"},
        {"AlignerOnly", "AlignerDominates", "Indepedent"},
        {"Left", "Right", "Both", "None"},
        {"SecondaryWithPrimary", "PrimaryWithSecondary", "Off"},
        {"DontUse", "UseLine", "Duplicate"},
        {"RelativeToGraph", "RelativeToDataArea", "DataAreaCoordinates"},
        {"Left", "Center", "Right"},
    };
    return tables;
}

}  // namespace

// A kind outside the table gives an empty view instead of a read past the end; ElementName then
// returns just the index part, such as "_3".
std::string_view ElementKindName(int kind) {
    return kind >= 0 && kind < kElementCount ? kElementNames[kind] : std::string_view();
}

std::string_view PageElementKindName(int kind) {
    return kind >= 0 && kind < kPageElementCount ? kPageNames[kind] : std::string_view();
}

// Negative indexes are left out, and j counts only when i is given: kind 3 with 2 and 0 gives
// "title_2_0", with -1 and 0 plain "title". ParseElementName reads these names back, so the two
// must change together.
std::string ElementName(int kind, int i, int j) {
    std::string name(ElementKindName(kind));
    if (i >= 0) {
        name += "_" + std::to_string(i);
        if (j >= 0) name += "_" + std::to_string(j);
    }
    return name;
}

std::string PageElementName(int kind, int i) {
    std::string name(PageElementKindName(kind));
    if (i >= 0) name += "_" + std::to_string(i);
    return name;
}

// Reverses ElementName. For "title_2_0" the underscores are at 5 and 7, so the kind is "title",
// First comes from the one character between them and Second from the rest. An unknown kind leaves
// Kind at its default but still has its indexes read.
GraElementRef ParseElementName(std::string_view name) {
    GraElementRef ref;
    const std::size_t first = name.find('_');
    const std::string_view kind = name.substr(0, first);
    // The whole kind is compared, not a prefix, since many names begin with another one: "axis",
    // "axisx" forms and "axisxborder" must stay apart.
    for (int k = 0; k < kElementCount; ++k)
        if (kElementNames[k] == kind) ref.Kind = k;
    // Without an underscore there are no indexes to read, and First and Second keep their
    // defaults.
    if (first == std::string_view::npos) return ref;
    const std::size_t second = name.find('_', first + 1);
    ref.First = LeadingNumber(name.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    // The rest may hold further underscores; LeadingNumber stops at the first, so "title_2_0_7"
    // still gives 0.
    if (second != std::string_view::npos) ref.Second = LeadingNumber(name.substr(second + 1));
    return ref;
}

// Walks from the innermost part of the path outwards until a part names a known element. In
// "graph/dataarea_0/x" the part "x" is unknown, so the result is dataarea with First 0. Parts that
// are not in the element table are thus attributed to the nearest enclosing element.
GraElementRef ResolveHitPath(std::string_view path) {
    for (;;) {
        const std::size_t slash = path.rfind('/');
        const GraElementRef ref =
            ParseElementName(slash == std::string_view::npos ? path : path.substr(slash + 1));
        // A Kind of kElementCount means not found. When the outermost part is unknown too, that
        // reference is returned, so callers have to check Kind before using it as an index.
        if (ref.Kind != kElementCount || slash == std::string_view::npos) return ref;
        // Cutting at the slash shortens the path on each pass, so the loop ends; an empty part
        // after a trailing slash is passed over in the same way.
        path = path.substr(0, slash);
    }
}

// A value outside its row gives a fixed fallback text instead of an empty one: the scale kinds
// have three names, so 3 gives "UnknownToNameFunction". The views point at string literals, so a
// caller may keep them.
std::string_view EnumName(GraEnum which, std::int32_t value) {
    const auto& table = EnumTables()[static_cast<std::size_t>(which)];
    if (value < 0 || static_cast<std::size_t>(value) >= table.size())
        return "UnknownToNameFunction";
    return table[static_cast<std::size_t>(value)];
}

}  // namespace quorin::graph
