// The compute engine of the light automation object: a comma list of expressions over series,
// evaluated for every period of a range at one frequency. It expands named lists, parses each
// expression, fetches each distinct series once over the range widened by lags and leads, and
// runs the postfix code on a stack per period; a missing value makes that period missing.
// It owns no banks: the data source it is given answers every read.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lite/expr_parser.h"
#include "lite/open_banks.h"

namespace lite {

// A real is missing when it is not finite or its magnitude reaches the stored missing value.
// (A NaN fails the comparison and so counts as missing.)
inline bool IsMissing(double value) {
    return !(std::fabs(value) < MissingValue);
}

// The sum of squared deviations from the mean of values known to be present, taken in two
// passes: equal to Σx² − (Σx)²/k in exact arithmetic, but neither loses every digit at a
// level far above the spread nor comes out negative.
double CentredSumOfSquares(std::span<const double> present);

// The aggregate of a function code over values, missing values skipped; missing when none is
// present or the code is not an aggregate.
double AggregateOf(std::int32_t code, std::span<const double> values);

// Lists named by "#NAME" items expand to their contents, at most this many levels deep.
inline constexpr std::int32_t MaxListDepth = 10;

// Expands the comma list: blank items dropped, "#NAME" items replaced by the items of the
// LIST object NAME (again expanded) when it has a text. False with an error text naming the
// list when lists nest deeper than MaxListDepth or name themselves.
bool ExpandList(std::string_view list, DataSource& source, std::string& expanded,
                std::string& error);

class ComputeEngine {
  public:
    explicit ComputeEngine(DataSource& source) : source_(source) {}

    bool Compute(std::string_view frequency, std::string_view start, std::string_view end,
                 std::string_view list);
    // Expands and parses the list with no frequency and registers every series it names,
    // those behind period references too; nothing is read or evaluated.
    bool Prepare(std::string_view list);

    double Value(std::int32_t expression, std::int32_t offset) const;
    std::int32_t PeriodAt(std::int32_t offset) const;
    std::int32_t PeriodCount() const;
    std::string ExpressionAt(std::int32_t index) const;
    std::int32_t ExpressionCount() const;
    std::int32_t Frequency() const { return frequency_; }
    std::int32_t SeriesCount() const { return static_cast<std::int32_t>(series_.size()); }
    std::string SeriesName(std::int32_t index) const;
    std::int32_t ErrorCode() const { return error_; }
    const std::string& ErrorText() const { return error_text_; }

  private:
    struct Expression {
        std::vector<CodeNode> code;
        std::vector<std::int32_t> ends;  // end node of each group
    };

    void Clear();
    bool Fail(std::int32_t code, std::string text);
    bool ParseAll(std::int32_t frequency, bool add_versions, bool behind_periods);
    std::int32_t Register(const std::string& full_name);
    // Runs code[begin, end) at period offset `at` (may lie outside the range inside repeat
    // groups); false when the period fails.
    bool Run(Expression& expr, std::size_t begin, std::size_t end, std::int64_t at);
    // False when the stack is full (a code list is refused at parse before it can get there).
    bool Push(double value) {
        if (top_ + 1 >= static_cast<std::int32_t>(stack_.size())) return false;
        stack_[static_cast<std::size_t>(++top_)] = value;
        return true;
    }
    bool Apply(Expression& expr, const CodeNode& call, std::int64_t at);
    std::string QualifiedSeries(const CodeNode& series) const;

    DataSource& source_;
    ExprParser parser_;

    std::vector<double> block_;  // one row per series, `width_` columns
    std::int64_t width_ = 0;
    std::vector<std::string> series_;
    std::vector<double> results_;  // one row per expression
    bool has_results_ = false;
    std::string expanded_;
    std::vector<std::string> items_;
    std::int32_t error_ = 0;
    std::string error_text_;
    std::int32_t start_ = 0;
    std::int32_t end_ = 0;
    std::int32_t max_lag_ = 0;
    std::int32_t min_lag_ = 0;
    std::int32_t frequency_ = 0;
    std::vector<Expression> expressions_;
    std::vector<double> stack_ = std::vector<double>(ExprParser::StackSlots);
    std::int32_t top_ = -1;
};

}  // namespace lite
