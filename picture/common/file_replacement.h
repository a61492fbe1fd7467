// A file written beside its target and renamed over it, so that a failed write leaves the
// old file whole. Owns the temporary file until it is committed; never touches the target
// before then. Pictures are not forced to disk before the rename: they are made often and
// in bulk, and the rename alone keeps a reader from ever seeing half a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

class file_replacement {
  public:
    // Creates the temporary file beside target; ok() says whether it could, error() why.
    explicit file_replacement(std::string target);
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& temporary_path() const { return temporary_; }

    // Writes all bytes at the current position; false (error() set) on a short write.
    bool write_all(const std::uint8_t* bytes, std::size_t count);
    // Gives the descriptor to a library that closes it itself (fclose, TIFFClose).
    int release_fd();
    // Closes and renames over the target; false (error() set) when any step fails,
    // the temporary file then being removed.
    bool commit();

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool released_ = false;
    bool committed_ = false;
};

// Replaces target with bytes; 0 on success, else the errno of the failed step.
int replace_file(const std::string& target, const std::vector<std::uint8_t>& bytes);

}  // namespace picture
