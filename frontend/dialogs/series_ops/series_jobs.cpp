// The client's series jobs: the table of rows and their routines.
#include "frontend/dialogs/series_ops/series_jobs.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/dialogs/series_ops/series_math.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// Carries out five series commands in the client, by reading values from the server, computing
// here and sending plain SERIES commands back. Run splits a command into word, option block and
// items, finds the word's row and calls its routine. The routines read through Values, ValuesOver
// and Ask and write through Engine; they return the text to show and report failure through the
// failed flag. The object remembers the session's frequency and first period number from its
// latest session-wide computation, and PeriodOf relies on them, so values must be read first.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Fields are counted from 1, and empty ones are dropped: "a,, b" gives a and b.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> out;
    for (int k = 1; k <= CountFields(names, ','); ++k) {
        const std::string name = Trim(NthField(k, names, ','));
        if (!name.empty()) out.push_back(name);
    }
    return out;
}

// The whole text must be a finite number: "1.5x" and "inf" are refused. The value may have been
// overwritten even when the result is false.
bool ParseNumber(const std::string& text, double& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Writes the values from index from up to but not including to; missing ones come out as M.
std::string JoinValues(const std::vector<double>& values, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (!text.empty()) text += ", ";
        text += NumberText(values[i]);
    }
    return text;
}

// Sets the flag and hands the reason back, so a routine can refuse in one return statement.
std::string Refuse(const std::string& reason, bool& failed) {
    failed = true;
    return reason;
}

// "SERIES new = v1, v2, ...;" over the session's period.
std::string StoreValues(SeriesJobs& jobs, const std::string& block, const std::string& name,
                        const std::vector<double>& values, bool& failed) {
    std::string output;
    failed = !jobs.Engine(
        "SERIES" + block + " " + name + " = " + JoinValues(values, 0, values.size()) + ";", output);
    return output;
}

// Takes target, source, periods and Yes or No, as in "MOVING ma gdp 4 No". No leaves the average
// to the engine's MOVAVG; Yes reads the values and computes the weighted average here.
std::string MovingJob(SeriesJobs& jobs, const JobCommand& c, bool& failed) {
    if (c.items.size() != 4)
        return Refuse("Moving takes a new series, a series, a number of periods and Yes or No.",
                      failed);
    const std::string& target = c.items[0];
    const std::string& source = c.items[1];
    // atoi gives 0 for text that is no number, so the range check refuses that too.
    const int n = std::atoi(c.items[2].c_str());
    if (n < 1) return Refuse("The number of periods to average must be 1 or more.", failed);
    if (Upper(c.items[3]) != "YES") {
        std::string output;
        failed = !jobs.Engine(
            "SERIES " + target + " = MOVAVG(" + std::to_string(n) + ", " + source + ");", output);
        return output;
    }
    std::vector<double> values;
    if (!jobs.Values(source, values))
        return Refuse("Cannot read the series " + source + ".", failed);
    return StoreValues(jobs, "", target, WeightedMovingAverage(values, n), failed);
}

// The source comes first and the target second, the other way round from MovingJob.
std::string ExpsmoothJob(SeriesJobs& jobs, const JobCommand& c, bool& failed) {
    if (c.items.size() < 2 || c.items.size() > 3)
        return Refuse("Expsmooth takes a series, a new series and a smoothing constant.", failed);
    // Used when the command has no third item.
    double constant = 0.5;
    if (c.items.size() == 3 && (!ParseNumber(c.items[2], constant) || constant < 0 || constant > 1))
        return Refuse("Smoothing Constant must be a Real value from 0 to 1.", failed);
    std::vector<double> values;
    if (!jobs.Values(c.items[0], values))
        return Refuse("Cannot read the series " + c.items[0] + ".", failed);
    return StoreValues(jobs, c.block, c.items[1], ExponentialSmooth(values, constant), failed);
}

std::string ExtrapolJob(SeriesJobs& jobs, const JobCommand& c, bool& failed) {
    if (c.items.size() != 3)
        return Refuse("Extrapol takes a series, a curve number and Yes or No.", failed);
    const std::string& name = c.items[0];
    const int curve = std::atoi(c.items[1].c_str());
    if (curve < 1 || curve > 6) return Refuse("The curve number must be 1 to 6.", failed);
    // Stays 0 when the last item is not Yes, and also for frequencies other than quarterly and
    // monthly.
    int seasons = 0;
    if (Upper(c.items[2]) == "YES") {
        std::string frequency;
        jobs.Ask("CURRENT FREQUENCY", frequency);
        // The first word of the answer is enough, whatever follows it.
        const std::string word = Upper(NthField(1, frequency, ' '));
        if (word == "QUARTERLY") seasons = 4;
        if (word == "MONTHLY") seasons = 12;
    }
    std::vector<double> values;
    // Besides the values this sets the first period number that PeriodOf needs further down.
    if (!jobs.Values(name, values)) return Refuse("Cannot read the series " + name + ".", failed);
    // The extrapolation fills a copy; the original still shows which periods were missing.
    std::vector<double> trend = values;
    std::string error;
    if (!ExtrapolateTrend(trend, static_cast<TrendCurve>(curve), seasons, error))
        return Refuse(error, failed);
    // Only the periods after the last present value are written: the others keep their
    // stored values in full.
    std::size_t first_new = values.size();
    // Walks back over the missing tail: with values 5, 7, M, M the index goes from 4 to 2, so
    // periods 2 and 3 are written. A gap between present values is not touched.
    while (first_new > 0 && std::isnan(values[first_new - 1]))
        --first_new;
    // The last period has a value, so there is nothing to write and the job succeeds with no
    // output.
    if (first_new == values.size()) return std::string();
    const std::string from = jobs.PeriodOf(first_new);
    std::string end;
    if (from.empty() || !jobs.Ask("CURRENT PERIOD END", end))
        return Refuse("Cannot read the current period.", failed);
    std::string output;
    // The periods go first into the command's one option block, the general options after.
    const std::string periods = from + " " + FourDigitYear(end);
    // substr(2) drops the blank and the bracket that SplitJobCommand puts in front: " <Decimals
    // 2>" becomes " <2006M1 2006M12 Decimals 2>".
    const std::string block =
        c.block.empty() ? " <" + periods + ">" : " <" + periods + " " + c.block.substr(2);
    failed = !jobs.Engine(
        "SERIES" + block + " " + name + " = " + JoinValues(trend, first_new, trend.size()) + ";",
        output);
    return output;
}

// Scales each named series so that its mean over the base period is 100: with a mean of 50, a
// value of 75 becomes 150.
std::string RebaseJob(SeriesJobs& jobs, const JobCommand& c, bool& failed) {
    if (c.items.size() < 3 || c.items.size() > 4)
        return Refuse("Rebase takes names, a start and an end period and a prefix.", failed);
    const std::string prefix = c.items.size() == 4 ? c.items[3] : std::string();
    struct rebased {
        std::string name, target;
        double mean;
    };
    std::vector<rebased> plan;
    // Every base mean is read before any series is written, so a refusal changes none.
    for (const std::string& name : SplitNames(c.items[0])) {
        // The base mean in the client, over the values of the base period: every one of
        // them must be present.
        std::vector<double> base;
        // Starts as not-a-number so that a failed read, an empty base and a missing value, which
        // carries through the sum, all end in the same refusal below.
        double mean = std::nan("");
        if (jobs.ValuesOver(name, c.items[1], c.items[2], base) && !base.empty()) {
            double sum = 0;
            for (double v : base)
                sum += v;
            mean = sum / static_cast<double>(base.size());
        }
        // A mean of 0 would become the divisor in the command sent later.
        if (std::isnan(mean) || mean == 0)
            return Refuse("The base mean of " + name + " is missing or 0.", failed);
        const std::size_t colon = name.find(':');
        // The prefix goes behind a bank name: with r_, gdp becomes r_gdp and work:gdp becomes
        // work:r_gdp. Without a prefix the series itself is overwritten.
        const std::string target =
            prefix.empty() ? name
            : colon == std::string::npos
                ? prefix + name
                : name.substr(0, colon + 1) + prefix + name.substr(colon + 1);
        plan.push_back({name, target, mean});
    }
    std::string output;
    // Stops at the first command the engine refuses; series written before it keep their new
    // values.
    for (const rebased& r : plan) {
        if (!jobs.Engine(
                "SERIES " + r.target + " = 100 * " + r.name + " / " + NumberText(r.mean) + ";",
                output)) {
            failed = true;
            break;
        }
    }
    return output;
}

// Cuts the named series down to the current period. All questions are asked and all values read
// before the first write, so a refusal leaves every series as it was.
std::string TruncateJob(SeriesJobs& jobs, const JobCommand& c, bool& failed) {
    if (c.items.size() != 1) return Refuse("Truncate takes a list of series names.", failed);
    std::string start, end;
    if (!jobs.Ask("CURRENT PERIOD START", start) || !jobs.Ask("CURRENT PERIOD END", end))
        return Refuse("Cannot read the current period.", failed);
    // What must be known about one series before writing: its own first and last period, its
    // values at the two edges of the current period, and which sides reach beyond it.
    struct cut {
        std::string name, first, last;
        double first_value, last_value;
        bool before, after;
    };
    std::vector<cut> plan;
    for (const std::string& name : SplitNames(c.items[0])) {
        cut k{name, "", "", 0, 0, false, false};
        std::vector<double> values;
        if (!jobs.Ask("FROM SERIES " + name + " PER1", k.first) ||
            !jobs.Ask("FROM SERIES " + name + " PER2", k.last) || !jobs.Values(name, values) ||
            values.empty())
            return Refuse("Cannot find the series " + name + ".", failed);
        std::string gap;
        // The engine does the period arithmetic: a series from 1998 with a period starting in 2001
        // gives 3, so there is something to cut. 0 or less means the series does not start
        // earlier.
        k.before = jobs.Ask("INTEGER (" + start + " - " + k.first + ")", gap) &&
                   std::atoi(gap.c_str()) > 0;
        k.after =
            jobs.Ask("INTEGER (" + k.last + " - " + end + ")", gap) && std::atoi(gap.c_str()) > 0;
        // Values reads over the current period, so front and back are the values at its edges and
        // not at the ends of the series.
        k.first_value = values.front();
        k.last_value = values.back();
        plan.push_back(k);
    }
    // Values outside the period become missing; the period's edge values are written back,
    // since each fill reaches the edge period itself.
    std::string output;
    // For a series from 1998 to 2006 and a period from 2001 to 2004, 1998 to 2001 is filled with M
    // and 2001 is written back, then the same is done for 2004 to 2006. The edge values were saved
    // earlier because the fill destroys them.
    for (const cut& k : plan) {
        bool ok = true;
        if (k.before)
            ok = jobs.Engine("SERIES <" + k.first + " " + start + "> " + k.name + " = M REPEAT *;",
                             output) &&
                 jobs.Engine("SERIES <" + start + " " + start + "> " + k.name + " = " +
                                 NumberText(k.first_value) + ";",
                             output);
        if (ok && k.after)
            ok = jobs.Engine("SERIES <" + end + " " + k.last + "> " + k.name + " = M REPEAT *;",
                             output) &&
                 jobs.Engine("SERIES <" + end + " " + end + "> " + k.name + " = " +
                                 NumberText(k.last_value) + ";",
                             output);
        // Either write of a pair may have failed. The remaining series are then left alone, while
        // earlier changes stay.
        if (!ok) {
            failed = true;
            break;
        }
    }
    return output;
}

// The words are in upper case because FindRow compares them with an upper-cased word. The array
// size has to grow with a new row.
constexpr std::array<SeriesJobRow, 5> Rows = {{
    {"MOVING", MovingJob},
    {"EXPSMOOTH", ExpsmoothJob},
    {"EXTRAPOL", ExtrapolJob},
    {"REBASE", RebaseJob},
    {"TRUNCATE", TruncateJob},
}};

// Matches the whole word in any letter case, with no abbreviations. The pointer leads into the
// constant table and is null for an unknown word.
const SeriesJobRow* FindRow(const std::string& word) {
    const std::string upper = Upper(word);
    for (const SeriesJobRow& row : Rows)
        if (row.word == upper) return &row;
    return nullptr;
}

}  // namespace

std::span<const SeriesJobRow> SeriesJobRows() {
    return Rows;
}

std::string NumberText(double value) {
    if (std::isnan(value)) return "M";
    char text[40];
    // Takes the fewest digits from 15 to 17 that read back as the same double: 0.1 stays "0.1" at
    // 15, one third needs 16. 17 digits are enough for any finite double.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

// "REBASE a, b 2001 2003 r;" gives the word REBASE, no block, and the items "a,b", "2001", "2003"
// and "r".
JobCommand SplitJobCommand(std::string_view command) {
    JobCommand out;
    std::string text(command);
    while (!text.empty() && (text.back() == ';' || text.back() == ' '))
        text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        out.word += text[i++];
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '<') {
        const std::size_t close = text.find('>', i);
        // A block that is never closed takes in the rest of the text, which leaves no items.
        const std::size_t stop = close == std::string::npos ? text.size() : close + 1;
        // The leading blank belongs to the block: StoreValues appends it directly after SERIES,
        // and ExtrapolJob counts on it when it cuts off two characters.
        out.block = " " + text.substr(i, stop - i);
        i = stop;
    }
    std::string rest;
    for (; i < text.size(); ++i) {
        // Blanks after a comma are dropped so that a list of names stays one item. A blank before
        // a comma still splits it.
        if (text[i] == ' ' && !rest.empty() && rest.back() == ',') continue;
        rest += text[i];
    }
    for (int k = 1; k <= CountFields(rest, ' '); ++k) {
        const std::string item = NthField(k, rest, ' ');
        // Several blanks in a row produce empty fields, which are skipped.
        if (!item.empty()) out.items.push_back(item);
    }
    return out;
}

bool SeriesJobs::Handles(std::string_view command) {
    return FindRow(SplitJobCommand(command).word) != nullptr;
}

std::string SeriesJobs::Run(const std::string& command, bool& failed) {
    // Recorded before the lookup, so commands with an unknown word are kept as well.
    composed_.push_back(command);
    // The routines may leave the flag alone when they succeed, so it has to start as false.
    failed = false;
    const JobCommand parts = SplitJobCommand(command);
    const SeriesJobRow* row = FindRow(parts.word);
    if (row == nullptr) return Refuse("Cannot find: " + parts.word, failed);
    return row->run(*this, parts, failed);
}

// Sends one command and adds its output to what is already there, on a new line, so a routine with
// several writes collects all their messages. Without a run port it returns false and adds
// nothing.
bool SeriesJobs::Engine(const std::string& command, std::string& output) {
    if (!env_.ports.run) return false;
    bool failed = false;
    const std::string out = env_.ports.run(command, 0, failed);
    if (!out.empty()) {
        if (!output.empty()) output += "\r\n";
        output += out;
    }
    return !failed;
}

bool SeriesJobs::Values(const std::string& expression, std::vector<double>& values) {
    // Zeros for frequency and periods ask for the session's own period, and make Compute remember
    // where that starts.
    return Compute(expression, 0, 0, 0, values);
}

bool SeriesJobs::ValuesOver(const std::string& expression, const std::string& start,
                            const std::string& end, std::vector<double>& values) {
    // The session's first period number comes with any computation; the offsets of the
    // given periods from the session's start place them.
    std::vector<double> ignored;
    std::string session_start, from, to;
    // The computed 0 is not used; the call refreshes frequency_ and first_period_ for the sums
    // below.
    if (!Compute("0", 0, 0, 0, ignored) || !Ask("CURRENT PERIOD START", session_start))
        return false;
    // The engine writes an annual start as "2000A1", which it does not subtract from a plain
    // "2001": the year alone is the same period.
    if (session_start.size() > 2 && session_start.compare(session_start.size() - 2, 2, "A1") == 0)
        session_start.resize(session_start.size() - 2);
    if (!Ask("INTEGER (" + start + " - " + session_start + ")", from) ||
        !Ask("INTEGER (" + end + " - " + session_start + ")", to))
        return false;
    // With a session from 2001, a start of 2003 gives the offset 2, which is added to the
    // session's first period number. A period before the session's start gives a negative offset.
    const std::int32_t first = first_period_ + std::atoi(from.c_str());
    const std::int32_t last = first_period_ + std::atoi(to.c_str());
    if (last < first) return false;
    // Passing the frequency just read keeps Compute from replacing the remembered session start
    // with this range.
    return Compute(expression, frequency_, first, last, values);
}

bool SeriesJobs::Compute(const std::string& expression, std::int32_t frequency_in,
                         std::int32_t first_in, std::int32_t last_in, std::vector<double>& values) {
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
    const std::string text =
        ServerCompute(env_.session, expression, "M", 12, frequency_in, first_in, last_in, frequency,
                      first, last, first_index, last_index, count, status);
    // Emptied before the status check, so a failed computation leaves no old values behind.
    values.clear();
    if (status != 0) return false;
    // Remembered for session-wide computations alone; a call with its own range must not move the
    // base that PeriodOf counts from.
    if (frequency_in == 0) {
        frequency_ = frequency;
        first_period_ = first;
    }
    // Takes the first row, up to the carriage return, or the whole text when there is none.
    const std::string row = text.substr(0, text.find('\r'));
    for (int k = 1; k <= CountFields(row, '\t'); ++k) {
        double v = 0;
        // A cell that is not a finite number, such as the M asked for as the missing mark, becomes
        // not-a-number and keeps its place in the row.
        values.push_back(ParseNumber(NthField(k, row, '\t'), v) ? v : std::nan(""));
    }
    return true;
}

// Index 0 is the session's first period, so a session-wide computation must have come before. An
// empty string reports a failure.
std::string SeriesJobs::PeriodOf(std::size_t index) {
    std::int16_t status = 0;
    const std::string text = ServerPeriod(
        env_.session, frequency_, first_period_ + static_cast<std::int32_t>(index), 0, status);
    return status == 0 ? FourDigitYear(Trim(text)) : std::string();
}

bool SeriesJobs::Ask(const std::string& query, std::string& answer) {
    std::int16_t status = 0;
    // The answer is overwritten even when the query fails, so callers must go by the result.
    answer = Trim(ServerAssign(env_.session, query, status));
    return status == 0;
}

}  // namespace quorin::frontend::dialogs
