// The panel file (panel_file.h).

#include "modeldrv/core/panel_file.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "frontend/session/panel_values.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;
using frontend::UpperCase;

// ListPanels, SavePanel, LoadPanel and DeletePanel go through this one section for the version and
// the name list, so its spelling is part of the file format.
constexpr const char* PanelSection = "Panel";

// Cuts at each bar and keeps empty fields: "A||B" gives "A", "" and "B", and an empty text gives
// one empty field. Callers that want names must drop the blanks themselves. It serves the name
// list only; control values go through SplitPanelFields, which knows their escapes.
std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        // On the last field `bar` is npos, and substr cuts the oversized count to the rest of the
        // text. With "A|B" the first pass takes one character from 0, the second all from 2.
        fields.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return fields;
}

std::string JoinBars(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t k = 0; k < fields.size(); ++k)
        text += (k == 0 ? "" : "|") + fields[k];
    return text;
}

std::string ReadPanelKey(const std::string& section, const std::string& key,
                         const std::string& default_value, const std::string& file) {
    return frontend::ReadPanelValue(section, key, default_value, file);
}

// Accepts a text only when strtod uses all of it, so "1x" fails while "1.5" passes. The caller's
// value may be overwritten even when the result is false.
bool ReadNumber(const std::string& text, double& value) {
    const std::string trimmed = Trim(text);
    // Without this test an empty text would pass as 0, since strtod would stop at once on the
    // terminating zero.
    if (trimmed.empty()) return false;
    char* end = nullptr;
    value = std::strtod(trimmed.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Panel and dialog names match without regard to case or outer blanks, so "First" and " FIRST "
// are one panel.
bool SameName(const std::string& a, const std::string& b) {
    return UpperCase(Trim(a)) == UpperCase(Trim(b));
}

// Why a value would not read back as written; "" when it would. A bar inside a field is
// escaped and values are read whole, but a line would end the profile value.
std::string UnsafeValue(const panel_entry_type& entry) {
    if (entry.value.find_first_of("\r\n") != std::string::npos)
        return "Cannot save the panel: the entry of " + entry.name + " holds a line break.";
    return "";
}

}  // namespace

std::string PanelFilePath(const std::string& text, const std::string& folder) {
    std::string path = Trim(text);
    // A colon or either kind of slash counts as a folder part, and such a path is left as typed
    // instead of being put under `folder`.
    if (path.find(':') == std::string::npos && path.find('\\') == std::string::npos &&
        path.find('/') == std::string::npos) {
        std::string base = folder;
        // An empty folder gets no slash, because "/" before the name would point to the root
        // instead of the current folder.
        if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
        path = base + path;
    }
    // The dot is looked for in the whole path, so one in a folder name also keeps ".pnl" from
    // being added.
    if (path.find('.') == std::string::npos) path += ".pnl";
    // Names keep their case: on this file system another case names another file.
    return path;
}

// Only "True" in any case and "-1" count as true; everything else, "1" and the empty text
// included, is false.
bool ConvertOldBool(const std::string& text) {
    const std::string upper = UpperCase(Trim(text));
    return upper == "TRUE" || upper == "-1";
}

std::string EncodeFlag(bool value) {
    return value ? "True" : "False";
}

// Writes all the items first and then one flag for each, so the field count is twice the item
// count, which is what lets DecodeList halve it. Items beyond the end of `selected` are written as
// not selected.
std::string EncodeList(const panel_list_value& value) {
    std::vector<std::string> fields = value.items;
    for (std::size_t k = 0; k < value.items.size(); ++k)
        fields.push_back(EncodeFlag(k < value.selected.size() && value.selected[k]));
    return frontend::JoinPanelFields(fields);
}

std::string EncodeCombo(const panel_combo_value& value) {
    std::vector<std::string> fields = value.items;
    // The last field carries the choice: an index from 0 up, or "%%" and the typed text when
    // nothing is selected. The prefix keeps a typed "2" apart from index 2. A selected index wins,
    // and the text is then not saved.
    fields.push_back(value.list_index >= 0 ? std::to_string(value.list_index) : "%%" + value.text);
    return frontend::JoinPanelFields(fields);
}

// Writes the two sizes and then row, column and text for each cell that holds something. Empty
// cells are left out, so a reader must take a cell it does not find as empty.
std::string EncodeGrid(const panel_grid_value& value) {
    std::vector<std::string> fields = {std::to_string(value.rows), std::to_string(value.columns)};
    for (const auto& cell : value.cells) {
        if (cell.text.empty()) continue;
        fields.push_back(std::to_string(cell.row));
        fields.push_back(std::to_string(cell.column));
        fields.push_back(cell.text);
    }
    return frontend::JoinPanelFields(fields);
}

bool DecodeList(const std::string& text, panel_list_value& value) {
    const std::vector<std::string> fields = frontend::SplitPanelFields(text);
    if (fields.size() < 2) return false;
    // Six fields "A|B|C|False|True|False" give a half of 3: items from fields 0 to 2, flags from 3
    // to 5. The flag of item k is therefore at half + k.
    const std::size_t half = fields.size() / 2;
    value.items.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(half));
    value.selected.clear();
    for (std::size_t k = 0; k < half; ++k)
        value.selected.push_back(ConvertOldBool(fields[half + k]));
    return true;
}

bool DecodeCombo(const std::string& text, panel_combo_value& value) {
    const std::vector<std::string> fields = frontend::SplitPanelFields(text);
    if (fields.size() < 2) return false;
    value.items.assign(fields.begin(), fields.end() - 1);
    const std::string& last = fields.back();
    // A match is accepted at position 0 only, so "%%" further inside the last field does not mark
    // typed text.
    if (last.rfind("%%", 0) == 0) {
        value.list_index = -1;
        value.text = last.substr(2);
        return true;
    }
    double index = -1;
    if (!ReadNumber(last, index)) return false;
    value.list_index = static_cast<int>(index);
    value.text.clear();
    return true;
}

bool DecodeGrid(const std::string& text, panel_grid_value& value) {
    const std::vector<std::string> fields = frontend::SplitPanelFields(text);
    if (fields.size() < 2) return false;
    double rows = 0;
    double columns = 0;
    if (!ReadNumber(fields[0], rows) || !ReadNumber(fields[1], columns)) return false;
    // A grid needs at least one row and one column; "0|2" is refused here, before the sizes are
    // stored.
    if (rows <= 0 || columns <= 0) return false;
    value.rows = static_cast<int>(rows);
    value.columns = static_cast<int>(columns);
    value.cells.clear();
    // Each step takes a full triple, and the bound stops before an incomplete one at the end. In
    // "3|2|1|1|x|3|2|y z" there are eight fields, so k is 2 and then 5.
    for (std::size_t k = 2; k + 2 < fields.size(); k += 3) {
        double row = 0;
        double column = 0;
        if (!ReadNumber(fields[k], row) || !ReadNumber(fields[k + 1], column)) return false;
        value.cells.push_back({static_cast<int>(row), static_cast<int>(column), fields[k + 2]});
    }
    return true;
}

panel_listing_type ListPanels(const std::string& file, DriverPresenter& presenter) {
    panel_listing_type listing;
    listing.exists = std::filesystem::exists(file);
    // A file that does not exist is reported through `exists` alone, without a warning.
    if (!listing.exists) return listing;
    const std::string version = ReadPanelKey(PanelSection, "Version", PanelKeyMissing, file);
    double number = 0;
    // The missing version is tested before the number is read, so that case shows one warning and
    // a wrong version shows two.
    if (version == PanelKeyMissing) {
        presenter.ShowWarning("File is corrupt or not a panel file.", PanelsCaption);
        return listing;
    }
    if (!ReadNumber(version, number) || number != 1) {
        presenter.ShowWarning("Panel file version is invalid.", PanelsCaption);
        presenter.ShowWarning("File is corrupt or not a panel file.", PanelsCaption);
        return listing;
    }
    // From here the file counts as a panel file even if it lists no names, as after its last panel
    // was deleted.
    listing.valid = true;
    const std::string entries = ReadPanelKey(PanelSection, "Entries", "", file);
    if (entries.empty()) return listing;
    for (const std::string& name : SplitBars(entries)) {
        const std::string trimmed = Trim(name);
        if (!trimmed.empty()) listing.names.push_back(trimmed);
    }
    return listing;
}

bool SavePanel(const std::string& file, const std::string& name, const std::string& owner,
               const std::vector<panel_entry_type>& entries, DriverPresenter& presenter) {
    // All entries are checked before the first write, so a refused value leaves the file as it
    // was, or not created at all.
    for (const panel_entry_type& entry : entries) {
        const std::string why = UnsafeValue(entry);
        if (!why.empty()) {
            presenter.ShowWarning(why, PanelsCaption);
            return false;
        }
    }
    // The default "1" lets a new file, which has no version yet, pass the check.
    const std::string version = ReadPanelKey(PanelSection, "Version", "1", file);
    double number = 0;
    if (ReadNumber(version, number) && number > 1) {
        presenter.ShowWarning("Panel file exists with invalid version.", PanelsCaption);
        return false;
    }
    frontend::ProfileWriteString(PanelSection, "Version", "1", file);
    // An absent or empty list reads as the marker, and the name is then written alone. Appending
    // to an empty list would put a bar in front of it.
    const std::string listed = ReadPanelKey(PanelSection, "Entries", PanelKeyMissing, file);
    if (listed == PanelKeyMissing) {
        frontend::ProfileWriteString(PanelSection, "Entries", name, file);
    } else {
        bool present = false;
        for (const std::string& entry : SplitBars(listed))
            present = present || SameName(entry, name);
        if (present) {
            if (!presenter.AskYesNo("Overwrite existing panel?", PanelsCaption)) return false;
            // The old section goes first, or keys of controls that the new entries lack would stay
            // and be loaded with them. The name list is left alone, since it already holds the
            // name.
            frontend::ProfileDeleteSection(name, file);
        } else {
            frontend::ProfileWriteString(PanelSection, "Entries", listed + "|" + name, file);
        }
    }
    // The owner stored here is what LoadPanel compares with the dialog that asks.
    frontend::ProfileWriteString(name, "Command", owner, file);
    for (const panel_entry_type& entry : entries)
        frontend::ProfileWriteString(name, std::to_string(entry.tab_index), entry.value, file);
    return true;
}

bool LoadPanel(const std::string& file, const std::string& name, const std::string& owner,
               const std::vector<int>& tab_indexes, std::map<int, std::string>& values,
               DriverPresenter& presenter) {
    // Every check comes before `values` is touched, so a refused load leaves the caller's map
    // unchanged.
    if (!std::filesystem::exists(file)) {
        presenter.ShowWarning("File not found.", PanelsCaption);
        return false;
    }
    const std::string version = ReadPanelKey(PanelSection, "Version", "1", file);
    double number = 0;
    if (ReadNumber(version, number) && number > 1) {
        presenter.ShowWarning("Panel file version is invalid.", PanelsCaption);
        return false;
    }
    // Each saved panel has a "Command" key, so its absence stands for the absence of the panel.
    const std::string command = ReadPanelKey(name, "Command", PanelKeyMissing, file);
    if (command == PanelKeyMissing) {
        presenter.ShowWarning("Named panel is not in the file", PanelsCaption);
        return false;
    }
    // Values are keyed by tab index alone, and the same index may be another control in another
    // dialog, so the owners must match.
    if (!SameName(command, owner)) {
        presenter.ShowWarning("Panel is invalid for this dialog.", PanelsCaption);
        return false;
    }
    values.clear();
    // Every index asked for gets an entry, with the marker where the key is missing, so callers
    // must compare with PanelKeyMissing before decoding.
    for (int index : tab_indexes)
        values[index] = ReadPanelKey(name, std::to_string(index), PanelKeyMissing, file);
    return true;
}

bool DeletePanel(const std::string& file, const std::string& name, DriverPresenter& presenter) {
    // The upper-case path is for the question only; reading and writing use `file`, where case
    // matters.
    std::string upper_path = UpperCase(file);
    if (!presenter.AskYesNo("Remove panel \"" + name + "\" from " + upper_path, PanelsCaption))
        return false;
    const std::string listed = ReadPanelKey(PanelSection, "Entries", "", file);
    std::vector<std::string> kept;
    // Blank fields are dropped along with the name, so the list is written back without stray
    // bars. Removing the only name leaves an empty list, which SavePanel treats like a missing
    // one.
    for (const std::string& entry : SplitBars(listed))
        if (!SameName(entry, name) && !entry.empty()) kept.push_back(entry);
    frontend::ProfileWriteString(PanelSection, "Entries", JoinBars(kept), file);
    frontend::ProfileDeleteSection(name, file);
    return true;
}

}  // namespace quorin::modeldrv
