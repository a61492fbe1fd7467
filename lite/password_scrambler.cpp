/*
 * Replaces each letter and digit of a password by the character at the same position in a key made
 * from the user name. Both directions build that key alike, so a text reads back only under a user
 * name that gives the same rotation.
 */
#include "lite/password_scrambler.h"

namespace lite {
namespace {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Brings c to the front of key by rotating it; nothing when c is absent or already first.
void RotateToFront(std::string& key, char c) {
    const std::size_t p = key.find(c);
    if (p == std::string::npos || p == 0) return;
    key = key.substr(p) + key.substr(0, p);
}

}  // namespace

std::string BuildKeyAlphabet(std::string_view alphabet, std::string_view user) {
    std::string key(alphabet);
    for (const char c : user) {
        // Each rotation keeps the cyclic order, so the last character found in the alphabet alone
        // decides the key.
        RotateToFront(key, AsciiUpper(c));
        RotateToFront(key, AsciiLower(c));
    }
    return key;
}

std::string ProtectPassword(std::string_view password, std::string_view user) {
    if (password.empty()) return {};
    const std::string key = BuildKeyAlphabet(CipherAlphabet, user);
    std::string out = "[";
    for (const char c : password) {
        const std::size_t p = PlainAlphabet.find(c);
        // For user "9" the key starts "9T", so "AB" is stored as "[9T]".
        out += p == std::string_view::npos ? c : key[p];
    }
    out += ']';
    return out;
}

std::string UnprotectPassword(std::string_view stored, std::string_view user) {
    // The size test comes first because front() and back() need a non-empty view.
    if (stored.size() < 2 || stored.front() != '[' || stored.back() != ']') {
        return std::string(stored);
    }
    const std::string key = BuildKeyAlphabet(CipherAlphabet, user);
    std::string out;
    for (const char c : stored.substr(1, stored.size() - 2)) {
        const std::size_t p = key.find(c);
        out += p == std::string::npos ? c : PlainAlphabet[p];
    }
    return out;
}

}  // namespace lite
