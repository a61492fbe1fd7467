// The Qt backend against the headless one: the same user acts, made once through the driver
// and once as window-system input into real widgets, must raise the same events and leave the
// same model; the widgets must show what the model holds. Runs on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form_description.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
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

// A dialog with every control kind the backend draws as its own widget.
void BuildDialog(Form& form) {
    form.caption = "Options";
    form.Resize(4500, 3000);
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
}

void TraceInto(Trace& trace) {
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
    enum Kind { Click, Focus, Type, Key, Close } kind;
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
        }
    }
    out.loaded = form.loaded();
    out.dump = DumpIfLoaded(form);
    App().SetEventTrace(nullptr);
    return out;
}

outcome_type RunQt(const std::vector<act_type>& acts, const std::function<void(Form&)>& prepare) {
    outcome_type out;
    App().Reset();
    App().SetBackend(qt_backend);
    TraceInto(out.trace);
    Form& form = App().NewForm("frmOptions");
    BuildDialog(form);
    if (prepare) prepare(form);
    form.Show();
    App().DoEvents();
    out.trace.clear();
    for (const act_type& act : acts) {
        switch (act.kind) {
            case act_type::Click: {
                Control& control = form.Get(act.control, act.index);
                EXPECT_TRUE(qt_backend->WidgetShown(control)) << control.Path();
                qt_backend->SendClick(control);
                break;
            }
            case act_type::Focus:
                form.SetFocus(form.Get(act.control));
                break;
            case act_type::Type:
                qt_backend->SendText(form, act.text);
                break;
            case act_type::Key:
                qt_backend->SendKey(form, act.key, act.shift);
                break;
            case act_type::Close:
                qt_backend->SendClose(form);
                break;
        }
        App().DoEvents();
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
    // The tests never depend on the caller's display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::filesystem::create_directories(QUORIN_UI_QT_OUTPUT);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        quorin::ui::QtBackend backend;
        quorin::ui::qt_backend = &backend;
        result = RUN_ALL_TESTS();
        quorin::ui::App().SetBackend(nullptr);
        quorin::ui::App().Reset();
    }
    return result;
}
