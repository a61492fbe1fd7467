// Profile storage: WQUORIN.INI's keys and defaults, files shared with Python's configparser,
// the sharing attachment, window rectangles and the owner-only scratch folder.
#include "frontend/session/profile_store.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/session/server_session.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

// Runs the profile routines against real files in a new folder for each test, with the environment
// pointing the configuration and scratch folders into it. Tests write through one routine and
// check through another, through the raw file text, or through a Python process, so that a
// matching error in reader and writer would still show. Steps within a test build on each other:
// earlier calls create the folders and files that later ones need.
extern char** environ;

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Holds the folder of one test. GoogleTest makes a new fixture object for each test, so no profile
// carries over from one to the next.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/profile_store_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Both variables must be set before the first profile call. The config folder is
        // deliberately not created here, so making it is left to the code under test.
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        // The error code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Profile() const {
        return (folder_ / "config" / "Veltran" / "WQUORIN.INI").string();
    }
    // Runs python3 with the program text and arguments; its exit code.
    int Python(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"python3", "-c", program});
        // The pointers refer to the strings inside args, so args must not change from here until
        // the process has been started.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        // A process ended by a signal gives -1, as a failed start does, so neither can be mistaken
        // for exit code 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path folder_;
};

TEST_F(ProfileTest, BareNameLivesInTheUsersFolderAndPathsStayAsTheyAre) {
    EXPECT_EQ(ResolveProfilePath("WQUORIN.INI"), Profile());
    EXPECT_TRUE(fs::is_directory(folder_ / "config" / "Veltran"));
    // None of these paths has to exist, since a name with a path part is returned without touching
    // the disk.
    for (const char* path : {"D:\\cfg\\WQUORIN.INI", "x:WQUORIN.INI", "/etc/q/WQUORIN.INI"})
        EXPECT_EQ(ResolveProfilePath(path), path);
    EXPECT_TRUE(HasPathPart("a\\b"));
    EXPECT_FALSE(HasPathPart("WQUORIN.INI"));
}

TEST_F(ProfileTest, EveryKeyGivesItsDefaultWhenAbsentEmptyOrTheFileIsMissing) {
    std::size_t count = 0;
    const profile_key_type* keys = ProfileKeys(count);
    ASSERT_GT(count, 40u);
    // No profile has been written yet, so each value here must come from the default. The lookups
    // also create the folder that the file written below needs.
    for (std::size_t i = 0; i < count; ++i) {
        int not_found = 0;
        EXPECT_EQ(IniReadString(ProfileFileName, keys[i].section, keys[i].key,
                                keys[i].default_value, not_found),
                  keys[i].default_value)
            << keys[i].section << " " << keys[i].key;
        EXPECT_EQ(not_found, -1);
    }
    // An empty value counts as missing; a value is trimmed; an integer key reads its digits.
    {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before the first read.
        std::ofstream(Profile())
            << "[Login]\nLocalDaemon=\nLocalServer=  7  \n[UnixLogin]\nTimeOut=abc\n";
    }
    int not_found = 0;
    EXPECT_EQ(IniReadString(ProfileFileName, "login", "localdaemon", "0", not_found), "0");
    EXPECT_EQ(not_found, -1);
    EXPECT_EQ(IniReadString(ProfileFileName, "Login", "LocalServer", "0", not_found), "7");
    EXPECT_EQ(not_found, 0);
    // The key is present, so the default of 60 does not apply, and "abc" has no digits to read.
    EXPECT_EQ(IniReadInt(ProfileFileName, "UnixLogin", "TimeOut", 60), 0);
    EXPECT_EQ(ProfileDefault("windowslogin", "PROGRAMNAME"), "c:\\wquor32\\squor32.exe");
    // "Connect,Disconnect," is 7 + 1 + 10 + 1 = 19 characters long.
    EXPECT_EQ(ProfileDefault("WindowSet", "Toolbar").substr(0, 19), "Connect,Disconnect,");
}

TEST_F(ProfileTest, LoginSettingsRoundTripWithoutThePassword) {
    ServerSession written;
    written.windows_login = false;
    written.program = "squor32";
    written.folder = "/data/q";
    written.host = "calc.example";
    written.user = "ann";
    written.password = "never stored";
    written.spool = "q.out";
    written.environment = "LANG=C";
    written.timeout = 45;
    SaveLoginProfile(written);
    ServerSession read;
    ReadLoginProfile(read);
    EXPECT_TRUE(read.password_prompt);
    EXPECT_FALSE(read.windows_login);
    EXPECT_EQ(read.program, "squor32");
    EXPECT_EQ(read.folder, "/data/q");
    EXPECT_EQ(read.host, "calc.example");
    EXPECT_EQ(read.user, "ann");
    EXPECT_EQ(read.spool, "q.out");
    EXPECT_EQ(read.environment, "LANG=C");
    EXPECT_EQ(read.timeout, 45);
    EXPECT_EQ(read.service, "QUORIN");
    // Searches the raw file, since comparing sessions would not reveal a password stored under
    // some other key.
    std::ifstream in(Profile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("never stored"), std::string::npos);
    EXPECT_NE(text.str().find("LocalServer=0"), std::string::npos);

    // A daemon-only installation always makes a local engine; a garbled time-out is held.
    IniWriteString(ProfileFileName, "Login", "LocalDaemon", "1");
    IniWriteString(ProfileFileName, "WindowsLogin", "TimeOut", "99999");
    // Reads into the session already filled above, so the old host and program must be overwritten
    // and not just left alone. The time-out of 99999 is expected to come back as 500.
    ReadLoginProfile(read);
    EXPECT_FALSE(read.password_prompt);
    EXPECT_TRUE(read.windows_login);
    EXPECT_EQ(read.host, "dos");
    EXPECT_EQ(read.program, "c:\\wquor32\\squor32.exe");
    EXPECT_EQ(read.timeout, 500);
}

TEST_F(ProfileTest, PythonConfigparserReadsOursAndWeReadItsFiles) {
    SaveSharingAttachment(1, "host.example", "4711", std::string(32, 'f'));
    IniWriteInt(ProfileFileName, "Login", "AutoStart", -1);
    // Setting optionxform to str keeps the case of key names, which configparser otherwise turns
    // to lower case. Exit code 3 marks a wrong value, while an uncaught Python exception ends with
    // 1.
    const char* check = R"(
import configparser, sys
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
p.read(sys.argv[1])
ok = (p['Sharing']['Protocol'] == '1' and p['Sharing']['Host'] == 'host.example'
      and p['Sharing']['Key'] == 'f' * 32 and p['Login']['AutoStart'] == '-1')
sys.exit(0 if ok else 3)
)";
    EXPECT_EQ(Python(check, {Profile()}), 0);

    // Mode 'w' replaces the whole file, so the AutoStart of -1 written earlier is gone and
    // ReadAutoStart must give 0. configparser also puts spaces around "=", which our reader has to
    // accept.
    const char* write = R"(
import configparser, sys
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
p['UnixLogin'] = {'HostName': 'from.python', 'TimeOut': '15'}
p['Login'] = {'LocalServer': '0'}
with open(sys.argv[1], 'w') as f:
    p.write(f)
)";
    ASSERT_EQ(Python(write, {Profile()}), 0);
    ServerSession read;
    ReadLoginProfile(read);
    EXPECT_EQ(read.host, "from.python");
    EXPECT_EQ(read.timeout, 15);
    EXPECT_EQ(ReadAutoStart(), 0);
}

TEST_F(ProfileTest, SharingAttachmentIsTakenOnceWithItsWholeKey) {
    std::int16_t protocol = -1;
    std::string host, location, key;
    EXPECT_EQ(LoadSharingAttachment(protocol, host, location, key), 1) << "none stored";
    IniWriteString(ProfileFileName, "Sharing", "Protocol", "0");
    IniWriteString(ProfileFileName, "Sharing", "Host", "kept");
    EXPECT_EQ(LoadSharingAttachment(protocol, host, location, key), 1);
    int not_found = 0;
    EXPECT_EQ(IniReadString(ProfileFileName, "Sharing", "Host", "", not_found), "kept")
        << "protocol 0 leaves the section alone";

    // Digits and letters of both cases show that the key comes back unchanged, and its 32
    // characters just fill the space allowed.
    const std::string whole_key = "0123456789abcdef0123456789ABCDEF";
    ASSERT_EQ(SaveSharingAttachment(1, std::string(40, 'h'), "4711", whole_key), 0);
    EXPECT_EQ(LoadSharingAttachment(protocol, host, location, key), 0);
    EXPECT_EQ(protocol, 1);
    EXPECT_EQ(host, std::string(32, 'h')) << "the host is cut to 32 characters";
    EXPECT_EQ(location, "4711");
    EXPECT_EQ(key, whole_key);
    EXPECT_EQ(LoadSharingAttachment(protocol, host, location, key), 1) << "taken once";
}

TEST_F(ProfileTest, WindowRectanglesAreRestoredOnlyInsideTheScreen) {
    ui::UiDriver driver;
    ui::Form& form = ui::App().NewForm("frmPlaced");
    form.top = 300;
    form.left = 400;
    form.Resize(5000, 3000);
    form.SetWindowState(ui::WindowMaximized);
    SaveWindowPosition(form, "CommandsPosition", ProfileFileName);
    EXPECT_EQ(form.window_state(), ui::WindowNormal);
    // Moves the form away from the saved place, so the numbers checked below can only come from
    // the file.
    form.top = 1;
    form.left = 1;
    RestoreWindowPosition(form, "CommandsPosition", ProfileFileName);
    EXPECT_EQ(form.top, 300);
    EXPECT_EQ(form.left, 400);
    EXPECT_EQ(form.width(), 5000);
    // Spoils one of the four stored numbers; the other three stay valid, and still nothing may be
    // applied.
    IniWriteInt(ProfileFileName, "CommandsPosition", "Top", 0);
    form.top = 77;
    RestoreWindowPosition(form, "CommandsPosition", ProfileFileName);
    EXPECT_EQ(form.top, 77) << "a window saved at Top 0 stays where it is";
    // Unloads the form while the driver declared at the top of the test still exists.
    ui::App().UnloadAll();
}

TEST_F(ProfileTest, ScratchFolderIsOwnerOnlyUnlessAWorkingFolderIsNamed) {
    const std::string scratch = TempDirectory();
    ASSERT_FALSE(scratch.empty());
    EXPECT_EQ(scratch.back(), '/');
    struct stat st {};
    // The trailing slash is cut off because lstat would otherwise follow a link and describe its
    // target.
    ASSERT_EQ(::lstat(scratch.substr(0, scratch.size() - 1).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(TempFilePath("$LASTCMD.OUT"), scratch + "$LASTCMD.OUT");

    // A scratch folder planted as a link to a folder of someone else's choosing is refused.
    const fs::path planted = folder_ / "veltran-tmp";
    std::error_code ignored;
    // The first TempDirectory call made a real folder at this place, which has to go before a link
    // can take its name.
    fs::remove_all(planted, ignored);
    fs::create_directory(folder_ / "elsewhere");
    fs::create_directory_symlink(folder_ / "elsewhere", planted);
    EXPECT_EQ(TempDirectory(), "");
    // Removes the link itself and not the folder it points to, so a private folder can be made
    // here again.
    fs::remove(planted);

    IniWriteString(ProfileFileName, "WindowsLogin", "Workdir", folder_.string());
    EXPECT_EQ(TempDirectory(), folder_.string() + "/");
    // Key names ignore case, so this replaces the Workdir written above.
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", "c:\\wquor32");
    EXPECT_NE(TempDirectory(), "c:\\wquor32/") << "a drive letter is no folder here";
}

}  // namespace
}  // namespace quorin::frontend
