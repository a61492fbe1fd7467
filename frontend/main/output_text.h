// The text arithmetic of the output window and the large output viewer, apart from their
// forms: how appended output is cut to what the window holds, the viewer's 500-line window
// over the last-output file (with the scroll rules that refill it), and the readings of that
// file that the File menu, Print Output and the transfer dialogs make. Owns the viewer's open
// file; the forms own the text they show.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quorin::frontend {

// The output window holds fewer than this many characters after an append, unless the new
// text alone is longer than what is kept.
inline constexpr std::size_t OutputWindowLimit = 24001;
inline constexpr std::size_t OutputWindowDrop = 12000;

// `window` with `text` appended, cut as the output window cuts it.
std::string AppendOutputText(const std::string& window, const std::string& text);

// The viewer's lines: at most CacheLines lines of the file at a time, lines first … last.
class LineWindow {
  public:
    static constexpr int CacheLines = 500;

    // `line_count` is the count the execute loop logged; the file may hold fewer lines.
    LineWindow(std::string path, int line_count);

    // The file's lines first … first + 499 (up to the line count) come into the cache; lines
    // already held stay. False when the file could not be read (Error() says why; the cache
    // keeps what it held).
    bool Load(int first);
    // Refills the cache as a scroll to value V needs, then the page V … V + visible - 1
    // joined by CR LF. A value above 32000 leaves everything as it was and gives "".
    bool Scroll(int value, int visible, std::string& page);
    // The scroll bar's maximum for a page of `visible` lines: -1 when it exceeds 32000.
    int ScrollMax(int visible) const;
    // Closes the file (a Save As copies it meanwhile); Reopen reads it again up to the last
    // cached line so that scrolling goes on where it was.
    void Close();
    bool Reopen();

    int first() const { return first_; }
    int last() const { return last_; }
    int line_count() const { return line_count_; }
    const std::string& Error() const { return error_; }
    // How often the file was opened, and how many lines were read from it.
    int opens() const { return opens_; }
    long long lines_read() const { return lines_read_; }
    std::string CachedLine(int line) const;

  private:
    bool Open();
    // Finds where every line starts, once, so that any page is reached by one seek.
    void Index();
    // Reads line n (the next one after those read): false at the end of the file.
    bool ReadNext(std::string& line);
    bool SeekToLine(int line);

    std::string path_;
    int line_count_;
    std::ifstream in_;
    bool open_ = false;
    int next_line_ = 1;  // the line the next read gives
    // Where each line starts, for every line reached so far (index 0 is line 1).
    std::vector<std::uint64_t> starts_;
    bool indexed_ = false;
    std::vector<std::string> cache_;
    int first_ = 0, last_ = 0;
    std::string error_;
    int opens_ = 0;
    long long lines_read_ = 0;
};

// The first ten lines of the file joined by CR LF; false when it cannot be read.
bool ReadFileHead(const std::string& path, std::string& head);
// Every line followed by CR LF; false when it cannot be read.
bool ReadAllLines(const std::string& path, std::string& text);
// The lines trimmed, each followed by CR LF, while the text holds at most 30000 characters;
// the file's last line is left out. False (with the reason) when it cannot be read.
bool ReadLastOutputFile(const std::string& path, std::string& text, std::string& error);

}  // namespace quorin::frontend
