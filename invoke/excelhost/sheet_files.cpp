// The text kinds of the host's files (comma and tab separated, DIF, SYLK), the shown text of a
// cell, and the choice of kind by file-format number on a save and by content or extension on
// an open.
#include "invoke/excelhost/sheet_files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/com/variant.h"
#include "platform/profile/file_replace.h"

namespace quorin::excelhost {

namespace {

// 256 shifted by 20 bits is 268,435,456 bytes, or 256 MiB. ReadWhole tests a file's size against
// it before it allocates the text.
constexpr std::size_t kMaxTextFile = 256u << 20;

struct ErrorValueName {
    int code;
    const char* name;
};
// The table is searched both ways, by code in ErrorName and by name in ErrorCode. Names must stay
// in upper case, since ErrorCode compares them with upper-cased input, and no code may be 0, which
// means "no such name".
constexpr ErrorValueName kErrorNames[] = {
    {2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"},
    {2029, "#NAME?"}, {2036, "#NUM!"},   {2042, "#N/A"},
};

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(std::string_view text) {
    // Only spaces and tabs count as blanks here; line ends stay. A text of blanks alone gives an
    // empty string.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// A whole text that reads as a number ('.' the point).
bool ReadNumber(std::string_view text, double& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over first.
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // The number must use up the whole trimmed text, so "12abc" is refused. from_chars also reads
    // "inf" and "nan", which the last test turns away. On a refusal value may still have been
    // changed, as here to 12.
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

// m/d/yyyy as a date serial.
bool ReadDate(std::string_view text, double& serial) {
    int part[3] = {0, 0, 0};
    int n = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // At most four digits a part keeps each part at 9999 or less, so the sum above cannot
            // overflow.
            if (++digits > 4) return false;
            part[n] = part[n] * 10 + (c - '0');
        } else if (c == '/' && n < 2 && digits > 0) {
            // A slash is taken only after a digit and only twice, so "1//2024" and "1/2/3/4" are
            // refused.
            ++n;
            digits = 0;
        } else {
            return false;
        }
    }
    // A year below 100 is refused, so "1/2/24" stays a text and no century is assumed.
    if (n != 2 || digits == 0 || part[0] < 1 || part[0] > 12 || part[1] < 1 || part[1] > 31 ||
        part[2] < 100)
        return false;
    // serial is set before the last test, so a caller may use it only when the result is true.
    serial = com::SerialOfDate(part[2], part[0], part[1]);
    com::CivilTime back;
    // The day test above allows up to 31 for any month; turning the serial back into a date and
    // comparing the day catches one that the month does not have.
    return com::DateOfSerial(serial, back) && back.day == part[1];
}

// What a typed cell text becomes, as a sheet reads text files.
CellValue ValueOfText(const std::string& text) {
    double number = 0;
    // The tries run from number to error name to date, and what fits none stays a text with its
    // blanks kept. ReadNumber may leave a partial value, such as 1 for "1/2/2024", but ReadDate
    // overwrites it before it is used.
    if (ReadNumber(text, number)) return CellValue::Number(number);
    if (const int code = ErrorCode(Trim(text)); code != 0) return CellValue::Error(code);
    if (ReadDate(Trim(text), number)) return CellValue::Date(number);
    return CellValue::Text(text);
}

// Finds the last used row and the last used column separately: values in A5 and C2 alone give 5
// rows and 3 columns. Cells with an Empty value do not widen the area, and a sheet without values
// gives 0 and 0.
void Bounds(const SheetImage& sheet, int& rows, int& cols) {
    rows = cols = 0;
    for (const auto& [at, cell] : sheet.cells) {
        if (cell.value.kind == CellValue::Kind::Empty) continue;
        rows = std::max(rows, at.first);
        cols = std::max(cols, at.second);
    }
}

// The result points into the sheet's own cell and is null when the sheet holds no entry there. An
// entry can also exist with an Empty value, so callers must handle both.
const CellValue* ValueAt(const SheetImage& sheet, int row, int col) {
    const auto found = sheet.cells.find({row, col});
    return found == sheet.cells.end() ? nullptr : &found->second.value;
}

FileOutcome Refused(std::string reason) {
    return FileOutcome{std::move(reason)};
}

// The parsers store their values through this, which keeps file-supplied positions inside the
// sheet; rows and columns count from 1. A second value for the same cell replaces the first, while
// the rest of the cell's record stays.
FileOutcome PutCell(SheetImage& sheet, int row, int col, CellValue value) {
    if (row < 1 || row > kMaxSheetRows || col < 1 || col > kMaxSheetCols)
        return Refused("A cell lies outside the sheet");
    sheet.cells[{row, col}].value = std::move(value);
    return {};
}

// Splits at '\n' and drops one '\r' before it, so both line-end styles give the same lines. A last
// line without a line end is still returned, and a line end at the very end adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool ReadWhole(const std::string& path, std::string& text) {
    // Binary mode keeps the size found by seeking equal to the bytes read and leaves line ends to
    // the parsers.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to an unsigned size.
    if (size < 0 || static_cast<std::size_t>(size) > kMaxTextFile) return false;
    in.seekg(0);
    text.assign(static_cast<std::size_t>(size), '\0');
    // A read that comes up short sets the stream's fail state and gives false. An empty file
    // succeeds with an empty text.
    return static_cast<bool>(in.read(text.data(), size));
}

std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name, so "/a.b/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Upper(path.substr(dot + 1));
}

std::string SheetNameOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, so "report.2024.csv" gives "report.2024". A leading dot is
    // kept, or ".csv" would leave no name.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // 31 is the longest sheet name Excel accepts.
    if (name.size() > 31) name.resize(31);
    return name.empty() ? "Sheet1" : name;
}

}  // namespace

std::string ErrorName(int code) {
    for (const ErrorValueName& e : kErrorNames)
        if (e.code == code) return e.name;
    return "";
}

int ErrorCode(const std::string& name) {
    const std::string upper = Upper(name);
    for (const ErrorValueName& e : kErrorNames)
        if (upper == e.name) return e.code;
    // 0 tells the callers that the text is no error name.
    return 0;
}

std::string ShownText(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Empty:
            return "";
        case CellValue::Kind::Number:
            return com::NumberText(value.number);
        case CellValue::Kind::Text:
            return value.text;
        case CellValue::Kind::Date: {
            com::CivilTime t;
            // A serial that cannot be turned into a date is shown as its plain number.
            if (!com::DateOfSerial(value.number, t)) return com::NumberText(value.number);
            // Month and day get no leading zeros, as in 3/7/2024, a form ReadDate takes back.
            return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
                   std::to_string(t.year);
        }
        case CellValue::Kind::Error:
            // An error cell keeps its code in the number field.
            return ErrorName(static_cast<int>(value.number));
    }
    return "";
}

bool ParseCellReference(std::string_view text, int& row, int& col) {
    std::size_t i = 0;
    col = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        // The letters are digits of base 26 running from A = 1 to Z = 26: "AB12" gives 1 * 26 + 2
        // = 28 for the column and 12 for the row.
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        // A fourth letter is refused at once, which also bounds col before the limit test at the
        // end.
        if (++i > 3) return false;
    }
    if (i == 0 || i == text.size()) return false;
    row = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        row = row * 10 + (text[i] - '0');
        // Testing within the loop stops a long run of digits before row can overflow.
        if (row > kMaxSheetRows) return false;
    }
    // Row 0, as in "A0", is refused here. row and col are written along the way, so they mean
    // something only when the result is true.
    return row >= 1 && col >= 1 && col <= kMaxSheetCols;
}

std::string ColumnName(int col) {
    std::string name;
    while (col > 0) {
        // There is no zero digit, hence the col - 1. For 28, 27 % 26 = 1 gives 'B' and 27 / 26 = 1
        // is left, which gives 'A' in front: "AB". A column of 0 or less gives an empty name.
        name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return name;
}

// ---- comma and tab separated text

std::string DelimitedText(const SheetImage& sheet, char delimiter) {
    int rows = 0, cols = 0;
    // The whole rectangle from A1 to the bounds is written, so gaps become empty fields and the
    // values keep their places. A sheet without values gives an empty text.
    Bounds(sheet, rows, cols);
    std::string out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            if (c > 1) out += delimiter;
            const CellValue* value = ValueAt(sheet, r, c);
            if (!value) continue;
            const std::string shown = ShownText(*value);
            // Only texts are quoted, and only when they hold a quote, a line break or the
            // delimiter in use; a comma needs no quotes in a tab separated file.
            const bool quote =
                value->kind == CellValue::Kind::Text &&
                shown.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos;
            if (!quote) {
                out += shown;
                continue;
            }
            out += '"';
            for (char ch : shown) {
                // A quote inside the field is doubled, so say "hi" is written as "say ""hi""".
                // ParseDelimited folds the pair back into one.
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

FileOutcome ParseDelimited(const std::string& text, char delimiter, SheetImage& sheet) {
    int row = 1, col = 1;
    std::string field;
    // quoted is true between the quotes; was_quoted lasts until the field ends and makes it a
    // text. So "007" in quotes stays a text, while a bare 007 becomes the number 7.
    bool quoted = false, was_quoted = false;
    auto end_field = [&]() -> FileOutcome {
        // An empty field stores no cell, but the caller still moves on a column.
        if (!field.empty()) {
            CellValue value = was_quoted ? CellValue::Text(field) : ValueOfText(field);
            if (FileOutcome put = PutCell(sheet, row, col, std::move(value)); !put.ok()) return put;
        }
        field.clear();
        was_quoted = false;
        return {};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch != '"') {
                field += ch;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (ch == '"' && field.empty()) {
            quoted = was_quoted = true;
        } else if (ch == delimiter) {
            if (FileOutcome done = end_field(); !done.ok()) return done;
            ++col;
        } else if (ch == '\n' || ch == '\r') {
            if (FileOutcome done = end_field(); !done.ok()) return done;
            // The '\n' of a CRLF pair is skipped, or the pair would count as two rows. A lone '\r'
            // or '\n' also ends a row.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++row;
            col = 1;
        } else {
            field += ch;
        }
    }
    if (quoted) return Refused("A quoted text does not end");
    // Stores the last field of a text that has no closing line end; after a line end the field is
    // empty and nothing is stored.
    return end_field();
}

// ---- DIF: one vector a column, one tuple a row

std::string DifText(const SheetImage& sheet) {
    int rows = 0, cols = 0;
    Bounds(sheet, rows, cols);
    // A quote inside a text stays as it is: the readers take the text between the first and
    // the last quote of its line (a doubled one is read as one only by some).
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    std::ostringstream out;
    out << "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," << cols << "\r\n\"\"\r\nTUPLES\r\n0," << rows
        << "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
    for (int r = 1; r <= rows; ++r) {
        // BOT opens a row; ParseDif counts rows by these marks and sets its column back to 0 at
        // them.
        out << "-1,0\r\nBOT\r\n";
        for (int c = 1; c <= cols; ++c) {
            const CellValue* value = ValueAt(sheet, r, c);
            if (!value || value->kind == CellValue::Kind::Empty) {
                // A gap is written as an empty text to hold its column; ParseDif counts the column
                // but stores no cell.
                out << "1,0\r\n\"\"\r\n";
            } else if (value->kind == CellValue::Kind::Number) {
                // A number stands on the first line of its pair and the indicator V on the second:
                // 2.5 becomes "0,2.5" and then "V".
                out << "0," << com::NumberText(value->number) << "\r\nV\r\n";
            } else if (value->kind == CellValue::Kind::Error) {
                // The error's own code is not written, so an error of another kind comes back as
                // not available.
                out << "0,0\r\nNA\r\n";
            } else {
                // Texts and dates arrive here. A date goes out as its shown text, and ParseDif
                // reads it back as a text.
                out << "1,0\r\n" << quoted(ShownText(*value)) << "\r\n";
            }
        }
    }
    out << "-1,0\r\nEOD\r\n";
    return out.str();
}

FileOutcome ParseDif(const std::string& text, SheetImage& sheet) {
    const std::vector<std::string> lines = Lines(text);
    std::size_t i = 0;
    // The header: topic, numbers, string, until DATA.
    while (i + 2 < lines.size() && Trim(lines[i]) != "DATA")
        i += 3;
    // At least the three lines of the DATA topic must be present; they are skipped next, so that i
    // stands on the first value.
    if (i + 2 >= lines.size()) return Refused("The file is not a DIF file");
    i += 3;
    // Row 0 means that no BOT has been seen yet, and a value found in that state is refused.
    int row = 0, col = 0;
    // Values come as pairs of lines, such as "0,12.5" and "V". A single line left over ends the
    // loop and so leads to the refusal at the end.
    while (i + 1 < lines.size()) {
        const std::string head = Trim(lines[i]);
        const std::string body = lines[i + 1];
        i += 2;
        const std::size_t comma = head.find(',');
        if (comma == std::string::npos) return Refused("A DIF value is damaged");
        const std::string type = head.substr(0, comma), number = head.substr(comma + 1);
        if (type == "-1") {
            // The end mark is the only way to success; lines after it are not looked at.
            if (Trim(body) == "EOD") return {};
            if (Trim(body) != "BOT") return Refused("A DIF value is damaged");
            ++row;
            col = 0;
            continue;
        }
        if (row == 0) return Refused("A DIF value is damaged");
        // The column moves before the value is looked at, since BOT leaves it at 0 and columns
        // count from 1.
        ++col;
        if (type == "0") {
            double value = 0;
            const std::string indicator = Trim(body);
            if (indicator == "V") {
                if (!ReadNumber(number, value)) return Refused("A DIF number is damaged");
                if (FileOutcome put = PutCell(sheet, row, col, CellValue::Number(value)); !put.ok())
                    return put;
            } else if (indicator == "NA" || indicator == "ERROR") {
                // ERROR names no particular error, so it becomes 2015, the code of #VALUE! in the
                // table.
                const int code = indicator == "NA" ? com::ErrorNotAvailable : 2015;
                if (FileOutcome put = PutCell(sheet, row, col, CellValue::Error(code)); !put.ok())
                    return put;
            } else if (indicator == "TRUE" || indicator == "FALSE") {
                if (FileOutcome put = PutCell(sheet, row, col, CellValue::Text(indicator));
                    !put.ok())
                    return put;
            } else {
                return Refused("A DIF value is damaged");
            }
        } else if (type == "1") {
            std::string t = body;
            if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
                std::string inner;
                for (std::size_t k = 1; k + 1 < t.size(); ++k) {
                    inner += t[k];
                    // One quote of a doubled pair is dropped. The k + 2 test keeps the closing
                    // quote from counting as the second of a pair, so "5"" gives 5" whole.
                    if (t[k] == '"' && k + 2 < t.size() && t[k + 1] == '"') ++k;
                }
                t = inner;
            }
            if (!t.empty())
                if (FileOutcome put = PutCell(sheet, row, col, CellValue::Text(t)); !put.ok())
                    return put;
        } else {
            return Refused("A DIF value is damaged");
        }
    }
    return Refused("The DIF file ends before its end mark");
}

// ---- SYLK: cell records with the number formats as P records

std::string SylkText(const SheetImage& sheet) {
    int rows = 0, cols = 0;
    Bounds(sheet, rows, cols);
    std::ostringstream out;
    // The P records are numbered from 0 by their order: General is 0 and the date format is 1, the
    // number that the F records below refer to. Changing the order would change what P1 means.
    out << "ID;PWXL;N;E\r\nP;PGeneral\r\nP;P" << kDateNumberFormat << "\r\n";
    // The bounds are held at 1 or more, so a sheet without values still gives a valid area.
    out << "B;Y" << std::max(rows, 1) << ";X" << std::max(cols, 1) << ";D0 0 "
        << std::max(rows - 1, 0) << " " << std::max(cols - 1, 0) << "\r\n";
    for (const auto& [at, cell] : sheet.cells) {
        const CellValue& v = cell.value;
        if (v.kind == CellValue::Kind::Empty) continue;
        out << "C;Y" << at.first << ";X" << at.second << ";K";
        switch (v.kind) {
            case CellValue::Kind::Number:
            case CellValue::Kind::Date:
                // A date goes out as its bare serial; the F record after it carries the fact that
                // it is a date.
                out << com::NumberText(v.number);
                break;
            case CellValue::Kind::Error:
                // Error names go out without quotes, since ParseSylk takes anything in quotes as a
                // text.
                out << ErrorName(static_cast<int>(v.number));
                break;
            default: {
                out << '"';
                for (char ch : v.text) {
                    // A line break would end the record, so each '\r' or '\n' becomes a space and
                    // is not restored on reading.
                    if (ch == '\r' || ch == '\n') {
                        out << ' ';
                        continue;
                    }
                    // A single ';' separates fields, even inside quotes, so one in the text is
                    // doubled.
                    if (ch == ';') out << ';';
                    out << ch;
                }
                out << '"';
            }
        }
        out << "\r\n";
        // The F record must follow its C record, because ParseSylk turns a number into a date only
        // if the cell is already stored.
        if (v.kind == CellValue::Kind::Date)
            out << "F;P1;FG0G;Y" << at.first << ";X" << at.second << "\r\n";
    }
    out << "E\r\n";
    return out.str();
}

namespace {

// A SYLK record's fields: split at single ';' (a doubled one is a ';' of the text).
std::vector<std::string> SylkFields(const std::string& line) {
    // Starting with one empty field means that fields[0] exists even for an empty line, which
    // ParseSylk relies on. The record C;Y2;K"a;;b" splits into C, Y2 and K"a;b".
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ';') {
            if (i + 1 < line.size() && line[i + 1] == ';') {
                fields.back() += ';';
                ++i;
                continue;
            }
            fields.emplace_back();
            continue;
        }
        fields.back() += line[i];
    }
    return fields;
}

// Looks for a day, month or year letter outside quotes and brackets. The brackets matter for
// colours: the 'd' of [Red]0 would otherwise make a number format look like a date.
bool IsDateFormat(const std::string& code) {
    bool in_quotes = false, in_brackets = false;
    for (char ch : code) {
        if (ch == '"') in_quotes = !in_quotes;
        if (in_quotes) continue;
        if (ch == '[') in_brackets = true;
        if (ch == ']') in_brackets = false;
        if (in_brackets) continue;
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == 'd' || lower == 'm' || lower == 'y') return true;
    }
    return false;
}

// The whole text must be a number from 1 to limit; signs other than minus, blanks and numbers too
// large for an int fail. value may be changed even when the result is false.
bool ReadIndex(const std::string& text, int limit, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= limit;
}

}  // namespace

bool IsDateNumberFormat(const std::string& code) {
    return IsDateFormat(code);
}

FileOutcome ParseSylk(const std::string& text, SheetImage& sheet) {
    const std::vector<std::string> lines = Lines(text);
    // rfind with start 0 can match only at the beginning, which makes it a prefix test.
    if (lines.empty() || lines[0].rfind("ID", 0) != 0)
        return Refused("The file is not a SYLK file");
    // Entry n tells whether the n-th P record, counted from 0, is a date format, so General must
    // be entered as well to keep the numbers right.
    std::vector<bool> date_formats;
    // The position outlives a record: after C;Y2;X1;K5, the record C;X2;K6 still refers to row 2.
    int row = 1, col = 1;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> fields = SylkFields(lines[n]);
        const std::string& kind = fields[0];
        if (kind == "E") return {};
        if (kind == "P") {
            for (std::size_t f = 1; f < fields.size(); ++f)
                if (!fields[f].empty() && fields[f][0] == 'P')
                    date_formats.push_back(IsDateFormat(fields[f].substr(1)));
            continue;
        }
        if (kind != "C" && kind != "F") continue;
        // An unset k means the record has no K field, which differs from a K field with nothing
        // after it.
        std::optional<std::string> k;
        int format = -1;
        for (std::size_t f = 1; f < fields.size(); ++f) {
            const std::string& field = fields[f];
            if (field.empty()) continue;
            const std::string rest = field.substr(1);
            if (field[0] == 'Y' || field[0] == 'R') {
                if (!ReadIndex(rest, kMaxSheetRows, row)) return Refused("A SYLK row is damaged");
            } else if (field[0] == 'X' || field[0] == 'C') {
                if (!ReadIndex(rest, kMaxSheetCols, col))
                    return Refused("A SYLK column is damaged");
            } else if (field[0] == 'K' && kind == "C") {
                k = rest;
            } else if (field[0] == 'P' && kind == "F") {
                const auto [end, ec] =
                    std::from_chars(rest.data(), rest.data() + rest.size(), format);
                // An unreadable format number is dropped and the record goes on without a format,
                // whereas a damaged row or column refuses the file.
                if (ec != std::errc() || end != rest.data() + rest.size()) format = -1;
            }
        }
        if (kind == "F") {
            if (format >= 0 && static_cast<std::size_t>(format) < date_formats.size() &&
                date_formats[static_cast<std::size_t>(format)]) {
                const auto found = sheet.cells.find({row, col});
                // Only the kind changes, as the number already is the serial. Texts and errors
                // keep their kind whatever the format.
                if (found != sheet.cells.end() &&
                    found->second.value.kind == CellValue::Kind::Number)
                    found->second.value.kind = CellValue::Kind::Date;
            }
            continue;
        }
        // A C record without a value only moves the position.
        if (!k) continue;
        CellValue value;
        double number = 0;
        // Quotes make the value a text even if it reads as a number. The size test keeps a lone
        // quote from counting as both the opening and the closing one.
        if (k->size() >= 2 && k->front() == '"' && k->back() == '"') {
            value = CellValue::Text(k->substr(1, k->size() - 2));
        } else if (ReadNumber(*k, number)) {
            value = CellValue::Number(number);
        } else if (const int code = ErrorCode(*k); code != 0) {
            value = CellValue::Error(code);
        } else {
            value = CellValue::Text(*k);
        }
        if (FileOutcome put = PutCell(sheet, row, col, std::move(value)); !put.ok()) return put;
    }
    return Refused("The SYLK file ends before its end record");
}

// ---- choice of kind

bool IsWritableFormat(int format) {
    return format == FormatCsv || format == FormatText || format == FormatDif ||
           format == FormatSylk || format == FormatWorkbook;
}

FileOutcome WriteWorkbookFile(const WorkbookImage& book, std::size_t active,
                              const std::string& path, int format) {
    // Refusing other numbers first means that the default branch of the switch below can only be
    // SYLK.
    if (!IsWritableFormat(format))
        return Refused("The file format " + std::to_string(format) + " cannot be saved");
    // The workbook kind takes the whole book, so active matters only to the text kinds, which hold
    // one sheet.
    if (format == FormatWorkbook) return WriteOpenXml(book, path);
    if (active >= book.sheets.size()) return Refused("The workbook has no sheet to save");
    const SheetImage& sheet = book.sheets[active];
    std::string text;
    switch (format) {
        case FormatCsv:
            text = DelimitedText(sheet, ',');
            break;
        case FormatText:
            text = DelimitedText(sheet, '\t');
            break;
        case FormatDif:
            text = DifText(sheet);
            break;
        default:
            text = SylkText(sheet);
            break;
    }
    platform::FileReplacement replacement(path);
    // Commit runs only after the whole text has been written; a failure of either step is reported
    // as the same refusal.
    if (!replacement.WriteAll(text) || !replacement.Commit())
        return Refused("Cannot write the file " + path);
    return {};
}

FileOutcome ReadWorkbookFile(const std::string& path, WorkbookImage& book, int& format) {
    // The zero fill means that a file shorter than four bytes cannot match the signature below.
    char magic[4] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return Refused("Cannot find the file " + path);
        in.read(magic, sizeof magic);
    }
    // These four bytes open a ZIP package, the container of Open XML workbooks. Content is tested
    // before the extension, so a workbook named .csv is still read as a workbook.
    if (std::string_view(magic, 4) == std::string_view("PK\x03\x04", 4)) {
        format = FormatWorkbook;
        return ReadOpenXml(path, book);
    }
    const std::string extension = Extension(path);
    std::string text;
    // Parsing fills this local sheet, so a text file refused halfway leaves book as it was.
    SheetImage sheet;
    sheet.name = SheetNameOfPath(path);
    FileOutcome read;
    if (extension == "CSV" || extension == "TXT") {
        if (!ReadWhole(path, text)) return Refused("Cannot read the file " + path);
        // format is set before the parse, so it may be changed even when the file is then refused.
        format = extension == "CSV" ? FormatCsv : FormatText;
        read = ParseDelimited(text, extension == "CSV" ? ',' : '\t', sheet);
    } else if (extension == "DIF") {
        if (!ReadWhole(path, text)) return Refused("Cannot read the file " + path);
        format = FormatDif;
        read = ParseDif(text, sheet);
    } else if (extension == "SLK") {
        if (!ReadWhole(path, text)) return Refused("Cannot read the file " + path);
        format = FormatSylk;
        read = ParseSylk(text, sheet);
    } else {
        return Refused("The file " + path + " is not a workbook of a kind the host reads");
    }
    if (!read.ok()) return read;
    // The one sheet read replaces all the sheets the book held before.
    book.sheets.assign(1, std::move(sheet));
    return {};
}

}  // namespace quorin::excelhost
