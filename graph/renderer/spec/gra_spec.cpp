// Building, walking, copying and listing a specification. Every fixed member is reached by one
// walk in stored order; linking a level to the one above, copying and the listing all pair
// members up through it, so no member can be missed by one of them and not the others.
#include "graph/renderer/spec/gra_spec.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <type_traits>

namespace quorin::graph {

namespace {

// Gathers pointers to a specification's fixed members, each under a dotted name, so that linking,
// copying and listing work on plain lists. MembersOf walks a whole GraSpec and Collect a single
// part; two lists from the same walk match position by position, which InheritAll and CopyFrom
// rely on. The constructor sets up the parent links from the graph's styles down to the single
// axes and grid sides. CopyFrom then moves values without touching those links, and separately
// carries what the walk leaves out: groups, frill lists, definitions and own tick values. DumpSpec
// turns the same list into text.
class Walker {
  public:
    // Pointers into the walked object in walk order; they hold only while that object lives and
    // stays in place.
    std::vector<NamedMember> out;

    // T has to be among the types SpecMember can point to. A member of a new type therefore needs
    // an alternative there, and a Format overload for DumpSpec.
    template <typename T>
    void Add(const std::string& name, T& member) {
        out.push_back({prefix_ + name, SpecMember(&member)});
    }
    template <typename Record>
    void Style(const std::string& name, Record& s) {
        EachAttribute(s, [&](const char* a, auto& attr) { Add(name + "." + a, attr); });
    }
    // An empty name puts the flags straight into the current scope: within Legend they become
    // Legend.Shown1 and Legend.Shown2, while "Styles" within Frills gives Frills.Styles.Shown1.
    void Pair(const std::string& name, ShownPair& p) {
        const std::string at = name.empty() ? "" : name + ".";
        Add(at + "Shown1", p.First);
        Add(at + "Shown2", p.Second);
    }
    void Point(const std::string& name, FramePoint& p) {
        Add(name + ".Date", p.Date);
        Add(name + ".X", p.X);
        Add(name + ".Y", p.Y);
        Add(name + ".Value1", p.Value1);
        Add(name + ".Value2", p.Value2);
        for (int i = 0; i < 5; ++i)
            Add(name + ".Flag" + std::to_string(i), p.Flags[i]);
    }
    // Runs `walk` with `name.` before every member's name.
    template <typename Walk>
    void Scope(const std::string& name, Walk&& walk) {
        // The whole prefix is saved and put back, so scopes nest: Axes, then XBottom, then Tick
        // gives Axes.XBottom.Tick.Major.
        const std::string saved = prefix_;
        prefix_ += name + ".";
        walk();
        prefix_ = saved;
    }

  private:
    // Empty outside a scope, otherwise ending in a dot.
    std::string prefix_;
};

// Serves the general node and the six below it. The Further settings lie outside GridNode, so
// MembersOf adds them and the constructor links them separately.
void WalkGridNode(Walker& w, GridNode& n) {
    w.Style("Line", n.Line);
    w.Style("Face", n.Face);
    w.Pair("", n.Shown);
    w.Add("Layer", n.Layer);
    w.Add("BandPhase", n.BandPhase);
}

// Visits the seven levels in one fixed order, because InheritAll pairs them by position. A member
// left out here gets neither a parent nor a copied value from the walk; Tick.OwnTickValues is one,
// and CopyFrom carries it by itself.
void WalkLevel(Walker& w, AxisLevel& l) {
    w.Add("Mode", l.Mode);
    w.Add("Scale", l.Scale);
    w.Add("Reverse", l.Reverse);
    w.Add("LowExplicit", l.LowExplicit);
    w.Add("HighExplicit", l.HighExplicit);
    w.Add("Low", l.Low);
    w.Add("High", l.High);
    w.Scope("Border", [&] {
        w.Style("Line", l.Border.Line);
        w.Pair("", l.Border.Shown);
    });
    w.Scope("Tick", [&] {
        AxisTickPart& t = l.Tick;
        w.Style("Line", t.Line);
        w.Pair("", t.Shown);
        // The comma operators run the calls from left to right, so the order on each line is also
        // the stored order.
        w.Add("Major", t.Major), w.Add("Minor", t.Minor), w.Add("LowEnd", t.LowEnd);
        w.Add("Setting3", t.Setting3), w.Add("MajorLength", t.MajorLength);
        w.Add("MinorLength", t.MinorLength), w.Add("Units", t.Units);
        w.Add("Placement", t.Placement), w.Add("OwnValues", t.OwnValues);
        w.Add("FixedCountSwitch", t.FixedCountSwitch), w.Add("Setting6", t.Setting6);
        w.Add("FixedTickCount", t.FixedTickCount), w.Add("MinorCount", t.MinorCount);
        w.Add("MajorFrequency", t.MajorFrequency), w.Add("MinorFrequency", t.MinorFrequency);
    });
    w.Scope("Label", [&] {
        AxisLabelPart& a = l.Label;
        w.Style("Edge", a.Edge), w.Style("Face", a.Face), w.Style("Text", a.Text);
        w.Pair("", a.Shown);
        w.Add("Size", a.Size), w.Add("Setting1", a.Setting1), w.Add("FirstLabel", a.FirstLabel);
        w.Add("Step", a.Step), w.Add("Overlap", a.Overlap);
        w.Add("RightJustified", a.RightJustified), w.Add("Setting5", a.Setting5);
        w.Add("WidthGiven", a.WidthGiven), w.Add("DecimalsGiven", a.DecimalsGiven);
        w.Add("Width", a.Width), w.Add("Decimals", a.Decimals);
        w.Add("CustomLabels", a.CustomLabels), w.Add("DatePicture", a.DatePicture);
        w.Add("Setting10", a.Setting10);
        w.Add("Prefix", a.Prefix), w.Add("Suffix", a.Suffix);
    });
    w.Scope("Title", [&] {
        AxisTitlePart& t = l.Title;
        w.Style("Edge", t.Edge), w.Style("Face", t.Face), w.Style("Text", t.Text);
        w.Pair("", t.Shown);
        w.Add("Direction", t.Direction), w.Add("Title", t.Title), w.Add("Further", t.Further);
    });
    w.Add("DepthChoice", l.DepthChoice);
    // The level's own flags, added outside the part scopes, so that they stay distinct from
    // Border.Shown1, Tick.Shown1 and the like.
    w.Pair("", l.Shown);
    w.Scope("Time", [&] {
        AxisTimeSettings& t = l.Time;
        w.Add("FirstExplicit", t.FirstExplicit), w.Add("LastExplicit", t.LastExplicit);
        w.Add("FirstDate", t.FirstDate), w.Add("LastDate", t.LastDate);
        w.Add("Weekdays", t.Weekdays), w.Add("Join", t.Join), w.Add("Placement", t.Placement);
    });
}

void WalkTitle(Walker& w, TitleSpec& t) {
    w.Add("Text", t.Text);
    w.Style("Edge", t.Edge);
    w.Style("Face", t.Face);
    w.Style("Font", t.Font);
    w.Pair("", t.Shown);
    w.Add("Justification", t.Justification);
}

template <typename Walk>
std::vector<NamedMember> Collect(Walk&& walk) {
    Walker w;
    walk(w);
    // `out` is a member of a local and not itself a local, so without the move the vector would be
    // copied.
    return std::move(w.out);
}

// Makes every inheritable member of `child` inherit from the same member of `parent`, and
// every shown flag a child of the parent's; plain members are left alone.
void InheritAll(const std::vector<NamedMember>& child, const std::vector<NamedMember>& parent) {
    // Both lists should come from the same walk; if one is shorter, the pairing ends there.
    for (std::size_t i = 0; i < child.size() && i < parent.size(); ++i) {
        std::visit(
            [&](auto* c) {
                using Ptr = std::remove_reference_t<decltype(c)>;
                // Null when the two members at this position differ in type; such a pair is
                // skipped.
                auto* p = std::get_if<Ptr>(&parent[i].Member);
                if (p == nullptr) return;
                using T = std::remove_pointer_t<Ptr>;
                // ShownFlag has a Parent too, so it has to be caught before the general branch. A
                // flag starts at 1 whatever the parent holds, while an inheritable member starts
                // with the parent's present value, so parents should be filled in first.
                if constexpr (std::is_same_v<T, ShownFlag>) {
                    *c = ShownFlag{1, *p};
                } else if constexpr (requires { c->Parent; }) {
                    *c = T::Inheriting((*p)->Value, *p);
                }
            },
            child[i].Member);
    }
}

// The value of `from` into `to`: Inherit flag and value, or the flag's On, or the plain value.
void TakeMember(const SpecMember& to, const SpecMember& from) {
    std::visit(
        [&](auto* t) {
            using Ptr = std::remove_reference_t<decltype(t)>;
            // The type held by `to` decides; a `from` of another type leaves `to` unchanged.
            auto* f = std::get_if<Ptr>(&from);
            if (f == nullptr) return;
            using T = std::remove_pointer_t<Ptr>;
            if constexpr (std::is_same_v<T, ShownFlag>) {
                // Parent is left alone, so the flag stays tied to its own specification.
                t->On = (*f)->On;
            } else if constexpr (requires { t->Parent; }) {
                // Plain assignment would bring the source's Parent along and make this member
                // inherit from another specification.
                t->TakeValue(**f);
            } else {
                *t = **f;
            }
        },
        to);
}

// Six significant digits without trailing zeros: 4.0 reads "4" and 1234567 reads "1.23457e+06".
// The listing is thus for reading and cannot restore each value exactly.
std::string Format(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string Format(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Format(std::int32_t v) {
    return std::to_string(v);
}

// The quotes make an empty text visible as ""; quotes inside the text are not escaped.
std::string Format(const GraString& v) {
    return "\"" + std::string(v.View()) + "\"";
}

// Pads with zeros, so the axis default reads 1901-01-01.
std::string Format(const GraDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return text;
}

// The code is listed even when the frequency is not valid.
std::string Format(const GraFrequency& f) {
    return "code " + std::to_string(f.code) + (f.valid ? "" : " (invalid)");
}

// Only the part that the tag names is read: 0 for the date, 1 for the period.
std::string Format(const GraDateOrPeriod& v) {
    if (v.tag == 0) return "date " + Format(v.date);
    if (v.tag == 1)
        return "period " + std::to_string(v.period.kindIndex) + " " +
               std::to_string(v.period.year) + " " + std::to_string(v.period.index);
    return "invalid";
}

}  // namespace

// No step depends on a value in the specification, so two specifications give lists of equal
// length with the same member at each position. The pointers are writable, and callers change the
// specification through them. A new fixed member has to be added here, or in the walk of its part,
// to be copied and listed.
std::vector<NamedMember> MembersOf(GraSpec& s) {
    Walker w;
    w.Scope("Graph", [&] {
        w.Style("Line", s.Graph.Line), w.Style("Edge", s.Graph.Edge);
        w.Style("Face", s.Graph.Face), w.Style("Text", s.Graph.Text);
        w.Style("Marker", s.Graph.Marker);
    });
    w.Add("FilePath", s.FilePath);
    w.Add("FontSizeFactor", s.FontSizeFactor);
    w.Add("Orientation", s.Orientation);
    w.Add("SaveToFile", s.SaveToFile);
    w.Add("SaveFileName", s.SaveFileName);
    w.Scope("BoundingBox", [&] {
        BoundingBoxSpec& b = s.BoundingBox;
        w.Style("Edge", b.Edge), w.Style("Face", b.Face), w.Pair("", b.Shown);
        w.Add("Width", b.Width), w.Add("Height", b.Height), w.Add("Reserved", b.Reserved);
        w.Add("ReservedSwitch", b.ReservedSwitch);
    });
    w.Scope("Legend", [&] {
        LegendSpec& l = s.Legend;
        w.Style("Edge", l.Edge), w.Style("Face", l.Face), w.Style("Text", l.Text);
        w.Style("Marker", l.Marker), w.Pair("", l.Shown);
        w.Add("OwnPlacement", l.OwnPlacement), w.Add("Justification", l.Justification);
        w.Add("Placement.Kind", l.Placement.Kind), w.Point("Placement.Point", l.Placement.Point);
        w.Add("IconSize", l.IconSize), w.Add("Columns", l.Columns);
        w.Add("ColumnCount", l.ColumnCount), w.Add("Reverse", l.Reverse);
        w.Add("OwnTextColour", l.OwnTextColour);
    });
    w.Scope("Titles", [&] {
        TitlesSpec& t = s.Titles;
        w.Style("Edge", t.Edge), w.Style("Face", t.Face), w.Style("Font", t.Font);
        w.Pair("", t.Shown), w.Add("Justification", t.Justification);
        w.Scope("Main", [&] { WalkTitle(w, t.Main); });
        w.Scope("Subtitle", [&] { WalkTitle(w, t.Subtitle); });
        w.Scope("Footnote", [&] { WalkTitle(w, t.Footnote); });
    });
    w.Scope("Background", [&] {
        BackgroundSpec& b = s.Background;
        w.Style("Face", b.Face), w.Pair("", b.Shown);
        // Each side adds two members in turn, such as Background.Left.Explicit and then
        // Background.Left.Value.
        for (auto [name, place] : {std::pair<const char*, ExplicitPlace*>{"Left", &b.Left},
                                   {"Top", &b.Top},
                                   {"Right", &b.Right},
                                   {"Bottom", &b.Bottom}}) {
            w.Add(std::string(name) + ".Explicit", place->Explicit);
            w.Add(std::string(name) + ".Value", place->Value);
        }
    });
    w.Scope("Grid", [&] {
        GridSpec& g = s.Grid;
        // The general node is walked in the Grid scope itself, so its layer is named Grid.Layer,
        // beside Grid.X.Layer for the node below.
        WalkGridNode(w, g.Grid);
        w.Add("Further", g.Further);
        w.Scope("X", [&] { WalkGridNode(w, g.X); });
        w.Add("X.Further", g.XFurther);
        w.Scope("XBottom", [&] { WalkGridNode(w, g.XBottom); });
        w.Scope("XTop", [&] { WalkGridNode(w, g.XTop); });
        w.Scope("Y", [&] { WalkGridNode(w, g.Y); });
        w.Add("Y.Further", g.YFurther);
        w.Scope("YLeft", [&] { WalkGridNode(w, g.YLeft); });
        w.Scope("YRight", [&] { WalkGridNode(w, g.YRight); });
    });
    w.Scope("Crossing", [&] {
        CrossingSpec& c = s.Crossing;
        w.Style("Line", c.Line), w.Pair("", c.Shown), w.Add("CrossingMode", c.CrossingMode);
        w.Add("Reserved", c.Reserved), w.Add("LeftValue", c.LeftValue);
        w.Add("RightValue", c.RightValue);
    });
    w.Scope("Axes", [&] {
        AxesSpec& a = s.Axes;
        // Parent levels stand before the levels that inherit from them, so the listing reads from
        // the general to the particular.
        for (auto [name, level] : {std::pair<const char*, AxisLevel*>{"Axis", &a.Axis},
                                   {"X", &a.X},
                                   {"XBottom", &a.XBottom},
                                   {"XTop", &a.XTop},
                                   {"Y", &a.Y},
                                   {"YLeft", &a.YLeft},
                                   {"YRight", &a.YRight}})
            w.Scope(name, [&, level = level] { WalkLevel(w, *level); });
    });
    // Groups and Definitions are left out: the groups vary in number, and the pointer has to keep
    // leading to this specification's own table.
    w.Scope("DataArea", [&] {
        DataAreaSpec& d = s.DataArea;
        w.Style("Line", d.Line), w.Style("Edge", d.Edge), w.Style("Face", d.Face);
        w.Style("Text", d.Text), w.Pair("", d.Shown);
        w.Add("OwnPeriod", d.OwnPeriod), w.Add("Frequency", d.Frequency);
        w.Add("Start", d.Start), w.Add("End", d.End), w.Add("Shading", d.Shading);
        w.Add("ShadingGroup", d.ShadingGroup), w.Add("ShadingPlot", d.ShadingPlot);
        w.Add("ShadingMode", d.ShadingMode), w.Add("SecondGroup", d.SecondGroup);
        w.Add("SecondPlot", d.SecondPlot), w.Add("ShadingPattern", d.ShadingPattern);
        w.Add("XY", d.XY), w.Add("XSeries", d.XSeries), w.Add("XSecond", d.XSecond);
        w.Add("XTop", d.XTop), w.Add("XTopSeries", d.XTopSeries);
        w.Add("XTopSecond", d.XTopSecond);
    });
    // Shown is a single flag and StylesShown a pair, hence the names Frills.Shown and
    // Frills.Styles.Shown1. The four lists are left to CopyFrom.
    w.Scope("Frills", [&] {
        FrillsBlock& f = s.Frills;
        w.Style("Line", f.Line), w.Style("Marker", f.Marker), w.Add("Shown", f.Shown);
        w.Style("Edge", f.Edge), w.Style("Face", f.Face), w.Style("Text", f.Text);
        w.Pair("Styles", f.StylesShown);
    });
    return std::move(w.out);
}

// Works from the root down, because InheritAll gives each child the value its parent holds at that
// moment. The links are addresses inside this object, which is why settings come from another
// specification through CopyFrom, which keeps the links.
GraSpec::GraSpec() {
    BoundingBox.Edge = ChildStyle(Graph.Edge);
    BoundingBox.Face = ChildStyle(Graph.Face);

    Legend.Edge = ChildStyle(Graph.Edge);
    Legend.Face = ChildStyle(Graph.Face);
    Legend.Text = ChildStyle(Graph.Text);
    Legend.Marker = ChildStyle(Graph.Marker);

    Titles.Edge = ChildStyle(Graph.Edge);
    Titles.Face = ChildStyle(Graph.Face);
    Titles.Font = ChildStyle(Graph.Text);
    // Linked by hand and not through InheritAll: a title's walk begins with its Text, which the
    // titles block does not have, so the two lists would not line up.
    for (TitleSpec* t : {&Titles.Main, &Titles.Subtitle, &Titles.Footnote}) {
        t->Edge = ChildStyle(Titles.Edge);
        t->Face = ChildStyle(Titles.Face);
        t->Font = ChildStyle(Titles.Font);
        t->Shown = ShownPair::Child(Titles.Shown);
        t->Justification = InheritInt::Inheriting(1, &Titles.Justification);
    }

    Background.Face = ChildStyle(Graph.Face);

    Grid.Grid.Line = ChildStyle(Graph.Line);
    Grid.Grid.Face = ChildStyle(Graph.Face);
    Grid.Grid.Layer = InheritInt::Own(0);
    Grid.Grid.BandPhase = InheritInt::Own(0);
    auto grid_node = [](GridNode& n) { return Collect([&](Walker& w) { WalkGridNode(w, n); }); };
    // Links in two steps, X and Y to the general node and then the four sides to X or Y. XBottom's
    // layer thus inherits from X's, and X's from Grid's.
    InheritAll(grid_node(Grid.X), grid_node(Grid.Grid));
    InheritAll(grid_node(Grid.Y), grid_node(Grid.Grid));
    // Outside GridNode and so not reached by InheritAll.
    Grid.XFurther = InheritInt::Inheriting(1, &Grid.Further);
    Grid.YFurther = InheritInt::Inheriting(1, &Grid.Further);
    InheritAll(grid_node(Grid.XBottom), grid_node(Grid.X));
    InheritAll(grid_node(Grid.XTop), grid_node(Grid.X));
    InheritAll(grid_node(Grid.YLeft), grid_node(Grid.Y));
    InheritAll(grid_node(Grid.YRight), grid_node(Grid.Y));

    Crossing.Line = ChildStyle(Graph.Line);

    // The general level heads the chain for the six levels below it. Its settings are given own
    // values here, since there is nothing above to inherit them from, while its line, edge, face
    // and text styles are children of the graph's.
    AxisLevel& a = Axes.Axis;
    for (InheritInt* own0 : {&a.Mode, &a.Scale, &a.Reverse, &a.LowExplicit, &a.HighExplicit})
        *own0 = InheritInt::Own(0);
    a.Low = InheritDouble::Own(0);
    a.High = InheritDouble::Own(0);
    a.Border.Line = ChildStyle(Graph.Line);
    AxisTickPart& t = a.Tick;
    t.Line = ChildStyle(Graph.Line);
    t.Major = InheritInt::Own(1), t.Minor = InheritInt::Own(0), t.LowEnd = InheritInt::Own(1);
    t.Setting3 = InheritInt::Own(1);
    t.MajorLength = InheritFloat::Own(4.0f), t.MinorLength = InheritFloat::Own(4.0f);
    t.Units = InheritInt::Own(1), t.Placement = InheritInt::Own(0);
    t.OwnValues = InheritInt::Own(0), t.FixedCountSwitch = InheritInt::Own(0);
    t.Setting6 = InheritInt::Own(0), t.FixedTickCount = InheritInt::Own(0);
    t.MinorCount = InheritInt::Own(0);
    AxisLabelPart& l = a.Label;
    l.Edge = ChildStyle(Graph.Edge), l.Face = ChildStyle(Graph.Face);
    l.Text = ChildStyle(Graph.Text);
    l.Size = InheritFloat::Own(4.0f), l.Setting1 = InheritInt::Own(1);
    l.FirstLabel = InheritInt::Own(1), l.Step = InheritInt::Own(1);
    l.Overlap = InheritInt::Own(2);
    for (InheritInt* own0 : {&l.RightJustified, &l.Setting5, &l.WidthGiven, &l.DecimalsGiven,
                             &l.Width, &l.Decimals, &l.Setting10})
        *own0 = InheritInt::Own(0);
    l.CustomLabels = InheritText::Own(GraString());
    l.DatePicture = InheritText::Own(GraString());
    l.Prefix = InheritText::Own(GraString()), l.Suffix = InheritText::Own(GraString());
    AxisTitlePart& ti = a.Title;
    ti.Edge = ChildStyle(Graph.Edge), ti.Face = ChildStyle(Graph.Face);
    ti.Text = ChildStyle(Graph.Text);
    ti.Direction = InheritInt::Own(1), ti.Title = InheritText::Own(GraString());
    ti.Further = InheritInt::Own(1);
    a.DepthChoice = InheritInt::Own(2);
    AxisTimeSettings& time = a.Time;
    time.FirstExplicit = InheritInt::Own(0), time.LastExplicit = InheritInt::Own(0);
    time.FirstDate = InheritDate::Own(GraDate{1901, 1, 1});
    time.LastDate = InheritDate::Own(GraDate{1901, 1, 1});
    time.Weekdays = InheritInt::Own(0), time.Join = InheritInt::Own(0);
    time.Placement = InheritInt::Own(0);

    // Axis has to be filled in by now. Label.Size shows the path: 4 is set on Axis, X takes 4 with
    // Axis as its parent, and XBottom then takes 4 with X as its parent.
    auto level = [](AxisLevel& n) { return Collect([&](Walker& w) { WalkLevel(w, n); }); };
    InheritAll(level(Axes.X), level(Axes.Axis));
    InheritAll(level(Axes.Y), level(Axes.Axis));
    // The X level holds the time settings as its own values.
    Axes.X.Time = Axes.Axis.Time;
    // The time settings of the two X sides inherit from X, which by now holds its own, so a later
    // change on Axis does not reach them. Those of YLeft and YRight pass through Y up to Axis.
    InheritAll(level(Axes.XBottom), level(Axes.X));
    InheritAll(level(Axes.XTop), level(Axes.X));
    InheritAll(level(Axes.YLeft), level(Axes.Y));
    InheritAll(level(Axes.YRight), level(Axes.Y));

    DataArea.Line = ChildStyle(Graph.Line);
    DataArea.Edge = ChildStyle(Graph.Edge);
    DataArea.Face = ChildStyle(Graph.Face);
    DataArea.Text = ChildStyle(Graph.Text);
    // The data area looks at this specification's own table. As the walk leaves the pointer out,
    // CopyFrom cannot turn it towards the other's.
    DataArea.Definitions = &GroupDefinitions;
}

// Makes this specification hold the other's settings while its links keep leading to its own
// members. The previous groups, frill records and definitions are destroyed, so pointers to them
// no longer hold.
void GraSpec::CopyFrom(const GraSpec& other) {
    if (&other == this) return;
    const auto to = MembersOf(*this);
    // MembersOf hands out writable pointers and so needs the cast; `other` is only read through
    // them.
    const auto from = MembersOf(const_cast<GraSpec&>(other));
    for (std::size_t i = 0; i < to.size(); ++i)
        TakeMember(to[i].Member, from[i].Member);
    // Variable-length content is not in the walk. Each list empties itself and makes copies that
    // belong to this specification.
    DataArea.AssignGroups(other.DataArea);
    Frills.Messages.Assign(other.Frills.Messages);
    Frills.Boxes.Assign(other.Frills.Boxes);
    Frills.Ovals.Assign(other.Frills.Ovals);
    Frills.Lines.Assign(other.Frills.Lines);
    GroupDefinitions.Assign(other.GroupDefinitions);
    // Own tick values are not walked either, so the seven levels are paired by hand. Without this
    // the OwnValues switch would arrive but the tick values would not.
    for (auto [to_level, from_level] :
         {std::pair{&Axes.Axis, &other.Axes.Axis}, std::pair{&Axes.X, &other.Axes.X},
          std::pair{&Axes.XBottom, &other.Axes.XBottom}, std::pair{&Axes.XTop, &other.Axes.XTop},
          std::pair{&Axes.Y, &other.Axes.Y}, std::pair{&Axes.YLeft, &other.Axes.YLeft},
          std::pair{&Axes.YRight, &other.Axes.YRight}})
        to_level->Tick.OwnTickValues = from_level->Tick.OwnTickValues;
}

// Collects one bit for each axis that a drawn group uses: 1 if BottomX is set, else 2, and 4 if
// LeftY is set, else 8. A group with BottomX 1 and LeftY 1 beside one with 1 and 0 gives 1 + 4 + 8
// = 13. With nothing drawn the result is 5, the same as for a group with default settings.
std::int32_t GraSpec::AxesInUse() const {
    std::int32_t axes = 0;
    for (const auto& group : DataArea.Groups) {
        if (!group->IsDrawn()) continue;
        axes |= group->BottomX != 0 ? 1 : 2;
        axes |= group->LeftY != 0 ? 4 : 8;
    }
    return axes == 0 ? 5 : axes;
}

namespace {

// Constructing the copy for `owner` gives its flags and Owner the right targets; only values
// follow. The copy is already at its final heap address when AssignPlots links the plots to it.
std::unique_ptr<GroupSpec> CopyGroupFor(const DataAreaSpec& owner, const GroupSpec& group) {
    auto copy = std::make_unique<GroupSpec>(owner);
    copy->Shown.TakeValue(group.Shown);
    copy->Definition = group.Definition;
    copy->BottomX = group.BottomX;
    copy->LeftY = group.LeftY;
    copy->AssignPlots(group);
    return copy;
}

}  // namespace

// The copy is complete before the list changes, so `group` may itself be one of Groups.
void DataAreaSpec::AppendGroup(const GroupSpec& group) {
    Groups.push_back(CopyGroupFor(*this, group));
}

void DataAreaSpec::InsertGroup(int at, const GroupSpec& group) {
    // With two groups, -3 inserts at 0 and 7 inserts at 2.
    at = std::clamp(at, 0, static_cast<int>(Groups.size()));
    Groups.insert(Groups.begin() + at, CopyGroupFor(*this, group));
}

// The new group has no plots, so IsDrawn is false for it and AxesInUse passes over it until a
// shown plot is added.
GroupSpec& DataAreaSpec::InsertNewGroup(int at) {
    at = std::clamp(at, 0, static_cast<int>(Groups.size()));
    Groups.insert(Groups.begin() + at, std::make_unique<GroupSpec>(*this));
    return *Groups[static_cast<std::size_t>(at)];
}

// Erases from `first` up to but not including `last`; a reversed range is empty, as `last` cannot
// fall below `first`. Unlike plots, groups store no position, so nothing is renumbered.
void DataAreaSpec::EraseGroups(int first, int last) {
    const int n = static_cast<int>(Groups.size());
    first = std::clamp(first, 0, n);
    last = std::clamp(last, first, n);
    Groups.erase(Groups.begin() + first, Groups.begin() + last);
}

void DataAreaSpec::AssignGroups(const DataAreaSpec& other) {
    // Clearing would otherwise destroy the groups about to be copied.
    if (&other == this) return;
    Groups.clear();
    for (const auto& group : other.Groups)
        AppendGroup(*group);
}

// Covers more than dates: shading, the XY settings and the groups come over as well. The styles,
// the shown flags and Definitions stay, so copied groups keep their definition names but the
// definitions themselves are not brought along.
void DataAreaSpec::CopyDateRange(const DataAreaSpec& other) {
    OwnPeriod = other.OwnPeriod;
    Frequency = other.Frequency;
    Start = other.Start;
    End = other.End;
    Shading = other.Shading;
    ShadingGroup = other.ShadingGroup;
    ShadingPlot = other.ShadingPlot;
    ShadingMode = other.ShadingMode;
    SecondGroup = other.SecondGroup;
    SecondPlot = other.SecondPlot;
    ShadingPattern = other.ShadingPattern;
    XY = other.XY;
    XSeries = other.XSeries;
    XSecond = other.XSecond;
    XTop = other.XTop;
    XTopSeries = other.XTopSeries;
    XTopSecond = other.XTopSecond;
    AssignGroups(other);
}

// Writes one line for each fixed member, then the groups with their plots, the definitions and the
// frill counts. The reference is not const only because MembersOf needs it so; nothing is changed.
std::string DumpSpec(GraSpec& spec) {
    const auto members = MembersOf(spec);
    // Filled completely before the listing starts, so a parent can be named wherever it stands in
    // the walk.
    std::map<const void*, std::string> names;
    for (const NamedMember& m : members)
        std::visit([&](auto* p) { names[p] = m.Name; }, m.Member);
    // "-" stands for no parent, and "(outside)" for a parent that is not a walked member of this
    // specification, which points to a link left on another object.
    auto parent_name = [&](const void* p) -> std::string {
        if (p == nullptr) return "-";
        const auto found = names.find(p);
        return found == names.end() ? "(outside)" : found->second;
    };
    std::string text;
    for (const NamedMember& m : members) {
        text += m.Name + " ";
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<std::remove_reference_t<decltype(p)>>;
                // Tested first because a flag also has a Parent but holds On in place of Inherit
                // and Value.
                if constexpr (std::is_same_v<T, ShownFlag>) {
                    text += "shown " + std::to_string(p->On) + " parent " + parent_name(p->Parent);
                } else if constexpr (requires { p->Parent; }) {
                    // A typical line is "Axes.X.Label.Size inherit 4 parent Axes.Axis.Label.Size".
                    // The value is the one stored in the member itself, so for an inheriting
                    // member it can differ from what the parent now holds.
                    text += (p->Inherit != 0 ? "inherit " : "own ") + Format(p->Value) +
                            " parent " + parent_name(p->Parent);
                } else {
                    text += "= " + Format(*p);
                }
            },
            m.Member);
        text += "\n";
    }
    const DataAreaSpec& d = spec.DataArea;
    for (std::size_t g = 0; g < d.Groups.size(); ++g) {
        const GroupSpec& group = *d.Groups[g];
        // Gives the group's own first flag; parents are not consulted, so a group listed with 1
        // may still be hidden from above.
        text += "Group " + std::to_string(g) + " \"" + std::string(group.Definition.View()) +
                "\" shown " + std::to_string(group.Shown.First.On) + " bottom " +
                std::to_string(group.BottomX) + " left " + std::to_string(group.LeftY) + "\n";
        for (const auto& plot : group.Plots)
            text += "  Plot " + std::to_string(plot->Index) + " \"" +
                    std::string(plot->Expression.View()) + "\" shown " +
                    std::to_string(plot->Shown.First.On) + "\n";
    }
    // The table is ordered by name, so the listing does not depend on the order in which
    // definitions were added.
    for (const auto& [name, definition] : spec.GroupDefinitions.Entries())
        text += "Definition \"" + name + "\" " + definition->DisplayName() + " plot styles " +
                std::to_string(definition->PlotStyles.size()) + "\n";
    const FrillsBlock& f = spec.Frills;
    // Only the counts are listed, so two specifications with different frill records can give the
    // same text.
    text += "Frills messages " + std::to_string(f.Messages.Count()) + " boxes " +
            std::to_string(f.Boxes.Count()) + " ovals " + std::to_string(f.Ovals.Count()) +
            " lines " + std::to_string(f.Lines.Count()) + "\n";
    return text;
}

}  // namespace quorin::graph
