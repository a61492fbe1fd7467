// The profile rule, the stored attachment of a shared engine (section Sharing of WQUORIN.INI)
// and the exports that forward to the command dialogs of libzolt32c.so, which is loaded for
// each call and freed after it.
#include "dialogs/zolt32d/profile_path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/profile.h"

namespace quorin::dialogs {

namespace fs = std::filesystem;

// Locates the files the library works with, keeps a shared engine's connection data in a profile
// and passes dialog calls on to a second library. ProfileFile, GetAttachment and SetAttachment all
// go through ProfileRule, so one name leads them to one path. The dialog exports go through Plain
// or Extra into Forward, which finds the library with FindSupportFile, makes the call and closes
// the library again. SetAttachment stores what a later GetAttachment hands out once and then
// removes.
std::string ProfileRule(const std::string& name) {
    // One of these characters is enough: "C:A.INI" has no slash but names a drive, so it is
    // returned as it stands, and so is an empty name.
    if (name.empty() || name.find_first_of(":\\/") != std::string::npos) return name;
    try {
        const std::string path = platform::ProfilePath(name);
        if (path == name) return name;
        std::error_code ec;
        // Copying only when the file is absent keeps the user's own settings. skip_existing covers
        // a file that appears between the test and the copy. Errors go into ec, so the per-user
        // path is returned even if the copy fails.
        if (!fs::exists(path, ec)) {
            const std::string folder = LibraryFolder();
            const fs::path original = fs::path(folder) / name;
            if (!folder.empty() && fs::is_regular_file(original, ec))
                fs::copy_file(original, path, fs::copy_options::skip_existing, ec);
        }
        return path;
    } catch (...) {
        return name;
    }
}

std::string AppProfile(const ConnectType& session) {
    return ProfileRule(std::string(session.AppName) + ".INI");
}

// Asks the dynamic loader which file contains this very function, which gives the library's place
// and not that of the program using it. canonical resolves symbolic links, so the result is the
// folder of the real file; it is empty when either step fails.
std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const fs::path library = fs::canonical(info.dli_fname, ec);
    return ec ? std::string() : library.parent_path().string();
}

// The order of the folders decides which file wins: a copy in the current folder hides one beside
// the program, and that one hides one beside the library.
std::string FindSupportFile(const std::string& name) {
    std::error_code ec;
    std::vector<fs::path> folders;
    folders.push_back(fs::current_path(ec));
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // The call just above resets ec on success, so this test speaks only for the program's path,
    // not for the current folder.
    if (!ec) folders.push_back(program.parent_path());
    if (const std::string library = LibraryFolder(); !library.empty()) folders.push_back(library);
    for (const fs::path& folder : folders) {
        // The current folder comes back empty when it can't be read. Without this skip the bare
        // name would be tried as a relative path.
        if (folder.empty()) continue;
        const fs::path candidate = folder / name;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

namespace {

constexpr const char* SharingFile = "WQUORIN.INI";
constexpr const char* SharingSection = "Sharing";
// The dialogs' library, found as a support file for each forwarded call.
constexpr const char* DialogLibrary = "libzolt32c.so";

using Forwarded = std::int16_t (*)(ConnectType*);
using ForwardedExtra = std::int16_t (*)(ConnectType*, std::int32_t);

// Loads the dialogs' library for one call of `name`; the library is freed again in every case.
template <typename Call>
std::int16_t Forward(ConnectType* session, const char* name, const char* missing_text, Call call) {
    // Without a session there is no Style to ask, so the library's own style word decides how the
    // message box looks.
    const bool style = session != nullptr ? session->Style != 0 : StyleWord() != 0;
    const std::string path = FindSupportFile(DialogLibrary);
    // RTLD_NOW makes a library with unresolved functions fail here and not in the middle of a
    // dialog. RTLD_LOCAL keeps its names, which are the same as those of the exports below, out of
    // the global scope.
    void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = library != nullptr ? dlsym(library, name) : nullptr;
    // A file not found, a failed load and an absent export all end here with the same message and
    // 1. Only the last has a library to close.
    if (entry == nullptr) {
        if (library != nullptr) dlclose(library);
        InfoBox(style, missing_text);
        return 1;
    }
    std::int16_t result = 1;
    // Exceptions stop here and become 1, so they don't pass out through the C exports. The handler
    // ends before dlclose, so the exception object is destroyed while the library is still loaded.
    try {
        result = call(entry);
    } catch (...) {
        result = 1;
    }
    dlclose(library);
    return result;
}

// dlsym gives a bare address with no type, so nothing checks the cast: the export called `name`
// must really take a single session pointer. Extra relies in the same way on a session and a
// 32-bit number.
std::int16_t Plain(ConnectType* session, const char* name, const char* missing_text) {
    return Forward(session, name, missing_text,
                   [session](void* entry) { return reinterpret_cast<Forwarded>(entry)(session); });
}

std::int16_t Extra(ConnectType* session, std::int32_t extra, const char* name,
                   const char* missing_text) {
    return Forward(session, name, missing_text, [session, extra](void* entry) {
        return reinterpret_cast<ForwardedExtra>(entry)(session, extra);
    });
}

// Loading the library sets the style word to 1.
[[maybe_unused]] const bool style_set = (StyleWord() = 1, true);

}  // namespace

}  // namespace quorin::dialogs

using quorin::dialogs::Extra;
using quorin::dialogs::Plain;

extern "C" {

// No buffer size is passed in, so the caller must provide PATH_MAX characters. A null name is
// treated as an empty one.
void ProfileFile(const char* name, char* path) {
    if (path == nullptr) return;
    const std::string result = quorin::dialogs::ProfileRule(name != nullptr ? name : "");
    // The caller's buffer holds a full path.
    quorin::dialogs::CopyOut(result, path, PATH_MAX);
}

// Returns 1 and leaves the outputs alone when Protocol is absent or 0. Otherwise it fills each
// output that isn't null and returns 0. The buffers need 32, 16 and SessionFieldSize characters;
// the sizes count the closing zero, so a host of 40 characters arrives as its first 31.
std::int16_t GetAttachment(std::int16_t* protocol, char* host, char* location, char* key) {
    using namespace quorin;
    const std::string file = dialogs::ProfileRule(dialogs::SharingFile);
    const std::int32_t stored =
        platform::GetPrivateProfileInt(dialogs::SharingSection, "Protocol", 0, file.c_str());
    if (stored == 0) return 1;
    if (protocol != nullptr) *protocol = static_cast<std::int16_t>(stored);
    // The key is the engine's whole key (32 hexadecimal digits): cutting it would make every
    // stored attachment fail to join.
    if (host != nullptr)
        platform::GetPrivateProfileString(dialogs::SharingSection, "Host", "", host, 32,
                                          file.c_str());
    if (location != nullptr)
        platform::GetPrivateProfileString(dialogs::SharingSection, "Location", "", location, 16,
                                          file.c_str());
    if (key != nullptr)
        platform::GetPrivateProfileString(dialogs::SharingSection, "Key", "", key, SessionFieldSize,
                                          file.c_str());
    // A null key removes the whole section, so an attachment can be taken only once. This must
    // come after the reads, and a value whose output was null is lost with the rest.
    platform::WritePrivateProfileString(dialogs::SharingSection, nullptr, nullptr, file.c_str());
    return 0;
}

// Storing a protocol of 0 leaves entries that GetAttachment won't hand out. Null texts are written
// as empty strings, because a null value would delete the entry instead.
std::int16_t SetAttachment(std::int16_t protocol, const char* host, const char* location,
                           const char* key) {
    using namespace quorin;
    const std::string file = dialogs::ProfileRule(dialogs::SharingFile);
    const std::string number = std::to_string(protocol);
    platform::WritePrivateProfileString(dialogs::SharingSection, "Protocol", number.c_str(),
                                        file.c_str());
    platform::WritePrivateProfileString(dialogs::SharingSection, "Host", host ? host : "",
                                        file.c_str());
    platform::WritePrivateProfileString(dialogs::SharingSection, "Location",
                                        location ? location : "", file.c_str());
    platform::WritePrivateProfileString(dialogs::SharingSection, "Key", key ? key : "",
                                        file.c_str());
    return 0;
}

// In each of these forwarders the first text must match the export's name in the dialogs' library
// exactly, since it is looked up at run time; the second is what the user sees if the lookup
// fails.
std::int16_t DoBackupBanks(ConnectType* s) {
    return Plain(s, "DoBackupBanks", "Cannot find Backup Banks.");
}
std::int16_t DoChange(ConnectType* s) {
    return Plain(s, "DoChange", "Cannot find Change.");
}
std::int16_t DoCheck(ConnectType* s) {
    return Plain(s, "DoCheck", "Cannot find Check.");
}
std::int16_t DoClearBank(ConnectType* s) {
    return Plain(s, "DoClearBank", "Cannot find Clear Bank.");
}
std::int16_t DoCloseBanks(ConnectType* s) {
    return Plain(s, "DoCloseBanks", "Cannot find Close Banks.");
}
std::int16_t DoCollapse(ConnectType* s) {
    return Plain(s, "DoCollapse", "Cannot find Collapse.");
}
std::int16_t DoCopy(ConnectType* s) {
    return Plain(s, "DoCopy", "Cannot find Copy.");
}
std::int16_t DoCountBanks(ConnectType* s) {
    return Plain(s, "DoCountBanks", "Cannot find Count Banks.");
}
std::int16_t DoDelete(ConnectType* s) {
    return Plain(s, "DoDelete", "Cannot find Delete.");
}
std::int16_t DoDump(ConnectType* s) {
    return Plain(s, "DoDump", "Cannot find Dump.");
}
// Goes through Extra because the target takes a second argument, which is handed on unchanged.
// DoSaveList does the same.
std::int16_t DoEdit(ConnectType* s, std::int32_t extra) {
    return Extra(s, extra, "DoEdit", "Cannot find Edit.");
}
std::int16_t DoExclude(ConnectType* s) {
    return Plain(s, "DoExclude", "Cannot find Exclude.");
}
std::int16_t DoInclude(ConnectType* s) {
    return Plain(s, "DoInclude", "Cannot find Include.");
}
std::int16_t DoInterpolate(ConnectType* s) {
    return Plain(s, "DoInterpolate", "Cannot find Interpolate.");
}
std::int16_t DoModel(ConnectType* s) {
    return Plain(s, "DoModel", "Cannot find Model.");
}
std::int16_t DoOpenBanks(ConnectType* s) {
    return Plain(s, "DoOpenBanks", "Cannot find Open Banks.");
}
std::int16_t DoPredict(ConnectType* s) {
    return Plain(s, "DoPredict", "Cannot find Predict.");
}
std::int16_t DoRename(ConnectType* s) {
    return Plain(s, "DoRename", "Cannot find Rename.");
}
std::int16_t DoSaveList(ConnectType* s, std::int32_t extra) {
    return Extra(s, extra, "DoSaveList", "Cannot find Save List.");
}
std::int16_t DoSetEqn(ConnectType* s) {
    return Plain(s, "DoSetEqn", "Cannot find Set Equation.");
}
std::int16_t DoSetModel(ConnectType* s) {
    return Plain(s, "DoSetModel", "Cannot find Set Model.");
}
std::int16_t DoSetPeriod(ConnectType* s) {
    return Plain(s, "DoSetPeriod", "Cannot find Set Period.");
}
std::int16_t DoSmooth(ConnectType* s) {
    return Plain(s, "DoSmooth", "Cannot find Smooth.");
}

}  // extern "C"
