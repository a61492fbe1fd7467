// Reader and writer of the equation and METRIC records. Every count that sizes what follows
// is checked against its limit, and against what the chain can still hold, before anything
// is kept for it; a count beyond either is bank damage.
#include "banks/equation_bodies.h"

#include <algorithm>
#include <span>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// A stored first lag of 99 is read as 0. WriteTerm puts out first_lag as held, so such a record
// carries 0 once it is read and written again.
constexpr std::uint8_t LagReadAsZero = 99;
// Least number of texts WriteEquationBody puts after stored fit settings; missing ones go out as
// empty strings.
constexpr int TextsWritten = 7;

// A stored count checked against its limit and the chain; damage is reported.
bool CountFits(std::int32_t count, std::int32_t limit, int width) {
    // CommandStatus 0 means an earlier read or command failed, so the count is meaningless and no
    // second damage report is made.
    if (CommandStatus == 0) return false;
    if (count < 0 || count > limit) {
        ReportDamagedBank(BankIo.read_slot);
        return false;
    }
    // width is the bytes one item takes in the record, so the chain must still hold count items of
    // that size.
    return CheckStoredCount(count, width);
}

// Lag numbers of a lag list into lags, which keeps its room: a negative one is damage, one
// above the top is skipped.
void ReadLagsInto(std::vector<std::int16_t>& lags, std::int32_t count, std::int32_t limit) {
    // Cleared before the count is tested, so a refused count leaves an empty list and not the lags
    // of an earlier record.
    lags.clear();
    if (!CountFits(count, limit, 2)) return;
    // Room is taken only once the count has passed, so a damaged count cannot ask for a huge
    // allocation.
    lags.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && CommandStatus != 0; ++i) {
        const std::int16_t lag = ReadRecordShort();
        if (CommandStatus == 0) break;
        if (lag < 0) {
            ReportDamagedBank(BankIo.read_slot);
            break;
        }
        // A skipped lag shortens the list: of three stored lags with one above StoredLagTop, two
        // are kept. The coefficient count is worked out from this shortened list, not from the
        // stored count.
        if (lag <= StoredLagTop) lags.push_back(lag);
    }
    // A list broken off halfway is dropped whole, so no coefficient count is built on part of it.
    if (CommandStatus == 0) lags.clear();
}

// Has no upper limit of its own: ReadEquationBody tests the count against StoredCoefficientLimit
// first, and here it is only held against the chain. After a failed read the list may be partly
// filled, so the caller must look at CommandStatus before using it.
void ReadRealsInto(std::vector<double>& values, std::int32_t count) {
    values.clear();
    if (!CheckStoredCount(count, 8)) return;
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && CommandStatus != 0; ++i)
        values.push_back(ReadRecordReal());
}

// Periods per year of a frequency, with the session switched to it for the question.
std::int32_t PeriodsPerYearAt(std::int32_t frequency_code) {
    // Saves the switch there and back when the session already runs at this frequency.
    if (frequency_code == Settings.session.frequency_code) return Dates.periods_per_year;
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(frequency_code);
    // Must be copied before RestoreFrequency, which brings back the figure of the session's own
    // frequency.
    const std::int32_t periods = Dates.periods_per_year;
    RestoreFrequency(saved);
    return periods;
}

// One term into term, whose text and lag list keep their room.
void ReadTermInto(int format, equation_term& term) {
    // Needed because the term may be a reused one: fields behind a flag or a format test below
    // would otherwise keep the values of the earlier term.
    ResetKeepingRoom(term);
    term.plain = ReadRecordBoolean();
    if (term.plain) {
        term.name = ReadRecordName();
    } else {
        term.expression = ReadRecordString();
        term.trailing_byte = ReadRecordByte();
    }
    term.first_lag = ReadRecordByte();
    if (term.first_lag == LagReadAsZero) term.first_lag = 0;
    term.last_lag = ReadRecordByte();
    // The limit is one more than the top lag because lags count from 0: 0 to StoredLagTop makes
    // StoredLagTop + 1 different lags.
    ReadLagsInto(term.lags, ReadRecordByte(), StoredLagTop + 1);
    term.polynomial = ReadRecordBoolean();
    if (term.polynomial) {
        term.degree = ReadRecordByte();
        term.from = ReadRecordByte();
        term.to = ReadRecordByte();
        if (CommandStatus != 0 && term.degree > StoredDegreeLimit)
            ReportDamagedBank(BankIo.read_slot);
        // Records before format 3 hold no such flag; near_end then stays false from the reset, and
        // far_end is the next byte read.
        if (format >= 3) term.near_end = ReadRecordBoolean();
        term.far_end = ReadRecordBoolean();
        term.end_weight = ReadRecordReal();
        term.sum = ReadRecordReal();
        term.sum_weight = ReadRecordReal();
    }
}

// Mirrors ReadTermInto field by field in the layout of format 3 and later, since near_end is
// written without a format test. A change of order in one must be made in the other.
void WriteTerm(const equation_term& term) {
    WriteRecordFlag(term.plain);
    if (term.plain) {
        WriteRecordName(term.name);
    } else {
        WriteRecordString(term.expression);
        WriteRecordByte(term.trailing_byte);
    }
    WriteRecordByte(term.first_lag);
    WriteRecordByte(term.last_lag);
    WriteRecordByte(static_cast<std::uint8_t>(term.lags.size()));
    for (std::int16_t lag : term.lags)
        WriteRecordShort(lag);
    WriteRecordFlag(term.polynomial);
    if (term.polynomial) {
        WriteRecordByte(term.degree);
        WriteRecordByte(term.from);
        WriteRecordByte(term.to);
        WriteRecordFlag(term.near_end);
        WriteRecordFlag(term.far_end);
        WriteRecordReal(term.end_weight);
        WriteRecordReal(term.sum);
        WriteRecordReal(term.sum_weight);
    }
}

// The count comes from the list itself and not from term_count, so it agrees with the terms that
// follow it even if the list has changed since it was read.
void WriteTermsAndFlags(const equation_head_type& equation) {
    WriteRecordByte(static_cast<std::uint8_t>(equation.terms.size()));
    for (const equation_term& term : equation.terms)
        WriteTerm(term);
    WriteRecordFlag(equation.constant);
    WriteRecordFlag(equation.seasonal);
}

// Writes exactly count values, because the record does not store their number and a reader must
// derive it. A short list is filled up with NA and a long one cut: three values for a count of 5
// give three reals and two NA. A negative count writes nothing.
void WriteReals(const std::vector<double>& values, std::int32_t count) {
    const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
    const std::size_t present = std::min(values.size(), wanted);
    WriteRecordReals(std::span(values.data(), present));
    for (std::size_t i = present; i < wanted; ++i)
        WriteRecordReal(NA);
}

}  // namespace

// Lays the fields out at fixed offsets that DecodeEquationSettings repeats, so the two must change
// together. The array starts zeroed, so a byte no field covers is stored as 0. The unused fields
// are carried too, which lets a decoded block be encoded again without losing them.
std::array<std::uint8_t, FitSettingsSize> EncodeEquationSettings(
    const equation_settings_block& block) {
    std::array<std::uint8_t, FitSettingsSize> bytes{};
    bytes[0] = block.marker;
    bytes[1] = block.unused_1;
    bytes[2] = block.instruments;
    bytes[3] = block.weighted;
    std::copy(block.unused_4.begin(), block.unused_4.end(), bytes.begin() + 4);
    StoreInt16(bytes, 6, block.limit);
    StoreReal(bytes, 8, block.delrho);
    StoreInt16(bytes, 16, block.backtrak);
    std::copy(block.unused_18.begin(), block.unused_18.end(), bytes.begin() + 18);
    StoreReal(bytes, 24, block.durbin_h);
    bytes[32] = block.ar_transformed;
    bytes[33] = block.arima;
    StoreInt16(bytes, 34, block.difference_count);
    // Pair i takes bytes 36 + 2i and 37 + 2i, so pair 3 sits at 42 and 43. With lambda starting at
    // 56, there is room for ten pairs.
    for (std::size_t i = 0; i < block.differences.size(); ++i) {
        bytes[36 + 2 * i] = block.differences[i][0];
        bytes[37 + 2 * i] = block.differences[i][1];
    }
    StoreReal(bytes, 56, block.lambda);
    return bytes;
}

// Inverse of EncodeEquationSettings. Values are taken as stored with no range check, so a caller
// that depends on a range must test it.
equation_settings_block DecodeEquationSettings(
    std::span<const std::uint8_t, FitSettingsSize> bytes) {
    equation_settings_block block;
    block.marker = bytes[0];
    block.unused_1 = bytes[1];
    block.instruments = bytes[2];
    block.weighted = bytes[3];
    std::copy_n(bytes.begin() + 4, block.unused_4.size(), block.unused_4.begin());
    block.limit = LoadInt16(bytes, 6);
    block.delrho = LoadReal(bytes, 8);
    block.backtrak = LoadInt16(bytes, 16);
    std::copy_n(bytes.begin() + 18, block.unused_18.size(), block.unused_18.begin());
    block.durbin_h = LoadReal(bytes, 24);
    block.ar_transformed = bytes[32];
    block.arima = bytes[33];
    block.difference_count = LoadInt16(bytes, 34);
    for (std::size_t i = 0; i < block.differences.size(); ++i)
        block.differences[i] = {bytes[36 + 2 * i], bytes[37 + 2 * i]};
    block.lambda = LoadReal(bytes, 56);
    return block;
}

equation_settings_block DefaultEquationSettings() {
    equation_settings_block block;
    block.marker = 1;
    block.limit = 99;
    block.delrho = 0.005;
    block.backtrak = 10;
    block.durbin_h = NA;
    return block;
}

// Byte form of the defaults, which ReadEquationBody puts in place before it knows whether the
// record has settings of its own.
std::array<std::uint8_t, FitSettingsSize> DefaultFitSettings() {
    return EncodeEquationSettings(DefaultEquationSettings());
}

void ReadEquationHeadFields(bool head, equation_head_type& equation) {
    equation = equation_head_type{};
    if (CommandStatus == 0) return;
    const int format = BankIo.current_format_version;
    equation.frequency = ReadRecordInt32();
    if (format >= 5) {
        const std::int16_t status = ReadRecordShort();
        const std::int32_t first = ReadRecordInt32();
        const std::int32_t last = ReadRecordInt32();
        if (head) {
            equation.fit_status = status;
            equation.fit_first = first;
            equation.fit_last = last;
        }
    }
    // Last field read here; the terms it counts come next in the record, so ReadEquationTerms must
    // follow with no other read between.
    equation.term_count = ReadRecordByte();
    if (CommandStatus != 0 && equation.term_count > StoredTermLimit)
        ReportDamagedBank(BankIo.read_slot);
    // A failure anywhere above leaves a blank head, so no half-read frequency or term count gets
    // out.
    if (CommandStatus == 0) equation = equation_head_type{};
}

// Needs term_count and frequency from ReadEquationHeadFields. Works out coefficient_count as one
// per lag of each term, one for the constant, and periods per year less one for the seasonal flag.
// Terms with 3 and 1 lags, a constant and seasonals at 4 periods a year give 4 + 1 + 3 = 8. On
// failure the terms are emptied and the count stays 0.
void ReadEquationTerms(equation_head_type& equation) {
    equation.coefficient_count = 0;
    if (CommandStatus == 0) {
        equation.terms.clear();
        return;
    }
    const int format = BankIo.current_format_version;
    // Terms already there are read into again, keeping their room.
    equation.terms.resize(equation.term_count);
    std::int32_t count = 0;
    for (equation_term& term : equation.terms) {
        ReadTermInto(format, term);
        if (CommandStatus == 0) break;
        count += static_cast<std::int32_t>(term.lags.size());
    }
    equation.constant = ReadRecordBoolean();
    equation.seasonal = ReadRecordBoolean();
    if (CommandStatus == 0) {
        equation.terms.clear();
        return;
    }
    if (equation.constant) ++count;
    // The floor of 0 keeps a frequency with fewer than one period per year from lowering the
    // count.
    if (equation.seasonal) count += std::max(PeriodsPerYearAt(equation.frequency) - 1, 0);
    equation.coefficient_count = count;
}

// The terms are moved out because ReadEquationHeadFields assigns a fresh head, and moved back
// before ReadEquationTerms resizes them. If the head fails, that last call clears them, so terms
// of the earlier record never remain.
void ReadEquationHead(bool head, equation_head_type& equation) {
    // The terms of a head read before keep their room through the reset of the fields.
    std::vector<equation_term> terms = std::move(equation.terms);
    ReadEquationHeadFields(head, equation);
    equation.terms = std::move(terms);
    ReadEquationTerms(equation);
}

// Resets each field by hand, since assigning a new term would give up the storage of the text and
// the lag list. A field added to equation_term must be added here as well, or a reused term
// carries its old value along.
void ResetKeepingRoom(equation_term& term) {
    term.plain = false;
    term.name = BlankName16;
    term.expression.clear();
    term.trailing_byte = 0;
    term.first_lag = 0;
    term.last_lag = 0;
    term.lags.clear();
    term.polynomial = false;
    term.degree = 0;
    term.from = 0;
    term.to = 0;
    term.near_end = false;
    term.far_end = false;
    term.end_weight = 0.0;
    term.sum = 0.0;
    term.sum_weight = 0.0;
}

// Settings become zeros here, not the defaults; those come in only when ReadEquationBody is asked
// for the statistics. As with a term, a new field must be reset here too.
void ResetKeepingRoom(equation_body_type& body) {
    body.lhs_name = BlankName16;
    body.normalized = false;
    body.normalization.clear();
    body.ar_lags.clear();
    body.ma_lags.clear();
    body.matrix_parameters = 0;
    body.old_status = 0;
    body.fit_status = 2;
    body.coefficient_count = 0;
    body.coefficients.clear();
    body.t_values.clear();
    body.statistics_read = false;
    body.statistics = stored_fit_statistics{};
    body.settings_stored = false;
    body.settings.fill(0);
    body.text_count = 0;
    body.texts.clear();
}

// Afterwards term_count is 0 while terms may still hold old entries, so the size of that list
// means nothing until another head is read into it.
void ClearEquationKeepingRoom(equation_head_type& head, equation_body_type& body) {
    // Field by field, the terms left as they are.
    head.frequency = 0;
    head.fit_status = 2;
    head.fit_first = 0;
    head.fit_last = 0;
    head.term_count = 0;
    head.constant = false;
    head.seasonal = false;
    head.coefficient_count = 0;
    ResetKeepingRoom(body);
}

// Call after ReadEquationHead on the same record: it goes on from where that stopped and needs its
// coefficient_count and fit_status. Without statistics it stops after the coefficients, leaving
// t_values empty and statistics_read false. Failure is told through CommandStatus, and the body
// may then be partly filled.
void ReadEquationBody(bool statistics, const equation_head_type& equation,
                      equation_body_type& body) {
    // A body read before keeps the room of its lists.
    ResetKeepingRoom(body);
    if (CommandStatus == 0) return;
    const int format = BankIo.current_format_version;
    // Refused before any field is read, as the layout of a newer format is not known here.
    if (format > NewestEquationFormat) {
        ReportCommandError("NEWOBJCT");
        return;
    }
    // Formats before 5 store no fit status in the head, so 2 is used, the same value a reset body
    // has.
    body.fit_status = format >= 5 ? equation.fit_status : 2;
    body.lhs_name = ReadRecordName();
    body.normalized = ReadRecordBoolean();
    if (body.normalized) body.normalization = ReadRecordString();
    ReadLagsInto(body.ar_lags, ReadRecordByte(), StoredLagListLimit);
    if (format >= 4) ReadLagsInto(body.ma_lags, ReadRecordByte(), StoredLagListLimit);
    if (format >= 5) {
        body.matrix_parameters = ReadRecordByte();
        if (CommandStatus != 0 && body.matrix_parameters > StoredParameterLimit)
            ReportDamagedBank(BankIo.read_slot);
    } else {
        body.old_status = ReadRecordByte();
    }
    if (CommandStatus == 0) return;
    // The record stores no count of coefficients; it is the head's count plus one for each AR and
    // MA lag and each matrix parameter. A head count of 8 with two AR lags, one MA lag and no
    // parameters gives 11. A miscount here would shift every later field.
    body.coefficient_count =
        equation.coefficient_count + static_cast<std::int32_t>(body.ar_lags.size()) +
        static_cast<std::int32_t>(body.ma_lags.size()) + body.matrix_parameters;
    // Each part has passed its own limit, but their sum can still be too large, so it is tested
    // before room is taken for the values.
    if (body.coefficient_count > StoredCoefficientLimit) {
        ReportDamagedBank(BankIo.read_slot);
        return;
    }
    ReadRealsInto(body.coefficients, body.coefficient_count);
    if (CommandStatus == 0) return;
    // A record of the oldest formats that held one coefficient and no fit keeps it at 1.
    if (format < 4 && body.old_status == 0 && body.coefficient_count == 1) {
        body.fit_status = 1;
        body.coefficients[0] = 1.0;
    }
    if (!statistics) return;
    ReadRealsInto(body.t_values, body.coefficient_count);
    for (std::int32_t& n : body.statistics.periods)
        n = ReadRecordInt32();
    for (double& r : body.statistics.reals)
        r = ReadRecordReal();
    for (std::int16_t& s : body.statistics.counts)
        s = ReadRecordShort();
    // Set before the format test, so a record older than format 5, or one with an empty block,
    // ends with the defaults and settings_stored false.
    body.settings = DefaultFitSettings();
    if (format >= 5) {
        const std::string block = ReadRecordCountedText(FitSettingsSize);
        if (CommandStatus == 0) return;
        // An empty block is a record written without fit settings.
        if (!block.empty()) {
            // Clears the defaults first, so that a block shorter than the array is followed by
            // zeros and not by leftover default bytes.
            std::fill(body.settings.begin(), body.settings.end(), std::uint8_t{0});
            std::copy(block.begin(), block.end(), body.settings.begin());
            body.settings_stored = true;
        }
        body.text_count = ReadRecordShort();
        if (CommandStatus == 0 || !CheckStoredCount(body.text_count, 4)) return;
        for (std::int32_t i = 0; i < body.text_count && CommandStatus != 0; ++i) {
            // Texts beyond KeptEquationNotes are still stepped over to keep the reading position
            // right. text_count keeps the stored number, so it can be larger than texts.size(),
            // and loops over texts must use the latter.
            if (i < KeptEquationNotes) {
                body.texts.push_back(ReadRecordString());
            } else {
                SkipRecordText();
            }
        }
    }
    // True only when every read up to the last text succeeded; the early returns above leave it
    // false.
    body.statistics_read = CommandStatus != 0;
}

// Writes the layout that format 5 and later are read in: head fields, terms and flags, then the
// body in the order ReadEquationBody takes it. The format is not tested, so fields older formats
// lack are put out as well.
void WriteEquationBody(const equation_head_type& equation, const equation_body_type& body) {
    if (CommandStatus == 0) return;
    WriteRecordInt32(equation.frequency);
    WriteRecordShort(equation.fit_status);
    WriteRecordInt32(equation.fit_first);
    WriteRecordInt32(equation.fit_last);
    WriteTermsAndFlags(equation);
    WriteRecordName(body.lhs_name);
    WriteRecordFlag(body.normalized);
    if (body.normalized) WriteRecordString(body.normalization);
    WriteRecordByte(static_cast<std::uint8_t>(body.ar_lags.size()));
    for (std::int16_t lag : body.ar_lags)
        WriteRecordShort(lag);
    WriteRecordByte(static_cast<std::uint8_t>(body.ma_lags.size()));
    for (std::int16_t lag : body.ma_lags)
        WriteRecordShort(lag);
    WriteRecordByte(body.matrix_parameters);
    // Counted afresh from the lists being written, by the same rule as ReadEquationTerms and
    // ReadEquationBody, because a reader will derive the number from those lists. If the rules
    // drift apart, the t-values and all after them are read from the wrong place.
    std::int32_t count = 0;
    for (const equation_term& term : equation.terms)
        count += static_cast<std::int32_t>(term.lags.size());
    if (equation.constant) ++count;
    if (equation.seasonal) count += std::max(PeriodsPerYearAt(equation.frequency) - 1, 0);
    count += static_cast<std::int32_t>(body.ar_lags.size() + body.ma_lags.size()) +
             body.matrix_parameters;
    WriteReals(body.coefficients, count);
    WriteReals(body.t_values, count);
    for (std::int32_t n : body.statistics.periods)
        WriteRecordInt32(n);
    WriteRecordReals(body.statistics.reals);
    for (std::int16_t s : body.statistics.counts)
        WriteRecordShort(s);
    // The two zeros come back as an empty block and a text count of 0, so the reader falls back on
    // the default settings. Texts held in the body are not written in this case.
    if (!body.settings_stored) {
        // No fit settings: an empty block and no texts.
        WriteRecordShort(0);
        WriteRecordShort(0);
        return;
    }
    WriteRecordCountedText(
        FitSettingsSize,
        std::span(reinterpret_cast<const char*>(body.settings.data()), body.settings.size()));
    // Three texts are written as seven, the last four empty, while nine are written as nine.
    const std::int32_t texts =
        std::max<std::int32_t>(TextsWritten, static_cast<std::int32_t>(body.texts.size()));
    WriteRecordShort(static_cast<std::int16_t>(texts));
    for (std::int32_t i = 0; i < texts; ++i)
        WriteRecordString(i < static_cast<std::int32_t>(body.texts.size())
                              ? std::string_view(body.texts[static_cast<std::size_t>(i)])
                              : std::string_view());
}

void WriteMetricBody(const equation_head_type& metric) {
    if (CommandStatus == 0) return;
    WriteRecordInt32(metric.frequency);
    WriteTermsAndFlags(metric);
}

// Sharing ReadEquationHead lets a METRIC read earlier reuse the room of its terms, and leaves it
// without terms if the read fails.
void ReadMetricBody(equation_head_type& metric) {
    ReadEquationHead(false, metric);
}

}  // namespace quorin
