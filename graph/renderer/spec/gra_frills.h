// The frills block of a GraSpec and its four owned lists: text messages, boxes, ovals
// and lines. A record's styles inherit from the block of the GraSpec holding it, so a
// record appended from another GraSpec is first re-made for this one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/renderer/base/gra_string.h"
#include "graph/renderer/spec/gra_style.h"

namespace quorin::graph {

// A point: a date for a time X axis, two fractions, two further values and five flags.
struct FramePoint {
    GraDate Date;
    float X = 0;
    float Y = 0;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::int32_t Flags[5] = {0, 0, 0, 0, 0};
};

struct PlacementRecord {
    std::int32_t Kind = 2;
    FramePoint Point;
};

struct RectangleRecord {
    std::int32_t Kind = 2;
    std::int32_t Settings[4] = {0, 0, 0, 0};
    FramePoint Corner1;
    FramePoint Corner2;
};

struct FrillsBlock;

struct FrillMessage {
    GraString Content;
    ShownPair Shown;
    LineStyle Line;
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    PlacementRecord Position;
    std::int32_t Alignment = 0;
    std::int32_t Layer = 0;
    std::int32_t Shadow = 0;
    float ShadowAngle = 0;
    std::int32_t ShadowColour = 0;
    float ShadowDistance = 0;
    std::int32_t Justification = 0;
    std::int32_t Arrow = 0;
    PlacementRecord ArrowTarget;
    std::int32_t ArrowAlignment = 0;
    const FrillsBlock* Owner = nullptr;

    explicit FrillMessage(const FrillsBlock& owner);
    // Values and flags of `other`, linked to `owner`.
    FrillMessage(const FrillsBlock& owner, const FrillMessage& other);
};

// A box, or an oval: the list it sits in decides which is drawn.
struct FrillShape {
    GraString Content;
    ShownPair Shown;
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    RectangleRecord Rectangle;
    std::int32_t Layer = 0;
    std::int32_t Shadow = 0;
    float ShadowAngle = 0;
    std::int32_t ShadowColour = 0;
    float ShadowDistance = 0;
    std::int32_t Justification = 0;
    const FrillsBlock* Owner = nullptr;

    explicit FrillShape(const FrillsBlock& owner);
    FrillShape(const FrillsBlock& owner, const FrillShape& other);
};

struct FrillLine {
    ShownPair Shown;
    LineStyle Line;
    RectangleRecord Ends;
    std::int32_t Layer = 0;
    const FrillsBlock* Owner = nullptr;

    explicit FrillLine(const FrillsBlock& owner);
    FrillLine(const FrillsBlock& owner, const FrillLine& other);
};

template <typename Record>
class FrillList {
  public:
    explicit FrillList(const FrillsBlock& owner) : owner_(&owner) {}
    FrillList(const FrillList&) = delete;
    FrillList& operator=(const FrillList&) = delete;

    // Stores a copy; a record of another specification is re-made for this one first. The
    // caller keeps its record.
    void Append(const Record& record) {
        if (record.Owner == owner_) {
            records_.push_back(std::make_unique<Record>(record));
        } else {
            const Record reowned(*owner_, record);
            records_.push_back(std::make_unique<Record>(reowned));
        }
    }
    void Assign(const FrillList& other) {
        if (&other == this) return;
        records_.clear();
        for (const auto& record : other.records_)
            Append(*record);
    }
    int Count() const { return static_cast<int>(records_.size()); }
    Record& At(int i) { return *records_[static_cast<std::size_t>(i)]; }
    const Record& At(int i) const { return *records_[static_cast<std::size_t>(i)]; }
    const FrillsBlock& Owner() const { return *owner_; }

  private:
    const FrillsBlock* owner_;
    std::vector<std::unique_ptr<Record>> records_;
};

struct GraphStyles;

struct FrillsBlock {
    LineStyle Line;
    MarkerStyle Marker;
    ShownFlag Shown;
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    ShownPair StylesShown;
    FrillList<FrillMessage> Messages{*this};
    FrillList<FrillShape> Boxes{*this};
    FrillList<FrillShape> Ovals{*this};
    FrillList<FrillLine> Lines{*this};

    explicit FrillsBlock(const GraphStyles& graph);
    FrillsBlock(const FrillsBlock&) = delete;
    FrillsBlock& operator=(const FrillsBlock&) = delete;
    // Values and flags of the shared styles, then the four lists assigned in order.
    void CopyFrom(const FrillsBlock& other);
};

// The root styles of the graph, which every other element inherits from.
struct GraphStyles {
    LineStyle Line = RootStyle<LineStyle>();
    EdgeStyle Edge = RootStyle<EdgeStyle>();
    FaceStyle Face = RootStyle<FaceStyle>();
    TextStyle Text = RootStyle<TextStyle>();
    MarkerStyle Marker = RootStyle<MarkerStyle>();
};

}  // namespace quorin::graph
