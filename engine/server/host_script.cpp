// The host session script interpreter.
#include "server/host_script.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>

#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/texts.h"
#include "portlib/host_layers.h"
#include "portlib/serial_line.h"
#include "portlib/timing.h"
#include "portlib/web_connection.h"
#include "portlib/web_internet.h"
#include "server/client_console.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/server.h"

namespace quorin {

namespace {

// Runs a script one line at a time to open, drive and close the host link. RunScript opens the
// file and calls ExecuteScriptLine until the script ends, CommandStatus leaves 1 or a break
// arrives; that method picks the line, weighs its IF prefixes and hands the first other word to
// RunStatement. One script_state passes through all of this, with ScanScriptToken cutting the
// words and ScriptMatcher finding text in what the host sends. Statements that need the host call
// EnsureLinked first, so the link starts on first use, and they check CommandStatus before going
// on.
constexpr std::size_t MaxArgument = 80;
// Longer words are cut to this length by the scanner, so keywords are compared in their cut form:
// IFSUCCEED arrives as IFSUCCEE and MONITORMODE as MONITORM. A keyword spelled with more than
// eight letters in this code would never match.
constexpr std::size_t WordLength = 8;
// The largest 32-bit signed value, so a number that passes this limit fits the settings ReadNumber
// fills.
constexpr std::int64_t LargestNumber = 2147483647;
constexpr std::int32_t CollectPiece = 80;

// The place in the table is the character code: CR stands at 13 and ESC at 27. Adding or moving an
// entry would change what every later name sends.
constexpr const char* ControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "XON", "DC2", "XOF", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The values equal the 1-based places of STANDARD and ALTERNAT in the choice list of SET MONITORM,
// which stores the place directly.
enum MonitorMode : std::uint8_t { MonitorStandard = 1, MonitorAlternate = 2 };

// One script's working state, made fresh by each RunScript. The waits, trace and monitor choices
// therefore start from these defaults every time, while the values kept in CommSettings outlive
// the script.
struct script_state {
    std::unique_ptr<std::FILE, text_file_closer> file;
    filename name;
    bool end = false;
    // Set when WAITFOR or CHECKFOR does not find its text. The next line that is not blank or a
    // comment has to deal with it through an IF prefix, or the script stops with TIMEOUT.
    bool failure = false;
    bool trace = false;
    bool monitor = false;
    std::uint8_t monitor_mode = MonitorStandard;
    std::int32_t waitpaus = 1000;
    std::int32_t waittime = 30000;
    // Shared buffer: ParseTextArgs or AskUser fills it and the statement then uses it, so it holds
    // only the latest text.
    std::string argument;
    // Text of a MSG that did not end its line, kept until the next INPUT shows it as the prompt or
    // another MSG replaces it.
    std::string pending_prompt;
    std::string line;  // the line being run
};

bool Linked() {
    return HostLink.linked != 0;
}

bool Broken() {
    return BreakFlag.load() != 0;
}

// The transport's monitor as the engine shows it: into the output.
void ShowMonitor(std::int32_t kind, const char* text, std::int32_t) {
    // Kind 1 is text up to its NUL and kind 2 ends the line. Kind 4 is a single character, so its
    // length is given instead of looking for a NUL. Other kinds show nothing.
    if (kind == 1) {
        OutputString(text);
    } else if (kind == 2) {
        EndOutputLine();
    } else if (kind == 4) {
        OutputString(std::string_view(text, 1));
    }
}

void InstallMonitor(const script_state& s) {
    if (s.monitor_mode == MonitorStandard) {
        drvMonSetCallback(ShowMonitor);
    } else {
        drvMonClearCallback();
    }
}

// Reports FILERR with the script's name and the line being run. It does nothing once CommandStatus
// has left 1, so the first error is the one the user sees even when several callers report in
// turn.
void FileError(script_state& s) {
    if (CommandStatus != 1) return;
    ReportErrorFile(MakeKey8("FILERR"), s.name);
    OutputLine("    " + s.line);
}

// Returns false only at the end of the file with nothing read, so an empty line and a last line
// without a newline still count as lines. CR is dropped and NUL becomes a space, which lets files
// with CR LF endings scan the same way.
bool ReadLine(script_state& s, std::string& line) {
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(s.file.get())) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r') line.push_back(static_cast<char>(c == 0 ? ' ' : c));
    }
    return any;
}

// Starts the link if there is none and reports COMFAIL if that brings none up. The monitor is set
// again on each call, also for a link that was already up, so it follows the script's current
// choice. Nothing is returned: callers must test CommandStatus.
void EnsureLinked(script_state& s) {
    if (CommandStatus != 1) return;
    if (!Linked()) {
        StartHostLink();
        OutputLine("sStarted checking sessActive...");
        if (!Linked()) {
            if (CommandStatus == 1) ReportCommandError("COMFAIL");
            return;
        }
    }
    InstallMonitor(s);
    drvMonitor(s.monitor ? 1 : 0);
}

// A name the terminal does not know presses nothing and raises no error, unlike the PRESS
// statement, which reports FILERR.
void PressNamed(const char* name) {
    std::uint8_t code = 0;
    std::uint8_t found = 0;
    trmMneCode(name, &code, &found);
    if (found != 0) drvPress(code);
}

// The link is brought up before the empty text is tested, so INPUT with an empty answer still has
// a link on which to press ENTER.
void TypeText(script_state& s, const std::string& text) {
    EnsureLinked(s);
    if (CommandStatus != 1 || text.empty()) return;
    drvType(static_cast<std::int32_t>(text.size()), text.data());
}

// The rest of the line into the argument text.
void ParseTextArgs(script_state& s, std::string_view line, std::size_t& position) {
    s.argument.clear();
    for (;;) {
        const script_token t = ScanScriptToken(line, position);
        if (t.kind == ScriptEnd) break;
        // Labels among the arguments are skipped and add nothing to the text.
        if (t.kind == ScriptLabel) continue;
        if (t.kind == ScriptString) {
            s.argument += t.text;
        } else if (t.kind == ScriptWord) {
            const auto* at = std::find_if(std::begin(ControlNames), std::end(ControlNames),
                                          [&](const char* name) { return t.text == name; });
            if (at == std::end(ControlNames)) {
                FileError(s);
                return;
            }
            // The distance from the start of the table is the character itself, so TYPE "dir" CR
            // builds the three letters followed by code 13.
            s.argument.push_back(static_cast<char>(at - std::begin(ControlNames)));
        } else {
            FileError(s);
            return;
        }
    }
    if (s.argument.size() > MaxArgument) s.argument.resize(MaxArgument);
}

// Reads what the host sends until the argument text has gone by or WAITTIME is used up. The
// matcher keeps its progress between pieces, so text split over two collects is still found. With
// an empty argument the first loop is skipped and only the closing pause is waited for.
void WaitForText(script_state& s) {
    EnsureLinked(s);
    if (CommandStatus != 1) return;
    ScriptMatcher matcher(s.argument);
    const std::uint32_t start = tmgElapsed();
    const auto left = [&]() -> std::int32_t {
        // The unsigned 32-bit difference stays right when the counter wraps: from 4294967290 to 10
        // gives 16. Time already overspent gives 0, so the wait is never negative.
        const std::int64_t spent = static_cast<std::uint32_t>(tmgElapsed() - start);
        return static_cast<std::int32_t>(std::max<std::int64_t>(s.waittime - spent, 0));
    };
    std::array<char, CollectPiece> piece{};
    bool matched = s.argument.empty();
    while (!matched) {
        const std::int32_t wait = left();
        std::int32_t n = 0;
        if (wait > 0 && !Broken()) {
            const auto want =
                static_cast<std::int32_t>(std::min<std::size_t>(matcher.Needed(), piece.size()));
            drvCollect(want, piece.data(), wait, &n);
        }
        // Reached when time ran out, a break came or the collect brought nothing. This is not yet
        // an error: the next line may catch it with IFFAIL.
        if (n <= 0) {
            s.failure = true;
            return;
        }
        for (std::int32_t i = 0; i < n && !matched; ++i)
            matched = matcher.Take(piece[i]);
    }
    // After the match, input is read and dropped until a collect with the WAITPAUS limit brings
    // nothing, so the next statement starts after the host has paused. WAITPAUS 0 turns this off.
    if (s.waitpaus >= 1) {
        std::int32_t n = 0;
        do {
            drvCollect(CollectPiece, piece.data(), s.waitpaus, &n);
        } while (n > 0 && !Broken());
    }
    s.failure = false;
}

// Looks through data already collected, one character at a time from cursor 0, without waiting for
// more. Success leaves the failure flag alone, since ExecuteScriptLine lets no statement run while
// it is set. An empty text counts as found.
void SearchCollected(script_state& s) {
    EnsureLinked(s);
    if (CommandStatus != 1) return;
    ScriptMatcher matcher(s.argument);
    if (s.argument.empty()) return;
    std::int32_t cursor = 0;
    char c = 0;
    std::int32_t n = 0;
    for (;;) {
        drvRetrieve(1, &c, &cursor, &n);
        if (n != 1) {
            s.failure = true;
            return;
        }
        if (matcher.Take(c)) return;
    }
}

// Puts one console answer, cut to 80 characters, into the argument. The argument is cleared first,
// so a source that cannot be pushed or a failed read leaves it empty instead of holding earlier
// text.
void AskUser(script_state& s) {
    s.argument.clear();
    if (!PushInputSource(SourceConsole)) return;
    SendClientLine(StringToText(s.pending_prompt));
    int failure = 0;
    std::string answer;
    ReadClientLine(answer, failure);
    PopInputSource();
    s.pending_prompt.clear();
    if (failure == 0) s.argument = answer.substr(0, MaxArgument);
}

// Only text that ends in LF is printed. MSG "Name?" is held back as the prompt of the next INPUT,
// while MSG "Done" CR LF prints Done and ends the line. An empty text gives an empty line.
void ShowScriptMessage(script_state& s, const std::string& text) {
    s.pending_prompt.clear();
    if (text.empty()) {
        EndOutputLine();
        return;
    }
    if (text.back() != '\n') {
        s.pending_prompt = text;
        return;
    }
    for (char c : text) {
        if (c == '\r' || c == '\b') continue;
        if (c == '\n') {
            EndOutputLine();
        } else {
            OutputString(std::string_view(&c, 1));
        }
    }
}

// The key PRESS names: S-, C- and A- mark Shift, Ctrl and Alt.
std::string ReadKeyName(script_state& s, std::string_view line, std::size_t& position) {
    const script_token t = ScanScriptToken(line, position);
    // PRESS with no name means the space key.
    if (t.kind == ScriptEnd) return " ";
    if (t.kind != ScriptWord) {
        FileError(s);
        return "";
    }
    // The scanner stops a word at the hyphen and reads a hyphen before a letter as a label, so
    // C-break comes as the word C and the label BREAK. They are joined again as c-BREAK, with the
    // modifier in lower case.
    if (t.text == "S" || t.text == "C" || t.text == "A") {
        const script_token label = ScanScriptToken(line, position);
        if (label.kind != ScriptLabel) {
            FileError(s);
            return "";
        }
        return std::string(1, static_cast<char>(std::tolower(t.text[0]))) + "-" + label.text;
    }
    return t.text;
}

bool ReadNumber(script_state& s, std::string_view line, std::size_t& position,
                std::int32_t& value) {
    const script_token t = ScanScriptToken(line, position);
    // A number over the limit is refused here, not used at its capped value.
    if (t.kind != ScriptNumber || t.too_large) {
        FileError(s);
        return false;
    }
    value = static_cast<std::int32_t>(t.number);
    return true;
}

bool ReadWord(script_state& s, std::string_view line, std::size_t& position, std::string& word) {
    const script_token t = ScanScriptToken(line, position);
    if (t.kind != ScriptWord) {
        FileError(s);
        return false;
    }
    word = t.text;
    return true;
}

// A word among choices: its 1-based place, or 0 with FILERR.
int ReadChoice(script_state& s, std::string_view line, std::size_t& position,
               std::initializer_list<const char*> choices) {
    std::string word;
    if (!ReadWord(s, line, position, word)) return 0;
    int place = 1;
    // The place is what callers store as the setting, so the order of a choice list fixes the
    // stored values. Zero is left for failure, which lets callers test the result as a condition.
    for (const char* choice : choices) {
        if (word == choice) return place;
        ++place;
    }
    FileError(s);
    return 0;
}

// Stores one option and then passes it on to whatever is already running. The bits in device and
// datagram name the group that changed: device goes to a live link, datagram to a codec that is
// set up. With neither running the value just waits in CommSettings.
void SetStatement(script_state& s, std::string_view line, std::size_t& position) {
    std::string option;
    if (!ReadWord(s, line, position, option)) return;
    cc_comm_type& c = CommSettings;
    std::int32_t device = 0;
    std::int32_t datagram = 0;
    std::int32_t number = 0;
    // Returns whether a valid word was read, not the new value: SET MONITOR OFF gives true with
    // the flag false. A wrong word leaves the flag as it was.
    const auto on_off = [&](bool& flag) {
        const int choice = ReadChoice(s, line, position, {"ON", "OFF"});
        if (choice != 0) flag = choice == 1;
        return choice != 0;
    };
    if (option == "ASYNC") {
        if (int v = ReadChoice(s, line, position, {"CHIP", "DOS", "BIOS"})) {
            c.async = static_cast<std::uint8_t>(v);
            device = 1;
        }
    } else if (option == "BAUDRATE") {
        if (ReadNumber(s, line, position, number)) {
            c.baud = number;
            device = 2;
        }
    } else if (option == "BLKSIZE") {
        if (ReadNumber(s, line, position, number)) {
            c.blksize = number;
            datagram = 1;
        }
    } else if (option == "BREAKMS") {
        if (ReadNumber(s, line, position, number)) c.breakms = number;
    } else if (option == "COMMPORT") {
        if (ReadNumber(s, line, position, number)) {
            // The port, like the driver below, can be changed only while no link is up; otherwise
            // the line is a FILERR.
            if (Linked()) {
                FileError(s);
            } else {
                c.port = number;
            }
        }
    } else if (option == "DATABITS") {
        if (ReadNumber(s, line, position, number)) {
            c.databits = number;
            device = 8;
        }
    } else if (option == "DRIVER") {
        if (int v = ReadChoice(s, line, position, {"TTY", "VT100", "IRMA", "HLLAPI"})) {
            if (Linked()) {
                FileError(s);
            } else {
                c.driver = static_cast<std::uint8_t>(v);
            }
        }
    } else if (option == "DUPLEX") {
        if (int v = ReadChoice(s, line, position, {"HALF", "FULL"})) {
            // HALF turns local echo on. It is the one option that sets both masks, since the line
            // and the datagram layer each have to learn of it.
            c.echo = v == 1;
            device = 32;
            datagram = 16;
        }
    } else if (option == "ERRDETEC") {
        if (int v = ReadChoice(s, line, position, {"ON", "OFF", "AUTO"})) {
            c.errcheck = static_cast<std::uint8_t>(v);
            datagram = 2;
        }
    } else if (option == "FLOWCONT") {
        if (on_off(c.flowcont)) device = 16;
    } else if (option == "LINEWAIT") {
        if (ReadNumber(s, line, position, number)) {
            c.linewait = number;
            datagram = 64;
        }
    } else if (option == "MODE3270") {
        if (on_off(c.mode3270)) datagram = 128;
    } else if (option == "MONITOR") {
        if (on_off(s.monitor) && Linked()) drvMonitor(s.monitor ? 1 : 0);
    } else if (option == "MONITORM") {
        if (int v = ReadChoice(s, line, position, {"STANDARD", "ALTERNAT"})) {
            s.monitor_mode = static_cast<std::uint8_t>(v);
            if (Linked()) InstallMonitor(s);
        }
    } else if (option == "PARITY") {
        if (int v = ReadChoice(s, line, position, {"EVEN", "ODD", "MARK", "NONE"})) {
            c.parity = static_cast<std::uint8_t>(v);
            device = 4;
        }
    } else if (option == "PROMPT") {
        ParseTextArgs(s, line, position);
        if (CommandStatus != 1) return;
        if (s.argument.empty()) {
            FileError(s);
            return;
        }
        // Only the first character counts, so SET PROMPT XON stores 17. The cast keeps codes above
        // 127 from turning negative.
        c.prompt = static_cast<unsigned char>(s.argument[0]);
        datagram = 32;
    } else if (option == "SHOWDATA") {
        if (on_off(c.show)) datagram = 4;
    } else if (option == "TIMEOUT") {
        if (ReadNumber(s, line, position, number)) {
            c.timeout = number;
            datagram = 8;
        }
    } else if (option == "TRACE") {
        on_off(s.trace);
    } else if (option == "WAITPAUS") {
        if (ReadNumber(s, line, position, number)) s.waitpaus = number;
    } else if (option == "WAITTIME") {
        if (ReadNumber(s, line, position, number)) s.waittime = number;
    } else {
        FileError(s);
    }
    if (CommandStatus != 1) return;
    if (Linked() && device != 0) SetDeviceSettings(device);
    if (HostCodec.set_up && datagram != 0) ApplyDatagramSettings(datagram);
}

// Runs a statement with RESET in force, whatever the setting says.
template <class Routine>
void WithReset(Routine routine) {
    // The user's setting is put back afterwards, so a forced reset in DROP or RESETMDM does not
    // change later links.
    const bool reset = CommSettings.reset;
    CommSettings.reset = true;
    routine();
    CommSettings.reset = reset;
}

void RunStatement(script_state& s, const std::string& word, std::string_view line,
                  std::size_t& position) {
    if (word == "ABORT") {
        if (s.monitor && Linked()) drvMonitor(0);
        ReportCommandError("COMABORT");
    } else if (word == "BEEP") {
    } else if (word == "BREAK") {
        EnsureLinked(s);
        if (CommandStatus == 1) PressNamed("BREAK");
    } else if (word == "CHECKFOR") {
        ParseTextArgs(s, line, position);
        if (CommandStatus == 1) SearchCollected(s);
    } else if (word == "CLEAR") {
        EjectPage();
    } else if (word == "DROP") {
        if (Linked()) {
            WithReset([&] {
                drvMonitor(0);
                drvMonSetCallback(ShowMonitor);
                StopHostLink();
            });
        }
    } else if (word == "GOTO") {
        const script_token label = ScanScriptToken(line, position);
        if (label.kind != ScriptLabel) {
            FileError(s);
            return;
        }
        // The search starts from the top, so jumps can go backwards and the first of two equal
        // labels wins. Labels count by their first eight letters: -LONGLABEL1 and -LONGLABEL2 are
        // the same. On success the file stands after the label's line, where the next read goes
        // on.
        std::rewind(s.file.get());
        // A separate buffer is needed because line views s.line, and FileError must still show the
        // GOTO line if the label is not found.
        std::string candidate;
        while (ReadLine(s, candidate)) {
            std::size_t at = 0;
            const script_token first = ScanScriptToken(candidate, at);
            if (first.kind == ScriptLabel && first.text == label.text) return;
        }
        FileError(s);
    } else if (word == "INPUT") {
        AskUser(s);
        if (!Broken() && CommandStatus == 1) {
            TypeText(s, s.argument);
            if (CommandStatus == 1) PressNamed("ENTER");
        }
    } else if (word == "MSG") {
        ParseTextArgs(s, line, position);
        if (CommandStatus != 1) return;
        if (s.monitor && Linked()) {
            if (s.argument.empty()) {
                drvMessage(0, "", 0, 1);
            } else {
                drvMessage(static_cast<std::int32_t>(s.argument.size()), s.argument.data(), 1, 0);
            }
        } else {
            ShowScriptMessage(s, s.argument);
        }
    } else if (word == "PAUSE") {
        std::int32_t ms = 0;
        if (!ReadNumber(s, line, position, ms)) return;
        EnsureLinked(s);
        if (CommandStatus == 1) tmgSleep(ms);
    } else if (word == "PRESS") {
        EnsureLinked(s);
        if (CommandStatus != 1) return;
        const std::string name = ReadKeyName(s, line, position);
        if (CommandStatus != 1) return;
        std::uint8_t code = 0;
        std::uint8_t found = 0;
        trmMneCode(name.c_str(), &code, &found);
        if (found == 0) {
            FileError(s);
            return;
        }
        drvPress(code);
    } else if (word == "RESETMDM") {
        if (Linked()) {
            dvcReset(1);
        } else {
            // With no link up, the reset is had by starting one with RESET in force.
            WithReset([&] { EnsureLinked(s); });
        }
    } else if (word == "RETURN") {
        s.end = true;
    } else if (word == "SET") {
        SetStatement(s, line, position);
    } else if (word == "TYPE") {
        ParseTextArgs(s, line, position);
        if (CommandStatus == 1) TypeText(s, s.argument);
    } else if (word == "WAITFOR") {
        ParseTextArgs(s, line, position);
        if (CommandStatus == 1) WaitForText(s);
    } else {
        FileError(s);
    }
}

// Runs the next line that holds something. Blank lines and lines starting with an asterisk are
// passed over, though tracing shows them too.
void ExecuteScriptLine(script_state& s) {
    std::string& line = s.line;
    for (;;) {
        if (!ReadLine(s, line)) {
            s.end = true;
            return;
        }
        if (s.trace) {
            if (s.monitor && Linked()) {
                drvMessage(static_cast<std::int32_t>(line.size()), line.data(), 1, 1);
            } else {
                OutputLine("| " + line);
            }
        }
        // The marker must stand at the very start of the line. It ends the script and selects the
        // web driver, after which RunScript hands this same file over as the link file.
        if (line.compare(0, 9, "[WEBLINK]") == 0) {
            CommSettings.driver = DriverWeblink;
            s.end = true;
            return;
        }
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '*') continue;
        break;
    }
    std::size_t position = 0;
    script_token t = ScanScriptToken(line, position);
    // Prefixes can be stacked, as in IFFAIL IFACTIVE DROP, and the first one that does not hold
    // skips the line. IFFAIL and IFSUCCEE both use up the failure, so after a timed out WAITFOR an
    // IFSUCCEE line is skipped and an IFFAIL line following it sees no failure.
    for (;;) {
        if (t.kind != ScriptWord) break;
        if (t.text == "IFFAIL") {
            if (!s.failure) return;
            s.failure = false;
        } else if (t.text == "IFSUCCEE") {
            if (s.failure) {
                s.failure = false;
                return;
            }
        } else if (t.text == "IFACTIVE") {
            if (!Linked()) return;
        } else {
            break;
        }
        t = ScanScriptToken(line, position);
    }
    // A failure that no prefix took up stops the script. This stands before the label test, so
    // even a line with only a label ends in TIMEOUT here.
    if (s.failure) {
        if (s.monitor && Linked()) drvMonitor(0);
        ReportCommandError("TIMEOUT");
        return;
    }
    if (t.kind == ScriptLabel || t.kind == ScriptEnd) return;
    if (t.kind != ScriptWord) {
        FileError(s);
        return;
    }
    RunStatement(s, t.text, line, position);
}

}  // namespace

// Reads one token and moves position past it, so repeated calls walk the line. Characters go
// through unsigned char because the ctype functions are undefined for negative values. Words and
// labels come back in upper case.
script_token ScanScriptToken(std::string_view line, std::size_t& position) {
    script_token t;
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    if (position >= line.size()) return t;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    const auto word_char = [&](std::size_t i) {
        return i < line.size() && (std::isalnum(at(i)) != 0 || line[i] == '_' || line[i] == '$');
    };
    const auto read_word = [&]() {
        std::string word;
        while (word_char(position)) {
            if (word.size() < WordLength)
                word.push_back(static_cast<char>(std::toupper(at(position))));
            // Position moves on past letters that are not stored, so the tail of a long word is
            // not read as another token.
            ++position;
        }
        return word;
    };
    const unsigned char c = at(position);
    if (std::isalpha(c) != 0) {
        t.kind = ScriptWord;
        t.text = read_word();
    } else if (c == '-' && position + 1 < line.size() && std::isalpha(at(position + 1)) != 0) {
        ++position;
        t.kind = ScriptLabel;
        t.text = read_word();
    } else if (std::isdigit(c) != 0) {
        t.kind = ScriptNumber;
        while (position < line.size() && std::isdigit(at(position)) != 0) {
            t.number = t.number * 10 + (line[position] - '0');
            // Capping after each digit keeps the 64-bit sum from overflowing however many digits
            // follow, and too_large remembers it: 2147483648 is returned as 2147483647 with the
            // flag set.
            if (t.number > LargestNumber) {
                t.too_large = true;
                t.number = LargestNumber;
            }
            ++position;
        }
    } else if (Scanner.modes.classes[c] == ClassQuote || c == '"' || c == '\'') {
        t.kind = ScriptString;
        ++position;
        // A string ends at the same character that opened it, so "it's" keeps its apostrophe. One
        // left open runs to the end of the line. Text past 80 characters is dropped, but the scan
        // still goes on to the closing quote.
        while (position < line.size() && at(position) != c) {
            if (t.text.size() < MaxArgument) t.text.push_back(line[position]);
            ++position;
        }
        if (position < line.size()) ++position;
    } else {
        t.kind = ScriptOther;
        t.text = std::string(1, line[position++]);
    }
    return t;
}

// Builds the Knuth-Morris-Pratt table: failure_[n] is the length of the longest shorter start of
// the pattern that also ends its first n characters. For ABAB the entries are 0, 0, 0, 1, 2.
ScriptMatcher::ScriptMatcher(std::string_view pattern)
    : pattern_(pattern), failure_(pattern.size() + 1, 0) {
    for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = failure_[k];
        if (pattern_[i] == pattern_[k]) ++k;
        failure_[i + 1] = k;
    }
}

// Takes the next character and tells whether it completes the pattern, without looking back at
// earlier input. For AAB and the stream AAAB, the third A drops the count from 2 to 1 and raises
// it to 2 again, and B then completes it.
bool ScriptMatcher::Take(char c) {
    if (pattern_.empty()) return true;
    while (matched_ > 0 && c != pattern_[matched_])
        matched_ = failure_[matched_];
    if (c == pattern_[matched_]) ++matched_;
    if (matched_ < pattern_.size()) return false;
    // Falling back keeps matched_ below the pattern's length, so the next call indexes within it
    // and overlapping matches are found.
    matched_ = failure_[matched_];
    return true;
}

// Runs a whole script file. A link that is up at the end stays up; only DROP closes it.
void RunScript(const filename& file) {
    if (CommandStatus != 1) return;
    script_state s;
    // Errors name the script as the user gave it.
    s.name = file;
    filename found = file;
    if (!FindReadableFile(found, true)) {
        ReportErrorFile(MakeKey8("NOFILE"), file);
        return;
    }
    s.file.reset(std::fopen(FilenameToPath(found).c_str(), "rb"));
    if (!s.file) {
        ReportErrorFile(MakeKey8("NOFILE"), file);
        return;
    }
    while (!s.end && CommandStatus == 1 && !Broken())
        ExecuteScriptLine(s);
    if (Linked()) {
        drvMonitor(0);
        // Puts the standard callback back, since the script may have cleared it with the alternate
        // monitor mode.
        drvMonSetCallback(ShowMonitor);
    }
    SetWebLinkFile(found);
    // A break is reported only when no other error has been, so the earlier error is kept.
    if (Broken() && CommandStatus == 1) ReportCommandError("ABORTED");
}

namespace {

// The link data the link file leaves open, asked on the client console field by field.
bool AskWebLinkData(WebLinkData& data) {
    // False means the data was not completed: the client cannot answer, or one question failed.
    // Answers given before that are already in data, because each entry refers to the field
    // itself.
    if (!ClientCanAnswer()) return false;
    const WebLinkDialogFields fields = webLinkDialogFields(data);
    struct asked_field {
        bool ask;
        const char* prompt;
        std::string& value;
        bool hidden;
    };
    const asked_field asked[] = {
        {fields.askUserId, "User ID:", data.userId, false},
        {fields.askPassword, "Password:", data.password, true},
        {fields.askBillingId, "Billing ID:", data.billingId, false},
        {fields.askProxyUserId, "Proxy user ID:", data.proxyUserId, false},
        {fields.askProxyPassword, "Proxy password:", data.proxyPassword, true},
    };
    for (const asked_field& field : asked)
        if (field.ask && !AskClientAnswer(field.prompt, field.value, field.hidden)) return false;
    return true;
}

}  // namespace

// Does nothing unless the web driver is selected, so RunScript can call it after every script.
void SetWebLinkFile(const filename& file) {
    if (CommSettings.driver != DriverWeblink) return;
    std::string path = FilenameToPath(file);
    // A relative name is joined to the current directory, so a later change of directory cannot
    // make it mean another file. If the directory cannot be read, the name is passed on as it is.
    if (path.empty() || path.front() != '/') {
        std::string folder(4096, '\0');
        if (getcwd(folder.data(), folder.size()) != nullptr) {
            folder.resize(folder.find('\0'));
            path = folder + "/" + path;
        }
    }
    webSetLinkDialog(AskWebLinkData);
    SetLinkFileName(path.c_str(), OutputExternalLine);
}

}  // namespace quorin
