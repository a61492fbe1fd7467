// How names, texts, type codes and periods cross to a database: the 17-byte names the driver
// takes and gives, header texts, the type words documents are stored under, and periods as
// the days that start them. Nothing here calls the library.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "banks/bank_format.h"
#include "banks/database_link_library.h"
#include "dbdrivers/cvn_api.h"
#include "kernel/engine_types.h"

namespace quorin {

struct target_node;

// The database object type of an engine type code; 0 when a database bank does not store it.
int DatabaseTypeCode(std::uint8_t type);

// A period at frequency to the first day that lies in it, at 12:00:00 (or time given).
CvnTimestamp PeriodToTimestamp(std::int32_t period, std::int32_t frequency, std::int32_t hour = 12,
                               std::int32_t minute = 0, std::int32_t second = 0);
std::int32_t TimestampToPeriod(const CvnTimestamp& time, std::int32_t frequency);
std::uint16_t TimestampToPackedDate(const CvnTimestamp& time);

namespace dblink {

// A 16-character name to the 17-byte text the driver takes: trailing blanks dropped.
struct name_text {
    std::array<char, CVN_NAME_SIZE> chars{};
    explicit name_text(std::string_view name) {
        const std::size_t n = std::min<std::size_t>(name.size(), CVN_NAME_SIZE - 2);
        std::copy_n(name.begin(), n, chars.begin());
    }
    char* data() { return chars.data(); }
};

// A name the driver returned, up to its first blank, control or non-ASCII character.
Name16 HeaderName(const char* text);
// A name's 15 positions without trailing blanks (or bytes 255).
std::string Trimmed(const Name16& name);

// A header text up to its NUL, without trailing blanks.
template <std::size_t N>
std::string HeaderText(const char (&text)[N]) {
    std::string s(text, TextLengthToNul(text, N));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

template <std::size_t N>
void CopyText(char (&to)[N], std::string_view from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

std::string TypeWordOf(std::uint8_t type);
Name16 ObjectName(const target_node& target);
// The target's version, or the session's default version of its type.
Name16 VersionName(const target_node& target);
// The object entry as the directory shows it: type word, bank:name.version.
std::string EntryText(const target_node& target);
// The type word a document is stored under: that of the documented type.
std::string DocumentTypeName(std::uint8_t type);
// A file name as one text: folder, name and extension.
std::string PathText(const filename& file);
CvnTimestamp DayBefore(CvnTimestamp time);

}  // namespace dblink
}  // namespace quorin
