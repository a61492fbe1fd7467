// The members of the picture object.
#include "picture/imgkit/imgkit.h"

#include "picture/imgkit/eps_writer.h"
#include "picture/imgkit/gif_encoder.h"
#include "picture/imgkit/metafile_store.h"
#include "picture/imgkit/picture_loader.h"
#include "picture/imgkit/picture_store.h"
#include "picture/imgkit/picture_writers.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>

namespace picture {
namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Runs a member's body; anything it raises becomes a result instead of leaving the object.
template <typename Body>
HRESULT Guarded(Body&& body) {
    // Bodies return their own HRESULT unchanged. Running out of memory keeps its own result, and
    // every other exception is folded into E_FAIL.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The failures of the gzip path by the system's codes: out of memory, open failed.
constexpr HRESULT kOutOfMemoryResult = MakeResult(0x80070008u);
// Stands for every gzip write error except ENOMEM, whatever the actual cause.
constexpr HRESULT kOpenFailedResult = MakeResult(0x8007006Eu);

// Only `metafile` means that the caller's document was read successfully.
enum class clipboard_holds { nothing, metafile, damaged_metafile, other };

// What the clipboard offers instead of a bitmap: its enhanced metafile (read into
// `metafile`), a metafile that does not read, other formats only, or nothing.
clipboard_holds ClipboardMetafile(emf::Document& metafile) {
    namespace ui = quorin::ui;
    const ui::Clipboard& clipboard = ui::TheClipboard();
    // The enhanced metafile is asked for first, so it wins when other formats are on the clipboard
    // as well.
    if (clipboard.HasFormat(ui::ClipEnhancedMetafile)) {
        const std::string bytes = clipboard.GetData(ui::ClipEnhancedMetafile);
        if (Failed(ReadMetafile({bytes.begin(), bytes.end()}, metafile)))
            return clipboard_holds::damaged_metafile;
        return clipboard_holds::metafile;
    }
    // PNG counts as "other" because the callers of this function want a metafile;
    // CopyFromClipboard looks for PNG before it comes here.
    for (int format : {ui::ClipText, ui::ClipMetafile, ui::ClipLink, ui::ClipRtf, ui::ClipPng})
        if (clipboard.HasFormat(format)) return clipboard_holds::other;
    return clipboard_holds::nothing;
}

}  // namespace

// Passes the result through, so a member can end with `return FailWith(...)`. A success leaves
// error_ alone, and a description from an earlier failure stays in place.
HRESULT ImgKit::FailWith(HRESULT result, std::string description) {
    if (!Failed(result)) return result;
    error_.source = kImgKitProgId;
    error_.description = std::move(description);
    return result;
}

// Works like FailWith but builds the description from the member and the reason, for example
// "FreeHDC: no such picture". Since successes pass untouched, members wrap their final result in
// it without testing it first.
HRESULT ImgKit::Fail(HRESULT result, const char* member, const char* reason) {
    if (!Failed(result)) return result;
    error_.source = kImgKitProgId;
    error_.description = std::string(member) + ": " + reason;
    return result;
}

HRESULT ImgKit::GetHDC(std::int32_t x, std::int32_t y, std::int32_t* hdc) {
    if (hdc == nullptr) return Fail(E_POINTER, "GetHDC", "no place for the result");
    *hdc = 0;
    // Runs under Guarded so that an allocation failure for a large size comes back as a result
    // rather than an exception.
    const HRESULT made = Guarded([&] { return CreatePictureDc(x, y, *hdc); });
    return Fail(made, "GetHDC", "cannot make a picture of that size");
}

// Compares without regard to case, so "tif" gives "TIFF". Text that matches none of the names
// falls back to GIF rather than failing.
std::string ImgKit::SavedFormat(const std::string& format) {
    const std::string kind = Upper(format);
    if (kind == "BMP") return "BMP";
    if (kind == "JPG") return "JPEG";
    if (kind == "TIF" || kind == "TIFF") return "TIFF";
    return "GIF";
}

HRESULT ImgKit::SavePicture(std::int32_t hdc, const std::string& filepath,
                            const std::string& format) {
    // The lookup comes first, so a bad handle is reported before any file is touched.
    const bitmap* picture = DcPicture(hdc);
    if (picture == nullptr) return Fail(E_HANDLE_INVALID, "SavePicture", "no such picture");
    const std::string kind = SavedFormat(format);
    const HRESULT saved = Guarded([&] {
        if (kind == "BMP") return WriteBmpFile(filepath, *picture);
        if (kind == "JPEG") return WriteJpegFile(filepath, *picture, jpgQuality_);
        // BMP and JPEG are written from the bitmap itself; only TIFF and GIF need the packed RGB
        // copy, so it is made after those two have returned.
        const std::vector<std::uint8_t> rgb = PackedRgbRows(*picture);
        if (kind == "TIFF")
            return WriteTiffFile(filepath, rgb.data(), picture->width, picture->height);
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
    // A zero handle has its own result, E_FAIL, and must be caught before the lookup, which would
    // report E_HANDLE_INVALID.
    if (hdc == 0) return Fail(E_FAIL, "FillRectangle", "no picture");
    bitmap* picture = DcPicture(hdc);
    if (picture == nullptr) return Fail(E_HANDLE_INVALID, "FillRectangle", "no such picture");
    // Only the low 24 bits are colour: -1 becomes 0xFFFFFF, white.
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

// Shared by LoadPicture and LoadPictureEx; `member` only names the caller in error texts. A null
// hdc means that no DC is wanted, while a pointer to 0 asks for one to be made if the format needs
// it.
HRESULT ImgKit::LoadInto(const char* member, const std::string& path, std::int32_t* hdc,
                         std::int32_t* bmp) {
    if (bmp == nullptr) return Fail(E_POINTER, member, "no place for the result");
    *bmp = 0;
    // A nonzero DC is checked before the file is loaded, which is what allows the later DcPicture
    // result to be dereferenced without a test.
    if (hdc != nullptr && *hdc != 0 && DcPicture(*hdc) == nullptr)
        return Fail(E_HANDLE_INVALID, member, "no such picture");
    bitmap picture;
    picture_type type = kUnknown;
    const HRESULT loaded = Guarded([&] { return LoadPictureFile(path, picture, type); });
    if (Failed(loaded)) return Fail(loaded, member, "cannot load the picture");
    // A GIF or metafile is drawn through a DC: with a zero DC argument a new one of the
    // picture's size is made and returned. A metafile is drawn into the DC as well.
    if ((type == kGif || type == kEmf) && hdc != nullptr && *hdc == 0) {
        // The new handle goes straight into the caller's variable, and the metafile branch below
        // reads it from there.
        const HRESULT made = CreatePictureDc(picture.width, picture.height, *hdc);
        if (Failed(made)) return Fail(made, member, "cannot make a picture of that size");
    }
    // The copy must come before the picture is moved into AddBitmap. A GIF gets its DC above but
    // is not drawn into it here.
    if (type == kEmf && hdc != nullptr)
        CopyPiece(*DcPicture(*hdc), picture, {0, 0, 0, 0, picture.width, picture.height});
    *bmp = AddBitmap(std::move(picture));
    // Zero is never a usable bitmap handle here; it signals that none could be given out.
    if (*bmp == 0) return Fail(E_OUTOFMEMORY, member, "no handle left");
    return S_OK;
}

HRESULT ImgKit::LoadPicture(const std::string& path, std::int32_t* bmp) {
    return LoadInto("LoadPicture", path, nullptr, bmp);
}

HRESULT ImgKit::LoadPictureEx(const std::string& path, std::int32_t* hdc, std::int32_t* bmp) {
    return LoadInto("LoadPictureEx", path, hdc, bmp);
}

// The target is looked up before the load, so a bad handle costs no file access. The loaded
// picture lives only for this call and gets no handle.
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
        // The whole picture is packed afresh for each frame, and AddGifFrame takes its size from
        // the same bitmap, so rows and dimensions agree.
        const std::vector<std::uint8_t> rgb = PackedRgbRows(*picture);
        return AddGifFrame(filepath, rgb.data(), picture->width, picture->height);
    });
    return Fail(added, "AddFrame", "cannot add the picture to the GIF file");
}

HRESULT ImgKit::get_jpgQuality(std::int32_t* quality) const {
    // This member is const and cannot record a description through Fail, so the caller gets the
    // bare result.
    if (quality == nullptr) return E_POINTER;
    *quality = jpgQuality_;
    return S_OK;
}

HRESULT ImgKit::put_jpgQuality(std::int32_t quality) {
    // Out-of-range values are pulled in rather than refused: 150 is kept as 100 and -5 as 0, both
    // with S_OK.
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
    // The clipboard belongs to the process: there is no owner window to check.
    clipboard_open_ = true;
    return S_OK;
}

HRESULT ImgKit::CloseClipboard() {
    clipboard_open_ = false;
    return S_OK;
}

// Tries a PNG first, then an enhanced metafile, and otherwise writes a message into the picture.
HRESULT ImgKit::CopyFromClipboard(std::int32_t hdc, std::int32_t x, std::int32_t y, std::int32_t cx,
                                  std::int32_t cy) {
    bitmap* target = DcPicture(hdc);
    if (target == nullptr) return Fail(E_HANDLE_INVALID, "CopyFromClipboard", "no such picture");
    const picture_rect rect{x, y, cx, cy};
    const HRESULT drawn = Guarded([&]() -> HRESULT {
        const quorin::ui::Clipboard& clipboard = quorin::ui::TheClipboard();
        if (clipboard.HasFormat(quorin::ui::ClipPng)) {
            bitmap picture;
            const HRESULT decoded = DecodePng(clipboard.GetData(quorin::ui::ClipPng), picture);
            if (Failed(decoded)) return decoded;
            // The PNG is cut, not scaled: with cx = 100 and a picture 60 wide, 60 columns are
            // copied. Taking the smaller size also keeps the copy inside the source.
            CopyPiece(*target, picture,
                      {x, y, 0, 0, std::min<std::int64_t>(cx, picture.width),
                       std::min<std::int64_t>(cy, picture.height)});
            return S_OK;
        }
        switch (ClipboardMetafile(clipboard_metafile_)) {
            case clipboard_holds::metafile:
                // Whitens the area first, because a metafile need not paint all of its background.
                // FillRect takes the far corner, and the 64-bit sums keep x + cx from overflowing.
                FillRect(*target, x, y, std::int64_t{x} + cx, std::int64_t{y} + cy, 0xFFFFFF);
                return PlayMetafileInto(*target, clipboard_metafile_, rect);
            case clipboard_holds::damaged_metafile:
                return E_FAIL;
            case clipboard_holds::nothing:
                // The message is drawn and the call still fails with E_ABORT, so the target has
                // changed even though an error is returned.
                DrawCentredText(*target, "The clipboard is empty.", rect);
                return E_ABORT;
            case clipboard_holds::other:
                DrawCentredText(*target, "Unable to display format.", rect);
                return E_ABORT;
        }
        return E_FAIL;
    });
    return Fail(drawn, "CopyFromClipboard", "nothing to draw from the clipboard");
}

// Refreshes clipboard_metafile_ from the clipboard and turns what it finds into a result. Callers
// may use that member only after S_OK. `system_texts` selects the wording of the EPS members; an
// empty clipboard gives E_ABORT with the same text either way.
HRESULT ImgKit::FetchClipboardMetafile(const char* member, bool system_texts) {
    switch (ClipboardMetafile(clipboard_metafile_)) {
        case clipboard_holds::metafile:
            return S_OK;
        case clipboard_holds::nothing:
            return Fail(E_ABORT, member, "the clipboard is empty");
        case clipboard_holds::other:
            // FailWith is used here because this text stands alone, without the member's name in
            // front.
            if (system_texts) return FailWith(E_FAIL, "GetPriorityClipboardFormat call failed.");
            return Fail(E_FAIL, member, "the clipboard holds no metafile");
        case clipboard_holds::damaged_metafile:
            if (system_texts) return FailWith(E_FAIL, "GetClipboardData call failed.");
            return Fail(E_FAIL, member, "the clipboard's metafile is damaged");
    }
    return E_FAIL;
}

HRESULT ImgKit::SaveMetafileFromClipbrd(const std::string& bstrFilePath) {
    return Guarded([&] {
        const HRESULT fetched = FetchClipboardMetafile("SaveMetafileFromClipbrd", false);
        // The description was already recorded during the fetch, so the result is returned as it
        // is.
        if (Failed(fetched)) return fetched;
        const auto bytes = clipboard_metafile_.Bytes();
        // A nonzero return is an errno value, which keeps the cause of the failure in the result,
        // unlike the gzip member below.
        const int error = quorin::platform::ReplaceFileWholeError(bstrFilePath, bytes);
        if (error != 0)
            return Fail(ResultFromErrno(error), "SaveMetafileFromClipbrd", "cannot write the file");
        return S_OK;
    });
}

HRESULT ImgKit::SaveMetafileFromClipbrdToGZEMF(const std::string& bstrFilePath) {
    return Guarded([&] {
        const HRESULT fetched = FetchClipboardMetafile("SaveMetafileFromClipbrdToGZEMF", false);
        if (Failed(fetched)) return fetched;
        const auto bytes = clipboard_metafile_.Bytes();
        // The error code is reduced to two results: ENOMEM, and everything else as a failed open.
        const int error = WriteGzipFile(bstrFilePath, bytes.data(), bytes.size());
        if (error == ENOMEM)
            return Fail(kOutOfMemoryResult, "SaveMetafileFromClipbrdToGZEMF",
                        "cannot compress the metafile");
        if (error != 0)
            return Fail(kOpenFailedResult, "SaveMetafileFromClipbrdToGZEMF",
                        "cannot write the file");
        return S_OK;
    });
}

// Reads errno for the description, so it must be called directly on WriteEps's return value, with
// nothing in between that could change errno.
HRESULT ImgKit::EpsResult(std::int32_t error) {
    if (error == 0) return S_OK;
    return FailWith(ResultFromImgKitError(error), EpsErrorText(error, errno));
}

HRESULT ImgKit::ClipboardToEps(const char* member, const std::string& path,
                               const std::string& driver, const std::string& preview_path,
                               bool gzip) {
    return Guarded([&] {
        // Passing true selects the system-style texts, so `member` shows up only in the
        // empty-clipboard message.
        const HRESULT fetched = FetchClipboardMetafile(member, true);
        if (Failed(fetched)) return fetched;
        // A preview that cannot be read is left out without an error.
        const std::vector<std::uint8_t> preview =
            preview_path.empty() ? std::vector<std::uint8_t>{} : ReadPreview(preview_path);
        return EpsResult(WriteEps(&clipboard_metafile_, path, driver, preview, gzip));
    });
}

HRESULT ImgKit::SaveMetafileFromClipboardToEPS(const std::string& bstrFilePath,
                                               const std::string& bstrDriverName,
                                               const std::string& preview_path, std::int32_t*,
                                               std::int32_t*) {
    return ClipboardToEps("SaveMetafileFromClipboardToEPS", bstrFilePath, bstrDriverName,
                          preview_path, false);
}

// Takes its metafile by handle instead of from the clipboard, so clipboard_metafile_ is not
// disturbed. No preview is passed and the output is not compressed.
HRESULT ImgKit::SaveEPS(std::int32_t mfHandle, const std::string& strFileName,
                        const std::string& driverName) {
    return Guarded([&] {
        return EpsResult(WriteEps(FindMetafile(mfHandle), strFileName, driverName, {}, false));
    });
}

// Counts the records of the clipboard's metafile by kind. All four pointers are tested before any
// is written, so a failed call changes none of them.
HRESULT ImgKit::GetRecordsTypes(std::int32_t* unused, std::int32_t* draw, std::int32_t* text,
                                std::int32_t* blt) {
    if (unused == nullptr || draw == nullptr || text == nullptr || blt == nullptr)
        return Fail(E_POINTER, "GetRecordsTypes", "no place for the counts");
    *unused = *draw = *text = *blt = 0;
    return Guarded([&] {
        // Having no readable metafile is not an error here: the counts stay zero and the result is
        // S_OK, unlike the saving members.
        if (ClipboardMetafile(clipboard_metafile_) != clipboard_holds::metafile) return S_OK;
        const emf::RecordCensus census = emf::CountRecordKinds(clipboard_metafile_);
        *unused = static_cast<std::int32_t>(census.unused);
        *draw = static_cast<std::int32_t>(census.draw);
        *text = static_cast<std::int32_t>(census.text);
        *blt = static_cast<std::int32_t>(census.blt);
        return S_OK;
    });
}

HRESULT ImgKit::SaveMetafileFromClipboardToGZEPS(const std::string& bstrFilePath,
                                                 const std::string& bstrDriverName,
                                                 const std::string& preview_path, std::int32_t*,
                                                 std::int32_t*) {
    // Differs from SaveMetafileFromClipboardToEPS only in its name for error texts and in the
    // final argument, which asks for gzip output.
    return ClipboardToEps("SaveMetafileFromClipboardToGZEPS", bstrFilePath, bstrDriverName,
                          preview_path, true);
}

}  // namespace picture
