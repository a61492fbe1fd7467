// Where the library's files are found: the per-user path of a profile file, the folder of the
// library itself (where the engine and the support files are installed beside it), and a
// support file looked for in the usual folders.
#pragma once

#include <string>

struct ConnectType;

namespace quorin::dialogs {

// A name with a folder or drive part unchanged; a bare name in the user's Veltran folder,
// copied there from the library's folder the first time when it stands there. Never fails:
// at worst the bare name.
std::string ProfileRule(const std::string& name);
// AppName.INI of the session by the profile rule.
std::string AppProfile(const ConnectType& session);
// The folder holding libzolt32d.so, with no trailing slash.
std::string LibraryFolder();
// The first existing path of `name` in the current folder, the running program's folder and
// the library's folder; empty when there is none.
std::string FindSupportFile(const std::string& name);

}  // namespace quorin::dialogs
