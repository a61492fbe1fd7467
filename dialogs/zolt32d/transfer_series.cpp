// Transfer-series files and their run; see transfer_series.h.
#include "dialogs/zolt32d/transfer_series.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32t/zolt32t.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Turns a text file of key=value lines into a table of text cells fetched from the engine, writes
// it to a file and, when asked, copies it to the clipboard and prints it. DoTSF sets the order:
// options, Before commands, BuildTable, WriteOutput, After commands; a failing command or output
// ends the run with 1. The TSFType record carries the state: BuildTable appends Cells block by
// block, and TsfTableText and GetTSFCell find a cell by the same block arithmetic, so the three
// must change together. GetTSFExcel and GetTSFMail read the finished record, and DoTSFFree
// releases it.
constexpr std::size_t CellLimit = 254;
constexpr std::size_t ItemLimit = 253;
constexpr std::int16_t ListLimit = 4096;
// GetAssign is told one less than this, so the reply buffer keeps a spare zero byte at its end.
constexpr std::int16_t AssignLimit = 128;
constexpr std::size_t NameLimit = 254;
// A padded column takes one more than this, 16 characters, until a longer header widens it.
constexpr int MinimumWidth = 15;
constexpr int DateWidth = 11;
// Applies to both signs; a value of exactly this magnitude already counts as missing.
constexpr double MissingMagnitude = 1.0e15;

// The sizes are compared first because std::equal reads b for as long as a lasts. The unsigned
// char parameters keep toupper defined for bytes above 127.
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// A whole decimal integer (blanks around it allowed), else `fallback`.
int IntegerValue(const std::string& text, int fallback) {
    const std::string t = TrimBlanks(text);
    if (t.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(t.c_str(), &end, 10);
    // Text left after the digits, as in "3x", gives the fallback. The range is that of int16, so
    // the casts in ReadTsfOptions lose nothing; a number too long for strtol comes back as its
    // limit and fails here too.
    if (end == nullptr || *end != '\0' || value < -32768 || value > 32767) return fallback;
    return static_cast<int>(value);
}

// The value is compared untrimmed, so "yes" and "1 " both leave the flag off.
std::uint8_t Flag(const std::vector<std::string>& lines, std::string_view key) {
    return TsfValue(lines, key) == "1" ? 1 : 0;
}

std::string Cut(std::string text, std::size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    // Binary mode leaves the CR in the line on every platform; it is removed below, so LF and CR
    // LF files read alike.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // Reaching the end sets the eof and fail bits but not the bad bit, so only a read error gives
    // false here.
    return !in.bad();
}

// Runs the numbered commands of `key` through the muted bridge; false at the first failure.
bool RunCommands(ConnectType* session, const std::vector<std::string>& lines,
                 const std::string& key) {
    // The key itself holds the count: "Before=2" runs Before1 and Before2. A missing or unreadable
    // count is 0, which runs nothing and succeeds.
    const int count = IntegerValue(TsfValue(lines, key), 0);
    for (int i = 1; i <= count; ++i) {
        // A command runs whole, however long: cutting it would run another command.
        const std::string command = TsfValue(lines, key + std::to_string(i));
        // A gap in the numbering is skipped and does not end the run; later numbers still count.
        if (command.empty()) continue;
        if (DoMuteCmd(session, command.c_str()) != 0) return false;
    }
    return true;
}

// Adds a block of `observations` value cells for one evaluation. An answer of another length
// fills this block only: padded with the missing text, or cut.
void AddValues(TSFType& record, const std::vector<double>& values, std::int32_t count, bool ok,
               const std::function<std::string(double)>& text) {
    // Exactly Observations cells are added whatever the answer, because cells are later found by
    // multiplying the block number by a fixed block length.
    for (int k = 0; k < record.Observations; ++k) {
        // The values buffer is reused between evaluations, so entries from count on may belong to
        // an earlier one and must not be shown.
        const bool have = ok && k < count;
        record.Cells.push_back(have ? Cut(text(values[static_cast<std::size_t>(k)]), CellLimit)
                                    : record.Missing);
    }
}

// Evaluates the table into the record's cells.
void BuildTable(ConnectType* session, const std::vector<std::string>& lines, TSFType& record) {
    // Every block gets this many value cells. Clamping keeps the count inside its int16 field and
    // turns a negative dimension into an empty table.
    record.Observations =
        static_cast<std::int16_t>(std::clamp<std::int32_t>(GetDimension(session), 0, 32767));
    std::vector<double> values(static_cast<std::size_t>(record.Observations));
    // With no observations the engine is not asked and the fetch counts as failed, so a block then
    // holds its header at most.
    const auto fetch = [&](const std::string& expression, std::int32_t& count) {
        count = 0;
        if (record.Observations == 0) return false;
        return GetSeries(session, expression.c_str(), record.Observations, values.data(), &count) ==
               0;
    };
    // The dates must be the first block: TsfTableText gives block 0 the narrow date column when
    // IncludeDates is set.
    if (record.IncludeDates) {
        char reply[AssignLimit] = {};
        // Only the first character of the frequency is used; a failed or empty reply gives "?",
        // which is handed to the period formatters.
        const char letter =
            GetAssign(session, "Current Frequency", AssignLimit - 1, reply) == 0 && reply[0] != '\0'
                ? reply[0]
                : '?';
        if (record.IncludeNames) record.Cells.emplace_back("Date");
        std::int32_t count = 0;
        // The periods are fetched like a series, as numbers, and become text only in AddValues.
        const bool ok = fetch("Calendar(0)", count);
        AddValues(record, values, count, ok, [&](double period) {
            return record.FormatDates ? FormatPeriodDate(letter, period)
                                      : FormatPeriodCode(letter, period);
        });
    }
    // Counts expressions, not SeriesN lines: a list of two names on one line and two expressions
    // on the next make 4.
    record.SeriesCount = 0;
    const int series = IntegerValue(TsfValue(lines, "Series"), 0);
    for (int i = 1; i <= series; ++i) {
        const std::string value = TsfValue(lines, "Series" + std::to_string(i));
        std::string items = value;
        // A leading "#" names a list whose members replace the line. If the lookup fails or the
        // list is empty, items keeps the text with its "#", which is then evaluated as an
        // expression and still takes up a block.
        if (!value.empty() && value.front() == '#') {
            std::vector<char> list(ListLimit, '\0');
            std::int16_t count = 0;
            const std::string name = " " + value.substr(1);
            if (GetList(session, name.c_str(), ListLimit, list.data(), &count) == 0 && count > 0)
                items = list.data();
        }
        const std::int32_t n = GetListCount(items.c_str());
        for (std::int32_t k = 0; k < n; ++k) {
            std::string expression;
            // A piece that cannot be split off is skipped before SeriesCount rises, so the count
            // stays equal to the number of series blocks in Cells.
            if (SplitField(k, items, ItemLimit + 1, ',', expression)) continue;
            ++record.SeriesCount;
            if (record.IncludeNames) record.Cells.push_back(Cut(expression, CellLimit));
            std::int32_t count = 0;
            const bool ok = fetch(expression, count);
            AddValues(record, values, count, ok,
                      [&](double x) { return TsfNumberText(x, record.Decimals, record.Missing); });
        }
    }
}

// Writes the table to its file, then the clipboard and the printer as asked.
bool WriteOutput(const ConnectType& session, TSFType& record) {
    // The chosen path is stored back in the record, since GetTSFMail later attaches the file under
    // that name. If no temporary path can be had, the bare name is used, relative to the current
    // folder.
    if (record.ExportFile.empty()) {
        const std::string name = std::string(session.AppName) + ".PRN";
        char path[SessionPathSize] = {};
        record.ExportFile = GetTempFile(name.c_str(), SessionPathSize, path) == 0 ? path : name;
    } else {
        record.ExportFile = WithDefaultExtension(record.ExportFile, "PRN");
    }
    const std::string text = TsfTableText(record);
    // The file comes first: when it cannot be written, the clipboard keeps its contents and
    // nothing is printed.
    if (!platform::ReplaceFileWhole(record.ExportFile, text)) return false;
    if (record.Clipboard) {
        // The file's lines joined by CR LF: the table without its last line end.
        const std::string clip = text.size() >= 2 ? text.substr(0, text.size() - 2) : text;
        ui::TheClipboard().Clear();
        ui::TheClipboard().SetText(clip);
    }
    // Printing takes the file by name, so it has to follow the write. A print failure fails the
    // run although the file and clipboard are already done.
    if (record.Print && TPrintFile(record.ExportFile.c_str()) != 0) return false;
    return true;
}

// A recipient list split at ";" into the recipients of one class.
void AddRecipients(const std::string& list, std::uint32_t recipient_class,
                   std::vector<std::pair<std::uint32_t, std::string>>& out) {
    std::istringstream in(list);
    for (std::string piece; std::getline(in, piece, ';');) {
        piece = TrimBlanks(piece);
        // The limit covers To and Cc together because both calls append to one vector; 25 To names
        // leave no room for a copy. It matches the size of the MailRecipients array.
        if (!piece.empty() && out.size() < TsfMaxRecipients)
            out.emplace_back(recipient_class, piece);
    }
}

}  // namespace

std::string TsfValue(const std::vector<std::string>& lines, std::string_view key) {
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        // Headings such as "[Options]" hold no "=" and are passed over. Sections therefore do not
        // separate keys: a key is found wherever it stands.
        if (equals == std::string::npos) continue;
        // The text before "=" is not trimmed, so "Decimals =3" does not match "Decimals". Only the
        // first "=" divides, so a value may contain more of them.
        if (SameKey(std::string_view(line).substr(0, equals), key)) return line.substr(equals + 1);
    }
    return {};
}

void ReadTsfOptions(const std::vector<std::string>& lines, TSFType& record) {
    record.IncludeNames = Flag(lines, "IncludeNames");
    record.IncludeDates = Flag(lines, "IncludeDates");
    record.NamesAcross = Flag(lines, "NamesAcross");
    record.FormatDates = Flag(lines, "FormatDates");
    record.Decimals = static_cast<std::int16_t>(IntegerValue(TsfValue(lines, "Decimals"), 2));
    record.Missing = TrimBlanks(TsfValue(lines, "Missing"));
    record.ExcelFile = TrimBlanks(TsfValue(lines, "ExcelFile"));
    record.ExcelSheet = TrimBlanks(TsfValue(lines, "ExcelSheet"));
    // Zero and negative numbers are kept here; GetTSFExcel raises them to 1 when it hands them
    // out.
    record.ExcelRow = static_cast<std::int16_t>(IntegerValue(TsfValue(lines, "ExcelRow"), 1));
    record.ExcelCol = static_cast<std::int16_t>(IntegerValue(TsfValue(lines, "ExcelCol"), 1));
    record.ExportFile = TrimBlanks(TsfValue(lines, "ExportFile"));
    record.Tabs = Flag(lines, "Tabs");
    record.Clipboard = Flag(lines, "Clipboard");
    record.Print = Flag(lines, "Print");
    record.MailDialog = Flag(lines, "MailDialog");
    record.MailSubject = TrimBlanks(TsfValue(lines, "MailSubject"));
    record.MailTo = TrimBlanks(TsfValue(lines, "MailTo"));
    record.MailCopy = TrimBlanks(TsfValue(lines, "MailCopy"));
}

std::string TsfNumberText(double value, int decimals, const std::string& missing) {
    // Written as a negated "less than" so that NaN, for which every comparison is false, also
    // gives the missing text.
    if (!(std::fabs(value) < MissingMagnitude)) return missing;
    // Room for the longest decimal form: a sign, 15 digits, the point and 30 decimals make 47
    // characters, plus the NUL. Raising the decimals cap or the missing limit means checking this
    // size again.
    char text[64];
    if (decimals < 1)
        std::snprintf(text, sizeof text, "%-d", static_cast<int>(std::nearbyint(value)));
    else
        std::snprintf(text, sizeof text, "%-.*f", std::min(decimals, 30), value);
    return text;
}

std::string TsfTableText(const TSFType& record) {
    // A block is an optional header followed by its observations; with names and 2 observations it
    // has 3 entries.
    const std::size_t rows_in_block =
        static_cast<std::size_t>(record.Observations) + (record.IncludeNames ? 1 : 0);
    const std::size_t blocks =
        static_cast<std::size_t>(record.SeriesCount) + (record.IncludeDates ? 1 : 0);
    const auto cell = [&](std::size_t block, std::size_t entry) -> const std::string& {
        // The lambda returns a reference, so the empty text for a cell past the end must outlive
        // the call.
        static const std::string none;
        const std::size_t at = block * rows_in_block + entry;
        return at < record.Cells.size() ? record.Cells[at] : none;
    };
    // Only headers widen the columns; the lengths of value cells are not looked at.
    std::size_t width = MinimumWidth;
    if (record.IncludeNames && !record.Tabs)
        for (std::size_t b = 0; b < blocks; ++b)
            width = std::max(width, cell(b, 0).size());
    // Names across puts one block in each column, names down one block on each line, so the two
    // dimensions swap while Cells stays as it is.
    const std::size_t lines = record.NamesAcross ? rows_in_block : blocks;
    const std::size_t per_line = record.NamesAcross ? blocks : rows_in_block;
    std::string out;
    for (std::size_t r = 0; r < lines; ++r) {
        for (std::size_t c = 0; c < per_line; ++c) {
            const std::size_t block = record.NamesAcross ? c : r;
            const std::size_t entry = record.NamesAcross ? r : c;
            const std::string& text = cell(block, entry);
            if (record.Tabs) {
                out += text;
                if (c + 1 < per_line) out += '\t';
                continue;
            }
            // Dates get their own narrow column only with names across; with names down they are
            // an ordinary line, padded like the others.
            const bool dates = record.IncludeDates && block == 0;
            if (record.NamesAcross && dates)
                out += PadRight(text, DateWidth);
            else if (!record.NamesAcross && record.IncludeNames && c == 0)
                out += PadRight(text, width + 1);
            else
                out += PadLeft(text, width + 1);
        }
        out += "\r\n";
    }
    return out;
}

std::string WithDefaultExtension(const std::string& name, std::string_view extension) {
    // The dot is looked for after the last separator of either kind, so "/data/v1.2/out" still
    // gets its extension despite the dot in the folder.
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    return dot == std::string::npos ? name + "." + std::string(extension) : name;
}

}  // namespace quorin::dialogs

using namespace quorin::dialogs;

extern "C" std::int16_t DoTSF(ConnectType* session, const char* name, TSFType** record) {
    if (record == nullptr) return 1;
    *record = nullptr;
    std::string file = TrimBlanks(name != nullptr ? name : "");
    if (file.empty()) {
        char chosen[NameLimit + 1] = {};
        // The dialog appears only when the trimmed name is empty; if it is cancelled, the file
        // stays empty and the run ends with 1.
        if (CommonDialogOpen("Transfer Series File", "TSF", NameLimit, chosen) == 0)
            file = TrimBlanks(chosen);
    }
    if (file.empty() || session == nullptr) return 1;
    std::vector<std::string> lines;
    if (!ReadLines(quorin::ui::FindFileAnyCase(WithDefaultExtension(file, "TSF")), lines)) return 1;
    auto made = std::make_unique<TSFType>();
    // The reference stays valid after release(), which gives up ownership without destroying the
    // record. From there the caller owns it, so the failures below still return a record to free.
    TSFType& run = *made;
    *record = made.release();
    ReadTsfOptions(lines, run);
    // A failing Before command leaves before the pointer changes and before any output is touched.
    if (!RunCommands(session, lines, "Before")) return 1;
    const int pointer = quorin::ui::App().mouse_pointer();
    quorin::ui::App().SetMousePointer(quorin::ui::PointerHourglass);
    BuildTable(session, lines, run);
    const bool written = WriteOutput(*session, run);
    // Restored before the result is checked, so a failed write does not leave the hourglass
    // behind.
    quorin::ui::App().SetMousePointer(pointer);
    if (!written) return 1;
    // After commands run only once the output is done; if one fails the result is 1, yet the new
    // file remains.
    return RunCommands(session, lines, "After") ? 0 : 1;
}

extern "C" std::int16_t DoTSFFree(TSFType** record) {
    if (record == nullptr || *record == nullptr) return 0;
    // Frees the mail areas too, so a message obtained from GetTSFMail must no longer be used. With
    // the caller's pointer nulled, a second call does nothing.
    std::unique_ptr<TSFType> owned(*record);
    *record = nullptr;
    return 0;
}

extern "C" std::int16_t GetTSFCell(TSFType* record, std::int16_t* row, std::int16_t* column,
                                   std::int16_t size, char* text) {
    // Emptied before any check, so the failing returns leave an empty text instead of the previous
    // cell.
    if (text != nullptr && size > 0) text[0] = '\0';
    if (record == nullptr || row == nullptr || column == nullptr) return 1;
    const int rows_in_block = record->Observations + (record->IncludeNames ? 1 : 0);
    const int blocks = record->SeriesCount + (record->IncludeDates ? 1 : 0);
    const int grid_rows = record->NamesAcross ? rows_in_block : blocks;
    const int grid_columns = record->NamesAcross ? blocks : rows_in_block;
    // The position is left alone once past the end, so repeated calls keep returning 1.
    if (*row > grid_rows) return 1;
    ++*column;
    // Moves to the next line after the last column; with 3 columns, (1,3) becomes (2,1). Row 0
    // leads to (1,1) whatever the column held.
    if (*column > grid_columns || *row == 0) {
        ++*row;
        *column = 1;
    }
    // Ends the walk after the last line, and also covers a grid whose lines have no cells.
    if (*row > grid_rows || grid_columns == 0) return 1;
    const int block = record->NamesAcross ? *column - 1 : *row - 1;
    const int entry = record->NamesAcross ? *row - 1 : *column - 1;
    // Same arithmetic as in TsfTableText. Names across with 3 entries a block: row 2, column 3 is
    // block 2, entry 1, hence cell 7.
    const std::size_t at =
        static_cast<std::size_t>(block) * static_cast<std::size_t>(rows_in_block) +
        static_cast<std::size_t>(entry);
    if (text != nullptr && size > 0 && at < record->Cells.size()) {
        const std::string& cell = record->Cells[at];
        const std::size_t n = std::min(cell.size(), static_cast<std::size_t>(size - 1));
        cell.copy(text, n);
        // string::copy writes no terminator, which is why one place of size was held back.
        text[n] = '\0';
    }
    return 0;
}

extern "C" std::int16_t GetTSFExcel(TSFType* record, std::int16_t* row, std::int16_t* column,
                                    std::int16_t size, char* file, char* sheet) {
    if (record == nullptr || record->ExcelFile.empty()) return 1;
    // Stored back in the record; on a later call the name already has its dot and stays unchanged.
    record->ExcelFile = WithDefaultExtension(record->ExcelFile, "XLW");
    const std::string sheet_name = record->ExcelSheet.empty() ? "QUORIN" : record->ExcelSheet;
    // One size serves both outputs, so the file and sheet buffers must each hold at least that
    // many characters.
    const auto put = [size](const std::string& value, char* out) {
        if (out == nullptr || size < 1) return;
        const std::size_t n = std::min(value.size(), static_cast<std::size_t>(size - 1));
        value.copy(out, n);
        out[n] = '\0';
    };
    put(record->ExcelFile, file);
    put(sheet_name, sheet);
    if (row != nullptr) *row = std::max<std::int16_t>(record->ExcelRow, 1);
    if (column != nullptr) *column = std::max<std::int16_t>(record->ExcelCol, 1);
    return 0;
}

extern "C" std::int16_t GetTSFMail(TSFType* record, MapiMessage** message,
                                   std::int16_t* show_dialog) {
    if (record == nullptr || (record->MailTo.empty() && !record->MailDialog)) return 1;
    // Made once and reused: a later call returns the same message address with its contents
    // rewritten.
    if (!record->MailMessage) {
        record->MailAttachment = std::make_unique<MapiFileDesc>();
        record->MailMessage = std::make_unique<MapiMessage>();
        record->MailRecipients = std::make_unique<MapiRecipDesc[]>(TsfMaxRecipients);
    }
    std::vector<std::pair<std::uint32_t, std::string>> recipients;
    AddRecipients(record->MailTo, 1, recipients);
    AddRecipients(record->MailCopy, 2, recipients);
    // The texts one after another, each with its NUL, in an area as large as they need.
    const std::string file_name = "SERIES.TXT";
    const std::string note = "  ";
    // The order matters: the first four are read back as placed[0] to placed[3], and recipient i
    // as placed[4 + i].
    std::vector<std::string> texts = {record->ExportFile, file_name, record->MailSubject, note};
    for (const auto& r : recipients)
        texts.push_back(r.second);
    std::size_t total = 0;
    for (const std::string& t : texts)
        total += t.size() + 1;
    // Sized in one go before any pointer is taken, because growing the vector afterwards would
    // leave the placed pointers dangling. The zero fill also supplies the NUL after each text.
    record->MailText.assign(total, '\0');
    std::vector<const char*> placed;
    std::size_t at = 0;
    for (const std::string& t : texts) {
        std::copy(t.begin(), t.end(), record->MailText.begin() + static_cast<std::ptrdiff_t>(at));
        placed.push_back(record->MailText.data() + at);
        at += t.size() + 1;
    }
    MapiFileDesc& attachment = *record->MailAttachment;
    // Reset to defaults so that nothing from an earlier call stays in fields not set below.
    attachment = MapiFileDesc{};
    attachment.nPosition = 1;
    attachment.lpszPathName = placed[0];
    attachment.lpszFileName = placed[1];
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        MapiRecipDesc& r = record->MailRecipients[i];
        r = MapiRecipDesc{};
        r.ulRecipClass = recipients[i].first;
        r.lpszName = placed[4 + i];
    }
    MapiMessage& m = *record->MailMessage;
    m = MapiMessage{};
    m.lpszSubject = placed[2];
    m.lpszNoteText = placed[3];
    m.nRecipCount = static_cast<std::uint32_t>(recipients.size());
    m.lpRecips = recipients.empty() ? nullptr : record->MailRecipients.get();
    m.nFileCount = 1;
    m.lpFiles = record->MailAttachment.get();
    if (message != nullptr) *message = record->MailMessage.get();
    if (show_dialog != nullptr) *show_dialog = record->MailDialog ? 1 : 0;
    return 0;
}
