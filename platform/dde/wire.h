// The frames our programs exchange in a conversation, written and read through one byte writer
// and reader: kind (1 byte), transaction (4 bytes), body length (4 bytes), then the body's
// fields, each a 4-byte length and its bytes; every number big-endian. Lengths are checked
// against what arrived and against the largest frame before anything is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::dde {

enum class FrameKind : std::uint8_t {
    Open = 1,      // topic
    Execute = 2,   // command text
    Request = 3,   // item
    Poke = 4,      // item, data
    Advise = 5,    // item, mode ("1" automatic, "3" notify)
    Unadvise = 6,  // item
    Close = 7,     // (either side)
    Titles = 8,    // part of a window title
    Window = 9,    // window id, action, style
    Ack = 20,      // data (request, advise)
    Nack = 21,     // reason
    Update = 22,   // item, data ("" for a notify link), "1" when it is a notice
};

// The largest text a field carries.
constexpr std::size_t MaxText = 16u * 1024 * 1024;
constexpr std::size_t HeaderSize = 9;
// Fields of a frame with their lengths: a little more than two largest texts.
constexpr std::size_t MaxBody = 2 * MaxText + 64;

struct Frame {
    FrameKind kind = FrameKind::Close;
    std::uint32_t transaction = 0;
    std::vector<std::string> fields;

    const std::string& Field(std::size_t i) const;
};

// Appends the frame's bytes to `out`. False (nothing appended) for a field over MaxText.
bool EncodeFrame(const Frame& frame, std::string& out);

enum class DecodeResult { Frame, NeedMore, Damaged };

// Takes one frame off the front of `buffer` when it is whole. A frame of an unknown kind, a
// length past MaxBody or fields that do not fill the body exactly are damage.
DecodeResult DecodeFrame(std::string& buffer, Frame& frame);

}  // namespace quorin::dde
