// Worksheet commands through whole engine sessions, on real files in a scratch folder: every
// key shows as itself, so the tests read which messages came and in which order.
#include "datacmd/worksheet_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datacmd/document_test_util.h"
#include "datacmd/worksheet_layout.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts the lines that start with a text.
int Lines(const std::string& output, const std::string& start) {
    int n = 0;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.find(start) != std::string::npos) ++n;
    return n;
}

class WorksheetSession : public fixture::DocumentSessionTest {
  protected:
    void TearDown() override {
        Worksheets.fail_after_blocks = -1;
        Worksheets.before_rename = nullptr;
        fixture::DocumentSessionTest::TearDown();
    }

    // Scans a worksheet file as the engine's own reader would.
    worksheet_workspace Scanned(const std::string& path) {
        const std::string bytes = ReadWhole(path);
        memory_block_source source(bytes);
        worksheet_reader reader(source, static_cast<std::int64_t>(bytes.size()));
        worksheet_workspace ws;
        std::vector<std::string> messages;
        EXPECT_EQ(ScanWorksheet(ws, reader, "NAMES", "DATES", messages), "");
        return ws;
    }
};

constexpr const char* Series =
    "SET FREQ ANNUAL;\nSET PERIOD 1990 1992;\nSERIES X = 1, 2, 3;\nSERIES Y = 10, 20, 30;\n";

// A plain INSERT, without LOCK, into a worksheet not yet loaded writes the file.
TEST_F(WorksheetSession, PlainInsertWithoutLockWritesTheWorksheet) {
    Run(std::string(Series) + "WORKSHEET sheet = X, Y;\n");
    ASSERT_TRUE(std::filesystem::exists("sheet.WKS"));
    const std::string out = Run(std::string(Series) + "INSERT X INTO sheet;\n");
    EXPECT_EQ(Lines(out, "LOTUSMFG"), 1) << out;
    EXPECT_EQ(Lines(out, "LOTUSMFA"), 0) << out;
    const worksheet_workspace ws = Scanned("sheet.WKS");
    ASSERT_EQ(ws.name_count(), 2);
    EXPECT_EQ(ws.names[0].values[0], 1.0);
    EXPECT_EQ(ws.names[0].values[2], 3.0);
    EXPECT_EQ(ws.names[1].values[0], NA);
}

// Two locked INSERT and one without LOCK on one file: one scan and one write.
TEST_F(WorksheetSession, LockedInsertsScanOnceAndWriteOnce) {
    Run(std::string(Series) + "WORKSHEET sheet = X, Y;\n");
    const std::string out = Run(std::string(Series) +
                                "INSERT <LOCK> X INTO sheet;\nINSERT <LOCK> Y INTO sheet;\n"
                                "INSERT X INTO sheet;\n");
    EXPECT_EQ(Lines(out, "Scanning"), 1) << out;
    EXPECT_EQ(Lines(out, "LOTUSMFG"), 1) << out;
    const worksheet_workspace ws = Scanned("sheet.WKS");
    EXPECT_EQ(ws.names[1].values[1], 20.0);
}

// A write that fails between the scan and the drop reports the failure messages and an
// error, and leaves the worksheet byte for byte; so does a new worksheet with OVER.
TEST_F(WorksheetSession, FailedWritesLeaveTheOldFileAsItWas) {
    Run(std::string(Series) + "WORKSHEET sheet = X, Y;\nINSERT Y;\n");
    const std::string before = ReadWhole("sheet.WKS");
    ASSERT_FALSE(before.empty());
    for (const char* command : {"INSERT X INTO sheet;\n", "WORKSHEET <OVER> sheet = X;\n"}) {
        SCOPED_TRACE(command);
        Worksheets.fail_after_blocks = 0;
        const std::string out = Run(std::string(Series) + command);
        Worksheets.fail_after_blocks = -1;
        const std::vector<std::string> order{"LOTUSMFA", "LOTUSMFB", "LOTUSMFC", "LOTUSMFD",
                                             "LOTUSMFE", "LOTUSMFF", "LOTUSEFC"};
        std::size_t at = 0;
        for (const std::string& key : order) {
            const std::size_t found = out.find(key, at);
            ASSERT_NE(found, std::string::npos) << key << "\n" << out;
            at = found;
        }
        EXPECT_EQ(Lines(out, "LOTUSMFG"), 0) << out;
        EXPECT_EQ(ReadWhole("sheet.WKS"), before);
        for (const auto& entry : std::filesystem::directory_iterator("."))
            EXPECT_NE(entry.path().filename().string().rfind(".sheet", 0), 0u)
                << "temporary file left: " << entry.path();
    }
}

// An update keeps the old records and adds the new cells before a new EOF; a cell written
// twice shows its newest value. In WK3 byte 21 becomes 2.
TEST_F(WorksheetSession, UpdatesKeepOldRecordsAndTheNewestValueWins) {
    Run(std::string(Series) + "WORKSHEET <LOTUS3> sheet = X, Y;\nINSERT X;\n");
    const std::string first = ReadWhole("sheet.WK3");
    Run(std::string(Series) + "SERIES X = 7, 8, 9;\nINSERT X INTO sheet.WK3;\n");
    const std::string second = ReadWhole("sheet.WK3");
    ASSERT_GT(second.size(), first.size());
    EXPECT_EQ(second[21], 2);
    // The old records up to the old EOF record stay (byte 21 aside).
    std::string kept = first.substr(0, first.size() - 4);
    kept[21] = 2;
    EXPECT_EQ(second.substr(0, kept.size()), kept);
    const worksheet_workspace ws = Scanned("sheet.WK3");
    EXPECT_EQ(ws.names[0].values[0], 7.0);
    EXPECT_EQ(ws.names[0].values[2], 9.0);
}

// A label too long for the one-byte count of a label record is cut, with a message naming
// the series; the record never carries a length that wraps.
TEST_F(WorksheetSession, LongLabelsAreCutWithAMessage) {
    const std::string out = Run(std::string(Series) + "SERIES X LABEL '" + std::string(300, 'L') +
                                "' = 1, 2, 3;\nWORKSHEET sheet = X;\nINSERT X;\n");
    EXPECT_NE(out.find("LOTUSMFH"), std::string::npos) << out;
    EXPECT_NE(out.find("LOTUSMFG"), std::string::npos) << out;
    const worksheet_workspace ws = Scanned("sheet.WKS");
    ASSERT_EQ(ws.names[0].nodes.size(), 1u);
    EXPECT_EQ(ws.names[0].nodes[0].text, std::string(MaxLabelBytes - 2, 'L'));
}

// A new worksheet without OVER never replaces a file of its name that appeared between the
// command and the write at the drop.
TEST_F(WorksheetSession, ANewWorksheetNeverReplacesAFileThatAppearedMeanwhile) {
    Worksheets.before_rename = [] { std::ofstream("late.WKS") << "late"; };
    const std::string out = Run(std::string(Series) + "WORKSHEET late = X;\n");
    Worksheets.before_rename = nullptr;
    EXPECT_NE(out.find("LOTUSMFA"), std::string::npos) << out;
    EXPECT_NE(out.find("LOTUSEFC"), std::string::npos) << out;
    EXPECT_EQ(ReadWhole("late.WKS"), "late");
    // With OVER it is replaced.
    Worksheets.before_rename = [] { std::ofstream("late.WKS") << "late"; };
    const std::string over = Run(std::string(Series) + "WORKSHEET <OVER> late = X;\n");
    EXPECT_NE(over.find("LOTUSMFG"), std::string::npos) << over;
    EXPECT_NE(ReadWhole("late.WKS"), "late");
}

TEST_F(WorksheetSession, NewWorksheetsAreRefusedBeforeAnythingIsWritten) {
    std::ofstream("keep.WKS") << "old";
    struct {
        const char* command;
        const char* key;
        const char* file;
    } cases[] = {
        {"WORKSHEET keep = X;\n", "LOTUSEWD", "keep.WKS"},
        {"WORKSHEET <VIEW=HORIZ> flat = X;\n", "LOTUS13D", "flat.WKS"},
        {"SET FREQ MONTHLY;\nSET PERIOD 1950M1 2012M7;\nWORKSHEET long = X;\n", "LOTUSEWE",
         "long.WKS"},
        // 300 months across: past the 256 columns a WKS file holds.
        {"SET FREQ MONTHLY;\nSET PERIOD 1995M1 2019M12;\nWORKSHEET <FORMAT=ROWS> months = X;\n",
         "LOTUSEWJ", "months.WKS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = Run(std::string(Series) + c.command);
        EXPECT_NE(out.find(c.key), std::string::npos) << out;
    }
    EXPECT_EQ(ReadWhole("keep.WKS"), "old");
    EXPECT_FALSE(std::filesystem::exists("flat.WKS"));
    EXPECT_FALSE(std::filesystem::exists("long.WKS"));
    EXPECT_FALSE(std::filesystem::exists("months.WKS"));
    // A several-sheet layout whose columns pass 255 would wrap its addresses.
    std::string names;
    for (int i = 0; i < 300; ++i)
        names += (i > 0 ? ", N" : "N") + std::to_string(i);
    const std::string out = Run(std::string(Series) + "WORKSHEET <LOTUS3> wide = " + names + ";\n");
    EXPECT_NE(out.find("LOTUSEWI"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("wide.WK3"));
    const std::string rows =
        Run(std::string(Series) + "WORKSHEET <LOTUS3 FORMAT=ROWS> tall = " + names + ";\n");
    EXPECT_EQ(rows.find("LOTUSEWI"), std::string::npos) << rows;
    EXPECT_TRUE(std::filesystem::exists("tall.WK3"));
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The cells of a worksheet as a spreadsheet shows them: by sheet, a grid of texts (labels
// without their prefix, numbers in their shortest form, missing values empty); a cell written
// twice shows its newest record.
std::map<int, std::map<std::pair<int, int>, std::string>> Grid(const std::string& bytes) {
    std::map<int, std::map<std::pair<int, int>, std::string>> grid;
    memory_block_source source(bytes);
    worksheet_reader reader(source, static_cast<std::int64_t>(bytes.size()));
    reader.ReadRecordHead();
    const bool wk3 = reader.ReadWord() == 0x1000;
    reader.SetFormat(wk3 ? WorksheetFormat::WK3 : WorksheetFormat::WKS);
    while (reader.good() && !reader.at_end() && reader.ReadRecordHead()) {
        const WorksheetRecordKind kind = reader.kind();
        if (kind == WorksheetRecordKind::Eof) break;
        // A several-sheet NA cell holds nothing a reader shows.
        if (kind != WorksheetRecordKind::Label && kind != WorksheetRecordKind::Number &&
            kind != WorksheetRecordKind::Integer)
            continue;
        if (!wk3) reader.ReadByte();
        const cell_address_type cell = reader.ReadAddress();
        std::string text;
        if (kind == WorksheetRecordKind::Label) {
            text = reader.ReadText().substr(1);
        } else if (kind == WorksheetRecordKind::Integer) {
            text = std::to_string(static_cast<std::int16_t>(reader.ReadWord()));
        } else if (kind == WorksheetRecordKind::Number) {
            const double v = wk3 ? ExtendedToDouble(reader.ReadExtended()) : reader.ReadDouble();
            if (std::isfinite(v)) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.15g", v);
                text = buffer;
            }
        }
        grid[cell.sheet][{cell.row, cell.column}] = text;
    }
    return grid;
}

std::string AsCsv(const std::map<std::pair<int, int>, std::string>& cells) {
    int rows = 0;
    int columns = 0;
    for (const auto& [at, text] : cells) {
        rows = std::max(rows, at.first + 1);
        columns = std::max(columns, at.second + 1);
    }
    std::string csv;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        std::vector<std::string> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            if (auto it = cells.find({r, c}); it != cells.end()) {
                row[static_cast<std::size_t>(c)] = it->second;
            }
        for (int c = 0; c < columns; ++c) {
            if (c > 0) line += ",";
            line += row[static_cast<std::size_t>(c)];
        }
        csv += line + "\n";
    }
    return csv;
}

// The worksheets the engine writes read, in LibreOffice and in gnumeric, as the CSV files kept
// beside the script that wrote them (tools/fixtures/gen_worksheet_reader_checks.sh): the same
// script run here gives files whose cells are those the readers showed.
TEST_F(WorksheetSession, WrittenWorksheetsHoldWhatSpreadsheetReadersShowed) {
    const std::string folder = std::string(QUORIN_TEST_DATA_DIR) + "/worksheets/readers/";
    Run(ReadWhole(folder + "written.cmd"));
    const struct {
        const char* file;
        const char* csv;
        int sheets;
    } cases[] = {{"cols.WKS", "libreoffice-cols", 1},
                 {"rows.WKS", "libreoffice-rows", 1},
                 {"flat3.WK3", "libreoffice-flat3", 1},
                 {"horiz.WK3", "libreoffice-horiz", 6},
                 {"vert.WK3", "libreoffice-vert", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto grid = Grid(ReadWhole(c.file));
        for (int s = 0; s < c.sheets; ++s) {
            const std::string want =
                ReadWhole(folder + c.csv + "-Sheet" + std::to_string(s + 1) + ".csv");
            ASSERT_FALSE(want.empty());
            const auto it = grid.find(s);
            const std::string got = it == grid.end() ? "" : AsCsv(it->second);
            EXPECT_EQ(got, want) << "sheet " << s + 1;
        }
    }
}

}  // namespace
}  // namespace quorin
