/*
 * Checks the batch graph code from its small helpers up to the object that callers reach by name.
 * The helper tests call the file name, aspect, answer and file writing functions directly, while
 * the object tests pass request strings to Draw and DrawMultiple and compare the returned text.
 * Those object tests run on a fixture that points XDG_CONFIG_HOME at a temporary folder and
 * restores it afterwards. The requests used here are ones the object turns down, so what is
 * compared is error text and not a picture. The last test reaches the object through library
 * registration instead of the factory function.
 */
#include "graph/batch/batch_graph.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/com/registry.h"

namespace quorin::graph {
namespace {

namespace fs = std::filesystem;

// A temporary folder owned by one test: made on construction and removed with its contents on
// destruction.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "plotbatch_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern holds the real name
        // afterwards; path_ is set only when the folder was made.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code error;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(path_, error);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Reads the file's bytes unchanged; a file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Settings of the renderer live in a scratch configuration folder.
class BatchGraphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    void TearDown() override {
        // had_ tells a variable that was unset from one set to an empty string, so each state is
        // put back as it was.
        if (had_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Being a member, the folder outlives TearDown: the variable stops naming it before it is
    // deleted.
    Scratch config_;
    bool had_ = false;
    std::string old_;
};

TEST(OutputKindOfFileName, NamesAndTheirKinds) {
    struct Case {
        const char* name;
        int kind;  // -1 refused
        const char* completed;
    };
    const Case cases[] = {
        {"graph", 0, "graph.WMF"},
        {" graph.emf ", 1, "graph.emf"},
        {"a.EPS", 2, "a.EPS"},
        {"a.hgl", 3, "a.hgl"},
        {"a.cgm", 4, "a.cgm"},
        {"a.pct", 5, "a.pct"},
        {"graph.", 0, "graph"},
        {".", -1, "."},
        {"a.b.wmf", -1, ""},
        {"a.png", -1, ""},
        {"", -1, ""},
        {"/tmp/x.wmf", 0, "/tmp/x.wmf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        // The name is completed in place, hence the local copy: "graph" gains .WMF and the blanks
        // around " graph.emf " go, while "graph." loses its dot and gains no extension.
        const auto kind = OutputKindOfFileName(name);
        if (c.kind < 0) {
            EXPECT_FALSE(kind.has_value());
            // A refused name is not compared, so completed has no effect in rows with kind -1.
            continue;
        }
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(static_cast<int>(*kind), c.kind);
        EXPECT_EQ(name, c.completed);
    }
}

TEST(FitAspect, TallAndWideIntoABox) {
    float w = 2, h = 4;
    // The smaller of the two ratios is the scale: 8/2 = 4 and 10/4 = 2.5, so 2 by 4 becomes 5 by
    // 10. In the second case 8/4 = 2 is smaller than 10/2 = 5, giving 8 by 4.
    FitAspect(w, h, 8, 10);  // taller than the box: the height fills it
    EXPECT_FLOAT_EQ(h, 10);
    EXPECT_FLOAT_EQ(w, 5);
    w = 4, h = 2;
    FitAspect(w, h, 8, 10);
    EXPECT_FLOAT_EQ(w, 8);
    EXPECT_FLOAT_EQ(h, 4);
}

TEST(BatchGraphAnswer, PageAnswersAreTheNextEngineCommand) {
    EXPECT_EQ(BatchGraphAnswer("", true), "RESUME SILENT;");
    EXPECT_EQ(BatchGraphAnswer("Invalid keyword", true), "RESUME ERROR 'Invalid keyword';");
    // The message sits between single quotes in the command, so an apostrophe inside it becomes a
    // double quote and cannot end the text early.
    EXPECT_EQ(BatchGraphAnswer("it's", true), "RESUME ERROR 'it\"s';");
    // With false the text passes through without a RESUME command, and success is an empty string.
    EXPECT_EQ(BatchGraphAnswer("", false), "");
    EXPECT_EQ(BatchGraphAnswer("Window paint did not occur", false), "Window paint did not occur");
}

// A file output replaces its target whole: a link at the name is replaced, not followed, and a
// failed draw leaves neither the target changed nor a temporary file behind.
TEST(WriteFileBeside, ReplacesWholeNeverThroughALink) {
    Scratch dir;
    const std::string victim = dir.File("victim.txt");
    std::ofstream(victim) << "keep";
    const std::string target = dir.File("out.eps");
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    // The callback draws into the path it is handed and returns an error text, empty for success.
    EXPECT_EQ(WriteFileBeside(target,
                              [](const std::string& path) {
                                  std::ofstream(path) << "%!PS";
                                  return std::string();
                              }),
              "");
    EXPECT_EQ(Slurp(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Slurp(target), "%!PS");

    // This draw fails after writing part of its output, so the target must still hold the bytes of
    // the successful draw before it.
    EXPECT_EQ(WriteFileBeside(target,
                              [](const std::string& path) {
                                  std::ofstream(path) << "half";
                                  return std::string("Error capturing to metafile.");
                              }),
              "Error capturing to metafile.");
    EXPECT_EQ(Slurp(target), "%!PS");
    // An empty file is no picture: it counts as a failed capture.
    EXPECT_NE(WriteFileBeside(dir.File("empty.wmf"), [](const std::string&) { return ""; }), "");
    EXPECT_FALSE(fs::exists(dir.File("empty.wmf")));
    // Counting the entries finds a leftover temporary file without knowing how it would be named.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2);  // victim and out.eps: no temporary left
    // A folder that does not exist gives the file object's message.
    EXPECT_EQ(WriteFileBeside(dir.File("none/x.eps"), [](const std::string&) { return ""; }),
              "Could not create file object.");
}

// Bad page requests answer the reader's texts as error lines, nothing drawn.
TEST_F(BatchGraphTest, PageRequestErrorsThroughTheObject) {
    struct Case {
        const char* request;
        const char* message;
    };
    const Case cases[] = {
        {"TITLE 'x'", "Invalid keyword"},
        {"USING missing", "Unable to read graph or allocate store"},
        {"FONT 'Arial'", "FONT keyword must be preceded by HEADER/SUBHEADER/SUBTITLE clause"},
        {"FONTSIZE 14 HEADER 'x'",
         "FONTSIZE keyword must be preceded by HEADER/SUBHEADER/SUBTITLE clause"},
        {"BOLD YES", "Invalid GRAPH <MULTIPLE> command"},
    };
    // One object serves all the cases, so a refused request must not disturb the answer to the
    // next.
    const com::DispatchPtr object = MakeBatchGraphObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string request =
            std::string("SCROLL NO HOLD 0 DISPLAY YES PRINT NO CAPTURE NO ") + c.request;
        const com::CallResult drawn = object->Call(
            "Draw", {com::Variant::Str(request), com::Variant::Bool(true), com::Variant::I4(0)});
        // A bad request is still a successful call: the error travels in the returned text, not in
        // the call's status.
        ASSERT_TRUE(drawn.ok()) << drawn.description;
        EXPECT_EQ(drawn.value.text(), std::string("RESUME ERROR '") + c.message + "';");
        // DrawMultiple returns the bare message, where Draw with true wraps the same message in a
        // RESUME ERROR command.
        const com::CallResult direct =
            object->Call("DrawMultiple", {com::Variant::Str(request), com::Variant::I4(0)});
        ASSERT_TRUE(direct.ok());
        EXPECT_EQ(direct.value.text(), c.message);
    }
}

TEST_F(BatchGraphTest, SingleGraphWithoutAReadableGraphFile) {
    const com::DispatchPtr object = MakeBatchGraphObject();
    for (const char* request : {"PANEL;0;1;0;0", "nosuch 0;1;0;0", ""}) {
        SCOPED_TRACE(request);
        // False asks for a single graph, so the message comes back without the RESUME wrapping,
        // for the empty request as well.
        const com::CallResult drawn = object->Call(
            "Draw", {com::Variant::Str(request), com::Variant::Bool(false), com::Variant::I4(0)});
        ASSERT_TRUE(drawn.ok()) << drawn.description;
        EXPECT_EQ(drawn.value.text(), "Missing or invalid .GRA file for batch graph");
    }
}

TEST_F(BatchGraphTest, TheLibraryRegistersAndCreatesTheObject) {
    Scratch dir;
    // Set before the library registers and unset at the end, since the environment is shared by
    // the whole process; the file it names goes away with dir.
    setenv("QUORIN_CLASSES", dir.File("classes.ini").c_str(), 1);
    std::string error;
    ASSERT_EQ(com::RegisterServerLibrary(QUORIN_PLOTBATCH, false, &error), 0) << error;
    const com::CallResult made = com::CreateObject(kBatchGraphProgId);
    ASSERT_TRUE(made.ok()) << made.description;
    // The created object must answer this bad keyword just as the one from MakeBatchGraphObject
    // does.
    const com::CallResult drawn = made.value.object()->Call(
        "Draw", {com::Variant::Str("TITLE 'x'"), com::Variant::Bool(true), com::Variant::I4(0)});
    ASSERT_TRUE(drawn.ok());
    EXPECT_EQ(drawn.value.text(), "RESUME ERROR 'Invalid keyword';");
    unsetenv("QUORIN_CLASSES");
}

}  // namespace
}  // namespace quorin::graph
