// REMOTE INDEX, REMOTE QUERY and REMOTE SYSTEM on the connected host.
#include "server/host_remote.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "datacmd/index_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/word_tables.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/host_fields.h"
#include "server/host_link.h"
#include "server/host_transfer.h"

namespace quorin {

namespace {

constexpr int MaxMasks = 100;
constexpr int VersionColumn = 16;

bool LinkOk() {
    return HostCodec.link_active;
}

// The word typed abbreviates word with at least three characters, or is the whole word.
bool Abbreviates(std::string_view typed, std::string_view word) {
    // The comparison is exact, so both words must already be in upper case. With SERIES as the
    // word, SER matches and SE does not.
    return !typed.empty() && typed.size() <= word.size() && word.substr(0, typed.size()) == typed &&
           (typed.size() >= 3 || typed.size() == word.size());
}

std::string UpperWord(const Name16& name) {
    std::string s(TrimRightName(name));
    std::transform(s.begin(), s.end(), s.begin(), UpperCase);
    return s;
}

bool HasWildcard(const Name16& name) {
    return std::any_of(name.begin(), name.begin() + 15,
                       [](char c) { return c == '*' || c == '?'; });
}

// ---- REMOTE INDEX --------------------------------------------------------------------------

struct remote_index_request {
    bool versions = false;
    std::uint8_t type = TypeAny;
    std::vector<object_name_type> masks;
    // At most one of save and to_file is set, because a list name is read only when no file was
    // given.
    bool save = false;
    bool to_file = false;
    filename list_file;
    object_name_type list;
    std::string caption;
};

// Reads the command in its fixed order: a type word or VERSIONS, the masks, then a file or a list
// with its caption. False means the error has been reported already, so the caller just leaves.
bool ReadRemoteIndex(remote_index_request& r) {
    // TokNone means no token has been read ahead. Fetching one regardless would skip a word that
    // is already waiting.
    if (tokenBuffer.kind == TokNone) NextToken();
    if (CommandStatus != 1) return false;
    if (tokenBuffer.kind == TokWord) {
        const std::string word = UpperWord(tokenBuffer.word);
        if (word == "VERSION" || word == "VERSIONS") {
            r.versions = true;
            r.type = TypeVersion;
            NextToken();
        }
    }
    if (!r.versions && tokenBuffer.kind == TokWord) {
        // A leading type word, read here so that it is not taken for an option class.
        const std::string word = UpperWord(tokenBuffer.word);
        // Type names are looked up at the even codes, 2 to 28. The first match wins, so an
        // abbreviation that fits two types takes the lower code.
        for (std::uint8_t t = 2; t < 30; t += 2) {
            const std::string type_word = UpperWord(Keywords.object_type_names[t]);
            if (!type_word.empty() && Abbreviates(word, type_word)) {
                r.type = t;
                NextToken();
                break;
            }
        }
    }
    if (CommandStatus != 1) return false;
    // The first mask is asked for as MASK and later ones as ITEMS. A blank name ends the loop
    // without being stored, so the list can stay empty when no mask was typed.
    do {
        object_name_type mask;
        ReadObjectNameOption(MakeKey8(r.masks.empty() ? "MASK" : "ITEMS"), mask, false);
        if (CommandStatus != 1 || IsBlankName(mask.name)) break;
        r.masks.push_back(mask);
    } while (MoreItems(MakeKey8("ITEMS"), static_cast<int>(r.masks.size()), MaxMasks) == 0);
    if (CommandStatus != 1) return false;
    if (r.versions) {
        const Name16 primary = BankAt(BankTable.order[1]) != nullptr
                                   ? BankAt(BankTable.order[1])->bank_name
                                   : BlankName16;
        for (object_name_type& mask : r.masks) {
            const bool named = mask.no_bank == 0;
            if (named && (!IsBlankName(mask.version) || !IsBlankName(mask.name))) {
                // bank:name names more than a bank.
                ReportCommandError("ONLYBANK");
                return false;
            }
            if (!IsBlankName(mask.version)) {
                ReportCommandError("ONLYBANK");
                return false;
            }
            // A word typed alone is read as an object name, but with VERSIONS it means a bank. It
            // is moved to the bank field, the only one RemoteIndex sends for such a mask.
            if (!named) mask.bank = mask.name;
            if (IsBlankName(mask.bank)) mask.bank = primary;
        }
    }
    ReadFilenameOption(MakeKey8("LISTFILE"), r.list_file, MakeKey8("LST"), false);
    if (CommandStatus != 1) return false;
    r.to_file = !r.list_file.name.empty();
    if (!r.to_file) {
        const token_type& token = ReadOptionToken(MakeKey8("LIST1"));
        if (CommandStatus != 1) return false;
        // Only a word or a qualified name is taken as the list. Any other token is left for
        // ExpectEndOfCommand to judge.
        if (token.kind == TokWord || token.kind == TokQualified) {
            ReadObjectNameOption(MakeKey8("LIST1"), r.list, false);
            text_type caption = nullptr;
            ReadTextOption(MakeKey8("CAPTION1"), caption);
            if (caption != nullptr) r.caption = TextToString(caption);
            // Freed before the status is tested, so the text is released on the error path too.
            // The request keeps its own copy in a string.
            FreeText(caption);
            if (CommandStatus != 1) return false;
            r.save = !IsBlankName(r.list.name);
        }
    }
    ExpectEndOfCommand();
    if (CommandStatus != 1) return false;
    // Wildcard mode is on for the whole command, so the scanner lets * and ? through here as well.
    // A list to be stored needs one definite name, hence the check afterwards.
    if (r.save && (HasWildcard(r.list.name) || HasWildcard(r.list.version))) {
        ReportCommandError("FORLIST");
        return false;
    }
    if (r.save && r.list.no_bank == 0) {
        const bank_type* bank = BankAt(FindBankSlot(r.list.bank));
        if (bank != nullptr && bank->external) {
            ReportCommandError("NOCREATE");
            return false;
        }
    }
    // Versions can be shown but not stored, since ListVersions collects no entries. This is a
    // message and not a command error: the listing goes on, with both targets cleared.
    if (r.versions && (r.save || r.to_file)) {
        ReportMessage("NOLIST");
        r.save = r.to_file = false;
    }
    return true;
}

// The sample is reported in the current frequency, so the frequency of the series is set for the
// call and the user's own put back after it.
void ShowSeriesSample(std::int32_t frequency, std::int32_t first, std::int32_t last) {
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(frequency);
    ReportSample(first, last, 0, true);
    RestoreFrequency(saved);
}

void ShowText(text_type text) {
    if (text != nullptr) OutputText(0, text);
}

// One entry of the objects listing, shown and added to the saved list as asked.
void ListOneObject(bool showing, bool bank_on, bool version_on, bool saving,
                   std::vector<std::string>& saved) {
    // The fields are not labelled on the wire, so the reads must mirror the wishes RemoteIndex
    // sent. A muted listing saved without BANK or VERSION gets just a name for each entry; a shown
    // one gets all the fields. One read too many or too few shifts everything after it.
    std::uint8_t type = 0;
    if (showing) type = GetTypeCode();
    Name16 bank = BlankName16;
    Name16 version = BlankName16;
    if (showing || bank_on) bank = GetName();
    const Name16 name = GetName();
    if (showing || version_on) version = GetName();
    // Stops before anything is shown or saved, so an entry cut off by a lost link leaves no trace
    // in the listing.
    if (!LinkOk()) return;
    if (showing) {
        EndOutputLine();
        // The code comes from the host, so it is held to 30 and its lowest bit dropped before it
        // indexes the table: 7 becomes 6 and 200 becomes 30.
        OutputName(Keywords.object_type_names[std::min<std::uint8_t>(type, 30) & ~1U]);
        OutputString("  ");
        object_name_type shown;
        shown.no_bank = IsBlankName(bank) ? 1 : 0;
        shown.bank = bank;
        shown.name = name;
        shown.version = version;
        OutputObjectName(shown, type);
    }
    if (saving) {
        std::string entry;
        // When showing, the bank arrives whether or not BANK was set, so the option is tested
        // again here to keep it out of the saved entry. The version is treated the same way.
        if (bank_on && !IsBlankName(bank)) entry += std::string(TrimRightName(bank)) + ":";
        entry += TrimRightName(name);
        if (version_on && !IsBlankName(version)) entry += "." + std::string(TrimRightName(version));
        saved.push_back(std::move(entry));
    }
    // The date, the range and the texts belong to the shown form only. Reading them in a muted
    // listing would eat into the next entry.
    if (!showing) return;
    const std::int32_t date = GetNumber(3);
    OutputString("   ");
    // Held to 16 bits before the cast, which would otherwise turn 70000 into 4464 and -1 into
    // 65535, both passing for dates.
    OutputPackedDate(static_cast<std::uint16_t>(std::clamp(date, 0, 65535)));
    EndOutputLine();
    if (type == TypeSeries) {
        const std::int32_t frequency = GetNumber(3);
        const std::int32_t first = GetNumber(3);
        const std::int32_t last = GetNumber(3);
        if (LinkOk() && last >= first) ShowSeriesSample(frequency, first, last);
    }
    text_type caption = GetText();
    ShowText(caption);
    FreeText(caption);
    // A series has a second text after its caption. It must be read for the next entry to start at
    // the right place.
    if (type == TypeSeries) {
        text_type text = GetText();
        ShowText(text);
        FreeText(text);
    }
}

// The reply is a list of lists: a bank name, its version names, a blank name to end them, then the
// next bank. A blank where a bank is expected ends the whole.
void ListVersions() {
    // A page of 80 gives (80 - 4) / 16 = 4 columns. The lower bound of 1 matters on a narrow page:
    // with 0 the count of names on the line would never equal it and the line would not be ended.
    const std::int32_t per_line =
        std::max<std::int32_t>((Output.settings.PAGE_WID - 4) / VersionColumn, 1);
    while (LinkOk() && CommandStatus == 1) {
        const Name16 bank = GetName();
        if (!LinkOk() || IsBlankName(bank)) break;
        OutputString("    --- ");
        OutputName(bank);
        EndOutputLine();
        std::int32_t on_line = 0;
        while (LinkOk()) {
            const Name16 version = GetName();
            if (!LinkOk() || IsBlankName(version) || BreakFlag.load() != 0) break;
            if (on_line == 0) OutputString("    ");
            std::string column(TrimRightName(version));
            column.resize(VersionColumn, ' ');
            OutputString(column);
            if (++on_line == per_line) {
                EndOutputLine();
                on_line = 0;
            }
        }
        // Ends a last line that was not filled. A full one has been ended in the loop, and ending
        // it again would leave a blank line.
        if (on_line > 0) EndOutputLine();
    }
}

void SaveListing(const remote_index_request& r, const std::vector<std::string>& entries) {
    if (r.to_file) {
        // Binary mode keeps the line ends as single newlines on every platform.
        std::ofstream out(FilenameToPath(r.list_file), std::ios::binary | std::ios::trunc);
        if (entries.empty()) out << "null\n";
        for (const std::string& entry : entries)
            out << entry << '\n';
        // A stream that failed to open ignores the writes and stays in error, so this one test
        // after them reports a failed open as well.
        if (!out) ReportErrorFile(MakeKey8("NOCREATE"), r.list_file);
        return;
    }
    if (!r.save) return;
    std::string text;
    for (const std::string& entry : entries) {
        if (!text.empty()) text += ',';
        text += entry;
    }
    // An empty result is stored as the word null, as in the file form. Otherwise the entries are
    // joined by commas, such as "GDP,CPI".
    if (text.empty()) text = "null";
    target_node* node = nullptr;
    // The three steps depend on each other: AddTarget makes the node, LocateTarget finds its place
    // and WriteList stores into it. The status is tested between them because each needs what the
    // one before it set up.
    AddTarget(r.list.no_bank != 0 ? BlankName16 : r.list.bank, r.list.name, r.list.version, node,
              false, false, TypeList);
    if (CommandStatus != 1 || node == nullptr) return;
    LocateTarget(*node);
    if (CommandStatus != 1) return;
    // What comes back is the reason for a refusal, shown as it stands; an empty one means there is
    // nothing to report.
    const std::string_view refused = WriteList(*node, r.caption, text);
    if (!refused.empty()) OutputLine(refused);
}

void RemoteIndex() {
    // The destructor puts back the INDEX options and ends wildcard mode on each way out, including
    // the early returns. Without it the options of this command would stay in force for the next
    // INDEX.
    struct saved_options {
        index_options_type options = IndexCommands.index;
        ~saved_options() {
            IndexCommands.index = options;
            SetWildcardMode(false);
        }
    } saved;
    // Masks are words with their wildcards, as they are for INDEX here.
    SetWildcardMode(true);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    remote_index_request r;
    if (!ReadRemoteIndex(r)) return;
    if (r.to_file) {
        bool failed = false;
        bool found = false;
        // Tested before the host is asked, so a file that cannot be written ends the command
        // without an exchange.
        CheckWritable(r.list_file, false, failed, found);
        if (failed) {
            CommandStatus = 1;
            ReportErrorFile(MakeKey8("NOCREATE"), r.list_file);
            return;
        }
    }
    const index_options_type& o = IndexCommands.index;
    period_date_type since = o.SINCE;
    if (since.day == 0) CompleteDate(since, true);
    std::int32_t packed_since = PackedSinceDate(since);
    if (packed_since <= 33) packed_since = 0;
    const bool showing = !Output.settings.MUTE;
    const bool saving = r.save || r.to_file;
    // A muted command that saves nothing wants no entries, only their number.
    const bool wanted = saving || showing;

    // The level fixes the layout of the whole exchange: from 1 the request carries the since date,
    // and above 2 the wishes travel with the request instead of after the count.
    const std::int32_t level = HostRequestLevel('I', 3);
    SetCodecDirection(true);
    PutHostChar('I');
    PutSmall(level);
    PutTypeCode(r.type);
    PutName(DefaultVersion(r.type == TypeVersion ? TypeSeries : r.type));
    PutNumber(Settings.LIMIT, 3);
    if (level >= 1) PutNumber(packed_since, 3);
    PutNumber(static_cast<std::int32_t>(r.masks.size()), 3);
    for (const object_name_type& mask : r.masks) {
        // A versions mask is a single name and any other mask three, so the host has to know the
        // type, sent earlier, to take them apart.
        if (r.versions) {
            PutName(mask.bank);
            continue;
        }
        PutName(mask.no_bank != 0 ? BlankName16 : mask.bank);
        PutName(mask.name);
        PutName(mask.version);
    }
    // Sent as a single false, or as true followed by three more flags. ListOneObject reads by
    // these same flags, so the two must be changed together.
    const auto put_wishes = [&] {
        PutBool(wanted);
        if (!wanted) return;
        PutBool(showing);
        PutBool(o.BANK);
        PutBool(o.VERSION);
    };
    std::int32_t entries = 0;
    // At these levels the host first answers with the count, and the wishes follow as a second
    // message only if there are entries. Level 3 saves that round trip.
    if (level <= 2) {
        FlushHostMessage();
        if (!ExpectHostReply('I')) return;
        entries = GetNumber(3);
        if (!LinkOk()) return;
        if (entries > 0) {
            put_wishes();
            FlushHostMessage();
        }
    } else {
        put_wishes();
        FlushHostMessage();
        if (!ExpectHostReply('I')) return;
        entries = GetNumber(3);
        if (!LinkOk()) return;
    }
    ReportMessage("INDEX");
    OutputInteger(entries, -7);
    EndOutputLine();
    std::vector<std::string> listed;
    if (entries > 0 && wanted) {
        if (r.versions) {
            ListVersions();
        } else {
            // The count can exceed the limit sent with the request: 500 matches under a LIMIT of
            // 100 print as 500, but only 100 entries are read.
            const std::int32_t shown = std::min(entries, Settings.LIMIT);
            for (std::int32_t i = 0; i < shown && LinkOk() && CommandStatus == 1; ++i) {
                ListOneObject(showing, o.BANK, o.VERSION, saving, listed);
                // A break ends the listing after the entry it came in.
                if (BreakFlag.load() != 0) break;
            }
        }
    }
    // After an error or a lost link nothing is stored. A break alone fails neither test, so the
    // entries gathered up to it are still saved while the status stays 1.
    if (CommandStatus == 1 && LinkOk() && saving) SaveListing(r, listed);
}

// ---- REMOTE QUERY and SYSTEM ---------------------------------------------------------------

void RemoteQuery() {
    // Choices count from 1, so QUORIN is 4 and BANKS is 5. The other four are known words that a
    // remote query does not serve, and they end in QBNKONLY, as does the default of 3.
    static constexpr Key8 choices[] = {MakeKey8("FREQUENC"), MakeKey8("PERIOD"),
                                       MakeKey8("CMND"),     MakeKey8("QUORIN"),
                                       MakeKey8("BANKS"),    MakeKey8("LANGUAGE")};
    int choice = 3;
    ReadChoiceOption(MakeKey8("FUNCTION"), choices, 6, 3, choice);
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (choice == 4) {
        ShowHostVersion();
    } else if (choice == 5) {
        RemoteBankList();
    } else {
        ReportCommandError("QBNKONLY");
    }
}

void RemoteSystem() {
    text_type command = nullptr;
    ReadTextOption(MakeKey8("SYSCMND"), command);
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus != 1) {
        // The command text may have been read before the error arose, so it is released here as
        // well.
        FreeText(command);
        return;
    }
    SetCodecDirection(true);
    PutHostChar('X');
    PutSmall(0);
    PutText(command);
    FreeText(command);
    FlushHostMessage();
    if (!ExpectHostReply('X')) return;
    // This value is not used, but it stands before the return code and must be taken off the wire
    // first.
    GetSmall();
    const std::int32_t code = GetNumber(3);
    // A return code of 0 is not mentioned; only others are printed.
    if (!LinkOk() || code == 0) return;
    ReportMessage("RETCODE");
    OutputInteger(code, -10);
    EndOutputLine();
}

}  // namespace

// The version is held in hundredths, so 812 prints as " 8.12". It comes from the stored
// conversation, without an exchange with the host.
void ShowHostVersion() {
    const std::int32_t code = HostConversation.host.version;
    char text[16];
    std::snprintf(text, sizeof text, "%5.2f", static_cast<double>(code) / 100.0);
    ReportMessage("COMSERVE");
    OutputString(text);
    EndOutputLine();
}

void RemoteBankList() {
    // A host with a nonzero level for B is asked for folders too and then sends one more string
    // for each bank. The request and the read below both depend on this one flag.
    const bool folders = HostConversation.host.levels[CapabilityIndex('B')] != 0;
    SetCodecDirection(true);
    PutHostChar('B');
    PutSmall(folders ? 1 : 0);
    FlushHostMessage();
    if (!ExpectHostReply('B')) return;
    const std::int32_t count = GetSmall();
    if (!LinkOk()) return;
    if (count == 0) {
        ReportMessage("NOBANKS");
        return;
    }
    ReportMessage("BANKS");
    static constexpr std::string_view flags[] = {" primary", " auto-search", " protected",
                                                 " altered"};
    for (std::int32_t i = 0; i < count && LinkOk(); ++i) {
        const Name16 bank = GetName();
        char drive = ' ';
        // The drive and the folder are read to keep the place in the message but are not part of
        // the printed line.
        GetHostChar(drive);
        if (folders) GetString();
        const Name16 file = GetName();
        const Name16 extension = GetName();
        std::string line = "   ";
        std::string name(TrimRightName(bank));
        name.resize(16, ' ');
        line += name;
        std::string file_name(TrimRightName(file));
        if (!IsBlankName(extension)) file_name += "." + std::string(TrimRightName(extension));
        // Padded to 23 characters but not cut: GDP.BNK gets 16 blanks, while a longer name keeps
        // its full length and pushes the flags to the right.
        file_name.resize(std::max<std::size_t>(file_name.size(), 23), ' ');
        line += file_name + "      ";
        // Four booleans arrive for each bank in the order of the flags table. Each is read whether
        // or not it is set, so that the next bank starts at the right place.
        for (std::string_view flag : flags)
            if (GetBool()) line += flag;
        if (!LinkOk()) return;
        OutputLine(TerminalSafeText(line));
    }
}

void RunRemoteCommand() {
    Name16 word = BlankName16;
    ReadName16Option(MakeKey8("COMMAND"), word, true);
    if (CommandStatus != 1) return;
    // The word abbreviates as a local command word does: "REMOTE Q BANKS" as "Q BANKS".
    const std::string typed = UpperWord(word);
    // A word that is not found ends as CmdEXEC, which none of the branches below accepts, so it is
    // answered with SORRY.
    std::uint8_t code = CmdEXEC;
    bool found = false;
    LookupCommandWord(MakeName16(typed), static_cast<int>(typed.size()), code, found);
    if (!found) code = CmdEXEC;
    if (code == CmdINDEX) {
        // The class is made active before the handler runs, because RemoteIndex parses its options
        // at once and they must be those of INDEX.
        ActivateCommandClass(CmdINDEX);
        RemoteIndex();
    } else if (code == CmdQUERY) {
        ActivateCommandClass(CmdQUERY);
        RemoteQuery();
    } else if (code == CmdSYSTEM && CommSettings.driver != DriverWeblink) {
        // Reached only when the driver is not the web link. Over that link SYSTEM falls through to
        // SORRY, like a command that has no remote form.
        ActivateCommandClass(CmdSYSTEM);
        RemoteSystem();
    } else {
        ReportCommandError("SORRY");
    }
}

}  // namespace quorin
