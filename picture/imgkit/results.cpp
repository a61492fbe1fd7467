// System errors as results of facility Win32.
#include "picture/imgkit/results.h"

#include <cerrno>

namespace picture {

HRESULT ResultFromErrno(int error) {
    std::uint32_t code = 0;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            code = 3;  // path not found
            break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
            code = 5;  // access denied
            break;
        case EBADF:
            code = 6;  // invalid handle
            break;
        case ENOMEM:
            code = 8;  // not enough memory
            break;
        case EROFS:
            code = 19;  // write protected
            break;
        case EMFILE:
        case ENFILE:
            code = 4;  // too many open files
            break;
        case ENOSPC:
        case EDQUOT:
            code = 112;  // disk full
            break;
        case ENAMETOOLONG:
            code = 206;  // file name too long
            break;
        default:
            return E_FAIL;
    }
    return MakeResult(0x80070000u + code);
}

}  // namespace picture
