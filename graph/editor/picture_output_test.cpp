// Pictures and printing of a drawn graph against the real engine and renderer: the files are
// read back by independent readers, the clipboard by its formats, the print jobs as PDF files.
#include "graph/editor/picture_output.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "graph/editor/chart_test_util.h"
#include "graph/editor/main_window.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/backend.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

namespace fs = std::filesystem;
using testing::ChartSessionTest;

// Covers both branches of the ratio test, the case without aspect, and the border case of equal
// ratios, where the graph must fill the page exactly.
TEST(FitPrintSize, KeepsTheGraphsRatioInsideThePage) {
    struct Case {
        float width, height, pageWidth, pageHeight;
        bool retain;
        float outWidth, outHeight;
    };
    const Case cases[] = {
        {6, 4, 8, 10.5f, true, 8, 8 * 4.0f / 6},  // wide graph on an upright page
        {4, 6, 8, 10.5f, true, 7, 10.5f},         // tall graph: the height fills
        {6, 4, 8, 10.5f, false, 8, 10.5f},        // no aspect: the whole page
        {6, 4, 12, 8, true, 12, 8},               // same ratio: the page exactly
    };
    for (const Case& c : cases) {
        float w = c.width, h = c.height;
        fitPrintSize(w, h, c.pageWidth, c.pageHeight, c.retain);
        // The sizes are floats from a division, such as 8 * 4 / 6 = 5.333, so they are compared
        // within a tolerance.
        EXPECT_NEAR(w, c.outWidth, 1e-4) << c.width << "x" << c.height;
        EXPECT_NEAR(h, c.outHeight, 1e-4) << c.width << "x" << c.height;
    }
}

// Covers both separators, the cut at the first dot, a name without extension, a name that is empty
// once cut, and the all-graphs flag overriding a usable name.
TEST(PrintDocumentName, IsTheGraphsBaseNameOrChartex) {
    EXPECT_EQ(printDocumentName("C:\\GRAPHS\\q1.sales.gra", false), "Q1.PRN");
    EXPECT_EQ(printDocumentName("/data/graphs/sales.gra", false), "SALES.PRN");
    EXPECT_EQ(printDocumentName("graph2", false), "GRAPH2.PRN");
    EXPECT_EQ(printDocumentName(".gra", false), "CHARTEX.PRN");
    EXPECT_EQ(printDocumentName("sales.gra", true), "CHARTEX.PRN");
}

// Lets the tests find a written file whatever its case, since savePicture upper-cases the name it
// is given.
std::string Upper(std::string text) {
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// Whether a reader takes the file (its exit status 0).
bool Reads(const std::string& command) {
    // The redirections are added at the end, so in a command joined by && they cover only the last
    // part. The exit status is that of the part where the chain stopped.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Gets the page count from the text that pdfinfo prints, kept in a file beside the PDF. The answer
// is -1 if pdfinfo fails or prints no count, so a missing or half-written file can't pass for a
// real number of pages.
int PdfPages(const std::string& path) {
    const std::string out = path + ".info";
    if (std::system(("pdfinfo '" + path + "' > '" + out + "' 2>/dev/null").c_str()) != 0) return -1;
    const std::string info = testing::ReadWhole(out);
    const auto at = info.find("Pages:");
    // Skips the six characters of "Pages:"; atoi then passes over the blanks before the number.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Writes a picture box's pixels as a binary PPM, which ImageMagick reads.
bool WritePpm(const ui::Picture& picture, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (const std::uint32_t p : picture.pixels) {
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in the low byte; the casts keep the
        // lowest eight bits. A pixel of 0xFF8000 is written as 255, 128, 0.
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                             static_cast<char>(p)};
        out.write(rgb, 3);
    }
    // The stream remembers an open or write that failed, so one test at the end covers them all.
    return static_cast<bool>(out);
}

// Normalised RMSE of two pictures, each scaled to width x height and blurred by 2 pixels (the
// readers draw their own fonts and line ends), `b` flattened on white; -1 when they cannot be
// compared.
double BlurredRmse(const fs::path& a, const fs::path& b, int width, int height) {
    // The "!" added after this size makes convert ignore the picture's own ratio, so both pictures
    // end up with the same pixel dimensions, which a pixel by pixel comparison needs.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const fs::path ba = a.string() + ".blur.png", bb = b.string() + ".blur.png";
    const fs::path said = b.string() + ".rmse";
    const std::string command = "convert '" + a.string() + "' -resize " + size + "! -blur 0x2 '" +
                                ba.string() + "' && convert '" + b.string() +
                                "' -background white -flatten -resize " + size + "! -blur 0x2 '" +
                                bb.string() + "' && compare -metric RMSE '" + ba.string() + "' '" +
                                bb.string() + "' null: 2>'" + said.string() + "'";
    // compare exits 1 when the pictures differ at all, which they do.
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    const std::string text = testing::ReadWhole(said.string());
    // The tool prints the absolute error and then the normalised one in brackets: from "1234.5
    // (0.0188)" this takes 0.0188. Output without a bracket counts as not comparable.
    const auto open = text.find('(');
    return open == std::string::npos ? -1 : std::atof(text.c_str() + open + 1);
}

// Opens graphs in a real session with a local connection and records the message boxes instead of
// showing them. A test can thus check the exact warnings, or that there were none.
class PictureOutputTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base SetUp has to
        // be noticed here before its members are used.
        if (HasFatalFailure()) return;
        // The connection lets go of the spooler before the spooler is destroyed.
        connection_->SetSpooler(nullptr);
        connection_->SetNotifyee(nullptr);
        spooler_.reset();
        state_ = std::make_unique<ChartexState>();
        state_->connection = connection_.get();
        main_ = std::make_unique<MainWindow>(*state_);
        ASSERT_TRUE(main_->Load());
        graphs_ = std::make_unique<OpenGraphs>(*state_);
        state_->graphs = graphs_.get();
        state_->settings.GraphWindowState = ui::WindowNormal;
        ConnectLocal();
        // Six yearly values, 1980 to 1985, give the graphs of these tests their data.
        Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;");
        // Each box is answered with OK at once, so a warning can't halt the test. The former
        // presenter is kept for TearDown.
        previous_presenter_ = platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string&, std::uint32_t) {
                boxes_.push_back(text);
                return platform::AnswerOk;
            });
    }
    // The order matters. The recording presenter holds a pointer to this fixture and goes first;
    // the static saver outlives the test, so its page is released while the session still exists.
    // The graphs go before the connection is closed, and the state they refer to is freed after
    // them.
    void TearDown() override {
        platform::SetMessageBoxPresenter(previous_presenter_);
        theMetafileSaver().SetSession(0);
        if (state_) state_->graphs = nullptr;
        graphs_.reset();
        if (connection_ && connection_->IsConnected()) connection_->Disconnect(true);
        if (main_ && main_->form() != nullptr && main_->form()->loaded())
            ui::App().Unload(*main_->form());
        main_.reset();
        state_.reset();
        ui::App().CollectUnloaded();
        ChartSessionTest::TearDown();
    }

    // A 6 x 4 in graph of GDP with a title, opened and drawn; the picture file as given.
    void OpenGraph(const std::string& name, bool picture, const std::string& pictureName = "") {
        // The graph goes through a file, as a user's would: a default spec is changed, written and
        // opened. Fatal assertions here end only this helper, not the test that called it.
        GraphSpecType spec;
        setGraphSpecDefaults(spec, graphs_->defaultsSource());
        spec.data.series[0].expression = "GDP";
        spec.titles.title.text = "Gross product";
        spec.pictureFile = {picture ? True : std::int16_t{0}, pictureName};
        const std::string path = (folder_ / name).string();
        ASSERT_TRUE(writeGraphFile(path, spec).ok());
        graphs_->openGraphFile(path);
        ASSERT_NE(graphs_->currentWindow(), nullptr);
        ASSERT_NE(graphs_->currentWindow()->ViewHandle, 0u) << "the graph is drawn";
    }
    void SetOption(bool printerMetafile, int format, bool fullSize = false, bool retain = false) {
        // Reads the whole option record, changes four fields and writes it back, so the other
        // options keep their values. Fields left at their default arguments are switched off, not
        // left as they were.
        std::array<std::uint8_t, graph::GraOptions::kSize> bytes{};
        graGetOptions(state_->sessionHandle, bytes.data());
        // The fixed span length compiles only while GraOptions::kSize is 276.
        auto options = graph::GraOptions::Read(std::span<const std::uint8_t, 276>(bytes));
        options.PrinterMetafile = printerMetafile ? 1 : 0;
        options.Format = static_cast<std::int16_t>(format);
        options.FullSize = fullSize ? 1 : 0;
        options.RetainAspect = retain ? 1 : 0;
        options.Write(std::span<std::uint8_t, 276>(bytes));
        ASSERT_EQ(graSetOptions(state_->sessionHandle, bytes.data()), 0);
    }

    std::unique_ptr<ChartexState> state_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<OpenGraphs> graphs_;
    std::vector<std::string> boxes_;
    platform::MessageBoxPresenter previous_presenter_;
};

// Saves each kind twice, so that both routes of savePicture are used: at zoom 1.5 everything goes
// through the saver, while at zoom 1 the plain metafiles can come from the window's page. A kind
// passes when its own reader exits with 0.
TEST_F(PictureOutputTest, SavePictureWritesEachKindThatItsReaderTakes) {
    OpenGraph("sales.gra", true);
    struct Case {
        const char* name;
        const char* reader;  // %s: the file
    };
    const Case cases[] = {
        {"pic.wmf", "wmf2svg '%s' -o /dev/null"},
        {"pic.emf", "emf2svg-conv -i '%s' -o /dev/null"},
        {"pic.eps", "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '%s'"},
        {"pic.hgl", "hp2xx -q -m eps -f /dev/null '%s'"},
        {"pic.jpg", "djpeg -outfile /dev/null '%s'"},
    };
    for (const float zoom : {1.0f, 1.5f}) {
        graphs_->currentWindow()->zoomFactor = zoom;
        for (const Case& c : cases) {
            // Each zoom has a folder of its own, "z10" and "z15", so a file from the first round
            // can't stand in for one missing in the second.
            const std::string folder = (folder_ / ("z" + std::to_string(int(zoom * 10)))).string();
            fs::create_directories(folder);
            graphs_->currentGraph()->Spec.pictureFile.text = folder + "/" + c.name;
            savePicture(*graphs_);
            fs::path written;
            // The folder is searched without regard to case, because the name on disk is not
            // spelled as it was asked for.
            for (const auto& entry : fs::directory_iterator(folder))
                if (Upper(entry.path().filename().string()) == Upper(c.name))
                    written = entry.path();
            ASSERT_FALSE(written.empty()) << c.name << " at zoom " << zoom;
            std::string command(c.reader);
            command.replace(command.find("%s"), 2, written.string());
            EXPECT_TRUE(Reads(command)) << command;
        }
    }
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Each picture the saver writes at zoom 1, rasterised by its independent reader, looks like the
// graph's window within a limit, and is nearer to the window's picture than a blank page is by
// a wide margin.
TEST_F(PictureOutputTest, SavedPicturesReadBackLikeTheWindow) {
    // The window's own picture is the reference. Each saved file is rendered to a PNG and must be
    // close to it in absolute terms, and also much closer than a plain white picture is.
    OpenGraph("sales.gra", true);
    const ui::Picture& shown =
        graphs_->currentWindow()->Window->Get<ui::PictureBox>("picGraph").picture;
    ASSERT_FALSE(shown.empty());
    const fs::path window = folder_ / "window.ppm";
    ASSERT_TRUE(WritePpm(shown, window));
    const std::string size = std::to_string(shown.width) + "x" + std::to_string(shown.height);
    const fs::path blank = folder_ / "blank.png";
    // A white picture of the window's size shows what error an empty result would give. Most of a
    // graph is white, so a small error alone would prove little.
    ASSERT_TRUE(Reads("convert -size " + size + " xc:white '" + blank.string() + "'"));
    struct Case {
        const char* name;
        // %s: the file, %o: the PNG to make of it.
        const char* render;
        // The highest normalised error accepted, where 0 means equal pictures.
        double limit;
        int width, height;  // compared at this size
        bool nearerThanHalfBlank;
    };
    // Some numbers follow from the resolutions. The EPS is rendered at 96 pixels an inch, so its
    // 1.3 cm margin is 1.3 / 2.54 * 96 = 49 pixels, which is the crop offset. The JPEG has 72
    // pixels an inch against 96, hence the factor 3/4: a width of 576 would be compared at 432.
    const Case cases[] = {
        // libwmf fills open polylines unless told not to, lays the picture out at 100 pixels
        // an inch (the header's units) and sets the texts in its own fonts at our advances.
        {"pic.wmf",
         "wmf2svg -o '%o.svg' '%s' && sed -i 's/<polyline /<polyline fill=\"none\" /' '%o.svg' && "
         "rsvg-convert -b white -o '%o' '%o.svg'",
         0.01, shown.width, shown.height, true},
        {"pic.emf",
         "emf2svg-conv -i '%s' -o '%o.svg' && rsvg-convert -b white -o '%o.full.png' '%o.svg' && "
         "convert '%o.full.png' -background white -extent %z '%o'",
         0.02, shown.width, shown.height, true},
        // The PostScript driver keeps its 1.3 cm margins inside the bounding box.
        {"pic.eps",
         "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r96 -sDEVICE=png16m "
         "-sOutputFile='%o.full.png' "
         "'%s' && convert '%o.full.png' -crop %z+49+49 +repage '%o'",
         0.02, shown.width, shown.height, true},
        // 72 pixels an inch: compared at its own size.
        {"pic.jpg", "djpeg -outfile '%o.ppm' '%s' && convert '%o.ppm' '%o'", 0.015,
         shown.width * 3 / 4, shown.height * 3 / 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graphs_->currentGraph()->Spec.pictureFile.text = (folder_ / c.name).string();
        savePicture(*graphs_);
        fs::path written;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (Upper(entry.path().filename().string()) == Upper(c.name)) written = entry.path();
        ASSERT_FALSE(written.empty());
        const fs::path png = folder_ / (std::string(c.name) + ".png");
        std::string command(c.render);
        // Fills in the file, the PNG and the size wherever they occur; a render command can name
        // the same placeholder several times.
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"%s", written.string()},
              {"%o", png.string()},
              {"%z", size}}) {
            // The search goes on behind the inserted text, so a path that happens to contain a
            // placeholder isn't expanded again.
            for (auto at = command.find(key); at != std::string::npos;
                 at = command.find(key, at + value.size()))
                command.replace(at, key.size(), value);
        }
        ASSERT_TRUE(Reads(command)) << command;
        const double rmse = BlurredRmse(window, png, c.width, c.height);
        const double blankRmse = BlurredRmse(window, blank, c.width, c.height);
        ASSERT_GE(rmse, 0.0);
        ASSERT_GT(blankRmse, 0.0);
        // The measured values are printed on success too, which shows how near a picture is to its
        // limit.
        std::printf("%s: RMSE %g, a blank page %g\n", c.name, rmse, blankRmse);
        EXPECT_LE(rmse, c.limit);
        // The error must also be less than half that of the blank page. This catches a file whose
        // drawing is lost but whose white ground still matches.
        if (c.nearerThanHalfBlank) {
            EXPECT_LT(rmse, blankRmse / 2);
        }
    }
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Goes through the refusals in turn. The count of boxes rises by exactly one at each step, which
// shows that one failure gives one message.
TEST_F(PictureOutputTest, NamesWithoutExtensionAndRefusedKinds) {
    OpenGraph("sales.gra", true, "chart");
    savePicture(*graphs_);
    // A name without extension is saved as an enhanced metafile; the case of the added extension
    // is left open.
    EXPECT_TRUE(fs::exists(folder_ / "CHART.emf") || fs::exists(folder_ / "CHART.EMF"));

    // With NonWMF off, the name check refuses the enhanced metafile before any output is created,
    // so no file may appear.
    state_->settings.NonWMF = false;
    graphs_->currentGraph()->Spec.pictureFile.text = "other.emf";
    savePicture(*graphs_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Only WMF format is supported.\rUse Graph Properties dialog box.");
    EXPECT_FALSE(fs::exists(folder_ / "OTHER.EMF"));

    MetafileSaver& saver = theMetafileSaver();
    // The saver is called directly here, so the test has to set the session that savePicture would
    // otherwise set.
    saver.SetSession(state_->sessionHandle);
    const OpenGraphType& graph = *graphs_->currentGraph();
    // Kind 7 is the first value above the accepted range of 0 to 6.
    saver.SavePicture(graph.SpecHandle, graph.DataHandle, 6, 4, 7, "seven.pic");
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1], "Unsupported picture file format.");
    EXPECT_FALSE(fs::exists(folder_ / "seven.pic"));

    // A folder that is not there: the file object fails and says so.
    saver.SavePicture(graph.SpecHandle, graph.DataHandle, 6, 4, 2, "/nonexistent/x.eps");
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[2], "Could not create file object.");
}

TEST_F(PictureOutputTest, SavePictureAsAsksForTheFileAndMarksTheGraph) {
    OpenGraph("sales.gra", false);
    // The cancel makes ensurePictureFile return false, so nothing is saved and the graph stays
    // without a picture file. That is why the second call below asks again.
    driver_->CancelFileDialog();
    fileSavePicture(*graphs_);
    EXPECT_EQ(graphs_->currentGraph()->IsDirty, 0) << "a cancelled dialog leaves it clean";
    EXPECT_EQ(graphs_->currentGraph()->Spec.pictureFile.present, 0);

    driver_->AnswerFile((folder_ / "chosen.wmf").string());
    fileSavePicture(*graphs_);
    EXPECT_NE(graphs_->currentGraph()->IsDirty, 0);
    EXPECT_NE(graphs_->currentGraph()->Spec.pictureFile.present, 0);
    // The file name is upper-cased while the folder keeps its case, hence CHOSEN.WMF in the
    // unchanged test folder.
    EXPECT_TRUE(Reads("wmf2svg '" + (folder_ / "CHOSEN.WMF").string() + "' -o /dev/null"));
}

// The three cases cover the three routes: a capture of the window's page, the saver with a printer
// reference, and the saver without one because of the zoom.
TEST_F(PictureOutputTest, CopyPicturePutsTheMetafileOnTheClipboard) {
    OpenGraph("sales.gra", false);
    struct Case {
        bool printerMetafile;
        int format;
        float zoom;
        int clip;
        const char* magic;
    };
    const Case cases[] = {
        {false, 1, 1.0f, ui::ClipEnhancedMetafile, "\x01\x00\x00\x00"},
        {true, 1, 1.0f, ui::ClipEnhancedMetafile, "\x01\x00\x00\x00"},
        {false, 0, 1.5f, ui::ClipMetafile, "\xD7\xCD\xC6\x9A"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so data from the case before can't satisfy the checks.
        ui::TheClipboard().Clear();
        SetOption(c.printerMetafile, c.format);
        graphs_->currentWindow()->zoomFactor = c.zoom;
        copyPicture(*graphs_);
        const std::string bytes = ui::TheClipboard().GetData(c.clip);
        ASSERT_GE(bytes.size(), 4u) << c.format << " " << c.zoom;
        // The length 4 is given because one of the expected beginnings contains zero bytes, which
        // would otherwise end the string early.
        EXPECT_EQ(bytes.substr(0, 4), std::string(c.magic, 4));
        // A PNG must be on offer beside the metafile in each case.
        EXPECT_TRUE(ui::TheClipboard().HasFormat(ui::ClipPng));
    }
    EXPECT_TRUE(boxes_.empty());
}

// With two graphs open, range 0 prints both and range 1 only the current one, the graph opened
// last. The pages are graphs times copies: 2 x 3 = 6 without collating and 2 x 2 = 4 with it.
TEST_F(PictureOutputTest, PrintsToAFileByRangeAndCopies) {
    OpenGraph("q1.sales.gra", false);
    OpenGraph("other.gra", false);
    struct Case {
        int range;
        int copies;
        bool collate;
        const char* file;
        int pages;
    };
    const Case cases[] = {
        {1, 1, false, "OTHER.PRN", 1},
        {0, 1, false, "CHARTEX.PRN", 2},
        {0, 3, false, "CHARTEX.PRN", 6},
        {0, 2, true, "CHARTEX.PRN", 4},
    };
    for (const Case& c : cases) {
        // Three cases write the same CHARTEX.PRN, so the file of the case before is removed first.
        fs::remove(folder_ / c.file);
        ui::PrintSettings settings;
        settings.range = c.range;
        settings.copies = c.copies;
        settings.collate = c.collate;
        settings.to_file = true;
        driver_->AnswerPrint(settings);
        printGraphs(*graphs_);
        EXPECT_EQ(PdfPages((folder_ / c.file).string()), c.pages) << c.file << " " << c.copies;
        // Rendering the first page shows that the file holds a page that can be drawn, not just a
        // page count.
        EXPECT_TRUE(Reads("pdftoppm -r 20 -f 1 -l 1 -png '" + (folder_ / c.file).string() + "' '" +
                          (folder_ / "page").string() + "'"));
    }
    // Removed so that its absence after the cancelled dialog means something.
    fs::remove(folder_ / "CHARTEX.PRN");
    driver_->CancelDialog();
    printGraphs(*graphs_);
    EXPECT_FALSE(fs::exists(folder_ / "CHARTEX.PRN")) << "a cancelled dialog prints nothing";
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Printing through a CUPS queue: a scheduler of the test's own (tests/gra_draw/scratch_cups.sh,
// on a socket in the test's folder) with the queue "scratch", whose backend keeps each job as
// it came. Both graphs, twice, with and without collate: one job each, of four pages that
// pdftoppm renders.
TEST_F(PictureOutputTest, PrintsThroughACupsQueue) {
    // Without an executable scheduler the test is skipped, not failed.
    if (::access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << "no cupsd (package cups-daemon)";
    const fs::path cups = folder_ / "cups";
    // The shell script starts the scheduler and leaves its process number in cups.pid, which the
    // test needs to stop it. Everything else it prints goes to cups.why, which is shown if the
    // start fails.
    const std::string start = "sh -c '. \"" + std::string(QUORIN_SCRATCH_CUPS) +
                              "\" && scratch_cups_start \"" + cups.string() +
                              "\" && echo $cups_pid >\"" + (folder_ / "cups.pid").string() +
                              "\"' >\"" + (folder_ / "cups.why").string() + "\" 2>&1";
    ASSERT_EQ(std::system(start.c_str()), 0) << testing::ReadWhole((folder_ / "cups.why").string());
    const pid_t cupsd = std::atoi(testing::ReadWhole((folder_ / "cups.pid").string()).c_str());
    // An empty or unreadable file gives 0, and a kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(cupsd, 0);
    // The scheduler's socket sits in a short folder of its own, linked from the test's folder.
    const fs::path socket = fs::read_symlink(cups / "sock");
    // Points the CUPS client library at the test's scheduler, so no job can reach a printer of the
    // machine. It must be set before anything is printed.
    setenv("CUPS_SERVER", socket.c_str(), 1);
    OpenGraph("q1.sales.gra", false);
    OpenGraph("other.gra", false);
    // Counts the finished jobs by their PDF files; the difference before and after printing tells
    // how many jobs were made.
    const auto jobs = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(cups / "printed"))
            n += entry.path().extension() == ".pdf" ? 1 : 0;
        return n;
    };
    for (const bool collate : {false, true}) {
        SCOPED_TRACE(collate);
        ui::PrintSettings settings;
        settings.range = 0;
        settings.copies = 2;
        settings.collate = collate;
        settings.destination = "scratch";
        driver_->AnswerPrint(settings);
        const int before = jobs();
        printGraphs(*graphs_);
        // The scheduler hands the job to its backend on its own time.
        for (int i = 0; i < 300 && jobs() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The wait above lasts at most 300 x 100 ms, or 30 seconds. Exactly one new file must
        // appear: two graphs in two copies are one job, not four.
        ASSERT_EQ(jobs(), before + 1);
        // The files are numbered from 1, so the count before plus one is also the new file's name.
        const fs::path job = cups / "printed" / (std::to_string(before + 1) + ".pdf");
        // The backend may still be writing the file it has just made.
        int pages = -1;
        // Tries up to 50 times, about 5 seconds in all. While the file is incomplete PdfPages can
        // give -1, which only leads to another try.
        for (int i = 0; i < 50 && pages != 4; ++i) {
            pages = PdfPages(job.string());
            if (pages != 4) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Two graphs in two copies make four pages whichever way they are collated.
        EXPECT_EQ(pages, 4);
        EXPECT_TRUE(Reads("pdftoppm -r 20 -f 1 -l 1 -png '" + job.string() + "' '" +
                          (folder_ / "queued").string() + "'"));
    }
    // The variable belongs to the whole process and would otherwise send later tests to a
    // scheduler that is gone.
    unsetenv("CUPS_SERVER");
    ::kill(cupsd, SIGTERM);
    // The socket's folder lies outside the test's folder and needs removing by itself. With an
    // error code passed in, a failure here doesn't throw.
    std::error_code ignored;
    fs::remove_all(socket.parent_path(), ignored);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
}  // namespace quorin::chart
