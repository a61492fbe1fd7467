// libzolt32i.so; see zolt32i.h.
#include "utils/zolt32i/zolt32i.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/com/registry.h"
#include "utils/zolt32i/elf_exports.h"

// Implements the library's C entry points on top of three sources: the bytes of a mapped file, the
// registration code in com, and the system's statfs. The version and self-registration queries map
// the file and search its ELF exports, so the code of the file asked about does not run.
// Registration and unregistration share one helper that makes the path absolute and hands it on.
// The queries keep no state between calls, and a mapping lasts only as long as the call that made
// it.
QUORIN_FILE_VERSION();

namespace quorin::utils {

namespace {

// Filesystem magic numbers (statfs f_type) of the kinds told apart.
constexpr long NfsMagic = 0x6969;
constexpr long SmbMagic = 0x517B;
constexpr long CifsMagic = 0xFF534D42;
constexpr long Smb2Magic = 0xFE534D42;
constexpr long CephMagic = 0x00C36400;
constexpr long AfsMagic = 0x5346414F;
constexpr long TmpfsMagic = 0x01021994;
constexpr long RamfsMagic = 0x858458F6;
constexpr long IsofsMagic = 0x9660;
constexpr long UdfMagic = 0x15013346;
// What the type library loader gives for a file that is no type library.
constexpr std::uint32_t CannotLoadTypeLibrary = 0x80029C4Au;

// A file mapped read-only for as long as the object lives; empty when it cannot be.
class MappedFile {
  public:
    // Each failure just leaves the span empty, which the ELF search then answers with "not found",
    // so callers need no separate error check. The descriptor can be closed at once because a
    // mapping outlives it.
    explicit MappedFile(const char* path) {
        if (path == nullptr) return;
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        // Only regular files with contents are mapped: mmap refuses a length of zero, and the size
        // of a device or pipe says nothing about its data.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                              MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<const std::uint8_t*>(at);
                size_ = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    // A copy would unmap the same pages a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // The span is valid only while this object lives, so callers keep the object in a named local.
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

std::int32_t Truth(bool value) {
    return value ? Zolt32iTrue : Zolt32iFalse;
}

std::int32_t Register(const char* file_name, bool unregister) {
    if (file_name == nullptr || *file_name == '\0') return Zolt32iFalse;
    std::error_code error;
    // A relative name is resolved against the current folder; this does not test that the file
    // exists.
    const std::filesystem::path path = std::filesystem::absolute(file_name, error);
    if (error) return Zolt32iFalse;
    return Truth(com::RegisterServerLibrary(path.string(), unregister) == 0);
}

}  // namespace

}  // namespace quorin::utils

using namespace quorin;

extern "C" std::int32_t GetFileVersion(const char* file_name, com::FixedFileInfo* info) {
    const utils::MappedFile file(file_name);
    const auto record =
        utils::ElfExportedObject(file.bytes(), com::FileVersionSymbol, sizeof(com::FixedFileInfo));
    if (!record) return utils::Zolt32iFalse;
    // The record is 13 little-endian 32-bit words, put together from bytes because its place in
    // the file need not be aligned.
    std::uint32_t words[13] = {};
    for (std::size_t i = 0; i < 13; ++i)
        for (std::size_t b = 0; b < 4; ++b)
            words[i] |= std::uint32_t{(*record)[i * 4 + b]} << (8 * b);
    // Tested before anything is stored, so the caller's structure is untouched whenever the answer
    // is false.
    if (words[0] != com::FileVersionSignature) return utils::Zolt32iFalse;
    // A null structure is allowed and turns the call into a plain test for a version record.
    if (info != nullptr) {
        // The order of these pointers is the order of the words in the record: words[2] goes to
        // file_version_ms. Reordering them would mix up the fields.
        std::uint32_t* fields[] = {
            &info->signature,       &info->struc_version,      &info->file_version_ms,
            &info->file_version_ls, &info->product_version_ms, &info->product_version_ls,
            &info->file_flags_mask, &info->file_flags,         &info->file_os,
            &info->file_type,       &info->file_subtype,       &info->file_date_ms,
            &info->file_date_ls};
        for (std::size_t i = 0; i < 13; ++i)
            *fields[i] = words[i];
    }
    return utils::Zolt32iTrue;
}

extern "C" std::int32_t IsSelfRegister(const char* file_name) {
    const utils::MappedFile file(file_name);
    return utils::Truth(utils::ElfExports(file.bytes(), "DllRegisterServer") &&
                        utils::ElfExports(file.bytes(), "DllUnregisterServer"));
}

extern "C" std::int32_t RegisterFile(const char* file_name) {
    return utils::Register(file_name, false);
}

extern "C" std::int32_t UnregisterFile(const char* file_name) {
    return utils::Register(file_name, true);
}

extern "C" std::int32_t DriveType(const char* drive) {
    const std::string path = drive == nullptr || *drive == '\0' ? "." : drive;
    struct statfs info {};
    // Any statfs failure ends here, a refused access as well as a path that does not exist.
    if (::statfs(path.c_str(), &info) != 0) return utils::DriveNoRootFolder;
    // The CIFS and SMB2 numbers are above the signed 32-bit range, so matching them relies on a
    // 64-bit long. Kinds not listed count as fixed; unknown and removable are never returned.
    switch (static_cast<long>(info.f_type)) {
        case utils::NfsMagic:
        case utils::SmbMagic:
        case utils::CifsMagic:
        case utils::Smb2Magic:
        case utils::CephMagic:
        case utils::AfsMagic:
            return utils::DriveRemote;
        case utils::TmpfsMagic:
        case utils::RamfsMagic:
            return utils::DriveRamDisk;
        case utils::IsofsMagic:
        case utils::UdfMagic:
            return utils::DriveCdRom;
        default:
            return utils::DriveFixed;
    }
}

extern "C" std::int32_t RegisterType(const char*) {
    // The mask turns 0x80029C4A into 0x80020000, so a caller testing the low 16 bits reads false
    // although the value is not zero.
    return static_cast<std::int32_t>(utils::CannotLoadTypeLibrary & 0xFFFF0000u);
}
