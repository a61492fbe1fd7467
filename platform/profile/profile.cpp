// The profile layer: reads an INI file into its lines, finds sections and keys without regard
// to case, and writes a changed file through a temporary file beside it that is renamed over
// the old one, so that a failed write leaves the old file whole.
#include "platform/profile/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace quorin::platform {

namespace {

constexpr const char* VendorFolder = "Veltran";

// The file as lines without their endings, and the ending it used.
struct profile_file {
    std::vector<std::string> lines;
    std::string ending = "\n";
};

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for comments and odd lines.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, equals));
}

std::string_view ValueOf(std::string_view line) {
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// The file's lines; an absent file has none. Nothing when the file is there but unreadable,
// so that a write never replaces what it could not read.
std::optional<profile_file> ReadProfile(const std::string& path) {
    profile_file file;
    std::ifstream in(path, std::ios::binary);
    if (!in && ::access(path.c_str(), F_OK) == 0) return std::nullopt;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first) file.ending = "\r\n";
        }
        first = false;
        file.lines.push_back(line);
    }
    return file;
}

// The range [first, end) of the section's lines after its header; first is the header's
// index. Nothing when the section is absent.
struct section_range {
    std::size_t header;
    std::size_t end;
};

std::optional<section_range> FindSection(const profile_file& file, std::string_view section) {
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        const auto name = SectionName(file.lines[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < file.lines.size() && !SectionName(file.lines[end]))
            ++end;
        return section_range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const profile_file& file, const section_range& range,
                                   std::string_view key) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto name = KeyName(file.lines[i]);
        if (name && SameName(*name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> LookUp(const char* section, const char* key, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return std::nullopt;
    const std::optional<profile_file> read = ReadProfile(ProfilePath(file));
    if (!read) return std::nullopt;
    const profile_file& profile = *read;
    const auto range = FindSection(profile, Trim(section));
    if (!range) return std::nullopt;
    const auto line = FindKey(profile, *range, Trim(key));
    if (!line) return std::nullopt;
    return std::string(ValueOf(profile.lines[*line]));
}

bool WriteAllBytes(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the file at path with the lines: a temporary file beside it, flushed to disk and
// renamed over the old one. The old file stays whole when any step fails.
bool ReplaceProfile(const std::string& path, const profile_file& file) {
    std::string text;
    for (const std::string& line : file.lines)
        text += line + file.ending;
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAllBytes(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool MakeFolders(const std::string& folder) {
    // Each leading part of the path in turn, made owner-only when it is missing.
    std::string partial;
    for (std::size_t at = 0; at <= folder.size();) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos) slash = folder.size();
        if (slash > at) {
            partial.assign(folder, 0, slash);
            if (::mkdir(partial.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
        }
        at = slash + 1;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ProfilePath(const std::string& file) {
    if (file.find_first_of("/\\") != std::string::npos) {
        std::string path = file;
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else if (home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        return file;
    }
    const std::string folder = base + "/" + VendorFolder;
    if (!MakeFolders(folder)) return file;
    return folder + "/" + file;
}

std::uint32_t GetPrivateProfileString(const char* section, const char* key,
                                      const char* default_value, char* buffer, std::uint32_t size,
                                      const char* file) {
    if (buffer == nullptr || size == 0) return 0;
    const std::optional<std::string> value = LookUp(section, key, file);
    const std::string_view text =
        value ? std::string_view(*value)
              : std::string_view(default_value != nullptr ? default_value : "");
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

std::int32_t GetPrivateProfileInt(const char* section, const char* key, std::int32_t default_value,
                                  const char* file) {
    const std::optional<std::string> value = LookUp(section, key, file);
    if (!value) return default_value;
    std::size_t i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+'))
        negative = (*value)[i++] == '-';
    std::int64_t number = 0;
    for (; i < value->size() && std::isdigit(static_cast<unsigned char>((*value)[i])); ++i) {
        number = number * 10 + ((*value)[i] - '0');
        if (number > 0x80000000LL) number = 0x80000000LL;  // saturate, never overflow
    }
    if (negative) number = -number;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(number, INT32_MIN, INT32_MAX));
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (section == nullptr || file == nullptr) return false;
    const std::string path = ProfilePath(file);
    std::optional<profile_file> read = ReadProfile(path);
    if (!read) return false;
    profile_file& profile = *read;
    const std::string_view section_name = Trim(section);
    const auto range = FindSection(profile, section_name);

    if (key == nullptr) {
        if (!range) return true;
        profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                            profile.lines.begin() + static_cast<std::ptrdiff_t>(range->end));
        return ReplaceProfile(path, profile);
    }
    const std::string_view key_name = Trim(key);
    if (value == nullptr) {
        if (!range) return true;
        const auto line = FindKey(profile, *range, key_name);
        if (!line) return true;
        profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(*line));
        return ReplaceProfile(path, profile);
    }
    // A line break would make a line of its own, a "]" end the section's name early and an
    // "=" split the key: what is written must read back as itself.
    const auto breaks = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    if (breaks(section_name) || breaks(key_name) || breaks(value)) return false;
    if (section_name.find(']') != std::string_view::npos || key_name.empty() ||
        key_name.find('=') != std::string_view::npos || key_name.front() == ';' ||
        key_name.front() == '[')
        return false;

    std::string line = std::string(key_name) + "=" + value;
    if (!range) {
        profile.lines.push_back("[" + std::string(section_name) + "]");
        profile.lines.push_back(line);
    } else if (const auto existing = FindKey(profile, *range, key_name)) {
        profile.lines[*existing] = line;
    } else {
        // After the section's last non-blank line, so that a blank line before the next
        // section stays where it is.
        std::size_t at = range->end;
        while (at > range->header + 1 && Trim(profile.lines[at - 1]).empty())
            --at;
        profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    }
    return ReplaceProfile(path, profile);
}

}  // namespace quorin::platform
