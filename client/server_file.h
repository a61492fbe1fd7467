// Copies between a file of the client's machine and a file of the engine's, in chunks over
// the stub's file requests (SrvFileOpen, SrvFileRead, SrvFileWrite, SrvFileClose). A client
// file is written beside its name and renamed over it only when the whole copy arrived, so a
// failed copy leaves an existing file whole and no partial file behind. Plain C++ for the
// client programs (the dialog library, the front end); the stub's session is the caller's.
#pragma once

#include <string>

#include "client/srvlink.h"

namespace quorin::client {

struct server_file_options {
    // Bytes asked for by each read of the engine's file, and sent by each write.
    int read_chunk = 1024;
    int write_chunk = 2048;
    // Line ends: LF becomes CR LF when fetching, CR is dropped when sending.
    bool convert_line_ends = false;
};

// The engine's `engine_file` to the client's `client_file`. False, with the reason, when either
// file cannot be opened or a read or write fails; the client file is then as it was.
bool FetchServerFile(SrvHandle** handle, const std::string& engine_file,
                     const std::string& client_file, const server_file_options& options,
                     std::string* error = nullptr);

// The client's `client_file` to the engine's `engine_file` (erased first).
bool SendServerFile(SrvHandle** handle, const std::string& client_file,
                    const std::string& engine_file, const server_file_options& options,
                    std::string* error = nullptr);

}  // namespace quorin::client
