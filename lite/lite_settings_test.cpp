// ZOLTLITE.INI in a configuration folder of the test's own: the defaults of an absent file
// and of empty values, the secure switch, the server's rewrite, and the proxy credentials
// stored scrambled, owner-only, and read back plain.
#include "lite/lite_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "lite/password_scrambler.h"

namespace lite {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a fresh folder for each test, so the bare settings file name resolves
// there and the user's own settings stay untouched.
class LiteSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lite_settings_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Remembers whether the variable was set at all; TearDown then restores it or removes it,
        // since an empty value is not the same as none.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_ = config;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        // An output stream creates a file but no folder, so Write needs this one to exist.
        fs::create_directories(folder_ / "Veltran");
    }
    void TearDown() override {
        if (saved_) {
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(folder_);
    }
    fs::path File() const { return folder_ / "Veltran" / SettingsFile; }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next read.
    void Write(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
    std::string Text() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path folder_;
    std::optional<std::string> saved_;
};

TEST_F(LiteSettings, NoFileGivesTheDefaults) {
    const RemoteSettings s = ReadRemoteSettings();
    EXPECT_EQ(s.index, "/remotex.asp");
    EXPECT_EQ(s.link, "/link.asp");
    EXPECT_EQ(s.receive, "/receive.asp");
    EXPECT_EQ(s.banks, "/GetBanks.asp");
    EXPECT_EQ(s.series, "/GetSeries.asp");
    EXPECT_EQ(s.path, "/ssl/FF2");
    EXPECT_EQ(s.version, 2);
    EXPECT_EQ(s.server, DefaultDataServer);
    EXPECT_TRUE(s.Secure());
    EXPECT_FALSE(ReadDebugSwitch());
    EXPECT_EQ(ReadProxyServer(), "");
    EXPECT_EQ(ReadProxyCredentials().user, "");
    EXPECT_FALSE(fs::exists(File()));  // reading makes no file
}

TEST_F(LiteSettings, ValuesEmptyValuesAndTheSecureSwitch) {
    // Mixes set, empty and unusual values: index and path are empty, connect differs from "https"
    // only in case, and the server carries the former domain in mixed case with a port.
    Write(
        "[Remote]\nindex=\nlink=/in.asp\nconnect=HTTPS\nversion=1\n"
        "server=Data.VeltranData.com:8443\npath=\n"
        "[Options]\nDebug=3\n[Proxy]\nProxy=proxy.local:3128\n");
    const RemoteSettings s = ReadRemoteSettings();
    EXPECT_EQ(s.index, "/remotex.asp");  // empty: the default, not an empty page
    EXPECT_EQ(s.link, "/in.asp");
    EXPECT_EQ(s.path, "/ssl/FF2");
    EXPECT_FALSE(s.Secure());  // "https" is compared with case
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.server, "data.veltran.com:8443");
    // The file says 3: any number but 0 turns the switch on.
    EXPECT_TRUE(ReadDebugSwitch());
    EXPECT_EQ(ReadProxyServer(), "proxy.local:3128");
}

TEST_F(LiteSettings, ProxyCredentialsAreStoredScrambledAndOwnerOnly) {
    ASSERT_TRUE(WriteProxyCredentials({"agent7", "s3cret pass"}));
    const std::string text = Text();
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    // The test scrambles the password itself with the same user name, so it checks the exact
    // stored text and not just that the plain one is gone.
    EXPECT_NE(text.find("Password=" + ProtectPassword("s3cret pass", "agent7")), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const ProxyCredentials read = ReadProxyCredentials();
    EXPECT_EQ(read.user, "agent7");
    EXPECT_EQ(read.password, "s3cret pass");

    // One of the two empty: nothing is written.
    ASSERT_TRUE(WriteProxyCredentials({"other", ""}));
    // The earlier name still being there shows that the call above, though it returned true, did
    // not write "other".
    EXPECT_EQ(ReadProxyCredentials().user, "agent7");
}

TEST_F(LiteSettings, APlainStoredProxyPasswordIsUsedAsItStands) {
    // "typed" was not produced by ProtectPassword; a password entered in the file by hand has to
    // work too.
    Write("[Proxy]\nUsername=agent7\nPassword=typed\n");
    EXPECT_EQ(ReadProxyCredentials().password, "typed");
}

}  // namespace
}  // namespace lite
