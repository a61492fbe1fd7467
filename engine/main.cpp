// squor32: the engine program. A console session ends with status 2 when a command failed,
// so that a script piped into it can be checked by whatever ran it; 1 stays the status of an
// engine that could not start or had to stop at once. With a display, the web link's tray
// states show as a notification-area icon; without one the web link stays headless.
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "kernel/command_state.h"
#include "kernel/startup.h"
#include "platform/ui/qt/tray_icon.h"
#include "portlib/web_status.h"
#include "server/server.h"

namespace {

constexpr int ExitCommandFailed = 2;

// The icon and its Qt thread are made by the first shown state, so an engine that never
// opens a web link session never starts Qt.
class web_tray_icon final : public WebTrayView {
  public:
    ~web_tray_icon() override = default;
    void show(const WebTrayLook& look) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (!icon_) icon_ = std::make_unique<quorin::ui::TrayIcon>();
        icon_->Show(look.icon, look.tooltip);
    }
    void pause(std::int32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

  private:
    std::mutex lock_;
    std::unique_ptr<quorin::ui::TrayIcon> icon_;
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
    const web_tray_install tray;
    const int status = quorin::EngineMain(argc, argv);
    if (status == 0 && quorin::ClientConsole.mode == quorin::ServerConsole &&
        quorin::CommandLoop.failures != 0)
        return ExitCommandFailed;
    return status;
}
