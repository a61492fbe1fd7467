// How the series data commands write values and lists as text in the client's locale.
#pragma once

#include <string>
#include <vector>

namespace quorin::invoke {

// Items joined by the separator, a CR LF instead after every `columns` items (0: one line);
// no item is added once the text holds more than 16,000 characters.
std::string JoinItems(const std::vector<std::string>& items, const std::string& separator,
                      int columns);
// The decimal sign of the process's locale.
char LocaleDecimalSign();
// A value as GETSERIES writes it: `missing` for a missing value; "Currency" in the locale's
// money form; "Scientific" as +d.ddE+xx (a minus sign ahead of the plus); "English" rounded
// and written with '.', no trailing zeros and a blank before a value that is not negative;
// any other format fixed with the decimals and the locale's decimal sign.
std::string FormatSeriesValue(double value, const std::string& format, const std::string& missing,
                              int decimals);

}  // namespace quorin::invoke
