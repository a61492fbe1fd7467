/*
 * Feeds byte arrays to type detection and to the GIF and BMP decoders, then files on disk to
 * LoadPictureFile, and checks result codes, types and colours. Good files come from the GIF
 * encoder or a small BMP builder; damaged ones are made from them by overwriting or cutting at
 * fixed offsets, so those offsets depend on the layout the two write. Decoded pictures are
 * compared top row first, whatever order their rows are stored in. The loops that cut or flip at
 * every position ignore the result and rely on the run itself to show a bad read.
 */
#include "picture/imgkit/picture_loader.h"

#include "picture/common/picture_test_util.h"
#include "picture/imgkit/bmp_loader.h"
#include "picture/imgkit/gif_decoder.h"
#include "picture/imgkit/gif_encoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace picture {
namespace {

// The size is given because several texts hold zero bytes, where a length found by strlen would
// stop short.
std::vector<std::uint8_t> Bytes(const char* text, std::size_t size) {
    return std::vector<std::uint8_t>(text, text + size);
}

TEST(PictureTypes, TheFirstBytesTellTheType) {
    std::vector<std::uint8_t> emf(48, 0);
    emf[0] = 1;
    // The signature starts with a space at byte 40, so the letters "EMF" are at 41, where
    // detection looks.
    std::memcpy(&emf[40], " EMF", 4);
    std::vector<std::uint8_t> emf_late = emf;
    emf_late.insert(emf_late.begin() + 4, 0);  // "EMF" at 42: past where it is looked for
    // The Exif text is a literal of its own because E is a hex digit and would be read as part of
    // the \x10 before it; the J of JFIF is not one. A lone "B" and "GI" check that a signature cut
    // short does not match.
    const struct {
        std::vector<std::uint8_t> bytes;
        picture_type type;
    } cases[] = {
        {Bytes("BM", 2), kBmp},
        {Bytes("BMxxxx", 6), kBmp},
        {Bytes("GIF89a", 6), kGif},
        {Bytes("GIFxx", 5), kGif},
        {Bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), kJpeg},
        {Bytes("\xFF\xD8\xFF\xE1\x00\x10"
               "Exif\x00",
               11),
         kUnknown},
        {emf, kEmf},
        {emf_late, kUnknown},
        {Bytes("B", 1), kUnknown},
        {Bytes("GI", 2), kUnknown},
        {Bytes("", 0), kUnknown},
        {Bytes("\x89PNG\r\n\x1A\n", 8), kUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectPictureType(c.bytes), c.type) << std::string(
            c.bytes.begin(), c.bytes.begin() + std::min<std::size_t>(8, c.bytes.size()));
}

TEST(GifDecoder, LocalTableTakesPrecedenceAndExtensionsAreSkipped) {
    // The two tables differ, so a decoder that used the global one would give wrong colours.
    const auto global = testing::RgbOf({0xFFFFFF, 0x000000, 0x000000, 0x000000});
    const auto local = testing::RgbOf({0x0000FC, 0x00FE00, 0xFC0000, 0xFFFFFF});
    std::vector<std::uint8_t> file = EncodeGif(global.data(), 2, 2);
    // Keeps the 13 header bytes and the 768-byte global table, and drops the first image with all
    // that follows it.
    file.resize(781);
    // A graphic control extension, a comment and a stray byte before the image.
    const std::uint8_t extras[] = {'!', 0xF9, 4, 0, 0, 0, 0, 0, '!', 0xFE, 2, 'h', 'i', 0, 0x00};
    file.insert(file.end(), std::begin(extras), std::end(extras));
    const std::vector<std::uint8_t> frame = EncodeGifFrame(local.data(), 2, 2);
    file.insert(file.end(), frame.begin(), frame.end());
    bitmap picture;
    ASSERT_EQ(DecodeGif(file, picture), S_OK);
    EXPECT_EQ(PackedRgbRows(picture), local);
}

TEST(GifDecoder, FilesThatAreNotWholeGifImagesFail) {
    const auto rgb = testing::RgbOf({0xFFFFFF, 0x000000, 0x0000FC, 0x00FE00, 0xFC0000, 0x000000});
    const std::vector<std::uint8_t> good = EncodeGif(rgb.data(), 3, 2);
    bitmap picture;
    ASSERT_EQ(DecodeGif(good, picture), S_OK);

    // Gives a changed copy, so that each case starts from the good file.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> file = good;
        file[at] = value;
        return file;
    };
    std::vector<std::uint8_t> no_image = good;
    no_image.resize(781);
    no_image.push_back(';');
    // The image descriptor starts at 781, which puts the width at 786, the code size at 791, the
    // first block length at 792 and the first data byte at 793. A length of 786 thus ends just
    // before the width, and one of 794 leaves a single byte of data. Code size 12 must fail
    // because its codes would start at 13 bits, and GIF codes stop at 12.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"wrong signature", changed(4, '8')},
        {"trailer before any image", no_image},
        {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 12)},
        {"colour table cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 500)},
        {"descriptor cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 786)},
        {"data cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 794)},
        {"zero width", changed(786, 0)},
        {"code size 0", changed(791, 0)},
        {"code size 12", changed(791, 12)},
        {"first code not a colour", changed(793, 0xFF)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeGif(c.file, picture), E_FAIL) << c.what;

    // Every shorter file and every single changed byte is read without leaving the file.
    for (std::size_t size = 0; size < good.size(); ++size)
        DecodeGif(std::span(good.data(), size), picture);
    // A flipped bit may still leave a valid picture, a changed colour for example, so no result is
    // expected; what counts is that the decoder stays inside the bytes, best seen under a memory
    // checker.
    for (std::size_t at = 0; at < good.size(); ++at)
        for (int bit = 0; bit < 8; ++bit)
            DecodeGif(changed(at, good[at] ^ (1 << bit)), picture);
}

TEST(GifDecoder, IndexOutsideASmallTableFails) {
    // A two-entry global table with code size 2: index 3 names no colour.
    const std::uint8_t file[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
        0,   0,   0,   255, 255, 255,  // two colours
        ',', 0,   0,   0,   0,   1,   0, 1, 0, 0, 2,    1, 0x1C /* clear, then index 3 */,
        0,   ';'};
    bitmap picture;
    EXPECT_EQ(DecodeGif(file, picture), E_FAIL);
    std::vector<std::uint8_t> fine(std::begin(file), std::end(file));
    // Byte 31 is the data: 13 header bytes, 6 of table, 10 of descriptor, the code size and the
    // block length come before it. Codes have 3 bits, lowest bits first, and 4 means clear. 0x1C
    // is 011 100 in binary, so clear and then 3; 0x0C is 001 100, so clear and then 1. No end code
    // follows, and the one pixel is enough.
    fine[31] = 0x0C;  // clear, then index 1
    ASSERT_EQ(DecodeGif(fine, picture), S_OK);
    EXPECT_EQ(picture.colour(0, 0), 0xFFFFFFu);
}

// A BMP file from its header fields, a colour table and the rows as given.
std::vector<std::uint8_t> Bmp(std::int32_t width, std::int32_t height, std::uint16_t depth,
                              std::uint32_t compression, const std::vector<std::uint8_t>& table,
                              const std::vector<std::uint8_t>& rows,
                              std::uint32_t colours_used = 0) {
    std::vector<std::uint8_t> out;
    // Writes the low n bytes of v, lowest first, as BMP fields are stored.
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // The file header is 14 bytes and the information header 40. The table counts towards the
    // offset, also when it holds colour masks instead of colours.
    const std::uint32_t offset = static_cast<std::uint32_t>(54 + table.size());
    out.push_back('B');
    out.push_back('M');
    put(offset + static_cast<std::uint32_t>(rows.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    // A negative height, which marks rows stored from the top down, goes out as its two's
    // complement.
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(depth, 2);
    put(compression, 4);
    put(static_cast<std::uint32_t>(rows.size()), 4);
    put(0, 4);
    put(0, 4);
    // Zero stands for as many colours as the depth allows, such as 2 at one bit.
    put(colours_used, 4);
    put(0, 4);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Reads by coordinates from the top-left corner, so files with either row order can be compared
// with one list.
std::vector<std::uint32_t> Colours(const bitmap& picture) {
    std::vector<std::uint32_t> colours;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            colours.push_back(picture.colour(x, y));
    return colours;
}

TEST(BmpLoader, DepthsAndRowOrdersGiveThePixels) {
    // Pictures of 2 by 2 whose top row is red, green and bottom row blue, white.
    const std::vector<std::uint32_t> expected = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    // Red, green, blue and white, each as blue, green, red and an unused byte.
    const std::vector<std::uint8_t> palette = {0,   0, 255, 0, 0,   255, 0,   0,
                                               255, 0, 0,   0, 255, 255, 255, 0};
    // Rows are padded to 4 bytes, and all but the top-down file start with the bottom row. In the
    // 4-bit file 0x23 is index 2 on the left and 3 on the right, so blue and white. In the 1-bit
    // file 0x40 is the bits 0 and 1, so red and white. The 32-bit file carries three masks in
    // place of a table, for red, green and blue in that order.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"24-bit bottom-up",
         Bmp(2, 2, 24, 0, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0})},
        {"24-bit top-down",
         Bmp(2, -2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0})},
        {"8-bit", Bmp(2, 2, 8, 0, palette, {2, 3, 0, 0, 0, 1, 0, 0}, 4)},
        {"4-bit", Bmp(2, 2, 4, 0, palette, {0x23, 0, 0, 0, 0x01, 0, 0, 0}, 4)},
        {"1-bit",
         Bmp(2, 2, 1, 0, {0, 0, 255, 0, 255, 255, 255, 0}, {0x40, 0, 0, 0, 0x00, 0, 0, 0})},
        {"16-bit 5-5-5", Bmp(2, 2, 16, 0, {}, {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03})},
        {"32-bit bit fields", Bmp(2, 2, 32, 3, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0},
                                  {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0})},
    };
    for (const auto& c : cases) {
        bitmap picture;
        ASSERT_EQ(LoadBmp(c.file, picture), S_OK) << c.what;
        // One bit has room for two colours, so this file cannot show the common picture: its top
        // row is red twice.
        if (std::string(c.what) == "1-bit") {
            EXPECT_EQ(Colours(picture),
                      (std::vector<std::uint32_t>{0x0000FF, 0x0000FF, 0x0000FF, 0xFFFFFF}));
        } else if (std::string(c.what) == "16-bit 5-5-5") {
            // A full 5-bit channel is 31, and 31 << 3 is 248 (0xF8): the value is moved up and the
            // low three bits stay zero, so white does not reach 255.
            EXPECT_EQ(Colours(picture),
                      (std::vector<std::uint32_t>{0x0000F8, 0x00F800, 0xF80000, 0xF8F8F8}));
        } else {
            EXPECT_EQ(Colours(picture), expected) << c.what;
        }
    }
}

TEST(BmpLoader, DamagedFilesFail) {
    const std::vector<std::uint8_t> rows = {255, 0, 0,   255, 255, 255, 0, 0,
                                            0,   0, 255, 0,   255, 0,   0, 0};
    const std::vector<std::uint8_t> good = Bmp(2, 2, 24, 0, {}, rows);
    // Overwrites four bytes of a copy of the good file, lowest first. The bits offset is at 10,
    // the header size at 14, the width at 18, the height at 22 and the compression at 30.
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> file = good;
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return file;
    };
    // The good file has 70 bytes, 16 of them rows. A height of 3 needs 24 bytes of rows, and a
    // header of 124 would end at 138. The huge offset and width would wrap in 32-bit sums, and the
    // most negative height has no positive counterpart in 32 bits. Three colours are one more than
    // a depth of 1 allows, and 200 colours would take 800 bytes.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"bits offset past the end", with32(10, 4000)},
        {"bits offset huge", with32(10, 0xFFFFFFF0u)},
        {"header size unknown", with32(14, 41)},
        {"header size past the end", with32(14, 124)},
        {"rows past the end", with32(22, 3)},
        {"width huge", with32(18, 0x7FFFFFFF)},
        {"height most negative", with32(22, 0x80000000u)},
        {"zero width", with32(18, 0)},
        {"run-length compression", with32(30, 1)},
        {"bad depth", with32(28, 0x00010007)},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 60)},
        {"index past the colour table", Bmp(2, 2, 8, 0, {0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, 1)},
        {"colour table larger than the depth allows",
         Bmp(1, 1, 1, 0, std::vector<std::uint8_t>(12), {0, 0, 0, 0}, 3)},
        {"colour table past the end", Bmp(1, 1, 8, 0, {}, {0, 0, 0, 0}, 200)},
    };
    for (const auto& c : cases) {
        bitmap picture;
        EXPECT_EQ(LoadBmp(c.file, picture), E_FAIL) << c.what;
    }
    bitmap picture;
    // No result is checked here; the loop is there to show that no cut makes the loader read past
    // the end.
    for (std::size_t size = 0; size < good.size(); ++size)
        LoadBmp(std::span(good.data(), size), picture);
}

TEST(PictureLoading, AMetafileIsDrawnAtItsFrameSize) {
    testing::scratch_folder folder;
    testing::WriteBytes(folder.file("half.emf"), testing::HalfBlackMetafile());
    bitmap picture;
    picture_type type = kUnknown;
    ASSERT_EQ(LoadPictureFile(folder.file("half.emf"), picture, type), S_OK);
    EXPECT_EQ(type, kEmf);
    ASSERT_EQ(picture.width, 96);
    ASSERT_EQ(picture.height, 48);
    // Two points in the left half and two in the right, near the top and near the bottom, so a
    // mirrored drawing or one at the wrong scale would show.
    const struct {
        int x, y;
        std::uint8_t value;
    } probes[] = {{10, 10, 0}, {40, 40, 0}, {60, 10, 255}, {90, 40, 255}};
    for (const auto& p : probes)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(picture.at(p.x, p.y)[c], p.value) << p.x << "," << p.y;
    // Cut short, it is damage.
    auto cut = testing::HalfBlackMetafile();
    cut.resize(cut.size() - 20);
    testing::WriteBytes(folder.file("cut.emf"), cut);
    EXPECT_EQ(LoadPictureFile(folder.file("cut.emf"), picture, type), E_FAIL);
}

TEST(PictureLoading, FilesLoadByTheirTypeAndOthersFail) {
    testing::scratch_folder folder;
    const auto rgb = testing::RgbOf({0xFFFFFF, 0x0000FC});
    testing::WriteBytes(folder.file("a.gif"), EncodeGif(rgb.data(), 2, 1));
    // Enough to be told as a JPEG. The type comes back as kJpeg although loading fails, since
    // there is no decoder for it.
    testing::WriteBytes(folder.file("a.jpg"), Bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12));
    testing::WriteBytes(folder.file("a.txt"), Bytes("hello", 5));
    // Zeros apart from the first word and the signature: detection accepts it, and the metafile
    // reader must then refuse it.
    testing::WriteBytes(folder.file("a.emf"), [] {
        std::vector<std::uint8_t> emf(88, 0);
        emf[0] = 1;
        std::memcpy(&emf[40], " EMF", 4);
        return emf;
    }());
    const struct {
        const char* name;
        HRESULT result;
        picture_type type;
    } cases[] = {
        {"a.gif", S_OK, kGif},   {"a.jpg", E_FAIL, kJpeg},      {"a.txt", E_FAIL, kUnknown},
        {"a.emf", E_FAIL, kEmf}, {"missing", E_FAIL, kUnknown},
    };
    for (const auto& c : cases) {
        bitmap picture;
        // Set anew for each file: for the missing one LoadPictureFile returns before it writes the
        // type, so this starting value is what gets compared.
        picture_type type = kUnknown;
        EXPECT_EQ(LoadPictureFile(folder.file(c.name), picture, type), c.result) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

}  // namespace
}  // namespace picture
