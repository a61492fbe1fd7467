// The profile layer on real files in a folder of the test's own: where a bare name lives,
// reading with defaults and cut values, writing, deleting, and replacing the file safely.
#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::platform {
namespace {

namespace fs = std::filesystem;

// Drives the readers and the writer on real files under a fresh temporary folder. SetUp points
// XDG_CONFIG_HOME at a folder that does not exist yet and TearDown puts the variable back, so bare
// names resolve inside the test's folder and not among the user's own settings. path_ contains
// slashes, so ProfilePath takes it as it stands and tests using it bypass the vendor folder. A
// typical test writes raw text, calls the layer, then compares looked-up values or the file's
// whole text.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/profile_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config != nullptr) saved_config_ = config;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        path_ = (folder_ / "test.ini").string();
    }
    void TearDown() override {
        if (saved_config_) {
            setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(folder_);
    }
    void WriteFile(const std::string& text) {
        // Binary on both sides, here and in FileText, so that line endings are compared byte for
        // byte.
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    std::string FileText() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The default fallback "none" lets a test tell an absent key from one with an empty value.
    // size must be at least 1: with 0 the reader writes nothing and the filler below has no
    // terminator.
    std::string Get(const char* section, const char* key, const char* fallback = "none",
                    std::uint32_t size = 256) {
        std::vector<char> buffer(size + 1, 'x');
        GetPrivateProfileString(section, key, fallback, buffer.data(), size, path_.c_str());
        return buffer.data();
    }

    fs::path folder_;
    std::string path_;
    std::optional<std::string> saved_config_;
};

TEST_F(ProfileTest, BareNameLivesInTheVendorFolderWhichIsMadeOwnerOnly) {
    const std::string path = ProfilePath("WQUORIN.INI");
    // Neither "config" nor "Veltran" exists before the call, so both levels have to be made.
    EXPECT_EQ(path, (folder_ / "config" / "Veltran" / "WQUORIN.INI").string());
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "config" / "Veltran").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // With this variable gone the lookup falls to HOME, and ".config" becomes part of the path.
    // TearDown restores the variable from its saved copy.
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // HOME is copied before it is changed and put back within the test, as the fixture does not
    // save it.
    const std::string saved_home = home != nullptr ? home : "";
    setenv("HOME", folder_.c_str(), 1);
    EXPECT_EQ(ProfilePath("A.INI"), (folder_ / ".config" / "Veltran" / "A.INI").string());
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(ProfileTest, NameWithAFolderIsUsedAsItIs) {
    struct path_case {
        std::string name;
        std::string path;
    };
    const std::vector<path_case> cases = {
        {"/x/y.ini", "/x/y.ini"},
        {"sub/y.ini", "sub/y.ini"},
        {"sub\\y.ini", "sub/y.ini"},
    };
    for (const path_case& c : cases)
        EXPECT_EQ(ProfilePath(c.name), c.path) << c.name;
}

TEST_F(ProfileTest, LookupIgnoresCaseBlanksAndMatchingQuotes) {
    // Both sections hold a "host" key, so a search running past its own section would show up as a
    // wrong value. Blanks around the quoted value go but those inside the quotes stay, and a lone
    // opening quote is kept as text.
    WriteFile(
        "; a comment\r\n"
        "[Sharing]\r\n"
        "Protocol=2\r\n"
        "  Host = some.host  \r\n"
        "Quoted=\"  in quotes  \"\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "[ other ]\r\n"
        "host=other one\r\n");
    struct lookup_case {
        const char* section;
        const char* key;
        std::string value;
    };
    const std::vector<lookup_case> cases = {
        {"Sharing", "Protocol", "2"},
        {"SHARING", "host", "some.host"},
        {"sharing", "QUOTED", "  in quotes  "},
        {"Sharing", "Half", "\"open"},
        {"Sharing", "Empty", ""},
        {"Other", "Host", "other one"},
        {"Sharing", "Missing", "none"},
        {"Missing", "Host", "none"},
        {"Sharing", "a comment", "none"},
    };
    for (const lookup_case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, ValueIsCutToTheBufferWithItsTerminator) {
    WriteFile("[S]\nK=abcdef\n");
    // Room for 4 leaves 3 characters and the terminator: min(6, 4 - 1) = 3, hence "abc". The
    // filler would expose a missing terminator.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", buffer, 4, path_.c_str()), 3u);
    EXPECT_STREQ(buffer, "abc");
    // A default is cut by the same rule as a value found in the file.
    EXPECT_EQ(GetPrivateProfileString("S", "Gone", "defaults", buffer, 4, path_.c_str()), 3u);
    EXPECT_STREQ(buffer, "def");
    // Size 0 must return before size - 1 is computed, which would wrap round in unsigned
    // arithmetic.
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", buffer, 0, path_.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileString("S", "K", nullptr, nullptr, 4, path_.c_str()), 0u);
    // A null default counts as empty text.
    EXPECT_EQ(Get("S", "Gone", nullptr), "");
}

TEST_F(ProfileTest, MissingFileGivesTheDefaults) {
    EXPECT_EQ(Get("S", "K", "fallback"), "fallback");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, path_.c_str()), 7);
    // Reading must not create the file.
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ProfileTest, IntegerIsTheLeadingNumberOrTheDefaultWhenAbsent) {
    // D and E are present without digits and give 0, while only the absent Z gives the default -7.
    // F is trimmed before its sign is read. G's running number is held at 2147483648 and then
    // clamped to 2147483647; H negates the same held number to -2147483648, which just fits.
    WriteFile("[N]\nA=60\nB=-1\nC=12abc\nD=abc\nE=\nF= +5\nG=99999999999\nH=-99999999999\n");
    struct int_case {
        const char* key;
        std::int32_t value;
    };
    const std::vector<int_case> cases = {
        {"A", 60}, {"B", -1},         {"C", 12},
        {"D", 0},  {"E", 0},          {"F", 5},
        {"Z", -7}, {"G", 2147483647}, {"H", -2147483647 - 1},
    };
    for (const int_case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("N", c.key, -7, path_.c_str()), c.value) << c.key;
}

TEST_F(ProfileTest, WritesMakeReplaceAndDeleteWhileKeepingOtherLines) {
    WriteFile(
        "; kept comment\n"
        "odd line without equals\n"
        "[First]\n"
        "Keep=1\n"
        "Change=old\n"
        "\n"
        "[Second]\n"
        "Gone=1\n"
        "[Third]\n"
        "Stay=yes\n");
    struct write_case {
        const char* section;
        const char* key;
        const char* value;
    };
    // The order matters: each write reads the file left by the one before. For "Added", the
    // section ends at index 6, where "[Second]" stands; the blank line at index 5 is stepped over,
    // so the new line goes in at 5.
    const std::vector<write_case> writes = {
        {"first", "CHANGE", "new"},    // replaced where it stands, the key keeps its spelling
        {"First", "Added", "value"},   // appended after the section's last line, before the blank
        {"SECOND", nullptr, nullptr},  // the whole section goes
        {"Third", "Stay", nullptr},    // one key goes
        {"Fourth", "Made", "here"},    // a new section at the end
        {"Missing", "Key", nullptr},   // deleting what is not there changes nothing
        {"Missing", nullptr, nullptr},
    };
    // Deleting what is absent also returns true, without rewriting the file.
    for (const write_case& w : writes)
        EXPECT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, path_.c_str()))
            << w.section;
    EXPECT_EQ(FileText(),
              "; kept comment\n"
              "odd line without equals\n"
              "[First]\n"
              "Keep=1\n"
              "CHANGE=new\n"
              "Added=value\n"
              "\n"
              "[Third]\n"
              "[Fourth]\n"
              "Made=here\n");
}

TEST_F(ProfileTest, FileWithCarriageReturnsKeepsThem) {
    WriteFile("[S]\r\nA=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "B", "2", path_.c_str()));
    // The first line's ending is used for the whole rewritten file, so the added line gets a
    // carriage return too.
    EXPECT_EQ(FileText(), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST_F(ProfileTest, WrittenFileIsOwnerOnlyAndNoTemporaryIsLeft) {
    WriteFile("[S]\nA=1\n");
    // Starts wider than 0600 to show that the written file does not inherit the old one's modes.
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    ASSERT_TRUE(WritePrivateProfileString("Sharing", "Key", "0123456789abcdef", path_.c_str()));
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The temporary file is made beside the profile, so one left behind would raise this count.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_))
        ++entries;
    EXPECT_EQ(entries, 1) << "only the profile itself";
    EXPECT_EQ(Get("Sharing", "Key"), "0123456789abcdef");
}

TEST_F(ProfileTest, BareNameIsWrittenIntoTheVendorFolder) {
    ASSERT_TRUE(WritePrivateProfileString("Sharing", "Protocol", "1", "WQUORIN.INI"));
    EXPECT_TRUE(fs::exists(folder_ / "config" / "Veltran" / "WQUORIN.INI"));
    // The read resolves the same bare name by itself and must arrive at the file just written.
    EXPECT_EQ(GetPrivateProfileInt("Sharing", "Protocol", 0, "WQUORIN.INI"), 1);
}

TEST_F(ProfileTest, FailedWritesLeaveTheOldFileWhole) {
    // Every refusal below that names path_ must leave this text alone; the last check of the test
    // compares it once for all of them.
    WriteFile("[S]\nA=1\n");
    // A line break would smuggle in a line of its own.
    EXPECT_FALSE(WritePrivateProfileString("S", "B", "2\n[Evil]", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "B\nC", "2", path_.c_str()));
    // Names that would not read back as themselves.
    EXPECT_FALSE(WritePrivateProfileString("S]X", "B", "2", path_.c_str()));
    // "B=C=2" would read back as key B with value "C=2".
    EXPECT_FALSE(WritePrivateProfileString("S", "B=C", "2", path_.c_str()));
    // ";B=2" would read back as a comment.
    EXPECT_FALSE(WritePrivateProfileString("S", ";B", "2", path_.c_str()));
    // The key is trimmed before it is checked, so blanks alone count as empty.
    EXPECT_FALSE(WritePrivateProfileString("S", "  ", "2", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "B", "2", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "B", "2", nullptr));
    // A folder that cannot take the temporary file.
    const std::string locked = (folder_ / "locked").string();
    ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
    const std::string inside = locked + "/p.ini";
    // Written while the folder is still writable, so there is an old value to keep.
    ASSERT_TRUE(WritePrivateProfileString("S", "A", "1", inside.c_str()));
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    if (::access(locked.c_str(), W_OK) != 0) {  // root may write anyway
        EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", inside.c_str()));
        // Mode 0500 still allows reading, so the old value can be looked up while the folder is
        // locked.
        EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, inside.c_str()), 1);
    }
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(FileText(), "[S]\nA=1\n");
}

TEST_F(ProfileTest, UnreadableFileIsNeverReplaced) {
    WriteFile("[S]\nA=1\n");
    // The folder itself stays writable, so a rename over the file would succeed; only the reader's
    // refusal, on a file that exists but does not open, prevents it.
    ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
    if (::access(path_.c_str(), R_OK) == 0) GTEST_SKIP() << "running with every right";
    EXPECT_FALSE(WritePrivateProfileString("S", "B", "2", path_.c_str()));
    ::chmod(path_.c_str(), 0600);
    EXPECT_EQ(FileText(), "[S]\nA=1\n");
}

}  // namespace
}  // namespace quorin::platform
