// The three layers of the remote host link: the device that opens the connection, the
// datagram exchange with the host program and the terminal driver, each an export family
// that forwards to the implementation its start or set-up call selected. Also the monitor
// callback that watches what the terminal driver sends and receives. The implementations
// live in their own units (serial_line, tcp_host, web_connection).
#pragma once

#include <cstdint>

#include "portlib/timing.h"

extern "C" {

// The settings every datagram implementation keeps its own copy of.
struct DtgSettings {
    std::int32_t time_limit = 30000;  // ms; 0 or less waits without limit
    std::uint8_t flag = 0;            // kept, not used by these layers
    std::uint8_t prompt = '.';        // the character the host shows when it is ready
    std::int32_t settle = 0;          // ms the serial line waits after the prompt
    std::uint8_t mode3270 = 0;        // kept, not used
};

struct DvcTable {
    void (*start)(const char* settings, std::uint8_t* ok);
    void (*set)(std::int32_t a, const void* b);
    void (*reset)(std::int32_t a);
    void (*query)(std::int32_t* b);
    void (*stop)();
};

struct DtgTable {
    void (*set)(std::int32_t a, const DtgSettings* settings);
    void (*start)(std::uint8_t* ok);
    void (*send)(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
                 std::uint8_t* success, std::uint8_t* collide);
    void (*recv)(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
                 std::int32_t* count, std::uint8_t* success);
    void (*stop)();
};

// The terminal driver's entries, in the order of its table.
struct DrvTable {
    void (*start)();
    void (*set)(std::int32_t a, const void* settings);
    void (*type)(std::int32_t count, const char* text);
    void (*press)(std::uint8_t key);
    void (*collect)(std::int32_t count, char* buffer, std::int32_t ms, std::int32_t* n);
    void (*retrieve)(std::int32_t count, char* buffer, std::int32_t* cursor, std::int32_t* n);
    void (*monitor)(std::uint8_t on);
    void (*refresh)();
    void (*message)(std::int32_t count, const char* text, std::uint8_t bar, std::uint8_t end);
    void (*stop)();
    void (*event_handle)(EvtHandle* handle);
};

// kind 1: a NUL-terminated text to show; 2: end of the shown line; 4: one character.
typedef void (*DrvMonitorProc)(std::int32_t kind, const char* text, std::int32_t ignored);

void dvcStart(std::uint8_t type, const char* settings, std::uint8_t* ok);
void dvcSet(std::int32_t a, const void* b);
void dvcReset(std::int32_t a);
void dvcQuery(std::uint8_t* type, std::int32_t* b);
void dvcStop();

void dtgSetup(std::uint8_t type, std::uint8_t* ok);
void dtgSet(std::int32_t a, const DtgSettings* settings);
void dtgStart(std::uint8_t* ok);
void dtgSend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide);
void dtgRecv(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
             std::int32_t* count, std::uint8_t* success);
void dtgStop();
void dtgCleanup();

// ok = 0 for a driver type without a table (nothing is started).
void drvStart(std::uint8_t type, std::uint8_t* ok);
void drvSet(std::int32_t a, const void* settings);
void drvType(std::int32_t count, const char* text);
void drvPress(std::uint8_t key);
void drvCollect(std::int32_t count, char* buffer, std::int32_t ms, std::int32_t* n);
void drvRetrieve(std::int32_t count, char* buffer, std::int32_t* cursor, std::int32_t* n);
void drvMonitor(std::uint8_t on);
void drvRefresh();
void drvMessage(std::int32_t count, const char* text, std::uint8_t bar, std::uint8_t end);
void drvStop();
void drvEvtHandle(EvtHandle* handle);

void drvMonSetCallback(DrvMonitorProc callback);
void drvMonClearCallback();
void drvMonitorDefault(std::int32_t kind, const char* text, std::int32_t ignored);
// Passes one event to the installed monitor.
void drvMonitorEvent(std::int32_t kind, const char* text);

}  // extern "C"
