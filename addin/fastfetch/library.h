// The dialogs library's housekeeping and the small routines its forms share: the option file
// FastFetch.opt (three add-in switches and the forms' last entries), the daily cache of the
// web databank list FastFetch.lst in the scratch folder, the proxy login kept in ZOLTLITE.INI,
// keyword lists, quoted arguments and the description of a bank file. No routine raises.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace addin {

inline constexpr const char* kOptionFile = "FastFetch.opt";
inline constexpr const char* kCacheFile = "FastFetch.lst";
inline constexpr const char* kLiteSettingsFile = "ZOLTLITE.INI";
inline constexpr const char* kLibraryTitle = "FastFetch";

// The option file as readers find it ("" when there is none) and as writers name it.
std::string OptionFileForReading();
std::string OptionFileForWriting();

// ---- FastFetchMethods

// Deletes the cache file; empties the stored proxy user and password when no proxy server is
// set.
void ClearFastFetch();
// Empties "Expressions" of section "FastFetchWeb" (is_web) or "FastFetch".
void ClearExpressions(bool is_web);
bool GetBanksLocal();
bool GetUpdateSheet();
bool GetMinimize();
void PutBanksLocal(bool p);
void PutUpdateSheet(bool p);
void PutMinimize(bool p);

// ---- the forms' routines

// The default pointer, then the text in a message box titled "FastFetch" with an OK button.
void ShowNotice(const std::string& text);

// Words of a search text joined by ",": quotes group a phrase, AND and "+" are dropped.
std::string NormalizeKeywords(std::string_view text);
// The text trimmed and wrapped in double quotes where none stands; "\"\"" for a blank text.
std::string QuoteArgument(std::string_view text);
// True for a weekly or daily frequency code (hundreds 4 or 5).
bool IsDateFrequency(std::int32_t code);
// x in the low half, y in the high half of one message parameter.
std::int32_t MakePointParam(std::int32_t x, std::int32_t y);
// True when the text holds no "/", or is a valid date.
bool IsValidDateText(std::string_view text);

struct BankFileInfo {
    std::string label;
    double created = 0;  // date serials
    double updated = 0;
};
// The label and the two dates of a native bank file's header; False when it cannot be read.
bool ReadBankFileInfo(const std::string& path, BankFileInfo& info);

// The clock the cache is judged by; tests hand in their own day.
using Clock = std::function<std::time_t()>;
// True when the file's last change falls on the clock's day (local time).
bool FileIsFromToday(const std::string& path, const Clock& clock = {});
std::string ReadFirstLine(const std::string& path);
// Makes or empties the file and writes the text and CR LF.
void WriteTextFile(std::string_view text, const std::string& path);
bool RemoveFile(const std::string& path);
// The web databank list: the cache's line when it is from today and not empty, else `ask`'s
// answer, which is written to the cache unless it is empty.
std::string CachedWebBanks(const std::function<std::string()>& ask, const Clock& clock = {});

}  // namespace addin
