// The tray icon as a program loads it at run time: the icon lives in a shared library of its
// own (libui_qt_tray.so) that links Qt, so a program that only may show it links no Qt and
// pays for loading Qt only when a display is there. The program looks up one factory by name
// and holds what it returns through TrayPort. No Qt header here.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

namespace quorin::ui {

// Whether the process has a display to show windows on (an X or Wayland server, or a platform
// chosen for Qt); without one a program stays headless.
inline bool DisplayPresent() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// The icon as the loading program sees it; ending the object ends the icon and its Qt thread.
class TrayPort {
  public:
    virtual ~TrayPort() = default;
    // Replaces picture and tooltip and shows the icon; returns at once.
    virtual void Show(int picture, const std::string& tooltip) = 0;
};

// The library's file name (it stands beside the program) and its factory.
inline constexpr const char* TrayLibraryName = "libui_qt_tray.so";
inline constexpr const char* TrayFactoryName = "quorin_ui_tray_create";

}  // namespace quorin::ui

// Makes the icon (and the process's Qt application); null when it cannot. The caller owns the
// result and ends it through its virtual destructor, which runs inside the library.
extern "C" quorin::ui::TrayPort* quorin_ui_tray_create();
using QuorinTrayFactory = quorin::ui::TrayPort* (*)();
