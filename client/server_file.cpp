// Chunked copies between client files and engine files over the stub's file requests.
#include "client/server_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "platform/profile/file_replace.h"

namespace quorin::client {

namespace {

// Returns false in every case, so a caller can report and leave in one statement; a null `error`
// drops the reason.
bool Fail(std::string* error, std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
}

// An engine file open through the stub, closed when it goes.
class engine_file_type {
  public:
    // Counts as open only when both the call's result and the status it fills in are zero; `id_`
    // is meaningful only then.
    engine_file_type(SrvHandle** handle, const std::string& path, bool for_writing)
        : handle_(handle) {
        std::int16_t status = 0;
        const SrvResultCode result =
            SrvFileOpen(handle, path.c_str(), for_writing ? 1 : 0, &id_, &status);
        open_ = result == 0 && status == 0;
    }
    // Runs on every return path of the copies below, so none of them closes the engine's file
    // itself. A failed open leaves nothing to close.
    ~engine_file_type() {
        if (!open_) return;
        std::int16_t status = 0;
        SrvFileClose(handle_, id_, &status);
    }
    // A copy would close the same id a second time.
    engine_file_type(const engine_file_type&) = delete;
    engine_file_type& operator=(const engine_file_type&) = delete;
    bool open() const { return open_; }
    std::int32_t id() const { return id_; }

  private:
    // Borrowed from the caller: the session has to outlive this object, whose destructor still
    // sends a request through it.
    SrvHandle** handle_;
    std::int32_t id_ = 0;
    bool open_ = false;
};

// A descriptor closed when it goes.
struct descriptor_type {
    // Negative means nothing was opened, which is also what a failed ::open stores here.
    int fd = -1;
    ~descriptor_type() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool FetchServerFile(SrvHandle** handle, const std::string& engine_file,
                     const std::string& client_file, const server_file_options& options,
                     std::string* error) {
    if (client_file.empty() || engine_file.empty()) return Fail(error, "no file named");
    // The request carries its length in 16 signed bits, so 40000 is cut to 32767. The lower bound
    // keeps the loop finite: with a chunk of 0, a count of 0 would never be below it.
    const int chunk = std::clamp(options.read_chunk, 1, 32767);
    engine_file_type source(handle, engine_file, false);
    if (!source.open()) return Fail(error, "cannot open the engine's file " + engine_file);

    // Written beside the target, renamed over it once complete.
    quorin::platform::FileReplacement out(client_file);
    if (!out.IsOpen())
        return Fail(error, "cannot create " + client_file + ": " + std::strerror(out.Error()));

    // The worst case is a chunk of nothing but LF: 1024 bytes then grow to 2048.
    std::vector<char> buffer(static_cast<std::size_t>(chunk) * 2);
    bool ok = true;
    std::string why;
    for (;;) {
        std::int16_t count = 0, status = 0;
        const SrvResultCode result = SrvFileRead(
            handle, source.id(), static_cast<std::int16_t>(chunk), buffer.data(), &count, &status);
        // The count is checked against the chunk before it serves as a length into the buffer.
        if (result != 0 || status != 0 || count < 0 || count > chunk) {
            ok = false;
            why = "reading " + engine_file + " failed";
            break;
        }
        std::size_t n = static_cast<std::size_t>(count);
        if (options.convert_line_ends) {
            // Expanded in place from the end: the buffer holds twice a chunk.
            const std::size_t lfs =
                static_cast<std::size_t>(std::count(buffer.begin(), buffer.begin() + count, '\n'));
            // For "a\nb", n is 3 and lfs 1, so `to` starts at 4: b moves to index 3, LF to 2, CR
            // goes to 1 and a stays at 0. `to` never drops below `from`, so no unread byte is
            // overwritten.
            std::size_t to = n + lfs;
            for (std::size_t from = n; from-- > 0;) {
                buffer[--to] = buffer[from];
                if (buffer[from] == '\n') buffer[--to] = '\r';
            }
            n += lfs;
        }
        if (!out.WriteAll(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), n))) {
            ok = false;
            why = "writing " + client_file + " failed: " + std::strerror(out.Error());
            break;
        }
        // Tests the engine's count, not `n`, which the conversion may have enlarged. A file of
        // 2048 bytes read by 1024 takes a third read, which returns 0 and ends the loop.
        if (count < chunk) break;
    }
    if (ok && !out.Commit()) {
        ok = false;
        why = "writing " + client_file + " failed: " + std::strerror(out.Error());
    }
    if (!ok) return Fail(error, why);
    return true;
}

bool SendServerFile(SrvHandle** handle, const std::string& client_file,
                    const std::string& engine_file, const server_file_options& options,
                    std::string* error) {
    if (client_file.empty() || engine_file.empty()) return Fail(error, "no file named");
    const int chunk = std::clamp(options.write_chunk, 1, 32767);
    std::int16_t status = 0;
    SrvFileErase(handle, engine_file.c_str(), &status);
    engine_file_type target(handle, engine_file, true);
    descriptor_type in;
    in.fd = ::open(client_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (!target.open()) return Fail(error, "cannot open the engine's file " + engine_file);
    if (in.fd < 0) return Fail(error, "cannot open " + client_file + ": " + std::strerror(errno));

    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    for (;;) {
        std::size_t got = 0;
        // ::read may return less than asked before the end of the file, so the buffer is filled up
        // first; a short buffer then means the end and nothing else.
        while (got < buffer.size()) {
            const ssize_t n = ::read(in.fd, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail(error, "reading " + client_file + " failed");
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Kept from before the CRs go, because the end test below needs the bytes read: a full
        // 2048 with 40 CRs sends 2008 and must not pass for the last chunk.
        const std::size_t read = got;
        if (options.convert_line_ends)
            got = static_cast<std::size_t>(
                std::remove(buffer.begin(), buffer.begin() + static_cast<long>(got), '\r') -
                buffer.begin());
        // Nothing is sent for an empty read or a chunk that held only CRs.
        if (got > 0) {
            std::int16_t written = 0;
            const SrvResultCode result =
                SrvFileWrite(handle, target.id(), static_cast<std::int16_t>(got), buffer.data(),
                             &written, &status);
            // A partial write counts as a failure; the rest is not sent again.
            if (result != 0 || status != 0 || written != static_cast<std::int16_t>(got))
                return Fail(error, "writing " + engine_file + " failed");
        }
        if (read < buffer.size()) break;
    }
    return true;
}

}  // namespace quorin::client
