// Profile storage of the front end over platform/profile.
#include "frontend/session/profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "frontend/session/text_routines.h"
#include "platform/profile/private_folder.h"
#include "platform/profile/profile.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace fs = std::filesystem;

namespace {

// Reads and writes profile values through the platform's profile calls, and builds folder lookup,
// window placement and the sharing attachment on top of them. Reads and writes pass their file
// name through ResolveProfilePath on each call, so a bare name reaches the user's folder and a
// name with a path part stays as given. The Ini wrappers only reorder arguments, apart from
// IniReadString, which also trims and reports a missing value. Nothing read from a file is cached,
// so a change made by another program shows at the next call.
constexpr const char* SharingSection = "Sharing";
constexpr int IniBufferSize = 1000;

// An empty folder stays empty, since adding a separator would turn "no folder" into the root "/".
// A trailing backslash also counts as a separator, so such a name gets no second one.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

// Looks only at the second character, so both "c:\data" and "c:data" count as having a drive.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':';
}

}  // namespace

// The colon counts as well as the separators, so "x:WQUORIN.INI" is taken as a path although it
// has no slash.
bool HasPathPart(const std::string& name) {
    return name.find_first_of(":\\/") != std::string::npos;
}

std::string ResolveProfilePath(const std::string& name) {
    if (HasPathPart(name)) return name;
    const std::string target = platform::ProfilePath(name);
    // An unchanged name means that no user folder was available, and then there is no separate
    // target to fill. The copy comes before the path is returned, so the caller's own read or
    // write already finds the copied values.
    if (target != name) CopyProfileFromWindows(name, target);
    return target;
}

int ProfileReadString(const std::string& section, const std::string& key,
                      const std::string& default_value, std::string& buffer, int size,
                      const std::string& file) {
    // Without room for even the terminator nothing is looked up, and the caller's old text is
    // cleared so that it cannot pass for a result.
    if (size <= 0) {
        buffer.clear();
        return 0;
    }
    std::vector<char> area(static_cast<std::size_t>(size), '\0');
    const std::uint32_t count = platform::GetPrivateProfileString(
        section.c_str(), key.c_str(), default_value.c_str(), area.data(),
        static_cast<std::uint32_t>(size), ResolveProfilePath(file).c_str());
    // The returned count sets the length, not the first NUL, so a NUL inside the counted
    // characters would stay in the text. Callers that want it cut there use ProfileCutAtNul.
    buffer.assign(area.data(), count);
    return static_cast<int>(count);
}

int ProfileReadInt(const std::string& section, const std::string& key, int default_value,
                   const std::string& file) {
    return platform::GetPrivateProfileInt(section.c_str(), key.c_str(), default_value,
                                          ResolveProfilePath(file).c_str());
}

bool ProfileWriteString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file) {
    return platform::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                               ResolveProfilePath(file).c_str());
}

// A null value asks for the key's removal, which differs from writing an empty string: that would
// keep the key with an empty value.
bool ProfileDeleteKey(const std::string& section, const std::string& key, const std::string& file) {
    return platform::WritePrivateProfileString(section.c_str(), key.c_str(), nullptr,
                                               ResolveProfilePath(file).c_str());
}

// With the key null as well, the request covers the whole section and not a single key.
bool ProfileDeleteSection(const std::string& section, const std::string& file) {
    return platform::WritePrivateProfileString(section.c_str(), nullptr, nullptr,
                                               ResolveProfilePath(file).c_str());
}

// Without a NUL, find gives npos and substr returns the whole text.
std::string ProfileCutAtNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

// Follows links, since it uses stat, and accepts regular files only; a folder or an empty file
// gives false.
bool NonEmptyFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The drive test matters because "c:\wquor32" is a legal relative file name on a POSIX system, so
// stat alone could accept a folder of that name.
bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && !HasDrive(path) && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool IsReadOnlyPath(const std::string& path) {
    struct stat st {};
    // Doubt counts as read-only: a caller that goes on only when this is false never picks a
    // folder whose state could not be read.
    if (path.empty() || HasDrive(path) || ::stat(path.c_str(), &st) != 0) return true;
    return ::access(path.c_str(), W_OK) != 0;
}

std::string WindowsDirectory() {
    return "";
}

std::string AppDataDirectory() {
    const std::string path = platform::ProfilePath(ProfileFileName);
    // Cuts after the last slash, so ".../Veltran/WQUORIN.INI" gives ".../Veltran/". A bare name,
    // which has no slash, gives an empty text.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void CopyProfileFromWindows(const std::string& name, const std::string& target) {
    // A target with content is the user's own profile and is never replaced. An empty one passes
    // this test although it exists, which is why the copy below needs overwrite_existing.
    if (NonEmptyFileExists(target)) return;
    const std::string folder = WindowsDirectory();
    if (folder.empty()) return;
    const std::string source = folder + name;
    if (!NonEmptyFileExists(source)) return;
    std::error_code ignored;
    // The error code keeps a failed copy from throwing, so the profile access that led here goes
    // on without the copied values.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ignored);
}

std::string ProfileWorkDir() {
    std::string value;
    // A size of 260 leaves room for 259 characters; a longer folder name arrives cut.
    ProfileReadString("WindowsLogin", "Workdir", "", value, 260, ProfileFileName);
    return ProfileCutAtNul(value);
}

std::string TempDirectory() {
    // A working folder the user named is theirs to use. Otherwise scratch files go to a folder
    // of this user alone: the shared temporary folder would let another user plant or read
    // files of these fixed names.
    const std::string work = Trim(ProfileWorkDir());
    // The named folder must already exist and be writable; it is not created here. A value such as
    // "c:\wquor32" fails DirectoryExists and leads to the private folder instead.
    if (!work.empty() && DirectoryExists(work) && !IsReadOnlyPath(work)) return WithSeparator(work);
    std::string folder;
    std::string error;
    if (!platform::PrivateTempFolder(folder, error)) return "";
    return WithSeparator(folder);
}

// The folder is worked out anew on each call, so a changed Workdir moves the paths handed out
// afterwards, not those already in use.
std::string TempFilePath(const std::string& name) {
    return TempDirectory() + name;
}

int SaveSharingAttachment(std::int16_t protocol, const std::string& host,
                          const std::string& location, const std::string& key) {
    // The chain stops at the first write that fails, so 0 means that all four keys were accepted.
    const bool written =
        ProfileWriteString(SharingSection, "Protocol", std::to_string(protocol), ProfileFileName) &&
        ProfileWriteString(SharingSection, "Host", host, ProfileFileName) &&
        ProfileWriteString(SharingSection, "Location", location, ProfileFileName) &&
        ProfileWriteString(SharingSection, "Key", key, ProfileFileName);
    return written ? 0 : 1;
}

int LoadSharingAttachment(std::int16_t& protocol, std::string& host, std::string& location,
                          std::string& key) {
    protocol =
        static_cast<std::int16_t>(ProfileReadInt(SharingSection, "Protocol", 0, ProfileFileName));
    // Returns before the texts are read, so host, location and key keep what the caller had in
    // them, while protocol has already been set to 0.
    if (protocol == 0) return 1;
    ProfileReadString(SharingSection, "Host", "", host, AttachmentTextSize, ProfileFileName);
    ProfileReadString(SharingSection, "Location", "", location, AttachmentTextSize,
                      ProfileFileName);
    ProfileReadString(SharingSection, "Key", "", key, AttachmentTextSize, ProfileFileName);
    // The section goes before the check below, so even a refused attachment is used up: the next
    // call finds no Protocol, reads 0 and returns 1. The key also does not stay in the file after
    // it has been read.
    ProfileDeleteSection(SharingSection, ProfileFileName);
    // A cut or garbled key could never attach; it counts as none.
    if (key.size() != ShareKeyLength || location.empty()) return 1;
    return 0;
}

void RestoreWindowPosition(ui::Form& form, const std::string& section, const std::string& file) {
    // The window must be in its normal state first, because the current rectangle serves as the
    // default for keys that are missing and is what the new numbers replace.
    form.SetWindowState(ui::WindowNormal);
    const int top = ProfileReadInt(section, "Top", form.top, file);
    const int left = ProfileReadInt(section, "Left", form.left, file);
    const int width = ProfileReadInt(section, "Width", form.width(), file);
    const int height = ProfileReadInt(section, "Height", form.height(), file);
    const int screen_width = ui::App().screen_width();
    const int screen_height = ui::App().screen_height();
    // The rectangle is applied as a whole or not at all. The bounds are strict: a stored Top of 0
    // fails the first comparison, and Left, Width and Height are then ignored too, even if they
    // are valid.
    if (0 < top && top < screen_height && 0 < height && height < screen_height && 0 < left &&
        left < screen_width && 0 < width && width < screen_width) {
        form.top = top;
        form.left = left;
        form.Resize(width, height);
    }
}

void SaveWindowPosition(ui::Form& form, const std::string& section, const std::string& file) {
    // Returning to the normal state first makes the four numbers below describe the normal window,
    // not the maximized one. The form is left in that state, so this suits a window about to
    // close.
    form.SetWindowState(ui::WindowNormal);
    ProfileWriteString(section, "Top", std::to_string(form.top), file);
    ProfileWriteString(section, "Left", std::to_string(form.left), file);
    ProfileWriteString(section, "Width", std::to_string(form.width()), file);
    ProfileWriteString(section, "Height", std::to_string(form.height()), file);
}

std::string IniReadString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& default_value,
                          int& not_found) {
    std::string value;
    // The default is not passed down, since a returned default could not be told from a stored
    // value. With "" a count of 0 covers both an absent and an empty key.
    const int count = ProfileReadString(section, key, "", value, IniBufferSize, file);
    if (count == 0) {
        not_found = -1;
        return default_value;
    }
    not_found = 0;
    return Trim(ProfileCutAtNul(value));
}

// The default stands in for an absent key only; a value without leading digits, such as "abc",
// reads as 0.
int IniReadInt(const std::string& file, const std::string& section, const std::string& key,
               int default_value) {
    return ProfileReadInt(section, key, default_value, file);
}

bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    return ProfileWriteString(section, key, value, file);
}

bool IniWriteInt(const std::string& file, const std::string& section, const std::string& key,
                 long number) {
    return ProfileWriteString(section, key, std::to_string(number), file);
}

const profile_key_type* ProfileKeys(std::size_t& count) {
    // The table is static, so the returned pointer stays valid for the whole run and callers must
    // not free it.
    static const profile_key_type keys[] = {
        {"Login", "LocalDaemon", "0"},
        {"Login", "LocalServer", "0"},
        {"Login", "AutoStart", "0"},
        {"WindowsLogin", "ProgramName", "c:\\wquor32\\squor32.exe"},
        {"WindowsLogin", "WorkDir", "c:\\wquor32"},
        {"WindowsLogin", "TimeOut", "60"},
        {"UnixLogin", "ProgramName", "quorin"},
        {"UnixLogin", "WorkDir", "quorin"},
        {"UnixLogin", "HostName", ""},
        {"UnixLogin", "UserName", ""},
        {"UnixLogin", "SpoolFile", "quorin.out"},
        {"UnixLogin", "EnvVars", ""},
        {"UnixLogin", "TimeOut", "60"},
        {"FILES", "Graph", "CHARTAPP.EXE"},
        {"FILES", "Tables", "GRIDBOOK.EXE"},
        {"FILES", "Editor", "WQEDIT32.EXE"},
        {"FILES", "ModelDriver", "SimDrv32.EXE"},
        {"FILES", "Background", "BQUOR32.EXE"},
        {"WindowSet", "CommandsOn", "-1"},
        {"WindowSet", "Toolbar",
         "Connect,Disconnect,Open,Index,Series,SetSavefile,Receive,SendData,Tables,Graph,Editor,"
         "OLS,Residuals,FastFetch"},
        {"WindowSet", "ToolbarOn", "-1"},
        {"WindowSet", "OutputBackColor", "&H80000005"},
        {"WindowSet", "OutputForeColor", "&H80000008"},
        {"WindowSet", "OutputFontName", "Terminal"},
        {"WindowSet", "OutputFontSize", "9"},
        {"WindowSet", "OutputFontBold", "0"},
        {"WindowSet", "OutputFontItalic", "0"},
        {"WindowSet", "OutputFontUnderline", "0"},
        {"WindowSet", "OutputFontStrike", "0"},
        {"WindowSet", "CommandBackColor", "&H80000005"},
        {"WindowSet", "CommandForeColor", "&H80000008"},
        {"WindowSet", "CommandFontName", "Terminal"},
        {"WindowSet", "CommandFontSize", "9"},
        {"WindowSet", "CommandFontBold", "0"},
        {"WindowSet", "CommandFontItalic", "0"},
        {"WindowSet", "CommandFontUnderline", "0"},
        {"WindowSet", "CommandFontStrike", "0"},
        {"UserTool", "UserToolsOn", "0"},
        {"UserMenu", "UserMenuOn", "0"},
        {"UserMenu", "MODELDRIVER", "0"},
        {"UserMenu", "LastMenu", "0"},
        {"GraphTool", "UseBorder", "-1"},
        {"GraphTool", "UseColor", "-1"},
        {"GraphTool", "UseThickLines", "-1"},
        {"Disconnect", "SaveOpts", "1"},
        {"Disconnect", "SaveBanks", "0"},
        {"Disconnect", "SaveVars", "0"},
        {"Disconnect", "EraseWork", "0"},
        {"Sharing", "Protocol", "0"},
        {"Sharing", "Host", ""},
        {"Sharing", "Location", ""},
        {"Sharing", "Key", ""},
    };
    // Counted from the array itself, so a new row needs no other change here.
    count = sizeof keys / sizeof keys[0];
    return keys;
}

std::string ProfileDefault(const std::string& section, const std::string& key) {
    std::size_t count = 0;
    const profile_key_type* keys = ProfileKeys(count);
    // Section and key are compared without regard to case, so "windowslogin" and "PROGRAMNAME"
    // find their row. The first match wins, so a second row with the same pair would have no
    // effect.
    for (std::size_t i = 0; i < count; ++i)
        if (UpperCase(keys[i].section) == UpperCase(section) &&
            UpperCase(keys[i].key) == UpperCase(key))
            return keys[i].default_value;
    return "";
}

}  // namespace quorin::frontend
