// Machine primitives and the break flag.
#include "kernel/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "portlib/breaks.h"
#include "portlib/quoted_text.h"

namespace quorin {

// Set to 1 by handlerBreak and back to 0 by ClearBreak; several breaks before a clear look like
// one.
std::atomic<std::uint8_t> BreakFlag{0};
int LeadByteCodePage = 0;

namespace {

// Not reset by ClearBreak, so comparing two readings of BreaksDelivered shows a break even if the
// flag was cleared in between.
std::atomic<std::uint64_t> BreakCount{0};

std::vector<std::string> ProgramArguments;

}  // namespace

void RegisterBreakHandler() {
    // Cleared before the handler is installed; the other way round, a break arriving between the
    // two calls would be lost.
    ClearBreak();
    SysSetBreak(handlerBreak);
}

void ClearBreak() {
    BreakFlag.store(0);
}

std::uint64_t BreaksDelivered() {
    return BreakCount.load();
}

void HaltProgram() {
    // Ends the process without running destructors or atexit functions, so nothing may rely on
    // them for cleanup.
    std::_Exit(EXIT_FAILURE);
}

now_type GetNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // The C library counts years from 1900 and months from 0: tm_year 100 and tm_mon 11 become
    // 2000 and 12.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

void SetProgramArguments(int argc, char** argv) {
    ProgramArguments.assign(argv, argv + argc);
}

std::string GetParam(int n) {
    // Index 0 is the first entry of argv; an index outside the list gives an empty string.
    if (n < 0 || static_cast<std::size_t>(n) >= ProgramArguments.size()) return {};
    return ProgramArguments[static_cast<std::size_t>(n)];
}

void FillBytes(void* address, std::uint16_t count, std::uint8_t byte) {
    std::memset(address, byte, count);
}

void MoveBytes(void* destination, const void* source, std::uint16_t count, bool forward) {
    if (forward) {
        std::memmove(destination, source, count);
    } else {
        // Here both addresses point just past the end of their blocks: a destination of 10 with
        // count 4 writes bytes 6 to 9. Overlap is allowed in both directions.
        std::memmove(static_cast<char*>(destination) - count,
                     static_cast<const char*>(source) - count, count);
    }
}

bool OwnedByUserAlone(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so the owner and mode are those of the file linked to. Mode
    // 0644 passes, 0664 does not, and a failed stat counts as no.
    if (::stat(path.c_str(), &info) != 0) return false;
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool WithholdWritesFromOthers(std::FILE* file) {
    struct stat info {};
    const int fd = ::fileno(file);
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    const mode_t mode = info.st_mode & 07777;
    // True without any change when the write bits are already absent; otherwise only those bits
    // are removed, so 0666 becomes 0644.
    return (mode & (S_IWGRP | S_IWOTH)) == 0 || ::fchmod(fd, mode & ~(S_IWGRP | S_IWOTH)) == 0;
}

namespace {

// A temporary in use holds a shared lock on a byte no bank share uses; the sweep asks whether
// any lock is held on the file at all.
constexpr off_t InUseByte = off_t{1} << 61;

void MarkInUse(int fd) {
    // The structure must be zeroed, since these locks require l_pid to be 0. The lock belongs to
    // the open file description and lasts until its last descriptor is closed.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = InUseByte;
    lock.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool HeldByAnyone(int fd) {
    struct flock probe {};
    // A write lock conflicts with shared locks too, so the probe detects MarkInUse. It only asks
    // and takes nothing; a failed call counts as held, which makes the sweep leave the file.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;  // to the end of every possible file
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

constexpr std::string_view HiddenPrefix = ".quorin-";
constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

int OpenUnnamedBeside(const std::string& path, unsigned mode) {
    // Linking the finished file in goes through /proc: without it the file must be named.
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    // With no slash, rfind gives npos, adding 1 wraps to 0, and the folder is empty, meaning the
    // current one.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    // Once linked beside its target it has a hidden name until renamed: marked as in use.
    if (fd >= 0) MarkInUse(fd);
    return fd;
}

int OpenHiddenBeside(const std::string& path, std::string& name) {
    std::string pattern =
        path.substr(0, path.rfind('/') + 1) + std::string(HiddenPrefix) + "XXXXXX";
    // mkostemp overwrites the six X characters in place, so the pattern holds the real name
    // afterwards. The caller's name is set only on success.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    MarkInUse(fd);
    name = pattern;
    return fd;
}

bool IsHiddenTemporaryName(std::string_view name) {
    if (name.substr(0, HiddenPrefix.size()) != HiddenPrefix) return false;
    name.remove_prefix(HiddenPrefix.size());
    if (name.size() != 6) return false;
    return name.find_first_not_of(Letters) == std::string_view::npos;
}

void SweepStaleTemporaries(const std::string& folder) {
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    // On success the listing owns the descriptor and closedir closes it; only the failure path
    // closes it directly.
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsHiddenTemporaryName(entry->d_name)) continue;
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps a FIFO of such a name from
        // stalling the sweep.
        const int fd =
            ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat info {};
        // The minute of age covers the moment between creating a temporary and marking it, when it
        // has no lock yet.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                           info.st_uid == ::geteuid() && now - info.st_mtime >= 60 &&
                           !HeldByAnyone(fd);
        struct stat named {};
        // The name must still be the file just looked at.
        if (stale && ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

std::string LinkUnnamedBeside(int fd, const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + std::string(HiddenPrefix);
        for (int i = 0; i < 6; ++i)
            name.push_back(Letters[random() % (sizeof Letters - 1)]);
        if (LinkUnnamedAt(fd, name)) return name;
        // Only a name already taken is worth another try; other errors end the search with an
        // empty name.
        if (errno != EEXIST) return {};
    }
    return {};
}

bool LinkUnnamedAt(int fd, const std::string& path) {
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file
    // itself. An existing path is not replaced.
    return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool IsLeadByte(std::uint8_t byte) {
    return portlib::IsCodePageLeadByte(LeadByteCodePage, byte);
}

bool IsLeadByteBefore(std::uint8_t before, std::uint8_t byte, std::uint8_t character) {
    // True when the byte is the wanted character and the byte before it does not make it the
    // second half of a double-byte character.
    return byte == character && !IsLeadByte(before);
}

}  // namespace quorin

extern "C" void handlerBreak() {
    // Counted before the flag is set, so code that sees the flag also sees the new count.
    quorin::BreakCount.fetch_add(1);
    quorin::BreakFlag.store(1);
}
