// Number format and result text building of the session wrapper.
#include "client/wq_text.h"

#include "client/wq_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quorin::client {

namespace {

// The missing value: it and every larger magnitude are written as the missing text. Smaller
// values, however large, are data and are written in full, or an editor would store them back
// as missing.
constexpr double MissingValue = 1.0e15;
// Longest name taken from a field of an export's series list.
constexpr std::size_t ListFieldLength = 80;

}  // namespace

// The number is rounded half up at the given places on its shortest decimal form, the one
// that reads back as the same double: adding the half unit in binary can land just below a
// half, and then cutting the digits rounds 3.75 down to 3.7.
std::optional<std::string> FormatNumber(double value, int decimals) {
    const int places = decimals > 0 ? decimals : 0;
    if (std::isnan(value) || std::fabs(value) >= MissingValue) return std::nullopt;

    // |value| = 0.D1D2D3... x 10^(exponent + 1), from its shortest scientific form.
    char buffer[64];
    const std::to_chars_result written = std::to_chars(
        buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view form(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = form.find('e');
    std::string digits;
    for (char c : form.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(form.substr(e + 1)).c_str());

    // Keep the digits down to the last place; the next one decides the rounding.
    const long keep = static_cast<long>(exponent) + 1 + places;
    std::string kept;
    for (long i = 0; i < keep; ++i)
        kept += i < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    const char next = keep >= 0 && keep < static_cast<long>(digits.size())
                          ? digits[static_cast<std::size_t>(keep)]
                          : '0';
    if (next >= '5') {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    if (kept.size() < static_cast<std::size_t>(places) + 1)
        kept.insert(0, static_cast<std::size_t>(places) + 1 - kept.size(), '0');
    const std::size_t whole = kept.size() - static_cast<std::size_t>(places);

    std::string text;
    if (value < 0) text += '-';
    // The whole part without leading zeros ("0" when below 1).
    const std::size_t first = std::min(kept.find_first_not_of('0'), whole - 1);
    text.append(kept, first, whole - first);
    if (places > 0) {
        text += '.';
        text.append(kept, whole, std::string::npos);
    }
    return text;
}

char UpperCase1252(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
    // Latin-1 letters: à..þ but the division sign; ß and ÿ have no upper case there.
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<char>(byte - 0x20);
    switch (byte) {
        case 0x9A:
            return static_cast<char>(0x8A);  // š
        case 0x9C:
            return static_cast<char>(0x8C);  // œ
        case 0x9E:
            return static_cast<char>(0x8E);  // ž
        case 0xFF:
            return static_cast<char>(0x9F);  // ÿ
        default:
            return c;
    }
}

bool ResultText::Append(std::string_view item, bool quoted, ItemEnd end) {
    std::size_t length = item.size() + (quoted ? 2 : 0);
    if (end == ItemEnd::Tab) length += 1;
    if (end == ItemEnd::LineEnd) length += 2;
    if (text_.size() + length > ResultTextLimit) return false;
    if (quoted) text_ += '"';
    for (char c : item)
        text_ += UpperCase1252(c);
    if (quoted) text_ += '"';
    if (end == ItemEnd::Tab) text_ += '\t';
    if (end == ItemEnd::LineEnd) text_ += "\r\n";
    return true;
}

bool ResultText::AppendValue(double value, int decimals, std::string_view missing,
                             bool quote_missing, ItemEnd end) {
    // Digits beyond the limit could never fit; cutting them keeps the answer and saves time.
    int places =
        decimals < static_cast<int>(ResultTextLimit) ? decimals : static_cast<int>(ResultTextLimit);
    std::optional<std::string> number = FormatNumber(value, places);
    if (!number) return Append(missing, quote_missing, end);
    return Append(*number, false, end);
}

bool ResultText::EndLine() {
    return Append({}, false, ItemEnd::LineEnd);
}

// The comma fields of a series list, blanks around them dropped, each cut to its longest.
std::vector<std::string> ListFields(std::string_view list) {
    std::vector<std::string> fields;
    while (true) {
        std::size_t comma = list.find(',');
        std::string_view field = list.substr(0, comma);
        std::size_t start = field.find_first_not_of(' ');
        std::size_t end = field.find_last_not_of(' ');
        field = start == std::string_view::npos ? std::string_view{}
                                                : field.substr(start, end - start + 1);
        fields.emplace_back(field.substr(0, ListFieldLength));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return fields;
}

// Builds the text of an export from the reply's reals (the date row first when dates come,
// then one row per series). False when an item did not fit: the text so far stays.
bool BuildExportText(ResultText& out, const double* values, int series, int periods, bool dates,
                     const std::vector<std::string>& names, std::string_view missing, int decimals,
                     std::int16_t flags) {
    bool header = (flags & WQNoHeader) == 0;
    bool quoted = (flags & WQNoQuotes) == 0;
    int rows = series + (dates ? 1 : 0);
    auto value_at = [&](int row, int period) { return values[row * periods + period]; };
    auto name_of = [&](int s) {
        return static_cast<std::size_t>(s) < names.size() ? names[s] : std::string();
    };
    auto end_of = [](bool last) { return last ? ItemEnd::LineEnd : ItemEnd::Tab; };

    if ((flags & WQLinePerPeriod) != 0) {
        if (header) {
            std::vector<std::string> items;
            if (dates) items.emplace_back("DATE");
            for (int s = 0; s < series; ++s)
                items.push_back(name_of(s));
            if (items.empty() && !out.EndLine()) return false;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (!out.Append(items[i], quoted, end_of(i + 1 == items.size()))) return false;
            }
        }
        for (int p = 0; p < periods; ++p) {
            if (rows == 0 && !out.EndLine()) return false;
            for (int row = 0; row < rows; ++row) {
                int places = dates && row == 0 ? 0 : decimals;
                if (!out.AppendValue(value_at(row, p), places, missing, quoted,
                                     end_of(row + 1 == rows))) {
                    return false;
                }
            }
        }
        return true;
    }

    // One line per row: the date row (led by "NAME") and then each series led by its name.
    for (int row = 0; row < rows; ++row) {
        bool date_row = dates && row == 0;
        int places = date_row ? 0 : decimals;
        if (header) {
            std::string lead = date_row ? std::string("NAME") : name_of(row - (dates ? 1 : 0));
            if (!out.Append(lead, quoted, end_of(periods == 0))) return false;
        } else if (periods == 0 && !out.EndLine()) {
            return false;
        }
        for (int p = 0; p < periods; ++p) {
            if (!out.AppendValue(value_at(row, p), places, missing, quoted,
                                 end_of(p + 1 == periods))) {
                return false;
            }
        }
    }
    return true;
}

void BuildMatrixText(ResultText& out, const double* values, int rows, int columns,
                     std::string_view missing, int decimals) {
    // Items that do not fit are left out; the rest of the matrix is still tried.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            ItemEnd end = c + 1 == columns ? ItemEnd::LineEnd : ItemEnd::Tab;
            out.AppendValue(values[r * columns + c], decimals, missing, false, end);
        }
    }
}

void BuildComputeText(ResultText& out, const double* values, int count, std::string_view missing,
                      int decimals) {
    // The line stops at the first value that does not fit, so that it stays a true prefix.
    if (count <= 0) {
        out.EndLine();
        return;
    }
    for (int i = 0; i < count; ++i) {
        ItemEnd end = i + 1 == count ? ItemEnd::LineEnd : ItemEnd::Tab;
        if (!out.AppendValue(values[i], decimals, missing, false, end)) return;
    }
}

}  // namespace quorin::client
