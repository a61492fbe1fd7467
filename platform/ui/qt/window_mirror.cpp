/*
 * Keeps Qt windows and widgets in step with the model's forms and controls, and turns Qt's events
 * back into calls on the model. Downward, SyncAll runs Sync on loaded, visible forms that have a
 * window; Sync settles size and menus, then makes, keeps or remakes the controls' widgets and has
 * Mirror copy the fields. Upward, eventFilter looks the object up in targets_ and passes the event
 * to Dispatch, Move or DropFiles; changes made by handlers return through the SyncAll that
 * follows. Form windows and MDI frames dropped meanwhile wait in graveyard_ until dispatching_ is
 * zero again.
 */
#include "platform/ui/qt/window_mirror.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableView>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/spread.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui::qt {
namespace {

// Timers have nothing to show, and menus become actions of the menu bar in SyncMenus, so Sync
// makes no widget for either.
bool HasWidget(ControlKind kind) {
    return kind != ControlKind::Timer && kind != ControlKind::Menu;
}

}  // namespace

WindowMirror::WindowMirror(std::function<void()> tick) {
    // A QApplication made elsewhere is used as it is. The one made here keeps references to argc
    // and argv for its whole life, which is why they are static.
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "quorin";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    TheClipboard().SetSystem(&clipboard_);
    clock_.start();
    // Timers run on Qt's clock whenever a Qt loop runs (a modal form, the program's loop).
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start();
}

// The order matters: the clipboard lets go of clipboard_ before that member dies, and targets_ is
// emptied so that events raised while widgets are destroyed find no target in eventFilter. Unframe
// then takes each window out of its MDI frame, because a window still inside would be deleted by
// the frame as well as by its own pointer.
WindowMirror::~WindowMirror() {
    TheClipboard().SetSystem(nullptr);
    timer_.stop();
    targets_.clear();
    for (auto& [form, w] : windows_)
        Unframe(*w);
    windows_.clear();
    graveyard_.clear();
}

WindowMirror::window_type* WindowMirror::Find(const Form& form) {
    auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Gives null when the form has no window or the control has no widget yet. The pointer goes into
// the window's list of controls, which Sync replaces, so it must not be kept across a Sync.
const WindowMirror::bound_type* WindowMirror::FindBound(const Control& control) const {
    auto it = windows_.find(&control.form());
    if (it == windows_.end()) return nullptr;
    for (const bound_type& b : it->second->controls)
        if (b.control == &control) return &b;
    return nullptr;
}

// Returns the form's window, making it on the first call. The border style, the presence of a
// DropFiles handler and the position are read here once; Sync later sets the size, title, colours
// and enabled state but leaves these alone.
WindowMirror::window_type& WindowMirror::Ensure(Form& form) {
    if (window_type* found = Find(form)) return *found;
    auto made = std::make_unique<window_type>();
    made->form = &form;
    made->window = std::make_unique<QWidget>();
    // A form without a border is a tip: a frameless window that takes no focus.
    if (form.border_style == 0)
        made->window->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint |
                                     Qt::WindowDoesNotAcceptFocus);
    made->window->installEventFilter(this);
    made->window->setMouseTracking(true);
    made->window->setFocusPolicy(Qt::StrongFocus);
    if (form.events.DropFiles) made->window->setAcceptDrops(true);
    made->window->move(Pixels(form.left), Pixels(form.top));
    // A target without a control stands for the form itself.
    targets_[made->window.get()] = {&form, nullptr};
    // The reference stays good after the move below, since moving the pointer into the map does
    // not move the window record it owns.
    window_type& result = *made;
    windows_[&form] = std::move(made);
    return result;
}

// Takes the window out of its MDI frame and leaves it hidden and without a parent, owned by its
// record alone. Without a frame it does nothing, so calling it twice does no harm.
void WindowMirror::Unframe(window_type& w) {
    if (w.frame == nullptr) return;
    targets_.erase(w.frame);
    w.frame->removeEventFilter(this);
    if (QMdiArea* area = w.frame->mdiArea()) area->removeSubWindow(w.frame);
    w.frame->hide();
    // The frame must give up the window before it is destroyed, or it would delete the window as
    // its child.
    w.frame->setWidget(nullptr);
    w.window->setParent(nullptr);
    w.window->hide();
    // The frame may be the very object whose close event is being handled, so it goes to the
    // graveyard instead of being deleted here.
    graveyard_.emplace_back(w.frame);
    w.frame = nullptr;
}

// Puts an MDI child's window into its parent's area. It returns without effect until the parent
// has a window and that window has its area, which the parent's first Sync makes; so the parent
// has to be synced before its children are framed.
void WindowMirror::Frame(window_type& w) {
    Form& form = *w.form;
    if (!form.mdi_child || w.frame != nullptr) return;
    Form* parent = form.app().mdi_parent();
    window_type* pw = parent != nullptr ? Find(*parent) : nullptr;
    if (pw == nullptr || pw->mdi_area == nullptr) return;
    w.frame = pw->mdi_area->addSubWindow(w.window.get());
    // Qt marks a frame made by addSubWindow to delete itself on close; here the frame's life
    // belongs to Unframe and the graveyard.
    w.frame->setAttribute(Qt::WA_DeleteOnClose, false);
    // Its close box asks QueryUnload; the frame's own close never runs.
    w.frame->installEventFilter(this);
    targets_[w.frame] = {&form, nullptr};
    w.frame->move(Pixels(form.left), Pixels(form.top));
}

void WindowMirror::Teardown(const Form& form) {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    window_type& w = *it->second;
    Unframe(w);
    // The area goes with this form's window, so children framed in it are taken out first and keep
    // their own windows.
    if (w.mdi_area != nullptr)
        for (auto& [other, child] : windows_)
            if (child->frame != nullptr && child->frame->mdiArea() == w.mdi_area) Unframe(*child);
    // A modal form's loop is told to end, so that whoever waits in it can go on.
    if (w.modal_loop != nullptr) w.modal_loop->quit();
    // Removes the entries of the window and of its controls' widgets together, since they all
    // carry the form. Events that still arrive for those objects then pass through eventFilter
    // untouched.
    std::erase_if(targets_, [&](const auto& t) { return t.second.form == &form; });
    w.window->hide();
    graveyard_.push_back(std::move(w.window));
    windows_.erase(it);
    FreeGraveyard();
}

void WindowMirror::FreeGraveyard() {
    // With handlers nested two deep, dispatching_ is 2; the inner RunHandlers brings it to 1 and
    // frees nothing, and the outer one brings it to 0 and clears the graveyard.
    if (dispatching_ == 0) graveyard_.clear();
}

void WindowMirror::Register(QObject* object, Control& control) {
    object->installEventFilter(this);
    // The pointer's moves reach the control with no button held as well.
    if (auto* widget = qobject_cast<QWidget*>(object)) widget->setMouseTracking(true);
    targets_[object] = {&control.form(), &control};
}

void WindowMirror::Act(Form& form, const std::function<void()>& act) {
    // Signals that come late, or while the form is disabled, are dropped here without running the
    // act or syncing.
    if (!form.loaded() || !form.enabled()) return;
    RunHandlers(act);
}

// Runs model code and then brings the windows up to date. When a handler throws, the count is put
// right and the exception goes on, without a sync; the graveyard is then cleared by a later call.
void WindowMirror::RunHandlers(const std::function<void()>& handlers) {
    // The graveyard keeps widgets a handler dropped until no handler runs any more.
    ++dispatching_;
    try {
        handlers();
    } catch (...) {
        --dispatching_;
        throw;
    }
    --dispatching_;
    SyncAll();
    FreeGraveyard();
}

QWidget* WindowMirror::MakeWidget(Control& control, QWidget* parent) {
    QWidget* widget = KindOf(control).make(control, parent, *this);
    Register(widget, control);
    return widget;
}

// What every kind shares (place, state, font, tip, colours, visibility) around what its own
// entry sets.
void WindowMirror::Mirror(Control& control, QWidget& widget, int top_offset) {
    widget.setGeometry(Pixels(control.left), Pixels(control.top) + top_offset,
                       Pixels(control.width), Pixels(control.height));
    widget.setEnabled(control.enabled());
    // The font is set only when it differs, which spares the widget a font change and new layout
    // on each sync.
    if (QFont font = ToQFont(control.font); widget.font() != font) widget.setFont(font);
    widget.setToolTip(ToQt(control.tool_tip_text));
    // Setting values from the model would otherwise make the widget emit its change signals, as
    // though the user had acted. This silences the widget itself, not its child widgets.
    QSignalBlocker quiet(&widget);
    KindOf(control).mirror(control, widget, *this);
    MirrorColours(control.back_color, control.fore_color, widget);
    // A control on a tab strip's page shows only while its tab is chosen.
    widget.setVisible(control.EffectivelyVisible());
}

void WindowMirror::Sync(window_type& w) {
    Form& form = *w.form;
    QWidget* window = w.window.get();
    window->setWindowTitle(ToQt(form.caption));
    MirrorColours(form.back_color, SystemButtonText, *window);
    window->setEnabled(form.enabled());
    const QSize client(Pixels(form.width()), Pixels(form.height()));
    if (w.frame != nullptr) {
        // The frame's title and borders around the client size.
        w.frame->setWindowTitle(window->windowTitle());
        if (w.frame->layout() != nullptr) w.frame->layout()->activate();
        // The resize adds what the frame takes around its window. With a 300 by 200 window in a
        // 312 by 230 frame, the borders take 12 by 30, so a client of 400 by 300 gives a frame of
        // 412 by 330. A maximized or minimized frame keeps the size Qt gave it.
        if (!w.frame->isMaximized() && !w.frame->isMinimized() && window->size() != client)
            w.frame->resize(client + (w.frame->size() - window->size()));
    } else {
        window->resize(client);
    }
    std::vector<Control*> current = form.Controls();
    // The height the menu bar takes, or 0 without a visible one. Controls standing directly on the
    // window are moved down by it.
    int top_offset = SyncMenus(w, current);
    // Docked controls of an MDI parent take the edges below the menus, top and bottom ones
    // first; the MDI area fills the rest.
    std::vector<std::pair<Control*, QRect>> docked;
    // What is still free. Take a client of 800 by 600 with a 20 pixel menu bar: the area starts at
    // y 20, 580 high. A top control (align 1) 40 high gets y 20 and leaves y 60, 540 high; a
    // bottom one (align 2) 20 high gets y 580 and leaves 520; a left one (align 3) 100 wide gets
    // 100 by 520 and leaves 700 across.
    QRect area(0, top_offset, client.width(), std::max(0, client.height() - top_offset));
    if (form.is_mdi_parent) {
        for (int pass = 0; pass < 2; ++pass)
            for (Control* c : current) {
                const bool edge =
                    pass == 0 ? (c->align == 1 || c->align == 2) : (c->align == 3 || c->align == 4);
                // Hidden controls take no edge, and controls inside a container are placed by that
                // container's coordinates.
                if (!edge || c->container() != nullptr || !c->visible) continue;
                // Capped at the free space, so the area's size does not go below zero.
                const int h = std::min(Pixels(c->height), area.height());
                const int wd = std::min(Pixels(c->width), area.width());
                QRect r;
                if (c->align == 1) r = QRect(area.left(), area.top(), area.width(), h);
                if (c->align == 2)
                    r = QRect(area.left(), area.top() + area.height() - h, area.width(), h);
                if (c->align == 3) r = QRect(area.left(), area.top(), wd, area.height());
                if (c->align == 4)
                    r = QRect(area.left() + area.width() - wd, area.top(), wd, area.height());
                if (c->align == 1) area.setTop(area.top() + h);
                if (c->align == 2) area.setHeight(area.height() - h);
                if (c->align == 3) area.setLeft(area.left() + wd);
                if (c->align == 4) area.setWidth(area.width() - wd);
                docked.emplace_back(c, r);
            }
    }
    if (form.is_mdi_parent) {
        if (w.mdi_area == nullptr) {
            w.mdi_area = new QMdiArea(window);
            w.mdi_area->setObjectName("mdiArea");
        }
        w.mdi_area->setGeometry(area);
        // The area goes beneath its siblings, so it does not cover the docked controls.
        w.mdi_area->lower();
        w.mdi_area->show();
    }
    std::vector<bound_type> kept;
    for (bound_type& b : w.controls) {
        // The address alone does not prove it is the same control, since a new one may be
        // allocated where a removed one was; kind, name and index are compared too. These are read
        // from the current control, because b.control may already be gone.
        bool alive = std::any_of(current.begin(), current.end(), [&](Control* c) {
            return c == b.control && c->kind() == b.kind && c->name() == b.name &&
                   c->index() == b.index;
        });
        if (alive) {
            kept.push_back(b);
        } else {
            // Parts registered for the control carry the same pointer, so their entries go with
            // the widget's own.
            std::erase_if(targets_, [&b](const auto& t) { return t.second.control == b.control; });
            b.widget->hide();
            // Sync can run from within an event of this very widget, so its deletion is left to
            // the event loop.
            b.widget->deleteLater();
        }
    }
    w.controls = std::move(kept);
    for (Control* c : current) {
        if (!HasWidget(c->kind())) continue;
        QWidget* parent = window;
        // The container's widget is looked for among those already bound. If the container comes
        // later in the list, the window serves as parent for now and the next Sync moves the
        // widget.
        if (Control* container = c->container())
            for (const bound_type& b : w.controls)
                if (b.control == container) parent = b.widget;
        auto it = std::find_if(w.controls.begin(), w.controls.end(),
                               [&](const bound_type& b) { return b.control == c; });
        QWidget* widget = nullptr;
        if (it == w.controls.end()) {
            widget = MakeWidget(*c, parent);
            w.controls.push_back({c, c->kind(), c->name(), c->index(), widget});
        } else if (WidgetFits(*c, *it->widget)) {
            widget = it->widget;
            // Qt hides a widget when it gets a new parent; Mirror below sets its visibility again.
            if (widget->parentWidget() != parent) widget->setParent(parent);
        } else {
            // A property that decides the widget changed: the widget is made again.
            std::erase_if(targets_, [c](const auto& t) { return t.second.control == c; });
            it->widget->hide();
            it->widget->deleteLater();
            widget = it->widget = MakeWidget(*c, parent);
        }
        // A control inside a container is placed relative to it, and the container has already
        // been moved down.
        Mirror(*c, *widget, parent == window ? top_offset : 0);
        // Replaces the place Mirror has just set; these rectangles already include the menu bar's
        // height.
        for (const auto& [control, rect] : docked)
            if (control == c) widget->setGeometry(rect);
    }
    // The focus is given after the walk: a widget that takes it may raise events that sync
    // this window again and replace its list of controls.
    QWidget* focus = nullptr;
    if (Control* active = form.active_control())
        for (const bound_type& b : w.controls)
            if (b.control == active && b.widget->isVisible() && !b.widget->hasFocus())
                focus = b.widget;
    if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
}

int WindowMirror::SyncMenus(window_type& w, const std::vector<Control*>& current) {
    std::vector<Menu*> menus;
    std::string shape;
    for (Control* c : current)
        if (auto* m = dynamic_cast<Menu*>(c)) {
            menus.push_back(m);
            // The shape holds what calls for new actions: which menus there are, in what order,
            // under which parent, and whether each is a separator. A caption changed from Open to
            // Close leaves it the same and is set in place below; one changed to - alters it and
            // the bar is made again.
            shape += std::to_string(reinterpret_cast<std::uintptr_t>(m)) + ":" +
                     UpperAscii(m->parent) + ":" + (m->caption == "-" ? "-" : "") + ";";
        }
    // While a popup is open the bar stays, since deleting it would delete the open menu too.
    // menu_shape then keeps its old value, so a later Sync still sees the difference.
    if (shape != w.menu_shape && QApplication::activePopupWidget() == nullptr) {
        w.menu_shape = shape;
        w.menu_actions.clear();
        w.drop_downs.clear();
        // The actions and drop-downs belong to the bar and die with it, so the maps that point to
        // them are emptied first.
        delete w.bar;
        w.bar = nullptr;
        if (!menus.empty()) {
            w.bar = new QMenuBar(w.window.get());
            AddMenus(w, *w.form, w.bar, std::string(), menus);
        }
    }
    if (w.bar == nullptr) return 0;
    bool any = false;
    for (auto& [control, action] : w.menu_actions) {
        const auto& m = static_cast<const Menu&>(*control);
        if (!action->isSeparator()) action->setText(MenuText(m));
        action->setEnabled(m.enabled());
        action->setVisible(m.visible);
        // An unchecked item is not checkable, so Qt does not tick it by itself when chosen; the
        // tick comes from the model.
        action->setCheckable(m.checked);
        action->setChecked(m.checked);
        // The bar shows only if at least one top-level menu is visible; otherwise it takes no
        // height.
        any = any || (m.visible && m.parent.empty());
    }
    w.bar->setVisible(any);
    if (!any) return 0;
    int height = w.bar->sizeHint().height();
    w.bar->setGeometry(0, 0, w.window->width(), height);
    return height;
}

// Builds one level of the menu tree from the flat list and calls itself for the next. A menu
// belongs to the level whose name its parent field holds, upper and lower case being equal: with a
// menu named mnuFile, an item whose parent is MNUFILE lands in its drop-down. The top level is the
// empty parent.
void WindowMirror::AddMenus(window_type& w, Form& form, QWidget* into, const std::string& parent,
                            const std::vector<Menu*>& menus) {
    for (Menu* m : menus) {
        if (UpperAscii(m->parent) != UpperAscii(parent)) continue;
        bool drops = std::any_of(menus.begin(), menus.end(), [m](const Menu* other) {
            return UpperAscii(other->parent) == UpperAscii(m->name());
        });
        QAction* action = nullptr;
        // A menu that another names as its parent becomes a drop-down; one without children
        // becomes a plain action or a separator.
        if (drops) {
            auto* drop = new QMenu(ToQt(m->caption), into);
            action = drop->menuAction();
            w.drop_downs[m] = drop;
            if (parent.empty()) {
                // Opening a menu of the bar with the mouse raises its Click; from the
                // keyboard the model has raised it already.
                QObject::connect(drop, &QMenu::aboutToShow, this, [this, &form, m] {
                    if (!opening_from_model_ && Alive(form, m))
                        Act(form, [m] { m->Raise("Click", m->events.Click); });
                });
            }
            AddMenus(w, form, drop, m->name(), menus);
        } else {
            action = new QAction(ToQt(m->caption), into);
            action->setSeparator(m->caption == "-");
            QObject::connect(action, &QAction::triggered, this, [this, &form, m] {
                // The control is checked against the form's current list, as the action may
                // outlast its menu until the bar is made again.
                if (Alive(form, m)) Act(form, [m] { m->UserChoose(); });
            });
        }
        into->addAction(action);
        w.menu_actions[m] = action;
    }
}

bool WindowMirror::Alive(const Form& form, const Control* control) {
    if (!form.loaded()) return false;
    std::vector<Control*> current = form.Controls();
    // Compares addresses without reading through the pointer, so it may be asked about a control
    // that is already gone.
    return std::find(current.begin(), current.end(), control) != current.end();
}

void WindowMirror::OpenMenu(Form& form, Menu& menu) {
    window_type* w = Find(form);
    if (w == nullptr || !w->window->isVisible()) return;
    // Brings the actions in line with the model first, so that a menu just added or changed can be
    // found.
    Sync(*w);
    auto it = w->menu_actions.find(&menu);
    if (w->bar == nullptr || it == w->menu_actions.end()) return;
    // Making the action active opens its drop-down at once and so emits aboutToShow inside this
    // call; the flag keeps that from raising Click a second time.
    opening_from_model_ = true;
    w->bar->setActiveAction(it->second);
    opening_from_model_ = false;
}

void WindowMirror::SyncAll() {
    // Only forms the run time still holds are looked at.
    for (Form* form : App().Forms())
        if (window_type* w = Find(*form); w != nullptr && form->loaded() && form->visible())
            Sync(*w);
}

// Returning true keeps the event from Qt's widget, false lets it go on. Objects without an entry
// and event types not listed below pass through unchanged.
bool WindowMirror::eventFilter(QObject* object, QEvent* event) {
    auto it = targets_.find(object);
    if (it == targets_.end()) return false;
    // An MDI frame's own buttons and borders are Qt's; only its close is the form's.
    if (qobject_cast<QMdiSubWindow*>(object) != nullptr && event->type() != QEvent::Close)
        return false;
    if (event->type() == QEvent::MouseMove) {
        Move(it->second, static_cast<QMouseEvent&>(*event));
        // Qt's widget goes on with the move too: a text box selects while the button is held.
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return DropFiles(*it->second.form, static_cast<QDropEvent&>(*event));
        default:
            return false;
    }
    // A copy, because a handler may unload the form and erase the entry while Dispatch is still
    // using it.
    target_type target = it->second;
    // A combo box's list drops down as Qt draws it; the press is also the model's.
    // Text boxes place the cursor and select with the mouse as Qt does; the selection
    // made goes to the model before the release is reported.
    auto* line = qobject_cast<QLineEdit*>(object);
    // A plain-text editor gets its mouse events on its viewport, so the editor is the object's
    // parent.
    auto* lines =
        object->parent() != nullptr ? qobject_cast<QPlainTextEdit*>(object->parent()) : nullptr;
    if ((line != nullptr || lines != nullptr) && target.control != nullptr &&
        (event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick))
        TakeSelection(static_cast<TextBox&>(*target.control), line, lines);
    // Only mouse buttons go on to Qt for these widgets. Keys do not: the model handles them and
    // the text comes back to the widget through the sync.
    bool qt_too =
        (qobject_cast<QComboBox*>(object) != nullptr ||
         qobject_cast<QScrollBar*>(object) != nullptr || line != nullptr || lines != nullptr) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick);
    RunHandlers([&] { Dispatch(object, target, event); });
    return !qt_too;
}

// Answers the drag as well as the drop. Accepting the enter and move events is what lets Qt
// deliver the drop later; the handler runs for the drop alone. Returning false leaves the event to
// Qt, as when nothing dragged is a local file.
bool WindowMirror::DropFiles(Form& form, QDropEvent& event) {
    if (!form.events.DropFiles || !form.enabled() || !event.mimeData()->hasUrls()) return false;
    std::vector<std::string> paths;
    for (const QUrl& url : event.mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(FromQt(url.toLocalFile()));
    if (paths.empty()) return false;
    event.acceptProposedAction();
    if (event.type() == QEvent::Drop) {
        // A copy, so that the function being run survives if the handler replaces it or unloads
        // the form.
        auto handler = form.events.DropFiles;
        handler(paths);
        SyncAll();
        FreeGraveyard();
    }
    return true;
}

void WindowMirror::TakeSelection(TextBox& box, QLineEdit* line, QPlainTextEdit* lines) {
    QString text;
    int start = 0, end = 0;
    if (line != nullptr) {
        text = line->text();
        start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        end = line->hasSelectedText() ? line->selectionEnd() : start;
    } else {
        text = lines->toPlainText();
        QTextCursor cursor = lines->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    }
    // Turns a position in Qt's text into one in the model's, where a line break is two characters
    // and the text has the encoding FromQt gives. For ab, a line break and cd, Qt's position 4
    // lies after c and becomes 5.
    auto model_offset = [&text](int position) {
        QString before = text.left(position);
        before.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return static_cast<int>(FromQt(before).size());
    };
    // Offsets hold only if both sides have the same text; if the widget's differs from the
    // model's, the selection is left as it was.
    if (FromQt(line != nullptr ? text
                               : QString(text).replace(QStringLiteral("\n"),
                                                       QStringLiteral("\r\n"))) != box.text())
        return;
    box.SetSelStart(model_offset(start));
    box.SetSelLength(model_offset(end) - model_offset(start));
}

void WindowMirror::Dispatch(QObject* object, const target_type& target, QEvent* event) {
    Form& form = *target.form;
    Control* control = target.control;
    // The lookup comes first: Teardown erases the entries of a form it removes, so the form is not
    // asked once its object has no entry.
    auto still_there = [&] { return targets_.count(object) != 0 && form.loaded(); };
    switch (event->type()) {
        case QEvent::Close:
            // Qt must not close the window itself; if the unload goes through, it is Teardown that
            // takes the window away.
            event->ignore();
            // The close box asks QueryUnload like any unload the user starts.
            if (control == nullptr) form.app().Unload(form, UnloadFromControlMenu);
            return;
        case QEvent::ShortcutOverride:
            // Every key reaches the form; Qt's own shortcuts stay out of it.
            event->accept();
            return;
        case QEvent::KeyPress:
            // Keys go to the form whichever widget received them; SendKey takes them from there.
            if (form.enabled()) Key(form, static_cast<QKeyEvent&>(*event));
            return;
        case QEvent::KeyRelease:
            return;
        default:
            break;
    }
    if (control == nullptr || !form.enabled() || !control->EffectivelyEnabled() ||
        !control->EffectivelyVisible())
        return;
    auto& mouse = static_cast<QMouseEvent&>(*event);
    int button = ButtonOf(mouse.button());
    int shift = ShiftOf(mouse.modifiers());
    QPoint at = mouse.position().toPoint();
    int x = at.x() * TwipsPerPixel, y = at.y() * TwipsPerPixel;
    const WidgetKind& kind = KindOf(*control);
    if (event->type() == QEvent::MouseButtonPress) {
        control->UserMouseDown(button, shift, x, y);
        kind.press(*control, *object, at, button, still_there);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        kind.double_click(*control, *object, at);
        // Qt sends press, release, double click, release. The control thus gets MouseDown, MouseUp
        // and a click, then its double click, then a MouseUp; this mark keeps the last release
        // from counting as another click.
        swallow_release_ = object;
    } else {
        control->UserMouseUp(button, shift, x, y);
        bool inside = qobject_cast<QWidget*>(object)->rect().contains(at);
        if (swallow_release_ == object) {
            swallow_release_ = nullptr;
        } else if (button == LeftButton && inside && still_there() &&
                   control->EffectivelyEnabled()) {
            KindOf(*control).click(*control, *object, at, shift, still_there);
        }
    }
}

void WindowMirror::Move(const target_type& target, const QMouseEvent& mouse) {
    // A move the widget under the pointer leaves alone travels on to its parents as the same
    // move (same time, same place): only the innermost control under the pointer has it.
    const QPointF global = mouse.globalPosition();
    if (mouse.timestamp() == last_move_time_ && global == last_move_at_) return;
    last_move_time_ = mouse.timestamp();
    last_move_at_ = global;
    Form& form = *target.form;
    window_type* w = Find(form);
    if (w == nullptr || !form.loaded() || !form.visible() || !form.enabled()) return;
    // A disabled control takes no pointer input: the control or form it stands on has the move,
    // as the window system does it.
    Control* control = target.control;
    // Climbs to the nearest enabled container; null at the end means the form itself takes the
    // move.
    while (control != nullptr && !control->EffectivelyEnabled())
        control = control->container();
    QPoint at = mouse.position().toPoint();
    if (control != target.control) {
        const bound_type* bound = control != nullptr ? FindBound(*control) : nullptr;
        const QWidget* under = bound != nullptr ? bound->widget : w->window.get();
        // The position was relative to the widget that got the event, so it is worked out anew for
        // the one that now has the move.
        at = under->mapFromGlobal(global).toPoint();
    }
    // With a bar 22 pixels high, a move at y 30 becomes 8, while one at y 10 becomes -12 and is
    // dropped as lying on the bar.
    if (control == nullptr) {
        // The form's own twips start below its menu bar, which is no part of its client area.
        if (w->bar != nullptr && !w->bar->isHidden()) at.ry() -= w->bar->height();
        if (at.y() < 0) return;
    }
    // Without a handler it stops here, as RunHandlers would sync all the windows for each small
    // move of the pointer.
    if (!(control != nullptr ? control->events.MouseMove : form.events.MouseMove)) return;
    const int buttons = ButtonsOf(mouse.buttons());
    const int shift = ShiftOf(mouse.modifiers());
    const int x = at.x() * TwipsPerPixel, y = at.y() * TwipsPerPixel;
    RunHandlers([&] {
        if (control != nullptr)
            control->UserMouseMove(buttons, shift, x, y);
        else
            form.UserMouseMove(buttons, shift, x, y);
    });
}

void WindowMirror::Key(Form& form, const QKeyEvent& key) {
    int shift = ShiftOf(key.modifiers());
    int qt_key = key.key();
    // Qt reports Shift+Tab as a key of its own; the model knows it as Tab with Shift.
    if (qt_key == Qt::Key_Backtab) {
        form.SendKey(KeyTab, shift | ShiftKey, 0);
        return;
    }
    for (const key_map_type& k : KeyMap) {
        if (k.qt_key != qt_key) continue;
        // With Ctrl or Alt held, a mapped key keeps its code but carries no character.
        form.SendKey(k.code, shift, (shift & (CtrlKey | AltKey)) != 0 ? 0 : k.ascii);
        return;
    }
    if ((shift & (CtrlKey | AltKey)) != 0) {
        // Letters and digits with Ctrl or Alt: shortcuts and access keys, no character.
        if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
            (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9))
            form.SendKey(qt_key, shift, 0);
        return;
    }
    QString text = key.text();
    // Keys that give no text, such as Shift pressed alone, and control characters stop here.
    if (text.isEmpty() || !text.at(0).isPrint()) return;
    QByteArray utf8 = text.toUtf8();
    // One key event can carry several characters, each sent as its own stroke. Shift is left out
    // of the state given to StrokesOfText and added back to each stroke sent.
    for (const KeyStroke& stroke :
         StrokesOfText(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                       shift & ~ShiftKey)) {
        // A handler of an earlier stroke may have closed or hidden the form; the remaining
        // characters are then dropped.
        if (!form.loaded() || !form.visible()) break;
        form.SendKey(stroke.code, stroke.shift | (shift & ShiftKey), stroke.ascii);
    }
}

// The widget of the active control, or the window when no control is active or the active one has
// no widget. Null means the form has no window.
QWidget* WindowMirror::KeyTarget(Form& form) {
    window_type* w = Find(form);
    if (w == nullptr) return nullptr;
    if (Control* active = form.active_control())
        for (const bound_type& b : w->controls)
            if (b.control == active) return b.widget;
    return w->window.get();
}

}  // namespace quorin::ui::qt
