// The HTML index's text files, item lists, outline and name list.
#include "invoke/index_lists.h"

#include <algorithm>
#include <fstream>

#include "platform/profile/file_replace.h"

namespace quorin::invoke {

namespace {

// Turns text files into lists held in memory and writes them back. ReadTextLines and
// WriteTextLines carry the file traffic of the outline and the name list, while the text file
// reads its own stream so that it can stop at its line limit. An item list does the splitting, and
// the name list relies on it for each key=value line it takes in. Indexes given by callers start
// at 1 and are checked before they become vector positions. Trimming removes blanks only, so a tab
// stays part of the text.
std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool SameKey(std::string_view a, std::string_view b) {
    // With both end iterators given, keys of different length are unequal and neither is read past
    // its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // toupper is undefined for negative values, which a plain char may hold, so each one
        // passes through unsigned char first.
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // A final line end adds no empty line, and a last line without one still counts: "a\r\nb" and
    // "a\r\nb\r\n" both give two lines.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // Reaching the end of the file sets the eof and fail bits but not bad, so only a real read
    // error answers false here.
    return !in.bad();
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return platform::ReplaceFileWhole(path, bytes);
}

// ---- QuorinTextFile

void QuorinTextFile::SetMax(std::int32_t max) {
    // The line places keep their number for now; the next SetTextLine or LoadFile brings them to
    // the new limit.
    max_ = std::clamp(max, 1, kMostTextLines);
}

void QuorinTextFile::SetDimension(std::int32_t dimension) {
    lines_.assign(dimension > 0 ? static_cast<std::size_t>(dimension) : 0, std::string());
}

std::string QuorinTextFile::TextLine(std::int32_t index) const {
    // SetCount takes any number, so Count alone does not prove that a place exists; Dimension is
    // tested too.
    if (index < 1 || index > count_ || index > Dimension()) return {};
    return lines_[static_cast<std::size_t>(index - 1)];
}

void QuorinTextFile::SetTextLine(std::int32_t index, std::string text) {
    // SetDimension assigns fresh empty strings, so a changed Max drops the texts held so far.
    // After Clear this step also makes the places again.
    if (Dimension() != max_) SetDimension(max_);
    if (index < 1 || index > Dimension()) return;
    lines_[static_cast<std::size_t>(index - 1)] = std::move(text);
    count_ = std::max(count_, index);
}

bool QuorinTextFile::Clear() {
    count_ = 0;
    lines_.clear();
    return true;
}

bool QuorinTextFile::LoadFile() {
    // Cleared before the file is opened, so a failed open leaves Count 0 and not the old lines.
    Clear();
    SetDimension(max_);
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return false;
    // The limit is tested before getline, so no line is taken that has no place; count_ is the
    // zero-based position of the next one.
    for (std::string line; count_ < max_ && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_[static_cast<std::size_t>(count_)] = std::move(line);
        ++count_;
    }
    return true;
}

bool QuorinTextFile::SaveFile() const {
    std::vector<std::string> lines;
    for (std::int32_t i = 1; i <= count_; ++i)
        lines.push_back(TextLine(i));
    return WriteTextLines(file_name, lines);
}

// ---- QuorinItemList

void QuorinItemList::SetSeparator(std::string_view separator) {
    // Items already split stay as they are; the new separator counts for the next List or SetList.
    if (separator.size() == 1) separator_ = separator.front();
}

std::string QuorinItemList::List() const {
    std::string list;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) list += separator_;
        list += items_[i];
    }
    return list;
}

void QuorinItemList::SetList(std::string_view text) {
    items_.clear();
    const std::string list = Trimmed(text);
    if (list.empty()) return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = list.find(separator_, start);
        // For the last item at is npos, and substr cuts the oversized length to the rest of the
        // text. "a, b,,c" gives "a", "b", an empty item and "c".
        items_.push_back(Trimmed(std::string_view(list).substr(start, at - start)));
        if (at == std::string::npos) break;
        start = at + 1;
    }
}

void QuorinItemList::SetCount(std::int32_t count) {
    items_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
}

std::string QuorinItemList::Item(std::int32_t index) const {
    if (index < 1 || index > Count()) return {};
    return items_[static_cast<std::size_t>(index - 1)];
}

void QuorinItemList::SetItem(std::int32_t index, std::string text) {
    if (index < 1) return;
    // Setting item 5 of a list of two first adds three empty items, so the position below exists.
    // The text is stored untrimmed, unlike in SetList.
    if (index > Count()) SetCount(index);
    items_[static_cast<std::size_t>(index - 1)] = std::move(text);
}

// ---- QuorinLinkList

QuorinLinkItem* QuorinLinkList::Item(std::int32_t index) {
    if (index < 1 || index > Count()) return nullptr;
    // The pointer leads into the vector, so adding an entry to this list or clearing it can leave
    // the pointer dangling.
    return &items_[static_cast<std::size_t>(index - 1)];
}

const QuorinLinkItem* QuorinLinkList::Item(std::int32_t index) const {
    if (index < 1 || index > Count()) return nullptr;
    return &items_[static_cast<std::size_t>(index - 1)];
}

bool QuorinLinkList::AddItem(std::string_view text) {
    items_.push_back(QuorinLinkItem{Trimmed(text), nullptr});
    return true;
}

bool QuorinLinkList::Clear() {
    items_.clear();
    return true;
}

std::int32_t LineIndent(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? -1 : static_cast<std::int32_t>(first);
}

namespace {

// The lines of an outline and the one every level is at.
struct OutlineReader {
    const std::vector<std::string>& lines;
    std::size_t at = 0;
    bool More() const { return at < lines.size(); }
    std::int32_t Indent() const { return LineIndent(lines[at]); }
};

// Reads one level into the list and calls itself for deeper lines. All levels share the reader's
// position, so a caller goes on exactly where the deeper level stopped.
bool ReadLevel(QuorinLinkList& list, OutlineReader& reader) {
    while (reader.More() && reader.Indent() < 0)
        ++reader.at;
    if (!reader.More()) return true;
    // The first line that is not blank sets the level, so the loop adds an entry before a deeper
    // line can ask for its parent.
    const std::int32_t level = reader.Indent();
    while (reader.More()) {
        const std::int32_t indent = reader.Indent();
        if (indent < 0) {
            ++reader.at;
        } else if (indent < level) {
            // The line is not consumed; the outer level compares it with its own indent. With
            // indents 0, 4, 2 the third line ends level 4, and level 0 then reads it into the same
            // child list, now at level 2.
            return true;
        } else if (indent > level) {
            QuorinLinkItem* last = list.Item(list.Count());
            if (last == nullptr) return false;
            // Children begun before (a deeper level closed above this line) are continued.
            if (!last->link) last->link = std::make_unique<QuorinLinkList>();
            // The deeper call adds to the child list only, so last stays valid while it runs.
            if (!ReadLevel(*last->link, reader)) return false;
        } else {
            list.AddItem(reader.lines[reader.at]);
            ++reader.at;
        }
    }
    return true;
}

void SaveLevel(const QuorinLinkList& list, std::int32_t width, std::int32_t depth,
               std::vector<std::string>& lines) {
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
        const QuorinLinkItem& entry = *list.Item(i);
        // Width 2 puts 4 blanks before an entry at depth 3. A negative width gives none.
        lines.push_back(
            std::string(static_cast<std::size_t>(std::max(0, width * (depth - 1))), ' ') +
            entry.item);
        if (entry.link) SaveLevel(*entry.link, width, depth + 1, lines);
    }
}

}  // namespace

bool QuorinLinkList::LoadFile(const std::string& file_name) {
    Clear();
    std::vector<std::string> lines;
    if (!ReadTextLines(file_name, lines)) return false;
    OutlineReader reader{lines};
    const bool read = ReadLevel(*this, reader);
    // A line left over means the outermost level met a smaller indent than its first line. Entries
    // read up to there stay in the list.
    return Count() > 0 && read && !reader.More();
}

bool QuorinLinkList::SaveFile(const std::string& file_name, std::int32_t width) const {
    std::vector<std::string> lines;
    SaveLevel(*this, width, 1, lines);
    return WriteTextLines(file_name, lines);
}

// ---- QuorinNameList

int QuorinNameList::Find(std::string_view key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (SameKey(entries_[i].first, key)) return static_cast<int>(i);
    return -1;
}

std::string QuorinNameList::Key(std::int32_t index) const {
    if (index < 1 || index > Count()) return {};
    return entries_[static_cast<std::size_t>(index - 1)].first;
}

std::string QuorinNameList::Item(std::int32_t index) const {
    if (index < 1 || index > Count()) return {};
    return entries_[static_cast<std::size_t>(index - 1)].second;
}

std::string QuorinNameList::Item(std::string_view key) const {
    const int at = Find(key);
    return at < 0 ? std::string() : entries_[static_cast<std::size_t>(at)].second;
}

void QuorinNameList::SetItem(std::int32_t index, std::string_view value) {
    // A position out of range gives an empty key, which the other overload ignores. The temporary
    // string lives until that call returns.
    SetItem(std::string_view(Key(index)), value);
}

void QuorinNameList::SetItem(std::string_view key, std::string_view value) {
    // The entry is the line key=value read back: both sides trimmed.
    const QuorinItemList line(std::string(key) + "=" + std::string(value), '=');
    if (line.Item(1).empty()) return;
    const int at = Find(line.Item(1));
    if (at < 0)
        entries_.emplace_back(line.Item(1), line.Item(2));
    else
        entries_[static_cast<std::size_t>(at)] = {line.Item(1), line.Item(2)};
}

bool QuorinNameList::Delete(std::int32_t index) {
    if (index < 1 || index > Count()) return false;
    entries_.erase(entries_.begin() + (index - 1));
    return true;
}

bool QuorinNameList::Delete(std::string_view key) {
    const int at = Find(key);
    if (at < 0) return false;
    entries_.erase(entries_.begin() + at);
    return true;
}

bool QuorinNameList::Clear() {
    entries_.clear();
    return true;
}

bool QuorinNameList::LoadFile() {
    Clear();
    std::vector<std::string> lines;
    if (!ReadTextLines(file_name, lines)) return false;
    for (const std::string& text : lines) {
        if (LineIndent(text) < 0) continue;
        const QuorinItemList line(text, '=');
        // Keys are compared without regard to case, so "Name=1" followed by "NAME=2" stops the
        // load at the second line.
        if (line.Count() != 2 || Find(line.Item(1)) >= 0) return false;
        entries_.emplace_back(line.Item(1), line.Item(2));
    }
    return true;
}

bool QuorinNameList::SaveFile() const {
    std::vector<std::string> lines;
    for (const auto& [key, value] : entries_)
        lines.push_back(key + "=" + value);
    return WriteTextLines(file_name, lines);
}

}  // namespace quorin::invoke
