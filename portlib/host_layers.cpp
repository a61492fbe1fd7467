// Dispatch of the remote host's device, datagram and driver layers, and the monitor.
#include "portlib/host_layers.h"

#include "portlib/console.h"
#include "portlib/serial_line.h"
#include "portlib/tcp_host.h"
#include "portlib/web_connection.h"

namespace {

// The tables are filled by position, so each list must keep the member order of its struct. Device
// tables begin with start, while datagram tables begin with set.
constexpr DvcTable SerialDevice = {asyStart, asySet, asyReset, asyQuery, asyStop};
constexpr DvcTable TcpDevice = {tcpDvcStart, tcpDvcSet, tcpDvcReset, tcpDvcQuery, tcpDvcStop};
constexpr DtgTable SerialDatagrams = {ttyDtgSet, ttyDtgStart, ttySend, ttyRecv, ttyDtgStop};
constexpr DtgTable TcpDatagrams = {tcpDtgSet, tcpDtgStart, tcpSend, tcpRecv, tcpDtgStop};
constexpr DrvTable SerialDriver = {ttyDrvStart, ttyDrvSet,   ttyType,     ttyPress,
                                   ttyCollect,  ttyRetrieve, ttyMonitor,  ttyRefresh,
                                   ttyMessage,  ttyDrvStop,  ttyEvtHandle};
constexpr DvcTable WebDevice = {comStart, comSet, comReset, comQuery, comStop};
constexpr DtgTable WebDatagrams = {comDtgSet, comDtgStart, comSend, comRecv, comDtgStop};
constexpr DrvTable WebDriver = {comDrvStart, comDrvSet,   comType,     comPress,
                                comCollect,  comRetrieve, comMonitor,  comRefresh,
                                comMessage,  comDrvStop,  comEvtHandle};

// Type numbers belong to one layer only: 4 is the web connection here but TCP among the datagram
// types. An unknown type gives null, which the start calls report as a failure.
const DvcTable* DeviceTable(std::uint8_t type) {
    switch (type) {
        case 0:
            return &SerialDevice;
        case 3:
            return &TcpDevice;
        case 4:
            return &WebDevice;
        default:
            return nullptr;
    }
}
// TCP is 4 and the web connection 5 here, against 3 and 4 in DeviceTable, so a device type cannot
// be passed on as a datagram type.
const DtgTable* DatagramTable(std::uint8_t type) {
    switch (type) {
        case 0:
            return &SerialDatagrams;
        case 4:
            return &TcpDatagrams;
        case 5:
            return &WebDatagrams;
        default:
            return nullptr;
    }
}
// TCP has no driver table: of the three transports, only serial and web can be started as drivers.
const DrvTable* DriverTable(std::uint8_t type) {
    switch (type) {
        case 0:
            return &SerialDriver;
        case 4:
            return &WebDriver;
        default:
            return nullptr;
    }
}

// The current choice for each layer, one set for the whole process. A null table means that
// nothing has been chosen yet, and calls to that layer then do nothing beyond clearing their
// results. The layers are chosen independently; nothing here checks that they belong to the same
// transport.
struct host_layers_type {
    std::uint8_t device_type = 0;
    const DvcTable* device = nullptr;
    const DtgTable* datagrams = nullptr;
    const DrvTable* driver = nullptr;
    // Never null, so drvMonitorEvent can call it without a check.
    DrvMonitorProc monitor = drvMonitorDefault;
};
host_layers_type HostLayers;

}  // namespace

extern "C" {

void dvcStart(std::uint8_t type, const char* settings, std::uint8_t* ok) {
    HostLayers.device_type = type;
    const DvcTable* table = DeviceTable(type);
    if (table == nullptr) {
        *ok = 0;
        return;
    }
    // Chosen before it is started, and kept whatever start writes to ok, so a dvcStop after a
    // failed start still reaches this device. ok is preset to 1, so a start that leaves it alone
    // counts as a success.
    HostLayers.device = table;
    *ok = 1;
    table->start(settings, ok);
}

void dvcSet(std::int32_t a, const void* b) {
    if (HostLayers.device != nullptr) HostLayers.device->set(a, b);
}
void dvcReset(std::int32_t a) {
    if (HostLayers.device != nullptr) HostLayers.device->reset(a);
}
void dvcQuery(std::uint8_t* type, std::int32_t* b) {
    *type = HostLayers.device_type;
    // Without a device, b keeps the value the caller gave it; only the type is written.
    if (HostLayers.device != nullptr) HostLayers.device->query(b);
}
void dvcStop() {
    // The table stays chosen after a stop, so later device calls still go to the same device.
    if (HostLayers.device != nullptr) HostLayers.device->stop();
}

// Only chooses the layer; dtgStart starts it, and dtgSet can pass settings in between. An unknown
// type reports 0 and leaves the earlier choice in place.
void dtgSetup(std::uint8_t type, std::uint8_t* ok) {
    const DtgTable* table = DatagramTable(type);
    *ok = table != nullptr ? 1 : 0;
    if (table != nullptr) HostLayers.datagrams = table;
}
void dtgSet(std::int32_t a, const DtgSettings* settings) {
    if (HostLayers.datagrams != nullptr) HostLayers.datagrams->set(a, settings);
}
// ok begins at 0 here, unlike in dvcStart, so starting without a chosen layer is a failure, and
// the layer itself must report success.
void dtgStart(std::uint8_t* ok) {
    *ok = 0;
    if (HostLayers.datagrams != nullptr) HostLayers.datagrams->start(ok);
}
// Both results are cleared first, so a send without a chosen layer reads as failed and without a
// collision.
void dtgSend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide) {
    *success = 0;
    *collide = 0;
    if (HostLayers.datagrams != nullptr)
        HostLayers.datagrams->send(first, last, count, buffer, success, collide);
}
// The results are cleared first, so without a layer the caller sees no data, no last part and no
// success. The buffer is left untouched then, so it must be read only as far as count says.
void dtgRecv(std::uint8_t first, std::int32_t size, char* buffer, std::uint8_t* last,
             std::int32_t* count, std::uint8_t* success) {
    *last = 0;
    *count = 0;
    *success = 0;
    if (HostLayers.datagrams != nullptr)
        HostLayers.datagrams->recv(first, size, buffer, last, count, success);
}
void dtgStop() {
    if (HostLayers.datagrams != nullptr) HostLayers.datagrams->stop();
}
void dtgCleanup() {}

// The driver's start takes no ok, so 1 means only that the type is known and its start was called.
// An unknown type leaves the current driver in place.
void drvStart(std::uint8_t type, std::uint8_t* ok) {
    const DrvTable* table = DriverTable(type);
    if (table == nullptr) {
        *ok = 0;
        return;
    }
    HostLayers.driver = table;
    *ok = 1;
    table->start();
}
void drvSet(std::int32_t a, const void* settings) {
    if (HostLayers.driver != nullptr) HostLayers.driver->set(a, settings);
}
void drvType(std::int32_t count, const char* text) {
    if (HostLayers.driver != nullptr) HostLayers.driver->type(count, text);
}
void drvPress(std::uint8_t key) {
    if (HostLayers.driver != nullptr) HostLayers.driver->press(key);
}
// Clearing n first lets callers use it as the length even when no driver has been chosen.
void drvCollect(std::int32_t count, char* buffer, std::int32_t ms, std::int32_t* n) {
    *n = 0;
    if (HostLayers.driver != nullptr) HostLayers.driver->collect(count, buffer, ms, n);
}
void drvRetrieve(std::int32_t count, char* buffer, std::int32_t* cursor, std::int32_t* n) {
    *n = 0;
    // Without a driver the cursor keeps the caller's value, so it does not move.
    if (HostLayers.driver != nullptr) HostLayers.driver->retrieve(count, buffer, cursor, n);
}
void drvMonitor(std::uint8_t on) {
    if (HostLayers.driver != nullptr) HostLayers.driver->monitor(on);
}
void drvRefresh() {
    if (HostLayers.driver != nullptr) HostLayers.driver->refresh();
}
void drvMessage(std::int32_t count, const char* text, std::uint8_t bar, std::uint8_t end) {
    if (HostLayers.driver != nullptr) HostLayers.driver->message(count, text, bar, end);
}
void drvStop() {
    if (HostLayers.driver != nullptr) HostLayers.driver->stop();
}
// A handle of 0 stands for no driver, so callers must check for it before waiting on the handle.
void drvEvtHandle(EvtHandle* handle) {
    *handle = 0;
    if (HostLayers.driver != nullptr) HostLayers.driver->event_handle(handle);
}

void drvMonSetCallback(DrvMonitorProc callback) {
    // Null brings back the default instead of switching the monitor off; a caller who wants
    // silence must install a callback that does nothing.
    HostLayers.monitor = callback != nullptr ? callback : drvMonitorDefault;
}
void drvMonClearCallback() {
    HostLayers.monitor = drvMonitorDefault;
}
// Writes to the console: kind 1 is a text, 2 a line end and 4 a single character. Other kinds are
// ignored.
void drvMonitorDefault(std::int32_t kind, const char* text, std::int32_t) {
    if (kind == 1) {
        ConWrite(text);
    } else if (kind == 2) {
        ConLine();
    } else if (kind == 4) {
        // Reads the first character directly, so text must not be null for this kind, whereas
        // ConWrite accepts null. ConWritChar also flushes, which brings out text that kinds 1 and
        // 2 left in the buffer.
        ConWritChar(*text);
    }
}
// Calls the callback directly, so it runs on the caller's thread and has finished before this
// returns.
void drvMonitorEvent(std::int32_t kind, const char* text) {
    HostLayers.monitor(kind, text, 0);
}

}  // extern "C"
