// The message exchange with the remote host: a message crosses the transport's datagram
// layer in pieces of at most 80 characters, checked (length, checksum, acknowledgement,
// five attempts) or unchecked, with collisions answered, stray host lines echoed and every
// piece traced when asked. Also the outgoing and incoming blocks that the field codec fills
// and empties character by character, base-95 numbers, and the set-up, start and stop of
// the datagram layer, which reads the COMMUNICATE settings.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr std::int32_t HostPieceSize = 80;
inline constexpr std::int32_t MinBlockSize = 81;
inline constexpr std::int32_t MaxBlockSize = 1750;
inline constexpr std::int32_t MaxHostMessage = 32767;

struct host_codec_type {
    std::string outgoing;  // the block being filled
    // Positions in the block being filled of characters a trace must not show (passwords).
    std::vector<std::size_t> secret_positions;
    std::string incoming;  // the block being read
    std::size_t read_position = 0;
    std::int32_t block_size = MaxBlockSize;
    bool link_active = true;  // HostLinkActive
    // The last message exchanged failed (refused, timed out, broken off): a host in that
    // state is not asked for a goodbye whose answer may never come. ResetHostCodec keeps it.
    bool last_exchange_failed = false;
    bool checked = false;  // CheckedMode
    bool show = false;     // ShowDatagrams
    bool set_up = false;   // DatagramLinkSetUp
    bool buffers = false;  // the blocks are in use
};
extern host_codec_type HostCodec;

// Base-95 numbers of 2, 3 or 5 digits. Values beyond the digits' range are not the
// caller's to send: the magnitude is cut to what the digits hold.
std::string EncodeBase95(std::int32_t value, int digits);
// The digit of each byte, 32..126 for 0..94; 255 marks a byte that is no digit.
inline constexpr std::array<std::uint8_t, 256> Base95Digits = [] {
    std::array<std::uint8_t, 256> digits{};
    for (std::size_t b = 0; b < digits.size(); ++b)
        digits[b] = b >= 32 && b <= 126 ? static_cast<std::uint8_t>(b - 32) : 255;
    return digits;
}();
// False when a character lies outside 32..126. Inline: every received series value is one
// of these, decoded where it lies in the block.
inline bool DecodeBase95(std::string_view digits, std::int32_t& value) {
    value = 0;
    if (digits.empty()) return false;
    auto first = static_cast<std::uint32_t>(static_cast<unsigned char>(digits[0])) - 32U;
    if (first > 94) return false;
    const bool negative = first > 46;
    if (negative) first -= 47;
    if (first > 46) return false;
    std::uint64_t magnitude = first;
    const std::size_t size = digits.size();
    if (size <= 9) {
        // Nine digits stay far inside 64 bits: the checks wait for the end, and the loop has
        // no branch to take.
        std::uint32_t marks = 0;
#pragma GCC unroll 8
        for (std::size_t i = 1; i < size; ++i) {
            const std::uint8_t code = Base95Digits[static_cast<unsigned char>(digits[i])];
            marks |= code;
            magnitude = magnitude * 95 + code;
        }
        if ((marks & 0x80) != 0 || magnitude > INT32_MAX) return false;
    } else {
        for (std::size_t i = 1; i < size; ++i) {
            const auto code =
                static_cast<std::uint32_t>(static_cast<unsigned char>(digits[i])) - 32U;
            if (code > 94) return false;
            magnitude = magnitude * 95 + code;
            // Past 32 bits it only grows: refused here, before a long run could wrap it round.
            if (magnitude > INT32_MAX) return false;
        }
    }
    if (negative && magnitude == 0) {
        value = INT32_MIN;
        return true;
    }
    value = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
    return true;
}
std::int32_t DatagramChecksum(std::string_view body);

// Sends one message (at most the block size); ok tells whether the host took it.
void SendHostMessage(std::string_view text, bool& ok);
// The same with the text a trace shows in its place: as long as text, secrets hidden.
void SendHostMessage(std::string_view text, std::string_view shown, bool& ok);
// Receives one message (at most 32767 characters).
void ReceiveHostMessage(std::string& text, bool& ok);
void AnswerCollision(bool& ok);

void PutHostChar(char c);
// A character of a secret (a bank's password or access key): sent as it is, shown in a
// trace as "*".
void PutHostSecretChar(char c);
void GetHostChar(char& c);
void FlushHostMessage();
void ResetHostCodec();

void InitHostCodecBuffers();
void FreeHostCodecBuffers();
void SetUpDatagramLink();
void ApplyDatagramSettings(std::int32_t mask);
void StartDatagramLink(bool& ok);
void EndDatagramLink();
void CleanUpDatagramLink();
void InitDatagramLink();
void StopDatagramLink();

}  // namespace quorin
