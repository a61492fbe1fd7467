// The message exchange with the remote host: a message crosses the transport's datagram
// layer in pieces of at most 80 characters, checked (length, checksum, acknowledgement,
// five attempts) or unchecked, with collisions answered, stray host lines echoed and every
// piece traced when asked. Also the outgoing and incoming blocks that the field codec fills
// and empties character by character, base-95 numbers, and the set-up, start and stop of
// the datagram layer, which reads the COMMUNICATE settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr std::int32_t HostPieceSize = 80;
inline constexpr std::int32_t MinBlockSize = 81;
inline constexpr std::int32_t MaxBlockSize = 1750;
inline constexpr std::int32_t MaxHostMessage = 32767;

struct host_codec_type {
    std::string outgoing;  // the block being filled
    std::string incoming;  // the block being read
    std::size_t read_position = 0;
    std::int32_t block_size = MaxBlockSize;
    bool link_active = true;  // HostLinkActive
    bool checked = false;     // CheckedMode
    bool show = false;        // ShowDatagrams
    bool set_up = false;      // DatagramLinkSetUp
    bool buffers = false;     // the blocks are in use
};
extern host_codec_type HostCodec;

// Base-95 numbers of 2, 3 or 5 digits. Values beyond the digits' range are not the
// caller's to send: the magnitude is cut to what the digits hold.
std::string EncodeBase95(std::int32_t value, int digits);
// False when a character lies outside 32..126.
bool DecodeBase95(std::string_view digits, std::int32_t& value);
std::int32_t DatagramChecksum(std::string_view body);

// Sends one message (at most the block size); ok tells whether the host took it.
void SendHostMessage(std::string_view text, bool& ok);
// Receives one message (at most 32767 characters).
void ReceiveHostMessage(std::string& text, bool& ok);
void AnswerCollision(bool& ok);

void PutHostChar(char c);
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
