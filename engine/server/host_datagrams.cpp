// Messages to and from the remote host over the transport's datagram layer.
#include "server/host_datagrams.h"

#include <algorithm>
#include <array>

#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "portlib/host_layers.h"
#include "server/host_communicate.h"

namespace quorin {

// Exchanges messages with the remote host as datagrams, either plain or with a length, a checksum
// and an acknowledgement. Characters gather in HostCodec.outgoing until FlushHostMessage sends
// them, and GetHostChar hands out HostCodec.incoming, receiving a new message when the last is
// used up. Both directions share HostCodec.link_active: a failed exchange clears it, after which
// characters put are dropped and characters read are blanks, until ResetHostCodec sets it again.
// Settings come from CommSettings through ApplyDatagramSettings.
host_codec_type HostCodec;

namespace {

// The first character of a datagram tells its kind. Anything outside these six is taken as a plain
// text line from the host.
constexpr char HeaderUnchecked = '^';
constexpr char HeaderChecked = '~';
constexpr char HeaderRepeated = '`';
constexpr char Acknowledge = '}';
constexpr char Refuse = ']';
constexpr char Abort = '>';

// Host text lines taken in place of one datagram before the exchange is given up: a host
// that only talks never lets the engine go otherwise.
constexpr int MaxHostTextLines = 1000;
// Counts the first transmission too: a datagram is refused at most five times before the exchange
// ends.
constexpr int MaxAttempts = 5;

// States of one exchange.
enum ExchangeState { GiveUp = 0, Failed = 1, Checked = 2, Done = 3, Again = 4, Retry = 5 };

bool BreakRequested() {
    return BreakFlag.load() != 0;
}

// A piece of a message and the text a trace shows for it (as long, with its secrets hidden).
void SendDatagramPiece(bool first, bool last, std::string_view piece, std::string_view shown,
                       bool& ok, bool& collision) {
    std::uint8_t success = 0;
    std::uint8_t collide = 0;
    dtgSend(first ? 1 : 0, last ? 1 : 0, static_cast<std::int32_t>(piece.size()), piece.data(),
            &success, &collide);
    ok = success != 0;
    // Set just when the send failed, so ok and collision are never both true.
    collision = !ok && collide != 0;
    if (HostCodec.show) {
        if (first) OutputString("    Sending: ");
        OutputString(shown);
        if (last) EndOutputLine();
        if (!ok) {
            if (!last) EndOutputLine();
            OutputLine(collision ? "    Collision detected." : "    Send failed.");
        }
    }
    // A collision is not reported as an error: the host spoke first, and the caller can read what
    // it said and send again.
    if (!ok && !collision) ReportCommandError("COMMTIME");
}

void SendDatagramPiece(bool first, bool last, std::string_view piece, bool& ok, bool& collision) {
    SendDatagramPiece(first, last, piece, piece, ok, collision);
}

// Receives up to max characters of the current datagram into piece (replacing it).
void ReceiveDatagramPiece(bool first, std::int32_t max, std::string& piece, bool& last, bool& ok) {
    std::array<char, HostPieceSize> buffer{};
    // Keeps the request within the buffer, whatever the caller asks for.
    max = std::clamp<std::int32_t>(max, 0, HostPieceSize);
    std::uint8_t ended = 0;
    std::int32_t count = 0;
    std::uint8_t success = 0;
    dtgRecv(first ? 1 : 0, max, buffer.data(), &ended, &count, &success);
    ok = success != 0;
    // The transport never gives more than asked; a count beyond is not trusted.
    count = std::clamp<std::int32_t>(count, 0, max);
    last = ended != 0;
    // A failed receive leaves the piece empty, so no caller takes in half-filled data.
    piece.assign(buffer.data(), ok ? static_cast<std::size_t>(count) : 0);
    if (HostCodec.show) {
        if (ok) {
            if (first) OutputString("    Recving: ");
            OutputString(piece);
            if (last) EndOutputLine();
        } else {
            if (!first) EndOutputLine();
            OutputLine("    Recv failed.");
        }
    }
    if (!ok) ReportCommandError("COMMTIME");
}

// The first character of a datagram; an empty line gives code 0. more: the datagram goes on.
void ReceiveControlChar(char& c, bool& more, bool& ok) {
    std::string piece;
    bool last = false;
    ReceiveDatagramPiece(true, 1, piece, last, ok);
    c = piece.empty() ? '\0' : piece[0];
    // False after a failure too, so callers do not try to discard the rest of a datagram that
    // cannot be read.
    more = ok && !last;
}

// Pass first as true when nothing of the datagram has been read, as after a collision, and false
// to go on with one already begun. A rest of 100 characters can go as pieces of 40, 40 and 20.
void DiscardDatagramRest(bool first, bool& ok) {
    std::string piece;
    bool last = false;
    do {
        ReceiveDatagramPiece(first, 40, piece, last, ok);
        first = false;
    } while (ok && !last);
}

// The host sent a text line beginning with c: shown whole when it fits 80 characters.
void EchoHostLine(char c, bool& more, ExchangeState& state) {
    state = Retry;
    std::string line;
    // Code 0 stands for an empty line, which is shown as an empty line.
    if (c != '\0') line.push_back(c);
    if (more) {
        std::string piece;
        bool last = false;
        bool ok = false;
        ReceiveDatagramPiece(false, HostPieceSize - 1, piece, last, ok);
        if (!ok) {
            state = Failed;
        } else {
            line += piece;
            if (!last) {
                // A line too long to show is read to its end and treated as a damaged datagram: a
                // sender counts an attempt, a receiver refuses it, and AnswerCollision gives up.
                state = Again;
                DiscardDatagramRest(false, ok);
                if (!ok) state = Failed;
            }
        }
    }
    if (state == Retry) OutputLine(line);
    // Whatever was left has been read or the link has failed, so the caller must not discard
    // again.
    more = false;
}

void SendAbortDatagram() {
    bool ok = false;
    bool collision = false;
    // While the host is talking, its datagram is read away and the abort tried again. No result is
    // returned, since the exchange has already failed for the caller.
    for (int tries = 0; tries < MaxHostTextLines; ++tries) {
        SendDatagramPiece(true, true, std::string_view(&Abort, 1), ok, collision);
        if (!collision || BreakRequested()) return;
        bool discarded = false;
        DiscardDatagramRest(true, discarded);
        if (!discarded) return;
    }
}

void SendReplyDatagram(char reply, ExchangeState& state) {
    bool ok = false;
    bool collision = false;
    SendDatagramPiece(true, true, std::string_view(&reply, 1), ok, collision);
    // A collision here means the host sent something instead of waiting for the reply, so the two
    // sides are out of step.
    state = ok ? Done : (collision ? GiveUp : Failed);
}

void SendBody(std::string_view text, std::string_view shown, bool end, bool& ok) {
    bool collision = false;
    // An empty last part still needs a piece of its own, or the datagram would stay open. An empty
    // part in the middle sends nothing.
    if (text.empty() && end) {
        SendDatagramPiece(false, true, text, ok, collision);
        return;
    }
    // The caller must pass ok as true, as the loop tests it before the first piece. The shown text
    // must be as long as the text, since both are cut at the same offsets.
    for (std::size_t at = 0; at < text.size() && ok;) {
        const std::size_t n = std::min<std::size_t>(HostPieceSize, text.size() - at);
        SendDatagramPiece(false, end && at + n == text.size(), text.substr(at, n),
                          shown.substr(at, n), ok, collision);
        at += n;
    }
}

void SendBody(std::string_view text, bool end, bool& ok) {
    SendBody(text, text, end, ok);
}

void SendHostDatagram(std::string_view text, std::string_view shown, bool& ok, bool& collision) {
    collision = false;
    // A plain datagram is the header and the text, and no answer is awaited. With empty text the
    // header is also the last piece.
    if (!HostCodec.checked) {
        const char header = HeaderUnchecked;
        SendDatagramPiece(true, text.empty(), std::string_view(&header, 1), ok, collision);
        if (ok && !text.empty()) SendBody(text, shown, true, ok);
        return;
    }
    // A checked datagram is the header, two characters of length, the text and three of checksum.
    // For "AB" the sum is 65 + 66 = 131, or 1 * 95 + 36, sent as " !D"; the length 2 is a blank
    // and a double quote.
    const std::string sum = EncodeBase95(DatagramChecksum(text), 3);
    const std::string length = EncodeBase95(static_cast<std::int32_t>(text.size()), 2);
    int attempt = 1;
    int text_lines = 0;
    char header = HeaderChecked;
    for (;;) {
        SendDatagramPiece(true, false, std::string_view(&header, 1), ok, collision);
        if (ok) SendBody(length, false, ok);
        if (ok) SendBody(text, shown, false, ok);
        if (ok) SendBody(sum, true, ok);
        // Leaves without waiting for an answer, because the host has not had a complete datagram.
        if (!ok) return;

        ExchangeState state = Failed;
        char c = 0;
        bool more = false;
        bool received = false;
        ReceiveControlChar(c, more, received);
        if (received) {
            switch (c) {
                case Acknowledge:
                    state = Done;
                    break;
                case Refuse:
                    state = Again;
                    break;
                case Abort:
                    ReportCommandError("HOSTABT");
                    state = Failed;
                    break;
                case HeaderUnchecked:
                case HeaderRepeated:
                case HeaderChecked:
                    ReportCommandError("COMMSYNC");
                    state = GiveUp;
                    break;
                default:
                    EchoHostLine(c, more, state);
                    // Lines are counted apart from attempts, so a host that prints a few messages
                    // does not use up the five tries.
                    if (state == Retry && ++text_lines > MaxHostTextLines) {
                        ReportCommandError("COMMSYNC");
                        state = GiveUp;
                    }
            }
            // The rest must be read away, or the next receive would start in the middle of this
            // answer.
            if (more) {
                bool discarded = false;
                DiscardDatagramRest(false, discarded);
                if (!discarded) state = Failed;
            }
        }
        if (state == Again) {
            if (attempt >= MaxAttempts) {
                ReportCommandError("HOSTTRY");
                state = GiveUp;
            } else {
                ++attempt;
                // Tells the host that this replaces the datagram it refused; a receiver here
                // accepts this header only after a refusal of its own.
                header = HeaderRepeated;
                state = Retry;
            }
        } else if (state == Retry) {
            // A host line in place of the answer: the host missed the datagram, which
            // goes again as a first transmission without counting an attempt.
            header = HeaderChecked;
        }
        // The break is looked at just before another round, so an exchange that is already
        // finished keeps its result.
        if (state == Retry && BreakRequested()) state = Failed;
        if (state == Retry) continue;
        if (state == GiveUp) SendAbortDatagram();
        ok = state == Done;
        return;
    }
}

// Receives the body of a checked datagram and checks it; state Again when it is damaged.
void ReceiveCheckedBody(std::string& text, bool& more, ExchangeState& state) {
    std::string piece;
    bool last = false;
    bool ok = false;
    // Every early return below that does not set another state counts as damage, which makes the
    // caller ask for the datagram again.
    state = Again;
    ReceiveDatagramPiece(false, 2, piece, last, ok);
    if (!ok) {
        state = Failed;
        more = false;
        return;
    }
    more = !last;
    std::int32_t length = 0;
    // The length must be two characters with more to follow, and it is held to MaxHostMessage
    // before any text is stored.
    if (piece.size() != 2 || last || !DecodeBase95(piece, length) || length < 0 ||
        length > MaxHostMessage)
        return;
    text.clear();
    while (static_cast<std::int32_t>(text.size()) < length && !last) {
        // Never asks past the announced length, so the checksum stays unread until its own step.
        const auto want =
            std::min<std::int32_t>(HostPieceSize, length - static_cast<std::int32_t>(text.size()));
        ReceiveDatagramPiece(false, want, piece, last, ok);
        if (!ok) {
            state = Failed;
            more = false;
            return;
        }
        text += piece;
        more = !last;
    }
    // The datagram ended before its checksum, so it cannot be verified.
    if (last) return;
    ReceiveDatagramPiece(false, 3, piece, last, ok);
    if (!ok) {
        state = Failed;
        more = false;
        return;
    }
    more = !last;
    std::int32_t sum = 0;
    // The checksum must be three characters and must close the datagram; anything after it also
    // counts as damage.
    if (piece.size() != 3 || !last || !DecodeBase95(piece, sum)) return;
    if (sum != DatagramChecksum(text)) return;
    // The acknowledgement goes out once length and sum agree, and sending it is what turns the
    // state to Done.
    SendReplyDatagram(Acknowledge, state);
    if (state == GiveUp) ReportCommandError("COMMSYNC");
}

// Receives an unchecked body: pieces until the datagram ends.
void ReceiveUncheckedBody(std::string& text, bool& more, ExchangeState& state) {
    std::string piece;
    bool last = false;
    bool ok = true;
    text.clear();
    while (!last) {
        // Tested before each read, so the text can pass the limit by less than one piece. A
        // message that ends on reaching it is accepted.
        if (static_cast<std::int32_t>(text.size()) >= MaxHostMessage) {
            ReportCommandError("COMMSYNC");
            state = GiveUp;
            more = true;
            return;
        }
        ReceiveDatagramPiece(false, HostPieceSize, piece, last, ok);
        if (!ok) {
            state = Failed;
            more = false;
            return;
        }
        text += piece;
    }
    more = false;
    state = Done;
}

}  // namespace

std::string EncodeBase95(std::int32_t value, int digits) {
    // The first digit runs from 0 to 46, leaving room above it for the sign. Two digits therefore
    // hold 47 * 95 - 1 = 4464 at most, and three hold 424174.
    std::uint32_t limit = 47;
    for (int i = 1; i < digits; ++i)
        limit *= 95;
    const bool negative = value < 0;
    // The smallest integer has no magnitude of its own: the sign mark with magnitude 0.
    std::uint32_t magnitude =
        value == INT32_MIN ? 0 : static_cast<std::uint32_t>(negative ? -value : value);
    // A larger value is held at the limit instead of spilling into the sign: 5000 in two digits
    // becomes 4464, written "N~".
    magnitude = std::min(magnitude, limit - 1);
    std::string out(static_cast<std::size_t>(digits), ' ');
    for (int i = digits - 1; i >= 0; --i) {
        // Digits are the printable characters from the blank, 32, to the tilde, 126, so small
        // values are padded on the left with blanks.
        out[static_cast<std::size_t>(i)] = static_cast<char>(32 + magnitude % 95);
        magnitude /= 95;
    }
    // Raising the first digit by 47 marks a negative number: -1 in two digits is "O!", where 1 is
    // a blank and "!".
    if (negative) out[0] = static_cast<char>(out[0] + 47);
    return out;
}

std::int32_t DatagramChecksum(std::string_view body) {
    std::int32_t sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    // Keeps the last encoded character from being a blank. A sum of 95 becomes -94, whose last
    // digit is 94, and an empty body gives 1.
    return sum % 95 == 0 ? 1 - sum : sum;
}

void SendHostMessage(std::string_view text, bool& ok) {
    SendHostMessage(text, text, ok);
}

void SendHostMessage(std::string_view text, std::string_view shown, bool& ok) {
    // A trace must never show more or less than what goes.
    if (shown.size() != text.size()) shown = text;
    ok = true;
    // After each collision the host's datagram is dealt with and the whole message is sent again
    // from its start. Running out of tries or a break ends in failure below.
    for (int tries = 0; tries <= MaxHostTextLines; ++tries) {
        bool collision = false;
        SendHostDatagram(text, shown, ok, collision);
        if (!collision) return;
        AnswerCollision(ok);
        if (!ok) return;
        if (BreakRequested()) break;
    }
    ok = false;
}

// Reads what the host sent when both spoke at once. A text line is shown and a plain message is
// thrown away, and in both cases ok tells the caller to send again. Any other control character
// ends the exchange.
void AnswerCollision(bool& ok) {
    char c = 0;
    bool more = false;
    bool received = false;
    ReceiveControlChar(c, more, received);
    if (!received) {
        ok = false;
        return;
    }
    ExchangeState state = Retry;
    switch (c) {
        case Abort:
            ReportCommandError("HOSTABT");
            state = Failed;
            break;
        case Refuse:
        case HeaderRepeated:
        case Acknowledge:
        case HeaderChecked:
            ReportCommandError("COMMSYNC");
            state = GiveUp;
            break;
        case HeaderUnchecked:
            state = Retry;
            break;
        default:
            EchoHostLine(c, more, state);
            if (state == Again) {
                ReportCommandError("COMMSYNC");
                state = GiveUp;
            }
    }
    if (more) {
        bool discarded = false;
        DiscardDatagramRest(false, discarded);
        // When even the rest cannot be read, the state drops to Failed and no abort is sent over
        // the broken link.
        if (!discarded) state = Failed;
    }
    if (state == GiveUp) SendAbortDatagram();
    ok = state == Retry;
}

void ReceiveHostMessage(std::string& text, bool& ok) {
    text.clear();
    int attempt = 1;
    int text_lines = 0;
    for (;;) {
        ExchangeState state = Failed;
        char c = 0;
        bool more = false;
        bool received = false;
        ReceiveControlChar(c, more, received);
        if (received) {
            switch (c) {
                case Abort:
                    ReportCommandError("HOSTABT");
                    state = Failed;
                    break;
                case Refuse:
                case Acknowledge:
                    state = GiveUp;
                    break;
                // A plain message is accepted whatever ERRCHECK says here; that setting governs
                // sending alone. A header with nothing after it is out of step.
                case HeaderUnchecked:
                    if (more)
                        ReceiveUncheckedBody(text, more, state);
                    else
                        state = GiveUp;
                    break;
                case HeaderRepeated:
                    // A repeated header is right only once this side has refused something, and a
                    // first-time header only before that.
                    state = attempt == 1 ? GiveUp : Checked;
                    break;
                case HeaderChecked:
                    state = attempt == 1 ? Checked : GiveUp;
                    break;
                default:
                    EchoHostLine(c, more, state);
                    if (state == Retry && ++text_lines > MaxHostTextLines) state = GiveUp;
            }
            if (state == GiveUp) ReportCommandError("COMMSYNC");
        }
        if (state == Checked) ReceiveCheckedBody(text, more, state);
        // A damaged or unwanted datagram is read to its end first, so that the refusal or the
        // abort does not meet the host still sending.
        if (state != Done && state != Failed && more) {
            bool discarded = false;
            DiscardDatagramRest(false, discarded);
            if (!discarded) state = Failed;
        }
        if (state == Again) {
            if (attempt >= MaxAttempts) {
                ReportCommandError("COMMTRY");
                state = GiveUp;
            } else {
                ++attempt;
                SendReplyDatagram(Refuse, state);
                // The refusal went out, which is not the end of the message: the loop goes round
                // to receive the repeat.
                if (state == Done) state = Retry;
                if (state == GiveUp) ReportCommandError("COMMSYNC");
            }
        }
        if (state == Retry && BreakRequested()) state = Failed;
        if (state == Retry) continue;
        if (state == GiveUp) SendAbortDatagram();
        ok = state == Done;
        // Part of a message is not handed on when the exchange fails.
        if (!ok) text.clear();
        return;
    }
}

void PutHostChar(char c) {
    if (!HostCodec.link_active) return;
    // A full block leaves when the next character arrives, so the last block of a message waits
    // for a call to FlushHostMessage.
    if (static_cast<std::int32_t>(HostCodec.outgoing.size()) >= HostCodec.block_size)
        FlushHostMessage();
    // Tested again because the flush may just have lost the link.
    if (HostCodec.link_active) HostCodec.outgoing.push_back(c);
}

void PutHostSecretChar(char c) {
    PutHostChar(c);
    // Recorded after the character is stored, since storing it may flush and empty both lists.
    // With a full block, the secret character lands at position 0 of the new one.
    if (HostCodec.link_active && !HostCodec.outgoing.empty())
        HostCodec.secret_positions.push_back(HostCodec.outgoing.size() - 1);
}

void FlushHostMessage() {
    if (HostCodec.link_active) {
        bool ok = false;
        std::string shown;
        // A masked copy is made just when a trace is on and there is something to hide; the host
        // gets the real text. For "pw" at positions 4 and 5, the trace shows two asterisks there.
        if (HostCodec.show && !HostCodec.secret_positions.empty()) {
            shown = HostCodec.outgoing;
            for (std::size_t at : HostCodec.secret_positions)
                if (at < shown.size()) shown[at] = '*';
        }
        // An empty buffer is sent as well, as a message without text.
        SendHostMessage(HostCodec.outgoing, shown.empty() ? HostCodec.outgoing : shown, ok);
        HostCodec.link_active = ok;
        HostCodec.last_exchange_failed = !ok;
    }
    // Cleared even when the link is down or the send failed, so old text and secret positions do
    // not leak into the next message.
    HostCodec.outgoing.clear();
    HostCodec.secret_positions.clear();
}

void GetHostChar(char& c) {
    if (HostCodec.read_position >= HostCodec.incoming.size() && HostCodec.link_active) {
        bool ok = false;
        ReceiveHostMessage(HostCodec.incoming, ok);
        HostCodec.link_active = ok;
        HostCodec.last_exchange_failed = !ok;
        HostCodec.read_position = 0;
    }
    if (HostCodec.read_position < HostCodec.incoming.size() && HostCodec.link_active) {
        c = HostCodec.incoming[HostCodec.read_position++];
    } else {
        // The same blank stands for a lost link and for an empty message, so a caller that must
        // tell them apart looks at link_active.
        c = ' ';
    }
}

void ResetHostCodec() {
    HostCodec.outgoing.clear();
    HostCodec.secret_positions.clear();
    HostCodec.incoming.clear();
    HostCodec.read_position = 0;
    // Opens the link for characters again; last_exchange_failed keeps its earlier value.
    HostCodec.link_active = true;
}

void InitHostCodecBuffers() {
    HostCodec.outgoing.clear();
    HostCodec.secret_positions.clear();
    HostCodec.incoming.clear();
    HostCodec.outgoing.reserve(MaxBlockSize);
    HostCodec.read_position = 0;
    HostCodec.buffers = true;
}

void FreeHostCodecBuffers() {
    // Assigning new objects gives the memory back, where clear would normally keep it.
    HostCodec.outgoing = std::string();
    HostCodec.secret_positions = std::vector<std::size_t>();
    HostCodec.incoming = std::string();
    HostCodec.read_position = 0;
    HostCodec.buffers = false;
}

void SetUpDatagramLink() {
    std::uint8_t ok = 0;
    // The transport counts drivers from 0, so TCPIP, 5 here, is passed as 4.
    dtgSetup(static_cast<std::uint8_t>(CommSettings.driver - 1), &ok);
    if (ok == 0) return;
    HostCodec.set_up = true;
    HostCodec.last_exchange_failed = false;
    // 255 is all eight bits, so HostCodec and the transport start from the full set of current
    // settings.
    ApplyDatagramSettings(255);
}

void ApplyDatagramSettings(std::int32_t mask) {
    if (mask & 1)
        HostCodec.block_size = std::clamp(CommSettings.blksize, MinBlockSize, MaxBlockSize);
    if (mask & 2) {
        // Narrower than IsTerminalDriver: with ERRCHECK AUTO, IRMA and HLLAPI send unchecked
        // datagrams, as TCPIP does.
        const bool terminal =
            CommSettings.driver == DriverTty || CommSettings.driver == DriverVt100;
        HostCodec.checked = CommSettings.errcheck == ErrcheckOn ||
                            (CommSettings.errcheck == ErrcheckAuto && terminal);
    }
    if (mask & 4) HostCodec.show = CommSettings.show;
    if (mask & (8 | 16 | 32 | 64 | 128)) {
        DtgSettings record;
        record.time_limit = CommSettings.timeout;
        record.flag = CommSettings.echo ? 0 : 1;
        record.prompt = static_cast<std::uint8_t>(CommSettings.prompt);
        record.settle = CommSettings.linewait;
        record.mode3270 = CommSettings.mode3270 ? 1 : 0;
        // The three lowest bits were handled above and are shifted out, so TIMEOUT goes from 8 to
        // 1 and MODE3270 from 128 to 16. The record is filled whole, with its flag set when ECHO
        // is off.
        dtgSet(mask >> 3, &record);
    }
}

void StartDatagramLink(bool& ok) {
    InitHostCodecBuffers();
    std::uint8_t started = 0;
    dtgStart(&started);
    ok = started != 0;
    // A failed start gives the buffers back itself, so EndDatagramLink is needed just after a
    // start that succeeded.
    if (!ok) FreeHostCodecBuffers();
}

void EndDatagramLink() {
    dtgStop();
    FreeHostCodecBuffers();
}

void CleanUpDatagramLink() {
    dtgCleanup();
    // From here on, ApplyCommunicateChanges passes no more settings to the transport.
    HostCodec.set_up = false;
}

void InitDatagramLink() {
    HostCodec.set_up = false;
}

void StopDatagramLink() {
    // The test makes a second call, or a call without a set-up, do nothing.
    if (HostCodec.set_up) CleanUpDatagramLink();
}

}  // namespace quorin
