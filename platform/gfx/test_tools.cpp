// Running picture tools for the tests, without a shell.
#include "platform/gfx/test_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// Spawns each tool found on the PATH and gathers its output through one pipe. PdfInfo and
// PictureDifference both work on the text RunTool returns; only the second looks at the exit
// status. The path helpers prefix folders that macros fix at compile time.
extern char** environ;

namespace quorin::gfx::testing {

ToolRun RunTool(const std::vector<std::string>& argv) {
    ToolRun run;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (started == 0) {
        char buffer[4096];
        ssize_t n = 0;
        // Drained to end of file before the wait, as a child blocked on a full pipe would never
        // exit. The end comes only once the write end above is closed here too.
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    ::close(pipe_fds[0]);
    return run;
}

std::string PdfInfo(const std::string& path, int pages) {
    const std::string info =
        RunTool({"pdfinfo", "-f", "1", "-l", std::to_string(pages), path}).output;
    std::string squeezed;
    for (char c : info) {
        // Only spaces are squeezed; newlines stay, so the lines remain separate.
        if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
        squeezed.push_back(c);
    }
    return squeezed;
}

double PictureDifference(const std::string& a, const std::string& b) {
    const ToolRun run =
        RunTool({"convert", a, b, "-blur", "0x1", "-compose", "difference", "-metric", "RMSE",
                 "-compare", "-format", "%[distortion]", "info:"});
    // Status 1 passes as well as 0, leaving the printed number to decide; a tool that never
    // started has -1 and stops here.
    if (run.status != 0 && run.status != 1) return -1;
    char* end = nullptr;
    const double value = std::strtod(run.output.c_str(), &end);
    // Standard error shares the text, so a warning printed ahead of the number also gives -1.
    return end == run.output.c_str() ? -1 : value;
}

std::string OutputPath(const std::string& name) {
    return std::string(QUORIN_GFX_OUTPUT) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TestDataPath(const std::string& name) {
    return std::string(QUORIN_GFX_TESTDATA) + "/" + name;
}

}  // namespace quorin::gfx::testing
