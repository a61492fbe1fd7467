/*
 * Splits nested argument lists, reads setting texts and INI values with a fallback, finds files
 * along a search order, and backs three small carriers. One scanner finds the commas that separate
 * arguments, and both the counting and the picking routine run on it. INI values come from the
 * profile store and are trimmed; integers then go through the same parser as other setting texts.
 * The file search builds on the existence test and the folder normaliser. Positions handed to
 * callers start at 1.
 */
#include "addin/common/general.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "frontend/session/profile_store.h"

namespace addin {

namespace fe = quorin::frontend;
using quorin::com::Variant;
using quorin::com::VarType;

namespace {

// Calls `each` with the start and length of every top-level argument of a nesting list.
template <typename Each>
void ScanArguments(std::string_view text, Each each) {
    // Parentheses count inside quotes too, and a surplus ")" takes depth to -1, where no comma
    // splits until a "(" brings it back to 0: "a),b,c" is one argument.
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && depth == 0 && !quoted) {
            // The comma belongs to neither piece: for "a,,b" the calls get (0,1), (2,0) and (3,1),
            // so an empty argument is still reported.
            each(start, i - start);
            start = i + 1;
        }
    }
    each(start, text.size() - start);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    // toupper is undefined for most negative values, which a plain char can hold, hence the cast.
    // Bytes change one for one, so SameText may compare sizes first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

int CountArguments(std::string_view text) {
    if (IsBlank(text)) return 0;
    int count = 0;
    ScanArguments(text, [&](std::size_t, std::size_t) { ++count; });
    return count;
}

std::string GetArgument(int n, std::string_view text) {
    // The scanner reports one empty piece even for an empty text, so a blank list has to be caught
    // here.
    if (IsBlank(text) || n < 1) return "";
    int index = 0;
    std::string found;
    ScanArguments(text, [&](std::size_t start, std::size_t length) {
        // For n = 2 in "a, (b,c) ,d" the piece starts at 2 with length 7 and is trimmed to
        // "(b,c)". An n past the last piece leaves found empty.
        if (++index == n) found = Trim(text.substr(start, length));
    });
    return found;
}

// Known words are settled first and other texts go to the COM conversion: "7" comes out true,
// while "maybe" does not convert and gives the default.
bool ParseBoolean(std::string_view text, bool default_value) {
    const std::string t = UpperCase(Trim(text));
    if (t.empty()) return default_value;
    for (const char* no : {"0", "F", "FALSE", "N", "NO", "OFF"})
        if (t == no) return false;
    for (const char* yes : {"1", "T", "TRUE", "Y", "YES", "ON", "-1"})
        if (t == yes) return true;
    Variant converted;
    if (quorin::com::ChangeType(Variant::Str(t), VarType::Bool, converted) != quorin::com::hr::Ok)
        return default_value;
    return converted.bool_value();
}

// The whole text has to convert: "12ab" or a number too large for 32 bits gives the default. The
// conversion rounds fractions, 2.5 to 2 and 3.5 to 4.
std::int32_t ParseInteger(std::string_view text, std::int32_t default_value) {
    const std::string t = Trim(text);
    if (t.empty()) return default_value;
    Variant converted;
    if (quorin::com::ChangeType(Variant::Str(t), VarType::I4, converted) != quorin::com::hr::Ok)
        return default_value;
    return converted.int_value();
}

std::string ReadIniString(const std::string& section, const std::string& key,
                          const std::string& default_value, const std::string& file) {
    std::string buffer;
    const int copied = fe::ProfileReadString(section, key, default_value, buffer, 1024, file);
    if (copied <= 0) return default_value;
    const std::size_t nul = buffer.find('\0');
    return Trim(nul == std::string::npos ? buffer : buffer.substr(0, nul));
}

std::int32_t ReadIniInteger(const std::string& section, const std::string& key,
                            std::int32_t default_value, const std::string& file) {
    // The default travels as text, so a missing key parses back to the same number; a stored text
    // that is no number gets the default from ParseInteger.
    return ParseInteger(ReadIniString(section, key, std::to_string(default_value), file),
                        default_value);
}

void WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& file) {
    fe::ProfileWriteString(section, key, value, file);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // Folders fail the regular-file test, and an empty file counts as missing, which lets
    // LocateFile pass over it to a later copy.
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

bool HasFolderPart(std::string_view name) {
    return name.find_first_of(":\\/") != std::string_view::npos;
}

std::string FolderWithBackslash(std::string_view folder) {
    std::string t = Trim(folder);
    if (t.empty()) return "";
    if (t.size() > 1 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) {
        t = t.substr(1, t.size() - 2);
        // Without this, a pair of quotes around nothing would become "/", the root folder.
        if (t.empty()) return "";
    }
    // Either separator ends a folder here; a new one is the system's own.
    if (t.back() != '/' && t.back() != '\\') t += '/';
    return t;
}

std::string ComponentFolder() {
    Dl_info info{};
    // dladdr maps this function's own address to the file it was loaded from, so the answer does
    // not depend on the working folder.
    if (::dladdr(reinterpret_cast<const void*>(&ComponentFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return "";
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string ScratchFilePath(const std::string& name) {
    return fe::TempFilePath(name);
}

// A name with a folder part is tested as it stands and not searched for. A bare name goes through
// the places in a fixed order and the first non-empty copy wins, so reordering the steps can
// change which settings file is used.
std::string LocateFile(const std::string& name) {
    if (Trim(name).empty()) return "";
    if (FileExists(name)) {
        if (HasFolderPart(name)) return name;
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return "";
        return FolderWithBackslash(cwd) + name;
    }
    if (HasFolderPart(name)) return "";
    std::vector<std::string> folders{fe::ProfileWorkDir(), ComponentFolder()};
    auto try_in = [&](const std::string& folder) -> std::string {
        const std::string f = FolderWithBackslash(folder);
        if (f.empty()) return "";
        return FileExists(f + name) ? f + name : "";
    };
    for (const auto& folder : folders)
        if (std::string found = try_in(folder); !found.empty()) return found;
    const std::string resolved = fe::ResolveProfilePath(name);
    if (resolved != name && FileExists(resolved)) return resolved;
    if (std::string found = try_in(fe::WindowsDirectory()); !found.empty()) return found;
    for (const char* variable : {"PATH", "APATH"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        std::string list = value;
        std::size_t start = 0;
        // Both ";" and ":" split the list: "/a:/b" gives "/a" from 0 and "/b" from 3. After a
        // trailing separator start equals the size, and the empty folder is turned down by try_in.
        while (start <= list.size()) {
            const std::size_t end = list.find_first_of(";:", start);
            const std::string folder =
                list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (std::string found = try_in(folder); !found.empty()) return found;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return "";
}

// ---- QuorinFile

bool QuorinFile::FileOpen(const std::string& name) {
    Errors = 0;
    file_ = name;
    out_ = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
    if (!*out_) {
        out_.reset();
        return false;
    }
    return true;
}

bool QuorinFile::FilePrint(std::string_view text) {
    if (!out_) return false;
    *out_ << text << "\r\n";
    return static_cast<bool>(*out_);
}

bool QuorinFile::FileClose() {
    if (!out_) return false;
    out_->close();
    // close() writes out what is still buffered, so an error that no FilePrint saw can surface
    // here; the state is read after it and before the stream goes.
    const bool ok = !out_->fail();
    out_.reset();
    return ok;
}

// ---- QuorinParms and QuorinStrings

void QuorinParms::Add(const std::string& name, const Variant& value) {
    if (Item(std::string_view(name)) != nullptr) return;
    entries_.push_back(QuorinParm{name, value});
}

// The pointer leads into the vector, so a later Add or Clear can leave it dangling.
const QuorinParm* QuorinParms::Item(std::string_view name) const {
    const std::string key = UpperCase(name);
    for (const auto& entry : entries_)
        if (UpperCase(entry.name) == key) return &entry;
    return nullptr;
}

const QuorinParm* QuorinParms::Item(int position) const {
    if (position < 1 || position > Count()) return nullptr;
    return &entries_[static_cast<std::size_t>(position - 1)];
}

std::string QuorinStrings::Item(int n) const {
    if (n < 1 || n > Count()) return "";
    return items_[static_cast<std::size_t>(n - 1)];
}

// The match is exact, case included, unlike the names in QuorinParms; 0 means not found, as
// positions start at 1.
int QuorinStrings::Find(std::string_view text) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == text) return static_cast<int>(i + 1);
    return 0;
}

void QuorinStrings::Remove(std::string_view text) {
    const int at = Find(text);
    if (at > 0) items_.erase(items_.begin() + (at - 1));
}

}  // namespace addin
