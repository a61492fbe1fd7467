// The client utility exports: engine queries, file transfers, scratch files, programs, the
// clipboard and file dialogs, lists, missing values, flags, boxes and help.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/server_file.h"
#include "client/srv_dialog_words.h"
#include "dialogs/zolt32d/client_utils.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/private_folder.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/services.h"

// Serves C callers with plain 0 or 1 results over an engine session, the local file system, the
// clipboard and the dialog toolkit. Engine exports check the session and its Handle first, pass
// the Handle's address to a library call, and fold that call's result and status into one answer.
// Text answers go into a caller's buffer of a stated size, mostly by way of CopyOut. GetDateFmt
// builds on GetDate, which builds on GetAssign, so a failed query travels up that chain. The style
// word is shared state: PutStyle changes it, and the clipboard file exports read it when they
// raise an error box.
extern char** environ;

namespace quorin::dialogs {

namespace fs = std::filesystem;

// Callers join a file name by plain concatenation, so the folder handed back ends in a slash. On
// failure the content of folder is not to be relied on, and GetTempDir and GetTempFile put in the
// current folder instead.
bool TempFolder(std::string& folder) {
    std::string error;
    if (!platform::PrivateTempFolder(folder, error)) return false;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return true;
}

// The name is appended as it stands, and path is written only once the folder is known, so a
// failure leaves the caller's path alone.
bool TempFilePath(const std::string& name, std::string& path) {
    std::string folder;
    if (!TempFolder(folder)) return false;
    path = folder + name;
    return true;
}

// Replaces or extends the file according to append. An empty text still creates the file, or
// empties it when not appending. A failure part way leaves the bytes written so far.
bool WriteScratchFile(const std::string& path, const std::string& text, bool append) {
    const int fd = platform::OpenNoFollow(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0) return false;
    const char* at = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was accepted. An
        // interrupted call is repeated, and a zero return counts as failure because it would
        // otherwise loop without progress.
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // close stands first so that the descriptor is released even when ok is already false. Its own
    // failure also fails the write, since some errors are reported only at that point.
    return ::close(fd) == 0 && ok;
}

// Splits at blanks and tabs outside double quotes. The quotes themselves are dropped, there is no
// escape character, and an unclosed quote runs to the end of the line: run "a b" c gives run, a b
// and c.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // in_word is kept apart from the text of word so that a pair of quotes with nothing between
    // them still yields an empty argument.
    bool in_word = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // word is collected.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

// No shell is involved: the first word is looked up on PATH and the rest are passed as they are,
// so pipes and wildcards have no special meaning. True means that the program was started, not
// that it ended well.
bool StartCommandLine(const std::string& line) {
    std::vector<std::string> words = SplitCommandLine(line);
    if (words.empty() || words[0].empty()) return false;
    std::vector<char*> argv;
    // argv points into the strings of words, so words must stay alive and unchanged until the
    // spawn call returns. The closing null pointer ends the list.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // A finished child stays a zombie until someone waits for it. The detached thread does that
    // waiting, so the caller returns at once and the exit status is dropped.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool InsideWorkingFolder(const std::string& path) {
    std::error_code ec;
    const fs::path here = fs::weakly_canonical(fs::current_path(ec), ec);
    if (ec) return false;
    // weakly_canonical resolves links and dot-dot parts, and also accepts a path whose last parts
    // do not exist yet, so a file still to be created can be tested.
    const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    auto h = here.begin();
    auto t = target.begin();
    // Comparing whole path components rather than characters keeps /work2/x from passing as inside
    // /work.
    for (; h != here.end(); ++h, ++t)
        if (t == target.end() || *h != *t) return false;
    // Something must remain after the shared part, so the working folder itself does not count as
    // inside.
    return t != target.end();
}

namespace {

// Returns the address of the session's own field, not a copy, because the library calls take a
// pointer to the handle. The session must not be null, hence EngineReady comes first in the
// exports.
SrvHandle** HandleOf(ConnectType* session) {
    return &session->Handle;
}

bool EngineReady(ConnectType* session) {
    return session != nullptr && session->Handle != nullptr;
}

// Reads a text file whole; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::error_code ec;
    // Turns away folders, which some platforms let a stream open, before any reading is tried.
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    // Only the input stream is tested. Inserting an empty file's buffer sets the fail bit on all,
    // not on in, so an empty file is read successfully as empty text.
    if (in.bad()) return false;
    text = all.str();
    return true;
}

// The filter of the library's open and save dialogs.
std::string ExtensionFilter(const std::string& extension) {
    if (extension.empty()) return "All Files|*.*";
    // Labels and patterns alternate between bars: PRN gives "PRN Files|*.PRN|All Files|*.*". The
    // extension is expected without its dot, as the dot is added here.
    return extension + " Files|*." + extension + "|All Files|*.*";
}

// Serves both dialog exports. A cancelled dialog, an empty choice and a path too long for the
// buffer all answer 1.
std::int16_t RunFileDialog(bool save, const char* title, const char* extension, std::int16_t size,
                           char* path) {
    // Cleared before the dialog runs, so that after a cancel the caller finds an empty path and
    // not what the buffer held before.
    if (path != nullptr && size > 0) path[0] = '\0';
    ui::CommonDialog dialog;
    dialog.dialog_title = title != nullptr ? title : "";
    const std::string ext = extension != nullptr ? extension : "";
    dialog.filter = ExtensionFilter(ext);
    dialog.filter_index = 1;
    dialog.default_ext = ext;
    // Saving asks before overwriting and accepts a new name in an existing folder, while opening
    // insists that the file exists.
    dialog.flags = save ? (ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist)
                        : (ui::FileHideReadOnly | ui::FilePathMustExist | ui::FileMustExist);
    if (save)
        dialog.ShowSave();
    else
        dialog.ShowOpen();
    if (dialog.cancelled() || dialog.file_name.empty()) return 1;
    return CopyOut(dialog.file_name, path, size) ? 0 : 1;
}

}  // namespace

}  // namespace quorin::dialogs

using namespace quorin::dialogs;

extern "C" {

// The size test also protects the cast to an unsigned 16-bit value, where a negative size would
// turn into a large one. When this guard fails, text is left untouched.
std::int16_t GetAssign(ConnectType* session, const char* query, std::int16_t size, char* text) {
    if (!EngineReady(session) || text == nullptr || size < 1) return 1;
    std::int16_t status = 0;
    // The dialogs ask in their own words; the engine answers in its.
    const std::string sent = quorin::client::ApplyDialogWords(query ? query : "");
    const SrvResultCode result =
        SrvAssign(HandleOf(session), sent.c_str(), static_cast<std::uint16_t>(size), text, &status);
    return result == 0 && status == 0 ? 0 : 1;
}

std::int16_t GetList(ConnectType* session, const char* list, std::int16_t size, char* text,
                     std::int16_t* count) {
    std::int16_t n = 0, status = 0;
    // Zeroed before the checks, so each failing return leaves a count of 0.
    if (count != nullptr) *count = 0;
    if (!EngineReady(session) || text == nullptr || size < 1) return 1;
    const SrvResultCode result = SrvEnumList(HandleOf(session), list ? list : "",
                                             static_cast<std::uint16_t>(size), text, &n, &status);
    if (result != 0 || status != 0) return 1;
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    // An empty list comes back as the word null in some letter case, which must count as 0 items
    // whatever n says.
    if (count != nullptr) *count = t == "null" ? 0 : n;
    return 0;
}

// Succeeds only if two computes agree on the frequency. Both use the caller's values buffer, so
// its content has to be ignored when the call fails.
std::int16_t GetSeries(ConnectType* session, const char* expression, std::int32_t capacity,
                       double* values, std::int32_t* count) {
    if (count != nullptr) *count = 0;
    if (!EngineReady(session)) return 1;
    std::int32_t freq1 = 0, freq2 = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, n = 0, status = 0;
    SrvCompute(HandleOf(session), "", capacity, values, 0, 0, 0, &freq1, &first, &last,
               &first_index, &last_index, &n, &status);
    // The first compute is made for freq1, and its result is not tested. Its count and status are
    // wiped here so they cannot be taken for those of the real expression.
    n = 0;
    status = 0;
    const SrvResultCode result =
        SrvCompute(HandleOf(session), expression ? expression : "", capacity, values, 0, 0, 0,
                   &freq2, &first, &last, &first_index, &last_index, &n, &status);
    if (result != 0 || status != 0 || freq1 != freq2) return 1;
    if (count != nullptr) *count = n;
    return 0;
}

namespace {

std::int16_t SeriesText(ConnectType* session, const char* name, const char* what, std::int16_t size,
                        char* text) {
    const std::string query = std::string("FROM SERIES ") + (name ? name : "") + what;
    if (GetAssign(session, query.c_str(), size, text) != 0) return 1;
    // A reply of exactly null means there is no such text, so the caller gets an empty string and
    // still a 0.
    if (std::string(text) == "null") text[0] = '\0';
    return 0;
}

}  // namespace

std::int16_t GetSeriesLabel(ConnectType* session, const char* name, std::int16_t size, char* text) {
    return SeriesText(session, name, " LABEL", size, text);
}

std::int16_t GetSeriesSource(ConnectType* session, const char* name, std::int16_t size,
                             char* text) {
    return SeriesText(session, name, " SOURCE", size, text);
}

// Evaluates a constant just to learn the range the engine works over. Both ends are included:
// positions 3 to 8 give 8 - 3 + 1 = 6. A failure answers 0.
std::int32_t GetDimension(ConnectType* session) {
    if (!EngineReady(session)) return 0;
    double value = 0;
    std::int32_t freq = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, n = 0, status = 0;
    const SrvResultCode result = SrvCompute(HandleOf(session), "0", 1, &value, 0, 0, 0, &freq,
                                            &first, &last, &first_index, &last_index, &n, &status);
    if (result != 0 || status != 0) return 0;
    return last - first + 1;
}

std::int16_t GetEqnLhs(ConnectType* session, const char* name, std::int16_t size, char* text) {
    if (!EngineReady(session) || text == nullptr || size < 1) return 1;
    // The call needs somewhere to put these values, but only text is handed on to the caller.
    std::int32_t l1 = 0, l2 = 0, l3 = 0;
    std::int16_t words[9] = {};
    std::int16_t status = 0;
    const SrvResultCode result =
        SrvEqnHeader(HandleOf(session), name ? name : "", static_cast<std::uint16_t>(size), text,
                     &l1, &l2, &l3, words, &status);
    return result == 0 && status == 0 ? 0 : 1;
}

std::int16_t PutSeries(ConnectType* session, const char* name, const char* label,
                       const char* source, std::int32_t count, const double* values) {
    if (!EngineReady(session)) return 1;
    std::int16_t status = 0;
    const SrvResultCode result =
        SrvPutSeries(HandleOf(session), name ? name : "", label ? label : "", source ? source : "",
                     0, 0, 0, count, values, 0, &status);
    return result == 0 && status == 0 ? 0 : 1;
}

std::int16_t GetServerType(ConnectType* session) {
    return session != nullptr ? session->ServerType : -1;
}

// Asks for the frequency first, because its letter decides how the period's text is split and
// turned into a month and day. The output pointers may be null. The others are written on failure
// too, normally as zeros.
std::int16_t GetDate(ConnectType* session, std::int16_t offset, char* letter, std::int16_t* year,
                     std::int16_t* month, std::int16_t* day, std::int16_t* period) {
    char reply[128] = {};
    // Asking for 127 bytes of a zeroed 128-byte buffer leaves the last byte as a terminator. A
    // failed query gives a question mark, which matches no case below.
    const char freq = GetAssign(session, "CURRENT FREQUENCY", 127, reply) == 0 ? reply[0] : '?';
    if (letter != nullptr) *letter = freq;
    std::string query = "CURRENT PERIOD START";
    if (offset > 0) query += " +" + std::to_string(offset);
    // The sign is written into the query by hand, so the number is negated as an int, where even
    // -32768 has a positive counterpart.
    if (offset < 0) query += " -" + std::to_string(-static_cast<int>(offset));
    char text[128] = {};
    if (GetAssign(session, query.c_str(), 127, text) != 0) text[0] = '\0';
    long y = 0, m = 0, d = 0, p = 0;
    const std::string t = text;
    if (t.size() > 3) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(freq)));
        // Daily and weekly periods have colons between year, month and day. Others have the
        // frequency letter between year and period, so 95Q3 splits at Q into 95 and 3.
        const char separator = (upper == 'D' || upper == 'W') ? ':' : upper;
        std::string f0, f1, f2;
        SplitField(0, t, 254, separator, f0);
        SplitField(1, t, 254, separator, f1);
        SplitField(2, t, 254, separator, f2);
        const long year_field = std::strtol(f0.c_str(), nullptr, 10);
        const long second = std::strtol(f1.c_str(), nullptr, 10);
        const long third = std::strtol(f2.c_str(), nullptr, 10);
        // Each case gives the first day of the period. Quarter 3 starts in month 3 * 3 - 2 = 7,
        // half-year 2 in 6 * 2 - 5 = 7, and two-month period 2 in 2 * 2 - 1 = 3.
        switch (upper) {
            case 'A':
                y = year_field, p = 1, m = 1, d = 1;
                break;
            case 'B':
                y = year_field, p = second, m = 2 * p - 1, d = 1;
                break;
            case 'D':
            case 'W':
                y = year_field, p = 0, m = second, d = third;
                break;
            case 'M':
                y = year_field, p = second, m = p, d = 1;
                break;
            case 'Q':
                y = year_field, p = second, m = 3 * p - 2, d = 1;
                break;
            case 'S':
                y = year_field, p = second, m = 6 * p - 5, d = 1;
                break;
            case 'T': {
                // Three periods make a month, starting on days 1, 11 and 21. Period 8 gives month
                // 7 / 3 + 1 = 3 and day index 7 % 3 = 1, which is the 11th.
                y = year_field, p = second, m = (p - 1) / 3 + 1;
                static constexpr long days[3] = {1, 11, 21};
                // Adding 3 before the second remainder keeps the index within 0 to 2 even when p
                // is 0 or negative.
                d = days[((p - 1) % 3 + 3) % 3];
                break;
            }
            default:
                break;
        }
    }
    if (year != nullptr) *year = static_cast<std::int16_t>(y);
    if (month != nullptr) *month = static_cast<std::int16_t>(m);
    if (day != nullptr) *day = static_cast<std::int16_t>(d);
    if (period != nullptr) *period = static_cast<std::int16_t>(p);
    // The period is left out of this test because it is rightly 0 for daily and weekly data.
    return y != 0 && m != 0 && d != 0 ? 0 : 1;
}

std::int16_t GetDateFmt(ConnectType* session, std::int16_t offset, const char* format,
                        std::int16_t size, char* text) {
    char letter = 0;
    std::int16_t y = 0, m = 0, d = 0, p = 0;
    if (const std::int16_t failed = GetDate(session, offset, &letter, &y, &m, &d, &p); failed != 0)
        return failed;
    // Short years are counted from 1900, so 95 becomes 1995, while a year already written in full
    // stays as it is.
    if (y < 1900) y = static_cast<std::int16_t>(y + 1900);
    static const char* const months[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    const std::string picture = format != nullptr ? format : "";
    std::string out;
    // Counts how often the letter repeats from this place, in either case. It is called on a
    // matching letter, so the result is at least 1 and the loop below moves forward.
    auto run = [&](std::size_t at, char c) {
        std::size_t n = 0;
        while (at + n < picture.size() &&
               std::tolower(static_cast<unsigned char>(picture[at + n])) == c)
            ++n;
        return n;
    };
    auto two = [](int v) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", v);
        return std::string(digits);
    };
    for (std::size_t i = 0; i < picture.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(picture[i])));
        if (c == '"' || c == '\'') {
            // Quoted text is copied without its quotes. The closing mark must be the same
            // character as the opening one, and without it the rest of the picture is literal.
            const std::size_t end = picture.find(picture[i], i + 1);
            out +=
                picture.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? picture.size() : end + 1;
        } else if (c == 'y') {
            const std::size_t n = run(i, 'y');
            out += n <= 2 ? two(y % 100) : std::to_string(y);
            i += n;
        } else if (c == 'm') {
            const std::size_t n = run(i, 'm');
            // The clamp protects the index into months. The numeric forms print m itself.
            const int month = std::clamp<int>(m, 1, 12);
            out += n == 1   ? std::to_string(m)
                   : n == 2 ? two(m)
                   : n == 3 ? std::string(months[month - 1]).substr(0, 3)
                            : std::string(months[month - 1]);
            i += n;
        } else if (c == 'd') {
            const std::size_t n = run(i, 'd');
            out += n == 1 ? std::to_string(d) : two(d);
            i += n;
        } else {
            out += picture[i++];
        }
    }
    // The text must fit with its terminator: 1995-07-01 has 10 characters and needs a size of 11.
    // Otherwise nothing is cut and the buffer is left as it was.
    if (text == nullptr || static_cast<std::int64_t>(out.size()) >= size) return 1;
    CopyOut(out, text, size);
    return 0;
}

std::int16_t GetServerFile(ConnectType* session, const char* client_file, const char* engine_file,
                           std::int16_t text_mode) {
    if (!EngineReady(session) || client_file == nullptr || engine_file == nullptr) return 1;
    quorin::client::server_file_options options;
    // Line ends are converted only when the caller asks for text mode and the session is not
    // marked as Windows.
    options.convert_line_ends = text_mode != 0 && session->Windows == 0;
    return quorin::client::FetchServerFile(HandleOf(session), engine_file, client_file, options)
               ? 0
               : 1;
}

std::int16_t PutServerFile(ConnectType* session, const char* client_file, const char* engine_file,
                           std::int16_t text_mode) {
    if (!EngineReady(session) || client_file == nullptr || engine_file == nullptr) return 1;
    quorin::client::server_file_options options;
    options.convert_line_ends = text_mode != 0 && session->Windows == 0;
    return quorin::client::SendServerFile(HandleOf(session), client_file, engine_file, options) ? 0
                                                                                                : 1;
}

std::int16_t EraseServerFile(ConnectType* session, const char* engine_file) {
    if (!EngineReady(session) || engine_file == nullptr) return 1;
    std::int16_t status = 0;
    const SrvResultCode result = SrvFileErase(HandleOf(session), engine_file, &status);
    return result == 0 && status == 0 ? 0 : 1;
}

std::int16_t EraseClientFile(const char* file) {
    return file != nullptr && ::unlink(file) == 0 ? 0 : 1;
}

std::int16_t GetNetFile(ConnectType* /*session*/, const char* path, std::int16_t size, char* out) {
    // Every engine of this library sees the client's paths as they are.
    const std::string p = path != nullptr ? path : "";
    if (out == nullptr || size < 1) return 1;
    // A path that does not fit is refused whole and the buffer emptied. GetTempFile differs in
    // that it leaves a cut path behind.
    if (static_cast<std::int64_t>(p.size()) > size - 1) {
        out[0] = '\0';
        return 1;
    }
    CopyOut(p, out, size);
    return 0;
}

std::int16_t GetTempDir(std::int16_t size, char* folder) {
    std::string f;
    if (!TempFolder(f)) {
        CopyOut(".", folder, size);
        return 1;
    }
    CopyOut(f, folder, size);
    return 0;
}

std::int16_t GetTempFile(const char* name, std::int16_t size, char* path) {
    std::string folder;
    const bool ok = TempFolder(folder);
    // The caller still gets a usable relative path when there is no scratch folder, but the answer
    // is 1, so the two cases can be told apart.
    if (!ok) folder = "./";
    const std::string whole = folder + (name != nullptr ? name : "");
    const bool fits = CopyOut(whole, path, size);
    return ok && fits ? 0 : 1;
}

std::int16_t ExecuteFile(const char* command_line) {
    return command_line != nullptr && StartCommandLine(command_line) ? 0 : 1;
}

std::int16_t ClipCopyFile(const char* file) {
    if (file == nullptr || file[0] == '\0') return 1;
    std::error_code ec;
    // A missing file is reported by the result alone. The error box is for a file that exists but
    // cannot be read, such as a folder.
    if (!std::filesystem::exists(file, ec)) return 1;
    std::string text;
    if (!ReadWholeFile(file, text)) {
        ErrorBox(StyleWord() != 0, "Cannot open file.");
        return 1;
    }
    quorin::ui::TheClipboard().SetText(text);
    return 0;
}

std::int16_t ClipPasteFile(const char* file) {
    if (file == nullptr || file[0] == '\0') return 1;
    auto& clipboard = quorin::ui::TheClipboard();
    // Tested before the file is opened, since opening truncates it: a clipboard without text must
    // not cost the caller the old content.
    if (!clipboard.HasFormat(quorin::ui::ClipText)) return 1;
    const std::string text = clipboard.GetText();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        ErrorBox(StyleWord() != 0, "Cannot create file.");
        return 1;
    }
    // As lines: each line of the clipboard's text ends with CR LF.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Taking off a CR that is already there lets LF and CR LF input end alike. Text that ends
        // in a line feed gets no extra blank line, as start then equals the size.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << line << "\r\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Closing flushes what is still buffered, so the stream has to be tested after it for a full
    // disk to show.
    out.close();
    return out ? 0 : 1;
}

std::int16_t CommonDialogOpen(const char* title, const char* extension, std::int16_t size,
                              char* path) {
    return RunFileDialog(false, title, extension, size, path);
}

std::int16_t CommonDialogSave(const char* title, const char* extension, std::int16_t size,
                              char* path) {
    return RunFileDialog(true, title, extension, size, path);
}

std::int32_t GetListCount(const char* list) {
    std::string t = list != nullptr ? list : "";
    std::string lower = t;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (t.empty() || lower == "null") return 0;
    // Empty items count, so A,B,,C has 3 commas and 4 items, and a lone comma gives 2.
    return 1 + static_cast<std::int32_t>(std::count(t.begin(), t.end(), ','));
}

// Items are numbered from 0. An empty item answers 1 just as an index past the end does, so a walk
// over a list should be bounded by GetListCount and not stop at the first 1.
std::int16_t GetListItem(std::int32_t index, const char* list, std::int16_t size, char* item) {
    std::string field;
    const bool empty =
        index < 0 || size < 1 ||
        SplitField(index, list != nullptr ? list : "", static_cast<std::size_t>(size), ',', field);
    CopyOut(field, item, size);
    return empty ? 1 : 0;
}

// Answers 0 for yes: magnitudes of 1.0e15 and above, of either sign, stand for missing. IsValid
// gives the opposite answer and must keep the same limit.
std::int16_t IsMissing(double value) {
    return std::fabs(value) >= 1.0e15 ? 0 : 1;
}

std::int16_t IsValid(double value) {
    return std::fabs(value) >= 1.0e15 ? 1 : 0;
}

std::int16_t IsAttached(ConnectType* session) {
    return session != nullptr && session->Attached != 0 ? 0 : 1;
}

std::int16_t IsWindows(ConnectType* session) {
    return session != nullptr && session->Windows != 0 ? 0 : 1;
}

std::int16_t IsUnix(ConnectType* session) {
    return session != nullptr && session->Windows == 0 ? 0 : 1;
}

std::int16_t IsModuleActive(void) {
    return 1;
}

std::int16_t GetStyle(void) {
    return StyleWord();
}

// Returns the new style, not the old one, so a caller who wants to restore it must call GetStyle
// first.
std::int16_t PutStyle(std::int16_t style) {
    StyleWord() = style;
    return style;
}

void MsgEBox(std::int16_t style, const char* text) {
    ErrorBox(style != 0, text != nullptr ? text : "");
}

void MsgIBox(std::int16_t style, const char* text) {
    InfoBox(style != 0, text != nullptr ? text : "");
}

std::int32_t GetHandles(std::int32_t value, std::int32_t* a, std::int32_t* b) {
    if (a != nullptr) *a = value;
    if (b != nullptr) *b = value + 4;
    return value + 4;
}

void GetHelpFileName(std::int16_t size, char* name) {
    const std::string path = HelpFilePath("ZOLTLIB");
    // Strictly less leaves room for the terminator. A path that is too long becomes an empty name,
    // as a cut one would point elsewhere.
    if (static_cast<std::int64_t>(path.size()) < size)
        CopyOut(path, name, size);
    else
        CopyOut("", name, size);
}

void DoHelp(std::int16_t flag) {
    // The help file is set on each call, before help is shown, so an earlier call's choice does
    // not carry over.
    quorin::ui::SetHelpFile(HelpFilePath(flag != 0 ? "WQUORIN" : "ZOLTLIB"));
    quorin::ui::ShowHelp(0);
}

}  // extern "C"
