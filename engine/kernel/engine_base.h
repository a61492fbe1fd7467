// The ground floor of the engine: the command status, the missing value, blank names and
// keys, the character tables and the process-wide identity and date set by the first
// start-up steps. Every unit may include this; it includes nothing of the engine above it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

// 1 while the current command succeeds; the first error of a command sets it to 0 and
// every routine tests it before doing anything.
extern std::uint8_t CommandStatus;

// The missing value. Presence tests count anything at or above it as missing.
inline constexpr double NA = 1.0E+15;

struct char_tables_type {
    CharSet punctuation;  // '(' .. '-', '/', '<' .. '?', '[' .. ']'
    CharSet name_start;   // '$' '%' '&', '@' .. 'Z', '_', 'a' .. 'z', minus punctuation
    CharSet digits;
    CharSet quotes;
    CharSet name_chars;  // name_start and digits
    std::array<std::uint8_t, 256> upper{};
};
extern char_tables_type CharTables;

inline char UpperCase(char c) {
    return static_cast<char>(CharTables.upper[static_cast<unsigned char>(c)]);
}

inline constexpr Name16 BlankName16 = MakeName16("");
inline constexpr Key8 BlankKey8 = MakeKey8("");
extern const object_name_type BlankObjectName;
extern const std::array<std::uint8_t, 16> HighKey;

// Holds a copy of a value and puts it back when the scope ends, whatever happened there: the
// settings a command reads for itself last as long as the command.
template <typename Value>
class scoped_restore {
  public:
    explicit scoped_restore(Value& place) : place_(place), saved_(place) {}
    ~scoped_restore() {
        if (active_) place_ = saved_;
    }
    scoped_restore(const scoped_restore&) = delete;
    scoped_restore& operator=(const scoped_restore&) = delete;
    // Leaves the value as it stands at the end of the scope.
    void Release() { active_ = false; }
    const Value& Saved() const { return saved_; }

  private:
    Value& place_;
    Value saved_;
    bool active_ = true;
};

// Object type code to bank-key byte and back (both the identity).
extern const std::array<std::uint8_t, 31> TypeToKeyByte;
extern const std::array<std::uint8_t, 31> KeyByteToType;
// Format version of the stored record by object type code.
extern const std::array<std::uint8_t, 31> RecordFormatVersion;

struct product_identity_type {
    Key8 word;                     // "QUORIN  ": also names the start-up options file
    std::string_view banner;       // "    Q U O R I N  II  NT   Version "
    std::array<char, 16> version;  // "2.30/(10:21:03) "
    std::uint8_t platform = 0;     // 8
};
extern product_identity_type ProductIdentity;

struct support_identity_type {
    Key8 name;  // "SUPPORT "
    std::int32_t series_slot_limit = 0;
};
extern support_identity_type SupportIdentity;

struct today_type {
    period_date_type date;
    std::uint16_t packed = 0;  // (year - 1980) * 512 + month * 32 + day
};
extern today_type Today;

// Count of open banks in the bank search list, zeroed at start-up before any bank opens.
extern std::int32_t OpenBankCount;

void InitCharTables();
void InitProductIdentity();
void InitSupportName();

// Writes a line straight to standard output, outside the output writer.
void WriteConsoleLine(std::string_view text);
// Writes the text and ends the process at once with a failure status; no unit shuts down.
[[noreturn]] void FatalError(std::string_view text);

Name16 Name8To16(const Key8& key);
std::string PackName8(const Key8& key);
std::uint16_t PackFileDate(int year, int month, int day);  // full year, e.g. 1980
void TodayDate(period_date_type& date);
void SetToday(const period_date_type& date);

}  // namespace quorin
