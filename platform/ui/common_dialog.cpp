// The common dialog's rules over the backend's answers.
#include "platform/ui/common_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace fs = std::filesystem;

namespace {

// The hook sits in a function-local static, built at first use, so start-up code of another file
// can install it whatever the order in which globals are constructed.
PrintDestinationHook& DestinationHook() {
    static PrintDestinationHook hook;
    return hook;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Glob match without regard to case; "*.*" also matches a name without a dot.
bool Glob(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    // star is the place of the last "*" and mark the name position where its match ends. On a
    // mismatch the star swallows one character more and matching resumes behind it. With "a.b.txt"
    // and "*.txt", the first dot fits but "b" is not "t", so mark moves on to 2 and then 3, where
    // ".txt" fits to the end.
    std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "abc" fits "abc*"; any other rest of the pattern means the
    // name was too short.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string Normalise(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

// Splits at every bar, then pairs the pieces. An odd last piece is dropped: "Text|*.txt|" gives
// "Text", "*.txt" and an empty piece, hence one pair. An empty filter gives no pairs.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        pieces.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
        pairs.emplace_back(pieces[i], pieces[i + 1]);
    return pairs;
}

bool MatchesPattern(const std::string& name, const std::string& patterns) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t semi = patterns.find(';', start);
        std::string one = patterns.substr(start, semi == std::string::npos ? semi : semi - start);
        // A piece of spaces alone is emptied by the first erase; the second then computes npos +
        // 1, which is 0, and has nothing to remove. Empty pieces are skipped, so "*.txt;" does not
        // match every name.
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty() && Glob(name, one)) return true;
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return false;
}

std::vector<std::string> FilesMatching(const std::string& folder, const std::string& patterns) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code overloads keep a missing or unreadable folder from throwing; the list is then
    // empty, or holds what was read before the error.
    for (fs::directory_iterator it(Normalise(folder.empty() ? "." : folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        std::string name = it->path().filename().string();
        if (MatchesPattern(name, patterns)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return UpperAscii(a) < UpperAscii(b);
    });
    return names;
}

std::string FindFileAnyCase(const std::string& path) {
    fs::path p(Normalise(path));
    std::error_code ec;
    // The exact name is tried before the folder is scanned, so "a.txt" is found even where "A.TXT"
    // lies beside it.
    if (fs::is_regular_file(p, ec)) return p.string();
    fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::string wanted = UpperAscii(p.filename().string());
    std::string found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (it->is_regular_file(kind_ec) && UpperAscii(it->path().filename().string()) == wanted) {
            // Two names that differ only in case: neither is taken for the other.
            if (!found.empty()) return {};
            // The answer keeps the shape of the question: a bare name comes back bare, not with
            // "./" before it.
            found = (p.has_parent_path() ? (folder / it->path().filename()) : it->path().filename())
                        .string();
        }
    }
    return found;
}

void SetPrintDestinationHook(PrintDestinationHook hook) {
    DestinationHook() = std::move(hook);
}

// cancelled_ is set before the throw, so cancelled() tells the truth also to a caller that catches
// the error.
void CommonDialog::Cancelled() {
    cancelled_ = true;
    if (cancel_error) throw UiError(ErrorCancelled, "Cancel was selected.");
}

void CommonDialog::ShowOpen() {
    ShowFile(false);
}

void CommonDialog::ShowSave() {
    ShowFile(true);
}

// Turns answers into a checked path and writes the fields only once every rule is met. A refusal
// uses up one of the 64 attempts and sends the same request again; when they run out, the call
// ends as a cancel.
void CommonDialog::ShowFile(bool save) {
    cancelled_ = false;
    FileDialogRequest request;
    request.save = save;
    request.title = dialog_title.empty() ? (save ? "Save As" : "Open") : dialog_title;
    request.filter = filter;
    request.filter_index = filter_index;
    request.init_dir = init_dir;
    request.file_name = file_name;
    request.flags = flags;
    const std::string& title = request.title;
    using namespace platform;
    // Each refusal asks again; a backend that never gives an acceptable name is cut off.
    for (int attempt = 0; attempt < 64; ++attempt) {
        FileDialogAnswer answer = App().backend().ChooseFile(request);
        if (answer.cancelled) {
            Cancelled();
            return;
        }
        std::string name = Normalise(answer.file_name);
        if (name.empty()) continue;
        fs::path path(name);
        // A relative answer is taken in init_dir: "sub\a" with "/data" becomes "/data/sub/a". This
        // comes before the checks, which must look at the final path.
        if (path.is_relative() && !init_dir.empty()) path = fs::path(Normalise(init_dir)) / path;
        // Only a name without an extension gets the default one: with "txt", "report" becomes
        // "report.txt" but "report.doc" stays.
        if (!path.has_extension() && !default_ext.empty()) path += "." + default_ext;
        std::string shown = path.filename().string();
        std::error_code ec;
        fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        if ((flags & (FilePathMustExist | FileMustExist)) != 0 && !fs::is_directory(folder, ec)) {
            ShowMessageBox(
                path.string() + "\r\nPath does not exist.\r\nCheck the path and try again.", title,
                BoxOk | BoxIconWarning);
            continue;
        }
        // The lookup disregards case, so saving "Report.txt" over an existing "REPORT.TXT" asks
        // about replacing it, and the name on disk is the one returned.
        std::string existing = FindFileAnyCase(path.string());
        if (!save && (flags & FileMustExist) != 0 && existing.empty()) {
            ShowMessageBox(shown + "\r\nFile not found.\r\nCheck the file name and try again.",
                           title, BoxOk | BoxIconWarning);
            continue;
        }
        if (save && (flags & FileOverwritePrompt) != 0 && !existing.empty()) {
            if (ShowMessageBox(shown + " already exists.\r\nDo you want to replace it?", title,
                               BoxYesNo | BoxIconWarning) != AnswerYes)
                continue;
        }
        if ((flags & FileCreatePrompt) != 0 && existing.empty()) {
            if (ShowMessageBox(shown + "\r\nThis file does not exist.\r\nDo you want to create it?",
                               title, BoxYesNo | BoxIconQuestion) != AnswerYes)
                continue;
        }
        if ((flags & FileNoReadOnlyReturn) != 0 && !existing.empty() &&
            ::access(existing.c_str(), W_OK) != 0) {
            ShowMessageBox(
                shown +
                    "\r\nThis file is set to read-only.\r\nTry again with a different file name.",
                title, BoxOk | BoxIconWarning);
            continue;
        }
        file_name = existing.empty() ? path.string() : existing;
        file_title = fs::path(file_name).filename().string();
        filter_index = answer.filter_index;
        std::string ext = fs::path(file_name).extension().string();
        // Tells the caller that the chosen extension is not the default. With "txt", "a.TXT"
        // clears the flag and "a.doc" sets it; without a default it is cleared.
        if (!default_ext.empty() && UpperAscii(ext) != UpperAscii("." + default_ext))
            flags |= FileExtensionDifferent;
        else
            flags &= ~FileExtensionDifferent;
        // Without a read-only box the choice is never read-only.
        if ((flags & FileHideReadOnly) != 0) flags &= ~FileReadOnly;
        return;
    }
    Cancelled();
}

void CommonDialog::ShowColor() {
    cancelled_ = false;
    // The backend works on a copy, so whatever it wrote before a cancel is thrown away. The mask
    // at the end keeps the low 24 bits.
    Color chosen = color;
    if (!App().backend().ChooseColor(chosen, flags)) {
        Cancelled();
        return;
    }
    color = chosen & 0xffffffu;
}

void CommonDialog::ShowFont() {
    cancelled_ = false;
    Font chosen = font;
    Color chosen_color = color;
    if (!App().backend().ChooseFont(chosen, chosen_color, flags)) {
        Cancelled();
        return;
    }
    // Without effects the dialog offers no underline, strikethrough or colour.
    if ((flags & FontEffects) == 0) {
        chosen.underline = font.underline;
        chosen.strikethrough = font.strikethrough;
        chosen_color = color;
    }
    font = chosen;
    color = chosen_color;
}

void CommonDialog::ShowPrinter() {
    cancelled_ = false;
    PrintSettings settings = print;
    // The flags preset the dialog, and a selection wins over page numbers when both are set.
    if ((flags & PrintSelection) != 0)
        settings.range = 1;
    else if ((flags & PrintPageNums) != 0)
        settings.range = 2;
    settings.collate = (flags & PrintCollate) != 0 || settings.collate;
    settings.to_file = (flags & PrintToFile) != 0 || settings.to_file;
    // The destination is asked of the hook at each call; one left in print from an earlier dialog
    // is not carried over.
    settings.destination = DestinationHook() ? DestinationHook()() : std::string();
    if (!App().backend().ChoosePrint(settings, flags)) {
        Cancelled();
        return;
    }
    // The backend's answer is brought into range before it is stored: at least one copy, no range
    // the flags forbid, pages in rising order (9 to 3 becomes 3 to 9) and an orientation of 1 or
    // 2.
    if (settings.copies < 1) settings.copies = 1;
    if (settings.range == 1 && (flags & PrintNoSelection) != 0) settings.range = 0;
    if (settings.range == 2 && (flags & PrintNoPageNums) != 0) settings.range = 0;
    if (settings.range == 2 && settings.from_page > settings.to_page)
        std::swap(settings.from_page, settings.to_page);
    if (settings.orientation != 2) settings.orientation = 1;
    print = settings;
    // The flags are rebuilt from the stored settings, after the corrections above, so that both
    // tell the same. The old bits go first, or a choice the user took back would stay set.
    flags &= ~(PrintSelection | PrintPageNums | PrintCollate | PrintToFile);
    if (print.to_file) flags |= PrintToFile;
    if (print.range == 1) flags |= PrintSelection;
    if (print.range == 2) flags |= PrintPageNums;
    if (print.collate) flags |= PrintCollate;
}

}  // namespace quorin::ui
