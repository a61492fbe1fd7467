// The large output viewer's line window and grid mail (large_output.h).

#include "modeldrv/core/large_output.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quorin::modeldrv {

output_line_window::output_line_window(std::string path, int line_count)
    : path_(std::move(path)), line_count_(std::max(0, line_count)) {}

// Clearing drops the end-of-file or failure state left by earlier reads, and `next_` returns to 1
// to match the start of the file.
bool output_line_window::Open() {
    file_.close();
    file_.clear();
    file_.open(path_, std::ios::binary);
    next_ = 1;
    return file_.is_open();
}

std::string output_line_window::ReadLine() {
    std::string line;
    // Reading past the end gives an empty line.
    if (file_.is_open() && std::getline(file_, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    } else {
        line.clear();
    }
    // Counted even past the end, so line numbers stay in step and the caller gets as many entries
    // as it asked for.
    ++next_;
    return line;
}

void output_line_window::Skip(int lines) {
    for (int k = 0; k < lines; ++k)
        ReadLine();
}

bool output_line_window::Load(int start) {
    // A start outside the file leaves the window alone and is no error.
    if (start > line_count_ || start < 1) return true;
    const int window_end = std::min(start + LineWindowSize - 1, std::max(line_count_, 1));
    if (first_ == 0 || start + LineWindowSize <= first_) {
        if (!Open()) return false;
        lines_.clear();
        Skip(start - 1);
        for (int k = start; k <= window_end; ++k)
            lines_.push_back(ReadLine());
    } else if (start > first_ && start < first_ + LineWindowSize) {
        // Moving from 1..500 to start 355 drops 354 lines, keeps 355..500 and reads 501..854.
        const int drop = start - first_;
        for (int k = 0; k < drop && !lines_.empty(); ++k)
            lines_.pop_front();
        Skip(last_ + 1 - next_);
        for (int k = last_ + 1; k <= window_end; ++k)
            lines_.push_back(ReadLine());
    } else if (start >= first_ + LineWindowSize) {
        lines_.clear();
        Skip(start - next_);
        for (int k = start; k <= window_end; ++k)
            lines_.push_back(ReadLine());
    } else if (start < first_) {
        // Moving from 1354..1853 up to start 1103 keeps 1103 + 500 - 1354 = 249 lines, 1354..1602,
        // and reads the 251 before them.
        const int keep = start + LineWindowSize - first_;
        while (static_cast<int>(lines_.size()) > keep)
            lines_.pop_back();
        if (!Open()) return false;
        Skip(start - 1);
        std::vector<std::string> front;
        for (int k = start; k < first_; ++k)
            front.push_back(ReadLine());
        lines_.insert(lines_.begin(), front.begin(), front.end());
        // The file reads on after the kept lines.
        Skip(first_ + static_cast<int>(lines_.size()) - static_cast<int>(front.size()) - next_);
    } else {
        return true;  // the window already starts here
    }
    first_ = start;
    last_ = first_ + static_cast<int>(lines_.size()) - 1;
    return true;
}

int output_line_window::ScrollMaximum(int page) const {
    return line_count_ < page ? 1 : line_count_ - page + 1;
}

bool output_line_window::Scroll(int value, int page, std::string& text) {
    if (value + page - 1 > last_) {
        // Near the end the window ends at the last line: a window from line count - 500 would
        // hold every line but the last, which the last page then could never show.
        const int start = value + LineWindowSize - 126 > line_count_
                              ? line_count_ - LineWindowSize + 1
                              : value - 125;
        if (!Load(std::max(1, start))) return false;
    } else if (value < first_) {
        // Going up leaves 250 lines above the page, so further steps up need no reopening for a
        // while.
        if (!Load(value <= 250 ? 1 : value - 250)) return false;
    }
    text.clear();
    for (int line = value; line < value + page && line <= line_count_; ++line) {
        if (line > value) text += "\r\n";
        const int at = line - first_;
        if (at >= 0 && at < static_cast<int>(lines_.size()))
            text += lines_[static_cast<std::size_t>(at)];
    }
    return true;
}

void output_line_window::Close() {
    file_.close();
}

bool output_line_window::Reopen() {
    if (first_ == 0) return true;
    if (!Open()) return false;
    // Puts the stream back at `last_` + 1. After Close this must run before a forward move, which
    // reads the stream without opening it.
    Skip(last_);
    return true;
}

// ---- mail

std::string MapiErrorText(int code) {
    // Codes without an entry, 2 among them, get the general text; MailResultOf returns 2 for that
    // reason.
    static constexpr std::array<std::pair<int, const char*>, 24> texts = {{
        {1, "The operation was cancelled by the user"},
        {3, "Login failure"},
        {4, "Disk Full"},
        {5, "Insufficient memory to complete operation"},
        {6, "Access denied"},
        {8, "Too many sessions"},
        {9, "Too many files"},
        {10, "Too many recipients"},
        {11, "Attachment not found"},
        {12, "Attachment open failure"},
        {13, "Attachment write failure"},
        {14, "Some names could not be matched to names in the address list"},
        {15, "Bad recipient type"},
        {16, "No messages"},
        {17, "Invalid message"},
        {18, "Text too large"},
        {19, "Invalid session"},
        {20, "Type not supported"},
        {21,
         "Some names could not be matched to a name in the address list. Please refine the "
         "currently selected name in the list"},
        {22, "Message is in use by another process"},
        {23, "Network Failure"},
        {24, "Invalid Edit Fields"},
        {25, "Invalid Recips"},
        {26, "MAPI: Not Supported"},
    }};
    for (const auto& [number, text] : texts)
        if (number == code) return text;
    return "MAPI failure";
}

std::vector<std::string> MailArguments(const std::string& note) {
    // The note is one argument of its own, so blanks and tabs in it need no quoting.
    return {MailProgram, "--subject", MailSubject, "--body", note};
}

int MailResultOf(int exit_status) {
    // Any failure of the mail program is the general failure.
    return exit_status == 0 ? 0 : 2;
}

bool CheckMailAvailable() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry in PATH means the current folder: "/usr/bin::/bin" tries "./xdg-email"
        // second.
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate += '/';
        candidate += MailProgram;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace quorin::modeldrv
