// squor32: the engine program. A console session ends with status 2 when a command failed,
// so that a script piped into it can be checked by whatever ran it; 1 stays the status of an
// engine that could not start or had to stop at once. With a display, the web link's tray
// states show as a notification-area icon; without one the web link stays headless.
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "kernel/command_state.h"
#include "kernel/startup.h"
#include "platform/inet/inet_port.h"
#include "platform/profile/profile_port.h"
#include "platform/ui/qt/tray_plugin.h"
#include "portlib/web_status.h"
#include "server/server.h"

namespace {

constexpr int ExitCommandFailed = 2;

// The icon and its Qt thread are made by the first shown state, from a library of their own
// that links Qt; so an engine that never opens a web link session, or has no display, never
// loads Qt. When the library cannot be loaded or the icon not made, the web link stays
// headless. The library stays loaded to the end of the process: Qt's process-wide state does
// not survive being unloaded.
class web_tray_icon final : public WebTrayView {
  public:
    web_tray_icon() = default;
    ~web_tray_icon() override = default;
    web_tray_icon(const web_tray_icon&) = delete;
    web_tray_icon& operator=(const web_tray_icon&) = delete;

    void show(const WebTrayLook& look) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (!tried_) {
            tried_ = true;  // one try: a failed start is not repeated for each state
            icon_ = make_icon();
        }
        if (icon_) icon_->Show(look.icon, look.tooltip);
    }
    // The pause lets a state be seen; with nothing shown there is nothing to wait for.
    void pause(std::int32_t ms) override {
        bool shown = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            shown = icon_ != nullptr;
        }
        if (shown) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

  private:
    // The library stands beside the program; it is named by its full path, since a run path
    // would be read from whichever library made the call (a sanitizer's, say), not from ours.
    static std::unique_ptr<quorin::ui::TrayPort> make_icon() {
        std::error_code failed;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", failed);
        if (failed) return nullptr;
        const std::string path = (program.parent_path() / quorin::ui::TrayLibraryName).string();
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        // POSIX lets a function's address pass through dlsym's void*.
        const auto factory =
            reinterpret_cast<QuorinTrayFactory>(dlsym(library, quorin::ui::TrayFactoryName));
        if (factory == nullptr) return nullptr;
        return std::unique_ptr<quorin::ui::TrayPort>(factory());
    }

    std::mutex lock_;
    bool tried_ = false;
    std::unique_ptr<quorin::ui::TrayPort> icon_;
};

// Installed for the life of main; ends the icon before the program's other state goes.
class web_tray_install {
  public:
    web_tray_install() {
        if (!quorin::ui::DisplayPresent()) return;
        view_ = std::make_unique<web_tray_icon>();
        webSetTrayView(view_.get());
    }
    ~web_tray_install() {
        if (view_) webSetTrayView(nullptr);
    }
    web_tray_install(const web_tray_install&) = delete;
    web_tray_install& operator=(const web_tray_install&) = delete;

  private:
    std::unique_ptr<web_tray_icon> view_;
};

}  // namespace

int main(int argc, char** argv) {
    // The runtime's web link and serial ports reach HTTP and the profiles through these.
    inet::InstallInetPort();
    quorin::platform::InstallProfilePort();
    const web_tray_install tray;
    const int status = quorin::EngineMain(argc, argv);
    if (status == 0 && quorin::ClientConsole.mode == quorin::ServerConsole &&
        quorin::CommandLoop.failures != 0)
        return ExitCommandFailed;
    return status;
}
