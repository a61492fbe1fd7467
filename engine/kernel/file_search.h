// File search paths and file access: every file the engine opens, creates or erases goes
// through here. Turns a filename record into a path, finds a file along the search order,
// tests and opens files, and owns the table of open binary files (32-bit handles) and the
// result of the last checked file call. Reports nothing by key: callers decide.
//
// On Linux there are no drives (a drive letter is never found), '/' and '\' both separate
// folders, and an existing file or folder is found case-insensitively when its exact name is
// absent; new files get the name as typed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/engine_types.h"
#include "kernel/machine.h"

namespace quorin {

// Owns one open file descriptor.
class file_descriptor {
  public:
    file_descriptor() = default;
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(file_descriptor&& other) noexcept;
    file_descriptor& operator=(file_descriptor&& other) noexcept;
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();
    // Gives up ownership: the caller closes the descriptor.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

struct file_search_unit_type {
    // Result of the last checked call: 0, -1 (short transfer, not found, not created) or
    // the negative code of the platform call.
    std::int32_t FileResult = 0;
    // Bytes moved by the last checked transfer, or the size of the file opened last.
    std::int32_t FileCount = 0;
    // Open binary files: handle h is open_files[h - 1]; an empty entry is a free handle.
    std::vector<file_descriptor> open_files;
};
extern file_search_unit_type FileSearch;

inline constexpr std::int32_t NoFileHandle = 0;

// Starts the unit afresh: closes every open binary file and clears the results.
void InitDriveTable();

// --- Names and folders.

// drive ':' folder name '.' extension, with '/' as the only separator.
std::string FilenameToPath(const filename& name);
std::string GetEnvironment(const std::string& name);

// A test applied at each place of a search; true ends the search there.
using file_test = std::function<bool(filename&)>;

// Searches the places of the search order (only the named place when the record has a
// drive or folder). Found: the record holds the folder of the place found; otherwise it
// comes back as given.
bool TryFileOnPath(bool search, filename& name, std::string_view path_list, const file_test& test);

bool FindFile(filename& name, std::string_view path_list, bool search);
bool FindReadableFile(filename& name, bool search);
void FindWritableFile(filename& name, bool search, bool& failed, bool& found);
void CheckWritable(filename& name, bool search, bool& failed, bool& found);
// Settles where an output file goes: an open bank or an existing file along the path, else
// the place of a new file. When none is found and none can be created (failed and is_new), the
// caller shows where it looked: FileNotFoundPlaces of the name as given.
void LocateOutputFile(filename& name, std::string_view path_list, bool search, bool shared,
                      bool& is_new, bool& found, bool& failed);
std::int32_t EraseFile(const filename& name);

// The heading and the places of a file that could be neither found nor created, for the
// command to show.
std::vector<filename> FileNotFoundPlaces(const filename& name, bool search,
                                         std::string_view path_list, std::string& heading);

// --- Binary files. A handle is 0 when nothing was opened. Writing opens keep other
// writers out (an advisory lock); readers are never kept out, so the shared flag of the
// writing modes has nothing more to do here.

// Opens for reading, or for writing. For writing, only a file that does not exist yet is
// created (holding the single byte 'X', reported size 0): an existing file that cannot be
// opened is a failure and is never replaced.
void OpenBinaryFile(filename& name, std::string_view path_list, bool writable, bool shared,
                    bool search, std::int32_t& handle, std::int32_t& size, std::int32_t& result,
                    bool& failed);
void OpenDataFile(filename& name, bool writable, bool shared, std::int32_t& handle, bool& failed,
                  std::int32_t& size);
void OpenDataFileNoCreate(filename& name, bool writable, std::int32_t& handle, bool& failed);
void OpenExistingFile(filename& name, std::string_view path_list, std::int32_t& handle,
                      std::int32_t& result, bool& failed, std::int32_t& size);
// An existing file is erased first when asked, else the call fails with -1.
void CreateBinaryFile(filename& name, std::string_view path_list, bool erase_existing,
                      std::int32_t& handle, std::int32_t& result, bool& failed);
std::int32_t CloseBinaryFile(std::int32_t handle);
bool CommitFile(std::int32_t handle);

// One platform transfer: a platform failure gives its negative code and 0 bytes; fewer
// bytes than asked give -1 when strict, else 0.
void WriteBlock(std::int32_t handle, std::int32_t count, const void* buffer, bool strict,
                std::int32_t& result, std::int32_t& moved);
void ReadBlock(std::int32_t handle, std::int32_t count, void* buffer, bool strict,
               std::int32_t& result, std::int32_t& moved);
std::int32_t SeekFile(std::int32_t handle, std::int64_t offset);
// Records count from 1; record n starts at size * (n - 1).
void WriteRecordAt(std::int32_t handle, std::int32_t n, std::int32_t size, bool strict,
                   const void* buffer, std::int32_t& result, std::int32_t& moved);
void ReadRecordAt(std::int32_t handle, std::int32_t n, std::int32_t size, bool strict, void* buffer,
                  std::int32_t& result, std::int32_t& moved);

// The checked calls set FileResult and FileCount.
bool WriteRecordChecked(std::int32_t handle, std::int32_t n, std::uint16_t size,
                        const void* buffer);
bool ReadRecordChecked(std::int32_t handle, std::int32_t n, std::uint16_t size, void* buffer);
void WriteBytes(std::int32_t handle, std::uint16_t count, const void* buffer);
void ReadBytes(std::int32_t handle, std::uint16_t count, void* buffer);
void SeekFileChecked(std::int32_t handle, std::int64_t offset);
void CloseFileChecked(std::int32_t handle);
void EraseFileChecked(const filename& name);

// --- Text files, read and written a line at a time. Lines end with a line feed; a carriage
// return before it is dropped when reading.

struct text_file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A text file being read or written. An existing file that is rewritten gets a replacement
// written beside it, renamed over it when closed; a failed write leaves the old file whole.
// The replacement has no name until it is complete where the file system allows, so that a
// writer killed part-way leaves nothing behind.
struct text_file {
    text_file() = default;
    text_file(const text_file&) = delete;
    text_file& operator=(const text_file&) = delete;
    ~text_file();  // closes as CloseTextFile does

    std::unique_ptr<std::FILE, text_file_closer> stream;
    std::string path;       // the file's place
    std::string temp_path;  // the replacement being written, when there is one
    bool unnamed = false;   // the replacement is written without a name
    bool writing = false;
    bool failed = false;              // a write failed
    bool created = false;             // the file did not exist before this writer made it
    std::int64_t appended_from = -1;  // an appended file's size before: abandoned, it is cut back
};

std::int32_t ResetTextFile(text_file& file, filename& name, std::string_view path_list);
std::int32_t ReopenTextFile(text_file& file, filename& name, std::string_view path_list);
std::int32_t RewriteTextFile(text_file& file, filename& name, std::string_view path_list);
// Writes the file whole beside its place and renames it into place at close, whether a file
// is there or not, holding neither meanwhile: writers that close at once each leave one whole
// file, the last one's.
std::int32_t ReplaceTextFile(text_file& file, filename& name);
std::int32_t OpenTextOutput(bool append, text_file& file, filename& name,
                            std::string_view path_list);
std::int32_t WriteTextString(text_file& file, std::string_view text);
std::int32_t WriteTextChar(text_file& file, char c);
std::int32_t WriteTextLine(text_file& file, std::string_view text = {});
// 0, or -1 when a write failed or the replacement could not take the old file's place.
std::int32_t CloseTextFile(text_file& file);
// Gives up a file being written: a replacement is removed and the old file stays as it was;
// a file this writer created is removed. Reading files are simply closed.
void AbandonTextFile(text_file& file);
// The next line without its end; false at the end of the file.
bool ReadTextLine(text_file& file, std::string& line);

// The calls on the default path, setting FileResult.
void OpenTextRead(text_file& file, filename& name);
void ReopenTextRead(text_file& file, filename& name);
void OpenTextWrite(text_file& file, filename& name);

}  // namespace quorin
