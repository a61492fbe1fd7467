// The EMF and placeable WMF recorders: every test scene recorded, read back by our reader and
// by the independent converters (emf2svg-conv, wmf2svg, then rsvg-convert), compared with the
// same scene drawn on a frame within a stated difference; the placeable header's fields; files
// replaced whole.
#include "platform/gfx/metafile_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "platform/gfx/emf_player.h"
#include "platform/gfx/test_scenes.h"
#include "platform/gfx/test_tools.h"

namespace quorin::gfx {
namespace {

constexpr double kSceneCm[2] = {testing::kSceneWidth / kScreenDpi * 2.54,
                                testing::kSceneHeight / kScreenDpi * 2.54};

// The scene inside a thin border along the page's edge: the WMF converter fits the drawing's
// extent, not the header's box, to its picture, and the border makes the two one.
void DrawScene(Canvas& canvas, const testing::Scene& scene) {
    Pen border;
    border.color = {128, 128, 128};
    Brush none;
    none.style = BrushStyle::none;
    canvas.SetPen(border);
    canvas.SetBrush(none);
    canvas.Rectangle({0.5, 0.5, testing::kSceneWidth - 1.0, testing::kSceneHeight - 1.0});
    canvas.SetPen(Pen{});
    canvas.SetBrush(Brush{});
    scene.draw(canvas);
}

std::unique_ptr<MetafileSurface> Record(MetafileFormat format, const testing::Scene& scene,
                                        const std::string& path = "") {
    std::string error;
    auto surface = OpenMetafile(format, path, {kSceneCm[0], kSceneCm[1]}, error);
    EXPECT_TRUE(surface) << error;
    if (!surface) return nullptr;
    DrawScene(surface->GetCanvas(), scene);
    EXPECT_TRUE(surface->Finish()) << surface->Error();
    return surface;
}

std::string FramePng(const testing::Scene& scene) {
    std::string error;
    auto frame = OpenFrame(testing::kSceneWidth, testing::kSceneHeight, error);
    EXPECT_TRUE(frame) << error;
    Brush white;
    frame->GetCanvas().SetBrush(white);
    Pen none;
    none.visible = false;
    frame->GetCanvas().SetPen(none);
    frame->GetCanvas().Rectangle(
        {0, 0, double(testing::kSceneWidth), double(testing::kSceneHeight)});
    DrawScene(frame->GetCanvas(), scene);
    const std::string png = testing::OutputPath("metafile_" + scene.name + ".png");
    EXPECT_TRUE(frame->WritePng(png)) << frame->Error();
    return png;
}

// Converts an SVG to a PNG of the scene's size on white.
std::string SvgToPng(const std::string& svg, const std::string& png) {
    const auto w = std::to_string(testing::kSceneWidth), h = std::to_string(testing::kSceneHeight);
    const auto run =
        testing::RunTool({"rsvg-convert", "-b", "white", "-w", w, "-h", h, "-o", png, svg});
    EXPECT_EQ(run.status, 0) << run.output;
    return png;
}

// wmf2svg leaves a polyline's fill to SVG's default, black (a line is not filled), and uses
// the xlink prefix of images without declaring it.
void MendWmfSvg(const std::string& svg) {
    std::string text = testing::ReadFile(svg);
    if (const std::size_t root = text.find("<svg "); root != std::string::npos)
        text.insert(root + 5, "xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
    for (std::size_t at = 0; (at = text.find("<polyline", at)) != std::string::npos; ++at) {
        const std::size_t style = text.find("style=\"", at);
        if (style != std::string::npos) text.insert(style + 7, "fill:none; ");
    }
    std::ofstream(svg, std::ios::binary) << text;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(MetafileRecorder, PlaceableHeaderFieldsAndChecksum) {
    const struct {
        std::int32_t width, height;
        std::uint16_t right, bottom;
    } cases[] = {
        {2540, 1270, 99, 49}, {10000, 5000, 393, 196}, {0, 0, 0, 0}, {29700, 21000, 1169, 826}};
    for (const auto& c : cases) {
        const auto h = PlaceableHeader(c.width, c.height);
        auto word = [&](int at) { return std::uint16_t(h[at] | h[at + 1] << 8); };
        EXPECT_EQ(word(0), 0xCDD7);
        EXPECT_EQ(word(2), 0x9AC6);
        EXPECT_EQ(word(4), 0);
        EXPECT_EQ(word(6), 0);
        EXPECT_EQ(word(8), 0);
        EXPECT_EQ(word(10), c.right) << c.width;
        EXPECT_EQ(word(12), c.bottom) << c.height;
        EXPECT_EQ(word(14), 100);
        EXPECT_EQ(word(16), 0);
        EXPECT_EQ(word(18), 0);
        std::uint16_t sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= word(i);
        EXPECT_EQ(word(20), sum);
    }
}

// Differences allowed against the frame: the converters place text by their own fonts, fill
// hatches solid, smooth images, and wmf2svg takes the nearest named colour, so scenes that
// rely on those get more room.
const std::map<std::string, double> kConverterTolerance{
    {"hatches", 0.5},
    {"images", 0.35},
    {"texts", 0.2},
    {"anchors", 0.2},
    {"dashes", 0.2},
    // emf2svg leaves out clip rectangles after a saved state and even-odd clip paths.
    {"clipping", 0.25}};

TEST(MetafileRecorder, EmfScenesReadBackByOurPlayerAndByTheConverter) {
    for (const testing::Scene& scene : testing::Scenes()) {
        SCOPED_TRACE(scene.name);
        const std::string frame_png = FramePng(scene);
        const std::string emf = testing::OutputPath("metafile_" + scene.name + ".emf");
        auto surface = Record(MetafileFormat::emf, scene, emf);
        ASSERT_TRUE(surface);
        // Our reader takes it and draws the same picture.
        std::string error;
        const auto doc = emf::Document::ReadFile(emf, error);
        ASSERT_TRUE(doc) << error;
        EXPECT_EQ(doc->Head().frame.right, std::lround(kSceneCm[0] * 1000));
        auto frame = OpenFrame(testing::kSceneWidth, testing::kSceneHeight, error);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(emf::PlayMetafile(
            *doc, frame->GetCanvas(),
            {0, 0, double(testing::kSceneWidth), double(testing::kSceneHeight)}, error))
            << error;
        const std::string played = testing::OutputPath("metafile_" + scene.name + "_played.png");
        ASSERT_TRUE(frame->WritePng(played));
        const double ours = testing::PictureDifference(frame_png, played);
        EXPECT_GE(ours, 0);
        EXPECT_LT(ours, 0.08) << played;
        // The independent converter draws it too.
        const std::string svg = testing::OutputPath("metafile_" + scene.name + "_emf.svg");
        ASSERT_EQ(testing::RunTool({"emf2svg-conv", "-i", emf, "-o", svg}).status, 0);
        const std::string theirs =
            SvgToPng(svg, testing::OutputPath("metafile_" + scene.name + "_emf2svg.png"));
        const double difference = testing::PictureDifference(frame_png, theirs);
        const auto allowed =
            kConverterTolerance.count(scene.name) ? kConverterTolerance.at(scene.name) : 0.12;
        EXPECT_GE(difference, 0);
        EXPECT_LT(difference, allowed) << theirs;
    }
}

TEST(MetafileRecorder, WmfScenesReadByTheConverter) {
    for (const testing::Scene& scene : testing::Scenes()) {
        SCOPED_TRACE(scene.name);
        // wmf2svg draws no clipping (the regions are checked below), and writes each image as
        // a PNG file of its own beside the SVG: those files must be there, one an image.
        const std::string frame_png = FramePng(scene);
        const std::string wmf = testing::OutputPath("metafile_" + scene.name + ".wmf");
        auto surface = Record(MetafileFormat::placeable_wmf, scene, wmf);
        ASSERT_TRUE(surface);
        if (scene.name == "clipping") continue;
        const std::string svg = testing::OutputPath("metafile_" + scene.name + "_wmf.svg");
        const auto run = testing::RunTool({"wmf2svg", "-o", svg, wmf});
        ASSERT_EQ(run.status, 0) << run.output;
        MendWmfSvg(svg);
        if (scene.name == "images") {
            for (const char* part : {"-1.png", "-2.png", "-3.png"})
                EXPECT_FALSE(
                    testing::ReadFile(testing::OutputPath("metafile_" + scene.name + part)).empty())
                    << part;
            // libwmf's PNG converter draws them in place, the turned one in its outline.
            const std::string drawn = testing::OutputPath("metafile_" + scene.name + "_wmf2gd.png");
            ASSERT_EQ(testing::RunTool({"wmf2gd", "--maxwidth=200", "--maxheight=152", "--maxsize",
                                        "-o", drawn, wmf})
                          .status,
                      0);
            const double difference = testing::PictureDifference(frame_png, drawn);
            EXPECT_GE(difference, 0);
            EXPECT_LT(difference, 0.12) << drawn;
            continue;
        }
        const std::string theirs =
            SvgToPng(svg, testing::OutputPath("metafile_" + scene.name + "_wmf2svg.png"));
        const double difference = testing::PictureDifference(frame_png, theirs);
        const auto allowed =
            kConverterTolerance.count(scene.name) ? kConverterTolerance.at(scene.name) : 0.12;
        EXPECT_GE(difference, 0);
        EXPECT_LT(difference, allowed) << theirs;
    }
}

// Texts and a line that keep clear of the page's edges, one text ending at the right edge: the
// WMF converter, which fits what a picture draws to its size and sets the texts in its own
// fonts, still lays them out where the frame does (the WMF marks its whole window, and gives
// each character our advance).
void DrawInsetTexts(Canvas& canvas) {
    TextStyle style;
    style.size_points = 9;
    style.anchor = TextAnchor::bottom_right;
    canvas.SetTextStyle(style);
    canvas.Text({double(testing::kSceneWidth), 140}, "Quarterly, 1990 to 1992");
    style.anchor = TextAnchor::top_left;
    canvas.SetTextStyle(style);
    canvas.Text({30, 20}, "100");
    canvas.SetPen(Pen{});
    canvas.Line({60, 70}, {170, 70});
}

TEST(MetafileRecorder, WmfKeepsTheFramesLayoutForConvertersThatFitTheDrawing) {
    const testing::Scene scene{"inset_texts", DrawInsetTexts, {}};
    std::string error;
    auto frame = OpenFrame(testing::kSceneWidth, testing::kSceneHeight, error);
    ASSERT_TRUE(frame) << error;
    Pen none;
    none.visible = false;
    frame->GetCanvas().SetPen(none);
    frame->GetCanvas().SetBrush(Brush{});
    frame->GetCanvas().Rectangle(
        {0, 0, double(testing::kSceneWidth), double(testing::kSceneHeight)});
    DrawInsetTexts(frame->GetCanvas());
    const std::string frame_png = testing::OutputPath("metafile_inset_texts.png");
    ASSERT_TRUE(frame->WritePng(frame_png)) << frame->Error();

    const std::string wmf = testing::OutputPath("metafile_inset_texts.wmf");
    auto surface =
        OpenMetafile(MetafileFormat::placeable_wmf, wmf, {kSceneCm[0], kSceneCm[1]}, error);
    ASSERT_TRUE(surface) << error;
    DrawInsetTexts(surface->GetCanvas());
    ASSERT_TRUE(surface->Finish()) << surface->Error();
    const std::string svg = testing::OutputPath("metafile_inset_texts_wmf.svg");
    const auto run = testing::RunTool({"wmf2svg", "-o", svg, wmf});
    ASSERT_EQ(run.status, 0) << run.output;
    MendWmfSvg(svg);
    const std::string theirs = SvgToPng(svg, testing::OutputPath("metafile_inset_texts_wmf.png"));
    const double difference = testing::PictureDifference(frame_png, theirs);
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, 0.04) << theirs;
}

struct RegionCase {
    const char* name;
    bool ring;
    bool turned_square;
};
const RegionCase* region_case = nullptr;

// A green page clipped by the case's shapes.
void DrawRegionCase(Canvas& canvas) {
    if (region_case->ring) {
        Path ring;
        ring.AddEllipse({40, 16, 120, 120});
        ring.AddEllipse({70, 46, 60, 60});
        canvas.ClipToPath(ring, FillRule::even_odd);
    }
    if (region_case->turned_square) {
        canvas.ApplyTransform(Transform::Translation(100, 76));
        canvas.ApplyTransform(Transform::Rotation(30));
        canvas.ClipToRect({-55, -55, 110, 110});
        canvas.SetTransform(Transform{});
    }
    Brush green;
    green.color = {0, 160, 0};
    Pen none;
    none.visible = false;
    canvas.SetPen(none);
    canvas.SetBrush(green);
    canvas.Rectangle({0, 0, double(testing::kSceneWidth), double(testing::kSceneHeight)});
}

// Fills clipped by shapes that are not upright rectangles: a ring under the even-odd rule, a
// turned square, and the two at once. A WMF holds them as clip regions; libwmf's PNG converter
// clips fills (not lines) by them, so it checks the regions from outside.
TEST(MetafileRecorder, WmfClipsOfAnyShapeAreRegions) {
    const RegionCase cases[] = {
        {"ring", true, false}, {"square", false, true}, {"both", true, true}};
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        region_case = &c;
        const testing::Scene scene{std::string("region_") + c.name, DrawRegionCase, {}};
        const std::string frame_png = FramePng(scene);
        const std::string wmf = testing::OutputPath("metafile_" + scene.name + ".wmf");
        auto surface = Record(MetafileFormat::placeable_wmf, scene, wmf);
        ASSERT_TRUE(surface);
        const std::vector<std::uint8_t>& bytes = surface->Bytes();
        // One region made, selected and deleted; the header counts its object.
        int regions = 0;
        for (std::size_t at = 22 + 18; at + 6 <= bytes.size();) {
            const std::uint32_t words = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                        std::uint32_t(bytes[at + 3]) << 24;
            const int function = bytes[at + 4] | bytes[at + 5] << 8;
            if (function == 0x06FF) ++regions;
            if (words < 3) break;
            at += 2 * std::size_t(words);
        }
        EXPECT_EQ(regions, 1);
        EXPECT_EQ(bytes[22 + 10], 4);
        const std::string theirs = testing::OutputPath("metafile_" + scene.name + "_wmf2gd.png");
        const auto run = testing::RunTool(
            {"wmf2gd", "--maxwidth=200", "--maxheight=152", "--maxsize", "-o", theirs, wmf});
        ASSERT_EQ(run.status, 0) << run.output;
        const double difference = testing::PictureDifference(frame_png, theirs);
        EXPECT_GE(difference, 0);
        EXPECT_LT(difference, 0.08) << theirs;
    }
}

TEST(MetafileRecorder, SizesAndFiles) {
    std::string error;
    EXPECT_FALSE(OpenMetafile(MetafileFormat::emf, "", {0, 1}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenMetafile(MetafileFormat::emf, "", {1, -1}, error));
    // A WMF box counts in 16 bits at 100 units an inch: 8.4 m is beyond it.
    EXPECT_FALSE(OpenMetafile(MetafileFormat::placeable_wmf, "", {840, 10}, error));
    EXPECT_TRUE(OpenMetafile(MetafileFormat::emf, "", {840, 10}, error));
    // A file that cannot be written is reported, and an old file stays whole.
    const std::string old = testing::OutputPath("metafile_old.emf");
    WriteFile(old, {1, 2, 3});
    auto in_memory = Record(MetafileFormat::emf, testing::Scenes().front());
    ASSERT_TRUE(in_memory);
    EXPECT_GT(in_memory->Bytes().size(), 108u);
    auto missing =
        OpenMetafile(MetafileFormat::emf, testing::OutputPath("none/x.emf"), {1, 1}, error);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->Finish());
    EXPECT_NE(missing->Error().find("none/x.emf"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(old), std::string("\x01\x02\x03"));
}

}  // namespace
}  // namespace quorin::gfx
