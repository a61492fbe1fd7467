// Replacing a user's file whole: the new content goes to a temporary file beside it, renamed
// over the old name once complete (the name's link, if it is one, is replaced, never written
// through); a failure leaves the old file as it was and nothing behind.
#pragma once

#include <string>

namespace quorin::invoke {

class FileReplacement {
  public:
    explicit FileReplacement(std::string target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file's descriptor; -1 when it could not be made.
    int fd() const { return fd_; }
    // The temporary file's name, for writers that open it by name themselves.
    const std::string& temp_path() const { return temp_; }
    // Closes the temporary file and renames it over the target; false when either fails.
    bool Commit();

  private:
    std::string target_, temp_;
    int fd_ = -1;
};

bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace quorin::invoke
