// The result codes of the picture object: HRESULT values, the IMGKIT_ERRORS enumeration and
// the mapping of system errors to results of facility Win32.
#pragma once

#include <cstdint>

namespace picture {

using HRESULT = std::int32_t;

constexpr HRESULT MakeResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
// The system's "invalid handle" (error 6) as a result.
constexpr HRESULT E_HANDLE_INVALID = MakeResult(0x80070006u);

constexpr bool Failed(HRESULT result) {
    return result < 0;
}

enum IMGKIT_ERRORS : std::int32_t {
    ERROR_BASE = 666,
    ERROR_STRING_NOT_FOUND = 667,
    ERROR_ZERO_FILE_SIZE = 668,
    ERROR_OPEN_FILE_FAILED = 669,
    ERROR_NO_METAFILE_HANDLE = 670,
    ERROR_CANNOT_GET_METAFILE_HEADER = 671,
    ERROR_CANNOT_CREATE_DC = 672,
    ERROR_COULDNT_READ_FILE_PARAMETERS = 673,
    ERROR_READ_FILE = 674,
    ERROR_WRITE_FILE = 675,
    ERROR_NO_FILE_READED = 676,
    ERROR_NO_TIFF_TO_WRITE = 677,
};

// An own failure: 0x80040000 plus the IMGKIT_ERRORS value.
constexpr HRESULT ResultFromImgKitError(std::int32_t error) {
    return MakeResult(0x80040000u + static_cast<std::uint32_t>(error));
}

// The system error code of errno as a result of facility Win32 (0x80070000 + code); E_FAIL
// for errors the system codes do not name.
HRESULT ResultFromErrno(int error);

}  // namespace picture
