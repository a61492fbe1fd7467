// The web message client's routines; see client_routines.h.
#include "utils/webpost/client_routines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/profile/profile.h"

namespace quorin::utils {

namespace {

// Stores client settings in a profile section, handles bounded text, and encodes, checksums,
// measures, reads, writes and erases files. The file routines that take a folder and a name join
// them into one path, refuse it when too long, and report failure through a result code and an
// error text. Loading a whole file and checksumming a file both go through the partial loader,
// which hands over its buffer only after a full read. Checksum and encoder share one range helper
// that confines 1-based positions to the data, so they need no bounds checks of their own.
constexpr const char* Section = "ZLQCLI";
// The longest path the measuring routine builds, and the one the others build; a longer one is
// refused rather than cut, since a cut path names another file.
constexpr std::size_t LongPathLimit = 999;
constexpr std::size_t ShortPathLimit = 99;
constexpr std::int32_t ChecksumModulus = 1000000;

bool Put(const char* key, const std::string& value) {
    return platform::WritePrivateProfileString(Section, key, value.c_str(), ClientSettingsFile);
}

// `field` counts characters without the NUL, hence the extra byte in the buffer. The string
// returned ends at the first NUL.
std::string Get(const char* key, std::size_t field = 1024) {
    std::vector<char> buffer(field + 1, '\0');
    platform::GetPrivateProfileString(Section, key, "", buffer.data(),
                                      static_cast<int>(buffer.size()), ClientSettingsFile);
    return buffer.data();
}

std::string LengthError(const std::string& path, std::int64_t length) {
    return "Length of file " + path + " is " + std::to_string(length);
}

std::string PositionError(const std::string& path, std::int64_t reached) {
    return "Error positioning file " + path + " to " + std::to_string(reached);
}

// folder/name; design rule: "\" and "/" both separate.
std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name alone, so a relative name is then resolved against the
    // current directory.
    std::string path = folder.empty() ? name : folder + "/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Takes an unsigned char because std::isalnum is undefined for negative values. The length count
// and the encoder both rely on this test, so a change here keeps them in step.
bool Plain(unsigned char c) {
    return std::isalnum(c) != 0 || c == '.' || c == ' ';
}

// The part of [first, first+count) (from 1) that lies inside the data.
std::span<const char> Range(std::span<const char> data, std::int64_t first, std::int64_t count) {
    // Both ends are clamped, and the end is never below the begin, so the subspan is always valid.
    // With 10 bytes, first 8 and count 5 give begin 7 and end 10, three bytes; first -1 and count
    // 4 give begin 0 and end 2, since the positions before the data use up part of the count.
    const std::int64_t begin = std::clamp<std::int64_t>(first - 1, 0, std::ssize(data));
    const std::int64_t end = std::clamp<std::int64_t>(first - 1 + std::max<std::int64_t>(count, 0),
                                                      begin, std::ssize(data));
    return data.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Owns a file descriptor and closes it on every way out of a routine, so the early error returns
// need no cleanup. A negative value stands for a failed open and is not closed. Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

// ---- settings

bool WriteClientSettings(const std::string& user, const std::string& password,
                         const std::string& web_location) {
    Put("USERID", user);
    Put("PASSWORD", password);
    return Put("WEBLOCATION", web_location);
}

bool WriteClientSettingsEx(const std::string& user, const std::string& password,
                           const std::string& web_location, std::int32_t max_file_bytes,
                           const std::string& directory) {
    WriteClientSettings(user, password, web_location);
    Put("MAXFILEBYTES", std::to_string(max_file_bytes));
    return Put("DIRECTORY", directory);
}

bool WriteFtpSettings(const ftp_settings& settings) {
    Put("FTPSERVERNAME", settings.server);
    Put("FTPUSERID", settings.user);
    Put("FTPPASSWORD", settings.password);
    Put("FTPHOSTDIR", settings.host_dir);
    return Put("LOCALDIR", settings.local_dir);
}

client_settings ReadClientSettings() {
    client_settings settings;
    settings.user = Get("USERID");
    settings.password = Get("PASSWORD");
    settings.web_location = Get("WEBLOCATION");
    // The size is read through a field of nine characters, its NUL included.
    const std::string size = Get("MAXFILEBYTES", 8);
    // Eight characters hold at most 99,999,999, so the narrowing to 32 bits cannot overflow. Text
    // that does not start with a number gives 0.
    settings.max_file_bytes = static_cast<std::int32_t>(std::strtol(size.c_str(), nullptr, 10));
    settings.directory = Get("DIRECTORY");
    return settings;
}

ftp_settings ReadFtpSettings() {
    // The values fill the fields by position, so this order must match the declaration of
    // ftp_settings.
    return {Get("FTPSERVERNAME"), Get("FTPUSERID"), Get("FTPPASSWORD"), Get("FTPHOSTDIR"),
            Get("LOCALDIR")};
}

// ---- text routines

void CopyText(std::span<char> destination, const char* source) {
    if (destination.empty()) return;
    if (source == nullptr) source = "";
    CopyBytes(destination, source, std::strlen(source));
}

void CopyBytes(std::span<char> destination, const char* source, std::size_t count) {
    // Without this check size() - 1 would wrap round to a huge limit and there would be no room
    // for the NUL.
    if (destination.empty()) return;
    const std::size_t n = std::min(count, destination.size() - 1);
    if (n > 0) std::memcpy(destination.data(), source, n);
    destination[n] = '\0';
}

void AppendText(std::span<char> destination, const char* source) {
    if (destination.empty()) return;
    // The search stops one short of the end, so a destination without a NUL still leaves one byte,
    // which then receives the terminator. An 8-byte buffer holding "abc" leaves a span of 5, room
    // for four more characters.
    const std::size_t used = ::strnlen(destination.data(), destination.size() - 1);
    CopyText(destination.subspan(used), source);
}

void TrimLeft(std::string& text) {
    // For a text of blanks only the search gives npos, which min turns into the full size, so
    // everything is erased.
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
}

void TrimRight(std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimText(std::string& text) {
    TrimRight(text);
    TrimLeft(text);
}

int FindText(const std::string& text, const std::string& pattern) {
    const std::size_t at = text.find(pattern);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int FindChar(const char* text, int start, char character) {
    if (text == nullptr || start < 0) return -1;
    // The length bounds the scan, so a start beyond the end gives -1 without reading past the
    // text.
    const std::size_t length = std::strlen(text);
    for (std::size_t i = static_cast<std::size_t>(start); i < length; ++i)
        if (text[i] == character) return static_cast<int>(i);
    return -1;
}

int CopyRange(std::span<char> destination, const std::string& source, int from, int to) {
    if (from < 0 || to < from || static_cast<std::size_t>(to) >= source.size()) return 0;
    const auto n = static_cast<std::size_t>(to - from + 1);
    // Equality is refused too, because the NUL needs a byte: positions 2 to 4 are three characters
    // and need a buffer of four.
    if (n >= destination.size()) return 0;
    CopyBytes(destination, source.data() + from, n);
    return 1;
}

// The result can be passed back as the next `from` to walk a long text in pieces. From "abcdef"
// with from 1, to 9 and a 4-byte buffer, last becomes 5, five characters are wanted, three are
// copied and the result is 4. A start equal to the source's length copies an empty text; a start
// outside the source leaves the destination untouched.
int CopyRangeCut(std::span<char> destination, const std::string& source, int from, int to) {
    if (destination.empty() || from < 0 || static_cast<std::size_t>(from) > source.size())
        return from;
    const int last = std::min(to, static_cast<int>(source.size()) - 1);
    const std::size_t wanted = last < from ? 0 : static_cast<std::size_t>(last - from + 1);
    const std::size_t n = std::min(wanted, destination.size() - 1);
    CopyBytes(destination, source.data() + from, n);
    return from + static_cast<int>(n);
}

void SplitAt(const std::string& text, std::string& before, char character, std::string& after) {
    const std::size_t at = text.find(character);
    // `text` is read again for the second part, so `before` must not be the same string as `text`.
    before = text.substr(0, at);
    after = at == std::string::npos ? std::string() : text.substr(at + 1);
}

int SplitAtBounded(const std::string& text, std::span<char> before, char character,
                   std::span<char> after) {
    std::string head, tail;
    SplitAt(text, head, character, tail);
    CopyText(before, head.c_str());
    CopyText(after, tail.c_str());
    // The comparison is strict to leave room for each NUL. When a part does not fit, its cut form
    // has already been copied.
    return head.size() < before.size() && tail.size() < after.size() ? 1 : 0;
}

void CutAtBlank(std::string& text) {
    // Without a blank, min limits npos to the size and nothing is erased; a leading blank empties
    // the text.
    text.erase(std::min(text.size(), text.find(' ')));
}

void DropTrailingSlash(std::string& text) {
    // Removes one separator at most: "a//" becomes "a/", and "/" alone becomes empty.
    if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
}

void ToUpper(std::string& text) {
    // Only ASCII letters change, whatever the locale, so the bytes of multibyte characters pass
    // through intact.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void ToLower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void Capitalise(std::string& text) {
    // Lowering first makes the rest of the text uniform: "hELLO wORLD" becomes "Hello world".
    ToLower(text);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

// ---- key tags, checksums and entities

int ExtractKeyValue(const std::string& text, const std::string& key, std::string& value,
                    int value_size, std::string& error) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        error = "Cannot find key '" + key + "' in buffer '" + text + "'";
        return 0;
    }
    const std::size_t start = at + key.size();
    const std::size_t end = text.find('>', start);
    if (end == std::string::npos) {
        error = "Cannot find terminating '>' for key '" + key + "' in buffer '" + text + "'";
        return 0;
    }
    const std::string found = text.substr(start, end - start);
    // The size is checked before trimming, so surrounding blanks count: " Ann " needs a value_size
    // of at least 6 although "Ann" is stored. On each failure `value` keeps its former content.
    if (static_cast<std::int64_t>(found.size()) >= value_size) {
        error = "Buffer too small: needed " + std::to_string(found.size()) + ", available " +
                std::to_string(value_size);
        return 0;
    }
    value = found;
    TrimText(value);
    return 1;
}

std::int32_t PartChecksum(std::span<const char> data, int first, int count) {
    std::int32_t sum = 0;
    for (const char byte : Range(data, first, count)) {
        const auto bits = static_cast<std::uint32_t>(sum);
        // Rotated in unsigned form so that bit 31, set when the sum is negative, comes back as bit
        // 0: -3 becomes -5 before the byte is added. For "abc" the sum runs 97, 194 + 98 = 292,
        // 584 + 99 = 683.
        const std::uint32_t rotated = (bits << 1) | (bits >> 31);
        // The addition wraps at 32 bits, as the sum's own width does.
        const auto added = static_cast<std::int32_t>(
            rotated +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte))));
        sum = added % ChecksumModulus;
    }
    return sum;
}

std::int32_t EncodedLength(std::span<const char> data, int first, int count) {
    std::int32_t total = 0;
    for (const char byte : Range(data, first, count)) {
        const auto c = static_cast<unsigned char>(byte);
        // Two lengths are enough because the encoder pads to two digits: byte 9 becomes "&#09;"
        // with 5 characters, byte 200 becomes "&#200;" with 6.
        total += Plain(c) ? 1 : (c >= 100 ? 6 : 5);
    }
    return total;
}

// Appends to `output` without clearing it, so data can be encoded piece by piece into one string.
void EncodeEntities(std::string& output, std::span<const char> data, int first, int count) {
    for (const char byte : Range(data, first, count)) {
        const auto c = static_cast<unsigned char>(byte);
        if (Plain(c)) {
            output.push_back(static_cast<char>(c));
            continue;
        }
        // The longest entity, "&#255;", takes six characters and a NUL.
        char entity[8];
        std::snprintf(entity, sizeof entity, "&#%02u;", static_cast<unsigned>(c));
        output += entity;
    }
}

// ---- files

int FileLength(const std::string& file_name, const std::string& folder, bool& opened,
               std::int64_t& length, std::string& error) {
    const std::string path = JoinPath(folder, file_name);
    if (path.size() > LongPathLimit) {
        error = LengthError(path, -1);
        return FileRoutineError;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        length = info.st_size;
    } else {
        // Opening at the end makes the read position the length. If that position cannot be had,
        // tellg gives -1, which the check below turns into an error.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        opened = static_cast<bool>(in);
        if (!opened) return 0;
        length = static_cast<std::int64_t>(in.tellg());
    }
    if (length < 0) {
        error = LengthError(path, length);
        return FileRoutineError;
    }
    return 0;
}

int LoadFilePart(const std::string& path, std::vector<char>& buffer, std::int64_t first,
                 std::int64_t last, std::string& error) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = "Could not open " + path + " in loadFile";
        return FileRoutineError;
    }
    // Measures the descriptor already open rather than the path, so the size belongs to the file
    // being read. An empty file, or one that cannot be measured, is reported as a length error.
    if (last == -1) {
        struct stat info {};
        last = ::fstat(file.get(), &info) == 0 ? info.st_size : 0;
        if (last <= 0) {
            error = LengthError(path, last);
            return FileRoutineError;
        }
    }
    // Both ends are inclusive: first 5 and last 8 make 4 bytes, read from offset 4.
    const std::int64_t count = last - first + 1;
    // A range that ends before it starts, or one no file could hold, asks for nothing
    // sensible: it is reported as the allocation that could not be made.
    if (first < 1 || count <= 0 || count > (std::int64_t{1} << 31)) {
        error = "Could not allocate " + std::to_string(count) + " bytes for file " + path;
        return FileRoutineError;
    }
    const off_t reached = ::lseek(file.get(), static_cast<off_t>(first - 1), SEEK_SET);
    if (reached != static_cast<off_t>(first - 1)) {
        error = PositionError(path, reached);
        return FileRoutineError;
    }
    std::vector<char> bytes(static_cast<std::size_t>(count));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may deliver less than asked, so the loop continues from what has arrived. End of
        // file and a read error both stop it, and the shortfall is reported below; a range
        // reaching past the end of the file is caught this way.
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done < bytes.size()) {
        error = "Error reading file " + path + " " + std::to_string(count) + " attempted " +
                std::to_string(done) + " read";
        return FileRoutineError;
    }
    // Handed over only once complete, so the caller's buffer keeps its old content after a
    // failure.
    buffer = std::move(bytes);
    return 0;
}

int LoadFile(const std::string& path, std::vector<char>& buffer, std::string& error) {
    return LoadFilePart(path, buffer, 1, -1, error);
}

int FileChecksum(const std::string& file_name, const std::string& folder, std::int64_t first,
                 std::int64_t count, std::int32_t& checksum, std::string& error) {
    const std::string path = JoinPath(folder, file_name);
    if (path.size() > ShortPathLimit) {
        error = "Could not open " + path + " in loadFile";
        return FileRoutineError;
    }
    std::vector<char> bytes;
    // Turns a count into an inclusive last position: first 11 and count 20 read bytes 11 to 30.
    const int result = LoadFilePart(path, bytes, first, first + count - 1, error);
    if (result != 0) return result;
    // The buffer holds just the requested part, so the sum starts at position 1 and not at
    // `first`.
    checksum = PartChecksum(bytes, 1, static_cast<int>(bytes.size()));
    return 0;
}

int EraseFile(const std::string& file_name, const std::string& folder, std::string& error) {
    const std::string path = JoinPath(folder, file_name);
    // The length test comes first, so an overlong path is refused without touching the disk. A
    // missing file counts as a failure.
    if (path.size() > ShortPathLimit || ::unlink(path.c_str()) != 0) {
        error = "Could not erase " + path;
        return FileRoutineError;
    }
    return 0;
}

int WriteFilePart(const std::string& file_name, const std::string& folder,
                  std::span<const char> buffer, std::int64_t first, std::int64_t last,
                  std::string& error) {
    const std::string path = JoinPath(folder, file_name);
    // An overlong path becomes -1 and so shares the error branch of a failed open. The file is not
    // truncated on opening: bytes outside the written range stay, which lets a file be built from
    // several parts.
    const Descriptor file(path.size() > ShortPathLimit
                              ? -1
                              : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        error = "Could not open " + path + " in loadFile";
        return FileRoutineError;
    }
    // The count is limited to what the buffer holds: with 10 bytes, first 101 and last 200 write
    // 10 bytes from offset 100. A range that ends before it starts writes nothing.
    const std::int64_t count = std::clamp<std::int64_t>(last - first + 1, 0, std::ssize(buffer));
    const off_t reached =
        first < 1 ? -1 : ::lseek(file.get(), static_cast<off_t>(first - 1), SEEK_SET);
    if (reached != static_cast<off_t>(first - 1)) {
        error = PositionError(path, reached);
        return FileRoutineError;
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(count)) {
        const ssize_t n =
            ::write(file.get(), buffer.data() + done, static_cast<std::size_t>(count) - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Bytes written before the failure remain in the file; nothing is rolled back.
    if (done < static_cast<std::size_t>(count)) {
        error = "Error writing file " + path + " " + std::to_string(count) + " attempted " +
                std::to_string(done) + " written";
        return FileRoutineError;
    }
    return 0;
}

}  // namespace quorin::utils
