// File search paths and file access on Linux. Paths never pass through a shell; every file
// call is a plain system call on a path built here.
#include "kernel/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "banks/bank_locks.h"
#include "banks/open_banks.h"
#include "kernel/engine_base.h"
#include "kernel/number_text.h"
#include "kernel/output_settings.h"

namespace quorin {

file_search_unit_type FileSearch;

file_descriptor::file_descriptor(file_descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void file_descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

bool HasDrive(const filename& name) {
    return name.drive != ' ';
}

std::string WithSlashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string CurrentDirectory() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

std::int32_t ErrnoResult() {
    return errno > 0 ? -errno : -1;
}

struct dir_closer {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The entry of the folder whose name equals the given one apart from case; the smallest
// such name when several do, empty when none does.
std::string MatchInFolder(const std::string& folder, std::string_view wanted) {
    std::unique_ptr<DIR, dir_closer> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view entry_name(entry->d_name);
        if (entry_name == "." || entry_name == "..") continue;
        if (SameTextNoCase(entry_name, wanted) && (best.empty() || entry_name < best))
            best = entry_name;
    }
    return best;
}

// The path as it exists on disk: each component that is absent under its exact name is
// looked up without regard to case. A path that cannot be matched comes back unchanged.
std::string FindNoCase(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string built = path[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string next = built + parts[i];
        if (::lstat(next.c_str(), &st) != 0) {
            std::string match = MatchInFolder(built, parts[i]);
            if (match.empty()) return path;
            next = built + match;
        }
        built = next;
        if (i + 1 < parts.size()) built += '/';
    }
    if (path.back() == '/' && built.back() != '/') built += '/';
    return built;
}

// Characters a folder may hold and still be written without quotes: those the scanner
// reads as one file-name token.
bool IsFilenameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (CharTables.name_start.test(u) || CharTables.digits.test(u)) return true;
    return std::string_view(".-/():\\").find(c) != std::string_view::npos;
}

// Makes the folder absolute and as it exists on disk, ending with '/'. A folder that
// cannot be entered leaves the record as it was; a network name is taken as it is.
void ResolveLocation(filename& name) {
    if (HasDrive(name)) return;
    if (name.directory.rfind("\\\\", 0) == 0) return;
    std::string folder = WithSlashes(name.directory);
    std::string full;
    if (!folder.empty() && folder[0] == '/') {
        full = folder;
    } else {
        std::string cwd = CurrentDirectory();
        if (cwd.empty()) return;
        full = folder.empty() ? cwd : cwd + "/" + folder;
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(FindNoCase(full).c_str(), nullptr),
                                                     &std::free);
    if (!real) return;
    struct stat st {};
    if (::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(real.get(), X_OK) != 0)
        return;
    std::string resolved = real.get();
    if (resolved.back() != '/') resolved += '/';
    name.directory = resolved;
    if (!name.quoted && !std::all_of(resolved.begin(), resolved.end(), IsFilenameChar))
        name.quoted = true;
}

// The folders of a path list in order; entries are separated by ';' or ':'.
std::vector<std::string> PathEntries(std::string_view list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(";:", start);
        if (end == std::string_view::npos) end = list.size();
        std::string entry(list.substr(start, end - start));
        std::size_t first = entry.find_first_not_of(' ');
        if (first != std::string::npos) {
            entry = entry.substr(first, entry.find_last_not_of(' ') - first + 1);
            if (entry.back() != '/' && entry.back() != '\\') entry += '/';
            entries.push_back(std::move(entry));
        }
        start = end + 1;
    }
    return entries;
}

// The folders tried for a name given without drive or folder, in search order; the empty
// folder is the bare name (the current directory).
std::vector<std::string> SearchFolders(bool search, std::string_view path_list) {
    std::vector<std::string> given = PathEntries(path_list);
    std::vector<std::string> folders;
    if (!search) {
        folders.push_back(given.empty() ? std::string() : given.front());
        return folders;
    }
    if (!given.empty()) folders.push_back(given.front());
    folders.emplace_back();
    for (std::size_t i = 1; i < given.size(); ++i)
        folders.push_back(given[i]);
    for (std::string& folder : PathEntries(FilePathSetting()))
        folders.push_back(std::move(folder));
    std::string environment = GetEnvironment("APATH");
    if (environment.empty()) environment = GetEnvironment("PATH");
    for (std::string& folder : PathEntries(environment))
        folders.push_back(std::move(folder));
    return folders;
}

// The path of an existing file: exact, or matched without regard to case.
std::string ExistingPath(const filename& name) {
    return FindNoCase(FilenameToPath(name));
}

// The path a new file gets: its folder as it exists on disk, the name as typed.
std::string NewPath(const filename& name) {
    filename bare = name;
    bare.directory.clear();
    std::string folder = WithSlashes(name.directory);
    if (!folder.empty()) folder = FindNoCase(folder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + FilenameToPath(bare);
}

// Keeps other writers out while the file is open for writing. Only a lock held elsewhere
// refuses the file; a file system without locks does not.
bool LockForWriting(int fd) {
    // The same lock a bank file is held with, so that a bank open in any session is busy.
    return TakeBankShare(fd, BankShare::Exclusive) || (errno != EAGAIN && errno != EACCES);
}

// Opens an existing file (never a folder): the descriptor, or the negative error code.
int OpenExisting(const filename& name, bool for_writing) {
    if (HasDrive(name) || name.name.empty()) return -ENOENT;
    std::string path = ExistingPath(name);
    int flags = (for_writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
    file_descriptor fd(::open(path.c_str(), flags));
    if (!fd) return ErrnoResult();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ErrnoResult();
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    if (for_writing && !LockForWriting(fd.get())) return -EBUSY;
    return fd.release();
}

// Creates a file that does not exist yet; an existing file is left alone.
int CreateNew(const filename& name, std::string* created_path = nullptr) {
    if (HasDrive(name) || name.name.empty()) return -ENOENT;
    std::string path = NewPath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return ErrnoResult();
    LockForWriting(fd);
    if (created_path) *created_path = path;
    return fd;
}

bool CanOpen(const filename& name, bool for_writing) {
    file_descriptor fd(OpenExisting(name, for_writing));
    return static_cast<bool>(fd);
}

bool CanCreate(const filename& name) {
    std::string path;
    file_descriptor fd(CreateNew(name, &path));
    if (!fd) return false;
    fd.reset();
    ::unlink(path.c_str());
    return true;
}

// Enters a descriptor in the table; the table owns it from here on (closed on failure).
std::int32_t AddHandle(int fd) {
    auto& table = FileSearch.open_files;
    auto slot = std::find_if(table.begin(), table.end(),
                             [](const file_descriptor& f) { return !static_cast<bool>(f); });
    if (slot == table.end()) {
        if (table.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            ::close(fd);
            return NoFileHandle;
        }
        table.emplace_back(fd);
        return static_cast<std::int32_t>(table.size());
    }
    *slot = file_descriptor(fd);
    return static_cast<std::int32_t>(slot - table.begin()) + 1;
}

// The descriptor of a handle, or -1 for one that is not open.
int HandleFd(std::int32_t handle) {
    const auto& table = FileSearch.open_files;
    if (handle < 1 || static_cast<std::size_t>(handle) > table.size()) return -1;
    return table[static_cast<std::size_t>(handle) - 1].get();
}

std::int32_t ClampedSize(off_t size) {
    return static_cast<std::int32_t>(
        std::min<off_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void InitDriveTable() {
    FileSearch = file_search_unit_type{};
}

// ---------------------------------------------------------------- names and folders

std::string FilenameToPath(const filename& name) {
    std::string path;
    if (HasDrive(name)) {
        path += name.drive;
        path += ':';
    }
    path += name.directory;
    path += name.name;
    std::string extension;
    for (char c : name.extension)
        if (c != ' ') extension += c;
    if (!extension.empty()) path += "." + extension;
    return WithSlashes(path);
}

std::string GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

bool TryFileOnPath(bool search, filename& name, std::string_view path_list, const file_test& test) {
    const filename given = name;
    auto try_at = [&](const std::string& folder) {
        name.drive = given.drive;
        name.directory = folder;
        name.quoted = given.quoted;
        ResolveLocation(name);
        if (test(name)) return true;
        name.quoted = given.quoted;
        return false;
    };
    bool found = false;
    if (HasDrive(given) || !given.directory.empty()) {
        found = try_at(given.directory);
    } else {
        for (const std::string& folder : SearchFolders(search, path_list)) {
            if (try_at(folder)) {
                found = true;
                break;
            }
        }
    }
    if (!found) name = given;
    return found;
}

bool FindFile(filename& name, std::string_view path_list, bool search) {
    return TryFileOnPath(search, name, path_list, [](filename& at) { return CanOpen(at, false); });
}

bool FindReadableFile(filename& name, bool search) {
    return FindFile(name, {}, search) && CanOpen(name, false);
}

void FindWritableFile(filename& name, bool search, bool& failed, bool& found) {
    bool exists = false;
    auto test = [&exists](filename& at) {
        exists = CanOpen(at, false);
        return exists ? CanOpen(at, true) : CanCreate(at);
    };
    bool writable = TryFileOnPath(search, name, {}, test);
    if (search && !(writable && exists)) writable = TryFileOnPath(false, name, {}, test);
    found = exists;
    failed = !writable;
}

void CheckWritable(filename& name, bool search, bool& failed, bool& found) {
    found = FindFile(name, {}, search);
    failed = found ? !CanOpen(name, true) : !CanCreate(name);
}

void LocateOutputFile(filename& name, std::string_view path_list, bool search, bool shared,
                      bool& is_new, bool& found, bool& failed) {
    (void)shared;  // both writing modes keep other writers out alike
    bool bank_open = false;
    bool bank_not_writable = false;
    auto test = [&](filename& at) {
        bool not_writable = false;
        bool open = false;
        FindOpenBankFile(at, not_writable, open);
        if (open) {
            bank_open = true;
            bank_not_writable = not_writable;
            return true;
        }
        return CanOpen(at, false);
    };
    found = TryFileOnPath(search, name, path_list, test);
    if (found) {
        failed = bank_open ? bank_not_writable : !CanOpen(name, true);
    } else {
        if (search) TryFileOnPath(false, name, path_list, [](filename&) { return true; });
        failed = !CanCreate(name);
    }
    is_new = !found;
}

std::int32_t EraseFile(const filename& name) {
    if (HasDrive(name) || name.name.empty()) return -1;
    return ::unlink(ExistingPath(name).c_str()) == 0 ? 0 : -1;
}

std::vector<filename> FileNotFoundPlaces(const filename& name, bool search,
                                         std::string_view path_list, std::string& heading) {
    std::vector<filename> places;
    auto add = [&](const std::string& folder) {
        filename place = name;
        place.directory = folder;
        ResolveLocation(place);
        places.push_back(std::move(place));
    };
    if (HasDrive(name) || !name.directory.empty()) {
        heading = " ** Could not create the following (directly referenced) file: ";
        add(name.directory);
    } else {
        heading = search ? " ** Could not find the following file(s): "
                         : " ** Could not create the following (no search) file: ";
        for (const std::string& folder : SearchFolders(search, path_list))
            add(folder);
    }
    return places;
}

// ---------------------------------------------------------------- binary files

void OpenBinaryFile(filename& name, std::string_view path_list, bool writable, bool shared,
                    bool search, std::int32_t& handle, std::int32_t& size, std::int32_t& result,
                    bool& failed) {
    (void)shared;  // both writing modes keep other writers out alike
    file_descriptor fd;
    bool created = false;
    auto test = [&](filename& at) {
        fd = file_descriptor(OpenExisting(at, writable));
        if (fd || !writable) return static_cast<bool>(fd);
        // Only a file that does not exist is created: O_EXCL never replaces one that
        // exists but could not be opened.
        fd = file_descriptor(CreateNew(at));
        if (!fd) return false;
        const char mark = 'X';
        if (::write(fd.get(), &mark, 1) != 1 || ::lseek(fd.get(), 0, SEEK_SET) != 0) {
            fd.reset();
            return false;
        }
        created = true;
        return true;
    };
    handle = NoFileHandle;
    size = 0;
    if (TryFileOnPath(search, name, path_list, test)) {
        struct stat st {};
        if (!created && ::fstat(fd.get(), &st) == 0) size = ClampedSize(st.st_size);
        handle = AddHandle(fd.release());
    }
    if (handle != NoFileHandle) {
        result = 0;
        failed = false;
    } else {
        size = 0;
        result = -1;
        failed = true;
    }
}

void OpenDataFile(filename& name, bool writable, bool shared, std::int32_t& handle, bool& failed,
                  std::int32_t& size) {
    std::int32_t result = 0;
    OpenBinaryFile(name, {}, writable, shared, !writable, handle, size, result, failed);
    FileSearch.FileResult = result;
    FileSearch.FileCount = size;
}

void OpenDataFileNoCreate(filename& name, bool writable, std::int32_t& handle, bool& failed) {
    std::int32_t size = 0;
    OpenDataFile(name, writable, false, handle, failed, size);
}

void OpenExistingFile(filename& name, std::string_view path_list, std::int32_t& handle,
                      std::int32_t& result, bool& failed, std::int32_t& size) {
    OpenBinaryFile(name, path_list, false, false, true, handle, size, result, failed);
}

void CreateBinaryFile(filename& name, std::string_view path_list, bool erase_existing,
                      std::int32_t& handle, std::int32_t& result, bool& failed) {
    filename existing = name;
    if (FindFile(existing, path_list, false)) {
        // An existing file that stays (not to be erased, or not erasable) is never handed
        // out as a new one.
        if (!erase_existing || EraseFile(existing) != 0) {
            handle = NoFileHandle;
            result = -1;
            failed = true;
            return;
        }
    }
    std::int32_t size = 0;
    OpenBinaryFile(name, path_list, true, false, false, handle, size, result, failed);
}

std::int32_t CloseBinaryFile(std::int32_t handle) {
    if (HandleFd(handle) < 0) return -EBADF;
    FileSearch.open_files[static_cast<std::size_t>(handle) - 1].reset();
    return 0;
}

bool CommitFile(std::int32_t) {
    return false;
}

namespace {

// One platform transfer of count bytes; the two block calls differ only in the call made.
template <typename Transfer>
void TransferBlock(std::int32_t handle, std::int32_t count, bool has_buffer, bool strict,
                   std::int32_t& result, std::int32_t& moved, Transfer transfer) {
    moved = 0;
    int fd = HandleFd(handle);
    if (fd < 0) {
        result = -EBADF;
        return;
    }
    if (count < 0 || (count > 0 && !has_buffer)) {
        result = -1;
        return;
    }
    ssize_t n = 0;
    do {
        n = transfer(fd, static_cast<std::size_t>(count));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        result = ErrnoResult();
        return;
    }
    moved = static_cast<std::int32_t>(n);
    result = (moved < count && strict) ? -1 : 0;
}

}  // namespace

void WriteBlock(std::int32_t handle, std::int32_t count, const void* buffer, bool strict,
                std::int32_t& result, std::int32_t& moved) {
    TransferBlock(handle, count, buffer != nullptr, strict, result, moved,
                  [buffer](int fd, std::size_t n) { return ::write(fd, buffer, n); });
}

void ReadBlock(std::int32_t handle, std::int32_t count, void* buffer, bool strict,
               std::int32_t& result, std::int32_t& moved) {
    TransferBlock(handle, count, buffer != nullptr, strict, result, moved,
                  [buffer](int fd, std::size_t n) { return ::read(fd, buffer, n); });
}

std::int32_t SeekFile(std::int32_t handle, std::int64_t offset) {
    int fd = HandleFd(handle);
    if (fd < 0) return -EBADF;
    if (offset < 0 || offset > std::numeric_limits<off_t>::max()) return -EINVAL;
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? ErrnoResult() : 0;
}

namespace {

// Seeks to record n of the given size; 0 or the failure result.
std::int32_t SeekRecord(std::int32_t handle, std::int32_t n, std::int32_t size) {
    if (n < 1 || size < 0) return -1;
    return SeekFile(handle, static_cast<std::int64_t>(size) * (n - 1));
}

}  // namespace

void WriteRecordAt(std::int32_t handle, std::int32_t n, std::int32_t size, bool strict,
                   const void* buffer, std::int32_t& result, std::int32_t& moved) {
    moved = 0;
    result = SeekRecord(handle, n, size);
    if (result == 0) WriteBlock(handle, size, buffer, strict, result, moved);
}

void ReadRecordAt(std::int32_t handle, std::int32_t n, std::int32_t size, bool strict, void* buffer,
                  std::int32_t& result, std::int32_t& moved) {
    moved = 0;
    result = SeekRecord(handle, n, size);
    if (result == 0) ReadBlock(handle, size, buffer, strict, result, moved);
}

bool WriteRecordChecked(std::int32_t handle, std::int32_t n, std::uint16_t size,
                        const void* buffer) {
    WriteRecordAt(handle, n, size, true, buffer, FileSearch.FileResult, FileSearch.FileCount);
    return FileSearch.FileResult != 0;
}

bool ReadRecordChecked(std::int32_t handle, std::int32_t n, std::uint16_t size, void* buffer) {
    ReadRecordAt(handle, n, size, true, buffer, FileSearch.FileResult, FileSearch.FileCount);
    return FileSearch.FileResult != 0;
}

void WriteBytes(std::int32_t handle, std::uint16_t count, const void* buffer) {
    WriteBlock(handle, count, buffer, true, FileSearch.FileResult, FileSearch.FileCount);
}

void ReadBytes(std::int32_t handle, std::uint16_t count, void* buffer) {
    ReadBlock(handle, count, buffer, true, FileSearch.FileResult, FileSearch.FileCount);
}

void SeekFileChecked(std::int32_t handle, std::int64_t offset) {
    FileSearch.FileResult = SeekFile(handle, offset);
}

void CloseFileChecked(std::int32_t handle) {
    FileSearch.FileResult = CloseBinaryFile(handle);
}

void EraseFileChecked(const filename& name) {
    FileSearch.FileResult = EraseFile(name);
}

// ---------------------------------------------------------------- text files

namespace {

constexpr char TextLineEnd = '\n';

// Opens a stream on a descriptor it takes over.
bool AttachStream(text_file& file, int fd, const char* mode) {
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        ::close(fd);
        return false;
    }
    file.stream.reset(stream);
    return true;
}

// Opens a replacement for the file at path, written beside it with the mode given: unnamed
// where the file system allows, otherwise under a hidden name; CloseTextFile renames it over
// the file.
bool OpenReplacement(text_file& file, const std::string& path, mode_t mode) {
    const int unnamed_fd = OpenUnnamedBeside(path, mode);
    if (unnamed_fd >= 0) {
        if (!AttachStream(file, unnamed_fd, "w")) return false;
        file.path = path;
        file.unnamed = true;
        file.writing = true;
        return true;
    }
    std::string temp;
    const int temp_fd = OpenHiddenBeside(path, temp);
    if (temp_fd < 0) return false;
    ::fchmod(temp_fd, mode);
    if (!AttachStream(file, temp_fd, "w")) {
        ::unlink(temp.c_str());
        return false;
    }
    file.path = path;
    file.temp_path = temp;
    file.writing = true;
    return true;
}

// Opens the file at the place for writing from its start: a file that does not exist is
// created; an existing one gets a replacement beside it, renamed over it at close.
bool OpenForRewrite(text_file& file, const filename& at) {
    file_descriptor existing(OpenExisting(at, true));
    if (!existing) {
        std::string path;
        int fd = CreateNew(at, &path);
        if (fd < 0 || !AttachStream(file, fd, "w")) return false;
        file.path = path;
        file.writing = true;
        file.created = true;
        return true;
    }
    struct stat st {};
    bool known = ::fstat(existing.get(), &st) == 0;
    existing.reset();
    if (!known) return false;
    return OpenReplacement(file, ExistingPath(at), st.st_mode & 07777);
}

// Opens a replacement for the file at the place whether or not one is there, taking neither
// the file nor its name while it is written. A file there that may not be written stays.
bool OpenForReplace(text_file& file, const filename& at) {
    if (HasDrive(at) || at.name.empty()) return false;
    const std::string existing = ExistingPath(at);
    struct stat st {};
    if (::stat(existing.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::access(existing.c_str(), W_OK) != 0) return false;
        return OpenReplacement(file, existing, st.st_mode & 07777);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (!OpenReplacement(file, NewPath(at), 0666 & ~mask)) return false;
    file.created = true;
    return true;
}

std::int32_t Written(text_file& file, bool ok) {
    if (!ok) file.failed = true;
    return ok ? 0 : -1;
}

}  // namespace

text_file::~text_file() {
    CloseTextFile(*this);
}

std::int32_t ResetTextFile(text_file& file, filename& name, std::string_view path_list) {
    CloseTextFile(file);
    auto test = [&file](filename& at) {
        int fd = OpenExisting(at, false);
        if (fd < 0 || !AttachStream(file, fd, "r")) return false;
        file.path = ExistingPath(at);
        return true;
    };
    return TryFileOnPath(true, name, path_list, test) ? 0 : -1;
}

std::int32_t ReopenTextFile(text_file& file, filename& name, std::string_view path_list) {
    return ResetTextFile(file, name, path_list);
}

std::int32_t RewriteTextFile(text_file& file, filename& name, std::string_view path_list) {
    CloseTextFile(file);
    auto test = [&file](filename& at) { return OpenForRewrite(file, at); };
    return TryFileOnPath(false, name, path_list, test) ? 0 : -1;
}

std::int32_t ReplaceTextFile(text_file& file, filename& name) {
    CloseTextFile(file);
    auto test = [&file](filename& at) { return OpenForReplace(file, at); };
    return TryFileOnPath(false, name, {}, test) ? 0 : -1;
}

std::int32_t OpenTextOutput(bool append, text_file& file, filename& name,
                            std::string_view path_list) {
    CloseTextFile(file);
    auto test = [&](filename& at) {
        if (append) {
            int fd = OpenExisting(at, true);
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) != 0) {
                    ::close(fd);
                    return false;
                }
                if (!AttachStream(file, fd, "a")) return false;
                file.path = ExistingPath(at);
                file.writing = true;
                file.appended_from = st.st_size;
                return true;
            }
        }
        return OpenForRewrite(file, at);
    };
    return TryFileOnPath(false, name, path_list, test) ? 0 : -1;
}

std::int32_t WriteTextString(text_file& file, std::string_view text) {
    if (!file.stream || !file.writing) return -1;
    bool ok = std::fwrite(text.data(), 1, text.size(), file.stream.get()) == text.size();
    return Written(file, ok && std::fflush(file.stream.get()) == 0);
}

std::int32_t WriteTextChar(text_file& file, char c) {
    return WriteTextString(file, std::string_view(&c, 1));
}

std::int32_t WriteTextLine(text_file& file, std::string_view text) {
    std::string line(text);
    line += TextLineEnd;
    return WriteTextString(file, line);
}

std::int32_t CloseTextFile(text_file& file) {
    if (!file.stream) return 0;
    bool ok = !file.failed;
    if (file.writing) {
        ok = std::fflush(file.stream.get()) == 0 && ok;
        if (!file.temp_path.empty() || file.unnamed)
            ok = ::fsync(::fileno(file.stream.get())) == 0 && ok;
    }
    if (file.unnamed && ok) {
        // Named only now that it is whole, under a fresh hidden name renamed over the file.
        file.temp_path = LinkUnnamedBeside(::fileno(file.stream.get()), file.path);
        ok = !file.temp_path.empty();
    }
    file.unnamed = false;
    ok = std::fclose(file.stream.release()) == 0 && ok;
    if (!file.temp_path.empty()) {
        if (ok) ok = std::rename(file.temp_path.c_str(), file.path.c_str()) == 0;
        if (!ok) ::unlink(file.temp_path.c_str());
    }
    file.path.clear();
    file.temp_path.clear();
    file.writing = false;
    file.failed = false;
    file.created = false;
    file.appended_from = -1;
    return ok ? 0 : -1;
}

void AbandonTextFile(text_file& file) {
    if (!file.stream) return;
    if (file.appended_from >= 0) {
        // The file as it was before the lines this writer added.
        // Nothing more can be done when the cut fails: the added lines stay.
        std::fflush(file.stream.get());
        if (::ftruncate(::fileno(file.stream.get()), static_cast<off_t>(file.appended_from)) != 0)
            file.failed = true;
    }
    std::fclose(file.stream.release());
    file.unnamed = false;
    if (!file.temp_path.empty()) {
        ::unlink(file.temp_path.c_str());
    } else if (file.writing && file.created) {
        ::unlink(file.path.c_str());
    }
    file.path.clear();
    file.temp_path.clear();
    file.writing = false;
    file.failed = false;
    file.created = false;
    file.appended_from = -1;
}

bool ReadTextLine(text_file& file, std::string& line) {
    line.clear();
    if (!file.stream || file.writing) return false;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file.stream.get())) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void OpenTextRead(text_file& file, filename& name) {
    FileSearch.FileResult = ResetTextFile(file, name, {});
}

void ReopenTextRead(text_file& file, filename& name) {
    FileSearch.FileResult = ReopenTextFile(file, name, {});
}

void OpenTextWrite(text_file& file, filename& name) {
    FileSearch.FileResult = RewriteTextFile(file, name, {});
}

}  // namespace quorin
