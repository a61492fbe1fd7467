// The large output viewer's line window: at most 500 consecutive lines of the last command's
// output file are kept, and a page is shown from them; paging far enough loads the window
// anew around the page. And mail of grid cells through the desktop's mail program.
#pragma once

#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace quorin::modeldrv {

inline constexpr int LineWindowSize = 500;

class output_line_window {
  public:
    // `line_count` as the command executor counted the file's lines.
    output_line_window(std::string path, int line_count);
    // Loads the window from line `start` (1-based); false after a file error.
    bool Load(int start);
    // The page of `page` lines from line `value`, after the window follows it; false after a
    // file error.
    bool Scroll(int value, int page, std::string& text);
    int first() const { return first_; }
    int last() const { return last_; }
    int line_count() const { return line_count_; }
    // The scroll bar's largest value for a page of `page` lines.
    int ScrollMaximum(int page) const;
    // Closes the file (for a copy of it) and opens it again read on to the last kept line.
    void Close();
    bool Reopen();

  private:
    bool Open();
    std::string ReadLine();
    void Skip(int lines);

    std::string path_;
    int line_count_ = 0;
    int first_ = 0;  // 0: nothing kept
    int last_ = 0;
    int next_ = 1;  // the line the open file reads next
    std::deque<std::string> lines_;
    std::ifstream file_;
};

// ---- mail

inline constexpr const char* MailSubject = "QUORIN Model Driver Data";
inline constexpr const char* MailProgram = "xdg-email";
// The text of a mail result code.
std::string MapiErrorText(int code);
// The mail program's argument vector for a note text.
std::vector<std::string> MailArguments(const std::string& note);
// The mail result of the mail program's exit status: 0 sent, else a failure.
int MailResultOf(int exit_status);
// Whether the mail program is on the PATH.
bool CheckMailAvailable();

}  // namespace quorin::modeldrv
