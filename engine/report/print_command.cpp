// PRINT: reading the command, preparing its elements and laying them out on page images.
#include "report/print_command.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "datacmd/series_conversion.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "report/page_image.h"
#include "report/tabulate_command.h"

namespace quorin {

// Prints series as tables, with periods running down the page or across it. A command is read into
// one record, its elements are evaluated and given ranges and cursors, and one of two layout
// classes then walks the session periods and fills a page image that is written page by page.
// Values of another frequency are merged into that walk by comparing date keys, so the cursors
// must be set before a walk and only move forward during it. Errors travel through CommandStatus,
// which is checked between the stages.
print_options_type PrintOptions;

namespace {

constexpr period_date_type DefaultYearEnd = MakeDate(1980, 12, 31);

}  // namespace

void DefinePrintOptions(settings_request_type& request) {
    print_options_type& o = PrintOptions;
    // The array is static, so pointers to it stay good after this function returns.
    static const Key8 formats[] = {MakeKey8("COLUMNS"), MakeKey8("ROWS")};
    SettingChoice(request, MakeKey8("FORMAT"), o.FORMAT, PrintCOLUMNS, formats, 2);
    SettingInteger(request, MakeKey8("HORIZON"), o.HORIZON, 8000, 0, 8000);
    SettingInteger(request, MakeKey8("MARGIN"), o.MARGIN, 20, 10, 50);
    SettingBool(request, MakeKey8("INTERLAC"), o.INTERLACE, false);
    SettingBool(request, MakeKey8("SHIFT"), o.SHIFT, false);
    SettingDate(request, MakeKey8("YEAREND"), o.YEAREND, DefaultYearEnd, false);
    SettingBool(request, MakeKey8("SHOWEND"), o.SHOWEND, true);
}

// The options of the tabulate command are reset here as well. YEAREND is set after the blank
// record is assigned, so that it agrees with the default given in DefinePrintOptions.
void ResetPrintOptions() {
    PrintOptions = print_options_type{};
    PrintOptions.YEAREND = DefaultYearEnd;
    TabulateOptions = tabulate_options_type{};
}

namespace {

// Stands for a cursor that has run out. It is larger than the key of any year up to 999 after 1900
// (9991231 at most), so a comparison with a real key never takes a value.
constexpr std::int32_t NoKey = 9999999;

// One printed series and, optionally, a second one of another frequency. The first lives in slot;
// the second is either a pool series of the merge target, in second_slot, or the vector converted.
// Ranges and cursors count periods of the series' own frequency, not session periods. Only slot is
// released by the command, as second_slot belongs to the merge target.
struct print_element_type {
    std::string subhead;
    std::string caption;
    expr_node_type* expression = nullptr;
    // Stays false for an element without operands, data or overlap with the session period; the
    // layouts leave such elements out unless none is usable.
    bool usable = false;
    int column_start = 0;  // COLUMNS: the cell's first column
    int column_end = 0;    // COLUMNS: the first column after the cell and its gap
    int width = 10;
    int places = 2;
    std::uint8_t convert_method = 0;
    int slot = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int32_t next_period = 0;
    // The key of next_period. A layout takes the value once this key is below the key of the
    // session period that follows.
    std::int32_t next_key = NoKey;
    bool merge = false;
    target_node* merge_target = nullptr;
    bool second_usable = false;
    int second_slot = 0;
    std::vector<double> converted;  // a second series made by CONVERT, from second_first on
    std::int32_t second_frequency = 0;
    std::int32_t second_first = 0;
    std::int32_t second_last = -1;
    std::int32_t second_next_period = 0;
    std::int32_t second_next_key = NoKey;
    std::int32_t target_frequency = 100;
};

struct print_command_type {
    std::string heading;
    std::string convhead;
    std::string footing;
    std::vector<print_element_type> elements;
    std::int32_t first = 0;
    std::int32_t last = -1;
    // Session periods up to and including this one get no line or column of their own.
    std::int32_t horizon_start = 0;
    int line_width = 79;
    int depth = 22;
    int label_margin = 22;
    int label_column = 1;
    bool merge_mode = false;
    std::int32_t second_frequency = 0;
    // Set when the elements' second series differ in frequency; second_frequency then holds just
    // the first one met.
    bool several_second = false;
    print_options_type settings;  // the class settings as the command's options left them
};

std::string TextOf(text_type text) {
    return text == nullptr ? std::string() : TextToString(text);
}

// The date key of a period: its last day as year, month and day, so that keys of periods of
// different frequencies compare in calendar order.
std::int32_t DateKey(std::int32_t period, std::int32_t frequency) {
    period_date_type date;
    PeriodToDateAt(period, frequency, false, date);
    // Years count from 1900, so the first quarter of 1995 gives 950331 and February 1995 gives
    // 950228, which sorts before it. The cap keeps the day from running into the month's digits.
    return date.year * 10000 + date.month * 100 + std::min<int>(date.day, 31);
}

std::int32_t SessionKey(std::int32_t period) {
    return DateKey(period, Settings.session.frequency_code);
}

// Session periods between the fiscal year end and 31 December; 0 without SHIFT.
std::int32_t FiscalShift = 0;

// The key of a second-series period: with a fiscal shift its date is moved back by the
// shift, so that a fiscal year's value follows the period its year ends in.
std::int32_t SecondKey(std::int32_t period, std::int32_t frequency) {
    if (FiscalShift == 0) return DateKey(period, frequency);
    period_date_type date;
    PeriodToDateAt(period, frequency, false, date);
    // With a shift of 2 in a quarterly session, the year 1995 ends in its fourth quarter, moves
    // back to the second and gets the key 950630. Its value then follows the second quarter.
    return SessionKey(DateToPeriod(date, false) - FiscalShift);
}

// Declared ahead of its body because SecondValueAt reads pool series through it.
double ValueAt(int slot, std::int32_t period);

double SecondValueAt(const print_element_type& e, std::int32_t period) {
    if (e.second_slot != 0) return ValueAt(e.second_slot, period);
    // Element 0 of converted belongs to second_first, so period 97 of a series starting at 95 is
    // element 2. The 64-bit difference keeps the bounds test right for far periods.
    const std::int64_t i = std::int64_t{period} - e.second_first;
    return i >= 0 && i < static_cast<std::int64_t>(e.converted.size())
               ? e.converted[static_cast<std::size_t>(i)]
               : NA;
}

double ValueAt(int slot, std::int32_t period) {
    const series_type* record = SeriesRecord(slot);
    // Periods outside what the record holds read as NA, so callers may ask for any period without
    // checking first.
    if (record == nullptr || period < record->first_held || period > record->last_held) return NA;
    return record->values()[period + record->offset - 1];
}

// Cuts the largest of the blocks by a line at a time until they fit in room lines.
void FitBlocks(std::vector<int>& heights, int room) {
    // A negative room would drive the heights below zero. With room at 0 or more, a total that is
    // too large means that the largest block has at least one line to give.
    room = std::max(room, 0);
    for (;;) {
        // Heights of 5, 2, 1 and 1 in a room of 6 lose three lines, all from the first block, and
        // end as 2, 2, 1 and 1. Among equal blocks the earliest gives way first.
        int total = 0;
        for (int h : heights)
            total += h;
        if (total <= room) return;
        *std::max_element(heights.begin(), heights.end()) -= 1;
    }
}

// ---- Reading the command ---------------------------------------------------------------

bool ReadElement(print_command_type& command) {
    print_element_type e;
    text_type subhead = nullptr;
    ReadTextOption(MakeKey8("SUBHEAD"), subhead);
    e.subhead = TextOf(subhead);
    text_type quoted = nullptr;
    {
        // The recorder ends with its block, after the caption has been taken from it, so the
        // options that follow are not part of the caption.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(MakeKey8("ELEMENT"), e.expression, quoted, 0, 0);
        e.caption = recorder.Text();
    }
    if (CommandStatus != 1 || e.expression == nullptr) return false;
    // Only a null text leaves the recorded expression as the caption; an empty quoted text blanks
    // it.
    if (quoted != nullptr) e.caption = TextOf(quoted);
    // The default is clamped to the same 5 to 20 that the option allows, since the output setting
    // may lie outside it.
    ReadIntegerOption(MakeKey8("WIDTH"), e.width, std::clamp(Output.settings.WIDTH, 5, 20), 5, 20);
    ReadIntegerOption(MakeKey8("PLACES"), e.places, std::clamp(Output.settings.PLACES, 0, 10), 0,
                      10);
    ReadYesNoOption(MakeKey8("MERGE"), e.merge, false);
    if (CommandStatus != 1) return false;
    if (e.merge) {
        // PRINT inverts the flag: a series it cannot find is passed over, not an error.
        ReadObjectOption(MakeKey8("MERGNAME"), ObjectTypeSeries, true, true, e.merge_target);
    } else {
        // A method of 0 means no conversion. These two options are read only without MERGE, so an
        // element has at most one source for its second series.
        ReadCollapseOption(MakeKey8("CONVERT"), e.convert_method);
        ReadFrequencyOption(e.target_frequency, 100);
    }
    if (CommandStatus != 1) return false;
    command.elements.push_back(std::move(e));
    return true;
}

bool ReadPrintCommand(print_command_type& command) {
    ParseCommandOptions();
    // Copied after the command's options have been parsed, so the copy includes them. The layouts
    // read this copy and not the shared PrintOptions.
    command.settings = PrintOptions;
    text_type heading = nullptr;
    ReadTextOption(MakeKey8("HEADING"), heading);
    command.heading = TextOf(heading);
    for (;;) {
        if (!ReadElement(command)) return false;
        const int count = static_cast<int>(command.elements.size());
        // A result of 0 goes straight on to the next element. Otherwise the SERIES answer decides,
        // and the limit is tested only when one more element is asked for.
        if (MoreItems(MakeKey8("LIST"), count, MaxPrintElements) == 0) continue;
        if (CommandStatus != 1) return false;
        bool another = false;
        ReadYesNoOption(MakeKey8("SERIES"), another, false);
        if (CommandStatus != 1) return false;
        if (!another) break;
        if (count >= MaxPrintElements) {
            ReportCommandError("TOOMANY");
            return false;
        }
    }
    text_type convhead = nullptr;
    ReadTextOption(MakeKey8("CONVHEAD"), convhead);
    command.convhead = TextOf(convhead);
    text_type footing = nullptr;
    ReadTextOption(MakeKey8("FOOTING"), footing);
    command.footing = TextOf(footing);
    ExpectEndOfCommand();
    return CommandStatus == 1;
}

// ---- Preparing the elements ------------------------------------------------------------

// The session periods that a range of another frequency touches.
void SessionRange(std::int32_t frequency, std::int32_t& first, std::int32_t& last) {
    // The first period is converted by its start and the last by its end, so the whole range is
    // covered: the year 1995 becomes its four quarters in a quarterly session.
    if (frequency == Settings.session.frequency_code) return;
    period_date_type date;
    PeriodToDateAt(first, frequency, true, date);
    first = DateToPeriod(date, true);
    PeriodToDateAt(last, frequency, false, date);
    last = DateToPeriod(date, false);
}

// The periods of a frequency that a range of session periods covers.
void PeriodRangeAt(std::int32_t frequency, std::int32_t& first, std::int32_t& last) {
    if (frequency == Settings.session.frequency_code) return;
    frequency_state_type saved;
    // The frequency state is saved and put back around the conversion, so that later date calls
    // still work in the session's frequency.
    SaveFrequency(saved);
    ConvertPeriodRange(frequency, first, last);
    RestoreFrequency(saved);
}

// The first period of a series at or after the start of the given session period.
std::int32_t FirstPeriodFrom(std::int32_t session_period, std::int32_t frequency,
                             std::int32_t first) {
    period_date_type date;
    PeriodToDate(session_period, true, date);
    // Starting from first means that a conversion which leaves p alone still gives a period of the
    // series.
    std::int32_t p = first;
    DateToPeriodAt(date, true, frequency, p);
    // A series that begins later than the printed range starts at its own first period.
    return std::max(p, first);
}

// The element's values summarised over each period of its FREQ frequency by its CONVERT
// method; a period its data does not wholly cover stays missing.
void ConvertElement(print_element_type& e, const series_type& record) {
    period_date_type date;
    PeriodToDateAt(e.first, e.frequency, true, date);
    std::int32_t first = 0;
    DateToPeriodAt(date, true, e.target_frequency, first);
    PeriodToDateAt(e.last, e.frequency, false, date);
    // The range starts out empty, so the loop below makes nothing unless the conversion sets a
    // last period.
    std::int32_t last = first - 1;
    DateToPeriodAt(date, false, e.target_frequency, last);
    e.converted.clear();
    for (std::int32_t p = first; p <= last; ++p) {
        std::int32_t from = 0;
        std::int32_t to = 0;
        // Each target period is turned back into the periods of the element that lie in it. For
        // quarterly data from the third quarter of 1994, the year 1994 asks for quarters 1 to 4,
        // of which two are absent, and so stays missing.
        PeriodToDateAt(p, e.target_frequency, true, date);
        DateToPeriodAt(date, true, e.frequency, from);
        PeriodToDateAt(p, e.target_frequency, false, date);
        DateToPeriodAt(date, false, e.frequency, to);
        e.converted.push_back(SummarizeSeries(record, e.convert_method, from, to, e.first, e.last));
    }
    e.second_first = first;
    e.second_last = last;
    e.second_frequency = e.target_frequency;
    // Set even when all the summarised values are missing; only an empty range of target periods
    // leaves the second series unused.
    e.second_usable = first <= last;
}

void PrepareElements(print_command_type& c) {
    // The shift outlives a command, so it is cleared here before SHIFT is looked at; otherwise a
    // later command without SHIFT would still use it.
    FiscalShift = 0;
    if (c.settings.SHIFT) {
        const period_date_type end = c.settings.YEAREND;
        const std::int32_t p1 = DateToPeriod(end, false);
        const std::int32_t p2 = DateToPeriod(MakeDate(end.year, 12, 31), false);
        FiscalShift = p2 - p1;
    }
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    LoadCommandSeries(first, last, UnionRange);
    if (CommandStatus != 1) return;
    bool any = false;
    for (print_element_type& e : c.elements) {
        // An element whose operands were not found is passed over without an error and simply
        // stays unusable.
        if (!SeriesOperandsFound(e.expression)) continue;
        EvaluateToPool(e.expression, e.slot, Settings.session.first_period, e.frequency,
                       Settings.session.last_period);
        const series_type* record = SeriesRecord(e.slot);
        if (CommandStatus != 1) return;
        if (record == nullptr || record->first_data > record->last_data) continue;
        // A bare series keeps its whole data range in the pool; only the PERIOD is printed.
        std::int32_t from = Settings.session.first_period;
        std::int32_t to = Settings.session.last_period;
        // The session range is turned into the record's frequency before the two are intersected,
        // because period numbers of different frequencies cannot be compared.
        PeriodRangeAt(record->frequency, from, to);
        e.first = std::max(record->first_data, from);
        e.last = std::min(record->last_data, to);
        // The slot is already filled here although the element stays unusable; ReleaseElements
        // goes by slot and not by usable, so it is still released.
        if (e.first > e.last) continue;
        e.usable = true;
        e.frequency = record->frequency;
        // A merge series that was not found, or that has no data, leaves second_usable false, and
        // the element prints alone.
        if (e.merge && e.merge_target != nullptr && e.merge_target->found != 0) {
            const series_type* second = SeriesRecord(e.merge_target->pool_slot);
            if (second != nullptr && second->first_data <= second->last_data) {
                e.second_slot = e.merge_target->pool_slot;
                e.second_frequency = second->frequency;
                e.second_first = second->first_data;
                e.second_last = second->last_data;
                e.target_frequency = second->frequency;
                e.second_usable = true;
            }
        }
        if (!e.merge && e.convert_method != 0 && e.frequency != e.target_frequency) {
            // The target has to be coarser than the element's own frequency, as several of its
            // values are summarised into one. BADMERGE ends the command before any page is
            // written.
            if (!IsCoarserFrequency(e.frequency, e.target_frequency)) {
                CommandStatus = 1;
                ReportCommandError("BADMERGE");
                return;
            }
            ConvertElement(e, *record);
        }
        if (e.second_usable) {
            if (!IsCoarserFrequency(e.frequency, e.second_frequency)) {
                CommandStatus = 1;
                ReportCommandError("BADMERGE");
                return;
            }
            // The first second-series frequency is kept for the whole command; a different one
            // later on only sets the flag.
            if (c.second_frequency == 0)
                c.second_frequency = e.second_frequency;
            else if (c.second_frequency != e.second_frequency)
                c.several_second = true;
        }
        if (e.merge || (e.convert_method != 0 && e.frequency != e.target_frequency))
            c.merge_mode = e.second_usable;
        std::int32_t a = e.first;
        std::int32_t b = e.last;
        // The copies a and b are converted, so the element keeps its range in its own frequency
        // while the union below is built in session periods.
        SessionRange(e.frequency, a, b);
        if (!any) {
            first = a;
            last = b;
        } else {
            first = std::min(first, a);
            last = std::max(last, b);
        }
        any = true;
    }
    // Without INTERLACE, ROWS puts the second series in columns after all the periods, and those
    // columns are labelled in a single frequency. COLUMNS has no such block and accepts a mixture.
    if (c.merge_mode && c.settings.FORMAT == PrintROWS && c.several_second &&
        !c.settings.INTERLACE) {
        ReportCommandError("MIXMERGE");
        return;
    }
    if (!any) {
        first = Settings.session.first_period;
        last = Settings.session.last_period;
        // With nothing to print the layout still shows its headings and labels.
        for (print_element_type& e : c.elements)
            e.frequency = Settings.session.frequency_code;
    }
    c.first = first;
    c.last = last;
    // With last at 240 and a HORIZON of 12 this is 228, so the periods 229 to 240 are printed. A
    // HORIZON of 0 leaves no session period to print.
    c.horizon_start = last - c.settings.HORIZON;
    for (print_element_type& e : c.elements) {
        // Cursors are needed only where a series runs at another frequency. Elements of the
        // session frequency are read directly by period, and their next_key stays at NoKey.
        if (e.usable && e.frequency != Settings.session.frequency_code) {
            e.next_period = FirstPeriodFrom(first, e.frequency, e.first);
            e.next_key = e.next_period <= e.last ? DateKey(e.next_period, e.frequency) : NoKey;
        }
        if (e.second_usable) {
            e.second_next_period = FirstPeriodFrom(first, e.second_frequency, e.second_first);
            e.second_next_key = e.second_next_period <= e.second_last
                                    ? SecondKey(e.second_next_period, e.second_frequency)
                                    : NoKey;
        }
    }
    // The page settings are limited to the size of the image, so the layouts can use them as
    // positions in it.
    c.line_width = std::clamp(Output.settings.PAGE_WID, 1, PageImageColumns);
    c.depth = std::clamp(Output.settings.PAGE_DEP, 1, PageImageLines);
    // A MARGIN of 20 gives 22, or 23 with a grid, whose left bar takes column 1 and moves the
    // labels to column 2.
    c.label_margin = c.settings.MARGIN + 2 + (Output.settings.GRID ? 1 : 0);
    c.label_column = Output.settings.GRID ? 2 : 1;
}

// The element's next value of its own (another frequency) or of its second series, when
// its key comes before the next session period's; the cursor advances.
bool TakeOwnValue(print_element_type& e, std::int32_t next_key, double& value) {
    // In a quarterly session the year 1995 has the key 951231. After the third quarter the next
    // key is also 951231, so nothing is taken; after the fourth it is 960331, and the value
    // follows that quarter.
    if (!e.usable || e.frequency == Settings.session.frequency_code || e.next_key >= next_key)
        return false;
    value = ValueAt(e.slot, e.next_period);
    ++e.next_period;
    // Past the last period the key becomes NoKey, so later calls return false without reading the
    // series.
    e.next_key = e.next_period <= e.last ? DateKey(e.next_period, e.frequency) : NoKey;
    return true;
}

bool TakeSecondValue(print_element_type& e, std::int32_t next_key, double& value) {
    // Only elements of the session frequency print a second series here, while TakeOwnValue serves
    // only the others. One element therefore never yields both in the same step.
    if (!e.second_usable || e.frequency != Settings.session.frequency_code ||
        e.second_next_key >= next_key)
        return false;
    value = SecondValueAt(e, e.second_next_period);
    ++e.second_next_period;
    // SecondKey is used and not DateKey, so that a fiscal shift moves the place where the value
    // appears, but not the value itself.
    e.second_next_key = e.second_next_period <= e.second_last
                            ? SecondKey(e.second_next_period, e.second_frequency)
                            : NoKey;
    return true;
}

bool SessionValue(const print_element_type& e, std::int32_t t, double& value) {
    // False means that the cell stays blank. A missing value inside the range still returns true
    // and prints the missing text.
    if (!e.usable || e.frequency != Settings.session.frequency_code || t < e.first || t > e.last)
        return false;
    value = ValueAt(e.slot, t);
    return true;
}

std::string_view MissingText() {
    // A view of the setting itself, with its trailing blanks; it holds only as long as the setting
    // is left alone.
    return std::string_view(Output.settings.NC.data(), Output.settings.NC.size());
}

bool WeeklyOrDaily() {
    return Settings.session.frequency_kind == FreqWEEKLY ||
           Settings.session.frequency_kind == FreqDAILY;
}

// The usable elements; all of them when none is, so that the layout still shows its
// captions and labels.
std::vector<print_element_type*> ShownElements(print_command_type& c) {
    // The pointers lead into c.elements, so that list must not grow or be reordered while a layout
    // uses them.
    std::vector<print_element_type*> shown;
    for (print_element_type& e : c.elements)
        if (e.usable) shown.push_back(&e);
    if (shown.empty())
        for (print_element_type& e : c.elements)
            shown.push_back(&e);
    return shown;
}

// ---- COLUMNS ----------------------------------------------------------------------------

class columns_layout {
  public:
    columns_layout(print_command_type& c, page_image& image) : c_(c), image_(image) {}

    // Splits the elements into panels that fit the line width, then prints each panel over all its
    // periods. An element belongs to one panel only, so the cursors set by PrepareElements are
    // walked once and need no reset.
    void Run() {
        const std::vector<print_element_type*> shown = ShownElements(c_);
        // Columns 1 to 10 are kept for the year and period labels and the bar after them.
        int position = 11;
        std::vector<print_element_type*> panel;
        for (print_element_type* e : shown) {
            const int after = position + e->width + Output.settings.GAP;
            // With a line of 79, widths of 10 and a gap of 2, elements start at 11, 23, 35, 47 and
            // 59; a sixth would reach 83 and opens a new panel. The test for an empty panel lets a
            // single element that is too wide still have one.
            if (after > c_.line_width && !panel.empty()) {
                panels_.push_back({panel, position - 1});
                panel.clear();
                position = 11;
            }
            e->column_start = position;
            position += e->width + Output.settings.GAP;
            e->column_end = position;
            panel.push_back(e);
        }
        panels_.push_back({panel, std::min(position, PageImageColumns)});
        for (std::size_t p = 0; p < panels_.size() && CommandStatus == 1; ++p) {
            if (BreakFlag.load() != 0) return;
            // Lets PeriodLoop tell the last page of the whole command from the last page of a
            // panel that others follow.
            last_panel_ = p + 1 == panels_.size();
            PrintPanel(panels_[p]);
        }
    }

  private:
    struct panel_type {
        std::vector<print_element_type*> elements;
        int width = 0;
    };

    // Fits and writes the parts that stay the same on each page of the panel, then hands the rest
    // of the page to PeriodLoop. The line counts worked out here fix first_data_ and limit_, so
    // they must be complete before the loop starts.
    void PrintPanel(const panel_type& panel) {
        const int width = std::clamp(panel.width, 1, PageImageColumns);
        const bool grid = Output.settings.GRID;
        const bool annual = Settings.session.frequency_kind == FreqANNUAL;
        bool any_subhead = false;
        for (const print_element_type* e : panel.elements)
            any_subhead = any_subhead || !e->subhead.empty();
        // The heading, subheads, captions and footing share what the page leaves once its
        // fixed lines and one data line are counted; the tallest gives way first.
        std::vector<int> heights = {image_.PutText(c_.heading, 0, 1, width, true, false),
                                    SubheadHeight(panel), CaptionHeight(panel),
                                    image_.PutText(c_.footing, 0, 1, width, true, false)};
        // Counts the top rule's line, the line under the captions, the spare line of an annual
        // table and the rule under the subheads.
        const int fixed = 2 + (annual ? 1 : 0) + (grid && any_subhead ? 1 : 0);
        // A depth of 22 in an annual table without grid or merging leaves 22 - 2 - 3 - 1 = 16
        // lines for the four texts.
        FitBlocks(heights, c_.depth - 2 - (c_.merge_mode ? 1 : 0) - fixed - 1);
        footing_lines_ = heights[3];
        image_.Clear(1, c_.depth, 1, PageImageColumns);
        int line = 1;
        line += image_.PutText(c_.heading, line, 1, width, true, false, heights[0]);
        // The line is set aside now, but its rule is drawn by FinishPage, together with the rest
        // of the frame.
        top_rule_ = line++;
        if (any_subhead) {
            WriteSubheads(panel, line, heights[1]);
            line += heights[1];
            if (grid) image_.Rule(line++, 1, width);
        }
        for (const print_element_type* e : panel.elements)
            image_.PutText(e->caption, line, e->column_start, e->column_start + e->width - 1, true,
                           false, heights[2]);
        line += heights[2];
        if (grid) image_.Rule(line, 1, width);
        // The line under the captions is used up even without a grid, as the count in fixed
        // assumes.
        ++line;
        if (annual) ++line;
        first_data_ = line;
        // The first line that no longer takes data; the footing, the line before it and one more
        // for merging stay free below.
        limit_ = c_.depth - footing_lines_ - 1 - (c_.merge_mode ? 1 : 0);
        page_written_ = false;
        PeriodLoop(panel, width);
    }

    int SubheadHeight(const panel_type& panel) {
        int most = 0;
        ForEachGroup(panel, [&](const print_element_type& first, const print_element_type& last) {
            most = std::max(
                most, image_.PutText(first.subhead, 0, first.column_start + Output.settings.GAP,
                                     last.column_end - 3, true, false));
        });
        return most;
    }

    int CaptionHeight(const panel_type& panel) {
        int most = 0;
        for (const print_element_type* e : panel.elements)
            most = std::max(most, image_.PutText(e->caption, 0, e->column_start,
                                                 e->column_start + e->width - 1, true, false));
        return most;
    }

    // Calls the action with the first and last element of each group: an element with a subhead
    // and those after it without one. Subheads A, none, B give the groups 1 to 2 and 3 to 3.
    // Elements before the first subhead belong to no group, and a group does not continue into the
    // next panel.
    template <class Action>
    void ForEachGroup(const panel_type& panel, Action action) {
        const auto& es = panel.elements;
        for (std::size_t i = 0; i < es.size(); ++i) {
            if (es[i]->subhead.empty()) continue;
            std::size_t j = i;
            while (j + 1 < es.size() && es[j + 1]->subhead.empty())
                ++j;
            action(*es[i], *es[j]);
        }
    }

    void WriteSubheads(const panel_type& panel, int line, int most) {
        ForEachGroup(panel, [&](const print_element_type& first, const print_element_type& last) {
            // The field must be the one SubheadHeight measured, or the text could break into a
            // different number of lines than was planned.
            image_.PutText(first.subhead, line, first.column_start + Output.settings.GAP,
                           last.column_end - 3, true, false, most);
        });
    }

    void PeriodLoop(const panel_type& panel, int width) {
        const bool annual = Settings.session.frequency_kind == FreqANNUAL;
        int line = first_data_;
        bool year_due = true;
        bool open = false;
        for (std::int32_t t = c_.first; t <= c_.last; ++t) {
            if (BreakFlag.load() != 0 || CommandStatus != 1) return;
            period_date_type date;
            PeriodToDate(t, true, date);
            period_date_type next = date;
            std::int32_t next_period = t;
            bool new_unit = false;
            // Works on copies, so date still describes period t when its label is written further
            // down.
            NextPeriodDate(next, next_period, new_unit);
            // The floor of 1 keeps the sums below meaningful for a frequency that reports no
            // periods per year.
            const int ppy = std::max<int>(Dates.periods_per_year, 1);
            if (!annual && year_due) {
                image_.PutDigits(1900 + date.year, line, c_.label_column, 4);
                // The year is written either way, but its line is kept only if a printed period
                // can still fall in it. With 4 periods a year and a horizon start of 100, a year
                // starting at 97 is written over by the next one, and one starting at 101 stays.
                if (t + ppy - 1 > c_.horizon_start) {
                    ++line;
                    open = true;
                }
            }
            year_due = next.year != date.year;
            if (t > c_.horizon_start) {
                image_.PutPeriodLabel(date, line, 3, 4);
                for (const print_element_type* e : panel.elements) {
                    double v = NA;
                    if (SessionValue(*e, t, v))
                        image_.PutValue(line, e->column_start, e->width, e->places, v,
                                        MissingText());
                }
                ++line;
                open = true;
            }
            const std::int32_t next_key = SessionKey(t + 1);
            bool extra = false;
            for (print_element_type* e : panel.elements) {
                double v = NA;
                // The value is taken before the horizon is tested, so the cursor also moves
                // through periods that are not printed. With the order turned round, old values
                // would pile up at the first printed period.
                if (TakeOwnValue(*e, next_key, v) && t > c_.horizon_start) {
                    image_.PutValue(line, e->column_start, e->width, e->places, v, MissingText());
                    extra = true;
                }
                // No horizon test here: the second series is printed for the whole range, also
                // where the session periods themselves are left out.
                if (TakeSecondValue(*e, next_key, v)) {
                    image_.PutValue(line, e->column_start, e->width, e->places, v, MissingText());
                    extra = true;
                }
            }
            // The extra values of all elements share one line, so it is counted once, after the
            // loop.
            if (extra) {
                // Before the horizon there is no period line above to date the value, so weekly
                // and daily tables label the extra line itself.
                if (WeeklyOrDaily() && t + 1 <= c_.horizon_start)
                    image_.PutPeriodLabel(date, line, 3, 4);
                ++line;
                open = true;
            }
            const bool more = t < c_.last;
            if (line >= limit_ || (more && new_unit && line + ppy + 1 >= limit_)) {
                if (open) FinishPage(panel, width, line, more || !last_panel_);
                line = first_data_;
                open = false;
                // The new page begins with its year again, even in the middle of one.
                year_due = true;
            }
        }
        if (open || line > first_data_) {
            FinishPage(panel, width, line, !last_panel_);
        } else if (!page_written_) {
            // No period after the horizon start: the panel still shows its headings. A year
            // written but not kept is taken off first.
            image_.Clear(first_data_, c_.depth, 1, PageImageColumns);
            FinishPage(panel, width, first_data_, !last_panel_);
        }
    }

    void FinishPage(const panel_type& panel, int width, int line, bool more) {
        // Extra lines can carry the count past the page, so the closing rule is held within its
        // depth.
        line = std::min(line, c_.depth);
        if (Output.settings.GRID) {
            image_.Rule(top_rule_, 1, width);
            image_.Rule(line, 1, width);
            // Column 10 divides the labels from the values; the other two bars are the outer
            // frame.
            for (int column : {1, 10, width})
                image_.Bar(column, top_rule_ + 1, line - 1);
            for (const print_element_type* e : panel.elements)
                if (!e->subhead.empty()) image_.Bar(e->column_start - 1, top_rule_ + 1, line - 1);
        }
        // The footing is cut to the lines really left under the data, which can be fewer than
        // planned.
        const int used = image_.PutText(c_.footing, line + 1, 1, width, true, false,
                                        std::min(footing_lines_, c_.depth - line));
        WritePageImage(image_, line + used, width, more);
        page_written_ = true;
        // Only the data area is wiped. The heading, subheads and captions above it stay in the
        // image for the panel's next page.
        image_.Clear(first_data_, c_.depth, 1, PageImageColumns);
    }

    print_command_type& c_;
    page_image& image_;
    std::vector<panel_type> panels_;
    bool last_panel_ = false;
    int top_rule_ = 1;
    int first_data_ = 1;
    // Data stops before this line; set once for each panel from the page depth and the footing.
    int limit_ = 1;
    int footing_lines_ = 0;
    bool page_written_ = false;  // a page of the current panel went out
};

// ---- ROWS -------------------------------------------------------------------------------

class rows_layout {
  public:
    rows_layout(print_command_type& c, page_image& image) : c_(c), image_(image) {}

    // Works out the line positions shared by all pages, plans which element blocks go on which
    // page and prints the pages. Planning comes first because each page must know whether another
    // follows.
    void Run() {
        const bool grid = Output.settings.GRID;
        const bool annual = Settings.session.frequency_kind == FreqANNUAL;
        const int width = std::clamp(Output.settings.WIDTH, 1, PageImageColumns);
        std::vector<int> heights = {
            image_.PutText(c_.heading, 0, 1, PageImageColumns, true, false),
            annual ? 0 : image_.PutText(c_.convhead, 0, 1, width, true, false),
            image_.PutText(c_.footing, 0, 1, PageImageColumns, true, false)};
        // Fixed lines: the year line (and its rule), the label line, its rule, the blank
        // line, one element line and the line before the footing.
        const int fixed = 1 + (grid ? 1 : 0) + (annual ? 0 : 1) + (grid ? 1 : 0) + 1 + 1 + 1;
        // With a grid and a session that is not annual the fixed lines come to 7, so a depth of 22
        // leaves 15 for heading, conversion heading and footing.
        FitBlocks(heights, c_.depth - fixed);
        heading_lines_ = heights[0];
        convhead_lines_ = heights[1];
        footing_lines_ = heights[2];
        year_line_ = heading_lines_ + 1 + (grid ? 1 : 0);
        label_line_ = annual ? year_line_ : year_line_ + std::max(convhead_lines_, 1);
        blocks_start_ = label_line_ + (grid ? 1 : 0) + 2;
        PlanPages();
        for (std::size_t p = 0; p < pages_.size() && CommandStatus == 1; ++p) {
            if (BreakFlag.load() != 0) return;
            PrintPage(pages_[p], p + 1 < pages_.size());
        }
    }

  private:
    // The place of one element on its page, in absolute image lines. Values go on the first
    // caption line, so a block has at least one caption line even without a caption.
    struct block_type {
        print_element_type* element = nullptr;
        int subhead_line = 0;
        int subhead_lines = 0;
        int value_line = 0;  // the first caption line
        int caption_lines = 0;
        int end = 0;  // the block's last line
    };
    struct page_type {
        std::vector<block_type> blocks;
    };

    void PlanPages() {
        const std::vector<print_element_type*> shown = ShownElements(c_);
        const int bottom = c_.depth - footing_lines_ - 2;  // the last line a block may use
        page_type page;
        int line = blocks_start_;
        for (print_element_type* e : shown) {
            block_type b;
            b.element = e;
            const bool first_on_page = page.blocks.empty();
            std::vector<int> heights = {
                image_.PutText(e->subhead, 0, c_.label_column, c_.label_margin, false, false),
                std::max(1, image_.PutText(e->caption, 0, c_.label_column + 2, c_.label_margin,
                                           false, false))};
            const int blank = e->subhead.empty() ? 0 : 1;
            // A block that fills a page of its own is cut to it, keeping its value line.
            heights[1] -= 1;
            // One caption line is held back from the cut. In a room of 10, a subhead of 4 and a
            // caption of 12 count as 4 and 11; the caption goes down to 6 and gets its line back,
            // ending at 7.
            FitBlocks(heights, bottom - blocks_start_);
            heights[1] += 1;
            // The blank line before a subhead is left out at the top of a page, where no block
            // stands above it.
            int start = line + (first_on_page ? 0 : blank);
            if (!first_on_page &&
                start + heights[0] + heights[1] - 1 + footing_lines_ >= c_.depth - 1) {
                pages_.push_back(page);
                page.blocks.clear();
                start = blocks_start_;
            }
            b.subhead_line = start;
            b.subhead_lines = heights[0];
            b.value_line = start + heights[0];
            b.caption_lines = heights[1];
            b.end = b.value_line + heights[1] - 1;
            page.blocks.push_back(b);
            line = b.end + 1;
        }
        // The page being filled is added only here; without this the last blocks would not be
        // printed.
        pages_.push_back(page);
    }

    // Writes the labels once, for all the panels of the page, and leaves the year, period and
    // value columns to PeriodColumns.
    void PrintPage(page_type& page, bool more_pages) {
        image_.Clear(1, PageImageLines, 1, PageImageColumns);
        const bool dots = Output.settings.DOTS;
        for (const block_type& b : page.blocks) {
            image_.PutText(b.element->subhead, b.subhead_line, c_.label_column, c_.label_margin,
                           false, dots, b.subhead_lines);
            image_.PutText(b.element->caption, b.value_line, c_.label_column + 2, c_.label_margin,
                           false, dots, b.caption_lines);
        }
        last_block_line_ = page.blocks.empty() ? blocks_start_ : page.blocks.back().end;
        footing_line_ = last_block_line_ + 2;
        // Zero makes the first panel draw the heading and footing, and it later shows
        // PeriodColumns whether a panel was written at all.
        widest_ = 0;
        more_pages_ = more_pages;
        PeriodColumns(page);
    }

    // Values are put a gap to the left of this position, so the first value field starts two
    // columns after the label margin.
    int FirstPosition() const { return c_.label_margin + Output.settings.GAP + 2; }

    // Walks the session periods across the page and starts a new panel when the line is full.
    // Values of other frequencies get columns of their own between the periods, and SecondColumns
    // may add more at the end.
    void PeriodColumns(page_type& page) {
        const int width = std::clamp(Output.settings.WIDTH, 1, PageImageColumns);
        const int step = width + Output.settings.GAP;
        // With a line of 79, a width of 10, a gap of 2 and a first position of 26, the columns
        // start at 26, 38, 50 and 62; the next, 74, is above 67 and closes the panel.
        const int turn = c_.line_width - width - Output.settings.GAP;
        // Fresh cursors for the page: each page walks all periods again.
        for (block_type& b : page.blocks)
            ResetCursors(*b.element);
        int position = FirstPosition();
        int columns = 0;
        year_start_ = position;
        span_year_ = -1;
        // Each filled column must pass through here, as this is the only place in the period walk
        // that turns to a new panel.
        auto end_column = [&](bool more) {
            position += step;
            ++columns;
            if (position > turn) {
                FinishPanel(page, position, more);
                position = FirstPosition();
                columns = 0;
                // The year stays open across the turn and only its start moves, so it is written
                // again over its remaining columns in the next panel.
                year_start_ = position;
            }
        };
        for (std::int32_t t = c_.first; t <= c_.last; ++t) {
            if (BreakFlag.load() != 0 || CommandStatus != 1) return;
            period_date_type date;
            PeriodToDate(t, true, date);
            const bool more = t < c_.last;
            if (t > c_.horizon_start) {
                // A year is written when its span closes, because only then is the width known
                // over which it is centred.
                if (date.year != span_year_) {
                    WriteYear(position);
                    year_start_ = position;
                    span_year_ = date.year;
                }
                image_.PutPeriodLabel(date, label_line_, position, width);
                for (block_type& b : page.blocks) {
                    double v = NA;
                    if (SessionValue(*b.element, t, v))
                        image_.PutValue(b.value_line, position - Output.settings.GAP,
                                        b.element->width, b.element->places, v, MissingText());
                }
                right_ = position + width - 1;
                // A second pass still to come means more output, even after the last period.
                end_column(more || SecondPass());
            }
            const std::int32_t next_key = SessionKey(t + 1);
            bool extra = false;
            for (block_type& b : page.blocks) {
                double v = NA;
                if (TakeOwnValue(*b.element, next_key, v) && t > c_.horizon_start) {
                    image_.PutValue(b.value_line, position - Output.settings.GAP, b.element->width,
                                    b.element->places, v, MissingText());
                    extra = true;
                }
                // INTERLACE is tested first so that the cursor stays put otherwise; SecondColumns
                // then prints these values by period, without cursors.
                if (c_.settings.INTERLACE && TakeSecondValue(*b.element, next_key, v)) {
                    image_.PutValue(b.value_line, position - Output.settings.GAP, b.element->width,
                                    b.element->places, v, MissingText());
                    extra = true;
                }
            }
            if (extra) {
                // An extra column normally carries the conversion heading. Weekly and daily tables
                // show the date instead before the horizon, where no period column stands beside
                // it.
                if (t > c_.horizon_start || !WeeklyOrDaily())
                    image_.PutText(c_.convhead, year_line_ + 1, position, position + width - 1,
                                   true, false, std::max(convhead_lines_, 1));
                else
                    image_.PutPeriodLabel(date, label_line_, position, width);
                right_ = position + width - 1;
                end_column(more || SecondPass());
            }
        }
        WriteYear(position);
        // With the span closed, FinishPanel writes no year over the columns of the second series.
        span_year_ = -1;
        if (SecondPass())
            SecondColumns(page, position, columns);
        else if (columns > 0)
            FinishPanel(page, position, false);
        if (widest_ == 0) {
            // No period after the horizon start: the page still shows its headings and
            // element blocks, as wide as the label margin.
            right_ = c_.label_margin;
            FinishPanel(page, position, false);
        }
    }

    bool SecondPass() const {
        // All three conditions are needed: values to merge, not already interlaced, and a
        // frequency to walk.
        return c_.merge_mode && !c_.settings.INTERLACE && c_.second_frequency != 0;
    }

    // The second series after all periods, at the first second-series frequency.
    void SecondColumns(page_type& page, int position, int columns) {
        // Goes on in the panel the periods left open: position and columns come from there, so a
        // partly filled panel is completed and not started afresh.
        const int width = std::clamp(Output.settings.WIDTH, 1, PageImageColumns);
        const int step = width + Output.settings.GAP;
        const int turn = c_.line_width - width - Output.settings.GAP;
        std::int32_t first = 0;
        std::int32_t last = 0;
        period_date_type date;
        PeriodToDate(c_.first, true, date);
        // The walk covers the whole printed range in the second frequency, from the start of the
        // first session period to the end of the last.
        DateToPeriodAt(date, true, c_.second_frequency, first);
        PeriodToDate(c_.last, false, date);
        DateToPeriodAt(date, false, c_.second_frequency, last);
        for (std::int32_t t = first; t <= last; ++t) {
            if (BreakFlag.load() != 0 || CommandStatus != 1) return;
            PeriodToDateAt(t, c_.second_frequency, true, date);
            // A shifted year is labelled by the calendar year before when SHOWEND is off: 1995
            // shows as 1994. Only the label changes, as the values are read by t.
            if (c_.settings.SHIFT && !c_.settings.SHOWEND) {
                date.year -= 1;
                date.notation_year -= 1;
            }
            image_.PutPeriodLabel(date, label_line_, position, width);
            for (block_type& b : page.blocks) {
                const print_element_type& e = *b.element;
                // Elements of another second frequency are skipped, because t counts periods of
                // the command's second frequency only.
                if (!e.second_usable || e.second_frequency != c_.second_frequency ||
                    t < e.second_first || t > e.second_last)
                    continue;
                image_.PutValue(b.value_line, position - Output.settings.GAP, e.width, e.places,
                                SecondValueAt(e, t), MissingText());
            }
            right_ = position + width - 1;
            position += step;
            ++columns;
            if (position > turn) {
                FinishPanel(page, position, t < last);
                position = FirstPosition();
                columns = 0;
            }
        }
        if (columns > 0) FinishPanel(page, position, false);
    }

    // Sets the cursors back to where PrepareElements put them. It belongs at the start of a page
    // and not of a panel, since the panels of a page continue one walk.
    void ResetCursors(print_element_type& e) {
        if (e.usable && e.frequency != Settings.session.frequency_code) {
            e.next_period = FirstPeriodFrom(c_.first, e.frequency, e.first);
            e.next_key = e.next_period <= e.last ? DateKey(e.next_period, e.frequency) : NoKey;
        }
        if (e.second_usable) {
            e.second_next_period = FirstPeriodFrom(c_.first, e.second_frequency, e.second_first);
            e.second_next_key = e.second_next_period <= e.second_last
                                    ? SecondKey(e.second_next_period, e.second_frequency)
                                    : NoKey;
        }
    }

    // The year of the open span of columns, from its first column to the one before r.
    void WriteYear(int r) {
        // Annual sessions show the year as the period label, so no span is written for them; a
        // span of no width is skipped too.
        if (Settings.session.frequency_kind == FreqANNUAL || span_year_ < 0 || r <= year_start_)
            return;
        const int s = year_start_;
        // For a span from 26 up to 74 this gives 26 + 26 - 1 = 51, so the digits fill columns 48
        // to 51, about the middle.
        const int end = s + (r - s + 4) / 2 - 1;
        image_.PutDigits(1900 + span_year_, year_line_, end - 3, 4);
    }

    void FinishPanel(page_type& page, int position, bool more) {
        WriteYear(position);
        const bool grid = Output.settings.GRID;
        const int last = std::clamp(right_, 1, PageImageColumns);
        // Heading and footing are centred again only when a panel is wider than those before it on
        // the page. A narrower last panel keeps the earlier width and frame.
        if (last > widest_) {
            widest_ = last;
            image_.PutText(c_.heading, 1, 1, last, true, false, heading_lines_);
            image_.PutText(c_.footing, footing_line_, 1, last, true, false, footing_lines_);
            if (grid) {
                image_.Rule(heading_lines_ + 1, 1, last);
                image_.Rule(footing_line_ - 1, 1, last);
            }
        }
        // The bars and the label rule are drawn for each panel, because the clearing at the end
        // removes their parts to the right of the labels.
        if (grid) {
            image_.Bar(1, heading_lines_ + 2, footing_line_ - 2);
            image_.Bar(widest_, heading_lines_ + 2, footing_line_ - 2);
            image_.Rule(label_line_ + 1, 2, widest_ - 1);
            // Starts at the second block: the rule goes on the blank line PlanPages left before a
            // subhead, and the first block has none.
            for (std::size_t i = 1; i < page.blocks.size(); ++i)
                if (!page.blocks[i].element->subhead.empty())
                    image_.Rule(page.blocks[i].subhead_line - 1, 2, widest_ - 1);
            image_.Bar(c_.label_margin + 1, heading_lines_ + 2, footing_line_ - 2);
        }
        WritePageImage(image_, footing_line_ + std::max(footing_lines_, 1) - 1, widest_,
                       more || more_pages_);
        // Only the area right of the label margin is wiped, so the subheads and captions stay in
        // place for the page's next panel.
        image_.Clear(year_line_, last_block_line_, c_.label_margin + 1, PageImageColumns);
    }

    print_command_type& c_;
    page_image& image_;
    std::vector<page_type> pages_;
    int heading_lines_ = 0;
    int convhead_lines_ = 0;
    int footing_lines_ = 0;
    int year_line_ = 1;
    int label_line_ = 1;
    int blocks_start_ = 1;
    int last_block_line_ = 1;
    int footing_line_ = 1;
    // The width of the widest panel so far on this page; 0 means that none has been written.
    int widest_ = 0;
    int right_ = 1;
    int year_start_ = 1;
    int span_year_ = -1;
    bool more_pages_ = false;
};

void ReleaseElements(print_command_type& c) {
    // Slot 0 means that the element was never evaluated, which lets this run after a return at any
    // stage.
    for (print_element_type& e : c.elements)
        if (e.slot != 0) ReleaseExprSeries(e.expression, e.slot);
}

}  // namespace

void RunPrintOne() {
    // The options given with this command change PrintOptions; the guard puts the earlier settings
    // back on each way out.
    const scoped_restore<print_options_type> restore(PrintOptions);
    std::unique_ptr<page_image> image;
    try {
        // The image is made before the command is read, so a lack of memory is reported as a
        // command error with nothing else to undo.
        image = std::make_unique<page_image>();
    } catch (const std::bad_alloc&) {
        ReportCommandError("IMAGEMEM");
        return;
    }
    print_command_type command;
    // Declared after command and therefore destroyed before it, so the elements still exist when
    // their slots are released, also on the early returns below.
    struct release_elements {
        print_command_type& command;
        ~release_elements() { ReleaseElements(command); }
    } release{command};
    if (!ReadPrintCommand(command)) return;
    PrepareElements(command);
    if (CommandStatus != 1) return;
    if (command.settings.FORMAT == PrintROWS) {
        rows_layout layout(command, *image);
        layout.Run();
    } else {
        columns_layout layout(command, *image);
        layout.Run();
    }
}

}  // namespace quorin
