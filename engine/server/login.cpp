// Login and share-key checks of the engine server.
#include "server/login.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "server/server.h"

namespace quorin {

namespace {

constexpr const char* SecretFileName = "SQUOR32.KEY";
constexpr std::size_t MaxSecretLength = 256;

// Why the secret was not taken, for the console line; empty when it was.
std::string SecretProblem;

// A variable that is set but empty counts as unset. With only HOME=/home/u the result is
// /home/u/.config/Veltran/SQUOR32.KEY; an empty result means neither variable helps.
std::string SecretPath() {
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != 0) {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    return folder + "/Veltran/" + SecretFileName;
}

// The volatile pointer keeps the compiler from dropping writes that nothing reads later. Clearing
// comes last, because the loop needs the size.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

}  // namespace

void remote_login_type::Forget() {
    Wipe(password);
}

void LoadLoginSecret() {
    client_table_type& t = ClientTable;
    // The old secret goes first, so every early return below leaves remote logins refused, with
    // the reason in SecretProblem.
    Wipe(t.login_secret);
    t.secret_configured = false;
    const std::string path = SecretPath();
    if (path.empty()) {
        SecretProblem = "no configuration folder is known";
        return;
    }
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SecretProblem = "no login secret is configured in " + path;
        return;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read. Mask 077
    // covers all group and other bits: mode 0600 passes, 0640 does not.
    const bool owner_only = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    if (!owner_only) {
        ::close(fd);
        SecretProblem = path + " may be read or written by others than its owner";
        return;
    }
    // One byte more than the limit, so a line of 257 shows up as too long instead of being cut to
    // 256 and accepted.
    std::string secret(MaxSecretLength + 1, '\0');
    const ssize_t n = ::read(fd, secret.data(), secret.size());
    ::close(fd);
    secret.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t end = secret.find_first_of("\r\n");
    if (end != std::string::npos) secret.resize(end);
    if (secret.empty() || secret.size() > MaxSecretLength) {
        Wipe(secret);
        SecretProblem = "the login secret in " + path + " is empty or too long";
        return;
    }
    t.login_secret = std::move(secret);
    t.secret_configured = true;
    SecretProblem.clear();
}

std::uint8_t CheckRemoteLogin(const remote_login_type& login) {
    const client_table_type& t = ClientTable;
    // Needed because an unset secret is an empty string, which an empty password would match.
    if (!t.secret_configured) return LoginRefused;
    return KeysMatch(login.password, t.login_secret) ? 0 : LoginRefused;
}

std::string NoSecretLine() {
    return "Remote logins are refused: " + SecretProblem;
}

std::string RefusedLoginLine() {
    return ClientTable.secret_configured ? "Remote login refused: wrong password" : NoSecretLine();
}

std::string NewShareKey() {
    unsigned char bits[16];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues from
    // the bytes already filled.
    while (got < sizeof bits) {
        const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bits) {
        // High half first: byte 0xA7 becomes "a7".
        key.push_back(digits[b >> 4]);
        key.push_back(digits[b & 15]);
    }
    return key;
}

bool KeysMatch(std::string_view given, std::string_view expected) {
    // Every byte of the expected key is looked at whatever the given text holds.
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A given text that is too short is read as zeros past its end. The length mismatch has
        // already set difference to 1, and OR never clears a bit, so "abc" cannot match "abcd".
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

}  // namespace quorin
