/*
 * Runs whole page requests through ReadBatchPageRequest and compares what comes back with tables
 * of expected texts. ReadPage makes a fresh page and output record for each request, gives the
 * reader a callback that acts in place of the graph file reader, and flattens the outcome into
 * strings. The table tests then compare the result code, the page line and one line per graph.
 * Refused requests are flattened in the same way, so the tables also fix what a failing request
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "graph/renderer/file/gra_batch.h"

namespace quorin::graph {
namespace {

// What a page request did: the result, the output record, the headings and each graph.
struct PageRead {
    int Result;
    std::string Page;
    std::vector<std::string> Graphs;
    std::vector<std::string> Files;
};

// Reads one request from a clean start; the name passed to the callback decides how the graph file
// read turns out.
PageRead ReadPage(std::string_view request) {
    GraPageSpec page;
    GraBatchOutput out;
    PageRead r;
    r.Result = ReadBatchPageRequest(
        page, request,
        [&](GraSpec& spec, const std::string& name) {
            // The name is recorded before its outcome is chosen, so Files also lists names whose
            // read fails.
            r.Files.push_back(name);
            // Returning here, or with 12 below, skips the title, so the graph kept for "broken" is
            // expected with an empty title.
            if (name.rfind("missing", 0) == 0) return 4;
            if (name.rfind("broken", 0) == 0) return 12;
            // The title shows which file filled the spec. A TITLE clause replaces it, as in the
            // row that ends up with T&lt;1&gt;.
            spec.Titles.Main.Text = GraString("from " + name);
            return 0;
        },
        "Arial", out);
    std::ostringstream p;
    p << "display=" << out.Display << " print=" << out.Print << " tofile=" << out.ToFile
      << " file=" << out.OutputFile << " hold=" << out.HoldSeconds << " size=" << out.Width << "x"
      << out.Height << " orient=" << out.Orientation;
    // A heading is printed only if it has text or a size of its own, so a request without headings
    // matches kStart exactly. An inherited size prints as 0, and the three digits are bold, italic
    // and underline: "/14/101" is size 14, bold, not italic, underlined.
    for (const auto& [name, h] :
         {std::pair{"header", &page.Header}, {"sub", &page.Subheader}, {"footer", &page.Footer}})
        if (h->Text.Length() > 0 || h->Style.Size.Inherit == 0)
            p << " " << name << "=" << h->Text.View() << "/" << h->Style.FontName.Value.View()
              << "/" << (h->Style.Size.Inherit == 0 ? h->Style.Size.Value : 0.0f) << "/"
              << h->Style.Bold.Effective() << h->Style.Italic.Effective()
              << h->Style.Underline.Effective();
    r.Page = p.str();
    for (const auto& g : page.Graphs) {
        std::ostringstream s;
        const GraSpec& spec = g->Spec;
        s << spec.Titles.Main.Text.View() << " h=" << g->Horizontal << " v=" << g->Vertical;
        // The corners appear only when the flag is set, so a refused WINDOW has to leave
        // WindowGiven false to match its row.
        if (g->WindowGiven)
            s << " window=" << g->Left << "," << g->Top << "," << g->Right << "," << g->Bottom;
        s << " freq=" << spec.DataArea.Frequency.code;
        // The parts are printed without leading zeros: 1999:1:31 comes out as 1999-1-31. A bad
        // start or end date must leave OwnPeriod false.
        if (spec.DataArea.OwnPeriod)
            s << " period=" << spec.DataArea.Start.date.Year << "-"
              << spec.DataArea.Start.date.Month << "-" << spec.DataArea.Start.date.Day << ".."
              << spec.DataArea.End.date.Year << "-" << spec.DataArea.End.date.Month << "-"
              << spec.DataArea.End.date.Day;
        // Inherit at 0 marks a value set on this graph itself; BOX NO is expected not to produce
        // that state for the edge.
        if (spec.BoundingBox.Edge.Visible.Inherit == 0) s << " box";
        if (spec.FontSizeFactor != 1.0f) s << " mult=" << spec.FontSizeFactor;
        // Plots are listed in group order without marking where a group ends, so these rows check
        // the order of plots but not their grouping.
        for (const auto& group : spec.DataArea.Groups)
            for (const auto& plot : group->Plots)
                s << " [" << plot->Expression.View() << "|" << plot->Caption.View() << "]";
        // There is one string per graph in page order, so comparing the vectors also checks how
        // many graphs were added.
        r.Graphs.push_back(s.str());
    }
    return r;
}

// The page line when no clause has changed anything. Refused rows expect it too, since their first
// clause fails before it can alter the record.
constexpr const char* kStart = "display=1 print=0 tofile=0 file= hold=0 size=0x0 orient=0";

// FONTSIZE, FONT and BOLD need a heading before them, each with its own result code. "FONTSIZE 14
// HEADER 'x'" stops at the first word, so the header after it is never set.
TEST(GraBatchPage, PagePartClauses) {
    const struct {
        const char* Request;
        int Result;
        const char* Page;
    } rows[] = {
        {"", 0, kStart},
        {"SCREEN < > SIZE 8.5 BY 11 ORIENTATION portrait", 0,
         "display=1 print=0 tofile=0 file= hold=0 size=8.5x11 orient=2"},
        {"DISPLAY NO PRINT YES CAPTURE YES SAVEFILE out.ps ORIENTATION LANDSCAPE", 0,
         "display=0 print=1 tofile=1 file=out.ps hold=0 size=0x0 orient=1"},
        // HOLD counts only while scrolling; SCROLL NO holds for no time at all.
        {"HOLD 5", 0, kStart},
        {"SCROLL YES HOLD 5", 0, "display=1 print=0 tofile=0 file= hold=5 size=0x0 orient=0"},
        {"SCROLL NO", 0, "display=1 print=0 tofile=0 file= hold=-1 size=0x0 orient=0"},
        {"HEADER |Quarterly report| FONTSIZE 14 FONT 'Times' BOLD YES ITALIC NO UNDERLINE YES", 0,
         "display=1 print=0 tofile=0 file= hold=0 size=0x0 orient=0 "
         "header=Quarterly report/Times/14/101"},
        {"FOOTER 'a & b' SUBHEADER \"sub\" ITALIC YES", 0,
         "display=1 print=0 tofile=0 file= hold=0 size=0x0 orient=0 sub=sub/Arial/0/010 "
         "footer=a & b/Arial/0/000"},
        {"FONTSIZE 14 HEADER 'x'", kPageFontSizeFirst, kStart},
        {"FONT 'Arial'", kPageFontFirst, kStart},
        {"BOLD YES", kPageStyleFirst, kStart},
        {"ORIENTATION SIDEWAYS", kPageBadWord, kStart},
        {"TITLE 'x'", kPageBadWord, kStart},
        {"SIZE BIG", kPageBadWord, kStart},
        {"HEADER", -2, kStart},
    };
    for (const auto& row : rows) {
        const PageRead r = ReadPage(row.Request);
        EXPECT_EQ(r.Result, row.Result) << row.Request;
        EXPECT_EQ(r.Page, row.Page) << row.Request;
        // No request here has a USING clause, and only that clause brings graphs onto the page.
        EXPECT_TRUE(r.Graphs.empty()) << row.Request;
    }
}

// The placement codes expected are 0 for whole, 1 for a left or top half, 4 for a middle third and
// 5 for a right or bottom third. WINDOW takes left, top, right and bottom: 0.5 0 0.5 1 is refused
// for its order because left equals right, and 1.5 or -0.1 for its range.
TEST(GraBatchPage, GraphPartClauses) {
    const struct {
        const char* Request;
        int Result;
        std::vector<std::string> Graphs;
    } rows[] = {
        {"USING one", 0, {"from one h=0 v=0 freq=100"}},
        {"USING one HORIZONTAL LEFT HALF VERTICAL BOTTOM THIRD USING two HORIZONTAL RIGHT THIRD "
         "VERTICAL TOP HALF",
         0,
         {"from one h=1 v=5 freq=100", "from two h=5 v=1 freq=100"}},
        {"USING one HORIZONTAL MIDDLE THIRD VERTICAL MIDDLE THIRD",
         0,
         {"from one h=4 v=4 freq=100"}},
        // A second word that makes no placement leaves the code; a wrong first word is refused.
        {"USING one HORIZONTAL LEFT HALF HORIZONTAL MIDDLE HALF", 0, {"from one h=1 v=0 freq=100"}},
        {"USING one HORIZONTAL WHOLE VERTICAL WHOLE", 0, {"from one h=0 v=0 freq=100"}},
        {"USING one HORIZONTAL CENTRE", kPageBadOption, {"from one h=0 v=0 freq=100"}},
        {"USING one VERTICAL LEFT HALF", kPageBadOption, {"from one h=0 v=0 freq=100"}},
        {"USING one WINDOW 0 0 0.5 1", 0, {"from one h=0 v=0 window=0,0,0.5,1 freq=100"}},
        {"USING one WINDOW 0.5 0 0.5 1", kPageWindowOrder, {"from one h=0 v=0 freq=100"}},
        {"USING one WINDOW 0 0 1.5 1", kPageWindowRange, {"from one h=0 v=0 freq=100"}},
        {"USING one WINDOW -0.1 0 1 1", kPageWindowRange, {"from one h=0 v=0 freq=100"}},
        {"USING one FREQUENCY Q", 0, {"from one h=0 v=0 freq=200"}},
        {"USING one FREQUENCY d", 0, {"from one h=0 v=0 freq=462"}},
        {"USING one FREQUENCY X", kPageBadFrequency, {"from one h=0 v=0 freq=100"}},
        {"USING one PERIOD 1999:1:31 2000:12:31",
         0,
         {"from one h=0 v=0 freq=100 period=1999-1-31..2000-12-31"}},
        {"USING one PERIOD 1999:02:30 2000:12:31", kPageBadStart, {"from one h=0 v=0 freq=100"}},
        {"USING one PERIOD 1999:02:28 2000:13:01", kPageBadEnd, {"from one h=0 v=0 freq=100"}},
        {"USING one BOX YES SIZEMULT 1.5", 0, {"from one h=0 v=0 freq=100 box mult=1.5"}},
        {"USING one BOX NO", 0, {"from one h=0 v=0 freq=100"}},
        {"USING one TITLE 'T<1>' ELEMENT 'GDP' CAPTION 'Output' ELEMENT 'CPI' VERTICAL TOP HALF",
         0,
         {"T&lt;1&gt; h=0 v=1 freq=100 [GDP|Output] [CPI|]"}},
        {"USING one ELEMENT", -3, {"from one h=0 v=0 freq=100"}},
        {"USING one ELEMENT 'GDP' CAPTION", -4, {"from one h=0 v=0 freq=100"}},
        {"USING one SCROLL YES", kPageBadWord, {"from one h=0 v=0 freq=100"}},
        // A file that is not there adds no graph; one that fails to read stays on the page.
        {"USING one USING missing USING two", kPageNoGraph, {"from one h=0 v=0 freq=100"}},
        {"USING broken", kPageNoGraph, {" h=0 v=0 freq=100"}},
    };
    for (const auto& row : rows) {
        const PageRead r = ReadPage(row.Request);
        EXPECT_EQ(r.Result, row.Result) << row.Request;
        // Graphs are compared for failing rows as well. With "USING one USING missing USING two"
        // reading stops at the missing file, so only the first graph is expected and "two" is not
        // reached.
        EXPECT_EQ(r.Graphs, row.Graphs) << row.Request;
    }
}

// Double quotes are taken off the name and let it contain a blank, while a bare name ends at the
// blank. Extra blanks before the name are skipped.
TEST(GraBatchPage, UsingNamesInDoubleQuotes) {
    const std::pair<const char*, const char*> rows[] = {
        {"USING \"MY GRAPH\" TITLE 'x'", "MY GRAPH"},
        {"USING \"MINE\" TITLE 'x'", "MINE"},
        {"USING MYGRAPH.GRA", "MYGRAPH.GRA"},
        {"SIZE 5 USING   plain", "plain"},
    };
    for (const auto& [request, file] : rows) {
        const PageRead r = ReadPage(request);
        EXPECT_EQ(r.Result, 0) << request;
        // This must stop the test, because the next check reads Files[0], which does not exist if
        // the callback was never called.
        ASSERT_EQ(r.Files.size(), 1u) << request;
        EXPECT_EQ(r.Files[0], file) << request;
    }
}

}  // namespace
}  // namespace quorin::graph
