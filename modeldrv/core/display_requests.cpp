// The display and compare requests' texts (display_requests.h).

#include "modeldrv/core/display_requests.h"

#include <cmath>
#include <cstdlib>

#include "client/srv_dialog_words.h"
#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::CountFields;
using frontend::NthField;
using frontend::Trim;
using frontend::UpperCase;

// Empty items leave no stray comma, so a list that could not be read vanishes from the result.
// With nothing but empty items the result is an empty string.
std::string JoinNonEmpty(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        if (item.empty()) continue;
        if (!joined.empty()) joined += ",";
        joined += item;
    }
    return joined;
}

// The fields of a ","-separated text, as NthField splits them.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    const int count = CountFields(text, ',');
    // NthField counts fields from 1, so the loop runs from 1 up to and including count.
    for (int k = 1; k <= count; ++k)
        fields.push_back(NthField(k, text, ','));
    return fields;
}

}  // namespace

std::string QualifyListName(const std::string& name, tool_flags_type tools) {
    const std::string upper = UpperCase(Trim(name));
    // A name that already carries a bank keeps it, whichever tools run. Otherwise display is
    // tested before change, so with both flags set "mylist" becomes "DPLISTS:MYLIST"; with neither
    // set it stays "MYLIST".
    if (upper.find(':') != std::string::npos) return upper;
    if (tools.display) return "DPLISTS:" + upper;
    if (tools.change) return "CHLISTS:" + upper;
    return upper;
}

std::string ExpandSeriesList(DriverEngine& engine, const std::string& text, tool_flags_type tools) {
    std::vector<std::string> items;
    for (const std::string& item : Fields(text)) {
        if (!item.empty() && item[0] == '#') {
            std::string members;
            // A list that cannot be read stands for nothing.
            if (!engine.EnumList(QualifyListName(item.substr(1), tools), members)) members.clear();
            // The members go in as one item and the join flattens them: "A,#L,B" with members
            // "X,Y" gives "A,X,Y,B". Members are not looked at again, so one that itself begins
            // with "#" stays as it is.
            items.push_back(members);
        } else {
            items.push_back(item);
        }
    }
    return JoinNonEmpty(items);
}

std::string BareSeriesName(const std::string& text) {
    std::string name = UpperCase(Trim(text));
    const std::size_t colon = name.find(':');
    // The bank goes first, so the dot searched for next is one in the series part and not one in
    // the bank. "bank:gdp.q" becomes "BANK:GDP.Q", then "GDP.Q", then "GDP".
    if (colon != std::string::npos) name.erase(0, colon + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    return Trim(name);
}

// The outer loop runs over the items and the inner over the functions. "A,B" with positions 1 and
// 3 gives "ABS(A),DIFF(A),ABS(B),DIFF(B)", and this order later decides which column gets which
// heading.
std::string ApplyDisplayFunctions(const std::string& list, const std::vector<int>& selected) {
    if (selected.empty()) return list;
    std::vector<std::string> expressions;
    for (const std::string& item : Fields(list)) {
        for (int k : selected) {
            // A position outside the table is skipped without a message; if no position is valid,
            // the result is empty and not the plain list.
            if (k < 0 || k >= static_cast<int>(DisplayFunctions.size())) continue;
            std::string pattern = DisplayFunctions[static_cast<std::size_t>(k)].pattern;
            const std::size_t hash = pattern.find('#');
            // Only the first "#" is replaced, and replace throws if there is none, so every
            // pattern added to DisplayFunctions must hold one.
            pattern.replace(hash, 1, item);
            expressions.push_back(pattern);
        }
    }
    std::string joined;
    for (std::size_t k = 0; k < expressions.size(); ++k)
        joined += (k == 0 ? "" : ",") + expressions[k];
    return joined;
}

std::string OwnListCommand(const std::string& list) {
    std::vector<std::string> items;
    for (const std::string& item : Fields(list)) {
        if (item.empty()) continue;
        items.push_back(item[0] == '\'' ? item : "'" + item + "'");
    }
    return "LIST WORK:OWNLIST = " + JoinNonEmpty(items) + ";";
}

// A #CHANNUAL that could not be read arrives empty, which is not "1", so the view falls back to
// annual. Model "Q" gives "A" with "0" and "Q" with "1"; model "A" gives "A" either way.
std::string ViewFrequencyOf(const std::string& model_frequency, const std::string& channual) {
    if (channual != "1" && model_frequency != "A") return "A";
    return model_frequency;
}

// A count of 3 at "Q" gives "WORK:MYSIM1.Q,WORK:MYSIM2.Q,WORK:MYSIM3.Q". The first name is there
// even when count is 0.
std::string DisplayExportNames(int count, const std::string& view_frequency) {
    std::string names = "WORK:MYSIM1." + view_frequency;
    for (int i = 2; i <= count; ++i)
        names += ",WORK:MYSIM" + std::to_string(i) + "." + view_frequency;
    return names;
}

bool HasExpressionChars(const std::string& text) {
    return text.find_first_of("()+-*\\/") != std::string::npos;
}

// Builds one long text whose statements depend on their order. A plain name is prefixed with its
// bank. An expression cannot be, so the same text is evaluated twice, once with MYSIM open as
// primary and once with MYSIM closed and the baseline bank open. Both branches end with the two
// banks open, or never close them, so the next compare can start from the same state.
std::string CompareCommand(const compare_setting_type& s) {
    const bool plain = !HasExpressionChars(s.series);
    const std::string& f = s.frequency;
    const std::string& b = s.bank;
    const std::string open_sim_primary =
        "Open <Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;";
    const std::string open_bank_auto =
        "Open <Auto=Yes Pri=No Protect=No Multiple=No Path=''> " + b + ";";
    const std::string open_bank_quiet =
        "Open <Auto=No Pri=No Protect=No Multiple=No Path=''> " + b + ";";
    // WORK is emptied first, so results of an earlier request do not survive into this one.
    std::string text = "Delete Series WORK:*.*;Compress WORK;";
    if (!s.annual) {
        const std::string forecast = plain ? "MYSIM:" + s.series + "." + f : s.series;
        const std::string baseline = plain ? b + ":" + s.series + "." + f : s.series;
        // X1 must be computed before MYSIM is closed, and X2 after the baseline bank has been
        // opened again. DIFF comes before PCTD, which reads it: forecast 110 and baseline 100 give
        // DIFF 10 and PCTD 10.
        text += "Series WORK:X1." + f + " = " + forecast + ";Close MYSIM;Close " + b + ";" +
                open_bank_auto + "Series WORK:X2." + f + " = " + baseline + ";Close " + b + ";" +
                open_bank_quiet + open_sim_primary +
                "Series  <DATABANK MODIFY REPLACE> WORK:DIFF." + f + " = WORK:X1." + f +
                " - WORK:X2." + f + ";Close MYSIM;" +
                "Series  <DATABANK MODIFY REPLACE> WORK:PCTD." + f + " = 100.0 * ((WORK:DIFF." + f +
                ") / WORK:X2." + f + ");" + open_sim_primary;
        return text;
    }
    // Only "M" takes 11; every other frequency, including one added later, takes 3.
    const std::string missing = f == "M" ? " CALCULATIONS MISSING 11" : " CALCULATIONS MISSING 3";
    // The "<" opened here is closed by the ">" at the end of the collapse and series texts below,
    // so this piece cannot be used alone.
    const std::string years = "<ANNUAL " + s.first_year + " " + s.last_year;
    std::string forecast = "MYSIM:" + s.series + "." + f;
    std::string baseline = b + ":" + s.series + "." + f;
    if (!plain) {
        const std::string options =
            "Series <Number=No Modsource=No Textsource=Yes Version=" + f + "> ";
        text += open_sim_primary + open_bank_quiet + options + "WORK:X1." + f + " = " + s.series +
                ";Close MYSIM;Close " + b + ";" + open_bank_auto + options + "WORK:X2." + f +
                " = " + s.series + ";" + open_sim_primary + "Close " + b + ";" + open_bank_quiet;
        // The expression has now been evaluated into WORK, so the collapse reads X1 and X2 from
        // there instead of the two banks.
        forecast = "WORK:X1." + f;
        baseline = "WORK:X2." + f;
    }
    const std::string collapse =
        "Collapse  " + years + missing + " DATABANK MODIFY REPLACE PARTIAL> ";
    const std::string series = "Series    " + years + " DATABANK MODIFY REPLACE> ";
    // Both sides are collapsed to annual values first, and the difference and percentage are then
    // taken from those annual values, not collapsed from differences at the model frequency.
    text += collapse + "WORK:SOLU.A = " + forecast + " " + s.conversion + ";" + collapse +
            "WORK:BASE.A = " + baseline + " " + s.conversion + ";" + series +
            "WORK:DIFF.A = WORK:SOLU.A - WORK:BASE.A;" + series +
            "WORK:PCTD.A = 100.0 * ((WORK:DIFF.A) / WORK:BASE.A);";
    return text;
}

// These names must match what CompareCommand writes in the same branch, and their order must match
// CompareHeadings, because the headings are put on the columns by position.
std::string CompareExportNames(bool annual, const std::string& frequency) {
    if (annual) return "WORK:SOLU.A,WORK:BASE.A,WORK:DIFF.A,WORK:PCTD.A";
    const std::string& f = frequency;
    return "WORK:X1." + f + ", WORK:X2." + f + ",WORK:DIFF." + f + ",WORK:PCTD." + f;
}

std::string CompareReopenCommand(const std::string& bank) {
    return "Open <Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;Open <Auto=No Pri=No "
           "Protect=No Multiple=No Path=''> " +
           bank + ";";
}

// The first row sets the width: "200101", "1.5" and "2.0" split by TAB are three fields, so two
// value columns. A table that passes has at least two rows, all of one width, and callers index
// into it on that promise.
display_outcome_type TableFromText(const std::string& text, int min_columns) {
    display_outcome_type outcome;
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Steps over the CR LF. For a last line without one, start lands past the end and the loop
        // stops; a closing CR LF adds no empty row.
        start = end + 2;
        std::vector<std::string> fields;
        std::size_t from = 0;
        while (true) {
            const std::size_t tab = line.find('\t', from);
            // When no TAB is left, tab is npos and the length is larger than the line, so substr
            // takes the rest as the last field.
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    const int columns = rows.empty() ? 0 : static_cast<int>(rows.front().size()) - 1;
    // Width is checked before row count, so empty text, with 0 columns, reports "Series Not Found"
    // and not "Insufficient Data".
    if (columns < min_columns) {
        outcome.message = "Series Not Found";
        return outcome;
    }
    if (rows.size() <= 1) {
        outcome.message = "Insufficient Data";
        return outcome;
    }
    // Short rows are filled with empty fields and long ones cut to the width of the first row.
    for (auto& row : rows)
        row.resize(static_cast<std::size_t>(columns) + 1);
    outcome.table.rows = std::move(rows);
    return outcome;
}

// Turns the table on its side: rows "200101, 1, 2" and "200102, 3, 4" with two sets give a line "1
// TAB 3" and a line "2 TAB 4". Sets start at 1 because column 0 is the period.
std::string ChartDataText(const display_table_type& table, int sets) {
    std::string text;
    for (int set = 1; set <= sets; ++set) {
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            if (r > 0) text += '\t';
            const auto& row = table.rows[r];
            // A set beyond the row's width gives an empty value, but the TAB stays, so positions
            // still line up with the periods.
            if (static_cast<std::size_t>(set) < row.size())
                text += row[static_cast<std::size_t>(set)];
        }
        text += "\r\n";
    }
    return text;
}

display_outcome_type RunDisplayRequest(DriverEngine& engine, const std::string& entry,
                                       const std::vector<int>& functions, tool_flags_type tools,
                                       series_view_state_type& view) {
    display_outcome_type outcome;
    std::string list = Trim(entry);
    if (list.empty()) {
        outcome.message = "No Series Specified";
        return outcome;
    }
    list = ExpandSeriesList(engine, list, tools);
    // Taken before the functions are applied, so the box shows the series and not the wrapped
    // expressions.
    outcome.entry = UpperCase(list);
    list = ApplyDisplayFunctions(list, functions);
    view.LegendTexts = list;
    view.XAxisLabels.clear();
    // WORK:OWNLIST has to exist before DPVVARS runs, since that command turns the listed
    // expressions into the series exported below.
    if (engine.Execute(OwnListCommand(list)).Failed()) {
        outcome.message = "Cannot Create WORK:OWNLIST";
        return outcome;
    }
    if (engine.Execute("DPVVARS;").Failed()) {
        outcome.message = "Cannot Create Temporary Variables";
        return outcome;
    }
    const auto global = [&engine](const char* name) {
        std::string value;
        if (!engine.ReadGlobal(name, value)) value.clear();
        return Trim(value);
    };
    view.ModelFrequency = global("#MODFREQ");
    view.ViewFrequency = ViewFrequencyOf(view.ModelFrequency, global("#CHANNUAL"));
    // An unreadable #DPDECI is empty, which atof reads as 0, so no decimals are asked for; "2.6"
    // would round to 3.
    const int decimals = static_cast<int>(std::lround(std::atof(global("#DPDECI").c_str())));
    std::string text;
    // Counted after the functions are applied: two series with three functions make six
    // expressions and six names to export.
    const int count = CountFields(list, ',');
    if (!engine.Export(DisplayExportNames(count, view.ViewFrequency), "NA", decimals, 124, text)) {
        outcome.message = "Cannot Retrieve Series";
        return outcome;
    }
    display_outcome_type table = TableFromText(text, 1);
    if (!table.Ok()) {
        // The failed table is a fresh outcome holding only its message, so the entry is copied in
        // to keep the box text.
        table.entry = outcome.entry;
        return table;
    }
    outcome.table = std::move(table.table);
    outcome.table.decimals = decimals;
    for (const std::string& heading : Fields(list))
        outcome.table.headings.push_back(frontend::StripQuotes(heading));
    // Headings are fitted to the value columns, the row width less the period, with blanks added
    // or extras dropped. The front row exists because the table passed its check.
    outcome.table.headings.resize(outcome.table.rows.front().size() - 1);
    view.FirstPeriod = outcome.table.rows.front().front();
    view.LastPeriod = outcome.table.rows.back().front();
    view.SeriesName.clear();
    return outcome;
}

display_outcome_type RunCompareRequest(DriverEngine& engine, const std::string& entry,
                                       compare_state_type& state, tool_flags_type tools,
                                       series_view_state_type& view) {
    display_outcome_type outcome;
    // For "A,B" the first call reads the entry and shows A, and the second steps to B without
    // looking at the entry. The third finds index equal to count, reads the entry again and starts
    // at 1. outcome.entry is filled only when the list is read.
    if (state.index < state.count) {
        ++state.index;
    } else {
        state.list = ExpandSeriesList(engine, Trim(entry), tools);
        outcome.entry = UpperCase(Trim(state.list));
        state.count = CountFields(state.list, ',');
        state.index = 1;
    }
    std::string series = NthField(state.index, state.list, ',');
    if (Trim(series).empty()) {
        outcome.message = "No Series Specified";
        return outcome;
    }
    series = BareSeriesName(series);
    const auto global = [&engine](const char* name) {
        std::string value;
        if (!engine.ReadGlobal(name, value)) value.clear();
        return Trim(value);
    };
    compare_setting_type setting;
    setting.series = series;
    setting.bank = global("#DPBANK");
    setting.frequency = global("#MODFREQ");
    const std::string channual = global("#CHANNUAL");
    setting.conversion = global("#DPCONV");
    const int decimals = static_cast<int>(std::lround(std::atof(global("#DPDECI").c_str())));
    // True only when a collapse to annual is needed. An annual model leaves it false and is
    // compared directly, with "A" as its frequency.
    setting.annual = channual != "1" && setting.frequency != "A";
    if (setting.annual) {
        setting.first_year = global("#DPFY");
        setting.last_year = global("#DPLY");
    }
    outcome.series = series;
    outcome.plain = !HasExpressionChars(series);
    if (engine.Execute(client::ApplyDialogWords(CompareCommand(setting))).Failed()) {
        outcome.message = "Cannot Compare Series " + series;
        // The command closes and reopens banks as it goes, so a failure midway can leave either
        // one closed. The result of this call is ignored and the first message is kept.
        engine.Execute(CompareReopenCommand(setting.bank));
        return outcome;
    }
    std::string text;
    if (!engine.Export(CompareExportNames(setting.annual, setting.frequency), "NA", decimals, 252,
                       text)) {
        outcome.message = "Cannot Retreive Series " + series;
        return outcome;
    }
    view.LegendTexts = "Forecast, Baseline";
    view.XAxisLabels.clear();
    view.ModelFrequency = setting.frequency;
    view.ViewFrequency = setting.annual ? "A" : setting.frequency;
    // All four series must come back; fewer columns count as a failed table.
    display_outcome_type table = TableFromText(text, 4);
    if (!table.Ok()) {
        table.entry = outcome.entry;
        table.series = series;
        return table;
    }
    outcome.table = std::move(table.table);
    outcome.table.decimals = decimals;
    for (const std::string& heading : Fields(CompareHeadings))
        outcome.table.headings.push_back(frontend::StripQuotes(heading));
    outcome.table.headings.resize(outcome.table.rows.front().size() - 1);
    view.FirstPeriod = outcome.table.rows.front().front();
    view.LastPeriod = outcome.table.rows.back().front();
    view.SeriesName = series;
    return outcome;
}

std::string ChartPeriodLabel(const std::string& label, const std::string& view_frequency) {
    // A label shorter than two characters serves whole as its own tail, which keeps the substr
    // start in range. A four-character label repeats its end: "2001" with "A" gives "2001A01".
    const std::string tail = label.size() >= 2 ? label.substr(label.size() - 2) : label;
    return label.substr(0, 4) + view_frequency + tail;
}

}  // namespace quorin::modeldrv
