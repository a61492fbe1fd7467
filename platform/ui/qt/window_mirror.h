// The windows of the shown forms: every shown form is a top-level window (or an MDI child's
// frame in its parent's area) and its controls are widgets that mirror the model's fields. The
// model stays the truth: what the user does in a window is reported into the forms layer
// (Control::UserClick, Form::SendKey …), which raises the events, and the widgets are then set
// again from the model. Qt's own signals while the mirror sets a widget are ignored.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/qt/qt_clipboard.h"
#include "platform/ui/qt/widget_kinds.h"

class QAction;
class QApplication;
class QDropEvent;
class QEventLoop;
class QKeyEvent;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QPlainTextEdit;
class QWidget;

namespace quorin::ui {
class Form;
class Menu;
}  // namespace quorin::ui

namespace quorin::ui::qt {

class WindowMirror : public QObject, public WidgetHost {
  public:
    struct bound_type {
        Control* control = nullptr;
        ControlKind kind{};
        std::string name;
        int index = -1;
        QWidget* widget = nullptr;  // owned by its parent widget
    };
    struct window_type {
        Form* form = nullptr;
        std::unique_ptr<QWidget> window;
        std::vector<bound_type> controls;
        QEventLoop* modal_loop = nullptr;
        // The menu bar (none when the form has no menu) with each menu's action and, for a
        // menu that drops items, its drop-down; `menu_shape` tells when to build it again.
        QMenuBar* bar = nullptr;
        std::map<const Control*, QAction*> menu_actions;
        std::map<const Control*, QMenu*> drop_downs;
        std::string menu_shape;
        // An MDI parent's area for its children; an MDI child's frame in its parent's area
        // (null: it is a window of its own).
        QMdiArea* mdi_area = nullptr;
        QMdiSubWindow* frame = nullptr;
    };

    // Makes the process's Qt application when there is none; `tick` runs every 10 ms while a
    // Qt loop runs (a modal form, the program's loop).
    explicit WindowMirror(std::function<void()> tick);
    ~WindowMirror() override;
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    window_type* Find(const Form& form);
    const bound_type* FindBound(const Control& control) const;
    // The form's window, made (hidden) when it has none.
    window_type& Ensure(Form& form);
    // An MDI child goes into the area of the application's MDI parent once that is shown; its
    // frame takes the form's client size and, at first, its place.
    void Frame(window_type& w);
    // The window goes; it is freed once no event of it is being handled.
    void Teardown(const Form& form);
    void FreeGraveyard();
    // Sets the window and its widgets from the model; widgets of controls that are gone go.
    void Sync(window_type& w);
    // Every shown form the run time still holds.
    void SyncAll();
    // A menu of the form's bar drops down, as the model opened it from the keyboard.
    void OpenMenu(Form& form, Menu& menu);
    // Where the window system sends keys: the widget of the focused control, else the window.
    QWidget* KeyTarget(Form& form);
    // Milliseconds since the mirror was made.
    std::int64_t Elapsed() const { return clock_.elapsed(); }

    void Register(QObject* object, Control& control) override;
    void Act(Form& form, const std::function<void()>& act) override;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    // Runs the model's handlers, then brings every window in line with what they changed.
    void RunHandlers(const std::function<void()>& handlers);

    struct target_type {
        Form* form = nullptr;
        Control* control = nullptr;  // null: the form's window
    };

    // An MDI child's window leaves its parent's area; the frame is freed with the graveyard.
    void Unframe(window_type& w);
    QWidget* MakeWidget(Control& control, QWidget* parent);
    void Mirror(Control& control, QWidget& widget, int top_offset);
    // Builds the menu bar when the form's menus are not those it shows (never while a menu is
    // open), then sets each item from its menu; the height the bar takes from the client area.
    int SyncMenus(window_type& w, const std::vector<Control*>& current);
    void AddMenus(window_type& w, Form& form, QWidget* into, const std::string& parent,
                  const std::vector<Menu*>& menus);
    // Whether the control is still one of the loaded form's.
    static bool Alive(const Form& form, const Control* control);
    // The selection the user made in a text box's widget, into the model (positions count
    // the model's characters: a line end is two there, one in Qt).
    static void TakeSelection(TextBox& box, QLineEdit* line, QPlainTextEdit* lines);
    // What the user did, reported into the model; the window is set again afterwards.
    void Dispatch(QObject* object, const target_type& target, QEvent* event);
    void Key(Form& form, const QKeyEvent& key);
    // The pointer moved over a form or a control: its MouseMove, in twips from its top left.
    void Move(const target_type& target, const QMouseEvent& mouse);
    // Files dragged from the desktop onto a form that takes them: accepted while dragged, handed
    // to the form's DropFiles when dropped. False for anything else.
    bool DropFiles(Form& form, QDropEvent& event);

    std::unique_ptr<QApplication> app_;
    QtClipboard clipboard_;
    std::map<const Form*, std::unique_ptr<window_type>> windows_;
    std::map<QObject*, target_type> targets_;
    std::vector<std::unique_ptr<QWidget>> graveyard_;
    QObject* swallow_release_ = nullptr;
    // The last move handed to a control or form, to know it again when it travels on.
    quint64 last_move_time_ = 0;
    QPointF last_move_at_;
    bool opening_from_model_ = false;
    int dispatching_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace quorin::ui::qt
