// The engine's console. Over the link it is request 1 of the client protocol: the command
// line comes with the request, output collects in its reply, and a reply mode tells the
// client what to do next (the command ended, answer a prompt, take a full output area ...).
// In console mode (-c) lines come from standard input and output goes to standard output.
#include "server/client_console.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/machine.h"
#include "kernel/output.h"
#include "server/server.h"

namespace quorin {

namespace {

constexpr std::size_t MaxReplyText = 64000;
// Room kept free in the output area: less than this left and the area is handed over.
constexpr std::int32_t OutputAreaReserve = 255;

bool OverLink() {
    return ClientConsole.mode != ServerConsole;
}

// Whether console output goes to a terminal. Asked only when a control byte is to be
// written, which ordinary output never holds.
bool OutputIsTerminal() {
    std::FILE* out = ClientConsole.output;
    const int fd = out == nullptr ? -1 : fileno(out);
    return fd >= 0 && isatty(fd) == 1;
}

RpcHandle* ConsoleHandle(RpcHandle (&pair)[2]) {
    pair[0] = pair[1] = ClientConsole.channel;
    return pair;
}

// Makes the console's client the current entry of the table, for a reset or a close.
bool SelectConsoleClient() {
    client_table_type& t = ClientTable;
    for (int i = 0; i < t.count; ++i) {
        if (t.channels[static_cast<std::size_t>(i)][0] == ClientConsole.channel &&
            ClientConsole.channel != nullptr) {
            t.current = static_cast<std::int16_t>(i);
            return true;
        }
    }
    return false;
}

void LoseConsoleClient() {
    if (SelectConsoleClient()) ResetOrCloseClient();
}

// The characters a client's area of size holds besides the 0 it stores after them.
std::size_t RoomOf(std::int32_t size) {
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(size - 1, 0)), MaxReplyText);
}

void SendCut(RpcHandle* channel, std::string_view text, std::int32_t capacity) {
    const std::size_t room = RoomOf(capacity);
    const std::size_t n = std::min(text.size(), room);
    RpcSWord(channel, static_cast<std::uint16_t>(n));
    RpcSStr(channel, text.data(), static_cast<std::uint32_t>(n));
}

// Reads the rest of a request 1: the text, then the two capacities and the end of the
// message. False when the exchange failed.
bool ReceiveExecute(std::string& text) {
    RpcHandle pair[2];
    RpcHandle* channel = ConsoleHandle(pair);
    std::uint16_t n = 0;
    RpcRWord(channel, &n);
    text.assign(n, '\0');
    if (n > 0) RpcRStr(channel, text.data(), n);
    // A NUL would end the engine's text early and hide the rest of the line.
    std::replace(text.begin(), text.end(), '\0', ' ');
    std::uint16_t size1 = 0, size2 = 0;
    RpcRWord(channel, &size1);
    RpcRWord(channel, &size2);
    std::uint8_t status = RpcSocketError;
    RpcRFlush(channel, &status);
    if (status != RpcOk) return false;
    // No reply text goes beyond 64000 characters: the area is handed over before that, or the
    // characters past it would be lost.
    ClientConsole.output_capacity =
        std::min(static_cast<std::int32_t>(size1), static_cast<std::int32_t>(MaxReplyText) + 1);
    ClientConsole.request_capacity = size2;
    ClientConsole.output_text.clear();
    ClientConsole.output_count = 0;
    ClientConsole.active = true;
    return true;
}

// Over the link: the next command line of the console's client.
void ReadLinkLine(std::string& line, int& failure) {
    failure = 0;
    for (;;) {
        const bool reading = CommandLoop.reading_command_word != 0;
        if (reading) {
            RpcChannel* channel = nullptr;
            NmpSocket socket = NMP_NO_SOCKET;
            ServeRequests(false, channel, socket, false);
            ClientConsole.channel = channel;
            ClientConsole.socket = socket;
        }
        if (ClientConsole.channel == nullptr) {
            failure = 1;
            return;
        }
        if (ReceiveExecute(line)) return;
        LoseConsoleClient();
        if (!reading) {
            ClientConsole.channel = nullptr;
            failure = 1;
            return;
        }
    }
}

// Sends the reply to the pending request 1; text null is "no text". A reply that does not end
// the command lets the client make other requests before the next request 1.
void SendReply(const std::string* text, std::int32_t mode) {
    if (ClientConsole.channel == nullptr) return;
    RpcHandle pair[2];
    RpcHandle* channel = ConsoleHandle(pair);
    ClientConsole.active = false;
    SendCut(channel, ClientConsole.output_text, ClientConsole.output_capacity);
    ClientConsole.output_text.clear();
    ClientConsole.output_count = 0;
    std::uint8_t status = RpcSocketError;
    if (CommandLoop.reading_command_word != 0 && (mode == ReplyEnded || mode == ReplyPrompt)) {
        const std::int32_t pending = ClientConsole.reply_mode;
        text_type pending_text = ClientConsole.reply_text;
        ClientConsole.reply_mode = 0;
        ClientConsole.reply_text = nullptr;
        const std::string reply = pending != 0 ? TextToString(pending_text) : std::string();
        ReleaseText(pending_text);
        SendCut(channel, reply, ClientConsole.request_capacity);
        RpcSWord(channel, static_cast<std::uint16_t>(pending));
        RpcSFlush(channel, &status);
        if (status != RpcOk) LoseConsoleClient();
        return;
    }
    if (text == nullptr || RoomOf(ClientConsole.request_capacity) == 0) {
        // A client that offers no room for a request text gets none, not even the blank.
        RpcSWord(channel, 0);
    } else if (text->empty()) {
        // Present but empty: one blank tells it apart from no text at all.
        SendCut(channel, " ", ClientConsole.request_capacity);
    } else {
        SendCut(channel, *text, ClientConsole.request_capacity);
    }
    RpcSWord(channel, static_cast<std::uint16_t>(mode));
    RpcSFlush(channel, &status);
    if (status != RpcOk) return;
    RpcChannel* next = nullptr;
    NmpSocket socket = NMP_NO_SOCKET;
    if (SelectConsoleClient()) ServeRequests(false, next, socket, true);
    ClientConsole.channel = next;
    ClientConsole.socket = socket;
}

void AskLink(const std::string* text, std::string& answer, std::int32_t mode) {
    answer.clear();
    SendReply(text, mode);
    if (ClientConsole.channel == nullptr) return;
    if (!ReceiveExecute(answer)) {
        LoseConsoleClient();
        ClientConsole.channel = nullptr;
        answer.clear();
    }
}

void AppendLink(std::string_view text) {
    if (!ClientConsole.active) return;
    const std::size_t held = static_cast<std::size_t>(std::max(ClientConsole.output_count, 0));
    const std::size_t capacity = RoomOf(ClientConsole.output_capacity);
    const std::size_t room = capacity > held ? capacity - held : 0;
    const std::size_t n = std::min(room, text.size());
    ClientConsole.output_text.append(text.data(), n);
    ClientConsole.output_count += static_cast<std::int32_t>(n);
}

// A console's own standard streams, when they are a file or a pipe, move their bytes in
// large pieces: a script then costs a read and a write for many commands, not a few. A
// stream already in use, or a terminal, keeps the buffer it has.
void WidenStandardBuffers() {
    constexpr std::size_t Size = 1 << 16;
    static char in_buffer[Size];
    static char out_buffer[Size];
    const auto widen = [](std::FILE* stream, std::FILE* standard, char* buffer) {
        if (stream != standard || stream->_IO_buf_base != nullptr || isatty(fileno(stream)) != 0)
            return;
        std::setvbuf(stream, buffer, _IOFBF, Size);
    };
    widen(ClientConsole.input, stdin, in_buffer);
    widen(ClientConsole.output, stdout, out_buffer);
}

}  // namespace

void StartClientConsole() {
    ClientConsole.output_count = 0;
    ClientConsole.scroll_current = 1;
    ClientConsole.scroll_applied = 1;
    ClientConsole.input_closed = false;
    ClientConsole.first_line_held = false;
    ClientConsole.first_line.clear();
    if (!OverLink()) {
        WidenStandardBuffers();
        ClientConsole.active = true;
        ClientConsole.rows = 24;
        ClientConsole.columns = 79;
        return;
    }
    ClientConsole.active = false;
    ClientConsole.channel = nullptr;
    ClientConsole.socket = NMP_NO_SOCKET;
    ClientConsole.output_text.clear();
    ClientConsole.rows = 23;
    ClientConsole.columns = 78;
    // The first command line comes before the banks open, so that what the start-up says
    // goes back with its reply.
    const std::uint8_t saved = CommandLoop.reading_command_word;
    CommandLoop.reading_command_word = 1;
    int failure = 0;
    ReadLinkLine(ClientConsole.first_line, failure);
    CommandLoop.reading_command_word = saved;
    ClientConsole.first_line_held = failure == 0;
}

void EndClientConsole() {
    CommandLoop.reading_command_word = 1;
    if (OverLink()) {
        ClientConsole.first_line_held = false;
        SendReply(nullptr, ReplyPrompt);
    } else {
        FlushClientOutput();
    }
    ClientConsole.active = false;
}

namespace {

// The buffer getline grows for the console's lines, kept for the session.
struct line_buffer {
    char* data = nullptr;
    std::size_t size = 0;
    line_buffer() = default;
    line_buffer(const line_buffer&) = delete;
    line_buffer& operator=(const line_buffer&) = delete;
    ~line_buffer() { std::free(data); }
};

// A break that came while the engine waited for a command line stopped no command: it is
// dropped, as a shell drops the line being typed, instead of stopping the next command.
void DropBreakAtPrompt() {
    if (CommandLoop.reading_command_word != 0) ClearBreak();
}

// Whether the input stream already holds a whole line, so that reading it cannot wait. Only
// before a read that may wait is the output handed over: a script fed at once is written in
// large pieces, while a terminal or a pipe that runs dry sees each command's output before
// the engine waits for the next line. The stream's read buffer is looked at through the C
// library's own fields; an empty or unknown buffer counts as "may wait".
// The end of the held line: its newline, or nullptr.
const char* HeldLineEnd(std::FILE* in) {
    if (in == nullptr) return nullptr;
    const char* from = in->_IO_read_ptr;
    const char* to = in->_IO_read_end;
    if (from == nullptr || to == nullptr || to <= from) return nullptr;
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
}

bool InputLineHeld(std::FILE* in) {
    return HeldLineEnd(in) != nullptr;
}

}  // namespace

void ReadClientLine(std::string& line, int& failure) {
    line.clear();
    failure = 0;
    if (OverLink()) {
        if (ClientConsole.first_line_held) {
            ClientConsole.first_line_held = false;
            line = std::move(ClientConsole.first_line);
            ClientConsole.first_line.clear();
        } else {
            ReadLinkLine(line, failure);
        }
        DropBreakAtPrompt();
        if (failure != 0 && CommandLoop.reading_command_word) CommandLoop.stop = 1;
        return;
    }
    std::FILE* const in = ClientConsole.input;
    const char* const held_end = HeldLineEnd(in);
    if (held_end == nullptr) FlushClientOutput();
    if (ClientConsole.input_closed) {
        failure = 1;
    } else {
        // A line the stream's buffer already holds whole is read straight into the line,
        // newline and all, without the stream's lock: getline's lock and its copy into a
        // buffer of its own cost more than the rest of reading a short line.
        static line_buffer buffer;
        bool whole = false;
        line.clear();
        if (held_end != nullptr) {
            const auto size = static_cast<std::size_t>(held_end - in->_IO_read_ptr);
            // Room for the ends the line buffer adds, so that they cost no second copy.
            line.reserve(size + 3);
            line.resize(size + 1);
            const std::size_t got = fread_unlocked(line.data(), 1, size + 1, in);
            whole = got == size + 1;
            line.resize(whole ? size : got);
        }
        // Otherwise (or, never seen, after a short read) the rest of the line comes by getline.
        if (!whole) {
            const ssize_t length = getline(&buffer.data, &buffer.size, in);
            if (length < 0 && line.empty()) {
                ClientConsole.input_closed = true;
                failure = 1;
            } else if (length > 0) {
                auto size = static_cast<std::size_t>(length);
                if (buffer.data[size - 1] == '\n') --size;
                line.reserve(line.size() + size + 3);
                line.append(buffer.data, size);
            }
        }
        if (failure == 0) {
            // A NUL would end the engine's text early and hide the rest of the line.
            char* at = line.data();
            char* const end = at + line.size();
            while ((at = static_cast<char*>(
                        std::memchr(at, 0, static_cast<std::size_t>(end - at)))) != nullptr) {
                *at++ = ' ';
            }
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    DropBreakAtPrompt();
    // Standard input has ended: no further client request can come.
    if (failure != 0 && CommandLoop.reading_command_word) CommandLoop.stop = 1;
}

void SendClientLine(text_type text) {
    if (OverLink()) {
        // The first command line is already here: its reply is not due yet.
        if (ClientConsole.first_line_held) return;
        SendClientReply(text, ReplyPrompt);
        return;
    }
    if (!ClientConsole.prompts) return;
    std::string prompt = TextToString(text);
    if (std::any_of(prompt.begin(), prompt.end(), IsTerminalControl) && OutputIsTerminal()) {
        prompt = TerminalSafeText(prompt);
    }
    std::fwrite(prompt.data(), 1, prompt.size(), ClientConsole.output);
    std::fputc(' ', ClientConsole.output);
    std::fflush(ClientConsole.output);
}

void EndClientPromptLine() {
    if (OverLink() || !ClientConsole.prompts) return;
    std::fputc('\n', ClientConsole.output);
    std::fflush(ClientConsole.output);
}

void SendClientReply(text_type text, std::int32_t mode) {
    if (!OverLink()) return;
    if (text == nullptr) {
        SendReply(nullptr, mode);
    } else {
        const std::string s = TextToString(text);
        SendReply(&s, mode);
    }
}

void AskClient(text_type text, std::string& answer, std::int32_t mode) {
    answer.clear();
    if (!OverLink()) return;
    if (text == nullptr) {
        AskLink(nullptr, answer, mode);
    } else {
        const std::string s = TextToString(text);
        AskLink(&s, answer, mode);
    }
}

void AppendClientChar(char c) {
    AppendLink(std::string_view(&c, 1));
}

void AppendClientText(std::string_view text) {
    AppendLink(text);
}

// Every character written passes here, so sixteen (or eight) at a time are first sifted: a
// byte of 0x00-0x1F or 0x80-0x9F has bits 5 and 6 clear, and 0x7F is the one other control;
// a piece that may hold one is read a character at a time (tab and line ends are no controls).
bool HoldsTerminalControl(std::string_view text) {
    const auto piece_holds_one = [&](std::size_t i, std::size_t length) {
        for (std::size_t k = i; k < i + length; ++k)
            if (IsTerminalControl(text[k])) return true;
        return false;
    };
    if (text.size() >= 16) {
        // The compiler's vector extension: sixteen bytes a step on every target it builds for.
        using bytes16 = unsigned char __attribute__((vector_size(16)));
        const auto block_holds_one = [&](std::size_t i) {
            bytes16 v;
            std::memcpy(&v, text.data() + i, sizeof v);
            const auto marks = (v & 0x60) == 0 || v == 0x7F;
            std::uint64_t halves[2];
            std::memcpy(halves, &marks, sizeof halves);
            return (halves[0] | halves[1]) != 0 && piece_holds_one(i, 16);
        };
        std::size_t i = 0;
        for (; i + 16 <= text.size(); i += 16)
            if (block_holds_one(i)) return true;
        // The last few characters are sifted as the block that ends the text, which overlaps
        // the one before it.
        return i < text.size() && block_holds_one(text.size() - 16);
    }
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    const auto has_zero_byte = [](std::uint64_t v) { return ((v - Ones) & ~v & Highs) != 0; };
    const auto word_holds_one = [&](std::size_t i) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if (!has_zero_byte(word & (0x60 * Ones)) && !has_zero_byte(word ^ (0x7F * Ones)))
            return false;
        return piece_holds_one(i, 8);
    };
    if (text.size() < 8) return piece_holds_one(0, text.size());
    return word_holds_one(0) || word_holds_one(text.size() - 8);
}

void WriteClientText(std::string_view text) {
    if (!ClientConsole.active) return;
    if (OverLink()) {
        AppendLink(text);
        return;
    }
    if (HoldsTerminalControl(text) && OutputIsTerminal()) {
        const std::string shown = TerminalSafeText(text);
        std::fwrite(shown.data(), 1, shown.size(), ClientConsole.output);
    } else {
        std::fwrite(text.data(), 1, text.size(), ClientConsole.output);
    }
    ClientConsole.output_count += static_cast<std::int32_t>(text.size());
}

void SetClientOutputMode(char c) {
    if (!ClientConsole.active) return;
    if (OverLink()) {
        AppendClientChar(c);
        return;
    }
    if (IsTerminalControl(c) && OutputIsTerminal()) c = TerminalStandIn;
    std::fputc(static_cast<unsigned char>(c), ClientConsole.output);
}

void EndClientOutput() {
    if (!ClientConsole.active) return;
    if (!OverLink()) {
        std::fputc('\n', ClientConsole.output);
        return;
    }
    AppendLink("\r\n");
    if (ClientConsole.output_count + OutputAreaReserve > ClientConsole.output_capacity) {
        const std::string full = "SMQC";
        std::string answer;
        AskLink(&full, answer, ReplyOutputFull);
    }
}

void SetClientReply(std::int32_t mode, text_type text) {
    ReleaseText(ClientConsole.reply_text);
    ClientConsole.reply_mode = mode;
    ClientConsole.reply_text = text;
}

void EjectClientScreen() {}
void ResizeClientScreen() {}

void FlushClientOutput() {
    if (OverLink()) return;
    std::fflush(ClientConsole.output);
}

void FlushClientOutputWhileBusy() {
    if (OverLink() || !InputLineHeld(ClientConsole.input)) return;
    std::fflush(ClientConsole.output);
}

namespace {

constexpr std::uint8_t HostDeviceBreaking = 6;

void ClientScreenSize(std::int32_t& rows, std::int32_t& columns) {
    rows = ClientConsole.rows;
    columns = ClientConsole.columns;
}

// Whoever types at a terminal can answer, even when the output goes to a file; a console fed
// from a file or a pipe has no one to ask.
bool ClientUserCanAnswer() {
    if (OverLink() || ClientConsole.prompts) return true;
    return ClientConsole.input != nullptr && isatty(fileno(ClientConsole.input)) != 0;
}

// Only a client over the link can answer a request; a console has none. A client lost
// while it was asked gave no answer: the request did not succeed.
bool AskLinkedClient(text_type text, std::string& answer, std::int32_t mode) {
    answer.clear();
    if (!OverLink() || ClientConsole.channel == nullptr) return false;
    AskClient(text, answer, mode);
    return ClientConsole.channel != nullptr;
}

void BreakLinkedHost() {
    if (HostLink.linked != 0 && HostLink.device == HostDeviceBreaking) SendHostBreakByte();
}

}  // namespace

bool ClientCanAnswer() {
    return ClientUserCanAnswer();
}

HiddenClientInput::HiddenClientInput() {
    if (OverLink() || ClientConsole.input == nullptr) return;
    const int fd = fileno(ClientConsole.input);
    if (fd < 0 || isatty(fd) != 1 || tcgetattr(fd, &saved_) != 0) return;
    // A terminal that shows nothing typed already is left as it is.
    if ((saved_.c_lflag & ECHO) == 0) return;
    termios hidden = saved_;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    if (tcsetattr(fd, TCSANOW, &hidden) == 0) terminal_ = fd;
}

HiddenClientInput::~HiddenClientInput() {
    // A terminal that has gone away refuses the modes; nothing is left to put back then.
    if (terminal_ >= 0) tcsetattr(terminal_, TCSANOW, &saved_);
}

void InstallClientPort() {
    client_port_type& p = ClientPort;
    p.read_line = ReadClientLine;
    p.send_line = SendClientLine;
    p.write_text = WriteClientText;
    p.set_output_mode = SetClientOutputMode;
    p.end_output = EndClientOutput;
    p.screen_size = ClientScreenSize;
    p.resize_screen = ResizeClientScreen;
    p.set_reply = SetClientReply;
    p.ask = AskLinkedClient;
    p.flush = FlushClientOutput;
    p.flush_busy = FlushClientOutputWhileBusy;
    p.user_answers = ClientUserCanAnswer;
    p.over_link = OverLink;
    p.break_host = BreakLinkedHost;
}

}  // namespace quorin
