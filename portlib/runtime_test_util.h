// Test helpers of the runtime's file, console and text units: a temporary folder that is
// removed afterwards, and standard input and output redirected to files for one test.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quorin::test {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "portlib-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path path_;
};

// Replaces descriptor `fd` by a file for the object's lifetime.
class RedirectedDescriptor {
  public:
    RedirectedDescriptor(int fd, const std::string& file, int flags) : fd_(fd) {
        saved_ = ::dup(fd);
        const int opened = ::open(file.c_str(), flags, 0600);
        ::dup2(opened, fd);
        ::close(opened);
    }
    ~RedirectedDescriptor() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    RedirectedDescriptor(const RedirectedDescriptor&) = delete;
    RedirectedDescriptor& operator=(const RedirectedDescriptor&) = delete;

  private:
    int fd_;
    int saved_;
};

// Standard input reads `text` until the object dies.
class StdinFrom {
  public:
    StdinFrom(const TempFolder& folder, const std::string& text)
        : redirect_(STDIN_FILENO, Prepare(folder, text), O_RDONLY) {}
    // Input read ahead into the stream's buffer must not reach the next test.
    ~StdinFrom() {
        __fpurge(stdin);
        std::clearerr(stdin);
    }

  private:
    static std::string Prepare(const TempFolder& folder, const std::string& text) {
        folder.Write("stdin.txt", text);
        __fpurge(stdin);
        std::clearerr(stdin);
        return folder.File("stdin.txt");
    }

    RedirectedDescriptor redirect_;
};

// Collects what goes to standard output until Text() is called.
class StdoutCapture {
  public:
    explicit StdoutCapture(const TempFolder& folder)
        : folder_(folder),
          redirect_(STDOUT_FILENO, Prepare(folder), O_WRONLY | O_CREAT | O_TRUNC) {}
    ~StdoutCapture() { std::fflush(stdout); }
    std::string Text() {
        std::fflush(stdout);
        return folder_.Read("stdout.txt");
    }

  private:
    static std::string Prepare(const TempFolder& folder) {
        std::fflush(stdout);  // earlier output belongs to the real standard output
        return folder.File("stdout.txt");
    }

    const TempFolder& folder_;
    RedirectedDescriptor redirect_;
};

}  // namespace quorin::test
