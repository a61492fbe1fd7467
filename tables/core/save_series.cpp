// Save Series: savable definitions, cell numbers and the marks of the unselected ones.
#include "tables/core/save_series.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorin::tables {
namespace {

// Reads the numbers shown in a table's grid back into its cell values, for the definitions that
// name a single series. ListSavableSeries collects those definitions. MarkUnselected then puts a
// "*" in front of the ones not chosen, and ComputeSeriesValues skips them because "*" is no series
// name character. RestoreUnselected puts the listed texts back. The list and the selection are
// matched by index, so marking and restoring must be given the same pair. In a transposed table
// the definitions are columns, otherwise rows.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Returns a reference into the document, so an assignment to the result rewrites the definition
// itself.
std::string& Definition(TableDocument& doc, int group, int line) {
    return doc.Options.Transpose ? doc.Column(group, line).Expression
                                 : doc.Row(group, line).Expression;
}

}  // namespace

bool IsSeriesName(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               std::string_view("@$%&_:.").find(u) != std::string_view::npos;
    });
}

bool IsSavableDefinition(std::string_view expression) {
    const std::string text = Trimmed(expression);
    if (text.empty() || text.front() == '$') return false;
    // The search starts at the second character, so "X=GDP" is judged by "GDP", while "=GDP" is
    // judged whole and fails on its "=".
    const std::size_t equals = text.find('=', 1);
    return IsSeriesName(equals == std::string::npos ? std::string_view(text)
                                                    : std::string_view(text).substr(equals + 1));
}

std::vector<SavableSeries> ListSavableSeries(const TableDocument& doc) {
    std::vector<SavableSeries> listed;
    const bool transposed = doc.Options.Transpose != 0;
    const int groups = transposed ? doc.Header.DateGroupCount : doc.Header.LabelGroupCount;
    const int lines = transposed ? MaxTableColumns : MaxTableRows;
    for (int g = 1; g <= groups; ++g)
        for (int line = 1; line <= lines; ++line) {
            const std::string& text =
                transposed ? doc.Column(g, line).Expression : doc.Row(g, line).Expression;
            if (IsSavableDefinition(text)) listed.push_back({g, line, text});
        }
    return listed;
}

// Marker texts are compared before any character is dropped, because the number scan below would
// turn "NA" into 0.
double ParseCellNumber(const TableDocument& doc, int line, std::string_view text) {
    const double missing = doc.Options.MissingIsUndefined ? UndefinedValue : MissingValue;
    const std::string t = Upper(Trimmed(text));
    if (t.empty() || t == "NA" || t == "M") return missing;
    if (t == "NC") return NotCalculatedValue;
    if (t == "UN") return UndefinedValue;
    const bool rowLine = line >= 1 && line <= MaxTableRows;
    if (t == "--")
        return rowLine && doc.Row(doc.CurrentLabelGroup, line).ZeroFormat > 0 ? 0.0 : missing;
    if (t.find("----") != std::string::npos || t.find("...") != std::string::npos) return missing;
    const bool european = doc.Options.EuropeanFormat != 0;
    const bool transposed = doc.Options.Transpose != 0;
    // Stays 0 for a line outside the table, and the brackets of "(12)" are then dropped without a
    // sign.
    int parentheses = 0;
    if (transposed && line >= 1 && line <= MaxTableColumns)
        parentheses = doc.Column(doc.CurrentDateGroup, line).Parentheses;
    else if (!transposed && rowLine)
        parentheses = doc.Row(doc.CurrentLabelGroup, line).Parentheses;
    // With the European format "1.234,5" loses its "." and has "," turned into ".", which gives
    // "1234.5" for strtod.
    const char thousands = european ? '.' : ',';
    const char decimal = european ? ',' : '.';
    std::string number;
    for (const char c : t) {
        if (c == '(') {
            if (parentheses == 1) number.insert(number.begin(), '-');
        } else if (c == ' ' || c == '$' || c == ')' || c == '#' || c == '%' || c == thousands) {
        } else if (c == decimal) {
            number += '.';
        } else {
            number += c;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // Text with no leading number, such as "abc", gives 0 and not a missing value.
    return end == number.c_str() ? 0.0 : value;
}

int MarkUnselected(TableDocument& doc, const std::vector<SavableSeries>& listed,
                   const std::vector<bool>& selected) {
    int count = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // An index past the end of the selection counts as not selected, here and in
        // RestoreUnselected. The mark is built from the listed text, so marking twice never gives
        // "**".
        if (i < selected.size() && selected[i])
            ++count;
        else
            Definition(doc, listed[i].Group, listed[i].Line) = "*" + listed[i].Text;
    }
    return count;
}

void RestoreUnselected(TableDocument& doc, const std::vector<SavableSeries>& listed,
                       const std::vector<bool>& selected) {
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (i >= selected.size() || !selected[i])
            Definition(doc, listed[i].Group, listed[i].Line) = listed[i].Text;
}

bool ComputeSeriesValues(TableDocument& doc, const GridCells& grid, std::string& failure) {
    const bool undefinedMissing = doc.Options.MissingIsUndefined != 0;
    // Clears the values of the whole table first, so cells that no savable line reaches stay
    // missing.
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c)
            doc.Cell(r, c).Value = MissingValue;
    const bool transposed = doc.Options.Transpose != 0;
    const int groups = transposed ? doc.Header.DateGroupCount : doc.Header.LabelGroupCount;
    const int lines = transposed ? MaxTableColumns : MaxTableRows;
    const int across = transposed ? MaxTableRows : MaxTableColumns;
    for (int g = 1; g <= groups; ++g)
        for (int j = 1; j <= lines; ++j) {
            const std::string& text = Definition(doc, g, j);
            if (!IsSavableDefinition(text)) continue;
            // A line takes its headings from the group of the other direction that it refers to; a
            // reference outside 1 to MaxGroups skips the line without failing.
            const int other = transposed ? doc.Column(g, j).LabelGroup : doc.Row(g, j).DateGroup;
            if (other < 1 || other > MaxGroups) continue;
            int numbers = 0;
            for (int l = 1; l <= across; ++l) {
                const std::string& heading =
                    transposed ? doc.Row(other, l).Expression : doc.Column(other, l).Expression;
                if (heading.empty()) continue;
                const int row = transposed ? l : j;
                const int column = transposed ? j : l;
                // Grid row 1 and column 1 hold the headings, so table cell (1, 1) is shown at grid
                // (2, 2).
                const std::string cellText = Trimmed(grid.Text(row + 1, column + 1));
                // A blank cell keeps its entered text, unless missing counts as undefined; then it
                // goes on and gets UndefinedValue.
                if (!undefinedMissing && cellText.empty()) continue;
                const double v = ParseCellNumber(doc, j, cellText);
                TableCell& cell = doc.Cell(row, column);
                cell.Value = v;
                cell.TextEntered = false;
                cell.Text.clear();
                // MissingValue itself is no number, so a line showing only "NA" ends with a count
                // of 0.
                if (v < MissingValue) ++numbers;
            }
            if (numbers == 0) {
                // The first line without numbers ends the run; values already written for earlier
                // lines stay in the document.
                failure = "No data for " + text;
                return false;
            }
        }
    return true;
}

}  // namespace quorin::tables
