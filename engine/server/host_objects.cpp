// Object bodies on the host link, each laid out once for both directions.
#include "server/host_objects.h"

#include <algorithm>
#include <cstring>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/series_pool.h"
#include "kernel/texts.h"
#include "server/host_datagrams.h"
#include "server/host_fields.h"

namespace quorin {

namespace {

constexpr std::int32_t SettingsWireLength = 28;
// A sender always writes this many texts; a reader accepts another number but keeps no more than
// these.
constexpr std::int32_t SettingsTextsWritten = 7;
// More procedure arguments than a record stores are damage.
constexpr std::int32_t MaxProcedureArguments = 255;

// Most functions below serve both directions: each field call writes its argument when this is
// true and otherwise reads into it. The order of the calls is therefore the wire layout, and a
// change to it affects sender and reader alike.
bool Sending() {
    return HostFields.sending;
}

bool LinkOk() {
    return HostCodec.link_active;
}

// An empty string is sent as a null text. The text made for sending is temporary and freed here.
void FieldString(std::string& s) {
    if (Sending()) {
        text_type text = s.empty() ? nullptr : StringToText(s);
        PutText(text);
        FreeText(text);
        return;
    }
    GetTextChars(s);
}

// A count the reader sizes something by: sent as it is, read and checked against 0..limit.
bool FieldCount(std::int32_t& count, int digits, std::int32_t limit) {
    // The range test also applies when sending, but by then the number is already written. On
    // false the caller must stop and not use the count as a size.
    FieldNumber(count, digits);
    return count >= 0 && count <= limit;
}

void FieldByte(std::uint8_t& value, int digits) {
    std::int32_t n = value;
    FieldNumber(n, digits);
    // A number outside the byte is held at the nearest end, so 300 becomes 255 instead of wrapping
    // to 44.
    value = static_cast<std::uint8_t>(std::clamp(n, 0, 255));
}

void FieldSmallByte(std::uint8_t& value) {
    std::int32_t n = value;
    FieldSmall(n);
    value = static_cast<std::uint8_t>(n);
}

void FieldFlag(std::uint8_t& value) {
    bool b = value != 0;
    FieldBool(b);
    // This runs in both directions, so sending also turns any non-zero value into 1 in the
    // caller's record.
    value = b ? 1 : 0;
}

void FieldShort(std::int16_t& value, int digits) {
    std::int32_t n = value;
    FieldNumber(n, digits);
    value = static_cast<std::int16_t>(std::clamp<std::int32_t>(n, INT16_MIN, INT16_MAX));
}

// Lags as a member list: only strictly increasing lags below 100 keep their coefficients'
// places on the far side.
bool LagsTravel(const std::vector<std::int16_t>& lags) {
    // Lags 1, 2, 4 pass. Lags 2, 1 would come back as 1, 2 and swap their coefficients, and a
    // repeated lag would come back once, so both are refused.
    for (std::size_t i = 0; i < lags.size(); ++i) {
        if (lags[i] < 0 || lags[i] > 99) return false;
        if (i > 0 && lags[i] <= lags[i - 1]) return false;
    }
    return true;
}

// Lags travel as a set, without order or repeats, and are rebuilt by an upward scan. The sender
// must have passed them through LagsTravel first.
void FieldLags(std::vector<std::int16_t>& lags) {
    if (Sending()) {
        member_set members;
        for (std::int16_t lag : lags)
            members.set(static_cast<std::size_t>(lag));
        PutMemberList(members);
        return;
    }
    const member_set members = GetMemberList();
    lags.clear();
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i]) lags.push_back(static_cast<std::int16_t>(i));
}

void FieldReals(std::vector<double>& values, std::int32_t count) {
    // Values that never arrive because the link fails stay NA.
    if (!Sending()) values.assign(static_cast<std::size_t>(count), NA);
    for (std::int32_t i = 0; i < count && LinkOk(); ++i) {
        double& v = values[static_cast<std::size_t>(i)];
        if (Sending() && static_cast<std::size_t>(i) >= values.size()) {
            PutReal(NA);
            continue;
        }
        FieldReal(v);
    }
}

// The flags for plain and polynomial go ahead of the parts they govern, because the reader
// branches on the value it has just received. The degree is tested only after the whole term has
// been passed.
bool FieldTerm(equation_term& term) {
    FieldBool(term.plain);
    if (term.plain) {
        FieldName(term.name);
    } else {
        FieldString(term.expression);
        FieldFlag(term.trailing_byte);
    }
    FieldByte(term.first_lag, 2);
    FieldByte(term.last_lag, 2);
    FieldLags(term.lags);
    FieldBool(term.polynomial);
    if (term.polynomial) {
        FieldByte(term.degree, 2);
        FieldByte(term.from, 2);
        FieldByte(term.to, 2);
        FieldBool(term.near_end);
        FieldBool(term.far_end);
        FieldReal(term.end_weight);
        FieldReal(term.sum);
        FieldReal(term.sum_weight);
    }
    return term.degree <= StoredDegreeLimit;
}

// The 28 characters of the settings block: the fields the host knows, in its order.
void FieldSettingsFields(equation_settings_block& s) {
    FieldFlag(s.marker);
    FieldFlag(s.unused_1);
    FieldFlag(s.instruments);
    FieldFlag(s.weighted);
    FieldFlag(s.unused_4[0]);
    FieldShort(s.limit, 3);
    FieldReal(s.delrho);
    FieldShort(s.backtrak, 3);
    std::int16_t reserved_18 = 0;
    std::int16_t reserved_20 = 0;
    // The four bytes are carried as two 16-bit numbers. Copying with memcpy avoids any demand on
    // their alignment.
    std::memcpy(&reserved_18, &s.unused_18[0], 2);
    std::memcpy(&reserved_20, &s.unused_18[2], 2);
    FieldShort(reserved_18, 3);
    FieldShort(reserved_20, 3);
    std::memcpy(&s.unused_18[0], &reserved_18, 2);
    std::memcpy(&s.unused_18[2], &reserved_20, 2);
    FieldReal(s.durbin_h);
    FieldFlag(s.ar_transformed);
}

// The settings block is followed by a counted list of texts, each part with its own length so that
// either can grow. An equation without stored settings sends the default block.
bool FieldEquationSettings(equation_body_type& body) {
    equation_settings_block block =
        body.settings_stored ? DecodeEquationSettings(body.settings) : DefaultEquationSettings();
    std::int32_t length = SettingsWireLength;
    // The sender gives 28. A reader refuses less, since the known fields would not fit, and
    // accepts more up to the message limit.
    if (!FieldCount(length, 3, MaxHostMessage) || length < SettingsWireLength) return false;
    // The reader starts from a fresh block, so fields with no place on the wire don't keep the
    // values decoded above.
    if (!Sending()) block = equation_settings_block{};
    FieldSettingsFields(block);
    // Skips what a longer block adds: a length of 34 drops 6 characters. When sending, the length
    // is 28 and the loop does nothing.
    for (std::int32_t i = SettingsWireLength; i < length && LinkOk(); ++i) {
        char skipped = ' ';
        GetHostChar(skipped);
    }
    std::int32_t texts = SettingsTextsWritten;
    if (!FieldCount(texts, 3, MaxHostMessage)) return false;
    if (Sending()) {
        // Missing texts are sent as empty ones and those past the limit are left out, so the
        // number announced is the number written.
        for (std::int32_t i = 0; i < texts; ++i) {
            std::string text =
                static_cast<std::size_t>(i) < body.texts.size() ? body.texts[i] : std::string();
            FieldString(text);
        }
        return true;
    }
    body.settings = EncodeEquationSettings(block);
    body.settings_stored = true;
    body.texts.clear();
    for (std::int32_t i = 0; i < texts && LinkOk(); ++i) {
        std::string text;
        FieldString(text);
        // Texts past the limit are still read, to keep the place in the message, and then dropped:
        // of 10, the first 7 are stored.
        if (i < SettingsTextsWritten) body.texts.push_back(std::move(text));
    }
    body.text_count = static_cast<std::int32_t>(body.texts.size());
    return true;
}

// Adds up the coefficients in their stored order: term lags, constant, seasonals, AR, MA, matrix
// parameters. With 4 term lags, a constant, quarterly seasonals (4 - 1 = 3) and one AR lag the
// count is 9. The frequency and all the lags must be known before the call.
std::int32_t CountedCoefficients(const host_equation_body& e) {
    std::int32_t count = 0;
    for (const equation_term& term : e.head.terms)
        count += static_cast<std::int32_t>(term.lags.size());
    if (e.head.constant) ++count;
    if (e.head.seasonal) count += std::max(PeriodsPerYearOf(e.head.frequency) - 1, 0);
    count += static_cast<std::int32_t>(e.body.ar_lags.size() + e.body.ma_lags.size());
    count += HostFields.transfer_record_version >= 5 ? e.body.matrix_parameters : 0;
    return count % 256;
}

}  // namespace

// A reader learns the number of values from first and last, as no count is sent. On false the
// series may be partly filled and must not be used.
bool FieldSeries(host_series_body& series, bool web_reals) {
    FieldString(series.text);
    FieldNumber(series.frequency, 3);
    FieldNumber(series.first, 3);
    FieldNumber(series.last, 3);
    std::int32_t width = 8;
    FieldSmall(width);
    if (Sending()) {
        for (double v : series.values)
            PutReal(v);
        return true;
    }
    // Worked out in 64 bits because last - first can overflow 32 with damaged input. First 10 and
    // last 12 give 3 values.
    const std::int64_t count = std::int64_t{series.last} - series.first + 1;
    // The web link writes 0 where a host writes 8: its values are doubles all the same.
    if ((width != 8 && !web_reals) || count < 1 || count > MaxSeriesValues || !LinkOk())
        return false;
    // Every value is written below, or the series is refused: no need to fill the room first
    // (it is often the room of the series received before).
    series.values.resize(static_cast<std::size_t>(count));
    // An ordinary host's values are fetched in one call; the web link's need their own reader, one
    // value at a time.
    if (!web_reals) {
        GetReals(series.values);
        return LinkOk();
    }
    for (double& v : series.values) {
        if (!LinkOk()) break;
        v = GetRealWeb();
    }
    return LinkOk();
}

bool FieldMatrix(host_matrix_body& matrix) {
    FieldNumber(matrix.rows, 3);
    FieldNumber(matrix.columns, 3);
    // The product is taken in 64 bits: 70000 by 70000 would overflow 32. The limit test below
    // comes before the count is narrowed for FieldReals. Zero rows or columns give an empty
    // matrix.
    const std::int64_t cells = std::int64_t{matrix.rows} * matrix.columns;
    if (!Sending() && (matrix.rows < 0 || matrix.columns < 0 || cells > MaxSeriesValues))
        return false;
    FieldReals(matrix.values, static_cast<std::int32_t>(cells));
    return LinkOk();
}

// The record version shapes the layout: MA lags from 4 on; matrix parameters, the fit range and
// settings from 5 on. To send in an older version, first run ConvertEquationForHost, since
// CountedCoefficients still counts MA lags that the older layout leaves out.
bool FieldEquation(host_equation_body& e) {
    const int version = HostFields.transfer_record_version;
    equation_head_type& head = e.head;
    equation_body_type& body = e.body;
    if (Sending()) {
        // Tested before the first field is written, so an equation that can't travel sends
        // nothing.
        for (const equation_term& term : head.terms)
            if (!LagsTravel(term.lags)) return false;
        if (!LagsTravel(body.ar_lags) || !LagsTravel(body.ma_lags)) return false;
    }
    FieldNumber(head.frequency, 3);
    frequency_state_type saved;
    // The reader switches to the equation's frequency while its fields are read. From here to
    // RestoreFrequency there must be no early return, or the engine would be left in the wrong
    // frequency; failures are carried in ok instead.
    SaveFrequency(saved);
    if (!Sending()) SetFrequency(head.frequency);
    // The status has two places in the layout: here from version 5, and after the lags as a
    // shorter number before that. It is kept in code until either has been passed.
    std::int32_t code = head.fit_status;
    if (version >= 5) {
        FieldNumber(code, 3);
        FieldNumber(head.fit_first, 3);
        FieldNumber(head.fit_last, 3);
    }
    std::int32_t terms = static_cast<std::int32_t>(head.terms.size());
    bool ok = FieldCount(terms, 2, StoredTermLimit);
    if (ok && !Sending()) head.terms.assign(static_cast<std::size_t>(terms), equation_term{});
    for (std::int32_t i = 0; ok && i < terms && LinkOk(); ++i)
        ok = FieldTerm(head.terms[static_cast<std::size_t>(i)]);
    head.term_count = static_cast<std::uint8_t>(head.terms.size());
    if (ok) {
        FieldBool(head.constant);
        FieldBool(head.seasonal);
        FieldName(body.lhs_name);
        FieldBool(body.normalized);
        if (body.normalized) FieldString(body.normalization);
        FieldLags(body.ar_lags);
        if (version >= 4) {
            FieldLags(body.ma_lags);
        } else if (!Sending()) {
            // Old MA lags in a reused body would be counted below and throw off the number of
            // coefficients to read.
            body.ma_lags.clear();
        }
        if (version >= 5) {
            std::int32_t further = body.matrix_parameters;
            ok = FieldCount(further, 2, StoredParameterLimit);
            // A negative count has already failed the test above; the member gets 0 instead of a
            // wrapped byte.
            body.matrix_parameters = static_cast<std::uint8_t>(std::max(further, 0));
        } else {
            FieldNumber(code, 2);
            if (!Sending()) body.matrix_parameters = 0;
        }
    }
    head.fit_status =
        static_cast<std::int16_t>(std::clamp<std::int32_t>(code, INT16_MIN, INT16_MAX));
    body.fit_status = head.fit_status;
    // The number of coefficients isn't sent. Both sides derive it from the fields already passed,
    // so they must count by the same rule or everything after this point is misread.
    const std::int32_t count = ok ? CountedCoefficients(e) : 0;
    if (ok && !Sending() && count > StoredCoefficientLimit) ok = false;
    if (ok) {
        // The head's count leaves out AR, MA and matrix parameters: 9 in all with one AR lag gives
        // 8 here, while the body keeps 9.
        head.coefficient_count =
            count - static_cast<std::int32_t>(body.ar_lags.size() + body.ma_lags.size()) -
            (version >= 5 ? body.matrix_parameters : 0);
        body.coefficient_count = count;
        FieldReals(body.coefficients, count);
        FieldReals(body.t_values, count);
        for (std::int32_t& n : body.statistics.periods)
            FieldNumber(n, 3);
        for (double& r : body.statistics.reals)
            FieldReal(r);
        for (std::int16_t& s : body.statistics.counts)
            FieldShort(s, 3);
        body.statistics_read = true;
        if (version >= 5) {
            ok = FieldEquationSettings(body);
        } else if (!Sending()) {
            // An older record carries no settings, so the defaults are put in and marked as not
            // stored.
            body.settings = DefaultFitSettings();
            body.settings_stored = false;
            body.texts.clear();
            body.text_count = 0;
        }
    }
    // Reached after a failure too, so the engine's frequency comes back in every case.
    RestoreFrequency(saved);
    return ok && LinkOk();
}

bool FieldList(std::string& list) {
    FieldString(list);
    return LinkOk();
}

bool FieldProcedure(host_procedure_body& p) {
    // Checked before anything is written: a text that cannot travel sends nothing.
    if (Sending() && HostFields.transfer_record_version >= 4 && !EscapedTextTravels(p.text))
        return false;
    // A far procedure's system flag is not taken over.
    bool system = false;
    // Sent as false whatever the procedure is. The value received is read to keep the place and
    // then ignored.
    FieldBool(system);
    std::int32_t count = static_cast<std::int32_t>(p.arguments.size());
    if (!FieldCount(count, 2, MaxProcedureArguments)) return false;
    if (!Sending()) p.arguments.assign(static_cast<std::size_t>(count), procedure_argument_type{});
    for (procedure_argument_type& a : p.arguments) {
        if (!LinkOk()) break;
        FieldSmallByte(a.kind);
        FieldNumber(a.list_length, 3);
        FieldKey(a.key);
        FieldName(a.user_name);
        FieldSmall(a.length);
        FieldString(a.prompt);
        FieldSmall(a.level);
        FieldString(a.default_text);
    }
    // Before version 4 the body travels as an ordinary string; from 4 on it goes as escaped text,
    // which is why only that case is tested at the top.
    if (HostFields.transfer_record_version < 4) {
        FieldString(p.text);
        return LinkOk();
    }
    return FieldEscapedText(p.text) && LinkOk();
}

// A count and then the fields. A count of 0 is valid and gives an empty structure.
bool FieldStructure(host_structure_body& fields) {
    std::int32_t count = static_cast<std::int32_t>(fields.size());
    FieldNumber(count, 2);
    if (count < 0) return false;
    if (!Sending()) fields.assign(static_cast<std::size_t>(count), structure_field{});
    for (structure_field& f : fields) {
        if (!LinkOk()) break;
        FieldName(f.name);
        FieldString(f.label);
        FieldNumber(f.length, 3);
        FieldChar(f.format);
        // The length is checked as soon as its field has been read. The entries filled so far stay
        // in place, so the caller must discard them on false.
        if (!Sending() && (f.length < 0 || f.length > 999)) return false;
    }
    return LinkOk();
}

bool FieldDocument(host_document_body& lines) {
    std::int32_t count = static_cast<std::int32_t>(lines.size());
    FieldNumber(count, 2);
    if (count < 0) return false;
    // The old lines are replaced before reading. If the link then fails, the lines not reached
    // stay empty and the result is false.
    if (!Sending()) lines.assign(static_cast<std::size_t>(count), std::string());
    for (std::string& line : lines) {
        if (!LinkOk()) break;
        FieldString(line);
    }
    return LinkOk();
}

// Cuts the equation down to what the lower of the two record versions can hold. The result is a
// set of bits: 1 for lost coefficients, 2 for lost settings or texts, 0 for no loss. The equation
// is changed in place, so pass a copy if the original is still needed.
int ConvertEquationForHost(host_equation_body& e, int stored_version, int host_version,
                           int& transfer_version) {
    transfer_version = std::min(stored_version, host_version);
    equation_head_type& head = e.head;
    equation_body_type& body = e.body;
    int losses = 0;
    // Counts the coefficients that stand ahead of the AR ones, by the same rule as
    // CountedCoefficients; the cuts below take their positions from it.
    std::int32_t before_ar = 0;
    for (const equation_term& term : head.terms)
        before_ar += static_cast<std::int32_t>(term.lags.size());
    if (head.constant) ++before_ar;
    if (head.seasonal) before_ar += std::max(PeriodsPerYearOf(head.frequency) - 1, 0);
    // Cuts n entries from position at out of both vectors, keeping each coefficient beside its
    // t-value. The range is clipped to the vector: with 8 entries, a cut of 3 from position 7
    // removes only the last.
    const auto drop = [&](std::int32_t at, std::int32_t n) {
        for (std::vector<double>* v : {&body.coefficients, &body.t_values}) {
            const auto from = static_cast<std::size_t>(
                std::min<std::int32_t>(at, static_cast<std::int32_t>(v->size())));
            const auto to = static_cast<std::size_t>(
                std::min<std::int32_t>(at + n, static_cast<std::int32_t>(v->size())));
            v->erase(v->begin() + static_cast<std::ptrdiff_t>(from),
                     v->begin() + static_cast<std::ptrdiff_t>(to));
        }
    };
    const auto ar = static_cast<std::int32_t>(body.ar_lags.size());
    const auto ma = static_cast<std::int32_t>(body.ma_lags.size());
    // Matrix parameters come last, so they are cut first, while the MA coefficients still stand
    // ahead of them. With 5 before AR, 1 AR, 2 MA and 3 matrix parameters, version 3 cuts 3 from
    // position 8, then 2 from position 6, leaving 6.
    if (transfer_version < 5 && body.matrix_parameters > 0) {
        drop(before_ar + ar + ma, body.matrix_parameters);
        body.matrix_parameters = 0;
        losses |= 1;
    }
    if (transfer_version < 4 && ma > 0) {
        drop(before_ar + ar, ma);
        body.ma_lags.clear();
        losses |= 1;
    }
    if (transfer_version < 5) {
        // No settings travel below version 5, so any stored block or text counts as a loss,
        // whatever it holds.
        if (body.settings_stored || !body.texts.empty()) losses |= 2;
    } else {
        const equation_settings_block block = body.settings_stored
                                                  ? DecodeEquationSettings(body.settings)
                                                  : DefaultEquationSettings();
        // The block's ARIMA fields have no place on the wire.
        if (block.arima != 0 || block.difference_count != 0 || block.lambda != 0.0 ||
            block.differences != decltype(block.differences){} ||
            body.texts.size() > static_cast<std::size_t>(SettingsTextsWritten))
            losses |= 2;
    }
    // Applies only to an old record with fit status 0 and a single coefficient, going to a host
    // that knows version 5: it is marked with status 1 and its coefficient set to 1.
    if (host_version >= 5 && stored_version <= 3 && head.fit_status == 0 &&
        body.coefficients.size() == 1) {
        head.fit_status = 1;
        body.coefficients[0] = 1.0;
    }
    // Taken from the vector itself, so it reflects the cuts made above.
    body.coefficient_count = static_cast<std::int32_t>(body.coefficients.size());
    return losses;
}

}  // namespace quorin
