// Test-only: what the pipe, process and break tests share: a temporary folder, and reading
// the report file of the ipc_child program once it has written "done".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifndef QUORIN_IPC_CHILD
#error "QUORIN_IPC_CHILD must name the ipc_child test program"
#endif

namespace quorin::portlib::testing {

inline const char* const ChildProgram = QUORIN_IPC_CHILD;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorin-ipc-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's text once it holds the line (generous bound: 20 s); what it holds otherwise.
inline std::string WaitForLine(const std::string& path, const std::string& line = "done") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = FileText(path);
        if (text.find(line + "\n") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

}  // namespace quorin::portlib::testing
