// Test-only: what the library's tests share: a fresh folder with a working folder, a
// configuration folder and a private runtime folder of its own, the headless forms driver
// whose failures fail the test, a real engine started through DoStartUp, scripted engine
// replies in place of the stub's exchange, and reading the scratch files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/zolt32d/client_utils.h"
#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/session.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/profile.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs::testing {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file. Where the
// difference matters, test for existence as well, as ScratchExists does.
inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// One reply of a scripted engine.
struct scripted_reply {
    std::string output;
    std::string request;
    std::int16_t mode = 0;
    SrvResultCode result = 0;
};

// Answers each exchange with the next reply and keeps the commands it was sent.
class ScriptedEngine {
  public:
    // Installs a callback holding this object's address as the exchange port and keeps the port it
    // replaces. Several engines may be nested as local variables, because they are destroyed in
    // reverse order and each puts back the port it found.
    explicit ScriptedEngine(std::vector<scripted_reply> replies)
        : replies_(replies.begin(), replies.end()) {
        previous_ = SetExchangePort([this](SrvHandle**, const char* command, std::uint16_t size1,
                                           char* output, std::uint16_t size2, char* request,
                                           std::int16_t* mode) -> SrvResultCode {
            // The command is recorded before the replies are checked, so one sent after the script
            // ran out still shows up in `commands`.
            commands.push_back(command != nullptr ? command : "<null>");
            output_sizes.push_back(size1);
            // An exhausted script answers 99 and leaves both buffers and the mode untouched.
            if (replies_.empty()) return 99;
            scripted_reply r = replies_.front();
            replies_.pop_front();
            Put(r.output, output, size1);
            Put(r.request, request, size2);
            *mode = r.mode;
            return r.result;
        });
    }
    ~ScriptedEngine() { SetExchangePort(std::move(previous_)); }
    ScriptedEngine(const ScriptedEngine&) = delete;
    ScriptedEngine& operator=(const ScriptedEngine&) = delete;
    // True once every reply was used. Surplus commands do not change it, so compare `commands` to
    // catch those.
    bool done() const { return replies_.empty(); }

    std::vector<std::string> commands;
    std::vector<std::uint16_t> output_sizes;

  private:
    static void Put(const std::string& text, char* buffer, std::uint16_t size) {
        if (buffer == nullptr || size == 0) return;
        // Cuts the text to leave room for the NUL: "HELLO" into a buffer of 4 copies min(5, 3) = 3
        // characters and gives "HEL".
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
        text.copy(buffer, n);
        buffer[n] = '\0';
    }
    std::deque<scripted_reply> replies_;
    exchange_port previous_;
};

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zolt32d_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Saved before the change into work_, so that TearDown can leave the folder before
        // deleting it.
        previous_ = fs::current_path();
        work_ = folder_ / "work";
        fs::create_directories(work_);
        fs::create_directories(folder_ / "run");
        // Replaces the mode with owner-only access, which the XDG rules demand of a runtime
        // folder.
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        fs::current_path(work_);
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    }
    // Takes things down in dependency order: the engine is stopped while its handle still exists,
    // then the handle is disconnected, the session cleaned up, and last the driver and the forms
    // go.
    void TearDown() override {
        if (session_ != nullptr) {
            if (session_->Connected) DoMuteCmd(session_, "STOP;");
            session_->Connected = 0;
            if (session_->Handle != nullptr) SrvDisconn(&session_->Handle);
            DoCleanUp(&session_);
        }
        driver_.reset();
        ui::App().Reset();
        fs::current_path(previous_);
        std::error_code ignored;
        // The error_code form does not throw, so a leftover that cannot be deleted does not fail
        // the test.
        fs::remove_all(folder_, ignored);
    }

    ui::UiDriver& driver() { return *driver_; }

    // Writes the start-up settings of `app` below the XDG_CONFIG_HOME that SetUp chose. Call it
    // before DoStartUp; StartEngine does so itself, with AutoStart 1 and Timeout 0.
    void WriteLogin(const std::string& app, int auto_start, int timeout = 0,
                    const std::string& program = QUORIN_SQUOR32) {
        const std::string file = (folder_ / "config" / "Veltran" / (app + ".INI")).string();
        fs::create_directories(folder_ / "config" / "Veltran");
        platform::WritePrivateProfileString("Login", "AutoStart",
                                            std::to_string(auto_start).c_str(), file.c_str());
        platform::WritePrivateProfileString("Login", "Timeout", std::to_string(timeout).c_str(),
                                            file.c_str());
        platform::WritePrivateProfileString("WindowsLogin", "ProgramName", program.c_str(),
                                            file.c_str());
        platform::WritePrivateProfileString("WindowsLogin", "WorkDir", work_.c_str(), file.c_str());
    }
    std::string Login(const std::string& app, const char* section, const char* key) {
        const std::string file = (folder_ / "config" / "Veltran" / (app + ".INI")).string();
        char value[300] = {};
        platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value,
                                          file.c_str());
        return value;
    }

    // A session of a local engine without sharing and without the logo: BQUORIN.
    void StartEngine(const std::string& app = "BQUORIN") {
        WriteLogin(app, 1);
        // A failed ASSERT returns from this helper only and the calling test goes on, so a test
        // should check session_ before using it.
        ASSERT_EQ(DoStartUp(1, app.c_str(), &session_), 0);
        ASSERT_NE(session_, nullptr);
    }

    std::string Scratch(const std::string& name) {
        return ReadAll(folder_ / "run" / "veltran-tmp" / name);
    }
    bool ScratchExists(const std::string& name) {
        return fs::exists(folder_ / "run" / "veltran-tmp" / name);
    }

    fs::path folder_;
    fs::path work_;
    fs::path previous_;
    // Null until a session is started. TearDown ends whatever it finds here, so a test that ends
    // the session itself must leave this null.
    ConnectType* session_ = nullptr;

  private:
    std::unique_ptr<ui::UiDriver> driver_;
};

}  // namespace quorin::dialogs::testing
