// WRITE through whole engine sessions: tabs and skips in the line buffer, and the DUMPFILE.
#include "datacmd/write_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "datacmd/document_test_util.h"

namespace quorin {
namespace {

class WriteSession : public fixture::DocumentSessionTest {
  protected:
    static std::string File(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines WRITE wrote to the screen: what stands between the command's start and its
    // WRITE count.
    static std::string Written(const std::string& out) {
        const std::size_t end = out.find("    WRITE:");
        const std::size_t documented = out.find("PUTDOC");
        if (end == std::string::npos || documented == std::string::npos) return out;
        const std::size_t from = out.find('\n', documented) + 1;
        return out.substr(from, end - from);
    }
};

const char* const OneSeries =
    "SERIES GDP LABEL 'Gross domestic product' = 1, 2, 3;\n"
    "STRUCTURE SERIES NOTE 'Note' 10 A;\nDOCUMENT SERIES GDP (NOTE='x');\n";

// A tab goes to a column from 1 to COLUMNS; a tab to column 0 used to put the next item
// before the start of the line.
TEST_F(WriteSession, TabsStayInsideTheLine) {
    struct Case {
        const char* items;
        const char* lines;  // "" when BADSHAPE
    };
    const Case cases[] = {
        {"('abc', 1T, 'X')", "Xbc\n"},
        {"('abc', 2T, 'X', 10T, 'Y')", "aXc      Y\n"},
        {"('abcdef', 3T, 'X')", "abXdef\n"},
        {"('ab', 3X, 'c')", "ab   c\n"},
        {"(250T, 'Z')", nullptr},
        {"(0T, 'X')", ""},
        {"(251T, 'X')", ""},
        {"(249X, 'a', 1X)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(std::string(OneSeries) + "WRITE GDP " + c.items + ";\n");
        if (c.lines == nullptr) {
            EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
            EXPECT_NE(out.find(std::string(249, ' ') + "Z\n"), std::string::npos) << out;
        } else if (std::string(c.lines).empty()) {
            EXPECT_NE(out.find(" ** BADSHAPE"), std::string::npos) << out;
        } else {
            EXPECT_EQ(Written(out), c.lines) << out;
        }
    }
}

TEST_F(WriteSession, DumpFileReplacedOrAppendedWithHeaderBlankAndFormFeed) {
    Run(std::string(OneSeries) + "WRITE GDP ($NAME) out;\n");
    EXPECT_EQ(File("out.LST"), "GDP            \n");
    Run("WRITE <APPEND> GDP (NOTE) ('head') out;\n");
    EXPECT_EQ(File("out.LST"), "GDP            \n\f head\n x         \n");
    Run("WRITE GDP ('again') out;\n");
    EXPECT_EQ(File("out.LST"), "again\n");
}

// Only a listing that ran to its end and wrote an object replaces the old file or adds to it:
// a name that selects nothing or a layout that fails leaves it byte for byte, also when the
// layout fails after lines were added.
TEST_F(WriteSession, AFailedOrEmptyListingLeavesTheOldFile) {
    Run(std::string(OneSeries) + "SERIES GNP = 4;\nWRITE GDP ('kept') out;\n");
    ASSERT_EQ(File("out.LST"), "kept\n");
    for (const char* command :
         {"WRITE GPD ('lost') out;\n", "WRITE GDP ('lost', 0T, 'X') out;\n",
          "WRITE <APPEND> GPD ('lost') out;\n", "WRITE <APPEND> GDP ('lost', 0T, 'X') out;\n",
          "WRITE <APPEND> GDP, GNP ($NAME, 0T, 'X') out;\n",
          "WRITE <APPEND> GDP, GNP ($NAME, 249X, $NAME, 1X) out;\n"}) {
        Run(command);
        EXPECT_EQ(File("out.LST"), "kept\n") << command;
    }
}

TEST_F(WriteSession, DefaultLayoutOfASeriesAndItsDocument) {
    const std::string out = Run("SET DATE 1995:3:15;\n" + std::string(OneSeries) + "WRITE GDP;\n");
    EXPECT_EQ(Written(out),
              "\nWORK            GDP             A              \n95:03:15\nNote x         \n"
              "95:03:15\nANNUAL          198001 198201\nGross domestic product\n\n"
              "       1.00       2.00       3.00         NA         NA         NA\n");
}

// A matrix of 2 rows and 3 columns, laid down by the fixture writer in a bank of its own.
TEST_F(WriteSession, MatrixValuesRowByRow) {
    fixture::RawRecord matrix{fixture::Key("M", 4), [](fixture::RecordWriter& w) {
                                  w.Mark(3);
                                  w.Key(fixture::Key("M", 4));
                                  w.Text("Two by three");
                                  w.Int32((1995 - 1980) * 512 + 3 * 32 + 15);
                                  w.Int16(2);
                                  w.Int16(3);
                                  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 1.0E+15})
                                      w.Real(v);
                              }};
    fixture::OneVersionBank({matrix}).Save("TWO.BNK");
    std::string out = Run("OPEN TWO;\nWRITE <DOCUMENT NO> MATRIX TWO:M ($NAME, 20T, $DATA);\n");
    // 20T starts the values at column 20; the second row starts there again.
    EXPECT_NE(out.find("M" + std::string(25, ' ') + "1.00       2.00       3.00\n" +
                       std::string(26, ' ') + "4.00       5.00         NA\n"),
              std::string::npos)
        << out;
    out = Run("OPEN TWO;\nWRITE <DOCUMENT NO> MATRIX TWO:M;\n");
    EXPECT_NE(out.find("\nTWO             M               NULL           \n95:03:15\nTwo by three\n"
                       "       1.00       2.00       3.00\n       4.00       5.00         NA\n"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace quorin
