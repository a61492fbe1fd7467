// CHANGE: the values of one series edited period by period before a simulation, stored in
// the primary bank. The arithmetic is apart from the command so that it can be checked alone.
#pragma once

#include <cstdint>
#include <vector>

namespace quorin {

// A series' values over first..first + size - 1 and where its own data start (a %CHANGE is
// not applied to the first value of the series).
struct change_values {
    std::int32_t first = 0;
    std::vector<double> values;
    std::int32_t data_first = 0;
    double& at(std::int32_t t) { return values[static_cast<std::size_t>(t - first)]; }
    double at(std::int32_t t) const { return values[static_cast<std::size_t>(t - first)]; }
};

struct change_fault {
    std::int32_t period = 0;
    const char* key = "";  // the kernel's message: ZERODIV or RANGE
};

struct change_rules {
    std::uint8_t mode = 1;  // a Change… code of model/model_settings
    bool cumulate = false;
    std::int32_t periods_per_year = 1;
};

// One item: value applied to from..to (inside the held range). A missing value changes
// nothing; a missing old value (or base value) stays missing; a result that is not a finite
// value becomes missing with a fault. total runs over the whole command under CUMULATE.
void ChangeItem(change_values& series, const change_values* base, std::int32_t from,
                std::int32_t to, double value, const change_rules& rules, double& total,
                std::vector<change_fault>& faults);

void ChangeCommand();

}  // namespace quorin
