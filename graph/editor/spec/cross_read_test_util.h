// Shared by the document core's tests: the hand-off seen from both sides. A file read by the
// editor and by the renderer's graRead is projected onto what the picture shows, so that the
// two readings can be compared.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_spec.h"
#include "graph/renderer/file/gra_markup.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::chart::testing {

// The hand-off contract: every file the writer makes must be read, with result 0, by the
// renderer's graRead on the other side of the hand-off, and what it read must agree with the
// record on what the picture shows (the projection below). Texts are compared as the renderer
// shows them, after its markup conversion.
struct HandOffProjection {
    float width = 0, height = 0;
    std::string title, subtitle, footnote, font;
    std::vector<std::int16_t> groupKinds;
    std::vector<std::string> expressions, captions;
    std::string xTitle, leftTitle, rightTitle;
    int messages = 0, lines = 0, boxes = 0, circles = 0;
    std::int16_t shadingDrawn = 0, shadingMode = 0;
    bool legendFace = false, legendEdge = false;
    bool operator==(const HandOffProjection&) const = default;
};

inline void PrintTo(const HandOffProjection& p, std::ostream* os) {
    *os << p.width << "x" << p.height << " titles \"" << p.title << "\" \"" << p.subtitle << "\" \""
        << p.footnote << "\" font \"" << p.font << "\" kinds";
    for (const auto k : p.groupKinds)
        *os << " " << k;
    *os << " plots";
    for (std::size_t i = 0; i < p.expressions.size(); ++i)
        *os << " \"" << p.expressions[i] << "\"/\"" << p.captions[i] << "\"";
    *os << " axes \"" << p.xTitle << "\" \"" << p.leftTitle << "\" \"" << p.rightTitle
        << "\" frills " << p.messages << " " << p.lines << " " << p.boxes << " " << p.circles
        << " shading " << p.shadingDrawn << " " << p.shadingMode << " legend face " << p.legendFace
        << " edge " << p.legendEdge;
}

inline std::string Shown(const std::string& text) {
    return graph::ConvertMarkup(text);
}

inline HandOffProjection ProjectionOf(const GraphSpecType& s) {
    HandOffProjection p;
    p.width = s.width;
    p.height = s.height;
    p.title = Shown(s.titles.title.text);
    p.subtitle = Shown(s.titles.subtitle.text);
    p.footnote = Shown(s.titles.footnote.text);
    // The renderer takes the graph font only when the record says it is set.
    p.font = s.font.present != 0 ? s.font.name : std::string();
    // Series group k is drawn by plot group k - 1.
    for (int k = 1; k <= s.data.seriesGroupCount && k <= s.data.plotGroupCount; ++k)
        p.groupKinds.push_back(s.data.plotGroups[static_cast<std::size_t>(k - 1)].kind);
    for (int k = 1; k <= s.data.seriesGroupCount; ++k) {
        const SeriesGroupType& group = s.data.seriesGroups[static_cast<std::size_t>(k)];
        for (int i = group.first; i < group.first + group.count; ++i) {
            p.expressions.push_back(s.data.series[static_cast<std::size_t>(i)].expression);
            p.captions.push_back(s.data.series[static_cast<std::size_t>(i)].caption);
        }
    }
    p.xTitle = Shown(s.axes.xAxis.title.text);
    p.leftTitle = Shown(s.axes.yAxes.left.title.text);
    p.rightTitle = Shown(s.axes.yAxes.right.title.text);
    p.messages = s.frills.messageCount;
    p.lines = s.frills.lineCount;
    p.boxes = s.frills.boxCount;
    p.circles = s.frills.circleCount;
    p.legendFace = s.legend.facePattern != 0;
    p.legendEdge = s.legend.edgePattern != 0;
    p.shadingDrawn = s.data.shadingDrawn;
    // The renderer numbers the shading modes by their file codes.
    static constexpr std::int16_t kFileCode[] = {5, 2, 0, 4, 3, 1};
    p.shadingMode = s.data.shadingMode >= 0 && s.data.shadingMode < 6
                        ? kFileCode[s.data.shadingMode]
                        : std::int16_t{0};
    return p;
}

// The renderer's specification seen through the same projection: each group's kind is told by
// its definition's lines, stacked and shaded switches.
inline HandOffProjection ProjectionOf(const graph::GraSpec& s) {
    HandOffProjection p;
    p.width = s.BoundingBox.Width;
    p.height = s.BoundingBox.Height;
    p.title = std::string(s.Titles.Main.Text.View());
    p.subtitle = std::string(s.Titles.Subtitle.Text.View());
    p.footnote = std::string(s.Titles.Footnote.Text.View());
    p.font = std::string(s.Graph.Text.FontName.Effective().View());
    for (const auto& group : s.DataArea.Groups) {
        const graph::GroupDefinition* def =
            s.GroupDefinitions.Find(std::string(group->Definition.View()));
        if (def == nullptr) continue;
        p.groupKinds.push_back(static_cast<std::int16_t>(def->Lines == 0          ? pclBars
                                                         : def->StackedLines == 0 ? pclLines
                                                         : def->ShadedAreas == 0
                                                             ? pclStackedLines
                                                             : pclStackedShaded));
    }
    for (const auto& group : s.DataArea.Groups)
        for (const auto& plot : group->Plots) {
            p.expressions.emplace_back(plot->Expression.View());
            p.captions.emplace_back(plot->Caption.View());
        }
    p.xTitle = std::string(s.Axes.XBottom.Title.Title.Effective().View());
    p.leftTitle = std::string(s.Axes.YLeft.Title.Title.Effective().View());
    p.rightTitle = std::string(s.Axes.YRight.Title.Title.Effective().View());
    p.messages = s.Frills.Messages.Count();
    p.lines = s.Frills.Lines.Count();
    p.boxes = s.Frills.Boxes.Count();
    p.circles = s.Frills.Ovals.Count();
    p.legendFace = s.Legend.Face.Visible.Effective() != 0;
    p.legendEdge = s.Legend.Edge.Visible.Effective() != 0;
    p.shadingDrawn = s.DataArea.Shading != 0 ? True : False;
    p.shadingMode = static_cast<std::int16_t>(s.DataArea.ShadingMode);
    return p;
}

// One renderer session for the test program, ended when it ends.
class RendererSession {
  public:
    RendererSession() { EXPECT_EQ(graBegin(&session_), 0); }
    ~RendererSession() { graEnd(session_); }
    RendererSession(const RendererSession&) = delete;
    RendererSession& operator=(const RendererSession&) = delete;
    GraHandle Handle() const { return session_; }

  private:
    GraHandle session_ = 0;
};

// graRead's result (0 when read), with what it read projected into `out`.
inline short crossRead(const std::string& path, HandOffProjection& out) {
    static RendererSession session;
    GraHandle spec = 0;
    if (graCreateSpec(session.Handle(), &spec) != 0) return -1;
    const short r = graRead(session.Handle(), spec, path.c_str());
    if (const graph::GraSpec* read = graph::TheHandles().Specs.Find(spec))
        out = ProjectionOf(*read);
    graDeleteSpec(session.Handle(), spec);
    return r;
}

// The same with a renderer session of its own, ended before it returns: for test programs
// whose other renderer users make a session that lives until exit unsafe to end.
inline short crossReadOnce(const std::string& path, HandOffProjection& out) {
    GraHandle session = 0;
    if (graBegin(&session) != 0) return -1;
    GraHandle spec = 0;
    short r = -1;
    if (graCreateSpec(session, &spec) == 0) {
        r = graRead(session, spec, path.c_str());
        if (const graph::GraSpec* read = graph::TheHandles().Specs.Find(spec))
            out = ProjectionOf(*read);
        graDeleteSpec(session, spec);
    }
    graEnd(session);
    return r;
}

}  // namespace quorin::chart::testing
