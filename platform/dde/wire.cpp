// Frame encoding and decoding.
#include "platform/dde/wire.h"

namespace quorin::dde {

namespace {

void PutU32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The caller must have checked that four bytes are there. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended.
std::uint32_t GetU32(const std::string& in, std::size_t at) {
    const auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i]));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Must be extended together with FrameKind, or frames of a new kind are taken as damage.
bool KnownKind(std::uint8_t k) {
    return (k >= 1 && k <= 9) || (k >= 20 && k <= 22);
}

}  // namespace

const std::string& Frame::Field(std::size_t i) const {
    // Static so that the returned reference stays valid. A missing field reads the same as an
    // empty one.
    static const std::string none;
    return i < fields.size() ? fields[i] : none;
}

bool EncodeFrame(const Frame& frame, std::string& out) {
    std::size_t body = 0;
    // Sizes are checked before `out` is touched. Fields "R1C1" and "" make a body of 8 + 4 = 12
    // bytes, a frame of 21.
    for (const std::string& f : frame.fields) {
        if (f.size() > MaxText) return false;
        body += 4 + f.size();
    }
    if (body > MaxBody) return false;
    out.reserve(out.size() + HeaderSize + body);
    out.push_back(static_cast<char>(frame.kind));
    PutU32(out, frame.transaction);
    PutU32(out, static_cast<std::uint32_t>(body));
    for (const std::string& f : frame.fields) {
        PutU32(out, static_cast<std::uint32_t>(f.size()));
        out += f;
    }
    return true;
}

DecodeResult DecodeFrame(std::string& buffer, Frame& frame) {
    if (buffer.empty()) return DecodeResult::NeedMore;
    // Tested before the header is complete, so a wrong first byte is found at once.
    if (!KnownKind(static_cast<std::uint8_t>(buffer[0]))) return DecodeResult::Damaged;
    if (buffer.size() < HeaderSize) return DecodeResult::NeedMore;
    const std::uint32_t body = GetU32(buffer, 5);
    if (body > MaxBody) return DecodeResult::Damaged;
    if (buffer.size() < HeaderSize + body) return DecodeResult::NeedMore;
    Frame f;
    f.kind = static_cast<FrameKind>(buffer[0]);
    f.transaction = GetU32(buffer, 1);
    std::size_t at = HeaderSize;
    const std::size_t end = HeaderSize + body;
    while (at < end) {
        if (end - at < 4) return DecodeResult::Damaged;
        const std::uint32_t len = GetU32(buffer, at);
        at += 4;
        // Compared with what remains, so a huge length cannot overflow a sum.
        if (len > MaxText || len > end - at) return DecodeResult::Damaged;
        f.fields.emplace_back(buffer, at, len);
        at += len;
    }
    // Buffer and frame change only here, once the whole body has been accepted.
    buffer.erase(0, end);
    frame = std::move(f);
    return DecodeResult::Frame;
}

}  // namespace quorin::dde
