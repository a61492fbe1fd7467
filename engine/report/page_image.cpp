// The page image and its drawing primitives.
#include "report/page_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "estim/text_plot.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/machine.h"
#include "kernel/number_text.h"
#include "kernel/output.h"
#include "kernel/session.h"
#include "kernel/word_tables.h"
#include "portlib/timing.h"

namespace quorin {

namespace {

// Composes a report page in a grid of characters and then writes it to the output. Text, numbers,
// labels and lines are turned into single characters that go through Put, which ignores positions
// outside the grid; Clear limits its own ranges instead. WritePageImage takes the finished grid
// line by line through LineText, so drawing must be complete before it is called.
bool Inside(int line, int column) {
    return line >= 1 && line <= PageImageLines && column >= 1 && column <= PageImageColumns;
}

std::size_t At(int line, int column) {
    return static_cast<std::size_t>((line - 1) * PageImageColumns + (column - 1));
}

// Writes the characters from column on, clipped.
void PutString(page_image& image, std::string_view s, int line, int column) {
    for (char c : s)
        image.Put(line, column++, c);
}

}  // namespace

page_image::page_image()
    : cells_(static_cast<std::size_t>(PageImageLines * PageImageColumns), ' ') {}

char page_image::At(int line, int column) const {
    // The qualified name is needed because the member At hides the index function of the same
    // name.
    return Inside(line, column) ? cells_[quorin::At(line, column)] : ' ';
}

std::string page_image::LineText(int line) const {
    // A line outside the image still gives 200 blanks, so a caller can cut any width up to that
    // from the result.
    if (line < 1 || line > PageImageLines) return std::string(PageImageColumns, ' ');
    const auto start = cells_.begin() + static_cast<std::ptrdiff_t>(quorin::At(line, 1));
    return std::string(start, start + PageImageColumns);
}

void page_image::Put(int line, int column, char c) {
    if (Inside(line, column)) cells_[quorin::At(line, column)] = c;
}

void page_image::Clear(int first_line, int last_line, int first_column, int last_column) {
    for (int l = std::max(first_line, 1); l <= std::min(last_line, PageImageLines); ++l)
        for (int c = std::max(first_column, 1); c <= std::min(last_column, PageImageColumns); ++c)
            cells_[quorin::At(l, c)] = ' ';
}

// With a = 1, b = 4 and the text "ABCDEF\GH", the parts are ABCD, EF and GH and the result is 3.
// Centred, EF starts at column 1 + (4 - 2) / 2 = 2.
int page_image::PutText(std::string_view text, int line, int a, int b, bool centre, bool dots,
                        int most) {
    const int field = b - a + 1;
    if (field <= 0 || text.empty()) return 0;
    // Counting writes nothing, so the caller's limit gives way to one as large as the whole image.
    if (line == 0) most = PageImageLines * PageImageColumns;
    int used = 0;
    int last_end = a - 1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\\', start);
        std::string_view piece = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The body runs at least once, so an empty piece, as between two backslashes in a row,
        // still takes up a line.
        do {
            const std::string_view part = piece.substr(0, static_cast<std::size_t>(field));
            piece.remove_prefix(part.size());
            const int k = static_cast<int>(part.size());
            const int from = centre && k < field ? a + (field - k) / 2 : a;
            // The limit is tested before a part is written. A text cut off here returns at once
            // and gets no dots.
            if (used == most) return used;
            if (line != 0) PutString(*this, part, line + used, from);
            last_end = from + k - 1;
            ++used;
        } while (!piece.empty());
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (line != 0 && dots && !centre)
        for (int c = last_end + 1; c <= b; ++c)
            Put(line + used - 1, c, '.');
    return used;
}

void page_image::PutName(const Name16& name, int line, int a, int b, bool centre, bool dots) {
    std::string_view s(name.data(), 15);
    // Without a blank, find gives npos, and the minimum then keeps the 15 characters.
    s = s.substr(0, std::min(s.find(' '), s.size()));
    if (s.empty() && !dots) return;
    PutText(s, line, a, b, centre, dots);
}

void page_image::PutValue(int line, int column, int width, int places, double value,
                          std::string_view missing_text) {
    if (width <= 0) return;
    const int last = column + width - 1;
    if (std::fabs(value) >= NA) {
        // The missing text is trimmed at both ends. For one of blanks alone, npos + 1 wraps to 0
        // and leaves it empty. In a cell of 8 columns from column 11, "NA" starts at column 17.
        std::string_view text = missing_text.substr(
            0, std::min(missing_text.find_last_not_of(' ') + 1, missing_text.size()));
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        text = text.substr(0, static_cast<std::size_t>(width));
        PutString(*this, text, line, last - static_cast<int>(text.size()) + 1);
        return;
    }
    std::string field;
    bool ok = false;
    FormatRealFixed(width, places, field, ok, value);
    // The exponent form is a second try for values from 1000 up in a cell of at least 7 columns.
    // Smaller values that do not fit go straight to asterisks.
    if (!ok && width >= 7 && std::fabs(value) >= 1000.0)
        FormatRealExponent(width, field, ok, value);
    // A present value never shows as an empty cell: what fits no form is asterisks.
    if (!ok || static_cast<int>(field.size()) != width)
        field.assign(static_cast<std::size_t>(width), '*');
    PutString(*this, field, line, column);
}

// A negative value is drawn as 0, and a number too long keeps its last digits: 1985 in 2 columns
// shows 85. A short one gets no padding, and the columns to its left keep what they held.
void page_image::PutDigits(std::int64_t value, int line, int a, int width) {
    std::string digits = std::to_string(std::max<std::int64_t>(value, 0));
    if (static_cast<int>(digits.size()) > width)
        digits.erase(0, digits.size() - static_cast<std::size_t>(std::max(width, 0)));
    PutString(*this, digits, line, a + width - static_cast<int>(digits.size()));
}

void page_image::PutPeriodLabel(const period_date_type& date, int line, int b, int c) {
    const int d = Dates.date_width;
    // Centres the label by the common date width, not by its own length, so labels of one
    // frequency start at the same offset: b = 20, c = 10 and a width of 6 give column 22.
    const int start = b + (c - d) / 2;
    const auto month = [&] {
        // The month is forced into 1 to 12 so that a record without a valid month cannot index
        // outside the table.
        const Name16& word = TableWord(
            WordTables.months, static_cast<std::size_t>(std::clamp<int>(date.month, 1, 12) - 1));
        return std::string(word.data(), 3);
    };
    switch (date.kind) {
        case FreqANNUAL:
            // The year is stored as an offset from 1900: 99 shows as 1999 and 101 as 2001.
            PutDigits(1900 + date.notation_year, line, start, 4);
            break;
        case FreqSEMIANNUAL:
        case FreqQUARTERLY:
            Put(line, start, FrequencyLetter(date.kind));
            PutDigits(date.period % 10, line, start + 1, 1);
            break;
        case FreqBIMONTHLY:
        case FreqMONTHLY:
            PutString(*this, month(), line, start);
            break;
        case FreqPERIODIC:
            PutDigits(date.period % 100, line, start + 2, 2);
            break;
        case FreqTENDAY:
        case FreqLUNAR:
        case FreqWEEKLY:
        case FreqDAILY:
            PutString(*this, month(), line, start);
            // The month takes three columns, so the day starts at offset 4 and the column between
            // is not written.
            PutDigits(date.day, line, start + 4, 2);
            break;
        default:
            break;
    }
}

void page_image::Rule(int line, int first_column, int last_column) {
    for (int c = first_column; c <= last_column; ++c)
        Put(line, c, '-');
}

void page_image::Bar(int column, int first_line, int last_line) {
    for (int l = first_line; l <= last_line; ++l)
        Put(l, column, '|');
}

void WritePageImage(const page_image& image, int lines, int width, bool more) {
    EjectPage();
    // The margin uses the width asked for, before the next line limits it to the image. A report
    // wider than the page gets no margin.
    const int margin = std::max(0, (Output.settings.PAGE_WID - width) / 2 + 1);
    width = std::clamp(width, 0, PageImageColumns);
    for (int l = 1; l <= std::min(lines, PageImageLines); ++l) {
        if (BreakFlag.load() != 0) break;
        std::string text = image.LineText(l).substr(0, static_cast<std::size_t>(width));
        // On a blank line npos + 1 wraps to 0 and the text becomes empty. It gets no margin but is
        // still ended, so the lines below keep their place.
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) OutputRepeat(' ', margin);
        OutputString(text);
        EndOutputLine();
    }
    if ((more || InputState.kind != SourceConsole) && !Output.settings.MUTE &&
        BreakFlag.load() == 0) {
        // With full scrolling the page is held for a set time; otherwise PausePage takes over.
        // After a break neither happens.
        if (Output.settings.SCROLL == ScrollFull)
            tmgSleep(Output.settings.HOLD * 1000);
        else
            PausePage();
    }
}

}  // namespace quorin
