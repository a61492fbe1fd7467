// Comma lists and word splitting shared by the whole light automation object. A comma list
// keeps commas inside double quotes and parentheses in their item, so Max(A, B) stays one
// item; the word splitter cuts a text at any of a set of delimiter characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lite {

// Blanks (space only) trimmed from both ends.
std::string TrimBlanks(std::string_view text);
std::string UpperCase(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);

// Number of items of a comma list; 0 for an empty or blank text.
std::int32_t ListCount(std::string_view text);
// Item `index` (0-based), trimmed; empty when there is no such item.
std::string ListItem(std::string_view text, std::int32_t index);

// Maximal runs of non-delimiter characters. Count() follows its own rule: a text that ends
// with a delimiter counts one piece more than it has runs, and that piece reads as empty.
class WordSplitter {
  public:
    static constexpr std::string_view DefaultDelimiters = " \r\n\t";

    explicit WordSplitter(std::string_view text, std::string_view delimiters = DefaultDelimiters);

    std::int32_t Count() const { return count_; }
    // The piece, or an empty text outside 0 .. Count() - 1.
    std::string Piece(std::int32_t index) const;

  private:
    std::string delimiters_;
    std::string source_;
    std::vector<std::string> pieces_;
    std::int32_t count_ = 0;
};

}  // namespace lite
