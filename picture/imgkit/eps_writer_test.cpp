// The EPS path: the bounding box from metafile frames, its rewrite in the driver's text, the
// DOS EPS header (read back by an independent reader), gzip files, Ghostscript rendering the
// result, and the members' results and "ConvertFiles: ..." texts.
#include "picture/imgkit/eps_writer.h"

#include "picture/common/picture_test_util.h"
#include "picture/imgkit/imgkit.h"
#include "picture/imgkit/metafile_store.h"
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace picture {
namespace {

using testing::ReadBytes;
using testing::scratch_folder;

// Runs a shell command and returns its output, with stderr merged in. The exit status is dropped,
// so a caller that needs it has the command echo it. If popen fails the result is an empty string.
std::string Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    std::string out;
    char chunk[512];
    while (pipe && std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr)
        out += chunk;
    return out;
}

// Copies by range, so zero bytes are kept and the string is as long as the vector.
std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns a document. A failed read is still recorded against the calling test.
emf::Document HalfBlack() {
    emf::Document doc;
    EXPECT_EQ(ReadMetafile(testing::HalfBlackMetafile(), doc), S_OK);
    return doc;
}

// Each corner is 20 plus the cut size in points. For 2540 by 1270 that is 72 and 36, so 92 and 56;
// for 21000 by 29700 it is 595.27 and 841.89, so 615 and 861. The frame starting at 100, 200 shows
// that the extent counts and not the position.
TEST(EpsPath, BoundingBoxFromTheFrame) {
    const struct {
        emf::RectL frame;
        const char* line;
    } cases[] = {
        {{0, 0, 10000, 5000}, "%%BoundingBox: 20 20 303 161\r\n"},
        {{0, 0, 2540, 1270}, "%%BoundingBox: 20 20 92 56\r\n"},
        {{100, 200, 2640, 1470}, "%%BoundingBox: 20 20 92 56\r\n"},
        {{0, 0, 0, 0}, "%%BoundingBox: 20 20 20 20\r\n"},
        {{0, 0, 35, 36}, "%%BoundingBox: 20 20 20 21\r\n"},  // 0.99 and 1.02 points
        {{0, 0, 21000, 29700}, "%%BoundingBox: 20 20 615 861\r\n"},
    };
    for (const auto& c : cases) {
        // The lines around the box end in a bare LF and must come through unchanged, while the new
        // box line brings its own CR LF.
        std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n";
        ASSERT_EQ(SetBoundingBox(ps, FramePoints(c.frame)), 0);
        EXPECT_EQ(ps, std::string("%!PS-Adobe-3.0 EPSF-3.0\n") + c.line + "%%EndComments\n");
    }
}

TEST(EpsPath, BoundingBoxLineIsReplacedOrInserted) {
    // With the margin of 20 added, these give the 303 and 161 seen in the expected texts.
    const eps_points size{283, 141};
    const struct {
        std::string before, after;
        std::int32_t result;
    } cases[] = {
        // A line of any length is replaced through its LF; the rest shifts.
        {"%!PS-Adobe-3.0\r\n%%BoundingBox: (atend)\r\nrest",
         "%!PS-Adobe-3.0\r\n%%BoundingBox: 20 20 303 161\r\nrest", 0},
        {"%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3 4 5 6 7 8 9\nrest\n%%BoundingBox: 9 9 9 9\n",
         "%!PS-Adobe-3.0\n%%BoundingBox: 20 20 303 161\r\nrest\n%%BoundingBox: 9 9 9 9\n", 0},
        // None: inserted after the first line holding the header.
        {"junk\n%!PS-Adobe-2.0\nshow\n",
         "junk\n%!PS-Adobe-2.0\n%%BoundingBox: 20 20 303 161\r\nshow\n", 0},
        // Neither: refused, the text unchanged.
        {"showpage\n", "showpage\n", ERROR_STRING_NOT_FOUND},
        {"%!PS-Adobe-3.0", "%!PS-Adobe-3.0", ERROR_STRING_NOT_FOUND},
        // A box line without its LF cannot be replaced; the header's line takes the new one.
        {"%!PS-Adobe-3.0\n%%BoundingBox: 1 1 1 1",
         "%!PS-Adobe-3.0\n%%BoundingBox: 20 20 303 161\r\n%%BoundingBox: 1 1 1 1", 0},
    };
    for (const auto& c : cases) {
        std::string ps = c.before;
        // The streamed input tells which case failed, as the loop runs on after a mismatch.
        EXPECT_EQ(SetBoundingBox(ps, size), c.result) << c.before;
        EXPECT_EQ(ps, c.after);
    }
}

// Checks the layout twice: by slicing the bytes here, and through a separate script that finds the
// parts from the header's own offsets.
TEST(EpsPath, DosHeaderReadBackByAnIndependentReader) {
    scratch_folder folder;
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 20 20 92 56\r\nshowpage\n";
    // Multiplying by 7 gives neighbouring bytes different values, so a preview shifted by a byte
    // would not compare equal.
    std::vector<std::uint8_t> tiff(1000);
    for (std::size_t i = 0; i < tiff.size(); ++i)
        tiff[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> file = DosEpsFile(ps, tiff);
    ASSERT_EQ(file.size(), 30 + ps.size() + 1000);
    // The signature must appear in this byte order in the file, which pins the low-byte-first
    // writing of the header numbers.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
              (std::vector<std::uint8_t>{0xC5, 0xD0, 0xD3, 0xC6}));
    EXPECT_EQ(std::string(file.begin() + 30, file.begin() + 30 + static_cast<long>(ps.size())), ps);
    EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 1000, file.end()), tiff);
    const std::string path = folder.file("a.eps");
    testing::WriteBytes(path, file);
    // The PostScript is expected at 30, the metafile part absent as 0 0, and the 1000 preview
    // bytes directly behind the PostScript, reaching exactly to the file's end.
    const std::string expected = "magic C5D0D3C6\npostscript 30 " + std::to_string(ps.size()) +
                                 " starts %!PS-Adobe\nmetafile 0 0\ntiff " +
                                 std::to_string(30 + ps.size()) +
                                 " 1000 ends-at-file-end\nchecksum FFFF\n";
    // QUORIN_PICTURE_FIXTURES must be a string literal, since it is joined to its neighbours at
    // compile time. The quotes around the path are for the shell.
    EXPECT_EQ(
        Shell("/usr/bin/python3 " QUORIN_PICTURE_FIXTURES "/dos_eps_reader.py '" + path + "'"),
        expected);
}

// Ghostscript's picture of an EPS cropped to its box at 72 dots an inch: width, height and
// whether the pixel at (x, y) is dark.
struct rendering {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Looks at the red byte alone, which is enough for black against white. There is no range
    // check, so callers assert the width and height first.
    bool dark(std::uint32_t x, std::uint32_t y) const { return rgb[(y * width + x) * 3] < 64; }
};

// Draws the EPS to a PNG file with gs and reads that back. When the PNG cannot be opened, the
// rendering returned has width and height 0, which the callers' size checks then catch.
rendering Render(const std::string& eps, const std::string& png) {
    const std::string out =
        Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -o '" + png + "' '" +
              eps + "'");
    // With -q Ghostscript prints nothing on success, so any text here is an error or a warning.
    EXPECT_EQ(out, "");
    rendering r;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return r;
    // The format is set after the header is read and before the buffer is sized: PNG_IMAGE_SIZE
    // depends on it, and libpng converts to these three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    r.width = image.width, r.height = image.height;
    r.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, top row first, as dark() indexes them.
    png_image_finish_read(&image, nullptr, r.rgb.data(), 0, nullptr);
    return r;
}

// Runs the whole path three times on one metafile: plain, gzipped and with a preview. Drawing the
// result shows that the printed picture lies inside the box written into the text, which a
// comparison of strings could not.
TEST(EpsPath, TheMetafileIsPrintedAndGhostscriptDrawsIt) {
    scratch_folder folder;
    const emf::Document doc = HalfBlack();  // 2540 x 1270: 72 x 36 points, left half black
    const std::string eps = folder.file("half.eps");
    ASSERT_EQ(WriteEps(&doc, eps, kEpsDriverName, {}, false), 0);
    const std::string text = Text(ReadBytes(eps));
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(text.find("%%BoundingBox: 20 20 92 56\r\n"), std::string::npos);
    const rendering r = Render(eps, folder.file("half.png"));
    // The box from 20 20 to 92 56 is 72 by 36 points, and at 72 dots an inch a point is a pixel.
    ASSERT_EQ(r.width, 72u);
    ASSERT_EQ(r.height, 36u);
    // The black half covers columns 0 to 35, so 10 and 30 are dark and 50 and 70 are not. The rows
    // differ to sample both the upper and the lower part.
    EXPECT_TRUE(r.dark(10, 18));
    EXPECT_TRUE(r.dark(30, 5));
    EXPECT_FALSE(r.dark(50, 18));
    EXPECT_FALSE(r.dark(70, 30));

    // Compressed: a sound gzip file holding the same kind of document.
    const std::string gz = folder.file("half.eps.gz");
    ASSERT_EQ(WriteEps(&doc, gz, kEpsDriverName, {}, true), 0);
    // gzip -t checks the stream and its checksum, and its status of 0 reaches the test through
    // system().
    EXPECT_EQ(std::system(("gzip -t '" + gz + "'").c_str()), 0);
    const std::string unpacked = Shell("gzip -dc '" + gz + "'");
    EXPECT_EQ(unpacked.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(unpacked.find("%%BoundingBox: 20 20 92 56\r\n"), std::string::npos);

    // With a preview: a DOS EPS file whose PostScript Ghostscript still draws.
    const std::string dos = folder.file("preview.eps");
    ASSERT_EQ(WriteEps(&doc, dos, kEpsDriverName, std::vector<std::uint8_t>(1000, 0x49), false), 0);
    const std::vector<std::uint8_t> bytes = ReadBytes(dos);
    // 1030 is the 30-byte header plus the 1000 preview bytes, so anything above it is PostScript.
    ASSERT_GT(bytes.size(), 1030u);
    EXPECT_EQ(bytes[0], 0xC5);
    // Shell returns output and not the status, so the script's report is thrown away and its exit
    // code echoed instead.
    EXPECT_EQ(Shell("/usr/bin/python3 " QUORIN_PICTURE_FIXTURES "/dos_eps_reader.py '" + dos +
                    "' >/dev/null; echo $?"),
              "0\n");
    EXPECT_EQ(Render(dos, folder.file("preview.png")).width, 72u);
}

// Walks the failures in the order WriteEps meets them: no metafile, an unknown driver, then a
// target inside a folder that does not exist, for both the plain and the gzip writer.
TEST(EpsPath, FailuresOfThePath) {
    scratch_folder folder;
    const emf::Document doc = HalfBlack();
    EXPECT_EQ(WriteEps(nullptr, folder.file("a.eps"), kEpsDriverName, {}, false),
              ERROR_NO_METAFILE_HANDLE);
    EXPECT_EQ(WriteEps(&doc, folder.file("a.eps"), "Generic PostScript", {}, false),
              ERROR_CANNOT_CREATE_DC);
    // A target that cannot be written is reported, and an old file stays whole.
    EXPECT_EQ(WriteEps(&doc, folder.file("none/a.eps"), kEpsDriverName, {}, false),
              ERROR_WRITE_FILE);
    EXPECT_EQ(WriteEps(&doc, folder.file("none/a.eps.gz"), kEpsDriverName, {}, true),
              ERROR_WRITE_FILE);
    // No failed call may leave a target or a partial file behind.
    EXPECT_TRUE(folder.names().empty());
}

// The codes are written as numbers to pin the values of the constants as well as the texts. 667
// and 672 are the ends of the named range, and 666 and 673 lie just outside it.
TEST(EpsPath, ErrorTexts) {
    const struct {
        std::int32_t error;
        const char* text;
    } cases[] = {
        {667, "ConvertFiles: ERROR_STRING_NOT_FOUND. GetLastError: 0"},
        {668, "ConvertFiles: ERROR_ZERO_FILE_SIZE. GetLastError: 0"},
        {669, "ConvertFiles: ERROR_OPEN_FILE_FAILED. GetLastError: 0"},
        {670, "ConvertFiles: ERROR_NO_METAFILE_HANDLE. GetLastError: 0"},
        {671, "ConvertFiles: ERROR_CANNOT_GET_METAFILE_HEADER. GetLastError: 0"},
        {672, "ConvertFiles: ERROR_CANNOT_CREATE_DC. GetLastError: 0"},
        {673, "ConvertFiles: Unrecognized error. GetLastError: 0"},
        {675, "ConvertFiles: Unrecognized error. GetLastError: 0"},
        {666, "ConvertFiles: Unrecognized error. GetLastError: 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EpsErrorText(c.error, 0), c.text);
    // The last error is printed in upper-case hexadecimal without a prefix.
    EXPECT_EQ(EpsErrorText(669, 0x1C), "ConvertFiles: ERROR_OPEN_FILE_FAILED. GetLastError: 1C");
}

TEST(EpsPath, PreviewFilesAreReadWholeOrNotAtAll) {
    scratch_folder folder;
    const std::string small = folder.file("small.tif"), large = folder.file("large.tif");
    testing::WriteBytes(small, {'I', 'I', 42, 0});
    EXPECT_EQ(ReadPreview(small), (std::vector<std::uint8_t>{'I', 'I', 42, 0}));
    EXPECT_TRUE(ReadPreview(folder.file("missing.tif")).empty());
    testing::WriteBytes(large, {});
    // Extends the empty file to one byte over the limit without writing 64 MiB of data, so the
    // size check alone has to refuse it.
    ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(kMaxPreviewBytes + 1)), 0);
    EXPECT_TRUE(ReadPreview(large).empty());
}

// The clipboard is shared by the whole process, so it is cleared on both sides of each test to
// keep contents from passing from one to the next. The kit and the folder are new for every test.
class EpsMembers : public ::testing::Test {
  protected:
    void SetUp() override { quorin::ui::TheClipboard().Clear(); }
    void TearDown() override { quorin::ui::TheClipboard().Clear(); }
    ImgKit kit;
    scratch_folder folder;
};

TEST_F(EpsMembers, SaveEpsTakesAMetafileHandle) {
    std::string description;
    // The low 16 bits carry the code of the EPS path: 0x29E is 670, ERROR_NO_METAFILE_HANDLE, and
    // 0x2A0 further down is 672, ERROR_CANNOT_CREATE_DC.
    EXPECT_EQ(kit.SaveEPS(0, folder.file("a.eps"), kEpsDriverName), MakeResult(0x8004029Eu));
    EXPECT_EQ(kit.ErrorInfo().source, kImgKitProgId);
    // Compares the start of the text alone, because the last error number at its end is not fixed.
    EXPECT_EQ(kit.ErrorInfo().description.rfind(
                  "ConvertFiles: ERROR_NO_METAFILE_HANDLE. GetLastError: ", 0),
              0u);
    const std::int32_t handle = AddMetafile(HalfBlack());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(kit.SaveEPS(handle, folder.file("a.eps"), "Other Driver"), MakeResult(0x800402A0u));
    EXPECT_EQ(kit.ErrorInfo().description.rfind("ConvertFiles: ERROR_CANNOT_CREATE_DC.", 0), 0u);
    EXPECT_EQ(kit.SaveEPS(handle, folder.file("a.eps"), kEpsDriverName), S_OK);
    EXPECT_EQ(Text(ReadBytes(folder.file("a.eps"))).rfind("%!PS-Adobe", 0), 0u);
    // The caller's handle stays its own.
    EXPECT_NE(FindMetafile(handle), nullptr);
    EXPECT_TRUE(DeleteMetafile(handle));
    // A deleted handle gives the same result as handle 0.
    EXPECT_EQ(kit.SaveEPS(handle, folder.file("b.eps"), kEpsDriverName), MakeResult(0x8004029Eu));
}

TEST_F(EpsMembers, ClipboardMetafileToEpsPlainAndGzipped) {
    // Start values other than zero, so that a call writing to either of them would show.
    std::int32_t x = 7, y = 8;
    const std::string eps = folder.file("c.eps"), gz = folder.file("c.eps.gz");
    // Empty, then other formats only, then a damaged metafile.
    EXPECT_EQ(kit.SaveMetafileFromClipboardToEPS(eps, kEpsDriverName, "", &x, &y), E_ABORT);
    EXPECT_EQ(kit.SaveMetafileFromClipboardToGZEPS(gz, kEpsDriverName, "", &x, &y), E_ABORT);
    // With text alone on the clipboard the result changes from E_ABORT to E_FAIL and a description
    // is set.
    quorin::ui::TheClipboard().SetText("text");
    EXPECT_EQ(kit.SaveMetafileFromClipboardToEPS(eps, kEpsDriverName, "", &x, &y), E_FAIL);
    EXPECT_EQ(kit.ErrorInfo().description, "GetPriorityClipboardFormat call failed.");
    quorin::ui::TheClipboard().SetData(quorin::ui::ClipEnhancedMetafile, "\x01\0\0\0damaged");
    EXPECT_EQ(kit.SaveMetafileFromClipboardToGZEPS(gz, kEpsDriverName, "", &x, &y), E_FAIL);
    EXPECT_EQ(kit.ErrorInfo().description, "GetClipboardData call failed.");
    // None of the failed calls above may have created a target.
    EXPECT_TRUE(folder.names().empty());

    quorin::ui::TheClipboard().SetData(quorin::ui::ClipEnhancedMetafile,
                                       Text(testing::HalfBlackMetafile()));
    const std::string preview = folder.file("p.tif");
    testing::WriteBytes(preview, std::vector<std::uint8_t>(500, 0x4D));
    EXPECT_EQ(kit.SaveMetafileFromClipboardToEPS(eps, kEpsDriverName, preview, &x, &y), S_OK);
    EXPECT_EQ(x, 7);  // the sizes are not used
    EXPECT_EQ(y, 8);
    const std::vector<std::uint8_t> bytes = ReadBytes(eps);
    // 530 is the 30-byte header plus the 500 preview bytes, so the PostScript in between is not
    // empty.
    ASSERT_GT(bytes.size(), 530u);
    EXPECT_EQ(bytes[0], 0xC5);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 500, bytes.end()),
              std::vector<std::uint8_t>(500, 0x4D));
    // A preview that cannot be read is left out without an error.
    EXPECT_EQ(
        kit.SaveMetafileFromClipboardToGZEPS(gz, kEpsDriverName, folder.file("none.tif"), &x, &y),
        S_OK);
    EXPECT_EQ(std::system(("gzip -t '" + gz + "'").c_str()), 0);
    // The unpacked data starts with the PostScript itself, which shows that no DOS header was put
    // in front when the preview was missing.
    EXPECT_EQ(Shell("gzip -dc '" + gz + "'").rfind("%!PS-Adobe", 0), 0u);
    // The driver is named by the caller.
    EXPECT_EQ(kit.SaveMetafileFromClipboardToEPS(eps, "Nobody's Printer", "", &x, &y),
              MakeResult(0x800402A0u));
}

}  // namespace
}  // namespace picture
