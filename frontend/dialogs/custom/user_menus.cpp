// User menus (user_menus.h).

#include "frontend/dialogs/custom/user_menus.h"

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {

namespace {

// Moves user menus between the profile, a table in memory and single-menu files. Reads go through
// one helper that trims, so a blank value counts the same as a missing one. Loading a table ends a
// menu at a gap, while reading a menu file steps over gaps. Both writers also store empty strings
// in unused slots, so no older item stays behind them. Changes to the table reach the profile only
// when it is saved.
constexpr const char* OldSection = "UserMenu";
constexpr const char* FileSection = "Menu";
constexpr int ValueSize = 4096;

std::string Read(const std::string& section, const std::string& key, const std::string& file) {
    std::string value;
    ProfileReadString(section, key, "", value, ValueSize, file);
    return Trim(value);
}

// Sections count from 0 but default labels from 1, so MENU0 is shown as "Menu 1".
std::string Section(int menu) {
    return "MENU" + std::to_string(menu);
}
std::string ItemKey(int item) {
    return "ITEM" + std::to_string(item);
}
std::string CommandKey(int item) {
    return "CMND" + std::to_string(item);
}

}  // namespace

std::string DefaultMenuLabel(int menu) {
    return "Menu " + std::to_string(menu + 1);
}

// ITEM0 alone decides, so a section that holds just a Label still counts as free.
std::string FindFreeUserMenuSection(const std::string& profile) {
    for (int n = 0; n < UserMenuCount; ++n)
        if (Read(Section(n), ItemKey(0), profile).empty()) return Section(n);
    return "";
}

void MigrateOldUserMenu(const std::string& profile) {
    // The section is chosen once, before the loop, because it stops being free as soon as its
    // ITEM0 is written. With no free section the old keys stay untouched.
    const std::string section = FindFreeUserMenuSection(profile);
    if (section.empty()) return;
    // k counts the items written and i the old slots, which closes gaps: old ITEM0 and ITEM3
    // become ITEM0 and ITEM1.
    int k = 0;
    for (int i = 0; i < UserMenuItems; ++i) {
        const std::string caption = Read(OldSection, ItemKey(i), profile);
        if (!caption.empty()) {
            ProfileWriteString(section, ItemKey(k), caption, profile);
            ProfileWriteString(section, CommandKey(k), Read(OldSection, CommandKey(i), profile),
                               profile);
            ++k;
        }
        ProfileDeleteKey(OldSection, ItemKey(i), profile);
        ProfileDeleteKey(OldSection, CommandKey(i), profile);
    }
}

user_menu_table LoadUserMenuTable(const std::string& profile) {
    user_menu_table table;
    for (int n = 0; n < UserMenuCount; ++n) {
        const std::string label = Read(Section(n), "Label", profile);
        table.labels[n] = label.empty() ? DefaultMenuLabel(n) : label;
        for (int i = 0; i < UserMenuItems; ++i) {
            const std::string caption = Read(Section(n), ItemKey(i), profile);
            const std::string command = Read(Section(n), CommandKey(i), profile);
            // The slots from here on keep the empty strings they were constructed with.
            if (caption.empty() || command.empty()) break;
            table.captions[n][i] = caption;
            table.commands[n][i] = command;
        }
    }
    return table;
}

void SaveUserMenuTable(const user_menu_table& table, const std::string& profile) {
    for (int n = 0; n < UserMenuCount; ++n) {
        // A blank label writes nothing, so a Label already in the profile stays.
        if (!Trim(table.labels[n]).empty())
            ProfileWriteString(Section(n), "Label", table.labels[n], profile);
        for (int i = 0; i < UserMenuItems; ++i) {
            const std::string caption = Trim(table.captions[n][i]);
            const std::string command = Trim(table.commands[n][i]);
            // A half-filled item is stored as two empty strings, at its own index; items are not
            // moved up.
            const bool complete = !caption.empty() && !command.empty();
            ProfileWriteString(Section(n), ItemKey(i), complete ? caption : "", profile);
            ProfileWriteString(Section(n), CommandKey(i), complete ? command : "", profile);
        }
    }
}

void ClearUserMenuEntries(user_menu_table& table, int menu) {
    if (menu < 0 || menu >= UserMenuCount) return;
    table.captions[menu].fill("");
    table.commands[menu].fill("");
}

bool HasDuplicateMenuLabels(const user_menu_table& table) {
    for (int a = 0; a < UserMenuCount; ++a)
        for (int b = a + 1; b < UserMenuCount; ++b)
            if (UpperCase(Trim(table.labels[a])) == UpperCase(Trim(table.labels[b]))) return true;
    return false;
}

std::vector<std::string> TestCommands(const std::string& cell) {
    std::string text = Trim(cell);
    // Without this, "A;" would split into "A;" and a lone ";".
    if (!text.empty() && text.back() == ';') text.pop_back();
    std::vector<std::string> commands;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        // On the last piece end is npos, so the count is larger than the rest of the text and
        // substr stops at its end. An empty cell gives the single statement ";".
        commands.push_back(UpperCase(Trim(text.substr(start, end - start))) + ";");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return commands;
}

menu_items ReadMenuFile(const std::string& file) {
    menu_items items;
    for (int i = 0; i < UserMenuItems; ++i) {
        std::string caption = Read(FileSection, ItemKey(i), file);
        std::string command = Read(FileSection, CommandKey(i), file);
        if (!caption.empty() && !command.empty())
            items.emplace_back(std::move(caption), std::move(command));
    }
    return items;
}

void WriteMenuFile(const menu_items& items, const std::string& file) {
    int j = 0;
    for (const auto& [caption, command] : items) {
        if (j >= UserMenuItems) break;
        if (Trim(caption).empty() || Trim(command).empty()) continue;
        ProfileWriteString(FileSection, ItemKey(j), Trim(caption), file);
        ProfileWriteString(FileSection, CommandKey(j), Trim(command), file);
        ++j;
    }
    // ReadMenuFile does not stop at a gap, so items left from a longer menu in the same file would
    // come back if these slots were not emptied.
    for (; j < UserMenuItems; ++j) {
        ProfileWriteString(FileSection, ItemKey(j), "", file);
        ProfileWriteString(FileSection, CommandKey(j), "", file);
    }
}

}  // namespace quorin::frontend::dialogs
