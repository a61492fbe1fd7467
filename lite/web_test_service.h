// The light object's web tests: a test data service on 127.0.0.1 (tests/weblink/server.py
// serving the pages of tests/weblink/lite_fixture.py), stopped by its process id when the
// object ends, and a configuration folder of the test's own for ZOLTLITE.INI.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lite::test {

namespace fs = std::filesystem;

class WebTestService {
  public:
    WebTestService(const fs::path& folder, std::vector<std::string> options) : folder_(folder) {
        fs::create_directories(folder_);
        std::vector<std::string> args = {
            QUORIN_WEBLINK_PYTHON, QUORIN_WEBLINK_SERVER, "--dir",
            folder_.string(),      "--fixture",           QUORIN_LITE_WEB_FIXTURE};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn(&pid_, QUORIN_WEBLINK_PYTHON, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(out[0]);
        if (line.starts_with("PORT ")) port_ = std::atoi(line.c_str() + 5);
    }
    ~WebTestService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    WebTestService(const WebTestService&) = delete;
    WebTestService& operator=(const WebTestService&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    fs::path ca() const { return folder_ / "ca.pem"; }
    // The request lines the service saw, each with its verdict on the credentials.
    std::vector<std::string> requests() const { return Lines("requests.log"); }
    // The request lines, each with the Accept header the client sent ("accept=-" without one).
    std::vector<std::string> accepts() const { return Lines("headers.log"); }

  private:
    std::vector<std::string> Lines(const char* name) const {
        std::vector<std::string> lines;
        std::ifstream log(folder_ / name);
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A folder of the test's own, holding the configuration folder ZOLTLITE.INI resolves to; the
// environment it changes is put back when the object ends.
class WebTestFolder {
  public:
    explicit WebTestFolder(const std::string& name) {
        folder_ = fs::temp_directory_path() /
                  ("quorin_lite_web_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "config" / "Veltran");
        for (const char* variable : {"XDG_CONFIG_HOME", "SSL_CERT_FILE"}) {
            const char* value = std::getenv(variable);
            saved_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        unsetenv("SSL_CERT_FILE");
    }
    ~WebTestFolder() {
        for (const auto& [variable, value] : saved_) {
            if (value) {
                setenv(variable.c_str(), value->c_str(), 1);
            } else {
                unsetenv(variable.c_str());
            }
        }
        fs::remove_all(folder_);
    }
    WebTestFolder(const WebTestFolder&) = delete;
    WebTestFolder& operator=(const WebTestFolder&) = delete;

    const fs::path& path() const { return folder_; }
    fs::path settings() const { return folder_ / "config" / "Veltran" / "ZOLTLITE.INI"; }
    void WriteSettings(const std::string& text) const {
        std::ofstream(settings(), std::ios::binary) << text;
    }
    std::string SettingsText() const {
        std::ifstream in(settings(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    fs::path folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lite::test
