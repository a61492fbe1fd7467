// The series editor's values as texts and back (series_values.h).
#include "frontend/editors/series_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/session/text_routines.h"

namespace quorin::frontend::editors {

// Converts doubles to grid texts and back, keeping no state between calls. FullPrecisionText
// builds on DisplayText, reading the result back and going to more digits when something was lost.
// In the other direction PrepareColumnWrite finds the span to write, then takes for each cell the
// missing value, the fetched double or what ReadCellNumber makes of the text, in that order of
// preference.
std::string PlainNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    // The six fixed decimals put a point in the text, so zeros of a whole number survive: 100 goes
    // from "100.000000" to "100." and then "100".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

std::vector<std::string> PeriodLabels(const std::vector<double>& calendar,
                                      const std::string& frequency_text, bool wide_real) {
    std::vector<std::string> labels;
    if (calendar.empty()) return labels;
    auto real = [wide_real](double v) {
        return wide_real ? v : static_cast<double>(static_cast<float>(v));
    };
    const char first = static_cast<char>(
        std::toupper(static_cast<unsigned char>(frequency_text.empty() ? ' ' : frequency_text[0])));
    const double divisor = (first == 'D' || first == 'W') ? 10000 : 100;
    const double c1 = real(calendar[0]);
    // A first year below 10 has no leading zero, and the factor 100 makes up for the missing digit
    // pair: 501 (length 3) gives 100 * 19 * 10^2, and 9501 (length 4) gives 1 * 19 * 10^4, both
    // 190000.
    const double multiplier = c1 / divisor < 10 ? 100 : 1;
    const int length = static_cast<int>(PlainNumber(c1).size());
    // The first period sets one offset for the whole column, so labels run on past 1999: 10001 +
    // 190000 is 200001.
    const double offset = multiplier * 19 * std::pow(10.0, 2 * (length / 2));
    labels.reserve(calendar.size());
    for (double c : calendar)
        labels.push_back(PlainNumber(real(real(c) + offset)));
    return labels;
}

std::string DisplayText(double value, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // A value that rounds to zero shows without a sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string FullPrecisionText(double value) {
    std::string text = DisplayText(value, MaxDecimals);
    if (std::strtod(text.c_str(), nullptr) == value) return text;
    char buffer[64];
    // Seventeen significant digits bring back any finite double, so the last pass needs no
    // fallback: 0.1 + 0.2 still reads as 0.3 with 16.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

bool ReadCellNumber(const std::string& text, double& value) {
    const std::string t = UpperCase(Trim(text));
    std::string plain;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    // A comma passes only after a digit and before the point: "1,234.5" becomes "1234.5", while
    // ",5" stops the scan and is refused.
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        const char ch = t[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            plain += ch;
            digits = true;
        } else if (ch == ',' && !point && digits) {
            // A digit group mark: dropped.
        } else if (ch == '.' && !point) {
            plain += ch;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (i < t.size() && t[i] == 'E') {
        plain += 'E';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
        bool exponent_digits = false;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
            plain += t[i];
            exponent_digits = true;
        }
        // strtod would take "1.5E" as 1.5 and ignore the E, so the incomplete exponent is refused
        // here.
        if (!exponent_digits) return false;
    }
    if (i != t.size()) return false;
    char* end = nullptr;
    const double v = std::strtod(plain.c_str(), &end);
    // An overflow such as 1e999 comes back infinite and is refused; value stays untouched on
    // failure.
    if (end == plain.c_str() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool IsMissingText(const std::string& text) {
    const std::string t = UpperCase(Trim(text));
    return t.empty() || t == "NA" || t[0] == 'M';
}

ColumnWriteResult PrepareColumnWrite(const std::vector<std::string>& shown,
                                     const std::vector<SeriesCell>& cells, double missing,
                                     ColumnWrite& write, int& bad_period) {
    write = {};
    bad_period = 0;
    // Unlike IsMissingText, this counts M as content, so an M at either end stays in the span and
    // is written as missing.
    auto has_content = [&](std::size_t p) {
        const std::string t = UpperCase(Trim(shown[p]));
        return !t.empty() && t != "NA";
    };
    const std::size_t n = std::min(shown.size(), cells.size());
    std::size_t f1 = 0;
    while (f1 < n && !has_content(f1))
        ++f1;
    // Also catches n == 0, before n - 1 would wrap around.
    if (f1 == n) return ColumnWriteResult::empty;
    std::size_t f2 = n - 1;
    while (f2 > f1 && !has_content(f2))
        --f2;
    write.first = static_cast<int>(f1) + 1;
    write.last = static_cast<int>(f2) + 1;
    write.values.reserve(f2 - f1 + 1);
    for (std::size_t p = f1; p <= f2; ++p) {
        if (IsMissingText(shown[p])) {
            write.values.push_back(missing);
        } else if (cells[p].fetched) {
            // The shown text may have lost digits: 1.5E-9 can show as 0.00.
            write.values.push_back(*cells[p].fetched);
        } else {
            double v = 0;
            if (!ReadCellNumber(cells[p].text.empty() ? shown[p] : cells[p].text, v)) {
                bad_period = static_cast<int>(p) + 1;
                // Drops the values gathered so far, so a refused column leaves no partial write.
                write = {};
                return ColumnWriteResult::bad_cell;
            }
            write.values.push_back(v);
        }
    }
    return ColumnWriteResult::ready;
}

// The position in names is the result, so entries must keep their order. The text is not trimmed.
int FrequencyIndex(const std::string& text) {
    static const char* const names[] = {"ANNUAL",  "SEMIANNUAL", "QUARTERLY", "BIMONTHLY",
                                        "MONTHLY", "LUNAR",      "TENDAY",    "WEEKLY",
                                        "DAILY",   "PERIODIC"};
    const std::string t = UpperCase(text);
    for (int i = 0; i < 10; ++i)
        if (t == names[i]) return i;
    return -1;
}

}  // namespace quorin::frontend::editors
