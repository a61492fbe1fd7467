// Writing every byte to a descriptor.
#include "invoke/file_replace.h"

#include <unistd.h>

#include <cerrno>

namespace quorin::invoke {

// Loops because one write may take fewer bytes than asked; after a failure, the bytes already
// written stay in the file.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quorin::invoke
