// The conversation with the remote host: the CONNECT, DISCONN, LINK, UNLINK, SEND, RECEIVE
// and REMOTE group with its settings, the connection state, CONNECT's handshake and the
// host's capabilities, LINK and UNLINK's bank requests, and the start-up and shut-down
// duties of the conversation.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/engine_types.h"
#include "kernel/settings.h"

namespace quorin {

struct cc_connect_type {
    std::uint8_t mode = 1;  // SCRIPT 1, NOSCRIPT 2
    filename file = DefaultFileName("QUORIN", "LIN", "FILENAME");
};
struct cc_disconn_type {
    bool abrupt = false;
    bool drop = true;
    std::uint8_t mode = 1;
    filename file = DefaultFileName("QUORIN", "UNL", "FILENAME");
};
struct cc_send_type {
    bool caption = true;
    bool data = true;
    bool document = false;
};
struct cc_receive_type {
    bool caption = true;
    bool data = true;
    bool document = false;
    bool convert = false;
};

// What the handshake learnt of the host.
struct host_capabilities_type {
    std::int32_t version = 100;
    std::int32_t block_size = 0;
    std::array<std::int32_t, 11> levels{};           // by request letter O C S R H B I D U X, other
    std::array<std::int32_t, 31> record_versions{};  // by object type code
};

struct host_conversation_type {
    cc_connect_type connect;
    cc_disconn_type disconn;
    cc_send_type send;
    cc_receive_type receive;
    host_capabilities_type host;
};
extern host_conversation_type HostConversation;

// The level slot of a request letter.
int CapabilityIndex(char letter);
// The engine's version code announced to the host.
std::int32_t EngineVersionCode();

void DefineConnectOptions(settings_request_type& request);
void DefineLinkOptions(settings_request_type& request);
void DefineDisconnOptions(settings_request_type& request);
void DefineUnlinkOptions(settings_request_type& request);
void DefineSendOptions(settings_request_type& request);
void DefineReceiveOptions(settings_request_type& request);
void ResetHostLinkOptions();

// The group handler's work for one command, and the group's start and end.
void RunHostLinkCommand();
void StartHostLinkGroup();
void EndHostLinkGroup();
void RunCommunicateCommand();
void RunHostConversation();
void RestartDatagramLink();

// Start-up and shut-down duties (in the order shut-down runs them).
void InitHostConversation();
void DropHostConnection();
void DisconnectHostConversation();
void StopHostDatagramChannel();
void FinishHostConversation();

}  // namespace quorin
