// The stored logins of database banks: section [ExternalBanks] of the profile, keys ITEM1 to
// ITEM50, each value six fields joined by "~" (description, server, user, password, driver,
// database) with the password scrambled; a key whose value is empty is free. Also the OPEN
// command that opens a database bank through one of them. Plain functions over the profile;
// the windows that use them live beside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::ui {
class ListBox;
}

namespace quorin::frontend::dialogs {

inline constexpr const char* LoginSection = "ExternalBanks";
inline constexpr int MaxLogins = 50;
inline constexpr char LoginFieldSeparator = '~';
// The separator of the login text the database driver takes apart.
inline constexpr char LoginTextSeparator = '\\';

// The password as the profile keeps it: the link files' scrambling, then every "~", "\" and
// "^" of it written as "^" and a letter, so the stored form holds neither separator. An empty
// password is stored empty. Unscrambling a value that is no scrambled form gives it back.
std::string ScrambleLoginPassword(std::string_view plain);
std::string UnscrambleLoginPassword(std::string_view stored);

// One stored login, its password plain.
struct LoginSpec {
    std::string description;
    std::string server;
    std::string user;
    std::string password;
    std::string driver;
    std::string database;
};

// The profile value of a login: the fields joined by "~", the password scrambled.
std::string LoginValue(const LoginSpec& login);
// A profile value taken apart: the value and every field trimmed (the password after
// unscrambling is kept as it is). False for an empty value.
bool ParseLoginValue(const std::string& value, LoginSpec& login);

// What a Save of a login refuses before it writes: "~" in any field, "\" in a field of the
// login text (server, user, password, database). The offending field's number (0 description, 1 to
// 5 the login boxes in order) and its box text; -1 when every field may be stored.
int RefusedLoginField(const LoginSpec& login);
// The box of a refused field.
std::string RefusedLoginText(int field);

// ---- the profile ([ExternalBanks] of `file`)

std::string LoginKey(int slot);
std::string ReadLoginValue(const std::string& key, const std::string& file);
bool WriteLoginValue(const std::string& key, const std::string& value, const std::string& file);
// The trimmed descriptions of the non-empty values, ITEM1 to ITEM50 in order.
std::vector<std::string> LoginDescriptions(const std::string& file);
// The list is cleared and gets the descriptions.
void FillLoginList(ui::ListBox& list, const std::string& file);
// The first key whose description equals the trimmed one without regard to case; "" for none.
std::string FindLoginKey(const std::string& description, const std::string& file);
struct LoginSlot {
    bool exists = false;
    // The number of the first key with an empty value; 0 when all are used.
    int free = 0;
};
LoginSlot FindLoginSlot(const std::string& description, const std::string& file);

// ---- opening

// The OPEN command of a database bank through a login: the options written out, the login
// text between quotes by the engine's reading rule, the database as the bank to open.
std::string ExternalOpenCommand(const LoginSpec& login, bool auto_search);

}  // namespace quorin::frontend::dialogs
