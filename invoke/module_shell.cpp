// Program starts through posix_spawn, waits that keep the client's events running, files as
// standard input and output, and our programs' windows found by title.
#include "invoke/module_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "frontend/session/text_routines.h"
#include "invoke/shared_routines.h"
#include "platform/dde/dde.h"
#include "platform/profile/file_replace.h"
#include "platform/profile/private_folder.h"
#include "platform/ui/ui_app.h"
#include "portlib/process.h"

// Starts child processes and either records their pids for later reaping or polls until they end.
// StartProgram and StartOrShowProgram put the pid in the list behind Started(), and every function
// that spawns clears the ended ones from it first. The waiting functions keep their pid out of
// that list, so a reap triggered by an event handler during the wait cannot take the child's
// status from them. Redirected output goes into a replacement file that is committed after the
// child has ended.
extern char** environ;

namespace quorin::invoke {

namespace {

// Programs started without waiting: reaped once they end, so that none stays a zombie.
std::vector<pid_t>& Started() {
    static std::vector<pid_t> started;
    return started;
}

void ReapStarted() {
    std::vector<pid_t>& started = Started();
    std::erase_if(started, [](pid_t pid) {
        int status = 0;
        // Zero means still running, so the pid stays. The pid itself means it has just been
        // reaped, and -1 that there is no such child to wait for; both drop it.
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

// Descriptors the child takes as its standard input, output and error (-1: inherited).
struct StandardFiles {
    int input = -1, output = -1, error = -1;
    std::string folder;  // the child's current folder; empty: ours
};

// Returns the child's pid, or 0 for an empty program name or a failed start. The caller still owns
// the descriptors in files and closes its own copies afterwards.
pid_t Spawn(const std::vector<std::string>& argv, const StandardFiles& files) {
    if (argv.empty() || argv[0].empty()) return 0;
    std::vector<char*> args;
    // The argument array needs writable pointers, so it points into this copy, which must not
    // change or go away before the spawn call.
    std::vector<std::string> copy = argv;
    for (std::string& word : copy)
        args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made in the child does not carry the close-on-exec flag, so a descriptor
    // opened with that flag still reaches the program.
    if (files.input >= 0) posix_spawn_file_actions_adddup2(&actions, files.input, STDIN_FILENO);
    if (files.output >= 0) posix_spawn_file_actions_adddup2(&actions, files.output, STDOUT_FILENO);
    if (files.error >= 0) posix_spawn_file_actions_adddup2(&actions, files.error, STDERR_FILENO);
    // Changes the folder in the child alone; the client's current folder stays as it was.
    if (!files.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, files.folder.c_str());
    pid_t pid = 0;
    // A bare name such as "sort" is looked up along PATH, while "./sort" is taken as a path.
    const bool path_search = argv[0].find('/') == std::string::npos;
    const int started = path_search
                            ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                            : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : 0;
}

// Waits for the child, polling every 100 ms with the client's events running; true when it
// ended.
bool WaitFor(pid_t pid) {
    int status = 0;
    for (;;) {
        // Zero means the child still runs. The exit code is not looked at: a program that ends
        // with an error counts as ended too.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return false;
        PauseWithEvents(100);
    }
    return true;
}

bool Executable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// The first executable of the name along PATH; empty when none.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // For "/usr/bin:/bin", 13 characters long, the ends are 8 and 13; start then becomes 14 and
    // the loop stops. An empty entry is skipped, not read as the current folder.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && Executable(folder + "/" + name)) return folder + "/" + name;
        start = end + 1;
    }
    return "";
}

std::string LocalPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

// Case does not matter: "max" gives 3, and any text other than MAX or MIN gives 1.
int WindowStyleCode(const std::string& style) {
    const std::string upper = frontend::UpperCase(style);
    if (upper == "MAX") return 3;
    if (upper == "MIN") return 2;
    return 1;
}

bool TitledWindowExists(const std::string& title) {
    dde::WindowRef window;
    return dde::FindWindow(title, window);
}

// True tells that the close request was accepted, not that the window has gone; the pause gives it
// time to close.
bool CloseTitledWindow(const std::string& title) {
    dde::WindowRef window;
    if (!dde::FindWindow(title, window)) return false;
    const bool asked = dde::CloseWindow(window) == 0;
    PauseWithEvents(500);
    return asked;
}

// Only the program's path has its backslashes turned into slashes; the arguments go on as given.
std::vector<std::string> CommandLine(const std::string& program, const std::string& arguments) {
    return portlib::SpawnArguments(LocalPath(program).c_str(), arguments.c_str());
}

bool StartProgram(const std::vector<std::string>& argv, int /*style*/) {
    ReapStarted();
    const pid_t pid = Spawn(argv, {});
    if (pid == 0) return false;
    // Without this entry nothing would collect the child's status after it ends.
    Started().push_back(pid);
    return true;
}

bool RunAndWait(const std::vector<std::string>& argv, int /*style*/, const std::string& folder) {
    ReapStarted();
    StandardFiles files;
    files.folder = folder;
    const pid_t pid = Spawn(argv, files);
    return pid != 0 && WaitFor(pid);
}

bool OpenDocument(const std::string& file, int style) {
    if (file.empty()) return false;
    const std::string opener = OnPath("xdg-open");
    // True from here on means that the opener started, not that the document was shown.
    if (opener.empty() || !StartProgram({opener, LocalPath(file)}, style)) return false;
    PauseWithEvents(500);
    return true;
}

bool StartOrShowProgram(const std::string& file, const std::string& arguments,
                        const std::string& title, int style) {
    dde::WindowRef window;
    // The title is looked up before the file, so a program already open is shown, not started
    // twice, even if its file cannot be found.
    if (dde::FindWindow(title, window)) return dde::ShowWindow(window, style) == 0;
    const std::string found = SearchFile(file);
    if (found.empty()) return false;
    ReapStarted();
    const pid_t pid = Spawn(CommandLine(found, arguments), {});
    if (pid == 0) return false;
    Started().push_back(pid);
    // A program here takes longer than the half second to show its window: it is given up
    // to five seconds while it runs.
    for (int waited = 0; waited < 5000; waited += 100) {
        PauseWithEvents(100);
        // The first look comes at waited = 400, after five pauses of 100 ms, which is the half
        // second; the fiftieth pause ends the five.
        if (waited >= 400 && TitledWindowExists(title)) return true;
        int status = 0;
        if (waited >= 400 && ::waitpid(pid, &status, WNOHANG) == pid) {
            // This waitpid has already reaped the child, so its pid leaves the list: the system
            // may give the number to another process. The title is looked up once more, as the
            // window may have appeared since the last look or belong to another process.
            std::erase(Started(), pid);
            return TitledWindowExists(title);
        }
    }
    return TitledWindowExists(title);
}

bool RunWithRedirection(const std::vector<std::string>& argv, const std::string& input,
                        const std::string& output, int /*style*/) {
    if (argv.empty() || input.empty() || output.empty()) return false;
    // A missing input file is created empty, so the program reads end of file at once.
    const int in = platform::OpenNoFollow(LocalPath(input), O_RDONLY | O_CREAT);
    if (in < 0) return false;
    platform::FileReplacement out(LocalPath(output));
    if (!out.IsOpen()) {
        ::close(in);
        return false;
    }
    ReapStarted();
    // Standard output and standard error share the one output file.
    const pid_t pid = Spawn(argv, {in, out.Fd(), out.Fd(), ""});
    ::close(in);
    if (pid == 0) return false;
    // The order matters: a commit before the child ends could put an unfinished file in place.
    return WaitFor(pid) && out.Commit();
}

bool RunShellLine(const std::string& text, const std::string& output) {
    const std::string shell = CommandInterpreter();
    if (shell.empty()) return false;
    // A command that reads its input gets end of file instead of waiting for the client's own
    // input.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    platform::FileReplacement out(LocalPath(output));
    if (in < 0 || !out.IsOpen()) {
        if (in >= 0) ::close(in);
        return false;
    }
    ReapStarted();
    // The text is one argument, so quotes, pipes and variables in it are the shell's to interpret.
    // Errors go to the client's own standard error, not to the output file.
    const pid_t pid = Spawn({shell, "-c", text}, {in, out.Fd(), -1, ""});
    ::close(in);
    if (pid == 0) return false;
    return WaitFor(pid) && out.Commit();
}

std::string CommandInterpreter() {
    return Executable("/bin/sh") ? "/bin/sh" : "";
}

std::string TerminalProgram() {
    return OnPath("x-terminal-emulator");
}

// No events are handled during the sleep itself, so long waits are made of short calls. Handlers
// may run in here and call back into these functions.
void PauseWithEvents(int milliseconds) {
    ui::App().DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    ui::App().DoEvents();
}

}  // namespace quorin::invoke
