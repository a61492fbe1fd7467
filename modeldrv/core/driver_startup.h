// The driver's own settings (SIMPILOT.INI: the login, the view flags, the client location),
// the one-copy rule, and the clean-up of damaged scratch banks at start. Every key has a
// default, so a damaged or missing file never stops the start.
#pragma once

#include <string>

#include "frontend/session/server_session.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

inline constexpr const char* StopCommand = "STOP;";

struct driver_options_type {
    bool CmdsOn = true;
    bool StatOn = true;
    bool TipsOn = true;
    bool ToolOn = true;
    bool UserMenuOn = false;
};

// The resolved SIMPILOT.INI.
std::string LocateSettingsFile();
driver_options_type ReadDriverOptions(const std::string& settings_file);
void SaveDriverOptions(const std::string& settings_file, const driver_options_type& options);

// The login keys into the session; the auto-start flag is handed back.
void ReadDriverLogin(const std::string& settings_file, frontend::ServerSession& session,
                     bool& auto_start);
void SaveAutoStartFlag(const std::string& settings_file, bool auto_start);
// The program's folder, upper-cased, without its trailing separator, into ClientLocation.
void WriteClientLocation(const std::string& settings_file, const std::string& program_folder);

// A bank file in the start folder whose length is 1 to 255 bytes (a bank holds whole blocks
// of 256) is reported and deleted; true when one was. Anything else is left alone silently.
bool EraseBadBank(const std::string& start_folder, const std::string& name,
                  DriverPresenter& presenter);

// The one running copy: an advisory lock on a file in the user's runtime folder (else the
// settings folder), held for the life of the object.
class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // False when another copy holds the lock.
    bool Acquire(const std::string& name = "simdrive.lock");
    static std::string LockFolder();

  private:
    int fd_ = -1;
};

// Takes the lock, or shows "already running" and answers false.
bool EnsureSingleInstance(SingleInstanceLock& lock, DriverPresenter& presenter);

}  // namespace quorin::modeldrv
