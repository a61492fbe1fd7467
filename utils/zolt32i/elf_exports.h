// What a shared library exports, read from its file without loading it (loading would run its
// code): whether a name is in its dynamic symbol table, and the bytes of an exported data
// object. 64-bit little-endian ELF files only; every offset, count and size read from the file
// is checked against it, and anything else answers "not found".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorin::utils {

// True when the file's dynamic symbol table defines `name` (a function or an object).
bool ElfExports(std::span<const std::uint8_t> file, std::string_view name);

// The file bytes of the exported object `name` when it is defined, lies in a loaded segment's
// file image and has exactly `size` bytes.
std::optional<std::span<const std::uint8_t>> ElfExportedObject(std::span<const std::uint8_t> file,
                                                               std::string_view name,
                                                               std::size_t size);

}  // namespace quorin::utils
