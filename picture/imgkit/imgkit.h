// The picture object ImgKit: off-screen pictures, fills, backgrounds, loading GIF and BMP
// files and saving GIF, BMP, TIFF and JPEG files, called by members that answer HRESULTs
// and keep the description and source of their last failure. Handles of DCs and bitmaps
// belong to the caller; the object holds only its JPEG quality.
#pragma once

#include "picture/imgkit/results.h"
#include "platform/gfx/emf_reader.h"

#include <array>
#include <cstdint>
#include <string>

namespace picture {

inline constexpr char kImgKitClassId[] = "{52C99E01-AA18-4BC6-8675-5CF12C74150F}";
inline constexpr char kImgKitClassName[] = "ImgKit Class";
inline constexpr char kImgKitProgId[] = "ModImgKit.ImgKit.1";
inline constexpr char kImgKitVersionIndependentProgId[] = "ModImgKit.ImgKit";
inline constexpr char kIImgKitInterfaceId[] = "{CA7869C7-78FC-4DB3-919C-F02BC630BBA3}";
inline constexpr char kIImgKitInterfaceName[] = "IImgKit Interface";
inline constexpr char kImgKitTypeLibraryId[] = "{C35A9372-7782-4569-AC75-89AF74E65C34}";
inline constexpr char kImgKitTypeLibraryName[] = "ImgKit 1.0 Type Library";

struct imgkit_member {
    std::int32_t dispid;
    const char* name;
};

// The members of IImgKit in the order of its table of functions.
inline constexpr std::array<imgkit_member, 22> kImgKitMembers{{
    {1, "GetHDC"},
    {2, "SavePicture"},
    {3, "FreeHDC"},
    {4, "FillRectangle"},
    {5, "GradientFillRectangle"},
    {6, "LoadPicture"},
    {7, "FillBackground"},
    {8, "DeletePicture"},
    {9, "AddFrame"},
    {10, "jpgQuality"},
    {11, "Width"},
    {12, "Height"},
    {13, "LoadPictureEx"},
    {14, "OpenClipboard"},
    {15, "CloseClipboard"},
    {16, "CopyFromClipboard"},
    {17, "SaveMetafileFromClipbrd"},
    {18, "SaveMetafileFromClipboardToEPS"},
    {19, "SaveEPS"},
    {20, "GetRecordsTypes"},
    {21, "SaveMetafileFromClipbrdToGZEMF"},
    {22, "SaveMetafileFromClipboardToGZEPS"},
}};

struct imgkit_error_info {
    std::string source;
    std::string description;
};

class ImgKit {
  public:
    // 1: a new DC holding a zero-filled x by y 24-bit picture.
    HRESULT GetHDC(std::int32_t x, std::int32_t y, std::int32_t* hdc);
    // 2: "TIF"/"TIFF", "BMP", "JPG" (any case) or else GIF.
    HRESULT SavePicture(std::int32_t hdc, const std::string& filepath,
                        const std::string& format = "GIF");
    // The format SavePicture writes for a format word: "TIFF", "BMP", "JPEG" or "GIF".
    static std::string SavedFormat(const std::string& format);
    // 3
    HRESULT FreeHDC(std::int32_t hdc);
    // 4: left x, top y, right dx, bottom dy (exclusive); colour 0x00BBGGRR.
    HRESULT FillRectangle(std::int32_t hdc, std::int32_t x, std::int32_t y, std::int32_t dx,
                          std::int32_t dy, std::int32_t color);
    // 5: a vertical gradient from black to the colour over the same rectangle.
    HRESULT GradientFillRectangle(std::int32_t hdc, std::int32_t x, std::int32_t y, std::int32_t dx,
                                  std::int32_t dy, std::int32_t color);
    // 6
    HRESULT LoadPicture(const std::string& path, std::int32_t* bmp);
    // 7: Type 0 centred, 1 tiled, 2 stretched.
    HRESULT FillBackground(std::int32_t hdc, const std::string& name, std::int32_t Type);
    // 8
    HRESULT DeletePicture(std::int32_t hBMP);
    // 9
    HRESULT AddFrame(std::int32_t hdc, const std::string& filepath);
    // 10: put clamps to 0..100.
    HRESULT get_jpgQuality(std::int32_t* quality) const;
    HRESULT put_jpgQuality(std::int32_t quality);
    // 11, 12: do nothing and succeed.
    HRESULT get_Width(std::int32_t* width) const;
    HRESULT put_Width(std::int32_t width);
    HRESULT get_Height(std::int32_t* height) const;
    HRESULT put_Height(std::int32_t height);
    // 13: a GIF is drawn through *hdc, or through a new DC returned in *hdc when it is 0.
    HRESULT LoadPictureEx(const std::string& path, std::int32_t* hdc, std::int32_t* bmp);

    // 14 to 22: the clipboard (the process's, platform/ui), metafiles and EPS files.
    HRESULT OpenClipboard(std::int32_t hWnd = 0);
    HRESULT CloseClipboard();
    HRESULT CopyFromClipboard(std::int32_t hdc, std::int32_t x, std::int32_t y, std::int32_t cx,
                              std::int32_t cy);
    HRESULT SaveMetafileFromClipbrd(const std::string& bstrFilePath);
    // 18, 22: the preview is the file preview_path names (none when empty); the sizes are
    // not used. 19: mfHandle is a handle of a metafile read by ReadMetafileFile and
    // AddMetafile (metafile_store.h).
    HRESULT SaveMetafileFromClipboardToEPS(const std::string& bstrFilePath,
                                           const std::string& bstrDriverName,
                                           const std::string& preview_path, std::int32_t* lSizeX,
                                           std::int32_t* lSizeY);
    HRESULT SaveEPS(std::int32_t mfHandle, const std::string& strFileName,
                    const std::string& driverName);
    HRESULT GetRecordsTypes(std::int32_t* unused, std::int32_t* draw, std::int32_t* text,
                            std::int32_t* blt);
    HRESULT SaveMetafileFromClipbrdToGZEMF(const std::string& bstrFilePath);
    HRESULT SaveMetafileFromClipboardToGZEPS(const std::string& bstrFilePath,
                                             const std::string& bstrDriverName,
                                             const std::string& preview_path, std::int32_t* lSizeX,
                                             std::int32_t* lSizeY);

    // The error information of the last failed member.
    const imgkit_error_info& ErrorInfo() const { return error_; }

  private:
    HRESULT Fail(HRESULT result, const char* member, const char* reason);
    HRESULT FailWith(HRESULT result, std::string description);
    // Reads the clipboard's metafile into clipboard_metafile_; the failure results and texts
    // of the clipboard members (the system's texts for the EPS members).
    HRESULT FetchClipboardMetafile(const char* member, bool system_texts);
    // An EPS path result as a result with its "ConvertFiles: ..." description.
    HRESULT EpsResult(std::int32_t error);
    HRESULT ClipboardToEps(const char* member, const std::string& path, const std::string& driver,
                           const std::string& preview_path, bool gzip);
    HRESULT LoadInto(const char* member, const std::string& path, std::int32_t* hdc,
                     std::int32_t* bmp);

    std::int32_t jpgQuality_ = 50;
    bool clipboard_open_ = false;
    quorin::gfx::emf::Document clipboard_metafile_;
    imgkit_error_info error_;
};

}  // namespace picture
