// Starting programs (with a pipe as their standard input), running a command line through
// the shell, and the small process services: joined arguments, environment lookup, exit.
// Programs are always started from an argument vector; only SysExec runs a shell, since
// running a shell command line is its job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portlib/pipes.h"

extern "C" {

// Show modes of IpcSpawnEx. Mode 0 starts the program detached (a session of its own, no
// terminal); the others start it beside us. There are no console windows to show.
void IpcSpawnEx(const char* program, const char* arguments, const char* title,
                std::uint8_t show_mode, IpcPipe* pipe, std::uint8_t* status);
void IpcSpawn(const char* program, const char* arguments, IpcPipe* pipe, std::uint8_t* status);

// Runs the command line through /bin/sh and waits; status is the low 16 bits of its exit
// code (128 + the signal for a shell ended by a signal), -1 when the shell does not start.
void SysExec(const char* command_line, std::int16_t* status);
void SysAsmParms(int count, char** vector, char* buffer, int size);
void SysEnv(const char* name, char* buffer, int size);
[[noreturn]] void SysExit(int code);

}  // extern "C"

namespace quorin::portlib {

// The argument vector of a start: the program, then the words of the argument text (split
// at blanks and tabs; a double-quoted stretch stays one word, without its quotes).
std::vector<std::string> SpawnArguments(const char* program, const char* arguments);

// Starts the program (looked up along PATH when it has no '/') with exactly these arguments
// after it, no shell between, and waits for it. Breaks meanwhile are passed on to it.
// Gives the status as SysExec does: -1 when it cannot be started.
std::int16_t RunProgram(const std::string& program, const std::vector<std::string>& arguments);
// The same, with what the program writes to its standard output and error collected in
// `output` instead of passed through; its standard input is empty.
std::int16_t RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& output);

}  // namespace quorin::portlib
