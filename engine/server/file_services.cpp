// The file and system requests of a client: whole text files down and up, checking and
// erasing files, binary files by id, and the engine's system type. The file routines
// themselves (names, search path, descriptors) belong to the kernel's file layer; this unit
// owns only the record of which binary files each client opened and left open.
#include "server/file_services.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/file_search.h"
#include "kernel/number_text.h"
#include "server/service_support.h"

namespace quorin {

namespace {

// The system type the engine gives itself at start-up.
constexpr std::int16_t EngineSystemType = 8;

// A binary file a client opened. The descriptor is kept to tell the file from a later one
// that took the same handle, should the file layer have closed it behind our back.
struct client_file_type {
    std::int32_t handle = NoFileHandle;
    int fd = -1;
    RpcChannel* owner = nullptr;
};

struct file_services_type {
    std::vector<client_file_type> open;
};
file_services_type FileServices;

// A client's text up to its first 0, as the engine would store it.
std::string ReceiveClientText(RpcHandle* channel) {
    std::string text = ReceiveCountedText(channel);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

filename ClientFilename(std::string_view text) {
    filename name;
    ParseFilename(text, MakeKey8("LST"), name);
    return name;
}

void SendStatus(RpcHandle* channel, std::int32_t status) {
    RpcSSInt(channel, static_cast<std::int16_t>(status));
}

void EndReply(RpcHandle* channel) {
    std::uint8_t status = 0;
    RpcSFlush(channel, &status);
}

int DescriptorOf(std::int32_t handle) {
    const auto& table = FileSearch.open_files;
    if (handle < 1 || static_cast<std::size_t>(handle) > table.size()) return -1;
    return table[static_cast<std::size_t>(handle) - 1].get();
}

// The entry of a file the client opened and that is still open; null for any other id.
client_file_type* FindClientFile(RpcChannel* owner, std::int32_t id) {
    for (client_file_type& f : FileServices.open) {
        if (f.owner == owner && f.handle == id) {
            if (DescriptorOf(f.handle) == f.fd) return &f;
            return nullptr;
        }
    }
    return nullptr;
}

void ForgetClientFile(std::int32_t handle) {
    std::erase_if(FileServices.open,
                  [handle](const client_file_type& f) { return f.handle == handle; });
}

// What the file layer answers for a handle that is not open; any id a client did not get
// from its own open, or closed since, gets the same.
constexpr std::int32_t NotOpenResult = -EBADF;

// ---- 21: a text file down, each line followed by CR LF, cut at the client's size.
void DownloadTextFile(RpcHandle* channel) {
    const std::string path = ReceiveClientText(channel);
    std::uint16_t size = 0;
    RpcRWord(channel, &size);
    if (!EndOfRequest(channel)) return;
    ReplyText reply(size);
    std::int32_t status = 1;
    {
        ServiceScope scope(false);
        filename name = ClientFilename(path);
        bool failed = false;
        bool found = false;
        CheckWritable(name, true, failed, found);
        if (found) {
            text_file file;
            OpenTextRead(file, name);
            if (FileSearch.FileResult == 0) {
                std::string line;
                while (!reply.Full() && ReadTextLine(file, line)) {
                    reply.PutString(line);
                    reply.PutLineEnd();
                }
                status = 0;
            }
        }
    }
    SendCountedText(channel, reply.Text());
    SendStatus(channel, status);
    EndReply(channel);
}

// ---- 22: a text file up; CR LF ends a line, every other character is written as it is.
std::int32_t WriteUploadedText(filename& name, std::string_view contents) {
    text_file file;
    OpenTextWrite(file, name);
    if (FileSearch.FileResult != 0) return 1;
    bool ok = true;
    std::size_t start = 0;
    while (ok) {
        const std::size_t end = contents.find("\r\n", start);
        if (end == std::string_view::npos) {
            ok = WriteTextString(file, contents.substr(start)) == 0;
            break;
        }
        ok = WriteTextLine(file, contents.substr(start, end - start)) == 0;
        start = end + 2;
    }
    ok = CloseTextFile(file) == 0 && ok;
    return ok ? 0 : 1;
}

void UploadTextFile(RpcHandle* channel) {
    const std::string path = ReceiveClientText(channel);
    const std::string contents = ReceiveClientText(channel);
    if (!EndOfRequest(channel)) return;
    std::int32_t status = 1;
    {
        ServiceScope scope(false);
        filename name = ClientFilename(path);
        bool failed = true;
        bool found = false;
        CheckWritable(name, false, failed, found);
        if (!failed) status = WriteUploadedText(name, contents);
    }
    SendStatus(channel, status);
    EndReply(channel);
}

// ---- 25
void ServeSystemID(RpcHandle* channel) {
    if (!EndOfRequest(channel)) return;
    RpcSSInt(channel, EngineSystemType);
    SendStatus(channel, 0);
    EndReply(channel);
}

// ---- 26: where the file is or would go, whether it exists and whether it can be written.
void CheckClientFile(RpcHandle* channel) {
    const std::string path = ReceiveClientText(channel);
    std::uint8_t search = 0;
    RpcRBoolean(channel, &search);
    std::uint16_t size = 0;
    RpcRWord(channel, &size);
    if (!EndOfRequest(channel)) return;
    ReplyText reply(size);
    bool failed = true;
    bool found = false;
    {
        ServiceScope scope(false);
        filename name = ClientFilename(path);
        CheckWritable(name, search != 0, failed, found);
        reply.PutString(FilenameToString(name, false));
    }
    SendCountedText(channel, reply.Text());
    RpcSBoolean(channel, found ? 1 : 0);
    RpcSBoolean(channel, failed ? 1 : 0);
    SendStatus(channel, 0);
    EndReply(channel);
}

// ---- 27
void DeleteClientFile(RpcHandle* channel) {
    const std::string path = ReceiveClientText(channel);
    if (!EndOfRequest(channel)) return;
    std::int32_t status = -1;
    {
        ServiceScope scope(false);
        status = EraseFile(ClientFilename(path));
    }
    SendStatus(channel, status);
    EndReply(channel);
}

// ---- 28: the handle becomes the client's file id. A file written goes where it is named,
// as the engine's own data files do; one read is searched for along the path.
void OpenClientFile(RpcHandle* channel) {
    const std::string path = ReceiveClientText(channel);
    std::uint8_t for_writing = 0;
    RpcRBoolean(channel, &for_writing);
    if (!EndOfRequest(channel)) return;
    std::int32_t handle = NoFileHandle;
    {
        ServiceScope scope(false);
        filename name = ClientFilename(path);
        const bool writable = for_writing != 0;
        std::int32_t size = 0;
        std::int32_t result = 0;
        bool failed = true;
        OpenBinaryFile(name, {}, writable, false, !writable, handle, size, result, failed);
        if (failed) handle = NoFileHandle;
        // The file layer marks a file it creates with one byte; the client's file holds
        // only the bytes the client writes, so that an empty file copied here stays empty.
        if (handle != NoFileHandle && writable && size == 0 &&
            ::ftruncate(DescriptorOf(handle), 0) != 0) {
            CloseBinaryFile(handle);
            handle = NoFileHandle;
        }
        if (handle != NoFileHandle) {
            ForgetClientFile(handle);
            FileServices.open.push_back({handle, DescriptorOf(handle), *channel});
        }
    }
    RpcSLInt(channel, handle);
    SendStatus(channel, handle != NoFileHandle ? 0 : 1);
    EndReply(channel);
}

// ---- 29
void CloseClientFile(RpcHandle* channel) {
    std::int32_t id = NoFileHandle;
    RpcRLInt(channel, &id);
    if (!EndOfRequest(channel)) return;
    std::int32_t status = 0;
    {
        ServiceScope scope(false);
        if (FindClientFile(*channel, id) != nullptr) {
            status = CloseBinaryFile(id);
            ForgetClientFile(id);
        } else {
            status = NotOpenResult;
        }
    }
    SendStatus(channel, status);
    EndReply(channel);
}

// ---- 30: a short read is no failure; at the end of the file the count is 0.
void ReadClientFile(RpcHandle* channel) {
    std::int32_t id = NoFileHandle;
    RpcRLInt(channel, &id);
    std::uint16_t maximum = 0;
    RpcRWord(channel, &maximum);
    if (!EndOfRequest(channel)) return;
    std::vector<std::uint8_t> bytes(maximum);
    std::int32_t result = 0;
    std::int32_t moved = 0;
    {
        ServiceScope scope(false);
        if (FindClientFile(*channel, id) != nullptr) {
            ReadBlock(id, maximum, bytes.data(), false, result, moved);
        } else {
            result = NotOpenResult;
        }
    }
    if (moved < 0 || moved > maximum) moved = 0;
    RpcSWord(channel, static_cast<std::uint16_t>(moved));
    for (std::int32_t i = 0; i < moved; ++i)
        RpcSByte(channel, bytes[static_cast<std::size_t>(i)]);
    SendStatus(channel, result);
    EndReply(channel);
}

// ---- 31: a short write is a failure.
void WriteClientFile(RpcHandle* channel) {
    std::int32_t id = NoFileHandle;
    RpcRLInt(channel, &id);
    std::uint16_t n = 0;
    RpcRWord(channel, &n);
    if (ServiceChannelStatus(channel) != RpcOk) return;
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t& b : bytes) {
        RpcRByte(channel, &b);
        if (ServiceChannelStatus(channel) != RpcOk) return;
    }
    if (!EndOfRequest(channel)) return;
    std::int32_t result = 0;
    std::int32_t moved = 0;
    {
        ServiceScope scope(false);
        if (FindClientFile(*channel, id) != nullptr) {
            WriteBlock(id, n, bytes.data(), true, result, moved);
        } else {
            result = NotOpenResult;
        }
    }
    if (moved < 0 || moved > n) moved = 0;
    RpcSWord(channel, static_cast<std::uint16_t>(moved));
    SendStatus(channel, result);
    EndReply(channel);
}

}  // namespace

void CloseClientFiles(RpcChannel* client) {
    for (const client_file_type& f : FileServices.open) {
        if (f.owner == client && DescriptorOf(f.handle) == f.fd) CloseBinaryFile(f.handle);
    }
    std::erase_if(FileServices.open,
                  [client](const client_file_type& f) { return f.owner == client; });
}

bool RunFileService(std::uint8_t code, RpcHandle* channel) {
    switch (static_cast<RequestCode>(code)) {
        case RequestCode::Download:
            DownloadTextFile(channel);
            return true;
        case RequestCode::Upload:
            UploadTextFile(channel);
            return true;
        case RequestCode::SystemID:
            ServeSystemID(channel);
            return true;
        case RequestCode::FileCheck:
            CheckClientFile(channel);
            return true;
        case RequestCode::FileErase:
            DeleteClientFile(channel);
            return true;
        case RequestCode::FileOpen:
            OpenClientFile(channel);
            return true;
        case RequestCode::FileClose:
            CloseClientFile(channel);
            return true;
        case RequestCode::FileRead:
            ReadClientFile(channel);
            return true;
        case RequestCode::FileWrite:
            WriteClientFile(channel);
            return true;
        default:
            return false;
    }
}

}  // namespace quorin
