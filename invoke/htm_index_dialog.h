// The HTMINDEX client command's dialog, frmHtmIndex: the user edits the outline of an index
// file as plain text, sets the build options (kept in the same file as a block of "!HTML"
// option lines), and builds the pages with QuorinHtmIndex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invoke/html_index.h"

namespace quorin::invoke {

inline constexpr const char* kHtmIndexForm = "frmHtmIndex";
inline constexpr int kHtmIndexHelp = 22400;
inline constexpr const char* kOptionMarker = "!HTML QUORIN HTML Index Dialog ** DO NOT EDIT **";
inline constexpr const char* kAlignmentMark = " ! ** ALIGNMENT ERROR **";
inline constexpr std::size_t kMostIndentLevels = 128;

// The whole number of the text; `fallback` when it is none or lies outside lowest..highest.
int GetInt(std::string_view text, int fallback, int lowest, int highest);

// The options of a new index: a builder's defaults with the target folder given.
QuorinHtmIndex NewIndexOptions(const std::string& work_folder);
// An option line ("!HTML key=value") read into the options; an unknown key changes nothing.
void ApplyOptionLine(std::string_view line, QuorinHtmIndex& options);
// The option block written after the outline, marker lines first and last.
std::vector<std::string> OptionBlock(const QuorinHtmIndex& options);

// The indentation levels of an opened outline: each line is kept, a line indented between
// two levels in use marked with kAlignmentMark; a line of ";" alone shows as an empty line.
class AlignmentCheck {
  public:
    std::string Check(const std::string& line);
    bool errors() const { return errors_; }

  private:
    std::vector<int> levels_;
    bool errors_ = false;
};

// The lines of an index file for the dialog's text and options: alignment marks removed,
// trailing blank and comment-only lines dropped, blank lines inside the outline made ";"
// placeholders at the indentation of the line below, then an empty line and the option block.
std::vector<std::string> IndexFileLines(const std::string& text, const QuorinHtmIndex& options);

// Reads an index file (its first 1024 lines): the option lines into `options` (after the
// defaults of a new index), the other lines, checked, into `text` (each ended by CR LF).
// False when the file cannot be read.
bool ReadIndexFile(const std::string& name, const std::string& work_folder, std::string& text,
                   QuorinHtmIndex& options, bool& alignment_errors);

enum class IndexSave { Saved, TooManyLines, Failed };
// Writes the index file whole, replacing the old one only when complete. More lines than an
// index file holds writes nothing.
IndexSave WriteIndexFile(const std::string& name, const std::string& text,
                         const QuorinHtmIndex& options);

// Shows the dialog modally until it is closed; false when it cannot be shown.
bool ShowHtmIndexDialog();

}  // namespace quorin::invoke
