// The front end's small text routines: fields and pieces, cleaning command and error texts,
// option blocks and quoted parts of command texts, file paths and the search for a file, and
// object names. Plain functions over 8-bit texts; positions are 1-based. Owns the option slots
// that the option dialogs fill; owns no session, no window and no file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorin::ui {
class Control;
class ListBox;
}  // namespace quorin::ui

namespace quorin::frontend {

// ---- fields and pieces

// Blanks removed at both ends (only blanks, as the front end's texts are trimmed).
std::string Trim(const std::string& text);
std::string UpperCase(const std::string& text);

std::string NthField(int n, const std::string& text, char separator);
int CountFields(const std::string& text, char separator);
// Separators inside parentheses do not split; the item is trimmed.
std::string NthListItem(int n, const std::string& text, char separator);
int CountListItems(const std::string& text, char separator);
// Pieces between occurrences of a separator text; pieces past the last are empty.
std::string NthPiece(const std::string& text, int n, const std::string& separator);
int CountPieces(const std::string& text, const std::string& separator);
// Case-insensitive; a longer find counts overlapping matches.
int CountOccurrences(const std::string& find, const std::string& text);
// Length of the upper-cased trimmed text; lines = CR LF pairs, columns = 1 + TABs of line 1.
int MeasureTextTable(const std::string& text, int& lines, int& columns);
std::string CharAt(const std::string& text, int position);
std::string Substring(const std::string& text, int a, int b);
std::string RemoveRange(const std::string& text, int a, int b);
std::string CutAtNul(const std::string& text);
// Each character's code and a closing 0.
std::vector<std::uint8_t> StringToBytes(const std::string& text);
std::string StripQuotes(const std::string& text);

// ---- cleaning texts

std::string NormalizeCommand(const std::string& command);
std::string CleanErrorText(const std::string& text);
std::string CompactText(const std::string& text);
std::string ControlCharsToBars(const std::string& text);
std::string& DropTrailingNewline(std::string& text);
std::string ReplaceUnquotedSemicolons(const std::string& text, const std::string& replacement);
std::string SplitStatements(const std::string& text);
// Every occurrence from the left; the search goes on after the inserted text. An empty old
// text changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& old_text,
                       const std::string& new_text);

// ---- command clauses

// The option texts that a command dialog's option dialogs fill: 0 frequency, 1 period,
// 2 calendar, 3 databank, 4 report, 5 save file, 6 conversion, 7 calculation, 8 syntax,
// 9 file, 10 screen.
struct CommandOptionSlots {
    std::array<std::string, 11> slot;
    void Clear() {
        for (std::string& s : slot)
            s.clear();
    }
};

std::string TakeQuotedPart(std::string& text);
std::string TakeOptionBlock(std::string& text);
bool ParseKeywordClause(const std::string& keyword, const std::string& text, std::string& value,
                        std::string& option_block, std::string& quoted_part);
// " <" slot 0, slot 1, the text, slots 2 to 10 ">" (empty parts left out), or empty.
std::string BuildOptionBlock(std::string& text, const CommandOptionSlots& slots);
std::string FourDigitYear(const std::string& period);

// ---- paths ("/" and "\" both separate)

std::string FileNamePart(const std::string& path);
std::string UnixFileNamePart(const std::string& path);
// The folder part with its separator; empty, or the scratch folder when asked.
std::string DirectoryPart(const std::string& path, bool use_scratch_folder);
std::string DriveLetter(const std::string& path);
bool FileExists(const std::string& path);
// There is no separate short form of a path here: the trimmed path itself.
std::string ShortPathName(const std::string& path);
// The file as given, else its name part in the current folder, the program's folder, each
// entry of PATH and of APATH; empty when none. A name ending in ".exe" is also looked for
// without it, since programs here carry no extension. With `report`, a miss shows "Cannot find"
// and the name part in a box titled `title`.
std::string FindFileOnPath(const std::string& name, bool report, const std::string& title = "");
std::string LocateFile(const std::string& name, const std::string& title = "");
bool IsQuoted(const std::string& text);
std::string UnquotePath(const std::string& text);
std::string QuotePath(const std::string& text);
std::string QuotePathIfNeeded(const std::string& text);
bool IsShortPath(const std::string& path);
bool IsDosNameChar(char c);
// The name the engine must use for a path of this machine: quoted when needed for an engine
// here (`windows_engine`), else trimmed (no network drives to map).
std::string MapPathForServer(const std::string& path, bool windows_engine);
// The program's own folder, with its separator.
std::string AppFolder();

// ---- object names

std::string BankPart(const std::string& name);
std::string VersionPart(const std::string& name);
std::string BaseObjectName(const std::string& name);
int SplitNameVersion(const std::string& name, std::string& base, std::string& version);
std::string ChangeExtension(const std::string& name, const std::string& extension);
std::string DefaultExtension(const std::string& name, const std::string& extension);
int ObjectKindCode(const std::string& kind_word);
void FillObjectTypeList(ui::ListBox& list);
// Selects the whole text of a text box or combo box.
void SelectAllText(ui::Control& control);

}  // namespace quorin::frontend
