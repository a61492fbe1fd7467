// The checks on who may reach an engine over the network: the login of an engine that listens
// for one (-d) and the key with which a second client attaches to a shared session. Secrets
// are compared in constant time and never written anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

// What a remote login sends. Forget wipes the password.
struct remote_login_type {
    std::string user;
    std::string password;
    std::string folder;
    std::string spool;
    std::string program;
    void Forget();
};

// The answer byte a refused login gets: the client shows it as a wrong password.
inline constexpr std::uint8_t LoginRefused = 2;

// Reads the login secret into the client table: the first line of the file SQUOR32.KEY in the
// user's Veltran configuration folder, taken only when the file is the user's own and nobody
// else may read or write it.
void LoadLoginSecret();
// 0 when the password equals the configured secret, else LoginRefused (always without one).
std::uint8_t CheckRemoteLogin(const remote_login_type& login);
// The console lines that say why logins are refused.
std::string NoSecretLine();
std::string RefusedLoginLine();

// A fresh share key: 128 random bits as 32 hexadecimal digits.
std::string NewShareKey();
// Equal texts, in a time that does not depend on where they differ.
bool KeysMatch(std::string_view given, std::string_view expected);

}  // namespace quorin
