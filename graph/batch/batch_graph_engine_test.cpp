// The batch graph object against a real engine: GRAPH commands whose requests come back with
// reply modes 257 and 4 drawn to files, read back by outside readers, and the answers sent on
// as the next command the way a client's execute loop does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "graph/batch/batch_graph.h"
#include "platform/com/handles.h"
#include "platform/gfx/emf_reader.h"

namespace quorin::graph {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RunProgram(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

bool Have(const std::string& program) {
    return RunProgram("command -v " + program).find(program) != std::string::npos;
}

class BatchGraphEngineTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        SrvLinkTest::SetUp();
        client::ResetBlockingState();
        client::SetWaitView(nullptr);
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        token_ = com::HandleOf<SrvHandle*>(&a_);
        // The batch folder is the current one.
        fs::copy_file(QUORIN_GRA_FIXTURES "/page_graph.gra", "plain.gra");
        Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;"
            "SERIES POP = 2, 4, 5, 8, 10, 12; SERIES TIME = 1, 2, 3, 4, 5, 6;");
    }
    void TearDown() override {
        object_.reset();
        if (token_ != 0) com::ReleaseHandle(token_);
        client::ResetBlockingState();
        SrvLinkTest::TearDown();
    }

    // A client's execute loop: graph requests go to the object and its answer is the next
    // command. The output of every exchange, in order.
    std::string Run(const std::string& command) {
        std::string output, send = command;
        for (int turns = 0; turns < 10; ++turns) {
            const fixture::execute_result r = fixture::Execute(&a_, send.c_str());
            EXPECT_EQ(r.result, 0);
            output += r.output;
            modes_ += std::to_string(r.mode) + " ";
            if (r.mode != 4 && r.mode != 257) return output;
            requests_.push_back(r.request);
            if (!draw_) {
                // The request only is wanted: the page is taken as drawn.
                send = r.mode == 257 ? "RESUME SILENT;" : "";
                continue;
            }
            const com::CallResult drawn = object_->Call(
                "Draw", {com::Variant::Str(r.request), com::Variant::Bool(r.mode == 257),
                         com::Variant::I4(token_)});
            EXPECT_TRUE(drawn.ok()) << drawn.description;
            send = drawn.value.text();
        }
        ADD_FAILURE() << "the engine kept asking";
        return output;
    }

    com::DispatchPtr object_ = MakeBatchGraphObject();
    bool draw_ = true;
    std::int32_t token_ = 0;
    std::string modes_;
    std::vector<std::string> requests_;
};

const std::string kGraph = " USING plain ELEMENT 'GDP' FREQUENCY A PERIOD 1980:01:01 1985:12:31";

TEST_F(BatchGraphEngineTest, PagesDrawnToFilesThatOutsideReadersRead) {
    const std::string eps =
        Run("GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE page.eps" + kGraph + ";");
    EXPECT_NE(modes_.find("257"), std::string::npos) << modes_;
    EXPECT_EQ(eps.find("**"), std::string::npos) << eps;
    ASSERT_TRUE(fs::exists("page.eps"));
    EXPECT_EQ(Slurp("page.eps").substr(0, 4), "%!PS");
    if (Have("gs")) {
        const std::string box = RunProgram("gs -q -dBATCH -dNOPAUSE -sDEVICE=bbox page.eps 2>&1");
        EXPECT_NE(box.find("%%BoundingBox:"), std::string::npos) << box;
        EXPECT_EQ(box.find("Error"), std::string::npos) << box;
    }

    Run("GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE page.wmf" + kGraph + ";");
    ASSERT_TRUE(fs::exists("page.wmf"));
    EXPECT_EQ(Slurp("page.wmf").substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
    if (Have("wmf2svg")) {
        const std::string svg = RunProgram("wmf2svg page.wmf 2>&1");
        EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 400);
    }

    Run("GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE page.emf" + kGraph + ";");
    const std::string emf = Slurp("page.emf");
    std::string error;
    const auto doc =
        gfx::emf::Document::Read(std::vector<std::uint8_t>(emf.begin(), emf.end()), error);
    EXPECT_TRUE(doc) << error;

    // Kept beside the test program for a look.
    for (const char* name : {"page.eps", "page.wmf", "page.emf"})
        fs::copy_file(name, fs::path(QUORIN_PLOTBATCH_PICTURES) / name,
                      fs::copy_options::overwrite_existing);

    // A name without extension is written as WMF; no temporary file is left beside.
    Run("GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE noext" + kGraph + ";");
    EXPECT_TRUE(fs::exists("noext.WMF"));
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(BatchGraphEngineTest, AFourGraphPage) {
    const std::string four =
        Run("GRAPH <MULTIPLE YES CAPTURE YES> HEADER 'Four' SAVEFILE four.eps" + kGraph +
            " WINDOW 0 0 0.5 0.5" + kGraph + " WINDOW 0.5 0 1 0.5" + kGraph +
            " WINDOW 0 0.5 0.5 1 USING plain ELEMENT 'POP' FREQUENCY A PERIOD 1980:01:01 "
            "1985:12:31 WINDOW 0.5 0.5 1 1;");
    EXPECT_EQ(four.find("**"), std::string::npos) << four;
    EXPECT_GT(fs::file_size("four.eps"), 1000u);
}

TEST_F(BatchGraphEngineTest, BadPagesShowTheirErrorAndTheEngineGoesOn) {
    struct Case {
        const char* clause;
        const char* message;
    };
    const Case cases[] = {
        {" TITLE 'x'", "Invalid keyword"},
        {" USING plain HORIZONTAL CENTRE", "Invalid option"},
        {" USING plain FREQUENCY X", "Invalid frequency"},
        {" USING missing", "Unable to read graph or allocate store"},
        {" USING plain PERIOD 1999:02:30 2000:12:31", "Invalid start period"},
        {" USING plain PERIOD 1999:02:28 2000:13:01", "Invalid end period"},
        {" FONT 'Arial'", "FONT keyword must be preceded by HEADER/SUBHEADER/SUBTITLE clause"},
        {" FONTSIZE 14 HEADER 'x'",
         "FONTSIZE keyword must be preceded by HEADER/SUBHEADER/SUBTITLE clause"},
        {" USING plain WINDOW 0 0 1.5 1",
         "X and Y Coordinates of the WINDOW keyword must be between 0.0 and 1.0"},
        {" USING plain WINDOW 0.5 0 0.5 1",
         "Coordinates for WINDOW must be in the form left,top,right,bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        modes_.clear();
        const std::string out =
            Run(std::string("GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE bad.eps") +
                c.clause + ";");
        EXPECT_NE(out.find(std::string(" ** ") + c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("suspended"), std::string::npos) << out;
        // The RESUME that carries the failure ends as a failed command.
        EXPECT_EQ(modes_, "257 2 ");
        EXPECT_FALSE(fs::exists("bad.eps"));
    }
    // The engine takes commands as before.
    EXPECT_NE(Run("TELL 'still here';").find("still here"), std::string::npos);
}

// A page asked for inside a procedure: the engine waits for it suspended, the drawn page resumes
// the procedure and a page that could not be drawn is the procedure's error, which its handler
// takes.
TEST_F(BatchGraphEngineTest, APageResumesTheProcedureOrFailsIt) {
    Run("PROCEDURE PG; ERROR; TELL 'handled'; RETURN; END; "
        "GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE drawn.eps" +
        kGraph +
        "; TELL 'after the page'; "
        "GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE bad.eps TITLE 'x'; "
        "TELL 'not reached'; END;");
    modes_.clear();
    const std::string out = Run("PG;");
    EXPECT_EQ(modes_.substr(0, 8), "257 257 ") << modes_;
    const std::size_t after = out.find("after the page");
    const std::size_t failed = out.find(" ** Invalid keyword");
    const std::size_t handled = out.find("handled");
    ASSERT_NE(after, std::string::npos) << out;
    ASSERT_NE(failed, std::string::npos) << out;
    ASSERT_NE(handled, std::string::npos) << out;
    EXPECT_LT(after, failed);
    EXPECT_LT(failed, handled);
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
    EXPECT_EQ(out.find("suspended"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists("drawn.eps"));
    EXPECT_FALSE(fs::exists("bad.eps"));
    // Nothing is left suspended: a RESUME now has nothing to go on with.
    EXPECT_NE(Run("RESUME;").find("Nothing is suspended"), std::string::npos);
}

// A single graph (reply mode 4) answers its message, which the engine shows as an error line.
// The engine writes its panel file name ended by ";", which is read past.
TEST_F(BatchGraphEngineTest, ASingleGraphAnswersItsMessage) {
    const std::string missing = Run("GRAPH GDP;");
    EXPECT_NE(modes_.find("4 "), std::string::npos) << modes_;
    EXPECT_NE(missing.find(" ** Missing or invalid .GRA file for batch graph"), std::string::npos)
        << missing;
    fs::copy_file("plain.gra", "QUORIN.GRA");
    requests_.clear();
    Run("GRAPH GDP;");
    ASSERT_EQ(requests_.size(), 1u);
    const std::string semicolon = requests_[0];
    const std::size_t at = semicolon.find("QUORIN.GRA;");
    ASSERT_NE(at, std::string::npos) << semicolon;
    QuorinBatchGraphForm form;
    // The graph file read, its series looked for: the file plots against an X series the
    // single form does not give.
    EXPECT_EQ(form.DrawSingle(semicolon, token_),
              "Could not retrieve data required for batch graph");
    // The name ended by a blank instead reads the same file.
    std::string blank = semicolon;
    blank.replace(at, std::string("QUORIN.GRA;0;1;0;0").size(), "QUORIN.GRA");
    ASSERT_NE(blank, semicolon);
    EXPECT_EQ(form.DrawSingle(blank, token_), "Could not retrieve data required for batch graph");
}

// A page shown on screen: the window's picture holds the page.
TEST_F(BatchGraphEngineTest, APageShownInTheWindow) {
    requests_.clear();
    Run("GRAPH <MULTIPLE YES> HEADER 'Shown'" + kGraph +
        " WINDOW 0 0 1 0.5 USING plain ELEMENT 'POP' FREQUENCY A PERIOD 1980:01:01 1985:12:31 "
        "WINDOW 0 0.5 1 1;");
    ASSERT_EQ(requests_.size(), 1u);
    auto screen = std::make_unique<OffscreenBatchGraphScreen>();
    OffscreenBatchGraphScreen* shown = screen.get();
    QuorinBatchGraphForm form(std::move(screen));
    EXPECT_EQ(form.DrawMultiple(requests_[0], token_), "");
    ASSERT_GT(shown->FrameWidth(), 0);
    std::ofstream ppm(QUORIN_PLOTBATCH_PICTURES "/page_window.ppm", std::ios::binary);
    ppm << "P6\n" << shown->FrameWidth() << " " << shown->FrameHeight() << "\n255\n";
    ppm.write(reinterpret_cast<const char*>(shown->Frame().data()),
              static_cast<std::streamsize>(shown->Frame().size()));
    // Something is drawn: not every pixel is the first one's.
    const auto& f = shown->Frame();
    bool varied = false;
    for (std::size_t i = 3; i < f.size() && !varied; ++i)
        varied = f[i] != f[i % 3];
    EXPECT_TRUE(varied);
}

// The hold time of a page shown on screen: seconds to milliseconds, 0 as 1 ms, none kept.
TEST_F(BatchGraphEngineTest, TheHoldTimerOfAShownPage) {
    struct Case {
        const char* settings;
        int hold;
    };
    const Case cases[] = {{"SET SCREEN SCROLL FULL HOLD 60;", 60000},
                          {"SET SCREEN SCROLL FULL HOLD 0;", 1},
                          {"SET SCREEN SCROLL NONE HOLD 60;", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Run(c.settings);
        requests_.clear();
        Run("GRAPH <MULTIPLE YES>" + kGraph + ";");
        ASSERT_EQ(requests_.size(), 1u);
        auto screen = std::make_unique<OffscreenBatchGraphScreen>();
        OffscreenBatchGraphScreen* shown = screen.get();
        QuorinBatchGraphForm form(std::move(screen));
        EXPECT_EQ(form.DrawMultiple(requests_[0], token_), "");
        EXPECT_EQ(shown->LastHold(), c.hold) << requests_[0];
    }
}

// Printing goes to the printer's document (a PDF file here) in the page's orientation; the
// printer's own orientation is left as it was.
TEST_F(BatchGraphEngineTest, APagePrintedInItsOrientation) {
    requests_.clear();
    // Not drawn on the way: the object's printer is the system's.
    draw_ = false;
    Run("GRAPH <MULTIPLE YES DISPLAY NO PRINT YES> ORIENTATION LANDSCAPE" + kGraph + ";");
    ASSERT_EQ(requests_.size(), 1u);
    QuorinBatchGraphForm form;
    form.Printer().file = (fs::current_path() / "printed.pdf").string();
    EXPECT_EQ(form.DrawMultiple(requests_[0], token_), "");
    EXPECT_EQ(form.Printer().orientation, 2);
    const std::string pdf = Slurp("printed.pdf");
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    // Landscape letter: 792 x 612 points.
    EXPECT_NE(pdf.find("792 612"), std::string::npos);
}

}  // namespace
}  // namespace quorin::graph
