// What the web benchmarks share: the test data service (tests/weblink/server.py) started on
// loopback in a scratch folder of its own with a page fixture, over TLS when asked, and the
// receive pages it was asked for, read from its request log.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawned_service.h"

namespace quorin::bench {

// The scratch folder a service runs in, made before the service starts and removed after it
// stopped (a base of the service, so the order holds).
class ScratchFolder {
  public:
    ScratchFolder() {
        char name[] = "/tmp/weblink_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        folder_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

class TestDataService : public ScratchFolder, public quorin::test::SpawnedService {
  public:
    // fixture: the page fixture's path.
    TestDataService(const char* fixture, bool tls)
        : SpawnedService("/usr/bin/python3", Arguments(folder(), fixture, tls)) {
        if (port() == 0) std::abort();
    }

    // The receive pages asked for so far, each once in the order first asked.
    std::vector<std::string> ReceivePaths() const {
        std::vector<std::string> found;
        for (const std::string& line : LogLines(folder() / "requests.log")) {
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
    static std::vector<std::string> Arguments(const std::filesystem::path& folder,
                                              const char* fixture, bool tls) {
        std::vector<std::string> args = {QUORIN_WEBLINK_DIR "/server.py", "--dir", folder.string(),
                                         "--fixture", fixture};
        if (tls) args.push_back("--tls");
        return args;
    }
};

}  // namespace quorin::bench
