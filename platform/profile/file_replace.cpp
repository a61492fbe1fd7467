// Replacing a file whole; see file_replace.h.
#include "platform/profile/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace quorin::platform {

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
    // A name of our own beside the target, made new (never an existing file or a link planted
    // there): the kernel gives a new file the umask's modes without the process-wide umask
    // being changed under other threads.
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
        temp_ = target_ + ".";
        for (int i = 0; i < 6; ++i, bits /= sizeof Letters - 1)
            temp_.push_back(Letters[bits % (sizeof Letters - 1)]);
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = errno;
        temp_.clear();
        return;
    }
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
}

FileReplacement::~FileReplacement() {
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool FileReplacement::WriteAll(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        if (error_ == 0) error_ = EBADF;
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileReplacement::WriteAll(std::string_view text) {
    return WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int FileReplacement::ReleaseFd() {
    const int fd = fd_;
    fd_ = -1;
    released_ = fd >= 0;
    return fd;
}

bool FileReplacement::Commit() {
    if (temp_.empty() || committed_) return false;
    if (error_ == 0) {
        int fd = fd_;
        if (released_) fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        // On disk before it takes the old file's name: a power cut then leaves one whole file.
        if (fd < 0 || ::fsync(fd) != 0) error_ = errno != 0 ? errno : EIO;
        if (fd >= 0 && ::close(fd) != 0 && error_ == 0) error_ = errno;
        fd_ = -1;
    }
    if (error_ == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    committed_ = true;
    return true;
}

int ReplaceFileWholeError(const std::string& path, std::span<const std::uint8_t> bytes) {
    FileReplacement file(path);
    if (!file.IsOpen() || !file.WriteAll(bytes) || !file.Commit()) return file.Error();
    return 0;
}

bool ReplaceFileWhole(const std::string& path, std::string_view bytes) {
    return ReplaceFileWholeError(
               path,
               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) == 0;
}

}  // namespace quorin::platform
