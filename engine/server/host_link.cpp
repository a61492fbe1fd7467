// The host-link command group: CONNECT with its handshake, DISCONN, LINK and UNLINK; SEND
// and RECEIVE are host_transfer's, REMOTE host_remote's.
#include "server/host_link.h"

#include <algorithm>
#include <string>
#include <vector>

#include "banks/open_banks.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/texts.h"
#include "server/host_communicate.h"
#include "server/host_datagrams.h"
#include "server/host_fields.h"
#include "server/host_remote.h"
#include "server/host_script.h"
#include "server/host_transfer.h"
#include "server/server.h"

namespace quorin {

// Shared by the whole group: the Define functions put option values here, Handshake fills in host,
// and the LINK and UNLINK requests read host.levels to choose their layout. LinkCommand and
// UnlinkCommand overwrite connect and disconn for their own run and put the saved copy back at the
// end.
host_conversation_type HostConversation;

namespace {

// The order of the words gives the codes below, SCRIPT 1 and NOSCRIPT 2, so the two must change
// together.
constexpr Key8 ModeWords[] = {MakeKey8("SCRIPT"), MakeKey8("NOSCRIPT")};
constexpr std::uint8_t ModeScript = 1;
constexpr std::uint8_t ModeNoscript = 2;
constexpr Key8 AccessWords[] = {MakeKey8("READ"), MakeKey8("WRITE"), MakeKey8("MANAGE")};
constexpr int MaxListedBanks = 25;
// The handshake goes out in short checked messages whatever the user chose.
constexpr std::int32_t HandshakeBlockSize = 80;
// Record versions the engine announces: SERIES, MATRIX, EQUATION, LIST, PROCEDURE,
// STRUCTURE.
constexpr std::pair<std::uint8_t, std::uint8_t> EngineRecordVersions[] = {
    {2, 3}, {4, 3}, {8, 5}, {12, 3}, {14, 4}, {28, 3}};

// ConnectToHost sets this flag; DisconnectFromHost and a failed RestartDatagramLink clear it. Test
// it again after any call that can restart the link.
bool Connected() {
    return HostLink.connection_open;
}

bool TerminalOrWeb() {
    return IsTerminalDriver() || CommSettings.driver == DriverWeblink;
}

// A host that answers the handshake with another letter: it takes series only.
void AssumeHostWithoutHandshake() {
    host_capabilities_type& host = HostConversation.host;
    // Starting from a fresh record keeps the levels of an earlier host from leaking into this one.
    // O and C stay at level 0, so LINK and UNLINK use their shortest layout.
    host = host_capabilities_type{};
    host.version = 100;
    // With the user's own block size here, the minimum taken in Handshake changes nothing.
    host.block_size = CommSettings.blksize;
    host.levels[CapabilityIndex('S')] = 3;
    host.levels[CapabilityIndex('R')] = 1;
    for (int type : {2, 8, 12, 14})
        host.record_versions[type] = 3;
}

// The order of reads is the wire layout: version, block size, letter and level pairs, type and
// version pairs, then keyed extras. The caller presets checked, and it keeps that value unless the
// reply holds key 1.
void ReadHandshakeReply(bool& checked) {
    host_capabilities_type& host = HostConversation.host;
    host = host_capabilities_type{};
    host.version = GetNumber(5);
    host.block_size = GetNumber(3);
    for (int i = GetSmall(); i > 0; --i) {
        char letter = ' ';
        GetHostChar(letter);
        // A letter this engine doesn't know lands in slot 10, so it can't disturb the level of a
        // known one.
        host.levels[CapabilityIndex(letter)] = GetSmall();
    }
    for (int i = GetSmall(); i > 0; --i) {
        // Both numbers are read before the range test, so a pair with an unknown type is dropped
        // without losing the place in the reply.
        const int type = GetSmall();
        const int version = GetSmall();
        if (type >= 0 && type < static_cast<int>(host.record_versions.size()))
            host.record_versions[type] = version;
    }
    // A host with version code 222 or lower gets equations in record version 4 at most, even if it
    // announces 5.
    if (host.version <= 222 && host.record_versions[8] > 4) host.record_versions[8] = 4;
    // Each extra is a key, a length and a value. Key 1 is read as one flag; any other key is
    // stepped over by its length, so a newer host can add keys without upsetting this reader.
    for (int i = GetSmall(); i > 0; --i) {
        const int key = GetSmall();
        std::int32_t length = GetSmall();
        if (key == 1) {
            checked = GetBool();
            continue;
        }
        // A length of 94 means that the real length follows as a wider number: 12 skips 12
        // characters, while 94 followed by 200 skips 200.
        if (length == 94) length = GetNumber(3);
        // The link test ends the skip as soon as the link fails, however large the length was.
        for (std::int32_t j = 0; j < length && HostCodec.link_active; ++j) {
            char skipped = ' ';
            GetHostChar(skipped);
        }
    }
}

// Sends the engine's abilities under the letter F, reads the host's answer, then hands the agreed
// block size and error checking to the datagram layer. ConnectToHost calls it only while the
// connection is open.
void Handshake() {
    const bool wanted = CommSettings.errcheck == ErrcheckOn ||
                        (CommSettings.errcheck == ErrcheckAuto &&
                         (CommSettings.driver == DriverTty || CommSettings.driver == DriverVt100));
    HostCodec.block_size = HandshakeBlockSize;
    HostCodec.checked = true;
    PutHostChar('F');
    PutSmall(0);
    PutNumber(EngineVersionCode(), 5);
    PutNumber(CommSettings.blksize, 3);
    PutBool(true);
    PutBool(true);
    // The count goes ahead of the pairs, as ReadHandshakeReply expects for the host's own pairs.
    PutSmall(static_cast<std::int32_t>(std::size(EngineRecordVersions)));
    for (const auto& [type, version] : EngineRecordVersions) {
        PutSmall(type);
        PutSmall(version);
    }
    PutBool(true);
    PutBool(true);
    // These have the shape that ReadHandshakeReply reads for its extras: one entry, key 1, length
    // 1, then the wish for error checking.
    PutSmall(1);
    PutSmall(1);
    PutSmall(1);
    PutBool(wanted);
    PutBool(true);
    FlushHostMessage();
    char letter = ' ';
    GetHostChar(letter);
    // The engine's own wish holds if the host says nothing about error checking.
    bool checked = wanted;
    // When the link has failed, neither branch runs and the host record stays as it was.
    if (letter == 'F') {
        ReadHandshakeReply(checked);
    } else if (HostCodec.link_active) {
        AssumeHostWithoutHandshake();
    }
    // The settings keep the user's values; the layer gets what both sides can do.
    const cc_comm_type user = CommSettings;
    if (HostCodec.link_active) {
        // The smaller block size wins: 1000 here and 512 at the host give 512.
        CommSettings.blksize = std::min(CommSettings.blksize, HostConversation.host.block_size);
        CommSettings.errcheck = checked ? ErrcheckOn : ErrcheckOff;
    }
    ApplyDatagramSettings(3);
    // The restore has to follow ApplyDatagramSettings, which takes no settings as arguments and so
    // must find the agreed values in CommSettings.
    CommSettings = user;
}

// Pass false for expect_end when more of the command is still to be read, as LINK does with its
// bank list. If the connection is already open, the set-up steps are skipped but the handshake is
// done again. Success shows in CommandStatus and Connected().
void ConnectToHost(bool expect_end) {
    if (expect_end) ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // The script runs before the link is started, and an error in it ends the command with no link
    // opened.
    if (HostConversation.connect.mode == ModeScript && TerminalOrWeb()) {
        RunScript(HostConversation.connect.file);
        if (CommandStatus != 1) return;
    }
    // A link kept by an earlier DISCONN without DROP is used again instead of being started twice.
    if (HostLink.linked == 0) StartHostLink();
    if (CommandStatus != 1) return;
    if (!Connected() && HostLink.linked != 0) {
        SetUpDatagramLink();
        if (HostCodec.set_up) {
            // Set before the restart because RestartDatagramLink clears the flag on failure; in
            // the reverse order a failed start would look connected.
            HostLink.connection_open = true;
            RestartDatagramLink();
            if (Connected()) ResetHostCodec();
        }
    }
    if (Connected()) {
        Handshake();
    } else {
        OutputLine("xconnect: dispConnect FAILS, CONFAIL will follow");
        ReportCommandError("CONFAIL");
    }
}

// The order matters: the goodbye needs the open datagram link, the script runs after that link is
// cleaned up, and the host link goes last. With DROP off the host link stays up for the next
// CONNECT.
void DisconnectFromHost() {
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    const cc_disconn_type& o = HostConversation.disconn;
    if (Connected()) {
        if (!o.abrupt) {
            PutHostChar('H');
            FlushHostMessage();
        }
        EndDatagramLink();
        CleanUpDatagramLink();
        // Cleared whether or not the goodbye got through, so a failed exchange can't leave the
        // connection marked open.
        HostLink.connection_open = false;
    }
    // Here only a terminal driver runs the script, whereas ConnectToHost also runs one on the web
    // link. An earlier error skips it.
    if (CommandStatus == 1 && o.mode == ModeScript && IsTerminalDriver()) RunScript(o.file);
    // A link that failed its goodbye is dropped all the same.
    if (HostLink.linked != 0 && o.drop) StopHostLink();
}

// One bank to link: text is used for the quoted form, file for the other. Mode 0 means that no
// MODE was given.
struct link_entry {
    filename file;
    text_type text = nullptr;
    Name16 alias = BlankName16;
    int mode = 0;
    Key8 password = MakeKey8("");
};

// The file's name or extension as the host reads it: upper case, at most 15 characters.
void PutNamePart(std::string_view part) {
    PutFileNamePart(part);
}

// The level is the lower of the host's and 3, and each step adds to the request: 0 sends a bare
// count and entries, 1 adds a header and directories, 2 allows the quoted form, 3 adds mode and
// password.
void LinkHostBanks(const std::vector<link_entry>& entries, bool text_form) {
    const std::int32_t level = std::min(HostConversation.host.levels[CapabilityIndex('O')], 3);
    // Tested before the first character is put, so a refusal leaves no half-built request.
    if (level < 2 && text_form) {
        ReportCommandError("NOSRVSUP");
        return;
    }
    PutHostChar('O');
    if (level >= 1) {
        PutSmall(0);
        PutSmall(level);
    }
    PutSmall(static_cast<std::int32_t>(entries.size()));
    for (const link_entry& e : entries) {
        if (text_form) {
            PutText(e.text);
        } else {
            PutHostChar(e.file.drive);
            if (level >= 1) PutString(e.file.directory);
            PutNamePart(e.file.name);
            PutNamePart(TrimRightName(e.file.extension));
        }
        PutName(e.alias);
        if (level >= 3) {
            PutSmall(e.mode);
            PutSecretKey(e.password);
        }
    }
    FlushHostMessage();
    char letter = ' ';
    GetHostChar(letter);
    if (letter != 'O') {
        // An error already raised by the exchange is kept; BADRCV is reported only when there was
        // none.
        if (CommandStatus == 1) ReportCommandError("BADRCV");
        return;
    }
    int linked = 0;
    for (int i = GetSmall(); i > 0 && HostCodec.link_active; --i) {
        GetName();
        // Statuses 0 and 1 both count as linked: replies of 0, 1 and 2 give a count of 2. UNLINK
        // counts status 0 alone.
        if (GetSmall() < 2) ++linked;
    }
    // A reply cut short would give a partial count, so none is shown.
    if (!HostCodec.link_active) return;
    ReportCountMessage(MakeKey8("NLINK"), linked);
}

// The bank list of LINK: a quoted text, or entries of FILE, AS, MODE and PASSWORD.
bool ReadLinkList(std::vector<link_entry>& entries, bool& text_form) {
    // The first token settles the form for the whole command.
    text_form = tokenBuffer.kind == TokQuoted;
    do {
        link_entry e;
        if (text_form) {
            ReadTextOption(MakeKey8("FILE"), e.text);
        } else {
            ReadFilenameOption(MakeKey8("FILE"), e.file, MakeKey8("BNK"), true);
        }
        if (CommandStatus != 1) return false;
        ReadName16Option(MakeKey8("AS"), e.alias, false);
        // Without AS the alias is made from the file name. A quoted text has no file to make one
        // from, so its alias travels blank.
        if (CommandStatus == 1 && !text_form && TrimRightName(e.alias).empty() &&
            !MakeBankName(e.file, e.alias)) {
            return false;
        }
        int mode = 0;
        if (CommandStatus == 1) ReadChoiceOption(MakeKey8("MODE"), AccessWords, 3, 0, mode);
        e.mode = mode;
        if (CommandStatus == 1) ReadName8Option(MakeKey8("PASSWORD"), e.password, false);
        if (CommandStatus != 1) return false;
        entries.push_back(e);
        // A quoted text is the whole list; no further entry may follow it.
        if (text_form) break;
    } while (MoreItems(MakeKey8("FILES"), static_cast<int>(entries.size()), MaxListedBanks) == 0);
    if (CommandStatus != 1) return false;
    ExpectEndOfCommand();
    return CommandStatus == 1;
}

// A bare LINK acts as a CONNECT, even when already connected. LINK with banks connects first only
// if needed. The copy is taken before the options are parsed, because LINK's FILENAME is stored in
// connect.file.
void LinkCommand() {
    const cc_connect_type saved = HostConversation.connect;
    ParseCommandOptions();
    const bool list = CommandStatus == 1 && !AtEndOfCommand();
    if (CommandStatus == 1 && (!Connected() || !list)) {
        // A script is for making the connection, so it is left out when one is already open.
        HostConversation.connect.mode = Connected() ? ModeNoscript : ModeScript;
        // With a bank list still unread, the end of the command must not be demanded yet.
        ConnectToHost(!list);
    }
    if (CommandStatus == 1 && Connected() && list) {
        std::vector<link_entry> entries;
        bool text_form = false;
        if (ReadLinkList(entries, text_form)) LinkHostBanks(entries, text_form);
    }
    HostConversation.connect = saved;
}

// The keys stand in the order READ, WRITE, MANAGE. The word NONE stays in keys as typed and turns
// blank only when sent.
struct unlink_entry {
    Name16 bank = BlankName16;
    std::array<Key8, 3> keys{MakeKey8(""), MakeKey8(""), MakeKey8("")};
    std::array<bool, 3> given{};
};

// Level 0 sends the count and the bank names, 1 adds the header, 2 adds the access keys. The reply
// holds a name and a status for each bank.
void UnlinkHostBanks(const std::vector<unlink_entry>& entries) {
    const std::int32_t level = std::min(HostConversation.host.levels[CapabilityIndex('O')], 2);
    PutHostChar('C');
    if (level >= 1) {
        PutSmall(0);
        PutSmall(level);
    }
    PutSmall(static_cast<std::int32_t>(entries.size()));
    for (const unlink_entry& e : entries) {
        PutName(e.bank);
        if (level < 2) continue;
        for (std::size_t k = 0; k < e.keys.size(); ++k) {
            // The flag lets the host tell a key that was left out from one sent blank to remove
            // it.
            PutBool(e.given[k]);
            if (!e.given[k]) continue;
            // NONE takes a key away: it travels blank.
            PutSecretKey(e.keys[k] == MakeKey8("NONE") ? MakeKey8("") : e.keys[k]);
        }
    }
    FlushHostMessage();
    char letter = ' ';
    GetHostChar(letter);
    if (letter != 'C') {
        if (CommandStatus == 1) ReportCommandError("BADRCV");
        return;
    }
    int unlinked = 0;
    for (int i = GetSmall(); i > 0 && HostCodec.link_active; --i) {
        GetName();
        if (GetSmall() == 0) ++unlinked;
    }
    if (!HostCodec.link_active) return;
    ReportCountMessage(MakeKey8("NUNLINK"), unlinked);
}

void UnlinkCommand() {
    const cc_disconn_type saved = HostConversation.disconn;
    ParseCommandOptions();
    // A bare UNLINK ends the whole conversation through DisconnectFromHost, with its own settings
    // in place of the user's; the saved copy comes back below.
    if (CommandStatus == 1 && AtEndOfCommand()) {
        HostConversation.disconn.abrupt = IsTerminalDriver();
        HostConversation.disconn.drop = true;
        HostConversation.disconn.mode = ModeScript;
        DisconnectFromHost();
    } else if (CommandStatus == 1) {
        std::vector<unlink_entry> entries;
        do {
            unlink_entry e;
            ReadName16Option(MakeKey8("FILE"), e.bank, true);
            static const Key8 words[] = {MakeKey8("READ"), MakeKey8("WRITE"), MakeKey8("MANAGE")};
            for (std::size_t k = 0; k < 3 && CommandStatus == 1; ++k) {
                Key8 key = MakeKey8("");
                ReadName8Option(words[k], key, false);
                e.given[k] = !TrimRightName(key).empty();
                e.keys[k] = key;
            }
            // Leaves before the faulty entry is stored. Nothing is sent unless the whole list was
            // read without error.
            if (CommandStatus != 1) break;
            entries.push_back(e);
        } while (MoreItems(MakeKey8("FILES"), static_cast<int>(entries.size()), MaxListedBanks) ==
                 0);
        if (CommandStatus == 1) ExpectEndOfCommand();
        if (CommandStatus == 1) UnlinkHostBanks(entries);
    }
    HostConversation.disconn = saved;
}

}  // namespace

// The position in the string is the slot: O is 0, C is 1, S is 2. Slot 10, the last of levels,
// takes every other letter. Changing the order moves every stored level.
int CapabilityIndex(char letter) {
    static constexpr std::string_view letters = "OCSRHBIDUX";
    const std::size_t at = letters.find(letter);
    return at == std::string_view::npos ? 10 : static_cast<int>(at);
}

// Builds the code from the characters at positions 0, 2, 3 and 4. For 7.12 followed by a blank it
// is 200000 + 70000 + 1000 + 200 + 99 = 271299; with C in place of the blank, 271202. A non-digit
// counts as 0 in the first three.
std::int32_t EngineVersionCode() {
    const auto& v = ProductIdentity.version;
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    std::int32_t code = 200000 + 10000 * digit(v[0]) + 1000 * digit(v[2]) + 100 * digit(v[3]);
    code += v[4] == ' ' ? 99 : v[4] - 'A';
    return code;
}

void DefineConnectOptions(settings_request_type& request) {
    cc_connect_type& o = HostConversation.connect;
    SettingChoice(request, MakeKey8("MODE"), o.mode, ModeScript, ModeWords, 2);
    SettingFilename(request, MakeKey8("FILENAME"), o.file,
                    DefaultFileName("QUORIN", "LIN", "FILENAME"));
    if (request.kind == RequestQuery || request.kind == RequestValue ||
        request.kind == RequestClient) {
        // A local copy is offered, so no request can change the connection state through ACTIVE.
        bool active = Connected();
        SettingBool(request, MakeKey8("ACTIVE"), active, false);
    }
}

void DefineLinkOptions(settings_request_type& request) {
    // The file belongs to CONNECT's settings, and storing it here too would save it twice.
    if (request.kind == RequestStore) return;
    SettingFilename(request, MakeKey8("FILENAME"), HostConversation.connect.file,
                    DefaultFileName("QUORIN", "LIN", "FILENAME"));
}

void DefineDisconnOptions(settings_request_type& request) {
    cc_disconn_type& o = HostConversation.disconn;
    SettingBool(request, MakeKey8("ABRUPT"), o.abrupt, false);
    SettingBool(request, MakeKey8("DROP"), o.drop, true);
    SettingChoice(request, MakeKey8("MODE"), o.mode, ModeScript, ModeWords, 2);
    SettingFilename(request, MakeKey8("FILENAME"), o.file,
                    DefaultFileName("QUORIN", "UNL", "FILENAME"));
}

void DefineUnlinkOptions(settings_request_type& request) {
    if (request.kind == RequestStore) return;
    SettingFilename(request, MakeKey8("FILENAME"), HostConversation.disconn.file,
                    DefaultFileName("QUORIN", "UNL", "FILENAME"));
}

void DefineSendOptions(settings_request_type& request) {
    cc_send_type& o = HostConversation.send;
    SettingBool(request, MakeKey8("CAPTION"), o.caption, true);
    SettingBool(request, MakeKey8("DATA"), o.data, true);
    SettingBool(request, MakeKey8("DOCUMENT"), o.document, false);
}

void DefineReceiveOptions(settings_request_type& request) {
    cc_receive_type& o = HostConversation.receive;
    SettingBool(request, MakeKey8("CAPTION"), o.caption, true);
    SettingBool(request, MakeKey8("DATA"), o.data, true);
    SettingBool(request, MakeKey8("DOCUMENT"), o.document, false);
    SettingBool(request, MakeKey8("CONVERT"), o.convert, false);
}

// LINK and UNLINK need no call of their own: their one setting is a field of connect or disconn,
// reset here.
void ResetHostLinkOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineConnectOptions(request);
    DefineReceiveOptions(request);
    DefineSendOptions(request);
    DefineDisconnOptions(request);
}

// Returns nothing, so callers learn of a failure from Connected(). On failure the connection is
// reported as dropped, cleaned up and marked closed.
void RestartDatagramLink() {
    bool ok = false;
    StartDatagramLink(ok);
    if (ok) return;
    ReportMessage("CONDROP");
    CleanUpDatagramLink();
    HostLink.connection_open = false;
}

void StartHostLinkGroup() {
    if (Connected()) RestartDatagramLink();
}

// A DISCONN inside the group has already closed the connection, and then nothing is left to end.
void EndHostLinkGroup() {
    if (Connected()) EndDatagramLink();
}

void RunHostConversation() {
    // Clears what an earlier command left in the codec before this one builds its first message.
    if (HostCodec.set_up) ResetHostCodec();
    switch (CommandLoop.current_code) {
        case CmdCONNECT:
            ConnectToHost(true);
            break;
        case CmdDISCONN:
            DisconnectFromHost();
            break;
        case CmdSEND:
            RunSendCommand();
            break;
        case CmdRECEIVE:
            RunReceiveCommand();
            break;
        case CmdREMOTE:
            RunRemoteCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}

void RunHostLinkCommand() {
    const std::uint8_t code = CommandLoop.current_code;
    // CONNECT and LINK can open the connection themselves; the others are refused without one.
    if (code != CmdCONNECT && code != CmdLINK && !Connected()) {
        ReportCommandError("CONNECT");
        return;
    }
    switch (code) {
        case CmdCONNECT:
            RunAfterOptionBlock(HostConversation.connect, RunHostConversation);
            break;
        case CmdDISCONN:
            RunAfterOptionBlock(HostConversation.disconn, RunHostConversation);
            break;
        case CmdLINK:
            // LINK and UNLINK don't pass through RunHostConversation, so they reset the codec
            // here.
            if (HostCodec.set_up) ResetHostCodec();
            LinkCommand();
            break;
        case CmdUNLINK:
            if (HostCodec.set_up) ResetHostCodec();
            UnlinkCommand();
            break;
        default:
            RunHostConversation();
            break;
    }
}

void RunCommunicateCommand() {
    RunCommunicate();
}

void InitHostConversation() {
    HostLink.connection_open = false;
}

void DropHostConnection() {
    RestartDatagramLink();
}

void DisconnectHostConversation() {
    // After a failed exchange (five refusals, a time-out, a break that ended a wait) the host
    // may answer nothing: the session ends without asking it to hang up, instead of waiting
    // for an answer, without end when no time limit is set.
    const cc_disconn_type saved = HostConversation.disconn;
    if (HostCodec.last_exchange_failed) HostConversation.disconn.abrupt = true;
    // The work is picked by CommandLoop.current_code, so the caller must have set it to CmdDISCONN
    // for a disconnect to take place.
    RunHostConversation();
    HostConversation.disconn = saved;
}

void StopHostDatagramChannel() {
    EndDatagramLink();
}

void FinishHostConversation() {}

}  // namespace quorin
