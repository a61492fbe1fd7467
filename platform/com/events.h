// Events of automation objects: a source keeps its connected sinks and calls a member of each
// by name. A sink without that member is skipped; a failing sink stops no other.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"

namespace quorin::com {

class EventSource {
  public:
    // Connects a sink; the cookie (non-zero) disconnects it.
    std::int32_t Advise(DispatchPtr sink);
    bool Unadvise(std::int32_t cookie);
    std::size_t sink_count() const;

    // Calls `name` on each sink in the order they connected, each with its own copy of the
    // arguments. The result is the first failure, or success.
    CallResult Fire(std::string_view name, const std::vector<Variant>& args = {});

  private:
    mutable std::mutex lock_;
    std::map<std::int32_t, DispatchPtr> sinks_;
    std::int32_t next_ = 1;
};

}  // namespace quorin::com
