// The class registry: a server library registered, created, unregistered; every cause of 429;
// registry files and libraries that others could have written are not trusted.
#include "platform/com/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorin::com {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_NE(text.find("|Counter"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CallResult created = CreateObject("quorin.testcounter");  // version-independent, any case
    ASSERT_TRUE(created.ok()) << created.description;
    DispatchPtr counter = created.value.object();
    EXPECT_EQ(counter->Call("Add", {Variant::I4(5)}).value.int_value(), 5);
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
    WriteRegistry(entry, 0666);
    CallResult r = CreateObject("Quorin.TestCounter.1");
    EXPECT_EQ(r.number(), 429);
    EXPECT_NE(r.description.find("ignored"), std::string::npos) << r.description;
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

}  // namespace
}  // namespace quorin::com
