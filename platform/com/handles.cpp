// The process's handle table.
#include "platform/com/handles.h"

#include <map>
#include <mutex>

namespace quorin::com {

namespace {

struct Entry {
    void* pointer;
    std::type_index type;
};

struct HandleState {
    std::mutex lock;
    std::map<std::int32_t, Entry> entries;
    std::int32_t next = 1;
};

HandleState& State() {
    static HandleState state;
    return state;
}

}  // namespace

// Looking for an existing entry first means that the same pointer and type give the same token
// while it is live: the first call gives 1 and a repeat gives 1 again, while another type at that
// address gets a token of its own.
std::int32_t HandleOf(void* pointer, std::type_index type) {
    if (!pointer) return 0;
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    for (const auto& [token, entry] : s.entries)
        if (entry.pointer == pointer && entry.type == type) return token;
    // Once the counter runs out there are no new tokens rather than reused ones.
    if (s.next == INT32_MAX) return 0;
    const std::int32_t token = s.next++;
    s.entries.emplace(token, Entry{pointer, type});
    return token;
}

void* ResolveHandle(std::int32_t token, std::type_index type) {
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    // The stored type has to match too, because the template casts the void pointer back to the
    // caller's type without a check.
    const auto it = s.entries.find(token);
    return it != s.entries.end() && it->second.type == type ? it->second.pointer : nullptr;
}

bool ReleaseHandle(std::int32_t token) {
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    return s.entries.erase(token) > 0;
}

}  // namespace quorin::com
