// The data of the HTML index: a text file held as numbered lines under a line limit, a text
// split at a one-character separator, the outline of an index file read from the indentation
// of its lines, and a keyed list of key=value lines kept in a file. Every operation that can
// fail answers false; none throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::invoke {

// The most lines a text file of the index holds.
inline constexpr std::int32_t kMostTextLines = 1024;

// A text file as lines 1..Count, at most Max of them. Lines end in CR LF when saved; a saved
// file replaces the old one only once it is complete.
class QuorinTextFile {
  public:
    std::string file_name;

    std::int32_t Max() const { return max_; }
    // Below 1 becomes 1, above 1024 becomes 1024.
    void SetMax(std::int32_t max);
    std::int32_t Dimension() const { return static_cast<std::int32_t>(lines_.size()); }
    // 0 or less removes every line place; else that many new empty ones.
    void SetDimension(std::int32_t dimension);
    std::int32_t Count() const { return count_; }
    void SetCount(std::int32_t count) { count_ = count; }

    // Empty outside 1..Count.
    std::string TextLine(std::int32_t index) const;
    // Makes Max new line places first when Dimension differs from Max (Count kept); an index
    // outside 1..Dimension is ignored; Count rises to the index.
    void SetTextLine(std::int32_t index, std::string text);
    // The line after the last (dropped when the file is full).
    void AddLine(std::string text) { SetTextLine(count_ + 1, std::move(text)); }

    bool Clear();
    // Lines 1, 2, ... up to Max; the rest of the file is not read. False when it cannot be read.
    bool LoadFile();
    bool SaveFile() const;

  private:
    std::int32_t max_ = 25;
    std::int32_t count_ = 0;
    std::vector<std::string> lines_;
};

// A text split at a one-character separator into trimmed items.
class QuorinItemList {
  public:
    explicit QuorinItemList(std::string_view list = {}, char separator = ',')
        : separator_(separator) {
        SetList(list);
    }

    std::string Separator() const { return std::string(1, separator_); }
    // Exactly one character; any other length changes nothing.
    void SetSeparator(std::string_view separator);
    // The items joined by the separator.
    std::string List() const;
    // Trimmed; an empty text has no item, else one more item than separators.
    void SetList(std::string_view text);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Keeps the first n items, new ones empty.
    void SetCount(std::int32_t count);
    // Empty outside 1..Count.
    std::string Item(std::int32_t index) const;
    // An index above Count raises Count to it; below 1 changes nothing.
    void SetItem(std::int32_t index, std::string text);

  private:
    char separator_;
    std::vector<std::string> items_;
};

class QuorinLinkList;

struct QuorinLinkItem {
    std::string item;
    std::unique_ptr<QuorinLinkList> link;
};

// The outline of an index file: entries, each with the list of its children.
class QuorinLinkList {
  public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Null outside 1..Count.
    QuorinLinkItem* Item(std::int32_t index);
    const QuorinLinkItem* Item(std::int32_t index) const;
    bool AddItem(std::string_view text);
    bool Clear();
    // True when the list holds at least one entry.
    static bool IsLinkList(const QuorinLinkList* list) {
        return list != nullptr && list->Count() > 0;
    }

    // Reads an indented outline: a line more indented than the one before begins the children
    // of that line's entry, one indented as an earlier open level continues that level's list.
    // A line indented between two open levels continues the children already begun for the
    // last entry of the outer level, so no entry read before is lost. False when no entry was
    // read, a line could not be placed or a line less indented than the first ended it early.
    bool LoadFile(const std::string& file_name);
    // Depth first, each entry after width x (depth - 1) blanks, lines ending in CR LF.
    bool SaveFile(const std::string& file_name, std::int32_t width) const;

  private:
    std::vector<QuorinLinkItem> items_;
};

// The number of blanks before the first other character; -1 for a blank line.
std::int32_t LineIndent(std::string_view line);

// Key=value lines, keys unique without regard to case.
class QuorinNameList {
  public:
    std::string file_name;

    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    // Empty when there is no entry at that position.
    std::string Key(std::int32_t index) const;
    std::string Item(std::int32_t index) const;
    std::string Item(std::string_view key) const;
    // The entry with the key (a position's key for a number) gets the value; a new key adds an
    // entry; an empty key changes nothing.
    void SetItem(std::int32_t index, std::string_view value);
    void SetItem(std::string_view key, std::string_view value);
    bool Delete(std::int32_t index);
    bool Delete(std::string_view key);
    bool Clear();
    // Blank lines skipped; a line that is not one key=value with a new key stops the load
    // (false, the entries before it kept).
    bool LoadFile();
    bool SaveFile() const;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
    int Find(std::string_view key) const;
};

// The lines of a text file, without their line ends (LF or CR LF). False when it cannot be
// read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);
// Lines each followed by CR LF, replacing the file only once all are written.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace quorin::invoke
