// The graphics kit's devices: coordinates both ways, device sizes per driver, targets and
// device failures, selection, and scenes drawn from their text against stored goldens.
#include "platform/gfx/kit_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/hpgl_recorder.h"
#include "platform/gfx/kit_markers.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/test_tools.h"

namespace quorin::gfx::kit {
namespace {

namespace fs = std::filesystem;
using testing::OutputPath;
using testing::PictureDifference;
using testing::ReadFile;
using testing::TestDataPath;

// Blurred RMSE (0..1) a scene drawn again may lie from its golden: the same code draws both,
// so only a library's rounding differs; a changed pattern or colour lies well above.
constexpr double kGoldenTolerance = 0.01;

// Shared by the device tests. gtest builds a new fixture for each test, so a segment, window or
// canvas registered in one test is gone in the next.
class DeviceTest : public ::testing::Test {
  protected:
    // A driver segment with its options; the window frame is off so pixels show the scene.
    Key Driver(const std::string& name, const std::string& options) {
        const Key driver = kit.Open(name);
        // EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns a Key. A failed open is reported and the test
        // goes on.
        EXPECT_NE(driver, kNoKey) << kit.Error();
        // With empty options nothing is set, so the driver keeps its defaults. The svg row of
        // DeviceSizesPerDriver relies on this to see the default 21.59 x 27.94.
        if (!options.empty()) {
            EXPECT_TRUE(kit.Set(Attribute::driver_options, options)) << kit.Error();
        }
        EXPECT_TRUE(kit.Set(Attribute::window_frame, "off"));
        // Balances the Open above, so that the caller starts with no segment open. The key stays
        // usable after the close: tests hand it to OpenByKey to add content.
        kit.Close();
        return driver;
    }

    // Must stay declared before devices: members are initialised in declaration order and devices
    // is built from kit. Destruction runs the other way, so kit outlives devices.
    Kit kit;
    Devices devices{kit};
};

TEST_F(DeviceTest, CoordinatesGoBothWays) {
    struct Case {
        const char* name;
        const char* options;
        Point3 world;
        Point3 outer_window;
    };
    // The window coordinate is the world one divided by half the visible extent. A 20 x 10 device
    // shows x from -2 to 2, so world (1, 0.5) lands at (0.5, 0.5); on 10 x 20 it is y that is
    // halved, and (-0.5, 1) gives (-0.5, 0.5). z passes through unscaled. With the right-half
    // subscreen x becomes 0.5 + 0.5 * x, so world -1 is the middle of the window at 0.
    const Case cases[] = {
        // The default camera shows -1..1 on the shorter side, more on the longer one.
        {"?driver/png/'wide.png'", "physical size = (20,10)", {2, 1, 0}, {1, 1, 0}},
        {"?driver/png/'wide.png'", "physical size = (20,10)", {-2, -1, 0}, {-1, -1, 0}},
        {"?driver/png/'wide.png'",
         "physical size = (20,10)",
         {1, 0.5f, 0.25f},
         {0.5f, 0.5f, 0.25f}},
        {"?driver/pdf/'tall.pdf'", "physical size = (10,20)", {1, 2, 0}, {1, 1, 0}},
        {"?driver/pdf/'tall.pdf'", "physical size = (10,20)", {-0.5f, 1, 0}, {-0.5f, 0.5f, 0}},
        // A subscreen on the right half of a wide device is square: -1..1 both ways.
        {"?driver/svg/'sub.svg'",
         "physical size = (20,10), subscreen = (0,1,-1,1)",
         {1, 1, 0},
         {1, 1, 0}},
        {"?driver/svg/'sub.svg'",
         "physical size = (20,10), subscreen = (0,1,-1,1)",
         {-1, -1, 0},
         {0, -1, 0}},
        {"?driver/svg/'sub.svg'",
         "physical size = (20,10), subscreen = (0,1,-1,1)",
         {0, 0, 0},
         {0.5f, 0, 0}},
        // PostScript's 1.3 cm margins: a physical size of 22.6 x 12.6 draws 20 x 10.
        {"?driver/postscript/'p.ps'", "physical size = (22.6,12.6)", {2, -1, 0}, {1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options);
        // Rows share driver names, so the tree is emptied before each one. The driver and its key
        // are then made afresh, with no option left over from the row before.
        kit.Reset();
        const Key driver = Driver(c.name, c.options);
        const auto window = devices.Convert(driver, "world", c.world, "outer window");
        ASSERT_TRUE(window) << devices.Error();
        EXPECT_NEAR(window->x, c.outer_window.x, 1e-5);
        EXPECT_NEAR(window->y, c.outer_window.y, 1e-5);
        EXPECT_NEAR(window->z, c.outer_window.z, 1e-6);
        // The way back starts from the computed window point, not from the table's, so it tests
        // that the two directions are inverses of each other.
        const auto back = devices.Convert(driver, "outer window", *window, "world");
        ASSERT_TRUE(back) << devices.Error();
        EXPECT_NEAR(back->x, c.world.x, 1e-5);
        EXPECT_NEAR(back->y, c.world.y, 1e-5);
    }
}

// Pixel y grows downwards while window y grows upwards, so the flip is part of what is tested:
// window (-1, 1) is pixel (0, 0) and window (1, -1) is the bottom right corner.
TEST_F(DeviceTest, PixelsCountFromTheTopLeftAndLocalWindowIsTheSubscreen) {
    // 20 x 10 cm at 96 an inch: 755.9 x 377.95 pixels.
    const Key driver =
        Driver("?driver/png/'p.png'", "physical size = (20,10), subscreen = (0,1,0,1)");
    // Kept unrounded, because conversions give fractional pixels: the right edge is expected at
    // 755.9 and not at 756.
    const double w = 20 / 2.54 * 96, h = 10 / 2.54 * 96;
    struct Case {
        const char* from;
        Point3 in;
        const char* to;
        Point3 out;
    };
    // The subscreen (0,1,0,1) is the upper right quarter, so local (-1, -1) is the centre of the
    // outer window and local (1, 1) its top right corner, pixel (w, 0). World (-2, -1) goes
    // through all the stages: divided by the visible half extents 2 and 1 it is local (-1, -1),
    // then outer (0, 0), then pixel (w / 2, h / 2).
    const Case cases[] = {
        {"outer window", {-1, 1, 0}, "outer pixels", {0, 0, 0}},
        {"outer window",
         {1, -1, 0},
         "outer pixels",
         {static_cast<float>(w), static_cast<float>(h), 0}},
        {"local window", {-1, -1, 0}, "outer window", {0, 0, 0}},
        {"local window", {1, 1, 0}, "outer pixels", {static_cast<float>(w), 0, 0}},
        // The subscreen is 10 x 5 cm: the world shows x from -2 to 2 in it.
        {"world", {2, 1, 0}, "local window", {1, 1, 0}},
        {"world",
         {-2, -1, 0},
         "outer pixels",
         {static_cast<float>(w / 2), static_cast<float>(h / 2), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const auto out = devices.Convert(driver, c.from, c.in, c.to);
        ASSERT_TRUE(out) << devices.Error();
        // Looser than in the test above because values reach 756, where neighbouring floats are
        // already about 6e-5 apart.
        EXPECT_NEAR(out->x, c.out.x, 1e-3);
        EXPECT_NEAR(out->y, c.out.y, 1e-3);
        const auto back = devices.Convert(driver, c.to, *out, c.from);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, c.in.x, 1e-4);
        EXPECT_NEAR(back->y, c.in.y, 1e-4);
    }
}

TEST_F(DeviceTest, ObjectCoordinatesComposeNestedMatrices) {
    const Key driver = Driver("?driver/png/'m.png'", "physical size = (10,10)");
    ASSERT_NE(kit.OpenByKey(driver), kNoKey);
    const Key outer = kit.Open("outer");
    // Matrix calls on an open segment compose in call order: a point is scaled first and moved
    // after. With the two calls swapped, the 0.5 would be doubled too and the origin would land at
    // x = 1.
    ASSERT_TRUE(kit.Scale(2, 2, 1));
    ASSERT_TRUE(kit.Translate(0.5, 0, 0));
    const Key inner = kit.Open("inner");
    ASSERT_TRUE(kit.Translate(0, 0.25, 0));
    ASSERT_TRUE(kit.Scale(0.5, 0.5, 1));
    // Closes inner, outer and the driver, in that order.
    kit.Close();
    kit.Close();
    kit.Close();
    struct Case {
        // The segment whose object coordinates are meant. Inner (1, 1) becomes (1, 1.25) * 0.5 =
        // (0.5, 0.625) by its own matrix, and outer's turns that into (1.5, 1.25).
        Key segment;
        Point3 object;
        Point3 world;
    };
    // outer: x * 2 + 0.5; inner first: (x, y + 0.25) * 0.5, then outer's.
    const Case cases[] = {
        {outer, {0, 0, 0}, {0.5f, 0, 0}},
        {outer, {0.25f, -0.25f, 0}, {1, -0.5f, 0}},
        {inner, {0, 0, 0}, {0.5f, 0.25f, 0}},
        {inner, {1, 1, 0}, {1.5f, 1.25f, 0}},
    };
    for (const Case& c : cases) {
        const auto world = devices.Convert(c.segment, "object", c.object, "world");
        ASSERT_TRUE(world) << devices.Error();
        EXPECT_NEAR(world->x, c.world.x, 1e-6);
        EXPECT_NEAR(world->y, c.world.y, 1e-6);
        const auto object = devices.Convert(c.segment, "world", c.world, "object");
        ASSERT_TRUE(object) << devices.Error();
        EXPECT_NEAR(object->x, c.object.x, 1e-6);
        EXPECT_NEAR(object->y, c.object.y, 1e-6);
        // WorldToObject hands out the matrix itself, which must agree with what Convert does for
        // the same segment. Applying it to the world point has to give the object point again.
        const auto m = devices.WorldToObject(c.segment);
        ASSERT_TRUE(m);
        const Point3 through = Apply(*m, c.world);
        EXPECT_NEAR(through.x, c.object.x, 1e-6);
        EXPECT_NEAR(through.y, c.object.y, 1e-6);
        // Object to pixels and back in one step each way.
        const auto px = devices.Convert(c.segment, "object", c.object, "outer pixels");
        ASSERT_TRUE(px);
        // Goes through the device and both matrices, so rounding adds up over more steps; hence
        // 1e-5 here against 1e-6 for the conversions that stay within object and world.
        const auto again = devices.Convert(c.segment, "outer pixels", *px, "object");
        ASSERT_TRUE(again);
        EXPECT_NEAR(again->x, c.object.x, 1e-5);
        EXPECT_NEAR(again->y, c.object.y, 1e-5);
    }
    // A page's extent: on a 20 x 10 device the world runs from -2 to 2 across.
    kit.Reset();
    // Reset emptied the tree, so the keys driver, outer and inner from above must not be used from
    // here on.
    const Key page = Driver("?driver/png/'page.png'", "physical size = (20,10)");
    const auto corner = devices.Convert(page, "outer window", {-1, 1, 0}, "world");
    ASSERT_TRUE(corner);
    EXPECT_FLOAT_EQ(corner->x, -2);
    EXPECT_FLOAT_EQ(corner->y, 1);
}

TEST_F(DeviceTest, RefusesWhatCannotBeConverted) {
    const Key driver = Driver("?driver/png/'r.png'", "physical size = (10,10)");
    ASSERT_NE(kit.OpenByKey(driver), kNoKey);
    const Key flat = kit.Open("flat");
    // A zero x scale flattens the segment onto a plane. Its matrix has no inverse, so going from
    // world to object has no single answer and must be refused.
    ASSERT_TRUE(kit.Scale(0, 1, 1));
    kit.Close();
    kit.Close();
    const Key loose = kit.Create("/loose");
    struct Case {
        Key segment;
        const char* from;
        Point3 point;
        const char* to;
    };
    // In turn: a key that names no segment, a coordinate system name that is not known, a
    // coordinate that is not a number, a matrix without an inverse, and a segment with no device
    // above it.
    const Case cases[] = {
        {999, "world", {0, 0, 0}, "object"},
        {driver, "world", {0, 0, 0}, "screen"},
        {driver, "world", {NAN, 0, 0}, "outer window"},
        {flat, "world", {0, 0, 0}, "object"},
        {loose, "world", {0, 0, 0}, "outer pixels"},  // under no driver
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(devices.Convert(c.segment, c.from, c.point, c.to)) << c.to;
        EXPECT_FALSE(devices.Error().empty());
    }
    // Object and world need no device.
    EXPECT_TRUE(devices.Convert(loose, "object", {1, 2, 3}, "world"));
}

// Sizes are in centimetres and come from different places: pixel counts for images and windows,
// the registration for canvases, the options for files.
TEST_F(DeviceTest, DeviceSizesPerDriver) {
    std::vector<std::uint8_t> pixels(144 * 72 * 3, 255);
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(devices.RegisterWindow(7, 96, 48, [&](const auto& rgb, int, int) { frame = rgb; }));
    std::string error;
    auto page = OpenFrame(200, 100, error, 300);
    ASSERT_TRUE(page);
    // A canvas is registered with its size in centimetres, and that is the size its driver
    // reports. The 200 x 100 frame behind it does not enter into the answer.
    ASSERT_TRUE(devices.RegisterCanvas(8, page->GetCanvas(), {21, 29.7}));
    // An image driver names its target by the key of an image item, so the image has to be
    // inserted before the option can be written. Here it is placed in the driver segment itself.
    const Key image_driver = kit.Open("?driver/image/'temp'");
    const Key image = kit.InsertImage({0, 0, 0}, "rgb", 144, 72, pixels);
    ASSERT_TRUE(kit.Set(Attribute::driver_options, "use window id = " + std::to_string(image)));
    kit.Close();
    struct Case {
        Key driver;
        const char* size;
    };
    // The image is 144 / 72 = 2 inches wide, or 5.08 cm; the window is 96 / 96 = 1 inch, or 2.54
    // cm. The printer row sets both ids, and the canvas of "use window ID 2" wins over the window.
    // PostScript loses 1.3 cm at each side: 22.6 - 2.6 = 20. The svg row shows the default size,
    // since it sets none.
    const Case cases[] = {
        {image_driver, "5.08, 2.54"},                                        // 72 pixels an inch
        {Driver("?driver/msw/window0", "use window ID = 7"), "2.54, 1.27"},  // 96 an inch
        {Driver("?driver/msw/printer1", "use window ID 2 = 8, use window ID = 7"), "21, 29.7"},
        {Driver("?driver/postscript/'a.ps'", "physical size = (22.6,12.6)"), "20, 10"},
        {Driver("?driver/pdf/'a.pdf'", "physical size = (20,10)"), "20, 10"},
        {Driver("?driver/svg/'a.svg'", ""), "21.59, 27.94"},
        {Driver("?driver/png/'a.png'", "physical size = (3,4)"), "3, 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devices.ShowDeviceInfo(c.driver, "size"), c.size) << kit.FullName(c.driver);
    // A segment below a driver has its driver's size; other questions are refused.
    ASSERT_NE(kit.OpenByKey(image_driver), kNoKey);
    // One Open can make several levels, here "0$" and "graph" below it, and one Close leaves them
    // all. The second Close is for the driver.
    const Key below = kit.Open("0$/graph");
    kit.Close();
    kit.Close();
    EXPECT_EQ(devices.ShowDeviceInfo(below, "size"), "5.08, 2.54");
    EXPECT_EQ(devices.ShowDeviceInfo(below, "colours"), "");
    // Failures: an unknown window, a missing image, a malformed size, an unknown kind.
    for (const Key bad :
         {Driver("?driver/msw/window2", "use window ID = 99"), Driver("?driver/msw/window3", ""),
          Driver("?driver/image/'x'", "use window id = 12345"),
          Driver("?driver/pdf/'b.pdf'", "physical size = (0,10)"),
          Driver("?driver/postscript/'c.ps'", "physical size = (2,10)"),
          Driver("?driver/png/'huge.png'", "physical size = (1e6,10)"),
          Driver("?driver/cgm/'d.cgm'", "")}) {
        // A failed query answers with an empty string and leaves a reason in Error. The PostScript
        // row fails because 2 cm less 2.6 cm of margins leaves no page; the png row would be about
        // 37.8 million pixels wide (1e6 / 2.54 * 96).
        EXPECT_EQ(devices.ShowDeviceInfo(bad, "size"), "") << kit.FullName(bad);
        EXPECT_FALSE(devices.Error().empty());
    }
}

TEST_F(DeviceTest, WindowTargetsReceiveEachFrameAndUnknownOnesFail) {
    int frames = 0;
    std::vector<std::uint8_t> last;
    // The id is larger than the greatest signed 32-bit number, 2147483647, but fits an unsigned
    // one. It checks that ids survive the trip through the option text without turning negative or
    // being cut.
    ASSERT_TRUE(devices.RegisterWindow(4000000000u, 40, 30, [&](const auto& rgb, int w, int h) {
        ++frames;
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 30);
        // The frame is copied, because the test reads it after the callback has returned.
        last = rgb;
    }));
    const Key view = Driver("?driver/msw/window0", "use window ID = 4000000000");
    ASSERT_NE(kit.OpenByKey(view), kNoKey);
    ASSERT_TRUE(kit.SetColorByValue("faces", "RGB", 1, 0, 0));
    // Reaches past the window's edges: 40 x 30 pixels show x from about -1.33 to 1.33 and y from
    // -1 to 1. The pixel read below is therefore inside the face.
    const Point3 square[] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    ASSERT_NE(kit.InsertPolygon(4, square), kNoKey);
    kit.Close();
    ASSERT_TRUE(devices.Update(view)) << devices.Error();
    // Nothing changed since the last update, yet a second frame is delivered, as the count of 2
    // shows.
    ASSERT_TRUE(devices.Update(view, "redraw everything"));
    EXPECT_EQ(frames, 2);
    // Three bytes a pixel, with no padding between rows. Pixel (x, y) starts at (y * width + x) *
    // 3, so the next lines read red and green at column 20 of row 15.
    ASSERT_EQ(last.size(), 40u * 30 * 3);
    EXPECT_EQ(last[(15 * 40 + 20) * 3], 255);
    EXPECT_EQ(last[(15 * 40 + 20) * 3 + 1], 0);
    EXPECT_TRUE(devices.UpdateAll());
    EXPECT_EQ(frames, 3);

    // An id nobody registered is a device failure, reported and kept for that driver only.
    const Key stale = Driver("?driver/msw/window1", "use window ID = 12");
    EXPECT_FALSE(devices.Update(stale));
    EXPECT_NE(devices.Error().find("12"), std::string::npos) << devices.Error();
    EXPECT_NE(devices.DeviceFailure(stale), "");
    EXPECT_EQ(devices.DeviceFailure(view), "");
    // One failing driver makes UpdateAll answer false but does not stop it: the count goes from 3
    // to 4.
    EXPECT_FALSE(devices.UpdateAll());
    EXPECT_EQ(frames, 4);  // the good window still drew
    // Unregistering takes away the target and leaves the driver segment in the tree, so the driver
    // can still be named but its update now fails and no frame arrives.
    devices.Unregister(4000000000u);
    EXPECT_FALSE(devices.Update(view));
    EXPECT_EQ(frames, 4);
    EXPECT_FALSE(devices.Update(view, "redraw nothing"));
    EXPECT_FALSE(devices.Update(kit.Find("/driver/msw")));  // not a driver segment
}

// UpdateAll goes through several drivers while a callback changes the set it is going through. It
// must cope with a target that vanishes during its own call and with drivers deleted before their
// turn.
TEST_F(DeviceTest, AFrameCallbackMayCloseItsWindowAndChangeTheTree) {
    const Key first = Driver("?driver/msw/window0", "use window ID = 1");
    Driver("?driver/msw/window1", "use window ID = 2");
    Driver("?driver/png2/'x.png'", "");  // a kind no driver has
    int calls = 0;
    ASSERT_TRUE(devices.RegisterWindow(1, 8, 8, [&](const auto&, int, int) {
        // The lines after Unregister still use what this lambda captured, so the registered
        // function must stay alive until the call returns, even though its registration is already
        // gone.
        ++calls;
        devices.Unregister(1);  // the window closes while its frame arrives
        kit.Delete(kit.Find("/driver/msw/window1"));
        kit.Delete(kit.Find("/driver/png2"));
    }));
    ASSERT_TRUE(devices.RegisterWindow(2, 8, 8, [&](const auto&, int, int) { ++calls; }));
    // True although two other drivers existed at the start. Deleted drivers are skipped and not
    // counted as failures; png2, had it stayed, could not have been drawn. The single call below
    // shows that window1 was not drawn either.
    EXPECT_TRUE(devices.UpdateAll());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(devices.Update(first));
}

TEST_F(DeviceTest, CanvasTargetsDrawOntoTheirOwnersCanvas) {
    // A print job's page: the driver draws onto the page's canvas, inside its subscreen.
    std::string error;
    // The page is 100 x 50 pixels. Its size in centimetres is given to RegisterCanvas below as
    // pixels / 96 * 2.54, so that one device pixel matches one page pixel.
    auto page = OpenFrame(100, 50, error);
    ASSERT_TRUE(page);
    ASSERT_TRUE(
        devices.RegisterCanvas(9, page->GetCanvas(), {100 / 96.0 * 2.54, 50 / 96.0 * 2.54}));
    // The right half of the page is a square of 50 x 50 pixels starting at column 50, in which the
    // world shows -1..1 both ways.
    const Key printer =
        Driver("?driver/msw/printer1", "use window ID 2 = 9, subscreen = (0,1,-1,1)");
    ASSERT_NE(kit.OpenByKey(printer), kNoKey);
    ASSERT_TRUE(kit.SetColorByValue("faces", "RGB", 0, 0.5f, 0));
    // Much larger than the subscreen on purpose. Without clipping, its left part would cover the
    // columns below 50, which the check at (25, 25) would catch.
    const Point3 square[] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    ASSERT_NE(kit.InsertPolygon(4, square), kNoKey);
    kit.Close();
    ASSERT_TRUE(devices.Update(printer)) << devices.Error();
    // A canvas target has no callback. The result is read from the page that owns the canvas,
    // after the update.
    const auto rgb = page->RgbFrame();
    const auto green = [&](int x, int y) { return rgb[(y * 100 + x) * 3 + 1]; };
    // A colour of 0.5 becomes 0.5 * 255 = 127.5, rounded to 128.
    EXPECT_EQ(green(75, 25), 128);  // inside the subscreen
    EXPECT_EQ(green(25, 25), 255);  // the left half stays white paper
    EXPECT_EQ(rgb[(25 * 100 + 75) * 3], 0);
    // Ends the driver's use of the page's canvas. An update after this must fail rather than draw
    // on a canvas that its owner may be about to give up.
    devices.Unregister(9);
    EXPECT_FALSE(devices.Update(printer));
}

TEST_F(DeviceTest, ImageDriverDrawsIntoItsOwnPixelsAfterTheCallerFreedItsBuffer) {
    const Key driver = kit.Open("?driver/image/'temp'");
    Key image = kNoKey;
    {
        // Filled with 7, a value found neither on a white page nor in the blue line, so old pixels
        // left in the picture would show.
        auto buffer = std::make_unique<std::vector<std::uint8_t>>(50 * 20 * 3, 7);
        image = kit.InsertImage({0, 0, 0}, "rgb", 50, 20, *buffer);
        ASSERT_NE(image, kNoKey);
    }  // the caller's buffer is gone; ASan would see any read of it
    // The driver is still open here, so the options land on it. The image's key has to be known
    // first, which is why the text is put together only now.
    ASSERT_TRUE(kit.Set(Attribute::driver_options, "use window id = " + std::to_string(image)));
    ASSERT_TRUE(kit.Set(Attribute::window_frame, "off"));
    ASSERT_TRUE(kit.SetColorByValue("lines", "RGB", 0, 0, 1));
    ASSERT_TRUE(kit.Set(Attribute::line_weight, "4"));
    // Runs beyond both edges: 50 x 20 pixels show x from -2.5 to 2.5. Column 25 is thus well
    // inside the line.
    ASSERT_NE(kit.InsertLine({-3, 0, 0}, {3, 0, 0}), kNoKey);
    kit.Close();
    ASSERT_TRUE(devices.Update(driver)) << devices.Error();
    // The drawing replaces the pixels of the image item in the tree, so the result is found under
    // the same key that the options named.
    const auto rgb = kit.FindItem(image)->image->Rgb();
    ASSERT_EQ(rgb.size(), 50u * 20 * 3);
    EXPECT_EQ(rgb[0], 255);  // white page, not the old pixels
    const std::size_t middle = (10 * 50 + 25) * 3;
    EXPECT_EQ(rgb[middle], 0);
    EXPECT_EQ(rgb[middle + 2], 255);
}

// A pixel device draws no line thinner than a pixel: a hairline weight comes out as dark as
// a one-pixel line, not faint.
TEST_F(DeviceTest, ImageDriverDrawsThinLinesOnePixelWide) {
    struct Case {
        const char* weight;
        // The lightest value still accepted for the darkest pixel of a black line on white. A
        // weight of 0.1 drawn by coverage alone would leave about 255 * 0.9 = 230, far above it.
        int darkest_at_most;
    };
    const Case cases[] = {{"0.1", 60}, {"0.5", 60}, {"1", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        kit.Reset();
        const Key driver = kit.Open("?driver/image/'temp'");
        // An odd number of rows puts y = 0 at 10.5, the centre of row 10. A line one pixel wide
        // then fills one row instead of spreading as grey over two.
        const std::vector<std::uint8_t> blank(50 * 21 * 3, 255);
        const Key image = kit.InsertImage({0, 0, 0}, "rgb", 50, 21, blank);
        ASSERT_NE(image, kNoKey);
        ASSERT_TRUE(kit.Set(Attribute::driver_options, "use window id = " + std::to_string(image)));
        ASSERT_TRUE(kit.Set(Attribute::window_frame, "off"));
        ASSERT_TRUE(kit.SetColorByValue("lines", "RGB", 0, 0, 0));
        ASSERT_TRUE(kit.Set(Attribute::line_weight, c.weight));
        ASSERT_NE(kit.InsertLine({-3, 0, 0}, {3, 0, 0}), kNoKey);
        kit.Close();
        ASSERT_TRUE(devices.Update(driver)) << devices.Error();
        const auto rgb = kit.FindItem(image)->image->Rgb();
        ASSERT_EQ(rgb.size(), 50u * 21 * 3);
        int darkest = 255;
        // Takes the darkest pixel of the whole column 25, so the check does not depend on which
        // row the line is placed in.
        for (int y = 0; y < 21; ++y)
            darkest = std::min<int>(darkest, rgb[(y * 50 + 25) * 3]);
        EXPECT_LE(darkest, c.darkest_at_most);
    }
}

TEST_F(DeviceTest, DepthOrderPutsTheSmallerZInFront) {
    std::vector<std::uint8_t> last;
    ASSERT_TRUE(devices.RegisterWindow(1, 20, 20, [&](const auto& rgb, int, int) { last = rgb; }));
    // Both insertion orders are drawn. If the later face simply painted over the earlier one, blue
    // would win when red comes first.
    for (const bool red_first : {true, false}) {
        // Reset empties the tree but leaves the registration in devices untouched, so window 1 is
        // still there for the second round.
        kit.Reset();
        const Key view = Driver("?driver/msw/window0", "use window ID = 1");
        ASSERT_NE(kit.OpenByKey(view), kNoKey);
        // Both squares fill the 20 x 20 window and differ in z and colour, so the centre pixel
        // shows which one came out in front.
        const auto square = [&](const char* name, float z, float r, float b) {
            kit.Open(name);
            kit.SetColorByValue("faces", "RGB", r, 0, b);
            const Point3 points[] = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
            kit.InsertPolygon(4, points);
            kit.Close();
        };
        if (red_first) {
            square("red", -0.5f, 1, 0);
            square("blue", 0.5f, 0, 1);
        } else {
            square("blue", 0.5f, 0, 1);
            square("red", -0.5f, 1, 0);
        }
        kit.Close();
        ASSERT_TRUE(devices.Update(view));
        EXPECT_EQ(last[(10 * 20 + 10) * 3], 255) << red_first;
        EXPECT_EQ(last[(10 * 20 + 10) * 3 + 2], 0) << red_first;
    }
}

// A scene of each selectable kind on a 10 x 10 cm device (world -1..1 is 377.95 pixels).
class SelectionTest : public DeviceTest {
  protected:
    void SetUp() override {
        driver = Driver("?driver/png/'select.png'",
                        "physical size = (10,10), selection proximity = 0.25");
        // The driver is held open while the scene is built, so "items" becomes its child and takes
        // over the proximity and the device size.
        kit.OpenByKey(driver);
        kit.Open("items");
        line = kit.InsertLine({-0.8f, 0.8f, 0}, {0.8f, 0.8f, 0});
        const Point3 zig[] = {{-0.8f, 0.4f, 0}, {0, 0.6f, 0}, {0.8f, 0.4f, 0}};
        polyline = kit.InsertPolyline(3, zig);
        const Point3 box[] = {
            {-0.8f, -0.2f, 0}, {-0.2f, -0.2f, 0}, {-0.2f, 0.2f, 0}, {-0.8f, 0.2f, 0}};
        polygon = kit.InsertPolygon(4, box);
        marker = kit.InsertMarker({0.5f, 0, 0});
        text = kit.InsertText({0.5f, -0.5f, 0}, "Hello");
        kit.Open("hidden");
        // Set on a segment of its own, so it switches off the line in it and leaves the siblings
        // in "items" selectable.
        kit.Set(Attribute::selectability, "everything = off");
        hidden = kit.InsertLine({-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0});
        kit.Close();
        kit.Close();
        kit.Close();
    }

    // Select takes a point of the outer window, while the tests think in world coordinates, so the
    // point is converted first. It uses the driver field: a test that builds another scene must
    // assign that field before calling this.
    std::vector<Selection> At(Point3 world) {
        const auto window = devices.Convert(driver, "world", world, "outer window");
        EXPECT_TRUE(window);
        return devices.Select(driver, window->x, window->y);
    }

    // The keys SetUp hands to the tests. They go stale as soon as a test resets the kit.
    Key driver = kNoKey, line = kNoKey, polyline = kNoKey, polygon = kNoKey, marker = kNoKey,
        text = kNoKey, hidden = kNoKey;
};

TEST_F(SelectionTest, HitsWithinTheProximityOnly) {
    // The extent depends on the attributes in force, so it is asked for the segment that owns the
    // text. No matrix is set there, so its object units are world units as well.
    const auto extent = devices.TextExtent(kit.Owner(text), "Hello");
    ASSERT_TRUE(extent) << devices.Error();
    const float half_text = static_cast<float>(extent->first / 2);
    // 0.25 cm is 0.05 world units on this device.
    struct Case {
        Point3 at;
        Key expected;  // kNoKey: nothing
        const char* type;
    };
    // Half of the 10 cm device is one world unit, so 1 unit is 5 cm: 0.048 lies 0.24 cm away and
    // is a hit, 0.053 lies 0.265 cm away and is not. The polyline is tried at x = -0.4, halfway up
    // its first leg, where y is 0.5. A marker is measured from its point.
    const Case cases[] = {
        {{0, 0.8f, 0}, line, "line"},
        {{0, 0.8f + 0.048f, 0}, line, "line"},
        {{0, 0.8f + 0.053f, 0}, kNoKey, ""},
        {{-0.4f, 0.5f + 0.048f, 0}, polyline, "polyline"},
        {{-0.5f, 0, 0}, polygon, "polygon"},           // inside the face
        {{-0.8f - 0.048f, 0, 0}, polygon, "polygon"},  // just outside an edge
        {{-0.8f - 0.053f, 0, 0}, kNoKey, ""},
        {{0.5f + 0.048f, 0, 0}, marker, "marker"},
        {{0.5f, 0.053f, 0}, kNoKey, ""},
        {{0.5f, -0.5f, 0}, text, "text"},  // the centre of its box
        // Beside its box, centred on its point: half its width out, then the proximity.
        {{0.5f + half_text + 0.048f, -0.5f, 0}, text, "text"},
        {{0.5f + half_text + 0.053f, -0.5f, 0}, kNoKey, ""},
        {{0, -0.8f, 0}, kNoKey, ""},  // never the hidden line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        const auto hits = At(c.at);
        // An empty answer is the expected one here. The row must end at this point, since the
        // checks below read hits[0].
        if (c.expected == kNoKey) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits[0].item, c.expected);
        EXPECT_EQ(hits[0].type, c.type);
        EXPECT_EQ(hits[0].path, "/driver/png/'select.png'/items");
        EXPECT_LE(hits[0].distance_cm, 0.25);
    }
}

TEST_F(SelectionTest, RelatedSelectionsComeNearestFirstUpToTheLimit) {
    kit.OpenByKey(driver);
    kit.Open("crowd");
    std::vector<Key> keys;
    for (int i = 0; i < 6; ++i) {
        const float y = -0.4f - i * 0.008f;
        keys.push_back(kit.InsertLine({0.1f, y, 0}, {0.3f, y, 0}));
    }
    kit.Close();
    kit.Close();
    auto hits = At({0.2f, -0.4f, 0});
    // No limit was set up to here, so this shows the default of three. The limit counts the
    // related hits beyond the first, which is why a limit of 1 gives two results below.
    ASSERT_EQ(hits.size(), 4u);  // the selection and three related ones
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].item, keys[i]) << i;
    kit.OpenByKey(driver);
    ASSERT_TRUE(kit.Set(Attribute::heuristics, "related selection limit = 1"));
    kit.Close();
    EXPECT_EQ(At({0.2f, -0.4f, 0}).size(), 2u);
}

TEST_F(SelectionTest, PathsRunThroughIncludesAndAttachedSegments) {
    // Drops the scene of SetUp, and with it the item keys in the fields. The driver field is
    // filled again below, because At reads it.
    kit.Reset();
    std::vector<std::uint8_t> last;
    // The frames are not looked at. The registration is there to give the driver a size, without
    // which no point could be converted or selected.
    ASSERT_TRUE(devices.RegisterWindow(3, 200, 200, [](const auto&, int, int) {}));
    driver = Driver("?driver/msw/window3", "use window ID = 3");
    // A page's content, included by the view through an intermediate segment.
    const Key content = kit.Open("?Include Library/page0/$");
    kit.Open("graph/title");
    const Key title = kit.InsertMarker({0, 0, 0});
    kit.Close();
    kit.Close();
    kit.OpenByKey(driver);
    kit.Open("holder");
    ASSERT_NE(kit.Include(content), kNoKey);
    kit.Close();
    kit.Close();
    auto hits = At({0, 0, 0});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].item, title);
    // The path starts with the item's own segment in the library, then "<" and the path of the
    // segment that includes it. In this way one item reached through different includes gets
    // different paths.
    EXPECT_EQ(hits[0].path, "/include library/page0/$/graph/title</driver/msw/window3/holder");
    // Attached: the content moves under the driver as "0$", its keys unchanged.
    kit.OpenByKey(driver);
    // Empties the open driver, so "holder" and its include are gone before the content moves in.
    // Otherwise the marker could be reached twice, directly and through the include.
    ASSERT_TRUE(kit.Flush(".", "subsegment, geometry"));
    // The new name is relative and so resolves against the open segment, the driver. This must
    // happen before the Close.
    ASSERT_TRUE(kit.Rename("/include library/page0/$", "0$"));
    kit.Close();
    hits = At({0, 0, 0});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].item, title);
    EXPECT_EQ(hits[0].path, "/driver/msw/window3/0$/graph/title");
    // Selectable geometry only: "everything = off, geometry = on!" keeps hidden geometry.
    kit.OpenByKey(driver);
    ASSERT_TRUE(kit.Set(Attribute::selectability, "everything = off, geometry = on!"));
    // The marker is no longer drawn but is still found below, which is the effect of the
    // exclamation mark. Setting "geometry = on" without it then makes the same point give nothing.
    ASSERT_TRUE(kit.Set(Attribute::visibility, "markers = off"));
    kit.Close();
    EXPECT_EQ(At({0, 0, 0}).size(), 1u);
    kit.OpenByKey(driver);
    ASSERT_TRUE(kit.Set(Attribute::selectability, "geometry = on"));
    kit.Close();
    EXPECT_TRUE(At({0, 0, 0}).empty());
}

TEST_F(DeviceTest, TextExtentIsInObjectUnits) {
    const Key driver = Driver("?driver/png/'t.png'", "physical size = (10,10)");
    kit.OpenByKey(driver);
    // Set on the driver, so both segments below inherit one font and one size and differ only in
    // their matrix.
    ASSERT_TRUE(kit.Set(Attribute::text_font, "name = 'Liberation Sans', size = 0.1sru"));
    const Key plain = kit.Open("plain");
    kit.Close();
    const Key halved = kit.Open("halved");
    ASSERT_TRUE(kit.Scale(0.5, 0.5, 1));
    kit.Close();
    kit.Close();
    const auto a = devices.TextExtent(plain, "Wide text");
    const auto b = devices.TextExtent(halved, "Wide text");
    ASSERT_TRUE(a && b) << devices.Error();
    // 0.1 of the window's height: a line of about 0.23 world units (ascent + descent).
    EXPECT_NEAR(a->second, 0.2 * 1.149, 0.01);
    // Tells width and height apart: a swapped pair would fail here.
    EXPECT_GT(a->first, a->second * 2);
    // The size is tied to the window, so the text is equally large on the device in both segments.
    // One unit of the halved segment is half as long, so the same text measures twice as many of
    // them.
    EXPECT_NEAR(b->first, a->first * 2, 1e-9);
    EXPECT_NEAR(b->second, a->second * 2, 1e-9);
    EXPECT_FALSE(devices.TextExtent(kit.Create("/nowhere"), "x"));
}

TEST(ParseStringTest, FieldsBySeparator) {
    struct Case {
        const char* text;
        const char* separators;
        int index;
        std::optional<std::string> field;
    };
    // Any one character of the separators splits, so "(1,2;3)" with ",;" has the fields "(1", "2"
    // and "3)". Negative indices count from the end: in "a:b:c" -1 is "c" and -3 is "a". Blanks
    // around a field are dropped, as "10" shows. Two separators side by side enclose a field that
    // exists and is empty, which is not the same as the nullopt of an index out of range.
    const Case cases[] = {
        {"20, 10", ",", 0, "20"}, {"20, 10", ",", 1, "10"},   {"20, 10", ",", 2, std::nullopt},
        {"a:b:c", ":", -1, "c"},  {"a:b:c", ":", -3, "a"},    {"a:b:c", ":", -4, std::nullopt},
        {"a,,b", ",", 1, ""},     {"(1,2;3)", ",;", 2, "3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseString(c.text, c.separators, c.index), c.field) << c.text << c.index;
}

TEST_F(DeviceTest, FontSearchListsEachFamilyWithItsVariants) {
    const Key driver = Driver("?driver/png/'f.png'", "");
    const auto names = devices.FontSearch(driver, "specific");
    // A variant is the family name with "-BOLD", "-ITALIC" or both added, in that order. The names
    // are searched for one by one, so other fonts on the machine and the order of the list do not
    // matter. The Liberation fonts must be installed.
    for (const char* name : {"Liberation Sans", "Liberation Sans-BOLD", "Liberation Serif-ITALIC",
                             "Liberation Mono-BOLD-ITALIC"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(devices.FontSearch(driver, "generic").empty());
    EXPECT_TRUE(devices.FontSearch(kit.Create("/loose"), "specific").empty());
}

TEST(MarkerTest, EverySymbolHasFiguresInsideItsSquare) {
    const char* symbols[] = {"*",   "X",    "+",    ".",   "O",   "(*)",  "(.)",  "(+)",   "(x)",
                             "(O)", "[]",   "[*]",  "[.]", "[x]", "<>",   "<*>",  "<.>",   "<+>",
                             "/\\", "/*\\", "/.\\", "|>",  "|*>", "|.>",  "<|",   "<*|",   "<.|",
                             "\\/", "\\*/", "\\./", "#",   "++",  "/ \\", "/_\\", "/__\\", "/_^_\\",
                             "|",   "/",    "\\",   "Y",   "Z"};
    std::vector<std::vector<MarkerFigure>> seen;
    for (const char* symbol : symbols) {
        const auto figures = MarkerFigures(symbol);
        ASSERT_FALSE(figures.empty()) << symbol;
        for (const MarkerFigure& f : figures)
            for (const Point p : f.points)
                EXPECT_TRUE(std::abs(p.x) <= 1 && std::abs(p.y) <= 1) << symbol;
        // Compares the new symbol with those before it, figure by figure. One difference in the
        // number of figures or points, in the filling or in a coordinate makes them distinct.
        // Coordinates are compared exactly, without a tolerance.
        const bool distinct = std::none_of(seen.begin(), seen.end(), [&](const auto& other) {
            if (other.size() != figures.size()) return false;
            for (std::size_t i = 0; i < other.size(); ++i) {
                if (other[i].points.size() != figures[i].points.size() ||
                    other[i].filled != figures[i].filled)
                    return false;
                // Reached only when both figures have the same number of points, so j is in range
                // for both.
                for (std::size_t j = 0; j < other[i].points.size(); ++j)
                    if (other[i].points[j].x != figures[i].points[j].x ||
                        other[i].points[j].y != figures[i].points[j].y)
                        return false;
            }
            return true;
        });
        EXPECT_TRUE(distinct) << symbol << " looks like another symbol";
        seen.push_back(figures);
    }
    // Text that is no known symbol gives no figures at all, and so does empty text.
    EXPECT_TRUE(MarkerFigures("(q)").empty());
    EXPECT_TRUE(MarkerFigures("").empty());
}

// Scenes drawn from their text: stored goldens, and the dump read back draws the same.
TEST(KitSceneTest, ScenesDrawAsTheirGoldensAndRoundTrip) {
    // Setting the variable to any value, even an empty one, makes the run store its pictures as
    // the new goldens. The comparison below then sees a golden with its own copy, so such a run
    // says nothing about changes in the drawing.
    const bool write = std::getenv("QUORIN_GFX_WRITE_GOLDENS") != nullptr;
    for (const char* name : {"lines", "faces", "markers", "texts", "tree", "subscreen"}) {
        SCOPED_TRACE(name);
        Kit kit;
        Devices devices(kit);
        ASSERT_TRUE(kit.Load(ReadFile(TestDataPath(std::string("scenes/") + name + ".scene"))))
            << kit.Error();
        // Taken before OpenFileDriver adds its driver segment to the tree. Taken later, the dump
        // would carry that driver and its file name into the second kit.
        const std::string dump = kit.Dump(kit.Root());
        const std::string png = OutputPath(std::string("kit_") + name + ".png");
        const Key driver = devices.OpenFileDriver(png, {12, 9});
        ASSERT_NE(driver, kNoKey) << devices.Error();
        ASSERT_TRUE(devices.Update(driver)) << devices.Error();
        const std::string golden = TestDataPath(std::string("goldens/kit_") + name + ".png");
        if (write) fs::copy_file(png, golden, fs::copy_options::overwrite_existing);
        const double difference = PictureDifference(png, golden);
        // Catches a negative result, which would pass the upper bound below although no sensible
        // difference is below zero.
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, kGoldenTolerance);

        // Dump, load into an empty kit, draw and dump again: the same text and picture.
        Kit again;
        Devices again_devices(again);
        ASSERT_TRUE(again.Load(dump)) << again.Error();
        // Compared before the second driver is opened, for the same reason: both dumps hold the
        // scene alone.
        EXPECT_EQ(again.Dump(again.Root()), dump);
        // A second file name keeps the first picture on disk for the comparison at the end.
        const std::string png2 = OutputPath(std::string("kit_") + name + "-again.png");
        const Key driver2 = again_devices.OpenFileDriver(png2, {12, 9});
        ASSERT_TRUE(again_devices.Update(driver2)) << again_devices.Error();
        // Much stricter than the golden's tolerance, since both pictures are drawn in the same run
        // by the same libraries.
        EXPECT_LE(PictureDifference(png, png2), 1e-6);
    }
}

TEST(KitSceneTest, VectorDriversDrawTheScene) {
    Kit kit;
    Devices devices(kit);
    ASSERT_TRUE(kit.Load(ReadFile(TestDataPath("scenes/tree.scene"))));
    for (const char* file : {"kit_tree.pdf", "kit_tree.svg", "kit_tree.ps", "kit_tree.eps"}) {
        const std::string path = OutputPath(file);
        // A file left by an earlier run would satisfy the size check even if nothing were written
        // now. Removing a file that does not exist is not an error.
        fs::remove(path);
        // The file's ending decides the driver. 12 x 9 cm is 340.157 x 255.118 points (12 / 2.54 *
        // 72 and 9 / 2.54 * 72), the page size looked for in the PDF below. The drivers gather in
        // one kit, but Update draws just the one it is given.
        const Key driver = devices.OpenFileDriver(path, {12, 9});
        ASSERT_NE(driver, kNoKey) << devices.Error();
        ASSERT_TRUE(devices.Update(driver)) << devices.Error();
        EXPECT_GT(fs::file_size(path), 500u) << file;
    }
    // The PDF page is the drawable size; PostScript adds its margins.
    EXPECT_NE(testing::PdfInfo(OutputPath("kit_tree.pdf")).find("340.157 x 255.118 pts"),
              std::string::npos)
        << testing::PdfInfo(OutputPath("kit_tree.pdf"));
    EXPECT_EQ(devices.OpenFileDriver(OutputPath("x.cgm"), {12, 9}), kNoKey);
    // In a driver's segment name the file name stands between single quotes, so a path that
    // contains one is refused.
    EXPECT_EQ(devices.OpenFileDriver("/tmp/it's.png", {12, 9}), kNoKey);
}

// A temporary driver given the options read back from another draws the same picture.
TEST(KitSceneTest, ATemporaryDriverWithReadBackOptionsDrawsTheSame) {
    Kit kit;
    Devices devices(kit);
    std::vector<std::uint8_t> first, second;
    ASSERT_TRUE(
        devices.RegisterWindow(5, 120, 90, [&](const auto& rgb, int, int) { first = rgb; }));
    ASSERT_TRUE(
        devices.RegisterWindow(6, 120, 90, [&](const auto& rgb, int, int) { second = rgb; }));
    const Key view = kit.Open("?driver/msw/window0");
    // The four subscreen edges are all of different size, so an edge that was lost or swapped
    // while the options were read back would shift the picture.
    ASSERT_TRUE(kit.Set(Attribute::driver_options,
                        "use window ID = 5, subscreen = (-0.5,1,-1,0.8), debug = 112"));
    ASSERT_TRUE(kit.Set(Attribute::rendering_options, "technology = standard"));
    ASSERT_TRUE(kit.Set(Attribute::camera_projection, "orthographic"));
    ASSERT_TRUE(kit.Set(Attribute::line_weight, "3"));
    ASSERT_TRUE(kit.Set(Attribute::color_map, "(1,0,0), (0,1,0)"));
    kit.Open("0$");
    ASSERT_TRUE(kit.SetColorByValue("lines", "RGB", 0.2f, 0.4f, 0.8f));
    ASSERT_NE(kit.InsertLine({-1, -1, 0}, {1, 1, 0}), kNoKey);
    kit.Close();
    // ShowLocal reads from the open segment. "0$" has just been closed, so that is the driver
    // again; these reads must come before the Close that follows them.
    const std::string driver_options = kit.ShowLocal(Attribute::driver_options);
    const std::string rendering = kit.ShowLocal(Attribute::rendering_options);
    const std::string camera = kit.ShowLocal(Attribute::camera_projection);
    const std::string weight = kit.ShowLocal(Attribute::line_weight);
    const std::string map = kit.ShowLocal(Attribute::color_map);
    kit.Close();
    ASSERT_TRUE(devices.Update(view));

    // Moves the content out of the first driver, which is empty from here on. Its picture was
    // taken by the Update above and must not be drawn again before the comparison.
    ASSERT_TRUE(kit.Rename("/driver/msw/window0/0$", "?Include Library/temp"));
    const Key temp = kit.Open("?driver/msw/clipboardX");
    ASSERT_TRUE(kit.Set(Attribute::driver_options, driver_options));
    // Must follow the options that were read back, as those still name window 5. This replaces the
    // id alone and leaves the subscreen and the rest as they are.
    ASSERT_TRUE(kit.Set(Attribute::driver_options, "use window ID = 6"));
    ASSERT_TRUE(kit.Set(Attribute::rendering_options, rendering));
    ASSERT_TRUE(kit.Set(Attribute::camera_projection, camera));
    ASSERT_TRUE(kit.Set(Attribute::line_weight, weight));
    ASSERT_TRUE(kit.Set(Attribute::color_map, map));
    ASSERT_NE(kit.Include(kit.Find("?Include Library/temp")), kNoKey);
    kit.Close();
    ASSERT_TRUE(devices.Update(temp)) << devices.Error();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
    // Two blank pictures would be equal too, so at least one byte must differ from white.
    EXPECT_NE(std::count(first.begin(), first.end(), 255), static_cast<long>(first.size()));
}

}  // namespace
}  // namespace quorin::gfx::kit

namespace quorin::gfx::kit {
namespace {

// Both drivers draw into window 31, so the counter tells how many drivers were drawn: 1 for the
// single update, 1 more when UpdateAll leaves out the driver it is given, 2 more when it leaves
// out none.
TEST_F(DeviceTest, UpdateAllLeavesTheDisplayJustDrawnAndFailuresCanBeForgotten) {
    int frames = 0;
    ASSERT_TRUE(devices.RegisterWindow(31, 20, 20, [&](const auto&, int, int) { ++frames; }));
    const Key first = Driver("?driver/msw/window0", "use window ID = 31");
    Driver("?driver/msw/window1", "use window ID = 31");
    ASSERT_TRUE(devices.Update(first));
    EXPECT_EQ(frames, 1);
    ASSERT_TRUE(devices.UpdateAll(first));
    EXPECT_EQ(frames, 2);  // only the second window
    ASSERT_TRUE(devices.UpdateAll());
    EXPECT_EQ(frames, 4);
    const Key lost = Driver("?driver/msw/window2", "use window ID = 32");
    EXPECT_FALSE(devices.Update(lost));
    EXPECT_NE(devices.DeviceFailure(lost), "");
    // Clears the kept failure without drawing again. The window is still missing, so another
    // update of that driver would fail as before.
    devices.ForgetFailures();
    EXPECT_EQ(devices.DeviceFailure(lost), "");
}

// A window whose display holds segments under "quick moves" draws them over the kept picture
// of the rest while the rest is unchanged, and the frame equals a drawing made from nothing
// (a fresh set of devices keeps no picture) after every kind of change.
TEST_F(DeviceTest, QuickMovesDrawOverTheKeptPictureOfTheRestWhileItStands) {
    std::vector<std::uint8_t> frame;
    // Captured by reference in the resize step, and read again when the fresh devices are
    // registered. Both sets of devices therefore always draw at the same size.
    int width = 120, height = 90;
    const auto keep = [&](const auto& rgb, int, int) { frame = rgb; };
    ASSERT_TRUE(devices.RegisterWindow(41, width, height, keep));
    const Key view = Driver("?driver/msw/quick", "use window ID = 41");
    ASSERT_NE(kit.Open("/page"), kNoKey);
    std::vector<Point3> walk;
    for (int i = 0; i < 200; ++i)
        walk.push_back({-1 + i / 100.0f, 0.5f * static_cast<float>(std::sin(i / 7.0)), 0});
    ASSERT_NE(kit.InsertPolyline(static_cast<int>(walk.size()), walk), kNoKey);
    // In front of the overlay by depth, which quick moves do not heed: they stay on top.
    kit.SetColorByValue("faces", "RGB", 0, 0, 1);
    const Point3 square[] = {{-0.2f, -0.2f, -0.5f}, {0.2f, -0.2f, -0.5f}, {0.2f, 0.2f, -0.5f}};
    const Key blue = kit.InsertPolygon(3, square);
    ASSERT_NE(kit.InsertText({-0.5f, 0.6f, 0}, "Title"), kNoKey);
    kit.Close();
    const Key overlay = kit.Open("/overlay");
    ASSERT_TRUE(kit.Set(Attribute::heuristics, "quick moves"));
    kit.SetColorByValue("faces, edges", "RGB", 1, 0, 0);
    const Point3 box[] = {
        {-0.3f, -0.3f, 0.5f}, {0.3f, -0.3f, 0.5f}, {0.3f, 0.3f, 0.5f}, {-0.3f, 0.3f, 0.5f}};
    const Key red = kit.InsertPolygon(4, box);
    kit.Close();
    kit.OpenByKey(view);
    kit.Include(kit.Find("/page"));
    // Page and overlay are separate segments joined only by these includes, so a change can touch
    // one and leave the other as it was.
    kit.Include(overlay);
    kit.Close();

    // Wraps a change so that it runs with the segment open and closes it afterwards. The segment
    // and the change are captured by copy, because the steps run long after this call's parameters
    // are gone.
    const auto with = [&](Key segment, const std::function<void()>& change) {
        return [&, segment, change] {
            ASSERT_NE(kit.OpenByKey(segment), kNoKey);
            change();
            kit.Close();
        };
    };
    const Key page = kit.Find("/page");
    struct Step {
        const char* what;
        std::function<void()> change;
        bool kept;  // drawn over the kept picture
    };
    // The steps run in this order on one tree, so each builds on the ones before. A step is marked
    // as kept when the change since the last update lies in the overlay alone, or when there was
    // none. Once quick moves are off, the overlay is part of the ordinary picture, so even moving
    // it means drawing everything.
    const std::vector<Step> steps = {
        {"first drawing", [] {}, false},
        {"the overlay moves", with(overlay, [&] { kit.Translate(0.1, 0.05, 0); }), true},
        {"a point of it moves",
         [&] {
             // An item is edited by its key with no segment open. It belongs to the overlay, so
             // the kept picture of the rest still holds.
             kit.EditPoint(red, 0, {-0.5f, -0.4f, 0.5f});
         },
         true},
        {"nothing changes", [] {}, true},
        {"the page's colour", with(page, [&] { kit.SetColorByValue("lines", "RGB", 0, 1, 0); }),
         false},
        {"the overlay moves again", with(overlay, [&] { kit.Translate(-0.2, 0, 0); }), true},
        {"an item on the page",
         with(page,
              [&] {
                  kit.InsertLine({-1, -1, 0}, {1, 1, 0});
              }),
         false},
        {"an item deleted", [&] { kit.Delete(blue); }, false},
        {"the root's colour",
         with(kit.Root(), [&] { kit.SetColorByValue("text", "RGB", 1, 0, 1); }), false},
        {"the overlay grows", with(overlay, [&] { kit.Scale(1.5, 1.5, 1); }), true},
        {"the driver's own option", with(view, [&] { kit.Set(Attribute::window_frame, "on"); }),
         false},
        {"a subsegment under the page",
         with(page,
              [&] {
                  kit.Open("child");
                  kit.InsertMarker({});
                  kit.Close();
              }),
         false},
        {"the window resized",
         [&] {
             width = 100, height = 100;
             // Registering the same id again puts the new size in place of the old one. The kept
             // picture was 120 x 90 and cannot serve a window of 100 x 100.
             devices.RegisterWindow(41, width, height, keep);
         },
         false},
        {"the overlay moves after the resize", with(overlay, [&] { kit.Translate(0, 0.1, 0); }),
         true},
        {"quick moves switched off",
         with(overlay, [&] { kit.Set(Attribute::heuristics, "no quick moves"); }), false},
        {"no quick moves left", with(overlay, [&] { kit.Translate(0, 0.1, 0); }), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The counter runs on over the whole test, so its value is noted before the update and the
        // growth by one or none is compared.
        const std::uint64_t before = devices.QuickMoveReuses();
        ASSERT_TRUE(devices.Update(view)) << devices.Error();
        EXPECT_EQ(devices.QuickMoveReuses() - before, step.kept ? 1u : 0u);
        // Draws the same driver segment from the same tree, with a registration of its own for id
        // 41. It has no kept picture to start from, so its frame shows what a full drawing looks
        // like after this step.
        Devices fresh{kit};
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(fresh.RegisterWindow(41, width, height,
                                         [&](const auto& rgb, int, int) { expected = rgb; }));
        ASSERT_TRUE(fresh.Update(view)) << fresh.Error();
        ASSERT_EQ(frame.size(), expected.size());
        EXPECT_TRUE(frame == expected);
        if (&step == &steps.front()) {
            // Where the blue triangle lies nearer by depth, the red overlay shows.
            const std::size_t at = (49 * width + 64) * 3;
            // Pixel (64, 49) of 120 x 90, with 45 pixels to a world unit, has its centre at (0.1,
            // -0.1): inside the triangle and inside the overlay's box. Checked in the first step
            // only, because later ones move or remove the faces.
            EXPECT_EQ(frame[at], 255);
            EXPECT_EQ(frame[at + 2], 0);
        }
    }
}

TEST_F(DeviceTest, AnHpglDriverDrawsForItsRegisteredPlotter) {
    auto plotter = OpenHpgl({10, 10}, 96);
    ASSERT_TRUE(plotter);
    const Key driver = Driver("?driver/hpgl/'plot.hpgl'", "");
    kit.OpenByKey(driver);
    kit.InsertLine({-1, 0, 0}, {1, 0, 0});
    kit.Close();
    // The options are empty, so the driver names no target and the update has to fail.
    EXPECT_FALSE(devices.Update(driver));  // no plotter registered yet
    ASSERT_TRUE(devices.RegisterCanvas(41, plotter->GetCanvas(), {10, 10}));
    kit.OpenByKey(driver);
    // Ties the driver to the canvas by its id. This works on a driver that has already failed
    // once: the next update tries again.
    kit.Set(Attribute::driver_options, "use window ID = 41");
    kit.Close();
    EXPECT_EQ(devices.ShowDeviceInfo(driver, "size"), "10, 10");
    ASSERT_TRUE(devices.Update(driver)) << devices.Error();
    // PD is the HP-GL command that lowers the pen. Finding it shows that a line was really drawn
    // and not merely that a program was started.
    EXPECT_NE(plotter->Program().find("PD"), std::string::npos) << plotter->Program();
    // The plotter is a local of this test and is destroyed before the fixture's devices, so its
    // canvas is taken out of them first.
    devices.Unregister(41);
}

}  // namespace
}  // namespace quorin::gfx::kit
