/*
 * Carries out the command that has an outside seasonal adjustment program, msadj or qsadj, run
 * over the selected series. InterfaceCommand reads the program word, puts the session at that
 * program's frequency, then reads the selection and the choices, and loads each series before the
 * first run. Each series then gets its own run with an option text and a data text, and the table
 * texts that come back are joined and pushed as one OBEY source. CommandStatus is the shared error
 * state: work goes on only while it is 1. The session's frequency, period and default series
 * version are changed for the length of the command and put back on each way out.
 */
#include "datacmd/seasonal_words.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/session_files.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

namespace fs = std::filesystem;

// Frequency codes as a stored series header and the session hold them: MSADJ works at 300 and
// QSADJ at 200.
constexpr std::int32_t MonthlyCode = 300;
constexpr std::int32_t QuarterlyCode = 200;

// The cast to unsigned char matters: toupper is undefined for a negative char, which a byte above
// 127 can be.
std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Only the first 15 characters are text here. The sixteenth is handled apart, as frequency_switch
// does with version[15], and would spoil comparisons if it were kept.
std::string TrimmedName(const Name16& name) {
    std::string text = Name16ToString(name).substr(0, 15);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The items of the choices: blanks separate them, and a comma joins its neighbours into one
// item whatever blanks stand around it (the procedure hands the phrase on as it was read).
std::vector<std::string> ChoiceItems(const std::string& text) {
    // "D10 , D11  FULL" becomes "D10,D11 FULL": the blanks on both sides of the comma are dropped,
    // the run before FULL shrinks to one. Leading blanks are dropped too, since nothing has been
    // joined yet.
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == ' ' || ch == '\t') {
            const std::size_t next = text.find_first_not_of(" \t", i);
            const bool before_comma = next != std::string::npos && text[next] == ',';
            const bool after_comma = !joined.empty() && joined.back() == ',';
            if (!before_comma && !after_comma && !joined.empty() && joined.back() != ' ')
                joined += ' ';
            continue;
        }
        joined += ch;
    }
    std::vector<std::string> items;
    std::istringstream in(joined);
    for (std::string item; in >> item;)
        items.push_back(item);
    return items;
}

// True only when the whole text is one number: "1.5x" stops early and fails, as do empty text and
// a leading plus sign. from_chars ignores the locale, so the decimal sign is always a point. After
// a false return value may already hold the part that was read.
bool NumberOf(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// As NumberOf, for whole numbers: "2.0" fails because reading stops at the point, and a number too
// large for an int fails with a range error.
bool IntegerOf(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// How long a program may run: five minutes, or the seconds QUORIN_X11_TIME_LIMIT gives.
std::chrono::milliseconds X11TimeLimit() {
    // The limit must be above 0 and below 86400 seconds, fractions allowed: "0.25" gives 250 ms.
    // Unset, unreadable or out of range text falls back to the five minutes.
    const char* text = std::getenv("QUORIN_X11_TIME_LIMIT");
    double seconds = 0;
    if (text != nullptr && NumberOf(text, seconds) && seconds > 0 && seconds < 86400)
        return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    return std::chrono::minutes(5);
}

// The only folder searched for the programs is the one holding the running executable, found
// through the Linux link /proc/self/exe. If the link can't be read the list is empty.
std::vector<fs::path> EngineFolders() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return {self.parent_path()};
}

void ReportWithItem(std::string_view key, std::string_view item) {
    ReportCommandError(key);
    OutputString(item);
    EndOutputLine();
}

// One selected series: its name for messages and the values handed to the program.
struct selected_series {
    std::string shown;
    x11_series_data data;
};

// The stored head and the values of one series over the current period (the session is at
// the program's frequency), leading and trailing missing values left out. False after a
// reported error.
bool ReadSelectedSeries(target_node& target, bool monthly, selected_series& series) {
    // The name is set before the first check so that each later message can show it.
    series.data.name = TrimmedName(TargetKeyName(target.key));
    series.shown = series.data.name;
    std::string label;
    std::string source;
    std::int32_t date = 0;
    std::int32_t frequency = 0;
    std::int32_t stored_first = 0;
    std::int32_t stored_last = 0;
    OpenObjectRecord(target, label, date);
    if (CommandStatus != 1) return false;
    ReadObjectHeader(target, label, source, false, false, false, frequency, stored_first,
                     stored_last);
    if (CommandStatus != 1) return false;
    // The header is checked against the program's frequency, because a name given with an explicit
    // version can still select a series of another one.
    const std::int32_t wanted = monthly ? MonthlyCode : QuarterlyCode;
    if (frequency != wanted) {
        ReportWithItem(monthly ? "X11MONTH" : "X11QUART", series.shown);
        return false;
    }
    const std::int32_t first = Settings.session.first_period;
    const std::int32_t last = Settings.session.last_period;
    // Only periods both in the session and stored are read. Without overlap to is below from,
    // values stays empty and the series ends at NODATA. The length is computed in 64 bits so that
    // the subtraction can't overflow.
    const std::int32_t from = std::max(first, stored_first);
    const std::int32_t to = std::min(last, stored_last);
    std::vector<double> values;
    if (to >= from && static_cast<std::int64_t>(to) - from + 1 <= MaxSeriesValues) {
        ReserveSeriesRange(target, from, to);
        // The lease covers the reading and the copying; the values are in the local vector before
        // it ends with this block.
        const target_slot_lease lease(target);
        if (CommandStatus == 1) ReadSeriesValues(target, from, to);
        const series_type* record = CommandStatus == 1 ? SeriesRecord(target.pool_slot) : nullptr;
        if (record != nullptr) {
            // Pool values are found by period through the record's offset: period t sits at index
            // t + offset - 1.
            for (std::int32_t t = from; t <= to; ++t)
                values.push_back(record->values()[t + record->offset - 1]);
        }
    }
    period_date_type start;
    // begin moves along with each value dropped from the front, so it stays the period of
    // values.front(). With from at 100 and two leading missing values it ends at 102, and the
    // start date is taken from there. Dropping values at the back leaves it alone.
    std::int32_t begin = from;
    while (!values.empty() && values.front() >= NA) {
        values.erase(values.begin());
        ++begin;
    }
    while (!values.empty() && values.back() >= NA)
        values.pop_back();
    if (!values.empty()) PeriodToDateAt(begin, frequency, true, start);
    // Covers both a failed read and a failed date conversion. It comes before the empty test so
    // that a failed read, which also leaves values empty, isn't reported a second time as NODATA.
    if (CommandStatus != 1) return false;
    if (values.empty()) {
        ReportWithItem("NODATA", series.shown);
        return false;
    }
    series.data.values = std::move(values);
    // start.year counts from 1900, while the program's data takes the full year.
    series.data.first_year = start.year + 1900;
    series.data.first_period = start.period;
    // The ends are already trimmed, so a missing value found here lies inside the series.
    const std::string problem = X11SeriesProblem(series.data);
    if (!problem.empty()) {
        ReportWithItem(problem == "missing value" ? "X11MISS" : "X11SPAN", series.shown);
        return false;
    }
    // The programs take at least three years of values and at most 30 (monthly) or 125
    // quarters counted from the start of the first year.
    const int per_year = monthly ? 12 : 4;
    const int count = static_cast<int>(series.data.values.size());
    // The periods of the first year before the start count as used. A monthly series from March
    // has first_period 3, so 358 values reach the limit of 360, where one from January may have
    // 360. The minimum of 36 months or 12 quarters looks at the values alone.
    const int positions = series.data.first_period - 1 + count;
    if (count < 3 * per_year || positions > (monthly ? 360 : 125)) {
        ReportWithItem("X11SPAN", series.shown);
        return false;
    }
    return true;
}

// Reports how a run ended when it brought no table file back, with what the program said.
void ReportFailedRun(const x11_program_outcome& outcome, const std::string& program,
                     const std::string& series) {
    // The program's own words come first and the reason last. Ends that concern the data name the
    // series, those that concern the run name the program.
    if (!outcome.printout.empty()) OutputLine(outcome.printout);
    if (!outcome.errors.empty()) OutputLine(outcome.errors);
    if (!outcome.console.empty()) OutputLine(outcome.console);
    switch (outcome.end) {
        case x11_run_end::x11_no_program:
            ReportWithItem("X11NOPRG", program);
            break;
        case x11_run_end::x11_rejected:
            ReportWithItem("X11REJCT", series);
            break;
        case x11_run_end::x11_singular:
            ReportWithItem("X11SING", series);
            break;
        case x11_run_end::x11_timed_out:
            ReportWithItem("X11TIME", program);
            break;
        case x11_run_end::x11_broken:
            ReportCommandError("BREAKIN");
            break;
        case x11_run_end::x11_no_table_file:
            ReportWithItem("X11NOTBL", program);
            break;
        case x11_run_end::x11_no_scratch:
            ReportCommandError("X11SCRAT");
            break;
        default:
            ReportWithItem("X11FAIL", program);
            break;
    }
}

// Pushes the table text as an OBEY source. The file lives in a private folder that is gone
// before this returns: the open file is read on, and nothing is left behind if the session
// ends before it has been read.
bool ObeyTableText(const std::string& text, const std::string& program) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return false;
    // mkdtemp writes the unique name over the X's in place, so pattern must be a modifiable string
    // and holds the real folder name afterwards.
    std::string pattern = (base / "quorin-x11-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    const fs::path folder = pattern;
    const fs::path file = folder / (program + ".tbl");
    bool pushed = false;
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
        // Closing before the test flushes the text, so a full disk shows up as a failed stream and
        // a cut-off file is never pushed.
        out.close();
        if (out) {
            filename name;
            ParseFilename(file.string(), MakeKey8("TBL"), name);
            pushed = OpenObeyFile(name);
        }
    }
    // Runs whether or not the file was written and pushed. On a POSIX system an open file stays
    // readable after its name is gone. A failed removal doesn't change the result.
    fs::remove_all(folder, error);
    return pushed;
}

// While the command runs the session is at the program's frequency, so that the period is
// read in its periods and a series name without a version finds the series of that
// frequency where the default series version is named by the frequency letter (as SET
// FREQUENCY would make it).
class frequency_switch {
  public:
    explicit frequency_switch(std::int32_t code)
        : first_(Settings.session.first_period),
          last_(Settings.session.last_period),
          version_(Settings.session.default_versions[ObjectTypeSeries]) {
        // Saved before the early return, since the destructor restores in either case.
        SaveFrequency(saved_);
        if (Settings.session.frequency_code == code) return;
        // Must be read before the conversion: the default version is compared with the old
        // frequency's letter and replaced by the new one's. A default such as FORECAST matches no
        // single letter and stays.
        const std::uint8_t old_kind = Settings.session.frequency_kind;
        std::int32_t first = first_;
        std::int32_t last = last_;
        ConvertPeriodRange(code, first, last);
        Settings.session.first_period = first;
        Settings.session.last_period = last;
        if (TrimmedName(version_) == std::string(1, FrequencyLetter(old_kind))) {
            Name16& version = Settings.session.default_versions[ObjectTypeSeries];
            // MakeName16 fills the whole name, so the sixteenth character, which TrimmedName left
            // out of the comparison, is carried over by hand.
            const char keep = version[15];
            version = MakeName16(std::string(1, FrequencyLetter(Settings.session.frequency_kind)));
            version[15] = keep;
        }
    }
    // The period is put back from the copies, not converted back, because a month can't be
    // recovered from its quarter. It is written after RestoreFrequency so that the saved bounds
    // are what remains.
    ~frequency_switch() {
        RestoreFrequency(saved_);
        Settings.session.first_period = first_;
        Settings.session.last_period = last_;
        Settings.session.default_versions[ObjectTypeSeries] = version_;
    }
    // A copy would restore the session a second time, at the end of its own life.
    frequency_switch(const frequency_switch&) = delete;
    frequency_switch& operator=(const frequency_switch&) = delete;

  private:
    frequency_state_type saved_;
    std::int32_t first_;
    std::int32_t last_;
    Name16 version_;
};

void InterfaceCommand() {
    // The program is read first because it decides the frequency at which the period and the
    // series names that follow are understood.
    Name16 word = BlankName16;
    ReadName16Option(MakeKey8("PROGRAM"), word, true);
    if (CommandStatus != 1) return;
    const std::string trimmed = UpperText(TrimmedName(word));
    if (trimmed != "MSADJ" && trimmed != "QSADJ") {
        ReportWithItem("X11CHOIC", trimmed);
        return;
    }
    const bool monthly = trimmed == "MSADJ";
    // Lives to the end of the function, so each return below restores the session.
    const frequency_switch at_frequency(monthly ? MonthlyCode : QuarterlyCode);
    if (CommandStatus != 1) return;
    int selected = 0;
    WalkObjectsOfType(MakeKey8("NAME"), MakeKey8("ITEMS"), ObjectTypeSeries, false, selected, true);
    if (CommandStatus != 1) return;
    text_type text = nullptr;
    ReadTextOption(MakeKey8("CHOICES"), text);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (ReportMissingTargets()) {
        // Adds the general error only if the report of the missing targets has not already changed
        // the status.
        if (CommandStatus == 1) ReportCommandError("X11NONE");
        return;
    }

    x11_word_choices choices;
    choices.monthly = monthly;
    // No CHOICES text is read as empty text, which comes back as "tables", the first missing item.
    const std::string problem =
        ReadX11Choices(text == nullptr ? std::string() : TextToString(text), monthly, choices);
    if (!problem.empty()) {
        ReportWithItem("X11CHOIC", problem);
        return;
    }
    // All series are read and checked before any program starts, so one unsuitable series stops
    // the command without a run.
    std::vector<selected_series> series;
    for (target_node* target : TargetsInOrder(30, true, false)) {
        if (target->type != ObjectTypeSeries) continue;
        selected_series one;
        if (!ReadSelectedSeries(*target, monthly, one)) return;
        series.push_back(std::move(one));
    }
    if (series.empty()) {
        ReportCommandError("X11NONE");
        return;
    }
    // The programs store only what they print: D12 and D13 are not printed at Short.
    const bool wants_trend =
        std::any_of(choices.tables.begin(), choices.tables.end(),
                    [](const std::string& t) { return t == "D12" || t == "D13"; });
    // The level is compared in capitals because print_level keeps the case the user typed. It is
    // raised once, for all series.
    if (wants_trend && UpperText(choices.print_level) == "SHORT") {
        choices.print_level = "Standard";
        ReportMessage("X11LEVEL");
        EndOutputLine();
    }

    const std::string file_name = monthly ? "msadj" : "qsadj";
    // Tables are gathered here and obeyed only after the last run. If the third of five series
    // fails, the tables of the first two are dropped with it.
    std::string tables;
    for (const selected_series& one : series) {
        x11_program_request request;
        request.program = file_name;
        request.option_text = X11OptionFile(choices, one.data);
        request.data_text = X11DataFile(one.data, monthly);
        request.program_folders = EngineFolders();
        request.time_limit = X11TimeLimit();
        FlushClient();
        const x11_program_outcome outcome = RunX11Program(request);
        if (outcome.end != x11_run_end::x11_done) {
            ReportFailedRun(outcome, file_name, one.shown);
            return;
        }
        if (!outcome.printout.empty()) OutputLine(outcome.printout);
        tables += outcome.table_text;
    }
    // OBEY errors that have already changed the status are left as they are; otherwise the failure
    // is reported as one of the scratch file.
    if (!ObeyTableText(tables, file_name) && CommandStatus == 1) ReportCommandError("X11SCRAT");
}

}  // namespace

// Returns empty text when the choices are good, else what to show the user: the name of the first
// missing item or the text of the offending one. c is filled as the items are read, so after a
// failure it may be half changed and must not be used.
std::string ReadX11Choices(const std::string& text, bool monthly, x11_word_choices& c) {
    // In the order the items are given, so an item's index is also the index of its name.
    static const char* const Names[] = {"tables",
                                        "mode",
                                        "amount",
                                        "decimals",
                                        "print level",
                                        "lower sigma limit",
                                        "upper sigma limit",
                                        "Monday",
                                        "Tuesday",
                                        "Wednesday",
                                        "Thursday",
                                        "Friday",
                                        "Saturday",
                                        "Sunday",
                                        "length of month",
                                        "holidays",
                                        "trading day"};
    const std::vector<std::string> items = ChoiceItems(text);
    // The first seven items are common to both programs; the other ten are for the monthly one. A
    // monthly text with 14 items gives "length of month", Names[14]; a quarterly one with 8 gives
    // back its eighth item.
    const std::size_t wanted = monthly ? 17 : 7;
    if (items.size() < wanted) return Names[items.size()];
    if (items.size() > wanted) return items[wanted];
    c.monthly = monthly;
    c.tables.clear();
    std::string table;
    // The added comma closes the last table, so "D10,D11" gives two. An empty name, as in
    // "D10,,D11" or after a trailing comma, rejects the whole item.
    for (char ch : UpperText(items[0]) + ",") {
        if (ch != ',') {
            table += ch;
            continue;
        }
        if (table.empty()) return items[0];
        c.tables.push_back(table);
        table.clear();
    }
    const std::string mode = UpperText(items[1]);
    if (mode != "MULTIPLICATIVE" && mode != "ADDITIVE") return items[1];
    c.additive = mode == "ADDITIVE";
    const std::string amount = UpperText(items[2]);
    if (amount != "SUMMARY" && amount != "FULL") return items[2];
    c.summary_only = amount == "SUMMARY";
    if (!IntegerOf(items[3], c.decimals)) return items[3];
    c.print_level = items[4];
    if (!NumberOf(items[5], c.sigma_lower)) return items[5];
    if (!NumberOf(items[6], c.sigma_upper)) return items[6];
    // For a quarterly program the weights, length of month, holidays and trading day keep the
    // values c came in with.
    if (monthly) {
        // Read into a local vector first: all seven must be numbers before c.weights is touched.
        std::vector<double> weights(7);
        for (std::size_t day = 0; day < 7; ++day)
            if (!NumberOf(items[7 + day], weights[day])) return items[7 + day];
        // Seven zeros: no prior daily weights.
        if (std::any_of(weights.begin(), weights.end(), [](double w) { return w != 0; }))
            c.weights = weights;
        else
            c.weights.clear();
        const std::string length = UpperText(items[14]);
        if (length != "YES" && length != "NO") return items[14];
        c.length_of_month = length == "YES";
        // One character exactly, which also makes the [0] below valid.
        for (std::size_t n : {std::size_t{15}, std::size_t{16}})
            if (items[n].size() != 1) return items[n];
        c.holidays = static_cast<char>(std::toupper(static_cast<unsigned char>(items[15][0])));
        c.trading = static_cast<char>(std::toupper(static_cast<unsigned char>(items[16][0])));
    }
    // Checks the choices together, once all are read. The names it gives for decimals and sigma
    // limits are turned back into the typed text, as in "sigma limits 1.5 2.5"; other answers, the
    // empty one for no problem included, pass through.
    const std::string problem = X11ChoiceProblem(c);
    if (problem == "decimals") return items[3];
    if (problem == "sigma limits") return "sigma limits " + items[5] + " " + items[6];
    return problem;
}

// InterfaceCommand is local to this file; this is the entry other files can link to.
void RunInterfaceCommand() {
    InterfaceCommand();
}

}  // namespace quorin
