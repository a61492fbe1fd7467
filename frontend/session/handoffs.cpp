// The hand-offs. Objects are created on first use and kept for the run; a failed creation
// leaves nothing behind, so the next request tries again. Programs are started from an
// argument vector, never through a shell.
#include "frontend/session/handoffs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "dialogs/zolt32t/zolt32t.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "frontend/session/user_dialog.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/dde/dde.h"
#include "platform/dde/form_links.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

extern char** environ;

namespace quorin::frontend {

namespace {

// A text of one NUL, the answer of an object call that failed. The execute loop cuts it to an
// empty command, so the exchange with the engine still continues.
const std::string NothingAnswer(1, '\0');

// DDE messages are handled before and after the sleep, because nothing is handled on this thread
// while it sleeps.
void Pause(int milliseconds) {
    dde::Dde().Pump(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    dde::Dde().Pump(0);
}

// The session's handle variable as the objects take it: a token of this process, given by
// reference; released when the call is over.
class HandleToken {
  public:
    explicit HandleToken(ServerSession& session)
        : token_(com::HandleOf<SrvHandle*>(&session.handle)), value_(com::Variant::I4(token_)) {}
    ~HandleToken() { com::ReleaseHandle(token_); }
    HandleToken(const HandleToken&) = delete;
    HandleToken& operator=(const HandleToken&) = delete;
    // The reference points into this object, so the HandleToken must live until the call that uses
    // it has returned.
    com::Variant Ref() { return com::Variant::Ref(value_); }

  private:
    std::int32_t token_;
    com::Variant value_;
};

// The object of the ProgID, made when missing; null with the reason when it cannot be.
com::DispatchPtr ObjectOf(com::DispatchPtr& kept, const char* prog_id, std::string& why) {
    // kept is the session's own field, so an object made once serves later calls as well.
    if (kept) return kept;
    com::CallResult created = com::CreateObject(prog_id);
    if (!created.ok()) {
        why = created.description;
        return nullptr;
    }
    // A creation can succeed and still give something that is not an object; that is treated as a
    // failure with a reason of its own.
    if (created.value.type() != com::VarType::Object || !created.value.object()) {
        why = "The class made no object.";
        return nullptr;
    }
    // Stored only after both checks, so a failed attempt leaves the field empty.
    kept = created.value.object();
    return kept;
}

// An object's answer as a text: a string, or nothing for an empty value.
bool AnswerText(const com::CallResult& called, std::string& text, std::string& why) {
    if (!called.ok()) {
        why = called.description;
        return false;
    }
    // Only a string or an empty value counts as an answer. A number, for example, is a failure
    // with its reason in why, and text is left as it was.
    if (called.value.type() == com::VarType::Str) {
        text = called.value.text();
        return true;
    }
    if (called.value.is_empty()) {
        text.clear();
        return true;
    }
    why = "The answer is not a text.";
    return false;
}

std::string LinkErrorText(int number) {
    switch (number) {
        case dde::ErrorNoAnswer:
            return "No foreign application responded to a DDE initiate.";
        case dde::ErrorRefused:
            return "Foreign application won't perform DDE method or operation.";
        case dde::ErrorTimeout:
            return "Timeout while waiting for DDE response.";
        case dde::ErrorNoConversation:
            return "Invalid DDE channel reference.";
        default:
            return "DDE error " + std::to_string(number) + ".";
    }
}

bool FindTitled(const std::string& text, dde::WindowRef& window) {
    // A blank title is refused before the search, so that it cannot match some window by chance.
    if (Trim(text).empty()) return false;
    return dde::FindWindow(text, window);
}

void ActivateTitled(const std::string& text) {
    dde::WindowRef window;
    if (FindTitled(text, window)) dde::ActivateWindow(window);
}

// The folders a program is looked for in after its path as given.
std::vector<std::string> ProgramFolders() {
    std::vector<std::string> folders;
    std::error_code ec;
    // With the error code a current folder that cannot be read gives an empty path instead of an
    // exception.
    folders.push_back(std::filesystem::current_path(ec).string());
    folders.push_back(AppFolder());
    for (const char* variable : {"PATH", "APATH"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        std::string list = value;
        // Pieces are numbered from 1. Empty ones are dropped, so "/a::/b" adds two folders.
        for (int i = 1, n = CountPieces(list, ":"); i <= n; ++i)
            if (!NthPiece(list, i, ":").empty()) folders.push_back(NthPiece(list, i, ":"));
    }
    return folders;
}

// The program's file: the path as LocateFile finds it, else its name part in any case in one
// of the program folders; empty when none.
std::string FindProgram(const std::string& path) {
    // A path that is found as given wins. Otherwise its folder is dropped and only the name is
    // looked for: first in the current folder, then in the application's, then along PATH and
    // APATH. The first match is taken.
    std::string found = FindFileOnPath(path, false);
    if (!found.empty()) return found;
    const std::string name = FileNamePart(path);
    if (name.empty()) return "";
    for (const std::string& folder : ProgramFolders()) {
        found = ui::FindFileAnyCase((std::filesystem::path(folder) / name).string());
        if (!found.empty()) return found;
    }
    return "";
}

bool Spawn(const std::string& program) {
    // The argument vector needs characters that may be written to, so the name is copied. It is
    // the only argument the program gets.
    std::string word = program;
    char* argv[] = {word.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number and not -1, so anything other than 0 is a failure. True
    // means the program was started and says nothing about how it ends.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The companion runs on its own; its end is collected so that it leaves no zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

ui::Font& HeldPrinterFont() {
    // Made on first use and kept for the run. PrinterFont and CopyOutputFontToPrinter work on this
    // one font.
    static ui::Font font{"Courier New", 10};
    return font;
}

}  // namespace

// A class that cannot be created and a call that fails both end in the same box, with why holding
// the particular reason. The object stays in the session after a failed call, so the next request
// does not create it again.
std::string InvokeClientObject(ServerSession& session, const std::string& request) {
    std::string why;
    com::DispatchPtr object = ObjectOf(session.invoke_object, InvokeProgId, why);
    std::string answer;
    if (object) {
        HandleToken handle(session);
        if (AnswerText(object->Call("SuspendInvoke", {com::Variant::Str(request), handle.Ref()}),
                       answer, why))
            return answer;
    }
    ShowErrorMessage(session.message_title, "Cannot invoke objects, check registration.", why);
    return NothingAnswer;
}

std::string DrawCommandGraph(ServerSession& session, const std::string& graph_text, int mode) {
    std::string why;
    com::DispatchPtr object = ObjectOf(session.graph_object, GraphProgId, why);
    std::string answer;
    if (object) {
        HandleToken handle(session);
        // The object is told by a true or false whether the reply mode was 257; mode 4 gives
        // false.
        if (AnswerText(object->Call("Draw", {com::Variant::Str(graph_text),
                                             com::Variant::Bool(mode == 257), handle.Ref()}),
                       answer, why))
            return CutAtNul(answer);
    }
    ShowErrorMessage(session.message_title,
                     "Cannot execute command line graph, check registration.", why);
    return NothingAnswer;
}

bool SendTablesRequest(ServerSession& session, const std::string& code,
                       const std::string& argument) {
    // The code and the argument are joined by a comma: code "105" with "x" sends "105,x".
    const std::string text = code + "," + argument;
    // DDETalk: the main window's hidden box when it has one, else one of a form of our own.
    ui::Form* own = nullptr;
    ui::Control* box = session.main_form != nullptr ? session.main_form->Find("DDETalk") : nullptr;
    if (box == nullptr) {
        own = &ui::App().NewForm("frmTablesTalk");
        box = &own->Add(ui::ControlKind::TextBox, "DDETalk");
        box->visible = false;
    }
    bool answered = false;
    {
        // The inner block ends the link before the form is unloaded, as the link works on a box of
        // that form.
        dde::ControlLink link(*box);
        // The link is closed while topic, item and timeout are set, and the change to manual mode
        // below opens the conversation with them.
        link.SetMode(dde::ModeNone);
        link.topic = TablesTopic;
        link.item = "";
        link.timeout = TablesLinkTimeout;
        const int opened = link.SetMode(dde::ModeManual);
        // A link that does not open writes a note to the output window instead of a box, and the
        // function returns false.
        if (opened != 0) {
            WriteOutputNote(session, "Unexpected Tables error\r\n    " + LinkErrorText(opened));
        } else {
            // Whatever the tables program makes of the text is its own affair.
            link.Execute(text);
            // The tables window is brought to the front after the request and again after the link
            // is closed, each time with a short pause in which messages are handled.
            ActivateTitled(TablesTitle);
            Pause(100);
            link.SetMode(dde::ModeNone);
            ActivateTitled(TablesTitle);
            Pause(100);
            // True means that the conversation was opened and the text handed over, not that the
            // tables program accepted it.
            answered = true;
        }
    }
    if (own != nullptr) ui::App().Unload(*own);
    return answered;
}

void PrintTablesFile(ServerSession& session, const std::string& argument) {
    // Only the part before the first tab is the file name.
    std::string path = Trim(NthField(1, argument, '\t'));
    if (IsWindowsServer(session)) {
        // The engine runs here, in its own working folder.
        if (!path.empty() && path.front() != '/' && !session.folder.empty() &&
            FileExists((std::filesystem::path(session.folder) / path).string()))
            path = (std::filesystem::path(session.folder) / path).string();
    } else {
        // The server's name is kept for the download, the message and the deletion, while path
        // becomes the local copy.
        const std::string name = path;
        path = TempDirectory() + "PRI.TMP";
        std::error_code ec;
        // A copy left from an earlier print is removed first. The error code keeps a missing file
        // from throwing.
        std::filesystem::remove(path, ec);
        if (DownloadServerFile(session, name, path, true) != 0) {
            ShowMessage(session.message_title, "Cannot find " + name);
            return;
        }
        // The server's file goes only after the download has succeeded. If printing then fails,
        // the local copy is still there.
        DeleteServerFile(session, name);
    }
    // The path is kept in its case: names here are not the same in another case.
    path = Trim(path);
    if (TPrintFile(path.c_str()) != 0)
        platform::ShowMessageBox("Print failed for " + path + ".", "Print Error",
                                 platform::BoxOk | platform::BoxIconError);
}

bool IsTablesRunning() {
    dde::WindowRef window;
    if (!FindTitled(TablesTitle, window)) return false;
    // Asking has a side effect: a window that is found is also shown minimized.
    dde::ShowWindow(window, ShowMinimized);
    return true;
}

bool FindWindowByTitle(const std::string& text) {
    dde::WindowRef window;
    return FindTitled(text, window);
}

bool ShowWindowByTitle(const std::string& text) {
    dde::WindowRef window;
    if (!FindTitled(text, window)) return false;
    dde::ShowWindow(window, ShowNormal);
    return true;
}

bool CloseWindowByTitle(const std::string& text) {
    dde::WindowRef window;
    // A window that is missing and one that refuses to close both give false. The pause follows
    // only a successful close and gives the program time to end.
    if (!FindTitled(text, window) || dde::CloseWindow(window) != 0) return false;
    Pause(500);
    return true;
}

void CloseToolPrograms() {
    for (const char* title : {EditorProgram.title, GraphProgram.title, TablesProgram.title})
        CloseWindowByTitle(title);
}

bool StartCompanionProgram(ServerSession& session, const companion_program_type& program) {
    // A program whose window is already there is brought up and not started a second time.
    if (ShowWindowByTitle(program.title)) return true;
    return RunProgram(session, ToolProgramPath(program.key, program.default_path), ShowNormal);
}

bool StartGraphProgram(ServerSession& session) {
    return StartCompanionProgram(session, GraphProgram);
}
bool StartTablesProgram(ServerSession& session) {
    return StartCompanionProgram(session, TablesProgram);
}
bool StartEditorProgram(ServerSession& session) {
    return StartCompanionProgram(session, EditorProgram);
}
bool StartModelDriver(ServerSession& session) {
    return StartCompanionProgram(session, ModelDriverProgram);
}
bool StartBackgroundRunner(ServerSession& session) {
    return StartCompanionProgram(session, BackgroundProgram);
}

bool RunProgram(ServerSession& session, const std::string& path, int) {
    const std::string full = FindProgram(path);
    // A program that cannot be found gets a message, while one that cannot be started only returns
    // false. The normal cursor is back on either path.
    if (full.empty()) {
        ShowMessage(session.message_title, "Cannot find " + FileNamePart(path));
        return false;
    }
    ShowHourglass();
    if (!Spawn(full)) {
        ShowDefaultCursor();
        return false;
    }
    // Gives the new program half a second to put up its window before the caller goes on.
    Pause(500);
    ShowDefaultCursor();
    return true;
}

std::string ToolProgramPath(const std::string& key, const std::string& default_path) {
    int not_found = 0;
    const std::string path = IniReadString(ProfileFileName, "FILES", key, default_path, not_found);
    // Only a path that differs from the default by more than its case counts as the user's own,
    // and it is returned unchanged.
    if (UpperCase(path) != UpperCase(default_path)) return path;
    // The defaults name programs of ours, which carry no extension here.
    std::string name = path;
    // The extension is removed only when something stands before it. A default of "WQEDIT32.EXE"
    // becomes "WQEDIT32" and then "WQEdit" below.
    if (name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".EXE")
        name.resize(name.size() - 4);
    if (UpperCase(name) == "WQEDIT32") return "WQEdit";
    if (UpperCase(name) == "SIMDRV32") return "SimDrive";
    return name;
}

const ui::Font& PrinterFont() {
    return HeldPrinterFont();
}

void CopyOutputFontToPrinter(const ui::Font& output_font) {
    // The fields are copied into the one held font, so a reference handed out earlier by
    // PrinterFont shows the new values.
    ui::Font& font = HeldPrinterFont();
    font.name = output_font.name;
    font.size = output_font.size;
    font.bold = output_font.bold;
    font.italic = output_font.italic;
    font.strikethrough = output_font.strikethrough;
    font.underline = output_font.underline;
}

// The execute loop reaches the hand-offs through this table in the session and does not call these
// functions by name, so a session can be given others.
handoff_type StandardHandoffs() {
    handoff_type h;
    h.DrawCommandGraph = DrawCommandGraph;
    h.InvokeClientObject = InvokeClientObject;
    h.IsTablesRunning = IsTablesRunning;
    h.SendTablesRequest = SendTablesRequest;
    h.PrintTablesFile = PrintTablesFile;
    h.RunUserDialog = RunUserDialog;
    return h;
}

}  // namespace quorin::frontend
