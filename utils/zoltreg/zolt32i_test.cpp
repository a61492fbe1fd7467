// libzolt32i.so on our own libraries: the version record read from the file, self-registration
// told from the exports, registration through the automation registry (create by ProgID, then
// 429 after unregistering), filesystem kinds, type libraries, and damaged files read safely.
#include "utils/zolt32i/zolt32i.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/registry.h"
#include "utils/zolt32i/elf_exports.h"
#include "utils/zoltreg/reg_edit.h"

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, not an error, so callers need a check that
// fails on empty data.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test a new temporary folder and points QUORIN_CLASSES at a classes.ini inside it, so
// registrations made by one test don't carry over to the next.
class Zolt32i : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zolt32i_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QUORIN_CLASSES");
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(Zolt32i, VersionRecordsAreReadFromTheFile) {
    com::FixedFileInfo info;
    // Cleared first, so the signature check below proves that the call filled the record.
    info.signature = 0;
    EXPECT_EQ(GetFileVersion(QUORIN_ZOLT32E, &info), -1);
    EXPECT_EQ(info.signature, com::FileVersionSignature);
    EXPECT_EQ(VersionText(info.file_version_ms, info.file_version_ls), QUORIN_VERSION_TEXT);
    // Each 32-bit value splits into two signed 16-bit halves, high half first: 0xFFFF gives -1,
    // 0x0001 gives 1, 0x8000 gives -32768 and 0x0002 gives 2.
    EXPECT_EQ(VersionText(0xFFFF0001u, 0x80000002u), "-1.1.-32768.2");
    EXPECT_EQ(GetFileVersion(QUORIN_WEBPOST, &info), 0) << "a library without the record";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(folder_ / "text.txt") << "not a library";
    EXPECT_EQ(GetFileVersion((folder_ / "text.txt").c_str(), &info), 0);
    EXPECT_EQ(GetFileVersion((folder_ / "missing.so").c_str(), &info), 0);
    EXPECT_EQ(GetFileVersion(nullptr, &info), 0);
}

TEST_F(Zolt32i, RegisterCreateUnregister) {
    EXPECT_EQ(IsSelfRegister(QUORIN_COM_TEST_SERVER), -1);
    EXPECT_EQ(IsSelfRegister(QUORIN_WEBPOST), 0);
    EXPECT_EQ(RegisterFile(QUORIN_COM_TEST_SERVER), -1);
    // Creation by ProgID depends on the order here: it works after RegisterFile and fails once
    // UnregisterFile has run.
    EXPECT_TRUE(com::CreateObject("Quorin.TestCounter").ok());
    EXPECT_EQ(UnregisterFile(QUORIN_COM_TEST_SERVER), -1);
    EXPECT_EQ(com::CreateObject("Quorin.TestCounter").number(), 429);
    // A library without the entries, and a file that is none.
    EXPECT_EQ(RegisterFile(QUORIN_WEBPOST), 0);
    std::ofstream(folder_ / "fake.so") << "not a library";
    EXPECT_EQ(RegisterFile((folder_ / "fake.so").c_str()), 0);
    EXPECT_EQ(UnregisterFile("missing.so"), 0);
}

TEST_F(Zolt32i, DriveTypesAndTypeLibraries) {
    if (fs::exists("/dev/shm")) {
        EXPECT_EQ(DriveType("/dev/shm"), DriveRamDisk);
    }
    EXPECT_EQ(DriveType((folder_ / "missing" / "deeper").c_str()), DriveNoRootFolder);
    // An empty path stands for the current folder; the two calls are compared because the kind of
    // disk varies by machine.
    EXPECT_EQ(DriveType(""), DriveType("."));
    // Only the low 16 bits are compared, so the upper half of the result is left open.
    EXPECT_EQ(RegisterType((folder_ / "none.tlb").c_str()) & 0xFFFF, 0);
}

TEST(ElfExports, DamagedLibrariesAreReadSafely) {
    const std::vector<std::uint8_t> library = ReadFile(QUORIN_COM_TEST_SERVER);
    // Fatal on purpose: with an empty file the loops below would run zero times and pass.
    ASSERT_TRUE(ElfExports(library, "DllRegisterServer"));
    EXPECT_FALSE(ElfExports(library, "DllRegister"));
    EXPECT_FALSE(ElfExports(library, "dlsym")) << "an imported name is not an export";
    // Every cut of the file, and bytes of its headers changed one by one: never a read outside.
    for (std::size_t size = 0; size < library.size(); size += 97)
        ElfExports(std::span(library.data(), size), "DllRegisterServer");
    std::vector<std::uint8_t> damaged = library;
    for (std::size_t i = 0; i < 256 && i < damaged.size(); ++i) {
        const std::uint8_t kept = damaged[i];
        // XOR with 0xFF flips every bit, so the byte is sure to change (0x7F becomes 0x80).
        // Results are ignored, since a damaged header may still parse.
        damaged[i] = static_cast<std::uint8_t>(kept ^ 0xFF);
        ElfExports(damaged, "DllRegisterServer");
        ElfExportedObject(damaged, "QuorinFileVersion", sizeof(com::FixedFileInfo));
        // Restored so that just one byte is wrong at a time.
        damaged[i] = kept;
    }
    const std::vector<std::uint8_t> with = ReadFile(QUORIN_ZOLT32E);
    EXPECT_TRUE(ElfExportedObject(with, "QuorinFileVersion", sizeof(com::FixedFileInfo)));
    EXPECT_FALSE(ElfExportedObject(with, "QuorinFileVersion", 4)) << "the size must agree";
}

}  // namespace
}  // namespace quorin::utils
