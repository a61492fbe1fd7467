/*
 * These tests pin the GIF writer down to its bytes: encoded fixtures are compared with stored
 * files, and fixed offsets check the layout. Colour reduction is tested directly on small pixel
 * lists, while larger pictures go through the encoder and back through the decoder to show that
 * the pixels survive. The file-level tests work in a scratch folder, reading a file before and
 * after a call to prove that frames are appended and that refused files keep their bytes.
 */
#include "picture/imgkit/gif_encoder.h"

#include "picture/common/picture_test_util.h"
#include "picture/imgkit/gif_decoder.h"
#include "picture/imgkit/picture_store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace picture {
namespace {

using testing::ReadBytes;
using testing::scratch_folder;

// The build must define this macro as a string naming the fixture folder.
const std::string kFixtures = QUORIN_PICTURE_FIXTURES;

TEST(GifEncoder, FilesMatchTheIndependentEncoderByteForByte) {
    // Two colours, an odd width, a single column, more than 256 masked colours, and noise
    // long enough to clear the code table at 4093.
    for (const char* name :
         {"two_colours", "odd_width", "width_one", "many_colours", "table_clear"}) {
        // Puts the fixture's name into any failure message, as all five share the same assertions.
        SCOPED_TRACE(name);
        const testing::ppm_image image = testing::ReadPpm(kFixtures + "/" + name + ".ppm");
        const std::vector<std::uint8_t> golden = ReadBytes(kFixtures + "/" + name + ".gif");
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(EncodeGif(image.rgb.data(), image.width, image.height), golden);
    }
}

TEST(GifEncoder, ColoursAreMaskedInOrderOfFirstAppearance) {
    // Packs a table entry with red in the low byte, the same order as the keys in ReduceColours.
    const auto table_of = [](const reduced_colours& r, std::size_t i) {
        return r.table[3 * i] | (r.table[3 * i + 1] << 8) | (r.table[3 * i + 2] << 16);
    };
    {
        const auto rgb = testing::RgbOf({0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000});
        const reduced_colours r = ReduceColours(rgb.data(), 4);
        EXPECT_EQ(r.count, 2u);
        EXPECT_EQ(table_of(r, 0), 0xFFFFFF);
        EXPECT_EQ(table_of(r, 1), 0x000000);
        // Two entries fill the first 6 bytes; the remaining ones must be zero so that equal
        // pictures give equal files.
        EXPECT_TRUE(std::all_of(r.table.begin() + 6, r.table.end(), [](auto b) { return b == 0; }));
        EXPECT_EQ(r.indices, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    }
    {
        // 0x010101 and 0x030103 share the key 0; white stays exact, 0xFEFEFE does not.
        const auto rgb = testing::RgbOf({0x010101, 0x030103, 0xFFFFFF, 0xFEFEFE});
        const reduced_colours r = ReduceColours(rgb.data(), 4);
        EXPECT_EQ(r.count, 3u);
        EXPECT_EQ(r.indices, (std::vector<std::uint8_t>{0, 0, 1, 2}));
        EXPECT_EQ(table_of(r, 0), 0x000000);
        EXPECT_EQ(table_of(r, 1), 0xFFFFFF);
        // Masking 0xFE with 0xFC gives 0xFC for red and blue, while green keeps 0xFE under its
        // finer mask.
        EXPECT_EQ(table_of(r, 2), 0xFCFEFC);
    }
    {
        // 512 colours distinct under the first mask fold into at most 256 under coarser ones.
        std::vector<std::uint8_t> rgb;
        // Each channel takes eight values in its top three bits, so the first four masks keep all
        // 512 colours apart. The fifth, 0xC0E0C0, leaves 4 * 8 * 4 = 128.
        for (int i = 0; i < 512; ++i) {
            rgb.push_back(static_cast<std::uint8_t>((i & 7) << 5));
            rgb.push_back(static_cast<std::uint8_t>(((i >> 3) & 7) << 5));
            rgb.push_back(static_cast<std::uint8_t>(((i >> 6) & 7) << 5));
        }
        const reduced_colours r = ReduceColours(rgb.data(), 512);
        EXPECT_LE(r.count, 256u);
        EXPECT_GT(r.count, 1u);
    }
}

// The data sub-blocks of a single-image file written by EncodeGif.
std::vector<std::size_t> SubBlockSizes(const std::vector<std::uint8_t>& file) {
    std::vector<std::size_t> sizes;
    // 13 header bytes, 768 table bytes, 10 descriptor bytes and the code size byte come before the
    // first sub-block.
    std::size_t at = 792;
    while (at < file.size() && file[at] != 0) {
        sizes.push_back(file[at]);
        // Steps over the length byte and the data it counts, to the next length byte or the
        // terminator.
        at += 1 + file[at];
    }
    return sizes;
}

TEST(GifEncoder, LayoutIsTheFixedSingleImageFile) {
    const testing::ppm_image image = testing::ReadPpm(kFixtures + "/table_clear.ppm");
    const std::vector<std::uint8_t> file = EncodeGif(image.rgb.data(), image.width, image.height);
    ASSERT_GT(file.size(), 800u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file[6] | (file[7] << 8), image.width);
    EXPECT_EQ(file[8] | (file[9] << 8), image.height);
    EXPECT_EQ(file[10], 0xF7);
    EXPECT_EQ(file[781], 0x2C);
    EXPECT_EQ(file[790], 0);
    EXPECT_EQ(file[791], 8);
    const std::vector<std::size_t> sizes = SubBlockSizes(file);
    ASSERT_GT(sizes.size(), 2u);
    // The last sub-block holds what is left and may be shorter, so it is not checked.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 255u);
    EXPECT_EQ(file[file.size() - 2], 0);
    EXPECT_EQ(file.back(), 0x3B);
    bitmap decoded;
    ASSERT_EQ(DecodeGif(file, decoded), S_OK);
    // Equality needs a fixture whose colours the first mask leaves unchanged; otherwise the
    // decoded rows would hold the reduced colours.
    EXPECT_EQ(PackedRgbRows(decoded), image.rgb);
}

TEST(GifEncoder, LongRunOfOneColourRoundTrips) {
    // Ever longer codes of one index, up to the widest code width.
    std::vector<std::uint8_t> rgb(1000 * 1000 * 3, 0x40);
    const std::vector<std::uint8_t> file = EncodeGif(rgb.data(), 1000, 1000);
    bitmap decoded;
    ASSERT_EQ(DecodeGif(file, decoded), S_OK);
    const std::vector<std::uint8_t> back = PackedRgbRows(decoded);
    EXPECT_EQ(back, rgb);
}

TEST(GifEncoder, AddFrameCreatesThenAppendsImagesWithLocalTables) {
    scratch_folder folder;
    const std::string path = folder.file("anim.gif");
    const auto first = testing::RgbOf({0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x000000, 0x808080});
    ASSERT_EQ(AddGifFrame(path, first.data(), 3, 2), S_OK);
    EXPECT_EQ(ReadBytes(path), EncodeGif(first.data(), 3, 2));

    const auto second = testing::RgbOf({0x123456, 0x654321, 0, 0, 0, 0xFFFFFF});
    const std::vector<std::uint8_t> before = ReadBytes(path);
    ASSERT_EQ(AddGifFrame(path, second.data(), 3, 2), S_OK);
    const std::vector<std::uint8_t> after = ReadBytes(path);
    const std::vector<std::uint8_t> frame = EncodeGifFrame(second.data(), 3, 2);
    // The old trailer is dropped and the frame carries a new one, so the file grows by one byte
    // less than the frame.
    ASSERT_EQ(after.size(), before.size() + frame.size() - 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), after.begin() + before.size() - 1));
    // The separator and four 16-bit fields take bytes 0 to 8, which puts the packed byte at 9.
    EXPECT_EQ(frame[9], 0x87);

    // An empty file is written whole as a new one.
    const std::string empty = folder.file("empty.gif");
    testing::WriteBytes(empty, {});
    ASSERT_EQ(AddGifFrame(empty, first.data(), 3, 2), S_OK);
    EXPECT_EQ(ReadBytes(empty), EncodeGif(first.data(), 3, 2));
}

TEST(GifEncoder, AddFrameRefusesFilesThatAreNotWholeGifsAndLeavesThemAlone) {
    scratch_folder folder;
    const auto pixels = testing::RgbOf({0xFFFFFF});
    // The first file has enough bytes and ends in the trailer byte, so only its signature can
    // refuse it; the last does the same with a near miss, "GIF88a".
    const std::vector<std::vector<std::uint8_t>> files = {
        {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', ';'},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0},  // no trailer
        {'G', 'I', 'F', '8', '9', 'a', ';'},                        // too short
        {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, 0, ';'},
    };
    for (const auto& bytes : files) {
        const std::string path = folder.file("not.gif");
        testing::WriteBytes(path, bytes);
        EXPECT_EQ(AddGifFrame(path, pixels.data(), 1, 1), E_FAIL);
        EXPECT_EQ(ReadBytes(path), bytes);
    }
    // The same name is reused in the loop, so any other name here would be a leftover of a refused
    // call.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"not.gif"});
}

TEST(GifEncoder, FailuresAreReportedAndOldFilesStayWhole) {
    scratch_folder folder;
    const auto pixels = testing::RgbOf({0xFFFFFF, 0});
    // Both calls report "path not found". AddGifFrame first takes the failed open for a missing
    // file and fails only when it writes the new one.
    EXPECT_EQ(WriteGifFile(folder.file("none/a.gif"), pixels.data(), 2, 1),
              MakeResult(0x80070003u));
    EXPECT_EQ(AddGifFrame(folder.file("none/a.gif"), pixels.data(), 2, 1), MakeResult(0x80070003u));
    // Sides beyond a GIF's 16-bit fields are refused rather than cut.
    std::vector<std::uint8_t> wide(65536 * 3, 0);
    EXPECT_EQ(WriteGifFile(folder.file("wide.gif"), wide.data(), 65536, 1), E_INVALIDARG);
    EXPECT_EQ(WriteGifFile(folder.file("high.gif"), wide.data(), 1, 65536), E_INVALIDARG);
    // 65535 is the largest side that fits and must still be accepted.
    EXPECT_EQ(WriteGifFile(folder.file("edge.gif"), wide.data(), 65535, 1), S_OK);
    EXPECT_FALSE(std::filesystem::exists(folder.file("wide.gif")));
}

}  // namespace
}  // namespace picture
