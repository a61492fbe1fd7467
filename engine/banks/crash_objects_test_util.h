// Test-only: the objects the crash writer stores, object n by object n, so that the writer
// and the test that kills it agree on every name, version, label and body. Included by
// tests and the crash writer only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorin::crash {

// Names come in a scattered order, so that the index trees grow in every direction.
inline std::string ObjectName(std::uint32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "K%08X", static_cast<unsigned>(n * 2654435761u));
    return name;
}

// A new version every 50 objects, in a scattered order and wrapping after 1000, so that a
// later run also writes into versions that are already there.
inline std::string VersionName(std::uint32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "V%03u", static_cast<unsigned>((n / 50 * 7) % 1000));
    return name;
}

inline std::string Label(std::uint32_t n) {
    return "object " + std::to_string(n);
}

// From one to seven blocks long.
inline std::string Body(std::uint32_t n) {
    std::string body(1 + (n * 131u) % 1500u, ' ');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + (n + i) % 26);
    return body;
}

}  // namespace quorin::crash
