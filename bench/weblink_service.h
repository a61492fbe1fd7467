// What the web benchmarks share: the test data service (tests/weblink/server.py) started on
// loopback in a scratch folder of its own with a page fixture, over TLS when asked, and the
// receive pages it was asked for, read from its request log.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::bench {

class TestDataService {
  public:
    // fixture: the page fixture's path; the service's port is read from its first line.
    TestDataService(const char* fixture, bool tls) {
        char name[] = "/tmp/weblink_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        folder_ = name;
        int out[2];
        if (::pipe(out) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            if (tls)
                ::execlp("python3", "python3", QUORIN_WEBLINK_DIR "/server.py", "--dir",
                         folder_.c_str(), "--tls", "--fixture", fixture, nullptr);
            else
                ::execlp("python3", "python3", QUORIN_WEBLINK_DIR "/server.py", "--dir",
                         folder_.c_str(), "--fixture", fixture, nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* from = ::fdopen(out[0], "r");
        char line[64] = {};
        if (std::fgets(line, sizeof line, from) == nullptr) std::abort();
        std::fclose(from);
        port_ = std::string(line + 5);
        while (!port_.empty() && (port_.back() == '\n' || port_.back() == '\r'))
            port_.pop_back();
    }
    ~TestDataService() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TestDataService(const TestDataService&) = delete;
    TestDataService& operator=(const TestDataService&) = delete;

    const std::string& port() const { return port_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The receive pages asked for so far, each once in the order first asked.
    std::vector<std::string> ReceivePaths() const {
        std::ifstream log(folder_ / "requests.log");
        std::vector<std::string> found;
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            std::string method, path;
            words >> method >> path;
            if (path.find("/receive.asp") != std::string::npos &&
                std::find(found.begin(), found.end(), path) == found.end())
                found.push_back(path);
        }
        return found;
    }

  private:
    pid_t pid_ = -1;
    std::string port_;
    std::filesystem::path folder_;
};

}  // namespace quorin::bench
