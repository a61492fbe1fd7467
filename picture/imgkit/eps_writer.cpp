// The EPS path of the picture object.
#include "picture/imgkit/eps_writer.h"

#include "picture/imgkit/picture_writers.h"
#include "platform/gfx/emf_player.h"
#include "platform/gfx/surface.h"
#include "platform/profile/file_replace.h"

#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace picture {
namespace {

namespace emf = quorin::gfx::emf;

// The driver's unprintable margin at the left and bottom, in points: what it draws at the
// device's left and bottom edges lands 20 points in from the page's corner.
constexpr double kMarginPoints = 20;

// A private folder of the user's (mode 0700) for the driver's file, removed with what it holds.
class private_folder {
  public:
    // mkdtemp makes the folder and writes its final name over the X's in pattern, so path_ is
    // copied from pattern after the call. On failure path_ stays empty, which is what ok() tests.
    private_folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/imgkit-eps.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor. An empty
    // path_ means no folder was made.
    ~private_folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would own the same folder, and the first of the two destroyed would delete it under
    // the other.
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Reads a file whole: 0, or the error of the step that failed.
std::int32_t ReadWhole(const std::string& path, std::string& bytes) {
    // Opening at the end makes tellg return the size; seekg(0) then goes back for the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return ERROR_OPEN_FILE_FAILED;
    const std::streamoff size = in.tellg();
    if (size < 0) return ERROR_COULDNT_READ_FILE_PARAMETERS;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    // Fewer bytes than size fail the stream, so a partly filled buffer is reported as an error. An
    // empty file passes as an empty string.
    if (!in.read(bytes.data(), size)) return ERROR_READ_FILE;
    return 0;
}

// Appends the low byte first whatever the host's byte order: 0xC6D3D0C5 goes out as C5 D0 D3 C6.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

bool FindEpsDriver(const std::string& name, eps_device& device) {
    if (name != kEpsDriverName) return false;
    // A 300-dpi colour PostScript printer on a letter page less its margins.
    device = {300, 300, 2400, 3150};
    return true;
}

// The factor is 72 / 25.4, the points in a millimetre. A frame 10000 by 5000 is 100 by 50 mm, or
// 283.46 by 141.73 points, returned as 283 by 141. Widening to double before subtracting keeps
// far-apart edges from overflowing 32 bits.
eps_points FramePoints(const emf::RectL& frame) {
    const double w = (static_cast<double>(frame.right) - frame.left) * 0.01;
    const double h = (static_cast<double>(frame.bottom) - frame.top) * 0.01;
    return {static_cast<std::int32_t>(w * 2.8346456692913384),
            static_cast<std::int32_t>(h * 2.8346456692913384)};
}

std::int32_t SetBoundingBox(std::string& postscript, eps_points size) {
    char line[96];
    // The marker goes through %s because a %% in the format itself would print as a single percent
    // sign.
    std::snprintf(line, sizeof line, "%s%d %d %d %d\r\n", "%%BoundingBox: ", 20, 20,
                  size.width + 20, size.height + 20);
    const std::size_t box = postscript.find("%%BoundingBox: ");
    // A box line without an LF falls through to the header search, which inserts a new line ahead
    // of it.
    if (box != std::string::npos) {
        const std::size_t end = postscript.find('\n', box);
        if (end != std::string::npos) {
            postscript.replace(box, end + 1 - box, line);
            return 0;
        }
    }
    const std::size_t header = postscript.find("%!PS-Adobe");
    if (header == std::string::npos) return ERROR_STRING_NOT_FOUND;
    const std::size_t end = postscript.find('\n', header);
    if (end == std::string::npos) return ERROR_STRING_NOT_FOUND;
    postscript.insert(end + 1, line);
    return 0;
}

std::vector<std::uint8_t> DosEpsFile(const std::string& postscript,
                                     const std::vector<std::uint8_t>& tiff) {
    // The header gives both parts' offsets and lengths in 32 bits.
    assert(postscript.size() <= 0xFFFFFFFFu - 30 && tiff.size() <= 0xFFFFFFFFu);
    std::vector<std::uint8_t> out;
    out.reserve(30 + postscript.size() + tiff.size());
    Put32(out, 0xC6D3D0C5);
    // The header is seven 32-bit numbers and two closing bytes, 28 + 2 = 30, so the PostScript
    // starts at offset 30. Each part is described by its offset, then its length.
    Put32(out, 30);
    Put32(out, static_cast<std::uint32_t>(postscript.size()));
    // The zero offset and length say that there is no Windows metafile part.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(30 + postscript.size()));
    Put32(out, static_cast<std::uint32_t>(tiff.size()));
    // FFFF in the checksum field tells readers to ignore the checksum.
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.insert(out.end(), postscript.begin(), postscript.end());
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

// Handle and driver are checked before any file is made, and the target is not touched until the
// printed text has been read back and edited.
std::int32_t WriteEps(const emf::Document* metafile, const std::string& path,
                      const std::string& driver, const std::vector<std::uint8_t>& preview,
                      bool gzip) {
    if (metafile == nullptr) return ERROR_NO_METAFILE_HANDLE;
    eps_device device;
    if (!FindEpsDriver(driver, device)) return ERROR_CANNOT_CREATE_DC;
    const emf::RectL& frame = metafile->Head().frame;
    const eps_points points = FramePoints(frame);
    const double w_in =
        (static_cast<double>(frame.right) - frame.left) * 0.01 * 0.03937007874015748;
    const double h_in =
        (static_cast<double>(frame.bottom) - frame.top) * 0.01 * 0.03937007874015748;
    // At 300 units an inch, a frame of 2540 by 1270 is 1 by 0.5 inch: right is 300, top is 3150 -
    // 150 = 3000 and bottom is 3150. The picture thus stands in the lower left corner of the
    // device area.
    const auto right = static_cast<std::int32_t>(w_in * device.aspect_x);
    const auto top = static_cast<std::int32_t>(device.vertres - h_in * device.aspect_y);
    const std::int32_t bottom = device.vertres;

    // The driver's page: the device's area with the margin around it, at its resolution.
    private_folder folder;
    if (!folder.ok()) return ERROR_CANNOT_CREATE_DC;
    const std::string printed = folder.file("eps.eps");
    // 20 points are 20 / 72 * 300 = 83.3 device units. The page sizes below are turned from inches
    // to centimetres by 2.54.
    const double margin = kMarginPoints / 72.0 * device.aspect_x;
    const quorin::gfx::PageSize page{(device.horzres + 2 * margin) / device.aspect_x * 2.54,
                                     (device.vertres + 2 * margin) / device.aspect_y * 2.54};
    std::string error;
    auto surface =
        quorin::gfx::OpenFile(quorin::gfx::FileFormat::eps, printed, page, error, device.aspect_x);
    if (!surface) return ERROR_CANNOT_CREATE_DC;
    // The rectangle is x, y, width and height. Its lower edge lies one margin above the page's end
    // and its left edge one margin in, which matches the 20 20 corner that SetBoundingBox writes.
    emf::PlayMetafile(*metafile, surface->GetCanvas(),
                      {margin, margin + top, double(right), double(bottom - top)}, error);
    // The surface must be finished before ReadWhole opens the file it prints to.
    if (!surface->Finish()) return ERROR_WRITE_FILE;

    std::string postscript;
    if (const std::int32_t read = ReadWhole(printed, postscript); read != 0) return read;
    std::int32_t result = SetBoundingBox(postscript, points);
    std::vector<std::uint8_t> document;
    if (result == 0 && !preview.empty())
        document = DosEpsFile(postscript, preview);
    else
        document.assign(postscript.begin(), postscript.end());
    // Without a bounding box the driver's file is kept as it is, and the failure returned.
    const bool packed = gzip && result == 0;
    const int written = packed ? WriteGzipFile(path, document.data(), document.size())
                               : quorin::platform::ReplaceFileWholeError(path, document);
    // A bounding box failure found earlier takes precedence over a write failure.
    if (written != 0 && result == 0) result = ERROR_WRITE_FILE;
    return result;
}

std::string EpsErrorText(std::int32_t error, int last_error) {
    // The order must follow the error values from ERROR_STRING_NOT_FOUND up, since the code minus
    // that value is the index.
    static const char* const kNames[] = {
        "ERROR_STRING_NOT_FOUND",           "ERROR_ZERO_FILE_SIZE",
        "ERROR_OPEN_FILE_FAILED",           "ERROR_NO_METAFILE_HANDLE",
        "ERROR_CANNOT_GET_METAFILE_HEADER", "ERROR_CANNOT_CREATE_DC"};
    char text[160];
    if (error >= ERROR_STRING_NOT_FOUND && error <= ERROR_CANNOT_CREATE_DC)
        std::snprintf(text, sizeof text, "ConvertFiles: %s. GetLastError: %X",
                      kNames[error - ERROR_STRING_NOT_FOUND], static_cast<unsigned>(last_error));
    else
        std::snprintf(text, sizeof text, "ConvertFiles: Unrecognized error. GetLastError: %X",
                      static_cast<unsigned>(last_error));
    return text;
}

std::vector<std::uint8_t> ReadPreview(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    // Catches a failed tellg (-1), an empty file and one over the limit before any memory is taken
    // for it.
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxPreviewBytes) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // A partial read yields no preview instead of a truncated one.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return bytes;
}

}  // namespace picture
