// The renderer's link to an engine for the length of one fetch: it borrows the caller's client
// handle, asks for and sets the engine's frequency and period, and runs one exchange of data
// requests in which every series of a graph is named, evaluated and returned. It never
// connects, disconnects or stops the engine. Every client call runs in a blocking period with
// no owner, so the wait dialog can cancel it. The first failure is kept in Status and makes
// every later engine call of the link do nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "client/srvlink.h"
#include "graph/renderer/calendar/gra_calendar.h"

namespace quorin::graph {

// Status words of a link.
inline constexpr std::int32_t kLinkCallFailed = 4096;  // + the client call's signed result
inline constexpr std::int32_t kLinkEngineStatus = 4354;
inline constexpr std::int32_t kLinkNoMemory = 8193;
inline constexpr std::int32_t kLinkNoSession = 8194;

// The most observations the renderer takes for one series.
inline constexpr std::int32_t kSeriesCapacity = 8000;

// Engine period kinds to the renderer's, and back.
GraDateOrPeriod PeriodFromEngine(const SrvPeriodGroup& group);
SrvPeriodGroup PeriodToEngine(const GraDateOrPeriod& period);

class GraSeriesFetch;

class GraDataSource {
  public:
    virtual ~GraDataSource() = default;
    virtual bool GetFrequency(GraFrequency* frequency) = 0;
    virtual bool GetPeriod(GraDateOrPeriod* start, GraDateOrPeriod* end) = 0;
    // flags: 1 frequency, 2 period, 3 both.
    virtual void SetFrequencyPeriod(int flags, const GraFrequency& frequency,
                                    const GraDateOrPeriod& start, const GraDateOrPeriod& end) = 0;
    virtual bool IsOpen() const { return true; }
    virtual void ClearStatus() = 0;
    virtual std::unique_ptr<GraSeriesFetch> BeginFetch() = 0;
    virtual void MarkNotOpen() = 0;

    std::int32_t Status = 0;
};

class GraEngineLink : public GraDataSource {
  public:
    explicit GraEngineLink(SrvHandle* handle) : Handle(handle) {}

    bool GetFrequency(GraFrequency* frequency) override;
    bool GetPeriod(GraDateOrPeriod* start, GraDateOrPeriod* end) override;
    void SetFrequencyPeriod(int flags, const GraFrequency& frequency, const GraDateOrPeriod& start,
                            const GraDateOrPeriod& end) override;
    void ClearStatus() override { Status = 0; }
    std::unique_ptr<GraSeriesFetch> BeginFetch() override;
    void MarkNotOpen() override { Status = kLinkNoSession; }

    // Status 0 and open; a closed link with status 0 takes kLinkNoSession.
    bool Ready();

    std::int32_t Open = 1;
    SrvHandle* Handle;
    GraFrequency Frequency;
    std::int32_t FrequencyKnown = 0;
    std::int32_t PeriodKnown = 0;
    GraDateOrPeriod Start;
    GraDateOrPeriod End;

  private:
    bool Query();
};

// One exchange of data requests on a link. Each step first looks at the link's Status and does
// nothing once it is set.
class GraSeriesFetch {
  public:
    explicit GraSeriesFetch(GraEngineLink& link) : Status(link.Status), Handle(link.Handle) {}
    GraSeriesFetch(const GraSeriesFetch&) = delete;
    GraSeriesFetch& operator=(const GraSeriesFetch&) = delete;

    // False when the link refused the item's texts (too long to send whole): nothing was sent
    // for it and the exchange goes on without it.
    bool AddRequest(std::int16_t id, const char* name, const char* expression, const char* kind);
    // Sends the requests and reads the first result header.
    void Send();
    std::int16_t ResultType() const { return result_type_; }
    std::int32_t ResultKind() const { return result_kind_; }
    const char* ResultName() const { return result_name_; }
    // Reads the current result as a series into `holder` (null: read and dropped). False, with
    // the holder emptied, when the reply is refused: more values than the buffer holds, a
    // negative count, or a count that disagrees with its first and last periods.
    bool ReadSeries(GraSeriesValues* holder);
    void Next();
    bool More() const { return Status == 0 && state_ < 4; }
    int State() const { return state_; }

    std::int32_t& Status;
    SrvHandle*& Handle;

  private:
    void Begin();
    void ReadHeader();
    void End();
    void Fail(std::uint32_t result, std::int16_t engine_status);

    int state_ = 0;
    bool call_failed_ = false;
    GraSeriesValues scratch_;
    std::int16_t result_type_ = 0;
    std::int32_t result_kind_ = 6;
    char result_name_[32] = {};
};

}  // namespace quorin::graph
