// The light object's web tests: a test data service on 127.0.0.1 (tests/weblink/server.py
// serving the pages of tests/weblink/lite_fixture.py), stopped by its process id when the
// object ends, and a configuration folder of the test's own for ZOLTLITE.INI.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/spawned_service.h"

namespace lite::test {

namespace fs = std::filesystem;

class WebTestService : public quorin::test::SpawnedService {
  public:
    WebTestService(const fs::path& folder, std::vector<std::string> options)
        : SpawnedService(QUORIN_WEBLINK_PYTHON, Arguments(folder, std::move(options))),
          folder_(folder) {}

    fs::path ca() const { return folder_ / "ca.pem"; }
    // The request lines the service saw, each with its verdict on the credentials.
    std::vector<std::string> requests() const { return LogLines(folder_ / "requests.log"); }
    // The request lines, each with the Accept header the client sent ("accept=-" without one).
    std::vector<std::string> accepts() const { return LogLines(folder_ / "headers.log"); }

  private:
    static std::vector<std::string> Arguments(const fs::path& folder,
                                              std::vector<std::string> options) {
        fs::create_directories(folder);
        std::vector<std::string> args = {QUORIN_WEBLINK_SERVER, "--dir", folder.string(),
                                         "--fixture", QUORIN_LITE_WEB_FIXTURE};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    fs::path folder_;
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
