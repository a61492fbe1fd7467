// The call pattern every request of the client stub follows: the busy flag, the wait for the
// reply that the user may cancel (an interrupt byte for the engine), the failure path, and
// the typed reads that never write past the caller's buffers.
#include <algorithm>
#include <string_view>
#include <vector>

#include "client/srv_internal.h"

namespace quorin::srvlink {

bool TakeHandle(SrvHandle** handle) {
    if (handle == nullptr || *handle == nullptr || (*handle)->busy != 0) return false;
    (*handle)->busy = 1;
    return true;
}

std::uint8_t ChannelStatus(RpcHandle* channel) {
    std::uint8_t status = RpcSocketError;
    RpcQuery(channel, nullptr, &status);
    return status;
}

namespace {

std::uint8_t LastTransportCode(RpcHandle* channel) {
    RpcQueryInfo info{};
    std::uint8_t status = 0;
    RpcQuery(channel, &info, &status);
    return info.socketStatus;
}

}  // namespace

SrvResultCode TranslateStatus(RpcHandle* channel, std::uint8_t status) {
    if (status != RpcSocketError) return status;
    return static_cast<SrvResultCode>(16 + LastTransportCode(channel));
}

bool SrvWaitReply(SrvHandle* handle, std::uint8_t* code) {
    *code = NMP_OTHER_ERROR;
    RpcQueryInfo info{};
    std::uint8_t status = RpcSocketError;
    RpcQuery(handle->channel, &info, &status);
    if (status != RpcOk) {
        *code = info.socketStatus;
        return false;
    }
    const NmpSocket sockets[2] = {info.socket, NMP_NO_SOCKET};
    std::uint16_t index = 0;
    std::uint8_t waited = NMP_OTHER_ERROR;
    NmpSelect(sockets, -1, &index, &waited);
    if (waited == NMP_OK) return true;
    if (waited == NMP_INTERRUPTED) {
        // The user asked to stop: the engine is told, and its reply still comes once the
        // command has stopped. Without an interrupt channel there is no one to tell.
        if (handle->signal_socket == NMP_NO_SOCKET) return true;
        std::uint8_t sent = NMP_OTHER_ERROR;
        NmpSignal(handle->signal_socket, &sent);
        if (sent == NMP_OK) return true;
        *code = sent;
        return false;
    }
    *code = waited;
    return false;
}

SrvResultCode SrvFailCall(SrvHandle* handle, std::uint8_t status, int phase, std::uint8_t code) {
    if (status == RpcSocketError && code == 0xFF) code = LastTransportCode(handle->channel);
    const bool cancelled = status == RpcSocketError && code == NMP_INTERRUPTED;
    std::uint8_t ignored = 0;
    if (cancelled) {
        if (handle->signal_socket != NMP_NO_SOCKET) NmpSignal(handle->signal_socket, &ignored);
        RpcAbort(handle->channel, &ignored);
    } else {
        RpcReset(handle->channel, &ignored);
    }
    handle->busy = 0;
    if (cancelled) return static_cast<SrvResultCode>(static_cast<std::uint16_t>(-phase));
    if (status == RpcSocketError) return static_cast<SrvResultCode>(16 + code);
    return status;
}

void SendText(RpcHandle* channel, const char* text) {
    std::string_view view = text != nullptr ? std::string_view(text) : std::string_view();
    // A counted text holds at most 65535 characters.
    if (view.size() > 0xFFFF) view = view.substr(0, 0xFFFF);
    RpcSWord(channel, static_cast<std::uint16_t>(view.size()));
    if (!view.empty()) RpcSStr(channel, view.data(), static_cast<std::uint32_t>(view.size()));
}

void ReceiveText(RpcHandle* channel, char* buffer, std::uint32_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    std::uint16_t n = 0;
    RpcRWord(channel, &n);
    if (ChannelStatus(channel) != RpcOk) return;
    const std::uint32_t room = buffer != nullptr && size > 0 ? size - 1 : 0;
    const std::uint32_t kept = std::min<std::uint32_t>(n, room);
    if (kept > 0) RpcRStr(channel, buffer, kept);
    if (n > kept) {
        std::vector<char> surplus(n - kept);
        RpcRStr(channel, surplus.data(), n - kept);
    }
    if (buffer != nullptr && size > 0) buffer[kept] = '\0';
}

void ReceiveReals(RpcHandle* channel, double* values, std::int64_t capacity, std::int64_t n) {
    if (ChannelStatus(channel) != RpcOk) return;
    if (values == nullptr) capacity = 0;
    for (std::int64_t i = 0; i < n && ChannelStatus(channel) == RpcOk; ++i) {
        double value = 0;
        RpcRLReal(channel, &value);
        if (i < capacity) values[i] = value;
    }
}

}  // namespace quorin::srvlink
