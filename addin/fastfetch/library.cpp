/*
 * Keeps the add-in's small persistent state and offers text, date and file helpers to its forms.
 * Switches and saved expressions live in an option file that is located anew on each access, so
 * nothing is held in memory between calls. The web bank list is kept for one calendar day in a
 * scratch file, which ClearFastFetch deletes. Failures come back as false, an empty string or a
 * default value.
 */
#include "addin/fastfetch/library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "addin/common/general.h"
#include "platform/com/variant.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace addin {

namespace {

constexpr const char* kSectionLocal = "FastFetch";
constexpr const char* kSectionWeb = "FastFetchWeb";

// No option file, no key and a stored 0 all read as false; any other number is true.
bool ReadSwitch(const char* section, const char* key) {
    const std::string file = OptionFileForReading();
    if (file.empty()) return false;
    return ReadIniInteger(section, key, 0, file) != 0;
}

// True is stored as -1, the value Visual Basic gives it.
void WriteSwitch(const char* section, const char* key, bool p) {
    WriteIniString(section, key, p ? "-1" : "0", OptionFileForWriting());
}

std::int32_t Little32(const unsigned char* p) {
    // The bytes are widened to unsigned before shifting, since a high byte of 0x80 or more would
    // not fit a signed int. Bytes 6F 2A 00 00 give 10863.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

double NowSerial() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The tm fields count years from 1900 and months from 0, hence the two corrections.
    return quorin::com::SerialOfDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec);
}

// A header date: day, month and year since 1980 packed in one number; the current moment
// when the parts form no date.
double HeaderDate(std::int32_t d) {
    // For 10863 the low part is 111, so the day is 111 % 32 = 15, the month 111 / 32 = 3 and the
    // year 21 + 1980 = 2001.
    const std::int32_t low = d % 512;
    const int day = low % 32, month = low / 32, year = d / 512 + 1980;
    static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is checked before it indexes the table, so the order of these tests matters. The
    // table allows 29 days in February, and the last test refuses them outside leap years.
    if (d < 0 || month < 1 || month > 12 || day < 1 ||
        day > kDays[static_cast<std::size_t>(month - 1)] || (month == 2 && day == 29 && !leap))
        return NowSerial();
    return quorin::com::SerialOfDate(year, month, day);
}

}  // namespace

std::string OptionFileForReading() {
    return LocateFile(kOptionFile);
}

std::string OptionFileForWriting() {
    const std::string found = LocateFile(kOptionFile);
    // With no file yet, the bare name is passed on, and the first write creates the file.
    return found.empty() ? kOptionFile : found;
}

// The cache goes in any case. The login is kept while a proxy server is named, and a key that is
// already empty is not written again.
void ClearFastFetch() {
    RemoveFile(ScratchFilePath(kCacheFile));
    if (!ReadIniString("Proxy", "ProxyURL", "", kLiteSettingsFile).empty()) return;
    for (const char* key : {"Username", "Password"})
        if (!ReadIniString("Proxy", key, "", kLiteSettingsFile).empty())
            WriteIniString("Proxy", key, "", kLiteSettingsFile);
}

void ClearExpressions(bool is_web) {
    WriteIniString(is_web ? kSectionWeb : kSectionLocal, "Expressions", "", OptionFileForWriting());
}

bool GetBanksLocal() {
    return ReadSwitch("Banks", "Local");
}
bool GetUpdateSheet() {
    return ReadSwitch("Excel", "UpdateSheet");
}
bool GetMinimize() {
    return ReadSwitch("Excel", "Minimize");
}
void PutBanksLocal(bool p) {
    WriteSwitch("Banks", "Local", p);
}
void PutUpdateSheet(bool p) {
    WriteSwitch("Excel", "UpdateSheet", p);
}
void PutMinimize(bool p) {
    WriteSwitch("Excel", "Minimize", p);
}

// The quotes themselves are dropped and only shield the spaces and commas between them. The input
// "gross domestic" AND +product, price, with its first two words quoted, gives gross
// domestic,product,price.
std::string NormalizeKeywords(std::string_view text) {
    std::string result, word;
    auto end_word = [&]() {
        std::string w = Trim(word);
        word.clear();
        if (SameText(w, "AND") || w == "+") w.clear();
        if (!w.empty() && w.front() == '+') w.erase(0, 1);
        // Neighbouring separators, as in ", ", end an empty word, which must not leave an empty
        // entry in the list.
        if (w.empty()) return;
        if (!result.empty()) result += ',';
        result += w;
    };
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if ((c == ' ' || c == ',') && !quoted) {
            end_word();
        } else {
            word += c;
        }
    }
    // The last word has no separator after it; an unclosed quote also ends here.
    end_word();
    return result;
}

std::string QuoteArgument(std::string_view text) {
    std::string t = Trim(text);
    if (t.empty()) return "\"\"";
    if (t.front() != '"') t.insert(t.begin(), '"');
    // A lone quote is both first and last character; the size test makes it a pair.
    if (t.size() < 2 || t.back() != '"') t += '"';
    return t;
}

bool IsDateFrequency(std::int32_t code) {
    const std::int32_t hundreds = code / 100;
    return hundreds == 4 || hundreds == 5;
}

std::int32_t MakePointParam(std::int32_t x, std::int32_t y) {
    // Unsigned arithmetic wraps instead of overflowing. For x = 3 and y = 2 the result is 131075.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) +
                                     65536u * static_cast<std::uint32_t>(y));
}

bool IsValidDateText(std::string_view text) {
    // Periods such as 1990Q1 hold no slash and pass unchecked.
    if (text.find('/') == std::string_view::npos) return true;
    quorin::com::Variant date;
    return quorin::com::ChangeType(quorin::com::Variant::Str(std::string(text)),
                                   quorin::com::VarType::Date, date) == quorin::com::hr::Ok;
}

// The file is read in records of 256 bytes. The first holds both dates and the number of the
// label's record, counted from 1; zero or less means no label. On failure the label is empty, and
// dates not yet read stay at the current moment.
bool ReadBankFileInfo(const std::string& path, BankFileInfo& info) {
    info.label.clear();
    info.created = info.updated = NowSerial();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<unsigned char, 256> record{};
    if (!in.read(reinterpret_cast<char*>(record.data()), record.size())) return false;
    info.created = HeaderDate(Little32(&record[8]));
    info.updated = HeaderDate(Little32(&record[32]));
    const std::int32_t label_record = Little32(&record[28]);
    if (label_record > 0) {
        // Record 2 starts at byte (2 - 1) * 256 = 256.
        in.seekg(static_cast<std::streamoff>(label_record - 1) * 256);
        if (!in.read(reinterpret_cast<char*>(record.data()), record.size())) return false;
        const std::int32_t n = Little32(&record[8]);
        // A label longer than its record reads on into the records after it.
        if (n < 0 || n > 1 << 20) return false;
        std::string label(reinterpret_cast<const char*>(&record[12]),
                          static_cast<std::size_t>(std::min<std::int32_t>(n, 244)));
        // After its 12 leading bytes a record has room for 244. A label of 300 takes the other 56
        // from where the stream now stands, right behind the record.
        if (n > 244) {
            std::string rest(static_cast<std::size_t>(n - 244), '\0');
            if (!in.read(rest.data(), static_cast<std::streamsize>(rest.size()))) return false;
            label += rest;
        }
        info.label = std::move(label);
    }
    return true;
}

bool FileIsFromToday(const std::string& path, const Clock& clock) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::time_t now = clock ? clock() : std::time(nullptr);
    std::tm file_day{}, today{};
    if (::localtime_r(&st.st_mtime, &file_day) == nullptr || ::localtime_r(&now, &today) == nullptr)
        return false;
    // Calendar days are compared, not hours: a file written at 23:59 is stale two minutes later.
    return file_day.tm_year == today.tm_year && file_day.tm_mon == today.tm_mon &&
           file_day.tm_mday == today.tm_mday;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    // The file is opened in binary, so the CR that WriteTextFile puts before LF is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void WriteTextFile(std::string_view text, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text << "\r\n";
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::string CachedWebBanks(const std::function<std::string()>& ask, const Clock& clock) {
    const std::string cache = ScratchFilePath(kCacheFile);
    // A stale, missing or blank cache all lead to the question below.
    std::string banks = FileIsFromToday(cache, clock) ? ReadFirstLine(cache) : "";
    if (!banks.empty()) return banks;
    banks = ask ? ask() : "";
    // An empty answer (no web session) must not stand for the day's list.
    if (!banks.empty()) WriteTextFile(banks, cache);
    return banks;
}

void ShowNotice(const std::string& text) {
    quorin::ui::App().SetMousePointer(quorin::ui::PointerDefault);
    quorin::platform::ShowMessageBox(text, kLibraryTitle, 0);
}

}  // namespace addin
