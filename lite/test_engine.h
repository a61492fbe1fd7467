// For the tests: runs the real engine (squor32 in console mode) on a command script in a
// fresh folder that holds the SUPPORT bank, so that tests read banks the engine wrote.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace lite::test_engine {

namespace fs = std::filesystem;

// The path comes from the build. EngineFolder expects a support folder beside the program.
inline const fs::path kEngine = QUORIN_SQUOR32;

// A fresh folder with the SUPPORT bank the engine needs on APATH.
inline fs::path EngineFolder(const std::string& name) {
    // The process id keeps test programs running side by side apart; within one process the name
    // must differ, since a second call with the same name deletes the first folder.
    const fs::path folder =
        fs::temp_directory_path() / ("lite_engine_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder / "support");
    fs::copy_file(kEngine.parent_path() / "support" / "SUPPORT.BNK",
                  folder / "support" / "SUPPORT.BNK");
    return folder;
}

// Starts squor32 -c in the folder with its standard input from a pipe; output to a file.
struct Engine {
    // -1 means not started or already waited for.
    pid_t pid = -1;
    int input = -1;

    Engine(const fs::path& folder) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in this order. Its copy of the write end must be closed, or
        // it would hold its own input open and never see the end of it.
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
        const std::string out = (folder / "engine.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / "engine.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        // The path is relative and resolves in the child's new working folder. An APATH of the
        // caller is left out below, so the engine sees just this one.
        std::vector<std::string> env_text{"APATH=support"};
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("APATH=", 0) != 0) env_text.emplace_back(*e);
        }
        // These pointers lead into env_text, which must not grow or go away before the spawn.
        std::vector<char*> env;
        for (auto& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::string program = kEngine.string();
        std::string console = "-c";
        char* argv[] = {program.data(), console.data(), nullptr};
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[0]);
        input = pipe_ends[1];
    }
    void Send(const std::string& text) {
        std::size_t done = 0;
        // A write to a pipe may take only part of the text, so the loop goes on from where it
        // stopped.
        while (done < text.size()) {
            const ssize_t n = ::write(input, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Closing comes before waiting: the engine reads until its input ends. A second call, as from
    // the destructor, finds nothing to do and returns 0.
    int Finish() {
        if (input >= 0) ::close(input);
        input = -1;
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
    ~Engine() { Finish(); }
};

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void RunScript(const fs::path& folder, const std::string& script) {
    Engine engine(folder);
    ASSERT_GT(engine.pid, 0);
    engine.Send(script);
    const int status = engine.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ReadText(folder / "engine.out") << ReadText(folder / "engine.err");
}

}  // namespace lite::test_engine
