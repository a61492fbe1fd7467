// The print dialog's list of expressions apart from its window: up to 70 entries, each with
// its formatting record, the empty entry for new input kept at the end, insert, delete, moves
// and the names the object selector adds; and the PRINT command's items and options built from
// them. Plain data; the window mirrors the list after every change.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace quorin::frontend::dialogs {

inline constexpr int PrintMaxEntries = 70;

inline constexpr std::array<const char*, 8> PrintMethods = {
    "Total", "Average", "Minimum", "Maximum", "First", "Last", "Range", "Spread"};
inline constexpr std::array<const char*, 10> PrintFrequencies = {
    "Annual",  "SemiAnnual", "Quarterly", "BiMonthly", "Monthly",
    "Ten Day", "Lunar",      "Weekly",    "Daily",     "Periodic"};

// One entry's expression and how its items are formatted and converted.
struct PrintExpressionRecord {
    std::string expression;
    std::string sub_heading;
    std::string label;
    std::string width;
    std::string decimals;
    std::string merge;
    // Index into PrintMethods; -1 no conversion.
    int method = -1;
    // Index into PrintFrequencies; -1 none.
    int frequency = -1;
};

// What a change of the list could not do.
enum class PrintListRefusal {
    None,
    // The 70 entries are used.
    Full,
    // Some names picked did not fit and were dropped.
    ExtraDropped,
};

class PrintList {
  public:
    // `default_method`: the conversion a new record starts with (-1 none).
    explicit PrintList(int default_method = -1);

    int size() const { return static_cast<int>(records_.size()); }
    int current() const { return current_; }
    bool current_is_last() const { return current_ == size() - 1; }
    const PrintExpressionRecord& record(int i) const;
    PrintExpressionRecord& current_record() { return records_[static_cast<std::size_t>(current_)]; }
    int default_method() const { return default_method_; }
    void set_default_method(int method) { default_method_ = method; }
    PrintExpressionRecord NewRecord() const;

    void Select(int i);
    // The current entry's text as typed; typing into the new entry appends a further one.
    void SetExpression(const std::string& text);
    PrintListRefusal Insert();
    void Delete();
    void MoveUp();
    void MoveDown();
    // Names from the selector: the first becomes the current entry's text, the others new
    // entries after it; those past 70 used entries are dropped.
    PrintListRefusal AddNames(const std::vector<std::string>& names);
    // One entry, empty, selected.
    void Reset();

  private:
    bool Used(int i) const { return !record(i).expression.empty(); }
    // Keeps the empty entry for new input at the end while there is room.
    void KeepNewEntry();

    std::vector<PrintExpressionRecord> records_;
    int current_ = 0;
    int default_method_ = -1;
};

// The text after one name picked into an entry: the name itself in an empty text, inserted at
// the cursor after an operator or parenthesis, else appended after a ",".
std::string AddNameToExpression(const std::string& text, int cursor, const std::string& name);

// Every comma-separated piece of every used entry as PRINT's item, joined by ",".
std::string PrintItems(const std::vector<PrintExpressionRecord>& records);

struct PrintChoice {
    bool dates_across = false;
    std::string horizon, margin;
    bool mixed = false;
    bool shift = false;
    std::string year_end;
    bool show_end = false;
    std::string heading, converted_heading, footnote;
};
std::string PrintOptionText(const PrintChoice& choice);
// The arguments after the option block: the heading, the items, the converted-data heading,
// the footnote.
std::string PrintArguments(const PrintChoice& choice, const std::string& items);

}  // namespace quorin::frontend::dialogs
