// The worksheet workspace, its scan and its placement (see worksheet_layout.h).
#include "datacmd/worksheet_layout.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <set>
#include <utility>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/session.h"

namespace quorin {

namespace {

// Pieces put together one after the other (the + of texts trips a false overlap warning of
// the optimiser).
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// The position of a letter is its kind number: A is 0, Q is 2, D is 8. MaxLabelPeriod below and
// the other arrays indexed by kind follow the same order, so they have to change together.
constexpr char KindLetters[SheetKinds + 1] = "ASQBMTLWDP";

// Highest period number a date label may carry, by kind (0 also stands for the first).
constexpr std::array<int, SheetKinds> MaxLabelPeriod{1, 2, 4, 6, 12, 36, 14, 53, 366, 0};

// Packs the sheet from bit 48, the row from bit 16 and the column in the low bits. Sheet 0, row 2,
// column 3 gives 2 * 65536 + 3 = 131075. Keys stay distinct while a column is below 65536 and no
// coordinate is negative. CellPass stores formats under this key and WriteWorksheetRecords looks
// them up by it.
std::uint64_t CellKey(const cell_address_type& cell) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell.sheet)) << 48) ^
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell.row)) << 16) ^
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell.column));
}

// Coordinate of a cell along an axis: 0 rows, 1 columns, 2 sheets.
std::int32_t& Coordinate(cell_address_type& cell, int axis) {
    // The reference lets callers move a cell along an axis in place, as NameCell and DateCell do.
    // An axis other than 0 or 1 is taken as the sheet.
    return axis == 0 ? cell.row : axis == 1 ? cell.column : cell.sheet;
}
std::int32_t Coordinate(const cell_address_type& cell, int axis) {
    return axis == 0 ? cell.row : axis == 1 ? cell.column : cell.sheet;
}

// The axes of each layout, by names-along and plane.
int NamesAxis(const worksheet_workspace& ws) {
    // The same layout read from the table in DatesAxis gives a different axis in all six cases.
    // CellPositions depends on this when it works out the third axis as 3 minus the other two.
    static constexpr int Axis[2][3] = {{0, 2, 0}, {1, 1, 2}};
    return Axis[ws.names_along][ws.plane];
}
int DatesAxis(const worksheet_workspace& ws) {
    static constexpr int Axis[2][3] = {{1, 1, 2}, {0, 2, 0}};
    return Axis[ws.names_along][ws.plane];
}

enum Shape { Invalid = 0, CellShape = 1, RowLine = 2, ColumnLine = 3, SheetLine = 4 };

// A usable range is a single cell or a straight line. One that varies along two or more axes, or
// whose last corner lies before its first, comes out as Invalid. Rows 1 to 5 of column 0 on one
// sheet make a ColumnLine.
Shape ShapeOf(const sheet_range_type& r) {
    if (r.last.row < r.first.row || r.last.column < r.first.column || r.last.sheet < r.first.sheet)
        return Invalid;
    const bool one_row = r.first.row == r.last.row;
    const bool one_column = r.first.column == r.last.column;
    const bool one_sheet = r.first.sheet == r.last.sheet;
    if (one_row && one_column && one_sheet) return CellShape;
    if (one_row && one_sheet) return RowLine;
    if (one_column && one_sheet) return ColumnLine;
    if (one_row && one_column) return SheetLine;
    return Invalid;
}

// Adds up the extents of the three axes, which equals the number of cells only for a line: rows 1
// to 5 give 5 - 1 + 1 = 5, but a block of 2 by 2 would give 3. ChooseLayout must therefore have
// turned blocks away first. The first term is widened so that the sum cannot overflow 32 bits.
std::int64_t CellCount(const sheet_range_type& r) {
    return static_cast<std::int64_t>(r.last.row) + r.last.column + r.last.sheet - r.first.row -
           r.first.column - r.first.sheet + 1;
}

bool IsIdentifierChar(char c) {
    // isalnum is defined only for unsigned char values and EOF, so a plain char above 127 must be
    // converted first.
    const auto u = static_cast<unsigned char>(c);
    return c == '$' || c == '%' || c == '&' || c == '@' || c == '_' || std::isalnum(u) != 0;
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A cursor over a label's text, the alignment prefix already skipped; the end reads as 0.
struct label_cursor {
    // The view does not own the characters; the label's string must outlive the cursor.
    std::string_view text;
    std::size_t at = 0;
    char peek() const { return at < text.size() ? text[at] : '\0'; }
    bool end() const { return at >= text.size(); }
    void skip_blanks() {
        while (peek() == ' ')
            ++at;
    }
    // Takes at most 15 characters, in upper case. A sixteenth stays unread, and the callers then
    // refuse the label because they find neither a blank, a separator nor the end. An empty result
    // means that no identifier starts here.
    std::string identifier() {
        std::string id;
        while (id.size() < 15 && IsIdentifierChar(peek()))
            id.push_back(Upper(text[at++]));
        return id;
    }
    // Stops after the given number of digits, so with 4 the value is at most 9999 and fits the
    // narrower types the callers convert it to. A further digit stays in the text for the caller
    // to deal with.
    bool digits(std::int64_t& value, int& count, int most) {
        value = 0;
        count = 0;
        while (count < most && std::isdigit(static_cast<unsigned char>(peek())) != 0) {
            value = value * 10 + (text[at++] - '0');
            ++count;
        }
        return count > 0;
    }
};

// Working days of the year, as daily dates count them.
weekday_mask_type WorkingDays() {
    weekday_mask_type mask =
        Settings.session.frequency_kind == FreqDAILY ? Dates.weekday_mask : Dates.calendar.LIVEDAYS;
    // A mask without any day would leave NthMarkedDay nothing to count, and daily labels could not
    // be placed at all, so the default days step in.
    if (std::all_of(mask.begin(), mask.end(), [](std::uint8_t d) { return d == 0; }))
        mask = DefaultLiveDays;
    return mask;
}

std::uint8_t WeekEndDay() {
    // In a weekly session the first marked day of the session's mask ends the week. With no marked
    // day, or with another session frequency, the calendar's WEEKEND decides. The double remainder
    // brings any integer into 0 to 6: -1 becomes 6.
    if (Settings.session.frequency_kind == FreqWEEKLY) {
        for (int i = 0; i < 7; ++i)
            if (Dates.weekday_mask[static_cast<std::size_t>(i)] != 0)
                return static_cast<std::uint8_t>(i);
    }
    return static_cast<std::uint8_t>(((Dates.calendar.WEEKEND % 7) + 7) % 7);
}

std::int32_t DayNumber(std::int16_t year, std::int16_t month, std::int16_t day,
                       std::uint8_t& weekday) {
    std::int32_t number = 0;
    DateToDayNumber(MakeDate(year, month, day), number, weekday);
    return number;
}

// The n-th day (from 1) of a year whose weekday is in the mask; false when the year has fewer.
bool NthMarkedDay(std::int16_t year, std::int32_t n, const weekday_mask_type& mask,
                  std::int16_t& month, std::int16_t& day) {
    // Period 0 in a label stands for the first one, so it is raised here. The year is then walked
    // day by day, which keeps weekly and daily numbering on one rule: a weekly label uses a mask
    // with a single day.
    if (n < 1) n = 1;
    std::int32_t count = 0;
    for (std::int16_t m = 1; m <= 12; ++m) {
        for (std::int16_t d = 1; d <= DaysInMonth(year, m); ++d) {
            std::uint8_t weekday = 0;
            DayNumber(year, m, d, weekday);
            // The count advances on marked days only, because the second half of the condition is
            // not evaluated for the others.
            if (mask[weekday] != 0 && ++count == n) {
                month = m;
                day = d;
                return true;
            }
        }
    }
    // Reached, for example, by week 53 of a common year that does not begin on the week's end day:
    // such a year holds that weekday 52 times.
    return false;
}

// Marked days from 1 January up to the date; a date not marked counts as the next marked one.
std::int32_t MarkedDaysUpTo(const period_date_type& date, const weekday_mask_type& mask) {
    // Inverse of NthMarkedDay for marked dates. With Monday to Friday marked and 1 January a
    // Saturday, Monday the 3rd gives 1. Sunday the 2nd has counted nothing and gives 0 + 1 = 1 as
    // well.
    std::int32_t count = 0;
    bool marked = false;
    for (std::int16_t m = 1; m <= date.month; ++m) {
        const std::int16_t last = m == date.month
                                      ? std::min<std::int16_t>(date.day, DaysInMonth(date.year, m))
                                      : DaysInMonth(date.year, m);
        for (std::int16_t d = 1; d <= last; ++d) {
            std::uint8_t weekday = 0;
            DayNumber(date.year, m, d, weekday);
            // After the loops this holds the state of the date itself, the last day visited; the
            // return value depends on that.
            marked = mask[weekday] != 0;
            if (marked) ++count;
        }
    }
    return marked ? count : count + 1;
}

weekday_mask_type OneDay(std::uint8_t day) {
    weekday_mask_type mask{};
    mask[day % 7] = 1;
    return mask;
}

// The period number of a date label; false when the calendar has no such period.
bool LabelPeriod(std::int16_t year, std::uint8_t kind, std::int32_t period, std::int32_t& number) {
    // The year is checked before any calendar work, and the period against the highest number for
    // its kind. Quarter 5 fails here, while day 366 passes and is settled by NthMarkedDay.
    if (year < FirstValidYear || year > LastValidYear) return false;
    if (period > MaxLabelPeriod[kind]) return false;
    const std::int32_t code = FrequencyCodeOfKind(kind);
    period_date_type date;
    // Weeks and days are found by counting through the year and become a full date. The other
    // kinds are described by year and period, and CompleteDate fills in the rest.
    if (kind == FreqDAILY || kind == FreqWEEKLY) {
        const weekday_mask_type mask = kind == FreqDAILY ? WorkingDays() : OneDay(WeekEndDay());
        std::int16_t month = 1;
        std::int16_t day = 1;
        if (!NthMarkedDay(year, period, mask, month, day)) return false;
        date = MakeDate(year, month, day);
    } else {
        date.notation_year = year;
        date.year = year;
        date.period = static_cast<std::int16_t>(std::max<std::int32_t>(period, 1));
        date.kind = kind;
        CompleteDate(date, true);
    }
    // The conversion reports through the global CommandStatus. The old value is put back
    // afterwards, so that a bad label reaches the caller as a plain false and the scan can name
    // its own key.
    const int saved_status = CommandStatus;
    DateToPeriodAt(date, true, code, number);
    const bool good = CommandStatus == 1;
    CommandStatus = saved_status;
    return good;
}

// Shared by the steps of a scan: the workspace being filled and the key of the first fault. A
// later fault does not replace the first. fail returns false so that a step can record the key and
// leave in one statement.
struct scan_state {
    worksheet_workspace& ws;
    std::string error;
    bool fail(std::string key) {
        if (error.empty()) error = std::move(key);
        return false;
    }
};

// Accepts a name, or a name, a point and a version, with blanks around the whole: "gdp.a " gives
// name GDP and version A. A blank label is no fault and leaves the position unused. The entry's
// texts are set only once the whole label has been accepted.
bool ReadNameLabel(scan_state& s, int i, std::string_view text) {
    label_cursor c{text};
    sheet_name_entry_type& entry = s.ws.names[static_cast<std::size_t>(i - 1)];
    entry.used = false;
    c.skip_blanks();
    if (c.end()) return true;
    std::string name = c.identifier();
    if (name.empty()) return s.fail("LOTUSEPN");
    std::string version;
    if (c.peek() == '.') {
        ++c.at;
        version = c.identifier();
        if (version.empty()) return s.fail("LOTUSEPN");
    }
    // Catches a character that cannot be part of an identifier, and also an identifier longer than
    // the 15 characters read.
    if (!c.end() && c.peek() != ' ') return s.fail("LOTUSEPN");
    c.skip_blanks();
    if (!c.end()) return s.fail("LOTUSEPN");
    entry.used = true;
    entry.name = std::move(name);
    entry.version = std::move(version);
    return true;
}

// The first character that is not blank chooses the form: D for a description, a sign for a
// relative date, a digit for a date, an exclamation mark for an attribute. Anything else is a
// fault, and so is a blank label, unlike in the names range.
bool ReadDateLabel(scan_state& s, int j, std::string_view text) {
    label_cursor c{text};
    sheet_date_entry_type& entry = s.ws.dates[static_cast<std::size_t>(j - 1)];
    // The position is cleared before the label is read, so what an earlier label left in this
    // entry does not count in the duplicate check below.
    entry = sheet_date_entry_type{};
    c.skip_blanks();
    const char first = Upper(c.peek());
    if (first == 'D') {
        ++c.at;
        for (char want : {'E', 'S', 'C', '.'}) {
            if (Upper(c.peek()) != want) return s.fail("LOTUSEPO");
            ++c.at;
        }
        bool found = false;
        const std::uint8_t kind = FrequencyKindOfLetter(c.peek(), found);
        if (!found) return s.fail("LOTUSEPO");
        ++c.at;
        // One description position for a frequency kind is the limit; a second one for the same
        // kind ends the scan.
        for (const auto& d : s.ws.dates)
            if (d.role == SheetDateRole::Description && d.kind == kind) return s.fail("LOTUSEPQ");
        c.skip_blanks();
        if (!c.end()) return s.fail("LOTUSEPO");
        entry.role = SheetDateRole::Description;
        entry.kind = kind;
        s.ws.description_order.push_back(j);
        return true;
    }
    // Only the sign is kept here. The label it refers to may come later in the file, so
    // BuildSeries works out the kind and period once all labels have been read.
    if (first == '+' || first == '-') {
        ++c.at;
        c.skip_blanks();
        if (!c.end()) return s.fail("LOTUSEPP");
        entry.role = SheetDateRole::Date;
        entry.relative = true;
        entry.sign = first;
        return true;
    }
    if (std::isdigit(static_cast<unsigned char>(first)) != 0) {
        std::int64_t year = 0;
        int count = 0;
        c.digits(year, count, 4);
        // Years count from 1900: 1987Q3 gives 87 and so does 87Q3. Only a year written with
        // exactly four digits is reduced, so 100 stays 100. LabelPeriod checks the range of the
        // result.
        const auto written = static_cast<std::int16_t>(count == 4 ? year - 1900 : year);
        bool found = false;
        const std::uint8_t kind = FrequencyKindOfLetter(c.peek(), found);
        if (!found || kind > FreqDAILY) return s.fail("LOTUSEPP");
        ++c.at;
        std::int64_t period = 0;
        // The result is not tested, because the period may be left out: 1987A is read as period 0,
        // which LabelPeriod takes as the first.
        c.digits(period, count, 4);
        c.skip_blanks();
        if (!c.end()) return s.fail("LOTUSEPP");
        std::int32_t number = 0;
        if (!LabelPeriod(written, kind, static_cast<std::int32_t>(period), number))
            return s.fail("LOTUSEPP");
        entry.role = SheetDateRole::Date;
        entry.kind = kind;
        entry.period = number;
        return true;
    }
    // The form is a field name, an optional label in quotes, a length and an optional format
    // letter. !SOURCE 'Source text' 40 A gives field SOURCE, label Source text, length 40 and
    // format A. Without a letter the row keeps its default format.
    if (first == '!') {
        ++c.at;
        c.skip_blanks();
        attribute_row_type row;
        row.position = j;
        row.field = c.identifier();
        c.skip_blanks();
        if (c.peek() == '\'') {
            ++c.at;
            // The label runs to the next quote, so it cannot contain one itself. A missing closing
            // quote is a fault.
            const std::size_t close = c.text.find('\'', c.at);
            if (close == std::string_view::npos) return s.fail("LOTUSEPV");
            row.label = std::string(c.text.substr(c.at, close - c.at));
            c.at = close + 1;
            c.skip_blanks();
        }
        std::int64_t length = 0;
        int count = 0;
        if (!c.digits(length, count, 4) || length < 1 || length > 255) return s.fail("LOTUSEPV");
        row.length = static_cast<std::int32_t>(length);
        c.skip_blanks();
        if (!c.end()) {
            const char format = Upper(c.peek());
            if (format != 'A' && format != 'I' && format != 'R') return s.fail("LOTUSEPV");
            row.format = format;
            ++c.at;
            c.skip_blanks();
            if (!c.end()) return s.fail("LOTUSEPV");
        }
        entry.role = SheetDateRole::Attribute;
        // The index is taken before the row is added, so it points at the row pushed next. A label
        // refused further up has added no row.
        entry.attribute = static_cast<std::int32_t>(s.ws.attributes.size());
        s.ws.attributes.push_back(std::move(row));
        return true;
    }
    return s.fail("LOTUSEPP");
}

void ReplaceNode(sheet_name_entry_type& entry, sheet_value_node_type node) {
    // Keeps at most one node for a cell: a later record replaces an earlier one and moves to the
    // end of the list, which sets its place when the nodes are written.
    std::erase_if(entry.nodes, [&](const sheet_value_node_type& n) { return n.cell == node.cell; });
    entry.nodes.push_back(std::move(node));
}

// Reads a named range record's name and addresses; false when the record names no range.
bool ReadNamedRange(worksheet_reader& reader, std::string& name, sheet_range_type& range) {
    // This kind of record begins with an extra word. When it is not zero the record is passed
    // over, and FindSheetRanges goes on with the next one.
    if (reader.kind() == WorksheetRecordKind::SheetNamedRange && reader.ReadWord() != 0)
        return false;
    name.clear();
    bool ended = false;
    // All 16 bytes are read even after the name has ended, because the two addresses follow the
    // full field. Bytes after the terminating zero are ignored.
    for (int k = 0; k < 16; ++k) {
        const char c = static_cast<char>(reader.ReadByte());
        if (c == '\0') ended = true;
        if (!ended) name.push_back(c);
    }
    // Blank padding makes the name comparable with the output of PaddedName, so DATES ended by a
    // zero and DATES filled up with blanks are the same name.
    name.resize(16, ' ');
    range.first = reader.ReadAddress();
    range.last = reader.ReadAddress();
    return reader.good();
}

std::string PaddedName(std::string_view name) {
    // The name looked for is cut to the 16 characters a record can hold. The comparison in
    // FindSheetRanges is exact, so case matters.
    std::string padded(name.substr(0, 16));
    padded.resize(16, ' ');
    return padded;
}

bool IsCellKind(WorksheetRecordKind kind) {
    using K = WorksheetRecordKind;
    switch (kind) {
        case K::Integer:
        case K::Number:
        case K::Formula:
        case K::Label:
        case K::String:
        case K::ErrorCell:
        case K::NaCell:
        case K::SmallNumber:
            return true;
        default:
            return false;
    }
}

bool MarkBefore(const record_mark_type& a, const record_mark_type& b) {
    // Does not look at whether the first mark is noted; the caller has to test that, as CellPass
    // does.
    if (!b.noted) return true;
    return a.block < b.block || (a.block == b.block && a.offset < b.offset);
}

// Chooses the layout from the shapes of the two ranges.
bool ChooseLayout(scan_state& s) {
    const Shape n = ShapeOf(s.ws.names_range);
    const Shape d = ShapeOf(s.ws.dates_range);
    if (n == Invalid || d == Invalid) return s.fail("LOTUSEPI");
    // Two single cells would fit several layouts, so nothing tells which way the names run.
    if (n == CellShape && d == CellShape) return s.fail("LOTUSEPJ");
    // A single cell fits a line in any direction, so the order of the rules decides. One name with
    // dates along sheets fails the first three rules and matches the fourth: names along 1, plane
    // 1.
    const auto is = [](Shape shape, Shape line) { return shape == CellShape || shape == line; };
    const struct {
        Shape names;
        Shape dates;
        int along;
        int plane;
    } rules[] = {{ColumnLine, RowLine, 0, 0},   {RowLine, ColumnLine, 1, 0},
                 {SheetLine, RowLine, 0, 1},    {RowLine, SheetLine, 1, 1},
                 {ColumnLine, SheetLine, 0, 2}, {SheetLine, ColumnLine, 1, 2}};
    for (const auto& rule : rules) {
        if (is(n, rule.names) && is(d, rule.dates)) {
            s.ws.names_along = rule.along;
            s.ws.plane = rule.plane;
            return true;
        }
    }
    // Reached when both ranges run the same way, for example two columns: they span no grid in
    // which values could stand.
    return s.fail("LOTUSEPK");
}

bool CheckCrossings(scan_state& s) {
    const worksheet_workspace& ws = s.ws;
    const int na = NamesAxis(ws);
    const int da = DatesAxis(ws);
    // The dates line has one fixed coordinate on the names axis. If names fill rows 1 to 5 and the
    // dates stand in row 3, the values of the third name would fall in the row of the date labels.
    // One end of the range is enough for the test. The second check does the same with the roles
    // exchanged.
    const std::int32_t d_on_names = Coordinate(ws.dates_range.first, na);
    if (d_on_names >= Coordinate(ws.names_range.first, na) &&
        d_on_names <= Coordinate(ws.names_range.last, na))
        return s.fail("LOTUSEPX");
    const std::int32_t n_on_dates = Coordinate(ws.names_range.first, da);
    if (n_on_dates >= Coordinate(ws.dates_range.first, da) &&
        n_on_dates <= Coordinate(ws.dates_range.last, da))
        return s.fail("LOTUSEPY");
    return true;
}

bool InRange(const sheet_range_type& r, const cell_address_type& c) {
    return c.row >= r.first.row && c.row <= r.last.row && c.column >= r.first.column &&
           c.column <= r.last.column && c.sheet >= r.first.sheet && c.sheet <= r.last.sheet;
}

// Position of a cell along a range's line (from 1), 0 when outside.
int PositionIn(const sheet_range_type& r, const cell_address_type& c, int axis) {
    if (!InRange(r, c)) return 0;
    return Coordinate(c, axis) - Coordinate(r.first, axis) + 1;
}

// Relative dates, version kinds, duplicates and spans.
bool BuildSeries(scan_state& s) {
    worksheet_workspace& ws = s.ws;
    // Goes upwards so that chains work: after 1987Q1, two plus signs give the second and the third
    // quarter, each built on the entry just resolved. A sign at the first position, or after one
    // that is not a date, has nothing to build on and is a fault.
    for (std::size_t j = 0; j < ws.dates.size(); ++j) {
        sheet_date_entry_type& d = ws.dates[j];
        if (d.role != SheetDateRole::Date || !d.relative) continue;
        if (j == 0 || ws.dates[j - 1].role != SheetDateRole::Date) return s.fail("LOTUSESA");
        d.kind = ws.dates[j - 1].kind;
        d.period = ws.dates[j - 1].period + (d.sign == '+' ? 1 : -1);
    }
    for (auto& entry : ws.names) {
        if (!entry.used) continue;
        bool found = false;
        // The first letter of the version gives the kind, so versions Q and QX both mean Q. With
        // no version, or another first letter, the kind is NoSheetKind.
        entry.kind =
            entry.version.empty() ? NoSheetKind : FrequencyKindOfLetter(entry.version[0], found);
        if (!found) entry.kind = NoSheetKind;
    }
    for (std::size_t a = 0; a < ws.names.size(); ++a) {
        const auto& x = ws.names[a];
        if (!x.used) continue;
        for (std::size_t b = a + 1; b < ws.names.size(); ++b) {
            const auto& y = ws.names[b];
            if (!y.used || x.name != y.name) continue;
            // A name may stand more than once only if its entries carry different versions, none
            // of them empty. GDP.A with GDP.Q passes; GDP with GDP.A does not.
            if (x.version.empty() || y.version.empty() || x.version == y.version)
                return s.fail("LOTUSESB");
        }
    }
    std::set<std::pair<std::uint8_t, std::int32_t>> seen;
    ws.has_dates.fill(false);
    for (const auto& d : ws.dates) {
        if (d.role != SheetDateRole::Date) continue;
        // The kind is part of the key, because the same period number may occur under two
        // frequencies. Relative dates have been resolved by now, so a sign that lands on an
        // existing date is caught too.
        if (!seen.insert({d.kind, d.period}).second) return s.fail("LOTUSESC");
        if (!ws.has_dates[d.kind]) {
            ws.has_dates[d.kind] = true;
            ws.span_first[d.kind] = d.period;
            ws.span_last[d.kind] = d.period;
        } else {
            ws.span_first[d.kind] = std::min(ws.span_first[d.kind], d.period);
            ws.span_last[d.kind] = std::max(ws.span_last[d.kind], d.period);
        }
    }
    for (auto& entry : ws.names) {
        // There is a slot for every position of the dates range, including descriptions and
        // attributes, so a position indexes the values directly. Slots without a cell keep NA.
        entry.values.assign(ws.dates.size(), NA);
        for (int k = 0; k < SheetKinds; ++k) {
            // First 1 and last 0 mark an empty range. WriteWorksheetRecords then writes no values
            // for that kind until the range has been set.
            entry.data_first[static_cast<std::size_t>(k)] = 1;
            entry.data_last[static_cast<std::size_t>(k)] = 0;
        }
    }
    return true;
}

double NumberCellValue(worksheet_reader& reader) {
    using K = WorksheetRecordKind;
    switch (reader.kind()) {
        case K::Integer:
            // The word is taken as signed, so 0xFFFF is -1. The reader must stand just behind the
            // cell's address when this function is called.
            return static_cast<std::int16_t>(reader.ReadWord());
        case K::Number:
        case K::Formula:
            if (reader.format() == WorksheetFormat::WKS)
                return StoredNumberValue(reader.ReadDouble());
            return StoredNumberValue(ExtendedToDouble(reader.ReadExtended()));
        case K::SmallNumber:
            return SmallNumberValue(reader.ReadWord());
        default:
            return NA;
    }
}

// Second pass over the cells. It can start only after the labels are known, because a value may
// precede in the file the label that tells what it is. CellPositions places each cell, and the
// role of its date position decides where the content goes.
bool CellPass(scan_state& s, worksheet_reader& reader) {
    worksheet_workspace& ws = s.ws;
    const record_mark_type& labels = reader.mark(MarkLabels);
    const record_mark_type& others = reader.mark(MarkOtherCells);
    if (!labels.noted && !others.noted) return true;
    // The pass begins at whichever came first, a label or another cell, so that none is missed. If
    // neither was noted there is nothing to read.
    const record_mark_type& start = labels.noted && MarkBefore(labels, others) ? labels : others;
    if (!reader.ReturnToMark(start)) return s.fail(std::string(reader.error()));
    const bool wks = ws.format == WorksheetFormat::WKS;
    bool first = true;
    while (true) {
        // The first turn works on the record that returning to the mark has made current; reading
        // another head at once would skip it.
        if (!first && (reader.at_end() || !reader.ReadRecordHead())) break;
        first = false;
        const WorksheetRecordKind kind = reader.kind();
        if (kind == WorksheetRecordKind::Eof) break;
        if (!IsCellKind(kind)) continue;
        std::uint8_t format_byte = 255;
        // In the WKS format a format byte stands before the address and must be taken first, or
        // the address would be read one byte early. 255 stands for no stored format, as it does in
        // the writing code.
        if (wks) format_byte = reader.ReadByte();
        const cell_address_type cell = reader.ReadAddress();
        if (!reader.good()) break;
        int i = 0;
        int j = 0;
        CellPositions(ws, cell, i, j);
        if (i == 0 || j == 0) continue;
        sheet_name_entry_type& entry = ws.names[static_cast<std::size_t>(i - 1)];
        const sheet_date_entry_type& date = ws.dates[static_cast<std::size_t>(j - 1)];
        if (kind == WorksheetRecordKind::Label || kind == WorksheetRecordKind::String) {
            if (wks && format_byte != 255) ws.cell_formats[CellKey(cell)] = format_byte;
            if (!entry.used) continue;
            std::string text = reader.ReadText();
            if (!reader.good()) break;
            // The first character is the alignment prefix and not part of the text. The test for
            // empty comes first because erasing from an empty string is not needed.
            if (!text.empty()) text.erase(0, 1);
            if (date.role == SheetDateRole::Description) {
                // The second member tells which value a node holds: 0 text, 1 integer, 2 real.
                // WriteWorksheetRecords branches on the same numbers. Text that stands under a
                // date is dropped without a fault.
                ReplaceNode(entry, {cell, 0, std::move(text), 0, 0.0});
            } else if (date.role == SheetDateRole::Attribute) {
                if (ws.attributes[static_cast<std::size_t>(date.attribute)].format != 'A')
                    return s.fail("LOTUSEPW");
                ReplaceNode(entry, {cell, 0, std::move(text), 0, 0.0});
            }
            continue;
        }
        const double value = NumberCellValue(reader);
        if (!reader.good()) break;
        if (!entry.used) continue;
        if (date.role == SheetDateRole::Date) {
            entry.values[static_cast<std::size_t>(j - 1)] = value;
            if (wks && format_byte != 255) ws.cell_formats[CellKey(cell)] = format_byte;
        } else if (date.role == SheetDateRole::Attribute) {
            const char format = ws.attributes[static_cast<std::size_t>(date.attribute)].format;
            if (format == 'A') return s.fail("LOTUSEPW");
            if (format == 'I') {
                // Rounded and then limited to the range of a 32-bit integer, because converting a
                // larger double is undefined in C++: 3000000000 becomes 2147483647.
                const double rounded =
                    std::clamp(std::nearbyint(value), -2147483648.0, 2147483647.0);
                ReplaceNode(entry, {cell, 1, {}, static_cast<std::int32_t>(rounded), 0.0});
            } else {
                ReplaceNode(entry, {cell, 2, {}, 0, value});
            }
        }
    }
    // A reader fault merely leaves the loop, so it has to be told apart from a normal end here.
    if (!reader.good()) return s.fail(std::string(reader.error()));
    return true;
}

}  // namespace

std::uint8_t FrequencyKindOfLetter(char letter, bool& found) {
    const char u = Upper(letter);
    for (int k = 0; k < SheetKinds; ++k) {
        if (u != '\0' && KindLetters[k] == u) {
            found = true;
            return static_cast<std::uint8_t>(k);
        }
    }
    found = false;
    return NoSheetKind;
}

std::int32_t FrequencyCodeOfKind(std::uint8_t kind) {
    // The session's own code wins for its kind, so that labels agree with the periods the session
    // uses. For other kinds the code is built from the calendar settings.
    if (kind == Settings.session.frequency_kind) return Settings.session.frequency_code;
    const calendar_settings_type& cal = Dates.calendar;
    switch (kind) {
        case FreqBIMONTHLY:
            // Gives 701 when MONTHEND is 1 and 700 otherwise.
            return 702 - (cal.MONTHEND == 1 ? 1 : 2);
        case FreqLUNAR: {
            std::int32_t day_number = 0;
            std::uint8_t weekday = 0;
            DateToDayNumber(cal.MOONDATE, day_number, weekday);
            // The added 28 keeps the remainder positive for day numbers below zero: -1 gives 27
            // and so code 927.
            return 900 + ((day_number % 28) + 28) % 28;
        }
        case FreqWEEKLY:
            // Day 0 has the highest of seven bits and day 6 the lowest, so the code runs from 464
            // down to 401; day 5 gives 402. Daily codes below add one such bit for each live day:
            // days 1 to 5 give 400 + 62 = 462.
            return 400 + (1 << (6 - WeekEndDay()));
        case FreqDAILY: {
            std::int32_t code = 400;
            for (int i = 0; i < 7; ++i)
                if (cal.LIVEDAYS[static_cast<std::size_t>(i)] != 0) code += 1 << (6 - i);
            return code;
        }
        default:
            return FrequencyWordCodes[kind < SheetKinds ? kind : NoSheetKind];
    }
}

// Positions count from 1 throughout, while the names vector counts from 0. Only the coordinate
// along the names axis moves.
cell_address_type NameCell(const worksheet_workspace& ws, int i) {
    assert(i >= 1);
    cell_address_type cell = ws.names_range.first;
    Coordinate(cell, NamesAxis(ws)) += i - 1;
    return cell;
}

cell_address_type DateCell(const worksheet_workspace& ws, int j) {
    assert(j >= 1);
    cell_address_type cell = ws.dates_range.first;
    Coordinate(cell, DatesAxis(ws)) += j - 1;
    return cell;
}

cell_address_type Crossing(const worksheet_workspace& ws, int i, int j) {
    cell_address_type cell = NameCell(ws, i);
    // Starts from the name's cell and takes over the date's coordinate on the dates axis. With
    // names down column 0 from row 1 and dates along row 0 from column 1, name 2 and date 3 meet
    // at row 2, column 3.
    const int axis = DatesAxis(ws);
    Coordinate(cell, axis) = Coordinate(DateCell(ws, j), axis);
    return cell;
}

// Reverses Crossing. Both positions are set or both are 0, so a caller may test either one.
void CellPositions(const worksheet_workspace& ws, const cell_address_type& cell, int& i, int& j) {
    i = 0;
    j = 0;
    const int na = NamesAxis(ws);
    const int da = DatesAxis(ws);
    // The axis that neither range runs along. A cell must agree with the names range there,
    // because Crossing takes that coordinate from the name's cell. Without this test a cell on
    // another sheet could pass for a value.
    const int third = 3 - na - da;
    const auto within = [&](const sheet_range_type& r, int axis) {
        const std::int32_t c = Coordinate(cell, axis);
        return c >= Coordinate(r.first, axis) && c <= Coordinate(r.last, axis);
    };
    if (!within(ws.names_range, na) || !within(ws.dates_range, da) ||
        !within(ws.names_range, third))
        return;
    i = Coordinate(cell, na) - Coordinate(ws.names_range.first, na) + 1;
    j = Coordinate(cell, da) - Coordinate(ws.dates_range.first, da) + 1;
    // The callers index the vectors with these positions, so a position beyond their size counts
    // as outside.
    if (i > ws.name_count() || j > ws.date_count()) i = j = 0;
}

std::uint8_t DescriptionKindAt(const worksheet_workspace& ws, int j) {
    if (j < 1 || j > ws.date_count()) return NoSheetKind;
    const auto& d = ws.dates[static_cast<std::size_t>(j - 1)];
    return d.role == SheetDateRole::Description ? d.kind : NoSheetKind;
}

char AttributeFormatAt(const worksheet_workspace& ws, int j) {
    if (j < 1 || j > ws.date_count()) return 0;
    const auto& d = ws.dates[static_cast<std::size_t>(j - 1)];
    return d.role == SheetDateRole::Attribute
               ? ws.attributes[static_cast<std::size_t>(d.attribute)].format
               : 0;
}

namespace {

// The format is fixed by the BOF record; "" or the key of the fault.
std::string ReadSheetFormat(worksheet_workspace& ws, worksheet_reader& reader,
                            std::vector<std::string>& messages) {
    // A file that ends without a fault before the first record gets the key for a wrong format; a
    // real reader fault keeps its own key.
    if (!reader.ReadRecordHead()) return reader.good() ? "LOTUSEPB" : std::string(reader.error());
    if (reader.kind() != WorksheetRecordKind::Bof || reader.length() < 2) return "LOTUSEPB";
    const std::uint16_t version = reader.ReadWord();
    if (version == 0x0404 || version == 0x0406) {
        ws.format = WorksheetFormat::WKS;
    } else if (version == 0x0405) {
        // This version is accepted and handled as WKS, but the user gets a message. The scan goes
        // on.
        messages.emplace_back("LOTUSMPA");
        ws.format = WorksheetFormat::WKS;
    } else if (version == 0x1000) {
        ws.format = WorksheetFormat::WK3;
    } else {
        return "LOTUSEPB";
    }
    // The reader has to know the format before later records are read, since NumberCellValue asks
    // it how numbers are stored.
    reader.SetFormat(ws.format);
    return {};
}

// Name pass: finds the named ranges of names and dates before the first cell; tells whether
// it stopped at a cell record, which the label pass then reads first.
std::string FindSheetRanges(worksheet_workspace& ws, worksheet_reader& reader,
                            bool& stopped_at_cell) {
    const std::string names_key = PaddedName(ws.names_name);
    const std::string dates_key = PaddedName(ws.dates_name);
    bool have_names = false;
    bool have_dates = false;
    while (!(have_names && have_dates) && !reader.at_end()) {
        if (!reader.ReadRecordHead()) break;
        const WorksheetRecordKind kind = reader.kind();
        if (kind == WorksheetRecordKind::Eof) break;
        if (kind == WorksheetRecordKind::Password) return "LOTUSEPZ";
        if (IsCellKind(kind)) {
            // The head of this record has already been read. The flag makes the label pass start
            // with it and not with the one after.
            stopped_at_cell = true;
            break;
        }
        if (kind != WorksheetRecordKind::NamedRange &&
            kind != WorksheetRecordKind::NamedRangeExtra &&
            kind != WorksheetRecordKind::SheetNamedRange)
            continue;
        std::string name;
        sheet_range_type range;
        if (!ReadNamedRange(reader, name, range)) continue;
        // The names range is tested first, so if both range names are equal the record counts as
        // names and the scan ends with the dates reported as not found.
        if (name == names_key) {
            ws.names_range = range;
            have_names = true;
        } else if (name == dates_key) {
            ws.dates_range = range;
            have_dates = true;
        }
    }
    // Comes before the missing-range tests, so that a damaged file is reported as such and not as
    // one without ranges.
    if (!reader.good()) return std::string(reader.error());
    if (!have_names) return "LOTUSEPG";
    if (!have_dates) return "LOTUSEPH";
    return {};
}

// Layout: the axes of the two ranges and room for their positions.
bool LayOutSheetRanges(scan_state& s) {
    worksheet_workspace& ws = s.ws;
    // The layout must be known first: CellCount is right only for lines, and the crossing check
    // needs the axes. The limits are tested before the vectors grow, so addresses from a corrupt
    // file cannot ask for a huge allocation.
    if (!ChooseLayout(s)) return false;
    const std::int64_t n = CellCount(ws.names_range);
    const std::int64_t m = CellCount(ws.dates_range);
    if (m > MaxSheetDates) return s.fail("LOTUSEPL");
    if (n > MaxSheetNames) return s.fail("LOTUSEPM");
    ws.names.resize(static_cast<std::size_t>(n));
    ws.dates.resize(static_cast<std::size_t>(m));
    return CheckCrossings(s);
}

// Label pass, from the record where the name pass stopped: reads the labels of the name and
// date positions. False on a label fault (in s.error); a reader fault ends the pass.
bool ReadSheetLabels(scan_state& s, worksheet_reader& reader, bool stopped_at_cell) {
    worksheet_workspace& ws = s.ws;
    const int na = NamesAxis(ws);
    const int da = DatesAxis(ws);
    bool current = stopped_at_cell;
    while (true) {
        if (!current) {
            if (reader.at_end() || !reader.ReadRecordHead()) break;
        }
        current = false;
        const WorksheetRecordKind kind = reader.kind();
        if (kind == WorksheetRecordKind::Eof) break;
        if (kind != WorksheetRecordKind::Label && kind != WorksheetRecordKind::String) continue;
        // Steps over the format byte so that the address is read from the right place; CellPass
        // picks the byte up later.
        if (ws.format == WorksheetFormat::WKS) reader.ReadByte();
        const cell_address_type cell = reader.ReadAddress();
        if (!reader.good()) break;
        const int i = PositionIn(ws.names_range, cell, na);
        // A cell in the names range is not looked up as a date, so its text is read in just one
        // way.
        const int j = i == 0 ? PositionIn(ws.dates_range, cell, da) : 0;
        if (i == 0 && j == 0) continue;
        std::string text = reader.ReadText();
        if (!reader.good()) break;
        // Leaves out the alignment prefix. This is a view into text, which therefore has to live
        // until the label has been read.
        const std::string_view body =
            text.empty() ? std::string_view() : std::string_view(text).substr(1);
        if (i != 0 ? !ReadNameLabel(s, i, body) : !ReadDateLabel(s, j, body)) return false;
    }
    return true;
}

}  // namespace

std::string ScanWorksheet(worksheet_workspace& ws, worksheet_reader& reader,
                          std::string_view names_name, std::string_view dates_name,
                          std::vector<std::string>& messages) {
    // Starts from an empty workspace, so nothing from an earlier scan survives. On a fault the key
    // is returned, and the workspace may be partly filled but is not marked as loaded.
    ws = worksheet_workspace{};
    ws.names_name = std::string(names_name);
    ws.dates_name = std::string(dates_name);
    scan_state s{ws, {}};
    if (std::string key = ReadSheetFormat(ws, reader, messages); !key.empty()) return key;
    bool stopped_at_cell = false;
    if (std::string key = FindSheetRanges(ws, reader, stopped_at_cell); !key.empty()) return key;
    if (!LayOutSheetRanges(s)) return s.error;
    if (!ReadSheetLabels(s, reader, stopped_at_cell)) return s.error;
    if (!reader.good()) return std::string(reader.error());
    if (reader.mark(MarkEof).noted) {
        ws.eof_mark = reader.mark(MarkEof);
        // Turns the mark, with blocks of 512 bytes counted from 1, into a byte offset and goes
        // back 4 bytes. Block 3 with offset 20 gives 2 * 512 + 20 - 4 = 1040.
        ws.eof_offset = (ws.eof_mark.block - 1) * 512 + ws.eof_mark.offset - 4;
    }
    if (std::none_of(ws.names.begin(), ws.names.end(), [](const auto& e) { return e.used; }))
        return "LOTUSEPS";
    if (std::none_of(ws.dates.begin(), ws.dates.end(),
                     [](const auto& d) { return d.role == SheetDateRole::Date; }))
        return "LOTUSEPT";

    // Must come before the cell pass, because it gives each name the value slots that the pass
    // writes into.
    if (!BuildSeries(s)) return s.error;
    if (!CellPass(s, reader)) return s.error;
    ws.loaded = true;
    ws.present = true;
    return {};
}

std::string DateLabelText(std::uint8_t kind, std::int32_t period) {
    const std::int32_t code = FrequencyCodeOfKind(kind);
    period_date_type date;
    std::int32_t year = 0;
    std::int32_t number = 0;
    if (kind == FreqDAILY || kind == FreqWEEKLY) {
        PeriodToDateAt(period, code, kind == FreqDAILY, date);
        year = date.year;
        // The number within the year is counted over the same days that LabelPeriod uses when it
        // reads a label, so a written label leads back to its period.
        number = MarkedDaysUpTo(date, kind == FreqDAILY ? WorkingDays() : OneDay(WeekEndDay()));
    } else {
        PeriodToDateAt(period, code, true, date);
        year = date.notation_year != 0 ? date.notation_year : date.year;
        number = date.period;
    }
    char buffer[32];
    const std::string digits = std::to_string(number);
    // The year is set right in four columns, and the number is padded to three afterwards: year
    // 87, quarter 3 gives '  87Q3 and two blanks. ReadDateLabel skips the leading blanks and takes
    // a short year as it stands.
    std::snprintf(buffer, sizeof buffer, "'%4d%c%s", static_cast<int>(year), KindLetters[kind],
                  digits.c_str());
    std::string text(buffer);
    if (digits.size() < 3) text.append(3 - digits.size(), ' ');
    return text;
}

std::string LayOutNewWorksheet(worksheet_workspace& ws, WorksheetFormat format, int names_along,
                               int plane, const std::vector<new_sheet_name>& names,
                               const std::vector<new_sheet_date>& dates,
                               const std::vector<new_sheet_field>& fields) {
    ws = worksheet_workspace{};
    scan_state s{ws, {}};
    ws.format = format;
    ws.names_along = names_along;
    ws.plane = plane;
    for (const auto& n : names) {
        sheet_name_entry_type entry;
        entry.used = true;
        entry.name = n.name;
        entry.version = n.version;
        ws.names.push_back(std::move(entry));
    }
    for (const auto& d : dates) {
        sheet_date_entry_type entry;
        entry.role = SheetDateRole::Date;
        entry.kind = d.kind;
        entry.period = d.period;
        ws.dates.push_back(entry);
    }
    // Runs while only dates are present, as it finds the spans that decide which descriptions are
    // added next. The values it sizes are too short for the final layout and are assigned again
    // below.
    if (!BuildSeries(s)) return s.error;
    for (int k = 0; k < SheetKinds; ++k) {
        if (!ws.has_dates[static_cast<std::size_t>(k)]) continue;
        if (ws.date_count() >= MaxSheetDates) return "LOTUSEWA";
        sheet_date_entry_type entry;
        entry.role = SheetDateRole::Description;
        entry.kind = static_cast<std::uint8_t>(k);
        ws.dates.push_back(entry);
        // The entry has just been added, so the count is its position from 1. The attribute rows
        // further down get their position in the same way.
        ws.description_order.push_back(ws.date_count());
    }
    if (ws.date_count() + static_cast<int>(fields.size()) > MaxSheetDates) return "LOTUSEWG";
    for (const auto& f : fields) {
        sheet_date_entry_type entry;
        entry.role = SheetDateRole::Attribute;
        entry.attribute = static_cast<std::int32_t>(ws.attributes.size());
        ws.dates.push_back(entry);
        ws.attributes.push_back({ws.date_count(), f.format, f.length, f.name, f.label});
    }
    const int n = ws.name_count();
    const int m = ws.date_count();
    const int na = NamesAxis(ws);
    const int da = DatesAxis(ws);
    // One-cell positions stand along an axis after the start cell; the other range is a line
    // starting one step further along the same axis, so the corner cell stays free.
    ws.names_range.first = {};
    // With names along rows and dates along columns, the names stand in column 0 from row 1 to n
    // and the dates in row 0 from column 1 to m.
    ws.dates_range.first = {};
    Coordinate(ws.names_range.first, da) = 0;
    Coordinate(ws.names_range.first, na) = 1;
    Coordinate(ws.dates_range.first, da) = 1;
    ws.names_range.last = ws.names_range.first;
    Coordinate(ws.names_range.last, na) += n - 1;
    ws.dates_range.last = ws.dates_range.first;
    Coordinate(ws.dates_range.last, da) += m - 1;
    if (format == WorksheetFormat::WK3) {
        // The several-sheet format holds a column and a sheet in one byte each.
        const auto too_far = [](const cell_address_type& c) {
            return c.column > 255 || c.sheet > 255 || c.row > 32767;
        };
        if (too_far(ws.names_range.last) || too_far(ws.dates_range.last)) return "LOTUSEWI";
    } else if (ws.names_range.last.column > 255 || ws.dates_range.last.column > 255) {
        // The one-sheet format holds 256 columns: spreadsheet programs cut or wrap the rest.
        return "LOTUSEWJ";
    } else if (ws.names_range.last.row > 32767 || ws.dates_range.last.row > 32767) {
        return "LOTUSEWI";
    }
    for (auto& entry : ws.names) {
        for (int k = 0; k < SheetKinds; ++k) {
            if (!ws.has_dates[static_cast<std::size_t>(k)]) continue;
            // Opens the full span of every kind in use, so that all dates of a new sheet are
            // written, including those whose value is still NA.
            entry.data_first[static_cast<std::size_t>(k)] =
                ws.span_first[static_cast<std::size_t>(k)];
            entry.data_last[static_cast<std::size_t>(k)] =
                ws.span_last[static_cast<std::size_t>(k)];
        }
        entry.values.assign(static_cast<std::size_t>(m), NA);
    }
    ws.loaded = ws.present = ws.is_new = ws.modified = true;
    return {};
}

// With head set, a whole worksheet is written: start, ranges, labels, then values and attributes.
// Without it the output begins with the values. The end record is written in both cases.
void WriteWorksheetRecords(const worksheet_workspace& ws, worksheet_writer& writer, bool head,
                           std::vector<std::string>& cut_names) {
    const auto format_of = [&](const cell_address_type& cell) -> std::uint8_t {
        if (ws.format != WorksheetFormat::WKS) return 255;
        const auto it = ws.cell_formats.find(CellKey(cell));
        return it == ws.cell_formats.end() ? 255 : it->second;
    };
    const auto full_name = [](const sheet_name_entry_type& e) {
        return e.version.empty() ? e.name : Joined({e.name, ".", e.version});
    };
    if (head) {
        // Collects the farthest row, column and sheet of both ranges. The opening record needs
        // this corner before any cell is written.
        cell_address_type end;
        for (const auto* r : {&ws.names_range, &ws.dates_range}) {
            end.row = std::max(end.row, r->last.row);
            end.column = std::max(end.column, r->last.column);
            end.sheet = std::max(end.sheet, r->last.sheet);
        }
        writer.WriteBof({}, end);
        if (ws.format == WorksheetFormat::WK3) writer.WriteSheetSettings();
        writer.WriteNamedRange(ws.names_name, ws.names_range.first, ws.names_range.last);
        writer.WriteNamedRange(ws.dates_name, ws.dates_range.first, ws.dates_range.last);
        for (int i = 1; i <= ws.name_count(); ++i) {
            const auto& e = ws.names[static_cast<std::size_t>(i - 1)];
            if (!e.used) continue;
            std::string text = Joined({"'", full_name(e)});
            // Pads the name label to 32 characters, the leading quote included; a longer one is
            // left as it is.
            text.resize(std::max<std::size_t>(text.size(), 32), ' ');
            writer.WriteLabel(255, NameCell(ws, i), text);
        }
        for (int j = 1; j <= ws.date_count(); ++j) {
            const auto& d = ws.dates[static_cast<std::size_t>(j - 1)];
            if (d.role == SheetDateRole::Date)
                writer.WriteLabel(255, DateCell(ws, j), DateLabelText(d.kind, d.period));
        }
        for (auto it = ws.description_order.rbegin(); it != ws.description_order.rend(); ++it) {
            const auto& d = ws.dates[static_cast<std::size_t>(*it - 1)];
            writer.WriteLabel(255, DateCell(ws, *it), std::string("'DESC.") + KindLetters[d.kind]);
        }
        for (const auto& a : ws.attributes) {
            char length[8];
            // Rebuilds the form that ReadDateLabel accepts: length 40 and format A end the label
            // with " 40 A". Lengths of up to 255 fit the three columns.
            std::snprintf(length, sizeof length, "%3d", static_cast<int>(a.length));
            std::string text = Joined({"'!", a.field, " "});
            if (!a.label.empty()) text += Joined({"'", a.label, "' "});
            text += length;
            text += ' ';
            text += a.format;
            writer.WriteLabel(255, DateCell(ws, a.position), text);
        }
    }
    for (int i = 1; i <= ws.name_count(); ++i) {
        const auto& e = ws.names[static_cast<std::size_t>(i - 1)];
        if (!e.used) continue;
        for (int j = 1; j <= ws.date_count(); ++j) {
            const auto& d = ws.dates[static_cast<std::size_t>(j - 1)];
            if (d.role != SheetDateRole::Date) continue;
            // The limits belong to the kind of the date, so a name can have values for one
            // frequency and none for another. An empty range, 1 to 0, skips every date.
            if (d.period < e.data_first[d.kind] || d.period > e.data_last[d.kind]) continue;
            const cell_address_type cell = Crossing(ws, i, j);
            writer.WriteNumber(format_of(cell), cell, e.values[static_cast<std::size_t>(j - 1)]);
        }
    }
    for (int i = 1; i <= ws.name_count(); ++i) {
        const auto& e = ws.names[static_cast<std::size_t>(i - 1)];
        if (!e.used) continue;
        bool any_data = false;
        // True once some kind has a range that is not empty. Attributes depend on this, while a
        // description needs data of its own kind.
        for (int k = 0; k < NoSheetKind; ++k)
            any_data = any_data || e.data_first[static_cast<std::size_t>(k)] <=
                                       e.data_last[static_cast<std::size_t>(k)];
        for (auto it = e.nodes.rbegin(); it != e.nodes.rend(); ++it) {
            int ni = 0;
            int j = 0;
            CellPositions(ws, it->cell, ni, j);
            // A node whose cell no longer lies in the grid is left out.
            if (j == 0) continue;
            const auto& d = ws.dates[static_cast<std::size_t>(j - 1)];
            const bool qualifies = d.role == SheetDateRole::Description
                                       ? e.data_first[d.kind] <= e.data_last[d.kind]
                                       : d.role == SheetDateRole::Attribute && any_data;
            if (!qualifies) continue;
            const std::uint8_t fb = format_of(it->cell);
            if (it->kind == 0) {
                // When WriteLabel returns true the full name is added for the caller. A name with
                // several such texts is listed several times.
                if (writer.WriteLabel(fb, it->cell, Joined({"'", it->text})))
                    cut_names.push_back(full_name(e));
            } else if (it->kind == 2) {
                writer.WriteNumber(fb, it->cell, it->real);
            } else {
                writer.WriteInteger(fb, it->cell, it->integer);
            }
        }
    }
    writer.WriteEof();
}

}  // namespace quorin
