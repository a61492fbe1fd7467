// Where our programs' conversation sockets live and who may use them: one owner-only folder
// ($XDG_RUNTIME_DIR/veltran-dde, else veltran-dde-<uid> in the temporary folder), refused when
// it is a link or not ours with mode 0700; one socket a server process, named by its service
// (lower case), start time and process id; a peer is accepted only when it runs as this user.
#pragma once

#include <string>
#include <vector>

namespace quorin::dde {

// The folder, made when missing; false with the reason when it cannot be trusted.
bool SocketFolder(std::string& folder, std::string& error);

// A server socket of the folder.
struct ServerSocket {
    std::string path;
    std::string service;  // lower case
    std::string started;  // sorts by start time
};
// The sockets of the folder, earliest started first; those of `service` only unless empty.
std::vector<ServerSocket> ListServers(const std::string& folder, const std::string& service);

// A listening socket at a new name of the folder for `service` (owner-only); -1 with the reason.
int ListenAsServer(const std::string& folder, const std::string& service, std::string& path,
                   std::string& error);

// True when the process at the other end of a connected Unix socket runs as this user.
bool PeerIsOwner(int fd);

// Accepts one connection and checks its peer before anything is read: the descriptor, or -1
// (a refused peer's connection is closed at once).
int AcceptOwnerPeer(int listen_fd);

// Connects to a server socket and checks the server runs as this user: the descriptor, or -1;
// `stale` is set when no process listens there any more.
int ConnectOwnerPeer(const std::string& path, bool& stale);

// Removes a socket left behind by a process that ended (only a socket of this user).
void RemoveStale(const std::string& path);

}  // namespace quorin::dde
