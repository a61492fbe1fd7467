// Writing a picture file through a temporary file beside it.
#include "picture/common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace picture {

file_replacement::file_replacement(std::string target) : target_(std::move(target)) {
    temporary_ = target_ + ".XXXXXX";
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) {
        error_ = errno;
        temporary_.clear();
        return;
    }
    // mkstemp makes it owner-only; a picture gets the modes any new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

file_replacement::~file_replacement() {
    if (committed_) return;
    if (fd_ >= 0 && !released_) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool file_replacement::write_all(const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int file_replacement::release_fd() {
    released_ = true;
    return fd_;
}

bool file_replacement::commit() {
    if (fd_ < 0) return false;
    if (!released_) {
        // On disk before it takes the old file's name: a power cut then leaves one whole file.
        if (::fsync(fd_) != 0) error_ = errno;
        if (::close(fd_) != 0 && error_ == 0) error_ = errno;
        released_ = true;
        if (error_ != 0) return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return true;
}

int replace_file(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    file_replacement file(target);
    if (!file.ok()) return file.error();
    if (!file.write_all(bytes.data(), bytes.size()) || !file.commit()) return file.error();
    return 0;
}

}  // namespace picture
