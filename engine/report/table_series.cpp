// Series cells of the loaded table. For each pair of a formula-side group and a date-side
// group, the date-side texts become date specifications; for each table frequency they use,
// the session frequency and period are set to the dated entries, the formula-side
// expressions are evaluated in batches of at most ten (each batch's pool series, code and
// targets given back before the next), and every cell takes its value, converted to the
// table's frequency where the entry's method allows. Headings write dates into the grid.
#include "report/table_series.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/texts.h"
#include "report/table_format.h"
#include "report/table_formulas.h"
#include "report/table_model.h"
#include "report/table_options.h"
#include "report/table_reader.h"

namespace quorin {

namespace {

constexpr int BatchLimit = 10;
// Marks a specification with no date. It must never index FrequencyWordCodes; only a SpecDate
// entry carries a real kind.
constexpr std::uint8_t NoFrequency = 255;

// Goes through unsigned char because toupper is undefined for negative char values.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// ---- date specifications

enum SpecKind : std::uint8_t {
    SpecNone,
    SpecDate,
    SpecLatest,
    SpecPer2,
    SpecToday,
    SpecLabel,
    SpecSource,
    SpecName,
    SpecDateText,
};

// What one date-side text asks for. The date and the offset stay apart because the offset counts
// periods of the dated frequency, so it can be added only once the date has become a period
// number.
struct date_spec {
    SpecKind kind = SpecNone;
    std::uint8_t frequency = NoFrequency;  // kind of a dated entry
    period_date_type date;                 // first day of the dated period
    std::int32_t offset = 0;               // periods from date ('+' and '-')
    // Filled by ComputePair at the start of a pass, without the offset; FillCells and StoreEntry
    // read period + offset.
    std::int32_t period = 0;               // date's period at the pass's frequency
    std::int32_t back = 0;                 // $PER2: observations back from the last
    int style = 1;                         // $DATE
};

// The code of a frequency kind: the session's own, or the one its word gives under the
// CALENDAR settings (week end, live days, moon date, first bimonthly period).
std::int32_t FrequencyCodeOf(std::uint8_t kind) {
    // The session's code is taken as it stands, because a rebuilt one would follow the CALENDAR
    // settings and could name another week end or another set of live days.
    if (kind == Settings.session.frequency_kind) return Settings.session.frequency_code;
    const calendar_settings_type& calendar = Dates.calendar;
    switch (kind) {
        case FreqWEEKLY:
        case FreqDAILY: {
            // Adds one bit for each day, index 0 being 64 and index 6 being 1. A WEEKEND of 1
            // gives 400 + 32 = 432; live days at indexes 1 to 5 give 400 + 62 = 462.
            std::int32_t code = 400;
            for (int i = 0; i < 7; ++i) {
                const bool live =
                    kind == FreqDAILY ? calendar.LIVEDAYS[i] != 0 : i == calendar.WEEKEND % 7;
                if (live) code += 1 << (6 - i);
            }
            return code;
        }
        case FreqLUNAR: {
            std::int32_t day_number = 0;
            std::uint8_t weekday = 0;
            DateToDayNumber(calendar.MOONDATE, day_number, weekday);
            // The second remainder keeps the phase in 0..27 when the day number is negative: -1
            // gives 27 and so code 927.
            return 900 + ((day_number % 28) + 28) % 28;
        }
        case FreqBIMONTHLY:
            // Gives 701 when MONTHEND is 1 and 700 otherwise.
            return 702 - (calendar.MONTHEND == 1 ? 1 : 2);
        default:
            return FrequencyWordCodes[kind];
    }
}

// Finds the kind of a code by the cheapest way that answers: the session, then the table of plain
// codes. A code that carries calendar details, such as a particular week end, may match neither
// and is resolved by making it the session's frequency for a moment.
std::uint8_t KindOfCode(std::int32_t code) {
    if (code == Settings.session.frequency_code) return Settings.session.frequency_kind;
    for (std::uint8_t k = 0; k < FrequencyKinds; ++k)
        if (FrequencyWordCodes[k] == code) return k;
    // Both the frequency state and the whole session are saved, and the session is put back last,
    // so its period bounds also end as they were.
    frequency_state_type saved;
    SaveFrequency(saved);
    const session_type session = Settings.session;
    SetFrequency(code);
    const std::uint8_t kind = Settings.session.frequency_kind;
    RestoreFrequency(saved);
    Settings.session = session;
    return kind;
}

// The first day of period n of a dated text at its frequency.
bool DateOfText(std::string_view text, date_spec& spec) {
    std::vector<std::int32_t> numbers;
    char letter = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            std::int32_t n = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // Further digits are consumed but not added once n reaches 100000, so a long run
                // cannot overflow.
                if (n < 100000) n = n * 10 + (text[i] - '0');
                ++i;
            }
            numbers.push_back(n);
            continue;
        }
        // Only the first character after the first number counts; anything before that number or
        // after this character is passed over.
        if (numbers.size() == 1 && letter == 0) letter = text[i];
        ++i;
    }
    if (numbers.empty()) return false;
    // Years are kept as years since 1900, so "1985" and "85" both become 85. The range check that
    // follows also makes the later casts to 16 bits lossless.
    std::int32_t year = numbers[0] > 1900 ? numbers[0] - 1900 : numbers[0];
    if (year < FirstValidYear || year > LastValidYear) return false;
    // A single number is a year at annual frequency, whatever letter follows it.
    std::uint8_t kind = FreqANNUAL;
    if (numbers.size() > 1) {
        // A colon means the session's frequency, so this text must be read while the session still
        // has its own frequency and not that of a pass.
        if (letter == ':') {
            kind = Settings.session.frequency_kind;
        } else if (!FrequencyOfLetter(letter, kind)) {
            return false;
        }
    }
    const std::int32_t n = numbers.size() > 1 ? numbers[1] : 1;
    std::int32_t month = 1, day = 1;
    switch (kind) {
        case FreqANNUAL:
            break;
        case FreqSEMIANNUAL:
            month = 6 * n - 5;
            break;
        case FreqQUARTERLY:
            month = 3 * n - 2;
            break;
        case FreqBIMONTHLY:
            month = 2 * n - 1;
            break;
        case FreqMONTHLY:
            month = n;
            break;
        // Three periods to a month, starting on days 1, 11 and 21. Period 5 gives month 4 / 3 + 1
        // = 2 and day 1 * 10 + 1 = 11, so 11 February.
        case FreqTENDAY:
            month = (n - 1) / 3 + 1;
            day = ((n - 1) % 3) * 10 + 1;
            break;
        case FreqLUNAR:
        case FreqWEEKLY:
        case FreqDAILY:
            // A day of the calendar: year, month, day; the period is the one holding it.
            month = n;
            // Without a third number the first day of the month stands for the date.
            day = numbers.size() > 2 ? numbers[2] : 1;
            break;
        default:
            return false;
    }
    // Rejects period numbers the year does not have: quarter 5 gives month 13 and quarter 0 gives
    // month -2. The month is tested first because DaysInMonth is asked about it next.
    if (month < 1 || month > 12) return false;
    if (day < 1 ||
        day > DaysInMonth(static_cast<std::int16_t>(year), static_cast<std::int16_t>(month)))
        return false;
    spec.kind = SpecDate;
    spec.frequency = kind;
    spec.date = MakeDate(static_cast<std::int16_t>(year), static_cast<std::int16_t>(month),
                         static_cast<std::int16_t>(day));
    return true;
}

// The specifications of one group's date-side texts, in entry order.
std::vector<date_spec> DateSpecs(const std::vector<const std::string*>& texts,
                                 std::uint8_t table_kind) {
    // Sized once and never grown, because the three pointers below point into it.
    std::vector<date_spec> specs(texts.size());
    const date_spec* first_date = nullptr;
    const date_spec* previous = nullptr;  // the previous entry that stands for a date
    const date_spec* before = nullptr;    // the entry just before
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string& raw = *texts[k];
        date_spec& spec = specs[k];
        // A blank or marked entry breaks a run of "$PER2" steps but not the chain of dates:
        // previous keeps its value, so a later "+" still continues from the last dated entry.
        if (raw.empty() || raw[0] == ' ' || raw[0] == '*' || raw[0] == '!' || raw[0] == '=') {
            before = nullptr;
            continue;
        }
        std::string text;
        for (const char c : raw)
            if (c != ' ') text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto dot = text.find('.');
        // Everything from the first dot on is cut from the code; the letter after the dot is
        // looked at only for the frequency test below.
        std::string code = text.substr(0, dot);
        if (dot != std::string::npos && dot + 1 < text.size()) {
            std::uint8_t wanted = 0;
            // A code tied to another frequency by its letter stays SpecNone for this pass. The
            // skip also leaves before as it was, so a later "-" looks past this entry.
            if (FrequencyOfLetter(text[dot + 1], wanted) && wanted != table_kind &&
                (code[0] == '$' || code == "LAT" || code == "LATEST" || code == "T" ||
                 code == "TODAY"))
                continue;
        }
        // "$D1" to "$D6" choose the date style; "$D" and "$DATE" alone mean style 1.
        if (code == "$D" || code == "$DATE" ||
            (code.size() == 3 && code.rfind("$D", 0) == 0 && code[2] >= '1' && code[2] <= '6')) {
            spec.kind = SpecDateText;
            spec.style = code.size() == 3 ? code[2] - '0' : 1;
        } else if (code == "$L" || code == "$LABEL") {
            spec.kind = SpecLabel;
        } else if (code == "$S" || code == "$SOURCE") {
            spec.kind = SpecSource;
        } else if (code == "$N" || code == "$NAME") {
            spec.kind = SpecName;
        } else if (code == "$LAT" || code == "$LATEST" || code == "LAT" || code == "LATEST") {
            spec.kind = SpecLatest;
        } else if (code == "$P" || code == "$PER2") {
            spec.kind = SpecPer2;
        } else if (code == "$T" || code == "$TODAY" || code == "T" || code == "TODAY") {
            spec.kind = SpecToday;
        } else if (code == "$") {
            // Repeats the last dated entry with its offset. Without an earlier date the entry
            // stays SpecNone.
            if (previous != nullptr) spec = *previous;
        } else if (code[0] == '+' || code[0] == '-') {
            // One sign gives the direction; with two or more the direction is the opposite of the
            // first sign, so "+-4" goes 4 back and "-+4" goes 4 forward.
            std::size_t signs = 0;
            while (signs < code.size() && (code[signs] == '+' || code[signs] == '-'))
                ++signs;
            bool plus = code[0] == '+';
            if (signs >= 2) plus = !plus;
            const bool counted = signs < code.size();
            const std::int32_t n = counted ? std::atoi(code.c_str() + signs) : 1;
            // Backward steps directly after a "$PER2" entry count observations, not dates. "$P",
            // "-", "-" give back 0, 1, 2, while "-3" sets back to 3 whatever stood before it.
            if (!plus && before != nullptr && before->kind == SpecPer2) {
                spec = *before;
                spec.back = counted ? n : before->back + 1;
            } else if (previous != nullptr) {
                // A counted step starts from the first dated entry, an uncounted one from the
                // entry before. "82Q1", "+", "+", "+8" therefore give the offsets 0, 1, 2 and 8.
                // Once previous is set, first_date is set too.
                const date_spec* base = counted && first_date != nullptr ? first_date : previous;
                spec = *base;
                spec.offset = base->offset + (plus ? n : -n);
            }
        } else if (!DateOfText(code, spec)) {
            spec.kind = SpecNone;
        }
        // Repeated and stepped entries pass here as well, so each becomes the base of the next
        // uncounted step.
        if (spec.kind == SpecDate) {
            if (first_date == nullptr) first_date = &spec;
            previous = &spec;
        }
        before = spec.kind == SpecNone ? nullptr : &spec;
    }
    return specs;
}

// ---- the series of one formula entry, copied out of the pool

struct entry_series {
    // Stays false for "#", for a text that does not compile, for operands that are not found and
    // for an empty result; dated cells then get the uncomputed value.
    bool evaluated = false;
    std::int32_t frequency = 0;
    std::int32_t first_data = 0;
    std::int32_t last_data = 0;
    std::int32_t first_held = 0;
    std::vector<double> values;  // first_held onwards
    std::string label;
    std::string source;
    std::string name;

    // Accepts any period: outside the data or the held values the answer is TableUN. The
    // subtraction is done in 64 bits so that distant periods cannot overflow it.
    double At(std::int32_t t) const {
        if (t < first_data || t > last_data) return TableUN;
        const std::int64_t i = std::int64_t{t} - first_held;
        if (i < 0 || i >= static_cast<std::int64_t>(values.size())) return TableUN;
        return values[static_cast<std::size_t>(i)];
    }
};

// Where one cell of a pair lives.
struct cell_place {
    int line;
    int column;
    int position;
    int width;
};

// Formula-side text of one entry: blanks outside quotes removed, a trailing "!" part cut; an
// assignment "name=expression" split.
struct formula_text {
    std::string name;  // the stored name of an assignment, or the whole text
    std::string expression;
    bool assignment = false;
};

// Removing blanks makes the compiled text independent of spacing. "GAP = A - B" gives the name
// "GAP" and the expression "A-B"; without "=" both fields hold the whole text.
formula_text ReadFormulaText(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    char quote = 0;
    // The blanks padding the text change no quote: they stay only inside an open one.
    const std::size_t end = raw.find_last_not_of(' ') + 1;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = raw[i];
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
        else if (c == quote)
            quote = 0;
        if (c != ' ' || quote != 0) text += c;
    }
    // The padding belongs to a quote that was never closed, so it is put back in full.
    if (quote != 0) text.append(raw.size() - end, ' ');
    // The last "!" cuts the text, unless it is the first character. Quotes are not considered
    // here.
    const auto bang = text.rfind('!');
    if (bang != std::string::npos && bang > 0) text.erase(bang);
    formula_text out;
    const auto equals = text.find('=');
    // A text that opens with "$" and a quote is never split, since its "=" may belong to the
    // quoted part.
    if (equals != std::string::npos && equals > 0 &&
        !(text[0] == '$' && text.size() > 1 && (text[1] == '"' || text[1] == '\''))) {
        out.name = text.substr(0, equals);
        out.expression = text.substr(equals + 1);
        out.assignment = true;
    } else {
        out.name = text;
        out.expression = text;
    }
    return out;
}

std::string ExpressionOf(const std::string& raw) {
    return ReadFormulaText(raw).expression;
}

// Answers only for code that is exactly one series node followed by the end node. A label and a
// source can be taken from one stored object only then; for a sum of two series there is no single
// owner.
const target_node* SingleTarget(expr_node_type* code) {
    if (code == nullptr || code->kind != ExprSeries) return nullptr;
    expr_node_type* next = NextExprNode(code);
    if (next == nullptr || next->kind != ExprEnd) return nullptr;
    return NodeAs<expr_series_node>(code).target;
}

// Evaluates the expressions of one batch into copies; the pool series, code and targets of
// the batch are given back before it returns.
void EvaluateBatch(const std::vector<std::pair<int, std::string>>& batch,
                   std::map<int, entry_series>& out) {
    target_save save;
    SaveTargets(save);
    // A null code marks an entry that is not to be evaluated, and the second loop relies on it.
    std::vector<expr_node_type*> codes(batch.size(), nullptr);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::string& text = batch[i].second;
        // Not compiled, but the second loop still creates its record, so its cells are filled as
        // uncomputed.
        if (text == "#") continue;
        text_type t = StringToText(text);
        CompileExpressionText(codes[i], t, 0, 0);
        if (CommandStatus != 1 || codes[i] == nullptr) {
            codes[i] = nullptr;
            CommandStatus = 1;
            continue;
        }
    }
    std::int32_t first = 0, last = 0;
    // One load over the union of the ranges serves the whole batch. The two bounds it returns are
    // not used afterwards.
    LoadCommandSeries(first, last, UnionRange);
    CommandStatus = 1;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // Creates the record before any test, so failed entries are also found by ComputePair,
        // which passes them to FillCells.
        entry_series& s = out[batch[i].first];
        // This is the expression, not the assigned name: a $NAME cell of "GAP=A-B" shows "A-B".
        s.name = batch[i].second;
        expr_node_type* code = codes[i];
        if (code == nullptr) continue;
        if (!SeriesOperandsFound(code)) {
            ReportMessage("CANTFIND");
            OutputString(batch[i].second);
            EndOutputLine();
            continue;
        }
        int slot = 0;
        std::int32_t frequency = 0;
        // The range evaluated is the PERIOD that pass_frequency has set for this pass.
        EvaluateToPool(code, slot, Settings.session.first_period, frequency,
                       Settings.session.last_period);
        const series_type* record = SeriesRecord(slot);
        if (CommandStatus == 1 && record != nullptr && record->first_data <= record->last_data) {
            s.evaluated = true;
            s.frequency = record->frequency;
            s.first_data = record->first_data;
            s.last_data = record->last_data;
            s.first_held = record->first_held;
            const std::int32_t count = record->last_held - record->first_held + 1;
            const double* values = record->values();
            // The value of period t lies at index t + offset - 1. With first_held 10 and offset -9
            // the copy starts at index 0.
            const std::int32_t base = record->first_held + record->offset - 1;
            // Stops at the end of the stored values. Indexes before their start are copied as NA
            // rather than skipped, which keeps values[0] at first_held.
            for (std::int32_t k = 0; k < count && base + k < record->value_count; ++k)
                s.values.push_back(base + k >= 0 ? values[base + k] : NA);
            if (const target_node* target = SingleTarget(code)) {
                std::int32_t f = 0, a = 0, b = 0;
                ReadObjectHeader(*target, s.label, s.source, true, true, true, f, a, b);
            }
        }
        // Cleared before the release, and the slot is released even after a failed evaluation, or
        // it would stay taken for the rest of the command.
        CommandStatus = 1;
        if (slot != 0) ReleaseExprSeries(code, slot);
    }
    RestoreTargets(save);
}

// Allows only conversions from a finer to a coarser frequency whose periods fit inside the
// table's. Bimonthly into quarterly is left out because March-April crosses the end of a quarter.
bool Convertible(std::uint8_t table, std::uint8_t series) {
    switch (table) {
        case FreqANNUAL:
            return series == FreqSEMIANNUAL || series == FreqQUARTERLY || series == FreqMONTHLY ||
                   series == FreqBIMONTHLY || series == FreqTENDAY;
        case FreqSEMIANNUAL:
            return series == FreqQUARTERLY || series == FreqMONTHLY || series == FreqBIMONTHLY ||
                   series == FreqTENDAY;
        case FreqQUARTERLY:
        case FreqBIMONTHLY:
            return series == FreqMONTHLY || series == FreqTENDAY;
        case FreqMONTHLY:
            return series == FreqTENDAY;
        default:
            return false;
    }
}

// The value of a table period (at table_code) of a series of another frequency.
double Aggregate(const entry_series& s, std::int32_t period, std::int32_t table_code, int method) {
    period_date_type first_day, last_day;
    PeriodToDateAt(period, table_code, true, first_day);
    PeriodToDateAt(period, table_code, false, last_day);
    std::int32_t a = 0, b = 0;
    DateToPeriodAt(first_day, true, s.frequency, a);
    DateToPeriodAt(last_day, false, s.frequency, b);
    // A table period the data covers only in part is undefined under every method, so a
    // half-finished year never shows as a low total.
    if (a < s.first_data || b > s.last_data) return TableUN;
    const std::int32_t d = b - a + 1;
    double sum = 0.0, lowest = 0.0, highest = 0.0, first = NA, last = NA;
    int missing = 0, present = 0;
    for (std::int32_t t = a; t <= b; ++t) {
        const double v = s.At(t);
        // Missing-value markers lie at NA and above, so one comparison catches them.
        if (v >= NA) {
            ++missing;
            continue;
        }
        // The first present value seeds both extremes, so their initial 0.0 never enters a
        // comparison.
        if (present == 0) {
            lowest = highest = first = v;
        }
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        last = v;
        sum += v;
        ++present;
    }
    // First, last, lowest and highest are answered before the TOLERATE test, so they accept any
    // number of missing values and give NA only when none is present.
    switch (method) {
        case 3:
            return first;
        case 4:
            return last;
        case 6:
            return present > 0 ? lowest : NA;
        case 7:
            return present > 0 ? highest : NA;
        default:
            break;
    }
    if (missing > Settings.TOLERATE || present == 0) return NA;
    // A sum that has grown into the range of the markers would be read as missing, so it is
    // reported as TableNC instead.
    if (sum >= NA) return TableNC;
    return method == 5 ? sum / d : sum;
}

// Writes the text at the left of the cell, cut or padded to the full width: "ABC" in a cell of
// width 8 becomes "ABC" and five blanks, which wipes what stood there. The width must not be
// negative, since it is turned into an unsigned size.
void WriteCellText(loaded_table& table, const cell_place& place, const std::string& text) {
    if (place.position < 1 || place.position > TableLineWidth) return;
    std::string piece = text.substr(0, static_cast<std::size_t>(place.width));
    piece.resize(static_cast<std::size_t>(place.width), ' ');
    // A cell that runs past the end of the line is cut there, so the replacement is as long as
    // what it replaces and the line keeps its length.
    const std::size_t room = static_cast<std::size_t>(TableLineWidth - place.position + 1);
    table.Line(place.line)
        .replace(place.position - 1, std::min(room, piece.size()), piece.substr(0, room));
}

// ---- headings

struct heading_item {
    char letter = 0;
    std::string literal;
    // A minimum: shorter text is padded on the left, longer text is not cut.
    int width = 0;
    int style = 1;   // P and T
    int offset = 0;  // units back
    // The item is blanked when it reads the same as for the dated entry shown before it.
    bool change_only = false;
    bool zero = false;
};

struct heading_picture {
    std::vector<heading_item> items;
    char alignment = 'R';
    char fill = ' ';
    // Set by "<": equal neighbouring texts are merged into one text across their columns, and
    // change_only is ignored.
    bool spans = false;
    std::string marks;   // the first two attribute marks: the ends of a centred span
    int span_first = 0;  // a stub's columns
    int span_last = 0;
};

constexpr std::array<const char*, 12> MonthTitles{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

// Frequency variants: the part before the first "@" and the part for the table's letter.
std::string FrequencyVariant(std::string text, std::uint8_t table_kind) {
    const auto at = text.find('@');
    if (at != std::string::npos) {
        std::string kept = text.substr(0, at);
        std::size_t i = at;
        while (i < text.size() && text[i] == '@') {
            std::uint8_t kind = 0;
            const bool mine =
                i + 1 < text.size() && FrequencyOfLetter(text[i + 1], kind) && kind == table_kind;
            std::size_t end = i + 2;
            char quote = 0;
            while (end < text.size() && !(quote == 0 && (text[end] == '/' || text[end] == '@'))) {
                if (quote == 0 && (text[end] == '"' || text[end] == '\''))
                    quote = text[end];
                else if (text[end] == quote)
                    quote = 0;
                ++end;
            }
            // The two min calls keep substr inside the text when an "@" is its last character.
            if (mine) kept += text.substr(std::min(i + 2, text.size()), end - std::min(i + 2, end));
            i = end < text.size() && text[end] == '/' ? end + 1 : end;
            while (i < text.size() && text[i] != '@')
                ++i;
        }
        text = kept;
    }
    return text;
}

// The picture and the stub of a heading text (after its "$"): a second "$" outside quotes
// ends the picture.
std::pair<std::string, std::string> SplitStub(const std::string& text) {
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (quote == 0 && (text[i] == '"' || text[i] == '\''))
            quote = text[i];
        else if (text[i] == quote)
            quote = 0;
        else if (quote == 0 && text[i] == '$')
            return {text.substr(0, i), text.substr(i + 1)};
    }
    return {text, std::string()};
}

// Expects i on the character before the digits and leaves it on the last digit read, so the
// caller's loop goes on with the next character. It returns 0 with i unmoved if no digit follows,
// and stops after four significant digits.
int ReadNumberAt(const std::string& text, std::size_t& i) {
    int n = 0;
    while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) && n < 1000)
        n = n * 10 + (text[++i] - '0');
    return n;
}

// A picture; in a stub "C" and a column number (and ".." and a second) chooses its span.
heading_picture ReadPicture(const std::string& text, bool stub) {
    heading_picture p;
    bool bracket = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (c == '"' || c == '\'') {
            const auto close = text.find(text[i], i + 1);
            heading_item item;
            item.literal =
                text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            p.items.push_back(item);
            // An unclosed quote takes the rest of the picture as its literal.
            if (close == std::string::npos) break;
            i = close;
        } else if (c == ',') {
            heading_item item;
            item.literal = " ";
            p.items.push_back(item);
        } else if (std::string_view("DMHNQISYPTX").find(c) != std::string_view::npos) {
            // Letter items after the twentieth are dropped. Literals count towards the twenty but
            // are not dropped themselves.
            if (p.items.size() >= 20) continue;
            heading_item item;
            item.letter = c;
            item.change_only = bracket;
            if ((c == 'P' || c == 'T') && i + 1 < text.size() && text[i + 1] >= '1' &&
                text[i + 1] <= '4')
                item.style = text[++i] - '0';
            // "T" has three styles; 4 is accepted as a digit but falls back to 1.
            if (c == 'T' && item.style == 4) item.style = 1;
            p.items.push_back(item);
        } else if (c == '.' && !p.items.empty()) {
            // ".2" means two units back; ".-2" is held as -2, two units forward. A nonzero offset
            // also makes the item show only when it changes.
            const bool forward = i + 1 < text.size() && text[i + 1] == '-';
            if (forward) ++i;
            const int n = ReadNumberAt(text, i);
            p.items.back().offset = forward ? -n : n;
            if (n != 0) p.items.back().change_only = true;
        } else if (c >= 1 && c <= 20) {
            if (p.marks.size() < 2) p.marks += c;
        } else if (c == ':' && !p.items.empty()) {
            int w = 0;
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                w = w * 10 + (text[++i] - '0');
            p.items.back().width = std::min(w, 99);
        } else if (stub && c == 'C' && i + 1 < text.size() &&
                   std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            // This case comes before the plain "C" below, so a digit decides between a column and
            // centring. In "C2..4" the first number is 2; i then moves onto the second dot, from
            // where 4 is read.
            p.span_first = ReadNumberAt(text, i);
            p.span_last = p.span_first;
            if (text.compare(i + 1, 2, "..") == 0) {
                i += 2;
                p.span_last = ReadNumberAt(text, i);
            }
        } else if (c == 'C' || c == 'L' || c == 'R') {
            p.alignment = c;
        } else if (c == 'F' && i + 1 < text.size()) {
            // Takes the character from the text itself, so the fill keeps its case and may be a
            // letter that would otherwise be an item.
            p.fill = text[++i];
        } else if (c == 'Z' && !p.items.empty()) {
            p.items.back().zero = true;
        } else if (c == '[' || c == '<') {
            bracket = true;
            // Unlike the bracket, this holds for the whole picture and is not undone by ">".
            if (c == '<') p.spans = true;
        } else if (c == ']' || c == '>') {
            bracket = false;
        }
    }
    return p;
}

// One item's text for a date; line is the text of the grid line the heading lies on.
std::string ItemText(const heading_item& item, const period_date_type& date,
                     const std::string& line, bool comma) {
    if (item.letter == 0) return item.literal;
    // An offset takes the month, quarter or half-year that many units back, the year that
    // many years back.
    int units = 0;
    // Letters left at 0 units (D, P, T and X) do not react to an offset.
    if (item.letter == 'M' || item.letter == 'H' || item.letter == 'N') units = 1;
    if (item.letter == 'Q' || item.letter == 'I') units = 3;
    if (item.letter == 'S') units = 6;
    if (item.letter == 'Y') units = 12;
    // Counts months from January 1900 as 0, so one subtraction handles every year boundary.
    // February 1983 with "M.3" gives 83 * 12 + 1 - 3 = 994, which is month 11 of year 82. The
    // clamps keep the month usable as an index and the product small.
    const int months = (date.year * 12 + std::clamp<int>(date.month, 1, 12) - 1) -
                       units * std::clamp(item.offset, -10000, 10000);
    const int month = (months % 12 + 12) % 12 + 1;
    // Taking month - 1 away first leaves an exact multiple of 12, so the division is also right
    // for years before 1900.
    const int year = (months - month + 1) / 12;
    std::string text;
    bool numeric = true;
    switch (item.letter) {
        case 'D':
            text = std::to_string(date.day);
            break;
        case 'M':
            text = std::to_string(month);
            break;
        case 'H': {
            const std::string name = MonthTitles[month - 1];
            // May, June and July are written in full without a period; the others take three
            // letters and a period, as in "Sep.".
            text = month == 6 || month == 7 ? name.substr(0, 4) : name.substr(0, 3);
            if (month < 5 || month > 7) text += '.';
            numeric = false;
            break;
        }
        case 'N':
            text = MonthTitles[month - 1];
            numeric = false;
            break;
        case 'Q': {
            static constexpr const char* Roman[] = {"I", "II", "III", "IV"};
            text = Roman[(month - 1) / 3];
            numeric = false;
            break;
        }
        case 'I':
            text = std::to_string((month - 1) / 3 + 1);
            break;
        case 'S':
            text = std::to_string((month - 1) / 6 + 1);
            break;
        case 'P':
            text = FormatDate(date, item.style, comma);
            numeric = false;
            break;
        case 'T': {
            // Shows the time of the run, not anything from the column's date.
            const now_type now = GetNow();
            text = FormatTime(now.hour, now.minute, item.style);
            numeric = false;
            break;
        }
        case 'X': {
            // The text already on the heading's line, without the blanks around it; an empty line
            // gives an empty text.
            const auto first = line.find_first_not_of(' ');
            text = first == std::string::npos
                       ? std::string()
                       : line.substr(first, line.find_last_not_of(' ') - first + 1);
            numeric = false;
            break;
        }
        default:
            // Of the letters ReadPicture accepts, only "Y" gets here.
            text = std::to_string(1900 + year);
            break;
    }
    // Zeros are used only in front of numbers; names and formatted dates are padded with blanks
    // even with "Z".
    if (item.width > 0 && static_cast<int>(text.size()) < item.width)
        text.insert(0, item.width - text.size(), item.zero && numeric ? '0' : ' ');
    return text;
}

// Returns exactly width characters, or none for a negative width. An odd surplus goes to the right
// when centring: "AB" in width 5 becomes one blank, "AB" and two blanks.
std::string Aligned(const std::string& text, int width, char alignment, char fill) {
    std::string out(static_cast<std::size_t>(std::max(width, 0)), fill);
    const std::string cut = text.substr(0, out.size());
    const std::size_t room = out.size() - cut.size();
    const std::size_t at = alignment == 'L' ? 0 : alignment == 'C' ? room / 2 : room;
    out.replace(at, cut.size(), cut);
    return out;
}

// ---- one group pair

struct pair_context {
    loaded_table& table;
    const cc_table_type& settings;
    // Formulas then stand in the columns and dates in the rows; the helpers below hide the
    // difference from the rest of the code.
    bool transposed;
    int formula_group;
    int date_group;
    std::vector<int> formula_entries;  // entries of the formula group linked to the date group
    std::vector<int> date_entries;     // entries of the date group linked to the formula group
};

// Returns a reference into the table. The text behind it changes when the entry is marked as
// stored, which happens only after the last pass.
const std::string& FormulaText(const pair_context& p, int entry) {
    return p.transposed ? p.table.Column(p.formula_group, entry).text
                        : p.table.Row(p.formula_group, entry).text;
}

cell_place PlaceOf(const pair_context& p, int formula_entry, int date_entry) {
    if (p.transposed) {
        const auto& col = p.table.Column(p.formula_group, formula_entry);
        return {date_entry, formula_entry, col.position, col.width};
    }
    const auto& col = p.table.Column(p.date_group, date_entry);
    return {formula_entry, date_entry, col.position, col.width};
}

// Hiding belongs to columns: it hides one date of every formula in a normal table and one whole
// formula in a transposed one.
bool CellHidden(const pair_context& p, int formula_entry, int date_entry) {
    return p.transposed ? p.table.ColumnHidden(p.formula_group, formula_entry)
                        : p.table.ColumnHidden(p.date_group, date_entry);
}

// Only rows carry a method of their own, with 0 meaning none given; in a transposed table the
// default serves every formula.
int ConversionMethod(const pair_context& p, int entry) {
    if (p.transposed) return p.table.current.conversion_default;
    const int own = p.table.Row(p.formula_group, entry).conversion;
    return own == 0 ? p.table.current.conversion_default : own;
}

// Builds the text of every visible dated entry first and writes the grid afterwards. The entry's
// text must begin with "$", which is cut off here. Entries of another frequency are left for the
// pass that handles them.
void WriteHeading(const pair_context& p, int entry, const std::vector<date_spec>& specs,
                  std::uint8_t kind) {
    const auto [picture_text, stub_text] =
        SplitStub(FrequencyVariant(FormulaText(p, entry).substr(1), kind));
    const heading_picture picture = ReadPicture(picture_text, false);
    // The last text shown for each item, carried from one dated entry to the next.
    std::vector<std::string> shown(picture.items.size());
    struct piece {
        std::string text;
        cell_place place;
    };
    std::vector<piece> pieces;
    const std::int32_t code = FrequencyCodeOf(kind);
    for (std::size_t k = 0; k < p.date_entries.size(); ++k) {
        const date_spec& spec = specs[k];
        const int d = p.date_entries[k];
        // Hidden entries are skipped before shown is touched, so a year that would first appear in
        // a hidden column appears in the next visible one.
        if (spec.kind != SpecDate || spec.frequency != kind || CellHidden(p, entry, d)) continue;
        std::int32_t period = 0;
        DateToPeriodAt(spec.date, true, code, period);
        period_date_type date;
        // The offset is added to the period number, so it counts periods: 82Q4 with offset 1
        // becomes 83Q1, and the heading gets 1 January 1983.
        PeriodToDateAt(period + spec.offset, code, true, date);
        const cell_place place = PlaceOf(p, entry, d);
        const std::string line = p.table.Line(place.line);
        std::string text;
        for (std::size_t i = 0; i < picture.items.size(); ++i) {
            const heading_item& item = picture.items[i];
            std::string t = ItemText(item, date, line, p.table.current.decimal_comma != 0);
            // The blanks have the length of the text they replace, so the following items stay in
            // line. With spans the text is kept, because the merge below compares whole texts.
            if (item.change_only && !picture.spans && t == shown[i]) {
                shown[i] = t;
                t = std::string(t.size(), ' ');
            } else {
                shown[i] = t;
            }
            text += t;
        }
        pieces.push_back({text.substr(0, TableLineWidth), place});
    }
    for (std::size_t k = 0; k < pieces.size();) {
        std::size_t end = k;
        if (picture.spans)
            while (end + 1 < pieces.size() && pieces[end + 1].text == pieces[k].text &&
                   pieces[end + 1].place.line == pieces[k].place.line)
                ++end;
        cell_place span = pieces[k].place;
        // Reaches from the start of the first column to the end of the last, taking in the gaps
        // and any hidden columns between them.
        span.width = pieces[end].place.position + pieces[end].place.width - span.position;
        std::string out = Aligned(pieces[k].text, span.width, picture.alignment, picture.fill);
        if (picture.spans && picture.alignment == 'C' && !out.empty()) {
            // The marks overwrite the outermost characters of the span; a picture without marks
            // keeps its fill there.
            if (!picture.marks.empty()) out.front() = picture.marks[0];
            if (picture.marks.size() > 1) out.back() = picture.marks[1];
        }
        WriteCellText(p.table, span, out);
        k = end + 1;
    }
    // In a transposed table the heading is a column, so it has no row on which a stub could lie.
    if (stub_text.empty() || p.transposed) return;
    const heading_picture stub = ReadPicture(stub_text, true);
    // The two columns may be given in either order. A stub without "C" and a number has 0 here and
    // is not written.
    const int first = std::min(stub.span_first, stub.span_last);
    const int last = std::max(stub.span_first, stub.span_last);
    if (first < 1 || last > TableColumnLimit) return;
    // The stub's date items take the first dated entry's date.
    period_date_type date = MakeDate(0, 1, 1);
    for (const date_spec& spec : specs) {
        if (spec.kind != SpecDate || spec.frequency != kind) continue;
        std::int32_t period = 0;
        DateToPeriodAt(spec.date, true, code, period);
        PeriodToDateAt(period + spec.offset, code, true, date);
        break;
    }
    // Read after the heading pieces were written, so an "X" in the stub sees them too.
    const std::string line = p.table.Line(entry);
    std::string text;
    for (const heading_item& item : stub.items)
        text += ItemText(item, date, line, p.table.current.decimal_comma != 0);
    const auto& from = p.table.Column(p.date_group, first);
    const auto& to = p.table.Column(p.date_group, last);
    const cell_place span{entry, first, from.position, to.position + to.width - from.position};
    WriteCellText(p.table, span, Aligned(text, span.width, stub.alignment, stub.fill));
}

// Fills the cells of one formula entry for one pass. Dated cells of other frequencies are left
// alone, as their own pass fills them. codes_too is true only in the first pass, so the "$" codes
// are written once and not overwritten at another frequency.
void FillCells(const pair_context& p, int entry, const entry_series& s,
               const std::vector<date_spec>& specs, std::uint8_t kind, std::int32_t latest,
               bool codes_too) {
    const std::int32_t table_code = FrequencyCodeOf(kind);
    const int method = ConversionMethod(p, entry);
    // Compares codes rather than kinds: two weekly series with different week ends are not the
    // same, and since weekly cannot be converted such a cell becomes NA.
    const bool same = s.evaluated && s.frequency == table_code;
    const bool convert =
        s.evaluated && !same && method > 1 && Convertible(kind, KindOfCode(s.frequency));
    // How much of each text has been written so far. A label "INDUSTRIAL OUTPUT" over two $LABEL
    // cells of width 10 gives "INDUSTRIAL" in the first and " OUTPUT" in the second.
    std::map<SpecKind, std::size_t> text_offsets;
    for (std::size_t k = 0; k < p.date_entries.size(); ++k) {
        const date_spec& spec = specs[k];
        const int d = p.date_entries[k];
        if (spec.kind == SpecNone || CellHidden(p, entry, d)) continue;
        const cell_place place = PlaceOf(p, entry, d);
        double& cell = p.table.Cell(place.line, place.column);
        const double uncomputed = p.table.current.uncomputed_as_un ? TableUN : NA;
        std::int32_t period = 0;
        bool dated = false;
        if (spec.kind == SpecDate && spec.frequency == kind) {
            period = spec.period + spec.offset;
            dated = true;
        } else if (spec.kind == SpecToday && codes_too) {
            period_date_type today;
            TodayDate(today);
            DateToPeriodAt(today, true, table_code, period);
            dated = true;
        } else if (spec.kind == SpecLatest && codes_too) {
            // 0 means that no series of the pair was evaluated, so there is no latest period to
            // show.
            period = latest;
            dated = latest != 0;
            if (!dated) cell = uncomputed;
        }
        if (dated) {
            if (!s.evaluated)
                cell = uncomputed;
            else if (same)
                cell = s.At(period);
            else if (convert)
                cell = Aggregate(s, period, table_code, method);
            else
                cell = NA;
            continue;
        }
        if (!codes_too) continue;
        switch (spec.kind) {
            case SpecPer2:
                // Counts in the series' own periods without conversion; stepping back past the
                // first observation gives TableUN.
                cell = s.evaluated ? s.At(s.last_data - spec.back) : uncomputed;
                break;
            case SpecLabel:
            case SpecSource:
            case SpecName: {
                const std::string& whole = spec.kind == SpecLabel    ? s.label
                                           : spec.kind == SpecSource ? s.source
                                                                     : s.name;
                std::size_t& offset = text_offsets[spec.kind];
                const std::string part =
                    offset < whole.size() ? whole.substr(offset, place.width) : std::string();
                offset += static_cast<std::size_t>(place.width);
                WriteCellText(p.table, place, part);
                break;
            }
            case SpecDateText: {
                std::string text;
                if (s.evaluated) {
                    period_date_type date;
                    // Uses the last day of the last observation's period, at the series' own
                    // frequency.
                    PeriodToDateAt(s.last_data, s.frequency, false, date);
                    text = FormatDate(date, spec.style, p.table.current.decimal_comma != 0);
                }
                WriteCellText(p.table, place, text);
                break;
            }
            default:
                break;
        }
    }
}

// The latest period that any series of the pair reaches, in table periods, so that all the rows of
// a $LATEST column show the same date. A monthly series ending in May 1982 and a quarterly one
// ending in 82Q1 give 82Q2 in a quarterly table.
std::int32_t LatestPeriod(const std::map<int, entry_series>& series, std::int32_t table_code) {
    std::int32_t latest = 0;
    for (const auto& [entry, s] : series) {
        if (!s.evaluated) continue;
        period_date_type date;
        PeriodToDateAt(s.last_data, s.frequency, true, date);
        std::int32_t period = 0;
        DateToPeriodAt(date, true, table_code, period);
        latest = latest == 0 ? period : std::max(latest, period);
    }
    return latest;
}

// Sets the session frequency and PERIOD for one pass and puts them back after it.
class pass_frequency {
  public:
    pass_frequency(std::int32_t code, std::int32_t first, std::int32_t last) {
        SaveFrequency(saved_);
        // Must be copied before SetFrequency, or the destructor would put back the changed
        // session.
        session_ = Settings.session;
        SetFrequency(code);
        Settings.session.first_period = first;
        Settings.session.last_period = std::max(first, last);
    }
    ~pass_frequency() {
        RestoreFrequency(saved_);
        Settings.session = session_;
    }
    pass_frequency(const pass_frequency&) = delete;
    pass_frequency& operator=(const pass_frequency&) = delete;

  private:
    frequency_state_type saved_;
    session_type session_;
};

// ---- store mode: typed-in values saved as series

bool SeriesNameCharacter(char c) {
    return c == '$' || c == '%' || c == '&' || c == '.' || c == ':' || c == '_' ||
           (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct stored_name {
    Name16 bank = BlankName16;
    Name16 name = BlankName16;
    Name16 version = BlankName16;
};

// bank:name.version of a plain series name; false for anything else (an expression).
bool ReadStoredName(const std::string& text, stored_name& out) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), SeriesNameCharacter)) return false;
    std::string_view rest = text;
    std::string_view bank;
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        bank = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
        if (bank.empty() || rest.find(':') != std::string_view::npos) return false;
    }
    std::string_view version;
    if (const auto dot = rest.find('.'); dot != std::string_view::npos) {
        version = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    if (rest.empty() || rest.size() > 15 || bank.size() > 15 || version.size() > 15) return false;
    out.bank = MakeName16(Upper(bank));
    out.name = MakeName16(Upper(rest));
    out.version = MakeName16(Upper(version));
    return true;
}

// The grid characters under the entry's cells of one code ($LABEL or $SOURCE), in order.
std::string TextUnder(const pair_context& p, int entry, const std::vector<date_spec>& specs,
                      SpecKind kind) {
    std::string text;
    for (std::size_t k = 0; k < p.date_entries.size(); ++k) {
        if (specs[k].kind != kind) continue;
        const cell_place place = PlaceOf(p, entry, p.date_entries[k]);
        if (place.position < 1 || place.position > TableLineWidth || place.width <= 0) continue;
        text += p.table.Line(place.line)
                    .substr(static_cast<std::size_t>(place.position - 1),
                            static_cast<std::size_t>(place.width));
    }
    return TrimmedText(text);
}

// Stores the dated cells of one formula entry as its series over first..last (the dated
// entries' periods). False when nothing was stored; the command status tells whether an
// error stops the command.
bool StoreEntry(const pair_context& p, int entry, const std::vector<date_spec>& specs,
                std::uint8_t kind, std::int32_t first, std::int32_t last) {
    const formula_text text = ReadFormulaText(FormulaText(p, entry));
    stored_name name;
    // An expression without an assignment has no series to go to; it is passed over without an
    // error.
    if (!ReadStoredName(text.name, name)) return false;
    const std::int32_t code = FrequencyCodeOf(kind);
    // Unset means the table has no such column, which differs from a column that was left blank.
    std::optional<std::string> label;
    std::optional<std::string> source;
    bool has_label = false, has_source = false;
    for (const date_spec& spec : specs) {
        has_label = has_label || spec.kind == SpecLabel;
        has_source = has_source || spec.kind == SpecSource;
    }
    if (has_label) label = TextUnder(p, entry, specs, SpecLabel);
    // With the SOURCE setting an assignment also records its expression: the source text "SURVEY"
    // with "A+B" becomes "SURVEY A+B", and without a source text "A+B" stands alone.
    if (p.settings.SOURCE) {
        if (has_source) source = TextUnder(p, entry, specs, SpecSource);
        if (text.assignment)
            source = source && !source->empty() ? *source + ' ' + text.expression : text.expression;
    }
    bool written = false;
    target_save saved;
    SaveTargets(saved);
    {
        target_node* target = nullptr;
        AddTarget(name.bank, name.name, name.version, target, false, false, ObjectTypeSeries);
        // Each step from here on runs only while the command status is still 1, so the first
        // failure falls through to RestoreTargets.
        if (target != nullptr && CommandStatus == 1) LocateTarget(*target);
        // A copy an earlier command read would outlive the values stored now.
        if (target != nullptr && CommandStatus == 1) ForgetObjectSeries(*target);
        if (target != nullptr && CommandStatus == 1 && target->found != 0) {
            std::string old_label, old_source;
            std::int32_t frequency = 0, a = 0, b = 0;
            // An existing series must have exactly this frequency code; otherwise the command gets
            // an error before any value is changed.
            ReadObjectHeader(*target, old_label, old_source, false, false, true, frequency, a, b);
            if (CommandStatus == 1 && frequency != code) ReportCommandError("NEWFREQ");
        }
        if (target != nullptr && CommandStatus == 1) {
            ReserveSeriesRange(*target, first, last);
            const target_slot_lease lease(*target);
            // The stored values are read first, so periods between the dated entries keep them:
            // with entries for Q1 and Q4 only, Q2 and Q3 are written back as they were.
            if (CommandStatus == 1 && target->found != 0) ReadSeriesValues(*target, first, last);
            series_type* record = SeriesRecord(target->pool_slot);
            if (record != nullptr && CommandStatus == 1) {
                record->frequency = code;
                double* values = record->values();
                for (std::size_t k = 0; k < p.date_entries.size(); ++k) {
                    const date_spec& spec = specs[k];
                    const int d = p.date_entries[k];
                    // A value in a hidden column is not stored.
                    if (spec.kind != SpecDate || spec.frequency != kind || CellHidden(p, entry, d))
                        continue;
                    const cell_place place = PlaceOf(p, entry, d);
                    const double v = p.table.Cell(place.line, place.column);
                    // The same index rule as in EvaluateBatch, in 64 bits and checked against both
                    // ends before the write. Special cell values are stored as NA.
                    const std::int64_t at =
                        std::int64_t{spec.period} + spec.offset + record->offset - 1;
                    if (at >= 0 && at < record->value_count)
                        values[at] = IsSpecialCellValue(v) ? NA : v;
                }
                // The views point into label and source, which live until the function returns.
                std::optional<std::string_view> label_view, source_view;
                if (label) label_view = *label;
                if (source) source_view = *source;
                const put_series_result stored = StorePoolSeries(
                    *target, first, last, source_view, label_view, Settings.write_modes, false);
                ShowPutSeries(stored, *target);
                written = stored.written;
            }
        }
    }
    RestoreTargets(saved);
    return written;
}

// After a group pair the stored entries are marked.
struct mark_after_pair {
    const pair_context& p;
    const std::map<int, bool>& stored;
    ~mark_after_pair() {
        for (const auto& [entry, assignment] : stored)
            MarkStoredEntry(p.transposed ? p.table.Column(p.formula_group, entry).text
                                         : p.table.Row(p.formula_group, entry).text,
                            assignment);
    }
};

// Runs one pass for each frequency the dated entries use. A pass settles the period range, sets
// the session to it, and then either stores the typed values or evaluates the formulas and writes
// cells and headings.
void ComputePair(const pair_context& p) {
    std::vector<const std::string*> texts;
    for (int d : p.date_entries)
        texts.push_back(p.transposed ? &p.table.Row(p.date_group, d).text
                                     : &p.table.Column(p.date_group, d).text);
    // The frequencies the dated entries use; the codes go with the first.
    std::set<std::uint8_t> kinds;
    const std::uint8_t session_kind = Settings.session.frequency_kind;
    // This first reading only collects the frequencies. The set removes duplicates and orders them
    // by kind number, and that order decides which pass comes first.
    for (const date_spec& spec : DateSpecs(texts, session_kind))
        if (spec.kind == SpecDate) kinds.insert(spec.frequency);
    // A group with codes but no dates still needs one pass.
    if (kinds.empty()) kinds.insert(session_kind);
    bool codes_done = false;
    std::map<int, bool> stored;  // entry: an assignment
    // Declared after stored, so it is destroyed first and can still read the map.
    const mark_after_pair marks{p, stored};
    for (std::uint8_t kind : kinds) {
        // Read again for each pass because codes with a frequency letter depend on the table's
        // kind. This stands before pass_frequency, so a date with a colon still means the
        // session's own frequency.
        std::vector<date_spec> specs = DateSpecs(texts, kind);
        const std::int32_t code = FrequencyCodeOf(kind);
        std::int32_t first = 0, last = 0;
        bool any = false, needs_end = false;
        for (const date_spec& spec : specs) {
            if (spec.kind == SpecPer2 || spec.kind == SpecLatest || spec.kind == SpecDateText ||
                spec.kind == SpecToday)
                needs_end = true;
            if (spec.kind != SpecDate || spec.frequency != kind) continue;
            std::int32_t period = 0;
            DateToPeriodAt(spec.date, true, code, period);
            period += spec.offset;
            first = any ? std::min(first, period) : period;
            last = any ? std::max(last, period) : period;
            any = true;
        }
        // Kept before the range is widened below, so storing covers only the periods from the
        // first to the last dated entry.
        const std::int32_t stored_first = first, stored_last = last;
        const bool codes = !codes_done;
        codes_done = true;
        if (!any || (needs_end && codes)) {
            // The whole of the series is needed for the codes.
            std::int32_t a = 0, b = 0;
            DateToPeriodAt(MakeDate(FirstValidYear, 1, 1), true, code, a);
            DateToPeriodAt(MakeDate(LastValidYear, 12, 31), false, code, b);
            if (!any) first = a;
            last = b;
            // If the range is longer than a session may hold, the earliest periods are given up,
            // because the codes need the end of the series.
            first = std::max(first, last - MaxSessionPeriods + 1);
        }
        // Without a dated entry there is no value to store.
        if (p.table.fsseries && !any) continue;
        pass_frequency pass(code, first, last);
        // Every cell of a dated entry takes its period from here.
        const std::int32_t pass_code = FrequencyCodeOf(kind);
        // The offset is left out of the period on purpose, as the readers of the specification add
        // it.
        for (date_spec& spec : specs)
            if (spec.kind == SpecDate && spec.frequency == kind)
                DateToPeriodAt(spec.date, true, pass_code, spec.period);
        if (p.table.fsseries) {
            for (int entry : p.formula_entries) {
                const std::string& text = FormulaText(p, entry);
                const char c = text[0];
                // Comments, marked entries, "=" formulas and headings name no series.
                if (c == ' ' || c == '*' || c == '!' || c == '~' || c == '=' || c == '$') continue;
                if (StoreEntry(p, entry, specs, kind, stored_first, stored_last))
                    stored[entry] = ReadFormulaText(text).assignment;
                // The destructors of pass and marks still run here: the session is put back and
                // the entries stored so far are marked.
                if (CommandStatus != 1) return;
            }
            continue;
        }
        std::map<int, entry_series> series;
        std::vector<std::pair<int, std::string>> batch;
        auto flush = [&] {
            if (!batch.empty()) EvaluateBatch(batch, series);
            batch.clear();
        };
        for (int entry : p.formula_entries) {
            const std::string& text = FormulaText(p, entry);
            const char c = text[0];
            if (c == ' ' || c == '*' || c == '!' || c == '~' || c == '=' || c == '$') continue;
            batch.emplace_back(entry, ExpressionOf(text));
            // Flushes early when the heap runs low, even with a single entry, so that the pool
            // series of this batch are released before more are compiled.
            if (static_cast<int>(batch.size()) >= BatchLimit || HeapFreeSpace() < 1000) flush();
        }
        flush();
        // Must wait for the last flush, since it looks at every series of the pair.
        const std::int32_t latest = LatestPeriod(series, code);
        // Goes through the entries in order a second time, now that all the series are at hand;
        // entries that were not evaluated, such as comments, have no record and write nothing.
        for (int entry : p.formula_entries) {
            const std::string& text = FormulaText(p, entry);
            if (text[0] == '$') {
                WriteHeading(p, entry, specs, kind);
                continue;
            }
            auto found = series.find(entry);
            if (found != series.end())
                FillCells(p, entry, found->second, specs, kind, latest, codes);
        }
    }
}

}  // namespace

// "~" marks a stored assignment and "!" a stored plain name. Both are among the first characters
// ComputePair skips, so a marked entry is neither stored nor evaluated again.
void MarkStoredEntry(std::string& text, bool assignment) {
    text = TableText((assignment ? "~" : "!") + text);
}

// Takes away only the "!" marks; assignments keep their "~" and go on being skipped.
void RemoveStoreMarks(loaded_table& table) {
    const bool transposed = table.current.transposed != 0;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!(transposed ? table.ColumnGroupAllocated(g) : table.RowGroupAllocated(g))) continue;
        const int count = transposed ? TableColumnLimit : TableRowLimit;
        for (int e = 1; e <= count; ++e) {
            std::string& text = transposed ? table.Column(g, e).text : table.Row(g, e).text;
            // The added blank makes up for the removed mark, so the text keeps its length.
            if (!text.empty() && text[0] == '!') text = TableText(text.substr(1) + ' ');
        }
    }
}

// Table formulas and series fill the same cells, and prefill sets the order: with it the cells
// start as NA and the formulas run last, over the series values; without it the formulas run first
// and the series cells are written over their results.
table_computed ComputeTable(loaded_table& table, const cc_table_type& settings, bool prefill) {
    formula_error_type error;
    if (prefill)
        std::fill(table.cell_values.begin(), table.cell_values.end(), NA);
    else
        error = RunTableFormulas(table);
    const bool transposed = table.current.transposed != 0;
    // An error from formulas that ran first ends this loop before it starts, so no series is
    // evaluated, but the table is still formatted below.
    for (int f = 1; f <= TableGroupLimit && error.code == 0; ++f) {
        const bool allocated =
            transposed ? table.ColumnGroupAllocated(f) : table.RowGroupAllocated(f);
        if (!allocated || !table.group_selected[f - 1]) continue;
        for (int d = 1; d <= TableGroupLimit; ++d) {
            if (!(transposed ? table.RowGroupAllocated(d) : table.ColumnGroupAllocated(d)))
                continue;
            pair_context p{table, settings, transposed, f, d, {}, {}};
            const int formula_count = transposed ? TableColumnLimit : TableRowLimit;
            const int date_count = transposed ? TableRowLimit : TableColumnLimit;
            for (int e = 1; e <= formula_count; ++e) {
                const int link =
                    transposed ? table.Column(f, e).row_group : table.Row(f, e).column_group;
                // The link must hold from both sides: the formula entry names the date group here
                // and the date entry names the formula group below. If either list is empty the
                // pair is skipped.
                if (link == d) p.formula_entries.push_back(e);
            }
            for (int e = 1; e <= date_count; ++e) {
                const int link =
                    transposed ? table.Row(d, e).column_group : table.Column(d, e).row_group;
                if (link == f) p.date_entries.push_back(e);
            }
            if (p.formula_entries.empty() || p.date_entries.empty()) continue;
            ComputePair(p);
            // A failed command leaves at once, without formatting the cells filled so far.
            if (CommandStatus != 1) return table_computed::failed;
        }
    }
    if (prefill) error = RunTableFormulas(table);
    // A formula error is reported as a line of output and does not prevent formatting; the caller
    // learns of it from the result.
    if (error.code != 0) OutputLine(FormulaErrorLine(table, error));
    FormatAllCells(table, false, true);
    if (CommandStatus != 1) return table_computed::failed;
    return error.code != 0 ? table_computed::formula_error : table_computed::whole;
}

}  // namespace quorin
