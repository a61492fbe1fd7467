// The driver's settings file and start-up checks.
#include "modeldrv/core/driver_startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/model_register.h"
#include "platform/profile/private_folder.h"

namespace quorin::modeldrv {

using frontend::IniReadString;
using frontend::IniWriteString;
using frontend::Trim;

namespace {

// Reads and writes the driver's settings file and runs its start-up checks. Switches are stored as
// numbers under Options and Login; the LocalServer switch decides whether the session is filled
// from the WindowsLogin or the UnixLogin section. The rest works on the file system: EraseBadBank
// removes a bank file of suspicious size, and SingleInstanceLock holds a file lock that keeps a
// second driver from starting.
std::string Read(const std::string& file, const char* section, const char* key,
                 const char* default_value) {
    int not_found = 0;
    return IniReadString(file, section, key, default_value, not_found);
}

// Any number other than 0 counts as on, so a hand-written 1 works as well as the -1 that FlagText
// writes.
bool Flag(const std::string& file, const char* key, const char* default_value) {
    return LeadingNumber(Read(file, "Options", key, default_value)) != 0;
}

const char* FlagText(bool on) {
    return on ? "-1" : "0";
}

}  // namespace

std::string LocateSettingsFile() {
    return frontend::ResolveProfilePath(SettingsFileName);
}

// The defaults apply when a key is absent: with an empty file everything is on except the user
// menu.
driver_options_type ReadDriverOptions(const std::string& file) {
    driver_options_type o;
    o.CmdsOn = Flag(file, "CmdsOn", "-1");
    o.StatOn = Flag(file, "StatOn", "-1");
    o.TipsOn = Flag(file, "TipsOn", "-1");
    o.ToolOn = Flag(file, "ToolOn", "-1");
    o.UserMenuOn = Flag(file, "UserMenuOn", "0");
    return o;
}

void SaveDriverOptions(const std::string& file, const driver_options_type& o) {
    IniWriteString(file, "Options", "CmdsOn", FlagText(o.CmdsOn));
    IniWriteString(file, "Options", "StatOn", FlagText(o.StatOn));
    IniWriteString(file, "Options", "TipsOn", FlagText(o.TipsOn));
    IniWriteString(file, "Options", "ToolOn", FlagText(o.ToolOn));
    IniWriteString(file, "Options", "UserMenuOn", FlagText(o.UserMenuOn));
}

void ReadDriverLogin(const std::string& file, frontend::ServerSession& s, bool& auto_start) {
    auto_start = LeadingNumber(Read(file, "Login", "AutoStart", "0")) != 0;
    // The sense is reversed here: the password prompt is on when LocalDaemon is 0, which is also
    // the default.
    s.password_prompt = LeadingNumber(Read(file, "Login", "LocalDaemon", "0")) == 0;
    s.windows_login = LeadingNumber(Read(file, "Login", "LocalServer", "0")) != 0;
    const char* section = s.windows_login ? "WindowsLogin" : "UnixLogin";
    if (s.windows_login) {
        // A Windows login has fixed host and user names. Environment and spool file are cleared so
        // that values from an earlier read do not stay in the session.
        s.host = "dos";
        s.user = "dos";
        s.environment.clear();
        s.spool.clear();
        s.program = Read(file, section, "ProgramName", "c:\\wquorin\\quorin.exe");
        s.folder = Read(file, section, "WorkDir", "c:\\wquorin");
    } else {
        s.host = Read(file, section, "HostName", "");
        s.user = Read(file, section, "UserName", "");
        s.environment = Read(file, section, "EnvVars", "");
        s.spool = Read(file, section, "SpoolFile", "quorin.out");
        s.program = Read(file, section, "ProgramName", "quorin");
        s.folder = Read(file, section, "WorkDir", "quorin");
    }
    const double minutes = LeadingNumber(Read(file, section, "TimeOut", "60"));
    // Clamping comes before the cast so that a large setting cannot overflow 16 bits: 90000
    // becomes 500, and -5 becomes 0.
    s.timeout = static_cast<std::int16_t>(std::clamp(minutes, 0.0, 500.0));
    s.service = "quorin";
    s.message_title = ProgramTitle;
}

void SaveAutoStartFlag(const std::string& file, bool auto_start) {
    IniWriteString(file, "Login", "AutoStart", FlagText(auto_start));
}

void WriteClientLocation(const std::string& file, const std::string& program_folder) {
    std::string folder = frontend::UpperCase(Trim(program_folder));
    // Trailing separators of either kind are dropped, but a lone "/" is kept: "c:\wquorin\" is
    // stored as "C:\WQUORIN".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    IniWriteString(file, "WindowsLogin", "ClientLocation", folder);
}

// Size alone marks a bank as bad: 1 to 255 bytes. An empty file or one of 256 bytes is left alone,
// and since lstat does not follow links, a symbolic link is never taken for a regular file. True
// means the file was really removed.
bool EraseBadBank(const std::string& start_folder, const std::string& name,
                  DriverPresenter& presenter) {
    std::string path = start_folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 1 || st.st_size > 255) return false;
    presenter.ShowInfo("Erasing Bad " + path, ProgramTitle);
    return ::unlink(path.c_str()) == 0;
}

// Closing the descriptor gives up the lock; the lock file itself stays on disk.
SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SingleInstanceLock::LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return runtime;
    // Trailing slashes are cut because Acquire adds its own, though a bare "/" remains.
    std::string folder = frontend::AppDataDirectory();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool SingleInstanceLock::Acquire(const std::string& name) {
    // This object already holds the lock, so a repeated call succeeds without opening the file
    // again.
    if (fd_ >= 0) return true;
    const std::string path = LockFolder() + "/" + name;
    const int fd = platform::OpenNoFollow(path, O_RDWR | O_CREAT | O_CLOEXEC);
    // Without a lock file the driver cannot tell; it runs rather than refusing the user.
    if (fd < 0) return true;
    // LOCK_NB makes the call return at once instead of waiting for the other driver to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor must stay open, as the lock lasts only as long as it does.
    fd_ = fd;
    return true;
}

// The caller owns the lock object and must keep it alive while the driver runs; once it is
// destroyed, another driver can start.
bool EnsureSingleInstance(SingleInstanceLock& lock, DriverPresenter& presenter) {
    if (lock.Acquire()) return true;
    presenter.ShowInfo("QUORIN Model Driver is already running", ProgramTitle);
    return false;
}

}  // namespace quorin::modeldrv
