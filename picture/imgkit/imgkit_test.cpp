/*
 * Drives an ImgKit object through its calls and checks what comes back: result codes, handles,
 * pixels and the files written. Each test gets its own kit and scratch folder, makes pictures with
 * GetHDC, draws on them, saves or loads them, and compares raw file bytes or the pixels found
 * through DcPicture and FindBitmap. Those lookups take a handle and no kit, so the pictures live
 * outside the object and the tests give their handles back with FreeHDC or DeletePicture. The
 * failure tests take away a folder, a right or file space and check that the old file is
 * unchanged.
 */
#include "picture/imgkit/imgkit.h"

#include "picture/common/picture_test_util.h"
#include "picture/imgkit/gif_encoder.h"
#include "picture/imgkit/picture_store.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace picture {
namespace {

using testing::ReadBytes;
using testing::scratch_folder;

// Win32 error 3 as an HRESULT: the failure bit, facility 7, code 3. GIF and BMP saves and AddFrame
// give it for a missing folder, where TIF and JPG saves give plain E_FAIL.
constexpr HRESULT kPathNotFound = MakeResult(0x80070003u);

class ImgKitTest : public ::testing::Test {
  protected:
    // Uses EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    // After a failure the test therefore goes on with whatever handle came back, possibly 0.
    std::int32_t NewPicture(std::int32_t x, std::int32_t y) {
        std::int32_t hdc = 0;
        EXPECT_EQ(kit.GetHDC(x, y, &hdc), S_OK);
        EXPECT_NE(hdc, 0);
        return hdc;
    }
    // The first four bytes of a file, or fewer when it is shorter; the min keeps the end iterator
    // inside the vector.
    std::string Signature(const std::string& path) {
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 4));
    }

    // The fixture is built anew for each test, so a quality set in one test is not seen in another
    // and the default can be checked.
    ImgKit kit;
    scratch_folder folder;
};

TEST_F(ImgKitTest, MembersStandInDispatchOrder) {
    // Dispatch ids count from 1 and array positions from 0, so the member at index 12 below has id
    // 13. Inserting a member in the middle would shift the ids of those after it.
    for (std::size_t i = 0; i < kImgKitMembers.size(); ++i)
        EXPECT_EQ(kImgKitMembers[i].dispid, static_cast<std::int32_t>(i + 1));
    EXPECT_STREQ(kImgKitMembers[12].name, "LoadPictureEx");
    // Both results have 0x8004 in the upper half, a failure of the interface facility; the lower
    // half tells the errors apart, 0x29B (667) and 0x2A5 (677).
    EXPECT_EQ(ResultFromImgKitError(ERROR_STRING_NOT_FOUND), MakeResult(0x8004029Bu));
    EXPECT_EQ(ResultFromImgKitError(ERROR_NO_TIFF_TO_WRITE), MakeResult(0x800402A5u));
}

TEST_F(ImgKitTest, JpegQualityIsClampedAndSizePropertiesDoNothing) {
    // Starts at a value the getter cannot give, so the 50 below must have been written by the
    // call.
    std::int32_t quality = -1;
    ASSERT_EQ(kit.get_jpgQuality(&quality), S_OK);
    EXPECT_EQ(quality, 50);
    // Value put, then value read back. Both ends of 0 to 100 are allowed; 250 comes down to 100
    // and -5 goes up to 0, and the put succeeds in either case.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {250, 100}, {-5, 0}, {70, 70}, {100, 100}, {0, 0}};
    for (const auto& [put, got] : cases) {
        EXPECT_EQ(kit.put_jpgQuality(put), S_OK);
        ASSERT_EQ(kit.get_jpgQuality(&quality), S_OK);
        EXPECT_EQ(quality, got) << put;
    }
    // The getters return S_OK without writing to their argument, so 7 and 9 must survive; a zero
    // or the 300 just put would show that something was stored.
    std::int32_t width = 7, height = 9;
    EXPECT_EQ(kit.put_Width(300), S_OK);
    EXPECT_EQ(kit.get_Width(&width), S_OK);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(kit.put_Height(300), S_OK);
    EXPECT_EQ(kit.get_Height(&height), S_OK);
    EXPECT_EQ(height, 9);
}

TEST_F(ImgKitTest, HandlesThatNameNothingGiveTheInvalidHandleResult) {
    EXPECT_EQ(kit.GetHDC(10, 10, nullptr), E_POINTER);
    // A value other than 0 shows that a failed GetHDC clears its output instead of leaving it.
    std::int32_t hdc = 99;
    EXPECT_EQ(kit.GetHDC(0, 10, &hdc), E_INVALIDARG);
    EXPECT_EQ(hdc, 0);
    // 70000 times 70000 is 4.9 billion pixels, more than 32 bits can count: a 32-bit product would
    // wrap to about 605 million, so the size has to be judged in wider arithmetic.
    EXPECT_EQ(kit.GetHDC(70000, 70000, &hdc), E_INVALIDARG);
    EXPECT_EQ(kit.ErrorInfo().source, "ModImgKit.ImgKit.1");
    EXPECT_FALSE(kit.ErrorInfo().description.empty());

    // A handle that was valid and has been freed; the calls below must treat it as one that names
    // nothing.
    const std::int32_t stale = NewPicture(2, 2);
    EXPECT_EQ(kit.FreeHDC(stale), S_OK);
    const std::string path = folder.file("a.gif");
    // Handle 0 gives a different result from a stale one here, while DeletePicture(0) below gives
    // the invalid handle result.
    EXPECT_EQ(kit.FillRectangle(0, 0, 0, 1, 1, 0), E_FAIL);
    // The file at path does not exist, yet FillBackground must report the handle and not the file,
    // so the handle has to be checked first.
    const HRESULT invalid[] = {
        kit.FreeHDC(stale),
        kit.SavePicture(stale, path, "GIF"),
        kit.FillRectangle(stale, 0, 0, 1, 1, 0),
        kit.GradientFillRectangle(stale, 0, 0, 1, 1, 0),
        kit.FillBackground(stale, path, 0),
        kit.DeletePicture(stale),
        kit.DeletePicture(0),
        kit.AddFrame(stale, path),
    };
    for (HRESULT result : invalid)
        EXPECT_EQ(result, E_HANDLE_INVALID);
    // SavePicture and AddFrame with a stale handle must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ImgKitTest, SavePictureChoosesTheWriterByFormat) {
    const std::int32_t hdc = NewPicture(5, 3);
    ASSERT_EQ(kit.FillRectangle(hdc, 1, 1, 4, 2, 0x00FF00), S_OK);
    // The format string decides and the file's extension does not. Case is ignored, and a string
    // that is not recognised falls back to GIF: "jpeg" is such a string, so c.jpeg holds a GIF,
    // while "jpg" gives a real JPEG.
    const struct {
        const char* name;
        const char* format;
        std::string signature;
    } cases[] = {
        {"a.gif", "GIF", "GIF8"},   {"b.gif", "anything", "GIF8"},
        {"c.jpeg", "jpeg", "GIF8"}, {"d.jpg", "jpg", "\xFF\xD8\xFF\xE0"},
        {"e.bmp", "Bmp", "BM"},     {"f.tif", "tif", "II*"},
        {"g.tiff", "TIFF", "II*"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(kit.SavePicture(hdc, folder.file(c.name), c.format), S_OK) << c.format;
        // Compares as many bytes as the expected signature has: for a BMP just "BM", since the
        // bytes after it belong to the file size.
        EXPECT_EQ(Signature(folder.file(c.name)).substr(0, c.signature.size()),
                  std::string(c.signature.c_str(), c.signature.size()))
            << c.format;
    }
    // With the format left out, the picture is saved as a GIF.
    EXPECT_EQ(kit.SavePicture(hdc, folder.file("h.gif")), S_OK);
    EXPECT_EQ(Signature(folder.file("h.gif")), "GIF8");
    EXPECT_EQ(kit.FreeHDC(hdc), S_OK);
}

TEST_F(ImgKitTest, FilesThatCannotBeWrittenAreReportedAndOldFilesStayWhole) {
    const std::int32_t hdc = NewPicture(4, 4);
    for (const char* format : {"GIF", "BMP", "TIF", "JPG"}) {
        // The folder "none" does not exist, and saving must not create it; the count of names at
        // the end checks this.
        const HRESULT result = kit.SavePicture(hdc, folder.file("none/x"), format);
        EXPECT_TRUE(Failed(result)) << format;
        if (std::string(format) == "GIF" || std::string(format) == "BMP")
            EXPECT_EQ(result, kPathNotFound) << format;
        else
            EXPECT_EQ(result, E_FAIL) << format;
    }
    EXPECT_EQ(kit.AddFrame(hdc, folder.file("none/x.gif")), kPathNotFound);
    // A folder that cannot be written to: nothing is made in it and the old file stays.
    const std::string locked = folder.file("locked");
    std::filesystem::create_directory(locked);
    const std::string old_file = locked + "/old.gif";
    // Written while the folder still allows it, so that there is an old file to protect.
    ASSERT_EQ(kit.SavePicture(hdc, old_file, "GIF"), S_OK);
    const std::vector<std::uint8_t> before = ReadBytes(old_file);
    ::chmod(locked.c_str(), 0555);
    if (::access(locked.c_str(), W_OK) != 0) {  // not when the tests run with every right
        // Only the folder has lost its write right, not old.gif itself, so a save that opened the
        // old file in place would succeed. Expecting failure means that a save has to make a new
        // file in the folder first.
        for (const char* format : {"GIF", "BMP", "TIF", "JPG"})
            EXPECT_TRUE(Failed(kit.SavePicture(hdc, old_file, format))) << format;
        EXPECT_TRUE(Failed(kit.AddFrame(hdc, old_file)));
        EXPECT_EQ(ReadBytes(old_file), before);
    }
    ::chmod(locked.c_str(), 0755);
    // The one entry is the locked folder, so the failed saves left no partial file beside it.
    EXPECT_EQ(folder.names().size(), 1u);
    kit.FreeHDC(hdc);
}

// Limits the size of files this process writes for its lifetime, so that writes fail part-way
// with EFBIG instead of the process being stopped.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Done before the limit is lowered, so that no write can meet the limit while the signal
        // still has its default action, which ends the process.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the signal is still ignored until the old limit is back.
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(ImgKitTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    const std::int32_t hdc = NewPicture(300, 200);
    std::uint32_t seed = 1;
    // Fills the picture with noise, which hardly compresses, so that each format needs more than
    // the 8192 bytes allowed below. The seed wraps at 32 bits, and the top byte is taken because
    // the low bits of such a generator repeat quickly. The first byte is 1015568748 >> 24 = 60.
    for (std::uint8_t& byte : DcPicture(hdc)->bits)
        byte = (seed = seed * 1664525u + 1013904223u) >> 24;
    const std::int32_t small = NewPicture(2, 2);
    for (const char* format : {"GIF", "BMP", "TIF", "JPG"}) {
        const std::string path = folder.file(std::string("old.") + format);
        ASSERT_EQ(kit.SavePicture(small, path, format), S_OK);
        const std::vector<std::uint8_t> before = ReadBytes(path);
        HRESULT result = S_OK;
        {
            // The limit holds for the whole process, so this scope ends before the result is
            // checked and the file is read.
            file_size_limit limit(8192);
            result = kit.SavePicture(hdc, path, format);
        }
        EXPECT_TRUE(Failed(result)) << format;
        EXPECT_EQ(ReadBytes(path), before) << format;
        // AddFrame works on GIF files, so it is tried on that format alone: the old single image
        // must survive a frame that does not fit.
        if (std::string(format) == "GIF") {
            file_size_limit limit(8192);
            EXPECT_TRUE(Failed(kit.AddFrame(hdc, path)));
        }
        EXPECT_EQ(ReadBytes(path), before) << format;
    }
    // One file for each format; a temporary file left by a failed save would raise the count.
    EXPECT_EQ(folder.names().size(), 4u);
    kit.FreeHDC(hdc);
    kit.FreeHDC(small);
}

TEST_F(ImgKitTest, BmpFileHoldsTheDcPictureAndLoadsBack) {
    const std::int32_t hdc = NewPicture(3, 2);
    // Colours are 0x00BBGGRR, and the right and bottom edges are not painted, so each of these
    // rectangles covers exactly one pixel.
    ASSERT_EQ(kit.FillRectangle(hdc, 0, 0, 1, 1, 0x0000FF), S_OK);  // top-left red
    ASSERT_EQ(kit.FillRectangle(hdc, 2, 1, 3, 2, 0xFF0000), S_OK);  // bottom-right blue
    const std::string path = folder.file("a.bmp");
    ASSERT_EQ(kit.SavePicture(hdc, path, "BMP"), S_OK);
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    // 54 header bytes and two rows of 9 bytes padded to 12, bottom row first.
    ASSERT_EQ(bytes.size(), 54u + 24u);
    // Three pixels as blue, green, red, then three padding bytes. The blue pixel is the third, so
    // its 255 is at byte 6; in the top row the red of the first pixel is at byte 2.
    const std::vector<std::uint8_t> bottom = {0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> top = {0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.begin() + 66), bottom);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 66, bytes.end()), top);

    std::int32_t bmp = 0;
    ASSERT_EQ(kit.LoadPicture(path, &bmp), S_OK);
    const bitmap* loaded = FindBitmap(bmp);
    ASSERT_NE(loaded, nullptr);
    // Compares the stored rows whole, so row order and padding must agree as well as the colours.
    EXPECT_EQ(loaded->bits, DcPicture(hdc)->bits);
    EXPECT_EQ(kit.DeletePicture(bmp), S_OK);
    kit.FreeHDC(hdc);
}

TEST_F(ImgKitTest, AMetafileLoadsDrawnIntoItsBitmapAndItsDc) {
    const std::string emf = folder.file("half.emf");
    testing::WriteBytes(emf, testing::HalfBlackMetafile());
    // An hdc of 0 asks LoadPictureEx to make a DC; the test then owns both handles and frees them
    // separately.
    std::int32_t hdc = 0, bmp = 0;
    ASSERT_EQ(kit.LoadPictureEx(emf, &hdc, &bmp), S_OK);
    ASSERT_NE(DcPicture(hdc), nullptr);
    ASSERT_NE(FindBitmap(bmp), nullptr);
    EXPECT_EQ(DcPicture(hdc)->width, 96);
    EXPECT_EQ(DcPicture(hdc)->height, 48);
    EXPECT_EQ(DcPicture(hdc)->bits, FindBitmap(bmp)->bits);
    // The left half of the 96 by 48 drawing is black and the right half white: x = 10 falls in the
    // first, x = 60 in the second.
    EXPECT_EQ(FindBitmap(bmp)->at(10, 10)[0], 0);
    EXPECT_EQ(FindBitmap(bmp)->at(60, 10)[0], 255);
    // Into a DC given, over what it holds, from its top-left corner.
    std::int32_t given = NewPicture(100, 50), second = 0;
    ASSERT_EQ(kit.LoadPictureEx(emf, &given, &second), S_OK);
    EXPECT_EQ(DcPicture(given)->at(60, 10)[1], 255);
    // Column 98 and row 49 lie outside the 96 by 48 drawn, so this pixel keeps the black of a new
    // picture.
    EXPECT_EQ(DcPicture(given)->at(98, 49)[1], 0);
    for (const std::int32_t b : {bmp, second})
        EXPECT_EQ(kit.DeletePicture(b), S_OK);
    kit.FreeHDC(hdc);
    kit.FreeHDC(given);
}

TEST_F(ImgKitTest, LoadingGivesBitmapsAndForAGifADcWhenAskedFor) {
    const std::int32_t source = NewPicture(4, 3);
    // Colours the GIF masks leave as they are, so that the loaded picture is the same.
    ASSERT_EQ(kit.FillRectangle(source, 1, 0, 3, 2, 0xFFFFFF), S_OK);
    ASSERT_EQ(kit.FillRectangle(source, 0, 2, 4, 3, 0x8040FC), S_OK);
    const std::string gif = folder.file("a.gif"), bmp_file = folder.file("a.bmp");
    ASSERT_EQ(kit.SavePicture(source, gif, "GIF"), S_OK);
    ASSERT_EQ(kit.SavePicture(source, bmp_file, "BMP"), S_OK);

    std::int32_t hdc = 0, bmp = 0;
    ASSERT_EQ(kit.LoadPictureEx(gif, &hdc, &bmp), S_OK);
    ASSERT_NE(DcPicture(hdc), nullptr);
    EXPECT_EQ(DcPicture(hdc)->width, 4);
    EXPECT_EQ(DcPicture(hdc)->height, 3);
    ASSERT_NE(FindBitmap(bmp), nullptr);
    EXPECT_EQ(FindBitmap(bmp)->bits, DcPicture(source)->bits);

    // A DC given is used as it is; a BMP does not use it.
    std::int32_t given = source, second = 0;
    // The DC passed in is the one the GIF was saved from, so drawing into it leaves its pixels as
    // they were.
    ASSERT_EQ(kit.LoadPictureEx(gif, &given, &second), S_OK);
    EXPECT_EQ(given, source);
    std::int32_t none = 0, third = 0;
    ASSERT_EQ(kit.LoadPictureEx(bmp_file, &none, &third), S_OK);
    EXPECT_EQ(none, 0);
    // A handle that was not given out: the call must fail rather than make a new DC, and must
    // clear the bitmap output.
    std::int32_t stale = 123456, fourth = 5;
    EXPECT_EQ(kit.LoadPictureEx(gif, &stale, &fourth), E_HANDLE_INVALID);
    EXPECT_EQ(fourth, 0);
    EXPECT_EQ(kit.LoadPictureEx(gif, &none, nullptr), E_POINTER);

    // A wrong signature, a JPEG and a missing file are failures, not empty successes.
    const std::string bad = folder.file("bad.gif");
    // Begins with "GIF", so it is taken for a GIF by type and refused only by the decoder. The
    // JPEG is refused by its type, and the missing file when it is read.
    testing::WriteBytes(bad, {'G', 'I', 'F', '8', '8', 'a', 0, 0, 0, 0, 0, 0, 0, ';'});
    const std::string jpg = folder.file("a.jpg");
    ASSERT_EQ(kit.SavePicture(source, jpg, "JPG"), S_OK);
    for (const std::string& path : {bad, jpg, folder.file("missing.gif")}) {
        std::int32_t result_bmp = 7;
        EXPECT_EQ(kit.LoadPicture(path, &result_bmp), E_FAIL) << path;
        EXPECT_EQ(result_bmp, 0);
        EXPECT_EQ(kit.FillBackground(source, path, 0), E_FAIL) << path;
    }
    for (std::int32_t h : {bmp, second, third})
        EXPECT_EQ(kit.DeletePicture(h), S_OK);
    kit.FreeHDC(hdc);
    // given holds the same handle as source, so it is freed once.
    kit.FreeHDC(source);
}

TEST_F(ImgKitTest, AddFrameTwiceGivesThreeImages) {
    const std::int32_t hdc = NewPicture(6, 4);
    const std::string path = folder.file("anim.gif");
    // The file does not exist yet, so the first AddFrame writes a plain one-image GIF, byte for
    // byte what SavePicture writes.
    ASSERT_EQ(kit.AddFrame(hdc, path), S_OK);
    const std::vector<std::uint8_t> single = ReadBytes(path);
    ASSERT_EQ(kit.SavePicture(hdc, folder.file("same.gif"), "GIF"), S_OK);
    EXPECT_EQ(single, ReadBytes(folder.file("same.gif")));
    ASSERT_EQ(kit.FillRectangle(hdc, 0, 0, 3, 4, 0x00FFFF), S_OK);
    ASSERT_EQ(kit.AddFrame(hdc, path), S_OK);
    ASSERT_EQ(kit.GradientFillRectangle(hdc, 0, 0, 6, 4, 0x0000FF), S_OK);
    ASSERT_EQ(kit.AddFrame(hdc, path), S_OK);
    const std::vector<std::uint8_t> three = ReadBytes(path);
    // Count image separators by walking the blocks.
    int images = 0, local_tables = 0;
    // Skips the 6-byte signature, the 7-byte screen descriptor and a global table of 256 colours
    // of 3 bytes.
    std::size_t at = 13 + 768;
    while (at < three.size() && three[at] == 0x2C) {
        ++images;
        // The flags follow the separator and four 16-bit fields: 1 + 8 = 9 bytes in. The top bit
        // says that a local colour table comes next, taken here to have 256 entries.
        const std::uint8_t packed = three[at + 9];
        at += 10;
        if (packed & 0x80) {
            ++local_tables;
            at += 768;
        }
        ++at;  // code size
        // Image data is a chain of blocks, each led by its length; a length of 0 ends the chain.
        while (three[at] != 0)
            at += 1 + three[at];
        ++at;
    }
    EXPECT_EQ(images, 3);
    // The first image uses the global table, and each added frame brings its own.
    EXPECT_EQ(local_tables, 2);
    ASSERT_LT(at, three.size());
    // One trailer, as the very last byte: an added frame must go in place of the old trailer, not
    // after it.
    EXPECT_EQ(three[at], 0x3B);
    EXPECT_EQ(at + 1, three.size());
    kit.FreeHDC(hdc);
}

}  // namespace
}  // namespace picture
