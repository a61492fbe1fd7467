// [ExternalBanks] of the profile, its scrambled passwords, and the database bank's OPEN.
#include "frontend/dialogs/banks/login_store.h"

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "portlib/web_internet.h"

namespace quorin::frontend::dialogs {
namespace {

// Room for a stored value: six fields of up to 99 characters, the password's escapes doubling.
constexpr int LoginValueRoom = 2048;
constexpr char Escape = '^';

// The scrambled form's characters the profile value must not hold, and their letters.
struct escaped_char {
    char plain;
    char letter;
};
// "^" stands for itself, so it is stored doubled. A scrambled text "a~b^" becomes "a^tb^^", and
// reading undoes it without ambiguity. No letter may be "~" or "\", or the stored form would hold
// a separator again.
constexpr escaped_char Escaped[] = {{'~', 't'}, {'\\', 'b'}, {Escape, Escape}};

// Returns at least one field, even for an empty value, so callers may use front() unchecked. Empty
// fields are kept in place: "a~~b" gives "a", "" and "b".
std::vector<std::string> Fields(const std::string& value) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = value.find(LoginFieldSeparator, start);
        fields.push_back(value.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

bool SameDescription(const std::string& a, const std::string& b) {
    return UpperCase(Trim(a)) == UpperCase(Trim(b));
}

}  // namespace

std::string ScrambleLoginPassword(std::string_view plain) {
    if (plain.empty()) return "";
    std::string stored;
    for (const char c : webScramblePassword(plain)) {
        bool escaped = false;
        for (const escaped_char& e : Escaped) {
            if (c != e.plain) continue;
            stored += Escape;
            stored += e.letter;
            escaped = true;
            break;
        }
        if (!escaped) stored += c;
    }
    return stored;
}

std::string UnscrambleLoginPassword(std::string_view stored) {
    std::string scrambled;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        char c = stored[i];
        // Pairs are taken from left to right and the letter is skipped, so "^^t" gives "^t" and
        // not "^~". A "^" at the end or before an unknown letter is kept as an ordinary character.
        if (c == Escape && i + 1 < stored.size()) {
            for (const escaped_char& e : Escaped) {
                if (stored[i + 1] != e.letter) continue;
                c = e.plain;
                ++i;
                break;
            }
        }
        scrambled += c;
    }
    return webUnscramblePassword(scrambled);
}

// Joins without checking: a "~" in a plain field would shift all fields after it, so
// RefusedLoginField has to pass first. The order must stay that of ParseLoginValue.
std::string LoginValue(const LoginSpec& login) {
    const std::string s(1, LoginFieldSeparator);
    return login.description + s + login.server + s + login.user + s +
           ScrambleLoginPassword(login.password) + s + login.driver + s + login.database;
}

bool ParseLoginValue(const std::string& value, LoginSpec& login) {
    const std::string trimmed = Trim(value);
    if (trimmed.empty()) return false;
    std::vector<std::string> fields = Fields(trimmed);
    // Makes the six indexes below valid for a value of any shape. "A~B" gives description "A",
    // server "B" and four empty fields; fields past the sixth are dropped.
    fields.resize(6);
    login.description = Trim(fields[0]);
    login.server = Trim(fields[1]);
    login.user = Trim(fields[2]);
    login.password = UnscrambleLoginPassword(Trim(fields[3]));
    login.driver = Trim(fields[4]);
    login.database = Trim(fields[5]);
    return true;
}

// The first offending field in storage order wins. "a\b" as the server returns 1, while the same
// text as the driver passes.
int RefusedLoginField(const LoginSpec& login) {
    const std::string* fields[] = {&login.description, &login.server, &login.user,
                                   &login.password,    &login.driver, &login.database};
    for (int i = 0; i < 6; ++i) {
        const std::string& text = *fields[i];
        if (text.find(LoginFieldSeparator) != std::string::npos) return i;
        // The description and the driver are not parts of the login text; a driver may be
        // named by a path with "\".
        const bool in_login_text = i != 0 && i != 4;
        if (in_login_text && text.find(LoginTextSeparator) != std::string::npos) return i;
    }
    return -1;
}

std::string RefusedLoginText(int field) {
    static constexpr const char* names[] = {"Description", "Server", "User",
                                            "Password",    "Driver", "Database"};
    // Covers -1 as well, the answer of RefusedLoginField when nothing is refused.
    if (field < 0 || field > 5) return "";
    if (field == 0 || field == 4) return std::string("The ") + names[field] + " cannot hold \"~\".";
    return std::string("The ") + names[field] + " cannot hold \"~\" or \"\\\".";
}

// Slots count from 1, which leaves 0 free to mean "no slot" in LoginSlot.
std::string LoginKey(int slot) {
    return "ITEM" + std::to_string(slot);
}

std::string ReadLoginValue(const std::string& key, const std::string& file) {
    std::string value;
    ProfileReadString(LoginSection, key, "", value, LoginValueRoom, file);
    return value;
}

bool WriteLoginValue(const std::string& key, const std::string& value, const std::string& file) {
    return ProfileWriteString(LoginSection, key, value, file);
}

std::vector<std::string> LoginDescriptions(const std::string& file) {
    std::vector<std::string> descriptions;
    for (int slot = 1; slot <= MaxLogins; ++slot) {
        const std::string value = ReadLoginValue(LoginKey(slot), file);
        if (!Trim(value).empty()) descriptions.push_back(Trim(Fields(value).front()));
    }
    return descriptions;
}

void FillLoginList(ui::ListBox& list, const std::string& file) {
    list.Clear();
    for (const std::string& description : LoginDescriptions(file))
        list.AddItem(description);
}

std::string FindLoginKey(const std::string& description, const std::string& file) {
    for (int slot = 1; slot <= MaxLogins; ++slot) {
        const std::string value = ReadLoginValue(LoginKey(slot), file);
        // The blank test comes first because a free slot yields an empty description, which would
        // otherwise match a search for an empty one.
        if (!Trim(value).empty() && SameDescription(Fields(value).front(), description))
            return LoginKey(slot);
    }
    return "";
}

// All slots are read without stopping early, since the match may lie behind the first gap. With
// ITEM2 empty and the match in ITEM7, the result is free 2 and exists true, so callers must look
// at "exists" before using "free".
LoginSlot FindLoginSlot(const std::string& description, const std::string& file) {
    LoginSlot slot;
    for (int n = 1; n <= MaxLogins; ++n) {
        const std::string value = ReadLoginValue(LoginKey(n), file);
        if (Trim(value).empty()) {
            if (slot.free == 0) slot.free = n;
        } else if (SameDescription(Fields(value).front(), description)) {
            slot.exists = true;
        }
    }
    return slot;
}

std::string ExternalOpenCommand(const LoginSpec& login, bool auto_search) {
    const std::string s(1, LoginTextSeparator);
    // The parts are told apart by position alone. An empty password still keeps its place, as in
    // "S\U\\D", and a "\" inside a part would shift the rest, which is why RefusedLoginField
    // refuses it. The driver travels in its own option.
    const std::string text =
        login.server + s + login.user + s + login.password + s + login.database;
    return std::string("OPEN <") + (auto_search ? "AUTO=YES " : "AUTO=NO ") +
           "PRIMARY=NO PROTECT=NO MULTIPLE=NO PATH='' EXTERNAL=YES LOGIN=" + QuoteUserText(text) +
           " DRIVER=" + login.driver + "> " + login.database + ";";
}

}  // namespace quorin::frontend::dialogs
