// The engine port over the session.
#include "modeldrv/app/session_engine.h"

#include "client/srv_dialog_words.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"

namespace quorin::modeldrv {

// Forwards the driver's requests to the front end's session functions and turns their answers into
// outcomes and bools. A command takes one of two paths: Execute runs ExecuteLoop and passes on its
// result code, while ExecuteShared runs ExecuteCommand with flags and gets no code. ExecuteWords
// and ExecuteDialog first put the command through ApplyDialogWords, then take one path each. The
// queries built on a Server function succeed only on status 0, and some also want a text. State
// such as the echo flag and the last output path lives in the session, so one call can affect the
// next.
exchange_outcome_type SessionEngine::Execute(const std::string& command) {
    exchange_outcome_type outcome;
    SrvResultCode result = 0;
    outcome.output = frontend::ExecuteLoop(session_, command, outcome.mode, result);
    outcome.result = result;
    return outcome;
}

exchange_outcome_type SessionEngine::ExecuteLogged(const std::string& command) {
    // The executor logs while its echo flag is on; the next shared command run clears it.
    session_.echo = true;
    // Echo has to be on before the run starts. Nothing here turns it off again, so it can outlast
    // this call.
    return Execute(command);
}

// Sets only output and mode; outcome.result keeps the default of its type, so a caller learns of
// no result code from this path.
exchange_outcome_type SessionEngine::ExecuteShared(const std::string& command, int flags) {
    exchange_outcome_type outcome;
    // The executor works on a local copy, so whatever it does to the text, the caller's command
    // stays as it was.
    std::string text = command;
    outcome.output = frontend::ExecuteCommand(session_, text, flags, outcome.mode);
    return outcome;
}

exchange_outcome_type SessionEngine::ExecuteWords(const std::string& command) {
    return Execute(client::ApplyDialogWords(command));
}

exchange_outcome_type SessionEngine::ExecuteDialog(const std::string& command, int flags) {
    return ExecuteShared(client::ApplyDialogWords(command), flags);
}

// The count and the user flag are dropped; callers get the names alone. names is overwritten even
// when the call returns false.
bool SessionEngine::EnumItems(int kind, std::string& names) {
    std::int16_t count = 0;
    std::int16_t first_is_user = 0;
    std::int16_t status = 0;
    // The kind is cut to eight bits, so it must lie in 0 to 255; 256 would arrive as 0.
    names = frontend::ServerEnumItem(session_, static_cast<std::uint8_t>(kind), count,
                                     first_is_user, status);
    return status == 0;
}

bool SessionEngine::ReadGlobal(const std::string& expression, std::string& value) {
    std::int16_t status = 0;
    value = frontend::ServerAssign(session_, expression, status);
    return status == 0;
}

std::string SessionEngine::ReadOptionSetting(const std::string& command) {
    return frontend::GetOptionSetting(session_, command);
}

bool SessionEngine::EnumList(const std::string& list, std::string& members) {
    std::int16_t count = 0;
    std::int16_t status = 0;
    members = frontend::ServerEnumList(session_, list, count, status);
    return status == 0;
}

// Stricter than EnumList: a bank that answers with status 0 but no matching names also gives
// false.
bool SessionEngine::EnumBank(int kind, const std::string& bank, const std::string& mask,
                             std::string& names) {
    std::int16_t count = 0;
    std::int16_t status = 0;
    names = frontend::ServerEnumBank(session_, static_cast<std::uint8_t>(kind), bank, mask, count,
                                     status);
    return status == 0 && !names.empty();
}

bool SessionEngine::ModelEquations(const std::string& model, int code, std::string& names,
                                   int& count) {
    std::int16_t value = 0;
    std::int16_t status = 0;
    names = frontend::ServerModel(session_, model, static_cast<std::uint8_t>(code), value, status);
    // The count is handed over whatever the status, so it means something only when the method
    // returns true.
    count = value;
    return status == 0;
}

bool SessionEngine::ReadIndex(const std::string& object, std::string& text) {
    std::int16_t status = 0;
    text = frontend::ServerIndex(session_, object, status);
    return status == 0;
}

bool SessionEngine::Export(const std::string& names, const std::string& missing, int decimals,
                           int flags, std::string& text) {
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int16_t status = 0;
    // Three zeros stand in for the caller's range, and the range the server reports is discarded.
    // Decimals and flags are cut to 16 bits.
    text = frontend::ServerExport(session_, names, missing, static_cast<std::int16_t>(decimals),
                                  static_cast<std::int16_t>(flags), 0, 0, 0, frequency, first, last,
                                  status);
    return status == 0;
}

// Here range works both ways: it goes in as the request and comes back as the range the server
// used.
bool SessionEngine::ExportRange(const std::string& names, const std::string& missing, int decimals,
                                int flags, period_range_type& range, std::string& text) {
    period_range_type used;
    std::int16_t status = 0;
    text = frontend::ServerExport(session_, names, missing, static_cast<std::int16_t>(decimals),
                                  static_cast<std::int16_t>(flags), range.frequency, range.first,
                                  range.last, used.frequency, used.first, used.last, status);
    if (status != 0) return false;
    // Copied only on success, through a separate variable, so a failed export leaves the caller's
    // range intact. The text is overwritten in both cases.
    range = used;
    return true;
}

// Unlike ExportRange, the range is input only; the period, indexes and count that come back are
// dropped.
bool SessionEngine::Compute(const std::string& expression, const std::string& missing, int decimals,
                            const period_range_type& range, std::string& text) {
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int16_t first_index = 0;
    std::int16_t last_index = 0;
    std::int16_t count = 0;
    std::int16_t status = 0;
    // The expression's function words are the dialogs' (PCH, CAR), as in a typed command.
    text = frontend::ServerCompute(session_, client::ApplyDialogWords(expression), missing,
                                   static_cast<std::int16_t>(decimals), range.frequency,
                                   range.first, range.last, frequency, first, last, first_index,
                                   last_index, count, status);
    return status == 0;
}

bool SessionEngine::FrequencyName(std::int32_t code, std::string& name) {
    std::int16_t status = 0;
    name = frontend::ServerFrequency(session_, code, status);
    return status == 0 && !name.empty();
}

bool SessionEngine::LastOutput(std::string& path, int& lines) {
    // Falls back to the log path when no output path is recorded. The line count is the session's
    // in both cases, and false means that both paths are empty.
    path = session_.last_output_path.empty() ? session_.log_path : session_.last_output_path;
    lines = session_.line_count;
    return !path.empty();
}

}  // namespace quorin::modeldrv
