// Printer, metafile and clipboard outputs through the exported routines: the printer's
// subscreens, pages printed to a PDF file, metafile files and frames, the capture of an
// attached page, the clipboard's metafile and PNG, and every failure reported as 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_print_outputs.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_test_util.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/gfx/emf_player.h"
#include "platform/gfx/emf_reader.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"
#include "platform/ui/clipboard.h"

namespace quorin::graph {
namespace {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

// Sizes pass through the exported routines in inches, so 20 * kCm hands over about 7.874, and
// dividing a returned size by kCm gives centimetres again.
constexpr double kCm = 1 / 2.54;  // inches a centimetre

// A file that cannot be opened reads as an empty string, just like an empty one, so callers check
// for emptiness before they compare or index the bytes.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The exit status is dropped and a command that cannot start gives an empty string. Each piece is
// appended as a C string, so this suits text output, not bytes that may contain zeros.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The shell's "command -v" prints the path or name of a program it finds and nothing otherwise, so
// finding the name in its output is the test.
bool Have(const std::string& program) {
    return RunCommand("command -v " + program).find(program) != std::string::npos;
}

// Gives each test a page in the session that SessionTest opened. Window outputs share the single
// id kWindow, so a test that loops must unregister it before the next round registers it again.
class PrintOutputsTest : public SessionTest {
  protected:
    // The base class runs first because creating the page needs its session.
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    }
    void TearDown() override {
        TheDevices().Unregister(kWindow);
        SessionTest::TearDown();
    }

    // A green square filling the page's left half and a red one in its right half's top.
    void DrawSomething() {
        GraPage* p = TheHandles().Pages.Find(page);
        ASSERT_NE(p, nullptr);
        // Drawing goes through the page's current ContentKey, so it works the same whether the
        // page stands alone or is already attached to an output.
        const GraSegment content(p->ContentKey);
        const GraSegment shapes = GraSegment::OpenChild(content, "shapes");
        const Point3 left[] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
        // Coordinates run from -1 to 1 on both axes. Each polygon has a child segment of its own,
        // so the face colour set for one does not reach the other.
        shapes.SetColor("faces", 0x00FF00);
        shapes.InsertPolygon(left);
        const GraSegment red = GraSegment::OpenChild(content, "red");
        const Point3 right[] = {{0.2f, 0.2f, 0}, {0.8f, 0.2f, 0}, {0.8f, 0.8f, 0}, {0.2f, 0.8f, 0}};
        red.SetColor("faces", 0x0000FF);  // the kit's colour values are 0x00BBGGRR
        red.InsertPolygon(right);
    }
    std::string File(const std::string& name) const { return (files_.path() / name).string(); }
    // Callers dereference the result at once, so the handle must name a live output; tests that
    // expect a creation to fail assert a nonzero handle first.
    GraOutput* Output(GraHandle handle) { return TheHandles().Outputs.Find(handle); }
    // Reads the options set on the driver segment itself. The segment has to be opened for the
    // query and closed again, or the kit would be left with it open.
    std::string DriverOptions(GraHandle handle) {
        TheKit().OpenByKey(Output(handle)->DriverKey);
        std::string text = TheKit().ShowLocal(Attribute::driver_options);
        TheKit().Close();
        return text;
    }
    // The callback ignores the pixels because these tests look at files and clipboard data; the
    // window only supplies a reference size.
    std::uint32_t Window(int width, int height) {
        EXPECT_TRUE(TheDevices().RegisterWindow(kWindow, width, height,
                                                [](const std::vector<std::uint8_t>&, int, int) {}));
        return kWindow;
    }
    // A played EMF's picture on white, width x height pixels.
    static std::vector<std::uint8_t> Played(const std::string& bytes, int width, int height) {
        std::string error;
        // Failed expectations do not leave this helper, so a document that cannot be read or a
        // frame that cannot be opened ends in an empty vector. Callers assert that the result is
        // not empty before they index it.
        const auto doc =
            gfx::emf::Document::Read(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error);
        EXPECT_TRUE(doc) << error;
        auto frame = gfx::OpenFrame(width, height, error);
        if (!doc || !frame) return {};
        // The target rectangle is the whole frame, so the picture is stretched to it; pass a width
        // and height in the metafile's own proportions to keep shapes true.
        EXPECT_TRUE(gfx::emf::PlayMetafile(*doc, frame->GetCanvas(),
                                           {0, 0, double(width), double(height)}, error))
            << error;
        return frame->RgbFrame();
    }

    static constexpr std::uint32_t kWindow = 4700;
    GraHandle page = 0;
};

// The subscreen is (left, right, bottom, top) on a page running from -1 to 1. For 4 x 3 cm on 20 x
// 28 cm paper the right edge is -1 + 2 * 4 / 20 = -0.6 and the bottom is 1 - 2 * 3 / 28 =
// 0.785714.
TEST_F(PrintOutputsTest, PrinterSubscreensForATableOfCaptureSizes) {
    struct Case {
        double width_cm, height_cm;
        const char* subscreen;
        double shown_width_cm, shown_height_cm;
    };
    // A size smaller than the paper both ways sits at the top left. Once one side fills the paper
    // the picture is centred: 19.9 of 20 cm gives plus and minus 0.995, and 3 of 28 cm gives plus
    // and minus 0.107143.
    const Case cases[] = {
        {4, 3, "subscreen = (-1,-0.6,0.785714,1)", 4, 3},         // top left
        {19.9, 28, "subscreen = (-0.995,0.995,-1,1)", 19.9, 28},  // fills it: centred
        {40, 3, "subscreen = (-1,1,-0.107143,0.107143)", 20, 3},  // clamped to the page
        {19.7, 27.7, "subscreen = (-1,0.97,-0.978571,1)", 19.7, 27.7},
        {30, 40, "subscreen = (-1,1,-1,1)", 20, 28},
    };
    // The members are the queue, the output file, and the paper's width and height in inches. With
    // neither queue nor file the device still serves as a paper size.
    const GraPrinterDevice printer{nullptr, nullptr, float(20 * kCm), float(28 * kCm)};
    GraHandle output = 0;
    ASSERT_EQ(graCreatePrinter(session, &printer, "", 0, &output), 0);
    float w = 0, h = 0;
    // Before a capture size is set, the whole paper is the capture size.
    ASSERT_EQ(graGetCaptureSize(session, output, &w, &h), 0);
    EXPECT_NEAR(w / kCm, 20, 0.01);
    EXPECT_NEAR(h / kCm, 28, 0.01);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subscreen);
        ASSERT_EQ(
            graSetCaptureSize(session, output, float(c.width_cm * kCm), float(c.height_cm * kCm)),
            0);
        EXPECT_NE(DriverOptions(output).find(c.subscreen), std::string::npos)
            << DriverOptions(output);
        // The size read back is the clamped one, not the one asked for: 30 x 40 cm comes back as
        // 20 x 28.
        ASSERT_EQ(graGetCaptureSize(session, output, &w, &h), 0);
        EXPECT_NEAR(w / kCm, c.shown_width_cm, 0.01);
        EXPECT_NEAR(h / kCm, c.shown_height_cm, 0.01);
    }
    // No document was named: nothing starts, and a page cannot be printed.
    EXPECT_EQ(graCapture(session, output, page), 2);
    // The routine's 2 only says that the device failed; LastDeviceCode tells which step it was.
    EXPECT_EQ(Output(output)->LastDeviceCode, kDevicePageStartFailed);
    EXPECT_EQ(graDeletePrinter(session, output), 0);
}

// Two captures must give one document of two pages. Nothing reaches the disk until deleting the
// printer ends the document, so the file is checked both before and after that call.
TEST_F(PrintOutputsTest, PagesArePrintedToAFileOnePerCapture) {
    const std::string pdf = File("printed.pdf");
    const GraPrinterDevice printer{nullptr, pdf.c_str(), 8.5f, 11};
    GraHandle output = 0;
    ASSERT_EQ(graCreatePrinter(session, &printer, "Graphs", 0, &output), 0);
    ASSERT_EQ(graSetCaptureSize(session, output, 6, 4), 0);
    // Once a page is attached, a capture with page 0 takes the attached one. The shapes are drawn
    // after attaching, which shows that the moved content is still what gets printed.
    ASSERT_EQ(graAttach(session, page, output), 0);
    DrawSomething();
    EXPECT_EQ(graCapture(session, output, 0), 0);
    EXPECT_EQ(graCapture(session, output, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(pdf));  // printed when the document ends
    EXPECT_EQ(graDetach(session, page, output), 0);
    EXPECT_EQ(graDeletePrinter(session, output), 0);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
    // The checks above need no tools; only the page count and the pixels depend on poppler, so the
    // skip stands here and not at the top.
    if (!Have("pdftoppm") || !Have("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
    const std::string info = RunCommand("pdfinfo '" + pdf + "'");
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // "Pages:" is six characters long, and atoi passes over the blanks between it and the number.
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 2);
    // The picture stands at the page's top left, 6 x 4 in: its left half green.
    const std::string ppm = File("page");
    // At 20 pixels an inch the 8.5 x 11 in page becomes 170 x 220, small enough to check single
    // pixels.
    RunCommand("pdftoppm -r 20 -f 1 -l 1 '" + pdf + "' '" + ppm + "'");
    std::string image;
    // pdftoppm adds a page number to the name it is given, so the picture is found by its
    // extension.
    for (const auto& entry : std::filesystem::directory_iterator(files_.path()))
        if (entry.path().extension() == ".ppm") image = Slurp(entry.path());
    ASSERT_FALSE(image.empty());
    // P6 header: "P6\n170 220\n255\n".
    int width = 0, height = 0, max = 0, offset = 0;
    // The %n conversion stores the characters read so far and is not counted, hence 3 and not 4.
    // One whitespace character follows the maximum value, so the pixels start at offset + 1.
    ASSERT_EQ(std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &max, &offset), 3);
    EXPECT_EQ(width, 170);
    EXPECT_EQ(height, 220);
    const auto pixel = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(offset + 1 + (y * width + x) * 3);
        return std::array<int, 3>{static_cast<unsigned char>(image[at]),
                                  static_cast<unsigned char>(image[at + 1]),
                                  static_cast<unsigned char>(image[at + 2])};
    };
    // The 6 x 4 in picture covers 120 x 80 pixels, so column 40 lies left of its middle at 60,
    // while row 150 is well below its last row.
    EXPECT_EQ(pixel(40, 40), (std::array<int, 3>{0, 255, 0}));        // inside the picture
    EXPECT_EQ(pixel(100, 150), (std::array<int, 3>{255, 255, 255}));  // below and right of it
}

// A device failure can show at creation, at capture or at deletion, depending on when the device
// is first really used. Each case deletes its output before the handle variable is used again.
TEST_F(PrintOutputsTest, PrinterFailuresAreReportedAndNothingIsPrintedThatWasNot) {
    // A file in a folder that does not exist: the document cannot start.
    const std::string missing = File("none/printed.pdf");
    const GraPrinterDevice to_missing{nullptr, missing.c_str(), 8.5f, 11};
    GraHandle output = 0;
    // A creation that gives 2 still hands out a live handle, which the caller has to delete; the
    // delete reports 2 as well.
    EXPECT_EQ(graCreatePrinter(session, &to_missing, "Graphs", 0, &output), 2);
    ASSERT_NE(output, 0u);
    EXPECT_EQ(Output(output)->LastDeviceCode, kDeviceStartFailed);
    EXPECT_EQ(graCapture(session, output, page), 2);
    EXPECT_EQ(graDeletePrinter(session, output), 2);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A queue lp refuses: the failure shows when the document ends.
    const GraPrinterDevice queue{"no-such-queue-for-quorin-tests", nullptr, 8.5f, 11};
    // Creation and capture succeed because the pages are only gathered; the queue is not tried
    // before the document ends.
    ASSERT_EQ(graCreatePrinter(session, &queue, "Graphs", 0, &output), 0);
    EXPECT_EQ(graCapture(session, output, page), 0);
    EXPECT_EQ(graDeletePrinter(session, output), 2);

    // A paper of no size and a missing printer.
    const std::string flat_file = File("flat.pdf");
    const GraPrinterDevice flat{nullptr, flat_file.c_str(), 0, 11};
    EXPECT_EQ(graCreatePrinter(session, &flat, "Graphs", 0, &output), 2);
    EXPECT_EQ(graDeletePrinter(session, output), 2);
    // A missing printer is accepted at creation and fails only when a page is to start, so the
    // delete has no failure to report.
    EXPECT_EQ(graCreatePrinter(session, nullptr, "Graphs", 0, &output), 0);
    EXPECT_EQ(graCapture(session, output, page), 2);
    EXPECT_EQ(Output(output)->LastDeviceCode, kDevicePageStartFailed);
    EXPECT_EQ(graDeletePrinter(session, output), 0);
    // Bad arguments give -1, apart from the 2 of a device failure: first a handle that is no
    // session, then no place to put the new handle.
    EXPECT_EQ(graCreatePrinter(session + 99, nullptr, "x", 0, &output), -1);
    EXPECT_EQ(graCreatePrinter(session, nullptr, "x", 0, nullptr), -1);
}

// Captures one page twice in each format, once given by handle and once attached, and requires
// identical files. Format 0 writes a WMF and format 1 an EMF.
TEST_F(PrintOutputsTest, MetafilesOfAPageAndOfTheAttachedPageAreTheSame) {
    DrawSomething();
    for (const short format : {short(0), short(1)}) {
        SCOPED_TRACE(format);
        const std::string given = File(format == 0 ? "given.wmf" : "given.emf");
        const std::string attached = File(format == 0 ? "attached.wmf" : "attached.emf");
        GraHandle first = 0, second = 0;
        // The window is registered while the first output is created; the second one refers to the
        // same window by its id.
        ASSERT_EQ(
            graCreateMetafile(session, Window(192, 96), nullptr, format, given.c_str(), &first), 0);
        ASSERT_EQ(graCreateMetafile(session, kWindow, nullptr, format, attached.c_str(), &second),
                  0);
        float w = 0, h = 0;
        ASSERT_EQ(graGetCaptureSize(session, first, &w, &h), 0);
        EXPECT_NEAR(w, 2, 0.001);  // the window's 192 x 96 pixels at 96 an inch
        EXPECT_NEAR(h, 1, 0.001);
        EXPECT_EQ(graCapture(session, first, page), 0);
        // With no page attached there is nothing to capture.
        EXPECT_EQ(graCapture(session, second, 0), 2);
        EXPECT_EQ(Output(second)->LastDeviceCode, kDeviceNotOneAttached);
        ASSERT_EQ(graAttach(session, page, second), 0);
        EXPECT_EQ(graCapture(session, second, 0), 0);
        const std::string content_name =
            TheKit().FullName(TheHandles().Pages.Find(page)->ContentKey);
        // Attaching moves the page's content below the output's driver segment, where the first
        // attached page is called 0$.
        EXPECT_EQ(content_name, TheKit().FullName(Output(second)->DriverKey) + "/0$");
        EXPECT_EQ(TheKit().Find("?driver/msw/clipboardX"), gfx::kit::kNoKey);
        EXPECT_EQ(graDetach(session, page, second), 0);
        const std::string a = Slurp(given), b = Slurp(attached);
        // Two files that are both missing would compare equal, so the first must hold something
        // before the comparison means anything.
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        if (format == 0) {
            ASSERT_GE(a.size(), 22u);
            // A placeable WMF opens with the key 0x9AC6CDD7, low byte first, and its whole header
            // takes 22 bytes.
            EXPECT_EQ(a.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
        } else {
            const auto rgb = Played(a, 192, 96);
            ASSERT_FALSE(rgb.empty());
            // Pixels are addressed as (row * width + column) * 3 + channel. The drawing keeps its
            // square shape in the 192 x 96 window and so covers columns 48 to 144, with the green
            // half from 48 to 96; column 70 is inside it and column 20 is not.
            EXPECT_EQ(rgb[(48 * 192 + 70) * 3 + 1], 255);  // green on the left
            EXPECT_EQ(rgb[(48 * 192 + 70) * 3], 0);
            // Column 120 of row 25 lies at about (0.5, 0.48) in page coordinates, inside the red
            // square from 0.2 to 0.8.
            EXPECT_EQ(rgb[(25 * 192 + 120) * 3], 255);  // red on the right
            EXPECT_EQ(rgb[(25 * 192 + 120) * 3 + 1], 0);
            EXPECT_EQ(rgb[(48 * 192 + 20) * 3 + 1], 255);  // white beside the square
            EXPECT_EQ(rgb[(48 * 192 + 20) * 3], 255);
        }
        EXPECT_EQ(graDeleteMetafile(session, first), 0);
        EXPECT_EQ(graDeleteMetafile(session, second), 0);
        // The next round registers the same id, so the window goes once both outputs that refer to
        // it are deleted.
        TheDevices().Unregister(kWindow);
    }
}

TEST_F(PrintOutputsTest, MetafileFramesAndFailures) {
    DrawSomething();
    // A printer reference: the frame is the capture size, and the picture fills it.
    const GraPrinterDevice printer{nullptr, nullptr, float(20 * kCm), float(28 * kCm)};
    const std::string emf = File("printer.emf");
    GraHandle output = 0;
    ASSERT_EQ(graCreateMetafile(session, 0, &printer, 1, emf.c_str(), &output), 0);
    ASSERT_EQ(graSetCaptureSize(session, output, float(4 * kCm), float(3 * kCm)), 0);
    EXPECT_NE(DriverOptions(output).find("subscreen = (-1,-0.6"), std::string::npos);
    EXPECT_EQ(graCapture(session, output, page), 0);
    const std::string bytes = Slurp(emf);
    std::string error;
    const auto doc =
        gfx::emf::Document::Read(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error);
    ASSERT_TRUE(doc) << error;
    // An EMF header gives its frame in hundredths of a millimetre, so 4 x 3 cm is 4000 x 3000.
    EXPECT_EQ(doc->Head().frame.right - doc->Head().frame.left, 4000);
    EXPECT_EQ(doc->Head().frame.bottom - doc->Head().frame.top, 3000);
    // 160 x 120 has the frame's 4:3 shape, so playing it distorts nothing; the square drawing
    // covers columns 20 to 140.
    const auto rgb = Played(bytes, 160, 120);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(rgb[(60 * 160 + 40) * 3 + 1], 255);  // green at the left of the frame
    EXPECT_EQ(rgb[(60 * 160 + 40) * 3], 0);
    EXPECT_EQ(rgb[(40 * 160 + 120) * 3], 255);  // red at its right, so the whole picture
    EXPECT_EQ(rgb[(40 * 160 + 120) * 3 + 1], 0);
    EXPECT_EQ(graDeleteMetafile(session, output), 0);

    // A WMF frame of 2540 x 1270 (0.01 mm) has a box of 99 x 49 units.
    const std::string wmf = File("box.wmf");
    ASSERT_EQ(graCreateMetafile(session, 0, &printer, 0, wmf.c_str(), &output), 0);
    // One inch by half an inch is 2540 x 1270 hundredths of a millimetre. At 100 units an inch
    // that spans 100 x 50 units, and the box corner is one less each way.
    ASSERT_EQ(graSetCaptureSize(session, output, 1, 0.5f), 0);
    EXPECT_EQ(graCapture(session, output, page), 0);
    const std::string header = Slurp(wmf).substr(0, 22);
    ASSERT_EQ(header.size(), 22u);
    // WMF words are stored low byte first. Going through unsigned char keeps bytes above 127 from
    // turning negative.
    const auto word = [&](int at) {
        return static_cast<unsigned char>(header[at]) | static_cast<unsigned char>(header[at + 1])
                                                            << 8;
    };
    // In the placeable header the box's right edge is at byte 10, its bottom at 12 and the units
    // per inch at 14.
    EXPECT_EQ(word(10), 99);
    EXPECT_EQ(word(12), 49);
    EXPECT_EQ(word(14), 100);
    EXPECT_EQ(graDeleteMetafile(session, output), 0);

    // Neither reference nor size: no frame to record. A format that is no metafile.
    ASSERT_EQ(graCreateMetafile(session, 0, nullptr, 1, File("none.emf").c_str(), &output), 0);
    // Creation accepts an output with no reference at all; the lack of a frame shows at capture.
    // The unknown format 5 below behaves the same way.
    EXPECT_EQ(graCapture(session, output, page), 2);
    EXPECT_EQ(Output(output)->LastDeviceCode, gfx::kMetafileOpenFailed);
    EXPECT_EQ(graDeleteMetafile(session, output), 0);
    ASSERT_EQ(graCreateMetafile(session, 0, &printer, 5, File("five.emf").c_str(), &output), 0);
    EXPECT_EQ(graCapture(session, output, page), 2);
    EXPECT_EQ(graDeleteMetafile(session, output), 0);

    // A path that cannot be written: 2 at creation and at capture, never success.
    const std::string missing = File("none/out.emf");
    EXPECT_EQ(graCreateMetafile(session, 0, &printer, 1, missing.c_str(), &output), 2);
    EXPECT_EQ(graCapture(session, output, page), 2);
    EXPECT_EQ(Output(output)->LastDeviceCode, gfx::kMetafileFileOpenFailed);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(graDeleteMetafile(session, output), 0);
    // An existing file that cannot be replaced stays whole.
    const std::filesystem::path locked = files_.path() / "locked";
    std::filesystem::create_directory(locked);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // folder loses its write permission.
    std::ofstream(locked / "old.emf") << "old";
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A privileged user can write despite the permission bits, so the case runs only where the
    // folder really refuses.
    if (::access(locked.c_str(), W_OK) != 0) {
        ASSERT_EQ(graCreateMetafile(session, 0, &printer, 1, (locked / "old.emf").c_str(), &output),
                  2);
        EXPECT_EQ(graCapture(session, output, page), 2);
        EXPECT_EQ(Slurp(locked / "old.emf"), "old");
        EXPECT_EQ(graDeleteMetafile(session, output), 0);
    }
    // Write permission comes back whether or not the case ran, since a file in a locked folder
    // cannot be removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// One capture must replace the clipboard's contents with the metafile in its own format and a PNG
// of the window's size.
TEST_F(PrintOutputsTest, TheClipboardHoldsTheMetafileAndAPng) {
    DrawSomething();
    for (const short format : {short(0), short(1)}) {
        SCOPED_TRACE(format);
        // Text placed here first shows that the capture empties the clipboard and does not just
        // add its formats to it.
        ui::TheClipboard().SetText("old");
        GraHandle output = 0;
        ASSERT_EQ(graCreateClipboard(session, 0, Window(192, 96), nullptr, format, &output), 0);
        EXPECT_EQ(graCapture(session, output, page), 0);
        EXPECT_FALSE(ui::TheClipboard().HasFormat(ui::ClipText));
        const int kind = format == 0 ? ui::ClipMetafile : ui::ClipEnhancedMetafile;
        const std::string metafile = ui::TheClipboard().GetData(kind);
        const auto* clipboard = dynamic_cast<GraMetafileOutput*>(Output(output));
        ASSERT_NE(clipboard, nullptr);
        const auto& last = clipboard->Device().LastMetafile();
        // The clipboard must hold exactly the bytes the output's device kept. They are reached by
        // reference, so they are compared before the output is deleted.
        EXPECT_EQ(metafile, std::string(last.begin(), last.end()));
        const std::string png = ui::TheClipboard().GetData(ui::ClipPng);
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // PNG numbers are stored high byte first. After the 8-byte signature and the first chunk's
        // length and type, the width stands at byte 16 and the height at 20, hence the 24 bytes
        // asked for above.
        const auto be32 = [&](int at) {
            return static_cast<unsigned char>(png[at]) << 24 |
                   static_cast<unsigned char>(png[at + 1]) << 16 |
                   static_cast<unsigned char>(png[at + 2]) << 8 |
                   static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), 192);
        EXPECT_EQ(be32(20), 96);
        if (format == 1) {
            const auto rgb = Played(metafile, 192, 96);
            ASSERT_FALSE(rgb.empty());
            EXPECT_EQ(rgb[(48 * 192 + 70) * 3 + 1], 255);
        }
        EXPECT_EQ(graDeleteClipboard(session, output), 0);
        TheDevices().Unregister(kWindow);
    }
    // The clipboard is shared by the whole process, so nothing is left in it for other tests to
    // find.
    ui::TheClipboard().Clear();
}

}  // namespace
}  // namespace quorin::graph
