// The session wrapper (libzolt32s.so): a session of the client stub paired with a result
// block, and data requests whose numbers come back as text (TAB-separated values, quoted
// names, rounding to a number of decimals). Owns the result blocks; the session itself, the
// wire and the engine's services belong to the stub and the engine.
#pragma once

#include <cstdint>

#include "client/srvlink.h"

extern "C" {

// A session's result block: the address of its 64,001 zero-filled bytes and the wrapper's
// handle of it. Both are 0 when the session holds no block. The front end uses the block as
// the output area of SrvExecute; the export, matrix and compute calls build their text in it.
struct ResultBlock {
    char* text = nullptr;
    std::uint32_t handle = 0;
};

// Connect and attach: a block is made first (status -1 without it), then the stub's call; the
// status is the stub's result, and on a nonzero result the block is released again.
void WQConnect(const char* host, const char* user, const char* password, const char* service,
               const char* folder, const char* environment, const char* spool, const char* program,
               SrvHandle** handle, ResultBlock* block, std::int16_t* status);
void WQConnectEx(std::int16_t protocol, const char* host, const char* user, const char* password,
                 const char* service, const char* folder, const char* environment,
                 const char* spool, const char* program, SrvHandle** handle, ResultBlock* block,
                 std::int16_t* status);
void WQAttach(const char* host, const char* location, const char* key, SrvHandle** handle,
              ResultBlock* block, std::int16_t* status);
void WQAttachEx(std::int16_t protocol, const char* host, const char* location, const char* key,
                SrvHandle** handle, ResultBlock* block, std::int16_t* status);
// The block is released unless the engine refused the disconnect (status 112 to 119): the
// session then stays open and keeps its block.
void WQDisconn(SrvHandle** handle, ResultBlock* block, std::int16_t* status);
// location: SrvLocationSize bytes; key: SrvKeySize bytes.
void WQShare(char* location, char* key, SrvHandle** handle, std::int16_t* status);

// Option flags of WQExportEx.
enum : std::int16_t {
    WQNoDateRow = 2,
    WQNoHeader = 4,
    WQNoQuotes = 8,
    WQLinePerPeriod = 16,
    WQCurrentRange = 32,
    WQNotAllFound = 64,
    WQDropMissing = 128,
};

// The data calls write their text (at most 32,000 characters and a 0) into `text`, which
// must hold 32,001 bytes. Status 0, the stub's result, the service's status, or -1 (no memory,
// a text beyond 32,000 characters, or a block that is not a live session block).
void WQExportEx(SrvHandle** handle, ResultBlock* block, const char* series, const char* missing,
                std::int16_t decimals, std::int16_t flags, std::int32_t frequency,
                std::int32_t first, std::int32_t last, std::int32_t* out_frequency,
                std::int32_t* out_first, std::int32_t* out_last, std::int16_t* status, char* text);
void WQMatrixEx(SrvHandle** handle, ResultBlock* block, const char* name, const char* missing,
                std::int16_t decimals, std::int16_t* rows, std::int16_t* columns,
                std::int16_t* status, char* text);
void WQComputeEx(SrvHandle** handle, ResultBlock* block, const char* expression,
                 const char* missing, std::int16_t decimals, std::int32_t frequency,
                 std::int32_t first, std::int32_t last, std::int32_t* out_frequency,
                 std::int32_t* session_first, std::int32_t* session_last, std::int16_t* first_index,
                 std::int16_t* last_index, std::int16_t* count, std::int16_t* status, char* text);

}  // extern "C"
