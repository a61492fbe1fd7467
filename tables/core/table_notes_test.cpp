#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tables/core/table_file.h"

namespace quorin::tables {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes TableWithNotes(const std::string& notes) {
    TableDocument doc;
    doc.Header.Notes = notes;
    Bytes bytes;
    EXPECT_TRUE(EncodeTable(doc, CurrentTableVersion, false, "T.TBL", bytes).ok);
    return bytes;
}

// Whatever a listed file holds, the answer is its notes or one of the fixed texts.
TEST(TableNotes, NotesOfTablesAndOfFilesThatAreNone) {
    EXPECT_EQ(TableNotesOfBytes(TableWithNotes("Quarterly sales\r\nsecond line\r\n")),
              "Quarterly sales\r\nsecond line\r\n");
    EXPECT_EQ(TableNotesOfBytes(TableWithNotes("")), NoNotes);
    EXPECT_EQ(TableNotesOfBytes({}), TableIsEmpty);
    const std::string text = "plain text, not a table at all\n";
    EXPECT_EQ(TableNotesOfBytes(Bytes(text.begin(), text.end())), CannotReadTable);
    EXPECT_EQ(TableNotesOfBytes(Bytes{0xF9, 0x03}), CannotReadTable);  // header cut short
    // A notes line whose length runs past the end keeps the lines before it.
    Bytes cut = TableWithNotes("first\r\nsecond\r\n");
    cut.resize(6 + 2 + 5 + 2 + 3);
    EXPECT_EQ(TableNotesOfBytes(cut), "first\r\n");
    // A header with impossible counts is no table.
    Bytes counts = TableWithNotes("x\r\n");
    counts[2] = 0xFF;
    counts[3] = 0x7F;
    EXPECT_EQ(TableNotesOfBytes(counts), CannotReadTable);
}

TEST(TableNotes, FilesOnDisk) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("notes_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Bytes table = TableWithNotes("Annual\r\n");
    std::ofstream(dir / "A.TBL", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()),
               static_cast<std::streamsize>(table.size()));
    std::ofstream(dir / "EMPTY.TAB", std::ios::binary).flush();
    std::filesystem::create_directory(dir / "FOLDER.TBL");
    ASSERT_EQ(::mkfifo((dir / "PIPE.TAB").c_str(), 0600), 0);
    EXPECT_EQ(ReadTableNotes((dir / "A.TBL").string()), "Annual\r\n");
    EXPECT_EQ(ReadTableNotes((dir / "EMPTY.TAB").string()), TableIsEmpty);
    EXPECT_EQ(ReadTableNotes((dir / "MISSING.TBL").string()), CannotReadTable);
    EXPECT_EQ(ReadTableNotes((dir / "FOLDER.TBL").string()), CannotReadTable);
    EXPECT_EQ(ReadTableNotes((dir / "PIPE.TAB").string()), CannotReadTable);  // no hang
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorin::tables
