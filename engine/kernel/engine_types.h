// Fixed-width names, keys and the small records that every unit of the engine passes around.
// Owns no state; the records' contents are filled by the units that use them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorin {

// Keys (command words, option keys, message keys) are 8 characters, names 16, both
// upper case after the upper-case map and padded with blanks.
using Key8 = std::array<char, 8>;
using Name16 = std::array<char, 16>;

// A set over the 256 character codes.
using CharSet = std::bitset<256>;

template <std::size_t N>
constexpr std::array<char, N> MakeFixed(std::string_view s) {
    std::array<char, N> out{};
    out.fill(' ');
    std::copy_n(s.begin(), std::min(s.size(), N), out.begin());
    return out;
}
constexpr Key8 MakeKey8(std::string_view s) {
    return MakeFixed<8>(s);
}
constexpr Name16 MakeName16(std::string_view s) {
    return MakeFixed<16>(s);
}

// The 8 bytes at from as a number that orders as they do (unsigned, the first byte highest):
// a 16-byte key compares as two of them, where std::array's order calls memcmp each time.
inline std::uint64_t OrderedWord(const std::uint8_t* from) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// The characters before the first blank.
template <std::size_t N>
std::string_view TrimName(const std::array<char, N>& name) {
    std::string_view v(name.data(), N);
    auto blank = v.find(' ');
    return blank == std::string_view::npos ? v : v.substr(0, blank);
}

// All characters with trailing blanks removed (inner blanks kept).
template <std::size_t N>
std::string_view TrimRightName(const std::array<char, N>& name) {
    std::string_view v(name.data(), N);
    auto last = v.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
}

template <std::size_t N>
bool IsBlankName(const std::array<char, N>& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// A date as the command language writes it; all fields 16-bit as stored.
struct period_date_type {
    std::int16_t notation_year = 0;  // year since 1900 as written; 0 for a calendar date
    std::int16_t period = 0;
    std::int16_t offset = 0;
    std::int16_t year = 0;   // calendar year since 1900; 0 marks the null date
    std::int16_t month = 0;  // 1..12, 0 not yet known
    std::int16_t day = 0;    // 1..31, 0 not yet known, 32 last day of the month
    std::uint8_t weekday = 0;
    std::uint8_t kind = 9;  // frequency kind of the notation; 8 calendar date
};

// The engine's file name record.
struct filename {
    char drive = ' ';       // blank for none
    std::string directory;  // ends with its separator when there is one
    std::string name;
    Name16 extension = MakeName16("");
    bool quoted = false;
    Key8 key = MakeKey8("X_______");
};

// A setting's default file: a bare name with its extension, known to the settings by key.
inline filename DefaultFileName(std::string_view name, std::string_view extension,
                                std::string_view key) {
    filename f;
    f.name = std::string(name);
    f.extension = MakeName16(extension);
    f.key = MakeKey8(key);
    return f;
}

// An object reference as read from a command: bank:name.version.
struct object_name_type {
    std::uint8_t no_bank = 1;
    std::uint8_t reserved = 0;
    Name16 bank = MakeName16("");
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
    std::int16_t extra = 0;
};

}  // namespace quorin
