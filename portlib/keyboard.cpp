// The console keyboard over a raw terminal: bytes and escape sequences become key codes.
#include "portlib/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

constexpr std::uint8_t NoKey = 255;
constexpr std::uint8_t FailedKey = 99;
// A lone Escape is told from the start of a sequence by the quiet that follows it.
constexpr int SequenceWaitMs = 25;

struct keyboard_type {
    int fd = STDIN_FILENO;
    termios saved{};
    bool started = false;
};
keyboard_type Keyboard;

bool NextByte(char& c, int wait_ms) {
    pollfd p{Keyboard.fd, POLLIN, 0};
    if (wait_ms >= 0 && poll(&p, 1, wait_ms) != 1) return false;
    return read(Keyboard.fd, &c, 1) == 1;
}

// Modifier of an xterm sequence parameter: 2 Shift, 3 Alt, 5 Ctrl (combinations add).
struct modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};
modifiers ModifiersOf(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

std::uint8_t FunctionKey(int number, modifiers held) {
    // Shift before Ctrl before Alt choose the range.
    const int base = held.shift ? 13 : held.ctrl ? 25 : held.alt ? 37 : 1;
    return static_cast<std::uint8_t>(base + number - 1);
}

std::uint8_t CursorKey(char final, modifiers held) {
    switch (final) {
        case 'A':
            return 65;
        case 'B':
            return 66;
        case 'C':
            return held.ctrl ? 64 : 60;
        case 'D':
            return held.ctrl ? 63 : 59;
        case 'H':
            return held.ctrl ? 55 : 51;
        case 'F':
            return held.ctrl ? 56 : 52;
        case 'E':
            return 102;  // Clear (keypad 5)
        case 'Z':
            return 98;  // Shift+Tab
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return FunctionKey(final - 'P' + 1, held);
        default:
            return NoKey;
    }
}

std::uint8_t TildeKey(int number, modifiers held) {
    switch (number) {
        case 1:
        case 7:
            return held.ctrl ? 55 : 51;
        case 2:
            return 67;
        case 3:
            return 68;
        case 4:
        case 8:
            return held.ctrl ? 56 : 52;
        case 5:
            return held.ctrl ? 61 : 57;
        case 6:
            return held.ctrl ? 62 : 58;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return FunctionKey(number - 10, held);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return FunctionKey(number - 11, held);
        case 23:
        case 24:
            return FunctionKey(number - 12, held);
        default:
            return NoKey;
    }
}

// After ESC and '[' or 'O': parameters, then the final byte.
std::uint8_t ReadSequence() {
    std::string parameters;
    char c = 0;
    while (NextByte(c, SequenceWaitMs)) {
        if (c >= 0x40 && c <= 0x7e) {
            const std::size_t semicolon = parameters.find(';');
            const int first = std::atoi(parameters.substr(0, semicolon).c_str());
            const int second = semicolon == std::string::npos
                                   ? 1
                                   : std::atoi(parameters.substr(semicolon + 1).c_str());
            const modifiers held = ModifiersOf(second);
            return c == '~' ? TildeKey(first, held) : CursorKey(c, held);
        }
        if (parameters.size() > 16) break;
        parameters.push_back(c);
    }
    return NoKey;
}

}  // namespace

namespace quorin::portlib {

void KeyboardUseDescriptor(int fd) {
    Keyboard.fd = fd;
}

}  // namespace quorin::portlib

extern "C" {

void keyStart() {
    if (tcgetattr(Keyboard.fd, &Keyboard.saved) != 0) return;
    termios raw = Keyboard.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    Keyboard.started = tcsetattr(Keyboard.fd, TCSANOW, &raw) == 0;
}

void keyGet(std::uint8_t* is_character, char* character, std::uint8_t* code) {
    *is_character = 0;
    *character = 0;
    *code = FailedKey;
    char c = 0;
    if (!NextByte(c, -1)) return;
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 27) {
        char next = 0;
        if (!NextByte(next, SequenceWaitMs)) {
            *code = 99;
        } else if (next == '[' || next == 'O') {
            *code = ReadSequence();
        } else if (next >= 'a' && next <= 'z') {
            *code = static_cast<std::uint8_t>(108 + next - 'a');
        } else if (next >= 'A' && next <= 'Z') {
            *code = static_cast<std::uint8_t>(108 + next - 'A');
        } else if (next >= '0' && next <= '9') {
            *code = static_cast<std::uint8_t>(87 + next - '0');
        } else {
            *code = NoKey;
        }
        return;
    }
    switch (byte) {
        case 127:
            *code = 49;
            return;  // Backspace
        case 8:
            *code = 53;
            return;  // Ctrl+Backspace
        case 13:
            *code = 50;
            return;  // Enter
        case 10:
            *code = 54;
            return;  // Ctrl+Enter
        case 9:
            *code = 97;
            return;  // Tab
        default:
            break;
    }
    if (byte >= 1 && byte <= 26) {
        // Ctrl with a letter gives the letter's place in the alphabet from 0.
        *is_character = 1;
        *character = static_cast<char>(byte - 1);
        *code = NoKey;
        return;
    }
    if (byte >= 32 && byte <= 126) {
        *is_character = 1;
        *character = c;
        *code = NoKey;
    }
}

void keyEvtHandle(EvtHandle* handle) {
    *handle = EvtHandleFromDescriptor(Keyboard.fd);
}

void keyStop() {
    if (Keyboard.started) tcsetattr(Keyboard.fd, TCSANOW, &Keyboard.saved);
    Keyboard.started = false;
}

void keyMneCode(const void*, const void*, std::uint8_t* status) {
    *status = 0;
}

}  // extern "C"
