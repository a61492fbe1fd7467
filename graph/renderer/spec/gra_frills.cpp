// Frill records made for a block take the block's styles and shown flags as parents; a copy
// for another block carries the values and Inherit flags over and links to the new block.
#include "graph/renderer/spec/gra_frills.h"

namespace quorin::graph {

namespace {

// Builds frill records whose styles and shown flags take their parents from a given block, and
// re-makes a record for another block. A re-made record is first copied whole from its source;
// then its parent links and Owner are moved to the new block. FrillList::Append picks the
// re-making constructor when a record's Owner is a different block.
template <typename Record>
void CopySettings(Record& to, const Record& from) {
    to.Shown.TakeValue(from.Shown);
}

}  // namespace

FrillMessage::FrillMessage(const FrillsBlock& owner)
    : Shown(ShownPair::Child(owner.StylesShown)),
      Line(ChildStyle(owner.Line)),
      Edge(ChildStyle(owner.Edge)),
      Face(ChildStyle(owner.Face)),
      Text(ChildStyle(owner.Text)),
      Owner(&owner) {}

FrillMessage::FrillMessage(const FrillsBlock& owner, const FrillMessage& other)
    : FrillMessage(other) {
    // The delegated copy left these flags tied to the source's block. A fresh child pair has the
    // right parents but has lost the source's values, so CopySettings has to run after this line.
    Shown = ShownPair::Child(owner.StylesShown);
    CopySettings(*this, other);
    LinkStyle(Line, owner.Line);
    LinkStyle(Edge, owner.Edge);
    LinkStyle(Face, owner.Face);
    LinkStyle(Text, owner.Text);
    Owner = &owner;
}

FrillShape::FrillShape(const FrillsBlock& owner)
    : Shown(ShownPair::Child(owner.StylesShown)),
      Edge(ChildStyle(owner.Edge)),
      Face(ChildStyle(owner.Face)),
      Text(ChildStyle(owner.Text)),
      Owner(&owner) {}

FrillShape::FrillShape(const FrillsBlock& owner, const FrillShape& other) : FrillShape(other) {
    Shown = ShownPair::Child(owner.StylesShown);
    CopySettings(*this, other);
    LinkStyle(Edge, owner.Edge);
    LinkStyle(Face, owner.Face);
    LinkStyle(Text, owner.Text);
    Owner = &owner;
}

FrillLine::FrillLine(const FrillsBlock& owner)
    : Shown(ShownPair::Child(owner.StylesShown)), Line(ChildStyle(owner.Line)), Owner(&owner) {}

FrillLine::FrillLine(const FrillsBlock& owner, const FrillLine& other) : FrillLine(other) {
    Shown = ShownPair::Child(owner.StylesShown);
    CopySettings(*this, other);
    LinkStyle(Line, owner.Line);
    Owner = &owner;
}

// Links the five styles only; Shown and StylesShown keep their default state.
FrillsBlock::FrillsBlock(const GraphStyles& graph)
    : Line(ChildStyle(graph.Line)),
      Marker(ChildStyle(graph.Marker)),
      Edge(ChildStyle(graph.Edge)),
      Face(ChildStyle(graph.Face)),
      Text(ChildStyle(graph.Text)) {}

// Takes values, not links, so this block's styles go on inheriting from its own graph. Assigning a
// block to itself leaves its lists alone.
void FrillsBlock::CopyFrom(const FrillsBlock& other) {
    TakeStyleValues(Line, other.Line);
    TakeStyleValues(Marker, other.Marker);
    Shown.On = other.Shown.On;
    TakeStyleValues(Edge, other.Edge);
    TakeStyleValues(Face, other.Face);
    TakeStyleValues(Text, other.Text);
    StylesShown.TakeValue(other.StylesShown);
    Messages.Assign(other.Messages);
    Boxes.Assign(other.Boxes);
    Ovals.Assign(other.Ovals);
    Lines.Assign(other.Lines);
}

}  // namespace quorin::graph
