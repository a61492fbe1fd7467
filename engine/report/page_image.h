// The page image of the paged reports: 120 lines of 200 characters on which PRINT and
// TABULATE compose a page before it is written through the output writer. Every primitive
// clips to the image, so that no setting, heading or element count can write outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr int PageImageLines = 120;
inline constexpr int PageImageColumns = 200;

class page_image {
  public:
    page_image();

    // The character at a line and column (both from 1); a blank outside the image.
    char At(int line, int column) const;
    // Columns 1..200 of a line.
    std::string LineText(int line) const;

    void Clear(int first_line, int last_line, int first_column, int last_column);
    // The text cut into lines at each backslash, a piece longer than the field b - a + 1
    // going on at the next line; written from line (line 0 only counts). A piece shorter
    // than the field is centred when asked; with dots, the last line of a text that is not
    // centred is filled with '.' to b. At most most lines are written. Gives the lines used.
    int PutText(std::string_view text, int line, int a, int b, bool centre, bool dots,
                int most = PageImageLines);
    // A name up to its first blank (at most 15 characters), as PutText writes one line.
    void PutName(const Name16& name, int line, int a, int b, bool centre, bool dots);
    // A value right-aligned in the cell of width columns from column: the missing text for a
    // missing value, the fixed form, the exponent form for a large value in 7 columns or
    // more, else the cell filled with '*'.
    void PutValue(int line, int column, int width, int places, double value,
                  std::string_view missing_text);
    // A non-negative integer right-aligned to end at column a + width - 1.
    void PutDigits(std::int64_t value, int line, int a, int width);
    // The label of a period's date record in a field of c columns from column b.
    void PutPeriodLabel(const period_date_type& date, int line, int b, int c);
    void Rule(int line, int first_column, int last_column);
    void Bar(int column, int first_line, int last_line);
    void Put(int line, int column, char c);

  private:
    std::vector<char> cells_;
};

// Writes lines 1..lines of the image, each centred for a width of columns on the page:
// (PAGE_WID - width) div 2 + 1 leading blanks, trailing blanks dropped, a page eject before.
// Then, when more follows or the input is not the console, it holds or pauses the page.
void WritePageImage(const page_image& image, int lines, int width, bool more);

}  // namespace quorin
