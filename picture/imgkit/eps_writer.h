// EPS files from metafiles: the metafile is printed through a PostScript driver chosen by name
// into a file in the user's private temporary folder, and that file is edited: its bounding box
// set from the metafile's frame, a TIFF preview attached behind a DOS EPS binary header, and the
// result written over the target, gzip-compressed when asked. Results are 0 or IMGKIT_ERRORS.
#pragma once

#include "picture/imgkit/results.h"
#include "platform/gfx/emf_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// The one PostScript driver there is.
inline constexpr char kEpsDriverName[] = "WMF2EPS Color PS L2";

// What the driver tells of its page, in device units.
struct eps_device {
    std::int32_t aspect_x = 0;  // device units an inch across
    std::int32_t aspect_y = 0;  // and down
    std::int32_t horzres = 0;   // the page's width
    std::int32_t vertres = 0;   // and height
};
// The driver of that name; false for any other name.
bool FindEpsDriver(const std::string& name, eps_device& device);

// The picture's size in points from a frame in 0.01 mm, each cut to an integer.
struct eps_points {
    std::int32_t width = 0, height = 0;
};
eps_points FramePoints(const quorin::gfx::emf::RectL& frame);

// Replaces the first "%%BoundingBox: " line through its LF with "%%BoundingBox: 20 20 W+20
// H+20\r\n", or inserts that line after the first line holding "%!PS-Adobe"; 0, or
// ERROR_STRING_NOT_FOUND with the text unchanged.
std::int32_t SetBoundingBox(std::string& postscript, eps_points size);

// The 30-byte DOS EPS binary header, the PostScript and the TIFF preview.
std::vector<std::uint8_t> DosEpsFile(const std::string& postscript,
                                     const std::vector<std::uint8_t>& tiff);

// The whole EPS path. `metafile` null gives ERROR_NO_METAFILE_HANDLE; an unknown driver
// ERROR_CANNOT_CREATE_DC; a target that cannot be written ERROR_WRITE_FILE.
std::int32_t WriteEps(const quorin::gfx::emf::Document* metafile, const std::string& path,
                      const std::string& driver, const std::vector<std::uint8_t>& preview,
                      bool gzip);

// The description of a failure of the EPS path: "ConvertFiles: NAME. GetLastError: %X".
std::string EpsErrorText(std::int32_t error, int last_error);

// Largest preview file read; a larger one counts as unreadable.
inline constexpr std::uint64_t kMaxPreviewBytes = std::uint64_t{64} << 20;
// The preview file whole; empty when it cannot be opened, measured, fully read or is too large.
std::vector<std::uint8_t> ReadPreview(const std::string& path);

}  // namespace picture
