// The serial line: the port with its reader thread and ring, the terminal driver and its
// screen history, the datagram exchange over the line and the terminal key codes.
//
// The port is driven through the kernel's termios2 records (BOTHER gives the rates the
// fixed speed constants lack), so this unit includes the kernel's terminal header and not
// the C library's <termios.h>, which defines the same names.
#include "portlib/serial_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "portlib/breaks.h"
#include "portlib/profile_port.h"

namespace {

// Carries a dialogue with a host over a Linux terminal device. A reader thread moves bytes from
// the device into the ring in Port, and asyRead takes them out on the caller's thread, with
// Port.lock and two conditions keeping the sides in step. The tty routines above the port keep
// text in the history of Tty and hand characters to the monitor, and ttySend and ttyRecv build an
// exchange of prompt, line and echo on them. asyStart must succeed before bytes can flow, and
// asyStop joins the reader before it closes the descriptors. Waits share one timer, which
// ttyCollect, ttySend and ttyRecv set and lift again.
constexpr std::size_t RingSize = 2150;  // holds at most RingSize - 1 bytes
constexpr std::size_t ReadBlock = 500;
// A wait without limit still looks for a break this often.
constexpr std::int32_t BreakSliceMs = 100;
constexpr std::int32_t BreakKeyMs = 50;

// One port serves the whole process, and fd tells its state: -1 is closed, and asyStart refuses
// while it is 0 or more. The reader is the sole writer of the ring and asyRead its sole taker.
struct serial_port_type {
    int fd = -1;
    int wake[2] = {-1, -1};  // written once to end the reader
    int event = -1;          // eventfd readable while received bytes wait
    bool event_set = false;
    std::mutex lock;  // the ring, the waiting count and the event
    // Arrived wakes asyRead when a byte enters the ring; room wakes the reader when bytes leave it
    // or the port closes.
    std::condition_variable arrived;
    std::condition_variable room;
    std::array<char, RingSize> ring{};
    std::size_t write_index = 0;
    std::size_t read_index = 0;
    // Equals the distance from read_index to write_index around the ring, so both must change
    // under the same hold of the lock.
    std::size_t waiting = 0;
    bool closing = false;
    std::thread reader;
    std::uint16_t mode = AsyRawMode;
};
serial_port_type Port;

// The history is a ring in which write_position equal to oldest means empty, so one of its 2000
// places stays unused and it holds at most 1999 characters.
struct tty_driver_type {
    bool record_typed = false;
    bool monitor = false;
    static constexpr std::size_t HistorySize = 2000;
    std::array<char, HistorySize> history{};
    std::size_t write_position = 0;
    std::size_t oldest = 0;
    DtgSettings settings;
    bool settings_set = false;
    // A character read too early, as 0 to 255, or -1 for none. ReadLineChar hands it out before it
    // asks the port again.
    int push_back = -1;
};
tty_driver_type Tty;

bool TerminalCodesSelected = false;

// Brings the eventfd in line with whether bytes wait; callers hold Port.lock. A write adds 1 to
// its counter and a read takes it back to 0, so doing nothing when the state is unchanged keeps
// the counter at 0 or 1 and lets one read clear it.
void SetEvent(bool on) {
    if (on == Port.event_set || Port.event < 0) return;
    std::uint64_t value = 1;
    const ssize_t done =
        on ? write(Port.event, &value, sizeof value) : read(Port.event, &value, sizeof value);
    // The flag follows only a completed transfer, so a failed one is tried again at the next call.
    if (done == static_cast<ssize_t>(sizeof value)) Port.event_set = on;
}

// Body of the reader thread. It sleeps in poll until the device or the wake pipe has something,
// then copies one block into the ring byte by byte. It ends on a wake byte, a closing port, a
// hang-up or a read error; the thread stays joinable until asyStop.
void ReaderLoop() {
    char block[ReadBlock];
    for (;;) {
        pollfd fds[2] = {{Port.fd, POLLIN, 0}, {Port.wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is looked at before the device, so a stop wins even while the host keeps
        // sending.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLNVAL) != 0) return;
        const ssize_t got = read(Port.fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        if (got == 0) {
            // A hung-up line keeps reporting end of file: nothing more will come.
            if ((fds[0].revents & POLLHUP) != 0) return;
            continue;
        }
        std::unique_lock<std::mutex> hold(Port.lock);
        for (ssize_t i = 0; i < got; ++i) {
            // A full ring makes the reader wait here with the rest of its block in hand, so bytes
            // are held back and not dropped. The wait gives up the lock, which lets asyRead make
            // room. With write_index 2149 and read_index 0 the next index is (2149 + 1) % 2150 =
            // 0, so the ring is full at 2149 bytes.
            Port.room.wait(hold, [] {
                return Port.closing || (Port.write_index + 1) % RingSize != Port.read_index;
            });
            if (Port.closing) return;
            Port.ring[Port.write_index] = block[i];
            Port.write_index = (Port.write_index + 1) % RingSize;
            ++Port.waiting;
            SetEvent(true);
            Port.arrived.notify_all();
        }
    }
}

// Closes what is open and marks it -1, so it also serves a start that failed halfway. No reader
// may be running, since it uses these descriptors without the lock.
void CloseDescriptors() {
    for (int* fd : {&Port.fd, &Port.wake[0], &Port.wake[1], &Port.event}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    // The next port gets a new eventfd with counter 0, and the flag must agree with it or SetEvent
    // would skip the first signal.
    Port.event_set = false;
}

// Takes no lock, so it may run only while no reader thread exists: before the start or after the
// join.
void ResetRing() {
    Port.write_index = Port.read_index = Port.waiting = 0;
    Port.closing = false;
}

bool GetPortSettings(termios2& settings) {
    return ioctl(Port.fd, TCGETS2, &settings) == 0;
}
bool PutPortSettings(const termios2& settings) {
    return ioctl(Port.fd, TCSETS2, &settings) == 0;
}

// Bytes as they come: no echo, no line editing, no translation, eight bits.
bool MakeRaw() {
    termios2 settings{};
    if (!GetPortSettings(settings)) return false;
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~(CSIZE | PARENB);
    // CLOCAL ignores the modem control lines, so a line without carrier still works; CREAD turns
    // the receiver on.
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    // A read returns as soon as one byte is there and has no timer of its own; time limits are
    // kept in asyRead.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return PutPortSettings(settings);
}

bool RateTaken(std::int32_t rate) {
    static constexpr std::int32_t rates[] = {110,   300,   600,    1200,   2400,
                                             4800,  9600,  14400,  19200,  38400,
                                             56000, 57600, 115200, 128000, 256000};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

// Passes on printable characters and the control codes 7 to 13, which include tab, line feed and
// carriage return. Others, such as code 1, stay in the history but are not shown.
void ShowReceived(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (Tty.monitor && ((code >= 32 && code <= 126) || (code >= 7 && code <= 13)))
        drvMonitorEvent(4, &c);
}

// Appends to the history ring and pushes out the oldest characters when it is full.
void KeepInHistory(const char* text, std::size_t count) {
    constexpr std::size_t keep = tty_driver_type::HistorySize - 1;
    // A text that fills the history alone replaces it: of 2100 characters the first 2100 - 1999 =
    // 101 are skipped, and the ring starts again at 0 with the last 1999.
    if (count >= tty_driver_type::HistorySize) {
        text += count - keep;
        count = keep;
        Tty.write_position = Tty.oldest = 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        Tty.history[Tty.write_position] = text[i];
        Tty.write_position = (Tty.write_position + 1) % tty_driver_type::HistorySize;
        // The writer has caught up with the oldest character. Moving oldest on gives that
        // character up and keeps equal positions meaning empty.
        if (Tty.write_position == Tty.oldest)
            Tty.oldest = (Tty.oldest + 1) % tty_driver_type::HistorySize;
    }
}

// Common path for received text: first into the history, then to the monitor. Each received piece
// must pass here once, or the history shows gaps or doubles.
void TakeReceived(const char* text, std::int32_t count) {
    if (count <= 0) return;
    KeepInHistory(text, static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        ShowReceived(text[i]);
}

// The time limit of a wait: 0 or less waits without limit.
void SetLimit(std::int32_t ms) {
    tmgTimerSet(ms > 0 ? ms : -1);
}

// Puts the default settings in place once, so that the datagram calls work without a ttyDtgSet and
// do not undo one.
void EnsureDatagramSettings() {
    if (!Tty.settings_set) {
        Tty.settings = DtgSettings{};
        Tty.settings_set = true;
    }
}

// One character of the line for the datagram exchange; false on a time-out or a break.
bool ReadLineChar(char& c) {
    // A pushed back character went into the history when it was first read, so it is returned
    // without TakeReceived.
    if (Tty.push_back >= 0) {
        c = static_cast<char>(Tty.push_back);
        Tty.push_back = -1;
        return true;
    }
    std::int32_t n = 0;
    asyRead(1, &c, &n);
    if (n != 1) return false;
    TakeReceived(&c, 1);
    return true;
}

bool Printable(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 32 && code <= 126;
}

// Key codes shared by the table, ttyPress and ttyAscCode. BREAK has code 0, so a code of 0 does
// not mean that no key was found.
constexpr std::uint8_t KeyBreak = 0;
constexpr std::uint8_t KeyEnter = 50;

struct key_mnemonic {
    std::string_view name;
    std::uint8_t code;
    char sent;  // the character ttyPress sends
};
// Names are upper case and at most eight characters, because ttyMneCode cuts and raises its input
// to that form before it compares.
constexpr key_mnemonic Mnemonics[] = {
    {"BREAK", KeyBreak, 0}, {"BACKSPAC", 49, 8}, {"ENTER", KeyEnter, 13},
    {"TAB", 97, 9},         {"ESC", 99, 27},
};

}  // namespace

namespace quorin::portlib {

// Digit 3 defaults to /dev/ttyS2, as the device numbers start at 0. A character outside 1 to 9 has
// an empty default, which makes asyStart fail unless the profile names a device.
std::string SerialDevicePath(char digit) {
    const std::string key = std::string("COM") + digit;
    std::string fallback;
    if (digit >= '1' && digit <= '9') fallback = "/dev/ttyS" + std::to_string(digit - '1');
    return ReadProfileString("Ports", key, fallback, "WQUORIN.INI");
}

}  // namespace quorin::portlib

extern "C" {

// Opens and prepares the line, then starts the reader. ok becomes 1 only when every step has
// worked; a failed start leaves the port closed, so it can be tried again.
void asyStart(const char* settings, std::uint8_t* ok) {
    *ok = 0;
    if (Port.fd >= 0 || settings == nullptr || settings[0] == '\0') return;
    const std::string path = quorin::portlib::SerialDevicePath(settings[0]);
    if (path.empty()) return;
    // O_NONBLOCK keeps the open from waiting for a carrier and is taken off again below, since the
    // reader and asyWrite rely on blocking calls. O_NOCTTY keeps the line from becoming the
    // controlling terminal.
    Port.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Port.fd < 0) return;
    // Not shared: a second open of the line fails while this one holds it.
    const bool opened = ioctl(Port.fd, TIOCEXCL) == 0 &&
                        fcntl(Port.fd, F_SETFL, fcntl(Port.fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                        MakeRaw() && pipe2(Port.wake, O_CLOEXEC) == 0 &&
                        (Port.event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0;
    // The chain stops at its first failure, and descriptors not reached are still -1, so one call
    // clears up whatever was opened.
    if (!opened) {
        CloseDescriptors();
        return;
    }
    // Must come before the thread starts, because it touches the ring without the lock.
    ResetRing();
    try {
        Port.reader = std::thread(ReaderLoop);
    } catch (const std::system_error&) {
        CloseDescriptors();
        return;
    }
    Port.mode = AsyRawMode;
    tmgTimerSet(-1);
    *ok = 1;
}

// Judges each field by itself: a rate, parity or data size outside its range leaves that setting
// as it was, while the others still apply.
void asySet(std::int32_t, const void* settings) {
    if (Port.fd < 0 || settings == nullptr) return;
    AsySettings wanted{};
    // Copied out, since the caller's pointer is untyped and need not be aligned for the record.
    std::memcpy(&wanted, settings, sizeof wanted);
    termios2 line{};
    if (!GetPortSettings(line)) return;
    if (RateTaken(wanted.baud)) {
        // BOTHER makes the kernel take the rate as a plain number from c_ispeed and c_ospeed
        // instead of a speed constant.
        line.c_cflag = (line.c_cflag & ~CBAUD) | BOTHER;
        // The input rate has its own bits, IBSHIFT higher. Cleared, they make the input rate
        // follow the output rate.
        line.c_cflag &= ~(CBAUD << IBSHIFT);
        line.c_ispeed = line.c_ospeed = static_cast<speed_t>(wanted.baud);
    }
    if (wanted.parity >= 0 && wanted.parity <= 3) {
        line.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        // Indexed by the parity code. CMSPAR with PARODD gives mark parity, and code 3 adds no
        // bit, which leaves parity off.
        static constexpr tcflag_t parity[] = {PARENB, PARENB | PARODD, PARENB | PARODD | CMSPAR, 0};
        line.c_cflag |= parity[wanted.parity];
    }
    if (wanted.databits >= 5 && wanted.databits <= 8) {
        static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // The table starts at five bits, so 7 data bits pick sizes[2], which is CS7.
        line.c_cflag = (line.c_cflag & ~CSIZE) | sizes[wanted.databits - 5];
    }
    // One stop bit in all cases; the record has no field for it.
    line.c_cflag &= ~CSTOPB;
    if ((wanted.flow & 1) != 0) {
        line.c_iflag |= IXON | IXOFF;
    } else {
        line.c_iflag &= ~(IXON | IXOFF);
    }
    PutPortSettings(line);
}

void asySetMode(const std::uint16_t* mode) {
    Port.mode = *mode;
}

// Starts a limit that runs from now and covers all reads until it is set again, so a second
// asyRead gets only the time the first has left.
void asyTimeout(std::int32_t ms) {
    SetLimit(ms);
}

std::uint8_t asyReady() {
    std::lock_guard<std::mutex> hold(Port.lock);
    return Port.waiting > 0 ? 1 : 0;
}

// Gives 0 when no port is open. The descriptor behind the handle still belongs to the port, and
// asyStop closes it.
void asyEvtHandle(EvtHandle* handle) {
    *handle = Port.event >= 0 ? EvtHandleFromDescriptor(Port.event) : 0;
}

// Waits for at least one byte, then returns what is there up to count without waiting for more. n
// stays 0 on a time-out, a break or a closed port.
void asyRead(std::int32_t count, char* buffer, std::int32_t* n) {
    *n = 0;
    if (Port.fd < 0 || count <= 0) return;
    // The count is taken before the wait, so a break raised during it shows as a difference, and
    // an earlier one does not end this read.
    const unsigned long breaks = quorin::portlib::BreakCount();
    std::unique_lock<std::mutex> hold(Port.lock);
    // The ring is looked at before the timer, so bytes that already wait are delivered even when
    // the limit has passed.
    while (Port.waiting == 0) {
        const std::int32_t left = tmgTimerRemains();
        if (left <= 0 || quorin::portlib::BreakCount() != breaks) return;
        // Sleeps in slices of at most 100 ms, as a raised break does not signal this condition.
        // With 30 ms left the slice is 30 ms.
        Port.arrived.wait_for(hold, std::chrono::milliseconds(std::min(left, BreakSliceMs)));
    }
    std::size_t take = std::min(static_cast<std::size_t>(count), Port.waiting);
    // In line mode the read stops just after the terminator. AsyLineFeedMode has 1 in the low byte
    // and 10 in the high byte, so with AB, line feed, CD waiting, take falls from 5 to 3. Without
    // a terminator, all that waits is returned, so a line may come in parts.
    if ((Port.mode & 0xff) == 1) {
        const char terminator = static_cast<char>(Port.mode >> 8);
        for (std::size_t i = 0; i < take; ++i) {
            if (Port.ring[(Port.read_index + i) % RingSize] == terminator) {
                take = i + 1;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < take; ++i) {
        buffer[i] = Port.ring[Port.read_index];
        Port.read_index = (Port.read_index + 1) % RingSize;
    }
    Port.waiting -= take;
    // Cleared under the same lock as the count, so the reader cannot add a byte between the two
    // and lose its signal.
    if (Port.waiting == 0) SetEvent(false);
    Port.room.notify_all();
    *n = static_cast<std::int32_t>(take);
}

// Repeats the write until all bytes are taken, since the kernel may accept fewer than asked. n is
// either the full count or 0; a failure after part was written also reports 0.
void asyWrite(std::int32_t count, const char* data, std::int32_t* n) {
    *n = 0;
    if (Port.fd < 0 || count < 0) return;
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t wrote = write(Port.fd, data + done, static_cast<std::size_t>(count - done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<std::int32_t>(wrote);
    }
    // Wait until the line has sent them.
    if (ioctl(Port.fd, TCSBRK, 1) != 0) return;
    *n = count;
}

// Holds the line in the break state for ms milliseconds; the caller is blocked meanwhile.
void asyBreak(std::int32_t ms) {
    if (Port.fd < 0) return;
    if (ioctl(Port.fd, TIOCSBRK) != 0) return;
    tmgSleep(ms);
    ioctl(Port.fd, TIOCCBRK);
}

void asyQuery(std::int32_t*) {}
void asyReset(std::int32_t) {}

void asyStop() {
    if (Port.fd < 0) return;
    {
        // A reader waiting for room in a full ring does not see the wake pipe, so it is ended
        // through closing; a reader in poll is ended by the byte written below. The lock is given
        // up before the join, because the reader needs it to leave its wait.
        std::lock_guard<std::mutex> hold(Port.lock);
        Port.closing = true;
        Port.room.notify_all();
    }
    const char stop = 1;
    if (write(Port.wake[1], &stop, 1) != 1) {
        // The reader then ends at its next read, which fails once the port is closed.
    }
    // The join comes before the descriptors close and the ring is reset, since the reader uses
    // both.
    if (Port.reader.joinable()) Port.reader.join();
    CloseDescriptors();
    ResetRing();
    Port.mode = AsyRawMode;
}

void ttyDrvStart() {
    Tty.record_typed = false;
    Tty.monitor = false;
    Tty.write_position = Tty.oldest = 0;
}

void ttyDrvSet(std::int32_t, const void* settings) {
    if (settings != nullptr) Tty.record_typed = *static_cast<const std::uint8_t*>(settings) != 0;
}

// Sends the text and, only when ttyDrvSet asked for it, puts it in the history and on the monitor.
// On a host that echoes, recording here as well would show the text twice.
void ttyType(std::int32_t count, const char* text) {
    if (count <= 0) return;
    std::int32_t n = 0;
    asyWrite(count, text, &n);
    if (!Tty.record_typed) return;
    KeepInHistory(text, static_cast<std::size_t>(count));
    if (Tty.monitor)
        for (std::int32_t i = 0; i < count; ++i)
            drvMonitorEvent(4, text + i);
}

// Sends the one character of a known key; an unknown code sends nothing. BREAK is handled first
// because it is a line state, and its table entry would send a zero byte.
void ttyPress(std::uint8_t key) {
    if (key == KeyBreak) {
        asyBreak(BreakKeyMs);
        return;
    }
    for (const key_mnemonic& known : Mnemonics) {
        if (known.code == key) {
            ttyType(1, &known.sent);
            return;
        }
    }
}

// Gathers up to count characters. The limit starts again before each read, so ms bounds the
// silence between pieces and not the whole call; with 0 or less only the count or a break ends it.
void ttyCollect(std::int32_t count, char* buffer, std::int32_t ms, std::int32_t* n) {
    *n = 0;
    while (*n < count) {
        asyTimeout(ms);
        std::int32_t got = 0;
        asyRead(count - *n, buffer + *n, &got);
        if (got == 0) break;
        TakeReceived(buffer + *n, got);
        *n += got;
    }
    asyTimeout(0);
}

// Copies history from the cursor on and moves the cursor past it. The cursor is the position plus
// 1, which leaves 0 free to mean the oldest character: stopping at position 1999 returns 2000, and
// the next call starts at 1999 again.
void ttyRetrieve(std::int32_t count, char* buffer, std::int32_t* cursor, std::int32_t* n) {
    *n = 0;
    std::size_t position = *cursor <= 0 ? Tty.oldest : static_cast<std::size_t>(*cursor - 1);
    position %= tty_driver_type::HistorySize;
    while (*n < count && position != Tty.write_position) {
        buffer[(*n)++] = Tty.history[position];
        position = (position + 1) % tty_driver_type::HistorySize;
    }
    *cursor = static_cast<std::int32_t>(position) + 1;
}

// Event 2 goes out only on the change from on to off, so a repeated stop sends nothing more.
void ttyMonitor(std::uint8_t on) {
    if (Tty.monitor && on == 0) drvMonitorEvent(2, "");
    Tty.monitor = on != 0;
}

// Moves what already waits into the history and to the monitor. It does not wait for the line,
// because it reads only after asyReady has reported bytes.
void ttyRefresh() {
    char piece[80];
    while (asyReady() != 0) {
        std::int32_t got = 0;
        asyRead(sizeof piece, piece, &got);
        if (got == 0) break;
        TakeReceived(piece, got);
    }
}

// Goes straight to the monitor events, whether or not ttyMonitor is on, and leaves the history
// alone.
void ttyMessage(std::int32_t count, const char* text, std::uint8_t bar, std::uint8_t end) {
    if (bar != 0) drvMonitorEvent(1, "| ");
    for (std::int32_t i = 0; i < count; ++i)
        drvMonitorEvent(4, text + i);
    if (end != 0) drvMonitorEvent(2, "");
}

void ttyDrvStop() {
    ttyMonitor(0);
}

void ttyEvtHandle(EvtHandle* handle) {
    asyEvtHandle(handle);
}

void ttyDtgSet(std::int32_t, const DtgSettings* settings) {
    EnsureDatagramSettings();
    Tty.settings = *settings;
}

// Drops a character left from an earlier exchange, which would otherwise open the first line
// received in this one.
void ttyDtgStart(std::uint8_t* ok) {
    EnsureDatagramSettings();
    asySetMode(&AsyLineFeedMode);
    Tty.push_back = -1;
    *ok = 1;
}

// Sends one piece of a line. With first set it waits for the host's prompt, and with last set it
// presses Enter and waits for the echo; a middle piece is just typed. collide tells that the host
// was sending something else, and then success is 0.
void ttySend(std::uint8_t first, std::uint8_t last, std::int32_t count, const char* buffer,
             std::uint8_t* success, std::uint8_t* collide) {
    EnsureDatagramSettings();
    *collide = 0;
    bool ok = true;
    if (first != 0) {
        asySetMode(&AsyRawMode);
        // Set once before the loop, so the limit covers the whole wait for the prompt, however
        // many characters are skipped.
        SetLimit(Tty.settings.time_limit);
        char c = 0;
        for (;;) {
            if (!ReadLineChar(c)) {
                ok = false;
                break;
            }
            // Line ends and control characters before the prompt do not count. In CR, LF, period
            // the period is the first character that decides.
            if (!Printable(c)) continue;
            if (static_cast<unsigned char>(c) == Tty.settings.prompt) {
                tmgTimerSet(-1);
                // After the prompt the host gets time to finish. What came meanwhile goes into the
                // history, so it is not taken for the echo.
                if (Tty.settings.settle > 0) {
                    tmgSleep(Tty.settings.settle);
                    ttyRefresh();
                }
            } else {
                // The character opens a line from the host, so it is kept for ttyRecv, which then
                // returns that line whole.
                Tty.push_back = static_cast<unsigned char>(c);
                *collide = 1;
                ok = false;
            }
            break;
        }
        tmgTimerSet(-1);
        asySetMode(&AsyLineFeedMode);
    }
    if (ok) ttyType(count, buffer);
    if (ok && last != 0) {
        ttyPress(KeyEnter);
        // The host echoes the line; its line feed says the line went.
        SetLimit(Tty.settings.time_limit);
        char c = 0;
        do {
            ok = ReadLineChar(c);
        } while (ok && c != '\n');
        tmgTimerSet(-1);
    }
    // After a time-out or a break Enter is pressed. After a collision nothing is sent, as the
    // host's own line is still to be read.
    if (!ok && *collide == 0) ttyPress(KeyEnter);
    *success = ok ? 1 : 0;
}

// Reads one piece of a line: printable characters up to a line feed, which sets last and is not
// stored. The buffer gets no closing zero; count gives the length.
void ttyRecv(std::uint8_t, std::int32_t size, char* buffer, std::uint8_t* last, std::int32_t* count,
             std::uint8_t* success) {
    EnsureDatagramSettings();
    *last = 0;
    *count = 0;
    SetLimit(Tty.settings.time_limit);
    char c = 0;
    for (;;) {
        if (!ReadLineChar(c)) {
            tmgTimerSet(-1);
            ttyPress(KeyEnter);
            *success = 0;
            return;
        }
        if (c == '\n') {
            *last = 1;
            break;
        }
        if (!Printable(c)) continue;
        // Tested only when another printable character comes, so a line that just fits still ends
        // with last set. With size 4, abcdef gives abcd and pushes e back, and the next call gives
        // ef.
        if (*count >= size) {
            Tty.push_back = static_cast<unsigned char>(c);
            break;
        }
        buffer[(*count)++] = c;
    }
    tmgTimerSet(-1);
    *success = 1;
}

void ttyDtgStop() {
    asySetMode(&AsyRawMode);
}

// Compares at most eight characters in upper case, so BACKSPACE is cut to BACKSPAC and matches.
// code is left alone when nothing is found.
void ttyMneCode(const char* mnemonic, std::uint8_t* code, std::uint8_t* found) {
    *found = 0;
    std::string name;
    for (std::size_t i = 0; i < 8 && mnemonic[i] != '\0'; ++i)
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(mnemonic[i]))));
    for (const key_mnemonic& known : Mnemonics) {
        if (known.name == name) {
            *code = known.code;
            *found = 1;
            return;
        }
    }
}

void ttyAscCode(char character, std::uint8_t* code, std::uint8_t* found) {
    *found = 0;
    for (const key_mnemonic& known : Mnemonics) {
        // BREAK is passed over, since the 0 in its entry stands for no character and would match a
        // zero character.
        if (known.code != KeyBreak && known.sent == character) {
            *code = known.code;
            *found = 1;
            return;
        }
    }
}

void trmStart(std::uint8_t kind) {
    TerminalCodesSelected = kind == 0;
}
void trmMneCode(const char* mnemonic, std::uint8_t* code, std::uint8_t* found) {
    *found = 0;
    if (TerminalCodesSelected) ttyMneCode(mnemonic, code, found);
}
void trmAscCode(char character, std::uint8_t* code, std::uint8_t* found) {
    *found = 0;
    if (TerminalCodesSelected) ttyAscCode(character, code, found);
}
void trmStop() {}

}  // extern "C"
