// The user's own menus: up to 15 menus of up to 20 items, each item a caption and the command
// text it sends. The table lives in the profile as [MENUn] Label, ITEMi and CMNDi; the older
// layout kept one menu in [UserMenu]. One menu travels alone in a menu file (.qmf): section
// "Menu" with ITEMi and CMNDi, complete items first, the keys behind them empty.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quorin::frontend::dialogs {

inline constexpr int UserMenuCount = 15;
inline constexpr int UserMenuItems = 20;

struct user_menu_table {
    std::array<std::string, UserMenuCount> labels;
    std::array<std::array<std::string, UserMenuItems>, UserMenuCount> captions;
    std::array<std::array<std::string, UserMenuItems>, UserMenuCount> commands;
};

// "Menu " + (n + 1).
std::string DefaultMenuLabel(int menu);
// The first "MENUn" whose ITEM0 is empty; "" when all are used.
std::string FindFreeUserMenuSection(const std::string& profile);
// Moves the older [UserMenu] items into a free section, complete ones in order.
void MigrateOldUserMenu(const std::string& profile);
// A menu ends at its first incomplete item.
user_menu_table LoadUserMenuTable(const std::string& profile);
void SaveUserMenuTable(const user_menu_table& table, const std::string& profile);
void ClearUserMenuEntries(user_menu_table& table, int menu);
// True when two labels are equal (trimmed, without regard to case).
bool HasDuplicateMenuLabels(const user_menu_table& table);
// The statements a Test of a command cell sends: one trailing ";" dropped, split at ";", each
// trimmed, in capitals and ended by ";" (the cell is trimmed first).
std::vector<std::string> TestCommands(const std::string& cell);

// The complete items (caption and command both not blank), trimmed, in order.
using menu_items = std::vector<std::pair<std::string, std::string>>;
menu_items ReadMenuFile(const std::string& file);
void WriteMenuFile(const menu_items& items, const std::string& file);

}  // namespace quorin::frontend::dialogs
