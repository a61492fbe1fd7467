// Anonymous pipes whose ends a started program inherits, and the hand-over of a pipe record
// through another pipe. Starting programs lives in process.h; this file owns only the pipe
// record and its calls.
#pragma once

#include <cstdint>

extern "C" {

// The pipe record. It travels through pipes as 12 bytes (own-end flag, 3 bytes padding,
// read handle, write handle; little-endian), always through IpcEncodePipe/IpcDecodePipe.
struct IpcPipe {
    std::uint8_t own_end = 0;  // nonzero: this process holds the read end
    std::int32_t read_handle = -1;
    std::int32_t write_handle = -1;
};

// Every call reports through its last argument: 0 for success, 1 for failure.
void IpcPipCreate(IpcPipe* pipe, IpcPipe** out, std::uint8_t* status);
void IpcPipWrite(IpcPipe* pipe, const void* data, std::uint32_t length, std::uint8_t* status);
void IpcPipRead(IpcPipe* pipe, void* buffer, std::uint32_t length, std::uint32_t* count,
                std::uint8_t* status);
void IpcPipEndow(IpcPipe* pipe, std::uint8_t child_keeps_read, IpcPipe* other,
                 std::uint8_t* status);
void IpcPipInherit(IpcPipe* pipe, IpcPipe* record, std::uint8_t keep_read, IpcPipe** out,
                   std::uint8_t* status);
void IpcPipClose(IpcPipe* pipe, std::uint8_t* status);

}  // extern "C"

namespace quorin::portlib {

inline constexpr int PipeRecordSize = 12;

void IpcEncodePipe(const IpcPipe& pipe, std::uint8_t (&bytes)[PipeRecordSize]);
IpcPipe IpcDecodePipe(const std::uint8_t (&bytes)[PipeRecordSize]);

// Writes all of the bytes; a reader that has gone is a failure, never SIGPIPE.
bool WriteAll(int fd, const void* data, std::uint32_t length);
// Reads exactly length bytes; false at the end of the stream or on an error.
bool ReadExactly(int fd, void* buffer, std::uint32_t length);

}  // namespace quorin::portlib
