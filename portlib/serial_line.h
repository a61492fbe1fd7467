// The remote host over a serial line: the port (asy) with its reader thread and receive
// ring, the terminal driver over it (tty: typing, keys, the screen history, the monitor),
// the datagram exchange over the line, and the terminal key codes with their mnemonics
// (tty, trm). Owns the port's descriptor and the reader thread.
#pragma once

#include <cstdint>
#include <string>

#include "portlib/host_layers.h"
#include "portlib/timing.h"

extern "C" {

// The record asySet reads: five 32-bit fields.
struct AsySettings {
    std::int32_t port;      // not read here
    std::int32_t baud;      // a rate of the supported list, else the port keeps its rate
    std::int32_t parity;    // 0 even, 1 odd, 2 mark, 3 none
    std::int32_t databits;  // 5 to 8
    std::int32_t flow;      // bit 0: XON/XOFF both ways
};

// Read modes of asySetMode: low byte 1 = line mode, 0 = raw; high byte = the terminator.
inline constexpr std::uint16_t AsyRawMode = 0;
inline constexpr std::uint16_t AsyLineFeedMode = 1 | ('\n' << 8);

// settings: the first character is the port digit x; the port is the device of key "COMx"
// in section [Ports] of WQUORIN.INI, by default /dev/ttyS(x-1).
void asyStart(const char* settings, std::uint8_t* ok);
void asySet(std::int32_t ignored, const void* settings);
void asySetMode(const std::uint16_t* mode);
void asyTimeout(std::int32_t ms);
std::uint8_t asyReady();
void asyEvtHandle(EvtHandle* handle);
void asyRead(std::int32_t count, char* buffer, std::int32_t* n);
void asyWrite(std::int32_t count, const char* data, std::int32_t* n);
void asyBreak(std::int32_t ms);
void asyQuery(std::int32_t* ignored);
void asyReset(std::int32_t ignored);
void asyStop();

void ttyDrvStart();
void ttyDrvSet(std::int32_t ignored, const void* settings);
void ttyType(std::int32_t count, const char* text);
void ttyPress(std::uint8_t key);
void ttyCollect(std::int32_t count, char* buffer, std::int32_t ms, std::int32_t* n);
void ttyRetrieve(std::int32_t count, char* buffer, std::int32_t* cursor, std::int32_t* n);
void ttyMonitor(std::uint8_t on);
void ttyRefresh();
void ttyMessage(std::int32_t count, const char* text, std::uint8_t bar, std::uint8_t end);
void ttyDrvStop();
void ttyEvtHandle(EvtHandle* handle);

void ttyDtgSet(std::int32_t ignored, const DtgSettings* settings);
void ttyDtgStart(std::uint8_t* ok);
void ttySend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide);
void ttyRecv(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
             std::int32_t* count, std::uint8_t* success);
void ttyDtgStop();

void ttyMneCode(const char* mnemonic, std::uint8_t* code, std::uint8_t* found);
void ttyAscCode(char character, std::uint8_t* code, std::uint8_t* found);

// Kind 0 selects the terminal code routines above; other kinds select nothing, and then
// the forwarders find nothing.
void trmStart(std::uint8_t kind);
void trmMneCode(const char* mnemonic, std::uint8_t* code, std::uint8_t* found);
void trmAscCode(char character, std::uint8_t* code, std::uint8_t* found);
void trmStop();

}  // extern "C"

namespace quorin::portlib {

// The device a port digit names (the profile's [Ports] entry or the default).
std::string SerialDevicePath(char digit);

}  // namespace quorin::portlib
