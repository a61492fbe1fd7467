// The members of the picture object.
#include "picture/imgkit/imgkit.h"

#include "picture/imgkit/gif_encoder.h"
#include "picture/imgkit/picture_loader.h"
#include "picture/imgkit/picture_store.h"
#include "picture/imgkit/picture_writers.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace picture {
namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Runs a member's body; anything it raises becomes a result instead of leaving the object.
template <typename Body>
HRESULT Guarded(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT ImgKit::Fail(HRESULT result, const char* member, const char* reason) {
    if (!Failed(result)) return result;
    error_.source = kImgKitProgId;
    error_.description = std::string(member) + ": " + reason;
    return result;
}

HRESULT ImgKit::GetHDC(std::int32_t x, std::int32_t y, std::int32_t* hdc) {
    if (hdc == nullptr) return Fail(E_POINTER, "GetHDC", "no place for the result");
    *hdc = 0;
    const HRESULT made = Guarded([&] { return CreatePictureDc(x, y, *hdc); });
    return Fail(made, "GetHDC", "cannot make a picture of that size");
}

HRESULT ImgKit::SavePicture(std::int32_t hdc, const std::string& filepath,
                            const std::string& format) {
    const bitmap* picture = DcPicture(hdc);
    if (picture == nullptr) return Fail(E_HANDLE_INVALID, "SavePicture", "no such picture");
    const std::string kind = Upper(format);
    const HRESULT saved = Guarded([&] {
        if (kind == "BMP") return WriteBmpFile(filepath, *picture);
        const std::vector<std::uint8_t> rgb = PackedRgbRows(*picture);
        if (kind == "TIF" || kind == "TIFF")
            return WriteTiffFile(filepath, rgb.data(), picture->width, picture->height);
        if (kind == "JPG")
            return WriteJpegFile(filepath, rgb.data(), picture->width, picture->height,
                                 jpgQuality_);
        return WriteGifFile(filepath, rgb.data(), picture->width, picture->height);
    });
    return Fail(saved, "SavePicture", "cannot write the file");
}

HRESULT ImgKit::FreeHDC(std::int32_t hdc) {
    if (!FreePictureDc(hdc)) return Fail(E_HANDLE_INVALID, "FreeHDC", "no such picture");
    return S_OK;
}

HRESULT ImgKit::FillRectangle(std::int32_t hdc, std::int32_t x, std::int32_t y, std::int32_t dx,
                              std::int32_t dy, std::int32_t color) {
    if (hdc == 0) return Fail(E_FAIL, "FillRectangle", "no picture");
    bitmap* picture = DcPicture(hdc);
    if (picture == nullptr) return Fail(E_HANDLE_INVALID, "FillRectangle", "no such picture");
    FillRect(*picture, x, y, dx, dy, static_cast<std::uint32_t>(color) & 0xFFFFFF);
    return S_OK;
}

HRESULT ImgKit::GradientFillRectangle(std::int32_t hdc, std::int32_t x, std::int32_t y,
                                      std::int32_t dx, std::int32_t dy, std::int32_t color) {
    bitmap* picture = DcPicture(hdc);
    if (picture == nullptr)
        return Fail(E_HANDLE_INVALID, "GradientFillRectangle", "no such picture");
    GradientFill(*picture, x, y, dx, dy, static_cast<std::uint32_t>(color) & 0xFFFFFF);
    return S_OK;
}

HRESULT ImgKit::LoadInto(const char* member, const std::string& path, std::int32_t* hdc,
                         std::int32_t* bmp) {
    if (bmp == nullptr) return Fail(E_POINTER, member, "no place for the result");
    *bmp = 0;
    if (hdc != nullptr && *hdc != 0 && DcPicture(*hdc) == nullptr)
        return Fail(E_HANDLE_INVALID, member, "no such picture");
    bitmap picture;
    picture_type type = kUnknown;
    const HRESULT loaded = Guarded([&] { return LoadPictureFile(path, picture, type); });
    if (Failed(loaded)) return Fail(loaded, member, "cannot load the picture");
    // A GIF or metafile is drawn through a DC: with a zero DC argument a new one of the
    // picture's size is made and returned. A metafile is drawn into the DC as well.
    if ((type == kGif || type == kEmf) && hdc != nullptr && *hdc == 0) {
        const HRESULT made = CreatePictureDc(picture.width, picture.height, *hdc);
        if (Failed(made)) return Fail(made, member, "cannot make a picture of that size");
    }
    if (type == kEmf && hdc != nullptr)
        CopyPiece(*DcPicture(*hdc), picture, {0, 0, 0, 0, picture.width, picture.height});
    *bmp = AddBitmap(std::move(picture));
    if (*bmp == 0) return Fail(E_OUTOFMEMORY, member, "no handle left");
    return S_OK;
}

HRESULT ImgKit::LoadPicture(const std::string& path, std::int32_t* bmp) {
    return LoadInto("LoadPicture", path, nullptr, bmp);
}

HRESULT ImgKit::LoadPictureEx(const std::string& path, std::int32_t* hdc, std::int32_t* bmp) {
    return LoadInto("LoadPictureEx", path, hdc, bmp);
}

HRESULT ImgKit::FillBackground(std::int32_t hdc, const std::string& name, std::int32_t Type) {
    bitmap* target = DcPicture(hdc);
    if (target == nullptr) return Fail(E_HANDLE_INVALID, "FillBackground", "no such picture");
    bitmap source;
    picture_type type = kUnknown;
    const HRESULT loaded = Guarded([&] { return LoadPictureFile(name, source, type); });
    if (Failed(loaded)) return Fail(loaded, "FillBackground", "cannot load the picture");
    DrawBackground(*target, source, Type);
    return S_OK;
}

HRESULT ImgKit::DeletePicture(std::int32_t hBMP) {
    if (!DeleteBitmap(hBMP)) return Fail(E_HANDLE_INVALID, "DeletePicture", "no such bitmap");
    return S_OK;
}

HRESULT ImgKit::AddFrame(std::int32_t hdc, const std::string& filepath) {
    const bitmap* picture = DcPicture(hdc);
    if (picture == nullptr) return Fail(E_HANDLE_INVALID, "AddFrame", "no such picture");
    const HRESULT added = Guarded([&] {
        const std::vector<std::uint8_t> rgb = PackedRgbRows(*picture);
        return AddGifFrame(filepath, rgb.data(), picture->width, picture->height);
    });
    return Fail(added, "AddFrame", "cannot add the picture to the GIF file");
}

HRESULT ImgKit::get_jpgQuality(std::int32_t* quality) const {
    if (quality == nullptr) return E_POINTER;
    *quality = jpgQuality_;
    return S_OK;
}

HRESULT ImgKit::put_jpgQuality(std::int32_t quality) {
    jpgQuality_ = std::clamp(quality, 0, 100);
    return S_OK;
}

// The requested size is kept at its natural value; these accessors leave everything alone.
HRESULT ImgKit::get_Width(std::int32_t*) const {
    return S_OK;
}
HRESULT ImgKit::put_Width(std::int32_t) {
    return S_OK;
}
HRESULT ImgKit::get_Height(std::int32_t*) const {
    return S_OK;
}
HRESULT ImgKit::put_Height(std::int32_t) {
    return S_OK;
}

HRESULT ImgKit::OpenClipboard(std::int32_t) {
    return E_NOTIMPL;
}
HRESULT ImgKit::CloseClipboard() {
    return E_NOTIMPL;
}
HRESULT ImgKit::CopyFromClipboard(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t) {
    return E_NOTIMPL;
}
HRESULT ImgKit::SaveMetafileFromClipbrd(const std::string&) {
    return E_NOTIMPL;
}
HRESULT ImgKit::SaveMetafileFromClipboardToEPS(const std::string&, const std::string&,
                                               const std::string&, std::int32_t*, std::int32_t*) {
    return E_NOTIMPL;
}
HRESULT ImgKit::SaveEPS(std::int32_t, const std::string&, const std::string&) {
    return E_NOTIMPL;
}
HRESULT ImgKit::GetRecordsTypes(std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t*) {
    return E_NOTIMPL;
}
HRESULT ImgKit::SaveMetafileFromClipbrdToGZEMF(const std::string&) {
    return E_NOTIMPL;
}
HRESULT ImgKit::SaveMetafileFromClipboardToGZEPS(const std::string&, const std::string&,
                                                 const std::string&, std::int32_t*, std::int32_t*) {
    return E_NOTIMPL;
}

}  // namespace picture
