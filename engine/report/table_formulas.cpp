// Table formulas. A formula compiles to a postfix list of at most 35 items run on a stack of
// at most 32 values; anything longer is an invalid formula, never an overrun.
#include "report/table_formulas.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>

#include "kernel/engine_base.h"
#include "report/table_model.h"

namespace quorin {

namespace {

constexpr int FormulaItemLimit = 35;
// A complete formula has one operand more than it has operators, so 35 items hold at most 18
// operands; the stack limit is reached only by texts that the item limit would refuse as well.
constexpr int FormulaStackLimit = 32;

// The cast matters: toupper is undefined for negative values, which a plain char can hold for
// bytes above 127.
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// The order of the tests decides. Parentheses are counted before anything else, so even a label or
// comment with an unmatched one is invalid; only the counts are compared, not the nesting.
// "=R1+R2" is a formula, "=R1=X" a formula with a tail, "= R1" a comment, "X=R1" a named entry.
int ClassifyEntry(std::string_view text, bool date_side, bool codes_only) {
    const auto opens = std::count(text.begin(), text.end(), '(');
    const auto closes = std::count(text.begin(), text.end(), ')');
    if ((date_side && text.find('#') != std::string_view::npos) || opens != closes)
        return EntryInvalid;
    if (text.empty()) return EntryPlain;
    if (text[0] == '$') return EntryPlain;
    // This must come before the comment test, which would otherwise take "!$" for a comment;
    // without codes_only it does.
    if (codes_only && text.size() >= 2 && text[0] == '!' && text[1] == '$') return EntryPlain;
    if (text[0] == '!' || text[0] == '~' || (text[0] == '=' && text.size() >= 2 && text[1] == ' '))
        return EntryComment;
    if (text[0] == ' ' || text[0] == '*') return EntryLabel;
    if (text[0] == '=')
        return text.find('=', 1) == std::string_view::npos ? EntryFormula : EntryFormulaTail;
    if (text.find('=') != std::string_view::npos) return EntryNamed;
    return EntryPlain;
}

namespace {

enum ItemKind : std::uint8_t { ItemConstant, ItemReference, ItemSafeReference, ItemRange, ItemOp };

// The kind tells which fields count: value for a constant, first for a reference, first and last
// for a range, op for an operator. A default item is the constant 0, which Unary relies on.
struct formula_item {
    ItemKind kind = ItemConstant;
    char op = 0;  // '+', '-', '*', '/', '^' (power)
    int first = 0;
    int last = 0;
    double value = 0.0;
};

// One pass over the rows (or the columns) of one group.
class formula_pass {
  public:
    formula_pass(loaded_table& table, bool columns, int group)
        : table_(table), columns_(columns), group_(group) {}
    formula_error_type Run();

  private:
    int Count() const { return columns_ ? TableColumnLimit : TableRowLimit; }
    // Returns the table's own string, so views made from it hold only while that text is
    // unchanged.
    const std::string& Text(int entry) const {
        return columns_ ? table_.Column(group_, entry).text : table_.Row(group_, entry).text;
    }
    char Letter() const { return columns_ ? 'C' : 'R'; }
    // The cells a formula entry fills: (line, column) pairs.
    std::vector<std::pair<int, int>> Cells(int entry) const;
    bool References(int entry, std::vector<int>& refs) const;
    bool Compute(int entry);
    bool Compile(std::string_view text, std::vector<formula_item>& items) const;
    double Reference(int n, int line, int column, bool safe) const;
    double RangeSum(int first, int last, int line, int column) const;
    bool Evaluate(const std::vector<formula_item>& items, int line, int column,
                  double& result) const;
    bool Special(std::string_view body, int entry, bool& handled);
    void SetMissing(int entry);

    loaded_table& table_;
    bool columns_;
    int group_;
};

// A cell belongs to the entry only where row and column name each other's group and the column is
// not hidden. An entry without such a partner gets an empty list, and its formula then writes
// nothing.
std::vector<std::pair<int, int>> formula_pass::Cells(int entry) const {
    std::vector<std::pair<int, int>> cells;
    if (columns_) {
        if (table_.ColumnHidden(group_, entry)) return cells;
        const int rows = table_.Column(group_, entry).row_group;
        if (!table_.RowGroupAllocated(rows)) return cells;
        for (int r = 1; r <= TableRowLimit; ++r)
            if (table_.Row(rows, r).column_group == group_) cells.emplace_back(r, entry);
    } else {
        const int cols = table_.Row(group_, entry).column_group;
        if (!table_.ColumnGroupAllocated(cols)) return cells;
        for (int c = 1; c <= TableColumnLimit; ++c)
            if (table_.Column(cols, c).row_group == group_ && !table_.ColumnHidden(cols, c))
                cells.emplace_back(entry, c);
    }
    return cells;
}

// The entries a formula's readiness hangs on: its letter and up to three digits. False when
// one names 0 or lies beyond the group.
bool formula_pass::References(int entry, std::vector<int>& refs) const {
    const std::string& text = Text(entry);
    // The scan covers the whole text, including a tail after a second "=". References with S are
    // not collected, and of R2..R5 only the ends 2 and 5 are.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (Upper(text[i]) != Letter() || !IsDigit(text[i + 1])) continue;
        int n = 0;
        std::size_t j = i + 1;
        for (int digits = 0; digits < 3 && j < text.size() && IsDigit(text[j]); ++digits, ++j)
            n = n * 10 + (text[j] - '0');
        if (n < 1 || n > Count()) return false;
        refs.push_back(n);
        // Goes back one place because the loop steps on: after the R12 of "R12+R3" the scan
        // resumes at the "+".
        i = j - 1;
    }
    return true;
}

double formula_pass::Reference(int n, int line, int column, bool safe) const {
    // A number outside the group is not an error here; it yields 0 or NA by the table-wide
    // setting, for rows as well as columns.
    if (n < 1 || n > Count()) return table_.current.row_missing_as_zero ? 0.0 : NA;
    if (safe) {
        const std::string& t = Text(n);
        // A safe reference to a label or "!$" entry counts as 0 whatever its cell holds. Indexing
        // an empty text is allowed, as a string ends in a null character.
        if (t[0] == ' ' || t[0] == '*' || t.rfind("!$", 0) == 0) return 0.0;
    }
    const double v = columns_ ? table_.Cell(line, n) : table_.Cell(n, column);
    // Only NA can turn into 0; UN and NC are passed on. Columns follow the table-wide setting,
    // rows the setting of the row referred to.
    if (v == NA) {
        const bool as_zero = columns_ ? table_.current.row_missing_as_zero != 0
                                      : table_.Row(group_, n).missing_as_zero != 0;
        if (as_zero) return 0.0;
    }
    return v;
}

double formula_pass::RangeSum(int first, int last, int line, int column) const {
    // Ends may come in either order, and numbers beyond the group are pulled to its edge rather
    // than refused.
    if (first > last) std::swap(first, last);
    first = std::clamp(first, 1, Count());
    last = std::clamp(last, 1, Count());
    double sum = 0.0;
    bool un = false, nc = false, na = false;
    for (int n = first; n <= last; ++n) {
        // Entries that start with a blank are left out, unless one is the last: with a label in
        // row 2, R1..R3 adds rows 1 and 3.
        if (n != last && Text(n)[0] == ' ') continue;
        const double v = Reference(n, line, column, false);
        if (v == TableUN)
            un = true;
        else if (v == TableNC)
            nc = true;
        else if (v >= NA)
            na = true;
        else
            sum += v;
    }
    // One special value outweighs all numbers, with UN before NC before NA, the same ranking as in
    // Combine.
    if (un) return TableUN;
    if (nc) return TableNC;
    if (na) return NA;
    // A sum above NA would read as a special value later, so it becomes NC.
    return sum > NA ? TableNC : sum;
}

// Special operands are settled before any arithmetic, so their markers never enter a calculation.
// Division by zero gives NC, and so does a result that is infinite or not a number, such as a
// negative base with a fractional power.
double Combine(char op, double a, double b) {
    if (a == TableUN || b == TableUN) return TableUN;
    if (a == TableNC || b == TableNC) return TableNC;
    if (a >= NA || b >= NA) return NA;
    double r = 0.0;
    switch (op) {
        case '+':
            r = a + b;
            break;
        case '-':
            r = a - b;
            break;
        case '*':
            r = a * b;
            break;
        case '/':
            if (b == 0.0) return TableNC;
            r = a / b;
            break;
        default:
            r = std::pow(a, b);
            break;
    }
    return std::isfinite(r) ? r : TableNC;
}

// R1-R2*2 arrives as R1, R2, 2, *, -. With R1 = 10 and R2 = 3 the stack goes 10 3 2, then 10 6,
// then 4. An operator writes its result over its left operand and pushes nothing. False means the
// items do not reduce to exactly one value.
bool formula_pass::Evaluate(const std::vector<formula_item>& items, int line, int column,
                            double& result) const {
    std::array<double, FormulaStackLimit + 1> stack{};
    int top = 0;
    for (const formula_item& item : items) {
        double v = 0.0;
        switch (item.kind) {
            case ItemConstant:
                v = item.value;
                break;
            case ItemReference:
                v = Reference(item.first, line, column, false);
                break;
            case ItemSafeReference:
                v = Reference(item.first, line, column, true);
                break;
            case ItemRange:
                v = RangeSum(item.first, item.last, line, column);
                break;
            case ItemOp:
                if (top < 2) return false;
                stack[top - 2] = Combine(item.op, stack[top - 2], stack[top - 1]);
                --top;
                continue;
        }
        if (top >= FormulaStackLimit) return false;
        stack[top++] = v;
    }
    if (top != 1) return false;
    result = stack[0];
    return true;
}

// Recursive descent over the formula text, emitting postfix items.
class formula_compiler {
  public:
    formula_compiler(std::string_view text, char letter, std::vector<formula_item>& items)
        : text_(text), letter_(letter), items_(items) {}
    // The whole text must be used up; "R1 R2" parses a valid first operand but fails because of
    // what is left.
    bool Compile() { return Expression() && (Skip(), at_ == text_.size()) && ok_; }

  private:
    void Skip() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    // Skips blanks even when the text does not match, but leaves a match unread. Callers can
    // therefore take the operator straight from at_ and step over it themselves.
    bool Peek(std::string_view s) {
        Skip();
        if (text_.substr(at_, s.size()) != s) return false;
        return true;
    }
    // Once ok_ is false nothing more is stored, and the loops above stop on it. Each operand
    // raises the depth by one; an operator takes two values and leaves one, so it lowers it by
    // one.
    void Emit(const formula_item& item) {
        if (static_cast<int>(items_.size()) >= FormulaItemLimit) ok_ = false;
        if (!ok_) return;
        depth_ += item.kind == ItemOp ? -1 : 1;
        if (depth_ > FormulaStackLimit) ok_ = false;
        items_.push_back(item);
    }
    void EmitOp(char op) {
        formula_item item;
        item.kind = ItemOp;
        item.op = op;
        Emit(item);
    }
    bool Number(int& n) {
        Skip();
        if (at_ >= text_.size() || !IsDigit(text_[at_])) return false;
        n = 0;
        while (at_ < text_.size() && IsDigit(text_[at_])) {
            // Further digits are still read but no longer added, which keeps a long number from
            // overflowing the int.
            if (n < 100000) n = n * 10 + (text_[at_] - '0');
            ++at_;
        }
        return true;
    }
    // The operator is emitted after its right term, so equal ranks group from the left: R1-R2-R3
    // becomes R1 R2 - R3 -.
    bool Expression() {
        if (!Term()) return false;
        while (ok_ && (Peek("+") || Peek("-"))) {
            const char op = text_[at_++];
            if (!Term()) return false;
            EmitOp(op);
        }
        return ok_;
    }
    bool Term() {
        if (!Power()) return false;
        while (ok_ && ((Peek("*") && !Peek("**")) || Peek("/"))) {
            const char op = text_[at_++];
            if (!Power()) return false;
            EmitOp(op);
        }
        return ok_;
    }
    // Powers group from the left too: 2**3**2 is 8**2 = 64, not 512.
    bool Power() {
        if (!Unary()) return false;
        while (ok_ && Peek("**")) {
            at_ += 2;
            if (!Unary()) return false;
            EmitOp('^');
        }
        return ok_;
    }
    bool Unary() {
        if (Peek("-")) {
            ++at_;
            // A minus sign is compiled as 0 - x, which takes two extra items of the 35. The
            // operand is a whole Power, so -2**2 is 0 - 4 = -4.
            formula_item zero;
            Emit(zero);
            if (!Power()) return false;
            EmitOp('-');
            return ok_;
        }
        return Primary();
    }
    bool Primary() {
        Skip();
        // nesting_ is not lowered on return, so it counts every primary of the formula,
        // parenthesized ones included. The limit of 80 thus also bounds how deep parentheses can
        // recurse.
        if (at_ >= text_.size() || ++nesting_ > 80) return false;
        const char c = Upper(text_[at_]);
        if (c == '(') {
            ++at_;
            if (!Expression() || !Peek(")")) return false;
            ++at_;
            return true;
        }
        formula_item item;
        if (c == letter_ || c == 'S') {
            ++at_;
            if (!Number(item.first)) return false;
            item.kind = c == 'S' ? ItemSafeReference : ItemReference;
            if (c == letter_ && Peek("..")) {
                at_ += 2;
                Skip();
                // The letter of the second end is optional: R2..R5 and R2..5 are the same range.
                if (at_ < text_.size() && Upper(text_[at_]) == letter_) ++at_;
                if (!Number(item.last)) return false;
                item.kind = ItemRange;
            }
            Emit(item);
            return true;
        }
        if (IsDigit(c) || c == '.') {
            const std::size_t start = at_;
            while (at_ < text_.size() && (IsDigit(text_[at_]) || text_[at_] == '.') &&
                   text_.substr(at_, 2) != "..")
                ++at_;
            // strtod needs a terminated string, which a view does not give. It must use up the
            // whole copy, so "1.2.3" and a lone "." are refused.
            const std::string number(text_.substr(start, at_ - start));
            char* end = nullptr;
            item.value = std::strtod(number.c_str(), &end);
            if (end != number.c_str() + number.size()) return false;
            // Keeps a huge constant from being taken for one of the special values.
            if (item.value > NA) item.value = TableNC;
            Emit(item);
            return true;
        }
        return false;
    }

    std::string_view text_;
    char letter_;
    std::vector<formula_item>& items_;
    std::size_t at_ = 0;
    int depth_ = 0;
    int nesting_ = 0;
    bool ok_ = true;
};

bool formula_pass::Compile(std::string_view text, std::vector<formula_item>& items) const {
    formula_compiler compiler(text, Letter(), items);
    return compiler.Compile();
}

void formula_pass::SetMissing(int entry) {
    for (const auto& [line, column] : Cells(entry))
        table_.Cell(line, column) = NA;
}

// The body of a formula after "=", up to a second "=".
std::string_view FormulaBody(const std::string& text) {
    // The text must not be empty, as its first character is dropped unseen; Run calls Compute only
    // for entries that begin with "=". "=R1+R2 = x" yields "R1+R2".
    std::string_view body(text);
    body.remove_prefix(1);
    const auto second = body.find('=');
    if (second != std::string_view::npos) body = body.substr(0, second);
    const auto last = body.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : body.substr(0, last + 1);
}

// Reads "L?digits" at the cursor; the letter is optional when letters is not empty.
bool ReadEntryNumber(std::string_view s, std::size_t& at, std::string_view letters, int& n,
                     bool& had_letter) {
    // The cursor moves even when no number follows, so a caller that wants to try another reading
    // must restore it.
    while (at < s.size() && s[at] == ' ')
        ++at;
    had_letter = at < s.size() && letters.find(Upper(s[at])) != std::string_view::npos;
    if (had_letter) ++at;
    if (at >= s.size() || !IsDigit(s[at])) return false;
    n = 0;
    while (at < s.size() && IsDigit(s[at])) {
        if (n < 100000) n = n * 10 + (s[at] - '0');
        ++at;
    }
    while (at < s.size() && s[at] == ' ')
        ++at;
    return true;
}

// Two answers come back: handled tells whether the body is one of the special forms, the return
// value whether it was valid. An ordinary formula gives true with handled false, and Compute goes
// on to compile it.
bool formula_pass::Special(std::string_view body, int entry, bool& handled) {
    std::string upper;
    for (char c : body)
        if (c != ' ') upper += Upper(c);
    handled = upper.rfind("PC(", 0) == 0 || upper.rfind("P(", 0) == 0 || upper.rfind("I(", 0) == 0;
    if (!handled) return true;
    // The steps run along the formula's own entries of the other direction.
    const auto cells = Cells(entry);
    auto step_text = [this](int line, int column) -> const std::string& {
        if (columns_) {
            return table_.Row(table_.Column(group_, column).row_group, line).text;
        }
        return table_.Column(table_.Row(group_, line).column_group, column).text;
    };
    std::vector<std::pair<int, int>> steps;
    // Cells that cross a formula of the other direction are no steps, so a computed total does not
    // enter the series.
    for (const auto& cell : cells)
        if (step_text(cell.first, cell.second)[0] != '=') steps.push_back(cell);
    const std::string letter(1, Letter());
    if (upper.rfind("PC(", 0) == 0) {
        std::size_t at = 3;
        int n = 0;
        bool had = false;
        if (!ReadEntryNumber(upper, at, letter, n, had) || !had || upper.substr(at) != ")" ||
            n < 1 || n > Count())
            return false;
        double previous = NA;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const auto [line, column] = steps[k];
            const double v = columns_ ? table_.Cell(line, n) : table_.Cell(n, column);
            double result = TableNC;
            // Percent change from the step before: 100, 110, 99 give NC, 10, -10. The first step
            // has nothing before it, and a previous value that is special, zero or negative also
            // gives NC.
            if (k > 0 && !IsSpecialCellValue(v) && !IsSpecialCellValue(previous) && previous > 0)
                result = (v - previous) * 100.0 / previous;
            table_.Cell(line, column) = result;
            previous = v;
        }
        return true;
    }
    const bool projection = upper[0] == 'P';
    std::size_t at = 2;
    int a = 0, b = 0, rate_entry = 0;
    bool had = false;
    if (!ReadEntryNumber(upper, at, "R", a, had) || at >= upper.size() || upper[at++] != ',')
        return false;
    if (!ReadEntryNumber(upper, at, "C", b, had) || at >= upper.size() || upper[at++] != ',')
        return false;
    if (a < 1 || a > TableRowLimit || b < 1 || b > TableColumnLimit) return false;
    double rate = 0.0;
    const std::size_t rate_start = at;
    // Without a letter the third argument is a plain number. ReadEntryNumber would stop after the
    // 2 of "2.5", so the cursor is put back and strtod reads it all.
    if (ReadEntryNumber(upper, at, "RC", rate_entry, had) && had) {
        if (rate_entry < 1 || rate_entry > (columns_ ? TableRowLimit : TableColumnLimit))
            return false;
    } else {
        at = rate_start;
        const std::size_t close = upper.find(')', at);
        if (close == std::string::npos) return false;
        const std::string number = upper.substr(at, close - at);
        char* end = nullptr;
        rate = std::strtod(number.c_str(), &end);
        if (number.empty() || end != number.c_str() + number.size()) return false;
        at = close;
        had = false;
    }
    if (upper.substr(at) != ")") return false;
    double v = table_.Cell(a, b);
    const bool missing = v >= NA;
    int k = 0;
    for (const auto& [line, column] : steps) {
        // Steps up to and including the start cell's own column (or line, for a column formula)
        // become NA; the series begins after it. A missing start value makes every step NA.
        const bool before = columns_ ? line <= a : column <= b;
        if (before || missing) {
            table_.Cell(line, column) = NA;
            continue;
        }
        ++k;
        double r = rate;
        if (had) {
            // k counts the steps after the start, and step k takes the k-th place of the rate
            // entry, not the place the step itself stands on.
            r = columns_ ? (k <= TableColumnLimit ? table_.Cell(rate_entry, k) : NA)
                         : (k <= TableLineLimit ? table_.Cell(k, rate_entry) : NA);
        }
        // v carries over to the next step, so after one special rate all later steps are NC as
        // well.
        if (IsSpecialCellValue(r) || IsSpecialCellValue(v))
            v = TableNC;
        else
            v = projection ? v * (1.0 + r / 100.0) : v + r;
        if (!std::isfinite(v) || v >= NA) v = TableNC;
        table_.Cell(line, column) = v;
    }
    return true;
}

bool formula_pass::Compute(int entry) {
    const std::string_view body = FormulaBody(Text(entry));
    bool handled = false;
    if (!Special(body, entry, handled)) return false;
    if (handled) return true;
    std::vector<formula_item> items;
    if (!Compile(body, items)) return false;
    // Compiling comes first, so a malformed formula is reported even if it has no cells. If a
    // later cell fails, those already written are reset by SetMissing in Run.
    for (const auto& [line, column] : Cells(entry)) {
        double result = NA;
        if (!Evaluate(items, line, column, result)) return false;
        table_.Cell(line, column) = result;
    }
    return true;
}

formula_error_type formula_pass::Run() {
    formula_error_type error;
    error.columns = columns_;
    // Columns carry the dates and rows the labels, unless the table is transposed.
    const bool date_side = columns_ != (table_.current.transposed != 0);
    // Entries count from 1, so slot 0 stays false. References has already refused numbers outside
    // the group, so its results index this list within bounds.
    std::vector<bool> pending(Count() + 1, false);
    int remaining = 0;
    for (int e = 1; e <= Count(); ++e) {
        const int kind = ClassifyEntry(Text(e), date_side, false);
        if (kind == EntryInvalid) {
            if (Text(e)[0] == '=') SetMissing(e);
            error.code = e;
            return error;
        }
        if (kind == EntryFormula || kind == EntryFormulaTail) {
            pending[e] = true;
            ++remaining;
        }
    }
    bool computed = true;
    // Each round computes the formulas whose references are no longer pending. If entry 1 needs 2
    // and 2 needs plain entry 3, round one computes 2 and round two computes 1. A round that
    // computes nothing ends the loop, so circles cannot run forever.
    while (remaining > 0 && computed) {
        computed = false;
        for (int e = 1; e <= Count(); ++e) {
            if (!pending[e]) continue;
            std::vector<int> refs;
            if (!References(e, refs)) {
                SetMissing(e);
                error.code = e;
                return error;
            }
            if (std::any_of(refs.begin(), refs.end(), [&](int n) { return pending[n]; })) continue;
            // The mark is cleared at once, so later entries in the same round can already use this
            // one.
            pending[e] = false;
            --remaining;
            computed = true;
            if (!Compute(e)) {
                SetMissing(e);
                error.code = e;
                return error;
            }
        }
    }
    if (remaining > 0) {
        // The first entry still pending is reported. It may merely wait for a circle without being
        // part of it, and only its cells are set to NA.
        const int first =
            static_cast<int>(std::find(pending.begin(), pending.end(), true) - pending.begin());
        SetMissing(first);
        error.code = 1000 + first;
    }
    return error;
}

formula_error_type RunGroups(loaded_table& table, bool columns) {
    const int count = columns ? table.column_group_count : table.row_group_count;
    for (int g = 1; g <= std::min(count, TableGroupLimit); ++g) {
        // Gaps in the numbering are passed over. The first error returns at once and leaves the
        // later groups uncomputed.
        if (columns ? !table.ColumnGroupAllocated(g) : !table.RowGroupAllocated(g)) continue;
        formula_pass pass(table, columns, g);
        const formula_error_type error = pass.Run();
        if (error.code != 0) return error;
    }
    return {0, columns};
}

}  // namespace

formula_error_type RunTableFormulas(loaded_table& table) {
    // Rows go first when both settings are on or both are off. Where a row formula and a column
    // formula cross, the direction run second writes the cell last, so the order can change
    // results.
    const bool rows_first = (table.current.transposed != 0) == (table.current.columns_first != 0);
    formula_error_type error = RunGroups(table, !rows_first);
    if (error.code == 0) error = RunGroups(table, rows_first);
    return error;
}

std::string FormulaErrorLine(const loaded_table& table, const formula_error_type& error) {
    const bool transposed = table.current.transposed != 0;
    const std::string word = error.columns != transposed ? "date" : "label";
    // Must be tested before the plain error, as codes above 1000 are above 0 too: 1003 is a circle
    // found at entry 3, while 3 is an error in entry 3.
    if (error.code > 1000) return "    Circular " + word + " definition";
    if (error.code > 0) return "    Error in " + word + " " + std::to_string(error.code);
    return "    Table " + word + " error";
}

}  // namespace quorin
