// Machine primitives: the break flag that another thread sets, byte moves, the clock,
// program arguments and the double-byte lead-byte test.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// 1 after a break request. The only engine value written by another thread.
extern std::atomic<std::uint8_t> BreakFlag;

void RegisterBreakHandler();
void ClearBreak();
// Breaks delivered so far: clearing the flag does not undo one, so a loop can tell that a
// break came while a command it ran honoured and cleared it.
std::uint64_t BreaksDelivered();
[[noreturn]] void HaltProgram();

struct now_type {
    int year, month, day, hour, minute, second;
};
now_type GetNow();

void SetProgramArguments(int argc, char** argv);
std::string GetParam(int n);

void FillBytes(void* address, std::uint16_t count, std::uint8_t byte);
// forward: copies count bytes from source to destination (overlap handled); otherwise copies
// the count bytes that end at source to the count bytes that end at destination.
void MoveBytes(void* destination, const void* source, std::uint16_t count, bool forward);

// True when the file at path belongs to the user running the engine and neither its group
// nor anyone else may write it. A start-up file found in a shared folder runs its commands
// as ours: one that another user could have written is not taken.
bool OwnedByUserAlone(const std::string& path);
// Takes write permission from group and others on an open file: a file the engine reads back
// at start-up must pass OwnedByUserAlone whatever the user's umask.
bool WithholdWritesFromOthers(std::FILE* file);

// Files written without a name until they are whole, so that a writer killed part-way leaves
// nothing behind. OpenUnnamedBeside: such a file in the folder of path with the mode given,
// or -1 where the file system does not allow one. LinkUnnamedBeside: gives the file open on
// fd a fresh hidden name beside path (to be renamed over it); empty when it cannot.
// LinkUnnamedAt: gives it the name path itself; false when that exists or cannot be made.
int OpenUnnamedBeside(const std::string& path, unsigned mode);
std::string LinkUnnamedBeside(int fd, const std::string& path);
bool LinkUnnamedAt(int fd, const std::string& path);

// Where a file system allows no unnamed file, the writer uses a hidden temporary instead:
// ".quorin-" and six letters in the folder of path, close-on-exec, with the same mark of use
// as an unnamed file (a lock held while it is open, which the sweep below respects). Returns
// the descriptor and sets name, or -1 (errno set).
int OpenHiddenBeside(const std::string& path, std::string& name);
// Removes what killed writers left in folder: hidden temporaries of our pattern, owned by
// this user, that no open file holds and that have not changed for a minute. Never follows
// a link; anything else of that name stays.
void SweepStaleTemporaries(const std::string& folder);
bool IsHiddenTemporaryName(std::string_view name);

// Code page whose lead bytes the text writers protect: 932, 936, 949 or 950; 0 for none.
// Chosen by a setting, never by the system locale.
extern int LeadByteCodePage;
bool IsLeadByte(std::uint8_t byte);
bool IsLeadByteBefore(std::uint8_t before, std::uint8_t byte, std::uint8_t character);

}  // namespace quorin

// The engine's one exported routine: the break service calls it on its own thread.
extern "C" void handlerBreak();
