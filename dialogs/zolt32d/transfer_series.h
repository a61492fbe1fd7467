// Transfer-series files (.TSF): which series to fetch from the engine, the commands to run
// before and after, the table's layout and where it goes (a text file, the clipboard, the
// printer, a spreadsheet target, a mail message). DoTSF runs a file and hands back the table
// in a TSFType record; GetTSFCell walks it, GetTSFExcel gives the spreadsheet target,
// GetTSFMail builds the mail message that carries the table file, DoTSFFree frees the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/zolt32d/zolt32d.h"

extern "C" {

// The Simple MAPI records a mail message is handed over in.
struct MapiFileDesc {
    std::uint32_t ulReserved = 0;
    std::uint32_t flFlags = 0;
    std::uint32_t nPosition = 0;
    const char* lpszPathName = nullptr;
    const char* lpszFileName = nullptr;
    void* lpFileType = nullptr;
};

struct MapiRecipDesc {
    std::uint32_t ulReserved = 0;
    std::uint32_t ulRecipClass = 0;  // 1 To, 2 Cc
    const char* lpszName = nullptr;
    const char* lpszAddress = nullptr;
    std::uint32_t ulEIDSize = 0;
    void* lpEntryID = nullptr;
};

struct MapiMessage {
    std::uint32_t ulReserved = 0;
    const char* lpszSubject = nullptr;
    const char* lpszNoteText = nullptr;
    const char* lpszMessageType = nullptr;
    const char* lpszDateReceived = nullptr;
    const char* lpszConversationID = nullptr;
    std::uint32_t flFlags = 0;
    MapiRecipDesc* lpOriginator = nullptr;
    std::uint32_t nRecipCount = 0;
    MapiRecipDesc* lpRecips = nullptr;
    std::uint32_t nFileCount = 0;
    MapiFileDesc* lpFiles = nullptr;
};

inline constexpr int TsfMaxRecipients = 25;

// The record of one run; the library allocates, owns and frees it.
struct TSFType {
    std::int16_t Decimals = 2;
    std::int16_t ExcelRow = 1;
    std::int16_t ExcelCol = 1;
    std::int16_t Observations = 0;
    std::int16_t SeriesCount = 0;
    std::uint8_t Clipboard = 0;
    std::uint8_t Print = 0;
    std::uint8_t Tabs = 0;
    std::uint8_t MailDialog = 0;
    std::uint8_t IncludeNames = 0;
    std::uint8_t IncludeDates = 0;
    std::uint8_t NamesAcross = 0;
    std::uint8_t FormatDates = 0;
    std::string ExportFile, ExcelFile, ExcelSheet, MailSubject, MailTo, MailCopy, Missing;
    // The table, block after block (the dates block first when there is one).
    std::vector<std::string> Cells;
    // The mail areas, made by the first GetTSFMail: the texts of the message one after another
    // (an area as large as they need), the file, the message and the recipients.
    std::vector<char> MailText;
    std::unique_ptr<MapiFileDesc> MailAttachment;
    std::unique_ptr<MapiMessage> MailMessage;
    std::unique_ptr<MapiRecipDesc[]> MailRecipients;
};

// 0 when every step succeeded, else 1. `*record` is null at first and holds the new record
// once the file is read; the caller frees a non-null record with DoTSFFree in every case.
std::int16_t DoTSF(ConnectType* session, const char* name, TSFType** record);
std::int16_t DoTSFFree(TSFType** record);
// The next cell of the output grid into `text` (at most size - 1 characters): 0, or 1 past the
// end (text empty). Start with *row = 0.
std::int16_t GetTSFCell(TSFType* record, std::int16_t* row, std::int16_t* column, std::int16_t size,
                        char* text);
// 1 without a spreadsheet target; else its file (".XLW" added to a name without "."), sheet
// ("QUORIN" when none), first row and column (at least 1), and 0.
std::int16_t GetTSFExcel(TSFType* record, std::int16_t* row, std::int16_t* column,
                         std::int16_t size, char* file, char* sheet);
// 1 when there is no recipient and no dialog is asked for; else the message carrying the
// table file, the dialog flag, and 0. The message stays the record's.
std::int16_t GetTSFMail(TSFType* record, MapiMessage** message, std::int16_t* show_dialog);

// The editor of transfer-series files, shown modally; 0 when it closes.
std::int16_t DoTransfer(ConnectType* session);

}  // extern "C"

namespace quorin::dialogs {

// The value of `key` in the file's lines: the first line whose text before its first "="
// equals the key (any case); everything after that "=", untrimmed. "" when there is none.
std::string TsfValue(const std::vector<std::string>& lines, std::string_view key);
// The options of the record read from the file's lines, with the defaults for missing or bad
// values.
void ReadTsfOptions(const std::vector<std::string>& lines, TSFType& record);
// A value text as the table writes it: rounded to an integer below 1 decimal place, else with
// that many decimals; the missing text from 1.0E+15 in magnitude.
std::string TsfNumberText(double value, int decimals, const std::string& missing);
// The output file's text of a filled record (CR LF line ends).
std::string TsfTableText(const TSFType& record);
// A name completed with ".EXT" when it holds no ".".
std::string WithDefaultExtension(const std::string& name, std::string_view extension);

}  // namespace quorin::dialogs
