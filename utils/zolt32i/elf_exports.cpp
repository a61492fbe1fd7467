// Reading a shared library's dynamic symbols from its file; see elf_exports.h.
#include "utils/zolt32i/elf_exports.h"

#include <elf.h>

#include <cstring>

namespace quorin::utils {

namespace {

// Little-endian reads at an offset, refused when they would leave the file.
class Reader {
  public:
    // Holds only a view, so the caller's bytes must outlive the reader and any span it hands out.
    explicit Reader(std::span<const std::uint8_t> file) : file_(file) {}

    // Compares the size with the room left after the offset instead of adding the two, because a
    // sum of 64-bit numbers taken from the file could wrap round and pass. In a 100-byte file,
    // offset 96 takes 4 bytes but not 5.
    bool Fits(std::uint64_t offset, std::uint64_t size) const {
        return offset <= file_.size() && size <= file_.size() - offset;
    }
    // Builds the value byte by byte, so neither the host's byte order nor the alignment of the
    // offset matters: bytes 34 12 give 0x1234. On false the value is left as it was.
    template <typename T>
    bool Read(std::uint64_t offset, T& value) const {
        if (!Fits(offset, sizeof(T))) return false;
        value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(file_[offset + i]) << (8 * i));
        return true;
    }
    // Does no check of its own: call Fits with the same range first, since subspan past the end is
    // undefined.
    std::span<const std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t size) const {
        return file_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    // The NUL-ended name at `offset` of a string table [table, table + table_size).
    bool NameIs(std::uint64_t table, std::uint64_t table_size, std::uint64_t offset,
                std::string_view name) const {
        if (offset >= table_size || !Fits(table, table_size)) return false;
        const std::uint64_t room = table_size - offset;
        // The name needs one byte more than its length for the closing NUL. With a 10-byte table
        // and offset 6 there are 4 bytes left, so a 3-letter name can match and a 4-letter one is
        // refused before memcmp reads anything.
        if (name.size() >= room) return false;
        const auto* at = file_.data() + table + offset;
        return std::memcmp(at, name.data(), name.size()) == 0 && at[name.size()] == 0;
    }

  private:
    std::span<const std::uint8_t> file_;
};

// The value is an address in the loaded library, not a place in the file; ElfExportedObject
// translates it.
struct symbol {
    std::uint64_t value = 0;
    std::uint64_t size = 0;
    std::uint16_t section = 0;
};

// The defined dynamic symbol `name`, found through the section headers' SHT_DYNSYM table and
// the string table it links to.
std::optional<symbol> FindDynamicSymbol(const Reader& r, std::string_view name) {
    // The identification bytes come first because the Elf64 field offsets used below hold only for
    // a 64-bit little-endian file. An empty file already fails on the first byte.
    std::uint8_t ident[EI_NIDENT] = {};
    for (std::size_t i = 0; i < EI_NIDENT; ++i)
        if (!r.Read(i, ident[i])) return std::nullopt;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 ||
        ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    std::uint64_t section_offset = 0;
    std::uint16_t section_entry = 0, section_count = 0;
    // The entry size read from the file is the step between headers, so it may exceed the
    // structure but not fall short of it. The product cannot overflow, as both factors are 16-bit.
    if (!r.Read(offsetof(Elf64_Ehdr, e_shoff), section_offset) ||
        !r.Read(offsetof(Elf64_Ehdr, e_shentsize), section_entry) ||
        !r.Read(offsetof(Elf64_Ehdr, e_shnum), section_count) ||
        section_entry < sizeof(Elf64_Shdr) ||
        !r.Fits(section_offset, std::uint64_t{section_entry} * section_count))
        return std::nullopt;
    // Reads one section header and also requires the section's contents to lie in the file. The
    // index is checked here because it may be a link number read from the file.
    const auto section = [&](std::uint32_t index, std::uint32_t& type, std::uint64_t& offset,
                             std::uint64_t& size, std::uint32_t& link, std::uint64_t& entry) {
        if (index >= section_count) return false;
        const std::uint64_t at = section_offset + std::uint64_t{index} * section_entry;
        return r.Read(at + offsetof(Elf64_Shdr, sh_type), type) &&
               r.Read(at + offsetof(Elf64_Shdr, sh_offset), offset) &&
               r.Read(at + offsetof(Elf64_Shdr, sh_size), size) &&
               r.Read(at + offsetof(Elf64_Shdr, sh_link), link) &&
               r.Read(at + offsetof(Elf64_Shdr, sh_entsize), entry) && r.Fits(offset, size);
    };
    for (std::uint32_t i = 0; i < section_count; ++i) {
        std::uint32_t type = 0, link = 0, names_type = 0, names_link = 0;
        std::uint64_t offset = 0, size = 0, entry = 0, names = 0, names_size = 0, names_entry = 0;
        // A header that cannot be used is passed over, so one odd section does not hide the symbol
        // table behind it.
        if (!section(i, type, offset, size, link, entry) || type != SHT_DYNSYM) continue;
        // Once the symbol table is found, a bad entry size or string table ends the search. The
        // lower bound on the entry size also keeps the step below from being zero, which would
        // never advance.
        if (entry < sizeof(Elf64_Sym) ||
            !section(link, names_type, names, names_size, names_link, names_entry) ||
            names_type != SHT_STRTAB)
            return std::nullopt;
        // A partial entry at the end is ignored: 50 bytes of 24-byte entries give two symbols.
        for (std::uint64_t at = offset; at + entry <= offset + size; at += entry) {
            std::uint32_t name_offset = 0;
            symbol found;
            if (!r.Read(at + offsetof(Elf64_Sym, st_name), name_offset) ||
                !r.Read(at + offsetof(Elf64_Sym, st_shndx), found.section) ||
                !r.Read(at + offsetof(Elf64_Sym, st_value), found.value) ||
                !r.Read(at + offsetof(Elf64_Sym, st_size), found.size))
                return std::nullopt;
            // An undefined entry is a name the library imports from elsewhere, so it must not
            // count as an export.
            if (found.section == SHN_UNDEF) continue;
            if (r.NameIs(names, names_size, name_offset, name)) return found;
        }
        // Only the first usable dynamic symbol table is searched; a miss there is final.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool ElfExports(std::span<const std::uint8_t> file, std::string_view name) {
    return FindDynamicSymbol(Reader(file), name).has_value();
}

std::optional<std::span<const std::uint8_t>> ElfExportedObject(std::span<const std::uint8_t> file,
                                                               std::string_view name,
                                                               std::size_t size) {
    const Reader r(file);
    const std::optional<symbol> found = FindDynamicSymbol(r, name);
    // The size must match exactly, so a record of another layout is refused rather than read in
    // part.
    if (!found || found->size != size) return std::nullopt;
    // The object's address to its place in the file through the loaded segment holding it.
    std::uint64_t program_offset = 0;
    std::uint16_t program_entry = 0, program_count = 0;
    if (!r.Read(offsetof(Elf64_Ehdr, e_phoff), program_offset) ||
        !r.Read(offsetof(Elf64_Ehdr, e_phentsize), program_entry) ||
        !r.Read(offsetof(Elf64_Ehdr, e_phnum), program_count) || program_entry < sizeof(Elf64_Phdr))
        return std::nullopt;
    for (std::uint32_t i = 0; i < program_count; ++i) {
        const std::uint64_t at = program_offset + std::uint64_t{i} * program_entry;
        std::uint32_t type = 0;
        std::uint64_t offset = 0, address = 0, file_size = 0;
        if (!r.Read(at + offsetof(Elf64_Phdr, p_type), type) ||
            !r.Read(at + offsetof(Elf64_Phdr, p_offset), offset) ||
            !r.Read(at + offsetof(Elf64_Phdr, p_vaddr), address) ||
            !r.Read(at + offsetof(Elf64_Phdr, p_filesz), file_size))
            return std::nullopt;
        // Subtractions in this order cannot wrap, as each is guarded by the test before it. For a
        // segment at 0x1000 with 0x200 file bytes, a 16-byte object at 0x11F0 just fits and one at
        // 0x11F1 does not. The file size is used, not the memory size, so an object in the
        // zero-filled tail is not found.
        if (type != PT_LOAD || found->value < address || found->value - address > file_size ||
            size > file_size - (found->value - address))
            continue;
        // The distance into the segment is the same in memory and in the file: with a segment
        // offset of 0x3000, address 0x11F0 above lies at 0x31F0.
        const std::uint64_t place = offset + (found->value - address);
        if (!r.Fits(place, size)) return std::nullopt;
        return r.Bytes(place, size);
    }
    return std::nullopt;
}

}  // namespace quorin::utils
