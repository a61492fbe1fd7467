// The server call wrappers: one per data request, each preparing its buffer and handing back
// a trimmed text with a status; the option query of a command, the dump of an object into
// text, and the file transfers that client requests and hand-offs use. Wrappers never raise:
// the status carries the stub's code and the text is empty on any failure.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/session/server_session.h"

namespace quorin::frontend {

std::string ServerAssign(ServerSession& session, const std::string& text, std::int16_t& status);
std::string ServerDownload(ServerSession& session, const std::string& file, std::int16_t& status);
std::string ServerIndex(ServerSession& session, const std::string& command, std::int16_t& status);
std::string ServerOptions(ServerSession& session, const std::string& query, std::int16_t& status);
std::string ServerModel(ServerSession& session, const std::string& text, std::uint8_t flag,
                        std::int16_t& value, std::int16_t& status);
std::string ServerEnumList(ServerSession& session, const std::string& list, std::int16_t& count,
                           std::int16_t& status);
std::string ServerEnumItem(ServerSession& session, std::uint8_t kind, std::int16_t& count,
                           std::int16_t& first_is_user, std::int16_t& status);
std::string ServerEnumBank(ServerSession& session, std::uint8_t kind, const std::string& bank,
                           const std::string& mask, std::int16_t& count, std::int16_t& status);
std::string ServerLabel(ServerSession& session, std::int16_t kind, const std::string& name,
                        int size, std::int16_t& status);
// `words` receives nine values.
std::string ServerEqnHeader(ServerSession& session, const std::string& name, std::int32_t& long1,
                            std::int32_t& long2, std::int32_t& long3, std::int16_t* words,
                            std::int16_t& status);
std::string ServerFrequency(ServerSession& session, std::int32_t frequency, std::int16_t& status);
std::string ServerPeriod(ServerSession& session, std::int32_t frequency, std::int32_t period,
                         std::int16_t first_day, std::int16_t& status);
std::string ServerStamp(ServerSession& session, std::int32_t stamp, std::int16_t& status);
std::string ServerMatrix(ServerSession& session, const std::string& name,
                         const std::string& missing, std::int16_t decimals, std::int16_t& rows,
                         std::int16_t& columns, std::int16_t& status);
std::string ServerExport(ServerSession& session, const std::string& series,
                         const std::string& missing, std::int16_t decimals, std::int16_t flags,
                         std::int32_t frequency, std::int32_t first, std::int32_t last,
                         std::int32_t& out_frequency, std::int32_t& out_first,
                         std::int32_t& out_last, std::int16_t& status);
std::string ServerCompute(ServerSession& session, const std::string& expression,
                          const std::string& missing, std::int16_t decimals, std::int32_t frequency,
                          std::int32_t first, std::int32_t last, std::int32_t& out_frequency,
                          std::int32_t& session_first, std::int32_t& session_last,
                          std::int16_t& first_index, std::int16_t& last_index, std::int16_t& count,
                          std::int16_t& status);

// The bank's state (-1 not open, 0 read-only, 1 writable); an empty name is the first bank.
std::int16_t ServerBank(ServerSession& session, const std::string& bank, std::int16_t& status);
std::string GetOptionSetting(ServerSession& session, const std::string& command_name);
// The object dumped by the engine into a scratch file of this call alone and read back (the
// file is removed after); empty with a nonzero status on failure.
std::string DumpObjectText(ServerSession& session, int kind_code, const std::string& name,
                           std::int16_t& status);
// The DUMP command DumpObjectText sends, writing into `file`.
std::string DumpCommand(int kind_code, const std::string& name, const std::string& file);

// Transfers: 0, or -99 for every failure.
int UploadServerFile(ServerSession& session, const std::string& client_path,
                     const std::string& server_name, bool text_mode);
int DownloadServerFile(ServerSession& session, const std::string& server_name,
                       const std::string& client_path, bool text_mode);
int CopyFileToServer(ServerSession& session, const std::string& client_path,
                     const std::string& server_name);
int CopyFileFromServer(ServerSession& session, const std::string& server_name,
                       const std::string& client_path);
int DeleteServerFile(ServerSession& session, const std::string& server_name);
int ServerFileToClipboard(ServerSession& session, const std::string& server_name);
int ClipboardToServerFile(ServerSession& session, const std::string& server_name);
int ServerFileCheck(ServerSession& session, std::string& name, std::int16_t flag,
                    std::uint8_t& found, std::uint8_t& not_writable);
// Request "$client$server": the server name, or empty.
std::string SendFileToServer(ServerSession& session, const std::string& request, bool text_mode);
// Request "$client$server": the client path, or empty.
std::string FetchFileFromServer(ServerSession& session, const std::string& request, bool text_mode);

// The longest clipboard text that goes to the engine in one piece.
inline constexpr std::size_t ClipboardPasteLimit = 32767;

}  // namespace quorin::frontend
