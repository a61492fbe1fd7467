/*
 * Works out the file names, bank lists, mail arguments and spreadsheet references that the
 * transfer windows need, apart from any window. Apart from SendSeriesMail, which writes a scratch
 * file and runs the desktop's mail command, the functions compute their result from their
 * arguments alone and share no state. Input they cannot use gives an empty or default result
 * rather than an error.
 */
#include "frontend/dialogs/transfer/transfer_texts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "frontend/session/text_routines.h"
#include "portlib/process.h"

namespace quorin::frontend::dialogs {

namespace {

// Index just after the last slash of either kind, or 0 without one. Searching for dots from here
// on keeps those in folder names out of it.
std::size_t NameStart(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

// A name with a colon anywhere or a leading slash counts as a full path; others go under work_dir.
// The file name is cut at its first dot, not its last: "/w", "a.b.c" and "lnk" give "/w/a.lnk".
std::string LinkFilePath(const std::string& work_dir, const std::string& typed,
                         std::string_view extension) {
    const std::string name = Trim(typed);
    std::string path;
    if (name.find(':') != std::string::npos ||
        (!name.empty() && (name[0] == '/' || name[0] == '\\'))) {
        path = name;
    } else {
        path = work_dir;
        if (path.empty() || (path.back() != '/' && path.back() != '\\')) path.push_back('/');
        path.append(name);
    }
    const std::size_t start = NameStart(path);
    const auto dot = path.find('.', start);
    if (dot != std::string::npos) path.erase(dot);
    path.append(".").append(extension);
    return path;
}

// Keeps the folder part and cuts only the file name: "dir.v1/link.lnk" becomes "dir.v1/link".
std::string LinkFileStem(const std::string& typed) {
    const std::string name = Trim(typed);
    const auto dot = name.find('.', NameStart(name));
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// For " WORK\r\n US x\r\n\tUK\r\n SUPPORT" the text after the WORK line is cut before " SUPPORT",
// leaving two lines whose first words give "US,UK". Output without a line break gives an empty
// string.
std::string RemoteBankNames(std::string_view output) {
    std::string_view rest = output;
    // The list starts after the WORK bank's line; a host without a WORK bank lists its banks
    // after the engine's heading line, which names no bank (nor does the one line saying
    // that the host has no banks).
    auto work = rest.find(" WORK");
    if (work == std::string_view::npos) work = 0;
    const auto line_end = rest.find('\n', work);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
    const auto support = rest.find(" SUPPORT");
    if (support != std::string_view::npos) rest = rest.substr(0, support);
    std::string banks;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Lines of the list begin with blanks: the name is the first word, not the text
        // before the line's first blank.
        for (char& c : line)
            if (c == '\r' || c == '\t') c = ' ';
        line = Trim(line);
        if (line.empty()) continue;
        if (!banks.empty()) banks.push_back(',');
        banks.append(line.substr(0, line.find(' ')));
    }
    return banks;
}

// Cancelling is the user's choice, so it counts as accepted just like a sent mail.
bool MailResultAccepted(int result) {
    return result == kMailSent || result == kMailCancelled;
}

std::vector<std::string> MailArguments(const std::string& text, const std::string& attachment) {
    std::vector<std::string> args = {"--subject", kMailSubject};
    if (attachment.empty()) {
        args.push_back("--body");
        args.push_back(text);
    } else {
        args.push_back("--attach");
        args.push_back(attachment);
    }
    return args;
}

int SendSeriesMail(const std::string& text, bool attach, const std::string& scratch_dir) {
    namespace fs = std::filesystem;
    std::string attachment;
    if (attach) {
        attachment = (fs::path(scratch_dir) / kMailAttachmentName).string();
        std::ofstream out(attachment, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a write that fails only now, as on a full disk, is still
        // caught by the check below.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(attachment, ec);
            return kMailFailure;
        }
    }
    const std::int16_t status = portlib::RunProgram("xdg-email", MailArguments(text, attachment));
    if (attach) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing; the mail's status alone
        // decides the result.
        fs::remove(attachment, ec);
    }
    return status == 0 ? kMailSent : kMailFailure;
}

// Columns run from 1 to 702, "A" to "ZZ"; others give an empty string. Column 28 has first = 27 /
// 26 = 1 and last = 2, so "AB". Column 52 has last = 0, which stands for Z, so "AZ". A row of 0 or
// less is left off.
std::string ColumnLetters(int column, int row) {
    if (column < 1 || column > 26 * 27) return {};
    std::string name;
    const int first = (column - 1) / 26;
    if (first > 0) name.push_back(static_cast<char>('A' + first - 1));
    const int last = column % 26;
    name.push_back(last == 0 ? 'Z' : static_cast<char>('A' + last - 1));
    if (row > 0) name.append(std::to_string(row));
    return name;
}

// Only the first three characters count, in either case. Languages other than these two get the
// struct's default letters.
rc_letters RcLetters(std::string_view language) {
    const std::string code = UpperCase(std::string(language.substr(0, 3)));
    if (code == "FRA") return {'L', 'C'};
    if (code == "DEU") return {'R', 'S'};
    return {};
}

// Gives a code that RcLetters understands: "de_AT.UTF-8" becomes "DEU". An empty or other locale
// falls back to "ENU".
std::string LanguageOfLocale(std::string_view locale) {
    const std::string code = UpperCase(std::string(locale.substr(0, 2)));
    if (code == "FR") return "FRA";
    if (code == "DE") return "DEU";
    return "ENU";
}

}  // namespace quorin::frontend::dialogs
