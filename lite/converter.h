// Frequency conversion of the light automation object: a comma list of series expressions at
// one source frequency becomes one value per period of a coarser target frequency, each the
// statistic of the source values that fall into the period, optionally from source periods
// shifted by a number of periods. The source values come from its own compute engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lite/compute_engine.h"
#include "lite/open_banks.h"

namespace lite {

enum ConvertMethod : std::int32_t {
    MethodAverage = 0,
    MethodEmpty = 1,  // a sum, as Total
    MethodFirst = 2,
    MethodLast = 3,
    MethodMaximum = 4,
    MethodMinimum = 5,
    MethodRange = 6,
    MethodSpread = 7,  // needs three present values
    MethodTotal = 8,
};

// The method whose name begins with the text (three characters at least, without regard to
// case); an empty text is Empty; -1 when none.
std::int32_t ConvertMethodOf(std::string_view text);
// The method's statistic over a group's values, missing ones skipped; missing when none is
// present (and for Spread below three).
double GroupStatistic(std::int32_t method, std::span<const double> values);

class Converter {
  public:
    explicit Converter(DataSource& source) : source_(source), engine_(source) {}

    bool Convert(std::string_view frequency, std::string_view start, std::string_view end,
                 std::string_view list, std::string_view method, std::string_view shift);

    double Value(std::int32_t expression, std::int32_t offset) const;
    std::int32_t PeriodAt(std::int32_t offset) const;
    std::int32_t PeriodCount() const;
    std::string ExpressionAt(std::int32_t index) const;
    std::int32_t ExpressionCount() const;
    std::int32_t Frequency() const { return has_results_ ? target_ : 0; }
    std::int32_t ErrorCode() const { return error_; }
    const std::string& ErrorText() const { return error_text_; }

  private:
    void Reset();
    bool Fail(std::int32_t code, std::string text);
    // The source period holding the first day of target period `index`; 0 when none.
    std::int32_t SourceOf(std::int64_t index) const;

    DataSource& source_;
    ComputeEngine engine_;
    std::string expanded_;
    std::vector<std::string> items_;
    std::int32_t shifted_first_ = 0;
    std::int32_t shifted_last_ = 0;
    std::vector<double> results_;
    bool has_results_ = false;
    std::int32_t ratio_ = 0;
    std::int32_t method_ = MethodEmpty;
    std::int32_t shift_ = 0;
    std::int32_t error_ = 0;
    std::string error_text_;
    std::int32_t source_frequency_ = 0;
    std::int32_t source_first_ = 0;
    std::int32_t source_last_ = 0;
    std::int32_t target_ = 0;
    std::int32_t start_ = 0;
    std::int32_t end_ = 0;
};

}  // namespace lite
