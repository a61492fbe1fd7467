// Number to text of the runtime: decimal integers and fixed-point reals in caller buffers of
// `size` bytes with the terminator. A number that does not fit fills the buffer with "*".
#pragma once

#include <cstdint>

extern "C" {

// Right-aligned in `width` characters; a longer text stands unpadded.
void EncInt(std::int32_t value, std::int32_t width, char* buffer, std::int32_t size);

// Fixed point with `decimals` decimals, rounded half up. Padded with blanks to the absolute
// width: in front for a width of 0 or more, behind for a negative width. A value that is
// not a finite number fills the buffer with "*".
void EncReal(double value, std::int32_t width, std::int32_t decimals, char* buffer,
             std::int32_t size);

}  // extern "C"
