// The transfer loops. Every count the engine sends back is checked against the block asked.
#include "frontend/session/server_transfer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/profile/file_replace.h"
#include "platform/profile/private_folder.h"

namespace quorin::frontend {

namespace {

// An engine file opened by the stub, closed once.
class ServerFile {
  public:
    // The stub reports success twice, in its result code and in the status it fills in. Either one
    // non-zero leaves the file unopened, and its id must then not be used.
    ServerFile(SrvHandle** handle, const std::string& name, bool for_writing) : handle_(handle) {
        std::int16_t status = 0;
        const SrvResultCode r =
            SrvFileOpen(handle, name.c_str(), for_writing ? 1 : 0, &id_, &status);
        open_ = r == 0 && status == 0;
    }
    ~ServerFile() { Close(); }
    ServerFile(const ServerFile&) = delete;
    ServerFile& operator=(const ServerFile&) = delete;
    bool open() const { return open_; }
    std::int32_t id() const { return id_; }
    // The flag is cleared before the request goes out, so a close that failed is not sent again by
    // the destructor. A file that is not open closes as true, which is why callers learn of a
    // failed open from open().
    bool Close() {
        if (!open_) return true;
        open_ = false;
        std::int16_t status = 0;
        return SrvFileClose(handle_, id_, &status) == 0 && status == 0;
    }

  private:
    SrvHandle** handle_;
    std::int32_t id_ = 0;
    bool open_ = false;
};

// Reads one block: its bytes, or false when the read failed.
bool ReadBlock(SrvHandle** handle, const ServerFile& file, std::vector<char>& block) {
    block.assign(TransferBlockSize, '\0');
    std::int16_t count = 0;
    std::int16_t status = 0;
    // The range is checked before the count becomes a size: a negative count would turn into a
    // huge resize, and one above 1024 would claim bytes the buffer never held.
    if (SrvFileRead(handle, file.id(), TransferBlockSize, block.data(), &count, &status) != 0 ||
        status != 0 || count < 0 || count > TransferBlockSize)
        return false;
    block.resize(static_cast<std::size_t>(count));
    return true;
}

bool WriteBlock(SrvHandle** handle, const ServerFile& file, const std::string& bytes) {
    std::int16_t written = 0;
    std::int16_t status = 0;
    // The narrowing to 16 bits holds because WriteServerFile cuts blocks of at most 1024 bytes. A
    // short write counts as a failure; the rest is not sent again.
    return SrvFileWrite(handle, file.id(), static_cast<std::int16_t>(bytes.size()), bytes.data(),
                        &written, &status) == 0 &&
           status == 0 && written == static_cast<std::int16_t>(bytes.size());
}

std::string FromEngine(const std::vector<char>& block, const transfer_settings_type& settings) {
    std::string text(block.begin(), block.end());
    if (!settings.text_mode || !settings.unix_engine) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Reads the engine file block by block into `sink`; a block shorter than asked is the last.
bool ReadLoop(SrvHandle** handle, const std::string& server_name,
              const transfer_settings_type& settings,
              const std::function<bool(const std::string&)>& sink) {
    ServerFile file(handle, server_name, false);
    if (!file.open()) return false;
    std::vector<char> block;
    std::int64_t moved = 0;
    while (true) {
        if (!ReadBlock(handle, file, block)) return false;
        if (!sink(FromEngine(block, settings))) return false;
        // Progress counts the engine's bytes, before FromEngine adds any CR, so for converted text
        // it is less than what the sink received.
        moved += static_cast<std::int64_t>(block.size());
        if (settings.progress) settings.progress(moved);
        // A file of exactly 2048 bytes takes three reads: two full blocks, then an empty one that
        // reaches the sink as empty text and ends the loop.
        if (block.size() < static_cast<std::size_t>(TransferBlockSize)) break;
    }
    return file.Close();
}

}  // namespace

int DownloadFile(SrvHandle** handle, const std::string& server_name, const std::string& client_path,
                 const transfer_settings_type& settings) {
    // The copy grows beside the client file and replaces it only when complete.
    platform::FileReplacement file(client_path);
    if (!file.IsOpen()) return TransferFailed;
    const bool ok = ReadLoop(handle, server_name, settings,
                             [&file](const std::string& bytes) { return file.WriteAll(bytes); });
    // Commit runs only after the whole file was read, written and closed on the engine's side; any
    // earlier failure skips it.
    return ok && file.Commit() ? 0 : TransferFailed;
}

int ReadServerFile(SrvHandle** handle, const std::string& server_name, std::string& contents,
                   const transfer_settings_type& settings) {
    // The text gathers in a local string, so the caller's contents stay as they were when a later
    // block fails.
    std::string text;
    const bool ok = ReadLoop(handle, server_name, settings, [&text](const std::string& bytes) {
        text += bytes;
        return true;
    });
    if (!ok) return TransferFailed;
    contents = std::move(text);
    return 0;
}

int WriteServerFile(SrvHandle** handle, const std::string& server_name,
                    const std::string& contents) {
    ServerFile file(handle, server_name, true);
    bool ok = file.open();
    // 2500 bytes go out as blocks of 1024, 1024 and 452. Empty contents send no block at all: the
    // file is just opened for writing and closed.
    for (std::size_t at = 0; ok && at < contents.size(); at += TransferBlockSize)
        ok = WriteBlock(handle, file, contents.substr(at, TransferBlockSize));
    // The close is asked for even after a failed block, and its own failure fails the whole write.
    if (!file.Close()) ok = false;
    return ok ? 0 : TransferFailed;
}

}  // namespace quorin::frontend
