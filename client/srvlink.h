// The client stub (libsrvlink.so): how a client program starts or reaches an engine and makes
// each request of the engine's protocol. Every routine returns a 16-bit result code, 0 for
// success; buffers belong to the caller and travel with their sizes; the first argument of a
// request is the address of the caller's handle variable.
#pragma once

#include <cstdint>

#include "portlib/named_pipes.h"
#include "portlib/rpc_stream.h"

extern "C" {

// A session: the channel (both words of RpcOpen's pair), the socket interrupt bytes go to
// (NMP_NO_SOCKET for none) and the flag that keeps a second call off a handle in use. The
// batch of data requests keeps the text size and value capacity its caller gave, so that the
// replies that follow are bounded by them.
struct SrvHandle {
    RpcHandle channel[2] = {nullptr, nullptr};
    NmpSocket signal_socket = NMP_NO_SOCKET;
    std::uint8_t busy = 0;
    std::uint16_t batch_text_size = 0;
    std::int32_t batch_capacity = 0;
};

typedef std::uint16_t SrvResultCode;

// Room the stub's callers give the texts of a share: the location (a port) and the key. The
// key is 128 random bits written as 32 hexadecimal digits, so its buffer holds 33 bytes.
inline constexpr int SrvLocationSize = 16;
inline constexpr int SrvKeySize = 33;
inline constexpr int SrvHostSize = 32;

// ---- sessions

SrvResultCode SrvStartup(void);
SrvResultCode SrvCleanup(void);
SrvResultCode SrvConnect(const char* host, const char* service, const char* user,
                         const char* password, const char* folder, const char* environment,
                         const char* spool, const char* program, SrvHandle** handle);
SrvResultCode SrvConnectEx(std::int16_t protocol, const char* host, const char* service,
                           const char* user, const char* password, const char* folder,
                           const char* environment, const char* spool, const char* program,
                           SrvHandle** handle);
SrvResultCode SrvAttach(const char* host, const char* location, const char* key,
                        SrvHandle** handle);
SrvResultCode SrvAttachEx(std::int16_t protocol, const char* host, const char* location,
                          const char* key, SrvHandle** handle);
// location: SrvLocationSize bytes; key: SrvKeySize bytes.
SrvResultCode SrvShare(SrvHandle** handle, char* location, char* key);
SrvResultCode SrvDisconn(SrvHandle** handle);
SrvResultCode SrvSetAttachment(std::int16_t protocol, const char* host, const char* location,
                               const char* key);
// host: SrvHostSize bytes; location: SrvLocationSize; key: SrvKeySize.
SrvResultCode SrvGetAttachment(std::int16_t* protocol, char* host, char* location, char* key);
std::int16_t SrvCommError(std::int16_t code, std::int16_t size, char* buffer);
std::int16_t SrvError(std::int16_t code, std::int16_t size, char* buffer);

// ---- requests

SrvResultCode SrvExecute(SrvHandle** handle, const char* command, std::uint16_t size1, char* output,
                         std::uint16_t size2, char* request, std::int16_t* mode);
SrvResultCode SrvEnumItem(SrvHandle** handle, std::uint8_t kind, std::uint16_t size, char* text,
                          std::int16_t* count, std::int16_t* first_is_user, std::int16_t* status);
SrvResultCode SrvEnumBank(SrvHandle** handle, std::uint8_t kind, const char* bank,
                          const char* version, std::uint16_t size, char* text, std::int16_t* count,
                          std::int16_t* status);
SrvResultCode SrvEnumList(SrvHandle** handle, const char* list, std::uint16_t size, char* text,
                          std::int16_t* count, std::int16_t* status);
SrvResultCode SrvExport(SrvHandle** handle, const char* series, std::int16_t current_range,
                        std::int16_t all_found, std::int16_t date_row, std::int16_t keep_missing,
                        std::int32_t capacity, double* values, std::int32_t frequency,
                        std::int32_t first, std::int32_t last, std::int32_t* out_frequency,
                        std::int32_t* out_first, std::int32_t* out_last, std::int16_t* series_count,
                        std::int16_t* periods, std::int16_t* status);
SrvResultCode SrvIndex(SrvHandle** handle, const char* name, std::uint16_t size, char* text,
                       std::int16_t* status);
SrvResultCode SrvMatrix(SrvHandle** handle, const char* name, std::int32_t capacity, double* values,
                        std::int16_t* rows, std::int16_t* columns, std::int16_t* status);
SrvResultCode SrvCompute(SrvHandle** handle, const char* expression, std::int32_t capacity,
                         double* values, std::int32_t frequency, std::int32_t first,
                         std::int32_t last, std::int32_t* out_frequency,
                         std::int32_t* session_first, std::int32_t* session_last,
                         std::int16_t* first_index, std::int16_t* last_index, std::int16_t* count,
                         std::int16_t* status);
SrvResultCode SrvAssign(SrvHandle** handle, const char* text, std::uint16_t size, char* result,
                        std::int16_t* status);
SrvResultCode SrvLabel(SrvHandle** handle, std::int16_t kind, const char* name, std::uint16_t size,
                       char* text, std::int16_t* status);
SrvResultCode SrvModel(SrvHandle** handle, const char* name, std::uint8_t selection,
                       std::uint16_t size, char* text, std::int16_t* count, std::int16_t* status);
SrvResultCode SrvFrequency(SrvHandle** handle, std::int32_t frequency, std::uint16_t size,
                           char* text, std::int16_t* status);
SrvResultCode SrvPeriod(SrvHandle** handle, std::int32_t frequency, std::int32_t period,
                        std::int16_t first_day, std::uint16_t size, char* text,
                        std::int16_t* status);
SrvResultCode SrvStamp(SrvHandle** handle, std::int32_t stamp, std::uint16_t size, char* text,
                       std::int16_t* status);
SrvResultCode SrvBank(SrvHandle** handle, const char* bank, std::int16_t* state);
SrvResultCode SrvOptions(SrvHandle** handle, const char* query, std::uint16_t size, char* text,
                         std::int16_t* status);
SrvResultCode SrvHeader(SrvHandle** handle, const char* name, std::uint16_t size, char* label,
                        char* source, std::int32_t frequency, std::int32_t* stamp,
                        std::int32_t* out_frequency, std::int32_t* first, std::int32_t* last,
                        std::int16_t* status);
SrvResultCode SrvPutSeries(SrvHandle** handle, const char* name, const char* label,
                           const char* source, std::int32_t frequency, std::int32_t first,
                           std::int32_t last, std::int32_t n, const double* values,
                           std::int16_t write_mode, std::int16_t* status);
SrvResultCode SrvEqnHeader(SrvHandle** handle, const char* name, std::uint16_t size, char* text,
                           std::int32_t* long1, std::int32_t* long2, std::int32_t* long3,
                           std::int16_t* words /* nine */, std::int16_t* status);
SrvResultCode SrvDownload(SrvHandle** handle, const char* file, std::uint16_t size, char* text,
                          std::int16_t* status);
SrvResultCode SrvUpload(SrvHandle** handle, const char* file, const char* contents,
                        std::int16_t* status);
SrvResultCode SrvSystemID(SrvHandle** handle, std::int16_t* system_type, std::int16_t* status);
SrvResultCode SrvFileCheck(SrvHandle** handle, const char* path, std::int16_t search_mode,
                           std::uint16_t size, char* text, std::uint8_t* found,
                           std::uint8_t* not_writable, std::int16_t* status);
SrvResultCode SrvFileErase(SrvHandle** handle, const char* path, std::int16_t* status);
SrvResultCode SrvFileOpen(SrvHandle** handle, const char* path, std::uint8_t for_writing,
                          std::int32_t* file_id, std::int16_t* status);
SrvResultCode SrvFileClose(SrvHandle** handle, std::int32_t file_id, std::int16_t* status);
SrvResultCode SrvFileRead(SrvHandle** handle, std::int32_t file_id, std::int16_t maximum,
                          void* bytes, std::int16_t* count, std::int16_t* status);
SrvResultCode SrvFileWrite(SrvHandle** handle, std::int32_t file_id, std::int16_t n,
                           const void* bytes, std::int16_t* written, std::int16_t* status);

// A period as a group: type, full year, sub-period from 0 (the month for type 8), day (type 8).
struct SrvPeriodGroup {
    std::int16_t type = 0;
    std::int16_t year = 0;
    std::int16_t sub_period = 0;
    std::int16_t day = 0;
};
SrvResultCode SrvSetFreqPeriod(SrvHandle** handle, std::int16_t flags, std::int32_t frequency,
                               const SrvPeriodGroup* first, std::int32_t* first_code,
                               const SrvPeriodGroup* last, std::int32_t* last_code);
SrvResultCode SrvQueryFreqPeriod(SrvHandle** handle, std::int32_t* frequency, SrvPeriodGroup* first,
                                 std::int32_t* first_code, SrvPeriodGroup* last,
                                 std::int32_t* last_code);
// The idle limit in seconds (0: none); 0 when the engine took it.
SrvResultCode SrvConfig(SrvHandle** handle, std::int16_t seconds);

// The batch of data requests: made in order, nothing else on the handle between them.
std::uint32_t SrvGetBegin(SrvHandle** handle, std::int16_t* status);
std::uint32_t SrvGetCompute(SrvHandle** handle, std::int16_t item_id, const char* name,
                            const char* expression, const char* third, std::int16_t* status);
std::uint32_t SrvGetSatisfy(SrvHandle** handle, std::int16_t text_size, std::int32_t capacity,
                            std::int16_t flags, std::int16_t* status);
std::uint32_t SrvGetResult(SrvHandle** handle, std::int16_t* item_id, std::int16_t* item_kind,
                           char* text, std::int16_t* status);
std::uint32_t SrvGetSeries(SrvHandle** handle, std::int32_t* frequency, std::int32_t* first,
                           std::int32_t* last, std::int32_t* n, double* values,
                           std::int16_t* status);
std::uint32_t SrvGetEnd(SrvHandle** handle, std::int16_t* status);

// Sends an unknown request: the engine resets the channel and the result is 1.
SrvResultCode SrvInvalid(SrvHandle** handle);

}  // extern "C"
