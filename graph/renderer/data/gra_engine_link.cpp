// The link's client calls, each wrapped in a blocking period, and the fetch exchange's states:
// 0 made, 1 begun, 2 a result header read, 3 requests answered or a series read, 4 ended.
#include "graph/renderer/data/gra_engine_link.h"

#include <cstring>
#include <new>

#include "client/wait_box.h"

namespace quorin::graph {

namespace {

// The link refuses a text that one request cannot carry whole.
constexpr std::uint32_t kLinkRefusedText = 128;

template <typename Call>
auto Blocking(Call call) {
    SrvBeginBlocking(nullptr);
    auto result = call();
    SrvEndBlocking();
    return result;
}

std::int32_t CallStatus(std::uint32_t result) {
    return kLinkCallFailed + static_cast<std::int16_t>(static_cast<std::uint16_t>(result));
}

}  // namespace

GraDateOrPeriod PeriodFromEngine(const SrvPeriodGroup& g) {
    // The engine's calendar-date periods carry the month from 0.
    if (g.type == 8) return GraDateOrPeriod::FromYmd(g.year, g.sub_period + 1, g.day);
    int kind = g.type;
    if (kind == 5)
        kind = 6;
    else if (kind == 6)
        kind = 5;
    else if (kind < 0 || kind > 4)
        kind = 7;
    return GraDateOrPeriod::FromPeriod(GraYearPeriod::Make(kind, g.year, g.sub_period));
}

SrvPeriodGroup PeriodToEngine(const GraDateOrPeriod& v) {
    SrvPeriodGroup g;
    if (v.tag == 0) {
        g.type = 8;
        g.year = static_cast<std::int16_t>(v.date.Year);
        g.sub_period = static_cast<std::int16_t>(v.date.Month - 1);
        g.day = static_cast<std::int16_t>(v.date.Day);
        return g;
    }
    int kind = v.period.kindIndex;
    if (kind == 6)
        kind = 5;
    else if (kind == 5)
        kind = 6;
    else if (kind < 0 || kind > 4)
        kind = 7;
    g.type = static_cast<std::int16_t>(kind);
    g.year = static_cast<std::int16_t>(v.period.year);
    g.sub_period = static_cast<std::int16_t>(v.period.index);
    return g;
}

bool GraEngineLink::Ready() {
    if (Status == 0 && Open == 0) Status = kLinkNoSession;
    return Status == 0 && Open == 1;
}

bool GraEngineLink::Query() {
    if (FrequencyKnown && PeriodKnown) return true;
    if (!Ready()) return false;
    std::int32_t code = 0, first_code = 0, last_code = 0;
    SrvPeriodGroup first, last;
    const SrvResultCode result = Blocking(
        [&] { return SrvQueryFreqPeriod(&Handle, &code, &first, &first_code, &last, &last_code); });
    if (result != 0) {
        Status = CallStatus(result);
        return false;
    }
    Frequency = GraFrequency::FromCode(code);
    Start = PeriodFromEngine(first);
    End = PeriodFromEngine(last);
    FrequencyKnown = PeriodKnown = 1;
    return true;
}

bool GraEngineLink::GetFrequency(GraFrequency* frequency) {
    if (!FrequencyKnown && !Query()) return false;
    *frequency = Frequency;
    return true;
}

bool GraEngineLink::GetPeriod(GraDateOrPeriod* start, GraDateOrPeriod* end) {
    if (!PeriodKnown && !Query()) return false;
    *start = Start;
    *end = End;
    return true;
}

void GraEngineLink::SetFrequencyPeriod(int flags, const GraFrequency& frequency,
                                       const GraDateOrPeriod& start, const GraDateOrPeriod& end) {
    if (!Ready()) return;
    const SrvPeriodGroup first = (flags & 2) != 0 ? PeriodToEngine(start) : SrvPeriodGroup{};
    const SrvPeriodGroup last = (flags & 2) != 0 ? PeriodToEngine(end) : SrvPeriodGroup{};
    std::int32_t first_code = 0, last_code = 0;
    const std::int32_t code = (flags & 1) != 0 ? frequency.code : 0;
    const SrvResultCode result = Blocking([&] {
        return SrvSetFreqPeriod(&Handle, static_cast<std::int16_t>(flags), code, &first,
                                &first_code, &last, &last_code);
    });
    if (result != 0) {
        Status = CallStatus(result);
        return;
    }
    if ((flags & 1) != 0) {
        Frequency = frequency;
        FrequencyKnown = 1;
    }
    if ((flags & 2) != 0) {
        Start = start;
        End = end;
        PeriodKnown = 1;
    }
}

std::unique_ptr<GraSeriesFetch> GraEngineLink::BeginFetch() {
    return std::unique_ptr<GraSeriesFetch>(new (std::nothrow) GraSeriesFetch(*this));
}

void GraSeriesFetch::Fail(std::uint32_t result, std::int16_t engine_status) {
    Status = result != 0 ? CallStatus(result) : engine_status != 0 ? kLinkEngineStatus : 0;
    // A failed client call has already reset or aborted the channel: the exchange is over
    // on the wire, and a close would wait for a reply that never comes.
    if (result != 0) call_failed_ = true;
}

void GraSeriesFetch::Begin() {
    if (Status != 0 || state_ != 0) return;
    std::int16_t engine = 0;
    const std::uint32_t result = Blocking([&] { return SrvGetBegin(&Handle, &engine); });
    Fail(result, engine);
    if (Status == 0) state_ = 1;
}

bool GraSeriesFetch::AddRequest(std::int16_t id, const char* name, const char* expression,
                                const char* kind) {
    Begin();
    if (Status != 0) return true;
    std::int16_t engine = 0;
    const std::uint32_t result =
        Blocking([&] { return SrvGetCompute(&Handle, id, name, expression, kind, &engine); });
    if (result == kLinkRefusedText) return false;
    Fail(result, engine);
    return true;
}

void GraSeriesFetch::Send() {
    Begin();
    if (Status != 0) return;
    std::int16_t engine = 0;
    const std::uint32_t result = Blocking([&] {
        return SrvGetSatisfy(&Handle, sizeof result_name_, kSeriesCapacity, 32767, &engine);
    });
    Fail(result, engine);
    if (Status != 0) {
        End();
        return;
    }
    state_ = 3;
    ReadHeader();
}

void GraSeriesFetch::ReadHeader() {
    if (Status != 0) return;
    std::int16_t type = 0, kind = 2, item = 0;
    char name[sizeof result_name_] = {};
    const std::uint32_t result =
        Blocking([&] { return SrvGetResult(&Handle, &type, &kind, name, &item); });
    if (result != 0 || item > 0) {
        Fail(result, item);
        End();
        return;
    }
    if (item < 0) {
        End();
        return;
    }
    result_type_ = type;
    result_kind_ = kind == 4 ? 7 : kind == 12 ? 8 : 6;
    std::memcpy(result_name_, name, sizeof name);
    result_name_[sizeof result_name_ - 1] = '\0';
    state_ = 2;
}

bool GraSeriesFetch::ReadSeries(GraSeriesValues* holder) {
    if (Status != 0 || state_ != 2) return false;
    // The values are read in place: into the holder's own room, or into the scratch holder
    // for a result no requirement has.
    GraSeriesValues& target = holder != nullptr ? *holder : scratch_;
    double* room = nullptr;
    try {
        room = target.Prepare(kSeriesCapacity);
    } catch (const std::bad_alloc&) {
        target.Clear();
        Status = kLinkNoMemory;
        return false;
    }
    std::int32_t frequency = 0, first = 0, last = 0, n = 0;
    std::int16_t engine = 0;
    const std::uint32_t result = Blocking(
        [&] { return SrvGetSeries(&Handle, &frequency, &first, &last, &n, room, &engine); });
    if (result != 0 || engine != 0) {
        target.Clear();
        Fail(result, engine);
        End();
        return false;
    }
    state_ = 3;
    // The counts come from the peer: a reply the buffer could not hold whole, or whose count
    // does not span its periods, is never taken.
    const bool whole = n >= 0 && n <= kSeriesCapacity &&
                       (n == 0 || static_cast<std::int64_t>(first) + n - 1 == last);
    if (whole)
        target.Adopt(frequency, first, n);
    else
        target.Clear();
    return whole;
}

void GraSeriesFetch::Next() {
    ReadHeader();
}

void GraSeriesFetch::End() {
    if (state_ == 4) return;
    if (call_failed_) {
        state_ = 4;
        return;
    }
    std::int16_t engine = 0;
    const std::uint32_t result = Blocking([&] { return SrvGetEnd(&Handle, &engine); });
    // A failure already kept is replaced by the close's own result; a clean exchange stays
    // clean whatever the close says.
    if (Status != 0) Fail(result, engine);
    state_ = 4;
}

}  // namespace quorin::graph
