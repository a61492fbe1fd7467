// Type detection and loading of picture files.
#include "picture/imgkit/picture_loader.h"

#include "picture/imgkit/bmp_loader.h"
#include "picture/imgkit/gif_decoder.h"
#include "platform/gfx/emf_player.h"
#include "platform/gfx/surface.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace picture {

// Tests the signatures in turn and gives the first that fits. A JPEG is known by "JFIF" at byte 6,
// so one that begins with an Exif segment is kUnknown.
picture_type DetectPictureType(std::span<const std::uint8_t> first_bytes) {
    const auto bytes = first_bytes.first(std::min<std::size_t>(first_bytes.size(), 47));
    // The bounds test comes before the compare, so short or empty input simply does not match. The
    // text is measured with strlen and cannot hold a zero byte, which is why the three zeros of
    // the metafile's first word are tested one by one.
    auto has = [&](std::size_t at, const char* text) {
        const std::size_t n = std::strlen(text);
        return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
    };
    if (has(0, "BM")) return kBmp;
    if (has(0, "GIF")) return kGif;
    if (has(6, "JFIF")) return kJpeg;
    if (has(0, "\x01") && bytes.size() >= 4 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 &&
        has(41, "EMF"))
        return kEmf;
    return kUnknown;
}

namespace {

// The whole file, or false when it cannot be read or exceeds what a picture may take.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Checked before the resize, so a huge file is refused without taking memory for it.
    if (size < 0 || static_cast<std::uint64_t>(size) > 2 * kMaxPictureBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Draws a metafile at its frame's size in pixels at the screen's 96 dots an inch, on white.
HRESULT DrawMetafile(std::vector<std::uint8_t> bytes, bitmap& picture) {
    namespace emf = quorin::gfx::emf;
    std::string error;
    const auto doc = emf::Document::Read(std::move(bytes), error);
    if (!doc) return E_FAIL;
    const emf::SizeL size =
        emf::PictureSize(doc->Head(), static_cast<int>(quorin::gfx::kScreenDpi));
    // Refuses a size taken from the file's header before a frame of that size is opened.
    if (!PictureSizeAllowed(size.cx, size.cy)) return E_FAIL;
    auto frame = quorin::gfx::OpenFrame(size.cx, size.cy, error);
    if (!frame) return E_FAIL;
    if (!emf::PlayMetafile(*doc, frame->GetCanvas(), {0, 0, double(size.cx), double(size.cy)},
                           error))
        return E_FAIL;
    const std::vector<std::uint8_t> rgb = frame->RgbFrame();
    const HRESULT made = MakeBitmap(size.cx, size.cy, picture);
    if (made != S_OK) return made;
    for (std::int32_t y = 0; y < size.cy; ++y)
        for (std::int32_t x = 0; x < size.cx; ++x) {
            // The frame gives red, green, blue from the top row down; the picture stores blue,
            // green, red, and at() finds the row.
            const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * size.cx + x) * 3;
            std::uint8_t* q = picture.at(x, y);
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
    return S_OK;
}

}  // namespace

// A failed read returns before type is written, so the caller's value stays. Once the file is
// read, type is set even when loading then fails, as for a JPEG.
HRESULT LoadPictureFile(const std::string& path, bitmap& picture, picture_type& type) {
    std::vector<std::uint8_t> bytes;
    try {
        if (!ReadWholeFile(path, bytes)) return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    type = DetectPictureType(bytes);
    switch (type) {
        case kGif:
            return DecodeGif(bytes, picture);
        case kBmp:
            return LoadBmp(bytes, picture);
        case kEmf:
            // The bytes are moved, so they must not be used after this call.
            return DrawMetafile(std::move(bytes), picture);
        default:
            return E_FAIL;
    }
}

}  // namespace picture
