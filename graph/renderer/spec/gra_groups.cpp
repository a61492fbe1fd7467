// Group definitions are made with every group style inheriting and no parent, so that as made
// they add nothing to the group's segment; plot styles inherit from the definition's default.
#include "graph/renderer/spec/gra_groups.h"

#include <algorithm>

#include "graph/renderer/spec/gra_elements.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

namespace {

// Keeps plot groups, their plots and the named definitions that supply each plot's style.
// Inheritance runs by address: a plot style points at its definition's default plot style, which
// points in part at the definition's group styles, so a copy has to be re-linked to its new
// holder. A plot reaches its style in two steps, the group's definition name looked up in the
// table and then the plot's Index into that definition's plot styles. Index therefore has to match
// the plot's position, and the list operations renumber after a change to keep it so.
template <typename T>
void LinkAttribute(Inheritable<T>& a, const Inheritable<T>& parent) {
    a.Parent = &parent;
}

// Links every attribute of a plot style to the same attribute of `parent`.
void LinkPlotStyle(PlotStyle& s, const PlotStyle& parent) {
    LinkStyle(s.Line, parent.Line);
    LinkStyle(s.Edge, parent.Edge);
    LinkStyle(s.Face, parent.Face);
    LinkStyle(s.Marker, parent.Marker);
    LinkAttribute(s.Size, parent.Size);
    LinkAttribute(s.SizeUnits, parent.SizeUnits);
    LinkStyle(s.NoteEdge, parent.NoteEdge);
    LinkStyle(s.NoteFace, parent.NoteFace);
    LinkStyle(s.NoteText, parent.NoteText);
    LinkAttribute(s.NoteDrawn, parent.NoteDrawn);
    LinkAttribute(s.NoteAbove, parent.NoteAbove);
    LinkAttribute(s.NoteDecimals, parent.NoteDecimals);
    LinkAttribute(s.NotePrefix, parent.NotePrefix);
    LinkAttribute(s.NoteSuffix, parent.NoteSuffix);
    LinkAttribute(s.NoteAffixFirst, parent.NoteAffixFirst);
}

// The default plot style of a definition: line, edge, face and the note styles inherit from
// the group styles; marker, size and note settings are own values.
void BuildDefaultPlotStyle(PlotStyle& s, const GroupDefinition& d) {
    s.Line = ChildStyle(d.GroupLine);
    s.Edge = ChildStyle(d.GroupEdge);
    s.Face = ChildStyle(d.GroupFace);
    // A definition has no group marker style, so the chain for markers ends here.
    s.Marker = RootStyle<MarkerStyle>();
    s.Size = InheritFloat::Own(4.0f);
    s.SizeUnits = InheritInt::Own(1);
    // The note styles hang from the group styles, not from the plot's Edge and Face, so changing
    // the default Edge alone leaves the notes as they are.
    s.NoteEdge = ChildStyle(d.GroupEdge);
    s.NoteFace = ChildStyle(d.GroupFace);
    s.NoteText = ChildStyle(d.GroupText);
    s.NoteDrawn = InheritInt::Own(0);
    s.NoteAbove = InheritInt::Own(0);
    s.NoteDecimals = InheritInt::Own(0);
    s.NotePrefix = InheritText::Own(GraString());
    s.NoteSuffix = InheritText::Own(GraString());
    s.NoteAffixFirst = InheritInt::Own(0);
}

}  // namespace

// Starts from a full copy, so each attribute first holds the parent's value, then sets the Inherit
// flags and links. The result keeps addresses into `parent`, which has to outlive it and stay in
// place.
std::unique_ptr<PlotStyle> MakeChildPlotStyle(const PlotStyle& parent) {
    auto s = std::make_unique<PlotStyle>(parent);
    auto inherit = [](const char*, auto& a) { a.Inherit = 1; };
    EachAttribute(s->Line, inherit);
    EachAttribute(s->Edge, inherit);
    EachAttribute(s->Face, inherit);
    EachAttribute(s->Marker, inherit);
    EachAttribute(s->NoteEdge, inherit);
    EachAttribute(s->NoteFace, inherit);
    EachAttribute(s->NoteText, inherit);
    // Attributes outside the style records are flagged by hand; one added to PlotStyle needs an
    // entry here and another in LinkPlotStyle.
    for (auto* a :
         {&s->SizeUnits, &s->NoteDrawn, &s->NoteAbove, &s->NoteDecimals, &s->NoteAffixFirst})
        a->Inherit = 1;
    s->Size.Inherit = s->NotePrefix.Inherit = s->NoteSuffix.Inherit = 1;
    LinkPlotStyle(*s, parent);
    return s;
}

GroupDefinition::GroupDefinition()
    : GroupLine(LooseStyle<LineStyle>()),
      GroupEdge(LooseStyle<EdgeStyle>()),
      GroupFace(LooseStyle<FaceStyle>()),
      GroupText(LooseStyle<TextStyle>()) {
    // Stores the addresses of this object's group styles, which is why a definition is duplicated
    // through Copy and not by value.
    BuildDefaultPlotStyle(DefaultPlotStyle, *this);
}

std::unique_ptr<GroupDefinition> GroupDefinition::Copy() const {
    auto d = std::make_unique<GroupDefinition>();
    d->GroupLine = GroupLine;
    d->GroupEdge = GroupEdge;
    d->GroupFace = GroupFace;
    d->GroupText = GroupText;
    d->DefaultPlotStyle = DefaultPlotStyle;
    // The assignment above brought along parents inside the source definition; these six styles
    // are moved to the new one. Marker, size and note settings were made as own values and need no
    // link.
    LinkStyle(d->DefaultPlotStyle.Line, d->GroupLine);
    LinkStyle(d->DefaultPlotStyle.Edge, d->GroupEdge);
    LinkStyle(d->DefaultPlotStyle.Face, d->GroupFace);
    LinkStyle(d->DefaultPlotStyle.NoteEdge, d->GroupEdge);
    LinkStyle(d->DefaultPlotStyle.NoteFace, d->GroupFace);
    LinkStyle(d->DefaultPlotStyle.NoteText, d->GroupText);
    d->Right = Right;
    d->Lines = Lines;
    d->PlotKind = PlotKind;
    d->Marked = Marked;
    d->MarkerOwnColour = MarkerOwnColour;
    d->StackedLines = StackedLines;
    d->ShadedAreas = ShadedAreas;
    d->BarKind = BarKind;
    d->ThreeD = ThreeD;
    d->BarGap = BarGap;
    d->Reserved1 = Reserved1;
    d->Reserved2 = Reserved2;
    d->BarOrigin = BarOrigin;
    for (const auto& style : PlotStyles) {
        auto copy = std::make_unique<PlotStyle>(*style);
        // Without this the copied place would go on inheriting from the source's default plot
        // style, and its links would dangle once the source is destroyed.
        LinkPlotStyle(*copy, d->DefaultPlotStyle);
        d->PlotStyles.push_back(std::move(copy));
    }
    return d;
}

// The new place's position is the former count, so it serves the plot with that Index. The
// reference survives later additions because the vector holds pointers.
PlotStyle& GroupDefinition::AddPlotStyle() {
    PlotStyles.push_back(MakeChildPlotStyle(DefaultPlotStyle));
    return *PlotStyles.back();
}

// The first matching case wins: bars, stacked lines, shaded areas, then the plot kind. With Right,
// Lines and StackedLines all 1 the result is "RightStackedLines", whatever ShadedAreas and Marked
// hold.
std::string GroupDefinition::DisplayName() const {
    std::string name = Right != 0 ? "Right" : "";
    if (Lines == 0) {
        if (ThreeD != 0) name += "3D";
        name += EnumName(GraEnum::BarKind, BarKind);
        return name + "Bars";
    }
    if (StackedLines != 0) return name + "StackedLines";
    if (ShadedAreas != 0) return name + "ShadedAreas";
    // Kinds 0 and 1 take a plain "s" and ignore Marked; the other kinds end in "Lines".
    if (PlotKind == 0 || PlotKind == 1)
        return name + std::string(EnumName(GraEnum::PlotKind, PlotKind)) + "s";
    if (Marked != 0) name += "Marked";
    return name + std::string(EnumName(GraEnum::PlotKind, PlotKind)) + "Lines";
}

GroupDefinition& GroupDefinitionTable::Lookup(const std::string& name) {
    // A new name gets an empty pointer from operator[], which is filled before the reference is
    // handed out.
    auto& slot = table_[name];
    if (!slot) slot = std::make_unique<GroupDefinition>();
    return *slot;
}

const GroupDefinition* GroupDefinitionTable::Find(const std::string& name) const {
    const auto found = table_.find(name);
    return found == table_.end() ? nullptr : found->second.get();
}

// Ownership passes to this call either way, so a definition refused because its name is taken is
// destroyed.
bool GroupDefinitionTable::Insert(const std::string& name,
                                  std::unique_ptr<GroupDefinition> definition) {
    return table_.emplace(name, std::move(definition)).second;
}

void GroupDefinitionTable::Assign(const GroupDefinitionTable& other) {
    if (&other == this) return;
    // Destroys the old definitions, so references obtained earlier from Lookup or Find no longer
    // hold.
    table_.clear();
    for (const auto& [name, definition] : other.table_)
        table_.emplace(name, definition->Copy());
}

PlotSpec::PlotSpec(const GroupSpec& owner) : Shown(ShownPair::Child(owner.Shown)), Owner(&owner) {}

GroupSpec::GroupSpec(const DataAreaSpec& owner)
    : Shown(ShownPair::Child(owner.Shown)), Owner(&owner) {}

// Index stays at -1 in the copy; the caller numbers it once it is in the list.
std::unique_ptr<PlotSpec> GroupSpec::CopyForMe(const PlotSpec& plot) const {
    auto copy = std::make_unique<PlotSpec>(*this);
    copy->Shown.TakeValue(plot.Shown);
    copy->Expression = plot.Expression;
    copy->Caption = plot.Caption;
    return copy;
}

void GroupSpec::Renumber(int from) {
    for (int i = from; i < static_cast<int>(Plots.size()); ++i)
        Plots[i]->Index = i;
}

void GroupSpec::AppendPlot(const PlotSpec& plot) {
    InsertPlot(static_cast<int>(Plots.size()), plot);
}

void GroupSpec::InsertPlot(int at, const PlotSpec& plot) {
    // A position out of range moves to the nearer end: with 3 plots, -1 inserts at 0 and 9 inserts
    // at 3.
    at = std::clamp(at, 0, static_cast<int>(Plots.size()));
    Plots.insert(Plots.begin() + at, CopyForMe(plot));
    Renumber(at);
}

PlotSpec& GroupSpec::InsertNewPlot(int at) {
    at = std::clamp(at, 0, static_cast<int>(Plots.size()));
    Plots.insert(Plots.begin() + at, std::make_unique<PlotSpec>(*this));
    Renumber(at);
    return *Plots[at];
}

// Erases from `first` up to but not including `last`. As `last` is held at or above `first`, a
// reversed range erases nothing: with 5 plots, 4 and 2 become 4 and 4.
void GroupSpec::ErasePlots(int first, int last) {
    const int n = static_cast<int>(Plots.size());
    first = std::clamp(first, 0, n);
    last = std::clamp(last, first, n);
    Plots.erase(Plots.begin() + first, Plots.begin() + last);
    Renumber(first);
}

void GroupSpec::AssignPlots(const GroupSpec& other) {
    // Clearing would otherwise destroy the source of a self-assignment.
    if (&other == this) return;
    Plots.clear();
    for (const auto& plot : other.Plots)
        AppendPlot(*plot);
}

bool GroupSpec::IsDrawn() const {
    if (!Shown.Shown()) return false;
    for (const auto& plot : Plots)
        if (plot->Shown.Shown()) return true;
    return false;
}

const PlotStyle* StyleOfPlot(const GroupDefinitionTable& table, const GroupSpec& group,
                             const PlotSpec& plot) {
    const GroupDefinition* d = table.Find(std::string(group.Definition.View()));
    // A plot that was never placed in a group has Index -1 and gets null here too.
    if (d == nullptr || plot.Index < 0 || plot.Index >= static_cast<int>(d->PlotStyles.size()))
        return nullptr;
    return d->PlotStyles[static_cast<std::size_t>(plot.Index)].get();
}

bool HasRoomForPlot(const GroupDefinitionTable& table, const GroupSpec& group) {
    const GroupDefinition* d = table.Find(std::string(group.Definition.View()));
    // Two plots against three plot styles leave room; three against three do not, and neither does
    // an unknown definition.
    return d != nullptr && group.Plots.size() < d->PlotStyles.size();
}

}  // namespace quorin::graph
