// The BMP, TIFF, JPEG and gzip files of the picture object (GIF has its own encoder). Each file
// is written beside its target and renamed over it.
#pragma once

#include "picture/imgkit/picture_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// The BMP file of a picture: the 14-byte file header, the 40-byte header as read from the
// DC (no colour table, so the bits start at 54) and the bottom-up rows.
std::vector<std::uint8_t> EncodeBmp(const bitmap& picture);
// S_OK or the system error as a result.
HRESULT WriteBmpFile(const std::string& path, const bitmap& picture);
// An RGB, LZW-compressed TIFF file from packed RGB rows; E_FAIL when it cannot be written.
HRESULT WriteTiffFile(const std::string& path, const std::uint8_t* rgb, std::int32_t width,
                      std::int32_t height);
// A baseline JPEG file of a picture, compressed straight from its rows; E_FAIL when it cannot
// be written.
HRESULT WriteJpegFile(const std::string& path, const bitmap& picture, std::int32_t quality);

// The bytes as one gzip member (deflate at the default level); empty when zlib fails.
std::vector<std::uint8_t> GzipBytes(const std::uint8_t* bytes, std::size_t count);
// The bytes gzip-compressed into a file: 0 or the errno of the failed step (ENOMEM when zlib
// cannot compress).
int WriteGzipFile(const std::string& path, const std::uint8_t* bytes, std::size_t count);

}  // namespace picture
