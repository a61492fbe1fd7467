// The class registry: trusted reading and whole-file writing of classes.ini, the libraries
// loaded once and kept, this program's own classes and its running objects.
#include "platform/com/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/profile/profile.h"

namespace quorin::com {

namespace {

constexpr const char* Section = "Classes";
constexpr std::size_t MaxRegistryBytes = 1 << 20;

// Folds ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale. ProgIDs, keys and section names are compared in this form, both in the files and
// among local classes and running objects.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Why a file or library is not trusted, or empty when it is: it must be a regular file of this
// user (a library may also be root's) that no one else can write.
std::string Distrust(const struct stat& st, bool root_may_own) {
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_uid != geteuid() && !(root_may_own && st.st_uid == 0))
        return "belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "is writable by other users";
    return {};
}

// Absent is kept apart from Untrusted because the callers go different ways: a missing file is
// passed over without a word in Resolve and starts an empty one in ChangeRegistry, while an
// Untrusted one adds its reason to the message or stops the change.
enum class FileState { Absent, Read, Untrusted };

// Reads a registry file through one descriptor that was checked, never through a link.
FileState ReadTrusted(const std::string& path, std::string& content, std::string& why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return FileState::Absent;
        why = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return FileState::Untrusted;
    }
    struct stat st {};
    FileState state = FileState::Read;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        state = FileState::Untrusted;
    } else if (why = Distrust(st, false); !why.empty()) {
        state = FileState::Untrusted;
    } else if (static_cast<std::size_t>(st.st_size) > MaxRegistryBytes) {
        why = "is too large";
        state = FileState::Untrusted;
    } else {
        content.clear();
        char buf[8192];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0 && content.size() <= MaxRegistryBytes)
            content.append(buf, static_cast<std::size_t>(n));
        if (n < 0) {
            why = std::strerror(errno);
            state = FileState::Untrusted;
        }
    }
    close(fd);
    return state;
}

// Splits at newlines and drops one carriage return before each, and a newline at the very end adds
// no empty line. WriteWhole puts a plain newline after each line, so a file with CRLF endings
// loses them when it is changed.
std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Blanks around the line and inside the brackets do not count: "[ classes ]" gives CLASSES.
// Callers compare the name with Upper(Section), so it is stored in upper case; a null name asks
// only whether the line is a header.
bool IsSectionLine(std::string_view line, std::string* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    if (name) *name = Upper(Trim(line.substr(1, line.size() - 2)));
    return true;
}

// The value of `key` in [Classes]; nullopt when absent.
std::optional<std::string> FindValue(const std::vector<std::string>& lines,
                                     const std::string& key) {
    // Lines count only after a [Classes] header and until the next header, and the section may
    // appear more than once. The first match wins, and the split is at the first equals sign: "A =
    // b=c" has the key A and the value "b=c".
    bool inside = false;
    const std::string wanted = Upper(key);
    for (const std::string& line : lines) {
        std::string name;
        if (IsSectionLine(line, &name)) {
            inside = name == Upper(Section);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (inside && eq != std::string::npos &&
            Upper(Trim(std::string_view(line).substr(0, eq))) == wanted)
            return std::string(Trim(std::string_view(line).substr(eq + 1)));
    }
    return std::nullopt;
}

// Sets (value non-null) or removes `key` in [Classes], making the section when missing.
void SetValue(std::vector<std::string>& lines, const std::string& key, const std::string* value) {
    const std::string wanted = Upper(key);
    bool inside = false;
    // Where a new key goes: the index of the header that ends [Classes], or the end of the list
    // when no header follows. For the lines [Classes], A=1, an empty one and [Other], it becomes
    // 3; the loop after the search steps back over the empty line to 2, so the key lands right
    // below A=1.
    std::size_t section_end = lines.size();
    bool have_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (IsSectionLine(lines[i], &name)) {
            if (inside) section_end = i;
            inside = name == Upper(Section);
            if (inside) {
                have_section = true;
                section_end = lines.size();
            }
            continue;
        }
        const std::size_t eq = lines[i].find('=');
        if (inside && eq != std::string::npos &&
            Upper(Trim(std::string_view(lines[i]).substr(0, eq))) == wanted) {
            // An existing line is replaced in place, keeping its position and taking the caller's
            // spelling of the key. Returning at once matters after the erase, since later indexes
            // and section_end no longer fit the list.
            if (value)
                lines[i] = key + "=" + *value;
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    if (!value) return;
    if (!have_section) {
        lines.push_back("[" + std::string(Section) + "]");
        section_end = lines.size();
    }
    while (section_end > 0 && Trim(lines[section_end - 1]).empty() && section_end < lines.size())
        --section_end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), key + "=" + *value);
}

// Replaces the file whole through a temporary file beside it, owner-only.
bool WriteWhole(const std::string& path, const std::vector<std::string>& lines, std::string& why) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // The temporary file has to be in the same folder, because rename replaces a file in one step
    // only within a file system. mkstemp writes the chosen name into its argument, hence the
    // mutable, null-terminated copy.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        why = std::string("cannot write beside it: ") + std::strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The data is forced to disk before the rename, so that after a crash the path does not lead
    // to a file whose content never arrived. The message is built before close, which could change
    // errno.
    ok = ok && fsync(fd) == 0;
    if (!ok) why = std::string("cannot write: ") + std::strerror(errno);
    // close stands first in the condition so that it runs after a failure too. The rename comes
    // last: until it succeeds the old file is untouched, and on failure only the temporary one is
    // removed.
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) != 0) {
        why = std::string("cannot replace: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) unlink(name.data());
    return ok;
}

struct Library {
    void* handle = nullptr;
    ComCreateObjectFunction create = nullptr;
};

// One lock guards all the members. Factories and the entry points found with dlsym are called
// after it has been released, since they may come back into the registry and std::mutex cannot be
// taken twice by one thread.
struct RegistryState {
    std::mutex lock;
    std::map<std::string, Factory> local;      // by upper-case ProgID
    std::map<std::string, Library> libraries;  // by path; never unloaded
    // The file each library we loaded was checked as, by its loader record: the loader knows
    // it only by the descriptor's name, which means nothing once the descriptor is closed.
    std::map<const void*, std::string> checked_paths;
    // The descriptor names given to the loader, and the file (device, inode) each one loaded.
    std::map<std::string, std::pair<dev_t, ino_t>> descriptor_names;
    struct Running {
        std::string prog_id;  // upper case
        DispatchPtr object;
    };
    std::map<std::int32_t, Running> running;
    std::int32_t next_cookie = 1;
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

// The order is the search order, and the front is also the file that registrations are written to.
// The environment is read on each call, so a changed QUORIN_CLASSES takes effect at once; an empty
// one counts as unset, and a path equal to the user's file is not listed twice.
std::vector<std::string> RegistryFiles() {
    std::vector<std::string> files;
    if (const char* first = std::getenv("QUORIN_CLASSES"); first && *first)
        files.emplace_back(first);
    const std::string user = platform::ProfilePath("classes.ini");
    if (files.empty() || files.front() != user) files.push_back(user);
    return files;
}

CallResult CannotCreate(Hresult result, std::string_view prog_id, const std::string& reason) {
    return CallResult::Fail(result, "Cannot create '" + std::string(prog_id) + "': " + reason,
                            std::string(prog_id));
}

// The registered value of a ProgID, following version-independent ProgIDs.
CallResult Resolve(std::string_view prog_id, std::string& library, std::string& class_name) {
    std::string wanted(prog_id);
    std::string ignored;
    // Each hop is one lookup. Quorin.TestCounter may give Quorin.TestCounter.1, which has no bar
    // and becomes the next name; that gives "/path/server.so|Counter" and ends the search on the
    // second hop. Four lookups allow three redirections, and entries that point at each other run
    // out here.
    for (int hop = 0; hop < 4; ++hop) {
        std::optional<std::string> value;
        for (const std::string& file : RegistryFiles()) {
            std::string content, why;
            const FileState state = ReadTrusted(file, content, why);
            if (state == FileState::Untrusted) {
                ignored += " (registry " + file + " ignored: it " + why + ")";
                continue;
            }
            if (state == FileState::Read && (value = FindValue(Lines(content), wanted))) break;
        }
        if (!value)
            return CannotCreate(hr::ClassString, prog_id,
                                "no class is registered as '" + wanted + "'" + ignored);
        // The last bar separates the two parts, so a library path may contain a bar but a class
        // name cannot.
        const std::size_t bar = value->rfind('|');
        if (bar == std::string::npos) {
            wanted = *value;
            continue;
        }
        library = std::string(Trim(std::string_view(*value).substr(0, bar)));
        class_name = std::string(Trim(std::string_view(*value).substr(bar + 1)));
        return CallResult::Value(Variant());
    }
    return CannotCreate(hr::ClassString, prog_id, "its version-independent entries loop");
}

// A library file opened once and checked through that descriptor; loading goes through the
// same descriptor, so the file that is loaded is the file that was checked, whatever happens
// to the path in between.
class CheckedLibrary {
  public:
    CheckedLibrary() = default;
    CheckedLibrary(const CheckedLibrary&) = delete;
    CheckedLibrary& operator=(const CheckedLibrary&) = delete;
    ~CheckedLibrary() {
        if (fd_ >= 0) close(fd_);
    }

    // False with the reason, in the words "library PATH ..." or a system error.
    bool Open(const std::string& path, std::string& why) {
        // Non-blocking, so that a FIFO put at the path cannot hold the open.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            why = "library " + path + ": " + std::strerror(errno);
            return false;
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0) {
            why = "library " + path + ": " + std::strerror(errno);
            return false;
        }
        if (const std::string distrust = Distrust(st, true); !distrust.empty()) {
            why = "library " + path + " " + distrust;
            return false;
        }
        file_ = {st.st_dev, st.st_ino};
        return true;
    }

    // dlopen of the open file; null with the loader's reason. The caller holds the registry's
    // lock. The loader takes a name it has loaded before for the library it loaded then,
    // without opening anything, and descriptor numbers come back: a name that loaded another
    // file is spelled anew.
    void* Load(std::string& why) {
        auto& names = State().descriptor_names;
        std::string self = "/proc/self/fd/" + std::to_string(fd_);
        // Say descriptor 7 loaded one file and was closed, and 7 now stands for another.
        // /proc/self/fd/7 is recorded for the first, so the name becomes /proc/self/fd/./7, and
        // /proc/self/fd/././7 if that too is recorded for a different file. They all lead to the
        // open descriptor; a name recorded for this same file is used as it is.
        for (auto it = names.find(self); it != names.end() && it->second != file_;
             it = names.find(self))
            self.insert(self.rfind('/') + 1, "./");
        dlerror();
        // RTLD_NOW makes an unresolved function fail here instead of at a later call. RTLD_LOCAL
        // keeps a library's symbols out of the lookups of the others, as server libraries export
        // the same names.
        void* handle = dlopen(self.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            why = std::string("cannot load library: ") + (e ? e : self.c_str());
            return nullptr;
        }
        names.emplace(self, file_);
        char resolved[PATH_MAX];
        link_map* record = nullptr;
        // The path has to be read while the descriptor is open, as the name leads nowhere
        // afterwards. The record's address is what RegisterServerClasses later finds from an
        // address in the library; emplace keeps the path noted first if the library was loaded
        // before.
        if (realpath(self.c_str(), resolved) && dlinfo(handle, RTLD_DI_LINKMAP, &record) == 0 &&
            record)
            State().checked_paths.emplace(record, resolved);
        return handle;
    }

  private:
    int fd_ = -1;
    std::pair<dev_t, ino_t> file_{};
};

// The library of `path`, loaded and checked on first use.
CallResult LoadLibrary(std::string_view prog_id, const std::string& path, Library*& out) {
    if (path.empty() || path.front() != '/')
        return CannotCreate(hr::DllNotFound, prog_id,
                            "library path '" + path + "' is not absolute");
    RegistryState& s = State();
    std::lock_guard guard(s.lock);
    // The key is the path as spelled, so two spellings of one file get two entries. The pointer
    // handed out stays valid after the lock is released, because std::map does not move its
    // elements and nothing is erased from libraries.
    auto it = s.libraries.find(path);
    if (it == s.libraries.end()) {
        CheckedLibrary file;
        std::string why;
        if (!file.Open(path, why)) return CannotCreate(hr::DllNotFound, prog_id, why);
        void* handle = file.Load(why);
        if (!handle) return CannotCreate(hr::DllNotFound, prog_id, why);
        Library lib;
        lib.handle = handle;
        lib.create = reinterpret_cast<ComCreateObjectFunction>(dlsym(handle, "ComCreateObject"));
        it = s.libraries.emplace(path, lib).first;
    }
    if (!it->second.create)
        return CannotCreate(hr::ClassNotRegistered, prog_id,
                            "library " + path + " has no ComCreateObject");
    out = &it->second;
    return CallResult::Value(Variant());
}

Hresult Fail(std::string* error, Hresult result, const std::string& why) {
    if (error) *error = why;
    return result;
}

// Applies `change` to the registration file's lines and writes it whole.
template <typename Change>
Hresult ChangeRegistry(Change change, std::string* error) {
    const std::string path = ClassesFilePath();
    std::string content, why;
    const FileState state = ReadTrusted(path, content, why);
    if (state == FileState::Untrusted)
        return Fail(error, hr::Fail, "registry " + path + " not changed: it " + why);
    std::vector<std::string> lines =
        state == FileState::Read ? Lines(content) : std::vector<std::string>{};
    change(lines);
    if (!WriteWhole(path, lines, why)) return Fail(error, hr::Fail, "registry " + path + " " + why);
    return hr::Ok;
}

}  // namespace

std::string ClassesFilePath() {
    return RegistryFiles().front();
}

CallResult CreateObject(std::string_view prog_id) {
    if (prog_id.empty()) return CannotCreate(hr::ClassString, prog_id, "no ProgID given");
    {
        RegistryState& s = State();
        Factory factory;
        {
            // A copy is taken so that the class can be unregistered or replaced while its factory
            // runs.
            std::lock_guard guard(s.lock);
            const auto it = s.local.find(Upper(prog_id));
            if (it != s.local.end()) factory = it->second;
        }
        if (factory) {
            CallResult r;
            try {
                r = factory();
            } catch (const std::exception& e) {
                return CannotCreate(hr::ClassNotRegistered, prog_id,
                                    std::string("its factory failed: ") + e.what());
            }
            // A factory has to return an actual object: success with another type or with a null
            // object is reported as a failure too. Its own error number is dropped for the
            // registry's, but its description is kept.
            if (!r.ok() || r.value.type() != VarType::Object || !r.value.object())
                return CannotCreate(
                    hr::ClassNotRegistered, prog_id,
                    "its factory failed" +
                        (r.description.empty() ? std::string() : ": " + r.description));
            return r;
        }
    }
    std::string library, class_name;
    if (CallResult r = Resolve(prog_id, library, class_name); !r.ok()) return r;
    Library* lib = nullptr;
    if (CallResult r = LoadLibrary(prog_id, library, lib); !r.ok()) return r;
    DispatchPtr object;
    int result = 0;
    try {
        result = lib->create(class_name.c_str(), &object);
    } catch (...) {
        result = hr::Fail;
    }
    // A zero result without an object counts as a failure as well. The code is printed as eight
    // hex digits, so -1 reads FFFFFFFF.
    if (result != 0 || !object) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
        return CannotCreate(hr::ClassNotRegistered, prog_id,
                            "the factory of class '" + class_name + "' failed (" + code + ")");
    }
    return CallResult::Value(Variant::Object(std::move(object)));
}

void RegisterLocalClass(const std::string& prog_id, Factory factory) {
    std::lock_guard guard(State().lock);
    State().local[Upper(prog_id)] = std::move(factory);
}

void UnregisterLocalClass(const std::string& prog_id) {
    std::lock_guard guard(State().lock);
    State().local.erase(Upper(prog_id));
}

std::int32_t RegisterActiveObject(const std::string& prog_id, DispatchPtr object) {
    RegistryState& s = State();
    std::lock_guard guard(s.lock);
    const std::int32_t cookie = s.next_cookie++;
    if (s.next_cookie == INT32_MAX) s.next_cookie = 1;
    s.running[cookie] = {Upper(prog_id), std::move(object)};
    return cookie;
}

void RevokeActiveObject(std::int32_t cookie) {
    std::lock_guard guard(State().lock);
    State().running.erase(cookie);
}

CallResult GetObject(std::string_view prog_id) {
    RegistryState& s = State();
    std::lock_guard guard(s.lock);
    const std::string key = Upper(prog_id);
    // The map is ordered by cookie, so the walk from the back meets the highest first: with the
    // same ProgID under cookies 1 and 2, the object of 2 is returned.
    for (auto it = s.running.rbegin(); it != s.running.rend(); ++it)
        if (it->second.prog_id == key) return CallResult::Value(Variant::Object(it->second.object));
    return CallResult::Fail(hr::Unavailable, "No running object '" + std::string(prog_id) + "'",
                            std::string(prog_id));
}

Hresult RegisterServerClasses(const void* address_in_library, std::span<const ServerClass> classes,
                              std::string* error) {
    Dl_info info{};
    link_map* record = nullptr;
    // dladdr1 gives the loader's record of the library that holds the address, the same pointer
    // under which Load stored the checked path. The name in info may be a /proc/self/fd one, which
    // would mean nothing in the registry file.
    if (!dladdr1(address_in_library, &info, reinterpret_cast<void**>(&record), RTLD_DL_LINKMAP) ||
        !info.dli_fname)
        return Fail(error, hr::Fail, "the library's path is not known");
    std::string path;
    {
        RegistryState& s = State();
        std::lock_guard guard(s.lock);
        if (const auto it = s.checked_paths.find(record); it != s.checked_paths.end())
            path = it->second;
    }
    // Reached for a library that Load did not bring in, such as one linked into the program; there
    // the loader's own name is resolved to a full path.
    if (path.empty()) {
        char resolved[PATH_MAX];
        if (!realpath(info.dli_fname, resolved))
            return Fail(error, hr::Fail,
                        std::string("the library's path is not known: ") + info.dli_fname);
        path = resolved;
    }
    // The whole list is checked before the file is read, so one bad class does not leave the
    // others registered.
    for (const ServerClass& c : classes)
        if (!c.prog_id || !*c.prog_id || !c.class_name || !*c.class_name)
            return Fail(error, hr::InvalidArg, "a class without a ProgID or name");
    return ChangeRegistry(
        [&](std::vector<std::string>& lines) {
            // A class gets up to two lines. With the names of the test server these are
            // Quorin.TestCounter.1=PATH|Counter and Quorin.TestCounter=Quorin.TestCounter.1; the
            // second has no bar, which is how Resolve knows it as a redirection.
            for (const ServerClass& c : classes) {
                const std::string value = path + "|" + c.class_name;
                SetValue(lines, c.prog_id, &value);
                if (c.version_independent && *c.version_independent) {
                    const std::string current = c.prog_id;
                    SetValue(lines, c.version_independent, &current);
                }
            }
        },
        error);
}

Hresult UnregisterServerClasses(std::span<const ServerClass> classes, std::string* error) {
    return ChangeRegistry(
        [&](std::vector<std::string>& lines) {
            for (const ServerClass& c : classes) {
                SetValue(lines, c.prog_id, nullptr);
                if (c.version_independent && *c.version_independent)
                    SetValue(lines, c.version_independent, nullptr);
            }
        },
        error);
}

Hresult RegisterServerLibrary(const std::string& path, bool unregister, std::string* error) {
    if (path.empty() || path.front() != '/')
        return Fail(error, hr::DllNotFound, "library path '" + path + "' is not absolute");
    CheckedLibrary file;
    std::string why;
    if (!file.Open(path, why)) return Fail(error, hr::DllNotFound, why);
    void* handle = nullptr;
    {
        // The lock ends before the entry point is called, because a DllRegisterServer that calls
        // RegisterServerClasses takes it again.
        std::lock_guard guard(State().lock);
        handle = file.Load(why);
    }
    if (!handle) return Fail(error, hr::DllNotFound, why);
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<ComRegisterFunction>(dlsym(handle, entry));
    if (!fn) return Fail(error, hr::ClassNotRegistered, "library " + path + " has no " + entry);
    const int result = fn();
    if (result != 0) return Fail(error, result, std::string(entry) + " of " + path + " failed");
    return hr::Ok;
}

}  // namespace quorin::com
