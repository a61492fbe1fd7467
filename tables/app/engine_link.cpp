// The client stub behind the tables program's engine exchange.
#include "tables/app/engine_link.h"

#include <vector>

#include "dialogs/zolt32d/client_utils.h"
#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"
#include "tables/app/tables_session.h"

namespace quorin::tables {

// Both areas go out zero-filled at the fixed exchange sizes, and both come back as text whatever
// the status, so a caller can read the reply of a failed step too.
EngineLink::Step SrvEngineLink::Execute(const std::string& command) {
    std::vector<char> output(ExchangeAreaSize, '\0');
    std::vector<char> reply(ExchangeReplySize, '\0');
    std::int16_t mode = 0;
    // The wait is begun and ended around this one call, with no return between them, so a failing
    // status still ends it.
    Step step;
    // The client link's wait dialog shows while the engine takes long over one step, and its
    // Cancel ends the step as a link failure.
    frontend::BeginBlockingWait();
    step.status = SrvExecute(handle_, command.c_str(), ExchangeAreaSize, output.data(),
                             ExchangeReplySize, reply.data(), &mode);
    frontend::EndBlockingWait();
    step.mode = mode;
    // The last byte of each area is overwritten with a zero, so that the conversions to strings
    // below stop inside the buffer even when the engine filled it. A completely full area
    // therefore loses its last character, and text after an earlier zero byte is not taken.
    output.back() = '\0';
    reply.back() = '\0';
    step.output = output.data();
    step.reply = reply.data();
    return step;
}

// Success needs two zeros: the call's own return value and the status it fills in. The other file
// requests follow the same rule.
bool SrvEngineLink::OpenFile(const std::string& name, bool forWriting, std::int32_t& id) {
    std::int16_t status = 0;
    return SrvFileOpen(handle_, name.c_str(), forWriting ? 1 : 0, &id, &status) == 0 && status == 0;
}

// The length travels as a 16-bit number, so maximum must lie between 0 and 32767. A count of 0 is
// a success with empty bytes; on failure bytes keeps what it held.
bool SrvEngineLink::ReadFile(std::int32_t id, int maximum, std::string& bytes) {
    std::vector<char> data(static_cast<std::size_t>(maximum));
    std::int16_t count = 0;
    std::int16_t status = 0;
    if (SrvFileRead(handle_, id, static_cast<std::int16_t>(maximum), data.data(), &count,
                    &status) != 0 ||
        status != 0 || count < 0 || count > maximum)
        return false;
    bytes.assign(data.data(), static_cast<std::size_t>(count));
    return true;
}

// A short write counts as a failure, even when both results are zero. The size is sent in 16 bits,
// so one call takes at most 32767 bytes.
bool SrvEngineLink::WriteFile(std::int32_t id, std::string_view bytes) {
    std::int16_t written = 0;
    std::int16_t status = 0;
    return SrvFileWrite(handle_, id, static_cast<std::int16_t>(bytes.size()), bytes.data(),
                        &written, &status) == 0 &&
           status == 0 && written == static_cast<std::int16_t>(bytes.size());
}

bool SrvEngineLink::CloseFile(std::int32_t id) {
    std::int16_t status = 0;
    return SrvFileClose(handle_, id, &status) == 0 && status == 0;
}

bool SrvEngineLink::EraseFile(const std::string& name) {
    std::int16_t status = 0;
    return SrvFileErase(handle_, name.c_str(), &status) == 0 && status == 0;
}

ExchangeSettings SessionExchangeSettings(const TablesSession& session) {
    ExchangeSettings settings;
    settings.SharesFiles = session.SharesFiles();
    settings.LfEngine = session.LfEngine();
    // After a failed lookup the folder is emptied, so nothing half filled in reaches the exchange.
    if (!dialogs::TempFolder(settings.Scratch)) settings.Scratch.clear();
    return settings;
}

// The flag is turned round on the way: an engine with LF line ends passes false here.
std::string ServerPathOf(const std::string& path, bool lfEngine) {
    return frontend::MapPathForServer(path, !lfEngine);
}

}  // namespace quorin::tables
