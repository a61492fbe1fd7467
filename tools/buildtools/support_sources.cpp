// Reads the SUPPORT bank's text sources and checks their form: one entry a line, fields
// separated by tabs, keys and words as the bank and the option reader take them.
#include "support_sources.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace quorin::support {
namespace {

namespace fs = std::filesystem;

// Blank to tilde. A byte above 0x7E, such as part of a UTF-8 letter, fails whether char is signed
// (negative, so below 0x20) or unsigned. A tab fails too.
bool IsPrintable(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// An empty text passes, so callers that need content test for emptiness themselves.
bool AllPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), IsPrintable);
}

// Keys and words: upper-case letters, digits and "_", starting with a letter or "%" and one.
bool IsKeyText(const std::string& text, std::size_t longest) {
    // Refusing an empty text first is what makes text[0] and text[letter] valid below. A leading %
    // counts towards the length.
    if (text.empty() || text.size() > longest) return false;
    // A leading % starts a word as the scanner reads one (%BASE, %CHANGE).
    const bool percent = text[0] == '%' && text.size() > 1;
    // A lone "%" leaves letter at 0 and then fails the letter test, while "%BASE" is tested from
    // its B on.
    const std::size_t letter = percent ? 1 : 0;
    if (text[letter] < 'A' || text[letter] > 'Z') return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(letter), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Keeps empty fields, so n tabs give n + 1 fields and callers can check the form by the count
// alone: "A<tab><tab>B" gives "A", "" and "B", and a trailing tab gives an empty last field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        // Without a further tab, tab is npos and the count becomes huge; substr cuts it to the
        // rest of the line. After a trailing tab start equals the line's size, which substr still
        // accepts.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and "12x"
// fails because stop falls short of end. A number out of range may still be left in value, so use
// it only after true.
bool ParseSmall(const std::string& text, int lowest, int highest, int& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && value >= lowest && value <= highest;
}

// One pass over the sources folder. A faulty line or file is reported and skipped rather than
// ending the run, so a single run gathers faults from all the sources.
class Reader {
  public:
    Reader(const fs::path& folder, std::vector<std::string>& problems)
        : folder_(folder), problems_(problems) {}

    // The lines of a file, without line ends; a file that cannot be read is a problem.
    bool Lines(const fs::path& path, std::vector<std::string>& lines) {
        // Binary mode passes line ends through unchanged on every platform; the loop below drops
        // the '\r' of a CR LF pair itself.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            problems_.push_back(Relative(path) + ": cannot be read");
            return false;
        }
        std::string line;
        // Lines are appended, so callers pass an empty vector. An empty file gives no lines and
        // still returns true, which is why callers test for that before using lines[0].
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return true;
    }

    // For faults that belong to a line. Those of a whole file or folder go into problems_
    // directly, without a line number.
    void Problem(const source_place& place, const std::string& what) {
        problems_.push_back(place.file + ":" + std::to_string(place.line) + ": " + what);
    }

    // Works on the path's text alone, so it also serves for a file that cannot be opened. The
    // generic form has forward slashes on every platform.
    std::string Relative(const fs::path& path) const {
        return path.lexically_relative(folder_).generic_string();
    }

    std::vector<message_entry> Messages(const std::string& leaf) {
        std::vector<message_entry> entries;
        std::vector<std::string> lines;
        if (!Lines(folder_ / leaf, lines)) return entries;
        std::set<std::string> keys;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            source_place place{leaf, static_cast<int>(n + 1)};
            // Skipped lines still count in place.line. Only a '#' in the first column makes a
            // comment, and a line of blanks is not empty, so it fails the field count.
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields = SplitTabs(line);
            if (fields.size() != 2) {
                Problem(place, "expected KEY<tab>text");
                continue;
            }
            message_entry entry{fields[0], fields[1], place};
            if (!IsKeyText(entry.key, MaxKeyLength)) {
                Problem(place, "bad key '" + entry.key + "'");
                continue;
            }
            // The key is recorded before its text is checked, so a second line with the same key
            // counts as a repeat even if the first is then refused for its text.
            if (!keys.insert(entry.key).second) {
                Problem(place, entry.key + " appears twice");
                continue;
            }
            // Must precede the next check, which calls front() and back() on the text and so needs
            // at least one character.
            if (entry.text.empty() || entry.text.size() > MaxMessageText) {
                Problem(place, entry.key + ": a text has 1 to " + std::to_string(MaxMessageText) +
                                   " characters, this one " + std::to_string(entry.text.size()));
                continue;
            }
            if (!AllPrintable(entry.text) || entry.text.front() == ' ' ||
                entry.text.back() == ' ') {
                Problem(place, entry.key + ": printable characters only, no blank at either end");
                continue;
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    std::vector<fs::path> TextFiles(const std::string& subfolder) {
        std::vector<fs::path> files;
        std::error_code error;
        // Subfolders are not entered, and the extension is compared exactly. With the error
        // argument a missing folder gives an empty loop and is reported below instead of throwing.
        for (const auto& item : fs::directory_iterator(folder_ / subfolder, error)) {
            if (item.is_regular_file() && item.path().extension() == ".txt")
                files.push_back(item.path());
        }
        if (error) problems_.push_back(subfolder + ": cannot be listed");
        // Directory order is unspecified; sorting gives the same order of objects and problems on
        // every run.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The object name is the file's stem; it must already be upper case.
    bool ObjectName(const fs::path& path, std::string& name) {
        // Only the last extension is removed: "A.B.txt" gives "A.B", which the dot then rules out.
        name = path.stem().string();
        if (!IsKeyText(name, MaxObjectName)) {
            problems_.push_back(Relative(path) + ": an object name is 1 to " +
                                std::to_string(MaxObjectName) + " upper-case letters or digits");
            return false;
        }
        return true;
    }

    std::vector<syntax_object> Syntax() {
        std::vector<syntax_object> objects;
        for (const fs::path& path : TextFiles("syntax")) {
            syntax_object object;
            std::vector<std::string> lines;
            // The name is checked first, so a file with a bad name is reported once and never
            // opened.
            if (!ObjectName(path, object.name) || !Lines(path, lines)) continue;
            object.place = {Relative(path), 1};
            // rfind from position 0 tests for the prefix only. Fewer than 3 characters means
            // nothing follows "# ", so there is no label and the whole file is dropped.
            if (lines.empty() || lines[0].rfind("# ", 0) != 0 || lines[0].size() < 3) {
                Problem(object.place, "the first line is a comment holding the object's label");
                continue;
            }
            object.label = lines[0].substr(2);
            std::set<std::string> keys;
            for (std::size_t n = 1; n < lines.size(); ++n) {
                const std::string& line = lines[n];
                if (line.empty() || line[0] == '#') continue;
                syntax_option option;
                option.place = {object.place.file, static_cast<int>(n + 1)};
                // ReadOption reports its own faults, and the key is recorded only when it
                // succeeds. Unlike in Messages, a refused line therefore does not claim its key.
                if (ReadOption(line, option) && !keys.insert(option.key).second) {
                    Problem(option.place, option.key + " appears twice in the object");
                    continue;
                }
                // An empty key marks an option ReadOption refused; a sound one cannot be empty,
                // since IsKeyText rejects that. The object itself is kept without the faulty
                // option.
                if (!option.key.empty()) object.options.push_back(std::move(option));
            }
            if (object.options.size() > MaxClassOptions)
                Problem(object.place, "more options than the engine can hold for one class");
            objects.push_back(std::move(object));
        }
        return objects;
    }

    // Fills the option, or leaves its key empty after reporting the fault.
    bool ReadOption(const std::string& line, syntax_option& option) {
        std::vector<std::string> f = SplitTabs(line);
        if (f.size() != 5) {
            Problem(option.place, "expected KEY<tab>WORD<tab>minimum<tab>level<tab>help");
            return false;
        }
        if (!IsKeyText(f[0], MaxKeyLength) || !IsKeyText(f[1], MaxWordLength)) {
            Problem(option.place, "bad key or word");
            return false;
        }
        int minimum = 0;
        int level = 0;
        // With the word REPLACE, 0 to 7 pass and 8 is refused. The word has at most 16 characters
        // by now, so the cast loses nothing.
        if (!ParseSmall(f[2], 0, static_cast<int>(f[1].size()), minimum)) {
            Problem(option.place,
                    f[0] + ": the minimum length lies between 0 and the word's length");
            return false;
        }
        if (!ParseSmall(f[3], 0, 255, level)) {
            Problem(option.place, f[0] + ": the prompt level is a byte");
            return false;
        }
        if (f[4].empty() || !AllPrintable(f[4])) {
            Problem(option.place, f[0] + ": the help text is printable and not empty");
            return false;
        }
        // Filled only after the last check, because Syntax relies on an empty key after any
        // failure.
        option.key = f[0];
        option.word = f[1];
        option.minimum_length = minimum;
        option.prompt_level = level;
        option.help = f[4];
        return true;
    }

    std::vector<help_object> Help() {
        std::vector<help_object> objects;
        for (const fs::path& path : TextFiles("help")) {
            help_object object;
            std::vector<std::string> lines;
            if (!ObjectName(path, object.name) || !Lines(path, lines)) continue;
            object.place = {Relative(path), 1};
            if (lines.empty() || lines[0].empty()) {
                Problem(object.place, "the first line is the label");
                continue;
            }
            bool sound = true;
            // Every line is checked, label included, so all bad lines are reported before the file
            // is dropped. There are no comments here: a line starting with '#' is help text.
            for (std::size_t n = 0; n < lines.size(); ++n) {
                if (!AllPrintable(lines[n]) || lines[n].size() > MaxMessageText) {
                    Problem({object.place.file, static_cast<int>(n + 1)},
                            "printable characters only, at most 79 a line");
                    sound = false;
                }
            }
            if (!sound) continue;
            object.label = lines[0];
            object.lines.assign(lines.begin() + 1, lines.end());
            // Blank lines at the end go, those between paragraphs stay. A file with only a label
            // gives an object with no lines.
            while (!object.lines.empty() && object.lines.back().empty())
                object.lines.pop_back();
            objects.push_back(std::move(object));
        }
        return objects;
    }

    // The first word is PROCEDURE and the name after it (past any option block) is the
    // file's; the engine compiles the rest.
    std::vector<procedure_source> Procedures() {
        std::vector<procedure_source> objects;
        // This folder may be absent; without the test TextFiles would report it, as it does for
        // syntax and help.
        if (!fs::is_directory(folder_ / "procedures")) return objects;
        for (const fs::path& path : TextFiles("procedures")) {
            procedure_source object;
            std::vector<std::string> lines;
            if (!ObjectName(path, object.name) || !Lines(path, lines)) continue;
            object.path = path;
            object.place = {Relative(path), 1};
            bool sound = true;
            for (std::size_t n = 0; n < lines.size(); ++n) {
                if (!AllPrintable(lines[n]) || lines[n].size() > MaxMessageText) {
                    Problem({object.place.file, static_cast<int>(n + 1)},
                            "printable characters only, at most 79 a line");
                    sound = false;
                }
                // Rejoining with '\n' gives the same text for LF and CR LF files, and ends the
                // last line even if the file did not.
                object.text += lines[n];
                object.text += '\n';
            }
            if (!sound) continue;
            // HeaderName upper-cases, so "procedure tidy;" matches TIDY.txt. An empty file or a
            // missing header yields an empty name, which never equals a checked one.
            if (HeaderName(object.text) != object.name) {
                Problem(object.place, "the file holds one PROCEDURE " + object.name + " command");
                continue;
            }
            objects.push_back(std::move(object));
        }
        return objects;
    }

  private:
    // The upper-cased second word of a text whose first line starts with the word PROCEDURE;
    // empty otherwise.
    static std::string HeaderName(const std::string& text) {
        const std::string header = text.substr(0, text.find('\n'));
        std::string upper;
        for (char c : header)
            upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        const std::string word = "PROCEDURE";
        if (upper.rfind(word, 0) != 0) return {};
        std::size_t at = word.size();
        auto skip_blanks = [&] {
            while (at < upper.size() && upper[at] == ' ')
                ++at;
        };
        skip_blanks();
        // In "PROCEDURE <A> TIDY;" at moves from 9 to the '<' at 10, past the '>' to 13, then to
        // the T at 14; the name ends before the ';' at 18. An unclosed block gives no name.
        if (at < upper.size() && upper[at] == '<') {
            const std::size_t close = upper.find('>', at);
            if (close == std::string::npos) return {};
            at = close + 1;
            skip_blanks();
        }
        const std::size_t end = upper.find_first_of(" ;'\"<", at);
        return upper.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    fs::path folder_;
    // The caller's list, held by reference: it must outlive the reader.
    std::vector<std::string>& problems_;
};

}  // namespace

// Problems are appended in the order of these calls, and earlier entries stay. Each Messages call
// has its own key set, so one key may stand in both errors and messages.
support_sources ReadSupportSources(const std::filesystem::path& folder,
                                   std::vector<std::string>& problems) {
    Reader reader(folder, problems);
    support_sources sources;
    sources.errors = reader.Messages("errors.txt");
    sources.messages = reader.Messages("messages.txt");
    sources.syntax = reader.Syntax();
    sources.help = reader.Help();
    sources.procedures = reader.Procedures();
    return sources;
}

// The pointer leads into list itself, so it holds only while that vector lives and is not changed.
// The key must match exactly, case included.
const message_entry* FindMessage(const std::vector<message_entry>& list, const std::string& key) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const message_entry& entry) { return entry.key == key; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace quorin::support
