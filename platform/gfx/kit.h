// The retained-mode graphics kit: a process-wide tree of named segments, each holding
// attributes its subsegments inherit, geometry items and includes of other segments. Every
// segment, item and include has a 32-bit key; calls act on the open segment (opens nest).
// Callers pass keys, names and option texts they got from elsewhere, so a key naming nothing
// live, a malformed text or a count beyond the points given is refused: the call gives
// false, an empty value or kNoKey, Error() says why and the kit is unchanged.
// Drawing the tree on a device and hit testing build on this store; it draws nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/gfx/kit_options.h"

namespace quorin::gfx::kit {

using Key = std::int32_t;
inline constexpr Key kNoKey = -1;

// Points cross the interface as three 32-bit reals and are kept as such.
struct Point3 {
    float x = 0;
    float y = 0;
    float z = 0;
    friend bool operator==(const Point3&, const Point3&) = default;
};

// Column vectors: p' = m * p, m[row][column]; the translation is the last column.
using Matrix = std::array<std::array<double, 4>, 4>;
Matrix IdentityMatrix();
// The matrix that applies `first`, then `then`.
Matrix Compose(const Matrix& then, const Matrix& first);
Point3 Apply(const Matrix& m, Point3 p);

// The attributes a segment holds. Option lists (colours, visibility, selectability, text
// font and the option kinds) merge option by option down the tree; the others are one value
// that the nearest segment setting it gives.
enum class Attribute {
    color,
    color_map,
    line_pattern,
    edge_pattern,
    face_pattern,
    line_weight,
    edge_weight,
    marker_size,
    marker_symbol,
    text_alignment,
    text_font,
    text_path,
    visibility,
    selectability,
    window_pattern,
    window_frame,
    user_options,
    driver_options,
    rendering_options,
    heuristics,
    camera_projection,
};
inline constexpr int kAttributeCount = 21;

// The name an attribute has in the scene text ("line pattern").
std::string_view AttributeName(Attribute attribute);
std::optional<Attribute> AttributeByName(std::string_view name);
bool IsOptionList(Attribute attribute);

enum class ItemKind { line, polyline, polygon, circle, ellipse, marker, text, image };
std::string_view ItemKindName(ItemKind kind);

struct Item {
    ItemKind kind = ItemKind::line;
    Key owner = kNoKey;
    // line: 2; polyline, polygon: any; circle: 3 on the circle; ellipse: centre and the ends
    // of its two axes; marker, text, image: 1 (the image's centre).
    std::vector<Point3> points;
    std::string text;
    std::optional<Image> image;
};

class Kit {
  public:
    Kit();

    // Clears everything: only the root "/" is left, nothing open, keys start again.
    void Reset();
    const std::string& Error() const { return error_; }
    // Kit-wide options ("no info, no warnings, no errors", "C string length = 128"), merged
    // into what is defined and kept for read-back; Reset clears them.
    bool DefineSystemOptions(std::string_view text);
    std::string ShowSystemOptions() const;

    // --- segments ---
    // A name is a path of segment names split at "/" outside quotes: absolute from "/", from
    // a root alias ("?driver", "?Include Library", "?picture"), or relative to the open
    // segment (to "/" when none is open); "." is that segment and ".." its parent. Names are
    // case-blind and kept in lower case, except quoted parts, which are kept as written.
    Key Open(std::string_view name);  // created when missing, then opened
    Key OpenByKey(Key segment);
    bool Close();
    Key Current() const;                    // the open segment, "/" when none is
    Key Create(std::string_view name);      // created when missing, not opened
    Key Find(std::string_view name) const;  // kNoKey when missing (no error)
    // Deletes a segment with everything below it, an item or an include. An open segment,
    // or one holding an open segment, cannot be deleted; "/" cannot.
    bool Delete(Key key);
    bool Delete(std::string_view name);
    // Moves the segment `old_name` to `new_name`, which is read relative to the open segment
    // (its missing parents are created). Refused when the new name is taken or lies inside
    // the moved segment.
    bool Rename(std::string_view old_name, std::string_view new_name);
    std::string FullName(Key segment) const;  // empty when `segment` names no segment
    Key Owner(Key key) const;  // parent of a segment; segment of an item or an include
    // Includes `segment` in the open segment: it is drawn there too. Refused when it would
    // include a segment in itself (directly or through other includes).
    Key Include(Key segment);
    Key IncludedSegment(Key include) const;
    // `where` "." (the open segment) or "..." (and all below it); `what` "geometry" or
    // "subsegment, geometry" (subsegments and includes too). Attributes are kept.
    bool Flush(std::string_view where, std::string_view what);
    // Full names of the open segment's children: all for "*", else those named `pattern`.
    std::vector<std::string> Search(std::string_view pattern) const;

    // --- attributes (of the open segment) ---
    // Reads `text` with the attribute's own rules; an option list merges into what is set.
    bool Set(Attribute attribute, std::string_view text);
    // Colour of comma-separated kinds ("lines", "edges", "faces", "face contrast",
    // "markers", "text") by value; `space` must be "RGB"; components in 0..1.
    bool SetColorByValue(std::string_view kinds, std::string_view space, float r, float g, float b);
    // `count` RGB triples in 0..1 from `rgb` (at least count x 3 values).
    bool SetColorMapByValue(std::string_view space, int count, std::span<const float> rgb);
    bool Unset(Attribute attribute);
    bool UnsetOne(Attribute attribute, std::string_view option);
    // What this segment sets itself, as text; empty when nothing.
    std::string ShowLocal(Attribute attribute) const;
    // What the segment uses: option lists merged from "/" down, other kinds from the nearest
    // segment that sets them; empty when none does.
    std::string ShowNet(Attribute attribute) const;
    // The net value of one option of a list attribute (a user option's text); empty when
    // unset, "on"/"off" for flags.
    std::string ShowNetOption(Attribute attribute, std::string_view option) const;

    // --- modelling matrix (of the open segment; composed down the tree) ---
    bool ResetMatrix();
    bool Translate(double x, double y, double z);
    bool Scale(double x, double y, double z);
    bool SetMatrix(const Matrix& m);
    Matrix LocalMatrix(Key segment) const;
    // Object to world: the matrices of "/" down to `segment`, the deepest applied first.
    Matrix NetMatrix(Key segment) const;

    // --- geometry (into the open segment); each gives the item's key ---
    Key InsertLine(Point3 a, Point3 b);
    Key InsertPolyline(int count, std::span<const Point3> points);
    Key InsertPolygon(int count, std::span<const Point3> points);
    Key InsertCircle(Point3 a, Point3 b, Point3 c);
    Key InsertEllipse(Point3 centre, Point3 major, Point3 minor);
    Key InsertMarker(Point3 p);
    Key InsertText(Point3 p, std::string_view text);
    // `format` "rgb": width x height packed RGB pixels, copied so the caller may free them.
    Key InsertImage(Point3 centre, std::string_view format, int width, int height,
                    std::span<const std::uint8_t> pixels);
    const Item* FindItem(Key item) const;
    // Points of a polyline or polygon.
    int CountPoints(Key item);
    std::optional<Point3> ShowPoint(Key item, int offset);
    bool InsertPoints(Key item, int offset, int count, std::span<const Point3> points);
    // Replaces the point at `offset`, giving back the old one.
    std::optional<Point3> EditPoint(Key item, int offset, Point3 point);

    // --- the scene text ---
    // The tree below and including `segment` as scene text: each segment's full name, then
    // its attributes (as set on it, or with `net` the values it uses), matrix, includes and
    // items in insertion order; children follow in creation order.
    std::string Dump(Key segment, bool net = false) const;
    // Reads scene text into the tree (segments created when missing). Refused whole, with
    // the line named, when a line cannot be read.
    bool Load(std::string_view scene);

    // --- read access for drawing and hit testing ---
    struct Segment {
        std::string name;  // "" for "/"
        Key parent = kNoKey;
        std::vector<Key> children;
        std::vector<Key> items;
        std::vector<Key> includes;
        std::map<Attribute, std::string> values;  // single-value attributes, normalised text
        std::map<Attribute, OptionList> lists;    // option-list attributes
        std::optional<Matrix> matrix;
        // The kit's revision when the segment, its attributes, items, includes or list of
        // children last changed: a display whose segments all keep their revisions looks the
        // same (revisions only grow, across Reset too).
        std::uint64_t revision = 0;
    };
    const Segment* FindSegment(Key segment) const;
    Key Root() const { return root_; }
    // The merged option list `segment` uses (from "/" down).
    OptionList NetList(Key segment, Attribute attribute) const;
    // Gives an image item new pixels of the same size (a driver drawing into it).
    bool ReplaceImage(Key item, Image image);

  private:
    bool Fail(std::string message) const;
    // The open segment for a change: its revision is moved on.
    Segment* OpenSegment();
    const Segment* OpenSegment() const;
    void Touch(Key segment);
    // Resolves `name`; with `create` missing segments are made. kNoKey (error set) when a
    // segment is missing and not created, or the name cannot be read.
    Key Resolve(std::string_view name, bool create);
    Key ResolveExisting(std::string_view name) const;
    Key NewKey();
    Key ChildNamed(const Segment& parent, std::string_view name) const;
    Key AddSegment(Key parent, std::string name);
    bool IsOpenAtOrBelow(Key segment) const;
    bool Contains(Key ancestor, Key segment) const;
    bool Reaches(Key from, Key target) const;
    void Erase(Key segment);
    void EraseItem(Key item);
    void EraseInclude(Key include);
    Key AddItem(Item item);
    Item* PointItem(Key item);
    std::string NetValue(Key segment, Attribute attribute) const;
    void DumpSegment(Key segment, bool net, std::string& out) const;

    std::map<Key, Segment> segments_;
    std::map<Key, Item> items_;
    std::map<Key, Key> includes_;  // include key -> included segment
    std::map<Key, Key> include_owner_;
    std::vector<Key> open_;
    Key root_ = kNoKey;
    Key next_key_ = 1;
    std::uint64_t revision_ = 0;
    OptionList system_options_;
    mutable std::string error_;
};

// The process-wide kit.
Kit& TheKit();

}  // namespace quorin::gfx::kit
