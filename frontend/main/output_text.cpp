// Output window cutting, the viewer's line window and the last-output readings.
#include "frontend/main/output_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frontend/session/text_routines.h"

namespace quorin::frontend {

// Cuts the text an output window keeps and pages through a large text file up to 500 lines at a
// time, with three file readers beside them. A scroll goes from Scroll to Load, which reuses
// cached lines and fetches the rest through SeekToLine and ReadNext; SeekToLine opens the file
// when it is not open, and Open has Index note where the lines start. The members first_, last_
// and cache_ describe one window and change together, while next_line_ follows the position of
// in_. The readers share no state with the class.
std::string AppendOutputText(const std::string& window, const std::string& text) {
    const std::size_t n = text.size();
    const std::size_t m = window.size();
    if (n + m < OutputWindowLimit) return window + text;
    if (m >= OutputWindowDrop) return window.substr(OutputWindowDrop) + text;
    // Here m is below 12,000, so all the old text goes and the rest of the cut comes off the front
    // of the new text. With m = 5,000 and n = 20,000 the start is 20,000 - 13,000 = 7,000.
    return text.substr(n - (n + m - OutputWindowDrop));
}

// ---- the viewer's line window

LineWindow::LineWindow(std::string path, int line_count)
    : path_(std::move(path)), line_count_(line_count) {}

bool LineWindow::Open() {
    in_.close();
    in_.clear();
    in_.open(path_, std::ios::binary);
    ++opens_;
    if (!in_) {
        open_ = false;
        error_ = "File not found: " + path_ + " (" + std::strerror(errno) + ")";
        return false;
    }
    open_ = true;
    next_line_ = 1;
    if (starts_.empty()) starts_.push_back(0);
    Index();
    return true;
}

void LineWindow::Index() {
    if (indexed_) return;
    indexed_ = true;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    starts_.assign(1, 0);
    std::vector<char> buffer(1 << 20);
    std::uint64_t base = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        const char* end = buffer.data() + got;
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(
                  std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr;
             ++p)
            starts_.push_back(base + static_cast<std::uint64_t>(p - buffer.data()) + 1);
        base += static_cast<std::uint64_t>(got);
    }
}

void LineWindow::Close() {
    in_.close();
    open_ = false;
}

bool LineWindow::ReadNext(std::string& line) {
    line.clear();
    if (!std::getline(in_, line)) {
        // Input past the end: the line is empty and the reading goes on.
        in_.clear(std::ios::eofbit);
        line.clear();
        // Counting a line that is not there lets SeekToLine's loop reach a line number beyond the
        // file's end.
        ++next_line_;
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lines_read_;
    ++next_line_;
    // The last line without an end leaves nothing after it to find.
    if (in_.eof()) return true;
    const auto here = static_cast<std::uint64_t>(in_.tellg());
    // Extends starts_ only when the line just read was the last one with a known start, so reading
    // a line again adds no duplicate.
    if (static_cast<std::size_t>(next_line_ - 1) == starts_.size()) starts_.push_back(here);
    return true;
}

bool LineWindow::SeekToLine(int line) {
    if (!open_ && !Open()) return false;
    if (line == next_line_) return true;
    // A line whose start is known is reached directly; the file is the same from its start.
    const int known = std::min<int>(line, static_cast<int>(starts_.size()));
    // The end-of-file and failure flags of earlier reads must go first, since seekg does nothing
    // on a failed stream.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(starts_[static_cast<std::size_t>(known - 1)]));
    if (!in_) {
        error_ = "Device I/O error reading " + path_;
        return false;
    }
    next_line_ = known;
    std::string skipped;
    while (next_line_ < line)
        if (!ReadNext(skipped) && in_.bad()) return false;
    return true;
}

bool LineWindow::Load(int first) {
    if (first > line_count_) return true;
    if (first < 1) first = 1;
    const int last = std::min(first + CacheLines - 1, line_count_);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(last - first + 1));
    // A closed file never counts as overlapping, so after Close the whole window is read afresh.
    const bool overlap = open_ && !cache_.empty() && first <= last_ && last >= first_;
    int from = first;
    if (overlap) {
        // Lines already held stay; only the missing ones are read.
        for (int l = first; l < first_ && l <= last; ++l)
            lines.emplace_back();
        for (int l = std::max(first, first_); l <= std::min(last, last_); ++l)
            lines.push_back(cache_[static_cast<std::size_t>(l - first_)]);
        from = last_ + 1;
        if (first < first_) {
            // Moving backward: read the lines before the cached ones.
            if (!SeekToLine(first)) return false;
            for (int l = first; l < first_ && l <= last; ++l) {
                std::string line;
                ReadNext(line);
                lines[static_cast<std::size_t>(l - first)] = std::move(line);
            }
        }
    } else if (!SeekToLine(first)) {
        return false;
    }
    if (from <= last) {
        if (!SeekToLine(from)) return false;
        for (int l = from; l <= last; ++l) {
            std::string line;
            ReadNext(line);
            if (in_.bad()) {
                error_ = "Device I/O error reading " + path_;
                return false;
            }
            lines.push_back(std::move(line));
        }
    }
    // The new window is built beside the old one and replaces it only here, so an earlier return
    // leaves the cache and its bounds matching.
    cache_ = std::move(lines);
    first_ = first;
    last_ = last;
    return true;
}

std::string LineWindow::CachedLine(int line) const {
    if (cache_.empty() || line < first_ || line > last_) return "";
    return cache_[static_cast<std::size_t>(line - first_)];
}

int LineWindow::ScrollMax(int visible) const {
    // The highest value puts the last line at the foot of the page: 300 lines with 20 visible give
    // 281.
    const int max = line_count_ - visible + 1;
    if (max > 32000) return -1;
    return std::max(max, 1);
}

bool LineWindow::Scroll(int value, int visible, std::string& page) {
    page.clear();
    if (value > 32000) return true;
    bool ok = true;
    if (value + visible - 1 > last_) {
        const int from = line_count_ < value + 374 ? line_count_ - CacheLines : value - 125;
        ok = Load(std::max(from, 1));
    } else if (value < first_) {
        // Moving back leaves 250 lines before the value, so further small steps up need no
        // reading: 900 loads 650 to 1149.
        ok = Load(value <= 250 ? 1 : value - 250);
    }
    for (int l = value; l <= value + visible - 1 && l <= last_; ++l) {
        if (l < first_) continue;
        if (l > value) page += "\r\n";
        page += CachedLine(l);
    }
    return ok;
}

bool LineWindow::Reopen() {
    if (!Open()) return false;
    return last_ < 1 || SeekToLine(last_ + 1);
}

// ---- readings of the last-output file

bool ReadFileHead(const std::string& path, std::string& head) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    head.clear();
    std::string line;
    for (int i = 0; i < 10 && std::getline(in, line); ++i) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (i > 0) head += "\r\n";
        head += line;
    }
    return !in.bad();
}

bool ReadAllLines(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\r\n";
    }
    return !in.bad();
}

bool ReadLastOutputFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    if (path.empty()) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) return !in.bad();
    std::string next;
    // The size is tested before a line is added, so the text can pass 30,000 by the length of one
    // line. A file of one line gives an empty text.
    while (text.size() <= 30000 && std::getline(in, next)) {
        // A line is taken once the next read was tried: the file's last line stays out.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += Trim(line) + "\r\n";
        line = std::move(next);
    }
    if (in.bad()) {
        error = "Device I/O error";
        return false;
    }
    return true;
}

}  // namespace quorin::frontend
