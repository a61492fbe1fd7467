// The Qt Widgets backend: dialogs in qt_dialogs.cpp, the windows and their widgets in
// window_mirror.cpp and widget_kinds.cpp; here what the forms layer asks of a backend and the
// input that tests and tools send as the window system would.
#include "platform/ui/qt/qt_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <filesystem>

#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/window_mirror.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

using qt::FromQt;
using qt::key_map_type;
using qt::KeyMap;
using qt::ModifiersOf;
using qt::ToQFont;
using qt::ToQt;

// Finds the HTML page that stands beside a help file under the same name: "manual.hlp" leads to
// "manual.html" or, failing that, "manual.htm". The capital spellings are tried too, as file names
// may be case-sensitive. Empty when there is no such page.
std::string HtmlHelpPage(const std::string& help_file) {
    if (help_file.empty()) return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(help_file, error);
    if (error) return {};
    for (const char* extension : {".html", ".htm", ".HTML", ".HTM"}) {
        std::filesystem::path page = file;
        page.replace_extension(extension);
        if (page != file && std::filesystem::is_regular_file(page, error)) return page.string();
    }
    return {};
}

// The desktop's browser shows the page, started without a shell; the path is absolute, so it is
// never taken for an option.
void OpenHtmlHelpAt(const std::string& help_file, const std::string& anchor) {
    const std::string page = HtmlHelpPage(help_file);
    if (page.empty()) return;
    if (anchor.empty()) {
        QProcess::startDetached("xdg-open", {QFile::decodeName(page.c_str())});
        return;
    }
    // An anchor needs a URL, since a plain path has no place for a fragment.
    QUrl url = QUrl::fromLocalFile(QFile::decodeName(page.c_str()));
    url.setFragment(QString::fromStdString(anchor));
    QProcess::startDetached("xdg-open", {url.toString()});
}

namespace {

// Fits OpenHtmlHelpAt to the help service's signature; the number is not used, so the page opens
// at its top.
void OpenHtmlHelp(const std::string& file, int) {
    OpenHtmlHelpAt(file, "");
}

}  // namespace

QtBackend::QtBackend()
    : mirror_(std::make_unique<qt::WindowMirror>([this] {
          // Every turn of a Qt loop serves the program's other event sources, then the timers.
          RunIdleWork();
          // A backend that is not the installed one must not run the program's timers.
          if (&App().backend() == this) App().RunTimers();
      })) {
    // F1 opens the HTML page of the help file unless the program has its own help.
    HelpService previous = SetHelpService(nullptr);
    // The service can be read only by replacing it: it is taken out, looked at, and put back, or
    // OpenHtmlHelp takes its place. The flag remembers which, for the destructor.
    own_help_ = !previous;
    SetHelpService(previous ? std::move(previous) : OpenHtmlHelp);
}

// A help service that was there before this backend stays installed.
QtBackend::~QtBackend() {
    if (own_help_) SetHelpService(nullptr);
}

// Brings the form's window in line with the form's state: unloaded tears it down, hidden keeps it
// for the next showing, visible creates it if needed and updates it. It can be called repeatedly,
// as each step first checks what is already so.
void QtBackend::FormChanged(Form& form) {
    if (!form.loaded()) {
        mirror_->Teardown(form);
        return;
    }
    if (!form.visible()) {
        if (qt::WindowMirror::window_type* w = mirror_->Find(form)) {
            if (w->frame != nullptr) w->frame->hide();
            w->window->hide();
            // Hiding a modal form is what ends it: this lets the loop in RunModal return to its
            // caller.
            if (w->modal_loop != nullptr) w->modal_loop->quit();
        }
        return;
    }
    // The content is synchronised before the window is shown, so the user does not see it half
    // filled.
    qt::WindowMirror::window_type& w = mirror_->Ensure(form);
    mirror_->Frame(w);
    mirror_->Sync(w);
    // A window with a frame is shown, maximised and minimised through the frame; the modality and
    // activation further down are for windows without one.
    if (w.frame != nullptr) {
        if (!w.frame->isVisible()) {
            w.window->show();
            w.frame->show();
        }
        // The state is applied only where it differs from the frame's, so an ordinary change of
        // the form does not show the frame anew.
        const int state = form.window_state();
        if (state == WindowMaximized && !w.frame->isMaximized()) w.frame->showMaximized();
        if (state == WindowMinimized && !w.frame->isMinimized()) w.frame->showMinimized();
        if (state == WindowNormal && (w.frame->isMaximized() || w.frame->isMinimized()))
            w.frame->showNormal();
        return;
    }
    if (!w.window->isVisible()) {
        // Qt applies a change of modality only when a window is next shown, so it is set before
        // show().
        w.window->setWindowModality(form.modal() ? Qt::ApplicationModal : Qt::NonModal);
        w.window->show();
        // A form shown is the active one; without a window manager nobody else gives it the
        // keyboard.
        w.window->activateWindow();
    }
}

void QtBackend::OpenMenu(Form& form, Menu& menu) {
    mirror_->OpenMenu(form, menu);
}

// Blocks until the loop is quit, as FormChanged does when the form is hidden; events and timers go
// on being served meanwhile.
void QtBackend::RunModal(Form& form) {
    qt::WindowMirror::window_type* w = mirror_->Find(form);
    // Without a visible window there would be nothing for the user to close, and the loop might
    // never end.
    if (w == nullptr || !form.loaded() || !form.visible()) return;
    QEventLoop loop;
    // The loop lives on this stack frame, so the window's pointer to it must not outlast this
    // call.
    w->modal_loop = &loop;
    loop.exec();
    // Looked up again because the form may have been unloaded while the loop ran, taking the
    // window's record with it.
    if (qt::WindowMirror::window_type* again = mirror_->Find(form); again != nullptr)
        again->modal_loop = nullptr;
}

void QtBackend::Beep() {
    QApplication::beep();
}

// One turn of work for code that has no Qt loop running: events, other sources, deletions, then
// the widgets brought up to date with their controls.
void QtBackend::Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunIdleWork();
    // processEvents does not carry out deleteLater requests, so they are sent explicitly;
    // otherwise widgets given up would pile up while only Pump is called.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mirror_->SyncAll();
    mirror_->FreeGraveyard();
}

std::int64_t QtBackend::Now() {
    return mirror_->Elapsed();
}

// Qt measures in pixels while the forms layer counts in twips, hence the factor.
int QtBackend::TextWidth(const Font& font, std::string_view text) {
    QFontMetrics metrics(ToQFont(font));
    return metrics.horizontalAdvance(ToQt(text)) * TwipsPerPixel;
}

int QtBackend::TextHeight(const Font& font) {
    QFontMetrics metrics(ToQFont(font));
    return metrics.height() * TwipsPerPixel;
}

// Item -1 stands for the middle of the control.
void QtBackend::SendClick(Control& control) {
    SendItemClick(control, -1);
}

// Types the text as single key presses and releases, so each character passes through the same key
// handling as the user's typing.
void QtBackend::SendText(Form& form, const std::string& utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The target is asked for at each character, because a key may move the focus or close the
        // form; in the latter case the rest of the text is dropped.
        QWidget* target = mirror_->KeyTarget(form);
        if (target == nullptr) return;
        QString one(text[i]);
        // A character beyond U+FFFF takes two UTF-16 units; they are sent together in one event,
        // since neither half means anything alone.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) one += text[++i];
        bool upper = one.size() == 1 && one[0].isUpper();
        // ASCII letters and digits get their Qt key, which is the capital's code: "a" is sent as
        // 65 without a modifier, "A" as 65 with Shift. Anything else, such as "é", goes with an
        // unknown key and only its text.
        int key = one.size() == 1 && one[0].isLetterOrNumber() && one[0].unicode() < 128
                      ? static_cast<int>(one.toUpper()[0].unicode())
                      : static_cast<int>(Qt::Key_unknown);
        Qt::KeyboardModifiers modifiers = upper ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, one);
        QCoreApplication::sendEvent(target, &press);
        // The press may have moved the focus or closed the form, so the release goes to the widget
        // that has the keyboard now.
        if ((target = mirror_->KeyTarget(form)) == nullptr) return;
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, one);
        QCoreApplication::sendEvent(target, &release);
    }
}

// Translates a key code of the forms layer to Qt's, first through KeyMap, then directly for
// letters and digits, and sends it to an open popup or else to the form's focused widget.
void QtBackend::SendKey(Form& form, int key_code, int shift) {
    int qt_key = Qt::Key_unknown;
    QString text;
    for (const key_map_type& k : KeyMap) {
        if (k.code != key_code) continue;
        qt_key = k.qt_key;
        if (k.ascii != 0) text = QString(QChar(k.ascii));
        break;
    }
    // Qt reports Shift+Tab as a key of its own, and widgets look for that one to move the focus
    // backwards.
    if (qt_key == Qt::Key_Tab && (shift & ShiftKey) != 0) qt_key = Qt::Key_Backtab;
    if (qt_key == Qt::Key_unknown &&
        ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))) {
        // For A to Z and 0 to 9 the key code and Qt's key are the same number. With Ctrl or Alt
        // held no text is sent, so the key acts as a shortcut and types nothing.
        qt_key = key_code;
        if ((shift & (CtrlKey | AltKey)) == 0) text = QString(QChar(key_code)).toLower();
    }
    // An open popup, such as a menu, takes the keyboard from the form. No release follows, since
    // the press may have closed the popup and `popup` would then dangle.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        QKeyEvent press(QEvent::KeyPress, qt_key, ModifiersOf(shift), text);
        QCoreApplication::sendEvent(popup, &press);
        return;
    }
    QWidget* target = mirror_->KeyTarget(form);
    // A key without a Qt counterpart is dropped here.
    if (target == nullptr || qt_key == Qt::Key_unknown) return;
    QKeyEvent press(QEvent::KeyPress, qt_key, ModifiersOf(shift), text);
    QCoreApplication::sendEvent(target, &press);
    if ((target = mirror_->KeyTarget(form)) == nullptr) return;
    QKeyEvent release(QEvent::KeyRelease, qt_key, ModifiersOf(shift), text);
    QCoreApplication::sendEvent(target, &release);
}

// Goes through Qt's close event, as the window's own close button does, so the handling of that
// event still decides what happens.
void QtBackend::SendClose(Form& form) {
    if (qt::WindowMirror::window_type* w = mirror_->Find(form)) w->window->close();
}

bool QtBackend::WidgetShown(const Control& control) const {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    return bound != nullptr && bound->widget->isVisible();
}

// Reads what the widget really shows, not what the control holds, so a test can tell whether the
// two agree. Lists and trees give their current item; without one, or without a widget, the text
// is empty.
std::string QtBackend::WidgetText(const Control& control) const {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    if (bound == nullptr) return {};
    QWidget* widget = bound->widget;
    QString text;
    // The first kind that fits decides. The multi-line edit's line ends are turned from Qt's "\n"
    // into "\r\n".
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget))
        text = lines->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    else if (auto* list = qobject_cast<QListWidget*>(widget))
        text = list->currentItem() != nullptr ? list->currentItem()->text() : QString();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        text = combo->currentText();
    else if (auto* tree = qobject_cast<QTreeWidget*>(widget))
        text = tree->currentItem() != nullptr ? tree->currentItem()->text(0) : QString();
    else if (auto* bar = widget->findChild<QTabBar*>("tabs"))
        text = bar->tabText(bar->currentIndex());
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        text = group->title();
    return text.toUtf8().toStdString();
}

// A check box gives 0, 1 or 2 (partly checked), another button 0 or 1, a scroll bar its value, a
// tab strip its current index; -1 means no widget or a kind without such a state.
int QtBackend::WidgetState(const Control& control) const {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    if (bound == nullptr) return -1;
    // Asked before QAbstractButton, which a check box also is: isChecked() alone could not tell
    // the third state.
    if (auto* check = qobject_cast<QCheckBox*>(bound->widget)) {
        switch (check->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(bound->widget))
        return button->isChecked() ? 1 : 0;
    if (auto* bar = qobject_cast<QScrollBar*>(bound->widget)) return bar->value();
    if (auto* bar = bound->widget->findChild<QTabBar*>("tabs")) return bar->currentIndex();
    return -1;
}

namespace {

// The widget that takes a control's clicks and the point in it: a list's item is in its
// viewport.
QWidget* ClickPoint(QWidget* widget, int item, QPoint& at) {
    if (item < 0) {
        at = widget->rect().center();
        return widget;
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // A null result tells the callers that there is no such item, and they then send nothing.
        if (item >= list->count()) return nullptr;
        // Scrolling comes first, because the item's rectangle is relative to the viewport and
        // changes with the scroll position.
        list->scrollToItem(list->item(item));
        at = list->visualItemRect(list->item(item)).center();
        return list->viewport();
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        // Nodes count in the order they are drawn, children after their parent.
        QTreeWidgetItemIterator it(tree);
        // With root A, its child B and a second root C, item 2 is C.
        for (int i = 0; i < item && *it != nullptr; ++i)
            ++it;
        if (*it == nullptr) return nullptr;
        tree->scrollToItem(*it);
        at = tree->visualItemRect(*it).center();
        return tree->viewport();
    }
    if (auto* bar = widget->findChild<QTabBar*>("tabs")) {
        if (item >= bar->count()) return nullptr;
        at = bar->tabRect(item).center();
        return bar;
    }
    // A control with two arrow buttons takes item 0 as its up arrow and any higher item as the
    // down arrow.
    if (auto* arrow = widget->findChild<QToolButton*>(item == 0 ? "up" : "down")) {
        at = arrow->rect().center();
        return arrow;
    }
    at = widget->rect().center();
    return widget;
}

void SendMouse(QWidget* widget, QPoint at, QEvent::Type type) {
    QPointF global = widget->mapToGlobal(QPointF(at));
    // Qt's `buttons` are those still held after the event, so a release of the only button reports
    // none.
    Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

namespace {

// The model index of a grid's cell: the spreadsheet grid's row and column 0 are headers.
QModelIndex CellIndex(const Control& control, const QTableView& view, int row, int col) {
    // The spreadsheet's cell (1, 1) is model index (0, 0). Its headers in row or column 0 come out
    // as -1, an invalid index, which SendCellClick ignores.
    if (dynamic_cast<const Spread*>(&control) != nullptr)
        return view.model()->index(row - 1, col - 1);
    return view.model()->index(row, col);
}

}  // namespace

// Clicks a cell with the left or right button, first scrolling it into view; the rectangle is
// valid only after that. The events go to the viewport, where a table view receives its mouse
// input.
void QtBackend::SendCellClick(Control& control, int row, int col, int button) {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    auto* view = bound != nullptr ? qobject_cast<QTableView*>(bound->widget) : nullptr;
    if (view == nullptr) return;
    QModelIndex cell = CellIndex(control, *view, row, col);
    if (!cell.isValid()) return;
    view->scrollTo(cell);
    QPoint at = view->visualRect(cell).center();
    Qt::MouseButton qt_button = button == RightButton ? Qt::RightButton : Qt::LeftButton;
    QPointF global = view->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, qt_button, qt_button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    // The press may have run code that removed the control, and `view` may be used again only if
    // it is still bound.
    bound = mirror_->FindBound(control);
    if (bound == nullptr) return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, qt_button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

std::string QtBackend::WidgetCell(const Control& control, int row, int col) const {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    auto* view = bound != nullptr ? qobject_cast<QTableView*>(bound->widget) : nullptr;
    if (view == nullptr) return {};
    QModelIndex cell = CellIndex(control, *view, row, col);
    // A cell with a check state is reported as "1" or "0" in place of its text. An index outside
    // the table gives an empty string.
    QVariant check = cell.data(Qt::CheckStateRole);
    if (check.isValid()) return check.toInt() == Qt::Checked ? "1" : "0";
    return cell.data(Qt::DisplayRole).toString().toUtf8().toStdString();
}

// -1 tells a control without a table from a table with no rows.
int QtBackend::WidgetRows(const Control& control) const {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    auto* view = bound != nullptr ? qobject_cast<QTableView*>(bound->widget) : nullptr;
    return view == nullptr ? -1 : view->model()->rowCount();
}

void QtBackend::SendItemClick(Control& control, int item, bool double_click) {
    // The order in which Qt delivers a double click: a whole single click first, then the second
    // press as MouseButtonDblClick and its release. A single click uses the first two steps.
    const QEvent::Type steps[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (int i = 0; i < (double_click ? 4 : 2); ++i) {
        // Each step may have taken the control away.
        const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
        if (bound == nullptr) return;
        QPoint at;
        // The point is worked out again at each step, as the step before may have scrolled or
        // moved the item.
        QWidget* widget = ClickPoint(bound->widget, item, at);
        if (widget == nullptr) return;
        SendMouse(widget, at, steps[i]);
    }
}

// Gives the point that SendItemClick would hit, in screen pixels, for tools that move the real
// pointer. `x` and `y` are left alone when the result is false.
bool QtBackend::ScreenPoint(const Control& control, int& x, int& y, int item) const {
    const qt::WindowMirror::bound_type* bound = mirror_->FindBound(control);
    if (bound == nullptr || !bound->widget->isVisible()) return false;
    QPoint local;
    QWidget* widget = ClickPoint(bound->widget, item, local);
    if (widget == nullptr) return false;
    QPoint at = widget->mapToGlobal(local);
    x = at.x();
    y = at.y();
    return true;
}

unsigned long long QtBackend::WindowId(const Form& form) const {
    qt::WindowMirror::window_type* w = mirror_->Find(form);
    // Tested before winId(), which would make Qt create a native window if there were none yet.
    if (w == nullptr || !w->window->isVisible()) return 0;
    return static_cast<unsigned long long>(w->window->winId());
}

void QtBackend::Settle() {
    // First lets Qt and the window system exchange what is outstanding, so that Pump then finds
    // the resulting events in the queue.
    QGuiApplication::sync();
    Pump();
}

bool QtBackend::Screenshot(Form& form, const std::string& png_path) {
    qt::WindowMirror::window_type* w = mirror_->Find(form);
    if (w == nullptr || !w->window->isVisible()) return false;
    // Takes over changes of the controls not yet mirrored, so the picture shows their present
    // state. grab() has the widgets paint themselves, so other windows lying on top do not appear
    // in it.
    mirror_->Sync(*w);
    return w->window->grab().save(QString::fromStdString(png_path), "PNG");
}

}  // namespace quorin::ui
