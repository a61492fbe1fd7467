// The bank layer's file seam over POSIX descriptors.
#include "banks/bank_file.h"

#include "banks/bank_locks.h"
#include "kernel/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin {

namespace {

// Gives the bank layer its files: finding them by name, opening them under a share mode, and
// reading, writing, syncing and closing them. Writes go out at once, wait in a staging buffer
// until a flush, or are stored through a mapping of the file; reads lay the staged bytes over what
// the file holds, so a caller sees its own writes. An immediate or mapped write, a resize, a sync
// and a close flush the staged writes first, which keeps writes in the order made. A new file is
// filled without its final name and gets it only after its data is synced. The one watch here is
// shared by all files and is told before writes and resizes and after syncs.
bank_file_watch* Watch = nullptr;

// Changes only a to z and leaves other bytes as they are, so the result does not depend on the
// locale.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Letter case is ignored for ASCII letters only; accented letters must match byte for byte.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// EEXIST matters to Publish, whose link refuses a path already taken. Permission errors count as
// Failed here, unlike in a share refusal.
BankFileStatus StatusOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return BankFileStatus::NotFound;
        case EEXIST:
            return BankFileStatus::Exists;
        case EWOULDBLOCK:
            return BankFileStatus::Busy;
        default:
            return BankFileStatus::Failed;
    }
}

// A share mode refused because another session holds the file is Busy.
BankFileStatus StatusOfShareRefusal(int error) {
    // Both errors can mean a lock held elsewhere, so EACCES is Busy here though an open that gets
    // it has Failed.
    return error == EAGAIN || error == EACCES ? BankFileStatus::Busy : BankFileStatus::Failed;
}

// Follows symbolic links, so a link to a regular file counts; a folder, a device or a missing path
// does not.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The name of an entry of folder that equals leaf apart from letter case; empty if none.
std::string FindCaseVariant(const std::string& folder, const std::string& leaf) {
    // An empty folder means the current one, which opendir needs spelled out. Any other folder
    // must already end in a slash, because the entry names are appended to it directly.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // The names are compared first, so only a matching entry costs a stat. If several entries
        // differ only in case, the first one the folder yields wins.
        if (SameIgnoringCase(entry->d_name, leaf) && IsRegularFile(folder + entry->d_name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Builds the file's name as it stands in its folder. An extension that is blank once trimmed adds
// no dot, so the name is then used alone.
std::string Leaf(const filename& file) {
    std::string leaf = file.name;
    std::string_view extension = TrimRightName(file.extension);
    if (!extension.empty()) {
        leaf += '.';
        leaf += extension;
    }
    return leaf;
}

// Folders built here can be put straight before a leaf: data\q1 becomes data/q1/. An empty folder
// stays empty and so keeps meaning the current folder; adding a slash would turn it into the root.
std::string NormalFolder(std::string folder) {
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Splits a found leaf back into name and extension, keeping the record's extension width.
void SetLeaf(filename& file, const std::string& leaf) {
    // Without an extension the whole leaf is the name, even when it contains a dot.
    if (TrimRightName(file.extension).empty()) {
        file.name = leaf;
        return;
    }
    // The leaf matched one built with an extension, so it has a dot. The last one divides it:
    // Gdp.old.bnk gives the name Gdp.old and the extension bnk.
    auto dot = leaf.rfind('.');
    file.name = leaf.substr(0, dot);
    file.extension = MakeName16(leaf.substr(dot + 1));
}

// Tries the exact spelling first, which costs one stat, and reads through the folder only if that
// fails. On success the record takes the folder and the spelling found on disk; on failure it is
// left unchanged, so the next folder can be tried with it.
bool FindInFolder(filename& file, const std::string& folder) {
    std::string leaf = Leaf(file);
    if (IsRegularFile(folder + leaf)) {
        file.directory = folder;
        return true;
    }
    std::string variant = FindCaseVariant(folder, leaf);
    if (variant.empty()) return false;
    file.directory = folder;
    SetLeaf(file, variant);
    return true;
}

// Reads APATH anew at each call and keeps its order, which is the order of the search. For example
// data:"my files";;old gives data/, my files/ and old/, the empty entry being dropped.
std::vector<std::string> SearchPathEntries() {
    std::vector<std::string> entries;
    const char* value = std::getenv("APATH");
    if (value == nullptr) return entries;
    std::string_view rest(value);
    while (!rest.empty()) {
        // The cut is made before quotes are looked at, so a colon or semicolon inside quotes still
        // divides the entry.
        auto cut = rest.find_first_of(":;");
        std::string entry(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        if (!entry.empty()) entries.push_back(NormalFolder(entry));
    }
    return entries;
}

// Repeats a positioned transfer until size bytes from offset have moved; false when the
// file ends or fails first. The two calls differ only in the transfer made.
template <typename Transfer>
bool TransferAll(std::int64_t offset, std::size_t size, Transfer transfer) {
    // The transfer gets the count already moved and the file position that goes with it. If 512
    // bytes are wanted at 1024 and the first call moves 200, the second is made with 200 and 1224.
    // A size of zero succeeds without a call.
    std::size_t done = 0;
    while (done < size) {
        ssize_t moved =
            transfer(done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (moved < 0 && errno == EINTR) continue;
        // Zero bytes moved means the end of the file for a read; going on would loop forever.
        if (moved <= 0) return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

// Room a staged write past the end of the file sets aside at least, beyond what it needs.
constexpr std::int64_t ReserveStep = 64 * 1024;
// Bytes staged at most before they go out.
constexpr std::size_t StagedByteBound = 1 << 20;
// Staged writes a read looks through at most for its bytes.
constexpr std::size_t StagedReadPieces = 64;
// Pieces one vectored write takes at most.
constexpr std::size_t VectorPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;

// Writes the pieces, whose bytes follow one another in the file from offset, repeating the
// call until every byte moved; false when a call fails.
bool WriteVectorAll(int fd, std::int64_t offset, std::vector<iovec>& pieces) {
    // Index of the first piece not yet written whole. The pieces are changed in place as writes
    // fall short, so the caller must not use them again afterwards.
    std::size_t first = 0;
    while (first < pieces.size()) {
        // A longer list goes out in several calls, since the system refuses more than IOV_MAX
        // pieces in one.
        const int count = static_cast<int>(std::min(pieces.size() - first, VectorPieces));
        ssize_t moved = ::pwritev(fd, pieces.data() + first, count, static_cast<off_t>(offset));
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        offset += moved;
        // Past the pieces written whole, into the one cut short.
        auto left = static_cast<std::size_t>(moved);
        // With three pieces of 512 bytes and 700 moved, the first is passed and 188 are left. The
        // second then starts 188 bytes further on with 324 to go, and the next call resumes there.
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (left > 0) {
            pieces[first].iov_base = static_cast<std::uint8_t*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

}  // namespace

// The pointer is kept and not owned, so the watch must live until another one or null is set. Null
// turns the notices off.
void SetBankFileWatch(bank_file_watch* watch) {
    Watch = watch;
}

// The span may reach past the end of the file, but a store into a page wholly beyond that end
// kills the process; TakeMappedRoom grows the file before such a store. A failed mapping leaves
// the object empty, which MapForWrites checks.
file_mapping::file_mapping(int fd, std::size_t span) {
    void* at = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) return;
    bytes_ = static_cast<std::uint8_t*>(at);
    size_ = span;
}

file_mapping::~file_mapping() {
    reset();
}

// The source is left empty, so the pages are unmapped once only, by the new owner.
file_mapping::file_mapping(file_mapping&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

file_mapping& file_mapping::operator=(file_mapping&& other) noexcept {
    if (this != &other) {
        // The mapping held so far must be released before its address is overwritten, or nothing
        // could unmap it any more.
        reset();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// May be called on an empty mapping and more than once, since the address is cleared after the
// unmap.
void file_mapping::reset() {
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
    bytes_ = nullptr;
    size_ = 0;
}

BankFile::~BankFile() {
    Close();
}

// Staged writes, the private name and the mapping travel with the descriptor.
BankFile::BankFile(BankFile&& other) noexcept
    : fd_(other.fd_),
      writable_(other.writable_),
      written_(other.written_),
      unsynced_(other.unsynced_),
      private_path_(std::move(other.private_path_)),
      staged_(std::move(other.staged_)),
      staged_bytes_(std::move(other.staged_bytes_)),
      staged_low_(other.staged_low_),
      staged_high_(other.staged_high_),
      reserved_end_(other.reserved_end_),
      mapped_(std::move(other.mapped_)),
      mapped_room_(other.mapped_room_) {
    // Without a descriptor the source's destructor does nothing: it neither closes the file nor
    // removes its private name.
    other.fd_ = -1;
    other.private_path_.clear();
    other.staged_.clear();
    other.staged_bytes_.clear();
    other.reserved_end_ = -1;
}

BankFile& BankFile::operator=(BankFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is flushed, synced and closed like any other, but the result of
        // that Close is not passed on. A caller who needs it calls Close before assigning.
        Close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        written_ = other.written_;
        unsynced_ = other.unsynced_;
        private_path_ = std::move(other.private_path_);
        staged_ = std::move(other.staged_);
        staged_bytes_ = std::move(other.staged_bytes_);
        staged_low_ = other.staged_low_;
        staged_high_ = other.staged_high_;
        reserved_end_ = other.reserved_end_;
        mapped_ = std::move(other.mapped_);
        mapped_room_ = other.mapped_room_;
        other.fd_ = -1;
        other.private_path_.clear();
        other.staged_.clear();
        other.staged_bytes_.clear();
        other.reserved_end_ = -1;
    }
    return *this;
}

// Sets the status only on failure; each caller sets Ok once its own steps have succeeded. The
// returned file is closed whenever the open failed.
BankFile BankFile::OpenRegular(const std::string& path, int flags, BankFileStatus& status) {
    BankFile file;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        status = StatusOfErrno(errno);
        return file;
    }
    file.fd_ = fd;
    file.writable_ = (flags & O_ACCMODE) != O_RDONLY;
    struct stat info {};
    // Opening a folder for reading or a device can succeed, so the kind of file is checked on the
    // descriptor itself.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        status = BankFileStatus::Failed;
        file.Close();
    }
    return file;
}

BankFile BankFile::OpenExisting(const std::string& path, bool writable, BankFileStatus& status,
                                bool multiple) {
    BankFile file = OpenRegular(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, status);
    if (!file.IsOpen()) return file;
    const int fd = file.fd_;
    // A reader shares with all; a writer asks for the file alone unless multiple is given, when it
    // only keeps other writers out. For a read-only open, multiple makes no difference.
    const BankShare share = !writable  ? BankShare::ShareAll
                            : multiple ? BankShare::DenyWriters
                                       : BankShare::Exclusive;
    if (!TakeBankShare(fd, share)) {
        // The error must be read before Close, whose own system calls may change it.
        status = StatusOfShareRefusal(errno);
        file.Close();
        return file;
    }
    status = BankFileStatus::Ok;
    return file;
}

// Prefers a file with no name at all, which vanishes by itself if the process dies. Where that
// cannot be had, it makes a hidden named one, whose name private_path_ keeps so that Close and
// Drop can remove it.
BankFile BankFile::CreatePrivate(const std::string& path, BankFileStatus& status) {
    BankFile file;
    int fd = OpenUnnamedBeside(path, 0666);
    if (fd < 0) {
        std::string name;
        fd = OpenHiddenBeside(path, name);
        if (fd < 0) {
            status = StatusOfErrno(errno);
            return file;
        }
        file.private_path_ = name;
        // The mask can be read only by setting it, so it is put back at once. The file then gets
        // the mode an ordinary create would give: with a mask of 022 that is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // The descriptor is stored before the share is asked for, so that on a refusal Close both
    // closes the file and removes a hidden name.
    file.fd_ = fd;
    file.writable_ = true;
    if (!TakeBankShare(fd, BankShare::Exclusive)) {
        status = StatusOfShareRefusal(errno);
        file.Close();
        return file;
    }
    status = BankFileStatus::Ok;
    return file;
}

// Gives a private file its final name without replacing a file already there: a taken path gives
// Exists, and this file stays open and private. The descriptor stays usable after success.
BankFileStatus BankFile::Publish(const std::string& path) {
    if (fd_ < 0 || !FlushStaged()) return BankFileStatus::Failed;
    // Whole on the disk before anyone can find it by name.
    if (::fdatasync(fd_) != 0) return BankFileStatus::Failed;
    unsynced_ = false;
    if (Watch != nullptr) Watch->AfterSync(*this);
    // An unnamed file is linked through its descriptor, a hidden one through its name.
    const bool linked = private_path_.empty() ? LinkUnnamedAt(fd_, path)
                                              : ::link(private_path_.c_str(), path.c_str()) == 0;
    if (!linked) return StatusOfErrno(errno);
    if (!private_path_.empty()) {
        ::unlink(private_path_.c_str());
        // The file now lives under its final name only; with the old one forgotten, Close has
        // nothing left to remove.
        private_path_.clear();
    }
    return BankFileStatus::Ok;
}

// Puts this file in the place of whatever is at the path, in one rename, so others find either the
// old file whole or the new one whole. The data is synced before the rename; otherwise a crash
// could leave the path naming a file whose contents never reached the disk.
BankFileStatus BankFile::ReplaceAt(const std::string& path) {
    if (fd_ < 0 || !FlushStaged() || ::fdatasync(fd_) != 0) return BankFileStatus::Failed;
    unsynced_ = false;
    // Rename needs a name to start from, so an unnamed file is first linked under a temporary one
    // in the same folder.
    std::string named = private_path_.empty() ? LinkUnnamedBeside(fd_, path) : private_path_;
    if (named.empty()) return BankFileStatus::Failed;
    const bool renamed = ::rename(named.c_str(), path.c_str()) == 0;
    if (!renamed) ::unlink(named.c_str());
    // Cleared in both cases: the name was either moved to the path or removed just above.
    private_path_.clear();
    if (!renamed) return BankFileStatus::Failed;
    // Busy here does not mean that nothing happened: the path already names the new file, but its
    // folder entry is not known to be on the disk. Failed means the old file is still in place.
    if (!SyncFolderOf(path)) return BankFileStatus::Busy;
    if (Watch != nullptr) Watch->AfterSync(*this);
    return BankFileStatus::Ok;
}

// Closes without writing what is staged and without syncing, for a file whose contents are no
// longer wanted. Writes that already went out stay in the file if it has a name other than the
// private one.
void BankFile::Drop() {
    if (fd_ < 0) return;
    if (!private_path_.empty()) ::unlink(private_path_.c_str());
    private_path_.clear();
    mapped_.reset();
    mapped_room_ = 0;
    staged_.clear();
    staged_bytes_.clear();
    reserved_end_ = -1;
    ::close(fd_);
    fd_ = -1;
    writable_ = false;
    written_ = false;
    unsynced_ = false;
}

// Gives . for A.BNK, / for /A.BNK and data for data/A.BNK, so the result can always be opened as a
// folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new or renamed entry belongs to the folder's data, so syncing the file alone does not make its
// name last through a crash.
bool SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Counts staged writes past the end as if they were already in the file. The high mark is used
// only while something is staged, because a flush leaves its old value behind. Gives -1 for a
// closed file or a failed fstat.
std::int64_t BankFile::Size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
    return staged_.empty() ? info.st_size : std::max<std::int64_t>(info.st_size, staged_high_);
}

// Fills the whole span or returns false; after false, part of the span may have been changed.
// Though const, it may flush staged writes.
bool BankFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) const {
    if (fd_ < 0 || offset < 0) return false;
    const bool overlaps = OverlapsStaged(offset, out.size());
    // Among many staged writes the bytes are sought no further: they go out first.
    if (overlaps && staged_.size() > StagedReadPieces && !FlushStaged()) return false;
    // The list is also empty when the flush just above sent the writes out; the file alone then
    // has every byte.
    if (!overlaps || staged_.empty()) {
        return TransferAll(offset, out.size(), [&](std::size_t done, off_t at) {
            return ::pread(fd_, out.data() + done, out.size() - done, at);
        });
    }
    // What the file holds, as far as it goes, with the staged writes laid over it in the
    // order made; every byte past the file's end must be a staged one.
    std::size_t got = 0;
    // Reaching the end of the file is no failure yet, since staged writes may supply the rest.
    while (got < out.size()) {
        const ssize_t moved = ::pread(fd_, out.data() + got, out.size() - got,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return false;
        const std::size_t asked = out.size() - got;
        got += static_cast<std::size_t>(moved);
        if (static_cast<std::size_t>(moved) < asked) break;  // the end of the file
    }
    const std::int64_t end = offset + static_cast<std::int64_t>(out.size());
    for (const staged_write& w : staged_) {
        // Only the part common to the read and the staged write is copied. A read of 80 to 140
        // over a write at 100 of 50 bytes copies 100 to 140, to position 20 of the output.
        const std::int64_t from = std::max(offset, w.offset);
        const std::int64_t to = std::min(end, w.offset + static_cast<std::int64_t>(w.size));
        if (from >= to) continue;
        const auto source = staged_bytes_.begin() + static_cast<std::ptrdiff_t>(w.at) +
                            static_cast<std::ptrdiff_t>(from - w.offset);
        std::copy(source, source + static_cast<std::ptrdiff_t>(to - from),
                  out.begin() + static_cast<std::ptrdiff_t>(from - offset));
    }
    // Checks for gaps beyond the file's end. In a file of 100 bytes, that read gets 20 from the
    // file, so it starts at 100; the staged write reaches to 150, past 140, and the read succeeds.
    // Had the write begun at 110, bytes 100 to 109 would have no source and the read would fail.
    std::int64_t covered = offset + static_cast<std::int64_t>(got);
    while (covered < end) {
        const auto holding =
            std::find_if(staged_.begin(), staged_.end(), [&](const staged_write& w) {
                return w.offset <= covered &&
                       covered < w.offset + static_cast<std::int64_t>(w.size);
            });
        if (holding == staged_.end()) return false;
        covered = holding->offset + static_cast<std::int64_t>(holding->size);
    }
    return true;
}

bool BankFile::OverlapsStaged(std::int64_t offset, std::size_t size) const {
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    // The low and high marks span all staged writes, so a request outside them is settled without
    // a search. Ranges that only touch do not overlap, which lets consecutive blocks stay staged
    // together.
    if (staged_.empty() || end <= staged_low_ || offset >= staged_high_) return false;
    return std::any_of(staged_.begin(), staged_.end(), [&](const staged_write& w) {
        return offset < w.offset + static_cast<std::int64_t>(w.size) && w.offset < end;
    });
}

// Takes disk room when a write is staged, so that a full disk shows up then and not at a later
// flush. A reserved end below zero means not yet known and is taken from the file's size.
bool BankFile::ReserveUpTo(std::int64_t end) {
    if (reserved_end_ < 0) {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return false;
        reserved_end_ = info.st_size;
    }
    if (end <= reserved_end_) return true;
    // Room set aside without moving the end of the file, which stays where the blocks end.
    const std::int64_t want = std::max(end, reserved_end_ + ReserveStep);
    // With room up to 8192, a write ending at 8704 reserves up to 73728, that is 8192 plus 64 KB.
    // Later writes below that mark need no system call.
    int result = 0;
    do {
        result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_end_),
                             static_cast<off_t>(want - reserved_end_));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    reserved_end_ = want;
    return true;
}

// Queues a copy of the bytes, so the caller may reuse its buffer at once. A later flush does the
// writing, and a true result does not mean the bytes have reached the file.
bool BankFile::StageAt(std::int64_t offset, std::span<const std::uint8_t> in) {
    if (fd_ < 0 || !writable_ || offset < 0) return false;
    const std::int64_t end = offset + static_cast<std::int64_t>(in.size());
    // A block staged twice, or too much waiting, goes out first; so does a write for which
    // no room can be set aside, which is then made at once.
    if (OverlapsStaged(offset, in.size()) || staged_bytes_.size() + in.size() > StagedByteBound) {
        if (!FlushStaged()) return false;
    }
    // WriteAt flushes what is staged and then tries the write itself, so its result tells whether
    // the bytes could be stored.
    if (!ReserveUpTo(end)) return WriteAt(offset, in);
    if (staged_.empty()) {
        staged_low_ = offset;
        staged_high_ = end;
    } else {
        staged_low_ = std::min(staged_low_, offset);
        staged_high_ = std::max(staged_high_, end);
    }
    // The second field is where the bytes start in the shared byte buffer, so it must be taken
    // before they are appended. A position, unlike a pointer, stays good when the buffer grows.
    staged_.push_back({offset, staged_bytes_.size(), in.size()});
    staged_bytes_.insert(staged_bytes_.end(), in.begin(), in.end());
    written_ = true;
    unsynced_ = true;
    return true;
}

bool BankFile::Flush() {
    return FlushStaged();
}

bool BankFile::FlushStaged() const {
    if (staged_.empty()) return true;
    // The lists are swapped out, so nothing counts as staged while the writes go out, and both
    // pairs of buffers keep their memory for the next round.
    flushing_.swap(staged_);
    flushing_bytes_.swap(staged_bytes_);
    staged_.clear();
    staged_bytes_.clear();
    std::vector<staged_write>& writes = flushing_;
    const auto by_offset = [](const staged_write& a, const staged_write& b) {
        return a.offset < b.offset;
    };
    // Writes staged in file order skip the sort and the memory it may take. No two staged writes
    // overlap, because StageAt flushes first when they would, so sorting cannot change which bytes
    // win.
    if (!std::is_sorted(writes.begin(), writes.end(), by_offset))
        std::stable_sort(writes.begin(), writes.end(), by_offset);
    bool ok = true;
    std::vector<iovec>& pieces = flushing_pieces_;
    for (std::size_t i = 0; i < writes.size() && ok;) {
        pieces.clear();
        const std::int64_t start = writes[i].offset;
        std::int64_t end = start;
        // Gathers writes that follow one another without a gap. Blocks of 512 at 1024, 0 and 512
        // become, once sorted, a single run from 0 to 1536; a gap starts a new run and a new call.
        for (; i < writes.size() && writes[i].offset == end; ++i) {
            pieces.push_back({flushing_bytes_.data() + writes[i].at, writes[i].size});
            end += static_cast<std::int64_t>(writes[i].size);
        }
        if (Watch != nullptr)
            Watch->BeforeWrite(*this, start, static_cast<std::size_t>(end - start));
        ok = WriteVectorAll(fd_, start, pieces);
    }
    // Emptied after a failure too: runs not written are not kept for another try, so the false
    // result is the only notice of them.
    writes.clear();
    flushing_bytes_.clear();
    return ok;
}

// Writes at once, retrying short transfers, and returns only when all bytes are handed to the
// system or the write failed. The bytes are not on the disk until a sync.
bool BankFile::WriteAt(std::int64_t offset, std::span<const std::uint8_t> in) {
    if (fd_ < 0 || !writable_ || offset < 0) return false;
    // What waits goes first: a later write of the same bytes must stay the last.
    if (!FlushStaged()) return false;
    if (Watch != nullptr) Watch->BeforeWrite(*this, offset, in.size());
    // Set before the transfer, since a failed one may have changed part of the file. The first
    // mark stays until the file is closed, the second only until the next sync.
    written_ = true;
    unsynced_ = true;
    return TransferAll(offset, in.size(), [&](std::size_t done, off_t at) {
        return ::pwrite(fd_, in.data() + done, in.size() - done, at);
    });
}

// True when the file lies on tmpfs or ramfs, whose contents live in memory. A closed file or a
// failed query gives false.
bool BankFile::InMemory() const {
    struct statfs info {};
    if (fd_ < 0 || ::fstatfs(fd_, &info) != 0) return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

// Maps a span that may be longer than the file; writes beyond it go through WriteAt instead. The
// new mapping replaces the old one only once it has succeeded.
bool BankFile::MapForWrites(std::int64_t span) {
    struct stat info {};
    if (fd_ < 0 || !writable_ || span <= 0 || ::fstat(fd_, &info) != 0) return false;
    file_mapping mapping(fd_, static_cast<std::size_t>(span));
    if (mapping.empty()) return false;
    mapped_ = std::move(mapping);
    // Stores are allowed up to this mark, at first the file's current end; TakeMappedRoom moves it
    // up and Resize moves it down.
    mapped_room_ = info.st_size;
    return true;
}

// Makes the file long enough for a store up to end. The end must lie within the mapping, which
// WriteMapped checks first, because the room wanted is cut to the mapping's size.
bool BankFile::TakeMappedRoom(std::int64_t end) {
    if (end <= mapped_room_) return true;
    const std::int64_t want = std::min(static_cast<std::int64_t>(mapped_.size()),
                                       std::max(end, mapped_room_ + MappedRoomStep));
    if (Watch != nullptr) Watch->BeforeResize(*this, want);
    // fallocate itself, not posix_fallocate: where the file system cannot take room, the
    // library would write zeros through the file instead, one call a block.
    int result = 0;
    // Without the keep-size flag this lengthens the file itself, as stores through the mapping
    // require. The file stays that long, past its last block, until a Resize cuts it.
    do {
        result = ::fallocate(fd_, 0, static_cast<off_t>(mapped_room_),
                             static_cast<off_t>(want - mapped_room_));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // A file system that has no such call never will: its writes all go by WriteAt.
        if (errno == EOPNOTSUPP || errno == ENOSYS) mapped_.reset();
        return false;
    }
    // The file's new size reaches the disk with its next data sync.
    written_ = true;
    unsynced_ = true;
    // One call makes the new pages writable, where the first store into each would trap
    // on its own. A kernel without it leaves them to trap.
    const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    // The call takes only an address on a page boundary, so the start is rounded down: with pages
    // of 4096, room from 10000 starts at 8192.
    const std::int64_t from = mapped_room_ / page * page;
    ::madvise(mapped_.data() + from, static_cast<std::size_t>(want - from), MADV_POPULATE_WRITE);
    mapped_room_ = want;
    return true;
}

// Stores through the mapping where it can and otherwise falls back to WriteAt, so the caller need
// not know whether the file is mapped.
bool BankFile::WriteMapped(std::int64_t offset, std::span<const std::uint8_t> in) {
    const std::int64_t end = offset + static_cast<std::int64_t>(in.size());
    if (mapped_.empty() || offset < 0 || end > static_cast<std::int64_t>(mapped_.size()) ||
        !writable_ || !TakeMappedRoom(end))
        return WriteAt(offset, in);
    // A staged write of the same bytes would otherwise go out later and cover this newer one.
    if (!FlushStaged()) return false;
    if (Watch != nullptr) Watch->BeforeWrite(*this, offset, in.size());
    written_ = true;
    unsynced_ = true;
    std::memcpy(mapped_.data() + offset, in.data(), in.size());
    return true;
}

bool BankFile::Sync() {
    if (fd_ < 0 || !FlushStaged()) return false;
    // Asks whether anything was written since the open, not since the last sync: an earlier
    // SyncData may have left file details such as times unsynced, and fsync takes those too.
    if (written_ && ::fsync(fd_) != 0) return false;
    unsynced_ = false;
    if (Watch != nullptr) Watch->AfterSync(*this);
    return true;
}

// The cheaper sync: it brings the bytes and the size needed to read them to the disk, and is
// skipped when nothing was written since the last sync. The watch is told even then.
bool BankFile::SyncData() {
    if (fd_ < 0 || !FlushStaged()) return false;
    if (unsynced_ && ::fdatasync(fd_) != 0) return false;
    unsynced_ = false;
    if (Watch != nullptr) Watch->AfterSync(*this);
    return true;
}

// Goes through all its steps even after one fails and reports the failure at the end; the file is
// closed in any case. A second call does nothing and returns true.
bool BankFile::Close() {
    if (fd_ < 0) return true;
    if (!private_path_.empty()) {
        ::unlink(private_path_.c_str());
        // A name still held here means the file was never published, so its contents go away with
        // the descriptor.
        private_path_.clear();
    }
    // The pages stored through it stay the file's, and the sync below takes them.
    mapped_.reset();
    mapped_room_ = 0;
    // Must come before the file's size is taken below, since staged writes may still lengthen the
    // file into its reserved room.
    bool ok = FlushStaged();
    // The room set aside past the end and never written goes back; the file keeps its size.
    struct stat info {};
    // With a file that ends at 8704 and room reserved up to 73728, the 65024 bytes between them
    // are given back.
    if (writable_ && reserved_end_ >= 0 && ::fstat(fd_, &info) == 0 &&
        reserved_end_ > info.st_size) {
        ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(info.st_size),
                    static_cast<off_t>(reserved_end_ - info.st_size));
    }
    reserved_end_ = -1;
    // Blocks synced already need nothing more: a journal emptied and synced is closed only to
    // be removed.
    ok = (!unsynced_ || ::fsync(fd_) == 0) && ok;
    if (ok && Watch != nullptr) Watch->AfterSync(*this);
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    writable_ = false;
    written_ = false;
    unsynced_ = false;
    return ok;
}

// Compares device and inode, so another spelling of the path, a symbolic link or a hard link still
// counts as the same file. It is false once another file has taken the path's place.
bool BankFile::IsFileAt(const std::string& path) const {
    struct stat mine {
    }, theirs{};
    if (fd_ < 0 || ::fstat(fd_, &mine) != 0 || ::stat(path.c_str(), &theirs) != 0) return false;
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// The pair identifies the file whatever path led to it. Both outputs are left untouched on
// failure.
bool BankFile::Identity(std::uint64_t& device, std::uint64_t& inode) const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return false;
    device = static_cast<std::uint64_t>(info.st_dev);
    inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

bool BankFile::Resize(std::int64_t size) {
    // Flushing comes first, because a staged write past the new end would lengthen the file again
    // after the cut.
    if (fd_ < 0 || !writable_ || size < 0 || !FlushStaged()) return false;
    // Cutting the file also frees room reserved past its end, so the mark is read afresh at the
    // next staged write.
    reserved_end_ = -1;
    // A store through the mapping past the new end would kill the process.
    mapped_room_ = std::min(mapped_room_, size);
    if (Watch != nullptr) Watch->BeforeResize(*this, size);
    written_ = true;
    unsynced_ = true;
    int result = 0;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Creates the file if it is missing and keeps the contents of one already there. It takes no
// share, and a symbolic link as the last part of the path is refused.
BankFile BankFile::OpenSideFile(const std::string& path, BankFileStatus& status) {
    BankFile file = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, status);
    if (file.IsOpen()) status = BankFileStatus::Ok;
    return file;
}

// The path is relative when the folder is; a file without a folder gives its bare name.
std::string BankFilePath(const filename& file) {
    return NormalFolder(file.directory) + Leaf(file);
}

// Puts the current folder before a relative path, without resolving links or dots. If the current
// folder cannot be had, the relative path is returned as it is.
std::string AbsoluteBankPath(const filename& file) {
    std::string path = BankFilePath(file);
    if (!path.empty() && path.front() == '/') return path;
    std::string folder(4096, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) return path;
    // Cuts the buffer at the terminating zero that getcwd wrote, or the unused rest would become
    // part of the path.
    folder.resize(folder.find('\0'));
    return NormalFolder(folder) + path;
}

// A folder given with the file is the only one searched. Otherwise the current folder comes first
// and then those of APATH in order, and the first match wins. The record then holds the folder and
// spelling found; a file with a drive is never found.
bool FindBankFile(filename& file) {
    if (file.drive != ' ') return false;
    if (!file.directory.empty()) return FindInFolder(file, NormalFolder(file.directory));
    if (FindInFolder(file, "")) return true;
    for (const std::string& folder : SearchPathEntries())
        if (FindInFolder(file, folder)) return true;
    return false;
}

// Leaves out the current folder, and finds nothing for a file that names a folder or drive of its
// own.
bool FindBankFileOnSearchPath(filename& file) {
    if (file.drive != ' ' || !file.directory.empty()) return false;
    for (const std::string& folder : SearchPathEntries())
        if (FindInFolder(file, folder)) return true;
    return false;
}

bool FindBankFileInCurrentFolder(filename& file) {
    if (file.drive != ' ' || !file.directory.empty()) return false;
    return FindInFolder(file, "");
}

// Removes the name only: a descriptor still open on the file goes on working until it is closed. A
// missing file gives false.
bool EraseBankFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace quorin
