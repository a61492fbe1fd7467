// The class registry: a server library registered, created, unregistered; every cause of 429;
// registry files and libraries that others could have written are not trusted.
#include "platform/com/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorin::com {
namespace {

namespace fs = std::filesystem;

// Each test gets a new folder, with QUORIN_CLASSES naming a file in it and XDG_CONFIG_HOME a
// folder in it. Libraries loaded by a test stay loaded for the whole process, so that state
// outlives TearDown although the folder does not.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/com_registry_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/classes.ini";
        setenv("QUORIN_CLASSES", file_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QUORIN_CLASSES");
        fs::remove_all(dir_);
    }
    // Adds the section header, so tests pass only the entries. The mode is set with chmod because
    // the one a new file gets depends on the umask, and the mode decides whether the registry
    // accepts the file.
    void WriteRegistry(const std::string& text, mode_t mode = 0600) {
        std::ofstream(file_) << "[Classes]\n" << text;
        chmod(file_.c_str(), mode);
    }
    std::string ReadRegistry() const {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_, file_;
};

TEST_F(Registry, ServerLibraryIsRegisteredCreatedAndUnregistered) {
    ASSERT_EQ(ClassesFilePath(), file_);
    std::string error;
    ASSERT_EQ(RegisterServerLibrary(QUORIN_COM_TEST_SERVER, false, &error), 0) << error;
    const std::string text = ReadRegistry();
    EXPECT_NE(text.find("Quorin.TestCounter=Quorin.TestCounter.1"), std::string::npos) << text;
    char real[PATH_MAX];
    ASSERT_NE(realpath(QUORIN_COM_TEST_SERVER, real), nullptr);
    EXPECT_NE(text.find(std::string("=") + real + "|Counter"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CallResult created = CreateObject("quorin.testcounter");  // version-independent, any case
    ASSERT_TRUE(created.ok()) << created.description;
    DispatchPtr counter = created.value.object();
    EXPECT_EQ(counter->Call("Add", {Variant::I4(5)}).value.int_value(), 5);
    // One object keeps its value across the calls: the first Add made it 5, the string 40 is taken
    // as a number and replaces that, 2 more make 42, and the call after unregistering reaches 43.
    EXPECT_TRUE(counter->Put("Value", Variant::Str("40")).ok());
    EXPECT_EQ(counter->Call("Add", {Variant::I2(2)}).value.int_value(), 42);

    CallResult failing = CreateObject("Quorin.TestFailing.1");
    EXPECT_EQ(failing.number(), 429);
    EXPECT_NE(failing.description.find("factory"), std::string::npos) << failing.description;

    ASSERT_EQ(RegisterServerLibrary(QUORIN_COM_TEST_SERVER, true, &error), 0) << error;
    CallResult gone = CreateObject("Quorin.TestCounter");
    EXPECT_EQ(gone.number(), 429);
    EXPECT_EQ(ReadRegistry().find("TestCounter"), std::string::npos);
    // The object made before lives on: the library stays loaded.
    EXPECT_EQ(counter->Call("Add", {Variant::I4(1)}).value.int_value(), 43);
}

TEST_F(Registry, EachCauseOfFailureIs429WithItsReason) {
    const std::string untrusted = dir_ + "/open.so";
    fs::copy_file(QUORIN_COM_TEST_SERVER, untrusted);
    chmod(untrusted.c_str(), 0666);
    // The entries fail at different stages: Relative before a library is opened, Absent in the
    // open, Open in the mode check, Plain after loading, Unknown.Class inside the library. Loop.A
    // and Loop.B name each other, so the four lookups go A, B, A, B and give up.
    WriteRegistry(
        "Relative=lib/libx.so|X\n"
        "Absent=" +
        dir_ +
        "/absent.so|X\n"
        "Plain=" QUORIN_COM_TEST_PLAIN
        "|X\n"
        "Open=" +
        untrusted +
        "|Counter\n"
        "Unknown.Class=" QUORIN_COM_TEST_SERVER
        "|Nothing\n"
        "Loop.A=Loop.B\nLoop.B=Loop.A\n");
    const struct {
        const char* prog_id;
        const char* reason;
    } cases[] = {
        {"No.Such.Class", "no class is registered"},
        {"", "no ProgID"},
        {"Relative", "not absolute"},
        {"Absent", "absent.so"},
        {"Plain", "no ComCreateObject"},
        {"Open", "writable by other users"},
        {"Unknown.Class", "factory"},
        {"Loop.A", "loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prog_id);
        CallResult r = CreateObject(c.prog_id);
        EXPECT_EQ(r.number(), 429);
        EXPECT_NE(r.description.find(c.reason), std::string::npos) << r.description;
    }
    RegisterLocalClass("Quorin.Broken",
                       [] { return CallResult::Fail(hr::Fail, "no memory left"); });
    CallResult local = CreateObject("Quorin.Broken");
    EXPECT_EQ(local.number(), 429);
    EXPECT_NE(local.description.find("no memory left"), std::string::npos);
    UnregisterLocalClass("Quorin.Broken");
}

TEST_F(Registry, AFileOthersCanWriteIsIgnoredAndNotRewritten) {
    const std::string entry = "Quorin.TestCounter.1=" QUORIN_COM_TEST_SERVER "|Counter\n";
    // Mode 0666 alone makes the difference: the entry itself is good, as the end of the test shows
    // with the same text in a file of mode 0600.
    WriteRegistry(entry, 0666);
    CallResult r = CreateObject("Quorin.TestCounter.1");
    EXPECT_EQ(r.number(), 429);
    EXPECT_NE(r.description.find("ignored"), std::string::npos) << r.description;
    // A refused registration must leave the content as it was, since rewriting would turn entries
    // that others could have put there into an owner-only file.
    const std::string before = ReadRegistry();
    std::string error;
    EXPECT_NE(RegisterServerLibrary(QUORIN_COM_TEST_SERVER, false, &error), 0);
    EXPECT_EQ(ReadRegistry(), before);

    // A link to a good file is not followed either.
    const std::string real = dir_ + "/real.ini";
    std::ofstream(real) << "[Classes]\n" << entry;
    chmod(real.c_str(), 0600);
    fs::remove(file_);
    fs::create_symlink(real, file_);
    EXPECT_EQ(CreateObject("Quorin.TestCounter.1").number(), 429);
    fs::remove(file_);
    fs::rename(real, file_);
    EXPECT_TRUE(CreateObject("Quorin.TestCounter.1").ok());
    EXPECT_EQ(RegisterServerLibrary("relative.so", false, &error), hr::DllNotFound);
}

// True when the file is mapped into this process, that is, some library loaded it.
bool Mapped(const std::string& path) {
    // Compares device and inode, not names, because libraries are loaded under descriptor names
    // and the tests move links around. The device is written the way /proc/self/maps shows it, two
    // hex numbers with a colon: major 8 and minor 1 give 08:01.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x", major(st.st_dev), minor(st.st_dev));
    std::ifstream maps("/proc/self/maps");
    std::string range, perms, offset, dev;
    unsigned long long inode = 0;
    std::string rest;
    while (maps >> range >> perms >> offset >> dev >> inode) {
        std::getline(maps, rest);
        if (inode == st.st_ino && dev == device) return true;
    }
    return false;
}

// A library is loaded from the very file whose owner and mode were checked. Another thread
// keeps putting a trusted library and one that others may write at the registered path; the
// second must never be loaded, whichever way the library comes in.
TEST_F(Registry, ALibrarySwappedAfterItsCheckIsNeverTheOneLoaded) {
    struct loader_case {
        const char* name;
        bool (*load)(const std::string& path);
    };
    const loader_case loaders[] = {
        {"created by ProgID",
         [](const std::string& path) {
             std::ofstream(std::getenv("QUORIN_CLASSES"))
                 << "[Classes]\nRace=" << path << "|Counter\n";
             return CreateObject("Race").ok();
         }},
        {"registered",
         [](const std::string& path) { return RegisterServerLibrary(path, false) == hr::Ok; }},
    };
    for (const loader_case& loader : loaders) {
        SCOPED_TRACE(loader.name);
        // The first letter of the loader's name, c or r, gives each its own four files, so what
        // the first one left mapped does not count for the second.
        const std::string prefix = dir_ + "/" + loader.name[0];
        const std::string good = prefix + "good.so", bad = prefix + "bad.so";
        const std::string slot = prefix + "slot.so", next = prefix + "next.so";
        fs::copy_file(QUORIN_COM_TEST_SERVER, good);
        fs::copy_file(QUORIN_COM_TEST_SERVER, bad);
        ASSERT_EQ(chmod(good.c_str(), 0700), 0);
        ASSERT_EQ(chmod(bad.c_str(), 0777), 0);
        // Hard links share the inode of their file, so Mapped(bad) tells which of the two was
        // loaded through slot. rename changes slot in one step, but it leaves both names in place
        // when they already are the same file, which is why each round first unlinks next.
        ASSERT_EQ(link(good.c_str(), slot.c_str()), 0);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            for (unsigned i = 0; !stop; ++i) {
                unlink(next.c_str());
                if (link((i % 2 ? bad : good).c_str(), next.c_str()) == 0)
                    rename(next.c_str(), slot.c_str());
            }
        });
        int loaded = 0;
        // Each attempt names the path differently, so that neither the registry nor the
        // loader takes it for one already loaded.
        std::string spelled = slot;
        for (int attempt = 0; attempt < 300 && !Mapped(bad); ++attempt) {
            // The insertion point is just after the folder's slash: /tmp/x/cslot.so becomes
            // /tmp/x/./cslot.so, then /tmp/x/././cslot.so. All 300 rounds together add 600
            // characters.
            spelled.insert(dir_.size() + 1, "./");
            loaded += loader.load(spelled);
        }
        // The thread uses the strings and the flag of this loop by reference, so it must be joined
        // before they go out of scope.
        stop = true;
        swapper.join();
        EXPECT_FALSE(Mapped(bad)) << "the library others may write was loaded";
        EXPECT_GT(loaded, 0) << "the trusted library was never loaded";
    }
}

// Each library loaded is the one named, however many were loaded before it, and one that was
// created from first registers under its own path.
TEST_F(Registry, LibrariesLoadedOneAfterAnotherEachKeepTheirOwnPath) {
    // Each load closes its descriptor, so the next one is likely to get the same number for a
    // different file. Without the respelling in CheckedLibrary::Load the loader would then return
    // the library of the round before.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string path = dir_ + "/server" + std::to_string(i) + ".so";
        fs::copy_file(QUORIN_COM_TEST_SERVER, path);
        WriteRegistry("Again=" + path + "|Counter\n");
        ASSERT_TRUE(CreateObject("Again").ok());
        EXPECT_TRUE(Mapped(path));
        // The library was first loaded through a descriptor that is closed by now, so its path has
        // to come from the loader record kept at that time.
        ASSERT_EQ(RegisterServerLibrary(path, false), hr::Ok);
        char real[PATH_MAX];
        ASSERT_NE(realpath(path.c_str(), real), nullptr);
        const std::string text = ReadRegistry();
        EXPECT_NE(text.find(std::string("Quorin.TestCounter.1=") + real + "|Counter"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace quorin::com
