// The graphics kit's segment store: names, keys, attributes, geometry and the scene text.
#include "platform/gfx/kit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/gfx/fonts.h"

namespace quorin::gfx::kit {
namespace {

// Indexed by the enum's value, so the order here must follow Attribute's. Dump writes these names
// and Load looks them up, so changing one makes scenes written earlier unreadable.
constexpr std::array<std::string_view, kAttributeCount> kAttributeNames = {
    "color",
    "color map",
    "line pattern",
    "edge pattern",
    "face pattern",
    "line weight",
    "edge weight",
    "marker size",
    "marker symbol",
    "text alignment",
    "text font",
    "text path",
    "visibility",
    "selectability",
    "window pattern",
    "window frame",
    "user options",
    "driver options",
    "rendering options",
    "heuristics",
    "camera projection",
};

constexpr std::array<std::string_view, 6> kColorKinds = {"lines",         "edges",   "faces",
                                                         "face contrast", "markers", "text"};
constexpr std::array<std::string_view, 9> kLinePatterns = {
    "----", "- -", "....", "-.-.", "-..-..", "-...", "-- --", "center", "phantom"};
constexpr std::array<std::string_view, 9> kFacePatterns = {"solid", "##", "||",   "==",  "//",
                                                           "\\",    "::", "<><>", "[][]"};
// Symbols are compared exactly, upper and lower case apart: "X" is in the table, "x" is not.
constexpr std::array<std::string_view, 41> kMarkerSymbols = {
    "*",    "X",     "+",      ".",   "O",   "(*)", "(.)",  "(+)",  "(x)",  "(O)",  "[]",
    "[*]",  "[.]",   "[x]",    "<>",  "<*>", "<.>", "<+>",  "/\\",  "/*\\", "/.\\", "|>",
    "|*>",  "|.>",   "<|",     "<*|", "<.|", "\\/", "\\*/", "\\./", "#",    "++",   "/ \\",
    "/_\\", "/__\\", "/_^_\\", "|",   "/",   "\\",  "Y",    "Z"};
constexpr std::array<std::string_view, 9> kAlignments = {"<^", "^", ">^", "<", ">",
                                                         "<v", "v", ">v", "**"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& table, std::string_view text) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

// Nine significant digits are enough to read a float back unchanged. Callers hand over float
// values, so a scene that is dumped, loaded and dumped again shows the same numbers.
std::string Real(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// Seventeen digits bring a double back exactly; matrices are kept in double and need them.
std::string ExactReal(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string Tuple(std::span<const double> values) {
    std::string text = "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        // Rounding to float before printing settles the text: 0.1 is kept as 0.100000001, and
        // reading that back gives the same float and the same text.
        text += Real(static_cast<float>(values[i]));
    }
    return text + ")";
}

// A colour is kept as the text Tuple writes, so spacing and surplus digits in the input do not
// survive.
std::optional<std::string> ParseColor(std::string_view text) {
    const auto rgb = ParseTuple(text, 3);
    if (!rgb) return std::nullopt;
    for (const double c : *rgb)
        if (c < 0 || c > 1) return std::nullopt;
    return Tuple(*rgb);
}

// Tabs pass. The cast keeps bytes of 0x80 and up, as in UTF-8 text, from counting as negative and
// so as control characters. Newlines must not pass, because the scene text puts one entry on each
// line.
bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

bool IsValidPoint(Point3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A line pattern: an optional cap "|", "[" or "(", a dash pattern, an optional join ">",
// "]" or ")".
bool IsLinePattern(std::string_view text) {
    // The bare pattern is tried first, then without its cap, then without its join: "|- -]" loses
    // "|", still does not match, loses "]" and matches "- -". A cap or join with no pattern
    // between them is refused, as the empty rest is not in the table.
    if (OneOf(kLinePatterns, text)) return true;
    if (!text.empty() && std::string_view("|[(").find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
        if (OneOf(kLinePatterns, text)) return true;
    }
    if (!text.empty() && std::string_view(">])").find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
        return OneOf(kLinePatterns, text);
    }
    return false;
}

// The text of a single-value attribute in its kept form, or empty when `text` is malformed.
std::optional<std::string> NormaliseValue(Attribute attribute, std::string_view text) {
    const std::string_view t = Trim(text);
    switch (attribute) {
        case Attribute::line_pattern:
            if (IsLinePattern(t)) return std::string(t);
            break;
        case Attribute::edge_pattern:
            if (OneOf(kLinePatterns, t)) return std::string(t);
            break;
        case Attribute::face_pattern:
            if (OneOf(kFacePatterns, t)) return std::string(t);
            break;
        case Attribute::window_pattern:
            if (OneOf(kFacePatterns, t) || t == "clear") return std::string(t);
            break;
        case Attribute::line_weight:
        case Attribute::edge_weight:
        case Attribute::marker_size:
            // A negative size is refused, zero is allowed.
            if (const auto value = ParseReal(t); value && *value >= 0)
                return Real(static_cast<float>(*value));
            break;
        case Attribute::marker_symbol:
            if (OneOf(kMarkerSymbols, t)) return std::string(t);
            break;
        case Attribute::text_alignment:
            if (OneOf(kAlignments, t)) return std::string(t);
            break;
        case Attribute::text_path:
            // A zero vector gives no direction for the text to run in.
            if (const auto v = ParseTuple(t, 3);
                v && ((*v)[0] != 0 || (*v)[1] != 0 || (*v)[2] != 0))
                return Tuple(*v);
            break;
        case Attribute::window_frame: {
            const std::string n = NormaliseName(t);
            if (n == "on" || n == "off") return n;
            break;
        }
        case Attribute::camera_projection: {
            const std::string n = NormaliseName(t);
            if (n == "perspective" || n == "orthographic" || n == "stretched") return n;
            break;
        }
        case Attribute::color_map: {
            // The commas inside each (r,g,b) must not split the list, only those between the
            // colours.
            const auto parts = SplitOutside(t, ',');
            if (!parts || t.empty()) break;
            std::string out;
            for (const std::string_view part : *parts) {
                const auto color = ParseColor(part);
                // One bad colour refuses the whole map. Good ones are joined again in a uniform
                // way: "(1,0,0),(0,0,1)" is kept as "(1,0,0), (0,0,1)".
                if (!color) return std::nullopt;
                out += (out.empty() ? "" : ", ") + *color;
            }
            return out;
        }
        // The option-list attributes end here; Set sends those through ParseOptions and
        // CheckOptions instead.
        default:
            break;
    }
    return std::nullopt;
}

// Checks the options whose values this kit reads; every other option is kept as written.
bool CheckOptions(Attribute attribute, OptionList& options, std::string& error) {
    for (Option& option : options) {
        // The message quotes the option alone, not the whole list, so the user sees which one was
        // refused.
        const auto refuse = [&](std::string_view why) {
            error = "\"" + FormatOptions({option}) + "\": " + std::string(why);
            return false;
        };
        switch (attribute) {
            case Attribute::color: {
                if (!OneOf(kColorKinds, option.name)) return refuse("not a colour kind");
                // A colour kind without a value is refused just like one with an unreadable value.
                const auto color = option.has_value ? ParseColor(option.value) : std::nullopt;
                if (!color) return refuse("a colour is (red,green,blue) in 0..1");
                option.value = *color;
                break;
            }
            case Attribute::visibility:
            case Attribute::selectability:
                // A bare option passes unchecked: its presence or its negation already says on or
                // off, which is how ShowNetOption reads it.
                if (option.has_value) {
                    const std::string v = NormaliseName(option.value);
                    // "on!" also makes geometry selectable while it is invisible.
                    const bool forced =
                        attribute == Attribute::selectability && (v == "on!" || v == "off!");
                    if (v != "on" && v != "off" && !forced) return refuse("the value is on or off");
                    option.value = v;
                }
                break;
            case Attribute::driver_options:
                if (option.name == "subscreen" &&
                    (!option.has_value || !ParseTuple(option.value, 4)))
                    return refuse("a subscreen is (left,right,bottom,top)");
                break;
            case Attribute::text_font:
                if (option.name == "size") {
                    std::string_view v = option.has_value ? Trim(option.value) : "";
                    std::size_t digits = v.size();
                    // Splits number and unit by stepping back over trailing letters: "12pt" gives
                    // "12" and "pt", "12" gives an empty unit, and "pt" alone leaves no number and
                    // is refused. The value itself is kept as written.
                    while (digits > 0 && std::isalpha(static_cast<unsigned char>(v[digits - 1])))
                        --digits;
                    const std::string_view unit = v.substr(digits);
                    const auto size = ParseReal(v.substr(0, digits));
                    if (!size || *size <= 0 ||
                        !(unit.empty() || unit == "pt" || unit == "sru" || unit == "oru" ||
                          unit == "wru" || unit == "pixels" || unit == "px"))
                        return refuse("a size is a positive number and a unit");
                }
                break;
            default:
                break;
        }
    }
    return true;
}

// Quotes a text for the scene; only the quote and the backslash need a backslash before them.
// Unescape is the reverse, so the two have to change together.
std::string Escape(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Two lower-case digits a byte, high half first: 255, 0, 10 becomes "ff000a". Unhex reads it back.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace

std::string_view AttributeName(Attribute attribute) {
    return kAttributeNames[static_cast<std::size_t>(attribute)];
}

// The comparison is exact, so a caller has to pass the name trimmed and in lower case.
std::optional<Attribute> AttributeByName(std::string_view name) {
    for (std::size_t i = 0; i < kAttributeNames.size(); ++i)
        if (kAttributeNames[i] == name) return static_cast<Attribute>(i);
    return std::nullopt;
}

// Decides which of a segment's two maps holds an attribute: true means `lists`, where Set merges
// options one by one, false means `values`, where Set replaces the whole text. An attribute that
// is false here needs a case in NormaliseValue, or Set refuses every text for it.
bool IsOptionList(Attribute attribute) {
    switch (attribute) {
        case Attribute::color:
        case Attribute::text_font:
        case Attribute::visibility:
        case Attribute::selectability:
        case Attribute::user_options:
        case Attribute::driver_options:
        case Attribute::rendering_options:
        case Attribute::heuristics:
            return true;
        default:
            return false;
    }
}

// Indexed by the enum's value. Dump writes these words and Load compares against the same ones, so
// a new kind needs an entry here and a branch there.
std::string_view ItemKindName(ItemKind kind) {
    static constexpr std::array<std::string_view, 8> kNames = {
        "line", "polyline", "polygon", "circle", "ellipse", "marker", "text", "image"};
    return kNames[static_cast<std::size_t>(kind)];
}

Matrix IdentityMatrix() {
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    return m;
}

// The product acts on column vectors: applying the result equals applying `first` and then `then`.
// The order matters to Translate, Scale and NetMatrix below.
Matrix Compose(const Matrix& then, const Matrix& first) {
    Matrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                m[r][c] += then[r][k] * first[k][c];
    return m;
}

Point3 Apply(const Matrix& m, Point3 p) {
    const double in[4] = {p.x, p.y, p.z, 1};
    double out[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            out[r] += m[r][k] * in[k];
    // An ordinary modelling matrix has 0 0 0 1 as its last row and gives w = 1. A w of zero is
    // replaced by 1, so the division never meets it.
    const double w = out[3] != 0 ? out[3] : 1;
    return {static_cast<float>(out[0] / w), static_cast<float>(out[1] / w),
            static_cast<float>(out[2] / w)};
}

// Built on the first call and shared by every caller from then on.
Kit& TheKit() {
    static Kit kit;
    return kit;
}

Kit::Kit() {
    Reset();
}

// The root takes the first key and is stored before Touch, which looks it up and would throw
// otherwise. revision_ is left running: keys start over at 1, but a segment under a reused key
// still gets a revision number that was not given out before.
void Kit::Reset() {
    segments_.clear();
    items_.clear();
    includes_.clear();
    include_owner_.clear();
    open_.clear();
    next_key_ = 1;
    system_options_.clear();
    root_ = NewKey();
    segments_[root_] = Segment{};
    Touch(root_);
    error_.clear();
}

// Gives false so that a bool method can return it directly; methods that return a key call it and
// then return kNoKey. It is const because lookups report errors too.
bool Kit::Fail(std::string message) const {
    error_ = std::move(message);
    return false;
}

// Segments, items and includes share this counter, so a key belongs to one of the three maps at
// most; Delete and Owner rely on that. Keys only grow between resets, which Rename uses to tell
// the segments it made itself.
Key Kit::NewKey() {
    return next_key_++;
}

// The innermost open segment, or the root when nothing is open, so attributes and geometry have
// somewhere to go even before the first Open.
Key Kit::Current() const {
    return open_.empty() ? root_ : open_.back();
}

// The writable overload marks the segment as changed before handing it out, so a caller that then
// refuses its input has raised the revision all the same. The const overload below leaves it
// alone.
Kit::Segment* Kit::OpenSegment() {
    Touch(Current());
    return &segments_.at(Current());
}
const Kit::Segment* Kit::OpenSegment() const {
    return &segments_.at(Current());
}

// Revisions come from one counter for the whole kit, so no two touches give the same number. The
// key must name a living segment.
void Kit::Touch(Key segment) {
    segments_.at(segment).revision = ++revision_;
}

// Compares names as stored, so `name` has to be normalised already.
Key Kit::ChildNamed(const Segment& parent, std::string_view name) const {
    for (const Key child : parent.children)
        if (segments_.at(child).name == name) return child;
    return kNoKey;
}

// Does not look for a brother of the same name; Resolve calls it only for names that ChildNamed
// did not find. Both segments are touched, as the parent's list of children changes too.
Key Kit::AddSegment(Key parent, std::string name) {
    const Key key = NewKey();
    Segment segment;
    segment.name = std::move(name);
    segment.parent = parent;
    segments_[key] = std::move(segment);
    segments_.at(parent).children.push_back(key);
    Touch(key);
    Touch(parent);
    return key;
}

// Turns a name into a key in three steps: an alias such as "?picture" becomes a full path, the
// parts that exist are followed, and the missing ones are made when `create` is set. Relative
// names start at the open segment. On failure it sets the error, returns kNoKey and has created
// nothing.
Key Kit::Resolve(std::string_view name, bool create) {
    std::string path(Trim(name));
    if (path.empty()) {
        Fail("an empty segment name");
        return kNoKey;
    }
    if (HasControl(path)) {
        Fail("a segment name with a control character");
        return kNoKey;
    }
    Key at = Current();
    if (path.front() == '?') {
        const auto first = SplitOutside(path, '/');
        if (!first) {
            Fail("unbalanced quote in segment name \"" + path + "\"");
            return kNoKey;
        }
        const std::string alias = NormaliseName((*first)[0]);
        // Cut by the length of the part as written, not of its normalised alias. It is a copy
        // because assigning `path` below invalidates the views in `first`. "?picture/a" ends up as
        // "/driver/msw/picture/a".
        std::string rest = path.substr((*first)[0].size());
        if (alias == "?driver") {
            path = "/driver" + rest;
        } else if (alias == "?include library") {
            path = "/include library" + rest;
        } else if (alias == "?picture") {
            path = "/driver/msw/picture" + rest;
        } else {
            Fail("no root named \"" + std::string((*first)[0]) + "\"");
            return kNoKey;
        }
    }
    std::string_view rest = path;
    // From here `rest` and the parts are views into `path`, which must not change any more.
    if (rest.front() == '/') {
        at = root_;
        rest.remove_prefix(1);
        // "/" alone names the root; further down it would count as an empty part.
        if (Trim(rest).empty()) return root_;
    }
    const auto parts = SplitOutside(rest, '/');
    if (!parts) {
        Fail("unbalanced quote in segment name \"" + path + "\"");
        return kNoKey;
    }
    // Check every part before creating any, so a refused name creates nothing.
    for (const std::string_view part : *parts) {
        // Refuses names such as "a//b".
        if (NormaliseName(part).empty()) {
            Fail("an empty segment name in \"" + path + "\"");
            return kNoKey;
        }
    }
    std::vector<std::pair<Key, std::string>> to_create;
    for (const std::string_view part : *parts) {
        const std::string n = NormaliseName(part);
        // Below a missing segment nothing can exist, so the remaining parts are queued without a
        // lookup.
        if (!to_create.empty()) {
            to_create.emplace_back(kNoKey, n);
            continue;
        }
        if (n == ".") continue;
        if (n == "..") {
            if (at == root_) {
                Fail("\"/\" has no owner in \"" + path + "\"");
                return kNoKey;
            }
            // Steps to the owner: with "/a" open, "../b" names "/b".
            at = segments_.at(at).parent;
            continue;
        }
        const Key child = ChildNamed(segments_.at(at), n);
        if (child != kNoKey) {
            at = child;
            continue;
        }
        if (!create) {
            Fail("no segment \"" + path + "\"");
            return kNoKey;
        }
        to_create.emplace_back(kNoKey, n);
    }
    for (auto& [key, n] : to_create) {
        // A step up or in place from a segment that does not exist yet is refused, and this
        // happens before the first one is made.
        if (n == "." || n == "..") {
            Fail("\".\" or \"..\" after a missing segment in \"" + path + "\"");
            return kNoKey;
        }
    }
    // Each new segment becomes the parent of the next, and the last one is the result.
    for (auto& [key, n] : to_create)
        at = AddSegment(at, n);
    return at;
}

// With `create` false Resolve adds no segment, so the cast lets it change nothing but the error
// text, which Fail may set in const methods anyway.
Key Kit::ResolveExisting(std::string_view name) const {
    return const_cast<Kit*>(this)->Resolve(name, false);
}

// Makes the segment when it is missing. The same segment may be on the stack more than once, and
// each Open needs its own Close.
Key Kit::Open(std::string_view name) {
    const Key key = Resolve(name, true);
    if (key != kNoKey) open_.push_back(key);
    return key;
}

// Unlike Open this creates nothing, so the key has to exist.
Key Kit::OpenByKey(Key segment) {
    if (!segments_.contains(segment)) {
        Fail("key " + std::to_string(segment) + " names no segment");
        return kNoKey;
    }
    open_.push_back(segment);
    return segment;
}

bool Kit::Close() {
    if (open_.empty()) return Fail("no segment is open");
    open_.pop_back();
    return true;
}

Key Kit::Create(std::string_view name) {
    return Resolve(name, true);
}

// A lookup that may fail quietly: the previous error is put back, so asking whether a name exists
// does not hide or invent a message.
Key Kit::Find(std::string_view name) const {
    const std::string saved = error_;
    const Key key = ResolveExisting(name);
    error_ = saved;
    return key;
}

// A segment contains itself. The walk climbs from `segment` towards the root, so its cost is the
// depth and not the size of the tree.
bool Kit::Contains(Key ancestor, Key segment) const {
    for (Key at = segment; at != kNoKey; at = segments_.at(at).parent)
        if (at == ancestor) return true;
    return false;
}

bool Kit::IsOpenAtOrBelow(Key segment) const {
    return std::any_of(open_.begin(), open_.end(),
                       [&](Key open) { return Contains(segment, open); });
}

// The owner is touched and its list updated while the item still exists, because the owner's key
// is read from the item.
void Kit::EraseItem(Key item) {
    Touch(items_.at(item).owner);
    auto& owner_items = segments_.at(items_.at(item).owner).items;
    owner_items.erase(std::find(owner_items.begin(), owner_items.end(), item));
    items_.erase(item);
}

// An include lives in three places: the owner's list, includes_ and include_owner_. All three have
// to lose it together.
void Kit::EraseInclude(Key include) {
    Touch(include_owner_.at(include));
    auto& owner_includes = segments_.at(include_owner_.at(include)).includes;
    owner_includes.erase(std::find(owner_includes.begin(), owner_includes.end(), include));
    includes_.erase(include);
    include_owner_.erase(include);
}

// Removes a segment with everything below it. The caller has made sure that it is not the root,
// which has no parent list to leave, and that neither it nor anything below it is open, since
// open_ would then hold a dead key.
void Kit::Erase(Key segment) {
    Segment& s = segments_.at(segment);
    // Each call takes its own key out of the list, so the loop asks for the back again every time
    // instead of iterating.
    while (!s.children.empty())
        Erase(s.children.back());
    while (!s.items.empty())
        EraseItem(s.items.back());
    while (!s.includes.empty())
        EraseInclude(s.includes.back());
    // Includes elsewhere that show this segment go with it: they would show nothing.
    std::vector<Key> showing;
    // Collected first, because EraseInclude removes entries from the map being walked.
    for (const auto& [include, target] : includes_)
        if (target == segment) showing.push_back(include);
    for (const Key include : showing)
        EraseInclude(include);
    Touch(s.parent);
    auto& siblings = segments_.at(s.parent).children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), segment));
    segments_.erase(segment);
}

// Items and includes can go at any time. A segment is refused when it or one of its descendants is
// open, as Current would otherwise return a key that no longer exists.
bool Kit::Delete(Key key) {
    if (items_.contains(key)) {
        EraseItem(key);
        return true;
    }
    if (includes_.contains(key)) {
        EraseInclude(key);
        return true;
    }
    if (!segments_.contains(key)) return Fail("key " + std::to_string(key) + " names nothing");
    if (key == root_) return Fail("\"/\" cannot be deleted");
    if (IsOpenAtOrBelow(key)) return Fail("\"" + FullName(key) + "\" is open");
    Erase(key);
    return true;
}

bool Kit::Delete(std::string_view name) {
    const Key key = ResolveExisting(name);
    return key != kNoKey && Delete(key);
}

// Moves a segment, possibly under another parent, and keeps its key, so its contents, the includes
// that show it and its place in the open stack stay valid. Everything is checked before the tree
// is relinked.
bool Kit::Rename(std::string_view old_name, std::string_view new_name) {
    const Key moved = ResolveExisting(old_name);
    if (moved == kNoKey) return false;
    if (moved == root_) return Fail("\"/\" cannot be renamed");
    std::string target(Trim(new_name));
    const auto parts = SplitOutside(target, '/');
    if (!parts || HasControl(target)) return Fail("cannot read the name \"" + target + "\"");
    const std::string leaf = NormaliseName(parts->back());
    if (leaf.empty() || leaf == "." || leaf == "..")
        return Fail("\"" + target + "\" does not end in a segment name");
    // For "/x/y" the last part is "y" and this is "/x/"; for a bare "y" it is empty and the open
    // segment is the parent.
    const std::string parent_path = target.substr(0, target.size() - parts->back().size());
    // Missing parents of the new name are made; a refused move takes them away again.
    const Key first_new = next_key_;
    Key parent = Current();
    // Cutting the slash off "/" would leave an empty name, which Resolve refuses.
    if (parent_path == "/") {
        parent = root_;
    } else if (!parent_path.empty()) {
        parent = Resolve(parent_path.substr(0, parent_path.size() - 1), true);
        if (parent == kNoKey) return false;
    }
    const auto refuse = [&](std::string message) {
        // Climbs from the new parent as long as the keys are ones this call handed out; the last
        // such segment is the topmost, and erasing it takes the others along.
        Key made = kNoKey;
        for (Key at = parent; at != kNoKey && at >= first_new; at = segments_.at(at).parent)
            made = at;
        if (made != kNoKey) Erase(made);
        return Fail(std::move(message));
    };
    // Moving "/a" to "/a/x/b" would cut the branch off from the root and close it into a ring.
    // "/a/x" may have been made just now and is then removed again.
    if (Contains(moved, parent)) return refuse("\"" + target + "\" lies inside the moved segment");
    const Key taken = ChildNamed(segments_.at(parent), leaf);
    // The segment already has this name in this place, so there is nothing to do.
    if (taken == moved) return true;
    if (taken != kNoKey) return refuse("\"" + FullName(taken) + "\" exists");
    Touch(segments_.at(moved).parent);
    auto& siblings = segments_.at(segments_.at(moved).parent).children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), moved));
    // The segment goes to the end of the list, even when its parent stays the same, so Dump and
    // Search show it last.
    segments_.at(parent).children.push_back(moved);
    segments_.at(moved).parent = parent;
    segments_.at(moved).name = leaf;
    Touch(parent);
    Touch(moved);
    return true;
}

// Built from the leaf up, each name being put in front. An unknown key gives an empty text without
// setting an error.
std::string Kit::FullName(Key segment) const {
    if (!segments_.contains(segment)) return "";
    if (segment == root_) return "/";
    std::string name;
    for (Key at = segment; at != root_; at = segments_.at(at).parent)
        name.insert(0, "/" + segments_.at(at).name);
    return name;
}

// Works for all three kinds of key: the parent of a segment, the segment holding an item, or the
// one an include stands in.
Key Kit::Owner(Key key) const {
    if (const auto s = segments_.find(key); s != segments_.end()) return s->second.parent;
    if (const auto i = items_.find(key); i != items_.end()) return i->second.owner;
    if (const auto i = include_owner_.find(key); i != include_owner_.end()) return i->second;
    Fail("key " + std::to_string(key) + " names nothing");
    return kNoKey;
}

bool Kit::Reaches(Key from, Key target) const {
    // Does drawing `from` draw `target`: is target `from` or below it, or below anything it
    // includes?
    std::vector<Key> pending{from};
    // Segments already visited are skipped, so one that is reachable in several ways is searched
    // once and a ring of includes cannot keep the loop running.
    std::vector<Key> seen;
    while (!pending.empty()) {
        const Key at = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        if (at == target) return true;
        const Segment& s = segments_.at(at);
        pending.insert(pending.end(), s.children.begin(), s.children.end());
        for (const Key include : s.includes)
            pending.push_back(includes_.at(include));
    }
    return false;
}

Key Kit::Include(Key segment) {
    if (!segments_.contains(segment)) {
        Fail("key " + std::to_string(segment) + " names no segment");
        return kNoKey;
    }
    // Including a segment that draws the open one would draw without end.
    for (Key at = Current(); at != kNoKey; at = segments_.at(at).parent) {
        // Reaches follows children as well as includes, so with "/a/b" open, including "/a" is
        // refused: drawing "/a" draws "/a/b", which would draw "/a" again.
        if (Reaches(segment, at)) {
            Fail("\"" + FullName(segment) + "\" would include itself");
            return kNoKey;
        }
    }
    const Key key = NewKey();
    // One map tells what the include shows, the other where it stands. The same segment can be
    // included more than once, each time under a key of its own.
    includes_[key] = segment;
    include_owner_[key] = Current();
    OpenSegment()->includes.push_back(key);
    return key;
}

Key Kit::IncludedSegment(Key include) const {
    const auto found = includes_.find(include);
    if (found == includes_.end()) {
        Fail("key " + std::to_string(include) + " names no include");
        return kNoKey;
    }
    return found->second;
}

// Removes content from the open segment and keeps the segment itself with its attributes and
// matrix. "." stays in that segment, "..." also empties the segments below it. The second argument
// must name geometry; subsegments can be added to it.
bool Kit::Flush(std::string_view where, std::string_view what) {
    const std::string w = NormaliseName(where);
    if (w != "." && w != "...") return Fail("flush where \"" + std::string(where) + "\"");
    std::string error;
    const auto kinds = ParseOptions(what, error);
    bool geometry = false;
    bool subsegments = false;
    if (kinds) {
        for (const Option& kind : *kinds) {
            if (kind.has_value || kind.negated)
                return Fail("flush what \"" + std::string(what) + "\"");
            if (kind.name == "geometry")
                geometry = true;
            else if (kind.name == "subsegment" || kind.name == "subsegments")
                subsegments = true;
            else
                return Fail("flush what \"" + std::string(what) + "\"");
        }
    }
    if (!kinds || !geometry) return Fail("flush what \"" + std::string(what) + "\"");
    const Key at = Current();
    if (subsegments) {
        // All children are checked before the first is erased, so a refusal leaves the segment as
        // it was.
        for (const Key child : segments_.at(at).children)
            if (IsOpenAtOrBelow(child)) return Fail("\"" + FullName(child) + "\" is open");
        while (!segments_.at(at).children.empty())
            Erase(segments_.at(at).children.back());
        // Includes go together with the subsegments, never with geometry alone; the segments they
        // show stay.
        while (!segments_.at(at).includes.empty())
            EraseInclude(segments_.at(at).includes.back());
    }
    std::vector<Key> pending{at};
    while (!pending.empty()) {
        Segment& s = segments_.at(pending.back());
        pending.pop_back();
        while (!s.items.empty())
            EraseItem(s.items.back());
        // When the subsegments were erased above, this list is empty and the walk ends with the
        // open segment.
        if (w == "...") pending.insert(pending.end(), s.children.begin(), s.children.end());
    }
    return true;
}

// Looks at the direct children of the open segment only. "*" matches each of them; other text has
// to equal a whole name, with no wildcards inside it.
std::vector<std::string> Kit::Search(std::string_view pattern) const {
    std::vector<std::string> names;
    const std::string p = NormaliseName(pattern);
    for (const Key child : OpenSegment()->children)
        if (p == "*" || segments_.at(child).name == p) names.push_back(FullName(child));
    return names;
}

bool Kit::Set(Attribute attribute, std::string_view text) {
    if (HasControl(text)) return Fail("a control character in \"" + std::string(text) + "\"");
    // Touches the segment before the text is read, so even a refused text raises its revision.
    Segment& s = *OpenSegment();
    if (IsOptionList(attribute)) {
        std::string error;
        auto options = ParseOptions(text, error);
        if (!options || !CheckOptions(attribute, *options, error))
            return Fail(std::string(AttributeName(attribute)) + ": " + error);
        if (options->empty()) return Fail(std::string(AttributeName(attribute)) + ": no option");
        // Options are merged, not replaced: setting the colour of the faces leaves a colour set
        // earlier for the edges in place.
        MergeOptions(s.lists[attribute], *options);
        return true;
    }
    const auto value = NormaliseValue(attribute, text);
    if (!value) {
        return Fail(std::string(AttributeName(attribute)) + ": cannot read \"" + std::string(text) +
                    "\"");
    }
    s.values[attribute] = *value;
    return true;
}

// These options belong to the kit, not to a segment, and their values are not checked. Reset
// clears them, while Dump and Load do not deal with them.
bool Kit::DefineSystemOptions(std::string_view text) {
    if (HasControl(text)) return Fail("a control character in \"" + std::string(text) + "\"");
    std::string error;
    const auto options = ParseOptions(text, error);
    if (!options) return Fail("system options: " + error);
    if (options->empty()) return Fail("system options: no option");
    MergeOptions(system_options_, *options);
    return true;
}

std::string Kit::ShowSystemOptions() const {
    return FormatOptions(system_options_);
}

bool Kit::SetColorByValue(std::string_view kinds, std::string_view space, float r, float g,
                          float b) {
    if (NormaliseName(space) != "rgb") return Fail("colour space \"" + std::string(space) + "\"");
    const auto parts = SplitOutside(kinds, ',');
    if (!parts) return Fail("colour kinds \"" + std::string(kinds) + "\"");
    const double rgb[3] = {r, g, b};
    std::string text;
    // Writes the same text a user would, giving each kind the one colour: for "faces,edges" a
    // "faces = ..." and an "edges = ..." entry. Set then checks kinds and range, so both ways in
    // follow the same rules.
    for (const std::string_view kind : *parts)
        text += (text.empty() ? "" : ", ") + NormaliseName(kind) + " = " + Tuple(rgb);
    return Set(Attribute::color, text);
}

bool Kit::SetColorMapByValue(std::string_view space, int count, std::span<const float> rgb) {
    if (NormaliseName(space) != "rgb") return Fail("colour space \"" + std::string(space) + "\"");
    // Dividing the size instead of multiplying the count cannot overflow. Five values hold 5 / 3 =
    // 1 colour, so a count of 2 is refused. The cast comes after the test for a positive count.
    if (count <= 0 || static_cast<std::size_t>(count) > rgb.size() / 3)
        return Fail("colour map of " + std::to_string(count) + " colours from " +
                    std::to_string(rgb.size()) + " values");
    std::string text;
    for (int i = 0; i < count; ++i) {
        const double c[3] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        text += (i > 0 ? ", " : "") + Tuple(c);
    }
    return Set(Attribute::color_map, text);
}

bool Kit::Unset(Attribute attribute) {
    Segment& s = *OpenSegment();
    // An attribute is in one map at most, so erasing from both saves asking which. Unsetting what
    // was never set succeeds.
    s.lists.erase(attribute);
    s.values.erase(attribute);
    return true;
}

bool Kit::UnsetOne(Attribute attribute, std::string_view option) {
    if (!IsOptionList(attribute))
        return Fail(std::string(AttributeName(attribute)) + " is not a list of options");
    Segment& s = *OpenSegment();
    const std::string name = NormaliseName(option);
    auto found = s.lists.find(attribute);
    if (found == s.lists.end()) return true;
    std::erase_if(found->second, [&](const Option& o) { return o.name == name; });
    // Drops a list that has become empty, so the attribute counts as not set here.
    if (found->second.empty()) s.lists.erase(found);
    return true;
}

// Shows what this segment sets itself, with nothing inherited; an empty text means not set.
std::string Kit::ShowLocal(Attribute attribute) const {
    const Segment& s = *OpenSegment();
    if (const auto list = s.lists.find(attribute); list != s.lists.end())
        return FormatOptions(list->second);
    if (const auto value = s.values.find(attribute); value != s.values.end()) return value->second;
    return "";
}

// Gathers the segments up to the root, then merges from the root down, so that the segment's own
// options go in last. Only owners count; places where the segment is included play no part.
OptionList Kit::NetList(Key segment, Attribute attribute) const {
    std::vector<Key> chain;
    for (Key at = segment; at != kNoKey; at = segments_.at(at).parent)
        chain.push_back(at);
    OptionList net;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        const Segment& s = segments_.at(*at);
        if (const auto list = s.lists.find(attribute); list != s.lists.end())
            MergeOptions(net, list->second);
    }
    return net;
}

std::string Kit::NetValue(Key segment, Attribute attribute) const {
    if (IsOptionList(attribute)) return FormatOptions(NetList(segment, attribute));
    // A single value is not merged: the nearest segment that sets it wins, and the climb stops
    // there.
    for (Key at = segment; at != kNoKey; at = segments_.at(at).parent) {
        const Segment& s = segments_.at(at);
        if (const auto value = s.values.find(attribute); value != s.values.end())
            return value->second;
    }
    return "";
}

std::string Kit::ShowNet(Attribute attribute) const {
    return NetValue(Current(), attribute);
}

// Reduces one inherited option to a text: its value if it has one, otherwise "on", or "off" when
// it is negated. An option that is not set, and an attribute that is no option list, give an empty
// text.
std::string Kit::ShowNetOption(Attribute attribute, std::string_view option) const {
    if (!IsOptionList(attribute)) return "";
    const std::string name = NormaliseName(option);
    for (const Option& o : NetList(Current(), attribute)) {
        if (o.name != name) continue;
        if (o.has_value) return o.value;
        return o.negated ? "off" : "on";
    }
    return "";
}

bool Kit::ResetMatrix() {
    // No matrix is kept apart from an identity one: LocalMatrix gives the identity for both, but
    // Dump writes a matrix line only for the latter.
    OpenSegment()->matrix.reset();
    return true;
}

// Translate and Scale end here too, so a product that overflows to infinity is refused and the old
// matrix stays.
bool Kit::SetMatrix(const Matrix& m) {
    for (const auto& row : m)
        for (const double v : row)
            if (!std::isfinite(v)) return Fail("a modelling matrix that is not finite");
    OpenSegment()->matrix = m;
    return true;
}

bool Kit::Translate(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return Fail("a translation that is not finite");
    Matrix t = IdentityMatrix();
    t[0][3] = x;
    t[1][3] = y;
    t[2][3] = z;
    // The move is applied after the matrix already there. With a scale of 2 in place,
    // Translate(1,0,0) takes x = 3 to 2 * 3 + 1 = 7, not to 2 * (3 + 1) = 8.
    return SetMatrix(Compose(t, LocalMatrix(Current())));
}

bool Kit::Scale(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return Fail("a scale that is not finite");
    Matrix s = IdentityMatrix();
    s[0][0] = x;
    s[1][1] = y;
    s[2][2] = z;
    // Scaling also comes last and so scales earlier moves: after Translate(1,0,0), a scale of 2
    // takes x = 3 to (3 + 1) * 2 = 8.
    return SetMatrix(Compose(s, LocalMatrix(Current())));
}

Matrix Kit::LocalMatrix(Key segment) const {
    const auto found = segments_.find(segment);
    if (found == segments_.end() || !found->second.matrix) return IdentityMatrix();
    return *found->second.matrix;
}

// Composes from the segment outward, so its own matrix acts on a point first and the root's last.
// If the parent moves x by 10 and the child scales by 2, x = 3 becomes 6 and then 16. An unknown
// key gives the identity.
Matrix Kit::NetMatrix(Key segment) const {
    Matrix net = IdentityMatrix();
    if (!segments_.contains(segment)) return net;
    for (Key at = segment; at != kNoKey; at = segments_.at(at).parent)
        net = Compose(LocalMatrix(at), net);
    return net;
}

// The common end of all Insert methods, which leave the owner as kNoKey because it is filled in
// here. Points are checked before a key is taken, and the item goes to the end of the open
// segment's list.
Key Kit::AddItem(Item item) {
    for (const Point3 p : item.points) {
        if (!IsValidPoint(p)) {
            Fail(std::string(ItemKindName(item.kind)) + " with a point that is not finite");
            return kNoKey;
        }
    }
    const Key key = NewKey();
    item.owner = Current();
    items_[key] = std::move(item);
    OpenSegment()->items.push_back(key);
    return key;
}

Key Kit::InsertLine(Point3 a, Point3 b) {
    return AddItem({ItemKind::line, kNoKey, {a, b}, {}, {}});
}

Key Kit::InsertPolyline(int count, std::span<const Point3> points) {
    // The test for a small count comes first, so a negative count never reaches the cast. Points
    // beyond `count` are ignored.
    if (count < 2 || static_cast<std::size_t>(count) > points.size()) {
        Fail("polyline of " + std::to_string(count) + " points from " +
             std::to_string(points.size()));
        return kNoKey;
    }
    return AddItem({ItemKind::polyline, kNoKey, {points.begin(), points.begin() + count}, {}, {}});
}

Key Kit::InsertPolygon(int count, std::span<const Point3> points) {
    if (count < 3 || static_cast<std::size_t>(count) > points.size()) {
        Fail("polygon of " + std::to_string(count) + " points from " +
             std::to_string(points.size()));
        return kNoKey;
    }
    return AddItem({ItemKind::polygon, kNoKey, {points.begin(), points.begin() + count}, {}, {}});
}

Key Kit::InsertCircle(Point3 a, Point3 b, Point3 c) {
    return AddItem({ItemKind::circle, kNoKey, {a, b, c}, {}, {}});
}

Key Kit::InsertEllipse(Point3 centre, Point3 major, Point3 minor) {
    return AddItem({ItemKind::ellipse, kNoKey, {centre, major, minor}, {}, {}});
}

Key Kit::InsertMarker(Point3 p) {
    return AddItem({ItemKind::marker, kNoKey, {p}, {}, {}});
}

Key Kit::InsertText(Point3 p, std::string_view text) {
    if (HasControl(text)) {
        Fail("a text is one line");
        return kNoKey;
    }
    // A text the canvas would refuse is refused here, not left to vanish from the picture.
    if (!IsValidText(text)) {
        Fail("a text is not UTF-8");
        return kNoKey;
    }
    return AddItem({ItemKind::text, kNoKey, {p}, std::string(text), {}});
}

// Image::FromRgb checks the size and copies the pixels, so the caller may free its buffer after
// the call. The item's only point is the centre.
Key Kit::InsertImage(Point3 centre, std::string_view format, int width, int height,
                     std::span<const std::uint8_t> pixels) {
    if (NormaliseName(format) != "rgb") {
        Fail("image format \"" + std::string(format) + "\"");
        return kNoKey;
    }
    auto image = Image::FromRgb(pixels, width, height);
    if (!image) {
        Fail("image of " + std::to_string(width) + " x " + std::to_string(height) + " from " +
             std::to_string(pixels.size()) + " bytes");
        return kNoKey;
    }
    return AddItem({ItemKind::image, kNoKey, {centre}, {}, std::move(image)});
}

const Kit::Segment* Kit::FindSegment(Key segment) const {
    const auto found = segments_.find(segment);
    return found == segments_.end() ? nullptr : &found->second;
}

// Swaps the pixels under the same key and keeps the item's place in the drawing order. The owner
// is touched here, since this path does not go through OpenSegment.
bool Kit::ReplaceImage(Key item, Image image) {
    const auto found = items_.find(item);
    if (found == items_.end() || !found->second.image)
        return Fail("key " + std::to_string(item) + " names no image");
    if (found->second.image->Width() != image.Width() ||
        found->second.image->Height() != image.Height())
        return Fail("an image keeps its size");
    found->second.image = std::move(image);
    Touch(found->second.owner);
    return true;
}

const Item* Kit::FindItem(Key item) const {
    const auto found = items_.find(item);
    return found == items_.end() ? nullptr : &found->second;
}

// The gate for the four point methods below: it accepts only kinds whose number of points is free
// and sets the error for all others.
Item* Kit::PointItem(Key item) {
    const auto found = items_.find(item);
    if (found == items_.end() ||
        (found->second.kind != ItemKind::polyline && found->second.kind != ItemKind::polygon)) {
        Fail("key " + std::to_string(item) + " names no polyline or polygon");
        return nullptr;
    }
    return &found->second;
}

int Kit::CountPoints(Key item) {
    const Item* found = PointItem(item);
    return found ? static_cast<int>(found->points.size()) : -1;
}

std::optional<Point3> Kit::ShowPoint(Key item, int offset) {
    const Item* found = PointItem(item);
    if (!found) return std::nullopt;
    if (offset < 0 || static_cast<std::size_t>(offset) >= found->points.size()) {
        Fail("no point " + std::to_string(offset));
        return std::nullopt;
    }
    return found->points[offset];
}

bool Kit::InsertPoints(Key item, int offset, int count, std::span<const Point3> points) {
    Item* found = PointItem(item);
    if (!found) return false;
    // An offset equal to the number of points is allowed and appends: with 3 points, 3 is accepted
    // and 4 refused.
    if (offset < 0 || static_cast<std::size_t>(offset) > found->points.size())
        return Fail("no point " + std::to_string(offset));
    if (count < 0 || static_cast<std::size_t>(count) > points.size())
        return Fail(std::to_string(count) + " points from " + std::to_string(points.size()));
    // Every new point is checked before the first is inserted, so the item never changes halfway.
    for (int i = 0; i < count; ++i)
        if (!IsValidPoint(points[i])) return Fail("a point that is not finite");
    found->points.insert(found->points.begin() + offset, points.begin(), points.begin() + count);
    Touch(found->owner);
    return true;
}

std::optional<Point3> Kit::EditPoint(Key item, int offset, Point3 point) {
    // ShowPoint checks the kind and the range and gives a copy of the old point, so the lookups
    // below cannot miss.
    const auto old = ShowPoint(item, offset);
    if (!old) return std::nullopt;
    if (!IsValidPoint(point)) {
        Fail("a point that is not finite");
        return std::nullopt;
    }
    items_.at(item).points[offset] = point;
    Touch(items_.at(item).owner);
    return old;
}

// Writes one block a segment: the "segment" line, then indented attributes, matrix, includes and
// items, then the blocks of its children. Load reads this form, so the words and the order of
// numbers must match on both sides. With `net` the attributes are the inherited ones, but the
// matrix stays the segment's own.
void Kit::DumpSegment(Key key, bool net, std::string& out) const {
    const Segment& s = segments_.at(key);
    out += "segment " + FullName(key) + "\n";
    for (int i = 0; i < kAttributeCount; ++i) {
        const auto attribute = static_cast<Attribute>(i);
        std::string text;
        if (net) {
            text = NetValue(key, attribute);
        } else if (const auto list = s.lists.find(attribute); list != s.lists.end()) {
            text = FormatOptions(list->second);
        } else if (const auto value = s.values.find(attribute); value != s.values.end()) {
            text = value->second;
        }
        // Attributes are written in enum order, not in the order they were set, so equal settings
        // give equal text.
        if (!text.empty()) out += "  " + std::string(AttributeName(attribute)) + ": " + text + "\n";
    }
    if (s.matrix) {
        out += "  matrix:";
        for (const auto& row : *s.matrix)
            for (const double v : row)
                out += " " + ExactReal(v);
        out += "\n";
    }
    for (const Key include : s.includes)
        out += "  include: " + FullName(includes_.at(include)) + "\n";
    for (const Key key_of_item : s.items) {
        const Item& item = items_.at(key_of_item);
        out += "  " + std::string(ItemKindName(item.kind)) + ":";
        for (const Point3 p : item.points)
            out += " " + Real(p.x) + " " + Real(p.y) + " " + Real(p.z);
        if (item.kind == ItemKind::text) out += " " + Escape(item.text);
        if (item.image) {
            // With the three numbers of the centre this makes the six words Load expects; a single
            // red pixel ends in "1 1 ff0000".
            out += " " + std::to_string(item.image->Width()) + " " +
                   std::to_string(item.image->Height()) + " " + Hex(item.image->Rgb());
        }
        out += "\n";
    }
    for (const Key child : s.children)
        DumpSegment(child, net, out);
}

std::string Kit::Dump(Key segment, bool net) const {
    if (!segments_.contains(segment)) {
        Fail("key " + std::to_string(segment) + " names no segment");
        return "";
    }
    std::string out;
    DumpSegment(segment, net, out);
    return out;
}

namespace {

// Blank-separated words of `text`, and what follows the first `count` of them.
std::vector<std::string_view> Words(std::string_view text) {
    // The results are views into `text`, which has to outlive them. Runs of blanks do not produce
    // empty words.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// No words at all give an empty list, not a failure, so callers have to check the number of points
// themselves.
std::optional<std::vector<Point3>> ReadPoints(std::span<const std::string_view> words) {
    if (words.size() % 3 != 0) return std::nullopt;
    std::vector<Point3> points;
    for (std::size_t i = 0; i < words.size(); i += 3) {
        const auto x = ParseReal(words[i]);
        const auto y = ParseReal(words[i + 1]);
        const auto z = ParseReal(words[i + 2]);
        if (!x || !y || !z) return std::nullopt;
        points.push_back({static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*z)});
    }
    return points;
}

std::optional<std::string> Unescape(std::string_view text) {
    text = Trim(text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i == text.size()) return std::nullopt;
        } else if (text[i] == '"') {
            return std::nullopt;
        }
        out += text[i];
    }
    return out;
}

// Takes upper and lower case: "ff0A" gives 255 and 10. An odd length or a foreign character
// refuses the whole text.
std::optional<std::vector<std::uint8_t>> Unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

}  // namespace

// Adds a scene to what is there: existing segments are kept, options merge into theirs and items
// are appended. One pass makes the segments, a second fills them through the public methods, so
// the same checks apply. A bad line puts the store back and names that line in the error.
bool Kit::Load(std::string_view scene) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= scene.size();) {
        std::size_t end = scene.find('\n', start);
        if (end == std::string_view::npos) end = scene.size();
        lines.push_back(scene.substr(start, end - start));
        start = end + 1;
    }
    // A scene is read whole or not at all.
    auto saved_segments = segments_;
    auto saved_items = items_;
    auto saved_includes = includes_;
    auto saved_owners = include_owner_;
    const auto saved_open = open_;
    const Key saved_next = next_key_;
    // Moves the saved copies back, so it can be used once and has to be followed by a return.
    // revision_ is not put back.
    const auto refuse = [&](std::size_t line, const std::string& why) {
        segments_ = std::move(saved_segments);
        items_ = std::move(saved_items);
        includes_ = std::move(saved_includes);
        include_owner_ = std::move(saved_owners);
        open_ = saved_open;
        next_key_ = saved_next;
        return Fail("scene line " + std::to_string(line + 1) + ": " + why);
    };
    // Names are resolved from the root while loading, whatever the caller has open.
    open_.clear();
    // Segments first, in the order written, so includes of later segments keep that order.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = Trim(lines[n]);
        if (!line.starts_with("segment ")) continue;
        const std::string_view name = Trim(line.substr(8));
        // Relative names would depend on which segment is open, so only "/" and "?" names are
        // taken.
        if (name.empty() || (name.front() != '/' && name.front() != '?'))
            return refuse(n, "a segment is given by its full name");
        if (Create(name) == kNoKey) return refuse(n, error_);
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = Trim(lines[n]);
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with("segment ")) {
            open_.clear();
            const Key segment = Find(line.substr(8));
            if (segment == kNoKey)
                return refuse(n, "no segment \"" + std::string(line.substr(8)) + "\"");
            // Set, SetMatrix, Include and the Insert methods below all act on the open segment, so
            // this one entry directs every line up to the next "segment".
            open_ = {segment};
            continue;
        }
        // Only the first colon separates, so a text may contain more of them.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return refuse(n, "no \":\"");
        if (open_.empty()) return refuse(n, "no segment line before it");
        const std::string_view word = Trim(line.substr(0, colon));
        const std::string_view rest = Trim(line.substr(colon + 1));
        if (const auto attribute = AttributeByName(word)) {
            if (!Set(*attribute, rest)) return refuse(n, error_);
            continue;
        }
        if (word == "include") {
            // A target without a "segment" line of its own is made here, empty. Include still
            // refuses one that would draw itself.
            const Key target = Create(rest);
            if (target == kNoKey || Include(target) == kNoKey) return refuse(n, error_);
            continue;
        }
        const auto words = Words(rest);
        if (word == "matrix") {
            if (words.size() != 16) return refuse(n, "a matrix is 16 numbers");
            Matrix m{};
            for (std::size_t i = 0; i < 16; ++i) {
                const auto v = ParseReal(words[i]);
                if (!v) return refuse(n, "cannot read \"" + std::string(words[i]) + "\"");
                // The numbers come row by row: the eighth, i = 7, goes to m[1][3], the move in y.
                m[i / 4][i % 4] = *v;
            }
            if (!SetMatrix(m)) return refuse(n, error_);
            continue;
        }
        std::span<const std::string_view> all(words);
        Key inserted = kNoKey;
        if (word == "text") {
            if (words.size() < 4) return refuse(n, "a text is a point and a quoted text");
            const auto point = ReadPoints(all.first(3));
            const std::size_t quote = rest.find('"');
            // The quoted text is taken from the line and not from `words`, so blanks inside it
            // survive. Without a quote the rest is empty, which Unescape refuses.
            const auto text =
                Unescape(rest.substr(quote == std::string_view::npos ? rest.size() : quote));
            if (!point || !text) return refuse(n, "a text is a point and a quoted text");
            inserted = InsertText((*point)[0], *text);
        } else if (word == "image") {
            if (words.size() != 6)
                return refuse(n, "an image is a point, a width, a height and pixels");
            const auto point = ReadPoints(all.first(3));
            const auto width = ParseReal(words[3]);
            const auto height = ParseReal(words[4]);
            const auto pixels = Unhex(words[5]);
            // Whole numbers within 1e9 fit an int, so the casts below are defined; whether the
            // size is allowed and matches the pixels is left to InsertImage.
            if (!point || !width || !height || !pixels || *width != std::floor(*width) ||
                *height != std::floor(*height) || std::abs(*width) > 1e9 || std::abs(*height) > 1e9)
                return refuse(n, "an image is a point, a width, a height and pixels");
            inserted = InsertImage((*point)[0], "rgb", static_cast<int>(*width),
                                   static_cast<int>(*height), *pixels);
        } else {
            const auto points = ReadPoints(all);
            if (!points) return refuse(n, "cannot read the points");
            const auto exactly = [&](std::size_t count) { return points->size() == count; };
            const int count = static_cast<int>(points->size());
            // Kinds with a fixed number of points are matched only with exactly that many; a line
            // with three points falls through to the refusal at the end. Polylines and polygons
            // leave the count to their Insert methods.
            if (word == "line" && exactly(2))
                inserted = InsertLine((*points)[0], (*points)[1]);
            else if (word == "polyline")
                inserted = InsertPolyline(count, *points);
            else if (word == "polygon")
                inserted = InsertPolygon(count, *points);
            else if (word == "circle" && exactly(3))
                inserted = InsertCircle((*points)[0], (*points)[1], (*points)[2]);
            else if (word == "ellipse" && exactly(3))
                inserted = InsertEllipse((*points)[0], (*points)[1], (*points)[2]);
            else if (word == "marker" && exactly(1))
                inserted = InsertMarker((*points)[0]);
            else
                return refuse(n, "cannot read \"" + std::string(word) + "\"");
        }
        if (inserted == kNoKey) return refuse(n, error_);
    }
    // Loading deletes no segment, so the keys that were open before are still valid.
    open_ = saved_open;
    return true;
}

}  // namespace quorin::gfx::kit
