// libzolt32i.so: a file's fixed version record, whether a library registers itself, its
// registration and unregistration in our automation registry, the kind of filesystem a path
// lies on, and type libraries (which do not exist here). Every routine but DriveType answers
// -1 (all ones) for true and 0 for false; callers test the low 16 bits.
#pragma once

#include <cstdint>

#include "platform/com/file_version.h"

namespace quorin::utils {

inline constexpr std::int32_t Zolt32iTrue = -1;
inline constexpr std::int32_t Zolt32iFalse = 0;

enum drive_type : std::int32_t {
    DriveUnknown = 0,
    DriveNoRootFolder = 1,
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdRom = 5,
    DriveRamDisk = 6,
};

}  // namespace quorin::utils

extern "C" {
// True when the file is a library carrying the version record; it is copied into `info`.
std::int32_t GetFileVersion(const char* file_name, quorin::com::FixedFileInfo* info);
// True when the library exports the registration entries DllRegisterServer and
// DllUnregisterServer. The file is read, never loaded.
std::int32_t IsSelfRegister(const char* file_name);
// Load the library through the registry's checks and run its DllRegisterServer or
// DllUnregisterServer; true when that succeeded.
std::int32_t RegisterFile(const char* file_name);
std::int32_t UnregisterFile(const char* file_name);
// The kind of filesystem the path lies on (the current folder for an empty text): remote for
// network filesystems, RAM disk for tmpfs and ramfs, CD-ROM for ISO 9660 and UDF, fixed
// otherwise; no root folder when the path does not exist.
std::int32_t DriveType(const char* drive);
// There are no type libraries: the loader's failure code with its low 16 bits cleared.
std::int32_t RegisterType(const char* path);
}
