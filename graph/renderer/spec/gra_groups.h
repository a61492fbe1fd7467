// Plot groups, plots, group definitions and plot styles. A group names its definition, which
// holds how the group draws (lines or bars) and one plot style per plot place; a plot holds its
// series expression and caption and finds its style at its Index. Lists own copies of what
// they are given, re-linked to their own owner when the entry came from another.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/base/gra_string.h"
#include "graph/renderer/spec/gra_style.h"

namespace quorin::graph {

struct PlotStyle {
    LineStyle Line;
    EdgeStyle Edge;
    FaceStyle Face;
    MarkerStyle Marker;
    InheritFloat Size;
    InheritInt SizeUnits;
    EdgeStyle NoteEdge;
    FaceStyle NoteFace;
    TextStyle NoteText;
    InheritInt NoteDrawn, NoteAbove, NoteDecimals;
    InheritText NotePrefix, NoteSuffix;
    InheritInt NoteAffixFirst;
};

// Every attribute inherits from the same attribute of `parent`.
std::unique_ptr<PlotStyle> MakeChildPlotStyle(const PlotStyle& parent);

struct GroupDefinition {
    LineStyle GroupLine;
    EdgeStyle GroupEdge;
    FaceStyle GroupFace;
    TextStyle GroupText;
    PlotStyle DefaultPlotStyle;
    std::int32_t Right = 0;
    std::int32_t Lines = 1;
    std::int32_t PlotKind = 0;
    std::int32_t Marked = 0;
    std::int32_t MarkerOwnColour = 0;
    std::int32_t StackedLines = 0;
    std::int32_t ShadedAreas = 0;
    std::int32_t BarKind = 0;
    std::int32_t ThreeD = 0;
    double BarGap = 0;
    double Reserved1 = 0;
    double Reserved2 = 0;
    double BarOrigin = 0;
    std::vector<std::unique_ptr<PlotStyle>> PlotStyles;

    GroupDefinition();
    GroupDefinition(const GroupDefinition&) = delete;
    GroupDefinition& operator=(const GroupDefinition&) = delete;
    // Every field; the group styles keep the source's links, the default plot style is linked
    // to this definition's group styles and the plot styles to this default plot style.
    std::unique_ptr<GroupDefinition> Copy() const;
    // A new plot place whose style inherits everything from the default plot style.
    PlotStyle& AddPlotStyle();
    std::string DisplayName() const;
};

// The table of definitions by name, ordered by bytes.
class GroupDefinitionTable {
  public:
    // The definition of that name, made with the defaults when the name is new.
    GroupDefinition& Lookup(const std::string& name);
    const GroupDefinition* Find(const std::string& name) const;
    // False (and the table unchanged) when the name is taken.
    bool Insert(const std::string& name, std::unique_ptr<GroupDefinition> definition);
    void Assign(const GroupDefinitionTable& other);
    std::size_t Count() const { return table_.size(); }
    const std::map<std::string, std::unique_ptr<GroupDefinition>>& Entries() const {
        return table_;
    }

  private:
    std::map<std::string, std::unique_ptr<GroupDefinition>> table_;
};

struct GroupSpec;
struct DataAreaSpec;

struct PlotSpec {
    ShownPair Shown;
    GraString Expression;
    GraString Caption;
    const GroupSpec* Owner = nullptr;
    std::int32_t Index = -1;

    explicit PlotSpec(const GroupSpec& owner);
    PlotSpec(const PlotSpec&) = delete;
    PlotSpec& operator=(const PlotSpec&) = delete;
};

struct GroupSpec {
    ShownPair Shown;
    GraString Definition;
    std::int32_t BottomX = 1;
    std::int32_t LeftY = 1;
    std::vector<std::unique_ptr<PlotSpec>> Plots;
    const DataAreaSpec* Owner = nullptr;

    explicit GroupSpec(const DataAreaSpec& owner);
    GroupSpec(const GroupSpec&) = delete;
    GroupSpec& operator=(const GroupSpec&) = delete;

    // Plot list: each stores a copy for this group; positions from the change on are numbered.
    void AppendPlot(const PlotSpec& plot);
    void InsertPlot(int at, const PlotSpec& plot);
    PlotSpec& InsertNewPlot(int at);
    void ErasePlots(int first, int last);
    void AssignPlots(const GroupSpec& other);
    // Shown, with at least one shown plot.
    bool IsDrawn() const;

  private:
    std::unique_ptr<PlotSpec> CopyForMe(const PlotSpec& plot) const;
    void Renumber(int from);
};

// A plot's style: the plot style at its Index in its group's definition; null when the
// definition has no such place.
const PlotStyle* StyleOfPlot(const GroupDefinitionTable& table, const GroupSpec& group,
                             const PlotSpec& plot);
// Whether the group's definition has a plot style for one more plot.
bool HasRoomForPlot(const GroupDefinitionTable& table, const GroupSpec& group);

}  // namespace quorin::graph
