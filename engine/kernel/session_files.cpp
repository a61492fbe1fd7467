// OBEY files, options files and STOP: OBEY and RESTORE push a command file as the current
// input source, STORE writes an options file, STOP writes the session's own options file
// and ends the session. The lines of an open OBEY file are read by the input sources.
#include "kernel/session_files.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "banks/open_banks.h"
#include "kernel/command_state.h"
#include "kernel/control_commands.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "portlib/quoted_text.h"

namespace quorin {

session_files_type SessionFiles;

namespace {

// The folder the engine started in: the default of OPTDIR.
const std::string& StartFolder() {
    return SessionFiles.start_folder;
}

std::string Trimmed(const Name16& name) {
    return WriteNameField(name);
}

std::string CommandWord(std::uint8_t code) {
    return Trimmed(Keywords.command_table[code].word);
}

// The word of an option key of a class.
std::string OptionWord(std::uint8_t code, const Key8& key) {
    ActivateCommandClass(code);
    return WriteOptionWord(key);
}

std::string KeywordWord(int index) {
    if (index < 0 || index >= static_cast<int>(Keywords.keyword_table.size())) return {};
    return Trimmed(Keywords.keyword_table[static_cast<std::size_t>(index)]);
}

std::string DayWord(int day) {
    return KeywordWord(KwWeekdays + ((day % 7) + 7) % 7);
}

std::vector<std::string> PathListEntries(std::string_view list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(";:", start);
        if (end == std::string_view::npos) end = list.size();
        std::string entry = TrimmedCopy(list.substr(start, end - start));
        if (!entry.empty()) {
            if (entry.back() != '/' && entry.back() != '\\') entry += '/';
            entries.push_back(std::move(entry));
        }
        start = end + 1;
    }
    return entries;
}

// Opens the file at the place the record names (its folder, or the current folder) without
// searching further; on success the path gives the file as it is on disk.
bool FindAtPlace(filename& file, std::string& path) {
    filename at = file;
    const bool bare = at.directory.empty() && at.drive == ' ';
    if (bare) at.directory = "./";
    text_file probe;
    if (ResetTextFile(probe, at, "") != 0) return false;
    path = probe.path;
    CloseTextFile(probe);
    if (bare) at.directory.clear();
    file = at;
    return true;
}

// Pushes the OBEY source of a file found at path, with its scope.
bool PushObeySource(filename& file, const std::string& path) {
    const int depth = ObeyDepth();
    if (depth >= MaxObeyDepth) {
        ReportCommandError("BADOBEY");
        return false;
    }
    // The key's last character tells the nesting level of the file.
    file.key[7] = static_cast<char>(depth < 10 ? '0' + depth : 'A' + (depth - 10));
    if (!PushInputSource(SourceObey)) return false;
    InputState.top->file = file;
    if (!OpenObeyText(path)) {
        PopInputSource();
        return false;
    }
    InputState.echo = SessionFiles.ECHO;
    if (!PushScope(ScopeObey, 0)) {
        PopInputSource();
        return false;
    }
    return true;
}

// ---- writing options files

struct options_writer {
    text_file& file;

    void Line(const std::string& text) {
        WriteTextString(file, text);
        WriteTextLine(file);
    }
    // Lines already ended, as the settings routines give them; the text is used up.
    void Lines(std::string& text) {
        WriteTextString(file, text);
        text.clear();
    }
};

// A date of the session period as an options file writes it: the year since 1900, then
// month and day for a calendar date, or the frequency letter and period.
std::string StoredDate(const period_date_type& date) {
    std::string text = std::to_string(date.year);
    if (date.kind == CalendarDateKind || date.kind == FreqWEEKLY) {
        text += ':' + std::to_string(date.month) + ':' + std::to_string(date.day);
    } else if (date.kind != FreqANNUAL) {
        text += FrequencyLetter(date.kind);
        text += std::to_string(date.period);
    }
    return text;
}

std::string FrequencyValue() {
    frequency_state_type state;
    SaveFrequency(state);
    if (state.kind == FreqPERIODIC) {
        std::string count = std::to_string(state.periods_per_year);
        return std::string(count.size() < 3 ? 3 - count.size() : 0, ' ') + count;
    }
    const std::size_t kind = std::min<std::size_t>(state.kind, FrequencyKinds - 1);
    std::string text = Trimmed(Keywords.frequency_names[kind]);
    switch (state.kind) {
        case FreqDAILY:
            if (state.weekday_mask != Dates.calendar.LIVEDAYS) {
                std::string days;
                for (int d = 0; d < 7; ++d) {
                    if (state.weekday_mask[static_cast<std::size_t>(d)] == 0) continue;
                    if (!days.empty()) days += ',';
                    days += DayWord(d);
                }
                text += ' ' + days;
            }
            break;
        case FreqWEEKLY: {
            // Written whenever it is not the day a bare WEEKLY would take, so that reading the
            // line back under the stored CALENDAR settings gives the same week.
            int day = 5;
            for (int d = 0; d < 7; ++d)
                if (state.weekday_mask[static_cast<std::size_t>(d)] != 0) day = d;
            if (day != Dates.calendar.WEEKEND) text += ' ' + DayWord(day);
            break;
        }
        case FreqLUNAR:
            text += " 1901:1:" + std::to_string((state.frequency_code - 900) % 28 + 1);
            break;
        case FreqBIMONTHLY: {
            const int month = state.frequency_code == 701 ? 1 : 2;
            if (month != Dates.calendar.MONTHEND) text += ' ' + KeywordWord(KwMonths + month - 1);
            break;
        }
        default:
            break;
    }
    return text;
}

void WriteSettingsSection(options_writer& out) {
    const std::string set = CommandWord(CmdSET);
    out.Line(set + ' ' + OptionWord(CmdSET, MakeKey8("DEFAULTS")) + " ;");
    // An empty error handler: a line that fails when the file is read back is passed over.
    out.Line(CommandWord(CmdERROR) + ' ' + CommandWord(CmdEND) + " ;");
    settings_request_type request;
    request.kind = RequestStore;
    for (int code = ClassCALENDAR; code <= ClassSYNTAX; ++code) {
        ActivateCommandClass(static_cast<std::uint8_t>(code));
        CommandSettings(static_cast<std::uint8_t>(code), request);
        out.Lines(request.text);
    }
    const std::string frequency_word = OptionWord(CmdSET, MakeKey8("FREQUENC"));
    const std::string period_word = OptionWord(CmdSET, MakeKey8("PERIOD"));
    out.Line(set + ' ' + frequency_word + ' ' + FrequencyValue() + ";");
    out.Line(set + ' ' + period_word + ' ' + StoredDate(Dates.period_start) + ' ' +
             StoredDate(Dates.period_end) + " ;");
    for (int code = 0; code < ClassGLOBAL; ++code) {
        ActivateCommandClass(static_cast<std::uint8_t>(code));
        CommandSettings(static_cast<std::uint8_t>(code), request);
        out.Lines(request.text);
    }
}

const scope_type* GlobalScope() {
    const scope_type* scope = InputState.scope_top;
    while (scope != nullptr && scope->link != nullptr)
        scope = scope->link;
    return scope;
}

void WriteVariablesSection(options_writer& out) {
    out.Line(CommandWord(CmdUNASSIGN) + " *;");
    const scope_type* global = GlobalScope();
    if (global == nullptr) return;
    const std::string head =
        CommandWord(CmdASSIGN) + " < " + OptionWord(CmdASSIGN, MakeKey8("GLOBAL")) + " > ";
    const std::string literal = OptionWord(CmdASSIGN, MakeKey8("LITERAL"));
    for (const variable_type* v = global->variables; v != nullptr; v = v->next) {
        out.Line(head + Trimmed(v->name) + ' ' + literal + ' ' +
                 StoredQuotedText(TextToString(v->value)) + ";");
    }
}

std::string BankFileText(const filename& file) {
    std::string path = FilenameToPath(file);
    return file.quoted ? '"' + path + '"' : path;
}

// One OPEN line. An external bank's LOGIN is never written: it holds a password, and the
// user is asked for it again when the bank is opened.
std::string OpenLine(const bank_type& bank, bool primary) {
    std::string options;
    auto option = [&](const char* key) { options += OptionWord(CmdOPEN, MakeKey8(key)) + ' '; };
    if (!bank.AUTO) {
        option("AUTO");
        options += "OFF ";
    }
    if (primary) option("PRIMARY");
    if (bank.is_protected) option("PROTECT");
    if (bank.external) {
        option("EXTERNAL");
        if (!bank.driver.name.empty()) {
            option("DRIVER");
            options += BankFileText(bank.driver) + ' ';
        }
    }
    std::string line = CommandWord(CmdOPEN) + ' ';
    if (!options.empty()) line += '<' + options + "> ";
    line += BankFileText(bank.file) + ' ' + OptionWord(CmdOPEN, MakeKey8("AS")) + ' ' +
            Trimmed(bank.bank_name) + ";";
    return line;
}

void WriteBanksSection(options_writer& out) {
    out.Line(CommandWord(CmdCLOSE) + " *;");
    const int count = std::min(BankTable.count, MaxOpenBanks);
    for (int position = count; position >= 2; --position) {
        int slot = BankTable.order[static_cast<std::size_t>(position)];
        bool primary = false;
        if (slot == 1) {
            slot = BankTable.order[1];
            primary = true;
        }
        if (slot <= 2) continue;  // WORK and SUPPORT are opened by the engine itself
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        out.Line(OpenLine(*bank, primary));
    }
}

// STORE and STOP: BADOPT when the file can be neither written nor created where it is named.
void StoreOptions(filename& file, bool variables, bool banks, bool settings) {
    if (!WriteOptionsFile(file, variables, banks, settings)) ReportCommandError("BADOPT");
}

void ObeyCommand() {
    const bool echo = SessionFiles.ECHO;
    filename file;
    Name16 label = BlankName16;
    // An option block may stand between the command word and the file name.
    ParseCommandOptions();
    ReadFilenameOption(MakeKey8("OBEYFILE"), file, MakeKey8("CMD"), true);
    ReadName16Option(MakeKey8("FROM"), label, false);
    ReadYesNoOption(MakeKey8("ECHO"), SessionFiles.ECHO, SessionFiles.ECHO);
    ExpectEndOfCommand();
    if (CommandStatus == 1 && !OpenObeyFile(file) && CommandStatus == 1) {
        ReportCommandError("NOOBEY");
        OutputFilename(file);
        EndOutputLine();
    } else if (CommandStatus == 1 && !IsBlankName(label)) {
        SearchObeyLabel(label);
    }
    SessionFiles.ECHO = echo;
}

void RestoreCommand() {
    filename file;
    ReadFilenameOption(MakeKey8("OBEYFILE"), file, MakeKey8("OPT"), true);
    ExpectEndOfCommand();
    if (CommandStatus == 1 && !OpenObeyFile(file) && CommandStatus == 1) {
        ReportCommandError("NOOPTION");
        OutputFilename(file);
        EndOutputLine();
    }
}

// An options file holds the lasting settings: what the option block set for this command
// alone (in its own class or any other) is put back before the file is written.
void PutBackBlockSettings(const session_files_type& lasting) {
    SessionFiles = lasting;
    RestoreSessionSettings();
}

void StoreCommand(const session_files_type& lasting) {
    bool options = SessionFiles.OPTIONS;
    bool args = SessionFiles.ARGS;
    bool banks = SessionFiles.BANKS;
    filename file;
    ReadYesNoOption(MakeKey8("OPTIONS"), options, options);
    ReadYesNoOption(MakeKey8("ARGS"), args, args);
    ReadYesNoOption(MakeKey8("BANKS"), banks, banks);
    ReadFilenameOption(MakeKey8("PROFILE"), file, MakeKey8("OPT"), true);
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    PutBackBlockSettings(lasting);
    StoreOptions(file, args, banks, options);
}

void StopCommand(const session_files_type& lasting) {
    bool erase = false;
    bool options = true;
    bool args = false;
    bool banks = false;
    ReadYesNoOption(MakeKey8("ERASE"), erase, false);
    ReadYesNoOption(MakeKey8("OPTIONS"), options, true);
    ReadYesNoOption(MakeKey8("ARGS"), args, false);
    ReadYesNoOption(MakeKey8("BANKS"), banks, false);
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (options || args || banks) {
        filename file = SessionOptionsFile();
        PutBackBlockSettings(lasting);
        StoreOptions(file, args, banks, options);
    }
    if (CommandStatus != 1) return;
    if (erase) {
        // With no objects left, closing the banks at shut-down deletes the WORK file.
        if (bank_type* work = BankAt(1)) {
            work->block_count = 1;
            work->changed = true;
            work->created_here = true;
        }
    }
    CommandLoop.stop = 1;
}

}  // namespace

void InitSessionFiles() {
    SessionFiles = session_files_type{};
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    if (::getcwd(buffer.data(), buffer.size()) != nullptr)
        SessionFiles.start_folder = buffer.data();
}

int ObeyDepth() {
    int depth = 0;
    std::uint8_t kind = InputState.kind;
    for (const state_type* record = InputState.top; record != nullptr; record = record->link) {
        if (kind == SourceObey) ++depth;
        kind = record->previous_kind;
    }
    return depth;
}

void OpenObeyFile(std::string_view name, std::string_view extension, const Key8& key) {
    filename file;
    file.name = std::string(name);
    file.extension = MakeName16(extension);
    file.key = key;
    // The start-up files run every command they hold: they are taken only from the places
    // the user chose, never from the folders of programs.
    std::vector<std::string> folders{std::string()};
    for (std::string& folder : PathListEntries(Output.settings.PATH))
        folders.push_back(std::move(folder));
    for (std::string& folder : PathListEntries(GetEnvironment("APATH")))
        folders.push_back(std::move(folder));
    for (const std::string& folder : folders) {
        filename at = file;
        at.directory = folder;
        std::string path;
        if (!FindAtPlace(at, path)) continue;
        // The current folder may be shared: a file there that another user could have
        // written is passed over, and the search goes on.
        if (folder.empty() && !OwnedByUserAlone(path)) {
            ReportMessage("NOTOWNED");
            OutputFilename(at);
            EndOutputLine();
            continue;
        }
        PushObeySource(at, path);
        return;
    }
}

bool RewindObeyFile() {
    state_type* record = InputState.top;
    if (InputState.kind != SourceObey || record == nullptr) return false;
    filename at = record->file;
    std::string path;
    if (!FindAtPlace(at, path)) {
        at = record->file;
        text_file probe;
        if (ResetTextFile(probe, at, "") != 0) return false;
        path = probe.path;
        CloseTextFile(probe);
    }
    if (!OpenObeyText(path)) return false;
    record->line_number = 0;
    return true;
}

bool OpenObeyFile(filename& file) {
    if (ObeyDepth() >= MaxObeyDepth) {
        ReportCommandError("BADOBEY");
        return false;
    }
    // The current folder comes first in the search order; a file found there keeps its
    // name as given, the way tracebacks show it.
    filename found = file;
    std::string path;
    if (!FindAtPlace(found, path)) {
        found = file;
        text_file probe;
        if (ResetTextFile(probe, found, "") != 0) return false;
        path = probe.path;
        CloseTextFile(probe);
    }
    if (!PushObeySource(found, path)) return false;
    file = found;
    return true;
}

std::string StoredQuotedText(std::string_view text) {
    std::string out = "\"";
    out += portlib::EscapeQuotedText(text, LeadByteCodePage);
    out += '"';
    return out;
}

bool WriteOptionsFile(filename& file, bool variables, bool banks, bool settings) {
    text_file text;
    // Engines that stop together in one folder write the same file: each writes its own
    // whole copy and renames it into place.
    if (ReplaceTextFile(text, file) != 0) return false;
    // The next start takes this file only when no one else may change it.
    if (!WithholdWritesFromOthers(text.stream.get())) text.failed = true;
    options_writer out{text};
    if (settings) WriteSettingsSection(out);
    if (variables) WriteVariablesSection(out);
    if (banks) WriteBanksSection(out);
    return CloseTextFile(text) == 0;
}

filename SessionOptionsFile() {
    filename file;
    std::string folder = TrimmedCopy(SessionFiles.stop.OPTDIR);
    if (folder.empty()) folder = StartFolder();
    std::vector<std::string> entries = PathListEntries(folder);
    if (!entries.empty()) file.directory = entries.front();
    file.name = PackName8(ProductIdentity.word);
    file.extension = MakeName16("OPT");
    file.key = MakeKey8("PROFILE");
    return file;
}

void ObeySettings(settings_request_type& request) {
    SettingBool(request, MakeKey8("ECHO"), SessionFiles.ECHO, false);
}

void StoreSettings(settings_request_type& request) {
    SettingBool(request, MakeKey8("OPTIONS"), SessionFiles.OPTIONS, true);
    SettingBool(request, MakeKey8("ARGS"), SessionFiles.ARGS, false);
    SettingBool(request, MakeKey8("BANKS"), SessionFiles.BANKS, false);
}

void StopSettings(settings_request_type& request) {
    // The folder belongs to this machine and session: an options file never carries it.
    if (request.kind == RequestStore) return;
    SettingString(request, MakeKey8("OPTDIR"), SessionFiles.stop.OPTDIR, StartFolder());
}

void RunSessionFileCommand() {
    switch (CommandLoop.current_code) {
        case CmdOBEY:
            ObeyCommand();
            break;
        case CmdRESTORE:
            RunAfterOptionBlock(SessionFiles, RestoreCommand);
            break;
        case CmdSTORE:
            RunAfterOptionBlock(SessionFiles, [lasting = SessionFiles] { StoreCommand(lasting); });
            break;
        case CmdSTOP:
            RunAfterOptionBlock(SessionFiles, [lasting = SessionFiles] { StopCommand(lasting); });
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}

}  // namespace quorin
