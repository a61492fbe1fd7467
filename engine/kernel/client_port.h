// The port through which the engine's lower floors reach their client: the host fills it at
// start-up, so that the kernel never knows the transport. Every entry may be empty (a unit
// test that starts no server); an empty entry does nothing.
#pragma once

namespace quorin {

struct client_port_type {
    // Hands pending output to the client.
    void (*flush)() = nullptr;
};
extern client_port_type ClientPort;

inline void FlushClient() {
    if (ClientPort.flush != nullptr) ClientPort.flush();
}

}  // namespace quorin
