// The text-file printing library (libzolt32t.so): prints a plain text file on the default
// printer, line by line, without dialogs. The caller reports the result.
#pragma once

#include <cstdint>

extern "C" {

// 0 when the file was printed as one job; 1 when it cannot be read or the printer failed
// (a file that cannot be read starts no job).
std::int32_t TPrintFile(const char* path);

}  // extern "C"
