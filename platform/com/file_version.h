// The fixed version record a library carries: 52 bytes, thirteen little-endian 32-bit words
// (signature, structure version, file version high and low, product version high and low,
// flags mask, flags, operating system, file type, file subtype, file date high and low). A
// library defines it with QUORIN_FILE_VERSION; the registration library reads it from the file
// without loading the library.
#pragma once

#include <cstdint>

namespace quorin::com {

inline constexpr const char* FileVersionSymbol = "QuorinFileVersion";
inline constexpr std::uint32_t FileVersionSignature = 0xFEEF04BDu;

struct FixedFileInfo {
    std::uint32_t signature = FileVersionSignature;
    std::uint32_t struc_version = 0x00010000u;
    std::uint32_t file_version_ms = 0;
    std::uint32_t file_version_ls = 0;
    std::uint32_t product_version_ms = 0;
    std::uint32_t product_version_ls = 0;
    std::uint32_t file_flags_mask = 0x3Fu;
    std::uint32_t file_flags = 0;
    std::uint32_t file_os = 0x00040004u;  // 32-bit Windows NT, as older readers expect
    std::uint32_t file_type = 2;          // a library
    std::uint32_t file_subtype = 0;
    std::uint32_t file_date_ms = 0;
    std::uint32_t file_date_ls = 0;
};
static_assert(sizeof(FixedFileInfo) == 52);

constexpr FixedFileInfo MakeFileVersion(std::uint16_t major, std::uint16_t minor,
                                        std::uint16_t build, std::uint16_t revision) {
    FixedFileInfo info;
    info.file_version_ms = std::uint32_t{major} << 16 | minor;
    info.file_version_ls = std::uint32_t{build} << 16 | revision;
    info.product_version_ms = info.file_version_ms;
    info.product_version_ls = info.file_version_ls;
    return info;
}

}  // namespace quorin::com

// Exports the library's version record (once per library, at namespace scope): the project's
// version, which the library's target passes in (quorin_file_version in CMake). Every library
// exports the same name, and a process loads several of them (the invoke dispatcher makes the
// batch graph object): the record lives in a section of its own, which the address sanitizer
// leaves alone instead of taking the same name in two libraries for one global defined twice.
#define QUORIN_FILE_VERSION()                                                                  \
    extern "C" __attribute__((visibility("default"), used, section(".rodata.quorin_version"))) \
    const quorin::com::FixedFileInfo QuorinFileVersion =                                       \
        quorin::com::MakeFileVersion(QUORIN_VERSION_MAJOR, QUORIN_VERSION_MINOR, 0, 0)
