// The front end as a conversation server: other programs of the same user send execute texts to
// the topic "system" of the service "Wquor32". A text beginning "senddata" asks for series: the
// values are fetched from the engine, shaped into a TAB-separated table (lines ended by CR LF)
// and put on the clipboard; any other text runs as an engine command as if typed. This unit owns
// the request's reading and the table's shaping; the engine is reached through a source, so the
// shaping is the same whether the values come from a session or from a test's table.
#pragma once

#include <cstdint>
#include <string>

namespace quorin::frontend {

class ServerSession;

inline constexpr const char* DdeServiceName = "Wquor32";
inline constexpr const char* DdeSystemTopic = "system";
inline constexpr const char* SendDataWord = "senddata";

// How a "senddata" request shapes its table: set anew for every request from its options.
struct send_data_options {
    bool names = true;
    bool dates = true;
    bool down = true;  // one line per series; false: one column per series
    int decimals = 2;
    std::string missing = "NA";
};

// What a request reads from the engine. Each call reports an unexpected failure through
// `failed` (the caller has then shown it); an empty answer is no failure.
class SendDataSource {
  public:
    virtual ~SendDataSource() = default;
    // The comma-separated members of an engine list.
    virtual std::string ListMembers(const std::string& list, bool& failed) = 0;
    // One line of the series' values, TAB-separated, ended by CR LF; "" when it has none.
    virtual std::string SeriesValues(const std::string& name, const std::string& missing,
                                     int decimals, std::int32_t& frequency, bool& failed) = 0;
    // "NAME", TAB and the date code of each period of the current range at the frequency of
    // the series `name`, TAB-separated, ended by CR LF.
    virtual std::string DatesLine(const std::string& name, const std::string& missing,
                                  std::int32_t frequency, bool& failed) = 0;
};

// The engine of a session as a source; an unexpected failure shows the run-time error box.
class SessionSendDataSource : public SendDataSource {
  public:
    explicit SessionSendDataSource(ServerSession& session) : session_(session) {}
    std::string ListMembers(const std::string& list, bool& failed) override;
    std::string SeriesValues(const std::string& name, const std::string& missing, int decimals,
                             std::int32_t& frequency, bool& failed) override;
    std::string DatesLine(const std::string& name, const std::string& missing,
                          std::int32_t frequency, bool& failed) override;

  private:
    ServerSession& session_;
};

// The end of one request: `success` when `result` is the table for the clipboard; otherwise
// `message` is the last error of the request (possibly empty after an unexpected failure).
struct send_data_outcome {
    bool success = false;
    bool failed = false;
    std::string message;
    std::string result;
    send_data_options options;
};

// Reads a "senddata" request ("senddata" ["<" options ">"] series), fetches the series and
// shapes the table. Touches neither the clipboard nor any window.
send_data_outcome RunSendData(const std::string& text, SendDataSource& source);

// ---- the shaping, in the order ShapeSendData applies it
// Every line loses its first field and that field's TAB.
std::string DropNameColumn(const std::string& text);
// Lines become columns: line j of the result holds field j of every source line.
std::string TransposeTable(const std::string& text);
// The dates in front: a first line when down, a first column when across.
std::string AddDates(const std::string& text, const std::string& dates_line,
                     const send_data_options& options);
std::string ShapeSendData(const std::string& data, const std::string& dates_line,
                          const send_data_options& options);

}  // namespace quorin::frontend
