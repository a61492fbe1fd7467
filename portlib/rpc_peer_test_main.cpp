// Test-only program: the other end of an RPC stream, in another process.
//
//   rpc_peer engine FILE         takes its channel over from the parent (standard input is the
//                                hand-over pipe), answers the byte 0, then serves requests; it
//                                reports what it did into FILE, one line a write, "done" last
//   rpc_peer script SOCKET ROLE  opens a channel on the inherited socket and runs the item
//                                calls that standard input names, one a line, printing what
//                                it reads on standard output (the wire tests drive it)
//
// Requests of the engine mode (first item a long integer): 1 echo (a word, a string of that
// length, a long real; the answer repeats them), 2 interrupt channel (answers a port, then
// accepts and catches signals on it), 3 break? (answers 1 once a break came, within 20 s),
// 4 stall (never answers), 5 stop.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "portlib/breaks.h"
#include "portlib/named_pipes.h"
#include "portlib/pipes.h"
#include "portlib/rpc_stream.h"

namespace {

std::string OutFile;
std::atomic<int> Breaks{0};

void Say(const std::string& line) {
    const int fd = ::open(OutFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) std::_Exit(9);
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(9);
    ::close(fd);
}

void OnBreak() {
    ++Breaks;
}

int Engine() {
    SysSetBreak(OnBreak);
    std::uint8_t status = 9;
    NmpStartup(&status);
    IpcPipe hand;
    IpcPipInherit(nullptr, &hand, 1, nullptr, &status);
    Say("inherit pipe " + std::to_string(status));
    if (status != 0) return 3;
    RpcHandle channel[2] = {nullptr, nullptr};
    RpcInherit(&hand, 0, channel, &status);
    Say("inherit channel " + std::to_string(status));
    if (status != 0) return 3;
    IpcPipClose(&hand, &status);
    RpcQueryInfo info{};
    RpcQuery(channel, &info, &status);
    Say("role " + std::to_string(info.role) + " direction " + std::to_string(info.direction));
    Say("pid " + std::to_string(::getpid()));

    RpcSByte(channel, 0);
    RpcSFlush(channel, &status);
    for (;;) {
        std::int32_t request = 0;
        RpcRLInt(channel, &request);
        if (request == 1) {
            std::uint16_t length = 0;
            RpcRWord(channel, &length);
            std::string text(length, '\0');
            RpcRStr(channel, text.data(), length);
            double real = 0;
            RpcRLReal(channel, &real);
            RpcRFlush(channel, &status);
            if (status != 0) break;
            RpcSWord(channel, length);
            RpcSStr(channel, text.data(), length);
            RpcSLReal(channel, real);
            RpcSFlush(channel, &status);
        } else if (request == 2) {
            RpcRFlush(channel, &status);
            if (status != 0) break;
            NmpName name{};
            name.protocol = 1;
            NmpSocket listening = NMP_NO_SOCKET;
            NmpOriginate(&name, &listening, &status);
            RpcSByte(channel, status);
            RpcSStr(channel, name.port, sizeof name.port);
            RpcSFlush(channel, &status);
            NmpSocket signals = listening;
            NmpConnect(&name, &signals, &status);
            NmpClose(listening, &status);
            NmpSigCatch(signals, &status);
            Say("catching " + std::to_string(status));
        } else if (request == 3) {
            RpcRFlush(channel, &status);
            if (status != 0) break;
            for (int i = 0; i < 2000 && Breaks.load() == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            RpcSBoolean(channel, Breaks.load() != 0);
            RpcSFlush(channel, &status);
        } else if (request == 4) {
            Say("stalling");
            std::this_thread::sleep_for(std::chrono::seconds(60));
        } else {
            RpcRFlush(channel, &status);
            break;
        }
    }
    RpcQuery(channel, &info, &status);
    Say("status " + std::to_string(status) + " socket " + std::to_string(info.socketStatus));
    RpcClose(channel, &status);
    Say("done");
    return 0;
}

std::string HexOf(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::vector<std::uint8_t> BytesOf(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Item calls named on standard input: "S KIND HEXBITS", "T HEXBYTES" (a string), "F" (send
// flush), "R KIND", "RT COUNT" (a string read), "G" (read flush). Reads print "KIND HEXBITS",
// "text HEXBYTES"; flushes print "flush STATUS".
int Script(const char* socketText, const char* roleText) {
    std::uint8_t status = 9;
    NmpStartup(&status);
    RpcHandle channel[2] = {nullptr, nullptr};
    RpcOpen(static_cast<NmpSocket>(std::atoi(socketText)),
            static_cast<std::uint8_t>(std::atoi(roleText)), 0, 0, 0, channel, &status);
    if (status != 0) return 3;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb, kind, value;
        words >> verb >> kind >> value;
        if (verb == "S") {
            const std::uint64_t bits = std::stoull(value, nullptr, 16);
            if (kind == "bool") RpcSBoolean(channel, static_cast<std::uint8_t>(bits));
            if (kind == "byte") RpcSByte(channel, static_cast<std::uint8_t>(bits));
            if (kind == "char") RpcSChar(channel, static_cast<std::uint8_t>(bits));
            if (kind == "word") RpcSWord(channel, static_cast<std::uint16_t>(bits));
            if (kind == "lint") RpcSLInt(channel, static_cast<std::int32_t>(bits));
            if (kind == "sreal") {
                float v;
                auto b32 = static_cast<std::uint32_t>(bits);
                std::memcpy(&v, &b32, sizeof v);
                RpcSSReal(channel, v);
            }
            if (kind == "lreal") {
                double v;
                std::memcpy(&v, &bits, sizeof v);
                RpcSLReal(channel, v);
            }
        } else if (verb == "T") {
            std::vector<std::uint8_t> bytes = BytesOf(kind);
            RpcSStr(channel, reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size()));
        } else if (verb == "F" || verb == "G") {
            verb == "F" ? RpcSFlush(channel, &status) : RpcRFlush(channel, &status);
            std::cout << "flush " << int{status} << "\n";
        } else if (verb == "RT") {
            std::vector<std::uint8_t> text(std::stoul(kind));
            RpcRStr(channel, reinterpret_cast<char*>(text.data()),
                    static_cast<std::uint32_t>(text.size()));
            std::cout << "text " << HexOf(text.data(), text.size()) << "\n";
        } else if (verb == "R") {
            std::uint8_t raw[8] = {};
            std::size_t size = 1;
            if (kind == "bool") RpcRBoolean(channel, raw);
            if (kind == "byte") RpcRByte(channel, raw);
            if (kind == "char") RpcRChar(channel, raw);
            std::uint64_t bits = raw[0];
            if (kind == "word") {
                std::uint16_t v = 0;
                RpcRWord(channel, &v);
                bits = v;
                size = 2;
            } else if (kind == "lint") {
                std::int32_t v = 0;
                RpcRLInt(channel, &v);
                bits = static_cast<std::uint32_t>(v);
                size = 4;
            } else if (kind == "sreal") {
                float v = 0;
                RpcRSReal(channel, &v);
                std::uint32_t b32;
                std::memcpy(&b32, &v, sizeof b32);
                bits = b32;
                size = 4;
            } else if (kind == "lreal") {
                double v = 0;
                RpcRLReal(channel, &v);
                std::memcpy(&bits, &v, sizeof bits);
                size = 8;
            }
            char text[24];
            std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(2 * size),
                          static_cast<unsigned long long>(bits));
            std::cout << kind << " " << text << "\n";
        }
    }
    RpcClose(channel, &status);
    std::cout << "close " << int{status} << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "engine") {
        OutFile = argv[2];
        return Engine();
    }
    if (mode == "script" && argc >= 4) return Script(argv[2], argv[3]);
    return 2;
}
