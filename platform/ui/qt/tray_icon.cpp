// The notification-area icon on its own Qt thread.
#include "platform/ui/qt/tray_icon.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quorin::ui {

namespace {

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Colour of each picture number; an unknown number is grey, like the idle icon.
QColor PictureColor(int picture) {
    switch (picture) {
        case 206:
            return QColor(40, 160, 60);  // connected and idle
        case 207:
            return QColor(40, 90, 210);  // sending
        case 208:
            return QColor(230, 140, 20);  // receiving
        case 210:
            return QColor(220, 200, 30);  // resolving
        case 211:
            return QColor(160, 60, 190);  // contacting
        default:
            return QColor(130, 130, 130);  // running, not connected
    }
}

QIcon DrawPicture(int picture) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter paint(&pixmap);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.setPen(QPen(Qt::black, 2));
    paint.setBrush(PictureColor(picture));
    paint.drawEllipse(2, 2, 28, 28);
    paint.setPen(Qt::white);
    QFont font = paint.font();
    font.setBold(true);
    font.setPixelSize(18);
    paint.setFont(font);
    paint.drawText(pixmap.rect(), Qt::AlignCenter, "Q");
    paint.end();
    return QIcon(pixmap);
}

}  // namespace

struct TrayIcon::Impl {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    QApplication* app = nullptr;  // lives on the thread, set while it runs
    QSystemTrayIcon* icon = nullptr;
    int picture = 0;  // the icon's thread's
    bool ready = false;

    void Run() {
        // A display that cannot be reached leaves Qt on its offscreen platform, where no tray
        // exists, instead of ending the program.
        char name[] = "quorin";
        char platform_option[] = "-platform";
        char platforms_x[] = "xcb;offscreen";
        char platforms_wayland[] = "wayland;offscreen";
        char* platforms = EnvSet("DISPLAY") ? platforms_x : platforms_wayland;
        char* argv[] = {name, platform_option, platforms, nullptr};
        int argc = EnvSet("QT_QPA_PLATFORM") ? 1 : 3;
        QApplication qt(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QSystemTrayIcon tray;
        {
            std::lock_guard<std::mutex> hold(lock);
            app = &qt;
            icon = &tray;
            ready = true;
        }
        changed.notify_all();
        QApplication::exec();
        std::lock_guard<std::mutex> hold(lock);
        app = nullptr;
        icon = nullptr;
    }

    // Runs the routine on the icon's thread, waiting for it when asked.
    template <typename Routine>
    void OnIconThread(Routine routine, bool wait) {
        QMetaObject::invokeMethod(app, std::move(routine),
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    }
};

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    std::unique_lock<std::mutex> hold(impl_->lock);
    impl_->changed.wait(hold, [this] { return impl_->ready; });
}

TrayIcon::~TrayIcon() {
    impl_->OnIconThread(
        [impl = impl_.get()] {
            impl->icon->hide();
            QApplication::quit();
        },
        false);
    impl_->thread.join();
}

void TrayIcon::Show(int picture, const std::string& tooltip) {
    impl_->OnIconThread(
        [impl = impl_.get(), picture, tip = QString::fromStdString(tooltip)] {
            if (impl->picture != picture) {
                impl->icon->setIcon(DrawPicture(picture));
                impl->picture = picture;
            }
            impl->icon->setToolTip(tip);
            impl->icon->show();
        },
        false);
}

TrayShown TrayIcon::Shown() {
    TrayShown shown;
    impl_->OnIconThread(
        [impl = impl_.get(), &shown] {
            shown.tray_available = QSystemTrayIcon::isSystemTrayAvailable();
            shown.visible = impl->icon->isVisible();
            shown.picture = impl->picture;
            shown.tooltip = impl->icon->toolTip().toStdString();
        },
        true);
    return shown;
}

bool TrayIcon::GrabScreen(const std::string& path) {
    bool written = false;
    impl_->OnIconThread(
        [&path, &written] {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen != nullptr)
                written = screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
        },
        true);
    return written;
}

namespace {

// What a program that loads the library holds: the icon behind the port.
class IconPort final : public TrayPort {
  public:
    void Show(int picture, const std::string& tooltip) override { icon_.Show(picture, tooltip); }

  private:
    TrayIcon icon_;
};

}  // namespace

}  // namespace quorin::ui

extern "C" quorin::ui::TrayPort* quorin_ui_tray_create() {
    // No exception may cross into the loading program: it stays headless instead.
    try {
        return std::make_unique<quorin::ui::IconPort>().release();
    } catch (...) {
        return nullptr;
    }
}
