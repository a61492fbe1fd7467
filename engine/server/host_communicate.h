// The physical link to the remote host: the COMMUNICATE class's settings and command, the
// LINKED state, starting and stopping the transport's device, driver and terminal code
// layers, and the connection text of a TCP host (its profile, or the user's answers). Owns
// the settings record, which the datagram exchange reads too.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/engine_types.h"
#include "kernel/settings.h"

namespace quorin {

enum CommDriver : std::uint8_t {
    DriverTty = 1,
    DriverVt100 = 2,
    DriverIrma = 3,
    DriverHllapi = 4,
    DriverTcpip = 5,
    DriverWeblink = 6
};
enum CommErrcheck : std::uint8_t { ErrcheckOn = 1, ErrcheckOff = 2, ErrcheckAuto = 3 };

// The COMMUNICATE settings, defaults as at start-up.
struct cc_comm_type {
    std::uint8_t driver = DriverTty;
    filename profile = DefaultFileName("PROMPT", "TCP", "PROFILE");
    std::uint8_t async = 1;
    std::int32_t port = 1;
    std::int32_t baud = 1200;
    std::uint8_t parity = 1;
    std::int32_t databits = 7;
    bool flowcont = false;
    std::int32_t breakms = 500;
    bool echo = true;
    std::int32_t prompt = 46;
    std::int32_t timeout = 30000;  // ms; 0 waits without limit
    std::int32_t linewait = 0;
    std::int32_t blksize = 1750;
    std::uint8_t errcheck = ErrcheckAuto;
    bool show = false;
    bool mode3270 = false;
    filename gateway = DefaultFileName("OFF", "", "GATEWAY");
    bool reset = true;
};
extern cc_comm_type CommSettings;

void DefineCommunicateOptions(settings_request_type& request);
void ResetCommunicateOptions();
// Passes what changed against old to the running link and datagram layer; a DRIVER
// changed while LINKED is refused (COMDRVCH) and every setting goes back to old.
void ApplyCommunicateChanges(const cc_comm_type& old);

void RunCommunicate();

// DRIVER TTY, VT100, IRMA or HLLAPI.
bool IsTerminalDriver();
void StartHostLink();
void StopHostLink();
// mask: 1 ASYNC, 2 BAUD, 4 PARITY, 8 DATABITS, 16 FLOWCONT (device), 32 ECHO (driver).
void SetDeviceSettings(std::int32_t mask);
// The device type and its start text (NUL-ended). False, with COMFAIL reported, when a
// profile value would shift the fields of a TCP text.
bool BuildConnectionText(std::uint8_t& device_type, std::string& text);

// Shows `prompt` on the client console and reads the user's line, blanks trimmed; the line is
// never echoed by the engine nor captured, and with `hidden` (a password) a terminal does not
// show it either. False when no one can answer (no console, or its input has ended).
bool AskClientAnswer(const std::string& prompt, std::string& answer, bool hidden);

// Start-up: not LINKED. Shut-down: the link stops when it is up.
void InitLinkState();
void UnlinkAtExit();

}  // namespace quorin
