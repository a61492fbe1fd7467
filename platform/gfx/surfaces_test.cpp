// The same drawings on every surface: frames against stored golden pictures, PDF, SVG and
// EPS against the frame, and the file surfaces' pages, texts, fonts and file handling. The
// pictures stay in the build's test_pictures folder for a person to look at; set
// QUORIN_GFX_WRITE_GOLDENS=1 to store new goldens after looking at them.
#include "platform/gfx/surface.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gfx/test_scenes.h"
#include "platform/gfx/test_tools.h"

namespace quorin::gfx {
namespace {

namespace fs = std::filesystem;
using testing::OutputPath;
using testing::ReadFile;
using testing::RunTool;
using testing::Scene;
using testing::Scenes;

// Blurred RMSE bounds (0..1): a golden frame is drawn by the same code and may differ only by
// a library's rounding; other renderers differ in antialiasing. Two different drawings of
// the table lie above 0.14.
constexpr double kGoldenTolerance = 0.01;
// DifferentDrawingsAreTold asks unlike drawings to differ by more than twice this, 0.12. Raising
// it towards their distance of 0.14 would let a wrong picture pass as another renderer's
// antialiasing.
constexpr double kRendererTolerance = 0.06;

const PageSize kScenePage{testing::kSceneWidth / 96.0 * 2.54, testing::kSceneHeight / 96.0 * 2.54};

std::string DrawFrame(const Scene& scene) {
    std::string error;
    auto frame = OpenFrame(testing::kSceneWidth, testing::kSceneHeight, error);
    EXPECT_NE(frame, nullptr) << error;
    scene.draw(frame->GetCanvas());
    // Checked apart from WritePng, because a refused drawing call does not make the surface fail:
    // the PNG could be written and still lack part of the scene.
    EXPECT_EQ(frame->GetCanvas().Error(), "") << scene.name;
    const std::string png = OutputPath(scene.name + ".png");
    EXPECT_TRUE(frame->WritePng(png)) << frame->Error();
    return png;
}

// Returns the path only after Finish, since before that the new content is not yet under this name
// and the outside tools would read an older file or none.
std::string DrawFile(const Scene& scene, FileFormat format, const std::string& extension) {
    std::string error;
    const std::string path = OutputPath(scene.name + "." + extension);
    auto surface = OpenFile(format, path, kScenePage, error);
    EXPECT_NE(surface, nullptr) << error;
    scene.draw(surface->GetCanvas());
    EXPECT_TRUE(surface->Finish()) << surface->Error();
    return path;
}

TEST(GoldenPictureTest, EveryDrawingMatchesItsGolden) {
    const bool write = std::getenv("QUORIN_GFX_WRITE_GOLDENS") != nullptr;
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        const std::string png = DrawFrame(scene);
        const std::string golden = testing::TestDataPath("goldens/" + scene.name + ".png");
        // Copied before the comparison, so a run that stores goldens compares each picture with
        // its own copy.
        if (write) fs::copy_file(png, golden, fs::copy_options::overwrite_existing);
        // A missing golden ends the whole test here, leaving the scenes after it uncompared.
        ASSERT_TRUE(fs::exists(golden));
        EXPECT_LE(testing::PictureDifference(png, golden), kGoldenTolerance);
        // A negative result would slip under the upper bound, so it is ruled out separately.
        EXPECT_GE(testing::PictureDifference(png, golden), 0);
    }
}

// Guards the measure itself: if blurring made unlike pictures look equal, the comparisons in the
// other tests would prove nothing. Entries 4 and 5 are the two text scenes, "anchors" and "texts",
// so the order in Scenes() matters here.
TEST(GoldenPictureTest, DifferentDrawingsAreTold) {
    const std::string a = DrawFrame(Scenes()[4]);
    const std::string b = DrawFrame(Scenes()[5]);
    EXPECT_GT(testing::PictureDifference(a, b), kRendererTolerance * 2);
}

// Draws each scene four times, lets outside programs turn the three files into PNG, and compares
// each result with the frame. The PDF and EPS are rendered at 96 pixels an inch so that a file's
// pixel falls on the frame's pixel.
TEST(VectorSurfaceTest, PdfSvgAndEpsLookLikeTheFrame) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        const std::string frame = DrawFrame(scene);
        const std::string pdf = DrawFile(scene, FileFormat::pdf, "pdf");
        const std::string svg = DrawFile(scene, FileFormat::svg, "svg");
        const std::string eps = DrawFile(scene, FileFormat::eps, "eps");
        // Has no extension because pdftoppm adds ".png" to the name it is given; the comparison
        // below appends it.
        const std::string pdf_png = OutputPath(scene.name + "-pdf");
        const std::string svg_png = OutputPath(scene.name + "-svg.png");
        const std::string eps_png = OutputPath(scene.name + "-eps.png");
        ASSERT_EQ(RunTool({"pdftoppm", "-r", "96", "-png", "-singlefile", pdf, pdf_png}).status, 0);
        ASSERT_EQ(RunTool({"rsvg-convert", "-o", svg_png, svg}).status, 0);
        // EPSCrop cuts the page to the bounding box, without which the picture would lie on a page
        // of default size. The two AlphaBits options turn on antialiasing, which keeps edges close
        // to the frame's.
        ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r96",
                           "-sDEVICE=png16m", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                           "-sOutputFile=" + eps_png, eps})
                      .status,
                  0);
        EXPECT_LE(testing::PictureDifference(frame, pdf_png + ".png"), kRendererTolerance);
        EXPECT_LE(testing::PictureDifference(frame, eps_png), kRendererTolerance);
        EXPECT_LE(testing::PictureDifference(frame, svg_png), kRendererTolerance);
        // Finding the words shows that the PDF holds real text that can be searched, which a
        // comparison of pixels cannot tell from drawn outlines. Scenes that list no texts pass
        // this step without a check.
        const std::string text = RunTool({"pdftotext", pdf, "-"}).output;
        for (const std::string& word : scene.texts)
            EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

// Scene 5 asks for Arial, bold Times New Roman and italic Courier New; the names looked for are
// the Liberation fonts that stand in for them. Changing a face or style in that scene breaks this
// test.
TEST(VectorSurfaceTest, PdfEmbedsTheSubstitutedFonts) {
    const std::string pdf = DrawFile(Scenes()[5], FileFormat::pdf, "pdf");
    const std::string fonts = RunTool({"pdffonts", pdf}).output;
    for (const char* family : {"LiberationSans", "LiberationSerif-Bold", "LiberationMono-Italic"}) {
        const auto at = fonts.find(family);
        ASSERT_NE(at, std::string::npos) << fonts;
        // Cuts from the family name to the end of its row, so the flags of another font's row
        // cannot satisfy the search. A subset tag in front of the name is simply left out.
        const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
        // Columns: name, type (one or two words), encoding, emb, sub, uni, object, id.
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
    }
}

TEST(VectorSurfaceTest, PdfAndPostScriptTakePagesOfTheirOwnSize) {
    std::string error;
    for (FileFormat format : {FileFormat::pdf, FileFormat::postscript}) {
        const bool pdf = format == FileFormat::pdf;
        const std::string path = OutputPath(pdf ? "pages.pdf" : "pages.ps");
        auto surface = OpenFile(format, path, {21.0, 29.7}, error);
        ASSERT_NE(surface, nullptr) << error;
        EXPECT_NEAR(surface->WidthCm(), 21.0, 1e-9);
        EXPECT_EQ(surface->Resolution(), 96);
        surface->GetCanvas().Text({50, 50}, "first page");
        ASSERT_TRUE(surface->NewPage({29.7, 21.0})) << surface->Error();
        // The surface reports the size of the current page, not of the first one.
        EXPECT_NEAR(surface->WidthCm(), 29.7, 1e-9);
        surface->GetCanvas().Text({50, 50}, "second page");
        ASSERT_TRUE(surface->Finish()) << surface->Error();
        // A finished surface takes no more pages, even in a format that has many.
        EXPECT_FALSE(surface->NewPage({10, 10}));
        if (pdf) {
            const std::string info = testing::PdfInfo(path, 2);
            EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
            // Sizes are in points, 72 an inch: 21.0 / 2.54 * 72 = 595.276 and 29.7 / 2.54 * 72 =
            // 841.89. The second page has them swapped, which shows that each page keeps its own
            // size.
            EXPECT_NE(info.find("Page 1 size: 595.276 x 841.89"), std::string::npos) << info;
            EXPECT_NE(info.find("Page 2 size: 841.89 x 595.276"), std::string::npos) << info;
        } else {
            EXPECT_NE(ReadFile(path).find("%%Pages: 2"), std::string::npos);
        }
    }
    auto svg = OpenFile(FileFormat::svg, OutputPath("one.svg"), {5, 5}, error);
    ASSERT_NE(svg, nullptr);
    EXPECT_FALSE(svg->NewPage({5, 5}));
    auto eps = OpenFile(FileFormat::eps, OutputPath("size.eps"), {2.54, 5.08}, error);
    ASSERT_NE(eps, nullptr);
    ASSERT_TRUE(eps->Finish());
    // 2.54 x 5.08 cm is 1 x 2 inches, hence 72 x 144 points. The box must be exactly the page
    // asked for, even though nothing was drawn on it.
    EXPECT_NE(ReadFile(OutputPath("size.eps")).find("%%BoundingBox: 0 0 72 144"),
              std::string::npos);
}

TEST(VectorSurfaceTest, FrameReportsItsSizeInCentimetresAndResolution) {
    std::string error;
    auto frame = OpenFrame(96, 192, error);
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->WidthCm(), 2.54, 1e-12);
    EXPECT_NEAR(frame->HeightCm(), 5.08, 1e-12);
    EXPECT_EQ(frame->Resolution(), 96);
    // At 72 pixels an inch, 180 pixels are 2.5 inches; using the default 96 here would give 1.875.
    auto jpeg_sized = OpenFrame(180, 108, error, 72);
    ASSERT_NE(jpeg_sized, nullptr);
    EXPECT_NEAR(jpeg_sized->WidthCm(), 2.5 * 2.54, 1e-12);
    EXPECT_FALSE(frame->NewPage({1, 1}));
}

class FileReplacementTest : public ::testing::Test {
  protected:
    // Output files outlive a run, so the folder is emptied first; otherwise leftovers would spoil
    // the counts of FilesIn.
    void SetUp() override {
        folder_ = OutputPath("replace");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Counts the direct entries only: a subfolder is one, whatever it holds.
    std::size_t FilesIn(const std::string& folder) const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    std::string folder_;
};

TEST_F(FileReplacementTest, AnUnfinishedOrFailedSurfaceLeavesTheOldFileWhole) {
    const std::string path = folder_ + "/picture.pdf";
    std::ofstream(path) << "old";
    std::string error;
    {
        auto surface = OpenFile(FileFormat::pdf, path, {5, 5}, error);
        ASSERT_NE(surface, nullptr);
        surface->GetCanvas().Text({1, 1}, "dropped");
        // Even while the surface is open and drawn on, readers of the path see the old content.
        // The end of this block then drops the surface without Finish.
        EXPECT_EQ(ReadFile(path), "old");
    }
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(FilesIn(folder_), 1u);  // no temporary file left behind

    // A folder in the way cannot be replaced: Finish fails and names the file.
    const std::string blocked = folder_ + "/blocked.svg";
    // The folder is given content so that it cannot be replaced even where an empty one could be.
    fs::create_directories(blocked + "/inside");
    auto surface = OpenFile(FileFormat::svg, blocked, {5, 5}, error);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->Finish());
    EXPECT_NE(surface->Error().find(blocked), std::string::npos) << surface->Error();
    surface.reset();
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    // The two entries are picture.pdf and the blocked.svg folder; a temporary file left by the
    // failed Finish would make three.
    EXPECT_EQ(FilesIn(folder_), 2u);

    // With no folder to create the file in, opening fails at once and not only at Finish.
    EXPECT_EQ(OpenFile(FileFormat::pdf, folder_ + "/missing/x.pdf", {5, 5}, error), nullptr);
    EXPECT_NE(error.find("missing/x.pdf"), std::string::npos);
    EXPECT_EQ(OpenFile(FileFormat::pdf, path, {0, 5}, error), nullptr);

    // Finishing replaces the old file.
    surface = OpenFile(FileFormat::pdf, path, {5, 5}, error);
    ASSERT_TRUE(surface->Finish());
    EXPECT_EQ(ReadFile(path).substr(0, 5), "%PDF-");
    std::string png_error;
    auto frame = OpenFrame(4, 4, png_error);
    // A failed write does not spoil the frame: the same one is written successfully to another
    // path on the next line.
    EXPECT_FALSE(frame->WritePng(folder_ + "/missing/x.png"));
    EXPECT_TRUE(frame->WritePng(folder_ + "/x.png"));
    // A PNG file starts with a byte that is not a letter, so the name is read from the second byte
    // on.
    EXPECT_EQ(ReadFile(folder_ + "/x.png").substr(1, 3), "PNG");
}

// While alive, files of this process may not grow beyond `bytes`: a write past it fails as
// on a full disk, instead of stopping the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Must come before the limit is lowered: by default this signal ends the process, while
        // ignoring it makes the write return an error. Only the soft limit is changed below, so
        // the destructor may raise it again without special rights.
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the steps in reverse: the limit is lifted before the signal gets its old action back,
    // so at no moment can a write past the limit stop the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

TEST_F(FileReplacementTest, AFileTheDiskRefusesFailsAndLeavesTheOldFileWhole) {
    // Writes are gathered into blocks: a short file fails when it is finished, a long one
    // while Cairo still hands it over; either way the surface reports it and nothing changes.
    const struct {
        FileFormat format;
        const char* name;
        int lines;
    } cases[] = {{FileFormat::eps, "short.eps", 1}, {FileFormat::svg, "long.svg", 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ + "/" + c.name;
        // Starts each case with an empty folder, so the final count of one means just the old file
        // of this case.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(path) << "old";
        std::string error;
        auto surface = OpenFile(c.format, path, {5, 5}, error);
        ASSERT_NE(surface, nullptr) << error;
        Canvas& canvas = surface->GetCanvas();
        for (int i = 0; i < c.lines; ++i)
            canvas.Line({i * 0.01, 0}, {i * 0.01 + 0.5, 100});
        // Kept outside the block so that the result is examined after the limit is gone. The limit
        // holds for the whole process and would also hit files the test framework writes.
        bool finished = true;
        {
            FileSizeLimit limit(2000);
            finished = surface->Finish();
        }
        EXPECT_FALSE(finished);
        EXPECT_FALSE(surface->Error().empty());
        // Dropped before the count, which thus also covers what the surface leaves behind when it
        // is destroyed after a failure.
        surface.reset();
        EXPECT_EQ(ReadFile(path), "old");
        EXPECT_EQ(FilesIn(folder_), 1u);
    }
}

}  // namespace
}  // namespace quorin::gfx
