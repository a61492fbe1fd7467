/*
 * Turns checked command choices and a series into the text of an option file and a data file, then
 * runs the program on them in a temporary folder and collects what it wrote. The two problem
 * functions come first: the builders rely on what they rule out, such as an unknown print level or
 * a value too large for its field. Both builders take their decimals from one function, so the
 * option file describes the data file as it was written. A run finds the program, makes the
 * folder, starts the program, waits while polling for breaks and the time limit, and reads the
 * files before the folder's destructor removes them.
 */
#include "datacmd/x11_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "portlib/breaks.h"

extern char** environ;

namespace quorin {

namespace {

namespace fs = std::filesystem;

// The scratch folder of one run: made private (mkdtemp gives 0700), removed with all it
// holds when the run leaves, by any road.
class ScratchFolder {
  public:
    // On failure this leaves path_ empty instead of throwing. The destructor then has nothing to
    // remove, and RunX11Program tests the empty path to report x11_no_scratch.
    explicit ScratchFolder(const fs::path& parent) {
        std::error_code error;
        const fs::path base = parent.empty() ? fs::temp_directory_path(error) : parent;
        if (error) return;
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real folder name afterwards.
        std::string pattern = (base / "quorin-x11-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        // The overload taking an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder while the other object still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool WriteWhole(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test forces the buffered text out, so a full disk shows up as a failed
    // write here. A failed open also ends in false.
    out.close();
    return static_cast<bool>(out);
}

// An absent file gives false and leaves text as it was. An empty file counts as read and gives
// empty text.
bool ReadWhole(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool IsExecutableFile(const fs::path& file) {
    std::error_code error;
    // The file type is tested as well because access with X_OK also succeeds for a folder that can
    // be searched.
    return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// Ties the spawn actions to a scope, so each return in RunX11Program after their creation frees
// them.
class FileActions {
  public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

// Waits for the program, stopping it at the time limit or at a break. Gives the end and
// the wait status.
x11_run_end WaitForProgram(pid_t pid, std::chrono::milliseconds limit, int& wait_status) {
    using clock = std::chrono::steady_clock;
    // A steady clock keeps the limit right when the system time is changed during the run.
    const auto deadline = clock::now() + limit;
    // Only a change from this count stops the program, so breaks counted before the wait began
    // have no effect.
    const unsigned long breaks_before = portlib::BreakCount();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // With WNOHANG the call gives 0 while the program still runs, which falls through to the
        // break and time tests.
        const pid_t got = ::waitpid(pid, &wait_status, WNOHANG);
        if (got == pid) return x11_run_end::x11_done;
        if (got < 0 && errno != EINTR) return x11_run_end::x11_failed;
        const bool broken = portlib::BreakCount() != breaks_before;
        if (broken || clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // The killed program must still be waited for, or it would stay behind as a zombie.
            // Restarting on EINTR keeps a signal from cutting this short. A break takes precedence
            // when the time limit has passed as well.
            while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
            }
            return broken ? x11_run_end::x11_broken : x11_run_end::x11_timed_out;
        }
        std::this_thread::sleep_for(pause);
        // Short runs are noticed quickly and long ones cost little: the pause goes 1, 2, 4, 8, 16,
        // 32, 64 ms and stays at 64, which is also about how late a break may be seen.
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
}

int PeriodsPerYear(bool monthly) {
    return monthly ? 12 : 4;
}

// Decimals that let every value fit a field of 12 with its sign and point.
int DecimalsFitting(const std::vector<double>& values) {
    double largest = 0;
    for (double v : values)
        largest = std::max(largest, std::fabs(v));
    // Counts the digits before the point. For a largest value of 123456.7 whole becomes 6, leaving
    // 12 - 2 - 6 = 4 decimals; with a minus sign that is -123456.7000, exactly 12 characters. For
    // 14.25 the result 8 is cut to 5.
    int whole = 1;
    for (double limit = 10; largest >= limit && whole < 12; limit *= 10)
        ++whole;
    return std::clamp(12 - 2 - whole, 0, 5);
}

// A separate overload is needed because a single char does not convert to a string_view.
void Record(std::string& out, std::string_view keyword, char value) {
    out.append(keyword).append("\n").append(1, value).append("\n");
}

void Record(std::string& out, std::string_view keyword, std::string_view value) {
    out.append(keyword).append("\n").append(value).append("\n");
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which a plain char may hold for non-ASCII text,
    // hence the cast through unsigned char.
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The PRTOUT letter of a print level word; 0 for an unknown word.
char PrintLetter(const std::string& level) {
    const std::string word = Upper(level);
    if (word == "SHORT") return 'S';
    if (word == "STANDARD") return 'D';
    if (word == "LONG") return 'L';
    if (word == "FULL") return 'F';
    return 0;
}

std::string Real(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5f", value);
    return buffer;
}

}  // namespace

// Tests run in a fixed order and the first failure is returned, so a caller sees one item at a
// time even when several are wrong.
std::string X11ChoiceProblem(const x11_word_choices& c) {
    static const std::array<std::string_view, 5> known{"D10", "D11", "D12", "D13", "C17"};
    if (c.tables.empty()) return "tables";
    // At most ten tables fit; the eleventh is named as the one too many.
    if (c.tables.size() > 10) return c.tables[10];
    for (const std::string& table : c.tables) {
        if (std::find(known.begin(), known.end(), table) == known.end()) return table;
    }
    if (PrintLetter(c.print_level) == 0) return c.print_level;
    if (c.decimals < 0 || c.decimals > 3) return "decimals";
    // The negated comparisons also catch NaN, for which each plain comparison would be false.
    if (!(c.sigma_lower > 0) || !(c.sigma_upper > c.sigma_lower) || c.sigma_upper >= 1e6)
        return "sigma limits";
    if (c.monthly) {
        // An empty list means no weights were given; otherwise there must be one for each day of
        // the week.
        if (!c.weights.empty() && c.weights.size() != 7) return "weights";
        for (double w : c.weights)
            if (!(w >= 0 && w <= 7)) return "weights";
        if (std::string_view("NEAF").find(c.holidays) == std::string_view::npos)
            return std::string(1, c.holidays);
        if (std::string_view("NDAF").find(c.trading) == std::string_view::npos)
            return std::string(1, c.trading);
    }
    return {};
}

// The bound of 1e9 keeps values to nine digits before the point, so DecimalsFitting still has at
// least one decimal to give.
std::string X11SeriesProblem(const x11_series_data& series) {
    if (series.values.empty()) return "no values";
    if (series.first_year < 1901 || series.first_year > 9998) return "year";
    for (double v : series.values)
        if (!std::isfinite(v) || std::fabs(v) >= 1e9) return "missing value";
    return {};
}

std::string X11OptionFile(const x11_word_choices& c, const x11_series_data& series) {
    const int per_year = PeriodsPerYear(c.monthly);
    // Positions count from the first period of the first year, starting at 0. Five quarterly
    // values from period 3 of 2001 give first = 2 and last = 6, so the end is year 2001 + 6 / 4 =
    // 2002, period 6 % 4 + 1 = 3.
    const int first = series.first_period - 1;
    const int last = first + static_cast<int>(series.values.size()) - 1;
    const int last_year = series.first_year + last / per_year;
    std::string out;
    Record(out, "FMT", "2");
    Record(out, "SER", series.name);
    Record(out, "INDEC", std::to_string(DecimalsFitting(series.values)));
    Record(out, "BEGOB", std::to_string(series.first_period));
    Record(out, "BEGYR", std::to_string(series.first_year));
    Record(out, "LSTOB", std::to_string(last % per_year + 1));
    Record(out, "LSTYR", std::to_string(last_year));
    Record(out, "ADDMUL", c.additive ? "A" : "M");
    Record(out, "SEAADJ", c.summary_only ? "N" : "Y");
    Record(out, "OUTDEC", std::to_string(c.decimals));
    Record(out, "PRTOUT", PrintLetter(c.print_level));
    Record(out, "SIGLIM(1)", Real(c.sigma_lower));
    Record(out, "SIGLIM(2)", Real(c.sigma_upper));
    // These records are written for monthly runs alone; a quarterly run ignores the fields, as
    // X11ChoiceProblem does.
    if (c.monthly) {
        Record(out, "LOM", c.length_of_month ? "Y" : "N");
        for (std::size_t day = 0; day < c.weights.size(); ++day)
            Record(out, "PTDWT(" + std::to_string(day + 1) + ")", Real(c.weights[day]));
        Record(out, "HOLDAY", std::string(1, c.holidays));
        Record(out, "TD", std::string(1, c.trading));
    }
    Record(out, "NUMTBL", std::to_string(c.tables.size()));
    for (std::size_t n = 0; n < c.tables.size(); ++n)
        Record(out, "TBL(" + std::to_string(n + 1) + ")", c.tables[n]);
    Record(out, "TBLFMT", c.monthly ? "(12F12.4)" : "(4F12.4)");
    return out;
}

std::string X11DataFile(const x11_series_data& series, bool monthly) {
    const int per_year = PeriodsPerYear(monthly);
    const int decimals = DecimalsFitting(series.values);
    const int first = series.first_period - 1;
    const int count = static_cast<int>(series.values.size());
    // Rounds up to whole years: with first = 2 and five quarterly values, (2 + 5 - 1) / 4 + 1
    // gives 2.
    const int years = (first + count - 1) / per_year + 1;
    std::string name = series.name.substr(0, 6);
    name.resize(6, ' ');
    std::string out;
    char field[64];
    for (int year = 0; year < years; ++year) {
        std::string line;
        for (int period = 0; period < per_year; ++period) {
            // Negative before the first observation and at least count after the last; both cases
            // are written as 0.
            const int at = year * per_year + period - first;
            const double value =
                at >= 0 && at < count ? series.values[static_cast<std::size_t>(at)] : 0.0;
            std::snprintf(field, sizeof field, "%12.*f", decimals, value);
            line += field;
            // A monthly year takes two lines of six fields, and the year and name follow the
            // second.
            if (monthly && period == 5) out.append(line).append("\n"), line.clear();
        }
        // Four fields take 48 characters; 24 blanks bring the year to column 73, where the second
        // monthly line has it after six fields.
        if (!monthly) line.append(24, ' ');
        std::snprintf(field, sizeof field, "%02d", (series.first_year + year) % 100);
        out.append(line).append(field).append(name).append("\n");
    }
    return out;
}

fs::path FindX11Program(const std::string& name, const std::vector<fs::path>& folders) {
    // A slash would let the name lead out of the searched folders, so such a name finds nothing.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        const fs::path candidate = folder / name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    const char* path_list = std::getenv("PATH");
    if (path_list == nullptr) return {};
    std::string_view rest(path_list);
    while (true) {
        const std::size_t colon = rest.find(':');
        // Without a further colon, substr takes all that is left, so the last entry is tried
        // before the loop ends.
        const std::string_view entry = rest.substr(0, colon);
        // An empty entry would mean the current folder: never look there.
        if (!entry.empty()) {
            const fs::path candidate = fs::path(entry) / name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

x11_program_outcome RunX11Program(const x11_program_request& request) {
    x11_program_outcome outcome;
    const fs::path program = FindX11Program(request.program, request.program_folders);
    if (program.empty()) {
        outcome.end = x11_run_end::x11_no_program;
        return outcome;
    }
    // Lives until the function returns, so the files can be read at any point below. The path is
    // copied to the outcome and there names a folder already removed.
    ScratchFolder scratch(request.scratch_parent);
    outcome.scratch_folder = scratch.path();
    if (scratch.path().empty() ||
        !WriteWhole(scratch.path() / (request.program + ".opt"), request.option_text) ||
        !WriteWhole(scratch.path() / (request.program + ".dat"), request.data_text)) {
        outcome.end = x11_run_end::x11_no_scratch;
        return outcome;
    }
    const fs::path console_file = scratch.path() / "console.txt";
    // The order matters. Standard error is duplicated after standard output is opened, so both
    // reach the console file, and the folder changes last, so a relative console path is still
    // resolved from the caller's folder.
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, console_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addchdir_np(actions.get(), scratch.path().c_str());
    std::string program_text = program.string();
    char* argv[] = {program_text.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so any nonzero result means nothing was started
    // and there is nothing to wait for.
    if (::posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv, environ) != 0) {
        outcome.end = x11_run_end::x11_no_program;
        return outcome;
    }
    int wait_status = 0;
    outcome.end = WaitForProgram(pid, request.time_limit, wait_status);
    // Read before the end is judged, so a stopped or failed run still hands back its messages. A
    // file the program never wrote just leaves its text empty.
    ReadWhole(console_file, outcome.console);
    ReadWhole(scratch.path() / (request.program + ".out"), outcome.printout);
    ReadWhole(scratch.path() / (request.program + ".err"), outcome.errors);
    if (outcome.end != x11_run_end::x11_done) return outcome;
    // A program ended by a signal has no exit status, so exit_status stays -1.
    if (!WIFEXITED(wait_status)) {
        outcome.end = x11_run_end::x11_failed;
        return outcome;
    }
    outcome.exit_status = WEXITSTATUS(wait_status);
    switch (outcome.exit_status) {
        case 0:
            break;
        case 1:
            outcome.end = x11_run_end::x11_rejected;
            return outcome;
        case 10:
            outcome.end = x11_run_end::x11_singular;
            return outcome;
        default:
            outcome.end = x11_run_end::x11_failed;
            return outcome;
    }
    // Reached with exit status 0 alone, so a table file left by a failing run is not handed back.
    if (!ReadWhole(scratch.path() / (request.program + ".tbl"), outcome.table_text)) {
        outcome.end = x11_run_end::x11_no_table_file;
    }
    return outcome;
}

}  // namespace quorin
