// Event sources: sinks are copied before the calls, so that a sink may disconnect itself or
// another from its handler.
#include "platform/com/events.h"

namespace quorin::com {

std::int32_t EventSource::Advise(DispatchPtr sink) {
    std::lock_guard guard(lock_);
    const std::int32_t cookie = next_++;
    sinks_[cookie] = std::move(sink);
    return cookie;
}

bool EventSource::Unadvise(std::int32_t cookie) {
    std::lock_guard guard(lock_);
    return sinks_.erase(cookie) > 0;
}

std::size_t EventSource::sink_count() const {
    std::lock_guard guard(lock_);
    return sinks_.size();
}

CallResult EventSource::Fire(std::string_view name, const std::vector<Variant>& args) {
    std::vector<DispatchPtr> sinks;
    {
        std::lock_guard guard(lock_);
        for (const auto& [cookie, sink] : sinks_)
            sinks.push_back(sink);
    }
    CallResult first;
    for (const DispatchPtr& sink : sinks) {
        DispId id = 0;
        if (!sink || !sink->IdOfName(name, id)) continue;
        std::vector<Variant> copy = args;
        CallResult r = sink->Invoke(id, Method, copy);
        if (!r.ok() && first.ok()) first = std::move(r);
    }
    return first;
}

}  // namespace quorin::com
