/*
 * Draws the free-standing messages, boxes, ovals and lines laid over a graph, in two passes.
 * BuildFrills opens and styles the segments and lays out the texts; PlaceFrills, once the frame
 * and scales are known, maps positions to data-area units, draws, and registers elements for the
 * page. GraFrills carries the laid-out text blocks from one pass to the other, while ovals and
 * lines are found again through the spec and their segment names. Both passes therefore need the
 * same spec, with its lists and shown flags unchanged in between.
 */
#include "graph/renderer/draw/gra_frill_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {
namespace {

// Which of a point's values are set.
constexpr int kDateSet = 0, kXSet = 1, kYSet = 2;

// Where each alignment lies on a box, as fractions from its left and from its bottom.
constexpr double kAcross[9] = {0, 0.5, 1, 0, 1, 0, 0.5, 1, 0.5};
// Read together with kAcross: 0 to 2 run along the top from left to right, 3 and 4 are the left
// and right middles, 5 to 7 run along the bottom, and 8 is the centre.
constexpr double kUp[9] = {1, 1, 1, 0.5, 0.5, 0, 0, 0, 0.5};

// Values out of range fall back to the top-left corner, which keeps the lookup inside the nine
// entries.
int AlignmentIndex(std::int32_t alignment) {
    return alignment >= 0 && alignment <= 8 ? alignment : 0;
}

bool Visible(const EdgeStyle& e, const FaceStyle& f) {
    return e.Visible.Effective() != 0 || f.Visible.Effective() != 0;
}

Point3 At(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Lays out a text into `block`, which the drawing pass uses later. A failed layout counts as an
// error only if `measurable` is set; otherwise the caller carries on.
bool Measure(const GraSegment& segment, const GraString& text, bool framed, float margin,
             bool auto_size, bool measurable, GraTextBlock& block) {
    const bool laid_out =
        layoutTextBlock(block, text.View(), segment, framed, auto_size, margin, kTextLineSpacing);
    return laid_out || !measurable;
}

}  // namespace

// There are just two depths: layers up to 0 lie at 0, and higher ones share 1.
double FrillDepth(std::int32_t layer) {
    return layer <= 0 ? 0.0 : 1.0;
}

// System 0 reads the point as fractions of the graph, system 1 as fractions of the data area, and
// other values as data on the axes. Heights are scaled by the aspect, so 0.5 in system 1 becomes
// 0.25 when Aspect is 0.5. In the data case a coordinate stays empty if its value is not set or
// its axis is absent, and callers must choose a substitute.
FrillCoordinate MapFrillPoint(const FrillAxes& axes, std::int32_t system, const FramePoint& p) {
    const GraphFrame& f = *axes.Frame;
    switch (system) {
        case 0: {
            const GraphFraction at = GraphToDataArea(f, p.X, p.Y);
            return {at.X, at.Y};
        }
        case 1:
            return {static_cast<double>(p.X), p.Y * f.Aspect};
        default:
            break;
    }
    FrillCoordinate c;
    // A value scale takes precedence over the time axis. With a scale present, an unset X stays
    // empty even if the point has a date.
    if (axes.XScale) {
        if (p.Flags[kXSet]) c.X = ValueFraction(*axes.XScale, p.X);
    } else if (axes.Time && p.Flags[kDateSet]) {
        const GraPeriod day = GraPeriod::OfDate(axes.Time->Calendar, p.Date, -1);
        // A date that gives no valid day leaves X empty, while Y can still be mapped below.
        if (day.valid)
            c.X = DayFraction(static_cast<std::int32_t>(day.Number()), axes.Time->FirstDay,
                              axes.Time->DayCount);
    }
    if (axes.YScale && p.Flags[kYSet]) c.Y = ValueFraction(*axes.YScale, p.Y) * f.Aspect;
    return c;
}

// A single point needs both coordinates: if either is missing, the other is dropped too and the
// anchor becomes the graph's own origin.
GraphFraction FrillAnchor(const FrillAxes& axes, const PlacementRecord& place) {
    const FrillCoordinate c = MapFrillPoint(axes, place.Kind, place.Point);
    if (c.X && c.Y) return {*c.X, *c.Y};
    return GraphToDataArea(*axes.Frame, 0, 0);
}

// Each missing coordinate is filled in separately, first from the other corner and then from the
// data area's edge. With no X on either corner the rectangle spans 0 to 1; with X 0.3 on one
// corner only, both sides stand at 0.3. The corners keep their given order, so X1 may exceed X2.
FrillCorners FrillRectangle(const FrillAxes& axes, const RectangleRecord& r, std::int32_t layer) {
    const FrillCoordinate a = MapFrillPoint(axes, r.Kind, r.Corner1);
    const FrillCoordinate b = MapFrillPoint(axes, r.Kind, r.Corner2);
    FrillCorners c;
    c.X1 = a.X ? *a.X : b.X ? *b.X : 0;
    c.X2 = b.X ? *b.X : a.X ? *a.X : 1;
    const double aspect = axes.Frame->Aspect;
    c.Y1 = a.Y ? *a.Y : b.Y ? *b.Y : 0;
    c.Y2 = b.Y ? *b.Y : a.Y ? *a.Y : aspect;
    c.Depth = FrillDepth(layer);
    return c;
}

// Gives the lower-left corner of a box whose alignment point sits on the anchor. Anchor (0.5,
// 0.4), size 0.2 by 0.1 and alignment 1 give (0.4, 0.3), so the box hangs centred below its
// anchor.
GraphFraction MessageCorner(double ax, double ay, double w, double h, std::int32_t alignment) {
    const int a = AlignmentIndex(alignment);
    return {ax - kAcross[a] * w, ay - kUp[a] * h};
}

// The reverse of MessageCorner: it goes from the lower-left corner to a point on the box's outline
// or centre. Corner (0.4, 0.3) with the same size and alignment 1 leads back to (0.5, 0.4).
GraphFraction ArrowStart(double x, double y, double w, double h, std::int32_t alignment) {
    const int a = AlignmentIndex(alignment);
    return {x + kAcross[a] * w, y + kUp[a] * h};
}

// Half sizes use absolute differences because the corners come in either order: (0.6, 0.1) and
// (0.2, 0.3) give half sizes 0.2 and 0.1 around (0.4, 0.2).
OvalShape OvalOf(const FrillCorners& c) {
    OvalShape o;
    o.HalfWidth = std::fabs(c.X2 - c.X1) / 2;
    o.HalfHeight = std::fabs(c.Y2 - c.Y1) / 2;
    // The middle of the two corners, whichever of them is the top-left one: a rectangle given
    // from its bottom-right corner keeps its oval inside it.
    o.CX = (c.X1 + c.X2) / 2;
    o.CY = (c.Y1 + c.Y2) / 2;
    return o;
}

// Starts from an empty result, so a repeated call keeps nothing of the last one. Hidden frills are
// a success, not a failure. A text that fails to lay out turns the result false, but the remaining
// frills are still built.
bool BuildFrills(const GraSegment& graph, const GraSpec& spec, bool measurable, GraFrills& frills) {
    frills = GraFrills{};
    const FrillsBlock& f = spec.Frills;
    if (!f.Shown.Shown()) return true;
    frills.Segment = GraSegment::OpenChild(graph, ElementName(kElementFrill, -1, -1));
    ApplyLineStyle(frills.Segment, f.Line);
    ApplyEdgeStyle(frills.Segment, f.Edge);
    ApplyFaceStyle(frills.Segment, f.Face);
    ApplyTextStyle(frills.Segment, f.Text);
    bool ok = true;

    const GraSegment messages =
        GraSegment::OpenChild(frills.Segment, ElementName(kElementFrillMessage, -1, -1));
    for (int i = 0; i < f.Messages.Count(); ++i) {
        const FrillMessage& m = f.Messages.At(i);
        if (!m.Shown.Shown()) continue;
        PlacedFrillText& t = frills.Messages.emplace_back();
        // The list index, hidden entries counted, lets PlaceFrills find the message's spec again;
        // the position in frills.Messages would not do.
        t.Index = i;
        t.Segment = GraSegment::OpenChild(messages, ElementName(kElementFrillMessage, i, -1));
        ApplyLineStyle(t.Segment, m.Line);
        ApplyEdgeStyle(t.Segment, m.Edge);
        ApplyFaceStyle(t.Segment, m.Face);
        ApplyTextStyle(t.Segment, m.Text);
        // Measure stands left of && so that it runs even after an earlier failure; the other way
        // round, later blocks would never be laid out.
        ok = Measure(t.Segment, m.Content, Visible(m.Edge, m.Face), kFrillMessageMargin, true,
                     measurable, t.Block) &&
             ok;
    }
    const GraSegment boxes =
        GraSegment::OpenChild(frills.Segment, ElementName(kElementFrillBox, -1, -1));
    for (int i = 0; i < f.Boxes.Count(); ++i) {
        const FrillShape& b = f.Boxes.At(i);
        if (!b.Shown.Shown()) continue;
        PlacedFrillText& t = frills.Boxes.emplace_back();
        t.Index = i;
        t.Segment = GraSegment::OpenChild(boxes, ElementName(kElementFrillBox, i, -1));
        ApplyEdgeStyle(t.Segment, b.Edge);
        ApplyFaceStyle(t.Segment, b.Face);
        ApplyTextStyle(t.Segment, b.Text);
        // A framed box takes its rectangle rather than its text's size.
        ok = Measure(t.Segment, b.Content, Visible(b.Edge, b.Face), kFrillBoxMargin, false,
                     measurable, t.Block) &&
             ok;
    }
    const GraSegment ovals =
        GraSegment::OpenChild(frills.Segment, ElementName(kElementFrillOval, -1, -1));
    // Ovals have no text block, so nothing is recorded for them; their styles wait in the named
    // segments.
    for (int i = 0; i < f.Ovals.Count(); ++i) {
        const FrillShape& o = f.Ovals.At(i);
        if (!o.Shown.Shown()) continue;
        const GraSegment s = GraSegment::OpenChild(ovals, ElementName(kElementFrillOval, i, -1));
        ApplyEdgeStyle(s, o.Edge);
        ApplyFaceStyle(s, o.Face);
        ApplyTextStyle(s, o.Text);
    }
    const GraSegment lines =
        GraSegment::OpenChild(frills.Segment, ElementName(kElementFrillLine, -1, -1));
    for (int i = 0; i < f.Lines.Count(); ++i) {
        const FrillLine& l = f.Lines.At(i);
        if (!l.Shown.Shown()) continue;
        ApplyLineStyle(GraSegment::OpenChild(lines, ElementName(kElementFrillLine, i, -1)), l.Line);
    }
    return ok;
}

// Expects the result of BuildFrills for the same spec. `unit` is the size of one text-block unit
// in data-area units, and `elements` may be null when no registration is wanted. Failures are
// gathered in the result without stopping the rest.
bool PlaceFrills(GraFrills& frills, const GraSpec& spec, const FrillAxes& axes, double unit,
                 PageElementTable* elements) {
    if (frills.Segment.key() == kNoKey) return true;
    const FrillsBlock& f = spec.Frills;
    bool ok = true;
    const auto register_box = [&](Key key, std::int32_t move_only, double left, double top,
                                  double right, double bottom) {
        if (elements)
            elements->RegisterElement(key, static_cast<std::int32_t>(ElementShape::Box), move_only,
                                      {static_cast<float>(left), static_cast<float>(top),
                                       static_cast<float>(right), static_cast<float>(bottom)},
                                      true);
    };

    for (PlacedFrillText& t : frills.Messages) {
        const FrillMessage& m = f.Messages.At(t.Index);
        const GraphFraction anchor = FrillAnchor(axes, m.Position);
        // The block's size comes from the layout made in BuildFrills, and the corner depends on
        // it.
        const double w = t.Block.boxWidth * unit, h = t.Block.boxHeight * unit;
        const GraphFraction corner = MessageCorner(anchor.X, anchor.Y, w, h, m.Alignment);
        const double depth = FrillDepth(m.Layer);
        GraTextPlacement place;
        place.segment = t.Segment;
        place.scaleX = static_cast<float>(unit);
        place.scaleY = static_cast<float>(unit);
        place.alignment = m.Justification;
        place.shadow = m.Shadow;
        place.shadowAngle = m.ShadowAngle;
        place.shadowColour = static_cast<std::uint32_t>(m.ShadowColour);
        place.shadowDistance = m.ShadowDistance;
        place.x = static_cast<float>(corner.X);
        place.y = static_cast<float>(corner.Y);
        place.depth = static_cast<float>(depth);
        // Asks drawTextBlock for the rectangle it covered, which is what gets registered below
        // instead of one computed from w and h.
        place.wantRect = true;
        ok = drawTextBlock(t.Block, place) && ok;
        register_box(t.Segment.key(), 1, place.outRect[0], place.outRect[1], place.outRect[2],
                     place.outRect[3]);
        if (m.Arrow == 0) continue;
        // The target has its own placement record, so the arrow may point to a data value while
        // the message itself is placed by graph fractions.
        const GraphFraction target = FrillAnchor(axes, m.ArrowTarget);
        const GraphFraction start = ArrowStart(corner.X, corner.Y, w, h, m.ArrowAlignment);
        // The arrow goes into the message's own segment and takes its colour from the message's
        // edge style, not its line style.
        ok = t.Segment.SetColor("lines", static_cast<std::uint32_t>(m.Edge.Colour.Effective())) &&
             ok;
        ok = t.Segment.InsertLine(At(start.X, start.Y, 0), At(target.X, target.Y, 0)).key() !=
                 kNoKey &&
             ok;
    }
    for (PlacedFrillText& t : frills.Boxes) {
        const FrillShape& b = f.Boxes.At(t.Index);
        const FrillCorners c = FrillRectangle(axes, b.Rectangle, b.Layer);
        // The rectangle may have been given from any corner, while the placement needs its
        // lower-left corner first.
        const double left = std::min(c.X1, c.X2), right = std::max(c.X1, c.X2);
        const double bottom = std::min(c.Y1, c.Y2), top = std::max(c.Y1, c.Y2);
        GraTextPlacement place;
        place.segment = t.Segment;
        place.scaleX = static_cast<float>(unit);
        place.scaleY = static_cast<float>(unit);
        place.alignment = b.Justification;
        place.shadow = b.Shadow;
        place.shadowAngle = b.ShadowAngle;
        place.shadowColour = static_cast<std::uint32_t>(b.ShadowColour);
        place.shadowDistance = b.ShadowDistance;
        place.x = static_cast<float>(left);
        place.y = static_cast<float>(bottom);
        // Unlike a message, a box also passes its opposite corner, since its extent comes from the
        // spec and not from the text.
        place.right = static_cast<float>(right);
        place.otherY = static_cast<float>(top);
        place.depth = static_cast<float>(c.Depth);
        ok = drawTextBlock(t.Block, place) && ok;
        register_box(t.Segment.key(), 3, left, top, right, bottom);
    }
    const GraSegment ovals =
        GraSegment::OpenChild(frills.Segment, ElementName(kElementFrillOval, -1, -1));
    for (int i = 0; i < f.Ovals.Count(); ++i) {
        const FrillShape& o = f.Ovals.At(i);
        if (!o.Shown.Shown()) continue;
        const FrillCorners c = FrillRectangle(axes, o.Rectangle, o.Layer);
        const OvalShape e = OvalOf(c);
        const GraSegment s = GraSegment::OpenChild(ovals, ElementName(kElementFrillOval, i, -1));
        // An ellipse is given by its centre and the ends of its two half axes, here one to the
        // right and one above.
        ok = s.InsertEllipse(At(e.CX, e.CY, c.Depth), At(e.CX + e.HalfWidth, e.CY, c.Depth),
                             At(e.CX, e.CY + e.HalfHeight, c.Depth))
                     .key() != kNoKey &&
             ok;
    }
    const GraSegment lines =
        GraSegment::OpenChild(frills.Segment, ElementName(kElementFrillLine, -1, -1));
    for (int i = 0; i < f.Lines.Count(); ++i) {
        const FrillLine& l = f.Lines.At(i);
        if (!l.Shown.Shown()) continue;
        // The ends are used unsorted: ordering them as for boxes would turn a falling line into a
        // rising one.
        const FrillCorners c = FrillRectangle(axes, l.Ends, l.Layer);
        const GraSegment s = GraSegment::OpenChild(lines, ElementName(kElementFrillLine, i, -1));
        ok = s.InsertLine(At(c.X1, c.Y1, c.Depth), At(c.X2, c.Y2, c.Depth)).key() != kNoKey && ok;
        if (elements)
            elements->RegisterElement(s.key(), static_cast<std::int32_t>(ElementShape::Line), 3,
                                      {static_cast<float>(c.X1), static_cast<float>(c.Y1),
                                       static_cast<float>(c.X2), static_cast<float>(c.Y2)},
                                      true);
    }
    return ok;
}

}  // namespace quorin::graph
