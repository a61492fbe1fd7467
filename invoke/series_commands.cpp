// The series data commands: GETSERIES, GETDATES, GETPERIODSIZE and PUTSERIES move the values
// and periods of the engine's current range to and from texts in the client's locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <string>
#include <vector>

#include "frontend/session/text_routines.h"
#include "invoke/client_command_words.h"
#include "invoke/series_texts.h"
#include "invoke/shared_routines.h"

namespace quorin::invoke {

namespace {

std::string Parameter(const ClientCommand& command, const char* key, const char* default_value) {
    return GetParameter(key, command.request, default_value);
}

// The word is compared in any case, and one that is not known gives a tab, the same as the
// default.
std::string Separator(const ClientCommand& command) {
    const std::string delimit = frontend::UpperCase(Parameter(command, "Delimit", "Tab"));
    if (delimit == "LINE") return "\r\n";
    if (delimit == "SPACE") return " ";
    return "\t";
}

}  // namespace

// With 3 columns the line break replaces the separator before items 3, 6 and so on, counted from
// 0. Zero or a negative count puts everything on one line.
std::string JoinItems(const std::vector<std::string>& items, const std::string& separator,
                      int columns) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Tested before an item is added, so no item is cut in half; the text can pass the limit
        // by the last item and its separator.
        if (text.size() > kResultTextLimit) break;
        if (i > 0)
            text += columns > 0 && i % static_cast<std::size_t>(columns) == 0 ? "\r\n" : separator;
        text += items[i];
    }
    return text;
}

// Reads the global locale at each call, so a later change of it takes effect at once.
char LocaleDecimalSign() {
    return std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
}

// CURRENCY, SCIENTIFIC and ENGLISH have their own layout; any other word gives a plain fixed
// number. to_chars ignores the locale and writes '.', so the locale's signs are put in afterwards.
// Infinities and NaN count as missing.
std::string FormatSeriesValue(double value, const std::string& format, const std::string& missing,
                              int decimals) {
    if (IsMissingValue(value) || !std::isfinite(value)) return missing;
    const std::string upper = frontend::UpperCase(format);
    const char sign = LocaleDecimalSign();
    // The largest double has 309 digits before the point, so with 14 decimals and a sign the fixed
    // form fits.
    char buffer[400];
    // The places come from the locale, or are 2 when it names none; `decimals` is not used here.
    // With $ , and . as signs, -1234567.891 is formatted without its sign as 1234567.89, grouped,
    // and returned as -$1,234,567.89.
    if (upper == "CURRENCY") {
        const auto& money = std::use_facet<std::moneypunct<char>>(std::locale());
        const int places = money.frac_digits() > 0 ? money.frac_digits() : 2;
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                             std::chars_format::fixed, places);
        if (ec != std::errc()) return missing;
        std::string digits(buffer, end);
        const std::size_t dot = digits.find('.');
        std::string whole = digits.substr(0, dot);
        const std::string fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
        // Works from the right so that places still to come do not shift: 1234567 gets a sign at
        // 4, then at 1. The size is made an int first, because a short number would wrap below
        // zero as an unsigned one.
        if (money.thousands_sep() != '\0' && !money.grouping().empty())
            for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
                whole.insert(static_cast<std::size_t>(at), 1, money.thousands_sep());
        std::string text = money.curr_symbol() + whole;
        if (!fraction.empty()) text += money.decimal_point() + fraction;
        return value < 0 ? "-" + text : text;
    }
    decimals = std::clamp(decimals, 0, 14);
    std::string text;
    if (upper == "SCIENTIFIC") {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                             std::chars_format::scientific, decimals);
        if (ec != std::errc()) return missing;
        std::string digits(buffer, end);
        // The exponent with its sign and at least two digits.
        const std::size_t e = digits.find('e');
        // In 1.50e+02 the exponent's sign stands right after the e and its digits start at e + 2.
        std::string exponent = digits.substr(e + 2);
        while (exponent.size() < 2)
            exponent.insert(0, "0");
        text = std::string(value < 0 ? "-" : "") + "+" + digits.substr(0, e) + "E" + digits[e + 1] +
               exponent;
    } else {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                             std::chars_format::fixed, decimals);
        if (ec != std::errc()) return missing;
        text.assign(buffer, end);
        if (upper == "ENGLISH") {
            // The rounded number written without the locale: '.', no trailing zeros, a blank
            // where a minus sign would stand.
            const std::size_t dot = text.find('.');
            // Zeros are dropped only behind a point, so 100 with no decimals stays 100.
            if (dot != std::string::npos) {
                text.erase(text.find_last_not_of('0') + 1);
                if (text.back() == '.') text.pop_back();
            }
            // -0.001 with 2 decimals is -0.00, which has been cut to -0 here; it ends as a blank
            // and 0.
            if (text == "-0") text = "0";
            return text[0] == '-' ? text : " " + text;
        }
    }
    for (char& c : text)
        if (c == '.') c = sign;
    return text;
}

// Every failure assigns an empty text, so the result is set on each path and the caller cannot
// tell a failure from an empty range.
void RunGetSeries(ClientCommand& command) {
    const std::string series = Parameter(command, "Series", "");
    const int columns = GetIntegerParameter("Columns", command.request, 0);
    const int decimals =
        std::clamp<int>(GetIntegerParameter("Decimals", command.request, 2), 0, 14);
    const std::string separator = Separator(command);
    const std::string format = Parameter(command, "Format", "Number");
    const std::string missing = Parameter(command, "Missing", "NA");
    if (series.empty()) return AssignResultText(command, "");
    const std::int32_t n = command.session.PeriodCount();
    if (n <= 0) return AssignResultText(command, "");
    std::vector<double> values(static_cast<std::size_t>(n), kMissingValue);
    // The vector is passed to be filled, so its size is checked again: the items must stand for
    // exactly the n periods.
    if (!command.session.ComputeValues(series, n, values) ||
        values.size() != static_cast<std::size_t>(n))
        return AssignResultText(command, "");
    std::vector<std::string> items;
    items.reserve(values.size());
    for (double value : values)
        items.push_back(FormatSeriesValue(value, format, missing, decimals));
    AssignResultText(command, JoinItems(items, separator, columns));
}

// Asks the engine for the period number of each place in the range and writes it as text by the
// frequency letter. Without a letter the numbers cannot be read as dates, so the result is empty.
void RunGetDates(ClientCommand& command) {
    const bool calendar = GetBooleanParameter("Calendar", command.request, false);
    const int columns = GetIntegerParameter("Columns", command.request, 0);
    const std::string separator = Separator(command);
    const std::string letter = command.session.FrequencyLetter();
    if (letter.empty()) return AssignResultText(command, "");
    const std::int32_t n = command.session.PeriodCount();
    if (n <= 0) return AssignResultText(command, "");
    std::vector<double> values(static_cast<std::size_t>(n), kMissingValue);
    if (!command.session.ComputeValues("Calendar(0)", n, values))
        return AssignResultText(command, "");
    std::vector<std::string> items;
    items.reserve(values.size());
    for (double value : values) {
        // The cast below cuts off decimals, so a period that arrives as 23.9999 would become 23
        // without the rounding.
        const double period = std::round(value);
        // A missing period gives an empty item, not none, so the later dates keep their places.
        items.push_back(IsMissingValue(period)
                            ? ""
                            : PeriodToText(letter[0], static_cast<std::int32_t>(period), calendar));
    }
    AssignResultText(command, JoinItems(items, separator, columns));
}

void RunGetPeriodSize(ClientCommand& command) {
    AssignResultNumber(command, command.session.PeriodCount());
}

// Tokens fill the range from its first period. With 4 periods, "1.5 2 3" stores three values and
// leaves the fourth missing; tokens beyond the range are passed over. The checks run in order, so
// a request lacking both series and text reports StatusNoSeries.
void RunPutSeries(ClientCommand& command) {
    const std::string series = Parameter(command, "Series", "");
    const std::string label = Parameter(command, "Label", "");
    const std::string source = Parameter(command, "Source", "");
    const std::string text = Parameter(command, "Text", "");
    if (series.empty()) return AssignResultNumber(command, StatusNoSeries);
    if (text.empty()) return AssignResultNumber(command, StatusNoText);
    const std::int32_t n = command.session.PeriodCount();
    if (n <= 0) return AssignResultNumber(command, StatusFailed);
    std::vector<double> values(static_cast<std::size_t>(n), kMissingValue);
    std::size_t place = 0;
    std::size_t at = 0;
    bool any = false;
    // Tokens are runs of characters above the blank.
    while (at < text.size()) {
        // Tab, CR and LF all count as blanks, so each separator GETSERIES can write is accepted. A
        // run of them is one gap, and an empty item between two separators takes no place. The
        // cast keeps bytes above 127 from comparing as negative and passing for blanks.
        while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ')
            ++at;
        // Blanks at the end of the text would otherwise yield one more, empty token.
        if (at == text.size()) break;
        const std::size_t start = at;
        while (at < text.size() && static_cast<unsigned char>(text[at]) > ' ')
            ++at;
        any = true;
        if (place < values.size()) values[place++] = TextToValue(text.substr(start, at - start));
    }
    // A text of blanks alone passes the empty check above; it fails here before it could overwrite
    // the series with missing values.
    if (!any) return AssignResultNumber(command, StatusFailed);
    AssignResultNumber(command, command.session.StoreSeries(series, label, source, values)
                                    ? StatusDone
                                    : StatusFailed);
}

}  // namespace quorin::invoke
