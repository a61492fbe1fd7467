// Test-only: the shortened time limits of the wire_engine test program, which the wire tests
// wait on.
#pragma once

#include <cstdint>

namespace quorin::fixture {

inline constexpr std::int32_t WireMessageLimit = 1000;
inline constexpr std::int32_t WireSignalConnectLimit = 8000;
inline constexpr std::int32_t WireLoginPause = 200;
inline constexpr std::int32_t WireLoginPauseCap = 800;

}  // namespace quorin::fixture
