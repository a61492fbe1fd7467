// Settings and options of the table commands.
#include "report/table_options.h"

#include <algorithm>
#include <cctype>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/texts.h"
#include "report/table_format.h"
#include "report/table_model.h"

namespace quorin {

// One set of option values shared by the table commands. The two Define functions below tie its
// fields to their keys and defaults.
table_settings_type TableSettings;

namespace {

// The number of words is passed separately where these lists are used, so a word added here also
// needs the count in DefineExptableOptions changed.
const Key8 FormatWords[] = {MakeKey8("PRI"), MakeKey8("TXT"), MakeKey8("CSV"), MakeKey8("RTF"),
                            MakeKey8("HTM")};
const Key8 AlignWords[] = {MakeKey8("LEFT"), MakeKey8("RIGHT"), MakeKey8("CENTER")};

filename DefaultTableConfig() {
    filename name;
    name.name = "TABLES";
    name.extension = MakeName16("CFG");
    return name;
}

// The cast matters: toupper is undefined for a negative char, which a letter beyond ASCII can be.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Decides where a "#" key or a list reference ends. The colon is not included, so ListEntries
// allows it separately for the bank part.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' ||
           c == '$' || c == '%' || c == '&';
}

std::string TrimLeft(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

// Every entry of one side of the table: its text and its link to the other side's group.
struct side_entry {
    // Points into the table, so writing through it changes the row or column itself; it is good
    // only while the group stays allocated.
    std::string* text;
    // The column_group of a row or the row_group of a column.
    std::int32_t* link;
    int group;
    int index;
};

// The formula side is the rows of a normal table and the columns of a transposed one; the date
// side is the other one. Comparing the two flags for inequality gives all four cases. Entries come
// in group order and then by index, which ApplyDateList relies on, and groups that are not
// allocated add nothing.
std::vector<side_entry> SideEntries(loaded_table& table, bool formula_side) {
    const bool rows = formula_side != (table.current.transposed != 0);
    std::vector<side_entry> entries;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (rows && table.RowGroupAllocated(g)) {
            for (int r = 1; r <= TableRowLimit; ++r) {
                auto& row = table.Row(g, r);
                entries.push_back({&row.text, &row.column_group, g, r});
            }
        } else if (!rows && table.ColumnGroupAllocated(g)) {
            for (int c = 1; c <= TableColumnLimit; ++c) {
                auto& col = table.Column(g, c);
                entries.push_back({&col.text, &col.row_group, g, c});
            }
        }
    }
    return entries;
}

}  // namespace

void DefineTableOptions(settings_request_type& request) {
    cc_table_type& o = TableSettings.table;
    SettingBool(request, MakeKey8("GO"), o.GO, false);
    SettingBool(request, MakeKey8("APPEND"), o.APPEND, false);
    SettingBool(request, MakeKey8("SOURCE"), o.SOURCE, true);
    SettingString(request, MakeKey8("PATH"), o.PATH, "");
    SettingFilename(request, MakeKey8("TABLECFG"), o.TABLECFG, DefaultTableConfig());
}

void DefineExptableOptions(settings_request_type& request) {
    cc_exptable_type& o = TableSettings.exptable;
    SettingChoice(request, MakeKey8("FORMAT"), o.FORMAT, FormatHTM, FormatWords, 5);
    SettingChoice(request, MakeKey8("ALIGN"), o.ALIGN, 1, AlignWords, 3);
    SettingString(request, MakeKey8("BACK"), o.BACK, "");
    SettingBool(request, MakeKey8("BORDER"), o.BORDER, false);
}

// Runs the same definitions as a real request but with the kind set to defaults, so each default
// is written down in one place only.
void ResetTableOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineTableOptions(request);
    DefineExptableOptions(request);
}

// Each kind of option may be given several times. Whenever a pass has read something, all kinds
// are tried again, so options of different kinds can be mixed; the loop ends after a pass that
// reads nothing or when the status is no longer 1.
bool ReadTableOptions(table_option_values& values) {
    // Collects texts for one key until none is returned or the status changes, and tells whether
    // it got any. Each text is copied before it is released.
    auto read_texts = [](const char* key, std::vector<std::string>& out) {
        bool any = false;
        for (;;) {
            text_type text = nullptr;
            ReadTextOption(MakeKey8(key), text);
            if (CommandStatus != 1 || text == nullptr) return any;
            out.push_back(TextToString(text));
            ReleaseText(text);
            any = true;
        }
    };
    bool progress = true;
    while (progress && CommandStatus == 1) {
        progress = false;
        for (;;) {
            // The value -1 lies outside the accepted 0 to 8, so it still being there means that no
            // GROUP was read. A typed 0 is stored and later skipped by ApplyTableOptions.
            std::int32_t group = -1;
            ReadIntegerOption(MakeKey8("GROUP"), group, -1, 0, 8);
            if (CommandStatus != 1 || group < 0) break;
            values.groups.push_back(group);
            progress = true;
        }
        // The call stands before "|| progress" so that it is made even when progress is already
        // true; the other way round its options would stay unread in this pass.
        progress = read_texts("DATES", values.dates) || progress;
        progress = read_texts("REPLACE", values.replace) || progress;
        progress = read_texts("REPLTEXT", values.repltext) || progress;
        progress = read_texts("TEXT", values.text) || progress;
    }
    return CommandStatus == 1;
}

// Reads the letters as a number in base 26 with A as 1: "Z" is 26, "AB" is 1 * 26 + 2 = 28 and
// "ZZ" is 702. The result 0 stands for anything that is not one or two letters.
std::int32_t ColumnOfLetters(std::string_view letters) {
    if (letters.empty() || letters.size() > 2) return 0;
    std::int32_t column = 0;
    for (char c : letters) {
        const int u = std::toupper(static_cast<unsigned char>(c));
        if (u < 'A' || u > 'Z') return 0;
        column = column * 26 + (u - 'A' + 1);
    }
    return column;
}

// PRITYPE is read first because it decides which options follow: 0 takes no PRINAME, and only 5
// and 6 take a workbook, sheet and cell position.
bool ReadTableOutputOptions(table_output_values& values) {
    ReadIntegerOption(MakeKey8("PRITYPE"), values.kind, 2, 0, 6);
    if (CommandStatus == 1 && values.kind > 0)
        ReadFilenameOption(MakeKey8("PRINAME"), values.priname, MakeKey8("PRI"), false);
    if (CommandStatus == 1 && (values.kind == 5 || values.kind == 6)) {
        // A workbook name without an extension gets ".PRI", as the tables program expects.
        ReadFilenameOption(MakeKey8("WORKBOOK"), values.workbook, MakeKey8("PRI"), false);
        text_type sheet = nullptr;
        ReadTextOption(MakeKey8("SHEET"), sheet);
        if (sheet != nullptr) {
            // The name is cut to 16 characters and loses its trailing blanks. For an all-blank
            // name the search gives npos, and npos + 1 is 0, so the whole name is erased and
            // SHEET1 is used.
            std::string name = TextToString(sheet).substr(0, 16);
            ReleaseText(sheet);
            name.erase(name.find_last_not_of(' ') + 1);
            values.sheet = name.find_first_not_of(' ') == std::string::npos ? "SHEET1" : name;
        }
        ReadIntegerOption(MakeKey8("ROW"), values.row, 1, 1, 128);
        ReadIntegerOption(MakeKey8("COL"), values.column, 1, 1, 128);
        Name16 letters = MakeName16("");
        ReadName16Option(MakeKey8("COLNAME"), letters, false);
        // A blank first character means that COLNAME was not given and COL stands. Otherwise the
        // letters win over COL, after the blank padding has been cut off.
        if (CommandStatus == 1 && letters[0] != ' ') {
            std::string_view typed(letters.data(), letters.size());
            typed = typed.substr(0, typed.find(' '));
            const std::int32_t column = ColumnOfLetters(typed);
            if (column == 0) {
                ReportBadValue();
                return false;
            }
            values.column = column;
        }
    }
    if (CommandStatus != 1) return false;
    ReadFilenameOption(MakeKey8("PATFILE"), values.pattern_file, MakeKey8("PAT"), false);
    ReadFilenameOption(MakeKey8("TRNFILE"), values.translation_file, MakeKey8("TRN"), false);
    ReadYesNoOption(MakeKey8("AUTOSAVE"), values.autosave, false);
    if (CommandStatus == 1 && values.autosave)
        ReadFilenameOption(MakeKey8("AUTOFILE"), values.autosave_file, MakeKey8("TAB"), false);
    ReadYesNoOption(MakeKey8("NOSCREEN"), values.no_screen, false);
    ReadIntegerOption(MakeKey8("PAGENUM"), values.first_page, 1, 1, 32767);
    ReadIntegerOption(MakeKey8("PRINTSET"), values.printer_set, 0, 0, 2);
    ReadIntegerOption(MakeKey8("PRINTER"), values.printer, 0, 1, 3);
    return CommandStatus == 1;
}

// Hands the items of the list, in order, to the date-side entries that begin with "#". A number in
// brackets also turns that many following entries into "+" linked to the same group:
// "1990(2),2000" writes 1990, "+", "+" and puts 2000 in the next "#" entry after them. Items left
// over when no placeholder remains are dropped.
void ApplyDateList(loaded_table& table, const std::string& list) {
    auto entries = SideEntries(table, false);
    std::size_t next = 0;
    std::size_t start = 0;
    // The "<=" lets an empty item at the very end through. Both an empty list and a trailing comma
    // therefore blank one placeholder.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = TrimLeft(std::string_view(list).substr(start, comma - start));
        start = comma + 1;
        int repeat = 0;
        const auto open = item.find('(');
        if (open != std::string::npos) {
            // Reading stops at the closing bracket, and brackets without a number give 0, meaning
            // no repeats.
            repeat = std::atoi(item.c_str() + open + 1);
            item.erase(open);
        }
        while (next < entries.size() && (*entries[next].text)[0] != '#')
            ++next;
        if (next >= entries.size()) return;
        side_entry& placeholder = entries[next];
        *placeholder.text = TableText(item);
        for (int k = 1; k <= repeat; ++k) {
            const std::size_t at = next + static_cast<std::size_t>(k);
            // Repeats overwrite whatever the following entries hold but never run on into the next
            // group.
            if (at >= entries.size() || entries[at].group != placeholder.group) break;
            *entries[at].text = TableText("+");
            *entries[at].link = *placeholder.link;
        }
        ++next;
        if (comma == list.size()) break;
    }
}

// Takes "key=text" and puts the text wherever the formula side holds "#key", ignoring case. Only
// the first "=" splits, so the replacement may contain others. Without an "=" or with an empty key
// nothing is changed.
void ApplyReplace(loaded_table& table, const std::string& key_and_text) {
    const auto equals = key_and_text.find('=');
    if (equals == std::string::npos) return;
    const std::string key = Upper(key_and_text.substr(0, equals));
    const std::string replacement = key_and_text.substr(equals + 1);
    if (key.empty()) return;
    for (side_entry& e : SideEntries(table, true)) {
        std::string& text = *e.text;
        if (text.find('#') == std::string::npos) continue;
        std::size_t at = 0;
        while ((at = text.find('#', at)) != std::string::npos) {
            const std::size_t end = at + 1 + key.size();
            // The key ends where a name cannot go on: "#X*2" holds the key X.
            const bool matches = Upper(text.substr(at + 1, key.size())) == key &&
                                 (end >= text.size() || !IsNameCharacter(text[end]));
            if (!matches) {
                ++at;
                continue;
            }
            // Blanks on both sides go with the key: "LOG( #X )" with X=GDP becomes "LOG(GDP)".
            // This also takes the padding after a key at the end, which TableText puts back below.
            std::size_t from = at, to = end;
            while (from > 0 && text[from - 1] == ' ')
                --from;
            while (to < text.size() && text[to] == ' ')
                ++to;
            text = text.substr(0, from) + replacement + text.substr(to);
            // The search goes on behind the inserted text, so a "#" within the replacement is not
            // replaced in the same call and cannot make the loop endless.
            at = from + replacement.size();
        }
        text = TableText(text);
    }
}

// A bar is not a name character, so it can end a key that has letters right after it: "#X|A" with
// X=GDP becomes "GDP|A" and here "GDPA". It has to run after all the replacements, or the key
// would read as XA. Texts beginning with a blank or "$" keep their bars.
void RemoveReplaceBars(loaded_table& table) {
    for (side_entry& e : SideEntries(table, true)) {
        std::string& text = *e.text;
        if (text[0] == ' ' || text[0] == '$') continue;
        text.erase(std::remove(text.begin(), text.end(), '|'), text.end());
        text = TableText(text);
    }
}

namespace {

// One placeholder of the grid: its line and its first and last positions (1-based).
struct placeholder {
    int line;
    // Position of the opening mark itself, not of the text after it.
    int first;
    int last;
};

// In "ab[#X]" the placeholder runs from 3 to 6. The search resumes after the closing mark, so when
// both marks are "|" they are taken in pairs and none serves twice. An opening mark without its
// partner ends the search of that line.
std::vector<placeholder> FindPlaceholders(const loaded_table& table, char open, char close) {
    std::vector<placeholder> found;
    for (int l = 1; l <= TableLineLimit; ++l) {
        const std::string& grid = table.Line(l);
        std::size_t at = 0;
        while ((at = grid.find(open, at)) != std::string::npos) {
            const auto end = grid.find(close, at + 1);
            if (end == std::string::npos) break;
            found.push_back({l, static_cast<int>(at) + 1, static_cast<int>(end) + 1});
            at = end + 1;
        }
    }
    return found;
}

// Writes the text over the whole placeholder, marks included, so the line keeps its length and the
// positions of other placeholders found earlier stay right. The old content sets the form: "F" and
// a character give the fill, up to two control characters are put around the text, and the blanks
// next to the marks choose the alignment.
void FillPlaceholder(loaded_table& table, const placeholder& p, const std::string& text) {
    std::string& grid = table.Line(p.line);
    const std::string content = grid.substr(p.first, p.last - p.first - 1);
    char fill = ' ';
    std::string marks;
    std::size_t key_end = 0;
    // The scan for "F" starts after the key, as a key such as "#FX" would otherwise be read as a
    // fill character.
    if (!content.empty() && content[0] == '#') key_end = content.find(' ');
    if (key_end == std::string::npos) key_end = content.size();
    for (std::size_t i = key_end; i < content.size(); ++i) {
        const auto c = static_cast<unsigned char>(content[i]);
        if (content[i] == 'F' && i + 1 < content.size()) fill = content[i + 1];
        if (c >= 1 && c <= 20 && marks.size() < 2) marks += content[i];
    }
    const int width = p.last - p.first + 1;
    // Text touching the opening mark means left, touching only the closing mark means right, and
    // blanks at both ends mean centred. In "[ #X ]", 6 wide, "AB" leaves room for 4 and starts
    // after 2 blanks.
    const bool left = grid[p.first] != ' ';
    const bool right = grid[p.last - 2] != ' ';
    // A single control character serves both before and after the text.
    std::string framed =
        marks.empty() ? text : marks.substr(0, 1) + text + marks.substr(marks.size() - 1);
    framed = framed.substr(0, width);
    std::string out(width, fill);
    const int room = width - static_cast<int>(framed.size());
    const int at = left ? 0 : right ? room : room / 2;
    out.replace(at, framed.size(), framed);
    grid.replace(p.first - 1, width, out);
}

std::string TodayText(const loaded_table& table, int style) {
    period_date_type today;
    TodayDate(today);
    return FormatDate(today, style, table.current.decimal_comma != 0);
}

std::string NowText(int style) {
    // The clock is read once, so hour and minute belong to the same moment.
    const now_type now = GetNow();
    return FormatTime(now.hour, now.minute, style);
}

}  // namespace

// Works in two rounds: first each REPLTEXT fills the placeholders that carry its key, then
// whatever is still there gets the date, the time or the next TEXT in grid order. The order
// matters, because the second round fills every placeholder it finds, keyed ones too. The text
// mode picks the pair of marks at the same place in the two lists below.
void SubstituteGridText(loaded_table& table, const std::vector<std::string>& repltext,
                        const std::vector<std::string>& text) {
    static constexpr char Opens[] = "[{<|";
    static constexpr char Closes[] = "]}>|";
    const int mode = table.current.text_mode;
    if (mode < 1 || mode > 4) return;
    const char open = Opens[mode - 1], close = Closes[mode - 1];
    for (const std::string& r : repltext) {
        const auto equals = r.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Upper(r.substr(0, equals));
        // The grid is searched anew for each REPLTEXT, since filling removes the marks. All
        // placeholders with the key are filled, not just the first.
        for (const placeholder& p : FindPlaceholders(table, open, close)) {
            const std::string content = table.Line(p.line).substr(p.first, p.last - p.first - 1);
            const auto hash = content.find('#');
            if (hash == std::string::npos) continue;
            const auto blank = content.find(' ', hash);
            const std::string word = content.substr(
                hash + 1, blank == std::string::npos ? std::string::npos : blank - hash - 1);
            if (Upper(word) == key) FillPlaceholder(table, p, r.substr(equals + 1));
        }
    }
    std::size_t next = 0;
    for (const placeholder& p : FindPlaceholders(table, open, close)) {
        const std::string content = table.Line(p.line).substr(p.first, p.last - p.first - 1);
        const char kind = content.empty() ? ' ' : static_cast<char>(std::toupper(content[0]));
        // Only the first letter counts, in either case, and a digit after it gives the style: "D3"
        // is the date in style 3, and a plain "D" uses style 1.
        if (kind == 'D' || kind == 'T') {
            const int style =
                content.size() > 1 && content[1] >= '1' && content[1] <= '9' ? content[1] - '0' : 1;
            FillPlaceholder(table, p, kind == 'D' ? TodayText(table, style) : NowText(style));
            continue;
        }
        // When the TEXT values run out, the remaining placeholders are cleared to their fill
        // character. Dates and times do not use up a value.
        FillPlaceholder(table, p, next < text.size() ? text[next] : std::string());
        ++next;
    }
}

// Lays the title items over the grid at the places of column group 1, so nothing can be placed
// without that group. It overwrites the full span of columns, not just the width of the text.
void WriteTitleItems(loaded_table& table) {
    if (!table.ColumnGroupAllocated(1)) return;
    const bool placeholders = table.current.text_mode >= 1 && table.current.text_mode <= 4;
    for (int i = 0; i < TableTitleItems; ++i) {
        // In the placeholder modes the TEXT values go into the grid marks, so only the date and
        // time items are written here.
        if (placeholders && i >= 2) break;
        const title_item_type& item = table.title_items[i];
        if (item.line < 1 || item.line > TableLineLimit) continue;
        std::string text = i == 0   ? TodayText(table, item.style)
                           : i == 1 ? NowText(item.style)
                                    : item.text;
        if (text.empty()) continue;
        // The two columns may be given in either order and are held within 1 to 50.
        int first =
            std::clamp<int>(std::min(item.first_column, item.last_column), 1, TableColumnLimit);
        int last =
            std::clamp<int>(std::max(item.first_column, item.last_column), 1, TableColumnLimit);
        const int start = table.Column(1, first).position;
        // The span ends with the last column, without the blank after it, and is cut at the grid's
        // edge. Columns 1 to 2 with widths of 8 cover positions 1 to 10 + 8 - 1 = 17.
        const int end = std::min(table.Column(1, last).position + table.Column(1, last).width - 1,
                                 TableLineWidth);
        if (start < 1 || end < start) continue;
        const int width = end - start + 1;
        // For the date and the time the style is a format number, so it cannot be used as the
        // fill.
        const char fill = i >= 2 ? static_cast<char>(item.style) : ' ';
        std::string out(width, fill);
        text = text.substr(0, width);
        const int room = width - static_cast<int>(text.size());
        const int at = item.alignment == 2 ? room / 2 : item.alignment == 3 ? room : 0;
        out.replace(at, text.size(), text);
        table.Line(item.line).replace(start - 1, width, out);
    }
}

namespace {

// The entries of the LIST object a "#bank:name.version" text names; empty when it names none.
std::vector<std::string> ListEntries(const std::string& text) {
    // Takes the reference apart after the "#": "#bk:names.v2" gives bank BK, name NAMES and
    // version V2. The bank is cut off before the search for the dot, and anything that cannot be
    // part of a reference ends it.
    std::size_t end = 1;
    while (end < text.size() && (IsNameCharacter(text[end]) || text[end] == ':'))
        ++end;
    std::string reference = text.substr(1, end - 1);
    if (reference.empty()) return {};
    Name16 bank = BlankName16;
    const auto colon = reference.find(':');
    if (colon != std::string::npos) {
        bank = MakeName16(Upper(reference.substr(0, colon)));
        reference.erase(0, colon + 1);
    }
    Name16 version = MakeName16("NULL");
    const auto dot = reference.find('.');
    if (dot != std::string::npos) {
        version = MakeName16(Upper(reference.substr(dot + 1)));
        reference.erase(dot);
    }
    // The length is tested before the targets are touched, so this way out has nothing to restore.
    if (reference.empty() || reference.size() > 15) return {};
    std::vector<std::string> entries;
    target_save save;
    // The lookup adds a target of its own, so the present ones are saved here and put back below.
    // A return added between the two would skip that.
    SaveTargets(save);
    target_node* node = nullptr;
    AddTarget(bank, MakeName16(Upper(reference)), version, node, true, false, TypeList);
    if (node != nullptr && CommandStatus == 1) LocateTarget(*node);
    if (node != nullptr && CommandStatus == 1 && node->found != 0) {
        text_type list = nullptr;
        ReadList(*node, list, false);
        const std::string whole = CommandStatus == 1 && list != nullptr ? TextToString(list) : "";
        std::size_t start = 0;
        while (start < whole.size()) {
            std::size_t comma = whole.find(',', start);
            if (comma == std::string::npos) comma = whole.size();
            const std::string entry = TrimLeft(whole.substr(start, comma - start));
            // Empty items, as between two commas, take up no row or column.
            if (!entry.empty()) entries.push_back(entry);
            start = comma + 1;
        }
    }
    RestoreTargets(save);
    // A list that cannot be read leaves its entry as it was.
    CommandStatus = 1;
    return entries;
}

}  // namespace

// Replaces each "#" entry on the formula side by the members of the list it names. The first
// member takes the place of the reference and the others go into the next blank entries, stepping
// over used ones: with "#L" in row 2 and text in row 4, three members land in rows 2, 3 and 5.
// Members that do not fit in the group are dropped, and an empty result leaves the reference as it
// is.
void ExpandListRows(loaded_table& table) {
    const bool rows = table.current.transposed == 0;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (rows ? !table.RowGroupAllocated(g) : !table.ColumnGroupAllocated(g)) continue;
        const int count = rows ? TableRowLimit : TableColumnLimit;
        auto text_of = [&](int e) -> std::string& {
            return rows ? table.Row(g, e).text : table.Column(g, e).text;
        };
        // The loop also passes over the entries just written, so a member that itself begins with
        // "#" is expanded in its turn.
        for (int e = 1; e <= count; ++e) {
            if (text_of(e)[0] != '#') continue;
            const std::vector<std::string> entries = ListEntries(text_of(e));
            int at = e;
            for (const std::string& entry : entries) {
                if (at > count) break;
                text_of(at) = TableText(entry);
                if (rows)
                    table.Row(g, at).column_group = 1;
                else
                    table.Column(g, at).row_group = 1;
                ++at;
                while (at <= count && text_of(at).find_first_not_of(' ') != std::string::npos)
                    ++at;
            }
        }
    }
}

// The order of the steps matters. Replacements come before the list expansion, which takes any "#"
// text still left on the formula side for the name of a list. Title texts are set before
// WriteTitleItems copies them into the grid.
void ApplyTableOptions(loaded_table& table, const table_option_values& values) {
    bool cleared = false;
    for (int g : values.groups) {
        if (g < 1) continue;
        // All groups are selected at first; the first real number clears them, and the later ones
        // add to it. If only 0 was given, every group stays selected.
        if (!cleared) table.group_selected.fill(0);
        cleared = true;
        table.group_selected[g - 1] = 1;
    }
    for (const std::string& list : values.dates)
        ApplyDateList(table, list);
    for (const std::string& r : values.replace)
        ApplyReplace(table, r);
    if (!values.replace.empty()) RemoveReplaceBars(table);
    if (table.current.text_mode >= 1 && table.current.text_mode <= 4) {
        SubstituteGridText(table, values.repltext, values.text);
    } else {
        // Texts are handed out by position from item 2 up to the last item that has a line. An
        // unused item in between still takes one, and texts beyond the last used item are ignored.
        int last_item = 0;
        for (int i = 2; i < TableTitleItems; ++i)
            if (table.title_items[i].line != 0) last_item = i;
        std::size_t next = 0;
        for (int i = 2; i <= last_item && next < values.text.size(); ++i, ++next) {
            // An empty text ends the assignment, so this item and the ones after it keep the texts
            // they had.
            if (values.text[next].empty()) break;
            table.title_items[i].text = values.text[next];
        }
    }
    WriteTitleItems(table);
    ExpandListRows(table);
}

}  // namespace quorin
