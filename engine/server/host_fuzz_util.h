// What the host link's fuzz targets share: the units a field reader needs, started once,
// and one message from the host made of the input's bytes after the first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/host_datagrams.h"
#include "server/server.h"

namespace quorin::fuzz {

inline void StartHostUnits() {
    InstallClientPort();
    InitMemoryPools();
    InitStringMemory();
    InitOutput();
    InitMessages();
    ClientConsole.active = false;
    BreakFlag.store(0);
    CommandStatus = 1;
}

// A fresh codec whose incoming message is data[1..size); the first byte is the target's
// own choice. size must be at least 1.
inline void ReceiveHostMessage(const std::uint8_t* data, std::size_t size) {
    static const bool started = (StartHostUnits(), true);
    (void)started;
    CommandStatus = 1;
    HostCodec = host_codec_type{};
    ResetHostCodec();
    HostCodec.incoming.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
}

}  // namespace quorin::fuzz
