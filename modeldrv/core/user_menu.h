// The user menu: the entries of section UserMenu of a settings file (the open system's, else
// the driver's), as the main window loads them and as the designer edits and stores them. The
// designer always stores all 30 keys, filled entries first without gaps, so that the main
// window's k-th item runs CMND k-1.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

// The captions of the main window's User menu, in key order, empty keys skipped.
std::vector<std::string> LoadUserMenuItems(const std::string& settings_file);
// The command of the main window's k-th item (from 1): CMND k-1, trimmed.
std::string UserMenuCommand(const std::string& settings_file, int k);

class UserMenuDesign {
  public:
    void Load(const std::string& settings_file);
    std::string& item(int n) { return items_[static_cast<std::size_t>(n)]; }
    std::string& command(int n) { return commands_[static_cast<std::size_t>(n)]; }
    int current = 0;

    // False, with the warning shown, when the last entry is in use.
    bool Insert(DriverPresenter& presenter, const std::string& title);
    void Delete();
    void MoveUp();
    void MoveDown();

    struct check_type {
        bool ok = true;
        int entry = -1;
        bool command_missing = false;
        std::string message;
    };
    // The first incomplete entry, after normalising every text.
    check_type Check();
    // Writes the filled entries from ITEM0/CMND0 on and the rest empty.
    void Save(const std::string& settings_file) const;

  private:
    std::array<std::string, UserMenuEntries> items_;
    std::array<std::string, UserMenuEntries> commands_;
};

// The Test button: refuses an empty text and any text holding "stop"; else runs it and
// reports the engine's error or success. The normalised text is handed back.
std::string TestUserMenuCommand(const std::string& text, DriverEngine& engine,
                                DriverPresenter& presenter, const std::string& title);

}  // namespace quorin::modeldrv
