// What the tests of real windows share: their main, on the test's own X server, and xdotool
// started as the user's hands there (an argument vector, no shell), waited for while the Qt
// backend goes on serving the windows it acts on.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui::testing {

// Starts xdotool with the words given, its output dropped; 0 when it cannot start.
inline pid_t StartXdotool(std::vector<std::string> words) {
    words.insert(words.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : 0;
}

// Waits for it while the windows are served; true when it ran to a good end. One that takes
// more than 10 s is stopped and counts as failed.
inline bool ReapXdotool(pid_t pid, QtBackend& backend) {
    if (pid <= 0) return false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        backend.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool RunXdotool(std::vector<std::string> words, QtBackend& backend) {
    return ReapXdotool(StartXdotool(std::move(words)), backend);
}

// Runs another X client (xclip reading the clipboard, say) with its output in `out_path`,
// serving the windows meanwhile, so that it gets what it asks of them; true when it ran to a
// good end within 10 s.
inline bool RunServingWindows(std::vector<std::string> words, const std::string& out_path,
                              QtBackend& backend) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 && ReapXdotool(pid, backend);
}

// Steps run in order from a timer, so they go on inside the modal loops of the windows under
// test; each answers true when it is done and the next one starts at the following tick.
class StepScript {
  public:
    explicit StepScript(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_]()) ++next_;
        });
        timer_.start();
    }
    bool finished() const { return next_ == steps_.size(); }

  private:
    QTimer timer_;
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
};

// The form of that name once it is shown in a real window; null before.
inline Form* ShownForm(QtBackend& backend, const char* name) {
    Form* form = App().FindForm(name);
    if (form == nullptr || !form->visible() || backend.WindowId(*form) == 0) return nullptr;
    return form;
}

// The message box on screen, if any.
inline QMessageBox* ShownMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// Lets queued events run, then waits until the windows are drawn.
inline void PumpAndSettle(QtBackend& backend) {
    for (int i = 0; i < 20; ++i)
        backend.Pump();
    backend.Settle();
}

// The main of a test program on real windows: the X server xvfb-run started for the test,
// never the caller's display. `backend` points at the Qt backend while the tests run; the
// pictures folder is made first.
inline int RunRealWindowTests(int argc, char** argv, const std::string& pictures,
                              QtBackend*& backend) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::filesystem::create_directories(pictures);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QtBackend qt;
        backend = &qt;
        result = RUN_ALL_TESTS();
        App().SetBackend(nullptr);
        App().Reset();
        backend = nullptr;
    }
    return result;
}

}  // namespace quorin::ui::testing
