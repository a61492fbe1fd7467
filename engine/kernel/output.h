// The output writer: every character a command produces goes through here to the client
// screen and the capture file, each with its own switch. Owns the output settings
// (REPORT, SAVEFILE, SCREEN, FILE), the line state and the capture file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

enum CaptureChoice : std::uint8_t {
    CaptureOutput = 1,
    CaptureInput = 2,
    CaptureBoth = 3,
    CaptureNeither = 4
};
enum ScrollChoice : std::uint8_t { ScrollPartial = 1, ScrollNone = 2, ScrollFull = 3 };

struct cg_output_type {
    bool MUTE = false;
    std::int32_t PAGE_WID = 79;
    std::int32_t PAGE_DEP = 22;
    bool OFFLINE = false;
    std::uint8_t CAPTURE = CaptureOutput;
    filename TRANSPUT;
    bool EJECT = false;
    bool APPEND = false;
    std::string PATH;
    std::string DIR;
    std::int32_t WIDTH = 10;
    std::int32_t PLACES = 2;
    bool DOTS = false;
    std::int32_t GAP = 2;
    bool GRID = false;
    Name16 NC = MakeName16("NC");
    Name16 NA = MakeName16("NA");
    bool MESSAGE = true;
    std::uint8_t SCROLL = ScrollPartial;
    std::int32_t HOLD = 5;
    bool capture_ERROR = true;
    bool capture_MESSAGE = true;
    bool capture_MUTE = false;
};

struct output_line_state_type {
    bool forced_screen = false;
    bool quiet_screen = false;
    bool quiet_capture = false;
    bool error_line = false;
    bool message_line = false;
    bool input_echo_line = false;
    bool capture_error = true;
    bool capture_message = true;
    bool capture_mute = false;
    bool screen_mute = false;
    std::uint8_t screen_scroll = ScrollPartial;
};

struct capture_file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct capture_file_type {
    bool open = false;
    filename name;
    // Closed by ApplyOutputSettings or CaptureFailed.
    std::unique_ptr<std::FILE, capture_file_closer> file;
    bool line_start = true;
    char pending = 0;  // 12: a form feed waits for the next captured text
};

struct output_unit_type {
    cg_output_type settings;
    cg_output_type saved;
    output_line_state_type line;
    capture_file_type capture;
    std::string start_dir;  // the working directory at start-up: DIR's default
    std::string applied_dir;
    std::int32_t text_column = 0;  // characters of the current OutputText line
    bool text_escaped = false;     // the next text character follows an unescaped "~"
    bool text_trail = false;       // the next text character is the second byte of a pair
};
extern output_unit_type Output;

// The capture file a session starts with, and TRANSPUT's default.
filename DefaultTransput();
void InitOutput();
void OutputDefaults();
void ApplyOutputSettings();
void ResetOutputMode();
void CaptureFailed();

bool ScreenActive();
bool CaptureActive();

// Pieces of the current line gathered and written as one: the same bytes, to the same
// places, as writing each piece, at the cost of one write. For lines built of many small
// pieces; nothing that writes itself, or changes where the line goes, may come between the
// pieces without Flush first. What no longer fits goes out first; the rest at Flush or the end.
class output_run {
  public:
    output_run() = default;
    output_run(const output_run&) = delete;
    output_run& operator=(const output_run&) = delete;
    ~output_run() { Flush(); }

    // Inline: most pieces are a few bytes that fit.
    void Append(std::string_view text) {
        if (text.empty()) return;
        if (length_ + text.size() > text_.size()) {
            AppendBeyond(text);
            return;
        }
        std::memcpy(text_.data() + length_, text.data(), text.size());
        length_ += text.size();
    }
    void Append(char c) {
        if (length_ == text_.size()) Flush();
        text_[length_++] = c;
    }
    // The first length bytes of a field: the whole field is copied at a fixed size, which
    // costs less than a copy of a length known only now; the bytes past length are no part
    // of the run.
    template <std::size_t size>
    void AppendField(const std::array<char, size>& field, std::size_t length) {
        AppendFixed<size>(field.data(), length);
    }
    // The same for length bytes at bytes, after which size - length more can be read.
    template <std::size_t size>
    void AppendFixed(const char* bytes, std::size_t length) {
        if (length_ + size > text_.size() || length > size) {
            Append(std::string_view(bytes, length));
            return;
        }
        std::memcpy(text_.data() + length_, bytes, size);
        length_ += length;
    }
    void Flush();

  private:
    void AppendBeyond(std::string_view text);

    std::array<char, 256> text_;
    std::size_t length_ = 0;
};

// What OutputInteger, OutputName and OutputPeriod write, gathered into a run.
void AppendInteger(output_run& run, std::int64_t value, std::int32_t width);
void AppendName(output_run& run, const Name16& name);
void AppendPeriod(output_run& run, std::int32_t period, bool first);

void OutputChar(char c);
void OutputRepeat(char c, std::int32_t count);
void OutputString(std::string_view text);
void OutputLine(std::string_view text);
void EndOutputLine();
void OutputLineAlways(std::string_view text);
void OutputInteger(std::int64_t value, std::int32_t width);
void OutputNumber(std::int64_t value);
void OutputName16(const Name16& name);
void OutputName(const Name16& name);
void OutputName8(const Key8& key);
void OutputObjectName(const object_name_type& name, std::uint8_t type_code);
void OutputFilename(const filename& name);
void OutputPackedDate(std::uint16_t packed);
void OutputTextChar(char c);
void OutputText(std::int32_t indent, text_type text);
void OutputBuffer(const char* buffer, std::int32_t length);
void EjectPage();

// What a terminal is given of the text: every control byte (below a blank, DEL, and the
// 8-bit controls 128 to 159) but tab, line feed and carriage return becomes the stand-in
// "?", so that a text taken from a bank cannot steer the terminal (set its title, move the
// cursor, ring it). Each byte stays one byte, so that columns still line up.
constexpr char TerminalStandIn = '?';
// Inline: the console asks it of every byte it writes.
inline bool IsTerminalControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t' || b == '\n' || b == '\r') return false;
    return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F);
}
std::string TerminalSafeText(std::string_view text);

// A period of the session frequency in the words of its notation (JAN 1990, 1990Q3 ..),
// through its first day (first) or its last.
void OutputPeriod(std::int32_t period, bool first);
// The sample of a range: its frequency, number of periods, first and last period, and the
// count of missing values when there are any; NULLTPER when last is before first.
void ReportSample(std::int32_t first, std::int32_t last, std::int32_t missing, bool always);

// A name of an object as stored. The usual name output ends at the first blank or byte 0
// and a screen does not show control bytes, so a name from a damaged or hostile file that
// holds one goes between quotes, each control byte in caret form (^A for byte 1, ^? for
// 127): the line still names the object so that it can be found again.
void OutputEntryName(const Name16& name);

// Writes an object as a directory entry: type word, bank:name.version, names as
// OutputEntryName shows them.
void OutputObjectEntry(std::uint8_t type_code, const Name16& bank, std::uint8_t bank_slot,
                       const Name16& name, const Name16& version);

}  // namespace quorin
