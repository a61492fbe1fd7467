// What every invoke object shares, part two: talking to the engine session of its Hsrv (the
// token of the client's session handle variable, 0 for none): settings queries, lists,
// computed values, series stores, and the execute loop that runs one command and answers the
// engine's prompts, graph and nested invoke requests, logging the exchange when asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::invoke {

// Answer areas handed to the client stub.
inline constexpr std::uint16_t kAssignRoom = 512;
inline constexpr std::uint16_t kListRoom = 4096;
inline constexpr std::uint16_t kOutputRoom = 8192;
inline constexpr std::uint16_t kReplyRoom = 16384;

// The logs of the execute loop, in the scratch folder.
inline constexpr const char* kCommandLog = "WQUORIN.CMD";
inline constexpr const char* kOutputLog = "WQUORIN.OUT";
inline constexpr const char* kHelpFile = "WQUORIN6.HLP";

bool IsSessionSet(std::int32_t hsrv);
// Each query gives its failure value without a session, on a stub failure or an engine status.
std::string QueryAssign(std::int32_t hsrv, const std::string& query);       // empty
std::string QueryListContents(std::int32_t hsrv, const std::string& list);  // empty
std::int32_t QueryPeriodCount(std::int32_t hsrv);                           // 0
// The expression's values over the current period range, in `values` (at most `capacity`);
// fails when its frequency is not the current one.
bool QueryComputeValues(std::int32_t hsrv, const std::string& expression, std::int32_t capacity,
                        std::vector<double>& values);
// n values stored as a series of the current frequency over the current period range.
bool StoreSeriesValues(std::int32_t hsrv, const std::string& name, const std::string& label,
                       const std::string& source, const std::vector<double>& values);
std::string CurrentFrequencyLetter(std::int32_t hsrv);  // empty
std::int16_t CurrentReportDecimals(std::int32_t hsrv);  // 2
std::int16_t CurrentDatabankModify(std::int32_t hsrv);  // UPDATE 0, EXTEND 1, else 2
std::string SeriesLabel(std::int32_t hsrv, const std::string& series);  // empty
// "#name" gives the members of engine list name; another item itself (trimmed).
std::string ExpandListItem(std::int32_t hsrv, const std::string& item);
// Each item expanded, joined by commas; the first item that expands to nothing comes back
// alone with ok false.
std::string ExpandSeriesList(std::int32_t hsrv, const std::string& list, bool& ok);
void SetDatabankModify(std::int32_t hsrv, int mode);

// Runs one command text and answers the engine until the command ends: true when it ended
// without an error. With `log`, each text sent (but the answers to password, user id and
// error-action prompts) goes to WQUORIN.CMD and each output to WQUORIN.OUT; with `message`, an
// error's output is shown in an information box.
bool ExecuteWithReplies(std::int32_t hsrv, const std::string& command, bool log, bool message);

// The batch graph object's answer to a graph request (mode 4, or 257 for a page of several);
// one NUL character when it cannot be drawn.
std::string DrawBatchGraph(std::int32_t hsrv, const std::string& request, int mode);
// A second dispatcher's answer to an invoke request met inside a running command; one NUL
// character when there is none.
std::string InvokeNested(std::int32_t hsrv, const std::string& request);
// False for prompts whose answers are secrets or decisions not to be logged.
bool IsPlainPrompt(const std::string& prompt);
// Deletes both logs of the execute loop.
void DeleteCommandFiles();
std::string HelpFilePath();

}  // namespace quorin::invoke
