// COMMUNICATE and the physical host link.
#include "server/host_communicate.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kernel/file_search.h"
#include "kernel/input_sources.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/texts.h"
#include "platform/profile/profile.h"
#include "portlib/host_layers.h"
#include "portlib/serial_line.h"
#include "server/client_console.h"
#include "server/host_datagrams.h"
#include "server/host_script.h"
#include "server/server.h"

namespace quorin {

// Keeps the settings of the link to the remote host, brings that link up and down, and builds the
// text a transport needs to connect. DefineCommunicateOptions writes into this shared record, then
// ApplyCommunicateChanges compares it with a copy taken earlier and passes the differences to the
// device and datagram layers. RunCommunicate wraps this for one command: it copies the record,
// reads the options, starts or stops the link or runs a script, and in most cases puts the copy
// back. Whether the link is up is held in HostLink.linked, which the start, stop and apply steps
// must keep true to the transport.
cc_comm_type CommSettings;

namespace {

// The order is fixed by CommDriver: a setting holds the word's position counted from 1, so VT100
// in second place is DriverVt100, 2. The other word lists follow the same rule.
constexpr Key8 DriverWords[] = {MakeKey8("TTY"),    MakeKey8("VT100"), MakeKey8("IRMA"),
                                MakeKey8("HLLAPI"), MakeKey8("TCPIP"), MakeKey8("WEBLINK")};
constexpr Key8 AsyncWords[] = {MakeKey8("CHIP"), MakeKey8("DOS"), MakeKey8("BIOS")};
constexpr Key8 ParityWords[] = {MakeKey8("EVEN"), MakeKey8("ODD"), MakeKey8("MARK"),
                                MakeKey8("NONE")};
constexpr Key8 ErrcheckWords[] = {MakeKey8("ON"), MakeKey8("OFF"), MakeKey8("AUTO")};
constexpr Key8 ModeWords[] = {MakeKey8("SCRIPT"), MakeKey8("NOSCRIPT")};
constexpr int ModeScript = 1;
constexpr int ModeNoscript = 2;

// PORT and BREAKMS have no bit here, so changing them alone sends nothing to a running link. Going
// from BAUD 1200 with ECHO on to 9600 with ECHO off gives 2 + 32 = 34.
std::int32_t DeviceChanges(const cc_comm_type& old, const cc_comm_type& now) {
    std::int32_t mask = 0;
    if (old.async != now.async) mask |= 1;
    if (old.baud != now.baud) mask |= 2;
    if (old.parity != now.parity) mask |= 4;
    if (old.databits != now.databits) mask |= 8;
    if (old.flowcont != now.flowcont) mask |= 16;
    if (old.echo != now.echo) mask |= 32;
    return mask;
}

// The bits are those ApplyDatagramSettings tests: 1, 2 and 4 end up in HostCodec, and 8 upward go
// to the transport. ECHO has a bit here as well as in DeviceChanges because both layers use it.
std::int32_t DatagramChanges(const cc_comm_type& old, const cc_comm_type& now) {
    std::int32_t mask = 0;
    if (old.blksize != now.blksize) mask |= 1;
    if (old.errcheck != now.errcheck) mask |= 2;
    if (old.show != now.show) mask |= 4;
    if (old.timeout != now.timeout) mask |= 8;
    if (old.echo != now.echo) mask |= 16;
    if (old.prompt != now.prompt) mask |= 32;
    if (old.linewait != now.linewait) mask |= 64;
    if (old.mode3270 != now.mode3270) mask |= 128;
    return mask;
}

}  // namespace

bool AskClientAnswer(const std::string& prompt, std::string& answer, bool hidden) {
    answer.clear();
    // The console becomes the input source for this one line, and the pop below runs whether or
    // not the read succeeds, so the earlier source comes back.
    if (!PushInputSource(SourceConsole)) return false;
    int failure = 0;
    {
        // Hiding lasts from before the prompt until the end of this block, so typing shows again
        // before the input source is restored.
        std::optional<HiddenClientInput> hiding;
        if (hidden) hiding.emplace();
        SendClientLine(StringToText(prompt));
        ReadClientLine(answer, failure);
    }
    PopInputSource();
    if (failure != 0) {
        EndClientPromptLine();
        answer.clear();
        return false;
    }
    // Just blanks and tabs are cut, at both ends. A line holding nothing else becomes an empty
    // answer and still counts as answered.
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    while (!answer.empty() && blank(static_cast<unsigned char>(answer.back())))
        answer.pop_back();
    const auto first = std::find_if_not(
        answer.begin(), answer.end(), [&](char c) { return blank(static_cast<unsigned char>(c)); });
    answer.erase(answer.begin(), first);
    return true;
}

namespace {

// The result of the question is dropped: when no one can answer, the value is an empty string and
// the caller goes on with an empty field.
std::string AskClientLine(const std::string& prompt, bool hidden) {
    std::string answer;
    AskClientAnswer(prompt, answer, hidden);
    return answer;
}

struct connection_key {
    const char* key;
    std::size_t width;
    const char* fallback;  // used without asking when the profile has no prompt for it
    bool hidden;           // asked at a terminal without showing what is typed
};
// The order here is the order of the fields in the TCP start text, as in
// "h1;exec;joe;pw;comserve". A width may not exceed 129, since GetConnectionValue reads width + 1
// bytes into a buffer of 130.
constexpr connection_key ConnectionKeys[] = {
    {"Host", 32, nullptr, false},        {"Service", 16, "exec", false},
    {"User", 16, nullptr, false},        {"Password", 16, nullptr, true},
    {"Program", 128, "comserve", false},
};

// Looks in turn at the profile's Connect section, its Prompt section, the fallback and a prompt
// made from the key. Without a profile, Service becomes "exec" unasked, while User is asked for as
// "User:".
std::string GetConnectionValue(const connection_key& entry, const std::string& profile) {
    char buffer[130] = {};
    if (!profile.empty()) {
        platform::GetPrivateProfileString("Connect", entry.key, "", buffer,
                                          static_cast<std::uint32_t>(entry.width + 1),
                                          profile.c_str());
    }
    // An empty entry reads the same as a missing one, because the default passed is "".
    if (buffer[0] != '\0') return buffer;
    char prompt[81] = {};
    if (!profile.empty())
        platform::GetPrivateProfileString("Prompt", entry.key, "", prompt, sizeof prompt,
                                          profile.c_str());
    if (prompt[0] == '\0') {
        if (entry.fallback != nullptr) return entry.fallback;
        std::snprintf(prompt, sizeof prompt, "%s:", entry.key);
    }
    std::string value = AskClientLine(prompt, entry.hidden);
    // A typed answer is cut to the limit that the size argument sets for a profile value.
    if (value.size() > entry.width) value.resize(entry.width);
    return value;
}

}  // namespace

void DefineCommunicateOptions(settings_request_type& request) {
    cc_comm_type& s = CommSettings;
    // Copied before the calls below, which write straight into the record through s; the copy is
    // what the changes are measured against.
    const cc_comm_type old = s;
    SettingChoice(request, MakeKey8("DRIVER"), s.driver, DriverTty, DriverWords, 6);
    SettingFilename(request, MakeKey8("PROFILE"), s.profile,
                    DefaultFileName("PROMPT", "TCP", "PROFILE"));
    SettingChoice(request, MakeKey8("ASYNC"), s.async, 1, AsyncWords, 3);
    SettingInteger(request, MakeKey8("PORT"), s.port, 1, 1, 4);
    SettingInteger(request, MakeKey8("BAUD"), s.baud, 1200, 110, 19200);
    SettingChoice(request, MakeKey8("PARITY"), s.parity, 1, ParityWords, 4);
    SettingInteger(request, MakeKey8("DATABITS"), s.databits, 7, 5, 8);
    SettingBool(request, MakeKey8("FLOWCONT"), s.flowcont, false);
    SettingInteger(request, MakeKey8("BREAKMS"), s.breakms, 500, 0, 10000);
    SettingBool(request, MakeKey8("ECHO"), s.echo, true);
    SettingInteger(request, MakeKey8("PROMPT"), s.prompt, 46, 0, 127);
    SettingInteger(request, MakeKey8("TIMEOUT"), s.timeout, 30000, 0, 86400000);
    SettingInteger(request, MakeKey8("LINEWAIT"), s.linewait, 0, 0, 60000);
    SettingInteger(request, MakeKey8("BLKSIZE"), s.blksize, MaxBlockSize, MinBlockSize,
                   MaxBlockSize);
    SettingChoice(request, MakeKey8("ERRCHECK"), s.errcheck, ErrcheckAuto, ErrcheckWords, 3);
    SettingBool(request, MakeKey8("SHOW"), s.show, false);
    SettingBool(request, MakeKey8("MODE3270"), s.mode3270, false);
    SettingFilename(request, MakeKey8("GATEWAY"), s.gateway, DefaultFileName("OFF", "", "GATEWAY"));
    SettingBool(request, MakeKey8("RESET"), s.reset, true);
    // ACTIVE is offered just to requests that ask for values, and through a local copy, so nothing
    // done to it reaches HostLink.
    if (request.kind == RequestQuery || request.kind == RequestValue ||
        request.kind == RequestClient) {
        bool active = HostLink.linked != 0;
        SettingBool(request, MakeKey8("ACTIVE"), active, false);
    }
    if (request.kind == RequestSet || request.kind == RequestOptions) ApplyCommunicateChanges(old);
}

void ResetCommunicateOptions() {
    settings_request_type request;
    // This kind is not among those that call ApplyCommunicateChanges, so going back to the
    // defaults tells a running link nothing.
    request.kind = RequestDefaults;
    DefineCommunicateOptions(request);
}

void ApplyCommunicateChanges(const cc_comm_type& old) {
    // Tested before anything is passed on, so a refused DRIVER leaves both layers as they were,
    // along with any other setting changed by the same request.
    if (HostLink.linked != 0 && old.driver != CommSettings.driver) {
        CommSettings = old;
        ReportCommandError("COMDRVCH");
        return;
    }
    if (HostLink.linked != 0) {
        const std::int32_t mask = DeviceChanges(old, CommSettings);
        if (mask != 0) SetDeviceSettings(mask);
    }
    // Tested apart from LINKED, since the datagram layer is set up and cleaned up on its own.
    if (HostCodec.set_up) {
        const std::int32_t mask = DatagramChanges(old, CommSettings);
        if (mask != 0) ApplyDatagramSettings(mask);
    }
}

bool IsTerminalDriver() {
    // Relies on the terminal drivers holding the unbroken range 1 to 4 in CommDriver.
    return CommSettings.driver >= DriverTty && CommSettings.driver <= DriverHllapi;
}

bool BuildConnectionText(std::uint8_t& device_type, std::string& text) {
    text.clear();
    switch (CommSettings.driver) {
        case DriverTty:
        case DriverVt100:
            device_type = 0;
            text = std::to_string(CommSettings.port);
            break;
        case DriverIrma:
            device_type = 1;
            break;
        case DriverHllapi:
            device_type = 2;
            break;
        case DriverTcpip: {
            device_type = 3;
            // The search works on a copy, so the PROFILE setting keeps what the user gave.
            filename profile = CommSettings.profile;
            const std::string path =
                FindReadableFile(profile, true) ? FilenameToPath(profile) : std::string();
            for (const connection_key& entry : ConnectionKeys) {
                const std::string value = GetConnectionValue(entry, path);
                // A ";" would move every later field: part of a password would become
                // the command the host runs.
                if (value.find(';') != std::string::npos) {
                    ReportErrorLine({"    The connection value ", entry.key, " holds a \";\"."});
                    ReportCommandError("COMFAIL");
                    text.clear();
                    return false;
                }
                // The address matches the start of the array for the first entry alone, so
                // separators stand between fields and an empty value still keeps its place.
                if (&entry != ConnectionKeys) text.push_back(';');
                text += value;
            }
            break;
        }
        default:
            device_type = 4;
            text = "COMSrvr";
            break;
    }
    return true;
}

void SetDeviceSettings(std::int32_t mask) {
    // The record is filled whole whatever changed; the mask tells the device which fields count.
    // ASYNC and PARITY go down by one because the device counts from 0: EVEN is 1 here and 0
    // there.
    if ((mask & 31) != 0) {
        AsySettings record{};
        record.port = CommSettings.async - 1;
        record.baud = CommSettings.baud;
        record.parity = CommSettings.parity - 1;
        record.databits = CommSettings.databits;
        record.flow = CommSettings.flowcont ? 1 : 0;
        dvcSet(mask & 31, &record);
    }
    // Echo belongs to the driver layer, which StartHostLink starts for terminal drivers alone.
    if ((mask & 32) != 0 && IsTerminalDriver()) {
        const std::uint8_t echo = CommSettings.echo ? 1 : 0;
        drvSet(1, &echo);
    }
}

// Layers start from the bottom up: device, driver, then terminal codes. Each early return leaves
// linked at 0, which is how RunCommunicate learns of a failure.
void StartHostLink() {
    std::uint8_t type = 0;
    std::string text;
    if (!BuildConnectionText(type, text)) return;
    std::uint8_t ok = 0;
    dvcStart(type, text.c_str(), &ok);
    // The text may hold the password: it does not outlive the start.
    std::fill(text.begin(), text.end(), '\0');
    if (ok == 0) return;
    if (CommSettings.reset) dvcReset(1);
    if (IsTerminalDriver()) {
        drvStart(static_cast<std::uint8_t>(CommSettings.driver - 1), &ok);
        if (ok == 0) {
            // The device is already running here and would stay open if the driver's failure did
            // not stop it.
            dvcStop();
            return;
        }
        trmStart(CommSettings.driver == DriverTty ? 0 : CommSettings.driver == DriverVt100 ? 1 : 2);
    }
    HostLink.linked = 1;
    HostLink.device = CommSettings.driver;
    // 63 is all six bits, so the new link gets every device and echo setting at once.
    SetDeviceSettings(63);
    ReportMessage("LINKED");
}

void StopHostLink() {
    // Layers stop in the reverse of the starting order. The choice depends on the current DRIVER,
    // which is why ApplyCommunicateChanges refuses to change it while LINKED.
    if (IsTerminalDriver()) {
        trmStop();
        drvStop();
    }
    if (CommSettings.reset) dvcReset(0);
    dvcStop();
    HostLink.linked = 0;
    ReportMessage("UNLINKED");
}

void RunCommunicate() {
    const cc_comm_type before = CommSettings;
    ParseCommandOptions();
    bool drop = false;
    int mode = ModeNoscript;
    filename script = DefaultFileName("", "SIM", "FILENAME");
    // Each reader runs while the status is still 1, so the first error skips the rest of the
    // command.
    if (CommandStatus == 1) ReadYesNoOption(MakeKey8("DROP"), drop, false);
    if (CommandStatus == 1) ReadChoiceOption(MakeKey8("MODE"), ModeWords, 2, ModeNoscript, mode);
    if (CommandStatus == 1) {
        ReadFilenameOption(MakeKey8("FILENAME"), script, MakeKey8("SIM"), false);
        // A file name means a script even when MODE NOSCRIPT was given.
        if (!script.name.empty()) mode = ModeScript;
    }
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus != 1) {
        const cc_comm_type given = CommSettings;
        CommSettings = before;
        // The roles are swapped to undo the options: with BAUD 9600 given and 1200 before, the
        // device is sent 1200 again.
        ApplyCommunicateChanges(given);
        return;
    }
    if (mode == ModeScript && IsTerminalDriver()) {
        // The settings stay as the script and the options left them.
        RunScript(script);
        return;
    }
    if (HostLink.linked == 0 && !drop) {
        StartHostLink();
        // A start that already reported its own error, such as a ";" in a value, is not reported
        // twice.
        if (HostLink.linked == 0 && CommandStatus == 1) ReportCommandError("COMFAIL");
    }
    if (HostLink.linked != 0 && drop) StopHostLink();
    const cc_comm_type given = CommSettings;
    // A link brought up on another DRIVER keeps the command's settings: putting them back
    // would change the driver of a running link.
    if (HostLink.linked != 0 && given.driver != before.driver) return;
    // Putting the settings back runs with a good status, and the command's own result is restored
    // afterwards, so the clean-up cannot replace it.
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    CommSettings = before;
    ApplyCommunicateChanges(given);
    CommandStatus = status;
}

void InitLinkState() {
    HostLink.linked = 0;
}

void UnlinkAtExit() {
    if (HostLink.linked != 0) StopHostLink();
}

}  // namespace quorin
