// Metafile handles and drawing into pictures through a canvas.
#include "picture/imgkit/metafile_store.h"

#include "platform/gfx/emf_player.h"
#include "platform/gfx/surface.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace picture {
namespace {

std::map<std::int32_t, emf::Document>& Metafiles() {
    static std::map<std::int32_t, emf::Document> metafiles;
    return metafiles;
}

// The part of a rectangle that lies inside the picture.
struct visible_part {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

visible_part VisiblePart(const bitmap& target, const picture_rect& rect) {
    if (rect.cx <= 0 || rect.cy <= 0) return {};
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t right = std::min<std::int64_t>(rect.x + rect.cx, target.width);
    const std::int64_t bottom = std::min<std::int64_t>(rect.y + rect.cy, target.height);
    if (right <= left || bottom <= top) return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

// Draws onto a frame that starts as a copy of the visible part of the rectangle, then copies
// the frame back. `draw` gets the canvas and the whole rectangle in frame units.
template <typename Draw>
HRESULT DrawThroughFrame(bitmap& target, const picture_rect& rect, Draw&& draw) {
    const visible_part part = VisiblePart(target, rect);
    if (part.empty()) return S_OK;
    std::string error;
    auto frame = quorin::gfx::OpenFrame(part.width, part.height, error);
    if (!frame) return E_OUTOFMEMORY;
    quorin::gfx::Canvas& canvas = frame->GetCanvas();
    const quorin::gfx::Rect all{0, 0, double(part.width), double(part.height)};
    // A part of one colour (a rectangle just filled, the usual case) is seeded by a fill, or
    // not at all when it is white like a new frame; any other by drawing its pixels, which
    // costs far more.
    const std::uint8_t* corner = target.at(part.left, part.top);
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(part.width);
    bool uniform = true;
    for (std::size_t k = 3; uniform && k < row_bytes; ++k)
        uniform = corner[k] == corner[k % 3];
    for (std::int32_t y = 1; uniform && y < part.height; ++y)
        uniform = std::memcmp(target.at(part.left, part.top + y), corner, row_bytes) == 0;
    if (uniform) {
        const bool white = corner[0] == 255 && corner[1] == 255 && corner[2] == 255;
        quorin::gfx::Pen none;
        none.visible = false;
        quorin::gfx::Brush fill;
        fill.color = {corner[2], corner[1], corner[0]};
        canvas.Save();
        const bool filled =
            white || (canvas.SetPen(none) && canvas.SetBrush(fill) && canvas.Rectangle(all));
        canvas.Restore();
        if (!filled) return E_FAIL;
    } else {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(part.width) * part.height * 3);
        for (std::int32_t y = 0; y < part.height; ++y)
            for (std::int32_t x = 0; x < part.width; ++x) {
                const std::uint8_t* p = target.at(part.left + x, part.top + y);
                std::uint8_t* q = rgb.data() + (static_cast<std::size_t>(y) * part.width + x) * 3;
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        const auto seed = quorin::gfx::Image::FromRgb(rgb, part.width, part.height);
        if (!seed) return E_OUTOFMEMORY;
        if (!canvas.DrawImage(*seed, all)) return E_FAIL;
    }
    const quorin::gfx::Rect whole{double(rect.x - part.left), double(rect.y - part.top),
                                  double(rect.cx), double(rect.cy)};
    if (!draw(canvas, whole)) return E_FAIL;
    // Straight from the frame's rows into the picture's (blue, green, red).
    const std::int32_t width = part.width, top = part.top, left = part.left;
    frame->ReadRows([&target, width, top, left](int y, const std::uint32_t* row) {
        std::uint8_t* q = target.at(left, top + y);
        const std::uint32_t* in = row;
        const std::uint32_t* const end = row + width;
        if constexpr (std::endian::native == std::endian::little) {
            // A word's bytes are blue, green, red, unused: four bytes stored a pixel, the
            // fourth overwritten by the next pixel (the last one is stored by bytes).
            for (; in + 1 < end; ++in, q += 3)
                std::memcpy(q, in, 4);
        }
        for (; in < end; ++in, q += 3) {
            q[0] = static_cast<std::uint8_t>(*in);
            q[1] = static_cast<std::uint8_t>(*in >> 8);
            q[2] = static_cast<std::uint8_t>(*in >> 16);
        }
    });
    return S_OK;
}

}  // namespace

HRESULT ReadMetafile(std::vector<std::uint8_t> bytes, emf::Document& document) {
    std::string error;
    auto read = emf::Document::Read(std::move(bytes), error);
    if (!read) return E_FAIL;
    document = std::move(*read);
    return S_OK;
}

HRESULT ReadMetafileFile(const std::string& path, emf::Document& document) {
    std::string error;
    auto read = emf::Document::ReadFile(path, error);
    if (!read) return E_FAIL;
    document = std::move(*read);
    return S_OK;
}

std::int32_t AddMetafile(emf::Document&& document) {
    const std::int32_t handle = NextHandle();
    if (handle != 0) Metafiles().emplace(handle, std::move(document));
    return handle;
}

const emf::Document* FindMetafile(std::int32_t handle) {
    auto it = Metafiles().find(handle);
    return it == Metafiles().end() ? nullptr : &it->second;
}

bool DeleteMetafile(std::int32_t handle) {
    return Metafiles().erase(handle) != 0;
}

HRESULT PlayMetafileInto(bitmap& target, const emf::Document& document, const picture_rect& rect) {
    return DrawThroughFrame(target, rect,
                            [&](quorin::gfx::Canvas& canvas, const quorin::gfx::Rect& whole) {
                                std::string error;
                                return emf::PlayMetafile(document, canvas, whole, error);
                            });
}

HRESULT DrawCentredText(bitmap& target, std::string_view text, const picture_rect& rect) {
    return DrawThroughFrame(
        target, rect, [&](quorin::gfx::Canvas& canvas, const quorin::gfx::Rect& whole) {
            quorin::gfx::TextStyle style = canvas.State().text;
            style.anchor = quorin::gfx::TextAnchor::center;
            return canvas.SetTextStyle(style) &&
                   canvas.Text({whole.x + whole.width / 2, whole.y + whole.height / 2}, text);
        });
}

HRESULT DecodePng(const std::string& bytes, bitmap& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return E_FAIL;
    // The image is freed on every path out, also when making the picture fails.
    std::unique_ptr<png_image, void (*)(png_image*)> guard(&image, png_image_free);
    if (!PictureSizeAllowed(image.width, image.height)) return E_FAIL;
    image.format = PNG_FORMAT_BGR;
    const HRESULT made = MakeBitmap(image.width, image.height, picture);
    if (Failed(made)) return made;
    // The picture's rows run bottom-up: a negative row stride says so.
    const auto stride = static_cast<png_int_32>(picture.stride());
    if (!png_image_finish_read(&image, nullptr, picture.bits.data(), -stride, nullptr))
        return E_FAIL;
    return S_OK;
}

}  // namespace picture
