// Copying files between this machine and the engine's in blocks of 1024 bytes over the client
// stub's file requests (open, read, write, close). Owns the transfer loops only; which files
// move, and the boxes, belong to the callers in server_calls. A download never harms the file
// it replaces: it is written beside it and renamed over it once complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/srvlink.h"

namespace quorin::frontend {

inline constexpr std::int16_t TransferBlockSize = 1024;
inline constexpr int TransferFailed = -99;

// Called after each block that moved, with the bytes moved so far.
using TransferProgress = std::function<void(std::int64_t bytes)>;

// Line ends change only for an engine that does not run on this kind of machine: LF comes back
// as CR LF.
struct transfer_settings_type {
    bool text_mode = false;
    bool unix_engine = false;
    TransferProgress progress;
};

// 0, or -99 on any failure; the client file is replaced only by a complete copy.
int DownloadFile(SrvHandle** handle, const std::string& server_name, const std::string& client_path,
                 const transfer_settings_type& settings);
// The whole engine file as a text; 0 or -99.
int ReadServerFile(SrvHandle** handle, const std::string& server_name, std::string& contents,
                   const transfer_settings_type& settings);
// Writes `contents` as the engine file in blocks; 0 or -99.
int WriteServerFile(SrvHandle** handle, const std::string& server_name,
                    const std::string& contents);

}  // namespace quorin::frontend
