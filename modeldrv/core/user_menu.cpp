// The user menu's entries.
#include "modeldrv/core/user_menu.h"

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

using frontend::NormalizeCommand;
using frontend::Trim;

namespace {

// Loads, edits, checks and stores the user menu, kept as numbered ITEM and CMND pairs in one
// section of a settings file. The designer works on arrays in memory: Load fills them, the editing
// methods shift or swap captions and commands together around the current entry, and Save writes
// them back. Check should pass before Save, because it normalises the texts and finds half-filled
// entries, which Save would write as they are. The test routine works apart from the arrays and
// runs a single command text.
constexpr const char* Section = "UserMenu";

std::string Read(const std::string& file, const std::string& key) {
    int not_found = 0;
    // The default is an empty string, so an absent key and an empty one look the same to callers.
    return Trim(frontend::IniReadString(file, Section, key, "", not_found));
}

std::string Key(const char* kind, int n) {
    return kind + std::to_string(n);
}

}  // namespace

std::vector<std::string> LoadUserMenuItems(const std::string& settings_file) {
    std::vector<std::string> items;
    for (int i = 0; i < UserMenuEntries; ++i) {
        const std::string caption = Read(settings_file, Key("ITEM", i));
        // Skipping empty captions closes gaps in the list but not in the keys, so a position
        // matches its CMND key only while the stored entries have no gaps.
        if (!caption.empty()) items.push_back(caption);
    }
    return items;
}

std::string UserMenuCommand(const std::string& settings_file, int k) {
    // Menu positions count from 1 and keys from 0: item 2 reads CMND1, and 0 or 16 gives no
    // command.
    if (k < 1 || k > UserMenuEntries) return "";
    return Read(settings_file, Key("CMND", k - 1));
}

void UserMenuDesign::Load(const std::string& settings_file) {
    for (int n = 0; n < UserMenuEntries; ++n) {
        item(n) = Read(settings_file, Key("ITEM", n));
        command(n) = Read(settings_file, Key("CMND", n));
    }
    current = 0;
}

bool UserMenuDesign::Insert(DriverPresenter& presenter, const std::string& title) {
    const int last = UserMenuEntries - 1;
    // The shift below overwrites the last entry, so a caption or a command alone there is enough
    // to refuse.
    if (!item(last).empty() || !command(last).empty()) {
        presenter.ShowWarning("Maximum number of Menu Items is 15.", title);
        return false;
    }
    // Runs from the end down so that each entry is copied before it is overwritten; with current
    // 1, entry 2 moves to 3 and then 1 to 2.
    for (int n = last; n > current; --n) {
        item(n) = item(n - 1);
        command(n) = command(n - 1);
    }
    item(current).clear();
    command(current).clear();
    return true;
}

void UserMenuDesign::Delete() {
    const int last = UserMenuEntries - 1;
    // Closes the gap upwards and leaves current in place, so it now points at the entry that
    // followed the deleted one.
    for (int n = current; n < last; ++n) {
        item(n) = item(n + 1);
        command(n) = command(n + 1);
    }
    item(last).clear();
    command(last).clear();
}

void UserMenuDesign::MoveUp() {
    if (current <= 0) return;
    std::swap(item(current), item(current - 1));
    std::swap(command(current), command(current - 1));
    // The selection follows the moved entry, so repeated calls keep carrying the same one.
    --current;
}

void UserMenuDesign::MoveDown() {
    if (current >= UserMenuEntries - 1) return;
    std::swap(item(current), item(current + 1));
    std::swap(command(current), command(current + 1));
    ++current;
}

UserMenuDesign::check_type UserMenuDesign::Check() {
    check_type check;
    for (int n = 0; n < UserMenuEntries; ++n) {
        // The normalised text is stored back for Save to write. The loop stops at the first
        // incomplete entry, so later ones stay as typed until a check passes.
        item(n) = NormalizeCommand(item(n));
        command(n) = NormalizeCommand(command(n));
        // A pair with both texts empty is an unused slot, not an error.
        if (item(n).empty() && command(n).empty()) continue;
        if (item(n).empty()) {
            check = {false, n, false, "Please enter Text for this Menu Item."};
            return check;
        }
        if (command(n).empty()) {
            check = {false, n, true, "Please enter Command(s) for Menu Item " + item(n) + "."};
            return check;
        }
    }
    return check;
}

void UserMenuDesign::Save(const std::string& settings_file) const {
    int written = 0;
    for (int n = 0; n < UserMenuEntries; ++n) {
        const std::string& text = items_[static_cast<std::size_t>(n)];
        const std::string& cmnd = commands_[static_cast<std::size_t>(n)];
        // Only wholly empty pairs are passed over, and written advances apart from n: entries 0
        // and 2 are stored as ITEM0 and ITEM1.
        if (text.empty() && cmnd.empty()) continue;
        frontend::IniWriteString(settings_file, Section, Key("ITEM", written), text);
        frontend::IniWriteString(settings_file, Section, Key("CMND", written), cmnd);
        ++written;
    }
    // Clears the remaining keys, or entries of an earlier, longer menu would show up again on the
    // next load.
    for (int n = written; n < UserMenuEntries; ++n) {
        frontend::IniWriteString(settings_file, Section, Key("ITEM", n), "");
        frontend::IniWriteString(settings_file, Section, Key("CMND", n), "");
    }
}

std::string TestUserMenuCommand(const std::string& text, DriverEngine& engine,
                                DriverPresenter& presenter, const std::string& title) {
    const std::string command = NormalizeCommand(text);
    if (command.empty()) {
        presenter.ShowInfo("No Command(s) to Test.", title);
        return command;
    }
    // The search takes STOP anywhere in the text, in either case, so "PRINT NONSTOPPING;" is
    // refused as well.
    if (frontend::UpperCase(command).find("STOP") != std::string::npos) {
        presenter.ShowInfo("Cannot Test the \"Stop\" command.", title);
        return command;
    }
    // No history line; the command is echoed to the output box, its output is not returned.
    const exchange_outcome_type outcome = engine.ExecuteShared(command, 14);
    if (outcome.Failed()) {
        std::string error = frontend::CleanErrorText(outcome.output);
        // Drops leading blanks; when the text holds nothing else, the whole of it is erased.
        error.erase(0, error.find_first_not_of(' ') == std::string::npos
                           ? error.size()
                           : error.find_first_not_of(' '));
        presenter.Beep();
        presenter.ShowWarning("Error in Command(s).\r\n\r\n" + error, title);
    } else {
        presenter.ShowInfo("Command(s) Executed without error.", title);
    }
    return command;
}

}  // namespace quorin::modeldrv
