// The notification-area icon: when a program counts as having a display, and, on an X server
// with a tray host, that each state's picture and tooltip reach the icon and the host draws it.
#include "platform/ui/qt/tray_icon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::ui {
namespace {

// Sets or clears one variable for the life of the object.
class env_value {
  public:
    env_value(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~env_value() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    env_value(const env_value&) = delete;
    env_value& operator=(const env_value&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TrayDisplay, ADisplayIsAnyServerOrAChosenPlatform) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        bool present;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},    {"", "", "", false},  // set but empty: none
        {":0", nullptr, nullptr, true},        {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "offscreen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "-") + "/" +
                     (c.wayland ? c.wayland : "-") + "/" + (c.platform ? c.platform : "-"));
        auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        const env_value display("DISPLAY", value(c.display));
        const env_value wayland("WAYLAND_DISPLAY", value(c.wayland));
        const env_value platform("QT_QPA_PLATFORM", value(c.platform));
        EXPECT_EQ(DisplayPresent(), c.present);
    }
}

// Whether the picture holds a patch of the colour (the icon's fill), a few pixels of it.
bool HoldsColour(const QImage& image, QColor colour) {
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour && ++found >= 20) return true;
    return false;
}

TEST(TrayIcon, EachStateReachesTheIconAndTheHostDrawsIt) {
    TrayIcon icon;
    // The tray host may still be starting.
    for (int i = 0; i < 100 && !icon.Shown().tray_available; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(icon.Shown().tray_available);
    struct Case {
        int picture;
        const char* tooltip;
        QColor colour;
    };
    const Case cases[] = {
        {212, "QUORIN WEBLINK IS RUNNING", QColor(130, 130, 130)},
        {210, "QUORIN WEBLINK IS RESOLVING SERVER NAME...", QColor(220, 200, 30)},
        {211, "QUORIN WEBLINK IS CONTACTING SERVER...", QColor(160, 60, 190)},
        {207, "QUORIN WEBLINK IS SENDING DATA...", QColor(40, 90, 210)},
        {208, "QUORIN WEBLINK IS RECEIVING DATA...", QColor(230, 140, 20)},
        {206, "QUORIN WEBLINK IS CONNECTED AND IDLE...", QColor(40, 160, 60)},
    };
    const std::string folder = QUORIN_UI_QT_OUTPUT;
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        icon.Show(c.picture, c.tooltip);
        const TrayShown shown = icon.Shown();
        EXPECT_TRUE(shown.visible);
        EXPECT_EQ(shown.picture, c.picture);
        EXPECT_EQ(shown.tooltip, c.tooltip);
        // The host embeds and paints the icon a moment later.
        const std::string path = folder + "/tray_" + std::to_string(c.picture) + ".png";
        bool drawn = false;
        for (int i = 0; i < 50 && !drawn; ++i) {
            ASSERT_TRUE(icon.GrabScreen(path));
            drawn = HoldsColour(QImage(QString::fromStdString(path)), c.colour);
            if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(drawn) << "the screen shows no icon of this state: " << path;
    }
}

}  // namespace
}  // namespace quorin::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
