#include "datacmd/x11_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "portlib/breaks.h"

extern char** environ;

namespace quorin {

namespace {

namespace fs = std::filesystem;

// The scratch folder of one run: made private (mkdtemp gives 0700), removed with all it
// holds when the run leaves, by any road.
class ScratchFolder {
  public:
    explicit ScratchFolder(const fs::path& parent) {
        std::error_code error;
        const fs::path base = parent.empty() ? fs::temp_directory_path(error) : parent;
        if (error) return;
        std::string pattern = (base / "quorin-x11-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool WriteWhole(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

bool ReadWhole(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool IsExecutableFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

class FileActions {
  public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

// Waits for the program, stopping it at the time limit or at a break. Gives the end and
// the wait status.
x11_run_end WaitForProgram(pid_t pid, std::chrono::milliseconds limit, int& wait_status) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    const unsigned long breaks_before = portlib::BreakCount();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t got = ::waitpid(pid, &wait_status, WNOHANG);
        if (got == pid) return x11_run_end::x11_done;
        if (got < 0 && errno != EINTR) return x11_run_end::x11_failed;
        const bool broken = portlib::BreakCount() != breaks_before;
        if (broken || clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
            }
            return broken ? x11_run_end::x11_broken : x11_run_end::x11_timed_out;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
}

}  // namespace

fs::path FindX11Program(const std::string& name, const std::vector<fs::path>& folders) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        const fs::path candidate = folder / name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    const char* path_list = std::getenv("PATH");
    if (path_list == nullptr) return {};
    std::string_view rest(path_list);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // An empty entry would mean the current folder: never look there.
        if (!entry.empty()) {
            const fs::path candidate = fs::path(entry) / name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

x11_program_outcome RunX11Program(const x11_program_request& request) {
    x11_program_outcome outcome;
    const fs::path program = FindX11Program(request.program, request.program_folders);
    if (program.empty()) {
        outcome.end = x11_run_end::x11_no_program;
        return outcome;
    }
    ScratchFolder scratch(request.scratch_parent);
    outcome.scratch_folder = scratch.path();
    if (scratch.path().empty() ||
        !WriteWhole(scratch.path() / (request.program + ".opt"), request.option_text) ||
        !WriteWhole(scratch.path() / (request.program + ".dat"), request.data_text)) {
        outcome.end = x11_run_end::x11_no_scratch;
        return outcome;
    }
    const fs::path console_file = scratch.path() / "console.txt";
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, console_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addchdir_np(actions.get(), scratch.path().c_str());
    std::string program_text = program.string();
    char* argv[] = {program_text.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv, environ) != 0) {
        outcome.end = x11_run_end::x11_no_program;
        return outcome;
    }
    int wait_status = 0;
    outcome.end = WaitForProgram(pid, request.time_limit, wait_status);
    ReadWhole(console_file, outcome.console);
    ReadWhole(scratch.path() / (request.program + ".out"), outcome.printout);
    if (outcome.end != x11_run_end::x11_done) return outcome;
    if (!WIFEXITED(wait_status)) {
        outcome.end = x11_run_end::x11_failed;
        return outcome;
    }
    outcome.exit_status = WEXITSTATUS(wait_status);
    switch (outcome.exit_status) {
        case 0:
            break;
        case 1:
            outcome.end = x11_run_end::x11_rejected;
            return outcome;
        case 10:
            outcome.end = x11_run_end::x11_singular;
            return outcome;
        default:
            outcome.end = x11_run_end::x11_failed;
            return outcome;
    }
    if (!ReadWhole(scratch.path() / (request.program + ".tbl"), outcome.table_text)) {
        outcome.end = x11_run_end::x11_no_table_file;
    }
    return outcome;
}

}  // namespace quorin
