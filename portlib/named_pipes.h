// Named-pipe endpoints: byte streams between the engine and its clients, each one a TCP socket.
// Owns the socket layer's start and stop, listening, accepting, connecting and paired endpoints,
// blocking reads and writes, the wait over a socket list, the interrupt channel and its catcher,
// the hand-over of a socket through an anonymous pipe and the process-wide poll hook.
// The texts of every package's status codes live in message_table.h.
#pragma once

#include <cstdint>

#include "portlib/pipes.h"

extern "C" {

// A socket value; lists of sockets end with NMP_NO_SOCKET, which also means "no socket".
typedef std::uint32_t NmpSocket;
inline constexpr NmpSocket NMP_NO_SOCKET = 0xffffu;
// What NmpConnect leaves in its variable when the accept fails.
inline constexpr NmpSocket NMP_INVALID_SOCKET = 0xffffffffu;

// The address of an endpoint, filled by the caller.
struct NmpName {
    char host[32];          // "" = 127.0.0.1, a dotted address, or a host name (first address)
    char port[16];          // decimal digits (low 16 bits), or a service name for "tcp"
    std::uint8_t protocol;  // 1 by every caller; never read
};

// Status codes (package 1 of the message table), written through the last argument.
typedef std::uint8_t NmpStatus;
inline constexpr NmpStatus NMP_OK = 0;
inline constexpr NmpStatus NMP_END_OF_DATA = 1;
inline constexpr NmpStatus NMP_INTERRUPTED = 2;
inline constexpr NmpStatus NMP_BROKEN = 3;
inline constexpr NmpStatus NMP_CANT_START = 4;
inline constexpr NmpStatus NMP_NOT_READY = 5;
inline constexpr NmpStatus NMP_NET_DOWN = 6;
inline constexpr NmpStatus NMP_NET_UNREACHABLE = 7;
inline constexpr NmpStatus NMP_UNKNOWN_HOST = 8;
inline constexpr NmpStatus NMP_UNKNOWN_SERVICE = 9;
inline constexpr NmpStatus NMP_PROTOCOL_UNSUPPORTED = 10;
inline constexpr NmpStatus NMP_INVALID_NAME = 11;
inline constexpr NmpStatus NMP_NAME_IN_USE = 12;
inline constexpr NmpStatus NMP_TOO_MANY = 13;
inline constexpr NmpStatus NMP_REJECTED = 14;
inline constexpr NmpStatus NMP_TIMED_OUT = 15;
inline constexpr NmpStatus NMP_SIGNAL_RECEIVED = 16;
inline constexpr NmpStatus NMP_NO_SIGNAL = 17;
inline constexpr NmpStatus NMP_DATA_DISCARDED = 18;
inline constexpr NmpStatus NMP_OTHER_ERROR = 19;

// Directions and answers of a poll.
inline constexpr std::uint8_t NMP_POLL_RECEIVE = 1;
inline constexpr std::uint8_t NMP_POLL_SEND = 2;
inline constexpr std::uint8_t NMP_POLL_CANCEL = 2;
inline constexpr std::uint8_t NMP_POLL_TIMEOUT = 15;
inline constexpr std::uint32_t NMP_POLL_NO_LIMIT = 0xffffffffu;

// A client's poll, called while a socket call would block: (socket list ended by NMP_NO_SOCKET,
// direction, time limit in ms or NMP_POLL_NO_LIMIT, out index, out byte, out code). Only the code
// is read: NMP_POLL_CANCEL ends the call with status 2, NMP_POLL_TIMEOUT ends a wait with 15,
// anything else tries again.
typedef void (*NmpPollProc)(const NmpSocket* sockets, std::uint8_t direction,
                            std::uint32_t milliseconds, std::uint16_t* index, std::uint8_t* byte,
                            std::uint8_t* code);

// Every call writes its status byte on every path. NmpStartup comes before any other call
// (calls before it, or after the matching NmpCleanup, fail with status 19); it also removes the
// poll, so a client installs its poll after start-up.
void NmpStartup(std::uint8_t* status);
void NmpCleanup(std::uint8_t* status);

// Listening endpoints are bound to 127.0.0.1 whatever host the name gives.
void NmpCreate(const NmpName* name, std::uint32_t ignored, NmpSocket* socket, std::uint8_t* status);
// Listens on a port the system chooses and writes it in decimal into name->port.
void NmpOriginate(NmpName* name, NmpSocket* socket, std::uint8_t* status);
// Accepts one connection on the listening socket held in *socket and replaces it with the
// accepted socket (NMP_INVALID_SOCKET on failure). Blocks until a client connects.
void NmpConnect(const NmpName* name, NmpSocket* socket, std::uint8_t* status);
void NmpOpen(const NmpName* name, NmpSocket* socket, std::uint8_t* status);
void NmpDisconnect(NmpSocket socket, std::uint8_t* status);
void NmpClose(NmpSocket socket, std::uint8_t* status);

// Waits until a socket of the list (the first 64 are watched) can be read (status 0) or has an
// exception (status 3); *index is its position in the list. milliseconds < 0 waits without
// limit; a time-out gives status 15.
void NmpSelect(const NmpSocket* sockets, std::int32_t milliseconds, std::uint16_t* index,
               std::uint8_t* status);
// One receive of at most length bytes; *count is the bytes received, 0 with status 1 when the
// peer has closed, -1 on error.
void NmpRead(NmpSocket socket, void* buffer, std::int32_t length, std::int32_t* count,
             std::uint8_t* status);
// Sends every byte; a failure stops with the mapped error (bytes sent before stay sent).
void NmpWrite(NmpSocket socket, const void* data, std::int32_t length, std::uint8_t* status);

// The interrupt channel: NmpSignal sends the one-byte signal; NmpSigCatch starts a thread that
// turns every byte arriving on the socket into a break of this process (status 1 when the thread
// cannot start).
void NmpSignal(NmpSocket socket, std::uint8_t* status);
void NmpSigCatch(NmpSocket socket, std::uint8_t* status);
void NmpSigClear(NmpSocket socket, std::uint32_t ignored, std::uint8_t* status);
void NmpSigThrow(NmpSocket socket, std::uint8_t* status);

// Installs (or with null removes) the process-wide poll; sockets made later by NmpOpen,
// NmpConnect and NmpInherit are non-blocking exactly when a poll is installed.
void NmpSetBlockingPoll(NmpPollProc poll, std::uint8_t* status);

// A connected pair of sockets: A the connecting end, B the accepted end. Status 0 or 1.
// Programs this process starts get none of its sockets, except the A ends of pairs, which are
// made to be handed to a started program (NmpEndow); an inherited socket is kept from the
// programs its new owner starts.
void NmpPair(NmpSocket* socket_a, NmpSocket* socket_b, std::uint8_t* status);

// Hand-over of a socket to a started program through an anonymous pipe: NmpEndow writes the
// 4-byte socket value, NmpInherit reads it back. Status 0 or 1.
void NmpEndow(IpcPipe* pipe, NmpSocket socket, std::uint8_t* status);
void NmpInherit(IpcPipe* pipe, NmpSocket* socket, std::uint8_t* status);

void NmpPrivate(std::uint32_t ignored1, std::uint32_t ignored2, std::uint8_t* status);

}  // extern "C"

namespace quorin::portlib {

// The address rules of NmpOpen, open to tests: the host text (status 8 when unresolvable) and
// the port text (status 9 when unresolvable). Results in host byte order.
std::uint8_t ResolveNmpHost(const char* host, std::uint32_t* address);
std::uint8_t ResolveNmpPort(const char* port, std::uint16_t* number);

}  // namespace quorin::portlib
