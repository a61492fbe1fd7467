// The front end's profile storage: WQUORIN.INI and other profile files through platform/profile,
// the rule that places a bare profile name in the user's Veltran folder, the scratch folder,
// the sharing attachment handed from one run to the next, and window rectangles. Owns no state:
// every value is read or written by its own call, so the last writer of a key wins.
#pragma once

#include <cstdint>
#include <string>

namespace quorin::ui {
class Form;
}

namespace quorin::frontend {

// The front end's profile file.
inline constexpr const char* ProfileFileName = "WQUORIN.INI";
// Texts of a sharing attachment hold up to 32 characters: the key is 32 hexadecimal digits.
inline constexpr int AttachmentTextSize = 33;
inline constexpr std::size_t ShareKeyLength = 32;

// ---- the Profile module (the file name comes last and is resolved again each time)

// A name with a folder part (':', '\' or '/') is used unchanged; a bare name lives in the
// user's Veltran configuration folder, made when missing (the bare name when it cannot be).
std::string ResolveProfilePath(const std::string& name);
// At most size - 1 characters go to `buffer`; the number of characters copied.
int ProfileReadString(const std::string& section, const std::string& key,
                      const std::string& default_value, std::string& buffer, int size,
                      const std::string& file);
int ProfileReadInt(const std::string& section, const std::string& key, int default_value,
                   const std::string& file);
bool ProfileWriteString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file);
bool ProfileDeleteKey(const std::string& section, const std::string& key, const std::string& file);
bool ProfileDeleteSection(const std::string& section, const std::string& file);
std::string ProfileCutAtNul(const std::string& text);
bool HasPathPart(const std::string& name);
bool NonEmptyFileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True for an empty path, one whose attributes cannot be read, or one we may not write.
bool IsReadOnlyPath(const std::string& path);
// There is no system folder of profile files here: empty.
std::string WindowsDirectory();
// The user's application-data folder (the configuration folder), with its separator.
std::string AppDataDirectory();
// Copies the system folder's non-empty copy of a profile over an empty or missing target;
// without a system folder nothing happens.
void CopyProfileFromWindows(const std::string& name, const std::string& target);
// [WindowsLogin] Workdir of WQUORIN.INI.
std::string ProfileWorkDir();
// The scratch folder with its separator: [WindowsLogin] Workdir when set, else the user's
// owner-only scratch folder (made 0700 and checked to be ours); empty when none qualifies.
std::string TempDirectory();
std::string TempFilePath(const std::string& name);
// Writes [Sharing] of WQUORIN.INI; 0, or 1 when the profile could not be written.
int SaveSharingAttachment(std::int16_t protocol, const std::string& host,
                          const std::string& location, const std::string& key);
// Reads [Sharing] and removes it: 0 with the attachment, 1 when none is stored (Protocol 0 or
// absent: the section stays). A key that is not 32 characters long, or an empty location, is
// no attachment (1), and the section goes.
int LoadSharingAttachment(std::int16_t& protocol, std::string& host, std::string& location,
                          std::string& key);

// ---- window positions (twips)

void RestoreWindowPosition(ui::Form& form, const std::string& section, const std::string& file);
void SaveWindowPosition(ui::Form& form, const std::string& section, const std::string& file);

// ---- the front end's thin wrappers (file first)

// A value of up to 999 characters, cut at NUL and trimmed; a missing or empty value gives the
// default untrimmed and sets not_found to -1 (else 0).
std::string IniReadString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& default_value, int& not_found);
int IniReadInt(const std::string& file, const std::string& section, const std::string& key,
               int default_value);
bool IniWriteString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
bool IniWriteInt(const std::string& file, const std::string& section, const std::string& key,
                 long number);

// One key of WQUORIN.INI with the default its reader assumes.
struct profile_key_type {
    const char* section;
    const char* key;
    const char* default_value;
};
// Every key the front end reads from WQUORIN.INI, with its default (keys without a default
// of their own, such as window rectangles and menu items, are not listed).
const profile_key_type* ProfileKeys(std::size_t& count);
// The default of a key of WQUORIN.INI ("" when it has none).
std::string ProfileDefault(const std::string& section, const std::string& key);

}  // namespace quorin::frontend
