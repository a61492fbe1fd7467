// The tools' shared routines (tool_routines.h).

#include "modeldrv/core/tool_routines.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "frontend/session/text_routines.h"
#include "modeldrv/core/model_register.h"
#include "modeldrv/core/solve_commands.h"
#include "platform/profile/file_replace.h"

namespace quorin::modeldrv {

namespace {

using frontend::CountFields;
using frontend::NthField;
using frontend::Trim;
using frontend::UpperCase;

// Turns what the tool windows collect into engine commands, file bytes, dates and display texts. A
// saved list goes through one builder, whose LIST command the runner executes before it reports
// success or failure to the presenter. Number texts cross between the engine's point form and the
// locale's by being parsed to a double and written out again; a text that does not parse comes
// back unchanged or as an empty string, depending on the routine. Nothing is kept between calls,
// so results rest on the arguments, the engine's globals and lists, and the locale.
std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

}  // namespace

// ---- Save List

std::string SaveNameListCommand(DriverEngine& engine, const save_list_form_type& form,
                                const std::string& names, tool_flags_type tools) {
    std::string list = Trim(form.list);
    // One leading '#' is dropped before the name is qualified, so " #mylist " can end as
    // DPLISTS:MYLIST.
    if (!list.empty() && list[0] == '#') list.erase(0, 1);
    list = QualifyListName(list, tools);
    std::string label = Trim(form.label);
    const std::string bank = Global(engine, "#BASEBANK");
    const std::string frequency = Global(engine, "#MODFREQ");
    std::string items = names;
    // With both boxes clear the names go out exactly as typed, neither upper-cased nor expanded;
    // ticking either box rebuilds the whole list.
    if (form.with_bank || form.with_version) {
        std::vector<std::string> rebuilt;
        const int count = CountFields(names, ',');
        for (int k = 1; k <= count; ++k) {
            const std::string element = UpperCase(Trim(NthField(k, names, ',')));
            // Only an element marked with '#' is expanded; a plain name runs through the member
            // loop as a list of one.
            const std::string expanded = !element.empty() && element[0] == '#'
                                             ? ExpandSeriesList(engine, element, tools)
                                             : element;
            const int members = CountFields(expanded, ',');
            for (int m = 1; m <= members; ++m) {
                std::string name = NthField(m, expanded, ',');
                if (name.empty()) continue;
                // Bank and frequency are added only where the name lacks them: with BASE and Q,
                // GDP becomes BASE:GDP.Q and X:GDP becomes X:GDP.Q.
                if (form.with_bank && name.find(':') == std::string::npos) name = bank + ":" + name;
                if (form.with_version && name.find('.') == std::string::npos)
                    name += "." + frequency;
                rebuilt.push_back(name);
            }
        }
        items.clear();
        for (std::size_t k = 0; k < rebuilt.size(); ++k)
            items += (k == 0 ? "" : ",") + rebuilt[k];
    }
    // A label that opens with either quote counts as quoted already. An empty one stays empty,
    // which leaves two blanks before the equals sign.
    if (!label.empty() && label[0] != '"' && label[0] != '\'') label = "'" + label + "'";
    return "LIST " + list + " " + label + " = " + items + ";";
}

void RunSaveNameList(DriverEngine& engine, DriverPresenter& presenter,
                     const save_list_form_type& form, const std::string& names,
                     tool_flags_type tools) {
    const std::string command = SaveNameListCommand(engine, form, names, tools);
    if (engine.Execute(command).Failed()) {
        presenter.ShowInfo("List Command Failed", ProgramTitle);
        return;
    }
    // The builder stripped the '#' from its own copy, so the steps are repeated here. Keep the two
    // in step, or the message names a different list from the one stored.
    std::string list = Trim(form.list);
    if (!list.empty() && list[0] == '#') list.erase(0, 1);
    presenter.ShowInfo("List " + QualifyListName(list, tools) + " Saved", ProgramTitle);
}

// ---- files

std::string SaveFileFilter(const std::string& extension) {
    return extension + " Files (*." + extension + " )|*." + extension + "|All Files (*.*)|*.*";
}

std::string TableFileText(const cell_block_type& block) {
    std::string text;
    for (const auto& row : block) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            // The TAB goes in front of each cell but the first, so an empty cell still holds its
            // column: 2002, empty, 3 gives two TABs in a row.
            if (k > 0) text += '\t';
            text += row[k];
        }
        text += "\r\n";
    }
    return text;
}

bool WriteFileWhole(const std::filesystem::path& path, const std::string& bytes) {
    return platform::ReplaceFileWhole(path.string(), bytes);
}

// ---- dates

int PeriodsPerYear(const std::string& letter) {
    const std::string f = UpperCase(Trim(letter));
    if (f == "A") return 1;
    if (f == "S") return 2;
    if (f == "Q") return 4;
    if (f == "B") return 6;
    if (f == "M") return 12;
    if (f == "T") return 36;
    return 0;
}

date_cell_outcome PeriodCodeDate(const std::string& text, int n, civil_date_type& date) {
    double code = 0;
    // The text is tested before the frequency, so "Base" or an empty cell is left alone even when
    // n is 0.
    if (!ReadTypedNumber(text, '.', code)) return date_cell_outcome::left_alone;
    const long d = std::lround(code);
    const long p = d % 100;
    // The year is stored before frequency and range are checked, so a failed outcome can leave the
    // date partly filled; read it only after dated.
    date.year = static_cast<int>(std::lround(static_cast<double>(d) / 100.0));
    if (n == 1) {
        date.month = 1;
        date.day = 1;
        return date_cell_outcome::dated;
    }
    if (n != 2 && n != 4 && n != 6 && n != 12 && n != 36) return date_cell_outcome::failed;
    // Months that pass before the period starts: quarter 3 gives 12 / 4 * 2 = 6, hence month 7.
    const double m = 12.0 / n * static_cast<double>(p - 1);
    // Three periods share a month, starting on days 1, 11 and 21. Period 5 gives 4 / 3, floored to
    // 1, so month 2, and 5 % 3 = 2 picks day 11.
    if (n == 36) {
        date.month = static_cast<int>(std::floor(m)) + 1;
        date.day = p % 3 == 2 ? 11 : p % 3 == 0 ? 21 : 1;
    } else {
        date.month = static_cast<int>(std::lround(m + 1));
        date.day = 1;
    }
    // Catches periods outside the year: monthly 13 gives month 13, and period 0 gives a month
    // below 1.
    if (date.month < 1 || date.month > 12 || date.year < 1) return date_cell_outcome::failed;
    return date_cell_outcome::dated;
}

// ---- texts

std::string TabsToLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

int LastCharPosition(const std::string& text, int code, bool exact) {
    const int clamped = code > 255 ? 255 : code < 0 ? 0 : code;
    const auto wanted = static_cast<unsigned char>(clamped);
    // Counting k down from the size makes it the 1-based answer itself and ends the unsigned loop
    // at 0. The unsigned char casts keep codes above 127 from reaching toupper as negative values.
    for (std::size_t k = text.size(); k > 0; --k) {
        const auto c = static_cast<unsigned char>(text[k - 1]);
        const bool same = exact ? c == wanted : std::toupper(c) == std::toupper(wanted);
        if (same) return static_cast<int>(k);
    }
    return 0;
}

// ---- numbers of the locale

bool IsDotDecimalLocale() {
    double value = 0;
    return ReadTypedNumber("123.456", LocaleDecimalPoint(), value) && value == 123.456;
}

std::string LocalNumberToDotText(const std::string& text) {
    double value = 0;
    if (!ReadTypedNumber(text, LocaleDecimalPoint(), value)) return "";
    return Trim(StoredNumberText(value));
}

std::string FormatDecimals(double value, int decimals) {
    if (!std::isfinite(value)) return "";
    const int places = decimals <= 0 ? 0 : decimals;
    char buffer[512];
    const int written = std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    // A length at or over the buffer size means the text was cut short, so it is refused rather
    // than shown with digits missing.
    if (written < 0 || written >= static_cast<int>(sizeof buffer)) return "";
    std::string text(buffer);
    // snprintf already follows LC_NUMERIC; the separator is set here only in case it did not.
    const char point = LocaleDecimalPoint();
    // The %f form writes no thousands separators, so a '.' found here can only be the decimal
    // point.
    for (char& c : text)
        if (c == '.') c = point;
    return text;
}

bool IsDotNumber(const std::string& text) {
    const char point = LocaleDecimalPoint();
    double value = 0;
    const std::size_t dot = text.find('.');
    // The text is cut at its first '.' and the halves are read apart, so "12.5" passes in a comma
    // locale too. Without a '.' the whole text must read as a number.
    if (dot == std::string::npos) return ReadTypedNumber(text, point, value);
    const std::string before = text.substr(0, dot);
    // A sign alone before the point stands for "-.5".
    if (!before.empty() && before != "-" && before != "+" && !ReadTypedNumber(before, point, value))
        return false;
    if (dot + 1 == text.size()) return true;
    return ReadTypedNumber(text.substr(dot + 1), point, value);
}

std::string LocalizeNumberText(const std::string& text, int decimals) {
    // In a point locale the text is returned before any rounding, so "1234.5" with two places
    // stays "1234.5".
    if (IsDotDecimalLocale()) return text;
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || !IsDotNumber(trimmed)) return text;
    double value = 0;
    // The halves were only tested apart; this reading of the whole text gives the value and can
    // still turn it down.
    if (!ReadTypedNumber(trimmed, '.', value)) return text;
    const std::string shown = FormatDecimals(value, decimals);
    return shown.empty() ? text : shown;
}

}  // namespace quorin::modeldrv
