#include "graph/renderer/file/gra_markup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace quorin::graph {
namespace {

constexpr std::size_t kLineMost = 254;

// Owns a descriptor for the time of one read.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

  private:
    int fd_;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string ReadMessageFile(const std::string& path) {
    // Opening without blocking keeps a FIFO with no writer from holding the reader; its kind
    // is then checked on the open descriptor, so the file checked is the file read.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return std::string(kBadMessageFile);
    struct stat about {};
    if (::fstat(file.Get(), &about) != 0 || !S_ISREG(about.st_mode) ||
        static_cast<unsigned long long>(about.st_size) > kMessageFileLimit)
        return std::string(kBadMessageFile);
    std::vector<char> bytes(kMessageFileLimit + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + have, bytes.size() - have);
        if (got < 0) return std::string(kBadMessageFile);
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    // It grew while it was read.
    if (have > kMessageFileLimit) return std::string(kBadMessageFile);

    std::string text;
    std::size_t at = 0;
    while (at < have) {
        // A line is read up to its line feed, at most kLineMost characters; a longer one goes
        // on as the next line.
        std::size_t end = at;
        while (end < have && bytes[end] != '\n' && end - at < kLineMost)
            ++end;
        if (!text.empty()) text += '\\';
        text.append(bytes.data() + at, end - at);
        at = end;
        if (at < have && bytes[at] == '\n') ++at;
    }
    return text;
}

std::string ConvertMarkup(std::string_view text) {
    std::string source;
    if (!text.empty() && text.front() == '!') {
        source = ReadMessageFile(std::string(text.substr(1)));
        text = source;
    }
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('\\', start);
        std::string_view line = text.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        bool sized = false;
        if (line.size() > 3 && line.substr(0, 2) == "(^" && IsDigit(line[2])) {
            std::size_t close = 2;
            double n = 0;
            while (close < line.size() && IsDigit(line[close]))
                n = n * 10 + (line[close++] - '0');
            if (close < line.size() && line[close] == ')') {
                char size[32];
                std::snprintf(size, sizeof size, "%.6g", n / 15.0);
                out += "<font size=";
                out += size;
                out += '>';
                line.remove_prefix(close + 1);
                sized = true;
            }
        }
        for (const char c : line) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                default:
                    out += c;
            }
        }
        if (sized) out += "</font>";
        if (bar == std::string_view::npos) break;
        out += "<br>";
        start = bar + 1;
    }
    return out;
}

}  // namespace quorin::graph
