// The clipboard members of the picture object over the process's clipboard: an empty
// clipboard, other formats only, a bitmap (PNG), a metafile, a damaged metafile; drawing,
// saving as EMF and gzip EMF, and the record census.
#include "picture/imgkit/imgkit.h"

#include "picture/common/picture_test_util.h"
#include "picture/imgkit/metafile_store.h"
#include "picture/imgkit/picture_store.h"
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace picture {
namespace {

using testing::ReadBytes;
using testing::scratch_folder;
namespace ui = quorin::ui;

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Append32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

// The half-black metafile with an ExtTextOutW record of each text before its end record.
std::vector<std::uint8_t> MetafileWithTexts(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> bytes = testing::HalfBlackMetafile();
    const std::vector<std::uint8_t> eof(bytes.end() - 20, bytes.end());
    bytes.resize(bytes.size() - 20);
    for (const std::string& text : texts) {
        const auto n = static_cast<std::uint32_t>(text.size());
        const std::uint32_t string_words = (n * 2 + 3) / 4;
        std::vector<std::uint32_t> w{
            0, 0, 0, 0, 1, 0, 0, 5, 5, n, 76, 0, 0, 0, 0, 0, 76 + string_words * 4};
        std::vector<std::uint16_t> units(text.begin(), text.end());
        units.resize(string_words * 2, 0);
        for (std::size_t i = 0; i < units.size(); i += 2)
            w.push_back(units[i] | static_cast<std::uint32_t>(units[i + 1]) << 16);
        for (std::uint32_t i = 0; i < n; ++i)
            w.push_back(10);
        Append32(bytes, 84);
        Append32(bytes, static_cast<std::uint32_t>(8 + 4 * w.size()));
        for (std::uint32_t word : w)
            Append32(bytes, word);
    }
    bytes.insert(bytes.end(), eof.begin(), eof.end());
    Put32(bytes, 48, static_cast<std::uint32_t>(bytes.size()));
    Put32(bytes, 52, static_cast<std::uint32_t>(4 + texts.size()));
    return bytes;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A PNG of width x height, pixel (x, y) coloured (x * 40, y * 40, 200).
std::string PngOf(int width, int height) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {std::uint8_t(x * 40), std::uint8_t(y * 40), 200});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr));
    std::string png(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr));
    return png;
}

std::vector<std::uint8_t> Gunzip(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    std::vector<std::uint8_t> out;
    if (in == nullptr) return out;
    std::uint8_t chunk[4096];
    int n = 0;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    gzclose(in);
    return out;
}

class ClipboardMembers : public ::testing::Test {
  protected:
    void SetUp() override { ui::TheClipboard().Clear(); }
    void TearDown() override {
        ui::TheClipboard().Clear();
        for (std::int32_t hdc : dcs)
            kit.FreeHDC(hdc);
    }
    // A picture filled with one colour.
    bitmap& NewPicture(std::int32_t x, std::int32_t y, std::uint32_t colour) {
        std::int32_t hdc = 0;
        EXPECT_EQ(kit.GetHDC(x, y, &hdc), S_OK);
        dcs.push_back(hdc);
        EXPECT_EQ(kit.FillRectangle(hdc, 0, 0, x, y, static_cast<std::int32_t>(colour)), S_OK);
        return *DcPicture(hdc);
    }
    std::int32_t Last() const { return dcs.back(); }
    // How many pixels of the rectangle differ from the colour.
    static int Differing(const bitmap& p, int left, int top, int right, int bottom,
                         std::uint32_t colour) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += p.colour(x, y) != colour;
        return n;
    }

    ImgKit kit;
    scratch_folder folder;
    std::vector<std::int32_t> dcs;
};

TEST_F(ClipboardMembers, OpeningAndClosingSucceedWhateverTheWindow) {
    EXPECT_EQ(kit.OpenClipboard(), S_OK);
    EXPECT_EQ(kit.OpenClipboard(12345), S_OK);
    EXPECT_EQ(kit.CloseClipboard(), S_OK);
    EXPECT_EQ(kit.CloseClipboard(), S_OK);
}

TEST_F(ClipboardMembers, WithoutAMetafileNothingIsSavedAndTheCensusIsZero) {
    struct clip_case {
        const char* name;
        int format;  // 0: empty clipboard
        std::string bytes;
        HRESULT save, save_eps_texts_result;
        const char* eps_text;
    };
    const clip_case cases[] = {
        {"empty", 0, "", E_ABORT, E_ABORT, nullptr},
        {"text only", ui::ClipText, "hello", E_FAIL, E_FAIL, nullptr},
        {"bitmap only", ui::ClipPng, PngOf(2, 2), E_FAIL, E_FAIL, nullptr},
        {"damaged metafile", ui::ClipEnhancedMetafile, "\x01\0\0\0broken", E_FAIL, E_FAIL, nullptr},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TheClipboard().Clear();
        if (c.format != 0) ui::TheClipboard().SetData(c.format, c.bytes);
        const std::string emf = folder.file("out.emf"), gz = folder.file("out.emf.gz");
        EXPECT_EQ(kit.SaveMetafileFromClipbrd(emf), c.save);
        EXPECT_EQ(kit.ErrorInfo().source, kImgKitProgId);
        EXPECT_EQ(kit.SaveMetafileFromClipbrdToGZEMF(gz), c.save);
        EXPECT_TRUE(folder.names().empty());
        std::int32_t u = 9, d = 9, t = 9, b = 9;
        EXPECT_EQ(kit.GetRecordsTypes(&u, &d, &t, &b), S_OK);
        EXPECT_EQ(u + d + t + b, 0);
    }
}

TEST_F(ClipboardMembers, DrawingWhatTheClipboardHolds) {
    const std::uint32_t red = 0x0000FF, white = 0xFFFFFF;
    // Empty: the message is drawn in the rectangle only, and the result is E_ABORT.
    {
        bitmap& p = NewPicture(200, 60, white);
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 10, 10, 180, 40), E_ABORT);
        EXPECT_GT(Differing(p, 10, 10, 190, 50, white), 20);
        EXPECT_EQ(Differing(p, 0, 0, 200, 10, white), 0);
        EXPECT_EQ(Differing(p, 0, 50, 200, 60, white), 0);
    }
    // Over a picture of two colours, what lies away from the text keeps its colour.
    {
        bitmap& p = NewPicture(200, 60, white);
        EXPECT_EQ(kit.FillRectangle(Last(), 0, 0, 100, 60, red), S_OK);
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 0, 0, 200, 60), E_ABORT);
        EXPECT_EQ(Differing(p, 0, 0, 20, 60, red), 0);
        EXPECT_EQ(Differing(p, 180, 0, 200, 60, white), 0);
        EXPECT_EQ(Differing(p, 0, 0, 200, 15, red) + Differing(p, 100, 0, 200, 15, white),
                  100 * 15);
    }
    // Other formats only: the other message, also E_ABORT.
    {
        ui::TheClipboard().SetText("text");
        bitmap& p = NewPicture(200, 60, white);
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 0, 0, 200, 60), E_ABORT);
        EXPECT_GT(Differing(p, 0, 0, 200, 60, white), 20);
    }
    // A metafile: the rectangle filled white, the metafile played into it, the rest untouched.
    {
        ui::TheClipboard().Clear();
        ui::TheClipboard().SetData(ui::ClipEnhancedMetafile, Text(testing::HalfBlackMetafile()));
        bitmap& p = NewPicture(120, 60, red);
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 10, 5, 96, 48), S_OK);
        EXPECT_EQ(Differing(p, 12, 7, 56, 51, 0x000000), 0);  // left half black
        EXPECT_EQ(Differing(p, 60, 7, 104, 51, white), 0);    // right half white
        EXPECT_EQ(Differing(p, 0, 0, 120, 5, red), 0);        // above
        EXPECT_EQ(Differing(p, 107, 0, 120, 60, red), 0);     // right of it
        // Cut to the picture when the rectangle runs over its edge.
        bitmap& q = NewPicture(50, 30, red);
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 20, 10, 96, 48), S_OK);
        EXPECT_EQ(Differing(q, 22, 12, 50, 30, 0x000000), 0);
        EXPECT_EQ(Differing(q, 0, 0, 20, 30, red), 0);
    }
    // A bitmap comes first: copied at (x, y), cut to cx by cy.
    {
        ui::TheClipboard().SetData(ui::ClipPng, PngOf(4, 3));
        bitmap& p = NewPicture(10, 10, red);
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 2, 1, 3, 5), S_OK);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(p.colour(2 + x, 1 + y),
                          std::uint32_t(x * 40) | std::uint32_t(y * 40) << 8 | 200u << 16);
        EXPECT_EQ(p.colour(5, 1), red);
        EXPECT_EQ(p.colour(2, 4), red);
        // A damaged bitmap draws nothing and fails.
        ui::TheClipboard().SetData(ui::ClipPng, "\x89PNG broken");
        EXPECT_EQ(kit.CopyFromClipboard(Last(), 0, 0, 10, 10), E_FAIL);
    }
    EXPECT_EQ(kit.CopyFromClipboard(987654, 0, 0, 1, 1), E_HANDLE_INVALID);
}

TEST_F(ClipboardMembers, TheMetafileIsSavedAsItsBytesPlainAndGzipped) {
    const std::vector<std::uint8_t> metafile = MetafileWithTexts({"Title"});
    ui::TheClipboard().SetData(ui::ClipEnhancedMetafile, Text(metafile));
    const std::string emf = folder.file("chart.emf"), gz = folder.file("chart.emf.gz");
    testing::WriteBytes(emf, {1, 2, 3});
    EXPECT_EQ(kit.SaveMetafileFromClipbrd(emf), S_OK);
    EXPECT_EQ(ReadBytes(emf), metafile);
    EXPECT_EQ(kit.SaveMetafileFromClipbrdToGZEMF(gz), S_OK);
    const std::vector<std::uint8_t> packed = ReadBytes(gz);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    EXPECT_EQ(Gunzip(gz), metafile);
    EXPECT_EQ(std::system(("gzip -t '" + gz + "'").c_str()), 0);
    EXPECT_EQ(folder.names().size(), 2u);  // no temporary left beside them
    // A folder that does not exist: the system's result for the plain copy, the open
    // failure for the gzip stream.
    EXPECT_EQ(kit.SaveMetafileFromClipbrd(folder.file("none/x.emf")), MakeResult(0x80070003u));
    EXPECT_EQ(kit.SaveMetafileFromClipbrdToGZEMF(folder.file("none/x.gz")),
              MakeResult(0x8007006Eu));
}

TEST_F(ClipboardMembers, TheCensusCountsTheClipboardMetafileAndSkipsBlankTexts) {
    struct census_case {
        std::vector<std::string> texts;
        std::int32_t text;
    };
    const census_case cases[] = {
        {{}, 0},
        {{"  "}, 0},
        {{""}, 0},
        {{"         "}, 0},   // nine blanks
        {{"          "}, 1},  // ten blanks
        {{" a"}, 1},
        {{"  ", "x", "  "}, 1},
    };
    for (const census_case& c : cases) {
        ui::TheClipboard().SetData(ui::ClipEnhancedMetafile, Text(MetafileWithTexts(c.texts)));
        std::int32_t u = -1, d = -1, t = -1, b = -1;
        ASSERT_EQ(kit.GetRecordsTypes(&u, &d, &t, &b), S_OK);
        // The header, the brush selection and the end record are unused; the rectangle draws.
        EXPECT_EQ(u, 3);
        EXPECT_EQ(d, 1);
        EXPECT_EQ(t, c.text) << c.texts.size();
        EXPECT_EQ(b, 0);
    }
    std::int32_t u = 0;
    EXPECT_EQ(kit.GetRecordsTypes(&u, nullptr, &u, &u), E_POINTER);
}

}  // namespace
}  // namespace picture
