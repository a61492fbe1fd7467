// Metafile outputs: a kit display captured into EMF and placeable WMF files and onto the
// clipboard, read back and played; the frame rules; every failing step's code.
#include "platform/gfx/metafile_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gfx/emf_player.h"
#include "platform/gfx/emf_reader.h"
#include "platform/gfx/test_tools.h"
#include "platform/ui/clipboard.h"

namespace quorin::gfx {
namespace {

using kit::Attribute;
using kit::Key;

// Builds two kit segments before each test: a driver with its window frame turned off, and an
// include segment holding one green square. Each test passes both keys to MetafileDevice::Render,
// which draws the include through the driver into a metafile. Played then reads the recorded bytes
// back and draws them as pixels, and Green picks one pixel's green channel out, so the tests judge
// the picture rather than its records. The kit and its devices belong to the fixture, so no test
// sees another's segments.
class MetafileOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver = kit.Open("?driver/msw/clipboard1");
        ASSERT_TRUE(kit.Set(Attribute::window_frame, "off"));
        kit.Close();
        // A green square on the left half of the picture.
        content = kit.Open("?Include Library/graph");
        // Half-strength green plays back as 128 of 255, the value the pixel checks look for at
        // (50, 48).
        ASSERT_TRUE(kit.SetColorByValue("faces", "RGB", 0, 0.5f, 0));
        const kit::Point3 square[] = {
            {-1.8f, -0.8f, 0}, {-0.2f, -0.8f, 0}, {-0.2f, 0.8f, 0}, {-1.8f, 0.8f, 0}};
        ASSERT_NE(kit.InsertPolygon(4, square), kit::kNoKey);
        kit.Close();
    }

    // The picture of an EMF played on white at 192 x 96 pixels.
    std::vector<std::uint8_t> Played(const std::vector<std::uint8_t>& bytes) {
        std::string error;
        const auto doc = emf::Document::Read(bytes, error);
        // EXPECT rather than ASSERT, because an ASSERT can't return from a function that gives a
        // value; the test on the next lines returns an empty picture instead.
        EXPECT_TRUE(doc) << error;
        auto frame = OpenFrame(192, 96, error);
        if (!doc || !frame) return {};
        EXPECT_TRUE(PlayMetafile(*doc, frame->GetCanvas(), {0, 0, 192, 96}, error)) << error;
        return frame->RgbFrame();
    }

    static int Green(const std::vector<std::uint8_t>& rgb, int x, int y) {
        // Three bytes a pixel in rows of 192, green second: (50, 48) is at (48 x 192 + 50) x 3 + 1
        // = 27799. An empty picture gives -1, which no channel value equals.
        return rgb.empty() ? -1 : rgb[(y * 192 + x) * 3 + 1];
    }

    kit::Kit kit;
    // Declared after the kit it refers to, so it is built later and destroyed earlier.
    kit::Devices devices{kit};
    Key driver = kit::kNoKey;
    Key content = kit::kNoKey;
};

TEST_F(MetafileOutputTest, CapturesAreWrittenAsFilesAndDrawTheDisplay) {
    for (const int format : {kMetafileEmf, kMetafileWmf}) {
        SCOPED_TRACE(format);
        const std::string path =
            testing::OutputPath(format == kMetafileEmf ? "output.emf" : "output.wmf");
        auto device = MetafileDevice::ToFile(format, path);
        device->SetReferenceWindow(192, 96, 96, 96);
        // 192 pixels at 96 an inch are 2 inches, which is 5080 in 0.01 mm.
        EXPECT_EQ(device->FrameWidth(), 5080);
        EXPECT_EQ(device->FrameHeight(), 2540);
        ASSERT_EQ(device->Render(kit, devices, driver, content), kMetafileOk) << device->Error();
        const std::string file = testing::ReadFile(path);
        const std::vector<std::uint8_t>& bytes = device->LastMetafile();
        // What reached the disk must be byte for byte what LastMetafile keeps.
        ASSERT_EQ(file, std::string(bytes.begin(), bytes.end()));
        if (format == kMetafileWmf) {
            const auto header = PlaceableHeader(5080, 2540);
            ASSERT_GE(bytes.size(), header.size());
            EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
            // The pixel checks below read the bytes as an EMF document, so the WMF's turn ends
            // with its header.
            continue;
        }
        std::string error;
        const auto doc = emf::Document::Read(bytes, error);
        ASSERT_TRUE(doc) << error;
        EXPECT_EQ(doc->Head().frame.right - doc->Head().frame.left, 5080);
        EXPECT_EQ(doc->Head().frame.bottom - doc->Head().frame.top, 2540);
        // The display is drawn into the recording once, not again with every display.
        EXPECT_EQ(CountRecordKinds(*doc).draw, 1u);
        const auto rgb = Played(bytes);
        EXPECT_EQ(Green(rgb, 50, 48), 128);   // the square
        EXPECT_EQ(Green(rgb, 150, 48), 255);  // white beside it
        EXPECT_EQ(rgb[(48 * 192 + 50) * 3], 0);
        // The capture left no include in the driver and no target behind it.
        EXPECT_EQ(kit.Dump(driver).find("include"), std::string::npos) << kit.Dump(driver);
        // With the capture's target taken away again, an update finds nothing to draw to and
        // reports false.
        EXPECT_FALSE(devices.Update(driver));
    }
}

TEST_F(MetafileOutputTest, TheFrameIsTheSetSizeElseTheReferences) {
    auto device = MetafileDevice::ToFile(kMetafileEmf, testing::OutputPath("frame.emf"));
    EXPECT_EQ(device->Reference(), MetafileReference::none);
    EXPECT_EQ(device->FrameWidth(), 0);
    // With neither a size nor a reference there is no frame to record.
    EXPECT_EQ(device->Render(kit, devices, driver, content), kMetafileOpenFailed);
    device->SetReferenceWindow(800, 600, 96, 120);
    EXPECT_EQ(device->FrameWidth(), 21166);  // 800 / 96 x 2540, truncated
    // 600 / 120 x 2540: the vertical side uses its own resolution, not the 96 of the horizontal
    // one.
    EXPECT_EQ(device->FrameHeight(), 12700);
    device->SetReferencePrinter({20, 28});
    // The printer replaces the window as reference, and its 20 x 28 cm give 1000 units a
    // centimetre.
    EXPECT_EQ(device->FrameWidth(), 20000);
    EXPECT_EQ(device->FrameHeight(), 28000);
    ASSERT_TRUE(device->SetFrameSize(kit, driver, 4.00009, 3));
    // 4.00009 cm x 1000 is 4000.09, cut to 4000.
    EXPECT_EQ(device->FrameWidth(), 4000);
    EXPECT_EQ(device->FrameHeight(), 3000);
    // A printer reference puts the picture at the page's top left.
    kit.OpenByKey(driver);
    // The picture spans 4.00009 of the page's 20 cm, so the subscreen's right edge is -1 + 2 x
    // 4.00009 / 20, about -0.59999.
    EXPECT_NE(kit.ShowLocal(Attribute::driver_options).find("subscreen = (-1,-0.59999"),
              std::string::npos)
        << kit.ShowLocal(Attribute::driver_options);
    EXPECT_NE(kit.ShowLocal(Attribute::user_options).find("respect subscreen"), std::string::npos);
    kit.Close();
    ASSERT_TRUE(device->SetFrameSize(kit, driver, 40, 3));  // clamped to the page's width
    // The clamp touches the subscreen alone; the frame keeps the full 40 cm asked for.
    EXPECT_EQ(device->FrameWidth(), 40000);
    kit.OpenByKey(driver);
    // The right edge stops at 1, and 3 of 28 cm put the bottom at 1 - 2 x 3 / 28 = 0.785714.
    EXPECT_NE(kit.ShowLocal(Attribute::driver_options).find("subscreen = (-1,1,0.785714,1)"),
              std::string::npos)
        << kit.ShowLocal(Attribute::driver_options);
    kit.Close();
}

// A clipboard that refuses one step and counts the closes.
class FakeClipboard final : public MetafileClipboard {
  public:
    // The number names the step that fails: 1 open, 2 empty, 3 set, 4 close; 0 lets all four work.
    explicit FakeClipboard(int refuse) : refuse_(refuse) {}
    bool Open() override { return refuse_ != 1; }
    bool Empty() override { return refuse_ != 2; }
    bool Set(int format, const std::vector<std::uint8_t>& bytes) override {
        // Noted before the answer is given, so a refused format still shows up in the checks.
        formats.push_back(format);
        // The PNG is kept apart and accepted even when step 3 is refused, so that case concerns
        // the metafile alone.
        if (format == kClipboardPng) {
            png = bytes;
            return true;
        }
        this->format = format;
        this->bytes = bytes;
        return refuse_ != 3;
    }
    bool Close() override {
        ++closes;
        return refuse_ != 4;
    }
    int format = 0, closes = 0;
    std::vector<int> formats;
    std::vector<std::uint8_t> bytes, png;

  private:
    int refuse_;
};

TEST_F(MetafileOutputTest, ClipboardStepsGiveTheirCodes) {
    struct Case {
        int refuse;
        int format;
        int code;
        int closes;
        int clipboard_format;
    };
    // The closes column holds the pairing rule: 0 when the clipboard did not open or no metafile
    // was started, 1 once it did open, even if a later step failed. The last row's unknown format
    // 7 fails before the clipboard is touched.
    const Case cases[] = {
        {0, kMetafileEmf, kMetafileOk, 1, ui::ClipEnhancedMetafile},
        {0, kMetafileWmf, kMetafileOk, 1, ui::ClipMetafile},
        {1, kMetafileEmf, kMetafileClipboardOpenFailed, 0, 0},
        {2, kMetafileEmf, kMetafileClipboardEmptyFailed, 1, 0},
        {3, kMetafileWmf, kMetafileClipboardRefused, 1, ui::ClipMetafile},
        {4, kMetafileEmf, kMetafileClipboardCloseFailed, 1, ui::ClipEnhancedMetafile},
        {0, 7, kMetafileOpenFailed, 0, 0},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in a failure message, such as 30 for a refused set of a
        // WMF.
        SCOPED_TRACE(c.refuse * 10 + c.format);
        FakeClipboard clipboard(c.refuse);
        auto device = MetafileDevice::ToClipboard(c.format, clipboard);
        device->SetReferenceWindow(192, 96, 96, 96);
        EXPECT_EQ(device->Render(kit, devices, driver, content), c.code) << device->Error();
        EXPECT_EQ(clipboard.closes, c.closes);
        EXPECT_EQ(clipboard.format, c.clipboard_format);
        if (c.code == kMetafileOk) {
            EXPECT_EQ(clipboard.bytes, device->LastMetafile());
            // The picture follows the metafile, drawn once as a PNG of the frame.
            EXPECT_EQ(clipboard.formats, (std::vector<int>{c.clipboard_format, kClipboardPng}));
            EXPECT_EQ(clipboard.png, device->LastPng());
            std::string error;
            // Guards the indexing below: bytes 16 to 23 of a PNG hold its width and height, four
            // bytes each.
            ASSERT_GE(clipboard.png.size(), 24u);
            EXPECT_EQ(clipboard.png[19], 192);  // width and height, big-endian
            EXPECT_EQ(clipboard.png[23], 96);
        }
    }
}

TEST_F(MetafileOutputTest, TheProcessClipboardReceivesTheMetafile) {
    ui::TheClipboard().SetText("old");
    auto device = MetafileDevice::ToClipboard(kMetafileEmf, ProcessMetafileClipboard());
    device->SetReferenceWindow(192, 96, 96, 96);
    ASSERT_EQ(device->Render(kit, devices, driver, content), kMetafileOk) << device->Error();
    EXPECT_FALSE(ui::TheClipboard().HasFormat(ui::ClipText));  // emptied first
    const std::string held = ui::TheClipboard().GetData(ui::ClipEnhancedMetafile);
    const auto rgb = Played({held.begin(), held.end()});
    EXPECT_EQ(Green(rgb, 50, 48), 128);
    // This clipboard is shared by the whole process, so the picture must not stay behind for other
    // tests.
    ui::TheClipboard().Clear();
}

TEST_F(MetafileOutputTest, FailuresKeepTheOldFileAndLeaveNothingRecorded) {
    const std::string path = testing::OutputPath("kept.emf");
    // The temporary stream closes at the end of the statement, so "old" is on disk before the
    // first capture.
    std::ofstream(path) << "old";
    struct Case {
        const char* name;
        std::string path;
        Key content;
        int code;
    };
    const Case cases[] = {
        {"no content segment", path, 123456, kMetafileCloseFailed},
        {"missing folder", testing::OutputPath("none/x.emf"), content, kMetafileFileOpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = MetafileDevice::ToFile(kMetafileEmf, c.path);
        device->SetReferenceWindow(192, 96, 96, 96);
        EXPECT_EQ(device->Render(kit, devices, driver, c.content), c.code);
        EXPECT_FALSE(device->Error().empty());
        // A failed capture must also drop its recording, not just return a code.
        EXPECT_EQ(device->RecordingCanvas(), nullptr);
    }
    EXPECT_EQ(testing::ReadFile(path), "old");
    // A close without an open, or of the other kind, fails.
    auto device = MetafileDevice::ToFile(kMetafileEmf, path);
    EXPECT_EQ(device->CloseEmf(), kMetafileCloseFailed);
    device->SetReferenceWindow(10, 10, 96, 96);
    // The open steps choose the kind themselves: this device was made for EMF and still starts a
    // WMF.
    ASSERT_EQ(device->OpenWmf(), kMetafileOk);
    EXPECT_NE(device->RecordingCanvas(), nullptr);
    EXPECT_EQ(device->CloseEmf(), kMetafileCloseFailed);
    // Neither failed close may have written to the path.
    EXPECT_EQ(testing::ReadFile(path), "old");
}

}  // namespace
}  // namespace quorin::gfx
