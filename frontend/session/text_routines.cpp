// The front end's text, path and object-name routines. The dialogs' command texts are built
// from these, so each keeps its exact rule: what a missing part gives, what is trimmed, which
// characters split.
#include "frontend/session/text_routines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "frontend/session/profile_store.h"
#include "frontend/session/session_boxes.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"

namespace quorin::frontend {

namespace {

// The cast matters where char is signed: bytes from 128 up would be negative and count as control
// characters, which would blank out accented letters.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 32;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// toupper is defined for unsigned char values and EOF alone, so a negative char must not reach it.
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Control characters (except CR and LF unless `all`) become blanks, blank runs shrink to one.
std::string ShrinkBlanks(const std::string& text, bool keep_line_ends, bool semicolons) {
    // A control character turns into a blank before the run is tested, so a tab next to a blank
    // shrinks with it. A run at the start or end leaves one blank, which the callers trim.
    std::string out;
    for (char c : text) {
        const bool line_end = c == '\r' || c == '\n';
        if ((IsControl(c) && !(keep_line_ends && line_end)) || (semicolons && c == ';')) c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// Splits at a one-character separator, outside parentheses when asked.
std::vector<std::string> SplitFields(const std::string& text, char separator, bool nest) {
    // Starts with one field, so the result is never empty: text without a separator, even empty
    // text, gives a single field.
    std::vector<std::string> fields(1);
    int depth = 0;
    for (char c : text) {
        // With nesting, "f(a,b),c" gives "f(a,b)" and "c". A closing parenthesis without an
        // opening one is ignored; an unclosed opening one keeps all that follows in one field.
        if (nest && c == '(') ++depth;
        if (nest && c == ')' && depth > 0) --depth;
        if (c == separator && depth == 0) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Each character of `separators` splits by itself. Empty entries are kept, so "a;;b" gives three;
// FindFileOnPath skips them.
std::vector<std::string> SplitList(const std::string& text, const std::string& separators) {
    std::vector<std::string> entries(1);
    for (char c : text) {
        if (separators.find(c) != std::string::npos) {
            entries.emplace_back();
        } else {
            entries.back() += c;
        }
    }
    return entries;
}

std::string WithSeparator(std::string folder) {
    // An empty folder stays empty; with a slash added it would name the root folder.
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
    return folder;
}

// A drive letter names nothing here.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string Native(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace

// Takes off blanks only. Tabs, CR and LF stay, which is why NormalizeCommand removes line ends in
// a step of its own.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UpperCase(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = Upper(c);
    return out;
}

// Fields count from 1. The text is trimmed as a whole but not each field: field 2 of "a, b" is "
// b". Parentheses have no meaning here, unlike in NthListItem.
std::string NthField(int n, const std::string& text, char separator) {
    const std::string trimmed = Trim(text);
    if (n <= 0 || trimmed.empty()) return "";
    const std::vector<std::string> fields = SplitFields(trimmed, separator, false);
    return n <= static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(n - 1)] : "";
}

// Has to agree with NthField: "a,,b" counts 3, the empty field included, while blank text counts
// 0.
int CountFields(const std::string& text, char separator) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return 0;
    return static_cast<int>(std::count(trimmed.begin(), trimmed.end(), separator)) + 1;
}

// Parentheses protect separators and the item itself is trimmed: item 2 of "f(a,b), c" is "c". An
// empty item and one past the end both give an empty string.
std::string NthListItem(int n, const std::string& text, char separator) {
    if (n <= 0 || text.empty()) return "";
    const std::vector<std::string> items = SplitFields(text, separator, true);
    return n <= static_cast<int>(items.size()) ? Trim(items[static_cast<std::size_t>(n - 1)]) : "";
}

int CountListItems(const std::string& text, char separator) {
    if (Trim(text).empty()) return 0;
    return static_cast<int>(SplitFields(Trim(text), separator, true).size());
}

// The separator may be several characters long: piece 2 of "a::b" at "::" starts at offset 3 and
// is "b". Nothing is trimmed, and a missing piece looks the same as an empty one.
std::string NthPiece(const std::string& text, int n, const std::string& separator) {
    if (n <= 0) return "";
    if (separator.empty()) return n == 1 ? text : "";
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) return "";
        start = at + separator.size();
    }
    const std::size_t end = text.find(separator, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Empty text still counts as one piece, unlike in CountFields and CountListItems. Each search
// starts behind the separator found, so matches do not overlap.
int CountPieces(const std::string& text, const std::string& separator) {
    if (separator.empty()) return 1;
    int count = 1;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    return count;
}

int CountOccurrences(const std::string& find, const std::string& text) {
    if (find.empty() || text.empty()) return 0;
    const std::string f = UpperCase(find);
    const std::string t = UpperCase(text);
    int count = 0;
    // Moving on by one character counts overlapping matches: "aa" occurs three times in "aaaa".
    // Case is ignored.
    for (std::size_t at = t.find(f); at != std::string::npos; at = t.find(f, at + 1))
        ++count;
    return count;
}

// Lines are counted by their CR LF, so a last line without one is not included, and columns come
// from the first line alone. "a\tb\r\nc\td\r\n" gives 2 lines, 2 columns and the return value 10,
// the length after trimming.
int MeasureTextTable(const std::string& text, int& lines, int& columns) {
    const std::string t = UpperCase(Trim(text));
    lines = 0;
    columns = 0;
    if (t.empty()) return 0;
    for (std::size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at + 2))
        ++lines;
    const std::string first = t.substr(0, t.find("\r\n"));
    columns = 1 + static_cast<int>(std::count(first.begin(), first.end(), '\t'));
    return static_cast<int>(t.size());
}

std::string CharAt(const std::string& text, int position) {
    if (position < 1 || position > static_cast<int>(text.size())) return "";
    return text.substr(static_cast<std::size_t>(position - 1), 1);
}

// Both positions count from 1 and are included: 2 to 4 of "abcdef" is "bcd". A range that does not
// fit gives an empty string; it is not clipped.
std::string Substring(const std::string& text, int a, int b) {
    if (!(0 < a && a <= b && b <= static_cast<int>(text.size()))) return "";
    return text.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
}

std::string RemoveRange(const std::string& text, int a, int b) {
    // The bounds rule is that of Substring, so a range that does not fit gives an empty string
    // here too, not the unchanged text. Removing 2 to 4 from "abcdef" leaves "aef".
    if (!(0 < a && a <= b && b <= static_cast<int>(text.size()))) return "";
    std::string out = text;
    out.erase(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
    return out;
}

std::string CutAtNul(const std::string& text) {
    // Without a NUL, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\0'));
}

std::vector<std::uint8_t> StringToBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The closing zero byte is part of the result, so empty text gives one byte.
    bytes.push_back(0);
    return bytes;
}

std::string StripQuotes(const std::string& text) {
    const std::string t = Trim(text);
    // Both ends need the same mark and one pair is taken off; blanks inside the quotes stay. The
    // length test keeps a lone quote from matching itself.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        return t.substr(1, t.size() - 2);
    return t;
}

std::string NormalizeCommand(const std::string& command) {
    std::string out;
    for (char c : command) {
        if (IsControl(c) && c != '\r' && c != '\n') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    // Line ends at the end go, also behind blanks, so that a command of blanks and line ends
    // is empty and nothing is sent.
    std::string previous;
    // One pass is not enough for mixed endings: "X; \r\n \r\n" loses its last CR LF, then the
    // blank and the next CR LF, then the last blank, giving "X;". Each pass can only shorten the
    // text, so the loop ends. Line ends at the front stay.
    while (previous != out) {
        previous = out;
        out = Trim(out);
        while (!out.empty() && (out.back() == '\r' || out.back() == '\n'))
            out.pop_back();
    }
    return out;
}

std::string CleanErrorText(const std::string& text) {
    std::string out = ShrinkBlanks(text, true, false);
    const std::string trimmed = Trim(out);
    // A "** " at the very start is taken off once, so "** Bad name" becomes "Bad name"; the same
    // mark further in stays.
    if (trimmed.rfind("** ", 0) == 0) return Trim(trimmed.substr(3));
    return trimmed;
}

std::string CompactText(const std::string& text) {
    // Line ends and semicolons become blanks and shrink together, so "A;\r\nB" gives "A B".
    return Trim(ShrinkBlanks(text, false, true));
}

std::string ControlCharsToBars(const std::string& text) {
    std::string out = text;
    // Each control character gets its own bar, so a CR LF shows as two.
    for (char& c : out)
        if (IsControl(c)) c = '|';
    return Trim(out);
}

// Changes the caller's string and returns that same string. One CR LF is removed at most, and a
// lone LF stays.
std::string& DropTrailingNewline(std::string& text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.erase(text.size() - 2);
    return text;
}

std::string ReplaceUnquotedSemicolons(const std::string& text, const std::string& replacement) {
    std::string out;
    bool quoted = false;
    for (char c : text) {
        // Either quote mark flips the same flag, so in "A 'x;y'; B" the first semicolon stays and
        // the second is replaced.
        if (c == '\'' || c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            out += replacement;
        } else {
            out += c;
        }
    }
    return out;
}

// Each statement ends up on a line of its own with its semicolon: "A;\nB;" gives "A;\r\nB;\r\n".
// Text behind the last semicolon is not part of the result.
std::string SplitStatements(const std::string& text) {
    std::string out;
    std::string statement;
    for (std::size_t i = 0; i < text.size(); ++i) {
        statement += text[i];
        if (text[i] != ';') continue;
        out += statement + "\r\n";
        statement.clear();
        // Line ends already behind the semicolon are skipped, or they would add to the CR LF just
        // written and leave empty lines.
        while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
            ++i;
    }
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& old_text,
                       const std::string& new_text) {
    // An empty search text would match at every position without moving on, and the loop below
    // would not end.
    if (old_text.empty()) return text;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(old_text); at != std::string::npos;
         at = text.find(old_text, start)) {
        out.append(text, start, at - start);
        out += new_text;
        // The search goes on in the source text behind the match, so a replacement that contains
        // the old text, such as "a" by "aa", is not replaced again.
        start = at + old_text.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

namespace {

// The first part between `open` and a later `close`, taken out of the text up to the next LF
// after the closing mark (or the mark itself when no LF follows).
std::string TakeEnclosed(std::string& text, char open, char close) {
    // If either mark is missing, the text is left untouched and the result is empty, the same as
    // for an empty pair of marks.
    const std::size_t first = text.find(open);
    if (first == std::string::npos) return "";
    const std::size_t last = text.find(close, first + 1);
    if (last == std::string::npos) return "";
    std::string part = text.substr(first + 1, last - first - 1);
    const std::size_t lf = text.find('\n', last + 1);
    const std::size_t end = lf == std::string::npos ? last : lf;
    // The rest of the line behind the closing mark goes too, with its LF: taking 'a' out of "x 'a'
    // y\nz" erases offsets 2 to 7 and leaves "x z".
    text.erase(first, end - first + 1);
    return part;
}

}  // namespace

std::string TakeQuotedPart(std::string& text) {
    return TakeEnclosed(text, '\'', '\'');
}

std::string TakeOptionBlock(std::string& text) {
    return TakeEnclosed(text, '<', '>');
}

bool ParseKeywordClause(const std::string& keyword, const std::string& text, std::string& value,
                        std::string& option_block, std::string& quoted_part) {
    if (keyword.empty()) return false;
    // The keyword matches in any case and also inside a longer word. The offset found in the
    // upper-case copy fits the original because UpperCase changes byte for byte and keeps the
    // length.
    const std::size_t at = UpperCase(text).find(UpperCase(keyword));
    if (at == std::string::npos) return false;
    const std::size_t start = at + keyword.size();
    const std::size_t end = text.find(';', start);
    // Without a closing semicolon the clause does not count, and the three results keep what the
    // caller had in them.
    if (end == std::string::npos) return false;
    value = text.substr(start, end - start);
    // The quoted part is taken out first, so a "<" inside the quotes is not mistaken for the start
    // of an option block. Each step shortens `value`, which ends up with what is left.
    quoted_part = TakeQuotedPart(value);
    option_block = TakeOptionBlock(value);
    return true;
}

std::string BuildOptionBlock(std::string& text, const CommandOptionSlots& slots) {
    text = Trim(text);
    // The caller's own text goes third, behind the first two slots and before the others. With
    // slots "A", "" and "C" and the text " B " the result is " <A B C>"; its leading blank lets it
    // be appended to a command directly. The caller's text stays trimmed.
    std::vector<const std::string*> parts = {&slots.slot[0], &slots.slot[1], &text};
    for (std::size_t i = 2; i < slots.slot.size(); ++i)
        parts.push_back(&slots.slot[i]);
    std::string joined;
    for (const std::string* part : parts) {
        if (part->empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += *part;
    }
    return joined.empty() ? "" : " <" + joined + ">";
}

std::string FourDigitYear(const std::string& period) {
    std::size_t end = 0;
    while (end < period.size() &&
           (std::isdigit(static_cast<unsigned char>(period[end])) || period[end] == '.'))
        ++end;
    if (end == 0) return period;
    // The leading digits and dots are read as one number and rounded, so a fraction is lost; what
    // follows them is kept as it is.
    const long year = std::lround(std::strtod(period.substr(0, end).c_str(), nullptr));
    std::string number = std::to_string(year);
    // The zero has to come before the century: "5" becomes "05" and then "1905". "95Q1" gives
    // "1995Q1", and "2001Q1" stays as it is.
    if (number.size() == 1) number = "0" + number;
    if (year < 1900) number = "19" + number;
    return number + period.substr(end);
}

std::string FileNamePart(const std::string& path) {
    std::string rest = path;
    const std::size_t colon = rest.find(':');
    // The part up to the first colon goes before separators are looked for, so both "C:\dir\a.txt"
    // and "C:a.txt" give "a.txt".
    if (colon != std::string::npos) rest = rest.substr(colon + 1);
    const std::size_t last = rest.find_last_of("/\\");
    return last == std::string::npos ? rest : rest.substr(last + 1);
}

std::string UnixFileNamePart(const std::string& path) {
    // Only the slash splits here, because a backslash is an ordinary character in a Unix file
    // name.
    const std::size_t last = path.rfind('/');
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string DirectoryPart(const std::string& path, bool use_scratch_folder) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t colon = path.find(':');
    std::size_t end = std::string::npos;
    if (separator != std::string::npos) end = separator;
    // The cut is behind the last separator or the first colon, whichever comes later: "/tmp/a"
    // gives "/tmp/" and "C:a.txt" gives "C:". The mark is kept, so a file name can be appended
    // directly.
    if (colon != std::string::npos && (end == std::string::npos || colon > end)) end = colon;
    std::string folder = end == std::string::npos ? "" : path.substr(0, end + 1);
    if (Trim(folder).empty() && use_scratch_folder) folder = TempDirectory();
    return folder;
}

std::string DriveLetter(const std::string& path) {
    const std::size_t colon = path.find(':');
    if (colon == 1 || colon == 2) return path.substr(0, 1);
    return "";
}

bool FileExists(const std::string& path) {
    // A path with a drive is turned down before stat could look for a local file with that odd
    // name. Folders and devices do not count as files either; a link counts as what it points to.
    if (path.empty() || HasDrive(path)) return false;
    struct stat st {};
    return ::stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ShortPathName(const std::string& path) {
    // Cutting at the NUL can bring up blanks that stood before it, hence the second trim.
    return Trim(CutAtNul(Trim(path)));
}

std::string AppFolder() {
    std::error_code error;
    // This link names the running program on Linux. If it cannot be read the result is empty, and
    // FindFileOnPath passes over an empty folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    return WithSeparator(Trim(self.parent_path().string()));
}

std::string FindFileOnPath(const std::string& name, bool report, const std::string& title) {
    // The name as given wins over any search. A bare name found in the current folder is returned
    // with that folder, so the result still holds after a change of folder.
    if (FileExists(name)) {
        if (name.find_first_of("/\\") != std::string::npos) return name;
        return WithSeparator(std::filesystem::current_path().string()) + name;
    }
    // From here on the folder in the name is dropped: a file missing at its stated place is looked
    // for by its bare name.
    const std::string part = FileNamePart(name);
    std::vector<std::string> candidates = {part};
    // Programs here may lack the suffix, so "squor32.exe" is also tried as "squor32". The length
    // test keeps a bare ".exe" from becoming an empty candidate.
    if (part.size() > 4 && UpperCase(part.substr(part.size() - 4)) == ".EXE")
        candidates.push_back(part.substr(0, part.size() - 4));
    std::vector<std::string> folders = {WithSeparator(std::filesystem::current_path().string()),
                                        AppFolder()};
    for (const char* variable : {"PATH", "APATH"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        // Entries may be parted by a semicolon or a colon, and may be quoted.
        for (const std::string& entry : SplitList(value, ";:")) {
            const std::string folder = UnquotePath(entry);
            if (!folder.empty()) folders.push_back(WithSeparator(folder));
        }
    }
    if (!part.empty()) {
        // Folders are the outer loop, so a name without its suffix in an early folder wins over
        // the full name in a later one. The current folder comes first, then the program's own,
        // PATH and APATH.
        for (const std::string& folder : folders)
            for (const std::string& candidate : candidates)
                if (!folder.empty() && FileExists(folder + candidate)) return folder + candidate;
    }
    if (report) ShowMessage(title, "Cannot find " + part);
    return "";
}

std::string LocateFile(const std::string& name, const std::string& title) {
    return FindFileOnPath(name, true, title);
}

bool IsQuoted(const std::string& text) {
    // The length test keeps a lone quote mark from counting as both ends.
    return text.size() > 1 && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front();
}

std::string UnquotePath(const std::string& text) {
    const std::string t = Trim(text);
    return IsQuoted(t) ? t.substr(1, t.size() - 2) : t;
}

std::string QuotePath(const std::string& text) {
    // Taking off the old quotes first prevents doubled ones and turns single quotes into double
    // ones. Empty text gives just the two quote marks.
    return "\"" + UnquotePath(Trim(text)) + "\"";
}

std::string QuotePathIfNeeded(const std::string& text) {
    const std::string t = Trim(text);
    // Single quotes already around the path are left as they are, and empty text stays empty
    // instead of becoming a pair of quotes. "my file.txt" fails IsShortPath on its blank and gets
    // quoted.
    if (t.empty() || IsQuoted(t) || IsShortPath(t)) return t;
    return "\"" + t + "\"";
}

bool IsDosNameChar(char c) {
    const char u = Upper(c);
    return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '$' || u == '@' || u == '_' ||
           u == '%' || u == '&';
}

// Decides whether a path may go without quotes. "DATA/README.TXT" passes, with names of 4 and 6
// characters against the limit of 8 and then 3 behind the dot; "ABCDEFGHI" fails at its ninth
// character.
bool IsShortPath(const std::string& path) {
    // The short form of a path is the path itself, so only the walk decides.
    int name_count = 0;
    int dots = 0;
    int limit = 8;
    for (char c : path) {
        if (c == ':' || IsSeparator(c)) {
            name_count = 0;
        } else if (c == '.') {
            if (++dots > 1) return false;
            limit = 3;
            name_count = 0;
        } else if (c == ' ') {
            return false;
        } else {
            if (!IsDosNameChar(c) || ++name_count > limit) return false;
        }
    }
    return true;
}

std::string MapPathForServer(const std::string& path, bool windows_engine) {
    if (windows_engine) return QuotePathIfNeeded(path);
    // No drive of this machine is a network connection: the path goes as it is.
    return Trim(path);
}

std::string BankPart(const std::string& name) {
    const std::size_t colon = name.find(':');
    // The colon itself is left out. "B:X.V" splits into "B" here, "V" in VersionPart and "X" in
    // BaseObjectName.
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

std::string VersionPart(const std::string& name) {
    const std::size_t dot = name.find('.');
    // The first dot counts, so "X.1.2" gives "1.2".
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string BaseObjectName(const std::string& name) {
    const std::size_t colon = name.find(':');
    const std::string rest = colon == std::string::npos ? name : name.substr(colon + 1);
    // Without a dot find gives npos, and the whole rest is the name.
    return rest.substr(0, rest.find('.'));
}

int SplitNameVersion(const std::string& name, std::string& base, std::string& version) {
    if (name.empty()) return 0;
    const std::size_t dot = name.find('.');
    // The return value is the position of the dot counted from 1, or one past the end when there
    // is none: "GDP.V2" gives 4 and "GDP" gives 4 as well.
    const int position =
        dot == std::string::npos ? static_cast<int>(name.size()) + 1 : static_cast<int>(dot) + 1;
    base = name.substr(0, static_cast<std::size_t>(position - 1));
    // With no version, or nothing behind the dot, the caller's `version` keeps its old value, so
    // set it before the call.
    if (dot != std::string::npos && dot + 1 < name.size()) version = name.substr(dot + 1);
    return position;
}

std::string ChangeExtension(const std::string& name, const std::string& extension) {
    const std::size_t dot = name.find('.');
    // Everything behind the first dot is replaced: "a.b.c" with "txt" gives "a.txt". The extension
    // comes without its own dot, and a name without a dot stays unchanged.
    return dot == std::string::npos ? name : name.substr(0, dot + 1) + extension;
}

std::string DefaultExtension(const std::string& name, const std::string& extension) {
    return name.find('.') != std::string::npos ? name : name + "." + extension;
}

int ObjectKindCode(const std::string& kind_word) {
    static const std::pair<const char*, int> codes[] = {
        {"ALL", 30},      {"(ALL TYPES)", 30}, {"VERSION", 0}, {"EQUATION", 8},
        {"FUNCTION", 16}, {"LIST", 12},        {"MATRIX", 4},  {"METRIC", 10},
        {"MODEL", 6},     {"PROCEDURE", 14},   {"SERIES", 2},  {"STRUCTURE", 28},
    };
    const std::string word = UpperCase(kind_word);
    // The whole word has to match, in any case. 0 is returned for VERSION and for an unknown word
    // alike, so it cannot tell the two apart.
    for (const auto& [text, code] : codes)
        if (word == text) return code;
    return 0;
}

void FillObjectTypeList(ui::ListBox& list) {
    // Entries are added to what the list already holds. ObjectKindCode ignores case, so it
    // understands each of these words.
    for (const char* kind : {"Equation", "Function", "List", "Matrix", "Metric", "Model",
                             "Procedure", "Series", "Structure"})
        list.AddItem(kind);
}

void SelectAllText(ui::Control& control) {
    // The kind is tested first because static_cast does not check it. Other kinds of control are
    // left alone.
    if (control.kind() == ui::ControlKind::TextBox) {
        auto& box = static_cast<ui::TextBox&>(control);
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
    } else if (control.kind() == ui::ControlKind::ComboBox) {
        auto& box = static_cast<ui::ComboBox&>(control);
        try {
            box.Set("SelStart", "0");
            box.Set("SelLength", std::to_string(box.text().size()));
        } catch (...) {
            // A combo box without a selection of its own keeps its text as it is.
        }
    }
}

}  // namespace quorin::frontend
