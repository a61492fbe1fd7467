// Row, column and table options of the tables program.
#include "tables/core/table_options.h"

#include <algorithm>
#include <cmath>

namespace quorin::tables {

namespace {

// Row heights are kept in twips but chosen in steps of 18: entry 10 stands for 180 twips, and the
// highest entry, 200, for 3600.
constexpr int TwipsPerHeightStep = 18;
constexpr int MaxHeightEntry = 200;
constexpr int MaxWidthEntry = 128;

// Both ends are included. An index equals its number only in a list that starts at 0; in one that
// starts at 1 the number is index + 1, which the label column width has to allow for.
std::vector<std::string> Numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(std::to_string(i));
    return out;
}

// Takes the list by value, so adding the last entry leaves shared lists such as NoYes unchanged.
std::vector<std::string> With(std::vector<std::string> values, const char* last) {
    values.emplace_back(last);
    return values;
}

// The entry lists below copy these when they are first asked for, so they must not be requested
// from another file's static initialisation, which may run before these exist.
const std::vector<std::string> NoYes = {"No", "Yes"};
const std::vector<std::string> MissingNames = {"Blank", "-----", "NA", "..."};
const std::vector<std::string> ParenthesesNames = {"Off", "-", "+/-"};

// The "Default" entry of each column format option: no override.
int DefaultIndex(ColumnOption option) {
    // Each number is the last index of the option's list in ColumnOptionEntries: decimals 0 to 6
    // take indexes 0 to 6, so "Default" is 7. A list that grows needs its number changed here. -1
    // matches no index and serves the options without a "Default" entry.
    switch (option) {
        case ColumnOption::Decimals:
            return 7;
        case ColumnOption::Commas:
        case ColumnOption::Dollar:
            return 2;
        case ColumnOption::Parentheses:
            return 3;
        case ColumnOption::MissingValues:
            return 4;
        default:
            return -1;
    }
}

}  // namespace

// The order is binding: an option's index here is also its index in the row values that
// LineOptions fills and Apply reads as v[0] to v[8].
const std::vector<OptionEntry>& RowOptionEntries() {
    static const std::vector<OptionEntry> entries = {
        {"Commas", NoYes},
        {"Convert Method", {"None", "Total", "First", "Last", "Average", "Minimum", "Maximum"}},
        {"Decimals", Numbers(0, 6)},
        {"Dollar", NoYes},
        {"Missing Values", MissingNames},
        {"Missing is Zero", NoYes},
        {"Parentheses", ParenthesesNames},
        {"Zero Format", {"0", "--"}},
        {"Row Height", Numbers(0, MaxHeightEntry)}};
    return entries;
}

// The same holds for columns, whose values are v[0] to v[6] in Apply. The lists with "Default"
// must keep it last, where DefaultIndex expects it.
const std::vector<OptionEntry>& ColumnOptionEntries() {
    static const std::vector<OptionEntry> entries = {
        {"Commas", With(NoYes, "Default")},
        {"Column Width", Numbers(0, MaxWidthEntry)},
        {"Decimals", With(Numbers(0, 6), "Default")},
        {"Dollar", With(NoYes, "Default")},
        {"Hide Column", NoYes},
        {"Missing Values", With(MissingNames, "Default")},
        {"Parentheses", With(ParenthesesNames, "Default")}};
    return entries;
}

// The index of an entry is cast to TableListOption by TableOptionsChoice, so the two orders must
// agree.
const std::vector<OptionEntry>& TableOptionEntries() {
    static const std::vector<OptionEntry> entries = {
        {"Delimiters", {"None", "[ ]", "{ }", "< >", "| |"}},
        {"Label Column Width", Numbers(1, MaxWidthEntry)},
        {"Not Calculated", {"Blank", "-----", "NC", "..."}},
        {"Undefined", {"Blank", "-----", "UN", "...", "NA"}}};
    return entries;
}

LineRange SelectedLines(int gridFirst, int gridLast, bool rows) {
    const int whole = rows ? GridRows : GridColumns;
    // -1 at either end stands for the whole grid.
    if (gridFirst == -1 || gridLast == -1) {
        gridFirst = 1;
        gridLast = whole;
    }
    const auto table = [whole](int grid) { return std::clamp(grid - 1, 1, whole - 1); };
    LineRange range{table(std::min(gridFirst, gridLast)), table(std::max(gridFirst, gridLast))};
    return range;
}

// Copies the options of the selected lines from the current group into working values, with one
// item text and one value list for each line. Choices change only these copies until Apply writes
// them back.
LineOptions::LineOptions(const TableDocument& doc, LineRange range, bool columns)
    : columns_(columns), range_(range), current_(range.First) {
    for (int line = range_.First; line <= range_.Last; ++line) {
        if (columns_) {
            const ColumnDefinition& d = doc.Column(doc.CurrentDateGroup, line);
            const std::string text = Trimmed(d.Expression);
            items_.push_back(text.empty() ? "(Column " + std::to_string(line) + ")" : text);
            // A column without its own setting shows "Default", whatever number its field still
            // holds.
            const auto value = [](int has, int field, ColumnOption option) {
                return has != 0 ? field : DefaultIndex(option);
            };
            working_.push_back(
                {value(d.HasCommas, d.Commas, ColumnOption::Commas), d.Width,
                 value(d.HasDecimals, d.Decimals, ColumnOption::Decimals),
                 value(d.HasDollar, d.Dollar, ColumnOption::Dollar),
                 doc.ColumnHidden(doc.CurrentDateGroup, line) ? 1 : 0,
                 value(d.HasMissingValues, d.MissingValues, ColumnOption::MissingValues),
                 value(d.HasParentheses, d.Parentheses, ColumnOption::Parentheses)});
        } else {
            const RowDefinition& d = doc.Row(doc.CurrentLabelGroup, line);
            const std::string text = Trimmed(d.Expression);
            items_.push_back(text.empty() ? "(Row " + std::to_string(line) + ")" : text);
            // The row height is held in twips, unlike the other values, which are list indexes.
            // ValueIndex and ChooseValue convert it.
            working_.push_back({d.Commas, d.ConvertMethod, d.Decimals, d.Dollar, d.MissingValues,
                                d.MissingIsZero, d.Parentheses, d.ZeroFormat,
                                doc.Grid.RowTwips[static_cast<std::size_t>(line)]});
        }
    }
}

const std::vector<OptionEntry>& LineOptions::entries() const {
    return columns_ ? ColumnOptionEntries() : RowOptionEntries();
}

// Answers for the current line only, although a choice applies to the whole range.
int LineOptions::ValueIndex(int option) const {
    const int value = Working(current_).at(static_cast<std::size_t>(option));
    // Rounds to the nearest step and stops at the last entry: 250 twips shows as 14. The working
    // value stays 250 until a height is chosen, so merely looking at it does not change the row.
    if (!columns_ && option == static_cast<int>(RowOption::RowHeight))
        return std::min(static_cast<int>(std::lround(value / double(TwipsPerHeightStep))),
                        MaxHeightEntry);
    const int last = static_cast<int>(entries().at(static_cast<std::size_t>(option)).Values.size());
    // A stored value outside the list still has to name an entry: 9 decimals in a row show as the
    // last one, 6.
    return std::clamp(value, 0, last - 1);
}

void LineOptions::ChooseValue(int option, int index) {
    const int value = !columns_ && option == static_cast<int>(RowOption::RowHeight)
                          ? index * TwipsPerHeightStep
                          : index;
    // Every line of the range gets the value, not just the current one; the other options of each
    // line stay as they were.
    for (int line = range_.First; line <= range_.Last; ++line)
        Working(line).at(static_cast<std::size_t>(option)) = value;
}

// Writes to the groups that are current now, while the constructor read those current then, so the
// current group must not change in between.
void LineOptions::Apply(TableDocument& doc) const {
    for (int line = range_.First; line <= range_.Last; ++line) {
        const Values& v = Working(line);
        if (!columns_) {
            RowDefinition& d = doc.Row(doc.CurrentLabelGroup, line);
            d.Commas = v[0];
            d.ConvertMethod = v[1];
            d.Decimals = v[2];
            d.Dollar = v[3];
            d.MissingValues = v[4];
            d.MissingIsZero = v[5];
            d.Parentheses = v[6];
            d.ZeroFormat = v[7];
            doc.SetRowHeight(line, v[8]);
            continue;
        }
        doc.SetColumnWidth(line, v[1]);
        doc.SetColumnHidden(doc.CurrentDateGroup, line, v[4] != 0);
        ColumnDefinition& d = doc.Column(doc.CurrentDateGroup, line);
        const TableOptions& o = doc.Options;
        // Starts at 0 and is raised by the first option that is not "Default", so a column with
        // all five at "Default" ends without overrides. Width and hiding do not count.
        d.HasOverrides = 0;
        // "Default" clears the option's own mark and copies the table's setting into the field.
        // Decimals index 2 stores 2 with the mark set; index 7 stores the table's decimals without
        // it.
        const auto set = [&d](int value, ColumnOption option, int& has, int& field, int fallback) {
            if (value == DefaultIndex(option)) {
                has = 0;
                field = fallback;
            } else {
                has = 1;
                d.HasOverrides = 1;
                field = value;
            }
        };
        set(v[2], ColumnOption::Decimals, d.HasDecimals, d.Decimals, o.Decimals);
        set(v[0], ColumnOption::Commas, d.HasCommas, d.Commas, o.Commas);
        set(v[3], ColumnOption::Dollar, d.HasDollar, d.Dollar, o.Dollar);
        set(v[6], ColumnOption::Parentheses, d.HasParentheses, d.Parentheses, o.Parentheses);
        set(v[5], ColumnOption::MissingValues, d.HasMissingValues, d.MissingValues,
            o.MissingValues);
    }
}

// Any number but 0 counts as on. The label column width is brought into 1 to 128 at once, so
// ApplyTo writes a width in that range even if nothing was chosen, while the other list values are
// kept as stored and limited only for display.
TableOptionsChoice::TableOptionsChoice(const TableOptions& o)
    : EuropeanFormat(o.EuropeanFormat != 0),
      MissingIsUndefined(o.MissingIsUndefined != 0),
      RowFormulas(o.RowFormulas != 0),
      SuppressMissing(o.SuppressMissing != 0),
      Transpose(o.Transpose != 0),
      Delimiters(o.Delimiters),
      LabelColumnWidth(std::clamp(o.LabelColumnWidth, 1, MaxWidthEntry)),
      NotCalculated(o.NotCalculated),
      Undefined(o.Undefined) {}

int TableOptionsChoice::ValueIndex(int option) const {
    // Reached before the switch, so an option number outside the list throws from at() and never
    // gets to the 0 at the end.
    const int last =
        static_cast<int>(TableOptionEntries().at(static_cast<std::size_t>(option)).Values.size()) -
        1;
    switch (static_cast<TableListOption>(option)) {
        case TableListOption::Delimiters:
            return std::clamp(Delimiters, 0, last);
        case TableListOption::LabelColumnWidth:
            // This list starts at 1, so a width of 20 is index 19; ChooseValue adds the 1 back.
            return std::clamp(LabelColumnWidth - 1, 0, last);
        case TableListOption::NotCalculated:
            return std::clamp(NotCalculated, 0, last);
        case TableListOption::Undefined:
            return std::clamp(Undefined, 0, last);
    }
    return 0;
}

// The index is stored unchecked and is expected to come from the option's own list. An unknown
// option changes nothing.
void TableOptionsChoice::ChooseValue(int option, int index) {
    switch (static_cast<TableListOption>(option)) {
        case TableListOption::Delimiters:
            Delimiters = index;
            break;
        case TableListOption::LabelColumnWidth:
            LabelColumnWidth = index + 1;
            break;
        case TableListOption::NotCalculated:
            NotCalculated = index;
            break;
        case TableListOption::Undefined:
            Undefined = index;
            break;
    }
}

// Only the options held here are written; others, such as decimals or column width, keep their
// values in o. Switches come back as 1 or 0 whatever number was stored before.
void TableOptionsChoice::ApplyTo(TableOptions& o) const {
    o.EuropeanFormat = EuropeanFormat ? 1 : 0;
    o.MissingIsUndefined = MissingIsUndefined ? 1 : 0;
    o.RowFormulas = RowFormulas ? 1 : 0;
    o.SuppressMissing = SuppressMissing ? 1 : 0;
    o.Transpose = Transpose ? 1 : 0;
    o.Delimiters = Delimiters;
    o.LabelColumnWidth = LabelColumnWidth;
    o.NotCalculated = NotCalculated;
    o.Undefined = Undefined;
}

}  // namespace quorin::tables
