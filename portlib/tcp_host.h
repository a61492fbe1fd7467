// The remote host reached over TCP: the device logs in to a remote-execution service and
// keeps the socket; the datagram exchange reads the host's lines through a push-back slot
// and a read-ahead buffer, waiting for the host's prompt before it sends. Owns that socket.
#pragma once

#include <cstdint>

#include "portlib/host_layers.h"
#include "portlib/named_pipes.h"

extern "C" {

// settings: "host;service;user;password;command" (at most 256 characters are read).
void tcpDvcStart(const char* settings, std::uint8_t* ok);
void tcpDvcSet(std::int32_t a, const void* b);
void tcpDvcReset(std::int32_t a);
void tcpDvcQuery(std::int32_t* b);
void tcpDvcStop();

void tcpDtgSet(std::int32_t ignored, const DtgSettings* settings);
void tcpDtgStart(std::uint8_t* ok);
void tcpSend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide);
void tcpRecv(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
             std::int32_t* count, std::uint8_t* success);
void tcpDtgStop();

}  // extern "C"

namespace quorin::portlib {

// Tests only: a connected socket stands for a host already logged in to (the device then
// owns it and closes it at tcpDvcStop).
void TcpHostAdoptSocket(NmpSocket socket);

}  // namespace quorin::portlib
