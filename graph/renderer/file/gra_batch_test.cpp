/*
 * Checks the reading of single-graph batch requests, the word and text limits of BatchStream, the
 * placing of plots into groups, and the search for graph files in the batch folders. Most cases
 * pass through ReadRequest, which reads into a fresh spec and output record and turns both into
 * one line with Summary. A row therefore fails on an unexpected change as well as on a missing
 * one. The grouping test looks at the spec directly, since that line does not show groups, and the
 * folder test works on real files in a temporary folder.
 */
#include "graph/renderer/file/gra_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace quorin::graph {
namespace {

// What a request did: the graph file asked for, the output record, the titles and the plots.
std::string Summary(const std::string& graph, const GraBatchOutput& out, GraSpec& spec) {
    std::ostringstream s;
    s << "graph=" << graph << " hold=" << out.HoldSeconds << " orient=" << out.Orientation
      << " size=" << out.Width << "x" << out.Height << " print=" << out.Print
      << " tofile=" << out.ToFile << " file=" << out.OutputFile;
    // Empty titles are left out, so a row without title clauses also asserts that none was set.
    auto title = [&](const char* name, const TitleSpec& t) {
        if (t.Text.Length() > 0) s << " " << name << "=" << t.Text.View();
    };
    title("title", spec.Titles.Main);
    title("subtitle", spec.Titles.Subtitle);
    title("footnote", spec.Titles.Footnote);
    // An axis title counts as given when it no longer inherits, whatever its text.
    auto axis = [&](const char* name, const AxisLevel& a) {
        if (a.Title.Title.Inherit == 0) s << " " << name << "=" << a.Title.Title.Value.View();
    };
    axis("x", spec.Axes.XBottom);
    axis("y", spec.Axes.YLeft);
    axis("yr", spec.Axes.YRight);
    // Plots of all groups run together in order; PlotsFillGroupsThenTheDefaultGroup covers which
    // group they land in.
    for (const auto& group : spec.DataArea.Groups)
        for (const auto& plot : group->Plots)
            s << " [" << plot->Expression.View() << "|" << plot->Caption.View() << "]";
    return s.str();
}

struct Read {
    int Result;
    std::string Text;
};

// The callback returns file_result as the outcome of reading the graph file; 0 lets the reader go
// on to the clauses.
Read ReadRequest(std::string_view request, int file_result = 0) {
    GraSpec spec;
    GraBatchOutput out;
    // Stays in the summary if the callback is never called. The row "SCREEN 1;0;2;x " relies on
    // this to show that the request is refused before a graph file is asked for.
    std::string graph = "(none)";
    const int r = ReadBatchRequest(
        spec, request,
        [&](GraSpec&, const std::string& name) {
            // Only the name is kept and the spec is left alone, so the titles and plots in the
            // summary come from the request's clauses.
            graph = name;
            return file_result;
        },
        out);
    return {r, Summary(graph, out, spec)};
}

// The summary when the request sets nothing: a graph file is still asked for, under the default
// name. The line ends with an empty file name, so rows can append the titles and plots they
// expect.
constexpr const char* kPlain = "graph=QUORIN.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file=";

struct Case {
    const char* Request;
    int Result;
    std::string Expected;
};

// The third SCREEN value decides whether the fourth becomes the hold time: 1;0;2;30 holds for 30,
// while 1;0;1;30 leaves -1. ROTATE 0 and 1 give orientation 1 and 2. OUTPDEST 1 sets print and 2
// sets tofile. Failures return -1 for a word or number that can't stand there, -2 for a title
// without text, -3 for ELEMENT without text and -4 for CAPTION without text.
TEST(GraBatch, SingleRequestsClauseByClause) {
    const std::string plain = kPlain;
    const Case cases[] = {
        {"", 0, plain},
        {"SCREEN 1;0;1;30 ", 0, plain},
        {"SCREEN 1;0;2;30 ", 0,
         "graph=QUORIN.GRA hold=30 orient=1 size=0x0 print=0 tofile=0 file="},
        {"SCREEN 1;0;;30 ", 0, plain},
        // Bytes above 127 come after "2" too.
        {"SCREEN 1;0;\xE9;30 ", 0,
         "graph=QUORIN.GRA hold=30 orient=1 size=0x0 print=0 tofile=0 file="},
        {"SCREEN 1;0;9;-4 ", 0,
         "graph=QUORIN.GRA hold=-4 orient=1 size=0x0 print=0 tofile=0 file="},
        // The graph file name ends at ";": the values after it are passed over.
        {"GRAPH 0;2;11;11;11;0;0;0;TRADE.GRA;0;1;0;0 TITLE 'x' ", 0,
         "graph=TRADE.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file= title=x"},
        // Ended by a blank, the name reads the same and the clause after it is read.
        {"GRAPH 0;2;11;11;11;0;0;0;TRADE.GRA TITLE 'x' ", 0,
         "graph=TRADE.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file= title=x"},
        {"GRAPH 0;2;11;11;11;0;0;0;TRADE.GRA   ELEMENT 'GDP' ", 0,
         "graph=TRADE.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file= [GDP|]"},
        {"GRAPH 0;2;11;11;11;0;0;0;TRADE.GRA;0;1;0;0 ELEMENT 'GDP' ", 0,
         "graph=TRADE.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file= [GDP|]"},
        {"GRAPH 0;2;11;11;11;0;0;0;PLAIN ", 0,
         "graph=PLAIN hold=-1 orient=1 size=0x0 print=0 tofile=0 file="},
        {"USING \"MY GRAPH\" ", 0,
         "graph=MY GRAPH hold=-1 orient=1 size=0x0 print=0 tofile=0 file="},
        {"USING 'MY GRAPH' title 'x' ", 0,
         "graph=MY GRAPH hold=-1 orient=1 size=0x0 print=0 tofile=0 file= title=x"},
        {"USING MYGRAPH.GRA ", 0,
         "graph=MYGRAPH.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file="},
        // Any character delimits a text; keywords in any case.
        {"title |Exports, 1999| SubTitle /a 'b'/ footnote \"c\" ", 0,
         plain + " title=Exports, 1999 subtitle=a 'b' footnote=c"},
        {"XAXIS 'Year' YAXIS 'Level' YRAXIS 'Change' ", 0, plain + " x=Year y=Level yr=Change"},
        // Texts are converted as old graph texts are.
        {"TITLE '(^30)A & B\\<c>' ", 0,
         plain + " title=<font size=2>A &amp; B</font><br>&lt;c&gt;"},
        {"ROTATE 1 SIZE 6.5 BY 4.5e0 ", 0,
         "graph=QUORIN.GRA hold=-1 orient=2 size=6.5x4.5 print=0 tofile=0 file="},
        {"ROTATE 0 ", 0, plain},
        {"OUTPDEST 1 ", 0, "graph=QUORIN.GRA hold=-1 orient=1 size=0x0 print=1 tofile=0 file="},
        {"OUTPDEST 2 OUTPFILE A.WMF ", 0,
         "graph=QUORIN.GRA hold=-1 orient=1 size=0x0 print=0 tofile=1 file=A.WMF"},
        // No file named: the graph's save file name.
        {"OUTPDEST 2 ", 0,
         "graph=QUORIN.GRA hold=-1 orient=1 size=0x0 print=0 tofile=1 file=*.wmf"},
        {"PLOT 1 PLOTFILE OUT.PLT LANDSCAP 1 VIEWPORT 0.5 Y1 0.1 X2 0.7 Y2 0.9 PRINTNO 2 ", 0,
         plain},
        {"ELEMENT 'GDP' CAPTION 'Output' ELEMENT 'CPI' ", 0, plain + " [GDP|Output] [CPI|]"},
        {"ELEMENT 'GDP' TYPE 5 CAPTION |a \"b\"| ELEMENT \"X*2\" TYPE 1 ", 0,
         plain + " [GDP|a \"b\"] [X*2|]"},
        // Each failure keeps what was applied before it.
        {"ELEMENT 'GDP' TITLE 'x' ", -1, plain + " [GDP|]"},
        {"TITLE 'a' BOX ", -1, plain + " title=a"},
        // SCREEN, GRAPH and USING come first and once.
        {"USING A SCREEN 1;0;2;30 ", -1,
         "graph=A hold=-1 orient=1 size=0x0 print=0 tofile=0 file="},
        {"TITLE 'a' USING B ", -1, plain + " title=a"},
        {"TITLE", -2, plain},
        {"SUBTITLE   ", -2, plain},
        {"ELEMENT ", -3, plain},
        {"ELEMENT 'A' CAPTION", -4, plain},
        // A number argument that holds no number is refused, not the rest ignored.
        {"SIZE BIG TITLE 'x' ", -1, plain},
        {"BY x ", -1, plain},
        {"ROTATE yes ", -1, plain},
        {"OUTPDEST 99999 ", -1, plain},
        {"SCREEN 1;0;2;x ", -1, "graph=(none) hold=-1 orient=1 size=0x0 print=0 tofile=0 file="},
    };
    for (const Case& c : cases) {
        const Read r = ReadRequest(c.Request);
        EXPECT_EQ(r.Result, c.Result) << c.Request;
        EXPECT_EQ(r.Text, c.Expected) << c.Request;
    }
}

// The request holds a TITLE clause so that the summary would show title=x if reading went on after
// the failure.
TEST(GraBatch, GraphFileResultsComeBackUnchanged) {
    for (const int code : {4, 5, 12, 13}) {
        const Read r = ReadRequest("TITLE 'x' ", code);
        EXPECT_EQ(r.Result, code);
        EXPECT_EQ(r.Text, kPlain) << "no clause is applied after a failed read";
    }
}

// The texts the engine's GRAPH command sends, read into the same clauses as the independent
// Python reading of the request language (tests/rpc/graph_reader.py) gives them.
TEST(GraBatch, TheEnginesRequestTexts) {
    // The third SCREEN value is 0, so the 5 after it is not taken as a hold time and the rows
    // still expect hold=-1. Rows with USING expect that name in place of the QUORIN.GRA given
    // here.
    const std::string start = "SCREEN 1;0;0;5 GRAPH 0;2;11;11;11;0;0;0;QUORIN.GRA;0;1;0;0 ";
    const std::string plain = kPlain;
    // Numbers padded with blanks must read like plain ones: "SIZE      6.000 BY      4.500" gives
    // 6x4.5. VIEWPORT, X2, PLOT, PLOTFILE, LANDSCAP and PRINTNO are accepted but leave the summary
    // as it was.
    const Case cases[] = {
        {"", 0, plain},
        {"VIEWPORT      0.500 ", 0, plain},
        {"VIEWPORT      0.250 X2      0.750 SIZE      6.000 BY      4.500 ", 0,
         "graph=QUORIN.GRA hold=-1 orient=1 size=6x4.5 print=0 tofile=0 file="},
        {"USING TRADE.GRA TITLE \"Exports, 1999\" SUBTITLE \"by value\" "
         "FOOTNOTE \"Source: ours\" XAXIS \"Year\" YAXIS \"Level\" YRAXIS \"Change\" ",
         0,
         "graph=TRADE.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file= title=Exports, 1999 "
         "subtitle=by value footnote=Source: ours x=Year y=Level yr=Change"},
        {"USING \"MY GRAPH.GRA\" ", 0,
         "graph=MY GRAPH.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file="},
        {"PLOT 1 PLOTFILE OUT.PLT ROTATE 1 LANDSCAP 1 ", 0,
         "graph=QUORIN.GRA hold=-1 orient=2 size=0x0 print=0 tofile=0 file="},
        {"TITLE 'He said \"no\"' SUBTITLE \"a^b\" ELEMENT \"X\" CAPTION |The \"X\" and 'its' bar| ",
         0, plain + " title=He said \"no\" subtitle=a^b [X|The \"X\" and 'its' bar]"},
        {"ELEMENT \"GDP\" CAPTION \"Output\" TYPE 5 ELEMENT \"CPI*2\" ELEMENT \"LOG(GDP)\" ", 0,
         plain + " [GDP|Output] [CPI*2|] [LOG(GDP)|]"},
        {"OUTPDEST 0 ELEMENT \"X\" ", 0, plain + " [X|]"},
        {"OUTPDEST 2 PRINTNO 2 OUTPFILE OUT.WMF ", 0,
         "graph=QUORIN.GRA hold=-1 orient=1 size=0x0 print=0 tofile=1 file=OUT.WMF"},
    };
    for (const Case& c : cases) {
        const Read r = ReadRequest(start + c.Request);
        EXPECT_EQ(r.Result, c.Result) << c.Request;
        EXPECT_EQ(r.Text, c.Expected) << c.Request;
    }
    // The values around the file name differ from those in start, yet only the name changes in the
    // summary.
    const Read other = ReadRequest("SCREEN 1;0;0;5 GRAPH 0;0;11;11;11;0;0;0;OTHER.GRA;0;1;1;0 ");
    EXPECT_EQ(other.Result, 0);
    EXPECT_EQ(other.Text, "graph=OTHER.GRA hold=-1 orient=1 size=0x0 print=0 tofile=0 file=");
    // The same prefix with 2 as the third SCREEN value, which makes the 30 count.
    const Read held = ReadRequest("SCREEN 1;0;2;30 GRAPH 0;2;11;11;11;0;0;0;QUORIN.GRA;0;1;0;0 ");
    EXPECT_EQ(held.Text, "graph=QUORIN.GRA hold=30 orient=1 size=0x0 print=0 tofile=0 file=");
    // Twelve ELEMENT clauses must give twelve plots in request order, S1 to S12, with none dropped
    // or merged.
    std::string twelve = start;
    std::string plots = plain;
    for (int i = 1; i <= 12; ++i) {
        twelve += "ELEMENT \"S" + std::to_string(i) + "\" ";
        plots += " [S" + std::to_string(i) + "|]";
    }
    EXPECT_EQ(ReadRequest(twelve).Text, plots);
}

TEST(GraBatch, LexicalLimits) {
    // The first word has 26 letters. Word cuts it at 19 and the next call goes on from there, so
    // it comes back as a to s and then t to z.
    BatchStream words("abcdefghijklmnopqrstuvwxyz  title\tTITLE");
    EXPECT_EQ(words.Word(), kBatchUnknownWord);
    EXPECT_EQ(words.LastWord(), "abcdefghijklmnopqrs");  // at most 19 characters
    EXPECT_EQ(words.Word(), kBatchUnknownWord);
    EXPECT_EQ(words.LastWord(), "tuvwxyz");
    // Only a blank ends a word; other white space only comes before one.
    EXPECT_EQ(words.Word(), kBatchUnknownWord);
    // The tab stays inside the word, so two spellings of a keyword joined by it match no keyword.
    EXPECT_EQ(words.LastWord(), "title\tTITLE");
    EXPECT_EQ(words.Word(), kBatchEnd);

    // The quoted text has 300 characters and Text stops at 255. That leaves 45 letters and the
    // closing quote, and the next word takes 19 of them.
    const std::string long_request = "'" + std::string(300, 'a') + "' ";
    BatchStream long_text(long_request);
    EXPECT_EQ(long_text.Text()->size(), 255u);
    EXPECT_EQ(long_text.Word(), kBatchUnknownWord);  // the rest is read as words
    EXPECT_EQ(long_text.LastWord(), std::string(19, 'a'));

    // A failed number read ends the stream: Word reports the end although the 5 has not been read.
    // Nothing after a bad number can then be taken for a clause.
    BatchStream failed("x 5");
    EXPECT_FALSE(failed.Real());
    EXPECT_EQ(failed.Word(), kBatchEnd);

    // Texts longer than their field are cut at the field's size.
    const Read name = ReadRequest("OUTPFILE " + std::string(300, 'f'));
    EXPECT_EQ(name.Result, -1);  // the rest of the name is a word that can't stand there
    // The file name keeps its first 254 characters even though the request is refused.
    EXPECT_NE(name.Text.find("file=" + std::string(254, 'f')), std::string::npos);
}

// Reads plots into a spec that already has a group, then reads again into the same spec to check
// that old plots don't pile up.
TEST(GraBatch, PlotsFillGroupsThenTheDefaultGroup) {
    GraSpec spec;
    GroupDefinition& lines = spec.GroupDefinitions.Lookup("lines");
    // One plot style gives the "lines" definition one place, which is why only the first ELEMENT
    // goes into its group.
    lines.AddPlotStyle();
    // This reference is used after both reads. Groups holds pointers to its groups, so adding the
    // default group does not move this one.
    GroupSpec& first = spec.DataArea.InsertNewGroup(0);
    first.Definition = "lines";
    first.InsertNewPlot(0).Expression = "OLD";
    GraBatchOutput out;
    // Reports success without touching the spec, so the group built above is what the clauses are
    // applied to.
    const auto none = [](GraSpec&, const std::string&) { return 0; };
    // The old plot goes; the "lines" group has one place, a "default" group takes the rest.
    ASSERT_EQ(ReadBatchRequest(spec, "ELEMENT 'A' ELEMENT 'B' ELEMENT 'C' ", none, out), 0);
    // The size is asserted first because Groups[1] is read next.
    ASSERT_EQ(spec.DataArea.Groups.size(), 2u);
    ASSERT_EQ(first.Plots.size(), 1u);
    EXPECT_EQ(first.Plots[0]->Expression.View(), "A");
    const GroupSpec& second = *spec.DataArea.Groups[1];
    EXPECT_EQ(second.Definition.View(), "default");
    ASSERT_EQ(second.Plots.size(), 2u);
    EXPECT_EQ(second.Plots[1]->Expression.View(), "C");
    // Index counts within the group: C is the third plot of the request but the second of its
    // group, so it has 1.
    EXPECT_EQ(second.Plots[1]->Index, 1);
    // The default definition has grown to one plot style for each of B and C.
    EXPECT_EQ(spec.GroupDefinitions.Find("default")->PlotStyles.size(), 2u);
    // Read again into the same spec: the groups stay, their plots are replaced.
    ASSERT_EQ(ReadBatchRequest(spec, "ELEMENT 'D' ", none, out), 0);
    EXPECT_EQ(spec.DataArea.Groups.size(), 2u);
    EXPECT_EQ(first.Plots.size(), 1u);
    // D takes the single "lines" place, so the default group is left empty but not removed.
    EXPECT_TRUE(second.Plots.empty());
}

// Semicolons separate the folders and empty pieces are dropped, so ";/a;;b dir;" gives two. Blanks
// inside a name stay. A list with no folder left falls back to the current one.
TEST(GraBatch, BatchPathLists) {
    const struct {
        const char* List;
        std::vector<std::string> Folders;
    } cases[] = {
        {"", {"."}},
        {";;", {"."}},
        {"/graphs", {"/graphs"}},
        {"/graphs;/more", {"/graphs", "/more"}},
        {";/a;;b dir;", {"/a", "b dir"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitBatchPath(c.List), c.Folders) << c.List;
}

TEST(GraBatch, FindsTheGraphFileInTheBatchFolders) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("gra_batch." + std::to_string(::getpid()));
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the search starts.
    std::ofstream(root / "two" / "MY GRAPH.gra") << "x";
    std::ofstream(root / "one" / "PLAIN") << "x";
    std::ofstream(root / "two" / "PLAIN.gra") << "x";
    const std::vector<std::string> folders = {(root / "one").string(), (root / "two").string()};
    EXPECT_EQ(FindBatchGraphFile(folders, "MY GRAPH"), (root / "two" / "MY GRAPH.gra").string());
    // The extension is added only to a name without one.
    EXPECT_EQ(FindBatchGraphFile(folders, "PLAIN"), (root / "two" / "PLAIN.gra").string());
    // This name already has an extension and is used as it stands; the file on disk ends in
    // lower-case .gra, which a case-sensitive file system treats as another name.
    EXPECT_EQ(FindBatchGraphFile(folders, "MY GRAPH.GRA"), "");
    // A dot at the end counts as an extension, so nothing is added and the file PLAIN does not
    // match.
    EXPECT_EQ(FindBatchGraphFile(folders, (root / "one" / "PLAIN.").string()), "");
    // A name with a full path gets the extension in the same way and is found where the path
    // points.
    EXPECT_EQ(FindBatchGraphFile(folders, (root / "two" / "PLAIN").string()),
              (root / "two" / "PLAIN.gra").string());
    // Failed EXPECT checks don't end the test, so the folder is removed after a mismatch too.
    fs::remove_all(root);
}

}  // namespace
}  // namespace quorin::graph
