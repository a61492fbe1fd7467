// DUMP through whole engine sessions on objects that no command writes yet or that only a
// damaged or foreign bank holds: models, matrices, procedures of the older source format and
// records of a newer format, laid down by the independent fixture writer in WORK.
#include "datacmd/dump_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

struct FixtureObject {
    std::string name;
    std::uint8_t type = 0;
    int format = 3;
    std::string label;
    std::function<void(fixture::RecordWriter&)> body;
    int blocks = 4;
};

constexpr std::int32_t FixtureDate = (2020 - 1980) * 512 + 6 * 32 + 1;

class DumpSession : public fixture::SupportSessionTest {
  protected:
    static std::string File(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // WORK.BNK holding the objects under version NULL (at most ten).
    static void WriteWorkBank(std::vector<FixtureObject> objects) {
        std::vector<fixture::RawRecord> records;
        for (FixtureObject& o : objects) {
            records.push_back({fixture::Key(o.name, o.type),
                               [o](fixture::RecordWriter& w) {
                                   w.Mark(o.format);
                                   w.Key(fixture::Key(o.name, o.type));
                                   w.Text(o.label);
                                   w.Int32(FixtureDate);
                                   if (o.body) o.body(w);
                               },
                               o.blocks});
        }
        fixture::OneVersionBank(std::move(records)).Save("WORK.BNK");
    }

    struct Entry {
        std::string name;
        std::string version;
        bool included;
        int sequence;
    };
    // A MODEL record as the model equation entries are laid out; records of format 1 carry
    // a name before every entry that readers skip.
    static FixtureObject Model(const std::string& name, int format, std::vector<Entry> entries) {
        return {name, 6, format, "", [format, entries](fixture::RecordWriter& w) {
                    w.Byte(0);
                    w.Int16(static_cast<std::int32_t>(entries.size()));
                    for (const Entry& e : entries) {
                        if (format < 2) w.Name("SKIPPED");
                        w.Name(e.name);
                        w.Name(e.version);
                        w.Byte(e.included ? 1 : 0);
                        w.Int16(e.sequence);
                    }
                }};
    }

    static FixtureObject Matrix(const std::string& name, int rows, int columns,
                                const std::string& label = "") {
        return {name,
                4,
                3,
                label,
                [rows, columns](fixture::RecordWriter& w) {
                    w.Int16(rows);
                    w.Int16(columns);
                    for (int r = 1; r <= rows; ++r)
                        for (int c = 1; c <= columns; ++c)
                            w.Real(r == 2 && c == 2 ? NA : r * 10 + c + 0.5);
                },
                24};
    }

    static FixtureObject List(const std::string& name, const std::string& label,
                              const std::string& text) {
        return {name, 12, 3, label, [text](fixture::RecordWriter& w) { w.Text(text); }};
    }
};

TEST_F(DumpSession, ModelsAreWrittenInSequenceOrderFromEitherEntryLayout) {
    WriteWorkBank(
        {Model(
             "NEWER", 3,
             {{"THIRD", "NULL", true, 3}, {"FIRST", "NULL", false, 1}, {"SECOND", "V2", true, 2}}),
         Model("OLDER", 1, {{"B", "NULL", true, 2}, {"A", "NULL", true, 1}}),
         Model("EMPTY", 3, {})});
    const std::string out = Run("DUMP NEWER.NULL, OLDER.NULL, EMPTY.NULL models;\n");
    EXPECT_NE(out.find("Dumped: 3"), std::string::npos) << out;
    // Objects come in the order the command names them; a model without entries is the bare
    // MODEL command, which makes an empty model again.
    EXPECT_EQ(File("models.CMD"),
              "MODEL NEWER.NULL \n = FIRST.NULL ,\nSECOND.V2 ,\nTHIRD.NULL ;\n\n"
              "EXCLUDE FIRST.NULL ;\n\n"
              "MODEL OLDER.NULL \n = A.NULL ,\nB.NULL ;\n\n"
              "MODEL EMPTY.NULL \n = ;\n\n");
}

TEST_F(DumpSession, MatrixWithAMissingElementAndTooLargeOnes) {
    WriteWorkBank({Matrix("M", 2, 2, "two by two"), Matrix("TALL", 551, 1), Matrix("WIDE", 1, 551),
                   Matrix("EDGE", 550, 1)});
    std::string out =
        Run("DUMP M.NULL square;\nDUMP EDGE.NULL edge;\nDUMP M.NULL, TALL.NULL big;\n"
            "DUMP WIDE.NULL wide;\n");
    EXPECT_EQ(File("square.CMD"),
              "MATRIX M.NULL \n'two by two'\n   =  \n"
              "   [      11.50,      12.50 ] || \n   [      21.50, 1.0E+15 ];\n\n");
    EXPECT_EQ(File("edge.CMD").substr(0, 32), "MATRIX EDGE.NULL  = \n   [      1");
    // The matrix written before the one that stopped the command stays in the file, and
    // the count still comes.
    EXPECT_EQ(File("big.CMD").substr(0, 13), "MATRIX M.NULL");
    EXPECT_NE(out.find("Too many values or terms"), std::string::npos) << out;
    EXPECT_NE(out.find("MATRIX   TALL"), std::string::npos) << out;
    EXPECT_NE(out.find("MATRIX   WIDE"), std::string::npos) << out;
    EXPECT_NE(out.find(" Dumped: 1"), std::string::npos) << out;
    EXPECT_EQ(File("wide.CMD"), "");
}

TEST_F(DumpSession, ProcedureOfTheSourceFormatAndOneOfANewerFormat) {
    auto arguments = [](fixture::RecordWriter& w) {
        w.Byte(0);
        w.Byte(2);
        w.Byte(1);  // COUNTER N, with a prompt, level 5 and a default
        w.Int16(0);
        w.Bytes("N       ");
        w.Name("");
        w.Byte(0);
        w.Text("How many?");
        w.Byte(5);
        w.Text("3");
        w.Byte(4);  // IDENT list of 2, user name WHO, length 2
        w.Int16(2);
        w.Bytes("I       ");
        w.Name("WHO");
        w.Byte(2);
        w.Text("");
        w.Byte(9);
        w.Text("");
    };
    WriteWorkBank({{"OLD", 14, 3, "An old one",
                    [arguments](fixture::RecordWriter& w) {
                        arguments(w);
                        w.Text("TELL 'counter #N; still quoted';SERIES X = 1+2;END;");
                    }},
                   {"NEW", 14, 5, "", [](fixture::RecordWriter& w) { w.Byte(0); }}});
    const std::string out = Run("DUMP OLD.NULL, NEW.NULL procs;\n");
    EXPECT_NE(out.find("Written by a newer version; left out: PROCEDURE   NEW"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Dumped: 1 "), std::string::npos) << out;
    const std::string dumped = File("procs.CMD");
    EXPECT_EQ(dumped,
              "PROCEDURE OLD.NULL \n'An old one'\n"
              "TYPE COUNTER N PROMPT \n'How many?'\nLEVEL 5 DEFAULT \n'3'\n,\n"
              "TYPE IDENT LIST NLIST 2 I USER WHO LENGTH 2 LEVEL 9 ;\n"
              "TELL 'counter #N; still quoted';\nSERIES X = 1+2;\nEND;\n\n");
    // The dump runs again: the procedure it makes takes its arguments and dumps as the
    // text it was made from (its stored source, line ends without their blanks).
    const std::string again = Run("OBEY procs;\nOLD 4 WHO AB;\nDUMP OLD.NULL again;\n");
    EXPECT_NE(again.find("counter 4; still quoted"), std::string::npos) << again;
    std::string trimmed;
    std::istringstream lines(dumped);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        trimmed += line + "\n";
    }
    EXPECT_EQ(File("again.CMD"), trimmed);
}

TEST_F(DumpSession, EveryArgumentKindOfTheSourceFormatRunsAgain) {
    const char* keys[] = {"C", "N", "D", "I", "O", "F", "L", "A", "P", "E"};
    WriteWorkBank({{"KINDS", 14, 3, "", [&keys](fixture::RecordWriter& w) {
                        w.Byte(0);
                        w.Byte(10);
                        for (int kind = 1; kind <= 10; ++kind) {
                            w.Byte(static_cast<std::uint8_t>(kind));
                            w.Int16(kind == 4 ? 3 : 0);
                            w.Bytes(std::string(keys[kind - 1]) + "       ");
                            w.Name("");
                            w.Byte(0);
                            w.Text(kind == 2 ? "A number; or two!" : "");
                            w.Byte(kind == 10 ? 9 : 5);
                            w.Text(kind == 6 ? "out.txt" : "");
                        }
                        w.Text("TELL 'kinds';END;");
                    }}});
    Run("DUMP KINDS.NULL kinds;\n");
    const std::string dumped = File("kinds.CMD");
    for (const char* word : {"COUNTER", "NUMBER", "DATE", "IDENT", "OBJECT", "FILENAME", "LABEL",
                             "ANY", "PHRASE", "EXPRESSION"})
        EXPECT_NE(dumped.find(std::string("TYPE ") + word + " "), std::string::npos) << word;
    const std::string out = Run("OBEY kinds;\nDUMP KINDS.NULL again;\n");
    EXPECT_EQ(out.find(" ** "), std::string::npos) << out << dumped;
    std::string trimmed;
    std::istringstream lines(dumped);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        trimmed += line + "\n";
    }
    EXPECT_EQ(File("again.CMD"), trimmed);
}

TEST_F(DumpSession, ObjectsWhoseTextsCannotStandInACommandAreLeftOutWhole) {
    WriteWorkBank({List("GOOD", "", "A,B"), List("SEMI", "", "A;SYSTEM 'touch x'"),
                   List("FEED", "two\nlines", "A"), List("QUOTE", "", "A'B")});
    const std::string out = Run("DUMP GOOD.NULL, SEMI.NULL, FEED.NULL, QUOTE.NULL lists;\n");
    EXPECT_EQ(File("lists.CMD"), "LIST GOOD.NULL \n = A,B\n;\n\n");
    for (const char* name : {"SEMI", "FEED", "QUOTE"})
        EXPECT_NE(out.find("cannot stand in a command; not dumped: LIST   " + std::string(name)),
                  std::string::npos)
            << name << "\n"
            << out;
    EXPECT_NE(out.find("Dumped: 1 "), std::string::npos) << out;
    // The file does not bring them back: the command failed, saying how many it left out.
    EXPECT_NE(out.find(" ** Not every object was dumped; objects left out: 3\n"), std::string::npos)
        << out;
}

// A name stored without the name check (IMPORT keeps one "anyway") is written bare in the
// dump: one that would end the command, start another or read back as another name is left
// out with its message, and the others are dumped as before.
TEST_F(DumpSession, ObjectsWhoseNamesWouldNotReadBackAreLeftOut) {
    const std::string nul("GD\0P", 4);
    const std::vector<std::string> hostile = {"MYDATA1=0;X", "A B",  "#X",  "!X",
                                              "\x01X",       "1ABC", "P.Q", nul};
    std::vector<FixtureObject> objects = {List("GOOD", "", "A,B"), List("$%&@_9", "", "C")};
    for (const std::string& name : hostile)
        objects.push_back(List(name, "", "A"));
    WriteWorkBank(std::move(objects));
    const std::string out = Run("DUMP LIST * lists;\n");
    EXPECT_EQ(File("lists.CMD"), "LIST $%&@_9.NULL \n = C\n;\n\nLIST GOOD.NULL \n = A,B\n;\n\n");
    const std::string refusal = "Its name cannot stand in a command; not dumped: LIST";
    std::size_t refused = 0;
    for (std::size_t at = out.find(refusal); at != std::string::npos;
         at = out.find(refusal, at + 1))
        ++refused;
    EXPECT_EQ(refused, hostile.size()) << out;
    // A name the usual output would cut at a blank or a byte 0, or whose control character
    // it would hide, is shown whole between quotes.
    for (const char* shown : {"LIST   'A B' ", "LIST   '^AX' ", "LIST   'GD^@P' "})
        EXPECT_NE(out.find(refusal.substr(0, refusal.size() - 4) + shown), std::string::npos)
            << shown << "\n"
            << out;
    EXPECT_NE(out.find("Dumped: 2 "), std::string::npos) << out;
    EXPECT_NE(out.find(" ** Not every object was dumped; objects left out: " +
                       std::to_string(hostile.size()) + "\n"),
              std::string::npos)
        << out;
}

// The old file is replaced only by a dump that ran to its end and wrote an object: a name
// that selects nothing, objects that are all refused, or an error part-way leave it byte for
// byte, and no replacement is left beside it.
TEST_F(DumpSession, ADumpThatFailsOrWritesNothingLeavesTheOldFile) {
    WriteWorkBank({List("GOOD", "", "A,B"),
                   List("OTHER", "", "C"),
                   List("SEMI", "", "A;B"),
                   {"HOLLOW", 2, 3, "", [](fixture::RecordWriter& w) {
                        w.Text("");
                        w.Int32(100);
                        w.Int32(96);
                        w.Int32(95);
                        w.Byte(8);
                    }}});
    Run("DUMP GOOD.NULL, OTHER.NULL keep;\n");
    const std::string before = File("keep.CMD");
    ASSERT_NE(before.find("OTHER"), std::string::npos);
    for (const char* command :
         {"DUMP GPD.NULL keep;\n", "DUMP SEMI.NULL keep;\n", "DUMP HOLLOW.NULL keep;\n",
          "DUMP GOOD.NULL, HOLLOW.NULL keep;\n"}) {
        Run(command);
        EXPECT_EQ(File("keep.CMD"), before) << command;
    }
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().rfind(".quorin-", 0), std::string::npos)
            << entry.path();
    Run("DUMP GOOD.NULL keep;\n");
    EXPECT_EQ(File("keep.CMD"), "LIST GOOD.NULL \n = A,B\n;\n\n");
}

TEST_F(DumpSession, StoredSeriesWithoutPeriodsStopsTheDumpWithNoData) {
    auto series = [](int first, int last) {
        return [first, last](fixture::RecordWriter& w) {
            w.Text("");
            w.Int32(100);
            w.Int32(first);
            w.Int32(last);
            w.Byte(8);
            for (int t = first; t <= last; ++t)
                w.Real(t);
        };
    };
    WriteWorkBank({{"FULL", 2, 3, "", series(95, 96)}, {"HOLLOW", 2, 3, "", series(96, 95)}});
    const std::string out = Run("DUMP FULL.NULL, HOLLOW.NULL s;\n");
    EXPECT_NE(out.find("There are no data in the period"), std::string::npos) << out;
    EXPECT_NE(out.find("SERIES   HOLLOW"), std::string::npos) << out;
    EXPECT_EQ(File("s.CMD"), "SERIES<ANNUAL \n95 96 > FULL.NULL \n =      95.00,      96.00;\n\n");
}

TEST_F(DumpSession, RandomLabelsComeBackThroughObeyExactly) {
    // Labels of every byte but line feed, weighted to the characters the reader acts on and
    // to blanks where lines are cut, are written as a dump writes them, run by OBEY and
    // dumped again: the second dump must hold the same quoted texts.
    std::mt19937 random(20261214);
    const std::string special = "'\"~!#^|; \\\xFC\xFD\xFE";
    std::map<std::string, std::string> labels;  // by name, the order DUMP writes them in
    for (int k = 0; k < 150; ++k) {
        std::string label;
        const int length = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i) {
            if (random() % 3 == 0) {
                label.push_back(special[random() % special.size()]);
            } else {
                char c = static_cast<char>(1 + random() % 255);
                if (c == '\n') c = ' ';
                label.push_back(c);
            }
        }
        labels["R" + std::to_string(1000 + k)] = label;
    }
    std::string commands;
    std::string expected;
    for (const auto& [name, label] : labels) {
        dump_state_type quoted;
        quoted.column = static_cast<std::int32_t>(name.size()) + 9;
        WriteQuotedText(quoted, label);
        commands += "SERIES " + name + " " + quoted.text + " = 1;\n";
        dump_state_type written;
        WriteQuotedText(written, label);
        expected +=
            "SERIES<ANNUAL \n80 80 > " + name + ".A \n" + written.text + " =       1.00;\n\n";
    }
    std::ofstream("labels.CMD", std::ios::binary) << commands;
    const std::string out = Run("OBEY labels;\nDUMP SERIES R* again;\n");
    EXPECT_NE(out.find("Dumped: 150"), std::string::npos) << out;
    EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
    EXPECT_EQ(File("again.CMD"), expected);
}

}  // namespace
}  // namespace quorin
