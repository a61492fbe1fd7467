// The compiled model file's bytes: the header and tables at their fixed offsets, read back
// field for field, chunks relocated to wherever they land, and every kind of damage or
// foreign image refused by its key without touching what lies past the bytes.
#include "model/model_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "banks/bank_format.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

constexpr std::uint32_t Usable = 64;
constexpr std::uint32_t Capacity = Usable + 8;

// Two chunks; the header and tables point into both, the last byte of chunk 1 included.
model_image_type SmallImage() {
    model_image_type m;
    m.date = (2026 - 1980) * 512 + 12 * 32 + 15;
    m.model.no_bank = 0;
    m.model.bank = MakeName16("WORK");
    m.model.name = MakeName16("KLEIN");
    m.model.version = MakeName16("NULL");
    m.mode = 1;
    m.equations = 3;
    m.entries = 3;
    m.usable = Usable;
    m.chunk_bases = {ModelChunkBase(0, Usable), ModelChunkBase(1, Usable)};
    m.code.assign(2 * Usable, 0);
    std::copy(std::begin(ModelImageSignature), std::end(ModelImageSignature), m.code.begin());
    const std::uint32_t c0 = m.chunk_bases[0];
    const std::uint32_t c1 = m.chunk_bases[1];
    m.first_target = c0 + 8;
    m.solution_node = c0 + 16;
    m.addfactor_node = c1;
    m.generated_node = 0;  // none
    m.root = c1 + Usable;  // the chunk's end counts as inside it
    m.first_symbol = 0;
    m.blocks = {{0, 1}, {2, 0}, {1, 1}};
    m.equation_refs = {c0 + 24, c0 + 32, c1 + 8, 0, 0, 0};
    m.entry_refs = {c1 + 16, c1 + 24, c1 + 32};
    return m;
}

TEST(ModelImage, HeaderAndTablesStandAtTheirOffsets) {
    const std::vector<std::uint8_t> b = EncodeModelImage(SmallImage());
    const std::span<const std::uint8_t> s(b);
    EXPECT_EQ(LoadByte(s, 0), 8);
    EXPECT_EQ(LoadInt16(s, 2), 9);
    EXPECT_EQ(LoadInt16(s, 4), (2026 - 1980) * 512 + 12 * 32 + 15);
    EXPECT_EQ(LoadByte(s, 6), 0);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WORK");
    EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 29), "KLEIN");
    EXPECT_EQ(std::string(b.begin() + 40, b.begin() + 44), "NULL");
    EXPECT_EQ(LoadByte(s, 56), 1);
    EXPECT_EQ(LoadInt16(s, 58), 3);
    EXPECT_EQ(LoadInt16(s, 60), 3);
    EXPECT_EQ(LoadWord32(s, 64), ModelChunkBase(0, Usable) + 8);
    EXPECT_EQ(LoadWord32(s, 76), 0u);
    EXPECT_EQ(LoadInt16(s, 88), 2);
    // Blocks from 92, then min(n + p, 25000) equation and p entry references, then the code.
    EXPECT_EQ(LoadInt16(s, 92 + 4), 2);
    EXPECT_EQ(LoadByte(s, 92 + 8 + 2), 1);
    const std::size_t code_head = 92 + 3 * 4 + 6 * 4 + 3 * 4;
    EXPECT_EQ(LoadWord32(s, code_head - 4), ModelChunkBase(1, Usable) + 32);
    EXPECT_EQ(LoadInt16(s, code_head), 2);
    EXPECT_EQ(LoadWord32(s, code_head + 4), Usable);
    EXPECT_EQ(LoadWord32(s, code_head + 12), ModelChunkBase(1, Usable));
    EXPECT_EQ(b.size(), code_head + 8 + 2 * 4 + 2 * Usable);
    EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(code_head + 16),
                          b.begin() + static_cast<std::ptrdiff_t>(code_head + 24)),
              "QUORINM1");
}

TEST(ModelImage, ReadsBackWhatWasWritten) {
    const model_image_type m = SmallImage();
    model_image_type r;
    ASSERT_EQ(DecodeModelImage(EncodeModelImage(m), Capacity, r), BlankKey8);
    EXPECT_EQ(r.date, m.date);
    EXPECT_EQ(r.model.name, m.model.name);
    EXPECT_EQ(r.model.bank, m.model.bank);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.root, m.root);
    ASSERT_EQ(r.blocks.size(), 3u);
    EXPECT_EQ(r.blocks[1].count, 2);
    EXPECT_EQ(r.blocks[2].simultaneous, 1);
    EXPECT_EQ(r.equation_refs, m.equation_refs);
    EXPECT_EQ(r.entry_refs, m.entry_refs);
    EXPECT_EQ(r.chunk_bases, m.chunk_bases);
    EXPECT_EQ(r.code, m.code);
}

// A reference keeps its offset when its chunk lands elsewhere: the first chunk in file order
// whose range holds it, both ends included.
TEST(ModelImage, ReferencesRelocateByTheFirstChunkThatHoldsThem) {
    model_image_type m = SmallImage();
    m.chunk_bases = {1000, 2000, 1040};  // the third overlaps the first
    std::size_t chunk = 9;
    std::uint32_t offset = 0;
    struct ref_case {
        std::uint32_t ref;
        bool found;
        std::size_t chunk;
        std::uint32_t offset;
    };
    const ref_case cases[] = {
        {1000, true, 0, 0},
        {1000 + Usable, true, 0, Usable},
        {1050, true, 0, 50},
        {1090, true, 2, 50},
        {2000 + Usable, true, 1, Usable},
        {999, false, 0, 0},
        {2065, false, 0, 0},
        {0, false, 0, 0},
    };
    for (const ref_case& c : cases) {
        EXPECT_EQ(LocateModelReference(m, c.ref, chunk, offset), c.found) << c.ref;
        if (!c.found) continue;
        EXPECT_EQ(chunk, c.chunk) << c.ref;
        EXPECT_EQ(offset, c.offset) << c.ref;
    }
}

TEST(ModelImage, DamageAndForeignImagesAreRefusedByKey) {
    const std::vector<std::uint8_t> good = EncodeModelImage(SmallImage());
    const std::size_t code_head = 92 + 3 * 4 + 6 * 4 + 3 * 4;
    struct damage_case {
        const char* what;
        std::size_t at;
        int width;  // 1, 2 or 4
        std::uint32_t value;
        const char* key;
    };
    const damage_case cases[] = {
        {"another product", 0, 1, 7, "RECOMPIL"},
        {"another format", 2, 2, 8, "RECOMPIL"},
        {"a compile mode of 3", 56, 1, 3, "BADMODEL"},
        {"too many equations", 58, 2, 25001, "BADMODEL"},
        {"a negative entry count", 60, 2, 0xFFFF, "BADMODEL"},
        {"too many blocks", 88, 2, 2001, "BADMODEL"},
        {"blocks that miss an entry", 92 + 4, 2, 1, "BADMODEL"},
        {"a first block with entries", 92, 2, 1, "BADMODEL"},
        {"a root in no chunk", 80, 4, 5, "CODERELO"},
        {"an equation in no chunk", 92 + 12, 4, 0x7FFFFFF0, "CODERELO"},
        {"an entry just past a chunk", code_head - 4, 4, ModelChunkBase(1, Usable) + Usable + 1,
         "CODERELO"},
        {"chunks larger than the code memory's", code_head + 4, 4, Capacity, "BADMODEL"},
        {"no chunk", code_head, 2, 0, "RECOMPIL"},
        {"chunks past the end of the file", code_head, 2, 3, "READBIN"},
        {"another chunk layout", code_head + 16, 1, 'X', "RECOMPIL"},
        {"a byte of a record in a chunk", code_head + 16 + 40, 1, 0x3F, "BADMODEL"},
        {"the high half of the check value", ModelCheckHighOffset, 2, 0x1234, "BADMODEL"},
    };
    for (const damage_case& c : cases) {
        std::vector<std::uint8_t> b = good;
        std::span<std::uint8_t> s(b);
        if (c.width == 1) StoreByte(s, c.at, static_cast<std::uint8_t>(c.value));
        if (c.width == 2) StoreInt16(s, c.at, static_cast<std::int16_t>(c.value));
        if (c.width == 4) StoreWord32(s, c.at, c.value);
        model_image_type r;
        EXPECT_EQ(DecodeModelImage(b, Capacity, r), MakeKey8(c.key)) << c.what;
        EXPECT_TRUE(r.code.empty() && r.blocks.empty()) << c.what;
    }
    // Cut anywhere, the file reads as cut short.
    for (std::size_t size = 0; size < good.size(); ++size) {
        model_image_type r;
        const Key8 key =
            DecodeModelImage(std::span<const std::uint8_t>(good.data(), size), Capacity, r);
        EXPECT_EQ(key, MakeKey8("READBIN")) << size;
    }
}

// A file whose two check words are 0 was written without a check value: it is read as before,
// what its records say checked on their own.
TEST(ModelImage, AFileWithoutACheckValueIsReadUnchecked) {
    std::vector<std::uint8_t> b = EncodeModelImage(SmallImage());
    const std::span<std::uint8_t> s(b);
    EXPECT_NE(LoadInt16(s, ModelCheckLowOffset) | LoadInt16(s, ModelCheckHighOffset), 0);
    StoreInt16(s, ModelCheckLowOffset, 0);
    StoreInt16(s, ModelCheckHighOffset, 0);
    const std::size_t code_head = 92 + 3 * 4 + 6 * 4 + 3 * 4;
    StoreByte(s, code_head + 16 + 40, 0x3F);
    model_image_type r;
    EXPECT_EQ(DecodeModelImage(b, Capacity, r), BlankKey8);
    EXPECT_EQ(r.code[40], 0x3F);
}

class ModelImageFile : public fixture::SessionFolderTest {};

TEST_F(ModelImageFile, AReplacementIsWrittenBesideAndAFailedWriteKeepsTheOldFile) {
    const std::vector<std::uint8_t> first = EncodeModelImage(SmallImage());
    ASSERT_EQ(WriteModelImageFile("KLEIN.MDL", first), BlankKey8);
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadModelImageFile("KLEIN.MDL", 1 << 20, read));
    EXPECT_EQ(read, first);

    model_image_type m = SmallImage();
    m.equations = 2;
    const std::vector<std::uint8_t> second = EncodeModelImage(m);
    ASSERT_EQ(WriteModelImageFile("KLEIN.MDL", second), BlankKey8);
    ASSERT_TRUE(ReadModelImageFile("KLEIN.MDL", 1 << 20, read));
    EXPECT_EQ(read, second);
    // Nothing is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A place where no file can be made: the old file stays as it was.
    EXPECT_EQ(WriteModelImageFile("nofolder/KLEIN.MDL", first), MakeKey8("NOCREATE"));
    // A folder in the file's place cannot be replaced by a file.
    std::filesystem::create_directories("OTHER.MDL/inside");
    EXPECT_EQ(WriteModelImageFile("OTHER.MDL", first), MakeKey8("WRITEBIN"));
    EXPECT_TRUE(std::filesystem::is_directory("OTHER.MDL/inside"));
    ASSERT_TRUE(ReadModelImageFile("KLEIN.MDL", 1 << 20, read));
    EXPECT_EQ(read, second);

    // A file larger than the limit, or a folder, is not read.
    EXPECT_FALSE(ReadModelImageFile("KLEIN.MDL", second.size() - 1, read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(ReadModelImageFile("OTHER.MDL", 1 << 20, read));
    EXPECT_FALSE(ReadModelImageFile("MISSING.MDL", 1 << 20, read));
}

}  // namespace
}  // namespace quorin
