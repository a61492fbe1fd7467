/*
 * Drives the exported plotting routines as a caller would and checks their return codes, the kit
 * segments behind their handles and the files or window pixels they produce. A typical test
 * creates a page, draws into its content segment, creates an output, attaches the page, captures
 * with page 0, and then detaches and deletes. Attaching moves the content from the include library
 * to the output's driver segment, and detaching moves it back, which the tests follow through
 * segment names. Across the tests 0 is success, -1 a refused handle or argument, 1 a refused
 * creation or unknown code, and 2 a device failure that can still leave a live handle.
 */
#include "graph/renderer/frame/plotcore.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_test_util.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheDevices;
using gfx::kit::TheKit;

// Output of a program run with its arguments (no shell); empty when it cannot run.
std::string RunCommand(const std::string& command) {
    std::string out;
    // The line is run by way of popen, so pipes and quoted paths work in it; the exit status is
    // not passed on.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// An empty answer means the tool is not there, and the tests that need it skip or leave out that
// part.
bool Have(const std::string& program) {
    return RunCommand("command -v " + program).find(program) != std::string::npos;
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Draws a line and a polygon into a page's content.
void DrawSomething(GraHandle page) {
    GraPage* p = TheHandles().Pages.Find(page);
    ASSERT_NE(p, nullptr);
    // The key is looked up at the time of drawing, so the shapes land in the content wherever
    // attaching has put it.
    const GraSegment content(p->ContentKey);
    const GraSegment lines = GraSegment::OpenChild(content, "lines");
    // Colours are 0x00BBGGRR: the line is red and the triangle below is filled with blue.
    lines.SetColor("lines", 0x0000FF);
    lines.InsertLine({-0.8f, -0.8f, 0}, {0.8f, 0.8f, 0});
    const Point3 triangle[] = {{-0.5f, 0.5f, 0}, {0, 0.9f, 0}, {0.5f, 0.5f, 0}};
    lines.SetColor("faces", 0xFF0000);
    lines.InsertPolygon(triangle);
}

// Codes 1 to 20 have a text and give 0; anything else gives 1 and the general text. Codes 5 and 13
// share one wording, as do 15 and 20.
TEST(GraErrorMessage, EveryCodeAndTheSixteenBitExtremes) {
    const std::string general = "General error";
    struct Case {
        short code;
        const char* text;
    };
    const Case texts[] = {
        {1, "Out of memory"},
        {2, "Device failure"},
        {3, "Cannot write options"},
        {4, "Cannot open graph file"},
        {5, "Cannot read graph file"},
        {6, "File does not contain an QUORIN graph"},
        {7, "File contains an unsupported QUORIN graph format"},
        {8, "File contains an invalid QUORIN graph"},
        {9, "File contains an QUORIN graph that uses an unsupported feature"},
        {10, "File contains an QUORIN graph that exceeds supported limits"},
        {11, "Cannot read graph file due to insufficient memory"},
        {12, "An I/O error occurred while reading graph file"},
        {13, "Cannot read graph file"},
        {14, "Cannot retrieve QUORIN data required for graph"},
        {15, "Cannot draw graph"},
        {16, "Graph has an axis with log scale but no positive data on it"},
        {17, "All series have only missing data in range"},
        {18, "Graph has an axis with log scale but custom high and/or low is not positive"},
        {19, "Graph has an axis with equal custom high and low values"},
        {20, "Cannot draw graph"},
    };
    for (const Case& c : texts) {
        // The routine may fill 76 bytes. The buffer has 80, filled with Z, so a write past the
        // limit shows at index 76, and a length below 76 leaves room for the closing zero.
        char text[80];
        std::memset(text, 'Z', sizeof text);
        EXPECT_EQ(graGetErrorMessage(c.code, text), 0) << c.code;
        EXPECT_STREQ(text, c.text);
        EXPECT_LT(std::strlen(text), 76u);
        EXPECT_EQ(text[76], 'Z');  // nothing beyond the 76 bytes
    }
    // Tries the values just outside the range as well as the smallest and largest short, where a
    // careless index into a table would go wrong.
    for (const short code :
         {short(-2), short(-1), short(0), short(21), short(22), short(-32768), short(32767)}) {
        char text[80] = {};
        EXPECT_EQ(graGetErrorMessage(code, text), 1) << code;
        EXPECT_EQ(text, general);
    }
}

// Adds windows whose painted pixels the tests can inspect, plus paths in the test's own folder.
// One frame is kept for all windows of a test, so it holds whichever was painted last.
class PlotCoreTest : public SessionTest {
  protected:
    // The window callbacks hold a pointer to this fixture, so they are unregistered before it is
    // torn down.
    void TearDown() override {
        for (const auto id : windows_)
            TheDevices().Unregister(id);
        SessionTest::TearDown();
    }
    std::uint32_t Window(int width, int height) {
        // Ids count up from 4000 by the number of windows so far, so two windows of one test
        // differ: 4000, then 4001.
        const std::uint32_t id = 4000 + static_cast<std::uint32_t>(windows_.size());
        EXPECT_TRUE(TheDevices().RegisterWindow(
            id, width, height, [this](const std::vector<std::uint8_t>& rgb, int w, int h) {
                frame = rgb;
                frame_width = w;
                frame_height = h;
            }));
        windows_.push_back(id);
        return id;
    }
    std::string File(const std::string& name) const { return (files_.path() / name).string(); }

    // The last painted picture, three bytes a pixel in rows from the callback; empty until a
    // window has been painted.
    std::vector<std::uint8_t> frame;
    int frame_width = 0;
    int frame_height = 0;

  private:
    std::vector<std::uint32_t> windows_;
};

// Handles share one number space but not one kind, so a routine must refuse a live handle of the
// wrong kind just as it refuses a dead one, and leave its result arguments alone.
TEST_F(PlotCoreTest, DeadAndWrongKindHandlesAreRefusedWithoutEffect) {
    GraHandle page = 0, file = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    ASSERT_EQ(graCreateFile(session, 2, File("a.ps").c_str(), &file), 0);
    const GraHandle dead_page = page + 1, never = 0x7FFFFFFF;
    float w = -1, h = -1;
    // Pages where outputs belong, outputs where pages belong, nothing at all.
    EXPECT_EQ(graRefresh(session, page, 1), -1);
    EXPECT_EQ(graRefresh(session, file, 1), -1);  // a file is no view
    EXPECT_EQ(graResize(session, never), -1);
    EXPECT_EQ(graAttach(session, file, page), -1);
    EXPECT_EQ(graAttach(session, dead_page, file), -1);
    EXPECT_EQ(graAttachView(session, page, file, 0), -1);
    EXPECT_EQ(graIsViewAttached(session, page, file), -1);
    EXPECT_EQ(graIsAnyViewAttached(session, file), -1);
    EXPECT_EQ(graGetCaptureSize(session, page, &w, &h), -1);
    // The width still holds the -1 it was given, so the refused call wrote nothing.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(graCapture(session, file, file), -1);
    EXPECT_EQ(graCapture(session, page, 0), -1);
    // The page variable doubles as the result argument here; a call that wrongly succeeded would
    // overwrite it and upset the checks that follow.
    EXPECT_EQ(graCreateView(session, file, 1, 0, &page), -1);
    EXPECT_EQ(graGetOptions(page, nullptr), -1);
    // An unlikely starting value makes a stray write by the refused creation visible.
    GraHandle out = 12345;
    EXPECT_EQ(graCreatePage(page, 0, &out), -1);  // a page is no session
    EXPECT_EQ(out, 12345u);
    EXPECT_EQ(graCreatePage(session, 0, nullptr), -1);
    // Deletes give 0 and leave what the handle does not name.
    EXPECT_EQ(graDeletePage(session, file), 0);
    EXPECT_EQ(graDeleteView(session, page), 0);
    EXPECT_EQ(graDeleteFile(session, 0), 0);
    EXPECT_EQ(graDeletePrinter(session, never), 0);
    // Attaching works only if the deletes of the wrong kind above removed neither the page nor the
    // file.
    EXPECT_EQ(graAttach(session, page, file), 0);  // both still live
    EXPECT_EQ(graDetach(session, page, file), 0);
    // Once deleted, a handle is dead for good.
    EXPECT_EQ(graDeletePage(session, page), 0);
    EXPECT_EQ(graAttach(session, page, file), -1);
    // The delete routines for outputs are interchangeable, so this one really frees the file, and
    // the capture after it finds a dead handle.
    EXPECT_EQ(graDeleteClipboard(session, file), 0);  // any delete frees any output
    EXPECT_EQ(graCapture(session, file, 0), -1);
    EXPECT_EQ(graEnd(never), 0);
    EXPECT_EQ(graReadPage(session, 1, 2, 3), -1);
}

// The rectangle runs from (1, 10) to (3, 20), so its middle is (2, 15). Positions 0 to 2 lie along
// y = 10, 3 and 4 are the middles of the sides, 5 to 7 lie along y = 20 and 8 is the centre.
TEST_F(PlotCoreTest, LocationPointsOfARectangle) {
    const float rect[4] = {1, 10, 3, 20};
    const float expected[9][2] = {{1, 10}, {2, 10}, {3, 10}, {1, 15}, {3, 15},
                                  {1, 20}, {2, 20}, {3, 20}, {2, 15}};
    for (short position = 0; position <= 9; ++position) {
        float x = -7, y = -7;
        EXPECT_EQ(graGetLocationPoint(session, rect, position, &x, &y), 0);
        // Position 9 names no point: the call still gives 0 but leaves both coordinates as they
        // were.
        if (position == 9) {
            EXPECT_EQ(x, -7);
            EXPECT_EQ(y, -7);
        } else {
            EXPECT_EQ(x, expected[position][0]) << position;
            EXPECT_EQ(y, expected[position][1]) << position;
        }
    }
}

// Result 1 means the kind is refused and no handle is made. Result 2 means the device failed, yet
// the output exists and has to be deleted.
TEST_F(PlotCoreTest, FileKindsAndTheirDevices) {
    struct Case {
        short kind;
        short result;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {8, 1}, {-1, 1}, {2, 0},
                          {3, 0}, {4, 2}, {5, 2}, {6, 0},  {7, 0}};
    for (const Case& c : cases) {
        GraHandle file = 0;
        const std::string path = File("kind" + std::to_string(c.kind));
        EXPECT_EQ(graCreateFile(session, c.kind, path.c_str(), &file), c.result) << c.kind;
        if (c.result == 1) {
            EXPECT_EQ(file, 0u);
        } else {
            EXPECT_NE(file, 0u);
        }
        // After a refusal the handle is still 0, which the delete accepts, so no separate branch
        // is needed.
        graDeleteFile(session, file);
    }
    // Two outputs on one driver segment would draw over each other: the second is refused.
    GraHandle first = 0, second = 0;
    EXPECT_EQ(graCreateFile(session, 2, File("same.ps").c_str(), &first), 0);
    EXPECT_EQ(graCreateFile(session, 2, File("same.ps").c_str(), &second), 1);
    EXPECT_EQ(graCreateJPEGFile(session, File("a.jpg").c_str(), 1, 1, 80, &second), 0);
    GraHandle third = 0;
    // The two JPEG paths differ and the second output is refused all the same: a JPEG's path does
    // not give it a driver segment of its own.
    EXPECT_EQ(graCreateJPEGFile(session, File("b.jpg").c_str(), 1, 1, 80, &third), 1);
    EXPECT_EQ(third, 0u);
    graDeleteFile(session, first);
    graDeleteFile(session, second);
}

// Views and files draw on one counter. The first view takes 0, the file takes 1 although its
// segment is named by its path, and so the next view is window2.
TEST_F(PlotCoreTest, DriverSegmentsAreNumberedAndFileOutputsTakeANumber) {
    GraHandle page = 0, a = 0, file = 0, b = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    const std::uint32_t window = Window(96, 96);
    ASSERT_EQ(graCreateView(session, page, window, 0, &a), 0);
    ASSERT_EQ(graCreateFile(session, 2, File("x.ps").c_str(), &file), 0);
    ASSERT_EQ(graCreateView(session, page, window, 0, &b), 0);
    EXPECT_EQ(TheKit().FullName(TheHandles().Outputs.Find(a)->DriverKey), "/driver/msw/window0");
    EXPECT_EQ(TheKit().FullName(TheHandles().Outputs.Find(file)->DriverKey),
              "/driver/postscript/'" + File("x.ps") + "'");
    EXPECT_EQ(TheKit().FullName(TheHandles().Outputs.Find(b)->DriverKey), "/driver/msw/window2");
    // A window nobody registered is a device failure, and still a view to delete.
    GraHandle lost = 0;
    EXPECT_EQ(graCreateView(session, page, 999999, 0, &lost), 2);
    EXPECT_NE(lost, 0u);
    EXPECT_EQ(graRefresh(session, lost, 1), 2);
    // The list mixes views and a file; graDeleteView may be used for each because an output delete
    // frees any output.
    for (const GraHandle o : {a, file, b, lost})
        graDeleteView(session, o);
    graDeletePage(session, page);
}

// Follows a page's content through attach and detach. A view shows a page by including it until
// the page is attached; then the include goes and the content itself moves under the window's
// segment.
TEST_F(PlotCoreTest, ViewAttachDetachLeavesOneIncludeAgain) {
    GraHandle page = 0, other = 0, view = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    ASSERT_EQ(graCreatePage(session, 0, &other), 0);
    ASSERT_EQ(graCreateView(session, page, Window(200, 100), 0, &view), 0);
    // The cast relies on the handle having come from graCreateView. Both pointers are used to the
    // end of the test, so neither object may be deleted before then.
    auto* v = static_cast<GraView*>(TheHandles().Outputs.Find(view));
    GraPage* p = TheHandles().Pages.Find(page);
    ASSERT_EQ(v->Includes.size(), 1u);
    EXPECT_EQ(graIsViewAttached(session, page, view), 0);
    EXPECT_EQ(graAttachView(session, page, view, 0), 0);
    EXPECT_EQ(v->Includes.size(), 0u);
    // The first page attached to the window becomes 0$, and the other page, attached later,
    // becomes 1$.
    EXPECT_EQ(TheKit().FullName(p->ContentKey), "/driver/msw/window0/0$");
    EXPECT_EQ(graIsViewAttached(session, page, view), 1);
    EXPECT_EQ(graIsAnyViewAttached(session, page), 1);
    EXPECT_EQ(graAttachView(session, page, view, 0), -1);  // already attached
    EXPECT_EQ(graAttach(session, other, view), 0);
    EXPECT_EQ(TheKit().FullName(TheHandles().Pages.Find(other)->ContentKey),
              "/driver/msw/window0/1$");
    EXPECT_EQ(graDetach(session, other, view), 0);
    EXPECT_EQ(graDetachView(session, page, view, 0), 0);
    EXPECT_EQ(graDetachView(session, page, view, 0), -1);  // not attached
    EXPECT_EQ(v->Includes.size(), 2u);  // its own page and the other, included on detach
    EXPECT_EQ(v->Attached, 0);
    EXPECT_EQ(v->AttachCount, 0);
    // The content is back at its own place in the include library, so the page can be attached
    // again.
    EXPECT_EQ(TheKit().FullName(p->ContentKey), "/include library/page0/$");
    EXPECT_EQ(graIsAnyViewAttached(session, page), 0);
    // The window shows the page: a drawn line and polygon reach the callback.
    DrawSomething(page);
    EXPECT_EQ(graRefresh(session, view, 1), 0);
    // The sizes are asserted before the loop reads pixels, since a window that was not painted
    // leaves the frame empty.
    ASSERT_EQ(frame_width, 200);
    ASSERT_EQ(frame.size(), 200u * 100 * 3);
    // Counts pixels whose red and green differ. White and pure blue do not, so the red line has to
    // supply them rather than the triangle's fill; it spans about 80 rows of the 100-pixel square.
    int coloured = 0;
    for (std::size_t i = 0; i < frame.size(); i += 3)
        coloured += frame[i] != frame[i + 1];
    EXPECT_GT(coloured, 50);
    float w = 0, h = 0;
    EXPECT_EQ(graGetCaptureSize(session, view, &w, &h), 0);
    // 200 pixels at 96 an inch are turned into centimetres and back with the rounded factor
    // 0.3937, so the result is a hair under 2.0833 in.
    EXPECT_NEAR(w, 200 / 96.0 * 2.54 * 0.3937, 1e-4);
    EXPECT_NEAR(h, 100 / 96.0 * 2.54 * 0.3937, 1e-4);
    EXPECT_EQ(graSetCaptureSize(session, view, 1, 1), -1);  // views have no capture size
    EXPECT_EQ(graDeleteView(session, view), 0);
    EXPECT_EQ(graDeletePage(session, page), 0);
    EXPECT_EQ(graDeletePage(session, other), 0);
}

// Deleting an output that still has a page attached must not take the page's content with it: the
// content goes back to the include library with its drawn children.
TEST_F(PlotCoreTest, DeletingAnOutputGivesItsAttachedPagesBack) {
    GraHandle page = 0, file = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    ASSERT_EQ(graCreateFile(session, 2, File("p.ps").c_str(), &file), 0);
    DrawSomething(page);
    ASSERT_EQ(graAttach(session, page, file), 0);
    EXPECT_EQ(graDeleteFile(session, file), 0);
    GraPage* p = TheHandles().Pages.Find(page);
    EXPECT_EQ(p->Attached, 0);
    EXPECT_EQ(TheKit().FullName(p->ContentKey), "/include library/page0/$");
    EXPECT_FALSE(TheKit().FindSegment(p->ContentKey)->children.empty());
    graDeletePage(session, page);
}

// An editable page carries an overlay, a second page of its own. Attaching and detaching with the
// last argument set to 1 moves both together.
TEST_F(PlotCoreTest, EditablePagesAttachWithTheirOverlay) {
    GraHandle page = 0, plain = 0, view = 0, next = 0;
    ASSERT_EQ(graCreatePage(session, 1, &page), 0);
    ASSERT_EQ(graCreatePage(session, 0, &plain), 0);
    ASSERT_EQ(graCreatePage(session, 0, &next), 0);
    // An editable page takes two numbers: the plain pages are page2 and page3.
    EXPECT_EQ(TheKit().FullName(TheHandles().Pages.Find(next)->PageKey), "/include library/page3");
    // An editable view of a plain page is refused, as that page has no overlay to show.
    EXPECT_EQ(graCreateView(session, plain, Window(50, 50), 1, &view), -1);
    ASSERT_EQ(graCreateView(session, page, Window(50, 50), 1, &view), 0);
    // One include is for the page and one for its overlay.
    EXPECT_EQ(static_cast<GraView*>(TheHandles().Outputs.Find(view))->Includes.size(), 2u);
    EXPECT_EQ(graAttachView(session, page, view, 1), 0);
    GraPage* p = TheHandles().Pages.Find(page);
    // The page takes 0$ and its overlay 1$. The name window0 also shows that the refused view used
    // up no number.
    EXPECT_EQ(TheKit().FullName(p->Overlay()->ContentKey), "/driver/msw/window0/1$");
    EXPECT_EQ(graDetachView(session, page, view, 1), 0);
    EXPECT_EQ(TheKit().FullName(p->Overlay()->ContentKey), "/include library/page1/$");
    graDeleteView(session, view);
    for (const GraHandle pg : {page, plain, next})
        graDeletePage(session, pg);
}

// A size in inches becomes pixels at 72 an inch: 2.5 x 1.5 gives 180 x 108, and 0.02 gives 1.44,
// which is cut to 1.
TEST_F(PlotCoreTest, JpegPicturesAreWrittenAtTheirPixelSize) {
    if (!Have("djpeg")) GTEST_SKIP() << "djpeg is not installed";
    struct Case {
        float width, height;
        int pixels_wide, pixels_high;
    };
    const Case cases[] = {
        {2.5f, 1.5f, 180, 108}, {1, 1, 72, 72}, {0.02f, 0.5f, 1, 36}, {6, 4, 432, 288}};
    GraHandle page = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    DrawSomething(page);
    for (const Case& c : cases) {
        // The pixel width differs from case to case, so each one has its own file and none can be
        // mistaken for an earlier result.
        const std::string path = File("p" + std::to_string(c.pixels_wide) + ".jpg");
        GraHandle jpeg = 0;
        ASSERT_EQ(graCreateJPEGFile(session, path.c_str(), c.width, c.height, 90, &jpeg), 0);
        auto* j = static_cast<GraJpegFile*>(TheHandles().Outputs.Find(jpeg));
        EXPECT_EQ(j->Width, c.pixels_wide);
        EXPECT_EQ(j->Height, c.pixels_high);
        // A capture of a given page renders and writes nothing.
        EXPECT_EQ(graCapture(session, jpeg, page), 0);
        // Only an attached page is written; the given one leaves no file, although the call
        // reports success.
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_EQ(graAttach(session, page, jpeg), 0);
        EXPECT_EQ(graCapture(session, jpeg, 0), 0);
        // Decoding to PNM puts the size in plain text at the front. A header of "P6", "180 108"
        // and "255" takes 15 bytes, so 20 are enough.
        const std::string header = RunCommand("djpeg -pnm '" + path + "' | head -c 20");
        EXPECT_NE(header.find(std::to_string(c.pixels_wide) + " " + std::to_string(c.pixels_high)),
                  std::string::npos)
            << header;
        // A second capture draws and writes again from the buffer the output kept.
        std::filesystem::remove(path);
        // The file was removed just before, so its return proves that this capture wrote it.
        EXPECT_EQ(graCapture(session, jpeg, 0), 0);
        EXPECT_TRUE(std::filesystem::exists(path));
        ASSERT_EQ(graDetach(session, page, jpeg), 0);
        graDeleteFile(session, jpeg);
    }
    // Kind 6 is a 400 x 400 picture.
    GraHandle kind6 = 0;
    ASSERT_EQ(graCreateFile(session, 6, File("k6.jpg").c_str(), &kind6), 0);
    ASSERT_EQ(graAttach(session, page, kind6), 0);
    EXPECT_EQ(graCapture(session, kind6, 0), 0);
    EXPECT_NE(RunCommand("djpeg -pnm '" + File("k6.jpg") + "' | head -c 20").find("400 400"),
              std::string::npos);
    graDetach(session, page, kind6);
    graDeleteFile(session, kind6);
    graDeletePage(session, page);
}

// Covers values that are no size, sides under one pixel (0.01 in is 0.72 pixels) and sides that
// are too long, on either axis.
TEST_F(PlotCoreTest, SizesThatMakeNoPictureAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Not-a-number fails every ordinary comparison, so a check written as "too small or too large"
    // would let it through; it is tried along with both infinities.
    for (const float side : {nan, inf, -inf, -1.0f, 0.0f, 0.01f, 456.0f, 1e30f}) {
        GraHandle jpeg = 0;
        EXPECT_EQ(graCreateJPEGFile(session, File("bad.jpg").c_str(), side, 1, 80, &jpeg), 1)
            << side;
        EXPECT_EQ(graCreateJPEGFile(session, File("bad.jpg").c_str(), 1, side, 80, &jpeg), 1)
            << side;
        EXPECT_EQ(jpeg, 0u);
    }
    // Both sides within bounds but the whole too large for one picture.
    GraHandle jpeg = 0;
    // 450 in is 32400 pixels, and a square of that side holds more than a thousand million of
    // them.
    EXPECT_EQ(graCreateJPEGFile(session, File("big.jpg").c_str(), 450, 450, 80, &jpeg), 1);
    GraHandle ps = 0;
    ASSERT_EQ(graCreateFile(session, 2, File("c.ps").c_str(), &ps), 0);
    // A refused capture size gives 2 and must not disturb the size already set, which is read back
    // below.
    for (const float side : {nan, inf, -2.0f, 0.0f, 0.001f, 500.0f})
        EXPECT_EQ(graSetCaptureSize(session, ps, side, 3), 2) << side;
    float w = 0, h = 0;
    EXPECT_EQ(graGetCaptureSize(session, ps, &w, &h), 0);
    // The default width is 21.59 cm less 2.6 cm, that is 18.99 cm or about 7.476 in with the
    // factor 0.3937.
    EXPECT_NEAR(w, 21.59 * 0.3937 - 2.6 * 0.3937, 1e-3);  // still the default page
    EXPECT_EQ(graSetCaptureSize(session, ps, 5, 3), 0);
    EXPECT_EQ(graGetCaptureSize(session, ps, &w, &h), 0);
    // The size is kept by way of centimetres, so 5 in comes back as 5 * 2.54 * 0.3937, just short
    // of 5.
    EXPECT_NEAR(w, 5 * 2.54 * 0.3937, 1e-4);
    EXPECT_NEAR(h, 3 * 2.54 * 0.3937, 1e-4);
    graDeleteFile(session, ps);
}

// Has Ghostscript turn the captured file into a PNG. A file it cannot interpret gives no usable
// picture, which the existence and size checks then show.
TEST_F(PlotCoreTest, PostScriptIsRenderedByGhostscript) {
    if (!Have("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    GraHandle page = 0, ps = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    DrawSomething(page);
    const std::string path = File("page.ps");
    ASSERT_EQ(graCreateFile(session, 2, path.c_str(), &ps), 0);
    // The size is set before the capture, which writes the page in the size that stands at that
    // moment.
    ASSERT_EQ(graSetCaptureSize(session, ps, 4, 3), 0);
    ASSERT_EQ(graAttach(session, page, ps), 0);
    ASSERT_EQ(graCapture(session, ps, 0), 0);
    const std::string png = File("page.png");
    RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r50 -sOutputFile='" + png + "' '" +
               path + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    graDetach(session, page, ps);
    graDeleteFile(session, ps);
    graDeletePage(session, page);
}

TEST_F(PlotCoreTest, HpglFilesHoldThePlotterProgram) {
    GraHandle page = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    DrawSomething(page);
    for (const short kind : {short(3), short(7)}) {
        const std::string path = File("page" + std::to_string(kind) + ".hpgl");
        GraHandle plotter = 0;
        ASSERT_EQ(graCreateFile(session, kind, path.c_str(), &plotter), 0);
        ASSERT_EQ(graAttach(session, page, plotter), 0);
        ASSERT_EQ(graCapture(session, plotter, 0), 0);
        const std::string program = Slurp(path);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the program begins with IN.
        EXPECT_EQ(program.rfind("IN;", 0), 0u) << program;
        EXPECT_NE(program.find("SP2;"), std::string::npos);  // the red line's pen
        EXPECT_NE(program.find("PM0;"), std::string::npos);  // the filled triangle
        EXPECT_NE(program.find("SP0;"), std::string::npos);
        // The outside plotter viewer is an extra: without it the instruction checks above still
        // count, so the test is not skipped.
        if (Have("hp2xx")) {
            const std::string out = File("page.png");
            RunCommand("hp2xx -q -m png -f '" + out + "' '" + path + "' 2>&1");
            EXPECT_TRUE(std::filesystem::exists(out));
        }
        ASSERT_EQ(graDetach(session, page, plotter), 0);
        graDeleteFile(session, plotter);
    }
    graDeletePage(session, page);
}

// An output that cannot write its file reports 2 but remains a proper output: it can be attached,
// captured again, detached and deleted.
TEST_F(PlotCoreTest, FilesThatCannotBeWrittenAreDeviceFailures) {
    GraHandle page = 0;
    ASSERT_EQ(graCreatePage(session, 0, &page), 0);
    DrawSomething(page);
    // A folder that is not there: 2 at creation and at capture, and no file.
    for (const short kind : {short(2), short(3), short(6)}) {
        const std::string path = File("missing/out" + std::to_string(kind));
        GraHandle file = 0;
        EXPECT_EQ(graCreateFile(session, kind, path.c_str(), &file), 2) << kind;
        // A nonzero handle is required before going on, because the later calls depend on the
        // output existing in spite of the 2.
        ASSERT_NE(file, 0u);
        ASSERT_EQ(graAttach(session, page, file), 0) << kind;
        EXPECT_EQ(graCapture(session, file, 0), 2) << kind;
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_EQ(graDetach(session, page, file), 2);  // the failure stands until drawn again
        graDeleteFile(session, file);
    }
    GraHandle jpeg = 0;
    EXPECT_EQ(graCreateJPEGFile(session, File("missing/x.jpg").c_str(), 1, 1, 80, &jpeg), 2);
    graAttach(session, page, jpeg);
    EXPECT_EQ(graCapture(session, jpeg, 0), 2);
    graDetach(session, page, jpeg);
    graDeleteFile(session, jpeg);
    // A folder that may not be written: the old file stays whole.
    if (geteuid() != 0) {
        const auto locked = files_.path() / "locked";
        std::filesystem::create_directories(locked);
        const std::string path = (locked / "old.ps").string();
        // The unnamed stream closes at the end of the statement, so the old text is complete
        // before the folder is locked.
        std::ofstream(path) << "old";
        std::filesystem::permissions(
            locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        GraHandle ps = 0;
        EXPECT_EQ(graCreateFile(session, 2, path.c_str(), &ps), 2);
        graAttach(session, page, ps);
        EXPECT_EQ(graCapture(session, ps, 0), 2);
        // The failed capture has to leave the earlier contents untouched, neither emptied nor half
        // written.
        EXPECT_EQ(Slurp(path), "old");
        graDetach(session, page, ps);
        graDeleteFile(session, ps);
        // Without write permission on the folder the file inside could not be removed afterwards.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    }
    graDeletePage(session, page);
}

// The slots run from 0 to 6. Outside them the call gives -1, and the Q and the 9 set beforehand
// show that neither result was written.
TEST_F(PlotCoreTest, FontMappingSlots) {
    char name[64];
    std::memset(name, 'Q', sizeof name);
    short is_default = 9;
    for (const short slot : {short(7), short(-1), short(32767)}) {
        EXPECT_EQ(graGetFontMapping(session, slot, name, &is_default), -1);
        EXPECT_EQ(name[0], 'Q');
        EXPECT_EQ(is_default, 9);
    }
    EXPECT_EQ(graGetFontMapping(session, 2, name, &is_default), 0);
    EXPECT_STREQ(name, "Times New Roman");
}

// Loads the shared library and looks the routines up by name, as a caller without the headers
// does. A routine that lost its C linkage would have a mangled name and not be found.
TEST(PlotCoreLibrary, ExportsAreCalledByTheirPlainNames) {
    // RTLD_NOW resolves the library's function references at once, so a missing one fails here,
    // and RTLD_LOCAL keeps its symbols from being offered to libraries loaded later.
    void* library = dlopen(QUORIN_PLOTCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Begin = short (*)(GraHandle*);
    using End = short (*)(GraHandle);
    using Message = short (*)(short, char*);
    using CreatePage = short (*)(GraHandle, short, GraHandle*);
    using DeletePage = short (*)(GraHandle, GraHandle);
    const auto begin = reinterpret_cast<Begin>(dlsym(library, "graBegin"));
    const auto end = reinterpret_cast<End>(dlsym(library, "graEnd"));
    const auto message = reinterpret_cast<Message>(dlsym(library, "graGetErrorMessage"));
    const auto create = reinterpret_cast<CreatePage>(dlsym(library, "graCreatePage"));
    const auto remove = reinterpret_cast<DeletePage>(dlsym(library, "graDeletePage"));
    ASSERT_TRUE(begin && end && message && create && remove);
    // These routines are only looked up, not called; the five above are called through their
    // pointers.
    for (const char* name : {"graCreateSpec",
                             "graDeleteSpec",
                             "graGetSize",
                             "graCreateData",
                             "graDeleteData",
                             "graNeed",
                             "graSatisfy",
                             "graGetSatisfyMessage",
                             "graRead",
                             "graBatchRead",
                             "graCreatePageSpec",
                             "graDeletePageSpec",
                             "graBatchReadPage",
                             "graCreatePageData",
                             "graDeletePageData",
                             "graNeedPage",
                             "graSatisfyPage",
                             "graCreateLocator",
                             "graDeleteLocator",
                             "graDraw",
                             "graGetDataLocation",
                             "graDrawPage"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    char text[80] = {};
    EXPECT_EQ(message(2, text), 0);
    EXPECT_STREQ(text, "Device failure");
    const char* old = getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointer is only tested for null.
    const std::string previous = old ? old : "";
    ScratchFolder config;
    // The session is begun with the configuration folder pointing at a scratch folder, which keeps
    // it away from the user's own settings.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    GraHandle session = 0, page = 0;
    ASSERT_EQ(begin(&session), 0);
    EXPECT_EQ(create(session, 1, &page), 0);
    EXPECT_EQ(remove(session, page), 0);
    EXPECT_EQ(end(session), 0);
    // A variable that was unset is removed again, not left behind as an empty one.
    if (old)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // The library is closed only after its session has ended, and no pointer taken from it is used
    // past this line.
    dlclose(library);
}

// Sessions share one kit and one set of handle tables. Ending one session must leave the others'
// pages alone, and only the last end clears what remains.
TEST(GraSessions, TheKitStaysUntilTheLastSessionEnds) {
    GraHandle a = 0, b = 0, page = 0;
    ASSERT_EQ(graBegin(&a), 0);
    ASSERT_EQ(graBegin(&b), 0);
    EXPECT_NE(a, b);
    ASSERT_EQ(graCreatePage(b, 0, &page), 0);
    // The key is copied out so that the segment can be looked up in the kit later without going
    // through the page.
    const Key content = TheHandles().Pages.Find(page)->ContentKey;
    EXPECT_EQ(graEnd(a), 0);
    EXPECT_NE(TheKit().FindSegment(content), nullptr);  // the other caller's page survives
    EXPECT_EQ(graEnd(a), 0);                            // ended already: nothing happens
    // A second session of the same caller numbers its pages past the ones in use.
    GraHandle c = 0, second = 0;
    ASSERT_EQ(graBegin(&c), 0);
    ASSERT_EQ(graCreatePage(c, 0, &second), 0);
    // Page numbers are not counted per session: page0 is still held by the session b, so the new
    // page becomes page1.
    EXPECT_EQ(TheKit().FullName(TheHandles().Pages.Find(second)->PageKey),
              "/include library/page1");
    EXPECT_EQ(graEnd(b), 0);
    EXPECT_EQ(graEnd(c), 0);
    // The last end takes the leftovers with the kit.
    EXPECT_EQ(TheHandles().Pages.Count(), 0u);
    // The page went with the last session, and deleting its dead handle in an ended session still
    // gives 0.
    EXPECT_EQ(graDeletePage(c, page), 0);
    // The include library is gone too, so a later session starts with a fresh kit.
    EXPECT_EQ(TheKit().Find("/include library"), kNoKey);
}

}  // namespace
}  // namespace quorin::graph
