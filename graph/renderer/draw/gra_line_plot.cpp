/*
 * Feeds a plot's points through the geometry helpers of gra_lines.h and puts the results into a
 * segment as kit items. For a line the order is smoothing, splitting at missing values, stepping,
 * cutting to the band 0 to aspect, then inserting. The shading functions split in the same way but
 * close polygons instead of cutting lines. No state is kept between calls. After a refused item
 * the remaining ones are still tried, and the result is false.
 */
#include "graph/renderer/draw/gra_line_plot.h"

#include <algorithm>

#include "graph/renderer/draw/gra_plot_segments.h"
#include "graph/renderer/layout/gra_frame.h"

namespace quorin::graph {

bool DrawLinePlot(const GraSegment& segment, std::span<const GraPoint> points,
                  const LinePlotStyle& style, float aspect) {
    GraPointList smoothed;
    std::span<const GraPoint> drawn = points;
    // A smoothed plot with too few or too many points falls back to straight lines through its own
    // points. `smoothed` has to outlive `drawn`, which only views it.
    if (style.Kind == PlotKind::Smoothed && points.size() >= kSmoothMinPoints &&
        points.size() <= kSmoothMaxPoints) {
        if (!SmoothCurve(points, smoothed)) return false;
        drawn = smoothed.Points();
    }
    const Polyline inside = PointsInBand(drawn, 0, aspect);
    if (style.Kind == PlotKind::Point) return InsertMarkers(segment, inside, kDepthMarkers);

    std::vector<Polyline> pieces;
    for (const Polyline& run : PresentRuns(drawn, style.Join)) {
        // Steps are built before the cut: made afterwards, each cut piece would get a last step of
        // its own.
        const Polyline line = style.Kind == PlotKind::Stepped ? StepRun(run, style.TickWidth) : run;
        for (Polyline& piece : ClipRunToBand(line, 0, aspect))
            pieces.push_back(std::move(piece));
    }
    if (style.Marked) {
        bool ok = true;
        // The insert stands before `&& ok`, so one failure does not stop later pieces. An extent
        // of 0.01 takes 0.006 off each end.
        for (const Polyline& piece : pieces)
            ok = InsertLinePieces(segment, MarkedPieces(piece, 0.6f * style.MarkerExtent),
                                  kDepthCurves) &&
                 ok;
        return InsertMarkers(segment, inside, kDepthMarkers) && ok;
    }
    if (style.Kind == PlotKind::Tick || style.Kind == PlotKind::ClusteredTick)
        return InsertLinePieces(segment, TickPieces(inside, style.TickWidth), kDepthCurves);
    return InsertCurves(segment, pieces, kDepthCurves);
}

bool DrawShadedArea(const GraSegment& segment, std::span<const GraPoint> points, bool join,
                    std::int32_t j) {
    bool ok = true;
    for (const Polyline& run : PresentRuns(points, join))
        ok = InsertPolygons(segment, ShadeToLevel(run, 0, ShadeSide::Both),
                            kDepthShading + kDepthShadingStep * j) &&
             ok;
    return ok;
}

bool DrawShading(const GraSegment& segment, std::span<const GraPoint> points, ShadingMode mode,
                 float crossing_height, float aspect, bool join) {
    float level = 0;
    ShadeSide side = ShadeSide::Both;
    switch (mode) {
        case ShadingMode::DownToXBottom:
            break;
        case ShadingMode::UpToXTop:
            level = aspect;
            break;
        case ShadingMode::DownToCrossing:
            level = crossing_height;
            side = ShadeSide::Above;
            break;
        case ShadingMode::UpToCrossing:
            level = crossing_height;
            side = ShadeSide::Below;
            break;
        case ShadingMode::ToCrossing:
            level = crossing_height;
            break;
        case ShadingMode::ToPlot:
            return true;
    }
    // The shaded area keeps to the data area: a curve beyond it is held at the edge.
    bool ok = true;
    for (Polyline run : PresentRuns(points, join)) {
        // PresentRuns has already dropped the missing points; clamped before that, they would
        // become ordinary points on an edge.
        for (GraPoint& p : run)
            p.y = std::clamp(p.y, 0.0f, aspect);
        ok = InsertPolygons(segment, ShadeToLevel(run, level, side), kDepthShading) && ok;
    }
    return ok;
}

}  // namespace quorin::graph
