// The ground floor's process-wide values: status, character tables, identity and today.
#include "kernel/engine_base.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kernel/client_port.h"
#include "kernel/machine.h"

namespace quorin {

// These are the values the rest of the engine shares, with the functions that fill them at
// start-up. InitCharTables resets the status, builds the character sets and takes today's date
// from the clock, so a date given through SetToday must be set after it. Console lines are flushed
// as they are written, which FatalError relies on when it ends the process.
std::uint8_t CommandStatus = 1;
char_tables_type CharTables;
product_identity_type ProductIdentity;
support_identity_type SupportIdentity;
today_type Today;
std::int32_t OpenBankCount = 0;

const object_name_type BlankObjectName{};

// In unsigned byte order no sixteen-byte key sorts after this one.
const std::array<std::uint8_t, 16> HighKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

constexpr std::array<std::uint8_t, 31> IdentityTypeMap() {
    std::array<std::uint8_t, 31> map{};
    for (std::uint8_t i = 0; i < 31; ++i)
        map[i] = i;
    return map;
}

constexpr std::array<std::uint8_t, 31> FormatVersions() {
    std::array<std::uint8_t, 31> v{};
    // The fill comes first, so that the types set below keep their own numbers.
    v.fill(3);
    v[8] = 5;   // EQUATION
    v[14] = 4;  // PROCEDURE
    v[16] = 7;  // FUNCTION
    v[20] = 4;  // SYNTAX
    return v;
}

void SetRange(CharSet& set, unsigned char first, unsigned char last) {
    // The counter is wider than a character, so a range ending at 255 still ends; an unsigned char
    // would wrap to 0.
    for (unsigned c = first; c <= last; ++c)
        set.set(c);
}

}  // namespace

const std::array<std::uint8_t, 31> TypeToKeyByte = IdentityTypeMap();
const std::array<std::uint8_t, 31> KeyByteToType = IdentityTypeMap();
const std::array<std::uint8_t, 31> RecordFormatVersion = FormatVersions();

void InitCharTables() {
    CommandStatus = 1;
    char_tables_type t;
    // Takes in "(" to "-"; "/" is set separately because "." lies between them and stays out.
    SetRange(t.punctuation, '(', '-');
    t.punctuation.set('/');
    SetRange(t.punctuation, '<', '?');
    SetRange(t.punctuation, '[', ']');
    t.name_start.set('$');
    t.name_start.set('%');
    t.name_start.set('&');
    SetRange(t.name_start, '@', 'Z');
    t.name_start.set('_');
    SetRange(t.name_start, 'a', 'z');
    // The sets share no character as filled above; the mask keeps them apart if a range is
    // changed.
    t.name_start &= ~t.punctuation;
    SetRange(t.digits, '0', '9');
    t.quotes.set('"');
    t.quotes.set('\'');
    t.name_chars = t.name_start | t.digits;
    for (unsigned c = 0; c < 256; ++c) {
        t.upper[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    CharTables = t;
    TodayDate(Today.date);
    Today.packed = PackFileDate(Today.date.year + 1900, Today.date.month, Today.date.day);
}

void InitProductIdentity() {
    ProductIdentity.word = MakeKey8("QUORIN");
    ProductIdentity.banner = "    Q U O R I N  II  NT   Version ";
    ProductIdentity.version = MakeFixed<16>("2.30/(10:21:03) ");
    ProductIdentity.platform = 8;
}

void InitSupportName() {
    SupportIdentity.name = MakeKey8("SUPPORT");
    SupportIdentity.series_slot_limit = 25000;
    ClearBreak();
}

void WriteConsoleLine(std::string_view text) {
    FlushClient();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A fatal end must never look like success to whoever started the engine.
void FatalError(std::string_view text) {
    WriteConsoleLine(text);
    // _Exit runs no destructors or exit handlers and need not flush streams.
    std::_Exit(EXIT_FAILURE);
}

Name16 Name8To16(const Key8& key) {
    Name16 name = BlankName16;
    // Only the first eight characters are replaced; the rest stay blank.
    std::copy(key.begin(), key.end(), name.begin());
    return name;
}

std::string PackName8(const Key8& key) {
    return std::string(TrimName(key));
}

// Day takes the low five bits, month the next four and year the top seven: 1 June 2020 gives 40 *
// 512 + 6 * 32 + 1 = 20673. Only years 1980 to 2107 fit.
std::uint16_t PackFileDate(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

void TodayDate(period_date_type& date) {
    now_type now = GetNow();
    date = period_date_type{};
    date.year = static_cast<std::int16_t>(now.year - 1900);
    date.month = static_cast<std::int16_t>(now.month);
    date.day = static_cast<std::int16_t>(now.day);
    date.kind = 8;
}

void SetToday(const period_date_type& date) {
    Today.date = date;
    // Both forms change together; the stored year counts from 1900.
    Today.packed = PackFileDate(date.year + 1900, date.month, date.day);
}

}  // namespace quorin
