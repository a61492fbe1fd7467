// A notification-area icon for a program without windows (the engine's web link): the icon and
// the process's Qt application live on a thread of their own, so the program's thread never
// runs Qt's loop. Pictures are drawn here, one for each picture number the caller names.
// Qt's headers stay inside this unit.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/qt/tray_plugin.h"

namespace quorin::ui {

// What the icon shows, as Qt holds it.
struct TrayShown {
    bool tray_available = false;  // a tray host runs on the display
    bool visible = false;
    int picture = 0;
    std::string tooltip;
};

class TrayIcon {
  public:
    // Starts the icon's thread, which makes the process's Qt application; returns once the
    // icon exists. One a process, in a process with no Qt application of its own.
    TrayIcon();
    // Ends the thread; the icon leaves the tray.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Replaces picture and tooltip and shows the icon; returns at once, the icon's thread
    // applies it.
    void Show(int picture, const std::string& tooltip);

    // What the icon shows once every earlier Show is applied.
    TrayShown Shown();
    // A picture of the whole screen as PNG, for tests; false when it cannot be written.
    bool GrabScreen(const std::string& path);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorin::ui
