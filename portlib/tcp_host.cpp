// The remote host over TCP: the remote-execution log-in and the datagram exchange.
#include "portlib/tcp_host.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "portlib/breaks.h"
#include "portlib/timing.h"

namespace {

constexpr std::int32_t ReadAheadSize = 2048;
// A wait without limit still looks for a break this often.
constexpr std::int32_t BreakSliceMs = 100;

struct tcp_host_type {
    NmpSocket socket = NMP_NO_SOCKET;
    bool layer_started = false;  // this device holds a start of the socket layer
    int push_back = -1;          // a character read too early, or -1
    char read_ahead[ReadAheadSize] = {};
    std::int32_t fill = 0;
    std::int32_t position = 0;
    // A datagram's pieces go out together at its line end: the host acts on whole lines,
    // and one write a line keeps small pieces from becoming one packet each.
    std::string pending;
    DtgSettings settings;
    bool settings_set = false;
};
tcp_host_type TcpHost;

void SetTimeLimit() {
    tmgTimerSet(TcpHost.settings.time_limit > 0 ? TcpHost.settings.time_limit : -1);
}

// The next character from the host. Fails on a time-out, a break, a closed or broken socket.
bool ReadHostChar(char& c) {
    if (TcpHost.push_back >= 0) {
        c = static_cast<char>(TcpHost.push_back);
        TcpHost.push_back = -1;
        return true;
    }
    if (TcpHost.position < TcpHost.fill) {
        c = TcpHost.read_ahead[TcpHost.position++];
        return true;
    }
    if (TcpHost.socket == NMP_NO_SOCKET) return false;
    const unsigned long breaks = quorin::portlib::BreakCount();
    const NmpSocket list[2] = {TcpHost.socket, NMP_NO_SOCKET};
    for (;;) {
        const std::int32_t left = tmgTimerRemains();
        if (left <= 0) return false;
        std::uint16_t index = 0;
        std::uint8_t status = NMP_OK;
        NmpSelect(list, std::min(left, BreakSliceMs), &index, &status);
        if (status == NMP_OK) break;
        if (status != NMP_TIMED_OUT) return false;
        if (quorin::portlib::BreakCount() != breaks) return false;
    }
    std::int32_t count = 0;
    std::uint8_t status = NMP_OK;
    NmpRead(TcpHost.socket, TcpHost.read_ahead, ReadAheadSize, &count, &status);
    if (status != NMP_OK || count <= 0) return false;
    TcpHost.fill = count;
    TcpHost.position = 1;
    c = TcpHost.read_ahead[0];
    return true;
}

bool WriteHost(const char* data, std::int32_t count) {
    if (TcpHost.socket == NMP_NO_SOCKET) return false;
    if (count <= 0) return true;
    std::uint8_t status = NMP_OK;
    NmpWrite(TcpHost.socket, data, count, &status);
    return status == NMP_OK;
}

bool Printable(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 32 && code <= 126;
}

void EnsureSettings() {
    if (!TcpHost.settings_set) {
        TcpHost.settings = DtgSettings{};
        TcpHost.settings_set = true;
    }
}

}  // namespace

extern "C" {

void tcpDvcStart(const char* settings, std::uint8_t* ok) {
    *ok = 0;
    std::uint8_t status = NMP_OK;
    NmpStartup(&status);
    if (status != NMP_OK) return;
    TcpHost.layer_started = true;
    const std::string text(settings, strnlen(settings, 256));
    std::string_view fields[5];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t semicolon = text.find(';', start);
        if (semicolon == std::string::npos) {
            tcpDvcStop();
            return;
        }
        fields[i] = std::string_view(text).substr(start, semicolon - start);
        start = semicolon + 1;
    }
    fields[4] = std::string_view(text).substr(start);

    NmpName name{};
    std::memcpy(name.host, fields[0].data(), std::min<std::size_t>(fields[0].size(), 31));
    std::memcpy(name.port, fields[1].data(), std::min<std::size_t>(fields[1].size(), 15));
    name.protocol = 1;
    NmpSocket socket = NMP_NO_SOCKET;
    NmpOpen(&name, &socket, &status);
    if (status != NMP_OK) {
        TcpHost.socket = NMP_NO_SOCKET;
        tcpDvcStop();
        return;
    }
    TcpHost.socket = socket;
    // No separate error channel: the port field is "0".
    bool sent = WriteHost("0", 2);
    for (int i = 2; i < 5 && sent; ++i) {
        const std::string field(fields[i]);
        sent = WriteHost(field.c_str(), static_cast<std::int32_t>(field.size() + 1));
    }
    char answer = 1;
    TcpHost.push_back = -1;
    TcpHost.fill = TcpHost.position = 0;
    EnsureSettings();
    SetTimeLimit();
    const bool answered = sent && ReadHostChar(answer);
    tmgTimerSet(0);
    if (!answered || answer != 0) {
        tcpDvcStop();
        return;
    }
    *ok = 1;
}

void tcpDvcSet(std::int32_t, const void*) {}
void tcpDvcReset(std::int32_t) {}
void tcpDvcQuery(std::int32_t*) {}

void tcpDvcStop() {
    if (TcpHost.socket != NMP_NO_SOCKET) {
        std::uint8_t status = NMP_OK;
        NmpClose(TcpHost.socket, &status);
        TcpHost.socket = NMP_NO_SOCKET;
    }
    TcpHost.push_back = -1;
    TcpHost.fill = TcpHost.position = 0;
    TcpHost.pending.clear();
    // Only a start this device made is given back: the engine's own link shares the layer.
    if (TcpHost.layer_started) {
        std::uint8_t status = NMP_OK;
        NmpCleanup(&status);
        TcpHost.layer_started = false;
    }
}

void tcpDtgSet(std::int32_t, const DtgSettings* settings) {
    EnsureSettings();
    TcpHost.settings = *settings;
}

void tcpDtgStart(std::uint8_t* ok) {
    EnsureSettings();
    TcpHost.pending.clear();
    // What the host already sent stays: a host shows its prompt as soon as it is ready,
    // often in the same packet as the line before, and the engine restarts the exchange
    // between command groups. Thrown away, that prompt would never come again.
    *ok = 1;
}

void tcpSend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide) {
    EnsureSettings();
    *collide = 0;
    bool ok = true;
    if (first) {
        SetTimeLimit();
        char c = 0;
        for (;;) {
            if (!ReadHostChar(c)) {
                ok = false;
                break;
            }
            if (!Printable(c)) continue;
            if (static_cast<unsigned char>(c) != TcpHost.settings.prompt) {
                TcpHost.push_back = static_cast<unsigned char>(c);
                *collide = 1;
                ok = false;
            }
            break;
        }
        tmgTimerSet(0);
    }
    if (ok) {
        TcpHost.pending.append(buffer, static_cast<std::size_t>(std::max(count, 0)));
        if (last) TcpHost.pending.push_back('\n');
        if (last || TcpHost.pending.size() >= ReadAheadSize) {
            ok = WriteHost(TcpHost.pending.data(),
                           static_cast<std::int32_t>(TcpHost.pending.size()));
            TcpHost.pending.clear();
        }
    }
    if (!ok) TcpHost.pending.clear();
    if (!ok && !*collide) WriteHost("\n", 1);
    *success = ok ? 1 : 0;
}

void tcpRecv(std::uint8_t, std::int32_t size, char* buffer, std::uint8_t* last, std::int32_t* count,
             std::uint8_t* success) {
    EnsureSettings();
    *last = 0;
    *count = 0;
    SetTimeLimit();
    char c = 0;
    for (;;) {
        // What the read-ahead holds is taken in one sweep, up to the line end or the room.
        if (TcpHost.push_back < 0) {
            while (TcpHost.position < TcpHost.fill && *count < size) {
                c = TcpHost.read_ahead[TcpHost.position];
                if (c == '\n') break;
                ++TcpHost.position;
                if (Printable(c)) buffer[(*count)++] = c;
            }
        }
        if (!ReadHostChar(c)) {
            tmgTimerSet(0);
            WriteHost("\n", 1);
            *success = 0;
            return;
        }
        if (c == '\n') {
            *last = 1;
            break;
        }
        if (!Printable(c)) continue;
        if (*count >= size) {
            TcpHost.push_back = static_cast<unsigned char>(c);
            break;
        }
        buffer[(*count)++] = c;
    }
    tmgTimerSet(0);
    *success = 1;
}

void tcpDtgStop() {}

}  // extern "C"

namespace quorin::portlib {

void TcpHostAdoptSocket(NmpSocket socket) {
    tcpDvcStop();
    std::uint8_t status = NMP_OK;
    NmpStartup(&status);
    TcpHost.layer_started = status == NMP_OK;
    TcpHost.socket = socket;
}

}  // namespace quorin::portlib
