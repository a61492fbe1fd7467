// The engine exchange against a scripted engine: every reply mode, the file copies in both
// directions, the table requests of the DDE topic, and the rules that keep the engine from
// taking files of this machine or losing its only copy of one.
#include "tables/core/engine_exchange.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Replays scripted steps and keeps the engine's files in memory.
class ScriptedEngine : public EngineLink {
  public:
    // Every command is logged before it is answered, so sent[0] is the command under test and
    // sent[1] the answer to the first scripted reply. Once the script runs out, status 0 and mode
    // 0 end the exchange instead of leaving it waiting.
    Step Execute(const std::string& command) override {
        sent.push_back(command);
        if (script.empty()) return Step{0, 0, "", ""};
        Step step = script.front();
        script.pop_front();
        return step;
    }
    // The name is logged even when the open fails. Opening for writing empties the file or creates
    // it; opening for reading needs an existing one. Ids count from 1, so id - 1 indexes handles,
    // and no id is given out twice.
    bool OpenFile(const std::string& name, bool forWriting, std::int32_t& id) override {
        opened.push_back(name);
        if (forWriting) {
            if (refuseWrite) return false;
            files[name].clear();
        } else if (files.count(name) == 0) {
            return false;
        }
        id = static_cast<std::int32_t>(handles.size() + 1);
        handles.push_back({name, 0});
        return true;
    }
    // The binding is a reference, so the read position moves on inside handles between calls. At
    // the end of the file the read still succeeds, with no bytes. failReadAt is compared with the
    // position where a read starts, so with 1024 a read from 0 passes and one from 1024 fails.
    bool ReadFile(std::int32_t id, int maximum, std::string& bytes) override {
        auto& [name, at] = handles.at(static_cast<std::size_t>(id - 1));
        if (failReadAt >= 0 && static_cast<int>(at) >= failReadAt) return false;
        bytes = files[name].substr(at, static_cast<std::size_t>(maximum));
        at += bytes.size();
        return true;
    }
    // Block sizes are kept apart from the contents, so a test can check how a copy was cut up as
    // well as what arrived.
    bool WriteFile(std::int32_t id, std::string_view bytes) override {
        writes.push_back(bytes.size());
        files[handles.at(static_cast<std::size_t>(id - 1)).first].append(bytes);
        return true;
    }
    // The handle entry stays after closing; removing it would shift the index that later ids stand
    // for.
    bool CloseFile(std::int32_t) override { return true; }
    // The attempt is logged whether or not the file exists, but only an existing file makes it
    // succeed.
    bool EraseFile(const std::string& name) override {
        erased.push_back(name);
        return files.erase(name) == 1;
    }

    std::deque<Step> script;
    std::vector<std::string> sent;
    std::map<std::string, std::string> files;
    // File name and read position of each open, in the order of the ids.
    std::vector<std::pair<std::string, std::size_t>> handles;
    std::vector<std::string> opened, erased;
    std::vector<std::size_t> writes;
    bool refuseWrite = false;
    // Position from which reads fail; a negative value turns the failure off.
    int failReadAt = -1;
};

// Fixture with a scripted engine, a scratch folder of its own and a port whose callbacks write
// down what they were asked to do. A test that needs another callback replaces it in port_ before
// it builds the exchange.
class EngineExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tables_exchange.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // The closing slash lets tests append a bare file name directly.
        scratch_ = std::string(pattern) + "/";
        port_.InfoBox = [this](const std::string& t) { boxes_.push_back(t); };
        port_.ErrorBox = [this](const std::string& t) { boxes_.push_back("error: " + t); };
        // Prompts go to prompts_ and not to boxes_, so a reply that asks for a value leaves boxes_
        // empty. The answer is 42 for any question.
        port_.InputBox = [this](const std::string& prompt, const std::string& title) {
            prompts_.push_back(title + ": " + prompt);
            return std::optional<std::string>("42");
        };
        port_.PrintFile = [this](const std::string& path) {
            // The contents are taken during the call, so the check still holds if the file is
            // later replaced or removed.
            printed_.push_back(Read(path));
            return 0;
        };
        port_.PrintTable = [this](const std::string& data, const std::string& table) {
            printed_.push_back(Read(data) + "|" + Read(table));
            return true;
        };
        // The table file's path is left unnamed and unrecorded, so a request may name a table file
        // that does not exist.
        port_.TableToExcel = [this](const std::string& data, const std::string&,
                                    const std::string& book, const std::string& sheet, int row,
                                    int column, bool plain) {
            printed_.push_back(Read(data) + "|" + book + "|" + sheet + "|" + std::to_string(row) +
                               "," + std::to_string(column) + (plain ? " plain" : " formatted"));
            return true;
        };
        port_.RecordBatchTransfer = [this](const std::string& r, int kind, bool ok) {
            transfers_.push_back(std::to_string(kind) + (ok ? " ok " : " failed ") + r);
        };
    }
    void TearDown() override {
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }
    // By default the engine shares its files with this machine and no line ends are converted.
    // With shares false, files have to be copied through engine_; lf true stands for an engine
    // whose text lines end in LF alone.
    EngineExchange Exchange(bool shares = true, bool lf = false) {
        return EngineExchange(engine_, {shares, lf, scratch_}, port_);
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next line runs. Binary mode keeps CR LF as written.
        std::ofstream(path, std::ios::binary) << text;
    }

    ScriptedEngine engine_;
    ExchangePort port_;
    std::string scratch_;
    std::vector<std::string> boxes_, prompts_, printed_, transfers_;
};

TEST_F(EngineExchangeTest, EachReplyModeIsAnsweredWithItsNextCommand) {
    struct Case {
        EngineLink::Step step;
        std::string answer;  // the command sent after it
        std::vector<std::string> boxes;
    };
    const std::string none;
    // Mode 1 sends what the input box returned, and 104 a single byte of value 1. Modes 4, 257, 6
    // and 100 go on with an empty command, the first two after a message box. Mode 255 sends
    // InvokeRefusal here because the fixture sets no Invoke callback.
    const Case cases[] = {
        {{0, 1, "", "Value?"}, "42", {}},
        {{0, 4, "", ""}, none, {"Cannot Execute Server Graph"}},
        {{0, 257, "", ""}, none, {"Cannot Execute Server Graph"}},
        {{0, 6, "more", ""}, none, {}},
        {{0, 100, "", "/w/T.PRI"}, none, {}},
        {{0, 104, "", "?"}, std::string(1, '\x01'), {}},
        {{0, 255, "", "EXCEL$OPEN"}, InvokeRefusal, {}},
    };
    for (const Case& c : cases) {
        // The second step ends the exchange, so exactly two commands are expected: the one under
        // test and its answer.
        engine_.script = {c.step, {0, 0, "", ""}};
        engine_.sent.clear();
        boxes_.clear();
        // A new exchange for each case keeps one case's state away from the next; modes 4 and 257
        // must each show the graph box.
        EngineExchange exchange = Exchange();
        const ExchangeOutcome out = exchange.ExecuteEngineCommand("DO IT;");
        // This has to be an ASSERT, since the next line would read past the end of sent if no
        // answer had been sent.
        ASSERT_EQ(engine_.sent.size(), 2u) << c.step.mode;
        EXPECT_EQ(engine_.sent[1], c.answer) << c.step.mode;
        EXPECT_EQ(boxes_, c.boxes) << c.step.mode;
        EXPECT_TRUE(out.Succeeded()) << c.step.mode;
    }
}

TEST_F(EngineExchangeTest, EndingRepliesKeepTheirModeAndStatus) {
    struct Case {
        EngineLink::Step step;
        int mode, status;
        std::string box;
    };
    // A mode 2 reply shows its text trimmed, or "Execution Error" when only blanks are left.
    // Status 5 counts as a broken link even though its mode is the normal ending 0. Mode 77 stands
    // for a mode the exchange does not know.
    const Case cases[] = {
        {{0, 2, "  No such series  ", ""}, 2, 0, "No such series"},
        {{0, 2, "   ", ""}, 2, 0, "Execution Error"},
        {{5, 0, "", ""}, 0, 5, "Critical Communications Error"},
        {{0, 77, "", ""}, 77, 0, "Possible Server Crash"},
    };
    for (const Case& c : cases) {
        engine_.script = {c.step, {0, 0, "", "never reached"}};
        boxes_.clear();
        EngineExchange exchange = Exchange();
        const ExchangeOutcome out = exchange.ExecuteEngineCommand("X;");
        EXPECT_EQ(out.Mode, c.mode);
        EXPECT_EQ(out.Status, c.status);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
        // The extra step must still be in the script, which proves that no further command went
        // out after the ending reply.
        EXPECT_EQ(engine_.script.size(), 1u);
    }
}

TEST_F(EngineExchangeTest, CommandTextAndPromptsAndTheOutputLog) {
    // The third member of a step is output for the log, the fourth the reply itself. The prompt
    // carries a plain backslash, which becomes a line break, and "~\", which becomes a real
    // backslash.
    engine_.script = {{0, 1, "line one", "First\\Second ~\\ here"},
                      {0, 4, "", ""},
                      {0, 4, "", ""},
                      {0, 100, "done", "/w/SALES.PRI"},
                      {0, 0, std::string("end\0junk", 8), ""}};
    EngineExchange exchange = Exchange();
    const ExchangeOutcome out = exchange.ExecuteEngineCommand("TYPE\tA\r\nB;");
    // The tab, the CR and the LF each turn into one blank, hence two blanks before B.
    EXPECT_EQ(engine_.sent.front(), "TYPE A  B;");
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0], "Enter Value: First\r\nSecond \\ here");
    // Two graph replies, one box.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Cannot Execute Server Graph"});
    // The path from the mode 100 reply is kept although the closing reply is empty.
    EXPECT_EQ(out.Reply, "/w/SALES.PRI");
    EXPECT_TRUE(out.Succeeded());
    // Each step's output gets its own CR LF, so the two graph replies without output leave two
    // empty lines. The last output is cut at its NUL: eight bytes go in and only "end" is logged.
    EXPECT_EQ(Read(scratch_ + LastCommandFile), "line one\r\n\r\n\r\ndone\r\nend\r\n");
}

TEST_F(EngineExchangeTest, TheInvokeObjectAnswersWhenThereIsOne) {
    // The engine's request text reaches the callback, and what it returns goes back as the next
    // command in place of the refusal.
    port_.Invoke = [](const std::string& request) {
        return std::optional<std::string>("Resume; " + request);
    };
    engine_.script = {{0, 255, "", "R"}, {0, 0, "", ""}};
    Exchange().ExecuteEngineCommand("X;");
    EXPECT_EQ(engine_.sent[1], "Resume; R");
}

TEST_F(EngineExchangeTest, AFailureInsideAStepEndsTheExchangeAsALinkFailure) {
    port_.PrintTable = [](const std::string&, const std::string&) -> bool {
        throw std::runtime_error("grid");
    };
    port_.RecordBatchTransfer = [](const std::string&, int, bool) {
        throw std::runtime_error("list");
    };
    // The second step would end the exchange normally, so an exchange that carried on after the
    // exception would wrongly report success.
    engine_.script = {{0, 102, "", "a.pri\ta.tbl"}, {0, 0, "", ""}};
    const ExchangeOutcome out = Exchange().ExecuteEngineCommand("X;");
    EXPECT_FALSE(out.Succeeded());
    // The exception does not leave ExecuteEngineCommand; the caller gets an ordinary outcome with
    // this status.
    EXPECT_EQ(out.Status, ExchangeBroken);
    EXPECT_EQ(boxes_.back(), "Critical Communications Error");
}

TEST_F(EngineExchangeTest, FileRequestsSendOnlyTheFilesTheCommandNamed) {
    const std::string table = scratch_ + "TEMP.TBL";
    Write(table, "table bytes");
    Write(scratch_ + "secret.txt", "private");
    // Only the path given along with the command may be sent. A file in the same scratch folder is
    // refused just as one elsewhere is, so the folder alone gives no permission.
    engine_.script = {{0, 103, "", table},
                      {0, 103, "", scratch_ + "secret.txt"},
                      {0, 103, "", "/etc/passwd"},
                      {0, 103, "", "TEMP.TBL"},
                      {0, 0, "", ""}};
    Exchange(false).ExecuteEngineCommand("X;", {table});
    // The file arrives under its bare name, without the local folder.
    EXPECT_EQ(engine_.files["TEMP.TBL"], "table bytes");
    // A refused file must not even be created empty on the engine.
    EXPECT_EQ(engine_.files.size(), 1u);
    // The two refusals; the bare name is the same file and is sent again.
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Error Copying File to Server",
                                                "Error Copying File to Server"}));
    // Refused or sent, each file request is answered with an empty command. The loop starts at 1
    // to skip the command itself.
    for (std::size_t i = 1; i < engine_.sent.size(); ++i)
        EXPECT_EQ(engine_.sent[i], "");
}

TEST_F(EngineExchangeTest, CopiesToTheEngineGoInWholeBlocksAndDropCarriageReturnsForLfEngines) {
    const std::string local = scratch_ + "two.bin";
    // 2048 bytes are exactly two blocks of 1024, which checks that no empty third block is
    // written.
    Write(local, std::string(2048, 'x'));
    EngineExchange exchange = Exchange(false, true);
    EXPECT_EQ(exchange.SendFileToEngine(local, "two.bin"), 0);
    EXPECT_EQ(engine_.writes, (std::vector<std::size_t>{1024, 1024}));
    EXPECT_EQ(engine_.files["two.bin"].size(), 2048u);

    Write(local, "a\r\nb\r\n");
    engine_.writes.clear();
    // The last argument asks for text conversion. With it the six bytes lose both carriage returns
    // and four arrive; without it, as in the raw.txt copy, the bytes go unchanged even to an LF
    // engine.
    EXPECT_EQ(exchange.CopyFileToServer(local, "t.txt", true), 0);
    EXPECT_EQ(engine_.files["t.txt"], "a\nb\n");
    EXPECT_EQ(exchange.CopyFileToServer(local, "raw.txt", false), 0);
    EXPECT_EQ(engine_.files["raw.txt"], "a\r\nb\r\n");

    engine_.refuseWrite = true;
    EXPECT_EQ(exchange.SendFileToEngine(local, "no.txt"), CopyFailed);
    EXPECT_EQ(exchange.SendFileToEngine(scratch_ + "missing", "x"), CopyFailed);
}

TEST_F(EngineExchangeTest, CopiesFromTheEngineReplaceTheLocalFileWhole) {
    // 1501 bytes are more than one 1024-byte block, so joining the pieces is tested as well.
    engine_.files["long.txt"] = std::string(1500, 'l') + "\n";
    engine_.files["short.txt"] = "one\ntwo\n";
    const std::string local = scratch_ + "copy.txt";
    // The old file is far longer than the new ones, so bytes left over from it would show up in
    // the comparisons.
    Write(local, std::string(5000, 'o'));
    EngineExchange lf = Exchange(false, true);
    // Converting a copy from an LF engine puts the CR back before each LF; FetchServerFile brings
    // the same file over byte for byte.
    EXPECT_EQ(lf.CopyFileFromServer("short.txt", local, true), 0);
    EXPECT_EQ(Read(local), "one\r\ntwo\r\n");
    EXPECT_EQ(lf.FetchServerFile("short.txt", local), 0);
    EXPECT_EQ(Read(local), "one\ntwo\n");
    EXPECT_EQ(lf.FetchServerFile("long.txt", local), 0);
    EXPECT_EQ(Read(local), engine_.files["long.txt"]);
    // An engine that converts nothing.
    EXPECT_EQ(Exchange(false, false).CopyFileFromServer("short.txt", local, true), 0);
    EXPECT_EQ(Read(local), "one\ntwo\n");
    EXPECT_EQ(lf.FetchServerFile("absent", local), CopyFailed);

    // The copy never follows a link planted at the scratch name.
    const std::string target = scratch_ + "target";
    Write(target, "keep");
    const std::string link = scratch_ + "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(lf.FetchServerFile("short.txt", link), CopyFailed);
    // A copy written through the link would have replaced this text.
    EXPECT_EQ(Read(target), "keep");
}

TEST_F(EngineExchangeTest, TableRequestsFetchAndDeleteOnlyWhatArrivedWhole) {
    engine_.files["/e/A.PRI"] = "1\t2\n";
    engine_.files["/e/A.TBL"] = "tbl\n";
    engine_.files["/e/NOTE.TXT"] = "print me\n";
    // Both files of the first request arrive, are printed and are then erased on the engine. The
    // second prints a single text file. The third names A.TBL again, which by then no longer
    // exists there.
    engine_.script = {{0, 102, "", "/e/A.PRI\t/e/A.TBL"},
                      {0, 101, "", "/e/NOTE.TXT"},
                      {0, 102, "", "/e/B.PRI\t/e/A.TBL"},
                      {0, 0, "", ""}};
    engine_.files["/e/B.PRI"] = "x";
    engine_.failReadAt = -1;
    EngineExchange exchange = Exchange(false, true);
    // The table file of the third request is gone after the first: it fails, and B.PRI stays.
    const ExchangeOutcome out = exchange.ExecuteEngineCommand("TABLE;");
    // A table request that fails does not fail the command; it is recorded as a failed transfer
    // and the exchange goes on.
    EXPECT_TRUE(out.Succeeded());
    EXPECT_EQ(out.Reply, "/e/B.PRI\t/e/A.TBL");
    // The table's two files are handed over unchanged, while the plain text file gets CR LF line
    // ends.
    EXPECT_EQ(printed_, (std::vector<std::string>{"1\t2\n|tbl\n", "print me\r\n"}));
    EXPECT_EQ(transfers_, (std::vector<std::string>{"2 ok /e/A.PRI\t/e/A.TBL", "2 ok /e/NOTE.TXT",
                                                    "2 failed /e/B.PRI\t/e/A.TBL"}));
    EXPECT_EQ(engine_.files.count("/e/B.PRI"), 1u);
    EXPECT_EQ(engine_.erased, (std::vector<std::string>{"/e/A.PRI", "/e/A.TBL", "/e/NOTE.TXT"}));

    // A read that breaks part-way leaves the engine's copy.
    engine_.files["/e/C.PRI"] = std::string(3000, 'c');
    engine_.files["/e/C.TBL"] = "t";
    // Reads starting at 0 still work and those from 1024 on fail, so C.PRI never arrives complete.
    engine_.failReadAt = 1024;
    EXPECT_FALSE(exchange.PrintServerTable("/e/C.PRI\t/e/C.TBL"));
    EXPECT_EQ(engine_.files.count("/e/C.PRI"), 1u);
    // C.TBL is only one byte long and could be read whole, yet it stays too: a pair is erased only
    // when both of its files have arrived.
    EXPECT_EQ(engine_.files.count("/e/C.TBL"), 1u);
}

TEST_F(EngineExchangeTest, DdeRequestsByCode) {
    Write(scratch_ + "d.pri", "7");
    Write(scratch_ + "t.txt", "text");
    struct Case {
        std::string request;
        bool accepted;
    };
    // A request is a code, a comma and an argument that must not be blank; blanks around the code
    // do no harm. Codes 101, 102, 104, 105 and 106 are accepted here, while 100, 103 and 107 are
    // turned down.
    const Case cases[] = {
        {"104,x", true},
        {"  104 ,  anything ", true},
        {"104,", false},
        {"104, ", false},
        {"104", false},
        {",x", false},
        {"100,a", false},
        {"103,a", false},
        {"107,a", false},
        {"101," + scratch_ + "t.txt", true},
        {"102," + scratch_ + "d.pri\t" + scratch_ + "t.txt", true},
        {"105," + scratch_ + "d.pri\tt.tbl\tbook.xls\tSheet1\t3\t2x", true},
        {"106," + scratch_ + "d.pri\tt.tbl\t/w/book.xls\tS\tnone\t4", true},
    };
    EngineExchange exchange = Exchange();
    for (const Case& c : cases)
        EXPECT_EQ(exchange.RunTablesDdeCommand(c.request), c.accepted) << c.request;
    // Codes 105 and 106 split their argument at tabs into data, table, book, sheet, row and
    // column; 105 transfers formatted and 106 plain. A book without a folder takes that of the
    // data file. Row and column use their leading digits, so "2x" gives 2 and "none" gives 0.
    EXPECT_EQ(printed_, (std::vector<std::string>{"text", "7|text",
                                                  "7|" + scratch_ + "book.xls|Sheet1|3,2 formatted",
                                                  "7|/w/book.xls|S|0,4 plain"}));
}

TEST_F(EngineExchangeTest, ARequestArrivingDuringAnExchangeIsRefused) {
    // The callback has to be in port_ before the exchange is built, so it reaches the exchange
    // through a pointer that is filled in afterwards.
    EngineExchange* self = nullptr;
    bool asked = false;
    port_.InputBox = [&](const std::string&, const std::string&) {
        asked = true;
        // The outer command is still waiting for its answer here, so both ways in must refuse.
        EXPECT_FALSE(self->RunTablesDdeCommand("104,x"));
        EXPECT_EQ(self->ExecuteEngineCommand("Y;").Status, ExchangeBusy);
        return std::optional<std::string>("");
    };
    EngineExchange exchange = Exchange();
    self = &exchange;
    engine_.script = {{0, 1, "", "?"}, {0, 0, "", ""}};
    EXPECT_TRUE(exchange.ExecuteEngineCommand("X;").Succeeded());
    // Without this check the test would pass even if the callback, and the expectations inside it,
    // had never run.
    EXPECT_TRUE(asked);
    // The refusal lasts only as long as the exchange; the same request is accepted afterwards.
    EXPECT_TRUE(exchange.RunTablesDdeCommand("104,x"));
}

TEST(ExchangeTexts, FieldsPathsAndPrompts) {
    // Fields count from 1. An empty field, a number past the last field and number 0 all give an
    // empty string.
    EXPECT_EQ(SplitField("a\tb\t\tc", 2, '\t'), "b");
    EXPECT_EQ(SplitField("a\tb\t\tc", 3, '\t'), "");
    EXPECT_EQ(SplitField("a\tb\t\tc", 4, '\t'), "c");
    EXPECT_EQ(SplitField("a\tb", 3, '\t'), "");
    EXPECT_EQ(SplitField("a\tb", 0, '\t'), "");
    EXPECT_EQ(SplitField("a<>b<>c", 3, "<>"), "c");
    // The count is the separators plus one, so empty text has one field and "a,b,," has four.
    EXPECT_EQ(CountSplitFields("", ","), 1);
    EXPECT_EQ(CountSplitFields("a,b,,", ","), 4);
    EXPECT_EQ(TextBeforeNul(std::string("ab\0cd", 5)), "ab");
    // Replaced text is not searched again; otherwise replacing X by XX would never finish.
    EXPECT_EQ(ReplaceText("aXbX", "X", "XX"), "aXXbXX");
    EXPECT_EQ(PathFolder("c:\\dir\\f.pri"), "c:\\dir\\");
    // A drive's colon ends the folder part just as a slash or backslash does.
    EXPECT_EQ(PathFolder("c:f.pri"), "c:");
    EXPECT_EQ(PathFolder("/w/x/f.pri"), "/w/x/");
    EXPECT_EQ(PathFolder("f.pri"), "");
    EXPECT_EQ(PathFolderOrTemp("f.pri", "/scratch/"), "/scratch/");
    EXPECT_EQ(PathFileName("c:\\dir\\f.pri"), "f.pri");
    EXPECT_EQ(PathFileName("/w/x/f.pri"), "f.pri");
    EXPECT_EQ(PathFileName("f.pri"), "f.pri");
    EXPECT_EQ(PromptText("a\\b"), "a\r\nb");
    EXPECT_EQ(PromptText("c:~\\x"), "c:\\x");
}

// Grid that keeps only the cells written to it. A cell never set reads as empty, and a write
// outside the grid's bounds would stay visible in the map.
class RecordingGrid : public GridCells {
  public:
    std::string Text(int r, int c) const override {
        auto it = cells.find({r, c});
        return it == cells.end() ? "" : it->second;
    }
    void SetText(int r, int c, const std::string& t) override { cells[{r, c}] = t; }
    std::map<std::pair<int, int>, std::string> cells;
};

TEST(ExchangeCells, BracketedCellsAndTheDataPaste) {
    TableDocument doc;
    // Styles 1 to 4 stand for the pairs [], {}, <> and ||. A cell holding the pair in the right
    // order loses its whole text, so "a{b}" becomes empty, while "]x[" stays. Styles 0 and 5 clear
    // nothing.
    const std::pair<int, std::string> styles[] = {{1, "[x]"}, {2, "a{b}"}, {3, "<>"}, {4, "|q|"},
                                                  {1, "]x["}, {0, "[x]"},  {5, "[x]"}};
    for (const auto& [style, text] : styles) {
        doc.Cell(3, 4).Text = text;
        doc.Cell(3, 4).TextEntered = true;
        ClearBracketedCells(doc, style);
        const bool cleared = style >= 1 && style <= 4 && text != "]x[";
        EXPECT_EQ(doc.Cell(3, 4).Text.empty(), cleared) << style << text;
        EXPECT_EQ(doc.Cell(3, 4).TextEntered, !cleared) << style << text;
    }

    RecordingGrid grid;
    // The text mixes CR LF, a bare LF and a stray CR, then adds 60 tabs and 130 more lines to push
    // at the grid's right and lower edges.
    std::string text = "1\t2\r\n3\n\t4\r";
    for (int i = 0; i < 60; ++i)
        text += "\t";
    text += "far\n";
    for (int i = 0; i < 130; ++i)
        text += "r\n";
    PasteTextIntoData(text, grid);
    // The first field lands at row 2, column 2, because the heading row and the label column come
    // before the data.
    EXPECT_EQ(grid.Text(2, 2), "1");
    EXPECT_EQ(grid.Text(2, 3), "2");
    EXPECT_EQ(grid.Text(3, 2), "3");
    EXPECT_EQ(grid.Text(4, 3), "4");
    for (const auto& [cell, value] : grid.cells) {
        EXPECT_GE(cell.first, 2);
        EXPECT_LE(cell.first, GridRows);
        EXPECT_GE(cell.second, 2);
        EXPECT_LE(cell.second, GridColumns);
    }
    // The last grid row is filled, so the paste is cut at the edge and not earlier.
    EXPECT_EQ(grid.Text(GridRows, 2), "r");
}

// The engine's data replaces what it produced for code cells before; a typed text stays, and a
// data file that cannot be read clears nothing.
TEST_F(EngineExchangeTest, TheEnginesDataFirstEmptiesTheTextsItProducedBefore) {
    TableDocument doc;
    doc.Header.LabelGroupCount = 1;
    doc.Row(1, 1).Expression = "GDP";
    doc.Row(1, 1).DateGroup = 1;
    doc.Column(1, 1).Expression = "$DATE";
    doc.Column(1, 2).Expression = "$LABEL";
    doc.Column(1, 3).Expression = "$DATE";
    doc.Cell(1, 1).Text = "produced";
    doc.Cell(1, 2).Text = "typed";
    doc.Cell(1, 2).TextEntered = true;
    RecordingGrid grid;
    // Grid row 2, column 2 shows the document's cell (1, 1), one further on each way.
    grid.SetText(2, 2, "produced");

    EXPECT_FALSE(ImportTextFile(scratch_ + "missing.pri", doc, grid));
    EXPECT_EQ(doc.Cell(1, 1).Text, "produced");

    const std::string data = scratch_ + "data.pri";
    // Two empty fields come before 1.5, so the number belongs to the third column, which is grid
    // column 4.
    std::ofstream(data, std::ios::binary) << "\t\t1.5\r\n";
    ASSERT_TRUE(ImportTextFile(data, doc, grid));
    EXPECT_EQ(doc.Cell(1, 1).Text, "");
    EXPECT_EQ(grid.Text(2, 2), "");
    // The typed text stays in the document, which shows it over the data afterwards.
    EXPECT_EQ(doc.Cell(1, 2).Text, "typed");
    EXPECT_EQ(grid.Text(2, 4), "1.5");
}

TEST_F(EngineExchangeTest, BatchRunsRecordTheirTablesAndTheOutputIsCutAt99Lines) {
    BatchTransfers batch;
    // A print is recorded under the data file's name, an Excel load under the book's, which is the
    // third field. Folder and extension go and letters become small; "Q1.2024.XLS" is cut at its
    // first dot and gives "q1".
    batch.Record("/w/Sales.PRI\t/w/Sales.TBL", BatchPrint, false);
    batch.Record("c:\\w\\A.PRI\tA.TBL\tc:\\books\\Costs.XLS\tS\t1\t1", BatchExcel, true);
    batch.Record("NOTE.TXT", BatchPrint, true);
    batch.Record("A.PRI\tA.TBL\t/books/Q1.2024.XLS\tS\t1\t1", BatchExcel, true);
    EXPECT_EQ(batch.PrintFailed, std::vector<std::string>{"sales"});
    EXPECT_EQ(batch.ExcelLoaded, (std::vector<std::string>{"costs", "q1"}));
    EXPECT_EQ(batch.PrintLoaded, std::vector<std::string>{"note"});

    const std::string path = scratch_ + LastCommandFile;
    std::string lines;
    for (int i = 1; i <= 150; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    Write(path, lines);
    const std::string shown = LastOutputText(path);
    // 99 lines of output and the closing line that points to the file make 100 fields.
    EXPECT_EQ(CountSplitFields(shown, "\r\n"), 100);
    EXPECT_NE(shown.find("line 99\r\nSee " + path), std::string::npos);
    EXPECT_EQ(shown.find("line 100"), std::string::npos);
    Write(path, "a\r\nb\r\n");
    EXPECT_EQ(LastOutputText(path), "a\r\nb\r\n");
    EXPECT_EQ(LastOutputText(scratch_ + "missing"), "");
}

}  // namespace
}  // namespace quorin::tables
