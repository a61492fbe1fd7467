// Replacing a file whole: the new bytes are written to a temporary file beside it and renamed
// over it only once they are all on disk, so a reader never sees half a file, a failure leaves
// the old file as it was, and a power cut leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorin::platform {

// Owns the temporary file beside its target until Commit renames it over the target; never
// touches the target before then. The temporary file is closed on exec, so a child process is
// given it only on purpose. The new file keeps the replaced file's modes; a new one gets what
// any new file would (the umask's).
class FileReplacement {
  public:
    explicit FileReplacement(std::string target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Whether the temporary file could be made; Error() says why not.
    bool IsOpen() const { return fd_ >= 0; }
    // The temporary file's descriptor, -1 when it could not be made or was given away.
    int Fd() const { return fd_; }
    // The errno of the step that failed, 0 while none has.
    int Error() const { return error_; }
    const std::string& TempPath() const { return temp_; }

    // Writes all bytes at the current position; false (Error() set) on a short write.
    bool WriteAll(std::span<const std::uint8_t> bytes);
    bool WriteAll(std::string_view text);
    // Gives the descriptor to a library that closes it itself (fclose, TIFFClose); Commit then
    // reopens the temporary file to put it on disk.
    int ReleaseFd();
    // Puts the temporary file on disk, closes it and renames it over the target; false
    // (Error() set) when any step fails, the temporary file then being removed.
    bool Commit();

  private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    bool released_ = false;
    bool committed_ = false;
};

// Replaces path with bytes in one go.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes);
// The same, 0 on success or the errno of the step that failed.
int ReplaceFileWholeError(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quorin::platform
