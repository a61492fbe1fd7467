// The scrambler of stored passwords: a substitution of letters and digits keyed by the user
// name, wrapped in "[" and "]". Every component that keeps a web or proxy password in a
// settings file or a worksheet marker goes through these three routines, so that a value
// stored by one is read by the others. Scrambling hides a password from a glance, nothing
// more; the files that hold one are readable by their owner only.
#pragma once

#include <string>
#include <string_view>

namespace lite {

// The two orders of the 62 letters and digits. They are part of the stored form: changing
// either makes every stored password unreadable.
inline constexpr std::string_view PlainAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view CipherAlphabet =
    "q7GmZ2xKc9TfRb4LwYe1NhUa0VjS6pDi5EoXs3MgIuC8kQnFlOzArWtHvPydBJ";

// The alphabet rotated, for each character of user in turn, so that its upper-case and then
// its lower-case form stand first. Characters not in the alphabet change nothing.
std::string BuildKeyAlphabet(std::string_view alphabet, std::string_view user);

// The stored form of password: "" for an empty one, else "[" scrambled "]". Characters
// outside the 62 pass through unchanged.
std::string ProtectPassword(std::string_view password, std::string_view user);

// The password of a stored form; a text not wrapped in "[" and "]" comes back unchanged, so
// a password typed plainly into a settings file is used as it stands.
std::string UnprotectPassword(std::string_view stored, std::string_view user);

}  // namespace lite
