// The metafile reader: fixtures written by an independent writer read with their header and
// census (the census figures come from tests/picture/emf_walker.py); damaged files, cut or
// with sizes and counts overstated, are refused without reading outside the file.
#include "platform/gfx/emf_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/test_emf_builder.h"
#include "platform/gfx/test_tools.h"

namespace quorin::gfx::emf {
namespace {

using namespace std::string_literals;

using testing::EmfBuilder;
using testing::GetU32;
using testing::PutU32;
using testing::RecordOffsets;

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream in(testing::TestDataPath("emf/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<Document> ReadBytes(std::vector<std::uint8_t> bytes) {
    std::string error;
    auto doc = Document::Read(std::move(bytes), error);
    if (!doc) {
        EXPECT_FALSE(error.empty());
    }
    return doc;
}

TEST(EmfReader, FixturesReadWithTheirHeaderAndCensus) {
    const struct {
        const char* name;
        RecordCensus census;  // unused, draw, text, blt
        std::size_t records;
    } cases[] = {
        {"shapes.emf", {20, 5, 0, 0}, 25},
        {"texts.emf", {9, 0, 2, 0}, 12},
        {"mapped.emf", {10, 2, 0, 0}, 12},
        {"transformed.emf", {15, 6, 0, 0}, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Fixture(c.name);
        ASSERT_FALSE(bytes.empty());
        const auto doc = ReadBytes(bytes);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->RecordCount(), c.records);
        EXPECT_EQ(doc->Head().records, c.records);
        EXPECT_EQ(doc->Head().bytes, bytes.size());
        EXPECT_EQ(doc->At(doc->RecordCount() - 1).Type(), kEof);
        EXPECT_EQ(CountRecordKinds(*doc), c.census);
        // The fixture writer's frame is 80 mm x 60 mm (inclusive-exclusive as it writes it).
        EXPECT_NEAR(doc->Head().frame.right - doc->Head().frame.left, 8000, 1);
        EXPECT_NEAR(doc->Head().frame.bottom - doc->Head().frame.top, 6000, 1);
        EXPECT_EQ(doc->Head().description.substr(0, 8), u"fixture\0"s);
    }
}

TEST(EmfReader, RecordKindsFollowTheCensusTable) {
    const struct {
        std::uint32_t first, last;
        char kind;
    } ranges[] = {{1, 1, 'u'},   {2, 8, 'd'},   {9, 14, 'u'},  {15, 15, 'd'}, {16, 40, 'u'},
                  {41, 47, 'd'}, {48, 52, 'u'}, {53, 56, 'd'}, {57, 60, 'u'}, {61, 66, 'd'},
                  {67, 70, 'u'}, {71, 74, 'd'}, {75, 75, 'u'}, {76, 81, 'b'}, {82, 82, 'u'},
                  {83, 84, 't'}, {85, 92, 'd'}, {93, 95, 'u'}, {96, 97, 't'}, {98, 130, 'u'}};
    for (const auto& r : ranges)
        for (std::uint32_t type = r.first; type <= r.last; ++type)
            EXPECT_EQ(RecordKind(type), r.kind) << type;
}

TEST(EmfReader, BlankTextsOfAtMostNineCharactersAreNotCounted) {
    const struct {
        const char* text;
        std::uint32_t counted;
    } cases[] = {{"", 0}, {"  ", 0}, {"         ", 0}, {"          ", 1}, {" x ", 1}, {"a", 1}};
    for (const auto& c : cases) {
        const auto doc = ReadBytes(EmfBuilder().TextW(5, 5, c.text).Bytes());
        ASSERT_TRUE(doc) << c.text;
        EXPECT_EQ(CountRecordKinds(*doc).text, c.counted) << '"' << c.text << '"';
        EXPECT_EQ(CountRecordKinds(*doc).unused, 2u);  // header and end
    }
}

TEST(EmfReader, DescriptionIsReadFromTheHeader) {
    auto bytes = EmfBuilder().Bytes();
    // Grow the header to hold a description of 3 characters after its 108 bytes.
    const std::vector<std::uint8_t> text{'Q', 0, 'r', 0, 0, 0, 0, 0};
    bytes.insert(bytes.begin() + 108, text.begin(), text.end());
    PutU32(bytes, 4, 116);
    PutU32(bytes, 48, static_cast<std::uint32_t>(bytes.size()));
    PutU32(bytes, 60, 3);
    PutU32(bytes, 64, 108);
    const auto doc = ReadBytes(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Head().description, std::u16string(u"Qr\0", 3));
    PutU32(bytes, 60, 5);  // beyond the header
    EXPECT_FALSE(ReadBytes(bytes));
    PutU32(bytes, 60, 3);
    PutU32(bytes, 64, 40);  // inside the fixed fields
    EXPECT_FALSE(ReadBytes(bytes));
}

// Every file of the damage tests: the fixtures and built files holding every record whose
// counts or offsets the reader checks.
std::vector<std::vector<std::uint8_t>> DamageSubjects() {
    std::vector<std::vector<std::uint8_t>> files;
    for (const char* name : {"shapes.emf", "texts.emf", "mapped.emf", "transformed.emf"})
        files.push_back(Fixture(name));
    EmfBuilder built;
    built
        .Add(3, {0, 0, 9, 9, 3, 0, 0, 9, 0, 0, 9})               // polygon
        .Add(86, {0, 0, 9, 9, 2, 0, 0x00090009})                 // polygon, 16-bit points
        .Add(8, {0, 0, 9, 9, 2, 3, 2, 1, 0, 0, 1, 1, 2, 2})      // two polygons
        .Add(91, {0, 0, 9, 9, 1, 2, 2, 0, 0x00030003})           // polypolygon, 16-bit
        .Add(56, {0, 0, 9, 9, 1, 5, 5, 0x00000006})              // polydraw
        .Add(70, {4, 0x2B464D45})                                // comment
        .Add(75, {48, 1, 32, 1, 1, 16, 0, 0, 9, 9, 0, 0, 9, 9})  // clip region
        .Add(50, {1, 0, 2, 0x00FF0000, 0x0000FF00})              // palette entries
        .Add(95, {1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 2, 3, 1})        // pen with two dashes
        .TextW(1, 2, "abc");
    files.push_back(built.Bytes());
    // A bitmap transfer: 1 x 1, 24-bit, header at 80, bits at 120.
    // bounds, destination and source corners, source size, bitmap fields, usage, operation,
    // destination size, then the bitmap's header and its one row.
    std::vector<std::uint32_t> dib{0, 0,          9, 9, 0, 0,          0, 0, 1,         1,
                                   0, 0,          0, 0, 0, 0x00CC0020, 1, 1, 40,        1,
                                   1, 0x00180001, 0, 4, 0, 0,          0, 0, 0x00FF0000};
    dib[10] = 80;   // offBmi
    dib[11] = 40;   // cbBmi
    dib[12] = 120;  // offBits
    dib[13] = 4;    // cbBits
    files.push_back(EmfBuilder().Add(81, dib).Bytes());
    return files;
}

TEST(EmfReader, BuiltRecordsOfEveryCheckedKindRead) {
    for (const auto& bytes : DamageSubjects()) {
        std::string error;
        EXPECT_TRUE(Document::Read(bytes, error)) << error;
    }
}

TEST(EmfReader, CutFilesAreRefused) {
    for (const auto& bytes : DamageSubjects()) {
        for (std::size_t length = 0; length < bytes.size(); length += 2) {
            auto cut = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length);
            EXPECT_FALSE(ReadBytes(cut)) << length;
            // The same cut with the header's length made to match it.
            if (length >= 52) {
                PutU32(cut, 48, static_cast<std::uint32_t>(length));
                EXPECT_FALSE(ReadBytes(cut)) << "stated " << length;
            }
        }
    }
}

TEST(EmfReader, OverstatedSizesAndCountsAreRefused) {
    for (const auto& bytes : DamageSubjects()) {
        for (const std::size_t at : RecordOffsets(bytes)) {
            const std::uint32_t size = GetU32(bytes, at + 4);
            const auto beyond = static_cast<std::uint32_t>(bytes.size() - at + 4);
            for (const std::uint32_t bad : {beyond, size + 1, 4u, 0u, 0xFFFFFFFCu}) {
                auto damaged = bytes;
                PutU32(damaged, at + 4, bad);
                EXPECT_FALSE(ReadBytes(damaged)) << "record at " << at << " size " << bad;
            }
            // Every word of the record made huge: refused or read, never read beyond the
            // file (the sanitizers watch); counts and offsets among them must be refused.
            for (std::size_t word = at + 8; word + 4 <= at + size; word += 4)
                for (const std::uint32_t bad : {0x7FFFFFFFu, 0xFFFFFFF0u, size}) {
                    auto damaged = bytes;
                    PutU32(damaged, word, bad);
                    if (auto doc = ReadBytes(damaged)) CountRecordKinds(*doc);
                }
        }
    }
}

TEST(EmfReader, CountsBeyondTheirRecordAreRefused) {
    const auto subjects = DamageSubjects();
    const auto& built = subjects[4];
    // Offsets, from each record's start, of a count or offset that must stay in the record.
    const struct {
        std::uint32_t type;
        std::size_t field;
    } fields[] = {{3, 24},  {86, 24}, {8, 24},  {8, 28},  {91, 28}, {56, 24}, {70, 8}, {75, 8},
                  {75, 24}, {50, 16}, {95, 48}, {95, 16}, {84, 44}, {84, 48}, {84, 72}};
    for (const auto& f : fields) {
        bool seen = false;
        for (const std::size_t at : RecordOffsets(built)) {
            if (GetU32(built, at) != f.type) continue;
            seen = true;
            for (const std::uint32_t bad : {GetU32(built, at + f.field) + 64, 0x40000000u}) {
                auto damaged = built;
                PutU32(damaged, at + f.field, bad);
                EXPECT_FALSE(ReadBytes(damaged)) << f.type << " at " << f.field;
            }
        }
        EXPECT_TRUE(seen) << f.type;
    }
    // The bitmap's header and bits.
    const auto& dib = subjects[5];
    const std::size_t at = RecordOffsets(dib)[1];
    for (const std::size_t field : {48u, 52u, 56u, 60u}) {
        auto damaged = dib;
        PutU32(damaged, at + field, GetU32(dib, at + field) + 64);
        EXPECT_FALSE(ReadBytes(damaged)) << field;
    }
}

TEST(EmfReader, NotAMetafileIsRefused) {
    auto header_only = EmfBuilder().Bytes();
    const struct {
        std::size_t at;
        std::uint32_t value;
    } cases[] = {{0, 2}, {40, 0x20454D46}, {4, 80}};
    for (const auto& c : cases) {
        auto bytes = header_only;
        PutU32(bytes, c.at, c.value);
        EXPECT_FALSE(ReadBytes(bytes)) << c.at;
    }
    // A second header, and a file without its end record.
    EXPECT_FALSE(ReadBytes(EmfBuilder().Add(1, std::vector<std::uint32_t>(25, 0)).Bytes()));
    std::string error;
    EXPECT_FALSE(Document::ReadFile(testing::TestDataPath("emf/none.emf"), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace quorin::gfx::emf
