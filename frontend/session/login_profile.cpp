// The login settings of WQUORIN.INI: which kind of engine, its program and folder, the host
// login texts and the idle time-out. The password is never written.
#include <algorithm>

#include "frontend/session/profile_store.h"
#include "frontend/session/server_session.h"

namespace quorin::frontend {

namespace {

// Moves the login settings between the session and the profile, in one of two sections picked by
// the session's Windows login flag. Reading settles that flag first, because it decides which
// section the remaining keys come from; saving writes back to the same section. The automatic
// start flag is kept apart from the session.
constexpr int LongestTimeout = 500;

std::string Read(const char* section, const char* key) {
    int not_found = 0;
    // The not-found flag is dropped because the default already stands in for a missing key.
    return IniReadString(ProfileFileName, section, key, ProfileDefault(section, key), not_found);
}

const char* LoginSection(bool windows_login) {
    return windows_login ? "WindowsLogin" : "UnixLogin";
}

}  // namespace

void ReadLoginProfile(ServerSession& s) {
    const std::string daemon = Read("Login", "LocalDaemon");
    s.password_prompt = daemon == "0";
    // LocalServer counts only when LocalDaemon is "0". Both "0" gives the Unix login; "0" with
    // "-1" gives the Windows login, still with a password prompt.
    s.windows_login = daemon != "0" || Read("Login", "LocalServer") != "0";
    const char* section = LoginSection(s.windows_login);
    s.program = Read(section, "ProgramName");
    s.folder = Read(section, "WorkDir");
    if (s.windows_login) {
        s.host = "dos";
        s.user = "dos";
        s.spool = "quorin.out";
        s.environment.clear();
    } else {
        s.host = Read(section, "HostName");
        s.user = Read(section, "UserName");
        s.spool = Read(section, "SpoolFile");
        s.environment = Read(section, "EnvVars");
    }
    // A time-out outside 0..500 minutes (a garbled key) is held to that range.
    const int minutes = IniReadInt(ProfileFileName, section, "TimeOut", 60);
    // Clamp before narrowing: 70000 becomes 500, whereas a bare cast to 16 bits would give 4464.
    s.timeout = static_cast<std::int16_t>(std::clamp(minutes, 0, LongestTimeout));
    s.service = "QUORIN";
    s.log_path.clear();
}

void SaveLoginProfile(ServerSession& s) {
    s.log_path.clear();
    // Written as -1 or 0; reading takes anything but "0" as set.
    IniWriteInt(ProfileFileName, "Login", "LocalServer", s.windows_login ? -1 : 0);
    const char* section = LoginSection(s.windows_login);
    IniWriteString(ProfileFileName, section, "ProgramName", s.program);
    IniWriteString(ProfileFileName, section, "WorkDir", s.folder);
    // The Windows login's host, user and spool are fixed texts, so they are not stored.
    if (!s.windows_login) {
        IniWriteString(ProfileFileName, section, "HostName", s.host);
        IniWriteString(ProfileFileName, section, "UserName", s.user);
        IniWriteString(ProfileFileName, section, "SpoolFile", s.spool);
        IniWriteString(ProfileFileName, section, "EnvVars", s.environment);
    }
    IniWriteInt(ProfileFileName, section, "TimeOut", s.timeout);
}

int ReadAutoStart() {
    return IniReadInt(ProfileFileName, "Login", "AutoStart", 0);
}

void SaveAutoStart(bool checked) {
    IniWriteInt(ProfileFileName, "Login", "AutoStart", checked ? -1 : 0);
}

}  // namespace quorin::frontend
