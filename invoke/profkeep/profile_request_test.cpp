// The profile reader and writer: how a request splits, and the answers of both objects on
// files of the test's own folder.
#include "invoke/profkeep/profile_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/session/profile_store.h"

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;

// Each case checks how far the split got as well as the verdict: fields found before a refusal
// stay filled, so "a.ini Options" fails with its file and section set.
TEST(ParseProfileRequest, FileSectionKeyAndRest) {
    struct Case {
        std::string request;
        bool rest_required;
        bool ok;
        const char* file;
        const char* section;
        const char* key;
        const char* rest;
    };
    // The third case shows that the closing quote alone ends the file name, with no blank needed
    // after it, and that the rest keeps its inner blanks. The same text without a rest passes or
    // fails by rest_required alone.
    const std::vector<Case> cases = {
        {"a.ini Options Color myvar", true, true, "a.ini", "Options", "Color", "myvar"},
        {"  \"my file.ini\"  Options   Color  myvar  ", true, true, "my file.ini", "Options",
         "Color", "myvar"},
        {"'my file.ini'Options Color red and blue", false, true, "my file.ini", "Options", "Color",
         "red and blue"},
        {"a.ini Options Color", false, true, "a.ini", "Options", "Color", ""},
        {"a.ini Options Color", true, false, "a.ini", "Options", "Color", ""},
        {"a.ini Options", false, false, "a.ini", "Options", "", ""},
        // A quote that does not close takes the rest as the file: no section is left.
        {"\"my file.ini Options Color x", false, false, "my file.ini Options Color x", "", "", ""},
        {"\"\" Options Color x", false, false, "", "Options", "Color", "x"},
        {"   ", false, false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        ProfileRequest parsed;
        EXPECT_EQ(ParseProfileRequest(c.request, c.rest_required, parsed), c.ok) << c.request;
        EXPECT_EQ(parsed.file, c.file) << c.request;
        EXPECT_EQ(parsed.section, c.section) << c.request;
        EXPECT_EQ(parsed.key, c.key) << c.request;
        EXPECT_EQ(parsed.rest, c.rest) << c.request;
    }
}

// Gives each test a fresh folder, so a file left by one test cannot satisfy or spoil another.
class ProfKeepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/profkeep_XXXXXX";
        // mkdtemp writes the final name into the array, which is why it is not a string literal.
        // If it fails, the test body is skipped but TearDown still runs; folder_ is then empty and
        // nothing is removed.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        file_ = (folder_ / "my file.ini").string();
    }
    void TearDown() override {
        // The error_code form keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Read(const std::string& key) {
        std::string value;
        frontend::ProfileReadString("Options", key, "(absent)", value, 512, file_);
        return value;
    }
    fs::path folder_;
    // The name holds a blank, so the requests have to quote it.
    std::string file_;
};

// All cases write the same key of the same file, so each one after the first also replaces an
// earlier value.
TEST_F(ProfKeepTest, TheWriterStoresTheValueWithOnePairOfQuotesRemoved) {
    struct Case {
        const char* value;
        const char* stored;
    };
    // A pair goes only when both ends are the same quote: 'red" keeps both marks. The lone ' is
    // first and last character at once, and the writer's length test keeps it from counting as a
    // pair.
    const std::vector<Case> cases = {
        {"red", "red"},       {"'red'", "red"}, {"\"red\"", "red"},       {"'red", "'red"},
        {"'red\"", "'red\""}, {"", ""},         {"dark red", "dark red"}, {"'", "'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteProfileRequest("\"" + file_ + "\" Options Color " + c.value),
                  kProfileResumeSilent)
            << c.value;
        std::string value;
        frontend::ProfileReadString("Options", "Color", "(absent)", value, 512, file_);
        // The profile layer itself drops a pair of quotes a stored value keeps: look at the
        // line in the file.
        EXPECT_NE(Contents(file_).find(std::string("Color=") + c.stored + "\n"), std::string::npos)
            << c.value << "\n"
            << Contents(file_);
    }
}

TEST_F(ProfKeepTest, TheReaderAssignsTheValueEscapedForTheEnginesReader) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the first read.
    std::ofstream(file_) << "[Options]\nColor=blue\nOdd=say \"hi\"; TELL 'x'; ~#\nLong="
                         << std::string(300, 'v') << "\n";
    const std::string quoted = "\"" + file_ + "\" Options ";
    EXPECT_EQ(ReadProfileRequest(quoted + "Color myvar"), "ASSIGN myvar \"blue\"; RESUME SILENT;");
    EXPECT_EQ(ReadProfileRequest(quoted + "Absent myvar"), "ASSIGN myvar \"\"; RESUME SILENT;");
    // The quotes, the apostrophes, ~ and # each gain a ~ in front, so ~# becomes ~~~#. The
    // semicolons stay bare because they stand inside the quoted text.
    EXPECT_EQ(ReadProfileRequest(quoted + "Odd myvar"),
              "ASSIGN myvar \"say ~\"hi~\"; TELL ~'x~'; ~~~#\"; RESUME SILENT;");
    // 300 characters are stored and 255 come back, the limit of kProfileValueRoom.
    EXPECT_EQ(ReadProfileRequest(quoted + "Long myvar"),
              "ASSIGN myvar \"" + std::string(255, 'v') + "\"; RESUME SILENT;");
    // A missing file reads as empty.
    EXPECT_EQ(ReadProfileRequest("/nowhere/x.ini Options Color v"),
              "ASSIGN v \"\"; RESUME SILENT;");
}

// Nothing creates the file beforehand, so its absence at the end shows that every refusal came
// before a write.
TEST_F(ProfKeepTest, ARequestMissingAFieldOrReachingPastItsKeyIsRefusedAndWritesNothing) {
    const std::string quoted = "\"" + file_ + "\" ";
    // The variable is the whole rest, so "x; TELL 'y'" fails as a name and cannot add a command to
    // the answer; 1x fails for its leading digit. The unclosed quote takes everything as the file
    // and leaves no section.
    for (const std::string& request :
         {quoted + "Options Color", quoted + "Options", quoted + "Options Color x; TELL 'y'",
          quoted + "Options Color 1x", std::string("\"") + file_ + " Options Color v", quoted})
        EXPECT_EQ(ReadProfileRequest(request), kProfileReaderMissing) << request;

    // Words split at blanks only, so "Options\nX" would pass as one section name; the check for
    // line breaks over the whole request stops it.
    for (const std::string& request :
         {quoted + "Options", quoted, std::string("  "), quoted + "Options Color red\n[Other]",
          quoted + "Options Color red\r\nEvil=1", quoted + "Opt]ions Color red",
          quoted + "Options Co=lor red", quoted + "Options\nX Color red"})
        EXPECT_EQ(WriteProfileRequest(request), kProfileWriterMissing) << request;
    EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace quorin::invoke
