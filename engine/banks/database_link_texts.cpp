// Names, texts, type codes and periods as a database takes them.
#include "banks/database_link_texts.h"

#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/dates.h"
#include "kernel/keywords.h"
#include "kernel/session.h"

namespace quorin {
namespace {

// Converts between the engine's in-memory forms and the plain texts, type codes and timestamps a
// database uses, keeping no state of its own but reading the keyword table and the open banks.
// Texts are built from fixed-width names with their padding cut, and an entry's text is assembled
// from these pieces. Periods go through the calendar routines in both directions, with a
// day-by-day correction when a period is turned into its starting day.
period_date_type NextDay(period_date_type date) {
    // The year field counts from 1900, so 124 is passed as 2024 and a leap February gets its 29
    // days.
    const std::int16_t year = static_cast<std::int16_t>(date.year + 1900);
    if (date.day < DaysInMonth(year, date.month)) {
        ++date.day;
    } else if (date.month < 12) {
        ++date.month;
        date.day = 1;
    } else {
        ++date.year;
        date.month = 1;
        date.day = 1;
    }
    return date;
}

}  // namespace

namespace dblink {

Name16 HeaderName(const char* text) {
    std::size_t n = 0;
    while (n < CVN_NAME_SIZE - 1) {
        const auto c = static_cast<unsigned char>(text[n]);
        // A NUL counts as a control character here, so a shorter text ends the scan without a
        // length being known.
        if (c <= ' ' || c > 127) break;
        ++n;
    }
    return MakeName16(std::string_view(text, n));
}

std::string Trimmed(const Name16& name) {
    std::string text(name.begin(), name.begin() + 15);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' ||
                             static_cast<unsigned char>(text.back()) == 255))
        text.pop_back();
    return text;
}

std::string TypeWordOf(std::uint8_t type) {
    if (type >= Keywords.object_type_names.size()) return {};
    return std::string(TrimRightName(Keywords.object_type_names[type]));
}

Name16 ObjectName(const target_node& target) {
    return TargetKeyName(target.key);
}

// An odd type is a document and takes the default version of the type one below it: 13 asks for
// that of 12.
Name16 VersionName(const target_node& target) {
    if (target.version != nullptr) return TargetKeyName(target.version->key);
    return DefaultVersion(target.type % 2 == 1 ? target.type - 1 : target.type);
}

// The object entry as the directory shows it: type word, bank:name.version.
std::string EntryText(const target_node& target) {
    std::string text = TypeWordOf(target.type) + " ";
    // With no bank in the slot the prefix is left out, colon included.
    if (const bank_type* bank = BankAt(target.bank_slot)) text += Trimmed(bank->bank_name) + ":";
    text += Trimmed(ObjectName(target));
    const std::string version = Trimmed(VersionName(target));
    if (!version.empty()) text += "." + version;
    return text;
}

// The type word a document is stored under: that of the documented type.
std::string DocumentTypeName(std::uint8_t type) {
    return type % 2 == 1 && type < TypeAny ? TypeWordOf(static_cast<std::uint8_t>(type - 1)) : "";
}

// A file name as one text: folder, name and extension.
std::string PathText(const filename& file) {
    // No separator is put in, so the directory must bring its own.
    std::string text = file.directory + file.name;
    const std::string_view extension = TrimRightName(file.extension);
    if (!extension.empty()) text += "." + std::string(extension);
    return text;
}

CvnTimestamp DayBefore(CvnTimestamp time) {
    if (time.day > 1) {
        --time.day;
    } else if (time.month > 1) {
        --time.month;
        // The month is already lowered here, so 1 March 2024 asks for February's length and
        // becomes 29 February; the time of day is kept.
        time.day = DaysInMonth(static_cast<std::int16_t>(time.year),
                               static_cast<std::int16_t>(time.month));
    } else {
        --time.year;
        time.month = 12;
        time.day = 31;
    }
    return time;
}

}  // namespace dblink

int DatabaseTypeCode(std::uint8_t type) {
    switch (type) {
        case TypeSeries:
            return CVN_SERIES;
        case TypeStructure:
            return CVN_STRUCTURE;
        case TypeList:
            return CVN_LIST;
        case TypeMatrix:
            return CVN_MATRIX;
        default:
            // Documents of every type share one code, so the documented type has to travel
            // separately, as DocumentTypeName's word.
            return type % 2 == 1 && type < TypeAny ? CVN_DOCUMENT : 0;
    }
}

CvnTimestamp PeriodToTimestamp(std::int32_t period, std::int32_t frequency, std::int32_t hour,
                               std::int32_t minute, std::int32_t second) {
    period_date_type date;
    PeriodToDateAt(period, frequency, true, date);
    // Where the calendar's first day of a period lies in the period before (parts of a year
    // that do not divide it evenly), the period starts on the first day that is its own.
    for (int step = 0; step < 62; ++step) {
        // The candidate day is converted back to a period: if 10 was asked for and the day gives
        // 9, it moves on a day and tries again, at most 62 times.
        std::int32_t back = 0;
        DateToPeriodAt(date, true, frequency, back);
        if (back >= period) break;
        date = NextDay(date);
    }
    // Accepts a year counted from 1900 or a full one: 95 becomes 1995, 2024 stays.
    const std::int32_t year = date.year < 1900 ? date.year + 1900 : date.year;
    return CvnTimestamp{year, date.month, date.day, hour, minute, second};
}

std::int32_t TimestampToPeriod(const CvnTimestamp& time, std::int32_t frequency) {
    const period_date_type date =
        MakeDate(static_cast<std::int16_t>(time.year), static_cast<std::int16_t>(time.month),
                 static_cast<std::int16_t>(time.day));
    std::int32_t period = 0;
    DateToPeriodAt(date, true, frequency, period);
    return period;
}

std::uint16_t TimestampToPackedDate(const CvnTimestamp& time) {
    if (time.year < 1980) return 0;
    // Day in the low 5 bits, month in the next 4, years since 1980 above: 15 March 2024 gives 44 *
    // 512 + 3 * 32 + 15 = 22639. Years up to 2107 fit the 16 bits.
    return static_cast<std::uint16_t>((time.year - 1980) * 512 + time.month * 32 + time.day);
}

}  // namespace quorin
