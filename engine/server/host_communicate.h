// The physical link to the remote host: the COMMUNICATE class's settings and command, the
// LINKED state, starting and stopping the transport's device, driver and terminal code
// layers, and the connection text of a TCP host (its profile, or the user's answers). The
// settings record itself is the datagram unit's CommSettings, which the layers below read.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/settings.h"
#include "server/host_datagrams.h"

namespace quorin {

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

// Start-up: not LINKED. Shut-down: the link stops when it is up.
void InitLinkState();
void UnlinkAtExit();

}  // namespace quorin
