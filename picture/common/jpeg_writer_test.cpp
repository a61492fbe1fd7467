/*
 * Checks that the JPEG writer gives, byte for byte, the file the cjpeg tool makes from the same
 * pixels, and that a failed write leaves the folder as it was. PhotoLike makes a repeatable
 * picture, and Cjpeg passes it through a PPM to get the reference. Results are read through
 * my_write_JPEG_file's files, or from write_jpeg_rows and write_jpeg_file where the result code
 * matters. The tests need cjpeg on the search path, coding as the linked libjpeg does.
 */
#include "picture/common/jpeg_writer.h"
#include "picture/common/picture_test_util.h"
#include "picture/plotjpeg/plotjpeg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace picture {
namespace {

using testing::ReadBytes;
using testing::scratch_folder;

// A picture with smooth areas, edges and noise, so that every quantisation table matters.
std::vector<std::uint8_t> PhotoLike(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // A fixed seed and wrapping unsigned arithmetic give the same noise on each run; only its top
    // four bits are used, adding 0 to 15 to blue.
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Red climbs from 0 to 255 across the row: at width 17, x = 8 gives 127. The max keeps
            // a one-pixel width from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 200 : 40);
            p[2] = static_cast<std::uint8_t>(y * 3 + (seed >> 28));
        }
    return rgb;
}

std::vector<std::uint8_t> Cjpeg(const scratch_folder& folder, int width, int height,
                                const std::vector<std::uint8_t>& rgb, int quality) {
    const std::string ppm = folder.file("in.ppm"), jpg = folder.file("cjpeg.jpg");
    testing::WritePpm(ppm, width, height, rgb);
    // -baseline matches the TRUE that Compress passes to jpeg_set_quality. At quality 5 tables
    // scale by 1000 percent, so an entry of 99 would be 990 and both sides must cap it at 255.
    const std::string command =
        "cjpeg -baseline -quality " + std::to_string(quality) + " " + ppm + " > " + jpg;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadBytes(jpg);
}

TEST(JpegWriterLibrary, MatchesTheReferenceEncoderByteForByte) {
    struct size_and_quality {
        int width, height, quality;
    };
    const size_and_quality cases[] = {
        {1, 1, 75}, {17, 9, 0}, {64, 48, 50}, {101, 33, 100}, {8, 200, 5}, {333, 20, 90},
    };
    scratch_folder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                     std::to_string(c.quality));
        const std::vector<std::uint8_t> rgb = PhotoLike(c.width, c.height);
        const std::string ours = folder.file("ours.jpg");
        my_write_JPEG_file(ours.c_str(), c.quality, c.width, c.height, rgb.data());
        const std::vector<std::uint8_t> written = ReadBytes(ours);
        // ReadBytes gives an empty vector for a file it cannot open, so without this two missing
        // files would compare equal.
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written, Cjpeg(folder, c.width, c.height, rgb, c.quality));
        // The same picture kept bottom-up in blue, green, red rows padded to four bytes gives
        // the same file.
        const std::size_t stride = (static_cast<std::size_t>(c.width) * 3 + 3) & ~std::size_t{3};
        std::vector<std::uint8_t> dib(stride * c.height, 0xEE);
        // Row y lands in stored row height - 1 - y, and 2 - k swaps red with blue. The 0xEE left
        // in the padding would show in the output if the row step were wrong.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    dib[stride * (c.height - 1 - y) + x * 3 + k] =
                        rgb[(static_cast<std::size_t>(y) * c.width + x) * 3 + 2 - k];
        const std::string rows = folder.file("rows.jpg");
        // The top row is the last one stored, so the step is negative: 17x9 has a stride of 52,
        // starts at byte 416 and ends at byte 0.
        ASSERT_EQ(write_jpeg_rows(rows, c.quality, c.width, c.height,
                                  dib.data() + stride * (c.height - 1),
                                  -static_cast<std::ptrdiff_t>(stride), true),
                  jpeg_result::written);
        EXPECT_EQ(ReadBytes(rows), written);
    }
}

TEST(JpegWriterLibrary, FailuresLeaveNoFileAndTheCallerGoesOn) {
    scratch_folder folder;
    const std::vector<std::uint8_t> rgb = PhotoLike(4, 4);
    const std::string missing = folder.file("no/such/folder/a.jpg");
    my_write_JPEG_file(missing.c_str(), 75, 4, 4, rgb.data());
    EXPECT_FALSE(std::filesystem::exists(missing));

    // libjpeg refuses a row wider than it can code and an empty picture: its error comes back
    // to the writer, the old file stays whole and nothing temporary is left.
    const std::string old_file = folder.file("old.jpg");
    my_write_JPEG_file(old_file.c_str(), 75, 4, 4, rgb.data());
    const std::vector<std::uint8_t> before = ReadBytes(old_file);
    ASSERT_FALSE(before.empty());
    // The buffer holds just 48 bytes, but libjpeg checks the size when compression starts, before
    // it is handed a row.
    my_write_JPEG_file(old_file.c_str(), 75, 70000, 1, rgb.data());
    my_write_JPEG_file(old_file.c_str(), 75, 0, 4, rgb.data());
    my_write_JPEG_file(old_file.c_str(), 75, 4, 4, nullptr);
    EXPECT_EQ(ReadBytes(old_file), before);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"old.jpg"});

    EXPECT_EQ(write_jpeg_file(old_file, 75, 70000, 1, rgb.data()), jpeg_result::library_error);
    EXPECT_EQ(write_jpeg_file(missing, 75, 4, 4, rgb.data()), jpeg_result::cannot_create);
    // A good write after the refused ones shows that no failure lingers, and that an existing
    // target can be replaced.
    EXPECT_EQ(write_jpeg_file(old_file, 75, 4, 4, rgb.data()), jpeg_result::written);
}

TEST(JpegWriterLibrary, NewFileGetsTheModesOfAnyNewFile) {
    scratch_folder folder;
    const std::vector<std::uint8_t> rgb = PhotoLike(2, 2);
    const std::string path = folder.file("a.jpg");
    my_write_JPEG_file(path.c_str(), 75, 2, 2, rgb.data());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask can only be read by setting it, so a second call puts it back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // 0777 drops the file type bits from st_mode. With a mask of 022 the file must have 0644, not
    // the 0600 that mkstemp gives.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
}  // namespace picture
