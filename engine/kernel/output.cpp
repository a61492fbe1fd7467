// The output writer: every piece of command output goes to the client screen and to the
// capture file, each behind its own switch. Owns the output settings, the line state, the
// capture file and the working directory. Number and date text of reports lives elsewhere.
#include "kernel/output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kernel/client_port.h"
#include "kernel/dates.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/reader_port.h"
#include "kernel/session.h"
#include "kernel/word_tables.h"

namespace quorin {

output_unit_type Output;

namespace {

constexpr char FormFeed = 12;
// Object type codes that have a word.
constexpr std::uint8_t ObjectTypeWords = 31;

// ---- the capture file (the screen is the client console) --------------------------------

// Writes raw bytes to the open capture file. A failed write closes the file and reports it.
void CaptureBytes(std::string_view bytes) {
    std::FILE* f = Output.capture.file.get();
    if (f == nullptr || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::ferror(f) != 0) {
        CaptureFailed();
    }
}

void CaptureText(std::string_view text) {
    if (text.empty()) return;
    capture_file_type& cap = Output.capture;
    if (cap.line_start) {
        cap.line_start = false;
        if (cap.pending != 0) {
            char pending = cap.pending;
            cap.pending = 0;
            CaptureBytes(std::string_view(&pending, 1));
            if (!cap.open) return;
        }
    }
    CaptureBytes(text);
}

void CaptureEndLine() {
    CaptureBytes("\n");
    Output.capture.line_start = true;
}

// Sends text to each destination that is active for the current line.
void WriteBoth(std::string_view text) {
    // An empty view may hold no characters at all (a blank name trimmed away): nothing to
    // hand to the destinations.
    if (text.empty()) return;
    if (ScreenActive()) WriteClientPortText(text);
    if (CaptureActive()) CaptureText(text);
}

// Blanks for padding, written in pieces of this size.
constexpr std::string_view Blanks =
    "                                                                ";

void AppendBlanks(output_run& run, std::int64_t count) {
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, Blanks.size()));
        run.Append(Blanks.substr(0, n));
        count -= static_cast<std::int64_t>(n);
    }
}

std::string CapturePath(const filename& name) {
    std::string path = name.directory + name.name;
    std::string_view extension = TrimName(name.extension);
    if (!extension.empty()) {
        path += '.';
        path += extension;
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool SameFile(const filename& a, const filename& b) {
    return a.drive == b.drive && a.directory == b.directory && a.name == b.name &&
           a.extension == b.extension;
}

// Closes the capture file; false when data written earlier could not be stored.
bool CloseCaptureFile() {
    capture_file_type& cap = Output.capture;
    cap.open = false;
    cap.line_start = true;
    cap.pending = 0;
    std::FILE* f = cap.file.release();
    if (f == nullptr) return true;
    bool failed = std::ferror(f) != 0;
    failed = std::fclose(f) != 0 || failed;
    return !failed;
}

void ReportCantWrite(const filename& name) {
    ReportMessage("CANTWRIT");
    OutputFilename(name);
    EndOutputLine();
}

void CloseCaptureReporting() {
    filename name = Output.capture.name;
    if (!CloseCaptureFile()) ReportCantWrite(name);
}

// Opens TRANSPUT for capture; false when it cannot be opened. A drive letter names no
// place on this system.
bool OpenCaptureFile(const cg_output_type& s) {
    if (s.TRANSPUT.drive != ' ' || s.TRANSPUT.name.empty()) return false;
    std::string path = CapturePath(s.TRANSPUT);
    std::FILE* f = std::fopen(path.c_str(), s.APPEND ? "a" : "w");
    if (f == nullptr) return false;
    // Line buffering: a full disk shows at the line it hit, and the file reads whole lines.
    std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    capture_file_type& cap = Output.capture;
    cap.file.reset(f);
    cap.open = true;
    cap.line_start = true;
    cap.pending = 0;
    return true;
}

std::string CurrentDirectory() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

// A directory name as the command language writes it, or nothing when it names a drive.
bool DirectoryPath(const std::string& dir, std::string& path) {
    if (dir.empty()) return false;
    if (dir.size() >= 2 && dir[1] == ':' &&
        ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'))) {
        return false;
    }
    path = dir;
    std::replace(path.begin(), path.end(), '\\', '/');
    return true;
}

bool ChangeDirectory(const std::string& dir) {
    std::string path;
    if (!DirectoryPath(dir, path)) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec) || ec) return false;
    std::filesystem::current_path(path, ec);
    return !ec;
}

// ---- small formatting -------------------------------------------------------------------

// The characters before the first blank (or NUL), at most 15.
std::string_view Name16Text(const Name16& name) {
    // A plain loop: find_first_of asks memchr once a character.
    std::size_t length = 0;
    while (length < 15 && name[length] != ' ' && name[length] != 0)
        ++length;
    return std::string_view(name.data(), length);
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------

filename DefaultTransput() {
    return DefaultFileName("OFFLINE", "LST", "TRANSPUT");
}

void InitOutput() {
    CloseCaptureFile();
    Output.start_dir = CurrentDirectory();
    Output.applied_dir = Output.start_dir;
    OutputDefaults();
    Output.line = output_line_state_type{};
    Output.line.screen_mute = Output.settings.MUTE;
    Output.line.screen_scroll = Output.settings.SCROLL;
    Output.capture.name = DefaultTransput();
    Output.text_column = 0;
    Output.text_escaped = false;
    Output.text_trail = false;
}

void OutputDefaults() {
    cg_output_type& s = Output.settings;
    s = cg_output_type{};
    s.TRANSPUT = DefaultTransput();
    s.DIR = Output.start_dir;
}

void ApplyOutputSettings() {
    cg_output_type& s = Output.settings;
    capture_file_type& cap = Output.capture;
    if (s.OFFLINE && cap.open && !SameFile(cap.name, s.TRANSPUT)) CloseCaptureReporting();
    if (s.OFFLINE != cap.open) {
        if (s.OFFLINE) {
            if (OpenCaptureFile(s)) {
                cap.name = s.TRANSPUT;
            } else {
                ReportCommandError("BADDUMP");
            }
        } else {
            CloseCaptureReporting();
        }
    }
    Output.line.screen_scroll = s.SCROLL;
    Output.line.screen_mute = s.MUTE;
    FitClientScreen(s.PAGE_DEP, s.PAGE_WID);
    Output.line.capture_error = s.capture_ERROR;
    Output.line.capture_message = s.capture_MESSAGE;
    Output.line.capture_mute = s.capture_MUTE;
    if (s.DIR != Output.applied_dir) {
        if (ChangeDirectory(s.DIR)) {
            Output.applied_dir = s.DIR;
        } else {
            ReportCommandError("BADDIR");
        }
    }
}

void ResetOutputMode() {
    Output.line.screen_mute = Output.settings.MUTE;
    Output.line.screen_scroll = Output.settings.SCROLL;
}

// A failed capture write: the file is closed and OFFLINE cleared, so that a later change
// of the output settings does not reopen the file and wipe what it already holds.
void CaptureFailed() {
    filename name = Output.capture.name;
    CloseCaptureFile();
    Output.settings.OFFLINE = false;
    Output.saved.OFFLINE = false;
    ReportCantWrite(name);
}

// ---- destinations -----------------------------------------------------------------------

bool ScreenActive() {
    const output_line_state_type& l = Output.line;
    if (l.forced_screen) return true;
    if (l.quiet_screen) return false;
    if (l.error_line) return true;
    if (l.message_line) return Output.settings.MESSAGE;
    return !l.screen_mute;
}

bool CaptureActive() {
    const output_line_state_type& l = Output.line;
    if (!Output.capture.open) return false;
    if (l.input_echo_line) return true;
    if (l.quiet_capture) return false;
    if (l.error_line) return l.capture_error;
    if (l.message_line) return l.capture_message;
    std::uint8_t mode = Output.settings.CAPTURE;
    if (mode == CaptureInput || mode == CaptureNeither) return false;
    return !l.capture_mute;
}

// ---- writers ----------------------------------------------------------------------------

void OutputChar(char c) {
    if (ScreenActive()) SetClientPortOutputMode(c);
    if (CaptureActive()) CaptureText(std::string_view(&c, 1));
}

void OutputRepeat(char c, std::int32_t count) {
    if (count < 1) return;
    // In pieces, so that a wild count never asks for a huge buffer.
    constexpr std::int32_t PieceSize = 256;
    std::array<char, PieceSize> piece;
    std::fill_n(piece.begin(), std::min(count, PieceSize), c);
    while (count > 0) {
        std::int32_t n = std::min(count, PieceSize);
        WriteBoth(std::string_view(piece.data(), static_cast<std::size_t>(n)));
        count -= n;
    }
}

void OutputString(std::string_view text) {
    WriteBoth(text);
}

void OutputLine(std::string_view text) {
    WriteBoth(text);
    EndOutputLine();
}

void EndOutputLine() {
    if (ScreenActive()) EndClientPortOutput();
    if (CaptureActive()) CaptureEndLine();
    Output.line.error_line = false;
    Output.line.message_line = false;
    Output.text_column = 0;
}

void OutputLineAlways(std::string_view text) {
    WriteClientPortText(text);
    EndClientPortOutput();
    if (Output.capture.open) {
        CaptureText(text);
        if (Output.capture.open) CaptureEndLine();
    }
}

void output_run::AppendBeyond(std::string_view text) {
    Flush();
    if (text.size() > text_.size()) {
        WriteBoth(text);
        return;
    }
    std::memcpy(text_.data(), text.data(), text.size());
    length_ = text.size();
}

void output_run::Flush() {
    if (length_ == 0) return;
    const std::size_t length = length_;
    length_ = 0;
    WriteBoth(std::string_view(text_.data(), length));
}

namespace {

// A count or a year in a field of a few columns, the usual case, written straight into the
// field among blanks: the general path's conversion and padding cost more than the digits.
constexpr std::int64_t ShortIntegerLimit = 1000000000;
constexpr std::int32_t ShortFieldWidth = 16;

std::size_t DecimalDigits(std::uint32_t value) {
    std::size_t digits = 1;
    for (; value >= 10000; value /= 10000)
        digits += 4;
    return digits + (value >= 10) + (value >= 100) + (value >= 1000);
}

void AppendShortInteger(output_run& run, std::uint32_t value, std::int32_t width) {
    const std::size_t digits = DecimalDigits(value);
    const auto columns = static_cast<std::size_t>(width < 0 ? -width : width);
    const std::size_t length = std::max(columns, digits);
    std::array<char, 2 * ShortFieldWidth> field;
    field.fill(' ');
    char* const at = field.data() + (width > 0 ? length - digits : 0);
    std::to_chars(at, at + digits, value);
    run.AppendField(field, length);
}

// Any other integer and field; out of line, so that the short path keeps a small frame.
[[gnu::noinline]] void AppendLongInteger(output_run& run, std::int64_t value, std::int32_t width) {
    std::array<char, 24> number;
    const auto converted = std::to_chars(number.data(), number.data() + number.size(), value);
    const std::string_view digits(number.data(),
                                  static_cast<std::size_t>(converted.ptr - number.data()));
    const std::size_t columns =
        static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(width)));
    const std::size_t pad = columns > digits.size() ? columns - digits.size() : 0;
    // The usual field, a few columns wide, is built whole among blanks and written at once.
    constexpr std::size_t UsualField = 48;
    if (digits.size() + pad <= UsualField) {
        std::array<char, UsualField> field;
        field.fill(' ');
        std::copy(digits.begin(), digits.end(), field.begin() + (width > 0 ? pad : 0));
        run.Append(std::string_view(field.data(), digits.size() + pad));
        return;
    }
    if (width > 0) AppendBlanks(run, static_cast<std::int64_t>(pad));
    run.Append(digits);
    if (width < 0) AppendBlanks(run, static_cast<std::int64_t>(pad));
}

}  // namespace

// Right-justified in width columns when width is positive, left-justified when negative.
void AppendInteger(output_run& run, std::int64_t value, std::int32_t width) {
    if (value >= 0 && value < ShortIntegerLimit && width >= -ShortFieldWidth &&
        width <= ShortFieldWidth) {
        AppendShortInteger(run, static_cast<std::uint32_t>(value), width);
        return;
    }
    AppendLongInteger(run, value, width);
}

void AppendName(output_run& run, const Name16& name) {
    run.AppendField(name, Name16Text(name).size());
    run.Append(' ');
}

void OutputInteger(std::int64_t value, std::int32_t width) {
    output_run run;
    AppendInteger(run, value, width);
}

void OutputNumber(std::int64_t value) {
    WriteBoth(std::to_string(value));
}

void OutputName16(const Name16& name) {
    WriteBoth(Name16Text(name));
}

void OutputName(const Name16& name) {
    OutputName16(name);
    OutputChar(' ');
}

void OutputName8(const Key8& key) {
    WriteBoth(std::string_view(key.data(), key.size()));
    OutputChar(' ');
}

namespace {

// The first 15 characters decide whether a version is the type's default.
bool IsDefaultVersion(const Name16& version, std::uint8_t type_code) {
    const Name16& d = DefaultVersion(type_code);
    return std::equal(version.begin(), version.begin() + 15, d.begin());
}

void OutputVersion(const Name16& version, std::uint8_t type_code) {
    if (IsBlankName(version) || IsDefaultVersion(version, type_code)) return;
    OutputChar('.');
    OutputName16(version);
}

}  // namespace

void OutputObjectName(const object_name_type& name, std::uint8_t type_code) {
    if (name.no_bank == 0 && !IsBlankName(name.bank)) {
        OutputName16(name.bank);
        OutputChar(':');
    }
    OutputName16(name.name);
    OutputVersion(name.version, type_code);
    OutputChar(' ');
}

namespace {

// The stored characters of a name up to its trailing blanks.
std::string_view StoredCharacters(const Name16& name) {
    const std::string_view text(name.data(), 15);
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool IsControlByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
}

}  // namespace

void OutputEntryName(const Name16& name) {
    const std::string_view text = StoredCharacters(name);
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || IsControlByte(c); })) {
        OutputString(text);
        return;
    }
    std::string shown = "'";
    for (char c : text) {
        if (IsControlByte(c)) {
            const auto b = static_cast<unsigned char>(c);
            shown += '^';
            shown += b == 127 ? '?' : static_cast<char>(b + 64);
        } else {
            shown += c;
        }
    }
    OutputString(shown + "'");
}

void OutputObjectEntry(std::uint8_t type_code, const Name16& bank, std::uint8_t bank_slot,
                       const Name16& name, const Name16& version) {
    if (type_code < ObjectTypeWords) {
        OutputName16(TableWord(WordTables.object_type_names, type_code));
    }
    OutputString("   ");
    if (bank_slot > 1 && !IsBlankName(bank)) {
        OutputName16(bank);
        OutputChar(':');
    }
    OutputEntryName(name);
    if (!IsBlankName(version) && !IsDefaultVersion(version, type_code)) {
        OutputChar('.');
        OutputEntryName(version);
    }
    OutputChar(' ');
}

void OutputFilename(const filename& name) {
    if (name.quoted) OutputChar('"');
    if (name.drive != ' ') {
        OutputChar(name.drive);
        OutputChar(':');
    }
    OutputString(name.directory);
    OutputString(name.name);
    if (!IsBlankName(name.extension)) {
        OutputChar('.');
        OutputName16(name.extension);
    }
    if (name.quoted) OutputChar('"');
}

// Packed as (year - 1980) * 512 + month * 32 + day.
void OutputPackedDate(std::uint16_t packed) {
    int day = packed & 31;
    int month = (packed >> 5) & 15;
    int year = 1980 + (packed >> 9);
    OutputInteger(day, 2);
    OutputChar(' ');
    if (month >= 1 && month <= 12) {
        const Name16& word = TableWord(WordTables.months, month - 1);
        WriteBoth(std::string_view(word.data(), 3));
    } else {
        OutputRepeat('?', 3);  // no such month: the field keeps its width
    }
    OutputChar(' ');
    if (year >= 2000) {
        OutputInteger(year, 4);
    } else {
        OutputInteger(year % 100, 2);
    }
    OutputChar(' ');
}

// ---- periods ----------------------------------------------------------------------------

namespace {

std::string_view MonthWord(std::int16_t month) {
    if (month < 1 || month > 12) return "???";
    return std::string_view(TableWord(WordTables.months, month - 1).data(), 3);
}

void AppendMonthYear(output_run& run, const period_date_type& date) {
    run.Append(MonthWord(date.month));
    run.Append(' ');
    AppendInteger(run, date.year + 1900, 4);
    run.Append(' ');
}

std::int64_t NotationYear(const period_date_type& date) {
    return (date.notation_year != 0 ? date.notation_year : date.year) + 1900;
}

}  // namespace

void AppendPeriod(output_run& run, std::int32_t period, bool first) {
    const std::uint8_t kind = Settings.session.frequency_kind;
    // A period written as a year and a number needs no calendar day.
    const bool year_and_number = kind == FreqANNUAL || kind == FreqSEMIANNUAL ||
                                 kind == FreqQUARTERLY || kind == FreqPERIODIC;
    period_date_type date;
    if (year_and_number) {
        PeriodNotation(period, first, date);
    } else {
        PeriodToDate(period, first, date);
    }
    switch (kind) {
        case FreqANNUAL:
            AppendInteger(run, NotationYear(date), -5);
            break;
        case FreqMONTHLY:
            AppendMonthYear(run, date);
            break;
        case FreqWEEKLY:
        case FreqDAILY: {
            std::int32_t day_number = 0;
            std::uint8_t weekday = 0;
            DateToDayNumber(date, day_number, weekday);
            run.Append(std::string_view(TableWord(WordTables.weekdays, weekday % 7).data(), 3));
            run.Append(' ');
            AppendInteger(run, date.day, -3);
            AppendMonthYear(run, date);
            break;
        }
        case FreqTENDAY:
        case FreqLUNAR:
            AppendInteger(run, date.day, -3);
            AppendMonthYear(run, date);
            break;
        case FreqBIMONTHLY: {
            period_date_type start;
            period_date_type end;
            PeriodToDate(period, true, start);
            PeriodToDate(period, false, end);
            run.Append(MonthWord(start.month));
            if (start.year != end.year) {
                run.Append(' ');
                AppendInteger(run, start.year + 1900, 4);
            }
            run.Append('-');
            AppendMonthYear(run, end);
            break;
        }
        default: {  // SEMIANNUAL, QUARTERLY, PERIODIC
            AppendInteger(run, NotationYear(date), 4);
            run.Append(FrequencyLetter(kind));
            AppendInteger(run, date.period, kind == FreqPERIODIC ? -3 : -2);
            break;
        }
    }
}

void OutputPeriod(std::int32_t period, bool first) {
    output_run run;
    AppendPeriod(run, period, first);
}

void ReportSample(std::int32_t first, std::int32_t last, std::int32_t missing, bool always) {
    if (last < first) {
        ReportCommandError("NULLTPER");
        return;
    }
    if (!always && !ReaderInputIsConsole()) return;
    // Most commands that store a series end with this line: its nine pieces go out as one.
    const std::uint8_t kind = std::min<std::uint8_t>(Settings.session.frequency_kind, 9);
    const Key8 sample = MakeKey8("SAMPLE");
    {
        output_run line;
        AppendMessage(line, sample);
        AppendName(line, TableWord(WordTables.frequency_names, kind));
        AppendMessage(line, sample);
        AppendInteger(line, static_cast<std::int64_t>(last) - first + 1, 4);
        AppendMessage(line, sample);
        AppendPeriod(line, first, true);
        AppendMessage(line, sample);
        AppendPeriod(line, last, false);
    }
    EndOutputLine();
    if (missing >= 1) {
        {
            output_run line;
            AppendMessage(line, MakeKey8("MISSING"));
            AppendInteger(line, missing, -3);
        }
        EndOutputLine();
    }
}

// ---- texts ------------------------------------------------------------------------------

// "~" makes the next character literal; an unescaped "\" ends the line. The second byte of
// a double-byte character is never taken for either.
void OutputTextChar(char c) {
    auto byte = static_cast<std::uint8_t>(c);
    if (Output.text_escaped || Output.text_trail) {
        Output.text_escaped = false;
        Output.text_trail = false;
        OutputChar(c);
        ++Output.text_column;
        return;
    }
    if (c == '\\') {
        EndOutputLine();
        return;
    }
    if (c == '~') {
        Output.text_escaped = true;
        return;
    }
    OutputChar(c);
    ++Output.text_column;
    Output.text_trail = IsLeadByte(byte);
}

namespace {

void StartTextState() {
    Output.text_column = 0;
    Output.text_escaped = false;
    Output.text_trail = false;
}

}  // namespace

void OutputText(std::int32_t indent, text_type text) {
    if (text == nullptr || text->text[0] == 0) return;
    const std::int32_t limit = std::max<std::int32_t>(Output.settings.PAGE_WID, 40);
    indent = std::max<std::int32_t>(indent, 0);
    StartTextState();
    bool indent_due = false;
    for (const string_chunk_type* chunk = text; chunk != nullptr; chunk = chunk->next) {
        for (char c : chunk->text) {
            if (c == 0) {
                if (Output.text_column > 0) EndOutputLine();
                return;
            }
            if (indent_due) {
                OutputRepeat(' ', indent);
                Output.text_column = indent;
                indent_due = false;
            }
            bool ends_line = c == '\\' && !Output.text_escaped && !Output.text_trail;
            std::int32_t before = Output.text_column;
            OutputTextChar(c);
            if (ends_line) {
                indent_due = true;
            } else if (Output.text_column >= limit && !Output.text_trail &&
                       Output.text_column > before) {
                EndOutputLine();
                indent_due = true;
            }
        }
    }
    if (Output.text_column > 0) EndOutputLine();
}

void OutputBuffer(const char* buffer, std::int32_t length) {
    StartTextState();
    if (buffer != nullptr) {
        length = std::clamp<std::int32_t>(length, 0, TextChunkSize);
        for (std::int32_t i = 0; i < length; ++i)
            OutputTextChar(buffer[i]);
    }
    EndOutputLine();
}

std::string TerminalSafeText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (IsTerminalControl(c)) c = TerminalStandIn;
    }
    return shown;
}

void EjectPage() {
    if (!CaptureActive() || !Output.settings.EJECT) return;
    if (!Output.capture.line_start) CaptureEndLine();
    if (Output.capture.open) Output.capture.pending = FormFeed;
}

}  // namespace quorin
