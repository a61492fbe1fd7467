// Document slots, saving, recent files and TABLES.INI.
#include "tables/core/table_slots.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

#include "platform/profile/profile.h"

namespace quorin::tables {

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 127 have where char is signed.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return Upper(a) == Upper(b);
}

}  // namespace

// Takes the first closed slot and appends one only when all are open. The name and flags are set
// afresh, and a document is created only if the slot has none. When memory runs out, CurrentTable
// keeps its old value.
int TableSlots::AllocateSlot(const std::string& name) {
    auto free =
        std::find_if(slots_.begin(), slots_.end(), [](const DocumentSlot& s) { return s.Closed; });
    try {
        if (free == slots_.end()) {
            slots_.emplace_back();
            // Appending may move the vector's storage, so the iterator is taken again. References
            // obtained earlier from Slot() are no longer valid after that either.
            free = slots_.end() - 1;
        }
        if (!free->Table) free->Table = std::make_unique<TableDocument>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    free->FileName = name;
    free->Closed = false;
    free->Modified = false;
    free->CheckTable = false;
    // Slot numbers are the index plus one, so the second element is slot 2 and 0 stays free to
    // mean no table.
    CurrentTable = static_cast<int>(free - slots_.begin()) + 1;
    Recount();
    return CurrentTable;
}

// The slot is only marked, so the numbers of the other slots hold. CurrentTable is not changed and
// may still name the closed slot. A number out of range makes Slot() throw.
void TableSlots::Close(int slot) {
    Slot(slot).Closed = true;
    Recount();
}

// Names must match exactly here, case included, unlike in the recent files list.
int TableSlots::CountOpenWithName(std::string_view name) const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [&](const DocumentSlot& s) {
        return !s.Closed && s.FileName == name;
    }));
}

// OpenCount() returns this stored number, so each change of a Closed flag has to be followed by a
// recount.
void TableSlots::Recount() {
    open_ = static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                           [](const DocumentSlot& s) { return !s.Closed; }));
}

// Returns false both when the user declines and when writing fails; a message is shown only for
// the second. Other layouts than the old one are written without a question.
bool SaveTable(TableDocument& doc, const std::string& path, const SavePort& port) {
    if (VersionForPath(path) == OldTableVersion) {
        const std::vector<std::string> lost = TextsLostInOldLayout(doc);
        if (!lost.empty()) {
            std::string cells;
            // At most five cells are named. With seven lost, the list has the first five followed
            // by ", ...".
            for (std::size_t i = 0; i < lost.size() && i < 5; ++i)
                cells += (i ? ", " : "") + lost[i];
            if (lost.size() > 5) cells += ", ...";
            const std::string question =
                "The older table layout keeps only 26 columns: the texts of " + cells +
                " would be lost. Save anyway?";
            if (!port.ConfirmYesNo(question)) return false;
        }
    }
    // The two cursor callbacks may be left empty. ConfirmYesNo and Inform are called unchecked,
    // and an empty std::function throws when called.
    if (port.Hourglass) port.Hourglass();
    const TableFileOutcome written = WriteTableFile(doc, path, false);
    if (port.RestoreCursor) port.RestoreCursor();
    if (!written.ok) port.Inform(written.errorText);
    return written.ok;
}

// Saves the current table under its own name and does nothing for an untitled one. It returns no
// result: the slot's Modified flag tells whether the file was written.
void SaveDocument(TableSlots& slots, const SavePort& port, std::array<std::string, 4>& recent) {
    (void)recent;
    DocumentSlot& slot = slots.Slot(slots.CurrentTable);
    if (slot.FileName == UntitledName) return;
    // The count includes this slot itself, so more than one means another open slot has the same
    // name.
    if (slots.CountOpenWithName(slot.FileName) > 1 &&
        !port.ConfirmYesNo("Save this version of " + slot.FileName + "?"))
        return;
    if (SaveTable(*slot.Table, slot.FileName, port)) slot.Modified = false;
}

bool SaveDocumentAs(TableSlots& slots, const SavePort& port, std::array<std::string, 4>& recent) {
    DocumentSlot& slot = slots.Slot(slots.CurrentTable);
    const std::string name = port.SaveAsDialog();
    if (Trimmed(name).empty()) return false;
    // The last four characters decide the kind, in any case: "n.rtf" gives ".RTF". A shorter name
    // is compared whole, since substr would throw on a start before the text.
    const std::string kind = Upper(name.size() >= 4 ? name.substr(name.size() - 4) : name);
    // These kinds hold the grid as text, not the table itself, so even a successful export leaves
    // the slot's name, its Modified flag and the recent files alone.
    if (kind == ".RTF" || kind == ".PRI") {
        const bool saved = port.SaveTableText && port.SaveTableText(name);
        if (!saved) port.Inform("Cannot save " + name);
        return saved;
    }
    // The slot takes the new name only after the file is written, so a failed or declined save
    // leaves it as it was.
    if (!SaveTable(*slot.Table, name, port)) return false;
    slot.Modified = false;
    slot.FileName = name;
    AddRecentFile(recent, name);
    return true;
}

// Returns true when the caller may go on closing. Answering No allows it with Modified still set,
// and an untitled table goes through Save As, where cancelling keeps it open.
bool QuerySaveOnClose(TableSlots& slots, const SavePort& port, std::array<std::string, 4>& recent) {
    if (slots.CurrentTable == 0) return false;
    DocumentSlot& slot = slots.Slot(slots.CurrentTable);
    if (!slot.Modified) return true;
    switch (port.AskYesNoCancel(slot.FileName + "\nTable has been modified. Save?")) {
        case Answer::Cancel:
            return false;
        case Answer::No:
            return true;
        case Answer::Yes:
            break;
    }
    if (slot.FileName == UntitledName) return SaveDocumentAs(slots, port, recent);
    SaveDocument(slots, port, recent);
    AddRecentFile(recent, slot.FileName);
    return true;
}

// Entries from the top down to the old place of name move one down, then name goes on top. An
// unknown name pushes out the last entry. Adding "c" to a, b, c, d shifts a and b and gives c, a,
// b, d. A name already on top keeps its old spelling.
void AddRecentFile(std::array<std::string, 4>& recent, const std::string& name) {
    auto at = std::find_if(recent.begin(), recent.end(),
                           [&](const std::string& e) { return SameName(e, name); });
    if (at == recent.begin()) return;
    if (at == recent.end()) at = recent.end() - 1;
    std::move_backward(recent.begin(), at, at + 1);
    recent[0] = name;
}

// Red is the low byte, so 0x0000FF gives " 255 0 0". The longest result, " 255 255 255", has 12
// characters and fits the buffer with its terminator.
std::string ColourToText(std::int32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, " %d %d %d", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return text;
}

// Reads up to three numbers separated by blanks; missing ones count as 0, so an empty text is
// black.
std::int32_t TextToColour(std::string_view text) {
    auto number = [](std::string_view part) {
        int v = 0;
        for (char ch : part) {
            if (!std::isdigit(static_cast<unsigned char>(ch))) break;
            // The limit is applied at each digit, so "999" runs 9, 99, 255 and a long row of
            // digits cannot overflow.
            v = std::min(v * 10 + (ch - '0'), 255);
        }
        return v;
    };
    std::string rest = Trimmed(text);
    std::array<int, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        const auto space = rest.find(' ');
        parts[static_cast<std::size_t>(i)] = number(rest.substr(0, space));
        // Trimming what is left swallows repeated blanks, so " 255  0  0" still splits into three
        // parts.
        rest = space == std::string::npos ? std::string() : Trimmed(rest.substr(space + 1));
    }
    return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

namespace {

std::string ReadValue(const char* section, const char* key, const std::string& fallback,
                      std::uint32_t size, const std::string& file) {
    // The zero fill keeps the buffer a terminated string even if nothing is written to it.
    std::vector<char> buffer(size, '\0');
    platform::GetPrivateProfileString(section, key, fallback.c_str(), buffer.data(), size,
                                      file.c_str());
    return std::string(buffer.data());
}

// Only the start is compared, and case counts: "True" followed by other text is accepted, "true"
// is not.
bool BeginsWithTrue(const std::string& value) {
    return value.rfind("True", 0) == 0;
}

bool FontFlag(const std::string& value) {
    return value == "-1" || value == "1";
}

struct ColourKey {
    const char* fore;
    const char* back;
    const char* foreDefault;
    const char* backDefault;
};

// The order must match Pairs(), because reading and writing join the two by index. A new colour
// needs an entry at the same place in both.
constexpr ColourKey ColourKeys[] = {
    {"GroupIDColorF", "GroupIDColorB", "000 000 000", "000 255 000"},
    {"RowLabelColorF", "RowLabelColorB", "000 000 000", "000 255 255"},
    {"ColLabelColorF", "ColLabelColorB", "000 000 000", "000 255 255"},
    {"TableColorF", "TableColorB", "000 000 000", "255 255 255"},
    {"DataColorF", "DataColorB", "255 000 000", "255 255 255"},
    {"HiddenColorF", "HiddenColorB", "000 000 255", "255 000 255"},
};

// The pointers lead into s itself, so they are valid only as long as s is.
std::array<ColorPair*, 6> Pairs(TablesSettings& s) {
    return {&s.GroupId, &s.RowLabel, &s.ColLabel, &s.TableColors, &s.Data, &s.Hidden};
}

}  // namespace

TablesSettings ReadSettings(const std::string& name, const TableFont& outputFont) {
    const std::string file = platform::ProfilePath(name);
    TablesSettings s;
    const char* position[] = {"Left", "Top", "Width", "Height"};
    for (std::size_t i = 0; i < 4; ++i)
        s.Position[i] = platform::GetPrivateProfileInt("TablesPosition", position[i], s.Position[i],
                                                       file.c_str());
    // Read from the last key to the first, because each entry added goes on top. With FILE1=b and
    // FILE2=a, a goes in first and b lands above it.
    for (int k = 4; k >= 1; --k) {
        const std::string key = "FILE" + std::to_string(k);
        const std::string entry = Trimmed(ReadValue("FILES", key.c_str(), "", 256, file));
        if (!entry.empty()) AddRecentFile(s.RecentFiles, entry);
    }
    TableFont& f = s.DefaultFont;
    // WriteSettings sets this flag each time, so without it the font name was not saved by that
    // function. Then "MS Sans Serif" is replaced, while with the flag it is kept as the user's
    // choice.
    const bool flag = FontFlag(ReadValue("Font", "FontFlag", "0", 256, file));
    f.Name = ReadValue("Font", "FontName", outputFont.Name, 256, file);
    if (f.Name.empty() || (!flag && f.Name == "MS Sans Serif")) f.Name = "Times New Roman";
    char size[32];
    // The fallback has to be text like the other values; %g turns 9.0 into "9".
    std::snprintf(size, sizeof size, "%g", static_cast<double>(outputFont.Size));
    f.Size = std::strtof(ReadValue("Font", "FontSize", size, 256, file).c_str(), nullptr);
    f.Bold = FontFlag(ReadValue("Font", "FontBold", outputFont.Bold ? "-1" : "0", 256, file));
    f.Italic = FontFlag(ReadValue("Font", "FontItalic", "0", 256, file));
    f.Underline = FontFlag(ReadValue("Font", "FontUnderline", "0", 256, file));
    f.Strikethru = FontFlag(ReadValue("Font", "FontStrikeThru", "0", 256, file));
    const auto pairs = Pairs(s);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const ColourKey& k = ColourKeys[i];
        pairs[i]->Fore = TextToColour(ReadValue("Color", k.fore, k.foreDefault, 32, file));
        pairs[i]->Back = TextToColour(ReadValue("Color", k.back, k.backDefault, 32, file));
    }
    s.GridColor = TextToColour(ReadValue("Color", "GridColor", "192 192 192", 32, file));
    s.GridSolid = BeginsWithTrue(ReadValue("Color", "GridSolid", "True", 32, file));
    s.AutoRetrieve = BeginsWithTrue(ReadValue("Options", "AutoRetrieve", "False", 32, file));
    return s;
}

bool WriteSettings(const TablesSettings& s, bool writePosition, const std::string& name) {
    const std::string file = platform::ProfilePath(name);
    bool ok = true;
    auto put = [&](const char* section, const char* key, const std::string& value) {
        // The write comes before "&& ok", so one failure is remembered without skipping the values
        // that follow.
        ok = platform::WritePrivateProfileString(section, key, value.c_str(), file.c_str()) && ok;
    };
    for (std::size_t i = 0; i < 4; ++i)
        put("FILES", ("FILE" + std::to_string(i + 1)).c_str(), s.RecentFiles[i]);
    const TableFont& f = s.DefaultFont;
    auto flag = [](bool v) { return std::string(v ? "-1" : "0"); };
    char size[32];
    std::snprintf(size, sizeof size, "%g", static_cast<double>(f.Size));
    put("Font", "FontFlag", "-1");
    put("Font", "FontName", f.Name);
    put("Font", "FontSize", size);
    put("Font", "FontBold", flag(f.Bold));
    put("Font", "FontItalic", flag(f.Italic));
    put("Font", "FontUnderline", flag(f.Underline));
    put("Font", "FontStrikeThru", flag(f.Strikethru));
    // Pairs() needs an object it may change, and s is const. The copy must live as long as the
    // pointers into it.
    TablesSettings copy = s;
    const auto pairs = Pairs(copy);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        put("Color", ColourKeys[i].fore, ColourToText(pairs[i]->Fore));
        put("Color", ColourKeys[i].back, ColourToText(pairs[i]->Back));
    }
    put("Color", "GridColor", ColourToText(s.GridColor));
    put("Color", "GridSolid", s.GridSolid ? "True" : "False");
    put("Options", "AutoRetrieve", s.AutoRetrieve ? "True" : "False");
    // When skipped, the position from an earlier run is left to be read next time.
    if (writePosition) {
        const char* position[] = {"Left", "Top", "Width", "Height"};
        for (std::size_t i = 0; i < 4; ++i)
            put("TablesPosition", position[i], std::to_string(s.Position[i]));
    }
    return ok;
}

}  // namespace quorin::tables
