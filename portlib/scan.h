// The runtime's configurable scanner for client programs: cuts a text into typed tokens by
// process-wide character classes that the scanner flags govern. Owns the flags and classes;
// texts and token records belong to the caller. Positions count characters consumed, starts
// are 1-based.
#pragma once

#include <cstdint>

extern "C" {

// Token kinds.
enum : std::uint8_t {
    SCAN_SOURCE_END = 0,  // end of a source of a text input object
    SCAN_DELIMITER = 1,
    SCAN_IDENTIFIER = 2,
    SCAN_OBJECT = 3,
    SCAN_FILE = 4,
    SCAN_QUOTED_CLOSED = 5,
    SCAN_QUOTED_OPEN = 6,
    SCAN_INT16 = 7,  // below 32768
    SCAN_INT32 = 8,  // 32768 and more
    SCAN_REAL = 9,
    SCAN_PERIOD = 10,
    SCAN_DATE = 11,
    SCAN_TIME = 12,
    SCAN_STAMP = 13,
    SCAN_WILD_IDENTIFIER = 14,
    SCAN_WILD_OBJECT = 15,
    SCAN_WILD_FILE = 16,
    SCAN_TEXT_END = 17,  // only white space left
    SCAN_BAD = 18,       // a bad character or bad number syntax
};

// Scanner flags.
enum : std::uint16_t {
    SCAN_BACKSLASH_PATHS = 0x1,  // "\" and "." are path characters
    SCAN_SLASH_PATHS = 0x2,      // "/" and "." are path characters (without 0x1)
    SCAN_WILDCARDS = 0x4,        // "*" and "?" are wildcards
    SCAN_EXTENDED_IDS = 0x8,     // "%", "&", "_", "$" and "@" are identifier characters
    SCAN_UPPER_CASE = 0x10,      // identifiers and object-name parts upper-cased
    SCAN_LOWER_CASE = 0x20,      // lower-cased (without 0x10)
    SCAN_APOSTROPHE_DELIM = 0x40,
    SCAN_PERIODS = 0x80,           // a number, a colon and a number is a period
    SCAN_COLON_SEPARATOR = 0x100,  // the period separator is ":"
    SCAN_SLASH_SEPARATOR = 0x200,  // "/" (without 0x100); with neither it is "."
    SCAN_DEFAULT_FLAGS = SCAN_UPPER_CASE,
};

// Character classes: one bit per class.
enum : std::uint8_t {
    SCAN_CLASS_INVALID = 0,
    SCAN_CLASS_WHITE = 1,
    SCAN_CLASS_DELIMITER = 2,
    SCAN_CLASS_PATH = 4,
    SCAN_CLASS_QUOTE = 8,
    SCAN_CLASS_DIGIT = 16,
    SCAN_CLASS_LETTER = 32,
    SCAN_CLASS_WILDCARD = 64,
    SCAN_CLASS_EXTENDED = 128,
};

struct ScanReal {
    double value;
    std::int32_t decimals;
};

struct ScanObjectName {
    char bank[20];
    char name[20];
    char qualifier[20];
    std::uint8_t bankWild;
    std::uint8_t nameWild;
    std::uint8_t qualifierWild;
};

struct ScanPeriod {
    std::int32_t year;
    char separator;  // the letter, or ':'
    std::uint8_t digitsPresent;
    std::int32_t number;
};

struct ScanDate {
    std::int32_t day;
    std::int32_t month;
    std::int32_t year;
};

struct ScanTime {
    std::int32_t hours;
    std::int32_t minutes;
    std::int32_t seconds;
    std::int32_t fraction;
};

struct ScanStamp {
    std::int32_t day;
    std::int32_t month;
    std::int32_t year;
    std::int32_t hours;
    std::int32_t minutes;
    std::int32_t seconds;
    std::int32_t fraction;
};

// The token record: the kind, then the values of that kind.
struct ScanToken {
    std::uint8_t kind;
    union {
        char character;         // delimiter; quote character of quoted texts
        char identifier[20];    // kinds 2 and 14, at most 19 characters
        ScanObjectName object;  // kinds 3 and 15
        char file[64];          // kinds 4 and 16, at most 63 characters
        std::int16_t int16;
        std::int32_t int32;
        ScanReal real;
        ScanPeriod period;
        ScanDate date;
        ScanTime time;
        ScanStamp stamp;
    };
};

// Sets the flags and the classes they govern; nothing when they equal the current ones.
void ScanConfig(std::uint16_t flags);
void ScanGetConfig(std::uint16_t* flags);

// Characters 128 to 255 are of class 0 (not allowed in text) whatever the flags.

// Reads the token after `position` characters of `text`: *start becomes its first
// character (1-based) and *position the characters consumed past its end. A quoted text is
// framed from its opening quote to past its closing quote (to the end of the text when it
// stays open). A bad token consumes at least one character, so a caller reading on always
// reaches the end of the text.
void Scan(const char* text, std::int32_t* start, std::int32_t* position, ScanToken* token);

// Continues an open quoted text on a new text with the quote character of `token`: kind 6
// when the quote closes it within the new text (position past it), kind 5 when the new
// text ends first. These kinds are the reverse of Scan's and callers rely on them.
void ScanClosed(const char* text, std::int32_t* start, std::int32_t* position, ScanToken* token);

// Skips white space and frames the following run of non-white characters (kind 4 with the
// run's first 63 characters); kind 17 when only white space was left.
void ScanWhite(const char* text, std::int32_t* start, std::int32_t* position, ScanToken* token);

}  // extern "C"
