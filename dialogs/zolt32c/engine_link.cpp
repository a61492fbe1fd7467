// The command dialogs' engine calls (engine_link.h).
#include "dialogs/zolt32c/engine_link.h"

#include <algorithm>
#include <vector>

#include "client/srv_dialog_words.h"
#include "dialogs/zolt32c/command_text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

// Carries each dialog request to the engine and turns the raw reply into C++ values. Every request
// goes through EnginePort(), which yields the installed port or a fallback engine_port whose
// methods hand their arguments straight to the matching Srv call. ExecuteDialogCommand does the
// most: it translates the words, runs the command, drains long output and ends a command left
// waiting, since the engine must be done with one command before the next arrives. The Read
// functions share one pattern: a zeroed buffer, a test of the call's code and then of its status,
// a forced end of text, and std::nullopt on either failure.
SrvResultCode engine_port::Execute(SrvHandle** handle, const char* command, std::uint16_t size1,
                                   char* output, std::uint16_t size2, char* request,
                                   std::int16_t* mode) {
    return SrvExecute(handle, command, size1, output, size2, request, mode);
}
SrvResultCode engine_port::Options(SrvHandle** handle, const char* query, std::uint16_t size,
                                   char* text, std::int16_t* status) {
    return SrvOptions(handle, query, size, text, status);
}
SrvResultCode engine_port::EnumItem(SrvHandle** handle, std::uint8_t kind, std::uint16_t size,
                                    char* text, std::int16_t* count, std::int16_t* first_is_user,
                                    std::int16_t* status) {
    return SrvEnumItem(handle, kind, size, text, count, first_is_user, status);
}
SrvResultCode engine_port::Model(SrvHandle** handle, const char* name, std::uint8_t selection,
                                 std::uint16_t size, char* text, std::int16_t* count,
                                 std::int16_t* status) {
    return SrvModel(handle, name, selection, size, text, count, status);
}
SrvResultCode engine_port::EnumList(SrvHandle** handle, const char* list, std::uint16_t size,
                                    char* text, std::int16_t* count, std::int16_t* status) {
    return SrvEnumList(handle, list, size, text, count, status);
}
SrvResultCode engine_port::Assign(SrvHandle** handle, const char* text, std::uint16_t size,
                                  char* result, std::int16_t* status) {
    return SrvAssign(handle, text, size, result, status);
}

namespace {

// The one pointer that SetEnginePort writes and EnginePort reads. It starts null, which means the
// fallback port, and it does not own its target: an installed port must outlive its use here.
engine_port*& Installed() {
    static engine_port* port = nullptr;
    return port;
}

// The wait cursor for the length of one call.
class wait_cursor {
  public:
    // Saves the pointer found on entry instead of assuming the default one, so nested waits unwind
    // in order. The destructor also restores it when the guarded call throws.
    wait_cursor() : saved_(ui::App().mouse_pointer()) {
        ui::App().SetMousePointer(ui::PointerHourglass);
    }
    ~wait_cursor() { ui::App().SetMousePointer(saved_); }
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;

  private:
    int saved_;
};

// Buffer sizes travel as 16-bit numbers, so a plain cast of 65536 would arrive as 0. Clamping
// gives 65535 for it, and 1 for a size of 0.
std::uint16_t Room(std::size_t size) {
    return static_cast<std::uint16_t>(std::clamp<std::size_t>(size, 1, 0xFFFF));
}

// The engine's output as the panes show it: every LF ends a line with CR LF.
std::string PaneText(const char* output) {
    // Looks at the last character already written, so an existing CR LF is not doubled:
    // "a\nb\r\nc" becomes "a\r\nb\r\nc". The result can be longer than the input, by one character
    // for each bare LF.
    std::string text;
    for (const char* c = output; *c != '\0'; ++c) {
        if (*c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
        text += *c;
    }
    return text;
}

// One exchange whose output is dropped: false when the call failed.
bool Exchange(SrvHandle** handle, const char* command, std::int16_t& mode) {
    // Both buffers are one byte larger than the size told to the engine. The text in them is never
    // read; only the new value of `mode` matters to the callers.
    std::vector<char> scratch(SmallOutputSize + 1, '\0');
    std::vector<char> request(RequestSize + 1u, '\0');
    return EnginePort().Execute(handle, command, static_cast<std::uint16_t>(SmallOutputSize),
                                scratch.data(), RequestSize, request.data(), &mode) == 0;
}

// Replies after which the engine waits for an answer before it goes on: a prompt, a graph,
// table or object request. Any other mode but 0 and 6 has ended the command in an error.
bool WaitsForAnswer(std::int16_t mode) {
    // Mode 6 is left out on purpose: it means that more output is to be fetched, which takes "S"
    // and not an empty answer. Mode 0 is the only one that ExecuteDialogCommand counts as success.
    return mode == 1 || mode == 4 || mode == 257 || mode == 255 || (mode >= 100 && mode <= 106);
}

// Ends a command that waits for an answer: empty answers until the engine has ended it, so
// that no later command is taken for the answer. (An interrupt byte would arrive on its own
// channel at a time of its own and could break the next command instead.) False when a call
// failed.
bool EndWaitingCommand(SrvHandle** handle, std::int16_t mode) {
    // `mode` is a local copy that Exchange updates on each round, so the answer follows the latest
    // reply. For modes 1, 6, 0 the loop sends "", then "S", then stops. The round limit keeps an
    // engine that goes on asking from holding the dialog forever.
    for (int round = 0; round < MaxEndingRounds && (WaitsForAnswer(mode) || mode == 6); ++round) {
        if (!Exchange(handle, mode == 6 ? "S" : "", mode)) return false;
    }
    return true;
}

}  // namespace

// The returned pointer may be null, when no port was installed. Passing it back later restores the
// earlier state, so a replacement can be put in place for a while and then undone.
engine_port* SetEnginePort(engine_port* port) {
    engine_port* old = Installed();
    Installed() = port;
    return old;
}

engine_port& EnginePort() {
    static engine_port stub;
    return Installed() != nullptr ? *Installed() : stub;
}

// The outcome starts as failed with no output, and the early returns rely on that: each shows its
// message box and hands back the untouched default. Callers can therefore tell a failure already
// reported (no output) from a command that the engine ended in an error (output present, `failed`
// set).
command_outcome ExecuteDialogCommand(SrvHandle** handle, const std::string& command,
                                     const std::string& prefix, bool echo, bool small_output) {
    command_outcome outcome;
    const std::string sent = client::ApplyDialogWords(command);
    // The limit is tested on the translated text, which is what travels; its length may differ
    // from that of the command as typed.
    if (sent.size() > CommandLimit) {
        ErrorMessage(CommandTooLong);
        return outcome;
    }
    std::string result = prefix;
    std::size_t echo_size = 0;
    if (echo) {
        // The echo shows the command as the caller wrote it, not the translated words that are
        // sent.
        const std::string line = " => " + command + "\r\n";
        echo_size = line.size();
        result += line;
    }
    const std::size_t area = small_output ? SmallOutputSize : LargeOutputSize;
    // The echo takes its share of the area, but the prefix does not. A 20-character command makes
    // a 26-character echo line, which leaves 4070 of 4096 for output. An echo as long as the area
    // or longer still leaves room for 1 character, so the subtraction cannot wrap.
    const std::size_t room = area > echo_size ? area - echo_size : 1;
    std::vector<char> output(room + 1, '\0');
    std::vector<char> request(RequestSize + 1u, '\0');
    std::int16_t mode = 0;
    SrvResultCode code = 0;
    {
        // The inner block ends the wait cursor before any error box opens; without it the
        // hourglass would stay up behind the message.
        wait_cursor cursor;
        code = EnginePort().Execute(handle, sent.c_str(), Room(room), output.data(), RequestSize,
                                    request.data(), &mode);
    }
    if (code != 0) {
        ErrorMessage(CommunicationError);
        return outcome;
    }
    // `room` is the index of the extra last byte, so PaneText finds an end even when the output
    // fills the whole buffer.
    output[room] = '\0';
    result += PaneText(output.data());
    // The rest of a long output is read and dropped so that the engine can finish.
    while (mode == 6) {
        if (!Exchange(handle, "S", mode)) {
            ErrorMessage(CommunicationError);
            return outcome;
        }
    }
    // Taken after the draining, because the first reply may say 6 while the command's real end
    // shows only in the last one. It must also come before the waiting command is ended, so that a
    // command which stopped for an answer still counts as failed.
    const bool answered = mode == 0;
    if (WaitsForAnswer(mode) && !EndWaitingCommand(handle, mode)) {
        ErrorMessage(CommunicationError);
        return outcome;
    }
    outcome.output = std::move(result);
    outcome.failed = !answered;
    return outcome;
}

std::optional<std::string> ReadOptions(SrvHandle** handle, const std::string& class_word) {
    std::vector<char> reply(RequestSize + 1u, '\0');
    std::int16_t status = 0;
    const std::string sent = client::ApplyDialogWords(class_word);
    // The status is looked at only when the call itself returned 0. Either failure gives
    // std::nullopt, which differs from an engine that answered with an empty text.
    if (EnginePort().Options(handle, sent.c_str(), RequestSize, reply.data(), &status) != 0 ||
        status != 0)
        return std::nullopt;
    reply[RequestSize] = '\0';
    return std::string(reply.data());
}

void ReadFlag(const std::string& reply, int field, bool& flag) {
    // With the reply "0;1;;X", field 0 turns the flag off, field 1 turns it on and field 2 leaves
    // it alone. The caller's starting value thus serves as the default.
    const std::string text = ExtractField(field, reply, RequestSize, ';');
    if (!text.empty()) flag = text != "0";
}

void ReadText(const std::string& reply, int field, std::string& text) {
    std::string value = ExtractField(field, reply, RequestSize, ';');
    if (!value.empty()) text = std::move(value);
}

namespace {

// The engine's count, not the text, decides how many fields are taken. A count of zero or less
// gives an empty list.
std::vector<std::string> Names(const char* text, int count, std::size_t capacity) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(ExtractField(i, text, capacity, ','));
    return names;
}

}  // namespace

std::optional<std::vector<std::string>> ReadBanks(SrvHandle** handle, int kind) {
    std::vector<char> reply(RequestSize + 1u, '\0');
    // `first` is there only because the call needs a place to write it; its value is dropped.
    std::int16_t count = 0, first = 0, status = 0;
    if (EnginePort().EnumItem(handle, static_cast<std::uint8_t>(kind), RequestSize, reply.data(),
                              &count, &first, &status) != 0 ||
        status != 0)
        return std::nullopt;
    reply[RequestSize] = '\0';
    // Bank names hold at most 15 characters.
    return Names(reply.data(), count, 16);
}

// Both refusals return std::nullopt after their own message, so the caller needs one test and no
// box of its own. A list that is returned holds at least one entry.
std::optional<std::vector<std::string>> RequireBanks(SrvHandle** handle, int kind) {
    auto banks = ReadBanks(handle, kind);
    if (!banks) {
        InfoMessage(CommunicationError);
        return std::nullopt;
    }
    if (banks->empty()) {
        InfoMessage("There are no banks open.");
        return std::nullopt;
    }
    return banks;
}

std::optional<std::vector<std::string>> ReadModelEquations(SrvHandle** handle, int kind) {
    std::vector<char> reply(ListReplySize + 1u, '\0');
    std::int16_t count = 0, status = 0;
    // The empty name stands for the current model. The larger reply size is used because a model
    // can have far more equations than 255 characters can name.
    if (EnginePort().Model(handle, "", static_cast<std::uint8_t>(kind), ListReplySize, reply.data(),
                           &count, &status) != 0 ||
        status != 0)
        return std::nullopt;
    reply[ListReplySize] = '\0';
    return Names(reply.data(), count, RequestSize);
}

// The list name goes out as given, unlike option words and queries, which pass through
// ApplyDialogWords first.
std::optional<std::vector<std::string>> ReadList(SrvHandle** handle, const std::string& list) {
    std::vector<char> reply(ListReplySize + 1u, '\0');
    std::int16_t count = 0, status = 0;
    if (EnginePort().EnumList(handle, list.c_str(), ListReplySize, reply.data(), &count, &status) !=
            0 ||
        status != 0)
        return std::nullopt;
    reply[ListReplySize] = '\0';
    return Names(reply.data(), count, RequestSize);
}

std::optional<std::string> ReadAssign(SrvHandle** handle, const std::string& query) {
    std::vector<char> reply(RequestSize + 1u, '\0');
    std::int16_t status = 0;
    const std::string sent = client::ApplyDialogWords(query);
    if (EnginePort().Assign(handle, sent.c_str(), RequestSize, reply.data(), &status) != 0 ||
        status != 0)
        return std::nullopt;
    reply[RequestSize] = '\0';
    return std::string(reply.data());
}

void ErrorMessage(const std::string& text) {
    platform::ShowMessageBox(text, "Error", platform::BoxOk | platform::BoxIconError);
}

void InfoMessage(const std::string& text) {
    platform::ShowMessageBox(text, "Information", platform::BoxOk | platform::BoxIconInformation);
}

}  // namespace quorin::dialogs
