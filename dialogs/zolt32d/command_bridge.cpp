// The command bridge: DialogCmd's exchange loop, the scratch files of its output, the prompt
// box, the "$$" client requests, graph, invoke and tables requests, and the command-list
// runner of the library's dialogs.
#include "dialogs/zolt32d/command_bridge.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "dialogs/zolt32d/client_utils.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "dialogs/zolt32t/zolt32t.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/ui/input_box.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Runs an engine command as a conversation: each exchange returns output, a mode and a request,
// and the mode decides who serves the request and what is sent next, until mode 0 or a failure
// ends it. RunDialogCommand serves prompts, graph, invoke and tables requests and spills output to
// scratch files; RunCommandList answers prompts from its own lines and shows the output in a text
// box. Both reach the engine through Exchange, which uses the port held here or, when that is
// empty, SrvExecute. The session carries what outlasts one command, such as the engine handle, its
// token and the graph object.
exchange_port& Port() {
    static exchange_port port;
    return port;
}

// The engine call takes 16-bit sizes, so larger ones are clamped rather than wrapped: 70000
// becomes 65535, where a plain cast would give 4464.
SrvResultCode Exchange(ConnectType& session, const char* command, std::size_t size1, char* output,
                       std::size_t size2, char* request, std::int16_t* mode) {
    const auto s1 = static_cast<std::uint16_t>(std::min<std::size_t>(size1, 65535));
    const auto s2 = static_cast<std::uint16_t>(std::min<std::size_t>(size2, 65535));
    if (Port()) return Port()(&session.Handle, command, s1, output, s2, request, mode);
    return SrvExecute(&session.Handle, command, s1, output, s2, request, mode);
}

// The hourglass for the length of one exchange.
class hourglass_type {
  public:
    hourglass_type() : saved_(ui::App().mouse_pointer()) {
        ui::App().SetMousePointer(ui::PointerHourglass);
    }
    // Restoring in the destructor covers an exception too, and puts back whatever pointer was set
    // before, so nested use works.
    ~hourglass_type() { ui::App().SetMousePointer(saved_); }
    hourglass_type(const hourglass_type&) = delete;
    hourglass_type& operator=(const hourglass_type&) = delete;

  private:
    int saved_;
};

// The size counts the terminator, so Cut("ERROR", 3) gives "ER". Callers that want a full 16000
// characters therefore pass CommandAreaSize + 1.
std::string Cut(std::string text, std::size_t size) {
    if (size == 0) return {};
    if (text.size() > size - 1) text.resize(size - 1);
    return text;
}

std::string Upper(std::string text) {
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// ---- scratch files

void WriteChunk(const ConnectType& session, const char* extension, const std::string& command,
                const std::string& chunk, bool rewrite) {
    std::string path;
    // Scratch files are a by-product: without a usable path the chunk is dropped and the command
    // goes on, with nothing reported to the caller.
    if (!TempFilePath(std::string(session.AppName) + extension, path) || path.size() > 254) return;
    if (rewrite) {
        WriteScratchFile(path, " => " + command + "\r\n" + chunk, false);
    } else {
        WriteScratchFile(path, chunk, true);
    }
}

// ---- the session's token for objects that reach the engine through it

std::int32_t SessionToken(ConnectType& session) {
    // Zero means that no token exists yet. It is made once from the address of the session's
    // handle field, and graph and invoke calls then share it.
    if (session.HandleToken == 0) session.HandleToken = com::HandleOf<SrvHandle*>(&session.Handle);
    return session.HandleToken;
}

// Tells errors about the passed arguments from other automation failures, so that GraphRequest can
// word its message accordingly.
bool ArgumentError(com::Hresult result) {
    return result == com::hr::TypeMismatch || result == com::hr::BadParamCount ||
           result == com::hr::ParamNotOptional || result == com::hr::Overflow ||
           result == com::hr::InvalidArg;
}

// The flag is needed because an empty string is a valid conversion result and cannot signal
// failure by itself.
std::string TextOf(const com::Variant& value, bool& ok) {
    com::Variant text;
    ok = com::ChangeType(value, com::VarType::Str, text) == com::hr::Ok;
    return ok ? text.text() : std::string();
}

void Pause200() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Creates the graph object on the first request and keeps it in the session for later ones; when
// creation fails nothing is kept, so the next request tries again. Each failure shows a box and
// returns an empty text, which RunDialogCommand still sends as its next command, so the
// conversation with the engine goes on.
std::string GraphRequest(ConnectType& session, const std::string& text, bool multiple) {
    const bool style = session.Style != 0;
    if (!session.Graph) {
        com::CallResult made = com::CreateObject("QuorinGraph.QuorinBatchGraph");
        if (!made.ok() || made.value.type() != com::VarType::Object || !made.value.object()) {
            ErrorBox(style, "Graph error (automation)");
            return {};
        }
        session.Graph = made.value.object();
        Pause200();
    }
    com::CallResult drawn =
        session.Graph->Call("Draw", {com::Variant::Str(text), com::Variant::Bool(multiple),
                                     com::Variant::I4(SessionToken(session))});
    if (!drawn.ok()) {
        ErrorBox(style, ArgumentError(drawn.hresult) ? "Graph error (argument)"
                                                     : "Graph error (automation)");
        return {};
    }
    bool ok = false;
    std::string answer = TextOf(drawn.value, ok);
    if (!ok) {
        ErrorBox(style, "Graph error (argument)");
        return {};
    }
    Pause200();
    return answer;
}

std::string InvokeRequest(ConnectType& session, const std::string& text) {
    // An object that is already running is preferred; a new one is created only when none can be
    // had.
    com::CallResult found = com::GetObject("QuorinClient.Invoke");
    if (!found.ok() || found.value.type() != com::VarType::Object || !found.value.object())
        found = com::CreateObject("QuorinClient.Invoke");
    if (!found.ok() || found.value.type() != com::VarType::Object || !found.value.object())
        return "Resume Error \"Cannot find object\";";
    com::DispatchPtr invoker = found.value.object();
    com::CallResult done = invoker->Call(
        "SuspendInvoke", {com::Variant::Str(text), com::Variant::I4(SessionToken(session))});
    bool ok = false;
    std::string answer = done.ok() ? TextOf(done.value, ok) : std::string();
    // Failures go back to the engine as a command text instead of a box, so the engine learns of
    // them in its next exchange.
    if (!done.ok() || !ok) return "Resume Error \"Cannot invoke object\";";
    return answer;
}

// A client file outside the working folder is used only when the user agrees: the engine
// that names it may be another user's or another machine's.
bool ConfirmClientFile(const std::string& path, const char* action) {
    if (InsideWorkingFolder(path)) return true;
    std::error_code ec;
    const std::string shown =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
    // The question shows the resolved path, so ".." parts and links do not hide where the file
    // really is. If resolving fails, the path is shown as the engine gave it.
    const std::string text = std::string("The engine asks to ") + action + " the file\n" +
                             (ec ? path : shown) + "\noutside the working folder. Allow it?";
    return platform::ShowMessageBox(text, "QUORIN",
                                    platform::BoxYesNo | platform::BoxIconQuestion |
                                        platform::BoxDefaultButton2) == platform::AnswerYes;
}

// Accepts both separators, since the path may come from either kind of system: "C:\data\a.txt"
// gives "a.txt". A path that ends in a separator gives an empty name.
std::string NamePart(const std::string& path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Keeps the last separator, so FolderPart followed by NamePart gives the whole path again. A bare
// file name has an empty folder part.
std::string FolderPart(const std::string& path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool PrintTableFile(ConnectType& session, const std::string& text) {
    // Only the text before the first tab names the file; without a tab, find returns npos and the
    // whole text is taken.
    std::string file = text.substr(0, text.find('\t'));
    // With Windows at 0 the named file is first fetched from the engine into AppName.PRI and that
    // copy is printed; otherwise the name is used directly.
    if (session.Windows == 0) {
        std::string copy;
        if (!TempFilePath(std::string(session.AppName) + ".PRI", copy)) return false;
        if (GetServerFile(&session, copy.c_str(), file.c_str(), 1) != 0) return false;
        file = copy;
    }
    return TPrintFile(file.c_str()) == 0;
}

// Modes 101 and 102 print and 103 sends a client file to the engine under its bare name. Other
// modes do nothing here, although RunDialogCommand accepts 100 to 106, and nothing is returned:
// the caller goes on with an empty command.
void TablesRequest(ConnectType& session, int mode, const std::string& text) {
    if (mode == 101 || mode == 102) {
        if (!PrintTableFile(session, text)) InfoBox(session.Style != 0, "Print Table failed.");
    } else if (mode == 103) {
        if (!text.empty() && ConfirmClientFile(text, "send"))
            PutServerFile(&session, text.c_str(), NamePart(text).c_str(), 0);
    }
}

// ---- client requests

enum class keyword_kind {
    ClipCopy,
    ClipPaste,
    EraseSrv,
    Execute,
    FromSrv,
    FromTxt,
    GetFile,
    List,
    Ok,
    OkCancel,
    SaveFile,
    ToSrv,
    ToTxt,
    YesNo,
    YesNoCancel
};

struct keyword_entry {
    const char* word;
    keyword_kind kind;
};

// Words must stand here in upper case, because a request's word is converted to upper case before
// the comparison. The comparison takes the whole word, so "OK" does not match "OK_CANCEL".
constexpr keyword_entry Keywords[] = {
    {"CLIP_COPY", keyword_kind::ClipCopy},
    {"CLIP_PASTE", keyword_kind::ClipPaste},
    {"ERASE_SRV", keyword_kind::EraseSrv},
    {"EXECUTE", keyword_kind::Execute},
    {"FROM_SRV", keyword_kind::FromSrv},
    {"FROM_TXT", keyword_kind::FromTxt},
    {"GET_FILE", keyword_kind::GetFile},
    {"LIST", keyword_kind::List},
    {"OK", keyword_kind::Ok},
    {"OK_CANCEL", keyword_kind::OkCancel},
    {"SAVE_FILE", keyword_kind::SaveFile},
    {"TO_SRV", keyword_kind::ToSrv},
    {"TO_TXT", keyword_kind::ToTxt},
    {"YES_NO", keyword_kind::YesNo},
    {"YES_NO_CANCEL", keyword_kind::YesNoCancel},
};

// The field of a request between its "$" separators, whole.
std::string RawField(const std::string& text, int index) {
    std::string field;
    // Room for the whole text plus a terminator means that no field is cut, so ServeClientRequest
    // can measure its true length and refuse it.
    SplitField(index, text, text.size() + 1, '$', field);
    return field;
}

int Box(const std::string& text, std::uint32_t buttons) {
    return platform::ShowMessageBox(text, "QUORIN", buttons);
}

// A file transfer between the client and the engine: the client file needs the user's consent
// when it lies outside the working folder.
std::string Transfer(ConnectType& session, bool fetch, bool text_mode, const std::string& client,
                     const std::string& engine) {
    // Both names are checked before the consent question, so the user is not asked about a
    // transfer that cannot happen.
    if (client.empty() || engine.empty()) return {};
    if (!ConfirmClientFile(client, fetch ? "write" : "send")) return {};
    const std::int16_t result =
        fetch ? GetServerFile(&session, client.c_str(), engine.c_str(), text_mode ? 1 : 0)
              : PutServerFile(&session, client.c_str(), engine.c_str(), text_mode ? 1 : 0);
    if (result != 0) return {};
    // The answer names the file at the receiving end: the client file after a fetch, the engine
    // file after a send. An empty answer means that nothing was transferred.
    return fetch ? client : engine;
}

std::string ChooseFile(ConnectType& session, bool save, const std::string& title,
                       const std::string& extension, const std::string& name_variable,
                       const std::string& folder_variable, std::size_t size) {
    // At least one zeroed character keeps the buffer a valid empty string even for size 0. The
    // dialogs take a signed 16-bit size, hence the limit of 32767 below.
    std::vector<char> path(std::max<std::size_t>(size, 1), '\0');
    const auto room = static_cast<std::int16_t>(std::min<std::size_t>(size, 32767));
    const std::int16_t result =
        save ? CommonDialogSave(title.c_str(), extension.c_str(), room, path.data())
             : CommonDialogOpen(title.c_str(), extension.c_str(), room, path.data());
    // Returning here leaves both engine variables as they were when no file was chosen.
    if (result != 0) return {};
    const std::string chosen = path.data();
    char reply[255] = {};
    std::int16_t status = 0;
    if (!name_variable.empty()) {
        // Builds an assignment such as "#NAME=a.txt" for the engine. Its outcome does not change
        // the answer, which is the chosen path either way.
        const std::string assignment = "#" + name_variable + "=" + NamePart(chosen);
        SrvAssign(&session.Handle, assignment.c_str(), sizeof reply, reply, &status);
    }
    if (!folder_variable.empty()) {
        const std::string assignment = "#" + folder_variable + "=" + FolderPart(chosen);
        SrvAssign(&session.Handle, assignment.c_str(), sizeof reply, reply, &status);
    }
    return chosen;
}

}  // namespace

SrvResultCode ExchangeWithEngine(ConnectType& session, const char* command, std::size_t size1,
                                 char* output, std::size_t size2, char* request,
                                 std::int16_t* mode) {
    return Exchange(session, command, size1, output, size2, request, mode);
}

void ServeTablesRequest(ConnectType& session, int mode, const std::string& text) {
    TablesRequest(session, mode, text);
}

std::string ServeInvokeRequest(ConnectType& session, const std::string& text) {
    // An invoke answer becomes a command, so it is held to the 16000 characters of the command
    // area, as in RunDialogCommand.
    return Cut(InvokeRequest(session, text), CommandAreaSize + 1);
}

// Returning the old port lets the caller put it back afterwards. The port is one static for the
// whole program and has no lock, so swap it while no exchange is running.
exchange_port SetExchangePort(exchange_port port) {
    exchange_port old = std::move(Port());
    Port() = std::move(port);
    return old;
}

// The return value says whether the text was a client request, not whether it succeeded. True with
// an empty answer means refused, cancelled or failed; false sends AnswerPrompt on to ask the user.
// The steps are: find the keyword, check the field lengths, act, then check that the answer fits.
bool ServeClientRequest(ConnectType& session, const std::string& text, std::size_t size,
                        std::string& answer) {
    answer.clear();
    if (text.size() < 2 || text[0] != '$' || text[1] != '$') return false;
    const std::string word = RawField(text, 2);
    if (word.empty() || word.size() > 253) return false;
    const std::string upper = Upper(word);
    const keyword_entry* entry = nullptr;
    for (const keyword_entry& k : Keywords)
        if (upper == k.word) entry = &k;
    // LIST is in the table but is turned away like an unknown word, before any field is read.
    if (entry == nullptr || entry->kind == keyword_kind::List) return false;

    const bool file_dialog =
        entry->kind == keyword_kind::GetFile || entry->kind == keyword_kind::SaveFile;
    const std::string first = RawField(text, 3);
    const std::string second = RawField(text, 4);
    const std::string third = RawField(text, 5);
    const std::string fourth = RawField(text, 6);
    // A field longer than its room is refused whole: cutting it would name another file or
    // another command than the engine asked for.
    const bool too_long = first.size() > 253 || second.size() > (file_dialog ? 14u : 253u) ||
                          third.size() > 14 || fourth.size() > 14;
    // Message boxes only display their text, so a long one is cut to 253 characters below instead
    // of being refused like a file name or command.
    const bool message = entry->kind == keyword_kind::Ok || entry->kind == keyword_kind::OkCancel ||
                         entry->kind == keyword_kind::YesNo ||
                         entry->kind == keyword_kind::YesNoCancel;
    if (too_long && !message) {
        // EXECUTE has a failure word of its own, while the other requests fail with an empty
        // answer. A command of 300 characters thus gives "ERROR" and starts nothing.
        answer = entry->kind == keyword_kind::Execute ? "ERROR" : "";
        return true;
    }
    const std::string shown = first.substr(0, 253);

    std::string result;
    switch (entry->kind) {
        case keyword_kind::ClipCopy:
            // The order matters: the file is touched only after the name is known to be non-empty
            // and the user has agreed where that is needed. A failure at any step leaves the
            // result empty.
            if (!first.empty() && ConfirmClientFile(first, "read") &&
                ClipCopyFile(first.c_str()) == 0)
                result = first;
            break;
        case keyword_kind::ClipPaste:
            if (!first.empty() && ConfirmClientFile(first, "write") &&
                ClipPasteFile(first.c_str()) == 0)
                result = first;
            break;
        case keyword_kind::EraseSrv:
            if (!first.empty() && EraseServerFile(&session, first.c_str()) == 0) result = first;
            break;
        case keyword_kind::Execute: {
            // Set first, so that an empty command, a refusal by the user and a failed start all
            // answer "ERROR".
            result = "ERROR";
            if (first.empty()) break;
            // An engine that is not this program's own child may be another user's or another
            // machine's: the user sees the exact command line before anything starts.
            if (session.LocalChild == 0 &&
                Box("The engine asks to run this command on this computer:\n" + first +
                        "\nAllow it?",
                    platform::BoxYesNo | platform::BoxIconQuestion | platform::BoxDefaultButton2) !=
                    platform::AnswerYes)
                break;
            if (ExecuteFile(first.c_str()) == 0) result = "OK";
            break;
        }
        case keyword_kind::FromSrv:
            result = Transfer(session, true, false, first, second);
            break;
        case keyword_kind::FromTxt:
            result = Transfer(session, true, true, first, second);
            break;
        case keyword_kind::ToSrv:
            result = Transfer(session, false, false, first, second);
            break;
        case keyword_kind::ToTxt:
            result = Transfer(session, false, true, first, second);
            break;
        case keyword_kind::GetFile:
        case keyword_kind::SaveFile:
            result = ChooseFile(session, entry->kind == keyword_kind::SaveFile, first, second,
                                third, fourth, size);
            break;
        case keyword_kind::Ok:
            Box(shown, platform::BoxOk);
            result = "OK";
            break;
        case keyword_kind::OkCancel:
            result = Box(shown, platform::BoxOkCancel) == platform::AnswerOk ? "OK" : "C";
            break;
        case keyword_kind::YesNo:
            // Anything but Yes counts as "N", so a box that ends in another way does not pass for
            // consent.
            result = Box(shown, platform::BoxYesNo) == platform::AnswerYes ? "Y" : "N";
            break;
        case keyword_kind::YesNoCancel: {
            const int a = Box(shown, platform::BoxYesNoCancel);
            result = a == platform::AnswerYes ? "Y" : a == platform::AnswerNo ? "N" : "C";
            break;
        }
        // Not reached, because LIST has already returned above; the case keeps the switch complete
        // for the enumeration.
        case keyword_kind::List:
            break;
    }
    // An answer that does not fit is no answer: a cut path would name another file.
    if (size == 0 || result.size() > size - 1) {
        // The size includes the terminator, so 16000 admits 15999 characters. By now the action
        // has been carried out; only its answer is withheld.
        answer = entry->kind == keyword_kind::Execute ? Cut("ERROR", size) : "";
    } else {
        answer = result;
    }
    return true;
}

std::string AnswerPrompt(ConnectType& session, const std::string& text, std::size_t size) {
    std::string answer;
    if (ServeClientRequest(session, text, size, answer)) return answer;
    // The prompt ends at the first backslash or after 254 characters: "Name?\more" shows "Name?".
    // Without a backslash, find returns npos and min picks 254.
    const std::string prompt = text.substr(0, std::min<std::size_t>(text.find('\\'), 254));
    bool cancelled = false;
    answer = ui::InputBox({prompt, "QUORIN Prompt", "", PromptForm}, cancelled);
    return cancelled ? Cut("[CANCEL]", size) : Cut(answer, size);
}

// Loops over exchanges, each sending the answer to the previous request. Returns 0 at a normal
// end, 1 on a failed exchange or unknown mode, and 2 when a request is handed back to the caller
// in the reply area.
std::int16_t RunDialogCommand(ConnectType& session, const char* command, std::int16_t size,
                              char* reply, std::int16_t flag) {
    // Kept apart from next, which each answer overwrites, because the scratch files are headed
    // with the command the caller gave.
    const std::string caller_command = Cut(command != nullptr ? command : "", CommandAreaSize + 1);
    std::string next = caller_command;
    std::vector<char> output(OutputAreaSize + 1, '\0');
    // Length of the output still waiting in the buffer; the next exchange writes behind it.
    std::size_t used = 0;
    // A caller without a reply area still needs one to read the engine's requests.
    std::vector<char> own_reply;
    std::size_t reply_size = size > 0 ? static_cast<std::size_t>(size) : 0;
    if (reply == nullptr || reply_size == 0) {
        own_reply.assign(255, '\0');
        reply = own_reply.data();
        reply_size = own_reply.size();
    }
    int chunks = 0;
    bool spilled = false;
    bool failed = false;
    std::int16_t result = 0;

    // The first chunk rewrites AppName.LST under a heading and later ones are appended. After
    // MaxListChunks chunks the output is still taken from the engine but no longer listed.
    auto spill = [&](const std::string& chunk) {
        ++chunks;
        if (chunks <= MaxListChunks)
            WriteChunk(session, ".LST", caller_command, chunk, chunks == 1);
    };

    for (bool done = false; !done;) {
        std::int16_t mode = 0;
        SrvResultCode code = 0;
        {
            // The inner block ends the hourglass before a request is served, so boxes and dialogs
            // appear with the normal pointer.
            hourglass_type hourglass;
            // Output collects behind what is already there. After the spill check used is at most
            // 24000, so at least 32000 - 24000 + 1 = 8001 bytes remain for each exchange.
            code = Exchange(session, next.c_str(), OutputAreaSize - used + 1, output.data() + used,
                            reply_size, reply, &mode);
        }
        if (code != 0) {
            // The loop ends, but output that arrived before the failure is still written to the
            // scratch files below.
            failed = true;
            done = true;
        } else {
            // Copied because the next exchange writes into the same reply area while the request
            // may still be needed.
            const std::string request = reply;
            switch (mode) {
                case 0:
                    done = true;
                    break;
                case 1:
                    // With a flag, a request such as "$X" goes back to the caller instead of to
                    // the user. "$$" requests are still served here, and a lone "$" is treated as
                    // a prompt.
                    if (flag != 0 && request.size() >= 2 && request[0] == '$' &&
                        request[1] != '$') {
                        result = 2;
                        done = true;
                    } else {
                        next = AnswerPrompt(session, request, CommandAreaSize);
                    }
                    break;
                case 4:
                case 257:
                    next = Cut(GraphRequest(session, request, mode == 257), CommandAreaSize + 1);
                    break;
                case 6:
                    // Mode 6 asks for nothing: an empty command simply lets the engine continue.
                    next.clear();
                    break;
                case 255:
                    next = Cut(InvokeRequest(session, request), CommandAreaSize + 1);
                    break;
                default:
                    if (mode >= 100 && mode <= 106) {
                        TablesRequest(session, mode, request);
                        next.clear();
                    } else {
                        failed = true;
                        done = true;
                    }
            }
        }
        // Guarantees a terminator within the buffer, so strlen below cannot run past its end.
        output[OutputAreaSize] = '\0';
        const std::size_t n = std::strlen(output.data());
        // Exactly 24000 characters stay in the buffer; one more writes them all out and starts
        // again at the front.
        if (n > SpillThreshold) {
            const std::string chunk(output.data(), n);
            spill(chunk);
            // AppName.TMP receives only the first chunk of a command, unlike AppName.LST, which
            // receives up to ten.
            if (!spilled) WriteChunk(session, ".TMP", caller_command, chunk, true);
            spilled = true;
            used = 0;
            // Without this, an exchange that writes no output would leave the old text in place
            // and it would be spilled a second time.
            output[0] = '\0';
        } else {
            used = n;
        }
    }
    // Writes what never reached the threshold. A command without any output touches neither file,
    // so those of an earlier command remain.
    if (used > 0) {
        const std::string chunk(output.data(), used);
        spill(chunk);
        if (!spilled) WriteChunk(session, ".TMP", caller_command, chunk, true);
    }
    return failed ? 1 : result;
}

// Runs the lines in order and gathers commands, answers and output in one text, which is put into
// the box only at the end. An empty list just clears the box.
int RunCommandList(ConnectType& session, const std::vector<std::string>& lines, ui::TextBox& box) {
    box.SetText("");
    if (lines.empty()) return 0;
    std::string shown;
    // Holds an unfinished output line between exchanges, since the engine may stop in the middle
    // of one.
    std::string partial;
    auto add_line = [&](const std::string& line) { shown += line + "\r\n"; };
    std::size_t at = 0;
    std::string next = lines[0];
    add_line(" => " + next);
    std::vector<char> output(CommandAreaSize + 1, '\0');
    char request[255] = {};
    bool failed = false;
    for (bool done = false; !done;) {
        std::int16_t mode = 0;
        SrvResultCode code = 0;
        {
            hourglass_type hourglass;
            code = Exchange(session, next.c_str(), CommandAreaSize + 1, output.data(),
                            sizeof request, request, &mode);
        }
        if (code != 0) {
            failed = true;
            break;
        }
        for (const char* c = output.data(); *c != '\0'; ++c) {
            if (*c == '\n') {
                add_line(partial);
                partial.clear();
            } else if (static_cast<unsigned char>(*c) >= 32) {
                // The unsigned comparison above keeps bytes over 127, which a signed char would
                // make negative and lose.
                partial += *c;
            }
        }
        switch (mode) {
            case 0:
                // The command has finished, so the next line starts a new one; after the last line
                // the run is complete.
                if (++at >= lines.size()) {
                    done = true;
                } else {
                    next = lines[at];
                    add_line("");
                    add_line(" => " + next);
                }
                break;
            case 1:
                if (++at >= lines.size()) {
                    // When the lines run out at a prompt, ";" is sent as the answer, and the loop
                    // goes on until the engine reports mode 0 or a failure.
                    next = ";";
                } else {
                    next = lines[at];
                    add_line("    " + next);
                }
                break;
            case 6:
                next.clear();
                break;
            default:
                // Graph, invoke and tables modes are not served here, so they end the run as
                // failures; the text gathered so far is still shown.
                failed = true;
                done = true;
        }
    }
    if (!failed && !partial.empty()) add_line(partial);
    box.SetText(box.text() + shown);
    return failed ? 0 : 1;
}

}  // namespace quorin::dialogs

extern "C" {

std::int16_t DialogCmd(ConnectType* session, const char* command, std::int16_t size, char* reply,
                       std::int16_t flag) {
    // A missing session gives the same 1 as a failed command.
    if (session == nullptr) return 1;
    return quorin::dialogs::RunDialogCommand(*session, command, size, reply, flag);
}

std::int16_t DoMuteCmd(ConnectType* session, const char* command) {
    if (session == nullptr) return 1;
    // The caller gets no reply text, so a private area of 16000 bytes takes the engine's requests;
    // that size still fits the signed 16-bit parameter. Flag 0 means that prompts are answered
    // here and 2 is not returned.
    std::vector<char> reply(quorin::dialogs::CommandAreaSize, '\0');
    return quorin::dialogs::RunDialogCommand(
        *session, command, static_cast<std::int16_t>(reply.size()), reply.data(), 0);
}

}  // extern "C"
