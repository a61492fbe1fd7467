// Small rules of the transfer dialogs that need no window: where a web link file typed by name
// is written, the bank names of the engine's remote bank list, and the mail of series data
// handed to the desktop's mail program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::frontend::dialogs {

// The path of a link file ("lin") or unlink file ("unl") for a name typed in the link file
// dialog. A name with a drive, or beginning with a folder separator, is used as typed; any
// other goes into work_dir. Only the file name's extension changes: a name without '.' gets
// "." and the extension, otherwise everything after the name's first '.' becomes the
// extension (folders with a '.' in them stay as they are).
std::string LinkFilePath(const std::string& work_dir, const std::string& typed,
                         std::string_view extension);
// The typed name cut before the file name's first '.', as the dialog leaves it for its caller.
std::string LinkFileStem(const std::string& typed);

// The banks of a remote bank list: the lines after the one that holds " WORK" and before
// the text " SUPPORT", the first word of each trimmed line, joined by ",".
std::string RemoteBankNames(std::string_view output);

// Mail of series data. The results are those of the mail interface the dialog was made for:
// only a sent mail and the user's cancel pass silently.
inline constexpr int kMailSent = 0;
inline constexpr int kMailCancelled = 1;
inline constexpr int kMailFailure = 2;
inline constexpr const char* kMailSubject = "QUORIN Series";
inline constexpr const char* kMailAttachmentName = "SERIES.TXT";
inline constexpr const char* kMailError = "Error sending the mail.";

bool MailResultAccepted(int result);

// The arguments of the desktop's mail program for a message text, or for an attached file
// when attachment is not empty.
std::vector<std::string> MailArguments(const std::string& text, const std::string& attachment);

// Hands the text to the mail program ("xdg-email", found along PATH): as the message, or as
// the file SERIES.TXT of scratch_dir attached, which is deleted afterwards. Gives kMailSent
// or kMailFailure (the program missing, failing, or the attachment not written).
int SendSeriesMail(const std::string& text, bool attach, const std::string& scratch_dir);

// ---- DDE senders

// A spreadsheet column's letters ("A" .. "Z", "AA" .. "ZZ") and, when row > 0, the row
// number after them ("A1"); empty for a column outside 1 .. 702.
std::string ColumnLetters(int column, int row);

// The row and column letters of the R1C1 notation for a language code ("FRA": L and C;
// "DEU": R and S; any other R and C).
struct rc_letters {
    char row = 'R';
    char column = 'C';
};
rc_letters RcLetters(std::string_view language);
// The language code a desktop locale (LANG's value) stands for: "FRA", "DEU" or "ENU".
std::string LanguageOfLocale(std::string_view locale);

}  // namespace quorin::frontend::dialogs
