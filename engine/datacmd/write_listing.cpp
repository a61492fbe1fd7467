// WRITE formatted object listings.
#include "datacmd/write_listing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "datacmd/object_search.h"
#include "datacmd/structures.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/word_tables.h"

namespace quorin {

// Holds the standing settings of WRITE. RunWrite keeps them in a scoped_restore while the options
// of one command are read into them, and the listing itself works from a copy.
write_options_type WriteOptions;

// One list of settings serves the defaults, the SET command and the options of a command;
// request.kind tells which. A new setting therefore needs its default and its limits only here.
void DefineWriteOptions(settings_request_type& request) {
    write_options_type& o = WriteOptions;
    SettingBool(request, MakeKey8("DATA"), o.DATA, true);
    KeepDataAfterRead(request, o.DATA, o.DOCUMENT);
    SettingBool(request, MakeKey8("DOCUMENT"), o.DOCUMENT, true);
    KeepDocumentAfterRead(request, o.DOCUMENT, o.DATA);
    SettingBool(request, MakeKey8("EFORMAT"), o.EFORMAT, false);
    SettingBool(request, MakeKey8("PERIOD"), o.PERIOD, true);
    SettingBool(request, MakeKey8("STRIP"), o.STRIP, false);
    SettingInteger(request, MakeKey8("ITEMS"), o.ITEMS, 20, 1, 32767);
    SettingInteger(request, MakeKey8("COLUMNS"), o.COLUMNS, 250, 72, 250);
    SettingInteger(request, MakeKey8("PAGE"), o.PAGE, 1, 1, 32767);
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, 25000, 1, 32767);
    SettingBool(request, MakeKey8("RESPECT"), o.RESPECT, true);
    SettingBool(request, MakeKey8("APPEND"), o.APPEND, false);
    // The write dialog's words for LIMIT and PERIOD: second words of the same settings.
    if (request.kind == RequestSet || request.kind == RequestOptions) {
        // The value just read is passed as the default too, so the LIMIT read above stands when
        // MAXIMUM is not given. The same holds for PERIOD and CURRENT.
        ReadIntegerOption(MakeKey8("MAXIMUM"), o.LIMIT, o.LIMIT, 1, 32767);
        ReadYesNoOption(MakeKey8("CURRENT"), o.PERIOD, o.PERIOD);
    }
}

void ResetWriteOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineWriteOptions(request);
}

namespace {

// The order is that of the keyword table from KwDollarVariables on, because DollarWordOf adds the
// enumerator to that base. A word added or moved here needs the same change in the table, and
// WordUnknown must stay last, outside the search.
enum DollarWord : int {
    WordNull = 0,
    WordBank,
    WordCaption,
    WordClear,
    WordData,
    WordDate1,
    WordDate2,
    WordDates,
    WordFrequency,
    WordHeader,
    WordName,
    WordPage,
    WordPer1,
    WordPer2,
    WordSource,
    WordToday,
    WordVersion,
    WordUnknown,
};

// The whole blank-padded name must be equal, so a "$" word cannot be shortened. WordNull and
// WordUnknown have no case of their own in the writers and end in NOMATCH.
int DollarWordOf(const Name16& word) {
    for (int i = WordNull; i <= WordVersion; ++i)
        if (word == Keywords.keyword_table[static_cast<std::size_t>(KwDollarVariables + i)])
            return i;
    return WordUnknown;
}

// Marks the current token as taken. A token that is only looked at stays in place for the next
// reader, which is how RunWrite can test for a parenthesis before ParseFormatList asks for it.
void Consume() {
    tokenBuffer.kind = TokNone;
}

// The state of one WRITE command, passed by reference through all the writers below. The line
// under construction is buffer with column and highest; the page state is page and on_page.
struct write_run {
    const write_options_type* options = nullptr;
    object_walk_type* walk = nullptr;
    // 0 is the list for each object, 1 the page header and 2 the page trailer. The three flags
    // below tell which of them the command gave.
    std::vector<format_item_type> lists[3];
    bool object_list = false;
    bool header_list = false;
    bool trailer_list = false;
    // By bank slot: whether the lists have been matched against the field names of that bank.
    std::vector<bool> banks_resolved;
    std::string buffer;
    std::int32_t columns = 250;
    // The next column to write, from 0. It may run past columns, because PutChar goes on counting
    // after the line is full.
    std::int32_t column = 0;
    // The furthest column reached before a tab moved back, so that the end of the line is not
    // lost.
    std::int32_t highest = 0;
    // The number of the page being written. It starts one below the PAGE option, and the first
    // header raises it to that number.
    std::int32_t page = 0;
    std::int32_t on_page = 0;
    text_file file;
    bool file_open = false;
    bool wquorin = false;
    bool limit_reached = false;
};

// Keeps the buffer exactly columns long and blank, which lets tabs and skips move the column
// without writing anything.
void StartLine(write_run& run) {
    run.buffer.assign(static_cast<std::size_t>(run.columns), ' ');
    run.column = 0;
    run.highest = 0;
}

void FlushWriteLine(write_run& run) {
    // The line ends at the furthest column used. With 30 characters written, a tab to 10 and 5
    // more characters, column is 14 and highest 30, so 30 characters go out.
    const std::int32_t n = std::min(std::max(run.column, run.highest), run.columns);
    const std::string line = run.buffer.substr(0, static_cast<std::size_t>(n));
    OutputLine(line);
    // When there is a page header list the file's lines begin with an extra blank; the same lines
    // in the output do not.
    if (run.file_open) WriteTextLine(run.file, (run.header_list ? " " : "") + line);
    StartLine(run);
}

void PutChar(write_run& run, char c) {
    // A character past the end is dropped but still counted. The guard keeps the index inside the
    // buffer.
    if (run.column < run.columns) run.buffer[static_cast<std::size_t>(run.column)] = c;
    ++run.column;
}

// Writes a field of fixed width; BADSHAPE when it passes COLUMNS.
bool PutField(write_run& run, std::string_view text, std::int32_t width, bool right) {
    // The whole width is tested before anything is written, so a field that does not fit leaves
    // the line unchanged.
    if (run.column + width > run.columns) {
        ReportCommandError("BADSHAPE");
        return false;
    }
    std::string field(static_cast<std::size_t>(width), ' ');
    // Text longer than the field loses its end, and shorter text is padded: page 12 in a field of
    // 4, set to the right, becomes two blanks and "12".
    const std::string_view shown = text.substr(0, static_cast<std::size_t>(width));
    const std::size_t at = right ? field.size() - shown.size() : 0;
    field.replace(at, shown.size(), shown);
    for (char c : field)
        PutChar(run, c);
    return true;
}

// The text writer: "~" makes the next character literal; without WQUORIN "\" ends the line
// and a line that fills continues at the starting column; with WQUORIN "\" is a character,
// repeated blanks are dropped and the text stops at the end of the line.
void WriteTextItem(write_run& run, std::string_view text) {
    // Continuation lines begin where the text began. If the line is already full there is no room
    // at that column, so they begin at 0.
    const std::int32_t start = run.column >= run.columns ? 0 : run.column;
    bool literal = false;
    bool trail = false;
    bool after_blank = true;
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool second_byte = trail;
        // In a double-byte code page the second byte of a character can have the value of "~" or
        // "\". It is passed through untested, and it cannot start a new pair itself.
        trail = !second_byte && LeadByteCodePage != 0 && IsLeadByte(byte);
        if (literal || second_byte) {
            literal = false;
        } else if (c == '~') {
            literal = true;
            continue;
        } else if (c == '\\' && !run.wquorin) {
            FlushWriteLine(run);
            run.column = start;
            continue;
        }
        if (run.wquorin) {
            if (c == ' ' && after_blank) continue;
            // The flag starts out true, so leading blanks go as well as repeated ones: a text of
            // two blanks, "a", three blanks and "b" is written as "a b".
            after_blank = c == ' ';
            if (run.column >= run.columns) return;
        } else if (run.column >= run.columns) {
            // The wrap is made when the next character arrives, not when the line fills, so a text
            // that ends exactly at the last column does not leave an empty line after it.
            FlushWriteLine(run);
            run.column = start;
        }
        PutChar(run, c);
    }
}

std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// A packed date stamp as YY:MM:DD, or YYYY:MM:DD from 2000 on.
std::string StampText(std::int32_t packed) {
    // The day takes the low 5 bits, the month the next 4, and the years since 1980 the rest. 5297
    // is 10 * 512 + 5 * 32 + 17 and gives "90:05:17"; 10785 gives "2001:01:01". The text is thus 8
    // or 10 characters long, and callers size their field from it.
    const int year = 1980 + packed / 512;
    const int month = (packed % 512) / 32;
    const int day = packed % 32;
    const std::string y = year < 2000 ? TwoDigits(year % 100) : std::to_string(year);
    return y + ":" + TwoDigits(month) + ":" + TwoDigits(day);
}

// The date number of a period at the session frequency.
std::int64_t PeriodNumber(std::int32_t period, bool first_day) {
    period_date_type date;
    PeriodToDate(period, first_day, date);
    const int year = 1900 + date.year;
    // The shape depends on the frequency: 1990 gives 199001 for annual data, its second quarter
    // 199002, and a week or day such as 17 May 1990 gives 900517. From 2000 on the dated kinds
    // carry the full year, as in 20000517, which takes 8 digits.
    switch (Settings.session.frequency_kind) {
        case FreqANNUAL:
            return std::int64_t{year} * 100 + 1;
        case FreqBIMONTHLY:
            // Uses the year in which the period is numbered, which is kept apart from the calendar
            // year of the date.
            return std::int64_t{1900 + date.notation_year} * 100 + date.period;
        case FreqTENDAY:
        case FreqLUNAR:
        case FreqWEEKLY:
        case FreqDAILY:
            return (year < 2000 ? year % 100 : year) * 10000LL + date.month * 100 + date.day;
        default:
            return std::int64_t{year} * 100 + date.period;
    }
}

std::string NumberText(const write_run& run, double value) {
    const write_options_type& o = *run.options;
    const std::int32_t width = Output.settings.WIDTH;
    // The test is on the size of the value, so a large negative number is also shown as missing.
    // The NA text loses its blanks, is cut to WIDTH and is set to the right, so the columns stay
    // in line.
    if (std::fabs(value) >= NA) {
        const std::string na(TrimName(Output.settings.NA));
        std::string shown;
        for (char c : na)
            if (c != ' ') shown += c;
        if (static_cast<std::int32_t>(shown.size()) > width)
            shown.resize(static_cast<std::size_t>(width));
        return std::string(static_cast<std::size_t>(width) - shown.size(), ' ') + shown;
    }
    std::string field;
    FormatNumberField(field, width, Output.settings.PLACES, false, o.EFORMAT, value);
    return field;
}

// Values from the current column, each a blank and WIDTH columns, a line at most to the last
// start column; rows of a matrix each begin a line.
void WriteValues(write_run& run, const std::vector<std::string>& cells, std::int32_t row_length) {
    const std::int32_t width = Output.settings.WIDTH;
    // Each value takes WIDTH + 1 columns. With COLUMNS 72 and WIDTH 10 the last start is 61 and
    // the value ends in column 71, the last one. Without an object list the limit is 71 - WIDTH
    // whatever COLUMNS is; at WIDTH 10 from column 0 that puts six values on a line.
    const std::int32_t last_start = run.object_list ? run.columns - width - 1 : 71 - width;
    const std::int32_t start = run.column;
    // One test at the start is enough, because every continuation line returns to this same
    // column.
    if (start > last_start) {
        ReportCommandError("BADSHAPE");
        return;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A row length of 0 means no rows, and the first cell never breaks the line. With three
        // columns, cells 3 and 6 begin new lines; a row too wide for the line is also continued by
        // the second test below.
        const bool new_row =
            row_length > 0 && i > 0 && i % static_cast<std::size_t>(row_length) == 0;
        if (new_row || run.column > last_start) {
            FlushWriteLine(run);
            run.column = start;
        }
        PutChar(run, ' ');
        for (char c : cells[i])
            PutChar(run, c);
    }
}

void WriteData(write_run& run) {
    const visited_item_type& item = run.walk->item;
    // An item whose data was not read writes nothing, not even a blank.
    if (!item.object_read || item.object == nullptr) return;
    std::vector<std::string> cells;
    if (item.object->type == TypeSeries) {
        const bool period = run.options->PERIOD;
        const std::int32_t first = period ? Settings.session.first_period : item.first;
        const std::int32_t last = period ? Settings.session.last_period : item.last;
        // The counter is wider than the period numbers, so the loop still ends when last is the
        // largest 32-bit value.
        for (std::int64_t t = first; t <= last; ++t) {
            // The values start at period values_first. If that is 40 and the listing starts at 38,
            // the first two indexes are -2 and -1 and give NA, as do periods after the stored
            // values.
            const std::int64_t i = t - item.values_first;
            const double v = i >= 0 && i < static_cast<std::int64_t>(item.values.size())
                                 ? item.values[static_cast<std::size_t>(i)]
                                 : NA;
            cells.push_back(NumberText(run, v));
        }
        WriteValues(run, cells, 0);
    } else if (item.object->type == TypeMatrix) {
        for (double v : item.values)
            cells.push_back(NumberText(run, v));
        WriteValues(run, cells, item.columns);
    }
}

void WriteDates(write_run& run, std::int32_t first, std::int32_t last) {
    std::vector<std::string> cells;
    const std::int32_t width = Output.settings.WIDTH;
    // Weekly periods are numbered by their last day, the others by their first.
    const bool weekly = Settings.session.frequency_kind == FreqWEEKLY;
    for (std::int64_t t = first; t <= last; ++t) {
        std::string n = std::to_string(PeriodNumber(static_cast<std::int32_t>(t), !weekly));
        if (static_cast<std::int32_t>(n.size()) < width)
            n.insert(0, static_cast<std::size_t>(width) - n.size(), ' ');
        cells.push_back(n);
    }
    WriteValues(run, cells, 0);
}

// Declared ahead because the calls form a ring: a $HEADER word in the object list calls
// WritePageHeader, which writes its lists through WriteList, WriteItem and WriteWord.
void WritePageHeader(write_run& run);
void WriteList(write_run& run, std::vector<format_item_type>& items, bool header);

void EjectForPage(write_run& run) {
    // The form feed goes to the file only when there is a header list. The output has its own test
    // and is not ejected under full scrolling or when muted.
    if (run.file_open && run.header_list) WriteTextChar(run.file, '\f');
    if (Output.settings.SCROLL != ScrollFull && !Output.settings.MUTE) EjectPage();
}

bool IsSeries(const visited_item_type& item) {
    return item.object_read && item.object != nullptr && item.object->type == TypeSeries;
}

// A $-word of the page header: it speaks of the session, not of an item.
void WriteHeaderWord(write_run& run, const format_item_type& format, int word) {
    switch (word) {
        case WordDates:
            WriteDates(run, Settings.session.first_period, Settings.session.last_period);
            return;
        case WordFrequency:
            PutField(run,
                     TrimRightName(
                         TableWord(WordTables.frequency_names, Settings.session.frequency_kind)),
                     15, false);
            return;
        case WordPage:
            PutField(run, std::to_string(run.page), 4, true);
            return;
        case WordToday:
            PutField(run, StampText(Today.packed),
                     static_cast<std::int32_t>(StampText(Today.packed).size()), false);
            return;
        default:
            // Words that need an item end here. Since $HEADER is among them, a header list cannot
            // start another page header from within itself.
            ReportErrorName(MakeKey8("NOMATCH"), format.word);
            return;
    }
}

// $DATE1 and $DATE2: the object's and the document's stamps, blank when not read.
void WriteStampWord(write_run& run, const visited_item_type& item, int word) {
    const bool present = word == WordDate1 ? item.object_read : item.document_read;
    const std::int32_t stamp = word == WordDate1 ? item.date1 : item.date2;
    if (!present) {
        // The blank field is as wide as a stamp from before 2000, so what follows on the line
        // keeps its column.
        PutField(run, "", 8, false);
        return;
    }
    const std::string text = StampText(stamp);
    PutField(run, text, static_cast<std::int32_t>(text.size()), false);
}

// $PER1 and $PER2: the period numbers of a series' first and last periods.
void WritePeriodWord(write_run& run, const visited_item_type& item, int word) {
    // A series without periods has last before first and is shown blank, like an item that is not
    // a series.
    if (!IsSeries(item) || item.last < item.first) {
        PutField(run, "", 6, false);
        return;
    }
    // The span runs from the first day of the first period to the last day of the last one, which
    // shows in the kinds numbered by day.
    const std::string n = std::to_string(word == WordPer1 ? PeriodNumber(item.first, true)
                                                          : PeriodNumber(item.last, false));
    PutField(run, n, std::max<std::int32_t>(6, static_cast<std::int32_t>(n.size())), true);
}

void WriteWord(write_run& run, const format_item_type& format, bool header) {
    const int word = DollarWordOf(format.word);
    if (header) {
        WriteHeaderWord(run, format, word);
        return;
    }
    const visited_item_type& item = run.walk->item;
    // An item with no object is named after its document, so $NAME and $VERSION also work in a
    // listing of documents alone.
    const target_node* named = item.object != nullptr ? item.object : item.document;
    switch (word) {
        case WordBank: {
            const bank_type* bank = BankAt(item.slot);
            PutField(run, bank != nullptr ? TrimRightName(bank->bank_name) : "", 15, false);
            return;
        }
        case WordCaption:
            if (item.object_read) {
                WriteTextItem(run, item.label);
            } else {
                PutChar(run, ' ');
            }
            return;
        case WordClear:
            // A line is sent out only if something stands on it or a tab or skip has moved the
            // column, so $CLEAR at the start of a line adds no empty one.
            if (run.column > 0 || run.highest > 0) FlushWriteLine(run);
            EjectForPage(run);
            return;
        case WordData:
            WriteData(run);
            return;
        case WordDate1:
        case WordDate2:
            WriteStampWord(run, item, word);
            return;
        case WordDates:
            if (IsSeries(item)) {
                const bool period = run.options->PERIOD;
                WriteDates(run, period ? Settings.session.first_period : item.first,
                           period ? Settings.session.last_period : item.last);
            }
            return;
        case WordFrequency:
            PutField(run,
                     IsSeries(item) ? TrimRightName(TableWord(WordTables.frequency_names,
                                                              Settings.session.frequency_kind))
                                    : "",
                     15, false);
            return;
        case WordHeader:
            // The pending line has to go out first: WriteList clears the buffer for the header and
            // would lose it. The count of objects on the page is left alone, so the next automatic
            // header comes when it would have come anyway.
            if (run.column > 0 || run.highest > 0) FlushWriteLine(run);
            WritePageHeader(run);
            return;
        case WordName:
            PutField(run, named != nullptr ? TrimRightName(TargetKeyName(named->key)) : "", 15,
                     false);
            return;
        case WordVersion:
            PutField(run,
                     named != nullptr && named->version != nullptr
                         ? TrimRightName(TargetKeyName(named->version->key))
                         : "",
                     15, false);
            return;
        case WordPer1:
        case WordPer2:
            WritePeriodWord(run, item, word);
            return;
        case WordSource:
            if (IsSeries(item)) {
                WriteTextItem(run, item.source);
            } else {
                PutChar(run, ' ');
            }
            return;
        default:
            ReportErrorName(MakeKey8("NOMATCH"), format.word);
            return;
    }
}

void WriteItem(write_run& run, const format_item_type& format, bool header) {
    const std::vector<structure_field>& fields =
        run.walk->banks[static_cast<std::size_t>(run.walk->item.slot)].fields;
    switch (format.kind) {
        case FormatWord:
            // A "$" word that ResolveFormatList matched to a field writes that field's label as a
            // prompt. The number counts from 1, and 0 means an ordinary "$" word.
            if (format.field > 0) {
                WriteTextItem(run, fields[static_cast<std::size_t>(format.field - 1)].label);
                if (!header) PutChar(run, ' ');
            } else {
                WriteWord(run, format, header);
            }
            return;
        case FormatField: {
            const structure_field& field = fields[static_cast<std::size_t>(format.field - 1)];
            const std::vector<std::string>& lines = run.walk->item.lines;
            const std::size_t index = static_cast<std::size_t>(format.field - 1);
            // A document that was not read, or one with fewer lines than the bank has fields,
            // gives an empty value instead of an index past the end.
            const std::string value =
                run.walk->item.document_read && index < lines.size() ? lines[index] : "";
            if (field.format == 'A') {
                if (run.options->STRIP) {
                    const std::string trimmed = TrimmedCopy(value);
                    // With STRIP the field shrinks to its text and one blank, which keeps it apart
                    // from the next item; otherwise it takes its full length so that columns line
                    // up.
                    PutField(run, trimmed, static_cast<std::int32_t>(trimmed.size()) + 1, false);
                } else {
                    PutField(run, value, field.length, false);
                }
            } else {
                PutField(run, TrimmedCopy(value), field.length, true);
            }
            return;
        }
        case FormatText:
            WriteTextItem(run, format.text);
            return;
        case FormatTab:
            // A tab to column 0 would put the next character before the line.
            if (format.count < 1 || format.count > run.columns) {
                ReportCommandError("BADSHAPE");
                return;
            }
            // The furthest column is noted before the move, as a tab may go back. Tabs count from
            // 1, so 10T sets column 9.
            run.highest = std::max(run.highest, run.column);
            run.column = format.count - 1;
            return;
        case FormatSkip:
            // A skip may end exactly at the line's end. At column 68 of 72 a 4X is accepted, and a
            // 5X gives BADSHAPE.
            if (format.count > 0 && run.column + format.count > run.columns) {
                ReportCommandError("BADSHAPE");
                return;
            }
            run.column += format.count;
            return;
        case FormatLineEnd:
            FlushWriteLine(run);
            return;
        default:
            return;
    }
}

void WriteList(write_run& run, std::vector<format_item_type>& items, bool header) {
    // Clears whatever the buffer held, so a caller with a line in progress must flush it first.
    StartLine(run);
    for (const format_item_type& format : items) {
        if (CommandStatus != 1) return;
        WriteItem(run, format, header);
    }
    // After an error the unfinished line is not written; the lines already flushed stay.
    if (CommandStatus == 1) FlushWriteLine(run);
}

void WritePageHeader(write_run& run) {
    // The trailer closes a page that was begun, so it is skipped before the first header. With
    // PAGE 5 the number starts at 4 and the header shows 5; the next call finds 5 > 4 and writes
    // the trailer before the number rises, so its $PAGE still says 5. RunWrite writes the trailer
    // of the last page.
    if (run.page > run.options->PAGE - 1 && run.trailer_list) WriteList(run, run.lists[2], true);
    EjectForPage(run);
    ++run.page;
    if (run.header_list) WriteList(run, run.lists[1], true);
}

format_item_type Item(std::uint8_t kind, const char* word = "", std::int32_t count = 0) {
    format_item_type item;
    item.kind = kind;
    item.word = MakeName16(word);
    item.count = count;
    return item;
}

std::vector<format_item_type> DefaultWriteFormat(const object_walk_type& walk,
                                                 const std::vector<structure_field>& fields) {
    // The line end at the front puts an empty line before each object.
    std::vector<format_item_type> items{Item(FormatLineEnd),     Item(FormatWord, "$BANK"),
                                        Item(FormatSkip, "", 1), Item(FormatWord, "$NAME"),
                                        Item(FormatSkip, "", 1), Item(FormatWord, "$VERSION")};
    if (walk.document) {
        items.push_back(Item(FormatLineEnd));
        items.push_back(Item(FormatWord, "$DATE2"));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            items.push_back(Item(FormatLineEnd));
            // The word is a bare "$" because it is never looked up: the field number set below
            // sends WriteItem to the label.
            format_item_type prompt = Item(FormatWord, "$");
            prompt.field = static_cast<int>(i) + 1;
            items.push_back(prompt);
            format_item_type value = Item(FormatField);
            value.field = static_cast<int>(i) + 1;
            items.push_back(value);
        }
    }
    if (walk.data) {
        const char* const series_words[] = {"$DATE1",   "$FREQUENCY", "$PER1", "$PER2",
                                            "$CAPTION", "$SOURCE",    "$DATA"};
        // The layout follows the kind of walk, not the single item: frequency, periods and source
        // appear only in a walk over series.
        if (walk.series) {
            items.push_back(Item(FormatLineEnd));
            items.push_back(Item(FormatWord, series_words[0]));
            items.push_back(Item(FormatLineEnd));
            items.push_back(Item(FormatWord, series_words[1]));
            items.push_back(Item(FormatSkip, "", 1));
            items.push_back(Item(FormatWord, series_words[2]));
            items.push_back(Item(FormatSkip, "", 1));
            items.push_back(Item(FormatWord, series_words[3]));
            for (int i = 4; i < 7; ++i) {
                items.push_back(Item(FormatLineEnd));
                items.push_back(Item(FormatWord, series_words[i]));
            }
        } else {
            for (const char* word : {"$DATE1", "$CAPTION", "$DATA"}) {
                items.push_back(Item(FormatLineEnd));
                items.push_back(Item(FormatWord, word));
            }
        }
    }
    return items;
}

// Field numbers of a list for the bank's structure: a plain word must be a field (NOMATCH
// in the object list, NOHEADER in the others), a "$" word may begin one.
void ResolveFormatList(std::vector<format_item_type>& items,
                       const std::vector<structure_field>& fields, bool header) {
    for (format_item_type& item : items) {
        if (CommandStatus != 1) return;
        if (item.kind == FormatField) {
            // Headers and trailers belong to a page and not to one document, so a field value is
            // refused there. A "$" word that names a field is still accepted and writes its label.
            if (header) {
                ReportErrorName(MakeKey8("NOHEADER"), item.word);
                return;
            }
            item.field = FindFieldByPrefix(item.word, fields);
            if (item.field == 0) ReportErrorName(MakeKey8("NOMATCH"), item.word);
        } else if (item.kind == FormatWord) {
            // Drops the "$" by moving the other 15 characters one place to the left; the last
            // place stays blank.
            Name16 bare = BlankName16;
            std::copy(item.word.begin() + 1, item.word.end(), bare.begin());
            // A field that matches wins over the built-in word, since WriteItem looks at the field
            // number first. A lone "$" is left at 0 so that an empty prefix is not searched for.
            item.field = IsBlankName(bare) ? 0 : FindFieldByPrefix(bare, fields);
        }
    }
}

void VisitWriteItem(write_run& run, object_walk_type& walk, int slot, target_node* object,
                    target_node* document) {
    if (!ReadWalkItem(walk, slot, object, document)) return;
    const std::vector<structure_field>& fields = walk.banks[static_cast<std::size_t>(slot)].fields;
    // Done at the first item read from each bank, because field numbers depend on its structure.
    // It stands before the search test, so a wrong word in a list is reported even when no object
    // matches.
    if (!run.banks_resolved[static_cast<std::size_t>(slot)]) {
        run.banks_resolved[static_cast<std::size_t>(slot)] = true;
        // The default layout is built for the bank with its fields set: its "$" words are the
        // attributes even where a field's name begins like one.
        if (run.object_list) {
            ResolveFormatList(run.lists[0], fields, false);
        } else {
            run.lists[0] = DefaultWriteFormat(walk, fields);
        }
        ResolveFormatList(run.lists[1], fields, true);
        ResolveFormatList(run.lists[2], fields, true);
        if (CommandStatus != 1) return;
    }
    if (!ItemMatches(walk, slot)) return;
    // With ITEMS 20 the 21st object finds 20 on the page, sets the count to 0 and so gets a new
    // header. The first object finds 0 and gets one as well.
    if (run.on_page >= run.options->ITEMS) run.on_page = 0;
    if (run.on_page == 0) WritePageHeader(run);
    // The header may have failed; the object is then neither counted nor written.
    if (CommandStatus != 1) return;
    ++walk.matched;
    ++run.on_page;
    WriteList(run, run.lists[0], false);
    // Tested after the object is written, so a listing holds LIMIT objects and not one fewer.
    if (walk.matched >= run.options->LIMIT) {
        run.limit_reached = true;
        walk.stop = true;
    }
}

}  // namespace

bool ParseFormatList(std::vector<format_item_type>& items) {
    items.clear();
    if (!ExpectSymbol('(', MakeKey8("LPAREN"))) return false;
    int count = 0;
    do {
        ReadOptionToken(MakeKey8("FORMAT"));
        if (CommandStatus != 1) return false;
        if (++count > MaxFormatItems) {
            ReportCommandError("MAXFORM");
            return false;
        }
        format_item_type item;
        const token_type& token = tokenBuffer;
        if (token.kind == TokWord) {
            const std::string_view word = TrimRightName(token.word);
            item.word = token.word;
            // A word that begins with a digit must be a count with T or X, such as 10T or 3X. A
            // number alone fails because its last digit is taken for the letter.
            if (!word.empty() && word.front() >= '0' && word.front() <= '9') {
                const char last = word.back();
                const std::string_view digits = word.substr(0, word.size() - 1);
                if ((last != 'T' && last != 'X') || digits.empty() ||
                    digits.find_first_not_of("0123456789") != std::string_view::npos) {
                    ReportCommandError("BADSKIP");
                    return false;
                }
                item.kind = last == 'T' ? FormatTab : FormatSkip;
                // Six digits at most keep std::stoi inside the range of int. A longer count is
                // cut, 12345678X to 123456, but that is still far beyond the 250 columns allowed,
                // so WriteItem refuses it.
                item.count = std::stoi(std::string(digits.substr(0, 6)));
            } else {
                // Only the kind is settled here. Whether the name exists is found out in
                // ResolveFormatList, when the structure of a bank is at hand.
                item.kind = word.front() == '$' ? FormatWord : FormatField;
            }
        } else if (token.kind == TokQuoted) {
            item.kind = FormatText;
            item.text = TextToString(token.quoted);
        } else if (token.kind == TokSlash || (token.kind == TokPunct && token.punctuation == '/')) {
            item.kind = FormatLineEnd;
        } else {
            ReportCommandError("BADFORM");
            return false;
        }
        Consume();
        items.push_back(std::move(item));
    } while (MoreItems(MakeKey8("FORMATS"), count, 32767) == 0);
    if (CommandStatus != 1) return false;
    if (!ExpectSymbol(')', MakeKey8("RPAREN"))) return false;
    return true;
}

void RunWrite() {
    const scoped_restore<write_options_type> options(WriteOptions);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    // Copied after the options are parsed, so it holds the values of this command, and run.options
    // points to something that stays fixed during the walk.
    const write_options_type o = WriteOptions;
    write_run run;
    run.options = &o;
    run.columns = o.COLUMNS;
    ReadYesNoOption(MakeKey8("WQUORIN"), run.wquorin, false);
    run.page = o.PAGE - 1;
    object_walk_type walk;
    run.walk = &walk;
    if (!ReadWalkRequest(walk, o.DATA, o.DOCUMENT, o.RESPECT)) return;

    // The lists are told apart only by their order: object, header, trailer. The first token that
    // is not a parenthesis ends the loop and stays for the options below, so a header list can
    // only follow an object list.
    bool* given[] = {&run.object_list, &run.header_list, &run.trailer_list};
    for (int list = 0; list < 3; ++list) {
        ReadOptionToken(MakeKey8("FORMAT"));
        if (CommandStatus != 1) return;
        const bool open = tokenBuffer.kind == TokLParen ||
                          (tokenBuffer.kind == TokPunct && tokenBuffer.punctuation == '(');
        if (!open) break;
        if (!ParseFormatList(run.lists[list])) return;
        *given[list] = true;
    }
    // With an object list the values are read only if it names $DATA in full, which spares the
    // reading when just names or captions are listed. The default layout shows the data whenever
    // the walk includes it.
    walk.read_values = run.object_list ? std::any_of(run.lists[0].begin(), run.lists[0].end(),
                                                     [](const format_item_type& item) {
                                                         return item.kind == FormatWord &&
                                                                item.word == MakeName16("$DATA");
                                                     })
                                       : walk.data;

    filename dump;
    ReadFilenameOption(MakeKey8("DUMPFILE"), dump, MakeKey8("LST"), false);
    if (CommandStatus != 1) return;
    if (!dump.name.empty()) {
        // Opened only after the lists and the file option have been read without error, so a
        // mistake in the command does not touch the file.
        if (OpenTextOutput(o.APPEND, run.file, dump, "") != 0) {
            ReportCommandError("BADLST");
            return;
        }
        run.file_open = true;
    }
    if (!LocateWalkTargets(walk)) return;
    // Sized after the targets are located, since VisitWriteItem indexes it by the slot of the
    // bank.
    run.banks_resolved.assign(walk.banks.size(), false);
    StartLine(run);

    const visit_action visit = [&run](object_walk_type& w, int slot, target_node* object,
                                      target_node* document) {
        VisitWriteItem(run, w, slot, object, document);
    };
    // Targets named in full are listed before those found by a pattern.
    WalkExactTargets(walk, visit);
    WalkNamePatterns(walk, visit);
    if (CommandStatus == 1 && walk.examined > 0 && run.trailer_list)
        WriteList(run, run.lists[2], true);
    if (run.file_open) {
        // An old file is replaced, or added to, only by a listing that ran to its end and
        // wrote an object; a new file keeps what was written.
        const bool complete = CommandStatus == 1 && BreakFlag.load() == 0 && walk.examined > 0;
        if (complete || run.file.created) {
            // A failure to close is reported only if nothing went wrong before, so it does not
            // cover the first error.
            if (CloseTextFile(run.file) != 0 && CommandStatus == 1) ReportCommandError("BADLST");
        } else {
            AbandonTextFile(run.file);
        }
        run.file_open = false;
    }
    if (CommandStatus != 1 || BreakFlag.load() != 0) return;
    // With search terms both the objects looked at and those selected are reported; without them
    // one count is enough.
    if (!walk.terms.empty()) {
        ReportCountMessage("SEARCH", walk.examined);
        ReportCountMessage("SELECT", walk.matched);
    } else {
        ReportCountMessage("WRITE", walk.examined);
    }
    if (run.limit_reached) ReportMessage("LIMIT1");
    ReportMissingNames(walk);
}

}  // namespace quorin
