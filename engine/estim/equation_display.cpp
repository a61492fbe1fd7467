// The equation display: see equation_display.h.
#include "estim/equation_display.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "estim/text_plot.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

constexpr int PageRows = 24;
constexpr int LastColumn = 78;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string TermLabel(const equation_term_type& term) {
    if (term.plain_name == 0) return Lower(term.text);
    std::string name(TrimRightName(term.name));
    const std::size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    return Lower(name);
}

bool IsOperator(char c) {
    return c == '*' || c == '+' || c == '-' || c == '/';
}

// The picture under way: the canvas rows, the row and column reached, the page breaks.
struct picture {
    int row = 1;
    int column = 5;
    int width = 7;  // the coefficient field
    int decimals = 6;
    int label_lines = 1;
    int moved = 0;           // rows the canvas has moved up so far
    bool line_full = false;  // a label wrapped: the next item starts a new line

    void Clear(int from, int to) { ClearPlotArea(from, to, 1, LastColumn); }

    // Before a block of r more rows that would pass the page: the rows above the block (a
    // full page at most) are printed and the rest moves up. Moving by a whole page while the
    // block starts higher would put the block above the canvas and lose it.
    void Room(int r) {
        if (row + r < PageRows + 1) return;
        const int shift = std::min(row - 1, PageRows);
        if (shift <= 0) return;
        ShowPlotCanvas(shift, LastColumn, true);
        for (int i = 0; i + shift < PlotRows; ++i)
            TextPlot.canvas[static_cast<std::size_t>(i)] =
                TextPlot.canvas[static_cast<std::size_t>(i + shift)];
        Clear(PlotRows - shift + 1, PlotRows);
        row -= shift;
        moved += shift;
    }

    void NewLine() {
        line_full = false;
        column = 5;
        row += label_lines + 2;
        label_lines = 1;
        Room(0);
    }

    // A label written in lower case from column up to limit; a line that runs over breaks
    // after its last operator. Returns the lines used.
    int Label(std::string_view text, int limit) {
        int lines = 1;
        int r = row;
        int c = column;
        int start = column;
        int after_operator = -1;  // column after the last operator of this line
        bool in_bracket = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char ch = text[i];
            if (c > limit) {
                int carry_from = c;
                if (!IsOperator(ch) && after_operator > start) carry_from = after_operator;
                std::string carried;
                for (int k = carry_from; k < c; ++k) {
                    carried += PlotCharAt(r, k);
                    int at = k;
                    PutPlotChar(' ', r, at);
                }
                ++r;
                ++lines;
                if (r > PageRows) {
                    row = r - 1;
                    Room(1);
                    r = row + 1;
                }
                c = start;
                for (char k : carried) {
                    PutPlotChar(k, r, c);
                }
                after_operator = -1;
            }
            if (ch == '[') in_bracket = true;
            if (ch == ']') in_bracket = false;
            PutPlotChar(ch, r, c);
            if (IsOperator(ch) && !in_bracket) after_operator = c;
        }
        column = c;
        return lines;
    }

    // One coefficient item: sign, value, label; its t-value in brackets beneath.
    // A label that is no product (a block's name after a constant) follows one blank.
    void Item(double coefficient, double t_value, std::string_view label, bool first, int extra,
              bool product = true) {
        const int need = label.empty() ? 0 : static_cast<int>(label.size()) + 3;
        // After a wrapped label the row below is taken, so the next item never shares its line.
        if (column > 5 && (line_full || column + need + width + extra > LastColumn)) NewLine();
        int c = column + 1;
        PutPlotChar(first && coefficient >= 0 ? ' ' : (coefficient < 0 ? '-' : '+'), row, c);
        const int number = column + 3;
        PutPlotNumber(row, number, width, 0, decimals, std::fabs(coefficient));
        int open = number - 1;
        PutPlotChar('(', row + 1, open);
        PutPlotNumber(row + 1, number, width, 0, decimals,
                      t_value >= NA ? t_value : std::fabs(t_value));
        int close = number + width;
        PutPlotChar(')', row + 1, close);
        column = number + width;
        if (!label.empty()) {
            int at = column;
            PutPlotBytes(product ? " * " : " ", row, at);
            column = at;
            // A label that wraps over the page end moves the item's row up with the canvas.
            const int saved_row = row;
            const int saved_moved = moved;
            const int lines = Label(label, LastColumn);
            label_lines = std::max(label_lines, lines);
            line_full = lines > 1;
            row = saved_row - (moved - saved_moved);
        }
        column += 1;
    }
};

std::string DateText(std::int32_t packed) {
    const int day = packed % 32;
    const int month = (packed / 32) % 16;
    const int year = packed / 512 + 1980;
    std::string text = day < 10 ? " " + std::to_string(day) : std::to_string(day);
    text += ' ';
    if (month >= 1 && month <= 12) text += KeywordText(KwMonths + month - 1);
    text += ' ' + std::to_string(year);
    return text;
}

std::string MonthlyForm(const period_date_type& d) {
    std::string text = " ";
    if (d.month >= 1 && d.month <= 12) text += KeywordText(KwMonths + d.month - 1);
    return text + ' ' + std::to_string(1900 + d.year);
}

// A period of the sample as the picture writes it for the session frequency.
std::string SamplePeriod(std::int32_t period, bool start) {
    period_date_type d;
    PeriodToDate(period, start, d);
    const std::uint8_t kind = Settings.session.frequency_kind;
    switch (kind) {
        case FreqANNUAL:
            return std::to_string(1900 + d.notation_year);
        case FreqSEMIANNUAL:
        case FreqQUARTERLY:
        case FreqBIMONTHLY:
        case FreqPERIODIC: {
            const Name16& word = Keywords.frequency_names[kind];
            return std::to_string(1900 + d.notation_year) + word[0] + std::to_string(d.period);
        }
        case FreqMONTHLY:
            return MonthlyForm(d);
        default: {
            std::string day = std::to_string(d.day);
            if (day.size() < 2) day.insert(0, " ");
            return day + MonthlyForm(d);
        }
    }
}

void StatisticEntry(std::string_view label, int row, int column, double value) {
    int c = column;
    PutPlotBytes(label, row, c);
    PutPlotNumber(row, column + 10, 7, 0, 4, value);
}

// The report's text i (the texts of the equation record), empty when it has none.
std::string_view ReportText(const fit_report_type& r, std::size_t i) {
    return i < r.texts.size() ? std::string_view(r.texts[i]) : std::string_view();
}

// The name and caption, the method and what it was fitted with.
void PrintReportHead(picture& p, const fit_report_type& r) {
    int column = 1;
    if (r.entry != nullptr) PutPlotObjectName(*r.entry, p.row, column);
    if (!r.caption.empty()) {
        p.row += PutPlotTextLines(r.caption, p.row, column + 2, false, LastColumn);
    } else {
        ++p.row;
    }
    // The method and what it was fitted with.
    const std::string method = "FM" + std::to_string(FitCode(r.fit_status));
    p.row += PutPlotMessage(MakeKey8(method), p.row, 1, "", false, LastColumn);
    if (r.fit_status == FitMethod::PooledCrossSection)
        p.row += PutPlotMessage(MakeKey8("DIAGSIML"), p.row, 1, "", false, 78);
    if (r.settings != nullptr) {
        const equation_settings_block& s = *r.settings;
        if (s.instruments != 0)
            p.row += PutPlotMessage(MakeKey8("FMMETRIC"), p.row, 1, ReportText(r, 1), false, 78);
        if (s.weighted != 0) {
            p.row += PutPlotMessage(MakeKey8("FMWEIGHT"), p.row, 1, ReportText(r, 2), false, 78);
            p.row += PutPlotMessage(MakeKey8("FMSTATWT"), p.row, 1, "", false, 78);
        }
        if (s.ar_transformed != 0)
            p.row += PutPlotMessage(MakeKey8("FMTLIMIT"), p.row, 1, "", false, 78);
    }
}

// The sample: its frequency, periods and range (of every block together for a system), the
// missing observations and the date of the fit.
void PrintReportSample(picture& p, const fit_report_type& r, const fit_statistics_type& st) {
    if (r.statistics_shown) {
        p.Room(4);
        std::string line(TrimRightName(Keywords.frequency_names[Settings.session.frequency_kind]));
        std::int32_t sample_first = st.first_period;
        std::int32_t sample_last = st.last_period;
        std::int32_t periods = st.last_period - st.first_period + 1;
        if (r.system != nullptr && !r.system->blocks.empty()) {
            // The blocks together: the earliest start, the latest end, every block's periods.
            sample_first = r.system->blocks.front().first_period;
            sample_last = r.system->blocks.front().last_period;
            periods = 0;
            for (const fit_system_block& block : r.system->blocks) {
                sample_first = std::min(sample_first, block.first_period);
                sample_last = std::max(sample_last, block.last_period);
                periods += block.last_period - block.first_period + 1;
            }
        }
        std::string count = std::to_string(periods);
        if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
        line += " data for " + count + " periods from " + SamplePeriod(sample_first, true) +
                " to " + SamplePeriod(sample_last, false);
        PutPlotTextLines(line, p.row, 1, false, LastColumn);
        ++p.row;
        if (st.missing > 0) {
            PutPlotTextLines("Missing Observations: " + std::to_string(st.missing), p.row, 1, false,
                             LastColumn);
            ++p.row;
            PutPlotTextLines("Number of Observations Used: " + std::to_string(periods - st.missing),
                             p.row, 1, false, LastColumn);
            ++p.row;
        }
        PutPlotTextLines("Date: " + DateText(r.date), p.row, 1, false, LastColumn);
        p.row += 2;
    } else {
        ++p.row;
    }
}

// Lists the coefficients of the right-hand side and the processes in their places of the
// single-equation layout: each once, or once for each block of a system with the block's name.
struct coefficient_lister {
    picture& p;
    const fit_report_type& r;
    const fit_system_record* system;
    std::size_t place = 0;  // the next place of the layout

    // The coefficient and t-value of a place: the report's own, or a block's through its
    // index table.
    void ValueAt(std::size_t at, std::size_t block, double& coefficient, double& t_value) const {
        std::size_t i = at;
        if (system != nullptr) {
            assert(block < system->blocks.size());
            const std::vector<std::int32_t>& table = system->blocks[block].coefficient_index;
            i = at < table.size() && table[at] >= 0 ? static_cast<std::size_t>(table[at])
                                                    : r.coefficients.size();
        }
        coefficient = i < r.coefficients.size() ? r.coefficients[i] : NA;
        t_value = i < r.t_values.size() ? r.t_values[i] : NA;
    }
    bool Varies(std::size_t item) const {
        if (system == nullptr || item >= system->items.size()) return false;
        return system->items[item].varies || !IsBlankName(system->items[item].name);
    }
    // The next coefficient of an item.
    void Show(std::size_t item, const std::string& label, int extra, bool& first_item) {
        const std::size_t at = place++;
        double c = 0, t = 0;
        if (!Varies(item)) {
            ValueAt(at, 0, c, t);
            p.Item(c, t, label, first_item, extra);
            first_item = false;
            return;
        }
        for (std::size_t b = 0; b < system->blocks.size(); ++b) {
            ValueAt(at, b, c, t);
            p.Item(c, t, label + "(" + system->blocks[b].name + ")", first_item, extra,
                   !label.empty());
            first_item = false;
        }
    }
};

// The left-hand side and the coefficients of the right-hand side; answers the count of plain
// coefficients (the lags of the terms, the constant and the seasonal constants).
std::int32_t PrintReportEquation(picture& p, const fit_report_type& r, coefficient_lister& list,
                                 std::int32_t seasons) {
    p.Room(2);
    p.column = 1;
    const int lhs_lines = r.terms.empty() ? 1 : p.Label(TermLabel(r.terms[0]), 68);
    p.row += lhs_lines;
    int column = 3;
    PutPlotChar('=', p.row, column);
    p.column = 5;
    p.label_lines = 1;

    // The right-hand side.
    const std::size_t constant_item = r.terms.size();
    const std::size_t seasonal_item = constant_item + 1;
    std::int32_t linear = 0;
    for (std::size_t i = 0; i < r.terms.size(); ++i)
        for (std::int32_t j = NextLag(r.terms[i].lags, i == 0 ? 1 : 0); j >= 0;
             j = NextLag(r.terms[i].lags, j + 1))
            ++linear;
    const std::int32_t plain = linear + (r.constant ? 1 : 0) + seasons;
    bool first = true;
    if (plain == 0) {
        column = 5;
        PutPlotChar('0', p.row, column);
    } else if (plain == 1 && linear == 1 && !r.constant && !r.coefficients.empty() &&
               r.coefficients[0] == 1.0) {
        // A pure ARMA model: the series alone.
        const equation_term_type& term = r.terms.back();
        std::string label = TermLabel(term);
        for (std::int32_t j = NextLag(term.lags, 1); j >= 0; j = NextLag(term.lags, j + 1))
            label += "[-" + std::to_string(j) + "]";
        p.Label(label, LastColumn);
        list.place = 1;
    } else {
        for (std::size_t i = 0; i < r.terms.size(); ++i) {
            for (std::int32_t j = NextLag(r.terms[i].lags, i == 0 ? 1 : 0); j >= 0;
                 j = NextLag(r.terms[i].lags, j + 1)) {
                std::string label = TermLabel(r.terms[i]);
                if (j > 0) label += "[-" + std::to_string(j) + "]";
                list.Show(i, label, 14, first);
            }
        }
        if (r.constant) list.Show(constant_item, "", 10, first);
        for (std::int32_t s = 2; s <= seasons + 1; ++s) {
            std::string label = "SEASON__";
            const std::string digits = std::to_string(s);
            label.replace(label.size() - digits.size(), digits.size(), digits);
            list.Show(seasonal_item, label, 10, first);
        }
    }
    p.row += p.label_lines + 1;
    return plain;
}

// The polynomial lags of the terms, with their end and sum constraints.
void PrintReportPolynomialLags(picture& p, const fit_report_type& r) {
    int column = 1;
    bool heading = false;
    for (const equation_term_type& term : r.terms) {
        if (term.pdl.flag == 0) continue;
        if (!heading) {
            p.Room(4);
            p.row += 1;
            column = 1;
            PutPlotBytes("Polynomial lags:", p.row, column);
            ++p.row;
            heading = true;
        }
        p.Room(3);
        p.column = 5;
        p.row += p.Label(TermLabel(term), LastColumn);
        std::string items = "from " + std::string(term.pdl.from < 10 ? " " : "") +
                            std::to_string(term.pdl.from) + " to " +
                            std::string(term.pdl.to < 10 ? " " : "") + std::to_string(term.pdl.to) +
                            " degree " + std::string(term.pdl.degree < 10 ? " " : "") +
                            std::to_string(term.pdl.degree) + " ";
        if (term.pdl.near_end != 0) items += "near ";
        if (term.pdl.far_end != 0) items += "far ";
        if (term.pdl.near_end == 0 && term.pdl.far_end == 0) items += "none ";
        column = 5;
        PutPlotBytes(items, p.row, column);
        ++p.row;
        const bool end_weight = term.pdl.weight > 0.0;
        const bool sum = term.pdl.sum < NA && term.pdl.sum > -NA;
        const bool sum_weight = term.pdl.weight_again > 0.0;
        if (end_weight || sum || sum_weight) {
            p.Room(1);
            column = 5;
            auto entry = [&](std::string_view label, double value) {
                PutPlotBytes(label, p.row, column);
                PutPlotNumber(p.row, column, p.width, 0, p.decimals, value);
                column += p.width;
                PutPlotBytes("  ", p.row, column);
            };
            if (end_weight) entry("Weight  ", term.pdl.weight);
            if (sum) entry("Sum  ", term.pdl.sum);
            if (sum_weight) entry("Sum Weight  ", term.pdl.weight_again);
            ++p.row;
        }
    }
}

// The parameters inside expressions, one a line, each with its coefficient and t-value;
// their places follow the plain coefficients and the processes.
void PrintReportParameters(picture& p, const fit_report_type& r, std::int32_t plain) {
    int column = 1;
    if (r.parameters > 0) {
        std::vector<std::string> names;
        std::string_view list = ReportText(r, 3);
        while (!list.empty()) {
            const std::size_t cut = list.find('\\');
            names.emplace_back(list.substr(0, cut));
            if (cut == std::string_view::npos) break;
            list.remove_prefix(cut + 1);
        }
        names.resize(static_cast<std::size_t>(r.parameters));
        std::size_t longest = 0;
        for (const std::string& name : names)
            longest = std::max(longest, name.size());
        const int m = static_cast<int>(longest);
        std::int32_t arma = 0;
        for (std::int32_t j = NextLag(r.ar_lags, 1); j >= 0; j = NextLag(r.ar_lags, j + 1))
            ++arma;
        for (std::int32_t j = NextLag(r.ma_lags, 1); j >= 0; j = NextLag(r.ma_lags, j + 1))
            ++arma;
        std::size_t at = static_cast<std::size_t>(plain + arma);
        p.Room(r.parameters + 2);
        ++p.row;
        p.row += PutPlotMessage(MakeKey8("NONLINHD"), p.row, 1, "", false, LastColumn);
        for (const std::string& name : names) {
            column = 1;
            PutPlotBytes(name, p.row, column);
            const double c = at < r.coefficients.size() ? r.coefficients[at] : NA;
            const double t = at < r.t_values.size() ? r.t_values[at] : NA;
            ++at;
            PutPlotNumber(p.row, m + 1, p.width + 2, 0, p.decimals, c);
            column = m + p.width + 7;
            PutPlotChar('(', p.row, column);
            PutPlotNumber(p.row, m + p.width + 8, p.width, 0, p.decimals,
                          t >= NA ? t : std::fabs(t));
            column = m + 2 * p.width + 8;
            PutPlotChar(')', p.row, column);
            ++p.row;
        }
    }
}

// The summary statistics, with the Durbin h where it was formed.
void PrintReportStatistics(picture& p, const fit_report_type& r, const fit_statistics_type& st) {
    if (r.statistics_shown) {
        const double durbin_h = r.settings != nullptr ? r.settings->durbin_h : NA;
        const bool h = durbin_h < NA;
        p.Room(h ? 5 : 4);
        ++p.row;
        StatisticEntry("Sum Sq  ", p.row, 1, st.ssr);
        StatisticEntry("Std Err ", p.row, 21, st.std_error);
        StatisticEntry("LHS Mean", p.row, 41, st.lhs_mean);
        if (st.residual_mean < NA && st.lhs_mean < NA &&
            std::fabs(st.residual_mean) > 0.001 * std::fabs(st.lhs_mean)) {
            StatisticEntry("Res Mean", p.row, 61, st.residual_mean);
            StatisticEntry("%RMSE   ", p.row + 1, 61, st.percent_rmse);
        }
        ++p.row;
        StatisticEntry("R Sq    ", p.row, 1, st.r2);
        StatisticEntry("R Bar Sq", p.row, 21, st.adjusted_r2);
        StatisticEntry("F   ,   ", p.row, 41, st.f);
        PutPlotDigits(st.f_numerator_df, p.row, 43, 2);
        PutPlotDigits(st.f_denominator_df, p.row, 46, st.f_denominator_df >= 1000 ? 4 : 3);
        ++p.row;
        StatisticEntry("D.W.( 1)", p.row, 1, st.dw1);
        StatisticEntry("D.W.( 2)", p.row, 21, st.dws);
        const std::int32_t per_year = PeriodsPerYearOf(Settings.session.frequency_code);
        if (per_year > 1) PutPlotDigits(per_year, p.row, 26, 2);
        if (st.chi_df > 0) {
            StatisticEntry("Chi(   )", p.row, 41, st.chi);
            PutPlotDigits(st.chi_df, p.row, 46, 2);
        }
        ++p.row;
        if (h) {
            StatisticEntry("H       ", p.row, 1, durbin_h);
            ++p.row;
        }
    }
}

// An AR or MA process: its lags' coefficients after the head, none when no lag is set.
void PrintReportProcess(picture& p, coefficient_lister& list, const lag_set_type& set,
                        const char* head, const char* item, std::size_t item_place) {
    int column = 1;
    if (NextLag(set, 1) < 0) return;
    p.Room(3);
    p.row += 1;
    column = 1;
    PutPlotBytes(head, p.row, column);
    p.column = column - 1;
    p.label_lines = 1;
    p.line_full = false;
    bool first_item = true;
    for (std::int32_t j = NextLag(set, 1); j >= 0; j = NextLag(set, j + 1)) {
        std::string label = item;
        const std::string digits = std::to_string(j);
        label.replace(label.size() - std::min(digits.size(), std::size_t{2}),
                      std::min(digits.size(), std::size_t{2}), digits);
        list.Show(item_place, label, 10, first_item);
    }
    p.row += p.label_lines + 1;
}

// The normalization of the equation, when it has one.
void PrintReportNormalization(picture& p, const fit_report_type& r) {
    if (!r.normalization.empty()) {
        p.Room(2);
        ++p.row;
        std::string line(TrimRightName(r.lhs_name));
        line += " = ";
        line += r.normalization;
        p.row += PutPlotTextLines(line, p.row, 1, false, LastColumn);
    }
}

}  // namespace

void PrintFitReport(const fit_report_type& r) {
    const bool dots = Output.settings.DOTS;
    Output.settings.DOTS = false;
    picture p;
    p.decimals = std::clamp(r.decimals, 0, 12);
    p.width = p.decimals + 1;
    p.Clear(1, PlotRows);

    PrintReportHead(p, r);
    const fit_statistics_type empty_statistics;
    const fit_statistics_type& st = r.statistics != nullptr ? *r.statistics : empty_statistics;
    PrintReportSample(p, r, st);
    const std::int32_t seasons =
        r.seasonal ? std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0) : 0;
    coefficient_lister list{p, r,
                            r.system != nullptr && !r.system->blocks.empty() ? r.system : nullptr};
    const std::int32_t plain = PrintReportEquation(p, r, list, seasons);
    PrintReportPolynomialLags(p, r);
    PrintReportParameters(p, r, plain);
    PrintReportStatistics(p, r, st);
    const std::size_t constant_item = r.terms.size();
    PrintReportProcess(p, list, r.ar_lags, "AR_0 = ", "AR__", constant_item + 2);
    PrintReportProcess(p, list, r.ma_lags, "MA_0 = ", "MA__", constant_item + 3);
    PrintReportNormalization(p, r);

    // The rest of the page.
    p.Room(0);
    ShowPlotCanvas(std::min(p.row, PlotRows), LastColumn, true);
    Output.settings.DOTS = dots;
}

void DisplayEquationObject(const target_node& entry, const std::string& label, std::int32_t date) {
    if (CommandStatus == 0) return;
    equation_head_type head;
    equation_body_type body;
    ReadEquationHead(true, head);
    ReadEquationBody(true, head, body);
    if (CommandStatus == 0) return;
    equation_workspace_type shown;
    RecordToWorkspace(head, body, shown);
    shown.caption = label;
    shown.date = date;
    PrintFitReport(WorkspaceFitReport(shown, entry));
}

fit_report_type WorkspaceFitReport(const equation_workspace_type& w, const target_node& entry) {
    fit_report_type r;
    r.entry = &entry;
    r.date = w.date;
    r.caption = w.caption;
    r.settings = &w.settings;
    r.texts = w.texts;
    r.parameters = w.matrix_parameters;
    r.fit_status = w.fit_status;
    r.normalization = w.normalized ? std::string_view(w.normalization) : std::string_view();
    r.lhs_name = w.lhs_name;
    // Specified or imposed coefficients come from no fit.
    r.statistics_shown = w.fit_status != FitMethod::Specified && w.fit_status != FitMethod::Imposed;
    r.ar_lags = w.ar_lags;
    r.ma_lags = w.ma_lags;
    r.statistics = &w.statistics;
    r.seasonal = w.seasonal;
    r.constant = w.constant;
    r.t_values = w.t_values;
    r.coefficients = w.coefficients;
    r.terms = w.terms;
    return r;
}

}  // namespace quorin
