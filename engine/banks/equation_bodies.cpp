// Readers of the equation record. Every count that sizes what follows is bounded by its
// one-byte field or checked against the chain before anything is allocated for it.
#include "banks/equation_bodies.h"

#include <algorithm>

#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

constexpr std::uint8_t LagReadAsZero = 99;
constexpr int CaptionLength = 64;

std::vector<std::int16_t> ReadShorts(std::int32_t count) {
    std::vector<std::int16_t> values;
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && CommandStatus != 0; ++i)
        values.push_back(ReadRecordShort());
    return values;
}

std::vector<double> ReadReals(std::int32_t count) {
    std::vector<double> values;
    if (!CheckStoredCount(count, 8)) return values;
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && CommandStatus != 0; ++i)
        values.push_back(ReadRecordReal());
    return values;
}

// Periods per year of a frequency, with the session switched to it for the question.
std::int32_t PeriodsPerYearAt(std::int32_t frequency_code) {
    if (frequency_code == Settings.session.frequency_code) return Dates.periods_per_year;
    frequency_state_type saved;
    SaveFrequency(saved);
    SetFrequency(frequency_code);
    const std::int32_t periods = Dates.periods_per_year;
    RestoreFrequency(saved);
    return periods;
}

equation_term ReadTerm(int format) {
    equation_term term;
    term.plain = ReadRecordBoolean();
    if (term.plain) {
        term.name = ReadRecordName();
    } else {
        term.expression = ReadRecordString();
        term.expression_flag = ReadRecordBoolean();
    }
    term.lag = ReadRecordByte();
    if (term.lag == LagReadAsZero) term.lag = 0;
    term.flags = ReadRecordByte();
    term.variables = ReadShorts(ReadRecordByte());
    term.polynomial = ReadRecordBoolean();
    if (term.polynomial) {
        for (std::uint8_t& b : term.polynomial_bytes)
            b = ReadRecordByte();
        if (format >= 3) term.polynomial_flag = ReadRecordBoolean();
        term.polynomial_real_flag = ReadRecordBoolean();
        for (double& r : term.polynomial_reals)
            r = ReadRecordReal();
    }
    return term;
}

}  // namespace

void ReadEquationHeadFields(bool head, equation_head_type& equation) {
    equation = equation_head_type{};
    if (CommandStatus == 0) return;
    const int format = BankIo.current_format_version;
    equation.frequency = ReadRecordInt32();
    if (format >= 5) {
        const std::int16_t head_short = ReadRecordShort();
        const std::int32_t head_first = ReadRecordInt32();
        const std::int32_t head_second = ReadRecordInt32();
        if (head) {
            equation.head_short = head_short;
            equation.head_first = head_first;
            equation.head_second = head_second;
        }
    }
    equation.term_count = ReadRecordByte();
    if (CommandStatus == 0) equation = equation_head_type{};
}

void ReadEquationTerms(equation_head_type& equation) {
    equation.terms.clear();
    equation.coefficient_count = 0;
    if (CommandStatus == 0) return;
    const int format = BankIo.current_format_version;
    equation.terms.reserve(equation.term_count);
    std::int32_t count = 0;
    for (int i = 0; i < equation.term_count && CommandStatus != 0; ++i) {
        equation.terms.push_back(ReadTerm(format));
        count += static_cast<std::int32_t>(equation.terms.back().variables.size());
    }
    equation.flag_a = ReadRecordBoolean();
    equation.flag_b = ReadRecordBoolean();
    if (CommandStatus == 0) {
        equation.terms.clear();
        return;
    }
    if (equation.flag_a) ++count;
    if (equation.flag_b) count += std::max(PeriodsPerYearAt(equation.frequency) - 1, 0);
    equation.coefficient_count = count;
}

void ReadEquationHead(bool head, equation_head_type& equation) {
    ReadEquationHeadFields(head, equation);
    ReadEquationTerms(equation);
}

void ReadEquationBody(bool statistics, const equation_head_type& equation,
                      equation_body_type& body) {
    body = equation_body_type{};
    if (CommandStatus == 0) return;
    const int format = BankIo.current_format_version;
    if (format > NewestEquationFormat) {
        ReportCommandError("NEWOBJCT");
        return;
    }
    body.name = ReadRecordName();
    body.has_text = ReadRecordBoolean();
    if (body.has_text) body.text = ReadRecordString();
    body.first_lags = ReadShorts(ReadRecordByte());
    if (format >= 4) body.second_lags = ReadShorts(ReadRecordByte());
    if (format >= 5) {
        body.extra_coefficients = ReadRecordByte();
    } else {
        body.old_flag = ReadRecordBoolean();
    }
    if (CommandStatus == 0) return;
    body.coefficient_count =
        equation.coefficient_count + static_cast<std::int32_t>(body.first_lags.size()) +
        static_cast<std::int32_t>(body.second_lags.size()) + body.extra_coefficients;
    body.coefficients = ReadReals(body.coefficient_count);
    if (CommandStatus == 0) return;
    if (format < 4 && !body.old_flag && body.coefficient_count == 1) {
        body.old_flag = true;
        body.coefficients[0] = 1.0;
    }
    if (!statistics) return;
    body.standard_errors = ReadReals(body.coefficient_count);
    for (std::int32_t& n : body.fit_counts)
        n = ReadRecordInt32();
    for (double& r : body.fit_statistics)
        r = ReadRecordReal();
    for (std::int16_t& s : body.fit_flags)
        s = ReadRecordShort();
    if (format >= 5) {
        body.caption = ReadRecordCountedText(CaptionLength);
        body.note_count = ReadRecordShort();
        if (CommandStatus == 0 || !CheckStoredCount(body.note_count, 4)) return;
        for (std::int32_t i = 0; i < body.note_count && CommandStatus != 0; ++i) {
            if (i < KeptEquationNotes) {
                body.notes.push_back(ReadRecordString());
            } else {
                SkipRecordText();
            }
        }
    }
    body.statistics_read = CommandStatus != 0;
}

}  // namespace quorin
