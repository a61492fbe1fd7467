// Conversion between the machine's byte order and the big-endian order of the wire (the Mch
// family). Each call converts in place and is its own inverse.
#pragma once

extern "C" {

void MchUnvWord(void* value);   // 2 bytes
void MchUnvLong(void* value);   // 4 bytes
void MchUnvSReal(void* value);  // 4 bytes
void MchUnvLReal(void* value);  // 8 bytes

}  // extern "C"
