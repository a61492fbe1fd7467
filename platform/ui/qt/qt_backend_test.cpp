// The Qt backend against the headless one: the same user acts, made once through the driver
// and once as window-system input into real widgets, must raise the same events and leave the
// same model; the widgets must show what the model holds. Runs on Qt's offscreen platform.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "platform/dde/dde.h"
#include "platform/dde/window_pump.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form_description.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::ui {
namespace {

using Trace = std::vector<std::string>;

QtBackend* qt_backend = nullptr;
// Real windows on an X server (Xvfb), where xdotool can act as the user.
bool on_x_server = false;

// The argument vector of a program's words (they must outlive it).
std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

using testing::StartXdotool;

// Waits for it while the windows go on being served, then handles everything the server sent.
// False when it failed or took more than 10 s.
bool WaitXdotool(pid_t pid) {
    const bool done = testing::ReapXdotool(pid, *qt_backend);
    qt_backend->Settle();
    return done;
}

// Runs a program (no shell) with `input` on its standard input and returns its output, while
// the windows (and the clipboard) go on being served; nullopt when it failed or took 10 s.
std::optional<std::string> RunServed(std::vector<std::string> args, const std::string& input) {
    std::vector<char*> argv = Argv(args);
    auto folder = std::filesystem::path(QUORIN_UI_QT_OUTPUT);
    std::string in_path = (folder / "run_in").string(), out_path = (folder / "run_out").string();
    FILE* in = std::fopen(in_path.c_str(), "wb");
    if (in == nullptr) return std::nullopt;
    std::fwrite(input.data(), 1, input.size(), in);
    std::fclose(in);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0 || !WaitXdotool(pid)) return std::nullopt;
    std::ifstream out(out_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(out), {});
}

bool Xdotool(std::vector<std::string> args) {
    return WaitXdotool(StartXdotool(std::move(args)));
}

void CheckX(bool ok) {
    EXPECT_TRUE(ok) << "xdotool failed";
}

// xdotool's click (or double click) in the middle of a control or a list's item.
void XClick(const Control& control, int item, bool twice) {
    // Two acts' clicks are two clicks, not a double click: the second waits out the interval.
    static auto last = std::chrono::steady_clock::time_point();
    auto apart = std::chrono::milliseconds(QApplication::doubleClickInterval() + 100);
    while (std::chrono::steady_clock::now() - last < apart) {
        qt_backend->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int x = 0, y = 0;
    ASSERT_TRUE(qt_backend->ScreenPoint(control, x, y, item)) << control.Path();
    EXPECT_TRUE(Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                         twice ? "2" : "1", "--delay", "50", "1"}));
    last = std::chrono::steady_clock::now();
}

// Acts on the next modal dialog of type T as soon as it is shown, as the user would.
template <typename T>
void WhenShown(std::function<void(T&)> act) {
    auto tries = std::make_shared<int>(500);
    auto step = std::make_shared<std::function<void()>>();
    *step = [act, tries, step] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(*dialog);
            // A dialog the act left open is closed after a while: a test never hangs.
            QTimer::singleShot(3000, [open = QPointer<QDialog>(dialog)] {
                if (open != nullptr && open->isVisible()) open->done(0);
            });
            *step = nullptr;
        } else if (--*tries > 0) {
            QTimer::singleShot(10, *step);
        } else {
            *step = nullptr;
        }
    };
    QTimer::singleShot(0, *step);
}

// Answers the next message box with the key of one of its buttons, as soon as it is shown.
void AnswerNextBoxWithKey(char letter) {
    auto tries = std::make_shared<int>(500);
    auto timer = std::make_shared<std::function<void()>>();
    *timer = [letter, tries, timer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QKeyEvent press(QEvent::KeyPress, std::toupper(letter), Qt::NoModifier,
                            QString(QChar(letter)));
            QCoreApplication::sendEvent(box, &press);
            *timer = nullptr;
        } else if (--*tries > 0) {
            QTimer::singleShot(10, *timer);
        } else {
            *timer = nullptr;
        }
    };
    QTimer::singleShot(0, *timer);
}

// xdotool presses keys in the next modal dialog as soon as it is shown on the X server; a
// dialog still open 5 s later is closed, so that no test hangs.
struct x_answer_type {
    QTimer poll;
    pid_t pid = 0;
};
std::unique_ptr<x_answer_type> XKeysInNextDialog(std::vector<std::string> keys) {
    auto answer = std::make_unique<x_answer_type>();
    x_answer_type* a = answer.get();
    a->poll.setInterval(20);
    QObject::connect(&a->poll, &QTimer::timeout, [a, keys] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible() || dialog->windowHandle() == nullptr ||
            !dialog->windowHandle()->isExposed())
            return;
        a->poll.stop();
        std::vector<std::string> args = {"windowfocus", "--sync",  std::to_string(dialog->winId()),
                                         "key",         "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        a->pid = StartXdotool(args);
        QTimer::singleShot(5000, dialog, [dialog] {
            if (auto* d = qobject_cast<QDialog*>(dialog); d != nullptr && d->isVisible())
                d->done(0);
        });
    });
    a->poll.start();
    return answer;
}

// The X key name of a run-time key code.
std::string XKeyName(int code, int shift) {
    std::string name;
    switch (code) {
        case KeyReturn:
            name = "Return";
            break;
        case KeyEscape:
            name = "Escape";
            break;
        case KeyTab:
            name = "Tab";
            break;
        case KeyBack:
            name = "BackSpace";
            break;
        case KeyDelete:
            name = "Delete";
            break;
        case KeyLeft:
            name = "Left";
            break;
        case KeyDown:
            name = "Down";
            break;
        default:
            name = std::string(
                1, static_cast<char>(code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code));
            break;
    }
    if (shift & ShiftKey) name = "shift+" + name;
    if (shift & AltKey) name = "alt+" + name;
    if (shift & CtrlKey) name = "ctrl+" + name;
    return name;
}

// A dialog with every control kind the backend draws as its own widget.
void BuildDialog(Form& form) {
    form.caption = "Options";
    form.Resize(6000, 4200);
    auto& ok = form.Add<CommandButton>(ControlKind::CommandButton, "cmdOK");
    ok.caption = "OK";
    ok.left = 3000, ok.top = 120;
    auto& cancel = form.Add<CommandButton>(ControlKind::CommandButton, "cmdCancel");
    cancel.caption = "Cancel";
    cancel.left = 3000, cancel.top = 600;
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&cancel);
    auto& label = form.Add<Label>(ControlKind::Label, "lblName");
    label.caption = "Name:";
    label.left = 120, label.top = 120;
    auto& name = form.Add<TextBox>(ControlKind::TextBox, "txtName");
    name.left = 120, name.top = 420, name.width = 2400, name.height = 315;
    auto& bold = form.Add(ControlKind::CheckBox, "chkBold");
    bold.caption = "Bold";
    bold.left = 120, bold.top = 900;
    auto& frame = form.Add(ControlKind::Frame, "fraSize");
    frame.caption = "Size";
    frame.left = 120, frame.top = 1400, frame.width = 2400, frame.height = 1200;
    for (int i = 0; i < 2; ++i) {
        auto& option = form.Add(ControlKind::OptionButton, "optSize", i, &frame);
        option.caption = i == 0 ? "Small" : "Large";
        option.left = 120, option.top = 300 + i * 400;
    }
    auto& apart = form.Add(ControlKind::OptionButton, "optApart");
    apart.caption = "Apart";
    apart.left = 3000, apart.top = 1500;
    auto& fonts = form.Add<ListBox>(ControlKind::ListBox, "lstFont");
    fonts.left = 3000, fonts.top = 2000, fonts.width = 2400, fonts.height = 1200;
    for (const char* face : {"Arial", "Courier New", "Times New Roman"})
        fonts.AddItem(face);
    auto add_menu = [&form](const char* name, const char* caption, const char* parent) {
        auto& menu = form.Add<Menu>(ControlKind::Menu, name);
        menu.caption = caption;
        menu.parent = parent;
    };
    add_menu("mnuFile", "&File", "");
    add_menu("mnuOpen", "&Open...", "mnuFile");
    add_menu("mnuSep", "-", "mnuFile");
    add_menu("mnuExit", "E&xit", "mnuFile");
    add_menu("mnuHelp", "&Help", "");
    add_menu("mnuAbout", "&About", "mnuHelp");
}

// The trace being recorded, for handlers that add what they saw.
Trace* current_trace = nullptr;

void TraceInto(Trace& trace) {
    current_trace = &trace;
    App().SetEventTrace([&trace](const Form& form, const Control* control, std::string_view event) {
        std::string who =
            control == nullptr
                ? form.name()
                : control->name() +
                      (control->index() >= 0 ? "(" + std::to_string(control->index()) + ")" : "");
        trace.push_back(who + ":" + std::string(event));
    });
}

// One act of the user. Keys name the key for the driver ("{ENTER}") and give its code.
struct act_type {
    enum Kind { Click, Focus, Type, Key, Close, Item, DoubleItem, MenuPick, Answer } kind;
    std::string control;
    int index = -1;
    std::string text = {};
    int key = 0;
    int shift = 0;
};

act_type ClickOn(std::string control, int index = -1) {
    return {act_type::Click, std::move(control), index};
}
act_type FocusOn(std::string control) {
    return {act_type::Focus, std::move(control)};
}
act_type Typed(std::string text) {
    return {act_type::Type, "", -1, std::move(text)};
}
act_type Pressed(std::string name, int key, int shift = 0) {
    return {act_type::Key, "", -1, std::move(name), key, shift};
}
act_type Closed() {
    return {act_type::Close, ""};
}
act_type ItemOf(std::string control, int item, bool twice = false) {
    return {twice ? act_type::DoubleItem : act_type::Item, std::move(control), item};
}
// A menu item chosen by its letter while its menu is dropped down.
act_type MenuPicked(std::string menu, char letter) {
    return {act_type::MenuPick, std::move(menu), -1, std::string(1, letter)};
}
// The next message box is answered with a button's letter (headless: with its answer).
act_type BoxAnswered(int answer, char letter) {
    return {act_type::Answer, "", -1, std::string(1, letter), answer};
}

// A click on OK asks a question and notes the answer.
void AskOnOK(Form& form) {
    form.Get("cmdOK").events.Click = [] {
        int answer = platform::ShowMessageBox("Save the changes?", "Quorin box", 3);
        current_trace->push_back("answer:" + std::to_string(answer));
    };
}

// What one run leaves: the events and the form's fields.
struct outcome_type {
    Trace trace;
    std::string dump;
    bool loaded = false;
};

std::string DumpIfLoaded(const Form& form) {
    return form.loaded() ? DumpForm(form) : std::string();
}

outcome_type RunHeadless(const std::vector<act_type>& acts,
                         const std::function<void(Form&)>& prepare) {
    outcome_type out;
    UiDriver driver;
    driver.SetFailureSink([](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    TraceInto(out.trace);
    Form& form = App().NewForm("frmOptions");
    BuildDialog(form);
    if (prepare) prepare(form);
    form.Show();
    out.trace.clear();
    for (const act_type& act : acts) {
        switch (act.kind) {
            case act_type::Click:
                driver.Click(form.Get(act.control, act.index));
                break;
            case act_type::Focus:
                form.SetFocus(form.Get(act.control));
                break;
            case act_type::Type:
            case act_type::Key:
                driver.Keys(form, act.kind == act_type::Type
                                      ? act.text
                                      : (act.shift & ShiftKey ? "+" : "") + act.text);
                break;
            case act_type::Close:
                driver.Close(form);
                break;
            case act_type::Item:
            case act_type::DoubleItem: {
                Control& list = form.Get(act.control);
                driver.Choose(list, act.index);
                if (act.kind == act_type::DoubleItem) {
                    list.Raise("DblClick", list.events.DblClick);
                    list.UserMouseUp(LeftButton, 0, 0, 0);
                }
                break;
            }
            case act_type::MenuPick:
                driver.ChooseMenu(form, act.control);
                break;
            case act_type::Answer:
                driver.AnswerBox(act.key);
                break;
        }
    }
    out.loaded = form.loaded();
    out.dump = DumpIfLoaded(form);
    App().SetEventTrace(nullptr);
    return out;
}

// Acts as window-system events sent to the widgets, or (real) as xdotool's input through the
// X server into the windows.
outcome_type RunQt(const std::vector<act_type>& acts, const std::function<void(Form&)>& prepare,
                   bool real = false) {
    outcome_type out;
    App().Reset();
    App().SetBackend(qt_backend);
    TraceInto(out.trace);
    Form& form = App().NewForm("frmOptions");
    BuildDialog(form);
    if (prepare) prepare(form);
    form.Show();
    App().DoEvents();
    if (real) {
        EXPECT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(qt_backend->WindowId(form))}));
    }
    out.trace.clear();
    pid_t pending_answer = 0;
    for (const act_type& act : acts) {
        switch (act.kind) {
            case act_type::Click: {
                Control& control = form.Get(act.control, act.index);
                EXPECT_TRUE(qt_backend->WidgetShown(control)) << control.Path();
                if (real)
                    XClick(control, -1, false);
                else
                    qt_backend->SendClick(control);
                break;
            }
            case act_type::Focus:
                form.SetFocus(form.Get(act.control));
                break;
            case act_type::Type:
                if (real)
                    CheckX(Xdotool({"type", "--delay", "5", "--", act.text}));
                else
                    qt_backend->SendText(form, act.text);
                break;
            case act_type::Key:
                if (real)
                    CheckX(Xdotool({"key", XKeyName(act.key, act.shift)}));
                else
                    qt_backend->SendKey(form, act.key, act.shift);
                break;
            case act_type::Close:
                qt_backend->SendClose(form);
                break;
            case act_type::Item:
            case act_type::DoubleItem: {
                Control& list = form.Get(act.control);
                bool twice = act.kind == act_type::DoubleItem;
                if (real)
                    XClick(list, act.index, twice);
                else
                    qt_backend->SendItemClick(list, act.index, twice);
                break;
            }
            case act_type::MenuPick:
                if (real)
                    CheckX(Xdotool({"key", act.text}));
                else
                    qt_backend->SendKey(form, std::toupper(act.text[0]));
                break;
            case act_type::Answer:
                if (real)
                    pending_answer = StartXdotool({"search", "--sync", "--name", "^Quorin box$",
                                                   "windowfocus", "--sync", "%1", "key", act.text});
                else
                    AnswerNextBoxWithKey(act.text[0]);
                break;
        }
        App().DoEvents();
        if (real && act.kind != act_type::Answer && pending_answer != 0) {
            EXPECT_TRUE(WaitXdotool(pending_answer));
            pending_answer = 0;
        }
    }
    out.loaded = form.loaded();
    out.dump = DumpIfLoaded(form);
    if (form.loaded()) {
        // The widgets show the model.
        for (Control* c : form.Controls()) {
            if (auto* box = dynamic_cast<TextBox*>(c)) {
                EXPECT_EQ(qt_backend->WidgetText(*c), FromModelText(box->text())) << c->Path();
            } else if (auto* check = dynamic_cast<CheckBox*>(c)) {
                EXPECT_EQ(qt_backend->WidgetState(*c), check->value()) << c->Path();
            } else if (auto* option = dynamic_cast<OptionButton*>(c)) {
                EXPECT_EQ(qt_backend->WidgetState(*c), option->value() ? 1 : 0) << c->Path();
            }
        }
    }
    App().SetEventTrace(nullptr);
    App().UnloadAll();
    App().SetBackend(nullptr);
    App().Reset();
    return out;
}

TEST(QtBackendTest, UserActsRaiseTheSameEventsAsHeadless) {
    struct Case {
        const char* what;
        std::vector<act_type> acts;
        std::function<void(Form&)> prepare;
        // Also typed by xdotool: only keys the X server's keyboard has (xdotool would have to
        // remap a key for the others, faster than a client can follow).
        bool by_xdotool = true;
    };
    const std::vector<Case> cases = {
        {"command button clicked", {ClickOn("cmdOK")}, nullptr},
        {"check box clicked twice", {ClickOn("chkBold"), ClickOn("chkBold")}, nullptr},
        {"option buttons of one frame and of the form",
         {ClickOn("optSize", 1), ClickOn("optSize", 0), ClickOn("optApart")},
         nullptr},
        {"option button clicked again", {ClickOn("optSize", 1), ClickOn("optSize", 1)}, nullptr},
        {"label clicked", {ClickOn("lblName")}, nullptr},
        {"text typed, outside ASCII and outside the code page",
         {FocusOn("txtName"), Typed("aB \xc3\xa9\xe2\x82\xac\xd0\xb6")},
         nullptr,
         false},
        // The X server's own keyboard has a key for ± (outside ASCII, in the code page).
        {"text typed with a key outside ASCII",
         {FocusOn("txtName"), Typed("x \xc2\xb1 1")},
         nullptr},
        {"backspace and delete in a text box",
         {FocusOn("txtName"), Typed("abc"), Pressed("{BS}", KeyBack), Pressed("{LEFT}", KeyLeft),
          Pressed("{DEL}", KeyDelete)},
         nullptr},
        {"clicked into a text box then typed", {ClickOn("txtName"), Typed("x")}, nullptr},
        {"enter presses the default button",
         {FocusOn("txtName"), Pressed("{ENTER}", KeyReturn)},
         nullptr},
        {"esc presses the cancel button",
         {FocusOn("chkBold"), Pressed("{ESC}", KeyEscape)},
         nullptr},
        {"enter on a focused command button clicks it",
         {FocusOn("cmdCancel"), Pressed("{ENTER}", KeyReturn)},
         nullptr},
        {"space toggles a check box", {FocusOn("chkBold"), Typed(" ")}, nullptr},
        {"tab and shift-tab move the focus",
         {Pressed("{TAB}", KeyTab), Pressed("{TAB}", KeyTab), Pressed("{TAB}", KeyTab, ShiftKey)},
         nullptr},
        {"a key preview form sees keys first",
         {FocusOn("txtName"), Typed("q"), Pressed("{ENTER}", KeyReturn)},
         [](Form& form) { form.key_preview = true; }},
        {"a disabled frame's option buttons ignore the click",
         {Pressed("{TAB}", KeyTab)},
         [](Form& form) { form.Get("fraSize").SetEnabled(false); }},
        {"a list item chosen, another double-clicked",
         {ItemOf("lstFont", 1), ItemOf("lstFont", 2, true)},
         nullptr},
        {"a menu opened by its Alt key and an item chosen",
         {FocusOn("txtName"), Pressed("%f", 'F', AltKey), MenuPicked("mnuOpen", 'o')},
         nullptr},
        {"a message box answered", {BoxAnswered(7, 'n'), ClickOn("cmdOK")}, AskOnOK},
        {"the close box asks QueryUnload and unloads", {Closed()}, nullptr},
        {"a cancelled close keeps the form",
         {Closed(), ClickOn("cmdOK")},
         [](Form& form) {
             form.events.QueryUnload = [](bool& cancel, int mode) { cancel = mode == 0; };
         }},
        {"a click handler that unloads the form",
         {ClickOn("cmdCancel")},
         [](Form& form) {
             auto& cancel = form.Get("cmdCancel");
             cancel.events.Click = [&form] { form.app().Unload(form); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcome_type headless = RunHeadless(c.acts, c.prepare);
        outcome_type qt = RunQt(c.acts, c.prepare);
        EXPECT_FALSE(headless.trace.empty());
        EXPECT_EQ(qt.trace, headless.trace);
        EXPECT_EQ(qt.loaded, headless.loaded);
        EXPECT_EQ(qt.dump, headless.dump);
        if (on_x_server && c.by_xdotool) {
            // The same through the X server, with xdotool as the user.
            outcome_type x = RunQt(c.acts, c.prepare, true);
            EXPECT_EQ(x.trace, headless.trace) << "xdotool";
            EXPECT_EQ(x.loaded, headless.loaded) << "xdotool";
            EXPECT_EQ(x.dump, headless.dump) << "xdotool";
        }
    }
}

// A fixture with the Qt backend installed and a dialog shown.
class QtFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App().Reset();
        App().SetBackend(qt_backend);
        TraceInto(trace);
        form_ = &App().NewForm("frmOptions");
        BuildDialog(*form_);
        form_->Show();
        App().DoEvents();
        trace.clear();
    }
    void TearDown() override {
        App().SetEventTrace(nullptr);
        App().UnloadAll();
        App().SetBackend(nullptr);
        App().Reset();
    }
    Form& form() { return *form_; }
    Trace trace;

  private:
    Form* form_ = nullptr;
};

// Sets from code raise their event once; the widget then follows without a second event from
// Qt's own signals.
TEST_F(QtFormTest, SetsFromCodeShowInTheWidgetsWithoutFurtherEvents) {
    auto& bold = form().Get<CheckBox>("chkBold");
    auto& name = form().Get<TextBox>("txtName");
    auto& large = form().Get<OptionButton>("optSize", 1);
    auto& small = form().Get<OptionButton>("optSize", 0);
    small.SetValue(true);
    bold.SetValue(2);
    name.SetText("caf\xe9");  // Windows-1252 é
    large.SetValue(true);
    form().Get("cmdOK").caption = "&Apply";
    App().DoEvents();
    App().DoEvents();
    EXPECT_EQ(trace,
              (Trace{"optSize(0):Click", "chkBold:Click", "txtName:Change", "optSize(1):Click"}));
    EXPECT_EQ(qt_backend->WidgetState(bold), 2);
    EXPECT_EQ(qt_backend->WidgetText(name), "caf\xc3\xa9");
    EXPECT_EQ(qt_backend->WidgetState(large), 1);
    EXPECT_EQ(qt_backend->WidgetState(small), 0);
    EXPECT_EQ(qt_backend->WidgetText(form().Get("cmdOK")), "&Apply");
    EXPECT_EQ(qt_backend->WidgetText(form().Get("lblName")), "Name:");
}

TEST_F(QtFormTest, HiddenAndDisabledControlsTakeNoInput) {
    auto& bold = form().Get<CheckBox>("chkBold");
    bold.SetEnabled(false);
    form().Get("optApart").visible = false;
    App().DoEvents();
    EXPECT_FALSE(qt_backend->WidgetShown(form().Get("optApart")));
    qt_backend->SendClick(bold);
    qt_backend->SendClick(form().Get("optApart"));
    EXPECT_TRUE(trace.empty()) << trace.front();
    EXPECT_EQ(bold.value(), 0);
    // A disabled form takes no keys either.
    form().SetFocus(form().Get("txtName"));
    form().SetEnabled(false);
    trace.clear();
    qt_backend->SendText(form(), "abc");
    EXPECT_EQ(form().Get<TextBox>("txtName").text(), "");
    EXPECT_TRUE(trace.empty());
}

TEST_F(QtFormTest, ControlsLoadedAndUnloadedAtRunTimeGetAndLoseTheirWidgets) {
    Control& added = form().LoadElement("optSize", 2);
    added.visible = true;
    added.caption = "Huge";
    App().DoEvents();
    EXPECT_TRUE(qt_backend->WidgetShown(added));
    EXPECT_EQ(qt_backend->WidgetText(added), "Huge");
    qt_backend->SendClick(added);
    EXPECT_EQ(trace, (Trace{"optSize(2):MouseDown", "cmdOK:LostFocus", "optSize(2):GotFocus",
                            "optSize(2):MouseUp", "optSize(2):Click"}));
    form().UnloadElement("optSize", 2);
    App().DoEvents();
    EXPECT_TRUE(qt_backend->WidgetShown(form().Get("optSize", 1)));
    trace.clear();
    qt_backend->SendClick(form().Get("optSize", 1));
    EXPECT_EQ(trace.back(), "optSize(1):Click");
}

// The grids' views read the cells from the model: a block filled from code shows without a
// copy, a check cell shows its state, a new size shows; a click on a cell moves the model's
// current cell and raises its events.
TEST_F(QtFormTest, GridsShowTheModelsCellsAndReportClicksOnThem) {
    auto& sheet = form().Add<Spread>(ControlKind::Spread, "sprd");
    sheet.left = 120, sheet.top = 2700, sheet.width = 2800, sheet.height = 1300;
    sheet.SetMaxCols(3);
    sheet.SetMaxRows(4);
    auto& grid = form().Add<Grid>(ControlKind::Grid, "grd");
    grid.left = 3000, grid.top = 3300, grid.width = 2800, grid.height = 800;
    grid.SetRows(3);
    grid.SetCols(3);
    App().DoEvents();
    sheet.SetBlockText(1, 1, 2, 2, "a\tb\r\nc\td\xe9\r\n");
    SpreadStyle check;
    check.cell_type = CellCheckBox;
    sheet.SetStyle(3, 1, check);
    sheet.SetText(3, 1, "1");
    grid.SetTextMatrix(2, 1, "x");
    App().DoEvents();
    EXPECT_EQ(qt_backend->WidgetCell(sheet, 1, 1), "a");
    EXPECT_EQ(qt_backend->WidgetCell(sheet, 2, 2), "d\xc3\xa9");
    EXPECT_EQ(qt_backend->WidgetCell(sheet, 1, 3), "1");
    EXPECT_EQ(qt_backend->WidgetCell(grid, 2, 1), "x");
    EXPECT_EQ(qt_backend->WidgetRows(sheet), 4);
    sheet.SetMaxRows(8000);
    App().DoEvents();
    EXPECT_EQ(qt_backend->WidgetRows(sheet), 8000);
    std::vector<std::string> cells;
    sheet.sheet_events.Click = [&cells](int col, int row) {
        cells.push_back(std::to_string(col) + "," + std::to_string(row));
    };
    trace.clear();
    qt_backend->SendCellClick(sheet, 2, 2);
    EXPECT_EQ(sheet.active_col(), 2);
    EXPECT_EQ(sheet.active_row(), 2);
    EXPECT_EQ(cells, (std::vector<std::string>{"2,2"}));
    qt_backend->SendCellClick(grid, 2, 1);
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "grd:RowColChange"), trace.end());
    std::string path = std::string(QUORIN_UI_QT_OUTPUT) + "/grids.png";
    EXPECT_TRUE(qt_backend->Screenshot(form(), path));
}

// A grid chosen by whole rows shows its current row chosen across every column and follows the
// model's row; the focused grid's current cell carries the frame its FocusRect asks for, or none.
TEST_F(QtFormTest, AGridShowsWholeRowsChosenAndItsFocusRectangle) {
    auto& grid = form().Add<Grid>(ControlKind::Grid, "grdRows");
    grid.left = 3000, grid.top = 3000, grid.width = 2700, grid.height = 1050;
    grid.SetRows(4);
    grid.SetCols(3);
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    grid.SetSelectionMode(Grid::SelectionByRow);
    grid.SetRow(2);
    grid.SetCol(1);
    App().DoEvents();
    QTableView* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QTableView* v : w->findChildren<QTableView*>())
            if (v->isVisible() && v->size() == QSize(180, 70)) view = v;
    ASSERT_NE(view, nullptr);
    auto chosen_rows = [view] {
        std::vector<int> rows;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            bool whole = true;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                whole = whole && view->selectionModel()->isSelected(view->model()->index(r, c));
            if (whole) rows.push_back(r);
        }
        return rows;
    };
    EXPECT_EQ(chosen_rows(), std::vector<int>{2});
    grid.SetRow(1);
    App().DoEvents();
    EXPECT_EQ(chosen_rows(), std::vector<int>{1});
    grid.SetSelectionMode(Grid::SelectionFree);
    App().DoEvents();
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    form().SetFocus(grid);
    App().DoEvents();
    qt_backend->Settle();
    if (!view->hasFocus()) GTEST_SKIP() << "no window has the focus here";
    auto picture = [&](int focus_rect) {
        grid.focus_rect = focus_rect;
        App().DoEvents();
        return view->viewport()->grab().toImage();
    };
    const QImage none = picture(Grid::FocusNone), light = picture(Grid::FocusLight),
                 heavy = picture(Grid::FocusHeavy);
    const QRect current = view->visualRect(view->model()->index(1, 1));
    for (const QImage* framed : {&light, &heavy}) {
        int inside = 0, outside = 0;
        for (int y = 0; y < none.height(); ++y)
            for (int x = 0; x < none.width(); ++x)
                if (none.pixel(x, y) != framed->pixel(x, y))
                    ++(current.contains(x, y) ? inside : outside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
    EXPECT_NE(light, heavy);
}

// A list or grid scrolled in its window tells the model which item or row it shows first, so
// that the item under the pointer is counted from there.
TEST_F(QtFormTest, AScrolledListOrGridTellsTheModelItsFirstItemShown) {
    auto& list = form().Add<ListBox>(ControlKind::ListBox, "lstLong");
    list.left = 120, list.top = 3000, list.width = 1500, list.height = 900;
    auto& grid = form().Add<Grid>(ControlKind::Grid, "grdLong");
    grid.left = 1800, grid.top = 3000, grid.width = 1500, grid.height = 900;
    grid.SetRows(60);
    for (int i = 0; i < 60; ++i)
        list.AddItem("item " + std::to_string(i));
    list.SetListIndex(45);
    grid.SetRow(45);
    App().DoEvents();
    qt_backend->Settle();
    EXPECT_GT(list.top_index, 30);
    EXPECT_LE(list.top_index, 45);
    EXPECT_GT(grid.top_row, 30);
    EXPECT_LE(grid.top_row, 45);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        for (QListWidget* l : w->findChildren<QListWidget*>())
            if (l->isVisible() && l->count() == 60) {
                EXPECT_EQ(l->indexAt(QPoint(2, 2)).row(), list.top_index);
            }
        for (QTableView* v : w->findChildren<QTableView*>())
            if (v->isVisible() && v->model()->rowCount() == 60) {
                EXPECT_EQ(v->indexAt(QPoint(2, 2)).row(), grid.top_row);
            }
    }
}

// The first item shown set from code scrolls the list in its window; one past what the bar can
// reach shows the last page and tells the model so.
TEST_F(QtFormTest, TopIndexSetFromCodeScrollsTheList) {
    auto& list = form().Add<ListBox>(ControlKind::ListBox, "lstLong");
    list.left = 120, list.top = 3000, list.width = 1500, list.height = 900;
    for (int i = 0; i < 60; ++i)
        list.AddItem("item " + std::to_string(i));
    App().DoEvents();
    qt_backend->Settle();
    QListWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QListWidget* l : w->findChildren<QListWidget*>())
            if (l->isVisible() && l->count() == 60) shown = l;
    ASSERT_NE(shown, nullptr);
    for (const int first : {20, 0, 59}) {
        list.Set("TopIndex", std::to_string(first));
        App().DoEvents();
        qt_backend->Settle();
        const int last_first = shown->verticalScrollBar()->maximum();
        EXPECT_EQ(shown->indexAt(QPoint(2, 2)).row(), std::min(first, last_first)) << first;
        EXPECT_EQ(list.top_index, std::min(first, last_first)) << first;
    }
}

// Files dragged from the desktop reach the form's DropFiles as local paths; a form without a
// handler, or a drag holding no local file, is left to Qt.
TEST_F(QtFormTest, FilesDroppedOnAWindowReachItsHandler) {
    Form& frm = App().NewForm("frmDrop");
    frm.caption = "Drop";
    frm.Resize(4000, 3000);
    auto& text = frm.Add<TextBox>(ControlKind::TextBox, "txtView");
    text.multi_line = true;
    text.left = 0, text.top = 0, text.width = 3800, text.height = 2500;
    std::vector<std::string> dropped;
    frm.events.DropFiles = [&](const std::vector<std::string>& paths) { dropped = paths; };
    frm.Show();
    App().DoEvents();
    qt_backend->Settle();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Drop") window = w;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->acceptDrops());
    auto* edit = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a b.cmd"), QUrl("https://example.org/x.cmd"),
                   QUrl::fromLocalFile("/tmp/c.cmd")});
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &drop);
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a b.cmd", "/tmp/c.cmd"}));
    EXPECT_EQ(text.text(), "");  // the text box did not take the paths as text
    QMimeData words;
    words.setText("plain words");
    QDragEnterEvent text_drag(at, Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    dropped.clear();
    QDropEvent text_drop(QPointF(at), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &text_drop);
    EXPECT_TRUE(dropped.empty());
    frm.Unload();
}

// The spreadsheet grid keeps its frozen rows and columns in place while the rest scrolls, draws
// cell borders and its button, combo and check cells as controls, drops a combo cell's list
// and shows what is typed into a cell while it is being edited.
TEST_F(QtFormTest, TheSpreadsheetGridFreezesDrawsBordersAndEditsInCells) {
    Form& frm = App().NewForm("frmSheet");
    frm.caption = "Sheet";
    frm.Resize(7500, 4500);
    auto& sheet = frm.Add<Spread>(ControlKind::Spread, "sprd");
    sheet.left = 0, sheet.top = 0, sheet.width = 7300, sheet.height = 4000;
    sheet.SetMaxCols(12);
    sheet.SetMaxRows(60);
    std::string block;
    for (int r = 1; r <= 60; ++r) {
        for (int c = 1; c <= 12; ++c)
            block += (c > 1 ? "\t" : "") + std::string("r") + std::to_string(r) + "c" +
                     std::to_string(c);
        block += "\r\n";
    }
    sheet.SetBlockText(1, 1, 12, 60, block);
    sheet.cols_frozen = 1;
    sheet.rows_frozen = 2;
    // Cells are locked by default; these the user may change.
    sheet.protect = false;
    SpreadStyle border;
    border.border_sides = 15;
    border.border_color = Rgb(255, 0, 0);
    sheet.SetStyle(3, 4, border);
    SpreadStyle combo;
    combo.cell_type = CellCombo;
    combo.type_text = "low\tmid\thigh";
    sheet.SetStyle(2, 5, combo);
    sheet.SetText(2, 5, "low");
    SpreadStyle button;
    button.cell_type = CellButton;
    button.type_text = "Go";
    sheet.SetStyle(3, 5, button);
    SpreadStyle check;
    check.cell_type = CellCheckBox;
    sheet.SetStyle(4, 5, check);
    sheet.SetText(4, 5, "1");
    frm.Show();
    App().DoEvents();
    qt_backend->Settle();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Sheet") window = w;
    ASSERT_NE(window, nullptr);
    auto* cols = window->findChild<QTableView*>("frozenCols");
    auto* rows = window->findChild<QTableView*>("frozenRows");
    auto* corner = window->findChild<QTableView*>("frozenCorner");
    ASSERT_TRUE(cols != nullptr && rows != nullptr && corner != nullptr);
    auto* main = qobject_cast<QTableView*>(cols->parentWidget());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(cols->isVisible() && rows->isVisible() && corner->isVisible());
    const std::string picture = std::string(QUORIN_UI_QT_OUTPUT) + "/sheet.png";
    ASSERT_TRUE(qt_backend->Screenshot(frm, picture));
    Picture shown;
    ASSERT_TRUE(LoadPicture(picture, shown));
    // The bordered cell's four sides, in red.
    EXPECT_GT(std::count_if(shown.pixels.begin(), shown.pixels.end(),
                            [](std::uint32_t p) { return (p & 0xffffff) == 0xff0000; }),
              100)
        << "no red border drawn";
    // Scrolled: the frozen column follows up and down only, the frozen rows across only.
    main->verticalScrollBar()->setValue(20);
    main->horizontalScrollBar()->setValue(4);
    App().DoEvents();
    EXPECT_EQ(cols->verticalScrollBar()->value(), 20);
    EXPECT_EQ(cols->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(rows->horizontalScrollBar()->value(), 4);
    EXPECT_EQ(rows->verticalScrollBar()->value(), 0);
    EXPECT_EQ(corner->verticalScrollBar()->value() + corner->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(
        qt_backend->Screenshot(frm, std::string(QUORIN_UI_QT_OUTPUT) + "/sheet_scrolled.png"));
    // A click on the frozen column lands on the row shown there.
    const QPoint at = cols->visualRect(cols->model()->index(24, 0)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, cols->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(cols->viewport(), &event);
    }
    App().DoEvents();
    EXPECT_EQ(sheet.active_col(), 1);
    EXPECT_EQ(sheet.active_row(), 25);
    main->verticalScrollBar()->setValue(0);
    main->horizontalScrollBar()->setValue(0);
    App().DoEvents();
    // The combo cell's list drops; the third item is chosen from the keyboard.
    TraceInto(trace);
    trace.clear();
    auto choose_third = std::make_shared<std::function<void()>>();
    int tries = 300;
    *choose_third = [choose_third, &tries] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &press);
            }
        } else if (--tries > 0) {
            QTimer::singleShot(10, *choose_third);
        }
    };
    QTimer::singleShot(0, *choose_third);
    qt_backend->SendCellClick(sheet, 5, 2);
    *choose_third = nullptr;
    EXPECT_EQ(sheet.GetText(2, 5), "high");
    EXPECT_EQ(qt_backend->WidgetCell(sheet, 5, 2), "high");
    EXPECT_NE(std::find(trace.begin(), trace.end(), "sprd:Change"), trace.end());
    qt_backend->SendCellClick(sheet, 5, 3);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "sprd:ButtonClicked"), trace.end());
    // Typing into a text cell: the cell shows the text being typed, Enter keeps it.
    qt_backend->SendCellClick(sheet, 3, 2);
    qt_backend->SendText(frm, "42");
    App().DoEvents();
    EXPECT_TRUE(sheet.edit_mode());
    EXPECT_EQ(qt_backend->WidgetCell(sheet, 3, 2), "42");
    EXPECT_EQ(sheet.GetText(2, 3), "r3c2");
    ASSERT_TRUE(
        qt_backend->Screenshot(frm, std::string(QUORIN_UI_QT_OUTPUT) + "/sheet_editing.png"));
    qt_backend->SendKey(frm, KeyReturn);
    EXPECT_EQ(sheet.GetText(2, 3), "42");
    App().Unload(frm);
}

// Every other kind is a widget of its own that shows the model and reports the user's acts
// into it.
TEST_F(QtFormTest, EveryKindShowsTheModelAndReportsTheUsersActs) {
    Form& f = form();
    f.Resize(9000, 7000);
    auto place = [](Control& c, int left, int top, int width, int height) -> Control& {
        c.left = left, c.top = top, c.width = width, c.height = height;
        return c;
    };
    auto& notes = static_cast<TextBox&>(
        place(f.Add<TextBox>(ControlKind::TextBox, "txtNotes"), 6000, 120, 2800, 900));
    notes.multi_line = true;
    auto& tabs = static_cast<TabStrip&>(
        place(f.Add<TabStrip>(ControlKind::TabStrip, "tabPages"), 6000, 1100, 2800, 1200));
    tabs.tabs = {"Series", "Bank"};
    auto& on_bank = place(f.Add(ControlKind::Label, "lblBank", -1, &tabs), 120, 500, 1500, 300);
    on_bank.caption = "On the bank page";
    on_bank.tab_page = 1;
    auto& spin = place(f.Add(ControlKind::SpinButton, "spnCount"), 6000, 2400, 255, 500);
    auto& scroll = static_cast<ScrollBar&>(
        place(f.Add<ScrollBar>(ControlKind::HScrollBar, "hsbZoom"), 6500, 2400, 2300, 255));
    scroll.min = 0, scroll.max = 100;
    auto& tree = static_cast<TreeView&>(
        place(f.Add<TreeView>(ControlKind::TreeView, "tvwGraph"), 6000, 3000, 2800, 1500));
    tree.AddNode("", "g1", "Graph 1").expanded = true;
    tree.AddNode("g1", "g1.t", "Title");
    tree.AddNode("", "g2", "Graph 2");
    place(f.Add(ControlKind::Panel3D, "pnlStatus"), 120, 4700, 5000, 400).caption = "Ready";
    auto& picture = static_cast<PictureBox&>(
        place(f.Add<PictureBox>(ControlKind::PictureBox, "picLogo"), 6000, 4600, 900, 900));
    picture.SetPixels(8, 6, std::vector<std::uint32_t>(48, 0xff0000));
    auto root = std::filesystem::path(QUORIN_UI_QT_OUTPUT) / "folders";
    std::filesystem::create_directories(root / "alpha");
    std::filesystem::create_directories(root / "beta");
    auto& dirs = static_cast<DirList&>(
        place(f.Add<DirList>(ControlKind::DirList, "dirData"), 120, 5200, 3000, 1200));
    dirs.SetPath(root.string());
    place(f.Add(ControlKind::DriveList, "drvData"), 3300, 5200, 1500, 315);
    App().DoEvents();
    for (Control* c : f.Controls()) {
        if (c->kind() != ControlKind::Menu && c != &on_bank) {
            EXPECT_TRUE(qt_backend->WidgetShown(*c)) << c->Path();
        }
    }

    notes.SetText("one\r\ntwo");
    scroll.SetValue(40);
    App().DoEvents();
    EXPECT_EQ(qt_backend->WidgetText(notes), "one\r\ntwo");
    EXPECT_EQ(qt_backend->WidgetState(scroll), 40);
    EXPECT_EQ(qt_backend->WidgetText(tree), "");
    EXPECT_FALSE(qt_backend->WidgetShown(on_bank));

    trace.clear();
    f.SetFocus(notes);
    notes.SetSelStart(static_cast<int>(notes.text().size()));
    qt_backend->SendKey(f, KeyReturn);
    qt_backend->SendText(f, "3");
    EXPECT_EQ(notes.text(), "one\r\ntwo\r\n3");
    EXPECT_EQ(qt_backend->WidgetText(notes), "one\r\ntwo\r\n3");

    qt_backend->SendItemClick(tabs, 1);
    EXPECT_EQ(tabs.tab(), 1);
    EXPECT_EQ(qt_backend->WidgetState(tabs), 1);
    EXPECT_TRUE(qt_backend->WidgetShown(on_bank));
    qt_backend->SendItemClick(spin, 0);
    qt_backend->SendItemClick(spin, 1);
    qt_backend->SendItemClick(tree, 1);
    EXPECT_EQ(tree.selected(), "g1.t");
    EXPECT_EQ(qt_backend->WidgetText(tree), "Title");
    qt_backend->SendItemClick(dirs, 1, true);
    EXPECT_EQ(std::filesystem::path(dirs.path()), root / "alpha");
    Trace acts;
    for (const std::string& e : trace)
        if (e.find("Focus") == std::string::npos && e.find("Mouse") == std::string::npos &&
            e.find("Key") == std::string::npos)
            acts.push_back(e);
    EXPECT_EQ(acts,
              (Trace{"txtNotes:Change", "txtNotes:Change", "tabPages:Click", "spnCount:SpinUp",
                     "spnCount:SpinDown", "tvwGraph:NodeClick", "dirData:Change"}));
    std::string path = std::string(QUORIN_UI_QT_OUTPUT) + "/kinds.png";
    EXPECT_TRUE(qt_backend->Screenshot(f, path));
}

// The clipboard is the system's: our formats go out as MIME types (text in UTF-8 from the
// code page), and what another program put comes back; bytes that are not UTF-8, formats we
// do not know and large data are read without harm.
TEST_F(QtFormTest, TheClipboardIsTheSystemsBothWays) {
    Clipboard& ours = TheClipboard();
    ours.Clear();
    ours.SetText(
        "Gr\xf6\xdf"
        "e \x80");
    ours.SetData(ClipRtf, "{\\rtf1 Gr\\'f6\\'dfe}");
    ours.SetText("squor32|WORK!GDP", ClipLink);
    ours.SetData(ClipPng, std::string("\x89PNG\r\n\x1a\n\0\x01", 10));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toUtf8().toStdString(),
              "Gr\xc3\xb6\xc3\x9f"
              "e \xe2\x82\xac");
    EXPECT_EQ(data->data("text/rtf").toStdString(), "{\\rtf1 Gr\\'f6\\'dfe}");
    EXPECT_EQ(data->data("application/x-quorin-link").toStdString(), "squor32|WORK!GDP");
    EXPECT_EQ(data->data("image/png").size(), 10);

    auto other = std::make_unique<QMimeData>();
    other->setData("text/plain", QByteArray("ok \xff\xfe \xd0\xb6 \xc3\xa9"));
    other->setData("application/x-unknown", QByteArray(4 << 20, 'x'));
    QGuiApplication::clipboard()->setMimeData(other.release());
    EXPECT_EQ(ours.GetText(), "ok ?? ? \xe9");
    EXPECT_FALSE(ours.HasFormat(ClipRtf));
    EXPECT_FALSE(ours.HasFormat(ClipLink));
    // A text box pastes what the other program put.
    auto& name = form().Get<TextBox>("txtName");
    name.Paste();
    EXPECT_EQ(name.text(), "ok ?? ? \xe9");
}

// Round trips with xclip, another X client: text and RTF both ways.
TEST_F(QtFormTest, TheClipboardTravelsToAndFromXclip) {
    if (!on_x_server) GTEST_SKIP() << "needs an X server";
    Clipboard& ours = TheClipboard();
    ours.Clear();
    ours.SetText(
        "Gr\xf6\xdf"
        "e");
    ours.SetData(ClipRtf, "{\\rtf1 one}");
    EXPECT_EQ(RunServed({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}, ""),
              "Gr\xc3\xb6\xc3\x9f"
              "e");
    EXPECT_EQ(RunServed({"xclip", "-selection", "clipboard", "-o", "-t", "text/rtf"}, ""),
              "{\\rtf1 one}");
    // xclip owns the clipboard while it serves; it ends after the requests a read makes.
    pid_t xclip = 0;
    for (const auto& [mime, bytes] :
         {std::pair<std::string, std::string>{"UTF8_STRING", "caf\xc3\xa9 \xe2\x82\xac"},
          {"text/rtf", "{\\rtf1 two}"}}) {
        SCOPED_TRACE(mime);
        std::string in_path = std::string(QUORIN_UI_QT_OUTPUT) + "/xclip_in";
        std::ofstream(in_path, std::ios::binary) << bytes;
        std::vector<std::string> args = {"xclip", "-quiet", "-selection", "clipboard",
                                         "-t",    mime,     "-i",         in_path};
        std::vector<char*> argv = Argv(args);
        ASSERT_EQ(posix_spawnp(&xclip, "xclip", nullptr, nullptr, argv.data(), environ), 0);
        // Once xclip owns the selection, what we read is its.
        bool seen = false;
        for (int i = 0; i < 500 && !seen; ++i) {
            qt_backend->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen = mime == "text/rtf" ? ours.HasFormat(ClipRtf) : ours.GetText() == "caf\xe9 \x80";
        }
        EXPECT_TRUE(seen);
        if (mime == "text/rtf") {
            EXPECT_EQ(ours.GetData(ClipRtf), "{\\rtf1 two}");
        }
        kill(xclip, SIGTERM);
        waitpid(xclip, nullptr, 0);
    }
}

// The link format between two of our processes: the other one puts it, we read it.
TEST_F(QtFormTest, TheLinkTravelsBetweenTwoOfOurProcesses) {
    if (!on_x_server) GTEST_SKIP() << "needs an X server";
    TheClipboard().Clear();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--xcb", "--put-link", "squor32|WORK!CPI \xc3\xa9"};
    std::vector<char*> argv = Argv(args);
    pid_t other = 0;
    ASSERT_EQ(posix_spawn(&other, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    std::string link;
    for (int i = 0; i < 1000 && link.empty(); ++i) {
        qt_backend->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        link = TheClipboard().GetText(ClipLink);
    }
    EXPECT_EQ(link, "squor32|WORK!CPI \xe9");
    // It serves until it is told to stop.
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
}

// Colours given as red, green and blue paint the widgets; system colours leave the desktop's.
// A selection the user makes with the mouse is the model's SelStart and SelLength.
TEST_F(QtFormTest, ColoursShowAndTheUsersSelectionIsReported) {
    auto& name = form().Get<TextBox>("txtName");
    name.back_color = Rgb(255, 0, 0);
    name.fore_color = Rgb(0, 0, 255);
    form().back_color = Rgb(0, 128, 0);
    name.SetText("caf\xe9 au lait");
    App().DoEvents();
    std::string path = std::string(QUORIN_UI_QT_OUTPUT) + "/colours.png";
    ASSERT_TRUE(qt_backend->Screenshot(form(), path));
    Picture picture;
    ASSERT_TRUE(LoadPicture(path, picture));
    auto count = [&picture](std::uint32_t rgb) {
        return std::count_if(picture.pixels.begin(), picture.pixels.end(),
                             [rgb](std::uint32_t p) { return (p & 0xffffff) == rgb; });
    };
    // The box is red where no text is, and most of it has none; blue text; a green form.
    EXPECT_GT(count(0xff0000), (name.width / TwipsPerPixel) * (name.height / TwipsPerPixel) / 3);
    EXPECT_GT(
        std::count_if(picture.pixels.begin(), picture.pixels.end(),
                      [](std::uint32_t p) { return (p & 0xff) > 150 && ((p >> 8) & 0xff) < 80; }),
        5);
    // The buttons keep the desktop's face, grey.
    EXPECT_LT(count(0x008000), picture.width * picture.height * 9 / 10);
    EXPECT_GT(count(0x008000), picture.width * picture.height / 3);
    EXPECT_EQ(picture.pixels[static_cast<std::size_t>(picture.width * (picture.height - 2) + 2)] &
                  0xffffff,
              0x008000u);

    // A click past the text puts the cursor at its end; a double click on a word selects it
    // as Qt does; the model hears of both.
    name.SetSelStart(0);
    qt_backend->SendClick(name);
    EXPECT_EQ(name.sel_start(), static_cast<int>(name.text().size()));
    EXPECT_EQ(name.sel_length(), 0);
    const std::string word(40, 'x');
    name.SetText("caf\xe9 " + word);
    App().DoEvents();
    qt_backend->SendItemClick(name, -1, true);
    EXPECT_EQ(name.sel_text(), word);
    EXPECT_EQ(name.sel_start(), 5);
}

// Message boxes: each button set answered from the keyboard gives its answer.
TEST_F(QtFormTest, MessageBoxesAnswerWithTheButtonChosen) {
    struct Case {
        std::uint32_t style;
        int qt_key;
        char text;
        int answer;
    };
    const Case cases[] = {
        {0, Qt::Key_Return, '\r', 1},
        {1, Qt::Key_Escape, 0, 2},
        {3, Qt::Key_N, 'n', 7},
        {4, Qt::Key_Y, 'y', 6},
        {4 | 256, Qt::Key_Return, '\r', 7},
        {2 | 256, Qt::Key_Return, '\r', 4},
        {5 | 48, Qt::Key_Escape, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        WhenShown<QMessageBox>([&c](QMessageBox& box) {
            QKeyEvent press(QEvent::KeyPress, c.qt_key, Qt::NoModifier,
                            c.text != 0 ? QString(QChar(c.text)) : QString());
            QCoreApplication::sendEvent(&box, &press);
        });
        EXPECT_EQ(platform::ShowMessageBox("Go on?", "Quorin box", c.style), c.answer);
    }
}

// The file dialog is Qt's own: patterns match names in any case, the name chosen and its
// filter come back, and Cancel with CancelError raises the error.
TEST_F(QtFormTest, TheFileDialogFiltersWithoutCaseAndAnswers) {
    auto folder = std::filesystem::path(QUORIN_UI_QT_OUTPUT) / "files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"A.TXT", "b.txt", "c.dat"})
        std::ofstream(folder / name) << "x";
    CommonDialog dialog;
    dialog.filter = "Text files (*.txt)|*.txt|All files|*.*";
    dialog.init_dir = folder.string();
    dialog.dialog_title = "Open a list";
    QStringList shown;
    WhenShown<QFileDialog>([&shown](QFileDialog& d) {
        auto* view = d.findChild<QListView*>("listView");
        // The folder is read in the background.
        for (int i = 0;
             i < 300 && view != nullptr && view->model()->rowCount(view->rootIndex()) < 2; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (view != nullptr)
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                shown << view->model()->index(r, 0, view->rootIndex()).data().toString();
        // The name typed, then the dialog's Open button.
        if (auto* name = d.findChild<QLineEdit*>("fileNameEdit")) name->setText("A.TXT");
        if (auto* box = d.findChild<QDialogButtonBox*>("buttonBox"))
            box->button(QDialogButtonBox::Open)->click();
    });
    dialog.ShowOpen();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"A.TXT", "b.txt"}));
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_EQ(std::filesystem::path(dialog.file_name), folder / "A.TXT");
    EXPECT_EQ(dialog.filter_index, 1);
    dialog.cancel_error = true;
    WhenShown<QFileDialog>([](QFileDialog& d) { d.reject(); });
    EXPECT_THROW(dialog.ShowOpen(), UiError);
}

TEST_F(QtFormTest, TheColourAndFontDialogsAnswer) {
    CommonDialog dialog;
    WhenShown<QColorDialog>([](QColorDialog& d) {
        d.setCurrentColor(QColor(10, 20, 30));
        d.accept();
    });
    dialog.ShowColor();
    EXPECT_EQ(dialog.color, Rgb(10, 20, 30));
    dialog.font.name = "Arial";
    dialog.font.size = 10;
    dialog.flags = FontEffects;
    WhenShown<QFontDialog>([](QFontDialog& d) {
        QFont font("DejaVu Sans", 14, QFont::Bold);
        font.setUnderline(true);
        d.setCurrentFont(font);
        d.accept();
    });
    dialog.ShowFont();
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_DOUBLE_EQ(dialog.font.size, 14);
    EXPECT_TRUE(dialog.font.bold);
    EXPECT_TRUE(dialog.font.underline);
    WhenShown<QFontDialog>([](QFontDialog& d) { d.reject(); });
    dialog.ShowFont();
    EXPECT_TRUE(dialog.cancelled());
}

// The print dialog offers the queues `lpstat -e` lists (a stand-in lpstat here) and print to
// file; what the user sets comes back in the settings and the flags.
TEST_F(QtFormTest, ThePrintDialogOffersTheQueuesAndPrintToFile) {
    auto bin = std::filesystem::path(QUORIN_UI_QT_OUTPUT) / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "lpstat") << "#!/bin/sh\nprintf 'office\\nlab_color\\n'\n";
    std::filesystem::permissions(bin / "lpstat", std::filesystem::perms::owner_all);
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    CommonDialog dialog;
    dialog.flags = PrintNoSelection;
    dialog.print.min_page = 1;
    dialog.print.max_page = 9;
    QStringList queues;
    bool selection_offered = true;
    WhenShown<QDialog>([&](QDialog& d) {
        auto* printer = d.findChild<QComboBox*>("printer");
        for (int i = 0; printer != nullptr && i < printer->count(); ++i)
            queues << printer->itemText(i);
        selection_offered = d.findChild<QRadioButton*>("rangeSelection")->isEnabled();
        printer->setCurrentIndex(1);
        d.findChild<QCheckBox*>("toFile")->setChecked(true);
        d.findChild<QRadioButton*>("rangePages")->setChecked(true);
        d.findChild<QSpinBox*>("fromPage")->setValue(5);
        d.findChild<QSpinBox*>("toPage")->setValue(2);
        d.findChild<QSpinBox*>("copies")->setValue(3);
        d.findChild<QCheckBox*>("landscape")->setChecked(true);
        d.accept();
    });
    dialog.ShowPrinter();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(queues, (QStringList{"office", "lab_color"}));
    EXPECT_FALSE(selection_offered);
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_EQ(dialog.print.destination, "lab_color");
    EXPECT_TRUE(dialog.print.to_file);
    EXPECT_EQ(dialog.print.range, 2);
    EXPECT_EQ(dialog.print.from_page, 2);
    EXPECT_EQ(dialog.print.to_page, 5);
    EXPECT_EQ(dialog.print.copies, 3);
    EXPECT_EQ(dialog.print.orientation, 2);
    EXPECT_NE(dialog.flags & PrintToFile, 0);
    EXPECT_NE(dialog.flags & PrintPageNums, 0);
    // No queue listed: none offered.
    std::ofstream(bin / "lpstat") << "#!/bin/sh\nexit 1\n";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    int offered = -1;
    WhenShown<QDialog>([&offered](QDialog& d) {
        offered = d.findChild<QComboBox*>("printer")->count();
        d.reject();
    });
    dialog.ShowPrinter();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(dialog.cancelled());
}

// Symbol-font captions (the arrow buttons) show as the arrows they are.
TEST(QtConvert, WingdingsArrowsShowAsUnicodeArrows) {
    Font wingdings;
    wingdings.name = "Wingdings";
    EXPECT_EQ(qt::ToQtCaption("\xE9\xEA", wingdings), QString::fromUtf8("\u2191\u2193"));
    Font plain;
    plain.name = "Arial";
    EXPECT_EQ(qt::ToQtCaption("\xE9", plain), qt::ToQt("\xE9")) << "a Windows-1252 letter";
}

// The page F1 opens when the program has no help of its own: the help file's name as .html or
// .htm beside it.
TEST(QtHelp, TheHelpPageIsNamedAfterTheHelpFile) {
    auto folder = std::filesystem::path(QUORIN_UI_QT_OUTPUT) / "help";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    for (const char* name : {"WQUORIN6.HLP", "WQUORIN6.html", "ZOLTLIB.hlp", "ZOLTLIB.HTM",
                             "ALONE.HLP", "sub/WQUORIN6.html"})
        std::ofstream(folder / name) << "x";
    struct Case {
        std::string help_file;
        std::string page;
    };
    const Case cases[] = {
        {(folder / "WQUORIN6.HLP").string(), (folder / "WQUORIN6.html").string()},
        {(folder / "ZOLTLIB.hlp").string(), (folder / "ZOLTLIB.HTM").string()},
        {(folder / "ALONE.HLP").string(), ""},
        {(folder / "MISSING.HLP").string(), ""},
        {(folder / "sub").string(), ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlHelpPage(c.help_file), c.page) << c.help_file;
    // A relative name is taken from the current folder, and the page is named absolutely.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    EXPECT_EQ(HtmlHelpPage("WQUORIN6.HLP"), (folder / "WQUORIN6.html").string());
    std::filesystem::current_path(previous);
}

// F1 in a window opens the help file's page with xdg-open (a stand-in here that notes what it
// was given); without a page nothing is started, and a program's own help service is kept.
TEST_F(QtFormTest, F1OpensTheHelpPageWithXdgOpen) {
    auto folder = std::filesystem::path(QUORIN_UI_QT_OUTPUT) / "f1";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "bin");
    const auto noted = folder / "opened.txt";
    std::ofstream(folder / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << noted.string() << "'\n";
    std::filesystem::permissions(folder / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    std::ofstream(folder / "WQUORIN6.HLP") << "x";
    std::ofstream(folder / "WQUORIN6.html") << "<html></html>";
    std::ofstream(folder / "NOPAGE.HLP") << "x";
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    auto lines = [&noted] {
        std::vector<std::string> read;
        std::ifstream in(noted);
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    };
    auto press_f1 = [this] {
        if (on_x_server) {
            EXPECT_TRUE(
                Xdotool({"windowfocus", "--sync", std::to_string(qt_backend->WindowId(form()))}));
            CheckX(Xdotool({"key", "F1"}));
        } else {
            qt_backend->SendKey(form(), KeyF1);
        }
    };
    auto wait_for = [&lines](std::size_t count) {
        for (int i = 0; i < 500 && lines().size() < count; ++i) {
            qt_backend->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    SetHelpFile((folder / "WQUORIN6.HLP").string());
    press_f1();
    wait_for(1);
    SetHelpFile((folder / "NOPAGE.HLP").string());
    press_f1();
    SetHelpFile((folder / "WQUORIN6.HLP").string());
    press_f1();
    wait_for(2);
    const std::string opened = "1|" + (folder / "WQUORIN6.html").string();
    EXPECT_EQ(lines(), (std::vector<std::string>{opened, opened}));
    // A program's own service is the one F1 calls.
    std::vector<int> asked;
    HelpService ours =
        SetHelpService([&asked](const std::string&, int context) { asked.push_back(context); });
    form().help_context_id = 1100;
    press_f1();
    EXPECT_EQ(asked, std::vector<int>{1100});
    SetHelpService(std::move(ours));
    form().help_context_id = 0;
    SetHelpFile("");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(lines().size(), 2u);
}

// A private folder for the conversations' sockets, and peer programs to talk to.
class QtConversationTest : public QtFormTest {
  protected:
    void SetUp() override {
        QtFormTest::SetUp();
        char pattern[] = "/tmp/ui_qt_dde_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        service_ = "uiqt" + std::to_string(getpid());
    }
    void TearDown() override {
        for (pid_t pid : peers_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        dde::Dde().StopServer();
        std::filesystem::remove_all(runtime_);
        QtFormTest::TearDown();
    }
    // Starts a program; with `ready`, waits for it to say "ready".
    pid_t Start(std::vector<std::string> args, bool ready) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv = Argv(args);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (ready) {
            char said[16] = {};
            pollfd p{out[0], POLLIN, 0};
            EXPECT_EQ(poll(&p, 1, 20000), 1);
            EXPECT_GT(read(out[0], said, sizeof said - 1), 0);
            EXPECT_STREQ(said, "ready\n");
        }
        close(out[0]);
        peers_.push_back(pid);
        return pid;
    }
    // Its exit status once it ended by itself (the windows are served meanwhile); -1 after 10 s.
    int Reap(pid_t pid) {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            qt_backend->Pump();
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(peers_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string runtime_, service_;
    std::vector<pid_t> peers_;
};

// A modal form's loop serves this program's topics: another program's execute reaches it and
// ends the form.
TEST_F(QtConversationTest, AWindowsLoopServesTheProgramsConversations) {
    std::string error;
    ASSERT_TRUE(dde::Dde().StartServer(service_, error)) << error;
    Form& dialog = App().NewForm("frmWaiting");
    dialog.caption = "Waiting";
    std::vector<std::string> executed;
    dde::TopicHandlers topic;
    topic.execute = [&](const std::string& text) {
        executed.push_back(text);
        if (dialog.loaded()) App().Unload(dialog);
        return true;
    };
    dde::Dde().SetTopic("Back", topic);
    bool gave_up = false;
    // The timer goes with the test: fired after it ended it would write to its gone frame.
    QObject timer_owner;
    QTimer::singleShot(10000, &timer_owner, [&] {
        gave_up = true;
        if (App().FindForm("frmWaiting") != nullptr) App().Unload(dialog);
    });
    const pid_t caller =
        Start({"/proc/self/exe", "--dde-execute", service_, "Back", "close the dialog"}, false);
    dialog.Show(true);
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(executed, std::vector<std::string>{"close the dialog"});
    EXPECT_EQ(Reap(caller), 0);
}

// While a call to another program waits, the windows go on: Qt's events are handled and the
// form's timers run.
TEST_F(QtConversationTest, TheWindowsGoOnWhileACallWaits) {
    const std::string peer = service_ + "peer";
    const pid_t server = Start({QUORIN_DDE_PEER, "server", peer}, true);
    auto& tick = form().Add<Timer>(ControlKind::Timer, "tmrTick");
    int ticks = 0;
    tick.events.Timer = [&ticks] { ++ticks; };
    tick.SetInterval(50);
    bool qt_event = false;
    QObject timer_owner;  // a failed assertion must not leave the timer to a later test
    QTimer::singleShot(100, &timer_owner, [&qt_event] { qt_event = true; });
    dde::Conversation conversation;
    ASSERT_EQ(conversation.Open(peer, "Test"), 0);
    ASSERT_EQ(conversation.Execute("sleep 800"), 0);
    EXPECT_TRUE(qt_event);
    EXPECT_GE(ticks, 3);
    tick.SetInterval(0);
    EXPECT_EQ(conversation.Execute("quit"), 0);
    EXPECT_EQ(Reap(server), 0);
}

// MDI children live in their parent's area: framed at their client size, clicked like any
// window, closed by their frame's close box through QueryUnload, maximized on request, and
// asked before their parent goes.
TEST_F(QtFormTest, MdiChildrenLiveInTheirParentsArea) {
    Form& main = App().NewForm("frmMdi");
    main.is_mdi_parent = true;
    main.caption = "Quorin main";
    main.Resize(9000, 6000);
    main.Show();
    auto make_child = [](const std::string& name, int left) -> Form& {
        Form& child = App().NewForm(name);
        child.mdi_child = true;
        child.caption = name;
        child.left = left, child.top = 300;
        child.Resize(3600, 2400);
        auto& go = child.Add<CommandButton>(ControlKind::CommandButton, "cmdGo");
        go.caption = "Go";
        go.left = 600, go.top = 600;
        child.Show();
        return child;
    };
    Form& first = make_child("frmFirst", 300);
    Form& second = make_child("frmSecond", 4500);
    std::vector<int> asked;
    second.events.QueryUnload = [&asked](bool&, int mode) { asked.push_back(mode); };
    App().DoEvents();
    qt_backend->Settle();
    QMdiArea* area = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Quorin main") area = w->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->subWindowList().size(), 2);
    EXPECT_EQ(area->subWindowList()[0]->windowTitle(), "frmFirst");
    // Not a window of its own.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_FALSE(std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
        return w->isVisible() && w->windowTitle() == "frmFirst";
    }));
    const std::string child_picture = std::string(QUORIN_UI_QT_OUTPUT) + "/mdi_child.png";
    ASSERT_TRUE(qt_backend->Screenshot(first, child_picture));
    Picture picture;
    ASSERT_TRUE(LoadPicture(child_picture, picture));
    EXPECT_EQ(picture.width, 3600 / TwipsPerPixel);
    EXPECT_EQ(picture.height, 2400 / TwipsPerPixel);
    EXPECT_TRUE(qt_backend->Screenshot(main, std::string(QUORIN_UI_QT_OUTPUT) + "/mdi.png"));
    trace.clear();
    qt_backend->SendClick(first.Get("cmdGo"));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "cmdGo:Click"), trace.end());
    // The frame's close box unloads the child like a window's.
    area->subWindowList()[0]->close();
    App().DoEvents();
    EXPECT_EQ(App().FindForm("frmFirst"), nullptr);
    ASSERT_EQ(area->subWindowList().size(), 1);
    second.SetWindowState(WindowMaximized);
    App().DoEvents();
    EXPECT_TRUE(area->subWindowList()[0]->isMaximized());
    App().Unload(main);
    App().DoEvents();
    EXPECT_EQ(asked, std::vector<int>{UnloadMdiParent});
    EXPECT_EQ(App().FindForm("frmSecond"), nullptr);
    EXPECT_EQ(App().FindForm("frmMdi"), nullptr);
}

// The standard dialogs in real windows, answered from the keyboard by xdotool.
TEST_F(QtFormTest, TheStandardDialogsAnswerTheKeyboardOnTheXServer) {
    if (!on_x_server) GTEST_SKIP() << "needs an X server";
    auto folder = std::filesystem::path(QUORIN_UI_QT_OUTPUT) / "xfiles";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"A.TXT", "notes.txt"})
        std::ofstream(folder / name) << "x";
    CommonDialog dialog;
    dialog.filter = "Text files (*.txt)|*.txt";
    dialog.init_dir = folder.string();
    dialog.dialog_title = "Open a list";
    // A name typed and Enter.
    auto answer = XKeysInNextDialog({"n", "o", "t", "e", "s", "period", "t", "x", "t", "Return"});
    dialog.ShowOpen();
    EXPECT_TRUE(WaitXdotool(answer->pid));
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_EQ(std::filesystem::path(dialog.file_name), folder / "notes.txt");
    answer = XKeysInNextDialog({"Escape"});
    dialog.ShowOpen();
    EXPECT_TRUE(WaitXdotool(answer->pid));
    EXPECT_TRUE(dialog.cancelled());
    // Colour and font: Enter takes what the dialog shows, Esc cancels.
    dialog.color = Rgb(10, 120, 200);
    answer = XKeysInNextDialog({"Return"});
    dialog.ShowColor();
    EXPECT_TRUE(WaitXdotool(answer->pid));
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_EQ(dialog.color, Rgb(10, 120, 200));
    answer = XKeysInNextDialog({"Escape"});
    dialog.ShowColor();
    EXPECT_TRUE(WaitXdotool(answer->pid));
    EXPECT_TRUE(dialog.cancelled());
    dialog.font.name = "DejaVu Sans";
    dialog.font.size = 12;
    answer = XKeysInNextDialog({"Return"});
    dialog.ShowFont();
    EXPECT_TRUE(WaitXdotool(answer->pid));
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_DOUBLE_EQ(dialog.font.size, 12);
    answer = XKeysInNextDialog({"Escape"});
    dialog.ShowFont();
    EXPECT_TRUE(WaitXdotool(answer->pid));
    EXPECT_TRUE(dialog.cancelled());
    // A message box: its buttons' keys.
    answer = XKeysInNextDialog({"y"});
    EXPECT_EQ(platform::ShowMessageBox("Go on?", "Quorin box", 4), 6);
    EXPECT_TRUE(WaitXdotool(answer->pid));
    answer = XKeysInNextDialog({"Escape"});
    EXPECT_EQ(platform::ShowMessageBox("Go on?", "Quorin box", 3), 2);
    EXPECT_TRUE(WaitXdotool(answer->pid));
}

// Menu items show their shortcuts beside the caption; the model, not Qt, runs them.
TEST_F(QtFormTest, MenuItemsShowTheirShortcuts) {
    form().Get<Menu>("mnuOpen").shortcut = "^O";
    form().Get<Menu>("mnuExit").shortcut = "+{F2}";
    App().DoEvents();
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Options")
            if (auto* bar = w->findChild<QMenuBar*>())
                for (QAction* top : bar->actions()) {
                    shown << top->text();
                    if (top->menu() != nullptr)
                        for (QAction* item : top->menu()->actions())
                            if (!item->isSeparator()) shown << item->text();
                }
    EXPECT_EQ(shown,
              (QStringList{"&File", "&Open...\tCtrl+O", "E&xit\tShift+F2", "&Help", "&About"}));
    trace.clear();
    qt_backend->SendKey(form(), 'O', CtrlKey);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "mnuOpen:Click"), trace.end());
}

TEST_F(QtFormTest, TextExtentsAreMeasuredWithTheFont) {
    Font font;
    font.name = "Arial";
    font.size = 10;
    int narrow = App().backend().TextWidth(font, "iii");
    int wide = App().backend().TextWidth(font, "WWW");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(wide % TwipsPerPixel, 0);
    Font big = font;
    big.size = 20;
    EXPECT_GT(App().backend().TextHeight(big), App().backend().TextHeight(font));
}

// The pointer moving over a window reaches the MouseMove of the control under it (twips from
// the control's top left, the buttons held), or the form's where no enabled control stands (twips
// below its menu bar); a move is the innermost control's only. On the X server xdotool moves the
// pointer; elsewhere the window system's move is sent to the widget under the point.
TEST_F(QtFormTest, PointerMovesReachTheMouseMoveUnderThePointer) {
    using qt::Pixels;
    Form& frm = App().NewForm("frmMoves");
    frm.caption = "Moves";
    frm.Resize(6000, 4500);
    AddMenu(frm, "mnuFile", "&File");
    auto place = [&frm](ControlKind kind, const char* name, int left, int top) -> Control& {
        Control& c = kind == ControlKind::ListBox
                         ? static_cast<Control&>(frm.Add<ListBox>(kind, name))
                         : static_cast<Control&>(frm.Add<CommandButton>(kind, name));
        c.left = left, c.top = top, c.width = 1500, c.height = 1200;
        return c;
    };
    Control& go = place(ControlKind::CommandButton, "cmdGo", 300, 300);
    Control& off = place(ControlKind::CommandButton, "cmdOff", 2100, 300);
    auto& list = static_cast<ListBox&>(place(ControlKind::ListBox, "lstItems", 300, 1800));
    list.AddItem("one");
    list.AddItem("two");
    off.SetEnabled(false);
    std::vector<std::string> moves;
    auto record = [&moves](std::string who) {
        return [&moves, who](int buttons, int shift, int x, int y) {
            moves.push_back(who + ":" + std::to_string(buttons) + "," + std::to_string(shift) +
                            "," + std::to_string(x) + "," + std::to_string(y));
        };
    };
    for (Control* c : {&go, &off, static_cast<Control*>(&list)})
        c->events.MouseMove = record(c->name());
    frm.events.MouseMove = record("form");
    frm.Show();
    App().DoEvents();
    qt_backend->Settle();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Moves") window = w;
    ASSERT_NE(window, nullptr);
    // The pointer to a point on the screen, with the buttons held (left only on the X server).
    auto move_to = [&](int x, int y, Qt::MouseButtons buttons) {
        if (on_x_server) {
            std::vector<std::string> words{"mousemove", std::to_string(x), std::to_string(y)};
            if (buttons != Qt::NoButton)
                words.insert(words.end(),
                             {"mousedown", "1", "mousemove_relative", "0", "2", "mouseup", "1"});
            CheckX(Xdotool(words));
            return;
        }
        const QPoint global(x, y);
        QWidget* under = window->childAt(window->mapFromGlobal(global));
        if (under == nullptr) under = window;
        QMouseEvent move(QEvent::MouseMove, QPointF(under->mapFromGlobal(global)), QPointF(global),
                         Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(under, &move);
    };
    // The middle of a control in twips from its top left, as the widget's centre pixel is.
    auto middle = [](const Control& c) {
        return std::to_string((Pixels(c.width) - 1) / 2 * TwipsPerPixel) + "," +
               std::to_string((Pixels(c.height) - 1) / 2 * TwipsPerPixel);
    };
    int x = 0, y = 0;
    ASSERT_TRUE(qt_backend->ScreenPoint(go, x, y));
    move_to(x, y, Qt::NoButton);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), "cmdGo:0,0," + middle(go));
    // Over the disabled button the form has the move, at the button's place on the form.
    moves.clear();
    ASSERT_TRUE(qt_backend->ScreenPoint(go, x, y));
    const int go_x = x, go_y = y;
    // The disabled button's centre: as far right of cmdGo's as it stands.
    move_to(go_x + Pixels(off.left - go.left), go_y, Qt::NoButton);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(),
              "form:0,0," + std::to_string(off.left + (Pixels(off.width) - 1) / 2 * TwipsPerPixel) +
                  "," + std::to_string(off.top + (Pixels(off.height) - 1) / 2 * TwipsPerPixel));
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(),
                            [](const std::string& m) { return m.starts_with("cmdOff"); }),
              0);
    // Held down over the list, the left button is in the move's buttons; only the list has it.
    moves.clear();
    ASSERT_TRUE(qt_backend->ScreenPoint(list, x, y, 0));
    move_to(x, y, Qt::LeftButton);
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [](const std::string& m) {
        return m.starts_with("lstItems:1,0,");
    })) << moves.back();
    EXPECT_TRUE(std::all_of(moves.begin(), moves.end(), [](const std::string& m) {
        return m.starts_with("lstItems:");
    })) << moves.front();
    App().Unload(frm);
}

TEST_F(QtFormTest, ScreenshotHasTheFormsSizeAndIsNotBlank) {
    std::string path = std::string(QUORIN_UI_QT_OUTPUT) + "/frmOptions.png";
    ASSERT_TRUE(qt_backend->Screenshot(form(), path));
    Picture picture;
    ASSERT_TRUE(LoadPicture(path, picture));
    EXPECT_EQ(picture.width, form().width() / TwipsPerPixel);
    EXPECT_EQ(picture.height, form().height() / TwipsPerPixel);
    std::uint32_t first = picture.pixels.front();
    EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(),
                            [first](std::uint32_t p) { return p != first; }));
    form().Hide();
    EXPECT_FALSE(qt_backend->Screenshot(form(), path));
}

}  // namespace
}  // namespace quorin::ui

int main(int argc, char** argv) {
    // The tests never depend on the caller's display: offscreen, or "--xcb" on the X server the
    // test's own xvfb-run started.
    bool xcb = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--xcb") xcb = true;
    setenv("QT_QPA_PLATFORM", xcb ? "xcb" : "offscreen", 1);
    quorin::ui::on_x_server = xcb;
    if (argc == 5 && std::string_view(argv[1]) == "--dde-execute") {
        // The other program of the conversation test: one execute on SERVICE's TOPIC.
        quorin::dde::Conversation conversation;
        if (conversation.Open(argv[2], argv[3]) != 0) return 2;
        return conversation.Execute(argv[4]) == 0 ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[2]) == "--put-link") {
        // The other process of the link test: puts the link and serves it until it is
        // stopped (at most 10 s).
        quorin::ui::QtBackend backend;
        quorin::ui::TheClipboard().SetText(quorin::ui::ToModelText(argv[3]), quorin::ui::ClipLink);
        for (int i = 0; i < 1000; ++i) {
            backend.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    std::filesystem::create_directories(QUORIN_UI_QT_OUTPUT);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        quorin::ui::QtBackend backend;
        // As a program's start-up does: its windows' loop serves its conversations.
        quorin::dde::WindowPump conversations(backend);
        quorin::ui::qt_backend = &backend;
        result = RUN_ALL_TESTS();
        quorin::ui::App().SetBackend(nullptr);
        quorin::ui::App().Reset();
    }
    return result;
}
